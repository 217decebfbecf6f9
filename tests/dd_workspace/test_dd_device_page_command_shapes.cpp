// The DD workspace page on hostile shapes of commands and edit displays: many command rows that
// name one command record (aliases), a command name that many revisions share, and one edit display
// of many members listed many times by a menu. The lookups give what a walk over every command
// gives; the tree and the library list what they found within the tree's budget and count the rest.

#include "dd_catalog.h"
#include "dd_command_list.h"
#include "dd_device_page_test_access.h"
#include "dd_device_page_test_support.h"
#include "dd_hostile_packages.h"
#include "dd_hostile_packages_commands.h"
#include "hart_command.h"
#include "pivot.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

using namespace DdPageTest;

namespace {

QLineEdit* searchBox(QWidget* page)
{
    return page->findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"));
}

QStringList ids(const QList<HartCommandDefinition>& list)
{
    QStringList result;
    for (const HartCommandDefinition& definition : list)
        result.append(definition.id);
    return result;
}

// The commands of the package at `path` as the page imports them.
QList<HartCommandDefinition> importedCommands(const QString& path)
{
    DdCatalog catalog;
    if (!catalog.loadFromPath(path, nullptr))
        return {};
    return HartCommandRepository::commandsFromCatalog(catalog);
}

// The commands that carry the variable as a field or name it in their DD item texts, one per
// command number: the lookup by variable as a walk over every command gives it.
QList<HartCommandDefinition> walkForVariable(const QList<HartCommandDefinition>& commands, const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s|/]+"));
    QList<HartCommandDefinition> matches;
    for (const HartCommandDefinition& command : commands) {
        bool names = false;
        for (const HartCommandField& field : command.requestFields + command.responseFields)
            names = names || field.name.compare(name, Qt::CaseInsensitive) == 0;
        const QString items = (command.requestItemNames + QLatin1Char(' ') + command.replyItemNames).toLower();
        names = names || items.split(separators, Qt::SkipEmptyParts).contains(name.toLower());
        if (names)
            matches.append(command);
    }
    return dedupeCommandsPreferExecutable(matches);
}

// The command identifiers of the rows the tree shows, in order.
QStringList shownCommandIds(QTreeWidget* view)
{
    QStringList shown;
    for (const auto& [item, depth] : itemsInPreOrder(view)) {
        if (item->data(0, DdTreeRole::Kind).toString() == QLatin1String("command"))
            shown.append(item->data(0, DdTreeRole::CommandId).toString());
    }
    return shown;
}

}  // namespace

