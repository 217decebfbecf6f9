/*
 * Prepares a parsed METHOD once per run, then interprets its steps through a program counter, with
 * each step answering true for "go on" or false for "stop here". prepareRun has to fill
 * preparedSteps before advance runs, since both lists share one index. Values move through two
 * stores: locals feed expressions and conditions, while pendingWrites gathers values by DD
 * variable until executeSend turns them into a request payload. A false answer means that the run
 * has ended or that it waits for a response or a timer; in the waiting case pc already names the
 * step to resume with.
 */
#include "dd_method_interpreter.h"
#include "dd_method_internal.h"

// The step executor: runs the parsed METHOD from pc on until a request was sent, a delay began,
// or the run ended. Host callbacks may open dialogs with nested event loops; after each one the
// loop goes on only if its run is still the current one, so a run cancelled or replaced from
// inside a callback or a signal handler has exactly one end and sends nothing more. Everything
// between two interactions runs on the caller's thread without a break, so its work is counted
// against the bounds of the class and the expressions are read once per run, not per step.

#include "dd_display_text.h"

#include <QSet>

#include <limits>

namespace {

using Step = DdMethodInterpreter::Step;

// What a log line costs its host (formatting, the signal, the page's monitor), in work units,
// besides one unit per 16 of its characters.
constexpr qint64 logLineWork = 32;

// prepareRun parses an expression for these kinds alone. A further kind that calls evaluate() in
// executeStep has to be listed here as well, or its prepared expression stays default-built.
bool evaluatesExpression(int kind)
{
    return kind == DdMethodInterpreter::LocalAssign || kind == DdMethodInterpreter::LocalValueAssign
        || kind == DdMethodInterpreter::LocalAdd;
}

// The expression such a step evaluates: x op= e is evaluated as x op (e).
QString expressionOf(const Step& step)
{
    // The grouping matters: with x = 4, "x *= 2 + 1" has to give 4 * (2 + 1) = 12, while plain
    // text joining would give 4 * 2 + 1 = 9.
    if (step.kind == DdMethodInterpreter::LocalAdd)
        return ddMethodCompoundExpression(step.localName, step.op, step.expression);
    return step.expression;
}

// Twelve significant digits keep binary rounding noise out of the log: 0.1 + 0.2 shows as 0.3.
QString logNumber(double value)
{
    return QString::number(value, 'g', 12);
}

// Request values keep more digits than log lines do: one third goes to the encoder as
// 0.3333333333333333, not as the twelve digits of logNumber.
QString encoderNumber(double value)
{
    return QString::number(value, 'g', 16);
}

} // namespace

QString DdMethodInterpreter::evaluationFailure(const Step& step)
{
    // The expression is filled in last, because it may contain a "%2" of its own that a later
    // arg() would replace.
    if (step.kind == LocalAssign)
        return QStringLiteral("DD 变量 %1 的数值表达式无法安全求值：%2").arg(step.variableId).arg(step.expression.left(80));
    if (step.kind == LocalAdd) {
        // One arg() call fills all three places in a single pass. With chained calls, an
        // expression such as "n %3" would have its own text taken for a place marker.
        return QStringLiteral("METHOD 本地复合赋值无法安全求值：%1 %2 %3")
            .arg(ddDisplayText(step.localName), step.op, step.expression.left(70));
    }
    return QStringLiteral("METHOD 本地表达式无法安全求值：%1 = %2").arg(ddDisplayText(step.localName), step.expression.left(80));
}

// Needs no locals and no run. An empty result means that the step evaluates nothing or that
// failure is not certain; it does not promise that the evaluation will succeed. An expression that
// cannot be parsed also gives an empty result here.
QString DdMethodInterpreter::certainEvaluationFailure(const Step& step)
{
    if (!evaluatesExpression(step.kind) || !DdMethodExpression(expressionOf(step)).refusedWhateverLocalsHold())
        return QString();
    return evaluationFailure(step);
}

