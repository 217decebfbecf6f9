#include "main_window_shots.h"

#include "main_window.h"

#include "dd_fixture_writer.h"
#include "dd_synthetic_package.h"
#include "hart_device_simulator.h"
#include "session_page_driver.h"
#include "zip_writer.h"

#include "fluent_window.h"
#include "info_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cmath>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

bool savePage(QWidget* window, const QString& path)
{
    // Bars of earlier steps would cover the page.
    for (FluentQt::InfoBar* bar : window->findChildren<FluentQt::InfoBar*>())
        bar->dismiss();
    QTest::qWait(80);
    const QPixmap shot = window->grab();
    if (shot.isNull() || !shot.save(path)) {
        out() << "failed to write " << path << Qt::endl;
        return false;
    }
    out() << path << Qt::endl;
    return true;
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
    file.header.deviceType = 0x07;
    DdFixturePackage package;
    package.add(QStringLiteral("flow/0A01.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("flow/symbols.txt"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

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
    const QString previousName = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Wendrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));
    QSettings::setDefaultFormat(QSettings::IniFormat);

    // A device that the first package describes (manufacturer 0x26, type 0x06, revision 0x0A).
    HartDeviceSimulator simulator;
    QString error;
    if (!simulator.start(&error)) {
        out() << "no pseudo-terminal for the simulated device: " << error << Qt::endl;
        return false;
    }
    HartSimDeviceConfig& device = simulator.config();
    device.deviceRevision = 0x0A;
    device.unitCodes[0] = 12;
    device.unitCodes[1] = 32;
    device.unitCodes[2] = 12;
    device.unitCodes[3] = 39;

    const QString firstZip = home.filePath(QStringLiteral("vendor/Pressure Transmitter DD.zip"));
    const QString secondZip = home.filePath(QStringLiteral("vendor/Flow Meter DD.zip"));
    QDir().mkpath(home.filePath(QStringLiteral("vendor")));
    if (!writeZipArchive(firstZip, ddSyntheticVarietyPackage()) || !writeZipArchive(secondZip, secondPackage())) {
        out() << "cannot write the DD archives" << Qt::endl;
        return false;
    }

    bool ok = true;
    {
        MainWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            out() << "the main window was not shown" << Qt::endl;
            return false;
        }

        // Session page: connected, identified, polled with moving values.
        auto* session = window.widget(QStringLiteral("home"));
        if (!SessionPageDriver::connectTo(session, simulator.slavePath())) {
            out() << "the session page has no port controls" << Qt::endl;
            return false;
        }
        QTest::qWait(1500);
        QTimer wave;
        double phase = 0;
        QObject::connect(&wave, &QTimer::timeout, &wave, [&] {
            phase += 0.15;
            device.values[0] = float(101.3 + 4.0 * std::sin(phase));
            device.values[1] = float(24.6 + 1.5 * std::cos(phase * 0.7));
            device.values[2] = float(98.0 + 2.5 * std::sin(phase * 1.3 + 1.0));
            device.values[3] = float(12.0 + 3.0 * std::sin(phase * 0.5));
            device.loopCurrent = float(4.0 + 16.0 * (device.values[0] - 95.0) / 12.0);
        });
        wave.start(100);
        for (QLineEdit* edit : session->findChildren<QLineEdit*>()) {
            if (edit->placeholderText() == QStringLiteral("间隔"))
                edit->setText(QStringLiteral("250"));
        }
        if (QAbstractButton* poll = SessionPageDriver::buttonNamed(session, QStringLiteral("开始轮询")))
            poll->click();
        QTest::qWait(4000);
        if (QAbstractButton* stop = SessionPageDriver::buttonNamed(session, QStringLiteral("停止轮询")))
            stop->click();
        wave.stop();
        ok = savePage(&window, dir.filePath(QStringLiteral("main-session-%1.png").arg(suffix))) && ok;

        window.switchTo(QStringLiteral("instrument-settings"));
        ok = savePage(&window, dir.filePath(QStringLiteral("main-settings-%1.png").arg(suffix))) && ok;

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
            if (!QTest::qWaitFor([page] { return page->property("ddWorkspaceLoaded").toBool(); }, 20000))
                out() << "the DD workspace did not load" << Qt::endl;
            QTest::qWait(300);
            ok = savePage(&window, dir.filePath(QStringLiteral("main-workspace-%1.png").arg(suffix))) && ok;
        }

        window.switchTo(QStringLiteral("software-update"));
        ok = savePage(&window, dir.filePath(QStringLiteral("main-update-%1.png").arg(suffix))) && ok;
    }
    QCoreApplication::setApplicationName(previousName);
    return ok;
}
