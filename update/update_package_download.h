#pragma once

#include "update_manifest.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

// Size in powers of 1024, written "B", "KB", "MB" and "GB": 1023 B, 1.0 KB, 1.0 MB, 1.00 GB.
QString readableSize(qint64 bytes);

// Fetches one release package into "updates/v<version>" under the cache folder. The body is
// streamed: each chunk is checked against the announced size before it is written, then written
// and hashed at once. Only a complete answer with status 200, the exact size and the exact SHA-256
// reaches the target name; a failed attempt leaves nothing behind, not even the folders it made (a
// file committed earlier under the same name stays as it was). A status other than 200 is named in
// the failure message. Every attempt starts from byte 0. An attempt whose body arrives slower than
// a minimum rate, averaged over a window, is ended, so a server that trickles cannot keep the
// dialog open for hours.
class UpdatePackageDownload : public QObject
{
    Q_OBJECT

public:
    // An empty cache root means the per-user cache folder (else the temporary folder).
    UpdatePackageDownload(const QString& version, const AppUpdateAsset& asset,
                          QNetworkAccessManager* manager, const QString& cacheRoot,
                          QObject* parent = nullptr);
    ~UpdatePackageDownload() override; // a running transfer is aborted and its partial file removed

    // Starts an attempt; does nothing while one runs. A failure before the request goes out is
    // reported through failed() before this returns.
    void start();
    // Ends a running attempt without a message; nothing of it is kept.
    void cancel();

    bool isRunning() const { return running; }
    bool isCompleted() const { return verified; }
    // Target of the last attempt; after completed() the verified file.
    QString filePath() const { return targetPath; }
    qint64 bytesReceived() const { return received; }
    const AppUpdateAsset& asset() const { return package; }

    // The rate rule: an attempt fails once fewer than `bytesPerSecond` × window bytes arrived in
    // the last `windowMs` (1 KiB/s over 60 s). It is looked at every sixth of the window, starting
    // one sixth after the attempt starts, so it ends a slow transfer between one window and one
    // window and a sixth after its rate fell. With these figures a transfer that stops dead meets
    // the network layer's own 60 s time-out first. Applies to attempts started after.
    qint64 minimumBytesPerSecond() const { return minimumRate; }
    int rateWindow() const { return rateWindowMs; }
    void setMinimumRate(qint64 bytesPerSecond, int windowMs);

signals:
    void started();
    // Bytes to show (never less than before, at most the package size) and the average speed.
    void progressed(qint64 shownBytes, qint64 bytesPerSecond);
    void failed(const QString& message);
    void completed();

private:
    void consumeAvailableData(QNetworkReply* transfer);
    void finishDownload(QNetworkReply* transfer);
    static bool isRedirect(QNetworkReply* transfer);
    bool failOnWrongStatus(QNetworkReply* transfer);
    void failDownload(const QString& message);
    void updateProgress(qint64 bytes);
    void checkRate();
    void discardAttempt();
    void removeMadeDirectories();
    QString cacheBaseDirectory() const;

    QString version;
    AppUpdateAsset package;
    QPointer<QNetworkAccessManager> manager;
    QPointer<QNetworkReply> reply;
    QSaveFile* saveFile = nullptr;
    QCryptographicHash hash;
    QElapsedTimer elapsed;
    QString cacheRoot;
    QString targetPath;
    QStringList madeDirectories; // made by the running attempt, deepest first; removed if it fails
    qint64 received = 0;
    qint64 minimumRate;
    int rateWindowMs;
    QTimer rateTimer;
    QList<qint64> rateSamples; // bytes received at each look, the oldest first; one window's worth
    bool running = false;  // an attempt is under way
    bool verified = false; // the last attempt committed a verified file
};
