#pragma once

// Large DD packages for benchmarks and robustness tests, written with the DD fixture writer: per
// revision one compiled file with variables of every common type, commands with item lists,
// menus, METHODs that test bit fields, shared enumeration and unit tables, label blocks and many
// dictionary texts, plus the symbol and implementation tables of that revision. The content
// depends only on the spec, so two runs write the same bytes.

#include "dd_fixture_writer.h"

struct DdSyntheticPackageSpec
{
    int revisions = 2;  // device revision 0x0A, DD revisions 1, 2, ...
    int variables = 3000;
    int commands = 500;
    int menus = 300;
    int methods = 200;
    int dictionaryTexts = 20000;  // per compiled file, English and Chinese counted separately
    int methodBodyBytes = 4000;   // approximate size of one METHOD body
};

// The compiled file of revision index 0, 1, ... (file name "0A%02X.fm8" with revision index + 1).
DdFixtureFile ddSyntheticCompiledFile(const DdSyntheticPackageSpec& spec, int revisionIndex);
// Every file of the package: per revision its .fm8, .sym and .imp.
DdFixturePackage ddSyntheticPackage(const DdSyntheticPackageSpec& spec);
