/*
 * Tests how a catalog learns the shape of a variable, that is its type, size, unit, formats, value
 * range and enumeration members, from two sources: the text table shapes.txt and the records of
 * compiled files. The record tests build fixture bytes, write them to the temporary directory, set
 * the catalog's symbols, load the file and compare the DdShape list that results. A catalog handed
 * from one load to the next gathers shapes, which is how merging is tested; unit tables go into it
 * before the records that refer to them. The last test drives the DdReaderShapes index on its own.
 */
#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_reader_basics.h"
#include "dd_reader_shapes.h"
#include "dd_revision_keys.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// A record gives a shape only through a symbol of kind variable whose name, id and revision scope
// all fit it, so the tests that expect no shape change just one of these.
DdSymbol variableSymbol(const QString& name, uint id, const QString& revision)
{
    DdSymbol s;
    s.kind = "variable";
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

// Gives one line for each attribute, such as 18 MIN_VALUE: 100, so a failed comparison shows
// readable text. The arg() call with two strings fills both in one pass and leaves a percent sign
// inside either of them alone.
QStringList attributeTexts(const QList<DdVariableAttribute>& attributes)
{
    QStringList texts;
    for (const DdVariableAttribute& a : attributes)
        texts.append(QStringLiteral("%1 %2: %3").arg(a.tag).arg(a.name, a.text));
    return texts;
}

QByteArray fileOf(const QList<DdFixtureObject>& objects, const QList<QByteArray>& blocks = {})
{
    DdFixtureFile file;
    file.objects = objects;
    file.blocks = blocks;
    return ddFixtureFileBytes(file);
}

// `typeValue` holds the bytes behind the tag and length of the type attribute. An empty one stands
// for a record without that attribute.
DdFixtureVariable variable(const QByteArray& name, quint32 id, const QByteArray& typeValue)
{
    DdFixtureVariable v;
    v.name = name;
    v.id = id;
    v.typeValue = typeValue;
    return v;
}

}  // namespace

// The tests share one temporary directory, which is removed with the test object. Names such as
// shapes.txt are used by several tests, so each test writes its file just before loading it.
class TestDdShapes : public QObject
{
    Q_OBJECT

private slots:
    void shapeTableRows();
    void shapeTableErrors();
    void shapeTableRowBound();
    void shapeRowsShareTheTextsTheyRepeat();
    void typeAttribute_data();
    void typeAttribute();
    void unitReference_data();
    void unitReference();
    void valueAndFormatAttributes_data();
    void valueAndFormatAttributes();
    void completeRecord();
    void headDistance_data();
    void headDistance();
    void onlyVariablesOfTheRevision();
    void enumerationBlock();
    void mergeWithShapeTable();
    void mergeTwoCompiledFiles();
    void revisionTexts_data();
    void revisionTexts();
    void shapeRowsAgreeWithThePatterns_data();
    void shapeRowsAgreeWithThePatterns();
    void variableRecordsClaimTheirOwnBytes();
    void shapesOfManyFilesOfOneScope();
    void readerShapesAskedBeforeAnAppend();

private:
    QTemporaryDir m_dir;
    QString writeFile(const QString& name, const QByteArray& bytes);
    QList<DdShape> readShapes(const QByteArray& bytes, const QList<DdSymbol>& symbols,
                              const QString& revision = "0A/01", DdCatalog* catalog = nullptr);
};

// A failed write ends the run through qFatal(), because the QtTest macros cannot leave a function
// that has to return a path.
QString TestDdShapes::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Loads one compiled file and returns all shapes of the catalog, those of earlier loads included.
// The symbols replace the catalog's list and have to be set before the load, which looks for their
// records. Without a catalog, a fresh one serves for this call. The file name stays the same for
// every revision, so the scope comes from `revision` alone.
QList<DdShape> TestDdShapes::readShapes(const QByteArray& bytes, const QList<DdSymbol>& symbols,
                                        const QString& revision, DdCatalog* catalog)
{
    DdCatalog local;
    DdCatalog& c = catalog ? *catalog : local;
    DdCatalogTestAccess::symbols(c) = symbols;
    DdCatalogTestAccess::loadVariableShapes(c, writeFile("0A01.fm8", bytes), revision);
    return c.shapes();
}

void TestDdShapes::shapeTableRows()
{
    // A header sets the revision for the rows behind it until the next header, and it may stand
    // inside a longer line. The row ahead of the first header therefore gets empty revision texts.
    const QString path = writeFile("shapes.txt",
                                   "12 pv_text packed_ascii 32\n"
                                   "Shapes of Device Rev 3, DD Rev 1 follow\r\n"
                                   "7 pv FLOAT 4\n"
                                   "8 pv2 PACKED_ASCII 0\n"
                                   "9 pv3 FLOAT 4 extra\n"
                                   "99999999999 pv4 FLOAT 4\n"
                                   "  10\tpv5 INTEGER 2  \n"
                                   "Device Rev 10, DD Rev 2\n"
                                   "11 pv6 ENUMERATED 1\n"
                                   "not a row\n");
    DdCatalog catalog;
    // The preset text shows that a load that succeeds leaves the error untouched.
    QString error = "kept";
    QVERIFY(DdCatalogTestAccess::loadShapes(catalog, path, &error));
    QCOMPARE(error, QString("kept"));

    QStringList rows;
    for (const DdShape& s : catalog.shapes())
        rows.append(QStringLiteral("%1 %2 %3 %4 [%5|%6|%7]").arg(s.id).arg(s.name, s.typeName).arg(s.size)
                        .arg(s.deviceRevision, s.ddRevision, s.revision));
    // PACKED_ASCII stores a character in 6 bits, so 32 characters take 32 * 6 / 8 = 24 bytes; the
    // type word is matched without regard to case but kept as written. The id 99999999999 does not
    // fit an int and becomes 0. The lines with five and with three fields are dropped.
    QCOMPARE(rows, QStringList({"12 pv_text packed_ascii 24 [||]", "7 pv FLOAT 4 [3|1|3/1]",
                                "8 pv2 PACKED_ASCII 0 [3|1|3/1]", "0 pv4 FLOAT 4 [3|1|3/1]",
                                "10 pv5 INTEGER 2 [3|1|3/1]", "11 pv6 ENUMERATED 1 [10|2|10/2]"}));
    const DdShape first = catalog.shapes().at(0);
    // -1 means that no code or reference was given. A table row fills only the id, name, type,
    // size and revision texts.
    QCOMPARE(first.unitCode, -1);
    QCOMPARE(first.displayFormatRef, -1);
    QCOMPARE(first.editFormatRef, -1);
    QVERIFY(first.attributes.isEmpty() && first.rawHex.isEmpty() && !first.hasMinValue);
}

