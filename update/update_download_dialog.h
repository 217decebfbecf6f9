#pragma once

#include "update_manifest.h"

#include "message_box.h"

#include <QString>

class QNetworkAccessManager;
class UpdatePackageDownload;

namespace FluentQt {
class BodyLabel;
class CaptionLabel;
class ProgressBar;
} // namespace FluentQt

// The modal dialog that fetches one release package into the cache and verifies it (announced
// size, status 200, SHA-256) before it keeps it. It accepts itself half a second after a verified
// download; after a failure it shows the reason and its yes button reads "重试". It never starts
// the installer: the caller reads downloadedFilePath() after an accepted run.
class UpdateDownloadDialog : public FluentQt::MessageBoxBase
{
    Q_OBJECT

public:
    // The first attempt starts once the event loop runs (in practice once exec() has started).
    // An empty cache root means the per-user cache folder.
    UpdateDownloadDialog(const QString& version, AppUpdateAsset asset, QNetworkAccessManager* manager,
                         QWidget* parent = nullptr, QString cacheRoot = QString());
    ~UpdateDownloadDialog() override;

    // Target of the last attempt; after an accepted run the committed, verified package.
    QString downloadedFilePath() const;

    // The yes button: starts a new attempt when none runs and none has succeeded; accepts only a
    // verified package.
    bool validate() const override;

private:
    void startDownload();
    void showStarted();
    void updateProgress(qint64 shownBytes, qint64 bytesPerSecond);
    void failDownload(const QString& message);
    void showCompleted();

    QString version;
    AppUpdateAsset asset;
    UpdatePackageDownload* download = nullptr;
    FluentQt::BodyLabel* descriptionLabel = nullptr;
    FluentQt::ProgressBar* progressBar = nullptr;
    FluentQt::BodyLabel* statusLabel = nullptr;
    FluentQt::CaptionLabel* detailLabel = nullptr;
};
