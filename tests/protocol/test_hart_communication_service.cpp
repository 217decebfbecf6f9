// The transaction service over the fake transport: queue, matching, time-outs, delayed answers,
// quiet period, lease and cancellation, each checked through the one ordered signal log.

#include "fake_hart_transport.h"
#include "hart_communication_service.h"
#include "hart_service_recorder.h"
#include "hart_sim_frame_codec.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Decodes the frame literals used throughout the tests. Literals split in two, such as "...0000"
// "84", are joined by the compiler first; the split merely sets the check byte apart for the
// reader.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A master request in the short form to a polling address, five preambles.
QByteArray shortRequest(quint8 pollingAddress, quint8 command, const QByteArray& data = QByteArray())
{
    // The 0x80 bit in the address byte marks the primary master. For polling address 0 and command
    // 0 without data this gives 02 80 00 00 after the preambles, and the check byte is their XOR,
    // 82, which are the same bytes as in command0ToAddress0.
    return hartSimEncodeFrame(0x02, QByteArray(1, char(0x80 | pollingAddress)), command, data, 5);
}

QByteArray longRequest(const QByteArray& uniqueAddress, quint8 command, const QByteArray& data = QByteArray())
{
    QByteArray address = uniqueAddress;
    // The top two bits of the first address byte are flags and not part of the device's identity,
    // so they are cleared before the master bit is set. With A606123456, A6 & 3F is 26 and 26 | 80
    // is A6 again.
    address[0] = char((quint8(address.at(0)) & 0x3F) | 0x80);
    return hartSimEncodeFrame(0x82, address, command, data, 5);
}

// A slave answer: response code, device status, payload.
QByteArray answer(const QByteArray& address, quint8 command, quint8 code, const QByteArray& payload = QByteArray())
{
    QByteArray data;
    // These two bytes come before any payload and count towards the frame's data length, so an
    // answer without payload announces 2 data bytes. The "one data byte" row in
    // responseMatching_data builds its frame by hand because this helper cannot leave one out.
    data.append(char(code));
    data.append(char(0x00));
    data.append(payload);
    // The address length alone selects the form: five bytes give the long-frame delimiter 86, one
    // byte the short-frame delimiter 06. Callers therefore never state the frame form separately.
    const quint8 delimiter = address.size() == 5 ? 0x86 : 0x06;
    return hartSimEncodeFrame(delimiter, address, command, data, 2);
}

QByteArray shortAnswer(quint8 addressByte, quint8 command, quint8 code = 0, const QByteArray& payload = QByteArray())
{
    return answer(QByteArray(1, char(addressByte)), command, code, payload);
}

// A test that names just the time-out gets up to 20 resends, 300 ms apart. Tests about resends
// pass an interval of 1 ms to stay fast, or 1000 ms to keep a resend pending while they look at
// it.
HartTransactionOptions options(int timeoutMs, int maxDelayedRetries = 20, int retryIntervalMs = 300)
{
    HartTransactionOptions result;
    result.timeoutMs = timeoutMs;
    result.maxDelayedRetries = maxDelayedRetries;
    result.retryIntervalMs = retryIntervalMs;
    return result;
}

// Check byte: 02 ^ 80 ^ 00 ^ 00 = 82. The row "bad check byte" uses the same frame ending in 83.
const QByteArray command0ToAddress0 = hex("FFFFFFFFFF0280000082");
// Nine bytes: two preambles, delimiter 06, address 80, command 00, length 02, response code 00,
// device status 00, and check byte 06 ^ 80 ^ 00 ^ 02 = 84. Tests cut it with left() and mid(), so
// a change of its length or layout moves their cutting points; left(5), for example, ends just
// after the command byte.
const QByteArray command0Answer = hex("FFFF068000020000" "84");

} // namespace

// Drives one service through a fake transport that records writes and injects received bytes, and
// compares the signals as text in the recorder's single list. Because that list holds the signals
// in emission order, a test can assert the sequence between different signals as well as their
// arguments. In the recorded text the first number of a transaction signal is the transaction
// identifier; the second, where there is one, is the command number.
class TestHartCommunicationService : public QObject
{
    Q_OBJECT

private:
    // The service holds a raw pointer to the transport and the recorder listens to the service, so
    // the three are declared in the order in which they depend on one another.
    std::unique_ptr<FakeHartTransport> transport;
    std::unique_ptr<HartCommunicationService> service;
    std::unique_ptr<HartServiceRecorder> recorder;

    QTimer* timer(const char* name) const
    {
        // The service's timers are reached by object name, which makes those names part of what
        // the tests depend on: renaming a timer in the service breaks each test that asks for it.
        QTimer* found = service->findChild<QTimer*>(QLatin1String(name));
        Q_ASSERT(found);
        return found;
    }

    // Submits and waits until the request is on the wire; returns its identifier.
    quint64 submitAndWrite(const QByteArray& request, const HartTransactionOptions& opts = HartTransactionOptions(),
                           quint64 leaseId = 0)
    {
        // The count is taken before submit so that the wait below works in the middle of a test
        // too, after earlier requests have been written.
        const int before = transport->writeCount();
        QString error;
        const quint64 id = service->submit(request, opts, &error, leaseId);
        if (id == 0)
            qWarning("submit refused: %s", qPrintable(error));
        // The wait runs the event loop, which the service needs for its pump. Timers of the
        // service can fire meanwhile, so with a very short time-out the transaction may already be
        // over on return. A refusal or a missing write gives a warning here and the test goes on
        // to its own checks.
        if (!QTest::qWaitFor([&]() { return transport->writeCount() > before; }, 2000))
            qWarning("request was not written");
        return id;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row. Every row thus
    // starts with a new service whose identifiers begin at 1, and the literal identifiers in the
    // expected logs rely on that.
    void init()
    {
        transport = std::make_unique<FakeHartTransport>();
        // Opened before the service exists, so the log starts empty and no test has to discard
        // signals from the connection itself.
        transport->setOpen(true);
        service = std::make_unique<HartCommunicationService>(transport.get());
        // Connected before anything a test connects itself. Qt calls directly connected slots in
        // connection order, so a signal is already in the log when a test's own slot for it runs;
        // lineThatDoesNotGoQuiet and cancelAll depend on this.
        recorder = std::make_unique<HartServiceRecorder>(service.get());
    }

    // Takes the objects down in reverse order of dependence. It also runs after a failed check has
    // left a test early, and a test that has already reset one of the pointers does no harm, since
    // resetting an empty unique_ptr does nothing.
    void cleanup()
    {
        recorder.reset();
        service.reset();
        transport.reset();
    }

    void identifiersCountFromOneAndRefusalsConsumeNone()
    {
        // A non-empty start value shows that a successful submit clears the error text instead of
        // leaving the old one.
        QString error = QStringLiteral("stale");
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(1));
        QVERIFY(error.isEmpty());
        QCOMPARE(service->submit(hex("00"), HartTransactionOptions(), &error), quint64(0));
        // The refused request in between returned 0 and used up no number, so this one is 2 and
        // not 3. The event loop has not run yet, so both accepted requests are still queued when
        // they are counted below.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(2));
        QVERIFY(service->hasTransaction(1));
        QVERIFY(service->hasTransaction(2));
        QVERIFY(!service->hasTransaction(0));
        QVERIFY(!service->hasTransaction(3));
        QCOMPARE(service->transactionCount(), 2);
    }

    void submitRefusesAnythingButOneValidRequest_data()
    {
        // Each row breaks one condition and leaves the rest of the frame intact, so that a refusal
        // can be traced to that condition. The ACK and the burst frame, for instance, have correct
        // check bytes (the burst: 01 ^ 80 ^ 00 ^ 02 = 83) and are refused for their type.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("stray byte before the preambles") << (hex("00") + command0ToAddress0);
        QTest::newRow("two frames back to back") << (command0ToAddress0 + command0ToAddress0);
        QTest::newRow("ACK frame") << command0Answer;
        QTest::newRow("burst frame") << hex("FFFF018000020000" "83");
        QTest::newRow("bad check byte") << hex("FFFFFFFFFF0280000083");
        // Announces three data bytes but carries two, AA and BB, and no check byte.
        QTest::newRow("incomplete frame") << hex("FFFFFFFFFF02800003AABB");
        // The extra FF could be the first preamble of another frame; a request must end exactly at
        // its check byte.
        QTest::newRow("trailing byte") << (command0ToAddress0 + hex("FF"));
        QTest::newRow("single preamble") << hex("FF0280000082");
    }

