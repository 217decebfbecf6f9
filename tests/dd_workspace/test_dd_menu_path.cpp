/*
 * Tests how preferredDdRootMenuName picks the menu to start from and how findDdMenuPath finds the
 * way from one menu to another. Each case builds a list of menus, wraps it in a catalog holding
 * nothing else, and compares the answer with a literal expectation or with a deliberately simple
 * reference search defined here. The table-driven cases pin single rules. The graph cases check
 * running time, cycles and the depth limit, using fixed random seeds so that a failure can be
 * repeated.
 */
#include "dd_menu_path.h"
#include "dd_test_catalog.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

// QTest passes table columns through QVariant, so QList<DdMenu> has to be a known metatype for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<DdMenu>)

namespace {

const QString kRev = QStringLiteral("05/01");

// Each name in submenus becomes an item of kind menu, the kind the searches follow. The variables
// argument adds to the item count without adding routes, which lets the scoring rows vary the
// count alone.
DdMenu menu(const QString& name, const QStringList& submenus, int variables = 0, const QString& revision = kRev,
            const QString& annotation = QString())
{
    DdMenu m = ddTestMenu(revision, name, submenus, variables);
    m.annotation = annotation;
    return m;
}

DdCatalog catalogOf(const QList<DdMenu>& menus)
{
    DdTestCatalogContent content;
    content.menus = menus;
    return ddTestCatalog(content);
}

// The search as first written: only the names on the current path are remembered, so a menu is
// searched again on every route that reaches it, down to the depth limit. Exponential on shared
// submenus, but it defines the answer; the real search must give the same one on every graph.
bool searchEveryRoute(const DdCatalog& catalog, const QString& name, const QString& target, const QString& revision,
                      QStringList* path, QSet<QString>* onPath)
{
    // Checked before the name is added, so a path never holds more than kDdMenuDepthLimit names
    // and a failed call leaves both containers untouched.
    if (onPath->contains(name) || path->size() >= kDdMenuDepthLimit)
        return false;
    path->append(name);
    onPath->insert(name);
    // The target is compared before any lookup, so it may be a name that no menu in the catalog
    // has. On success nothing is removed while the calls return, which leaves the whole route in
    // path.
    if (name.compare(target, Qt::CaseInsensitive) == 0)
        return true;
    const DdMenu m = revision.isEmpty() ? catalog.menuByName(name) : catalog.menuByName(name, revision);
    for (const DdMenuItem& item : m.items) {
        if (item.kind == QLatin1String("menu") && searchEveryRoute(catalog, item.name, target, revision, path, onPath))
            return true;
    }
    // Both containers are undone together, so a sibling route can pass through this menu again.
    // Keeping the name in onPath would turn this into a search that visits each menu once and
    // could miss routes.
    path->removeLast();
    onPath->remove(name);
    return false;
}

// Falls back to a list holding the target as the caller spelled it. An empty target would give a
// list with one empty name here, whereas the findsPath table expects an empty list, so the
// comparisons below use non-empty names only.
QStringList referencePath(const DdCatalog& catalog, const QString& start, const QString& target,
                          const QString& revision)
{
    QStringList path;
    QSet<QString> onPath;
    if (searchEveryRoute(catalog, start, target, revision, &path, &onPath))
        return path;
    return QStringList{target};
}

} // namespace

class TestDdMenuPath : public QObject
{
    Q_OBJECT

private slots:
    void choosesRootMenu_data();
    void choosesRootMenu();
    void findsPath_data();
    void findsPath();
    void diamondGraphIsSearchedOncePerMenu();
    void agreesWithSearchOfEveryRoute();
    void agreesWithSearchOfEveryRouteWithinTheDepthLimit();
};

