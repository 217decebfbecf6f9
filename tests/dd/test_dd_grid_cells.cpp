// Grid references and the grid cells of a menu, over catalogs filled through the test access.

#include "dd_catalog.h"
#include "dd_catalog_test_access.h"

#include <QtTest>

namespace {

// Sets just the two fields these tests rely on; the rest keep their defaults.
DdMenuItem menuItem(const QString& kind, const QString& name)
{
    DdMenuItem item;
    item.kind = kind;
    item.name = name;
    return item;
}

// The kind is fixed to "variable" even for names that a menu lists as a method or a collection.
// Whether an item may have a cell therefore depends on the kind in the menu item, not on this one.
// Labels and unit are derived from the name, so a cell filled from the wrong object shows up.
DdObject object(const QString& name, const QString& revision, const QString& aux3, const QString& aux4 = QString())
{
    DdObject o;
    o.kind = QStringLiteral("variable");
    o.name = name;
    o.revision = revision;
    o.details->auxText3 = aux3;
    o.details->auxText4 = aux4;
    o.details->labelEn = name + QStringLiteral(" label");
    o.details->labelZh = name + QStringLiteral(" 标签");
    o.details->unitText = name + QStringLiteral(" unit");
    return o;
}

void addMenu(DdCatalog& catalog, const QString& name, const QString& revision, const QList<DdMenuItem>& items)
{
    DdMenu menu;
    menu.name = name;
    menu.revision = revision;
    menu.recordOffset = 0;
    menu.items = items;
    // Taken by reference so that the append changes the catalog itself.
    QList<DdMenu>& menus = DdCatalogTestAccess::menus(catalog);
    menus.append(menu);
    // The index holds one position per name. Adding a second menu of the same name keeps both
    // menus in the list but moves the index to the newer one, which revisions() relies on.
    DdCatalogTestAccess::menuIndex(catalog).insert(name, int(menus.size() - 1));
}

// Puts position, reference and name in one string, for example "0,10 0.A totals", so that one
// comparison also covers the order.
QStringList cellTexts(const QList<DdGridCell>& cells)
{
    QStringList texts;
    for (const DdGridCell& cell : cells)
        texts.append(QStringLiteral("%1,%2 %3 %4").arg(cell.row).arg(cell.column).arg(cell.reference, cell.name));
    return texts;
}

}  // namespace

class TestDdGridCells : public QObject
{
    Q_OBJECT

private slots:
    void parseReference_data();
    void parseReference();
    void cellsInGridOrder();
    void cellFields();
    void itemsWithoutCells();
    void revisions();
    void unknownMenu();
};

// Refused rows expect -7, the value parseReference() puts in both outputs beforehand, which shows
// that a refusal leaves them untouched.
void TestDdGridCells::parseReference_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");

    // Blanks around the reference are ignored, tabs included, and B counts as 11.
    QTest::newRow("3.B with blanks") << " 3.B\t" << true << 3 << 11;
    QTest::newRow("0.0") << "0.0" << true << 0 << 0;
    QTest::newRow("a.f") << "a.f" << true << 10 << 15;
    QTest::newRow("A.F") << "A.F" << true << 10 << 15;
    // Rows go up to z, which is 35, but columns end at F, or 15: "3.G" is refused below.
    QTest::newRow("z.0") << "z.0" << true << 35 << 0;
    QTest::newRow("9.9") << "9.9" << true << 9 << 9;
    // Each side is exactly one character, so row 10 has to be written as A.
    QTest::newRow("10.1") << "10.1" << false << -7 << -7;
    QTest::newRow("3.G") << "3.G" << false << -7 << -7;
    QTest::newRow("3,B") << "3,B" << false << -7 << -7;
    QTest::newRow("3.BB") << "3.BB" << false << -7 << -7;
    QTest::newRow("_.1") << "_.1" << false << -7 << -7;
    QTest::newRow("blank inside") << "3 .B" << false << -7 << -7;
    QTest::newRow("empty") << "" << false << -7 << -7;
    // Unicode also classes this character as a digit with value 3, so a check with
    // QChar::isDigit() would let it through. Only the ASCII form is accepted.
    QTest::newRow("full-width digit") << "３.B" << false << -7 << -7;
}

void TestDdGridCells::parseReference()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, row);
    QFETCH(int, column);

    int foundRow = -7;
    int foundColumn = -7;
    QCOMPARE(parseDdGridRef(text, &foundRow, &foundColumn), accepted);
    QCOMPARE(foundRow, row);
    QCOMPARE(foundColumn, column);
    // Either output may be null, and the answer must not depend on it. The call after this one
    // leaves out just the column and still expects the row.
    QCOMPARE(parseDdGridRef(text, nullptr, nullptr), accepted);
    int onlyRow = -7;
    QCOMPARE(parseDdGridRef(text, &onlyRow, nullptr), accepted);
    QCOMPARE(onlyRow, row);
}

