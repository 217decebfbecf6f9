/*
 * Runs one HART operation at a time through the shared page: check, plan, confirm, take a lease,
 * send, judge the answer and, where the plan demands it, read the value back. The operations table
 * holds the running operation, and transactionOperations leads from the page's transaction number
 * to it. Results come back as page signals, and those for unknown transactions are ignored. Calls
 * into the page, dialogs and emitted signals may all change state, so the page, the device
 * identity and the table entry are tested again after them. An operation leaves both tables before
 * its outcome is announced.
 */
#include "hart_operation_controller.h"

#include "home_page.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

void setError(QString* error, const QString& message)
{
    if (error)
        *error = message;
}

} // namespace

// A null page is allowed: nothing is connected then and execute refuses each request.
HartOperationController::HartOperationController(HomePage* page, QWidget* parentWidget, QObject* parent)
    : QObject(parent), homePage(page), dialogParent(parentWidget)
{
    if (!page)
        return;
    connect(page, &HomePage::hartTransactionCompleted, this, &HartOperationController::handleCompleted);
    connect(page, &HomePage::hartTransactionTimedOut, this, &HartOperationController::handleTimedOut);
    connect(page, &HomePage::hartTransactionFailed, this, &HartOperationController::handleFailed);
    connect(page, &HomePage::onlineDeviceIdentityChanged, this, &HartOperationController::handleIdentityChanged);
    connect(page, &HomePage::hartTransactionDelayed, this, &HartOperationController::handleDelayed);
    connect(page, &QObject::destroyed, this, &HartOperationController::handlePageDestroyed);
}

// Pending transactions are cancelled and leases given back while the members still exist. The page
// may outlive the controller and would otherwise keep a lease without an owner.
HartOperationController::~HartOperationController()
{
    cancelAll(QStringLiteral("操作控制器已关闭"));
}

bool HartOperationController::hasActiveOperation() const
{
    return !operations.isEmpty();
}

void HartOperationController::setConfirmationHandler(ConfirmationHandler handler)
{
    confirmationHandler = std::move(handler);
}

// A missing page counts as a change, so callers refuse by the same path. A true result therefore
// does not mean the page exists, and homePage needs its own test before it is used.
bool HartOperationController::identityChanged(const HartOnlineDeviceIdentity& confirmed) const
{
    return !homePage || homePage->onlineDeviceIdentity() != confirmed;
}

// 0 is what execute returns on failure, so it is never handed out as an ID. If the counter wraps
// round to 0, numbering resumes at 1.
quint64 HartOperationController::takeOperationId()
{
    if (nextOperationId == 0)
        nextOperationId = 1;
    return nextOperationId++;
}

