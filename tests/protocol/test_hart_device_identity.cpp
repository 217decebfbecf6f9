// Online identity from command 0, comparison with DD identities and the choice of the DD
// revision that may execute.

#include "hart_device_identity.h"
#include "hart_frame.h"
#include "hart_sim_frame_codec.h"

#include <QtTest>

namespace {

// Adjacent literals in a call are joined by the compiler before decoding, so payloads can be split
// at field borders without changing the bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Runs one complete frame through the real parser. The input must yield exactly one frame. A frame
// with a wrong check byte is still returned, which the "bad check byte" row relies on to reach the
// identity code.
HartFrame parseOne(const QByteArray& bytes)
{
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(bytes);
    Q_ASSERT(frames.size() == 1);
    return frames.first();
}

// A command-0 ACK in the short form with the given response code and payload.
HartFrame command0Ack(const QByteArray& payload, quint8 code = 0, quint8 command = 0, quint8 delimiter = 0x06)
{
    // The data field is response code, status byte, then payload, so payload byte n ends up at
    // data index n + 2. The byte numbers used in the tests below count from the start of the
    // payload.
    QByteArray data;
    data.append(char(code));
    // The status byte is fixed at 0x40, a nonzero value, so each successful parse below also shows
    // that a set status bit does not make the answer fail.
    data.append(char(0x40));
    data.append(payload);
    return parseOne(hartSimEncodeFrame(delimiter, hex("80"), command, data, 5));
}

// 22 bytes: expanded device type 26 06, universal revision 7, device revision 3, software 2,
// hardware 5 / signalling 1, flags 0x11, device id 12 34 56, manufacturer 0x6001 in bytes 17-18.
const QByteArray hart7Payload = hex("FE260605" "07" "03" "02" "29" "11" "123456" "05" "04" "0001" "00" "6001" "0026" "01");
// 12 bytes: manufacturer byte 0x26, device type byte 0x06, universal revision 5.
const QByteArray hart5Payload = hex("FE260605" "05" "03" "02" "29" "11" "123456");

// Builds an identity directly, bypassing the command 0 parser, so matching and selection can be
// tested with free combinations of codes. The validity and manufacturer flags are set because the
// matcher refuses to compare without them.
HartOnlineDeviceIdentity online(quint16 manufacturer, quint16 expandedType, quint8 deviceRevision)
{
    HartOnlineDeviceIdentity identity;
    identity.valid = true;
    identity.hasManufacturer = true;
    identity.manufacturerFromCommand0 = true;
    identity.manufacturerId = manufacturer;
    identity.expandedDeviceType = expandedType;
    identity.universalRevision = 7;
    identity.deviceRevision = deviceRevision;
    identity.deviceId = 0x123456;
    // The address stays the same whatever type is passed. It agrees with type 0x2606 and serves
    // the other rows because the matcher's result there depends on the type field, not on these
    // bytes.
    identity.uniqueAddress = hex("A606123456");
    return identity;
}

// Builds a recognised DD identity. The last three parameters feed the choice between several
// matching descriptions and have no part in whether one matches the device.
HartDeviceDescriptionIdentity dd(quint32 manufacturer, quint32 deviceType, quint8 deviceRevision,
                                 quint8 ddRevision = 1, quint8 byte23 = 0, quint8 byte24 = 0)
{
    HartDeviceDescriptionIdentity identity;
    // Must be set: a default-constructed identity counts as unrecognised and is refused before its
    // codes are compared.
    identity.valid = true;
    identity.manufacturerId = manufacturer;
    identity.deviceType = deviceType;
    identity.deviceRevision = deviceRevision;
    identity.ddRevision = ddRevision;
    identity.byte23 = byte23;
    identity.byte24 = byte24;
    // The key holds both revisions as two-digit hex with leading zeros, so device revision 3 and
    // DD revision 4 give "03/04".
    identity.revisionKey = QStringLiteral("%1/%2")
                               .arg(deviceRevision, 2, 16, QLatin1Char('0'))
                               .arg(ddRevision, 2, 16, QLatin1Char('0'));
    return identity;
}

} // namespace

