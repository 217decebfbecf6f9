// Parses, validates and runs arbitrary METHOD bodies, evaluates arbitrary expressions and
// resolves arbitrary texts, and aborts when the interpreter breaks one of its promises:
//  - validationError is null exactly when parseSteps gives steps and none is Unsupported, and
//    names the first Unsupported step otherwise;
//  - every jump target of a list that validates lies in 0..step count;
//  - a run ends with exactly one finished, whose message is the last log line, and nothing is
//    sent after it; a send carries a definition the lookup gave and is sendable;
//  - an expression either fails with 0 or gives a finite value, and the same text gives the same
//    answer twice; parse-time validity never depends on the locals; a read literal is finite;
//  - resolving a text never makes it grow beyond a looked-up text, and an acknowledgement
//    argument always resolves to something.
// The first input byte picks the mode; the rest is UTF-8 text.
#include "dd_method_interpreter.h"
#include "hart_frame.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Checks one promise and aborts with its name on stderr. Unlike assert, it stays active when
// NDEBUG is defined, and libFuzzer treats the abort as a crash and keeps the input.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "METHOD interpreter property violated: %s\n", what);
        std::abort();
    }
}

// Parses and validates the same body in two separate calls, then holds the two answers against
// each other. Jump targets are examined only once the list is known to validate.
void checkParse(const QString& body)
{
    const QList<DdMethodInterpreter::Step> steps = DdMethodInterpreter::parseSteps(body);
    const QString error = DdMethodInterpreter::validationError(body);
    int firstUnsupported = -1;
    for (int i = 0; i < steps.size(); ++i) {
        if (steps.at(i).kind == DdMethodInterpreter::Unsupported) {
            firstUnsupported = i;
            break;
        }
    }
    // Has to come before the test for a null error: an empty list also leaves firstUnsupported at
    // -1, yet validation must report it.
    if (steps.isEmpty()) {
        require(error == QStringLiteral("方法无可用语句"), "no steps, no statements");
        return;
    }
    if (firstUnsupported >= 0) {
        require(error.startsWith(QStringLiteral("尚未支持语句：")), "unsupported step reported");
        return;
    }
    // isNull is stricter than isEmpty: an empty but non-null error text fails here.
    require(error.isNull(), "a clean list validates");
    for (const DdMethodInterpreter::Step& step : steps) {
        switch (step.kind) {
        case DdMethodInterpreter::IfNonZero:
        case DdMethodInterpreter::IfZero:
        case DdMethodInterpreter::LocalCompare:
        case DdMethodInterpreter::WhileCheck:
        case DdMethodInterpreter::Jump:
            // A target equal to the step count is allowed and means just past the last step. With
            // three steps, 0 to 3 pass and 4 aborts.
            require(step.jumpTarget >= 0 && step.jumpTarget <= steps.size(), "jump target in range");
            break;
        case DdMethodInterpreter::Switch:
            require(step.defaultTarget >= 0 && step.defaultTarget <= steps.size(), "default target in range");
            require(step.caseValues.size() == step.caseTargets.size(), "one target per case");
            break;
        default:
            break;
        }
    }
}

