// The command library of the DD workspace: one definition per command, the grouping rules, the
// command filter and search, the library mode of the page with its rows, summary and kept
// selection, and the painting of the name column.

#include "dd_command_list.h"
#include "dd_command_name_delegate.h"
#include "dd_device_page_test_support.h"
#include "dd_workspace_packages.h"
#include "labels.h"
#include "pivot.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

using namespace DdPageTest;

namespace {

// Builds a definition whose name and DD name both equal the identifier, so a result can be checked
// by identifier alone. A number of -1 stands for a command without a number. The request fields
// are empty objects, as the grouping only needs to see whether there are some.
HartCommandDefinition command(const QString& id, int number, bool sendable = true, int requestFields = 0)
{
    HartCommandDefinition definition;
    definition.id = id;
    definition.name = id;
    definition.ddName = id;
    definition.commandNumber = number;
    definition.sendable = sendable;
    definition.access = QStringLiteral("read");
    definition.category = QStringLiteral("DD Standard");
    for (int i = 0; i < requestFields; ++i)
        definition.requestFields.append(HartCommandField());
    return definition;
}

// Keeps the order of the list, so one comparison covers both which commands are left and how they
// are sorted.
QStringList ids(const QList<HartCommandDefinition>& list)
{
    QStringList result;
    for (const HartCommandDefinition& definition : list)
        result << definition.id;
    return result;
}

FluentQt::Pivot* pivot(QWidget* page, const QString& name)
{
    return page->findChild<FluentQt::Pivot*>(name);
}

QLineEdit* searchBox(QWidget* page)
{
    return page->findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"));
}

QString librarySummary(QWidget* page)
{
    // The label is recognised by the start of its text, not by an object name. If none is found
    // the empty result makes the caller's comparison fail.
    for (FluentQt::CaptionLabel* label : page->findChildren<FluentQt::CaptionLabel*>()) {
        if (label->text().startsWith(QStringLiteral("命令库 · ")))
            return label->text();
    }
    return QString();
}

// Finds the row of a command by its DD name, stored under a data role, because the visible text of
// column 0 is the translated title. The wildcard with the recursive flag walks the rows of every
// level, and the Kind role leaves out the folders. The result is nullptr for a command that is not
// listed, and callers use it unchecked, so they must ask for one the current filter shows. Look
// rows up again after a filter or search, since the tree may have been rebuilt.
QTreeWidgetItem* commandRow(QTreeWidget* view, const QString& ddName)
{
    for (QTreeWidgetItem* item : view->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
        if (item->data(0, DdTreeRole::Kind).toString() == QLatin1String("command")
            && item->data(0, DdTreeRole::DdText).toString() == ddName)
            return item;
    }
    return nullptr;
}

}  // namespace

// Goes from the plain functions to the widgets: first de-duplication, grouping and matching on
// hand-made definitions, then the same rules seen through a DdDevicePage that loads a written
// package, and last the delegate of the name column. The pages get a null session, so nothing can
// be sent and each test reads only the tree, the summary label, the log and the selected command.
class TestDdCommandLibrary : public QObject
{
    Q_OBJECT

private:
    // Shared by most page tests, so each of them passes writePackage a name of its own to keep the
    // packages apart. The folder is removed together with the test object.
    QTemporaryDir directory;

private slots:
    // Runs before the first test and moves the standard paths to test locations, so that a page
    // created later does not read or write the user's own files there.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void dedupe_data()
    {
        QTest::addColumn<QList<HartCommandDefinition>>("list");
        QTest::addColumn<QStringList>("expected");
        // Being sendable outranks having request fields: the second definition wins although the
        // first one has two fields.
        QTest::newRow("the sendable of two revisions")
            << QList<HartCommandDefinition>{command("05/01:3", 3, false, 2), command("05/02:3", 3, true)}
            << QStringList{"05/02:3"};
        // What counts is whether there are request fields, not how many. b replaces a because it
        // has one, and c with two does not replace b.
        QTest::newRow("equal sendability: the one with request fields")
            << QList<HartCommandDefinition>{command("a", 3), command("b", 3, true, 1), command("c", 3, true, 2)}
            << QStringList{"b"};
        QTest::newRow("else the first") << QList<HartCommandDefinition>{command("a", 3), command("b", 3)}
                                        << QStringList{"a"};
        // Three definitions share the number -1, yet x and y both stay because the identifier is
        // the key here. The two x entries do merge, into the sendable one.
        QTest::newRow("no number: by identifier, never merged")
            << QList<HartCommandDefinition>{command("x", -1, false), command("y", -1), command("x", -1, true)}
            << QStringList{"x", "y"};
        // z has number 2 but comes last as it cannot be sent. Among the sendable ones -1 sorts as
        // a plain number, which gives a (-1), c (1), b (9).
        QTest::newRow("sendable first, then number, then name")
            << QList<HartCommandDefinition>{command("b", 9), command("z", 2, false), command("a", -1),
                                            command("c", 1)}
            << QStringList{"a", "c", "b", "z"};
    }

