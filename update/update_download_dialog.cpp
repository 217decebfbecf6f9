/*
 * Shows one package download and ends the dialog when it succeeds. The download object does the
 * transfer, and its four signals move the widgets between the started, running, failed and
 * completed states. The yes button is enabled only after a failure, when validate() starts the
 * next attempt on the same object. Success leads to a delayed accept(), after which the caller can
 * ask for the file's path.
 */
#include "update_download_dialog.h"

#include "update_package_download.h"

#include "buttons.h"
#include "labels.h"
#include "progress.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kProgressScale = 1000; // per mille
// How long the completion text stays on screen before the dialog accepts itself.
constexpr int kAcceptDelayMs = 500;

} // namespace

UpdateDownloadDialog::UpdateDownloadDialog(const QString& version, AppUpdateAsset asset,
                                           QNetworkAccessManager* manager, QWidget* parent,
                                           QString cacheRoot)
    : FluentQt::MessageBoxBase(parent), version(version), asset(std::move(asset))
{
    // The parameter `asset` was moved from in the initialiser list, so the body must use
    // this->asset; the size label below depends on it too. The download is a child of the dialog.
    download = new UpdatePackageDownload(this->version, this->asset, manager, cacheRoot, this);

    QWidget* content = contentWidget();
    auto* titleLabel = new FluentQt::SubtitleLabel(QStringLiteral("正在下载 Corvane %1").arg(version), content);
    descriptionLabel = new FluentQt::BodyLabel(
        QStringLiteral("正在下载安装包，完成后会校验文件完整性并启动安装。"), content);
    descriptionLabel->setWordWrap(true);
    progressBar = new FluentQt::ProgressBar(content);
    progressBar->setValueAnimationEnabled(false);
    progressBar->setRange(0, kProgressScale);
    progressBar->setValue(0);
    progressBar->setFixedHeight(8);
    statusLabel = new FluentQt::BodyLabel(QStringLiteral("正在连接下载服务器…"), content);
    detailLabel = new FluentQt::CaptionLabel(
        QStringLiteral("0 B / %1").arg(readableSize(this->asset.size)), content);

    viewLayout()->addWidget(titleLabel);
    viewLayout()->addWidget(descriptionLabel);
    viewLayout()->addSpacing(4);
    viewLayout()->addWidget(progressBar);
    viewLayout()->addWidget(statusLabel);
    viewLayout()->addWidget(detailLabel);

    yesButton()->setText(QStringLiteral("正在下载…"));
    yesButton()->setEnabled(false);
    cancelButton()->setText(QStringLiteral("取消"));
    content->setMinimumWidth(480);

    connect(download, &UpdatePackageDownload::started, this, &UpdateDownloadDialog::showStarted);
    connect(download, &UpdatePackageDownload::progressed, this, &UpdateDownloadDialog::updateProgress);
    connect(download, &UpdatePackageDownload::failed, this, &UpdateDownloadDialog::failDownload);
    connect(download, &UpdatePackageDownload::completed, this, &UpdateDownloadDialog::showCompleted);
    // The zero timer fires from the event loop, after the constructor has returned and with all
    // four signals connected, so not even an immediate failure is missed. It is dropped if the
    // dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { startDownload(); });
}

UpdateDownloadDialog::~UpdateDownloadDialog()
{
    // Aborts a running transfer and removes its partial file before anything else goes.
    download->cancel();
}

QString UpdateDownloadDialog::downloadedFilePath() const
{
    return download->filePath();
}

// Does not wait for the attempt it starts: unless that one is complete at once, the answer is
// false. It can be const because it changes only the object behind the pointer.
bool UpdateDownloadDialog::validate() const
{
    if (!download->isCompleted() && !download->isRunning()) {
        download->start();
    }
    return download->isCompleted();
}

void UpdateDownloadDialog::startDownload()
{
    download->start();
}

// Runs for retries too, so it must undo what failDownload left: the error colour, the old progress
// and the enabled retry button.
void UpdateDownloadDialog::showStarted()
{
    progressBar->setError(false);
    progressBar->setValue(0);
    statusLabel->setText(QStringLiteral("正在下载…"));
    detailLabel->setText(QStringLiteral("0 B / %1").arg(readableSize(asset.size)));
    yesButton()->setText(QStringLiteral("正在下载…"));
    yesButton()->setEnabled(false);
}

void UpdateDownloadDialog::updateProgress(qint64 shownBytes, qint64 bytesPerSecond)
{
    // Both divisions below are by this size.
    if (asset.size <= 0) {
        return;
    }
    // Multiplying before dividing keeps the fraction: 5,000,000 of 20,000,000 bytes gives 250 of
    // 1000 and 25%, while dividing first would give 0 until the end. The product is 64-bit, and at
    // the manifest's 4 GiB limit it is only about 4.3 trillion.
    progressBar->setValue(int(shownBytes * kProgressScale / asset.size));
    statusLabel->setText(QStringLiteral("正在下载… %1%").arg(shownBytes * 100 / asset.size));
    detailLabel->setText(QStringLiteral("%1 / %2 · %3/s")
                             .arg(readableSize(shownBytes), readableSize(asset.size),
                                  readableSize(bytesPerSecond)));
}

void UpdateDownloadDialog::failDownload(const QString& message)
{
    progressBar->setError(true);
    statusLabel->setText(message);
    detailLabel->setText(QStringLiteral("未安装任何更新，可检查网络后重试。"));
    yesButton()->setText(QStringLiteral("重试"));
    // This opens the way to a retry, which then runs through validate().
    yesButton()->setEnabled(true);
}

void UpdateDownloadDialog::showCompleted()
{
    progressBar->setValue(kProgressScale);
    statusLabel->setText(QStringLiteral("下载与 SHA-256 校验完成，正在启动安装…"));
    detailLabel->setText(
        QStringLiteral("%1 · %2").arg(readableSize(download->bytesReceived()), asset.filename));
    // With both buttons disabled, neither can interfere while the delayed accept() is pending.
    cancelButton()->setEnabled(false);
    yesButton()->setText(QStringLiteral("正在启动…"));
    yesButton()->setEnabled(false);
    QTimer::singleShot(kAcceptDelayMs, this, [this] { accept(); });
}
