#include "hart_communication_service.h"

#include <utility>

namespace {

constexpr int maxTransactions = 128;
constexpr int incompleteFrameTimeoutMs = 350;
constexpr int quietPeriodMs = 350;
// The longest frame (preambles, long address, three expansion bytes, 255 data bytes) takes less
// than this on the wire at 1200 baud, 11 bits a byte: the longest an answer that was still
// arriving at the response time-out may take to complete.
constexpr int responseOverrunMs = 3000;

// The message of the request that a line still busy at the quiet-period limit costs.
QString lineNotQuietMessage(int limitMs)
{
    return QStringLiteral("HART 线路 %1 ms 内未静默，请求未发送").arg(limitMs);
}

// Takes the next identifier of a counter that counts 1, 2, 3, ... and never hands out 0.
quint64 takeIdentifier(quint64* counter)
{
    quint64 id = (*counter)++;
    if (id == 0) {
        id = 1;
        *counter = 2;
    }
    return id;
}

} // namespace

HartCommunicationService::HartCommunicationService(HartTransport* transport, QObject* parent)
    : QObject(parent)
    , transport(transport)
    , responseTimer(this)
    , incompleteFrameTimer(this)
    , delayedRetryTimer(this)
    , quietPeriodTimer(this)
    , responseOverrunTimer(this)
    , quietPeriodLimitTimer(this)
{
    // Named children so that tests can watch them; they are members and die with the service.
    responseTimer.setObjectName(QStringLiteral("responseTimer"));
    incompleteFrameTimer.setObjectName(QStringLiteral("incompleteFrameTimer"));
    delayedRetryTimer.setObjectName(QStringLiteral("delayedRetryTimer"));
    quietPeriodTimer.setObjectName(QStringLiteral("quietPeriodTimer"));
    responseOverrunTimer.setObjectName(QStringLiteral("responseOverrunTimer"));
    quietPeriodLimitTimer.setObjectName(QStringLiteral("quietPeriodLimitTimer"));

    // Coarse timers may fire up to 5 % early; on a 1200-baud line that cuts off answers.
    for (QTimer* timer : {&responseTimer, &incompleteFrameTimer, &delayedRetryTimer, &quietPeriodTimer,
                          &responseOverrunTimer, &quietPeriodLimitTimer})
        timer->setTimerType(Qt::PreciseTimer);

    responseTimer.setSingleShot(true);
    incompleteFrameTimer.setSingleShot(true);
    incompleteFrameTimer.setInterval(incompleteFrameTimeoutMs);
    delayedRetryTimer.setSingleShot(true);
    quietPeriodTimer.setSingleShot(true);
    quietPeriodTimer.setInterval(quietPeriodMs);
    responseOverrunTimer.setSingleShot(true);
    responseOverrunTimer.setInterval(responseOverrunMs);
    quietPeriodLimitTimer.setSingleShot(true);

    if (transport) {
        connect(transport, &HartTransport::dataReceived, this, &HartCommunicationService::handleReceivedData);
        connect(transport, &HartTransport::closed, this, &HartCommunicationService::handleTransportClosed);
    }
    connect(&responseTimer, &QTimer::timeout, this, &HartCommunicationService::handleResponseTimeout);
    connect(&incompleteFrameTimer, &QTimer::timeout, this, &HartCommunicationService::handleIncompleteFrameTimeout);
    connect(&delayedRetryTimer, &QTimer::timeout, this, [this]() { writeActiveRequest(true); });
    connect(&quietPeriodTimer, &QTimer::timeout, this, &HartCommunicationService::handleQuietPeriodEnd);
    connect(&responseOverrunTimer, &QTimer::timeout, this, &HartCommunicationService::finishActiveWithTimeout);
    connect(&quietPeriodLimitTimer, &QTimer::timeout, this, &HartCommunicationService::handleQuietPeriodLimit);
}

HartCommunicationService::~HartCommunicationService() = default;

bool HartCommunicationService::transportOpen() const
{
    return transport && transport->isOpen();
}

