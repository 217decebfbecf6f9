// The menu mode of the DD workspace's browse tree: the DD's menus with their METHODs, variables,
// commands, collections and edit displays, commands shown once per menu, the search, cycles, the
// selection kept across rebuilds, the lookup of a tree object, the current-item accessors, the
// bound on the work a diamond-shaped menu graph can cause, and the depth limit on a chain of menus.

#include "breadcrumb_bar.h"
#include "dd_device_page_test_support.h"
#include "dd_menu_tree_walk.h"
#include "dd_menu_path.h"
#include "dd_workspace_packages.h"
#include "labels.h"
#include "pivot.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <QtTest>

using namespace DdPageTest;

namespace {

QLineEdit* searchBox(QWidget* page)
{
    return page->findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"));
}

FluentQt::Pivot* filterPivot(QWidget* page)
{
    return page->findChild<FluentQt::Pivot*>(QStringLiteral("ddCommandFilter"));
}

QString summaryText(QWidget* page)
{
    for (FluentQt::CaptionLabel* label : page->findChildren<FluentQt::CaptionLabel*>()) {
        if (label->text().startsWith(QStringLiteral("DD 菜单 · ")) || label->text().startsWith(QStringLiteral("命令库 · ")))
            return label->text();
    }
    return QString();
}

// The kinds and DD texts of the current item and its parents, innermost first.
QStringList currentChain(QTreeWidget* view)
{
    QStringList chain;
    for (QTreeWidgetItem* item = view->currentItem(); item; item = item->parent())
        chain << item->data(0, DdTreeRole::Kind).toString() + QLatin1Char(' ')
                     + item->data(0, DdTreeRole::DdText).toString();
    return chain;
}

QTreeWidgetItem* findItem(QTreeWidget* view, const QStringList& path)
{
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path) {
        QTreeWidgetItem* next = nullptr;
        const int count = item ? item->childCount() : view->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = item ? item->child(i) : view->topLevelItem(i);
            if (candidate->data(0, DdTreeRole::DdText).toString() == text || candidate->text(0) == text)
                next = candidate;
        }
        if (!next)
            return nullptr;
        item = next;
    }
    return item;
}

const QStringList kProcessMenu = {
    "menu process_menu",
    "  method pv_method [关联命令]",
    "    command read_pv [可发送]",
    "  variable pv [见同级命令]",
    "  variable pv_unit [关联命令]",
    "    command read_range_values [可发送]",
    "    command write_range_values [可发送]",
    "  variable loop_current [关联命令]",
    "    command trim_loop_current [可发送]",
};

const QStringList kRangeCollection = {
    "collection range [集合]",
    "  variable range_upper [关联命令]",
    "    command read_range_values [可发送]",
    "    command write_range_values [可发送]",
    "  variable range_lower [关联命令]",
    "    command read_range_values [可发送]",
    "    command write_range_values [可发送]",
};

QStringList indented(const QStringList& lines, int depth)
{
    QStringList result;
    for (const QString& line : lines)
        result << QString(depth * 2, QLatin1Char(' ')) + line;
    return result;
}

QStringList rangeDisplay(int depth)
{
    return indented(QStringList{"edit-display range_display [编辑屏]", "  method range_display_check [关联命令]",
                                "    command read_range_values [可发送]", "  folder range_upper [成员]"}
                        + indented(kRangeCollection, 1),
                    depth);
}

QStringList fullMenuTree()
{
    return QStringList{"menu root_menu"} + indented(kProcessMenu, 1)
           + QStringList{"  menu setup_menu"} + indented(kProcessMenu, 2)
           + QStringList{"    menu loop_a",
                         "      menu loop_b",
                         "        menu loop_a",
                         "        variable tag_text [关联命令]",
                         "          command vendor_tag_read [可发送]",
                         "      variable range_lower [关联命令]",
                         "        command read_range_values [可发送]",
                         "        command write_range_values [可发送]"}
           + indented(kRangeCollection, 2) + rangeDisplay(2)
           + QStringList{"    variable range_upper [关联命令]",
                         "      command read_range_values [可发送]",
                         "      command write_range_values [可发送]",
                         "    command reset_device [可发送]",
                         "  method loop_method [关联命令]",
                         "    command read_status [可发送]",
                         "    command read_pv [可发送]",
                         "  variable pv [见同级命令]",
                         "folder edit-display（符号索引）"}
           + rangeDisplay(1);
}

}  // namespace

