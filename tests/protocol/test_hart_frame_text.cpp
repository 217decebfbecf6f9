/*
 * Checks the text side of HART frames: parsing typed hex into bytes, printing bytes as hex, and
 * wording status bytes and whole-frame summaries. Table-driven tests pair a function that fills
 * rows with one that fetches a row, calls the code and compares the exact string. Hex and status
 * tests call free functions directly, while summary tests first build wire bytes, run them through
 * a parser and then ask the resulting frame for its text. No state is shared between tests, so
 * they do not depend on running order.
 */
#include "hart_frame.h"

#include <QTest>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the test literals may contain
// spaces to group fields.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Returns a default frame unless the parser yields exactly one, so zero or several frames look the
// same to the caller. A caller that needs a real frame has to check that rawBytes is not empty.
HartFrame parseOne(const QByteArray& bytes)
{
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(bytes);
    return frames.size() == 1 ? frames.first() : HartFrame();
}

// Two preambles, `body` (delimiter through the last data byte) and its check byte,
// flipped by `checkDelta` to make it wrong.
QByteArray frameOf(const QByteArray& body, quint8 checkDelta = 0)
{
    // The check byte is the XOR of the body alone; the preambles stay outside it. Body 06 81 03 01
    // 40 gives C5.
    quint8 check = 0;
    for (char byte : body) {
        check ^= static_cast<quint8>(byte);
    }
    // The XOR result is an int after promotion, and the cast to char makes the concatenation
    // append it as a single byte.
    return QByteArray(2, '\xFF') + body + char(check ^ checkDelta);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named with the suffix _data first to
// supply the rows, so both names of a pair must change together.
class TestHartFrameText : public QObject
{
    Q_OBJECT

private slots:
    void parsesHexText_data();
    void parsesHexText();
    void hexFailureLeavesOutputAlone();
    void hexSuccessClearsError();
    void hexWithoutOutputs();

    void formatsBytes_data();
    void formatsBytes();

    void responseStatusTexts_data();
    void responseStatusTexts();

    void deviceStatusTexts_data();
    void deviceStatusTexts();

    void summaries_data();
    void summaries();
    void addressAndPayloadTexts();
};

void TestHartFrameText::parsesHexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    const QString empty = QStringLiteral("请输入要发送的十六进制数据。");
    const QString odd = QStringLiteral("十六进制字符数量必须为偶数。");
    const QString notHex = QStringLiteral("包含非十六进制字符。");

    QTest::newRow("prefixes and separators") << QStringLiteral("0x02, 0x80; 00 00") << true << hex("02800000")
                                             << QString();
    // Separators have to go before prefixes: "A0 x1" becomes "A0x1", and removing the "0x" that
    // has now formed leaves "A1".
    QTest::newRow("prefix inside a byte after the blank goes") << QStringLiteral("A0 x1") << true << hex("A1")
                                                               << QString();
    QTest::newRow("lower case and upper prefix") << QStringLiteral("0Xab\tcD\n0x0f") << true << hex("ABCD0F")
                                                 << QString();
    QTest::newRow("no separators") << QStringLiteral("FF02800000") << true << hex("FF02800000") << QString();
    QTest::newRow("empty") << QString() << false << QByteArray() << empty;
    QTest::newRow("only blanks") << QStringLiteral("  \t ") << false << QByteArray() << empty;
    QTest::newRow("only separators and prefixes") << QStringLiteral(", ;0x 0X") << false << QByteArray() << empty;
    QTest::newRow("odd count") << QStringLiteral("ABC") << false << QByteArray() << odd;
    // Three characters with a bad digit report the odd count, which pins the length check ahead of
    // the digit check.
    QTest::newRow("odd count wins over bad digit") << QStringLiteral("G12") << false << QByteArray() << odd;
    QTest::newRow("bad digit") << QStringLiteral("G1") << false << QByteArray() << notHex;
    // The sign must be rejected as a character, although a general number parser could accept
    // "-1". The full-width row likewise rules out Unicode digits outside ASCII.
    QTest::newRow("minus sign") << QStringLiteral("-1") << false << QByteArray() << notHex;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << false << QByteArray() << notHex;
}

void TestHartFrameText::parsesHexText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    // The marker byte EE shows whether a failed parse touched the output; failing rows are
    // compared with it and not with their bytes column.
    QByteArray out = hex("EE");
    QString message;
    QCOMPARE(parseHexText(text, &out, &message), ok);
    QCOMPARE(message, error);
    QCOMPARE(out, ok ? bytes : hex("EE"));
}

