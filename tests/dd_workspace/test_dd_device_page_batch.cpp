// One-click menu batches of the DD workspace page against the simulated device through a real
// HomePage, its queue and its lease: a read batch that goes on past a time-out, the summary that
// names the steps of a read batch that read nothing, a write batch that stops at an error code,
// the read-back of a write, the refusals before anything is sent, an identity change while the
// confirmation is open, and a batch that gets a frame it cannot use.

#include "dd_device_page_test_access.h"
#include "live_page_test_case.h"
#include "dd_workspace_packages.h"
#include "hart_test_frames.h"
#include "modal_dialog_answerer.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

using namespace DdPageTest;
using Access = DdDevicePageTestAccess;

namespace {

const QString kErrorColour = QStringLiteral("#c42b1c");
const QString kWarningColour = QStringLiteral("#9d5d00");


QByteArray rangePayload(float upper, float lower)
{
    return QByteArray::fromHex("20") + floatBytes(upper) + floatBytes(lower);
}

DdMenuCommandRequest request(const DdDevicePage& page, int number, const QByteArray& payload = QByteArray())
{
    const HartCommandDefinition command = page.findCommandByNumber(number, QString());
    return DdMenuCommandRequest{command, payload.isEmpty() ? command.defaultPayload : payload};
}

}  // namespace

class TestDdDevicePageBatch : public LivePageTestCase
{
    Q_OBJECT

private slots:
    // A read batch logs a time-out and goes on; meanwhile single commands and other batches wait.
    void readBatchGoesOnPastATimeOut()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        live->session.simulator->setCannedResponse(48, QByteArray::fromHex("05"));
        live->session.simulator->setFault(15, HartSimFault::silence());

        page.startMenuBatch({request(page, 1), request(page, 15), request(page, 48)}, false);
        QVERIFY(logHas(&page, QStringLiteral("开始一键读取：共 3 条去重命令。")));
        QVERIFY(logHas(&page, QStringLiteral("批量 1/3：CMD 1 · %1").arg(page.findCommandByNumber(1, {}).name)));
        QVERIFY(Access::leaseId(page) != 0);
        QTRY_COMPARE(live->session.simulator->requestCommands().count(15), 1);

        // While it runs, nothing else of this page starts.
        page.startMenuBatch({request(page, 1)}, false);
        QVERIFY(logHas(&page, QStringLiteral("已有批量操作或 METHOD 正在运行，请等待完成。")));
        QVERIFY(!page.sendCommandDefinition(page.findCommandByNumber(1, {}), {}));
        QVERIFY(logHas(&page, QStringLiteral("批量操作或 METHOD 运行期间不能插入普通命令。")));
        QVERIFY(!leaseIsFree(live->session.home));

