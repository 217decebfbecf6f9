// Guarded execution: refusals in their order, the ACK check, read-back verification, identity
// changes, leases and teardown. A scripted page (the session operations are virtual) drives the
// cases the real transaction service cannot produce; the rest runs end to end on a real page
// connected to the simulated device over a pseudo-terminal.

#include "hart_device_simulator.h"
#include "hart_operation_controller.h"
#include "hart_sim_frame_codec.h"
#include "hart_test_frames.h"
#include "home_page.h"
#include "modal_dialog_answerer.h"
#include "scripted_home_page.h"
#include "session_page_driver.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Records the controller's signals in one ordered list.
class ControllerRecorder : public QObject
{
public:
    // Turns the controller's signals into short strings, so a test can compare a whole run, order
    // included, with a list. The lambdas have the recorder as context object, so the connections
    // end when it is destroyed, and the class needs no Q_OBJECT because it declares no signals or
    // slots.
    explicit ControllerRecorder(HartOperationController* controller)
    {
        connect(controller, &HartOperationController::transactionSubmitted, this,
                [this](quint64 id, int command, const QByteArray& frame, const QString& label, bool readBack) {
                    // Kept in step with the "submitted" events: entry 0 is the command itself, and
                    // a read-back, if there is one, comes after it.
                    frames << frame;
                    // A bool printed through arg gives 0 or 1, so the last field reads 1 for a
                    // read-back and 0 for the command the caller asked for.
                    events << QStringLiteral("submitted(%1,%2,%3,%4)").arg(id).arg(command).arg(label).arg(readBack);
                });
        connect(controller, &HartOperationController::operationFrameReceived, this,
                [this](quint64 id, int command, const HartFrame&, bool readBack, bool finalFrame) {
                    events << QStringLiteral("frame(%1,%2,%3,%4)").arg(id).arg(command).arg(readBack).arg(finalFrame);
                });
        connect(controller, &HartOperationController::operationStatusChanged, this,
                [this](quint64 id, const QString& message) { events << QStringLiteral("status(%1,%2)").arg(id).arg(message); });
        connect(controller, &HartOperationController::operationCompleted, this,
                [this](quint64 id, const QString& message) {
                    events << QStringLiteral("completed(%1,%2)").arg(id).arg(message);
                });
        connect(controller, &HartOperationController::operationFailed, this,
                [this](quint64 id, int command, const QString& message) {
                    events << QStringLiteral("failed(%1,%2,%3)").arg(id).arg(command).arg(message);
                });
    }

    // Looks at the last event alone, which is enough because completed or failed closes an
    // operation. The check for an empty list comes first, since last() must not be called on one.
    bool ended() const
    {
        return !events.isEmpty()
            && (events.last().startsWith(QLatin1String("completed")) || events.last().startsWith(QLatin1String("failed")));
    }

    QStringList events;
    QList<QByteArray> frames;
};

// A scripted page with a controller whose confirmations are all given, and its recorded signals.
struct ScriptedSession
{
    // The order of these members matters. Construction runs downwards, because the controller
    // needs the page and the recorder needs the controller; destruction runs upwards, so the
    // controller is torn down while the page still exists.
    ScriptedHomePage page;
    HartOperationController controller {&page, nullptr, nullptr};
    ControllerRecorder recorder {&controller};
    QString error;

    ScriptedSession()
    {
        // Replaces the dialogs by a consent given on the spot. A test can then call execute() for
        // a write without anything modal opening.
        controller.setConfirmationHandler(
            [](const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&) { return true; });
    }

    // Returns the operation number: 1 for the first accepted operation, 0 for a refusal, with the
    // reason left in error. It is not the transaction number, which starts at 100 on the scripted
    // page. The command catalogue is passed empty, and the read-back of CMD 17 by CMD 12 works
    // without it.
    quint64 execute(int command, const QByteArray& payload = QByteArray())
    {
        return controller.execute(builtInCommand(command), {}, payload, QStringLiteral("op"),
                                  QStringLiteral("CMD%1").arg(command), &error, false);
    }

    // The write's ACK, echoing its 24 data bytes.
    void acknowledgeMessageWrite(quint64 transactionId)
    {
        // The data field is 26 bytes long: two zero bytes for response code and device status,
        // then the 24 echoed ones. The signal is emitted directly, so the controller has judged
        // the ACK by the time this returns.
        emit page.hartTransactionCompleted(transactionId,
                                           hartTestResponse(17, QByteArray(2, '\0') + QByteArray(24, 'A')));
    }
};

// Finds the address selector by its contents: 64 entries, the first one labelled as address 0.
// Callers use the result directly, so a change to the page's entries or their wording has to be
// followed here.
QComboBox* pollingAddressCombo(QWidget* page)
{
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
        if (combo->count() == 64 && combo->itemText(0) == QStringLiteral("地址 0"))
            return combo;
    }
    return nullptr;
}

} // namespace

