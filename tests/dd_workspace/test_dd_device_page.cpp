// The DD workspace page as the shell uses it: load, title and summary, the two browse modes, a
// package that does not load, a page without the shared session, the relays of the session's
// traffic, the management button, and teardown with work in flight.

#include "dd_device_page_test_support.h"
#include "dd_workspace_packages.h"
#include "hart_monitor_panel.h"
#include "hart_operation_controller.h"
#include "info_badge.h"
#include "labels.h"
#include "pivot.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace DdPageTest;

namespace {

// Drives a real DdDevicePage over packages in temporary folders and checks what its widgets show,
// finding them by object name, type or label text. Tests of plain browsing pass a null home page,
// which leaves the page without a session. The others hand it the home page of a Session, and
// where device traffic matters that session is started first, then connected and identified,
// before the page is expected to show or send anything. Package folder, page and session are local
// to a test, so no test depends on what an earlier one left behind.
FluentQt::Pivot* pivot(QWidget* page, const QString& objectName)
{
    return page->findChild<FluentQt::Pivot*>(objectName);
}

// The name used for the lookup differs from both visible texts, 打开根菜单 and 命令详情与发送, so the same
// button is found in either browse mode.
QAbstractButton* detailButton(QWidget* page)
{
    return SessionPageDriver::buttonNamed(page, QStringLiteral("查看命令详情与发送"));
}

// Takes the first badge below the page; a second InfoBadge anywhere in the page would make this
// lookup ambiguous.
FluentQt::InfoBadge* badge(QWidget* page)
{
    return page->findChild<FluentQt::InfoBadge*>();
}

// Recognises the summary by its wording, either the object count or the load failure prefix, so
// one helper serves loaded and failed pages. Rewording either text on the page makes this return
// null.
QLabel* summaryLabel(QWidget* page)
{
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("个对象")) || label->text().startsWith(QStringLiteral("加载失败：")))
            return label;
    }
    return nullptr;
}

// An unknown number yields a default-constructed definition instead of a failure, so the caller
// checks the result before executing it.
HartCommandDefinition commandNumbered(const QList<HartCommandDefinition>& commands, int number)
{
    for (const HartCommandDefinition& command : commands) {
        if (command.commandNumber == number)
            return command;
    }
    return HartCommandDefinition();
}

}  // namespace

// Qt Test runs the private slots in order of declaration; a slot ending in _data supplies the rows
// for the slot of the same name.
class TestDdDevicePage : public QObject
{
    Q_OBJECT

private slots:
    // Test mode redirects the standard paths away from the user's own settings and data. It has to
    // be set before the first page is built, and initTestCase runs ahead of all tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The package decides the opening mode: with menus the page starts at the root menu and hides
    // the command filter, without them it starts in the command list with the filter usable.
    void opensInTheModeOfItsPackage_data()
    {
        QTest::addColumn<bool>("withMenus");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("filterVisible");
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<QString>("firstTopLevel");
        QTest::newRow("menus") << true << "menu" << false << "打开根菜单" << "root_menu";
        QTest::newRow("no menus") << false << "commands" << true << "命令详情与发送" << "在线参数";
    }

    void opensInTheModeOfItsPackage()
    {
        QFETCH(bool, withMenus);
        QFETCH(QString, mode);
        QFETCH(bool, filterVisible);
        QFETCH(QString, buttonText);
        QFETCH(QString, firstTopLevel);
        QTemporaryDir directory;
        const QString path =
            writePackage(directory, withMenus ? ddWorkspaceMenuPackage() : ddWorkspaceCommandsOnlyPackage());
        DdDevicePage page(path, nullptr);
        // isVisible is true only once the ancestors are shown as well, so the filter check in the
        // "no menus" row needs the page on screen.
        page.show();

        QVERIFY(page.isLoaded());
        QCOMPARE(page.loadError(), QString());
        QCOMPARE(page.pageTitle(), QStringLiteral("Pressure"));
        QCOMPARE(page.sourcePath(), QDir(path).absolutePath());
        QCOMPARE(pivot(&page, QStringLiteral("ddBrowseMode"))->currentItem(), mode);
        QCOMPARE(page.isMenuBrowseMode(), withMenus);
        FluentQt::Pivot* filter = pivot(&page, QStringLiteral("ddCommandFilter"));
        QCOMPARE(filter->currentItem(), QStringLiteral("all"));
        QCOMPARE(filter->itemKeys(), (QStringList{"all", "read", "write", "ready"}));
        QCOMPARE(filter->isVisible(), filterVisible);
        QCOMPARE(filter->isEnabled(), filterVisible);
        QCOMPARE(detailButton(&page)->text(), buttonText);
        // Drops everything up to the first space of the outline entry and keeps the rest,
        // including further spaces in the name.
        QCOMPARE(outline(tree(&page)).first().section(QLatin1Char(' '), 1), firstTopLevel);
        QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"))->placeholderText(),
                 QStringLiteral("搜索中文推测、DD 英文原文、变量或 CMD"));

