// Numeric METHOD expressions, single literals, and the conditions of comparison steps as runs see
// them.

#include "dd_method_interpreter.h"

#include <QtTest>

#include <cmath>

namespace {

// Only x has a value. Rows that use y or X rely on those names being absent.
QHash<QString, double> localsWithX()
{
    return {{QStringLiteral("x"), 2.0}};
}

} // namespace

// Qt Test runs each slot that has a _data partner once per row of that partner's table;
// nestingIsBounded has no table and runs once.
class TestDdMethodExpressions : public QObject
{
    Q_OBJECT

private slots:
    void evaluates_data();
    void evaluates();
    void refuses_data();
    void refuses();
    void syntaxOnlyMode_data();
    void syntaxOnlyMode();
    void nestingIsBounded();
    void readsLiterals_data();
    void readsLiterals();
    void conditionsInRuns_data();
    void conditionsInRuns();
};

void TestDdMethodExpressions::evaluates_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<double>("expected");

    QTest::newRow("precedence") << "1 + 2 * 3" << 7.0;
    QTest::newRow("parentheses") << "(1 + 2) * 3" << 9.0;
    // Grouping from the right would give 2 - (3 - 4) = 3.
    QTest::newRow("left to right") << "2 - 3 - 4" << -5.0;
    // 64 >> 2 is 16 and 16 >> 1 is 8; grouping from the right would give 64 >> 1 = 32.
    QTest::newRow("shifts left to right") << "64 >> 2 >> 1" << 8.0;
    // 6 & 3 is 2 and 2 ^ 8 is 10. Taking the xor first would give 6 & 11 = 2.
    QTest::newRow("and before xor") << "6 & 3 ^ 8" << 10.0;
    QTest::newRow("unary chain") << "+-+3" << -3.0;
    QTest::newRow("double minus") << "- -3" << 3.0;
    // The complement is read back as a signed number, unlike the shift results below.
    QTest::newRow("complement") << "~0" << -1.0;
    QTest::newRow("remainder") << "7 % 3" << 1.0;
    // The remainder takes the sign of the dividend: -7 is -2 * 3 - 1.
    QTest::newRow("remainder truncates") << "-7 % 3" << -1.0;
    QTest::newRow("division") << "1 / 4" << 0.25;
    // A shift result is read as unsigned, so setting bit 63 gives plus 2^63 and not a negative
    // number.
    QTest::newRow("shift to 2^63") << "1 << 63" << 9223372036854775808.0;
    // -1 has all 64 bits set; moving them right by 60 with zeros coming in leaves four ones, which
    // is 15.
    QTest::newRow("logical right shift") << "-1 >> 60" << 15.0;
    // 2^64 - 1 has no exact double, so both the result and the expected literal round to 2^64.
    QTest::newRow("all ones") << "-1 << 0" << 18446744073709551615.0;
    QTest::newRow("hex xor") << "0x10 ^ 1" << 17.0;
    QTest::newRow("hex any case") << "0XfF" << 255.0;
    QTest::newRow("sixteen hex digits") << "0xFFFFFFFFFFFFFFFF" << 18446744073709551615.0;
    QTest::newRow("points") << ".5 + 1." << 1.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("signed exponent") << "1E+2" << 100.0;
    QTest::newRow("local") << "x + 1" << 3.0;
    QTest::newRow("single or") << "x | 1" << 3.0;
    QTest::newRow("single and") << "x & 3" << 2.0;
    QTest::newRow("tabs and no-break spaces") << QStringLiteral("\t1\u00A0+\t2 ") << 3.0;
}

void TestDdMethodExpressions::evaluates()
{
    QFETCH(QString, expression);
    QFETCH(double, expected);
    // Starts as false, so the test passes only if the call itself reports success.
    bool ok = false;
    // The false argument asks for real evaluation with the given locals; syntaxOnlyMode passes
    // true.
    const double value = evaluateNumericExpression(expression, localsWithX(), false, &ok);
    QVERIFY2(ok, qPrintable(expression));
    QCOMPARE(value, expected);
}

