/*
 * Checks how the command objects of a DD catalog become command definitions with field layouts,
 * default payloads, names and a decision on whether they may be sent. Most slots describe a small
 * catalog in memory as objects, shapes, command records and methods, then pass it through
 * ddTestCatalog and commandsFromCatalog. Those parts find each other by item id and revision, so a
 * command and its record must agree on both. Two slots check the key and packing helpers directly,
 * and importOverAFixturePackage takes the long way through files on disk and decodes responses
 * from the same catalog.
 */
#include "hart_command.h"
#include "hart_dd_import_internal.h"

#include "dd_fixture_writer.h"
#include "dd_test_catalog.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <optional>

namespace {

// Revision of nearly all fixtures. Where a test needs an item that must not be found from here, it
// uses 04/01.
const QString kRevision = QStringLiteral("03/01");
// Status text expected for a command that may be sent.
const QString kParsed = QStringLiteral("DD 模板已解析");

// Adjacent literals are joined before the call, so expected bytes can be written in groups, one
// for each field.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The short helpers here fix the revision to kRevision. Tests that need another one call the
// ddTest functions directly.
DdObject variable(uint id, const QString& name, const QString& type, int size)
{
    return ddTestVariable(kRevision, id, name, type, size);
}

DdObject statusVariable(uint id, const QString& name)
{
    return variable(id, name, QStringLiteral("UNSIGNED"), 1);
}

DdObject command(uint id, const QString& name, const QString& operation, int recordNumber)
{
    return ddTestCommand(kRevision, id, name, operation, recordNumber);
}

// Items are given by id, in wire order. A mask belongs to the item at the same position, and a
// mask list may be shorter than its items: {0xF0, 0x0F} with three items leaves the third one
// unmasked.
DdCommandTemplate record(uint id, int number, const QList<uint>& request, const QList<uint>& reply,
                         const QList<quint64>& requestMasks = {}, const QList<quint64>& replyMasks = {})
{
    return ddTestCommandRecord(kRevision, id, number, request, reply, requestMasks, replyMasks);
}

// The one definition a catalog of one command gives.
HartCommandDefinition importOne(const DdTestCatalogContent& content)
{
    // A wrong number of definitions gives back an empty one, with command number -1 and not
    // sendable, so the caller's comparisons fail without an out-of-range read. QCOMPARE is no
    // option here, since on failure it leaves the function without a value.
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    if (definitions.size() != 1)
        return HartCommandDefinition();
    return definitions.first();
}

// Pulls one property out of each field so that a single comparison covers values, count and order.
// The three helpers after it do the same for layout properties.
QStringList fieldNames(const QList<HartCommandField>& fields)
{
    QStringList names;
    for (const HartCommandField& field : fields)
        names.append(field.name);
    return names;
}

QList<int> offsets(const QList<HartCommandField>& fields)
{
    QList<int> result;
    for (const HartCommandField& field : fields)
        result.append(field.byteOffset);
    return result;
}

QList<int> shifts(const QList<HartCommandField>& fields)
{
    QList<int> result;
    for (const HartCommandField& field : fields)
        result.append(field.bitShift);
    return result;
}

QList<quint64> masks(const QList<HartCommandField>& fields)
{
    QList<quint64> result;
    for (const HartCommandField& field : fields)
        result.append(field.bitMask);
    return result;
}

// Variables of a write whose request items are `ids`, each one byte, named field_<id>.
QList<DdObject> byteVariables(const QList<uint>& ids)
{
    // The name depends only on the id, for example 16400 becomes field_16400, so tests can predict
    // it.
    QList<DdObject> objects;
    for (const uint id : ids)
        objects.append(variable(id, QStringLiteral("field_%1").arg(id), QStringLiteral("UNSIGNED"), 1));
    return objects;
}

} // namespace

// Only importOverAFixturePackage touches the disk; the other slots work on values in memory.
class TestHartCommandRepository : public QObject
{
    Q_OBJECT

private slots:
    void revisionKeys_data();
    void revisionKeys();
    void packedWireLayout_data();
    void packedWireLayout();

    void importsEveryCommandObjectInOrder();
    void commandRecordGivesTheLayout();
    void laterObjectsAndFirstShapesAndRecordsCount();
    void sendabilityAndTexts_data();
    void sendabilityAndTexts();
    void defaultPayload_data();
    void defaultPayload();
    void sharedByteLayoutComposesTheDefaultPayload();
    void readCommandTakesTheBitLayoutOfItsWrite_data();
    void readCommandTakesTheBitLayoutOfItsWrite();
    void naming_data();
    void naming();
    void manualAdjustMethodNamesItsTwoActionCommands();
    void curvePointsLabelTheFieldsOfPointCommands();

    void importOverAFixturePackage();

    void unresolvedRequestItemMakesTheCommandBrowseOnly();
    void recordsOfEqualItemsKeepWhatTellsThemApart();
    void untrustedSizesNeverOverflowTheLayout();
};

// A revision of two hexadecimal numbers is padded to four lower-case digits a side. Text that does
// not fit this form is only trimmed and lower-cased, so it still compares in a stable way.
void TestHartCommandRepository::revisionKeys_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("key");

    // This is what lets "3/1" and "03/01" meet as the same revision in the later tests.
    QTest::newRow("short numbers") << "3/1" << "0003/0001";
    QTest::newRow("padded numbers") << "0003/0001" << "0003/0001";
    QTest::newRow("upper-case digits") << "0A/FF" << "000a/00ff";
    QTest::newRow("largest numbers") << "FFFF/ffff" << "ffff/ffff";
    // 10000 does not fit into four hex digits. The whole text then stays as it is, so the 1 after
    // the slash is not padded either.
    QTest::newRow("number too large") << "10000/1" << "10000/1";
    QTest::newRow("three parts") << "3/1/0" << "3/1/0";
    // One bad part is enough to drop the number form for both: the result is g/1, not g/0001.
    QTest::newRow("not hexadecimal") << " G/1 " << "g/1";
    QTest::newRow("empty part") << "3/" << "3/";
    QTest::newRow("plain text") << "  Rev A  " << "rev a";
    QTest::newRow("empty") << "" << "";
}

void TestHartCommandRepository::revisionKeys()
{
    QFETCH(QString, revision);
    QFETCH(QString, key);

    QCOMPARE(normalizedRevisionKey(revision), key);
    // A control character separates revision and number. The largest 32-bit id must print as an
    // unsigned number, not as -1.
    QCOMPARE(revisionObjectKey(revision, 4294967295u), key + QChar(0x1F) + QStringLiteral("4294967295"));
    // Command numbers are signed, unlike item ids, so the "no number" value gets a key of its own.
    QCOMPARE(revisionCommandKey(revision, -1), key + QChar(0x1F) + QStringLiteral("-1"));
}

