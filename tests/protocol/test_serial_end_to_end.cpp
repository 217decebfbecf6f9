// The whole path: transaction service -> SerialController -> pseudo-terminal -> simulated device
// and back; also over a line paced like a HART modem at 1200 baud.

#include "hart_communication_service.h"
#include "hart_device_identity.h"
#include "hart_device_simulator.h"
#include "hart_service_recorder.h"
#include "hart_sim_frame_codec.h"
#include "serial_controller.h"
#include "simulated_serial_link_test.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Sends requests through the transaction service and a serial port to a simulated device, then
// checks the answers, the order of the service's signals and the bytes the device saw. The tests
// use the service, recorder and simulator of their base class. Most submit a request, wait for its
// outcome in the recorder and compare the event list; faults set on the simulator beforehand make
// it silent, late, garbled or busy. Two tests at the end slow the line to 1200 baud and measure
// the time from write to outcome against the default time-out.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

QByteArray shortRequest(quint8 pollingAddress, quint8 command, const QByteArray& data = QByteArray())
{
    // The polling address goes into one address byte with the top bit set, so address 5 becomes
    // 0x85. The frame gets five preambles.
    return hartSimEncodeFrame(0x02, QByteArray(1, char(0x80 | pollingAddress)), command, data, 5);
}

// The defaults matter for delayed answers alone; tests that expect none pass just a time-out.
HartTransactionOptions options(int timeoutMs, int maxDelayedRetries = 20, int retryIntervalMs = 300)
{
    HartTransactionOptions result;
    result.timeoutMs = timeoutMs;
    result.maxDelayedRetries = maxDelayedRetries;
    result.retryIntervalMs = retryIntervalMs;
    return result;
}

// Decodes a request the way the device saw it.
HartSimFrame simFrame(const QByteArray& bytes)
{
    HartSimFrameDecoder decoder;
    const QList<HartSimFrame> frames = decoder.append(bytes);
    // The bytes must hold exactly one complete frame: with none there is nothing to return, and
    // with several the rest would be dropped unnoticed.
    Q_ASSERT(frames.size() == 1);
    return frames.first();
}

float floatAt(const QByteArray& bytes, int offset)
{
    // The wire order is most significant byte first. Going through quint8 keeps bytes of 0x80 and
    // above from being sign-extended into the higher bits. For example 41 C8 00 00 gives
    // 0x41C80000, which is 25.0. Four bytes must be present from offset on.
    const quint32 bits = (quint32(quint8(bytes.at(offset))) << 24) | (quint32(quint8(bytes.at(offset + 1))) << 16)
        | (quint32(quint8(bytes.at(offset + 2))) << 8) | quint32(quint8(bytes.at(offset + 3)));
    float value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Five preambles, then 02 80 00 00 and the check byte 82, the exclusive or of those four. It is
// written out by hand, so the tests using it do not depend on the encoder.
const QByteArray command0ToAddress0 = hex("FFFFFFFFFF0280000082");
// Serves both as the data of the command 22 request and as the simulator's answer to it.
const QByteArray longTag = QByteArray(32, char(0x55));

// A line paced like a HART modem: 1200 baud, 11 bits a byte.
constexpr int kBaudRate = 1200;

// Wire time of a number of bytes at 1200 baud, 11 bits a byte, in whole milliseconds (rounded down).
int wireTimeMs(int bytes)
{
    // Multiplying before dividing keeps the precision: 105 bytes give 1155000 / 1200 = 962 ms,
    // while a rounded 9 ms per byte would give just 945.
    return bytes * 11 * 1000 / kBaudRate;
}

// Command 9 with eight device variable slots, in the long form to the simulator's unique address.
QByteArray command9Request(const QByteArray& uniqueAddress)
{
    QByteArray address = uniqueAddress;
    // The top bit of the first address byte must be set in the request, as the unique address from
    // the simulator is used without relying on it being there. The other bits stay as they are.
    address[0] = char(quint8(address.at(0)) | 0x80);
    return hartSimEncodeFrame(0x82, address, 9, QByteArray::fromHex("0001020304050607"), 5);
}

// The answer after response code and status: extended device status, eight slots of code,
// classification, unit, value and status, and the time stamp.
QByteArray command9Payload()
{
    // The size is 1 + 8 * 8 + 4 = 69 bytes, which the 83-byte answer in the paced tests depends
    // on.
    QByteArray payload(1, '\0');
    for (int slot = 0; slot < 8; ++slot) {
        payload.append(char(slot));
        payload.append(char(64));
        payload.append(char(32));
        // The value of the slot, 25.0 as a big-endian float.
        payload.append(QByteArray::fromHex("41C80000"));
        payload.append(char(0xC0));
    }
    payload.append(QByteArray::fromHex("00A1B2C3"));
    return payload;
}

} // namespace

