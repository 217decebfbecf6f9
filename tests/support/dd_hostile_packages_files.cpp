#include "dd_hostile_packages.h"

#include <QString>

namespace {

DdFixtureFile compiledFile(quint8 deviceRevision, quint8 ddRevision)
{
    DdFixtureFile file;
    file.header.deviceRevision = deviceRevision;
    file.header.ddRevision = ddRevision;
    return file;
}

// A variable of four bytes (type 132).
DdFixtureObject fourByteVariable(const QByteArray& name, quint32 id)
{
    DdFixtureVariable variable;
    variable.name = name;
    variable.id = id;
    variable.typeValue = ddFixtureTypeValue(132, 4);
    return ddFixtureVariableObject(variable);
}

// n menus of revision 0A/01, each named like a variable whose label marker (in the menu's own
// record, right before the name) names an ordinal near the end of an .fms of 50 n texts: the menus
// and the variables share their records, and every menu asks the dictionary for the texts of that
// ordinal.
DdFixturePackage menuLabelsBesideALargeDictionary(int n)
{
    const int texts = 50 * n;
    DdFixturePackage package;
    QList<DdFixtureSymbolRow> rows;
    DdFixtureFile file = compiledFile(0x0A, 1);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = "labelled_" + QByteArray::number(i);
        rows.append({QStringLiteral("variable"), QString::fromLatin1(name), QString(), quint32(0x10000 + i), QString()});
        rows.append({QStringLiteral("menu"), QString::fromLatin1(name), QString(), quint32(0x100000 + i), QString()});
        DdFixtureGroup menu;
        menu.name = name;
        menu.id = quint32(0x100000 + i);
        // 03 09 82 07 00 36 11 01 01 and the stored number (ordinal - 1).
        const quint32 ordinal = quint32(texts - 1 - i % texts);
        menu.extraBeforeName.append(DdFixtureAttribute::raw(QByteArray("\x03\x09\x82\x07\x00\x36\x11\x01\x01", 9)
                                                            + ddFixtureBase128(ordinal - 1)));
        file.objects.append(ddFixtureMenuObject(menu));
    }
    QList<DdFixtureTexts> dictionary;
    dictionary.reserve(texts);
    for (int i = 0; i < texts; ++i)
        dictionary.append({{QStringLiteral("en"), QStringLiteral("t%1").arg(i)}});
    package.add(QStringLiteral("0A01.sym"), ddFixtureSymbolTable(rows));
    package.add(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0A01.fms"), ddFixtureDictionaryBlock(dictionary));
    return package;
}

// shapes.txt of n short rows (18 bytes each at 3.5 million) under one revision header.
DdFixturePackage shapeTableRows(int n)
{
    DdFixtureShapeSection section;
    section.deviceRevision = 10;
    section.ddRevision = 1;
    section.rows.reserve(n);
    for (int i = 0; i < n; ++i)
        section.rows.append({i, QStringLiteral("s%1").arg(i, 0, 36), QStringLiteral("U"), 1});
    DdFixturePackage package;
    package.add(QStringLiteral("shapes.txt"), ddFixtureShapeTable({section}));
    return package;
}

// One compiled file of revision 0A/01 with a variable and a menu that lists it, then n KiB of the
// name pattern of "a" (39 02 61 00 over and over), beside a symbol table that names "a" too (a
// collection the file has no record of) and names of every kind the file does not hold: every
// pass over the file for name patterns stops every four bytes and looks the name up, to the end.
DdFixturePackage fileOfNamePatterns(int n)
{
    DdFixtureFile file = compiledFile(0x0A, 1);
    file.objects.append(fourByteVariable("level", 0x1000));
    DdFixtureGroup menu;
    menu.name = "level_menu";
    menu.id = 0x1001;
    menu.items.append({0x0C, 0x1000, 3, {}});
    file.objects.append(ddFixtureMenuObject(menu));
    QByteArray filler;
    filler.reserve(qsizetype(n) * 1024);
    while (filler.size() < qsizetype(n) * 1024)
        filler.append("\x39\x02\x61\x00", 4);
    file.blocks.append(filler);
    QList<DdFixtureSymbolRow> rows = {
        {QStringLiteral("variable"), QStringLiteral("level"), QString(), 0x1000, QString()},
        {QStringLiteral("menu"), QStringLiteral("level_menu"), QString(), 0x1001, QString()},
        {QStringLiteral("collection"), QStringLiteral("a"), QString(), 0x1002, QString()},
    };
    const QStringList kinds = {QStringLiteral("variable"), QStringLiteral("menu"), QStringLiteral("method"),
                               QStringLiteral("command"), QStringLiteral("edit-display")};
    for (const QString& kind : kinds)
        rows.append({kind, QStringLiteral("absent_") + QString(kind).replace(QLatin1Char('-'), QLatin1Char('_')),
                     QString(), quint32(0x2000 + rows.size()), QString()});
    DdFixturePackage package;
    package.add(QStringLiteral("0A01.sym"), ddFixtureSymbolTable(rows));
    package.add(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));
    return package;
}

