/*
 * Checks how shared enumeration and unit tables are read from files and how the members of one
 * variable are built from a record. Small helpers build byte strings and lookup tables; the
 * results are flattened to text lines, so one string list comparison covers each field. The table
 * tests write a file to a common temporary directory, load it into a fresh catalog through
 * DdCatalogTestAccess and compare what the catalog holds. The remaining tests call the parsing
 * functions directly with data built in memory, where the order of records and of dictionary
 * entries is part of what is tested.
 */
#include "dd_catalog.h"
#include "dd_shared_tables.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// Flattens members to "value|name|English|Chinese" in list order, so a comparison also checks
// their order. The three texts go into one arg() call, which fills its places in a single pass; a
// percent sign inside a text is therefore not taken for a place marker.
QStringList memberTexts(const QList<DdEnumMember>& members)
{
    QStringList texts;
    for (const DdEnumMember& m : members)
        texts.append(QStringLiteral("%1|%2|%3|%4").arg(m.value).arg(m.name, m.textEn, m.textZh));
    return texts;
}

// QHash has no fixed order, so the codes are sorted first and expected lists must be written by
// ascending code. The format matches memberTexts, with the unit code in place of the value.
QStringList unitTexts(const QHash<int, DdUnitInfo>& units)
{
    QList<int> codes = units.keys();
    std::sort(codes.begin(), codes.end());
    QStringList texts;
    for (int code : codes) {
        const DdUnitInfo u = units.value(code);
        texts.append(QStringLiteral("%1|%2|%3|%4").arg(u.code).arg(u.name, u.textEn, u.textZh));
    }
    return texts;
}

DdDictionaryString dictionaryString(const QString& language, const QString& text, const QString& fileName, int ordinal)
{
    DdDictionaryString s;
    s.language = language;
    s.text = text;
    s.fileName = fileName;
    s.ordinal = ordinal;
    return s;
}

// A value item: 0xCD, length, then 00, value bytes, 03 00, four bytes, base-128 ordinal.
QByteArray valueItem(const QByteArray& valueBytes, quint32 ordinal)
{
    // The array with 03 00 is given its size, because a QByteArray made from a plain literal stops
    // at the first zero byte.
    const QByteArray item = QByteArray(1, '\0') + valueBytes + QByteArray("\x03\x00\xAA\xBB\xCC\xDD", 6)
        + ddFixtureBase128(ordinal);
    // The length counts what follows it, not the CD or itself: for value bytes 12 34 and ordinal 7
    // that is 1 + 2 + 6 + 1 = 10.
    return QByteArray(1, '\xCD') + ddFixtureBase128(quint32(item.size())) + item;
}

// A value code: CD 07 00 code 03 02 and a base-128 number.
QByteArray valueCode(int code)
{
    // The 07 covers the seven bytes from 00 to the end, so changing the tail means changing that
    // length too. The code occupies a single byte, so only 0 to 255 can be expressed.
    return QByteArray("\xCD\x07\x00", 3) + char(code) + QByteArray("\x03\x02\x01\x00\x00", 5);
}

QList<DdEnumMember> sharedEnumTable(int count)
{
    QList<DdEnumMember> table;
    for (int i = 0; i < count; ++i) {
        DdEnumMember m;
        m.value = 40 + i;  // stored values play no part: entries are taken by position
        m.name = QStringLiteral("shape_%1").arg(i);
        m.textEn = QStringLiteral("Shape %1").arg(i);
        m.textZh = QStringLiteral("特性%1").arg(i);
        table.append(m);
    }
    return table;
}

// Each text contains its code, so an expected line such as "32|unit_32|Unit 32|单位32" shows which
// entry was used.
QHash<int, DdUnitInfo> unitTable(const QList<int>& codes)
{
    QHash<int, DdUnitInfo> units;
    for (int code : codes) {
        DdUnitInfo u;
        u.code = code;
        u.name = QStringLiteral("unit_%1").arg(code);
        u.textEn = QStringLiteral("Unit %1").arg(code);
        u.textZh = QStringLiteral("单位%1").arg(code);
        units.insert(code, u);
    }
    return units;
}

}  // namespace

