/*
 * Checks encodeHartStandardRequestPayload from both sides: texts go in under field keys, and
 * either the exact payload bytes or the exact error message must come out. A data method holds
 * rows of command number, texts and expected result, and the test method with the same base name
 * runs once per row. Two further tests cover the error string itself and send the editor's default
 * texts through the encoder and on to the frame builder. The tests share no state; the helpers
 * only build expected bytes, messages and profiles.
 */
#include "hart_command.h"

#include <QTest>

namespace {

using Values = QHash<QString, QString>;

// fromHex skips characters that are not hex digits, so a mistyped digit changes or shortens the
// expected bytes without any complaint here. Write two digits per byte.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Nothing is range-checked here, so a row can pass -1 for an unknown counter or 70000 for one that
// does not fit two bytes.
HartDeviceProfile profileWithCounter(int counter)
{
    HartDeviceProfile profile;
    profile.configurationChangeCounter = counter;
    return profile;
}

// The refusal rows compare whole messages, so a change to the encoder's wording or to a range must
// be repeated here. The label is filled in first, then the two bounds.
QString unsignedMessage(const QString& label, quint64 minimum, quint64 maximum)
{
    return QStringLiteral("%1必须是 %2-%3 的十进制整数。").arg(label).arg(minimum).arg(maximum);
}

QString decimalMessage(const QString& label)
{
    return QStringLiteral("%1必须是有效的十进制数值。").arg(label);
}

// This is a bare zero-terminated UTF-16 pointer, not a QString, so the place that uses it has to
// convert it with fromUtf16. The range covers the 256 years that fit one byte counted from 1900.
const char16_t* const dateMessage = u"日期必须是 1900-01-01 至 2155-12-31 范围内的 YYYY-MM-DD。";

} // namespace

// Qt Test pairs a slot with its _data slot by name, so the two must be renamed together. Without
// its data method a test would find no columns to fetch.
class TestHartCommandStandardEncoding : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data();
    void encodes();
    void refuses_data();
    void refuses();
    void errorIsClearedAndMayBeNull();
    void editorDefaultsEncodeAndFrame();
};

