/*
 * Gives each test function a fresh home and an empty bar history, and can store a library of one
 * record there. Qt Test calls initTestCase once, then init and cleanup around each function.
 */
#include "shell_test_case.h"

#include "info_bar.h"

DdLibraryRecord ShellTestCase::storeOnePackage(const QString& relativePath, const QString& displayName) const
{
    return storeOnePackage(relativePath, displayName, ddSmallDevicePackage());
}

DdLibraryRecord ShellTestCase::storeOnePackage(const QString& relativePath, const QString& displayName,
                                               const DdFixturePackage& package) const
{
    const DdLibraryRecord record = shellRecord(writeShellZip(home->path(relativePath), package), displayName);
    writeShellStoredLibrary({record});
    return record;
}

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
    // Destroying the home unsets its folder variables and removes the temporary folder.
    home.reset();
}