class TestHartOperationController : public QObject
{
    Q_OBJECT

private:
    // These fixtures serve the tests on a real page and stay null in the scripted ones. The page
    // is a plain heap object deleted in cleanup(), and the QPointer notices if it goes earlier.
    std::unique_ptr<HartDeviceSimulator> simulator;
    QPointer<CountingHomePage> page;
    std::unique_ptr<ModalDialogAnswerer> answerer;
    std::unique_ptr<HartOperationController> controller;
    std::unique_ptr<ControllerRecorder> recorder;

    // A real page connected to the simulator, with the device identified by the automatic probe,
    // and a controller of its own on it.
    bool connectRealPage()
    {
        // The simulator comes first because connecting needs its pseudo-terminal path. Controller
        // and recorder are in place before the connection is made, so the recorder sees the
        // controller's signals from the start.
        simulator = std::make_unique<HartDeviceSimulator>();
        QString error;
        if (!simulator->start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        page = new CountingHomePage;
        answerer = std::make_unique<ModalDialogAnswerer>();
        controller = std::make_unique<HartOperationController>(page, page, nullptr);
        recorder = std::make_unique<ControllerRecorder>(controller.get());
        if (!SessionPageDriver::connectTo(page, simulator->slavePath()))
            return false;
        // Being connected is not enough. A write needs a valid identity, which arrives later from
        // the automatic probe, so the event loop runs for up to five seconds until it is there.
        return QTest::qWaitFor([this]() { return page->onlineDeviceIdentity().valid; }, 5000);
    }

    // One built-in command through the controller, with the built-in catalogue for the read-back.
    quint64 run(int command, const QByteArray& payload, QString* error)
    {
        return controller->execute(builtInCommand(command), HartCommandRepository::builtInCommands(), payload,
                                   QStringLiteral("写入"), QStringLiteral("CMD%1").arg(command), error, false);
    }

private slots:
    // Qt Test calls this after each test function and data row, including those that used none of
    // the fixtures; resetting or deleting null does nothing. The recorder goes first so that
    // teardown signals are not recorded, then the controller while its page is alive, and the
    // simulator last, after the page that talks to it.
    void cleanup()
    {
        recorder.reset();
        controller.reset();
        answerer.reset();
        delete page;
        simulator.reset();
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("error");
        // The calls the page must have seen, in order. An acquire shows the label; a send shows
        // command, payload in hex, label, -1 and the lease; a cancel shows transaction and reason;
        // a release shows the lease. The scripted page grants lease 7, and 0 stands for no lease.
        QTest::addColumn<QStringList>("calls");

        // An empty call list means that the refusal came before the page was asked for anything.
        QTest::newRow("not sendable") << "unsendable" << 17 << "命令没有可验证的可执行定义。" << QStringList();
        QTest::newRow("no number") << "no number" << -1 << "命令没有可验证的可执行定义。" << QStringList();
        QTest::newRow("confirmation refused") << "refuse" << 17 << "用户取消或未通过操作确认，未发送命令。"
                                              << QStringList();
        QTest::newRow("page closed while confirming") << "close while confirming" << 17
                                                      << "确认期间 HART 会话已关闭，操作已取消。" << QStringList();
        QTest::newRow("identity changed while confirming")
            << "change while confirming" << 17 << "确认期间在线设备身份发生变化，操作已取消。" << QStringList();
        QTest::newRow("lease refused with the page's text")
            << "lease refused" << 17 << "HART 会话正由“DD 批量写入”独占" << QStringList {"acquire(写入)"};
        QTest::newRow("lease refused without a text")
            << "lease refused silently" << 17 << "无法取得 HART 独占操作租约。" << QStringList {"acquire(写入)"};
        // The lease was already granted when the change is noticed, so it has to be given back.
        // Leaving it out would keep the session locked for other users.
        QTest::newRow("identity changed while taking the lease")
            << "change while leasing" << 17 << "取得租约期间在线设备身份发生变化，操作已取消。"
            << QStringList {"acquire(写入)", "release(7)"};
        // A refused submission comes after the acquire, so the lease is released here too, and the
        // page's own text reaches the caller unchanged.
        QTest::newRow("submission refused with the page's text")
            << "send refused" << 17 << "未连接，仅生成帧。请先在通用设备页建立 HART 会话。"
            << QStringList {"acquire(写入)", "send(17,41,写入,-1,7)", "release(7)"};
        QTest::newRow("submission refused without a text")
            << "send refused silently" << 17 << "HART 命令提交失败。"
            << QStringList {"acquire(写入)", "send(17,41,写入,-1,7)", "release(7)"};
        // A read-only command takes no lease: it is sent with 0, and there is nothing to release
        // when the send is refused.
        QTest::newRow("read-only submission refused") << "send refused" << 3
                                                      << "未连接，仅生成帧。请先在通用设备页建立 HART 会话。"
                                                      << QStringList {"send(3,41,写入,-1,0)"};
        // No release follows, because the page that held the lease no longer exists.
        QTest::newRow("page closed while submitting") << "close while sending" << 17
                                                      << "提交期间 HART 会话已关闭，操作已取消。"
                                                      << QStringList {"acquire(写入)", "send(17,41,写入,-1,7)"};
        // Here the command is already on its way, so transaction 100 is cancelled first and the
        // lease released after it.
        QTest::newRow("identity changed while submitting")
            << "change while sending" << 17 << "提交期间在线设备身份发生变化，事务已取消。"
            << QStringList {"acquire(写入)", "send(17,41,写入,-1,7)", "cancel(100,提交期间在线设备身份发生变化)",
                            "release(7)"};
    }

    void refusals()
    {
        QFETCH(QString, scenario);
        QFETCH(int, command);
        QFETCH(QString, error);
        QFETCH(QStringList, calls);

        // Heap allocation lets a scenario delete the page in the middle of execute(), and the
        // QPointer shows afterwards whether it is still there.
        QPointer<ScriptedHomePage> scripted = new ScriptedHomePage;
        HartOperationController controller(scripted, nullptr, nullptr);
        ControllerRecorder recorder(&controller);
        // A row with number -1 borrows the definition of CMD 17 and then overwrites its number, so
        // the missing number is the one thing wrong with it.
        HartCommandDefinition definition = builtInCommand(command < 0 ? 17 : command);
        if (scenario == QLatin1String("unsendable"))
            definition.sendable = false;
        if (command < 0)
            definition.commandNumber = -1;
        bool asked = false;
        // Changes made in this handler fall between the question and the answer, the time in which
        // a real dialog would be open. That is why it can play the closing and the identity change
        // as well as the refusal.
        controller.setConfirmationHandler([&](const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&) {
            asked = true;
            if (scenario == QLatin1String("close while confirming"))
                delete scripted.data();
            if (scenario == QLatin1String("change while confirming"))
                scripted->changeIdentity();
            return scenario != QLatin1String("refuse");
        });
        // The prefix matches two scenarios, with and without a message from the page. The silent
        // one must lead to the controller's own general text. The "send refused" pair below works
        // the same way.
        if (scenario.startsWith(QLatin1String("lease refused"))) {
            scripted->leaseResult = 0;
            if (scenario == QLatin1String("lease refused"))
                scripted->leaseError = QStringLiteral("HART 会话正由“DD 批量写入”独占");
        }
        // Runs inside the page's acquire, so the identity differs by the time the controller gets
        // its lease.
        if (scenario == QLatin1String("change while leasing"))
            scripted->onAcquire = [&]() { scripted->changeIdentity(); };
        if (scenario.startsWith(QLatin1String("send refused"))) {
            scripted->sendResult = false;
            if (scenario == QLatin1String("send refused"))
                scripted->sendError = QStringLiteral("未连接，仅生成帧。请先在通用设备页建立 HART 会话。");
        }
        // Deletes the page from within its own send. The controller must look whether the page
        // still exists before it uses it again.
        if (scenario == QLatin1String("close while sending"))
            scripted->onSend = [&]() { delete scripted.data(); };
        if (scenario == QLatin1String("change while sending"))
            scripted->onSend = [&]() { scripted->changeIdentity(); };

        // Filled with leftover text to prove that execute() replaces whatever the string held
        // before.
        QString reason = QStringLiteral("stale");
        QCOMPARE(controller.execute(definition, {}, QByteArray::fromHex("41"), QStringLiteral("写入"),
                                    QStringLiteral("CMD17"), &reason, false),
                 quint64(0));
        QCOMPARE(reason, error);
        // An unusable definition is turned down before the question; the other scenarios get as
        // far as the handler. The read-only CMD 3 row is among them, so a custom handler is
        // consulted for read-only commands too.
        QCOMPARE(asked, definition.sendable && definition.commandNumber >= 0);
        // A refusal is reported through the return value and the error text alone. Not one signal
        // may appear, even where the command had been submitted and was cancelled again.
        QCOMPARE(recorder.events, QStringList());
        QVERIFY(!controller.hasActiveOperation());
        // The list of calls lives in the page, so it can be compared only while the page exists.
        // Rows that close the page are judged by the reason, the absence of events and the idle
        // controller.
        if (scripted)
            QCOMPARE(scripted->calls, calls);
        delete scripted.data();
    }

    void refusalsBeforeAnyDialog()
    {
        // A controller without a page must be constructible and refuse politely.
        HartOperationController orphan(nullptr, nullptr, nullptr);
        QString error;
        QCOMPARE(orphan.execute(builtInCommand(3), {}, {}, QStringLiteral("x"), QStringLiteral("CMD3"), &error, false),
                 quint64(0));
        QCOMPARE(error, QStringLiteral("共享 HART 会话不可用。"));

        ScriptedHomePage scripted;
        HartOperationController controller(&scripted, nullptr, nullptr);
        int asked = 0;
        controller.setConfirmationHandler([&](const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&) {
            ++asked;
            return true;
        });
        QCOMPARE(controller.execute(builtInCommand(3), {}, {}, QStringLiteral("读"), QStringLiteral("CMD3"), &error, false),
                 quint64(1));
        // The string still held the orphan's refusal, so an accepted operation has to clear it.
        QVERIFY(error.isEmpty());
        QVERIFY(controller.hasActiveOperation());
        // CMD 3 is still waiting for its answer, so a second command is turned down although it is
        // a different one.
        QCOMPARE(controller.execute(builtInCommand(17), {}, QByteArray(24, 'A'), QStringLiteral("写"), QStringLiteral("CMD17"),
                                    &error, false),
                 quint64(0));
        QCOMPARE(error, QStringLiteral("已有 HART 操作正在等待完成。"));
        // Still one question: the busy check comes before the confirmation, so the user is not
        // asked about something that cannot run.
        QCOMPARE(asked, 1);
        QCOMPARE(scripted.calls, QStringList {QStringLiteral("send(3,,读,-1,0)")});
    }

    void confirmationContext()
    {
        ScriptedHomePage scripted;
        HartOperationController controller(&scripted, nullptr, nullptr);
        HartOperationConfirmationContext seen;
        HartExecutionSafetyPlan seenPlan;
        controller.setConfirmationHandler([&](const HartExecutionSafetyPlan& plan,
                                              const HartOperationConfirmationContext& context) {
            // Plan and context arrive as references, so they are copied for the checks after the
            // call. Returning false then ends the operation before the page is involved.
            seenPlan = plan;
            seen = context;
            return false;
        });
        const QByteArray payload = QByteArray::fromHex("40200000");
        QString error;
        // The last argument selects the dialog family. It must arrive in the context as
        // useKitDialogs, which is checked below.
        controller.execute(builtInCommand(34), {}, payload, QStringLiteral("阻尼"), QStringLiteral("CMD34"), &error, true);
        QCOMPARE(seen.operationLabel, QStringLiteral("阻尼"));
        QCOMPARE(seen.commandText, QStringLiteral("CMD 34 · %1").arg(builtInCommand(34).name));
        QCOMPARE(seen.confirmationTag, QStringLiteral("CMD34"));
        QCOMPARE(seen.requestPayload, payload);
        // The expected lines come from the same describing function, so this checks that command
        // and payload are handed on correctly and not how the lines are worded.
        QCOMPARE(seen.requestFieldLines, describeHartRequestPayload(builtInCommand(34), payload));
        QVERIFY(seen.identity == scripted.identity);
        QVERIFY(seen.useKitDialogs);
        // The plan already names the command that will check the write: CMD 34 is read back with
        // CMD 15.
        QCOMPARE(seenPlan.readBackCommand, 15);
    }

    void ackCheck_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<HartFrame>("frame");
        QTest::addColumn<QString>("outcome");

        // Seven bytes: two for response code and device status, both zero, then five bytes of
        // answer data.
        const QByteArray pv = QByteArray::fromHex("0000" "20" "41C80000");
        QTest::newRow("ACK") << 1 << hartTestResponse(1, pv) << "completed(1,CMD 1 读取完成。)";
        // Response code 8 is a warning in the HART protocol. The data still count, so the outcome
        // is the same as for code 0.
        QTest::newRow("warning code 8") << 1 << hartTestResponse(1, QByteArray::fromHex("0800" "20" "41C80000"))
                                        << "completed(1,CMD 1 读取完成。)";
        // The answer carries just the two status bytes, as is usual for an error. The code appears
        // in the message as two hex digits, 0X05.
        QTest::newRow("error code") << 1 << hartTestResponse(1, QByteArray::fromHex("0500"))
                                    << "failed(1,1,CMD 1 返回非成功响应 0X05)";
        // The transaction number fits but the frame answers CMD 2, so matching the number alone is
        // not enough to accept a frame.
        QTest::newRow("other command") << 1 << hartTestResponse(2, pv) << "failed(1,1,CMD 1 返回的 ACK 帧无效或不匹配。)";
        QTest::newRow("burst frame") << 1 << hartTestResponse(1, pv, false, 0x81) << "failed(1,1,CMD 1 返回的 ACK 帧无效或不匹配。)";
        // A copy of the accepted frame with its checksum flag turned off, so nothing but that flag
        // can be the cause of the refusal.
        HartFrame badCheck = hartTestResponse(1, pv);
        badCheck.checksumValid = false;
        QTest::newRow("bad check byte") << 1 << badCheck << "failed(1,1,CMD 1 返回的 ACK 帧无效或不匹配。)";
        // One byte is too short for response code plus device status. The length has to be checked
        // before the code is read, even though the byte itself is 00.
        QTest::newRow("one data byte") << 1 << hartTestResponse(1, QByteArray::fromHex("00"))
                                       << "failed(1,1,CMD 1 返回的 ACK 帧无效或不匹配。)";
        // CMD 40 has no read-back, so the ACK completes it, and the message says that the effect
        // itself is not proven.
        QTest::newRow("write without read-back")
            << 40 << hartTestResponse(40, QByteArray::fromHex("0000" "41400000"))
            << "completed(1,CMD 40 已执行；该高风险操作不存在可证明其效果的通用回读。)";
    }