void TestHartFrameText::hexFailureLeavesOutputAlone()
{
    QByteArray out = hex("0102");
    QString message = QStringLiteral("old");
    // Stripping the prefix from "0x0" leaves one digit, hence the odd-count message, which must
    // replace the old one.
    QVERIFY(!parseHexText(QStringLiteral("0x0"), &out, &message));
    QCOMPARE(out, hex("0102"));
    QCOMPARE(message, QStringLiteral("十六进制字符数量必须为偶数。"));
}

void TestHartFrameText::hexSuccessClearsError()
{
    QByteArray out;
    QString message = QStringLiteral("包含非十六进制字符。");
    QVERIFY(parseHexText(QStringLiteral("01"), &out, &message));
    QVERIFY(message.isEmpty());
    QCOMPARE(out, hex("01"));
}

void TestHartFrameText::hexWithoutOutputs()
{
    QVERIFY(parseHexText(QStringLiteral("0A0B"), nullptr, nullptr));
    QVERIFY(!parseHexText(QStringLiteral("ZZ"), nullptr, nullptr));
    QByteArray out;
    QVERIFY(parseHexText(QStringLiteral("0A"), &out, nullptr));
    QCOMPARE(out, hex("0A"));
    QString message;
    // The message is still written when the byte output is null, so the two pointers are optional
    // independently of each other.
    QVERIFY(!parseHexText(QString(), nullptr, &message));
    QCOMPARE(message, QStringLiteral("请输入要发送的十六进制数据。"));
}

void TestHartFrameText::formatsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("two bytes") << hex("0AFF") << QStringLiteral("0A FF");
    QTest::newRow("no bytes") << QByteArray() << QString();
    QTest::newRow("one byte") << hex("00") << QStringLiteral("00");
    QTest::newRow("upper case digits") << hex("ABcdEF82") << QStringLiteral("AB CD EF 82");
}

void TestHartFrameText::formatsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(bytesToHex(bytes), text);
    QByteArray back;
    // Hex text must parse back to the same bytes. The empty row is left out because parseHexText
    // treats empty text as an error.
    if (!bytes.isEmpty()) {
        QVERIFY(parseHexText(text, &back, nullptr));
        QCOMPARE(back, bytes);
    }
}

void TestHartFrameText::responseStatusTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x00") << 0x00 << QStringLiteral("成功 (0x00)");
    QTest::newRow("0x05") << 0x05 << QStringLiteral("非成功响应 0X05");
    QTest::newRow("0x1f") << 0x1F << QStringLiteral("非成功响应 0X1F");
    QTest::newRow("0x7f") << 0x7F << QStringLiteral("非成功响应 0X7F");
    // With bit 7 set, the lower bits are separate error flags listed from high to low: C4 has bits
    // 6 and 2, giving two names. 80 and 81 set no named flag and fall back to the unspecified
    // text. Below 80 the value is a single code.
    QTest::newRow("0x82") << 0x82 << QStringLiteral("通信错误：缓冲区溢出 (0X82)");
    QTest::newRow("0x80") << 0x80 << QStringLiteral("通信错误：未指明错误 (0X80)");
    QTest::newRow("0x81") << 0x81 << QStringLiteral("通信错误：未指明错误 (0X81)");
    QTest::newRow("0xc4") << 0xC4 << QStringLiteral("通信错误：垂直奇偶校验错误、通信失败 (0XC4)");
    QTest::newRow("0xff") << 0xFF
                          << QStringLiteral("通信错误：垂直奇偶校验错误、接收器溢出错误、帧格式错误、"
                                            "纵向奇偶校验错误、通信失败、缓冲区溢出 (0XFF)");
    QTest::newRow("0xa8") << 0xA8 << QStringLiteral("通信错误：接收器溢出错误、纵向奇偶校验错误 (0XA8)");
    QTest::newRow("0x90") << 0x90 << QStringLiteral("通信错误：帧格式错误 (0X90)");
}

void TestHartFrameText::responseStatusTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(hartResponseStatusText(quint8(code)), text);
}

void TestHartFrameText::deviceStatusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("0x00") << 0x00 << QStringLiteral("正常 (0x00)");
    // Each bit has its own name, again listed from high to low: 41 is bits 6 and 0. Zero has its
    // own wording and a lower-case "0x", unlike the other values.
    QTest::newRow("0x41") << 0x41 << QStringLiteral("组态已变更、主变量超限 (0X41)");
    QTest::newRow("0x0a") << 0x0A << QStringLiteral("回路电流固定、非主变量超限 (0X0A)");
    QTest::newRow("0xff") << 0xFF
                          << QStringLiteral("设备故障、组态已变更、冷启动、有更多状态、回路电流固定、"
                                            "回路电流饱和、非主变量超限、主变量超限 (0XFF)");
    QTest::newRow("0x80") << 0x80 << QStringLiteral("设备故障 (0X80)");
    QTest::newRow("0x34") << 0x34 << QStringLiteral("冷启动、有更多状态、回路电流饱和 (0X34)");
}