// Lets QTest store this type in a data column and fetch it back. The macro has to stand at global
// scope, outside the namespace above, and before the first use of the type in a column.
Q_DECLARE_METATYPE(HartDeviceDescriptionIdentity)

class TestHartDeviceIdentity : public QObject
{
    Q_OBJECT

private slots:
    // Decodes the full 22-byte payload and checks each field against the bytes listed above the
    // fixture.
    void hart7Answer()
    {
        // The length decides where the manufacturer is read from, so a fixture edited to another
        // size would silently test a different branch.
        QCOMPARE(hart7Payload.size(), 22);
        // Filled beforehand so that the empty check proves a successful parse clears an old
        // message instead of leaving it alone.
        QString error = QStringLiteral("stale");
        const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(command0Ack(hart7Payload), &error);
        QVERIFY(error.isEmpty());
        QVERIFY(identity.valid);
        QCOMPARE(identity.expandedDeviceType, quint16(0x2606));
        // The address is the type's high byte cut to six bits with 0x80 set, then the low byte and
        // the three device ID bytes: 0x26 | 0x80 = 0xA6, then 06 12 34 56.
        QCOMPARE(identity.uniqueAddress, hex("A606123456"));
        QCOMPARE(identity.universalRevision, quint8(7));
        QCOMPARE(identity.deviceRevision, quint8(3));
        QCOMPARE(identity.softwareRevision, quint8(2));
        // Byte 7 is 0x29, binary 00101 001. The upper five bits give hardware revision 5 and the
        // lower three give signalling code 1.
        QCOMPARE(identity.hardwareRevision, quint8(5));
        QCOMPARE(identity.physicalSignalingCode, quint8(1));
        QCOMPARE(identity.flags, quint8(0x11));
        QCOMPARE(identity.deviceId, quint32(0x123456));
        QVERIFY(identity.hasManufacturer);
        QVERIFY(identity.manufacturerFromCommand0);
        QCOMPARE(identity.manufacturerId, quint16(0x6001));
        QVERIFY(identity.matchable());
        QCOMPARE(identity.summaryText(),
                 QStringLiteral("厂商 0x6001 · Expanded Device Type 0x2606 · Device Rev 3 · Device ID 0x123456"));
    }

    // The expanded type keeps the whole byte while the address drops its top two bits: 0xE6 & 0x3F
    // = 0x26, and with 0x80 set that is again 0xA6. Two types that differ just in those bits
    // therefore share an address prefix.
    void uniqueAddressKeepsOnlySixBitsOfTheTypeByte()
    {
        QByteArray payload = hart7Payload;
        payload[1] = char(0xE6);
        // Zeroes the first device ID byte, so the summary must pad the ID to six digits
        // (0x003456).
        payload[9] = char(0x00);
        const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(command0Ack(payload), nullptr);
        QCOMPARE(identity.expandedDeviceType, quint16(0xE606));
        QCOMPARE(identity.uniqueAddress, hex("A606003456"));
        QCOMPARE(identity.summaryText(),
                 QStringLiteral("厂商 0x6001 · Expanded Device Type 0xE606 · Device Rev 3 · Device ID 0x003456"));
    }

    // The rows fix the order of the rule. A payload of 19 bytes or more gives the manufacturer
    // from bytes 17-18. A shorter one falls back to byte 1 for universal revisions 5 and 6, and
    // gives no manufacturer for revision 7.
    void manufacturerSource_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("hasManufacturer");
        QTest::addColumn<bool>("fromCommand0");
        QTest::addColumn<int>("manufacturer");
        QTest::addColumn<bool>("matchable");

        QByteArray hart5Rev7 = hart5Payload;
        hart5Rev7[4] = char(7);
        QByteArray hart7Rev5 = hart7Payload;
        hart7Rev5[4] = char(5);
        // Nineteen bytes is the shortest payload that holds both index 17 and index 18. Revision 9
        // shows that the length alone decides here.
        QByteArray nineteen = hart7Payload.left(19);
        nineteen[4] = char(9);
        // One byte shorter, index 18 is gone, so half a manufacturer code must not be used and
        // byte 1 takes over.
        QByteArray eighteenRev6 = hart7Payload.left(18);
        eighteenRev6[4] = char(6);

