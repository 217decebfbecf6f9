// The shared byte readers at the edges of their buffer, and the hexadecimal digit texts.

#include "hart_bytes.h"

#include <QTest>

#include <climits>
#include <limits>

// Pins down how the shared byte readers behave at the edges of a buffer and how numbers turn into
// hexadecimal digits. A slot whose name ends in _data fills a table, and Qt Test runs the slot of
// the same name once per row. That slot fetches the columns by name, so names and types must agree
// in both. The slots share no state, and their order does not matter.
class TestHartBytes : public QObject
{
    Q_OBJECT

private slots:
    void bigEndianReaders_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<qsizetype>("offset");
        QTest::addColumn<quint32>("value");

        // Over the five bytes 01 02 03 04 05: a reader whose bytes do not all lie inside reads 0,
        // never the bytes that are there.
        QTest::newRow("16 at start") << 16 << qsizetype(0) << quint32(0x0102);
        // Offset 3 plus two bytes ends on index 4, the last one. One step further only 05 is left,
        // and the next row expects 0 rather than 0x05.
        QTest::newRow("16 ending on the last byte") << 16 << qsizetype(3) << quint32(0x0405);
        QTest::newRow("16 one past") << 16 << qsizetype(4) << quint32(0);
        QTest::newRow("24 ending on the last byte") << 24 << qsizetype(2) << quint32(0x030405);
        QTest::newRow("24 one past") << 24 << qsizetype(3) << quint32(0);
        QTest::newRow("32 ending on the last byte") << 32 << qsizetype(1) << quint32(0x02030405);
        QTest::newRow("32 one past") << 32 << qsizetype(2) << quint32(0);
        QTest::newRow("32 at the end") << 32 << qsizetype(5) << quint32(0);
        QTest::newRow("16 negative") << 16 << qsizetype(-1) << quint32(0);
        QTest::newRow("24 far beyond") << 24 << qsizetype(INT_MAX) << quint32(0);
        // Adding four to this offset overflows the signed type, so a bounds check written as
        // offset + 4 <= size could let it through.
        QTest::newRow("32 at the largest offset") << 32 << std::numeric_limits<qsizetype>::max() << quint32(0);
    }

    void bigEndianReaders()
    {
        QFETCH(int, width);
        QFETCH(qsizetype, offset);
        QFETCH(quint32, value);

        const QByteArray bytes = QByteArray::fromHex("0102030405");
        // Any width other than 16 or 24 goes to be32, so a mistyped width in a row would test the
        // wrong reader.
        const quint32 read = width == 16 ? be16(bytes, offset) : width == 24 ? be24(bytes, offset) : be32(bytes, offset);
        QCOMPARE(read, value);
    }

    void bigEndianReadersAreUnsigned()
    {
        // Each byte has its top bit set: read through a signed char, FE would sign-extend and
        // overwrite the higher bytes with ones.
        const QByteArray bytes = QByteArray::fromHex("FFFEFDFC");
        QCOMPARE(be16(bytes, 0), quint32(0xFFFE));
        QCOMPARE(be24(bytes, 1), quint32(0xFEFDFC));
        QCOMPARE(be32(bytes, 0), quint32(0xFFFEFDFC));
        QCOMPARE(byteAt(bytes, 3), quint8(0xFC));
    }

    void hexDigitTexts_data()
    {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");

        QTest::newRow("padded") << quint64(0xA) << 2 << QStringLiteral("0A") << QStringLiteral("0a");
        QTest::newRow("zero") << quint64(0) << 4 << QStringLiteral("0000") << QStringLiteral("0000");
        // The width is a minimum, since cutting to four digits would show another number.
        QTest::newRow("wider than the width keeps every digit")
            << quint64(0x1ABCD) << 4 << QStringLiteral("1ABCD") << QStringLiteral("1abcd");
        QTest::newRow("no width") << quint64(0) << 0 << QStringLiteral("0") << QStringLiteral("0");
        QTest::newRow("64 bits") << ~quint64(0) << 16 << QStringLiteral("FFFFFFFFFFFFFFFF")
                                 << QStringLiteral("ffffffffffffffff");
    }

    void hexDigitTexts()
    {
        QFETCH(quint64, value);
        QFETCH(int, width);
        QFETCH(QString, upper);
        QFETCH(QString, lower);

        QCOMPARE(hexDigits(value, width), upper);
        QCOMPARE(lowerHexDigits(value, width), lower);
    }
};

QTEST_GUILESS_MAIN(TestHartBytes)
#include "test_hart_bytes.moc"
