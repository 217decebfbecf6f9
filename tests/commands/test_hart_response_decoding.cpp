/*
 * Checks how a HART response payload becomes named, formatted values by running the decoder on
 * small catalogs built in memory. Most tests follow one path: objects and a command record go
 * through replyContent and ddTestCatalog into a DdCatalog, decodeHartResponseVariables reads a hex
 * payload against it, and the resulting entries are compared by name, text and raw bytes. The
 * data-driven tests at the start check the value formatter and the wire-rule texts without a
 * catalog. Several tests run the same payload with and without a command object, because the
 * decoder then takes its layout from the import or from the plain objects and must agree with
 * itself. The tests share no mutable state, so their order does not matter.
 */
#include "hart_command.h"
#include "hart_dd_import_internal.h"
#include "hart_operation_safety.h"
#include "hart_value_codec.h"

#include "dd_catalog_test_access.h"
#include "dd_test_catalog.h"

#include <QTest>

#include <limits>

namespace {

// Revision used by the helpers below. Tests that need a second revision use 04/01, and spellings
// such as 3/1 must be matched to this one by number, not by text.
const QString kRevision = QStringLiteral("03/01");

// Payloads are written as adjacent literals, one per field, which the compiler joins before this
// call: "0000" "41200000" "07" becomes seven bytes. The split is only for the reader and leaves no
// trace in the data.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

DdObject variable(uint id, const QString& name, const QString& type, int size)
{
    return ddTestVariable(kRevision, id, name, type, size);
}

// One byte wide, like the response code and the device status at the start of a payload. The
// decoder recognises these items by name, so the id can be any unused one.
DdObject statusVariable(uint id, const QString& name)
{
    return variable(id, name, QStringLiteral("UNSIGNED"), 1);
}

// One read command (object 217, number `number`) whose record replies with `replyItemIds`.
// Without the command object the decoder has no imported definition and works from the objects.
DdTestCatalogContent replyContent(const QList<DdObject>& variables, const QList<uint>& replyItemIds,
                                  const QList<quint64>& replyMasks = {}, int number = 128, bool withCommandObject = true)
{
    // The masks are matched to the reply items by position. The list may be shorter than the
    // items, as in the two-byte mask test, where only the first of two items has one.
    DdTestCatalogContent content;
    content.objects = variables;
    // The command object and the record share the id 217 and the number, which ties them together.
    // Leaving the object out changes only where the layout comes from, not the reply items.
    if (withCommandObject)
        content.objects.append(ddTestCommand(kRevision, 217, QStringLiteral("read_values_cmd"), QStringLiteral("read"), number));
    content.commandTemplates.append(ddTestCommandRecord(kRevision, 217, number, {}, replyItemIds, {}, replyMasks));
    return content;
}

// Comparing whole lists of names also catches an entry that is missing, added or out of order,
// which a check of single entries could overlook.
QStringList names(const QList<HartDecodedVariable>& entries)
{
    QStringList result;
    for (const HartDecodedVariable& entry : entries)
        result.append(entry.name);
    return result;
}

QStringList valueTextsOf(const QList<HartDecodedVariable>& entries)
{
    QStringList result;
    for (const HartDecodedVariable& entry : entries)
        result.append(entry.valueText);
    return result;
}

// Gives a braced list a concrete type. The stream operator that fills a test row cannot take a
// bare braced list, so rows with inline options need this call.
QList<HartEnumOption> options(const QList<HartEnumOption>& list)
{
    return list;
}

} // namespace

// Lets the option list travel through QVariant, which addColumn and QFETCH use to store and fetch
// the cells. It has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<HartEnumOption>)

class TestHartResponseDecoding : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it
    // fills the table for the slot of the same name, which then runs once per row, so both names
    // must be changed together.
    void valueTexts_data();
    void valueTexts();
    void wireRules_data();
    void wireRules();
    void statusVariableNames();

    void decodesNamedValuesAfterTheStatusBytes();
    void shapesAndObjectsFillWhatTheFieldLacks();
    void startOffset_data();
    void startOffset();
    void onlyResponseCodeAndStatusLeavesEveryItemShort();
    void sequentialItemsAfterAShortItemStayShort();
    void itemOfUnknownSizeEndsTheList();
    void sameNameTwiceGivesTwoEntries();
    void commandRecordChoice_data();
    void commandRecordChoice();

    void packedBitFieldReadsItsSharedByte();
    void maskWiderThanOneByteReadsTheFieldBytes();
    void missingReplyObjectTakesNoFieldOfItsNeighbour();
    void replyMarkersWithoutObjectsAreNoValues();
    void untrustedSizesAndOffsetsNeverReadPastThePayload();

    void changedCatalogIsDecodedAnew();
    void severalCatalogsDecodeSideBySide();
};