void TestDdMethodExpressions::refuses_data()
{
    QTest::addColumn<QString>("expression");

    // Complement and remainder work on whole numbers, so a fraction is refused instead of being
    // cut to an integer.
    QTest::newRow("complement of a fraction") << "~1.5";
    QTest::newRow("remainder of a fraction") << "7.5 % 2";
    QTest::newRow("remainder by zero") << "5 % 0";
    QTest::newRow("division by zero") << "5 / 0";
    // Minus zero compares equal to zero, so it is refused as a divisor too.
    QTest::newRow("division by minus zero") << "5 / -0";
    // The left side is -2^63, the least signed 64-bit value. Its remainder by -1 is undefined in
    // C++, so it has to be refused before the operation runs.
    QTest::newRow("remainder overflow") << "(0 - 9223372036854775807 - 1) % -1";
    QTest::newRow("shift by 64") << "1 << 64";
    QTest::newRow("negative shift") << "1 << -1";
    // 2^63 is allowed as the result of a shift, but as an operand of xor it is outside the signed
    // 64-bit range.
    QTest::newRow("2^63 as operand") << "(1 << 63) ^ 0";
    QTest::newRow("0x alone") << "0x";
    QTest::newRow("0x and blank") << "0x 1";
    QTest::newRow("0x1G") << "0x1G";
    // Seventeen digits with a leading 1 need 65 bits.
    QTest::newRow("seventeen hex digits") << "0x1FFFFFFFFFFFFFFFF";
    QTest::newRow("dangling exponent") << "1e";
    QTest::newRow("huge exponent") << "1e999";
    QTest::newRow("overflow") << "1e308 * 10";
    QTest::newRow("names are case-sensitive") << "X + 1";
    QTest::newRow("unassigned local") << "y + 1";
    // The expression grammar has no comparisons or assignments, so text is left over after x and
    // the whole input fails.
    QTest::newRow("comparison") << "x < 1";
    QTest::newRow("assignment") << "x = 1";
    QTest::newRow("call") << "f(1)";
    QTest::newRow("name after number") << "1a";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("missing closing parenthesis") << "(1 + 2";
    QTest::newRow("extra closing parenthesis") << "1 + 2)";
    QTest::newRow("missing operand") << "1 +";
    QTest::newRow("logical and") << "1 && 1";
    QTest::newRow("logical or") << "1 || 1";
    QTest::newRow("split shift") << "1 < < 2";
}

void TestDdMethodExpressions::refuses()
{
    QFETCH(QString, expression);
    // Starts as true, so the refusal must clear it; the returned value must be 0.0 as well.
    bool ok = true;
    QCOMPARE(evaluateNumericExpression(expression, localsWithX(), false, &ok), 0.0);
    QVERIFY2(!ok, qPrintable(expression));
}

void TestDdMethodExpressions::syntaxOnlyMode_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    // Names need no value in this mode and count as 0, so y + 1 gives 1.
    QTest::newRow("unassigned name") << "y + 1" << true << 1.0;
    // A zero divisor is accepted here, because the value of a name is not known yet; the result is
    // then 0.
    QTest::newRow("division by zero") << "y / 0" << true << 0.0;
    QTest::newRow("remainder by zero") << "y % 0" << true << 0.0;
    QTest::newRow("complement") << "~y" << true << 0.0;
    QTest::newRow("non-ASCII name") << QStringLiteral("温度1 * 2") << true << 0.0;
    // Skipping value checks on names does not excuse an overflow: 1e308 * 10 exceeds the double
    // range and stays an error.
    QTest::newRow("overflow of literals") << "1e308 * 10" << false << 0.0;
    QTest::newRow("text left over") << "y < 1" << false << 0.0;
    QTest::newRow("missing operand") << "y -" << false << 0.0;
}

void TestDdMethodExpressions::syntaxOnlyMode()
{
    QFETCH(QString, expression);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // Starts as the opposite of the expected flag, so a call that leaves it untouched fails in
    // both kinds of row.
    bool ok = !valid;
    QCOMPARE(evaluateNumericExpression(expression, QHash<QString, double>(), true, &ok), value);
    QCOMPARE(ok, valid);
}

void TestDdMethodExpressions::nestingIsBounded()
{
    // 255 levels of parentheses or prefix operators are evaluated; deeper nesting fails instead
    // of exhausting the stack, also at 100 000 levels.
    bool ok = false;
    QCOMPARE(evaluateNumericExpression(QString(255, QLatin1Char('(')) + "7" + QString(255, QLatin1Char(')')),
                                       {}, false, &ok),
             7.0);
    QVERIFY(ok);
    // 255 is an odd number of minus signs, so the result is negative.
    QCOMPARE(evaluateNumericExpression(QString(255, QLatin1Char('-')) + "7", {}, false, &ok), -7.0);
    QVERIFY(ok);

    // The two expressions with 256 levels sit just past the limit, and the ones with 100 000 would
    // overflow the stack if each level recursed without a bound.
    const QStringList deep = {QString(100000, QLatin1Char('(')) + "1" + QString(100000, QLatin1Char(')')),
                              QString(100000, QLatin1Char('-')) + "1", QString(100000, QLatin1Char('~')) + "1",
                              QString(256, QLatin1Char('(')) + "1" + QString(256, QLatin1Char(')')),
                              QString(256, QLatin1Char('-')) + "1"};
    for (const QString& expression : deep) {
        for (bool syntaxOnly : {false, true}) {
            // Set again for each call, since the previous refusal left it false.
            ok = true;
            QCOMPARE(evaluateNumericExpression(expression, {}, syntaxOnly, &ok), 0.0);
            QVERIFY(!ok);
        }
    }
    // A long flat expression is no nesting.
    QString flat = QStringLiteral("1");
    // One leading 1 and 20000 additions give 20001.
    for (int i = 0; i < 20000; ++i)
        flat += QStringLiteral(" + 1");
    QCOMPARE(evaluateNumericExpression(flat, {}, false, &ok), 20001.0);
    QVERIFY(ok);
}

