/*
 * Checks how texts typed for a list of DD fields become the bytes of a HART request, and which
 * inputs are refused with which message. A field gives type, size, offset and an optional bit mask
 * with a shift; encodeHartRequestPayload takes the texts by position, and either returns the whole
 * payload with an empty error or returns no bytes with a message. The same rows run once with an
 * error string and once with a null pointer. Further tests cover the start text of an input, which
 * must itself be encodable, and the size calculation, which has to work in 64 bits because offsets
 * and sizes can be as large as an int.
 */
#include "hart_command.h"
#include "hart_command_internal.h"

#include <QTest>

#include <limits>

namespace {

using Fields = QList<HartCommandField>;

// Adjacent literals such as "000000" "FFFFFF" are joined before decoding, so rows can split the
// expected bytes by field.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The defaults describe a plain field: offset -1 places it after the fields before it, and mask 0
// means that it fills its bytes and is no bit field.
HartCommandField field(const QString& name, const QString& type, int byteSize, int byteOffset = -1,
                       quint64 bitMask = 0, int bitShift = 0)
{
    HartCommandField f;
    f.name = name;
    f.type = type;
    f.byteSize = byteSize;
    f.byteOffset = byteOffset;
    f.bitMask = bitMask;
    f.bitShift = bitShift;
    return f;
}

// The message builders repeat the full wording, so the rows check names, limits and the typed text
// exactly. The three texts go in with one arg call, so a percent sign in the typed text is not
// taken for a placeholder.
QString unreadable(const QString& name, const QString& type, const QString& text)
{
    return QStringLiteral("字段 %1（%2）的输入无法解析：%3").arg(name, type, text);
}

QString outOfBytes(const QString& name, const QString& type, int bytes, const QString& text)
{
    return QStringLiteral("字段 %1（%2）的输入超出 %3 字节的取值范围：%4").arg(name, type).arg(bytes).arg(text);
}

QString notFinite(const QString& name, const QString& type, const QString& text)
{
    return QStringLiteral("字段 %1（%2）的输入不是有限数值：%3").arg(name, type, text);
}

QString badDate(const QString& name, const QString& type, const QString& text)
{
    return QStringLiteral("字段 %1（%2）的输入不是 1900-2155 年的 YYYY-MM-DD 日期：%3").arg(name, type, text);
}

// The limit is the mask shifted down: mask F0 with shift 4 gives 15.
QString bitRange(const QString& name, const QString& value, quint64 limit)
{
    return QStringLiteral("字段 %1 值 %2 超出位域范围 0~%3").arg(name, value).arg(limit);
}

// The mask is passed as text because the message shows it in capital hexadecimal digits without
// leading zeros, such as F0, F00 or A.
QString badMask(const QString& name, const QString& value, const QString& mask, int shift, int bytes)
{
    return QStringLiteral("字段 %1 值 %2 无法按位掩码 0x%3（右移 %4）写入 %5 字节的字段。")
        .arg(name, value, mask)
        .arg(shift)
        .arg(bytes);
}

// The size is 64 bits wide since the rows go up to twice the largest int.
QString tooLarge(const QString& name, qint64 size)
{
    return QStringLiteral("字段 %1 的位置和长度使请求载荷达到 %2 字节，超过 HART 请求载荷上限 255 字节。").arg(name).arg(size);
}

} // namespace

class TestHartCommandDdEncoding : public QObject
{
    Q_OBJECT

private slots:
    void encodes_data();
    void encodes();
    void refuses_data();
    void refuses();
    void emptyListClearsTheError();
    void packedBitFieldsComposeInAnyOrder();
    void defaultTexts_data();
    void defaultTexts();
    void defaultTextsEncodeToTheZeroPayload();
    void sizesTheLayoutWithoutOverflow();
};

