// Runs of METHOD bodies against a fake host that implements the seven callbacks: sends and
// responses, payloads from pending writes, waits and time-outs, dialogs and their absence, the
// two normal ends, and runs ended from inside a callback.

#include "dd_display_text.h"
#include "dd_method_bodies.h"
#include "dd_method_interpreter.h"
#include "hart_frame.h"
#include "hart_sim_frame_codec.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Runs METHOD bodies through DdMethodInterpreter and checks what reaches the host: requests,
// dialogs, log lines and the one finished signal that closes a run. init() builds an interpreter
// wired to a FakeMethodHost and two signal spies, and a test then scripts the host and calls
// start(). start() runs the body synchronously until it ends, waits for a response or waits out a
// delay. A test resumes a waiting run by passing a frame to onHartFrame(), by letting a timer
// fire, or ends it with cancel(). The frames come from the simulator's encoder and the real
// parser, so matching of command numbers and check bytes is exercised on real bytes.
const QString failureColor = QStringLiteral("#C42B1C");
const QByteArray deviceAddress = QByteArray::fromHex("a6060a0b0c");

// A frame from the device simulator's encoder, read back by the production parser. Command
// numbers above 255 travel as command 31 with the 16-bit number after the status bytes.
HartFrame frameOf(int command, const QByteArray& responseData, quint8 delimiter = 0x86, bool goodCheck = true)
{
    // For command 1000 (0x03E8) and data 00 00, the bytes 03 E8 go in at index 2, giving 00 00 03
    // E8 under command byte 31. With fewer than two data bytes qMin moves the insertion to the
    // end, because QByteArray::insert past the end would pad with spaces.
    QByteArray data = responseData;
    int commandByte = command;
    if (command > 255) {
        data.insert(qMin<qsizetype>(2, data.size()), QByteArray(1, char(command >> 8)) + char(command & 0xFF));
        commandByte = 31;
    }
    QByteArray bytes = hartSimEncodeFrame(delimiter, deviceAddress, quint8(commandByte), data, 5);
    // Inverting the last byte gives a value that differs from the right one whatever that was, so
    // the check is certain to fail.
    if (!goodCheck)
        bytes[bytes.size() - 1] = char(~quint8(bytes.back()));
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(bytes);
    // The parser has to deliver a frame with a wrong check byte too. A test that feeds such a
    // frame relies on the interpreter being the one that turns it down.
    Q_ASSERT(frames.size() == 1);
    return frames.first();
}

// An ACK with response code and device status 0.
HartFrame answer(int command, quint8 code = 0)
{
    // The second zero is appended as a char, so it counts as a byte of data and the array is two
    // bytes long.
    return frameOf(command, QByteArray(1, char(code)) + char(0));
}

// The generated name shows up in encoder messages: variable 150 becomes v150, which sendRefusals
// expects in its text. A variableId of 0 stands for a field that belongs to no variable.
HartCommandField field(quint32 variableId, const char* type, int byteSize)
{
    HartCommandField result;
    result.variableId = variableId;
    result.name = QStringLiteral("v%1").arg(variableId);
    result.type = QString::fromLatin1(type);
    result.byteSize = byteSize;
    return result;
}

// The defaults describe a command that may be sent, has no request fields and carries an empty
// payload. A test names just the parts that matter to it.
HartCommandDefinition definition(int number, const QString& name, const QList<HartCommandField>& fields = {},
                                 const QByteArray& defaultPayload = QByteArray(), bool sendable = true)
{
    HartCommandDefinition result;
    result.id = QStringLiteral("dd:1:%1:0").arg(number);
    result.name = name;
    result.commandNumber = number;
    result.requestFields = fields;
    result.defaultPayload = defaultPayload;
    result.sendable = sendable;
    return result;
}

// The host side of a run: command definitions, recorded requests and scripted answers of the
// dialogs. Every callback is counted; hooks let a test act from inside a callback.
class FakeMethodHost
{
public:
    struct Sent
    {
        // No command has number -1, so an entry that was not filled in cannot pass for a recorded
        // request.
        int command = -1;
        QByteArray payload;
    };

    QHash<int, HartCommandDefinition> definitions;
    QList<Sent> sent;
    // When this is false the send callback refuses and hands over sendError, which may be empty to
    // make the interpreter use its own wording.
    bool sendAccepts = true;
    QString sendError;
    QHash<quint32, double> variables;
    // Index handed back by the selection dialog; the default picks the first option. An empty
    // optional means that the user cancelled, and the value is not checked here, so a test can
    // return an index out of range.
    std::optional<int> selection = 0;
    QString lastPrompt;
    QList<QString> lastOptions;
    // Empty by default, which the interpreter takes as a cancelled input. A body with
    // _get_dev_var_value that should run on needs a value set first.
    std::optional<double> input;
    quint32 lastInputVariable = 0;
    QHash<int, QString> texts;
    bool acknowledgeAnswer = true;
    QStringList acknowledgements;  // title + " / " + text
    std::function<void()> duringDialog;  // runs inside select, input and acknowledge

    // The callbacks capture this host by pointer, so the host must outlive the interpreter they
    // are installed in. Tests change the host's fields after this call and the callbacks see the
    // new values, since they read them at the time of the call.
    void install(DdMethodInterpreter& interpreter)
    {
        // For a number that is not in the hash, value() returns a default-constructed definition.
        // The interpreter has to recognise that as a missing command.
        interpreter.setCommandLookup([this](int number) { return definitions.value(number); });
        interpreter.setSendHandler([this](const HartCommandDefinition& command, const QByteArray& payload, QString* error) {
            // Recorded before the decision below, so a refused send is in the list as well. An
            // empty list therefore proves that the callback was not reached at all.
            sent.append({command.commandNumber, payload});
            // The error text is written just on refusal; an accepted send leaves the caller's
            // string as it was.
            if (!sendAccepts)
                *error = sendError;
            return sendAccepts;
        });
        // contains() separates an unknown variable from one whose value is 0, since value() alone
        // would give 0.0 for both.
        interpreter.setVariableLookup([this](unsigned int id) -> std::optional<double> {
            if (!variables.contains(id))
                return std::nullopt;
            return variables.value(id);
        });
        interpreter.setSelectionHandler([this](const QString& prompt, const QList<QString>& options, int initial) {
            lastPrompt = prompt;
            lastOptions = options;
            // Checks that the interpreter preselects the first option in each dialog it opens.
            Q_ASSERT(initial == 0);
            dialog();
            return selection;
        });
        interpreter.setVariableInputHandler([this](const QString& prompt, unsigned int id) {
            lastPrompt = prompt;
            lastInputVariable = id;
            dialog();
            return input;
        });
        // An unknown number yields an empty string, not an error.
        interpreter.setTextLookup([this](int number) { return texts.value(number); });
        interpreter.setAcknowledgeHandler([this](const QString& title, const QString& text) {
            // Added before the hook runs, so a hook that clears the list also removes the entry of
            // the dialog now open.
            acknowledgements << title + QStringLiteral(" / ") + text;
            dialog();
            return acknowledgeAnswer;
        });
    }

private:
    // Runs the hook after the dialog's arguments are recorded and before its answer is returned.
    // That is the moment at which a real dialog would be open, and a hook can cancel or restart
    // the run from there.
    void dialog()
    {
        if (duringDialog)
            duringDialog();
    }
};

// The default name M is what the expected texts, such as "方法 M 执行完成", refer to.
DdMethod methodOf(const QString& body, const QString& name = QStringLiteral("M"))
{
    DdMethod method;
    method.name = name;
    method.body = body;
    return method;
}

// Finds a timer by its object name among the interpreter's children, and returns null if none has
// that name. The names "responseTimer" and "delayTimer" used by the tests must therefore match the
// ones the interpreter sets.
QTimer* timerOf(DdMethodInterpreter& interpreter, const char* name)
{
    return interpreter.findChild<QTimer*>(QLatin1String(name));
}

// Both bound messages take their number from the interpreter's constants, so the expected text
// follows a change of a bound. The amounts of work in the tests below are fixed numbers and do not
// follow it: they need 2 400 000 units to fit in one stretch and 4 400 000 not to.
const QString stretchBoundMessage = QStringLiteral("METHOD 连续运算超过安全上限 %1 步，已中止")
                                        .arg(DdMethodInterpreter::kWorkBetweenInteractions);
const QString runBoundMessage =
    QStringLiteral("METHOD 运算总量超过安全上限 %1 步，已中止").arg(DdMethodInterpreter::kWorkPerRun);

// An expression of about `operations` evaluated operations: i + 1 + 1 + ...
QString longExpression(int operations)
{
    // The sum reads the local i, so a body that uses it has to assign i first. An unassigned local
    // would end the run with another message than the one expected.
    return ddMethodLongSum(operations / 2);
}