// One-byte masked neighbours share a byte only if their masks do not overlap and together make
// 0xFF. Otherwise each field starts where the one before it ends. For a one-byte field the shift
// is the position of the lowest set bit in its mask.
void TestHartCommandRepository::packedWireLayout_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QList<quint64>>("fieldMasks");
    QTest::addColumn<QList<int>>("expectedOffsets");
    QTest::addColumn<QList<int>>("expectedShifts");

    QTest::newRow("empty") << QList<int>{} << QList<quint64>{} << QList<int>{} << QList<int>{};
    // A size of zero or less takes one byte in the layout. Sizes 4, 1, 0, -3, 2 therefore start at
    // 0, 4, 5, 6 and 7.
    QTest::newRow("whole fields one after the other")
        << QList<int>{4, 1, 0, -3, 2} << QList<quint64>{0, 0, 0, 0, 0} << QList<int>{0, 4, 5, 6, 7}
        << QList<int>{0, 0, 0, 0, 0};
    // The eight masks add up to 0xFF exactly at the eighth field, so they all stay at offset 0 and
    // the two-byte field begins at 1.
    QTest::newRow("eight single bits share a byte")
        << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 2} << QList<quint64>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0}
        << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1} << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 0};
    // The group need not start at byte 0: after the four-byte field both nibbles sit at offset 4,
    // with shifts 0 and 4.
    QTest::newRow("two nibbles share a byte") << QList<int>{4, 1, 1} << QList<quint64>{0, 0x0F, 0xF0}
                                              << QList<int>{0, 4, 4} << QList<int>{0, 0, 4};
    // 0x03 and 0x0C make only 0x0F, so the byte is not full and the fields are placed apart. The
    // shift of the second still follows from its mask.
    QTest::newRow("masks that do not fill the byte") << QList<int>{1, 1} << QList<quint64>{0x03, 0x0C}
                                                     << QList<int>{0, 1} << QList<int>{0, 2};
    // The same bits cannot be used twice in one byte, so the second field moves on to byte 1.
    QTest::newRow("overlapping masks") << QList<int>{1, 1} << QList<quint64>{0x0F, 0x0F} << QList<int>{0, 1}
                                       << QList<int>{0, 0};
    // 0xF0 and 0x0F fill byte 0, which closes the group. The third field opens byte 1 even though
    // its mask is only one bit.
    QTest::newRow("group complete before the list ends") << QList<int>{1, 1, 1} << QList<quint64>{0xF0, 0x0F, 0x01}
                                                         << QList<int>{0, 0, 1} << QList<int>{4, 0, 0};
    // 0x80 and 0x7F fill byte 0. The last 0x80 has no partner left, so it stands alone in byte 1
    // and keeps its shift of 7.
    QTest::newRow("incomplete group, then a complete one") << QList<int>{1, 1, 1} << QList<quint64>{0x80, 0x7F, 0x80}
                                                           << QList<int>{0, 0, 1} << QList<int>{7, 0, 7};
    // Only direct neighbours can form a group. The unmasked field between the nibbles takes byte
    // 1, so they end up in bytes 0 and 2.
    QTest::newRow("a whole field breaks a group") << QList<int>{1, 1, 1} << QList<quint64>{0xF0, 0, 0x0F}
                                                  << QList<int>{0, 1, 2} << QList<int>{4, 0, 0};
    // Sharing is limited to one-byte fields. The two-byte field takes bytes 0 and 1, and its shift
    // stays 0 although the lowest set bit of its mask is bit 4.
    QTest::newRow("a bit field of two bytes stands alone") << QList<int>{2, 1} << QList<quint64>{0x0FF0, 0xFF}
                                                           << QList<int>{0, 2} << QList<int>{0, 0};
}

void TestHartCommandRepository::packedWireLayout()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QList<quint64>, fieldMasks);
    QFETCH(QList<int>, expectedOffsets);
    QFETCH(QList<int>, expectedShifts);

    QList<HartCommandField> fields;
    for (int i = 0; i < sizes.size(); ++i) {
        HartCommandField field;
        field.byteSize = sizes.at(i);
        field.bitMask = fieldMasks.at(i);
        // Starts from a wrong offset, so a field that the layout skips would show up as 99 in the
        // result.
        field.byteOffset = 99;  // every field is placed anew
        fields.append(field);
    }
    applyPackedWireLayout(&fields);
    QCOMPARE(offsets(fields), expectedOffsets);
    QCOMPARE(shifts(fields), expectedShifts);
    // A null list has to be accepted and ignored; the call would crash the test otherwise.
    applyPackedWireLayout(nullptr);
}

void TestHartCommandRepository::importsEveryCommandObjectInOrder()
{
    DdObject readPv = command(217, "read_pv_cmd", "read", 1);
    // This annotation alone separates the categories: the command gets "DD Standard", while its
    // sibling without it gets "DD Vendor".
    readPv.details->annotation = QStringLiteral("STD_COMMANDS");
    DdObject burst = command(218, "burst_pv_cmd", "read", 1);
    // Kinds are compared exactly. Neither burst_command nor the capitalised "Command" yields a
    // definition, so two of the four command objects remain.
    burst.kind = QStringLiteral("burst_command");
    DdObject upper = command(219, "other_cmd", "read", 1);
    upper.kind = QStringLiteral("Command");
    // Sharing command number 1 with the first object does not merge the two. Its upper-case
    // operation is kept in access and still counts as a read for polling.
    DdObject sameNumber = command(220, "read_pv_again_cmd", "READ", 1);

    DdTestCatalogContent content;
    content.objects = {variable(16400, "pv_value", "FLOAT", 4), readPv, burst, upper, sameNumber};
    // Items 150 and 151 open the reply without having objects here. The item text lists them as
    // bare numbers, but they do not become fields.
    content.commandTemplates = {record(217, 1, {}, {150, 151, 16400}), record(220, 1, {}, {16400})};
    const QList<HartCommandDefinition> definitions =
        HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));

    QCOMPARE(definitions.size(), 2);
    const HartCommandDefinition& first = definitions.at(0);
    // The id joins revision, item id and DD name. It uses the revision as written, not the padded
    // key, and the item id keeps commands of equal number apart.
    QCOMPARE(first.id, QStringLiteral("dd:03/01:217:read_pv_cmd"));
    QCOMPARE(first.ddName, QStringLiteral("read_pv_cmd"));
    QCOMPARE(first.source, HartCommandSource::DeviceDescription);
    QCOMPARE(first.commandNumber, 1);
    QCOMPARE(first.ddItemId, quint32(217));
    QCOMPARE(first.ddRevision, kRevision);
    QCOMPARE(first.category, QStringLiteral("DD Standard"));
    QCOMPARE(first.access, QStringLiteral("read"));
    QVERIFY(first.pollingCandidate);
    QVERIFY(first.sendable);
    QCOMPARE(first.statusText, kParsed);
    QCOMPARE(first.description, QStringLiteral("来自 DD 模板解析的命令对象，可生成 HART CMD 1。"));
    QCOMPARE(first.requestHint, QStringLiteral("无已知请求变量；可直接发送空载荷。"));
    QCOMPARE(first.replyItemNames, QStringLiteral("150, 151, pv_value (16400)"));
    QCOMPARE(first.requestItemNames, QString());
    // Command 1 is a standard number, so that table names it; the DD name remains available beside
    // the display name.
    QCOMPARE(first.name, QStringLiteral("读取主变量"));
    QCOMPARE(first.nameSource, QStringLiteral("标准命令号"));
    QVERIFY(first.nameDiffersFromDdName);
    QVERIFY(first.defaultPayload.isEmpty());
    // Only the item after the two leading ones becomes a field.
    QCOMPARE(fieldNames(first.responseFields), QStringList({"pv_value"}));

    const HartCommandDefinition& second = definitions.at(1);
    QCOMPARE(second.id, QStringLiteral("dd:03/01:220:read_pv_again_cmd"));
    QCOMPARE(second.category, QStringLiteral("DD Vendor"));
    QCOMPARE(second.access, QStringLiteral("READ"));
    QVERIFY(second.pollingCandidate);

    // A catalog without content gives an empty list and no placeholder entry.
    QVERIFY(HartCommandRepository::commandsFromCatalog(DdCatalog()).isEmpty());
}

