/*
 * Checks that HART request frames are built byte for byte as expected, and that requests which
 * cannot be sent come back as an empty frame with an exact message. Table rows pair a device
 * profile, command and payload with the expected bytes or refusal text, and the slot of the same
 * name runs once per row. Two further tests close the loop: one feeds built frames to the frame
 * parser, the other sends them over a serial port to a simulated device and compares what it
 * received. The profile decides the addressing, so most rows start from a default short or long
 * profile and change one field.
 */
#include "hart_command.h"
#include "hart_command_internal.h"

#include "hart_device_simulator.h"
#include "hart_frame.h"
#include "serial_controller.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// Adjacent string literals are joined before the call, so the expected frames can be split
// visually into address, command with data, and checksum without changing the bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The long address stays at its default, which the refusal rows show is not usable for commands
// other than 0.
HartDeviceProfile shortProfile(int pollingAddress = 0)
{
    HartDeviceProfile profile;
    profile.pollingAddress = pollingAddress;
    return profile;
}

// The configuration change counter is left untouched and counts as unknown, so command 38 built
// from this profile goes out with no data bytes.
HartDeviceProfile longProfile(const QByteArray& address = hex("2606123456"))
{
    HartDeviceProfile profile;
    profile.addressMode = HartAddressMode::LongAddress;
    profile.longAddress = address;
    return profile;
}