// About `work` units of local arithmetic without a log line: a loop around a long expression.
QString workOf(int work, const QString& loop = QStringLiteral("w"))
{
    // Each pass costs about 10 000 units, so 2 400 000 units take 240 passes and 4 400 000 take
    // 440, far below the loop bound of 4096. It is thus the work bound that such a body meets, not
    // the loop bound. Amounts are rounded down to whole passes. The counter's name is a parameter
    // so that two such loops in one body can use separate locals.
    return QStringLiteral("i = 1; %1 = 0; do { x = %2; %1 += 1; } while (%1 < %3);")
        .arg(loop, longExpression(10000))
        .arg(work / 10000);
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each data row of one, so
// no run sees the state of another. A slot named with the suffix _data fills the table for the
// slot of the same name without it.
class TestDdMethodRuns : public QObject
{
    Q_OBJECT

private:
    // The spies watch the interpreter and the interpreter calls into the host. cleanup() takes
    // them down in that order.
    std::unique_ptr<DdMethodInterpreter> interpreter;
    std::unique_ptr<FakeMethodHost> host;
    std::unique_ptr<QSignalSpy> logs;
    std::unique_ptr<QSignalSpy> ends;

    // Takes the first argument of each logLine signal, the text; the second is the colour, which
    // expectEnd() reads from the spy itself.
    QStringList logLines() const
    {
        QStringList lines;
        for (const QList<QVariant>& arguments : *logs)
            lines << arguments.at(0).toString();
        return lines;
    }

    // Checks the end of a run as a whole: one finished signal, its result and message, the same
    // message as the last log line, and the colour that marks a failure. A test that starts a
    // second run must clear ends first, or the count is 2. QCOMPARE returns from this helper
    // alone, so after a failed check here the calling test still goes on to its next line.
    void expectEnd(bool ok, const QString& message)
    {
        QCOMPARE(ends->size(), 1);
        QCOMPARE(ends->first().at(0).toBool(), ok);
        QCOMPARE(ends->first().at(1).toString(), message);
        QCOMPARE(logs->last().at(0).toString(), message);
        // A normal end is logged with an empty colour, a failed one in the failure colour.
        QCOMPARE(logs->last().at(1).toString(), ok ? QString() : failureColor);
        QVERIFY(!interpreter->isRunning());
    }

private slots:
    void init();
    void cleanup();
    void sendsPendingWritesAndTakesTheResponse();
    void refusesIncompleteFieldMatches_data();
    void refusesIncompleteFieldMatches();
    void sendsDefaultPayloadWithoutWrites();
    void vendorTransactionDropsWrites();
    void encoderTextsUseSixteenDigits_data();
    void encoderTextsUseSixteenDigits();
    void sendRefusals_data();
    void sendRefusals();
    void ignoresFramesThatAreNotTheAnswer();
    void responseCodes_data();
    void responseCodes();
    void ownTimeOut();
    void responseTimeoutSetting_data();
    void responseTimeoutSetting();
    void loopBound();
    void workBoundEndsTheRun_data();
    void workBoundEndsTheRun();
    void workBoundCountsFromTheLastInteraction_data();
    void workBoundCountsFromTheLastInteraction();
    void runWorkBound();
    void textLookupsCountTowardTheWorkBound_data();
    void textLookupsCountTowardTheWorkBound();
    void expressionsReadOnceFollowTheLocals();
    void delays();
    void dialogs();
    void missingCallbacksRefuseTheStart_data();
    void missingCallbacksRefuseTheStart();
    void stepFailures_data();
    void stepFailures();
    void statusGuardsAndAbort_data();
    void statusGuardsAndAbort();
    void switchesInRuns_data();
    void switchesInRuns();
    void cancelInsideCallbackEndsOnce_data();
    void cancelInsideCallbackEndsOnce();
    void startInsideCallbackEndsTheOldRunOnce();
    void startWhileWaiting();
    void cancelWhenIdleAndEmptyReason();
    void refusedBodies();
    void faultsSureToHappenAreRefusedBeforeTheRun_data();
    void faultsSureToHappenAreRefusedBeforeTheRun();
    void logLinesStayWithinTheirBound_data();
    void logLinesStayWithinTheirBound();
    void packageTextsWithLineBreaksStayOnOneLogLine();
    void compoundAssignmentAtTheDepthLimit();
    void startTakesAParsedBody();
};

void TestDdMethodRuns::init()
{
    // Everything is new for each test, including the settings a test may have changed, such as the
    // response time-out or a removed callback.
    interpreter = std::make_unique<DdMethodInterpreter>();
    host = std::make_unique<FakeMethodHost>();
    host->install(*interpreter);
    logs = std::make_unique<QSignalSpy>(interpreter.get(), &DdMethodInterpreter::logLine);
    ends = std::make_unique<QSignalSpy>(interpreter.get(), &DdMethodInterpreter::finished);
}

void TestDdMethodRuns::cleanup()
{
    // The spies go before the interpreter they observe, and the host goes last because the
    // interpreter's callbacks hold a pointer to it. cancelInsideCallbackEndsOnce calls this in the
    // middle of a test, followed by init().
    ends.reset();
    logs.reset();
    interpreter.reset();
    host.reset();
}

void TestDdMethodRuns::sendsPendingWritesAndTakesTheResponse()
{
    const QList<HartCommandField> fields = {field(128, "INTEGER", 2)};
    host->definitions.insert(130, definition(130, QStringLiteral("写入量程"), fields));
    // start() has returned at this point because the run waits for the answer to CMD 130. The
    // assignment put 3 aside as a pending write, and send(130) turned it into the payload.
    interpreter->start(methodOf(QStringLiteral("_iassign(128, 3); send(130);")));

    QString error;
    const QByteArray expected = encodeHartRequestPayload(fields, {QStringLiteral("3")}, &error);
    QVERIFY(error.isEmpty());
    QCOMPARE(host->sent.size(), 1);
    QCOMPARE(host->sent.first().command, 130);
    QCOMPARE(host->sent.first().payload, expected);
    // The payload is compared with the real encoder and with fixed bytes: 3 in a two-byte field is
    // 00 03. Without the fixed bytes, a fault in the encoder would go unnoticed, as both sides
    // would share it.
    QCOMPARE(expected, QByteArray::fromHex("0003"));
    QVERIFY(interpreter->isRunning());
    QVERIFY(ends->isEmpty());
    QVERIFY(timerOf(*interpreter, "responseTimer")->isActive());

    // The answer resumes the run inside this call. No step is left, so the run is over when the
    // call returns and no event loop is needed.
    interpreter->onHartFrame(answer(130));
    QCOMPARE(logLines(), (QStringList{"开始运行方法 M（2 步）", "DD 待写integer变量 128 := 3", "已发送 CMD 130（写入量程）",
                                      "收到 CMD 130 响应码 0", "方法 M 执行完成"}));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
    QVERIFY(!timerOf(*interpreter, "responseTimer")->isActive());

    // A second answer to the same request, or any frame after the end, is ignored.
    interpreter->onHartFrame(answer(130));
    QCOMPARE(ends->size(), 1);
    QCOMPARE(logs->size(), 5);
}

void TestDdMethodRuns::refusesIncompleteFieldMatches_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<quint32>>("fieldVariables");

    // With pending writes, fields and writes must cover each other completely. Here field 129 has
    // no value, and sending would mean making one up.
    QTest::newRow("field without a write") << "_iassign(128, 3); send(130);" << QList<quint32>{128, 129};
    // The reverse case: the write to 200 has no place in the request and would be lost without
    // notice.
    QTest::newRow("write without a field") << "_iassign(128, 3); _iassign(200, 1); send(130);" << QList<quint32>{128};
    // Field 0 belongs to no variable, so no assignment can supply it.
    QTest::newRow("field without a variable") << "_iassign(128, 3); send(130);" << QList<quint32>{128, 0};
    QTest::newRow("no request fields") << "_iassign(128, 3); send(130);" << QList<quint32>{};
}

void TestDdMethodRuns::refusesIncompleteFieldMatches()
{
    QFETCH(QString, body);
    QFETCH(QList<quint32>, fieldVariables);
    QList<HartCommandField> fields;
    for (quint32 id : fieldVariables)
        fields << field(id, "UNSIGNED", 1);
    host->definitions.insert(130, definition(130, QStringLiteral("写"), fields));
    interpreter->start(methodOf(body));
    // The refusal comes before the send callback, since the fake host would have recorded even a
    // send that it refused.
    QVERIFY(host->sent.isEmpty());
    expectEnd(false, QStringLiteral("CMD 130 的 DD 请求字段与 METHOD 赋值不完整匹配，已禁止发送"));
}

void TestDdMethodRuns::sendsDefaultPayloadWithoutWrites()
{
    // Command 3 has a request field, yet send(3) is allowed because nothing is pending at that
    // point. The template's default bytes 01 02 go out unchanged.
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量"), {field(128, "UNSIGNED", 1)},
                                           QByteArray::fromHex("0102")));
    // Two fields of the same variable both carry its value.
    host->definitions.insert(131, definition(131, QStringLiteral("写两次"),
                                             {field(128, "UNSIGNED", 1), field(128, "UNSIGNED", 1)}));
    interpreter->start(methodOf(QStringLiteral("send(3); _iassign(128, 7); send(131);")));
    QCOMPARE(host->sent.size(), 1);
    QCOMPARE(host->sent.first().payload, QByteArray::fromHex("0102"));
    interpreter->onHartFrame(answer(3));
    // The step after send(3) runs within onHartFrame(), so the second request is already recorded
    // here. Its single value 7 fills both fields and gives 07 07.
    QCOMPARE(host->sent.size(), 2);
    QCOMPARE(host->sent.last().payload, QByteArray::fromHex("0707"));
    interpreter->onHartFrame(answer(131));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
}