// Fixed names are tried first, and scores decide only when none of them exists in the revision. In
// the row with the listed menu, the scores are 5000 + 2000 + 999 = 7999 against 10000 + 1 item =
// 10001, so the unlisted menu wins.
void TestDdMenuPath::choosesRootMenu_data()
{
    QTest::addColumn<QList<DdMenu>>("menus");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("expected");

    // main_menu has 900 items, an std annotation and "main" in its name, while root_menu has
    // nothing in its favour. It still wins because fixed names are never scored.
    const QList<DdMenu> bigMain = {menu("main_menu", {}, 900, kRev, "std"), menu("root_menu", {})};
    QTest::newRow("root_menu before main_menu, whatever the scores") << bigMain << kRev << "root_menu";
    QTest::newRow("fixed names in their order")
        << QList<DdMenu>{menu("hh_device_root_menu", {}), menu("main_menu", {}), menu("device_root_menu", {})}
        << kRev << "device_root_menu";
    QTest::newRow("fixed name without revision")
        << QList<DdMenu>{menu("other", {}, 5), menu("online_root_menu", {})} << QString() << "online_root_menu";
    QTest::newRow("fixed name matched by scope key")
        << QList<DdMenu>{menu("other", {}, 5), menu("main_menu", {})} << "5/1" << "main_menu";
    // root_menu belongs to 05/02, so the choice falls to scoring: top is listed by no menu, while
    // sub loses the bonus for being unlisted.
    QTest::newRow("fixed name of another revision is not used")
        << QList<DdMenu>{menu("root_menu", {}, 0, "05/02"), menu("top", {"sub"}), menu("sub", {})} << kRev << "top";

    // 10000 for an unlisted menu outweighs 5000 + 2000 + 999.
    QTest::newRow("unlisted menu beats every listed one")
        << QList<DdMenu>{menu("listed_root_main", {}, 2000, kRev, "STD"), menu("plain", {"listed_root_main"})}
        << kRev << "plain";
    // Both score 10003. Replacing the best candidate on an equal score would return the second
    // one.
    QTest::newRow("equal scores: the earlier")
        << QList<DdMenu>{menu("first", {}, 3), menu("second", {}, 3)} << kRev << "first";
    QTest::newRow("std in the annotation, any case")
        << QList<DdMenu>{menu("many", {}, 100), menu("annotated", {}, 0, kRev, "xSTDy")} << kRev << "annotated";
    QTest::newRow("root or main in the name, any case")
        << QList<DdMenu>{menu("many", {}, 100), menu("my_Main_page", {})} << kRev << "my_Main_page";
    // Without the cap, 2500 items could outweigh a bonus. With it, the count contributes 999 and
    // the bonus for the name decides.
    QTest::newRow("item count counts at most 999")
        << QList<DdMenu>{menu("huge", {}, 2500), menu("x_ROOT", {})} << kRev << "x_ROOT";
    QTest::newRow("more items win otherwise")
        << QList<DdMenu>{menu("few", {}, 2), menu("more", {}, 3)} << kRev << "more";
    // "5/1" and "0005/0001" are the same revision because the parts compare as numbers. The 50
    // items of the other menu do not matter, since it is left out before scoring.
    QTest::newRow("only menus of the revision take part")
        << QList<DdMenu>{menu("old", {}, 50, "05/02"), menu("current", {}, 1, "0005/0001")} << "5/1" << "current";
    // target scores 10002 and small 10001. If the listing in 05/02 counted, target would lose its
    // 10000 and small would be chosen.
    QTest::newRow("a listing in another revision does not count")
        << QList<DdMenu>{menu("lister", {"target"}, 0, "05/02"), menu("target", {}, 2), menu("small", {}, 1)}
        << kRev << "target";
    // The menu with nine items belongs to another revision, so the choice shows that " rev a " and
    // "REV A" were matched.
    QTest::newRow("revision that is not two numbers: trimmed, case-folded")
        << QList<DdMenu>{menu("a", {}, 9, "Rev B"), menu("b", {}, 1, " rev a ")} << "REV A" << "b";
    QTest::newRow("every menu without a revision")
        << QList<DdMenu>{menu("a", {}, 1, "05/01"), menu("b", {}, 2, "06/01")} << QString() << "b";
    // No candidate gives an empty name. QCOMPARE treats a null and an empty QString as equal, so
    // callers should test for emptiness.
    QTest::newRow("no menu of the revision") << QList<DdMenu>{menu("a", {}, 1, "05/02")} << kRev << QString();
    QTest::newRow("no menus") << QList<DdMenu>() << kRev << QString();
}

void TestDdMenuPath::choosesRootMenu()
{
    QFETCH(QList<DdMenu>, menus);
    QFETCH(QString, revision);
    QFETCH(QString, expected);
    QCOMPARE(preferredDdRootMenuName(catalogOf(menus), revision), expected);
}

