/*
 * Checks the reading of compiled DD files at three levels: single numbers and hex texts, the file
 * header, and the symbols recovered from the object table. The input is built in memory by the
 * fixture writer, then often cut or patched at known offsets to break one rule at a time. Header
 * tests write the bytes to a temporary directory and load them through DdCatalogTestAccess, while
 * most symbol tests pass them straight to embeddedSymbolsFromCompiledBytes. The symbol scan looks
 * for chains of records that reach the table end, prefers the longer chain and, on a tie, the one
 * starting at the higher offset.
 */
#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "hart_bytes.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// Keeps the order of the list, so comparing the texts also catches reordered, repeated or surplus
// symbols.
QStringList symbolTexts(const QList<DdSymbol>& symbols)
{
    QStringList texts;
    for (const DdSymbol& symbol : symbols)
        texts.append(QStringLiteral("%1 %2 %3").arg(symbol.kind, symbol.name).arg(symbol.id));
    return texts;
}

// A record whose attributes are given as raw bytes after the reserved bytes.
QByteArray rawRecord(quint8 type, quint8 subtype, quint32 id, const QByteArray& attributes)
{
    // The object's name stays unset, so a name is present only if the caller put it into the raw
    // attributes. That lets a test supply malformed, repeated or missing names.
    DdFixtureObject object;
    object.type = type;
    object.subtype = subtype;
    object.id = id;
    object.beforeName.append(DdFixtureAttribute::raw(attributes));
    return ddFixtureObjectBytes(object);
}

// A file whose object table is exactly the given bytes (starting at the header size 32).
QByteArray fileWithTable(const QByteArray& table, const QByteArray& tail = QByteArray())
{
    // Without the padding record the given table bytes come first, directly after the header.
    DdFixtureFile file;
    file.leadingPaddingRecord = false;
    QByteArray bytes = ddFixtureFileBytes(file);  // header only, table size 0
    bytes.truncate(32);
    // The size field at bytes 8 to 11 holds the table length minus 13, so a table of 45 bytes is
    // stored as 32. The table must have at least 13 bytes, or the unsigned conversion wraps to a
    // huge size.
    const QByteArray size = ddFixtureBe32(quint32(table.size() - 13));
    bytes.replace(8, 4, size);
    return bytes + table + tail;
}

}  // namespace

class TestDdBinaryFormat : public QObject
{
    Q_OBJECT

private slots:
    void base128_data();
    void base128();
    void be32Reads_data();
    void be32Reads();
    void be32BytesRoundTrip();
    void hexBytesText_data();
    void hexBytesText();
    void kinds_data();
    void kinds();

    void header_data();
    void header();
    void headerOfMissingFile();

    void embeddedSymbolsRoundTrip();
    void embeddedSymbolsRefused_data();
    void embeddedSymbolsRefused();
    void higherChainWinsTie();
    void strayLengthInsideRecordIgnored();
    void nameAttributeRules_data();
    void nameAttributeRules();

private:
    // Shared by the tests that need real files and removed together with the test object. Header
    // rows reuse one file name, so each row replaces the file of the row before.
    QTemporaryDir m_dir;
    QString writeFile(const QString& name, const QByteArray& bytes);
};

