/*
 * Builds small DD packages in memory whose import cost grows with the product of two counts, such
 * as aliases times reply items. Except for the many-revisions and many-reply-items builders, each
 * starts from revisionFile(), appends objects to it, gathers the ids that a reply or menu refers
 * to, and hands the file to packageOf(), which writes the compiled file and its symbol table.
 * Extra symbol rows are how one command record gets many names without more records. The shape
 * list at the end binds some builders to a single size n, with one value for benchmarks and a
 * smaller one for tests.
 */
#include "dd_hostile_packages.h"
#include "dd_hostile_packages_commands.h"

namespace {

// The id ranges lie 0x10000 apart, and builders count upwards from each start, so a package can
// hold 65 536 variables, from 0x10000 to 0x1FFFF, before they run into the aliased command's
// 0x20000. The same room separates commands from methods and methods from menus.
constexpr quint32 kFirstVariable = 0x10000;
constexpr quint32 kFirstCommand = 0x30000;
constexpr quint32 kFirstMethod = 0x40000;
constexpr quint32 kRootMenu = 0x50000;

// Response code and device status, the first two items of every reply.
constexpr quint32 kResponseCodeItem = 150;
// The replies refer to items 150 and 151 by id alone; no builder here adds a variable object for
// them.
constexpr quint32 kDeviceStatusItem = 151;

constexpr int kReadOperation = 1;
constexpr int kWriteOperation = 2;

// The header must agree with the names packageOf() gives its files: device revision 3 and DD
// revision 1 make the stem "0301".
DdFixtureFile revisionFile()
{
    DdFixtureFile file;
    file.header.deviceRevision = 3;
    file.header.ddRevision = 1;
    return file;
}

// Nothing here checks the id, so the caller must keep it unique within the file.
void addByteVariable(DdFixtureFile* file, const QByteArray& name, quint32 id)
{
    DdFixtureVariable variable;
    variable.name = name;
    variable.id = id;
    variable.typeValue = ddFixtureTypeValue(131, 1);
    file->objects.append(ddFixtureVariableObject(variable));
}

// Gives every item the mask 0 and keeps the order of the ids, so n ids make n + 2 items. An empty
// list still yields the two status items.
QList<DdFixtureCommandItem> reply(const QList<quint32>& ids)
{
    QList<DdFixtureCommandItem> items = {{kResponseCodeItem, 0}, {kDeviceStatusItem, 0}};
    for (const quint32 id : ids)
        items.append({id, 0});
    return items;
}

void addCommand(DdFixtureFile* file, const QByteArray& name, quint32 id, int number, int operation,
                const QList<DdFixtureCommandItem>& request, const QList<DdFixtureCommandItem>& response)
{
    file->objects.append(ddFixtureCommandObject(name, id, number, operation, request, response));
}

// The rows derived from the file's own objects come first and moreSymbols after them, so an alias
// row follows the row of the record whose id it shares.
DdFixturePackage packageOf(const DdFixtureFile& file, const QList<DdFixtureSymbolRow>& moreSymbols = {})
{
    DdFixturePackage package;
    package.add(QStringLiteral("0301.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0301.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file) + moreSymbols));
    return package;
}

// The aliases of row 13 at a size a test can afford: as many reply items as a quarter of the
// aliases, at most the thousand of the figure.
int aliasedItems(int aliases)
{
    // 64 aliases give 16 items and 4 000 give 1 000, where the cap takes hold; fewer than four
    // divide to 0 and are raised to 1.
    return qBound(1, aliases / 4, 1000);
}

// `count` groups (menus or blocks) named `<prefix><i>`, each listing every one of `items`.
void appendGroupsListing(DdFixtureFile* file, const QByteArray& prefix, int count,
                         const QList<DdFixtureItemRef>& items,
                         DdFixtureObject (*objectOf)(const DdFixtureGroup&))
{
    for (int i = 0; i < count; ++i) {
        DdFixtureGroup group;
        group.name = prefix + QByteArray::number(i);
        // Ids restart at kRootMenu on each call, so a file can take one call only, for menus or
        // for blocks; a second would repeat ids.
        group.id = kRootMenu + quint32(i);
        group.items = items;
        file->objects.append(objectOf(group));
    }
}

}  // namespace

DdFixturePackage ddHostileCommandAliasesPackage(int aliases, int items, bool fillerNames)
{
    DdFixtureFile file = revisionFile();
    QList<quint32> ids;
    for (int i = 0; i < items; ++i) {
        const quint32 id = kFirstVariable + quint32(i);
        const QByteArray name = (fillerNames ? "reserved_" : "item_") + QByteArray::number(i);
        addByteVariable(&file, name, id);
        ids.append(id);
    }
    // The record is written once, after the loop has collected every variable id; the alias rows
    // below add names for it, not records. With 4 000 aliases and 1 000 items, 4 000 names stand
    // for one reply of 1 002 items.
    addCommand(&file, "read_items", kDdHostileAliasedCommandId, 140, kReadOperation, {}, reply(ids));

    QList<DdFixtureSymbolRow> rows;
    for (int j = 0; j < aliases; ++j)
        rows.append({QStringLiteral("command"), QStringLiteral("alias_%1").arg(j), QString(), kDdHostileAliasedCommandId, QString()});
    return packageOf(file, rows);
}

// The letters must not be empty when nameLength exceeds the length of the "c<j>_" start, because
// the padding loop ends only once the name has grown long enough.
DdFixturePackage ddHostileCommandsOfLongNamesPackage(int commands, int nameLength, const QString& letters)
{
    DdFixtureFile file = revisionFile();
    addCommand(&file, "read_status", kDdHostileAliasedCommandId, 140, kReadOperation, {}, reply({}));

    QList<DdFixtureSymbolRow> rows;
    for (int j = 0; j < commands; ++j) {
        QString name = QStringLiteral("c%1_").arg(j);
        while (name.size() < nameLength)
            name += letters;
        // Padding adds whole copies of the letters and may overshoot: "c7_" plus 445 copies of
        // nine letters is 4 008 characters, cut back to 4 000. The lower limit of digits plus two
        // keeps the whole "c<j>_" start, so names stay distinct even for a tiny nameLength: 2 with
        // j = 12 still gives "c12_".
        name.truncate(qMax(nameLength, int(QString::number(j).size()) + 2));
        rows.append({QStringLiteral("command"), name, QString(), kDdHostileAliasedCommandId, QString()});
    }
    return packageOf(file, rows);
}

DdFixturePackage ddHostileCommandAliasesMenuPackage(int aliases, int items, bool numbered)
{
    DdFixtureFile file = revisionFile();
    DdFixtureGroup menu;
    menu.name = "root_menu";
    menu.id = kRootMenu;
    QList<quint32> ids;
    for (int i = 0; i < items; ++i) {
        const quint32 id = kFirstVariable + quint32(i);
        addByteVariable(&file, "item_" + QByteArray::number(i), id);
        ids.append(id);
        menu.items.append({0x0C, id, 3, QByteArray()});
    }
    // An unnumbered record is marked by -1 as its number and 0 as its operation, which is neither
    // the read nor the write code.
    addCommand(&file, "read_items", kDdHostileAliasedCommandId, numbered ? 140 : -1, numbered ? kReadOperation : 0, {},
               reply(ids));
    // The menu becomes an object only here, once the loop has listed every variable in it.
    file.objects.append(ddFixtureMenuObject(menu));

    QList<DdFixtureSymbolRow> rows;
    for (int j = 0; j < aliases; ++j)
        rows.append({QStringLiteral("command"), QStringLiteral("alias_%1").arg(j), QString(), kDdHostileAliasedCommandId, QString()});
    return packageOf(file, rows);
}

// Needs at least one item: the write refers to kFirstVariable, which the loop creates as item_0.
DdFixturePackage ddHostileAliasesBesideAWritePackage(int aliases, int items)
{
    DdFixtureFile file = revisionFile();
    QList<quint32> ids;
    for (int i = 0; i < items; ++i) {
        const quint32 id = kFirstVariable + quint32(i);
        addByteVariable(&file, "item_" + QByteArray::number(i), id);
        ids.append(id);
    }
    addCommand(&file, "read_items", kDdHostileAliasedCommandId, 140, kReadOperation, {}, reply(ids));
    // The write has an id of its own, so the alias rows below name the read record alone.
    addCommand(&file, "write_item", kFirstCommand, 141, kWriteOperation, {{kFirstVariable, 0}}, reply({kFirstVariable}));

    QList<DdFixtureSymbolRow> rows;
    for (int j = 0; j < aliases; ++j)
        rows.append({QStringLiteral("command"), QStringLiteral("alias_%1").arg(j), QString(), kDdHostileAliasedCommandId, QString()});
    return packageOf(file, rows);
}

DdFixturePackage ddHostileMenuCommandsOfManyRevisionsPackage(int entries, int revisions)
{
    DdFixturePackage package;
    for (int r = 0; r < revisions; ++r) {
        // Each device revision takes 200 DD revisions, which keeps both numbers within two hex
        // digits: r = 0 gives "0101", r = 199 "01c8" and r = 200 "0201". Up to 50 800 revisions
        // stay below "ff01", the name of the last file; the next one would take it.
        const int deviceRevision = 1 + r / 200;
        const int ddRevision = 1 + r % 200;
        const QString stem = QStringLiteral("%1%2").arg(deviceRevision, 2, 16, QLatin1Char('0')).arg(ddRevision, 2, 16, QLatin1Char('0'));
        package.add(stem + QStringLiteral(".sym"),
                    ddFixtureSymbolTable({{QStringLiteral("command"), QStringLiteral("shared_command"), QString(),
                                           kFirstCommand + quint32(r), QString()}}));
    }
    DdFixtureFile file;
    file.header.deviceRevision = 0xFF;
    file.header.ddRevision = 1;
    DdFixtureGroup menu;
    menu.name = "root_menu";
    menu.id = kRootMenu;
    QList<DdFixtureSymbolRow> rows;
    for (int j = 0; j < entries; ++j) {
        // Ids continue after those of the earlier revisions, so the name shared_command is
        // repeated but no identifier is. With 10 revisions, the first entry gets kFirstCommand +
        // 10.
        const quint32 id = kFirstCommand + quint32(revisions + j);
        menu.items.append({0x0C, id, 3, QByteArray()});
        rows.append({QStringLiteral("command"), QStringLiteral("shared_command"), QString(), id, QString()});
    }
    file.objects.append(ddFixtureMenuObject(menu));
    package.add(QStringLiteral("ff01.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("ff01.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file) + rows));
    return package;
}

// Every method sends the number 3 and every command has it, so the possible matches are methods
// times commands: 2 000 of each make four million. All the commands reply with the same single
// variable.
DdFixturePackage ddHostileMethodsOfOneCommandPackage(int methods, int commands)
{
    DdFixtureFile file = revisionFile();
    addByteVariable(&file, "three_value", kFirstVariable);
    for (int j = 0; j < commands; ++j) {
        addCommand(&file, "read_three_" + QByteArray::number(j), kFirstCommand + quint32(j), 3, kReadOperation, {},
                   reply({kFirstVariable}));
    }
    for (int i = 0; i < methods; ++i) {
        DdFixtureMethod method;
        method.name = "method_" + QByteArray::number(i);
        method.id = kFirstMethod + quint32(i);
        method.body = ddFixtureMethodSourceText("send(3);");
        file.objects.append(ddFixtureMethodObject(method));
    }
    return packageOf(file);
}

DdFixturePackage ddHostileReadsBesideMaskedWritesPackage(int reads, int writes)
{
    DdFixtureFile file = revisionFile();
    const quint32 readValue = kFirstVariable;
    const quint32 writeValue = kFirstVariable + 1;
    addByteVariable(&file, "read_value", readValue);
    addByteVariable(&file, "write_value", writeValue);
    // One counter runs through both loops, so the reads take the ids after the last write and no
    // two commands share one.
    quint32 id = kFirstCommand;
    for (int i = 0; i < writes; ++i)
        addCommand(&file, "write_" + QByteArray::number(i), id++, 141, kWriteOperation, {{writeValue, 0x0F}}, reply({}));
    for (int i = 0; i < reads; ++i)
        addCommand(&file, "read_" + QByteArray::number(i), id++, 140, kReadOperation, {}, reply({readValue}));
    return packageOf(file);
}

DdFixturePackage ddHostileMenusListingManyVariablesPackage(int menus, int variables)
{
    DdFixtureFile file = revisionFile();
    // The list is built once and handed to every menu, so the file gains menus times variables
    // entries but only one object per variable.
    QList<DdFixtureItemRef> items;
    for (int j = 0; j < variables; ++j) {
        const quint32 id = kFirstVariable + quint32(j);
        addByteVariable(&file, "value_" + QByteArray::number(j), id);
        items.append({0x0C, id, 3, QByteArray()});
    }
    appendGroupsListing(&file, "menu_", menus, items, ddFixtureMenuObject);
    return packageOf(file);
}

DdFixturePackage ddHostileBlocksListingManyVariablesPackage(int blocks, int variables, int nameLength)
{
    DdFixtureFile file = revisionFile();
    QList<DdFixtureItemRef> items;
    for (int j = 0; j < variables; ++j) {
        const quint32 id = kFirstVariable + quint32(j);
        // Starting at 100000 keeps the number six digits wide for up to 900 000 variables, so all
        // names have equal length and differ only in their tails. With nameLength 10 the first is
        // "vvvv100000"; below 7, one 'v' is still kept and the name has 7 characters.
        const QByteArray number = QByteArray::number(100000 + j);
        addByteVariable(&file, QByteArray(qMax(1, nameLength - int(number.size())), 'v') + number, id);
        items.append({0x0C, id, 3, QByteArray()});
    }
    appendGroupsListing(&file, "block_", blocks, items, ddFixtureBlockObject);
    return packageOf(file);
}

// The item count must be above zero, since it is the divisor for both the window start and the
// mask.
DdFixturePackage ddHostileCommandsOfOwnItemWindowsPackage(int records, int items)
{
    DdFixtureFile file = revisionFile();
    for (int j = 0; j < 2 * items; ++j)
        addByteVariable(&file, "value_" + QByteArray::number(j), kFirstVariable + quint32(j));
    for (int i = 0; i < records; ++i) {
        QList<quint32> ids;
        // The highest start is items - 1, so the last id used is kFirstVariable + 2 × items - 2,
        // within the variables added above.
        const int first = i % items;
        for (int j = 0; j < items; ++j)
            ids.append(kFirstVariable + quint32(first + j));
        // Records of one window differ in the mask of their last item.
        QList<DdFixtureCommandItem> response = reply(ids);
        // With 250 items, records 0 and 250 both start at variable 0 but get the masks 1 and 2.
        // The change falls on the window's last variable, since reply() puts the status items
        // first.
        response.last().mask = quint32(1 + i / items);
        addCommand(&file, "read_" + QByteArray::number(i), kFirstCommand + quint32(i), 140, kReadOperation, {}, response);
    }
    return packageOf(file);
}

QList<DdHostileShape> ddHostileCommandImportShapes()
{
    DdHostileShape aliases;
    aliases.name = QStringLiteral("command_aliases_of_one_record");
    aliases.make = [](int n) { return ddHostileCommandAliasesPackage(n, aliasedItems(n), false); };
    aliases.benchmarkN = 4000;
    aliases.testN = 64;
    aliases.importsCommands = true;

    // Copying the first shape keeps its sizes and its importsCommands flag; only the name and the
    // builder are replaced, so the two differ in their field names alone.
    DdHostileShape fillerAliases = aliases;
    fillerAliases.name = QStringLiteral("command_aliases_of_filler_fields");
    fillerAliases.make = [](int n) { return ddHostileCommandAliasesPackage(n, aliasedItems(n), true); };

    DdHostileShape methods;
    methods.name = QStringLiteral("methods_sending_one_command");
    methods.make = [](int n) { return ddHostileMethodsOfOneCommandPackage(n, 1); };
    methods.benchmarkN = 20000;
    methods.testN = 500;
    methods.importsCommands = true;

    DdHostileShape methodsAndCommands = methods;
    methodsAndCommands.name = QStringLiteral("methods_and_commands_of_one_number");
    methodsAndCommands.make = [](int n) { return ddHostileMethodsOfOneCommandPackage(n, n); };
    // Both counts grow with n here, so the sizes are set well below the 20 000 inherited from the
    // shape with one command.
    methodsAndCommands.benchmarkN = 2000;
    methodsAndCommands.testN = 200;

    DdHostileShape readsAndWrites;
    readsAndWrites.name = QStringLiteral("reads_beside_masked_writes");
    readsAndWrites.make = [](int n) { return ddHostileReadsBesideMaskedWritesPackage(n, n); };
    readsAndWrites.benchmarkN = 10000;
    readsAndWrites.testN = 300;
    readsAndWrites.importsCommands = true;
    // Past about 15 000 pairs the import costs more work than the package's bytes allow.
    readsAndWrites.workRefusedFrom = 20000;

    DdHostileShape windows;
    windows.name = QStringLiteral("commands_of_own_item_windows");
    windows.make = [](int n) { return ddHostileCommandsOfOwnItemWindowsPackage(n, 250); };
    // With 250 records of 250 items every record has its own window start, so the mask stays 1
    // throughout; windows repeat only from the 251st record.
    windows.benchmarkN = 250;
    windows.testN = 40;
    windows.importsCommands = true;

    DdHostileShape menus;
    menus.name = QStringLiteral("menus_listing_many_variables");
    menus.make = [](int n) { return ddHostileMenusListingManyVariablesPackage(n, 4000); };
    // 100 menus of 4 000 variables make 400 000 listed entries from 4 000 variable objects.
    menus.benchmarkN = 100;
    menus.testN = 8;

    // Names of letters, digits and capitals in turn: every character a word of its own for the
    // naming, which looks each up.
    DdHostileShape longNames;
    longNames.name = QStringLiteral("commands_of_long_names");
    longNames.make = [](int n) { return ddHostileCommandsOfLongNamesPackage(n, 4000, QStringLiteral("aB3cD4eF5")); };
    longNames.benchmarkN = 250;
    longNames.testN = 20;
    longNames.importsCommands = true;

    return {aliases, fillerAliases, methods, methodsAndCommands, readsAndWrites, windows, menus, longNames};
}

DdFixturePackage ddHostileManyReplyItemsPackage(int items)
{
    constexpr quint32 kFirstVariableId = 20000;
    DdFixtureFile file;
    // This local list hides the reply() helper, so the record replies with the variables alone,
    // without response code and device status.
    QList<DdFixtureCommandItem> reply;
    for (int i = 0; i < items; ++i) {
        DdFixtureVariable variable;
        const QByteArray number = QByteArray::number(i);
        // The padding shrinks as the number grows, so each name has exactly 100 characters: item 7
        // is 99 times 'v' and "7", item 12 is 98 times 'v' and "12".
        variable.name = QByteArray(100 - number.size(), 'v') + number;
        variable.id = kFirstVariableId + quint32(i);
        variable.typeValue = ddFixtureTypeValue(130, 4);
        file.objects.append(ddFixtureVariableObject(variable));
        reply.append({variable.id, 0});
    }
    file.objects.append(ddFixtureCommandObject("read_many", 4000, 140, 1, {}, reply));
    DdFixturePackage package;
    package.add(QStringLiteral("0101.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}
