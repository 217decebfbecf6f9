// One-click menu batches of the workspace page: the checks and the one confirmation before a
// batch, the exclusive lease for its whole run, the requests one after another with a pause
// between them, the independent read-back of every write, and the end. Also the page's reaction
// to time-outs and failures of its METHOD and batch transactions.

#include "dd_device_page.h"

#include "dd_method_interpreter.h"
#include "hart_operation_confirmation.h"
#include "home_page.h"

#include <QPointer>
#include <QTimer>

namespace {

// This pause separates one step from the next. The read-back of a write does not wait for it: it
// is queued with a delay of 0 ms.
constexpr int kBatchPauseMs = 100;

// How much of a write batch its confirmation spells out. A batch of a menu as devices ship it
// stays well inside; the batch of a menu of thousands of variables would otherwise make a dialog
// of tens of thousands of lines that takes many seconds to lay out and that nobody can read: its
// further commands and lines are counted instead.
constexpr int kConfirmationCommandTexts = 50;
// The limit is tested before each append, so the list holds at most 200 lines; the closing line
// that counts the unlisted commands comes on top of that.
constexpr int kConfirmationLines = 200;

// Gives the bytes 01 AF as "0x01AF". An empty payload gets its own marker, since a bare "0x" would
// look like a truncated value.
QString payloadHexText(const QByteArray& payload)
{
    return payload.isEmpty() ? QStringLiteral("<空>") : QStringLiteral("0x%1").arg(QString::fromLatin1(payload.toHex().toUpper()));
}

}  // namespace

