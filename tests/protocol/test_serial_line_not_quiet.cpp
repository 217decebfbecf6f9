// A session that polls the simulated device over a pseudo-terminal while the line misbehaves after
// one missed answer: a trailing trickle of preambles, preambles without end, random garbage, late
// answers. Whatever the line does, no request waits longer than the quiet-period limit after the
// time-out, a line that did not go quiet says so in one message and is reported in the monitor,
// and polling recovers by itself. A line that still carries answers stays closed until it goes
// quiet, so no request takes an answer meant for another. A normal session keeps its bytes and its
// timing.

#include "hart_communication_service.h"
#include "hart_device_simulator.h"
#include "hart_service_recorder.h"
#include "hart_sim_frame_codec.h"
#include "serial_controller.h"
#include "simulated_serial_link_test.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

QByteArray shortRequest(quint8 pollingAddress, quint8 command, const QByteArray& data = QByteArray())
{
    return hartSimEncodeFrame(0x02, QByteArray(1, char(0x80 | pollingAddress)), command, data, 5);
}

HartTransactionOptions options(int timeoutMs)
{
    HartTransactionOptions result;
    result.timeoutMs = timeoutMs;
    return result;
}

// The session's figures: the page polls command 3 every 250 ms (its shortest interval) with a
// response time-out of 150 ms, which makes the quiet-period limit 350 + 350 = 700 ms.
constexpr int kPollIntervalMs = 250;
constexpr int kPollTimeoutMs = 150;
constexpr int kQuietPeriodMs = 350;
constexpr int kLimitMs = 700;
// The service's allowance for an answer still arriving at the response time-out.
constexpr int kOverrunMs = 3000;
// Room for a loaded machine running under the sanitizers.
constexpr int kSlackMs = 400;

const QString kLineMessage = QStringLiteral("HART 线路 700 ms 内未静默，请求未发送");

// An answer to the poll that no request of the session is owed: its data differ from every answer
// the simulated device gives.
QByteArray staleData()
{
    QByteArray data(2, char(0));
    data.append(QByteArray(24, char(0xAB)));
    return data;
}

QByteArray staleAnswer()
{
    return hartSimEncodeFrame(0x06, QByteArray(1, char(0x80)), 3, staleData(), 5);
}

// What happened to one transaction, in milliseconds on the session clock (-1: not yet).
struct TransactionTimes
{
    int command = -1;
    qint64 submitted = -1;
    qint64 started = -1;  // written (transactionStarted)
    qint64 ended = -1;
    QString outcome;      // "completed", "timed out" or the failure message
};

// A page on the transaction service: polls like the session page (one poll at a time, a tick
// that finds one outstanding is dropped) and sends single reads; keeps the life of every request.
class SessionPage : public QObject
{
public:
    explicit SessionPage(HartCommunicationService* service)
        : service(service)
    {
        clock.start();
        pollTimer.setInterval(kPollIntervalMs);
        connect(&pollTimer, &QTimer::timeout, this, [this]() { poll(); });
        connect(service, &HartCommunicationService::transactionStarted, this,
                [this](quint64 id) { times[id].started = clock.elapsed(); });
        connect(service, &HartCommunicationService::transactionCompleted, this,
                [this](quint64 id, const HartFrame& frame) {
                    answers.insert(id, frame.data);
                    end(id, QStringLiteral("completed"));
                });
        connect(service, &HartCommunicationService::transactionTimedOut, this,
                [this](quint64 id) { end(id, QStringLiteral("timed out")); });
        connect(service, &HartCommunicationService::transactionFailed, this,
                [this](quint64 id, int, const QString& message) { end(id, message); });
        connect(service, &HartCommunicationService::traceIncompleteFrameObserved, this,
                [this](const QByteArray& bytes, quint64 id) { incomplete << qMakePair(bytes, id); });
        connect(service, &HartCommunicationService::traceFrameObserved, this,
                [this](const HartFrame&, quint64 id) { frameTraces << qMakePair(clock.elapsed(), id); });
    }

