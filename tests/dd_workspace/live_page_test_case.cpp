#include "live_page_test_case.h"

#include "dd_workspace_packages.h"

#include <QStandardPaths>

bool LivePageTestCase::openLivePage(const std::function<void(HartSimDeviceConfig&)>& configure)
{
    live = std::make_unique<DdPageTest::LivePage>();
    return live->open(ddWorkspaceSendingPackage(), configure);
}

void LivePageTestCase::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void LivePageTestCase::cleanup()
{
    live.reset();
}