void TestDdShapes::shapeTableErrors()
{
    DdCatalog catalog;
    QString error = "kept";
    // A missing table fails without a message, while a path that exists but cannot be read as a
    // file, here a directory, sets one. Both return false, so only the error text tells them
    // apart.
    QVERIFY(!DdCatalogTestAccess::loadShapes(catalog, m_dir.filePath("absent.txt"), &error));
    QCOMPARE(error, QString("kept"));
    const QString directory = m_dir.filePath("shapes_dir");
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(!DdCatalogTestAccess::loadShapes(catalog, directory, &error));
    QVERIFY(!error.isEmpty() && error != QString("kept"));
}

// Up to the bound the rows are kept; past it they are only counted, for the refusal of the load.
void TestDdShapes::shapeTableRowBound()
{
    DdCatalog catalog;
    // Starts one row short of the bound instead of writing a table of that length. The first row
    // reaches the bound and is kept, the line that is no row is not counted, and the count ends at
    // bound - 1 + 3 = bound + 2.
    DdCatalogTestAccess::shapeRowsRead(catalog) = kMaxDdShapeRows - 1;
    const QString path = writeFile("shapes.txt", "1 kept FLOAT 4\nnot a row\n2 counted FLOAT 4\n3 counted FLOAT 4\n");
    QVERIFY(DdCatalogTestAccess::loadShapes(catalog, path, nullptr));
    QCOMPARE(catalog.shapes().size(), 1);
    QCOMPARE(catalog.shapes().first().name, QString("kept"));
    QCOMPARE(DdCatalogTestAccess::shapeRowsRead(catalog), kMaxDdShapeRows + 2);
}

// Rows that repeat a name and a type word share one text of each, and the load's meter is charged
// each text once: more such rows cost their records only.
void TestDdShapes::shapeRowsShareTheTextsTheyRepeat()
{
    DdCatalog few;
    DdCatalog many;
    DdCatalogTestAccess::loadBudget(few).start(0);
    DdCatalogTestAccess::loadBudget(many).start(0);
    QVERIFY(DdCatalogTestAccess::loadShapes(few, writeFile("few_shapes.txt", QByteArray("7 pv FLOAT 4\n").repeated(10)), nullptr));
    QVERIFY(DdCatalogTestAccess::loadShapes(many, writeFile("many_shapes.txt", QByteArray("7 pv FLOAT 4\n").repeated(30)), nullptr));
    const QList<DdShape> shapes = many.shapes();
    QCOMPARE(shapes.size(), 30);
    for (const DdShape& shape : shapes) {
        QCOMPARE(shape.name, QString("pv"));
        // Comparing constData() compares addresses: equal pointers prove one shared buffer, which
        // equal texts would not. `shapes` is const, so reading it does not detach anything.
        QCOMPARE(shape.name.constData(), shapes.first().name.constData());
        QCOMPARE(shape.typeName.constData(), shapes.first().typeName.constData());
    }
    const qint64 fewBytes = DdCatalogTestAccess::loadBudget(few).keptBytes();
    // Ten rows are charged as ten records, one pv and one FLOAT. The twenty further rows of the
    // longer table add twenty records and no text.
    QCOMPARE(fewBytes, DdLoadBudget::listBytes<DdShape>(10) + DdLoadBudget::textBytes({u"pv", u"FLOAT"}));
    QCOMPARE(DdCatalogTestAccess::loadBudget(many).keptBytes() - fewBytes, DdLoadBudget::listBytes<DdShape>(20));
}

// The first byte of the value is the type code and the last one, if there are more, the size: 82
// 04 is an INTEGER of 4, 83 7F 02 an UNSIGNED of 2, and 82 alone has size 0. FLOAT, DOUBLE,
// TIME_VALUE and HART_DATE have fixed sizes whatever that byte says. In 0A 20 the byte counts 32
// characters, which take 24 bytes. A size of -1 in this table means that no shape is expected.
void TestDdShapes::typeAttribute_data()
{
    QTest::addColumn<QByteArray>("typeValue");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("size");

    QTest::newRow("0F 02 82 04 INTEGER") << ddFixtureHex("82 04") << "INTEGER" << 4;
    QTest::newRow("0F 01 82 no size") << ddFixtureHex("82") << "INTEGER" << 0;
    QTest::newRow("0F 02 0A 20 PACKED_ASCII") << ddFixtureHex("0A 20") << "PACKED_ASCII" << 24;
    QTest::newRow("PACKED_ASCII of 0") << ddFixtureHex("0A 00") << "PACKED_ASCII" << 0;
    QTest::newRow("FLOAT whatever the size byte") << ddFixtureHex("84 10") << "FLOAT" << 4;
    QTest::newRow("DOUBLE") << ddFixtureHex("85 02") << "DOUBLE" << 8;
    QTest::newRow("TIME_VALUE") << ddFixtureHex("14 01") << "TIME_VALUE" << 4;
    QTest::newRow("HART_DATE") << ddFixtureHex("0E 09") << "HART_DATE" << 3;
    QTest::newRow("size is the last byte") << ddFixtureHex("83 7F 02") << "UNSIGNED" << 2;
    QTest::newRow("ENUMERATED") << ddFixtureHex("86 01") << "ENUMERATED" << 1;
    QTest::newRow("unknown code") << ddFixtureHex("99 04") << "" << -1;
    QTest::newRow("no type attribute") << QByteArray() << "" << -1;
}

