/*
 * Checks the texts that HartFrameFormatter makes of a HART frame: its data column, its multi-line
 * detail and its short result. Data functions build the frames through request() or response() and
 * name the expected text beside them. Where a row asks for a catalog, the test passes the one from
 * replyCatalog(), otherwise a null pointer, and the contrast shows when the formatter consults it.
 * The last test loads a package from disk instead and checks that very long decoded texts are cut.
 */
#include "hart_frame_formatter.h"

#include "hart_command.h"
#include "hart_frame.h"

#include "dd_catalog.h"
#include "dd_display_text.h"
#include "dd_fixture_writer.h"
#include "dd_hostile_packages_commands.h"
#include "dd_test_catalog.h"
#include "hart_test_frames.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kRevision = QStringLiteral("03/01");

// QByteArray::fromHex skips characters that are not hex digits. Many callers split a literal, as
// in "0000" "0C41480000"; the compiler joins the pieces, and the split only shows the reader where
// the two status bytes end and the payload begins.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A request as the program builds it, read back by the parser.
HartFrame request(int command, const QByteArray& payload = QByteArray())
{
    HartDeviceProfile profile;
    // Command 0 keeps the profile's default address mode, as in HART it is what a master sends
    // before it knows a device's long address. The other commands carry the five address bytes.
    if (command != 0) {
        profile.addressMode = HartAddressMode::LongAddress;
        profile.longAddress = hex("2606123456");
    }
    QString error;
    const HartBuiltFrame built = buildHartCommandFrame(profile, command, payload, &error);
    // Q_ASSERT_X vanishes in builds without assertions. The check of rawBytes in the tests is then
    // what stops a row whose request was not built.
    Q_ASSERT_X(!built.bytes.isEmpty(), "request", qPrintable(error));
    return parseSingleHartFrame(built.bytes);
}

// The defaults give a long-address reply with a good check byte. badCheck spoils that byte, and
// delimiter 0x81 makes a burst frame instead of the reply 0x86.
HartFrame response(quint8 command, const QByteArray& data, bool badCheck = false, quint8 delimiter = 0x86)
{
    return hartTestResponse(command, data, badCheck, delimiter);
}

// A catalog that describes commands 130, 36 and 3 as replying with a float "pv_value" (label
// 主变量, unit bar) after the two status bytes.
DdCatalog replyCatalog()
{
    DdObject pressure = ddTestVariable(kRevision, 16400, QStringLiteral("pv_value"), QStringLiteral("FLOAT"), 4);
    // Label and unit must both be set for the expected texts to hold: the detail prints the name
    // with the label in brackets, the result prints the label alone, as in "主变量=10 bar".
    pressure.details->labelZh = QStringLiteral("主变量");
    pressure.details->unitText = QStringLiteral("bar");
    DdTestCatalogContent content;
    content.objects = {
        ddTestVariable(kRevision, 16500, QStringLiteral("response_code"), QStringLiteral("UNSIGNED"), 1),
        ddTestVariable(kRevision, 16501, QStringLiteral("device_status"), QStringLiteral("UNSIGNED"), 1),
        pressure,
    };
    uint id = 300;
    // The three commands meet different rules. 130 is outside the standard set, 36 is outside it
    // too but takes response code 8 as a warning, and 3 is a standard command, so it shows where
    // the catalog is refused and where it is asked.
    for (int command : {130, 36, 3}) {
        content.objects.append(ddTestCommand(kRevision, id, QStringLiteral("cmd_%1").arg(command),
                                             QStringLiteral("read"), command));
        // The reply items are listed in wire order: one byte, one byte, then four. Data "0000"
        // "41200000" therefore puts 41 20 00 00 into pv_value, which is the float 10.
        content.commandTemplates.append(ddTestCommandRecord(kRevision, id, command, {}, {16500, 16501, 16400}));
        ++id;
    }
    return ddTestCatalog(content);
}

const QString kRequestDetail = QStringLiteral("请求帧，无响应变量解析（数据见表格）");
const QString kNoTemplate = QStringLiteral("该命令未解析出响应变量模板，原始数据见表格。");
const QString kDecodedPressure = QStringLiteral("· pv_value（主变量）：10 bar  [FLOAT, 4B, raw=41 20 00 00]");

} // namespace


// QTest runs the private slots as tests, except that a slot ending in _data fills the table for
// the slot of the same name. Renaming one of a pair alone leaves QFETCH without its columns.
class TestHartFrameFormatter : public QObject
{
    Q_OBJECT

private slots:
    void hexByte_data();
    void hexByte();
    void standardSet();