QString TestDdBinaryFormat::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    // QVERIFY cannot be used here, since on failure it returns without a value. qFatal ends the
    // whole run, as no later result would mean anything without the file.
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestDdBinaryFormat::base128_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("length");

    // Each byte carries seven bits, highest group first, and a set top bit means another byte
    // follows: 81 00 is 1 * 128 + 0 = 128, and 82 80 00 is 2 * 16384 = 32768.
    QTest::newRow("05") << ddFixtureHex("05") << 0 << true << 5 << 1;
    QTest::newRow("7F") << ddFixtureHex("7F") << 0 << true << 127 << 1;
    QTest::newRow("81 00") << ddFixtureHex("81 00") << 0 << true << 128 << 2;
    QTest::newRow("82 80 00") << ddFixtureHex("82 80 00") << 0 << true << 32768 << 3;
    QTest::newRow("81 80 80 80 00") << ddFixtureHex("81 80 80 80 00") << 0 << true << (1 << 28) << 5;
    // Five bytes could hold 35 bits, but the result is an int: 7 * 2^28 plus 2^28 - 1 is
    // 2147483647, the largest accepted value.
    QTest::newRow("largest") << ddFixtureHex("87 FF FF FF 7F") << 0 << true << 2147483647 << 5;
    QTest::newRow("inside data") << ddFixtureHex("FF 81 00 FF") << 1 << true << 128 << 2;
    // 8 * 2^28 is 2^31, one more than an int can hold, so the read has to fail instead of turning
    // negative.
    QTest::newRow("2^31 too large") << ddFixtureHex("88 80 80 80 00") << 0 << false << 0 << 0;
    QTest::newRow("fifth byte continues") << ddFixtureHex("81 80 80 80 80 00") << 0 << false << 0 << 0;
    // The byte at offset 1 announces a successor that the data does not have. In failing rows the
    // value and length columns are only fillers and are not compared.
    QTest::newRow("continues at the end") << ddFixtureHex("00 81") << 1 << false << 0 << 0;
    QTest::newRow("offset -1") << ddFixtureHex("05") << -1 << false << 0 << 0;
    QTest::newRow("offset at size") << ddFixtureHex("05") << 1 << false << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << false << 0 << 0;
}

void TestDdBinaryFormat::base128()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(bool, ok);
    QFETCH(int, value);
    QFETCH(int, length);

    // -7 appears in no row as an expected value or length, so any write during a failed read shows
    // up.
    int readValue = -7;
    int readLength = -7;
    QCOMPARE(readBase128Value(bytes, offset, &readValue, &readLength), ok);
    // A failed read leaves both outputs alone.
    QCOMPARE(readValue, ok ? value : -7);
    QCOMPARE(readLength, ok ? length : -7);
}

void TestDdBinaryFormat::be32Reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("value");

    QTest::newRow("start") << ddFixtureHex("01 02 03 04 05") << 0 << quint32(0x01020304);
    QTest::newRow("last four") << ddFixtureHex("01 02 03 04 05") << 1 << quint32(0x02030405);
    QTest::newRow("unsigned") << ddFixtureHex("FF FF FF FE") << 0 << quint32(0xFFFFFFFE);
    // Five bytes read from offset 2 leave only three. The result is 0, which a caller cannot tell
    // from a stored zero, so callers that care must check the bounds themselves.
    QTest::newRow("at size - 3") << ddFixtureHex("01 02 03 04 05") << 2 << quint32(0);
    QTest::newRow("negative offset") << ddFixtureHex("01 02 03 04 05") << -1 << quint32(0);
    // Adding 4 to INT_MAX overflows a signed int, so a bounds check written as offset + 4 <= size
    // would not be reliable here.
    QTest::newRow("huge offset") << ddFixtureHex("01 02 03 04 05") << INT_MAX << quint32(0);
}

void TestDdBinaryFormat::be32Reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, offset);
    QFETCH(quint32, value);
    QCOMPARE(be32(bytes, offset), value);
}

void TestDdBinaryFormat::be32BytesRoundTrip()
{
    QCOMPARE(be32Bytes(0x01020304u), ddFixtureHex("01 02 03 04"));
    QCOMPARE(be32Bytes(0xFFFFFFFFu), ddFixtureHex("FF FF FF FF"));
    // The top bit is set, so a detour through signed bytes or a signed int would show as a changed
    // value.
    QCOMPARE(be32(be32Bytes(0x80004001u), 0), 0x80004001u);
}

void TestDdBinaryFormat::hexBytesText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("two bytes") << ddFixtureHex("00 FF") << 40 << "00 FF";
    QTest::newRow("magic") << ddFixtureHex("7F 3F 5F 77") << 4 << "7F 3F 5F 77";
    // The limit counts bytes, not characters, and no blank is left behind after the last pair.
    // Limits of zero or below give an empty text.
    QTest::newRow("cut") << ddFixtureHex("0A 0B 0C") << 2 << "0A 0B";
    QTest::newRow("no bytes allowed") << ddFixtureHex("0A") << 0 << "";
    QTest::newRow("negative") << ddFixtureHex("0A") << -1 << "";
    QTest::newRow("empty") << QByteArray() << 40 << "";
}

