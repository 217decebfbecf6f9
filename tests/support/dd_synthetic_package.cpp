/*
 * Builds DD packages in memory from a few size parameters, or from fixed records for the variety
 * package, without any randomness, so equal parameters describe equal content. Small helpers turn
 * an index into a name, an id and a record; since ids are a base plus the index, records refer to
 * each other by arithmetic and need no lookup. The package functions collect records and blocks in
 * a DdFixtureFile, have the fixture writer turn it into bytes, and add matching symbol tables. The
 * loaded catalog at the end sends one such package through a temporary directory and keeps the
 * result for the whole process.
 */
#include "dd_synthetic_package.h"

#include "dd_catalog.h"

#include <QString>
#include <QTemporaryDir>

namespace {

// The gaps between these bases limit how many records of a kind fit before ids collide: 0x2000
// variables, then 0x1000 commands and 0x1000 menus when methods are present as well.
constexpr quint32 kFirstVariableId = 0x4000;
constexpr quint32 kFirstCommandId = 0x6000;
constexpr quint32 kFirstMenuId = 0x7000;
constexpr quint32 kFirstMethodId = 0x8000;

QByteArray variableName(int i)
{
    return QByteArray("device_variable_") + QByteArray::number(i);
}

// Every third name says "write"; command() uses the same i % 3 test to choose the operation, so
// the two must change together.
QByteArray commandName(int i)
{
    return QByteArray(i % 3 == 0 ? "write_setting_" : "read_value_") + QByteArray::number(i);
}

QByteArray menuName(int i)
{
    return QByteArray("menu_page_") + QByteArray::number(i);
}

QByteArray methodName(int i)
{
    return QByteArray("method_procedure_") + QByteArray::number(i);
}

// The English text of a dictionary run sits at the even ordinal 2 * run, the Chinese one after it.
DdFixtureTexts dictionaryRun(int run, int revisionIndex)
{
    // The revision number in the text makes the dictionaries of two revisions differ, even though
    // their records are built from the same indexes.
    const QString english = QStringLiteral(
        "Synthetic text %1 of revision %2: a description of a measured value, its limits and the "
        "conditions under which the operator may change it on a running plant")
                                .arg(run)
                                .arg(revisionIndex + 1);
    const QString chinese = QStringLiteral("合成文本 %1（版本 %2）：测量值说明、限值以及操作员可以修改它的条件")
                                .arg(run)
                                .arg(revisionIndex + 1);
    return {{QStringLiteral("en"), english}, {QStringLiteral("zh"), chinese}};
}

// The index alone chooses the type, in a cycle of six, so a package with six or more variables has
// each of them.
DdFixtureVariable variable(int i, int runs)
{
    DdFixtureVariable v;
    v.name = variableName(i);
    v.id = kFirstVariableId + quint32(i);
    // Label ordinals stay below the limit of the two-byte marker number.
    const int labelRuns = qMax(1, qMin(runs - 1, 8000));
    // With runs = 5, labelRuns is 4 and variables 0 to 3 take ordinals 2, 4, 6 and 8; variable 4
    // starts again at 2. The cap of 8000 runs keeps the largest ordinal at 16000.
    v.labelOrdinal = 2 * (1 + i % labelRuns);
    switch (i % 6) {
    case 0:
        v.typeValue = ddFixtureTypeValue(130, 2);  // INTEGER
        break;
    case 1:
        v.typeValue = ddFixtureTypeValue(132, 4);  // FLOAT
        // Stays within codes 32 to 39, for which ddSyntheticCompiledFile adds unit entries. As i
        // is odd in this case, only the odd codes occur: variable 1 gets 33, variable 7 gets 39.
        v.unitCode = 32 + i % 8;
        v.minValue = -100.0 - i;
        v.maxValue = 100.0 + i;
        v.defaultValue = 0.5;
        break;
    case 2:
        v.typeValue = ddFixtureTypeValue(134, 1);  // ENUMERATED
        // The second member shares its ordinal with the variable's own label. With labelRuns = 4,
        // variable 2 has label ordinal 6 and members with ordinals 4 and 6.
        v.enumValues = {{0, quint32(2 * (i % labelRuns))}, {1, quint32(2 * (i % labelRuns) + 2)}};
        break;
    case 3:
        v.typeValue = ddFixtureTypeValue(131, 4);  // UNSIGNED
        // These codes, 130 to 133, have unit entries without texts, so such a variable's unit has
        // a name but no translation.
        v.unitCode = 130 + i % 4;
        break;
    case 4:
        v.typeValue = ddFixtureTypeValue(10, 32);  // PACKED_ASCII
        break;
    default:
        v.typeValue = ddFixtureTypeValue(135, 1);  // BIT_ENUMERATED
        v.enumCodes = {32, 33};
        break;
    }
    return v;
}

quint32 variableId(int i, const DdSyntheticPackageShape& params)
{
    // Wrapping keeps each reference on an existing variable however many commands or menus there
    // are. With no variables at all the qMax avoids a division by zero, and the result is the
    // first id, which then has no record.
    return kFirstVariableId + quint32(i % qMax(1, params.variables));
}

// Reads carry the response code and device status (items 150 and 151) and four variables, one of
// them a bit field; writes send two variables and read them back.
DdFixtureCommand command(int i, const DdSyntheticPackageShape& params)
{
    DdFixtureCommand c;
    c.name = commandName(i);
    c.id = kFirstCommandId + quint32(i);
    // Gives 128 to 247 and then repeats, so commands 0 and 120 share a number; the id and name
    // still tell them apart.
    c.number = 128 + i % 120;
    c.wideNumber = true;  // numbers of 128 and up need the two-byte form
    const bool write = i % 3 == 0;
    c.operationCode = write ? 2 : 1;
    // Each command starts four variables after the one before it. With 6 variables, command 1
    // covers indexes 4, 5, 0 and 1.
    const quint32 a = variableId(4 * i, params);
    const quint32 b = variableId(4 * i + 1, params);
    if (write) {
        // The same two variables stand in both lists; the second list puts items 150 and 151
        // before them.
        c.itemLists = {{{a, 0}, {b, 0}}, {{150, 0}, {151, 0}, {a, 0}, {b, 0}}};
    } else {
        c.itemLists = {{},
                       {{150, 0}, {151, 0}, {a, 0}, {b, 0}, {variableId(4 * i + 2, params), 0x30},
                        {variableId(4 * i + 3, params), 0}}};
        // The read's first list starts empty and gets the third variable here, with 0 as its
        // second value, while the second list holds that variable with 0x30.
        c.itemLists.first().append({variableId(4 * i + 2, params), 0});
    }
    return c;
}

// A page of six variables, a METHOD and a command, and the next page.
DdFixtureGroup menu(int i, const DdSyntheticPackageShape& params)
{
    DdFixtureGroup m;
    m.name = menuName(i);
    m.id = kFirstMenuId + quint32(i);
    // Page i covers variables 6 * i to 6 * i + 5, so neighbouring pages show different variables
    // until the index wraps.
    for (int k = 0; k < 6; ++k)
        m.items.append({0x0C, variableId(6 * i + k, params), 2, {}});
    // The checks on the counts here and below also protect the modulo from a zero divisor; a
    // package without methods or commands simply has shorter menus.
    if (params.methods > 0)
        m.items.append({0x0D, kFirstMethodId + quint32(i % params.methods), 2, {}});
    if (params.commands > 0)
        m.items.append({0x0E, kFirstCommandId + quint32(i % params.commands), 2, {}});
    // The last menu gets no successor, so the pages form a chain that ends instead of a cycle.
    if (i + 1 < params.menus)
        m.items.append({0x0F, kFirstMenuId + quint32(i + 1), 2, QByteArray(1, char(0x80))});
    return m;
}

QByteArray methodBody(int i, const DdSyntheticPackageShape& params)
{
    const int variables = qMax(1, params.variables);
    QByteArray statements;
    // Ids are written in decimal, as QByteArray::number does by default, so variable 0 appears as
    // 16384.
    statements += "s = _ivar_value(" + QByteArray::number(kFirstVariableId + quint32(i % variables)) + ");\n";
    statements += "m = s & 0x30;\n";
    statements += "switch (m) { case 0x10: ACKNOWLEDGE(literal_string(" + QByteArray::number(2 * i) +
                  ")); break; case 0x20: break; }\n";
    statements += "send(" + QByteArray::number(i % 256) + ");\n";
    // The size is tested before each step, so the statements pass methodBodyBytes by less than one
    // whole step. A target smaller than the four statement lines above adds no steps. The step
    // number makes every comment and variable name in the body distinct.
    for (int step = 0; statements.size() < params.methodBodyBytes; ++step) {
        statements += "  /* step " + QByteArray::number(step) + ": wait until the device reports ready */\n";
        statements += "  value_" + QByteArray::number(step) + " = _fvar_value(" +
                      QByteArray::number(kFirstVariableId + quint32((i + step) % variables)) + ");\n";
    }
    return ddFixtureMethodSourceText(statements);
}

}  // namespace