    void dataText_data();
    void dataText();

    void detailText_data();
    void detailText();
    void detailTextIgnoresDirectionAndTime();

    void resultText_data();
    void resultText();
    void decodedTextOfManyReplyItemsIsCut();
};

// The prefix is upper case like the digits, and small values are padded to two digits: 2 gives
// "0X02". The "0X05" in the error texts below has the same form.
void TestHartFrameFormatter::hexByte_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1f") << 0x1f << QStringLiteral("0X1F");
    QTest::newRow("0") << 0 << QStringLiteral("0X00");
    QTest::newRow("2") << 2 << QStringLiteral("0X02");
    QTest::newRow("ab") << 0xab << QStringLiteral("0XAB");
    QTest::newRow("ff") << 0xff << QStringLiteral("0XFF");
}

void TestHartFrameFormatter::hexByte()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(HartFrameFormatter::hexByte(quint8(value)), text);
}

void TestHartFrameFormatter::standardSet()
{
    const QList<int> expected = {0,  1,  2,  3,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                 22, 33, 34, 35, 38, 40, 43, 44, 45, 46, 47, 48, 50, 81, 82, 105, 108, 109};
    QList<int> found;
    // The range runs past both ends of the 16-bit command numbers, so negative numbers and those
    // above 65535 must be refused as well. The numbers are found in rising order, which is why the
    // expected list has to stay sorted.
    for (int command = -5; command < 70000; ++command) {
        if (HartFrameFormatter::isStandardParsedCommand(command))
            found.append(command);
    }
    QCOMPARE(found, expected);
}

void TestHartFrameFormatter::dataText_data()
{
    QTest::addColumn<HartFrame>("frame");
    QTest::addColumn<QString>("text");

    QTest::newRow("request without data") << request(0) << QStringLiteral("无");
    QTest::newRow("request with data") << request(128, hex("0102")) << QStringLiteral("01 02");
    // 512 is 0x0200. In a request these two number bytes stay at the front of the data text, while
    // the extended response further down drops them together with the status bytes.
    QTest::newRow("extended request keeps its number bytes") << request(512, hex("AB"))
                                                             << QStringLiteral("02 00 AB");
    QTest::newRow("response with code and status only") << response(1, hex("0000")) << QStringLiteral("无");
    // A response needs two bytes before they count as code and status. A single byte is shown as
    // data, whereas "0000" alone leaves nothing to show.
    QTest::newRow("response with one data byte") << response(1, hex("40")) << QStringLiteral("40");
    QTest::newRow("response without data") << response(1, QByteArray()) << QStringLiteral("无");
    QTest::newRow("response payload") << response(1, hex("0040" "0C41480000")) << QStringLiteral("0C 41 48 00 00");
    QTest::newRow("burst payload") << response(1, hex("0000" "0C41480000"), false, 0x81)
                                   << QStringLiteral("0C 41 48 00 00");
    QTest::newRow("extended response after its number") << response(31, hex("0000" "0200" "AB"))
                                                         << QStringLiteral("AB");
    QTest::newRow("bad check byte") << response(1, hex("0000" "0C"), true) << QStringLiteral("0C");
}

void TestHartFrameFormatter::dataText()
{
    QFETCH(HartFrame, frame);
    QFETCH(QString, text);
    // Without this check a frame that failed to parse could pass the rows that expect "无".
    QVERIFY(!frame.rawBytes.isEmpty());
    QCOMPARE(HartFrameFormatter::frameDataText(frame), text);
}