// The bytes column holds what was received and byteSize the size passed with it. The decoded
// column is false where the text is only a hex dump, because the type is unknown or there are too
// few bytes for it.
void TestHartResponseDecoding::valueTexts_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<QList<HartEnumOption>>("enumOptions");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("decoded");

    const QList<HartEnumOption> none;
    const QList<HartEnumOption> characteristic = options({{0, "Linear", ""}, {2, "Quick opening", ""}, {3, "", ""}});
    const QList<HartEnumOption> status =
        options({{0, "OK", "正常"}, {1, "Fault", "故障"}, {4, "Drift", ""}, {5, "Fault", "故障"}, {2, "", ""}});

    QTest::newRow("FLOAT") << "FLOAT" << hex("41200000") << 4 << none << "10" << true;
    // The stored value is about 0.33333334, and the text stops at seven significant digits, as
    // many as a single-precision number can carry. The mixed-case type name also shows that case
    // is ignored.
    QTest::newRow("FLOAT, 7 significant digits") << "Float" << hex("3EAAAAAB") << 4 << none << "0.3333333" << true;
    QTest::newRow("FLOAT shorter than 4 bytes") << "FLOAT" << hex("4120") << 2 << none << "41 20" << false;
    QTest::newRow("DOUBLE") << "DOUBLE" << hex("3FB999999999999A") << 8 << none << "0.1" << true;
    QTest::newRow("DOUBLE shorter than 8 bytes") << "DOUBLE" << hex("3FB99999") << 4 << none << "3F B9 99 99" << false;
    // The sign comes from the top bit of the field's own width: FF in one byte is -1 and FFFE in
    // two bytes is -2, while 7F stays 127. The same FF read as UNSIGNED is 255.
    QTest::newRow("INTEGER(1) FF") << "INTEGER" << hex("FF") << 1 << none << "-1" << true;
    QTest::newRow("INTEGER(2) FF FE") << "integer" << hex("FFFE") << 2 << none << "-2" << true;
    QTest::newRow("INTEGER(1) 7F") << "INTEGER" << hex("7F") << 1 << none << "127" << true;
    QTest::newRow("UNSIGNED(1) FF") << "UNSIGNED" << hex("FF") << 1 << none << "255" << true;
    QTest::newRow("INDEX(2)") << "INDEX" << hex("0100") << 2 << none << "256" << true;
    // The largest 64-bit value is 2^64 - 1. A detour through a signed integer would print -1, and
    // one through a double would lose the last digits.
    QTest::newRow("UNSIGNED(8) all ones") << "UNSIGNED" << hex("FFFFFFFFFFFFFFFF") << 8 << none
                                          << "18446744073709551615" << true;
    // The option has no Chinese text of its own, yet the result shows one in front of the English
    // label. A label without such a known translation, such as Drift further down, is shown
    // unchanged.
    QTest::newRow("ENUMERATED with a known word") << "ENUMERATED" << hex("02") << 1 << characteristic
                                                  << "快开（Quick opening） (2, 0x02)" << true;
    QTest::newRow("ENUMERATED without a match") << "ENUMERATED" << hex("05") << 1 << characteristic << "5 (0x05)"
                                                << true;
    QTest::newRow("ENUMERATED option without text") << "ENUMERATED" << hex("03") << 1 << characteristic << "3 (0x03)"
                                                    << true;
    // The hex code is padded to the field width, so 10 in a two-byte field prints as 0x000A and
    // not as 0x0A.
    QTest::newRow("ENUMERATED(2) padded code") << "ENUMERATED" << hex("000A") << 2 << none << "10 (0x000A)" << true;
    // Value 5 has bits 1 and 4 set. Option 1 gives 故障, option 4 gives Drift, and option 5 would
    // give 故障 a second time, which is dropped. Option 0 must stay out, although a plain mask test
    // with 0 would match every value.
    QTest::newRow("BIT_ENUMERATED texts once each") << "BIT_ENUMERATED" << hex("05") << 1 << status
                                                    << "故障 | Drift (5, 0x05)" << true;
    QTest::newRow("BIT_ENUMERATED 0 matches only a 0 option") << "BIT_ENUMERATED" << hex("00") << 1 << status
                                                              << "正常 (0, 0x00)" << true;
    // With no option for 0 the bit test finds nothing, so only the number and its code remain and
    // no empty text or separator is left in front of them.
    QTest::newRow("BIT_ENUMERATED 0 without a 0 option") << "BIT_ENUMERATED" << hex("00") << 1
                                                         << options({{1, "Fault", ""}}) << "0 (0x00)" << true;
    QTest::newRow("BIT_ENUMERATED bit without text") << "BIT_ENUMERATED" << hex("02") << 1 << status << "2 (0x02)"
                                                     << true;
    // Three bytes carry four 6-bit characters. 04 20 C4 splits into the codes 1, 2, 3 and 4, which
    // are A, B, C and D; the fourth byte FF is no complete group and is ignored.
    QTest::newRow("PACKED_ASCII of 4 bytes reads one group") << "PACKED_ASCII" << hex("0420C4FF") << 4 << none
                                                             << "ABCD" << true;
    // The second group 82 08 20 splits into four times the code 0x20, a blank. These blanks are
    // padding and are removed from the end of the text.
    QTest::newRow("PACKED_ASCII trailing blanks removed") << "PACKED_ASCII" << hex("0420C4820820") << 6 << none
                                                          << "ABCD" << true;
    // The text ends at the first zero byte, so the 43 behind it is lost. Unlike packed text, plain
    // text keeps its blanks, as the next row shows.
    QTest::newRow("ASCII cut before the first zero") << "ASCII" << hex("41420043") << 4 << none << "AB" << true;
    QTest::newRow("ASCII not trimmed") << "PASSWORD" << hex("204120") << 3 << none << " A " << true;
    // The bytes are day, month and year less 1900: 15, 6 and 123 + 1900 = 2023.
    QTest::newRow("DATE 0F 06 7B") << "DATE" << hex("0F067B") << 3 << none << "2023-06-15" << true;
    // No calendar check takes place: month 13 and year 255 + 1900 = 2155 are printed as received
    // and still count as decoded.
    QTest::newRow("HART_DATE taken as it is") << "HART_DATE" << hex("010DFF") << 3 << none << "2155-13-01" << true;
    QTest::newRow("DATE shorter than 3 bytes") << "DATE" << hex("0F06") << 2 << none << "0F 06" << false;
    // The count is divided by 32: 0x20 gives 1 ms and a count of 1 gives 0.03125 ms, so the
    // fraction has to survive.
    QTest::newRow("TIME_VALUE counts 1/32 ms") << "TIME_VALUE" << hex("00000020") << 4 << none << "1" << true;
    QTest::newRow("TIME") << "TIME" << hex("00000001") << 4 << none << "0.03125" << true;
    QTest::newRow("other type as hexadecimal") << "BITSTRING" << hex("0A0B") << 2 << none << "0A 0B" << false;
    // A leading blank makes the type unknown here and the bytes come out as hex. hartWireValueRule
    // behaves differently: it accepts " float ", as its first row shows.
    QTest::newRow("type not trimmed") << " FLOAT" << hex("41200000") << 4 << none << "41 20 00 00" << false;
}

