/*
 * Builds the update page and runs its checks, downloads and switch setting. A check sends one
 * request and returns; the finished handler frees the page for the next check, then parses the
 * answer, compares versions and writes the status line. Only a newer release with a package for
 * this platform fills latestAsset and latestVersion, and the download step refuses to run until
 * both are filled. The pointer to the pending reply serves as the lock that keeps a second check
 * from starting. Changes of the switch go straight to the settings file, and a refused store is
 * told in the same status line that checks use.
 */
#include "software_update_page.h"

#include "settings_file_store.h"

#include "update_download_dialog.h"
#include "update_installer.h"

#include "buttons.h"
#include "fluent_icon.h"
#include "labels.h"
#include "setting_cards.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The slash makes this the key checkOnStartup in the section [updates] of the INI file. The
// constructor reads it and saveAutomaticCheckEnabled writes it, so both must go through this
// constant.
const QString kAutomaticCheckSettingsKey = QStringLiteral("updates/checkOnStartup");

// Limits a pause in the transfer, while the deadline below counts from the request whatever
// arrives. An answer that sends a few bytes every 5 s never meets this limit but still ends after
// 30 s.
constexpr int kManifestTimeoutMs = 8000;
constexpr int kCheckDeadlineMs = 30000;
constexpr int kQuitDelayMs = 500;

} // namespace

