#pragma once

// Shared pieces of the shell's tests: a private home (configuration, data and cache folders and
// the DD extraction cache in one temporary folder, through the XDG variables), DD packages made
// with the fixture writer and zipped at test time, the INI file's library keys, lookups of the
// main window's widgets, and a second run of the test program itself in a folder of its own, for
// what start-up reads beside the executable.

#include "application_startup.h"
#include "main_window.h"
#include "settings_locations.h"

#include "dd_extraction_cache.h"
#include "dd_fixture_writer.h"
#include "dd_workspace_packages.h"
#include "zip_writer.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_window.h"
#include "inputs.h"
#include "labels.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QLayout>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <memory>

// Configuration, data and cache folders of their own, for one test.
class ShellTestHome
{
public:
    ShellTestHome()
    {
        set("XDG_CONFIG_HOME", path(QStringLiteral("config")));
        set("XDG_DATA_HOME", path(QStringLiteral("data")));
        set("XDG_CACHE_HOME", path(QStringLiteral("cache")));
        set("CORVANE_DD_CACHE_ROOT", path(QStringLiteral("dd-cache")));
    }
    ~ShellTestHome()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "CORVANE_DD_CACHE_ROOT"})
            qunsetenv(name);
    }

    bool isValid() const { return dir.isValid(); }
    QString path(const QString& relative) const { return dir.filePath(relative); }
    // The environment of a child process that lives in this home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        environment.insert(QStringLiteral("CORVANE_DD_CACHE_ROOT"), path(QStringLiteral("dd-cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

private:
    void set(const char* name, const QString& value) { qputenv(name, QFile::encodeName(value)); }

    QTemporaryDir dir;
};

// Start-up as the program does it (identity, INI default, kit file and theme); once per process.
inline void prepareShellTestApplication()
{
    static bool prepared = false;
    if (!prepared) {
        prepareCorvaneApplication(*qApp);
        prepared = true;
    }
}

// A package with no compiled file: it loads, but names no instrument.
inline DdFixturePackage shellNamelessDdPackage()
{
    DdFixtureSymbolRow row;
    row.kind = QStringLiteral("variable");
    row.name = QStringLiteral("pressure_value");
    row.id = 16385;
    DdFixturePackage package;
    package.add(QStringLiteral("nameless/symbols.txt"), ddFixtureSymbolTable({row}));
    return package;
}

// A package whose only DD file is a symbol table without one readable row, beside some padding:
// it unpacks into the extraction cache, and then does not load.
inline DdFixturePackage shellUnloadableDdPackage()
{
    DdFixturePackage package;
    package.add(QStringLiteral("broken/0101.sym"), "this is no symbol table\n");
    package.add(QStringLiteral("broken/padding.bin"), QByteArray(64 * 1024, '\0'));
    return package;
}

// The names in the DD extraction cache, sorted (without the mark of its root).
inline QStringList shellCacheEntries()
{
    QStringList names =
        QDir(ddExtractionCacheRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QString::fromLatin1(kDdExtractionCacheMarkName)); // the root's mark, not an entry
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the package as a zip archive at `path` (folders created); the path, or empty on failure.
inline QString writeShellZip(const QString& path, const DdFixturePackage& package = ddSmallDevicePackage())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeZipArchive(path, package) ? path : QString();
}

// The library's INI keys as a test reads them back.
struct ShellStoredLibrary
{
    bool hasMetadata = false;
    QList<DdLibraryRecord> records;
    QStringList paths;
    QMap<QString, QString> names;
};

inline ShellStoredLibrary readShellStoredLibrary(const QString& iniPath = settingsFilePath())
{
    ShellStoredLibrary stored;
    QSettings settings(iniPath, QSettings::IniFormat);
    stored.hasMetadata = settings.contains(QStringLiteral("ddLibrary/packagesV2"));
    int skipped = 0;
    QString error;
    deserializeDdLibraryMetadata(settings.value(QStringLiteral("ddLibrary/packagesV2")).toByteArray(), &stored.records,
                                 &skipped, &error);
    stored.paths = settings.value(QStringLiteral("ddLibrary/managedZipPaths")).toStringList();
    settings.beginGroup(QStringLiteral("ddLibrary/displayNames"));
    for (const QString& key : settings.childKeys())
        stored.names.insert(key, settings.value(key).toString());
    settings.endGroup();
    return stored;
}

inline QStringList shellStoredIds(const ShellStoredLibrary& stored)
{
    QStringList ids;
    for (const DdLibraryRecord& record : stored.records)
        ids.append(record.id);
    return ids;
}