    void dedupe()
    {
        QFETCH(QList<HartCommandDefinition>, list);
        QFETCH(QStringList, expected);
        // The copy lets the test show that the caller's list keeps its entries and their order.
        const QList<HartCommandDefinition> before = list;
        const QList<HartCommandDefinition> result = dedupeCommandsPreferExecutable(list);
        QCOMPARE(ids(result), expected);
        QCOMPARE(ids(list), ids(before));
        // Both x definitions have the same identifier, so the comparison above cannot tell which
        // was kept. This check picks out that data row by its expected result.
        if (expected == QStringList{"x", "y"})
            QVERIFY(result.at(0).sendable);
    }

    // The rows fix the order in which the rules apply as much as the rules themselves. A missing
    // number or a vendor number above 48 decides first, then a write or action access, and only
    // for reads do the keywords and the number choose the group.
    void libraryPlace_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("ddName");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("subGroup");
        // Together with the next row this marks the limit: vendor command 49 goes to the vendor
        // group under its revision, while 48 is still placed by its keywords.
        QTest::newRow("vendor above 48") << "DD Vendor" << 49 << "read" << "x" << "0a/02" << "厂商功能" << "0a/02";
        QTest::newRow("vendor 48 by its keywords") << "DD Vendor" << 48 << "read" << "status_x" << "0a/02"
                                                   << "诊断与服务" << "设备状态";
        // The missing number wins over the write access. As there is no revision to name the
        // sub-group, a fixed text takes its place.
        QTest::newRow("no number, no revision") << "DD Standard" << -1 << "write" << "x" << "" << "厂商功能"
                                                << "设备专用命令";
        QTest::newRow("write with Range") << "DD Standard" << 35 << "Write" << "Write_RANGE" << "" << "设备设置"
                                          << "量程与输出";
        QTest::newRow("write with 量程") << "DD Standard" << 35 << "write" << "写量程" << "" << "设备设置"
                                        << "量程与输出";
        QTest::newRow("other write") << "DD Standard" << 6 << "write" << "x" << "" << "设备设置" << "基本组态";
        QTest::newRow("action with trim") << "DD Standard" << 45 << "ACTION" << "loop_trim" << "" << "诊断与服务"
                                          << "校准与微调";
        QTest::newRow("other action") << "DD Standard" << 42 << "action" << "reset" << "" << "诊断与服务"
                                      << "设备服务";
        QTest::newRow("read with calibr") << "DD Standard" << 40 << "read" << "calibration_info" << ""
                                          << "诊断与服务" << "校准与微调";
        QTest::newRow("read with reset") << "DD Standard" << 40 << "read" << "reset_counter" << "" << "诊断与服务"
                                         << "设备服务";
        QTest::newRow("read with 诊断") << "DD Standard" << 40 << "read" << "诊断" << "" << "诊断与服务" << "设备服务";
        QTest::newRow("command 9") << "DD Standard" << 9 << "read" << "x" << "" << "在线参数" << "过程变量";
        // Number 33 alone makes this a process variable; the word status would otherwise send it
        // to the device status, as the row for 状态 shows.
        QTest::newRow("command 33 before status") << "DD Standard" << 33 << "read" << "status" << "" << "在线参数"
                                                  << "过程变量";
        QTest::newRow("pv in the text") << "DD Standard" << 40 << "read" << "read_pv" << "" << "在线参数"
                                        << "过程变量";
        QTest::newRow("status") << "DD Standard" << 40 << "read" << "状态" << "" << "诊断与服务" << "设备状态";
        QTest::newRow("otherwise") << "DD Standard" << 40 << "read" << "x" << "" << "在线参数" << "设备信息";
        // For a write only the range keywords change the sub-group. The word trim moves an action
        // or a read to calibration, but not this one.
        QTest::newRow("trim of a write stays a write") << "DD Standard" << 40 << "write" << "trim" << ""
                                                       << "设备设置" << "基本组态";
    }

    void libraryPlace()
    {
        QFETCH(QString, category);
        QFETCH(int, number);
        QFETCH(QString, access);
        QFETCH(QString, ddName);
        QFETCH(QString, revision);
        QFETCH(QString, group);
        QFETCH(QString, subGroup);
        HartCommandDefinition definition = command(QStringLiteral("id"), number);
        // The same name in every row, so that a difference in the result comes from the columns of
        // the table.
        definition.name = QStringLiteral("命令");
        definition.category = category;
        definition.access = access;
        definition.ddName = ddName;
        definition.ddRevision = revision;
        const CommandLibraryPlace place = commandLibraryPlace(definition);
        QCOMPARE(place.group, group);
        QCOMPARE(place.subGroup, subGroup);
        // A place outside the list of groups would be a group the library does not know, so each
        // row checks this too.
        QVERIFY(commandLibraryGroups().contains(place.group));
    }

    // The filter key and the query must both let a command through. Rows with an empty query test
    // the key alone, and rows with the key "all" test the search alone.
    void filterAndSearch_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("matches");
        QTest::newRow("all") << "write" << 3 << false << "all" << "" << true;
        QTest::newRow("read, ignoring case") << "READ" << 3 << true << "read" << "" << true;
        QTest::newRow("read refuses write") << "write" << 3 << true << "read" << "" << false;
        // The write key stands for everything that changes the device, so it lets actions through
        // as well.
        QTest::newRow("write shows action") << "Action" << 3 << true << "write" << "" << true;
        QTest::newRow("write refuses read") << "read" << 3 << true << "write" << "" << false;
        QTest::newRow("ready") << "read" << 3 << true << "ready" << "" << true;
        QTest::newRow("ready needs a number") << "read" << -1 << true << "ready" << "" << false;
        QTest::newRow("ready needs sendable") << "read" << 3 << false << "ready" << "" << false;
        // A key that is not known filters nothing, just like "all".
        QTest::newRow("an unknown key") << "read" << 3 << false << "other" << "" << true;
        QTest::newRow("1 finds no number") << "read" << -1 << false << "all" << "1" << true;
        // The query is looked for inside the number's text, so 13 finds 130.
        QTest::newRow("number text") << "read" << 130 << false << "all" << "13" << true;
        QTest::newRow("DD item text") << "read" << 3 << false << "all" << "pv_unit" << true;
        QTest::newRow("DD name") << "read" << 3 << false << "all" << "special" << true;
        QTest::newRow("name") << "read" << 3 << false << "all" << "压力" << true;
        // The digit 9 occurs in neither the number, the names nor the item text set by the test.
        // Keep it so when changing those texts, or this row will match.
        QTest::newRow("no match") << "read" << 3 << false << "all" << "9" << false;
    }

    void filterAndSearch()
    {
        QFETCH(QString, access);
        QFETCH(int, number);
        QFETCH(bool, sendable);
        QFETCH(QString, key);
        QFETCH(QString, query);
        QFETCH(bool, matches);
        HartCommandDefinition definition = command(QStringLiteral("dd:x"), number, sendable);
        definition.access = access;
        definition.name = QStringLiteral("读取压力");
        definition.ddName = QStringLiteral("read_special");
        definition.replyItemNames = QStringLiteral("150, 151, pv_unit (16385)");
        QCOMPARE(commandMatchesFilterKey(definition, key, query), matches);
    }

    void directionTexts()
    {
        QCOMPARE(directionText(QStringLiteral("READ")), QStringLiteral("读取"));
        QCOMPARE(directionText(QStringLiteral("Write")), QStringLiteral("写入"));
        QCOMPARE(directionText(QStringLiteral("action")), QStringLiteral("操作"));
        // An empty access falls back to the text for an action.
        QCOMPARE(directionText(QString()), QStringLiteral("操作"));
    }

    // The library of the menu package: every command once, in its group, with the send column.
    void theLibraryOfAPackage()
    {
        DdDevicePage page(writePackage(directory, ddWorkspaceMenuPackage(), QStringLiteral("menus")), nullptr);
        page.resize(1100, 900);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // This package has menus, so the command library has to be chosen first; the pages built
        // from the commands-only package show it without this step.
        pivot(&page, QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
        QTreeWidget* view = tree(&page);
        // Each line is the kind and the name, indented by two spaces per level. The four groups
        // come in a fixed order, and vendor_token stands last in its folder because it cannot be
        // sent.
        QCOMPARE(outline(view), (QStringList{"folder 在线参数",
                                             "  folder 过程变量",
                                             "    command read_pv",
                                             "    command read_range_values",
                                             "folder 设备设置",
                                             "  folder 量程与输出",
                                             "    command write_range_values",
                                             "folder 诊断与服务",
                                             "  folder 设备服务",
                                             "    command reset_device",
                                             "  folder 校准与微调",
                                             "    command trim_loop_current",
                                             "  folder 设备状态",
                                             "    command read_status",
                                             "folder 厂商功能",
                                             "  folder 03/01",
                                             "    command vendor_tag_read",
                                             "    command vendor_token"}));
        QCOMPARE(librarySummary(&page), QStringLiteral("命令库 · 显示 8 / 8 条 · 中文为辅助推测，DD 英文原文始终保留"));
        QTreeWidgetItem* group = view->topLevelItem(0);
        QVERIFY(group->isExpanded());
        QVERIFY(group->child(0)->isExpanded());
        QVERIFY(!(group->flags() & Qt::ItemIsSelectable));
        // Folder rows carry -1, which tells them from rows that point at a command.
        QCOMPARE(group->data(0, DdTreeRole::CommandIndex).toInt(), -1);

        QTreeWidgetItem* token = commandRow(view, QStringLiteral("vendor_token"));
        // Columns 1 to 3 are the number, the direction and whether the command can be sent. A
        // missing number is shown as two dashes, not as -1.
        QCOMPARE(QStringList({token->text(1), token->text(2), token->text(3)}), QStringList({"--", "操作", "仅浏览"}));
        QTreeWidgetItem* write = commandRow(view, QStringLiteral("write_range_values"));
        QCOMPARE(QStringList({write->text(1), write->text(2), write->text(3)}), QStringList({"35", "写入", "可发送"}));
        QVERIFY(write->toolTip(0).startsWith(QStringLiteral("中文推测：%1\nDD 原文：write_range_values\n").arg(write->text(0))));

        // The rows in view carry their send button.
        for (QTreeWidgetItem* row : {token, write}) {
            view->scrollToItem(row);
            // The cell widget may be set only once the event loop has run after scrolling, hence
            // the waiting check instead of a plain one.
            QTRY_VERIFY(view->itemWidget(row, 4));
            QWidget* cell = view->itemWidget(row, 4);
            auto* button = cell->findChild<QAbstractButton*>();
            QVERIFY(button);
            QCOMPARE(button->accessibleName(), QStringLiteral("直接发送命令"));
            QCOMPARE(button->size(), QSize(26, 26));
            QCOMPARE(button->toolTip(), row == token ? QStringLiteral("该命令仅供浏览，不可发送")
                                                     : QStringLiteral("直接发送该命令（不弹窗）"));
            QCOMPARE(button->isEnabled(), row == write);
        }
        // The enabled button sends its row's command, which the gate refuses without a session.
        view->itemWidget(write, 4)->findChild<QAbstractButton*>()->click();
        QVERIFY(SessionPageDriver::logLines(&page).contains(QStringLiteral("尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览")));

        // The first command of the de-duplicated order is current.
        QCOMPARE(page.selectedCommand()->ddName, QStringLiteral("read_pv"));
    }

    // Two revisions defining the same commands give one row per command; the summary counts rows
    // shown against all commands of the package.
    void dedupeAcrossRevisions()
    {
        DdDevicePage page(writePackage(directory, ddWorkspaceTwoRevisionPackage(), QStringLiteral("two")), nullptr);
        pivot(&page, QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
        // Each of the two revisions brings three commands: six in the package, three after
        // merging.
        QCOMPARE(librarySummary(&page), QStringLiteral("命令库 · 显示 3 / 6 条 · 中文为辅助推测，DD 英文原文始终保留"));
        QTreeWidgetItem* read = commandRow(tree(&page), QStringLiteral("read_pv"));
        // The identifier begins with the revision, so it shows which of the two definitions was
        // kept.
        QVERIFY(read->data(0, DdTreeRole::CommandId).toString().startsWith(QLatin1String("dd:05/01:")));
        // Without request fields on either side the first wins; the write has them on both.
        QTreeWidgetItem* write = commandRow(tree(&page), QStringLiteral("write_range_values"));
        QVERIFY(write->data(0, DdTreeRole::CommandId).toString().startsWith(QLatin1String("dd:05/01:")));
    }

    void filterAndSearchInTheLibrary()
    {
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage(), QStringLiteral("commands")),
                          nullptr);
        FluentQt::Pivot* filter = pivot(&page, QStringLiteral("ddCommandFilter"));
        // Returns the DD names of the command rows from top to bottom, without the folders. It
        // reads the tree anew on each call, as the filter changes it: "    command read_pv" is
        // trimmed and loses the eight characters of "command ".
        const auto shown = [&page]() {
            QStringList rows;
            for (const QString& line : outline(tree(&page))) {
                if (line.trimmed().startsWith(QLatin1String("command ")))
                    rows << line.trimmed().mid(8);
            }
            return rows;
        };
        filter->setCurrentItem(QStringLiteral("write"));
        // Three of these four are actions, which the write filter includes.
        QCOMPARE(shown(), (QStringList{"write_range_values", "reset_device", "trim_loop_current", "vendor_token"}));
        filter->setCurrentItem(QStringLiteral("ready"));
        QVERIFY(!shown().contains(QStringLiteral("vendor_token")));
        // Eight commands less vendor_token, which has no number.
        QCOMPARE(shown().size(), 7);
        filter->setCurrentItem(QStringLiteral("read"));
        QCOMPARE(shown(), (QStringList{"read_pv", "read_range_values", "read_status", "vendor_tag_read"}));
        filter->setCurrentItem(QStringLiteral("all"));
        // "1" is in every reply's item text ("150, 151, ..."), and in the number text "-1" of the
        // command without a number, whose item texts are empty.
        searchBox(&page)->setText(QStringLiteral("1"));
        QVERIFY(shown().contains(QStringLiteral("vendor_token")));
        QCOMPARE(librarySummary(&page), QStringLiteral("命令库 · 显示 8 / 8 条 · 中文为辅助推测，DD 英文原文始终保留"));
        searchBox(&page)->setText(QStringLiteral("13"));
        QCOMPARE(shown(), QStringList{"vendor_tag_read"});
        searchBox(&page)->setText(QStringLiteral("no such command"));
        // Folders without a matching command are left out too, so the tree is empty. The selected
        // command is then null, which users of selectedCommand() have to expect.
        QCOMPARE(tree(&page)->topLevelItemCount(), 0);
        QCOMPARE(librarySummary(&page), QStringLiteral("命令库 · 显示 0 / 8 条 · 中文为辅助推测，DD 英文原文始终保留"));
        QVERIFY(!page.selectedCommand());
    }

    // The selected command is selected again by its identifier; when it is filtered out, the
    // first command of the de-duplicated order that passed, which need not be the topmost row.
    // A package of more commands than the library lists: the first ones in the library's order,
    // then one item that counts the others the filter lets through; a search lists what it finds.
    void theLibraryListsABoundedNumberOfCommands()
    {
        QTemporaryDir local;
        // Built from the limit, so the 150 commands left over stay the same if the limit is
        // changed.
        const int total = DdDevicePage::kCommandLibraryLimit + 150;
        DdDevicePage page(writePackage(local, ddWorkspaceManyCommandsPackage(total)), nullptr);
        QTreeWidget* view = tree(&page);
        QTreeWidgetItem* rest = view->topLevelItem(view->topLevelItemCount() - 1);
        QCOMPARE(rest->text(0), QStringLiteral("……另有 150 条命令未列出"));
        QCOMPARE(rest->data(0, DdTreeRole::Kind).toString(), QStringLiteral("folder"));
        // The closing row is only a note: it looks like a folder to the tree, but has no children
        // and cannot be selected.
        QVERIFY(!(rest->flags() & Qt::ItemIsSelectable));
        QCOMPARE(rest->childCount(), 0);
        QCOMPARE(librarySummary(&page),
                 QStringLiteral("命令库 · 显示 %1 / %2 条 · 中文为辅助推测，DD 英文原文始终保留")
                     .arg(DdDevicePage::kCommandLibraryLimit)
                     .arg(total));

        // Eleven names contain this text: cmd_499 itself and cmd_4990 to cmd_4999. The count
        // therefore depends on the package reaching that far, so a much smaller limit needs
        // another query.
        searchBox(&page)->setText(QStringLiteral("cmd_499"));
        QCOMPARE(librarySummary(&page),
                 QStringLiteral("命令库 · 显示 11 / %1 条 · 中文为辅助推测，DD 英文原文始终保留").arg(total));
        // The limit applies to what the filter lets through. Eleven matches all fit, so the
        // closing row must be gone.
        QVERIFY(!view->topLevelItem(view->topLevelItemCount() - 1)->text(0).startsWith(QStringLiteral("……")));
    }

    // Every filter or search change rebuilds the rows, so the page has to find its selection
    // again. The steps alternate between a query that still lets the selected command through,
    // which must keep it, and one that hides it, which must move on to another command.
    void selectionAfterARebuild()
    {
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage(), QStringLiteral("selection")),
                          nullptr);
        QTreeWidget* view = tree(&page);
        view->setCurrentItem(commandRow(view, QStringLiteral("read_status")));
        searchBox(&page)->setText(QStringLiteral("read"));
        QCOMPARE(page.selectedCommand()->ddName, QStringLiteral("read_status"));
        searchBox(&page)->clear();
        // read_status is not a write, so it drops out and the first command that passes takes
        // over.
        pivot(&page, QStringLiteral("ddCommandFilter"))->setCurrentItem(QStringLiteral("write"));
        QCOMPARE(page.selectedCommand()->ddName, QStringLiteral("write_range_values"));
        pivot(&page, QStringLiteral("ddCommandFilter"))->setCurrentItem(QStringLiteral("all"));
        view->setCurrentItem(commandRow(view, QStringLiteral("vendor_token")));
        // The letter e occurs in many of the names, and vendor_token is far from being the first
        // match. That it stays selected shows that it was found again and not chosen as a
        // fallback.
        searchBox(&page)->setText(QStringLiteral("e"));
        QCOMPARE(page.selectedCommand()->ddName, QStringLiteral("vendor_token"));
        searchBox(&page)->setText(QStringLiteral("status"));
        QCOMPARE(page.selectedCommand()->ddName, QStringLiteral("read_status"));
    }

    // Rows with a DD text are 44 pixels high, others 30; the name column is never narrower than
    // 160 pixels; the text itself is painted by the delegate, not by the base painting.
    void rowHeights()
    {
        QTreeWidget view;
        view.setColumnCount(1);
        // The view is the delegate's parent and deletes it; setting a delegate for a column does
        // not pass on ownership.
        auto* delegate = new CommandNameDelegate(&view);
        view.setItemDelegateForColumn(0, delegate);
        auto* group = new QTreeWidgetItem(&view, {QStringLiteral("在线参数")});
        auto* row = new QTreeWidgetItem(group, {QStringLiteral("读取主变量")});
        // The text says that the DD name is missing, yet the row is still a tall one: what counts
        // is that there is a text under this role.
        row->setData(0, DdTreeRole::DdText, QStringLiteral("DD 原文缺失"));
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 20);
        // The width is the larger of 160 and the cell's own: 100 becomes 160, and 400 further down
        // stays 400. The height of 20 in the option has no influence.
        QCOMPARE(delegate->sizeHint(option, view.indexFromItem(row)), QSize(160, 44));
        QCOMPARE(delegate->sizeHint(option, view.indexFromItem(group)), QSize(160, 30));
        option.rect = QRect(0, 0, 400, 20);
        QCOMPARE(delegate->sizeHint(option, view.indexFromItem(row)).width(), 400);

        // In the page: a command row and a group row.
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage(), QStringLiteral("heights")), nullptr);
        // The page is shown so that the tree is laid out before the row rectangles are measured.
        page.resize(1000, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTreeWidgetItem* command = commandRow(tree(&page), QStringLiteral("read_pv"));
        QCOMPARE(tree(&page)->visualItemRect(command).height(), 44);
        QCOMPARE(tree(&page)->visualItemRect(tree(&page)->topLevelItem(0)).height(), 30);
    }

    void paintsTitleAndSecondLine()
    {
        QTreeWidget view;
        view.setColumnCount(1);
        view.setItemDelegateForColumn(0, new CommandNameDelegate(&view));
        auto* row = new QTreeWidgetItem(&view, {QStringLiteral("读取主变量")});
        row->setData(0, DdTreeRole::DdText, QStringLiteral("read_pv"));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The viewport is grabbed, not the whole view, because visualItemRect gives viewport
        // coordinates and the header would shift them.
        const QImage image = view.viewport()->grab().toImage();
        const QRect first = view.visualItemRect(row);
        // Something dark in the upper half (the title) and grey in the lower half (the DD name).
        bool dark = false;
        bool grey = false;
        for (int y = first.top(); y <= first.bottom(); ++y) {
            // Scanning the first 120 pixels is enough, as both texts begin at the left.
            for (int x = first.left(); x < first.left() + 120; ++x) {
                const QColor colour = image.pixelColor(x, y);
                // The line through the centre counts for neither half, so the title cannot stand
                // in for the second line or the other way round.
                if (y < first.center().y() && colour.lightness() < 90)
                    dark = true;
                // The tolerance takes in the softened edges of the letters: red from 109 to 167
                // and blue from 123 to 181. A white background with 255 in both lies well outside.
                if (y > first.center().y() && qAbs(colour.red() - 0x8A) < 30 && qAbs(colour.blue() - 0x98) < 30
                    && colour.lightness() < 200)
                    grey = true;
            }
        }
        QVERIFY(dark);
        QVERIFY(grey);
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDdCommandLibrary)
#include "test_dd_command_library.moc"