void TestHartFrameText::deviceStatusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(hartDeviceStatusText(quint8(status)), text);
}

void TestHartFrameText::summaries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("summary");

    QTest::newRow("ACK of command 0") << hex("FFFF0680000200 0084")
                                      << QStringLiteral("CMD 0 | 短地址 | 地址 80 | 字节 2 | 校验 OK | 成功 (0x00) | "
                                                        "设备状态 正常 (0x00)");
    QTest::newRow("request has no status parts")
        << hex("FFFFFFFFFF0280000082") << QStringLiteral("CMD 0 | 短地址 | 地址 80 | 字节 0 | 校验 OK");
    // The data bytes C4 41 would decode as errors in a response, but delimiter 82 marks a request,
    // so they stay plain data.
    QTest::newRow("request with data has no status parts")
        << frameOf(hex("82A61A2B3C4D1202C441")) << QStringLiteral("CMD 18 | 长地址 | 地址 A6 1A 2B 3C 4D | 字节 2 | 校验 OK");
    // Status needs two data bytes; with one, the summary leaves out both status parts.
    QTest::newRow("response with one data byte")
        << frameOf(hex("0681030140")) << QStringLiteral("CMD 3 | 短地址 | 地址 81 | 字节 1 | 校验 OK");
    QTest::newRow("wrong check byte, errors in both status bytes")
        << frameOf(hex("86A61A2B3C4D0D02C441"), 0x01)
        << QStringLiteral("CMD 13 | 长地址 | 地址 A6 1A 2B 3C 4D | 字节 2 | 校验 BAD | "
                          "通信错误：垂直奇偶校验错误、通信失败 (0XC4) | 设备状态 组态已变更、主变量超限 (0X41)");
    // Delimiter 41 announces a burst frame with two expansion bytes, 0A 0B, between address and
    // command. The byte count of 3 covers only 08 10 AA.
    QTest::newRow("burst frame with expansion bytes")
        << frameOf(hex("41" "80" "0A0B" "01" "03" "0810AA"))
        << QStringLiteral("CMD 1 | 短地址 | 地址 80 | 字节 3 | 校验 OK | 扩展字节 0A 0B | 非成功响应 0X08 | "
                          "设备状态 有更多状态 (0X10)");
    // In a response the extended number follows the two status bytes, high byte first: 02 09 is
    // 521. In the request below it starts the data, so 02 00 is 512.
    QTest::newRow("extended command response")
        << frameOf(hex("06801F0600000209 4142"))
        << QStringLiteral("CMD 31 (扩展 521) | 短地址 | 地址 80 | 字节 6 | 校验 OK | 成功 (0x00) | "
                          "设备状态 正常 (0x00)");
    QTest::newRow("extended command request") << frameOf(hex("02801F020200"))
                                              << QStringLiteral("CMD 31 (扩展 512) | 短地址 | 地址 80 | 字节 2 | 校验 OK");
    QTest::newRow("command 31 without its number") << frameOf(hex("02801F0102"))
                                                   << QStringLiteral("CMD 31 | 短地址 | 地址 80 | 字节 1 | 校验 OK");
    // Command and count are both FF, the preamble value, and must still be read as fields; 255 is
    // also the largest count one byte can hold.
    QTest::newRow("command 255, 255 bytes")
        << frameOf(hex("0280FFFF") + QByteArray(255, '\x00'))
        << QStringLiteral("CMD 255 | 短地址 | 地址 80 | 字节 255 | 校验 OK");
}

void TestHartFrameText::summaries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, summary);
    const HartFrame frame = parseOne(bytes);
    // Stops the row here if parsing did not give exactly one frame, before a default frame's
    // summary is compared.
    QVERIFY(!frame.rawBytes.isEmpty());
    QCOMPARE(frame.summary(), summary);
}

void TestHartFrameText::addressAndPayloadTexts()
{
    const HartFrame frame = parseOne(frameOf(hex("86A61A2B3C4D0D04000041FF")));
    QCOMPARE(frame.addressText(), QStringLiteral("A6 1A 2B 3C 4D"));
    // The payload text keeps the two leading status bytes, 00 00, along with the data after them.
    QCOMPARE(frame.payloadText(), QStringLiteral("00 00 41 FF"));
    const HartFrame empty;
    QCOMPARE(empty.addressText(), QString());
    QCOMPARE(empty.payloadText(), QString());
    // A default frame has no address, which leaves two spaces after the address label, and its
    // check counts as bad.
    QCOMPARE(empty.summary(), QStringLiteral("CMD 0 | 短地址 | 地址  | 字节 0 | 校验 BAD"));
}

// Supplies a main with a QCoreApplication and no GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestHartFrameText)
#include "test_hart_frame_text.moc"
