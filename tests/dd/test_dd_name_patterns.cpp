/*
 * Checks that DdNamePatternIndex reports the offset of the first complete pattern for a name, or
 * -1 when there is none. Qt Test runs firstPattern once for each row that firstPattern_data adds,
 * and the rows build most of their bytes with pattern(). The expected offsets are written by hand,
 * and where the rules allow, a plain byte search confirms them.
 */
#include "dd_name_patterns.h"
#include "dd_fixture_writer.h"

#include <QtTest>

using namespace dd_internal;

namespace {

// The length byte counts the closing zero as well, so "pv" becomes 39 03 70 76 00, five bytes.
QByteArray pattern(const QByteArray& name)
{
    return QByteArray(1, '\x39') + char(name.size() + 1) + name + '\0';
}

}  // namespace

class TestDdNamePatterns : public QObject
{
    Q_OBJECT

private slots:
    void firstPattern_data();
    void firstPattern();
};

void TestDdNamePatterns::firstPattern_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("followedBy");
    QTest::addColumn<qsizetype>("first");

    const QByteArray pv = pattern("pv");
    QTest::newRow("first of two") << QByteArray("xx") + pv + "y" + pv << QByteArray("pv") << QByteArray() << qsizetype(2);
    QTest::newRow("at the very start") << pv << QByteArray("pv") << QByteArray() << qsizetype(0);
    // The pattern of "pv_x" takes 1 + 1 + 4 + 1 = 7 bytes, so the match for "pv" starts at 7.
    QTest::newRow("longer name with the same start") << pattern("pv_x") + pv << QByteArray("pv") << QByteArray()
                                                     << qsizetype(7);
    // The explicit size keeps the zero byte in the data.
    QTest::newRow("wrong length byte") << QByteArray("\x39\x04pv\x00", 5) << QByteArray("pv") << QByteArray()
                                       << qsizetype(-1);
    QTest::newRow("no closing zero") << QByteArray("\x39\x03pvx", 5) << QByteArray("pv") << QByteArray() << qsizetype(-1);
    QTest::newRow("cut at the end") << pv.left(4) << QByteArray("pv") << QByteArray() << qsizetype(-1);
    // followedBy is a set of accepted bytes, not a sequence: 05 rules out the pattern at 0, while
    // 43 accepts the one at 5 + 1 = 6.
    QTest::newRow("next byte wanted and wrong") << pv + '\x05' + pv + '\x43' << QByteArray("pv") << QByteArray("\x03\x43")
                                                << qsizetype(6);
    QTest::newRow("next byte wanted, none left") << pv << QByteArray("pv") << QByteArray("\x03\x43") << qsizetype(-1);
    // 39 04 39 02 41 00: the pattern of the name "9 02 A" holds the pattern of "A".
    QTest::newRow("overlapping: inner") << QByteArray("\x39\x04\x39\x02\x41\x00", 6) << QByteArray("A") << QByteArray()
                                        << qsizetype(2);
    QTest::newRow("overlapping: outer") << QByteArray("\x39\x04\x39\x02\x41\x00", 6) << QByteArray("\x39\x02\x41", 3)
                                        << QByteArray() << qsizetype(0);
    // The longest name that counts: its length byte is 127, while a name of 127 bytes would need
    // 128.
    QTest::newRow("126 bytes") << QByteArray(3, '\0') + pattern(QByteArray(126, 'n')) << QByteArray(126, 'n')
                               << QByteArray() << qsizetype(3);
    QTest::newRow("127 bytes are never a pattern") << pattern(QByteArray(127, 'n')) << QByteArray(127, 'n')
                                                   << QByteArray() << qsizetype(-1);
    QTest::newRow("empty name") << QByteArray("\x39\x01\x00", 3) << QByteArray() << QByteArray() << qsizetype(-1);
}

void TestDdNamePatterns::firstPattern()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, followedBy);
    QFETCH(qsizetype, first);

    const DdNamePatternIndex index(data, {name, "other"}, followedBy);
    QCOMPARE(index.first(name), first);
    // A search of the data finds the same first pattern when no next byte is asked for.
    if (followedBy.isEmpty() && !name.isEmpty() && name.size() <= 126)
        QCOMPARE(data.indexOf(pattern(name)), first);
    // Names that were not asked for are not kept.
    QCOMPARE(DdNamePatternIndex(data, {"other"}, followedBy).first(name), qsizetype(-1));
}

QTEST_GUILESS_MAIN(TestDdNamePatterns)
#include "test_dd_name_patterns.moc"
