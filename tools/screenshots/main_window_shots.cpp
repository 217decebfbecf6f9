/*
 * Drives the real main window through a fixed tour and saves a picture at each stop. The
 * environment, application names and settings format are set first, then a simulated device and
 * two DD archives are prepared, and only then is the window built, since it may read all of these
 * at construction. The stops depend on each other: the settings page reads over the session opened
 * on the home page, and the session picture shows the frames those reads left in the trace. Pages
 * are operated through their buttons and labels, found by their Chinese texts, so rewording the
 * interface affects this code.
 */
#include "main_window_shots.h"
#include "screenshot_output.h"

#include "main_window.h"

#include "dd_fixture_writer.h"
#include "dd_synthetic_package.h"
#include "hart_device_simulator.h"
#include "hart_value_codec.h"
#include "home_page.h"
#include "session_page_driver.h"
#include "settings_page_driver.h"
#include "zip_writer.h"

#include "fluent_window.h"
#include "info_bar.h"
#include "pivot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

namespace {

bool savePage(QWidget* window, const QString& path)
{
    // Bars of earlier steps would cover the page.
    for (FluentQt::InfoBar* bar : window->findChildren<FluentQt::InfoBar*>())
        bar->dismiss();
    // The event loop has to run between dismissing the bars and the grab, so that the change
    // reaches the picture.
    QTest::qWait(80);
    return saveScreenshot(window, path);
}

// The second package: the variety package's revision 0A/02 alone, as another vendor archive.
DdFixturePackage secondPackage()
{
    DdSyntheticPackageShape shape;
    shape.revisions = 1;
    shape.variables = 40;
    shape.commands = 12;
    shape.menus = 6;
    shape.methods = 3;
    shape.dictionaryTexts = 200;
    shape.methodBodyBytes = 400;
    DdFixtureFile file = ddSyntheticCompiledFile(shape, 0);
    // Changed before the file is serialized below. Type 0x07 differs from the simulated device's
    // 0x06, so this archive is for another device.
    file.header.deviceType = 0x07;
    DdFixturePackage package;
    package.add(QStringLiteral("flow/0A01.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("flow/symbols.txt"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

// Points each variable to a folder in `home` named after it in lower case: XDG_DATA_HOME becomes
// <home>/xdg_data_home. The change holds for the whole process, so it must come before anything
// looks up its folders.
void setHome(const QTemporaryDir& home)
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "CORVANE_DD_CACHE_ROOT"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name).toLower())));
}

} // namespace