void TestHartCommandRepository::commandRecordGivesTheLayout()
{
    // This variable has no shape, so whatever its field shows must come from the variable itself.
    DdObject pressure = variable(16400, "pv_value", "FLOAT", 4);
    pressure.details->labelZh = QStringLiteral("主变量");
    pressure.details->labelEn = QStringLiteral("PV");
    pressure.details->hasMinValue = true;
    pressure.details->minValue = -10;
    pressure.details->hasMaxValue = true;
    pressure.details->maxValue = 100;
    pressure.details->unitText = QStringLiteral("bar");
    pressure.details->auxText2 = QStringLiteral("%8.3f");
    DdMethodBitField bit;
    bit.name = QStringLiteral("pv_value");
    pressure.details->bitFields = {bit};

    DdObject mode = variable(16401, "valve_mode", "ENUMERATED", 1);
    // The shape below has an enumeration too. The shape's two entries are expected to replace this
    // single one, not to be added to it.
    mode.details->enumMembers = {{1, "object_member", "Object member", ""}};
    DdShape modeShape;
    modeShape.id = 16401;
    // Written differently from kRevision on purpose: the shape is found only if both are compared
    // in normalised form.
    modeShape.revision = QStringLiteral("3/1");
    modeShape.enumMembers = {{0, "direct", "Direct", "正作用"}, {1, "reverse", "Reverse", ""}};
    modeShape.hasDefaultValue = true;
    modeShape.defaultValue = 1;
    modeShape.unitText = QStringLiteral("shape unit");
    modeShape.auxText1 = QStringLiteral("%d");
    modeShape.auxText2 = QStringLiteral("%u");

    DdObject limits = variable(16402, "limit_bits", "BIT_ENUMERATED", 1);
    limits.details->enumMembers = {{4, "high", "High", "高"}};
    // Here both sides have a default, and the variable's 4 must win over the 9 of the shape. The
    // shape brings no enumeration, so the entry above also stays.
    limits.details->hasDefaultValue = true;
    limits.details->defaultValue = 4;
    DdShape limitsShape;
    limitsShape.id = 16402;
    limitsShape.revision = kRevision;
    limitsShape.hasDefaultValue = true;
    limitsShape.defaultValue = 9;
    limitsShape.auxText1 = QStringLiteral("%x");

    DdTestCatalogContent content;
    // Six variables are present, but 16999 belongs to another revision and must not be picked up
    // by its id alone.
    content.objects = {statusVariable(16500, "RESPONSE_CODE"), statusVariable(16501, "device_status"), pressure, mode,
                       limits, ddTestVariable("04/01", 16999, "other_revision", "UNSIGNED", 1),
                       command(217, "vendor_values_cmd", "read", 140)};
    content.shapes = {modeShape, limitsShape};
    // Masks are matched by position in the full reply list, skipped items included. The fifth
    // mask, 0x30, therefore belongs to item 16401 and not to a later field.
    content.commandTemplates = {record(217, 140, {}, {16500, 16501, 16400, 16999, 16401, 16402}, {}, {0, 0, 0, 0, 0x30})};
    const HartCommandDefinition definition = importOne(content);

    const QList<HartCommandField>& fields = definition.responseFields;
    // RESPONSE_CODE and device_status have objects, yet they are left out of the fields, as is the
    // item that cannot be resolved.
    QCOMPARE(fieldNames(fields), QStringList({"pv_value", "valve_mode", "limit_bits"}));
    QVERIFY(definition.requestFields.isEmpty());
    // Offsets start after the status bytes: the float takes 0 to 3. The mask 0x30 does not fill a
    // byte with its neighbour, so the last two fields get bytes 4 and 5.
    QCOMPARE(offsets(fields), QList<int>({0, 4, 5}));
    QCOMPARE(masks(fields), QList<quint64>({0, 0x30, 0}));
    QCOMPARE(shifts(fields), QList<int>({0, 4, 0}));

    const HartCommandField& pv = fields.at(0);
    QCOMPARE(pv.variableId, quint32(16400));
    QCOMPARE(pv.label, QStringLiteral("主变量"));
    QCOMPARE(pv.englishLabel, QStringLiteral("PV"));
    QCOMPARE(pv.type, QStringLiteral("FLOAT"));
    QCOMPARE(pv.byteSize, 4);
    QVERIFY(pv.hasMinimum);
    QCOMPARE(pv.minimumValue, -10.0);
    QVERIFY(pv.hasMaximum);
    QCOMPARE(pv.maximumValue, 100.0);
    // Without a default in the variable or a shape, the flag stays false and the number in the
    // field means nothing.
    QVERIFY(!pv.hasDefaultValue);
    QCOMPARE(pv.unit, QStringLiteral("bar"));
    QCOMPARE(pv.editFormat, QStringLiteral("%8.3f"));
    QCOMPARE(pv.bitFields.size(), 1);

    // The shape of the same revision fills what the variable lacks and gives the enumeration.
    const HartCommandField& modeField = fields.at(1);
    QCOMPARE(modeField.unit, QStringLiteral("shape unit"));
    QCOMPARE(modeField.displayFormat, QStringLiteral("%d"));
    QCOMPARE(modeField.editFormat, QStringLiteral("%u"));
    QVERIFY(modeField.hasDefaultValue);
    QCOMPARE(modeField.defaultValue, 1.0);
    QCOMPARE(modeField.enumOptions.size(), 2);
    QCOMPARE(modeField.enumOptions.at(0).value, 0);
    QCOMPARE(modeField.enumOptions.at(0).label, QStringLiteral("Direct"));
    // The option's label comes from the English text and its description from the Chinese one.
    QCOMPARE(modeField.enumOptions.at(0).description, QStringLiteral("正作用"));

    // The variable's own default and enumeration stay when the shape has none.
    const HartCommandField& limitsField = fields.at(2);
    QCOMPARE(limitsField.defaultValue, 4.0);
    QCOMPARE(limitsField.displayFormat, QStringLiteral("%x"));
    QCOMPARE(limitsField.enumOptions.size(), 1);
    QCOMPARE(limitsField.enumOptions.at(0).description, QStringLiteral("高"));

    // A reply item without an object of the revision is left out and does not stop sending.
    QVERIFY(definition.sendable);
    QCOMPARE(definition.statusText, kParsed);
}

void TestHartCommandRepository::laterObjectsAndFirstShapesAndRecordsCount()
{
    DdShape first;
    first.id = 16400;
    first.revision = kRevision;
    first.unitText = QStringLiteral("first");
    // Same id and revision as the first shape, so only the unit tells which of the two was used.
    DdShape second = first;
    second.unitText = QStringLiteral("second");

    DdTestCatalogContent content;
    // Two objects share id 16400 and differ in name and size, which shows whether one of them is
    // taken whole.
    content.objects = {variable(16400, "earlier_name", "UNSIGNED", 1), variable(16400, "later_name", "UNSIGNED", 2),
                       variable(16401, "other", "UNSIGNED", 1), command(217, "vendor_cmd", "read", 140)};
    content.shapes = {first, second};
    // The second record for the same command lists another item; the result must not contain it,
    // neither instead of the first nor added to it.
    content.commandTemplates = {record(217, 140, {}, {16400}), record(217, 140, {}, {16401})};
    const HartCommandDefinition definition = importOne(content);

    // For objects the later one wins, for shapes and command records the first. Name and size both
    // come from the later object, the unit from the first shape.
    QCOMPARE(fieldNames(definition.responseFields), QStringList({"later_name"}));
    QCOMPARE(definition.responseFields.at(0).byteSize, 2);
    QCOMPARE(definition.responseFields.at(0).unit, QStringLiteral("first"));
}

