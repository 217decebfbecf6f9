// The verdicts on METHOD bodies of one package: each METHOD is checked once, a METHOD is known by
// its revision, name and body, and the default check is the interpreter's.

#include "dd_method_interpreter.h"
#include "dd_method_validation.h"
#include "dd_test_catalog.h"

#include <QtTest>

namespace {

DdMethod method(const QString& revision, const QString& name, const QString& body)
{
    DdMethod m = ddTestMethod(revision, name, {});
    m.body = body;
    return m;
}

}  // namespace

class TestDdMethodValidation : public QObject
{
    Q_OBJECT

private slots:
    void eachMethodIsCheckedOnce()
    {
        QStringList checked;
        DdMethodValidations validations([&checked](const QString& body) {
            checked.append(body);
            return body.startsWith(QStringLiteral("bad")) ? QStringLiteral("尚未支持语句：%1").arg(body) : QString();
        });
        const DdMethod good = method("03/01", "zero_trim", "DELAY(0);");
        const DdMethod bad = method("03/01", "loop_test", "bad body");

        for (int round = 0; round < 3; ++round) {
            QCOMPARE(validations.validationError(good), QString());
            QCOMPARE(validations.validationError(bad), QStringLiteral("尚未支持语句：bad body"));
        }
        // A copy of the record, and the same text held apart, are the same METHOD.
        DdMethod apart = good;
        apart.body = QString::fromUtf8(good.body.toUtf8());
        QCOMPARE(validations.validationError(apart), QString());
        QCOMPARE(checked, (QStringList{"DELAY(0);", "bad body"}));

        // Another body under the same name and revision, the same body under another revision or
        // name: each its own verdict.
        QCOMPARE(validations.validationError(method("03/01", "zero_trim", "bad twin")), QStringLiteral("尚未支持语句：bad twin"));
        QCOMPARE(validations.validationError(good), QString());
        validations.validationError(method("03/02", "zero_trim", "DELAY(0);"));
        validations.validationError(method("03/01", "zero_trim_2", "DELAY(0);"));
        QCOMPARE(checked, (QStringList{"DELAY(0);", "bad body", "bad twin", "DELAY(0);", "DELAY(0);"}));

        validations.clear();
        validations.validationError(good);
        QCOMPARE(checked.size(), 6);
    }

    void theDefaultCheckIsTheInterpreters_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("supported") << "DELAY(0);\nsend(1);";
        QTest::newRow("unsupported statement") << "x *= 2;";
        QTest::newRow("empty") << "";
    }

    void aRunTakesTheStepsOfTheVerdict();
    void aKnownVerdictIsToldWithoutACheck();
    void keptStepsAreBoundInBytes();

    void theDefaultCheckIsTheInterpreters()
    {
        QFETCH(QString, body);
        const DdMethodValidations validations;
        QCOMPARE(validations.validationError(method("03/01", "m", body)), DdMethodInterpreter::validationError(body));
    }
};


void TestDdMethodValidation::aRunTakesTheStepsOfTheVerdict()
{
    const DdMethodValidations validations;
    const DdMethod good = method("03/01", "m", "DELAY(0);\nsend(1);");
    QCOMPARE(validations.validationError(good), QString());
    const DdMethodInterpreter::ParsedBody first = validations.parsedBody(good);
    const DdMethodInterpreter::ParsedBody again = validations.parsedBody(good);
    QVERIFY(first.read);
    QCOMPARE(first.steps.size(), 2);
    QCOMPARE(first.error, QString());
    // The steps read for the verdict, not a second reading of the body.
    QVERIFY(first.steps.constData() == again.steps.constData());

    // A body asked for first by a run gets the same verdict as a preview would.
    const DdMethod bad = method("03/01", "b", "x *= 2;");
    QCOMPARE(validations.parsedBody(bad).error, QStringLiteral("尚未支持语句：x *= 2"));
    QCOMPARE(validations.validationError(bad), QStringLiteral("尚未支持语句：x *= 2"));

    // Past the bound of kept bodies the steps go and the verdicts stay; a run reads the body anew.
    // (Bodies of 400 000 characters each, within the size a METHOD may have.)
    constexpr qsizetype pieceChars = 400000;
    for (qsizetype kept = 0, piece = 0; kept <= DdMethodValidations::kKeptParsedCharacters; kept += pieceChars, ++piece) {
        const QString large = QStringLiteral("//%1").arg(piece) + QString(pieceChars, QLatin1Char('c'))
                              + QStringLiteral("\nDELAY(0);");
        QCOMPARE(validations.validationError(method("03/01", "big", large)), QString());
    }
    QCOMPARE(validations.validationError(good), QString());
    const DdMethodInterpreter::ParsedBody reread = validations.parsedBody(good);
    QVERIFY(reread.read);
    QVERIFY(reread.steps.constData() != first.steps.constData());
    QCOMPARE(reread.steps.size(), 2);
}

void TestDdMethodValidation::aKnownVerdictIsToldWithoutACheck()
{
    int checks = 0;
    DdMethodValidations validations([&checks](const QString& body) {
        ++checks;
        return body == QStringLiteral("bad") ? QStringLiteral("尚未支持语句：bad") : QString();
    });
    const DdMethod bad = method("03/01", "b", "bad");
    QString error = QStringLiteral("untouched");
    QVERIFY(!validations.knownValidationError(bad, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QCOMPARE(checks, 0);
    QCOMPARE(validations.validationError(bad), QStringLiteral("尚未支持语句：bad"));
    QVERIFY(validations.knownValidationError(bad, &error));
    QCOMPARE(error, QStringLiteral("尚未支持语句：bad"));
    // Another body under the same name is not known.
    QVERIFY(!validations.knownValidationError(method("03/01", "b", "good"), &error));
    QCOMPARE(checks, 1);
}

void TestDdMethodValidation::keptStepsAreBoundInBytes()
{
    // A body of many short statements, within the size a METHOD may have, whose steps take more
    // bytes than the kept steps may: its verdict stays, its steps go, and a run reads it anew.
    QString many;
    while (many.size() < 240000)
        many += QStringLiteral("a=1;");
    const DdMethod large = method("03/01", "many", many);
    const DdMethodInterpreter::ParsedBody parsed = DdMethodInterpreter::parseBody(many);
    QCOMPARE(parsed.error, QString());
    QVERIFY(parsed.body.size() < DdMethodValidations::kKeptParsedCharacters);
    QVERIFY(DdMethodValidations::parsedBytes(parsed) > DdMethodValidations::kKeptParsedBytes);

    const DdMethodValidations validations;
    const DdMethod good = method("03/01", "m", "DELAY(0);\nsend(1);");
    const DdMethodInterpreter::ParsedBody small = validations.parsedBody(good);
    QCOMPARE(validations.validationError(large), QString());
    const DdMethodInterpreter::ParsedBody first = validations.parsedBody(large);
    const DdMethodInterpreter::ParsedBody again = validations.parsedBody(large);
    QCOMPARE(first.steps.size(), parsed.steps.size());
    QCOMPARE(first.error, QString());
    QVERIFY(first.steps.constData() != again.steps.constData());
    // What was kept before stays kept.
    QVERIFY(validations.parsedBody(good).steps.constData() == small.steps.constData());
}

QTEST_GUILESS_MAIN(TestDdMethodValidation)
#include "test_dd_method_validation.moc"
