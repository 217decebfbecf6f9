// The download dialog over a loopback HTTPS server: what it shows in each phase, retry, cancel.

#include "update_download_dialog.h"

#include "loopback_https_server.h"
#include "recording_network_access_manager.h"
#include "update_test_fixture.h"

#include "buttons.h"
#include "labels.h"
#include "progress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The version appears in the title of the dialog and in the name of the directory the package is
// saved to, updates/v0.3.7.
const QString kVersion = QStringLiteral("0.3.7");
const QString kFileName = QStringLiteral("Corvane-0.3.7-linux-x64.deb");
// Built from kFileName, which must stay above it: constants in one file are initialised in the
// order they are written.
const QString kPath = QStringLiteral("/dl/") + kFileName;

// The dialog's labels in layout order: title, description, status, detail.
QList<QLabel*> labelsOf(UpdateDownloadDialog& dialog)
{
    QList<QLabel*> labels;
    QLayout* layout = dialog.viewLayout();
    for (int i = 0; i < layout->count(); ++i) {
        // The item of a spacer or a nested layout has no widget. The cast then gives null, and the
        // item is skipped like any widget that isn't a label.
        if (auto* label = qobject_cast<QLabel*>(layout->itemAt(i)->widget())) {
            labels.append(label);
        }
    }
    return labels;
}

QString statusText(UpdateDownloadDialog& dialog)
{
    // The position is the contract here. With fewer than three labels value() would return null,
    // so the first test checks that there are exactly four.
    return labelsOf(dialog).value(2)->text();
}

QString detailText(UpdateDownloadDialog& dialog)
{
    return labelsOf(dialog).value(3)->text();
}

FluentQt::ProgressBar* progressOf(UpdateDownloadDialog& dialog)
{
    // Searches by type, not by name, so the content widget is expected to hold one progress bar.
    return dialog.contentWidget()->findChild<FluentQt::ProgressBar*>();
}

} // namespace

