/*
 * Opens a live page for a test and drops it in cleanup, which Qt Test runs even after a failed
 * test. The session deletes the HomePage it is given, so `steered` only borrows it.
 */
#include "live_page_test_case.h"

#include "dd_workspace_packages.h"

#include <QAbstractButton>
#include <QStandardPaths>

bool LivePageTestCase::openLivePage(const std::function<void(HartSimDeviceConfig&)>& configure, HomePage* home)
{
    live = std::make_unique<DdPageTest::LivePage>(home);
    return live->open(ddWorkspaceSendingPackage(), configure);
}

bool LivePageTestCase::openSteeredLivePage()
{
    steered = new DdPageTest::SteeredHomePage;
    return openLivePage({}, steered);
}

void LivePageTestCase::closeSessionPort() const
{
    SessionPageDriver::buttonNamed(live->session.home, QStringLiteral("断开"))->click();
}

ModalDialogAnswerer::Answer LivePageTestCase::loseIdentityThenConfirm() const
{
    // Guarded, since the answer runs later, with the dialog open.
    const QPointer<HomePage> home = live->session.home;
    return ModalDialogAnswerer::inspectThen(
        [home](QWidget*) {
            if (home)
                DdPageTest::pollingAddressCombo(home)->setCurrentIndex(2);
        },
        ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));
}

void LivePageTestCase::initTestCase()
{
    // Keeps standard paths away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
}

void LivePageTestCase::cleanup()
{
    live.reset();
    // The session's destructor has just deleted this page.
    steered = nullptr;
}
