#include "application_startup.h"

#include "settings_file_rules.h"
#include "settings_locations.h"

#include "fluent_global.h"
#include "theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QSettings>
#include <QStyleFactory>

namespace {

const QString kFluentConfigFileName = QStringLiteral("Corvane.fluent.json");

// No real copy of the widget kit's settings comes near this; a larger file is not copied.
constexpr qint64 kMaxFluentConfigBytes = 1024 * 1024;

} // namespace

QString placeFluentConfigFile(const QString& configurationFolder, const QString& executableFolder)
{
    const QString target = QDir(configurationFolder).filePath(kFluentConfigFileName);
    const QString source = QDir(executableFolder).filePath(kFluentConfigFileName);
    // Only a regular file is copied, read without waiting and up to a bound; the copy is made only
    // where nothing is at all (not even a dangling link, which would be followed).
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        return target;
    }
    QFile from;
    if (!openRegularSettingsFile(&from, source)) {
        return target;
    }
    const QByteArray bytes = from.read(kMaxFluentConfigBytes + 1);
    if (bytes.size() > kMaxFluentConfigBytes) {
        return target;
    }
    QFile to(target);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return target;
    }
    if (to.write(bytes) != bytes.size() || !to.flush()) {
        to.close();
        to.remove();
    }
    return target;
}

QString prepareCorvaneApplication(QApplication& application)
{
    FluentQt::initResources();

    QIcon icon(QStringLiteral(":/logo.ico"));
    icon.addFile(QStringLiteral(":/logo.png"));
    application.setWindowIcon(icon);
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The standard locations depend on these two names: nothing above may ask for them.
    QCoreApplication::setOrganizationName(QStringLiteral("Wendrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));

    const QString folder = configurationFolder();
    QDir().mkpath(folder);
    const QString fluentConfig = placeFluentConfigFile(folder, QCoreApplication::applicationDirPath());

    QSettings::setDefaultFormat(QSettings::IniFormat);

    FluentQt::FluentConfig& config = FluentQt::FluentConfig::instance();
    config.setFileName(fluentConfig);
    config.load();
    FluentQt::ThemeManager& theme = FluentQt::ThemeManager::instance();
    theme.setThemeMode(config.themeMode());
    theme.setAccentColor(config.themeColor());
    return fluentConfig;
}