// Qt Test runs the private slots in the order of declaration and calls a slot once for each row
// that its namesake ending in _data adds. All of them use the same object and thus the same m_dir.
class TestDdSharedTables : public QObject
{
    Q_OBJECT

private slots:
    void pipeText_data();
    void pipeText();
    void enumerationEntries();
    void unitEntries();
    void entriesAtTheEndOfTheFile_data();
    void entriesAtTheEndOfTheFile();
    void largestEnumerationTableWins_data();
    void largestEnumerationTableWins();
    void laterFileUnitReplaces();
    void textForSource_data();
    void textForSource();
    void inlineValueItems();
    void valueCodes_data();
    void valueCodes();

private:
    // Lives as long as the test object and is removed with it. File names such as 0A01.fm8 are
    // used by several tests, so each test must write its own content before it loads.
    QTemporaryDir m_dir;
    QString writeFile(const QString& name, const QByteArray& bytes);
};

QString TestDdSharedTables::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    // qFatal ends the whole run, so no test goes on to load a missing file or one left by an
    // earlier test.
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestDdSharedTables::pipeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pairs");

    QTest::newRow("two languages") << "|en|Hello|zh|你好" << QStringList({"en=Hello", "zh=你好"});
    QTest::newRow("empty English") << "|en||zh|摄氏度" << QStringList({"en=", "zh=摄氏度"});
    QTest::newRow("tags lower-cased, texts trimmed") << "| EN | Hi |Zh|x" << QStringList({"en=Hi", "zh=x"});
    QTest::newRow("later text of a tag wins") << "|en|a|en|b" << QStringList({"en=b"});
    // The parts are "", e1, x, en, y. Since e1 is no tag, reading moves on by one part instead of
    // two; x is not taken as a tag either, or the result would hold x=en. Then en pairs with y.
    QTest::newRow("tag with a digit shifts by one") << "|e1|x|en|y" << QStringList({"en=y"});
    QTest::newRow("tag of 11 letters") << "|englishtext|x" << QStringList();
    // Hello consists of letters only, yet it is not read as a tag, as that would give Hello=zh.
    // Text before the first bar is passed over.
    QTest::newRow("no leading bar") << "Hello|zh|你好" << QStringList({"zh=你好"});
    QTest::newRow("non-ASCII letters") << "|中文|文本" << QStringList({"中文=文本"});
    QTest::newRow("two parts only") << "a|b" << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

void TestDdSharedTables::pipeText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, pairs);
    const QMap<QString, QString> map = parseLocalizedPipeText(text);
    QStringList actual;
    // QMap iterates by ascending key, so the expected pairs are listed by tag and not by their
    // place in the text.
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        actual.append(it.key() + QLatin1Char('=') + it.value());
    QCOMPARE(actual, pairs);
}

void TestDdSharedTables::enumerationEntries()
{
    // Leading bytes that belong to no entry, so the first entry does not start at offset 0.
    QByteArray bytes("\xFF\xFF", 2);
    bytes += ddFixtureEnumEntry(0, "linear", {{"en", "Linear"}, {"zh", "线性"}});
    bytes += ddFixtureEnumEntry(1, "equal_percent", {});
    // Here the name length 06 includes the closing 00: five letters and the terminator. The next
    // byte is the text length, 02.
    bytes += QByteArray("\x87\xEC\x80\x02\x06quick\0\x02|x", 14);   // a 2-byte text is not used
    bytes += QByteArray("\x87\xEC\x80\x03\x06quick", 10) + "X";      // name field without 0x00
    bytes += ddFixtureEnumEntry(4, "bad-name", {{"en", "Bad"}});      // '-' is not allowed
    bytes += ddFixtureEnumEntry(5, "only_zh", {{"zh", "仅中文"}});
    bytes += ddFixtureEnumEntry(0xFE, "x", {{"en", "High value"}});
    const QString path = writeFile("0A01.fm8", bytes);

    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(catalog, path);
    // Where there is no English text, the name stands in for it, while a missing Chinese text
    // stays empty. The refused entries 3 and 4 do not stop the reading of those after them, and FE
    // is read as unsigned 254.
    QCOMPARE(memberTexts(DdCatalogTestAccess::sharedEnumMembers(catalog)),
             QStringList({"0|linear|Linear|线性", "1|equal_percent|equal_percent|", "2|quick|quick|",
                          "5|only_zh|only_zh|仅中文", "254|x|High value|"}));
    QVERIFY(DdCatalogTestAccess::sharedUnits(catalog).isEmpty());
}

