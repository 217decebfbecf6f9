// The statement parser: golden step lists of the block constructs and the simple statements,
// every message of the block structure and the statements, and validationError.

#include "dd_method_interpreter.h"

#include <QtTest>

namespace {

using Step = DdMethodInterpreter::Step;

// Turns a step kind into its name by position, so the table must keep the order of the
// enumerators. A kind inserted in the middle would shift all names after it.
QString kindName(int kind)
{
    static const char* const names[] = {"Noop",       "LocalAssign", "LocalRead", "LocalValueAssign", "LocalAdd",
                                        "Select",     "DeviceInput", "Send",      "Delay",            "Acknowledge",
                                        "IfNonZero",  "IfZero",      "LocalCompare", "WhileCheck",    "Switch",
                                        "Jump",       "Abort",       "Unsupported"};
    // The table has 18 entries, 0 to 17. A new kind needs both an entry and a higher bound, or it
    // prints as a bare number.
    return kind >= 0 && kind <= 17 ? QString::fromLatin1(names[kind]) : QStringLiteral("kind %1").arg(kind);
}

QString numbers(const QList<double>& values)
{
    QStringList texts;
    // 17 significant digits are enough to tell any two doubles apart, while short values such as 1
    // or -1.5 still print short.
    for (double value : values)
        texts << QString::number(value, 'g', 17);
    return texts.join(QLatin1Char(','));
}

// Used for jump targets, which are step indexes, while the overload above prints case values.
QString numbers(const QList<int>& values)
{
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(','));
}

QString comparison(const Step& step)
{
    // Masks print in decimal whatever the source used, so s & 0xF0 shows as (s & 240).
    const QString subject = step.masked ? QStringLiteral("(%1 & %2)").arg(step.localName).arg(step.mask)
                                        : step.localName;
    // Passing all strings in one arg call fills the places in a single pass, so a percent sign
    // within one of them is not taken for a place marker.
    return QStringLiteral("%1 %2 %3").arg(subject, step.op, QString::number(step.literal, 'g', 17));
}

// One line per step with the fields its kind uses.
QString describe(const Step& step)
{
    const QString name = kindName(step.kind);
    switch (step.kind) {
    case DdMethodInterpreter::LocalAssign:
        // The expression goes in last. It may hold a remainder such as x %3, which a later arg
        // call would take for a place marker.
        return QStringLiteral("%1 %2 %3 = %4").arg(name, step.text).arg(step.variableId).arg(step.expression);
    case DdMethodInterpreter::LocalRead:
        return QStringLiteral("%1 %2 %3 <- %4").arg(name, step.text, step.localName).arg(step.variableId);
    case DdMethodInterpreter::LocalValueAssign:
        return QStringLiteral("%1 %2 = %3").arg(name, step.localName, step.expression);
    case DdMethodInterpreter::LocalAdd:
        return QStringLiteral("%1 %2 %3 %4").arg(name, step.localName, step.op, step.expression);
    case DdMethodInterpreter::Select:
        return QStringLiteral("%1 %2: %3 | %4").arg(name, step.localName, step.text, step.options);
    case DdMethodInterpreter::DeviceInput:
        // The number after the variable id is the second argument of the call, kept in the literal
        // field.
        return QStringLiteral("%1 %2 %3: %4").arg(name).arg(step.variableId).arg(step.literal).arg(step.text);
    case DdMethodInterpreter::Send:
        // A send with transaction data also shows its bytes in hex, so a plain send and one with a
        // payload cannot be confused.
        return step.hasPayload ? QStringLiteral("%1 %2 payload %3").arg(name).arg(step.number).arg(bytesToHex(step.payload))
                               : QStringLiteral("%1 %2").arg(name).arg(step.number);
    case DdMethodInterpreter::Delay:
        return QStringLiteral("%1 %2").arg(name).arg(step.delaySeconds);
    case DdMethodInterpreter::Acknowledge:
        return QStringLiteral("%1 %2").arg(name, step.text);
    case DdMethodInterpreter::IfNonZero:
    case DdMethodInterpreter::IfZero:
    case DdMethodInterpreter::Jump:
        // The target is an index into the step list, counted from 0.
        return QStringLiteral("%1 ->%2").arg(name).arg(step.jumpTarget);
    case DdMethodInterpreter::LocalCompare:
        return QStringLiteral("%1 %2 ->%3").arg(name, comparison(step)).arg(step.jumpTarget);
    case DdMethodInterpreter::WhileCheck:
        // A constant condition names no local, so only its truth value is printed.
        if (step.constantCondition)
            return QStringLiteral("%1 const %2 ->%3").arg(name, step.constantValue ? QStringLiteral("true") : QStringLiteral("false")).arg(step.jumpTarget);
        return QStringLiteral("%1 %2 ->%3").arg(name, comparison(step)).arg(step.jumpTarget);
    case DdMethodInterpreter::Switch:
        // The two lists run in parallel: the value at one position jumps to the target at the same
        // position.
        return QStringLiteral("%1 %2 [%3]->[%4] default %5")
            .arg(name, step.localName, numbers(step.caseValues), numbers(step.caseTargets))
            .arg(step.defaultTarget);
    case DdMethodInterpreter::Unsupported:
        return QStringLiteral("%1: %2").arg(name, step.text);
    default:
        return name;
    }
}

