/*
 * Runs one METHOD at a time as a state machine on the Qt event loop. A start refuses a body that
 * fails its check or needs an absent callback, resets the state of the run and enters advance(); a
 * matching response frame or the delay timer enters it again after a wait. Public entry points and
 * timer slots that can change a run hold a CallScope, so the object outlives its own calls.
 * Because log and finished handlers may cancel or restart the interpreter, code that goes on after
 * emitting compares the run serial it saved before.
 */
#include "dd_method_interpreter.h"
#include "dd_method_internal.h"

#include "dd_display_text.h"

// Run lifecycle: start, waiting for a response or a delay, cancel, own time-out and the two ends.

namespace {

const QString failureColor = QStringLiteral("#C42B1C");

} // namespace

// Marks one call of the interpreter on the stack; when the outermost one returns and the host has
// let the interpreter go meanwhile, the interpreter is deleted, from the event loop, once nothing
// of it runs any more.
class DdMethodInterpreter::CallScope
{
public:
    explicit CallScope(DdMethodInterpreter* interpreter) : owner(interpreter) { ++owner->callDepth; }
    ~CallScope()
    {
        // The flag is cleared first so that a later call returning before the event loop gets
        // round to the deletion does not request it again.
        if (--owner->callDepth == 0 && owner->deleteOnReturn) {
            owner->deleteOnReturn = false;
            owner->deleteLater();
        }
    }
    // A copy would lower callDepth twice for one increment.
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    DdMethodInterpreter* owner;
};

DdMethodInterpreter::DdMethodInterpreter(QObject* parent)
    : QObject(parent)
    , delayTimer(this)
    , responseTimer(this)
{
    // Named children so that tests can watch them; they are members and die with the interpreter.
    delayTimer.setObjectName(QStringLiteral("delayTimer"));
    responseTimer.setObjectName(QStringLiteral("responseTimer"));
    // Single shot, because each start stands for one wait; a repeating delay timer would call
    // advance() again in the middle of a later step.
    delayTimer.setSingleShot(true);
    responseTimer.setSingleShot(true);
    connect(&delayTimer, &QTimer::timeout, this, &DdMethodInterpreter::onDelayFinished);
    connect(&responseTimer, &QTimer::timeout, this, &DdMethodInterpreter::onResponseTimeout);
}

// Defined here because the header only forward-declares DdMethodPreparedStep, and destroying the
// vector of them needs the complete type.
DdMethodInterpreter::~DdMethodInterpreter() = default;

void DdMethodInterpreter::setCommandLookup(CommandLookup callback)
{
    commandLookup = std::move(callback);
}

void DdMethodInterpreter::setSendHandler(SendHandler callback)
{
    sendHandler = std::move(callback);
}

void DdMethodInterpreter::setVariableLookup(VariableLookup callback)
{
    variableLookup = std::move(callback);
}

void DdMethodInterpreter::setSelectionHandler(SelectionHandler callback)
{
    selectionHandler = std::move(callback);
}

void DdMethodInterpreter::setVariableInputHandler(VariableInputHandler callback)
{
    variableInputHandler = std::move(callback);
}

void DdMethodInterpreter::setTextLookup(TextLookup callback)
{
    textLookup = std::move(callback);
}

void DdMethodInterpreter::setAcknowledgeHandler(AcknowledgeHandler callback)
{
    acknowledgeHandler = std::move(callback);
}

void DdMethodInterpreter::setResponseTimeoutMs(int milliseconds)
{
    // A stored 0 makes beginWaitForResponse start no timer, so such a wait ends only through a
    // matching frame or a cancel.
    if (milliseconds <= 0)
        responseTimeoutMs = 0;
    else if (milliseconds < 500)
        responseTimeoutMs = 500;
    else
        responseTimeoutMs = milliseconds;
}

bool DdMethodInterpreter::isRunning() const
{
    return running;
}

void DdMethodInterpreter::start(const DdMethod& newMethod)
{
    // A default ParsedBody has read == false, so the other overload parses the body itself.
    start(newMethod, ParsedBody());
}