    void ackCheck()
    {
        QFETCH(int, command);
        QFETCH(HartFrame, frame);
        QFETCH(QString, outcome);
        ScriptedSession session;
        QCOMPARE(session.execute(command, command == 40 ? QByteArray::fromHex("41400000") : QByteArray()), quint64(1));
        // Another transaction's answer is not this operation's.
        emit session.page.hartTransactionCompleted(99, frame);
        // The two events are "submitted" and the first status. Transaction 99 must add none.
        QCOMPARE(session.recorder.events.size(), 2);
        emit session.page.hartTransactionCompleted(100, frame);
        QCOMPARE(session.recorder.events.last(), outcome);
        QVERIFY(!session.controller.hasActiveOperation());
        // The high-risk command ran under lease 7 and has to return it on completion; the
        // read-only rows took no lease.
        if (command == 40)
            QCOMPARE(session.page.calls.last(), QStringLiteral("release(7)"));
        // A late duplicate is ignored.
        emit session.page.hartTransactionCompleted(100, frame);
        QCOMPARE(session.recorder.events.last(), outcome);
    }

    // Three operations in a row on one page, which numbers their transactions 100, 101 and 102.
    // Each ends in a different way, and events carrying another number must leave no trace in the
    // list.
    void transactionEventsOfThisController()
    {
        ScriptedSession session;
        QCOMPARE(session.execute(3), quint64(1));
        // The expected text shows the wait number, 1, and leaves out the 33.
        emit session.page.hartTransactionDelayed(100, 3, 33, 1);
        // Transaction 101 does not exist yet while operation 1 runs on 100. The same number ends
        // operation 2 a few lines below, so the match is made against the current transaction.
        emit session.page.hartTransactionTimedOut(101, 3);
        emit session.page.hartTransactionFailed(101, 3, QStringLiteral("其他事务"));
        // An empty reason is replaced by a general text with the command number. The failure of
        // 102 further down has a text, and that one is passed on as it is.
        emit session.page.hartTransactionFailed(100, 3, QString());
        QCOMPARE(session.execute(3), quint64(2));
        emit session.page.hartTransactionTimedOut(101, 3);
        QCOMPARE(session.execute(3), quint64(3));
        emit session.page.hartTransactionFailed(102, 3, QStringLiteral("HART 传输已断开"));
        QCOMPARE(session.recorder.events, (QStringList {
                                              QStringLiteral("submitted(1,3,op,0)"),
                                              QStringLiteral("status(1,已发送 CMD 3，等待设备 ACK)"),
                                              QStringLiteral("status(1,CMD 3 延迟响应处理中（第 1 次等待）)"),
                                              QStringLiteral("failed(1,3,CMD 3 通讯失败。)"),
                                              QStringLiteral("submitted(2,3,op,0)"),
                                              QStringLiteral("status(2,已发送 CMD 3，等待设备 ACK)"),
                                              QStringLiteral("failed(2,3,等待 CMD 3 响应超时。)"),
                                              QStringLiteral("submitted(3,3,op,0)"),
                                              QStringLiteral("status(3,已发送 CMD 3，等待设备 ACK)"),
                                              QStringLiteral("failed(3,3,HART 传输已断开)"),
                                          }));
    }