// Returns the operation's ID, or 0 with a reason in error. A non-zero result means only that the
// command was submitted; the outcome arrives later by signal. Each early return after the lease is
// taken has to give that lease back, because the operation is not in the tables yet and no other
// method would do it.
quint64 HartOperationController::execute(const HartCommandDefinition& command,
                                         const QList<HartCommandDefinition>& availableDefinitions,
                                         const QByteArray& requestPayload, const QString& label,
                                         const QString& confirmationTag, QString* error, bool useKitDialogs)
{
    // An old message is cleared first, so text in error after the call belongs to this call.
    setError(error, QString());
    if (!homePage) {
        setError(error, QStringLiteral("共享 HART 会话不可用。"));
        return 0;
    }
    if (!operations.isEmpty()) {
        setError(error, QStringLiteral("已有 HART 操作正在等待完成。"));
        return 0;
    }
    // A negative number marks a definition without a usable command. The read-back check below
    // relies on the same convention.
    if (!command.sendable || command.commandNumber < 0) {
        setError(error, QStringLiteral("命令没有可验证的可执行定义。"));
        return 0;
    }

    const HartExecutionSafetyPlan plan = planHartExecution(command, availableDefinitions);
    // Looked up before the user is asked: a write whose effect could not be verified is refused
    // before any dialog opens and before anything is sent.
    const HartCommandDefinition readBack = resolveHartReadBackCommand(plan, command, availableDefinitions);
    if (plan.readBackVerification && readBack.commandNumber < 0) {
        setError(error, QStringLiteral("操作已阻止：%1，但找不到可执行的独立回读 CMD %2。")
                            .arg(plan.explanation, QString::number(plan.readBackCommand)));
        return 0;
    }

    // This copy is what the user sees and agrees to. Every later identity check compares against
    // it and not against a newer reading.
    const HartOnlineDeviceIdentity identity = homePage->onlineDeviceIdentity();
    HartOperationConfirmationContext context;
    context.operationLabel = label;
    context.commandText = QStringLiteral("CMD %1 · %2").arg(QString::number(command.commandNumber), command.name);
    context.confirmationTag = confirmationTag;
    context.requestPayload = requestPayload;
    context.requestFieldLines = describeHartRequestPayload(command, requestPayload);
    context.identity = identity;
    context.useKitDialogs = useKitDialogs;

    // The dialogs run a nested event loop: everything below re-checks what may have changed. The
    // controller itself may be gone with the page that owns it; then nothing of it is touched.
    const QPointer<HartOperationController> self(this);
    // A local copy keeps the callable alive while it runs, even if the controller is destroyed or
    // given another handler in the meantime.
    const ConfirmationHandler handler = confirmationHandler;
    const bool confirmed = handler ? handler(plan, context) : confirmHartOperation(dialogParent.data(), plan, context);
    // Must come before the other checks, since homePage is itself a member. Only the parameters
    // and locals may be used on this path.
    if (!self) {
        setError(error, QStringLiteral("确认期间页面已关闭，操作已取消。"));
        return 0;
    }
    if (!confirmed) {
        setError(error, QStringLiteral("用户取消或未通过操作确认，未发送命令。"));
        return 0;
    }
    if (!homePage) {
        setError(error, QStringLiteral("确认期间 HART 会话已关闭，操作已取消。"));
        return 0;
    }

    // Operations that need no confirmation run without a lease, and 0 stands for none throughout
    // this class.
    quint64 leaseId = 0;
    if (plan.requiresConfirmation) {
        // Another device may have come online while the dialog was open. Sending now would apply
        // the user's consent to the wrong one.
        if (identityChanged(identity)) {
            setError(error, QStringLiteral("确认期间在线设备身份发生变化，操作已取消。"));
            return 0;
        }
        QString leaseError;
        leaseId = homePage->acquireCommunicationLease(label, &leaseError);
        if (leaseId == 0) {
            setError(error, leaseError.isEmpty() ? QStringLiteral("无法取得 HART 独占操作租约。") : leaseError);
            return 0;
        }
        // Checked again because the call that takes the lease can itself let the identity change
        // or the page go. From here on a refusal also has to return the lease.
        if (identityChanged(identity)) {
            if (homePage)
                homePage->releaseCommunicationLease(leaseId);
            setError(error, QStringLiteral("取得租约期间在线设备身份发生变化，操作已取消。"));
            return 0;
        }
    }

    QByteArray frame;
    QString submitError;
    quint64 transactionId = 0;
    // The lease ID goes with the command, which ties the submission to the exclusive access taken
    // above.
    if (!homePage->sendPageCommand(command.commandNumber, requestPayload, label, &frame, &submitError,
                                   &transactionId, -1, leaseId)) {
        // The page can disappear during the failed call, hence the second test before the lease is
        // returned.
        if (leaseId != 0 && homePage)
            homePage->releaseCommunicationLease(leaseId);
        setError(error, submitError.isEmpty() ? QStringLiteral("HART 命令提交失败。") : submitError);
        return 0;
    }
    if (!homePage) {
        setError(error, QStringLiteral("提交期间 HART 会话已关闭，操作已取消。"));
        return 0;
    }
    // The command has already been handed over, so the transaction is cancelled first and the
    // lease released after it. The page is tested in between because cancelling is another call
    // into it.
    if (plan.requiresConfirmation && identityChanged(identity)) {
        homePage->cancelPageCommand(transactionId, QStringLiteral("提交期间在线设备身份发生变化"));
        if (homePage)
            homePage->releaseCommunicationLease(leaseId);
        setError(error, QStringLiteral("提交期间在线设备身份发生变化，事务已取消。"));
        return 0;
    }

    // Everything needed to judge the answer is stored by value, so the caller's command list and
    // payload may change or vanish while the device works.
    PendingOperation operation;
    operation.operationId = takeOperationId();
    operation.transactionId = transactionId;
    operation.leaseId = leaseId;
    operation.command = command;
    operation.readBackCommand = readBack;
    operation.plan = plan;
    operation.identity = identity;
    operation.requestPayload = requestPayload;
    operation.label = label;
    const quint64 operationId = operation.operationId;
    // Both tables are filled before the first signal, so a receiver that asks hasActiveOperation
    // or triggers a cancel sees the finished state.
    operations.insert(operationId, operation);
    transactionOperations.insert(transactionId, operationId);

    emit transactionSubmitted(operationId, command.commandNumber, frame, label, false);
    // A receiver of the first signal may have ended the operation already; a status for it would
    // then arrive after its end.
    if (operations.contains(operationId)) {
        emit operationStatusChanged(operationId,
                                    QStringLiteral("已发送 CMD %1，等待设备 ACK").arg(command.commandNumber));
    }
    return operationId;
}