void TestDdShapes::typeAttribute()
{
    QFETCH(QByteArray, typeValue);
    QFETCH(QString, typeName);
    QFETCH(int, size);

    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(variable("pv", 16385, typeValue))}),
                                             {variableSymbol("pv", 16385, "0A/01")});
    // A missing or unknown type drops the whole variable; it does not give a shape with an empty
    // type name.
    if (size < 0) {
        QVERIFY(shapes.isEmpty());
        return;
    }
    QCOMPARE(shapes.size(), 1);
    QCOMPARE(shapes.at(0).typeName, typeName);
    QCOMPARE(shapes.at(0).size, size);
    QCOMPARE(shapes.at(0).id, 16385);
    // The cast to quint8 keeps a code such as 0x82 from turning negative where char is signed.
    QCOMPARE(attributeTexts(shapes.at(0).attributes),
             QStringList({QStringLiteral("15 TYPE: typeCode=0x%1 len=%2")
                              .arg(quint8(typeValue.at(0)), 2, 16, QLatin1Char('0'))
                              .arg(typeValue.size())}));
}

// The code is kept even if the shared table does not know it; only name and text stay empty then.
// Texts are trimmed, and a unit without one shows its name instead, as inH2O does.
void TestDdShapes::unitReference_data()
{
    QTest::addColumn<int>("unitCode");
    QTest::addColumn<QByteArray>("unitTable");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("unitText");
    QTest::addColumn<QString>("attributeText");

    QTest::newRow("page 81, not in the table") << 133 << QByteArray() << "" << "" << "code=0x85";
    QTest::newRow("page 81, in the table") << 133 << ddFixtureUnitEntry(133, "kPa_abs", {{"en", " kilopascal "}})
                                           << "kPa_abs" << "kilopascal" << "kilopascal (kPa_abs) code=0x85";
    QTest::newRow("page 80, name only") << 5 << ddFixtureUnitEntry(5, "inH2O", {}) << "inH2O" << "inH2O"
                                        << "inH2O (inH2O) code=0x05";
}

void TestDdShapes::unitReference()
{
    QFETCH(int, unitCode);
    QFETCH(QByteArray, unitTable);
    QFETCH(QString, unitName);
    QFETCH(QString, unitText);
    QFETCH(QString, attributeText);

    DdFixtureVariable v = variable("pv", 16385, ddFixtureHex("84 04"));
    v.unitCode = unitCode;
    DdCatalog catalog;
    const QString tables = writeFile("tables.fm8", unitTable);
    // The record carries only the code, so the table with names and texts has to be in the catalog
    // before the record is read. An empty `unitTable` gives a table without entries.
    DdCatalogTestAccess::loadSharedObjectTables(catalog, tables);
    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(v)}), {variableSymbol("pv", 16385, "0A/01")},
                                             "0A/01", &catalog);
    QCOMPARE(shapes.size(), 1);
    QCOMPARE(shapes.at(0).unitCode, unitCode);
    QCOMPARE(shapes.at(0).unitName, unitName);
    QCOMPARE(shapes.at(0).unitText, unitText);
    // UNITS comes first, ahead of the type attribute that precedes it in the record.
    QCOMPARE(attributeTexts(shapes.at(0).attributes),
             QStringList({"7 UNITS: " + attributeText, "15 TYPE: typeCode=0x84 len=2"}));
}

// A value counts only where the marker D6 05 17 is followed by four bytes, read as a big-endian
// IEEE 754 float: 42 C8 00 00 is 100 and C1 20 00 00 is -10. Other bytes may stand ahead of the
// marker. With only three bytes behind it, or with no marker, the attribute is listed by its
// length and sets no value.
void TestDdShapes::valueAndFormatAttributes_data()
{
    QTest::addColumn<QByteArray>("attributeBytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("displayFormatRef");
    QTest::addColumn<int>("editFormatRef");
    QTest::addColumn<QString>("range");  // min|default|max, "-" when absent

    QTest::newRow("min value 100") << ddFixtureHex("12 07 D6 05 17 42 C8 00 00") << "18 MIN_VALUE: 100" << -1 << -1
                                   << "100|-|-";
    QTest::newRow("six-byte value") << ddFixtureHex("12 06 D6 05 17 42 C8 00") << "18 MIN_VALUE: len=6" << -1 << -1
                                    << "-|-|-";
    QTest::newRow("marker later in the value") << ddFixtureHex("14 09 01 02 D6 05 17 C1 20 00 00")
                                               << "20 MAX_VALUE: -10" << -1 << -1 << "-|-|-10";
    QTest::newRow("default, no marker") << ddFixtureHex("13 07 00 00 00 00 00 00 00") << "19 DEFAULT_VALUE: len=7"
                                        << -1 << -1 << "-|-|-";
    QTest::newRow("default 0.1") << ddFixtureHex("13 07 D6 05 17 3D CC CC CD") << "19 DEFAULT_VALUE: 0.1" << -1 << -1
                                 << "-|0.1|-";
    // Tag 10 and length 0A are followed by the marker 22 82 and the count 07 of the bytes after
    // it: 00 26 for mfr, 0A for device, 01 and 02 for the revisions, and the id in base 128, where
    // 81 00 is 1 * 128 + 0 = 128.
    QTest::newRow("display format reference")
        << ddFixtureHex("10 0A 22 82 07 00 26 0A 01 02 81 00")
        << "16 DISPLAY_FORMAT: format-ref mfr=0x0026 device=0x0a rev=1/2 id=128" << 128 << -1 << "-|-|-";
    // An edit format has the marker 23 82. Its id takes one byte here, so the count is 06, and the
    // revisions 0A and 0B appear in decimal as 10/11.
    QTest::newRow("edit format reference")
        << ddFixtureHex("11 09 23 82 06 12 34 FF 0A 0B 05")
        << "17 EDIT_FORMAT: format-ref mfr=0x1234 device=0xff rev=10/11 id=5" << -1 << 5 << "-|-|-";
    QTest::newRow("display marker under the edit tag") << ddFixtureHex("11 0A 22 82 07 00 26 0A 01 02 81 00")
                                                       << "17 EDIT_FORMAT: len=10" << -1 << -1 << "-|-|-";
    // 05 has its high bit clear, so the id ends there and a byte is left over. A reference whose
    // id does not end exactly with the value is not accepted.
    QTest::newRow("identifier short of the end") << ddFixtureHex("10 0A 22 82 07 00 26 0A 01 02 05 00")
                                                 << "16 DISPLAY_FORMAT: len=10" << -1 << -1 << "-|-|-";
    QTest::newRow("format value of 8 bytes") << ddFixtureHex("10 08 22 82 05 00 26 0A 01 02")
                                             << "16 DISPLAY_FORMAT: len=8" << -1 << -1 << "-|-|-";
    // Hex 31 is 49. The attribute is left out altogether, without even a length entry, but the
    // variable still gets its shape from the type attribute.
    QTest::newRow("value length above 48") << ddFixtureHex("12 31") + QByteArray(49, '\x01') << "" << -1 << -1 << "-|-|-";
    QTest::newRow("unknown tag") << ddFixtureHex("30 02 AA BB") << "" << -1 << -1 << "-|-|-";
}

void TestDdShapes::valueAndFormatAttributes()
{
    QFETCH(QByteArray, attributeBytes);
    QFETCH(QString, text);
    QFETCH(int, displayFormatRef);
    QFETCH(int, editFormatRef);
    QFETCH(QString, range);

    DdFixtureVariable v = variable("pv", 16385, ddFixtureHex("84 04"));
    v.extraBeforeName.append(DdFixtureAttribute::raw(attributeBytes));
    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(v)}), {variableSymbol("pv", 16385, "0A/01")});
    QCOMPARE(shapes.size(), 1);
    const DdShape s = shapes.at(0);
    QStringList expected{"15 TYPE: typeCode=0x84 len=2"};
    if (!text.isEmpty())
        expected.append(text);
    QCOMPARE(attributeTexts(s.attributes), expected);
    QCOMPARE(s.displayFormatRef, displayFormatRef);
    QCOMPARE(s.editFormatRef, editFormatRef);
    // Eight digits print the float nearest to 0.1 as 0.1; with all the digits of a double, the
    // rounding of the float would show.
    const auto part = [](bool has, double value) { return has ? QString::number(value, 'g', 8) : QString("-"); };
    QCOMPARE(QStringList({part(s.hasMinValue, s.minValue), part(s.hasDefaultValue, s.defaultValue),
                          part(s.hasMaxValue, s.maxValue)}).join('|'),
             range);
}