quint64 HartCommunicationService::submit(const QByteArray& requestBytes, const HartTransactionOptions& options,
                                         QString* error, quint64 leaseId)
{
    auto refuse = [error](const QString& message) -> quint64 {
        if (error)
            *error = message;
        return 0;
    };

    if (!transportOpen())
        return refuse(QStringLiteral("HART 传输未连接"));
    if (heldLeaseId != 0 && leaseId != heldLeaseId)
        return refuse(QStringLiteral("HART 会话正由“%1”独占").arg(heldLeaseLabel));
    if (heldLeaseId == 0 && leaseId != 0)
        return refuse(QStringLiteral("HART 独占操作租约已失效"));
    if (transactionCount() >= maxTransactions)
        return refuse(QStringLiteral("HART 事务队列已满（最多 %1 条）").arg(maxTransactions));

    HartFrame request;
    QString parseError;
    if (!parseRequest(requestBytes, &request, &parseError))
        return refuse(parseError);

    Transaction transaction;
    transaction.id = takeIdentifier(&nextTransactionId);
    transaction.requestBytes = requestBytes;
    transaction.request = request;
    transaction.timeoutMs = qBound(10, options.timeoutMs, 60000);
    transaction.maxDelayedRetries = qBound(0, options.maxDelayedRetries, 100);
    transaction.retryIntervalMs = qBound(1, options.retryIntervalMs, 60000);
    transaction.leaseId = leaseId;
    transaction.delayedRetryCount = 0;
    queue.append(transaction);

    updateQueueDepth();
    schedulePump();

    if (error && !error->isEmpty())
        error->clear();
    return transaction.id;
}

bool HartCommunicationService::parseRequest(const QByteArray& bytes, HartFrame* out, QString* error)
{
    HartFrameParser requestParser;
    const QList<HartFrame> frames = requestParser.append(bytes);
    if (frames.size() == 1 && requestParser.pendingData().isEmpty() && frames.first().rawBytes == bytes
        && frames.first().frameType == 2 && frames.first().checksumValid) {
        if (out)
            *out = frames.first();
        return true;
    }
    if (error)
        *error = QStringLiteral("提交给事务服务的数据不是单个有效 HART STX 请求帧");
    return false;
}

void HartCommunicationService::schedulePump()
{
    if (pumpScheduled || quietPeriodTimer.isActive())
        return;
    pumpScheduled = true;
    QTimer::singleShot(0, Qt::PreciseTimer, this, [this]() {
        pumpScheduled = false;
        pumpQueue();
    });
}

void HartCommunicationService::pumpQueue()
{
    if (active || queue.isEmpty() || quietPeriodTimer.isActive())
        return;
    if (!transportOpen()) {
        cancelAll(QStringLiteral("HART 传输未连接"));
        return;
    }
    active = queue.takeFirst();
    updateQueueDepth();
    writeActiveRequest(false);
}

void HartCommunicationService::writeActiveRequest(bool resend)
{
    if (!active)
        return;
    const quint64 id = active->id;
    const int commandNumber = active->commandNumber();
    const QByteArray requestBytes = active->requestBytes;
    auto stillActive = [this, id]() { return active && active->id == id; };

    if (!resend) {
        emit transactionStarted(id, commandNumber, requestBytes);
        if (!stillActive())
            return;
    }

    QString text;
    if (!transportOpen() || !transport->writeData(requestBytes, &text)) {
        if (stillActive())
            finishActiveWithFailure(text.isEmpty() ? QStringLiteral("HART 请求发送失败") : text);
        return;
    }

    if (!stillActive())
        return;
    emit requestTransmitted(id, commandNumber, requestBytes, active->delayedRetryCount);
    if (stillActive())
        responseTimer.start(active->timeoutMs);
}

void HartCommunicationService::handleReceivedData(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sinceLastReceived.start();
    const QList<HartFrame> frames = parser.append(bytes);
    if (!frames.isEmpty())
        sinceLastFrame.start();
    for (const HartFrame& frame : frames) {
        quint64 traceId = 0;
        if (active && responseMatches(*active, frame))
            traceId = active->id;
        else if (recovering && responseMatches(*recovering, frame))
            traceId = recovering->id;
        emit frameObserved(frame);
        emit traceFrameObserved(frame, traceId);
        handleFrame(frame);
    }
    if (!parser.pendingData().isEmpty()) {
        incompleteFrameTimer.start();
        return;
    }
    incompleteFrameTimer.stop();
    // Past the response time-out, the frame that was arriving turned out not to be the answer.
    if (responseOverrunTimer.isActive())
        finishActiveWithTimeout();
}

