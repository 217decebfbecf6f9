/*
 * Pins the exact text that HartFrameFormatter::standardResponseLines gives for a command number
 * and the raw response payload bytes. lines_data builds a table of command, payload and expected
 * lines, and Qt Test runs lines once per row of it. The rows fix the accepted lengths, the number
 * formats and the fallback texts, and a payload of a refused length yields an empty list. A
 * separate sweep uses zero-filled payloads to check isStandardParsedCommand against the formatter,
 * so a command in the set without any lines is noticed.
 */
#include "hart_frame_formatter.h"

#include <QTest>

namespace {

// fromHex skips characters that are not hex digits and reports no error, so a typo shows up as a
// shorter payload. Callers split the digits into adjacent literals by field; the compiler joins
// them, so the split does not affect the bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Follows the loop value in the rows for commands 2, 3, 40, 45 and 46. Their payloads give that
// value as a bare float without a unit code, so the text names the unit for both modes.
const QString kAnalogTail = QStringLiteral("（电流模式单位 mA；电压模式单位 V DC）");

// A command-0 identity payload of the 22-byte layout: expanded type 0x2606 (Rosemount 3051),
// 5 request preambles, revisions 7/3/2, hardware 1 with Bell 202 current, no flags, device ID
// 0x123456, 5 response preambles, last variable 4, counter 42, no extended status, manufacturer and
// distributor 0x0026, profile 1.
const char* const kIdentity22 = "FE2606" "05" "070302" "08" "00" "123456" "05" "04" "002A" "00" "0026" "0026" "01";

} // namespace

// Qt Test calls the private slots as tests and pairs lines_data with lines through the _data
// suffix, so the two must be renamed together.
class TestHartStandardResponseLines : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void everyStandardCommandHasARow();
};