void TestDdMethodExpressions::readsLiterals_data()
{
    // The value column is what the output holds afterwards, also on refusal: mostly 0, but
    // infinity for the text inf, which is refused all the same.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<double>("value");

    QTest::newRow("negative hex with blanks") << " -0x1F " << true << -31.0;
    QTest::newRow("positive hex") << "+0X10" << true << 16.0;
    QTest::newRow("decimal") << "-1.5" << true << -1.5;
    QTest::newRow("0x alone") << "0x" << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << qInf();
    QTest::newRow("1e999") << "1e999" << false << 0.0;
}

void TestDdMethodExpressions::readsLiterals()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(double, value);
    // No row expects 12345, so the comparison below proves that the output is written even when
    // the text is refused.
    double result = 12345;
    QCOMPARE(parseNumericValue(text, &result), read);
    QCOMPARE(result, value);
}

void TestDdMethodExpressions::conditionsInRuns_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");

    // The message shows which way the condition went: the first text belongs to a run ended by
    // process_abort(), the second to a run that reached the end of the body.
    const QString entered = QStringLiteral("方法 M 已按 DD 流程结束");
    const QString skipped = QStringLiteral("方法 M 执行完成");
    // 499 is 0x1F3, and its bits under 0xF0 are 0xF0, which is 240.
    QTest::newRow("masked equal")
        << "x = 499; if ((x & 0xF0) == 240) { process_abort(); }" << true << entered;
    // -1 is masked as a 64-bit pattern of all ones, so its low eight bits are 255.
    QTest::newRow("negative masked")
        << "x = -1; if ((x & 0xFF) == 255) { process_abort(); }" << true << entered;
    QTest::newRow("mask of sixty-four bits")
        << "x = 5; if ((x & 0xFFFFFFFFFFFFFFFF) == 5) { process_abort(); }" << true << entered;
    // x is 2^63, too large for a signed 64-bit integer, so the mask must be applied to the
    // unsigned pattern.
    QTest::newRow("above 2^63 as unsigned")
        << "x = 1 << 63; if ((x & 0x8000000000000000) != 0) { process_abort(); }" << true << entered;
    QTest::newRow("plain comparison false") << "x = 2; if (x > 2) { process_abort(); }" << true << skipped;
    // The body runs three times, and the value of x carries over into the if that follows.
    QTest::newRow("do-while counting") << "x = 0; do { x += 1; } while (x != 3); if (x == 3) { process_abort(); }"
                                     << true << entered;
    QTest::newRow("unassigned local") << "if (x == 1) { process_abort(); }" << false
                                      << "METHOD 本地变量 x 尚未赋值";
    // No local is read here: the loop body runs once, the constant 0 ends the loop, and
    // process_abort() is reached.
    QTest::newRow("constant condition ignores locals") << "do { DELAY(0); } while (0); process_abort();" << true
                                                       << entered;
    // Values without a 64-bit pattern cannot be masked: the run stops instead of guessing.
    QTest::newRow("masked beyond 2^64") << "x = 1e20; if ((x & 0xFF) == 0) { process_abort(); }" << false
                                        << "METHOD 本地变量 x 的值 1e+20 无法按位掩码比较";
    // -1e19 is below -2^63, about -9.22e18. The loop body runs once before the condition is
    // checked and the run fails.
    QTest::newRow("masked below -2^63") << "x = -1e19; do { DELAY(0); } while ((x & 1) == 0);" << false
                                        << "METHOD 本地变量 x 的值 -1e+19 无法按位掩码比较";
}

void TestDdMethodExpressions::conditionsInRuns()
{
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    DdMethodInterpreter interpreter;
    // The spy must be connected before start, because the run has already finished when start
    // returns, as the count check right after it shows.
    QSignalSpy finished(&interpreter, &DdMethodInterpreter::finished);
    DdMethod method;
    // The name appears in the two completion messages, so it must match the M in the expected
    // texts.
    method.name = QStringLiteral("M");
    method.body = body;
    interpreter.start(method);
    QCOMPARE(finished.size(), 1);
    // The signal carries the success flag first and the message second.
    QCOMPARE(finished.first().at(0).toBool(), ok);
    QCOMPARE(finished.first().at(1).toString(), message);
}

QTEST_GUILESS_MAIN(TestDdMethodExpressions)
#include "test_dd_method_expressions.moc"
