// METHOD runs of the workspace page: the checks, the one confirmation and the exclusive lease
// before a run, the seven host callbacks of the page's interpreter (command lookup, the guarded
// send with its per-write payload confirmation, cached variable values, list and number dialogs,
// dictionary texts, acknowledgements), the ACKs and read-backs of the run's commands, and the end
// of a run.

#include "dd_device_page.h"

#include "dd_method_dialogs.h"
#include "dd_method_interpreter.h"
#include "fluent_widgets.h"
#include "hart_monitor_panel.h"
#include "hart_operation_confirmation.h"
#include "hart_transport.h"
#include "home_page.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Used for a method's command and for its read-back alike, so each transaction of a verified write
// has its own limit.
constexpr int kMethodResponseTimeoutMs = 4000;

// The plan used for a command that somehow lost its authorised plan: the most cautious one.
HartExecutionSafetyPlan cautiousPlan()
{
    // Serves as the default when a number has no stored plan. In sendMethodCommand, a fresh plan
    // with any other risk then fails the comparison and the command is refused.
    HartExecutionSafetyPlan plan;
    plan.risk = HartOperationRisk::Unknown;
    plan.requiresConfirmation = true;
    return plan;
}

}  // namespace

// Connects the interpreter to the page. The lookups for commands, cached values and texts call
// straight through; the handlers that can prompt go through the counting wrapper.
void DdDevicePage::installMethodCallbacks()
{
    // The callbacks that may open a dialog are counted while they run: the page may be deleted
    // from the dialog's event loop, and its destructor then leaves the interpreter, which waits on
    // the stack below, to go later. Once the page is gone nothing of it is touched again.
    const auto prompting = [this](const auto& ask) {
        // The guard is a local on the stack, so it can still be read after the page and this
        // closure's captured pointer have become unusable.
        const QPointer<DdDevicePage> page(this);
        ++methodPromptDepth;
        const auto answer = ask();
        if (page)
            --methodPromptDepth;
        return answer;
    };
    // Looks only in the revision of the current run, so a number cannot resolve to another
    // revision's definition.
    interpreter->setCommandLookup(
        [this](int commandNumber) { return findCommandByNumber(commandNumber, methodRevision); });
    // prompting is captured by value because the handler runs long after this function has
    // returned. The inner closure may capture by reference, as it is called before the handler
    // returns.
    interpreter->setSendHandler(
        [this, prompting](const HartCommandDefinition& command, const QByteArray& payload, QString* error) {
            return prompting([&] { return sendMethodCommand(command, payload, error); });
        });
    interpreter->setVariableLookup([this](quint32 variableId) { return cachedMethodVariable(variableId); });
    interpreter->setSelectionHandler(
        [this, prompting](const QString& prompt, const QList<QString>& options, int initialIndex) {
            return prompting([&] { return selectMethodOption(prompt, options, initialIndex); });
        });
    interpreter->setVariableInputHandler([this, prompting](const QString& prompt, quint32 variableId) {
        return prompting([&] { return inputMethodVariable(prompt, variableId); });
    });
    interpreter->setTextLookup(
        [this](int dictionaryNumber) { return catalog.dictionaryTextForMethod(runningMethod, dictionaryNumber); });
    interpreter->setAcknowledgeHandler([this, prompting](const QString& title, const QString& text) {
        return prompting([&] { return acknowledgeMethodMessage(title, text); });
    });
}

// ---------------------------------------------------------------------------------------------
// Start of a run
// ---------------------------------------------------------------------------------------------