// Mirrors the builder's wording exactly, since refusals are compared as whole strings. The
// requirement text is substituted last, after both numbers have filled their placeholders.
QString lengthMessage(int command, int length, const QString& requirement)
{
    return QStringLiteral("CMD %1 请求数据长度为 %2 字节，%3。").arg(command).arg(length).arg(requirement);
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for each row. The
// names must therefore keep matching, and the column names and types must match the QFETCH lines
// in the partner.
class TestHartCommandFrame : public QObject
{
    Q_OBJECT

private slots:
    void buildsFrames_data();
    void buildsFrames();
    void refuses_data();
    void refuses();
    void checksRequestLengths_data();
    void checksRequestLengths();
    void refusalLeavesNoStaleState();
    void framesParseBack_data();
    void framesParseBack();
    void builtFramesReachTheSimulatedDevice_data();
    void builtFramesReachTheSimulatedDevice();
};

// Expected frames consist of preambles, delimiter, address, command, byte count, data and
// checksum. The checksum is the XOR from the delimiter on, without the preambles: for polling
// address 0 it is 02 ^ 80 ^ 00 ^ 00 = 82. In long frames the address 26 06 12 34 56 goes out as A6
// 06 12 34 56 because the top bit of its first byte is set.
void TestHartCommandFrame::buildsFrames_data()
{
    QTest::addColumn<HartDeviceProfile>("profile");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray unique = hex("2606123456");
    // Short mode with a known long address: command 0 still goes to polling address 5, while
    // command 1 switches to the long frame.
    HartDeviceProfile shortKnowingLong = shortProfile(5);
    shortKnowingLong.longAddress = unique;
    HartDeviceProfile counter300 = longProfile();
    counter300.configurationChangeCounter = 300;
    // The largest counter that fits the two data bytes. The next value up, 65536, is treated like
    // a missing counter and gives byte count 0, rather than being cut down to 0000.
    HartDeviceProfile counter65535 = longProfile();
    counter65535.configurationChangeCounter = 65535;
    HartDeviceProfile counter65536 = longProfile();
    counter65536.configurationChangeCounter = 65536;
    // Preamble counts outside 2 to 20 are pulled to the nearest limit instead of being refused.
    HartDeviceProfile onePreamble = shortProfile();
    onePreamble.preambleCount = 1;
    HartDeviceProfile manyPreambles = shortProfile();
    manyPreambles.preambleCount = 30;
    // The stored first byte 66 has bit 0x40 set. Clearing it gives 26 and setting 0x80 gives A6,
    // so the frame equals the one for the plain address.
    HartDeviceProfile burstBitStored = longProfile(hex("6606123456"));

    QTest::newRow("command 0 to polling address 0") << shortProfile() << 0 << QByteArray()
                                                    << hex("FFFFFFFFFF02800000" "82");
    QTest::newRow("command 1 to a long address") << longProfile() << 1 << QByteArray()
                                                 << hex("FFFFFFFFFF82A606123456" "0100" "53");
    // Numbers above 255 do not fit the command byte. They travel as command 1F (31) with the
    // number in the first two data bytes, high byte first: 1024 becomes 04 00 and the byte count
    // is 2 even with no payload.
    QTest::newRow("command 1024 through 31") << longProfile() << 1024 << QByteArray()
                                             << hex("FFFFFFFFFF82A606123456" "1F020400" "4B");
    // 300 is 0x012C, sent high byte first as 01 2C after the byte count 02.
    QTest::newRow("command 38 takes the counter") << counter300 << 38 << QByteArray()
                                                  << hex("FFFFFFFFFF82A606123456" "2602012C" "5B");
    QTest::newRow("command 38 counter 65535") << counter65535 << 38 << QByteArray()
                                              << hex("FFFFFFFFFF82A606123456" "2602FFFF" "76");
    QTest::newRow("command 38 without a counter") << longProfile() << 38 << QByteArray()
                                                  << hex("FFFFFFFFFF82A606123456" "2600" "74");
    QTest::newRow("command 38 counter above 16 bits") << counter65536 << 38 << QByteArray()
                                                      << hex("FFFFFFFFFF82A606123456" "2600" "74");
    // An explicit payload wins over the profile's counter, so 00 07 is sent although the profile
    // holds 300.
    QTest::newRow("command 38 keeps a given payload") << counter300 << 38 << hex("0007")
                                                      << hex("FFFFFFFFFF82A606123456" "26020007" "71");
    QTest::newRow("command 0 short even when the long address is known")
        << shortKnowingLong << 0 << QByteArray() << hex("FFFFFFFFFF02850000" "87");
    // The polling address serves command 0 in short mode only; in long mode even this command is
    // sent to the long address.
    QTest::newRow("command 0 in long mode") << longProfile() << 0 << QByteArray()
                                            << hex("FFFFFFFFFF82A606123456" "0000" "52");
    QTest::newRow("short mode uses a known long address") << shortKnowingLong << 1 << QByteArray()
                                                          << hex("FFFFFFFFFF82A606123456" "0100" "53");
    // 70 is limited to 63 (3F), and with the top bit set the address byte becomes BF. A negative
    // address becomes 0.
    QTest::newRow("polling address clamped high") << shortProfile(70) << 0 << QByteArray()
                                                  << hex("FFFFFFFFFF02BF0000" "BD");
    QTest::newRow("polling address clamped low") << shortProfile(-3) << 0 << QByteArray()
                                                 << hex("FFFFFFFFFF02800000" "82");
    QTest::newRow("one preamble becomes two") << onePreamble << 0 << QByteArray() << hex("FFFF02800000" "82");
    QTest::newRow("thirty preambles become twenty")
        << manyPreambles << 0 << QByteArray() << (QByteArray(20, '\xFF') + hex("02800000" "82"));
    QTest::newRow("burst bit cleared, master bit set") << burstBitStored << 1 << QByteArray()
                                                       << hex("FFFFFFFFFF82A606123456" "0100" "53");
    // Command 31 passed by the caller is sent as it stands, without an extended number being put
    // in front of its data.
    QTest::newRow("command 31 given directly") << longProfile() << 31 << hex("01")
                                               << hex("FFFFFFFFFF82A606123456" "1F0101" "4D");
    // 256 is the first number needing the extended form. The byte count 03 covers the two number
    // bytes plus the one payload byte.
    QTest::newRow("command 256 carries its number") << longProfile() << 256 << hex("AB")
                                                    << hex("FFFFFFFFFF82A606123456" "1F030100AB" "E4");
    QTest::newRow("command 34 with its float") << longProfile() << 34 << hex("3F800000")
                                               << hex("FFFFFFFFFF82A606123456" "22043F800000" "CB");
}

void TestHartCommandFrame::buildsFrames()
{
    QFETCH(HartDeviceProfile, profile);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);

    // Starts non-empty so that the null check below proves a successful build resets the caller's
    // string, not merely that it leaves it alone.
    QString error = QStringLiteral("stale");
    const HartBuiltFrame frame = buildHartCommandFrame(profile, command, payload, &error);
    QCOMPARE(bytesToHex(frame.bytes), bytesToHex(expected));
    // The checksum is returned separately as well and has to equal the last byte of the frame.
    QCOMPARE(frame.checksum, quint8(expected.back()));
    QVERIFY(error.isNull());
    // The error pointer is optional, and leaving it out must not alter the result.
    QCOMPARE(buildHartCommandFrame(profile, command, payload, nullptr).bytes, expected);
}