void TestHartCommandDdEncoding::encodes_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("expected");

    // Bytes are big-endian and fields follow each other without gaps: 0x1f gives 1F, 1.5 is the
    // single-precision 3FC00000, and -2 in two bytes is FFFE.
    QTest::newRow("unsigned, float, integer")
        << Fields{field("a", "UNSIGNED", 1), field("b", "FLOAT", 4), field("c", "INTEGER", 2)}
        << QStringList{"0x1f", "1.5", "-2"} << hex("1F3FC00000FFFE");
    QTest::newRow("prefix in either case") << Fields{field("a", "unsigned", 1)} << QStringList{"0X1F"} << hex("1F");
    // Blanks around a number are dropped, and 258 is 1 * 256 + 2, hence 01 02.
    QTest::newRow("decimal index") << Fields{field("a", "INDEX", 2)} << QStringList{" 258 "} << hex("0102");
    QTest::newRow("enumerated by value") << Fields{field("a", "ENUMERATED", 1)} << QStringList{"7"} << hex("07");
    QTest::newRow("bit-enumerated") << Fields{field("a", "BIT_ENUMERATED", 2)} << QStringList{"0x8001"} << hex("8001");
    QTest::newRow("unsigned fills its byte") << Fields{field("a", "UNSIGNED", 1)} << QStringList{"255"} << hex("FF");
    QTest::newRow("unsigned of eight bytes")
        << Fields{field("a", "UNSIGNED", 8)} << QStringList{"18446744073709551615"} << hex("FFFFFFFFFFFFFFFF");
    // Both ends of the signed range: -128 is 80 and 127 is 7F. A plus sign is accepted for
    // INTEGER, while refuses_data shows that UNSIGNED rejects it.
    QTest::newRow("integer limits of one byte") << Fields{field("a", "INTEGER", 1), field("b", "INTEGER", 1)}
                                                << QStringList{"-128", "+127"} << hex("807F");
    // Ten bytes are more than a 64-bit number fills, so the two leading bytes must take the sign,
    // FF for -2. Zeros there would turn it into a large positive number.
    QTest::newRow("integer sign-extends a wide field") << Fields{field("a", "INTEGER", 10)} << QStringList{"-2"}
                                                       << hex("FFFFFFFFFFFFFFFFFFFE");
    QTest::newRow("double") << Fields{field("a", "DOUBLE", 8)} << QStringList{"1.5"} << hex("3FF8000000000000");
    // 1e308 is far beyond single precision, so a DOUBLE that went through a float on the way would
    // fail here.
    QTest::newRow("large double") << Fields{field("a", "DOUBLE", 8)} << QStringList{"1e308"}
                                  << hex("7FE1CCF385EBC8A0");
    // The text list is empty: a field without a text is treated like one with an empty text, and a
    // number then encodes as zero.
    QTest::newRow("empty numbers are zero")
        << Fields{field("a", "FLOAT", 4), field("b", "INTEGER", 1), field("c", "UNSIGNED", 1)} << QStringList{}
        << hex("00000000" "00" "00");
    // Letters are raised to capitals and cut to six bits: A to D are 1, 2, 3 and 4, so 000001
    // 000010 000011 000100 regroups to 04 20 C4.
    QTest::newRow("packed ASCII") << Fields{field("a", "PACKED_ASCII", 3)} << QStringList{"abcd"} << hex("0420C4");
    // The leading blank is kept as data. Blank is 100000 and A is 000001, and two more blanks fill
    // the three bytes: 80 18 20.
    QTest::newRow("packed ASCII untrimmed") << Fields{field("a", "PACKED_ASCII", 3)} << QStringList{" A"}
                                            << hex("801820");
    QTest::newRow("ASCII cut") << Fields{field("a", "ASCII", 4)} << QStringList{"ABCDEF"} << hex("41424344");
    // ASCII is filled up with zero bytes, unlike packed ASCII, which is filled up with blanks.
    QTest::newRow("ASCII padded") << Fields{field("a", "ASCII", 4)} << QStringList{"AB"} << hex("41420000");
    QTest::newRow("ASCII untrimmed") << Fields{field("a", "ASCII", 4)} << QStringList{" A "} << hex("20412000");
    // A character outside Latin-1 becomes a question mark, 3F, and keeps its place, so the x after
    // it stays in the second byte.
    QTest::newRow("password outside Latin-1") << Fields{field("a", "PASSWORD", 2)} << QStringList{"\u20ACx"}
                                              << hex("3F78");
    // The order is day, month, year since 1900: 17 is 11, 5 is 05, and 2024 - 1900 = 124 is 7C.
    QTest::newRow("date") << Fields{field("a", "DATE", 3)} << QStringList{"2024-05-17"} << hex("11057C");
    QTest::newRow("date trimmed") << Fields{field("a", "DATE", 3)} << QStringList{" 2024-05-17\t"} << hex("11057C");
    // Both "0" and an empty text stand for three zero bytes, although neither has the form of a
    // date.
    QTest::newRow("zero date") << Fields{field("a", "DATE", 3), field("b", "DATE", 3)} << QStringList{"0", ""}
                               << hex("000000000000");
    // Only the byte range of each part counts: month 13 gives 0D and day 40 gives 28.
    QTest::newRow("HART date, calendar not checked") << Fields{field("a", "hart_date", 3)} << QStringList{"2024-13-40"}
                                                     << hex("280D7C");
    // Each part spans a whole byte, so the years end at 1900 + 255 = 2155.
    QTest::newRow("date limits") << Fields{field("a", "DATE", 3), field("b", "DATE", 3)}
                                 << QStringList{"1900-00-00", "2155-255-255"} << hex("000000" "FFFFFF");
    // A type word without a rule of its own reads the text as hexadecimal bytes. Three bytes are
    // given and the field takes two, so 0C is cut off.
    QTest::newRow("other type word as hexadecimal") << Fields{field("a", "TIME_VALUE", 2)} << QStringList{"0a0b0c"}
                                                    << hex("0A0B");
    // The prefix is not removed here: x and the blank are skipped, which leaves the digits 0, 1
    // and 2. They pair from the right as 00 12, and a zero byte fills the third place.
    QTest::newRow("no type word") << Fields{field("a", "", 3)} << QStringList{"0x1 2"} << hex("001200");
    // The four bytes before offset 4 are filled with zeros, and the field without an offset starts
    // at 5, right after the first.
    QTest::newRow("explicit offset then a follower") << Fields{field("a", "UNSIGNED", 1, 4), field("b", "UNSIGNED", 2)}
                                                     << QStringList{"1", "0x0203"} << hex("00000000" "01" "0203");
    QTest::newRow("surplus texts ignored") << Fields{field("a", "UNSIGNED", 1)} << QStringList{"1", "2", "3"}
                                           << hex("01");
    // Both fields name byte 0: 3 shifted by 4 is 30, 10 is 0A, and together they are 3A. The
    // second field must not clear the bits of the first.
    QTest::newRow("masks F0 and 0F") << Fields{field("hi", "UNSIGNED", 1, 0, 0xF0, 4), field("lo", "UNSIGNED", 1, 0, 0x0F, 0)}
                                     << QStringList{"3", "10"} << hex("3A");
    // Offset 254 plus one byte is 255, the largest payload allowed. The row "offset 255" in
    // refuses_data is one byte further.
    QTest::newRow("255 bytes") << Fields{field("a", "UNSIGNED", 1, 254)} << QStringList{"9"}
                               << (QByteArray(254, '\0') + hex("09"));
    // A float in a field that says it has fewer bytes keeps all four; the payload grows.
    QTest::newRow("float wider than its field")
        << Fields{field("f", "FLOAT", 2), field("u", "UNSIGNED", 1)} << QStringList{"1.5", "7"} << hex("3FC0000007");
}