class TestSerialEndToEnd : public SimulatedSerialLinkTest
{
    Q_OBJECT

private:
    QTimer* quietPeriodTimer() const
    {
        // The timer is found by its object name, so renaming it in the service makes this return
        // null and the tests that ask it for its state crash.
        return service->findChild<QTimer*>(QStringLiteral("quietPeriodTimer"));
    }

    // The device behind a 1200-baud line, answering command 9 with eight slots in 83 bytes.
    void pacedCommand9Device()
    {
        simulator->setLinePacing(kBaudRate);
        // With three preambles the answer is 3 + 1 delimiter + 5 address + 1 command + 1 byte
        // count + 2 response code and status + 69 payload + 1 check byte = 83 bytes.
        simulator->config().responsePreambles = 3;
        simulator->setCannedResponse(9, command9Payload());
    }

private slots:
    void command0ReadsTheIdentity_data()
    {
        QTest::addColumn<bool>("hart5Layout");
        QTest::addColumn<int>("payloadSize");
        QTest::addColumn<int>("manufacturer");
        QTest::newRow("22-byte answer") << false << 22 << 0x6001;
        // The short layout is expected to yield 0x26, the high byte of the device type 0x2606 set
        // in the test, instead of the full manufacturer 0x6001.
        QTest::newRow("12-byte answer") << true << 12 << 0x26;
    }

    void command0ReadsTheIdentity()
    {
        QFETCH(bool, hart5Layout);
        QFETCH(int, payloadSize);
        QFETCH(int, manufacturer);
        // A reference, so the assignments below change the running simulator, and the comparisons
        // at the end read the values it answers with.
        HartSimDeviceConfig& device = simulator->config();
        device.hart5Layout = hart5Layout;
        device.universalRevision = hart5Layout ? 5 : 7;
        device.manufacturerId = 0x6001;
        device.expandedDeviceType = 0x2606;
        device.deviceId = 0xABCDEF;
        device.deviceRevision = 4;

        QString error;
        // Transaction ids count up from 1, and 0 means that the request was refused.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(1));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
        // Byte-exact on the wire, in both directions.
        QCOMPARE(simulator->receivedBytes(), command0ToAddress0);
        const HartFrame response = recorder->completedFrames().first();
        // The simulator computes the expected answer from the same request, so the received frame
        // is checked down to its preambles and check byte.
        QCOMPARE(response.rawBytes, simulator->answerFor(simFrame(command0ToAddress0)));
        // The numbers are the transaction id, the command and, for requestTransmitted, the resend
        // count. The queue depth drops to 0 before completion is signalled, so a listener reacting
        // to completion already finds the finished request gone.
        QCOMPARE(recorder->events(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(1,0)"),
            QStringLiteral("requestTransmitted(1,0,0)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(1)"),
        }));

        // The response code and device status are not part of this size.
        QCOMPARE(hartFrameResponseData(response).size(), payloadSize);
        const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(response, &error);
        QVERIFY2(identity.valid, qPrintable(error));
        QCOMPARE(identity.expandedDeviceType, quint16(0x2606));
        QCOMPARE(identity.deviceId, quint32(0xABCDEF));
        QCOMPARE(identity.deviceRevision, quint8(4));
        QCOMPARE(int(identity.manufacturerId), manufacturer);
        QByteArray expectedAddress = simulator->uniqueAddress();
        // The identity's address is expected with the top bit already set, so it can go into a
        // long frame as it is, which the command 3 request below does.
        expectedAddress[0] = char(quint8(expectedAddress.at(0)) | 0x80);
        QCOMPARE(identity.uniqueAddress, expectedAddress);