    void startPolling()
    {
        pollTimer.start();
        poll();
    }
    void stopPolling() { pollTimer.stop(); }

    quint64 send(const QByteArray& request, int timeoutMs)
    {
        QString error;
        const quint64 id = service->submit(request, options(timeoutMs), &error);
        if (id == 0) {
            qWarning("submit refused: %s", qPrintable(error));
            return 0;
        }
        TransactionTimes& entry = times[id];
        entry.command = hartFrameCommandNumber(HartFrameParser().append(request).value(0));
        entry.submitted = clock.elapsed();
        return id;
    }

    qint64 now() const { return clock.elapsed(); }

    int count(const QString& outcome, qint64 after = -1, int command = 3) const
    {
        int matches = 0;
        for (const TransactionTimes& entry : times) {
            if (entry.command == command && entry.outcome == outcome && entry.ended > after)
                ++matches;
        }
        return matches;
    }

    QList<quint64> ids() const
    {
        QList<quint64> result = times.keys();
        std::sort(result.begin(), result.end());
        return result;
    }

    QHash<quint64, TransactionTimes> times;
    QHash<quint64, QByteArray> answers; // data of the answer each completed request got
    QList<QPair<QByteArray, quint64>> incomplete;
    QList<QPair<qint64, quint64>> frameTraces; // when, trace id
    // Called with the id of every command-3 request that timed out.
    std::function<void(quint64)> onPollTimedOut;

private:
    void poll()
    {
        if (pollId != 0)
            return;
        pollId = send(shortRequest(0, 3), kPollTimeoutMs);
    }

    void end(quint64 id, const QString& outcome)
    {
        TransactionTimes& entry = times[id];
        entry.ended = clock.elapsed();
        entry.outcome = outcome;
        if (id == pollId)
            pollId = 0;
        if (entry.command == 3 && outcome == QLatin1String("timed out") && onPollTimedOut)
            onPollTimedOut(id);
    }

    HartCommunicationService* service;
    QElapsedTimer clock;
    QTimer pollTimer;
    quint64 pollId = 0;
};

enum class Line {
    PreambleTrickle,      // one 0xFF every 200 ms from the time-out on
    PreamblesThroughout,  // one 0xFF every 200 ms from the start; the missed answer meets it
    EndlessPreambles,     // eight 0xFF every 20 ms from the time-out on
    RandomGarbage,        // eight random bytes every 20 ms from the time-out on
    PreambleRichGarbage,  // random bytes, half of them 0xFF, eight every 20 ms
    LateAnswer,           // the missed answer arrives 100 ms after the time-out, once
    LateAnswers,          // ... and then a stale answer to the poll every 250 ms
};

// Whether a row must, may or must not produce the line message and the incomplete-frame report.
enum class Expect { Yes, Maybe, No };

} // namespace

Q_DECLARE_METATYPE(Line)
Q_DECLARE_METATYPE(Expect)