// Two parameters are moved into members, and manifestUrl has the same name as its member: in the
// body that name means the emptied parameter. A manager made here is a child of the page and goes
// with it; one passed in is not reparented.
SoftwareUpdatePage::SoftwareUpdatePage(QUrl manifestUrl, QString settingsFilePath, QWidget* parent,
                                       QNetworkAccessManager* manager)
    : QWidget(parent),
      manifestUrl(std::move(manifestUrl)),
      settingsPath(std::move(settingsFilePath)),
      networkManager(manager ? manager : new QNetworkAccessManager(this)),
      checkDeadlineMs(kCheckDeadlineMs)
{
    setWindowTitle(QStringLiteral("软件更新"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(14);

    auto* titleLabel = new FluentQt::TitleLabel(QStringLiteral("软件更新"), this);
    auto* descriptionLabel = new FluentQt::BodyLabel(QStringLiteral("查看版本并管理应用更新。"), this);
    descriptionLabel->setWordWrap(true);

    auto* group = new FluentQt::SettingCardGroup(QStringLiteral("更新设置"), this);
    auto* versionCard = new FluentQt::SettingCard(
        FluentQt::FluentIcon::Info, QStringLiteral("当前版本"),
        QStringLiteral("Corvane v%1").arg(QCoreApplication::applicationVersion()), group);
    versionCard->setObjectName(QStringLiteral("updateCurrentVersionCard"));

    automaticCheckCard = new FluentQt::SwitchSettingCard(
        FluentQt::FluentIcon::Update, QStringLiteral("启动时检查更新"),
        QStringLiteral("关闭后仅在点击“检查更新”时联网。"), group);
    automaticCheckCard->setObjectName(QStringLiteral("updateAutomaticCheckCard"));
    bool checkAtStart = true;
    // A settings file beyond the bounds is not read: the switch keeps its default.
    if (!settingsPath.isEmpty() && settingsFileRefusal(settingsPath).isEmpty()) {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settingsReadStatus(settings); // a damaged file stays known as such to later readers
        checkAtStart = settings.value(kAutomaticCheckSettingsKey, true).toBool();
    }
    automaticCheckCard->setChecked(checkAtStart); // before the change signal is connected

    statusCard = new FluentQt::SettingCard(FluentQt::FluentIcon::Sync, QStringLiteral("更新状态"),
                                           QStringLiteral("尚未检查"), group);
    statusCard->setObjectName(QStringLiteral("updateStatusCard"));
    checkButton = new FluentQt::PushButton(QStringLiteral("检查更新"), statusCard);
    checkButton->setObjectName(QStringLiteral("updateCheckButton"));
    downloadButton = new FluentQt::PrimaryPushButton(FluentQt::FluentIcon::Download,
                                                     QStringLiteral("下载并安装"), statusCard);
    downloadButton->setObjectName(QStringLiteral("updateDownloadButton"));
    downloadButton->hide();
    statusCard->hBoxLayout()->addWidget(checkButton);
    statusCard->hBoxLayout()->addSpacing(8);
    statusCard->hBoxLayout()->addWidget(downloadButton);

    group->addSettingCard(versionCard);
    group->addSettingCard(automaticCheckCard);
    group->addSettingCard(statusCard);

    layout->addWidget(titleLabel);
    layout->addWidget(descriptionLabel);
    layout->addSpacing(4);
    layout->addWidget(group);
    layout->addStretch(1);

    // From here on each change the switch reports is written to the settings file at once.
    connect(automaticCheckCard, &FluentQt::SwitchSettingCard::checkedChanged, this,
            [this](bool enabled) { saveAutomaticCheckEnabled(enabled); });
    connect(checkButton, &QAbstractButton::clicked, this, [this] { checkForUpdates(); });
    connect(downloadButton, &QAbstractButton::clicked, this, [this] { downloadAndInstall(); });
}

SoftwareUpdatePage::~SoftwareUpdatePage() = default;

// Goes by the switch as it stands now, not by a new read of the settings file.
void SoftwareUpdatePage::checkOnStartup()
{
    if (automaticCheckEnabled()) {
        checkForUpdates();
    } else {
        setStatus(QStringLiteral("启动时检查已关闭"));
    }
}

void SoftwareUpdatePage::checkForUpdates()
{
    // The guarded pointer turns null if the reply is destroyed elsewhere, so a lost reply cannot
    // block later checks. A call during a running check is dropped and leaves the status text
    // alone.
    if (!networkManager || reply) {
        return;
    }
    // An address without a host would go nowhere: it counts as no service at all.
    if (!manifestUrl.isValid() || manifestUrl.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || manifestUrl.host().isEmpty()) {
        setStatus(QStringLiteral("更新服务不可用"));
        return;
    }

    // The last result is forgotten before the request goes out. If this check fails, nothing stays
    // behind for downloadAndInstall, which returns early on an empty version.
    latestAsset = AppUpdateAsset();
    latestVersion.clear();
    downloadButton->hide();
    checkButton->setEnabled(false);
    setStatus(QStringLiteral("正在检查更新…"));

    QNetworkRequest request(manifestUrl);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Corvane/%1").arg(QCoreApplication::applicationVersion()));
    // Redirects are followed, but not from HTTPS down to plain HTTP, so the scheme test above also
    // holds for the final address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A cached manifest could hide a release published since, so the cache is passed over.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(kManifestTimeoutMs);
    // Cleared for each check, since the finished handler reads it to tell an oversized answer from
    // a failed transfer.
    manifestTooLarge = false;
    QNetworkReply* answer = networkManager->get(request);
    reply = answer;
    // The manifest is small; a server that sends more is cut off instead of filling memory.
    connect(answer, &QNetworkReply::downloadProgress, this, [this, answer](qint64 received, qint64 total) {
        // The total is -1 while the server has not announced a length, so the received count must
        // be tested too. An announced length above the limit ends the transfer without waiting for
        // that many bytes.
        if (answer == reply && (received > kAppUpdateManifestMaximumBytes || total > kAppUpdateManifestMaximumBytes)) {
            // Must be set before abort(), which can emit finished at once and so run
            // handleUpdateReply inside this call.
            manifestTooLarge = true;
            answer->abort();
        }
    });
    // However slowly the server answers, the check ends in a fixed time: the timer dies with the
    // reply, so it can never reach a later check.
    QTimer::singleShot(checkDeadlineMs, answer, [answer] { answer->abort(); });
    // finished also follows errors, time-outs and aborts, so the button comes back after every
    // outcome. The pointer is cleared only if it still names this answer.
    connect(answer, &QNetworkReply::finished, this, [this, answer] {
        if (reply == answer) {
            reply = nullptr;
        }
        checkButton->setEnabled(true);
        handleUpdateReply(answer);
        // The reply is still emitting its signal here, so it may only be deleted later, from the
        // event loop.
        answer->deleteLater();
    });
}

// Turns the answer into one status line. The size flag is looked at first because the abort it
// caused also leaves a network error, which would otherwise show as a general failure.
void SoftwareUpdatePage::handleUpdateReply(QNetworkReply* answer)
{
    if (manifestTooLarge) {
        manifestTooLarge = false;
        setStatus(QStringLiteral("更新信息无效：%1").arg(QStringLiteral("更新清单为空或超过大小限制")));
        return;
    }
    if (!answer || answer->error() != QNetworkReply::NoError) {
        setStatus(QStringLiteral("检查失败，请稍后重试"));
        return;
    }
    AppUpdateManifest manifest;
    QString error;
    if (!parseAppUpdateManifest(answer->readAll(), &manifest, &error)) {
        setStatus(QStringLiteral("更新信息无效：%1").arg(error));
        return;
    }
    bool strict = false;
    // The running version stands on the left, so a negative result means the manifest is newer:
    // 1.9.0 against 1.10.0 is negative, as segments compare as numbers. The parser has already
    // refused a manifest without a strict version, so a false `strict` points to the running
    // version.
    const int order = compareApplicationVersions(QCoreApplication::applicationVersion(), manifest.version, &strict);
    if (!strict) {
        setStatus(QStringLiteral("当前版本号无效"));
        return;
    }
    if (order < 0) {
        AppUpdateAsset asset;
        // The selection's own error text is not needed, as the page names the version in its
        // message. The download button stays hidden on this path.
        if (!selectCurrentPlatformUpdateAsset(manifest, &asset, nullptr)) {
            setStatus(QStringLiteral("发现新版本 v%1，但当前平台暂无安装包").arg(manifest.version));
            return;
        }
        latestAsset = asset;
        latestVersion = manifest.version;
        setStatus(QStringLiteral("发现新版本 v%1").arg(manifest.version));
        downloadButton->show();
        downloadButton->setEnabled(true);
    } else if (order > 0) {
        setStatus(QStringLiteral("当前版本高于可用版本 v%1").arg(manifest.version));
    } else {
        setStatus(QStringLiteral("当前已是最新版本"));
    }
}

// Runs the dialog in a nested event loop and returns only after it closes. A cancelled dialog or a
// failed launch enables the button again for another try.
void SoftwareUpdatePage::downloadAndInstall()
{
    if (!networkManager || latestVersion.isEmpty() || latestAsset.filename.isEmpty()) {
        return;
    }
    downloadButton->setEnabled(false);
    UpdateDownloadDialog dialog(latestVersion, latestAsset, networkManager, window(), QString());
    if (dialog.exec() != QDialog::Accepted) {
        downloadButton->setEnabled(true);
        return;
    }
    // The path comes from the dialog's download object, so it must be read while the dialog still
    // exists.
    const AppUpdateLaunchResult result = launchAppUpdateInstaller(latestAsset, dialog.downloadedFilePath());
    setStatus(result.message);
    // After a launch that does not quit the program the button stays disabled; a later check that
    // finds a release enables it again.
    if (!result.started) {
        downloadButton->setEnabled(true);
    } else if (result.quitApplication) {
        // The application is the timer's context, so the quit still happens if the page is
        // destroyed during the delay.
        QTimer::singleShot(kQuitDelayMs, QCoreApplication::instance(), &QCoreApplication::quit);
    }
}

bool SoftwareUpdatePage::automaticCheckEnabled() const
{
    return automaticCheckCard && automaticCheckCard->isChecked();
}

void SoftwareUpdatePage::setAutomaticCheckEnabled(bool enabled)
{
    if (automaticCheckCard) {
        automaticCheckCard->setChecked(enabled);
    }
    // Stored here as well as through the signal, so the value reaches the file even when the
    // switch reports no change.
    saveAutomaticCheckEnabled(enabled);
}

void SoftwareUpdatePage::setCheckDeadline(int milliseconds)
{
    // Zero and negative values become 1 ms: -5 gives 1, and the timer never gets a negative
    // interval.
    checkDeadlineMs = qMax(1, milliseconds);
}

void SoftwareUpdatePage::setStatus(const QString& text)
{
    if (statusCard) {
        statusCard->setContent(text);
    }
}

// Stores the switch and stays silent on success, so the status of the last check is kept. On
// failure the switch is not turned back: it holds for this run while the file may keep the old
// value.
void SoftwareUpdatePage::saveAutomaticCheckEnabled(bool enabled)
{
    if (settingsPath.isEmpty()) {
        return;
    }
    SettingsStoreFailure failure;
    const auto change = [enabled](QSettings& settings, const SettingsFileExtent&) {
        settings.setValue(kAutomaticCheckSettingsKey, enabled);
        return true;
    };
    if (storeSettingsFile(settingsPath, change, &failure)) {
        return;
    }
    // The wording separates a file that is unusable as found from one that the change would make
    // unusable. The message replaces whatever a check had shown.
    switch (failure.kind) {
    case SettingsStoreFailure::FileRefused:
    case SettingsStoreFailure::FileUnreadable:
        setStatus(QStringLiteral("启动时检查更新的设置未保存：用户配置文件不可用（%1）。").arg(failure.reason));
        break;
    case SettingsStoreFailure::ResultBeyondBounds:
    case SettingsStoreFailure::ResultUnreadable:
        setStatus(QStringLiteral("启动时检查更新的设置未保存：保存后用户配置文件将不可用（%1）。").arg(failure.reason));
        break;
    case SettingsStoreFailure::Locked:
        setStatus(QStringLiteral("启动时检查更新的设置未保存：用户配置文件正被其他程序窗口占用。"));
        break;
    case SettingsStoreFailure::Declined:
    case SettingsStoreFailure::NotWritten:
        // A file that could not be written is not reported: the switch's store never checked that.
        break;
    }
}
