/*
 * Derives each path afresh from Qt's standard locations or the executable's folder, caching
 * nothing; only the settings path creates its folder.
 */
#include "settings_locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

const QString kSettingsFileName = QStringLiteral("corvane.ini");

} // namespace

QString configurationFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

QString settingsFilePath()
{
    const QString folder = configurationFolder();
    // Creates missing parents too, and succeeds when the folder already exists, so repeated calls
    // do no harm.
    QDir().mkpath(folder);
    return QDir(folder).filePath(kSettingsFileName);
}

QString legacySettingsFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(kSettingsFileName);
}

QString ddLibraryRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An empty QDir path means the current directory, so going on would place the library wherever
    // the program was started.
    if (data.isEmpty()) {
        return QString();
    }
    return QDir(data).filePath(QStringLiteral("dd-library"));
}
