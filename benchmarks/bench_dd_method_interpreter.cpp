// Cost of the METHOD interpreter's synchronous work on the GUI thread:
//  - validationError and parseSteps of a body of typical statements (about 50 bytes each, 2000
//    statements make about 100 KB), at several sizes: the complexity must stay O(N);
//  - the same for a body of ACKNOWLEDGE statements (quoted texts, literal_string references and
//    variables filled by _get_dictionary_string), which once meant one search of the whole body
//    per statement;
//  - hostile bodies: blocks nested far beyond the bound, and statements with long blank runs;
//  - a long run without a host callback: a do-while of 4096 iterations over 20 steps of local
//    arithmetic, from start to finished;
//  - hostile runs that hold the event loop until the work bound of a run ends them: nested loops
//    (2 levels of 4095, 3 levels of 256, 24 levels of 2 around 1 KB of statements), one loop
//    around a 100 KB expression, and one loop of 20 _iassign statements whose log lines are the
//    cost, alone and run from the DD workspace page (offscreen, without a session);
//  - evaluateNumericExpression on typical statement expressions;
//  - validation of K _get_dictionary_string calls and K ACKNOWLEDGE(a, b<k>) whose arguments share
//    the text before their first comma, at n and 4n: the work must grow linearly;
//  - a METHOD whose one local has a long name, read into a log line in a loop with a send every
//    20 reads, run until the run's work bound ends it, with its lines reaching a frame monitor
//    wired as the DD workspace page wires it (lines queued, flushed when the run ends); the
//    longest time the event loop is held at a time, and the peak resident memory of the process
//    (run it alone, one size at a time, for a meaningful peak).
#include "dd_device_page.h"
#include "dd_method_bodies.h"
#include "dd_method_interpreter.h"
#include "dd_workspace_packages.h"
#include "gui_benchmark_main.h"
#include "hart_monitor_panel.h"
#include "hart_test_frames.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// One block of 20 typical statements, about 1 KB; `n` keeps the names apart.
QString typicalBlock(int n)
{
    const QString i = QString::number(n);
    return QStringLiteral(
               "  int status_%1; float value_%1;\n"
               "  value_%1 = _fvar_value(16385); // current pressure\n"
               "  _fassign(16386, value_%1 * 1.5 + 0.25);\n"
               "  mode_%1 = SELECT_FROM_LIST(literal_string(100), \"|en|Off;On;Auto\");\n"
               "  _get_dev_var_value(\"|en|Enter the lower range value\", 0, 0x4003);\n"
               "  send(35);\n"
               "  if (status[0]) { ACKNOWLEDGE(\"|en|The device refused the range.\\nCheck the values.\"); }\n"
               "  else if ((mode_%1 & 0x03) == 2) { DELAY(2); }\n"
               "  else { _set_all_resp_code(0); }\n"
               "  counter_%1 = 0;\n"
               "  do { counter_%1 += 1; send_command_trans(130, 0x0A); } while (counter_%1 < 3);\n"
               "  switch (mode_%1) { case 0: ACKNOWLEDGE(literal_string(101)); break;\n"
               "    case 1: DELAY(1); break; default: process_abort(); }\n"
               "  display_response_status(35, status[0]);\n")
        .arg(i);
}

QString typicalBody(int statements)
{
    QString body = QStringLiteral("{\n");
    for (int n = 0; n * 20 < statements; ++n)
        body += typicalBlock(n);
    return body + QStringLiteral("}\n");
}

QString acknowledgeBody(int acknowledgements)
{
    QString body;
    for (int n = 0; n < acknowledgements; ++n) {
        const QString i = QString::number(n);
        switch (n % 4) {
        case 0:
            body += QStringLiteral("ACKNOWLEDGE(\"|en|Step %1 done, press OK to continue.\");\n").arg(i);
            break;
        case 1:
            body += QStringLiteral("ACKNOWLEDGE(literal_string(%1));\n").arg(i);
            break;
        case 2:
            body += QStringLiteral("_get_dictionary_string(%1, message_%1, 100);\nACKNOWLEDGE(message_%1);\n").arg(i);
            break;
        default:
            body += QStringLiteral("ACKNOWLEDGE(unknown_text_%1);\n").arg(i);
            break;
        }
    }
    return body;
}

