/*
 * Checks the codec that turns HART field values into bytes and back: packed ASCII text, big-endian
 * integers of a chosen width, and single and double precision floats. In the table-driven cases a
 * _data function lists inputs with their expected results, and the function of the same stem runs
 * once per row. Short and out-of-range float reads use direct calls instead, because there the
 * success flag matters as much as the value. The cases also pin down what empty, cut-off, negative
 * and oversized arguments give.
 */
#include "hart_value_codec.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// fromHex skips characters that are not hex digits, so a mistyped constant does not fail here but
// yields other bytes. Zero bytes are written as the text 00 and therefore do not end the C string
// early.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data is not a test
// itself: it fills the table for the slot named without that ending, so the two must be renamed
// together. Because the class is declared in a .cpp file, its moc output has to be included at the
// end.
class TestHartCommandValueCodec : public QObject
{
    Q_OBJECT

private slots:
    void packsAscii_data();
    void packsAscii();
    void unpacksAscii_data();
    void unpacksAscii();
    void packedAsciiRoundTrips();

    void writesBigEndianIntegers_data();
    void writesBigEndianIntegers();
    void readsBigEndianIntegers_data();
    void readsBigEndianIntegers();

    void writesFloats_data();
    void writesFloats();
    void readsFloats();
    void readsDoubles();
};

void TestHartCommandValueCodec::packsAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<QByteArray>("expected");

    // Each character gives its low six bits: A, B and C are 1, 2 and 3, a space is 0x20. The bits
    // 000001 000010 000011 100000 make 04 20 E0. Six bytes hold eight characters, so the rest is
    // filled with spaces, four of which pack to 82 08 20.
    QTest::newRow("lower case counts as capitals") << QStringLiteral("abc") << 6 << hex("0420E0820820");
    QTest::newRow("empty text is all spaces") << QString() << 6 << hex("820820820820");
    QTest::newRow("four characters") << QStringLiteral("ABCD") << 3 << hex("0420C4");
    QTest::newRow("leading and trailing blanks kept") << QStringLiteral(" A ") << 3 << hex("801820");
    // Five bytes hold one whole group of three. E would start a second group, so it is dropped,
    // and the two spare bytes are zero rather than packed spaces.
    QTest::newRow("bytes after the last whole group stay 0") << QStringLiteral("ABCDE") << 5 << hex("0420C40000");
    QTest::newRow("fewer than three bytes") << QStringLiteral("AB") << 2 << hex("0000");
    QTest::newRow("no bytes") << QStringLiteral("AB") << 0 << QByteArray();
    QTest::newRow("negative byte count") << QStringLiteral("AB") << -3 << QByteArray();
    QTest::newRow("characters beyond the groups ignored") << QStringLiteral("ABCDEFGH") << 3 << hex("0420C4");
    QTest::newRow("grave accent becomes a space") << QStringLiteral("`AAA") << 3 << hex("801041");
    // The low six bits of a tab are 001001, which is the code of I. Characters outside the table
    // must therefore be replaced before the bits are cut.
    QTest::newRow("control becomes a space") << QStringLiteral("\tAAA") << 3 << hex("801041");
    QTest::newRow("Latin-1 letter becomes a space") << QStringLiteral("\u00E9AAA") << 3 << hex("801041");
    // U+0131 has the low byte 0x31, the digit 1, and Unicode upper-cases it to I. The expected
    // space rules out both shortcuts.
    QTest::newRow("unit above 0xFF becomes a space") << QStringLiteral("\u0131AAA") << 3 << hex("801041");
    QTest::newRow("underscore and at sign") << QStringLiteral("_@_@") << 3 << hex("7C07C0");
}

void TestHartCommandValueCodec::packsAscii()
{
    QFETCH(QString, text);
    QFETCH(int, byteCount);
    QFETCH(QByteArray, expected);
    QCOMPARE(encodePackedAscii(text, byteCount), expected);
}

