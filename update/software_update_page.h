#pragma once

#include "update_manifest.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace FluentQt {
class PrimaryPushButton;
class PushButton;
class SettingCard;
class SwitchSettingCard;
} // namespace FluentQt

// The navigation page "软件更新": the running version, the switch for the check at start-up and a
// status card with "检查更新" and "下载并安装". A check fetches the release manifest once over
// HTTPS and ends in exactly one line of status text; it never blocks the window and never pops up
// a message. A newer release with a package for this machine can be downloaded in a modal dialog
// and handed to the desktop's installer; the page never installs anything by itself.
class SoftwareUpdatePage : public QWidget
{
    Q_OBJECT

public:
    // An empty settings path means the switch is never stored; without a manager the page makes
    // its own.
    SoftwareUpdatePage(QUrl manifestUrl, QString settingsFilePath, QWidget* parent = nullptr,
                       QNetworkAccessManager* manager = nullptr);
    ~SoftwareUpdatePage() override;

    // Checks when the switch is on; otherwise says so and sends nothing.
    void checkOnStartup();
    void checkForUpdates();
    void downloadAndInstall();

    bool automaticCheckEnabled() const;
    void setAutomaticCheckEnabled(bool enabled);

    // Total time a check may take, from the request to the last byte of the answer (30 s). The
    // network layer's own time-out only ends a transfer that stops moving; a server that trickles
    // its answer is ended here, with the check's failure text. Applies to checks started after.
    int checkDeadline() const { return checkDeadlineMs; }
    void setCheckDeadline(int milliseconds);

private:
    void handleUpdateReply(QNetworkReply* reply);
    void setStatus(const QString& text);
    void saveAutomaticCheckEnabled(bool enabled);

    QUrl manifestUrl;
    QString settingsPath;
    QNetworkAccessManager* networkManager = nullptr;
    QPointer<QNetworkReply> reply;
    FluentQt::SwitchSettingCard* automaticCheckCard = nullptr;
    FluentQt::SettingCard* statusCard = nullptr;
    FluentQt::PushButton* checkButton = nullptr;
    FluentQt::PrimaryPushButton* downloadButton = nullptr;
    AppUpdateAsset latestAsset;
    QString latestVersion;
    bool manifestTooLarge = false; // the answer of the check in flight passed the manifest's size limit
    int checkDeadlineMs;
};
