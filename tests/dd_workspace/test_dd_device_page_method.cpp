// METHOD runs of the DD workspace page against the simulated device through a real HomePage, its
// queue and its lease: read-only runs without a dialog, a write confirmed at the start and again
// with its actual payload and proven by its read-back, an error code, an unauthorised command, a
// list selection, and identity changes while a confirmation is open. After every run the session's
// lease is free again.

#include "dd_catalog_test_access.h"
#include "dd_device_page_test_access.h"
#include "live_page_test_case.h"
#include "dd_workspace_packages.h"
#include "hart_test_frames.h"
#include "modal_dialog_answerer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QInputDialog>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>

using namespace DdPageTest;
using Access = DdDevicePageTestAccess;

namespace {

const QString kErrorColour = QStringLiteral("#c42b1c");
const QString kStartLine =
    QStringLiteral("METHOD 的写入载荷由运行时输入产生，每条非只读命令会在发送前再次显示字段和值并确认。");




QString leaseHolderError(HomePage* home)
{
    QString error;
    const quint64 lease = home->acquireCommunicationLease(QStringLiteral("test"), &error);
    if (lease != 0)
        home->releaseCommunicationLease(lease);
    return error;
}

bool selectMethod(DdDevicePage& page, const QString& name)
{
    return page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, name);
}

bool runEnded(const DdDevicePage& page)
{
    return Access::methodRunGeneration(page) == 0;
}

}  // namespace

