#include "update_package_download.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr int kTransferTimeoutMs = 60000;
// Bytes the network layer may hold for us before it stops reading from the connection; without a
// bound a fast server fills memory faster than the body is hashed and written.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// Slower than this over a whole window, a package of tens of megabytes would take days.
constexpr qint64 kMinimumBytesPerSecond = 1024;
constexpr int kRateWindowMs = 60000;
constexpr int kRateLooksPerWindow = 6;

} // namespace

QString readableSize(qint64 bytes)
{
    if (bytes > 1073741823) {
        return QStringLiteral("%1 GB").arg(double(bytes) / 1073741824.0, 0, 'f', 2);
    }
    if (bytes > 1048575) {
        return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
    }
    if (bytes > 1023) {
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    }
    return QStringLiteral("%1 B").arg(bytes);
}

UpdatePackageDownload::UpdatePackageDownload(const QString& version, const AppUpdateAsset& asset,
                                             QNetworkAccessManager* manager,
                                             const QString& cacheRoot, QObject* parent)
    : QObject(parent),
      version(version.trimmed()),
      package(asset),
      manager(manager),
      hash(QCryptographicHash::Sha256),
      cacheRoot(cacheRoot),
      minimumRate(kMinimumBytesPerSecond),
      rateWindowMs(kRateWindowMs)
{
    connect(&rateTimer, &QTimer::timeout, this, [this] { checkRate(); });
}

UpdatePackageDownload::~UpdatePackageDownload()
{
    discardAttempt();
}

void UpdatePackageDownload::start()
{
    if (!manager) {
        failDownload(QStringLiteral("网络组件不可用，请重启软件后再试。"));
        return;
    }
    if (running) {
        return;
    }
    // The name and the folder come only from values the manifest check admits, never from the
    // address or the server.
    const QString fileName = appUpdatePackageFileName(version, package);
    if (fileName.isEmpty() || fileName != package.filename) {
        failDownload(QStringLiteral("更新清单安装包文件名无效"));
        return;
    }
    const QString directory = QDir::cleanPath(
        QDir(cacheBaseDirectory()).filePath(QStringLiteral("updates/v%1").arg(version)));
    // The folders this attempt makes, deepest first: a failed attempt removes them again.
    madeDirectories.clear();
    for (QString missing = directory; !missing.isEmpty() && !QFileInfo::exists(missing);) {
        madeDirectories.append(missing);
        const QString parent = QFileInfo(missing).path();
        if (parent == missing) {
            break;
        }
        missing = parent;
    }
    if (!QDir().mkpath(directory)) {
        removeMadeDirectories();
        failDownload(QStringLiteral("无法创建更新缓存目录。"));
        return;
    }
    targetPath = QDir(directory).filePath(fileName);
    delete saveFile;
    saveFile = new QSaveFile(targetPath);
    saveFile->setDirectWriteFallback(false);
    if (!saveFile->open(QIODevice::WriteOnly)) {
        failDownload(QStringLiteral("无法写入更新缓存：%1").arg(saveFile->errorString()));
        return;
    }

    hash.reset();
    received = 0;
    running = true;
    verified = false;
    elapsed.restart();
    rateSamples.clear();
    rateTimer.start(qMax(1, rateWindowMs / kRateLooksPerWindow));
    emit started();

    QNetworkRequest request(package.url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Corvane/%1 updater").arg(QCoreApplication::applicationVersion()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* transfer = manager->get(request);
    transfer->setReadBufferSize(kReadBufferBytes);
    reply = transfer;
    // The status is known once the headers are in: a reply other than 200 ends the attempt before
    // any of its body is written or hashed. Redirects are followed by the network layer.
    connect(transfer, &QNetworkReply::metaDataChanged, this, [this, transfer] {
        if (running && transfer == reply && !isRedirect(transfer))
            failOnWrongStatus(transfer);
    });
    connect(transfer, &QNetworkReply::readyRead, this, [this, transfer] { consumeAvailableData(transfer); });
    connect(transfer, &QNetworkReply::downloadProgress, this,
            [this](qint64 bytes, qint64) { updateProgress(bytes); });
    connect(transfer, &QNetworkReply::finished, this, [this, transfer] {
        finishDownload(transfer);
        transfer->deleteLater();
    });
    // The manager deletes its replies when it goes; an attempt must not wait for ever then.
    connect(transfer, &QObject::destroyed, this, [this] {
        if (running && reply.isNull()) {
            failDownload(QStringLiteral("网络组件不可用，请重启软件后再试。"));
        }
    });
}

void UpdatePackageDownload::setMinimumRate(qint64 bytesPerSecond, int windowMs)
{
    minimumRate = qBound<qint64>(0, bytesPerSecond, qint64(1) << 40);
    rateWindowMs = qMax(kRateLooksPerWindow, windowMs);
}

void UpdatePackageDownload::checkRate()
{
    if (!running) {
        rateTimer.stop();
        return;
    }
    rateSamples.append(received);
    if (rateSamples.size() <= kRateLooksPerWindow) {
        return;
    }
    const qint64 inWindow = received - rateSamples.takeFirst();
    const qint64 windowMs = qint64(rateTimer.interval()) * kRateLooksPerWindow;
    if (inWindow < minimumRate * windowMs / 1000) {
        failDownload(QStringLiteral("下载速度过慢：%1 秒内平均低于 %2/s，已停止下载。")
                         .arg(QString::number(rateWindowMs / 1000.0, 'g', 3), readableSize(minimumRate)));
    }
}

void UpdatePackageDownload::cancel()
{
    discardAttempt();
    running = false;
}

void UpdatePackageDownload::consumeAvailableData(QNetworkReply* transfer)
{
    if (!running || !transfer || transfer != reply || !saveFile) {
        return;
    }
    if (failOnWrongStatus(transfer)) {
        return;
    }
    const QByteArray chunk = transfer->readAll();
    if (chunk.isEmpty()) {
        return;
    }
    // The limit holds before anything is written, so the file never grows past the announced size.
    if (received + chunk.size() > package.size) {
        failDownload(QStringLiteral("服务器返回的安装包大小超过更新清单。"));
        return;
    }
    if (saveFile->write(chunk) != chunk.size()) {
        failDownload(QStringLiteral("写入更新文件失败：%1").arg(saveFile->errorString()));
        return;
    }
    hash.addData(chunk);
    received += chunk.size();
    updateProgress(received);
}

bool UpdatePackageDownload::isRedirect(QNetworkReply* transfer)
{
    const int status = transfer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400;
}

// Ends the attempt when the reply carries an HTTP status other than 200, whatever the network
// layer makes of it (it takes any 2xx for success and names other statuses by their reason text
// only), so that the message names the status.
bool UpdatePackageDownload::failOnWrongStatus(QNetworkReply* transfer)
{
    const int status = transfer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status <= 0 || status == 200) {
        return false;
    }
    failDownload(QStringLiteral("下载失败：服务器返回 HTTP %1，应为 200。").arg(status));
    return true;
}

