// One-click menu batches of the DD workspace page that fail, against the simulated device through
// a real HomePage: a write batch whose write or read-back times out, fails or cannot be sent stops
// there, and an identity change ends a batch whose step is on the line or which waits in its
// pause between two steps. A stopped batch gives its lease back and sends nothing more.

#include "dd_device_page_test_access.h"
#include "hart_test_frames.h"
#include "live_page_test_case.h"
#include "modal_dialog_answerer.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace DdPageTest;
using Access = DdDevicePageTestAccess;

namespace {

const QString kErrorColour = QStringLiteral("#c42b1c");
const QString kIdentityLost = QStringLiteral("在线设备身份已失效或切换，已取消该 DD 页面尚未完成的操作。");

// What goes wrong with the command a write batch has on the line.
enum class Trouble {
    Silence,        // the device does not answer
    PortClosed,     // the port closes while the command waits for its answer
    SendRefused,    // the session turns the command away with a text
};

QStringList linesStartingWith(QWidget* page, const QString& prefix)
{
    QStringList found;
    for (const QString& line : SessionPageDriver::logLines(page)) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

DdMenuCommandRequest request(const DdDevicePage& page, int number, const QByteArray& payload = QByteArray())
{
    const HartCommandDefinition command = page.findCommandByNumber(number, QString());
    return DdMenuCommandRequest{command, payload.isEmpty() ? command.defaultPayload : payload};
}

// Command 35's payload: units code 32 (degrees Celsius), upper and lower range value.
QByteArray rangePayload(float upper, float lower)
{
    return QByteArray::fromHex("20") + floatBytes(upper) + floatBytes(lower);
}

}  // namespace

Q_DECLARE_METATYPE(Trouble)

class TestDdBatchFailures : public LivePageTestCase
{
    Q_OBJECT

private:
    // Makes the identity go and come back, as a session page does when the device is found again;
    // the port and the address stay as they are.
    void loseTheIdentityAndFindItAgain() const
    {
        HomePage* home = live->session.home;
        const HartOnlineDeviceIdentity identity = home->onlineDeviceIdentity();
        emit home->onlineDeviceIdentityChanged(HartOnlineDeviceIdentity());
        emit home->onlineDeviceIdentityChanged(identity);
    }

private slots:
    // A write batch of a range write and a read stops at the write (or its read-back) that times
    // out, fails or cannot be sent; the read is never sent.
    void troubledWriteStopsTheBatch_data()
    {
        QTest::addColumn<int>("troubled");
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QList<int>>("requests");

        QTest::newRow("write times out") << 35 << Trouble::Silence << "CMD 35 响应超时，已停止后续写入。" << QList<int>{35};
        QTest::newRow("read-back times out") << 15 << Trouble::Silence << "CMD 15 响应超时，已停止后续写入。"
                                             << QList<int>{35, 15};
        QTest::newRow("write fails") << 35 << Trouble::PortClosed
                                     << "CMD 35 事务失败，已停止后续写入：HART 传输已断开" << QList<int>{35};
        QTest::newRow("read-back fails") << 15 << Trouble::PortClosed
                                         << "CMD 15 事务失败，已停止后续写入：HART 传输已断开" << QList<int>{35, 15};
        QTest::newRow("write refused") << 35 << Trouble::SendRefused << "发送失败，已停止后续写入。" << QList<int>{};
        QTest::newRow("read-back refused") << 15 << Trouble::SendRefused << "HART 事务队列已满（最多 128 条）"
                                           << QList<int>{35};
    }

    void troubledWriteStopsTheBatch()
    {
        QFETCH(int, troubled);
        QFETCH(Trouble, trouble);
        QFETCH(QString, stop);
        QFETCH(QList<int>, requests);
        QVERIFY(openSteeredLivePage());
        DdDevicePage& page = *live->page;
        HartDeviceSimulator& device = *live->session.simulator;
        const QString refusal = QStringLiteral("HART 事务队列已满（最多 128 条）");
        switch (trouble) {
        case Trouble::Silence:
            device.setFault(troubled, HartSimFault::silence());
            break;
        case Trouble::PortClosed:
            device.setFault(troubled, HartSimFault::silence());
            connect(&device, &HartDeviceSimulator::requestReceived, this, [this, troubled](int command) {
                if (command == troubled)
                    QTimer::singleShot(0, this, [this]() { closeSessionPort(); });
            });
            break;
        case Trouble::SendRefused:
            steered->refusedCommands.insert(troubled, refusal);
            break;
        }
        Access::handleCompletedFrame(page, hartTestResponse(1, QByteArray::fromHex("0000 20") + floatBytes(1.5f)));
        const auto cachedTexts = Access::responseTextCache(page);
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));