void DdDevicePage::runSelectedMethod()
{
    // Checks everything that can be known beforehand, asks once, takes the lease and only then
    // starts. Each refusal before the start is logged and leaves no command authorised.
    const QString errorColour = QLatin1String(kLogErrorColor);
    const DdMethod method = selectedMethod();
    if (method.name.isEmpty() || method.body.isEmpty()) {
        appendLog(QStringLiteral("请先选择带源码的 METHOD。"), errorColour);
        return;
    }
    // The body as the preview read it: the run reads it no more.
    const DdMethodInterpreter::ParsedBody parsed = methodValidations.parsedBody(method);
    const QString validation = parsed.error;
    // A body that did not parse is never started, not even when the method lists no commands.
    if (!validation.isEmpty()) {
        appendLog(QStringLiteral("METHOD 安全校验未通过，已禁止真实发送：%1").arg(validation), errorColour);
        return;
    }
    if (interpreter->isRunning()) {
        appendLog(QStringLiteral("已有方法在运行。"), errorColour);
        return;
    }
    if (batchRunning) {
        appendLog(QStringLiteral("批量操作运行期间不能启动 METHOD。"), errorColour);
        return;
    }
    // Also matters for a method that lists no commands: its authorised set stays empty, so
    // sendMethodCommand refuses whatever it might try to send.
    clearMethodAuthorization();

    // A method without command numbers needs no session, identity, confirmation or lease and can
    // run offline.
    if (!method.commandNumbers.isEmpty()) {
        if (!transport || !transport->isOpen()) {
            appendLog(QStringLiteral("该方法会发送 HART 命令，请先建立共享会话。"), errorColour);
            return;
        }
        QString error;
        if (!validateIdentityForExecution(method.revision, &error)) {
            appendLog(QStringLiteral("METHOD 已阻止：%1").arg(error), errorColour);
            return;
        }
        // Collected in locals and stored in the page only after the confirmation, so the returns
        // in between leave no partial authorisation behind.
        QSet<int> authorized;
        QHash<int, HartExecutionSafetyPlan> authorizedPlans;
        QHash<int, HartCommandDefinition> readBacks;
        QList<HartExecutionSafetyPlan> plans;
        QStringList commandTexts;
        // All commands are checked before the first is sent, so a missing definition cannot stop
        // the method halfway through its writes.
        for (const int number : method.commandNumbers) {
            const HartCommandDefinition definition = findCommandByNumber(number, method.revision);
            if (!definition.sendable || definition.commandNumber < 0) {
                appendLog(QStringLiteral("METHOD 已阻止：CMD %1 没有同修订的可执行定义。").arg(number), errorColour);
                return;
            }
            const HartExecutionSafetyPlan plan = planFor(definition);
            const HartCommandDefinition readBack = resolveHartReadBackCommand(plan, definition, commands);
            // A write whose plan demands verification is refused when there is nothing to verify
            // it with. Without that demand a missing read-back is fine and is simply not stored.
            if (plan.readBackVerification && readBack.commandNumber < 0) {
                appendLog(QStringLiteral("METHOD 已阻止：CMD %1 找不到可执行的独立回读 CMD %2。")
                              .arg(number)
                              .arg(plan.readBackCommand),
                          errorColour);
                return;
            }
            plans.append(plan);
            authorized.insert(number);
            authorizedPlans.insert(number, plan);
            if (readBack.commandNumber >= 0)
                readBacks.insert(number, readBack);
            commandTexts.append(QStringLiteral("CMD %1").arg(number));
        }

        // The separate plans are merged so that the user answers one question for the whole run.
        const HartExecutionSafetyPlan combined = combineHartExecutionSafetyPlans(plans);
        HartOperationConfirmationContext context;
        context.operationLabel = QStringLiteral("运行 DD METHOD：%1").arg(method.name);
        context.commandText = commandTexts.join(QStringLiteral("、"));
        context.confirmationTag = QStringLiteral("METHOD");
        context.identity = onlineIdentity;
        context.useKitDialogs = true;
        if (combined.requiresConfirmation) {
            context.requestFieldLines.append(
                QStringLiteral("METHOD 的写入载荷由运行时输入产生，每条非只读命令会在发送前再次显示字段和值并确认。"));
        }
        // Returns false both when the user declines and when the online identity changes during
        // the dialog; one text is given for each case.
        if (!confirmOwnedOperation(combined, context, QStringLiteral("METHOD 已取消：未通过操作确认。"),
                                   QStringLiteral("METHOD 已阻止：确认期间在线设备身份发生变化。")))
            return;

        // Stored before the lease is requested, so a failed lease has to withdraw it again below.
        authorizedMethodCommands = authorized;
        authorizedMethodPlans = authorizedPlans;
        authorizedMethodReadBacks = readBacks;
        QString leaseError;
        // An id of 0 means that no lease was granted. Otherwise the id is kept until
        // handleMethodFinished or an identity change gives it back.
        leaseId = homePage->acquireCommunicationLease(QStringLiteral("DD METHOD %1").arg(method.name), &leaseError);
        if (leaseId == 0) {
            clearMethodAuthorization();
            appendLog(leaseError.isEmpty() ? QStringLiteral("无法取得 HART 独占操作租约") : leaseError, errorColour);
            return;
        }
    }

    // Stays disabled until handleMethodFinished sets it again from the selection.
    if (runMethodButton)
        runMethodButton->setEnabled(false);
    // The generation, revision and method must be set before start, because the callbacks read
    // them: with a generation of 0 or a blank revision, every send is refused.
    methodRunGeneration = generation;
    methodRevision = method.revision;
    runningMethod = method;
    interpreter->start(method, parsed);
}