void TestHartResponseDecoding::valueTexts()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(int, byteSize);
    QFETCH(QList<HartEnumOption>, enumOptions);
    QFETCH(QString, expected);
    QFETCH(bool, decoded);

    // Starts as the opposite of the expected result, so a decoder that never writes the flag fails
    // the comparison below and cannot pass by chance.
    bool actualDecoded = !decoded;
    QCOMPARE(decodeVariableValue(type, bytes, byteSize, &actualDecoded, enumOptions), expected);
    QCOMPARE(actualDecoded, decoded);
    // The flag is optional: with a null pointer the text must be the same.
    QCOMPARE(decodeVariableValue(type, bytes, byteSize, nullptr, enumOptions), expected);
}

// The expected texts are shown to users and are compared in full, so a change of wording in
// hartWireValueRule has to be made here too. An empty type and an unknown one share the same
// fallback text.
void TestHartResponseDecoding::wireRules_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");

    QTest::newRow("FLOAT") << " float " << "IEEE-754 单精度，大端；工程值直接读取（缩放 ×1，偏移 0）";
    QTest::newRow("DOUBLE") << "DOUBLE" << "IEEE-754 双精度，大端；工程值直接读取（缩放 ×1，偏移 0）";
    QTest::newRow("INTEGER") << "INTEGER" << "有符号大端整数；数值直接读取（缩放 ×1，偏移 0）";
    QTest::newRow("INDEX") << "Index" << "无符号大端整数；数值直接读取（缩放 ×1，偏移 0）";
    QTest::newRow("ENUMERATED") << "ENUMERATED" << "无符号大端枚举码；按 DD 枚举表解释，不做数值缩放";
    QTest::newRow("BIT_ENUMERATED") << "BIT_ENUMERATED" << "无符号大端位掩码；按 DD 位定义组合解释，不做数值缩放";
    QTest::newRow("TIME_VALUE") << "TIME_VALUE" << "无符号大端计数；工程值(ms) = 原始整数 ÷ 32";
    QTest::newRow("HART_DATE") << "HART_DATE" << "3 字节日期：日、月、年减 1900；不做数值缩放";
    QTest::newRow("PACKED_ASCII") << "PACKED_ASCII" << "HART 6-bit Packed ASCII；每 3 字节解出 4 个字符";
    QTest::newRow("PASSWORD") << "PASSWORD" << "定长 Latin-1/ASCII 文本；不做数值缩放";
    QTest::newRow("empty") << "" << "DD 未给出可确认的数值换算；保留原始字节";
    QTest::newRow("other") << "BITSTRING" << "DD 未给出可确认的数值换算；保留原始字节";
}

void TestHartResponseDecoding::wireRules()
{
    QFETCH(QString, type);
    QFETCH(QString, expected);
    QCOMPARE(hartWireValueRule(type), expected);
}

// The whole name has to match without regard to case, and blanks are not trimmed. This matters
// because a match removes the item from the decoded list: a loose comparison would hide a real
// value such as device_status_2.
void TestHartResponseDecoding::statusVariableNames()
{
    QVERIFY(isResponseStatusVariable("response_code"));
    QVERIFY(isResponseStatusVariable("Device_Status"));
    QVERIFY(!isResponseStatusVariable(" response_code"));
    QVERIFY(!isResponseStatusVariable("device_status_2"));
    QVERIFY(!isResponseStatusVariable(""));
}