    void submitRefusesAnythingButOneValidRequest()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QCOMPARE(service->submit(bytes, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("提交给事务服务的数据不是单个有效 HART STX 请求帧"));
        QCOMPARE(service->transactionCount(), 0);
        // A refusal is reported through the return value and the error text alone. No signal is
        // emitted, so a caller must not wait for transactionFailed.
        QVERIFY(recorder->events().isEmpty());
    }

    void submitNeedsAnOpenTransport()
    {
        transport->setOpen(false);
        QString error;
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));
        // The connection is checked for leases as well, with the same text as for submit.
        QCOMPARE(service->acquireExclusiveLease(QStringLiteral("写入"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));

        // A service without any transport answers in the same way as one whose transport is
        // closed, so callers need no separate case for a null pointer.
        HartCommunicationService orphan(nullptr);
        QCOMPARE(orphan.submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));
        QCOMPARE(orphan.acquireExclusiveLease(QStringLiteral("写入"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));
    }

    void transportDestroyedBehavesAsClosed()
    {
        service->submit(command0ToAddress0, HartTransactionOptions());
        // The transport goes away while the request is queued and before the event loop has run,
        // so the pump has not yet touched the request. The service must notice by itself that its
        // pointer is no longer valid.
        transport.reset();
        QString error;
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));
        // The pump finds no transport and fails what was queued.
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionFailed")), 1);
        // The text says "not connected", the same as a refused submit gets. A port that closes
        // with a notification fails its requests with a different text, "disconnected"; see
        // transportLossFailsEverything.
        QCOMPARE(recorder->events().last(), QStringLiteral("transactionFailed(1,0,HART 传输未连接)"));
        QCOMPARE(service->transactionCount(), 0);
    }

    void acceptedSubmitActivationAndCompletion()
    {
        QString error;
        const quint64 id = service->submit(command0ToAddress0, HartTransactionOptions(), &error);
        QCOMPARE(id, quint64(1));
        // The pump runs on the event loop, never inside submit.
        QCOMPARE(recorder->take(), QStringList {QStringLiteral("queueDepthChanged(1)")});
        QCOMPARE(transport->writeCount(), 0);

        // The depth counts the active transaction along with the queued ones. Activation therefore
        // announces 1 again instead of 0, and the depth falls to 0 with the end of the
        // transaction.
        QTRY_COMPARE(transport->writeCount(), 1);
        QCOMPARE(transport->lastWrite(), command0ToAddress0);
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(1,0)"),
            QStringLiteral("requestTransmitted(1,0,0)"),
        }));
        QVERIFY(timer("responseTimer")->isActive());
        // The interval comes from default-constructed options, so this pins the default response
        // time-out of 1000 ms.
        QCOMPARE(timer("responseTimer")->interval(), 1000);

        // The answer arrives in two chunks; the first leaves bytes pending.
        transport->inject(command0Answer.left(4));
        QVERIFY(recorder->events().isEmpty());
        QVERIFY(timer("incompleteFrameTimer")->isActive());
        // The first chunk was FF FF 06 80; this one brings 00 02 00 00 84. The parser keeps its
        // bytes from one chunk to the next, and once the frame is whole both the gap timer and the
        // response timer must be stopped, or they would fire for a transaction that has ended.
        transport->inject(command0Answer.mid(4));
        QVERIFY(!timer("incompleteFrameTimer")->isActive());
        QVERIFY(!timer("responseTimer")->isActive());
        // The frame is shown to observers first and under the transaction's identifier; then the
        // depth drops and the completion follows. A slot on transactionCompleted can therefore
        // rely on the transaction being gone from the count.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(1)"),
        }));
        QCOMPARE(recorder->completedFrames().size(), 1);
        QCOMPARE(recorder->completedFrames().first().rawBytes, command0Answer);
        QVERIFY(!service->hasTransaction(id));
        // An answered request leaves a line that is known to be free, so no pause is owed.
        // Time-outs, failures and cancellations of an active request do start one.
        QVERIFY(!timer("quietPeriodTimer")->isActive());
    }

    void nextRequestFollowsCompletionWithoutQuietPeriod()
    {
        service->submit(command0ToAddress0, HartTransactionOptions());
        service->submit(shortRequest(0, 1), HartTransactionOptions());
        QTRY_COMPARE(transport->writeCount(), 1);
        // Only one request is on the wire at a time.
        QTest::qWait(20);
        QCOMPARE(transport->writeCount(), 1);
        transport->inject(command0Answer);
        QTRY_COMPARE(transport->writeCount(), 2);
        QCOMPARE(transport->lastWrite(), shortRequest(0, 1));
    }

    void firstWriteFailure_data()
    {
        QTest::addColumn<QString>("transportText");
        QTest::addColumn<QString>("message");
        QTest::newRow("transport text") << QStringLiteral("写入被拒绝") << QStringLiteral("写入被拒绝");
        // When the transport gives no reason, the service puts in its own text, so the failure
        // message is never empty in these two cases.
        QTest::newRow("no text") << QString() << QStringLiteral("HART 请求发送失败");
    }

    void firstWriteFailure()
    {
        QFETCH(QString, transportText);
        QFETCH(QString, message);
        // Refuses just the first write, so that the second request shows what happens after a
        // failure.
        transport->refuseWrites(1, transportText);
        service->submit(command0ToAddress0, HartTransactionOptions());
        service->submit(shortRequest(0, 1), HartTransactionOptions());
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionFailed")), 1);
        // The two submits give depths 1 and 2, and the activation gives 2 again. The request has
        // been started but never reaches the line, so there is no requestTransmitted before the
        // depth falls to 1 and the failure is reported.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(2)"),
            QStringLiteral("queueDepthChanged(2)"),
            QStringLiteral("transactionStarted(1,0)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionFailed(1,0,%1)").arg(message),
        }));
        // A failed request is followed by the quiet period before the next one goes out.
        QVERIFY(timer("quietPeriodTimer")->isActive());
        // A refused write is not counted as a write, so the count rises to 1 only with the second
        // request.
        QCOMPARE(transport->writeCount(), 0);
        QTRY_COMPARE(transport->writeCount(), 1);
        QCOMPARE(transport->lastWrite(), shortRequest(0, 1));
    }

    void cancelFromTransactionStartedWritesNothing()
    {
        // The slot cancels the transaction from inside the signal, between its start and its
        // write. The pump must look again after emitting whether the transaction still exists;
        // otherwise it would send a request that has already been reported as failed.
        connect(service.get(), &HartCommunicationService::transactionStarted, this,
                [this](quint64 id) { service->cancel(id, QStringLiteral("页面已关闭")); });
        service->submit(command0ToAddress0, HartTransactionOptions());
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionFailed")), 1);
        QCOMPARE(transport->writeAttempts(), 0);
        QCOMPARE(recorder->events(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(1,0)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,0,页面已关闭)"),
        }));
        QVERIFY(!timer("responseTimer")->isActive());
    }

    void timeout_data()
    {
        // The bytes that have arrived when the time-out comes, none or an unfinished frame. The
        // unfinished one ends after its length byte.
        QTest::addColumn<QByteArray>("partial");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing received") << QByteArray() << QStringList {
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionTimedOut(1,0)"),
        };
        QTest::newRow("partial frame pending") << hex("FFFF06800002") << QStringList {
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("incompleteFrameObserved(FF FF 06 80 00 02)"),
            QStringLiteral("traceIncompleteFrameObserved(FF FF 06 80 00 02,1)"),
            QStringLiteral("transactionTimedOut(1,0)"),
        };
    }

    void timeout()
    {
        QFETCH(QByteArray, partial);
        QFETCH(QStringList, expected);
        submitAndWrite(command0ToAddress0, options(40));
        recorder->clear();
        // With a partial frame pending, the outcome comes later than the 40 ms: the service first
        // waits for the frame in progress until the inter-frame gap has passed. The polling wait
        // below covers both rows.
        transport->inject(partial);
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        // The pending bytes are reported after the transaction has left the count but still under
        // its identifier, and before the time-out itself. A listener on the time-out thus already
        // has what was received.
        QCOMPARE(recorder->take(), expected);
        // Never resent after a time-out.
        QCOMPARE(transport->writeCount(), 1);
        QVERIFY(timer("quietPeriodTimer")->isActive());
        QVERIFY(!timer("incompleteFrameTimer")->isActive());
    }

    void lateAnswerIsTracedAndExtendsTheQuietPeriod()
    {
        const quint64 first = submitAndWrite(command0ToAddress0, options(20));
        service->submit(command0ToAddress0, HartTransactionOptions());
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        QTimer* quiet = timer("quietPeriodTimer");
        QVERIFY(quiet->isActive());
        // At least 100 ms of the 350 ms must have gone by. Only then does the later check for more
        // than 300 ms prove a restart; straight after the time-out that value would be reached
        // without one.
        QTRY_VERIFY(quiet->remainingTime() < 250);
        recorder->clear();

        transport->inject(command0Answer);
        // Observed with the timed-out transaction's id; completes nothing; the period restarts.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(%1)").arg(first),
        }));
        QVERIFY(quiet->remainingTime() > 300);
        QCOMPARE(transport->writeCount(), 1);

        // A frame that does not match the late transaction does not extend the period.
        transport->inject(shortAnswer(0x05, 0));
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(0)"),
        }));

        // The second request had to wait through the restarted period. When it goes out, the limit
        // timer must have stopped along with the quiet timer, as a limit left running would later
        // act on a line in normal use.
        QTRY_COMPARE(transport->writeCount(), 2);
        QVERIFY(!quiet->isActive());
        QVERIFY(!timer("quietPeriodLimitTimer")->isActive());
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionStarted(2,0)"),
            QStringLiteral("requestTransmitted(2,0,0)"),
        }));
    }

    // The quiet period lasts at most one response time-out (of the request whose failure began
    // it) beyond its ordinary 350 ms, and never less than twice those 350 ms.
    void quietPeriodLimitFollowsTheResponseTimeout_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("limitMs");
        // The limit is the larger of 700 ms and 350 ms plus the time-out. A time-out of 200 gives
        // 550 and is raised to 700, 350 gives exactly 700, and 1000 gives 1350.
        QTest::newRow("shortest time-out") << 5 << 700;
        QTest::newRow("shorter than the quiet period") << 200 << 700;
        QTest::newRow("the quiet period") << 350 << 700;
        QTest::newRow("default") << 1000 << 1350;
        QTest::newRow("DD METHOD step") << 4000 << 4350;
        // The time-out is clamped to 60000 ms before it enters the sum, so the result is 60350 and
        // not 90350. The shortest row is clamped as well, from 5 to 10, but stays far below the
        // 700 ms floor.
        QTest::newRow("longest time-out") << 90000 << 60350;
    }

    void quietPeriodLimitFollowsTheResponseTimeout()
    {
        QFETCH(int, timeoutMs);
        QFETCH(int, limitMs);
        // An answered request leaves neither a quiet period nor its limit.
        const quint64 answered = submitAndWrite(command0ToAddress0, options(5000));
        transport->inject(command0Answer);
        QVERIFY(!service->hasTransaction(answered));
        QVERIFY(!timer("quietPeriodTimer")->isActive());
        QVERIFY(!timer("quietPeriodLimitTimer")->isActive());

        // A cancellation begins the quiet period at once (for the shortest time-outs the time-out
        // may come first, and begins it the same way).
        const quint64 id = submitAndWrite(command0ToAddress0, options(timeoutMs));
        service->cancel(id, QString());
        QVERIFY(timer("quietPeriodTimer")->isActive());
        QTimer* limit = timer("quietPeriodLimitTimer");
        QVERIFY(limit->isActive());
        QVERIFY(limit->isSingleShot());
        // The interval is compared rather than the time left, so the result does not depend on how
        // quickly the test gets here.
        QCOMPARE(limit->interval(), limitMs);
        // Cancelling everything keeps a running quiet period, and its limit with it.
        service->cancelAll(QString());
        QVERIFY(limit->isActive());
        // A closed port owes no quiet period.
        transport->setOpen(false);
        QVERIFY(!limit->isActive());
        QVERIFY(!timer("quietPeriodTimer")->isActive());
    }

    // A line that does not go quiet after a time-out holds the next request no longer than the
    // limit (700 ms here): what the parser holds is reported as an incomplete frame of the request
    // that timed out, and the next request fails with a message that says why. If the line carries
    // only bytes that are no answer, the request after it goes out at once although the line still
    // carries them; if it carries frames or the start of one, every queued request fails and the
    // line stays closed until it is quiet.
    void lineThatDoesNotGoQuiet_data()
    {
        QTest::addColumn<QByteArray>("chunk");    // sent every `everyMs` from the time-out on
        QTest::addColumn<int>("everyMs");
        QTest::addColumn<QString>("reported");   // the incomplete frame reported at the limit
        QTest::addColumn<bool>("prefixOnly");    // `reported` is only the start of it
        QTest::addColumn<bool>("framesOnLine");  // the line carries a frame or the start of one

        // One preamble every 100 ms keeps restarting the 350 ms pause, so it would never end by
        // itself. How many have arrived at the limit depends on timing, hence only the start of
        // the report is compared.
        QTest::newRow("trailing preamble trickle")
            << hex("FF") << 100 << QStringLiteral("FF FF FF") << true << false;
        // Eight preambles every 20 ms come to about 280 bytes in 700 ms, yet the expected report
        // has exactly 32 (31 times "FF " and a last "FF"). What is held of an endless run of
        // preambles is thus bounded, and the exact text can be compared.
        QTest::newRow("preambles without end") << hex("FFFFFFFFFFFFFFFF") << 20
                                               << (QStringLiteral("FF ").repeated(31) + QStringLiteral("FF")) << false
                                               << false;
        // The test first sends a header announcing 255 data bytes. One byte every 60 ms adds about
        // a dozen until the limit, so the frame stays unfinished throughout.
        QTest::newRow("a frame that never completes")
            << hex("11") << 60 << QStringLiteral("FF FF 06 80 00 FF 11 11") << true << true;
        // Whole answers every 200 ms each restart the 350 ms pause. Nothing is left unfinished
        // between them, so no incomplete frame is reported, but the line does carry frames and
        // stays closed.
        QTest::newRow("late matching answers") << command0Answer << 200 << QString() << false << true;
    }

    void lineThatDoesNotGoQuiet()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(int, everyMs);
        QFETCH(QString, reported);
        QFETCH(bool, prefixOnly);
        QFETCH(bool, framesOnLine);

        // Assumed here and checked below against the value submitAndWrite returns.
        const quint64 first = 1; // connected before the request goes out: its time-out comes soon
        QElapsedTimer sinceTimeout;
        QTimer line;
        line.setInterval(everyMs);
        connect(&line, &QTimer::timeout, this, [&]() { transport->inject(chunk); });
        // The noise starts from inside the time-out signal, so that there is no silent stretch
        // before it and sinceTimeout runs from the moment at which the quiet period begins.
        connect(service.get(), &HartCommunicationService::transactionTimedOut, this, [&](quint64 id) {
            if (id != first)
                return;
            sinceTimeout.start();
            // Applies to the row with 11 as its chunk. The bytes FF FF 06 80 00 FF are the start
            // of an answer, so each 11 that follows is taken as data of that frame and not as a
            // stray byte.
            if (chunk.size() == 1 && chunk != hex("FF"))
                transport->inject(hex("FFFF068000FF")); // the head of a frame of 255 data bytes
            line.start();
        });
        // What the service looks like when the failure is reported.
        qint64 heldMs = -1;
        QStringList atLimit;
        int writesAtLimit = -1;
        bool quietAtLimit = true;
        bool limitTimerAtLimit = true;
        // Takes the state inside the signal, because once control is back in the event loop the
        // pump may have written the next request and changed it. If several requests fail, each
        // call overwrites the last, so the values are those at the final failure.
        connect(service.get(), &HartCommunicationService::transactionFailed, this, [&]() {
            heldMs = sinceTimeout.elapsed();
            atLimit = recorder->events();
            writesAtLimit = transport->writeCount();
            quietAtLimit = timer("quietPeriodTimer")->isActive();
            limitTimerAtLimit = timer("quietPeriodLimitTimer")->isActive();
        });
        QCOMPARE(submitAndWrite(command0ToAddress0, options(20)), first);
        const quint64 second = service->submit(shortRequest(0, 1), HartTransactionOptions());
        const quint64 third = service->submit(shortRequest(0, 2), HartTransactionOptions());
        QTRY_VERIFY_WITH_TIMEOUT(heldMs >= 0, 3000);
        // The expected limit is 700 ms: the time-out of 20 ms plus 350 is below the floor. The
        // lower bound allows for 10 ms of timer tolerance, and the upper one leaves room for a
        // busy machine.
        QVERIFY2(heldMs >= 690 && heldMs < 1000, qPrintable(QString::number(heldMs)));
        // The line is still noisy, so the failure came from the limit and not from silence.
        QVERIFY(line.isActive());

        if (framesOnLine) {
            // The limit, in emission order: the queue empties, the bytes are reported, every queued
            // request fails; nothing was written, and the line stays closed for another limit.
            atLimit = atLimit.mid(atLimit.lastIndexOf(QStringLiteral("queueDepthChanged(0)")));
            const QString message = QStringLiteral("HART 线路 700 ms 内未静默，请求未发送");
            QCOMPARE(atLimit.size(), reported.isEmpty() ? 3 : 5);
            QCOMPARE(atLimit.at(atLimit.size() - 2), QStringLiteral("transactionFailed(%1,1,%2)").arg(second).arg(message));
            QCOMPARE(atLimit.last(), QStringLiteral("transactionFailed(%1,2,%2)").arg(third).arg(message));
            if (!reported.isEmpty())
                QVERIFY2(atLimit.at(1).mid(int(qstrlen("incompleteFrameObserved("))).startsWith(reported),
                         qPrintable(atLimit.at(1)));
            QCOMPARE(writesAtLimit, 1);
            // Both timers run again after the failure: the service goes on waiting for silence,
            // and a request submitted from now on is held back by a new limit.
            QVERIFY(quietAtLimit);
            QVERIFY(limitTimerAtLimit);

            // Once the line falls silent, the queue moves on.
            QTest::qWait(200);
            QCOMPARE(transport->writeCount(), 1);
            line.stop();
            // The third request has already failed, so a write of this same command can come only
            // from the fourth. It is submitted once the noise has stopped and goes out when the
            // pause has run its full length.
            const quint64 fourth = service->submit(shortRequest(0, 2), HartTransactionOptions());
            QTRY_COMPARE_WITH_TIMEOUT(transport->writeCount(), 2, 2000);
            QCOMPARE(transport->lastWrite(), shortRequest(0, 2));
            transport->inject(shortAnswer(0x80, 2));
            QCOMPARE(recorder->events().last(), QStringLiteral("transactionCompleted(%1)").arg(fourth));
            QCOMPARE(recorder->count(QStringLiteral("transactionFailed")), 2);
            QCOMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
            return;
        }

        // The limit, in emission order: the queue shrinks, the bytes are reported, the next
        // request fails; nothing of it was written, and no quiet period follows.
        atLimit = atLimit.mid(atLimit.lastIndexOf(QStringLiteral("queueDepthChanged(1)")));
        QCOMPARE(atLimit.last(), QStringLiteral("transactionFailed(%1,1,HART 线路 700 ms 内未静默，请求未发送)").arg(second));
        if (reported.isEmpty()) {
            QCOMPARE(atLimit.size(), 2);
            QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
        } else {
            QCOMPARE(atLimit.size(), 4);
            // The text after the opening bracket, with the closing bracket still at its end. That
            // is why the exact comparison appends one, and why the trace line below drops the last
            // character before adding the identifier.
            const QString bytes = atLimit.at(1).mid(int(qstrlen("incompleteFrameObserved(")));
            QVERIFY2(prefixOnly ? bytes.startsWith(reported) : bytes == reported + QLatin1Char(')'),
                     qPrintable(atLimit.at(1)));
            // The bytes are traced under the request that timed out, not under the one that fails
            // now, since they arrived in reply to the former.
            QCOMPARE(atLimit.at(2), QStringLiteral("traceIncompleteFrameObserved(%1,%2)")
                                        .arg(bytes.chopped(1)).arg(first));
        }
        QCOMPARE(writesAtLimit, 1);
        QVERIFY(!quietAtLimit);
        QVERIFY(!limitTimerAtLimit);

        // The queue moves on while the line still carries bytes.
        QTRY_COMPARE(transport->writeCount(), 2);
        QCOMPARE(transport->lastWrite(), shortRequest(0, 2));
        // Another quiet period would have cost at least 350 ms, so going out within 100 ms of the
        // failure shows that there was none.
        QVERIFY2(sinceTimeout.elapsed() < heldMs + 100, qPrintable(QString::number(sinceTimeout.elapsed())));
        // The answer is recognised although preambles keep arriving before it; extra ones in front
        // of a frame do not spoil it.
        transport->inject(shortAnswer(0x80, 2));
        QCOMPARE(recorder->events().last(), QStringLiteral("transactionCompleted(%1)").arg(third));
        QCOMPARE(recorder->count(QStringLiteral("transactionFailed")), 1);
        QCOMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        line.stop();
    }

    // With nothing queued at the limit the bytes are reported all the same, and a request that
    // comes after goes out at once.
    void lineThatDoesNotGoQuietWithNothingQueued()
    {
        const quint64 first = submitAndWrite(command0ToAddress0, options(20));
        QTimer line;
        line.setInterval(100);
        connect(&line, &QTimer::timeout, this, [&]() { transport->inject(hex("FF")); });
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        line.start();
        // The trace signal is the last one emitted at the limit, so waiting for it means that the
        // other signals are in the log too.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("traceIncompleteFrameObserved")) == 1, 3000);
        QVERIFY(recorder->events().last().startsWith(QStringLiteral("traceIncompleteFrameObserved(FF FF")));
        QVERIFY(recorder->events().last().endsWith(QStringLiteral(",%1)").arg(first)));
        // The pause has ended although the line still carries bytes. With an empty queue there is
        // no request to fail, and the count of failures stays at 0.
        QVERIFY(!timer("quietPeriodTimer")->isActive());
        QCOMPARE(recorder->count(QStringLiteral("transactionFailed")), 0);
        service->submit(shortRequest(0, 1), HartTransactionOptions());
        QTRY_COMPARE(transport->writeCount(), 2);
        line.stop();
    }

    void quietPeriodLastsWhileBytesArePending()
    {
        submitAndWrite(command0ToAddress0, options(20));
        service->submit(command0ToAddress0, HartTransactionOptions());
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        // A partial frame arrives during the quiet period: the request waits until it has been
        // given up (incomplete-frame report) and the period has ended.
        transport->inject(hex("FFFF068000"));
        // The partial frame is given up when the inter-frame gap has passed. This happens before
        // the limit of 700 ms, so it is the ordinary report and not the one made at the limit.
        QTRY_COMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 1);
        QCOMPARE(transport->writeCount(), 1);
        // Identifier 0: no transaction was active when the bytes were given up. This differs from
        // the report at the limit, which names the request that timed out.
        QCOMPARE(recorder->events().last(), QStringLiteral("traceIncompleteFrameObserved(FF FF 06 80 00,0)"));
        QTRY_COMPARE(transport->writeCount(), 2);
    }

    void incompleteFrameTimeoutKeepsTheTransactionWaiting()
    {
        // The time-out is much longer than the inter-frame gap, so the gap expires first and the
        // transaction is still waiting when the bytes are dropped.
        submitAndWrite(command0ToAddress0, options(5000));
        recorder->clear();
        transport->inject(hex("FFFF0680"));
        QTRY_COMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 1);
        // Giving up a partial frame changes neither the depth nor the state of the transaction; it
        // is traced under identifier 1 because that transaction is the active one.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("incompleteFrameObserved(FF FF 06 80)"),
            QStringLiteral("traceIncompleteFrameObserved(FF FF 06 80,1)"),
        }));
        QVERIFY(service->hasTransaction(1));
        // The dropped bytes are gone: a whole answer now completes the transaction.
        transport->inject(command0Answer);
        QCOMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
    }

    void serviceTimersArePrecise()
    {
        // Coarse timers may fire 5 % early, which cuts off long answers on a 1200-baud line.
        const QList<QTimer*> timers = service->findChildren<QTimer*>();
        // The number is fixed so that a timer added to the service fails this test until the count
        // is adapted. The six are the ones the tests here look up by name.
        QCOMPARE(timers.size(), 6);
        for (const QTimer* serviceTimer : timers)
            QVERIFY2(serviceTimer->timerType() == Qt::PreciseTimer, qPrintable(serviceTimer->objectName()));
    }

    void answerStillArrivingAtTheTimeout_data()
    {
        // Bytes before the time-out, bytes after it (none: the line falls silent), and the outcome.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("expected");

        // Split after the command byte: FF FF 06 80 00 arrives in time, and 02 00 00 84 after the
        // time-out.
        QTest::newRow("the answer completes") << command0Answer.left(5) << command0Answer.mid(5) << QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(1)"),
        };
        QTest::newRow("the answer stops short") << command0Answer.left(5) << QByteArray() << QStringList {
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("incompleteFrameObserved(FF FF 06 80 00)"),
            QStringLiteral("traceIncompleteFrameObserved(FF FF 06 80 00,1)"),
            QStringLiteral("transactionTimedOut(1,0)"),
        };
        // A complete and valid answer from polling address 5. It ends the wait for the frame in
        // progress without answering the request.
        const QByteArray foreign = shortAnswer(0x05, 0);
        QTest::newRow("the frame is not the answer") << foreign.left(5) << foreign.mid(5) << QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(0)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionTimedOut(1,0)"),
        };
        // Empty values mark this row; the test picks its own bytes and checks for it, and does not
        // use `expected`.
        QTest::newRow("a delayed answer to a command that may answer late")
            << QByteArray() << QByteArray() << QStringList {};
    }

    void answerStillArrivingAtTheTimeout()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, expected);

        // The one row without early bytes selects the delayed case. It needs command 22 because
        // command 1 with the same code is simply completed, as
        // delayedCodeOfAnOrdinaryCommandCompletes shows.
        const bool delayed = before.isEmpty();
        const QByteArray request = delayed ? shortRequest(0, 22, QByteArray(32, 'T')) : command0ToAddress0;
        const QByteArray delayedAnswer = shortAnswer(0x80, 22, 33);
        submitAndWrite(request, options(40));
        recorder->clear();
        transport->inject(delayed ? delayedAnswer.left(5) : before);
        // Longer than the time-out of 40 ms but shorter than the inter-frame gap, so the time-out
        // has passed and the partial frame has not yet been given up.
        QTest::qWait(100);
        // Past the time-out the transaction still waits for the frame in progress.
        QVERIFY(recorder->events().isEmpty());
        QVERIFY(service->hasTransaction(1));
        QVERIFY(timer("responseOverrunTimer")->isActive());

        if (delayed) {
            // A delayed answer completing late is answered by a resend, as any delayed answer.
            transport->inject(delayedAnswer.mid(5));
            QCOMPARE(recorder->take(), (QStringList {
                QStringLiteral("frameObserved"),
                QStringLiteral("traceFrameObserved(1)"),
                QStringLiteral("transactionDelayed(1,22,33,1)"),
            }));
            QVERIFY(!timer("responseOverrunTimer")->isActive());
            // The resend follows after the 300 ms interval and gets a response time-out of its
            // own. Nobody answers it, so the transaction ends with an ordinary time-out.
            QTRY_COMPARE(transport->writeCount(), 2);
            QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
            return;
        }

        QElapsedTimer sinceLastByte;
        // Started after the 100 ms wait, so 250 ms on this clock mean about 350 ms since the last
        // byte was injected.
        sinceLastByte.start();
        if (!after.isEmpty()) {
            transport->inject(after);
        } else {
            // The inter-frame gap after the last byte ends the wait.
            QTRY_VERIFY(!service->hasTransaction(1));
            QVERIFY2(sinceLastByte.elapsed() >= 250, qPrintable(QString::number(sinceLastByte.elapsed())));
        }
        // When a late frame turns out to be foreign, the time-out is reported at once, within the
        // call to inject; there is no further waiting, since the response time has already run
        // out.
        QCOMPARE(recorder->take(), expected);
        QVERIFY(!service->hasTransaction(1));
        QVERIFY(!timer("responseOverrunTimer")->isActive());
        QVERIFY(!timer("incompleteFrameTimer")->isActive());
        // A completed answer leaves no pause, a time-out does, and the last expected entry tells
        // which of the two it was.
        QCOMPARE(timer("quietPeriodTimer")->isActive(), expected.last().startsWith("transactionTimedOut"));
    }

    void endlessBytesCannotHoldTheTransaction()
    {
        // A device that never stops sending preambles: the wait for a frame in progress is bounded.
        submitAndWrite(command0ToAddress0, options(40));
        QElapsedTimer sinceWrite;
        sinceWrite.start();
        QTimer noise;
        // A preamble every 20 ms never lets the inter-frame gap pass, so the gap alone could not
        // end this wait.
        noise.setInterval(20);
        connect(&noise, &QTimer::timeout, this, [&]() { transport->inject(hex("FF")); });
        noise.start();
        // The time allowed exceeds the upper bound checked below, so a wait that is too long fails
        // with its measured length instead of a bare time-out of the macro.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->count(QStringLiteral("transactionTimedOut")) == 1, 6000);
        noise.stop();
        const qint64 elapsed = sinceWrite.elapsed();
        // Far beyond the 40 ms of the request, which shows that the service did wait for the
        // bytes, and yet limited. The range leaves room for slow machines above the point where
        // the wait ends.
        QVERIFY2(elapsed >= 3000 && elapsed < 4500, qPrintable(QString::number(elapsed)));
        const QStringList events = recorder->events();
        // The last four entries are the depth, the incomplete frame, its trace and the time-out.
        // They are counted from the end because the log was not cleared and the first entries come
        // from submitting the request.
        QCOMPARE(events.at(events.size() - 4), QStringLiteral("queueDepthChanged(0)"));
        QVERIFY(events.at(events.size() - 3).startsWith(QStringLiteral("incompleteFrameObserved(FF FF")));
        QCOMPARE(events.last(), QStringLiteral("transactionTimedOut(1,0)"));
    }

    void delayedResponsesAreResentUpToTheLimit_data()
    {
        QTest::addColumn<int>("maxRetries");
        QTest::addColumn<int>("code");
        // With 0 the loop in the test does not run at all, and the very first delayed answer fails
        // the transaction.
        QTest::newRow("no resends allowed") << 0 << 33;
        QTest::newRow("three, code 33") << 3 << 33;
        QTest::newRow("default twenty, code 34") << 20 << 34;
    }

    void delayedResponsesAreResentUpToTheLimit()
    {
        QFETCH(int, maxRetries);
        QFETCH(int, code);
        const QByteArray request = shortRequest(0, 22, QByteArray(32, 'A'));
        submitAndWrite(request, options(1000, maxRetries, 1));
        recorder->clear();
        // The limit counts resends and not answers. With 3 allowed there are 4 writes and 4
        // delayed answers: the first three each lead to a resend, and the fourth ends the
        // transaction.
        for (int retry = 1; retry <= maxRetries; ++retry) {
            transport->inject(shortAnswer(0x80, 22, quint8(code)));
            QCOMPARE(recorder->take(), (QStringList {
                QStringLiteral("frameObserved"),
                QStringLiteral("traceFrameObserved(1)"),
                QStringLiteral("transactionDelayed(1,22,%1,%2)").arg(code).arg(retry),
            }));
            // While a resend is pending the device owes nothing, so the response time-out must not
            // run; it starts anew with the next write.
            QVERIFY(!timer("responseTimer")->isActive());
            QTRY_COMPARE(transport->writeCount(), 1 + retry);
            QCOMPARE(recorder->take(), QStringList {QStringLiteral("requestTransmitted(1,22,%1)").arg(retry)});
            QCOMPARE(transport->lastWrite(), request);
        }
        transport->inject(shortAnswer(0x80, 22, quint8(code)));
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,22,CMD 22 延迟响应超过重试上限)"),
        }));
        // Ten times the resend interval of 1 ms, enough for a resend sent by mistake to show up in
        // the count.
        QTest::qWait(10);
        QCOMPARE(transport->writeCount(), 1 + maxRetries);
        QVERIFY(timer("quietPeriodTimer")->isActive());
    }

    void finalAnswerAfterDelayedAnswerCompletes()
    {
        const QByteArray request = shortRequest(0, 22, QByteArray(32, 'A'));
        // A resend interval of a second keeps the resend pending while the final answer is
        // injected.
        submitAndWrite(request, options(1000, 20, 1000));
        transport->inject(shortAnswer(0x80, 22, 33));
        QVERIFY(timer("delayedRetryTimer")->isActive());
        recorder->clear();
        // The final answer arrives while the resend is still pending: no resend follows.
        transport->inject(shortAnswer(0x80, 22, 0));
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(1)"),
        }));
        // The timer must stop with the completion; otherwise it would fire later with no
        // transaction to resend.
        QVERIFY(!timer("delayedRetryTimer")->isActive());
    }

    void delayedCodeOfAnOrdinaryCommandCompletes()
    {
        submitAndWrite(shortRequest(0, 1));
        // Code 33 is treated as a delayed answer for command 22 but not for command 1. Here the
        // answer completes the transaction and the code reaches the caller as the first data byte.
        transport->inject(shortAnswer(0x80, 1, 33));
        QCOMPARE(recorder->count(QStringLiteral("transactionDelayed")), 0);
        QCOMPARE(recorder->count(QStringLiteral("transactionCompleted")), 1);
        QCOMPARE(quint8(recorder->completedFrames().first().data.at(0)), quint8(33));
    }

    void optionsAreClamped_data()
    {
        QTest::addColumn<int>("timeoutIn");
        QTest::addColumn<int>("retriesIn");
        QTest::addColumn<int>("intervalIn");
        QTest::addColumn<int>("timeoutOut");
        QTest::addColumn<int>("retriesOut");
        QTest::addColumn<int>("intervalOut");
        // The accepted ranges follow from the first two rows: time-out 10 to 60000 ms, resends 0
        // to 100, interval 1 to 60000 ms. The third row shows that values in between pass
        // unchanged.
        QTest::newRow("below") << 5 << -1 << 0 << 10 << 0 << 1;
        QTest::newRow("above") << 70000 << 500 << 70000 << 60000 << 100 << 60000;
        QTest::newRow("inside") << 2500 << 7 << 150 << 2500 << 7 << 150;
    }

    void optionsAreClamped()
    {
        QFETCH(int, timeoutIn);
        QFETCH(int, retriesIn);
        QFETCH(int, intervalIn);
        QFETCH(int, timeoutOut);
        QFETCH(int, retriesOut);
        QFETCH(int, intervalOut);
        // Long time-outs keep the request waiting; the tiny one may expire before the check.
        const QByteArray request = shortRequest(0, 22, QByteArray(32, 'A'));
        if (timeoutOut < 100) {
            submitAndWrite(request, options(timeoutIn, retriesIn, intervalIn));
            // A timer keeps its interval after it has fired, so this holds even if the 10 ms are
            // already over.
            QCOMPARE(timer("responseTimer")->interval(), timeoutOut);
            QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
            return;
        }
        submitAndWrite(request, options(timeoutIn, retriesIn, intervalIn));
        QCOMPARE(timer("responseTimer")->interval(), timeoutOut);
        QTimer* retryTimer = timer("delayedRetryTimer");
        for (int retry = 1; retry <= retriesOut; ++retry) {
            transport->inject(shortAnswer(0x80, 22, 34));
            QVERIFY(retryTimer->isActive());
            QCOMPARE(retryTimer->interval(), intervalOut);
            // Let the resend happen now rather than after the configured interval.
            retryTimer->start(0);
            QTRY_COMPARE(transport->writeCount(), 1 + retry);
            QCOMPARE(timer("responseTimer")->interval(), timeoutOut);
        }
        transport->inject(shortAnswer(0x80, 22, 34));
        // One signal for each resend and none for the last delayed answer, which fails the
        // transaction instead.
        QCOMPARE(recorder->count(QStringLiteral("transactionDelayed")), retriesOut);
        QCOMPARE(recorder->events().last(), QStringLiteral("transactionFailed(1,22,CMD 22 延迟响应超过重试上限)"));
    }

    void responseMatching_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<bool>("matches");

        const QByteArray unique = hex("A606123456");
        // The two top bits of the address byte, master and burst, do not take part in the
        // comparison. 03 and C3 both leave polling address 3, while 84 leaves 4.
        QTest::newRow("short, master bit clear") << shortRequest(3, 1) << shortAnswer(0x03, 1) << true;
        QTest::newRow("short, master and burst bits") << shortRequest(3, 1) << shortAnswer(0xC3, 1) << true;
        QTest::newRow("short, other address") << shortRequest(3, 1) << shortAnswer(0x84, 1) << false;
        QTest::newRow("other command") << shortRequest(3, 1) << shortAnswer(0x83, 2) << false;
        // Byte 7, after two preambles, delimiter, address, command, length and response code, is
        // the device status. Changing it from 00 to 7F leaves the check byte as it was, so the two
        // no longer agree.
        QTest::newRow("bad check byte") << shortRequest(3, 1)
                                        << QByteArray(shortAnswer(0x83, 1)).replace(7, 1, hex("7F")) << false;
        QTest::newRow("burst frame") << shortRequest(3, 1)
                                     << hartSimEncodeFrame(0x01, hex("83"), 1, hex("0000"), 2) << false;
        QTest::newRow("STX echo") << shortRequest(3, 1) << shortRequest(3, 1) << false;
        // An answer must carry at least the response code and the device status; with one byte the
        // second is missing.
        QTest::newRow("one data byte") << shortRequest(3, 1) << hartSimEncodeFrame(0x06, hex("83"), 1, hex("00"), 2)
                                       << false;
        // The first byte, 86, yields 6 once the flags are removed, the same as the polling address
        // asked for. The address form alone must rule this frame out.
        QTest::newRow("long form answer to short request")
            << shortRequest(6, 1) << answer(hex("8600000006"), 1, 0) << false;
        // 26 is the ACK delimiter 06 with a bit of the expansion field set; address, command and
        // data would otherwise match.
        QTest::newRow("expansion byte") << shortRequest(3, 1)
                                        << hartSimEncodeFrame(0x26, hex("83"), 1, hex("0000"), 2) << false;
        QTest::newRow("long, same address") << longRequest(unique, 0) << answer(hex("A606123456"), 0, 0) << true;
        // 66 and A6 differ only in the flags: both give 26 after & 3F. In the next row A7 gives
        // 27, which is a different device.
        QTest::newRow("long, flag bits differ") << longRequest(unique, 0) << answer(hex("6606123456"), 0, 0) << true;
        QTest::newRow("long, low bits of first byte differ")
            << longRequest(unique, 0) << answer(hex("A706123456"), 0, 0) << false;
        QTest::newRow("long, device id differs") << longRequest(unique, 0) << answer(hex("A606123457"), 0, 0) << false;
        QTest::newRow("long, device type differs") << longRequest(unique, 0) << answer(hex("A607123456"), 0, 0)
                                                   << false;
        // Command 31 carries a 16-bit command number in its first two data bytes, here 02 09. The
        // answer repeats it after code and status, and it has to match in addition to command 31
        // itself; the 11 behind it is ordinary data.
        QTest::newRow("extended, same number")
            << shortRequest(0, 31, hex("0209")) << shortAnswer(0x80, 31, 0, hex("020911")) << true;
        QTest::newRow("extended, other number")
            << shortRequest(0, 31, hex("0209")) << shortAnswer(0x80, 31, 0, hex("020A11")) << false;
        QTest::newRow("extended, number missing")
            << shortRequest(0, 31, hex("0209")) << shortAnswer(0x80, 31, 0, hex("02")) << false;
    }

    void responseMatching()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, response);
        QFETCH(bool, matches);
        submitAndWrite(request, options(5000));
        recorder->clear();
        transport->inject(response);
        if (matches) {
            QCOMPARE(recorder->take(), (QStringList {
                QStringLiteral("frameObserved"),
                QStringLiteral("traceFrameObserved(1)"),
                QStringLiteral("queueDepthChanged(0)"),
                QStringLiteral("transactionCompleted(1)"),
            }));
        } else {
            // A frame that does not match is still observed, even one with a wrong check byte, but
            // under identifier 0. It changes neither the depth nor the running time-out, so the
            // true answer can still follow.
            QCOMPARE(recorder->take(), (QStringList {
                QStringLiteral("frameObserved"),
                QStringLiteral("traceFrameObserved(0)"),
            }));
            QVERIFY(service->hasTransaction(1));
            QVERIFY(timer("responseTimer")->isActive());
        }
    }

    void everyFrameOfAChunkIsObservedInOrder()
    {
        submitAndWrite(shortRequest(1, 3), options(5000));
        recorder->clear();
        const QByteArray burst = hartSimEncodeFrame(0x01, hex("C1"), 3, hex("0000"), 2);
        // One chunk with a stray byte, a burst frame and the same answer twice. The stray 00
        // produces no entry. The first answer completes the transaction before the next frame is
        // handled, so its twin finds none active and is traced under 0.
        transport->inject(hex("00") + burst + shortAnswer(0x81, 3) + shortAnswer(0x81, 3));
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(0)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionCompleted(1)"),
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(0)"),
        }));
        QCOMPARE(recorder->observedFrames().first().frameType, quint8(1));
    }

    void queueHoldsAtMost128()
    {
        QString error;
        // The event loop does not run in this loop, so nothing is sent and the requests pile up in
        // the queue.
        for (int i = 1; i <= 128; ++i)
            QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(i));
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 事务队列已满（最多 128 条）"));
        // Still full with one of them active.
        QTRY_COMPARE(transport->writeCount(), 1);
        // The active request still counts towards the 128; moving it from the queue to the line
        // frees no place.
        QCOMPARE(service->transactionCount(), 128);
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 事务队列已满（最多 128 条）"));
        transport->inject(command0Answer);
        // The answer is processed within inject, so a place is free at once. Neither refusal in
        // between used up an identifier, so the next one is 129.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(129));
    }

    void leaseAcquireRefusalsInOrder()
    {
        QString error;
        // A queued request blocks the lease.
        service->submit(command0ToAddress0, HartTransactionOptions());
        // A lease is granted only when no transaction is queued or active, so its holder never
        // finds another caller's request on the line.
        QCOMPARE(service->acquireExclusiveLease(QStringLiteral("写入"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话仍有在途或排队事务，不能建立独占操作租约"));
        // So does the active one.
        QTRY_COMPARE(transport->writeCount(), 1);
        QCOMPARE(service->acquireExclusiveLease(QStringLiteral("写入"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话仍有在途或排队事务，不能建立独占操作租约"));
        transport->inject(command0Answer);

        error = QStringLiteral("stale");
        // Blanks and tabs around the label are removed, and a successful call clears the old error
        // text. The identifier is 1 although two attempts were refused before: refusals use up no
        // lease identifier either.
        const quint64 lease = service->acquireExclusiveLease(QStringLiteral("  DD 批量写入 \t"), &error);
        QCOMPARE(lease, quint64(1));
        QVERIFY(error.isEmpty());
        QVERIFY(service->hasExclusiveLease());
        QCOMPARE(service->exclusiveLeaseLabel(), QStringLiteral("DD 批量写入"));

        // A second holder is refused with the first holder's label, before any queue check.
        service->submit(command0ToAddress0, HartTransactionOptions(), nullptr, lease);
        QCOMPARE(service->acquireExclusiveLease(QStringLiteral("其他"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话正由“DD 批量写入”独占"));
        QVERIFY(recorder->count(QStringLiteral("transactionFailed")) == 0);
    }

    void blankLeaseLabel()
    {
        QVERIFY(service->acquireExclusiveLease(QStringLiteral(" \t "), nullptr) != 0);
        QCOMPARE(service->exclusiveLeaseLabel(), QStringLiteral("未命名操作"));
        QString error;
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话正由“未命名操作”独占"));
    }

    void leaseGuardsSubmitAndRelease()
    {
        QString error;
        // No lease is held, so any identifier other than 0 is treated as one that has expired,
        // even if it was never given out.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error, 7), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 独占操作租约已失效"));

        const quint64 lease = service->acquireExclusiveLease(QStringLiteral("校准"), &error);
        QVERIFY(lease != 0);
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话正由“校准”独占"));
        // While a lease is held, a missing and a wrong identifier get the same answer, naming the
        // holder.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error, lease + 1), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话正由“校准”独占"));

        const quint64 id = service->submit(command0ToAddress0, HartTransactionOptions(), &error, lease);
        QCOMPARE(id, quint64(1));
        QVERIFY(!service->releaseExclusiveLease(0));
        QVERIFY(!service->releaseExclusiveLease(lease + 1));
        // Releasing is refused as long as a transaction of the lease is queued or active, and the
        // lease stays in force; the holder has to try again after its last transaction has ended.
        QVERIFY(!service->releaseExclusiveLease(lease)); // queued under the lease
        QTRY_COMPARE(transport->writeCount(), 1);
        QVERIFY(!service->releaseExclusiveLease(lease)); // active under the lease
        transport->inject(command0Answer);
        QVERIFY(service->releaseExclusiveLease(lease));
        QVERIFY(!service->hasExclusiveLease());
        QVERIFY(service->exclusiveLeaseLabel().isEmpty());
        QVERIFY(!service->releaseExclusiveLease(lease));

        // After the release the old identifier counts as expired. The next lease gets the
        // following number instead of the old one, so a former holder cannot submit under its
        // successor's lease by mistake.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error, lease), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 独占操作租约已失效"));
        QCOMPARE(service->acquireExclusiveLease(QStringLiteral("下一个"), &error), lease + 1);
    }

    void leaseDuringQuietPeriod()
    {
        submitAndWrite(command0ToAddress0, options(20));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        QVERIFY(timer("quietPeriodTimer")->isActive());
        QString error;
        // The transaction has ended and nothing is queued, so the lease is granted although the
        // line has not settled. The quiet period delays the sending, not the lease.
        const quint64 lease = service->acquireExclusiveLease(QStringLiteral("写入"), &error);
        QVERIFY2(lease != 0, qPrintable(error));
        // A request under the lease still waits for the quiet period.
        service->submit(command0ToAddress0, HartTransactionOptions(), &error, lease);
        // Long enough for the pump to have run and found the quiet period active.
        QTest::qWait(10);
        QCOMPARE(transport->writeCount(), 1);
        QTRY_COMPARE(transport->writeCount(), 2);
    }

    void cancelActive()
    {
        submitAndWrite(command0ToAddress0, options(5000));
        service->submit(shortRequest(0, 1), HartTransactionOptions());
        transport->inject(hex("FFFF06")); // pending bytes are dropped without a report
        recorder->clear();
        // An empty reason is replaced by the service's own text. For an active transaction the
        // depth is announced before the failure; cancelling a queued one emits the two in the
        // opposite order, see cancelQueued.
        QVERIFY(service->cancel(1, QString()));
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionFailed(1,0,HART 事务已取消)"),
        }));
        QVERIFY(!timer("responseTimer")->isActive());
        QVERIFY(!timer("incompleteFrameTimer")->isActive());
        QVERIFY(timer("quietPeriodTimer")->isActive());
        // The transaction was removed at the first call, so a second cancel finds nothing and
        // returns false without a signal.
        QVERIFY(!service->cancel(1, QString()));
        // The next request waits for the quiet period; nothing was reported for the dropped bytes.
        QTRY_COMPARE(transport->writeCount(), 2);
        QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
    }

    void cancelQueued()
    {
        submitAndWrite(command0ToAddress0, options(5000));
        const quint64 queued = service->submit(shortRequest(0, 1), HartTransactionOptions());
        recorder->clear();
        // Nothing of this request has been on the line, so the active transaction and its time-out
        // go on undisturbed.
        QVERIFY(service->cancel(queued, QStringLiteral("DD 页面已关闭")));
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("transactionFailed(2,1,DD 页面已关闭)"),
            QStringLiteral("queueDepthChanged(1)"),
        }));
        QVERIFY(service->hasTransaction(1));
        QVERIFY(timer("responseTimer")->isActive());
        QVERIFY(!service->cancel(0, QString()));
        QVERIFY(!service->cancel(99, QString()));
        QVERIFY(recorder->events().isEmpty());
    }

    void cancelOfTimedOutTransaction()
    {
        const quint64 id = submitAndWrite(command0ToAddress0, options(20));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        recorder->clear();
        QVERIFY(!service->hasTransaction(id));
        // The service remembers a timed-out transaction to recognise its late answer, but to
        // callers it has ended: it can be neither found nor cancelled.
        QVERIFY(!service->cancel(id, QString()));
        QVERIFY(recorder->events().isEmpty());
    }

    void cancelAll_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("given") << QStringLiteral("操作中止") << QStringLiteral("操作中止");
        QTest::newRow("empty") << QString() << QStringLiteral("全部 HART 事务已取消");
    }

    void cancelAll()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        const quint64 lease = service->acquireExclusiveLease(QStringLiteral("批量"), nullptr);
        submitAndWrite(command0ToAddress0, options(5000), lease);
        service->submit(shortRequest(0, 1), HartTransactionOptions(), nullptr, lease);
        service->submit(shortRequest(0, 2), HartTransactionOptions(), nullptr, lease);
        recorder->clear();

        // Receivers may submit again from their slots: the service is already empty then.
        QList<quint64> resubmitted;
        // Submits without a lease identifier from the first failure signal. This succeeds only if
        // the lease has been dropped and the queue emptied before the signals go out.
        connect(service.get(), &HartCommunicationService::transactionFailed, this, [&](quint64 id) {
            if (id == 1)
                resubmitted << service->submit(shortRequest(0, 3), HartTransactionOptions());
        });
        service->cancelAll(message);
        // The depth of 1 between the failures comes from the new request. Requests 2 and 3 are
        // still reported after it, and request 4 is not among the cancelled ones, so the list of
        // failures must have been fixed before the first signal.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,0,%1)").arg(text),
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("transactionFailed(2,1,%1)").arg(text),
            QStringLiteral("transactionFailed(3,2,%1)").arg(text),
        }));
        QVERIFY(!service->hasExclusiveLease());
        QCOMPARE(resubmitted, QList<quint64> {4});
        // The cancelled active request leaves a quiet period before the new one goes out.
        QVERIFY(timer("quietPeriodTimer")->isActive());
        QTRY_COMPARE(transport->writeCount(), 2);
        QCOMPARE(transport->lastWrite(), shortRequest(0, 3));
    }

    void cancelAllKeepsARunningQuietPeriod()
    {
        const quint64 first = submitAndWrite(command0ToAddress0, options(20));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 1);
        QTimer* quiet = timer("quietPeriodTimer");
        QVERIFY(quiet->isActive());
        // Nothing is active or queued here, but the late answer may still be on its way, so ending
        // the quiet period would let the next request collide with it.
        service->cancelAll(QString());
        QVERIFY(quiet->isActive());

        // The next request still waits; a late answer of the timed-out one is traced under
        // its own id and completes nothing.
        service->submit(command0ToAddress0, HartTransactionOptions());
        recorder->clear();
        transport->inject(command0Answer);
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(%1)").arg(first),
        }));
        QCOMPARE(transport->writeCount(), 1);
        QTRY_COMPARE(transport->writeCount(), 2);
        QVERIFY(!quiet->isActive());
    }

    void transportLossFailsEverything()
    {
        const quint64 lease = service->acquireExclusiveLease(QStringLiteral("写入"), nullptr);
        submitAndWrite(command0ToAddress0, options(5000), lease);
        service->submit(shortRequest(0, 1), HartTransactionOptions(), nullptr, lease);
        // Leaves an unfinished frame pending. When the port closes, these bytes are dropped
        // without a report, as the log below shows.
        transport->inject(hex("FFFF06"));
        recorder->clear();
        transport->setOpen(false);
        // The depth goes straight to 0 and then each transaction fails, the active one first and
        // the queued ones in order of submission.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,0,HART 传输已断开)"),
            QStringLiteral("transactionFailed(2,1,HART 传输已断开)"),
        }));
        QVERIFY(!service->hasExclusiveLease());
        QVERIFY(!timer("quietPeriodTimer")->isActive());
        QVERIFY(!timer("incompleteFrameTimer")->isActive());
        QString error;
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 传输未连接"));

        // Open again: no quiet period is owed, the next request goes out at once.
        transport->setOpen(true);
        // Identifiers go on counting after the port was closed; 1 and 2 are not given out a second
        // time.
        QCOMPARE(service->submit(command0ToAddress0, HartTransactionOptions(), &error), quint64(3));
        QTRY_COMPARE(transport->writeCount(), 2);
    }

    void pumpFindsTheTransportClosed()
    {
        service->submit(command0ToAddress0, HartTransactionOptions());
        service->submit(shortRequest(0, 1), HartTransactionOptions());
        // With the second argument false the fake closes without notifying the service. The pump
        // is then the first to find out, and it fails the requests with the text "not connected".
        transport->setOpen(false, false);
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionFailed")), 2);
        // No transactionStarted appears: the port is checked before a request is activated.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("queueDepthChanged(1)"),
            QStringLiteral("queueDepthChanged(2)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,0,HART 传输未连接)"),
            QStringLiteral("transactionFailed(2,1,HART 传输未连接)"),
        }));
        QCOMPARE(transport->writeAttempts(), 0);
    }

    void resendFailsWhenTheWriteIsRefused()
    {
        const QByteArray request = shortRequest(0, 22, QByteArray(32, 'A'));
        submitAndWrite(request, options(1000, 20, 1));
        // Set after the first write has gone through, so the refusal hits the resend.
        transport->refuseWrites(1, QStringLiteral("串口未连接"));
        recorder->clear();
        transport->inject(shortAnswer(0x80, 22, 33));
        QTRY_COMPARE(recorder->count(QStringLiteral("transactionFailed")), 1);
        // A refused resend ends the transaction with the transport's own text. It is not tried
        // again, although 19 further resends would have been allowed.
        QCOMPARE(recorder->take(), (QStringList {
            QStringLiteral("frameObserved"),
            QStringLiteral("traceFrameObserved(1)"),
            QStringLiteral("transactionDelayed(1,22,33,1)"),
            QStringLiteral("queueDepthChanged(0)"),
            QStringLiteral("transactionFailed(1,22,串口未连接)"),
        }));
    }

    void destroyingTheServiceEmitsNothing()
    {
        // Leaves one active and two queued transactions behind, with a response time-out of 20 ms
        // running when the service is destroyed.
        submitAndWrite(command0ToAddress0, options(20));
        service->submit(shortRequest(0, 1), HartTransactionOptions());
        service->submit(shortRequest(0, 2), HartTransactionOptions());
        QStringList emitted;
        // Takes no arguments, so the same lambda fits signals with different parameters. It is
        // needed because the recorder is removed before the service.
        const auto log = [&emitted]() { emitted << QStringLiteral("signal"); };
        connect(service.get(), &HartCommunicationService::transactionFailed, this, log);
        connect(service.get(), &HartCommunicationService::queueDepthChanged, this, log);
        connect(service.get(), &HartCommunicationService::transactionTimedOut, this, log);
        const int attempts = transport->writeAttempts();
        recorder.reset();
        service.reset();
        // Three times the time-out, so a timer or a posted call that had survived the service
        // would show itself.
        QTest::qWait(60);
        QVERIFY(emitted.isEmpty());
        QCOMPARE(transport->writeAttempts(), attempts);
        // The transport outlives the service and may still close without harm.
        transport->setOpen(false);
    }
};

// Runs the tests with an event loop but no GUI; the service's pump and timers depend on that loop.
// The moc file is included below because the test class is defined in this source file.
QTEST_GUILESS_MAIN(TestHartCommunicationService)
#include "test_hart_communication_service.moc"