void TestDdMethodRuns::vendorTransactionDropsWrites()
{
    host->definitions.insert(130, definition(130, QStringLiteral("厂商命令"), {field(128, "UNSIGNED", 1)}));
    // Kept as designed: the transaction number is the whole request and the pending write is
    // dropped, so the following send goes out with the default payload.
    interpreter->start(methodOf(QStringLiteral("_iassign(128, 3); send_command_trans(130, 5); send(130);")));
    QCOMPARE(host->sent.size(), 1);
    // The payload is the transaction number 5 as one byte. A request built from the pending write
    // would have been 03.
    QCOMPARE(host->sent.first().payload, QByteArray::fromHex("05"));
    QCOMPARE(logLines().last(), QStringLiteral("已发送 CMD 130（DD 厂商事务），事务载荷 05"));
    interpreter->onHartFrame(answer(130));
    QCOMPARE(host->sent.size(), 2);
    // Had the write of 3 survived the transaction, this payload would be 03. It is the empty
    // default instead.
    QCOMPARE(host->sent.last().payload, QByteArray());
    interpreter->onHartFrame(answer(130));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
}

void TestDdMethodRuns::encoderTextsUseSixteenDigits_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("encoderText");
    QTest::addColumn<QString>("logText");

    // Sixteen digits still give the short text here; a seventeenth would show the binary rounding
    // as 0.10000000000000001.
    QTest::newRow("0.1") << "0.1" << "0.1" << "0.1";
    QTest::newRow("1e20") << "1e20" << "1e+20" << "1e+20";
    QTest::newRow("1234567.891") << "1234567.891" << "1234567.891" << "1234567.891";
    // One value, two texts: the request carries sixteen digits, the log twelve. The log line is
    // therefore no exact record of what was sent.
    QTest::newRow("one third") << "1 / 3" << "0.3333333333333333" << "0.333333333333";
}

void TestDdMethodRuns::encoderTextsUseSixteenDigits()
{
    QFETCH(QString, expression);
    QFETCH(QString, encoderText);
    QFETCH(QString, logText);
    // A text field shows the very text handed to the encoder.
    const QList<HartCommandField> fields = {field(128, "ASCII", 24)};
    // The field is 24 bytes wide, enough for the longest text in the table, the 18 characters of
    // 0.3333333333333333.
    host->definitions.insert(130, definition(130, QStringLiteral("写"), fields));
    interpreter->start(methodOf(QStringLiteral("_fassign(128, %1); send(130);").arg(expression)));
    QString error;
    QCOMPARE(host->sent.size(), 1);
    QCOMPARE(host->sent.first().payload, encodeHartRequestPayload(fields, {encoderText}, &error));
    // Pins the text itself. The comparison above would also hold if the encoder returned the same
    // empty payload for both calls.
    QVERIFY(host->sent.first().payload.startsWith(encoderText.toLatin1()));
    QCOMPARE(logLines().at(1), QStringLiteral("DD 待写float变量 128 := %1").arg(logText));
}

void TestDdMethodRuns::sendRefusals_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("sendAccepts");
    QTest::addColumn<QString>("sendError");
    QTest::addColumn<QString>("message");

    // No definition is installed for 77, so the lookup returns an empty one and the run must end
    // with this text.
    QTest::newRow("no definition") << "send(77);" << true << QString() << "未找到 CMD 77 的命令模板";
    // The command is found, but its definition is marked as not sendable. That is checked apart
    // from its existence and has a message of its own.
    QTest::newRow("browse only") << "send(140);" << true << QString() << "CMD 140 仅供浏览，无法发送";
    // The host's own text becomes the end message unchanged. The next row shows the fallback with
    // the command number when the host gives no text.
    QTest::newRow("refused with a text") << "send(3);" << false << "HART 传输未连接" << "HART 传输未连接";
    QTest::newRow("refused without a text") << "send(3);" << false << QString() << "发送 CMD 3 失败";
    // 1.5 is no valid input for an unsigned field. The encoder's reason is added to the message,
    // with the field name, type and text it could not read.
    QTest::newRow("encoder refuses") << "_fassign(150, 1.5); send(150);" << true << QString()
                                     << "CMD 150 无法编码 METHOD 请求载荷：字段 v150（UNSIGNED）的输入无法解析：1.5";
    // Kept as designed: digits too long for a number become command 0, which is read only.
    QTest::newRow("number too large") << "send(99999999999);" << true << QString() << "未找到 CMD 0 的命令模板";
}

void TestDdMethodRuns::sendRefusals()
{
    QFETCH(QString, body);
    QFETCH(bool, sendAccepts);
    QFETCH(QString, sendError);
    QFETCH(QString, message);
    // The commands are installed for all rows, and the body of each row decides which of them is
    // used. 77 and 0 are left out on purpose, since their rows expect a missing template.
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    host->definitions.insert(140, definition(140, QStringLiteral("浏览"), {}, {}, false));
    host->definitions.insert(150, definition(150, QStringLiteral("写"), {field(150, "UNSIGNED", 1)}));
    host->sendAccepts = sendAccepts;
    host->sendError = sendError;
    interpreter->start(methodOf(body));
    // The recorded sends are not checked here, because the fake host records a request before it
    // refuses it.
    QCOMPARE(ends->size(), 1);
    QCOMPARE(ends->first().at(0).toBool(), false);
    QCOMPARE(ends->first().at(1).toString(), message);
    QVERIFY(!interpreter->isRunning());
}

void TestDdMethodRuns::ignoresFramesThatAreNotTheAnswer()
{
    host->definitions.insert(1000, definition(1000, QStringLiteral("扩展命令")));
    // A setting of 0 switches off the interpreter's own timer, so the wait below can end through a
    // matching frame and not through elapsed time.
    interpreter->setResponseTimeoutMs(0);
    interpreter->start(methodOf(QStringLiteral("send(1000);")));
    QCOMPARE(host->sent.size(), 1);

    // Response code 0 and device status 0. frameOf() adds the extended command number behind these
    // two bytes.
    const QByteArray ok = QByteArray::fromHex("0000");
    interpreter->onHartFrame(frameOf(1000, ok, 0x81));        // burst frame
    interpreter->onHartFrame(frameOf(1000, ok, 0x82));        // request frame
    interpreter->onHartFrame(frameOf(1000, ok, 0x86, false)); // bad check byte
    // 1001 is 0x03E9 and also travels under command byte 31. It differs from 1000 just in the low
    // byte of the extended number, so comparing the command byte would not tell them apart.
    interpreter->onHartFrame(frameOf(1001, ok));               // another command
    // 1000 is 0x03E8 and its low byte 0xE8 is 232. A comparison cut down to eight bits would take
    // this frame for the answer.
    interpreter->onHartFrame(frameOf(232, ok));                // the low byte alone
    QVERIFY(ends->isEmpty());
    // The two lines are the start and the sent request; an ignored frame writes nothing to the
    // log.
    QCOMPARE(logs->size(), 2);
    QVERIFY(interpreter->isRunning());

    // The same command in an acknowledgement with a good check byte is accepted, which shows that
    // the frames above were not refused for some other reason.
    interpreter->onHartFrame(frameOf(1000, ok));
    QCOMPARE(logLines().at(2), QStringLiteral("收到 CMD 1000 响应码 0"));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
}

void TestDdMethodRuns::responseCodes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("line");

    // 0x84 is 132, with the top bit set. The byte is reported whole and unsigned; read as a signed
    // char it would be -124.
    QTest::newRow("code 132") << QByteArray::fromHex("8400") << "收到 CMD 48 响应码 132";
    // An answer without any data bytes is still an answer and counts as response code 0.
    QTest::newRow("no data bytes") << QByteArray() << "收到 CMD 48 响应码 0";
}

void TestDdMethodRuns::responseCodes()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, line);
    host->definitions.insert(48, definition(48, QStringLiteral("读取附加状态")));
    interpreter->start(methodOf(QStringLiteral("send(48);")));
    interpreter->onHartFrame(frameOf(48, data));
    QCOMPARE(logLines().at(2), line);
    // The code does not end the run; the host decides that.
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
}

void TestDdMethodRuns::ownTimeOut()
{
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    interpreter->setResponseTimeoutMs(1);  // raised to 500
    interpreter->start(methodOf(QStringLiteral("send(3); send(3);")));
    // Values from 1 to 499 are raised to 500 ms, which keeps this test short while still using a
    // real timer.
    QCOMPARE(timerOf(*interpreter, "responseTimer")->interval(), 500);
    interpreter->onHartFrame(answer(4));  // does not restart the wait
    // The timer fires from the event loop, which this macro keeps running. The 5 seconds are an
    // upper limit for a slow machine, not the time expected.
    QTRY_COMPARE_WITH_TIMEOUT(ends->size(), 1, 5000);
    expectEnd(false, QStringLiteral("等待 CMD 3 响应超时"));
    // The body holds two sends, and the second must not follow after the first went unanswered.
    QCOMPARE(host->sent.size(), 1);
    interpreter->onHartFrame(answer(3));  // too late
    QCOMPARE(ends->size(), 1);
}

void TestDdMethodRuns::responseTimeoutSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("interval");  // 0: no own timer runs

    // -2 is no setting but a mark for this test: the setter is not called, and the interpreter's
    // built-in 4000 ms shows.
    QTest::newRow("default") << -2 << 4000;
    // Zero and negative settings start no timer at all, which leaves the time-out to the host.
    // Positive ones have a floor of 500.
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 500;
    QTest::newRow("499") << 499 << 500;
    QTest::newRow("500") << 500 << 500;
    QTest::newRow("4000") << 4000 << 4000;
}

