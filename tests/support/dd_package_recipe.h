#pragma once

// Packages grown from short recipes: a few bytes say which kinds of records a package holds, how
// many of each, how long and of which letters their names are, which records share items, bodies
// or labels, and over how many files, revisions and folders they lie; the fixture writer expands
// them into a package of up to kMaxDdRecipePackageBytes. Any bytes decode to a recipe (missing
// bytes read as zero, extra bytes are ignored), and every recipe expands within that bound, so a
// fuzzer can feed arbitrary input here.
//
// Recipe bytes:
//   byte 0   bits 0-1 revisions - 1 (1..4); bits 2-4 compiled files per revision - 1 (1..8);
//            bits 5-6 folders (DdRecipeFolders)
//   byte 1   bits 0-1 symbol tables: 0 none (names embedded in the compiled files only), 1 one
//            "<revision>.sym" per revision, 2 one unscoped "symbols.txt", 3 both
//   then groups of kDdRecipeGroupBytes bytes each (at most kMaxDdRecipeGroups):
//   byte 0   kind (DdRecipeKind, modulo the number of kinds)
//   byte 1-2 records in the group - 1, little-endian (1..65536)
//   byte 3   name length: 1 + b * b / 4 characters (1..16257)
//   byte 4   bits 0-2 alphabet (DdRecipeAlphabet); bits 3-4 name style (DdRecipeNameStyle);
//            bits 5-6 revision (modulo the revisions); bit 7 records spread over the revision's
//            files rather than all in its first one
//   byte 5   items per record: b * b / 16 (0..4064): references, enumeration members, METHOD
//            statements or text repeats, by kind
//   byte 6   bits 0-1 how the items are chosen (DdRecipeSharing); bits 2-7 the group whose records
//            the items refer to and whose names the style "shared" takes (modulo the groups so
//            far, this one included)
//   byte 7   a kind's own choice: a variable's type and label ordinal, a command's number, a
//            METHOD's statement, a table row's kind

#include "dd_fixture_writer.h"

#include <QByteArray>
#include <QList>

// Largest package a recipe expands into, in bytes of its files.
constexpr qint64 kMaxDdRecipePackageBytes = qint64(32) << 20;
// Most records, rows and texts a recipe makes, and most item references they hold in all, so
// that the writer stays fast even for packages of many tiny parts.
constexpr qint64 kMaxDdRecipeParts = qint64(1) << 19;
constexpr qint64 kMaxDdRecipeItems = qint64(4) << 20;
constexpr int kMaxDdRecipeGroups = 12;
constexpr int kDdRecipeGroupBytes = 8;

enum class DdRecipeKind {
    Variable,       // a variable record, with a label marker when byte 7 asks for one
    Enumerated,     // an ENUMERATED variable with `items` members whose texts name ordinals
    Command,        // a command record replying the referred records as items
    Menu,           // a menu listing the referred records
    EditDisplay,    // an edit display listing the referred records
    Block,          // a block listing the referred records
    Method,         // a METHOD whose body holds `items` statements
    Dictionary,     // dictionary texts of the revision's .fms file, each `items` + 1 name long
    SymbolRows,     // symbol rows without a record
    ShapeRows,      // rows of shapes.txt
    ImplementationRows,  // rows of the revision's .imp file
    AliasRows,      // symbol rows that all name the first record of the referred group
    Count
};

enum class DdRecipeFolders {
    Flat,      // every file in the package's own folder
    Device,    // compiled files and revision symbol tables in "device/", the rest beside it
    Nested,    // those in "vendor/model/device/", dictionaries and implementation tables in
               // "vendor/", summary tables at the top
    Siblings,  // compiled files spread over three sibling folders (three devices: refused)
};

enum class DdRecipeAlphabet {
    OneLetter,   // "aaaa..."
    Lowercase,   // "abcd...z" repeated
    Digits,      // "0123456789" repeated
    Underscore,  // "____..."
    Chinese,     // "压力温度..." (UTF-8)
    Mixed,       // letters of both cases and digits
    HighBytes,   // bytes 0x80..0xFF, not valid UTF-8
    Blanks,      // blanks and tabs around letters
    Count
};

enum class DdRecipeNameStyle {
    NumberLast,   // the filler, then the record's number: names that differ only at the end
    NumberFirst,  // the number, then the filler
    SameName,     // every record of the group has the same name
    Shared,       // the names of the referred group's records, where it has them
};

enum class DdRecipeSharing {
    Same,    // every record lists the same first `items` records of the referred group
    Window,  // record i lists `items` records from i on (wrapping)
    Own,     // each record lists records of its own (as far as the referred group reaches)
    Stride,  // record i lists every (i + 1)-th record
};

struct DdRecipeGroup
{
    DdRecipeKind kind = DdRecipeKind::Variable;
    int count = 1;
    int nameLength = 1;
    DdRecipeAlphabet alphabet = DdRecipeAlphabet::OneLetter;
    DdRecipeNameStyle style = DdRecipeNameStyle::NumberLast;
    int revision = 0;
    bool spread = false;
    int items = 0;
    DdRecipeSharing sharing = DdRecipeSharing::Same;
    int target = 0;
    quint8 choice = 0;
};

struct DdPackageRecipe
{
    int revisions = 1;
    int filesPerRevision = 1;
    int folders = 0;  // a DdRecipeFolders value
    bool revisionSymbolTables = false;
    bool summarySymbolTable = false;
    QList<DdRecipeGroup> groups;
};

DdPackageRecipe ddDecodePackageRecipe(const QByteArray& bytes);
// The bytes that decode to this recipe (for seeds and tests).
QByteArray ddEncodePackageRecipe(const DdPackageRecipe& recipe);

// The package the recipe grows into: never more than kMaxDdRecipePackageBytes in its files. A
// group is cut where the next record would pass one of the bounds.
DdFixturePackage ddPackageFromRecipe(const DdPackageRecipe& recipe);