bool HartCommunicationService::responseMatches(const Transaction& transaction, const HartFrame& frame)
{
    const HartFrame& request = transaction.request;
    if (frame.frameType != 6 || !frame.isResponse)
        return false;
    if (!frame.checksumValid)
        return false;
    if (frame.data.size() < 2)
        return false;
    if (hartFrameCommandNumber(frame) != hartFrameCommandNumber(request))
        return false;
    if (frame.longAddress != request.longAddress)
        return false;
    if (frame.expansionBytes != request.expansionBytes)
        return false;
    if (frame.address.size() != request.address.size() || frame.address.isEmpty())
        return false;
    if ((quint8(frame.address.at(0)) & 0x3F) != (quint8(request.address.at(0)) & 0x3F))
        return false;
    if (frame.longAddress && frame.address.mid(1, 4) != request.address.mid(1, 4))
        return false;
    return true;
}

void HartCommunicationService::handleFrame(const HartFrame& frame)
{
    if (active) {
        if (!responseMatches(*active, frame))
            return;
        const quint8 code = quint8(frame.data.at(0));
        const quint64 id = active->id;
        const int commandNumber = active->commandNumber();
        responseOverrunTimer.stop();
        if (hartCommandSupportsDelayedResponse(commandNumber) && hartResponseIsDelayed(code)) {
            responseTimer.stop();
            const int retryNumber = ++active->delayedRetryCount;
            if (retryNumber > active->maxDelayedRetries) {
                finishActiveWithFailure(QStringLiteral("CMD %1 延迟响应超过重试上限").arg(commandNumber));
                return;
            }
            emit transactionDelayed(id, commandNumber, code, retryNumber);
            if (active && active->id == id)
                delayedRetryTimer.start(active->retryIntervalMs);
            return;
        }
        responseTimer.stop();
        delayedRetryTimer.stop();
        active.reset();
        updateQueueDepth();
        emit transactionCompleted(id, frame);
        schedulePump();
        return;
    }

    // Any frame keeps a quiet period going: a request written now could be matched with it or with
    // the ones that follow it.
    if (quietPeriodTimer.isActive())
        quietPeriodTimer.start();
}

// The response time-out expired. An answer that is still arriving then (the parser holds the
// bytes of a frame in progress) gets the time to complete, as long as bytes keep coming and at
// most responseOverrunMs: the frame then completes the transaction, or the inter-frame gap or that
// bound ends it with the time-out.
void HartCommunicationService::handleResponseTimeout()
{
    if (!active)
        return;
    if (!parser.pendingData().isEmpty()) {
        responseOverrunTimer.start();
        return;
    }
    finishActiveWithTimeout();
}

void HartCommunicationService::finishActiveWithTimeout()
{
    if (!active)
        return;
    responseTimer.stop();
    responseOverrunTimer.stop();
    delayedRetryTimer.stop();
    incompleteFrameTimer.stop();
    const QByteArray pending = parser.pendingData();
    parser.clear();

    const Transaction transaction = *active;
    active.reset();
    updateQueueDepth();
    beginRecoveryQuietPeriod(transaction);

    if (!pending.isEmpty()) {
        emit incompleteFrameObserved(pending);
        emit traceIncompleteFrameObserved(pending, transaction.id);
    }
    emit transactionTimedOut(transaction.id, transaction.commandNumber());
}

void HartCommunicationService::finishActiveWithFailure(const QString& message)
{
    if (!active)
        return;
    responseTimer.stop();
    responseOverrunTimer.stop();
    delayedRetryTimer.stop();
    incompleteFrameTimer.stop();
    parser.clear();

    const Transaction transaction = *active;
    active.reset();
    updateQueueDepth();
    beginRecoveryQuietPeriod(transaction);
    emit transactionFailed(transaction.id, transaction.commandNumber(), message);
}

void HartCommunicationService::beginRecoveryQuietPeriod(const Transaction& transaction)
{
    if (transportOpen()) {
        recovering = transaction;
        quietPeriodTimer.start();
        quietPeriodLimitTimer.start(quietPeriodLimitFor(transaction));
        return;
    }
    recovering.reset();
    quietPeriodLimitTimer.stop();
    schedulePump();
}

