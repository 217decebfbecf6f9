// Menus, edit displays and blocks of compiled DD files: item references, record bounds, labels
// and the merge of records from several files.

#include "dd_catalog.h"
#include "dd_revision_keys.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// The symbols carry this spelling, while several tests load with "1/1". The loaders are expected
// to treat both as one revision scope, so the scopes are not compared as plain text.
const QString kRevision = QStringLiteral("01/01");
// These two values are markers, not lengths to be written: menuEndWithoutLength replaces them once
// the record is built, because the size of the file is not known in the data table.
constexpr quint32 kToEnd = 0xFFFFFFFE;
constexpr quint32 kPastEnd = 0xFFFFFFFF;

// The revision defaults to the scope the tests usually load with, so a symbol of another scope has
// to name it, as "02/01" below.
DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision = kRevision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

// The symbols every item table below refers to.
QList<DdSymbol> itemSymbols()
{
    // Ids from 128 up take two significant base-128 bytes in a reference: 401 is 83 11, since 3 *
    // 128 + 17 = 401. The ids 141 (81 0D) and 269 (82 0D) end in a byte that is itself a reference
    // tag, which the tests on skipped bytes depend on. The order matters as well: menuRecord
    // reaches root_menu as element 6.
    return {
        symbol("variable", "v100", 100),
        symbol("variable", "pv", 101),
        symbol("method", "zero_trim", 102),
        symbol("unit", "unit_141", 141),
        symbol("variable", "hider", 269),
        symbol("variable", "other_scope_var", 300, "02/01"),
        symbol("menu", "root_menu", 400),
        symbol("menu", "sub_menu", 401),
        symbol("command", "read_pv", 402),
        symbol("collection", "pv_list", 403),
        symbol("array", "pv_array", 404),
        symbol("edit-display", "pv_display", 405),
        symbol("member", "pv_member", 406),
        symbol("variable", "", 407),
    };
}

// Flattens each item to "kind:name:id", so that one QCOMPARE checks kinds, names, ids and order
// together and prints the whole list on a mismatch.
QStringList menuItemTexts(const DdMenu& menu)
{
    QStringList texts;
    for (const DdMenuItem& item : menu.items)
        texts.append(QStringLiteral("%1:%2:%3").arg(item.kind, item.name).arg(item.id));
    return texts;
}

// Like menuItemTexts with the tag added, in decimal: a reference under 0x0C ends in ":12".
QStringList blockItemTexts(const DdBlock& block)
{
    QStringList texts;
    for (const DdBlockItem& item : block.items)
        texts.append(QStringLiteral("%1:%2:%3:%4").arg(item.kind, item.name).arg(item.id).arg(item.tag));
    return texts;
}

DdFixtureGroup group(const QByteArray& name, quint32 id, const QList<quint32>& itemIds = {})
{
    DdFixtureGroup g;
    g.name = name;
    g.id = id;
    for (quint32 itemId : itemIds)
        g.items.append({0x0C, itemId, 2, QByteArray()});
    return g;
}

// Raw bytes of a record: its head, the name pattern right behind it, then `after`.
QByteArray rawRecord(quint8 type, quint32 id, const QByteArray& name, const QByteArray& after)
{
    // The length byte counts the closing zero too. A record of "m" therefore takes 6 bytes of head
    // and 4 of name pattern, 10 in all, and one of "menu_x" takes 15; the expected lengths below
    // build on these sums. The zeros are added as single chars, because a zero inside a string
    // literal would end it.
    return QByteArray(1, char(type)) + '\0' + ddFixtureBe32(id) + char(0x39) + char(name.size() + 1) + name + '\0' + after;
}

// An empty text is left out rather than stored empty, so the label lacks that language altogether.
// This is how a test makes a gap that another source may fill.
void addLabel(DdCatalog& catalog, const QString& key, const QString& en, const QString& zh)
{
    DdLabel label;
    label.key = key;
    if (!en.isEmpty())
        label.texts.insert("en", en);
    if (!zh.isEmpty())
        label.texts.insert("zh", zh);
    QList<DdLabel>& labels = DdCatalogTestAccess::labels(catalog);
    // The index takes the list size before the append, which is the position the new label is
    // about to get. After the append it would point one past the label.
    DdCatalogTestAccess::labelIndex(catalog).insert(key, int(labels.size()));
    labels.append(label);
}