// Puts every kind of attribute into one record to check their order and that none disturbs
// another. The symbol says 0a/01 and the file 0A/01: both have the scope key a0001, and the shape
// takes the spelling given for the file.
void TestDdShapes::completeRecord()
{
    DdFixtureVariable v = variable("upper_range_value", 16390, ddFixtureHex("84 04"));
    v.unitCode = 32;
    v.displayFormat = DdFixtureFormatRef{0x26, 0x06, 1, 2, 300};
    v.minValue = -40;
    v.defaultValue = 0;
    v.maxValue = 1000.5;
    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(catalog, writeFile("units.fm8", ddFixtureUnitEntry(32, "degC", {{"en", "degrees Celsius"}})));
    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(v)}),
                                             {variableSymbol("upper_range_value", 16390, "0a/01")}, "0A/01", &catalog);
    QCOMPARE(shapes.size(), 1);
    const DdShape s = shapes.at(0);
    QCOMPARE(s.name, QString("upper_range_value"));
    QCOMPARE(s.revision, QString("0A/01"));
    QCOMPARE(s.deviceRevision, QString("0A"));
    QCOMPARE(s.ddRevision, QString("01"));
    QCOMPARE(attributeTexts(s.attributes),
             QStringList({"7 UNITS: degrees Celsius (degC) code=0x20", "15 TYPE: typeCode=0x84 len=2",
                          "16 DISPLAY_FORMAT: format-ref mfr=0x0026 device=0x06 rev=1/2 id=300",
                          "18 MIN_VALUE: -40", "19 DEFAULT_VALUE: 0", "20 MAX_VALUE: 1000.5"}));
    QVERIFY(s.hasMinValue && s.hasDefaultValue && s.hasMaxValue);
    QCOMPARE(s.maxValue, 1000.5);
    QCOMPARE(s.displayFormatRef, 300);
    QCOMPARE(s.unitCode, 32);
    QVERIFY(s.auxText1.isEmpty() && s.auxText4.isEmpty());

    // The raw record: everything from behind the head up to the name pattern.
    const QByteArray file = fileOf({ddFixtureVariableObject(v)});
    // The head is 01 00 and the id in four big-endian bytes, so the raw record starts 6 bytes
    // behind it. The length 2 has to be passed because the literal holds a zero byte, at which a
    // plain C string would end. In the name pattern, 39 is followed by 0x12 = 18, the 17
    // characters of the name plus the closing zero.
    const qsizetype head = file.indexOf(QByteArray("\x01\x00", 2) + ddFixtureBe32(16390));
    const qsizetype name = file.indexOf(QByteArray("\x39\x12upper_range_value", 19) + QByteArray(1, '\0'));
    QVERIFY(head > 0 && name > head);
    QCOMPARE(s.rawHex, hexBytes(file.mid(head + 6, name - head - 6), 1000));
    // The raw bytes keep the order of the file, with type 0F ahead of unit 07, whereas the
    // attribute list above puts UNITS first.
    QVERIFY(s.rawHex.startsWith("00 00 00 00 0F 02 84 04 07 05 03 87 E8 80 20"));
}

void TestDdShapes::headDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("found");
    QTest::newRow("250 bytes") << 250 << true;
    QTest::newRow("251 bytes") << 251 << false;
}