// Drops the authorisation together with the state of the command in flight. It is used before a
// run, after a failed lease and at the end of a run, so nothing authorised carries over into the
// next one.
void DdDevicePage::clearMethodAuthorization()
{
    authorizedMethodCommands.clear();
    authorizedMethodPlans.clear();
    authorizedMethodReadBacks.clear();
    lastMethodCommand = HartCommandDefinition();
    lastMethodPayload.clear();
    pendingMethodAck = HartFrame();
    methodReadBackPhase = false;
}

// ---------------------------------------------------------------------------------------------
// Host callbacks
// ---------------------------------------------------------------------------------------------

bool DdDevicePage::sendMethodCommand(const HartCommandDefinition& command, const QByteArray& payload, QString* error)
{
    const auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // A run started at generation 7 is current while the page's generation is 7; an identity
    // change raises it to 8, and every later send of that run is refused.
    const auto runIsCurrent = [this]() {
        return methodRunGeneration != 0 && methodRunGeneration == generation && !methodRevision.isEmpty();
    };
    if (!runIsCurrent())
        return refuse(QStringLiteral("METHOD 所属在线设备会话已失效"));
    // The page tracks a single method transaction, so a second send would overwrite the id and the
    // command that the pending answer is checked against.
    if (methodTransactionId != 0)
        return refuse(QStringLiteral("METHOD 已有 HART 事务在等待响应"));
    const int number = command.commandNumber;
    // Limits the run to the numbers checked at its start, whatever number the method body arrives
    // at.
    if (!authorizedMethodCommands.contains(number))
        return refuse(QStringLiteral("METHOD 尝试执行未在启动预检中授权的 CMD %1").arg(number));

    // The plan is worked out again from the definition about to be sent and then compared with the
    // one the user agreed to.
    HartExecutionSafetyPlan plan = planFor(command);
    const HartExecutionSafetyPlan authorizedPlan = authorizedMethodPlans.value(number, cautiousPlan());
    // The risk, the need for verification and the read-back number must all agree. If CMD 15 was
    // stored as read-back and the plan now names CMD 14, the send is refused.
    const bool planMatches =
        plan.risk == authorizedPlan.risk && plan.readBackVerification == authorizedPlan.readBackVerification
        && (!plan.readBackVerification
            || authorizedMethodReadBacks.value(number).commandNumber == plan.readBackCommand);
    if (!planMatches)
        return refuse(QStringLiteral("METHOD CMD %1 的运行时安全计划与启动授权不一致").arg(number));

    // Commands whose plan needs no confirmation skip the dialog and go out under the authorisation
    // given at the start.
    if (plan.requiresConfirmation) {
        // The run as a whole was confirmed at its start; this one binds the actual values.
        plan.highRisk = false;
        // Changes only this local copy; the authorised plan that handleMethodFrame uses later
        // keeps its own values.
        plan.explanation = QStringLiteral("METHOD 启动授权已通过；本次确认只绑定即将发送的实际字段和值。\n")
                           + plan.explanation;
        HartOperationConfirmationContext context;
        context.operationLabel =
            QStringLiteral("DD METHOD %1 · 发送 CMD %2")
                .arg(runningMethod.name.isEmpty() ? QStringLiteral("运行步骤") : runningMethod.name)
                .arg(number);
        context.commandText = QStringLiteral("CMD %1 · %2").arg(number).arg(command.name);
        context.confirmationTag = QStringLiteral("METHOD");
        context.requestPayload = payload;
        context.requestFieldLines = describeHartRequestPayload(command, payload);
        context.identity = onlineIdentity;
        context.useKitDialogs = true;
        // Copied because the dialog runs an event loop in which the run can end, setting
        // methodRunGeneration to 0.
        const quint64 runGeneration = methodRunGeneration;
        QPointer<DdDevicePage> guard(this);
        const bool confirmed = confirmHartOperation(this, plan, context);
        // The page was deleted while the dialog was open, so no member may be used from here on.
        if (!guard)
            return false;
        if (!confirmed)
            return refuse(QStringLiteral("用户取消了 METHOD CMD %1 的实际载荷确认").arg(number));
        // The identity may have gone and come back while the dialog was open: the run it belonged
        // to has then been cancelled and its lease given back, so nothing may go out for it.
        if (!homePage || homePage->onlineDeviceIdentity() != context.identity || methodRunGeneration != runGeneration
            || !runIsCurrent() || !interpreter->isRunning())
            return refuse(QStringLiteral("实际载荷确认期间在线设备身份发生变化"));
    }

    const quint64 transaction = submitCommandDefinition(command, payload, error, kMethodResponseTimeoutMs);
    // 0 means that nothing was submitted; the fields below then keep their values, and the
    // interpreter learns of the failure from the return value.
    if (transaction == 0)
        return false;
    // Kept for handleMethodFrame, which checks the answer against the command and, for a verified
    // write, compares the payload with what is read back.
    lastMethodCommand = command;
    lastMethodPayload = payload;
    pendingMethodAck = HartFrame();
    // The next answer belongs to the command itself; submitMethodReadBack switches the phase.
    methodReadBackPhase = false;
    methodTransactionId = transaction;
    methodTransactionGeneration = methodRunGeneration;
    return true;
}