// Every request is checked before anything is sent, so one unsuitable command rejects the whole
// batch and the device is left untouched. The order is checks, confirmation for writes that need
// it, lease, run state, first send. Each early return up to the lease leaves the batch state as it
// was.
void DdDevicePage::startMenuBatch(const QList<DdMenuCommandRequest>& requests, bool write)
{
    const QString errorColour = QLatin1String(kLogErrorColor);
    if (requests.isEmpty()) {
        appendLog(QStringLiteral("该菜单没有可执行的批量命令。"), errorColour);
        return;
    }
    if (batchRunning || (interpreter && interpreter->isRunning())) {
        appendLog(QStringLiteral("已有批量操作或 METHOD 正在运行，请等待完成。"), errorColour);
        return;
    }

    QList<HartExecutionSafetyPlan> plans;
    QList<PendingBatchCommand> steps;
    QStringList commandTexts;
    QList<QString> confirmationLines;
    int unlistedCommands = 0;  // commands whose payload lines do not all fit the confirmation
    for (const DdMenuCommandRequest& request : requests) {
        const HartCommandDefinition& command = request.command;
        QString error;
        // Each definition carries its own DD revision, so the check is repeated for each request
        // and not made once for the batch.
        if (!validateIdentityForExecution(command.ddRevision, &error)) {
            appendLog(QStringLiteral("批量操作已阻止：%1").arg(error), errorColour);
            return;
        }
        const HartExecutionSafetyPlan plan = planFor(command);
        const HartCommandDefinition readBack = resolveHartReadBackCommand(plan, command, commands);
        // A negative command number means that no read-back command was resolved. Refusing here,
        // before the first send, avoids finding out halfway that a write already made cannot be
        // verified.
        if (plan.readBackVerification && readBack.commandNumber < 0) {
            appendLog(QStringLiteral("批量写入已阻止：CMD %1 找不到可执行的独立回读 CMD %2。")
                          .arg(command.commandNumber)
                          .arg(plan.readBackCommand),
                      errorColour);
            return;
        }
        plans.append(plan);
        steps.append(PendingBatchCommand{command, request.payload, plan, readBack});
        if (commandTexts.size() < kConfirmationCommandTexts)
            commandTexts.append(QStringLiteral("CMD %1").arg(command.commandNumber));
        if (plan.requiresConfirmation) {
            if (confirmationLines.size() >= kConfirmationLines) {
                ++unlistedCommands;
                // Skips only the listing. The step is already in the plans and in the queue, so it
                // still counts in the combined risk and is still sent.
                continue;
            }
            confirmationLines.append(QStringLiteral("CMD %1 · 原始载荷：%2")
                                         .arg(command.commandNumber)
                                         .arg(payloadHexText(request.payload)));
            for (const QString& line : describeHartRequestPayload(command, request.payload)) {
                if (confirmationLines.size() >= kConfirmationLines) {
                    ++unlistedCommands;
                    break;
                }
                confirmationLines.append(QStringLiteral("CMD %1 · %2").arg(command.commandNumber).arg(line));
            }
        }
    }
    if (unlistedCommands > 0)
        confirmationLines.append(QStringLiteral("另有 %1 条命令的载荷字段未逐条列出。").arg(unlistedCommands));

    const HartExecutionSafetyPlan combined = combineHartExecutionSafetyPlans(plans);
    // This applies to reads and writes alike, and no confirmation can override it.
    if (!combined.effectProvable) {
        appendLog(QStringLiteral("批量操作已阻止：命令序列包含不可批量执行的“%1”操作。")
                      .arg(hartOperationRiskText(combined.risk)),
                  errorColour);
        return;
    }
    QString leaseLabel;
    if (!write) {
        // The read path shows no confirmation dialog, so this check is what keeps a command that
        // changes something from going out unconfirmed under the label of a read.
        if (combined.risk != HartOperationRisk::ReadOnly) {
            appendLog(QStringLiteral("批量读取已阻止：请求集合中混入了非只读命令。"), errorColour);
            return;
        }
        leaseLabel = QStringLiteral("DD 批量读取");
    } else {
        leaseLabel = QStringLiteral("DD 批量写入");
        if (combined.requiresConfirmation) {
            HartOperationConfirmationContext context;
            context.operationLabel = QStringLiteral("DD 菜单批量写入");
            context.commandText = commandTexts.join(QStringLiteral("、"));
            // With 60 steps the text names the first 50 commands and then gives the total of 60,
            // so the shortened list does not hide the size of the batch.
            if (steps.size() > commandTexts.size())
                context.commandText = QStringLiteral("%1 等共 %2 条命令").arg(context.commandText).arg(steps.size());
            context.confirmationTag = QStringLiteral("BATCH");
            context.requestFieldLines = confirmationLines;
            // This is the identity the user confirms against; confirmOwnedOperation compares it
            // with the live one once the dialog has closed.
            context.identity = onlineIdentity;
            context.useKitDialogs = true;
            if (!confirmOwnedOperation(combined, context, QStringLiteral("批量操作已取消：未通过操作确认。"),
                                       QStringLiteral("批量操作已阻止：确认期间在线设备身份发生变化。")))
                return;
        }
    }

    QString leaseError;
    // A lease of 0 means failure, and a missing home page ends the same way. The lease is taken
    // only after the dialog, so it is not held while the user decides.
    const quint64 lease = homePage ? homePage->acquireCommunicationLease(leaseLabel, &leaseError) : 0;
    leaseId = lease;
    if (lease == 0) {
        appendLog(leaseError.isEmpty() ? QStringLiteral("无法取得 HART 独占操作租约") : leaseError, errorColour);
        return;
    }

    batchQueue = steps;
    batchRunning = true;
    // The run remembers the page generation it started in. Deferred steps compare the two and do
    // nothing once the page has moved on; 0 stands for no run.
    batchRunGeneration = generation;
    batchWrite = write;
    batchTotal = int(steps.size());
    batchReadBackPhase = false;
    batchProcessed = 0;
    batchFailed = 0;
    appendLog(QStringLiteral("开始一键%1：共 %2 条去重命令。")
                  .arg(write ? QStringLiteral("写入") : QStringLiteral("读取"))
                  .arg(batchTotal));
    sendNextMenuBatchCommand();
}