// A name belongs to a head only if it starts at most 250 bytes behind the start of that head, so a
// record one byte longer gives no shape.
void TestDdShapes::headDistance()
{
    QFETCH(int, distance);
    QFETCH(bool, found);

    const auto build = [](int padding) {
        DdFixtureVariable v = variable("pv", 16385, ddFixtureHex("82 02"));
        if (padding > 0)
            v.extraBeforeName.append(DdFixtureAttribute::raw(QByteArray(padding, '\xEE')));
        return fileOf({ddFixtureVariableObject(v)});
    };
    const QByteArray head = QByteArray("\x01\x00", 2) + ddFixtureBe32(16385);
    const QByteArray pattern = QByteArray("\x39\x03pv", 4) + QByteArray(1, '\0');
    const QByteArray plain = build(0);
    // Measuring a record without padding first makes the test independent of how many bytes the
    // fixture puts between head and name. The padding is then the wanted distance less this
    // natural one, and the comparison below confirms that the limit itself is hit.
    const int natural = int(plain.indexOf(pattern) - plain.indexOf(head));
    const QByteArray bytes = build(distance - natural);
    QCOMPARE(int(bytes.indexOf(pattern) - bytes.indexOf(head)), distance);

    QCOMPARE(readShapes(bytes, {variableSymbol("pv", 16385, "0A/01")}).size(), found ? 1 : 0);
}

// Each of the first three symbols fails on one point: pv is of another revision, sv is a command,
// and the last pv has an id that no head in the file carries. The records themselves are sound, so
// an empty result shows that symbols decide what is read.
void TestDdShapes::onlyVariablesOfTheRevision()
{
    const QByteArray bytes = fileOf({ddFixtureVariableObject(variable("pv", 16385, ddFixtureHex("82 02"))),
                                     ddFixtureVariableObject(variable("sv", 16386, ddFixtureHex("84 04")))});
    DdSymbol command = variableSymbol("sv", 16386, "0A/01");
    command.kind = "command";
    const QList<DdShape> shapes = readShapes(bytes, {variableSymbol("pv", 16385, "0A/02"), command,
                                                     variableSymbol("pv", 99999, "0A/01")});  // wrong id: no head
    QVERIFY(shapes.isEmpty());

    // The nearest head before the name counts, not the first one of the file.
    DdFixtureVariable second = variable("tv", 16387, ddFixtureHex("85 08"));
    // Adds a second head with the same id and an INTEGER type between the record's DOUBLE type and
    // its name. A reader that started at the first head would come to DOUBLE first.
    second.extraBeforeName.append(DdFixtureAttribute::raw(QByteArray("\x01\x00", 2) + ddFixtureBe32(16387) + "\x0F\x02\x82\x02"));
    const QList<DdShape> nearest = readShapes(fileOf({ddFixtureVariableObject(second)}), {variableSymbol("tv", 16387, "0A/01")});
    QCOMPARE(nearest.size(), 1);
    QCOMPARE(nearest.at(0).typeName, QString("INTEGER"));
}

// The block holds codes only; names and texts come from the unit table loaded before it. The codes
// are written as 33, 32, yet the member for 32 comes out first.
void TestDdShapes::enumerationBlock()
{
    DdFixtureVariable v = variable("pv_unit_code", 16386, ddFixtureHex("86 01"));
    v.enumCodes = {33, 32};
    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(
        catalog, writeFile("units.fm8", ddFixtureUnitEntry(32, "degC", {{"en", "degrees Celsius"}, {"zh", "摄氏度"}})
                                            + ddFixtureUnitEntry(33, "degF", {{"en", "degrees Fahrenheit"}})));
    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(v)}),
                                             {variableSymbol("pv_unit_code", 16386, "0A/01")}, "0A/01", &catalog);
    QCOMPARE(shapes.size(), 1);
    QCOMPARE(shapes.at(0).enumMembers.size(), 2);
    QCOMPARE(shapes.at(0).enumMembers.at(0).textZh, QString("摄氏度"));
    QCOMPARE(shapes.at(0).enumMembers.at(1).name, QString("degF"));
    // The members are also kept apart from the shape, under the scope key and the name: a0001, the
    // separator 0x1F and pv_unit_code.
    const QHash<QString, QList<DdEnumMember>> byName = DdCatalogTestAccess::variableEnumMembers(catalog);
    QCOMPARE(byName.size(), 1);
    QCOMPARE(byName.value(revisionNameKey("0A/01", "pv_unit_code")).size(), 2);
}

// Loads the text table first and a compiled file into the same catalog after it, so each record
// meets a row of its own name and scope. The records are merged into those rows: the count stays 3
// and the order is that of the table.
void TestDdShapes::mergeWithShapeTable()
{
    DdCatalog catalog;
    QVERIFY(DdCatalogTestAccess::loadShapes(
        catalog,
        writeFile("shapes.txt", ddFixtureShapeTable({{10, 1, {{20, "pv_text", "PACKED_ASCII", 32},
                                                              {21, "small", "INTEGER", 2},
                                                              {22, "unsized", "INTEGER", 0}}}})),
        nullptr));
    QCOMPARE(catalog.shapes().at(0).size, 24);

    DdFixtureVariable text = variable("pv_text", 20, ddFixtureHex("0A 28"));  // 40 characters
    DdFixtureVariable small = variable("small", 21, ddFixtureHex("82 04"));
    small.minValue = 1;
    DdFixtureVariable unsized = variable("unsized", 22, ddFixtureHex("82 04"));
    unsized.unitCode = 7;
    // The table's decimal "Device Rev 10, DD Rev 1" reads as the hexadecimal revision 10/01.
    const QList<DdShape> shapes = readShapes(
        fileOf({ddFixtureVariableObject(text), ddFixtureVariableObject(small), ddFixtureVariableObject(unsized)}),
        {variableSymbol("pv_text", 20, "10/01"), variableSymbol("small", 21, "10/01"),
         variableSymbol("unsized", 22, "10/1")},
        "10/01", &catalog);
    QCOMPARE(shapes.size(), 3);
    // pv_text goes from the table's 24 to the record's 40 * 6 / 8 = 30 bytes. small keeps the
    // table's 2 although the record says 4, and unsized, whose table size is 0, takes the record's
    // 4.
    QCOMPARE(shapes.at(0).size, 30);
    QCOMPARE(shapes.at(1).size, 2);
    QCOMPARE(shapes.at(1).typeName, QString("INTEGER"));
    // Keeping the table's size does not stop the merge: the range, for which the table has no
    // column, still comes from the record.
    QVERIFY(shapes.at(1).hasMinValue);
    QCOMPARE(shapes.at(1).revision, QString("10/1"));  // the table row keeps its revision texts
    QCOMPARE(shapes.at(2).size, 4);
    QCOMPARE(shapes.at(2).unitCode, 7);
    QVERIFY(!shapes.at(2).rawHex.isEmpty());
}