// Runs the body against a host whose every answer is drawn from the script, in the order the
// callbacks ask. The same input therefore replays the same run.
void checkRun(const QString& body, const QByteArray& script)
{
    DdMethodInterpreter interpreter;
    interpreter.setResponseTimeoutMs(0);
    int scriptIndex = 0;
    const auto nextByte = [&script, &scriptIndex]() {
        // The script wraps around, so a run never exhausts it: with three bytes, the fourth call
        // reads the first again. An empty script answers 0 each time.
        return script.isEmpty() ? 0 : int(quint8(script.at(scriptIndex++ % script.size())));
    };

    int ends = 0;
    int sendsAfterEnd = 0;
    bool ended = false;
    QString lastLog;
    QString endMessage;
    QObject::connect(&interpreter, &DdMethodInterpreter::logLine, [&lastLog](const QString& line) { lastLog = line; });
    QObject::connect(&interpreter, &DdMethodInterpreter::finished, [&](bool, const QString& message) {
        ++ends;
        ended = true;
        endMessage = message;
    });

    interpreter.setCommandLookup([&nextByte](int number) {
        HartCommandDefinition definition;
        // A byte divisible by 5 gives a definition with an empty id, which the send handler must
        // never receive.
        if (nextByte() % 5 == 0)
            return definition;
        definition.id = QStringLiteral("dd:1:%1:0").arg(number);
        definition.name = QStringLiteral("CMD");
        definition.commandNumber = number;
        definition.sendable = nextByte() % 7 != 0;
        const int fields = nextByte() % 3;
        for (int i = 0; i < fields; ++i) {
            // Type and size come from separate bytes, so mismatched pairs such as a FLOAT of one
            // byte are tried too. The ids stay within 0 to 3.
            HartCommandField field;
            field.variableId = quint32(nextByte() % 4);
            field.type = nextByte() % 2 ? QStringLiteral("UNSIGNED") : QStringLiteral("FLOAT");
            field.byteSize = nextByte() % 2 ? 1 : 4;
            definition.requestFields << field;
        }
        return definition;
    });
    // The number of the accepted command still awaiting its reply, or -1 when there is none. The
    // send handler sets it and the answer loop below consumes it.
    int waitingFor = -1;
    interpreter.setSendHandler([&](const HartCommandDefinition& definition, const QByteArray&, QString*) {
        require(!definition.id.isEmpty() && definition.sendable, "only sendable definitions go out");
        if (ended)
            ++sendsAfterEnd;
        // A refused send leaves waitingFor alone, so the loop never answers it.
        const bool accepted = nextByte() % 6 != 0;
        if (accepted)
            waitingFor = definition.commandNumber;
        return accepted;
    });
    interpreter.setVariableLookup([&nextByte](unsigned int id) -> std::optional<double> {
        const int choice = nextByte() % 6;
        if (choice == 0)
            return std::nullopt;
        if (choice == 1)
            return std::nan("");
        if (choice == 2)
            return 1e300;
        // Gives -3 to 93. The conversion to double comes before the subtraction, so id 0 gives -3
        // rather than wrapping around as unsigned.
        return double(id % 97) - 3;
    });
    interpreter.setSelectionHandler([&](const QString&, const QList<QString>& options, int) -> std::optional<int> {
        // Cancels from inside the callback and still returns an answer, so the interpreter must
        // cope with having ended while it waits for the dialog.
        if (nextByte() % 9 == 0)
            interpreter.cancel(QStringLiteral("cancelled in a dialog"));
        const int choice = nextByte() % 5;
        if (choice == 0)
            return std::nullopt;
        // Choices 1 to 4 give the last index and the three values after it: with three options 2,
        // 3, 4 and 5, of which only 2 is a valid index. An empty list gives -1 to 2.
        return int(options.size()) - 2 + choice;
    });
    interpreter.setVariableInputHandler([&](const QString&, unsigned int) -> std::optional<double> {
        if (nextByte() % 9 == 0)
            interpreter.cancel(QString());
        return nextByte() % 4 == 0 ? std::nullopt : std::optional<double>(nextByte() - 100);
    });
    interpreter.setTextLookup([&nextByte](int number) { return nextByte() % 2 ? QString::number(number) : QString(); });
    interpreter.setAcknowledgeHandler([&](const QString&, const QString&) {
        if (nextByte() % 9 == 0)
            interpreter.cancel(QStringLiteral("closed"));
        return nextByte() % 8 != 0;
    });

    DdMethod method;
    method.name = QStringLiteral("fuzz");
    method.body = body;
    interpreter.start(method);
    // Answer each request a bounded number of times; delays end the exploration.
    for (int answers = 0; answers < 64 && interpreter.isRunning() && waitingFor >= 0; ++answers) {
        HartFrame frame;
        frame.frameType = 6;
        frame.checksumValid = true;
        // Numbers above one byte travel as command 31 with the real number in extendedCommand: 300
        // becomes 31 and 300, while 48 stays 48 and -1.
        frame.command = quint8(waitingFor <= 255 ? waitingFor : 31);
        frame.extendedCommand = waitingFor <= 255 ? -1 : waitingFor;
        frame.data = QByteArray(1, char(nextByte() % 3 == 0 ? nextByte() : 0)) + char(0);
        // Cleared before the frame is delivered, because handling it may send the next command and
        // set waitingFor again. Clearing it afterwards would lose that request.
        waitingFor = -1;
        interpreter.onHartFrame(frame);
    }
    // A run may still be going after 64 answers or while it waits for something other than a
    // reply. Cancelling must then produce the one finished signal counted below.
    if (interpreter.isRunning())
        interpreter.cancel(QString());
    require(ends == 1, "exactly one end per run");
    require(endMessage == lastLog, "the end message is the last log line");
    require(sendsAfterEnd == 0, "nothing sent after the end");
}