void TestHartResponseDecoding::decodesNamedValuesAfterTheStatusBytes()
{
    // Each variable covers one formatting path: a labelled float with a limit, an enumeration, an
    // unsigned integer of the odd width of three bytes, a scaled time and packed text.
    DdObject pressure = variable(16400, "pv_value", "FLOAT", 4);
    pressure.details->labelZh = QStringLiteral("主变量");
    pressure.details->unitText = QStringLiteral("bar");
    pressure.details->hasMinValue = true;
    pressure.details->minValue = -1;
    pressure.details->auxText1 = QStringLiteral("%.3f");
    DdObject unit = variable(16401, "pv_unit", "ENUMERATED", 1);
    unit.details->enumMembers = {{7, "bar", "bar", "巴"}, {32, "degC", "degC", ""}};
    DdObject serial = variable(16402, "serial_number", "UNSIGNED", 3);
    DdObject delay = variable(16403, "response_delay", "TIME_VALUE", 4);
    DdObject tag = variable(16404, "short_tag", "PACKED_ASCII", 6);

    // The two status items are part of the reply list but give no entries. Their bytes are the 00
    // 40 at the front of the payload, so pv_value starts at the third byte.
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {statusVariable(16500, "Response_Code"), statusVariable(16501, "device_status"), pressure, unit, serial, delay,
         tag},
        {16500, 16501, 16400, 16401, 16402, 16403, 16404}));

    const QByteArray payload = hex("0040" "41200000" "07" "0186A0" "00000040" "0420C4820820");
    // An empty revision is enough here because the catalog has just one revision with command 128.
    // With two of them the choice would be ambiguous and the result empty.
    const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, 128, payload, QString());

    QCOMPARE(names(entries), QStringList({"pv_value", "pv_unit", "serial_number", "response_delay", "short_tag"}));
    QCOMPARE(valueTextsOf(entries), QStringList({"10", "巴 (7, 0x07)", "100000", "2", "ABCD"}));

    const HartDecodedVariable& pv = entries.at(0);
    QCOMPARE(pv.label, QStringLiteral("主变量"));
    QCOMPARE(pv.type, QStringLiteral("FLOAT"));
    // The fields checked from here on are what a view needs without asking the catalog again:
    // type, size, unit, raw bytes, limits and format all travel with the entry.
    QCOMPARE(pv.byteSize, 4);
    QVERIFY(pv.decoded);
    QCOMPARE(pv.unit, QStringLiteral("bar"));
    QCOMPARE(pv.rawHex, QStringLiteral("41 20 00 00"));
    QCOMPARE(pv.plainValueText, QStringLiteral("10"));
    QCOMPARE(pv.conversionText, hartWireValueRule("FLOAT"));
    QVERIFY(pv.hasMinimum);
    QCOMPARE(pv.minimum, -1.0);
    // Only a minimum was set on the object, so the maximum must be reported as absent and not as a
    // limit of zero.
    QVERIFY(!pv.hasMaximum);
    // The format is handed on but not applied: the value text stays 10 and does not become 10.000.
    QCOMPARE(pv.displayFormat, QStringLiteral("%.3f"));

    // The plain text holds only the number, without option text or hex code, so 巴 (7, 0x07)
    // becomes 7.
    QCOMPARE(entries.at(1).plainValueText, QStringLiteral("7"));
    QCOMPARE(entries.at(2).plainValueText, QStringLiteral("100000"));
    // The object names no unit. The ms follows from the type, whose raw count 0x40 = 64 is divided
    // by 32 to give 2.
    QCOMPARE(entries.at(3).unit, QStringLiteral("ms"));
    QCOMPARE(entries.at(3).plainValueText, QStringLiteral("2"));
    QCOMPARE(entries.at(4).rawHex, QStringLiteral("04 20 C4 82 08 20"));

    // The summary uses the label where there is one and the name otherwise, adds the unit after a
    // blank, and puts text values in quotes.
    QCOMPARE(decodedVariablesSummary(entries),
             QStringLiteral("主变量=10 bar；pv_unit=巴 (7, 0x07)；serial_number=100000；response_delay=2 ms；"
                            "short_tag=\"ABCD\""));
}