// Each row breaks at least one rule. Where a row breaks two, the expected message also fixes which
// check comes first.
void TestHartCommandFrame::refuses_data()
{
    QTest::addColumn<HartDeviceProfile>("profile");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("message");

    const QString noLongAddress = QStringLiteral("长地址需要 5 字节，例如 80 01 23 45 67。");
    // Four bytes is one short of a long address, so in short mode it counts as having none.
    HartDeviceProfile shortWithFourBytes = shortProfile();
    shortWithFourBytes.longAddress = hex("26061234");

    QTest::newRow("no command number") << longProfile() << -1 << QByteArray()
                                       << QStringLiteral("当前命令没有可发送的 HART CMD 编号。");
    // The integer extremes guard the range checks at both ends: negative numbers mean there is no
    // command to send, and those above 65535 exceed the 16-bit extended number.
    QTest::newRow("minimum int") << longProfile() << std::numeric_limits<int>::min() << QByteArray()
                                 << QStringLiteral("当前命令没有可发送的 HART CMD 编号。");
    QTest::newRow("wrong length") << longProfile() << 34 << hex("3F80")
                                  << lengthMessage(34, 2, QStringLiteral("必须为 4 字节"));
    QTest::newRow("command 38 with one byte") << longProfile() << 38 << hex("01")
                                              << QStringLiteral("CMD 38 请求数据长度为 1 字节，必须为空（HART 6 兼容）或为 2 字节组态变更计数器。");
    QTest::newRow("command 9 without codes") << longProfile() << 9 << QByteArray()
                                             << lengthMessage(9, 0, QStringLiteral("必须为 1-8 个设备变量码"));
    QTest::newRow("command 65536") << longProfile() << 65536 << QByteArray()
                                   << QStringLiteral("HART 扩展命令号超出 16 位范围。");
    QTest::newRow("maximum int") << longProfile() << std::numeric_limits<int>::max() << QByteArray()
                                 << QStringLiteral("HART 扩展命令号超出 16 位范围。");
    QTest::newRow("256 data bytes") << longProfile() << 200 << QByteArray(256, '\x01')
                                    << QStringLiteral("HART 请求载荷不能超过 255 字节。");
    // The two number bytes count towards the 255-byte limit, so 254 payload bytes make 256. The
    // next row has a payload that would fit on its own but totals 257.
    QTest::newRow("extended command with 254 payload bytes") << longProfile() << 300 << QByteArray(254, '\x01')
                                                             << QStringLiteral("HART 请求载荷不能超过 255 字节。");
    QTest::newRow("extended command with 255 payload bytes") << longProfile() << 300 << QByteArray(255, '\x01')
                                                             << QStringLiteral("HART 请求载荷不能超过 255 字节。");
    QTest::newRow("long mode without an address") << longProfile(QByteArray()) << 1 << QByteArray() << noLongAddress;
    // Command 0 is refused here too: a bad address in long mode does not fall back to a short
    // frame by polling address.
    QTest::newRow("long mode with four bytes") << longProfile(hex("26061234")) << 0 << QByteArray() << noLongAddress;
    QTest::newRow("long mode with six bytes") << longProfile(hex("260612345678")) << 1 << QByteArray()
                                              << noLongAddress;
    QTest::newRow("short mode without an address") << shortProfile() << 1 << QByteArray()
                                                   << QStringLiteral("CMD 1 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。");
    QTest::newRow("short mode with four bytes") << shortWithFourBytes << 1 << QByteArray()
                                                << QStringLiteral("CMD 1 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。");
    // The message must show the number the caller asked for, 1024, and not the 31 that would
    // appear in the command byte.
    QTest::newRow("short mode names the extended number") << shortProfile() << 1024 << QByteArray()
                                                           << QStringLiteral("CMD 1024 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。");
    // This request has both a superfluous data byte and no long address; the length message is the
    // one reported.
    QTest::newRow("length is checked before the address") << shortProfile() << 1 << hex("00")
                                                           << lengthMessage(1, 1, QStringLiteral("必须为 0 字节"));
}

