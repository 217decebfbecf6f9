#pragma once

// Large DD packages for benchmarks and robustness tests, written with the DD fixture writer: per
// revision one compiled file with variables of every common type, commands with item lists,
// menus, METHODs that test bit fields, shared enumeration and unit tables, label blocks and many
// dictionary texts, plus the symbol and implementation tables of that revision. The content
// depends only on the DdSyntheticPackageShape, so two runs write the same bytes.

#include "dd_fixture_writer.h"

class DdCatalog;

struct DdSyntheticPackageShape
{
    int revisions = 2;  // device revision 0x0A, DD revisions 1, 2, ...
    int variables = 3000;
    int commands = 500;
    int menus = 300;
    int methods = 200;
    int dictionaryTexts = 20000;  // per compiled file, English and Chinese counted separately
    int methodBodyBytes = 6000;   // approximate size of one METHOD body
};

// The compiled file of revision index 0, 1, ... (file name "0A%02X.fm8" with revision index + 1).
DdFixtureFile ddSyntheticCompiledFile(const DdSyntheticPackageShape& params, int revisionIndex);
// Every file of the package: per revision its .fm8, .sym and .imp.
DdFixturePackage ddSyntheticPackage(const DdSyntheticPackageShape& params);

// Many menus in one compiled file of revision 0A/01 with its symbol table: root_menu and `menus`
// further menus, menu_page_0, menu_page_1, ... Root_menu lists the first `fanOut` of them, and
// menu i lists the `fanOut` menus from fanOut * (i + 1) on (those that exist) and one of a few
// variables, so the menus form a tree of that fan-out (`fanOut` = `menus`: one flat level).
DdFixturePackage ddSyntheticMenuTreePackage(int menus, int fanOut);

// A package of one symbol table, "0A01.sym", of about `bytes` bytes: distinct rows of variables,
// commands, menus and METHODs (four in five with a type word, one in three with an annotation).
DdFixturePackage ddSyntheticSymbolTablePackage(qint64 bytes);
// The same table with exactly `rows` rows.
DdFixturePackage ddSyntheticSymbolTableRows(qint64 rows);

// `symbols` symbols of one kind, "block" or "image", in "0A01.sym" beside "0A01.fm8": a compiled
// file of a few variables, then zero bytes, then the record of every one of those symbols (a block
// lists a variable, an image has a label), `compiledBytes` bytes in all (or more, when the records
// need more). Each symbol's record thus stands behind the padding, where a search of the file for
// it ends.
DdFixturePackage ddSyntheticPaddedRecordsPackage(const QString& kind, int symbols, qint64 compiledBytes);

// The package of a default DdSyntheticPackageShape, written to a temporary folder and loaded once
// per process; the program stops with a message when that fails. For benchmarks.
const DdCatalog& ddSyntheticLoadedCatalog();

// A small package with a record of every kind that some reader takes: variables of every common
// type with units, ranges, formats, enumerations and labels; commands with masks and a delegate;
// menus, an edit display and a block; inline and external METHODs; display objects; a collection
// with members; shared unit and enumeration tables; label blocks and dictionary texts. Revision
// 0A/01 comes with .sym, .imp, .im8, a shadowed .fm6 and an .fms; revision 0A/02 has only its .fm8
// (embedded symbols) and an .aot; symbols.txt and shapes.txt lie beside them. All in one directory.
DdFixturePackage ddSyntheticVarietyPackage();
