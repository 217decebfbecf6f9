// The simulated device's configuration: writes that it stores and echoes, the reads that return
// what was written, the configuration change counter and status bit, and the faults that make a
// read-back differ; its process data, further devices on the same line and burst frames. Driven
// through the real service over the pseudo-terminal.

#include "hart_communication_service.h"
#include "hart_device_simulator.h"
#include "hart_service_recorder.h"
#include "hart_sim_frame_codec.h"
#include "serial_controller.h"
#include "simulated_serial_link_test.h"

#include <QtTest>

#include <limits>
#include <memory>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The short retry interval keeps the test with delayed answers quick, since the service waits
// between its repeats.
HartTransactionOptions options(int timeoutMs)
{
    HartTransactionOptions result;
    result.timeoutMs = timeoutMs;
    result.retryIntervalMs = 20;
    return result;
}

} // namespace

// The fixture supplies simulator, service and recorder. Several tests compare against absolute
// values such as counter 0 or polling address 0, so they depend on starting from a device that no
// earlier test has written to.
class TestHartDeviceSimulator : public SimulatedSerialLinkTest
{
    Q_OBJECT

private:
    // Addresses the main device by its unique address. Delimiter 0x82 is request type 2 with the
    // long-address bit 0x80.
    QByteArray longRequest(int command, const QByteArray& data = QByteArray()) const
    {
        QByteArray address = simulator->uniqueAddress();
        // Sets the top bit with OR and leaves the rest of the first address byte as it is. The
        // copy is changed, not the simulator's own address.
        address[0] = char(quint8(address.at(0)) | 0x80);
        return hartSimEncodeFrame(0x82, address, quint8(command), data, 5);
    }

    // The polling address sits in the low six bits below 0x80, so 3 becomes 0x83 and 63, the
    // largest, becomes 0xBF.
    QByteArray shortRequest(int address, int command, const QByteArray& data = QByteArray()) const
    {
        return hartSimEncodeFrame(0x02, QByteArray(1, char(0x80 | address)), quint8(command), data, 5);
    }

    // Sends one request and returns the answer's data (code, status, payload).
    QByteArray transact(int command, const QByteArray& data = QByteArray())
    {
        return transactFrame(longRequest(command, data));
    }

    // Submits a frame and runs the event loop until one more completed frame is recorded. Returns
    // an empty array when the service refuses the request or nothing completes within 3 seconds,
    // so the caller's comparison fails instead of the test hanging.
    QByteArray transactFrame(const QByteArray& request)
    {
        // Taken before submitting, so that frames completed by earlier calls are not mistaken for
        // this answer.
        const int before = int(recorder->completedFrames().size());
        QString error;
        if (service->submit(request, options(1000), &error) == 0) {
            qWarning("submit refused: %s", qPrintable(error));
            return QByteArray();
        }
        // The 3-second limit is longer than the 1-second transaction timeout, which leaves room
        // for repeats after delayed answers.
        if (!QTest::qWaitFor([&]() { return recorder->completedFrames().size() > before; }, 3000))
            return QByteArray();
        return recorder->completedFrames().last().data;
    }

private slots:
    // Each row names a write and the read that shows the same bytes. readOffset counts from the
    // start of the read's payload, after code and status.
    void writeIsStoredAndReadBack_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("readOffset");