// A refusal hands back no bytes and a zero checksum, so a caller can detect it from the empty
// frame even without passing an error string.
void TestHartCommandFrame::refuses()
{
    QFETCH(HartDeviceProfile, profile);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);

    QString error;
    const HartBuiltFrame frame = buildHartCommandFrame(profile, command, payload, &error);
    QVERIFY(frame.bytes.isEmpty());
    QCOMPARE(frame.checksum, quint8(0));
    QCOMPARE(error, message);
    QVERIFY(buildHartCommandFrame(profile, command, payload, nullptr).bytes.isEmpty());
}

// Lists the accepted payload lengths per command, together with the requirement text expected for
// the others between 0 and 40.
void TestHartCommandFrame::checksRequestLengths_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("accepted");
    QTest::addColumn<QString>("requirement");

    const auto exact = [](int n) { return QStringLiteral("必须为 %1 字节").arg(n); };
    for (int command : {0, 1, 2, 3, 7, 8, 12, 13, 14, 15, 16, 20, 43, 50}) {
        QTest::addRow("command %d", command) << command << QList<int>{0} << exact(0);
    }
    for (int command : {44, 47, 81}) {
        QTest::addRow("command %d", command) << command << QList<int>{1} << exact(1);
    }
    QTest::newRow("command 19") << 19 << QList<int>{3} << exact(3);
    for (int command : {34, 40, 45, 46}) {
        QTest::addRow("command %d", command) << command << QList<int>{4} << exact(4);
    }
    QTest::newRow("command 11") << 11 << QList<int>{6} << exact(6);
    QTest::newRow("command 82") << 82 << QList<int>{7} << exact(7);
    QTest::newRow("command 35") << 35 << QList<int>{9} << exact(9);
    QTest::newRow("command 18") << 18 << QList<int>{21} << exact(21);
    QTest::newRow("command 17") << 17 << QList<int>{24} << exact(24);
    QTest::newRow("command 21") << 21 << QList<int>{32} << exact(32);
    QTest::newRow("command 22") << 22 << QList<int>{32} << exact(32);
    QTest::newRow("command 6") << 6 << QList<int>{1, 2}
                               << QStringLiteral("必须为 1 字节（旧版）或 2 字节（当前格式）");
    QTest::newRow("command 9") << 9 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8}
                               << QStringLiteral("必须为 1-8 个设备变量码");
    QTest::newRow("command 33") << 33 << QList<int>{1, 2, 3, 4} << QStringLiteral("必须为 1-4 个设备变量码");
    QTest::newRow("command 38") << 38 << QList<int>{0, 2}
                                << QStringLiteral("必须为空（HART 6 兼容）或为 2 字节组态变更计数器");
    // Accepts an empty request or 9 to 25 bytes; lengths 1 to 8 must be refused.
    QList<int> command48{0};
    for (int n = 9; n <= 25; ++n) {
        command48 << n;
    }
    QTest::newRow("command 48") << 48 << command48
                                << QStringLiteral("必须为空，或为上次 CMD 48 返回的完整 9-25 字节状态数据");
    QTest::newRow("command 105") << 105 << QList<int>{0, 1}
                                 << QStringLiteral("必须为空（Burst Message 0 兼容格式）或 1 字节消息号");
    QTest::newRow("command 108") << 108 << QList<int>{1, 3} << QStringLiteral("必须为 1 字节兼容格式或 3 字节当前格式");
    QTest::newRow("command 109") << 109 << QList<int>{1, 2} << QStringLiteral("必须为 1 字节兼容格式或 2 字节当前格式");

    // These commands carry no length rule, so the whole tested range is accepted and the
    // requirement stays empty. Adding a rule for one of them means moving it out of this list.
    QList<int> any;
    for (int n = 0; n <= 40; ++n) {
        any << n;
    }
    for (int command : {4, 5, 10, 23, 31, 32, 36, 37, 39, 41, 42, 49, 51, 80, 83, 104, 106, 107, 110, 255, 256}) {
        QTest::addRow("unchecked command %d", command) << command << any << QString();
    }
}

