#include "settings_file_rules.h"

#include <QByteArray>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include <algorithm>

namespace {

constexpr qint64 kMeasureChunkBytes = 1024 * 1024;

// A settings file that a settings object could not read, as it was then.
struct UnreadableFile
{
    qint64 size = 0;
    QDateTime modified;
    QSettings::Status status = QSettings::NoError;
};

// By absolute path; a few entries at the most (the program uses one settings file).
QHash<QString, UnreadableFile>& unreadableFiles()
{
    static QHash<QString, UnreadableFile> files;
    return files;
}

} // namespace

bool measureSettingsFile(const QString& path, SettingsFileExtent* extent)
{
    *extent = SettingsFileExtent();
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return true;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    extent->bytes = file.size();
    if (extent->bytes > kMaxSettingsFileBytes) {
        return true;
    }
    QByteArray chunk(int(kMeasureChunkBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), kMeasureChunkBytes);
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        const char* begin = chunk.constData();
        extent->lines += std::count(begin, begin + read, '\n') + std::count(begin, begin + read, '\r');
    }
}

QString settingsFileBoundReason(const SettingsFileExtent& extent)
{
    if (extent.bytes > kMaxSettingsFileBytes) {
        return QStringLiteral("大于 %1 MiB").arg(kMaxSettingsFileBytes / (1024 * 1024));
    }
    if (extent.lines > kMaxSettingsFileLines) {
        return QStringLiteral("超过 %1 行").arg(kMaxSettingsFileLines);
    }
    return QString();
}

QSettings::Status settingsReadStatus(QSettings& settings)
{
    if (settings.status() == QSettings::NoError) {
        // Sections are parsed when first used; the list of groups of the whole file uses them all.
        settings.childGroups();
    }
    const QFileInfo info(settings.fileName());
    QHash<QString, UnreadableFile>& known = unreadableFiles();
    const QString key = info.absoluteFilePath();
    if (settings.status() != QSettings::NoError) {
        known.insert(key, UnreadableFile{info.size(), info.lastModified(), settings.status()});
        return settings.status();
    }
    const auto it = known.constFind(key);
    if (it == known.cend()) {
        return QSettings::NoError;
    }
    if (info.exists() && it->size == info.size() && it->modified == info.lastModified()) {
        return it->status;
    }
    known.erase(it);
    return QSettings::NoError;
}

QString settingsFileRefusal(const QString& path, SettingsFileExtent* extent)
{
    SettingsFileExtent measured;
    if (!measureSettingsFile(path, &measured)) {
        return QStringLiteral("无法读取");
    }
    if (extent) {
        *extent = measured;
    }
    return settingsFileBoundReason(measured);
}
