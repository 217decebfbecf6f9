#pragma once

// The DD METHOD interpreter: turns the body of a DD METHOD into a flat list of steps and runs
// them one HART command at a time. Everything outside its own state comes from seven callbacks
// of its host; everything it has to say goes out through logLine and finished. A METHOD body is
// a vendor's text: whatever it holds, a run ends with exactly one finished, and nothing is sent
// that the step checks do not allow.

#include "dd_catalog.h"
#include "hart_command.h"
#include "hart_frame.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

struct DdMethodPreparedStep;

class DdMethodInterpreter : public QObject
{
    Q_OBJECT

public:
    // Step kinds; a Step's kind holds one of these numbers. Any other number is skipped.
    enum StepKind : int {
        Noop = 0,             // declarations, the response-code setters, display_response_status
        LocalAssign = 1,      // _iassign / _fassign (DD variable id, expression): a pending write
        LocalRead = 2,        // local = _ivar_value / _fvar_value (DD variable id)
        LocalValueAssign = 3, // local = expression
        LocalAdd = 4,         // local op= expression
        Select = 5,           // local = SELECT_FROM_LIST (prompt, options)
        DeviceInput = 6,      // _get_dev_var_value (prompt, number, DD variable id)
        Send = 7,             // send (command) or send_command_trans (command, transaction)
        Delay = 8,            // DELAY / DELAY_TIME (seconds)
        Acknowledge = 9,      // ACKNOWLEDGE / acknowledge (text)
        IfNonZero = 10,       // guard of if (status[0])
        IfZero = 11,          // guard of if (!status[0])
        LocalCompare = 12,    // guard of if (local cmp number) or if ((local & mask) cmp number)
        WhileCheck = 13,      // closing check of do { ... } while (condition)
        Switch = 14,          // switch (local) { case number: ... default: ... }
        Jump = 15,            // break, and the end of an if or else branch
        Abort = 16,           // process_abort
        Unsupported = 17,     // anything else, or a statement whose arguments do not parse
    };

    // One executable unit of a parsed METHOD. Jump targets are indices into the step list.
    struct Step
    {
        int kind = Noop;
        int number = -1;             // HART command number of a Send step
        int delaySeconds = 0;        // seconds of a Delay step
        QByteArray payload;          // send_command_trans: the one transaction byte
        bool hasPayload = false;
        quint32 variableId = 0;      // DD variable of LocalAssign, LocalRead, DeviceInput
        double literal = 0;          // compared value; DeviceInput keeps its second argument here
        int jumpTarget = -1;         // kinds 10, 11, 12, 13 and 15
        quint64 mask = 0;            // mask of a masked comparison
        bool masked = false;
        bool constantCondition = false;  // while (N)
        bool constantValue = false;      // N is not 0
        QString localName;
        QString op;                  // "+=" ... ">>=" (kind 4); "==" ... ">=" (kinds 12, 13)
        QString expression;          // kinds 1, 3, 4
        QString options;             // kind 5, unresolved
        QString text;                // "integer"/"float" (1, 2); prompt (5, 6); text (9); reason (17)
        QString statement;           // the source statement
        QList<double> caseValues;    // kind 14, in source order
        QList<int> caseTargets;      // kind 14, parallel to caseValues
        int defaultTarget = -1;      // kind 14; the end of the switch when there is no default
    };

    // The work a run may do, in units: one per step executed, per operation of an expression
    // evaluated and per switch case compared, one per 16 characters of a name or text handled, and
    // several per log line written (and one per 16 of its characters) and per dictionary text looked
    // up through the host. Between two interactions (a request sent, a delay begun, a dialog
    // answered) the work holds the event loop, so each such stretch has a bound of its own; the
    // whole run has a larger one. Real METHODs do a few thousand steps between two requests. A
    // run that passes either bound ends with a failure; the bound of 4096 repetitions per loop
    // stays as it is.
    static constexpr qint64 kWorkBetweenInteractions = 4000000;
    static constexpr qint64 kWorkPerRun = 8 * kWorkBetweenInteractions;
    // The options one SELECT_FROM_LIST may offer (a real list has a handful); a longer list ends
    // the run with a message instead of a drop-down no one can use.
    static constexpr int kSelectOptionLimit = 1000;