void TestHartCommandStandardEncoding::encodes_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QByteArray>("expected");

    // Packed ASCII stores a character in 6 bits, and a blank is 100000. Four blanks give 10000010
    // 00001000 00100000, or 82 08 20, so six bytes hold an 8-character tag and twelve hold a
    // 16-character descriptor.
    const QByteArray blanks6 = hex("820820820820");
    const QByteArray blanks12 = blanks6 + blanks6;

    // Payload bytes follow a fixed field order: address 05, then loop mode 00. The order of keys
    // in the hash plays no part, since QHash has none.
    QTest::newRow("6 trimmed address") << 6 << Values{{"polling_address", " 5 "}, {"loop_current_mode", "0"}} << -1
                                       << hex("0500");
    QTest::newRow("6 highest address") << 6 << Values{{"polling_address", "63"}, {"loop_current_mode", "1"}} << -1
                                       << hex("3F01");
    QTest::newRow("9 mixed separators") << 9 << Values{{"device_variables", "1,2;3 4，5"}} << -1 << hex("0102030405");
    // Runs of separators and blanks at the ends produce no empty codes. The text still counts as
    // exactly eight codes, the upper limit for command 9, and the bytes keep the typed order.
    QTest::newRow("9 eight codes, full-width semicolons")
        << 9 << Values{{"device_variables", " 0；255;;1 2 3 4 5 6 "}} << -1 << hex("00FF010203040506");
    QTest::newRow("33 four codes") << 33 << Values{{"device_variables", "246, 247, 248, 249"}} << -1
                                   << hex("F6F7F8F9");
    // Letters are raised to upper case before packing: A, B, C and a blank are 000001 000010
    // 000011 100000, which regroup into 04 20 E0. The other four characters are blanks.
    QTest::newRow("11 lower case") << 11 << Values{{"tag", "abc"}} << -1 << hex("0420E0820820");
    QTest::newRow("11 empty") << 11 << Values{{"tag", ""}} << -1 << blanks6;
    QTest::newRow("11 missing key") << 11 << Values{} << -1 << blanks6;
    // Unlike number and date texts, tag text is not trimmed. The leading blank takes its own 6
    // bits, so the group is 100000 000001 100000 100000, or 80 18 20.
    QTest::newRow("11 blanks are kept") << 11 << Values{{"tag", " A"}} << -1 << hex("801820820820");
    QTest::newRow("11 dotless i passes and goes out as a blank") << 11 << Values{{"tag", "\u0131A"}} << -1
                                                                << hex("801820820820");
    // 32 characters of 6 bits make 24 bytes: three for "ABC" and a blank, then seven groups of
    // four blanks.
    QTest::newRow("17 message") << 17 << Values{{"message", "abc"}} << -1
                                << (hex("0420E0") + QByteArray::fromHex("820820").repeated(7));
    // The date goes out as day, month and year minus 1900: 31 is 1F, 12 is 0C and 2155 - 1900 =
    // 255 is FF. With 6 tag bytes and 12 descriptor bytes the payload is 21 bytes long.
    QTest::newRow("18 last date") << 18 << Values{{"tag", ""}, {"descriptor", ""}, {"date", "2155-12-31"}} << -1
                                  << (blanks6 + blanks12 + hex("1F0CFF"));
    QTest::newRow("18 first date, trimmed") << 18 << Values{{"tag", "A"}, {"descriptor", ""}, {"date", " 1900-01-01 "}}
                                            << -1 << (hex("060820") + hex("820820") + blanks12 + hex("010100"));
    // Tag and descriptor have no key at all here and are still sent as blanks, so only the date is
    // compulsory for this command. 2024 - 1900 = 124 gives 7C.
    QTest::newRow("18 leap day") << 18 << Values{{"date", "2024-02-29"}} << -1
                                 << (blanks6 + blanks12 + hex("1D027C"));
    QTest::newRow("19 largest") << 19 << Values{{"final_assembly_number", "16777215"}} << -1 << hex("FFFFFF");
    // Leading zeros are accepted and do not change the base. 258 is 0x000102, sent in three bytes
    // with the highest first.
    QTest::newRow("19 leading zeros") << 19 << Values{{"final_assembly_number", "000258"}} << -1 << hex("000102");
    // Long tags use one Latin-1 byte per character and are filled with zero bytes to 32, where
    // packed texts are filled with blanks: 3 + 29 = 32.
    QTest::newRow("22 Latin-1 padded") << 22 << Values{{"long_tag", "ABC"}} << -1
                                       << (hex("414243") + QByteArray(29, '\0'));
    // The typed trailing blank stays as 20 ahead of the zero filling, so a long tag is not trimmed
    // either.
    QTest::newRow("21 Latin-1 letter") << 21 << Values{{"long_tag", "\u00E9 "}} << -1
                                       << (hex("E920") + QByteArray(30, '\0'));
    QTest::newRow("22 missing key") << 22 << Values{} << -1 << QByteArray(32, '\0');
    // Decimal values are sent as 4-byte IEEE 754 single precision, sign byte first.
    QTest::newRow("34 negative") << 34 << Values{{"damping_seconds", "-1"}} << -1 << hex("BF800000");
    QTest::newRow("34 leading point") << 34 << Values{{"damping_seconds", ".5"}} << -1 << hex("3F000000");
    QTest::newRow("34 exponent") << 34 << Values{{"damping_seconds", "+2.5E1"}} << -1 << hex("41C80000");
    // The text is slightly above the largest float, about 3.40282347e38, but below the midpoint to
    // the next step, about 3.40282357e38. It therefore rounds down and is accepted, while
    // 3.4028236e38 lies past the midpoint and is among the refusals.
    QTest::newRow("34 rounds down to the largest float") << 34 << Values{{"damping_seconds", "3.40282356e38"}} << -1
                                                          << hex("7F7FFFFF");
    // Values too small for a float become zero and are not treated as an error, in contrast to
    // values that are too large.
    QTest::newRow("34 underflow is zero") << 34 << Values{{"damping_seconds", "1e-50"}} << -1 << hex("00000000");
    QTest::newRow("35 range") << 35 << Values{{"unit_code", "12"}, {"upper_range", "100"}, {"lower_range", "0"}} << -1
                              << hex("0C42C8000000000000");
    // The encoder does not compare the two limits, so a reversed range is passed on as typed. The
    // byte order remains unit, upper, lower.
    QTest::newRow("35 upper below lower") << 35
                                          << Values{{"unit_code", "12"}, {"upper_range", "0"}, {"lower_range", "100"}}
                                          << -1 << hex("0C0000000042C80000");
    // A blank text counts as not entered, and the counter is then taken from the profile as two
    // bytes.
    QTest::newRow("38 counter from the profile") << 38 << Values{{"configuration_change_counter", " "}} << 5
                                                 << hex("0005");
    // With neither a typed nor a known counter the payload is empty and no error is set. A profile
    // counter above 65535 ends the same way in the next row, whereas a typed 70000 is refused.
    QTest::newRow("38 counter unknown") << 38 << Values{} << -1 << QByteArray();
    QTest::newRow("38 counter beyond 16 bits") << 38 << Values{} << 70000 << QByteArray();
    QTest::newRow("38 typed counter wins") << 38 << Values{{"configuration_change_counter", " 7 "}} << 5 << hex("0007");
    QTest::newRow("40 zero") << 40 << Values{{"fixed_current", "0.0"}} << -1 << hex("00000000");
    QTest::newRow("44 any unit code") << 44 << Values{{"unit_code", "255"}} << -1 << hex("FF");
    QTest::newRow("45 measured") << 45 << Values{{"measured_current", "4.0"}} << -1 << hex("40800000");
    QTest::newRow("46 measured") << 46 << Values{{"measured_current", "20"}} << -1 << hex("41A00000");
    // Only the byte range is checked for this choice, so a code that the editor does not offer
    // still goes out.
    QTest::newRow("47 code outside the option list") << 47 << Values{{"transfer_function", "200"}} << -1 << hex("C8");
    QTest::newRow("81") << 81 << Values{{"device_variable", "3"}} << -1 << hex("03");
    QTest::newRow("82") << 82
                        << Values{{"device_variable", "3"}, {"trim_point", "2"}, {"unit_code", "12"}, {"trim_value", "1.5"}}
                        << -1 << hex("03020C3FC00000");
    QTest::newRow("105") << 105 << Values{{"burst_message", "0"}} << -1 << hex("00");
    // The command number takes two bytes, highest first: 258 is 01 02. The message number follows
    // it as 01.
    QTest::newRow("108") << 108 << Values{{"burst_command", "258"}, {"burst_message", "1"}} << -1 << hex("010201");
    QTest::newRow("109") << 109 << Values{{"burst_control", "4"}, {"burst_message", "2"}} << -1 << hex("0402");
    // Commands without fields ignore whatever texts are supplied and give an empty payload without
    // an error, also for a negative command number.
    for (int command : {0, 48, -1, 200}) {
        QTest::addRow("no fields for %d", command) << command << Values{{"tag", "x"}} << 5 << QByteArray();
    }
}