std::optional<double> DdDevicePage::cachedMethodVariable(quint32 variableId) const
{
    // Cached values belong to the bound revision, so a run of any other revision gets none. An
    // empty result means "unknown", which differs from a cached 0.
    if (!boundExecutionIdentity.valid || methodRevision.isEmpty()
        || ddRevisionScopeKey(methodRevision) != ddRevisionScopeKey(executionRevision()))
        return std::nullopt;
    const auto found = variableValueCache.constFind(variableId);
    if (found == variableValueCache.cend())
        return std::nullopt;
    return found.value();
}

std::optional<int> DdDevicePage::selectMethodOption(const QString& prompt, const QList<QString>& options,
                                                    int initialIndex)
{
    // Also protects the clamp below: an empty list would give it an upper bound of -1 under a
    // lower bound of 0, which std::clamp does not allow.
    if (options.isEmpty())
        return std::nullopt;
    // With three options, a start index of 7 becomes 2 and one of -1 becomes 0.
    const int initial = std::clamp(initialIndex, 0, int(options.size()) - 1);
    const std::optional<int> row = askDdMethodItem(this, QStringLiteral("METHOD 选择"), prompt, options, initial);
    // The row the user picked, whatever its text: options may read alike.
    return row;
}

std::optional<double> DdDevicePage::inputMethodVariable(const QString& prompt, quint32 variableId)
{
    if (methodRevision.isEmpty())
        return std::nullopt;
    const DdObject object = catalog.objectById(variableId, methodRevision);
    // An object without a name counts as not found in the run's revision, and there is then
    // nothing to ask for.
    if (object.name.isEmpty())
        return std::nullopt;
    // The starting value is the cached one if known, else the declared default, else 0.
    double initial = 0;
    if (const std::optional<double> cached = cachedMethodVariable(variableId))
        initial = *cached;
    else if (object.details->hasDefaultValue)
        initial = object.details->defaultValue;

    const QString title = QStringLiteral("DD 变量输入");
    if (!object.details->enumMembers.isEmpty()) {
        QStringList items;
        int initialRow = 0;
        // Truncated toward zero; a value no int holds selects no member.
        const bool initialFits = initial > -2147483649.0 && initial < 2147483648.0;
        // A cached 3.7 preselects the member with value 3. Converting a value outside the range of
        // int is undefined, so 0 stands in and initialFits keeps it from matching a member.
        const int initialCode = initialFits ? int(initial) : 0;
        for (int i = 0; i < object.details->enumMembers.size(); ++i) {
            const DdEnumMember& member = object.details->enumMembers.at(i);
            QString text = member.textZh;
            if (text.isEmpty())
                text = member.textEn;
            if (text.isEmpty())
                text = QStringLiteral("value %1").arg(member.value);
            // The value in brackets tells apart members whose texts are the same.
            items.append(QStringLiteral("%1 (%2)").arg(text).arg(member.value));
            if (initialFits && member.value == initialCode)
                initialRow = i;
        }
        // The member of the chosen row: the shown texts may end alike once they are cut.
        const std::optional<int> row = askDdMethodItem(this, title, prompt, items, initialRow);
        // Covers a cancelled dialog as well as a row beyond the list.
        if (!row || *row >= object.details->enumMembers.size())
            return std::nullopt;
        // Returns the member's value, not its row: picking the second of members 0 and 4 gives 4.
        return double(object.details->enumMembers.at(*row).value);
    }

    // The type name decides the number of decimals: 8 for floating types and none for integer and
    // time types. Any other type cannot be entered as a number and ends the input without a value.
    const QString type = object.details->typeName.toUpper();
    int decimals = 0;
    if (type.contains(QLatin1String("FLOAT")) || type.contains(QLatin1String("DOUBLE")))
        decimals = 8;
    else if (!type.contains(QLatin1String("INT")) && !type.contains(QLatin1String("UNSIGNED"))
             && !type.contains(QLatin1String("TIME")))
        return std::nullopt;
    // Declared limits win. An UNSIGNED type with only a maximum of 100 is asked for within 0 to
    // 100, any other numeric type within -1e12 to 100.
    double minimum = object.details->hasMinValue ? object.details->minValue : -1e12;
    if (!object.details->hasMinValue && type.contains(QLatin1String("UNSIGNED")))
        minimum = 0;
    double maximum = object.details->hasMaxValue ? object.details->maxValue : 1e12;
    // Limits declared the wrong way round, such as 100 and 20, are exchanged so that the dialog
    // gets a proper range.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    return askDdMethodNumber(this, title, prompt, initial, minimum, maximum, decimals);
}