void BM_Validate_TypicalBody(benchmark::State& state)
{
    const QString body = typicalBody(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(body));
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size() * 2);
    state.SetComplexityN(state.range(0));
    state.counters["KB"] = double(body.toUtf8().size()) / 1024;
}

void BM_ParseSteps_TypicalBody(benchmark::State& state)
{
    const QString body = typicalBody(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DdMethodInterpreter::parseSteps(body));
    state.SetComplexityN(state.range(0));
}

void BM_Validate_AcknowledgeBody(benchmark::State& state)
{
    const QString body = acknowledgeBody(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(body));
    state.SetComplexityN(state.range(0));
    state.counters["KB"] = double(body.toUtf8().size()) / 1024;
}

void BM_ParseSteps_AcknowledgeBody(benchmark::State& state)
{
    const QString body = acknowledgeBody(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DdMethodInterpreter::parseSteps(body));
    state.SetComplexityN(state.range(0));
}

// Deep nesting: ifs stop the parse at the bound; switches go on after each refused label body.
void BM_Validate_DeepNesting(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const QString ifs = QStringLiteral("if (status[0]) { ").repeated(depth) + QStringLiteral("DELAY(1);")
        + QStringLiteral(" }").repeated(depth);
    const QString switches = QStringLiteral("switch (m) { case 1: ").repeated(depth);
    const QString parentheses = QStringLiteral("x = ") + QString(depth, QLatin1Char('(')) + QStringLiteral("1")
        + QString(depth, QLatin1Char(')'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(ifs));
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(switches));
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(parentheses));
    }
    state.SetComplexityN(depth);
}

// Statements whose patterns meet long blank runs before a missing closing parenthesis.
void BM_Validate_BlankRuns(benchmark::State& state)
{
    const QString blanks(int(state.range(0)), QLatin1Char(' '));
    const QString body = QStringLiteral("_iassign(1, x") + blanks + QStringLiteral(";\nx") + blanks + QStringLiteral("= ")
        + blanks + QStringLiteral("_ivar_value (") + blanks + QStringLiteral(";\nACKNOWLEDGE(") + blanks
        + QStringLiteral(";\nx +=") + blanks + QStringLiteral("1") + blanks + QStringLiteral(";");
    for (auto _ : state)
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(body));
    state.SetComplexityN(state.range(0));
}

QString arithmeticStatements()
{
    const QStringList statements = {
        "a = i + 1",       "b = a * 2",           "c = (a + b) / 3",    "d = c - i",        "a += 5",
        "b -= 1",          "e = a & 0xFF",        "f = b | 0x100",      "g = e ^ f",        "h = g << 2",
        "h >>= 1",         "k = -h + 7",          "m = k % 13",         "n = ~m",           "p = (n + a) * 0.5",
        "q = p - (b / 4)", "r = q + 1e3",         "s = r * 2 - a",      "t = s + c + d",    "i += 1"};
    QString body;
    for (const QString& statement : statements)
        body += QStringLiteral("  ") + statement + QStringLiteral(";\n");
    return body;
}

// One loop of 4095 passes around `inner`.
QString oneLoop(const QString& inner)
{
    return QStringLiteral("i = 0; a = 1; b = 2;\ndo {\n") + inner + QStringLiteral("} while (i < 4095);\n");
}

QString runBody(int shape)
{
    switch (shape) {
    case 0:
        return ddMethodNestedLoops(2, 4095, QString());
    case 1:
        return ddMethodNestedLoops(3, 256, QString());
    case 2:
        return QStringLiteral("i = 0; a = 1; b = 2;\n") + ddMethodNestedLoops(24, 2, arithmeticStatements().repeated(3));
    case 3:
        return oneLoop(QStringLiteral("  x = %1;\n  i += 1;\n").arg(ddMethodLongSum(100 * 1024 / 4)));
    default: {
        QString inner;
        for (int n = 0; n < 19; ++n)
            inner += QStringLiteral("  _iassign(%1, i * 2);\n").arg(16385 + n);
        return oneLoop(inner + QStringLiteral("  _iassign(16404, i); i += 1;\n"));
    }
    }
}

const char* const runShapeNames[] = {"2 loops of 4095", "3 loops of 256", "24 loops of 2 around 1 KB",
                                     "4095 passes of a 100 KB expression", "4095 passes of 20 _iassign"};