void TestHartCommandStandardEncoding::encodes()
{
    QFETCH(int, command);
    QFETCH(Values, values);
    QFETCH(int, counter);
    QFETCH(QByteArray, expected);

    QString error;
    const QByteArray payload = encodeHartStandardRequestPayload(command, values, profileWithCounter(counter), &error);
    // Checked before the bytes so that a failing row prints the encoder's own message rather than
    // just a byte difference.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(payload.toHex(' ').toUpper(), expected.toHex(' ').toUpper());
}

void TestHartCommandStandardEncoding::refuses_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("message");

    const QString address = unsignedMessage(QStringLiteral("轮询地址"), 0, 63);
    // Holds a valid loop mode, so in the rows built from it the address is the only field that can
    // fail.
    const Values mode{{"loop_current_mode", "1"}};
    // The hash is taken by value, so each row gets its own copy and mode itself stays unchanged.
    const auto with = [](Values values, const char* key, const QString& text) {
        values.insert(QString::fromLatin1(key), text);
        return values;
    };

    QTest::newRow("6 address 64") << 6 << with(mode, "polling_address", "64") << address;
    QTest::newRow("6 plus sign") << 6 << with(mode, "polling_address", "+5") << address;
    QTest::newRow("6 hexadecimal") << 6 << with(mode, "polling_address", "0x10") << address;
    QTest::newRow("6 empty") << 6 << with(mode, "polling_address", "") << address;
    QTest::newRow("6 inner blank") << 6 << with(mode, "polling_address", "1 2") << address;
    QTest::newRow("6 full-width digit") << 6 << with(mode, "polling_address", "\uFF15") << address;
    // This is 2 to the power of 64, one more than quint64 can hold. If parsing wrapped around it
    // would become 0, a valid address.
    QTest::newRow("6 beyond 64 bits") << 6 << with(mode, "polling_address", "18446744073709551616") << address;
    QTest::newRow("6 loop mode 2") << 6 << Values{{"polling_address", "1"}, {"loop_current_mode", "2"}}
                                   << unsignedMessage(QStringLiteral("回路电流模式"), 0, 1);
    // Both texts are bad, and the message must be for the address: fields are checked in payload
    // order and the first failure ends the work.
    QTest::newRow("6 first failure wins") << 6 << Values{{"polling_address", "x"}, {"loop_current_mode", "x"}} << address;
    QTest::newRow("9 nine codes") << 9 << Values{{"device_variables", "1 2 3 4 5 6 7 8 9"}}
                                  << QStringLiteral("设备变量码必须包含 1-8 个十进制码。");
    // Separators alone leave zero codes, which is refused with the same message as nine codes.
    QTest::newRow("9 only separators") << 9 << Values{{"device_variables", " ,；"}}
                                       << QStringLiteral("设备变量码必须包含 1-8 个十进制码。");
    QTest::newRow("9 code 256") << 9 << Values{{"device_variables", "1, 256"}}
                                << QStringLiteral("设备变量码中的“256”不是 0-255 的十进制码。");
    QTest::newRow("9 sign") << 9 << Values{{"device_variables", "-1"}}
                            << QStringLiteral("设备变量码中的“-1”不是 0-255 的十进制码。");
    // Too large for 32 bits, so it must fail as a code out of range and not be cut down to a
    // smaller number. The message quotes the text as typed.
    QTest::newRow("9 huge code") << 9 << Values{{"device_variables", "99999999999"}}
                                 << QStringLiteral("设备变量码中的“99999999999”不是 0-255 的十进制码。");
    QTest::newRow("33 five codes") << 33 << Values{{"device_variables", "1 2 3 4 5"}}
                                   << QStringLiteral("设备变量码必须包含 1-4 个十进制码。");
    QTest::newRow("11 nine characters") << 11 << Values{{"tag", "ABCDEFGHI"}} << QStringLiteral("短 Tag最多允许 8 个字符。");
    QTest::newRow("11 grave accent") << 11 << Values{{"tag", "a`b"}}
                                     << QStringLiteral("短 Tag包含 HART Packed ASCII 不支持的字符：`");
    // Upper-casing this letter gives "SS", which would pack without trouble. The row demands a
    // refusal that names the typed character instead.
    QTest::newRow("11 sharp s is named as typed") << 11 << Values{{"tag", "\u00DF"}}
                                                  << QStringLiteral("短 Tag包含 HART Packed ASCII 不支持的字符：\u00DF");
    // The character takes two UTF-16 units, and the message must show the whole pair, not half of
    // it.
    QTest::newRow("11 character outside the BMP") << 11 << Values{{"tag", "A\U0001F600"}}
                                                  << QStringLiteral("短 Tag包含 HART Packed ASCII 不支持的字符：\U0001F600");
    QTest::newRow("17 thirty-three characters") << 17 << Values{{"message", QString(33, QLatin1Char('A'))}}
                                                << QStringLiteral("Message最多允许 32 个字符。");
    // The date is bad as well, but the descriptor comes earlier in the payload and decides the
    // message.
    QTest::newRow("18 descriptor too long") << 18
                                            << Values{{"descriptor", QString(17, QLatin1Char('A'))}, {"date", "x"}}
                                            << QStringLiteral("描述符最多允许 16 个字符。");
    QTest::newRow("18 tag fails before the date") << 18 << Values{{"tag", "~"}, {"date", "x"}}
                                                  << QStringLiteral("短 Tag包含 HART Packed ASCII 不支持的字符：~");
    // 1899 and 2156 would need -1 and 256 in the year byte. The others are a day that does not
    // exist, other notations or an empty text, and all of them share one message.
    for (const char* date : {"1899-12-31", "2156-01-01", "2024-02-30", "2024/05/17", "2024-5-17", "17.05.2024",
                             "20240517", "+2024-05-17", "2024-05-17T00:00", ""}) {
        QTest::addRow("18 date %s", date) << 18 << Values{{"date", QString::fromLatin1(date)}}
                                          << QString::fromUtf16(dateMessage);
    }
    // 16777216 is 2 to the power of 24, the first number that no longer fits three bytes.
    QTest::newRow("19 beyond 24 bits") << 19 << Values{{"final_assembly_number", "16777216"}}
                                       << unsignedMessage(QStringLiteral("最终装配号"), 0, 16777215);
    QTest::newRow("22 beyond Latin-1") << 22 << Values{{"long_tag", "AB\u20AC"}}
                                       << QStringLiteral("Long Tag包含 ISO Latin-1 不支持的字符：\u20AC");
    QTest::newRow("21 thirty-three characters") << 21 << Values{{"long_tag", QString(33, QLatin1Char('x'))}}
                                                << QStringLiteral("Long Tag最多允许 32 个字符。");
    // 1e39 fits a double but not a float, and 1e400 fits neither. A decimal comma is refused
    // whatever the user's locale, and words for infinity or not-a-number do not count as numbers.
    for (const char* text : {"1e39", "-1e39", "3.4028236e38", "nan", "NaN", "inf", "-inf", "infinity", "1e400",
                             "1,5", "0x10", "", "1.5.2", "e5", "."}) {
        QTest::addRow("34 %s", text) << 34 << Values{{"damping_seconds", QString::fromLatin1(text)}}
                                     << decimalMessage(QStringLiteral("PV 阻尼"));
    }
    QTest::newRow("35 unit missing") << 35 << Values{{"upper_range", "1"}, {"lower_range", "0"}}
                                     << unsignedMessage(QStringLiteral("PV 量程单位码"), 0, 255);
    QTest::newRow("35 upper range") << 35 << Values{{"unit_code", "12"}, {"upper_range", "nan"}, {"lower_range", "0"}}
                                    << decimalMessage(QStringLiteral("量程上限 URV"));
    QTest::newRow("35 lower range") << 35 << Values{{"unit_code", "12"}, {"upper_range", "1"}}
                                    << decimalMessage(QStringLiteral("量程下限 LRV"));
    // A counter typed by the user is held to 16 bits and reported, and the profile value is not
    // used in its place.
    QTest::newRow("38 counter 70000") << 38 << Values{{"configuration_change_counter", "70000"}}
                                      << unsignedMessage(QStringLiteral("组态变更计数器"), 0, 65535);
    // The names in the messages are the encoder's own and can differ from the editor's labels, so
    // the label rows pin them separately.
    QTest::newRow("40 label") << 40 << Values{{"fixed_current", "inf"}} << decimalMessage(QStringLiteral("固定回路电流"));
    QTest::newRow("44 label") << 44 << Values{{"unit_code", "256"}} << unsignedMessage(QStringLiteral("PV 单位码"), 0, 255);
    QTest::newRow("45 label") << 45 << Values{} << decimalMessage(QStringLiteral("外部实测电流"));
    QTest::newRow("46 label") << 46 << Values{{"measured_current", "x"}} << decimalMessage(QStringLiteral("外部实测电流"));
    QTest::newRow("47 code 256") << 47 << Values{{"transfer_function", "256"}}
                                 << unsignedMessage(QStringLiteral("PV 传递函数"), 0, 255);
    QTest::newRow("81 code 256") << 81 << Values{{"device_variable", "256"}}
                                 << unsignedMessage(QStringLiteral("设备变量码"), 0, 255);
    // The trim point starts at 1, so 0 is refused. The missing unit and value go unreported
    // because this field is checked first.
    QTest::newRow("82 trim point 0") << 82 << Values{{"device_variable", "3"}, {"trim_point", "0"}}
                                     << unsignedMessage(QStringLiteral("校正点"), 1, 2);
    QTest::newRow("82 unit missing") << 82 << Values{{"device_variable", "3"}, {"trim_point", "1"}}
                                     << unsignedMessage(QStringLiteral("校正单位码"), 0, 255);
    QTest::newRow("82 value") << 82
                              << Values{{"device_variable", "3"}, {"trim_point", "1"}, {"unit_code", "1"}, {"trim_value", "-"}}
                              << decimalMessage(QStringLiteral("当前施加值"));
    QTest::newRow("105 message 256") << 105 << Values{{"burst_message", "256"}}
                                     << unsignedMessage(QStringLiteral("Burst 消息号"), 0, 255);
    QTest::newRow("108 command 65536") << 108 << Values{{"burst_command", "65536"}, {"burst_message", "0"}}
                                       << unsignedMessage(QStringLiteral("Burst 命令号"), 0, 65535);
    // Here the check stops at the last defined choice, 4, instead of allowing a whole byte as the
    // transfer function does.
    QTest::newRow("109 control 5") << 109 << Values{{"burst_control", "5"}, {"burst_message", "0"}}
                                   << unsignedMessage(QStringLiteral("Burst 控制"), 0, 4);
}