bool DdDevicePage::acknowledgeMethodMessage(const QString& title, const QString& text)
{
    return askDdMethodAcknowledgement(this, title, text);
}

// ---------------------------------------------------------------------------------------------
// Answers of the run's commands
// ---------------------------------------------------------------------------------------------

void DdDevicePage::handleMethodFrame(const HartFrame& frame)
{
    // An answer that arrives after the run has ended, or when no command is awaited, is dropped
    // without a message.
    if (!interpreter->isRunning() || lastMethodCommand.commandNumber < 0)
        return;
    const int lastNumber = lastMethodCommand.commandNumber;
    const HartCommandDefinition readBack = authorizedMethodReadBacks.value(lastNumber);
    // Both phases pass through here. For a write CMD 35 with read-back CMD 15, the first answer
    // must carry 35 and the second 15.
    const int expected = methodReadBackPhase ? readBack.commandNumber : lastNumber;
    // The size test also guards the read of the response code below. A frame that fails any of
    // these tests ends the run, because its result cannot be attributed to the command.
    if (!frame.isResponse || frame.frameType != 6 || !frame.checksumValid || frame.data.size() < 2
        || hartFrameCommandNumber(frame) != expected) {
        interpreter->cancel(QStringLiteral("METHOD 收到无效或不匹配的 CMD %1 ACK").arg(expected));
        return;
    }
    const quint8 code = quint8(frame.data.at(0));
    // A nonzero code that counts as a warning for this command is accepted; any other nonzero code
    // cancels the run.
    if (code != 0 && !hartCommandResponseIsWarning(expected, code)) {
        interpreter->cancel(QStringLiteral("METHOD CMD %1 返回%2").arg(expected).arg(hartResponseStatusText(code)));
        return;
    }
    // Takes the plan authorised at the start, so the demand for verification cannot change between
    // the send and the answer.
    const HartExecutionSafetyPlan plan = authorizedMethodPlans.value(lastNumber, cautiousPlan());

    HartFrame handedOn = frame;
    if (!methodReadBackPhase) {
        if (plan.readBackVerification) {
            // The write's answer is held back and the interpreter is not told yet, so it cannot go
            // on before the read-back has been checked.
            pendingMethodAck = frame;
            const quint64 runGeneration = methodRunGeneration;
            // The read-back is sent from the event loop, not from within the handling of this
            // frame. The timer is tied to the page and dies with it, and the run is checked again
            // because it may have ended by then.
            QTimer::singleShot(0, this, [this, runGeneration]() {
                if (interpreter->isRunning() && runGeneration != 0 && runGeneration == methodRunGeneration
                    && runGeneration == generation)
                    submitMethodReadBack();
            });
            return;
        }
        // The plan decides whether an answer without a read-back may enter the value cache; the
        // method receives the frame either way.
        if (mayPopulateHartValueCache(plan, false))
            handleCompletedFrame(frame);
    } else {
        // Compares the payload that was written with the data just read back, under the rules of
        // the plan.
        const HartReadBackVerification verification =
            verifyHartReadBack(plan, lastMethodCommand, lastMethodPayload, readBack, hartFrameResponseData(frame));
        // Stops the method, but nothing here restores the earlier value: the write has already
        // been acknowledged.
        if (!verification.verified) {
            interpreter->cancel(QStringLiteral("METHOD 写后回读失败：%1").arg(verification.message));
            return;
        }
        appendLog(QStringLiteral("METHOD CMD %1 写后回读通过：%2").arg(lastNumber).arg(verification.message));
        // Only a read-back that passed verification reaches this point, so the values taken over
        // are the ones the device reported after the write.
        handleCompletedFrame(frame);
        // The interpreter sees the write's own ACK and response code, never the read-back's.
        handedOn = pendingMethodAck;
    }
    // Cleared before the interpreter is called: if it sends its next command from within
    // onHartFrame, sendMethodCommand fills these fields anew, and clearing them afterwards would
    // lose that command. handedOn is a copy and survives.
    lastMethodCommand = HartCommandDefinition();
    lastMethodPayload.clear();
    pendingMethodAck = HartFrame();
    methodReadBackPhase = false;
    interpreter->onHartFrame(handedOn);
}