// Takes one step off the queue and submits it. The function then returns, and the reply, time-out
// or failure of that transaction drives the batch on. An empty queue is the one successful end.
void DdDevicePage::sendNextMenuBatchCommand()
{
    if (!batchRunning || batchRunGeneration == 0 || batchRunGeneration != generation)
        return;
    if (batchQueue.isEmpty()) {
        finishMenuBatch(true, QString());
        return;
    }
    currentBatchCommand = batchQueue.takeFirst();
    batchReadBackPhase = false;
    const HartCommandDefinition command = currentBatchCommand.command;
    appendLog(QStringLiteral("批量 %1/%2：CMD %3 · %4")
                  .arg(batchProcessed + 1)
                  .arg(batchTotal)
                  .arg(command.commandNumber)
                  .arg(command.name));

    // Kept locally because the member may have changed by the time the submission returns; the
    // check after a failed send uses this copy to avoid acting on a run that is already over.
    const quint64 runGeneration = batchRunGeneration;
    QString error;
    const quint64 transaction = submitCommandDefinition(command, currentBatchCommand.payload, &error, -1);
    if (transaction != 0) {
        batchTransactionId = transaction;
        batchTransactionGeneration = runGeneration;
        return;
    }
    if (!batchRunning || batchRunGeneration != runGeneration || generation != runGeneration)
        return;
    if (!error.isEmpty())
        appendLog(error, QLatin1String(kLogErrorColor));
    // Later writes may depend on earlier ones, so a write batch stops at its first failure. Reads
    // are independent: the step is counted as processed and failed, and the next one follows.
    if (batchWrite) {
        finishMenuBatch(false, QStringLiteral("发送失败，已停止后续写入。"));
        return;
    }
    ++batchProcessed;
    ++batchFailed;
    scheduleNextMenuBatchCommand();
}

void DdDevicePage::scheduleNextMenuBatchCommand()
{
    const quint64 runGeneration = batchRunGeneration;
    const quint64 pageGeneration = generation;
    // Passing the page as context object makes Qt drop the callback if the page is destroyed
    // first. The generations are captured by value and compared when the timer fires.
    QTimer::singleShot(kBatchPauseMs, this, [this, runGeneration, pageGeneration]() {
        if (batchRunning && runGeneration != 0 && runGeneration == batchRunGeneration && pageGeneration == generation)
            sendNextMenuBatchCommand();
    });
}

void DdDevicePage::handleMenuBatchFrame(const HartFrame& frame)
{
    const PendingBatchCommand& step = currentBatchCommand;
    // The same handler serves both replies of a verified write: first the ACK of the write itself,
    // then that of its read-back. The phase flag decides which command number is due.
    const int expected = batchReadBackPhase ? step.readBack.commandNumber : step.command.commandNumber;
    if (!batchRunning)
        return;
    // An ACK starts with two status bytes, the response code and the device status, hence the
    // minimum of 2. A bad frame ends even a read batch, whereas an error code from the device
    // costs a read batch just one step.
    if (frame.frameType != 6 || !frame.checksumValid || frame.data.size() < 2
        || hartFrameCommandNumber(frame) != expected) {
        // The routing has already let go of the transaction: no time-out follows, so waiting
        // would hold the lease for ever.
        finishMenuBatch(false, QStringLiteral("批量操作收到无效或不匹配的 CMD %1 ACK，已停止后续命令。").arg(expected));
        return;
    }

    const quint8 code = quint8(frame.data.at(0));
    // A non-zero code is not always an error: codes that count as warnings for this command number
    // are accepted like 0.
    if (code != 0 && !hartCommandResponseIsWarning(expected, code)) {
        if (batchWrite) {
            finishMenuBatch(false, QStringLiteral("CMD %1 返回 %2，已停止后续写入。")
                                       .arg(expected)
                                       .arg(hartResponseStatusText(code)));
            return;
        }
        ++batchProcessed;
        ++batchFailed;
        appendLog(QStringLiteral("CMD %1 读取失败：%2；继续下一条。").arg(expected).arg(hartResponseStatusText(code)),
                  QLatin1String(kLogErrorColor));
        scheduleNextMenuBatchCommand();
        return;
    }

    if (!batchReadBackPhase) {
        // The step is not counted as processed yet; that happens only once the read-back has been
        // verified.
        if (step.plan.readBackVerification) {
            // The write's ACK is not remembered; its read-back goes out from the event loop.
            const quint64 runGeneration = batchRunGeneration;
            QTimer::singleShot(0, this, [this, runGeneration]() {
                if (batchRunning && runGeneration != 0 && runGeneration == batchRunGeneration
                    && runGeneration == generation)
                    sendMenuBatchReadBack();
            });
            return;
        }
        // Without a read-back the plan decides whether the page may take values from this frame.
        // The step counts as processed either way.
        if (mayPopulateHartValueCache(step.plan, false))
            handleCompletedFrame(frame);
        ++batchProcessed;
        scheduleNextMenuBatchCommand();
        return;
    }

    // The read-back's data are checked against the payload that was sent. A mismatch ends the
    // batch before the frame reaches handleCompletedFrame.
    const HartReadBackVerification verification =
        verifyHartReadBack(step.plan, step.command, step.payload, step.readBack, hartFrameResponseData(frame));
    if (!verification.verified) {
        finishMenuBatch(false, QStringLiteral("CMD %1 写后回读失败：%2")
                                   .arg(step.command.commandNumber)
                                   .arg(verification.message));
        return;
    }
    appendLog(QStringLiteral("CMD %1 写后回读通过：%2").arg(step.command.commandNumber).arg(verification.message));
    // The page is given the frame of the read-back and not the ACK of the write, so the values it
    // takes over are those the device reported when asked independently.
    handleCompletedFrame(frame);
    batchReadBackPhase = false;
    ++batchProcessed;
    scheduleNextMenuBatchCommand();
}

