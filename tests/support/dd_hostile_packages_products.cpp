// Hostile packages in which what one file costs a reader grows with a count of the whole package:
// many symbol rows of one name or one head beside many files that hold it, one large menu that
// later files merge into, and label-block candidates that each reach over thousands of bytes.

#include "dd_hostile_packages.h"

namespace {

const QString kSymbolFile = QStringLiteral("0101.sym");

// 40 n variable rows of one name and n compiled files of their revision scope, each with the
// record of one of them: every file holds the name.
DdFixturePackage variablesOfOneNameInManyFiles(int n)
{
    constexpr quint32 kVariableIds = 10000;
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < 40 * n; ++i)
        rows.append(ddHostileSymbolRow(QStringLiteral("variable"), QStringLiteral("shared_value"), kVariableIds + quint32(i)));
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        DdFixtureVariable variable;
        variable.name = "shared_value";
        variable.id = kVariableIds + quint32(f);
        DdFixtureFile file;
        file.objects.append(ddFixtureVariableObject(variable));
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// `symbols` symbols of the kind, one id and different names, after the rows given, and n compiled
// files that each hold the record of that id that `record` makes for the file.
DdFixturePackage symbolsOfOneHeadInManyFiles(int n, QList<DdFixtureSymbolRow> rows, int symbols, const QString& kind,
                                             quint32 id, const std::function<DdFixtureObject(int f)>& record)
{
    for (int i = 0; i < symbols; ++i)
        rows.append(ddHostileSymbolRow(kind, ddHostileNumbered("head_", i), id));
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        DdFixtureFile file;
        file.objects.append(record(f));
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// 20 n block symbols of one id, and n compiled files that each hold the block record of that id,
// listing four variables of its own.
DdFixturePackage blocksOfOneHeadInManyFiles(int n)
{
    QList<DdFixtureSymbolRow> variables;
    for (int k = 0; k < 4 * n; ++k)
        variables.append(ddHostileSymbolRow(QStringLiteral("variable"), ddHostileNumbered("v", k), quint32(10000 + k)));
    return symbolsOfOneHeadInManyFiles(n, variables, 20 * n, QStringLiteral("block"), 900, [](int f) {
        DdFixtureGroup block;
        block.id = 900;
        for (int k = 0; k < 4; ++k)
            block.items.append({0x0C, quint32(10000 + 4 * f + k), 3, QByteArray()});
        return ddFixtureBlockObject(block);
    });
}

// 50 n chart symbols of one id, and n compiled files that each hold the chart record of that id
// with a members attribute of four references.
DdFixturePackage chartsOfOneHeadInManyFiles(int n)
{
    return symbolsOfOneHeadInManyFiles(n, {}, 50 * n, QStringLiteral("chart"), 5000, [](int f) {
        constexpr int kMembersTag = 8;
        QByteArray members;
        for (int k = 0; k < 4; ++k)
            members.append(ddFixtureUiReference(12, quint32(20000 + 4 * f + k)));
        return ddFixtureUiObject(QStringLiteral("chart"), 5000, "chart_0",
                                 {DdFixtureAttribute::tagged(kMembersTag, members)});
    });
}

// A menu of 100 n METHODs beside the record of one of them in the first compiled file, then n
// compiled files that each hold a menu record of the same name without items: each of them merges
// into the large menu, which stays.
DdFixturePackage menuMergesInManyFiles(int n)
{
    constexpr quint32 kMenuId = 2000;
    constexpr quint32 kMethodIds = 100000;
    QList<DdFixtureSymbolRow> rows{ddHostileSymbolRow(QStringLiteral("menu"), QStringLiteral("shared_menu"), kMenuId)};
    DdFixtureGroup menu = ddHostileMenuOfMethods(100 * n, kMethodIds, 3, &rows);
    menu.name = "shared_menu";
    menu.id = kMenuId;
    DdFixtureMethod method;
    method.name = "method_0";
    method.id = kMethodIds;
    method.body = ddFixtureMethodSourceText("send(3);") + '\0';
    DdFixtureFile first;
    first.objects = {ddFixtureMenuObject(menu), ddFixtureMethodObject(method)};
    DdFixturePackage package;
    package.add(ddHostileCompiledFileName(0), ddFixtureFileBytes(first));
    menu.items.clear();
    for (int f = 1; f <= n; ++f) {
        DdFixtureFile file;
        file.objects = {ddFixtureMenuObject(menu)};
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// One compiled file that holds n label-block candidates of 7 bytes each: a two-letter identifier
// with its length byte, 0x00, the length 8 000 and a bar. Each candidate's block reaches over the
// next 1 142 candidates and holds no tagged text.
DdFixturePackage labelBlocksThatYieldNothing(int n)
{
    const QByteArray candidate("\x03" "ab\x00\xBE\x40|", 7);
    DdFixtureFile file;
    file.blocks.append(candidate.repeated(n));
    DdFixturePackage package;
    package.add(QStringLiteral("0101.fm8"), ddFixtureFileBytes(file));
    package.add(kSymbolFile, ddFixtureSymbolTable({ddHostileSymbolRow(QStringLiteral("variable"), QStringLiteral("ab"), 100)}));
    return package;
}

}  // namespace

QList<DdHostileShape> ddHostileProductShapes()
{
    return {
        {QStringLiteral("variables_of_one_name_in_many_files"), variablesOfOneNameInManyFiles, 250, 50, false,
         QString()},
        {QStringLiteral("blocks_of_one_head_in_many_files"), blocksOfOneHeadInManyFiles, 100, 40, false, QString()},
        {QStringLiteral("charts_of_one_head_in_many_files"), chartsOfOneHeadInManyFiles, 100, 40, false, QString()},
        {QStringLiteral("menu_merges_in_many_files"), menuMergesInManyFiles, 100, 20, false, QString()},
        {QStringLiteral("label_blocks_that_yield_nothing"), labelBlocksThatYieldNothing, 250000, 20000, false,
         QString()},
    };
}