void TestDdSharedTables::unitEntries()
{
    QByteArray bytes("\xFF", 1);
    bytes += ddFixtureUnitEntry(32, "degC", {{"en", "degrees Celsius"}, {"zh", "摄氏度"}});
    bytes += ddFixtureUnitEntry(133, "kPa", {{"en", "kilopascal"}});
    bytes += ddFixtureUnitEntry(57, "%", {});
    // An English text that is present but empty counts as missing, so the name m3/h takes its
    // place.
    bytes += ddFixtureUnitEntry(19, "m3/h", {{"en", ""}, {"zh", "立方米每小时"}});
    bytes += ddFixtureUnitEntry(32, "second_degC", {{"en", "ignored"}});   // the first entry of a code wins
    // A name that fills its whole field, terminated by the 0x00 after it; a one-byte text.
    bytes += QByteArray("\x87\xE8\x80\x07\x03" "bar\0\x01x", 11);
    // The literal contains zero bytes, so its size is given: five header bytes, three letters, the
    // terminator and a text length of zero make 10.
    bytes += QByteArray("\x87\xE8\x82\x08\x03psi\0\x00", 10);  // page byte 82: not a unit
    bytes += QByteArray("\x87\xE8\x80\x09\x04p s\0\x00", 10);   // blank in the name
    const QString path = writeFile("0A01.fm8", bytes);

    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(catalog, path);
    // 133 is above 127, so the code byte must be read as unsigned. Percent sign and slash are
    // accepted in unit names, unlike the hyphen in an enumeration name.
    QCOMPARE(unitTexts(DdCatalogTestAccess::sharedUnits(catalog)),
             QStringList({"7|bar|bar|", "19|m3/h|m3/h|立方米每小时", "32|degC|degrees Celsius|摄氏度",
                          "57|%|%|", "133|kPa|kilopascal|"}));
}

void TestDdSharedTables::entriesAtTheEndOfTheFile_data()
{
    QTest::addColumn<QByteArray>("tail");  // the last bytes of the file, after 20 zero bytes
    QTest::addColumn<QStringList>("enumerations");
    QTest::addColumn<QStringList>("units");

    // Name length 2 covers "y" and its 00, and the file ends there. The byte for the text length
    // may thus be absent, and the name serves as the English text.
    QTest::newRow("enumeration of seven bytes") << ddFixtureHex("87 EC 80 07 02 79 00") << QStringList{"7|y|y|"}
                                                << QStringList();
    QTest::newRow("enumeration cut by one byte") << ddFixtureHex("87 EC 80 07 02 79") << QStringList() << QStringList();
    QTest::newRow("unit of seven bytes") << ddFixtureHex("87 E8 80 05 02 67 00") << QStringList()
                                         << QStringList{"5|g|g|"};
    // Both bytes of the field are letters, so the terminator would have to be the byte after it,
    // which lies outside the file. Reading must check the bound before looking there.
    QTest::newRow("unit whose name needs the byte past the end") << ddFixtureHex("87 E8 80 05 02 67 68")
                                                                 << QStringList() << QStringList();
}

void TestDdSharedTables::entriesAtTheEndOfTheFile()
{
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, enumerations);
    QFETCH(QStringList, units);

    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(catalog, writeFile("0A01.fm8", QByteArray(20, '\0') + tail));
    QCOMPARE(memberTexts(DdCatalogTestAccess::sharedEnumMembers(catalog)), enumerations);
    QCOMPARE(unitTexts(DdCatalogTestAccess::sharedUnits(catalog)), units);
}

void TestDdSharedTables::largestEnumerationTableWins_data()
{
    QTest::addColumn<int>("firstCount");
    QTest::addColumn<int>("secondCount");
    QTest::addColumn<QString>("winner");

    QTest::newRow("second larger") << 3 << 5 << "b";
    QTest::newRow("first larger") << 5 << 3 << "a";
    QTest::newRow("tie keeps the first") << 4 << 4 << "a";
}