void DdDevicePage::sendMenuBatchReadBack()
{
    if (!batchRunning || batchRunGeneration == 0 || batchRunGeneration != generation
        || !currentBatchCommand.plan.readBackVerification || currentBatchCommand.readBack.commandNumber < 0)
        return;
    appendLog(QStringLiteral("批量 %1/%2：写入 ACK 已接受，独立回读 CMD %3。")
                  .arg(batchProcessed + 1)
                  .arg(batchTotal)
                  .arg(currentBatchCommand.readBack.commandNumber));
    const quint64 runGeneration = batchRunGeneration;
    QString error;
    const quint64 transaction = submitCommandDefinition(currentBatchCommand.readBack, QByteArray(), &error, -1);
    if (transaction != 0) {
        // Set only once the submission has been accepted. From here on, replies and time-outs are
        // attributed to the read-back command and no longer to the write.
        batchReadBackPhase = true;
        batchTransactionId = transaction;
        batchTransactionGeneration = runGeneration;
        return;
    }
    // The write has been acknowledged at this point, but its effect cannot be checked, so the
    // batch ends as failed.
    if (batchRunning && batchRunGeneration == runGeneration && generation == runGeneration)
        finishMenuBatch(false, error.isEmpty() ? QStringLiteral("独立回读发送失败，已停止后续写入。") : error);
}

// The single end of a started batch, good or bad. The run state is cleared first, so that a batch
// handler called during the cancellation below finds batchRunning false and returns. The counters
// and batchWrite stay, because the summary needs them.
void DdDevicePage::finishMenuBatch(bool ok, const QString& message)
{
    batchRunning = false;
    batchRunGeneration = 0;
    batchReadBackPhase = false;
    batchQueue.clear();
    if (homePage) {
        // The id is copied and zeroed before the call, so a nested call cannot cancel the same
        // transaction twice. The lease below is handled the same way, and is given up only after
        // the transaction has been cancelled.
        if (const quint64 transaction = batchTransactionId) {
            batchTransactionId = 0;
            batchTransactionGeneration = 0;
            homePage->cancelPageCommand(transaction, QStringLiteral("DD 批量操作已结束"));
        }
    }
    if (homePage && leaseId != 0) {
        const quint64 lease = leaseId;
        leaseId = 0;
        homePage->releaseCommunicationLease(lease);
    }
    const QString colour = ok ? QString() : QLatin1String(kLogErrorColor);
    if (!message.isEmpty())
        appendLog(message, colour);

    // "完成" counts the steps dealt with; the steps of a read batch that read nothing are named
    // as well, so that a batch that read little or nothing does not pass for a good one.
    QString summary = QStringLiteral("一键%1%2：完成 %3/%4 条命令")
                          .arg(batchWrite ? QStringLiteral("写入") : QStringLiteral("读取"),
                               ok ? QStringLiteral("完成") : QStringLiteral("终止"))
                          .arg(batchProcessed)
                          .arg(batchTotal);
    QString summaryColour = colour;
    // Only read steps raise batchFailed. Five reads with one failure give 5/5 with 1 failed, in
    // the warning colour; with all five failed it is the error colour. A write batch that stops at
    // its third of five commands reports 2/5 and no failed count, in the error colour passed on
    // from ok.
    if (batchFailed > 0) {
        summary += QStringLiteral("，其中 %1 条失败").arg(batchFailed);
        if (ok && batchFailed < batchProcessed)
            summaryColour = QLatin1String(kLogWarningColor);
        else
            summaryColour = QLatin1String(kLogErrorColor);
    }
    appendLog(summary + QStringLiteral("。"), summaryColour);
}