// Parses a body and turns each step into one line, so a whole parse can be compared as a list of
// strings.
QStringList describeAll(const QString& body)
{
    QStringList lines;
    for (const Step& step : DdMethodInterpreter::parseSteps(body))
        lines << describe(step);
    return lines;
}

} // namespace

// Most slots compare the printed form of the steps or the first error. None of them starts a run,
// so what is pinned here is the parse alone.
class TestDdMethodParsing : public QObject
{
    Q_OBJECT

private slots:
    void goldenStepLists_data();
    void goldenStepLists();
    void statementKeepsItsSource();
    void blockMessages_data();
    void blockMessages();
    void validationErrors_data();
    void validationErrors();
    void nestingIsBounded();
    void acknowledgeTexts_data();
    void acknowledgeTexts();
};

// Each expected line stands for one step, and its position is the index that jump targets refer
// to. A target equal to the length of the list means the end of the method.
void TestDdMethodParsing::goldenStepLists_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("expected");

    // Step 0 goes to 3, the else body, when the condition fails. The Jump at 2 skips that body
    // after the first block and lands at 4, the end.
    QTest::newRow("if else") << R"(if (status[0]) { DELAY(1); } else { ACKNOWLEDGE("x"); })"
                             << QStringList{"IfNonZero ->3", "Delay 1", "Jump ->4", "Acknowledge \"x\""};
    // Both Jumps go to 7, the first step after the whole chain, and each failed condition goes to
    // the next branch: 0 to 3, and 3 to 6.
    QTest::newRow("if else-if else")
        << "if (!status[0]) { DELAY(1); } else if (x == 2) { DELAY(2); } else { DELAY(3); } DELAY(4);"
        << QStringList{"IfZero ->3", "Delay 1", "Jump ->7", "LocalCompare x == 2 ->6",
                       "Delay 2",    "Jump ->7", "Delay 3", "Delay 4"};
    // Without an else there is nothing to skip, so no Jump is emitted after the block.
    QTest::newRow("if without else")
        << "if ((s & 0xF0) >= 0x10) { DELAY(1); } DELAY(2);"
        << QStringList{"LocalCompare (s & 240) >= 16 ->2", "Delay 1", "Delay 2"};
    // The check sits after the body and jumps back to its first step, 2, while the condition
    // holds. That is the reverse of an if, whose target is taken on failure.
    QTest::newRow("do while")
        << "int i; i = 0; do { i += 1; } while (i < 3);"
        << QStringList{"Noop", "LocalValueAssign i = 0", "LocalAdd i += 1", "WhileCheck i < 3 ->2"};
    // The second loop jumps to 2 because targets count from the start of the whole list, not from
    // the block.
    QTest::newRow("do while constant and masked")
        << "do { DELAY(0); } while (1); do { x |= 1; } while ((x & 0x3) != 3);"
        << QStringList{"Delay 0", "WhileCheck const true ->0", "LocalAdd x |= 1", "WhileCheck (x & 3) != 3 ->2"};
    // The check is emitted even though it can never jump back.
    QTest::newRow("do while 0")
        << "do { DELAY(0); } while (0);" << QStringList{"Delay 0", "WhileCheck const false ->0"};
    // The break becomes a Jump to 5, past the switch. Case 2 has no break, so step 3 runs on into
    // the default body at 4.
    QTest::newRow("switch")
        << "switch (m) { case 1: DELAY(1); break; case 0x2: DELAY(2); default: DELAY(3); } DELAY(4);"
        << QStringList{"Switch m [1,2]->[1,3] default 4", "Delay 1", "Jump ->5", "Delay 2", "Delay 3", "Delay 4"};
    // With no default label, unmatched values go to 2, the first step after the switch.
    QTest::newRow("switch without default")
        << "switch (m) { case -1.5: break; } DELAY(4);"
        << QStringList{"Switch m [-1.5]->[1] default 2", "Jump ->2", "Delay 4"};
    // The break inside the loop jumps to 3, past the WhileCheck at 2, so it leaves loop and switch
    // together.
    QTest::newRow("break leaves the switch, not the loop")
        << "switch (m) { case 1: do { break; } while (0); }"
        << QStringList{"Switch m [1]->[1] default 3", "Jump ->3", "WhileCheck const false ->1"};
    // Braces around the whole body are removed and line comments are dropped, but a line break
    // inside an expression is kept in its text.
    QTest::newRow("enclosing braces and comments")
        << "{\n  // setup\n  x = _ivar_value(16385); // read\n  _fassign(16386, x * 2 +\n 1);\n}"
        << QStringList{"LocalRead integer x <- 16385", "LocalAssign float 16386 = x * 2 +\n 1"};
    // Declarations, also with a decimal start value, and the listed status calls become Noop
    // steps. A leading 0 means octal, so 010 is 8. Numbers too large for send or DELAY become 0,
    // and DELAY_TIME uses its first argument.
    QTest::newRow("simple statements")
        << "int n = -5; double d[4]; _set_xmtr_all_resp_code(1, 2); _set_device_status(0x40);"
           "display_response_status(48, status[0]); m = SELECT_FROM_LIST(\"Pick\", \"a;b\");"
           "_get_dev_var_value(\"p\", 010, 0x4001); send(5, x); send(99999999999); DELAY_TIME(5, 3);"
           "DELAY(99999999999); send_command_trans(1, 010); send_command_trans(130, 0xFF); process_abort(1);"
        << QStringList{"Noop", "Noop", "Noop", "Noop", "Noop", "Select m: \"Pick\" | \"a;b\"",
                       "DeviceInput 16385 8: \"p\"", "Send 5", "Send 0", "Delay 5", "Delay 0", "Send 1 payload 08",
                       "Send 130 payload FF", "Abort"};
    QTest::newRow("compound operators")
        << "a += 1; a -= 1; a &= 1; a |= 1; a ^= 1; a <<= 1; a >>= 1;"
        << QStringList{"LocalAdd a += 1", "LocalAdd a -= 1", "LocalAdd a &= 1", "LocalAdd a |= 1",
                       "LocalAdd a ^= 1", "LocalAdd a <<= 1", "LocalAdd a >>= 1"};
    // A refused statement takes a step of its own and parsing goes on. The colon of the ternary
    // ends a statement, so one line gives two messages. A while with a leading condition is
    // refused, and its braces are then reported one by one.
    QTest::newRow("refused statements")
        << "unsigned long n; int a, b; int n = 0x10; x *= 2; x++; c = a ? b : c; while (1) { DELAY(1); }"
        << QStringList{"Unsupported: unsigned long n", "Unsupported: int a, b", "Unsupported: int n = 0x10",
                       "Unsupported: x *= 2", "Unsupported: x++", "Unsupported: 无效的本地数值表达式：c = a ? b",
                       "Unsupported: c", "Unsupported: while (1)", "Unsupported: 意外的 METHOD 块标记：{",
                       "Delay 1", "Unsupported: 多余的 METHOD 右花括号"};
    // A line break is refused inside the quoted text of a call but accepted inside an expression.
    QTest::newRow("line break inside a call")
        << "ACKNOWLEDGE(\"a\nb\"); x = 1 +\n 2;"
        << QStringList{"Unsupported: ACKNOWLEDGE(\"a\nb\")", "LocalValueAssign x = 1 +\n 2"};
    // Two slashes start a comment even inside quotes, so the rest of that line is lost. The quote
    // then stays open and takes in everything after it as one statement.
    QTest::newRow("comment inside quotes and block comment")
        << "ACKNOWLEDGE(\"a // b\");\n/* c */ DELAY(1);"
        << QStringList{"Unsupported: ACKNOWLEDGE(\"a \n/* c */ DELAY(1);"};
    // Only one pair of braces around the whole body is removed. Here the first brace is
    // unexpected, and the stray closing one ends the parse, so DELAY(2) gives no step.
    QTest::newRow("two brace groups")
        << "{ DELAY(1); } { DELAY(2); }"
        << QStringList{"Unsupported: 意外的 METHOD 块标记：{", "Delay 1", "Unsupported: 多余的 METHOD 右花括号"};
    // The closing brace of the inner group ends the switch. The break after it therefore stands
    // outside, and the last brace is one too many.
    QTest::newRow("brace group in a label body")
        << "switch (m) { case 1: { DELAY(1); } break; }"
        << QStringList{"Switch m [1]->[1] default 3", "Unsupported: 意外的 METHOD 块标记：{", "Delay 1",
                       "Unsupported: break 不在受支持的 switch 内", "Unsupported: 多余的 METHOD 右花括号"};
    // An else is joined only to an if before it; after a loop it is an unexpected token, and its
    // braces are reported in the same way.
    QTest::newRow("else after a loop") << "do { DELAY(0); } while (0); else { DELAY(1); }"
                                       << QStringList{"Delay 0", "WhileCheck const false ->0",
                                                      "Unsupported: 意外的 METHOD 块标记：else",
                                                      "Unsupported: 意外的 METHOD 块标记：{", "Delay 1",
                                                      "Unsupported: 多余的 METHOD 右花括号"};
    // Keywords may be followed by blanks but must match as whole words, so sender is not send.
    // Lower-case acknowledge is accepted. The if at step 10 jumps to 12, which shows that refused
    // statements count as steps when targets are worked out.
    QTest::newRow("keywords with blanks, and words that only begin like them")
        << "send (3); DELAY_TIME (2); sender(1); DELAYS(1); integer x; switchy(m); iffy(x == 1); _set_foo(1);"
           "breaks; _iassign (1, 2); if(x==1) { DELAY(1); } acknowledge(\"a\"); ACKNOWLEDGE_X(\"a\");"
           "display_response_status (1, status[0]); process_abort (); bool\tb; send_command_trans (1, 2); a:"
        << QStringList{"Send 3", "Delay 2", "Unsupported: sender(1)", "Unsupported: DELAYS(1)",
                       "Unsupported: integer x", "Unsupported: switchy(m)", "Unsupported: iffy(x == 1)",
                       "Unsupported: _set_foo(1)", "Unsupported: breaks", "LocalAssign integer 1 = 2",
                       "LocalCompare x == 1 ->12", "Delay 1", "Acknowledge \"a\"", "Unsupported: ACKNOWLEDGE_X(\"a\")",
                       "Noop", "Abort", "Noop", "Send 1 payload 02", "Unsupported: a"};
    // 0x10 and 16 are the same value. The message takes the place of the Switch step at 0, yet the
    // bodies are still parsed and both breaks jump to 3.
    QTest::newRow("duplicate cases by value")
        << "switch (m) { case 0x10: case 16: break; case 0: case -0: break; }"
        << QStringList{"Unsupported: 无效或重复的 switch case：case 16", "Jump ->3", "Jump ->3"};
}

