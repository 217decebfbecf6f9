/*
 * Checks the keys under which revisions, ids and names are looked up: the scope key of a revision
 * text, its numeric ordinal, the order of two revisions, the keys that join a scope with an id or
 * a name, and the joined key with its seeded hash. The numeric form runs through all of it: 01/03
 * is 0x00010003, so its scope key is 10003, and ids and names are joined behind that text. The
 * first slots compare single results from data tables; the last ones check properties, namely
 * equality of joined keys and their spread over a hash table.
 */
#include "dd_catalog.h"
#include "dd_revision_keys.h"
#include "dd_hostile_packages.h"

#include <QThread>
#include <QtTest>

#include <memory>

using namespace dd_internal;

// QtTest runs a slot once for each row of the slot with the same name and the ending _data. A
// failed check ends the slot for that row only, so a row cannot build on an earlier one.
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
    void joinedKeys_data();
    void joinedKeys();
    void craftedKeysSpread_data();
    void craftedKeysSpread();
};

namespace {

// Builds a key from a number of parts known only at run time. The length of a braced list is fixed
// when the code is compiled, so each length has its own case; with more than three parts the rest
// would be dropped. The strings behind `parts` must outlive the key.
DdJoinedKey joinedKey(QChar separator, const QStringList& parts, int numberAt, uint number)
{
    switch (parts.size()) {
    case 0:
        return DdJoinedKey(separator, {}, numberAt, number);
    case 1:
        return DdJoinedKey(separator, {parts.at(0)}, numberAt, number);
    case 2:
        return DdJoinedKey(separator, {parts.at(0), parts.at(1)}, numberAt, number);
    default:
        return DdJoinedKey(separator, {parts.at(0), parts.at(1), parts.at(2)}, numberAt, number);
    }
}

}  // namespace

// Two hexadecimal parts of at most FFFF become one 32-bit number with the first part in the upper
// 16 bits, written in lower-case hex without leading zeros: 0A/0C gives 0x000A000C, so a000c. The
// texts below that lack this form are only trimmed and lower-cased.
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
    // 10000 hex needs 17 bits. As a second part it would run into the bits of the first, and
    // 1/10000 could share a key with another revision, so both rows stay text.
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
    // Collects the wrong revisions instead of using QCOMPARE, whose bare return does not fit a
    // lambda with a result. It only reads `cases`, so both threads can run it at once.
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
    // `other` is written by the second thread and may be read only after wait() has returned true.
    QVERIFY(thread->wait(10000));
    QVERIFY2(here.isEmpty(), qPrintable(here.join(QLatin1Char(','))));
    QVERIFY2(other.isEmpty(), qPrintable(other.join(QLatin1Char(','))));
}

// Whether there is an ordinal is checked apart from its value, because 0/0 has the valid ordinal
// 0. The value column is not compared where numeric is false.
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
    // Equal revisions are asked both ways round: neither may count as newer, or an order built on
    // this would contradict itself.
    QTest::newRow("same revision, other spelling") << "01/03" << "1/3" << false;
    QTest::newRow("same revision, reversed") << "1/3" << "01/03" << false;
    QTest::newRow("hex 10/12 above 0A/0C") << "10/12" << "0A/0C" << true;
    // FFFF/0 is 0xFFFF0000 and 7FFF/FFFF is 0x7FFFFFFF. Read as signed 32-bit numbers, the first
    // would be negative and lose.
    QTest::newRow("unsigned comparison") << "FFFF/0" << "7FFF/FFFF" << true;
    QTest::newRow("unsigned comparison, reversed") << "7FFF/FFFF" << "FFFF/0" << false;
    QTest::newRow("text order ignores case") << "b" << "A" << true;
    QTest::newRow("text equal up to case") << "a" << "A" << false;
    QTest::newRow("text equal up to case, reversed") << "A" << "a" << false;
    // Both sides are text here, and 1 sorts before z. Were 10000/1 taken as a number, it would
    // beat the text and the answer would be true.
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
    // Chained QString::arg() calls would fill the %2 that came in with the revision; the expected
    // key still holds it.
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
    // Only the revision is folded to lower case, so names that differ in case get different keys.
    QTest::newRow("name keeps case") << "Summary" << "PV_Unit" << "summary" + us + "PV_Unit";
}

void TestDdRevisionKeys::nameKey()
{
    QFETCH(QString, revision);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(revisionNameKey(revision, name), key);
}

// Keys are equal when their joined texts are, however the parts were cut: a|b with c and a with
// b|c both read a|b|c. numberAt is the place of the number among the parts, and -1 leaves it out:
// x with 17 at place 1 reads x|17.
void TestDdRevisionKeys::joinedKeys_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("partsA");
    QTest::addColumn<int>("numberAtA");
    QTest::addColumn<QStringList>("partsB");
    QTest::addColumn<int>("numberAtB");
    QTest::addColumn<uint>("number");
    QTest::addColumn<bool>("equal");

    const QString us(QChar(0x1F));
    QTest::newRow("separator inside a part") << "|" << QStringList{"a|b", "c"} << -1 << QStringList{"a", "b|c"} << -1
                                             << 0u << true;
    QTest::newRow("unit separator inside a part") << us << QStringList{"a", us + "b"} << -1
                                                  << QStringList{"a" + us, "b"} << -1 << 0u << true;
    QTest::newRow("number as its digits") << "|" << QStringList{"x"} << 1 << QStringList{"x", "17"} << -1 << 17u << true;
    QTest::newRow("number first") << us << QStringList{"k", "n"} << 0 << QStringList{"17", "k", "n"} << -1 << 17u
                                  << true;
    QTest::newRow("empty part") << "|" << QStringList{"a", "", "b"} << -1 << QStringList{"a", "b"} << -1 << 0u << false;
    QTest::newRow("separator moved") << "|" << QStringList{"ab", "c"} << -1 << QStringList{"a", "bc"} << -1 << 0u
                                     << false;
    QTest::newRow("other number") << "|" << QStringList{"x"} << 1 << QStringList{"x", "18"} << -1 << 17u << false;
}