// Sending takes a parsed template and, for a write, a known request. The remaining texts explain
// what is lacking, and a command that may not be sent is still listed for browsing.
void TestHartCommandRepository::sendabilityAndTexts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("withRecord");
    QTest::addColumn<int>("templateNumber");
    QTest::addColumn<int>("nameNumber");
    QTest::addColumn<QString>("templateStatus");
    QTest::addColumn<int>("commandNumber");
    QTest::addColumn<bool>("sendable");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("access");

    const QString parsed = QStringLiteral("fm8 template parsed");
    const QString sendableText = QStringLiteral("来自 DD 模板解析的命令对象，可生成 HART CMD %1。");
    const QString nameOnly = QStringLiteral("命令号仅由 DD 名称推测，用于浏览检索，未启用发送。");
    const QString noNumber = QStringLiteral("来自 DD 的命令对象，暂未解析出 HART CMD，需要继续解析模板。");
    const QString writeHint = QStringLiteral("写命令请求结构未解析，已禁止发送。");
    const QString emptyHint = QStringLiteral("无已知请求变量；可直接发送空载荷。");

    // The template supplies the number and the status reports a full parse. An empty request is
    // fine for a read, so it can go out with no payload.
    QTest::newRow("parsed read") << "read" << true << 140 << -1 << parsed << 140 << true << kParsed
                                 << sendableText.arg(140) << emptyHint << "read";
    // The status only has to begin with the parsed text; the addition in brackets does not matter.
    QTest::newRow("delegate chain counts as parsed") << "action" << true << 140 << -1
                                                     << "fm8 template parsed (delegate chain)" << 140 << true
                                                     << kParsed << sendableText.arg(140) << emptyHint << "action";
    // For a write, the unknown request structure decides the status text, even though the number
    // is also just taken from the name.
    QTest::newRow("write without a record") << "write" << false << -1 << 0x30 << "" << 0x30 << false
                                            << "写命令请求结构未解析，不可发送" << nameOnly << writeHint << "write";
    // A record exists but lists only reply items, so the write still has no known request. The
    // operation is recognised in any case and kept as written.
    QTest::newRow("write whose record has no request") << "Write" << true << 140 << -1 << parsed << 140 << false
                                                       << "写命令请求结构未解析，不可发送" << nameOnly << writeHint
                                                       << "Write";
    // Without a template number the one from the name is used. It serves for searching and does
    // not make the command sendable.
    QTest::newRow("number from the name only") << "read" << false << -1 << 3 << "" << 3 << false
                                               << "仅名称推测，不可发送" << nameOnly << emptyHint << "read";
    // Neither source gives a number. -1 remains, and the description asks for more parsing instead
    // of speaking of a name.
    QTest::newRow("no number at all") << "action" << false << -1 << -1 << "" << -1 << false
                                      << "模板未解析，不可发送" << noNumber << emptyHint << "action";
    // The number 140 is known but the status is not a full parse, so sending stays off. The name
    // gives no number either, hence the status text about the template.
    QTest::newRow("record number with partial status") << "read" << true << 140 << -1 << "fm8 partial" << 140
                                                        << false << "模板未解析，不可发送" << nameOnly << emptyHint
                                                        << "read";
    // Upper case in the prefix means not parsed. The template's 140 still beats the 5 from the
    // name as the command number, while the 5 changes the status text.
    QTest::newRow("status prefix is case-sensitive") << "read" << true << 140 << 5 << "FM8 template parsed" << 140
                                                     << false << "仅名称推测，不可发送" << nameOnly << emptyHint
                                                     << "read";
    // A missing operation is shown as "Action" and follows the rules for actions, not those for
    // writes.
    QTest::newRow("no operation is an action") << "" << true << 140 << -1 << parsed << 140 << true << kParsed
                                               << sendableText.arg(140) << emptyHint << "Action";
}

void TestHartCommandRepository::sendabilityAndTexts()
{
    QFETCH(QString, operation);
    QFETCH(bool, withRecord);
    QFETCH(int, templateNumber);
    QFETCH(int, nameNumber);
    QFETCH(QString, templateStatus);
    QFETCH(int, commandNumber);
    QFETCH(bool, sendable);
    QFETCH(QString, statusText);
    QFETCH(QString, description);
    QFETCH(QString, hint);
    QFETCH(QString, access);

    // The plain helper sets only the template number, so the number from the name and the status
    // are filled in by hand to form each combination.
    DdObject object = command(217, "vendor_thing", operation, templateNumber);
    object.details->nameCommandNumber = nameNumber;
    object.details->templateStatus = templateStatus;
    DdTestCatalogContent content;
    content.objects = {variable(16400, "pv_value", "FLOAT", 4), object};
    if (withRecord)
        content.commandTemplates = {record(217, templateNumber, {}, {16400})};
    const HartCommandDefinition definition = importOne(content);

    QCOMPARE(definition.commandNumber, commandNumber);
    QCOMPARE(definition.sendable, sendable);
    QCOMPARE(definition.statusText, statusText);
    QCOMPARE(definition.description, description);
    QCOMPARE(definition.requestHint, hint);
    QCOMPARE(definition.access, access);
    // Polling depends on the operation alone and applies to commands that cannot be sent as well.
    QCOMPARE(definition.pollingCandidate, access.compare("read", Qt::CaseInsensitive) == 0);
    // Fields follow from the record, whether or not the command may be sent.
    QCOMPARE(definition.responseFields.isEmpty(), !withRecord);
}

void TestHartCommandRepository::defaultPayload_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<DdObject>>("requestVariables");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("hint");

    DdObject level = variable(16400, "level_setpoint", "FLOAT", 4);
    level.details->hasDefaultValue = true;
    // As a big-endian IEEE 754 single, 1.5 is 3F C0 00 00, the first four bytes expected below.
    level.details->defaultValue = 1.5;
    DdObject count = variable(16401, "retry_count", "UNSIGNED", 2);
    count.details->hasMinValue = true;
    // There is no default here, so the minimum of 7 is used and encoded in two bytes as 00 07.
    count.details->minValue = 7;
    DdObject unsized = variable(16402, "vendor_blob", "", 0);
    DdObject text = variable(16403, "long_text", "ASCII", 256);
    DdObject tooLarge = variable(16404, "valve_limit", "UNSIGNED", 1);
    tooLarge.details->hasDefaultValue = true;
    // 300 exceeds the 255 that one unsigned byte can hold, so this value cannot be encoded.
    tooLarge.details->defaultValue = 300;

    const QString prefilled = QStringLiteral("请求结构共 %1 字节，已按字段默认值预填：%2");
    QTest::newRow("write of 4 bytes") << "write" << QList<DdObject>{level} << hex("3FC00000")
                                      << prefilled.arg(4).arg("level_setpoint (16400)");
    // Fields follow each other without gaps: four bytes for the float and two for the counter make
    // six.
    QTest::newRow("action of 6 bytes") << "ACTION" << QList<DdObject>{level, count} << hex("3FC00000" "0007")
                                       << prefilled.arg(6).arg("level_setpoint (16400), retry_count (16401)");
    // A missing operation gets a payload just as an action does.
    QTest::newRow("empty operation acts") << "" << QList<DdObject>{count} << hex("0007")
                                          << prefilled.arg(2).arg("retry_count (16401)");
    // A read gets no prepared payload even if its record lists request items, but the hint still
    // describes them.
    QTest::newRow("read builds none") << "read" << QList<DdObject>{count} << QByteArray()
                                      << prefilled.arg(2).arg("retry_count (16401)");
    // The size is counted only up to the first field of unknown size, so the result is 2 although
    // a four-byte field follows. The hint still names all three items, and no payload is built.
    QTest::newRow("unknown size stops the count") << "write" << QList<DdObject>{count, unsized, level} << QByteArray()
                                                  << prefilled.arg(2).arg(
                                                         "retry_count (16401), vendor_blob (16402), "
                                                         "level_setpoint (16400)");
    // 255 bytes is the limit for a payload. At 256 it is left empty, while the hint reports the
    // full size.
    QTest::newRow("more than 255 bytes") << "write" << QList<DdObject>{text} << QByteArray()
                                         << prefilled.arg(256).arg("long_text (16403)");
    // One value that cannot be encoded affects the whole payload: the 7 of the first field is gone
    // too, and 2 + 1 zero bytes remain.
    QTest::newRow("encoder refusal gives zero bytes") << "write" << QList<DdObject>{count, tooLarge} << hex("000000")
                                                      << prefilled.arg(3).arg("retry_count (16401), valve_limit (16404)");
}