void TestDdMethodRuns::responseTimeoutSetting()
{
    QFETCH(int, setting);
    QFETCH(int, interval);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    if (setting != -2)
        interpreter->setResponseTimeoutMs(setting);
    interpreter->start(methodOf(QStringLiteral("send(3);")));
    QTimer* timer = timerOf(*interpreter, "responseTimer");
    QCOMPARE(timer->isActive(), interval > 0);
    if (interval > 0)
        QCOMPARE(timer->interval(), interval);
    // Ends the run, which in the rows without a timer would otherwise go on waiting for an answer.
    interpreter->cancel(QString());
}

void TestDdMethodRuns::loopBound()
{
    // The body runs once and again after each of 4096 true checks; the 4097th true check fails.
    interpreter->start(methodOf(QStringLiteral("x = 0; do { x += 1; _iassign(1, x); } while (1);")));
    // The message names 4096, the number of repeats allowed, while the body has run 4097 times,
    // since a do loop runs once before its first check.
    expectEnd(false, QStringLiteral("METHOD 循环超过安全上限 4096 次，已中止"));
    const QStringList lines = logLines();
    // One start line, one line for each of the 4097 passes, and the end line.
    QCOMPARE(lines.size(), 1 + 4097 + 1);
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("DD 待写integer变量 1 := 4097"));

    // Leaving a loop resets its count: an inner loop of 3000 passes runs twice.
    ends->clear();
    // Both spies are cleared: ends so that expectEnd() counts one end, and logs so that index 1 is
    // again the first line after the start.
    logs->clear();
    interpreter->start(methodOf(QStringLiteral(
        "o = 0; do { i = 0; do { i += 1; } while (i < 3000); o += 1; } while (o < 2); _iassign(1, i + o);")));
    // The inner loop makes 6000 passes in total, more than 4096, so this ends normally just
    // because its count starts again on each entry. The written value is i + o = 3000 + 2 = 3002.
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
    QCOMPARE(logLines().at(1), QStringLiteral("DD 待写integer变量 1 := 3002"));
}

void TestDdMethodRuns::workBoundEndsTheRun_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("sentBefore");

    // Each loop stays within its own bound of 4096; the work of the whole stretch is what ends
    // them, and the send after the stretch never goes out.
    const QString arithmetic = QStringLiteral(
        "a = i + 1; b = a * 2; c = (a + b) / 3; d = c - i; a += 5; b -= 1; e = a & 0xFF; f = b | 0x100; "
        "g = e ^ f; h = g << 2; h >>= 1; k = -h + 7; m = k % 13; n = ~m; p = (n + a) * 0.5; i += 1;");
    const QString longAssignment = QStringLiteral("x = %1;").arg(longExpression(400));
    // 4095 times 4095 is about 16.8 million passes, although neither loop exceeds its own bound.
    // The next two rows reach the same size in another shape, with 256 to the third power and 2 to
    // the twenty-fourth.
    QTest::newRow("2 loops of 4095") << QStringLiteral("i = 1;") + ddMethodNestedLoops(2, 4095, longAssignment) << 0;
    QTest::newRow("3 loops of 256") << QStringLiteral("i = 1;") + ddMethodNestedLoops(3, 256, longAssignment) << 0;
    // The arithmetic uses many operators, so that each kind costs work. Its fractions c and p are
    // not fed into bitwise operators or shifts, which fail on a fraction and would end the run
    // with another message.
    QTest::newRow("24 loops of 2") << QStringLiteral("i = 0;") + ddMethodNestedLoops(24, 2, arithmetic + longAssignment) << 0;
    // Here few passes are enough, as each evaluates 100 000 operations. The cost must therefore
    // depend on the length of the expression, not on the number of statements.
    QTest::newRow("a long expression") << QStringLiteral("i = 1; n = 0; do { x = %1; n += 1; } while (n < 4095);")
                                              .arg(longExpression(100000))
                                       << 0;
    // The arithmetic of 4095 increments is small. The run meets the bound because reading and
    // writing a name of 20 000 characters counts by its length.
    QTest::newRow("a long name") << QStringLiteral("%1 = 0; do { %1 += 1; } while (%1 < 4095);")
                                        .arg(QStringLiteral("n").repeated(20000))
                                 << 0;
    // Eight loops of 4095 passes with four writes each would make 131 040 log lines. Each line has
    // to cost work, or the log could grow far beyond what the arithmetic suggests.
    QTest::newRow("log lines") << QStringLiteral("n = 0; do { _iassign(1, n); _iassign(2, n); _iassign(3, n); _iassign(4, n); "
                                                 "n += 1; } while (n < 4095);")
                                      .repeated(8)
                               << 0;
    // The long stretch starts after the answer to send(3), so this row ends inside onHartFrame()
    // and not inside start().
    QTest::newRow("after an answer") << QStringLiteral("send(3); ") + workOf(4400000) << 1;
}

void TestDdMethodRuns::workBoundEndsTheRun()
{
    QFETCH(QString, body);
    QFETCH(int, sentBefore);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    // The added send shows whether the run got past the stretch: if it did, one request more than
    // sentBefore would be recorded.
    interpreter->start(methodOf(body + QStringLiteral(" send(3);")));
    // Each answer lets the run go on to its next request or to the bound, all within the call.
    for (int answered = 0; answered < sentBefore; ++answered) {
        QCOMPARE(host->sent.size(), answered + 1);
        interpreter->onHartFrame(answer(3));
    }
    expectEnd(false, stretchBoundMessage);
    QCOMPARE(host->sent.size(), sentBefore);
    QVERIFY(!timerOf(*interpreter, "responseTimer")->isActive());
}

void TestDdMethodRuns::workBoundCountsFromTheLastInteraction_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<int>("answers");
    QTest::addColumn<bool>("ok");

    // Two stretches of 2 400 000 units each: the bound holds for each stretch, not for both.
    QTest::newRow("nothing between") << QString() << 0 << false;
    // Reading a device variable goes through a host callback too, but the value comes back at once
    // without the user or the device taking part. The count goes on, and 4 800 000 units are too
    // many.
    QTest::newRow("a local read") << QStringLiteral("v = _fvar_value(7);") << 0 << false;
    // A delay of 0 seconds does not go back to the event loop, so it must not start a new stretch.
    // Otherwise a loop containing it could hold the thread without limit.
    QTest::newRow("a delay of 0") << QStringLiteral("DELAY(0);") << 0 << false;
    QTest::newRow("a request") << QStringLiteral("send(3);") << 1 << true;
    // A dialog hands control to the user, so the work before it is not held against the stretch
    // that follows.
    QTest::newRow("an acknowledgement") << QStringLiteral("ACKNOWLEDGE(\"go on\");") << 0 << true;
    QTest::newRow("a selection") << QStringLiteral("m = SELECT_FROM_LIST(\"p\", \"a;b\");") << 0 << true;
    QTest::newRow("an input") << QStringLiteral("_get_dev_var_value(\"p\", 0, 5);") << 0 << true;
}

void TestDdMethodRuns::workBoundCountsFromTheLastInteraction()
{
    QFETCH(QString, between);
    QFETCH(int, answers);
    QFETCH(bool, ok);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    host->variables.insert(7, 1.5);
    // Together with the default selection of 0 this lets the dialogs succeed, so a failing row can
    // be due to the work alone.
    host->input = 2;
    interpreter->start(methodOf(workOf(2400000, QStringLiteral("u")) + between + workOf(2400000, QStringLiteral("w"))));
    for (int answered = 0; answered < answers; ++answered)
        interpreter->onHartFrame(answer(3));
    expectEnd(ok, ok ? QStringLiteral("方法 M 执行完成") : stretchBoundMessage);
}

void TestDdMethodRuns::runWorkBound()
{
    // Each stretch between two requests stays within its bound; the whole run does not.
    const qint64 perStretch = DdMethodInterpreter::kWorkBetweenInteractions * 9 / 10;
    // Whole stretches that fit into the run bound, plus one that goes past it. If the run bound
    // were ten and a half stretches, this would give 11.
    const int stretches = int(DdMethodInterpreter::kWorkPerRun / perStretch) + 1;
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    // The request comes first in each pass, so every stretch starts fresh after an answer. The
    // condition r < 4095 keeps the outer loop clear of the loop bound.
    interpreter->start(methodOf(QStringLiteral("r = 0; do { send(3); %1 r += 1; } while (r < 4095);")
                                    .arg(workOf(int(perStretch)))));
    // isRunning() stops the answers once the bound has ended the run, and the counter keeps the
    // test finite if it does not.
    for (int answered = 0; answered < stretches && interpreter->isRunning(); ++answered)
        interpreter->onHartFrame(answer(3));
    expectEnd(false, runBoundMessage);
    // The run ends in the work that follows the last answer. That request has gone out and the
    // next one has not.
    QCOMPARE(host->sent.size(), stretches);
}

void TestDdMethodRuns::textLookupsCountTowardTheWorkBound_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<bool>("ok");

    // After 3 800 000 units a dictionary text of 6 400 000 characters costs more than is left
    // of the stretch before the dialog; a short one does not.
    const int longText = 16 * 400000;
    const QString acknowledgement = QStringLiteral("ACKNOWLEDGE(literal_string(1));");
    const QString selection = QStringLiteral("m = SELECT_FROM_LIST(\"p\", literal_string(1));");
    const QString input = QStringLiteral("_get_dev_var_value(literal_string(1), 0, 5);");
    QTest::newRow("a short acknowledgement") << acknowledgement << 10 << true;
    // The same statement as in the row before with just the text longer, so the difference in
    // outcome comes from the length of the text.
    QTest::newRow("a long acknowledgement") << acknowledgement << longText << false;
    QTest::newRow("short options") << selection << 10 << true;
    QTest::newRow("long options") << selection << longText << false;
    QTest::newRow("a long input prompt") << input << longText << false;
}