    using CommandLookup = std::function<HartCommandDefinition(int)>;
    using SendHandler = std::function<bool(const HartCommandDefinition&, const QByteArray&, QString*)>;
    using VariableLookup = std::function<std::optional<double>(unsigned int)>;
    using SelectionHandler = std::function<std::optional<int>(const QString&, const QList<QString>&, int)>;
    using VariableInputHandler = std::function<std::optional<double>(const QString&, unsigned int)>;
    using TextLookup = std::function<QString(int)>;
    using AcknowledgeHandler = std::function<bool(const QString&, const QString&)>;

    explicit DdMethodInterpreter(QObject* parent = nullptr);
    ~DdMethodInterpreter() override;

    void setCommandLookup(CommandLookup callback);
    void setSendHandler(SendHandler callback);
    void setVariableLookup(VariableLookup callback);
    void setSelectionHandler(SelectionHandler callback);
    void setVariableInputHandler(VariableInputHandler callback);
    void setTextLookup(TextLookup callback);
    void setAcknowledgeHandler(AcknowledgeHandler callback);

    // 0 or less: no own time-out; 1..499 become 500. Affects waits that begin afterwards.
    void setResponseTimeoutMs(int milliseconds);

    bool isRunning() const;

    // Ends a run in progress ("已有方法在运行"), parses and checks the body and runs it until the
    // first wait, failure or end; finished may be emitted before it returns.
    void start(const DdMethod& method);
    // Ends a running run with failure (reason, or "方法已取消" when empty); nothing when idle.
    void cancel(const QString& reason);
    // Takes the frame when it is the awaited response: an ACK with a good check byte for the
    // command sent last. Everything else is ignored.
    void onHartFrame(const HartFrame& frame);

    // Whether a call of the interpreter is on the stack: a step, a host callback it made (which
    // may run a dialog's event loop) or a signal it emits.
    bool isInsideCall() const;
    // For a host that goes while the interpreter may be on the stack below it: ends a run in
    // progress with `reason`, forgets the callbacks, and has the interpreter deleted (through the
    // event loop) once its outermost call has returned, and not before: no event loop that a
    // dialog runs meanwhile can free it under a call of its own.
    void deleteWhenReturned(const QString& reason);
    // A body read once: its steps and the verdict of the check on them (validationError). A host
    // that shows the verdict before a run keeps this and hands it to start, so that the body is
    // read once, not once for the verdict and again for the run.
    struct ParsedBody
    {
        QString body;
        QList<Step> steps;
        QString error;
        bool read = false;  // made by parseBody; a default record stands for no parse
    };
    static ParsedBody parseBody(const QString& body);
    // As start(method), with the method's body already read. A parse of another text than the
    // method's body is not used: the body is then read anew.
    void start(const DdMethod& method, const ParsedBody& parsed);

    // The longest METHOD body that is read and run, in characters: far above the few kilobytes of
    // a real METHOD, and short enough that reading one at the bound does not hold up the window.
    // A longer body is refused without being read.
    static constexpr qsizetype kMaxBodyCharacters = 512 * 1024;

    // The steps of a body. Never fails: what is not accepted becomes an Unsupported step.
    static QList<Step> parseSteps(const QString& body);
    // Empty (null) when the body parses into at least one step and none is Unsupported;
    // "方法无可用语句" or "尚未支持语句：%1" otherwise.
    static QString validationError(const QString& body);

    // The text a prompt, options or acknowledgement argument shows at run time.
    QString resolveRuntimeText(const QString& text) const;
    // The text of an ACKNOWLEDGE argument as stored at parse time; body is the whole METHOD body.
    static QString resolveAcknowledgeText(const QString& argument, const QString& body);