// For the range, the unit and the edit format, what the first file set stays and the second fills
// in what was missing. A minimum of 0 is a real value, so hasMinValue and not the number has to
// tell whether one is set; otherwise the 5 would replace it.
void TestDdShapes::mergeTwoCompiledFiles()
{
    DdFixtureVariable first = variable("pv", 16385, ddFixtureHex("84 04"));
    first.minValue = 0;
    first.unitCode = 12;
    DdFixtureVariable second = variable("pv", 16385, ddFixtureHex("84 04"));
    second.minValue = 5;
    second.maxValue = 50;
    second.editFormat = DdFixtureFormatRef{0x26, 6, 1, 1, 200};
    second.unitCode = 13;

    DdCatalog catalog;
    const QList<DdSymbol> symbols{variableSymbol("pv", 16385, "0A/01")};
    readShapes(fileOf({ddFixtureVariableObject(first)}), symbols, "0A/01", &catalog);
    // The other spelling of the revision has the same scope key, so this file meets the shape of
    // the first one instead of adding a second.
    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(second)}), symbols, "0a/01", &catalog);
    QCOMPARE(shapes.size(), 1);
    const DdShape s = shapes.at(0);
    QCOMPARE(s.minValue, 0.0);  // kept from the first file
    QVERIFY(s.hasMaxValue);
    QCOMPARE(s.maxValue, 50.0);
    QCOMPARE(s.editFormatRef, 200);
    QCOMPARE(s.unitCode, 12);
    QCOMPARE(s.attributes.size(), 5);  // UNITS, TYPE, EDIT_FORMAT, MIN, MAX: more than the first file's 3

    // A third file with fewer attributes leaves the list alone.
    const QList<DdShape> again =
        readShapes(fileOf({ddFixtureVariableObject(variable("pv", 16385, ddFixtureHex("84 04")))}), symbols, "0A/01", &catalog);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.at(0).attributes.size(), 5);
}

// The split goes by the text and needs exactly one slash. 01/ is split although it has no numeric
// form, while 1/2/3 leaves both parts empty. The shape's revision stays as it was given.
void TestDdShapes::revisionTexts_data()
{
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("deviceRevision");
    QTest::addColumn<QString>("ddRevision");
    QTest::newRow("two parts") << "0A/01" << "0A" << "01";
    QTest::newRow("empty DD part") << "01/" << "01" << "";
    QTest::newRow("no slash") << "summary" << "" << "";
    QTest::newRow("three parts") << "1/2/3" << "" << "";
}

void TestDdShapes::revisionTexts()
{
    QFETCH(QString, revision);
    QFETCH(QString, deviceRevision);
    QFETCH(QString, ddRevision);
    const QList<DdShape> shapes = readShapes(fileOf({ddFixtureVariableObject(variable("pv", 16385, ddFixtureHex("82 02")))}),
                                             {variableSymbol("pv", 16385, revision)}, revision);
    QCOMPARE(shapes.size(), 1);
    QCOMPARE(shapes.at(0).deviceRevision, deviceRevision);
    QCOMPARE(shapes.at(0).ddRevision, ddRevision);
    QCOMPARE(shapes.at(0).revision, revision);
}

// Lines of shapes.txt with every kind of blank: the rows and revision headers are the ones the
// patterns "Device Rev\s+(\d+),\s+DD Rev\s+(\d+)" (anywhere in a line) and
// "^\s*(\d+)\s+(\S+)\s+(\S+)\s+(\d+)\s*$" take, the way the table was first read: they know
// only the ASCII blanks and digits.
void TestDdShapes::shapeRowsAgreeWithThePatterns_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("plain row") << QStringLiteral("7 pv FLOAT 4");
    QTest::newRow("tabs, vertical tab, form feed, carriage return") << QStringLiteral("\t7\vpv\fFLOAT 4\r");
    QTest::newRow("five fields") << QStringLiteral("7 pv FLOAT 4 5");
    QTest::newRow("three fields") << QStringLiteral("7 pv 4");
    QTest::newRow("letters for the size") << QStringLiteral("7 pv FLOAT four");
    QTest::newRow("sign before the id") << QStringLiteral("-7 pv FLOAT 4");
    QTest::newRow("id past an int") << QStringLiteral("99999999999 pv FLOAT 4");
    QTest::newRow("no-break space before") << QStringLiteral("\u00A07 pv FLOAT 4");
    // The no-break space counts as part of the name, so this row still has four fields and is
    // kept. In the row below, the em space does not separate pv from FLOAT, which leaves three
    // fields and no row.
    QTest::newRow("no-break space inside a field") << QStringLiteral("7 pv\u00A0x FLOAT 4");
    QTest::newRow("em space between fields") << QStringLiteral("7 pv\u2003FLOAT 4");
    QTest::newRow("ideographic space after") << QStringLiteral("7 pv FLOAT 4\u3000");
    QTest::newRow("other digits") << QStringLiteral("\u0667 pv FLOAT 4");
    QTest::newRow("header") << QStringLiteral("Device Rev 3, DD Rev 1");
    // The revision is taken as text, so the leading zeros stay: 12/0034.
    QTest::newRow("header inside a line") << QStringLiteral("Shapes of Device Rev 12,\t DD Rev 0034 follow");
    // No number follows the first Device Rev, so the search has to go on to the second one in the
    // same line and gives 2/3.
    QTest::newRow("header after a false start") << QStringLiteral("Device Rev x Device Rev 2, DD Rev 3");
    QTest::newRow("header without blank after the comma") << QStringLiteral("Device Rev 3,DD Rev 1");
    QTest::newRow("header with blank before the comma") << QStringLiteral("Device Rev 3 , DD Rev 1");
    QTest::newRow("header without a number") << QStringLiteral("Device Rev 3, DD Rev");
    QTest::newRow("header in other letter case") << QStringLiteral("device rev 3, dd rev 1");
    QTest::newRow("header of other digits") << QStringLiteral("Device Rev \u0663, DD Rev 1");
    QTest::newRow("header and row") << QStringLiteral("1 Device Rev 3, DD Rev 1");
}