void TestDdMethodRuns::textLookupsCountTowardTheWorkBound()
{
    QFETCH(QString, statement);
    QFETCH(int, textLength);
    QFETCH(bool, ok);
    host->texts.insert(1, QString(textLength, QLatin1Char('t')));
    host->input = 2;
    interpreter->start(methodOf(workOf(3800000) + statement));
    expectEnd(ok, ok ? QStringLiteral("方法 M 执行完成") : stretchBoundMessage);
    // An acknowledgement adds to the list, while a selection or input sets lastPrompt, so the sum
    // is the number of dialogs shown. On failure it must be 0: the cost is charged before the
    // dialog opens, not after the user has answered.
    QCOMPARE(host->acknowledgements.size() + int(!host->lastPrompt.isEmpty()), ok ? 1 : 0);
}

void TestDdMethodRuns::expressionsReadOnceFollowTheLocals()
{
    // Each statement is read once per run; every pass evaluates it over the locals of that pass.
    interpreter->start(methodOf(QStringLiteral("d = 3; do { d -= 1; _iassign(1, 6 / d); } while (d > -1);")));
    // The passes have d = 2, 1 and 0. They write 6 / 2 = 3 and 6 / 1 = 6, and the third divides by
    // zero. A value kept from the first pass would have written 3 each time and not failed.
    expectEnd(false, QStringLiteral("DD 变量 1 的数值表达式无法安全求值：6 / d"));
    QCOMPARE(logLines().mid(1, 2), (QStringList{"DD 待写integer变量 1 := 3", "DD 待写integer变量 1 := 6"}));

    // A compound assignment works on the local's value of its pass, until that has no pattern.
    ends->clear();
    logs->clear();
    interpreter->start(methodOf(QStringLiteral("x = 1; n = 0; do { x <<= 1; n += 1; _fassign(1, x); } while (n < 64);")));
    expectEnd(false, QStringLiteral("METHOD 本地复合赋值无法安全求值：x <<= 1"));
    const QStringList lines = logLines();
    // 63 passes succeed, from 2 up to 2 to the 63rd power, and the 64th shift fails before its
    // write. With the start and end lines that makes 65 lines.
    QCOMPARE(lines.size(), 1 + 63 + 1);
    QCOMPARE(lines.at(1), QStringLiteral("DD 待写float变量 1 := 2"));
    // 2 to the 63rd power is 9223372036854775808, shown with the log's twelve digits.
    QCOMPARE(lines.at(63), QStringLiteral("DD 待写float变量 1 := 9.22337203685e+18"));

    // A second run of the same body starts from its own locals.
    ends->clear();
    logs->clear();
    // d starts at 3 again, though the first run left it at 0. The parsed statement may be reused,
    // but the values of the locals must not be.
    interpreter->start(methodOf(QStringLiteral("d = 3; do { d -= 1; _iassign(1, 6 / d); } while (d > -1);")));
    expectEnd(false, QStringLiteral("DD 变量 1 的数值表达式无法安全求值：6 / d"));
    QCOMPARE(logLines().mid(1, 2), (QStringList{"DD 待写integer变量 1 := 3", "DD 待写integer变量 1 := 6"}));
}

void TestDdMethodRuns::delays()
{
    QTimer* timer = timerOf(*interpreter, "delayTimer");
    interpreter->start(methodOf(QStringLiteral("DELAY(0); DELAY(2);")));
    // DELAY(0) is logged and passed at once; the run stops at DELAY(2), with both lines already
    // written when start() returns.
    QCOMPARE(logLines(), (QStringList{"开始运行方法 M（2 步）", "DELAY 0 秒", "DELAY 2 秒"}));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 2000);
    interpreter->cancel(QStringLiteral("停止"));
    // A cancelled run must stop its timer, or the time-out would later try to resume a run that
    // has ended.
    QVERIFY(!timer->isActive());
    expectEnd(false, QStringLiteral("停止"));

    // Seconds beyond the timer's range wait as long as the timer can instead of overflowing.
    ends->clear();
    // 2 147 484 seconds are 2 147 484 000 ms, just above the largest int, 2 147 483 647. Without
    // the limit the product would not fit the interval.
    interpreter->start(methodOf(QStringLiteral("DELAY(2147484);")));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), std::numeric_limits<int>::max());
    interpreter->cancel(QString());

    // A short delay resumes the run from the event loop.
    ends->clear();
    interpreter->start(methodOf(QStringLiteral("DELAY(1); _iassign(1, 2);")));
    // The run must not finish inside start(): the delay returns control to the caller, and the
    // write after it happens later.
    QVERIFY(ends->isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ends->size(), 1, 5000);
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
}

void TestDdMethodRuns::dialogs()
{
    host->variables.insert(16385, 12.5);
    // Index 1 is the empty option between the two semicolons. Empty entries have to stay in the
    // list, because dropping one would shift the index of each option behind it.
    host->selection = 1;
    host->input = 4.25;
    host->texts.insert(100, QStringLiteral("  选择模式  "));
    interpreter->start(methodOf(QStringLiteral(
        "v = _fvar_value(16385);\n"
        "m = SELECT_FROM_LIST(literal_string(100), \"a;;b\");\n"
        "_get_dev_var_value(( \"|en|Lower value\" ), 0, 0x4003);\n"
        "ACKNOWLEDGE(\"|zh|继续？\");\n"
        "ACKNOWLEDGE(());\n"
        "ACKNOWLEDGE(\"\");")));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
    // Three options come from "a;;b". The log below shows the chosen empty one as m = 1（）.
    QCOMPARE(host->lastOptions, (QList<QString>{"a", "", "b"}));
    // lastPrompt holds the prompt of the latest dialog that set it, here the input and not the
    // selection. The language prefix and the parentheses around the literal are gone.
    QCOMPARE(host->lastPrompt, QStringLiteral("Lower value"));
    // The identifier is written in hexadecimal in the body; 0x4003 is 16387, the number in the log
    // line.
    QCOMPARE(host->lastInputVariable, 0x4003u);
    // The last two acknowledgements have no text, so the host gets a standard question to show.
    // The log keeps the text as the body gave it, with nothing after the colon.
    QCOMPARE(host->acknowledgements,
             (QStringList{"METHOD 操作确认 / 继续？", "METHOD 操作确认 / 是否继续运行该 METHOD？",
                          "METHOD 操作确认 / 是否继续运行该 METHOD？"}));
    QCOMPARE(logLines(), (QStringList{"开始运行方法 M（6 步）", "读取 DD float变量 v = 12.5", "SELECT_FROM_LIST：m = 1（）",
                                      "DD 输入变量 16387 := 4.25", "ACKNOWLEDGE：继续？", "ACKNOWLEDGE：",
                                      "ACKNOWLEDGE：", "方法 M 执行完成"}));
}

void TestDdMethodRuns::missingCallbacksRefuseTheStart_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("callback");
    QTest::addColumn<QString>("message");

    // Each body starts with send(3), so an empty list of sends shows that the whole body was
    // examined before the run began. Found at its own step, the missing callback would stop a
    // procedure that had already talked to the device.
    QTest::newRow("variable lookup") << "send(3); v = _ivar_value(1);" << "lookup"
                                     << "METHOD 需要读取设备变量，但变量值回调未配置";
    QTest::newRow("selection") << "send(3); do { } while (0); m = SELECT_FROM_LIST(\"p\", \"a;b\");" << "select"
                               << "METHOD 需要选择列表，但选择回调未配置";
    QTest::newRow("input") << "send(3); _get_dev_var_value(\"p\", 0, 5);" << "input"
                           << "METHOD 需要设备变量输入，但输入回调未配置";
}

void TestDdMethodRuns::missingCallbacksRefuseTheStart()
{
    QFETCH(QString, body);
    QFETCH(QString, callback);
    QFETCH(QString, message);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    // An empty function takes the place of the callback that init() installed.
    if (callback == QLatin1String("lookup"))
        interpreter->setVariableLookup({});
    else if (callback == QLatin1String("select"))
        interpreter->setSelectionHandler({});
    else
        interpreter->setVariableInputHandler({});
    interpreter->start(methodOf(body));
    QVERIFY(host->sent.isEmpty());
    // The one line is the refusal itself. The line that announces the start of a run must not
    // appear for a run that did not start.
    QCOMPARE(logs->size(), 1);  // no start line
    expectEnd(false, message);
}