void TestHartCommandRepository::defaultPayload()
{
    QFETCH(QString, operation);
    QFETCH(QList<DdObject>, requestVariables);
    QFETCH(QByteArray, payload);
    QFETCH(QString, hint);

    // The request lists the items in the order of the row's variables, which fixes their order on
    // the wire and in the hint.
    QList<uint> ids;
    for (const DdObject& object : requestVariables)
        ids.append(object.id);
    DdTestCatalogContent content;
    content.objects = requestVariables;
    content.objects.append(command(217, "vendor_cmd", operation, 140));
    content.commandTemplates = {record(217, 140, ids, {})};
    const HartCommandDefinition definition = importOne(content);

    QCOMPARE(definition.defaultPayload, payload);
    QCOMPARE(definition.requestHint, hint);
}

void TestHartCommandRepository::sharedByteLayoutComposesTheDefaultPayload()
{
    DdObject high = variable(16410, "high_nibble", "UNSIGNED", 1);
    high.details->hasDefaultValue = true;
    high.details->defaultValue = 3;
    DdObject low = variable(16411, "low_nibble", "UNSIGNED", 1);
    low.details->hasDefaultValue = true;
    low.details->defaultValue = 10;
    DdObject after = variable(16412, "after", "UNSIGNED", 1);
    after.details->hasDefaultValue = true;
    after.details->defaultValue = 5;

    DdTestCatalogContent content;
    content.objects = {high, low, after, command(217, "write_nibbles_cmd", "write", 140)};
    // Two masks for three items: the nibbles share byte 0 and the unmasked third item takes byte
    // 1.
    content.commandTemplates = {record(217, 140, {16410, 16411, 16412}, {}, {0xF0, 0x0F})};
    const HartCommandDefinition definition = importOne(content);

    QCOMPARE(offsets(definition.requestFields), QList<int>({0, 0, 1}));
    QCOMPARE(shifts(definition.requestFields), QList<int>({4, 0, 0}));
    // 3 shifted left by 4 gives 0x30, combined with 10 (0x0A) this is 0x3A; the third field adds
    // 05.
    QCOMPARE(definition.defaultPayload, hex("3A05"));
    QVERIFY(definition.sendable);

    // A default outside its bit field: the encoder refuses, the payload is zero bytes.
    content.objects[1].details->defaultValue = 16;
    // A four-bit field holds 0 to 15, so 16 is refused. The result keeps the two-byte length of
    // the layout, although the other two defaults would fit.
    QCOMPARE(importOne(content).defaultPayload, hex("0000"));
}

// A read whose record states no masks can borrow them from a write with the same fields. They
// match by name, ignoring case, and only within one revision, whose spelling may differ.
void TestHartCommandRepository::readCommandTakesTheBitLayoutOfItsWrite_data()
{
    QTest::addColumn<QString>("writeRevision");
    QTest::addColumn<QString>("secondWriteName");
    QTest::addColumn<bool>("copied");

    QTest::newRow("same names, same revision") << "3/1" << "field_16421" << true;
    QTest::newRow("names differ in letter case only") << "03/01" << "FIELD_16421" << true;
    QTest::newRow("one name differs") << "03/01" << "other_field" << false;
    QTest::newRow("other revision") << "04/01" << "field_16421" << false;
}

void TestHartCommandRepository::readCommandTakesTheBitLayoutOfItsWrite()
{
    QFETCH(QString, writeRevision);
    QFETCH(QString, secondWriteName);
    QFETCH(bool, copied);

    DdTestCatalogContent content;
    content.objects = byteVariables({16420, 16421, 16422});
    // This variable has its own id and sits where the read has 16421. With the name field_16421
    // the pair still matches, which shows that names are compared and not ids.
    DdObject renamed = variable(16423, secondWriteName, "UNSIGNED", 1);
    content.objects.append(renamed);
    content.objects.append(command(217, "read_bits_cmd", "read", 140));
    // A write with the same names but no masks comes first and is passed over.
    content.objects.append(command(218, "write_bits_plain_cmd", "write", 141));
    content.objects.append(ddTestCommand(writeRevision, 219, "write_bits_cmd", "write", 142));
    // In the other revision the write needs variables of its own. Without them its items would
    // stay unresolved, and the row would prove nothing about comparing revisions.
    if (normalizedRevisionKey(writeRevision) != normalizedRevisionKey(kRevision)) {
        content.objects.append(ddTestVariable(writeRevision, 16420, "field_16420", "UNSIGNED", 1));
        content.objects.append(ddTestVariable(writeRevision, 16423, secondWriteName, "UNSIGNED", 1));
        content.objects.append(ddTestVariable(writeRevision, 16422, "field_16422", "UNSIGNED", 1));
    }
    // Only the last of the three records has masks. 0xE0 and 0x1F together fill a byte, so its
    // first two fields share byte 0.
    content.commandTemplates = {record(217, 140, {}, {16420, 16421, 16422}),
                                record(218, 141, {16420, 16421, 16422}, {}),
                                ddTestCommandRecord(writeRevision, 219, 142, {16420, 16423, 16422}, {},
                                                    {0xE0, 0x1F, 0})};
    const QList<HartCommandDefinition> definitions =
        HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 3);

    const QList<HartCommandField>& read = definitions.at(0).responseFields;
    if (copied) {
        QCOMPARE(masks(read), QList<quint64>({0xE0, 0x1F, 0}));
        // The lowest set bit of 0xE0 is bit 5. Offsets are worked out again from the borrowed
        // masks, which moves the third field from byte 2 to byte 1.
        QCOMPARE(shifts(read), QList<int>({5, 0, 0}));
        QCOMPARE(offsets(read), QList<int>({0, 0, 1}));
    } else {
        QCOMPARE(masks(read), QList<quint64>({0, 0, 0}));
        QCOMPARE(offsets(read), QList<int>({0, 1, 2}));
    }
    // The writes keep their own layouts.
    QCOMPARE(offsets(definitions.at(1).requestFields), QList<int>({0, 1, 2}));
}