void TestHartResponseDecoding::shapesAndObjectsFillWhatTheFieldLacks()
{
    // Without an imported definition the objects and shapes describe the values.
    DdObject level = variable(16410, "level_state", "ENUMERATED", 1);
    // The object and the shape below both explain code 1, with different texts. The expected
    // result 高 shows that the shape's options take precedence.
    level.details->enumMembers = {{1, "object_text", "Object text", ""}};
    DdObject speed = variable(16411, "speed_limit", "UNSIGNED", 1);
    // A one-bit field at the top of the byte. 0x85 & 0x80 = 0x80, shifted right by 7 gives 1, and
    // the label of 1 is 动作.
    DdMethodBitField bit;
    bit.name = QStringLiteral("limit_switch");
    bit.mask = 0x80;
    bit.shift = 7;
    bit.values = {0, 1};
    bit.valueLabels = {{1, QStringLiteral("动作")}};
    speed.details->bitFields = {bit};
    // Nine bytes do not fit a 64-bit integer, so a mask cannot be applied to them. The same bit
    // field as above is attached to show that it then yields no text.
    DdObject wide = variable(16412, "wide_counter", "UNSIGNED", 9);
    wide.details->bitFields = {bit};

    DdShape levelShape;
    levelShape.id = 16410;
    levelShape.revision = QStringLiteral("3/1");  // same revision under another spelling
    levelShape.enumMembers = {{1, "high", "High", "高"}};
    levelShape.unitText = QStringLiteral("m");
    levelShape.auxText1 = QStringLiteral("%d");
    // Same contents, but for speed_limit and under revision 04/01. If the revision were ignored,
    // km/h would appear as the unit of the second value.
    DdShape otherRevision = levelShape;
    otherRevision.revision = QStringLiteral("04/01");
    otherRevision.id = 16411;
    otherRevision.unitText = QStringLiteral("km/h");

    DdTestCatalogContent content = replyContent({level, speed, wide}, {16410, 16411, 16412}, {}, 128, false);
    content.shapes = {levelShape, otherRevision};
    const QList<HartDecodedVariable> entries =
        decodeHartResponseVariables(ddTestCatalog(content), 128, hex("0000" "01" "85" "000000000000000001"), "3/1");

    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0).valueText, QStringLiteral("高 (1, 0x01)"));
    QCOMPARE(entries.at(0).unit, QStringLiteral("m"));
    QCOMPARE(entries.at(0).displayFormat, QStringLiteral("%d"));
    QCOMPARE(entries.at(1).valueText, QStringLiteral("133"));
    QCOMPARE(entries.at(1).unit, QString());  // the shape of another revision does not count
    QCOMPARE(entries.at(1).meaningText, QStringLiteral("Limit Switch=1（动作）"));
    // The display text appends the bit meanings in brackets to the number; entries without a
    // meaning show just their value.
    QCOMPARE(formatDecodedValueText(entries.at(1)), QStringLiteral("133（Limit Switch=1（动作））"));
    QCOMPARE(entries.at(2).meaningText, QString());  // more than eight bytes: no bit-field meaning
}

// Covers the bytes that can stand between the status bytes and the first value. Each row gives the
// raw byte the first value must hold, so an offset wrong by one shows at once.
void TestHartResponseDecoding::startOffset_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("firstItem");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("firstRaw");

    // The number 1000 is 0x03E8 and is repeated after the status bytes. These two bytes are
    // skipped, so the value starts at 11; command 255 has no such repeat.
    QTest::newRow("extended command") << 1000 << "first_byte" << hex("0000" "03E8" "11") << "11";
    QTest::newRow("command 255") << 255 << "first_byte" << hex("0000" "22") << "22";
    // Here the FE belongs to a value of its own and must be kept. The name has a leading blank and
    // capitals, so the check for it has to ignore both.
    QTest::newRow("command 0 with expansion_code") << 0 << " Expansion_Code" << hex("0000" "FE" "26") << "FE";
    QTest::newRow("command 0 with cmd0_expansion_code") << 0 << "cmd0_expansion_code" << hex("0000" "FE" "26")
                                                        << "FE";
    // No item stands for the FE, so it is skipped and the value reads 26. The next row starts with
    // FD instead, which is ordinary data and must not be skipped.
    QTest::newRow("command 0 skips the 254 byte") << 0 << "manufacturer_id" << hex("0000" "FE" "26") << "26";
    QTest::newRow("command 0 without the 254 byte") << 0 << "manufacturer_id" << hex("0000" "FD" "26") << "FD";
}

void TestHartResponseDecoding::startOffset()
{
    QFETCH(int, command);
    QFETCH(QString, firstItem);
    QFETCH(QByteArray, payload);
    QFETCH(QString, firstRaw);

    // Both with the imported layout and from the objects alone.
    for (const bool withCommandObject : {true, false}) {
        // The status item comes first in the reply, so the name that decides about the FE byte
        // belongs to the first item after the status items, not to the first item of the record.
        const DdCatalog catalog = ddTestCatalog(replyContent(
            {statusVariable(16500, "response_code"), variable(16420, firstItem, "UNSIGNED", 1)}, {16500, 16420}, {},
            command, withCommandObject));
        const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, command, payload, kRevision);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).rawHex, firstRaw);
    }
}

// A device that reports an error may send just the two status bytes. Each item is still listed, so
// the reader sees what was expected, but without raw bytes or a plain value that could be mistaken
// for data.
void TestHartResponseDecoding::onlyResponseCodeAndStatusLeavesEveryItemShort()
{
    for (const bool withCommandObject : {true, false}) {
        const DdCatalog catalog = ddTestCatalog(
            replyContent({variable(16400, "pv_value", "FLOAT", 4), variable(16401, "pv_unit", "ENUMERATED", 1),
                          variable(16402, "tag", "ASCII", 8)},
                         {16400, 16401, 16402}, {}, 128, withCommandObject));
        const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, 128, hex("0000"), QString());
        QCOMPARE(valueTextsOf(entries), QStringList({"(数据不足)", "(数据不足)", "(数据不足)"}));
        for (const HartDecodedVariable& entry : entries) {
            QVERIFY(!entry.decoded);
            QVERIFY(entry.rawHex.isEmpty());
            QVERIFY(entry.plainValueText.isEmpty());
        }
        QCOMPARE(formatDecodedValueText(entries.at(2)), QStringLiteral("(数据不足)"));
    }
}