void TestDdBinaryFormat::hexBytesText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, maxBytes);
    QFETCH(QString, text);
    QCOMPARE(hexBytes(bytes, maxBytes), text);
}

void TestDdBinaryFormat::kinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("subtype");
    QTest::addColumn<QString>("kind");

    // The columns are int because the literals are, and Qt Test requires each value to match its
    // column type; the test narrows them to quint8.
    QTest::newRow("variable") << 1 << 0 << "variable";
    QTest::newRow("edit-display") << 4 << 0 << "edit-display";
    QTest::newRow("write-as-one") << 8 << 0 << "write-as-one";
    QTest::newRow("image") << 28 << 0 << "image";
    // The subtype is part of the key: type 9 needs subtype 1 and type 10 needs subtype 10, while
    // the other kinds listed here use 0. The rows with an empty kind show that a known type with
    // the wrong subtype is refused.
    QTest::newRow("array, subtype 1") << 9 << 1 << "array";
    QTest::newRow("collection, subtype 10") << 10 << 10 << "collection";
    QTest::newRow("type 9, subtype 0") << 9 << 0 << "";
    QTest::newRow("type 26") << 26 << 0 << "";
    QTest::newRow("variable, subtype 1") << 1 << 1 << "";
    QTest::newRow("array, subtype 2") << 9 << 2 << "";
}

void TestDdBinaryFormat::kinds()
{
    QFETCH(int, type);
    QFETCH(int, subtype);
    QFETCH(QString, kind);
    QCOMPARE(compiledObjectKind(quint8(type), quint8(subtype)), kind);
}

void TestDdBinaryFormat::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("magicHex");
    QTest::addColumn<int>("headPairs");
    QTest::addColumn<quint32>("manufacturerId");
    QTest::addColumn<quint32>("deviceType");
    QTest::addColumn<int>("byte24");

    // The numbers differ from one another, so a reader that mixes up two header fields fails. 282
    // is 0x11A and needs both bytes of the device type.
    DdFixtureFile file;
    file.header.manufacturerId = 42;
    file.header.deviceType = 282;
    file.header.deviceRevision = 3;
    file.header.ddRevision = 10;
    file.header.byte23 = 0x17;
    file.header.byte24 = 0x18;
    file.objects.append(ddFixtureObject("variable", 16385, "pressure_value"));
    const QByteArray full = ddFixtureFileBytes(file);

    // The file is longer than 40 bytes, but the head dump stops there, hence 40 pairs.
    QTest::newRow("written file") << full << true << "7F 3F 5F 77" << 40 << 42u << 282u << 0x18;
    // 24 bytes are the least that make a valid header. Byte 24 lies just beyond them, so it reads
    // as 0 here and as 0x18 once a 25th byte is there.
    QTest::newRow("24 bytes") << full.left(24) << true << "7F 3F 5F 77" << 24 << 42u << 282u << 0;
    QTest::newRow("25 bytes") << full.left(25) << true << "7F 3F 5F 77" << 25 << 42u << 282u << 0x18;
    QTest::newRow("23 bytes") << full.left(23) << false << "7F 3F 5F 77" << 23 << 0u << 0u << 0;
    QByteArray wrongMagic = full;
    wrongMagic[3] = 0x78;
    // A refused header still reports its magic and head bytes, so the user can see what the file
    // starts with, while the numeric fields stay 0.
    QTest::newRow("wrong magic") << wrongMagic << false << "7F 3F 5F 78" << 40 << 0u << 0u << 0;
    QTest::newRow("two bytes") << full.left(2) << false << "7F 3F" << 2 << 0u << 0u << 0;
    QTest::newRow("empty") << QByteArray() << false << "" << 0 << 0u << 0u << 0;
}