void TestHartCommandRepository::naming_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("ddName");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("labelZh");
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("fieldLabel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nameSource");

    // The number decides, so the DD name and its vendor wording are ignored.
    QTest::newRow("standard number") << 48 << "vendor_status_cmd" << "read" << "" << "" << "" << "读取附加设备状态"
                                     << "标准命令号";
    // The command's own label is trimmed and wins over the field label, which would have given the
    // same text from another source.
    QTest::newRow("Chinese label") << 140 << "vendor_cmd" << "read" << " 读取阀位 " << "" << "阀位" << "读取阀位"
                                   << "DD 标签";
    // The label of a field comes before the English label of the command, so Travel is not used.
    // The operation supplies the verb.
    QTest::newRow("field labels name the object") << 140 << "vendor_cmd" << "read" << "" << "Travel" << "阀位"
                                                  << "读取阀位" << "DD 字段标签";
    // The write's record holds only the placeholder field, so no field label is available and the
    // English label becomes the object.
    QTest::newRow("English label") << 140 << "write_vendor_cmd" << "write" << "" << "Travel Limit" << ""
                                   << "写入Travel Limit" << "DD 标签(en)";
    QTest::newRow("semantic rules") << 140 << "WRITE_PV_UNITS" << "write" << "" << "" << "" << "写入主变量单位"
                                    << "DD 语义推测";
    // The name is already Chinese and is kept as it is; this is the one row where the display name
    // does not differ from the DD name.
    QTest::newRow("name kept") << 140 << "读取温度" << "read" << "" << "" << "" << "读取温度" << "DD 原文";
}

void TestHartCommandRepository::naming()
{
    QFETCH(int, number);
    QFETCH(QString, ddName);
    QFETCH(QString, operation);
    QFETCH(QString, labelZh);
    QFETCH(QString, labelEn);
    QFETCH(QString, fieldLabel);
    QFETCH(QString, name);
    QFETCH(QString, nameSource);

    DdObject object = command(217, ddName, operation, number);
    object.details->labelZh = labelZh;
    object.details->labelEn = labelEn;
    // A name of this kind is skipped when field labels are collected, so only the second variable
    // can influence the result.
    DdObject field = variable(16400, "reserved_2", "UNSIGNED", 1);
    DdObject labelled = variable(16401, "vendor_value", "UNSIGNED", 1);
    labelled.details->labelZh = fieldLabel;
    DdTestCatalogContent content;
    content.objects = {field, labelled, object};
    const bool isWrite = operation == QLatin1String("write");
    // The fields go into the direction that fits the operation. The labelled variable appears only
    // in the read form.
    content.commandTemplates = {isWrite ? record(217, number, {16400}, {}) : record(217, number, {}, {16400, 16401})};
    const HartCommandDefinition definition = importOne(content);

    QCOMPARE(definition.name, name);
    QCOMPARE(definition.nameSource, nameSource);
    // The flag follows from comparing the two names, whatever rule produced the display name.
    QCOMPARE(definition.nameDiffersFromDdName, name != ddName);
}

void TestHartCommandRepository::manualAdjustMethodNamesItsTwoActionCommands()
{
    DdTestCatalogContent content;
    // The two action commands differ in the letter case of their operation, which must not keep
    // either from being recognised.
    content.objects = {command(301, "vendor_cmd_128", "ACTION", 128), command(302, "vendor_cmd_129", "action", 129),
                       command(303, "vendor_cmd_130", "read", 130), command(304, "vendor_cmd_131", "action", 131)};
    content.commandTemplates = {record(301, 128, {}, {}), record(302, 129, {}, {}), record(303, 130, {}, {}),
                                record(304, 131, {}, {})};
    // The read command between the two actions does not count; a METHOD of another revision
    // does not name the commands of this one.
    content.methods = {ddTestMethod(kRevision, "manual_adjust", {128, 130, 128, 129}),
                       ddTestMethod("04/01", "auto_setup", {131})};
    const QList<HartCommandDefinition> definitions =
        HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 4);

    // Added to the normal description, not put in its place: first the method the meaning comes
    // from, then the warning about the valve position.
    const QString tail = QStringLiteral(" 语义依据：DD METHOD manual_adjust。 "
                                        "会改变阀位零点/量程校正，执行前应确认阀门已处于对应的全关或全开位置。");
    QCOMPARE(definitions.at(0).name, QStringLiteral("设置阀位零点（全关）"));
    QCOMPARE(definitions.at(0).nameSource, QStringLiteral("DD METHOD manual_adjust"));
    QCOMPARE(definitions.at(0).description, QStringLiteral("来自 DD 模板解析的命令对象，可生成 HART CMD 128。") + tail);
    QCOMPARE(definitions.at(1).name, QStringLiteral("设置阀位量程点（全开）"));
    QCOMPARE(definitions.at(1).description, QStringLiteral("来自 DD 模板解析的命令对象，可生成 HART CMD 129。") + tail);
    // Being called by the method is not enough. The read keeps its generic name, and its
    // description gets neither basis nor warning.
    QCOMPARE(definitions.at(2).name, QStringLiteral("读取厂商参数"));
    QCOMPARE(definitions.at(2).description, QStringLiteral("来自 DD 模板解析的命令对象，可生成 HART CMD 130。"));
    // auto_setup lists 131 but belongs to 04/01, so the command falls back to the phrase for an
    // unknown action.
    QCOMPARE(definitions.at(3).name, QStringLiteral("执行厂商参数"));
}

void TestHartCommandRepository::curvePointsLabelTheFieldsOfPointCommands()
{
    DdTestCatalogContent content;
    // The points are out of order on purpose, and the third is written with capitals and a leading
    // zero.
    content.objects = {variable(16430, "curve_in3", "FLOAT", 4), variable(16431, "curve_in1", "FLOAT", 4),
                       variable(16432, "curve_IN02", "FLOAT", 4), command(217, "write_curve_cmd", "write", 140),
                       command(218, "read_curve_cmd", "read", 141)};
    content.commandTemplates = {record(217, 140, {16430, 16431, 16432}, {}), record(218, 141, {}, {16430, 16431})};
    // Two commands share this method, one writing and one reading. The last argument returns in
    // the name source in lower case with an underscore.
    content.methods = {ddTestMethod(kRevision, "user_defined_method", {140, 141}, "Valve Characterization")};
    const QList<HartCommandDefinition> definitions =
        HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 2);

    const HartCommandDefinition& write = definitions.at(0);
    // The range runs from the smallest to the largest point number, not from the first to the last
    // field: 3, 1 and 2 give IN1–IN3.
    QCOMPARE(write.name, QStringLiteral("写入自定义阀门特性曲线输入坐标 IN1–IN3"));
    QVERIFY(write.nameSource.startsWith(QStringLiteral("DD METHOD user_defined_method / valve_characterization")));
    QVERIFY(write.description.endsWith(QStringLiteral("会改变阀门的用户自定义响应曲线；仅在特性形式选择 User defined 时生效。")));
    // Each label keeps the digits as spelled in the identifier, so the third stays IN02, and
    // fields stay in record order.
    QCOMPARE(write.requestFields.at(0).label, QStringLiteral("曲线输入坐标 IN3"));
    QCOMPARE(write.requestFields.at(2).label, QStringLiteral("曲线输入坐标 IN02"));

    const HartCommandDefinition& read = definitions.at(1);
    // The read has only points 3 and 1, and its name shows the same range; the range does not
    // promise that each point between is present.
    QCOMPARE(read.name, QStringLiteral("读取自定义阀门特性曲线输入坐标 IN1–IN3"));
    QCOMPARE(read.responseFields.at(1).label, QStringLiteral("曲线输入坐标 IN1"));
}

