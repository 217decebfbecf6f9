#include "settings_file_rules.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

constexpr qint64 kMeasureChunkBytes = 1024 * 1024;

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

bool settingsReadCleanly(QSettings& settings)
{
    if (settings.status() == QSettings::NoError) {
        // Sections are parsed when first used; the list of groups of the whole file uses them all.
        settings.childGroups();
    }
    return settings.status() == QSettings::NoError;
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