void TestDdBinaryFormat::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QString, magicHex);
    QFETCH(int, headPairs);
    QFETCH(quint32, manufacturerId);
    QFETCH(quint32, deviceType);
    QFETCH(int, byte24);

    const QString path = writeFile(QStringLiteral("0301.fm8"), bytes);
    // A fresh catalog for each row keeps the list at exactly one entry.
    DdCatalog catalog;
    DdCatalogTestAccess::loadBinaryHeader(catalog, path);
    QCOMPARE(catalog.binaryHeaders().size(), 1);
    const DdBinaryHeader h = catalog.binaryHeaders().at(0);

    QCOMPARE(h.fileName, QString("0301.fm8"));
    QCOMPARE(h.fileSize, qint64(bytes.size()));
    QCOMPARE(h.valid, valid);
    QCOMPARE(h.magicHex, magicHex);
    QCOMPARE(h.headHex, hexBytes(bytes, 40));
    // Splitting an empty string gives a list with one empty element, so the empty file needs its
    // own branch to count as 0 pairs.
    QCOMPARE(h.headHex.isEmpty() ? 0 : int(h.headHex.split(' ').size()), headPairs);
    QCOMPARE(h.manufacturerId, manufacturerId);
    QCOMPARE(h.deviceType, deviceType);
    QCOMPARE(int(h.byte24), byte24);
    if (valid) {
        // Bytes 16..20 are 00 00 2A 01 1A: manufacturer 42, device type 0x11A.
        QCOMPARE(bytes.mid(16, 5), ddFixtureHex("00 00 2A 01 1A"));
        // These hold for the truncated rows too, because both size fields lie within the first 24
        // bytes.
        QCOMPARE(h.headerSize, 32u);
        QCOMPARE(h.objectTableSize, be32(bytes, 8));
        QCOMPARE(h.thirdSize, 0u);
        QCOMPARE(int(h.deviceRevision), 3);
        QCOMPARE(int(h.ddRevision), 10);
        QCOMPARE(int(h.byte23), 0x17);
    } else {
        QCOMPARE(h.headerSize, 0u);
        QCOMPARE(h.objectTableSize, 0u);
        QCOMPARE(int(h.deviceRevision), 0);
        QCOMPARE(int(h.ddRevision), 0);
        QCOMPARE(int(h.byte23), 0);
    }
}

void TestDdBinaryFormat::headerOfMissingFile()
{
    DdCatalog catalog;
    // A file that exists but is malformed gets an entry with valid set to false, whereas one that
    // cannot be opened adds no entry at all.
    DdCatalogTestAccess::loadBinaryHeader(catalog, m_dir.filePath(QStringLiteral("absent.fm8")));
    QVERIFY(catalog.binaryHeaders().isEmpty());
}

void TestDdBinaryFormat::embeddedSymbolsRoundTrip()
{
    DdFixtureFile file;
    file.objects.append(ddFixtureObject("variable", 16385, "pressure_value"));
    file.objects.append(ddFixtureObject("command", 0x2A, "read_pv"));
    file.objects.append(ddFixtureObject("block", 300, "main_block"));      // blocks give no symbol
    file.objects.append(ddFixtureObject("record", 301, "some_record"));    // nor do records
    file.objects.append(ddFixtureObject("menu", 400, "root_menu"));
    file.objects.append(ddFixtureObject("array", 500, "pv_array"));
    file.objects.append(ddFixtureObject("collection", 501, "pv_collection"));
    // compiledObjectKind accepts type 10 only with subtype 10. The change applies to the last
    // object, so it must stay directly behind the append of the collection.
    file.objects.last().subtype = 10;
    // Type 11 has no kind and a variable with subtype 1 has none either. Both must be skipped
    // without ending the chain, since the objects behind them are still expected.
    DdFixtureObject noKind;
    noKind.type = 11;
    noKind.id = 600;
    noKind.name = "no_kind";
    file.objects.append(noKind);
    DdFixtureObject variableSubtype1 = ddFixtureObject("variable", 601, "wrong_subtype");
    variableSubtype1.subtype = 1;
    file.objects.append(variableSubtype1);
    // Unit, range and enumeration codes give this record further attributes, and its name has to
    // be found among them.
    DdFixtureVariable shaped;
    shaped.name = "upper_range";
    shaped.id = 16390;
    shaped.unitCode = 32;
    shaped.minValue = 0;
    shaped.maxValue = 100;
    shaped.enumCodes = {1, 2};
    file.objects.append(ddFixtureVariableObject(shaped));
    file.objects.append(ddFixtureObject("method", 700, "do_reset"));
    file.blocks.append(ddFixtureDictionaryBlock({{{"en", "Pressure"}, {"zh", "压力"}}}));

    const QString path = writeFile(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));
    const QList<DdSymbol> symbols = embeddedSymbolsFromCompiledDd(path, QStringLiteral("0A/01"));

    // Symbols come in file order, not sorted by id: read_pv with 0x2A = 42 stays behind 16385. The
    // dictionary block after the objects adds nothing.
    QCOMPARE(symbolTexts(symbols),
             QStringList({"variable pressure_value 16385", "command read_pv 42", "menu root_menu 400",
                          "array pv_array 500", "collection pv_collection 501",
                          "variable upper_range 16390", "method do_reset 700"}));
    for (const DdSymbol& symbol : symbols) {
        // The file name is stored without its directory, and the revision is taken over as the
        // caller passed it.
        QCOMPARE(symbol.fileName, QString("0A01.fm8"));
        QCOMPARE(symbol.revision, QString("0A/01"));
        QVERIFY(symbol.extra.isEmpty());
        QVERIFY(symbol.annotation.isEmpty());
    }
}