void TestDdSharedTables::largestEnumerationTableWins()
{
    QFETCH(int, firstCount);
    QFETCH(int, secondCount);
    QFETCH(QString, winner);

    // Names carry the prefix of their file while values start at 0 in both, so only the name tells
    // which table an entry came from.
    const auto table = [](const QByteArray& prefix, int count) {
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += ddFixtureEnumEntry(quint8(i), prefix + QByteArray::number(i), {});
        return bytes;
    };
    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(catalog, writeFile("a.fm8", table("a", firstCount)));
    DdCatalogTestAccess::loadSharedObjectTables(catalog, writeFile("b.fm8", table("b", secondCount)));
    const QList<DdEnumMember> shared = DdCatalogTestAccess::sharedEnumMembers(catalog);
    // The larger table is kept and the two are not appended: 3 and 5 entries give 5, not 8.
    QCOMPARE(shared.size(), qMax(firstCount, secondCount));
    QCOMPARE(shared.first().name, winner + "0");
}

// Across files the last entry of a code wins, the reverse of the rule within one file. Units are
// also merged, not replaced as a whole: 33 from the first file remains after the second brings
// only 32.
void TestDdSharedTables::laterFileUnitReplaces()
{
    DdCatalog catalog;
    DdCatalogTestAccess::loadSharedObjectTables(
        catalog, writeFile("a.fm8", ddFixtureUnitEntry(32, "degC", {}) + ddFixtureUnitEntry(33, "degF", {})));
    DdCatalogTestAccess::loadSharedObjectTables(catalog, writeFile("b.fm8", ddFixtureUnitEntry(32, "Cel", {})));
    QCOMPARE(unitTexts(DdCatalogTestAccess::sharedUnits(catalog)), QStringList({"32|Cel|Cel|", "33|degF|degF|"}));
}

void TestDdSharedTables::textForSource_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");

    QTest::newRow("own file, even when listed later") << "0A01.fm8" << "en" << "own";
    QTest::newRow("own file, language ignores case") << "0A01.fm8" << "EN" << "own";
    // No entry has the file name 0a01.fm6, but two share its base name, 0A01.FMS and 0a01.FM8. The
    // one listed first is taken.
    QTest::newRow("same base name beside it") << "0a01.fm6" << "en" << "sibling";
    QTest::newRow("any file") << "0B01.fm8" << "en" << "other";
    QTest::newRow("chinese") << "0B01.fm8" << "zh" << "中文";
    QTest::newRow("no such language") << "0A01.fm8" << "de" << "";
}

void TestDdSharedTables::textForSource()
{
    QFETCH(QString, fileName);
    QFETCH(QString, language);
    QFETCH(QString, text);

    // The order matters: "own" comes after "other" and "sibling", so taking the first match would
    // fail. The last entry has the right file but ordinal 8, and must not be returned for 7.
    const QList<DdDictionaryString> dictionary = {
        dictionaryString("en", "other", "0C01.fm8", 7),
        dictionaryString("en", "sibling", "0A01.FMS", 7),
        dictionaryString("en", "own", "0a01.FM8", 7),
        dictionaryString("zh", "中文", "0C01.fm8", 7),
        dictionaryString("en", "wrong ordinal", "0A01.fm8", 8),
    };
    QCOMPARE(dictionaryTextAtOrdinalForSource(dictionary, language, 7, fileName), text);
}

void TestDdSharedTables::inlineValueItems()
{
    const QList<DdDictionaryString> dictionary = {
        dictionaryString("en", "Closed", "0A01.fm8", 6),
        dictionaryString("en", "  Open  ", "0A01.fm8", 7),
        dictionaryString("zh", "打开", "0A01.fm8", 7),
        dictionaryString("zh", "仅中文", "0A01.fm8", 9),
    };
    QByteArray record("\x0F\x02\x86\x01", 4);
    record += valueItem(QByteArray("\x12\x34", 2), 7);              // 0x1234: Open / 打开
    record += valueItem(QByteArray("\x05", 1), 6);                  // 5: Closed
    // As an unsigned number this exceeds the range of a signed 32-bit value, whereas 7F 00 00 01
    // in the next item still fits and gives 2130706433.
    record += valueItem(QByteArray("\x80\x00\x00\x01", 4), 6);      // top bit set: ignored
    record += valueItem(QByteArray("\x7F\x00\x00\x01", 4), 9);      // only a Chinese text
    record += valueItem(QByteArray("\x06", 1), 50);                 // no text at all: left out
    record += valueItem(QByteArray("\x05", 1), 7);                  // same value again: replaces
    record += valueCode(3);                                          // codes are not used when items are

    QList<DdEnumMember> members;
    members.append(DdEnumMember());  // cleared first
    extractEnumMembers(record, sharedEnumTable(4), unitTable({3}), dictionary, "0A01.fm8", "valve_characteristic", &members);
    // Value bytes are read with the highest first, so 12 34 gives 4660. The result is sorted by
    // value, texts are trimmed, and names stay empty. Value 5 was first Closed and ends as Open
    // through its second item. Without an English text the field stays empty here, as there is no
    // name to fill it.
    QCOMPARE(memberTexts(members), QStringList({"5||Open|打开", "4660||Open|打开", "2130706433|||仅中文"}));
}