void TestDdMethodRuns::stepFailures_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("message");

    // Unlike the three callbacks in the test before, this one is missed when the step that needs
    // it is reached, after DELAY(0) has run.
    QTest::newRow("no send callback") << "DELAY(0); send(3);" << "send" << "发送回调未配置";
    // A missing command lookup gives the same message as a missing send callback, because sending
    // needs both.
    QTest::newRow("no command lookup") << "send(3);" << "lookup" << "发送回调未配置";
    QTest::newRow("no acknowledge callback") << "ACKNOWLEDGE(\"x\");" << "acknowledge" << "METHOD 操作确认回调未配置";
    QTest::newRow("user declines") << "ACKNOWLEDGE(\"x\");" << "decline" << "用户取消 METHOD";
    QTest::newRow("selection cancelled") << "m = SELECT_FROM_LIST(\"p\", \"a;b\");" << "cancel select"
                                         << "用户取消 METHOD 选择";
    // Three options have the indexes 0 to 2, so 3 is the first value out of range. An answer from
    // the host is checked before it is stored in the local.
    QTest::newRow("selection out of range") << "m = SELECT_FROM_LIST(\"p\", \"a;b;c\");" << "select 3"
                                            << "METHOD 选择结果越界：3";
    // An options text that is blank or empty offers nothing to choose, whereas "a;;b" in dialogs()
    // is accepted with an empty entry in the middle.
    QTest::newRow("blank options") << "m = SELECT_FROM_LIST(\"p\", \" \");" << "" << "SELECT_FROM_LIST 没有可用选项：\" \"";
    QTest::newRow("empty literal as options") << "m = SELECT_FROM_LIST(\"zero\", \"\");" << ""
                                              << "SELECT_FROM_LIST 没有可用选项：\"\"";
    // 1001 options, one past the bound of 1000, so this is the smallest list that is refused.
    QTest::newRow("options past the bound")
        << QStringLiteral("m = SELECT_FROM_LIST(\"p\", \"%1\");").arg(QStringList(1001, QStringLiteral("o")).join(';'))
        << "" << "SELECT_FROM_LIST 的选项超过上限 1000 个（共 1001 个），已中止";
    QTest::newRow("input cancelled") << "_get_dev_var_value(\"p\", 0, 77);" << "cancel input" << "用户取消 DD 变量 77 输入";
    QTest::newRow("variable without value") << "v = _ivar_value(9);" << "" << "无法取得 DD 变量 9 的实时值（本地变量 v）";
    QTest::newRow("assign expression") << "_iassign(5, y + 1);" << "" << "DD 变量 5 的数值表达式无法安全求值：y + 1";
    // The zero sits in a local, so the check before the run cannot know it and the fault appears
    // at the step. A literal 1 / 0 is refused earlier, as faultsSureToHappenAreRefusedBeforeTheRun
    // shows.
    QTest::newRow("local expression") << "z = 0; x = 1 / z;" << "" << "METHOD 本地表达式无法安全求值：x = 1 / z";
    // The initial value in the declaration does not count as an assignment, so i has no value when
    // the compound statement reads it.
    QTest::newRow("compound before value") << "int i = 0; i += 1;" << "" << "METHOD 本地变量 i 尚未赋值";
    // The shift needs a whole number, and 1.5 is not one. That depends on the local's value, so it
    // shows when the step runs.
    QTest::newRow("compound fails") << "i = 1.5; i <<= 2;" << "" << "METHOD 本地复合赋值无法安全求值：i <<= 2";
    QTest::newRow("loop on unassigned") << "do { } while (k < 1);" << "" << "METHOD 循环条件引用了未赋值变量 k";
    QTest::newRow("switch on unassigned") << "switch (k) { default: break; }" << "" << "switch 变量 k 尚未赋值";
    // NaN is no whole number and has no bits to mask. The run stops instead of choosing one of the
    // two branches.
    QTest::newRow("NaN cannot be masked") << "v = _fvar_value(7); if ((v & 1) == 1) { }" << "nan"
                                          << "METHOD 本地变量 v 的值 nan 无法按位掩码比较";
}

void TestDdMethodRuns::stepFailures()
{
    QFETCH(QString, body);
    QFETCH(QString, removed);
    QFETCH(QString, message);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    // Turns the row's keyword into one change to the interpreter or the host. An empty keyword
    // changes nothing, and the fault then lies in the body alone.
    if (removed == QLatin1String("send"))
        interpreter->setSendHandler({});
    else if (removed == QLatin1String("lookup"))
        interpreter->setCommandLookup({});
    else if (removed == QLatin1String("acknowledge"))
        interpreter->setAcknowledgeHandler({});
    else if (removed == QLatin1String("decline"))
        host->acknowledgeAnswer = false;
    else if (removed == QLatin1String("cancel select"))
        host->selection.reset();
    else if (removed == QLatin1String("select 3"))
        host->selection = 3;
    else if (removed == QLatin1String("cancel input"))
        host->input.reset();
    else if (removed == QLatin1String("nan"))
        host->variables.insert(7, std::nan(""));
    interpreter->start(methodOf(body));
    QVERIFY(host->sent.isEmpty());
    expectEnd(false, message);
}

void TestDdMethodRuns::statusGuardsAndAbort_data()
{
    QTest::addColumn<quint8>("code");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");

    // status[0] is the response code of the last answer, and any code other than 0 makes the
    // condition true. The write after the block shows whether the run went on.
    const QString guard = QStringLiteral("send(3); if (status[0]) { process_abort(); } _iassign(1, 1);");
    const QString negated = QStringLiteral("send(3); if (!status[0]) { process_abort(); } _iassign(1, 1);");
    QTest::newRow("code 0 skips the block") << quint8(0) << guard << true << "方法 M 执行完成";
    // process_abort() after a code other than 0 is a failure, and its message names that code.
    QTest::newRow("code 64 enters the block") << quint8(64) << guard << false << "process_abort()，最近响应码 64";
    // The negation makes code 0 enter the block. The abort then follows a good answer, so the run
    // ends as a success but with the text for an end within the DD flow.
    QTest::newRow("negated after code 0") << quint8(0) << negated << true << "方法 M 已按 DD 流程结束";
    QTest::newRow("negated after code 7") << quint8(7) << negated << true << "方法 M 执行完成";
    QTest::newRow("abort after code 7") << quint8(7) << "send(3); process_abort();" << false << "process_abort()，最近响应码 7";
    // Kept as designed: process_abort after a good answer is a regular end of the DD flow.
    QTest::newRow("abort after code 0") << quint8(0) << "send(3); process_abort(); send(3);" << true
                                        << "方法 M 已按 DD 流程结束";
}

void TestDdMethodRuns::statusGuardsAndAbort()
{
    QFETCH(quint8, code);
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    interpreter->start(methodOf(body));
    interpreter->onHartFrame(answer(3, code));
    // In the last row a second send follows the abort, so one recorded request shows that the
    // abort really ended the run.
    QCOMPARE(host->sent.size(), 1);
    expectEnd(ok, message);
}

void TestDdMethodRuns::switchesInRuns_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("line");

    const QString withDefault = QStringLiteral(
        "switch (v) { case 1: _iassign(1, 1); break; case 2: _iassign(1, 2); break; default: _iassign(1, 9); }"
        "_iassign(2, 0);");
    const QString fallThrough = QStringLiteral("switch (v) { case 1: _iassign(1, 1); case 2: _iassign(1, 2); } _iassign(2, 0);");
    // The variable is a double and still matches the integer label, as 2.0 equals 2. In the next
    // row 2.5 must not be rounded to 2 or 3.
    QTest::newRow("2.0 takes case 2") << 2.0 << withDefault << "DD 待写integer变量 1 := 2";
    QTest::newRow("2.5 takes default") << 2.5 << withDefault << "DD 待写integer变量 1 := 9";
    // NaN equals no number, so no case matches and default is taken. This differs from a bit mask,
    // where NaN is a fault.
    QTest::newRow("NaN takes default") << std::nan("") << withDefault << "DD 待写integer变量 1 := 9";
    // With neither a matching case nor a default, the whole switch is skipped, and the first write
    // is the one behind it.
    QTest::newRow("no default continues after") << 2.5 << fallThrough << "DD 待写integer变量 2 := 0";
    // Without a break, case 1 writes 1 and then runs on into case 2. The line checked is the first
    // of the two writes.
    QTest::newRow("falls through") << 1.0 << fallThrough << "DD 待写integer变量 1 := 1";
}

void TestDdMethodRuns::switchesInRuns()
{
    QFETCH(double, value);
    QFETCH(QString, body);
    QFETCH(QString, line);
    host->variables.insert(5, value);
    interpreter->start(methodOf(QStringLiteral("v = _fvar_value(5);") + body));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
    // Index 0 is the start line and index 1 the read of v, so index 2 is the first write that the
    // chosen path makes.
    QCOMPARE(logLines().at(2), line);
}

void TestDdMethodRuns::cancelInsideCallbackEndsOnce_data()
{
    QTest::addColumn<QString>("body");

    QTest::newRow("acknowledge") << "ACKNOWLEDGE(\"x\"); send(3);";
    QTest::newRow("selection") << "m = SELECT_FROM_LIST(\"p\", \"a;b\"); send(3);";
    QTest::newRow("input") << "_get_dev_var_value(\"p\", 0, 5); send(3);";
}

