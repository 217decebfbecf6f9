/*
 * Checks a downloaded package once more, hands it to the desktop and returns a result whose
 * message the update page can show as it is, for success and failure alike.
 */
#include "update_installer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

AppUpdateLaunchResult launchResult(bool started, const QString& message)
{
    AppUpdateLaunchResult result;
    result.started = started;
    result.message = message;
    return result;
}

} // namespace

AppUpdateLaunchResult launchAppUpdateInstaller(const AppUpdateAsset& asset, const QString& filePath)
{
    const QFileInfo file(filePath);
    // Catches a file removed or shortened since the download. The digest is not computed again, so
    // callers must pass a file that has already been verified.
    if (filePath.isEmpty() || !file.isFile() || file.size() != asset.size) {
        return launchResult(false, QStringLiteral("已下载的更新文件不存在或大小不正确。"));
    }
    const bool deb = asset.packageType == QLatin1String("deb");
    // The manifest also admits zip and dmg packages; they are turned away here.
    if (!deb && asset.packageType != QLatin1String("tar.gz")) {
        return launchResult(false, QStringLiteral("Linux 更新包格式不受支持。"));
    }
    // The path is made absolute because a file URL cannot depend on the working directory.
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
    if (deb) {
        return launchResult(opened, opened ? QStringLiteral("DEB 已交给系统软件安装器，请确认安装。")
                                           : QStringLiteral("无法打开系统软件安装器。"));
    }
    return launchResult(opened, opened ? QStringLiteral("更新压缩包已打开，请按发行版方式替换程序。")
                                       : QStringLiteral("无法打开更新压缩包。"));
}