class TestDdDevicePageMethod : public LivePageTestCase
{
    Q_OBJECT

private slots:
    // Read-only commands only: no dialog, but the lease is held for the whole run.
    void readOnlyMethodHoldsTheLeaseWithoutADialog()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        live->session.simulator->setFault(1, HartSimFault::lateAnswer(300));
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::reject());

        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QVERIFY(!runEnded(page));
        QCOMPARE(leaseHolderError(live->session.home), QStringLiteral("HART 会话正由“DD METHOD pv_method”独占"));
        QVERIFY(Access::methodTransactionId(page) != 0);

        // Nothing else of this page starts meanwhile.
        page.runSelectedMethod();
        QVERIFY(logHas(&page, QStringLiteral("已有方法在运行。")));
        page.startMenuBatch({DdMenuCommandRequest{page.findCommandByNumber(1, {}), {}}}, false);
        QVERIFY(logHas(&page, QStringLiteral("已有批量操作或 METHOD 正在运行，请等待完成。")));

        QTRY_VERIFY(runEnded(page));
        QCOMPARE(answerer.answeredCount(), 0);
        QCOMPARE(live->session.simulator->requestCommands(), QList<int>{1});
        QVERIFY(Access::responseTextCache(page).contains(1));
        QVERIFY(leaseIsFree(live->session.home));
    }

    // A run's lines reach the page's monitor in batches, yet each in its place among the frames
    // on the wire; the run's last line is there as soon as the run has ended.
    void methodLinesKeepTheirPlaceAmongTheFrames()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QTRY_VERIFY(runEnded(page));
        const QStringList lines = SessionPageDriver::allLogLines(&page);
        const int start = int(lines.indexOf(QStringLiteral("开始运行方法 pv_method（1 步）")));
        const auto firstAfterStart = [&](const QString& prefix) {
            for (int i = start + 1; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(prefix))
                    return i;
            }
            return -1;
        };
        const int sent = firstAfterStart(QStringLiteral("已发送 CMD 1（"));
        const int transmitted = firstAfterStart(QStringLiteral("TX "));
        const int received = firstAfterStart(QStringLiteral("RX "));
        const int answered = firstAfterStart(QStringLiteral("收到 CMD 1 响应码 0"));
        QVERIFY2(start >= 0 && sent > start && transmitted > start && received > transmitted && answered > received
                     && answered > sent,
                 qPrintable(lines.mid(qMax(start, 0)).join(QLatin1Char('\n'))));
        QCOMPARE(lines.last(), QStringLiteral("方法 pv_method 执行完成"));
    }

    // Command 35: confirmed once at the start, then with its actual payload; read back with 15
    // before the interpreter sees the write's ACK.
    void writeIsConfirmedAndReadBack()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));

        QVERIFY(selectMethod(page, QStringLiteral("range_write_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));

        QCOMPARE(answerer.answeredObjectNames(), (QStringList{QStringLiteral("ddOperationConfirmationDialog"),
                                                              QStringLiteral("ddOperationConfirmationDialog")}));
        QVERIFY(answerer.answeredTexts().at(0).contains(kStartLine));
        QVERIFY(answerer.answeredTexts().at(1).contains(QStringLiteral("METHOD 启动授权已通过")));
        QCOMPARE(answerer.answeredWindowTitles().at(1), QStringLiteral("确认 HART 写入"));
        QCOMPARE(live->session.simulator->requestCommands(), (QList<int>{35, 15}));
        QVERIFY(logHas(&page, QStringLiteral("METHOD CMD 35 ACK 已接受，独立回读 CMD 15。")));
        QVERIFY(logHasPrefix(&page, QStringLiteral("METHOD CMD 35 写后回读通过：")));
        QVERIFY(Access::responseTextCache(page).contains(15));
        QVERIFY(!Access::responseTextCache(page).contains(35));
        QVERIFY(leaseIsFree(live->session.home));
    }

    // A write answered with code 7 ends the run and gives the lease back.
    void writeAnsweredWithAnErrorCode()
    {
        QVERIFY(openLivePage([](HartSimDeviceConfig& device) { device.writeProtectCode = 1; }));
        DdDevicePage& page = *live->page;
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));

        QVERIFY(selectMethod(page, QStringLiteral("range_write_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));
        const QString failure = QStringLiteral("METHOD CMD 35 返回%1").arg(hartResponseStatusText(7));
        QVERIFY(logHas(&page, failure));
        QCOMPARE(logColour(&page, failure).toLower(), kErrorColour);
        QCOMPARE(live->session.simulator->requestCommands(), QList<int>{35});
        QVERIFY(leaseIsFree(live->session.home));
    }

    // A METHOD that lists no command starts without gate or lease; its send is refused.
    void sendOfACommandNotListed()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;

        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("root_menu")));
        page.runSelectedMethod();
        QVERIFY(logHas(&page, QStringLiteral("请先选择带源码的 METHOD。")));

        for (DdMethod& method : DdCatalogTestAccess::methods(Access::catalog(page))) {
            if (method.name == QLatin1String("pv_method"))
                method.commandNumbers.clear();
        }
        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QTRY_VERIFY(runEnded(page));
        const QString failure = QStringLiteral("METHOD 尝试执行未在启动预检中授权的 CMD 1");
        QVERIFY(logHas(&page, failure));
        QTest::qWait(50);
        QVERIFY(live->session.simulator->requestCommands().isEmpty());
        QVERIFY(leaseIsFree(live->session.home));
    }

    // SELECT_FROM_LIST answers the row the user picked, whatever its text: the list reads A, B, A.
    void selectionFromAList_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("first A") << 0;
        QTest::newRow("B") << 1;
        QTest::newRow("second A") << 2;
    }

    void selectionFromAList()
    {
        QFETCH(int, row);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        QPointer<HomePage> home = live->session.home;
        ModalDialogAnswerer answerer;
        QStringList options;
        bool leaseFreeDuringRun = false;
        answerer.answer([&](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("METHOD 选择"));
            options = input->comboBoxItems();
            leaseFreeDuringRun = leaseIsFree(home);
            input->findChild<QComboBox*>()->setCurrentIndex(row);
            input->accept();
        });

        QVERIFY(selectMethod(page, QStringLiteral("select_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));
        QCOMPARE(options, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));
        QVERIFY(leaseFreeDuringRun);
        QVERIFY(logHasPrefix(&page, QStringLiteral("SELECT_FROM_LIST：m = %1（%2）").arg(row).arg(options.at(row))));
        QVERIFY(leaseIsFree(live->session.home));
    }

    // _get_dev_var_value of an UNSIGNED variable without limits: 0..1e12, no decimals, starting
    // from the value cached in the execution revision; then an acknowledgement.
    void variableInputAndAcknowledgement_data()
    {
        QTest::addColumn<bool>("acknowledge");
        QTest::newRow("continue") << true;
        QTest::newRow("cancel") << false;
    }

    void variableInputAndAcknowledgement()
    {
        QFETCH(bool, acknowledge);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        Access::handleCompletedFrame(page, hartTestResponse(141, QByteArray::fromHex("0000 0007")));
        const quint32 countId = Access::catalog(page).objectByName(QStringLiteral("sample_count")).id;
        QCOMPARE(Access::variableValueCache(page).value(countId), 7.0);

        ModalDialogAnswerer answerer;
        QList<double> shown;
        answerer.answer([&](QWidget* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            QCOMPARE(input->windowTitle(), QStringLiteral("DD 变量输入"));
            QCOMPARE(input->labelText(), QStringLiteral("Count"));
            shown = {input->doubleValue(), input->doubleMinimum(), input->doubleMaximum(),
                     double(input->doubleDecimals())};
            input->setDoubleValue(9);
            input->accept();
        });
        answerer.answer(ModalDialogAnswerer::clickButton(acknowledge ? QStringLiteral("继续") : QStringLiteral("取消")));

        QVERIFY(selectMethod(page, QStringLiteral("count_input_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));
        QCOMPARE(shown, (QList<double>{7, 0, 1e12, 0}));
        QCOMPARE(answerer.answeredObjectNames().at(1), QStringLiteral("ddMethodAcknowledgementDialog"));
        QVERIFY(answerer.answeredTexts().at(1).contains(QStringLiteral("Go on?")));
        QCOMPARE(logHas(&page, QStringLiteral("方法 count_input_method 执行完成")), acknowledge);
        QCOMPARE(logHas(&page, QStringLiteral("用户取消 METHOD")), !acknowledge);
    }

    // The identity changes while the payload confirmation is open: the run has ended, and nothing
    // is sent when the user then confirms, even when the same identity is back by then.
    void identityChangeDuringThePayloadConfirmation_data()
    {
        QTest::addColumn<bool>("identityComesBack");
        QTest::newRow("port closed") << false;
        QTest::newRow("gone and back") << true;
    }

    void identityChangeDuringThePayloadConfirmation()
    {
        QFETCH(bool, identityComesBack);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        QPointer<HomePage> home = live->session.home;
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [home, identityComesBack](QWidget*) {
                if (identityComesBack) {
                    const HartOnlineDeviceIdentity identity = home->onlineDeviceIdentity();
                    emit home->onlineDeviceIdentityChanged(HartOnlineDeviceIdentity());
                    emit home->onlineDeviceIdentityChanged(identity);
                } else {
                    // The address cannot change under the run's lease; closing the port can.
                    SessionPageDriver::buttonNamed(home, QStringLiteral("断开"))->click();
                    QVERIFY(!home->onlineDeviceIdentity().valid);
                }
            },
            ModalDialogAnswerer::clickButton(QStringLiteral("确认执行"))));

        QVERIFY(selectMethod(page, QStringLiteral("range_write_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));
        QVERIFY(logHas(&page, QStringLiteral("在线设备身份已失效或切换，已取消该 DD 页面尚未完成的操作。")));
        QTest::qWait(100);
        QCOMPARE(live->session.simulator->requestCommands().count(35), 0);
        QCOMPARE(Access::methodTransactionId(page), quint64(0));
        QCOMPARE(Access::leaseId(page), quint64(0));
        if (identityComesBack)
            QVERIFY(leaseIsFree(live->session.home));
    }

    // The identity changes while the start confirmation is open: no lease, no run.
    void identityChangeDuringTheStartConfirmation()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        ModalDialogAnswerer answerer;
        answerer.answer(loseIdentityThenConfirm());

        QVERIFY(selectMethod(page, QStringLiteral("range_write_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        const QString refusal = QStringLiteral("METHOD 已阻止：确认期间在线设备身份发生变化。");
        QVERIFY(logHas(&page, refusal));
        QCOMPARE(logColour(&page, refusal), kErrorColour);
        QVERIFY(runEnded(page));
        QCOMPARE(Access::leaseId(page), quint64(0));
        QVERIFY(leaseIsFree(live->session.home));

        // Without an identity the gate refuses the next start.
        page.runSelectedMethod();
        QVERIFY(logHasPrefix(&page, QStringLiteral("METHOD 已阻止：尚未通过 CMD 0 建立在线设备身份")));
    }
};

QTEST_MAIN(TestDdDevicePageMethod)
#include "test_dd_device_page_method.moc"
