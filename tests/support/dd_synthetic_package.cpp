#include "dd_synthetic_package.h"

#include <QString>

namespace {

constexpr quint32 kFirstVariableId = 0x4000;
constexpr quint32 kFirstCommandId = 0x6000;
constexpr quint32 kFirstMenuId = 0x7000;
constexpr quint32 kFirstMethodId = 0x8000;

QByteArray variableName(int i)
{
    return QByteArray("device_variable_") + QByteArray::number(i);
}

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

DdFixtureVariable variable(int i, int runs)
{
    DdFixtureVariable v;
    v.name = variableName(i);
    v.id = kFirstVariableId + quint32(i);
    // Label ordinals stay below the limit of the two-byte marker number.
    const int labelRuns = qMax(1, qMin(runs - 1, 8000));
    v.labelOrdinal = 2 * (1 + i % labelRuns);
    switch (i % 6) {
    case 0:
        v.typeValue = ddFixtureTypeValue(130, 2);  // INTEGER
        break;
    case 1:
        v.typeValue = ddFixtureTypeValue(132, 4);  // FLOAT
        v.unitCode = 32 + i % 8;
        v.minValue = -100.0 - i;
        v.maxValue = 100.0 + i;
        v.defaultValue = 0.5;
        break;
    case 2:
        v.typeValue = ddFixtureTypeValue(134, 1);  // ENUMERATED
        v.enumValues = {{0, quint32(2 * (i % labelRuns))}, {1, quint32(2 * (i % labelRuns) + 2)}};
        break;
    case 3:
        v.typeValue = ddFixtureTypeValue(131, 4);  // UNSIGNED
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

quint32 variableId(int i, const DdSyntheticPackageSpec& spec)
{
    return kFirstVariableId + quint32(i % qMax(1, spec.variables));
}

// Reads carry the response code and device status (items 150 and 151) and four variables, one of
// them a bit field; writes send two variables and read them back.
DdFixtureCommand command(int i, const DdSyntheticPackageSpec& spec)
{
    DdFixtureCommand c;
    c.name = commandName(i);
    c.id = kFirstCommandId + quint32(i);
    c.number = 128 + i % 120;
    const bool write = i % 3 == 0;
    c.operationCode = write ? 2 : 1;
    const quint32 a = variableId(4 * i, spec);
    const quint32 b = variableId(4 * i + 1, spec);
    if (write) {
        c.itemLists = {{{a, 0}, {b, 0}}, {{150, 0}, {151, 0}, {a, 0}, {b, 0}}};
    } else {
        c.itemLists = {{},
                       {{150, 0}, {151, 0}, {a, 0}, {b, 0}, {variableId(4 * i + 2, spec), 0x30},
                        {variableId(4 * i + 3, spec), 0}}};
        c.itemLists.first().append({variableId(4 * i + 2, spec), 0});
    }
    return c;
}

// A page of six variables, a METHOD and a command, and the next page.
DdFixtureGroup menu(int i, const DdSyntheticPackageSpec& spec)
{
    DdFixtureGroup m;
    m.name = menuName(i);
    m.id = kFirstMenuId + quint32(i);
    for (int k = 0; k < 6; ++k)
        m.items.append({0x0C, variableId(6 * i + k, spec), 2, {}});
    if (spec.methods > 0)
        m.items.append({0x0D, kFirstMethodId + quint32(i % spec.methods), 2, {}});
    if (spec.commands > 0)
        m.items.append({0x0E, kFirstCommandId + quint32(i % spec.commands), 2, {}});
    if (i + 1 < spec.menus)
        m.items.append({0x0F, kFirstMenuId + quint32(i + 1), 2, QByteArray(1, char(0x80))});
    return m;
}

QByteArray methodBody(int i, const DdSyntheticPackageSpec& spec)
{
    const int variables = qMax(1, spec.variables);
    QByteArray statements;
    statements += "s = _ivar_value(" + QByteArray::number(kFirstVariableId + quint32(i % variables)) + ");\n";
    statements += "m = s & 0x30;\n";
    statements += "switch (m) { case 0x10: ACKNOWLEDGE(literal_string(" + QByteArray::number(2 * i) +
                  ")); break; case 0x20: break; }\n";
    statements += "send(" + QByteArray::number(i % 256) + ");\n";
    for (int step = 0; statements.size() < spec.methodBodyBytes; ++step) {
        statements += "  /* step " + QByteArray::number(step) + ": wait until the device reports ready */\n";
        statements += "  value_" + QByteArray::number(step) + " = _fvar_value(" +
                      QByteArray::number(kFirstVariableId + quint32((i + step) % variables)) + ");\n";
    }
    return ddFixtureMethodSourceText(statements);
}

}  // namespace

DdFixtureFile ddSyntheticCompiledFile(const DdSyntheticPackageSpec& spec, int revisionIndex)
{
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = quint8(revisionIndex + 1);

    const int runs = qMax(1, spec.dictionaryTexts / 2);
    for (int i = 0; i < spec.variables; ++i)
        file.objects.append(ddFixtureVariableObject(variable(i, runs)));
    for (int i = 0; i < spec.commands; ++i)
        file.objects.append(ddFixtureCommandObject(command(i, spec)));
    for (int i = 0; i < spec.menus; ++i)
        file.objects.append(ddFixtureMenuObject(menu(i, spec)));
    for (int i = 0; i < spec.methods; ++i) {
        DdFixtureMethod method;
        method.name = methodName(i);
        method.id = kFirstMethodId + quint32(i);
        method.body = methodBody(i, spec);
        file.objects.append(ddFixtureMethodObject(method));
    }

    // Shared tables, label blocks and the dictionary behind the object table.
    for (int code = 32; code < 40; ++code)
        file.blocks.append(ddFixtureUnitEntry(code, "unit_" + QByteArray::number(code),
                                              {{QStringLiteral("en"), QStringLiteral("Unit %1").arg(code)}}));
    for (int code = 130; code < 134; ++code)
        file.blocks.append(ddFixtureUnitEntry(code, "unit_" + QByteArray::number(code), {}));
    for (int value = 0; value < 16; ++value)
        file.blocks.append(ddFixtureEnumEntry(quint8(value), "state_" + QByteArray::number(value),
                                              {{QStringLiteral("en"), QStringLiteral("State %1").arg(value)}}));
    for (int i = 0; i < spec.variables; i += 3)
        file.blocks.append(ddFixtureLabelBlock(variableName(i), {{QStringLiteral("en"), QStringLiteral("Label %1").arg(i)},
                                                                 {QStringLiteral("zh"), QStringLiteral("标签 %1").arg(i)}}));
    for (int i = 0; i < spec.menus; ++i)
        file.blocks.append(ddFixtureLabelBlock(menuName(i), {{QStringLiteral("en"), QStringLiteral("Page %1").arg(i)},
                                                             {QStringLiteral("zh"), QStringLiteral("页面 %1").arg(i)}}));
    QList<DdFixtureTexts> texts;
    texts.reserve(runs);
    for (int run = 0; run < runs; ++run)
        texts.append(dictionaryRun(run, revisionIndex));
    file.blocks.append(ddFixtureDictionaryBlock(texts));
    return file;
}

DdFixturePackage ddSyntheticPackage(const DdSyntheticPackageSpec& spec)
{
    DdFixturePackage package;
    for (int r = 0; r < spec.revisions; ++r) {
        const DdFixtureFile file = ddSyntheticCompiledFile(spec, r);
        const QString base = QStringLiteral("0A%1").arg(r + 1, 2, 16, QLatin1Char('0')).toUpper();
        package.add(base + QStringLiteral(".fm8"), ddFixtureFileBytes(file));
        package.add(base + QStringLiteral(".sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
        QList<DdFixtureImplementationRow> rows;
        for (int i = 0; i < spec.commands; ++i) {
            DdFixtureImplementationRow row;
            row.name = QString::fromLatin1(commandName(i));
            row.columns[0] = kFirstCommandId + quint32(i);
            row.columns[1] = quint32(128 + i % 120);
            row.columns[3] = quint32(i % 4);
            row.columns[4] = quint32(i % 7);
            row.column6 = i % 5 - 2;
            row.text = QStringLiteral("impl_%1").arg(i);
            rows.append(row);
        }
        package.add(base + QStringLiteral(".imp"), ddFixtureImplementationTable(rows));
    }
    return package;
}