class TestDdDevicePageCommandShapes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Aliases of one record of six reply variables, the record with a number (every alias one
    // definition of 140) and without (every alias its own command): for each variable the page
    // gives what the walk over every command gives, one command per number.
    void aliasesGiveWhatAWalkGives_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<int>("found");
        QTest::newRow("numbered record") << true << 1;
        QTest::newRow("record without a number") << false << 41;
    }

    void aliasesGiveWhatAWalkGives()
    {
        QFETCH(bool, numbered);
        QFETCH(int, found);
        QTemporaryDir local;
        const QString path = writePackage(local, ddHostileCommandAliasesMenuPackage(40, 6, numbered));
        const QList<HartCommandDefinition> commands = importedCommands(path);
        QCOMPARE(commands.size(), 41);
        DdDevicePage page(path, nullptr);
        for (const QString& name : {QStringLiteral("item_0"), QStringLiteral("ITEM_5"), QStringLiteral("item_6")}) {
            const QList<HartCommandDefinition> expected = walkForVariable(commands, name);
            QCOMPARE(expected.size(), name == QLatin1String("item_6") ? 0 : found);
            QCOMPARE(ids(page.findCommandsForVariable(name, QString())), ids(expected));
            // Asked again, the same.
            QCOMPARE(ids(page.findCommandsForVariable(name, QStringLiteral("03/01"))), ids(expected));
        }
        QCOMPARE(page.findCommandsForVariable(QStringLiteral("item_0"), QStringLiteral("03/02")).size(), 0);
    }

    // 2000 aliases of one read record of 100 reply items beside one write of item_0: the paired
    // read and the safety plan of the write test the aliases' shared reply fields once, and every
    // later selection, send or frame looks the answer up.
    void aliasesOfOneReadRecordAreTestedOnce()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddHostileAliasesBesideAWritePackage(2000, 100)), nullptr);
        const HartCommandDefinition write = page.findCommandByNumber(141, QString());
        QCOMPARE(write.access.toLower(), QStringLiteral("write"));
        const qint64 searchesBefore = DdDevicePageTestAccess::commandAnswerSearches(page);
        QCOMPARE(page.pairedReadCommandNumber(write), 140);
        QCOMPARE(DdDevicePageTestAccess::commandAnswerSearches(page), searchesBefore + 1);
        // A read of 100 items scores too low to prove a write of one: no read-back, highest risk.
        const HartExecutionSafetyPlan plan = DdDevicePageTestAccess::planFor(page, write);
        QCOMPARE(plan.readBackCommand, -1);
        QCOMPARE(plan.risk, HartOperationRisk::Unknown);
        QCOMPARE(DdDevicePageTestAccess::commandAnswerSearches(page), searchesBefore + 2);

        const qint64 lookupsBefore = DdDevicePageTestAccess::commandAnswerLookups(page);
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(page.pairedReadCommandNumber(write), 140);
            QCOMPARE(DdDevicePageTestAccess::planFor(page, write).readBackCommand, -1);
        }
        QCOMPARE(DdDevicePageTestAccess::commandAnswerSearches(page), searchesBefore + 2);
        QCOMPARE(DdDevicePageTestAccess::commandAnswerLookups(page), lookupsBefore + 20);
    }

    // 300 aliases without a number of one record of 100 reply variables, which root_menu lists:
    // every variable has 301 related commands, 30 100 rows in all. The tree lists them while its
    // budget lasts, every command a step; past it the menu counts the variables left in one item.
    void relatedCommandsStayWithinTheBudget()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddHostileCommandAliasesMenuPackage(300, 100, false)), nullptr);
        QTreeWidget* view = tree(&page);
        QTreeWidgetItem* root = view->topLevelItem(0);
        QCOMPARE(root->data(0, DdTreeRole::MenuName).toString(), QStringLiteral("root_menu"));
        const int listed = root->childCount() - 1;
        QVERIFY2(listed > 10 && listed < 100, qPrintable(QString::number(listed)));
        const int items = itemCount(view);
        QVERIFY2(items <= DdDevicePage::kMenuTreeItemBudget + 2 * 100, qPrintable(QString::number(items)));
        QTreeWidgetItem* first = root->child(0);
        QCOMPARE(first->data(0, DdTreeRole::VariableName).toString(), QStringLiteral("item_0"));
        QCOMPARE(first->childCount(), 301);
        QCOMPARE(root->child(listed)->text(0), QStringLiteral("……另有 %1 项未列出").arg(100 - listed));
        QCOMPARE(root->child(listed)->data(0, DdTreeRole::Kind).toString(), QStringLiteral("folder"));
        QVERIFY(!(root->child(listed)->flags() & Qt::ItemIsSelectable));

        // A search that one alias passes: each variable looks at its commands while the budget
        // lasts and shows the one found; the variables past it are counted.
        searchBox(&page)->setText(QStringLiteral("alias_299"));
        QVERIFY2(itemCount(view) <= 1 + 2 * 100, qPrintable(QString::number(itemCount(view))));
        root = view->topLevelItem(0);
        QCOMPARE(root->child(0)->childCount(), 1);
        QVERIFY(root->child(0)->child(0)->data(0, DdTreeRole::CommandId).toString().endsWith(QLatin1String(":alias_299")));
        const int found = root->childCount() - 1;
        QVERIFY2(found > 10 && found < 100, qPrintable(QString::number(found)));
        QCOMPARE(root->child(found)->text(0), QStringLiteral("……另有 %1 项未列出").arg(100 - found));
    }

    // The library of those aliases (one row each, no number) searched: a command passes when the
    // search is in its name, DD name, DD item texts or number, as the test of one command says.
    void theLibrarySearchesSharedItemTexts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("shown");
        QTest::newRow("an item of every alias") << QStringLiteral("item_3") << 41;
        QTest::newRow("in upper case") << QStringLiteral("ITEM_3") << 41;
        QTest::newRow("some alias names") << QStringLiteral("alias_1") << 11;
        QTest::newRow("nothing") << QStringLiteral("item_60") << 0;
    }

    void theLibrarySearchesSharedItemTexts()
    {
        QFETCH(QString, query);
        QFETCH(int, shown);
        QTemporaryDir local;
        const QString path = writePackage(local, ddHostileCommandAliasesMenuPackage(40, 6, false));
        DdDevicePage page(path, nullptr);
        page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
        searchBox(&page)->setText(QStringLiteral("item"));
        searchBox(&page)->setText(query);
        QStringList expected;
        for (const HartCommandDefinition& command : dedupeCommandsPreferExecutable(importedCommands(path))) {
            if (commandMatchesFilterKey(command, QStringLiteral("all"), query.toLower()))
                expected.append(command.id);
        }
        QCOMPARE(expected.size(), shown);
        QStringList listed = shownCommandIds(tree(&page));
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
    }

    // root_menu of revision FF/01 lists five command rows named shared_command, beside 30 other
    // revisions with a command of that name: every entry shows the first command of that name in
    // the menu's own revision.
    void aMenuCommandIsTheOneOfItsRevision()
    {
        QTemporaryDir local;
        const QString path = writePackage(local, ddHostileMenuCommandsOfManyRevisionsPackage(5, 30));
        QString first;
        for (const HartCommandDefinition& command : importedCommands(path)) {
            if (first.isEmpty() && ddRevisionScopeKey(command.ddRevision) == ddRevisionScopeKey(QStringLiteral("ff/01"))
                && command.ddName == QLatin1String("shared_command"))
                first = command.id;
        }
        QVERIFY(!first.isEmpty());
        DdDevicePage page(path, nullptr);
        QTreeWidget* view = tree(&page);
        QCOMPARE(view->topLevelItem(0)->data(0, DdTreeRole::MenuName).toString(), QStringLiteral("root_menu"));
        QCOMPARE(shownCommandIds(view), QStringList(5, first));
    }

    // The edit display "display" of 144 members (four files of 36), listed 2000 times by
    // root_menu, with its METHOD display_method. A search that finds the METHOD and no member still
    // looks at every member name of each display it expands: each counts toward the budget, so
    // that past it the menu counts the entries left, and the tree says so.
    void membersOfARepeatedDisplayCountTowardTheBudget()
    {
        QTemporaryDir local;
        DdDevicePage page(writePackage(local, ddHostileRepeatedEditDisplayPackage(4, 2000)), nullptr);
        QTreeWidget* view = tree(&page);
        QTreeWidgetItem* root = view->topLevelItem(0);
        QVERIFY(root->childCount() < 2000);
        QTreeWidgetItem* display = root->child(0);
        QCOMPARE(display->data(0, DdTreeRole::EditDisplayName).toString(), QStringLiteral("display"));
        // method display_method and the 144 members.
        QCOMPARE(display->childCount(), 145);

        searchBox(&page)->setText(QStringLiteral("display_m"));
        root = view->topLevelItem(0);
        const int listed = root->childCount() - 1;
        QCOMPARE(root->child(listed)->text(0), QStringLiteral("……另有 %1 项未列出").arg(2000 - listed));
        int expanded = 0;
        for (int i = 0; i < listed; ++i) {
            if (root->child(i)->childCount() > 0) {
                QCOMPARE(root->child(i)->childCount(), 1);
                QCOMPARE(root->child(i)->child(0)->data(0, DdTreeRole::MethodName).toString(),
                         QStringLiteral("display_method"));
                ++expanded;
            }
        }
        QVERIFY2(expanded >= 1 && expanded <= DdDevicePage::kMenuTreeItemBudget / 144 + 1,
                 qPrintable(QString::number(expanded)));
        QTreeWidgetItem* notice = view->topLevelItem(view->topLevelItemCount() - 1);
        QCOMPARE(notice->text(0), QStringLiteral("菜单条目过多：超过 20000 项后，其余条目只显示数量"));
    }
};

QTEST_MAIN(TestDdDevicePageCommandShapes)
#include "test_dd_device_page_command_shapes.moc"