// Serves both phases. For a write with CMD 35 and read-back CMD 15, the first call expects 35 and
// acknowledges it, and the second expects 15 and decides the outcome.
void HartOperationController::handleCompleted(quint64 transactionId, const HartFrame& frame)
{
    const auto mapped = transactionOperations.find(transactionId);
    // The page is shared, so completions of transactions started elsewhere arrive here as well and
    // are passed over.
    if (mapped == transactionOperations.end())
        return;
    const quint64 operationId = mapped.value();
    transactionOperations.erase(mapped);
    const auto found = operations.find(operationId);
    if (found == operations.end())
        return;
    // This transaction is over. With 0 stored, a cancel that comes before the read-back is sent
    // does not try to cancel it again.
    found->transactionId = 0;
    // Copied because the signals below can lead to the entry being erased, which would leave a
    // reference dangling.
    const PendingOperation operation = found.value();
    const int expected = operation.readBackPhase ? operation.readBackCommand.commandNumber
                                                 : operation.command.commandNumber;

    // The frame has to be a valid response to the command of the current phase. The size test also
    // protects the read of the response code below.
    if (!frame.isResponse || frame.frameType != 6 || !frame.checksumValid || frame.data.size() < 2
        || hartFrameCommandNumber(frame) != expected) {
        finishFailure(operationId, expected, QStringLiteral("CMD %1 返回的 ACK 帧无效或不匹配。").arg(expected));
        return;
    }
    const quint8 code = quint8(frame.data.at(0));
    // A non-zero code is not always a refusal: codes that count as warnings for this command let
    // the operation go on.
    if (code != 0 && !hartCommandResponseIsWarning(expected, code)) {
        finishFailure(operationId, expected,
                      QStringLiteral("CMD %1 返回%2").arg(QString::number(expected), hartResponseStatusText(code)));
        return;
    }
    // An answer that arrives after the device changed cannot be credited to the confirmed device,
    // so even a good one is rejected.
    if (operation.plan.requiresConfirmation && identityChanged(operation.identity)) {
        finishFailure(operationId, expected, QStringLiteral("在线设备身份在操作期间发生变化，结果已拒绝。"));
        return;
    }

    if (operation.readBackPhase) {
        // The values are compared with the payload that was sent, field by field as the plan lays
        // down. An accepted ACK alone does not complete such a write.
        const HartReadBackVerification verification =
            verifyHartReadBack(operation.plan, operation.command, operation.requestPayload, operation.readBackCommand,
                               hartFrameResponseData(frame));
        if (verification.verified)
            finishSuccess(operationId, frame, true, verification.message);
        else
            finishFailure(operationId, expected, QStringLiteral("写后回读失败：%1").arg(verification.message));
        return;
    }

    const int commandNumber = operation.command.commandNumber;
    if (operation.plan.readBackVerification) {
        // The last argument is false because the operation goes on: it keeps its table entry and
        // its lease until the read-back is judged.
        emit operationFrameReceived(operationId, commandNumber, frame, false, false);
        // The receiver may have cancelled. The test is repeated after the next signal too, so no
        // read-back is scheduled for an ended operation.
        if (!operations.contains(operationId))
            return;
        emit operationStatusChanged(operationId, QStringLiteral("CMD %1 ACK 已接受，正在执行独立回读 CMD %2")
                                                     .arg(commandNumber)
                                                     .arg(operation.readBackCommand.commandNumber));
        if (!operations.contains(operationId))
            return;
        // Never from inside the completion signal: the read-back goes out on the next turn.
        QTimer::singleShot(0, this, [this, operationId]() { submitReadBack(operationId); });
        return;
    }
    // A command that changes the device but has no read-back ends here, with a message that says
    // its effect was not verified.
    if (operation.plan.risk != HartOperationRisk::ReadOnly) {
        finishSuccess(operationId, frame, false,
                      QStringLiteral("CMD %1 已执行；该高风险操作不存在可证明其效果的通用回读。").arg(commandNumber));
        return;
    }
    finishSuccess(operationId, frame, false, QStringLiteral("CMD %1 读取完成。").arg(commandNumber));
}