// Runs a METHOD from start to finished on a bare interpreter; the label is how it ended.
void measureRun(benchmark::State& state, const QString& body, const QString& shape = QString())
{
    DdMethod method;
    method.name = QStringLiteral("loop");
    method.body = body;
    DdMethodInterpreter interpreter;
    bool ok = false;
    QString message;
    qint64 lines = 0;
    QObject::connect(&interpreter, &DdMethodInterpreter::finished, [&](bool success, const QString& text) {
        ok = success;
        message = text;
    });
    QObject::connect(&interpreter, &DdMethodInterpreter::logLine, [&lines]() { ++lines; });
    for (auto _ : state) {
        message.clear();
        lines = 0;
        interpreter.start(method);
        if (message.isEmpty()) {
            state.SkipWithError("the run did not end");
            break;
        }
    }
    state.counters["log lines"] = double(lines);
    state.counters["KB"] = double(body.toUtf8().size()) / 1024;
    const QString outcome = (ok ? QStringLiteral("ok: ") : QStringLiteral("failed: ")) + message;
    state.SetLabel((shape.isEmpty() ? outcome : shape + QStringLiteral(" - ") + outcome).toStdString());
}

// The whole synchronous run: start parses, checks and executes 4096 x 22 steps before it returns.
void BM_Run_LocalArithmeticLoop(benchmark::State& state)
{
    const QString body = QStringLiteral("i = 0; a = 1; b = 2;\ndo {\n") + arithmeticStatements()
                         + QStringLiteral("} while (i < 4096);\n");
    measureRun(state, body);
    state.counters["steps"] = 3 + 4096.0 * 21;
}

// Argument: the shape (runBody).
void BM_Run_HostileShape(benchmark::State& state)
{
    measureRun(state, runBody(int(state.range(0))), QString::fromUtf8(runShapeNames[state.range(0)]));
}

// The shape of 20 _iassign statements run from the page: every log line reaches the page's
// monitor, which shows them once the run gives the event loop back.
void BM_PageRun_IassignLoop(benchmark::State& state)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("method"));
    if (!writeDdFixturePackage(path, ddWorkspaceMethodPackage(runBody(4).toLatin1()))) {
        state.SkipWithError("the package was not written");
        return;
    }
    DdDevicePage page(path, nullptr);
    page.resize(1280, 800);
    page.show();
    QApplication::processEvents();
    if (!page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, QStringLiteral("body_method"))) {
        state.SkipWithError("the METHOD is not in the tree");
        return;
    }
    QPlainTextEdit* log = nullptr;
    for (QPlainTextEdit* edit : page.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("HART 原始通信日志"))
            log = edit;
    }
    // The run itself, and the event loop's turn that shows its lines, per iteration.
    double runMs = 0;
    double showMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        page.runSelectedMethod();
        runMs += double(clock.nsecsElapsed()) / 1e6;
        clock.start();
        QApplication::processEvents();
        showMs += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["run ms"] = benchmark::Counter(runMs, benchmark::Counter::kAvgIterations);
    state.counters["show ms"] = benchmark::Counter(showMs, benchmark::Counter::kAvgIterations);
    const QString last = log ? log->document()->lastBlock().text() : QString();
    state.SetLabel(last.mid(last.indexOf(QLatin1Char(']')) + 2).toStdString());
}