// The ordinal is independent of the position in the list; menuLabels uses that to show which of
// the two the lookup follows.
void addDictionaryText(DdCatalog& catalog, const QString& language, const QString& text, int ordinal)
{
    DdDictionaryString s;
    s.language = language;
    s.text = text;
    s.ordinal = ordinal;
    DdCatalogTestAccess::dictionaryStrings(catalog).append(s);
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once per row
// of its _data partner. Each test builds its own catalog, sets the symbols first and then loads
// files, since references are resolved against the symbols during the load. Just the directory and
// the file counter are shared between tests.
class TestDdMenus : public QObject
{
    Q_OBJECT

private slots:
    void menuItems_data();
    void menuItems();
    void menuRecord();
    void menuHeadDistance_data();
    void menuHeadDistance();
    void menuLengthField_data();
    void menuLengthField();
    void menuShortLengthField_data();
    void menuShortLengthField();
    void menuEndWithoutLength_data();
    void menuEndWithoutLength();
    void menuLabels_data();
    void menuLabels();
    void menuSymbols();
    void menuMerge();
    void menuMergeFollowsTheListAsItIs();
    void menuKeptByAMergeListsItsMethodsOnce();

    void editDisplayItems_data();
    void editDisplayItems();
    void editDisplayRecord();
    void editDisplayEnd_data();
    void editDisplayEnd();
    void editDisplayMerge();

    void blockItems();
    void blockListsEachNameOnce_data();
    void blockListsEachNameOnce();
    void blockEnd_data();
    void blockEnd();
    void blockSelection();
    void blockOfManySymbolsInManyFiles();
    void blockMerge();

    void unreadableFile();

private:
    // Lives as long as the test object and removes the written files with it, so the paths stay
    // readable through all tests.
    QTemporaryDir m_dir;
    // Gives each written file a name of its own. The merge tests rely on this, as they tell from
    // fileName which file a record was taken from.
    int m_fileCount = 0;
    QString writeFile(const QByteArray& bytes);
    QString writeObjects(const QList<DdFixtureObject>& objects, const QList<QByteArray>& blocks = {});
};

QString TestDdMenus::writeFile(const QByteArray& bytes)
{
    // The counter is raised before it is used, so the first file is f1.fm8 and no name comes twice
    // in a run.
    const QString path = m_dir.filePath(QStringLiteral("f%1.fm8").arg(++m_fileCount));
    // QVERIFY returns without a value and so does not fit a function that returns a path. Ending
    // the run also keeps a failed write from showing up later as an empty catalog.
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Builds a whole fixture file from objects and optional blocks. Tests that need exact control over
// the bytes around a record call writeFile instead.
QString TestDdMenus::writeObjects(const QList<DdFixtureObject>& objects, const QList<QByteArray>& blocks)
{
    DdFixtureFile file;
    file.objects = objects;
    file.blocks = blocks;
    return writeFile(ddFixtureFileBytes(file));
}

// ---------------------------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------------------------

void TestDdMenus::menuItems_data()
{
    QTest::addColumn<QByteArray>("references");
    QTest::addColumn<QStringList>("items");

    // 0x65 has its high bit clear, so no id of two or more bytes begins here and the reference is
    // not taken, although 101 is a known id.
    QTest::newRow("one-byte id") << ddFixtureHex("0C 65") << QStringList();
    // Each id byte gives seven bits and a set high bit means that more follow: 80 65 is 0 * 128 +
    // 101 = 101.
    QTest::newRow("id after 0x80") << ddFixtureHex("0C 80 65") << QStringList{"variable:pv:101"};
    // 80 63 is 99, which has no symbol in the table, and 80 64 is 100, which has one.
    QTest::newRow("99 and 100") << ddFixtureHex("0C 80 63 0C 80 64") << QStringList{"variable:v100:100"};
    // The last reference is 83 11, 3 * 128 + 17 = 401. The tags differ but the items do not show
    // it: the kind comes from the symbol.
    QTest::newRow("tags 0D to 0F") << ddFixtureHex("0D 80 65 0E 80 66 0F 83 11")
                                   << QStringList{"variable:pv:101", "method:zero_trim:102", "menu:sub_menu:401"};
    QTest::newRow("other tags") << ddFixtureHex("0B 80 65 10 80 65 02 80 65 04 80 65") << QStringList();
    // 83 10 is 3 * 128 + 16 = 400, the id of the menu being read. A menu does not list itself.
    QTest::newRow("own id") << ddFixtureHex("0C 83 10") << QStringList();
    // The second reference to 101 has another tag, so repeats are recognised by what they refer to
    // and not by their bytes.
    QTest::newRow("listed once") << ddFixtureHex("0C 80 65 0E 80 65") << QStringList{"variable:pv:101"};
    // A lone 0x80 between two references is passed over and does not disturb the reading of the
    // next one.
    QTest::newRow("0x80 after an item") << ddFixtureHex("0C 80 65 80 0C 80 66")
                                        << QStringList{"variable:pv:101", "method:zero_trim:102"};
    // 82 0D is 2 * 128 + 13 = 269. Its last byte would start a reference of its own, 0D 80 66 for
    // 102, if reading went on inside the id; zero_trim missing from the result shows that the
    // whole reference was consumed.
    QTest::newRow("listed id skips its bytes") << ddFixtureHex("0C 82 0D 80 66") << QStringList{"variable:hider:269"};
    // The second 82 0D adds nothing to the list but is still consumed whole. Otherwise its 0D
    // would start 0D 80 66 and zero_trim would appear.
    QTest::newRow("repeated id skips its bytes")
        << ddFixtureHex("0C 82 0D 80 65 0C 82 0D 80 66") << QStringList{"variable:hider:269"};
    // 81 0D is 141, a unit, which is no menu item. Unlike a listed id it does not consume its
    // bytes, so reading resumes at the next byte and finds 0D 80 66, the reference to 102.
    QTest::newRow("other kind read again from the next byte") << ddFixtureHex("0C 81 0D 80 66")
                                                              << QStringList{"method:zero_trim:102"};
    // 87 0D is 7 * 128 + 13 = 909, which has no symbol. The 0D is then read as a tag and 0D 80 65
    // gives 101.
    QTest::newRow("unknown id read again from the next byte") << ddFixtureHex("0C 87 0D 80 65")
                                                              << QStringList{"variable:pv:101"};
    // 83 17 is 407, the symbol with the empty name.
    QTest::newRow("nameless symbol") << ddFixtureHex("0C 83 17") << QStringList();
    // 82 2C is 300, which is known in scope 02/01 while the file is loaded for 01/01. Edit
    // displays treat the same bytes differently, see editDisplayItems_data.
    QTest::newRow("other revision scope") << ddFixtureHex("0C 82 2C") << QStringList();
    // The ids run from 401 to 406. The last is a member, a kind that menus do not list, so five
    // items remain of six references.
    QTest::newRow("every item kind")
        << ddFixtureHex("0C 83 11 0C 83 12 0C 83 13 0C 83 14 0C 83 15 0C 83 16")
        << QStringList{"menu:sub_menu:401", "command:read_pv:402", "collection:pv_list:403", "array:pv_array:404",
                       "edit-display:pv_display:405"};
    // The high bit of 0x80 announces another byte that the record no longer holds, so the
    // reference is dropped instead of being completed from outside the record.
    QTest::newRow("id cut by the record end") << ddFixtureHex("0C 80") << QStringList();
}

void TestDdMenus::menuItems()
{
    QFETCH(QByteArray, references);
    QFETCH(QStringList, items);

    DdFixtureGroup menu = group("root_menu", 400);
    // The raw bytes go in behind an empty item list, so the references reach the reader exactly as
    // the row spells them.
    menu.extraAfterItems.append(DdFixtureAttribute::raw(references));
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols();
    DdCatalogTestAccess::loadMenus(catalog, writeObjects({ddFixtureMenuObject(menu)}), kRevision);
    // Checked before first() is called, which needs a list that is not empty. The menu itself is
    // expected even in the rows that list no items.
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(menuItemTexts(catalog.menus().first()), items);
}

void TestDdMenus::menuRecord()
{
    const DdFixtureObject variable = ddFixtureObject("variable", 101, "pv");
    // The ids are deliberately not in ascending order: the items have to come out as the file
    // lists them, with 401 between 101 and 102.
    DdFixtureGroup root = group("root_menu", 400, {101, 401, 102});
    const DdFixtureObject rootObject = ddFixtureMenuObject(root);
    const QString path = writeObjects({variable, rootObject, ddFixtureMenuObject(group("sub_menu", 401, {101}))});

    DdCatalog catalog;
    QList<DdSymbol> symbols = itemSymbols();
    // Element 6 of itemSymbols() is root_menu. The annotation must be there before the load, which
    // copies it into the menu record.
    symbols[6].annotation = "top";
    DdCatalogTestAccess::symbols(catalog) = symbols;
    // The symbols say "01/01". The load has to match them and still store the spelling it was
    // given, which the revision check below expects.
    DdCatalogTestAccess::loadMenus(catalog, path, "1/1");

    // The expected offset is looked up in the bytes on disk, so the test does not depend on how
    // much the fixture writer puts in front of the record.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray record = ddFixtureObjectBytes(rootObject, false);

    QCOMPARE(catalog.menus().size(), 2);
    const DdMenu menu = catalog.menus().at(0);
    QCOMPARE(menu.name, QString("root_menu"));
    QCOMPARE(menu.id, 400u);
    QCOMPARE(menu.revision, QString("1/1"));
    QCOMPARE(menu.fileName, QFileInfo(path).fileName());
    QCOMPARE(menu.annotation, QString("top"));
    // The length field is used: the record starts at it and covers every attribute.
    QCOMPARE(menu.recordOffset, int(bytes.indexOf(record)));
    QCOMPARE(menu.recordLength, record.size());
    QCOMPARE(menuItemTexts(menu), QStringList({"variable:pv:101", "menu:sub_menu:401", "method:zero_trim:102"}));
    QCOMPARE(menuItemTexts(catalog.menus().at(1)), QStringList({"variable:pv:101"}));
}

void TestDdMenus::menuHeadDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("found");

    // The distance runs from the first byte of the head to the first byte of the name pattern.
    // With the head at offset 8, a pattern at 308 still belongs to it and one at 309 does not.
    QTest::newRow("300") << 300 << true;
    QTest::newRow("301") << 301 << false;
}

void TestDdMenus::menuHeadDistance()
{
    QFETCH(int, distance);
    QFETCH(bool, found);

    // The head, filler, the name pattern, one reference; no length field before the head.
    const QByteArray head = QByteArray("\x03\x00", 2) + ddFixtureBe32(400);
    // The distance includes the 6 bytes of the head, hence the subtraction. 0x0A counts the nine
    // characters of root_menu and the closing zero, which is added separately because the literal
    // ends before it. The four bytes ahead of the head read as the length 0xEEEEEEEE, far above
    // the accepted range.
    const QByteArray bytes = QByteArray(8, '\xEE') + head + QByteArray(distance - 6, '\xEE') + "\x39\x0Aroot_menu"
        + QByteArray(1, '\0') + ddFixtureHex("0C 80 65") + QByteArray(80, '\xEE');
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols();
    DdCatalogTestAccess::loadMenus(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.menus().size(), found ? 1 : 0);
    if (found) {
        // Without a usable length field the record starts at the head itself, behind the 8 bytes
        // of filler.
        QCOMPARE(catalog.menus().first().recordOffset, 8);
        QCOMPARE(menuItemTexts(catalog.menus().first()), QStringList{"variable:pv:101"});
    }
}

void TestDdMenus::menuLengthField_data()
{
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<bool>("used");
    QTest::addColumn<int>("itemCount");

    // The name pattern ends 10 bytes after the head; the reference follows right behind it.
    QTest::newRow("10") << 10u << true << 0;
    // Three bytes more than the name end take in the whole reference 0C 80 65.
    QTest::newRow("13 reaches the reference") << 13u << true << 1;
    // The largest length accepted, 1024 * 1024; one more is refused in the last row.
    QTest::newRow("1048576") << 1048576u << true << 1;
    // One byte short of the name end. The field is ignored and the record is measured from the
    // name instead, which brings the reference back in.
    QTest::newRow("9") << 9u << false << 1;
    QTest::newRow("1048577") << 1048577u << false << 1;
}

void TestDdMenus::menuLengthField()
{
    QFETCH(quint32, declared);
    QFETCH(bool, used);
    QFETCH(int, itemCount);

    const QByteArray record = rawRecord(0x03, 400, "m", ddFixtureHex("0C 80 65"));
    // Four bytes of filler put the length field at offset 4 and the head at 8. The zeros at the
    // end make the file longer than the largest declared length, so that in the row 1048577 the
    // upper bound refuses the field and not the end of the file.
    const QByteArray bytes = ddFixtureHex("EE EE EE EE") + ddFixtureBe32(declared) + record + QByteArray(1048600, '\0');
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {symbol("menu", "m", 400), symbol("variable", "pv", 101)};
    DdCatalogTestAccess::loadMenus(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.menus().size(), 1);
    const DdMenu menu = catalog.menus().first();
    QCOMPARE(menu.recordOffset, used ? 4 : 8);
    // With the field in use, its own 4 bytes are added to the declared length: 13 gives 17.
    // Without it the record covers the 10 bytes up to the name end and 64 more, 74 in all.
    QCOMPARE(menu.recordLength, used ? int(declared) + 4 : 10 + 64);
    QCOMPARE(menu.items.size(), itemCount);
}

void TestDdMenus::menuShortLengthField_data()
{
    QTest::addColumn<quint32>("declared");
    QTest::addColumn<bool>("used");

    // 6 covers the head and the name that ends with it, yet it is refused. Together with the rows
    // 9 and 10 this puts the lower bound at 10, whatever the name end is.
    QTest::newRow("6") << 6u << false;
    QTest::newRow("9") << 9u << false;
    QTest::newRow("10") << 10u << true;
}

void TestDdMenus::menuShortLengthField()
{
    QFETCH(quint32, declared);
    QFETCH(bool, used);

    // The id's bytes 39 02 6D 00 are the name pattern of "m" itself, so the name ends right at the
    // end of the head and only the lower bound of the length field decides.
    const quint32 id = 0x39026D00;
    const QByteArray bytes = ddFixtureBe32(declared) + QByteArray("\x03\x00", 2) + ddFixtureBe32(id)
        + ddFixtureHex("0C 80 65") + QByteArray(100, '\xEE');
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {symbol("menu", "m", id), symbol("variable", "pv", 101)};
    DdCatalogTestAccess::loadMenus(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().recordOffset, used ? 0 : 4);
    // 14 is the declared 10 and the 4 bytes of the field. Otherwise the name ends 6 bytes after
    // the start of the head and the record runs 64 bytes further, to 70.
    QCOMPARE(catalog.menus().first().recordLength, used ? 14 : 6 + 64);
}

void TestDdMenus::menuEndWithoutLength_data()
{
    // The menu menu_x: its name pattern ends 15 bytes after the head, which stands at offset 4.
    QTest::addColumn<quint32>("declared");  // the length field; kToEnd and kPastEnd: up to, one past the file end
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("padding");       // filler bytes at the end of the file
    QTest::addColumn<int>("recordOffset");
    QTest::addColumn<int>("recordLength");  // -1: from the length field to the end of the file
    QTest::addColumn<int>("itemCount");

    const QByteArray reference = ddFixtureHex("0C 80 65");
    const QByteArray filler(60, '\xEE');
    // A declared length of 0 is not usable, so the end has to be found from the name. The
    // reference takes bytes 61 to 63 behind the name and fits into the 64.
    QTest::newRow("64 bytes after the name") << 0u << filler + reference << 100 << 4 << 15 + 64 << 1;
    // Two more bytes of filler move the reference to bytes 63 to 65. Its last byte falls outside
    // the record, so it does not count.
    QTest::newRow("reference cut at 64") << 0u << filler + "\xEE\xEE" + reference << 100 << 4 << 15 + 64 << 0;
    // The bytes 03 00 end the record where they start, one byte after the name, and leave the
    // reference behind them to the next object.
    QTest::newRow("next menu head") << 0u << ddFixtureHex("EE 03 00") + reference << 100 << 4 << 15 + 1 << 0;
    QTest::newRow("next METHOD head") << 0u << ddFixtureHex("EE 05 00") + reference << 100 << 4 << 15 + 1 << 0;
    // Menus stop at 03 00 and 05 00 but read on across 01 00, 02 00 and 04 00. Edit displays stop
    // at all five.
    QTest::newRow("other heads do not end it") << 0u << ddFixtureHex("01 00 02 00 04 00") + reference << 100 << 4
                                               << 15 + 64 << 1;
    // With no padding the file ends 3 bytes after the name, before the 64 are used up, and the
    // record ends with it. A reference that closes the file is still read whole.
    QTest::newRow("end of the file") << 0u << reference << 0 << 4 << 15 + 3 << 1;
    // 14 lies above the general lower bound of 10 but one short of this name's end at 15, so the
    // name end is a bound of its own.
    QTest::newRow("length short of the name end") << 14u << reference << 100 << 4 << 15 + 64 << 1;
    // The field is accepted, so the record starts at offset 0 and has 15 + 4 = 19 bytes. The
    // reference right behind the name is outside it.
    QTest::newRow("length to the name end") << 15u << reference << 100 << 0 << 15 + 4 << 0;
    // The record here has 15 + 63 + 200 = 278 bytes. A field that declares exactly that is used,
    // and the record covers the whole file of 282 bytes.
    QTest::newRow("length to the end of the file") << kToEnd << filler + reference << 200 << 0 << -1 << 1;
    // One byte more than the file holds makes the field unusable. It is not shortened to fit: the
    // end is found from the name instead.
    QTest::newRow("length past the end of the file") << kPastEnd << filler + reference << 200 << 4 << 15 + 64 << 1;
}

void TestDdMenus::menuEndWithoutLength()
{
    QFETCH(quint32, declared);
    QFETCH(QByteArray, after);
    QFETCH(int, padding);
    QFETCH(int, recordOffset);
    QFETCH(int, recordLength);
    QFETCH(int, itemCount);

    // The padding belongs to the record before the markers are replaced, because both of them
    // count up to the end of the file.
    QByteArray record = rawRecord(0x03, 400, "menu_x", after) + QByteArray(padding, '\xEE');
    if (declared == kToEnd)
        declared = quint32(record.size());
    else if (declared == kPastEnd)
        declared = quint32(record.size() + 1);
    const QByteArray bytes = ddFixtureBe32(declared) + record;
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {symbol("menu", "menu_x", 400), symbol("variable", "pv", 101)};
    DdCatalogTestAccess::loadMenus(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().recordOffset, recordOffset);
    // A record that starts at its length field at offset 0 and runs to the end is as long as the
    // file, hence bytes.size() for -1.
    QCOMPARE(catalog.menus().first().recordLength, recordLength < 0 ? int(bytes.size()) : recordLength);
    QCOMPARE(catalog.menus().first().items.size(), itemCount);
}

void TestDdMenus::menuLabels_data()
{
    QTest::addColumn<QString>("blockEn");   // label block under the revision key; "-" for none
    QTest::addColumn<QString>("blockZh");
    QTest::addColumn<QString>("plainEn");   // label block under the plain name only; "-" for none
    QTest::addColumn<QString>("ordinalEn"); // dictionary texts of the label ordinal; "-" for no ordinal
    QTest::addColumn<QString>("ordinalZh");
    QTest::addColumn<bool>("severalScopes");
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("labelZh");

    QTest::newRow("label block") << "Root" << "根" << "-" << "-" << "" << false << "Root" << "根";
    // A menu looks its label up under the revision key alone. Edit displays use the plain name, as
    // editDisplayRecord shows.
    QTest::newRow("plain name is not enough") << "-" << "" << "Root" << "-" << "" << false << "" << "";
    // The sources are combined language by language: the label block keeps its English text
    // although the dictionary has one, and the missing Chinese text comes from the dictionary.
    QTest::newRow("dictionary fills the gaps") << "Root" << "" << "-" << "Other" << "根菜单" << false << "Root"
                                               << "根菜单";
    QTest::newRow("dictionary alone") << "-" << "" << "-" << "Device" << "设备" << false << "Device" << "设备";
    // "3.B" is refused as a label, but only for its own language: the Chinese text of the same
    // ordinal is still taken.
    QTest::newRow("grid reference is no label") << "-" << "" << "-" << "3.B" << "设备" << false << "" << "设备";
    // Once the symbols span more than one revision scope, the dictionary is not used for either
    // language.
    QTest::newRow("several revision scopes") << "-" << "" << "-" << "Device" << "设备" << true << "" << "";
}

void TestDdMenus::menuLabels()
{
    QFETCH(QString, blockEn);
    QFETCH(QString, blockZh);
    QFETCH(QString, plainEn);
    QFETCH(QString, ordinalEn);
    QFETCH(QString, ordinalZh);
    QFETCH(bool, severalScopes);
    QFETCH(QString, labelEn);
    QFETCH(QString, labelZh);

    DdCatalog catalog;
    QList<DdSymbol> symbols = {symbol("menu", "root_menu", 400), symbol("variable", "pv", 101)};
    // The second scope comes in through a variable and not through the menu, so what counts is the
    // set of symbols as a whole.
    if (severalScopes)
        symbols.append(symbol("variable", "pv", 101, "02/01"));
    DdCatalogTestAccess::symbols(catalog) = symbols;
    const QString key = revisionNameKey(kRevision, "root_menu");
    // "-" leaves the label block out, while an empty text adds a block that lacks that language.
    // The two cases must stay apart for the row on gaps.
    if (blockEn != "-")
        addLabel(catalog, key, blockEn, blockZh);
    if (plainEn != "-")
        addLabel(catalog, "root_menu", plainEn, QString());
    if (ordinalEn != "-") {
        // This entry shifts the others: the texts with ordinal 4 stand at positions 1 and 2, so a
        // lookup by position would not find them.
        addDictionaryText(catalog, "en", "Unrelated", 0);
        addDictionaryText(catalog, "en", ordinalEn, 4);
        addDictionaryText(catalog, "zh", ordinalZh, 4);
        // Despite its name, this table also serves menus. It uses the same revision key as the
        // label blocks.
        DdCatalogTestAccess::variableLabelOrdinals(catalog).insert(key, 4);
    }
    DdCatalogTestAccess::loadMenus(catalog, writeObjects({ddFixtureMenuObject(group("root_menu", 400, {101}))}),
                                   kRevision);
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().labelEn, labelEn);
    QCOMPARE(catalog.menus().first().labelZh, labelZh);
}

