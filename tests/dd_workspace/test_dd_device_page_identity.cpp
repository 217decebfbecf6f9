// The execution revision of a DD package and the identity gate, against the simulated device
// through a real HomePage: which revision may drive the device, the gate's refusals in order, the
// four states of the session badge, and what an online identity change cancels and resets.

#include "dd_device_page_test_support.h"
#include "dd_workspace_packages.h"
#include "hart_operation_controller.h"
#include "info_badge.h"
#include "pivot.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace DdPageTest;

namespace {

// Log lines are checked by colour as well as text; this is compared as a plain string with what
// logColour returns, so spelling and case matter.
const QString kErrorColour = QStringLiteral("#c42b1c");
const QString kCancelLine = QStringLiteral("在线设备身份已失效或切换，已取消该 DD 页面尚未完成的操作。");

// Looked up afresh for each check. findChild searches the whole widget subtree and gives null when
// there is no badge, and the callers use the result at once, so a page without one crashes the
// test instead of failing it.
FluentQt::InfoBadge* badge(QWidget* page)
{
    return page->findChild<FluentQt::InfoBadge*>();
}

HartCommandDefinition commandNumbered(const DdDevicePage& page, int number, const QString& revision)
{
    return page.findCommandByNumber(number, revision);
}

// Marks the first top-level item, so that a test can see whether the tree was built again.
void markTree(QTreeWidget* view)
{
    // The mark lives in the item's own data, under a role well above Qt::UserRole, so it
    // disappears with the item when the tree is rebuilt. The tree must not be empty here, since
    // topLevelItem(0) would be null.
    view->topLevelItem(0)->setData(0, Qt::UserRole + 40, QStringLiteral("marked"));
}

bool treeStillMarked(QTreeWidget* view)
{
    // The count is tested first, so an empty tree reads as not marked instead of dereferencing
    // null.
    return view->topLevelItemCount() > 0
           && view->topLevelItem(0)->data(0, Qt::UserRole + 40).toString() == QLatin1String("marked");
}

}  // namespace