void TestHartCommandDdEncoding::encodes()
{
    QFETCH(Fields, fields);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, expected);

    // Starts with an old message, so the check below also proves that success clears the error.
    QString error = QStringLiteral("旧消息");
    const QByteArray payload = encodeHartRequestPayload(fields, texts, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Compared as spaced hexadecimal text so that a failure shows which byte differs.
    QCOMPARE(payload.toHex(' ').toUpper(), expected.toHex(' ').toUpper());
    QCOMPARE(encodeHartRequestPayload(fields, texts, nullptr), expected);
}

void TestHartCommandDdEncoding::refuses_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");

    const int intMax = std::numeric_limits<int>::max();

    // A hexadecimal prefix is for unsigned kinds only; INTEGER reads decimal text with an optional
    // sign.
    QTest::newRow("integer with a prefix") << Fields{field("n", "INTEGER", 1)} << QStringList{"0x1f"}
                                           << unreadable("n", "INTEGER", "0x1f");
    QTest::newRow("unsigned below zero") << Fields{field("n", "UNSIGNED", 1)} << QStringList{"-1"}
                                         << unreadable("n", "UNSIGNED", "-1");
    QTest::newRow("unsigned with a plus sign") << Fields{field("n", "UNSIGNED", 1)} << QStringList{"+1"}
                                               << unreadable("n", "UNSIGNED", "+1");
    QTest::newRow("prefix without digits") << Fields{field("n", "UNSIGNED", 1)} << QStringList{"0x"}
                                           << unreadable("n", "UNSIGNED", "0x");
    // This is 2^64, one more than the largest value that encodes_data accepts.
    QTest::newRow("unsigned beyond 64 bits") << Fields{field("n", "UNSIGNED", 8)} << QStringList{"18446744073709551616"}
                                             << unreadable("n", "UNSIGNED", "18446744073709551616");
    // The message shows the type word and the text just as given, with the case of "Float" and the
    // blanks around abc.
    QTest::newRow("float text") << Fields{field("f", "Float", 4)} << QStringList{" abc "}
                                << unreadable("f", "Float", " abc ");
    // A size of 0 is refused even without any text, because there is no telling where the next
    // field would start.
    QTest::newRow("unknown size, even when empty") << Fields{field("u", "UNSIGNED", 0)} << QStringList{}
                                                   << QStringLiteral("字段 u 字节长度未知，无法按结构编码。");
    // Fields are encoded in order and the first failure ends the work: the text x of a is
    // reported, not the unknown size of b.
    QTest::newRow("first failure wins") << Fields{field("a", "UNSIGNED", 1), field("b", "UNSIGNED", -1)}
                                        << QStringList{"x", "1"} << unreadable("a", "UNSIGNED", "x");
    // Mask 0F with shift 0 holds at most 15. The valid field before it doesn't leave a partial
    // payload behind.
    QTest::newRow("bit field above its range") << Fields{field("hi", "UNSIGNED", 1, 0, 0xF0, 4), field("lo", "UNSIGNED", 1, 0, 0x0F, 0)}
                                               << QStringList{"3", "16"} << bitRange("lo", "16", 15);

    // A number that does not fit the field's bytes is refused instead of being cut.
    QTest::newRow("unsigned 300 in one byte") << Fields{field("n", "UNSIGNED", 1)} << QStringList{"300"}
                                              << outOfBytes("n", "UNSIGNED", 1, "300");
    // 0x10000 is 65536, one above the largest two-byte value 65535.
    QTest::newRow("hexadecimal beyond two bytes") << Fields{field("n", "INDEX", 2)} << QStringList{"0x10000"}
                                                  << outOfBytes("n", "INDEX", 2, "0x10000");
    QTest::newRow("integer 128 in one byte") << Fields{field("n", "INTEGER", 1)} << QStringList{"128"}
                                             << outOfBytes("n", "INTEGER", 1, "128");
    // One below the smallest one-byte value, as 128 in the row before is one above the largest.
    // Cut to a byte, -129 would turn into 127.
    QTest::newRow("integer -129 in one byte") << Fields{field("n", "INTEGER", 1)} << QStringList{"-129"}
                                              << outOfBytes("n", "INTEGER", 1, "-129");
    QTest::newRow("integer 32768 in two bytes") << Fields{field("n", "INTEGER", 2)} << QStringList{" 32768"}
                                                << outOfBytes("n", "INTEGER", 2, " 32768");

    // A bit field checks the value as typed, before any cut to its bytes.
    QTest::newRow("bit field 271 in one byte") << Fields{field("lo", "UNSIGNED", 1, 0, 0x0F, 0)} << QStringList{"271"}
                                               << bitRange("lo", "271", 15);
    // Cut to its low four bits, -1 would become 15 and look valid, and so would 271 above, which
    // is 0x10F.
    QTest::newRow("negative bit field") << Fields{field("lo", "INTEGER", 1, 0, 0x0F, 0)} << QStringList{"-1"}
                                        << bitRange("lo", "-1", 15);

    // A mask and shift that cannot hold the value inside the field's bytes.
    QTest::newRow("shift that disagrees with the mask") << Fields{field("b", "UNSIGNED", 1, 0, 0xF0, 0)}
                                                        << QStringList{"3"} << badMask("b", "3", "F0", 0, 1);
    // 1 shifted by 8 is 0x100, which has no bit left in a one-byte field. The range check alone
    // would pass it, as the mask shifted down gives 15.
    QTest::newRow("mask beyond the field's bytes") << Fields{field("b", "UNSIGNED", 1, 0, 0x0F00, 8)}
                                                   << QStringList{"1"} << badMask("b", "1", "F00", 8, 1);
    // Mask 0A has bits 1 and 3. The value 2 is within the limit 0A >> 1 = 5, but shifted by 1 it
    // is 04, a bit in the hole, and would be lost.
    QTest::newRow("mask with a hole") << Fields{field("b", "UNSIGNED", 1, 0, 0x0A, 1)} << QStringList{"2"}
                                      << badMask("b", "2", "A", 1, 1);
    // Shifting a 64-bit number by 64 is undefined in C++, so the shift has to be checked before it
    // is used.
    QTest::newRow("shift of 64") << Fields{field("b", "UNSIGNED", 1, 0, 0x01, 64)} << QStringList{"1"}
                                 << badMask("b", "1", "1", 64, 1);
    // A negative shift is undefined as well and is refused even for the value 0, which would set
    // no bits.
    QTest::newRow("negative shift") << Fields{field("b", "UNSIGNED", 1, 0, 0x01, -1)} << QStringList{"0"}
                                    << badMask("b", "0", "1", -1, 1);

    // Dates must be three dash-separated numbers that fit their bytes.
    for (const char* text : {"17.05.2024", "2024-05", "2024-05-17-01", "2024--17", "2024-xx-17", "-05-17",
                             "2024- 05-17", "+2024-05-17", "1899-12-31", "2156-01-01", "2024-256-01",
                             "2024-01-999999999999"}) {
        // A blank inside the text and a sign are refused, although blanks around the whole date
        // are dropped. 1899 and 2156 would need the year bytes -1 and 256, and the last text has a
        // day too large even for an int.
        QTest::addRow("date %s", text) << Fields{field("d", "DATE", 3)} << QStringList{QString::fromLatin1(text)}
                                       << badDate("d", "DATE", QString::fromLatin1(text));
    }

    // Floats and doubles must be finite.
    for (const char* text : {"nan", "NAN", "inf", "-inf", "+inf"}) {
        // The number parser accepts these words, so the refusal needs a check of its own after
        // parsing, with its own message.
        QTest::addRow("float %s", text) << Fields{field("f", "FLOAT", 4)} << QStringList{QString::fromLatin1(text)}
                                        << notFinite("f", "FLOAT", QString::fromLatin1(text));
        QTest::addRow("double %s", text) << Fields{field("g", "DOUBLE", 8)} << QStringList{QString::fromLatin1(text)}
                                         << notFinite("g", "DOUBLE", QString::fromLatin1(text));
    }
    // The largest single-precision value is about 3.4e38, so 1e39 already fails as a float text
    // and gets the parsing message, not the one for infinite values.
    QTest::newRow("float beyond single precision") << Fields{field("f", "FLOAT", 4)} << QStringList{"1e39"}
                                                   << unreadable("f", "FLOAT", "1e39");

    // Layouts beyond one request are refused before anything is allocated.
    QTest::newRow("offset 255") << Fields{field("a", "UNSIGNED", 1, 255)} << QStringList{} << tooLarge("a", 256);
    QTest::newRow("size 256") << Fields{field("a", "ASCII", 256)} << QStringList{} << tooLarge("a", 256);
    // b ends at twice the largest int, 4294967294. An int sum would overflow and could look small
    // enough to pass.
    QTest::newRow("largest offset and size") << Fields{field("a", "UNSIGNED", 1), field("b", "ASCII", intMax, intMax)}
                                             << QStringList{} << tooLarge("b", 2 * qint64(intMax));
    Fields many;
    for (int i = 0; i < 300; ++i) {
        many << field(QStringLiteral("f%1").arg(i), "UNSIGNED", 1);
    }
    // f0 to f254 fill the 255 bytes, so f255 is the first to go over. The message gives the size
    // at that field, 256, not the 300 of the whole list.
    QTest::newRow("256 one-byte fields") << many << QStringList{} << tooLarge("f255", 256);
    // By its declared size the field ends at 254 and fits. The float needs four bytes, so 253 + 4
    // = 257, and the limit has to be checked again while encoding.
    QTest::newRow("float growing past the limit") << Fields{field("f", "FLOAT", 1, 253)} << QStringList{"1"}
                                                  << tooLarge("f", 257);
    // An unknown size counts as one byte in the layout, which gives the largest int plus one. The
    // size limit is checked before the unknown length, so its message wins.
    QTest::newRow("unknown size far out") << Fields{field("a", "UNSIGNED", 0, intMax)} << QStringList{}
                                          << tooLarge("a", qint64(intMax) + 1);
}