void TestHartCommandStandardEncoding::refuses()
{
    QFETCH(int, command);
    QFETCH(Values, values);
    QFETCH(QString, message);

    // Starting from an old text proves that the message is replaced and not appended to.
    QString error = QStringLiteral("旧消息");
    const QByteArray payload = encodeHartStandardRequestPayload(command, values, HartDeviceProfile(), &error);
    QCOMPARE(error, message);
    QVERIFY(payload.isEmpty());
    // The same refusal without an error string must still return an empty payload and not write
    // through the null pointer.
    QVERIFY(encodeHartStandardRequestPayload(command, values, HartDeviceProfile(), nullptr).isEmpty());
}

void TestHartCommandStandardEncoding::errorIsClearedAndMayBeNull()
{
    QString error = QStringLiteral("旧消息");
    QCOMPARE(encodeHartStandardRequestPayload(44, Values{{"unit_code", "12"}}, HartDeviceProfile(), &error), hex("0C"));
    QVERIFY(error.isEmpty());

    // The text is set again because the call above has cleared it. Command 0 has no fields, so
    // this covers the path that returns before any field is read.
    error = QStringLiteral("旧消息");
    QVERIFY(encodeHartStandardRequestPayload(0, Values{}, HartDeviceProfile(), &error).isEmpty());
    QVERIFY(error.isEmpty());

    QCOMPARE(encodeHartStandardRequestPayload(44, Values{{"unit_code", "12"}}, HartDeviceProfile(), nullptr), hex("0C"));
}

