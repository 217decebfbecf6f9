// The transaction service against the simulated device on a line paced like a HART modem at 1200
// baud (11 bits a byte): long answers take most of the default response time-out on the wire.

#include "hart_communication_service.h"
#include "hart_device_simulator.h"
#include "hart_service_recorder.h"
#include "hart_sim_frame_codec.h"
#include "serial_controller.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

namespace {

constexpr int kBaudRate = 1200;

// Wire time of a number of bytes at 1200 baud, 11 bits a byte, in whole milliseconds (rounded down).
int wireTimeMs(int bytes)
{
    return bytes * 11 * 1000 / kBaudRate;
}

// Command 9 with eight device variable slots, in the long form to the simulator's unique address.
QByteArray command9Request(const QByteArray& uniqueAddress)
{
    QByteArray address = uniqueAddress;
    address[0] = char(quint8(address.at(0)) | 0x80);
    return hartSimEncodeFrame(0x82, address, 9, QByteArray::fromHex("0001020304050607"), 5);
}

// The answer after response code and status: extended device status, eight slots of code,
// classification, unit, value and status, and the time stamp.
QByteArray command9Payload()
{
    QByteArray payload(1, '\0');
    for (int slot = 0; slot < 8; ++slot) {
        payload.append(char(slot));
        payload.append(char(64));
        payload.append(char(32));
        payload.append(QByteArray::fromHex("41C80000"));
        payload.append(char(0xC0));
    }
    payload.append(QByteArray::fromHex("00A1B2C3"));
    return payload;
}

} // namespace

class TestSerialPacedLine : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HartDeviceSimulator> simulator;
    std::unique_ptr<SerialController> serial;
    std::unique_ptr<HartCommunicationService> service;
    std::unique_ptr<HartServiceRecorder> recorder;

private slots:
    void init()
    {
        simulator = std::make_unique<HartDeviceSimulator>();
        QString error;
        QVERIFY2(simulator->start(&error), qPrintable(error));
        simulator->setLinePacing(kBaudRate);
        simulator->config().responsePreambles = 3;
        simulator->setCannedResponse(9, command9Payload());
        serial = std::make_unique<SerialController>();
        service = std::make_unique<HartCommunicationService>(serial.get());
        recorder = std::make_unique<HartServiceRecorder>(service.get());
        SerialPortConfig config;
        config.portName = simulator->slavePath();
        QVERIFY(serial->openPort(config));
    }

    void cleanup()
    {
        recorder.reset();
        service.reset();
        serial.reset();
        simulator.reset();
    }

    void longAnswerWithTheDefaultTimeoutAlwaysCompletes()
    {
        const QByteArray request = command9Request(simulator->uniqueAddress());
        const QByteArray answer = simulator->answerFor(HartSimFrameDecoder().append(request).first());
        QCOMPARE(request.size(), 22);
        QCOMPARE(answer.size(), 83);
        // Both frames together take 962 ms on the wire, close to the default time-out.
        const int onTheWireMs = wireTimeMs(int(request.size() + answer.size()));
        QCOMPARE(onTheWireMs, 962);

        QElapsedTimer sinceWrite;
        QList<qint64> answeredAfterMs;
        connect(service.get(), &HartCommunicationService::requestTransmitted, this, [&]() { sinceWrite.start(); });
        connect(service.get(), &HartCommunicationService::transactionCompleted, this,
                [&]() { answeredAfterMs << sinceWrite.elapsed(); });

        constexpr int tries = 20;
        for (int attempt = 1; attempt <= tries; ++attempt) {
            QString error;
            QCOMPARE(service->submit(request, HartTransactionOptions(), &error), quint64(attempt));
            QTRY_VERIFY_WITH_TIMEOUT(!service->hasTransaction(quint64(attempt)), 5000);
            QCOMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 0);
            QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
            QCOMPARE(recorder->count(QStringLiteral("transactionCompleted")), attempt);
            QCOMPARE(recorder->completedFrames().last().rawBytes, answer);
        }
        // The line really was paced: no answer came before its bytes could have crossed it.
        QCOMPARE(answeredAfterMs.size(), tries);
        for (qint64 elapsed : std::as_const(answeredAfterMs))
            QVERIFY2(elapsed >= onTheWireMs, qPrintable(QString::number(elapsed)));
        QCOMPARE(simulator->requests().size(), tries);
    }

    void silentDeviceTimesOutAfterTheTimeoutAndNotBefore()
    {
        simulator->setFault(9, HartSimFault::silence());
        QElapsedTimer sinceWrite;
        qint64 timedOutAfterMs = -1;
        connect(service.get(), &HartCommunicationService::requestTransmitted, this, [&]() { sinceWrite.start(); });
        connect(service.get(), &HartCommunicationService::transactionTimedOut, this,
                [&]() { timedOutAfterMs = sinceWrite.elapsed(); });

        QCOMPARE(service->submit(command9Request(simulator->uniqueAddress()), HartTransactionOptions()), quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(timedOutAfterMs >= 0, 5000);
        QVERIFY2(timedOutAfterMs >= HartTransactionOptions().timeoutMs, qPrintable(QString::number(timedOutAfterMs)));
        // Nothing was arriving, so nothing held the time-out back.
        QVERIFY2(timedOutAfterMs < HartTransactionOptions().timeoutMs + 500, qPrintable(QString::number(timedOutAfterMs)));
        QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
        QCOMPARE(simulator->requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSerialPacedLine)
#include "test_serial_paced_line.moc"