// Runs from the timer on a later turn, so the operation or the page may be gone by now; it then
// returns quietly, because ending the operation was handled elsewhere.
void HartOperationController::submitReadBack(quint64 operationId)
{
    const auto found = operations.constFind(operationId);
    if (found == operations.constEnd() || !homePage)
        return;
    const PendingOperation operation = found.value();
    const int readBackNumber = operation.readBackCommand.commandNumber;
    // The read-back must go to the device that was written. Reading another one could confirm or
    // refute the write by chance.
    if (identityChanged(operation.identity)) {
        finishFailure(operationId, readBackNumber, QStringLiteral("独立回读前在线设备身份发生变化，操作已取消。"));
        return;
    }

    const QString label = QStringLiteral("写后回读 CMD %1").arg(readBackNumber);
    QByteArray frame;
    QString submitError;
    quint64 transactionId = 0;
    // The read-back carries no request data and uses the lease that has been held since the write,
    // so the exclusive access spans both commands.
    if (!homePage->sendPageCommand(readBackNumber, QByteArray(), label, &frame, &submitError, &transactionId, -1,
                                   operation.leaseId)) {
        finishFailure(operationId, readBackNumber,
                      submitError.isEmpty() ? QStringLiteral("独立回读命令提交失败。") : submitError);
        return;
    }

    const QString changedReason = QStringLiteral("独立回读提交期间在线设备身份发生变化");
    // The operation ended while the command was being submitted. The new transaction is not in any
    // table yet, so cancelAll could not have known it and it has to be cancelled here.
    if (!operations.contains(operationId)) {
        if (homePage) {
            homePage->cancelPageCommand(transactionId, changedReason);
            releaseLease(operation);
        }
        return;
    }
    // Cancelling calls into the page and may end the operation by another path, hence the second
    // look in the table before a failure is reported.
    if (identityChanged(operation.identity)) {
        if (homePage)
            homePage->cancelPageCommand(transactionId, changedReason);
        if (operations.contains(operationId))
            finishFailure(operationId, readBackNumber, QStringLiteral("%1，结果已拒绝。").arg(changedReason));
        return;
    }

    // The lookup is sure to find the entry after the checks above; with an unknown ID the
    // subscript would insert an empty operation. The phase is switched before the signal, so the
    // next completion is judged as the read-back.
    PendingOperation& pending = operations[operationId];
    pending.readBackPhase = true;
    pending.transactionId = transactionId;
    transactionOperations.insert(transactionId, operationId);
    emit transactionSubmitted(operationId, readBackNumber, frame, label, true);
}

// The one way out for a single operation. Only the first caller gets true, so the finish methods
// can report an outcome once even when two events race to end the same operation.
bool HartOperationController::endOperation(quint64 operationId)
{
    const auto found = operations.find(operationId);
    if (found == operations.end())
        return false;
    // The copy is needed after the erase, because the lease ID is read from it. The lease goes
    // last, when the tables no longer show an active operation.
    const PendingOperation operation = found.value();
    if (operation.transactionId != 0)
        transactionOperations.remove(operation.transactionId);
    operations.erase(found);
    releaseLease(operation);
    return true;
}