void TestDdMethodRuns::cancelInsideCallbackEndsOnce()
{
    // The host cancels while its dialog runs a nested event loop; the dialog then returns an
    // answer that would let the run go on. The run ends once, with the host's reason, and
    // nothing is sent.
    QFETCH(QString, body);
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    host->duringDialog = [this]() {
        // The timer fires inside loop.exec(), so cancel() is called while start() and the dialog
        // callback are still on the stack. On return the interpreter has to notice that its run is
        // over before it uses the answer.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [this, &loop]() {
            interpreter->cancel(QStringLiteral("页面已关闭"));
            loop.quit();
        });
        loop.exec();
    };
    interpreter->start(methodOf(body));
    QVERIFY(host->sent.isEmpty());
    expectEnd(false, QStringLiteral("页面已关闭"));
    // Gives anything still queued a chance to run; a second end posted for later would show in the
    // count below.
    QCoreApplication::processEvents();
    QCOMPARE(ends->size(), 1);

    // A log handler that cancels stops the loop the same way.
    cleanup();
    // A fresh fixture replaces the cancelled one, so the hook from the first half is gone as well.
    init();
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    // cancel() writes a log line itself and so enters this handler again. That line does not begin
    // with "DD 待写", which keeps it from cancelling a second time.
    connect(interpreter.get(), &DdMethodInterpreter::logLine, interpreter.get(), [this](const QString& line) {
        if (line.startsWith(QStringLiteral("DD 待写")))
            interpreter->cancel(QString());
    });
    interpreter->start(methodOf(QStringLiteral("_iassign(1, 1); send(3);")));
    QVERIFY(host->sent.isEmpty());
    // cancel() got an empty reason, and the standard text takes its place.
    expectEnd(false, QStringLiteral("方法已取消"));
}

void TestDdMethodRuns::startInsideCallbackEndsTheOldRunOnce()
{
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    host->duringDialog = [this]() {
        host->duringDialog = nullptr;
        interpreter->start(methodOf(QStringLiteral("send(3);"), QStringLiteral("N")));
    };
    interpreter->start(methodOf(QStringLiteral("ACKNOWLEDGE(\"x\"); _iassign(1, 1); send(3);")));
    // The old run ended once; the new one sent its own request and waits.
    QCOMPARE(ends->size(), 1);
    QCOMPARE(ends->first().at(1).toString(), QStringLiteral("已有方法在运行"));
    // The old run gets an accepted acknowledgement after the new run has begun. If it went on from
    // there it would write its variable and send a second request, so one request and the missing
    // log line below show that it stopped.
    QCOMPARE(host->sent.size(), 1);
    QVERIFY(interpreter->isRunning());
    QVERIFY(!logLines().contains(QStringLiteral("DD 待写integer变量 1 := 1")));
    // This answer belongs to N alone and brings the second finished signal.
    interpreter->onHartFrame(answer(3));
    QCOMPARE(ends->size(), 2);
    QCOMPARE(ends->last().at(1).toString(), QStringLiteral("方法 N 执行完成"));
}

void TestDdMethodRuns::startWhileWaiting()
{
    host->definitions.insert(130, definition(130, QStringLiteral("写"), {field(128, "UNSIGNED", 1)}));
    host->definitions.insert(131, definition(131, QStringLiteral("写"), {field(128, "UNSIGNED", 1)},
                                             QByteArray::fromHex("AA")));
    // The run stops at its request, with the second assignment not yet reached.
    interpreter->start(methodOf(QStringLiteral("_iassign(128, 1); send(130); _iassign(128, 2);")));
    QVERIFY(timerOf(*interpreter, "responseTimer")->isActive());
    QCOMPARE(host->sent.size(), 1);
    // The new run starts with no pending writes: its send uses the default payload.
    interpreter->start(methodOf(QStringLiteral("send(131);"), QStringLiteral("N")));
    // The running method makes way for the new one: it ends with a failure, and the new start is
    // carried out and not refused.
    QCOMPARE(ends->size(), 1);
    QCOMPARE(ends->first().at(0).toBool(), false);
    QCOMPARE(ends->first().at(1).toString(), QStringLiteral("已有方法在运行"));
    QCOMPARE(host->sent.size(), 2);
    // A value left over from the old run would fill the field for variable 128 and give 01 or 02
    // instead of the default AA.
    QCOMPARE(host->sent.last().payload, QByteArray::fromHex("AA"));
    // A late answer to the old run's command is not the one the new run waits for.
    interpreter->onHartFrame(answer(130));
    QCOMPARE(ends->size(), 1);
    interpreter->onHartFrame(answer(131));
    QCOMPARE(ends->size(), 2);
    QCOMPARE(ends->last().at(1).toString(), QStringLiteral("方法 N 执行完成"));
}

void TestDdMethodRuns::cancelWhenIdleAndEmptyReason()
{
    // With no run active, cancel() does nothing: no log line and no finished signal that a host
    // could take for the end of a run.
    interpreter->cancel(QStringLiteral("无事"));
    QVERIFY(logs->isEmpty());
    QVERIFY(ends->isEmpty());

    interpreter->start(methodOf(QStringLiteral("int a; DELAY(5);")));
    interpreter->cancel(QString());
    expectEnd(false, QStringLiteral("方法已取消"));
    // The run has already ended, so a second cancel must not report it again.
    interpreter->cancel(QString());
    QCOMPARE(ends->size(), 1);
}