void TestDdShapes::shapeRowsAgreeWithThePatterns()
{
    QFETCH(QString, line);
    // Without UseUnicodePropertiesOption, \d and \s match ASCII characters only, which is the rule
    // the reader is held to here.
    static const QRegularExpression header(QStringLiteral("Device Rev\\s+(\\d+),\\s+DD Rev\\s+(\\d+)"));
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+(\\S+)\\s+(\\S+)\\s+(\\d+)\\s*$"));
    QStringList expected;
    QString revision;
    // The fixed second line shows what the first one left behind: its revision is 3/1 after the
    // plain header and empty after a line that is none. A line with a header is not tried as a
    // row.
    for (const QString& text : {line, QStringLiteral("1 after FLOAT 4")}) {
        const QRegularExpressionMatch headerMatch = header.match(text);
        if (headerMatch.hasMatch()) {
            revision = headerMatch.captured(1) + QLatin1Char('/') + headerMatch.captured(2);
            continue;
        }
        const QRegularExpressionMatch rowMatch = row.match(text);
        if (rowMatch.hasMatch())
            expected.append(QStringLiteral("%1 %2 %3 %4 [%5]")
                                .arg(rowMatch.captured(1).toInt())
                                .arg(rowMatch.captured(2), rowMatch.captured(3))
                                .arg(rowMatch.captured(4).toInt())
                                .arg(revision));
    }
    DdCatalog catalog;
    QVERIFY(DdCatalogTestAccess::loadShapes(catalog, writeFile("shapes.txt", line.toUtf8() + "\n1 after FLOAT 4\n"), nullptr));
    QStringList rows;
    for (const DdShape& shape : catalog.shapes())
        rows.append(QStringLiteral("%1 %2 %3 %4 [%5]").arg(shape.id).arg(shape.name, shape.typeName).arg(shape.size).arg(shape.revision));
    QCOMPARE(rows, expected);
}

// A variable's record ends where the next variable's record begins: an enumeration block after
// the name that reaches into the next record is not the first variable's, and a record whose name
// lies behind the head of another is none. Each keeps only its own bytes.
void TestDdShapes::variableRecordsClaimTheirOwnBytes()
{
    DdFixtureVariable second = variable("second", 16386, ddFixtureHex("86 01"));
    second.enumCodes = {32, 33};
    // The closing bytes of the second variable's enumeration, with 0x21 = 33 as the last code.
    // Finding them in the file tells where that block ends.
    const QByteArray secondBlockEnd = ddFixtureHex("CD 07 00 21 03 02 01 00 00");
    const auto fileWithBlockLength = [&](quint32 length) {
        DdFixtureObject first = ddFixtureVariableObject(variable("first", 16385, ddFixtureHex("86 01")));
        // Tag 15 is followed by a length written in two base-128 digits whatever its value. The
        // file therefore keeps its size when the length changes, and offsets measured in the draft
        // hold for the final bytes.
        first.afterName.append(DdFixtureAttribute::raw(QByteArray(1, '\x15') + ddFixtureBase128(length, 2)));
        return fileOf({first, ddFixtureVariableObject(second)});
    };
    // The first variable's block reaches to the end of the second one's enumeration.
    const QByteArray draft = fileWithBlockLength(0);
    // The 8 bytes are the name pattern: 39, the length, five letters and the closing zero. The 3
    // bytes are the block's tag and its two length digits. The literal is split because the f of
    // first would otherwise be read as another digit of the \x06 escape.
    const qsizetype blockStart = draft.indexOf(QByteArray("\x39\x06" "first", 7)) + 8 + 3;
    const qsizetype secondEnd = draft.indexOf(secondBlockEnd) + secondBlockEnd.size();
    const QByteArray bytes = fileWithBlockLength(quint32(secondEnd - blockStart));
    QCOMPARE(bytes.size(), draft.size());

    const QList<DdShape> shapes =
        readShapes(bytes, {variableSymbol("first", 16385, "0A/01"), variableSymbol("second", 16386, "0A/01")});
    QCOMPARE(shapes.size(), 2);
    QCOMPARE(shapes.at(0).name, QString("first"));
    // The stated length of this block covers the codes of the second variable, so members here
    // would mean that reading had gone on past the next head.
    QVERIFY(shapes.at(0).enumMembers.isEmpty());
    QCOMPARE(shapes.at(1).enumMembers.size(), 2);

    // The second variable's head and name inside the first one's record, before its name.
    DdFixtureVariable outer = variable("outer", 16385, ddFixtureHex("84 04"));
    // The raw bytes form a whole record of their own: head for id 16386, type 82 02, and a name of
    // five letters with its closing zero, hence 39 06. The name of outer now lies behind the head
    // of inner, so outer gives no shape.
    outer.extraBeforeName.append(DdFixtureAttribute::raw(QByteArray("\x01\x00", 2) + ddFixtureBe32(16386)
                                                         + ddFixtureHex("0F 02 82 02 39 06") + "inner" + '\0'));
    const QList<DdShape> nested = readShapes(fileOf({ddFixtureVariableObject(outer)}),
                                             {variableSymbol("outer", 16385, "0A/01"), variableSymbol("inner", 16386, "0A/01")});
    QCOMPARE(nested.size(), 1);
    QCOMPARE(nested.at(0).name, QString("inner"));
    QCOMPARE(nested.at(0).typeName, QString("INTEGER"));
}

