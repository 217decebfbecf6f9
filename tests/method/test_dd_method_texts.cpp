// Runtime texts of METHOD statements: quoted literals, language tags, enclosing parentheses and
// dictionary references, with and without the host's text lookup.

#include "dd_method_interpreter.h"
#include "dd_method_internal.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// The acknowledgement text as one search of the body per argument would find it: the first
// _get_dictionary_string(n, argument, ...) anywhere in the body, blanks allowed around the parts.
QString searchedAcknowledgeText(const QString& argument, const QString& body)
{
    // A decimal argument is settled before the body is looked at, so "12" gives dictionary text 12
    // whatever calls the body holds.
    bool isNumber = false;
    const int number = argument.toInt(&isNumber, 10);
    if (isNumber)
        return QStringLiteral("字典串 #%1").arg(number);
    // The argument is escaped because it may hold parentheses or other pattern characters and must
    // match letter for letter. The comma demanded after it makes it end where a call argument
    // ends: "a" does not match a call that goes on with "ab,".
    const QRegularExpression dictAssign(QStringLiteral("_get_dictionary_string[ \\t\\n\\r\\f\\v]*\\([ \\t\\n\\r\\f\\v]*(\\d+)"
                                                       "[ \\t\\n\\r\\f\\v]*,[ \\t\\n\\r\\f\\v]*%1[ \\t\\n\\r\\f\\v]*,")
                                            .arg(QRegularExpression::escape(argument)));
    // The match is the leftmost one, so of several fitting calls the first in the body wins.
    const QRegularExpressionMatch match = dictAssign.match(body);
    if (match.hasMatch())
        return QStringLiteral("字典串 #%1").arg(match.captured(1));
    // With an empty body there is no call to find, which leaves only the resolver's own fallback
    // for the argument.
    return DdMethodInterpreter::resolveAcknowledgeText(argument, QString());
}

// K calls of _get_dictionary_string and K acknowledgements whose arguments share the text before
// their first comma.
QString sharedPrefixBody(int count)
{
    QString body;
    // Both %1 places take the same k, so each call number belongs to exactly one argument. For a
    // count of 3 the body has six statements: the calls at 0 to 2, the acknowledgements at 3 to 5.
    for (int k = 0; k < count; ++k)
        body += QStringLiteral("_get_dictionary_string(%1, prompt, part_%1, 100);\n").arg(k);
    for (int k = 0; k < count; ++k)
        body += QStringLiteral("ACKNOWLEDGE(prompt, part_%1);\n").arg(k);
    return body;
}

// Returns the work one resolver reports after answering all the arguments, or -1 as soon as one
// text is wrong. Callers must check for a positive result before comparing two counts.
qint64 sharedPrefixWork(int count)
{
    const QString body = sharedPrefixBody(count);
    DdAcknowledgeTextResolver resolver(body);
    for (int k = 0; k < count; ++k) {
        if (resolver.resolve(QStringLiteral("prompt, part_%1").arg(k)) != QStringLiteral("字典串 #%1").arg(k))
            return -1;
    }
    return resolver.work();
}

} // namespace

// Qt Test finds the private slots by name and runs a test once for each row that the slot of the
// same name with _data supplies. Each row gets a fresh interpreter or resolver.
class TestDdMethodTexts : public QObject
{
    Q_OBJECT

private slots:
    void resolvesRuntimeTexts_data();
    void resolvesRuntimeTexts();
    void withoutTextLookup_data();
    void withoutTextLookup();
    void deepParenthesesInOnePass();
    void dictionaryArgumentsWithCommas_data();
    void dictionaryArgumentsWithCommas();
    void sharedPrefixesResolveInLinearWork();
    void repeatedCallsStopAtTheWorkBound();
};