// Rebuilds everything that depends on the step list, so it has to run again whenever steps
// changes; otherwise an index into steps would pick the expression and cost of another step.
void DdMethodInterpreter::prepareRun()
{
    workSinceInteraction = 0;
    workInRun = 0;
    preparedSteps.clear();
    preparedSteps.reserve(size_t(steps.size()));
    for (const Step& step : std::as_const(steps)) {
        DdMethodPreparedStep prepared;
        const bool evaluates = evaluatesExpression(step.kind);
        if (evaluates)
            prepared.expression = DdMethodExpression(expressionOf(step));
        // The base unit makes even an empty step cost something, so a loop of jumps still reaches
        // the bound. Case values count because Switch searches them one after another, and texts
        // count by their length.
        prepared.work = 1 + ddMethodTextWork(step.localName) + ddMethodTextWork(step.text)
                        + ddMethodTextWork(step.options)
                        + step.caseValues.size() + (evaluates ? prepared.expression.work() : 0);
        preparedSteps.push_back(std::move(prepared));
    }
}

// Charges the units first and then checks, so a total exactly equal to a bound still passes and
// one unit more fails. On false the run has already been ended by finishFail, and the caller must
// return without touching it again.
bool DdMethodInterpreter::spendWork(qint64 units)
{
    workSinceInteraction += units;
    workInRun += units;
    if (workSinceInteraction > kWorkBetweenInteractions) {
        finishFail(QStringLiteral("METHOD 连续运算超过安全上限 %1 步，已中止").arg(kWorkBetweenInteractions));
        return false;
    }
    // This total is not reset by dialogs or delays, so a loop that keeps asking the user is still
    // bounded.
    if (workInRun > kWorkPerRun) {
        finishFail(QStringLiteral("METHOD 运算总量超过安全上限 %1 步，已中止").arg(kWorkPerRun));
        return false;
    }
    return true;
}

void DdMethodInterpreter::logStepLine(const QString& line)
{
    // Counted now, checked before the next step: a line comes after what the step did.
    const QString bounded = ddLogLineText(line);
    // At the rate given above, a line of 160 characters costs 32 + 10 = 42 units.
    const qint64 units = logLineWork + ddMethodTextWork(bounded);
    workSinceInteraction += units;
    workInRun += units;
    // Directly connected slots run inside this emit and may cancel or replace the run. Callers
    // that act afterwards must check isCurrentRun first.
    emit logLine(bounded);
}

// Also the way back in after a pause: it takes up the run at pc, and does nothing once the run has
// stopped.
void DdMethodInterpreter::advance()
{
    if (!running)
        return;
    const quint64 run = runSerial;
    while (pc < steps.size()) {
        const int index = pc;
        // A copy, not a reference: a callback may replace the step list while this step is still
        // being executed.
        const Step step = steps.at(index);
        // Moved on before the step executes, so that a jump simply overwrites pc, and a step that
        // pauses the run leaves it at the following step.
        ++pc;
        // The cost is charged before execution, so a step that exceeds the bound has no effect at
        // all.
        if (!spendWork(preparedSteps.at(size_t(index)).work))
            return;
        // A step may return true although a slot on its last log line ended the run, hence the
        // second test.
        if (!executeStep(step, index, run) || !isCurrentRun(run))
            return;
    }
    // Reached by running off the end or by a jump to exactly steps.size(), which is the valid
    // target for "behind the last step".
    finishOk(QStringLiteral("方法 %1 执行完成").arg(ddDisplayText(method.name)));
}