// The longest a quiet period lasts: the ordinary period plus one response time-out of the request
// whose failure began it, and at least twice the ordinary period. A late answer has then had as
// long again as the device had for its answer, and one that arrives within the ordinary period
// always gets its full restart; bytes still coming after that are no answer the queue could use.
// With the default time-out of 1000 ms the limit is 1350 ms.
int HartCommunicationService::quietPeriodLimitFor(const Transaction& transaction)
{
    return quietPeriodMs + qMax(transaction.timeoutMs, quietPeriodMs);
}

void HartCommunicationService::handleQuietPeriodEnd()
{
    // Extended while a frame may still be arriving; quietPeriodLimitTimer bounds the extensions.
    if (!parser.pendingData().isEmpty()) {
        quietPeriodTimer.start();
        return;
    }
    endQuietPeriod();
}

void HartCommunicationService::endQuietPeriod()
{
    quietPeriodTimer.stop();
    quietPeriodLimitTimer.stop();
    recovering.reset();
    schedulePump();
}

// Whether the line carried a complete frame, or holds the start of one after its preambles, within
// the last quiet period: what is on it may be an answer a request written now would be matched with.
bool HartCommunicationService::lineCarriesFrames() const
{
    if (sinceLastFrame.isValid() && sinceLastFrame.elapsed() < quietPeriodMs)
        return true;
    const QByteArray pending = parser.pendingData();
    for (const char byte : pending) {
        if (quint8(byte) != 0xFF)
            return true;
    }
    return false;
}

// The quiet period reached its limit. If the line went silent for an ordinary quiet period and
// holds no bytes, the period simply ends. Otherwise the line did not go quiet and the pending bytes
// are dropped and reported as an incomplete frame of the request that began the period.
// - If frames kept it busy, a request written now could take one of them for its answer: every
//   queued request fails with a message that says why, and the line stays closed for another
//   period with the same limit, so no request waits longer than one limit.
// - If only bytes that are no answer kept it busy (a growing run of preambles, garbage without a
//   frame), the next queued request fails and the queue moves on without a new quiet period, so the
//   requests after it go out and polling recovers.
void HartCommunicationService::handleQuietPeriodLimit()
{
    if (!quietPeriodTimer.isActive())
        return;
    const QByteArray pending = parser.pendingData();
    const bool lineBusy = !pending.isEmpty()
        || (sinceLastReceived.isValid() && sinceLastReceived.elapsed() < quietPeriodMs);
    if (!lineBusy) {
        endQuietPeriod();
        return;
    }

    const int limitMs = quietPeriodLimitTimer.interval();
    const quint64 lateId = recovering ? recovering->id : 0;
    const bool framesOnLine = lineCarriesFrames();
    incompleteFrameTimer.stop();
    parser.clear();
    QList<Transaction> refused;
    if (framesOnLine) {
        refused = queue;
        queue.clear();
        quietPeriodTimer.start();
        quietPeriodLimitTimer.start(limitMs);
    } else {
        if (!queue.isEmpty())
            refused << queue.takeFirst();
        endQuietPeriod();
    }

    if (!refused.isEmpty())
        updateQueueDepth();
    if (!pending.isEmpty()) {
        emit incompleteFrameObserved(pending);
        emit traceIncompleteFrameObserved(pending, lateId);
    }
    for (const Transaction& transaction : std::as_const(refused))
        emit transactionFailed(transaction.id, transaction.commandNumber(), lineNotQuietMessage(limitMs));
}

void HartCommunicationService::handleIncompleteFrameTimeout()
{
    const QByteArray pending = parser.pendingData();
    if (pending.isEmpty())
        return;
    // The answer that was arriving at the response time-out stopped short.
    if (responseOverrunTimer.isActive()) {
        finishActiveWithTimeout();
        return;
    }
    parser.clear();
    const quint64 id = active ? active->id : 0;
    emit incompleteFrameObserved(pending);
    emit traceIncompleteFrameObserved(pending, id);
}

void HartCommunicationService::handleTransportClosed()
{
    parser.clear();
    incompleteFrameTimer.stop();
    cancelAll(QStringLiteral("HART 传输已断开"));
}