// Depends only on its arguments, so the revisions of a package have the same ids and names and
// differ in the header's ddRevision and the dictionary texts.
DdFixtureFile ddSyntheticCompiledFile(const DdSyntheticPackageShape& params, int revisionIndex)
{
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = quint8(revisionIndex + 1);

    // A run holds two texts, English and Chinese: 9 requested texts give 4 runs, and 0 or 1 still
    // give one run. The variables' label ordinals are derived from the same count, so it must be
    // known before the first record.
    const int runs = qMax(1, params.dictionaryTexts / 2);
    for (int i = 0; i < params.variables; ++i)
        file.objects.append(ddFixtureVariableObject(variable(i, runs)));
    for (int i = 0; i < params.commands; ++i)
        file.objects.append(ddFixtureCommandObject(command(i, params)));
    for (int i = 0; i < params.menus; ++i)
        file.objects.append(ddFixtureMenuObject(menu(i, params)));
    for (int i = 0; i < params.methods; ++i) {
        DdFixtureMethod method;
        method.name = methodName(i);
        method.id = kFirstMethodId + quint32(i);
        method.body = methodBody(i, params);
        file.objects.append(ddFixtureMethodObject(method));
    }

    // Shared tables, label blocks and the dictionary behind the object table.
    for (int code = 32; code < 40; ++code)
        file.blocks.append(ddFixtureUnitEntry(code, "unit_" + QByteArray::number(code),
                                              {{QStringLiteral("en"), QStringLiteral("Unit %1").arg(code)}}));
    // Entries with a name but an empty text list, in contrast to those above.
    for (int code = 130; code < 134; ++code)
        file.blocks.append(ddFixtureUnitEntry(code, "unit_" + QByteArray::number(code), {}));
    for (int value = 0; value < 16; ++value)
        file.blocks.append(ddFixtureEnumEntry(quint8(value), "state_" + QByteArray::number(value),
                                              {{QStringLiteral("en"), QStringLiteral("State %1").arg(value)}}));
    // Every third variable has a label block under its name. These are the indexes with i % 6
    // equal to 0 or 3, that is the INTEGER and UNSIGNED variables; the others have only their
    // label ordinal.
    for (int i = 0; i < params.variables; i += 3)
        file.blocks.append(ddFixtureLabelBlock(variableName(i), {{QStringLiteral("en"), QStringLiteral("Label %1").arg(i)},
                                                                 {QStringLiteral("zh"), QStringLiteral("标签 %1").arg(i)}}));
    for (int i = 0; i < params.menus; ++i)
        file.blocks.append(ddFixtureLabelBlock(menuName(i), {{QStringLiteral("en"), QStringLiteral("Page %1").arg(i)},
                                                             {QStringLiteral("zh"), QStringLiteral("页面 %1").arg(i)}}));
    QList<DdFixtureTexts> texts;
    texts.reserve(runs);
    // Runs must be appended in ascending order, because a text's ordinal follows from its position
    // in the dictionary.
    for (int run = 0; run < runs; ++run)
        texts.append(dictionaryRun(run, revisionIndex));
    file.blocks.append(ddFixtureDictionaryBlock(texts));
    return file;
}

