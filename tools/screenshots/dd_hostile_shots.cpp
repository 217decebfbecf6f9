/*
 * Photographs DD device pages that show oversized texts and bit fields, in one theme per call. Two
 * fixture packages are written to a temporary folder, and each is opened in a page of its own.
 * Menus are pictured from the detail dialog that the page creates on selection, METHODs from the
 * modal dialog that opens while they run. Waiting is done by running the event loop for a fixed
 * time, so layout, painting and timers go on meanwhile. A failed picture does not stop the others,
 * but it makes the result false.
 */
#include "dd_hostile_shots.h"

#include "dd_device_page.h"
#include "dd_fixture_writer.h"
#include "dd_workspace_packages.h"
#include "screenshot_output.h"
#include "theme.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The header names this length in its description of the pictures, so the two change together.
constexpr int kTextLength = 12000;

void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Returns the folder of the written package, or an empty string after printing the failure; the
// caller tests for the empty string.
QString written(const QTemporaryDir& packages, const QString& folder, const DdFixturePackage& package)
{
    const QString path = packages.filePath(folder);
    if (!packages.isValid() || !writeDdFixturePackage(path, package)) {
        screenshotOutput() << "cannot write the DD package " << folder << Qt::endl;
        return QString();
    }
    return path;
}

// The detail dialog of the menu, sized like the program opens it.
bool photographMenu(DdDevicePage& page, const QString& menu, const QString& file)
{
    page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, menu);
    auto* dialog = page.findChild<QDialog*>();
    if (!dialog)
        return false;
    dialog->resize(900, 760);
    dialog->show();
    settle(200);
    const bool ok = saveScreenshot(dialog, file);
    dialog->hide();
    return ok;
}

// Runs the METHOD and photographs the dialog it opens, then answers it.
bool photographMethodDialog(DdDevicePage& page, const QString& method, const QString& file)
{
    page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, method);
    bool ok = false;
    // The timer must run before the METHOD starts: a modal dialog keeps runSelectedMethod() from
    // returning, and only a timer firing inside the dialog's event loop can then picture and close
    // it.
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before settle(), which runs the event loop and would let the timer enter this
        // handler again. Only the first dialog is answered, so the METHOD may open just one.
        answer.stop();
        settle(200);
        ok = saveScreenshot(dialog, file);
        dialog->accept();
    });
    answer.start();
    page.runSelectedMethod();
    // Gives the 50 ms timer another chance if the dialog appears only after the call returned.
    // Without any dialog `ok` stays false.
    settle(100);
    return ok;
}

}  // namespace

bool photographDdHostileTexts(const QDir& dir, FluentQt::Theme theme)
{
    FluentQt::ThemeManager::instance().setThemeMode(theme);
    const QString suffix = theme == FluentQt::Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Declared outside the page blocks, so the package folders outlast the pages that read them.
    QTemporaryDir packages;
    const QString textPath = written(packages, QStringLiteral("texts"), ddWorkspaceLongTextPackage(kTextLength, 4));
    const QString bitPath = written(packages, QStringLiteral("bits"), ddWorkspaceBitFieldPackage(300, 2));
    if (textPath.isEmpty() || bitPath.isEmpty())
        return false;

    bool ok = true;
    {
        DdDevicePage page(textPath, nullptr);
        page.resize(1280, 820);
        page.show();
        settle(100);
        // The call stands before `&& ok` on purpose: the other way round, one failure would
        // short-circuit and skip all later pictures.
        ok = photographMenu(page, QStringLiteral("long_names_menu"),
                            dir.filePath(QStringLiteral("dd-hostile-names-%1.png").arg(suffix)))
             && ok;
        ok = photographMethodDialog(page, QStringLiteral("long_select_method"),
                                    dir.filePath(QStringLiteral("dd-hostile-select-%1.png").arg(suffix)))
             && ok;
        ok = photographMethodDialog(page, QStringLiteral("long_ack_method"),
                                    dir.filePath(QStringLiteral("dd-hostile-acknowledge-%1.png").arg(suffix)))
             && ok;
        ok = saveScreenshot(&page, dir.filePath(QStringLiteral("dd-hostile-page-%1.png").arg(suffix))) && ok;
    }
    {
        DdDevicePage page(bitPath, nullptr);
        page.resize(1280, 820);
        page.show();
        settle(100);
        ok = photographMenu(page, QStringLiteral("bit_menu"), dir.filePath(QStringLiteral("dd-hostile-bits-%1.png").arg(suffix)))
             && ok;
    }
    return ok;
}
