#include "dd_library_settings.h"

#include "settings_file_recovery.h"

#include <QSettings>

namespace {

const QString kDdMetadataSettingsKey = QStringLiteral("ddLibrary/packagesV2");
const QString kDdPackagesSettingsKey = QStringLiteral("ddLibrary/managedZipPaths");
const QString kDdNamesSettingsKey = QStringLiteral("ddLibrary/displayNames");

} // namespace

bool storeDdLibrary(const QString& iniPath, const QList<DdLibraryRecord>& records, QString* error)
{
    QStringList paths;
    QMap<QString, QString> names;
    for (const DdLibraryRecord& record : records) {
        paths.append(record.managedPath);
        names.insert(record.id.toLower(), record.displayName);
    }
    QSettings settings(iniPath, QSettings::IniFormat);
    // A file that cannot be read is never written: the settings object would write what it could
    // read of it, with the new library, and still report the failure.
    if (settingsReadCleanly(settings)) {
        settings.setValue(kDdMetadataSettingsKey, serializeDdLibraryMetadata(records));
        settings.setValue(kDdPackagesSettingsKey, paths);
        settings.remove(kDdNamesSettingsKey);
        settings.beginGroup(kDdNamesSettingsKey);
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
        settings.endGroup();
        settings.sync();
    }
    switch (settings.status()) {
    case QSettings::NoError:
        return true;
    case QSettings::AccessError:
        if (error) {
            *error = QStringLiteral("用户配置目录不可写：%1").arg(iniPath);
        }
        return false;
    case QSettings::FormatError:
        if (error) {
            *error = QStringLiteral("用户配置文件格式错误。");
        }
        return false;
    }
    return false;
}

bool hasStoredDdLibraryMetadata(const QSettings& settings)
{
    return settings.contains(kDdMetadataSettingsKey);
}

QByteArray storedDdLibraryMetadata(const QSettings& settings)
{
    return settings.value(kDdMetadataSettingsKey).toByteArray();
}

DdLibraryLegacyForm readDdLibraryLegacyForm(QSettings& settings)
{
    DdLibraryLegacyForm form;
    form.paths = settings.value(kDdPackagesSettingsKey).toStringList();
    form.displayNames = settings.value(kDdNamesSettingsKey).toMap();
    settings.beginGroup(kDdNamesSettingsKey);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        form.displayNames.insert(key, settings.value(key));
    }
    settings.endGroup();
    return form;
}