void TestHartFrameFormatter::detailText_data()
{
    QTest::addColumn<HartFrame>("frame");
    QTest::addColumn<bool>("withCatalog");
    QTest::addColumn<QString>("text");

    // Payload 0C 41480000 is a unit byte followed by a float: 0x0C prints as kPa and 0x41480000 is
    // 12.5.
    const QString cmd1Lines = QStringLiteral("通用命令 CMD 1\nPV：12.5 kPa");
    const QString tooShort = QStringLiteral("通用命令 CMD %1：响应长度不足或格式不匹配。原始数据见表格。");

    QTest::newRow("request") << request(1) << false << kRequestDetail;
    QTest::newRow("request with catalog") << request(130, hex("01")) << true << kRequestDetail;
    // A response without the full status pair is worded like a request, so this text does not
    // prove the direction of a frame.
    QTest::newRow("response with one data byte") << response(1, hex("00")) << false << kRequestDetail;
    QTest::newRow("no payload") << response(1, hex("0000")) << false << QStringLiteral("无响应数据");
    QTest::newRow("error code") << response(3, hex("0500" "41400000")) << false
                                << QStringLiteral("响应异常：非成功响应 0X05");
    // In HART a set top bit in the first status byte marks a communication error instead of a
    // response code. 0x82 is that bit plus 0x02, the buffer overflow.
    QTest::newRow("communication error") << response(1, hex("8200")) << false
                                         << QStringLiteral("响应异常：通信错误：缓冲区溢出 (0X82)");
    // Whether code 8 is a warning depends on the command: commands 1 and 36 still decode their
    // payload with it, command 130 reports an error and ignores its payload.
    QTest::newRow("warning code of another command is an error") << response(130, hex("0800" "41200000")) << true
                                                                 << QStringLiteral("响应异常：非成功响应 0X08");
    QTest::newRow("standard") << response(1, hex("0000" "0C41480000")) << false << cmd1Lines;
    QTest::newRow("standard with device status") << response(1, hex("00C0" "0C41480000")) << false << cmd1Lines;
    QTest::newRow("standard, bad check byte") << response(1, hex("0000" "0C41480000"), true) << false << cmd1Lines;
    QTest::newRow("warning") << response(1, hex("0800" "0C41480000")) << false
                             << QStringLiteral("警告：非成功响应 0X08\n") + cmd1Lines;
    // A missing payload is reported before the warning is considered, so no warning line appears
    // here.
    QTest::newRow("warning, only a warning without payload") << response(1, hex("0800")) << false
                                                             << QStringLiteral("无响应数据");
    QTest::newRow("warning, payload too short") << response(1, hex("0800" "0C41")) << false
                                                << QStringLiteral("警告：非成功响应 0X08\n") + tooShort.arg(1);
    QTest::newRow("standard without lines") << response(43, hex("0000" "41400000")) << false << tooShort.arg(43);
    // The catalog could decode these bytes as 10 bar, but the detail of a standard command does
    // not fall back to it. The result text of the same frame does, as resultText_data() shows.
    QTest::newRow("standard never goes to the catalog") << response(3, hex("0000" "41200000" "000000000000"))
                                                        << true << tooShort.arg(3);
    QTest::newRow("other command without catalog") << response(130, hex("0000" "41200000")) << false << kNoTemplate;
    QTest::newRow("other command through the catalog") << response(130, hex("0000" "41200000")) << true
                                                       << kDecodedPressure;
    QTest::newRow("catalog without a template for it") << response(131, hex("0000" "41200000")) << true
                                                       << kNoTemplate;
    QTest::newRow("warning through the catalog has no prefix") << response(36, hex("0800" "41200000")) << true
                                                               << kDecodedPressure;
    QTest::newRow("extended command number") << response(31, hex("0000" "0200" "41200000")) << false << kNoTemplate;
}

void TestHartFrameFormatter::detailText()
{
    QFETCH(HartFrame, frame);
    QFETCH(bool, withCatalog);
    QFETCH(QString, text);

    // The formatter gets a pointer to this catalog, so the object has to live until the comparison
    // is done.
    const DdCatalog catalog = replyCatalog();
    QVERIFY(!frame.rawBytes.isEmpty());
    QCOMPARE(HartFrameFormatter::frameDetailText(QStringLiteral("RX"), QStringLiteral("2024-06-15 10:00:00.000"),
                                                 frame, withCatalog ? &catalog : nullptr),
             text);
}

void TestHartFrameFormatter::detailTextIgnoresDirectionAndTime()
{
    const HartFrame frame = response(1, hex("0000" "0C41480000"));
    QCOMPARE(HartFrameFormatter::frameDetailText(QStringLiteral("TX"), QString(), frame, nullptr),
             HartFrameFormatter::frameDetailText(QStringLiteral("事件"), QStringLiteral("x"), frame, nullptr));
}