// Compiled files of one revision scope, each with variables of its own beside the rows of
// shapes.txt: every variable merges into the rows of its name and scope, whichever file holds it.
void TestDdShapes::shapesOfManyFilesOfOneScope()
{
    DdCatalog catalog;
    QList<DdFixtureShapeRow> rows;
    // The size 0 leaves it to the compiled files to supply one, which makes a row that was not
    // merged visible in the result.
    for (int f = 0; f < 4; ++f)
        rows.append({100 + f, QStringLiteral("value_%1").arg(f), QStringLiteral("INTEGER"), 0});
    rows.append({100, QStringLiteral("value_0"), QStringLiteral("UNSIGNED"), 0});  // a second row of one name
    QVERIFY(DdCatalogTestAccess::loadShapes(catalog, writeFile("shapes.txt", ddFixtureShapeTable({{10, 1, rows}})), nullptr));
    QList<DdSymbol> symbols;
    for (int f = 0; f < 4; ++f) {
        symbols.append(variableSymbol(QStringLiteral("value_%1").arg(f), quint32(100 + f), "10/01"));
        symbols.append(variableSymbol(QStringLiteral("extra_%1").arg(f), quint32(200 + f), "10/01"));
    }
    DdCatalogTestAccess::symbols(catalog) = symbols;
    // Each load sees all eight symbols, but a file holds records for just two of them. Symbols
    // without a record there must neither add a shape nor change one.
    for (int f = 0; f < 4; ++f) {
        const QByteArray bytes = fileOf({ddFixtureVariableObject(variable("value_" + QByteArray::number(f), quint32(100 + f), ddFixtureHex("82 04"))),
                                         ddFixtureVariableObject(variable("extra_" + QByteArray::number(f), quint32(200 + f), ddFixtureHex("84 04")))});
        DdCatalogTestAccess::loadVariableShapes(catalog, writeFile(QStringLiteral("file%1.fm8").arg(f), bytes), "10/01");
    }
    QStringList shapes;
    for (const DdShape& shape : catalog.shapes())
        shapes.append(QStringLiteral("%1 %2 %3 %4 %5").arg(shape.id).arg(shape.name, shape.typeName).arg(shape.size).arg(shape.attributes.size()));
    // Both rows of value_0 take over the record's type and size, so the UNSIGNED row ends as
    // INTEGER 4 too. The extra_ variables have no row to merge into and are appended behind the
    // table's rows, file by file.
    QCOMPARE(shapes, QStringList({"100 value_0 INTEGER 4 1", "101 value_1 INTEGER 4 1", "102 value_2 INTEGER 4 1",
                                  "103 value_3 INTEGER 4 1", "100 value_0 INTEGER 4 1", "200 extra_0 FLOAT 4 1",
                                  "201 extra_1 FLOAT 4 1", "202 extra_2 FLOAT 4 1", "203 extra_3 FLOAT 4 1"}));
}

// The positions asked for before a shape is appended are those of the name in its scope as the
// index saw the list; the shape appended after them joins its name's positions, in either scope,
// and a name asked for but never appended has none.
void TestDdShapes::readerShapesAskedBeforeAnAppend()
{
    const auto shape = [](int id, const QString& name, const QString& revision) {
        DdShape s;
        s.id = id;
        s.name = name;
        s.revision = revision;
        return s;
    };
    const QString first = ddRevisionScopeKey(QStringLiteral("10/01"));
    const QString second = ddRevisionScopeKey(QStringLiteral("10/02"));
    QList<DdShape> shapes{shape(1, "a", "10/01"), shape(2, "b", "10/01")};
    DdReaderShapes index;
    // follow() brings the index up to the present list. Here it is called after appending and
    // before positions() is asked about the new shapes.
    index.follow(shapes);
    QCOMPARE(index.positionsBeforeAppend(first, "a"), QList<qsizetype>({0}));
    shapes.append(shape(3, "a", "10/01"));
    index.follow(shapes);
    QCOMPARE(index.positions(first, "a"), QList<qsizetype>({0, 2}));

    // The name is known in the first scope but not in the second, so the answer is empty. The
    // shape appended next must be found in the second scope at position 3, without changing the
    // first scope's 0 and 2.
    QCOMPARE(index.positionsBeforeAppend(second, "a"), QList<qsizetype>());
    shapes.append(shape(4, "a", "10/02"));
    index.follow(shapes);
    QCOMPARE(index.positions(second, "a"), QList<qsizetype>({3}));
    QCOMPARE(index.positions(first, "a"), QList<qsizetype>({0, 2}));

    // Asked for, then another shape appended instead.
    QCOMPARE(index.positionsBeforeAppend(first, "c"), QList<qsizetype>());
    // The append does not match the name just asked for: it must go to b, at position 4, and leave
    // c without positions.
    shapes.append(shape(5, "b", "10/01"));
    index.follow(shapes);
    QCOMPARE(index.positions(first, "c"), QList<qsizetype>());
    QCOMPARE(index.positions(first, "b"), QList<qsizetype>({1, 4}));
    QCOMPARE(index.positionsBeforeAppend(first, "c"), QList<qsizetype>());
    // Two shapes named c are appended before a single follow(), and only the first belongs to the
    // scope that was asked about. Each has to join its own scope, at positions 5 and 6 of the
    // whole list.
    shapes.append(shape(6, "c", "10/01"));
    shapes.append(shape(7, "c", "10/02"));
    index.follow(shapes);
    QCOMPARE(index.positions(first, "c"), QList<qsizetype>({5}));
    QCOMPARE(index.positions(second, "c"), QList<qsizetype>({6}));
    // Ids and positions are different numbers: the shape with id 6 stands at position 5. The names
    // by id must take in the appended shapes as well, each under its own scope.
    QCOMPARE(index.firstNamesById(first).value(6), QStringLiteral("c"));
    QCOMPARE(index.firstNamesById(second).value(7), QStringLiteral("c"));
}

QTEST_GUILESS_MAIN(TestDdShapes)
#include "test_dd_shapes.moc"
