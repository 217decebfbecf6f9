/*
 * Composes small DD packages in memory, shaped for situations such as menus that form cycles,
 * methods that send commands, very long texts or large counts. A public builder usually starts
 * from a base such as rangeFile or menuFile and appends objects and blocks to one DdFixtureFile;
 * packageOf then turns the finished file into its .fm8 bytes and a matching .sym. Objects refer to
 * one another by identifier and labels to objects by name, so the enum below ties the parts
 * together. Two builders also write symbol rows that have no compiled object behind them.
 */
#include "dd_workspace_packages.h"

#include <QStringList>

namespace {

// Item identifiers; every one is above 99 and written in two base-128 bytes.
enum : quint32 {
    // Names without a value continue from the one above, so kPvUnit is 16385; a name put in
    // between shifts those after it up to the next explicit value.
    kPv = 16384,
    kPvUnit,
    kUpperRange,
    kLowerRange,
    kAlarmFlags,
    kLoopCurrent,
    kTagText,

    kReadPv = 24576,
    kReadStatus,
    kReadRange,
    kWriteRange,
    kTrimLoop,
    kResetDevice,
    kVendorTagRead,
    kVendorToken,

    kPvMethod = 32768,
    kLoopMethod,
    kRangeDisplayMethod,

    kRootMenu = 40960,
    kProcessMenu,
    kSetupMenu,
    kLoopA,
    kLoopB,

    kRangeDisplay = 45056,
    kRangeList = 49152,

    // The kFirst names are bases to which a builder adds an index. The next higher identifier used
    // in the same package limits how many fit.
    kFirstDiamondMenu = 50000,

    kByteA = 52000,
    kByteB,
    kWordC,
    kLongD,
    kPackedWord,
    kLoopLimit,
    kDampingMode,
    kReadUniqueId = 53000,
    kWriteLayout,
    kWritePacked,
    kWriteLimits,
    kVendorSession,
    kVendorMethod = 54000,
    kDetailMenu,
    // Field i of the wide commands takes 55000 + i, so 1000 fields fit; field 1000 would get
    // 56000, which is kWideWrite.
    kFirstWideVariable = 55000,
    kWideWrite = 56000,
    kWideRead,

    kReadDeviceVars = 57000,
    kReadStatusDetail,
    kVendorCurrentWrite,
    kRangeWriteMethod,
    kSelectMethod,
    kSendingMenu,
    kSampleCount,
    kReadSampleCount,
    kCountInputMethod,

    kLongSelectMethod = 58000,
    kLongAckMethod,
    kLongNamesMenu,
    kBitWord,
    kReadBitWord,
    kWriteBitWord,
    kBitMethod,
    kBitMenu,
    kFirstLongName = 59000,

    kAlikeSelectMethod = 60000,
    kAlikeInputMethod,
    kAlikeMode,

    kBodyMethod = 0x90000,