void TestDdMenus::menuSymbols()
{
    // The record with the name of 127 characters really is in the file under id 420. That it
    // yields no menu comes from the length of its name and not from a missing record.
    const QString path = writeObjects({ddFixtureMenuObject(group("root_menu", 400, {101})),
                                       ddFixtureMenuObject(group(QByteArray(127, 'm'), 420, {101}))});
    DdCatalog catalog;
    // A menu needs a symbol of the exact kind and the right scope, a name pattern and a head with
    // its id. Each entry that fails breaks one of these conditions and keeps the others where it
    // can, so just the first symbol produces a record.
    DdCatalogTestAccess::symbols(catalog) = {
        symbol("menu", "root_menu", 400),
        symbol("menu", "root_menu", 400, "1/1"),        // same scope again: one record
        symbol("menu", "root_menu", 400, "02/01"),      // another scope: not read here
        symbol("Menu", "root_menu", 400),               // the kind is exact
        symbol("menu", QString(127, 'm'), 420),         // too long a name
        symbol("menu", "absent_menu", 421),             // no name pattern
        symbol("menu", "root_menu", 422),               // no head with this id
        symbol("variable", "pv", 101),
    };
    DdCatalogTestAccess::loadMenus(catalog, path, kRevision);
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().id, 400u);
}