void TestDdBinaryFormat::embeddedSymbolsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("symbolCount");

    DdFixtureFile file;
    // Together with the absence of blocks this makes the table end at the last byte of the file,
    // which the size rows below depend on.
    file.leadingPaddingRecord = false;
    file.objects.append(ddFixtureObject("variable", 16385, "pv"));
    const QByteArray good = ddFixtureFileBytes(file);

    // The unchanged file yields one symbol, so a count of 0 in the other rows is caused by the
    // edit and not by the fixture.
    QTest::newRow("written") << good << 1;
    // The size fields still describe the full file, so the table they announce is no longer there.
    QTest::newRow("38 bytes") << good.left(38) << 0;
    QByteArray badMagic = good;
    badMagic[0] = 0x7E;
    QTest::newRow("wrong magic") << badMagic << 0;
    QByteArray headerNine = good;
    headerNine.replace(4, 4, ddFixtureBe32(9));
    QTest::newRow("header size 9") << headerNine << 0;
    // A header as long as the file leaves no room for a table.
    QByteArray headerAtEnd = good;
    headerAtEnd.replace(4, 4, ddFixtureBe32(quint32(good.size())));
    QTest::newRow("header size at end") << headerAtEnd << 0;
    // The table end is header size + 13 + the stored size and falls exactly on the file end, so
    // adding 1 is the smallest excess.
    QByteArray tableOneBeyond = good;
    tableOneBeyond.replace(8, 4, ddFixtureBe32(be32(good, 8) + 1));
    QTest::newRow("table end one byte beyond") << tableOneBeyond << 0;
    // In 32 bits, 0xFFFFFFFF + 32 + 13 wraps to 44, which looks like an ordinary offset. The sum
    // needs a wider type to be refused.
    QByteArray tableHuge = good;
    tableHuge.replace(8, 4, ddFixtureBe32(0xFFFFFFFFu));
    QTest::newRow("table size overflows") << tableHuge << 0;
    // Read as a signed 32-bit number this header size is -16, which would pass a check that only
    // looks for values beyond the file end.
    QByteArray headerHuge = good;
    headerHuge.replace(4, 4, ddFixtureBe32(0xFFFFFFF0u));
    QTest::newRow("header size overflows") << headerHuge << 0;
}

void TestDdBinaryFormat::embeddedSymbolsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, symbolCount);
    QCOMPARE(embeddedSymbolsFromCompiledBytes(bytes, QStringLiteral("x.fm8"), QString()).size(), symbolCount);
}