// Returns true when advance may take the step at pc next. On false nothing more may be done for
// this run here: it was ended, replaced, or left waiting. The index names the step itself, because
// pc has already moved past it.
bool DdMethodInterpreter::executeStep(const Step& step, int index, quint64 run)
{
    const auto fail = [this](const QString& message) {
        finishFail(message);
        return false;
    };
    // Jump targets of a list that passed validation lie in 0..step count; anything else ends the
    // run rather than reading outside the list.
    const auto jump = [this, &fail](int target) {
        if (target < 0 || target > steps.size())
            return fail(QStringLiteral("METHOD 跳转目标无效"));
        pc = target;
        return true;
    };
    // evaluateCondition reports only that it could not decide, so the cause is found afterwards by
    // looking the local up again: an unassigned one gets the caller's text, otherwise the message
    // shows its value.
    const auto undecidedCondition = [this](const Step& condition, const QString& unassignedText) {
        const auto found = locals.constFind(condition.localName);
        if (found == locals.constEnd())
            return unassignedText.arg(ddDisplayText(condition.localName));
        return QStringLiteral("METHOD 本地变量 %1 的值 %2 无法按位掩码比较").arg(ddDisplayText(condition.localName), logNumber(*found));
    };

    switch (step.kind) {
    case LocalAssign: {
        bool ok = false;
        const double value = preparedSteps.at(size_t(index)).expression.evaluate(locals, false, &ok);
        if (!ok)
            return fail(evaluationFailure(step));
        // Nothing reaches the device yet; the value waits under its variable id until a Send step
        // uses it.
        pendingWrites.insert(step.variableId, value);
        logStepLine(QStringLiteral("DD 待写%1变量 %2 := %3").arg(step.text).arg(step.variableId).arg(logNumber(value)));
        return true;
    }
    case LocalRead: {
        std::optional<double> value;
        if (variableLookup) {
            // The callback runs from a local copy, so replacing the member during the call does
            // not destroy the function being executed. The other host callbacks are handled the
            // same way.
            const VariableLookup lookup = variableLookup;
            value = lookup(step.variableId);
            if (!isCurrentRun(run))
                return false;
        }
        // An absent handler and a lookup without a result end alike: the local is never filled
        // with a made-up value.
        if (!value)
            return fail(QStringLiteral("无法取得 DD 变量 %1 的实时值（本地变量 %2）").arg(step.variableId).arg(ddDisplayText(step.localName)));
        locals.insert(step.localName, *value);
        logStepLine(QStringLiteral("读取 DD %1变量 %2 = %3").arg(step.text, ddDisplayText(step.localName), logNumber(*value)));
        return true;
    }
    case LocalValueAssign: {
        bool ok = false;
        const double value = preparedSteps.at(size_t(index)).expression.evaluate(locals, false, &ok);
        if (!ok)
            return fail(evaluationFailure(step));
        locals.insert(step.localName, value);
        return true;
    }
    case LocalAdd: {
        // Tested first so that an unassigned target is named in the message instead of being
        // reported as a failed expression.
        if (!locals.contains(step.localName))
            return fail(QStringLiteral("METHOD 本地变量 %1 尚未赋值").arg(ddDisplayText(step.localName)));
        bool ok = false;
        const double value = preparedSteps.at(size_t(index)).expression.evaluate(locals, false, &ok);
        if (!ok)
            return fail(evaluationFailure(step));
        locals.insert(step.localName, value);
        return true;
    }
    case Select: {
        qint64 lookupWork = 0;
        const QString prompt = resolveStepText(step.text, &lookupWork);
        // Empty entries are kept, so they count in the numbering: "A;;C" gives three options, with
        // C at index 2.
        const QList<QString> parts = resolveStepText(step.options, &lookupWork).split(QLatin1Char(';'));
        // Resolving the texts may call the host and has a cost known only now, so both are checked
        // before a dialog opens.
        if (!isCurrentRun(run) || !spendWork(lookupWork))
            return false;
        if (parts.isEmpty() || (parts.size() == 1 && parts.first().trimmed().isEmpty()))
            return fail(QStringLiteral("SELECT_FROM_LIST 没有可用选项：%1").arg(ddDisplayText(step.options)));
        if (parts.size() > kSelectOptionLimit) {
            return fail(QStringLiteral("SELECT_FROM_LIST 的选项超过上限 %1 个（共 %2 个），已中止")
                            .arg(kSelectOptionLimit)
                            .arg(parts.size()));
        }
        std::optional<int> chosen;
        if (selectionHandler) {
            const SelectionHandler handler = selectionHandler;
            chosen = handler(prompt, parts, 0);
            if (!isCurrentRun(run))
                return false;
            // The user had a chance to act, so the count of uninterrupted work starts again;
            // workInRun keeps growing.
            workSinceInteraction = 0;
        }
        if (!chosen)
            return fail(QStringLiteral("用户取消 METHOD 选择"));
        if (*chosen < 0 || *chosen >= parts.size())
            return fail(QStringLiteral("METHOD 选择结果越界：%1").arg(*chosen));
        // The local receives the zero-based position, not the option text: picking B from "A;B;C"
        // stores 1.
        locals.insert(step.localName, double(*chosen));
        logStepLine(QStringLiteral("SELECT_FROM_LIST：%1 = %2（%3）")
                        .arg(ddDisplayText(step.localName))
                        .arg(*chosen)
                        .arg(ddDisplayText(parts.at(*chosen))));
        return true;
    }
    case DeviceInput: {
        qint64 lookupWork = 0;
        const QString prompt = resolveStepText(step.text, &lookupWork);
        if (!isCurrentRun(run) || !spendWork(lookupWork))
            return false;
        std::optional<double> value;
        if (variableInputHandler) {
            const VariableInputHandler handler = variableInputHandler;
            value = handler(prompt, step.variableId);
            if (!isCurrentRun(run))
                return false;
            workSinceInteraction = 0;
        }
        if (!value)
            return fail(QStringLiteral("用户取消 DD 变量 %1 输入").arg(step.variableId));
        // The input becomes a pending request value, not a local, so later expressions do not see
        // it through this step.
        pendingWrites.insert(step.variableId, *value);
        logStepLine(QStringLiteral("DD 输入变量 %1 := %2").arg(step.variableId).arg(logNumber(*value)));
        return true;
    }
    case Send:
        return executeSend(step, run);
    case Delay: {
        logStepLine(QStringLiteral("DELAY %1 秒").arg(step.delaySeconds));
        // Without this check a run cancelled by the log line's receiver would still start the
        // timer.
        if (!isCurrentRun(run))
            return false;
        if (step.delaySeconds <= 0)
            return true;
        // Seconds beyond the timer's int milliseconds wait as long as the timer can.
        const qint64 milliseconds = qMin<qint64>(qint64(step.delaySeconds) * 1000, std::numeric_limits<int>::max());
        // Returning to the event loop counts as an interaction. For the limit below, 3000000
        // seconds would be 3000000000 ms and are cut to 2147483647 ms, roughly 24.8 days.
        workSinceInteraction = 0;
        delayTimer.start(int(milliseconds));
        return false;
    }
    case Acknowledge: {
        qint64 lookupWork = 0;
        const QString text = resolveStepText(step.text, &lookupWork);
        if (!isCurrentRun(run) || !spendWork(lookupWork))
            return false;
        // The log keeps what a DD text may show; the dialog gets the whole text and bounds it.
        logStepLine(QStringLiteral("ACKNOWLEDGE：%1").arg(ddDisplayText(text)));
        if (!isCurrentRun(run))
            return false;
        // A confirmation that nobody can be asked for must not count as given, so the run fails.
        if (!acknowledgeHandler)
            return fail(QStringLiteral("METHOD 操作确认回调未配置"));
        const AcknowledgeHandler handler = acknowledgeHandler;
        const bool goOn = handler(QStringLiteral("METHOD 操作确认"),
                                  text.isEmpty() ? QStringLiteral("是否继续运行该 METHOD？") : text);
        if (!isCurrentRun(run))
            return false;
        workSinceInteraction = 0;
        return goOn ? true : fail(QStringLiteral("用户取消 METHOD"));
    }
    case IfNonZero:
        // The jump skips the guarded block, so it is taken when the condition does not hold:
        // response code 0 leaves the "non-zero" block.
        return lastResponseCode == 0 ? jump(step.jumpTarget) : true;
    case IfZero:
        return lastResponseCode != 0 ? jump(step.jumpTarget) : true;
    case LocalCompare: {
        bool ok = false;
        const bool holds = evaluateCondition(step, &ok);
        if (!ok)
            return fail(undecidedCondition(step, QStringLiteral("METHOD 本地变量 %1 尚未赋值")));
        return holds ? true : jump(step.jumpTarget);
    }
    case WhileCheck: {
        bool ok = false;
        const bool holds = evaluateCondition(step, &ok);
        if (!ok)
            return fail(undecidedCondition(step, QStringLiteral("METHOD 循环条件引用了未赋值变量 %1")));
        // pc has already moved on, so pc - 1 is this step's own index and gives each loop its own
        // counter.
        const int key = pc - 1;
        if (!holds) {
            // Leaving through a false condition drops the count, so an inner loop entered again by
            // an outer one starts from zero.
            loopCounters.remove(key);
            return true;
        }
        const int count = loopCounters.value(key, 0) + 1;
        // The 4096th successful check still enters the body; the 4097th ends the run.
        if (count > 4096)
            return fail(QStringLiteral("METHOD 循环超过安全上限 4096 次，已中止"));
        loopCounters.insert(key, count);
        return jump(step.jumpTarget);
    }
    case Switch: {
        const auto found = locals.constFind(step.localName);
        if (found == locals.constEnd())
            return fail(QStringLiteral("switch 变量 %1 尚未赋值").arg(ddDisplayText(step.localName)));
        int target = step.defaultTarget;
        // Taking the shorter list keeps both lookups inside their lists even if the lengths
        // differ.
        const int cases = int(qMin(step.caseValues.size(), step.caseTargets.size()));
        for (int i = 0; i < cases; ++i) {
            // The comparison is exact, so 2.5 does not match case 2. The first matching case wins;
            // without one the default target stands.
            if (step.caseValues.at(i) == *found) {
                target = step.caseTargets.at(i);
                break;
            }
        }
        if (target < 0 || target > steps.size())
            return fail(QStringLiteral("switch 跳转目标无效"));
        pc = target;
        return true;
    }
    case Jump:
        return jump(step.jumpTarget);
    case Abort:
        // The last response code decides how the run ends: non-zero is a failure, zero a regular
        // finish.
        if (lastResponseCode != 0)
            return fail(QStringLiteral("process_abort()，最近响应码 %1").arg(lastResponseCode));
        finishOk(QStringLiteral("方法 %1 已按 DD 流程结束").arg(ddDisplayText(method.name)));
        return false;
    case Unsupported:
        return fail(QStringLiteral("遇到不支持的 METHOD 语句：%1").arg(step.text));
    default:
        return true;  // Noop, and any kind outside the table
    }
}

