// Runtime texts of METHOD statements: quoted literals, language tags, enclosing parentheses and
// dictionary references, with and without the host's text lookup.

#include "dd_method_interpreter.h"

#include <QtTest>

class TestDdMethodTexts : public QObject
{
    Q_OBJECT

private slots:
    void resolvesRuntimeTexts_data();
    void resolvesRuntimeTexts();
    void withoutTextLookup_data();
    void withoutTextLookup();
    void deepParenthesesInOnePass();
};

void TestDdMethodTexts::resolvesRuntimeTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("parentheses and quotes") << "  ( \"Press OK\" )  " << "Press OK";
    QTest::newRow("line feed") << R"("first\nsecond")" << "first\nsecond";
    QTest::newRow("tab") << R"("a\tb")" << "a\tb";
    QTest::newRow("escaped quote") << R"("say \"hi\"")" << "say \"hi\"";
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
    QTest::newRow("blank dictionary text") << "literal_string(8)" << "literal_string(8)";
    QTest::newRow("capitals") << "LITERAL_STRING(7)" << "LITERAL_STRING(7)";
    QTest::newRow("beyond int") << "literal_string(99999999999)" << "literal_string(99999999999)";
    QTest::newRow("two groups") << "(a)(b)" << "(a)(b)";
    QTest::newRow("unterminated string") << "(\"abc)" << "(\"abc)";
    QTest::newRow("parenthesis inside a string") << "(\"a)b\")" << "a)b";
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
    const QString early = QStringLiteral("()") + QString(depth, QLatin1Char('(')) + QString(depth, QLatin1Char(')'));
    QCOMPARE(interpreter.resolveRuntimeText(early), early);
    const QString spaced = QStringLiteral("( ").repeated(depth) + QStringLiteral("x") + QStringLiteral(" )").repeated(depth);
    QCOMPARE(interpreter.resolveRuntimeText(spaced), QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(TestDdMethodTexts)
#include "test_dd_method_texts.moc"
