#pragma once

#include "hart_frame.h"
#include "hart_transport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

// Per-request options; submit clamps them.
struct HartTransactionOptions
{
    int timeoutMs = 1000;         // 10..60000
    int maxDelayedRetries = 20;   // 0..100
    int retryIntervalMs = 300;    // 1..60000
};

// The one HART transaction queue of the program. Requests are written one at a time through the
// transport; each received frame is matched to the request in flight; delayed answers (codes 33
// and 34 of the commands that may answer late) are answered by resending; an unanswered request
// times out and is followed by a quiet period before the next request goes out. The quiet period
// lasts while bytes are pending and restarts on a late answer, but never longer than its limit
// (the quiet period plus one response time-out of the request that began it). A line still busy
// with bytes that are no answer then costs the next queued request, which fails with a message that
// says so, and the queue moves on; a line that still carries frames fails every queued request with
// that message and stays closed for another limit, since a request written onto it could take a
// stale answer for its own. An exclusive lease lets one operation own the link. Outcomes are signals only.
class HartCommunicationService : public QObject
{
    Q_OBJECT

public:
    explicit HartCommunicationService(HartTransport* transport, QObject* parent = nullptr);
    ~HartCommunicationService() override;

    quint64 submit(const QByteArray& requestBytes, const HartTransactionOptions& options,
                   QString* error = nullptr, quint64 leaseId = 0);

    quint64 acquireExclusiveLease(const QString& label, QString* error = nullptr);
    bool releaseExclusiveLease(quint64 leaseId);
    bool hasExclusiveLease() const;
    QString exclusiveLeaseLabel() const;

    bool hasTransaction(quint64 id) const;
    int transactionCount() const;
    bool cancel(quint64 id, const QString& message = QString());
    void cancelAll(const QString& message = QString());

signals:
    void frameObserved(const HartFrame& frame);
    void incompleteFrameObserved(const QByteArray& data);
    void traceFrameObserved(const HartFrame& frame, quint64 transactionId);
    void traceIncompleteFrameObserved(const QByteArray& data, quint64 transactionId);
    void requestTransmitted(quint64 transactionId, int commandNumber, const QByteArray& requestBytes,
                            int retryNumber);
    void transactionStarted(quint64 transactionId, int commandNumber, const QByteArray& requestBytes);
    void transactionDelayed(quint64 transactionId, int commandNumber, quint8 responseCode, int retryNumber);
    void transactionCompleted(quint64 transactionId, const HartFrame& response);
    void transactionTimedOut(quint64 transactionId, int commandNumber);
    void transactionFailed(quint64 transactionId, int commandNumber, const QString& message);
    void queueDepthChanged(int count);

private:
    struct Transaction
    {
        quint64 id = 0;
        QByteArray requestBytes;
        HartFrame request;
        int timeoutMs = 1000;
        int maxDelayedRetries = 20;
        int retryIntervalMs = 300;
        quint64 leaseId = 0;
        int delayedRetryCount = 0;

        int commandNumber() const { return hartFrameCommandNumber(request); }
    };

    bool transportOpen() const;
    void schedulePump();
    void pumpQueue();
    void writeActiveRequest(bool resend);
    void handleReceivedData(const QByteArray& bytes);
    void handleFrame(const HartFrame& frame);
    static bool responseMatches(const Transaction& transaction, const HartFrame& frame);
    void finishActiveWithFailure(const QString& message);
    void handleResponseTimeout();
    void finishActiveWithTimeout();
    void beginRecoveryQuietPeriod(const Transaction& transaction);
    void handleIncompleteFrameTimeout();
    void handleQuietPeriodEnd();
    void handleQuietPeriodLimit();
    void endQuietPeriod();
    bool lineCarriesFrames() const;
    static int quietPeriodLimitFor(const Transaction& transaction);
    void handleTransportClosed();
    void updateQueueDepth();
    static bool parseRequest(const QByteArray& bytes, HartFrame* out, QString* error);

    QPointer<HartTransport> transport;
    HartFrameParser parser;
    QList<Transaction> queue;
    std::optional<Transaction> active;
    std::optional<Transaction> recovering;
    QTimer responseTimer;
    QTimer incompleteFrameTimer;
    QTimer delayedRetryTimer;
    QTimer quietPeriodTimer;
    // Runs while an answer that was still arriving when the response time-out expired gets the
    // time to complete; bounds that wait.
    QTimer responseOverrunTimer;
    // Runs with the quiet period, from its start; its expiry ends a quiet period that bytes or late
    // answers kept going (quietPeriodLimitFor).
    QTimer quietPeriodLimitTimer;
    // Restarted by every chunk received: how long the line has been silent.
    QElapsedTimer sinceLastReceived;
    // Restarted by every complete frame received.
    QElapsedTimer sinceLastFrame;
    quint64 nextTransactionId = 1;
    quint64 nextLeaseId = 1;
    quint64 heldLeaseId = 0;
    QString heldLeaseLabel;
    bool pumpScheduled = false;
};