void TestHartStandardResponseLines::lines_data()
{
    // Each row must stream its values in this column order and with exactly these types, because
    // Qt Test checks the type of every <<. That is why concatenated payloads are wrapped in
    // QByteArray(...): with string builder enabled, + gives a different type.
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("expected");

    // Later rows cut this list by index, so adding or moving a line shifts their expectations.
    // Index 0 is the type, 4 the flags, 5 to 8 the device ID up to the change counter, 9 the
    // extended status, 10 the manufacturer, 11 the distributor and 12 the profile.
    const QStringList identity22 = {
        QStringLiteral("扩展设备类型：3051SOR3051（0x2606 / 9734）"),
        QStringLiteral("最少请求前导符：5"),
        QStringLiteral("HART 修订：7；设备修订：3；软件修订：2"),
        QStringLiteral("硬件修订：1；物理信号类型：Bell 202 current（码 0）"),
        QStringLiteral("设备标志：0x00（）"),
        QStringLiteral("设备 ID：0X123456"),
        QStringLiteral("响应前导符数：5"),
        QStringLiteral("最后设备变量码：4"),
        QStringLiteral("组态变更计数器：42"),
        QStringLiteral("扩展现场设备状态：0X00（无已置位的标准状态）"),
        QStringLiteral("制造商：Rosemount（0x0026 / 38）"),
        QStringLiteral("私有标签分销商：0X0026"),
        QStringLiteral("设备 Profile：Process automation device（码 1）"),
    };

    // Identity (0, 11, 21): the optional lines follow the payload length.
    QTest::newRow("0: 22 bytes, 13 lines") << 0 << hex(kIdentity22) << identity22;
    QTest::newRow("11: same layout") << 11 << hex(kIdentity22) << identity22;
    // The payload ends with the device ID, so the list ends there too. The byte 0x0B holds two
    // fields: 11 >> 3 gives hardware revision 1 and 11 & 7 gives signal code 3. Without
    // manufacturer bytes the type stays a plain number. Of the flags 0x3C, bits 0x04 and 0x08 have
    // texts, while 0x10 and 0x20 add none.
    QTest::newRow("0: 12 bytes, 6 lines, type in capitals")
        << 0 << hex("FE260a" "05" "050302" "0B" "3C" "abcdef")
        << QStringList{QStringLiteral("扩展设备类型：0X260A"), QStringLiteral("最少请求前导符：5"),
                       QStringLiteral("HART 修订：5；设备修订：3；软件修订：2"),
                       QStringLiteral("硬件修订：1；物理信号类型：RS-232（码 3）"),
                       QStringLiteral("设备标志：0x3C（Protocol bridge device；IEEE 802.15.4 2.4 GHz DSSS with O-QPSK modulation）"),
                       QStringLiteral("设备 ID：0XABCDEF")};
    // Swaps two single bytes and keeps the length: bytes 0 to 7, new flags at 8, bytes 9 to 15,
    // new status at 16, then the last five, 22 in all. The expected list replaces indexes 4 and 9
    // in the same way.
    QTest::newRow("0: HART 7, flags 0x05, extended status 0x03")
        << 0 << QByteArray(hex(kIdentity22).left(8) + hex("05") + hex(kIdentity22).mid(9, 7) + hex("03")
                           + hex(kIdentity22).mid(17))
        << (identity22.mid(0, 4)
            + QStringList{QStringLiteral("设备标志：0x05（Multi-sensor field device；Protocol bridge device）")}
            + identity22.mid(5, 4)
            + QStringList{QStringLiteral("扩展现场设备状态：0X03（MAINTENANCE REQUIRED；DEVICE VARIABLE ALERT）")}
            + identity22.mid(10));
    // Byte 16 is the last one here, so the list stops at the extended status. The type falls back
    // to 0X2606 because the manufacturer at bytes 17 and 18 is absent. The six texts run from bit
    // 0x01 up to 0x20.
    QTest::newRow("21: 17 bytes, every extended status bit")
        << 21 << QByteArray(hex(kIdentity22).left(16) + hex("3F"))
        << (QStringList{QStringLiteral("扩展设备类型：0X2606")} + identity22.mid(1, 8)
            + QStringList{QStringLiteral("扩展现场设备状态：0X3F（MAINTENANCE REQUIRED；DEVICE VARIABLE ALERT；"
                                         "CRITICAL POWER FAILURE；FAILURE；OUT OF SPECIFICATION；FUNCTION CHECK）")});
    // Only the two top bits are set. The number shows them, but the wording is the same as for
    // 0x00.
    QTest::newRow("21: 17 bytes, extended status bits without a table text")
        << 21 << QByteArray(hex(kIdentity22).left(16) + hex("C0"))
        << (QStringList{QStringLiteral("扩展设备类型：0X2606")} + identity22.mid(1, 8)
            + QStringList{QStringLiteral("扩展现场设备状态：0XC0（无已置位的标准状态）")});
    // Unlike the extended status, flags without a text leave the brackets empty instead of showing
    // a fallback phrase.
    QTest::newRow("0: flag bits without a table text")
        << 0 << QByteArray(hex(kIdentity22).left(8) + hex("30") + hex(kIdentity22).mid(9))
        << (identity22.mid(0, 4) + QStringList{QStringLiteral("设备标志：0x30（）")} + identity22.mid(5));
    // Nineteen bytes just include the manufacturer at 17 and 18, which brings back both the type
    // name and the manufacturer line. Distributor and profile are still absent.
    QTest::newRow("21: 19 bytes names type and manufacturer") << 21 << hex(kIdentity22).left(19)
                                                              << identity22.mid(0, 11);
    // The payload ends with the last variable code at byte 13, so the change counter line and
    // those after it drop out.
    QTest::newRow("21: 14 bytes") << 21 << hex(kIdentity22).left(14)
                                  << (QStringList{QStringLiteral("扩展设备类型：0X2606")} + identity22.mid(1, 7));
    // One byte short of a full device ID refuses the whole payload; the fields that did arrive are
    // not shown.
    QTest::newRow("0: 11 bytes") << 0 << hex(kIdentity22).left(11) << QStringList();

    // Process values.
    QTest::newRow("1") << 1 << hex("0C41480000") << QStringList{QStringLiteral("PV：12.5 kPa")};
    // Unit code 250 is dropped silently, whereas an unassigned code such as 200 in the next row is
    // printed as a number.
    QTest::newRow("1: unit 250 shows no unit") << 1 << hex("FA41480000") << QStringList{QStringLiteral("PV：12.5")};
    QTest::newRow("1: unit without symbol") << 1 << hex("C841480000")
                                            << QStringList{QStringLiteral("PV：12.5 unit 200")};
    // NaN and infinity share one text, and the unit is left out although its code, 0x0C, is valid.
    QTest::newRow("1: NaN") << 1 << hex("0C7FC00000") << QStringList{QStringLiteral("PV：NaN/无效")};
    QTest::newRow("1: infinity") << 1 << hex("0CFF800000") << QStringList{QStringLiteral("PV：NaN/无效")};
    // 0x35800000 is 2^-20, or 9.5367431640625e-07, shown here with eight significant digits.
    QTest::newRow("1: small value in scientific form") << 1 << hex("0C35800000")
                                                       << QStringList{QStringLiteral("PV：9.5367432e-07 kPa")};
    QTest::newRow("1: 4 bytes") << 1 << hex("0C414800") << QStringList();
    QTest::newRow("2") << 2 << hex("41400000" "42480000")
                       << QStringList{QStringLiteral("模拟输出：12") + kAnalogTail, QStringLiteral("量程百分比：50 %")};
    QTest::newRow("2: 7 bytes") << 2 << hex("41400000" "424800") << QStringList();
    // Layout is a four-byte loop current followed by groups of one unit byte and a four-byte
    // float, so one group gives 4 + 5 = 9 bytes.
    QTest::newRow("3: 9 bytes") << 3 << hex("41400000" "0C41480000")
                                << QStringList{QStringLiteral("模拟输出：12") + kAnalogTail, QStringLiteral("PV：12.5 kPa")};
    // Four groups give 4 + 4 × 5 = 24 bytes, labelled PV, SV, TV and QV by position. The last one
    // has unit 250 and so shows a bare 0.
    QTest::newRow("3: 24 bytes")
        << 3 << hex("41400000" "0C41480000" "2041C80000" "073F800000" "FA00000000")
        << QStringList{QStringLiteral("模拟输出：12") + kAnalogTail, QStringLiteral("PV：12.5 kPa"),
                       QStringLiteral("SV：25 °C"), QStringLiteral("TV：1 bar"), QStringLiteral("QV：0")};
    // A stray byte after a complete group refuses everything, as does the 13-byte row, whose
    // second group lacks its last byte. No partial list is given.
    QTest::newRow("3: 10 bytes") << 3 << hex("41400000" "0C41480000" "00") << QStringList();
    QTest::newRow("3: 13 bytes") << 3 << hex("41400000" "0C41480000" "20414800") << QStringList();

    // Polling address and loop current mode: the mode line is upper-cased as a whole.
    QTest::newRow("6") << 6 << hex("0500")
                       << QStringList{QStringLiteral("轮询地址：5"), QStringLiteral("回路电流模式：DISABLED（码 0 / 0X00）")};
    // The two bytes after address and mode are ignored, so a longer payload is still accepted.
    QTest::newRow("7") << 7 << hex("00010000")
                       << QStringList{QStringLiteral("轮询地址：0"), QStringLiteral("回路电流模式：ENABLED（码 1 / 0X01）")};
    // The code lies outside the known modes and gets the fallback text. Upper-casing the whole
    // line also turns the 0x prefix into 0X.
    QTest::newRow("7: unknown mode") << 7 << hex("3FAB")
                                     << QStringList{QStringLiteral("轮询地址：63"),
                                                    QStringLiteral("回路电流模式：未分配/保留（码 171 / 0XAB）")};
    QTest::newRow("6: 1 byte") << 6 << hex("05") << QStringList();

    // The four class codes belong to PV, SV, TV and QV in that order. These lines are not
    // upper-cased, so the prefix stays 0x.
    QTest::newRow("8") << 8 << hex("414000FA")
                       << QStringList{QStringLiteral("PV 分类：Pressure（码 65 / 0x41）"),
                                      QStringLiteral("SV 分类：Temperature（码 64 / 0x40）"),
                                      QStringLiteral("TV 分类：Device variable not classified（码 0 / 0x00）"),
                                      QStringLiteral("QV 分类：未分配/保留（码 250 / 0xFA）")};
    QTest::newRow("8: 3 bytes") << 8 << hex("414000") << QStringList();

    // Device variables with status: slot lines upper-cased as a whole, table texts and units too.
    QTest::newRow("9: one slot")
        << 9 << hex("00" "00410C41480000C0" "00007D00")
        << QStringList{QStringLiteral("扩展设备状态：0X00"),
                       QStringLiteral("设备变量 0（无设备变量表的旧设备可兼容映射为 PV）：12.5 KPA；分类=PRESSURE（码 65 / 0X41）；状态=0XC0"),
                       QStringLiteral("时间戳：1 s（raw=32000，1/32 ms）")};
    // The length is 1 status byte + 8 per slot + 4 timestamp bytes, here 1 + 16 + 4 = 21. A slot
    // holds code, class, unit, float and status. Code 246 (0xF6) is named PV rather than numbered.
    // The timestamp counts 1/32 ms, so 123456 / 32000 = 3.858 s.
    QTest::newRow("9: two slots")
        << 9 << hex("1A" "F6402041C80000" "00" "07000C7FC0000008" "0001E240")
        << QStringList{QStringLiteral("扩展设备状态：0X1A"),
                       QStringLiteral("PV（标准动态变量码 246）：25 °C；分类=TEMPERATURE（码 64 / 0X40）；状态=0X00"),
                       QStringLiteral("设备变量 7：NAN/无效；分类=DEVICE VARIABLE NOT CLASSIFIED（码 0 / 0X00）；状态=0X08"),
                       QStringLiteral("时间戳：3.858 s（raw=123456，1/32 ms）")};
    // One slot needs 13 bytes, so the extra byte breaks the step of eight.
    QTest::newRow("9: 14 bytes") << 9 << QByteArray(14, '\0') << QStringList();
    // 1 + 9 × 8 + 4 = 77 fits the step of eight, so this row pins an upper limit on the number of
    // slots.
    QTest::newRow("9: 77 bytes (nine slots)") << 9 << QByteArray(77, '\0') << QStringList();
    QTest::newRow("9: 5 bytes (no slot)") << 9 << QByteArray(5, '\0') << QStringList();

    // Texts.
    QTest::newRow("12") << 12 << hex("0420C4") << QStringList{QStringLiteral("Message：\"ABCD\"")};
    // Three bytes pack four 6-bit characters. Two bytes complete no group, yet the line still
    // appears with an empty text.
    QTest::newRow("12: incomplete group") << 12 << hex("0420") << QStringList{QStringLiteral("Message：\"\"")};
    // 0x820820 unpacks to four codes of 32, which are blanks. 0x414B71 gives 16, 20, 45 and 49:
    // codes below 32 gain 0x40, so 16 becomes P and 20 becomes T, while 45 and 49 stand as they
    // are for - and 1.
    QTest::newRow("17: trailing blanks removed, leading kept")
        << 17 << hex("820820" "414B71C31820") << QStringList{QStringLiteral("Message：\"    PT-101\"")};
    // The first 24 bytes are 32 blanks, which are trimmed to nothing. The ABCD group starts at
    // byte 24 and must not appear.
    QTest::newRow("12: only the first 24 bytes") << 12 << QByteArray(hex("820820").repeated(8) + hex("0420C4"))
                                                 << QStringList{QStringLiteral("Message：\"\"")};
    // Six packed bytes hold the tag, twelve the descriptor and three the date as day, month and
    // year since 1900: 0x0F, 0x06, 0x7C gives 15, 6 and 1900 + 124 = 2024.
    QTest::newRow("13")
        << 13 << hex("414B71C31820" "0420C4820820820820820820" "0F067C")
        << QStringList{QStringLiteral("Tag：PT-101"), QStringLiteral("Descriptor：ABCD"), QStringLiteral("Date：2024-06-15")};
    // Packed code 0 is the character @, so zero bytes give a visible text and not an empty one.
    // Day 45 and month 0 are printed as they come.
    QTest::newRow("18: date not validated") << 18 << QByteArray(QByteArray(18, '\0') + hex("2D0000"))
                                            << QStringList{QStringLiteral("Tag：@@@@@@@@"),
                                                           QStringLiteral("Descriptor：@@@@@@@@@@@@@@@@"),
                                                           QStringLiteral("Date：1900-00-45")};
    // A date that is one byte short suppresses the tag and descriptor as well.
    QTest::newRow("13: 20 bytes") << 13 << QByteArray(20, '\0') << QStringList();
    // This text is one character per byte, not packed, and ends at the first zero byte.
    QTest::newRow("20") << 20 << hex("50542D3130310000") << QStringList{QStringLiteral("Long Tag：PT-101")};
    // Without a terminating zero the text is cut at 32 characters, so the last eight bytes are
    // dropped.
    QTest::newRow("22: 40 bytes without zero") << 22 << QByteArray(40, 'A')
                                               << QStringList{QStringLiteral("Long Tag：") + QString(32, QLatin1Char('A'))};
    // Byte 0xE9 is read as Latin-1. Blanks on both sides stay, unlike the trailing ones in packed
    // texts.
    QTest::newRow("20: Latin-1 and blanks") << 20 << hex("20E92000")
                                            << QStringList{QStringLiteral("Long Tag： \u00E9 ")};

    // Transducer, output and final assembly number.
    QTest::newRow("14")
        << 14 << hex("01E240" "0C" "42C80000" "C2C80000" "3FC00000")
        << QStringList{QStringLiteral("PV 换能器序列号：123456（0X01E240）"), QStringLiteral("传感器上限：100 kPa"),
                       QStringLiteral("传感器下限：-100 kPa"), QStringLiteral("最小量程：1.5 kPa")};
    QTest::newRow("14: 15 bytes") << 14 << QByteArray(15, '\0') << QStringList();
    // Eighteen bytes are alarm, transfer function, unit, three floats, write protection, a
    // reserved code and the channel flags. The unit applies to the two range limits; the damping
    // is shown in seconds whatever the unit code is.
    QTest::newRow("15")
        << 15 << hex("00" "01" "0C" "42C80000" "00000000" "3F000000" "00" "FA" "0a")
        << QStringList{QStringLiteral("报警：High（码 0）；传递函数：Square root（码 1）"),
                       QStringLiteral("量程上限：100 kPa"), QStringLiteral("量程下限：0 kPa"), QStringLiteral("阻尼：0.5 s"),
                       QStringLiteral("写保护：No（码 0）；保留码：250；PV 模拟通道标志：0x0A")};
    QTest::newRow("15: 17 bytes") << 15 << QByteArray(17, '\0') << QStringList();
    QTest::newRow("16") << 16 << hex("00002a") << QStringList{QStringLiteral("最终装配号：42（0X00002A）")};
    // The number takes the first three bytes, high byte first: 0x0ABCDE = 703710. The fourth byte
    // is ignored.
    QTest::newRow("19") << 19 << hex("0ABCDE00") << QStringList{QStringLiteral("最终装配号：703710（0X0ABCDE）")};
    QTest::newRow("16: 2 bytes") << 16 << hex("0000") << QStringList();

    // Selected device variables.
    QTest::newRow("33: one slot") << 33 << hex("000C41480000") << QStringList{QStringLiteral("设备变量 0：12.5 kPa")};
    // A slot here is six bytes, code, unit and float, without the class and status that command 9
    // carries.
    QTest::newRow("33: two slots")
        << 33 << hex("000C41480000" "F62041C80000")
        << QStringList{QStringLiteral("设备变量 0：12.5 kPa"), QStringLiteral("PV（标准动态变量码 246）：25 °C")};
    // Seven bytes are not a multiple of six, so the complete first slot is not shown either.
    QTest::newRow("33: 7 bytes") << 33 << hex("000C4148000000") << QStringList();

    QTest::newRow("34") << 34 << hex("3F000000") << QStringList{QStringLiteral("实际 PV 阻尼：0.5 s")};
    // One unit byte serves both limits, which makes the full length 1 + 4 + 4 = 9.
    QTest::newRow("35") << 35 << hex("0C" "42C80000" "00000000")
                        << QStringList{QStringLiteral("PV 量程上限：100 kPa"), QStringLiteral("PV 量程下限：0 kPa")};
    QTest::newRow("35: 8 bytes") << 35 << QByteArray(8, '\0') << QStringList();
    QTest::newRow("38") << 38 << hex("012C") << QStringList{QStringLiteral("组态变更计数器：300")};
    QTest::newRow("38: 1 byte") << 38 << hex("01") << QStringList();
    QTest::newRow("40") << 40 << hex("41400000") << QStringList{QStringLiteral("实际模拟输出：12") + kAnalogTail};
    QTest::newRow("45") << 45 << hex("40800000") << QStringList{QStringLiteral("实际模拟输出：4") + kAnalogTail};
    QTest::newRow("46") << 46 << hex("41A00000") << QStringList{QStringLiteral("实际模拟输出：20") + kAnalogTail};
    QTest::newRow("46: 3 bytes") << 46 << hex("41A000") << QStringList();
    // The payload is one that command 40 accepts, so the empty result comes from the command and
    // not from the length.
    QTest::newRow("43: never any line") << 43 << hex("41400000") << QStringList();
    QTest::newRow("44") << 44 << hex("0C") << QStringList{QStringLiteral("PV 单位：kPa（kilopascals）（码 12）")};
    // The name and the bracket both come from the code, so an unassigned unit shows its number
    // twice.
    QTest::newRow("44: unassigned unit") << 44 << hex("C8") << QStringList{QStringLiteral("PV 单位：未分配单位码 200（码 200）")};
    QTest::newRow("47") << 47 << hex("01") << QStringList{QStringLiteral("PV 传递函数：Square root（码 1）")};

    // Additional device status.
    QTest::newRow("48: 20 bytes")
        << 48 << hex("000102030405060708090A0B0C0D0E0F10111213")
        << QStringList{QStringLiteral("附加设备状态：00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13"),
                       QStringLiteral("扩展设备状态：0X06"), QStringLiteral("设备工作模式：0X07"),
                       QStringLiteral("标准状态 0：0X08"), QStringLiteral("标准状态 1：0X09"),
                       QStringLiteral("模拟通道饱和：0X0A"), QStringLiteral("标准状态 2：0X0B"),
                       QStringLiteral("标准状态 3：0X0C"), QStringLiteral("模拟通道固定：0X0D")};
    // The labelled lines start at byte 6 and appear as far as the payload reaches: nine bytes end
    // with byte 8. Bytes 0 to 5, and those from 14 on in the 20-byte row, show in the dump alone.
    QTest::newRow("48: 9 bytes") << 48 << hex("00000000000000ab0c")
                                 << QStringList{QStringLiteral("附加设备状态：00 00 00 00 00 00 00 AB 0C"),
                                                QStringLiteral("扩展设备状态：0X00"), QStringLiteral("设备工作模式：0XAB"),
                                                QStringLiteral("标准状态 0：0X0C")};
    QTest::newRow("48: 1 byte") << 48 << hex("80") << QStringList{QStringLiteral("附加设备状态：80")};

    QTest::newRow("50") << 50 << hex("00010203") << QStringList{QStringLiteral("PV/SV/TV/QV 设备变量码：0 / 1 / 2 / 3")};
    QTest::newRow("50: 3 bytes") << 50 << hex("000102") << QStringList();

    // Trim.
    QTest::newRow("81")
        << 81 << hex("00" "03" "0C" "C1200000" "41200000" "42B40000" "42DC0000" "40A00000")
        << QStringList{QStringLiteral("设备变量码：0；Trim 支持：Lower and upper trim point supported（码 3）"),
                       QStringLiteral("低点范围：-10 kPa … 10 kPa"),
                       QStringLiteral("高点范围：90 kPa … 110 kPa；最小差值：5 kPa")};
    // The length is 3 + 5 × 4 = 23: variable code, trim code, unit, low range, high range and
    // minimum difference. Unit 250 leaves the numbers bare, and trim code 7 gets a fallback word.
    QTest::newRow("81: trim code without table text")
        << 81 << QByteArray(hex("0107FA") + QByteArray(20, '\0'))
        << QStringList{QStringLiteral("设备变量码：1；Trim 支持：未定义（码 7）"), QStringLiteral("低点范围：0 … 0"),
                       QStringLiteral("高点范围：0 … 0；最小差值：0")};
    QTest::newRow("81: 22 bytes") << 81 << QByteArray(22, '\0') << QStringList();
    QTest::newRow("82")
        << 82 << hex("00" "01" "0C" "41200000")
        << QStringList{QStringLiteral("设备变量码：0；Trim Point：Lower trim point supported（码 1）；单位：kPa（kilopascals）（码 12）"),
                       QStringLiteral("仪表采用的校正值：10 kPa")};
    // Here an unknown trim point leaves the text blank, unlike the fallback in command 81. Unit
    // 250 is named in the first line but is still omitted after the value.
    QTest::newRow("82: no table text, no fallback")
        << 82 << hex("02" "09" "FA" "41200000")
        << QStringList{QStringLiteral("设备变量码：2；Trim Point：（码 9）；单位：Not used（码 250）"),
                       QStringLiteral("仪表采用的校正值：10")};
    QTest::newRow("82: 6 bytes") << 82 << QByteArray(6, '\0') << QStringList();

    // Burst mode.
    QTest::newRow("105: one byte") << 105 << hex("00") << QStringList{QStringLiteral("Burst 状态码：0；命令：CMD -1")};
    // The second byte is the command number. When it is missing, as in the one-byte row, the line
    // shows -1.
    QTest::newRow("105") << 105 << hex("0103") << QStringList{QStringLiteral("Burst 状态码：1；命令：CMD 3")};
    // The value 0x1F (31) in the second byte points to a 16-bit command number in bytes 12 and 13:
    // 0x0123 = 291.
    QTest::newRow("105: extended command")
        << 105 << hex("011F00000000000000000000" "0123") << QStringList{QStringLiteral("Burst 状态码：1；命令：CMD 291")};
    // With thirteen bytes the 16-bit number is incomplete, so 31 itself is shown as the command.
    QTest::newRow("105: 31 with 13 bytes") << 105 << hex("011F0000000000000000000000")
                                           << QStringList{QStringLiteral("Burst 状态码：1；命令：CMD 31")};
    QTest::newRow("108: two bytes read as one") << 108 << hex("0003") << QStringList{QStringLiteral("Burst 命令：CMD 0")};
    // Length decides the reading: from three bytes the leading 00 03 shows as command 3, while the
    // same two bytes alone show the first byte, 0. The third byte does not appear in the line.
    QTest::newRow("108: three bytes") << 108 << hex("000301") << QStringList{QStringLiteral("Burst 命令：CMD 3")};
    QTest::newRow("108: one byte") << 108 << hex("21") << QStringList{QStringLiteral("Burst 命令：CMD 33")};
    // A missing message number is shown as 0, the same as a message number that really is 0.
    QTest::newRow("109: one byte")
        << 109 << hex("01")
        << QStringList{QStringLiteral("Burst 控制：Enable on token-passing data link layer only（码 1）；消息号：0")};
    QTest::newRow("109") << 109 << hex("0002") << QStringList{QStringLiteral("Burst 控制：Off（码 0）；消息号：2")};
    QTest::newRow("109: HART-IP") << 109 << hex("0401") << QStringList{QStringLiteral("Burst 控制：Enable on HART-IP（码 4）；消息号：1")};
    // An unknown control code leaves the text before the bracket empty; no fallback word is used.
    QTest::newRow("109: code without table text") << 109 << hex("0500")
                                                  << QStringList{QStringLiteral("Burst 控制：（码 5）；消息号：0")};

    // Commands outside the standard set.
    QTest::newRow("130") << 130 << hex("0C41480000") << QStringList();
    // A negative number must be handled like a command outside the set and give an empty list.
    QTest::newRow("-1") << -1 << hex("0C41480000") << QStringList();

    // Every accepting command refuses an empty payload.
    for (int command : {0, 1, 2, 3, 6, 8, 9, 12, 13, 14, 15, 16, 20, 33, 34, 35, 38, 40, 44, 47, 48, 50, 81, 82, 105,
                        108, 109}) {
        // addRow formats the row name, for example "12: empty", so a failure names its command.
        // For command 12 this differs from the two-byte row, where an empty message line does
        // appear.
        QTest::addRow("%d: empty", command) << command << QByteArray() << QStringList();
    }
}