// The float needs four bytes and gets three. The one-byte item behind it would fit into those
// three, but its place is after the float, so it must not be read from the float's bytes.
void TestHartResponseDecoding::sequentialItemsAfterAShortItemStayShort()
{
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16400, "pv_value", "FLOAT", 4), variable(16401, "pv_unit", "ENUMERATED", 1)}, {16400, 16401}, {},
        128, false));
    const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, 128, hex("0000" "412000"), QString());
    QCOMPARE(valueTextsOf(entries), QStringList({"(数据不足)", "(数据不足)"}));
}

void TestHartResponseDecoding::itemOfUnknownSizeEndsTheList()
{
    // With no size there is no way to tell where the next item starts. The list therefore ends
    // with this entry, and the item named after is left out although two bytes remain.
    DdObject unsized = variable(16401, "vendor_blob", "", 0);
    unsized.details->unitText = QStringLiteral("V");
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16400, "pv_value", "FLOAT", 4), unsized, variable(16402, "after", "UNSIGNED", 1)},
        {16400, 16401, 16402}, {}, 128, false));
    const QList<HartDecodedVariable> entries =
        decodeHartResponseVariables(catalog, 128, hex("0000" "41200000" "01" "02"), QString());
    QCOMPARE(names(entries), QStringList({"pv_value", "vendor_blob"}));
    QCOMPARE(entries.at(1).valueText, QStringLiteral("(未知长度)"));
    QVERIFY(!entries.at(1).decoded);
    QCOMPARE(entries.at(1).unit, QStringLiteral("V"));
    // A missing type prints as a question mark and a missing size as 0B. The unit V stays in the
    // entry but is not printed behind the placeholder.
    QCOMPARE(decodedVariablesDetail(entries).split('\n').last(), QStringLiteral("· vendor_blob：(未知长度)  [?, 0B]"));
}

// Names are not unique keys: entries are kept per reply item, so both values appear with their own
// byte. Code that collects the entries by name would lose one.
void TestHartResponseDecoding::sameNameTwiceGivesTwoEntries()
{
    DdObject again = variable(16401, "pv_value", "UNSIGNED", 1);
    const DdCatalog catalog =
        ddTestCatalog(replyContent({variable(16400, "pv_value", "UNSIGNED", 1), again}, {16400, 16401}));
    const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, 128, hex("0000" "0102"), kRevision);
    QCOMPARE(names(entries), QStringList({"pv_value", "pv_value"}));
    QCOMPARE(valueTextsOf(entries), QStringList({"1", "2"}));
}

// An empty list means that no record could be chosen. The decoder gives no values rather than
// guess between records of different revisions.
void TestHartResponseDecoding::commandRecordChoice_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QStringList>("expectedNames");

    // Revision 03/01 has an incomplete record before a parsed one; 04/01 has one record.
    QTest::newRow("negative command") << -1 << "03/01" << QStringList();
    QTest::newRow("unknown command") << 129 << "" << QStringList();
    QTest::newRow("ambiguous without revision") << 128 << "" << QStringList();
    QTest::newRow("parsed record wins") << 128 << "3/1" << QStringList({"parsed_value"});
    QTest::newRow("other revision") << 128 << "0004/0001" << QStringList({"other_revision_value"});
    QTest::newRow("revision without a record") << 128 << "05/01" << QStringList();
    // Record 303 for command 130 has no reply items, so there is nothing to decode even though the
    // command number matches.
    QTest::newRow("record without reply items is no candidate") << 130 << "" << QStringList();
}

void TestHartResponseDecoding::commandRecordChoice()
{
    QFETCH(int, command);
    QFETCH(QString, revision);
    QFETCH(QStringList, expectedNames);

    DdTestCatalogContent content;
    // Object 16400 exists in both revisions under different names, so the name in the result shows
    // which revision the object was taken from, not just which record was used.
    content.objects = {variable(16400, "partial_value", "UNSIGNED", 1), variable(16401, "parsed_value", "UNSIGNED", 1),
                       ddTestVariable("04/01", 16400, "other_revision_value", "UNSIGNED", 1)};
    DdCommandTemplate partial = ddTestCommandRecord(kRevision, 300, 128, {}, {16400});
    partial.status = QStringLiteral("fm8 partial");
    content.commandTemplates = {partial, ddTestCommandRecord(kRevision, 301, 128, {}, {16401}),
                                ddTestCommandRecord("04/01", 302, 128, {}, {16400}),
                                ddTestCommandRecord(kRevision, 303, 130, {16400}, {})};

    const QList<HartDecodedVariable> entries =
        decodeHartResponseVariables(ddTestCatalog(content), command, hex("0000" "05"), revision);
    QCOMPARE(names(entries), expectedNames);
}

// Both masks lie in the byte AB, so the two items read it together and the third starts at the
// next byte. 0xAB & 0x30 = 0x20, shifted by 4, gives 2; 0xAB & 0xCF = 0x8B gives 139 with no
// shift. The raw text shows the whole shared byte.
void TestHartResponseDecoding::packedBitFieldReadsItsSharedByte()
{
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16430, "valve_action", "UNSIGNED", 1), variable(16431, "other_bits", "UNSIGNED", 1),
         variable(16432, "after", "UNSIGNED", 1)},
        {16430, 16431, 16432}, {0x30, 0xCF}));
    const QList<HartDecodedVariable> entries = decodeHartResponseVariables(catalog, 128, hex("0000" "AB" "07"), kRevision);

    QCOMPARE(valueTextsOf(entries), QStringList({"2", "139", "7"}));
    QCOMPARE(entries.at(0).rawHex, QStringLiteral("AB"));
    QCOMPARE(entries.at(0).plainValueText, QStringLiteral("2"));
    QCOMPARE(entries.at(1).rawHex, QStringLiteral("AB"));
    QCOMPARE(entries.at(2).rawHex, QStringLiteral("07"));
}