    void identityChangeSparesReadOnlyOperations()
    {
        ScriptedSession session;
        // Takes away the handler that agrees to everything. Together with the empty identity on
        // the next line, it shows that a read-only command needs neither consent nor a known
        // device.
        session.controller.setConfirmationHandler({});
        session.page.identity = HartOnlineDeviceIdentity();
        QCOMPARE(session.execute(3), quint64(1));
        session.page.changeIdentity();
        QVERIFY(session.controller.hasActiveOperation());
        // One send and nothing else: no cancel and no release came from the identity change.
        QCOMPARE(session.page.calls, QStringList {QStringLiteral("send(3,,op,-1,0)")});
    }

    void identityChangeCancelsAConfirmedOperation()
    {
        ScriptedSession session;
        QCOMPARE(session.execute(17, QByteArray(24, 'A')), quint64(1));
        // The same identity announced again changes nothing.
        emit session.page.onlineDeviceIdentityChanged(session.page.identity);
        QVERIFY(session.controller.hasActiveOperation());
        // This time the identity really differs. The consent was given for another device, so the
        // operation ends at once, before control returns to the test.
        session.page.changeIdentity();
        QVERIFY(!session.controller.hasActiveOperation());
        QCOMPARE(session.recorder.events.last(),
                 QStringLiteral("failed(1,17,在线设备身份在操作期间发生变化，操作已取消)"));
        // Skips the acquire and the send. The transaction is cancelled before the lease is given
        // back, so the lease is not freed while the command is still pending.
        QCOMPARE(session.page.calls.mid(2), (QStringList {
                                                 QStringLiteral("cancel(100,在线设备身份在操作期间发生变化，操作已取消)"),
                                                 QStringLiteral("release(7)"),
                                             }));
        // The late ACK of the cancelled write is ignored.
        const int events = int(session.recorder.events.size());
        session.acknowledgeMessageWrite(100);
        QCOMPARE(session.recorder.events.size(), events);
    }