void TestDdMenus::menuMerge()
{
    const QString two = writeObjects({ddFixtureMenuObject(group("root_menu", 400, {101, 102}))});
    const QString one = writeObjects({ddFixtureMenuObject(group("root_menu", 400, {401}))});
    const QString otherTwo = writeObjects({ddFixtureMenuObject(group("root_menu", 400, {401, 402}))});
    // The additional symbol lets the same menu be read in scope 02/01 too. Without it the load for
    // that scope would find no menu to look for.
    const QList<DdSymbol> symbols = itemSymbols() + QList<DdSymbol>{symbol("menu", "root_menu", 400, "02/01")};

    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    DdCatalogTestAccess::loadMenus(catalog, two, kRevision);
    // "1/1" is the scope already held, so this record of one item competes with the stored one of
    // two and loses.
    DdCatalogTestAccess::loadMenus(catalog, one, "1/1");  // fewer items: dropped
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().fileName, QFileInfo(two).fileName());

    // On a tie the later file wins, and its record replaces the stored one whole: the items are
    // those of the new file and not a union of both.
    DdCatalogTestAccess::loadMenus(catalog, otherTwo, kRevision);  // as many items: replaces
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().fileName, QFileInfo(otherTwo).fileName());
    QCOMPARE(menuItemTexts(catalog.menus().first()), QStringList({"menu:sub_menu:401", "command:read_pv:402"}));

    // Another revision scope keeps its own record; its items resolve in its own scope only.
    DdCatalogTestAccess::loadMenus(catalog, one, "02/01");
    QCOMPARE(catalog.menus().size(), 2);
    QCOMPARE(catalog.menus().at(1).revision, QString("02/01"));
    QVERIFY(catalog.menus().at(1).items.isEmpty());

    // More items replace the record in place.
    DdCatalog larger;
    DdCatalogTestAccess::symbols(larger) = symbols;
    DdCatalogTestAccess::loadMenus(larger, one, kRevision);
    DdCatalogTestAccess::loadMenus(larger, one, "02/01");
    DdCatalogTestAccess::loadMenus(larger, two, kRevision);
    QCOMPARE(larger.menus().size(), 2);
    QCOMPARE(larger.menus().at(0).items.size(), 2);
    QCOMPARE(larger.menus().at(1).revision, QString("02/01"));
}