void TestHartCommandDdEncoding::refuses()
{
    QFETCH(Fields, fields);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);

    QString error;
    const QByteArray payload = encodeHartRequestPayload(fields, texts, &error);
    QCOMPARE(error, message);
    // A refusal returns nothing, not even the bytes of fields that were encoded before the failing
    // one.
    QVERIFY(payload.isEmpty());
    QVERIFY(encodeHartRequestPayload(fields, texts, nullptr).isEmpty());
}

void TestHartCommandDdEncoding::emptyListClearsTheError()
{
    // Without fields there is nothing to encode and nothing to refuse: the surplus text is ignored
    // and the old message is cleared.
    QString error = QStringLiteral("旧消息");
    QVERIFY(encodeHartRequestPayload(Fields{}, QStringList{"1"}, &error).isEmpty());
    QVERIFY(error.isEmpty());
}

void TestHartCommandDdEncoding::packedBitFieldsComposeInAnyOrder()
{
    // Three fields packed into two big-endian bytes, written in every order, over a neighbour.
    const HartCommandField top = field("top", "UNSIGNED", 2, 1, 0xF000, 12);
    const HartCommandField middle = field("middle", "UNSIGNED", 2, 1, 0x0FF0, 4);
    const HartCommandField low = field("low", "UNSIGNED", 2, 1, 0x000F, 0);
    // Occupies byte 0, just before the shared bytes, so a bit field written one byte too early
    // would damage 55.
    const HartCommandField before = field("before", "UNSIGNED", 1, 0);

    // Sorted at the start, because next_permutation ends when it reaches the last order and would
    // skip the earlier ones if it began in the middle.
    QList<int> order{0, 1, 2};
    const Fields bits{top, middle, low};
    const QStringList bitTexts{"1", "0xAB", "2"};
    do {
        Fields fields{before};
        QStringList texts{"0x55"};
        for (int i : order) {
            fields << bits.at(i);
            texts << bitTexts.at(i);
        }
        QString error;
        // 1 shifted by 12 is 1000, AB shifted by 4 is 0AB0, and 2 stays 0002: together 1AB2 after
        // the neighbour's 55, in all six orders.
        QCOMPARE(encodeHartRequestPayload(fields, texts, &error), hex("551AB2"));
        QVERIFY(error.isEmpty());
    } while (std::next_permutation(order.begin(), order.end()));

    // A mask of the low byte of a two-byte field lands in the field's second byte.
    QString error;
    // 5 shifted by 4 is 0050, and as a two-byte number its low byte comes last.
    QCOMPARE(encodeHartRequestPayload(Fields{field("b", "UNSIGNED", 2, 0, 0x00F0, 4)}, QStringList{"5"}, &error),
             hex("0050"));
    // A mask of a wide field covers its last eight bytes.
    QCOMPARE(encodeHartRequestPayload(Fields{field("w", "UNSIGNED", 10, 0, 0xFF00000000000000ull, 56)},
                                      QStringList{"0x81"}, &error),
             hex("00008100000000000000"));
    // In the wide case 0x81 shifted by 56 is the top byte of a 64-bit number. That number fills
    // bytes 2 to 9 of the ten, so 81 comes after two zero bytes.
    QVERIFY(error.isEmpty());
}