void TestDdMenuPath::findsPath_data()
{
    QTest::addColumn<QList<DdMenu>>("menus");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QStringList>("expected");

    // Two routes lead to t: root, a, x, t and the shorter root, b, t. No menu lists lonely, so it
    // is known to the catalog yet unreachable.
    const QList<DdMenu> tree = {menu("root", {"a", "b"}), menu("a", {"x"}), menu("x", {"t"}), menu("b", {"t"}),
                                menu("t", {}), menu("lonely", {})};
    QTest::newRow("target is the start") << tree << "root" << "root" << kRev << QStringList{"root"};
    // The result is an empty list, not a list holding one empty name.
    QTest::newRow("empty target") << tree << "root" << QString() << kRev << QStringList();
    QTest::newRow("empty start: the target") << tree << QString() << "t" << kRev << QStringList{"t"};
    // The four-name route wins over the three-name one because a comes before b in root. A
    // breadth-first search would fail this row.
    QTest::newRow("first route in item order, depth first")
        << tree << "root" << "t" << kRev << QStringList{"root", "a", "x", "t"};
    QTest::newRow("unreachable target") << tree << "root" << "lonely" << kRev << QStringList{"lonely"};
    QTest::newRow("unknown target") << tree << "root" << "nowhere" << kRev << QStringList{"nowhere"};
    QTest::newRow("unknown start") << tree << "nowhere" << "t" << kRev << QStringList{"t"};

    // From a, the search enters b, skips the a listed there because it is already on the path, and
    // goes on to c.
    const QList<DdMenu> mutual = {menu("a", {"b"}), menu("b", {"a", "c"}), menu("c", {}), menu("d", {})};
    QTest::newRow("menus listing each other, target beyond")
        << mutual << "a" << "c" << kRev << QStringList{"a", "b", "c"};
    QTest::newRow("menus listing each other, unreachable") << mutual << "a" << "d" << kRev << QStringList{"d"};
    QTest::newRow("menu listing itself")
        << QList<DdMenu>{menu("a", {"a", "b"}), menu("b", {})} << "a" << "b" << kRev << QStringList{"a", "b"};

    QTest::newRow("target ignoring case, names as the items spell them")
        << QList<DdMenu>{menu("Root", {"Sub_Menu"}), menu("Sub_Menu", {"Leaf"}), menu("Leaf", {})} << "Root"
        << "LEAF" << kRev << QStringList{"Root", "Sub_Menu", "Leaf"};
    // The item says SUB but the menu is called sub, so the lookup finds nothing to follow. Case is
    // ignored only when comparing with the target.
    QTest::newRow("submenus are looked up by their exact name")
        << QList<DdMenu>{menu("root", {"SUB"}), menu("sub", {"t"}), menu("t", {})} << "root" << "t" << kRev
        << QStringList{"t"};
    // The items are appended by hand to get a kind spelled "Menu" and a variable that shares the
    // target's name. Neither may count as a link.
    QTest::newRow("only items of kind menu")
        << [] {
               DdMenu root = menu("root", {});
               root.items.append({QStringLiteral("Menu"), 0, QStringLiteral("t")});
               root.items.append({QStringLiteral("variable"), 0, QStringLiteral("t")});
               return QList<DdMenu>{root, menu("t", {})};
           }()
        << "root" << "t" << kRev << QStringList{"t"};

    // Both revisions have a menu called root with different submenus, so the result shows which of
    // the two was looked up.
    const QList<DdMenu> revisions = {menu("root", {"a"}, 0, "05/01"), menu("root", {"b"}, 0, "05/02"),
                                     menu("a", {}, 0, "05/01"), menu("b", {}, 0, "05/02")};
    QTest::newRow("menus of the revision") << revisions << "root" << "b" << "5/2" << QStringList{"root", "b"};
    QTest::newRow("menus of another revision are not followed")
        << revisions << "root" << "b" << kRev << QStringList{"b"};
}

void TestDdMenuPath::findsPath()
{
    QFETCH(QList<DdMenu>, menus);
    QFETCH(QString, start);
    QFETCH(QString, target);
    QFETCH(QString, revision);
    QFETCH(QStringList, expected);
    QCOMPARE(findDdMenuPath(catalogOf(menus), start, target, revision), expected);
}

// Thirty levels give 2^30 routes to the bottom; remembering the searched menus keeps the search
// at a few dozen steps. A search without that memory would not finish within the test time-out.
void TestDdMenuPath::diamondGraphIsSearchedOncePerMenu()
{
    const QList<DdMenu> menus = ddTestDiamondMenus(kRev, 30);
    const DdCatalog catalog = catalogOf(menus);

    // A target that does not exist forces the search through the whole graph. The second call
    // repeats this with an empty revision, which may be looked up differently.
    QCOMPARE(findDdMenuPath(catalog, "diamond_root", "missing", kRev), QStringList{"missing"});
    QCOMPARE(findDdMenuPath(catalog, "diamond_root", "missing", QString()), QStringList{"missing"});

    // The first item is taken at each level, so the route keeps to the a side through level 29 and
    // turns to b only at level 30, giving 31 names. The depth limit must therefore be at least 31.
    QStringList expected{"diamond_root"};
    for (int i = 1; i < 30; ++i)
        expected.append(QStringLiteral("diamond_%1_a").arg(i));
    expected.append("diamond_30_b");
    QCOMPARE(findDdMenuPath(catalog, "diamond_root", "DIAMOND_30_B", kRev), expected);
}