void TestDdMethodParsing::goldenStepLists()
{
    QFETCH(QString, body);
    QFETCH(QStringList, expected);
    // Whole lists are compared, so a missing, extra or reordered step fails as well as a wrong
    // field.
    QCOMPARE(describeAll(body), expected);
}

void TestDdMethodParsing::statementKeepsItsSource()
{
    const QList<Step> steps = DdMethodInterpreter::parseSteps(QStringLiteral(
        "if (status[0]) { DELAY(1); } else if (x == 1) { } do { } while (x < 2); switch (m) { } ACKNOWLEDGE(\"x\")"));
    QStringList statements;
    for (const Step& step : steps)
        statements << step.statement;
    // The text appears twice for the else if: on the Jump that leaves the first block and on the
    // comparison itself. The empty switch is refused but still keeps its source, and the closing
    // semicolon is not part of a statement.
    QCOMPARE(statements, (QStringList{"if (status[0])", "DELAY(1)", "else if (x == 1)", "else if (x == 1)",
                                      "while (x < 2)", "switch (m)", "ACKNOWLEDGE(\"x\")"}));
}

void TestDdMethodParsing::blockMessages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");

    // A row names one message that must appear among the steps; others may appear beside it.
    QTest::newRow("extra brace") << "DELAY(1); } DELAY(2);" << "多余的 METHOD 右花括号";
    QTest::newRow("unclosed block") << "do { DELAY(1);" << "METHOD 块未闭合";
    QTest::newRow("unexpected else") << "else" << "意外的 METHOD 块标记：else";
    QTest::newRow("if without block") << "if (status[0]); DELAY(1);" << "if 条件必须使用完整块：if (status[0])";
    QTest::newRow("if unclosed") << "if (status[0]) { DELAY(1);" << "if 条件块未闭合：if (status[0])";
    QTest::newRow("else-if condition") << "if (status[0]) { } else if (x > y) { }"
                                       << "不支持的 else if 条件：else if (x > y)";
    // The semicolon after the condition leaves it without a block. The message quotes the
    // condition so that the branch can be found in a long chain.
    QTest::newRow("else-if without block") << "if (status[0]) { } else if (x == 1); DELAY(1);"
                                           << "else if 必须使用完整块：else if (x == 1)";
    QTest::newRow("else-if unclosed") << "if (status[0]) { } else if (x == 1) { DELAY(1);"
                                      << "else if 块未闭合：else if (x == 1)";
    QTest::newRow("else without block") << "if (status[0]) { } else; DELAY(1);" << "else 必须使用完整块";
    QTest::newRow("else unclosed") << "if (status[0]) { } else { DELAY(1);" << "else 块未闭合";
    QTest::newRow("do without block") << "do; DELAY(1); while (1);" << "do 必须使用完整块";
    QTest::newRow("do unclosed") << "do { DELAY(1);" << "do 块未闭合";
    QTest::newRow("do without while") << "do { DELAY(1); }" << "do 缺少受支持的 while 条件";
    // Comparing two locals is not supported, and the loop reports this with the same text as a
    // missing while.
    QTest::newRow("do with while of two locals") << "do { DELAY(1); } while (x > y);" << "do 缺少受支持的 while 条件";
    QTest::newRow("while beyond 64 bits") << "do { } while (99999999999999999999);" << "do 缺少受支持的 while 条件";
    // The mask has a leading 1 and sixteen further hex digits, 65 bits in all.
    QTest::newRow("while mask beyond 64 bits") << "do { } while ((x & 0x1FFFFFFFFFFFFFFFF) == 1);"
                                               << "do 缺少受支持的 while 条件";
    QTest::newRow("switch without block") << "switch (m); DELAY(1);" << "switch 必须使用完整块";
    // Labels are compared as numbers, so 1 and 1.0 are the same case.
    QTest::newRow("duplicate case") << "switch (m) { case 1: DELAY(1); case 1.0: DELAY(2); }"
                                    << "无效或重复的 switch case：case 1.0";
    QTest::newRow("two defaults") << "switch (m) { default: DELAY(1); default: DELAY(2); }" << "switch 包含多个 default";
    // A statement before the first label belongs to no case and could not be reached, so it is
    // refused.
    QTest::newRow("switch content") << "switch (m) { DELAY(1); }"
                                    << "switch 内容必须从 case/default 开始：DELAY(1)";
    // The unclosed if makes the case body fail, and the switch adds its own message about that.
    QTest::newRow("case body fails") << "switch (m) { case 1: if (status[0]) { DELAY(1);" << "switch case 解析失败";
    QTest::newRow("empty switch") << "switch (m) { }" << "switch 没有 case/default";
    QTest::newRow("unclosed switch") << "switch (m) { case 1: DELAY(1);" << "switch 块未闭合";
    QTest::newRow("break outside") << "break;" << "break 不在受支持的 switch 内";
    // An id beyond the int range is refused here, whereas send and DELAY turn such a number into
    // 0.
    QTest::newRow("variable id") << "x = _ivar_value(99999999999)" << "无效的设备变量读取：x = _ivar_value(99999999999)";
    QTest::newRow("assign expression") << "_iassign(1, 1 +)" << "无效的 DD 数值表达式赋值：_iassign(1, 1 +)";
    QTest::newRow("select arguments") << "m = SELECT_FROM_LIST(\"a\")" << "SELECT_FROM_LIST 参数不足：m = SELECT_FROM_LIST(\"a\")";
    QTest::newRow("device input") << "_get_dev_var_value(\"p\", -1, 5)" << "无效的 _get_dev_var_value：_get_dev_var_value(\"p\", -1, 5)";
    // The variable id must be a number in the source; a name such as y is not looked up.
    QTest::newRow("device input id") << "_get_dev_var_value(\"p\", 1, y)" << "无效的 _get_dev_var_value：_get_dev_var_value(\"p\", 1, y)";
    QTest::newRow("compound") << "x += 1 +" << "无效的本地复合赋值：x += 1 +";
    QTest::newRow("value assignment") << "x = f(1)" << "无效的本地数值表达式：x = f(1)";
    // The leading 0 marks an octal number, and 9 is not an octal digit.
    QTest::newRow("transaction octal") << "send_command_trans(1, 09)" << "无效的 send_command_trans 参数：09";
    // Transaction data are single bytes, so 255 is the highest value.
    QTest::newRow("transaction range") << "send_command_trans(1, 256)" << "无效的 send_command_trans 参数：256";
    QTest::newRow("comparison beyond 64 bits") << "if (x == 0x1FFFFFFFFFFFFFFFF) { }"
                                               << "无效的本地变量比较：if (x == 0x1FFFFFFFFFFFFFFFF)";
    // This is 2^64, one more than the largest 64-bit mask.
    QTest::newRow("decimal mask beyond 64 bits") << "if ((x & 18446744073709551616) == 0) { }"
                                                 << "无效的本地变量比较：if ((x & 18446744073709551616) == 0)";
    // An unknown statement is cut to its first 80 characters in the message.
    QTest::newRow("long statement cut") << QString(100, QLatin1Char('z')) << QString(80, QLatin1Char('z'));
}