    // The truth of a LocalCompare or WhileCheck condition over the current locals; *ok (may be
    // null) is false when it cannot be decided: an unassigned local, an unknown operator, or a
    // masked comparison of a value without a 64-bit pattern (not finite, or outside -2^63..2^64).
    bool evaluateCondition(const Step& step, bool* ok) const;

signals:
    void logLine(const QString& line, const QString& color = QString());
    void finished(bool ok, const QString& message);

private:
    static QString validationErrorOf(const QString& body, const QList<Step>& steps);
    // What a run says when the expression of an assignment step cannot be evaluated safely.
    static QString evaluationFailure(const Step& step);
    // That message when the run is sure to give it, whatever the locals hold; empty otherwise.
    static QString certainEvaluationFailure(const Step& step);

    void prepareSteps(const QString& body);
    void advance();
    // Reads the expressions of the parsed steps and weighs each step's work, once per run.
    void prepareRun();
    // Counts the work of the next step; false when that passes a bound (the run has then ended).
    bool spendWork(qint64 units);
    // One line of a running step: cut to the bound of a log line and counted by its length (the
    // bounds are checked before the next step).
    void logStepLine(const QString& line);
    // resolveRuntimeText, adding to `lookupWork` (may be null) the work of each text the host
    // looked up for it.
    QString resolveStepText(const QString& text, qint64* lookupWork) const;
    // One step of the loop; false when the loop has to stop (a wait, the end of the run, or the
    // run no longer being the one that entered the loop). `index` is the step's place in steps.
    bool executeStep(const Step& step, int index, quint64 run);
    bool executeSend(const Step& step, quint64 run);
    bool isCurrentRun(quint64 run) const;
    void beginWaitForResponse(int commandNumber);
    void finishOk(const QString& message);
    void finishFail(const QString& message);
    void onResponseTimeout();
    void onDelayFinished();

    // Counts the calls of the interpreter on the stack (start, cancel, a frame, a timer).
    class CallScope;
    friend class CallScope;
    int callDepth = 0;
    bool deleteOnReturn = false;

    CommandLookup commandLookup;
    SendHandler sendHandler;
    VariableLookup variableLookup;
    SelectionHandler selectionHandler;
    VariableInputHandler variableInputHandler;
    TextLookup textLookup;
    AcknowledgeHandler acknowledgeHandler;
    int responseTimeoutMs = 4000;
    bool running = false;
    bool waitingForResponse = false;
    int pendingCommand = -1;
    int lastResponseCode = 0;
    int pc = 0;
    QHash<QString, double> locals;
    QHash<quint32, double> pendingWrites;
    QHash<int, int> loopCounters;
    QList<Step> steps;
    std::vector<DdMethodPreparedStep> preparedSteps;  // parallel to steps while a run is active
    qint64 workSinceInteraction = 0;
    qint64 workInRun = 0;
    DdMethod method;
    // Counts runs, so that a step loop notices when its run ended or was replaced while a host
    // callback or a signal handler ran.
    quint64 runSerial = 0;
    QTimer delayTimer;
    QTimer responseTimer;
};

// Steps hold only implicitly shared and trivial members, so step lists may move them in memory
// as they grow instead of copying them one by one.
Q_DECLARE_TYPEINFO(DdMethodInterpreter::Step, Q_RELOCATABLE_TYPE);

// The value of a numeric METHOD expression over the given locals; *ok (must not be null) tells
// whether it could be evaluated safely. A failed expression gives 0. syntaxOnly checks the form
// only: names count as 0 and the integer operators and division give 0 without tests.
double evaluateNumericExpression(const QString& expression, const QHash<QString, double>& locals,
                                 bool syntaxOnly, bool* ok);
// Reads one literal: an optional sign, then "0x" hexadecimal digits or a decimal number. The
// value (must not be null) is always written; true when the whole text was read and is finite.
bool parseNumericValue(const QString& text, double* value);