void TestHartCommandValueCodec::unpacksAscii_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one group") << hex("0420C4") << 0 << 3 << QStringLiteral("ABCD");
    // The second group C3 18 20 unpacks to 0, 1 and two spaces. Packing pads with spaces, so
    // trailing blanks in the original text cannot be told from padding and are dropped.
    QTest::newRow("trailing blanks removed") << hex("414B71C31820") << 0 << 6 << QStringLiteral("PT-101");
    QTest::newRow("leading blank kept") << hex("812048") << 0 << 3 << QStringLiteral(" RAH");
    QTest::newRow("incomplete group ignored") << hex("0420C4") << 0 << 2 << QString();
    QTest::newRow("count clipped to the data") << hex("0420C4") << 0 << 6 << QStringLiteral("ABCD");
    QTest::newRow("offset") << hex("FF0420C4") << 1 << 3 << QStringLiteral("ABCD");
    QTest::newRow("all blanks") << hex("820820820820") << 0 << 6 << QString();
    // A negative offset gives no text; it is not moved up to 0, where ABCD could be read.
    QTest::newRow("negative offset") << hex("0420C4") << -1 << 3 << QString();
    QTest::newRow("offset past the end") << hex("0420C4") << 3 << 3 << QString();
    QTest::newRow("huge count") << hex("0420C4") << 0 << std::numeric_limits<int>::max() << QStringLiteral("ABCD");
    // Adding count to this offset would overflow an int, so the bounds check must not depend on
    // that sum.
    QTest::newRow("huge offset") << hex("0420C4") << std::numeric_limits<int>::max() << 3 << QString();
}

void TestHartCommandValueCodec::unpacksAscii()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(decodePackedAscii(bytes, offset, count), expected);
}

void TestHartCommandValueCodec::packedAsciiRoundTrips()
{
    // Every character the code table holds survives a round trip at every position of a group.
    QString all;
    for (char16_t unit = 0x20; unit <= 0x5F; ++unit) {
        all.append(QChar(unit));
    }
    all.append(QStringLiteral("X"));  // a non-blank end, so no trailing blank is removed
    // The 65 characters need (65 + 3) / 4 = 17 groups, or 51 bytes. These hold 68 characters, and
    // decoding has to remove the three padding spaces while keeping the blank at the start.
    const QByteArray bytes = encodePackedAscii(all, 3 * ((all.size() + 3) / 4));
    QCOMPARE(decodePackedAscii(bytes, 0, bytes.size()), all);
}

void TestHartCommandValueCodec::writesBigEndianIntegers_data()
{
    QTest::addColumn<bool>("isSigned");
    // One signed column serves both kinds of row; isSigned picks the function under test.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("two bytes") << false << qint64(0x1234) << 2 << hex("1234");
    QTest::newRow("cut to the low byte") << false << qint64(0x1234) << 1 << hex("34");
    QTest::newRow("three bytes") << false << qint64(16777215) << 3 << hex("FFFFFF");
    QTest::newRow("no bytes") << false << qint64(5) << 0 << QByteArray();
    QTest::newRow("negative count") << false << qint64(5) << -2 << QByteArray();
    // Bytes beyond the eight of the value go in front: zeros for unsigned values, copies of the
    // sign for signed ones, as the -2 row with ten bytes shows.
    QTest::newRow("wider than eight bytes") << false << qint64(0x0102030405060708) << 10
                                            << hex("00000102030405060708");
    QTest::newRow("all 64 bits") << false << qint64(-1) << 8 << hex("FFFFFFFFFFFFFFFF");
    QTest::newRow("signed minus two") << true << qint64(-2) << 2 << hex("FFFE");
    QTest::newRow("signed minus two, one byte") << true << qint64(-2) << 1 << hex("FE");
    QTest::newRow("signed sign-extends a wide field") << true << qint64(-2) << 10 << hex("FFFFFFFFFFFFFFFFFFFE");
    QTest::newRow("signed positive wide field") << true << qint64(5) << 10 << hex("00000000000000000005");
    QTest::newRow("signed minimum") << true << std::numeric_limits<qint64>::min() << 8 << hex("8000000000000000");
}

void TestHartCommandValueCodec::writesBigEndianIntegers()
{
    QFETCH(bool, isSigned);
    QFETCH(qint64, value);
    QFETCH(int, byteCount);
    QFETCH(QByteArray, expected);
    // The cast wraps modulo 2^64, which is how the -1 row reaches the unsigned writer as eight FF
    // bytes.
    const QByteArray bytes = isSigned ? signedToBE(value, byteCount) : unsignedToBE(quint64(value), byteCount);
    QCOMPARE(bytes, expected);
}