// Each revision gets three files with a common base name: the compiled file, a symbol table
// derived from the same DdFixtureFile, and an implementation table with one row per command.
DdFixturePackage ddSyntheticPackage(const DdSyntheticPackageShape& params)
{
    DdFixturePackage package;
    for (int r = 0; r < params.revisions; ++r) {
        const DdFixtureFile file = ddSyntheticCompiledFile(params, r);
        // The base name repeats the header's two revisions as two hex digits each: r = 0 gives
        // "0A01" and r = 9 gives "0A0A". The extensions are added after toUpper and so stay in
        // lower case.
        const QString base = QStringLiteral("0A%1").arg(r + 1, 2, 16, QLatin1Char('0')).toUpper();
        package.add(base + QStringLiteral(".fm8"), ddFixtureFileBytes(file));
        package.add(base + QStringLiteral(".sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
        QList<DdFixtureImplementationRow> rows;
        for (int i = 0; i < params.commands; ++i) {
            DdFixtureImplementationRow row;
            row.name = QString::fromLatin1(commandName(i));
            // The name, this id and the number in the next column repeat the formulas of
            // command(); a change there has to be made here too, or the rows no longer match their
            // commands.
            row.columns[0] = kFirstCommandId + quint32(i);
            row.columns[1] = quint32(128 + i % 120);
            row.columns[3] = quint32(i % 4);
            row.columns[4] = quint32(i % 7);
            // Runs from -2 to 2, so that negative values occur in this column as well.
            row.column6 = i % 5 - 2;
            row.text = QStringLiteral("impl_%1").arg(i);
            rows.append(row);
        }
        package.add(base + QStringLiteral(".imp"), ddFixtureImplementationTable(rows));
    }
    return package;
}

// ---------------------------------------------------------------------------------------------
// Many menus, a large symbol table
// ---------------------------------------------------------------------------------------------

DdFixturePackage ddSyntheticMenuTreePackage(int menus, int fanOut)
{
    constexpr int kVariables = 16;
    // The id just below the first menu's, so the root stays apart from the numbered menus. This
    // file has no commands or methods, so menu ids may run past 0x8000 without meeting another
    // record.
    constexpr quint32 kRootMenuId = kFirstMenuId - 1;
    // At least one submenu per menu; with a step of 0 no menu would refer to another.
    const int step = qMax(1, fanOut);
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 1;
    for (int i = 0; i < kVariables; ++i)
        file.objects.append(ddFixtureVariableObject(variable(i, 1)));
    // Refers to at most `step` menus from `first` on and stops at the last existing menu, so the
    // result may be empty.
    const auto submenus = [&](qint64 first) {
        QList<DdFixtureItemRef> refs;
        for (qint64 k = first; k < first + step && k < menus; ++k)
            refs.append({0x0F, kFirstMenuId + quint32(k), 3, {}});
        return refs;
    };
    DdFixtureGroup root;
    root.name = "root_menu";
    root.id = kRootMenuId;
    root.items = submenus(0);
    file.objects.append(ddFixtureMenuObject(root));
    for (int i = 0; i < menus; ++i) {
        DdFixtureGroup m;
        m.name = menuName(i);
        m.id = kFirstMenuId + quint32(i);
        // The menus are numbered level by level. With a step of 3 the root has menus 0 to 2, menu
        // 0 has 3 to 5 and menu 1 has 6 to 8, so each menu has exactly one parent and there are no
        // cycles. The 64-bit product keeps large indexes from overflowing int.
        m.items = submenus(qint64(step) * (i + 1));
        // Gives the menus without submenus an item too, so none is empty.
        m.items.append({0x0C, kFirstVariableId + quint32(i % kVariables), 3, {}});
        file.objects.append(ddFixtureMenuObject(m));
    }
    file.blocks.append(ddFixtureDictionaryBlock({dictionaryRun(0, 0)}));
    DdFixturePackage package;
    package.add(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0A01.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

namespace {

// Rows 0, 1, ... of the synthetic symbol table until it has `rows` rows (rows >= 0) or at least
// `bytes` bytes.
DdFixturePackage syntheticSymbolTable(qint64 bytes, qint64 rows)
{
    // Row 0 reads "variable variable_item_0 FLOAT 0x10000 (dynamic)" and row 4 "method
    // method_item_4 0x10004". The cycles of five kinds, four types and three for the marker are
    // independent, so the combinations vary from row to row.
    static const char* const kinds[] = {"variable", "variable", "command", "menu", "method"};
    static const char* const types[] = {"FLOAT", "INTEGER", "ENUMERATED", "PACKED_ASCII"};
    QByteArray table;
    // Only a byte target gives the final size in advance; the extra 128 bytes leave room for the
    // row that passes it.
    if (rows < 0)
        table.reserve(bytes + 128);
    // The limit is tested between rows, so the table always ends with a complete row and exceeds a
    // byte target by less than one row.
    for (quint32 i = 0; rows >= 0 ? qint64(i) < rows : table.size() < bytes; ++i) {
        const char* kind = kinds[i % 5];
        table += kind;
        table += ' ';
        table += kind;
        table += "_item_";
        table += QByteArray::number(i);
        // Method rows have no type column, so a reader must cope with the id following directly
        // after the name.
        if (i % 5 != 4) {
            table += ' ';
            table += types[i % 4];
        }
        table += " 0x";
        table += QByteArray::number(0x10000 + i, 16);
        if (i % 3 == 0)
            table += " (dynamic)";
        table += '\n';
    }
    DdFixturePackage package;
    package.add(QStringLiteral("0A01.sym"), table);
    return package;
}

}  // namespace

// The negative row count selects the byte target.
DdFixturePackage ddSyntheticSymbolTablePackage(qint64 bytes)
{
    return syntheticSymbolTable(bytes, -1);
}

DdFixturePackage ddSyntheticSymbolTableRows(qint64 rows)
{
    return syntheticSymbolTable(0, rows);
}

DdFixturePackage ddSyntheticPaddedRecordsPackage(const QString& kind, int symbols, qint64 compiledBytes)
{
    constexpr int kVariables = 16;
    // Far above the ids of the 16 variables, so the numbered records cannot collide with them.
    constexpr quint32 kFirstRecordId = 0x100000;
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 1;
    for (int i = 0; i < kVariables; ++i)
        file.objects.append(ddFixtureVariableObject(variable(i, 1)));
    // Taken before the records are made: those go into a raw block instead of file.objects, so
    // their rows are added by hand in the loop.
    QList<DdFixtureSymbolRow> rows = ddFixtureSymbolRows(file);

    QByteArray records;
    for (int i = 0; i < symbols; ++i) {
        const quint32 id = kFirstRecordId + quint32(i);
        const QByteArray name = kind.toLatin1() + "_record_" + QByteArray::number(i);
        DdFixtureObject object;
        // Blocks are built from a group with one variable item; other kinds go to
        // ddFixtureUiObject, which gets the kind by name.
        if (kind == QLatin1String("block")) {
            DdFixtureGroup block;
            block.name = name;
            block.id = id;
            block.items.append({0x0C, kFirstVariableId + quint32(i % kVariables), 3, {}});
            object = ddFixtureBlockObject(block);
        } else {
            object = ddFixtureUiObject(kind, id, name, {DdFixtureAttribute::tagged(1, ddFixtureHex("03 00 05"))});
        }
        records += ddFixtureObjectBytes(object);
        rows.append({kind, QString::fromLatin1(name), QString(), id, QString()});
    }
    file.blocks.append(records);
    // Measures the file with its records but without padding. If it has 3000 bytes and 10000 are
    // asked for, 7000 zero bytes are added; a file that is already large enough gets an empty
    // block.
    const qint64 unpadded = ddFixtureFileBytes(file).size();
    // Inserted in front, so the zeros lie before the records, which stay together behind them.
    file.blocks.insert(0, QByteArray(qMax<qint64>(0, compiledBytes - unpadded), '\0'));

    DdFixturePackage package;
    package.add(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0A01.sym"), ddFixtureSymbolTable(rows));
    return package;
}

// ---------------------------------------------------------------------------------------------
// The variety package
// ---------------------------------------------------------------------------------------------

namespace {

DdFixtureAttribute tagged(int tag, const QByteArray& value)
{
    return DdFixtureAttribute::tagged(tag, value);
}

// Each record covers a different form of its kind, and the ids are written out because records,
// method sources and the tables in ddSyntheticVarietyPackage refer to them. Variables start at
// 16384, commands at 24576, methods at 32768, menus at 40960, and the display objects at 53248.
// The argument changes only the header and the two format references of "pv".
DdFixtureFile varietyFile(quint8 ddRevision)
{
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = ddRevision;

    DdFixtureVariable pv;
    pv.name = "pv";
    pv.id = 16384;
    pv.typeValue = ddFixtureTypeValue(132, 4);
    pv.unitCode = 32;
    pv.minValue = -50;
    pv.maxValue = 150;
    pv.defaultValue = 20;
    // Both references carry the revision of the file they are in, so they differ between the two
    // revisions.
    pv.displayFormat = DdFixtureFormatRef{0x26, 0x06, 0x0A, ddRevision, 4000};
    pv.editFormat = DdFixtureFormatRef{0x26, 0x06, 0x0A, ddRevision, 4001};
    pv.labelOrdinal = 1;
    file.objects.append(ddFixtureVariableObject(pv));

    DdFixtureVariable unitCode;
    unitCode.name = "pv_unit_code";
    unitCode.id = 16385;
    unitCode.typeValue = ddFixtureTypeValue(134, 1);
    unitCode.enumCodes = {32, 33, 57};
    file.objects.append(ddFixtureVariableObject(unitCode));

    DdFixtureVariable characteristic;
    characteristic.name = "valve_characteristic";
    characteristic.id = 16386;
    characteristic.typeValue = ddFixtureTypeValue(134, 1);
    characteristic.enumValues = {{0, 3}, {1, 4}, {2, 5}};
    file.objects.append(ddFixtureVariableObject(characteristic));

    DdFixtureVariable mode;
    mode.name = "loop_mode";
    mode.id = 16387;
    mode.typeValue = ddFixtureTypeValue(134, 1);
    // Uses directLabelOrdinal where "pv" uses labelOrdinal, so both ways of naming a label text
    // occur.
    mode.directLabelOrdinal = 6;
    file.objects.append(ddFixtureVariableObject(mode));

    DdFixtureVariable tag;
    tag.name = "device_tag";
    tag.id = 16388;
    tag.typeValue = ddFixtureTypeValue(10, 32);
    file.objects.append(ddFixtureVariableObject(tag));

    DdFixtureVariable status;
    status.name = "device_status";
    status.id = 16389;
    status.typeValue = ddFixtureTypeValue(135, 1);
    file.objects.append(ddFixtureVariableObject(status));

    DdFixtureVariable counter;
    counter.name = "cycle_counter";
    counter.id = 16390;
    counter.typeValue = ddFixtureTypeValue(131, 4);
    counter.unitCode = 160;
    file.objects.append(ddFixtureVariableObject(counter));

    DdFixtureCommand statusCommand;
    statusCommand.name = "status_cmd";
    statusCommand.id = 24576;
    statusCommand.number = 48;
    statusCommand.operationCode = 1;
    statusCommand.itemLists = {{}, {{150, 0}, {151, 0}, {16389, 0x0F}, {16390, 0}}};
    file.objects.append(ddFixtureCommandObject(statusCommand));

    DdFixtureCommand readPv;
    readPv.name = "read_pv";
    readPv.id = 24577;
    readPv.number = 1;
    readPv.operationCode = 1;
    readPv.itemLists = {{}, {{150, 0}, {151, 0}, {16385, 0}, {16384, 0}}};
    file.objects.append(ddFixtureCommandObject(readPv));

    DdFixtureCommand writeMode;
    writeMode.name = "write_loop_mode";
    writeMode.id = 24578;
    writeMode.number = 300;
    // 300 does not fit in one byte, so this command needs the wide form.
    writeMode.wideNumber = true;
    writeMode.operationCode = 2;
    writeMode.itemLists = {{{16387, 0}}, {{150, 0}, {151, 0}, {16387, 0}}};
    file.objects.append(ddFixtureCommandObject(writeMode));

    DdFixtureCommand delegating;
    delegating.name = "x_read30";
    delegating.id = 24579;
    delegating.itemLists = {{{150, 0}, {151, 0}}};
    // Names another command of this file; its own number and operation code keep their defaults.
    delegating.delegateName = "status_cmd";
    file.objects.append(ddFixtureCommandObject(delegating));

    DdFixtureMethod inlineMethod;
    inlineMethod.name = "loop_test_method";
    inlineMethod.id = 32768;
    // The source refers to other records by decimal id and to "status_cmd" by its number, 48.
    // Changing any of those means changing this text.
    inlineMethod.body = ddFixtureMethodSourceText(
        "s = _ivar_value(16389);\n"
        "m = s & 0x03;\n"
        "SELECT_FROM_LIST(literal_string(7), literal_string(8));\n"
        "switch (m) { case 1: ACKNOWLEDGE(literal_string(9)); break; case 2: break; }\n"
        "send_command_trans(48, 0x0A);\n"
        "_iassign(16387, 1);\n"
        "_add_abort_method(32769);");
    file.objects.append(ddFixtureMethodObject(inlineMethod));

    // Built before its method, which declares the length of these exact bytes; the same array is
    // added as a block further down, so length and source agree.
    const QByteArray externalBody = ddFixtureMethodSourceText(
        "char status[4];\n"
        "send(1, status);\n"
        "if ((x & 0x30) == 0x10) { ACKNOWLEDGE(\"Fixed\"); }\n"
        "x = _ivar_value(16384);");
    DdFixtureMethod external;
    external.name = "abort_method";
    external.id = 32769;
    external.external = true;
    external.declaredLength = int(externalBody.size());
    external.externalIndex = 1;
    file.objects.append(ddFixtureMethodObject(external));

    DdFixtureGroup root;
    root.name = "root_menu";
    root.id = 40960;
    // Refers to the page 40961 and the collection 49152 before either is appended, so references
    // also point forward in the file.
    root.items = {{0x0C, 16384, 2, {}}, {0x0C, 16387, 2, QByteArray(1, char(0x80))}, {0x0D, 32768, 2, {}},
                  {0x0E, 40961, 2, {}}, {0x0F, 24577, 2, {}}, {0x0C, 49152, 2, {}}};
    file.objects.append(ddFixtureMenuObject(root));
    DdFixtureGroup page;
    page.name = "status_page";
    page.id = 40961;
    page.items = {{0x0C, 16389, 2, {}}, {0x0C, 16390, 2, {}}, {0x0C, 49152, 2, {}}, {0x0C, 45056, 2, {}}};
    file.objects.append(ddFixtureMenuObject(page));

    DdFixtureGroup display;
    display.name = "pv_display";
    display.id = 45056;
    display.items = {{0x04, 16384, 2, {}}, {0x02, 49152, 2, {}}, {0x0C, 16390, 2, {}}};
    file.objects.append(ddFixtureEditDisplayObject(display));

    DdFixtureGroup block;
    block.name = "device_block";
    block.id = 45057;
    block.items = {{0x01, 16384, 2, {}}, {0x02, 24577, 2, {}}, {0x03, 40960, 2, {}}, {0x05, 32768, 2, {}},
                   {0x0D, 49152, 2, {}}, {0x0F, 45056, 2, {}}};
    file.objects.append(ddFixtureBlockObject(block));

    DdFixtureObject collection = ddFixtureObject(QStringLiteral("collection"), 49152, "pv_list");
    // The generic object has no item list of its own, so the members are attached as an attribute
    // with tag 5.
    collection.afterName.append(tagged(0x05, ddFixtureItemRefs({{0x0C, 16384, 2, {}}, {0x0C, 16390, 2, {}}})));
    file.objects.append(collection);

    file.objects.append(ddFixtureUiObject(QStringLiteral("unit"), 53248, "pv_unit_relation",
                                          {tagged(0, ddFixtureUiReference(12, 16385) + ddFixtureUiReference(12, 16384))}));
    file.objects.append(ddFixtureUiObject(QStringLiteral("axis"), 53249, "pv_axis",
                                          {tagged(0, ddFixtureHex("03 00 05")), tagged(3, ddFixtureUiReference(12, 16384))}));
    // The display objects form a chain: the chart refers to this source and the source to the axis
    // 53249. The reference codes 23 and 25 are those of the axis and source kinds.
    file.objects.append(ddFixtureUiObject(QStringLiteral("source"), 53250, "pv_source",
                                          {tagged(4, ddFixtureHex("01 03")), tagged(6, ddFixtureUiReference(23, 53249)),
                                           tagged(7, ddFixtureUiMemberReference(1, 16384))}));
    file.objects.append(ddFixtureUiObject(QStringLiteral("chart"), 53251, "pv_chart",
                                          {tagged(0, ddFixtureHex("03 00 07") + ddFixtureUiNameRecord("pv")),
                                           tagged(3, ddFixtureUiSizeCode(5)), tagged(5, ddFixtureUiChartType(2)),
                                           tagged(7, ddFixtureUiMilliseconds(250)),
                                           tagged(8, ddFixtureUiReference(25, 53250))}));
    file.objects.append(ddFixtureUiObject(QStringLiteral("grid"), 53252, "status_grid",
                                          {tagged(0, ddFixtureHex("03 00 09")), tagged(3, ddFixtureUiSizeCode(2)),
                                           tagged(4, ddFixtureUiSizeCode(3))}));
    file.objects.append(ddFixtureUiObject(QStringLiteral("image"), 53253, "mode_image",
                                          {tagged(1, ddFixtureHex("03 00 0B")),
                                           tagged(4, ddFixtureUiSelectionMap({{16387, 1, 5}, {16387, 2, 6}}, 9))}));

    // Exactly the unit and enumeration codes used by "pv", "pv_unit_code" and "cycle_counter"
    // above.
    for (int code : {32, 33, 57, 160})
        file.blocks.append(ddFixtureUnitEntry(code, "unit_" + QByteArray::number(code),
                                              {{QStringLiteral("en"), QStringLiteral("Unit %1").arg(code)},
                                               {QStringLiteral("zh"), QStringLiteral("单位 %1").arg(code)}}));
    file.blocks.append(ddFixtureEnumEntry(0, "linear", {{QStringLiteral("en"), QStringLiteral("Linear")}}));
    file.blocks.append(ddFixtureEnumEntry(1, "equal_percentage", {}));
    // The three label blocks cover both languages, English alone and Chinese alone.
    file.blocks.append(ddFixtureLabelBlock("pv", {{QStringLiteral("en"), QStringLiteral("Pressure")},
                                                  {QStringLiteral("zh"), QStringLiteral("压力")}}));
    file.blocks.append(ddFixtureLabelBlock("root_menu", {{QStringLiteral("en"), QStringLiteral("Device")}}));
    file.blocks.append(ddFixtureLabelBlock("pv_display", {{QStringLiteral("zh"), QStringLiteral("主变量")}}));
    file.blocks.append(ddFixtureMethodSourceBlock(externalBody));
    // The records above name these texts by fixed ordinals, such as 3 to 5 for
    // "valve_characteristic", so a text inserted in the middle would shift the later ones. The
    // last entry holds two texts of the same language.
    file.blocks.append(ddFixtureDictionaryBlock({
        {{QStringLiteral("en"), QStringLiteral("Primary value")}, {QStringLiteral("zh"), QStringLiteral("主变量值")}},
        {{QStringLiteral("en"), QStringLiteral("Linear")}},
        {{QStringLiteral("en"), QStringLiteral("Equal percentage")}},
        {{QStringLiteral("en"), QStringLiteral("Quick opening")}},
        {{QStringLiteral("en"), QStringLiteral("Loop mode")}},
        {{QStringLiteral("en"), QStringLiteral("Choose the loop mode")}},
        {{QStringLiteral("en"), QStringLiteral("Fixed;Normal")}},
        {{QStringLiteral("en"), QStringLiteral("Loop current fixed")}},
        {{QStringLiteral("en"), QStringLiteral("3.B")}},
        {{QStringLiteral("en"), QStringLiteral("Off")}, {QStringLiteral("en"), QStringLiteral("On")}},
    }));
    return file;
}

}  // namespace

DdFixturePackage ddSyntheticVarietyPackage()
{
    DdFixturePackage package;
    // The first revision is stored under three extensions with identical bytes and has its own
    // symbol and implementation tables. The second has only compiled files, so the summary table
    // symbols.txt is the only symbol table beside it that is not named after revision 1.
    const DdFixtureFile first = varietyFile(1);
    const DdFixtureFile second = varietyFile(2);
    QList<DdFixtureSymbolRow> rows = ddFixtureSymbolRows(first);
    // The collection's members have no objects in the compiled file, so ddFixtureSymbolRows cannot
    // supply their rows. One has a type and the other only the "dynamic" marker.
    rows.append({QStringLiteral("member"), QStringLiteral("pv_list_value"), QStringLiteral("m1"), 57344, QString()});
    rows.append({QStringLiteral("member"), QStringLiteral("pv_list_counter"), QString(), 57345, QStringLiteral("dynamic")});
    package.add(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(first));
    package.add(QStringLiteral("0A01.fm6"), ddFixtureFileBytes(first));
    package.add(QStringLiteral("0A01.fms"), ddFixtureFileBytes(first));
    package.add(QStringLiteral("0A01.sym"), ddFixtureSymbolTable(rows));
    package.add(QStringLiteral("0A01.imp"),
                ddFixtureImplementationTable({{QStringLiteral("read_pv"), {24577, 1, 0, 2, 3}, 4, QStringLiteral("read")}}));
    package.add(QStringLiteral("0A01.im8"),
                ddFixtureImplementationTable({{QStringLiteral("read_pv"), {24577, 1, 0, 2, 3}, 4, QStringLiteral("read")},
                                              {QStringLiteral("write_loop_mode"), {24578, 2, 0, 1, 1}, -1, QStringLiteral("write")}}));
    package.add(QStringLiteral("0A02.fm8"), ddFixtureFileBytes(second));
    package.add(QStringLiteral("0A02.aot"), ddFixtureFileBytes(second));
    package.add(QStringLiteral("symbols.txt"),
                ddFixtureSymbolTable({{QStringLiteral("variable"), QStringLiteral("pv"), QStringLiteral("FLOAT"), 16384,
                                       QStringLiteral("summary")},
                                      {QStringLiteral("variable"), QStringLiteral("legacy_value"), QStringLiteral("Double"),
                                       16400, QString()}}));
    package.add(QStringLiteral("shapes.txt"),
                ddFixtureShapeTable({{10, 1, {{16388, QStringLiteral("device_tag"), QStringLiteral("PACKED_ASCII"), 32}}},
                                     {-1, -1, {{16400, QStringLiteral("legacy_value"), QStringLiteral("DOUBLE"), 8}}}}));
    return package;
}

const DdCatalog& ddSyntheticLoadedCatalog()
{
    // Initialized on the first call, once even if threads race for it. The catalog is never
    // deleted, so the returned reference stays valid until the process ends.
    static const DdCatalog* catalog = [] {
        // Removed with its files when the lambda returns, so the package exists on disk only while
        // it is written and loaded.
        QTemporaryDir directory;
        if (!directory.isValid() || !writeDdFixturePackage(directory.path(), ddSyntheticPackage(DdSyntheticPackageShape())))
            qFatal("cannot write the synthetic DD package");
        auto* loaded = new DdCatalog();
        QString error;
        // qFatal ends the process, so callers never receive a catalog that failed to load.
        if (!loaded->loadFromDirectory(directory.path(), &error))
            qFatal("cannot load the synthetic DD package: %s", qPrintable(error));
        return loaded;
    }();
    return *catalog;
}