    void readBackRunsOnTheNextTurnUnderTheSameLease()
    {
        ScriptedSession session;
        QCOMPARE(session.execute(17, QByteArray(24, 'A')), quint64(1));
        session.acknowledgeMessageWrite(100);
        // Still the acquire and the write. The ACK handler only schedules the read-back, which
        // goes out when the event loop runs again.
        QCOMPARE(session.page.calls.size(), 2);
        QVERIFY(session.controller.hasActiveOperation());
        // A second operation is refused in the gap before the read-back.
        QCOMPARE(session.execute(3), quint64(0));
        // Runs the event loop until the deferred read-back has been sent. It uses lease 7 again,
        // so nobody else can take the session between write and check.
        QTRY_COMPARE(session.page.calls.size(), 3);
        QCOMPARE(session.page.calls.last(), QStringLiteral("send(12,,写后回读 CMD 12,-1,7)"));
        // An identity change now ends it.
        session.page.changeIdentity();
        // The failure names CMD 17, the command the user confirmed, although the transaction being
        // cancelled is 101, the read-back.
        QCOMPARE(session.recorder.events.last(),
                 QStringLiteral("failed(1,17,在线设备身份在操作期间发生变化，操作已取消)"));
        QCOMPARE(session.page.calls.mid(3), (QStringList {
                                                 QStringLiteral("cancel(101,在线设备身份在操作期间发生变化，操作已取消)"),
                                                 QStringLiteral("release(7)"),
                                             }));
    }