void HartCommunicationService::updateQueueDepth()
{
    emit queueDepthChanged(transactionCount());
}

quint64 HartCommunicationService::acquireExclusiveLease(const QString& label, QString* error)
{
    auto refuse = [error](const QString& message) -> quint64 {
        if (error)
            *error = message;
        return 0;
    };
    if (!transportOpen())
        return refuse(QStringLiteral("HART 传输未连接"));
    if (heldLeaseId != 0)
        return refuse(QStringLiteral("HART 会话正由“%1”独占").arg(heldLeaseLabel));
    if (transactionCount() != 0)
        return refuse(QStringLiteral("HART 会话仍有在途或排队事务，不能建立独占操作租约"));

    heldLeaseId = takeIdentifier(&nextLeaseId);
    const QString trimmed = label.trimmed();
    heldLeaseLabel = trimmed.isEmpty() ? QStringLiteral("未命名操作") : trimmed;
    if (error && !error->isEmpty())
        error->clear();
    return heldLeaseId;
}

bool HartCommunicationService::releaseExclusiveLease(quint64 leaseId)
{
    if (leaseId == 0 || leaseId != heldLeaseId)
        return false;
    if (active && active->leaseId == leaseId)
        return false;
    for (const Transaction& transaction : std::as_const(queue)) {
        if (transaction.leaseId == leaseId)
            return false;
    }
    heldLeaseId = 0;
    heldLeaseLabel.clear();
    return true;
}

bool HartCommunicationService::hasExclusiveLease() const
{
    return heldLeaseId != 0;
}

QString HartCommunicationService::exclusiveLeaseLabel() const
{
    return heldLeaseLabel;
}

bool HartCommunicationService::hasTransaction(quint64 id) const
{
    if (id == 0)
        return false;
    if (active && active->id == id)
        return true;
    for (const Transaction& transaction : queue) {
        if (transaction.id == id)
            return true;
    }
    return false;
}

int HartCommunicationService::transactionCount() const
{
    return int(queue.size()) + (active ? 1 : 0);
}

bool HartCommunicationService::cancel(quint64 id, const QString& message)
{
    if (id == 0)
        return false;
    const QString text = message.isEmpty() ? QStringLiteral("HART 事务已取消") : message;

    if (active && active->id == id) {
        responseTimer.stop();
        responseOverrunTimer.stop();
        delayedRetryTimer.stop();
        incompleteFrameTimer.stop();
        parser.clear();
        const Transaction transaction = *active;
        active.reset();
        updateQueueDepth();
        beginRecoveryQuietPeriod(transaction);
        emit transactionFailed(transaction.id, transaction.commandNumber(), text);
        return true;
    }

    for (int index = 0; index < queue.size(); ++index) {
        if (queue.at(index).id != id)
            continue;
        const Transaction transaction = queue.takeAt(index);
        emit transactionFailed(transaction.id, transaction.commandNumber(), text);
        updateQueueDepth();
        return true;
    }
    return false;
}

void HartCommunicationService::cancelAll(const QString& message)
{
    const QString text = message.isEmpty() ? QStringLiteral("全部 HART 事务已取消") : message;

    responseTimer.stop();
    responseOverrunTimer.stop();
    delayedRetryTimer.stop();
    incompleteFrameTimer.stop();
    // A quiet period that is already running guards the line against a late answer of the
    // transaction that failed before: while the port is open it outlives this call, so that a
    // request submitted next cannot be matched with that answer.
    if (!(transportOpen() && quietPeriodTimer.isActive() && recovering)) {
        quietPeriodTimer.stop();
        quietPeriodLimitTimer.stop();
        recovering.reset();
    }
    parser.clear();

    const std::optional<Transaction> wasActive = active;
    active.reset();
    const QList<Transaction> wasQueued = queue;
    queue.clear();

    heldLeaseId = 0;
    heldLeaseLabel.clear();

    updateQueueDepth();

    if (wasActive) {
        beginRecoveryQuietPeriod(*wasActive);
        emit transactionFailed(wasActive->id, wasActive->commandNumber(), text);
    }
    for (const Transaction& transaction : wasQueued)
        emit transactionFailed(transaction.id, transaction.commandNumber(), text);
}