// Follows one catalog from bytes on disk to definitions and then to decoded responses, so the
// layouts used for display and for decoding are checked against each other.
void TestHartCommandRepository::importOverAFixturePackage()
{
    // Builds the encoded object from the few properties that matter here. Leaving out the last
    // argument means that the variable states no default.
    const auto fixtureVariable = [](const QByteArray& name, quint32 id, quint8 typeCode, int size,
                                    std::optional<double> defaultValue = std::nullopt) {
        DdFixtureVariable v;
        v.name = name;
        v.id = id;
        v.typeValue = ddFixtureTypeValue(typeCode, size);
        v.defaultValue = defaultValue;
        return ddFixtureVariableObject(v);
    };
    // Each inner list of items is one message of the command: a write gives a request list and a
    // reply list, a read only the reply.
    const auto fixtureCommand = [](const QByteArray& name, quint32 id, int number, int operationCode,
                                   const QList<QList<DdFixtureCommandItem>>& itemLists) {
        DdFixtureCommand c;
        c.name = name;
        c.id = id;
        c.number = number;
        c.operationCode = operationCode;
        c.itemLists = itemLists;
        return ddFixtureCommandObject(c);
    };

    DdFixtureFile file;
    // The two numbers form the revision 03/01, which returns in the ids below and matches the 0301
    // of the file names.
    file.header.deviceRevision = 0x03;
    file.header.ddRevision = 0x01;
    file.objects = {
        fixtureVariable("pv_value", 16385, 132, 4),
        fixtureVariable("pv_unit", 16386, 134, 1),
        fixtureVariable("mode_high", 16387, 131, 1, 3.0),
        fixtureVariable("mode_low", 16388, 131, 1, 10.0),
        fixtureCommand("read_pv_cmd", 217, 1, 1, {{{150, 0}, {151, 0}, {16385, 0}, {16386, 0}}}),
        fixtureCommand("write_mode_cmd", 218, 120, 2,
                       {{{16387, 0xF0}, {16388, 0x0F}}, {{150, 0}, {151, 0}, {16387, 0xF0}, {16388, 0x0F}}}),
        fixtureCommand("read_mode_cmd", 219, 121, 1, {{{150, 0}, {151, 0}, {16387, 0}, {16388, 0}}}),
        fixtureCommand("vendor_cmd", 220, -1, -1, {{{150, 0}, {16385, 0}}}),
    };
    // Gives the variable texts in two languages. The Chinese one later appears as the field label
    // and in the decoded response.
    file.blocks.append(ddFixtureLabelBlock("pv_value", {{"en", "PV"}, {"zh", "主变量"}}));

    // The symbol rows are derived from the file's objects, so names and ids agree; only the
    // annotation has to be added by hand.
    QList<DdFixtureSymbolRow> symbols = ddFixtureSymbolRows(file);
    for (DdFixtureSymbolRow& row : symbols) {
        if (row.name == QLatin1String("read_pv_cmd"))
            row.annotation = QStringLiteral("STD_COMMANDS");
    }
    // This command exists in the symbol table but has no object in the file, so nothing but its
    // name is known.
    symbols.append({"command", "x_read21", "", 221, ""});

    DdFixturePackage package;
    package.add("0301.fm8", ddFixtureFileBytes(file));
    package.add("0301.sym", ddFixtureSymbolTable(symbols));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory deletes itself when the slot ends, so both files must be loaded before that.
    QVERIFY(writeDdFixturePackage(dir.path(), package));
    DdCatalog catalog;
    QString error;
    // On failure the loader's own message is printed, which says more than a bare false.
    QVERIFY2(catalog.loadFromDirectory(dir.path(), &error), qPrintable(error));

    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
    QStringList ids;
    for (const HartCommandDefinition& definition : definitions)
        ids.append(definition.id);
    // The command known only by symbol follows those with an object. Its name contributes 0x21 as
    // the number, read as hexadecimal.
    QCOMPARE(ids, QStringList({"dd:03/01:217:read_pv_cmd", "dd:03/01:218:write_mode_cmd", "dd:03/01:219:read_mode_cmd",
                               "dd:03/01:220:vendor_cmd", "dd:03/01:221:x_read21"}));

    const HartCommandDefinition& readPv = definitions.at(0);
    QVERIFY(readPv.sendable);
    QCOMPARE(readPv.statusText, kParsed);
    QCOMPARE(readPv.category, QStringLiteral("DD Standard"));
    QCOMPARE(readPv.name, QStringLiteral("读取主变量"));
    QCOMPARE(fieldNames(readPv.responseFields), QStringList({"pv_value", "pv_unit"}));
    QCOMPARE(readPv.responseFields.at(0).label, QStringLiteral("主变量"));
    // The items 150 and 151 take no room in the layout: the float starts at 0 and the unit at 4.
    QCOMPARE(offsets(readPv.responseFields), QList<int>({0, 4}));

    const HartCommandDefinition& writeMode = definitions.at(1);
    // The list without 150 and 151 was taken as the request. With defaults 3 and 10 its two
    // nibbles make the byte 0x3A.
    QVERIFY(writeMode.sendable);
    QCOMPARE(offsets(writeMode.requestFields), QList<int>({0, 0}));
    QCOMPARE(shifts(writeMode.requestFields), QList<int>({4, 0}));
    QCOMPARE(writeMode.defaultPayload, hex("3A"));
    QCOMPARE(writeMode.requestHint,
             QStringLiteral("请求结构共 1 字节，已按字段默认值预填：mode_high (16387), mode_low (16388)"));

    // The read copies the packed layout that only the write's record states.
    const HartCommandDefinition& readMode = definitions.at(2);
    QCOMPARE(masks(readMode.responseFields), QList<quint64>({0xF0, 0x0F}));
    QCOMPARE(offsets(readMode.responseFields), QList<int>({0, 0}));

    // Neither the object nor the name vendor_cmd offers a number, so this one stays at -1. The
    // next command at least has one from its name.
    QVERIFY(!definitions.at(3).sendable);
    QCOMPARE(definitions.at(3).statusText, QStringLiteral("模板未解析，不可发送"));
    QCOMPARE(definitions.at(3).commandNumber, -1);
    QVERIFY(!definitions.at(4).sendable);
    QCOMPARE(definitions.at(4).statusText, QStringLiteral("仅名称推测，不可发送"));
    QCOMPARE(definitions.at(4).commandNumber, 0x21);
    QCOMPARE(definitions.at(4).description, QStringLiteral("命令号仅由 DD 名称推测，用于浏览检索，未启用发送。"));

    // Responses decode by those layouts.
    QCOMPARE(decodedVariablesSummary(decodeHartResponseVariables(catalog, 121, hex("0000" "3A"), QString())),
             QStringLiteral("mode_high=3；mode_low=10"));
    // The first two bytes are status and are skipped, 41200000 is the float 10 and the last byte
    // is the unit. A field with a label is shown by it, otherwise by its name. The revision may be
    // left empty, as in the check above, or be written as 3/1.
    QCOMPARE(decodedVariablesSummary(decodeHartResponseVariables(catalog, 1, hex("0000" "41200000" "07"), "3/1")),
             QStringLiteral("主变量=10；pv_unit=7 (0x07)"));
}