// Looks up the command, builds its payload and hands it to the host. It returns false on every
// path, because even a successful send has to leave advance and wait for the response.
bool DdMethodInterpreter::executeSend(const Step& step, quint64 run)
{
    const auto fail = [this](const QString& message) {
        finishFail(message);
        return false;
    };
    if (!commandLookup || !sendHandler)
        return fail(QStringLiteral("发送回调未配置"));

    const CommandLookup lookup = commandLookup;
    const HartCommandDefinition definition = lookup(step.number);
    if (!isCurrentRun(run))
        return false;
    // These checks come before the payload is built, so an unknown or browse-only command never
    // reaches the send handler.
    if (definition.id.isEmpty() || definition.commandNumber < 0)
        return fail(QStringLiteral("未找到 CMD %1 的命令模板").arg(step.number));
    if (!definition.sendable)
        return fail(QStringLiteral("CMD %1 仅供浏览，无法发送").arg(step.number));

    QByteArray payload;
    if (step.hasPayload) {
        // A vendor transaction carries its number alone; values assigned before it are dropped.
        payload = step.payload;
        pendingWrites.clear();
    } else if (pendingWrites.isEmpty()) {
        // With nothing assigned, the command goes out with the default payload of its definition.
        payload = definition.defaultPayload;
    } else {
        // Every request field must carry a pending write, and every pending write must be used.
        bool complete = !definition.requestFields.isEmpty();
        QList<QString> texts;
        QSet<quint32> used;
        for (const HartCommandField& field : definition.requestFields) {
            // Variable id 0 cannot be matched to an assignment, so such a field makes the request
            // incomplete even if other fields fit.
            const auto value = pendingWrites.constFind(field.variableId);
            if (field.variableId == 0 || value == pendingWrites.constEnd()) {
                complete = false;
                break;
            }
            texts.append(encoderNumber(*value));
            used.insert(field.variableId);
        }
        // Comparing the sizes finds writes that no field takes: fields 10 and 11 with writes 10,
        // 11 and 12 give 2 against 3, and nothing is sent. The set counts a variable used by two
        // fields once.
        if (!complete || used.size() != pendingWrites.size())
            return fail(QStringLiteral("CMD %1 的 DD 请求字段与 METHOD 赋值不完整匹配，已禁止发送").arg(step.number));
        QString error;
        payload = encodeHartRequestPayload(definition.requestFields, texts, &error);
        if (!error.isEmpty())
            return fail(QStringLiteral("CMD %1 无法编码 METHOD 请求载荷：%2").arg(step.number).arg(error));
    }

    const SendHandler send = sendHandler;
    QString error;
    const bool accepted = send(definition, payload, &error);
    if (!isCurrentRun(run))
        return false;
    if (!accepted)
        return fail(error.isEmpty() ? QStringLiteral("发送 CMD %1 失败").arg(step.number) : error);

    // Cleared only after the host accepted the command, so the next Send starts without values
    // from this one.
    pendingWrites.clear();
    const QString name = step.hasPayload ? QStringLiteral("DD 厂商事务") : ddDisplayText(definition.name);
    const QString transaction = step.hasPayload ? QStringLiteral("，事务载荷 %1").arg(bytesToHex(payload)) : QString();
    logStepLine(QStringLiteral("已发送 CMD %1（%2）%3").arg(step.number).arg(name, transaction));
    // The log line's receiver may have ended the run, and then no wait may begin.
    if (!isCurrentRun(run))
        return false;
    beginWaitForResponse(step.number);
    return false;
}
