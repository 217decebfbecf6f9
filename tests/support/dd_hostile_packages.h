#pragma once

// Hostile DD packages: shapes in which two counts of the package multiply unless every reader
// bounds what it keeps by the bytes it reads (records whose declared lengths all reach over one
// block, lists that every object copies, readers run once per file over every symbol, tables
// without a row bound). Each shape makes its package at a size n; tests load it at a size they can
// afford and check that what the catalog keeps is bounded, benchmarks load it at n and 4n and
// report the ratio of the two times. The content depends only on n, so two runs write the same
// bytes.

#include "dd_fixture_writer.h"

#include <QList>
#include <QString>

#include <functional>

class DdCatalog;

struct DdHostileShape
{
    QString name;                                  // a row and benchmark name: letters, digits, '_'
    std::function<DdFixturePackage(int n)> make;   // the package at size n
    int benchmarkN = 0;                            // the size of the benchmark's figure (and 4 times it)
    int testN = 0;                                 // a size a test can afford (a few MB at most)
    bool importsCommands = false;                  // the figure includes the import of its commands
    // Empty when the package loads; otherwise a part of the message that refuses it.
    QString refusalContains;
    // Above 0 when the package is refused from this size on, past the work the meter allows for
    // its bytes ("耗时过多"), though smaller ones load.
    int workRefusedFrom = 0;
    // A part of the message expected at size n: refusalContains, or that of the work limit.
    QString refusalAt(int n) const
    {
        return workRefusedFrom > 0 && n >= workRefusedFrom ? QStringLiteral("耗时过多") : refusalContains;
    }
};

// ---------------------------------------------------------------------------------------------
// Records of compiled files that claim the same bytes (dd_hostile_packages_extents.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileRecordExtentShapes();

// `files` compiled files of one revision scope, each with the record of the edit display "display"
// that refers to 36 variables of its own, so that the display merged over the files names 36 × files
// members; with `repeats` above 0 also the METHOD display_method, which the display gathers, and a
// root_menu that lists the display that many times under as many identifiers.
DdFixturePackage ddHostileRepeatedEditDisplayPackage(int files, int repeats);

// ---------------------------------------------------------------------------------------------
// Lists that many objects derive or copy (dd_hostile_packages_lists.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileDerivedListShapes();

// `methods` METHODs, method_<i>, listed by 100 menus of 126-character names; with `select` each
// offers a list of literal texts (whose offset is scored), with `send` each sends command 3, the
// package's one command (read_three), and with `texts` a dictionary of 8 short texts stands beside
// them.
DdFixturePackage ddHostileMethodsInLongMenusPackage(int methods, bool select, bool send, bool texts = false);

// ---------------------------------------------------------------------------------------------
// The import of commands (dd_hostile_packages_commands.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileCommandImportShapes();

// ---------------------------------------------------------------------------------------------
// Many files, folders and table rows (dd_hostile_packages_files.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileFileScopeShapes();

// ---------------------------------------------------------------------------------------------
// Files that each pay for a count of the whole package (dd_hostile_packages_products.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileProductShapes();

// ---------------------------------------------------------------------------------------------
// Tables kept or searched at a cost beyond what they keep (dd_hostile_packages_costs.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileTableCostShapes();
// The 64-bit FNV-1a hash over the UTF-16 units of a text, as joined keys were once hashed without
// a seed.
quint64 ddHostileOldJoinedHash(const QString& joined);
// The prefix followed by three letters such that before + name + after has `low24` as the low 24
// bits of ddHostileOldJoinedHash; empty when no three letters give it.
QString ddHostileNameOfOldHash(const QString& prefix, const QString& before, const QString& after, quint32 low24);

// ---------------------------------------------------------------------------------------------
// The literal-text offsets of METHODs scored against a dictionary (dd_hostile_packages_scoring.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileLiteralScoringShapes();

// ---------------------------------------------------------------------------------------------
// Long METHOD bodies of many short matches (dd_hostile_packages_bodies.cpp)
// ---------------------------------------------------------------------------------------------

QList<DdHostileShape> ddHostileMethodBodyShapes();

// ---------------------------------------------------------------------------------------------
// All of them, and what the section files share (dd_hostile_packages.cpp)
// ---------------------------------------------------------------------------------------------

DdFixtureSymbolRow ddHostileSymbolRow(const QString& kind, const QString& name, quint32 id);
// The prefix followed by k in decimal.
QString ddHostileNumbered(const char* prefix, int k);
// "dev00000.fm8", "dev00001.fm8", ...: compiled files whose revision comes from their header.
QString ddHostileCompiledFileName(int f);
// A menu of the METHODs "method_0" .. "method_<count - 1>" of ids from firstId on, each referred
// to in idBytes bytes; their symbol rows are appended to `rows`.
DdFixtureGroup ddHostileMenuOfMethods(int count, quint32 firstId, int idBytes, QList<DdFixtureSymbolRow>* rows);

QList<DdHostileShape> ddHostileShapes();

// What a loaded catalog keeps: the elements of its lists (records, items, references, names,
// values, rows) and the characters of its texts, each storage counted once however many records
// share it, so that a list or text shared implicitly counts once and a copied one every time.
struct DdKeptElements
{
    qint64 elements = 0;
    qint64 characters = 0;
};
DdKeptElements ddCatalogKeptElements(const DdCatalog& catalog);
