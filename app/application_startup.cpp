#include "application_startup.h"

#include "settings_locations.h"

#include "fluent_global.h"
#include "theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QSettings>
#include <QStyleFactory>

namespace {

const QString kFluentConfigFileName = QStringLiteral("Corvane.fluent.json");

} // namespace

QString placeFluentConfigFile(const QString& configurationFolder, const QString& executableFolder)
{
    const QString target = QDir(configurationFolder).filePath(kFluentConfigFileName);
    const QString source = QDir(executableFolder).filePath(kFluentConfigFileName);
    if (!QFile::exists(target) && QFile::exists(source)) {
        QFile::copy(source, target);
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