        QTest::newRow("12 bytes, universal 5: byte 1") << hart5Payload << true << false << 0x26 << true;
        // The answer is still valid and has a type and an address, but without a manufacturer it
        // cannot be matched to a DD.
        QTest::newRow("12 bytes, universal 7: none") << hart5Rev7 << false << false << 0 << false;
        QTest::newRow("22 bytes, universal 5: bytes 17-18") << hart7Rev5 << true << true << 0x6001 << true;
        QTest::newRow("19 bytes: bytes 17-18 whatever the revision") << nineteen << true << true << 0x6001 << true;
        QTest::newRow("18 bytes, universal 6: byte 1") << eighteenRev6 << true << false << 0x26 << true;
    }

    // Type and address are the same in each row because they come from bytes 1, 2 and 9-11, which
    // no row alters. Just the manufacturer fields and matchable() vary.
    void manufacturerSource()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, hasManufacturer);
        QFETCH(bool, fromCommand0);
        QFETCH(int, manufacturer);
        QFETCH(bool, matchable);
        const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(command0Ack(payload), nullptr);
        QVERIFY(identity.valid);
        QCOMPARE(identity.expandedDeviceType, quint16(0x2606));
        QCOMPARE(identity.uniqueAddress, hex("A606123456"));
        QCOMPARE(identity.hasManufacturer, hasManufacturer);
        QCOMPARE(identity.manufacturerFromCommand0, fromCommand0);
        // The cast gives both sides the type int, as the column is declared; QCOMPARE wants equal
        // types.
        QCOMPARE(int(identity.manufacturerId), manufacturer);
        QCOMPARE(identity.matchable(), matchable);
    }

    // The DD passed here has the codes of the device's own type and revision, so the refusal can
    // come just from the missing manufacturer. The status is 0, "cannot be compared", and not 2,
    // "compared and different".
    void identityWithoutManufacturer()
    {
        QByteArray payload = hart5Payload;
        payload[4] = char(7);
        const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(command0Ack(payload), nullptr);
        QCOMPARE(identity.summaryText(),
                 QStringLiteral("厂商 未知 · Expanded Device Type 0x2606 · Device Rev 3 · Device ID 0x123456"));
        const HartDeviceDescriptionMatch match = matchHartDeviceDescription(identity, dd(0x26, 0x06, 3));
        QCOMPARE(match.status, 0);
        QCOMPARE(match.message, QStringLiteral("CMD 0 身份缺少可验证的厂商或设备类型，DD 仅可浏览"));
    }

    // Three groups of refusal are covered: frames that are not a correct command 0 ACK, answers
    // whose response code is not success, and successful answers with unusable payloads. Each
    // group has its own message.
    void refusedAnswers_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("message");

        const QString notAck = QStringLiteral("不是有效的 HART CMD 0 ACK");
        const QString incomplete = QStringLiteral("CMD 0 身份数据不完整或 expansion code 无效");
        QByteArray badCheck = command0Ack(hart7Payload).rawBytes;
        // Inverting all bits guarantees a value that differs from the correct check byte, whatever
        // that byte is.
        badCheck[badCheck.size() - 1] = char(~quint8(badCheck.at(badCheck.size() - 1)));
        QByteArray zeroExpansion = hart5Payload;
        // Byte 0 must be 0xFE, as in the fixtures. The length stays at a valid 12, so this row
        // isolates the expansion check.
        zeroExpansion[0] = char(0x00);

        // Delimiter 0x01 marks a burst frame. Its payload is a perfect identity, yet it is refused
        // because it is not the answer to a request.
        QTest::newRow("burst frame") << command0Ack(hart7Payload, 0, 0, 0x01).rawBytes << notAck;
        QTest::newRow("request") << hex("FFFFFFFFFF0280000082") << notAck;
        QTest::newRow("other command") << command0Ack(hart7Payload, 0, 1).rawBytes << notAck;
        QTest::newRow("bad check byte") << badCheck << notAck;
        // An ACK needs two data bytes, response code and status. With one it is refused as a
        // frame, before the code is looked at.
        QTest::newRow("one data byte") << hartSimEncodeFrame(0x06, hex("80"), 0, hex("00"), 5) << notAck;
        QTest::newRow("error code") << command0Ack(hart7Payload, 0x05).rawBytes
                                    << QStringLiteral("CMD 0 返回非成功响应 0X05");
        // Code 8 is a warning for some other commands, but command 0 has none, so the payload is
        // not used even though it is complete.
        QTest::newRow("warning code") << command0Ack(hart7Payload, 0x08).rawBytes
                                      << QStringLiteral("CMD 0 返回非成功响应 0X08");
        // With bit 7 set the first byte reports a communication error instead of a response code.
        // The payload is empty here and the message is still the communication one, so the code is
        // judged before the length.
        QTest::newRow("communication error") << command0Ack(QByteArray(), 0x82).rawBytes
                                             << QStringLiteral("CMD 0 返回通信错误：缓冲区溢出 (0X82)");
        // One byte under the 12-byte minimum, which cuts the last byte of the device ID.
        QTest::newRow("11 bytes") << command0Ack(hart5Payload.left(11)).rawBytes << incomplete;
        QTest::newRow("12 bytes, no expansion code") << command0Ack(zeroExpansion).rawBytes << incomplete;
        QTest::newRow("status bytes only") << command0Ack(QByteArray()).rawBytes << incomplete;
    }

    // A refusal must give back a default identity with no partly filled fields, so that a caller
    // who ignores the message still cannot use the address.
    void refusedAnswers()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, message);
        QString error;
        const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(parseOne(frame), &error);
        QCOMPARE(error, message);
        QVERIFY(identity == HartOnlineDeviceIdentity());
        QVERIFY(!identity.valid);
        QVERIFY(identity.uniqueAddress.isEmpty());
        QCOMPARE(identity.summaryText(), QStringLiteral("尚未取得有效 CMD 0 身份"));
        // A null error pointer is fine.
        QVERIFY(!parseHartCommand0Identity(parseOne(frame), nullptr).valid);
    }

    // The copy is reset from the base before each change, so each inequality hangs on one field
    // alone: a flag bit, the last address byte, then the source of the manufacturer.
    void equality()
    {
        const HartOnlineDeviceIdentity base = parseHartCommand0Identity(command0Ack(hart7Payload), nullptr);
        HartOnlineDeviceIdentity other = base;
        QVERIFY(base == other);
        QVERIFY(!(base != other));
        other.flags ^= 0x01;
        QVERIFY(base != other);
        other = base;
        other.uniqueAddress[4] = char(0x57);
        QVERIFY(base != other);
        other = base;
        other.manufacturerFromCommand0 = false;
        QVERIFY(base != other);
        QVERIFY(HartOnlineDeviceIdentity() == HartOnlineDeviceIdentity());
    }

    // Status 0 means the two sides cannot be compared, 1 that they match, and 2 that they were
    // compared and differ. The message is checked in full because it names the fields at fault.
    void matching_data()
    {
        QTest::addColumn<HartOnlineDeviceIdentity>("device");
        QTest::addColumn<HartDeviceDescriptionIdentity>("description");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        const HartOnlineDeviceIdentity hart5 = online(0x26, 0x2606, 3);
        // An 8-bit DD type is joined with the DD manufacturer before comparing: (0x26 << 8) | 0x06
        // = 0x2606, which equals the online type.
        QTest::newRow("8-bit codes combine") << hart5 << dd(0x26, 0x06, 3, 2) << 1
                                             << QStringLiteral("在线设备身份匹配；DD Rev 2 是描述文件修订，不由 CMD 0 报告");
        QTest::newRow("16-bit device type") << hart5 << dd(0x26, 0x2606, 3, 7) << 1
                                            << QStringLiteral("在线设备身份匹配；DD Rev 7 是描述文件修订，不由 CMD 0 报告");
        QTest::newRow("device type above 16 bits") << hart5 << dd(0x26, 0x10000, 3) << 0
                                                   << QStringLiteral("DD 身份超出 CMD 0 可比较范围，禁止执行 DD 命令");
        // The low 16 bits of 0x10026 are 0x0026, the online manufacturer. Cutting the value to 16
        // bits would turn this refusal into a match.
        QTest::newRow("manufacturer above 16 bits") << hart5 << dd(0x10026, 0x2606, 3) << 0
                                                    << QStringLiteral("DD 身份超出 CMD 0 可比较范围，禁止执行 DD 命令");
        QTest::newRow("invalid DD") << hart5 << HartDeviceDescriptionIdentity() << 0
                                    << QStringLiteral("DD 二进制头身份未识别，禁止执行 DD 命令");
        QTest::newRow("no online identity") << HartOnlineDeviceIdentity() << dd(0x26, 0x06, 3) << 0
                                            << QStringLiteral("尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览");
        HartOnlineDeviceIdentity noType = hart5;
        noType.expandedDeviceType = 0;
        QTest::newRow("zero device type") << noType << dd(0x26, 0x06, 3) << 0
                                          << QStringLiteral("CMD 0 身份缺少可验证的厂商或设备类型，DD 仅可浏览");
        // Four address bytes remain. The codes still agree, so this shows that a well-formed
        // address is a condition for matching.
        HartOnlineDeviceIdentity shortAddress = hart5;
        shortAddress.uniqueAddress.chop(1);
        QTest::newRow("unique address not 5 bytes") << shortAddress << dd(0x26, 0x06, 3) << 0
                                                    << QStringLiteral("CMD 0 身份缺少可验证的厂商或设备类型，DD 仅可浏览");
        // Just the differing fields are listed; the equal type is left out. The online
        // manufacturer is printed with four digits and the DD one with six.
        QTest::newRow("manufacturer and device revision differ")
            << hart5 << dd(0x27, 0x2606, 4) << 2
            << QStringLiteral("在线设备与 DD 身份不匹配：厂商在线 0x0026 / DD 0x000027；"
                              "Device Rev 在线 3 / DD 4；DD 仅可浏览");
        // The type is joined with the DD's own manufacturer, giving 0x2706. One wrong manufacturer
        // therefore shows up as two differences for 8-bit codes.
        QTest::newRow("8-bit codes of another manufacturer")
            << hart5 << dd(0x27, 0x06, 3) << 2
            << QStringLiteral("在线设备与 DD 身份不匹配：厂商在线 0x0026 / DD 0x000027；"
                              "Expanded Device Type 在线 0x2606 / DD 0x2706；DD 仅可浏览");
        QTest::newRow("all three differ")
            << online(0x6001, 0xE123, 9) << dd(0x26, 0x06, 3) << 2
            << QStringLiteral("在线设备与 DD 身份不匹配：厂商在线 0x6001 / DD 0x000026；"
                              "Expanded Device Type 在线 0xE123 / DD 0x2606；Device Rev 在线 9 / DD 3；DD 仅可浏览");
        QTest::newRow("DD revision is never compared") << hart5 << dd(0x26, 0x2606, 3, 255) << 1
                                                       << QStringLiteral("在线设备身份匹配；DD Rev 255 是描述文件修订，不由 CMD 0 报告");
    }

    void matching()
    {
        QFETCH(HartOnlineDeviceIdentity, device);
        QFETCH(HartDeviceDescriptionIdentity, description);
        QFETCH(int, status);
        QFETCH(QString, message);
        const HartDeviceDescriptionMatch match = matchHartDeviceDescription(device, description);
        QCOMPARE(match.status, status);
        QCOMPARE(match.message, message);
    }

    // Candidates that match the device are ranked by DD revision, then byte 23, then byte 24. The
    // column holds an index so that ties can be told apart.
    void selection_data()
    {
        QTest::addColumn<QList<HartDeviceDescriptionIdentity>>("candidates");
        QTest::addColumn<int>("chosen"); // index into candidates, -1 none

        const QList<HartDeviceDescriptionIdentity> four {
            dd(0x26, 0x2606, 3, 3), dd(0x26, 0x2606, 3, 4), dd(0x26, 0x06, 3, 4), dd(0x26, 0x2606, 3, 4, 1, 0)};
        QTest::newRow("greatest key") << four << 3;
        // Without the fourth entry, indexes 1 and 2 have the same key, and the first one in the
        // list wins.
        QTest::newRow("earliest of equal keys") << four.mid(0, 3) << 1;
        // The last entry has the largest byte 24 but a smaller byte 23, so it loses: byte 23 is
        // compared first.
        QTest::newRow("byte 24 breaks a tie") << QList<HartDeviceDescriptionIdentity> {
            dd(0x26, 0x2606, 3, 4, 1, 0), dd(0x26, 0x2606, 3, 4, 1, 2), dd(0x26, 0x2606, 3, 4, 0, 9)} << 1;
        // The entries with higher DD revisions 9, 8 and 9 fail on device revision, manufacturer
        // and an oversized type. The low bits of 0x12606 look like 0x2606 but must not count.
        QTest::newRow("mismatches are passed over") << QList<HartDeviceDescriptionIdentity> {
            dd(0x26, 0x2606, 4, 9), dd(0x26, 0x2606, 3, 1), dd(0x27, 0x2606, 3, 8), HartDeviceDescriptionIdentity(),
            dd(0x26, 0x12606, 3, 9)} << 1;
        QTest::newRow("nothing matches") << QList<HartDeviceDescriptionIdentity> {dd(0x26, 0x2606, 4, 9)} << -1;
        QTest::newRow("empty list") << QList<HartDeviceDescriptionIdentity>() << -1;
    }

    void selection()
    {
        QFETCH(QList<HartDeviceDescriptionIdentity>, candidates);
        QFETCH(int, chosen);
        const HartDeviceDescriptionIdentity result =
            selectHartDeviceDescriptionForExecution(online(0x26, 0x2606, 3), candidates);
        // No choice is reported as a default identity. The return is needed because
        // candidates.at(-1) would be out of range.
        if (chosen < 0) {
            QVERIFY(!result.valid);
            QVERIFY(result.revisionKey.isEmpty());
            QCOMPARE(result.summaryText(), QStringLiteral("DD 设备身份未识别"));
            return;
        }
        const HartDeviceDescriptionIdentity& expected = candidates.at(chosen);
        QVERIFY(result.valid);
        QCOMPARE(result.ddRevision, expected.ddRevision);
        // Tells indexes 1 and 2 of the "earliest" row apart: their keys are equal and just the
        // form of the type differs, 0x2606 against 0x06.
        QCOMPARE(result.deviceType, expected.deviceType);
        QCOMPARE(result.byte23, expected.byte23);
        QCOMPARE(result.byte24, expected.byte24);
        QCOMPARE(result.revisionKey, expected.revisionKey);
    }

    // The candidate would be chosen for the device used above, so the empty result is due to the
    // missing online identity.
    void selectionNeedsAnOnlineIdentity()
    {
        const HartDeviceDescriptionIdentity result = selectHartDeviceDescriptionForExecution(
            HartOnlineDeviceIdentity(), {dd(0x26, 0x2606, 3, 3)});
        QVERIFY(!result.valid);
    }

    // Manufacturer and type are hex, padded to six and four digits; the revisions are plain
    // decimal.
    void summaries()
    {
        QCOMPARE(dd(0x26, 0x2606, 3, 4).summaryText(),
                 QStringLiteral("DD 厂商 0x000026 · Device Type 0x2606 · Device Rev 3 · DD Rev 4"));
        // Values wider than the width keep all their digits.
        QCOMPARE(dd(0x1234567, 0x12345, 10, 200).summaryText(),
                 QStringLiteral("DD 厂商 0x1234567 · Device Type 0x12345 · Device Rev 10 · DD Rev 200"));
    }
};

QTEST_GUILESS_MAIN(TestHartDeviceIdentity)
#include "test_hart_device_identity.moc"