        const QString identity = page.deviceIdentitySummary();
        // Only the two ends are fixed here; the manufacturer text between them is left open.
        QVERIFY2(identity.startsWith(QStringLiteral("厂商：")) && identity.endsWith(QStringLiteral("Device Rev 3 · DD Rev 1")),
                 qPrintable(identity));
        QVERIFY(!page.deviceIdentityDisplayName().isEmpty());
        QLabel* summary = summaryLabel(&page);
        QVERIFY(summary);
        const QStringList lines = summary->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), identity);
        // The command count is exact while the object count stays open. The source keeps the whole
        // folder name Pressure.Transmitter, although the title is cut to Pressure.
        QVERIFY2(lines.at(1).endsWith(QStringLiteral(" 个对象 · 8 条 DD 命令 · 来源 Pressure.Transmitter")),
                 qPrintable(lines.at(1)));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("2 个文件 · ")));
        QCOMPARE(summary->toolTip(), QDir::toNativeSeparators(QDir(path).absolutePath()));
        QVERIFY(summary->textInteractionFlags() & Qt::TextSelectableByMouse);

        QTreeWidget* view = tree(&page);
        QCOMPARE(view->headerItem()->text(0), QStringLiteral("名称（中文 / DD 原文）"));
        QCOMPARE(view->headerItem()->text(4), QStringLiteral("发送"));
        QCOMPARE(view->accessibleName(), QStringLiteral("DD 双语命令树"));
        QCOMPARE(view->header()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(view->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);
        QVERIFY(!view->uniformRowHeights());
    }

    void switchingTheModeRebuildsTheTree()
    {
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceMenuPackage()), nullptr);
        page.show();
        FluentQt::Pivot* mode = pivot(&page, QStringLiteral("ddBrowseMode"));
        FluentQt::Pivot* filter = pivot(&page, QStringLiteral("ddCommandFilter"));

        // The page reacts to the pivot within this call, as the checks below do not wait for the
        // event loop.
        mode->setCurrentItem(QStringLiteral("commands"));
        QVERIFY(!page.isMenuBrowseMode());
        QVERIFY(filter->isVisible());
        QVERIFY(filter->isEnabled());
        QCOMPARE(detailButton(&page)->text(), QStringLiteral("命令详情与发送"));
        QCOMPARE(tree(&page)->topLevelItem(0)->text(0), QStringLiteral("在线参数"));

        mode->setCurrentItem(QStringLiteral("menu"));
        QVERIFY(!filter->isVisible());
        QCOMPARE(detailButton(&page)->text(), QStringLiteral("打开根菜单"));
        // Reads the menu's name from the item's role, so the check does not depend on the text
        // displayed in the row.
        QCOMPARE(tree(&page)->topLevelItem(0)->data(0, DdTreeRole::MenuName).toString(), QStringLiteral("root_menu"));
    }

    // The title is the folder name up to its last dot: Pressure.Transmitter.v2 loses only .v2. For
    // .pkg nothing is left before the dot, so the generic title takes over.
    void titleFromTheSource_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("title");
        QTest::newRow("last suffix dropped") << "Pressure.Transmitter.v2" << "Pressure.Transmitter";
        QTest::newRow("plain") << "pmc71" << "pmc71";
        QTest::newRow("no base name") << ".pkg" << "DD 设备";
    }

    void titleFromTheSource()
    {
        QFETCH(QString, folder);
        QFETCH(QString, title);
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage(), folder), nullptr);
        QVERIFY(page.isLoaded());
        QCOMPARE(page.pageTitle(), title);
        QCOMPARE(page.findChild<FluentQt::TitleLabel*>()->text(), title);
    }

    void aPackageThatDoesNotLoad_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("missing path") << false;
        QTest::newRow("empty folder") << true;
    }

    void aPackageThatDoesNotLoad()
    {
        QFETCH(bool, existing);
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("broken"));
        if (existing)
            QVERIFY(QDir().mkpath(path));
        // A separate catalog loads the same path to obtain the expected message, so the test pins
        // that the page passes the catalog's error on unchanged without fixing its wording.
        DdCatalog reference;
        QString expected;
        QVERIFY(!reference.loadFromPath(path, &expected));

        DdDevicePage page(path, nullptr);
        QVERIFY(!page.isLoaded());
        QCOMPARE(page.loadError(), expected);
        // Without this, an empty error on both sides would satisfy the comparison above.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(summaryLabel(&page)->text(), QStringLiteral("加载失败：%1").arg(expected));
        QCOMPARE(page.deviceIdentitySummary(), QStringLiteral("DD 设备身份未解析"));
        QCOMPARE(page.deviceIdentityDisplayName(), QString());
        QCOMPARE(page.sourcePath(), path);
        // A failed load gives the generic title, not the folder name "broken".
        QCOMPARE(page.pageTitle(), QStringLiteral("DD 设备"));
        QVERIFY(!page.isMenuBrowseMode());
        QCOMPARE(tree(&page)->topLevelItemCount(), 0);
    }

    void withoutTheSharedSession()
    {
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceMenuPackage()), nullptr);
        QCOMPARE(SessionPageDriver::logLines(&page), QStringList{QStringLiteral("共享 HART 会话不可用。")});
        QCOMPARE(logColour(&page, QStringLiteral("共享 HART 会话不可用。")), QString());
        QCOMPARE(badge(&page)->text(), QStringLiteral("共享会话未连接"));
        QCOMPARE(badge(&page)->level(), FluentQt::InfoLevel::Attention);
        QCOMPARE(badge(&page)->toolTip(), QStringLiteral("请在“通用设备”页选择串口并建立 HART 会话"));
        QString error;
        QVERIFY(!page.validateIdentityForExecution(QStringLiteral("03/01"), &error));
        QCOMPARE(error, QStringLiteral("尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览"));
        const HartDeviceProfile device = page.currentDevice();
        QCOMPARE(device.name, QStringLiteral("Pressure"));
        QCOMPARE(device.portName, QString());
        // Without an online identity the profile carries defaults: five preambles, and a change
        // counter of -1, which lies outside the range of the unsigned counter a device reports.
        QCOMPARE(device.preambleCount, 5);
        QCOMPARE(device.configurationChangeCounter, -1);
    }

    // Surrounding blanks are removed first, so a name of blanks counts as empty and brings back
    // the title taken from the source.
    void setDisplayName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("trimmed") << "  压力变送器 A  " << "压力变送器 A";
        QTest::newRow("blanks only") << "   " << "Pressure";
        QTest::newRow("empty") << "" << "Pressure";
    }

    void setDisplayName()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage()), nullptr);
        page.setDisplayName(name);
        QCOMPARE(page.pageTitle(), title);
        QCOMPARE(page.findChild<FluentQt::TitleLabel*>()->text(), title);
        // The chosen name must also reach the device profile, not just the heading.
        QCOMPARE(page.currentDevice().name, title);
    }

    void managementButtonAsksForTheHub()
    {
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage()), nullptr);
        // The page only emits the signal and opens nothing itself; the spy has to exist before the
        // click to count it.
        QSignalSpy requested(&page, &DdDevicePage::managementRequested);
        QAbstractButton* button = SessionPageDriver::buttonNamed(&page, QStringLiteral("返回 DD 设备管理页"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("DD 设备管理"));
        button->click();
        QCOMPARE(requested.size(), 1);
    }

    void clearButtonEmptiesThePagesLogOnly()
    {
        Session session;
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceCommandsOnlyPackage()), session.home);
        page.appendLog(QStringLiteral("一行"));
        session.home->appendLog(QStringLiteral("通用页的一行"));
        SessionPageDriver::buttonNamed(&page, QStringLiteral("清空日志与帧解析"))->click();
        QVERIFY(SessionPageDriver::logLines(&page).isEmpty());
        QVERIFY(SessionPageDriver::logLines(session.home).contains(QStringLiteral("通用页的一行")));
    }

    // The session's traffic reaches the page's monitor only while the page is shown; the badge and
    // the port lines follow the transport.
    void sessionRelaysWhileVisible()
    {
        Session session;
        QVERIFY(session.start());
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceMenuPackage()), session.home);
        HartTraceModel* trace = page.findChild<HartMonitorPanel*>()->traceModel();
        // With a session present the log starts empty, without the notice that a page lacking one
        // writes.
        QCOMPARE(SessionPageDriver::logLines(&page), QStringList());

        QVERIFY(session.connectAndIdentify());  // the page is hidden meanwhile
        QCOMPARE(trace->rowCount(), 0);
        QCOMPARE(SessionPageDriver::allLogLines(&page), QStringList());
        QCOMPARE(badge(&page)->text(), QStringLiteral("DD 身份匹配 · %1").arg(session.home->serialController()->portName()));

        page.show();
        // Traffic is relayed only to a shown page, so the command below waits until the window is
        // really exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QString error;
        quint64 transaction = 0;
        QVERIFY(session.home->sendPageCommand(1, {}, QStringLiteral("读"), nullptr, &error, &transaction, -1, 0));
        QTRY_VERIFY(trace->rowCount() >= 2);  // the request and the answer
        const QStringList lines = SessionPageDriver::allLogLines(&page);
        QVERIFY2(lines.size() >= 2 && lines.at(0).startsWith(QStringLiteral("TX ")) && lines.at(1).startsWith(QStringLiteral("RX ")),
                 qPrintable(lines.join('|')));

        SessionPageDriver::buttonNamed(session.home, QStringLiteral("断开"))->click();
        QCOMPARE(SessionPageDriver::logLines(&page).last(), QStringLiteral("共享会话已断开"));
        QCOMPARE(badge(&page)->text(), QStringLiteral("共享会话未连接"));
        QCOMPARE(badge(&page)->level(), FluentQt::InfoLevel::Attention);

        // Hidden before reconnecting, so the disconnect line must stay the last one in the log
        // while the badge still changes to Success.
        page.hide();
        SessionPageDriver::buttonNamed(session.home, QStringLiteral("连接"))->click();
        QTRY_VERIFY(session.home->onlineDeviceIdentity().valid);
        QCOMPARE(SessionPageDriver::logLines(&page).last(), QStringLiteral("共享会话已断开"));
        QCOMPARE(badge(&page)->level(), FluentQt::InfoLevel::Success);
    }

    // Deleting the page while its own write is in flight cancels the transaction with "DD 页面已
    // 关闭" and gives the lease back, so the session can be leased again at once.
    void destroyingThePageDuringAnOperation()
    {
        Session session;
        QVERIFY(session.start());
        QVERIFY(session.connectAndIdentify());
        QTemporaryDir directory;
        // Allocated on the heap so the test can delete it in the middle of the operation.
        auto* page = new DdDevicePage(writePackage(directory, ddWorkspaceMenuPackage()), session.home);
        auto* controller = page->findChild<HartOperationController*>();
        QVERIFY(controller);
        // Confirms at once; a real dialog would block the test at this point.
        controller->setConfirmationHandler([](const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&) {
            return true;
        });
        // With no answer to command 35 the write stays in flight until the page is deleted.
        session.simulator->setFault(35, HartSimFault::silence());
        QSignalSpy failed(session.home.data(), &HomePage::hartTransactionFailed);

        DdCatalog catalog;
        // Loads the page's own source again, so the definitions match the package the page was
        // built from.
        QVERIFY(catalog.loadFromPath(page->sourcePath(), nullptr));
        const QList<HartCommandDefinition> commands = HartCommandRepository::commandsFromCatalog(catalog);
        const HartCommandDefinition write = commandNumbered(commands, 35);
        QVERIFY(write.sendable);
        QString error;
        QVERIFY2(controller->execute(write, commands, write.defaultPayload, write.name, QStringLiteral("CMD35"), &error, true) != 0,
                 qPrintable(error));
        // Waits until the simulator has received the request, so the deletion hits a transaction
        // already sent and not one still queued.
        QTRY_COMPARE(session.simulator->requestCommands().count(35), 1);
        QVERIFY(controller->hasActiveOperation());

        delete page;
        // The failure is reported during the delete itself, hence no waiting. Argument 1 is the
        // command number and argument 2 the reason.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(1).toInt(), 35);
        QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("DD 页面已关闭"));
        const quint64 lease = session.home->acquireCommunicationLease(QStringLiteral("测试"), &error);
        QVERIFY2(lease != 0, qPrintable(error));
        QVERIFY(session.home->releaseCommunicationLease(lease));
    }

    // The page outlives the general page: it keeps browsing and nothing reaches the vanished
    // session.
    void theSharedSessionGoesAway()
    {
        // Held by pointer so that it can be destroyed before the page, which is declared later and
        // would otherwise go first.
        auto session = std::make_unique<Session>();
        QVERIFY(session->start());
        QVERIFY(session->connectAndIdentify());
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceMenuPackage()), session->home);
        // Shows that the identity was accepted beforehand, so the refusal after the reset comes
        // from the loss of the session.
        QVERIFY(page.validateIdentityForExecution(QStringLiteral("03/01"), nullptr));
        const QStringList before = outline(tree(&page));
        session.reset();

        QString error;
        QVERIFY(!page.validateIdentityForExecution(QStringLiteral("03/01"), &error));
        QCOMPARE(error, QStringLiteral("尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览"));
        QCOMPARE(outline(tree(&page)), before);
        // A search filters the tree anew, which shows that browsing works from the page's own
        // catalog and needs no session.
        page.findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"))->setText(QStringLiteral("pv"));
        QVERIFY(tree(&page)->topLevelItemCount() > 0);
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDdDevicePage)
#include "test_dd_device_page.moc"