class TestDdDevicePageTree : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir directory;
    QString menuPackage;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        menuPackage = writePackage(directory, ddWorkspaceMenuPackage());
        QVERIFY(!menuPackage.isEmpty());
    }

    // Without a search every entry of a known kind is shown; a command shown under one entry of a
    // menu is not shown again under a later entry of the same menu ("见同级命令"), but it is under
    // other menus; a shared submenu appears under both parents; a menu inside itself is a leaf.
    void theWholeMenuTree()
    {
        DdDevicePage page(menuPackage, nullptr);
        QTreeWidget* view = tree(&page);
        QCOMPARE(outline(view, true), fullMenuTree());
        QCOMPARE(summaryText(&page), QStringLiteral("DD 菜单 · 5 个菜单 / 3 个方法 / 1 个 collection · 方法可运行子集脚本"));

        QTreeWidgetItem* root = view->topLevelItem(0);
        QVERIFY(root->isExpanded());
        QVERIFY(findItem(view, {"root_menu", "process_menu"})->isExpanded());
        QVERIFY(!findItem(view, {"root_menu", "process_menu", "pv_method"})->isExpanded());
        QTreeWidgetItem* folder = view->topLevelItem(1);
        QVERIFY(folder->isExpanded());
        QVERIFY(!(folder->flags() & Qt::ItemIsSelectable));
        QVERIFY(!(findItem(view, {"root_menu", "setup_menu", "range_display", "range_upper"})->flags()
                  & Qt::ItemIsSelectable));

        // Roles and the other columns.
        QCOMPARE(root->data(0, DdTreeRole::CommandIndex).toInt(), -1);
        QCOMPARE(root->data(0, DdTreeRole::MenuName).toString(), QStringLiteral("root_menu"));
        QCOMPARE(root->data(0, DdTreeRole::Revision).toString(), QStringLiteral("03/01"));
        QCOMPARE(root->toolTip(0), QStringLiteral("root_menu\nDevice / "));
        QTreeWidgetItem* method = findItem(view, {"root_menu", "loop_method"});
        QCOMPARE(method->data(0, DdTreeRole::MethodName).toString(), QStringLiteral("loop_method"));
        QCOMPARE(QStringList({method->text(1), method->text(2), method->text(4)}), QStringList({"--", "方法", ""}));
        QCOMPARE(method->toolTip(0), QStringLiteral("loop_method\n关联 CMD：48, 1"));
        QTreeWidgetItem* pv = findItem(view, {"root_menu", "pv"});
        QCOMPARE(pv->text(0), QStringLiteral("压力"));
        QCOMPARE(pv->text(2), QStringLiteral("变量"));
        QCOMPARE(pv->data(0, DdTreeRole::VariableName).toString(), QStringLiteral("pv"));
        QCOMPARE(pv->toolTip(0), QStringLiteral("pv\nPressure / 压力\n关联 CMD：1\n其中 1 条已在同级菜单其他项下展示（去重）"));
        QTreeWidgetItem* unit = findItem(view, {"root_menu", "process_menu", "pv_unit"});
        QCOMPARE(unit->toolTip(0), QStringLiteral("pv_unit\n / \n关联 CMD：1, 15, 35\n其中 1 条已在同级菜单其他项下展示（去重）"));
        QTreeWidgetItem* collection = findItem(view, {"root_menu", "setup_menu", "range"});
        QCOMPARE(collection->data(0, DdTreeRole::CollectionName).toString(), QStringLiteral("range"));
        QCOMPARE(collection->text(2), QStringLiteral("collection"));
        QCOMPARE(collection->toolTip(0), QStringLiteral("range\n相关变量 2 个（成员定义可能在外部 DDL）"));
        QTreeWidgetItem* display = findItem(view, {"root_menu", "setup_menu", "range_display"});
        QCOMPARE(display->data(0, DdTreeRole::EditDisplayName).toString(), QStringLiteral("range_display"));
        QCOMPARE(display->toolTip(0), QStringLiteral("range_display\n关联方法 1 个"));
        QTreeWidgetItem* command = findItem(view, {"root_menu", "loop_method", "read_status"});
        QCOMPARE(command->text(1), QStringLiteral("48"));
        QCOMPARE(command->text(2), QStringLiteral("读取"));
        QCOMPARE(command->data(0, DdTreeRole::Kind).toString(), QStringLiteral("command"));
        QVERIFY(command->data(0, DdTreeRole::CommandId).toString().endsWith(QLatin1String(":read_status")));

        // The first METHOD, variable or command becomes the current item.
        QCOMPARE(currentChain(view).first(), QStringLiteral("method pv_method"));
    }

    // The search keeps the chain of menus down to what it finds, prunes submenus left empty, and
    // keeps a collection with members and an edit display with METHODs even without children.
    void searchKeepsTheChainToTheMatch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList tagChain = {"menu root_menu",
                                      "  menu setup_menu",
                                      "    menu loop_a",
                                      "      menu loop_b",
                                      "        variable tag_text",
                                      "          command vendor_tag_read",
                                      "    collection range",
                                      "    edit-display range_display"};
        QTest::newRow("a command only") << "vendor_tag" << tagChain;
        QTest::newRow("letter case and blanks") << "  VENDOR_Tag " << tagChain;
        QTest::newRow("a Chinese label") << "位号" << tagChain;
        QTest::newRow("nothing") << "no such thing"
                                 << QStringList{"menu root_menu", "  menu setup_menu", "    collection range",
                                                "    edit-display range_display"};
        QStringList loop = {"menu root_menu",
                            "  menu setup_menu",
                            "    menu loop_a",
                            "      menu loop_b",
                            "        menu loop_a",
                            "    collection range",
                            "    edit-display range_display"};
        QTest::newRow("a menu inside itself") << "loop_a" << loop;
    }

    void searchKeepsTheChainToTheMatch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        DdDevicePage page(menuPackage, nullptr);
        searchBox(&page)->setText(query);
        QCOMPARE(outline(tree(&page)), expected);
    }

    // One page through several searches: what the search found before does not linger.
    void searchesOneAfterAnother()
    {
        DdDevicePage page(menuPackage, nullptr);
        for (const QString& query : {QStringLiteral("vendor_tag"), QStringLiteral("loop_a"), QString()}) {
            DdDevicePage fresh(menuPackage, nullptr);
            searchBox(&fresh)->setText(query);
            searchBox(&page)->setText(query);
            QCOMPARE(outline(tree(&page), true), outline(tree(&fresh), true));
        }
        QCOMPARE(outline(tree(&page), true), fullMenuTree());
    }

    // The command filter of the library keeps acting in the menu mode, where it is hidden: on the
    // commands a menu lists, and on the commands of a METHOD or variable that the search does not
    // find itself (an empty search finds every item).
    void commandFilterActsInTheMenuMode()
    {
        DdDevicePage page(menuPackage, nullptr);
        filterPivot(&page)->setCurrentItem(QStringLiteral("read"));
        QVERIFY(!filterPivot(&page)->isVisibleTo(&page));
        QStringList lines = outline(tree(&page));
        QVERIFY(lines.filter(QStringLiteral("command reset_device")).isEmpty());
        QVERIFY(lines.contains(QStringLiteral("    command read_status")));

        searchBox(&page)->setText(QStringLiteral("range_values"));
        QCOMPARE(outline(tree(&page)),
                 (QStringList{"menu root_menu", "  menu process_menu", "    variable pv_unit",
                              "      command read_range_values", "  menu setup_menu", "    menu process_menu",
                              "      variable pv_unit", "        command read_range_values", "    menu loop_a",
                              "      variable range_lower", "        command read_range_values", "    collection range",
                              "    edit-display range_display", "    variable range_upper",
                              "      command read_range_values"}));
        filterPivot(&page)->setCurrentItem(QStringLiteral("write"));
        const QStringList writes = outline(tree(&page)).filter(QStringLiteral("command "));
        QCOMPARE(QSet<QString>(writes.cbegin(), writes.cend()),
                 QSet<QString>({"      command write_range_values", "        command write_range_values"}));
    }

    // After a rebuild the selected command is selected again at its last place in the tree; a
    // METHOD at its first.
    void selectionSurvivesARebuild()
    {
        DdDevicePage page(menuPackage, nullptr);
        QTreeWidget* view = tree(&page);
        view->setCurrentItem(findItem(view, {"root_menu", "process_menu", "pv_method", "read_pv"}));
        const QString id = page.selectedCommand()->id;
        searchBox(&page)->setText(QStringLiteral("r"));
        QCOMPARE(page.selectedCommand()->id, id);
        QCOMPARE(currentChain(view), (QStringList{"command read_pv", "method loop_method", "menu root_menu"}));
        searchBox(&page)->clear();
        QCOMPARE(currentChain(view), (QStringList{"command read_pv", "method loop_method", "menu root_menu"}));

        view->setCurrentItem(findItem(view, {"root_menu", "setup_menu", "process_menu", "pv_method"}));
        QCOMPARE(page.selectedMethod().name, QStringLiteral("pv_method"));
        searchBox(&page)->setText(QStringLiteral("pv"));
        QCOMPARE(currentChain(view), (QStringList{"method pv_method", "menu process_menu", "menu root_menu"}));

        // A selected variable is not restored: the first selectable item is taken.
        searchBox(&page)->clear();
        view->setCurrentItem(findItem(view, {"root_menu", "pv"}));
        searchBox(&page)->setText(QStringLiteral("range"));
        QCOMPARE(currentChain(view).first(), QStringLiteral("variable pv_unit"));
    }

    void selectTreeObject_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("chain");
        QTest::newRow("menu, other letter case")
            << "menu" << int(DdTreeRole::MenuName) << "SETUP_MENU" << QStringList{"menu setup_menu", "menu root_menu"};
        QTest::newRow("first in pre-order") << "method" << int(DdTreeRole::MethodName) << "Pv_Method"
                                            << QStringList{"method pv_method", "menu process_menu", "menu root_menu"};
        QTest::newRow("collection") << "collection" << int(DdTreeRole::CollectionName) << "range"
                                    << QStringList{"collection range", "menu setup_menu", "menu root_menu"};
        QTest::newRow("edit display") << "edit-display" << int(DdTreeRole::EditDisplayName) << "range_display"
                                      << QStringList{"edit-display range_display", "menu setup_menu", "menu root_menu"};
        QTest::newRow("empty value") << "menu" << int(DdTreeRole::MenuName) << "" << QStringList();
        QTest::newRow("unknown") << "menu" << int(DdTreeRole::MenuName) << "nowhere" << QStringList();
        QTest::newRow("kind compared exactly") << "Menu" << int(DdTreeRole::MenuName) << "setup_menu" << QStringList();
    }

    void selectTreeObject()
    {
        QFETCH(QString, kind);
        QFETCH(int, role);
        QFETCH(QString, value);
        QFETCH(QStringList, chain);
        DdDevicePage page(menuPackage, nullptr);
        QTreeWidget* view = tree(&page);
        view->setCurrentItem(findItem(view, {"root_menu", "pv"}));
        QCOMPARE(page.selectTreeObject(kind, role, value), !chain.isEmpty());
        if (chain.isEmpty())
            QCOMPARE(currentChain(view).first(), QStringLiteral("variable pv"));
        else
            QCOMPARE(currentChain(view), chain);
    }

    void accessorsOfTheCurrentItem()
    {
        DdDevicePage page(menuPackage, nullptr);
        QTreeWidget* view = tree(&page);
        view->setCurrentItem(findItem(view, {"root_menu", "setup_menu"}));
        QCOMPARE(page.selectedMenu().name, QStringLiteral("setup_menu"));
        QCOMPARE(page.selectedMenu().labelZh, QStringLiteral("组态"));
        QVERIFY(page.selectedCommand() == nullptr);
        QVERIFY(page.selectedMethod().name.isEmpty());
        QVERIFY(page.selectedVariable().name.isEmpty());

        view->setCurrentItem(findItem(view, {"root_menu", "pv"}));
        QCOMPARE(page.selectedVariable().name, QStringLiteral("pv"));
        QCOMPARE(page.selectedVariable().details->labelEn, QStringLiteral("Pressure"));
        QVERIFY(page.selectedMenu().name.isEmpty());

        view->setCurrentItem(findItem(view, {"root_menu", "setup_menu", "range"}));
        QCOMPARE(page.selectedCollection().memberNames, (QStringList{"range_upper", "range_lower"}));
        view->setCurrentItem(findItem(view, {"root_menu", "setup_menu", "range_display"}));
        QCOMPARE(page.selectedEditDisplay().collectionNames, QStringList{"range"});
        view->setCurrentItem(findItem(view, {"root_menu", "loop_method"}));
        QCOMPARE(page.selectedMethod().commandNumbers, (QList<int>{48, 1}));
        view->setCurrentItem(findItem(view, {"root_menu", "loop_method", "read_status"}));
        QVERIFY(page.selectedCommand());
        QCOMPARE(page.selectedCommand()->commandNumber, 48);
        QVERIFY(page.selectedCollection().name.isEmpty());
        QVERIFY(page.selectedEditDisplay().name.isEmpty());
    }

    // Command rows get their send button when they come into view: after the rebuild, after
    // everything is expanded at once, and after scrolling to the end.
    void sendButtonsFollowTheView()
    {
        DdDevicePage page(menuPackage, nullptr);
        page.resize(1000, 1200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeWidget* view = tree(&page);
        const auto commandRows = [view](bool inView) {
            QList<QTreeWidgetItem*> rows;
            for (QTreeWidgetItem* item : view->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
                bool hidden = false;
                for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
                    hidden = hidden || !parent->isExpanded();
                const QRect rect = view->visualItemRect(item);
                const bool visible = !hidden && rect.bottom() >= 0 && rect.top() <= view->viewport()->height();
                if (item->data(0, DdTreeRole::Kind).toString() == QLatin1String("command") && visible == inView)
                    rows.append(item);
            }
            return rows;
        };
        const auto allHaveButtons = [view](const QList<QTreeWidgetItem*>& rows) {
            for (QTreeWidgetItem* row : rows) {
                if (!view->itemWidget(row, 4))
                    return false;
            }
            return !rows.isEmpty();
        };
        QVERIFY(allHaveButtons(commandRows(true)));

        view->expandAll();
        QTRY_VERIFY(allHaveButtons(commandRows(true)));
        QVERIFY(!commandRows(false).isEmpty());
        QVERIFY(!view->itemWidget(commandRows(false).last(), 4));
        view->scrollToBottom();
        QTRY_VERIFY(allHaveButtons(commandRows(true)));
    }

    // Within the step budget the tree is the whole expansion: a diamond 4 levels deep shows each
    // menu of level i along all its 2^(i - 1) routes.
    void aSmallDiamondIsExpandedOnEveryRoute()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceDiamondPackage(4)), nullptr);
        QTreeWidget* view = tree(&page);
        // Root, 2 + 4 + 8 + 16 menu items, and under each of these pv with its command 1.
        QCOMPARE(itemCount(view), 1 + 30 * 3);
        QCOMPARE(view->topLevelItemCount(), 1);
    }

    // 30 levels: about 2^31 items if every route were expanded. Past the budget every open menu
    // lists only the count of the entries left, every menu is still shown expanded somewhere, and
    // one item says the tree was cut. A search that finds nothing, or one menu, is cut the same way.
    void aDeepDiamondStaysWithinTheBudget()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceDiamondPackage(30)), nullptr);
        QTreeWidget* view = tree(&page);
        for (const QString& query : {QString(), QStringLiteral("zzz"), QStringLiteral("diamond_30_b")}) {
            searchBox(&page)->setText(query);
            const int items = itemCount(view);
            QVERIFY2(items <= 2 * DdDevicePage::kMenuTreeItemBudget, qPrintable(QString::number(items)));
            QTreeWidgetItem* notice = view->topLevelItem(view->topLevelItemCount() - 1);
            QCOMPARE(notice->text(0), QStringLiteral("菜单条目过多：超过 20000 项后，其余条目只显示数量"));
            QCOMPARE(notice->data(0, DdTreeRole::Kind).toString(), QStringLiteral("folder"));
            QVERIFY(!(notice->flags() & Qt::ItemIsSelectable));
        }

        // The chain down to the menu searched for is kept.
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("diamond_30_b")));
        QCOMPARE(currentChain(view).size(), 31);

        // The first route down to the last level is shown, with the deepest menus on both sides;
        // the entries the budget left out are counted where they stand, so the root's second
        // entry, diamond_1_b, is one count item.
        searchBox(&page)->clear();
        const QStringList lines = outline(view);
        QStringList shown;
        for (int level = 1; level <= 30; ++level)
            shown.append(QStringLiteral("diamond_%1_a").arg(level));
        shown.append(QStringLiteral("diamond_30_b"));
        for (const QString& name : std::as_const(shown))
            QVERIFY2(lines.contains(QRegularExpression(QStringLiteral("^ *menu %1$").arg(name))), qPrintable(name));
        QTreeWidgetItem* root = view->topLevelItem(0);
        QCOMPARE(root->child(root->childCount() - 1)->text(0), QStringLiteral("……另有 1 项未列出"));
        QVERIFY(itemCount(view) > DdDevicePage::kMenuTreeItemBudget / 2);
    }

    // Edit displays that each name every METHOD of the package (a rerange display gathers every
    // METHOD named like it). Each lists the first METHODs up to the limit and one item that counts
    // the rest, with or without a search that finds it.
    void anEditDisplayListsItsFirstMethods()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceRerangePackage(2, 60)), nullptr);
        page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("menu"));
        QTreeWidget* view = tree(&page);
        QStringList display;
        for (int i = 0; i < DdDevicePage::kEditDisplayMethodLimit; ++i)
            display.append(QStringLiteral("    method rerange_m_%1").arg(i));
        display.append(QStringLiteral("    folder ……另有 10 个方法未列出"));
        const QStringList expected = QStringList{"folder edit-display（符号索引）", "  edit-display rerange_0"} + display
                                     + QStringList{"  edit-display rerange_1"} + display;
        QCOMPARE(outline(view), expected);
        QTreeWidgetItem* rest = findItem(view, {"edit-display（符号索引）", "rerange_0", "……另有 10 个方法未列出"});
        QVERIFY(rest);
        QVERIFY(!(rest->flags() & Qt::ItemIsSelectable));
        QCOMPARE(rest->childCount(), 0);

        searchBox(&page)->setText(QStringLiteral("RERANGE_1"));
        QCOMPARE(outline(view), expected.mid(0, 1) + expected.mid(2 + display.size()));
        searchBox(&page)->setText(QStringLiteral("rerange_m_5"));
        QCOMPARE(outline(view), QStringList());
    }

    // Shapes whose menus, all distinct, list far more entries than the budget: a root of many
    // submenus that each list the same variables, and a complete graph of submenus. Every entry of
    // every kind takes a step; past the budget each open menu shows one item that counts the
    // entries left, so a menu not yet opened is a leaf with its count. With or without a search,
    // the tree holds no more than the budget and a count item per level.
    void shapesAboveTheBudget_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("menus");
        QTest::addColumn<int>("entries");
        QTest::newRow("30 menus of the same 1000 variables") << 0 << 30 << 1000;
        QTest::newRow("1000 menus of the same 30 variables") << 0 << 1000 << 30;
        QTest::newRow("complete graph of 300 menus") << 1 << 300 << 0;
    }

    void shapesAboveTheBudget()
    {
        QFETCH(int, shape);
        QFETCH(int, menus);
        QFETCH(int, entries);
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, shape == 0 ? ddWorkspaceMenuGridPackage(menus, entries)
                                                          : ddWorkspaceCompleteMenuGraphPackage(menus)),
                          nullptr);
        QTreeWidget* view = tree(&page);
        for (const QString& query : {QString(), QStringLiteral("zzz"), QStringLiteral("value_7")}) {
            searchBox(&page)->setText(query);
            int counts = 0;
            int leftOut = 0;
            for (const auto& [item, depth] : itemsInPreOrder(view)) {
                const QString text = item->text(0);
                if (text.startsWith(QStringLiteral("……另有 ")) && text.endsWith(QStringLiteral(" 项未列出"))) {
                    ++counts;
                    leftOut += text.mid(5, text.size() - 10).toInt();
                    QVERIFY(!(item->flags() & Qt::ItemIsSelectable));
                }
            }
            const int items = itemCount(view);
            QVERIFY2(items <= DdDevicePage::kMenuTreeItemBudget + kDdMenuDepthLimit + 2,
                     qPrintable(QStringLiteral("%1 items with '%2'").arg(items).arg(query)));
            if (query.isEmpty()) {
                QVERIFY(counts >= 1 && counts <= kDdMenuDepthLimit);
                QVERIFY(leftOut > 0);
                QTreeWidgetItem* notice = view->topLevelItem(view->topLevelItemCount() - 1);
                QCOMPARE(notice->text(0), QStringLiteral("菜单条目过多：超过 20000 项后，其余条目只显示数量"));
            }
        }
    }

    // The breadcrumb of a menu reached through a dense menu graph is the chain of the tree item the
    // user selected, not a search of the graph.
    void breadcrumbOfADenseMenuGraphComesFromTheTree()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceCompleteMenuGraphPackage(40)), nullptr);
        QTreeWidget* view = tree(&page);
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("target_menu")));
        QStringList chain;
        for (QTreeWidgetItem* item = view->currentItem(); item; item = item->parent())
            chain.prepend(item->data(0, DdTreeRole::MenuName).toString());
        QCOMPARE(chain.size(), 42);  // root_menu, the 40 graph menus, target_menu
        page.showCommandDetailDialog();
        auto* breadcrumb = page.findChild<FluentQt::BreadcrumbBar*>();
        QVERIFY(breadcrumb);
        QStringList keys;
        for (const FluentQt::BreadcrumbItem& item : breadcrumb->items())
            keys.append(item.routeKey);
        QCOMPARE(keys, chain);
    }

    // Thousands of such displays: the edit-display index counts toward the tree's budget and
    // stops listing displays past it, with one item that counts the displays left out; a search
    // still finds a display beyond that point.
    void theEditDisplayIndexStaysWithinTheBudget()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceRerangePackage(400, 60)), nullptr);
        page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("menu"));
        QTreeWidget* view = tree(&page);
        QVERIFY2(itemCount(view) <= DdDevicePage::kMenuTreeItemBudget, qPrintable(QString::number(itemCount(view))));
        QCOMPARE(view->topLevelItemCount(), 1);
        QTreeWidgetItem* folder = view->topLevelItem(0);
        const int listed = folder->childCount() - 1;
        QVERIFY2(listed > 100 && listed < 400, qPrintable(QString::number(listed)));
        // The display where the budget ran out lists fewer METHODs; its last item counts the rest.
        for (int i = 0; i < listed; ++i) {
            QTreeWidgetItem* display = folder->child(i);
            QCOMPARE(display->data(0, DdTreeRole::EditDisplayName).toString(), QStringLiteral("rerange_%1").arg(i));
            const int methods = display->childCount() - 1;
            QCOMPARE(methods, i + 1 < listed ? DdDevicePage::kEditDisplayMethodLimit : methods);
            QCOMPARE(display->child(methods)->text(0), QStringLiteral("……另有 %1 个方法未列出").arg(60 - methods));
        }
        QTreeWidgetItem* rest = folder->child(listed);
        QCOMPARE(rest->text(0), QStringLiteral("……另有 %1 个编辑屏未列出").arg(400 - listed));
        QCOMPARE(rest->data(0, DdTreeRole::Kind).toString(), QStringLiteral("folder"));
        QVERIFY(!(rest->flags() & Qt::ItemIsSelectable));

        searchBox(&page)->setText(QStringLiteral("rerange_399"));
        QCOMPARE(view->topLevelItemCount(), 1);
        QCOMPARE(outline(view).mid(0, 3), QStringList({"folder edit-display（符号索引）", "  edit-display rerange_399",
                                                       "    method rerange_m_0"}));
        QCOMPARE(itemCount(view), 2 + DdDevicePage::kEditDisplayMethodLimit + 1);
    }

    // One edit display listed under many identifiers by one menu, each entry appending the
    // display's subtree again: every entry takes a step, a display already expanded is a leaf once
    // the budget is passed, and past the budget the menu lists only the count of the entries left;
    // one item at the end of the tree says so.
    void aRepeatedEditDisplayStaysWithinTheBudget()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceRerangePackage(0, 60, 1000)), nullptr);
        QTreeWidget* view = tree(&page);
        const int items = itemCount(view);
        QVERIFY2(items <= DdDevicePage::kMenuTreeItemBudget + 10, qPrintable(QString::number(items)));
        QTreeWidgetItem* root = view->topLevelItem(0);
        const int listed = root->childCount() - 1;
        QVERIFY2(listed > 100 && listed < 1000, qPrintable(QString::number(listed)));
        QTreeWidgetItem* first = root->child(0);
        QCOMPARE(first->data(0, DdTreeRole::EditDisplayName).toString(), QStringLiteral("rerange_display"));
        QCOMPARE(first->childCount(), DdDevicePage::kEditDisplayMethodLimit + 1);
        QCOMPARE(first->child(DdDevicePage::kEditDisplayMethodLimit)->text(0), QStringLiteral("……另有 10 个方法未列出"));
        QTreeWidgetItem* rest = root->child(listed);
        QCOMPARE(rest->text(0), QStringLiteral("……另有 %1 项未列出").arg(1000 - listed));
        QCOMPARE(rest->data(0, DdTreeRole::Kind).toString(), QStringLiteral("folder"));
        QVERIFY(!(rest->flags() & Qt::ItemIsSelectable));
        QTreeWidgetItem* notice = view->topLevelItem(view->topLevelItemCount() - 1);
        QCOMPARE(notice->text(0), QStringLiteral("菜单条目过多：超过 20000 项后，其余条目只显示数量"));
        QVERIFY(!(notice->flags() & Qt::ItemIsSelectable));
        QCOMPARE(view->topLevelItem(1)->text(0), QStringLiteral("edit-display（符号索引）"));
        QTreeWidgetItem* index = view->topLevelItem(1);
        QVERIFY(index->child(index->childCount() - 1)->text(0).endsWith(QStringLiteral("个编辑屏未列出")));
    }

    // Both modes open the top two levels of their tree the way QTreeView::expandToDepth(1) opens
    // them, leaves included, and nothing below; in the menu mode the edit-display index, added
    // after that, is open itself and its entries are not.
    void topTwoLevelsOpenAsExpandToDepthOne()
    {
        DdDevicePage page(menuPackage, nullptr);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeWidget* view = tree(&page);
        for (const QString& mode : {QStringLiteral("menu"), QStringLiteral("commands")}) {
            page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(mode);
            const bool menuMode = mode == QLatin1String("menu");
            QTreeWidgetItem* folder = menuMode ? view->topLevelItem(view->topLevelItemCount() - 1) : nullptr;
            if (folder) {
                QCOMPARE(folder->text(0), QStringLiteral("edit-display（符号索引）"));
                QVERIFY(folder->isExpanded());
                for (int i = 0; i < folder->childCount(); ++i)
                    QVERIFY(!folder->child(i)->isExpanded());
                view->takeTopLevelItem(view->topLevelItemCount() - 1);
            }
            QList<bool> opened;
            for (const auto& entry : itemsInPreOrder(view))
                opened.append(entry.first->isExpanded());
            view->collapseAll();
            view->expandToDepth(1);
            QList<bool> expected;
            for (const auto& entry : itemsInPreOrder(view))
                expected.append(entry.first->isExpanded());
            QVERIFY(opened.contains(true) && opened.contains(false));
            QCOMPARE(opened, expected);
            delete folder;
        }
    }

    // A chain of menus far deeper than any DD. Built out, it gave the view a chain of items that it
    // lays out one call per level: selecting the deepest item overflowed the stack. The tree follows
    // the chain down to the depth limit, where one item says that the menu goes deeper; the deepest
    // menu shown is selected, laid out and given its whole path, with or without a search.
    void aDeepMenuChainStopsAtTheDepthLimit()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddWorkspaceMenuChainPackage(3000)), nullptr);
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeWidget* view = tree(&page);

        // The deepest menu item, down the first submenu of each menu, selected and laid out.
        QTreeWidgetItem* deepest = selectDeepestFirstMenuItem(view);
        QVERIFY(deepest);
        const QString deepestName = QStringLiteral("m_%1").arg(kDdMenuDepthLimit - 1);
        QCOMPARE(deepest->data(0, DdTreeRole::MenuName).toString(), deepestName);
        QCOMPARE(page.selectedMenu().name, deepestName);
        QCOMPARE(currentChain(view).size(), kDdMenuDepthLimit);

        // Its breadcrumb holds the whole path; the next menu of the chain is in no path and not
        // in the tree.
        QStringList chain{QStringLiteral("root_menu")};
        for (int level = 1; level < kDdMenuDepthLimit; ++level)
            chain.append(QStringLiteral("m_%1").arg(level));
        QStringList keys;
        for (const FluentQt::BreadcrumbItem& item : page.findChild<FluentQt::BreadcrumbBar*>()->items())
            keys.append(item.routeKey);
        QCOMPARE(keys, chain);
        QVERIFY(!page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName,
                                       QStringLiteral("m_%1").arg(kDdMenuDepthLimit)));

        // In place of its submenu one item says that the menu goes deeper, with or without a
        // search, and nothing lies deeper than that item, or than a variable's command beside it.
        for (const QString& query : {QStringLiteral("zzz"), deepestName, QString()}) {
            searchBox(&page)->setText(query);
            QTreeWidgetItem* last = findItem(view, chain);
            QVERIFY(last);
            QTreeWidgetItem* notice = last->child(0);
            QVERIFY(notice);
            QCOMPARE(notice->text(0), QStringLiteral("菜单层级超过 64 层，未显示更深内容"));
            QCOMPARE(notice->data(0, DdTreeRole::Kind).toString(), QStringLiteral("folder"));
            QVERIFY(!(notice->flags() & Qt::ItemIsSelectable));
            QCOMPARE(notice->childCount(), 0);
            int depth = 0;
            for (const auto& entry : itemsInPreOrder(view))
                depth = qMax(depth, entry.second);
            QCOMPARE(depth, query.isEmpty() ? kDdMenuDepthLimit + 1 : kDdMenuDepthLimit);
        }

        // Without a search every menu of the chain lists pv, with its command, beside its submenu.
        QCOMPARE(itemCount(view), 3 * kDdMenuDepthLimit + 1);
        QTreeWidgetItem* last = findItem(view, chain);
        QCOMPARE(last->childCount(), 2);
        QCOMPARE(last->child(1)->data(0, DdTreeRole::VariableName).toString(), QStringLiteral("pv"));
        QCOMPARE(last->child(1)->child(0)->data(0, DdTreeRole::DdText).toString(), QStringLiteral("read_pv"));
    }
};

QTEST_MAIN(TestDdDevicePageTree)
#include "test_dd_device_page_tree.moc"