    void cancelledBeforeTheReadBackSendsNothing()
    {
        ScriptedSession session;
        QCOMPARE(session.execute(17, QByteArray(24, 'A')), quint64(1));
        session.acknowledgeMessageWrite(100);
        // Falls into the gap in which the write is finished and the read-back is scheduled but not
        // yet sent.
        session.controller.cancelAll(QStringLiteral("DD 页面已关闭"));
        QCOMPARE(session.recorder.events.last(), QStringLiteral("failed(1,17,DD 页面已关闭)"));
        // Lets the scheduled step run. It must find its operation gone and send nothing.
        QTest::qWait(20);
        // There is no cancel in the list, because transaction 100 had already been answered; the
        // lease is all that is left to clear up.
        QCOMPARE(session.page.calls,
                 (QStringList {QStringLiteral("acquire(op)"),
                               QStringLiteral("send(17,%1,op,-1,7)").arg(QString::fromLatin1(QByteArray(24, 'A').toHex())),
                               QStringLiteral("release(7)")}));
    }

    // The identity is swapped without its signal (as when the page has not relayed it yet): the
    // controller's own comparisons at each step must catch it.
    void readBackStepFailures_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("failure");
        // The page's calls after the acquire. A release ends each list, so a failure at any of
        // these steps gives the lease back.
        QTest::addColumn<QStringList>("lastCalls");

