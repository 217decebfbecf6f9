// Hostile packages in which what one file costs a reader grows with a count of the whole package:
// many symbol rows of one name or one head beside many files that hold it, one large menu that
// later files merge into, and label-block candidates that each reach over thousands of bytes.

#include "dd_hostile_packages.h"

namespace {

const QString kSymbolFile = QStringLiteral("0101.sym");

DdFixtureSymbolRow symbolRow(const QString& kind, const QString& name, quint32 id)
{
    DdFixtureSymbolRow row;
    row.kind = kind;
    row.name = name;
    row.id = id;
    return row;
}

QString numbered(const char* prefix, int k)
{
    return QString::fromLatin1(prefix) + QString::number(k);
}

QString compiledFileName(int f)
{
    return QStringLiteral("dev%1.fm8").arg(f, 5, 10, QLatin1Char('0'));
}

// 40 n variable rows of one name and n compiled files of their revision scope, each with the
// record of one of them: every file holds the name.
DdFixturePackage variablesOfOneNameInManyFiles(int n)
{
    constexpr quint32 kVariableIds = 10000;
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < 40 * n; ++i)
        rows.append(symbolRow(QStringLiteral("variable"), QStringLiteral("shared_value"), kVariableIds + quint32(i)));
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        DdFixtureVariable variable;
        variable.name = "shared_value";
        variable.id = kVariableIds + quint32(f);
        DdFixtureFile file;
        file.objects.append(ddFixtureVariableObject(variable));
        package.add(compiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// 20 n block symbols of one id and different names, and n compiled files that each hold the block
// record of that id, listing four variables of its own.
DdFixturePackage blocksOfOneHeadInManyFiles(int n)
{
    constexpr quint32 kBlockId = 900;
    constexpr quint32 kVariableIds = 10000;
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < 20 * n; ++i)
        rows.append(symbolRow(QStringLiteral("block"), numbered("block_", i), kBlockId));
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        DdFixtureGroup block;
        block.id = kBlockId;
        for (int k = 0; k < 4; ++k) {
            const quint32 id = kVariableIds + quint32(4 * f + k);
            rows.append(symbolRow(QStringLiteral("variable"), numbered("v", int(id)), id));
            block.items.append({0x0C, id, 3, QByteArray()});
        }
        DdFixtureFile file;
        file.objects.append(ddFixtureBlockObject(block));
        package.add(compiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// 50 n chart symbols of one id and different names, and n compiled files that each hold the chart
// record of that id with a members attribute of four references.
DdFixturePackage chartsOfOneHeadInManyFiles(int n)
{
    constexpr quint32 kChartId = 5000;
    constexpr quint32 kReferencedIds = 20000;
    constexpr int kMembersTag = 8;
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < 50 * n; ++i)
        rows.append(symbolRow(QStringLiteral("chart"), numbered("chart_", i), kChartId));
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        QByteArray members;
        for (int k = 0; k < 4; ++k)
            members.append(ddFixtureUiReference(12, kReferencedIds + quint32(4 * f + k)));
        DdFixtureFile file;
        file.objects.append(ddFixtureUiObject(QStringLiteral("chart"), kChartId, "chart_0",
                                              {DdFixtureAttribute::tagged(kMembersTag, members)}));
        package.add(compiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// A menu of 100 n METHODs beside the record of one of them in the first compiled file, then n
// compiled files that each hold a menu record of the same name without items: each of them merges
// into the large menu, which stays.
DdFixturePackage menuMergesInManyFiles(int n)
{
    constexpr quint32 kMenuId = 2000;
    constexpr quint32 kMethodIds = 100000;
    QList<DdFixtureSymbolRow> rows{symbolRow(QStringLiteral("menu"), QStringLiteral("shared_menu"), kMenuId)};
    DdFixtureGroup menu;
    menu.name = "shared_menu";
    menu.id = kMenuId;
    for (int k = 0; k < 100 * n; ++k) {
        rows.append(symbolRow(QStringLiteral("method"), numbered("method_", k), kMethodIds + quint32(k)));
        menu.items.append({0x0C, kMethodIds + quint32(k), 3, QByteArray()});
    }
    DdFixtureMethod method;
    method.name = "method_0";
    method.id = kMethodIds;
    method.body = ddFixtureMethodSourceText("send(3);") + '\0';
    DdFixtureFile first;
    first.objects = {ddFixtureMenuObject(menu), ddFixtureMethodObject(method)};
    DdFixturePackage package;
    package.add(compiledFileName(0), ddFixtureFileBytes(first));
    menu.items.clear();
    for (int f = 1; f <= n; ++f) {
        DdFixtureFile file;
        file.objects = {ddFixtureMenuObject(menu)};
        package.add(compiledFileName(f), ddFixtureFileBytes(file));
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
    package.add(kSymbolFile, ddFixtureSymbolTable({symbolRow(QStringLiteral("variable"), QStringLiteral("ab"), 100)}));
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