void TestHartCommandStandardEncoding::editorDefaultsEncodeAndFrame()
{
    // What the general device page sends when the user changes nothing: the editor's default
    // texts (with a unit chosen where the editor starts without one) encode to a payload that the
    // frame builder accepts for that command.
    HartDeviceProfile profile;
    profile.addressMode = HartAddressMode::LongAddress;
    profile.longAddress = hex("2606123456");
    // Command 38 leaves its field empty by default and depends on this value. 300 fits 16 bits, so
    // the encoder has a counter to send.
    profile.configurationChangeCounter = 300;

    for (const HartCommandDefinition& definition : HartCommandRepository::builtInCommands()) {
        const int command = definition.commandNumber;
        // Commands without value fields have no editor defaults to try out.
        if (!hartStandardCommandUsesValueInput(command)) {
            continue;
        }
        Values values;
        for (const HartStandardInputField& field : hartStandardRequestInputFields(command, profile)) {
            QString text = field.defaultText;
            // Unit fields start empty, which the encoder refuses, so a code is put in as if the
            // user had chosen one. Decimal fields that start empty get "1" for the same reason.
            if (field.kind == HartStandardInputKind::EngineeringUnit) {
                text = QStringLiteral("12");
            } else if (field.kind == HartStandardInputKind::Decimal && text.isEmpty()) {
                text = QStringLiteral("1");
            }
            values.insert(field.key, text);
        }
        QString error;
        const QByteArray payload = encodeHartStandardRequestPayload(command, values, profile, &error);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("CMD %1: %2").arg(command).arg(error)));
        // The returned frame is not examined; the test relies on the builder reporting a rejected
        // payload through error, which is known to be empty at this point.
        buildHartCommandFrame(profile, command, payload, &error);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("CMD %1: %2").arg(command).arg(error)));
    }
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class that is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestHartCommandStandardEncoding)
#include "test_hart_command_standard_encoding.moc"