void TestDdRevisionKeys::joinedKeys()
{
    QFETCH(QString, separator);
    QFETCH(QStringList, partsA);
    QFETCH(int, numberAtA);
    QFETCH(QStringList, partsB);
    QFETCH(int, numberAtB);
    QFETCH(uint, number);
    QFETCH(bool, equal);
    const DdJoinedKey a = joinedKey(separator.at(0), partsA, numberAtA, number);
    const DdJoinedKey b = joinedKey(separator.at(0), partsB, numberAtB, number);
    QCOMPARE(a == b, equal);
    QCOMPARE(a.text() == b.text(), equal);
    QCOMPARE(a.hash(), qHash(a, QHashSeed::globalSeed()));
    // Equal keys must hash alike under the same seed, or a QSet would miss them. Unequal keys are
    // not checked for different hashes, since a collision is allowed.
    if (equal) {
        QCOMPARE(a.hash(), b.hash());
        QCOMPARE(qHash(a, 12345), qHash(b, 12345));
    }
}

// Keys whose names were made so that the hash the keys once had, a hash without a seed, ends in
// the same 24 bits for all of them: under the process's seed they spread over the slots of a
// table as any keys do, and each table keeps them all apart.
void TestDdRevisionKeys::craftedKeysSpread_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("before");  // the parts before the name
    QTest::addColumn<bool>("withNumber");      // the id follows the name

    const QString us(QChar(0x1F));
    QTest::newRow("revision name key") << us << QStringList{"10003"} << false;
    QTest::newRow("symbol identity") << us << QStringList{"variable"} << true;
    QTest::newRow("object key") << "|" << QStringList{"summary", "variable"} << true;
}

void TestDdRevisionKeys::craftedKeysSpread()
{
    QFETCH(QString, separator);
    QFETCH(QStringList, before);
    QFETCH(bool, withNumber);
    constexpr int kKeys = 512;
    constexpr quint32 kTarget = 0x123456;
    const QChar sep = separator.at(0);

    QStringList names;
    // The old hash covers the whole key, so each name is made for the exact text before and after
    // it, its own id included. The stem is n and the index padded to 64 digits.
    for (int i = 0; i < kKeys; ++i) {
        const QString after = withNumber ? sep + QString::number(1000 + i) : QString();
        const QString name = ddHostileNameOfOldHash(QStringLiteral("n%1").arg(i, 64, 10, QLatin1Char('0')),
                                                    before.join(sep) + sep, after, kTarget);
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(i)));
        names.append(name);
    }
    // The keys view the texts of `names` and `before`, which stay as they are.
    std::vector<DdJoinedKey> keys;
    for (int i = 0; i < kKeys; ++i) {
        // `parts` ends with each turn, but its strings share their characters with those in
        // `names` and `before`, so the views in the key stay valid. The number goes behind the
        // last part, at index parts.size().
        QStringList parts = before;
        parts.append(names.at(i));
        keys.push_back(joinedKey(sep, parts, withNumber ? int(parts.size()) : -1, uint(1000 + i)));
    }

    // The sets count distinct values: 0xFFFFFF keeps the 24 bits that were made equal, 0xFFF the
    // 12 bits that choose one of 4096 slots. A fixed seed is checked beside the process's own,
    // which can differ from run to run.
    QSet<quint64> oldLowBits;
    QSet<size_t> seededSlots;
    QSet<size_t> otherSeedSlots;
    for (const DdJoinedKey& key : keys) {
        oldLowBits.insert(ddHostileOldJoinedHash(key.text()) & 0xFFFFFF);
        seededSlots.insert(key.hash() & 0xFFF);
        otherSeedSlots.insert(qHash(key, size_t(0x5EED5EED)) & 0xFFF);
    }
    // All of them shared their slot under the hash without a seed.
    QCOMPARE(oldLowBits.size(), 1);
    QCOMPARE(*oldLowBits.cbegin(), quint64(kTarget));
    // 512 random hashes take about 481 of 4 096 slots.
    QVERIFY2(seededSlots.size() >= 440, qPrintable(QString::number(seededSlots.size())));
    QVERIFY2(otherSeedSlots.size() >= 440, qPrintable(QString::number(otherSeedSlots.size())));

    QSet<DdJoinedKey> set;
    DdKeptRowsByKey kept(0);
    for (qsizetype i = 0; i < qsizetype(keys.size()); ++i) {
        set.insert(keys[size_t(i)]);
        // findOrAdd() answers -1 for a key it did not hold and gives it the next row, so row i
        // belongs to keys[i]. The loop after this one finds each key at its row again once all 512
        // are in.
        const qsizetype known = kept.findOrAdd(keys[size_t(i)].hash(),
                                               [&](qsizetype row) { return keys[size_t(row)] == keys[size_t(i)]; });
        QCOMPARE(known, qsizetype(-1));
    }
    QCOMPARE(set.size(), qsizetype(kKeys));
    for (qsizetype i = 0; i < qsizetype(keys.size()); ++i) {
        QCOMPARE(kept.find(keys[size_t(i)].hash(), [&](qsizetype row) { return keys[size_t(row)] == keys[size_t(i)]; }),
                 i);
    }
}

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestDdRevisionKeys)
#include "test_dd_revision_keys.moc"