void checkExpression(const QString& text)
{
    // big lies just below the signed 64-bit limit, so doubling it passes that range. The others
    // bring in a fraction and a negative operand.
    const QHash<QString, double> locals = {{QStringLiteral("x"), 2}, {QStringLiteral("big"), 9.2e18},
                                           {QStringLiteral("frac"), 0.5}, {QStringLiteral("neg"), -7}};
    bool ok = true;
    const double value = evaluateNumericExpression(text, locals, false, &ok);
    require(ok ? std::isfinite(value) : value == 0, "failure gives 0, success a finite value");
    // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten is
    // caught.
    bool again = !ok;
    require(evaluateNumericExpression(text, locals, false, &again) == value && again == ok, "deterministic");
    bool syntax = false;
    evaluateNumericExpression(text, locals, true, &syntax);
    bool syntaxWithoutLocals = !syntax;
    // Without locals, a text such as "x + 1" must get the same verdict as with them.
    evaluateNumericExpression(text, {}, true, &syntaxWithoutLocals);
    require(syntax == syntaxWithoutLocals, "syntax check ignores the locals");

    double literal = 0;
    if (parseNumericValue(text, &literal))
        require(std::isfinite(literal), "a read literal is finite");
}

void checkTexts(const QString& text)
{
    DdMethodInterpreter interpreter;
    interpreter.setTextLookup([](int number) { return QStringLiteral(" text %1 ").arg(number); });
    const QString resolved = interpreter.resolveRuntimeText(text);
    // The lookup above adds seven characters to the digits of a number, so "5" becomes eight
    // characters, well within the margin of 16.
    require(resolved.size() <= text.size() + 16, "a resolved text does not grow");
    // Holds the position of the first '|'. "a|b|c" splits into the argument "a" and the body
    // "b|c"; without a bar the whole text is the argument.
    const int comma = int(text.indexOf(QLatin1Char('|')));
    const QString argument = (comma < 0 ? text : text.left(comma)).trimmed();
    const QString body = comma < 0 ? QString() : text.mid(comma + 1);
    require(!DdMethodInterpreter::resolveAcknowledgeText(argument, body).isEmpty(), "an acknowledgement says something");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does. It
    // is built once and shared by all inputs.
    static int argc = 1;
    static char name[] = "fuzz_dd_method_interpreter";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);

    if (size == 0)
        return 0;
    const int mode = data[0] % 4;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    switch (mode) {
    case 0:
        checkParse(QString::fromUtf8(bytes));
        break;
    case 1: {
        // The last 16 bytes script the host's answers.
        const qsizetype scriptSize = qMin<qsizetype>(16, bytes.size());
        // An input of 21 bytes has its mode byte, 4 bytes of body and 16 of script; up to 17
        // bytes, the body is empty.
        checkRun(QString::fromUtf8(bytes.left(bytes.size() - scriptSize)), bytes.right(scriptSize));
        break;
    }
    case 2:
        checkExpression(QString::fromUtf8(bytes));
        break;
    default:
        checkTexts(QString::fromUtf8(bytes));
        break;
    }
    return 0;
}
