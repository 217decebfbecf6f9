#include "settings_file_recovery.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Tries of "-2", "-3" ... after the plain name of a file set aside.
constexpr int kAsideNameTries = 100;

} // namespace

QString unreadableSettingsFileReason(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return QString();
    }
    // The bounds and the values before a settings object reads the whole file.
    const QString refusal = settingsFileRefusal(path);
    if (!refusal.isEmpty()) {
        return refusal;
    }
    QSettings settings(path, QSettings::IniFormat);
    return settingsReadStatusReason(settingsReadStatus(settings));
}

QString setSettingsFileAside(const QString& path, const QDateTime& when)
{
    const QString base = QFileInfo(path).absoluteFilePath() + QStringLiteral(".corrupt-")
                         + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= kAsideNameTries; ++attempt) {
        const QString target = attempt == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        const QFileInfo taken(target);
        if (taken.exists() || taken.isSymLink()) {
            continue;
        }
        // A plain rename in the same folder, which never replaces an entry that appeared meanwhile.
        return QDir().rename(path, target) ? target : QString();
    }
    return QString();
}

QString setAsideUnreadableSettingsFile(const QString& path)
{
    const QString reason = unreadableSettingsFileReason(path);
    if (reason.isEmpty()) {
        return QString();
    }
    const QString moved = setSettingsFileAside(path, QDateTime::currentDateTime());
    if (moved.isEmpty()) {
        return QStringLiteral("用户配置文件不可用（%1），且无法移开：%2").arg(reason, QDir::toNativeSeparators(path));
    }
    return QStringLiteral("用户配置文件不可用（%1），已移至：%2；程序改用新的配置文件。")
        .arg(reason, QDir::toNativeSeparators(moved));
}