bool photographMainWindow(const QDir& dir, FluentQt::Theme theme)
{
    FluentQt::ThemeManager::instance().setThemeMode(theme);
    const QString suffix = theme == FluentQt::Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    QTemporaryDir home;
    if (!home.isValid())
        return false;
    setHome(home);
    // Kept because the caller's name is put back at the end; Qt derives settings and data paths
    // from these names.
    const QString previousName = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Wendrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));
    // Applies to settings objects created without an explicit format, so it has to precede the
    // window.
    QSettings::setDefaultFormat(QSettings::IniFormat);

    // A device that the first package describes (manufacturer 0x26, type 0x06, revision 0x0A).
    HartDeviceSimulator simulator;
    if (!startScreenshotDevice(&simulator))
        return false;
    // The simulator is already running, but nothing has connected yet; these values must be in
    // place before the window identifies the device and reads them.
    HartSimDeviceConfig& device = simulator.config();
    device.deviceRevision = 0x0A;
    device.unitCodes[0] = 12;  // kPa
    device.unitCodes[1] = 32;  // degrees Celsius
    device.values[0] = 101.3f;
    device.values[1] = 24.6f;
    // The sizes are bytes of packed ASCII, which holds four characters in three bytes: 6, 12 and
    // 24 bytes give room for 8, 16 and 32 characters. "PT-204" needs 6 of its 8.
    device.tag = encodePackedAscii(QStringLiteral("PT-204"), 6);
    device.descriptor = encodePackedAscii(QStringLiteral("FEEDWATER DP"), 12);
    device.message = encodePackedAscii(QStringLiteral("BOILER 2 FEEDWATER LINE"), 24);
    // The same unit as the first value, so the two agree: 101.3 in a range of 0 to 160 is about 63
    // percent.
    device.rangeUnitsCode = 12;
    device.upperRangeValue = 160.0f;
    device.lowerRangeValue = 0.0f;
    device.dampingValue = 0.4f;

    const QString firstZip = home.filePath(QStringLiteral("vendor/Pressure Transmitter DD.zip"));
    const QString secondZip = home.filePath(QStringLiteral("vendor/Flow Meter DD.zip"));
    // The temporary home starts empty, so the folder must exist before the archives are written
    // into it.
    QDir().mkpath(home.filePath(QStringLiteral("vendor")));
    if (!writeZipArchive(firstZip, ddSyntheticVarietyPackage()) || !writeZipArchive(secondZip, secondPackage())) {
        screenshotOutput() << "cannot write the DD archives" << Qt::endl;
        return false;
    }

    // From here a failed read or picture clears `ok` and the tour goes on. Only a window that does
    // not show, or a device that does not answer, ends it early, because every later stop rests on
    // them.
    bool ok = true;
    {
        // Lives in this block so that it is destroyed before the application name is restored, and
        // before the simulator and the home folder it uses.
        MainWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            screenshotOutput() << "the main window was not shown" << Qt::endl;
            return false;
        }

        // The session page connects and identifies the device; the instrument settings page then
        // reads its configuration over that session, whose frames the session page shows too.
        auto* session = qobject_cast<HomePage*>(window.widget(QStringLiteral("home")));
        QWidget* settings = window.widget(QStringLiteral("instrument-settings"));
        // The order matters: the null checks guard the connection, and the identity is awaited,
        // for up to five seconds, only once connecting has succeeded.
        if (!session || !settings || !SessionPageDriver::connectTo(session, simulator.slavePath())
            || !QTest::qWaitFor([session] { return session->onlineDeviceIdentity().valid; }, 5000)) {
            screenshotOutput() << "the simulated device did not answer" << Qt::endl;
            return false;
        }
        // A few seconds of polling fill the session page's process values.
        for (QLineEdit* edit : session->findChildren<QLineEdit*>()) {
            // The interval field is recognized by its placeholder; if none matches, polling runs
            // with the page's own interval.
            if (edit->placeholderText() == QStringLiteral("间隔"))
                edit->setText(QStringLiteral("250"));
        }
        if (QAbstractButton* poll = SessionPageDriver::buttonNamed(session, QStringLiteral("开始轮询"))) {
            poll->click();
            QTest::qWait(2500);
        }
        // Polling ends before the settings page sends its own commands over the same session; the
        // wait after it leaves time for an answer still on its way.
        if (QAbstractButton* stop = SessionPageDriver::buttonNamed(session, QStringLiteral("停止轮询")))
            stop->click();
        QTest::qWait(300);

        window.switchTo(QStringLiteral("instrument-settings"));
        if (auto* sections = settings->findChild<FluentQt::SegmentedWidget*>())
            sections->setCurrentItem(QStringLiteral("basic"));
        // Looked up once while it still shows the ready text, and the pointer is kept: its text
        // changes with each read, so a later search by that text could miss it.
        QLabel* status = SettingsPageDriver::labelStartingWith(settings, QStringLiteral("就绪"));
        for (const QString& button : {QStringLiteral("读取 CMD 0"), QStringLiteral("读取 CMD 15"), QStringLiteral("读取 12"), QStringLiteral("读取 13"),
                                      QStringLiteral("读取 16")}) {
            // One read at a time, each given five seconds to report completion. The first failure
            // ends the loop, but the page is still photographed as it stands.
            if (!status || !SettingsPageDriver::click(settings, button)
                || !QTest::qWaitFor([status] { return status->text().contains(QStringLiteral("读取完成")); }, 5000)) {
                screenshotOutput() << "reading the simulated device failed at " << button << Qt::endl;
                ok = false;
                break;
            }
        }
        QTest::qWait(400);  // the section switch's indicator
        ok = savePage(&window, dir.filePath(QStringLiteral("main-settings-%1.png").arg(suffix))) && ok;

        // The session page with the range answer (CMD 15) decoded.
        window.switchTo(QStringLiteral("home"));
        if (auto* trace = session->findChild<QTableView*>(QStringLiteral("traceView"))) {
            const QAbstractItemModel* rows = trace->model();
            // Searches from the bottom, so with matching rows 12 and 30 it selects 30. Column 1
            // holds the direction and column 4 the command number; without a match the selection
            // stays as it was.
            for (int row = rows->rowCount() - 1; row >= 0; --row) {
                if (rows->index(row, 1).data().toString() == QLatin1String("RX")
                    && rows->index(row, 4).data().toString() == QLatin1String("15")) {
                    trace->selectRow(row);
                    trace->scrollTo(rows->index(row, 0));
                    break;
                }
            }
        }
        ok = savePage(&window, dir.filePath(QStringLiteral("main-session-%1.png").arg(suffix))) && ok;

        // Two packages through the import, then the hub.
        window.loadDdPackageAsPage(firstZip);
        window.loadDdPackageAsPage(secondZip);
        window.switchTo(QStringLiteral("dd-root"));
        QTest::qWait(200);
        ok = savePage(&window, dir.filePath(QStringLiteral("main-hub-%1.png").arg(suffix))) && ok;

        // The first package's workspace, loaded and bound to the simulated device.
        const QList<DdLibraryRecord> packages = window.ddLibraryPackages();
        if (!packages.isEmpty()) {
            window.openDdWorkspace(packages.first().id);
            QWidget* page = window.currentInterface();
            // The page property reads as false until it is set, so this waits for loading to
            // finish, for 20 seconds at most. The event loop keeps running meanwhile.
            if (!QTest::qWaitFor([page] { return page->property("ddWorkspaceLoaded").toBool(); }, 20000))
                screenshotOutput() << "the DD workspace did not load" << Qt::endl;
            QTest::qWait(300);
            ok = savePage(&window, dir.filePath(QStringLiteral("main-workspace-%1.png").arg(suffix))) && ok;
        }

        window.switchTo(QStringLiteral("software-update"));
        ok = savePage(&window, dir.filePath(QStringLiteral("main-update-%1.png").arg(suffix))) && ok;
    }
    QCoreApplication::setApplicationName(previousName);
    return ok;
}