class TestSerialLineNotQuiet : public SimulatedSerialLinkTest
{
    Q_OBJECT

private:
    QTimer* serviceTimer(const char* name) const
    {
        return service->findChild<QTimer*>(QLatin1String(name));
    }

private slots:
    void lineAfterAMissedAnswer_data()
    {
        QTest::addColumn<Line>("line");
        QTest::addColumn<Expect>("message");
        QTest::addColumn<Expect>("report");
        // The longest any request may wait from its submission to its write or its failure.
        QTest::addColumn<int>("maxWaitMs");
        // Only the missed poll fails, and polls are answered while the line goes on: the line
        // leaves the device's answers whole. Garbage may forge frame heads that swallow an answer,
        // so there a poll may time out again, each time with the same bounds.
        QTest::addColumn<bool>("answersGetThrough");

        QTest::newRow("trailing preamble trickle")
            << Line::PreambleTrickle << Expect::Yes << Expect::Yes << kLimitMs << true;
        QTest::newRow("preamble trickle throughout")
            << Line::PreamblesThroughout << Expect::Yes << Expect::Yes << kLimitMs << true;
        QTest::newRow("endless preambles") << Line::EndlessPreambles << Expect::Yes << Expect::Yes << kLimitMs << true;
        // Behind a request in flight a request waits for that one's time-out (1000 ms for the read),
        // the allowance for an answer still arriving, and the limit.
        const int behindAFailureMs = 1000 + kOverrunMs + kLimitMs;
        QTest::newRow("random garbage")
            << Line::RandomGarbage << Expect::Maybe << Expect::Maybe << behindAFailureMs << false;
        QTest::newRow("garbage rich in preambles")
            << Line::PreambleRichGarbage << Expect::Maybe << Expect::Maybe << behindAFailureMs << false;
        // One late answer restarts the quiet period as it always did: nothing fails.
        QTest::newRow("a late matching answer")
            << Line::LateAnswer << Expect::No << Expect::No << 100 + 2 * kQuietPeriodMs << true;
        // Answers that keep coming keep the line closed: every request waits at most the limit and
        // fails, none takes one of them for its own, and polling resumes once the line is quiet.
        QTest::newRow("late matching answers without end")
            << Line::LateAnswers << Expect::Yes << Expect::Maybe << kLimitMs << false;
    }