        const QString write = QStringLiteral("send(17,%1,op,-1,7)").arg(QString::fromLatin1(QByteArray(24, 'A').toHex()));
        const QString readBack = QStringLiteral("send(12,,写后回读 CMD 12,-1,7)");
        // The write was acknowledged before the swap, so the failure carries 12, the number of the
        // step that could not be done, instead of 17.
        QTest::newRow("identity swapped before the ACK is judged")
            << "before ack" << "failed(1,17,在线设备身份在操作期间发生变化，结果已拒绝。)"
            << QStringList {write, QStringLiteral("release(7)")};
        QTest::newRow("identity swapped before the read-back")
            << "before read-back" << "failed(1,12,独立回读前在线设备身份发生变化，操作已取消。)"
            << QStringList {write, QStringLiteral("release(7)")};
        QTest::newRow("read-back refused without a text")
            << "read-back refused" << "failed(1,12,独立回读命令提交失败。)"
            << QStringList {write, readBack, QStringLiteral("release(7)")};
        // The read-back has left as transaction 101 when the change is noticed. It must be
        // cancelled, since its answer would come from a different device and could prove nothing
        // about the write.
        QTest::newRow("identity swapped while submitting the read-back")
            << "while submitting" << "failed(1,12,独立回读提交期间在线设备身份发生变化，结果已拒绝。)"
            << QStringList {write, readBack, QStringLiteral("cancel(101,独立回读提交期间在线设备身份发生变化)"),
                            QStringLiteral("release(7)")};
    }

    void readBackStepFailures()
    {
        QFETCH(QString, step);
        QFETCH(QString, failure);
        QFETCH(QStringList, lastCalls);

        ScriptedSession session;
        QCOMPARE(session.execute(17, QByteArray(24, 'A')), quint64(1));
        // Assigns the field directly instead of calling changeIdentity(), so the controller gets
        // no signal.
        const auto swapIdentity = [&session]() { session.page.identity = scriptedDeviceIdentity(0x654321); };
        // The place of each swap decides which comparison it meets. One made before the ACK is met
        // while the ACK is judged; those made after it take effect when the deferred read-back
        // runs.
        if (step == QLatin1String("before ack"))
            swapIdentity();
        session.acknowledgeMessageWrite(100);
        if (step == QLatin1String("before read-back"))
            swapIdentity();
        if (step == QLatin1String("read-back refused"))
            session.page.sendResult = false;
        // Set after the write has gone out, so the hook fires for the read-back and not for the
        // write.
        if (step == QLatin1String("while submitting"))
            session.page.onSend = swapIdentity;

        QTRY_VERIFY(session.recorder.ended());
        QCOMPARE(session.recorder.events.last(), failure);
        // Leaves time for a stray further call before the list is compared as a whole.
        QTest::qWait(20);
        QCOMPARE(session.page.calls.mid(1), lastCalls);
        QVERIFY(!session.controller.hasActiveOperation());
    }

    void destroyedPageDropsOperationsSilently()
    {
        auto* scripted = new ScriptedHomePage;
        HartOperationController controller(scripted, nullptr, nullptr);
        controller.setConfirmationHandler(
            [](const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&) { return true; });
        ControllerRecorder recorder(&controller);
        QString error;
        QCOMPARE(controller.execute(builtInCommand(17), {}, QByteArray(24, 'A'), QStringLiteral("op"), QStringLiteral("CMD17"),
                                    &error, false),
                 quint64(1));
        // Deletes the page while the write is waiting for its ACK.
        delete scripted;
        QVERIFY(!controller.hasActiveOperation());
        // Just "submitted" and the first status, with no failure: when the page itself goes, the
        // operation is dropped without a signal. Later calls get the same refusal as a controller
        // made without a page.
        QCOMPARE(recorder.events.size(), 2);
        QCOMPARE(controller.execute(builtInCommand(3), {}, {}, QStringLiteral("op"), QStringLiteral("CMD3"), &error, false),
                 quint64(0));
        QCOMPARE(error, QStringLiteral("共享 HART 会话不可用。"));
    }

    // End to end on the simulated device.

    void readOnlyCommandRunsWithoutDialogOrLease()
    {
        QVERIFY(connectRealPage());
        // A dialog that opened by mistake would be rejected and counted, and the count is compared
        // with 0 at the end.
        answerer->setDefaultAnswer(ModalDialogAnswerer::reject());
        // Without an identity as well: the editor change clears it, the stored long address stays.
        pollingAddressCombo(page)->setCurrentIndex(4);
        QVERIFY(!page->onlineDeviceIdentity().valid);
        QString error;
        QCOMPARE(run(3, {}, &error), quint64(1));
        QTRY_VERIFY(recorder->ended());
        QCOMPARE(recorder->events.last(), QStringLiteral("completed(1,CMD 3 读取完成。)"));
        QCOMPARE(answerer->answeredCount(), 0);
        QVERIFY(page->acquired.isEmpty());
    }

    void configurationWriteIsProvenByItsReadBack()
    {
        QVERIFY(connectRealPage());
        answerer->answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        // Drops the requests of the identification probe, so the list checked below starts with
        // the write.
        simulator->clearRequests();
        const QByteArray message(24, char(0x4D));
        QString error;
        QCOMPARE(run(17, message, &error), quint64(1));
        QVERIFY(error.isEmpty());
        QVERIFY(answerer->waitUntilAnswered());
        QTRY_VERIFY(recorder->ended());
        // One operation number runs through both steps. The frame of CMD 17 is marked as neither
        // read-back nor final, that of CMD 12 as both, so a listener knows that the ACK alone does
        // not finish the write.
        QCOMPARE(recorder->events, (QStringList {
                                       QStringLiteral("submitted(1,17,写入,0)"),
                                       QStringLiteral("status(1,已发送 CMD 17，等待设备 ACK)"),
                                       QStringLiteral("frame(1,17,0,0)"),
                                       QStringLiteral("status(1,CMD 17 ACK 已接受，正在执行独立回读 CMD 12)"),
                                       QStringLiteral("submitted(1,12,写后回读 CMD 12,1)"),
                                       QStringLiteral("frame(1,12,1,1)"),
                                       QStringLiteral("completed(1,标准 CMD 12 独立回读与写入值一致。)"),
                                   }));
        QCOMPARE(page->acquired.size(), 1);
        QVERIFY(page->acquired.first() != 0);
        // Equal lists mean that the one lease taken was released exactly once, so write and
        // read-back shared it.
        QCOMPARE(page->released, page->acquired);
        QCOMPARE(simulator->requestCommands(), (QList<int> {17, 12}));
        // The frame announced by the signal must be byte for byte what reached the device.
        QCOMPARE(recorder->frames.first(), simulator->requests().first().raw);
        // Looks at the simulated device itself, so success does not rest on the controller's own
        // word.
        QCOMPARE(simulator->config().message, message);
    }

    void readBackThatDiffersFailsTheWrite()
    {
        QVERIFY(connectRealPage());
        answerer->answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        // The write is stored normally, but the answer to CMD 12 is altered. Its first message
        // byte comes back as 0xBE, which is 0x41 with all bits inverted, and the other 23 stay
        // 0x41.
        simulator->setFault(12, HartSimFault::alteredPayload(1));
        QString error;
        QCOMPARE(run(17, QByteArray(24, char(0x41)), &error), quint64(1));
        QTRY_VERIFY(recorder->ended());
        // The failure carries the number of the read-back and shows both values in full, so the
        // user can see where they differ.
        QCOMPARE(recorder->events.last(),
                 QStringLiteral("failed(1,12,写后回读失败：CMD 12 回读值与写入值不一致：期望 %1，实际 %2。)")
                     .arg(bytesToHex(QByteArray(24, char(0x41))),
                          bytesToHex(QByteArray(1, char(0xBE)) + QByteArray(23, char(0x41)))));
        QCOMPARE(page->released, page->acquired);
    }

    void identityChangeWhileTheDialogIsOpenRefuses()
    {
        QVERIFY(connectRealPage());
        // Changes the address while the question is on the screen and then answers Yes. The
        // consent comes in, but for a device whose identity has meanwhile been cleared.
        answerer->answer(ModalDialogAnswerer::inspectThen(
            [this](QWidget*) { pollingAddressCombo(page)->setCurrentIndex(3); },
            ModalDialogAnswerer::clickButton(QStringLiteral("Yes"))));
        simulator->clearRequests();
        QString error;
        QCOMPARE(run(19, QByteArray::fromHex("00002A"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("确认期间在线设备身份发生变化，操作已取消。"));
        // The identity is compared again before the lease is requested, so none was taken. The
        // wait that follows gives a wrongly sent request time to reach the simulator.
        QVERIFY(page->acquired.isEmpty());
        QTest::qWait(50);
        QVERIFY(simulator->requests().isEmpty());
        QVERIFY(recorder->events.isEmpty());
    }

    void readBackTimeOutFailsWithTheReadBackNumber()
    {
        QVERIFY(connectRealPage());
        answerer->answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        // The device acknowledges CMD 19 but stays silent on CMD 16, which reads it back. An
        // accepted write without proof must count as failed.
        simulator->setFault(16, HartSimFault::silence());
        QString error;
        QCOMPARE(run(19, QByteArray::fromHex("00002A"), &error), quint64(1));
        // The failure appears only after the page's own response timeout has run out, so this step
        // takes longer than the others.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->ended(), 5000);
        QCOMPARE(recorder->events.last(), QStringLiteral("failed(1,16,等待 CMD 16 响应超时。)"));
        QCOMPARE(page->acquired.size(), 1);
        QCOMPARE(page->released, page->acquired);
    }

    void destroyingTheControllerFailsThePendingOperation()
    {
        QVERIFY(connectRealPage());
        answerer->answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        // Without an answer to CMD 17 the operation is certain to be pending when the controller
        // goes.
        simulator->setFault(17, HartSimFault::silence());
        QSignalSpy failedRelays(page.data(), &HomePage::hartTransactionFailed);
        QString error;
        QCOMPARE(run(17, QByteArray(24, char(0x41)), &error), quint64(1));
        // Waits until the request has reached the device, so that a transaction in progress is
        // torn down and not one still queued.
        QTRY_COMPARE(simulator->requestCommands().count(17), 1);
        // The recorder outlives the controller here, unlike in cleanup() where it goes first. That
        // is how the failure emitted during destruction can be seen.
        controller.reset();
        QCOMPARE(recorder->events.last(), QStringLiteral("failed(1,17,操作控制器已关闭)"));
        // The page reports the cancelled transaction once, with the controller's reason as its
        // third argument. Other listeners on the page therefore learn why it ended.
        QCOMPARE(failedRelays.size(), 1);
        QCOMPARE(failedRelays.first().at(2).toString(), QStringLiteral("操作控制器已关闭"));
        QCOMPARE(page->released, page->acquired);
        // The session is free again.
        QVERIFY(page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, nullptr, -1, 0));
    }
};

// Supplies main with a QApplication, which the pages and dialogs need, and runs the private slots
// as tests; connectRealPage() and run() are outside that section and serve as helpers.
QTEST_MAIN(TestHartOperationController)
#include "test_hart_operation_controller.moc"