void DdMethodInterpreter::start(const DdMethod& newMethod, const ParsedBody& parsed)
{
    const CallScope scope(this);
    // A finished handler may start a run of its own; every run ends before this one begins.
    while (running)
        cancel(QStringLiteral("已有方法在运行"));

    method = newMethod;
    // The same text, recognised without reading it when the two share it.
    const bool sameBody = parsed.read
                          && ((parsed.body.size() == method.body.size() && parsed.body.constData() == method.body.constData())
                              || parsed.body == method.body);
    QString error;
    if (sameBody) {
        steps = parsed.steps;
        error = parsed.error;
    } else {
        prepareSteps(method.body);
        error = validationErrorOf(method.body, steps);
    }
    // A refusal comes before running is set, yet still goes through finishFail, so the host gets
    // its finished signal.
    if (!error.isEmpty()) {
        finishFail(QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：%1").arg(error));
        return;
    }
    // Looks through the whole step list up front, so that a missing callback is found before any
    // command has gone out.
    const auto hasKind = [this](int kind) {
        for (const Step& step : std::as_const(steps)) {
            if (step.kind == kind)
                return true;
        }
        return false;
    };
    if (!variableLookup && hasKind(LocalRead)) {
        finishFail(QStringLiteral("METHOD 需要读取设备变量，但变量值回调未配置"));
        return;
    }
    if (!selectionHandler && hasKind(Select)) {
        finishFail(QStringLiteral("METHOD 需要选择列表，但选择回调未配置"));
        return;
    }
    if (!variableInputHandler && hasKind(DeviceInput)) {
        finishFail(QStringLiteral("METHOD 需要设备变量输入，但输入回调未配置"));
        return;
    }

    pc = 0;
    running = true;
    ++runSerial;
    waitingForResponse = false;
    pendingCommand = -1;
    lastResponseCode = 0;
    locals.clear();
    pendingWrites.clear();
    loopCounters.clear();
    // Either end of a run empties preparedSteps, so they must be rebuilt from the new steps before
    // advance() uses them.
    prepareRun();

    const quint64 run = runSerial;
    emit logLine(QStringLiteral("开始运行方法 %1（%2 步）").arg(ddDisplayText(method.name), QString::number(steps.size())));
    if (isCurrentRun(run))
        advance();
}

void DdMethodInterpreter::cancel(const QString& reason)
{
    const CallScope scope(this);
    if (!running)
        return;
    delayTimer.stop();
    responseTimer.stop();
    waitingForResponse = false;
    finishFail(reason.isEmpty() ? QStringLiteral("方法已取消") : reason);
}

void DdMethodInterpreter::onHartFrame(const HartFrame& frame)
{
    const CallScope scope(this);
    // A frame that fails any of these tests leaves the wait and its running time-out as they are.
    if (!running || !waitingForResponse || frame.frameType != 6 || !frame.checksumValid
        || hartFrameCommandNumber(frame) != pendingCommand) {
        return;
    }
    // The wait is closed before the log line goes out, so a second frame delivered from a log
    // handler is ignored.
    responseTimer.stop();
    waitingForResponse = false;
    // The cast through quint8 keeps codes above 127 positive: byte 0x85 gives 133, not -123 where
    // char is signed. A response without data counts as code 0.
    lastResponseCode = frame.data.isEmpty() ? 0 : int(quint8(frame.data.at(0)));
    const quint64 run = runSerial;
    emit logLine(QStringLiteral("收到 CMD %1 响应码 %2").arg(pendingCommand).arg(lastResponseCode));
    if (!isCurrentRun(run))
        return;  // a log handler ended or replaced the run
    // Cleared only after the serial check, since a run started by the log handler may already have
    // its own pending command here.
    pendingCommand = -1;
    advance();
}

bool DdMethodInterpreter::isInsideCall() const
{
    return callDepth > 0;
}

void DdMethodInterpreter::deleteWhenReturned(const QString& reason)
{
    {
        // The flag is set while this scope is alive. With no other call on the stack, the end of
        // the block schedules the deletion; otherwise the outermost scope does it later.
        const CallScope scope(this);
        cancel(reason);
        commandLookup = {};
        sendHandler = {};
        variableLookup = {};
        selectionHandler = {};
        variableInputHandler = {};
        textLookup = {};
        acknowledgeHandler = {};
        deleteOnReturn = true;
    }
}

bool DdMethodInterpreter::isCurrentRun(quint64 run) const
{
    // Testing running alone is not enough: if a handler ends run 3 and starts run 4, running is
    // true again, but the saved 3 no longer equals 4.
    return running && runSerial == run;
}

void DdMethodInterpreter::beginWaitForResponse(int commandNumber)
{
    // A request counts as an interaction, so the work bound for one stretch starts afresh;
    // workInRun keeps adding up.
    workSinceInteraction = 0;
    pendingCommand = commandNumber;
    waitingForResponse = true;
    if (responseTimeoutMs > 0)
        responseTimer.start(responseTimeoutMs);
}

// The last line of a run, bounded like every line: a failure may quote a host's text or a
// statement.
void DdMethodInterpreter::finishOk(const QString& text)
{
    const QString message = ddLogLineText(text);
    // The run is fully closed before either signal is emitted, so a finished handler can start the
    // next run straight away.
    running = false;
    waitingForResponse = false;
    preparedSteps = {};
    delayTimer.stop();
    responseTimer.stop();
    emit logLine(message, QString());
    emit finished(true, message);
}

void DdMethodInterpreter::finishFail(const QString& text)
{
    const QString message = ddLogLineText(text);
    running = false;
    waitingForResponse = false;
    preparedSteps = {};
    delayTimer.stop();
    responseTimer.stop();
    emit logLine(message, failureColor);
    emit finished(false, message);
}

void DdMethodInterpreter::onResponseTimeout()
{
    const CallScope scope(this);
    // pendingCommand still holds the awaited number here, because onHartFrame resets it only after
    // a matching frame.
    if (running && waitingForResponse)
        finishFail(QStringLiteral("等待 CMD %1 响应超时").arg(pendingCommand));
}

void DdMethodInterpreter::onDelayFinished()
{
    // Both ends of a run stop the delay timer, so the delay of an ended run does not push a later
    // one forward.
    const CallScope scope(this);
    if (running)
        advance();
}