void TestDdMethodParsing::blockMessages()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    const QStringList lines = describeAll(body);
    // The search looks for the complete line, and a failure prints all steps, which shows what the
    // parser produced instead.
    QVERIFY2(lines.contains(QStringLiteral("Unsupported: ") + message), qPrintable(lines.join(QLatin1String(" / "))));
}

void TestDdMethodParsing::validationErrors_data()
{
    // validationError reports only the first refused step, in list order and with a fixed prefix.
    // For a runnable body it gives a null string.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << "" << "方法无可用语句";
    QTest::newRow("comments only") << "// nothing\n   // here" << "方法无可用语句";
    QTest::newRow("braces only") << " { } " << "方法无可用语句";
    QTest::newRow("NUL characters only") << QString(3, QChar(0)) << "方法无可用语句";
    QTest::newRow("runnable") << "int i; DELAY(0);" << QString();
    // The if holds step 0, ahead of the refused statement in its body, so its message wins
    // although the missing brace is noticed only at the end of the text.
    QTest::newRow("first in list order") << "if (status[0]) { x *= 2;" << "尚未支持语句：if 条件块未闭合：if (status[0])";
    // A do loop puts its check after the body, so the refused statement in the body comes first.
    QTest::newRow("loop check after its body") << "do { x *= 2; }" << "尚未支持语句：x *= 2";
    QTest::newRow("two brace groups") << "{ DELAY(1); } { DELAY(2); }" << "尚未支持语句：意外的 METHOD 块标记：{";
    // Bodies are read up to a fixed size; a longer one is refused before it is read.
    const QString statement = QStringLiteral("DELAY(0);");
    // The statement has 9 characters, and 524279 blanks bring the body to exactly 524288, which is
    // still accepted.
    QTest::newRow("at the size bound") << statement + QString(512 * 1024 - statement.size(), QLatin1Char(' '))
                                       << QString();
    // One more blank makes 524289, the first length refused.
    QTest::newRow("over the size bound") << statement + QString(512 * 1024 - statement.size() + 1, QLatin1Char(' '))
                                         << "方法正文过长：524289 个字符，上限 524288 个字符";
    // 60000 statements of 9 characters make 540000.
    QTest::newRow("many statements over the bound") << statement.repeated(60000)
                                                    << "方法正文过长：540000 个字符，上限 524288 个字符";
}