// Two chains of three records each reach the table end. The second one lies inside the last
// record of the first, so it starts at the higher offset and wins the tie.
void TestDdBinaryFormat::higherChainWinsTie()
{
    // Each chain needs the same number of records. With unequal counts the longer chain would win
    // and the tie rule would not be tested.
    const QByteArray inner1 = ddFixtureObjectBytes(ddFixtureObject("variable", 201, "inner_one"));
    const QByteArray inner2 = ddFixtureObjectBytes(ddFixtureObject("variable", 202, "inner_two"));
    const QByteArray inner3 = ddFixtureObjectBytes(ddFixtureObject("variable", 203, "inner_three"), false);

    // The inner records are the last attribute of the outer third record, so the inner third
    // record ends where the outer one does and both chains reach the table end.
    DdFixtureObject outer3 = ddFixtureObject("variable", 103, "outer_three");
    // This attribute has to stay the last one, because anything written after it would keep the
    // inner chain from reaching the table end.
    outer3.afterName.append(DdFixtureAttribute::tagged(0x40, inner1 + inner2 + inner3));

    DdFixtureFile file;
    file.leadingPaddingRecord = false;
    file.objects.append(ddFixtureObject("variable", 101, "outer_one"));
    file.objects.append(ddFixtureObject("variable", 102, "outer_two"));
    file.objects.append(outer3);
    const QByteArray bytes = ddFixtureFileBytes(file);

    // Only the winning chain is reported; symbols of the two chains are not merged.
    QCOMPARE(symbolTexts(embeddedSymbolsFromCompiledBytes(bytes, QStringLiteral("x.fm8"), QString())),
             QStringList({"variable inner_one 201", "variable inner_two 202", "variable inner_three 203"}));

    // Without the inner chain the outer records are found.
    DdFixtureFile plain;
    plain.leadingPaddingRecord = false;
    plain.objects.append(ddFixtureObject("variable", 101, "outer_one"));
    plain.objects.append(ddFixtureObject("variable", 102, "outer_two"));
    plain.objects.append(ddFixtureObject("variable", 103, "outer_three"));
    QCOMPARE(symbolTexts(embeddedSymbolsFromCompiledBytes(ddFixtureFileBytes(plain), QStringLiteral("x.fm8"), QString())),
             QStringList({"variable outer_one 101", "variable outer_two 102", "variable outer_three 103"}));
}

// Four bytes inside a record that read as a plausible length lead nowhere, or into a shorter
// chain: the real records still come out.
void TestDdBinaryFormat::strayLengthInsideRecordIgnored()
{
    // These three bytes make the stray length findable later: four zero bytes alone also occur
    // elsewhere, for example in the header.
    const QByteArray marker = ddFixtureHex("11 22 33");
    DdFixtureFile file;
    // No padding record, so the first object starts at 32 and the offsets summed up below are
    // right.
    file.leadingPaddingRecord = false;
    DdFixtureObject first = ddFixtureObject("variable", 101, "first_value");
    // The value 6 gives a length that leads to no record. The zeros in the next attribute are a
    // placeholder of the right width, so filling them in later moves nothing.
    first.afterName.append(DdFixtureAttribute::tagged(0x40, ddFixtureHex("00 00 00 06") + marker));
    first.afterName.append(DdFixtureAttribute::tagged(0x41, ddFixtureHex("00 00 00 00") + marker));
    file.objects.append(first);
    file.objects.append(ddFixtureObject("command", 102, "second_cmd"));
    file.objects.append(ddFixtureObject("method", 103, "third_method"));
    QByteArray bytes = ddFixtureFileBytes(file);

    // Point the second stray length at the start of the third record: a chain of two.
    const int firstSize = int(ddFixtureObjectBytes(file.objects.at(0)).size());
    const int secondSize = int(ddFixtureObjectBytes(file.objects.at(1)).size());
    const int thirdStart = 32 + firstSize + secondSize;
    const int stray = int(bytes.indexOf(ddFixtureHex("00 00 00 00") + marker));
    // Makes sure the search hit the placeholder inside the first record; a wrong hit or -1 would
    // make the patch below damage other bytes.
    QVERIFY(stray > 32 && stray < 32 + firstSize);
    // A length counts from 17 bytes past its own offset, so the value is the distance minus 17.
    // With the stray length at 60 and the third record at 140 it is 63, and 60 + 17 + 63 is 140.
    bytes.replace(stray, 4, ddFixtureBe32(quint32(thirdStart - stray - 17)));

    // The false chain has two records, the stray one and the third, and loses to the real chain of
    // three although it starts at a higher offset.
    QCOMPARE(symbolTexts(embeddedSymbolsFromCompiledBytes(bytes, QStringLiteral("x.fm8"), QString())),
             QStringList({"variable first_value 101", "command second_cmd 102", "method third_method 103"}));
}