    void lineAfterAMissedAnswer()
    {
        QFETCH(Line, line);
        QFETCH(Expect, message);
        QFETCH(Expect, report);
        QFETCH(int, maxWaitMs);
        QFETCH(bool, answersGetThrough);

        SessionPage page(service.get());
        const QByteArray pollRequest = shortRequest(0, 3);
        const QByteArray pollAnswer = simulator->answerFor(HartSimFrameDecoder().append(pollRequest).first());

        // The line's behaviour, sent by the device side of the pseudo-terminal.
        QRandomGenerator random(46);
        QTimer disturbance;
        const bool late = line == Line::LateAnswer || line == Line::LateAnswers;
        disturbance.setInterval(line == Line::PreambleTrickle || line == Line::PreamblesThroughout ? 200
                                : late                                                          ? 250
                                                                                                : 20);
        connect(&disturbance, &QTimer::timeout, this, [&]() {
            QByteArray bytes;
            switch (line) {
            case Line::PreambleTrickle:
            case Line::PreamblesThroughout:
                bytes = QByteArray(1, char(0xFF));
                break;
            case Line::EndlessPreambles:
                bytes = QByteArray(8, char(0xFF));
                break;
            case Line::RandomGarbage:
            case Line::PreambleRichGarbage:
                for (int i = 0; i < 8; ++i) {
                    const bool preamble = line == Line::PreambleRichGarbage && random.bounded(2) == 0;
                    bytes.append(preamble ? char(0xFF) : char(random.bounded(256)));
                }
                break;
            case Line::LateAnswer:
                bytes = pollAnswer;
                break;
            case Line::LateAnswers:
                bytes = staleAnswer();
                break;
            }
            simulator->sendRaw(bytes);
        });
        if (line == Line::PreamblesThroughout)
            disturbance.start();

        // After three answered polls, the device misses the next answer (or sends it late).
        connect(service.get(), &HartCommunicationService::transactionCompleted, &page, [&]() {
            if (page.count(QStringLiteral("completed")) == 3 && simulator->requests().size() == 3)
                simulator->setFault(3, late ? HartSimFault::lateAnswer(kPollTimeoutMs + 100, 1)
                                            : HartSimFault::silence(1));
        });
        // At the time-out the line begins to misbehave, and the page sends a read of its own
        // (CMD 13) soon after; the next poll follows at the page's own tick.
        quint64 missed = 0;
        qint64 timedOutAt = -1;
        quint64 read = 0;
        page.onPollTimedOut = [&](quint64 id) {
            if (missed != 0)
                return;
            missed = id;
            timedOutAt = page.now();
            if (line == Line::LateAnswers)
                QTimer::singleShot(100, &disturbance, [&]() { disturbance.start(); });
            else if (!late && line != Line::PreamblesThroughout)
                disturbance.start();
            QTimer::singleShot(50, &disturbance, [&]() { read = page.send(shortRequest(0, 13), 1000); });
        };

        page.startPolling();
        const int missedTimeoutMs = line == Line::PreamblesThroughout ? kPollTimeoutMs + kOverrunMs + 2000 : 4000;
        QTRY_VERIFY_WITH_TIMEOUT(missed != 0, missedTimeoutMs);
        QCOMPARE(page.count(QStringLiteral("completed"), -1), 3);

        // Polling recovers by itself while the line goes on as it does: three more polls answered.
        if (answersGetThrough) {
            QTRY_VERIFY_WITH_TIMEOUT(page.count(QStringLiteral("completed"), timedOutAt) >= 3,
                                     maxWaitMs + 6 * kPollIntervalMs + 2 * kSlackMs);
        } else {
            // The line goes on for a while; the page's read gets its outcome within the bound.
            QTRY_VERIFY_WITH_TIMEOUT(read != 0 && page.times.value(read).ended >= 0, maxWaitMs + kSlackMs + 100);
            QTest::qWait(1000);
        }
        QVERIFY(read != 0);
        QTRY_VERIFY_WITH_TIMEOUT(page.times.value(read).ended >= 0, maxWaitMs + kSlackMs);
        if (late)
            QVERIFY(!disturbance.isActive() || line == Line::LateAnswers);
        const bool wasDisturbed = disturbance.isActive();
        // ... and after the line falls silent.
        disturbance.stop();
        const qint64 silentFrom = page.now();
        QTRY_VERIFY_WITH_TIMEOUT(page.count(QStringLiteral("completed"), silentFrom) >= 2,
                                 (answersGetThrough ? kLimitMs : maxWaitMs) + 4 * kPollIntervalMs + kSlackMs);
        page.stopPolling();
        QTRY_VERIFY_WITH_TIMEOUT(service->transactionCount() == 0, 2000);
        if (line != Line::LateAnswer)
            QVERIFY(wasDisturbed);

        const QString history = [&]() {
            QStringList lines;
            for (quint64 id : page.ids()) {
                const TransactionTimes& t = page.times.value(id);
                lines << QStringLiteral("%1 CMD %2 submitted %3 started %4 ended %5 %6")
                             .arg(id).arg(t.command).arg(t.submitted).arg(t.started).arg(t.ended).arg(t.outcome);
            }
            return QStringLiteral("time-out at %1\n").arg(timedOutAt) + lines.join(QLatin1Char('\n'));
        }();

        qint64 firstLeft = -1; // the first request after the time-out that left the queue
        for (quint64 id : page.ids()) {
            const TransactionTimes& t = page.times.value(id);
            if (id > missed && (firstLeft < 0 || (t.started >= 0 ? t.started : t.ended) < firstLeft))
                firstLeft = t.started >= 0 ? t.started : t.ended;
        }
        qInfo("time-out to the first request leaving the queue: %lld ms; read CMD 13: %s after %lld ms; "
              "polls answered after the time-out: %d",
              firstLeft - timedOutAt, qPrintable(page.times.value(read).outcome),
              page.times.value(read).ended - page.times.value(read).submitted,
              page.count(QStringLiteral("completed"), timedOutAt));

        // No request waited longer than the bound, and every one has its outcome.
        for (quint64 id : page.ids()) {
            const TransactionTimes& t = page.times.value(id);
            QVERIFY2(t.ended >= 0, qPrintable(history));
            const qint64 left = t.started >= 0 ? t.started : t.ended;
            QVERIFY2(left - t.submitted <= maxWaitMs + kSlackMs, qPrintable(history));
        }
        // Only the missed poll timed out; every other request was answered or refused for the line.
        int lineFailures = 0;
        for (quint64 id : page.ids()) {
            const TransactionTimes& t = page.times.value(id);
            if (id == missed) {
                QCOMPARE(t.outcome, QStringLiteral("timed out"));
                continue;
            }
            if (t.outcome == kLineMessage) {
                ++lineFailures;
                // It never reached the wire.
                QVERIFY2(t.started < 0, qPrintable(history));
                continue;
            }
            QVERIFY2(t.outcome == QLatin1String("completed")
                         || (!answersGetThrough && t.outcome == QLatin1String("timed out")),
                     qPrintable(history));
        }
        // The first refusal came at the limit after the missed poll's time-out, not before.
        for (quint64 id : page.ids()) {
            const TransactionTimes& t = page.times.value(id);
            if (t.outcome == kLineMessage) {
                QVERIFY2(t.ended - timedOutAt >= kLimitMs - 10, qPrintable(history));
                break;
            }
        }
        if (answersGetThrough)
            QVERIFY2(lineFailures <= 1, qPrintable(history));
        if (message == Expect::Yes)
            QVERIFY2(line == Line::LateAnswers ? lineFailures >= 2 : lineFailures == 1, qPrintable(history));
        // No request took an answer meant for another.
        for (auto it = page.answers.cbegin(); it != page.answers.cend(); ++it)
            QVERIFY2(it.value() != staleData(), qPrintable(QStringLiteral("%1 took a stale answer\n").arg(it.key()) + history));
        if (line == Line::LateAnswers) {
            // While answers kept coming, nothing was written and nothing timed out.
            for (quint64 id : page.ids()) {
                const TransactionTimes& t = page.times.value(id);
                if (id <= missed)
                    continue;
                QVERIFY2(t.outcome != QLatin1String("timed out"), qPrintable(history));
                if (t.started >= 0)
                    QVERIFY2(t.started >= silentFrom, qPrintable(history));
            }
        }
        if (message == Expect::No)
            QVERIFY2(lineFailures == 0, qPrintable(history));

        // The monitor's report of what the parser held when the quiet period was cut short: only
        // bytes of the line, under the id of the poll that timed out.
        int reports = 0;
        for (const auto& [bytes, id] : std::as_const(page.incomplete)) {
            if (id != missed)
                continue;
            ++reports;
            QVERIFY(!bytes.isEmpty());
            if (line == Line::PreambleTrickle || line == Line::EndlessPreambles || line == Line::PreamblesThroughout)
                QCOMPARE(bytes, QByteArray(bytes.size(), char(0xFF)));
        }
        if (report == Expect::Yes)
            QVERIFY2(reports >= 1, qPrintable(history));
        if (report == Expect::No)
            QCOMPARE(reports, 0);
        if (lineFailures == 1 && report != Expect::No) {
            // When the line did not go quiet because bytes were pending, they were reported.
            QVERIFY(reports >= 1 || line == Line::RandomGarbage || line == Line::PreambleRichGarbage);
        }

        if (line == Line::LateAnswer) {
            // The late answer was traced to the missed poll and restarted the quiet period: the next
            // request went out one quiet period after it, not before.
            qint64 lateAt = -1;
            for (const auto& [when, id] : std::as_const(page.frameTraces)) {
                if (id == missed)
                    lateAt = when;
            }
            QVERIFY2(lateAt > timedOutAt, qPrintable(history));
            qint64 nextStart = -1;
            for (quint64 id : page.ids()) {
                const qint64 started = page.times.value(id).started;
                if (id > missed && started >= 0 && (nextStart < 0 || started < nextStart))
                    nextStart = started;
            }
            QVERIFY2(nextStart - lateAt >= kQuietPeriodMs - 10, qPrintable(history));
            QVERIFY2(nextStart - lateAt <= kQuietPeriodMs + kSlackMs, qPrintable(history));
        }
    }