    kFirstChainMenu = 0x100000,
    kFirstLargeVariable = 0x200000,
    // Each group of variables takes two identifiers, for a read and a write command. From here to
    // kLargeMenu there are 0xF0000 = 983040 values, so 491520 groups fit.
    kFirstLargeCommand = 0x300000,
    kFirstLongMethod = 0x380000,
    kLargeMenu = 0x3F0000,
    kMethodMenu,
    kFirstRerangeDisplay = 0x400000,
    kFirstRerangeMethod = 0x500000,
    kFirstRepeatedDisplay = 0x600000,
    kFirstManyCommand = 0x700000,
    kFirstGridMenu = 0x800000,
    kFirstGridVariable = 0x900000,
    kFirstGraphMenu = 0xA00000,
};

// Response code and device status, the first two items of every reply.
constexpr quint32 kResponseCodeItem = 150;
constexpr quint32 kDeviceStatusItem = 151;

// A language with an empty text gets no entry at all, so a label can exist in English only, in
// Chinese only or in both.
DdFixtureTexts texts(const QString& english, const QString& chinese = QString())
{
    DdFixtureTexts result;
    if (!english.isEmpty())
        result.append({QStringLiteral("en"), english});
    if (!chinese.isEmpty())
        result.append({QStringLiteral("zh"), chinese});
    return result;
}

DdFixtureHeader header(quint8 deviceRevision, quint8 ddRevision)
{
    DdFixtureHeader h;
    h.manufacturerId = kDdWorkspaceManufacturer;
    h.deviceType = kDdWorkspaceDeviceType;
    h.deviceRevision = deviceRevision;
    h.ddRevision = ddRevision;
    return h;
}

// Type codes 134 and 135 also get enumCodes, two values for 134 and one for 135. A variable that
// needs a bound, a unit, a default or other enumeration values is built directly from
// DdFixtureVariable instead.
void addVariable(DdFixtureFile* file, const QByteArray& name, quint32 id, quint8 typeCode, int size)
{
    DdFixtureVariable v;
    v.name = name;
    v.id = id;
    v.typeValue = ddFixtureTypeValue(typeCode, size);
    if (typeCode == 134)
        v.enumCodes = {32, 33};
    if (typeCode == 135)
        v.enumCodes = {32};
    file->objects.append(ddFixtureVariableObject(v));
}

void addVariables(DdFixtureFile* file)
{
    addVariable(file, "pv", kPv, 132, 4);
    addVariable(file, "pv_unit", kPvUnit, 134, 1);
    addVariable(file, "range_upper", kUpperRange, 132, 4);
    addVariable(file, "range_lower", kLowerRange, 132, 4);
    addVariable(file, "alarm_flags", kAlarmFlags, 135, 1);
    addVariable(file, "loop_current", kLoopCurrent, 132, 4);
    addVariable(file, "tag_text", kTagText, 10, 6);
}

QList<DdFixtureCommandItem> items(std::initializer_list<quint32> ids)
{
    QList<DdFixtureCommandItem> list;
    for (quint32 id : ids)
        list.append({id, 0});
    return list;
}

// Puts items 150 and 151 in front: reply({kPv}) gives 150, 151, 16384, and reply({}) still gives
// the two. Builders whose list is made at run time cannot pass it as an initializer list and
// prepend the pair themselves.
QList<DdFixtureCommandItem> reply(std::initializer_list<quint32> ids)
{
    QList<DdFixtureCommandItem> list = items({kResponseCodeItem, kDeviceStatusItem});
    list.append(items(ids));
    return list;
}

void addCommand(DdFixtureFile* file, const QByteArray& name, quint32 id, int number, int operation,
                const QList<DdFixtureCommandItem>& request, const QList<DdFixtureCommandItem>& response)
{
    file->objects.append(ddFixtureCommandObject(name, id, number, operation, request, response));
}

// Read 1, read 15 and write 35: the commands every package of this file has.
void addRangeCommands(DdFixtureFile* file)
{
    addCommand(file, "read_pv", kReadPv, 1, 1, {}, reply({kPvUnit, kPv}));
    addCommand(file, "read_range_values", kReadRange, 15, 1, {}, reply({kPvUnit, kUpperRange, kLowerRange}));
    addCommand(file, "write_range_values", kWriteRange, 35, 2, items({kPvUnit, kUpperRange, kLowerRange}),
               reply({kPvUnit, kUpperRange, kLowerRange}));
}

void addCommands(DdFixtureFile* file)
{
    addRangeCommands(file);
    addCommand(file, "read_status", kReadStatus, 48, 1, {}, reply({kAlarmFlags}));
    addCommand(file, "trim_loop_current", kTrimLoop, 45, 3, items({kLoopCurrent}), reply({kLoopCurrent}));
    addCommand(file, "reset_device", kResetDevice, 42, 3, {}, reply({}));
    addCommand(file, "vendor_tag_read", kVendorTagRead, 130, 1, {}, reply({kTagText}));
    // Number and operation are both -1 and both lists are empty: the case of a command without a
    // number.
    addCommand(file, "vendor_token", kVendorToken, -1, -1, {}, {});
}

// Entries have the same form whatever their target, so an entry does not say whether it names a
// menu, a method, a variable or a command; only the identifier leads to that.
DdFixtureItemRef ref(quint32 id)
{
    return DdFixtureItemRef{0x0C, id, 2, QByteArray()};
}

// Stores identifiers only, so a menu may list objects that are added later, as root_menu does with
// process_menu. Nothing here checks that they exist; that is up to the caller.
void addMenu(DdFixtureFile* file, const QByteArray& name, quint32 id, const QList<quint32>& itemIds)
{
    DdFixtureGroup menu;
    menu.name = name;
    menu.id = id;
    for (quint32 itemId : itemIds)
        menu.items.append(ref(itemId));
    file->objects.append(ddFixtureMenuObject(menu));
}

void addMethod(DdFixtureFile* file, const QByteArray& name, quint32 id, const QByteArray& statements)
{
    DdFixtureMethod method;
    method.name = name;
    method.id = id;
    method.body = ddFixtureMethodSourceText(statements);
    file->objects.append(ddFixtureMethodObject(method));
}

// The block is tied to its object by name, without an identifier, so the name must be spelled
// exactly as in the object.
void addLabel(DdFixtureFile* file, const QByteArray& name, const DdFixtureTexts& labelTexts)
{
    file->blocks.append(ddFixtureLabelBlock(name, labelTexts));
}

// The dictionary every compiled file here carries.
void addTables(DdFixtureFile* file)
{
    file->blocks.append(ddFixtureDictionaryBlock({texts(QStringLiteral("Primary value"), QStringLiteral("主变量"))}));
}

void addVariableLabels(DdFixtureFile* file)
{
    addLabel(file, "pv", texts(QStringLiteral("Pressure"), QStringLiteral("压力")));
    addLabel(file, "tag_text", texts(QStringLiteral("Tag"), QStringLiteral("位号")));
}

// Revision 03/01 with the workspace variables.
DdFixtureFile variablesFile()
{
    DdFixtureFile file;
    file.header = header(3, 1);
    addVariables(&file);
    return file;
}

// Revision 03/01 with the workspace variables and the commands that read and write them.
DdFixtureFile commandsFile()
{
    DdFixtureFile file = variablesFile();
    addCommands(&file);
    return file;
}

// Extra entries go to the end of root_menu, and the caller must add the objects behind them. The
// returned file already has its dictionary and labels, so builders that start from it do not call
// addTables again.
DdFixtureFile menuFile(const QList<quint32>& extraRootEntries = {})
{
    DdFixtureFile file = commandsFile();
    addMethod(&file, "pv_method", kPvMethod, "send(1);");
    // Two different commands in one method, whereas range_display_check sends command 15 twice, so
    // a list of distinct commands has one entry there.
    addMethod(&file, "loop_method", kLoopMethod, "send(48);\nsend(1);");
    addMethod(&file, "range_display_check", kRangeDisplayMethod, "send(15);\nsend(15);");

    addMenu(&file, "root_menu", kRootMenu,
            QList<quint32>{kProcessMenu, kSetupMenu, kLoopMethod, kPv, kReadStatus} + extraRootEntries);
    addMenu(&file, "process_menu", kProcessMenu, {kPvMethod, kPv, kPvUnit, kReadPv, kLoopCurrent});
    // process_menu is reached from root_menu and again from here, and loop_a and loop_b list each
    // other. A walk must remember the menus on its path, or it never ends.
    addMenu(&file, "setup_menu", kSetupMenu, {kProcessMenu, kLoopA, kRangeList, kRangeDisplay, kUpperRange, kResetDevice});
    addMenu(&file, "loop_a", kLoopA, {kLoopB, kLowerRange});
    addMenu(&file, "loop_b", kLoopB, {kLoopA, kTagText});

    DdFixtureGroup display;
    display.name = "range_display";
    display.id = kRangeDisplay;
    // Both entries lead to the upper range: the first directly, the second through the collection,
    // which adds the lower range.
    display.items = {{0x04, kUpperRange, 2, {}}, {0x02, kRangeList, 2, {}}};
    file.objects.append(ddFixtureEditDisplayObject(display));

    DdFixtureObject collection = ddFixtureObject(QStringLiteral("collection"), kRangeList, "range");
    collection.afterName.append(DdFixtureAttribute::tagged(0x05, ddFixtureItemRefs({ref(kUpperRange), ref(kLowerRange)})));
    file.objects.append(collection);

    addTables(&file);
    addVariableLabels(&file);
    // One label in English only, one in both languages and one in Chinese only; loop_a and loop_b
    // have none.
    addLabel(&file, "root_menu", texts(QStringLiteral("Device")));
    addLabel(&file, "process_menu", texts(QStringLiteral("Process variables"), QStringLiteral("过程变量")));
    addLabel(&file, "setup_menu", texts(QString(), QStringLiteral("组态")));
    return file;
}

// The symbol table of a file, with "std" on the standard commands.
QByteArray symbolTable(const DdFixtureFile& file)
{
    // The rows come from the objects in the file, so this must run after the last object is added.
    // The two names below get the annotation; the range commands stay without.
    QList<DdFixtureSymbolRow> rows = ddFixtureSymbolRows(file);
    for (DdFixtureSymbolRow& row : rows) {
        if (row.name == QLatin1String("read_pv") || row.name == QLatin1String("read_status"))
            row.annotation = QStringLiteral("std");
    }
    return ddFixtureSymbolTable(rows);
}

// The base name has to agree with the header: device revision 3 and DD revision 1 make "0301". The
// file is written out here, so later changes to it no longer reach the package.
DdFixturePackage packageOf(const QString& baseName, const DdFixtureFile& file)
{
    DdFixturePackage package;
    package.add(baseName + QStringLiteral(".fm8"), ddFixtureFileBytes(file));
    package.add(baseName + QStringLiteral(".sym"), symbolTable(file));
    return package;
}

// The package of `file` with `menu` (of that id) listing `entries`, and root_menu listing it.
DdFixturePackage packageWithMenu(DdFixtureFile file, const QByteArray& menu, quint32 menuId,
                                 const QList<quint32>& entries)
{
    // Works on its own copy of the caller's file, which must not have a root_menu yet, since one
    // is added here.
    addMenu(&file, menu, menuId, entries);
    addMenu(&file, "root_menu", kRootMenu, {menuId});
    addTables(&file);
    return packageOf(QStringLiteral("0301"), file);
}

// Revision 03/01 with the variables and the range commands of ddWorkspaceMenuPackage.
DdFixtureFile rangeFile()
{
    DdFixtureFile file = variablesFile();
    addRangeCommands(&file);
    return file;
}

}  // namespace