void TestDdSharedTables::valueCodes_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QList<int>>("unitCodes");
    QTest::addColumn<int>("sharedCount");
    QTest::addColumn<QStringList>("members");

    // The codes come out sorted and without the repeated 32, so four codes yield three members.
    QTest::newRow("unit codes") << "pv_unit_code" << QList<int>{34, 32, 33, 32} << QList<int>{32, 33, 34} << 0
                                << QStringList({"32|unit_32|Unit 32|单位32", "33|unit_33|Unit 33|单位33",
                                                "34|unit_34|Unit 34|单位34"});
    // All four codes are in the unit table, yet the plain "value N" texts are used: codes this low
    // are not taken as units.
    QTest::newRow("unit codes below 16") << "pv_unit_code" << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3} << 0
                                         << QStringList({"0||value 0|", "1||value 1|", "2||value 2|", "3||value 3|"});
    QTest::newRow("one unit code is not enough") << "PV_UNIT" << QList<int>{32} << QList<int>{32} << 0
                                                 << QStringList({"32||value 32|"});
    // One unknown code rules out the unit table for the whole variable, so 32 gets a plain text
    // too, although its unit is known.
    QTest::newRow("a code missing from the units") << "pv_unit_code" << QList<int>{32, 40} << QList<int>{32} << 0
                                                   << QStringList({"32||value 32|", "40||value 40|"});
    // Sorted, the codes are 0, 2, 5 and take the table entries 0, 1, 2. The member keeps its own
    // code as value; code 5 gets shape_2, not shape_5.
    QTest::newRow("shared by position") << "valve_characteristic" << QList<int>{5, 0, 2} << QList<int>() << 6
                                        << QStringList({"0|shape_0|Shape 0|特性0", "2|shape_1|Shape 1|特性1",
                                                        "5|shape_2|Shape 2|特性2"});
    // Two codes would fit into five entries by position, but the table is still refused and plain
    // texts are used.
    QTest::newRow("shared table too small") << "Transfer_Function" << QList<int>{0, 5} << QList<int>() << 5
                                            << QStringList({"0||value 0|", "5||value 5|"});
    QTest::newRow("generic") << "alarm_mode" << QList<int>{1, 0} << QList<int>{0, 1} << 6
                             << QStringList({"0||value 0|", "1||value 1|"});
}

void TestDdSharedTables::valueCodes()
{
    QFETCH(QString, variable);
    QFETCH(QList<int>, codes);
    QFETCH(QList<int>, unitCodes);
    QFETCH(int, sharedCount);
    QFETCH(QStringList, members);

    QByteArray record("\x0F\x02\x86\x01", 4);
    for (int code : codes)
        record += valueCode(code);
    QList<DdEnumMember> result;
    // The empty dictionary leaves the texts to come from the unit table, the shared table or the
    // "value N" fallback.
    extractEnumMembers(record, sharedEnumTable(sharedCount), unitTable(unitCodes), {}, "0A01.fm8", variable, &result);
    QCOMPARE(memberTexts(result), members);

    // Fewer than 8 bytes never hold a code.
    extractEnumMembers(valueCode(1).left(7), {}, {}, {}, "0A01.fm8", variable, &result);
    QVERIFY(result.isEmpty());
}

QTEST_GUILESS_MAIN(TestDdSharedTables)
#include "test_dd_shared_tables.moc"