// n compiled files of one revision (0A/01 in each header), their symbols embedded: each holds an
// edit display of 30 variables of its own.
DdFixturePackage filesOfEditDisplays(int n)
{
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        DdFixtureFile file = compiledFile(0x0A, 1);
        DdFixtureGroup display;
        display.name = "display_" + QByteArray::number(f);
        display.id = quint32(0x8000 + f);
        for (int j = 0; j < 30; ++j) {
            const quint32 id = quint32(0x10000 + 32 * f + j);
            file.objects.append(fourByteVariable("value_" + QByteArray::number(f) + "_" + QByteArray::number(j), id));
            display.items.append({0x0C, id, 3, {}});
        }
        file.objects.append(ddFixtureEditDisplayObject(display));
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    return package;
}

// n compiled files of one revision (0A/01 in each header), their symbols embedded: each holds ten
// METHODs of its own.
DdFixturePackage filesOfMethods(int n)
{
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        DdFixtureFile file = compiledFile(0x0A, 1);
        for (int k = 0; k < 10; ++k) {
            DdFixtureMethod method;
            method.name = "procedure_" + QByteArray::number(f) + "_" + QByteArray::number(k);
            method.id = quint32(0x300000 + 16 * f + k);
            method.body = ddFixtureMethodSourceText("send(" + QByteArray::number(k) + ");") + '\0';
            file.objects.append(ddFixtureMethodObject(method));
        }
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    return package;
}

// n compiled files, each of a revision of its own with one variable, beside a symbol table of 50 n
// variables without a revision.
DdFixturePackage filesOfOwnRevisions(int n)
{
    DdFixturePackage package;
    QList<DdFixtureSymbolRow> rows;
    rows.reserve(50 * n);
    for (int i = 0; i < 50 * n; ++i)
        rows.append({QStringLiteral("variable"), QStringLiteral("table_value_%1").arg(i), QString(), quint32(0x400000 + i), QString()});
    package.add(QStringLiteral("symbols.sym"), ddFixtureSymbolTable(rows));
    for (int f = 0; f < n; ++f) {
        DdFixtureFile file = compiledFile(quint8(1 + f / 250), quint8(1 + f % 250));
        file.objects.append(fourByteVariable("value_" + QByteArray::number(f), quint32(0x200000 + f)));
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    return package;
}

// n sibling folders that each hold only a symbol table of one row.
DdFixturePackage foldersOfTextTables(int n)
{
    DdFixturePackage package;
    for (int i = 0; i < n; ++i) {
        package.add(QStringLiteral("table%1/symbols.txt").arg(i, 5, 10, QLatin1Char('0')),
                    ddFixtureSymbolTable({{QStringLiteral("variable"), QStringLiteral("value_%1").arg(i), QString(),
                                           quint32(0x4000 + i), QString()}}));
    }
    return package;
}

}  // namespace

QList<DdHostileShape> ddHostileFileScopeShapes()
{
    return {
        // Past about 60 000 menus (3 million dictionary texts) the texts cost more work than any
        // load may do: at 4 n the package is refused.
        {QStringLiteral("menu_labels_beside_a_large_dictionary"), menuLabelsBesideALargeDictionary, 20000, 100, false,
         QString(), 70000},
        // Past the row bound at any size; at 4 n the table is larger than any DD file may be.
        {QStringLiteral("shape_table_rows"), shapeTableRows, 3500000, 500001, false,
         QStringLiteral("DD 形状表行数超过限制")},
        // Past about 600 files of 31 records the steps over the files and their records cost more
        // work than the package's bytes allow: at n already the package is refused.
        {QStringLiteral("files_of_edit_displays"), filesOfEditDisplays, 1000, 40, false, QString(), 750},
        // The same past about 1 500 files of ten METHODs, and 1 500 files beside 75 000 table rows.
        {QStringLiteral("files_of_methods"), filesOfMethods, 1000, 40, false, QString(), 2000},
        {QStringLiteral("files_of_own_revisions"), filesOfOwnRevisions, 1000, 40, false, QString(), 2000},
        // n KiB of name patterns in one file: 4 and 16 MiB in the benchmark.
        {QStringLiteral("file_of_name_patterns"), fileOfNamePatterns, 4096, 256, false, QString()},
        // Files of 31 records each, at a quarter of the bound on files and at the bound: both refused.
        {QStringLiteral("files_at_the_file_bound"), filesOfEditDisplays, 2500, 40, false, QString(), 750},
        // Several leaves at n; at 4 n more anchor files than a load may take.
        {QStringLiteral("folders_of_text_tables"), foldersOfTextTables, 4000, 200, false,
         QStringLiteral("叶子目录")},
    };
}