void BM_EvaluateExpression(benchmark::State& state)
{
    const QHash<QString, double> locals = {{"x", 2}, {"value_1", 12.5}, {"counter", 3}};
    const QStringList expressions = {"x + 1", "value_1 * 1.5 + 0.25", "(counter & 0x0F) << 2", "-x % 3",
                                     "((x + 1) * (value_1 - 2)) / 4"};
    for (auto _ : state) {
        for (const QString& expression : expressions) {
            bool ok = false;
            benchmark::DoNotOptimize(evaluateNumericExpression(expression, locals, false, &ok));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * expressions.size());
}

// K calls and K acknowledgements whose arguments share the text before their first comma.
QString sharedPrefixBody(int count)
{
    QString body;
    for (int k = 0; k < count; ++k)
        body += QStringLiteral("_get_dictionary_string(%1, prompt_text, part_%1, 100);\n").arg(k);
    for (int k = 0; k < count; ++k)
        body += QStringLiteral("ACKNOWLEDGE(prompt_text, part_%1);\n").arg(k);
    return body;
}

void BM_Validate_SharedPrefixAcknowledge(benchmark::State& state)
{
    const QString body = sharedPrefixBody(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DdMethodInterpreter::validationError(body));
    state.SetComplexityN(state.range(0));
    state.counters["KB"] = double(body.toUtf8().size()) / 1024;
}

// The peak resident memory of the process so far, in MB.
double peakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// Argument: the length of the local's name in KB.
void BM_MonitorRun_LongName(benchmark::State& state)
{
    const QString name = QString(int(state.range(0)) * 1024, QLatin1Char('n'));
    const QString read = QStringLiteral("  %1 = _ivar_value(16385);\n").arg(name);
    const QString body = QStringLiteral("n = 0;\ndo {\n") + read.repeated(20)
                         + QStringLiteral("  send(3);\n  n += 1;\n} while (n < 4095);\n");
    DdMethod method;
    method.name = QStringLiteral("long_name");
    method.body = body;

    HartMonitorPanel monitor;
    monitor.resize(1280, 800);
    monitor.show();
    QApplication::processEvents();
    DdMethodInterpreter interpreter;
    interpreter.setResponseTimeoutMs(0);
    HartCommandDefinition command;
    command.id = QStringLiteral("dd:1:3:0");
    command.name = QStringLiteral("读取动态变量");
    command.commandNumber = 3;
    command.sendable = true;
    const HartFrame answer = hartTestResponse(3, QByteArray::fromHex("0000"));
    interpreter.setCommandLookup([command](int) { return command; });
    interpreter.setVariableLookup([](unsigned int) { return std::optional<double>(1.5); });
    // The answer comes through the event loop, as the device's would.
    interpreter.setSendHandler([&interpreter, answer](const HartCommandDefinition&, const QByteArray&, QString*) {
        QTimer::singleShot(0, &interpreter, [&interpreter, answer]() { interpreter.onHartFrame(answer); });
        return true;
    });
    // As the page wires its interpreter to its monitor.
    QObject::connect(&interpreter, &DdMethodInterpreter::logLine, &monitor,
                     [&monitor](const QString& line, const QString& colour) { monitor.queueLog(line, colour); });
    QObject::connect(&interpreter, &DdMethodInterpreter::finished, &monitor, [&monitor]() { monitor.flushQueuedLog(); });

    QString message;
    QObject::connect(&interpreter, &DdMethodInterpreter::finished,
                     [&message](bool, const QString& text) { message = text; });
    double longestMs = 0;
    double totalMs = 0;
    QElapsedTimer clock;
    QElapsedTimer turn;
    for (auto _ : state) {
        message.clear();
        clock.start();
        turn.start();
        interpreter.start(method);
        longestMs = qMax(longestMs, double(turn.nsecsElapsed()) / 1e6);
        while (interpreter.isRunning()) {
            turn.start();
            QApplication::processEvents();
            longestMs = qMax(longestMs, double(turn.nsecsElapsed()) / 1e6);
        }
        turn.start();
        QApplication::processEvents();
        longestMs = qMax(longestMs, double(turn.nsecsElapsed()) / 1e6);
        totalMs += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["longest block ms"] = longestMs;
    state.counters["run ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["peak MB"] = peakResidentMegabytes();
    QPlainTextEdit* log = nullptr;
    for (QPlainTextEdit* edit : monitor.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("HART 原始通信日志"))
            log = edit;
    }
    state.counters["log chars"] = log ? double(log->document()->characterCount()) : 0;
    state.SetLabel(message.left(60).toStdString());
}

} // namespace

BENCHMARK(BM_Validate_TypicalBody)->RangeMultiplier(2)->Range(500, 4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseSteps_TypicalBody)->RangeMultiplier(2)->Range(500, 4000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Validate_AcknowledgeBody)->RangeMultiplier(2)->Range(125, 2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseSteps_AcknowledgeBody)->RangeMultiplier(2)->Range(125, 2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Validate_DeepNesting)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Validate_BlankRuns)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_Run_LocalArithmeticLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run_HostileShape)->DenseRange(0, 4)->ArgName("shape")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRun_IassignLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvaluateExpression);
BENCHMARK(BM_Validate_SharedPrefixAcknowledge)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_MonitorRun_LongName)->Arg(16)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