DdFixturePackage ddWorkspaceMenuPackage()
{
    return packageOf(QStringLiteral("0301"), menuFile());
}

DdFixturePackage ddWorkspaceMethodPackage(const QByteArray& statements)
{
    DdFixtureFile file = commandsFile();
    addMethod(&file, "body_method", kBodyMethod, statements);
    addMenu(&file, "root_menu", kRootMenu, {kBodyMethod, kPv});
    addTables(&file);
    addVariableLabels(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceCommandsOnlyPackage()
{
    DdFixtureFile file = commandsFile();
    addTables(&file);
    addVariableLabels(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceUnreadableHeaderPackage()
{
    DdFixturePackage package = ddWorkspaceMenuPackage();
    for (auto& file : package.files) {
        // Only the first byte of the compiled file changes. Its length and the .sym stay as they
        // are, so the symbol table still lists the same objects.
        if (file.first.endsWith(QLatin1String(".fm8")))
            file.second[0] = char(0x00);
    }
    return package;
}

DdFixturePackage ddWorkspaceTwoRevisionPackage()
{
    DdFixturePackage package;
    // Both revisions carry the same names and identifiers, so a lookup must include the revision
    // to tell 0501 from 0502.
    for (quint8 ddRevision : {quint8(1), quint8(2)}) {
        DdFixtureFile file;
        file.header = header(5, ddRevision);
        addVariables(&file);
        addRangeCommands(&file);
        addMenu(&file, "root_menu", kRootMenu, {kPv, kReadPv});
        addTables(&file);
        const DdFixturePackage one = packageOf(QStringLiteral("05%1").arg(ddRevision, 2, 10, QLatin1Char('0')), file);
        package.files.append(one.files);
    }
    return package;
}

DdFixturePackage ddWorkspaceDiamondPackage(int levels)
{
    DdFixtureFile file = rangeFile();
    // The root takes 50000 and level 1 starts at 50002, so 50001 stays unused; level 3, side 1 is
    // 50000 + 7 = 50007. The root lists level 1 in any case, so `levels` must be at least 1. The
    // top menu is diamond_root; this package has no root_menu.
    const auto menuId = [](int level, int side) { return kFirstDiamondMenu + quint32(2 * level + side); };
    addMenu(&file, "diamond_root", kFirstDiamondMenu, {menuId(1, 0), menuId(1, 1)});
    for (int level = 1; level <= levels; ++level) {
        for (int side = 0; side < 2; ++side) {
            QList<quint32> entries;
            // With 3 levels there are 7 menus, but 2 * 2 * 2 = 8 routes from the root to the last
            // level.
            if (level < levels)
                entries = {menuId(level + 1, 0), menuId(level + 1, 1)};
            entries.append(kPv);
            const QByteArray name = QStringLiteral("diamond_%1_%2").arg(level).arg(side == 0 ? 'a' : 'b').toLatin1();
            addMenu(&file, name, menuId(level, side), entries);
        }
    }
    addTables(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceMenuGridPackage(int menus, int variables)
{
    DdFixtureFile file = rangeFile();
    QList<quint32> variableIds;
    for (int j = 0; j < variables; ++j) {
        const quint32 id = kFirstGridVariable + quint32(j);
        addVariable(&file, "grid_value_" + QByteArray::number(j), id, 131, 1);
        variableIds.append(id);
    }
    QList<quint32> menuIds;
    for (int i = 0; i < menus; ++i) {
        // The base itself is the identifier of root_menu, so the grid starts one above it. All
        // grid menus list the same variables: 3 menus and 4 variables give 12 entries for 4
        // objects.
        const quint32 id = kFirstGridMenu + 1 + quint32(i);
        addMenu(&file, "grid_menu_" + QByteArray::number(i), id, variableIds);
        menuIds.append(id);
    }
    addMenu(&file, "root_menu", kFirstGridMenu, menuIds);
    addTables(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceCompleteMenuGraphPackage(int menus)
{
    DdFixtureFile file = rangeFile();
    // Follows directly after the last graph menu: 3 menus take base + 1 to base + 3, and the
    // target gets base + 4.
    const quint32 target = kFirstGraphMenu + 1 + quint32(menus);
    QList<quint32> all;
    for (int i = 0; i < menus; ++i)
        all.append(kFirstGraphMenu + 1 + quint32(i));
    for (int i = 0; i < menus; ++i) {
        QList<quint32> entries;
        for (const quint32 id : std::as_const(all)) {
            if (id != all.at(i))
                entries.append(id);
        }
        // Only the last menu lists the target, behind all its other entries, so a depth-first
        // search in list order meets the other menus first. Without a record of visited menus, the
        // number of routes grows with the factorial of `menus`.
        if (i == menus - 1)
            entries.append(target);
        addMenu(&file, "graph_menu_" + QByteArray::number(i), all.at(i), entries);
    }
    addMenu(&file, "target_menu", target, {kPv});
    addMenu(&file, "root_menu", kFirstGraphMenu, all);
    addTables(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceMenuChainPackage(int levels)
{
    DdFixtureFile file = rangeFile();
    const auto chainName = [](int level) {
        // Level 0 is root_menu, so `levels` = 3 gives four menus: root_menu, m_1, m_2 and m_3. The
        // next level is listed before pv, and the last menu lists pv alone.
        return level == 0 ? QByteArray("root_menu") : QByteArray("m_") + QByteArray::number(level);
    };
    for (int level = 0; level <= levels; ++level) {
        QList<quint32> entries;
        if (level < levels)
            entries.append(kFirstChainMenu + quint32(level + 1));
        entries.append(kPv);
        addMenu(&file, chainName(level), kFirstChainMenu + quint32(level), entries);
    }
    addTables(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceDetailPackage()
{
    DdFixtureFile file = variablesFile();
    addVariable(&file, "byte_a", kByteA, 131, 1);
    addVariable(&file, "byte_b", kByteB, 131, 1);
    addVariable(&file, "word_c", kWordC, 131, 2);
    addVariable(&file, "long_d", kLongD, 131, 4);
    addVariable(&file, "packed_word", kPackedWord, 131, 2);

    DdFixtureVariable limit;
    // Gets a lower bound of 0 but no upper one. Its unit code 39 matches the unit entry added near
    // the end of this function.
    limit.name = "loop_limit";
    limit.id = kLoopLimit;
    limit.typeValue = ddFixtureTypeValue(132, 4);
    limit.minValue = 0.0;
    limit.unitCode = 39;
    file.objects.append(ddFixtureVariableObject(limit));

    DdFixtureVariable damping;
    damping.name = "damping_mode";
    damping.id = kDampingMode;
    damping.typeValue = ddFixtureTypeValue(134, 1);
    // The default 3 equals the first number of two entries, so looking it up finds two candidates.
    damping.defaultValue = 3.0;
    damping.enumValues = {{1, 2}, {3, 3}, {3, 4}};
    file.objects.append(ddFixtureVariableObject(damping));

    addRangeCommands(&file);
    // Number 0 is a real command number, so a test for a missing number must not treat zero as
    // missing.
    addCommand(&file, "read_unique_identifier", kReadUniqueId, 0, 1, {}, reply({kPv}));
    // Fields of 1, 2 and 4 bytes, 7 in all: since the sizes differ, a wrong order or width shifts
    // the fields behind it.
    addCommand(&file, "write_layout", kWriteLayout, 129, 2, items({kByteA, kWordC, kLongD}),
               reply({kByteA, kWordC, kLongD}));
    // The third item is the only one with a second value other than 0: 0x0F00 covers bits 8 to 11
    // of the two-byte packed_word.
    addCommand(&file, "write_packed", kWritePacked, 131, 2,
               {{kByteA, 0}, {kByteB, 0}, {kPackedWord, 0x0F00}}, reply({}));
    addCommand(&file, "write_limits", kWriteLimits, 132, 2, items({kLoopLimit, kDampingMode}),
               reply({kLoopLimit, kDampingMode}));
    addCommand(&file, "vendor_session", kVendorSession, 130, 1, {}, reply({kTagText}));
    addCommand(&file, "vendor_token", kVendorToken, -1, -1, {}, {});
    // Sends command 130 twice with different second arguments, one written in decimal and one in
    // hexadecimal (0x10 is 16), so a reader has to take both notations.
    addMethod(&file, "vendor_session_method", kVendorMethod,
              "send_command_trans(130, 5);\nsend_command_trans(130, 0x10);");
    // root_menu has another identifier here than in menuFile, so code that works on all these
    // packages must find it by name.
    addMenu(&file, "root_menu", kDetailMenu, {kVendorMethod, kLoopLimit, kDampingMode, kWriteLimits});

    file.blocks.append(ddFixtureDictionaryBlock({texts(QStringLiteral("Primary value"), QStringLiteral("主变量")),
                                                 texts(QStringLiteral("Fast")), texts(QStringLiteral("Slow")),
                                                 texts(QStringLiteral("Slower"))}));
    file.blocks.append(ddFixtureUnitEntry(39, "milliamperes", texts(QStringLiteral("mA"))));
    addVariableLabels(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceWideCommandPackage(int fields)
{
    DdFixtureFile file;
    file.header = header(3, 1);
    QList<DdFixtureCommandItem> request;
    for (int i = 0; i < fields; ++i) {
        const quint32 id = kFirstWideVariable + quint32(i);
        const QByteArray name = QStringLiteral("wide_field_%1").arg(i).toLatin1();
        // Field sizes repeat in fours as 4, 1, 2 and 4 bytes, so four fields take 11 bytes and
        // eight take 22.
        if (i % 4 == 1)
            addVariable(&file, name, id, 134, 1);
        else
            addVariable(&file, name, id, i % 4 == 2 ? 131 : 132, i % 4 == 2 ? 2 : 4);
        request.append({id, 0});
    }
    addCommand(&file, "write_wide_block", kWideWrite, 140, 2, request, reply({}));
    QList<DdFixtureCommandItem> response = items({kResponseCodeItem, kDeviceStatusItem});
    response.append(request);
    addCommand(&file, "read_wide_block", kWideRead, 141, 1, {}, response);
    addTables(&file);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceSendingPackage()
{
    DdFixtureFile file = menuFile({kSendingMenu});
    addCommand(&file, "read_device_vars", kReadDeviceVars, 9, 1, {}, reply({kPvUnit, kPv}));
    // Shares number 48 with read_status but has a request item, so the number in loop_method's
    // send(48) alone does not tell which of the two is meant.
    addCommand(&file, "read_status_detail", kReadStatusDetail, 48, 1, items({kAlarmFlags}), reply({kAlarmFlags}));
    addCommand(&file, "vendor_current_write", kVendorCurrentWrite, 140, 2, items({kLoopCurrent}), reply({kLoopCurrent}));
    addMethod(&file, "range_write_method", kRangeWriteMethod, "send(35);");
    // The choice A occurs twice, so its text alone does not tell which position was picked.
    addMethod(&file, "select_method", kSelectMethod, "m = SELECT_FROM_LIST(\"Pick\", \"A;B;A\");");
    addVariable(&file, "sample_count", kSampleCount, 131, 2);
    addCommand(&file, "read_sample_count", kReadSampleCount, 141, 1, {}, reply({kSampleCount}));
    // %1 becomes the identifier of sample_count, 57006, so the link from the method to that
    // variable stands only in the source text.
    addMethod(&file, "count_input_method", kCountInputMethod,
              QStringLiteral("_get_dev_var_value(\"Count\", 0, %1);\nACKNOWLEDGE(\"Go on?\");").arg(kSampleCount).toLatin1());
    addMenu(&file, "sending_menu", kSendingMenu,
            {kRangeWriteMethod, kSelectMethod, kPvMethod, kCountInputMethod, kUpperRange, kLoopCurrent, kPv});
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceLargeMenuPackage(int variables, int fieldsPerCommand)
{
    DdFixtureFile file = rangeFile();
    QList<quint32> entries;
    QList<DdFixtureCommandItem> group;
    int groups = 0;
    // Adds one read and one write command for the collected group, then empties it for the next.
    // All groups share the numbers 130 and 35, so only name and identifier tell them apart; 35 is
    // also the number of write_range_values.
    const auto addGroupCommands = [&file, &group, &groups]() {
        const int g = groups++;
        const quint32 id = kFirstLargeCommand + quint32(2 * g);
        QList<DdFixtureCommandItem> response = items({kResponseCodeItem, kDeviceStatusItem});
        response.append(group);
        addCommand(&file, QStringLiteral("large_read_%1").arg(g).toLatin1(), id, 130, 1, {}, response);
        addCommand(&file, QStringLiteral("large_write_%1").arg(g).toLatin1(), id + 1, 35, 2, group, response);
        group.clear();
    };
    for (int i = 0; i < variables; ++i) {
        const quint32 id = kFirstLargeVariable + quint32(i);
        const QByteArray name = QStringLiteral("large_var_%1").arg(i).toLatin1();
        switch (i % 3) {
        case 0:
            addVariable(&file, name, id, 132, 4);
            break;
        case 1:
            addVariable(&file, name, id, 134, 1);
            break;
        default:
            addVariable(&file, name, id, 131, 2);
            break;
        }
        entries.append(id);
        group.append({id, 0});
        // 10 variables at 4 per command give groups of 4, 4 and 2, thus six commands; the short
        // rest is handled after the loop. A size of 0 or less never matches, so all variables then
        // land in that one last group.
        if (group.size() == fieldsPerCommand)
            addGroupCommands();
    }
    if (!group.isEmpty())
        addGroupCommands();
    return packageWithMenu(file, "large_menu", kLargeMenu, entries);
}

DdFixturePackage ddWorkspaceLongMethodsPackage(int methods, int bodyBytes)
{
    DdFixtureFile file = rangeFile();
    QList<quint32> entries;
    for (int m = 0; m < methods; ++m) {
        QByteArray statements;
        const QByteArray assignment = QStringLiteral("step_%1 = step_%1 + 1;\n").arg(m).toLatin1();
        statements.reserve(bodyBytes + assignment.size() + 16);
        statements += QStringLiteral("step_%1 = 0;\n").arg(m).toLatin1();
        // Fills to at least bodyBytes and overshoots by less than one assignment. For method 0 and
        // 100 bytes, the first line has 12 bytes, five assignments of 21 bring it to 117, and the
        // closing send makes 125. The reserve above covers this.
        while (statements.size() < bodyBytes)
            statements += assignment;
        statements += "send(1);";
        const quint32 id = kFirstLongMethod + quint32(m);
        addMethod(&file, QStringLiteral("long_method_%1").arg(m).toLatin1(), id, statements);
        entries.append(id);
    }
    return packageWithMenu(file, "method_menu", kMethodMenu, entries);
}

DdFixturePackage ddWorkspaceLongTextPackage(int length, int variables)
{
    DdFixtureFile file = menuFile({kLongSelectMethod, kLongAckMethod, kLongNamesMenu});
    QByteArray prompt;
    while (prompt.size() < length)
        prompt += "Choose a value ";
    // Cut to exactly `length` characters. The prompt has spaces where a line can break; the text
    // below is a single word of the same length and has none.
    prompt.truncate(length);
    const QByteArray unbroken(length, 'w');
    addMethod(&file, "long_select_method", kLongSelectMethod,
              "m = SELECT_FROM_LIST(\"" + prompt + "\", \"A;" + unbroken + "\");");
    addMethod(&file, "long_ack_method", kLongAckMethod, "ACKNOWLEDGE(\"" + unbroken + "\");");
    QList<quint32> entries;
    for (int i = 0; i < variables; ++i) {
        QByteArray name = "long_" + QByteArray::number(i) + "_";
        // The number stands before the filler, so the names stay distinct. Length 20 puts 13
        // filler characters behind "long_0_"; when `length` is shorter than that prefix, none are
        // added and the name is longer than `length`.
        name += QByteArray(qMax(0, length - int(name.size())), 'n');
        addVariable(&file, name, kFirstLongName + quint32(i), 131, 2);
        entries.append(kFirstLongName + quint32(i));
    }
    addMenu(&file, "long_names_menu", kLongNamesMenu, entries);
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceAlikeChoicesPackage(int prefix)
{
    QByteArray common;
    while (common.size() < prefix)
        common += "Output mode of the loop current ";
    // The phrase has 32 characters, so a prefix of 40 holds it once plus "Output m". The texts
    // built from it differ only behind that point, so when they are cut at `prefix` or earlier
    // they all look the same.
    common.truncate(prefix);
    DdFixtureFile file;
    file.header = header(3, 1);
    DdFixtureVariable mode;
    mode.name = "alike_mode";
    mode.id = kAlikeMode;
    mode.typeValue = ddFixtureTypeValue(134, 1);
    mode.defaultValue = 2.0;
    mode.enumValues = {{1, 0}, {2, 1}, {3, 2}};
    file.objects.append(ddFixtureVariableObject(mode));
    addMethod(&file, "alike_select_method", kAlikeSelectMethod,
              "m = SELECT_FROM_LIST(\"Pick\", \"" + common + "first;" + common + "second\");");
    addMethod(&file, "alike_input_method", kAlikeInputMethod,
              "_get_dev_var_value(\"Mode\", 0, " + QByteArray::number(kAlikeMode) + ");");
    addMenu(&file, "root_menu", kRootMenu, {kAlikeSelectMethod, kAlikeInputMethod, kAlikeMode});
    file.blocks.append(ddFixtureDictionaryBlock({texts(QString::fromLatin1(common + "first")),
                                                 texts(QString::fromLatin1(common + "second")),
                                                 texts(QString::fromLatin1(common + "third"))}));
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceBitFieldPackage(int masks, int size)
{
    DdFixtureFile file = menuFile({kBitMenu});
    addVariable(&file, "bit_word", kBitWord, 131, size);
    addCommand(&file, "read_bit_word", kReadBitWord, 141, 1, {}, reply({kBitWord}));
    addCommand(&file, "write_bit_word", kWriteBitWord, 140, 2, items({kBitWord}), reply({kBitWord}));
    QByteArray body = "v = _ivar_value(" + QByteArray::number(kBitWord) + ");\n";
    // The masks are consecutive integers, not single bits, so they overlap: 3 shares a bit with 1
    // and with 2. The method names bit_word by its identifier in the text and is listed in no
    // menu.
    for (int mask = 1; mask <= masks; ++mask)
        body += "if ((v & " + QByteArray::number(mask) + ") == 1) { x = 1; }\n";
    addMethod(&file, "bit_method", kBitMethod, body);
    addMenu(&file, "bit_menu", kBitMenu, {kBitWord});
    return packageOf(QStringLiteral("0301"), file);
}

DdFixturePackage ddWorkspaceRerangePackage(int displays, int methods, int repeats)
{
    QList<DdFixtureSymbolRow> rows;
    const auto addRow = [&rows](const char* kind, const QString& name, quint32 id) {
        rows.append({QString::fromLatin1(kind), name, QString(), id, QString()});
    };
    for (int i = 0; i < displays; ++i)
        addRow("edit-display", QStringLiteral("rerange_%1").arg(i), kFirstRerangeDisplay + quint32(i));
    for (int i = 0; i < methods; ++i)
        addRow("method", QStringLiteral("rerange_m_%1").arg(i), kFirstRerangeMethod + quint32(i));
    DdFixturePackage package;
    // Without repeats the package holds symbol rows alone and no compiled file. Otherwise the rows
    // for displays and methods go into the .sym, behind the rows of the file's own objects.
    if (repeats <= 0) {
        package.add(QStringLiteral("symbols.txt"), ddFixtureSymbolTable(rows));
        return package;
    }
    // A menu lists an item once; one display under many identifiers is listed again under each.
    QList<quint32> entries;
    for (int i = 0; i < repeats; ++i) {
        entries.append(kFirstRepeatedDisplay + quint32(i));
        addRow("edit-display", QStringLiteral("rerange_display"), entries.last());
    }
    DdFixtureFile file = menuFile();
    // The root_menu from menuFile is taken out first, because the new one has the same name and
    // identifier and the file would hold both. The repeated displays get symbol rows but no object
    // in the compiled file.
    file.objects.removeIf([](const DdFixtureObject& object) { return object.id == kRootMenu; });
    addMenu(&file, "root_menu", kRootMenu, entries);
    package.add(QStringLiteral("0301.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0301.sym"), symbolTable(file) + ddFixtureSymbolTable(rows));
    return package;
}

DdFixturePackage ddWorkspaceManyCommandsPackage(int commands)
{
    QList<DdFixtureSymbolRow> rows;
    // These commands are known by name and identifier only, with no compiled record: index 5 is
    // cmd_5 with identifier 0x700005.
    for (int i = 0; i < commands; ++i)
        rows.append({QStringLiteral("command"), QStringLiteral("cmd_%1").arg(i), QString(), kFirstManyCommand + quint32(i), QString()});
    DdFixturePackage package;
    package.add(QStringLiteral("symbols.txt"), ddFixtureSymbolTable(rows));
    return package;
}

DdFixturePackage ddSmallDevicePackage(quint16 deviceType)
{
    DdFixtureFile file;
    // Only the device type is set; the rest of the header keeps the defaults of DdFixtureFile.
    file.header.deviceType = deviceType;
    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    file.objects.append(ddFixtureVariableObject(pressure));
    file.objects.append(ddFixtureObject(QStringLiteral("command"), 42, "read_pv"));
    DdFixturePackage package;
    // Device type 26 gives the folder device001a. A folder per type keeps the equal file names
    // apart when packages of several types are joined.
    const QString folder = QStringLiteral("device%1").arg(deviceType, 4, 16, QLatin1Char('0'));
    package.add(folder + QStringLiteral("/0101.fm8"), ddFixtureFileBytes(file));
    package.add(folder + QStringLiteral("/symbols.txt"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}
