#include "live_page_test_case.h"

#include "dd_workspace_packages.h"

#include <QStandardPaths>

bool LivePageTestCase::openLivePage(const std::function<void(HartSimDeviceConfig&)>& configure)
{
    live = std::make_unique<DdPageTest::LivePage>();
    return live->open(ddWorkspaceSendingPackage(), configure);
}

ModalDialogAnswerer::Answer LivePageTestCase::loseIdentityThenConfirm() const
{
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
    QStandardPaths::setTestModeEnabled(true);
}

void LivePageTestCase::cleanup()
{
    live.reset();
}
