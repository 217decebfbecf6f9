// The simulated device's configuration: writes that it stores and echoes, the reads that return
// what was written, the configuration change counter and status bit, and the faults that make a
// read-back differ. Driven through the real service over the pseudo-terminal.

#include "hart_communication_service.h"
#include "hart_device_simulator.h"
#include "hart_service_recorder.h"
#include "hart_sim_frame_codec.h"
#include "serial_controller.h"
#include "simulated_serial_link_test.h"

#include <QtTest>

#include <memory>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

HartTransactionOptions options(int timeoutMs)
{
    HartTransactionOptions result;
    result.timeoutMs = timeoutMs;
    result.retryIntervalMs = 20;
    return result;
}

} // namespace

class TestHartDeviceSimulator : public SimulatedSerialLinkTest
{
    Q_OBJECT

private:
    QByteArray longRequest(int command, const QByteArray& data = QByteArray()) const
    {
        QByteArray address = simulator->uniqueAddress();
        address[0] = char(quint8(address.at(0)) | 0x80);
        return hartSimEncodeFrame(0x82, address, quint8(command), data, 5);
    }

    // Sends one request and returns the answer's data (code, status, payload).
    QByteArray transact(int command, const QByteArray& data = QByteArray())
    {
        const int before = int(recorder->completedFrames().size());
        QString error;
        if (service->submit(longRequest(command, data), options(1000), &error) == 0) {
            qWarning("submit refused: %s", qPrintable(error));
            return QByteArray();
        }
        if (!QTest::qWaitFor([&]() { return recorder->completedFrames().size() > before; }, 3000))
            return QByteArray();
        return recorder->completedFrames().last().data;
    }

private slots:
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
        QTest::newRow("22 long tag -> 20") << 22 << QByteArray("PT-101 boiler feed").leftJustified(32, '\0') << 20
                                           << 0;
        QTest::newRow("34 damping -> 15") << 34 << hex("40200000") << 15 << 11;
        QTest::newRow("35 range -> 15") << 35 << hex("0C" "42C80000" "C1200000") << 15 << 2;
        QTest::newRow("44 units -> 15") << 44 << hex("0C") << 15 << 2;
        QTest::newRow("47 transfer function -> 15") << 47 << hex("01") << 15 << 1;
        QTest::newRow("6 polling address -> 7") << 6 << hex("0501") << 7 << 0;
    }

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
        QCOMPARE(simulator->config().configChangeCounter, quint16(counter + 1));

        const QByteArray readAnswer = transact(read);
        QCOMPARE(readAnswer.left(1), hex("00"));
        QCOMPARE(readAnswer.mid(2 + readOffset, data.size()), data);
    }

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
        if (command == 40)
            QCOMPARE(simulator->config().fixedCurrent, 12.0f);
    }

    void command38ClearsTheChangedBitOnlyWithTheCurrentCounter()
    {
        QCOMPARE(transact(17, QByteArray(24, char(0x20))).left(1), hex("00"));
        const quint16 counter = simulator->config().configChangeCounter;
        const QByteArray counterBytes = QByteArray(1, char(counter >> 8)) + char(counter & 0xFF);

        const QByteArray stale = transact(38, hex("FFFF"));
        QCOMPARE(stale.left(1), hex("09"));
        QCOMPARE(quint8(stale.at(1)) & 0x40, 0x40);

        const QByteArray answer = transact(38, counterBytes);
        QCOMPARE(answer.left(1), hex("00"));
        QCOMPARE(quint8(answer.at(1)) & 0x40, 0);
        QCOMPARE(answer.mid(2), counterBytes);
        QCOMPARE(simulator->config().configChangeCounter, counter);
    }

    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<bool>("writeProtected");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        QTest::newRow("too few data bytes") << false << QByteArray(23, char(0x41)) << 5;
        QTest::newRow("write protected") << true << QByteArray(24, char(0x41)) << 7;
    }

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

    void alteredReadBackDiffersFromTheStoredValue()
    {
        const QByteArray message(24, char(0x41));
        QCOMPARE(transact(17, message).left(1), hex("00"));
        simulator->setFault(12, HartSimFault::alteredPayload(1));
        const QByteArray altered = transact(12);
        QCOMPARE(altered.left(1), hex("00"));
        QCOMPARE(altered.size(), 2 + 24);
        QCOMPARE(quint8(altered.at(2)), quint8(~0x41));
        QCOMPARE(altered.mid(3), message.mid(1));
        // The fault cleared itself: the next read is the stored value again.
        QCOMPARE(transact(12).mid(2), message);
    }

    void writeThatIsNotAnsweredStillDoesNotTakeEffect()
    {
        simulator->setFault(19, HartSimFault::silence(1));
        QString error;
        QVERIFY(service->submit(longRequest(19, hex("00002A")), options(100), &error) != 0);
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        QCOMPARE(simulator->config().finalAssemblyNumber, quint32(0));
    }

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
};

QTEST_GUILESS_MAIN(TestHartDeviceSimulator)
#include "test_hart_device_simulator.moc"