// Tries 41 lengths per command and asks twice: first the length rule directly, then the frame
// builder, which must agree with it. For command 34, for example, n = 4 must give a frame and the
// other lengths the message naming n.
void TestHartCommandFrame::checksRequestLengths()
{
    QFETCH(int, command);
    QFETCH(QList<int>, accepted);
    QFETCH(QString, requirement);

    // Command 38 takes the profile's counter only into an empty payload; keep it unknown here.
    for (int n = 0; n <= 40; ++n) {
        const QString expected = accepted.contains(n) ? QString() : requirement;
        QCOMPARE(requestLengthRequirement(command, n), expected);

        QString error;
        // A long profile with a valid address keeps addressing errors out of the way, so a refusal
        // here can only concern the length.
        const HartBuiltFrame frame = buildHartCommandFrame(longProfile(), command, QByteArray(n, '\x01'), &error);
        if (expected.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(!frame.bytes.isEmpty());
        } else {
            QCOMPARE(error, lengthMessage(command, n, requirement));
            QVERIFY(frame.bytes.isEmpty());
        }
    }
}

// One error string is shared by the successive calls, so their order is the point of the test:
// success, refusal, success.
void TestHartCommandFrame::refusalLeavesNoStaleState()
{
    // A success after a refusal leaves the error empty, a refusal after a success replaces it.
    QString error = QStringLiteral("旧消息");
    QVERIFY(!buildHartCommandFrame(longProfile(), 1, QByteArray(), &error).bytes.isEmpty());
    QVERIFY(error.isNull());
    QVERIFY(buildHartCommandFrame(longProfile(), -1, QByteArray(), &error).bytes.isEmpty());
    QCOMPARE(error, QStringLiteral("当前命令没有可发送的 HART CMD 编号。"));
    QVERIFY(!buildHartCommandFrame(shortProfile(), 0, QByteArray(), &error).bytes.isEmpty());
    QVERIFY(error.isNull());

    // The 255-byte boundary: a plain command takes 255 payload bytes, an extended one 253.
    QCOMPARE(buildHartCommandFrame(longProfile(), 200, QByteArray(255, '\x01'), &error).bytes.size(),
             5 + 1 + 5 + 2 + 255 + 1);
    QCOMPARE(buildHartCommandFrame(longProfile(), 300, QByteArray(253, '\x01'), &error).bytes.size(),
             5 + 1 + 5 + 2 + 255 + 1);
    QVERIFY(error.isNull());
}

void TestHartCommandFrame::framesParseBack_data()
{
    QTest::addColumn<HartDeviceProfile>("profile");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("short command 0") << shortProfile(17) << 0 << QByteArray();
    // An address of all FF bytes resembles preambles, and its first byte must still be sent as BF
    // once bit 0x40 is cleared.
    QTest::newRow("long command 18") << longProfile(hex("FFFFFFFFFF")) << 18 << QByteArray(21, 'A');
    // Uses the highest extended number with the largest payload it leaves room for.
    QTest::newRow("extended command") << longProfile() << 0xFFFF << QByteArray(253, '\x5A');
    // Fills the frame with the preamble value, so the parser must rely on the byte count and not
    // on FF bytes to find the end.
    QTest::newRow("large plain payload") << longProfile() << 255 << QByteArray(255, '\xFF');
}