void TestDdMethodRuns::refusedBodies()
{
    interpreter->start(methodOf(QString()));
    expectEnd(false, QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：方法无可用语句"));
    QCOMPARE(logs->size(), 1);

    ends->clear();
    logs->clear();
    interpreter->start(methodOf(QStringLiteral("send(3); x *= 2;")));
    // The body is checked as a whole before its first step, so the valid send(3) does not go out
    // ahead of the statement that is refused.
    QVERIFY(host->sent.isEmpty());
    expectEnd(false, QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：尚未支持语句：x *= 2"));

    // Declarations only: the run ends before start returns.
    ends->clear();
    logs->clear();
    // The name contains "%2", which a chain of QString::arg calls would take for a placeholder and
    // fill with the step count. The name has to come through unchanged in both lines.
    interpreter->start(methodOf(QStringLiteral("int a; float b;"), QStringLiteral("仅声明 %2")));
    // Declarations count as steps, hence 2, but write no line of their own.
    QCOMPARE(logLines(), (QStringList{"开始运行方法 仅声明 %2（2 步）", "方法 仅声明 %2 执行完成"}));
    expectEnd(true, QStringLiteral("方法 仅声明 %2 执行完成"));
}

// A fault the run is sure to meet, whatever the locals hold, is refused by the check in the run's
// own words; the neighbours of each such body pass the check and run to the end.
void TestDdMethodRuns::faultsSureToHappenAreRefusedBeforeTheRun_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");  // empty: the body passes and runs

    QTest::newRow("division by zero") << "float x; x = 1 / 0;" << "METHOD 本地表达式无法安全求值：x = 1 / 0";
    QTest::newRow("division") << "float x; x = 1 / 2;" << "";
    QTest::newRow("remainder by zero") << "int x; x = 5 % 0;" << "METHOD 本地表达式无法安全求值：x = 5 % 0";
    QTest::newRow("remainder") << "int x; x = 5 % 3;" << "";
    QTest::newRow("shift too far") << "int x; x = 1 << 64;" << "METHOD 本地表达式无法安全求值：x = 1 << 64";
    QTest::newRow("shift") << "int x; x = 1 << 3;" << "";
    QTest::newRow("negative shift") << "int x; x = 1 >> -1;" << "METHOD 本地表达式无法安全求值：x = 1 >> -1";
    QTest::newRow("complement of a fraction") << "int x; x = ~1.5;" << "METHOD 本地表达式无法安全求值：x = ~1.5";
    QTest::newRow("complement") << "int x; x = ~1;" << "";
    QTest::newRow("and of a fraction") << "int x; x = 1.5 & 1;" << "METHOD 本地表达式无法安全求值：x = 1.5 & 1";
    QTest::newRow("and") << "int x; x = 3 & 1;" << "";
    // The divisor 2 - 2 is made of constants, so its value is known although x is not. The check
    // must work out such parts of an expression and not just look for a literal zero.
    QTest::newRow("local divided by zero") << "x = 1; y = x / (2 - 2);" << "METHOD 本地表达式无法安全求值：y = x / (2 - 2)";
    QTest::newRow("local divided") << "x = 1; y = x / 2;" << "";
    // One constant operand is enough here: 1.5 has no bit pattern, so the operation fails for any
    // value of x.
    QTest::newRow("fraction and local") << "x = 1; y = 1.5 | x;" << "METHOD 本地表达式无法安全求值：y = 1.5 | x";
    QTest::newRow("compound shift too far") << "int x; x = 1; x <<= 100;" << "METHOD 本地复合赋值无法安全求值：x <<= 100";
    QTest::newRow("compound shift") << "int x; x = 1; x <<= 10;" << "";
    // The right side is 0.5 + 1 = 1.5, a fraction that appears only after the addition.
    QTest::newRow("compound with a fraction") << "x = 7; x |= 0.5 + 1;" << "METHOD 本地复合赋值无法安全求值：x |= 0.5 + 1";
    QTest::newRow("write of a division by zero") << "_iassign(100, 1 / 0);" << "DD 变量 100 的数值表达式无法安全求值：1 / 0";
    QTest::newRow("write of a division") << "_iassign(100, 1 / 2);" << "";
}

void TestDdMethodRuns::faultsSureToHappenAreRefusedBeforeTheRun()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    // The static check returns the bare reason, the same words a run would use; start() puts its
    // refusal prefix in front of it.
    QCOMPARE(DdMethodInterpreter::validationError(body), message);
    interpreter->start(methodOf(body));
    if (message.isEmpty())
        expectEnd(true, QStringLiteral("方法 M 执行完成"));
    else
        expectEnd(false, QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：") + message);
}

// Options, prompts and names with line breaks (escaped in the body, or in a dictionary text):
// every line of the log stays one line, and the option picked is still the one returned.
void TestDdMethodRuns::packageTextsWithLineBreaksStayOnOneLogLine()
{
    host->selection = 1;
    // CR LF counts as one break and U+2028 as another, so this text of three lines gets two marks
    // in the log line checked at the end.
    host->texts.insert(100, QString::fromUtf16(u"第一行\r\n第二行\u2028第三行"));
    interpreter->start(methodOf(QStringLiteral(
        "m = SELECT_FROM_LIST(\"Pick\", \"a\\nb;c\\r\\nd\");\n"
        "ACKNOWLEDGE(literal_string(100));")));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
    // The line breaks in the options do not split the list; the semicolon does, and it leaves two.
    QCOMPARE(host->lastOptions.size(), 2);
    const QStringList lines = logLines();
    for (const QString& line : lines) {
        // The characters that common viewers treat as the end of a line, not just LF and CR. Any
        // one left in a text would make a log entry look like two.
        for (const char16_t breaking : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2028', u'\u2029'})
            QVERIFY2(!line.contains(QChar(breaking)), qPrintable(line));
    }
    // The chosen option contains CR LF, which appears as the single mark ↵.
    QVERIFY2(lines.contains(QStringLiteral("SELECT_FROM_LIST：m = 1（c↵d）")), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY2(lines.contains(QStringLiteral("ACKNOWLEDGE：第一行↵第二行↵第三行")), qPrintable(lines.join(QLatin1Char('|'))));
}

void TestDdMethodRuns::logLinesStayWithinTheirBound_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("end");

    // Every kind of step that writes a line, with a name or text of each length: reads in loops
    // that run until the work bound ends them, dialogs (each of which begins a new stretch) in a
    // loop of 300 passes.
    const QString done = QStringLiteral("方法 M 执行完成");
    // The two lengths are 16 384 and 262 144 characters. The log lines must stay short for both,
    // so the bound cannot merely be proportional to the text.
    for (const int length : {16 * 1024, 256 * 1024}) {
        const QString size = QStringLiteral(" %1 KB").arg(length / 1024);
        const QString name = QString(length, QLatin1Char('n'));
        const QString text = QString(length, QLatin1Char('t'));
        QTest::newRow(qPrintable(QStringLiteral("local read") + size))
            << ddMethodNestedLoops(2, 4095, QStringLiteral("%1 = _ivar_value(1);").arg(name)) << length << stretchBoundMessage;
        // This row has no step that succeeds. The long name appears in the end message alone,
        // which therefore has to be shortened as well.
        QTest::newRow(qPrintable(QStringLiteral("a long name that has no value") + size))
            << QStringLiteral("%1 += 1;").arg(name) << length
            << QStringLiteral("METHOD 本地变量 %1 尚未赋值").arg(ddDisplayText(name));
        QTest::newRow(qPrintable(QStringLiteral("selection into a long name") + size))
            << ddMethodNestedLoops(1, 300, QStringLiteral("%1 = SELECT_FROM_LIST(\"p\", \"a;b\");").arg(name)) << length
            << done;
        QTest::newRow(qPrintable(QStringLiteral("selected option") + size))
            << ddMethodNestedLoops(1, 300, QStringLiteral("s = SELECT_FROM_LIST(\"p\", \"%1;b\");").arg(text)) << length
            << done;
        QTest::newRow(qPrintable(QStringLiteral("acknowledgement") + size))
            << ddMethodNestedLoops(1, 300, QStringLiteral("ACKNOWLEDGE(\"%1\");").arg(text)) << length << done;
    }
    // A length of 0 marks a row without a long text, for which the search for shortened texts
    // below is skipped.
    QTest::newRow("pending writes and inputs")
        << ddMethodNestedLoops(1, 300, QStringLiteral("_iassign(1, 2); _get_dev_var_value(\"p\", 0, 1);")) << 0 << done;
}

void TestDdMethodRuns::logLinesStayWithinTheirBound()
{
    QFETCH(QString, body);
    QFETCH(int, length);
    QFETCH(QString, end);
    host->variables.insert(1, 5);
    host->input = 3;
    // The host keeps no texts of its own beyond the last.
    host->duringDialog = [this]() { host->acknowledgements.clear(); };
    interpreter->start(methodOf(body));
    expectEnd(end == QStringLiteral("方法 M 执行完成"), end);

    // A shortened text states its full length, so with 16 384 characters the line contains "…（共
    // 16384 字）".
    const QString mark = QStringLiteral("…（共 %1 字）").arg(length);
    qint64 characters = 0;
    int cut = 0;
    for (const QString& line : logLines()) {
        QVERIFY2(line.size() <= kDdLogLineLimit, qPrintable(line.left(60)));
        characters += line.size();
        cut += line.contains(mark) ? 1 : 0;
    }
    // Each line of a step names the long text once, cut to the bound of a DD text.
    const int stepLines = int(logs->size()) - 2;
    QVERIFY(stepLines >= 0);
    // Each step line must contain the mark. The end line adds one more just in the row where the
    // message itself names the long local.
    if (length > kDdDisplayTextLimit)
        QCOMPARE(cut, stepLines + (end.contains(mark) ? 1 : 0));
    // Lines are counted by their length: a run of long lines writes fewer of them.
    QVERIFY2(characters <= 16 * DdMethodInterpreter::kWorkPerRun + kDdLogLineLimit, qPrintable(QString::number(characters)));
}

void TestDdMethodRuns::compoundAssignmentAtTheDepthLimit()
{
    // The deepest expression an assignment may hold.
    const auto nested = [](int depth) {
        return QString(depth, QLatin1Char('(')) + QStringLiteral("1") + QString(depth, QLatin1Char(')'));
    };
    // Finds the limit by trying, from one pair of parentheses upwards, until the check refuses the
    // next depth. The test thus needs no copy of the interpreter's constant.
    int deepest = 0;
    while (DdMethodInterpreter::validationError(QStringLiteral("a = %1;").arg(nested(deepest + 1))).isEmpty())
        ++deepest;
    // If the check refused these bodies for another reason, the search would stop near 0 and the
    // rest of the test would prove little.
    QVERIFY(deepest > 200);

    // x += e is evaluated as x + (e), one level deeper than e: at the limit it is refused before
    // anything is sent, one level less runs to its end.
    host->definitions.insert(3, definition(3, QStringLiteral("读取动态变量")));
    interpreter->start(methodOf(QStringLiteral("send(3); a = 0; a += %1;").arg(nested(deepest))));
    QVERIFY(host->sent.isEmpty());
    QCOMPARE(ends->size(), 1);
    QVERIFY2(ends->first().at(1).toString().startsWith(
                 QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：尚未支持语句：无效的本地复合赋值：")),
             qPrintable(ends->first().at(1).toString()));

    ends->clear();
    logs->clear();
    // The first run sent nothing, so the count of 1 below belongs to this one. Its result is 0 + 1
    // = 1, however many parentheses surround the 1.
    interpreter->start(methodOf(QStringLiteral("send(3); a = 0; a += %1; _iassign(1, a);").arg(nested(deepest - 1))));
    QCOMPARE(host->sent.size(), 1);
    interpreter->onHartFrame(answer(3));
    expectEnd(true, QStringLiteral("方法 M 执行完成"));
    QVERIFY(logLines().contains(QStringLiteral("DD 待写integer变量 1 := 1")));

    // Every operator of a compound assignment is checked in the form the run evaluates.
    for (const QString& op : {"+=", "-=", "&=", "|=", "^=", "<<=", ">>="}) {
        // Each operator is tried at the limit and one level below it, so a form that is checked
        // without its extra level would show here.
        const QString statement = QStringLiteral("a %1 %2;").arg(op, nested(deepest));
        QVERIFY2(!DdMethodInterpreter::validationError(statement).isEmpty(), qPrintable(op));
        QVERIFY(DdMethodInterpreter::validationError(QStringLiteral("a %1 %2;").arg(op, nested(deepest - 1))).isEmpty());
    }
}

void TestDdMethodRuns::startTakesAParsedBody()
{
    // The parse of the METHOD's own body is used as it is.
    const DdMethodInterpreter::ParsedBody parsed = DdMethodInterpreter::parseBody(QStringLiteral("DELAY(0);"));
    // read tells a record made by parseBody() from a default-constructed one, which the last case
    // of this test passes in.
    QVERIFY(parsed.read);
    QCOMPARE(parsed.steps.size(), 1);
    QCOMPARE(parsed.error, QString());
    interpreter->start(methodOf(QStringLiteral("DELAY(0);")), parsed);
    expectEnd(true, QStringLiteral("方法 M 执行完成"));

    // The parse of another text is not: the METHOD's body is read and checked.
    ends->clear();
    logs->clear();
    // parsed still belongs to "DELAY(0);". If it were trusted here, the run would end normally and
    // the unsupported statement would go unnoticed.
    interpreter->start(methodOf(QStringLiteral("x *= 2;")), parsed);
    expectEnd(false, QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：尚未支持语句：x *= 2"));

    // Nor a record that no parse made, not even for an empty body.
    ends->clear();
    logs->clear();
    // An empty record must not pass as the parse of an empty body, since a run without steps would
    // end as a success instead of being refused.
    interpreter->start(methodOf(QString()), DdMethodInterpreter::ParsedBody());
    expectEnd(false, QStringLiteral("METHOD 未通过安全校验，已禁止真实发送：方法无可用语句"));
}

// Provides a core application without a GUI, which is enough for the timers and nested event loops
// used here. The moc output is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestDdMethodRuns)
#include "test_dd_method_runs.moc"