// The records already in the list decide the merge, however they came there: filled before the
// first file, or changed between two files.
void TestDdMenus::menuMergeFollowsTheListAsItIs()
{
    const QString two = writeObjects({ddFixtureMenuObject(group("root_menu", 400, {101, 102}))});
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols();
    // A record put into the list by hand, with the other spelling of the revision. The load must
    // recognise it as the same menu and replace it, as two items beat none.
    DdMenu empty;
    empty.name = "root_menu";
    empty.revision = "1/1";
    DdCatalogTestAccess::menus(catalog) = {empty};
    DdCatalogTestAccess::loadMenus(catalog, two, kRevision);
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().items.size(), 2);

    DdMenu other;
    other.name = "other_menu";
    other.revision = kRevision;
    // Moves root_menu from position 0 to 1 between two loads. A position remembered from the first
    // load would now hit other_menu and overwrite it.
    DdCatalogTestAccess::menus(catalog).prepend(other);
    // Loads the same file again. The tie replaces root_menu at its new position, so the list keeps
    // two records and other_menu stays first.
    DdCatalogTestAccess::loadMenus(catalog, two, kRevision);
    QCOMPARE(catalog.menus().size(), 2);
    QCOMPARE(catalog.menus().at(0).name, QString("other_menu"));
    QCOMPARE(catalog.menus().at(1).fileName, QFileInfo(two).fileName());
}

// A large menu that smaller records of later files merge into stays as it was, and the METHODs
// read after each of those files find it once among the menus that list them.
void TestDdMenus::menuKeptByAMergeListsItsMethodsOnce()
{
    constexpr int kMethods = 3000;
    // The ids run from 10000 to 12999, clear of the menu's 400, and each fits into two base-128
    // bytes, whose largest value is 16383.
    constexpr quint32 kMethodIds = 10000;
    QList<DdSymbol> symbols{symbol("menu", "root_menu", 400)};
    QList<quint32> methodIds;
    for (int k = 0; k < kMethods; ++k) {
        symbols.append(symbol("method", QStringLiteral("method_%1").arg(k), kMethodIds + quint32(k)));
        methodIds.append(kMethodIds + quint32(k));
    }
    // Builds METHOD k with the name and id that the symbols and the menu's references use, so that
    // the three can be matched.
    const auto methodObject = [](int k) {
        DdFixtureMethod method;
        method.name = "method_" + QByteArray::number(k);
        method.id = kMethodIds + quint32(k);
        method.body = ddFixtureMethodSourceText("send(3);") + '\0';
        return ddFixtureMethodObject(method);
    };
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    // The large file holds the menu with all 3000 references but only METHOD 0. The METHODs 1 to 3
    // come from the small files.
    const QString large = writeObjects({ddFixtureMenuObject(group("root_menu", 400, methodIds)), methodObject(0)});
    DdCatalogTestAccess::loadMenus(catalog, large, kRevision);
    // Runs after loadMenus for the same file, so the menu is already in the list when the METHOD
    // collects the names of the menus that refer to it.
    DdCatalogTestAccess::loadMethods(catalog, large, kRevision);
    // Each small file repeats root_menu with a single reference and is dropped in the merge, 1
    // item against 3000. The METHOD beside it must still find the large menu, which also lists it,
    // and must not gain a second entry from the dropped record.
    for (int f = 1; f <= 3; ++f) {
        const QString small = writeObjects({ddFixtureMenuObject(group("root_menu", 400, {methodIds.at(f)})), methodObject(f)});
        DdCatalogTestAccess::loadMenus(catalog, small, kRevision);
        DdCatalogTestAccess::loadMethods(catalog, small, kRevision);
    }
    QCOMPARE(catalog.menus().size(), 1);
    QCOMPARE(catalog.menus().first().fileName, QFileInfo(large).fileName());
    QCOMPARE(catalog.menus().first().items.size(), kMethods);
    // One METHOD from the large file and one from each of the three small ones. The other method
    // symbols have no record and yield nothing.
    QCOMPARE(catalog.methods().size(), 4);
    for (const DdMethod& method : catalog.methods())
        QCOMPARE(method.menuNames, QStringList{"root_menu"});
}

// ---------------------------------------------------------------------------------------------
// Edit displays
// ---------------------------------------------------------------------------------------------