// Each test serves one kind of answer, shows a dialog for it and follows the texts, the progress
// bar and the two buttons. The asset given to the dialog describes the intended bytes, so an
// answer that differs from them in length or content has to end in an error. Manager and cache
// directory are new for each test, while the server is shared and only emptied.
class TestUpdateDownloadDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareUpdateNetworkTest();
        QString error;
        QVERIFY2(server.startTrusted(&error), qPrintable(error));
    }

    void init()
    {
        server.clearResponses();
        server.clearRequests();
        manager.reset(new RecordingNetworkAccessManager);
        // The dialog gets this directory as its cache, so what it saves can be inspected and does
        // not touch the user's own cache.
        cache.reset(new QTemporaryDir);
        QVERIFY(cache->isValid());
    }

    // The manager goes within the run: its network thread, left to the process exit, may be cut off
    // there and its TLS state reported as a leak.
    void cleanup() { manager.reset(); }

    void showsEachPhaseAndAcceptsAVerifiedPackage()
    {
        // 1572864 bytes are 1.5 × 1024 × 1024, which gives the round "1.5 MB" in the texts below.
        const QByteArray body = updatePackageBytes(1572864);
        server.setResponse(kPath, LoopbackHttpsServer::Response::ok(body));
        UpdateDownloadDialog dialog(kVersion, updateAssetFor(body, server.url(kPath)), manager.get(), nullptr,
                                    cache->path());

        // As built, before the event loop runs.
        const QList<QLabel*> labels = labelsOf(dialog);
        QCOMPARE(labels.size(), 4);
        QCOMPARE(labels.at(0)->text(), QStringLiteral("正在下载 Corvane 0.3.7"));
        QVERIFY(qobject_cast<FluentQt::SubtitleLabel*>(labels.at(0)));
        QCOMPARE(labels.at(1)->text(), QStringLiteral("正在下载安装包，完成后会校验文件完整性并启动安装。"));
        QVERIFY(labels.at(1)->wordWrap());
        QCOMPARE(labels.at(2)->text(), QStringLiteral("正在连接下载服务器…"));
        QCOMPARE(labels.at(3)->text(), QStringLiteral("0 B / 1.5 MB"));
        QVERIFY(qobject_cast<FluentQt::CaptionLabel*>(labels.at(3)));
        FluentQt::ProgressBar* progress = progressOf(dialog);
        QVERIFY(progress);
        QCOMPARE(progress->minimum(), 0);
        // The bar counts in thousandths of the package, so half of it is 500.
        QCOMPARE(progress->maximum(), 1000);
        QCOMPARE(progress->value(), 0);
        QCOMPARE(progress->height(), 8);
        QCOMPARE(dialog.yesButton()->text(), QStringLiteral("正在下载…"));
        QVERIFY(!dialog.yesButton()->isEnabled());
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("取消"));
        QVERIFY(dialog.contentWidget()->minimumWidth() >= 480);
        // Building the dialog asks the server for nothing; the download belongs to showing it.
        QCOMPARE(server.requestCount(), 0);

        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        QTRY_COMPARE(statusText(dialog), QStringLiteral("下载与 SHA-256 校验完成，正在启动安装…"));
        QCOMPARE(detailText(dialog), QStringLiteral("1.5 MB · ") + kFileName);
        QCOMPARE(progress->value(), 1000);
        QVERIFY(!progress->isError());
        QVERIFY(!dialog.cancelButton()->isEnabled());
        QCOMPARE(dialog.yesButton()->text(), QStringLiteral("正在启动…"));
        QVERIFY(!dialog.yesButton()->isEnabled());
        QVERIFY(dialog.validate()); // a verified package is what the yes button accepts
        // Success is shown first and the dialog accepts itself a little later. Both buttons are
        // disabled in between, so the user can neither cancel nor confirm a package that is about
        // to be handed over.
        QCOMPARE(accepted.size(), 0);
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The path is made of the cache directory, the version and the file name.
        QCOMPARE(dialog.downloadedFilePath(),
                 QDir(cache->filePath(QStringLiteral("updates/v0.3.7"))).filePath(kFileName));
        QCOMPARE(updateFileContents(dialog.downloadedFilePath()), body);
        QCOMPARE(server.requestCount(), 1);
    }

    void showsProgressAndCannotBeRetriedWhileRunning()
    {
        const QByteArray body = updatePackageBytes(1572864);
        // Sends 786432 of 1572864 bytes and then stops. That is 768.0 KB, 50% and 500 on the bar,
        // values that stay put while the test compares them.
        server.setResponse(kPath, LoopbackHttpsServer::Response::stalled(body, body.size() / 2));
        UpdateDownloadDialog dialog(kVersion, updateAssetFor(body, server.url(kPath)), manager.get(), nullptr,
                                    cache->path());
        dialog.show();
        QTRY_COMPARE(progressOf(dialog)->value(), 500);
        QCOMPARE(statusText(dialog), QStringLiteral("正在下载… 50%"));
        QVERIFY2(detailText(dialog).startsWith(QStringLiteral("768.0 KB / 1.5 MB · ")), qPrintable(detailText(dialog)));
        // The last part is the speed. It depends on the machine, so only its unit is checked.
        QVERIFY(detailText(dialog).endsWith(QStringLiteral("/s")));
        QVERIFY(!dialog.yesButton()->isEnabled());
        QVERIFY(!dialog.validate()); // no second attempt while one runs
        QCOMPARE(manager->sentCount(), 1);

        // Cancel rejects; the partial file goes with the dialog's transfer.
        dialog.cancelButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void cancelledDialogLeavesNothingBehind()
    {
        const QByteArray body = updatePackageBytes(1000000);
        server.setResponse(kPath, LoopbackHttpsServer::Response::stalled(body, 300000));
        {
            UpdateDownloadDialog dialog(kVersion, updateAssetFor(body, server.url(kPath)), manager.get(), nullptr,
                                        cache->path());
            dialog.show();
            // Waits until data has arrived, so the cancel hits a download that is under way.
            QTRY_VERIFY(progressOf(dialog)->value() > 0);
            dialog.cancelButton()->click();
        }
        QDir directory(cache->filePath(QStringLiteral("updates/v0.3.7")));
        // Hidden files count as well. A directory that doesn't exist also gives an empty list, so
        // the test accepts either outcome.
        QVERIFY(directory.entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void failureOffersARetryThatStartsAFreshAttempt()
    {
        const QByteArray body = updatePackageBytes(1572864);
        // The answer holds only the first 1258291 bytes, about 1.2 × 1024 × 1024, while the asset
        // promises 1.5 MB. The difference in size is what the dialog reports.
        server.setResponse(kPath, LoopbackHttpsServer::Response::ok(body.left(1258291)));
        UpdateDownloadDialog dialog(kVersion, updateAssetFor(body, server.url(kPath)), manager.get(), nullptr,
                                    cache->path());
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        QTRY_COMPARE(statusText(dialog), QStringLiteral("下载不完整：应为 1.5 MB，实际为 1.2 MB。"));
        QCOMPARE(detailText(dialog), QStringLiteral("未安装任何更新，可检查网络后重试。"));
        QVERIFY(progressOf(dialog)->isError());
        QVERIFY(progressOf(dialog)->value() > 0); // the value stays
        QCOMPARE(dialog.yesButton()->text(), QStringLiteral("重试"));
        QVERIFY(dialog.yesButton()->isEnabled());
        QVERIFY(dialog.cancelButton()->isEnabled());
        QVERIFY(!QFileInfo::exists(dialog.downloadedFilePath()));

        // "重试" starts again from byte 0 and keeps the dialog open until the package is verified.
        server.setResponse(kPath, LoopbackHttpsServer::Response::ok(body));
        dialog.yesButton()->click();
        QVERIFY(dialog.isVisible());
        // The same button accepts the dialog for a verified package, so after a failure its click
        // must restart the download and not close the dialog.
        QCOMPARE(accepted.size(), 0);
        QVERIFY(!progressOf(dialog)->isError());
        QCOMPARE(dialog.yesButton()->text(), QStringLiteral("正在下载…"));
        QVERIFY(!dialog.yesButton()->isEnabled());
        QTRY_COMPARE(accepted.size(), 1);
        // One request for each attempt: the failed one and the retry.
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(updateFileContents(dialog.downloadedFilePath()), body);
    }

    void wrongDigestIsShownInTheDialog()
    {
        const QByteArray body = updatePackageBytes(4096);
        QByteArray changed = body;
        // Flips a single bit of byte 100. The length stays at 4096, so the size check passes and
        // only the digest can tell the two apart.
        changed[100] = char(changed.at(100) ^ 0x20);
        server.setResponse(kPath, LoopbackHttpsServer::Response::ok(changed));
        UpdateDownloadDialog dialog(kVersion, updateAssetFor(body, server.url(kPath)), manager.get(), nullptr,
                                    cache->path());
        dialog.show();
        QTRY_COMPARE(statusText(dialog), QStringLiteral("SHA-256 校验失败，安装包可能已损坏或被替换。"));
        // A package that fails verification must not be left under its final name, where it could
        // be taken for a good one.
        QVERIFY(!QFileInfo::exists(dialog.downloadedFilePath()));
    }

    void lostNetworkManagerIsReportedOnRetry()
    {
        const QByteArray body = updatePackageBytes(4096);
        // Any failure would do here; it is needed to bring the dialog to the state that offers a
        // retry.
        server.setResponse(kPath, LoopbackHttpsServer::Response::status(404));
        UpdateDownloadDialog dialog(kVersion, updateAssetFor(body, server.url(kPath)), manager.get(), nullptr,
                                    cache->path());
        dialog.show();
        QTRY_COMPARE(dialog.yesButton()->text(), QStringLiteral("重试"));
        QVERIFY(statusText(dialog).startsWith(QStringLiteral("下载失败：")));
        // The dialog was given this manager and now outlives it, so the retry has to notice that
        // it is gone before using it.
        manager.reset();
        dialog.yesButton()->click();
        // Compared without waiting: the message is set within the click, since no request can be
        // started.
        QCOMPARE(statusText(dialog), QStringLiteral("网络组件不可用，请重启软件后再试。"));
        QVERIFY(dialog.isVisible());
    }

private:
    // The server is declared first and so destroyed last, after the manager and the cache
    // directory.
    LoopbackHttpsServer server;
    std::unique_ptr<RecordingNetworkAccessManager> manager;
    std::unique_ptr<QTemporaryDir> cache;
};

QTEST_MAIN(TestUpdateDownloadDialog)
#include "test_update_download_dialog.moc"