void TestDdBinaryFormat::nameAttributeRules_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("symbols");

    // An attribute is a tag byte, a base-128 length and the value; tag 0x01 marks the name. The
    // value is built separately so that the length matches its real size.
    const auto nameAttribute = [](const QByteArray& name) {
        return QByteArray(1, 0x01) + ddFixtureBase128(quint32(ddFixtureNameAttributeValue(name).size()))
            + ddFixtureNameAttributeValue(name);
    };

    QTest::newRow("one name") << rawRecord(1, 0, 16385, nameAttribute("pv")) << QStringList({"variable pv 16385"});
    // Two names make the record ambiguous, and it then gives no symbol at all, not the first name.
    QTest::newRow("two names") << rawRecord(1, 0, 16385, nameAttribute("pv") + nameAttribute("sv")) << QStringList();
    // Tag 07 with length 2 covers AA BB, so the walk has to step over four bytes to reach the
    // name.
    QTest::newRow("name after another attribute")
        << rawRecord(1, 0, 16385, ddFixtureHex("07 02 AA BB") + nameAttribute("pv")) << QStringList({"variable pv 16385"});
    QTest::newRow("block with a name") << rawRecord(12, 0, 300, nameAttribute("blk")) << QStringList();
    // A name has to read like an identifier, so a leading digit or a hyphen rejects it even though
    // the attribute itself is well formed.
    QTest::newRow("digit first") << rawRecord(1, 0, 16385, nameAttribute("1pv")) << QStringList();
    QTest::newRow("hyphen inside") << rawRecord(1, 0, 16385, nameAttribute("p-v")) << QStringList();
    // The value ends with a zero byte. Overwriting it leaves every length intact, so only the
    // terminator rule can reject the record.
    QByteArray noTerminator = nameAttribute("pv");
    noTerminator[noTerminator.size() - 1] = 'x';
    QTest::newRow("last byte not 0x00") << rawRecord(1, 0, 16385, noTerminator) << QStringList();
    // For a short name the tag and the length take one byte each, so index 2 is the first byte of
    // the value.
    QByteArray notBa = nameAttribute("pv");
    notBa[2] = char(0xBB);
    QTest::newRow("value not starting with BA") << rawRecord(1, 0, 16385, notBa) << QStringList();
    // 129-byte name: the counts take two base-128 bytes each.
    const QByteArray longName = "n" + QByteArray(128, 'x');
    // 129 exceeds the 127 that fit into one base-128 byte, so a reader that assumes one-byte
    // lengths would start the name at the wrong place.
    QTest::newRow("long name") << rawRecord(1, 0, 16385, nameAttribute(longName))
                               << QStringList({"variable " + QString::fromLatin1(longName) + " 16385"});
    // An attribute length that runs past the record end stops the walk before the name.
    QTest::newRow("attribute past the end") << rawRecord(1, 0, 16385, ddFixtureHex("07 7F 00") + nameAttribute("pv"))
                                            << QStringList();
}

void TestDdBinaryFormat::nameAttributeRules()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, symbols);
    // The record is the whole table, so a chain of a single record is enough to be accepted.
    QCOMPARE(symbolTexts(embeddedSymbolsFromCompiledBytes(fileWithTable(record), QStringLiteral("x.fm8"), QString())),
             symbols);
}

// Creates a core application without any GUI, so the test also runs where no display is available.
QTEST_GUILESS_MAIN(TestDdBinaryFormat)
#include "test_dd_binary_format.moc"
