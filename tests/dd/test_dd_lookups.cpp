/*
 * Pins down which record the catalog's lookups return when several share a name or id, and which
 * text a method's dictionary ordinal resolves to. The lists are written straight into a catalog
 * through the test access class, with no files involved, and most records carry a tag in a spare
 * field so that a comparison shows which of them won. Many cases run along two routes, one catalog
 * whose lists are walked and one whose indexes were built from the same lists, and both must
 * agree. Indexes have to be built after the lists are filled, because a list changed later is
 * walked again. The last two tests replace hand-written rows with random lists from fixed seeds.
 */
#include "dd_catalog.h"
#include "dd_catalog_test_access.h"

#include <QRandomGenerator>
#include <QtTest>

using Access = DdCatalogTestAccess;

namespace {

// The annotation is the tag the tests compare. It is written through details right after
// construction, so a default object must already own a details record; emptyRecords reads through
// it in the same way.
DdObject object(const QString& name, uint id, const QString& revision, const QString& annotation)
{
    DdObject o;
    o.kind = "variable";
    o.name = name;
    o.id = id;
    o.revision = revision;
    o.details->annotation = annotation;
    return o;
}

// The item count is what the choice between equal-named menus weighs, and fileName is the tag. The
// record offset of 10 keeps a found menu distinct from the -1 of an empty record.
DdMenu menu(const QString& name, int items, const QString& revision, const QString& fileName = QString())
{
    DdMenu m;
    m.name = name;
    m.revision = revision;
    m.fileName = fileName;
    m.recordOffset = 10;
    // Three items become ids 100, 101 and 102 named v0, v1 and v2; the menu tests depend on how
    // many there are, not on these values.
    for (int i = 0; i < items; ++i)
        m.items.append({"variable", uint(100 + i), QStringLiteral("v%1").arg(i)});
    return m;
}

// The length of the body matters here, not its content. fileName is a plain tag in the lookup
// tests, but methodText passes a real file name, since the choice of text depends on it.
DdMethod method(const QString& name, int bodyLength, const QString& revision, const QString& fileName = QString())
{
    DdMethod m;
    m.name = name;
    m.revision = revision;
    m.fileName = fileName;
    m.body = QString(bodyLength, 'x');
    return m;
}

// The type name carries the tag. A range is modelled by hasMaxValue alone, which is enough for the
// choice rules tested here.
DdShape shape(const QString& name, const QString& revision, int attributes, bool range, const QString& tag)
{
    DdShape s;
    s.name = name;
    s.revision = revision;
    s.typeName = tag;
    for (int i = 0; i < attributes; ++i)
        s.attributes.append({15, "TYPE", QString()});
    s.hasMaxValue = range;
    return s;
}

// One text as "file|revision|language|ordinal|text".
DdDictionaryString dictionaryString(const QString& row)
{
    // Empty parts are kept by the split, so "other.fm8||en|4|no revision" gives an empty revision
    // and still ordinal 4. A row with too few fields leaves the rest empty, and a '|' inside the
    // text would cut it short.
    const QStringList f = row.split('|');
    DdDictionaryString s;
    s.fileName = f.value(0);
    s.revision = f.value(1);
    s.language = f.value(2);
    s.ordinal = f.value(3).toInt();
    s.text = f.value(4);
    return s;
}

// Headers hold their revisions as two numbers, while the other records spell them as text; the
// header rows of methodText_data test how the two forms compare.
DdBinaryHeader header(quint8 deviceRevision, quint8 ddRevision, bool valid = true)
{
    DdBinaryHeader h;
    h.deviceRevision = deviceRevision;
    h.ddRevision = ddRevision;
    h.valid = valid;
    return h;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// test of the same name, which then runs once per row.
class TestDdLookups : public QObject
{
    Q_OBJECT

private slots:
    void objectByName_data();
    void objectByName();
    void objectById();
    void emptyRecords();
    void methodByName();
    void menuIndex_data();
    void menuIndex();
    void shapeByName_data();
    void shapeByName();
    void blocksCollectionsAndEditDisplays();
    void summaryOfEmptyCatalog();
    void summaryCounts();
    void summaryKilobytes_data();
    void summaryKilobytes();
    void methodText_data();
    void methodText();
    void indexedLookupsAgreeWithWalks();
    void ordinalPositionsAgreeWithKeyedPositions();
};

// Besides the exact spelling, these rows fix how revisions compare: leading zeros, letter case and
// surrounding blanks do not matter.
void TestDdLookups::objectByName_data()
{
    QTest::addColumn<QStringList>("revisions");  // of objects named pv, annotated with their position
    QTest::addColumn<QString>("revision");       // lookup revision; "-" for the lookup without one
    QTest::addColumn<QString>("found");          // annotation of the result; empty for none

    // The match sits at position 1 and is spelled differently, so neither taking the first pv nor
    // comparing the plain strings would pass.
    QTest::newRow("scoped 1/3 finds 01/03") << QStringList{"01/04", "01/03"} << "1/3" << "1";
    QTest::newRow("scoped: first in list order") << QStringList{"01/03", "1/3"} << "01/03" << "0";
    QTest::newRow("scoped: hex letters in any case") << QStringList{"0A/0C"} << "0a/0c" << "0";
    QTest::newRow("scoped: no such revision") << QStringList{"01/03"} << "01/04" << "";
    // An empty revision is a real lookup value that finds the unscoped record made of two blanks;
    // it does not mean "any revision", or position 0 would win.
    QTest::newRow("scoped: empty matches blank") << QStringList{"01/03", "  "} << "" << "1";
    QTest::newRow("scoped: summary ignores case") << QStringList{"Summary"} << " summary" << "0";
    // Positions 1 and 2 tie on 01/04, and the earlier one has to stay.
    QTest::newRow("newest: first of the newest") << QStringList{"01/03", "01/04", "01/04"} << "-" << "1";
    QTest::newRow("newest: numeric beats summary") << QStringList{"summary", "01/03"} << "-" << "1";
    QTest::newRow("newest: older later revision") << QStringList{"01/04", "01/03"} << "-" << "0";
    // Case is ignored in this order, so C comes after b. By character code the lowercase b would
    // rank highest and the answer would be 0.
    QTest::newRow("newest: text revisions by name") << QStringList{"b", "A", "C"} << "-" << "2";
}

// Each row is run against both routes, with the result read back from the annotation.
void TestDdLookups::objectByName()
{
    QFETCH(QStringList, revisions);
    QFETCH(QString, revision);
    // Objects filled in directly are walked; objects built from symbols are looked up through the
    // index built with them. Both give the same answers.
    DdCatalog walked;
    DdCatalog indexed;
    // The leading "other" object has the newest revision of all, so a lookup that compared
    // revisions before filtering by name would return it.
    QList<DdObject> objects{object("other", 1, "09/09", "other")};
    // The ids differ from one object to the next, so equal names are the one thing these records
    // share.
    for (int i = 0; i < revisions.size(); ++i)
        objects.append(object("pv", uint(7 + i), revisions.at(i), QString::number(i)));
    Access::objects(walked) = objects;
    for (const DdObject& o : objects)
        Access::symbols(indexed).append({o.kind, o.name, QString(), o.id, o.details->annotation, QString(), o.revision});
    // Builds the objects from the symbols appended above, so it has to come after that loop.
    Access::buildObjects(indexed);
    for (const DdCatalog* catalog : {&walked, &indexed}) {
        // "-" stands for the lookup without a revision because the empty string is itself a
        // revision that one row looks up.
        const DdObject found = revision == "-" ? catalog->objectByName("pv") : catalog->objectByName("pv", revision);
        QTEST(found.details->annotation, "found");
        // Name and annotation must be empty together, which shows that an empty "found" means no
        // record and not a record that lost its annotation.
        QCOMPARE(found.name.isEmpty(), found.details->annotation.isEmpty());
        QCOMPARE(catalog->objectByName("PV").name, QString());  // names are compared exactly
    }
}

// The id 4000000000 is above the largest signed 32-bit value, 2147483647, so an id squeezed
// through an int on the way would turn negative. Three objects share it: the lookup by id alone
// takes the newest revision, and of the two at 01/04 the first in the list.
void TestDdLookups::objectById()
{
    const QList<DdObject> objects{object("a", 4000000000u, "01/03", "old"), object("b", 4000000000u, "01/04", "new"),
                                  object("c", 4000000000u, "01/04", "later"), object("d", 5, "01/05", "other")};
    DdCatalog walked;
    Access::objects(walked) = objects;
    DdCatalog indexed;
    for (const DdObject& o : objects)
        Access::symbols(indexed).append({o.kind, o.name, QString(), o.id, o.details->annotation, QString(), o.revision});
    Access::buildObjects(indexed);
    for (const DdCatalog* catalog : {&walked, &indexed}) {
        QCOMPARE(catalog->objectById(4000000000u).details->annotation, QString("new"));
        QCOMPARE(catalog->objectById(4000000000u, "1/3").details->annotation, QString("old"));
        // Revision 01/05 exists, but under id 5; id and revision have to match on the same object.
        QCOMPARE(catalog->objectById(4000000000u, "01/05").name, QString());
        QCOMPARE(catalog->objectById(6).name, QString());
    }

    // A copy answers from the same index; a list changed after the build is walked again.
    const DdCatalog copy = indexed;
    // This goes into the list behind the index's back. The index knows no id 6, so finding the
    // object proves that the lookup noticed the change and walked the list.
    Access::objects(indexed).append(object("e", 6, "01/06", "added"));
    QCOMPARE(indexed.objectById(6).details->annotation, QString("added"));
    QCOMPARE(indexed.objectByName("e", "1/6").details->annotation, QString("added"));
    // The copy was taken before the append, so it keeps its own list and must not see the new
    // object.
    QCOMPARE(copy.objectById(6).name, QString());
    QCOMPARE(copy.objectById(4000000000u).details->annotation, QString("new"));
}

// A lookup that finds nothing returns a default record, not an error, so callers tell a miss by
// the empty name. Offsets, indexes and codes start at -1 because 0 could be a real value, while
// ids and lengths start at 0.
void TestDdLookups::emptyRecords()
{
    const DdCatalog catalog;
    const DdObject o = catalog.objectByName("x");
    QVERIFY(o.name.isEmpty() && o.kind.isEmpty());
    QCOMPARE(o.id, 0u);
    QCOMPARE(o.details->implementationColumn6, -1);
    QCOMPARE(o.details->nameCommandNumber, -1);
    QCOMPARE(o.details->templateCommandNumber, -1);
    QCOMPARE(o.details->unitCode, -1);
    // Looking up id 0 in an empty catalog must still give a record whose details can be read.
    QCOMPARE(catalog.objectById(0).details->unitCode, -1);

    const DdShape s = catalog.shapeByName("x");
    QVERIFY(s.name.isEmpty());
    QCOMPARE(s.displayFormatRef, -1);
    QCOMPARE(s.editFormatRef, -1);
    QCOMPARE(s.unitCode, -1);
    QCOMPARE(catalog.shapeByName("x", "01/03").unitCode, -1);

    const DdMenu m = catalog.menuByName("x");
    QVERIFY(m.name.isEmpty());
    QCOMPARE(m.recordOffset, -1);
    QCOMPARE(catalog.menuByName("x", "01/03").recordOffset, -1);

    const DdMethod method = catalog.methodByName("x");
    QVERIFY(method.name.isEmpty());
    QCOMPARE(method.externalIndex, -1);
    QCOMPARE(method.bodyOffset, -1);
    QCOMPARE(method.bodyLength, 0);
    QCOMPARE(catalog.methodByName("x", "01/03").bodyOffset, -1);

    QCOMPARE(catalog.blockByName("x").recordOffset, -1);
    QCOMPARE(catalog.editDisplayByName("x").recordOffset, -1);
    const DdCollection c = catalog.collectionByName("x");
    QVERIFY(c.name.isEmpty() && c.memberNames.isEmpty());
    QCOMPARE(c.id, 0u);
}

// Without a revision the longest body wins, then the newer revision, then list order. For m, 150
// characters beat the 120 of the newer 01/04, and 01/03 beats 01/02 among the two long ones. For n
// all bodies have length 10, so 01/05 wins and its first entry is kept.
void TestDdLookups::methodByName()
{
    DdCatalog catalog;
    Access::methods(catalog) = {method("m", 120, "01/04", "short"), method("m", 150, "01/03", "long"),
                                method("m", 150, "01/02", "long but older"), method("n", 10, "01/03", "first"),
                                method("n", 10, "01/05", "same length newer"), method("n", 10, "01/05", "tie")};
    QCOMPARE(catalog.methodByName("m").fileName, QString("long"));
    QCOMPARE(catalog.methodByName("n").fileName, QString("same length newer"));
    // Once a revision is given, the body length of other revisions no longer counts.
    QCOMPARE(catalog.methodByName("m", "1/4").fileName, QString("short"));
    // A revision that no m has gives an empty record; the lookup does not fall back to another
    // revision.
    QCOMPARE(catalog.methodByName("m", "01/06").name, QString());
}

// Both lists run in parallel, one entry per root menu, and chosen is the position among these
// menus. The item count decides first, the revision breaks ties, and list order breaks what is
// left.
void TestDdLookups::menuIndex_data()
{
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<QStringList>("revisions");
    QTest::addColumn<int>("chosen");

    QTest::newRow("more items win over a newer revision") << QList<int>{3, 5} << QStringList{"01/04", "01/03"} << 1;
    QTest::newRow("more items first") << QList<int>{5, 3} << QStringList{"01/03", "01/04"} << 0;
    QTest::newRow("equal items: newer revision") << QList<int>{4, 4} << QStringList{"01/03", "01/04"} << 1;
    QTest::newRow("equal items: older later") << QList<int>{4, 4} << QStringList{"01/04", "01/03"} << 0;
    // 01/04 and 1/4 are the same revision in two spellings, so the second is not newer and the
    // first stays.
    QTest::newRow("full tie: first") << QList<int>{4, 4} << QStringList{"01/04", "1/4"} << 0;
    // The one-item menu drops out first; of the two with two items, 01/05 is newer than 01/02.
    QTest::newRow("three menus") << QList<int>{1, 2, 2} << QStringList{"01/01", "01/02", "01/05"} << 2;
}

void TestDdLookups::menuIndex()
{
    QFETCH(QList<int>, items);
    QFETCH(QStringList, revisions);
    QFETCH(int, chosen);
    DdCatalog catalog;
    // The "other" menu has more items than any root menu in the rows, so picking the largest menu
    // without regard to its name would show.
    QList<DdMenu> menus{menu("other", 9, "01/03", "other")};
    for (int i = 0; i < items.size(); ++i)
        menus.append(menu("root", items.at(i), revisions.at(i), QString::number(i)));
    Access::menus(catalog) = menus;
    // Planted before the build: an index that merely added to its old contents would end up with
    // three entries instead of two.
    Access::menuIndex(catalog).insert("stale", 0);
    Access::buildMenuIndex(catalog);

    QCOMPARE(Access::menuIndex(catalog).size(), 2);  // rebuilt from scratch
    QCOMPARE(catalog.menuByName("root").fileName, QString::number(chosen));
    QCOMPARE(catalog.menuByName("other").fileName, QString("other"));
    // The leftover entry would have pointed at position 0, the "other" menu, so it must be gone
    // from the lookup as well.
    QCOMPARE(catalog.menuByName("stale").name, QString());
    // The scoped lookup takes the first menu of the revision, whatever its size.
    QCOMPARE(catalog.menuByName("root", revisions.at(0)).fileName, QString("0"));
}

void TestDdLookups::shapeByName_data()
{
    // Shapes as "revision attributes range(0/1)" in list order; the result by position.
    QTest::addColumn<QStringList>("shapes");
    // Counted among the pv shapes alone, without the "other" shape the test puts in front.
    QTest::addColumn<int>("chosen");

    // A range with at least as many attributes is not given up for a newer shape that lacks both
    // advantages.
    QTest::newRow("range stays against newer without range") << QStringList{"01/03 2 1", "01/04 1 0"} << 0;
    QTest::newRow("older with range replaces equal attributes") << QStringList{"01/04 1 0", "01/03 1 1"} << 1;
    // This pair comes back in the opposite order in the last row, and the later shape wins both
    // times. The result therefore depends on list order, and an index that simply sorted the
    // shapes by one key could not reproduce it.
    QTest::newRow("more attributes win") << QStringList{"01/04 1 1", "01/03 2 0"} << 1;
    // With no range on either side the newer revision wins even though it has fewer attributes, 0
    // against 1.
    QTest::newRow("no ranges: newer") << QStringList{"01/03 1 0", "01/04 0 0"} << 1;
    QTest::newRow("no ranges: older stays") << QStringList{"01/04 1 0", "01/03 1 0"} << 0;
    QTest::newRow("both ranges: newer with attributes") << QStringList{"01/03 1 1", "01/04 1 1"} << 1;
    // Between two shapes with a range, the newer one needs attributes of its own to replace the
    // older; compare the row above, which differs in nothing else.
    QTest::newRow("both ranges: newer without attributes") << QStringList{"01/03 0 1", "01/04 0 1"} << 0;
    QTest::newRow("both ranges: older") << QStringList{"01/04 1 1", "01/03 1 1"} << 0;
    QTest::newRow("fewer attributes with range") << QStringList{"01/03 2 0", "01/04 1 1"} << 1;
}

void TestDdLookups::shapeByName()
{
    QFETCH(QStringList, shapes);
    DdCatalog catalog;
    // Newest, with the most attributes and a range, this shape would beat the pv shapes under each
    // rule if names were not checked first.
    QList<DdShape> list{shape("other", "01/09", 5, true, "other")};
    for (int i = 0; i < shapes.size(); ++i) {
        // "01/03 2 1" becomes revision 01/03, two attributes and a range; the tag is the position
        // in the row.
        const QStringList f = shapes.at(i).split(' ');
        list.append(shape("pv", f.at(0), f.at(1).toInt(), f.at(2) == "1", QString::number(i)));
    }
    Access::shapes(catalog) = list;
    QTEST(catalog.shapeByName("pv").typeName.toInt(), "chosen");
    // Needs a 01/04 shape in each row, which the present rows all have; a new row without one
    // would fail here.
    QCOMPARE(catalog.shapeByName("pv", "1/4").revision, QString("01/04"));
}

// These three kinds follow simpler rules than menus, methods and shapes: the revision plays no
// part in the choice.
void TestDdLookups::blocksCollectionsAndEditDisplays()
{
    DdCatalog catalog;
    DdBlock small;
    small.name = "b";
    small.fileName = "small";
    small.revision = "01/09";
    small.items = {{"variable", 101, "x", 1}};
    // The copy starts with the one item of small and gets a second below. Its revision 01/01 is
    // older than 01/09, so it can win by item count alone.
    DdBlock large = small;
    large.fileName = "large";
    large.revision = "01/01";
    large.items.append({"variable", 102, "y", 1});
    // Same two items as large and later in the list, so the first of the largest has to stay.
    DdBlock equal = large;
    equal.fileName = "equal";
    Access::blocks(catalog) = {small, large, equal};
    QCOMPARE(catalog.blockByName("b").fileName, QString("large"));

    DdCollection first;
    first.name = "c";
    first.revision = "01/01";
    // Differs from first in its revision only; the older one is expected because it comes first.
    DdCollection second = first;
    second.revision = "01/09";
    Access::collections(catalog) = {first, second};
    QCOMPARE(catalog.collectionByName("c").revision, QString("01/01"));

    DdEditDisplay display;
    display.name = "e";
    display.fileName = "first";
    DdEditDisplay later = display;
    // The newer revision would win if it counted, but list order decides here too.
    later.fileName = "later";
    later.revision = "01/09";
    Access::editDisplays(catalog) = {display, later};
    QCOMPARE(catalog.editDisplayByName("e").fileName, QString("first"));
}

// Fixes the exact wording, order and separators of the summary, and that empty lists are shown as
// 0 and not left out.
void TestDdLookups::summaryOfEmptyCatalog()
{
    QCOMPARE(DdCatalog().summaryText(),
             QString("0 files | 0 symbols | 0 objects | 0 commands | 0 menus | 0 methods | 0 collections | "
                     "0 edit-displays | 0 blocks | 0 ui-objects | 0 shapes | 0 impl | 0 strings | 0 labels | 0 KB"));
}

void TestDdLookups::summaryCounts()
{
    // Each list gets a different size, so a swapped placeholder shows.
    DdCatalog catalog;
    Access::files(catalog) = QList<DdFileInfo>(1);
    Access::symbols(catalog) = QList<DdSymbol>(2);
    // Three of the 13 objects are commands. They are counted by their kind and stay part of the
    // object total, hence "13 objects | 3 commands".
    QList<DdObject> objects(13);
    objects[0].kind = "command";
    objects[1].kind = "command";
    objects[2].kind = "command";
    Access::objects(catalog) = objects;
    Access::menus(catalog) = QList<DdMenu>(4);
    Access::methods(catalog) = QList<DdMethod>(5);
    Access::collections(catalog) = QList<DdCollection>(6);
    Access::editDisplays(catalog) = QList<DdEditDisplay>(7);
    Access::blocks(catalog) = QList<DdBlock>(8);
    Access::uiObjects(catalog) = QList<DdUiObject>(9);
    Access::shapes(catalog) = QList<DdShape>(10);
    Access::implementations(catalog) = QList<DdImplementation>(11);
    Access::dictionaryStrings(catalog) = QList<DdDictionaryString>(12);
    Access::labels(catalog) = QList<DdLabel>(14);
    // The last three lists have no place in the summary; a 99 in the text would give away that one
    // of them was counted in.
    Access::binaryHeaders(catalog) = QList<DdBinaryHeader>(99);
    Access::commandTemplates(catalog) = QList<DdCommandTemplate>(99);
    Access::members(catalog) = QList<DdMember>(99);
    QCOMPARE(catalog.summaryText(),
             QString("1 files | 2 symbols | 13 objects | 3 commands | 4 menus | 5 methods | 6 collections | "
                     "7 edit-displays | 8 blocks | 9 ui-objects | 10 shapes | 11 impl | 12 strings | 14 labels | 0 KB"));
}

void TestDdLookups::summaryKilobytes_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QString>("kilobytes");

    // 700 and 300 make 1000 bytes, still less than one kilobyte of 1024. Rounding the 700 to the
    // nearest kilobyte would already give 1.
    QTest::newRow("700 and 300 bytes") << QList<qint64>{700, 300} << "0";
    QTest::newRow("two times 1024") << QList<qint64>{1024, 1024} << "2";
    QTest::newRow("remainder dropped") << QList<qint64>{2047} << "1";
    // 5000000000 / 1024 is 4882812.5, cut to 4882812. The size is above 4294967296, so a 32-bit
    // sum would wrap.
    QTest::newRow("beyond 32 bits") << QList<qint64>{Q_INT64_C(5000000000)} << "4882812";
}

void TestDdLookups::summaryKilobytes()
{
    QFETCH(QList<qint64>, sizes);
    DdCatalog catalog;
    for (qint64 size : sizes) {
        DdFileInfo file;
        file.size = size;
        Access::files(catalog).append(file);
    }
    QFETCH(QString, kilobytes);
    // The label before the number is part of the match; with "2 KB" alone, a wrong "12 KB" would
    // pass as well.
    QVERIFY2(catalog.summaryText().endsWith(QStringLiteral("labels | %1 KB").arg(kilobytes)),
             qPrintable(catalog.summaryText()));
}

// The rows cover three choices in turn: which file's text is preferred, which language is taken
// from it, and when a text from another file may be used at all. Files with the method's base name
// count as its own, whatever their suffix.
void TestDdLookups::methodText_data()
{
    QTest::addColumn<QString>("methodFile");
    QTest::addColumn<QString>("methodRevision");
    QTest::addColumn<QStringList>("symbolRevisions");
    QTest::addColumn<QList<DdBinaryHeader>>("headers");
    QTest::addColumn<QStringList>("strings");  // "file|revision|language|ordinal|text"
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<QString>("text");         // "<null>" for a null result

    const QStringList one{"01/03"};
    // A row value must have exactly the type of its column, so the empty header list needs a typed
    // name.
    const QList<DdBinaryHeader> none;
    // The list does hold a text with ordinal -1, so the null result comes from refusing negative
    // ordinals and not from a failed search.
    QTest::newRow("negative ordinal") << "0103.fm8" << "01/03" << one << none
                                      << QStringList{"0103.fm8|01/03|en|-1|x"} << -1 << "<null>";
    QTest::newRow("own suffix preferred") << "0103.fm8" << "01/03" << one << none
                                          << QStringList{"0103.fms|01/03|en|4|from fms", "0103.fm8|01/03|en|4|from fm8"}
                                          << 4 << "from fm8";
    // The .AOT file goes ahead even of the method's own suffix, and its suffix is recognized in
    // capitals.
    QTest::newRow("aot file preferred") << "0103.fm8" << "01/03" << one << none
                                        << QStringList{"0103.fm8|01/03|en|4|from fm8", "0103.AOT|01/03|en|4|from aot"}
                                        << 4 << "from aot";
    // Two different texts in one language leave no way to choose between them, so that language is
    // passed over and the next one, English, is asked.
    QTest::newRow("Chinese disagree: English") << "0103.fm8" << "01/03" << one << none
                                               << QStringList{"0103.fm8|01/03|zh|4|甲", "0103.fm8|01/03|zh|4|乙",
                                                              "0103.fm8|01/03|en|4|English"}
                                               << 4 << "English";
    QTest::newRow("Chinese disagree, no English") << "0103.fm8" << "01/03" << one << none
                                                  << QStringList{"0103.fm8|01/03|zh|4|甲", "0103.fm8|01/03|zh|4|乙"}
                                                  << 4 << "<null>";
    // Chinese goes before English although it stands later in the list. The tag is matched without
    // regard to case and with a region attached, and the text comes back without its surrounding
    // blanks.
    QTest::newRow("Chinese first") << "0103.fm8" << "01/03" << one << none
                                   << QStringList{"0103.fm8|01/03|en|4|English", "0103.fm8|01/03|ZH-CN|4| 中文 "}
                                   << 4 << "中文";
    QTest::newRow("other language when neither") << "0103.fm8" << "01/03" << one << none
                                                  << QStringList{"0103.fm8|01/03|de|4|Deutsch"} << 4 << "Deutsch";
    // Texts are compared after trimming, so " Same" does not count as a disagreement.
    QTest::newRow("equal texts agree") << "0103.fm8" << "01/03" << one << none
                                       << QStringList{"0103.fm8|01/03|en|4|Same", "0103.fm8|01/03|en|4| Same"}
                                       << 4 << "Same";
    // The text has the method's own revision, yet it is refused: as soon as the catalog holds more
    // than one revision, texts from other files are no longer used.
    QTest::newRow("two revisions: own file only") << "0103.fm8" << "01/03" << QStringList{"01/03", "01/04"} << none
                                                  << QStringList{"other.fm8|01/03|en|4|other file"} << 4 << "<null>";
    // With a single revision the other file is accepted, but the text of 01/04 is still left
    // aside; otherwise the two would disagree and the result would be null.
    QTest::newRow("one revision: other file") << "0103.fm8" << "01/03" << one << none
                                              << QStringList{"other.fm8|01/03|en|4|other file",
                                                             "0104.fm8|01/04|en|4|other scope"}
                                              << 4 << "other file";
    QTest::newRow("other scope never used") << "0103.fm8" << "01/03" << one << none
                                            << QStringList{"0104.fm8|01/04|en|4|other scope"} << 4 << "<null>";
    QTest::newRow("text without revision is used") << "0103.fm8" << "01/03" << one << none
                                                   << QStringList{"other.fm8||en|4|no revision"} << 4 << "no revision";
    // The method's own files are used even when the text names a revision, here 01/09, because the
    // base name already ties the two together.
    QTest::newRow("method without revision: own file") << "0103.fm8" << "" << one << none
                                                       << QStringList{"other.fm8||en|4|other",
                                                                      "0103.fms|01/09|en|4|own base name"}
                                                       << 4 << "own base name";
    QTest::newRow("method without revision: nothing else") << "0103.fm8" << "" << one << none
                                                           << QStringList{"other.fm8||en|4|other"} << 4 << "<null>";
    // "summary" counts as a second revision beside 01/03, which closes off the other file.
    QTest::newRow("summary symbols are a scope") << "0103.fm8" << "01/03" << QStringList{"01/03", "summary"} << none
                                                 << QStringList{"other.fm8|01/03|en|4|other file"} << 4 << "<null>";
    // The header's numbers 1 and 3 match the text 01/03, so the catalog still has one revision.
    QTest::newRow("header 1/3 is the same scope") << "0103.fm8" << "01/03" << one << QList<DdBinaryHeader>{header(1, 3)}
                                                  << QStringList{"other.fm8|01/03|en|4|other file"} << 4 << "other file";
    // The header's 10 is not taken for the hexadecimal 0A, so the catalog has two revisions and
    // the other file is refused. The next row differs in the header's valid flag alone and gets
    // the text.
    QTest::newRow("header 10/2 is not 0A/02") << "0A02.fm8" << "0A/02" << QStringList{"0A/02"}
                                              << QList<DdBinaryHeader>{header(10, 2)}
                                              << QStringList{"other.fm8|0A/02|en|4|other file"} << 4 << "<null>";
    QTest::newRow("invalid header ignored") << "0A02.fm8" << "0A/02" << QStringList{"0A/02"}
                                            << QList<DdBinaryHeader>{header(10, 2, false)}
                                            << QStringList{"other.fm8|0A/02|en|4|other file"} << 4 << "other file";
    QTest::newRow("other ordinal") << "0103.fm8" << "01/03" << one << none << QStringList{"0103.fm8|01/03|en|5|five"}
                                   << 4 << "<null>";
    // A text of blanks counts as absent, so the search goes on from the method's own file to the
    // other one.
    QTest::newRow("blank text skipped") << "0103.fm8" << "01/03" << one << none
                                        << QStringList{"0103.fm8|01/03|en|4|  ", "other.fm8|01/03|en|4|other"} << 4
                                        << "other";
}

// Each row is answered three times: by a plain catalog, by an indexed copy, and by an indexed copy
// whose lists were changed afterwards.
void TestDdLookups::methodText()
{
    QFETCH(QString, methodFile);
    QFETCH(QString, methodRevision);
    QFETCH(QStringList, symbolRevisions);
    QFETCH(QList<DdBinaryHeader>, headers);
    QFETCH(QStringList, strings);
    QFETCH(int, ordinal);
    QFETCH(QString, text);

    DdCatalog catalog;
    // One symbol per revision; for this test their sole purpose is to tell the catalog which
    // revisions it holds.
    QList<DdSymbol> symbols;
    for (const QString& revision : symbolRevisions)
        symbols.append({"variable", "v", QString(), 1, QString(), "x.sym", revision});
    Access::symbols(catalog) = symbols;
    Access::binaryHeaders(catalog) = headers;
    QList<DdDictionaryString> list;
    for (const QString& row : strings)
        list.append(dictionaryString(row));
    Access::dictionaryStrings(catalog) = list;
    const DdMethod m = method("probe", 10, methodRevision, methodFile);
    Access::methods(catalog) = {m};

    const QString result = catalog.dictionaryTextForMethod(m, ordinal);
    // A null and an empty string compare equal, so a null result has to be tested with isNull; the
    // indexed copy is checked for it separately for the same reason.
    if (text == "<null>")
        QVERIFY2(result.isNull(), qPrintable(result));
    else
        QCOMPARE(result, text);

    // Through the indexes of a load: the same text, and the same again once a list changed.
    DdCatalog indexed = catalog;
    Access::buildLookupIndexes(indexed);
    QVERIFY(Access::lookupsIndexed(indexed));
    QCOMPARE(indexed.dictionaryTextForMethod(m, ordinal).isNull(), result.isNull());
    QCOMPARE(indexed.dictionaryTextForMethod(m, ordinal), result);
    // The copy brings its indexes along, and the added 0F/0F symbol can change the answer: in the
    // row "one revision: other file" it makes a second revision, so "other file" must turn into
    // null. An answer from the old indexes would still give the text.
    DdCatalog changed = indexed;
    Access::symbols(changed).append({"variable", "w", QString(), 2, QString(), "x.sym", "0F/0F"});
    Access::dictionaryStrings(changed).append(dictionaryString("0F0F.fm8|0F/0F|en|4|other revision"));
    // Gets the same four lists but no indexes, so it supplies the walked answer that the changed
    // catalog has to match.
    DdCatalog fresh;
    Access::symbols(fresh) = Access::symbols(changed);
    Access::binaryHeaders(fresh) = Access::binaryHeaders(changed);
    Access::dictionaryStrings(fresh) = Access::dictionaryStrings(changed);
    Access::methods(fresh) = Access::methods(changed);
    QCOMPARE(changed.dictionaryTextForMethod(m, ordinal), fresh.dictionaryTextForMethod(m, ordinal));

    // A method without a name counts as no method, even where its file and revision would lead to
    // a text.
    DdMethod unnamed = m;
    unnamed.name.clear();
    QVERIFY(catalog.dictionaryTextForMethod(unnamed, ordinal).isNull());
}

// Random lists of records sharing a few names, in revisions of several spellings (and unscoped
// ones), with bodies, items, attributes and ranges that the choice rules weigh: a catalog whose
// lookups go through the indexes built at the end of a load answers every lookup as one that walks
// the lists.
void TestDdLookups::indexedLookupsAgreeWithWalks()
{
    // The fixed seed makes each run produce the same lists, so a failure can be repeated.
    QRandomGenerator random(20240615);
    // "a" and "A" are different names and must not be merged by an index.
    const QStringList names{"a", "b", "c", "A"};
    // Two spellings each of 01/03 and of summary, so an index keyed by the raw text would miss
    // matches that a walk finds.
    const QStringList revisions{"01/03", "1/3", "01/04", "summary", "Summary ", ""};
    const auto pick = [&random](const QStringList& list) { return list.at(random.bounded(int(list.size()))); };
    for (int round = 0; round < 200; ++round) {
        DdCatalog walked;
        // The limit is drawn again on each pass, so the lists hold between 0 and 11 records and
        // are mostly short; empty lists occur too.
        for (int i = 0; i < random.bounded(12); ++i) {
            // The position is the tag, so equal tags mean that both routes picked the same record
            // and not merely an equal one.
            const QString tag = QString::number(i);
            Access::objects(walked).append(object(pick(names), uint(random.bounded(3)), pick(revisions), tag));
            Access::menus(walked).append(menu(pick(names), random.bounded(3), pick(revisions), tag));
            Access::methods(walked).append(method(pick(names), random.bounded(3), pick(revisions), tag));
            Access::shapes(walked).append(shape(pick(names), pick(revisions), random.bounded(3), random.bounded(2) == 0, tag));
            DdBlock block;
            block.name = pick(names);
            block.fileName = tag;
            // Gives 0 to 2 items, few enough that blocks often tie and list order has to decide.
            for (int k = random.bounded(3); k > 0; --k)
                block.items.append({"menu", uint(k), "m"});
            Access::blocks(walked).append(block);
            DdCollection collection;
            collection.name = pick(names);
            collection.fileName = tag;
            Access::collections(walked).append(collection);
            DdEditDisplay display;
            display.name = pick(names);
            display.fileName = tag;
            Access::editDisplays(walked).append(display);
        }
        // Built before the copy is made, so both catalogs hold the same menu index; menus are
        // compared below by name and revision together.
        Access::buildMenuIndex(walked);
        DdCatalog indexed = walked;
        Access::buildLookupIndexes(indexed);
        QVERIFY(Access::lookupsIndexed(indexed));
        // The menu index alone does not make a catalog indexed. Without this check both sides
        // could run through the indexes and the comparison would prove nothing.
        QVERIFY(!Access::lookupsIndexed(walked));

        // The added name is in no list, so both routes must also agree on finding nothing.
        for (const QString& name : names + QStringList{"missing"}) {
            QCOMPARE(indexed.objectByName(name).details->annotation, walked.objectByName(name).details->annotation);
            QCOMPARE(indexed.shapeByName(name).typeName, walked.shapeByName(name).typeName);
            QCOMPARE(indexed.methodByName(name).fileName, walked.methodByName(name).fileName);
            QCOMPARE(indexed.blockByName(name).fileName, walked.blockByName(name).fileName);
            QCOMPARE(indexed.collectionByName(name).fileName, walked.collectionByName(name).fileName);
            QCOMPARE(indexed.editDisplayByName(name).fileName, walked.editDisplayByName(name).fileName);
            for (const QString& revision : revisions) {
                QCOMPARE(indexed.objectByName(name, revision).details->annotation, walked.objectByName(name, revision).details->annotation);
                QCOMPARE(indexed.menuByName(name, revision).fileName, walked.menuByName(name, revision).fileName);
                QCOMPARE(indexed.methodByName(name, revision).fileName, walked.methodByName(name, revision).fileName);
                QCOMPARE(indexed.shapeByName(name, revision).typeName, walked.shapeByName(name, revision).typeName);
            }
        }
        // Records get ids 0 to 2, so id 3 is the miss.
        for (uint id = 0; id < 4; ++id) {
            QCOMPARE(indexed.objectById(id).details->annotation, walked.objectById(id).details->annotation);
            for (const QString& revision : revisions)
                QCOMPARE(indexed.objectById(id, revision).details->annotation, walked.objectById(id, revision).details->annotation);
        }
    }
}

// Random lists of dictionary texts whose ordinals lie below the list's size, as a load makes them,
// or anywhere else: the positions by ordinal come in the same order, first and next, as those of
// the index by any key.
void TestDdLookups::ordinalPositionsAgreeWithKeyedPositions()
{
    QRandomGenerator random(20241217);
    // Values an array indexed by ordinal cannot hold directly, including both ends of int, where
    // careless arithmetic would overflow.
    const QList<int> farOrdinals{INT_MIN, -7, -1, INT_MAX};
    for (int round = 0; round < 200; ++round) {
        QList<DdDictionaryString> list(random.bounded(40));
        for (DdDictionaryString& s : list) {
            // About one text in eight gets a far ordinal and one in eight lies just past the
            // list's size. The rest share the lowest third: 30 texts use ordinals 0 to 9, so most
            // ordinals have several positions. Lists of one or two texts would make that bound 0,
            // hence the qMax.
            const int kind = random.bounded(8);
            if (kind == 0)
                s.ordinal = farOrdinals.at(random.bounded(int(farOrdinals.size())));
            else if (kind == 1)
                s.ordinal = int(list.size()) + random.bounded(3);
            else
                s.ordinal = random.bounded(qMax(1, int(list.size()) / 3));
        }
        const auto ordinalOf = [](const DdDictionaryString& s) { return s.ordinal; };
        // The index by any key serves as the reference; both are built from the same list with the
        // same key function.
        DdPositionIndex<int> keyed;
        keyed.build(list, ordinalOf);
        DdOrdinalPositionIndex dense;
        // An index that was never built covers nothing, not even an empty list, which the draw
        // above can produce.
        QVERIFY(!dense.covers(list));
        dense.build(list, ordinalOf);
        QVERIFY(dense.covers(list));

        QList<int> ordinals = farOrdinals;
        // Runs from below zero to one past the largest near ordinal, size + 2, so both edges of
        // the dense range are asked as well as ordinals that no text has.
        for (int ordinal = -2; ordinal <= int(list.size()) + 3; ++ordinal)
            ordinals.append(ordinal);
        for (const int ordinal : std::as_const(ordinals)) {
            // first gives the first position for an ordinal and next the following one with the
            // same ordinal; a negative value ends the chain.
            QList<qsizetype> expected;
            for (qsizetype p = keyed.first(ordinal); p >= 0; p = keyed.next(p))
                expected.append(p);
            QList<qsizetype> positions;
            for (qsizetype p = dense.first(ordinal); p >= 0; p = dense.next(p))
                positions.append(p);
            // Compares the order too, since lookups that keep the first of equal records depend on
            // it.
            QCOMPARE(positions, expected);
        }

        // One more text than at the build, and the index must no longer claim the list, or the
        // added text would never be found.
        QList<DdDictionaryString> longer = list;
        longer.append(DdDictionaryString());
        QVERIFY(!dense.covers(longer));
    }
}

// Starts the tests without a GUI application, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDdLookups)
#include "test_dd_lookups.moc"