void HartOperationController::finishSuccess(quint64 operationId, const HartFrame& frame, bool readBack,
                                            const QString& message)
{
    // The tables are clean before any signal, so a receiver may start the next operation at once.
    if (!endOperation(operationId))
        return;
    // The number comes from the frame, so after a read-back it is the read-back command and not
    // the write.
    emit operationFrameReceived(operationId, hartFrameCommandNumber(frame), frame, readBack, true);
    emit operationCompleted(operationId, message);
}

void HartOperationController::finishFailure(quint64 operationId, int commandNumber, const QString& message)
{
    if (!endOperation(operationId))
        return;
    emit operationFailed(operationId, commandNumber, message);
}

void HartOperationController::releaseLease(const PendingOperation& operation)
{
    // Covers operations that never took a lease as well as a page that is already gone.
    if (operation.leaseId == 0 || !homePage)
        return;
    homePage->releaseCommunicationLease(operation.leaseId);
}

void HartOperationController::handleTimedOut(quint64 transactionId, int commandNumber)
{
    const auto mapped = transactionOperations.constFind(transactionId);
    if (mapped == transactionOperations.constEnd())
        return;
    // The operation ID is passed by value, which matters because finishFailure removes the very
    // entry it was read from.
    finishFailure(mapped.value(), commandNumber, QStringLiteral("等待 CMD %1 响应超时。").arg(commandNumber));
}

void HartOperationController::handleFailed(quint64 transactionId, int commandNumber, const QString& message)
{
    const auto mapped = transactionOperations.constFind(transactionId);
    if (mapped == transactionOperations.constEnd())
        return;
    // The page's own message is preferred; the general text only fills in for an empty one.
    finishFailure(mapped.value(), commandNumber,
                  message.isEmpty() ? QStringLiteral("CMD %1 通讯失败。").arg(commandNumber) : message);
}

void HartOperationController::handleDelayed(quint64 transactionId, int commandNumber, quint8 responseCode,
                                            int retryNumber)
{
    Q_UNUSED(responseCode);
    const auto mapped = transactionOperations.constFind(transactionId);
    if (mapped == transactionOperations.constEnd())
        return;
    // A delayed answer changes only the status. The operation, its transaction and its lease stay
    // as they are, and a later completion, failure or time-out ends it.
    emit operationStatusChanged(mapped.value(), QStringLiteral("CMD %1 延迟响应处理中（第 %2 次等待）")
                                                    .arg(commandNumber)
                                                    .arg(retryNumber));
}

void HartOperationController::handleIdentityChanged(const HartOnlineDeviceIdentity& identity)
{
    // Operations without confirmation are not tied to a device and go on, unless a confirmed one
    // is cancelled, which ends all.
    for (const PendingOperation& operation : qAsConst(operations)) {
        if (operation.plan.requiresConfirmation && operation.identity != identity) {
            cancelAll(QStringLiteral("在线设备身份在操作期间发生变化，操作已取消"));
            // Leaving at once is required: cancelAll has just emptied the table this loop walks
            // through.
            return;
        }
    }
}

// The transactions and leases went with the page, so there is nothing to cancel or give back. The
// tables are simply emptied, without any operationFailed signal.
void HartOperationController::handlePageDestroyed()
{
    homePage.clear();
    operations.clear();
    transactionOperations.clear();
}

void HartOperationController::cancelAll(const QString& reason)
{
    if (operations.isEmpty())
        return;
    // Works on a copy with the tables already empty. Failures that the page reports while its
    // transactions are being cancelled then find no entry and are not announced a second time.
    const QList<PendingOperation> pending = operations.values();
    operations.clear();
    transactionOperations.clear();
    for (const PendingOperation& operation : pending) {
        // The number is 0 between an accepted ACK and its read-back, when no transaction is open
        // but the lease is still held.
        if (operation.transactionId != 0 && homePage)
            homePage->cancelPageCommand(operation.transactionId, reason);
        releaseLease(operation);
        // Reports the original command's number even when the read-back was the one running,
        // unlike finishFailure, which gets the number of the current phase.
        emit operationFailed(operation.operationId, operation.command.commandNumber, reason);
    }
}