void TestDdMethodTexts::resolvesRuntimeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("parentheses and quotes") << "  ( \"Press OK\" )  " << "Press OK";
    // The raw literal passes a backslash and an n as two characters; the expected side holds a
    // real line feed.
    QTest::newRow("line feed") << R"("first\nsecond")" << "first\nsecond";
    QTest::newRow("tab") << R"("a\tb")" << "a\tb";
    QTest::newRow("escaped quote") << R"("say \"hi\"")" << "say \"hi\"";
    // The second backslash pairs with the n: the result is a, one backslash, a line feed, b.
    // Compare the next row but one comment below, where a doubled backslash before c becomes a
    // single one.
    QTest::newRow("doubled backslash before n") << R"("a\\nb")" << "a\\\nb";
    QTest::newRow("carriage return and backslash") << R"("a\rb\\c")" << "a\rb\\c";
    QTest::newRow("language tag") << "\"|en|Message\"" << "Message";
    QTest::newRow("region tag") << QStringLiteral("\"|zh-CN|你好\"") << QStringLiteral("你好");
    QTest::newRow("tag in the middle") << "\"a|en|b\"" << "a|en|b";
    QTest::newRow("blank after the tag") << "\"|en| x\"" << " x";
    QTest::newRow("empty literal") << "\"\"" << "";
    QTest::newRow("tag only") << "\"|en|\"" << "";
    QTest::newRow("dictionary text") << "literal_string(7)" << "Seven";
    QTest::newRow("dictionary text in parentheses") << "( literal_string ( 7 ) )" << "Seven";
    // The lookup gives only blanks for 8, which counts as no text, so the reference itself stays.
    QTest::newRow("blank dictionary text") << "literal_string(8)" << "literal_string(8)";
    QTest::newRow("capitals") << "LITERAL_STRING(7)" << "LITERAL_STRING(7)";
    // 99999999999 does not fit a 32-bit int, so the reference is left as written.
    QTest::newRow("beyond int") << "literal_string(99999999999)" << "literal_string(99999999999)";
    // The first parenthesis closes before the end, so the outer two are not a pair and nothing is
    // stripped.
    QTest::newRow("two groups") << "(a)(b)" << "(a)(b)";
    // The string never ends, so the last parenthesis belongs to it and closes nothing.
    QTest::newRow("unterminated string") << "(\"abc)" << "(\"abc)";
    QTest::newRow("parenthesis inside a string") << "(\"a)b\")" << "a)b";
    // A backslash keeps the quote from opening a string, so the parentheses still pair. What is
    // left is no quoted literal, and its backslash survives.
    QTest::newRow("escaped quote outside a string") << "(a\\\")" << "a\\\"";
    QTest::newRow("empty parentheses") << "()" << "";
    QTest::newRow("plain text") << "  plain text " << "plain text";
    QTest::newRow("bare number") << " 12 " << "12";
}

void TestDdMethodTexts::resolvesRuntimeTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, resolved);
    DdMethodInterpreter interpreter;
    // The blanks around Seven show that looked-up text is trimmed; any other number yields a blank
    // text.
    interpreter.setTextLookup([](int number) {
        return number == 7 ? QStringLiteral("  Seven ") : QStringLiteral("   ");
    });
    QCOMPARE(interpreter.resolveRuntimeText(text), resolved);
}

void TestDdMethodTexts::withoutTextLookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("reference") << "literal_string(7)" << "literal_string(7)";
    // Stripping the parentheses does not depend on the lookup, and the blanks inside the reference
    // are kept.
    QTest::newRow("reference in parentheses") << "( literal_string ( 7 ) )" << "literal_string ( 7 )";
    QTest::newRow("literal") << "\"|en|Done\"" << "Done";
}

void TestDdMethodTexts::withoutTextLookup()
{
    QFETCH(QString, text);
    QFETCH(QString, resolved);
    const DdMethodInterpreter interpreter;
    QCOMPARE(interpreter.resolveRuntimeText(text), resolved);
}

void TestDdMethodTexts::deepParenthesesInOnePass()
{
    // 100 000 pairs around a literal resolve like one pair, and a text whose outer pair closes
    // early keeps all of them; neither is stripped pair by pair.
    DdMethodInterpreter interpreter;
    const int depth = 100000;
    QCOMPARE(interpreter.resolveRuntimeText(QString(depth, QLatin1Char('(')) + QStringLiteral(" \"|en|Deep\" ")
                                            + QString(depth, QLatin1Char(')'))),
             QStringLiteral("Deep"));
    // The first parenthesis closes at the second character, so the nested pairs after it do not
    // enclose the whole text.
    const QString early = QStringLiteral("()") + QString(depth, QLatin1Char('(')) + QString(depth, QLatin1Char(')'));
    QCOMPARE(interpreter.resolveRuntimeText(early), early);
    const QString spaced = QStringLiteral("( ").repeated(depth) + QStringLiteral("x") + QStringLiteral(" )").repeated(depth);
    QCOMPARE(interpreter.resolveRuntimeText(spaced), QStringLiteral("x"));
}

void TestDdMethodTexts::dictionaryArgumentsWithCommas_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");

    // Call order matters: "a, b" also fits calls 3 and 5, but call 2 comes first. Blanks inside an
    // argument count as written, so "a,b" fits only call 4.
    const QString calls = QStringLiteral(
        "_get_dictionary_string(1, msg, 100);\n"
        "_get_dictionary_string(2, a, b, 100);\n"
        "_get_dictionary_string( 3 ,  a, b  , c,100);\n"
        "_get_dictionary_string(4, a,b, 100);\n"
        "_get_dictionary_string(5, a, b, c , d);\n"
        "_get_dictionary_string(6, x, , 100);\n");
    QTest::newRow("no comma") << calls << "msg" << "字典串 #1";
    QTest::newRow("one comma, the first call") << calls << "a, b" << "字典串 #2";
    QTest::newRow("two commas") << calls << "a, b  , c" << "字典串 #3";
    QTest::newRow("blanks as written") << calls << "a,b" << "字典串 #4";
    QTest::newRow("three commas") << calls << "a, b, c" << "字典串 #5";
    QTest::newRow("an empty argument") << calls << "x," << "字典串 #6";
    // In call 5 the d is followed by a closing parenthesis, not a comma, so the argument comes
    // back unchanged.
    QTest::newRow("past the call's arguments") << calls << "a, b, c , d" << "a, b, c , d";
    QTest::newRow("no call goes on so") << calls << "a, c" << "a, c";
    QTest::newRow("more commas than any call") << calls << "a, b, c , d, 100, e" << "a, b, c , d, 100, e";
    QTest::newRow("no call at all") << QStringLiteral("ACKNOWLEDGE(a, b);") << "a, b" << "a, b";
    QTest::newRow("a call without a comma after it") << QStringLiteral("_get_dictionary_string(7, a") << "a" << "a";
    QTest::newRow("a call inside another")
        << QStringLiteral("_get_dictionary_string(8, _get_dictionary_string(9, m, 1), 2);") << "m" << "字典串 #9";
    // The argument itself starts with a call. It fits what follows "8, " in the outer call, up to
    // the comma after m.
    QTest::newRow("the outer one of them")
        << QStringLiteral("_get_dictionary_string(8, _get_dictionary_string(9, m, 1), 2);")
        << "_get_dictionary_string(9, m" << "字典串 #8";
}