void TestDdMenus::editDisplayItems_data()
{
    QTest::addColumn<QByteArray>("references");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("collections");

    // Tag 04 alone decides here: 83 13 is 403, a collection, and it still goes to the members.
    QTest::newRow("04 names a member whatever its kind")
        << ddFixtureHex("04 80 65 04 83 13") << QStringList{"pv", "pv_list"} << QStringList();
    // 406 comes first under 0C, where its kind makes it a member, and then under 02. The second
    // reference does not add it to the collections.
    QTest::newRow("member kind") << ddFixtureHex("0C 83 16 02 83 16") << QStringList{"pv_member"} << QStringList();
    QTest::newRow("collection kind") << ddFixtureHex("0C 83 13") << QStringList() << QStringList{"pv_list"};
    // The counterpart of tag 04: 02 sends even a variable to the collections. Under 0C the kind of
    // the symbol decides, as the rows around this one show.
    QTest::newRow("02 names a collection") << ddFixtureHex("02 80 65") << QStringList() << QStringList{"pv"};
    QTest::newRow("array kind") << ddFixtureHex("0C 83 14") << QStringList() << QStringList{"pv_array"};
    QTest::newRow("variable kind") << ddFixtureHex("0C 80 65") << QStringList{"pv"} << QStringList();
    // A menu, a method and a unit. Each is a known symbol, but under 0C its kind belongs to
    // neither list.
    QTest::newRow("other kinds go nowhere") << ddFixtureHex("0C 83 11 0C 80 66 0C 81 0D") << QStringList()
                                            << QStringList();
    // Menus accept these three tags as references, edit displays do not.
    QTest::newRow("tags 0D to 0F are no references") << ddFixtureHex("0D 80 65 0E 80 65 0F 80 65") << QStringList()
                                                     << QStringList();
    // The first reference settles the list. 101 is a member by its kind, and the later 02 does not
    // list it a second time as a collection.
    QTest::newRow("met once") << ddFixtureHex("0C 80 65 02 80 65") << QStringList{"pv"} << QStringList();
    QTest::newRow("own id") << ddFixtureHex("0C 83 15") << QStringList() << QStringList();
    // 82 2C is 300, a symbol of scope 02/01, and it is found in a load for 01/01. Menus refuse the
    // same reference.
    QTest::newRow("any revision scope") << ddFixtureHex("0C 82 2C") << QStringList{"other_scope_var"}
                                        << QStringList();
    // 87 04 is 7 * 128 + 4 = 900, which has no symbol. Reading goes on at the 04, which now counts
    // as a tag, and 04 80 65 gives pv.
    QTest::newRow("missing symbol read again from the next byte")
        << ddFixtureHex("0C 87 04 80 65") << QStringList{"pv"} << QStringList();
    QTest::newRow("one-byte id") << ddFixtureHex("0C 65") << QStringList() << QStringList();
}

void TestDdMenus::editDisplayItems()
{
    QFETCH(QByteArray, references);
    QFETCH(QStringList, members);
    QFETCH(QStringList, collections);

    DdFixtureGroup display = group("pv_display", 405);
    display.extraAfterItems.append(DdFixtureAttribute::raw(references));
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols();
    DdCatalogTestAccess::loadEditDisplays(catalog, writeObjects({ddFixtureEditDisplayObject(display)}), kRevision);
    QCOMPARE(catalog.editDisplays().size(), 1);
    QCOMPARE(catalog.editDisplays().first().memberNames, members);
    QCOMPARE(catalog.editDisplays().first().collectionNames, collections);
    // The load fills no method names, not even in the row that refers to the method zero_trim.
    QVERIFY(catalog.editDisplays().first().methodNames.isEmpty());
}

void TestDdMenus::editDisplayRecord()
{
    const DdFixtureObject object = ddFixtureEditDisplayObject(group("pv_display", 405, {101, 403}));
    const QString path = writeObjects({ddFixtureObject("variable", 101, "pv"), object});
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols();
    addLabel(catalog, revisionNameKey(kRevision, "pv_display"), "Scoped", "");  // not consulted
    addLabel(catalog, "pv_display", "Display", "显示");
    DdCatalogTestAccess::loadEditDisplays(catalog, path, kRevision);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(catalog.editDisplays().size(), 1);
    const DdEditDisplay display = catalog.editDisplays().first();
    QCOMPARE(display.name, QString("pv_display"));
    QCOMPARE(display.id, 405u);
    QCOMPARE(display.revision, kRevision);
    QCOMPARE(display.fileName, QFileInfo(path).fileName());
    // The object's bytes start with its 4-byte length field. An edit display records the offset of
    // the head behind it, while a menu with a usable length field records the field itself.
    QCOMPARE(display.recordOffset, int(bytes.indexOf(ddFixtureObjectBytes(object))) + 4);  // the head
    QCOMPARE(display.memberNames, QStringList{"pv"});
    QCOMPARE(display.collectionNames, QStringList{"pv_list"});
    QCOMPARE(display.labelEn, QString("Display"));
    QCOMPARE(display.labelZh, QString("显示"));
}

void TestDdMenus::editDisplayEnd_data()
{
    QTest::addColumn<int>("headDistance");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("memberCount");

    const QByteArray reference = ddFixtureHex("0C 80 65");
    QTest::newRow("head 300 before the name") << 300 << reference << true << 1;
    QTest::newRow("head 301 before the name") << 301 << reference << false << 0;
    // The record reaches 160 bytes past the name, against 64 for a menu without a length: 157
    // bytes of filler and the 3 of the reference just fit.
    QTest::newRow("160 bytes after the name") << 6 << QByteArray(157, '\xEE') + reference << true << 1;
    // One more byte of filler puts the last byte of the reference at 161, so it is cut and no
    // member is found.
    QTest::newRow("reference cut at 160") << 6 << QByteArray(158, '\xEE') + reference << true << 0;
    // The head stands directly behind the name, so the record ends before the reference. The
    // display itself is still kept, without members.
    for (const char* head : {"01 00", "02 00", "03 00", "04 00", "05 00"})
        QTest::newRow(head) << 6 << ddFixtureHex(head) + reference << true << 0;
    QTest::newRow("other head") << 6 << ddFixtureHex("06 00") + reference << true << 1;
}

void TestDdMenus::editDisplayEnd()
{
    QFETCH(int, headDistance);
    QFETCH(QByteArray, after);
    QFETCH(bool, found);
    QFETCH(int, memberCount);

    const QByteArray head = QByteArray("\x04\x00", 2) + ddFixtureBe32(405);
    // The row's distance includes the 6 bytes of the head, so 6 means no filler at all. 0x0B
    // counts the ten characters of pv_display and the closing zero. The 200 bytes at the end keep
    // the end of the file beyond the limit of 160.
    const QByteArray bytes = QByteArray(4, '\xEE') + head + QByteArray(headDistance - 6, '\xEE') + "\x39\x0Bpv_display"
        + QByteArray(1, '\0') + after + QByteArray(200, '\xEE');
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols();
    DdCatalogTestAccess::loadEditDisplays(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.editDisplays().size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(catalog.editDisplays().first().recordOffset, 4);
        QCOMPARE(catalog.editDisplays().first().memberNames.size(), memberCount);
    }
}

