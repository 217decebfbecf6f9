#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QThread>
#include <QtTest>

#include <memory>

using namespace dd_internal;

class TestDdRevisionKeys : public QObject
{
    Q_OBJECT

private slots:
    void scopeKey_data();
    void scopeKey();
    void scopeKeyAfterOtherRevisions();
    void ordinal_data();
    void ordinal();
    void newer_data();
    void newer();
    void idKey_data();
    void idKey();
    void nameKey_data();
    void nameKey();
};

void TestDdRevisionKeys::scopeKey_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("key");

    QTest::newRow("two digits") << "01/03" << "10003";
    QTest::newRow("one digit") << "1/3" << "10003";
    QTest::newRow("upper-case hex") << "0A/0C" << "a000c";
    QTest::newRow("lower-case hex") << "0a/0c" << "a000c";
    QTest::newRow("decimal-looking is hex") << "10/12" << "100012";
    QTest::newRow("zero") << "0/0" << "0";
    QTest::newRow("largest") << "FFFF/FFFF" << "ffffffff";
    QTest::newRow("padded word") << "  Summary \t" << "summary";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("three parts") << "1/2/3" << "1/2/3";
    QTest::newRow("first part too large") << "10000/1" << "10000/1";
    QTest::newRow("second part too large") << "1/10000" << "1/10000";
    QTest::newRow("not hex") << "x/1" << "x/1";
    QTest::newRow("empty second part") << "01/" << "01/";
    QTest::newRow("negative part") << "-1/2" << "-1/2";
    QTest::newRow("word with upper case") << "Rev B" << "rev b";
}

void TestDdRevisionKeys::scopeKey()
{
    QFETCH(QString, revision);
    QFETCH(QString, key);
    QCOMPARE(ddRevisionScopeKey(revision), key);
}

// The last key of each thread is remembered: asked in turns, on two threads, for texts that differ
// only in case, blanks or emptiness, every answer is still that of its own text.
void TestDdRevisionKeys::scopeKeyAfterOtherRevisions()
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("01/03"), QStringLiteral("10003")}, {QStringLiteral("1/3"), QStringLiteral("10003")},
        {QStringLiteral("Rev B"), QStringLiteral("rev b")}, {QStringLiteral("rev b "), QStringLiteral("rev b")},
        {QString(), QString()},                             {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("01/04"), QStringLiteral("10004")}, {QStringLiteral("01/03"), QStringLiteral("10003")},
    };
    const auto askInTurns = [&cases]() {
        QStringList wrong;
        for (int round = 0; round < 3; ++round) {
            for (const auto& [revision, key] : cases) {
                if (ddRevisionScopeKey(revision) != key)
                    wrong.append(revision);
            }
        }
        return wrong;
    };
    QStringList other;
    std::unique_ptr<QThread> thread(QThread::create([&]() { other = askInTurns(); }));
    thread->start();
    const QStringList here = askInTurns();
    QVERIFY(thread->wait(10000));
    QVERIFY2(here.isEmpty(), qPrintable(here.join(QLatin1Char(','))));
    QVERIFY2(other.isEmpty(), qPrintable(other.join(QLatin1Char(','))));
}

void TestDdRevisionKeys::ordinal_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<quint32>("value");

    QTest::newRow("01/03") << "01/03" << true << quint32(0x10003);
    QTest::newRow("FFFF/FFFF") << "FFFF/FFFF" << true << quint32(0xFFFFFFFFu);
    QTest::newRow("0/0") << "0/0" << true << quint32(0);
    QTest::newRow("summary") << "summary" << false << quint32(0);
    QTest::newRow("empty") << "" << false << quint32(0);
    QTest::newRow("10000/1") << "10000/1" << false << quint32(0);
    QTest::newRow("1/2/3") << "1/2/3" << false << quint32(0);
}

void TestDdRevisionKeys::ordinal()
{
    QFETCH(QString, revision);
    QFETCH(bool, numeric);
    QFETCH(quint32, value);

    const std::optional<quint32> ordinal = revisionOrdinal(revision);
    QCOMPARE(ordinal.has_value(), numeric);
    if (numeric) {
        QCOMPARE(*ordinal, value);
        // For every text with an ordinal, the scope key is that ordinal in hexadecimal.
        QCOMPARE(ddRevisionScopeKey(revision), QString::number(value, 16));
    }
}

void TestDdRevisionKeys::newer_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("aIsNewer");

    QTest::newRow("higher DD revision") << "01/04" << "01/03" << true;
    QTest::newRow("lower DD revision") << "01/03" << "01/04" << false;
    QTest::newRow("numeric beats text") << "01/03" << "summary" << true;
    QTest::newRow("text loses to numeric") << "summary" << "01/03" << false;
    QTest::newRow("numeric beats empty") << "0/0" << "" << true;
    QTest::newRow("same revision, other spelling") << "01/03" << "1/3" << false;
    QTest::newRow("same revision, reversed") << "1/3" << "01/03" << false;
    QTest::newRow("hex 10/12 above 0A/0C") << "10/12" << "0A/0C" << true;
    QTest::newRow("unsigned comparison") << "FFFF/0" << "7FFF/FFFF" << true;
    QTest::newRow("unsigned comparison, reversed") << "7FFF/FFFF" << "FFFF/0" << false;
    QTest::newRow("text order ignores case") << "b" << "A" << true;
    QTest::newRow("text equal up to case") << "a" << "A" << false;
    QTest::newRow("text equal up to case, reversed") << "A" << "a" << false;
    QTest::newRow("too large part is text") << "10000/1" << "zzz" << false;
}

void TestDdRevisionKeys::newer()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, aIsNewer);
    QCOMPARE(revisionKeyIsNewer(a, b), aIsNewer);
}

void TestDdRevisionKeys::idKey_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("key");

    const QString us(QChar(0x1F));
    QTest::newRow("numeric revision") << "01/03" << 7u << "10003" + us + "7";
    QTest::newRow("empty revision") << "" << 16385u << us + "16385";
    QTest::newRow("largest id") << "0A/0C" << 4294967295u << "a000c" + us + "4294967295";
    QTest::newRow("placeholder in revision") << " R%2 " << 3u << "r%2" + us + "3";
}

void TestDdRevisionKeys::idKey()
{
    QFETCH(QString, revision);
    QFETCH(uint, id);
    QFETCH(QString, key);
    QCOMPARE(revisionIdKey(revision, id), key);
}

void TestDdRevisionKeys::nameKey_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    const QString us(QChar(0x1F));
    QTest::newRow("numeric revision") << "1/3" << "pressure" << "10003" + us + "pressure";
    QTest::newRow("empty revision") << "" << "x" << us + "x";
    QTest::newRow("name with placeholders") << "01/03" << "x%1y%2" << "10003" + us + "x%1y%2";
    QTest::newRow("revision with placeholder") << "%1" << "%2" << "%1" + us + "%2";
    QTest::newRow("name keeps case") << "Summary" << "PV_Unit" << "summary" + us + "PV_Unit";
}

void TestDdRevisionKeys::nameKey()
{
    QFETCH(QString, revision);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(revisionNameKey(revision, name), key);
}

QTEST_GUILESS_MAIN(TestDdRevisionKeys)
#include "test_dd_revision_keys.moc"