void DdDevicePage::submitMethodReadBack()
{
    // Checks the run itself again, and that the write is still the last command, rather than
    // relying on the caller's test.
    if (!interpreter->isRunning() || methodRunGeneration == 0 || methodRunGeneration != generation
        || lastMethodCommand.commandNumber < 0)
        return;
    const int lastNumber = lastMethodCommand.commandNumber;
    const HartCommandDefinition readBack = authorizedMethodReadBacks.value(lastNumber);
    if (readBack.commandNumber < 0) {
        interpreter->cancel(QStringLiteral("METHOD 独立回读定义已失效"));
        return;
    }
    const quint64 runGeneration = methodRunGeneration;
    QString error;
    // The read-back carries no payload and goes out without another confirmation, as its
    // definition was fixed when the run was authorised.
    const quint64 transaction = submitCommandDefinition(readBack, QByteArray(), &error, kMethodResponseTimeoutMs);
    if (transaction == 0) {
        // The submission may have ended the run already; a cancel is sent only if it is still the
        // same one.
        if (interpreter->isRunning() && methodRunGeneration == runGeneration)
            interpreter->cancel(error.isEmpty() ? QStringLiteral("METHOD 独立回读发送失败") : error);
        return;
    }
    // Set only once the read-back was accepted, so handleMethodFrame expects its number from here
    // on.
    methodReadBackPhase = true;
    methodTransactionId = transaction;
    methodTransactionGeneration = runGeneration;
    appendLog(QStringLiteral("METHOD CMD %1 ACK 已接受，独立回读 CMD %2。").arg(lastNumber).arg(readBack.commandNumber));
}

void DdDevicePage::handleMethodFinished()
{
    // The run's last lines, its outcome included, are in the log before anything else happens.
    monitor->flushQueuedLog();
    // Ends the run for every check first: with 0 here, sendMethodCommand and a read-back still
    // waiting in the event loop do nothing more.
    methodRunGeneration = 0;
    methodRevision.clear();
    runningMethod = DdMethod();
    clearMethodAuthorization();
    if (homePage) {
        // The id is copied and zeroed before the cancel, so whatever that call reports back finds
        // no method transaction pending.
        if (const quint64 transaction = methodTransactionId) {
            methodTransactionId = 0;
            methodTransactionGeneration = 0;
            homePage->cancelPageCommand(transaction, QStringLiteral("METHOD 已结束"));
        }
        // Released after the transaction is cancelled, so the lease is not given up while a
        // command of the run is still pending. A run that took no lease has 0 here and skips this.
        if (const quint64 lease = leaseId) {
            leaseId = 0;
            homePage->releaseCommunicationLease(lease);
        }
    }
    if (runMethodButton) {
        // The selection may have moved during the run, so the button follows the method selected
        // now, not the one that just finished.
        const DdMethod selected = selectedMethod();
        runMethodButton->setEnabled(!selected.name.isEmpty() && !selected.body.isEmpty());
    }
    updatePreview();
}