// Writes the current form of the library into the INI file.
inline void writeShellStoredLibrary(const QList<DdLibraryRecord>& records, const QString& iniPath = settingsFilePath())
{
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.setValue(QStringLiteral("ddLibrary/packagesV2"), serializeDdLibraryMetadata(records));
    settings.sync();
}

inline DdLibraryRecord shellRecord(const QString& zipPath, const QString& displayName, qint64 archiveSize = -1)
{
    DdLibraryRecord record;
    record.id = fileSha256Hex(zipPath);
    record.managedPath = zipPath;
    record.displayName = displayName;
    record.archiveSize = archiveSize < 0 ? QFileInfo(zipPath).size() : archiveSize;
    return record;
}

// Widgets of the main window.
inline QString shellHubStatus(const MainWindow& window)
{
    auto* label = window.findChild<QLabel*>(QStringLiteral("ddStatusLabel"));
    return label ? label->text() : QStringLiteral("<no status label>");
}

inline FluentQt::CardWidget* shellCard(const MainWindow& window, const QString& id)
{
    return window.findChild<FluentQt::CardWidget*>(QStringLiteral("dd-card-%1").arg(id));
}

inline QStringList shellNavigationTexts(const MainWindow& window)
{
    QStringList texts;
    FluentQt::NavigationPanel* panel = window.navigationPanel();
    for (const QString& key : panel->routeKeys())
        texts.append(panel->widget(key)->text());
    return texts;
}

inline QString shellCenterTitle(const MainWindow& window)
{
    auto* label = window.findChild<QLabel*>(QStringLiteral("centerTitleLabel"));
    return label ? label->text() : QStringLiteral("<no centre title>");
}

// The "重试加载" button of a package's page, or null.
inline FluentQt::PushButton* shellRetryButton(const QWidget* page)
{
    for (auto* button : page->findChildren<FluentQt::PushButton*>()) {
        if (button->text() == QStringLiteral("重试加载"))
            return button;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The test program run again, from a folder of its own: what start-up and restore read beside the
// executable ("Corvane.fluent.json", an older "corvane.ini") is then that folder's, and tests that
// run at the same time from the build folder see none of it.
// ---------------------------------------------------------------------------------------------

constexpr const char* kShellChildVariable = "CORVANE_SHELL_TEST_CHILD";

// In the child: start up as the program does, build the main window and print what it shows as
// one JSON object (routes, navigation texts, hub status, window title, centre title, theme).
inline int runShellChild(int argc, char** argv)
{
    QApplication application(argc, argv);
    prepareCorvaneApplication(application);
    MainWindow window;
    QJsonObject state;
    state.insert(QStringLiteral("routes"), QJsonArray::fromStringList(window.routeKeys()));
    state.insert(QStringLiteral("navigation"), QJsonArray::fromStringList(shellNavigationTexts(window)));
    state.insert(QStringLiteral("status"), shellHubStatus(window));
    state.insert(QStringLiteral("title"), window.windowTitle());
    state.insert(QStringLiteral("centerTitle"), shellCenterTitle(window));
    state.insert(QStringLiteral("settings"), settingsFilePath());
    QTextStream(stdout) << QJsonDocument(state).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

// A copy of the running test program in `folder`.
inline QString copyShellTestProgram(const QString& folder)
{
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    if (!QFile::exists(target) && !QFile::copy(QCoreApplication::applicationFilePath(), target))
        return QString();
    return target;
}

// Runs the copy as a child in `home`; its printed state, or an empty object when it failed.
inline QJsonObject runShellTestProgram(const QString& program, const ShellTestHome& home,
                                       const QProcessEnvironment& extra = QProcessEnvironment())
{
    QProcess process;
    QProcessEnvironment environment = home.environment();
    for (const QString& name : extra.keys())
        environment.insert(name, extra.value(name));
    environment.insert(QString::fromLatin1(kShellChildVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(program, {});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("child run failed: %s", process.readAllStandardError().constData());
        return QJsonObject();
    }
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith('{'))
            return QJsonDocument::fromJson(line).object();
    }
    return QJsonObject();
}

// The main of a shell test program that can also run as its own child.
#define CORVANE_SHELL_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char** argv)                                                                          \
    {                                                                                                        \
        if (qEnvironmentVariableIsSet(kShellChildVariable))                                                  \
            return runShellChild(argc, argv);                                                                \
        QApplication application(argc, argv);                                                                \
        TestObject test;                                                                                     \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
