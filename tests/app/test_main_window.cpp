// Start-up and the main window: the application identity, the widget kit's file copied once from
// beside the program, the settings locations, the navigation entries in their order, the centre
// title that follows the current page, and the update check kept off the network.

#include "shell_test_case.h"

#include "info_bar.h"
#include "setting_cards.h"
#include "theme.h"

#include <QStyle>

#include <sys/stat.h>

// Qt Test cases that work on the shell at three levels: some call the path and file-copy functions
// directly, some build a MainWindow in this process, and one launches a copy of the program and
// reads the JSON it reports. They share `home`, the folder tree from ShellTestCase, and expect the
// settings and data paths to lie below it. Tests and data rows reuse the same names there, so a
// file left by one would break another. Qt Test runs the private slots in the order declared and
// feeds a slot from its namesake ending in _data.
class TestMainWindow : public ShellTestCase
{
    Q_OBJECT

private slots:
    void applicationIdentity()
    {
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Wendrel"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Corvane"));
        // The window title compared in later tests, "Corvane 0.3.6", is the application name
        // followed by this version, so a new version number has to be changed there as well.
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("0.3.6"));
        QCOMPARE(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        QCOMPARE(QSettings::defaultFormat(), QSettings::IniFormat);
        QVERIFY(!QApplication::windowIcon().isNull());
        QVERIFY(!QIcon(QStringLiteral(":/logo.png")).isNull());
        QVERIFY(QFile::exists(QStringLiteral(":/logo.ico")));
    }

    void settingsLocations()
    {
        // The organization and application names become the two folders below config. This check
        // must come before settingsFilePath(), because that call creates the folder.
        const QString config = home->path(QStringLiteral("config/Wendrel/Corvane"));
        QVERIFY(!QFileInfo::exists(config));
        QCOMPARE(settingsFilePath(), QDir(config).filePath(QStringLiteral("corvane.ini")));
        QVERIFY(QFileInfo(config).isDir()); // created by asking
        QCOMPARE(ddLibraryRoot(), home->path(QStringLiteral("data/Wendrel/Corvane/dd-library")));
        QVERIFY(!QFileInfo::exists(ddLibraryRoot())); // not created by asking
        // The legacy path hangs on the running program's own folder, not on `home`, so the test
        // only compares it and writes nothing there.
        QCOMPARE(legacySettingsFilePath(),
                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("corvane.ini")));
    }

    // The kit file beside the program is copied once; an existing copy is never overwritten.
    void fluentConfigFileIsCopiedOnce()
    {
        const QString programFolder = home->path(QStringLiteral("program"));
        const QString configFolder = home->path(QStringLiteral("settings"));
        QDir().mkpath(programFolder);
        QDir().mkpath(configFolder);
        const QString source = QDir(programFolder).filePath(QStringLiteral("Corvane.fluent.json"));
        const QString target = QDir(configFolder).filePath(QStringLiteral("Corvane.fluent.json"));

        // The target path comes back even when no file was copied, so a caller can't take the
        // result as proof that the file exists.
        QCOMPARE(placeFluentConfigFile(configFolder, programFolder), target);
        QVERIFY(!QFile::exists(target)); // nothing to copy: the kit keeps its defaults

        QVERIFY(writeDdFixtureBytes(source, R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));
        QCOMPARE(placeFluentConfigFile(configFolder, programFolder), target);
        QFile copied(target);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray(R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));
        copied.close();

        // The source now differs from the copy, so a second copy would show up as "Light" in the
        // comparison below.
        QVERIFY(writeDdFixtureBytes(source, R"({"ThemeMode": "Light"})"));
        placeFluentConfigFile(configFolder, programFolder);
        // The same QFile is opened again, which works only because it was closed above; opening an
        // already open QFile fails. Reading starts again at the first byte.
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray(R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));
    }

    // Only a regular file beside the program is copied, never waiting on a pipe; nothing is written
    // through a link in the configuration folder, even a dangling one.
    void fluentConfigFileOddEntries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe beside the program") << "fifo source";
        QTest::newRow("a folder beside the program") << "folder source";
        QTest::newRow("a dangling link in the configuration folder") << "dangling target";
    }

    void fluentConfigFileOddEntries()
    {
        QFETCH(QString, kind);
        const QString programFolder = home->path(QStringLiteral("program"));
        const QString configFolder = home->path(QStringLiteral("settings"));
        QDir().mkpath(programFolder);
        QDir().mkpath(configFolder);
        const QString source = QDir(programFolder).filePath(QStringLiteral("Corvane.fluent.json"));
        const QString target = QDir(configFolder).filePath(QStringLiteral("Corvane.fluent.json"));
        const QString outside = home->path(QStringLiteral("outside/theme.json"));
        // Nothing ever opens the pipe for writing, so an ordinary blocking open for reading would
        // wait forever and this row would hang instead of failing.
        if (kind == QLatin1String("fifo source")) {
            QCOMPARE(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder source")) {
            QVERIFY(QDir().mkpath(source));
        } else {
            QVERIFY(writeDdFixtureBytes(source, R"({"ThemeMode": "Dark"})"));
            // The folder of the link's destination is created but not the file. A write through
            // the link could then really produce theme.json; without the folder it would fail
            // anyway and the last check would prove nothing.
            QDir().mkpath(QFileInfo(outside).absolutePath());
            QVERIFY(QFile::link(outside, target));
        }
        QCOMPARE(placeFluentConfigFile(configFolder, programFolder), target);
        // isFile() follows links, so one check serves the three rows: it is false for a missing
        // target and for a link that leads nowhere, and would be true if a file had been written
        // in either way.
        QVERIFY(!QFileInfo(target).isFile());
        QVERIFY(!QFileInfo::exists(outside));
    }

    // The whole start-up, run as the program runs: the kit file beside it lands in the user's
    // configuration folder on the first start and is read from there, also at later starts.
    void startUpPlacesAndReadsTheKitFile()
    {
        // The program is copied below `home` so that the folder beside it can be filled by the
        // test. An empty path means the copy failed.
        const QString program = copyShellTestProgram(home->path(QStringLiteral("program")));
        QVERIFY(!program.isEmpty());
        const QString beside = home->path(QStringLiteral("program/Corvane.fluent.json"));
        QVERIFY(writeDdFixtureBytes(beside, R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));

        const QJsonObject first = runShellTestProgram(program, *home);
        // A key missing from the report reads as an empty string, so a run that reports nothing
        // fails here.
        QCOMPARE(first.value(QStringLiteral("title")).toString(), QStringLiteral("Corvane 0.3.6"));
        const QString placed = home->path(QStringLiteral("config/Wendrel/Corvane/Corvane.fluent.json"));
        QFile copy(placed);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));
        copy.close();

        // The file beside the program changes between the two runs; the second start must still
        // leave the "Dark" copy from the first one in place.
        QVERIFY(writeDdFixtureBytes(beside, R"({"ThemeMode": "Light"})"));
        const QJsonObject second = runShellTestProgram(program, *home);
        QCOMPARE(second.value(QStringLiteral("centerTitle")).toString(), QStringLiteral("HART 通用设备"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray(R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));
    }

    void themeComesFromTheKitFile()
    {
        const QString file = home->path(QStringLiteral("Corvane.fluent.json"));
        QVERIFY(writeDdFixtureBytes(file, R"({"ThemeMode": "Dark", "ThemeColor": "#107c10"})"));
        // The configuration is a single instance shared by the tests in this process, so the
        // previous file name is put back and loaded again at the end.
        FluentQt::FluentConfig& config = FluentQt::FluentConfig::instance();
        const QString previous = config.fileName();
        config.setFileName(file);
        QVERIFY(config.load());
        QCOMPARE(config.themeMode(), FluentQt::Theme::Dark);
        QCOMPARE(config.themeColor(), QColor(QStringLiteral("#107c10")));
        config.setFileName(previous);
        config.load();
    }

    void windowAndNavigation()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Corvane 0.3.6"));
        QCOMPARE(window.minimumSize(), QSize(1120, 740));
        QCOMPARE(window.size(), QSize(1320, 880));
        QVERIFY(!window.windowIcon().isNull());
        QVERIFY(window.navigationInterface()->isAcrylicEnabled());

        QCOMPARE(window.routeKeys(), (QStringList{QStringLiteral("home"), QStringLiteral("instrument-settings"),
                                                  QStringLiteral("dd-root"), QStringLiteral("software-update")}));
        // The panel must list the same keys in the same order as the window, so a page added to
        // one but not the other is noticed.
        QCOMPARE(window.navigationPanel()->routeKeys(), window.routeKeys());
        QCOMPARE(shellNavigationTexts(window), (QStringList{QStringLiteral("通用设备"), QStringLiteral("仪表设置"),
                                                            QStringLiteral("DD 设备管理"), QStringLiteral("软件更新")}));
        QCOMPARE(window.currentRouteKey(), QStringLiteral("home"));
        // Navigation texts and page titles are separate strings: home is "通用设备" in the navigation
        // but "HART 通用设备" as a page title, and the centre title shows the latter.
        QCOMPARE(window.widget(QStringLiteral("home"))->windowTitle(), QStringLiteral("HART 通用设备"));
        QCOMPARE(window.widget(QStringLiteral("instrument-settings"))->windowTitle(), QStringLiteral("仪表设置与校正"));
        QCOMPARE(window.widget(QStringLiteral("dd-root"))->windowTitle(), QStringLiteral("DD 设备管理"));
        QCOMPARE(window.widget(QStringLiteral("software-update"))->windowTitle(), QStringLiteral("软件更新"));
        QCOMPARE(shellCenterTitle(window), QStringLiteral("HART 通用设备"));

        // Nothing is stored by building the window; the hub starts empty.
        QVERIFY(!QFile::exists(settingsFilePath()));
        QCOMPARE(shellHubStatus(window), QStringLiteral("尚未添加 DD 设备。"));
        // The window is never shown here, so isVisible() would be false for the card in any case.
        // isHidden() tells whether the card itself was hidden.
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isHidden());
    }

    void centreTitleFollowsThePage_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::newRow("update") << "software-update" << "软件更新";
        QTest::newRow("hub") << "dd-root" << "DD 设备管理";
        QTest::newRow("settings") << "instrument-settings" << "仪表设置与校正";
        // An unknown route leaves the window on its starting page, so the title stays that of
        // home.
        QTest::newRow("unknown route") << "dd-nothing" << "HART 通用设备";
    }

    void centreTitleFollowsThePage()
    {
        QFETCH(QString, route);
        QFETCH(QString, title);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.switchTo(route);
        QCOMPARE(shellCenterTitle(window), title);
        auto* label = window.findChild<QLabel*>(QStringLiteral("centerTitleLabel"));
        // Mouse events over the label go to the title bar beneath it instead of stopping at the
        // text.
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(label->parentWidget(), window.titleBar());
        // The label's geometry is in its parent's coordinates, and the parent was just checked to
        // be the title bar, so the two centres can be compared directly. One pixel is allowed for
        // integer rounding: a bar 1320 wide has its centre at 659, while a label 101 wide placed
        // at 610 has it at 660.
        const auto centred = [&] {
            return qAbs(label->geometry().center().x() - window.titleBar()->rect().center().x()) <= 1;
        };
        QVERIFY(centred());
        window.resize(1500, 900);
        // The label may be moved only once later events are handled, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(centred());
        window.switchTo(QStringLiteral("home"));
        QCOMPARE(shellCenterTitle(window), QStringLiteral("HART 通用设备"));
    }

    void longCentreTitleStartsAtTheLeftEdge()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The text has to be wider than the bar for the case to arise: with a bar of 1320 pixels,
        // 400 characters pass it once they average more than 3.3 pixels. Leaving home and
        // returning makes the window take up the new title.
        window.currentInterface()->setWindowTitle(QString(400, QChar(0x8BBE)));
        window.switchTo(QStringLiteral("dd-root"));
        window.switchTo(QStringLiteral("home"));
        auto* label = window.findChild<QLabel*>(QStringLiteral("centerTitleLabel"));
        QVERIFY(label->width() > window.titleBar()->width());
        // Plain centring would give a negative position and cut off the start of the text: a label
        // 2000 wide in a bar of 1320 would begin at -340. The position stops at 0 instead.
        QCOMPARE(label->x(), 0);
    }

    void managementRequestOfTheSessionPageOpensTheHub()
    {
        MainWindow window;
        // The method is called by name, and invokeMethod() returns false if the page has none of
        // that name. Page and test share a thread, so the call runs at once and the route can be
        // checked without waiting.
        QVERIFY(QMetaObject::invokeMethod(window.widget(QStringLiteral("home")), "ddManagementRequested"));
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-root"));
        QCOMPARE(shellCenterTitle(window), QStringLiteral("DD 设备管理"));
    }

    // With no update host built in, the start-up check finds no address and sends nothing.
    void startUpCheckSendsNothingWithoutAnUpdateHost()
    {
        MainWindow window;
        auto* status = window.widget(QStringLiteral("software-update"))
                           ->findChild<FluentQt::SettingCard*>(QStringLiteral("updateStatusCard"));
        QVERIFY(status);
        QCOMPARE(status->content(), QStringLiteral("尚未检查"));
        window.show();
        // Waiting for any change from the first text, then comparing, makes a wrong result show up
        // as a mismatch with its actual text instead of a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(status->content() != QStringLiteral("尚未检查"), 3000);
        QCOMPARE(status->content(), QStringLiteral("更新服务不可用"));
    }

    void startUpCheckObeysTheSwitch()
    {
        // The switch is stored and synced before the window is built, so it is already off when
        // the start-up check looks at it.
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("updates/checkOnStartup"), false);
        settings.sync();
        MainWindow window;
        auto* status = window.widget(QStringLiteral("software-update"))
                           ->findChild<FluentQt::SettingCard*>(QStringLiteral("updateStatusCard"));
        QVERIFY(status);
        window.show();
        // This text differs from "更新服务不可用", where the check in the test above ends, so it shows
        // that the switch stopped the check and not the lack of a host.
        QTRY_COMPARE_WITH_TIMEOUT(status->content(), QStringLiteral("启动时检查已关闭"), 3000);
    }
};

// The class with Q_OBJECT is defined in this source file, not in a header, so the moc output has
// to be included after it.
CORVANE_SHELL_TEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
