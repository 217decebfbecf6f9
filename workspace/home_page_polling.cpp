// Polling: one read-only command repeated at a fixed interval, one request at a time.

#include "home_page.h"
#include "home_page_widgets.h"

#include "buttons.h"
#include "fluent_icon.h"
#include "hart_operation_safety.h"
#include "inputs.h"

// Repeats a command by timer, with pollTimer as the on/off state and pollTransactionId as the mark
// of an unanswered request. startOrStopPolling toggles the timer, and sendPollCommand picks the
// command, checks that it is read-only and records the transaction id. stopPolling ends both the
// timer and an outstanding request.
void HomePage::stopPolling(const QString& reason)
{
    pollTimer.stop();
    if (pollTransactionId != 0) {
        // Zeroed first: the failure relay of the cancellation finds nothing outstanding.
        const quint64 outstanding = pollTransactionId;
        pollTransactionId = 0;
        communicationService.cancel(outstanding, reason);
    }
    resetPollButton();
}

void HomePage::startOrStopPolling()
{
    if (pollTimer.isActive()) {
        stopPolling(QStringLiteral("轮询已停止"));
        appendLog(QStringLiteral("轮询停止。"));
        return;
    }
    if (communicationService.hasExclusiveLease()) {
        appendLog(QStringLiteral("轮询已阻止：HART 会话正由独占操作占用。"));
        return;
    }
    if (!serial.isOpen()) {
        appendLog(QStringLiteral("请先连接串口。"));
        return;
    }
    // Typed values are clamped: 100 becomes 250 and 90000 becomes 60000.
    pollTimer.setInterval(qBound(250, HomePageWidgets::lineEditIntValue(pollIntervalEdit, 1000), 60000));
    pollTimer.start();
    pollButton->setIcon(FluentQt::FluentIcon::Pause);
    pollButton->setToolTip(QStringLiteral("停止轮询"));
    pollButton->setAccessibleName(QStringLiteral("停止轮询"));
    // The first request goes out without waiting for an interval. The timer must already run here,
    // because sendPollCommand stops it again when the command is refused.
    sendPollCommand();
}

void HomePage::sendPollCommand()
{
    // A device slower than the interval: ticks are dropped, never queued up.
    if (pollTransactionId != 0 || communicationService.hasExclusiveLease())
        return;

    bool isNumber = false;
    int commandNumber = pollCommandCombo->currentData().toInt(&isNumber);
    if (!isNumber)
        commandNumber = -1;
    QByteArray payload;
    // A negative number means the command selected in the other card. It is read anew at each
    // tick, so edits there change the next request.
    if (commandNumber < 0) {
        const HartCommandDefinition* selected = selectedCommand();
        if (!selected)
            return;
        commandNumber = selected->commandNumber;
        QString error;
        payload = selectedCommandPayload(&error);
        if (!error.isEmpty()) {
            appendLog(error);
            return;
        }
    }

    const HartCommandDefinition* builtIn = findHartCommand(builtInCommands, commandNumber);
    const HartCommandDefinition definition = builtIn ? *builtIn : HartCommandDefinition();
    const HartExecutionSafetyPlan plan = planHartExecution(definition, builtInCommands);
    if (definition.commandNumber < 0 || plan.risk != HartOperationRisk::ReadOnly) {
        pollTimer.stop();
        // No cancel is needed: the guard at the top has ensured that no poll request is
        // outstanding.
        resetPollButton();
        appendLog(QStringLiteral("轮询已阻止：只允许重复执行已知只读命令。"));
        return;
    }

    QString error;
    quint64 transactionId = 0;
    if (sendPageCommand(commandNumber, payload, QStringLiteral("轮询 CMD %1").arg(commandNumber), nullptr, &error,
                        &transactionId, -1, 0)) {
        // Stored only on success; after a failure the id stays 0 and the next tick tries again.
        pollTransactionId = transactionId;
    } else if (!error.isEmpty()) {
        appendLog(error);
    }
}