void TestDdMethodParsing::validationErrors()
{
    QFETCH(QString, body);
    QFETCH(QString, error);
    const QString result = DdMethodInterpreter::validationError(body);
    QCOMPARE(result, error);
    // QCOMPARE treats a null and an empty string as equal, so the null state that marks a runnable
    // body needs its own check.
    QCOMPARE(result.isNull(), error.isNull());
}

void TestDdMethodParsing::nestingIsBounded()
{
    // Opens the given number of ifs around one statement and closes them all, so only the depth
    // can make the body fail.
    const auto nestedIfs = [](int depth) {
        return QString(QStringLiteral("if (status[0]) { ")).repeated(depth) + QStringLiteral("DELAY(1);")
            + QString(QStringLiteral(" }")).repeated(depth);
    };
    QCOMPARE(DdMethodInterpreter::validationError(nestedIfs(256)), QString());

    const QStringList deeper = describeAll(nestedIfs(257));
    // One level past the limit, the depth message is in the list, but parsing stops there and
    // leaves the outer ifs unclosed. The outermost one is step 0, so validationError names it
    // instead.
    QVERIFY(deeper.contains(QStringLiteral("Unsupported: METHOD 块嵌套超过 256 层")));
    QCOMPARE(DdMethodInterpreter::validationError(nestedIfs(257)),
             QStringLiteral("尚未支持语句：if 条件块未闭合：if (status[0])"));

    // Hostile depths end with a message instead of exhausting the stack.
    QCOMPARE(DdMethodInterpreter::validationError(nestedIfs(20000)),
             QStringLiteral("尚未支持语句：if 条件块未闭合：if (status[0])"));
    // A do emits no step when it opens, so nothing stands ahead of the depth message and it is the
    // one reported.
    QCOMPARE(DdMethodInterpreter::validationError(QStringLiteral("do { ").repeated(20000)),
             QStringLiteral("尚未支持语句：METHOD 块嵌套超过 256 层"));
    const QString switches = QStringLiteral("switch (m) { case 1: ").repeated(5000);
    // A switch takes its step before its body, so the outermost one comes first and reports its
    // missing brace; the failed case is further down the list.
    QCOMPARE(DdMethodInterpreter::validationError(switches), QStringLiteral("尚未支持语句：switch 块未闭合"));
    QVERIFY(describeAll(switches).contains(QStringLiteral("Unsupported: switch case 解析失败")));
}