void TestHartCommandRepository::unresolvedRequestItemMakesTheCommandBrowseOnly()
{
    // Item 16999 of the request has no variable in the command's revision: a payload built from
    // the remaining fields would lack its bytes.
    DdTestCatalogContent content;
    // The items beside the missing one do resolve, so the request is partly known, which is the
    // case that must not look complete.
    content.objects = byteVariables({16400, 16401});
    content.objects.append(ddTestVariable("04/01", 16999, "other_revision", "UNSIGNED", 1));
    content.objects.append(command(217, "write_vendor_cmd", "write", 140));
    content.objects.append(command(218, "write_marked_cmd", "write", 141));
    // 16999 sits in the middle, where leaving it out would move the item after it to the wrong
    // offset. In the second record the first two items are the ones that otherwise open a reply.
    content.commandTemplates = {record(217, 140, {16400, 16999, 16401}, {16400}),
                                record(218, 141, {150, 151, 16400}, {})};
    const QList<HartCommandDefinition> definitions =
        HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 2);

    const HartCommandDefinition& write = definitions.at(0);
    QVERIFY(!write.sendable);
    // The text names the missing item, so a user sees what to look for in the DD.
    QCOMPARE(write.statusText, QStringLiteral("请求项 16999 未能在同修订 DD 中解析，不可发送"));
    QCOMPARE(write.description,
             QStringLiteral("来自 DD 模板解析的命令对象（HART CMD 140），请求项未能全部解析，未启用发送。"));
    QCOMPARE(write.requestHint, QStringLiteral("请求项 16999 未能解析，请求结构不完整，已禁止发送。"));
    // No payload is prepared, not even from the fields that are known.
    QVERIFY(write.defaultPayload.isEmpty());
    QCOMPARE(write.commandNumber, 140);
    // The fields that were resolved stay visible for browsing, without a gap or placeholder for
    // the missing one.
    QCOMPARE(fieldNames(write.requestFields), QStringList({"field_16400", "field_16401"}));

    // The reply markers are no request items of their own.
    QVERIFY(definitions.at(1).sendable);
    // Just one field remains after the two markers. It has neither default nor minimum, so it is
    // filled with a zero byte.
    QCOMPARE(definitions.at(1).defaultPayload, hex("00"));
}

void TestHartCommandRepository::recordsOfEqualItemsKeepWhatTellsThemApart()
{
    // Records of the same items are laid out alike, but each keeps its revision's variables, its
    // masks and its own text of an item left unresolved.
    DdTestCatalogContent content;
    // These variables have no masks or defaults, so differences between the results below come
    // from the records alone.
    content.objects = byteVariables({16400, 16401});
    content.objects.append(ddTestVariable("04/01", 16999, "other_revision", "UNSIGNED", 1));
    const QList<uint> items{16400, 16999, 16401};
    // Texts go with items by position, so the middle one belongs to 16999. The first and third
    // sets are equal and the last is empty, which leaves only the number to show.
    const QStringList texts[] = {{"", "first_missing (16999)", ""},
                                 {"", "second_missing (16999)", ""},
                                 {"", "first_missing (16999)", ""},
                                 {}};
    for (int i = 0; i < 4; ++i) {
        const uint id = 301 + uint(i);
        content.objects.append(command(id, QStringLiteral("write_%1_cmd").arg(id), "write", 140 + i));
        // Same items and same revision four times: if work done for one record is reused for the
        // next, the text of the missing item must still be its own.
        DdCommandTemplate written = record(id, 140 + i, items, {});
        written.requestItemTexts = texts[i];
        content.commandTemplates.append(written);
    }
    content.objects.append(ddTestCommand("04/01", 305, "write_305_cmd", "write", 144));
    // The same item does resolve here, because the variable belongs to this revision. The next
    // record asks for it from 03/01 and must fail.
    content.commandTemplates.append(ddTestCommandRecord("04/01", 305, 144, {16999}, {}));
    content.objects.append(command(306, "write_306_cmd", "write", 145));
    content.commandTemplates.append(record(306, 145, {16999}, {}));
    content.objects.append(command(307, "write_307_cmd", "write", 146));
    // This record and the one after it list equal items and differ only in the masks, so the
    // layout of one must not be applied to the other.
    content.commandTemplates.append(record(307, 146, {16400, 16401}, {}, {0x0F, 0xF0}));
    content.objects.append(command(308, "write_308_cmd", "write", 147));
    content.commandTemplates.append(record(308, 147, {16400, 16401}, {}));

    const QList<HartCommandDefinition> definitions =
        HartCommandRepository::commandsFromCatalog(ddTestCatalog(content));
    QCOMPARE(definitions.size(), 8);
    const QString unresolved = QStringLiteral("请求项 %1 未能在同修订 DD 中解析，不可发送");
    // Without a text from the record, the bare item number is used.
    const QStringList unresolvedTexts{"first_missing (16999)", "second_missing (16999)", "first_missing (16999)",
                                      "16999"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(definitions.at(i).statusText, unresolved.arg(unresolvedTexts.at(i)));
        QCOMPARE(fieldNames(definitions.at(i).requestFields), QStringList({"field_16400", "field_16401"}));
    }
    QVERIFY(definitions.at(4).sendable);
    // The same item id gives a field in one revision and none in the other, so results cannot be
    // shared by item id alone.
    QCOMPARE(fieldNames(definitions.at(4).requestFields), QStringList({"other_revision"}));
    QVERIFY(!definitions.at(5).sendable);
    QVERIFY(definitions.at(5).requestFields.isEmpty());
    QCOMPARE(masks(definitions.at(6).requestFields), QList<quint64>({0x0F, 0xF0}));
    // 0x0F and 0xF0 fill one byte together, so both fields are at 0. The unmasked twin below needs
    // two bytes.
    QCOMPARE(offsets(definitions.at(6).requestFields), QList<int>({0, 0}));
    QCOMPARE(masks(definitions.at(7).requestFields), QList<quint64>({0, 0}));
    QCOMPARE(offsets(definitions.at(7).requestFields), QList<int>({0, 1}));
}

void TestHartCommandRepository::untrustedSizesNeverOverflowTheLayout()
{
    // The largest int as a size: adding two of them in int would overflow, which C++ leaves
    // undefined for signed numbers.
    const int huge = std::numeric_limits<int>::max();
    DdTestCatalogContent content;
    content.objects = {variable(16400, "first_blob", "ASCII", huge), variable(16401, "second_blob", "ASCII", huge),
                       variable(16402, "tail", "UNSIGNED", 1), command(217, "write_blobs_cmd", "write", 140)};
    content.commandTemplates = {record(217, 140, {16400, 16401, 16402}, {})};
    const HartCommandDefinition definition = importOne(content);

    // The second field starts at the largest int. The next start would lie beyond it and is held
    // at that limit, so the third field gets the same offset and no offset turns negative.
    QCOMPARE(offsets(definition.requestFields), QList<int>({0, huge, huge}));
    // The size is far above the 255-byte limit, so no buffer of that length is requested.
    QVERIFY(definition.defaultPayload.isEmpty());
    // The total is counted in 64 bits. It is the end of the second field, 2147483647 + 2147483647
    // = 4294967294, which an int could not hold.
    QCOMPARE(definition.requestHint, QStringLiteral("请求结构共 %1 字节，已按字段默认值预填：%2")
                                         .arg(QString::number(2 * qint64(huge)))
                                         .arg("first_blob (16400), second_blob (16401), tail (16402)"));
}

// The slots, including the one that writes and loads files, run without an application object.
QTEST_APPLESS_MAIN(TestHartCommandRepository)
#include "test_hart_command_repository.moc"
