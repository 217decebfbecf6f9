#include "shell_test_case.h"

#include "info_bar.h"

void ShellTestCase::initTestCase()
{
    prepareShellTestApplication();
}

void ShellTestCase::init()
{
    home = std::make_unique<ShellTestHome>();
    QVERIFY(home->isValid());
    FluentQt::InfoBar::clearHistory();
}

void ShellTestCase::cleanup()
{
    home.reset();
}
