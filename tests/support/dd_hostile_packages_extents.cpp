// Hostile packages whose compiled records claim the same bytes: records whose declared lengths all
// reach over one shared block of items, and symbols of many names that all lead to one record.
// Every reader that took each record as its length field or its head said would read and keep the
// shared block once per record.

#include "dd_hostile_packages.h"

#include <functional>

namespace {

const QString kCompiledFile = QStringLiteral("0A01.fm8");
const QString kSymbolFile = QStringLiteral("0A01.sym");

// A package of one compiled file whose records are the given bytes, behind an object table of a
// padding record only, and the symbol table of the rows.
DdFixturePackage compiledPackage(const QByteArray& records, const QList<DdFixtureSymbolRow>& rows)
{
    DdFixtureFile file;
    file.blocks.append(records);
    DdFixturePackage package;
    package.add(kCompiledFile, ddFixtureFileBytes(file));
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

QByteArray head(quint8 type, quint32 id)
{
    return QByteArray(1, char(type)) + '\0' + ddFixtureBe32(id);
}

QByteArray namePattern(const QByteArray& name)
{
    return QByteArray(1, char(0x39)) + char(name.size() + 1) + name + '\0';
}

// n records of one kind named `<prefix><i>` with ids from `firstId` on, and their symbol rows:
// each record is a placeholder length field, its head, then what `after` gives for its index and
// Latin-1 name.
QList<QByteArray> numberedRecords(int n, const QString& kind, const char* prefix, quint8 type, quint32 firstId,
                                  const std::function<QByteArray(int, const QByteArray&)>& after,
                                  QList<DdFixtureSymbolRow>* rows)
{
    QList<QByteArray> records;
    for (int i = 0; i < n; ++i) {
        const QString name = ddHostileNumbered(prefix, i);
        rows->append(ddHostileSymbolRow(kind, name, firstId + quint32(i)));
        records.append(QByteArray(4, '\0') + head(type, firstId + quint32(i)) + after(i, name.toLatin1()));
    }
    return records;
}

// Records laid out one after another, then a shared block; each record's length field (at the
// record's first byte) counts the bytes from `countFrom` bytes into the record up to the end of
// the block. The placeholder length fields are filled in once the layout is known.
QByteArray reachingOver(const QList<QByteArray>& records, const QByteArray& block, int countFrom)
{
    QByteArray bytes;
    QList<qsizetype> starts;
    for (const QByteArray& record : records) {
        starts.append(bytes.size());
        bytes.append(record);
    }
    bytes.append(block);
    for (const qsizetype start : std::as_const(starts))
        bytes.replace(start, 4, ddFixtureBe32(quint32(bytes.size() - start - countFrom)));
    return bytes;
}

// The same for a value inside each record: every record (laid out as by reachingOver) ends with a
// three-byte base-128 length, which is made to count the bytes behind it up to the end.
void valuesToTheEnd(QByteArray* bytes, const QList<QByteArray>& records)
{
    qsizetype start = 0;
    for (const QByteArray& record : records) {
        start += record.size();
        bytes->replace(start - 3, 3, ddFixtureBase128(quint32(bytes->size() - start), 3));
    }
}

// n menu records (length field, head, name) whose declared lengths, each under 1 MiB, reach over
// one block of K references to K variables; K = 100 000 from n = 200 on.
DdFixturePackage menusOverOneItemBlock(int n)
{
    constexpr quint32 kMenuIds = 1000;
    constexpr quint32 kItemIds = 200000;
    const int items = qMin(100000, 500 * n);
    QList<DdFixtureSymbolRow> rows;
    const QList<QByteArray> records = numberedRecords(
        n, QStringLiteral("menu"), "menu_", 0x03, kMenuIds, [](int, const QByteArray& name) { return namePattern(name); },
        &rows);
    QByteArray block;
    for (int k = 0; k < items; ++k) {
        rows.append(ddHostileSymbolRow(QStringLiteral("variable"), ddHostileNumbered("v", k), kItemIds + quint32(k)));
        block.append(char(0x0C));
        block.append(ddFixtureBase128(kItemIds + quint32(k)));
    }
    return compiledPackage(reachingOver(records, block, 4), rows);
}

// n chart records declared to run to the end of the file, each with one members attribute first
// whose value runs there too, over one block of K references to unnamed ids above 16383 (kept
// without a symbol); K = 100 000 from n = 50 on.
DdFixturePackage chartsOverOneMemberList(int n)
{
    constexpr quint32 kChartIds = 5000;
    constexpr quint32 kReferencedIds = 20000;
    constexpr int kMembersTag = 8;
    const int references = qMin(100000, 2000 * n);
    QList<DdFixtureSymbolRow> rows;
    // Length field, head, four reserved bytes, then the members tag and a three-byte length filled
    // in below.
    const QList<QByteArray> records = numberedRecords(
        n, QStringLiteral("chart"), "chart_", 21, kChartIds,
        [](int, const QByteArray&) { return QByteArray(4, '\0') + char(kMembersTag) + QByteArray(3, '\0'); }, &rows);
    QByteArray block;
    for (int k = 0; k < references; ++k)
        block.append(ddFixtureUiReference(12, kReferencedIds + quint32(k)));
    QByteArray bytes = reachingOver(records, block, 0);
    valuesToTheEnd(&bytes, records);
    return compiledPackage(bytes, rows);
}

// n command records (length field, head, number, name) declared to run to the end of the file,
// over one item list of 5 000 items.
DdFixturePackage commandsOverOneItemList(int n)
{
    constexpr quint32 kCommandIds = 100000;
    constexpr quint32 kItemIds = 1000;
    constexpr int kItems = 5000;
    QList<DdFixtureSymbolRow> rows;
    const QList<QByteArray> records = numberedRecords(
        n, QStringLiteral("command"), "command_", 0x02, kCommandIds,
        [](int i, const QByteArray& name) { return ddFixtureHex("10 03 82 01") + char(i % 128) + namePattern(name); },
        &rows);
    QList<DdFixtureCommandItem> items;
    for (int k = 0; k < kItems; ++k)
        items.append({kItemIds + quint32(k), 0});
    const QByteArray list = ddFixtureCommandItemList(items);
    const QByteArray block = QByteArray(1, char(0xCE)) + ddFixtureBase128(quint32(list.size())) + list;
    return compiledPackage(reachingOver(records, block, 0), rows);
}

// n inline METHODs whose declared body lengths reach over one source text of up to 256 KiB that
// sends a different command on every line.
DdFixturePackage methodsOverOneBody(int n)
{
    constexpr quint32 kMethodIds = 3000;
    const int textBytes = qMin(256 * 1024, 4096 * n);
    QList<DdFixtureSymbolRow> rows;
    // Length field, head, name, the inline tag and a three-byte body length filled in below.
    const QList<QByteArray> records = numberedRecords(
        n, QStringLiteral("method"), "method_", 0x05, kMethodIds,
        [](int, const QByteArray& name) { return namePattern(name) + char(0x03) + QByteArray(3, '\0'); }, &rows);
    QByteArray statements;
    for (int k = 0; statements.size() < textBytes; ++k)
        statements.append("send(" + QByteArray::number(k) + ");\n");
    const QByteArray block = ddFixtureMethodSourceBlock(ddFixtureMethodSourceText(statements));
    QByteArray bytes = reachingOver(records, block, 0);
    valuesToTheEnd(&bytes, records);
    return compiledPackage(bytes, rows);
}

// n block symbols of one id and different names, and the one block record of that id, with as
// many item references as its 700 bytes hold.
DdFixturePackage blocksOfOneHead(int n)
{
    constexpr quint32 kBlockId = 900;
    constexpr quint32 kItemIds = 1000;
    constexpr int kItems = 230;
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append(ddHostileSymbolRow(QStringLiteral("block"), ddHostileNumbered("block_", i), kBlockId));
    QByteArray record = QByteArray(4, '\0') + head(0x0C, kBlockId);
    for (int k = 0; k < kItems; ++k) {
        rows.append(ddHostileSymbolRow(QStringLiteral("variable"), ddHostileNumbered("v", k), kItemIds + quint32(k)));
        record.append(char(0x0C));
        record.append(ddFixtureBase128(kItemIds + quint32(k)));
    }
    return compiledPackage(reachingOver({record}, QByteArray(), 4), rows);
}

// n chart symbols of one id and different names, and the one chart record of that id, with a
// members attribute of 1 000 references.
DdFixturePackage chartsOfOneHead(int n)
{
    constexpr quint32 kChartId = 5000;
    constexpr quint32 kReferencedIds = 20000;
    constexpr int kReferences = 1000;
    constexpr int kMembersTag = 8;
    QList<DdFixtureSymbolRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append(ddHostileSymbolRow(QStringLiteral("chart"), ddHostileNumbered("chart_", i), kChartId));
    QByteArray members;
    for (int k = 0; k < kReferences; ++k)
        members.append(ddFixtureUiReference(12, kReferencedIds + quint32(k)));
    DdFixtureFile file;
    file.objects.append(
        ddFixtureUiObject(QStringLiteral("chart"), kChartId, "chart_0",
                          {DdFixtureAttribute::tagged(kMembersTag, members)}));
    DdFixturePackage package;
    package.add(kCompiledFile, ddFixtureFileBytes(file));
    package.add(kSymbolFile, ddFixtureSymbolTable(rows));
    return package;
}

// One unit record with n references in its identifier attribute, then n in its members
// attribute: the role of each member reference depends on whether one stands in that attribute
// already.
DdFixturePackage unitOfManyReferences(int n)
{
    constexpr quint32 kUnitId = 600;
    constexpr quint32 kReferencedIds = 20000;
    QByteArray identifiers;
    QByteArray members;
    for (int k = 0; k < n; ++k) {
        identifiers.append(ddFixtureUiReference(12, kReferencedIds + quint32(k)));
        members.append(ddFixtureUiReference(12, kReferencedIds + quint32(n + k)));
    }
    DdFixtureFile file;
    file.objects.append(
        ddFixtureUiObject(QStringLiteral("unit"), kUnitId, "unit_0",
                          {DdFixtureAttribute::tagged(1, identifiers), DdFixtureAttribute::tagged(0, members)}));
    DdFixturePackage package;
    package.add(kCompiledFile, ddFixtureFileBytes(file));
    package.add(kSymbolFile,
                ddFixtureSymbolTable({ddHostileSymbolRow(QStringLiteral("unit"), QStringLiteral("unit_0"), kUnitId)}));
    return package;
}

// n compiled files of one revision scope, each with the record of one edit display of one name
// that refers to 36 variables of its own (as many as the record's reach holds): the display merged
// over the files names them all.
DdFixturePackage editDisplayOfOneNameInManyFiles(int n)
{
    return ddHostileRepeatedEditDisplayPackage(n, 0);
}

}  // namespace

DdFixturePackage ddHostileRepeatedEditDisplayPackage(int files, int repeats)
{
    constexpr quint32 kDisplayId = 500;
    constexpr quint32 kVariableIds = 20000;
    constexpr quint32 kRepeatIds = 1000000;
    constexpr quint32 kMenuId = 900;
    constexpr int kPerFile = 36;
    QList<DdFixtureSymbolRow> rows{ddHostileSymbolRow(QStringLiteral("edit-display"), QStringLiteral("display"), kDisplayId)};
    DdFixturePackage package;
    for (int f = 0; f < files; ++f) {
        DdFixtureGroup display;
        display.name = "display";
        display.id = kDisplayId;
        for (int k = 0; k < kPerFile; ++k) {
            const quint32 id = kVariableIds + quint32(f * kPerFile + k);
            rows.append(ddHostileSymbolRow(QStringLiteral("variable"), ddHostileNumbered("v", int(id)), id));
            display.items.append({0x0C, id, 3, QByteArray()});
        }
        DdFixtureFile file;
        file.objects.append(ddFixtureEditDisplayObject(display));
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    if (repeats > 0) {
        DdFixtureGroup menu;
        menu.name = "root_menu";
        menu.id = kMenuId;
        rows.append(ddHostileSymbolRow(QStringLiteral("menu"), QStringLiteral("root_menu"), kMenuId));
        rows.append(ddHostileSymbolRow(QStringLiteral("method"), QStringLiteral("display_method"), kMenuId + 1));
        for (int j = 0; j < repeats; ++j) {
            rows.append(ddHostileSymbolRow(QStringLiteral("edit-display"), QStringLiteral("display"), kRepeatIds + quint32(j)));
            menu.items.append({0x0C, kRepeatIds + quint32(j), 3, QByteArray()});
        }
        DdFixtureFile file;
        file.objects.append(ddFixtureMenuObject(menu));
        package.add(QStringLiteral("menu.fm8"), ddFixtureFileBytes(file));
    }
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(rows));
    return package;
}

namespace {

// n compiled files of one revision scope, each with a menu of its own that lists the same 5 000
// METHODs, beside the record of one of them: the METHOD reader of every file looks up which menus
// list its METHODs.
DdFixturePackage menusOfMethodsInManyFiles(int n)
{
    constexpr quint32 kMenuIds = 2000;
    constexpr quint32 kMethodIds = 100000;
    constexpr int kMethods = 5000;
    QList<DdFixtureSymbolRow> rows;
    DdFixtureGroup menu = ddHostileMenuOfMethods(kMethods, kMethodIds, 2, &rows);
    DdFixtureMethod method;
    method.name = "method_0";
    method.id = kMethodIds;
    method.body = ddFixtureMethodSourceText("send(3);") + '\0';
    DdFixturePackage package;
    for (int f = 0; f < n; ++f) {
        menu.name = ddHostileNumbered("menu_", f).toLatin1();
        menu.id = kMenuIds + quint32(f);
        rows.append(ddHostileSymbolRow(QStringLiteral("menu"), QString::fromLatin1(menu.name), menu.id));
        DdFixtureFile file;
        file.objects = {ddFixtureMenuObject(menu), ddFixtureMethodObject(method)};
        package.add(ddHostileCompiledFileName(f), ddFixtureFileBytes(file));
    }
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(rows));
    return package;
}

}  // namespace

QList<DdHostileShape> ddHostileRecordExtentShapes()
{
    return {
        {QStringLiteral("menus_over_one_item_block"), menusOverOneItemBlock, 200, 32, false, QString()},
        {QStringLiteral("charts_over_one_member_list"), chartsOverOneMemberList, 50, 8, false, QString()},
        {QStringLiteral("commands_over_one_item_list"), commandsOverOneItemList, 1000, 40, false, QString()},
        {QStringLiteral("methods_over_one_body"), methodsOverOneBody, 800, 16, false, QString()},
        {QStringLiteral("blocks_of_one_head"), blocksOfOneHead, 20000, 2000, false, QString()},
        {QStringLiteral("charts_of_one_head"), chartsOfOneHead, 5000, 500, false, QString()},
        {QStringLiteral("unit_of_many_references"), unitOfManyReferences, 20000, 1000, false, QString()},
        // Past about 1 200 files the steps over them cost more work than their bytes allow.
        {QStringLiteral("edit_display_of_one_name_in_many_files"), editDisplayOfOneNameInManyFiles, 400, 12, false,
         QString(), 1600},
        {QStringLiteral("menus_of_methods_in_many_files"), menusOfMethodsInManyFiles, 200, 4, false, QString()},
    };
}