// The rows fix the order in which a start text is chosen: the default value, then the first
// option, then the minimum, then "0".
void TestHartCommandDdEncoding::defaultTexts_data()
{
    QTest::addColumn<HartCommandField>("input");
    QTest::addColumn<QString>("expected");

    const auto with = [](const QString& type, bool hasDefault, double defaultValue, bool hasMinimum,
                         double minimum, QList<int> options) {
        HartCommandField f = field("v", type, 4);
        f.hasDefaultValue = hasDefault;
        f.defaultValue = defaultValue;
        f.hasMinimum = hasMinimum;
        f.minimumValue = minimum;
        for (int value : options) {
            HartEnumOption option;
            option.value = value;
            f.enumOptions << option;
        }
        return f;
    };

    QTest::newRow("float default") << with("FLOAT", true, 0.1, false, 0, {}) << QStringLiteral("0.1");
    // Floating-point texts carry eight significant digits, so one third is shortened and 0.1 above
    // shows no binary rounding tail.
    QTest::newRow("double default, 8 digits") << with("double", true, 1.0 / 3.0, false, 0, {})
                                              << QStringLiteral("0.33333333");
    QTest::newRow("float default large") << with("Float", true, 1.5e20, false, 0, {}) << QStringLiteral("1.5e+20");
    QTest::newRow("unsigned default rounds half up") << with("UNSIGNED", true, 2.5, false, 0, {}) << QStringLiteral("3");
    // A half is rounded away from zero: 2.5 gives 3 and -2.5 gives -3. An integer field couldn't
    // read a fraction back.
    QTest::newRow("integer default rounds half away") << with("INTEGER", true, -2.5, false, 0, {})
                                                      << QStringLiteral("-3");
    // -0.4 rounds to negative zero as a double, and the text must still be a plain "0".
    QTest::newRow("no negative zero") << with("INTEGER", true, -0.4, false, 0, {}) << QStringLiteral("0");
    // The default is used although 2 is not one of the options 4 and 5.
    QTest::newRow("default before options") << with("ENUMERATED", true, 2, false, 0, {4, 5}) << QStringLiteral("2");
    // The option also goes before the minimum 9, which is set here to prove it.
    QTest::newRow("first option") << with("ENUMERATED", false, 0, true, 9, {4, 5}) << QStringLiteral("4");
    QTest::newRow("negative option") << with("ENUMERATED", false, 0, false, 0, {-7}) << QStringLiteral("-7");
    QTest::newRow("float minimum") << with("FLOAT", false, 0, true, 1.25, {}) << QStringLiteral("1.25");
    QTest::newRow("integer minimum") << with("INTEGER", false, 0, true, -3.5, {}) << QStringLiteral("-4");
    // 2^32 - 1 doesn't fit a 32-bit signed number, so the rounding must go through a wider type.
    QTest::newRow("large integer default") << with("UNSIGNED", true, 4294967295.0, false, 0, {})
                                           << QStringLiteral("4294967295");
    QTest::newRow("nothing") << with("UNSIGNED", false, 0, false, 0, {}) << QStringLiteral("0");
}