void TestHartResponseDecoding::maskWiderThanOneByteReadsTheFieldBytes()
{
    // A two-byte field whose mask reaches into its first byte: the value is taken from both bytes
    // (one byte alone would give 0x03), and the next field starts after them.
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16440, "travel_steps", "UNSIGNED", 2), variable(16441, "after", "UNSIGNED", 1)}, {16440, 16441},
        {0x0FF0}));
    const QList<HartDecodedVariable> entries =
        decodeHartResponseVariables(catalog, 128, hex("0000" "1234" "09"), kRevision);

    // 0x1234 & 0x0FF0 = 0x0230, and shifted right by 4 this is 0x23 = 35.
    QCOMPARE(valueTextsOf(entries), QStringList({"35", "9"}));
    QCOMPARE(entries.at(0).rawHex, QStringLiteral("12 34"));
    QCOMPARE(entries.at(0).plainValueText, QStringLiteral("35"));

    // The read-back check reads the same field of the same response the same way.
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
    QCOMPARE(definitions.size(), 1);
    // The write command is made from the read one by moving its response fields to the request
    // side, so both sides describe the same bytes with the same mask.
    HartCommandDefinition write = definitions.at(0);
    write.access = QStringLiteral("write");
    write.requestFields = write.responseFields;
    write.responseFields.clear();
    HartExecutionSafetyPlan plan;
    plan.readBackVerification = true;
    plan.readBackKind = 2;
    plan.readBackCommand = 128;
    // The payloads here start without status bytes. 0230 was sent and 1234 came back: under the
    // mask both give 35, so they agree, while a comparison of whole bytes would fail on the bits
    // outside the mask.
    QVERIFY(verifyHartReadBack(plan, write, hex("0230" "09"), definitions.at(0), hex("1234" "09")).verified);
}

void TestHartResponseDecoding::missingReplyObjectTakesNoFieldOfItsNeighbour()
{
    // Item 16999 has no object in the revision: the import leaves it out of the layout, so it must
    // not take the field of pv_unit and show pv_unit's value under its own name.
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16400, "pv_value", "FLOAT", 4), variable(16401, "pv_unit", "ENUMERATED", 1),
         ddTestVariable("04/01", 16999, "other_revision", "UNSIGNED", 1)},
        {16400, 16999, 16401}));
    const QList<HartDecodedVariable> entries =
        decodeHartResponseVariables(catalog, 128, hex("0000" "41200000" "07"), kRevision);

    // The missing item is named after its id and has no size, so the list ends there. pv_unit is
    // left out because its place behind an item of unknown size cannot be trusted.
    QCOMPARE(names(entries), QStringList({"pv_value", "var_16999"}));
    QCOMPARE(entries.at(0).valueText, QStringLiteral("10"));
    QCOMPARE(entries.at(1).valueText, QStringLiteral("(未知长度)"));
    QCOMPARE(entries.at(1).type, QString());
    QCOMPARE(entries.at(1).byteSize, 0);
    QVERIFY(entries.at(1).rawHex.isEmpty());
}

// An ordinary item without an object would become an entry of unknown length and end the list, as
// in the test above. The markers must not do this, or no value behind them would be shown.
void TestHartResponseDecoding::replyMarkersWithoutObjectsAreNoValues()
{
    // The record's reply markers 150 and 151 (response code and device status) without objects:
    // every value keeps its own name and bytes.
    const DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16400, "pv_value", "FLOAT", 4), variable(16401, "pv_unit", "UNSIGNED", 1)}, {150, 151, 16400, 16401}));
    const QList<HartDecodedVariable> entries =
        decodeHartResponseVariables(catalog, 128, hex("0000" "41200000" "07"), kRevision);
    QCOMPARE(names(entries), QStringList({"pv_value", "pv_unit"}));
    QCOMPARE(valueTextsOf(entries), QStringList({"10", "7"}));
}