// Random small graphs with cycles, self-listings, repeated and missing submenus: every start and
// target pair gives the answer of the search that tries every route.
void TestDdMenuPath::agreesWithSearchOfEveryRoute()
{
    QRandomGenerator random(20240611);
    // Menus are built for the first seven names only. M6 can still be listed, started from or
    // searched for: as a target it matches m6, but as a start it has no menu under that exact
    // spelling.
    const QStringList names = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "M6"};
    for (int graph = 0; graph < 300; ++graph) {
        QList<DdMenu> menus;
        for (int i = 0; i < 7; ++i) {
            QStringList submenus;
            // Gives zero to three submenus, drawn independently, so duplicates and self-listings
            // occur. A route holds at most eight distinct names, which keeps the depth limit out
            // of this test.
            const int count = random.bounded(4);
            for (int j = 0; j < count; ++j)
                submenus.append(names.at(random.bounded(names.size())));
            menus.append(menu(names.at(i), submenus));
        }
        const DdCatalog catalog = catalogOf(menus);
        for (const QString& start : names) {
            for (const QString& target : names) {
                const QStringList expected = referencePath(catalog, start, target, kRev);
                QCOMPARE(findDdMenuPath(catalog, start, target, kRev), expected);
            }
        }
    }
}

// Chains longer than the depth limit with a few random extra submenus (shortcuts down the chain,
// links back up, self-listings): every target gets the first path of at most kDdMenuDepthLimit
// names in item order, and one that only a longer path reaches gets its one-element list.
void TestDdMenuPath::agreesWithSearchOfEveryRouteWithinTheDepthLimit()
{
    QRandomGenerator random(20240612);
    const auto name = [](int i) { return QStringLiteral("c%1").arg(i); };
    for (int graph = 0; graph < 12; ++graph) {
        // Between 4 and 23 menus longer than the limit, so the end of the chain is out of reach
        // from its start unless a shortcut helps.
        const int length = kDdMenuDepthLimit + 4 + int(random.bounded(20));
        QList<QStringList> submenus(length);
        for (int i = 0; i + 1 < length; ++i)
            submenus[i].append(name(i + 1));
        for (int extra = 0; extra < 6; ++extra) {
            QStringList& list = submenus[random.bounded(length)];
            // The insertion position ranges from the front to just past the end, so an extra link
            // can come before the chain link and change which route is found first.
            list.insert(random.bounded(int(list.size()) + 1), name(random.bounded(length)));
        }
        QList<DdMenu> menus;
        for (int i = 0; i < length; ++i)
            menus.append(menu(name(i), submenus.at(i)));
        const DdCatalog catalog = catalogOf(menus);
        for (const QString& start : {name(0), name(random.bounded(length))}) {
            for (int target = 0; target < length; ++target) {
                const QStringList expected = referencePath(catalog, start, name(target), kRev);
                QCOMPARE(findDdMenuPath(catalog, start, name(target), kRev), expected);
            }
        }
    }
    // A chain twice as long as the limit, whose first menu also lists a menu of its middle: the
    // middle menu, searched in vain from deep down the chain first, is searched again from that
    // shortcut, whose route reaches further.
    QList<DdMenu> chain;
    // The last menu lists a name that has no menu, which simply ends the chain.
    for (int i = 0; i < 2 * kDdMenuDepthLimit; ++i)
        chain.append(menu(name(i), i == 0 ? QStringList{name(1), name(30)} : QStringList{name(i + 1)}));
    const DdCatalog catalog = catalogOf(chain);
    // c0 up to c(limit - 1) is exactly the limit in names, the longest route allowed along the
    // plain chain.
    QCOMPARE(findDdMenuPath(catalog, name(0), name(kDdMenuDepthLimit - 1), QString()).size(), kDdMenuDepthLimit);
    // c0 followed by c30 to c(28 + limit) makes 1 + (limit - 1) names, again exactly the limit.
    // The chain first reaches c30 with 30 names before it, the shortcut with only one. A memory of
    // visited menus that ignored depth would skip the second visit and lose this route.
    QStringList shortcut{name(0)};
    for (int i = 30; i <= 30 + kDdMenuDepthLimit - 2; ++i)
        shortcut.append(name(i));
    QCOMPARE(findDdMenuPath(catalog, name(0), shortcut.last(), QString()), shortcut);
    // One menu further would need limit + 1 names even through the shortcut, so only the target
    // comes back.
    QCOMPARE(findDdMenuPath(catalog, name(0), name(30 + kDdMenuDepthLimit - 1), QString()),
             QStringList{name(30 + kDdMenuDepthLimit - 1)});
}

// Runs without an application object, so the code tested here must not come to depend on one.
QTEST_APPLESS_MAIN(TestDdMenuPath)
#include "test_dd_menu_path.moc"
