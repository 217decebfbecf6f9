// METHOD runs of the DD workspace page that fail, against the simulated device through a real
// HomePage: a step that times out, a transaction that fails, an answer the run cannot use, a
// read-back that differs or cannot be sent; the refusals before a run starts; the refusals of the
// page's send handler; and a run ended because the workspace page or the session page goes away.
// A failed run ends once, with its text, gives its lease back and sends nothing more.

#include "dd_catalog_test_access.h"
#include "dd_device_page_test_access.h"
#include "dd_method_interpreter.h"
#include "dd_workspace_packages.h"
#include "hart_test_frames.h"
#include "live_page_test_case.h"
#include "modal_dialog_answerer.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace DdPageTest;
using Access = DdDevicePageTestAccess;

namespace {

const QString kErrorColour = QStringLiteral("#c42b1c");
const QString kConfirm = QStringLiteral("确认执行");
const QString kIdentityLost = QStringLiteral("在线设备身份已失效或切换，已取消该 DD 页面尚未完成的操作。");

// What a test does to the session or the device while, or before, the run needs it.
enum class Provocation {
    None,
    SilentDevice,          // the run's command gets no answer
    PortClosedOnRequest,   // the port is closed as soon as the run's command reaches the device
    AlteredReadBack,       // the read-back answers other values than were written
    ReadBackRefused,       // the session turns the read-back away with a text
    ReadBackRefusedSilently,
    PortClosedBefore,      // the port is closed before the run starts
    LeaseHeldElsewhere,    // another holder has the session's lease
    LeaseRefusedSilently,  // the session turns the lease away without a text
};

DdMethodInterpreter* interpreterOf(DdDevicePage& page)
{
    return page.findChild<DdMethodInterpreter*>();
}

bool runEnded(const DdDevicePage& page)
{
    return Access::methodRunGeneration(page) == 0;
}

// Gives a METHOD of the page's catalog another body (statements inside the braces) and another
// list of commands.
void rewriteMethod(DdDevicePage& page, const QString& name, const QByteArray& statements, const QList<int>& listed)
{
    for (DdMethod& method : DdCatalogTestAccess::methods(Access::catalog(page))) {
        if (method.name == name) {
            method.body = QString::fromLatin1(ddFixtureMethodSourceText(statements));
            method.commandNumbers = listed;
        }
    }
}

bool selectMethod(DdDevicePage& page, const QString& name)
{
    return page.selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, name);
}

// A value for command 1 in the page's caches, so that a test can see them stay as they were.
void cacheAReading(DdDevicePage& page)
{
    Access::handleCompletedFrame(page, hartTestResponse(1, QByteArray::fromHex("0000 20") + floatBytes(1.5f)));
}

}  // namespace

Q_DECLARE_METATYPE(Provocation)

class TestDdMethodRunFailures : public LivePageTestCase
{
    Q_OBJECT

private:
    // The run ended once with `message` in the error colour, its lease was given back once, its
    // transaction is gone and the device got `requests` and nothing more.
    void verifyFailedOnce(const QSignalSpy& finished, const QString& message, const QList<int>& requests)
    {
        DdDevicePage& page = *live->page;
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(finished.at(0).at(1).toString(), message);
        QCOMPARE(logCount(&page, message), 1);
        QCOMPARE(logColour(&page, message), kErrorColour);
        QVERIFY(runEnded(page));
        QCOMPARE(Access::methodTransactionId(page), quint64(0));
        QCOMPARE(Access::leaseId(page), quint64(0));
        QCOMPARE(steered->releasedLeases, steered->acquiredLeases);
        QCOMPARE(steered->acquiredLeases.size(), 1);
        QTest::qWait(150);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(live->session.simulator->requestCommands(), requests);
    }

private slots:
    // A step the session or the device lets down ends the run with its text.
    void failedStepEndsTheRun_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Provocation>("provocation");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<int>>("requests");