        page.startMenuBatch({request(page, 35, rangePayload(120, 4)), request(page, 1)}, true);
        QVERIFY(answerer.waitUntilAnswered());
        const QString summary = QStringLiteral("一键写入终止：完成 0/2 条命令。");
        QTRY_VERIFY_WITH_TIMEOUT(logHas(&page, summary), 5000);
        QCOMPARE(logCount(&page, stop), 1);
        QCOMPARE(logColour(&page, stop), kErrorColour);
        QCOMPARE(logColour(&page, summary), kErrorColour);
        if (trouble == Trouble::SendRefused && troubled == 35) {
            // The session's own text comes first.
            QCOMPARE(logCount(&page, refusal), 1);
            QCOMPARE(logColour(&page, refusal), kErrorColour);
        }
        QVERIFY(!Access::batchRunning(page));
        QCOMPARE(Access::batchTransactionId(page), quint64(0));
        QCOMPARE(Access::leaseId(page), quint64(0));
        QCOMPARE(steered->acquiredLeases.size(), 1);
        QCOMPARE(steered->releasedLeases, steered->acquiredLeases);
        QTest::qWait(250);
        QCOMPARE(device.requestCommands(), requests);
        QCOMPARE(linesStartingWith(&page, QStringLiteral("批量 2/2")), QStringList());
        QCOMPARE(linesStartingWith(&page, QStringLiteral("一键写入")), QStringList{summary});
        // A closed port loses the identity, which empties the caches; otherwise nothing of the
        // stopped write reaches them.
        if (trouble != Trouble::PortClosed) {
            QCOMPARE(Access::responseTextCache(page), cachedTexts);
            QVERIFY(leaseIsFree(live->session.home));
        }
        QCOMPARE(logCount(&page, kIdentityLost), 0);
    }

    // An identity change ends a read batch while its first step is on the line, or while it waits
    // in the pause before its second step: nothing more is sent, no summary follows and the lease
    // is free. The pacing timer that fires afterwards does nothing.
    void identityChangeEndsTheBatch_data()
    {
        QTest::addColumn<bool>("inThePause");
        QTest::addColumn<bool>("portClosed");

        QTest::newRow("step on the line") << false << false;
        QTest::newRow("in the pause") << true << false;
        QTest::newRow("port closed with the step on the line") << false << true;
    }

    void identityChangeEndsTheBatch()
    {
        QFETCH(bool, inThePause);
        QFETCH(bool, portClosed);
        QVERIFY(openSteeredLivePage());
        DdDevicePage& page = *live->page;
        HartDeviceSimulator& device = *live->session.simulator;
        HomePage* home = live->session.home;
        device.setFault(1, HartSimFault::lateAnswer(200));
        QSignalSpy failed(home, &HomePage::hartTransactionFailed);
        bool pendingWhenChanged = false;
        const auto change = [&]() {
            pendingWhenChanged = Access::batchTransactionId(page) != 0;
            if (portClosed)
                closeSessionPort();
            else
                loseTheIdentityAndFindItAgain();
        };
        if (inThePause) {
            connect(home, &HomePage::hartTransactionCompleted, this,
                    [&]() { QTimer::singleShot(0, this, change); });
        } else {
            connect(&device, &HartDeviceSimulator::requestReceived, this,
                    [&]() { QTimer::singleShot(0, this, change); });
        }

        page.startMenuBatch({request(page, 1), request(page, 48)}, false);
        QTRY_VERIFY(!Access::batchRunning(page));
        QCOMPARE(pendingWhenChanged, !inThePause);
        QCOMPARE(logCount(&page, kIdentityLost), 1);
        QCOMPARE(logColour(&page, kIdentityLost), kErrorColour);
        QCOMPARE(Access::leaseId(page), quint64(0));
        QCOMPARE(Access::batchTransactionId(page), quint64(0));
        QCOMPARE(steered->acquiredLeases.size(), 1);
        QCOMPARE(steered->releasedLeases, steered->acquiredLeases);
        if (!inThePause) {
            // The step on the line is cancelled; a closed port fails it first.
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(2).toString(),
                     portClosed ? QStringLiteral("HART 传输已断开") : QStringLiteral("在线设备身份已失效或切换"));
        }
        // A read batch counts a failed step and goes on, but the identity is gone before its pause ends.
        QCOMPARE(logCount(&page, QStringLiteral("CMD 1 读取事务失败：HART 传输已断开；继续下一条。")), portClosed ? 1 : 0);
        // Past the pause and the late answer: nothing follows.
        QTest::qWait(350);
        QCOMPARE(device.requestCommands(), QList<int>{1});
        QCOMPARE(linesStartingWith(&page, QStringLiteral("批量 2/2")), QStringList());
        QCOMPARE(linesStartingWith(&page, QStringLiteral("一键读取")), QStringList());
        QVERIFY(!Access::responseTextCache(page).contains(1));
        if (!portClosed)
            QVERIFY(leaseIsFree(home));
    }
};

QTEST_MAIN(TestDdBatchFailures)
#include "test_dd_batch_failures.moc"