void TestDdMenus::editDisplayMerge()
{
    const QString first = writeObjects({ddFixtureEditDisplayObject(group("pv_display", 405, {101, 403}))});
    // The second file shares 101 with the first and adds a variable and an array. The object in
    // front of the display gives its head another neighbourhood than in the first file.
    const QString second = writeObjects({ddFixtureObject("variable", 100, "v100"),
                                         ddFixtureEditDisplayObject(group("pv_display", 405, {100, 404, 101}))});
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols() + QList<DdSymbol>{symbol("edit-display", "pv_display", 405, "02/01")};
    DdCatalogTestAccess::loadEditDisplays(catalog, first, kRevision);
    // A reference into the catalog's own list, used to fill in what the load left empty. It must
    // not be used after the next load, which may change the list.
    DdEditDisplay& kept = DdCatalogTestAccess::editDisplays(catalog)[0];
    kept.methodNames = QStringList{"pv_display_method"};
    kept.labelZh = "显示";
    // The English label is still empty and can be filled. The Chinese one was set above and has to
    // survive the merge, hence the text "Not taken".
    addLabel(catalog, "pv_display", "Display", "Not taken");
    // Another revision scope merges into the same record, where a menu would get a second one.
    // Name lists are united with the old entries first, gaps in the labels are filled, and
    // revision, file and offset come from the later file.
    DdCatalogTestAccess::loadEditDisplays(catalog, second, "02/01");

    QCOMPARE(catalog.editDisplays().size(), 1);
    const DdEditDisplay display = catalog.editDisplays().first();
    QCOMPARE(display.revision, QString("02/01"));
    QCOMPARE(display.fileName, QFileInfo(second).fileName());
    QFile file(second);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(display.recordOffset, int(file.readAll().indexOf(QByteArray("\x04\x00", 2) + ddFixtureBe32(405))));
    QCOMPARE(display.memberNames, QStringList({"pv", "v100"}));
    QCOMPARE(display.collectionNames, QStringList({"pv_list", "pv_array"}));
    QCOMPARE(display.methodNames, QStringList{"pv_display_method"});
    QCOMPARE(display.labelEn, QString("Display"));
    QCOMPARE(display.labelZh, QString("显示"));
}

// ---------------------------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------------------------

void TestDdMenus::blockItems()
{
    // A block is found by its head alone; its name may be longer than any name pattern allows.
    const QString name(140, 'b');
    // The record is written without a name, so the 140 characters expected below can only come
    // from the symbol.
    DdFixtureGroup block = group(QByteArray(), 600);
    // Six entries leave no item: 406 under 0F, 100 under 0E and 06, the block's own id 600, the
    // repeated 101 and the unit 141. The last entry, 100 under 0D, is listed, so the two earlier
    // tries with 100 did not mark it as already met.
    for (const auto& [tag, id] : QList<std::pair<quint8, quint32>>{
             {0x01, 101}, {0x02, 102}, {0x03, 401}, {0x04, 402}, {0x05, 403}, {0x0C, 404}, {0x0D, 405},
             {0x0F, 406}, {0x0E, 100}, {0x06, 100}, {0x0C, 600}, {0x01, 101}, {0x0C, 141}, {0x0D, 100}})
        block.items.append({tag, id, 2, QByteArray()});
    const QString path = writeObjects({ddFixtureBlockObject(block)});
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols() + QList<DdSymbol>{symbol("block", name, 600)};
    DdCatalogTestAccess::loadBlocks(catalog, path, kRevision);

    QCOMPARE(catalog.blocks().size(), 1);
    const DdBlock b = catalog.blocks().first();
    QCOMPARE(b.name, name);
    QCOMPARE(b.id, 600u);
    QCOMPARE(b.revision, kRevision);
    QCOMPARE(b.fileName, QFileInfo(path).fileName());
    QCOMPARE(blockItemTexts(b), QStringList({"variable:pv:101:1", "method:zero_trim:102:2", "menu:sub_menu:401:3",
                                             "command:read_pv:402:4", "collection:pv_list:403:5",
                                             "array:pv_array:404:12", "edit-display:pv_display:405:13",
                                             "variable:v100:100:13"}));
    // The name lists sort the same items by kind. Arrays share the list of the collections, so
    // pv_array follows pv_list there.
    QCOMPARE(b.menuNames, QStringList{"sub_menu"});
    QCOMPARE(b.methodNames, QStringList{"zero_trim"});
    QCOMPARE(b.commandNames, QStringList{"read_pv"});
    QCOMPARE(b.variableNames, QStringList({"pv", "v100"}));
    QCOMPARE(b.collectionNames, QStringList({"pv_list", "pv_array"}));
    QCOMPARE(b.editDisplayNames, QStringList{"pv_display"});
}

// Variables of different ids may share a name: the block lists each of their items and each name
// once, in order, however long the list and its names.
void TestDdMenus::blockListsEachNameOnce_data()
{
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("distinct");
    QTest::addColumn<int>("length");

    QTest::newRow("few names") << 10 << 4 << 8;
    // 16 distinct names here and 17 in the next row stand on both sides of a change in how repeats
    // are looked up. The result must not depend on it.
    QTest::newRow("as many as are searched") << 32 << 16 << 8;
    QTest::newRow("one more") << 34 << 17 << 8;
    // 2000 characters that differ in the last two at most. Names must be compared to their very
    // end, since a shared beginning says nothing here.
    QTest::newRow("long names alike but for their ends") << 200 << 100 << 2000;
}

void TestDdMenus::blockListsEachNameOnce()
{
    QFETCH(int, variables);
    QFETCH(int, distinct);
    QFETCH(int, length);
    QStringList names;
    for (int i = 0; i < distinct; ++i) {
        const QString number = QString::number(i);
        // Filling up to the full length makes all names equally long, so their length cannot tell
        // them apart either.
        names.append(QString(length - number.size(), QLatin1Char('v')) + number);
    }
    DdFixtureGroup block = group("blk", 600);
    QList<DdSymbol> symbols{symbol("block", "blk", 600)};
    for (int i = 0; i < variables; ++i) {
        block.items.append({0x0C, quint32(1000 + i), 2, QByteArray()});
        // The names repeat in a cycle while the ids do not: with 10 variables and 4 names, the ids
        // 1000, 1004 and 1008 share the first name. The block must then list 10 items but 4 names,
        // in the order of their first use.
        symbols.append(symbol("variable", names.at(i % distinct), uint(1000 + i)));
    }
    const QString path = writeObjects({ddFixtureBlockObject(block)});
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    DdCatalogTestAccess::loadBlocks(catalog, path, kRevision);

    QCOMPARE(catalog.blocks().size(), 1);
    QCOMPARE(catalog.blocks().first().items.size(), variables);
    QCOMPARE(catalog.blocks().first().variableNames, names);
}

void TestDdMenus::blockEnd_data()
{
    QTest::addColumn<QByteArray>("between");  // bytes between the block's head and its reference
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("recordLength");

    // The limit counts from the start of the head: 6 bytes of head, 691 of filler and 3 of the
    // reference make exactly 700.
    QTest::newRow("reference ending at 700") << QByteArray(691, '\xEE') << true << 700;
    // The reference now ends at 701 and is cut. A block without items is not kept, so the result
    // is no block at all and not an empty one.
    QTest::newRow("reference cut at 700") << QByteArray(692, '\xEE') << false << 0;
    // 0C 00 followed by 101, the id of a known symbol, counts as the head of the next block. The
    // record ends there, before the reference, and is dropped for lack of items.
    QTest::newRow("next block head with a known id") << ddFixtureHex("EE 0C 00 00 00 00 65") << false << 0;
    // The id is 0x80000001. No symbol has it, yet the bytes end the block, unlike the small
    // unknown id 7 in the next row.
    QTest::newRow("next block head with a large id") << ddFixtureHex("EE 0C 00 80 00 00 01") << false << 0;
    QTest::newRow("next block head with an unknown id") << ddFixtureHex("EE 0C 00 00 00 00 07") << true << 700;
    // The same bytes as in the row with the known id, but without the byte in front. The search
    // for the next head does not yet look at the position directly behind the block's own head, so
    // the block runs its full 700 bytes.
    QTest::newRow("block head right behind the head") << ddFixtureHex("0C 00 00 00 00 65") << true << 700;
}