        QTest::newRow("time-out") << "pv_method" << Provocation::SilentDevice << "等待 CMD 1 响应超时" << QList<int>{1};
        QTest::newRow("transaction failed") << "pv_method" << Provocation::PortClosedOnRequest
                                            << "CMD 1 事务失败：HART 传输已断开" << QList<int>{1};
        QTest::newRow("read-back differs")
            << "range_write_method" << Provocation::AlteredReadBack
            << "METHOD 写后回读失败：CMD 15 回读值与写入值不一致：期望 20 00 00 00 00 00 00 00 00，实际 20 FF 00 00 00 00 00 00 00。"
            << QList<int>{35, 15};
        QTest::newRow("read-back refused") << "range_write_method" << Provocation::ReadBackRefused
                                           << "HART 事务队列已满（最多 128 条）" << QList<int>{35};
        QTest::newRow("read-back refused without a text") << "range_write_method" << Provocation::ReadBackRefusedSilently
                                                          << "METHOD 独立回读发送失败" << QList<int>{35};
    }

    void failedStepEndsTheRun()
    {
        QFETCH(QString, method);
        QFETCH(Provocation, provocation);
        QFETCH(QString, message);
        QFETCH(QList<int>, requests);
        QVERIFY(openSteeredLivePage());
        DdDevicePage& page = *live->page;
        HartDeviceSimulator& device = *live->session.simulator;
        cacheAReading(page);
        const auto cachedTexts = Access::responseTextCache(page);
        const auto cachedValues = Access::variableValueCache(page);

        switch (provocation) {
        case Provocation::SilentDevice:
            device.setFault(1, HartSimFault::silence());
            break;
        case Provocation::PortClosedOnRequest:
            device.setFault(1, HartSimFault::silence());
            connect(&device, &HartDeviceSimulator::requestReceived, this,
                    [this](int) { QTimer::singleShot(0, this, [this]() { closeSessionPort(); }); });
            break;
        case Provocation::AlteredReadBack:
            device.setFault(15, HartSimFault::alteredPayloadByte(3));
            break;
        case Provocation::ReadBackRefused:
            steered->refusedCommands.insert(15, message);
            break;
        case Provocation::ReadBackRefusedSilently:
            steered->refusedCommands.insert(15, QString());
            break;
        default:
            QFAIL("not a provocation of a running step");
        }
        QSignalSpy finished(interpreterOf(page), &DdMethodInterpreter::finished);
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::clickButton(kConfirm));

        QVERIFY(selectMethod(page, method));
        page.runSelectedMethod();
        QTRY_VERIFY_WITH_TIMEOUT(runEnded(page), 6000);
        verifyFailedOnce(finished, message, requests);
        if (QTest::currentTestFailed())
            return;
        if (provocation != Provocation::PortClosedOnRequest) {
            // What the run read or wrote before it failed proves nothing: the caches stay as they
            // were (an identity change, as on a closed port, empties them anyway).
            QCOMPARE(Access::responseTextCache(page), cachedTexts);
            QCOMPARE(Access::variableValueCache(page), cachedValues);
            QVERIFY(leaseIsFree(live->session.home));
        }
        QCOMPARE(logCount(&page, kIdentityLost), 0);
    }

    // An answer the run cannot use ends it; a session page that does not queue lets the test hand
    // the page such an answer, which the session's own matching never completes a transaction with.
    void unusableAnswerEndsTheRun_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<HartFrame>("answer");
        QTest::addColumn<int>("expected");

        const QByteArray good = QByteArray::fromHex("0000 20") + floatBytes(1.5f);
        QTest::newRow("another command") << "pv_method" << hartTestResponse(2, good) << 1;
        QTest::newRow("bad check byte") << "pv_method" << hartTestResponse(1, good, true) << 1;
        QTest::newRow("one data byte") << "pv_method" << hartTestResponse(1, QByteArray::fromHex("00")) << 1;
        QTest::newRow("burst frame") << "pv_method" << hartTestResponse(1, good, false, 0x81) << 1;
        QTest::newRow("read-back of another command")
            << "range_write_method" << hartTestResponse(16, QByteArray::fromHex("0000 000000")) << 15;
    }

    void unusableAnswerEndsTheRun()
    {
        QFETCH(QString, method);
        QFETCH(HartFrame, answer);
        QFETCH(int, expected);
        QVERIFY(openSteeredLivePage());
        steered->unqueued = true;
        DdDevicePage& page = *live->page;
        QSignalSpy finished(interpreterOf(page), &DdMethodInterpreter::finished);
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::clickButton(kConfirm));

        QVERIFY(selectMethod(page, method));
        page.runSelectedMethod();
        QTRY_VERIFY(Access::methodTransactionId(page) != 0);
        if (expected == 15) {
            // The write's ACK is accepted; its read-back goes out next.
            const HartFrame ack = hartTestResponse(35, QByteArray::fromHex("0000 20") + floatBytes(0) + floatBytes(0));
            Access::handleTransactionCompleted(page, Access::methodTransactionId(page), ack);
            QTRY_COMPARE(steered->unqueuedCommands, (QList<int>{35, 15}));
        }
        const quint64 pending = Access::methodTransactionId(page);
        QVERIFY(pending != 0);
        Access::handleTransactionCompleted(page, pending, answer);

        verifyFailedOnce(finished, QStringLiteral("METHOD 收到无效或不匹配的 CMD %1 ACK").arg(expected), {});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(steered->unqueuedCommands, expected == 15 ? (QList<int>{35, 15}) : QList<int>{1});
        QVERIFY(!Access::responseTextCache(page).contains(expected));
        QVERIFY(leaseIsFree(live->session.home));
    }

    // Refusals before a run: nothing is confirmed, leased, started or sent.
    void refusedBeforeTheStart_data()
    {
        QTest::addColumn<QByteArray>("statements");
        QTest::addColumn<QList<int>>("listed");
        QTest::addColumn<Provocation>("provocation");
        QTest::addColumn<QString>("message");

        QTest::newRow("validation failed") << QByteArray("x *= 2;") << QList<int>{} << Provocation::None
                                           << "METHOD 安全校验未通过，已禁止真实发送：尚未支持语句：x *= 2";
        QTest::newRow("transport closed") << QByteArray() << QList<int>{} << Provocation::PortClosedBefore
                                          << "该方法会发送 HART 命令，请先建立共享会话。";
        QTest::newRow("no definition in the revision") << QByteArray("send(1);\nsend(77);") << QList<int>{1, 77}
                                                       << Provocation::None
                                                       << "METHOD 已阻止：CMD 77 没有同修订的可执行定义。";
        QTest::newRow("lease held elsewhere") << QByteArray() << QList<int>{} << Provocation::LeaseHeldElsewhere
                                              << "HART 会话正由“其他页面”独占";
        QTest::newRow("lease refused without a text") << QByteArray() << QList<int>{}
                                                      << Provocation::LeaseRefusedSilently
                                                      << "无法取得 HART 独占操作租约";
    }

    void refusedBeforeTheStart()
    {
        QFETCH(QByteArray, statements);
        QFETCH(QList<int>, listed);
        QFETCH(Provocation, provocation);
        QFETCH(QString, message);
        QVERIFY(openSteeredLivePage());
        DdDevicePage& page = *live->page;
        HomePage* home = live->session.home;
        if (!statements.isEmpty())
            rewriteMethod(page, QStringLiteral("pv_method"), statements, listed);
        quint64 otherLease = 0;
        switch (provocation) {
        case Provocation::None:
            break;
        case Provocation::PortClosedBefore:
            closeSessionPort();
            QVERIFY(!home->onlineDeviceIdentity().valid);
            break;
        case Provocation::LeaseHeldElsewhere: {
            QString error;
            otherLease = home->acquireCommunicationLease(QStringLiteral("其他页面"), &error);
            QVERIFY2(otherLease != 0, qPrintable(error));
            steered->acquiredLeases.clear();
            break;
        }
        case Provocation::LeaseRefusedSilently:
            steered->leaseRefusal = QString();
            break;
        default:
            QFAIL("not a provocation before the start");
        }
        cacheAReading(page);
        const auto cachedTexts = Access::responseTextCache(page);
        QSignalSpy finished(interpreterOf(page), &DdMethodInterpreter::finished);
        ModalDialogAnswerer answerer;
        answerer.setDefaultAnswer(ModalDialogAnswerer::clickButton(kConfirm));

        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QCOMPARE(logCount(&page, message), 1);
        QCOMPARE(logColour(&page, message), kErrorColour);
        QVERIFY(runEnded(page));
        QVERIFY(!interpreterOf(page)->isRunning());
        QVERIFY(Access::authorizedMethodCommands(page).isEmpty());
        QCOMPARE(Access::leaseId(page), quint64(0));
        QCOMPARE(answerer.answeredCount(), 0);
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
        QVERIFY(live->session.simulator->requestCommands().isEmpty());
        QVERIFY(steered->acquiredLeases.isEmpty());
        QCOMPARE(Access::responseTextCache(page), cachedTexts);
        if (otherLease != 0)
            QVERIFY(home->releaseCommunicationLease(otherLease));
        if (provocation != Provocation::PortClosedBefore) {
            steered->leaseRefusal.reset();
            QVERIFY(leaseIsFree(home));
        }
    }

    // The send handler refuses a request of a run that is no longer current, a second request while
    // one is pending, and one whose safety plan differs from the plan authorised at the start.
    // Only the handler's own checks stand between such a request and the device: the refused call
    // sends nothing and leaves the run's pending transaction alone.
    void sendHandlerRefusals_data()
    {
        QTest::addColumn<bool>("duringTheAcknowledgement");
        QTest::addColumn<bool>("loseTheIdentity");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QList<int>>("requests");

        QTest::newRow("transaction pending") << false << false << 1 << QString() << "METHOD 已有 HART 事务在等待响应"
                                             << QList<int>{1, 130};
        QTest::newRow("safety plan changed") << true << false << 130 << "write"
                                             << "METHOD CMD 130 的运行时安全计划与启动授权不一致" << QList<int>{1, 130};
        QTest::newRow("run no longer current") << true << true << 130 << QString() << "METHOD 所属在线设备会话已失效"
                                               << QList<int>{1};
    }

    void sendHandlerRefusals()
    {
        QFETCH(bool, duringTheAcknowledgement);
        QFETCH(bool, loseTheIdentity);
        QFETCH(int, command);
        QFETCH(QString, access);
        QFETCH(QString, message);
        QFETCH(QList<int>, requests);
        QVERIFY(openSteeredLivePage());
        DdDevicePage& page = *live->page;
        HartDeviceSimulator& device = *live->session.simulator;
        device.setFault(1, HartSimFault::lateAnswer(300));
        device.setCannedResponse(130, QByteArray::fromHex("820820820820"));
        rewriteMethod(page, QStringLiteral("pv_method"), "send(1);\nACKNOWLEDGE(\"Go on?\");\nsend(130);", {1, 130});

        HartCommandDefinition definition = page.findCommandByNumber(command, QString());
        QVERIFY(definition.sendable);
        if (!access.isEmpty())
            definition.access = access;
        int calls = 0;
        bool accepted = false;
        QString error;
        QList<quint64> pending;
        const auto callTheHandler = [&]() {
            ++calls;
            pending << Access::methodTransactionId(page);
            accepted = Access::sendMethodCommand(page, definition, QByteArray(), &error);
            pending << Access::methodTransactionId(page);
        };
        connect(&device, &HartDeviceSimulator::requestReceived, this, [&](int number) {
            if (number == 1 && !duringTheAcknowledgement)
                QTimer::singleShot(0, this, callTheHandler);
        });
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget*) {
                if (!duringTheAcknowledgement)
                    return;
                if (loseTheIdentity)
                    closeSessionPort();
                callTheHandler();
            },
            ModalDialogAnswerer::clickButton(QStringLiteral("继续"))));
        QSignalSpy finished(interpreterOf(page), &DdMethodInterpreter::finished);

        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(runEnded(page));
        QCOMPARE(calls, 1);
        QVERIFY(!accepted);
        QCOMPARE(error, message);
        // The run's own transaction, pending or not, is left as it was.
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending.at(1), pending.at(0));
        QCOMPARE(pending.at(0) != 0, !duringTheAcknowledgement);
        QTest::qWait(100);
        QCOMPARE(device.requestCommands(), requests);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), !loseTheIdentity);
        QCOMPARE(logCount(&page, kIdentityLost), loseTheIdentity ? 1 : 0);
        QCOMPARE(logCount(&page, QStringLiteral("方法 pv_method 执行完成")), loseTheIdentity ? 0 : 1);
        QCOMPARE(steered->acquiredLeases.size(), 1);
        QCOMPARE(steered->releasedLeases, steered->acquiredLeases);
        if (!loseTheIdentity)
            QVERIFY(leaseIsFree(live->session.home));
    }

    // A run that works too long between two requests ends with the bound's text and sends nothing
    // more. Its thousands of log lines reach the monitor whole and in order, the failure last.
    void workBoundEndsTheRun()
    {
        QVERIFY(openSteeredLivePage());
        DdDevicePage& page = *live->page;
        const QByteArray expression = "m" + QByteArray(" + 1").repeated(500);
        QByteArray statements = "send(1);\nm = 0;\n";
        for (int loop = 0; loop < 2; ++loop)
            statements += "n = 0; do { x = " + expression + "; _iassign(16385, m); m += 1; n += 1; } while (n < 4095);\n";
        rewriteMethod(page, QStringLiteral("pv_method"), statements + "send(1);", {1});
        QSignalSpy finished(interpreterOf(page), &DdMethodInterpreter::finished);

        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        const QString message = QStringLiteral("METHOD 连续运算超过安全上限 %1 步，已中止")
                                    .arg(DdMethodInterpreter::kWorkBetweenInteractions);
        verifyFailedOnce(finished, message, QList<int>{1});

        const QStringList lines = SessionPageDriver::logLines(&page);
        QCOMPARE(lines.last(), message);
        static const QRegularExpression written(QStringLiteral("^DD 待写integer变量 16385 := (\\d+)$"));
        const QRegularExpressionMatch last = written.match(lines.at(lines.size() - 2));
        QVERIFY(last.hasMatch());
        const int count = last.captured(1).toInt() + 1;
        QVERIFY2(count > 2000, qPrintable(last.captured(0)));
        for (int back = 1; back <= 1500; ++back) {
            QCOMPARE(lines.at(lines.size() - 1 - back),
                     QStringLiteral("DD 待写integer变量 16385 := %1").arg(count - back));
        }
    }

    // The workspace page goes while its run waits for an answer: the transaction is cancelled with
    // the page's text, the lease is given back, and the late answer reaches nobody.
    void workspacePageClosedDuringARun()
    {
        QVERIFY(openLivePage());
        live->session.simulator->setFault(1, HartSimFault::lateAnswer(200));
        HomePage* home = live->session.home;
        QSignalSpy failed(home, &HomePage::hartTransactionFailed);
        QVERIFY(selectMethod(*live->page, QStringLiteral("pv_method")));
        live->page->runSelectedMethod();
        const quint64 pending = Access::methodTransactionId(*live->page);
        QVERIFY(pending != 0);
        QTRY_COMPARE(live->session.simulator->requestCommands(), QList<int>{1});

        live->page.reset();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<quint64>(), pending);
        QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("DD 页面已关闭"));
        QVERIFY(leaseIsFree(home));
        QTest::qWait(300);
        QCOMPARE(live->session.simulator->requestCommands(), QList<int>{1});
        QVERIFY(leaseIsFree(home));
    }

    // The workspace page is deleted while a dialog of its run is open, from a timer of the
    // dialog's own event loop: the dialog goes with the page, once; a run under way ends with the
    // page's text and its interpreter goes after it; the lease is given back and nothing is sent.
    void workspacePageClosedWhileADialogIsOpen_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("answeredBefore"); // dialogs accepted before the one open at the deletion
        QTest::addColumn<bool>("runUnderWay");

        QTest::newRow("start confirmation") << "range_write_method" << 0 << false;
        QTest::newRow("payload confirmation") << "range_write_method" << 1 << true;
        QTest::newRow("list choice") << "select_method" << 0 << true;
        QTest::newRow("number input") << "count_input_method" << 0 << true;
        QTest::newRow("acknowledgement") << "count_input_method" << 1 << true;
    }

    void workspacePageClosedWhileADialogIsOpen()
    {
        QFETCH(QString, method);
        QFETCH(int, answeredBefore);
        QFETCH(bool, runUnderWay);
        QVERIFY(openLivePage());
        HomePage* home = live->session.home;
        QPointer<DdMethodInterpreter> interpreter = interpreterOf(*live->page);
        QSignalSpy finished(interpreter.data(), &DdMethodInterpreter::finished);
        ModalDialogAnswerer answerer;
        for (int i = 0; i < answeredBefore; ++i)
            answerer.answer(ModalDialogAnswerer::accept());
        QPointer<QWidget> openDialog;
        answerer.answer([&](QWidget* dialog) {
            openDialog = dialog;
            live->page.reset();
        });

        QVERIFY(selectMethod(*live->page, method));
        live->page->runSelectedMethod();
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(!live->page);
        QVERIFY(!openDialog);
        QCOMPARE(finished.count(), runUnderWay ? 1 : 0);
        if (runUnderWay) {
            QCOMPARE(finished.at(0).at(0).toBool(), false);
            QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("DD 页面已关闭"));
        }
        QTRY_VERIFY(!interpreter);
        QVERIFY(leaseIsFree(home));
        QTest::qWait(100);
        QVERIFY(live->session.simulator->requestCommands().isEmpty());
        QCOMPARE(finished.count(), runUnderWay ? 1 : 0);
    }

    // Two pages run METHODs on one session. B waits in its DELAY while A's acknowledgement is open;
    // B's acknowledgement then opens inside A's dialog, and page A is deleted from there. A's run
    // ends with the page's text; A's interpreter, whose step still waits under A's dialog, goes
    // only after that step has returned, and B's run goes on to its end.
    void pageClosedInsideTheDialogOfAnotherPage()
    {
        QVERIFY(openLivePage());
        QTemporaryDir otherDirectory;
        auto other = std::make_unique<DdDevicePage>(writePackage(otherDirectory, ddWorkspaceSendingPackage()),
                                                    live->session.home);
        const QString name = QStringLiteral("select_method");
        rewriteMethod(*live->page, name, "ACKNOWLEDGE(\"a\");", {});
        rewriteMethod(*other, name, "DELAY(1); ACKNOWLEDGE(\"b\");", {});
        QPointer<DdMethodInterpreter> interpreterA = interpreterOf(*live->page);
        QSignalSpy finishedA(interpreterA.data(), &DdMethodInterpreter::finished);
        QSignalSpy finishedB(interpreterOf(*other), &DdMethodInterpreter::finished);

        ModalDialogAnswerer answerer;
        QStringList texts;
        answerer.answer([&](QWidget* dialog) { texts.append(ModalDialogAnswerer::visibleText(dialog)); });
        answerer.answer([&](QWidget* dialog) {
            texts.append(ModalDialogAnswerer::visibleText(dialog));
            live->page.reset();
            QVERIFY(interpreterA);  // its step is still on the stack, under A's dialog
            QTimer::singleShot(0, dialog, [dialog]() { ModalDialogAnswerer::accept()(dialog); });
        });

        QVERIFY(selectMethod(*other, name));
        other->runSelectedMethod();
        QVERIFY(selectMethod(*live->page, name));
        live->page->runSelectedMethod();  // returns when A's dialog has gone with page A
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(!live->page);
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.at(0).contains(QLatin1String("a")));
        QCOMPARE(finishedA.count(), 1);
        QCOMPARE(finishedA.at(0).at(1).toString(), QStringLiteral("DD 页面已关闭"));
        QTRY_VERIFY(!interpreterA);
        QTRY_COMPARE(finishedB.count(), 1);
        QCOMPARE(finishedB.at(0).at(0).toBool(), true);
        QVERIFY(leaseIsFree(live->session.home));
    }

    // The session page goes while a run waits for an answer: the run ends with the session's text,
    // and the workspace keeps its tree and caches for browsing.
    void sessionPageClosedDuringARun()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        live->session.simulator->setFault(1, HartSimFault::silence());
        cacheAReading(page);
        const auto cachedTexts = Access::responseTextCache(page);
        const auto cachedValues = Access::variableValueCache(page);
        const QStringList treeBefore = outline(tree(&page));
        QSignalSpy finished(interpreterOf(page), &DdMethodInterpreter::finished);
        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QTRY_COMPARE(live->session.simulator->requestCommands(), QList<int>{1});

        delete live->session.home;
        const QString message = QStringLiteral("共享 HART 会话已关闭");
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(1).toString(), message);
        QCOMPARE(logCount(&page, message), 1);
        QCOMPARE(logColour(&page, message), kErrorColour);
        QVERIFY(runEnded(page));
        QCOMPARE(Access::leaseId(page), quint64(0));
        QCOMPARE(Access::methodTransactionId(page), quint64(0));
        QCOMPARE(outline(tree(&page)), treeBefore);
        QCOMPARE(Access::responseTextCache(page), cachedTexts);
        QCOMPARE(Access::variableValueCache(page), cachedValues);

        // Without a session nothing can be sent any more.
        QVERIFY(selectMethod(page, QStringLiteral("pv_method")));
        page.runSelectedMethod();
        QCOMPARE(logCount(&page, QStringLiteral("该方法会发送 HART 命令，请先建立共享会话。")), 1);
        QCOMPARE(finished.count(), 1);
    }
};

QTEST_MAIN(TestDdMethodRunFailures)
#include "test_dd_method_run_failures.moc"