void TestDdMethodParsing::acknowledgeTexts_data()
{
    // The argument is what ACKNOWLEDGE was given, and the body is searched for the call that
    // filled such a variable.
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");

    // The blanks and the tab around the arguments of the second call must not keep its variable
    // from being found.
    const QString dictionaryBody = QStringLiteral("_get_dictionary_string(12, msg, 100); _get_dictionary_string (7 ,\tother , 1);");
    QTest::newRow("number") << "12" << QString() << "字典串 #12";
    QTest::newRow("negative number") << "-3" << QString() << "字典串 #-3";
    QTest::newRow("dictionary variable") << "msg" << dictionaryBody << "字典串 #12";
    QTest::newRow("second dictionary variable") << "other" << dictionaryBody << "字典串 #7";
    // Only the whole argument counts: neither m nor msg2 matches msg, and both come back
    // unchanged.
    QTest::newRow("prefix of a variable") << "m" << dictionaryBody << "m";
    QTest::newRow("longer name") << "msg2" << dictionaryBody << "msg2";
    // The argument is matched as text, comma included, and not split into two names.
    QTest::newRow("argument with a comma") << "a, b" << "_get_dictionary_string(5, a, b, 1)" << "字典串 #5";
    // The first call holds a, b and does not match, so the search must go on to the second call
    // and its number 6.
    QTest::newRow("argument with a comma, later call") << "a, c"
                                                       << "_get_dictionary_string(5, a, b, 1); _get_dictionary_string(6, a, c ,1)"
                                                       << "字典串 #6";
    // The order in the body decides, even though the later call would be the last to fill the
    // variable in a run.
    QTest::newRow("first call wins") << "msg" << "_get_dictionary_string(3, msg, 1); _get_dictionary_string(4, msg, 1)"
                                     << "字典串 #3";
    // Blanks inside the reference are removed from the result.
    QTest::newRow("literal reference") << "literal_string ( 5 )" << QString() << "literal_string(5)";
    // Only the reference is returned, and the text around it is dropped.
    QTest::newRow("literal reference inside") << "x + literal_string(9) + y" << QString() << "literal_string(9)";
    // The match is case-sensitive, so the capitals come back as given.
    QTest::newRow("capitals") << "LITERAL_STRING(5)" << QString() << "LITERAL_STRING(5)";
    QTest::newRow("quoted") << "\"|en|Press OK\"" << QString() << "\"|en|Press OK\"";
    // An empty argument gets a fixed default text, so the prompt is not blank.
    QTest::newRow("empty") << "" << QString() << "确认";
}

void TestDdMethodParsing::acknowledgeTexts()
{
    QFETCH(QString, argument);
    QFETCH(QString, body);
    QFETCH(QString, text);
    QCOMPARE(DdMethodInterpreter::resolveAcknowledgeText(argument, body), text);
}

QTEST_GUILESS_MAIN(TestDdMethodParsing)
#include "test_dd_method_parsing.moc"