void TestDdMenus::blockEnd()
{
    QFETCH(QByteArray, between);
    QFETCH(bool, found);
    QFETCH(int, recordLength);

    const QByteArray head = QByteArray("\x0C\x00", 2) + ddFixtureBe32(600);
    // Three bytes of filler make the expected offset differ from 0, and 1000 at the end keep the
    // end of the file beyond the limit of 700.
    const QByteArray bytes = QByteArray(3, '\xEE') + head + between + ddFixtureHex("01 80 65") + QByteArray(1000, '\xEE');
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {symbol("block", "blk", 600), symbol("variable", "pv", 101)};
    DdCatalogTestAccess::loadBlocks(catalog, writeFile(bytes), kRevision);
    QCOMPARE(catalog.blocks().size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(catalog.blocks().first().recordOffset, 3);
        QCOMPARE(catalog.blocks().first().recordLength, recordLength);
        QCOMPARE(blockItemTexts(catalog.blocks().first()), QStringList{"variable:pv:101:1"});
    }
}

void TestDdMenus::blockSelection()
{
    const QString path = writeObjects({ddFixtureBlockObject(group("blk", 600, {101}))});
    // Loads the same file with a chosen revision for the block symbol and for the load, and
    // returns how many blocks result. The variable stands in scope 07/07, so a count of 1 also
    // shows that a block's items are resolved across scopes.
    const auto blocksFor = [&](const QString& symbolRevision, const QString& revision) {
        DdCatalog catalog;
        DdCatalogTestAccess::symbols(catalog) = {symbol("block", "blk", 600, symbolRevision),
                                                 symbol("variable", "pv", 101, "07/07")};
        DdCatalogTestAccess::loadBlocks(catalog, path, revision);
        return catalog.blocks().size();
    };
    QCOMPARE(blocksFor(kRevision, "1/1"), 1);
    QCOMPARE(blocksFor("02/01", kRevision), 0);
    QCOMPARE(blocksFor(QString(), kRevision), 1);  // the revision counts only when both have one
    QCOMPARE(blocksFor("02/01", QString()), 1);

    // The first head in the file is the block's; one symbol per name and id.
    DdCatalog catalog;
    // Both symbols fit the one head in the file and their revisions are the same scope, so they
    // must not produce two blocks.
    DdCatalogTestAccess::symbols(catalog) = {symbol("block", "blk", 600), symbol("block", "blk", 600, "1/1"),
                                             symbol("variable", "pv", 101)};
    DdCatalogTestAccess::loadBlocks(catalog, path, kRevision);
    QCOMPARE(catalog.blocks().size(), 1);

    // A block without references is not kept.
    DdCatalog empty;
    // The file still refers to 101, but without a symbol for it no item is resolved. References
    // that resolve to nothing count as none.
    DdCatalogTestAccess::symbols(empty) = {symbol("block", "blk", 600)};
    DdCatalogTestAccess::loadBlocks(empty, path, kRevision);
    QVERIFY(empty.blocks().isEmpty());
}

// Block symbols of one id share the block record of that id, which the first of them takes, in
// every file that holds it.
void TestDdMenus::blockOfManySymbolsInManyFiles()
{
    QList<DdSymbol> symbols{symbol("variable", "pv", 101), symbol("variable", "v100", 100)};
    for (int i = 0; i < 3000; ++i)
        symbols.append(symbol("block", QStringLiteral("blk_%1").arg(i), 600));
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    DdCatalogTestAccess::loadBlocks(catalog, writeObjects({ddFixtureBlockObject(group("blk", 600, {101}))}), kRevision);
    QCOMPARE(catalog.blocks().size(), 1);
    // The first pass replaces a block of one item by one of two. The later passes are ties, where
    // the newer file wins, so the file name changes each time while the list stays at one block.
    for (int f = 0; f < 3; ++f) {
        const QString path = writeObjects({ddFixtureBlockObject(group("blk", 600, {101, 100}))});
        DdCatalogTestAccess::loadBlocks(catalog, path, kRevision);
        QCOMPARE(catalog.blocks().size(), 1);
        QCOMPARE(catalog.blocks().first().fileName, QFileInfo(path).fileName());
    }
    const DdBlock block = catalog.blocks().first();
    QCOMPARE(block.name, QString("blk_0"));
    QCOMPARE(block.id, 600u);
    QCOMPARE(blockItemTexts(block), QStringList({"variable:pv:101:12", "variable:v100:100:12"}));
}

void TestDdMenus::blockMerge()
{
    const QString two = writeObjects({ddFixtureBlockObject(group("blk", 600, {101, 102}))});
    const QString one = writeObjects({ddFixtureBlockObject(group("blk", 601, {401}))});
    const QString otherTwo = writeObjects({ddFixtureBlockObject(group("blk", 602, {401, 402}))});
    DdCatalog catalog;
    // Three ids in three scopes share the name blk. Blocks merge by name alone, so they compete
    // for one record, where menus of different scopes would stay apart.
    DdCatalogTestAccess::symbols(catalog) = itemSymbols() + QList<DdSymbol>{
        symbol("block", "blk", 600), symbol("block", "blk", 601, "02/01"), symbol("block", "blk", 602, "03/01")};
    DdCatalogTestAccess::loadBlocks(catalog, two, kRevision);
    // One item against two: the stored block stays, with its id 600.
    DdCatalogTestAccess::loadBlocks(catalog, one, "02/01");
    QCOMPARE(catalog.blocks().size(), 1);
    QCOMPARE(catalog.blocks().first().id, 600u);
    // Two items against two: the later block replaces the stored one, and its id and revision come
    // with it. Its items belong to scope 01/01 and still count in a load for 03/01.
    DdCatalogTestAccess::loadBlocks(catalog, otherTwo, "03/01");
    QCOMPARE(catalog.blocks().size(), 1);
    QCOMPARE(catalog.blocks().first().id, 602u);
    QCOMPARE(catalog.blocks().first().revision, QString("03/01"));
}

void TestDdMenus::unreadableFile()
{
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = itemSymbols() + QList<DdSymbol>{symbol("block", "blk", 600)};
    // writeFile names its files f1.fm8, f2.fm8 and so on, so this path does not exist in the
    // directory.
    const QString absent = m_dir.filePath("absent.fm8");
    // The symbols include matching menus, an edit display and a block, so the lists stay empty
    // because of the file and not for want of something to look for. The loaders must return
    // normally.
    DdCatalogTestAccess::loadMenus(catalog, absent, kRevision);
    DdCatalogTestAccess::loadEditDisplays(catalog, absent, kRevision);
    DdCatalogTestAccess::loadBlocks(catalog, absent, kRevision);
    QVERIFY(catalog.menus().isEmpty());
    QVERIFY(catalog.editDisplays().isEmpty());
    QVERIFY(catalog.blocks().isEmpty());
}

// The tests need no window system, so a QCoreApplication is enough. The generated moc code is
// included below because the class with Q_OBJECT is defined in this source file, and it has to
// follow that definition.
QTEST_GUILESS_MAIN(TestDdMenus)
#include "test_dd_menus.moc"