        const QString summary = QStringLiteral("一键读取完成：完成 3/3 条命令，其中 1 条失败。");
        QTRY_VERIFY_WITH_TIMEOUT(logHas(&page, summary), 15000);
        QCOMPARE(logColour(&page, QStringLiteral("CMD 15 读取超时；继续下一条。")), kErrorColour);
        QCOMPARE(logColour(&page, summary), kWarningColour);
        QCOMPARE(live->session.simulator->requestCommands().count(48), 1);
        QVERIFY(Access::responseTextCache(page).contains(1));
        QVERIFY(Access::responseTextCache(page).contains(48));
        QVERIFY(!Access::responseTextCache(page).contains(15));
        QCOMPARE(Access::leaseId(page), quint64(0));
        QVERIFY(leaseIsFree(live->session.home));
    }

    // The summary of a read batch names the steps that read nothing: in the warning colour when
    // some steps read, in the error colour when none did; a clean batch keeps its plain summary.
    void readBatchSummary_data()
    {
        QTest::addColumn<QList<int>>("silent");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("colour");
        QTest::newRow("clean") << QList<int>() << "一键读取完成：完成 3/3 条命令。" << QString();
        QTest::newRow("one of three timed out") << QList<int>{15} << "一键读取完成：完成 3/3 条命令，其中 1 条失败。"
                                                << kWarningColour;
        QTest::newRow("all timed out") << QList<int>{1, 15, 48} << "一键读取完成：完成 3/3 条命令，其中 3 条失败。"
                                       << kErrorColour;
    }

    void readBatchSummary()
    {
        QFETCH(QList<int>, silent);
        QFETCH(QString, summary);
        QFETCH(QString, colour);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        live->session.simulator->setCannedResponse(48, QByteArray::fromHex("05"));
        for (int number : silent)
            live->session.simulator->setFault(number, HartSimFault::silence());

        page.startMenuBatch({request(page, 1), request(page, 15), request(page, 48)}, false);
        QTRY_VERIFY_WITH_TIMEOUT(!Access::batchRunning(page), 15000);

        // The summary is the batch's last line, and the only one.
        const QStringList lines = SessionPageDriver::logLines(&page);
        QCOMPARE(lines.last(), summary);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^一键"))).size(), 1);
        QCOMPARE(logColour(&page, summary), colour);
        // Every step still has its own lines, the failed ones in the error colour.
        const QList<int> steps{1, 15, 48};
        for (int i = 0; i < steps.size(); ++i)
            QVERIFY(logHasPrefix(&page, QStringLiteral("批量 %1/3：CMD %2 · ").arg(i + 1).arg(steps.at(i))));
        for (int number : silent)
            QCOMPARE(logColour(&page, QStringLiteral("CMD %1 读取超时；继续下一条。").arg(number)), kErrorColour);
        QCOMPARE(lines.filter(QStringLiteral("读取超时")).size(), silent.size());
        QCOMPARE(live->session.simulator->requestCommands(), steps);
        QVERIFY(leaseIsFree(live->session.home));
    }

    // A write batch stops at the first error code, gives the lease back and never sends the rest.
    void writeBatchStopsAtAnErrorCode()
    {
        QVERIFY(openLivePage([](HartSimDeviceConfig& device) { device.writeProtectCode = 1; }));
        DdDevicePage& page = *live->page;

        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [](QWidget* dialog) {
                const QString text = ModalDialogAnswerer::visibleText(dialog);
                QVERIFY(text.contains(QStringLiteral("CMD 35 · 原始载荷：0x2043480000C1200000")));
            },
            ModalDialogAnswerer::clickButton(QStringLiteral("确认执行"))));
        page.startMenuBatch({request(page, 35, rangePayload(200, -10)), request(page, 35, rangePayload(300, -20))}, true);
        QVERIFY(answerer.waitUntilAnswered());

        const QString summary = QStringLiteral("一键写入终止：完成 0/2 条命令。");
        QTRY_VERIFY(logHas(&page, summary));
        const QString stop = QStringLiteral("CMD 35 返回 %1，已停止后续写入。").arg(hartResponseStatusText(7));
        QVERIFY(logHas(&page, stop));
        QCOMPARE(logColour(&page, stop), kErrorColour);
        QCOMPARE(logColour(&page, summary), kErrorColour);
        QCOMPARE(live->session.simulator->requestCommands().count(35), 1);
        QVERIFY(leaseIsFree(live->session.home));
        QTest::qWait(250);
        QCOMPARE(live->session.simulator->requestCommands().count(35), 1);
    }

    // The one confirmation of a write batch spells out the commands and payload lines of an
    // ordinary batch; one of many commands names the first 50 commands and 200 lines and counts
    // the rest.
    void confirmationOfAWriteBatch_data()
    {
        QTest::addColumn<int>("commands");
        QTest::newRow("two writes") << 2;
        QTest::newRow("sixty writes") << 60;
    }

    void confirmationOfAWriteBatch()
    {
        QFETCH(int, commands);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        QList<DdMenuCommandRequest> requests;
        for (int i = 0; i < commands; ++i)
            requests.append(request(page, 35, rangePayload(float(100 + i), 0)));

        ModalDialogAnswerer answerer;
        QString text;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&text](QWidget* dialog) { text = ModalDialogAnswerer::visibleText(dialog); },
            ModalDialogAnswerer::clickButton(QStringLiteral("取消"))));
        page.startMenuBatch(requests, true);
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(logHas(&page, QStringLiteral("批量操作已取消：未通过操作确认。")));

        // Each command gives its payload line and one line per field.
        const int perCommand = 1 + int(describeHartRequestPayload(requests.first().command, requests.first().payload).size());
        const int lineBound = 200;
        const int whole = qMin(commands, lineBound / perCommand);
        const int started = qMin(commands, (lineBound + perCommand - 1) / perCommand);
        QCOMPARE(int(text.count(QStringLiteral("CMD 35 · 原始载荷："))), started);
        QStringList names;
        for (int i = 0; i < qMin(commands, 50); ++i)
            names.append(QStringLiteral("CMD 35"));
        const QString named = names.join(QStringLiteral("、"));
        if (commands <= 50) {
            QVERIFY(text.contains(named));
            QVERIFY(!text.contains(QStringLiteral("等共")));
            QVERIFY(!text.contains(QStringLiteral("未逐条列出")));
            QCOMPARE(whole, commands);
        } else {
            QVERIFY(text.contains(QStringLiteral("%1 等共 %2 条命令").arg(named).arg(commands)));
            QVERIFY(text.contains(QStringLiteral("另有 %1 条命令的载荷字段未逐条列出。").arg(commands - whole)));
        }
        QVERIFY(live->session.simulator->requestCommands().isEmpty());
        QVERIFY(leaseIsFree(live->session.home));
    }

    // Command 35 is proven by command 15 after its ACK; only the read-back is cached.
    void writeIsReadBackBeforeTheNextStep()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;

        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));
        page.startMenuBatch({request(page, 35, rangePayload(120, 4)), request(page, 1)}, true);
        QVERIFY(answerer.waitUntilAnswered());

        QTRY_VERIFY(logHas(&page, QStringLiteral("一键写入完成：完成 2/2 条命令。")));
        QCOMPARE(live->session.simulator->requestCommands(), (QList<int>{35, 15, 1}));
        QVERIFY(logHas(&page, QStringLiteral("批量 1/2：写入 ACK 已接受，独立回读 CMD 15。")));
        const QStringList lines = SessionPageDriver::logLines(&page);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.startsWith(QStringLiteral("CMD 35 写后回读通过："));
        }));
        QVERIFY(Access::responseTextCache(page).contains(15));
        QVERIFY(!Access::responseTextCache(page).contains(35));
        QVERIFY(Access::responseTextCache(page).contains(1));
        QCOMPARE(live->session.simulator->config().upperRangeValue, 120.0f);
        QVERIFY(leaseIsFree(live->session.home));
    }

    // Refusals before anything is confirmed, leased or sent.
    void refusedBeforeTheStart_data()
    {
        QTest::addColumn<QList<int>>("commands");
        QTest::addColumn<bool>("write");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QList<int>() << false << "该菜单没有可执行的批量命令。";
        QTest::newRow("calibration") << QList<int>{35, 45} << true
                                     << "批量操作已阻止：命令序列包含不可批量执行的“校准/调整”操作。";
        QTest::newRow("DD-only write") << QList<int>{140} << true
                                       << "批量操作已阻止：命令序列包含不可批量执行的“未知或不可逆操作”操作。";
        QTest::newRow("write in a read batch") << QList<int>{1, 35} << false
                                               << "批量读取已阻止：请求集合中混入了非只读命令。";
    }

    void refusedBeforeTheStart()
    {
        QFETCH(QList<int>, commands);
        QFETCH(bool, write);
        QFETCH(QString, message);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::reject());

        QList<DdMenuCommandRequest> requests;
        for (int number : commands)
            requests.append(request(page, number, number == 35 ? rangePayload(1, 0) : QByteArray()));
        page.startMenuBatch(requests, write);
        QVERIFY(logHas(&page, message));
        QCOMPARE(logColour(&page, message), kErrorColour);
        QCOMPARE(answerer.answeredCount(), 0);
        QVERIFY(!Access::batchRunning(page));
        QVERIFY(leaseIsFree(live->session.home));
        QTest::qWait(50);
        QVERIFY(live->session.simulator->requestCommands().isEmpty());
    }

    // A write batch with only read-only commands needs no confirmation; the gate refuses a batch
    // without an identity.
    void readOnlyWriteBatchAndTheGate()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::reject());
        page.startMenuBatch({request(page, 1)}, true);
        QTRY_VERIFY(logHas(&page, QStringLiteral("一键写入完成：完成 1/1 条命令。")));
        QCOMPARE(answerer.answeredCount(), 0);

        pollingAddressCombo(live->session.home)->setCurrentIndex(2);
        page.startMenuBatch({request(page, 1)}, false);
        QVERIFY(logHas(&page, QStringLiteral("批量操作已阻止：尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览")));
    }

    // The identity changes while the one confirmation is open: nothing is leased or sent.
    void identityChangeWhileConfirming()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        ModalDialogAnswerer answerer;
        answerer.answer(loseIdentityThenConfirm());
        page.startMenuBatch({request(page, 35, rangePayload(120, 4))}, true);
        QVERIFY(answerer.waitUntilAnswered());

        const QString refusal = QStringLiteral("批量操作已阻止：确认期间在线设备身份发生变化。");
        QVERIFY(logHas(&page, refusal));
        QCOMPARE(logColour(&page, refusal), kErrorColour);
        QCOMPARE(Access::leaseId(page), quint64(0));
        QVERIFY(!Access::batchRunning(page));
        QVERIFY(leaseIsFree(live->session.home));
        QTest::qWait(50);
        QCOMPARE(live->session.simulator->requestCommands().count(35), 0);
    }

    // A frame the batch cannot use ends it: nothing else would ever end the wait. (The session's
    // own matching never completes a transaction with such a frame; here the queue is bypassed.)
    void unusableFrameEndsTheBatch()
    {
        HartDeviceSimulator simulator;
        QVERIFY(simulator.start());
        auto* home = new SteeredHomePage;
        home->unqueued = true;
        QVERIFY(connectSession(home, simulator.slavePath()));
        {
            QTemporaryDir directory;
            DdDevicePage page(writePackage(directory, ddWorkspaceSendingPackage()), home);
            page.startMenuBatch({request(page, 15), request(page, 1)}, false);
            QCOMPARE(Access::batchTransactionId(page), quint64(9001));
            QVERIFY(!leaseIsFree(home));
            Access::handleTransactionCompleted(page, 9001,
                                               hartTestResponse(16, QByteArray::fromHex("0000") + QByteArray(3, '\0')));
            const QString stop = QStringLiteral("批量操作收到无效或不匹配的 CMD 15 ACK，已停止后续命令。");
            QVERIFY(logHas(&page, stop));
            QCOMPARE(logColour(&page, stop), kErrorColour);
            QVERIFY(logHas(&page, QStringLiteral("一键读取终止：完成 0/2 条命令。")));
            QVERIFY(!Access::batchRunning(page));
            QVERIFY(leaseIsFree(home));
            QTest::qWait(150);
            QCOMPARE(home->unqueuedCommands, QList<int>{15});
        }
        delete home;
    }
};

QTEST_MAIN(TestDdDevicePageBatch)
#include "test_dd_device_page_batch.moc"
