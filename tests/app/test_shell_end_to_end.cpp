// The whole program once, as a user meets it: the main window offscreen in a private home, a DD
// archive imported through the library, its workspace opened, the session page connected to the
// simulated device on a pseudo-terminal, a DD variable read with its card's read button in the DD
// menu form, and the value shown on that card.

#include "shell_test_fixture.h"

#include "dd_device_page.h"
#include "dd_workspace_packages.h"
#include "hart_device_simulator.h"
#include "home_page.h"
#include "modal_dialog_answerer.h"
#include "session_page_driver.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTreeWidget>

class TestShellEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { prepareShellTestApplication(); }

    void importConnectReadAndSeeTheValue()
    {
        ShellTestHome home;
        QVERIFY(home.isValid());
        QSettings(settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("updates/checkOnStartup"), false);

        // The device the package describes (manufacturer 0x26, type 0x06, device revision 3),
        // with a primary variable that prints exactly.
        HartDeviceSimulator simulator;
        simulator.config().values[0] = 37.25f;
        QVERIFY(simulator.start());

        const QString zip = writeShellZip(home.path(QStringLiteral("vendor/Pressure Transmitter.zip")),
                                          ddWorkspaceMenuPackage());
        QVERIFY(!zip.isEmpty());

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Import: the package's page becomes current and builds its workspace.
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        const DdLibraryRecord record = window.ddLibraryPackages().first();
        QWidget* packagePage = window.currentInterface();
        QVERIFY(packagePage);
        QCOMPARE(packagePage->objectName(), QStringLiteral("dd-%1").arg(record.id));
        QTRY_VERIFY_WITH_TIMEOUT(packagePage->property("ddWorkspaceLoaded").toBool(), 20000);
        auto* workspace = packagePage->findChild<DdDevicePage*>();
        QVERIFY(workspace);

        // The session page connects and identifies the device; the workspace binds its revision.
        auto* session = qobject_cast<HomePage*>(window.widget(QStringLiteral("home")));
        QVERIFY(session);
        QVERIFY(SessionPageDriver::connectTo(session, simulator.slavePath()));
        QTRY_VERIFY_WITH_TIMEOUT(session->onlineDeviceIdentity().valid, 10000);
        QString gateError;
        QTRY_VERIFY_WITH_TIMEOUT(workspace->validateIdentityForExecution(QString(), &gateError), 5000);

        // The menu "process_menu" opens in the detail window with its DD menu form.
        window.openDdWorkspace(record.id);
        QVERIFY(workspace->isMenuBrowseMode());
        QVERIFY(workspace->selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("process_menu")));
        auto* tree = workspace->findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
        QVERIFY(tree && tree->currentItem());
        const QRect itemRect = tree->visualItemRect(tree->currentItem());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, itemRect.center());
        QDialog* detail = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((detail = visibleDetailDialog(workspace)) != nullptr, 5000);

        // The card of pv reads it with CMD 1; a read-only command asks nothing, so any dialog
        // that shows up is refused and the value never arrives.
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::reject());
        QAbstractButton* read = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((read = buttonWithToolTip(detail, QStringLiteral("读取 CMD 1"))) != nullptr
                                     && read->isEnabled(),
                                 5000);
        const int readsBefore = simulator.requestCommands().count(1);
        read->click();
        QTRY_VERIFY_WITH_TIMEOUT(simulator.requestCommands().count(1) > readsBefore, 5000);

        // The value of the answer shows on the card of pv (the form is built again).
        QTRY_VERIFY_WITH_TIMEOUT(labelStartingWith(detail, QStringLiteral("当前：37.25")), 5000);
        QCOMPARE(answerer.answeredCount(), 0);
    }

private:
    static QDialog* visibleDetailDialog(QWidget* workspace)
    {
        for (QDialog* dialog : workspace->findChildren<QDialog*>()) {
            if (dialog->isVisible() && dialog->windowTitle().startsWith(QStringLiteral("DD 菜单")))
                return dialog;
        }
        return nullptr;
    }

    static QAbstractButton* buttonWithToolTip(QWidget* root, const QString& toolTip)
    {
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->toolTip() == toolTip)
                return button;
        }
        return nullptr;
    }

    static bool labelStartingWith(QWidget* root, const QString& text)
    {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().startsWith(text))
                return true;
        }
        return false;
    }
};

CORVANE_SHELL_TEST_MAIN(TestShellEndToEnd)
#include "test_shell_end_to_end.moc"