void TestHartCommandDdEncoding::defaultTexts()
{
    QFETCH(HartCommandField, input);
    QFETCH(QString, expected);
    QCOMPARE(defaultFieldInputText(input), expected);
}

void TestHartCommandDdEncoding::defaultTextsEncodeToTheZeroPayload()
{
    // Fields without any DD value start from "0" and keep the bytes such a text always gave.
    const Fields fields{field("f", "FLOAT", 4),
                        field("d", "DOUBLE", 8),
                        field("i", "INTEGER", 2),
                        field("u", "UNSIGNED", 1),
                        field("day", "DATE", 3),
                        field("s", "ASCII", 2),
                        field("p", "PACKED_ASCII", 3),
                        field("t", "TIME_VALUE", 2),
                        field("hi", "BIT_ENUMERATED", 1, 25, 0xF0, 4),
                        field("lo", "BIT_ENUMERATED", 1, 25, 0x0F, 0)};
    QStringList texts;
    for (const HartCommandField& f : fields) {
        texts << defaultFieldInputText(f);
        // Dates and text fields start from "0" as well. The date encoder takes it as the zero
        // date, while for text it is the character 0.
        QCOMPARE(texts.last(), QStringLiteral("0"));
    }
    QString error;
    const QByteArray payload = encodeHartRequestPayload(fields, texts, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The number and date fields give 4 + 8 + 2 + 1 + 3 = 18 zero bytes. The ASCII field gives 30
    // 00, packed ASCII its own coding of the character, and TIME_VALUE two zero bytes. That makes
    // 25, the offset the two bit fields name, and they share the last byte.
    const QByteArray expected = QByteArray(4 + 8 + 2 + 1 + 3, '\0') + hex("3000") + encodePackedAscii("0", 3)
                                + hex("0000") + hex("00");
    QCOMPARE(payload.toHex(' '), expected.toHex(' '));
}

void TestHartCommandDdEncoding::sizesTheLayoutWithoutOverflow()
{
    const int intMax = std::numeric_limits<int>::max();
    QCOMPARE(ddRequestPayloadSize(Fields{}), qint64(0));
    // Offset 4 plus one byte ends at 5, and the two bytes that follow end at 7.
    QCOMPARE(ddRequestPayloadSize(Fields{field("a", "UNSIGNED", 1, 4), field("b", "UNSIGNED", 2)}), qint64(7));
    // Zero and negative sizes each count as one byte, so a broken size can't make the total
    // shrink.
    QCOMPARE(ddRequestPayloadSize(Fields{field("a", "UNSIGNED", 0), field("b", "UNSIGNED", -5)}), qint64(2));
    // b goes back to byte 0, yet c starts after the farthest end so far, 10 + 1 = 11, and ends at
    // 13. Placed directly after b, it would overlap nothing here but give a size of 11.
    QCOMPARE(ddRequestPayloadSize(Fields{field("a", "UNSIGNED", 1, 10), field("b", "UNSIGNED", 1, 0),
                                         field("c", "UNSIGNED", 2)}),
             qint64(13));
    // The first field ends at twice the largest int and the second adds it once more, so each step
    // of the sum has to be in 64 bits.
    QCOMPARE(ddRequestPayloadSize(Fields{field("a", "ASCII", intMax, intMax), field("b", "ASCII", intMax)}),
             3 * qint64(intMax));
}

QTEST_GUILESS_MAIN(TestHartCommandDdEncoding)
#include "test_hart_command_dd_encoding.moc"