void TestHartFrameFormatter::resultText_data()
{
    QTest::addColumn<HartFrame>("frame");
    QTest::addColumn<bool>("withCatalog");
    QTest::addColumn<QString>("text");

    // Floats 0x41400000 and 0x42480000 are 12 and 50. The result text joins the lines with "；" and
    // puts the warning first as a plain number, unlike the detail's "0X08".
    QTest::newRow("warning of command 2")
        << response(2, hex("0800" "41400000" "42480000")) << false
        << QStringLiteral("警告 8；模拟输出：12（电流模式单位 mA；电压模式单位 V DC）；量程百分比：50 %");
    QTest::newRow("one line") << response(1, hex("0000" "0C41480000")) << false << QStringLiteral("PV：12.5 kPa");
    // The reply to command 0 has more fields than are shown: only the expanded type 26 06 and the
    // preamble count 05 reach the result.
    QTest::newRow("first two lines")
        << response(0, hex("00" "00" "FE2606050703020800123456")) << false
        << QStringLiteral("扩展设备类型：0X2606；最少请求前导符：5");
    // The catalog describes command 3, yet the error code wins and no decoding is tried.
    QTest::newRow("error code") << response(3, hex("1000")) << true << QStringLiteral("非成功响应 0X10");
    QTest::newRow("no payload") << response(3, hex("0040")) << false << QStringLiteral("无响应数据");
    QTest::newRow("standard without lines, no catalog") << response(3, hex("0000" "0C41")) << false
                                                        << QStringLiteral("响应数据 0C 41");
    QTest::newRow("standard without lines asks the catalog")
        << response(3, hex("0000" "41200000" "000000000000")) << true << QStringLiteral("主变量=10 bar");
    QTest::newRow("other command without catalog") << response(130, hex("0000" "41200000")) << false
                                                   << QStringLiteral("响应数据 41 20 00 00");
    QTest::newRow("catalog without a template for it") << response(131, hex("0000" "41200000")) << true
                                                       << QStringLiteral("响应数据 41 20 00 00");
    QTest::newRow("catalog summary does not mention a warning") << response(36, hex("0800" "41200000")) << true
                                                                << QStringLiteral("主变量=10 bar");
    QTest::newRow("request with data") << request(128, hex("0102")) << false << QStringLiteral("请求数据 01 02");
    QTest::newRow("request without data") << request(0) << false << QStringLiteral("无请求数据");
    QTest::newRow("response with one data byte") << response(1, hex("80")) << false << QStringLiteral("请求数据 80");
    QTest::newRow("response without data") << response(1, QByteArray()) << false << QStringLiteral("无请求数据");
}

void TestHartFrameFormatter::resultText()
{
    QFETCH(HartFrame, frame);
    QFETCH(bool, withCatalog);
    QFETCH(QString, text);

    const DdCatalog catalog = replyCatalog();
    QVERIFY(!frame.rawBytes.isEmpty());
    QCOMPARE(HartFrameFormatter::frameResultText(frame, withCatalog ? &catalog : nullptr), text);
}

// A package whose record of command 140 lists 2 000 reply items, variables of 100-character
// names: the frame's four bytes decode the first and leave every other one a line of its own. The
// texts the monitor keeps of the frame are cut to a bound, with the mark of the full length.
void TestHartFrameFormatter::decodedTextOfManyReplyItemsIsCut()
{
    constexpr int kItems = 2000;
    // The package has to be written to disk first because loadFromDirectory() reads a directory.
    // The temporary directory goes away at the end of the test.
    const DdFixturePackage package = ddHostileManyReplyItemsPackage(kItems);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeDdFixturePackage(dir.path(), package));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(dir.path(), &error), qPrintable(error));

    const HartFrame frame = response(140, hex("0000" "00000001"));
    const QString detail = HartFrameFormatter::frameDetailText(QStringLiteral("RX"), QString(), frame, &catalog);
    const QString summary = HartFrameFormatter::frameResultText(frame, &catalog);
    for (const QString& text : {detail, summary}) {
        QVERIFY2(text.size() <= kDdLogLineLimit, qPrintable(QString::number(text.size())));
        // The first variable's name is 99 times "v" and then "0". Finding it shows that the cut
        // removes the end and keeps the first decoded item.
        QVERIFY2(text.contains(QString(99, QLatin1Char('v')) + QLatin1Char('0')), qPrintable(text.left(200)));
        // The mark reads "…（共 N 字）". Its opening part is 4 characters and its closing part 3, so N
        // is what lies between them. With N = 250000 the mark is 13 characters long and 13 - 4 - 3
        // = 6 digits are read. The full length must exceed 2000 * 100 = 200000.
        const qsizetype mark = text.lastIndexOf(QStringLiteral("…（共 "));
        QVERIFY2(mark > 0 && text.endsWith(QStringLiteral(" 字）")), qPrintable(text.right(40)));
        // The full text held a line (or an entry) of every item.
        const qint64 length = text.mid(mark + 4, text.size() - mark - 4 - 3).toLongLong();
        QVERIFY2(length > qint64(kItems) * 100, qPrintable(text.right(40)));
    }
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it for the slots to be found.
QTEST_MAIN(TestHartFrameFormatter)
#include "test_hart_frame_formatter.moc"