void DdDevicePage::handleMenuBatchTimeout()
{
    if (!batchRunning)
        return;
    // A time-out does not tell whether the device carried out the write, so nothing further is
    // sent. The reported number is that of the command on the wire, which may be the read-back.
    if (batchWrite) {
        finishMenuBatch(false, QStringLiteral("CMD %1 响应超时，已停止后续写入。").arg(currentBatchWireCommand()));
        return;
    }
    ++batchProcessed;
    ++batchFailed;
    appendLog(QStringLiteral("CMD %1 读取超时；继续下一条。").arg(currentBatchCommand.command.commandNumber),
              QLatin1String(kLogErrorColor));
    scheduleNextMenuBatchCommand();
}

// Follows the same rule as a time-out: a write batch ends, a read batch counts the step as failed
// and goes on after the pause.
void DdDevicePage::handleMenuBatchFailure(const QString& message)
{
    if (!batchRunning)
        return;
    if (batchWrite) {
        finishMenuBatch(false, QStringLiteral("CMD %1 事务失败，已停止后续写入：%2")
                                   .arg(currentBatchWireCommand())
                                   .arg(message));
        return;
    }
    ++batchProcessed;
    ++batchFailed;
    appendLog(QStringLiteral("CMD %1 读取事务失败：%2；继续下一条。")
                  .arg(currentBatchCommand.command.commandNumber)
                  .arg(message),
              QLatin1String(kLogErrorColor));
    scheduleNextMenuBatchCommand();
}

bool DdDevicePage::confirmOwnedOperation(const HartExecutionSafetyPlan& plan,
                                         const HartOperationConfirmationContext& context, const QString& refusedText,
                                         const QString& identityChangedText)
{
    // The dialog is modal while the session goes on: the identity may change meanwhile, and the
    // page may even be gone afterwards.
    QPointer<DdDevicePage> guard(this);
    const bool confirmed = confirmHartOperation(this, plan, context);
    // Tested before any member is used, because logging through a destroyed page would be invalid
    // access.
    if (!guard)
        return false;
    if (!confirmed) {
        appendLog(refusedText, QLatin1String(kLogErrorColor));
        return false;
    }
    // Asks the home page for the identity as it is now, so a device swapped while the dialog was
    // open does not receive an operation confirmed for another one.
    if (!homePage || homePage->onlineDeviceIdentity() != context.identity) {
        appendLog(identityChangedText, QLatin1String(kLogErrorColor));
        return false;
    }
    return true;
}

int DdDevicePage::currentBatchWireCommand() const
{
    return batchReadBackPhase ? currentBatchCommand.readBack.commandNumber : currentBatchCommand.command.commandNumber;
}

// ---------------------------------------------------------------------------------------------
// Time-outs and failures of the page's own transactions
// ---------------------------------------------------------------------------------------------

void DdDevicePage::handleTransactionTimedOut(quint64 transactionId, int commandNumber)
{
    // Claiming sorts the id by owner. Transactions that are not the page's own, or that are stale,
    // are ignored, so a late time-out cannot disturb the current run.
    switch (claimTransaction(transactionId)) {
    case OwnTransaction::Method:
        interpreter->cancel(QStringLiteral("等待 CMD %1 响应超时").arg(commandNumber));
        break;
    case OwnTransaction::Batch:
        handleMenuBatchTimeout();
        break;
    case OwnTransaction::None:
    case OwnTransaction::Stale:
        break;
    }
}

void DdDevicePage::handleTransactionFailed(quint64 transactionId, int commandNumber, const QString& message)
{
    switch (claimTransaction(transactionId)) {
    case OwnTransaction::Method:
        // The command number goes only into the METHOD's cancel text; the batch handler takes its
        // number from its own current step.
        interpreter->cancel(QStringLiteral("CMD %1 事务失败：%2").arg(commandNumber).arg(message));
        break;
    case OwnTransaction::Batch:
        handleMenuBatchFailure(message);
        break;
    case OwnTransaction::None:
    case OwnTransaction::Stale:
        break;
    }
}