    // Stale answers to a missed poll keep arriving while the device answers every request: each
    // completed request got the device's own answer, and every request queued while the stale
    // answers came failed within one limit without reaching the wire.
    void staleAnswersNeverCompleteARequest_data()
    {
        QTest::addColumn<int>("staleEveryMs");
        QTest::newRow("every 200 ms") << 200;
        QTest::newRow("every 100 ms") << 100;
        QTest::newRow("every 40 ms") << 40;
    }

    void staleAnswersNeverCompleteARequest()
    {
        QFETCH(int, staleEveryMs);
        SessionPage page(service.get());
        const QByteArray pollRequest = shortRequest(0, 3);
        const QByteArray deviceData =
            HartFrameParser().append(simulator->answerFor(HartSimFrameDecoder().append(pollRequest).first())).value(0).data;
        QVERIFY(!deviceData.isEmpty());
        QVERIFY(deviceData != staleData());

        QTimer stale;
        stale.setInterval(staleEveryMs);
        connect(&stale, &QTimer::timeout, this, [&]() { simulator->sendRaw(staleAnswer()); });
        simulator->setFault(3, HartSimFault::silence(1));
        quint64 missed = 0;
        qint64 timedOutAt = -1;
        QList<quint64> queued;
        page.onPollTimedOut = [&](quint64 id) {
            if (missed != 0)
                return;
            missed = id;
            timedOutAt = page.now();
            // The device answers from now on, taking its time as a real one does.
            simulator->setFault(3, HartSimFault::lateAnswer(100, -1));
            QTimer::singleShot(100, &stale, [&]() {
                simulator->sendRaw(staleAnswer());
                stale.start();
            });
            for (int i = 0; i < 6; ++i)
                queued << page.send(pollRequest, kPollTimeoutMs);
        };
        page.send(pollRequest, kPollTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(missed != 0, 3000);
        // The stale answers go on for well over two limits, with a request queued every poll tick.
        QTimer more;
        more.setInterval(kPollIntervalMs);
        connect(&more, &QTimer::timeout, this, [&]() { queued << page.send(pollRequest, kPollTimeoutMs); });
        more.start();
        QTest::qWait(3 * kLimitMs);
        more.stop();
        stale.stop();
        const qint64 silentFrom = page.now();
        QTest::qWait(kQuietPeriodMs + kSlackMs);
        const quint64 after = page.send(pollRequest, kPollTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(service->transactionCount() == 0, kLimitMs + 2000);

        QStringList lines;
        for (quint64 id : page.ids()) {
            const TransactionTimes& t = page.times.value(id);
            lines << QStringLiteral("%1 submitted %2 started %3 ended %4 %5%6")
                         .arg(id).arg(t.submitted).arg(t.started).arg(t.ended).arg(t.outcome)
                         .arg(page.answers.value(id) == staleData() ? QStringLiteral(" STALE") : QString());
        }
        const QString history = QStringLiteral("time-out at %1, silent from %2\n").arg(timedOutAt).arg(silentFrom)
            + lines.join(QLatin1Char('\n'));

        for (quint64 id : std::as_const(queued)) {
            const TransactionTimes& t = page.times.value(id);
            QVERIFY2(t.ended >= 0, qPrintable(history));
            if (t.outcome == QLatin1String("completed")) {
                QVERIFY2(page.answers.value(id) == deviceData, qPrintable(history));
                // Only after the stale answers stopped did a request reach the wire.
                QVERIFY2(t.started >= silentFrom, qPrintable(history));
            } else {
                QVERIFY2(t.outcome == kLineMessage, qPrintable(history));
                QVERIFY2(t.started < 0, qPrintable(history));
                QVERIFY2(t.ended - t.submitted <= kLimitMs + kSlackMs, qPrintable(history));
            }
        }
        // Refusals began at the limit, not before; the quiet line answers again.
        QVERIFY2(page.count(kLineMessage) >= 6, qPrintable(history));
        for (quint64 id : std::as_const(queued)) {
            if (page.times.value(id).outcome == kLineMessage)
                QVERIFY2(page.times.value(id).ended - timedOutAt >= kLimitMs - 10, qPrintable(history));
        }
        QCOMPARE(page.times.value(after).outcome, QStringLiteral("completed"));
        QCOMPARE(page.answers.value(after), deviceData);
    }

    // A session in which nothing goes wrong: the requests reach the device byte for byte, each poll
    // goes out at its tick, and the service never keeps a quiet period or its limit. A trickle of
    // preambles that meets no missed answer changes nothing either.
    void normalSessionIsUnchanged_data()
    {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("quiet line") << false;
        QTest::newRow("preamble trickle") << true;
    }

    void normalSessionIsUnchanged()
    {
        QFETCH(bool, trickle);
        SessionPage page(service.get());
        QTimer preambles;
        preambles.setInterval(200);
        connect(&preambles, &QTimer::timeout, this, [&]() { simulator->sendRaw(QByteArray(1, char(0xFF))); });
        if (trickle)
            preambles.start();
        QList<bool> quietAtWrite;
        connect(service.get(), &HartCommunicationService::requestTransmitted, &page, [&]() {
            quietAtWrite << (serviceTimer("quietPeriodTimer")->isActive()
                             || serviceTimer("quietPeriodLimitTimer")->isActive());
        });

        constexpr int polls = 12;
        page.startPolling();
        QTRY_VERIFY_WITH_TIMEOUT(page.count(QStringLiteral("completed")) >= polls, polls * kPollIntervalMs + 2000);
        page.stopPolling();
        preambles.stop();
        QTRY_VERIFY_WITH_TIMEOUT(service->transactionCount() == 0, 2000);

        const int sent = int(page.ids().size());
        QCOMPARE(page.count(QStringLiteral("completed")), sent);
        QCOMPARE(recorder->count(QStringLiteral("transactionTimedOut")), 0);
        QCOMPARE(recorder->count(QStringLiteral("transactionFailed")), 0);
        QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
        QCOMPARE(quietAtWrite, QList<bool>(sent, false));
        // Byte for byte what the page asked for, one request per poll, and nothing else.
        QCOMPARE(simulator->receivedBytes(), shortRequest(0, 3).repeated(sent));
        // Each poll went out at its tick.
        for (quint64 id : page.ids()) {
            const TransactionTimes& t = page.times.value(id);
            QVERIFY2(t.started - t.submitted <= 50, qPrintable(QString::number(t.started - t.submitted)));
        }
    }

    // A missed answer on a quiet line: the next request goes out one ordinary quiet period after
    // the time-out, as before, and nothing fails.
    void missedAnswerOnAQuietLineKeepsTheOrdinaryQuietPeriod()
    {
        SessionPage page(service.get());
        simulator->setFault(3, HartSimFault::silence(1));
        qint64 timedOutAt = -1;
        quint64 next = 0;
        page.onPollTimedOut = [&](quint64) {
            if (next != 0)
                return;
            timedOutAt = page.now();
            next = page.send(shortRequest(0, 3), kPollTimeoutMs);
        };
        page.send(shortRequest(0, 3), kPollTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(next != 0 && page.times.value(next).ended >= 0, 3000);
        const TransactionTimes t = page.times.value(next);
        QCOMPARE(t.outcome, QStringLiteral("completed"));
        QVERIFY2(t.started - timedOutAt >= kQuietPeriodMs - 10, qPrintable(QString::number(t.started - timedOutAt)));
        QVERIFY2(t.started - timedOutAt <= kQuietPeriodMs + kSlackMs, qPrintable(QString::number(t.started - timedOutAt)));
        QCOMPARE(recorder->count(QStringLiteral("transactionFailed")), 0);
        QCOMPARE(recorder->count(QStringLiteral("incompleteFrameObserved")), 0);
        QCOMPARE(simulator->receivedBytes(), shortRequest(0, 3).repeated(2));
    }
};

QTEST_GUILESS_MAIN(TestSerialLineNotQuiet)
#include "test_serial_line_not_quiet.moc"