void UpdatePackageDownload::finishDownload(QNetworkReply* transfer)
{
    if (!running || !transfer || transfer != reply) {
        return;
    }
    if (failOnWrongStatus(transfer)) {
        return;
    }
    consumeAvailableData(transfer);
    if (!running) {
        return;
    }
    if (transfer->error() != QNetworkReply::NoError) {
        failDownload(QStringLiteral("下载失败：%1").arg(transfer->errorString()));
        return;
    }
    if (transfer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() <= 0) {
        failDownload(QStringLiteral("下载失败：服务器未返回 HTTP 状态。"));
        return;
    }
    if (received != package.size) {
        failDownload(QStringLiteral("下载不完整：应为 %1，实际为 %2。")
                         .arg(readableSize(package.size), readableSize(received)));
        return;
    }
    if (hash.result().toHex() != package.sha256) {
        failDownload(QStringLiteral("SHA-256 校验失败，安装包可能已损坏或被替换。"));
        return;
    }
    if (!saveFile || !saveFile->commit()) {
        failDownload(QStringLiteral("保存更新文件失败。"));
        return;
    }
    delete saveFile;
    saveFile = nullptr;
    reply = nullptr;
    rateTimer.stop();
    madeDirectories.clear(); // they hold the verified package now
    running = false;
    verified = true;
    emit completed();
}

void UpdatePackageDownload::failDownload(const QString& message)
{
    discardAttempt();
    running = false;
    verified = false;
    emit failed(message);
}

void UpdatePackageDownload::updateProgress(qint64 bytes)
{
    if (!running || package.size <= 0) {
        return;
    }
    const qint64 shown = qBound<qint64>(0, qMax(bytes, received), package.size);
    const qint64 milliseconds = qMax<qint64>(1, elapsed.elapsed());
    emit progressed(shown, shown * 1000 / milliseconds);
}

// Stops the transfer and removes what the attempt wrote. The reply is cut loose before it is
// aborted, so the abort's own "finished" cannot overwrite the reason of the failure.
void UpdatePackageDownload::discardAttempt()
{
    rateTimer.stop();
    if (QNetworkReply* transfer = reply.data()) {
        reply = nullptr;
        disconnect(transfer, nullptr, this, nullptr);
        transfer->abort();
        transfer->deleteLater();
    }
    if (saveFile) {
        saveFile->cancelWriting();
        delete saveFile;
        saveFile = nullptr;
    }
    removeMadeDirectories();
}

// Removes the folders the attempt made, deepest first, each only while it is empty: a package
// committed earlier, or anything else that came into them meanwhile, keeps its folder.
void UpdatePackageDownload::removeMadeDirectories()
{
    for (const QString& directory : std::as_const(madeDirectories)) {
        if (!QDir().rmdir(directory)) {
            break;
        }
    }
    madeDirectories.clear();
}

QString UpdatePackageDownload::cacheBaseDirectory() const
{
    if (!cacheRoot.isEmpty()) {
        return cacheRoot;
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    }
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    return base;
}