        // The unique address from the identity reaches the device in a long frame.
        const QByteArray command3 = hartSimEncodeFrame(0x82, identity.uniqueAddress, 3, QByteArray(), 5);
        QCOMPARE(service->submit(command3, HartTransactionOptions(), &error), quint64(2));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 2);
        const QByteArray variables = hartFrameResponseData(recorder->completedFrames().last());
        // Four bytes of loop current, then four variables of one unit byte and a four-byte float:
        // 4 + 4 * 5 = 24. The value of variable n starts at 5 + 5 * n, so the last one is at 20.
        QCOMPARE(variables.size(), 24);
        QCOMPARE(floatAt(variables, 0), device.loopCurrent);
        QCOMPARE(quint8(variables.at(4)), device.unitCodes[0]);
        QCOMPARE(floatAt(variables, 5), device.values[0]);
        QCOMPARE(floatAt(variables, 20), device.values[3]);
    }

    void deviceAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("commandNumber");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("payload");

        QTest::newRow("command 1") << shortRequest(0, 1) << 1 << 0 << hex("20" "41C80000");
        // The two floats are 12.0 and 50.0: 12 mA is half of the 4 to 20 mA range.
        QTest::newRow("command 2") << shortRequest(0, 2) << 2 << 0 << hex("41400000" "42480000");
        QTest::newRow("canned command") << shortRequest(0, 48) << 48 << 0 << hex("0102030405");
        // Command 31 carries the extended command number in its first two data bytes. 0x0400 is
        // 1024, and that number, not 31, is expected from the response and from the simulator's
        // request list.
        QTest::newRow("canned extended command") << shortRequest(0, 31, hex("0400")) << 1024 << 0 << hex("AABB");
        // Nothing is set up for command 50, so the device answers with code 64 and no data. This
        // still completes the transaction.
        QTest::newRow("unknown command") << shortRequest(0, 50) << 50 << 64 << QByteArray();
        QTest::newRow("canned error code") << shortRequest(0, 35, hex("20" "00000000" "42C80000")) << 35 << 9
                                           << QByteArray();
    }

    void deviceAnswers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, commandNumber);
        QFETCH(int, code);
        QFETCH(QByteArray, payload);
        // All three canned answers are set for every row; a row uses the one for its own command,
        // if there is one.
        simulator->setCannedResponse(48, hex("0102030405"));
        simulator->setCannedResponse(1024, hex("AABB"));
        simulator->setCannedResponse(35, QByteArray(), 9);
        QCOMPARE(service->submit(request, options(1000)), quint64(1));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
        const HartFrame response = recorder->completedFrames().first();
        QCOMPARE(hartFrameCommandNumber(response), commandNumber);
        // The first two data bytes are the response code and the device status; the payload
        // compared below starts after them.
        QCOMPARE(int(quint8(response.data.at(0))), code);
        QCOMPARE(quint8(response.data.at(1)), simulator->config().deviceStatus);
        QCOMPARE(hartFrameResponseData(response), payload);
        QCOMPARE(simulator->requestCommands(), QList<int> {commandNumber});
    }

    void silentDeviceTimesOutAndTheNextRequestWaitsForTheQuietPeriod()
    {
        // The argument limits the fault to one request, so the second request gets its answer.
        simulator->setFault(1, HartSimFault::silence(1));
        QList<int> requestsSeenAtTimeout;
        QList<bool> quietAtTimeout;
        QList<bool> quietAtSecondWrite;
        // The next request is submitted when the time-out is reported, as a polling page would.
        connect(service.get(), &HartCommunicationService::transactionTimedOut, this, [&]() {
            requestsSeenAtTimeout << int(simulator->requests().size());
            // The quiet period must already be running when the time-out is signalled. Otherwise a
            // request submitted from this slot could go out at once and meet a late answer to the
            // first.
            quietAtTimeout << quietPeriodTimer()->isActive();
            service->submit(command0ToAddress0, options(1000));
        });
        connect(service.get(), &HartCommunicationService::requestTransmitted, this, [&](quint64 id) {
            // Request 1 emits this signal as well, before any time-out, and would add a second
            // entry.
            if (id == 2)
                quietAtSecondWrite << quietPeriodTimer()->isActive();
        });

        QCOMPARE(service->submit(shortRequest(0, 1), options(100)), quint64(1));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);

        QCOMPARE(requestsSeenAtTimeout, QList<int> {1});
        QCOMPARE(quietAtTimeout, QList<bool> {true});
        QCOMPARE(quietAtSecondWrite, QList<bool> {false});
        QCOMPARE(simulator->requestCommands(), (QList<int> {1, 0}));
        // The second request's depth changes follow the time-out directly, since it is submitted
        // inside that signal, but its start waits for the quiet period to end.
        QCOMPARE(recorder->events(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(1,1)"),
            QStringLiteral("requestTransmitted(1,1,0)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionTimedOut(1,1)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(2,0)"),
            QStringLiteral("requestTransmitted(2,0,0)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(2)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(2)"),
        }));
    }

    void delayedTwiceIsResentTwiceThenCompletes()
    {
        simulator->setCannedResponse(22, longTag);
        // The first two requests are answered with code 33, the third with the canned data.
        simulator->setFault(22, HartSimFault::delayed(2, 33));
        const QByteArray request = shortRequest(0, 22, longTag);
        // The retry interval is 20 ms instead of 300 to keep the test short; two delayed answers
        // are well within the limit of 20 retries.
        QCOMPARE(service->submit(request, options(1000, 20, 20)), quint64(1));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
        // A delayed answer leaves the transaction open under the same id, so the queue depth stays
        // at 1 through both resends and falls just before completion. The last number counts the
        // delayed answers in one signal and the resends in the other.
        QCOMPARE(recorder->events(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(1,22)"),
            QStringLiteral("requestTransmitted(1,22,0)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("transactionDelayed(1,22,33,1)"),
            QStringLiteral("requestTransmitted(1,22,1)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("transactionDelayed(1,22,33,2)"),
            QStringLiteral("requestTransmitted(1,22,2)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(1)"),
        }));
        // The same bytes went out three times.
        QCOMPARE(simulator->receivedBytes(), request + request + request);
        const HartFrame response = recorder->completedFrames().first();
        QCOMPARE(quint8(response.data.at(0)), quint8(0));
        QCOMPARE(hartFrameResponseData(response), longTag);
    }

    void faults_data()
    {
        QTest::addColumn<HartSimFault>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("observedFrames");
        QTest::addColumn<bool>("incompleteReported");

        // A frame with a bad check byte is still observed, but it does not count as an answer, so
        // the request times out.
        QTest::newRow("bad check byte") << HartSimFault::badCheckByte() << QStringLiteral("transactionTimedOut(1,1)")
                                        << 1 << false;
        // A well-formed answer to a different command must not complete the request either.
        QTest::newRow("wrong command") << HartSimFault::wrongCommand() << QStringLiteral("transactionTimedOut(1,1)")
                                       << 1 << false;
        // Nine bytes are less than a whole frame: no frame is observed, and the bytes held so far
        // are reported as incomplete.
        QTest::newRow("partial frame") << HartSimFault::partialFrame(9) << QStringLiteral("transactionTimedOut(1,1)")
                                       << 0 << true;
        QTest::newRow("garbage then answer") << HartSimFault::garbageBytes(hex("00112233FF44FF"))
                                             << QStringLiteral("transactionCompleted(1)") << 1 << false;
        // These bytes contain no preamble, so no frame has begun and there is nothing to report as
        // incomplete.
        QTest::newRow("garbage only") << HartSimFault::garbageBytes(hex("001122"), false)
                                      << QStringLiteral("transactionTimedOut(1,1)") << 0 << false;
        // An error code is a valid answer: the transaction completes, and the caller has to look
        // at the code.
        QTest::newRow("error code") << HartSimFault::withResponseCode(5) << QStringLiteral("transactionCompleted(1)")
                                    << 1 << false;
        // Code 33 leads to a resend for command 22, but for command 1 it is taken as the final
        // answer.
        QTest::newRow("delayed code to a command without delayed answers")
            << HartSimFault::delayed(3, 33) << QStringLiteral("transactionCompleted(1)") << 1 << false;
    }

    void faults()
    {
        QFETCH(HartSimFault, fault);
        QFETCH(QString, outcome);
        QFETCH(int, observedFrames);
        QFETCH(bool, incompleteReported);
        simulator->setFault(1, fault);
        QCOMPARE(service->submit(shortRequest(0, 1), options(150)), quint64(1));
        // Waiting for either outcome lets a wrong one fail at once in the next comparison, which
        // shows both values, instead of running into the wait's own limit.
        QTRY_VERIFY(recorder->count(QStringLiteral("transactionCompleted")) + recorder->count(QStringLiteral("transactionTimedOut")) > 0);
        QCOMPARE(recorder->events().last(), outcome);
        QCOMPARE(recorder->count(QStringLiteral("frameObserved")), observedFrames);
        QCOMPARE(recorder->count(QStringLiteral("traceIncompleteFrameObserved")), incompleteReported ? 1 : 0);
        if (incompleteReported) {
            // The report must hold exactly the first nine bytes of the answer the device would
            // have sent, under the id of the waiting request.
            const QString expected = QStringLiteral("traceIncompleteFrameObserved(%1,1)")
                                         .arg(bytesToHex(simulator->answerFor(simFrame(shortRequest(0, 1))).left(9)));
            QVERIFY2(recorder->events().contains(expected), qPrintable(recorder->events().join(QLatin1Char('\n'))));
        }
        // One request on the wire shows that none of these faults causes a resend.
        QCOMPARE(simulator->requests().size(), 1);
    }

    void lateAnswerIsTracedToTheTimedOutRequest()
    {
        // The answer is due 300 ms after the request, about 240 ms after the 60 ms time-out.
        simulator->setFault(1, HartSimFault::lateAnswer(300, 1));
        QCOMPARE(service->submit(shortRequest(0, 1), options(60)), quint64(1));
        // Both requests are the same command to the same address, so nothing in the late answer
        // tells which of them it belongs to. Just the order of events keeps it away from the
        // second.
        QCOMPARE(service->submit(shortRequest(0, 1), options(1000)), quint64(2));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
        const QStringList events = recorder->events();
        const int timedOut = int(events.indexOf(QStringLiteral("transactionTimedOut(1,1)")));
        const int late = int(events.indexOf(QStringLiteral("traceFrameObserved(1)")));
        const int second = int(events.indexOf(QStringLiteral("transactionStarted(2,1)")));
        // indexOf gives -1 for a missing event, and the ordering check below would accept that for
        // the time-out.
        QVERIFY(timedOut >= 0);
        // The late answer arrives inside the quiet period, is traced to request 1 and completes
        // nothing; the second request goes out only afterwards and gets its own answer.
        QVERIFY2(late > timedOut && second > late, qPrintable(events.join(QLatin1Char('\n'))));
        QCOMPARE(events.last(), QStringLiteral("transactionCompleted(2)"));
        QCOMPARE(simulator->requestCommands(), (QList<int> {1, 1}));
    }

    void otherPollingAddressGetsNoAnswer()
    {
        // The device now ignores address 0, so request 1 has to time out before request 2 can be
        // answered.
        simulator->config().pollingAddress = 5;
        QCOMPARE(service->submit(command0ToAddress0, options(100)), quint64(1));
        QCOMPARE(service->submit(shortRequest(5, 0), options(1000)), quint64(2));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
        QVERIFY(recorder->events().contains(QStringLiteral("transactionTimedOut(1,0)")));
        // 0x85 is polling address 5 with the top bit set, which proves that the answer belongs to
        // the second request.
        QCOMPARE(recorder->completedFrames().first().address, hex("85"));
    }

    void deviceVanishing()
    {
        simulator->setFault(1, HartSimFault::silence());
        // Time-outs of 5000 ms keep both requests pending, so their end comes from the lost line
        // and not from a time-out.
        QCOMPARE(service->submit(shortRequest(0, 1), options(5000)), quint64(1));
        QCOMPARE(service->submit(shortRequest(0, 2), options(5000)), quint64(2));
        // Wait until the first request has reached the device. The second is still queued, so one
        // request in flight and one unsent are covered.
        QTRY_COMPARE(simulator->requests().size(), 1);
        // Drops the events of submitting and sending, leaving the list below with the effects of
        // the loss alone.
        recorder->clear();
        simulator->stop();
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionFailed")), 2);
        // The queue is emptied in one step before the failures are signalled in order of
        // submission. Both requests fail with the same text, whether sent or not.
        QCOMPARE(recorder->events(), (QStringList {
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,1,HART 传输已断开)"),
            QStringLiteral("transactionFailed(2,2,HART 传输已断开)"),
        }));
        QString error;
        // A request submitted after the loss is refused at once with id 0 and a message of its
        // own, and never enters the queue.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));
    }

    // On a paced line, command 9 with eight slots takes most of the default time-out on the wire.
    void pacedLineLongAnswerWithTheDefaultTimeoutAlwaysCompletes()
    {
        pacedCommand9Device();
        const QByteArray request = command9Request(simulator->uniqueAddress());
        const QByteArray answer = simulator->answerFor(HartSimFrameDecoder().append(request).first());
        // 5 preambles + 1 delimiter + 5 address + 1 command + 1 byte count + 8 slot codes + 1
        // check byte = 22.
        QCOMPARE(request.size(), 22);
        QCOMPARE(answer.size(), 83);
        // Both frames together take 962 ms on the wire, close to the default time-out.
        const int onTheWireMs = wireTimeMs(int(request.size() + answer.size()));
        // (22 + 83) * 11 * 1000 / 1200 = 962.5, rounded down.
        QCOMPARE(onTheWireMs, 962);

        QElapsedTimer sinceWrite;
        QList<qint64> answeredAfterMs;
        // start() begins again from zero at each write, so one timer serves all the tries.
        connect(service.get(), &HartCommunicationService::requestTransmitted, this, [&]() { sinceWrite.start(); });
        connect(service.get(), &HartCommunicationService::transactionCompleted, this,
                [&]() { answeredAfterMs << sinceWrite.elapsed(); });

        constexpr int tries = 20;
        for (int attempt = 1; attempt <= tries; ++attempt) {
            QString error;
            QCOMPARE(service->submit(request, HartTransactionOptions(), &error), quint64(attempt));
            // This ends however the transaction ends, so a time-out is caught by the count right
            // below instead of after the 5000 ms wait.
            QTRY_VERIFY_WITH_TIMEOUT(!service->hasTransaction(quint64(attempt)), 5000);
            QCOMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 0);
            QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
            // Counts are never reset between tries, so the number of completions has to equal the
            // number of tries so far.
            QCOMPARE(recorder->count(QStringLiteral("transactionCompleted")), attempt);
            QCOMPARE(recorder->completedFrames().last().rawBytes, answer);
        }
        // The line really was paced: no answer came before its bytes could have crossed it.
        QCOMPARE(answeredAfterMs.size(), tries);
        for (qint64 elapsed : std::as_const(answeredAfterMs))
            QVERIFY2(elapsed >= onTheWireMs, qPrintable(QString::number(elapsed)));
        // As many requests as tries: none was sent twice.
        QCOMPARE(simulator->requests().size(), tries);
    }

    void pacedLineSilentDeviceTimesOutAfterTheTimeoutAndNotBefore()
    {
        pacedCommand9Device();
        // No count is given here; the one request sent in this test must stay unanswered.
        simulator->setFault(9, HartSimFault::silence());
        QElapsedTimer sinceWrite;
        // -1 means not timed out yet, which the wait below tests for.
        qint64 timedOutAfterMs = -1;
        connect(service.get(), &HartCommunicationService::requestTransmitted, this, [&]() { sinceWrite.start(); });
        connect(service.get(), &HartCommunicationService::transactionTimedOut, this,
                [&]() { timedOutAfterMs = sinceWrite.elapsed(); });

        QCOMPARE(service->submit(command9Request(simulator->uniqueAddress()), HartTransactionOptions()), quint64(1));
        QTRY_VERIFY_WITH_TIMEOUT(timedOutAfterMs >= 0, 5000);
        // The lower bound counts from the write signal, not from submit, so time spent in the
        // queue cannot hide a time-out that comes too early.
        QVERIFY2(timedOutAfterMs >= HartTransactionOptions().timeoutMs, qPrintable(QString::number(timedOutAfterMs)));
        // Nothing was arriving, so nothing held the time-out back.
        QVERIFY2(timedOutAfterMs < HartTransactionOptions().timeoutMs + 500, qPrintable(QString::number(timedOutAfterMs)));
        QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
        QCOMPARE(simulator->requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSerialEndToEnd)
#include "test_serial_end_to_end.moc"