// Each test builds its own session and page, so no connection, fault or mark carries over from one
// to the next, and the tests can run singly or in any order.
class TestDdDevicePageIdentity : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests and sends QStandardPaths to test locations, so the user's real
    // settings and data are left alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Device revision 5 with a package of 05/01 and 05/02: the higher DD revision executes.
    void twoRevisionsOfOneDevice()
    {
        LivePage live;
        // The callback sets the simulated device to revision 5, the device half of both 05/01 and
        // 05/02, so the choice between them rests on the DD half alone.
        QVERIFY(live.open(ddWorkspaceTwoRevisionPackage(), [](HartSimDeviceConfig& device) { device.deviceRevision = 5; }));
        Session& session = live.session;
        DdDevicePage& page = *live.page;

        // Filled in beforehand to show that a successful check clears the error text and does not
        // merely leave it alone.
        QString error = QStringLiteral("stale");
        QVERIFY(page.validateIdentityForExecution(QStringLiteral("05/02"), &error));
        QCOMPARE(error, QString());
        // The same revision without leading zeros passes too, so the gate does not compare the raw
        // text.
        QVERIFY(page.validateIdentityForExecution(QStringLiteral("5/2"), &error));
        QVERIFY(page.validateIdentityForExecution(QString(), &error));  // the preferred header is 05/02
        // Two different refusals: 05/01 is in the package but is not the execution revision, so it
        // may be browsed; 05/03 is not in the package, so its identity cannot be determined.
        QVERIFY(!page.validateIdentityForExecution(QStringLiteral("05/01"), &error));
        QCOMPARE(error, QStringLiteral("DD 修订 05/01 不是在线设备绑定的执行修订 05/02，仅可浏览"));
        QVERIFY(!page.validateIdentityForExecution(QStringLiteral("05/03"), &error));
        QCOMPARE(error, QStringLiteral("DD 修订身份无法确定，禁止执行 DD 命令"));

        const HartDeviceDescriptionMatch match = page.identityMatchForRevision(QString());
        QCOMPARE(match.status, 1);
        QCOMPARE(match.message, QStringLiteral("在线设备身份匹配；DD Rev 2 是描述文件修订，不由 CMD 0 报告"));
        // 05/01 also matches the device, though the gate refused it above. A match compares the
        // device identity and leaves the DD revision out, so status 1 alone is no permission to
        // execute.
        QCOMPARE(page.identityMatchForRevision(QStringLiteral("05/01")).status, 1);

        // A blank revision in the lookups stands for the execution revision.
        QCOMPARE(commandNumbered(page, 1, QString()).ddRevision, QStringLiteral("05/02"));
        QCOMPARE(commandNumbered(page, 1, QStringLiteral("05/01")).ddRevision, QStringLiteral("05/01"));
        const QList<HartCommandDefinition> related = page.findCommandsForVariable(QStringLiteral("PV_unit"), QString());
        // The count and the loop work together: commands of 05/01 mixed into the result would
        // change the total or fail the revision check.
        QCOMPARE(related.size(), 3);
        for (const HartCommandDefinition& command : related)
            QCOMPARE(command.ddRevision, QStringLiteral("05/02"));
        // The menu tree's root comes from the execution revision.
        QCOMPARE(tree(&page)->topLevelItem(0)->data(0, DdTreeRole::Revision).toString(), QStringLiteral("05/02"));

        const QString port = session.home->serialController()->portName();
        QCOMPARE(badge(&page)->text(), QStringLiteral("DD 身份匹配 · %1").arg(port));
        QCOMPARE(badge(&page)->level(), FluentQt::InfoLevel::Success);
        // The tooltip has four lines in a fixed order: connection, online identity, DD identity,
        // match message.
        const QStringList tip = badge(&page)->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(tip.size(), 4);
        QCOMPARE(tip.at(0), QStringLiteral("%1 · %2 · 前导符 5").arg(port, page.currentDevice().addressText()));
        QCOMPARE(tip.at(1), QStringLiteral("在线：%1").arg(session.home->onlineDeviceIdentity().summaryText()));
        QCOMPARE(tip.at(2), QStringLiteral("DD：%1").arg(page.deviceIdentitySummary()));
        QCOMPARE(tip.at(3), match.message);

        const HartDeviceProfile device = page.currentDevice();
        QCOMPARE(device.portName, port);
        QCOMPARE(device.name, QStringLiteral("Pressure"));
        QCOMPARE(device.id, page.objectName());
        QCOMPARE(device.longAddress, session.home->deviceProfile().longAddress);
    }

    void badgeStates_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::addColumn<int>("pollingAddress");
        QTest::addColumn<int>("deviceRevision");
        QTest::addColumn<QString>("text");
        QTest::addColumn<FluentQt::InfoLevel>("level");
        QTest::addColumn<QString>("gateError");
        QTest::newRow("not connected") << false << 0 << 3 << "共享会话未连接" << FluentQt::InfoLevel::Attention
                                       << "尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览";
        // The device sits at polling address 5, while the rows that do identify it use 0. The
        // connection is made but no identity arrives, so the gate gives the same refusal as when
        // not connected and only the badge differs.
        QTest::newRow("waiting for command 0") << true << 5 << 3 << "等待 CMD 0 身份 · 仅浏览"
                                               << FluentQt::InfoLevel::Warning
                                               << "尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览";
        // An empty gate error means that the gate must open. The %1 is filled in by the test,
        // because the port name is known only once the session runs.
        QTest::newRow("matched") << true << 0 << 3 << "DD 身份匹配 · %1" << FluentQt::InfoLevel::Success << "";
        QTest::newRow("not matched") << true << 0 << 4 << "DD 身份不匹配 · 仅浏览" << FluentQt::InfoLevel::Error
                                     << "在线设备与 DD 身份不匹配：Device Rev 在线 4 / DD 3；DD 仅可浏览";
    }

    void badgeStates()
    {
        QFETCH(bool, connect);
        QFETCH(int, pollingAddress);
        QFETCH(int, deviceRevision);
        QFETCH(QString, text);
        QFETCH(FluentQt::InfoLevel, level);
        QFETCH(QString, gateError);
        Session session;
        QVERIFY(session.start([&](HartSimDeviceConfig& device) {
            device.pollingAddress = pollingAddress;
            device.deviceRevision = quint8(deviceRevision);
        }));
        QTemporaryDir directory;
        // The page exists before the connection is made, so the badge has to follow the change of
        // state. The directory and the session are declared first and therefore outlive the page.
        DdDevicePage page(writePackage(directory, ddWorkspaceMenuPackage()), session.home);
        if (connect)
            QVERIFY(session.connect());

        if (text.contains(QLatin1String("%1")))
            text = text.arg(session.home->serialController()->portName());
        QCOMPARE(badge(&page)->text(), text);
        QCOMPARE(badge(&page)->level(), level);
        if (level == FluentQt::InfoLevel::Warning)
            QCOMPARE(badge(&page)->toolTip(), QStringLiteral("连接已建立，但尚未取得有效 CMD 0 在线身份；DD 命令不会发送"));
        if (level == FluentQt::InfoLevel::Error)
            QVERIFY(badge(&page)->toolTip().endsWith(gateError));
        QString error;
        // One column gives both expectations: an empty gate error requires true and an error left
        // empty, any other text requires false and exactly that text.
        QCOMPARE(page.validateIdentityForExecution(QStringLiteral("03/01"), &error), gateError.isEmpty());
        QCOMPARE(error, gateError);
    }

    // Every compiled header unreadable: nothing can execute, and once a device is identified the
    // badge says the DD does not match.
    void everyHeaderUnreadable()
    {
        LivePage live;
        QVERIFY(live.open(ddWorkspaceUnreadableHeaderPackage()));
        DdDevicePage& page = *live.page;
        // The package still counts as loaded; unreadable headers block execution, not opening.
        QVERIFY(page.isLoaded());
        QCOMPARE(page.deviceIdentitySummary(), QStringLiteral("DD 设备身份未解析"));
        // A blank revision has no execution revision to fall back on here, so it is refused just
        // like a named one.
        for (const QString& revision : {QStringLiteral("03/01"), QString()}) {
            QString error;
            QVERIFY(!page.validateIdentityForExecution(revision, &error));
            QCOMPARE(error, QStringLiteral("DD 修订身份无法确定，禁止执行 DD 命令"));
        }
        QCOMPARE(badge(&page)->text(), QStringLiteral("DD 身份不匹配 · 仅浏览"));
        QCOMPARE(badge(&page)->level(), FluentQt::InfoLevel::Error);
        QVERIFY(badge(&page)->toolTip().endsWith(QStringLiteral("DD 二进制头身份未识别，禁止执行 DD 命令")));
    }

    // The page's own read in flight is cancelled by an identity change, with the red line; the
    // same identity reported again changes nothing.
    void identityChangeCancelsThePagesOwnTransaction()
    {
        LivePage live;
        QVERIFY(live.open(ddWorkspaceMenuPackage()));
        Session& session = live.session;
        DdDevicePage& page = *live.page;
        auto* controller = page.findChild<HartOperationController*>();
        QVERIFY(controller);
        // Command 1 gets no answer, which keeps the read in flight while the identity is changed.
        session.simulator->setFault(1, HartSimFault::silence());
        QSignalSpy failed(session.home.data(), &HomePage::hartTransactionFailed);
        QSignalSpy operationFailed(controller, &HartOperationController::operationFailed);

        // Nothing in flight: the same identity again changes nothing at all.
        markTree(tree(&page));
        const int linesBefore = int(SessionPageDriver::logLines(&page).size());
        // The signal is emitted by hand with the current identity, so the page has to compare
        // values and not treat each signal as a change.
        emit session.home->onlineDeviceIdentityChanged(session.home->onlineDeviceIdentity());
        QVERIFY(treeStillMarked(tree(&page)));
        QCOMPARE(SessionPageDriver::logLines(&page).size(), linesBefore);

        const HartCommandDefinition read = page.findCommandByNumber(1, QString());
        QVERIFY(read.sendable);
        QString error;
        // A return of 0 means that the operation did not start; the error text then goes into the
        // test output.
        QVERIFY2(controller->execute(read, {read}, {}, read.name, QStringLiteral("CMD1"), &error, true) != 0,
                 qPrintable(error));
        // Waits until the request has reached the simulator, so that what gets cancelled is a
        // transaction already sent and not one still waiting to go out.
        QTRY_COMPARE(session.simulator->requestCommands().count(1), 1);
        QVERIFY(controller->hasActiveOperation());

        // The same identity once more, with the read in flight: still nothing.
        emit session.home->onlineDeviceIdentityChanged(session.home->onlineDeviceIdentity());
        QVERIFY(controller->hasActiveOperation());
        QVERIFY(treeStillMarked(tree(&page)));

        // Another polling address clears the identity.
        pollingAddressCombo(session.home)->setCurrentIndex(2);
        // No event loop runs between the change of address and these checks, so cancelling,
        // logging, rebuilding and the badge update must all be finished when setCurrentIndex
        // returns.
        QVERIFY(!session.home->onlineDeviceIdentity().valid);
        QVERIFY(!controller->hasActiveOperation());
        // Exactly one failure at each level: the transaction in the session and the operation in
        // the page's controller. A second cancellation would show here.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("在线设备身份已失效或切换"));
        QCOMPARE(operationFailed.size(), 1);
        QVERIFY(SessionPageDriver::logLines(&page).contains(kCancelLine));
        QCOMPARE(logColour(&page, kCancelLine), kErrorColour);
        QVERIFY(!treeStillMarked(tree(&page)));
        QCOMPARE(badge(&page)->text(), QStringLiteral("等待 CMD 0 身份 · 仅浏览"));
        QString gate;
        QVERIFY(!page.validateIdentityForExecution(QStringLiteral("03/01"), &gate));
    }

    // With nothing in flight an identity change rebuilds the tree of the current mode and logs no
    // cancellation.
    void identityChangeWithNothingInFlight_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("menu tree") << "menu";
        QTest::newRow("command library") << "commands";
    }

    void identityChangeWithNothingInFlight()
    {
        QFETCH(QString, mode);
        LivePage live;
        QVERIFY(live.open(ddWorkspaceMenuPackage()));
        Session& session = live.session;
        DdDevicePage& page = *live.page;
        // The mode is set before the tree is marked. If switching refilled the tree after marking,
        // the mark would be lost and the check below would pass without any identity change.
        page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(mode);
        const QString firstTopLevel = tree(&page)->topLevelItem(0)->text(0);
        markTree(tree(&page));

        pollingAddressCombo(session.home)->setCurrentIndex(3);
        QVERIFY(!treeStillMarked(tree(&page)));
        // The lost mark shows that the tree was rebuilt; the unchanged first text shows that it
        // was rebuilt for the same mode.
        QCOMPARE(tree(&page)->topLevelItem(0)->text(0), firstTopLevel);
        QVERIFY(!SessionPageDriver::logLines(&page).contains(kCancelLine));
    }

    // A new profile is taken over without cancelling anything.
    void profileChangesReachThePreviewProfile()
    {
        LivePage live;
        QVERIFY(live.open(ddWorkspaceMenuPackage()));
        Session& session = live.session;
        DdDevicePage& page = *live.page;
        markTree(tree(&page));
        // The preamble box is recognised by its first entry. The entries start at 2, so index 8
        // selects 2 + 8 = 10. If no box matched, the count would stay as it was and the next check
        // would fail.
        for (QComboBox* combo : session.home->findChildren<QComboBox*>()) {
            if (combo->count() > 0 && combo->itemText(0) == QStringLiteral("前导 2"))
                combo->setCurrentIndex(8);
        }
        QCOMPARE(page.currentDevice().preambleCount, 10);
        QVERIFY(badge(&page)->toolTip().contains(QStringLiteral("前导符 10")));
        // The surviving mark separates a profile change from an identity change, which would have
        // rebuilt the tree.
        QVERIFY(treeStillMarked(tree(&page)));
        // The gate stays open after the change, and the caller may pass null when it does not want
        // the error text.
        QVERIFY(page.validateIdentityForExecution(QStringLiteral("03/01"), nullptr));
    }
};

QTEST_MAIN(TestDdDevicePageIdentity)
#include "test_dd_device_page_identity.moc"