void TestHartCommandValueCodec::readsBigEndianIntegers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint64>("unsignedValue");
    QTest::addColumn<qint64>("signedValue");

    QTest::newRow("empty") << QByteArray() << quint64(0) << qint64(0);
    QTest::newRow("one byte positive") << hex("7F") << quint64(127) << qint64(127);
    // The sign comes from the top bit of the field, not of a 64-bit value: 0x80 in one byte is 128
    // - 256 = -128.
    QTest::newRow("one byte negative") << hex("80") << quint64(128) << qint64(-128);
    QTest::newRow("two bytes") << hex("FFFE") << quint64(0xFFFE) << qint64(-2);
    QTest::newRow("three bytes") << hex("123456") << quint64(0x123456) << qint64(0x123456);
    QTest::newRow("eight bytes") << hex("FFFFFFFFFFFFFFFE") << quint64(0xFFFFFFFFFFFFFFFEull) << qint64(-2);
    // AA and BB are dropped before the sign is taken. The first byte that counts is 01, so the
    // signed value stays positive although AA has its top bit set.
    QTest::newRow("ten bytes: last eight count") << hex("AABB0102030405060708") << quint64(0x0102030405060708ull)
                                                 << qint64(0x0102030405060708ll);
}

void TestHartCommandValueCodec::readsBigEndianIntegers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint64, unsignedValue);
    QFETCH(qint64, signedValue);
    QCOMPARE(unsignedFromBE(bytes), unsignedValue);
    QCOMPARE(signedFromBE(bytes), signedValue);
}

void TestHartCommandValueCodec::writesFloats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("single");
    QTest::addColumn<QByteArray>("doublePrecision");

    // The values here are exact in single precision, so widening the float back to double
    // reproduces them. A value such as 0.1 would fail that comparison.
    QTest::newRow("1.5") << 1.5 << hex("3FC00000") << hex("3FF8000000000000");
    QTest::newRow("zero") << 0.0 << hex("00000000") << hex("0000000000000000");
    QTest::newRow("minus two") << -2.0 << hex("C0000000") << hex("C000000000000000");
    QTest::newRow("100") << 100.0 << hex("42C80000") << hex("4059000000000000");
}

void TestHartCommandValueCodec::writesFloats()
{
    QFETCH(double, value);
    QFETCH(QByteArray, single);
    QFETCH(QByteArray, doublePrecision);
    QCOMPARE(floatToBE(float(value)), single);
    QCOMPARE(doubleToBE(value), doublePrecision);

    bool ok = false;
    QCOMPARE(double(floatFromBE(single, 0, &ok)), value);
    QVERIFY(ok);
    QCOMPARE(doubleFromBE(doublePrecision, 0, &ok), value);
    QVERIFY(ok);
}

void TestHartCommandValueCodec::readsFloats()
{
    bool ok = false;
    QCOMPARE(floatFromBE(hex("AA3FC00000"), 1, &ok), 1.5f);
    QVERIFY(ok);

    // The flag is set to true before each read that must fail, so a false afterwards can only come
    // from the call.
    ok = true;
    QCOMPARE(floatFromBE(hex("3FC000"), 0, &ok), 0.0f);
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(floatFromBE(hex("3FC00000"), 1, &ok), 0.0f);
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(floatFromBE(hex("3FC00000"), -1, &ok), 0.0f);
    QVERIFY(!ok);
    ok = true;
    // The offset plus four bytes would overflow an int; the read has to fail without forming that
    // sum.
    QCOMPARE(floatFromBE(hex("3FC00000"), std::numeric_limits<int>::max(), &ok), 0.0f);
    QVERIFY(!ok);
    QCOMPARE(floatFromBE(QByteArray(), 0, nullptr), 0.0f);

    // NaN is not equal to itself, hence the check with isnan. NaN and infinity are complete
    // readings, so the flag reports whether the bytes were there, not whether the number is
    // finite.
    QVERIFY(std::isnan(floatFromBE(hex("7FC00000"), 0, &ok)));
    QVERIFY(ok);
    QVERIFY(std::isinf(floatFromBE(hex("7F800000"), 0, &ok)));
    QVERIFY(ok);
}

void TestHartCommandValueCodec::readsDoubles()
{
    bool ok = true;
    QCOMPARE(doubleFromBE(hex("3FF80000000000"), 0, &ok), 0.0);
    QVERIFY(!ok);
    QCOMPARE(doubleFromBE(hex("003FF8000000000000"), 1, &ok), 1.5);
    QVERIFY(ok);
    // Offset -8 plus eight bytes ends at 0, which lies within the data, so checking the end alone
    // would let this read through. The null flag pointer must be accepted as well.
    QCOMPARE(doubleFromBE(hex("3FF8000000000000"), -8, nullptr), 0.0);
}

QTEST_GUILESS_MAIN(TestHartCommandValueCodec)
#include "test_hart_command_value_codec.moc"