void TestHartResponseDecoding::untrustedSizesAndOffsetsNeverReadPastThePayload()
{
    // The largest int is used so that adding an offset to a size overflows. A bounds check written
    // as offset + size <= length would then wrap to a negative number and pass.
    const int huge = std::numeric_limits<int>::max();
    const QList<DdObject> variables{variable(16450, "blob", "ASCII", huge), variable(16451, "second", "UNSIGNED", huge),
                                    variable(16452, "third", "UNSIGNED", 1)};
    for (const bool withCommandObject : {true, false}) {
        const DdCatalog catalog =
            ddTestCatalog(replyContent(variables, {16450, 16451, 16452}, {}, 128, withCommandObject));
        const QList<HartDecodedVariable> entries =
            decodeHartResponseVariables(catalog, 128, hex("0000" "41424344"), kRevision);
        QCOMPARE(valueTextsOf(entries), QStringList({"(数据不足)", "(数据不足)", "(数据不足)"}));
    }

    // The layout keeps offsets beyond the int range at its limit.
    const DdCatalog catalog = ddTestCatalog(replyContent(variables, {16450, 16451, 16452}));
    // The second field starts where the first ends, at the limit. The third would start at twice
    // that, so the sum has to stop at the limit instead of wrapping round.
    const QList<HartCommandField> fields = HartCommandRepository::commandsFromCatalog(catalog).at(0).responseFields;
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(1).byteOffset, huge);
    QCOMPARE(fields.at(2).byteOffset, huge);

    // A packed field with a shift that no mask produces, and a mask outside the field's byte.
    QCOMPARE(bitFieldValueBytes(hex("FF"), 0xFF, 64, 1), hex("00"));
    QCOMPARE(bitFieldValueBytes(hex("FF"), 0xFF00, 8, 1), hex("00"));
    QCOMPARE(bitFieldValueBytes(hex("FF"), 0xFF, -1, 1), hex("00"));
}

// The first decode has to come before the changes: it gives the decoder the chance to keep a
// prepared result, which every later step then makes out of date. The steps build on each other,
// so their order matters.
void TestHartResponseDecoding::changedCatalogIsDecodedAnew()
{
    DdCatalog catalog = ddTestCatalog(replyContent(
        {variable(16400, "pv_value", "FLOAT", 4), variable(16401, "pv_unit", "UNSIGNED", 1)}, {16400, 16401}));
    const QByteArray payload = hex("0000" "41200000" "07");
    QCOMPARE(valueTextsOf(decodeHartResponseVariables(catalog, 128, payload, kRevision)), QStringList({"10", "7"}));

    // A copy is the same catalog.
    const DdCatalog copy = catalog;
    QCOMPARE(valueTextsOf(decodeHartResponseVariables(copy, 128, payload, kRevision)), QStringList({"10", "7"}));

    // Every list the decoder reads, changed in place, is read again.
    DdCatalogTestAccess::objects(catalog)[1].details->typeName = QStringLiteral("INTEGER");
    DdCatalogTestAccess::objects(catalog)[1].details->size = 4;
    QCOMPARE(valueTextsOf(decodeHartResponseVariables(catalog, 128, payload, kRevision)),
             QStringList({"10", "(数据不足)"}));

    // pv_unit alone now starts at the first data byte. Only its name is compared, since its new
    // size gives it other bytes than before.
    DdCatalogTestAccess::commandTemplates(catalog)[0].replyItemIds = {16401};
    QCOMPARE(names(decodeHartResponseVariables(catalog, 128, payload, kRevision)), QStringList({"pv_unit"}));

    DdShape unitShape;
    unitShape.id = 16401;
    unitShape.revision = kRevision;
    unitShape.unitText = QStringLiteral("kPa");
    DdCatalogTestAccess::shapes(catalog).append(unitShape);
    QCOMPARE(decodeHartResponseVariables(catalog, 128, payload, kRevision).at(0).unit, QStringLiteral("kPa"));

    DdCatalogTestAccess::commandTemplates(catalog)[0].replyItemIds = {16400, 16401};
    // The masks belong to the items by position, so both lists are set together; a mask of 0
    // stands for a field that is not packed.
    DdCatalogTestAccess::commandTemplates(catalog)[0].replyItemMasks = {0, 0xFF};
    DdCatalogTestAccess::methods(catalog).append(ddTestMethod(kRevision, "manual_adjust", {128}));
    QCOMPARE(names(decodeHartResponseVariables(catalog, 128, payload, kRevision)), QStringList({"pv_value", "pv_unit"}));

    // The copy taken before the changes still decodes as it did.
    QCOMPARE(valueTextsOf(decodeHartResponseVariables(copy, 128, payload, kRevision)), QStringList({"10", "7"}));
}

// The catalogs agree in ids, command and revision and differ only in the variable's name. A result
// kept under too weak a key would therefore show up as a wrong name.
void TestHartResponseDecoding::severalCatalogsDecodeSideBySide()
{
    QList<DdCatalog> catalogs;
    for (int i = 0; i < 6; ++i) {
        catalogs.append(ddTestCatalog(replyContent({variable(16400, QStringLiteral("value_%1").arg(i), "UNSIGNED", 1)},
                                                   {16400})));
    }
    // The second round returns to each catalog after the others have been decoded, which also
    // covers results that were kept and those that had to be dropped in between.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < catalogs.size(); ++i) {
            QCOMPARE(names(decodeHartResponseVariables(catalogs.at(i), 128, hex("0000" "01"), kRevision)),
                     QStringList({QStringLiteral("value_%1").arg(i)}));
        }
    }
    // A catalog that no longer exists leaves nothing behind that a new one could be taken for.
    catalogs.clear();
    const DdCatalog fresh = ddTestCatalog(replyContent({variable(16400, "fresh_value", "UNSIGNED", 1)}, {16400}));
    QCOMPARE(names(decodeHartResponseVariables(fresh, 128, hex("0000" "01"), kRevision)), QStringList({"fresh_value"}));
}

// Runs the tests without creating an application object, so tests added here cannot rely on an
// event loop. The moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_APPLESS_MAIN(TestHartResponseDecoding)
#include "test_hart_response_decoding.moc"