        QTest::newRow("17 message -> 12") << 17 << QByteArray(24, char(0x41)) << 12 << 0;
        QTest::newRow("18 tag, descriptor, date -> 13")
            << 18 << hex("010203040506" "0708090A0B0C0D0E0F101112" "1F0C7C") << 13 << 0;
        QTest::newRow("19 final assembly number -> 16") << 19 << hex("00002A") << 16 << 0;
        // The tag is padded with NUL bytes to the full 32 that the command carries, and the
        // padding must come back too.
        QTest::newRow("22 long tag -> 20") << 22 << QByteArray("PT-101 boiler feed").leftJustified(32, '\0') << 20
                                           << 0;
        // Command 15's payload has the transfer function at 1, units at 2, the two range values at
        // 3 and 7, and damping at 11. The next row's nine bytes fill 2 to 10, which puts the 2.5
        // written here at 11.
        QTest::newRow("34 damping -> 15") << 34 << hex("40200000") << 15 << 11;
        // Unit 0x0C followed by the range values 100.0 and -10.0 as big-endian floats.
        QTest::newRow("35 range -> 15") << 35 << hex("0C" "42C80000" "C1200000") << 15 << 2;
        QTest::newRow("44 units -> 15") << 44 << hex("0C") << 15 << 2;
        QTest::newRow("47 transfer function -> 15") << 47 << hex("01") << 15 << 1;
        // The read after this write still reaches the device, because transact() uses the unique
        // address and not the polling address that has just changed.
        QTest::newRow("6 polling address -> 7") << 6 << hex("0501") << 7 << 0;
    }

    // A successful write echoes its data, raises the counter by one and has the changed bit 0x40
    // set in its own answer, not just in later ones.
    void writeIsStoredAndReadBack()
    {
        QFETCH(int, write);
        QFETCH(QByteArray, data);
        QFETCH(int, read);
        QFETCH(int, readOffset);
        const quint16 counter = simulator->config().configChangeCounter;

        const QByteArray answer = transact(write, data);
        QCOMPARE(answer.left(1), hex("00"));
        QCOMPARE(quint8(answer.at(1)) & 0x40, 0x40);
        QCOMPARE(answer.mid(2), data);
        // The addition is done in int, so the cast brings it back to the counter's 16 bits.
        QCOMPARE(simulator->config().configChangeCounter, quint16(counter + 1));

        const QByteArray readAnswer = transact(read);
        QCOMPARE(readAnswer.left(1), hex("00"));
        // For damping this takes four bytes from index 2 + 11 = 13 of the answer.
        QCOMPARE(readAnswer.mid(2 + readOffset, data.size()), data);
    }

    // Fixed current mode is the exception among these commands: it is accepted and echoed but does
    // not count as a configuration change.
    void commandsWithoutReadBackAreEchoed_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("bumpsCounter");

        QTest::newRow("40 fixed current") << 40 << hex("41400000") << false;
        QTest::newRow("43 set PV zero") << 43 << QByteArray() << true;
        QTest::newRow("45 trim zero") << 45 << hex("40800000") << true;
        QTest::newRow("46 trim gain") << 46 << hex("41A00000") << true;
        QTest::newRow("82 trim point") << 82 << hex("00" "01" "0C" "00000000") << true;
        QTest::newRow("108 burst command") << 108 << hex("0003" "00") << true;
        QTest::newRow("109 burst control") << 109 << hex("00" "00") << true;
    }

    void commandsWithoutReadBackAreEchoed()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(bool, bumpsCounter);
        const quint16 counter = simulator->config().configChangeCounter;
        const QByteArray answer = transact(command, data);
        QCOMPARE(answer.left(1), hex("00"));
        QCOMPARE(answer.mid(2), data);
        QCOMPARE(simulator->config().configChangeCounter, quint16(counter + (bumpsCounter ? 1 : 0)));
        // Hex 41400000 is 12.0, which the device must have taken over as its fixed current and not
        // merely echoed.
        if (command == 40)
            QCOMPARE(simulator->config().fixedCurrent, 12.0f);
    }

    // Command 38 must carry the counter value the host last saw. A wrong value gets code 9 and
    // leaves the bit set, so a change the host has not noticed is not acknowledged by mistake.
    void command38ClearsTheChangedBitOnlyWithTheCurrentCounter()
    {
        // A write comes first, as the changed bit has to be set before its clearing can be seen.
        QCOMPARE(transact(17, QByteArray(24, char(0x20))).left(1), hex("00"));
        const quint16 counter = simulator->config().configChangeCounter;
        // High byte first: after one write on a fresh device the bytes are 00 01.
        const QByteArray counterBytes = QByteArray(1, char(counter >> 8)) + char(counter & 0xFF);

        const QByteArray stale = transact(38, hex("FFFF"));
        QCOMPARE(stale.left(1), hex("09"));
        QCOMPARE(quint8(stale.at(1)) & 0x40, 0x40);

        const QByteArray answer = transact(38, counterBytes);
        QCOMPARE(answer.left(1), hex("00"));
        // The bit is already gone in the answer that clears it.
        QCOMPARE(quint8(answer.at(1)) & 0x40, 0);
        QCOMPARE(answer.mid(2), counterBytes);
        // Acknowledging a change is not itself a change, so the counter stays where it was.
        QCOMPARE(simulator->config().configChangeCounter, counter);
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        // Command 17 takes 24 bytes; 23 is one too few and gives code 5.
        QTest::newRow("too few data bytes") << false << QByteArray(23, char(0x41)) << 5;
        QTest::newRow("write protected") << true << QByteArray(24, char(0x41)) << 7;
    }

    // A refusal has no echo, just code and status. Message, counter and changed bit must all be as
    // before.
    void refusedWritesChangeNothing()
    {
        QFETCH(bool, writeProtected);
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        simulator->config().writeProtectCode = writeProtected ? 1 : 0;
        const QByteArray before = simulator->config().message;
        const QByteArray answer = transact(17, data);
        QCOMPARE(int(quint8(answer.at(0))), code);
        QCOMPARE(answer.size(), 2);
        QCOMPARE(simulator->config().message, before);
        QCOMPARE(simulator->config().configChangeCounter, quint16(0));
        QCOMPARE(simulator->config().deviceStatus & 0x40, 0);
    }

    // The write itself succeeds and the fault touches just the read, so the host sees code 0 with
    // data that differs from what it wrote.
    void alteredReadBackDiffersFromTheStoredValue()
    {
        const QByteArray message(24, char(0x41));
        QCOMPARE(transact(17, message).left(1), hex("00"));
        simulator->setFault(12, HartSimFault::alteredPayload(1));
        const QByteArray altered = transact(12);
        QCOMPARE(altered.left(1), hex("00"));
        QCOMPARE(altered.size(), 2 + 24);
        // The first payload byte comes back inverted, 0x41 as 0xBE; the other 23 are unchanged.
        QCOMPARE(quint8(altered.at(2)), quint8(~0x41));
        QCOMPARE(altered.mid(3), message.mid(1));
        // The fault cleared itself: the next read is the stored value again.
        QCOMPARE(transact(12).mid(2), message);
    }

    // When the device stays silent it must not store the value either, so a timeout here means the
    // write was not done.
    void writeThatIsNotAnsweredStillDoesNotTakeEffect()
    {
        simulator->setFault(19, HartSimFault::silence(1));
        QString error;
        // Submitted directly because transact() waits for a completed frame, which does not come
        // here. The 100 ms limit shortens the wait for the timeout.
        QVERIFY(service->submit(longRequest(19, hex("00002A")), options(100), &error) != 0);
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        QCOMPARE(simulator->config().finalAssemblyNumber, quint32(0));
    }

    // Two delayed answers with code 33 come before the real one. The value must be stored once, so
    // the counter ends at 1 and not at one step per attempt.
    void delayedWriteTakesEffectOnceWithItsRealAnswer()
    {
        simulator->setFault(22, HartSimFault::delayed(2, 33, 1));
        const QByteArray tag = QByteArray("FT-7").leftJustified(32, '\0');
        const QByteArray answer = transact(22, tag);
        QCOMPARE(answer.left(1), hex("00"));
        QCOMPARE(recorder->count(QStringLiteral("transactionDelayed")), 2);
        QCOMPARE(simulator->config().longTag, tag);
        QCOMPARE(simulator->config().configChangeCounter, quint16(1));
    }

    // A command3Length of -1 leaves the answer of command 3 uncut. The expected bytes include code
    // and status, both zero on a device that has had no write.
    void processDataAnswers_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("command3Variables");
        QTest::addColumn<int>("command3Length");
        QTest::addColumn<QByteArray>("answer");

        // Loop current 12.0 (41400000), PV 25.0 (41C80000), SV 26.5 (41D40000), TV 101.3
        // (42CA999A), QV NaN, all in unit 32; any other device variable 7.25 (40E80000).
        QTest::newRow("3, one variable") << 3 << QByteArray() << 1 << -1 << hex("0000" "41400000" "2041C80000");
        QTest::newRow("3, two variables") << 3 << QByteArray() << 2 << -1
                                          << hex("0000" "41400000" "2041C80000" "2041D40000");
        QTest::newRow("3, four variables") << 3 << QByteArray() << 4 << -1
                                           << hex("0000" "41400000" "2041C80000" "2041D40000" "2042CA999A" "207FC00000");
        // Thirteen payload bytes are the current (4), the whole PV entry (5) and four of the five
        // SV bytes, so the answer ends in the middle of a value.
        QTest::newRow("3, cut to 13 bytes") << 3 << QByteArray() << 2 << 13
                                            << hex("0000" "41400000" "2041C80000" "2041D400");
        // Each entry is code, unit and four value bytes. F6 and F7 pick PV and SV, while 5 falls
        // to the common value 7.25.
        QTest::newRow("33, PV, SV and code 5") << 33 << hex("F6F705") << 4 << -1
                                               << hex("0000" "F62041C80000" "F72041D40000" "052040E80000");
        QTest::newRow("33, NaN QV") << 33 << hex("F9") << 4 << -1 << hex("0000" "F9207FC00000");
        // An empty list of codes is refused with code 5 and has no payload.
        QTest::newRow("33, no codes") << 33 << QByteArray() << 4 << -1 << hex("0500");
        // One leading byte, then eight bytes per requested code (code, 00, unit, value, C0), then
        // four zero bytes at the end. Codes 0 and 1 give PV and SV.
        QTest::newRow("9, two codes") << 9 << hex("0001") << 4 << -1
                                      << hex("0000" "00" "00002041C80000C0" "01002041D40000C0" "00000000");
    }

    void processDataAnswers()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(int, command3Variables);
        QFETCH(int, command3Length);
        QFETCH(QByteArray, answer);
        HartSimDeviceConfig& device = simulator->config();
        device.values[1] = 26.5f;
        device.values[3] = std::numeric_limits<float>::quiet_NaN();
        device.command3Variables = command3Variables;
        device.command3Length = command3Length;
        // Compares encoded bytes, not floats: NaN is unequal to itself, so a float comparison of
        // the QV could not succeed.
        QCOMPARE(transact(command, data), answer);
    }

    // Three devices share the line: the main one at polling address 0 and two more at 3 and 63.
    // Each must answer for itself with its own ID and values.
    void severalDevicesOnOneLine()
    {
        for (int address : {3, 63}) {
            HartSimDeviceConfig other;
            other.pollingAddress = address;
            // Gives 0x103 and 0x13F, so each answer can be traced to its device.
            other.deviceId = quint32(0x100 + address);
            other.values[0] = float(address);
            simulator->addDevice(other);
        }
        // Command 0 at each polling address comes from that device; a silent address stays silent.
        for (int address : {0, 3, 63}) {
            const QByteArray answer = transactFrame(shortRequest(address, 0));
            // Code and status plus the 22-byte identity. The ID is at payload byte 9, hence index
            // 11 in the lines below.
            QCOMPARE(answer.size(), 24);
            const quint32 deviceId = (quint32(quint8(answer.at(11))) << 16) | (quint32(quint8(answer.at(12))) << 8)
                | quint8(answer.at(13));
            QCOMPARE(deviceId, address == 0 ? quint32(0x123456) : quint32(0x100 + address));
        }
        QString error;
        // No device has address 5. The request must time out and must not be picked up by another
        // device.
        QVERIFY(service->submit(shortRequest(5, 0), options(100), &error) != 0);
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);

        // Long frames go to the unique address of each device; a write changes only that device.
        QByteArray address = simulator->uniqueAddress();
        // The main device's address is turned into that of device 0x000103: the first two bytes
        // stay, and the last three become 00 01 03.
        address[0] = char(quint8(address.at(0)) | 0x80);
        address[4] = char(0x03);
        address[3] = char(0x01);
        address[2] = char(0x00);
        // PV 3.0 (40400000) is the value given to the device at polling address 3, which proves
        // that the right one answered.
        QCOMPARE(transactFrame(hartSimEncodeFrame(0x82, address, 1, QByteArray(), 5)), hex("0000" "2040400000"));
        QCOMPARE(transactFrame(hartSimEncodeFrame(0x82, address, 6, hex("0701"), 5)), hex("0040" "0701"));
        QCOMPARE(simulator->otherDevices().at(0).pollingAddress, 7);
        QCOMPARE(simulator->config().pollingAddress, 0);
        QCOMPARE(simulator->config().configChangeCounter, quint16(0));
        // The list covers the whole line: four command 0 requests, including the one to address 5
        // that got no answer, then the read and the write.
        QCOMPARE(simulator->requestCommands(), (QList<int> {0, 0, 0, 0, 1, 6}));
    }

    void burstFrames_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("frame");

        // Checksums worked out by hand: XOR of delimiter through the last data byte.
        QTest::newRow("1 from the device") << 1 << 0 << QByteArray()
                                           << hex("FFFFFFFFFF" "81" "6606123456" "01" "07" "0000" "2041C80000" "3E");
        // The check byte follows from the row above: turning the code from 00 to 08 changes the
        // XOR from 3E to 3E ^ 08 = 36.
        QTest::newRow("1 with a warning") << 1 << 8 << QByteArray()
                                          << hex("FFFFFFFFFF" "81" "6606123456" "01" "07" "0800" "2041C80000" "36");
        // Byte count 0A is code, status and two floats: 12.0, and 50.0 for the position of 12 mA
        // between 4 and 20.
        QTest::newRow("2 short from address 4") << 2 << 0 << hex("84")
                                                << hex("FFFFFFFFFF" "01" "84" "02" "0A" "0000" "41400000" "42480000" "86");
        // An empty expected frame means that the exact bytes are not compared; the decoded fields
        // are still checked.
        QTest::newRow("3 from a foreign device") << 3 << 0 << hex("E606ABCDEF")
                                                 << QByteArray();
        QTest::newRow("33 from the device") << 33 << 0 << QByteArray() << QByteArray();
    }

    // burstFrame() supplies the bytes and sendBurst() puts them on the line. They must reach the
    // host unchanged, as an observed frame of type 1, without completing a transaction.
    void burstFrames()
    {
        QFETCH(int, command);
        QFETCH(int, code);
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, frame);
        const QByteArray burst = simulator->burstFrame(command, quint8(code), address);
        if (!frame.isEmpty())
            QCOMPARE(burst, frame);
        simulator->sendBurst(command, quint8(code), address);
        QTRY_COMPARE(recorder->observedFrames().size(), 1);
        const HartFrame observed = recorder->observedFrames().first();
        QCOMPARE(observed.rawBytes, burst);
        QCOMPARE(int(observed.frameType), 1);
        QVERIFY(observed.checksumValid);
        QCOMPARE(int(observed.command), command);
        QCOMPARE(observed.address, address.isEmpty() ? hex("6606123456") : address);
        QCOMPARE(quint8(observed.data.at(0)), quint8(code));
        const int payloadSize = int(observed.data.size()) - 2;
        // Command 1 has unit and float (5), command 2 two floats (8). The others both come to 24:
        // command 3 as 4 + 4 × 5, command 33 as 4 entries of 6.
        QCOMPARE(payloadSize, command == 1 ? 5 : command == 2 ? 8 : 24);
        // Not an answer to anything.
        QCOMPARE(recorder->count(QStringLiteral("transactionCompleted")), 0);
    }
};

QTEST_GUILESS_MAIN(TestHartDeviceSimulator)
#include "test_hart_device_simulator.moc"