void TestDdMethodTexts::dictionaryArgumentsWithCommas()
{
    QFETCH(QString, body);
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QCOMPARE(DdMethodInterpreter::resolveAcknowledgeText(argument, body), expected);
    // Holds the plain search to the same expected text, since the loop below relies on it as the
    // reference.
    QCOMPARE(searchedAcknowledgeText(argument, body), expected);
    // One resolver for many arguments gives what one search per argument gives.
    DdAcknowledgeTextResolver resolver(body);
    // The arguments go from three commas to none to one, so a longer one answered earlier must not
    // change a shorter one.
    for (const QString& other : {QStringLiteral("a, b, c , d"), QStringLiteral("a"), QStringLiteral("a, b")})
        QCOMPARE(resolver.resolve(other), searchedAcknowledgeText(other, body));
    QCOMPARE(resolver.resolve(argument), expected);
}

void TestDdMethodTexts::sharedPrefixesResolveInLinearWork()
{
    // Every argument shares its text before the first comma with every call: the work follows the
    // size of the body, not the number of calls times the number of arguments.
    const int count = 500;
    const qint64 work = sharedPrefixWork(count);
    const qint64 fourTimes = sharedPrefixWork(4 * count);
    QVERIFY(work > 0);
    QVERIFY(fourTimes > 0);
    // Four times the calls should cost about four times the work; 5 leaves room for the longer
    // numbers, while calls times arguments would give about 16.
    QVERIFY2(fourTimes <= 5 * work, qPrintable(QStringLiteral("%1 then %2").arg(work).arg(fourTimes)));
    QVERIFY(fourTimes <= 4 * sharedPrefixBody(4 * count).size());

    // The parse of such a body takes the texts from the calls.
    const QList<DdMethodInterpreter::Step> steps = DdMethodInterpreter::parseSteps(sharedPrefixBody(3));
    QCOMPARE(steps.size(), 6);
    // Step 4 is the second acknowledgement, k = 1, after three calls.
    QCOMPARE(steps.at(4).kind, int(DdMethodInterpreter::Acknowledge));
    QCOMPARE(steps.at(4).text, QStringLiteral("字典串 #1"));
}

void TestDdMethodTexts::repeatedCallsStopAtTheWorkBound()
{
    // Calls that each hold the next ones among their arguments, and an argument that repeats them
    // thousands of times: following it call by call would cost the number of calls times its
    // length. The search stops at its bound and the statement is refused.
    const int calls = 3000;
    const QString call = QStringLiteral("_get_dictionary_string(1, a, x), ");
    // From the first call in the body the argument agrees through the 2999 calls after it and
    // fails only at the 0. Summed over all starts, at 33 characters a call, that is roughly 150
    // million characters, against a body of about 198 000.
    const QString argument = QStringLiteral("a, x), ") + call.repeated(calls) + QStringLiteral("a");
    const QString body = QStringLiteral("v = (") + call.repeated(calls) + QStringLiteral("0);\nACKNOWLEDGE(")
                         + argument + QStringLiteral(");\n");

    const qint64 limit = 4 * body.size();
    DdAcknowledgeTextResolver resolver(body, limit);
    // A null string marks the stopped search; an argument that merely fits no call comes back as
    // its own text.
    QVERIFY(resolver.resolve(argument).isNull());
    // The bound may be overrun by the step in progress, here by at most two body lengths.
    QVERIFY2(resolver.work() <= limit + 2 * body.size(), qPrintable(QString::number(resolver.work())));

    const QList<DdMethodInterpreter::Step> steps = DdMethodInterpreter::parseSteps(body);
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(1).kind, int(DdMethodInterpreter::Unsupported));
    QVERIFY2(steps.at(1).text.startsWith(QStringLiteral("ACKNOWLEDGE 参数解析超过安全上限：")), qPrintable(steps.at(1).text.left(80)));
}

QTEST_GUILESS_MAIN(TestDdMethodTexts)
#include "test_dd_method_texts.moc"