// The menu lists its items in an order that differs from the grid's, so the cells cannot simply
// follow the menu.
void TestDdGridCells::cellsInGridOrder()
{
    DdCatalog catalog;
    addMenu(catalog, "grid_menu", "01/01",
            {menuItem("variable", "flow"), menuItem("variable", "pressure"), menuItem("collection", "totals"),
             menuItem("variable", "a_second"), menuItem("variable", "Z_first"), menuItem("variable", "level")});
    DdCatalogTestAccess::objects(catalog) = {
        object("flow", "01/01", "1.0"),      object("pressure", "01/01", "0.5"), object("totals", "01/01", "0.A"),
        object("a_second", "01/01", "2.3"), object("Z_first", "01/01", "2.3"),  object("level", "01/01", "A.0"),
    };
    // Sorted by row, then column, both as numbers: 0.A is column 10 and comes after 0.5. Two items
    // share 2.3, and there the name decides by character code, which puts "Z_first" before
    // "a_second" although the menu lists them the other way round.
    const QStringList expected = {"0,5 0.5 pressure", "0,10 0.A totals", "1,0 1.0 flow",
                                  "2,3 2.3 Z_first", "2,3 2.3 a_second", "10,0 A.0 level"};
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu")), expected);
    // The revision may be written without leading zeros: "1/1" finds the menu stored as "01/01".
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu", "1/1")), expected);
}

void TestDdGridCells::cellFields()
{
    DdCatalog catalog;
    addMenu(catalog, "grid_menu", "01/01", {menuItem("variable", "flow")});
    DdCatalogTestAccess::objects(catalog) = {object("flow", "01/01", " 3.b ")};
    const QList<DdGridCell> cells = catalog.gridCellsForMenu("grid_menu");
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells.first().row, 3);
    QCOMPARE(cells.first().column, 11);
    // Parsing accepts the blanks and the lower-case b, but the cell keeps the text exactly as the
    // object had it.
    QCOMPARE(cells.first().reference, QString(" 3.b "));
    QCOMPARE(cells.first().name, QString("flow"));
    QCOMPARE(cells.first().labelEn, QString("flow label"));
    QCOMPARE(cells.first().labelZh, QString("flow 标签"));
    QCOMPARE(cells.first().unitText, QString("flow unit"));
}

// Seven items give one cell. The method, the menu and the command are passed over although objects
// of their names hold valid references, and not_an_object has no object to take one from.
void TestDdGridCells::itemsWithoutCells()
{
    DdCatalog catalog;
    addMenu(catalog, "grid_menu", "01/01",
            {menuItem("method", "zero_trim"), menuItem("menu", "sub_menu"), menuItem("command", "read_pv"),
             menuItem("variable", "no_reference"), menuItem("variable", "fourth_text"),
             menuItem("variable", "third_text_wins"), menuItem("variable", "not_an_object")});
    // The fourth text is used only when the third is empty, as for fourth_text. In third_text_wins
    // the third is "Flow", which is no reference, and the valid "1.2" behind it is not tried.
    DdCatalogTestAccess::objects(catalog) = {
        object("zero_trim", "01/01", "0.1"),      object("sub_menu", "01/01", "0.2"),
        object("read_pv", "01/01", "0.3"),        object("no_reference", "01/01", ""),
        object("fourth_text", "01/01", "", "1.1"), object("third_text_wins", "01/01", "Flow", "1.2"),
    };
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu")), QStringList{"1,1 1.1 fourth_text"});
}

void TestDdGridCells::revisions()
{
    DdCatalog catalog;
    addMenu(catalog, "grid_menu", "01/03", {menuItem("variable", "flow")});
    addMenu(catalog, "grid_menu", "01/04", {menuItem("variable", "flow"), menuItem("variable", "level")});
    // Each name exists in both revisions with a different reference, so the text of a cell tells
    // which revision was read. The 3.3 of level must never appear, since the 01/03 menu does not
    // list it.
    DdCatalogTestAccess::objects(catalog) = {
        object("flow", "01/03", "1.1"),
        object("flow", "01/04", "2.2"),
        object("level", "01/03", "3.3"),
        object("level", "01/04", "4.4"),
    };
    // Scoped: the menu and the objects of that revision.
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu", "1/3")), QStringList{"1,1 1.1 flow"});
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu", "01/04")), QStringList({"2,2 2.2 flow", "4,4 4.4 level"}));
    // A revision without such a menu gives nothing; there is no fallback to another revision.
    QVERIFY(catalog.gridCellsForMenu("grid_menu", "02/01").isEmpty());
    // Unscoped: the indexed menu (the last one added here), read in its own revision.
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu")), QStringList({"2,2 2.2 flow", "4,4 4.4 level"}));
    // Pointing the index back at the first menu shows that the unscoped call follows the index,
    // not the last menu in the list.
    DdCatalogTestAccess::menuIndex(catalog).insert("grid_menu", 0);
    QCOMPARE(cellTexts(catalog.gridCellsForMenu("grid_menu")), QStringList{"1,1 1.1 flow"});
}

void TestDdGridCells::unknownMenu()
{
    DdCatalog catalog;
    // An empty catalog must give an empty list with or without a revision, not fail.
    QVERIFY(catalog.gridCellsForMenu("grid_menu").isEmpty());
    QVERIFY(catalog.gridCellsForMenu("grid_menu", "01/01").isEmpty());
    addMenu(catalog, "grid_menu", "01/01", {menuItem("variable", "flow")});
    DdCatalogTestAccess::objects(catalog) = {object("flow", "01/01", "1.1")};
    // Menu names are matched with their case, unlike the letters of a grid reference.
    QVERIFY(catalog.gridCellsForMenu("Grid_menu").isEmpty());
    QCOMPARE(catalog.gridCellsForMenu("grid_menu", "").size(), 1);  // an empty revision: unscoped lookups
}

QTEST_GUILESS_MAIN(TestDdGridCells)
#include "test_dd_grid_cells.moc"