void TestHartStandardResponseLines::lines()
{
    // The names and types must match the columns added in lines_data, otherwise the fetch fails at
    // run time.
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, expected);

    // QCOMPARE needs the same type on both sides, hence the QStringList conversion. It compares
    // the number and order of lines as well as their text.
    QCOMPARE(QStringList(HartFrameFormatter::standardResponseLines(command, payload)), expected);
}

void TestHartStandardResponseLines::everyStandardCommandHasARow()
{
    // Each of the 37 standard commands accepts a payload of 24 zero bytes or fewer, so no command
    // of the set is left without lines by mistake (43 excepted).
    int withLines = 0;
    // Scans every one-byte command number and lets the formatter say which belong to the set, so
    // no second list has to be kept here.
    for (int command = 0; command < 256; ++command) {
        if (!HartFrameFormatter::isStandardParsedCommand(command))
            continue;
        bool some = false;
        // Tries growing zero payloads and stops at the first length that gives a line. The limit
        // must not fall below 23, the length command 81 needs.
        for (int size = 1; size <= 24 && !some; ++size)
            some = !HartFrameFormatter::standardResponseLines(command, QByteArray(size, '\0')).isEmpty();
        // Works in both directions: command 43 must give no line at any tried length, and each
        // other command of the set must give one.
        QCOMPARE(some, command != 43);
        withLines += some ? 1 : 0;
    }
    // The loop skips a command that has dropped out of the set, so this total is what reveals it:
    // 37 commands less 43 makes 36. Adding a command to the set means changing this number.
    QCOMPARE(withLines, 36);
}

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include that
// follows is required because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestHartStandardResponseLines)
#include "test_hart_standard_response_lines.moc"