// Round trip through the parser, which checks the layout independently of the handwritten bytes
// above.
void TestHartCommandFrame::framesParseBack()
{
    QFETCH(HartDeviceProfile, profile);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);

    QString error;
    const HartBuiltFrame built = buildHartCommandFrame(profile, command, payload, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(built.bytes);
    QCOMPARE(frames.size(), 1);
    const HartFrame& frame = frames.first();
    QCOMPARE(frame.frameType, quint8(2));
    QVERIFY(frame.checksumValid);
    QVERIFY(!frame.isResponse);
    QCOMPARE(frame.checksum, built.checksum);
    QCOMPARE(hartFrameCommandNumber(frame), command);
    // Comparing only the trailing bytes keeps the check independent of anything placed before the
    // payload, such as an extended command number.
    QCOMPARE(hartFrameResponseData(frame).right(payload.size()), payload);
    // The top bit marks the master and must be set, while the burst bit below it must be clear.
    // This holds for short and long addresses alike: polling address 17 is sent as 91.
    QCOMPARE(quint8(frame.address.at(0)) & 0xC0, 0x80);
    QVERIFY(parser.pendingData().isEmpty());
}

void TestHartCommandFrame::builtFramesReachTheSimulatedDevice_data()
{
    QTest::addColumn<HartDeviceProfile>("profile");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expectedRequestData");

    // Stored with the burst bit set, yet it has to reach the same device as the plain address,
    // since the builder clears that bit.
    HartDeviceProfile counter = longProfile(hex("6606123456"));
    counter.configurationChangeCounter = 0x0102;
    HartDeviceProfile shortAt7 = shortProfile(7);

    QTest::newRow("command 0 by polling address") << shortAt7 << 0 << QByteArray() << QByteArray();
    QTest::newRow("command 1 by long address") << longProfile() << 1 << QByteArray() << QByteArray();
    QTest::newRow("command 38 with the counter") << counter << 38 << QByteArray() << hex("0102");
    // The device sees the number 04 00 in front of the payload 0A 0B, as the request data is
    // compared in its raw form.
    QTest::newRow("command 1024 through 31") << longProfile() << 1024 << hex("0A0B") << hex("04000A0B");
}

// Runs the full path: build, write to the port, let the device answer, then parse the reply. The
// device's record of the request is compared with the built bytes as well.
void TestHartCommandFrame::builtFramesReachTheSimulatedDevice()
{
    QFETCH(HartDeviceProfile, profile);
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expectedRequestData);

    HartDeviceSimulator device;
    QString error;
    if (!device.start(&error)) {
        QFAIL(qPrintable(error));
    }
    // Has to match the polling address in the command 0 row, which is the one row that uses a
    // short frame.
    device.config().pollingAddress = 7;
    device.setCannedResponse(38, QByteArray());
    device.setCannedResponse(1024, hex("55"));

    SerialController port;
    SerialPortConfig config;
    config.portName = device.slavePath();
    QVERIFY(port.openPort(config));
    // The spy must exist before the request is written; otherwise the first reply bytes could
    // arrive unrecorded.
    QSignalSpy received(&port, &HartTransport::dataReceived);

    const HartBuiltFrame built = buildHartCommandFrame(profile, command, payload, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(port.writeData(built.bytes, &error));

    // Both live outside the polled expression because a reply may arrive in several pieces and the
    // parser has to keep the partial frame between attempts.
    HartFrameParser parser;
    QList<HartFrame> answers;
    // The macro evaluates the expression repeatedly while running the event loop. Taking each
    // chunk off the spy ensures it is parsed once and in order of arrival.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            while (!received.isEmpty()) {
                answers += parser.append(received.takeFirst().at(0).toByteArray());
            }
            return !answers.isEmpty();
        }(),
        5000);

    // Exactly one request may be recorded, so bytes split on the way or sent twice would show up
    // here.
    QCOMPARE(device.requests().size(), 1);
    QCOMPARE(device.requests().first().raw, built.bytes);
    QCOMPARE(device.requests().first().requestCommandNumber(), command);
    QCOMPARE(device.requests().first().data, expectedRequestData);

    const HartFrame& answer = answers.first();
    // Type 6 is a device's reply, in contrast to type 2 for the master's request.
    QCOMPARE(answer.frameType, quint8(6));
    QVERIFY(answer.checksumValid);
    QCOMPARE(hartFrameCommandNumber(answer), command);
    // The first data byte of a reply is its response code, and zero means the command was
    // accepted.
    QCOMPARE(quint8(answer.data.at(0)), quint8(0));
    port.closePort();
}

// A core application without a GUI is enough, as the serial test needs just an event loop. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHartCommandFrame)
#include "test_hart_command_frame.moc"
