#pragma once

// The base of the shell's test classes: the shared application set-up once, then for every test
// function a private home of its own and an empty info-bar history. A derived class reaches the
// home through `home`.

#include "shell_test_fixture.h"

#include <QObject>

#include <memory>

class ShellTestCase : public QObject
{
    Q_OBJECT

protected:
    // A package (the small device's unless given) zipped at `relativePath` in the home and stored
    // as the library's only record, named `displayName`; that record (its managed path is the zip).
    DdLibraryRecord storeOnePackage(const QString& relativePath, const QString& displayName) const;
    DdLibraryRecord storeOnePackage(const QString& relativePath, const QString& displayName,
                                    const DdFixturePackage& package) const;

    std::unique_ptr<ShellTestHome> home;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};
