// Single DD commands of the workspace page and its two value caches, against the simulated device
// through a real HomePage: what a read leaves in the caches, what a write leaves (only its
// verified read-back), which responses are never remembered, the command lookups the other parts
// share, the direct send of a command row, and the raw submission's refusals.

#include "dd_device_page_test_access.h"
#include "live_page_test_case.h"
#include "dd_menu_form_widget.h"
#include "dd_workspace_packages.h"
#include "hart_operation_controller.h"
#include "hart_test_frames.h"
#include "modal_dialog_answerer.h"
#include "pivot.h"
#include "widget_lookup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtEndian>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <algorithm>

using namespace DdPageTest;
using Access = DdDevicePageTestAccess;

namespace {

const QString kErrorColour = QStringLiteral("#c42b1c");
// Item identifiers of the workspace packages.
constexpr quint32 kPvId = 16384;
constexpr quint32 kPvUnitId = 16385;


// "name=text" per entry, sorted.
QStringList cacheEntries(const QHash<QString, QString>& table)
{
    QStringList entries;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        entries.append(it.key() + QLatin1Char('=') + it.value());
    entries.sort();
    return entries;
}

// The tree-command index of the command row with that DD name in the command library.
int commandRow(DdDevicePage* page, const QString& ddName)
{
    page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
    QTreeWidget* view = tree(page);
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        if ((*it)->data(0, DdTreeRole::Kind).toString() == QLatin1String("command")
            && (*it)->data(0, DdTreeRole::DdText).toString() == ddName)
            return (*it)->data(0, DdTreeRole::CommandIndex).toInt();
    }
    return -1;
}

// The card of a variable on the menu form as it is now: the card in the form's column that shows
// the variable's raw name.
QWidget* menuCard(DdMenuFormWidget* form, const QString& name)
{
    QLayout* column = form->layout();
    for (int i = 0; i < column->count(); ++i) {
        QWidget* card = column->itemAt(i)->widget();
        if (!card)
            continue;
        for (QLabel* label : card->findChildren<QLabel*>()) {
            if (label->text() == name && label->toolTip() == QStringLiteral("DD 原始变量名"))
                return card;
        }
    }
    return nullptr;
}

QLineEdit* menuEditor(DdMenuFormWidget* form, const QString& name)
{
    QWidget* card = menuCard(form, name);
    return card ? card->findChild<QLineEdit*>() : nullptr;
}

// Types the text over what the variable's editor holds, as the user does.
void typeOnMenuForm(DdMenuFormWidget* form, const QString& name, const QString& text)
{
    QLineEdit* editor = menuEditor(form, name);
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QCOMPARE(editor->text(), text);
}

void clickMenuRead(DdMenuFormWidget* form, const QString& name)
{
    QWidget* card = menuCard(form, name);
    QVERIFY(card);
    QAbstractButton* read = findChildWithText<QAbstractButton>(card, QStringLiteral("读取"));
    QVERIFY(read && read->isEnabled());
    read->click();
}

// A page whose submissions can be made to coincide with a change of the online identity.
class IdentityFlippingHomePage : public HomePage
{
public:
    bool flipOnSend = false;

    bool sendPageCommand(int command, const QByteArray& payload, const QString& label, QByteArray* frameOut,
                         QString* error, quint64* transactionIdOut, int timeoutMs, quint64 leaseId) override
    {
        const bool accepted = HomePage::sendPageCommand(command, payload, label, frameOut, error, transactionIdOut,
                                                        timeoutMs, leaseId);
        if (flipOnSend) {
            flipOnSend = false;
            emit onlineDeviceIdentityChanged(HartOnlineDeviceIdentity());
        }
        return accepted;
    }
    bool cancelPageCommand(quint64 transactionId, const QString& reason) override
    {
        cancelled.append(QStringLiteral("%1:%2").arg(transactionId).arg(reason));
        return HomePage::cancelPageCommand(transactionId, reason);
    }
    QStringList cancelled;
};

}  // namespace

class TestDdDevicePageSend : public LivePageTestCase
{
    Q_OBJECT

private slots:
    // The whole road of a read: the page's controller sends command 1 to the device, and its
    // final frame fills both caches in the execution revision.
    void readFillsBothCaches()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;

        const HartCommandDefinition read = page.findCommandByNumber(1, QString());
        QVERIFY(read.sendable);
        QVERIFY(page.sendCommandDefinition(read, read.defaultPayload));
        QTRY_VERIFY(Access::responseTextCache(page).contains(1));
        QCOMPARE(cacheEntries(Access::responseTextCache(page).value(1)),
                 (QStringList{QStringLiteral("pv=25"), QStringLiteral("pv_unit=32")}));
        QCOMPARE(Access::variableValueCache(page).value(kPvId), 25.0);
        QCOMPARE(Access::variableValueCache(page).value(kPvUnitId), 32.0);
        QCOMPARE(live->session.simulator->requestCommands().count(1), 1);

        // A new identity empties both caches.
        emit live->session.home->onlineDeviceIdentityChanged(HartOnlineDeviceIdentity());
        QVERIFY(Access::responseTextCache(page).isEmpty());
        QVERIFY(Access::variableValueCache(page).isEmpty());
    }

    // The menu form's read button reads a variable through its DD command; the form then shows
    // the value from the cache.
    void menuFormReadShowsTheValue()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        page.showRootMenuDialog();
        auto* form = page.findChild<DdMenuFormWidget*>();
        QVERIFY(form);
        const auto valueLines = [form]() {
            QStringList lines;
            for (QLabel* label : form->findChildren<QLabel*>()) {
                if (label->text().startsWith(QStringLiteral("当前：")))
                    lines.append(label->text());
            }
            return lines;
        };
        QTRY_VERIFY(!form->findChildren<QAbstractButton*>().isEmpty());
        QAbstractButton* read = nullptr;
        for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("读取") && button->isEnabled())
                read = button;
        }
        QVERIFY(read);
        QVERIFY(valueLines().isEmpty());
        read->click();
        QTRY_VERIFY(Access::responseTextCache(page).contains(1));
        QTRY_VERIFY(valueLines().contains(QStringLiteral("当前：25")));
        QCOMPARE(live->session.simulator->requestCommands().count(1), 1);
    }

    // A read or a profile change redraws the menu form from the caches: what the user typed into
    // other cards stays, while the variable that the read supplied shows the value read. Another
    // device starts from the caches again.
    void typedValuesSurviveAReadOfAnotherVariable()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("sending_menu")));
        auto* form = page.findChild<DdMenuFormWidget*>();
        QVERIFY(form);
        QVERIFY(menuEditor(form, QStringLiteral("range_upper")));
        const QString upperDefault = menuEditor(form, QStringLiteral("range_upper"))->text();
        const QString currentDefault = menuEditor(form, QStringLiteral("loop_current"))->text();
        QVERIFY(upperDefault != QStringLiteral("42") && upperDefault != QStringLiteral("80"));

        typeOnMenuForm(form, QStringLiteral("range_upper"), QStringLiteral("42"));
        typeOnMenuForm(form, QStringLiteral("loop_current"), QStringLiteral("7.5"));
        clickMenuRead(form, QStringLiteral("pv"));  // command 1: pv_unit and pv
        QTRY_VERIFY(Access::responseTextCache(page).contains(1));  // the form is redrawn with it
        QVERIFY(findChildWithText<QLabel>(menuCard(form, QStringLiteral("pv")), QStringLiteral("当前：25")));
        QCOMPARE(menuEditor(form, QStringLiteral("range_upper"))->text(), QStringLiteral("42"));
        QCOMPARE(menuEditor(form, QStringLiteral("loop_current"))->text(), QStringLiteral("7.5"));
        // So does the redraw after a profile change.
        QWidget* before = menuCard(form, QStringLiteral("range_upper"));
        emit live->session.home->deviceProfileChanged(live->session.home->deviceProfile());
        QVERIFY(menuCard(form, QStringLiteral("range_upper")) != before);
        QCOMPARE(menuEditor(form, QStringLiteral("range_upper"))->text(), QStringLiteral("42"));
        QCOMPARE(menuEditor(form, QStringLiteral("loop_current"))->text(), QStringLiteral("7.5"));

        // Reading the variable typed into: the value read wins; the other typed value stays.
        live->session.simulator->setCannedResponse(15, QByteArray::fromHex("21") + floatBytes(80.0f) + floatBytes(5.0f));
        clickMenuRead(form, QStringLiteral("range_upper"));  // command 15: pv_unit, range_upper, range_lower
        QTRY_COMPARE(menuEditor(form, QStringLiteral("range_upper"))->text(), QStringLiteral("80"));
        QCOMPARE(menuEditor(form, QStringLiteral("loop_current"))->text(), QStringLiteral("7.5"));
        QCOMPARE(live->session.simulator->requestCommands(), (QList<int>{1, 15}));

        // Another device: the form starts from the (now empty) caches.
        typeOnMenuForm(form, QStringLiteral("range_upper"), QStringLiteral("43"));
        emit live->session.home->onlineDeviceIdentityChanged(HartOnlineDeviceIdentity());
        QVERIFY(page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("sending_menu")));
        QCOMPARE(menuEditor(form, QStringLiteral("range_upper"))->text(), upperDefault);
        QCOMPARE(menuEditor(form, QStringLiteral("loop_current"))->text(), currentDefault);
    }

    // "用上次读值填充" copies the paired read's cached values into the write's request editors.
    void fillFromTheLastRead()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
        const HartCommandDefinition write = page.findCommandByNumber(35, QString());
        QVERIFY(page.selectTreeObject(QStringLiteral("command"), DdTreeRole::CommandId, write.id));
        Access::handleCompletedFrame(page, hartTestResponse(15, QByteArray::fromHex("0000 21") + floatBytes(80.0f)
                                                                    + floatBytes(5.0f)));
        QAbstractButton* fill = nullptr;
        for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
            if (button->accessibleName() == QStringLiteral("用配对读命令的上次响应填充写参数"))
                fill = button;
        }
        QVERIFY(fill);
        QVERIFY(fill->isEnabled());
        fill->click();
        QVERIFY(logHas(&page, QStringLiteral("已用 CMD 15 上次响应填充 3/3 个写字段。")));
        QString error;
        QCOMPARE(page.currentPayload(&error), QByteArray::fromHex("21") + floatBytes(80.0f) + floatBytes(5.0f));

        // Without the paired read's values the form is left as it is.
        Access::responseTextCache(page).clear();
        Access::fillRequestFormFromLastRead(page);
        QVERIFY(logHas(&page, QStringLiteral("没有可用的配对读响应缓存。")));
        QCOMPARE(page.currentPayload(&error), QByteArray::fromHex("21") + floatBytes(80.0f) + floatBytes(5.0f));
    }

    // What a good response leaves in the caches, and what a bad one does not.
    void cachedResponses_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<double>("pv");

        const QByteArray values = QByteArray::fromHex("03") + floatBytes(12.5f);
        QTest::newRow("code 0: enumeration as its code, float as decoded")
            << 1 << QByteArray::fromHex("0000") + values << QStringList{"pv=12.5", "pv_unit=3"} << 12.5;
        QTest::newRow("code 0x40 is an error") << 1 << QByteArray::fromHex("4000") + values << QStringList() << -1.0;
        QTest::newRow("command 9 with code 8 is a warning")
            << 9 << QByteArray::fromHex("0800") + values << QStringList{"pv=12.5", "pv_unit=3"} << 12.5;
        QTest::newRow("code 8 is an error for command 130")
            << 130 << QByteArray::fromHex("0800") + QByteArray(6, 'A') << QStringList() << -1.0;
        QTest::newRow("response code only") << 1 << QByteArray::fromHex("00") << QStringList() << -1.0;
    }

    void cachedResponses()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, texts);
        QFETCH(double, pv);
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;

        Access::handleCompletedFrame(page, hartTestResponse(quint8(command), data));
        QCOMPARE(cacheEntries(Access::responseTextCache(page).value(command)), texts);
        QCOMPARE(Access::variableValueCache(page).contains(kPvId), pv >= 0);
        if (pv >= 0)
            QCOMPARE(Access::variableValueCache(page).value(kPvId), pv);
    }

    // A command's table is replaced only by a response that decodes something.
    void laterResponsesOfOneCommand()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;

        Access::handleCompletedFrame(page, hartTestResponse(1, QByteArray::fromHex("0000 21") + floatBytes(7.0f)));
        Access::handleCompletedFrame(page, hartTestResponse(15, QByteArray::fromHex("0000 21")));
        // Too short for any value: the first table stays.
        Access::handleCompletedFrame(page, hartTestResponse(1, QByteArray::fromHex("0000")));
        QCOMPARE(cacheEntries(Access::responseTextCache(page).value(1)),
                 (QStringList{QStringLiteral("pv=7"), QStringLiteral("pv_unit=33")}));
        // Only the unit fits: the table becomes that one entry; the numeric cache keeps the value.
        Access::handleCompletedFrame(page, hartTestResponse(1, QByteArray::fromHex("0000 20")));
        QCOMPARE(cacheEntries(Access::responseTextCache(page).value(1)), QStringList{QStringLiteral("pv_unit=32")});
        QCOMPARE(Access::variableValueCache(page).value(kPvId), 7.0);
        QCOMPARE(Access::variableValueCache(page).value(kPvUnitId), 32.0);
        QCOMPARE(cacheEntries(Access::responseTextCache(page).value(15)), QStringList{QStringLiteral("pv_unit=33")});
    }

    // The controller's frames: only final frames of read-only commands and verified read-backs.
    void operationFramesReachTheCachesOnlyWhenProven()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        const QByteArray data = QByteArray::fromHex("0000 20") + floatBytes(1.0f) + floatBytes(2.0f);

        Access::handleOperationFrame(page, 35, hartTestResponse(35, data), false, false);
        Access::handleOperationFrame(page, 35, hartTestResponse(35, data), false, true);
        QVERIFY(Access::responseTextCache(page).isEmpty());
        Access::handleOperationFrame(page, 15, hartTestResponse(15, data), false, false);
        QVERIFY(Access::responseTextCache(page).isEmpty());
        Access::handleOperationFrame(page, 15, hartTestResponse(15, data), true, true);
        QCOMPARE(Access::responseTextCache(page).keys(), QList<int>{15});
        Access::handleOperationFrame(page, 1, hartTestResponse(1, QByteArray::fromHex("0000 20") + floatBytes(3.0f)),
                                     false, true);
        QVERIFY(Access::responseTextCache(page).contains(1));

        // A completion that is neither the METHOD's nor the batch's changes nothing.
        const auto before = Access::responseTextCache(page);
        Access::handleTransactionCompleted(page, 4242, hartTestResponse(48, QByteArray::fromHex("000001")));
        QCOMPARE(Access::responseTextCache(page), before);
    }

    // A write through the controller: its ACK is never cached, its verified read-back is.
    void writeCachesOnlyItsReadBack()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;
        page.show();

        const HartCommandDefinition write = page.findCommandByNumber(35, QString());
        QVERIFY(write.sendable);
        const QByteArray payload = QByteArray::fromHex("20") + floatBytes(150.0f) + floatBytes(-10.0f);
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认执行")));
        QVERIFY(page.sendCommandDefinition(write, payload));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.answeredObjectNames(), QStringList{QStringLiteral("ddOperationConfirmationDialog")});
        QTRY_VERIFY(Access::responseTextCache(page).contains(15));
        QVERIFY(!Access::responseTextCache(page).contains(35));
        QCOMPARE(live->session.simulator->requestCommands().count(35), 1);
        QCOMPARE(live->session.simulator->config().upperRangeValue, 150.0f);
    }

    // Without an identity nothing is sent or cached, and the lookups search every revision.
    void withoutIdentity()
    {
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceSendingPackage()), nullptr);
        const HartCommandDefinition read = page.findCommandByNumber(1, QString());
        QCOMPARE(read.ddRevision, QStringLiteral("03/01"));
        QVERIFY(!page.findCommandsForVariable(QStringLiteral("pv"), QString()).isEmpty());

        QVERIFY(!page.sendCommandDefinition(read, {}));
        const QString refusal = QStringLiteral("尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览");
        QVERIFY(SessionPageDriver::logLines(&page).contains(refusal));
        QCOMPARE(logColour(&page, refusal), kErrorColour);

        Access::handleCompletedFrame(page, hartTestResponse(1, QByteArray::fromHex("0000 20") + floatBytes(3.0f)));
        QVERIFY(Access::responseTextCache(page).isEmpty());
        QVERIFY(Access::variableValueCache(page).isEmpty());

        QString error;
        QCOMPARE(Access::submit(page, read, {}, &error), quint64(0));
        QCOMPARE(error, QStringLiteral("请先在通用设备页建立共享 HART 会话。"));
    }

    // Two definitions of command 48: the one with request fields wins when both can be sent.
    void lookupsShareOneCommandList()
    {
        QTemporaryDir directory;
        DdDevicePage page(writePackage(directory, ddWorkspaceSendingPackage()), nullptr);
        const HartCommandDefinition status = page.findCommandByNumber(48, QStringLiteral("03/01"));
        QCOMPARE(status.ddName, QStringLiteral("read_status_detail"));
        QCOMPARE(page.findCommandByNumber(99, QString()).commandNumber, -1);

        const HartCommandDefinition write = page.findCommandByNumber(35, QString());
        QCOMPARE(page.pairedReadCommandNumber(write), 15);
        HartCommandDefinition bare = write;
        bare.requestFields.clear();
        QCOMPARE(page.pairedReadCommandNumber(bare), -1);
        QCOMPARE(page.pairedReadCommandNumber(page.findCommandByNumber(15, QString())), -1);
        // No read command carries loop_current.
        QCOMPARE(page.pairedReadCommandNumber(page.findCommandByNumber(140, QString())), -1);
    }

    // The direct-send button of a command row sends the row's command; a browse-only row is
    // refused in the log.
    void directSendOfACommandRow()
    {
        QVERIFY(openLivePage());
        DdDevicePage& page = *live->page;

        const int token = commandRow(&page, QStringLiteral("vendor_token"));
        QVERIFY(token >= 0);
        page.sendCommandAt(token);
        const QStringList lines = SessionPageDriver::logLines(&page);
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(),
                            [](const QString& line) { return line.startsWith(QStringLiteral("该命令仅供浏览：")); }));
        page.sendCommandAt(-1);
        page.sendCommandAt(100000);

        const int read = commandRow(&page, QStringLiteral("read_pv"));
        QVERIFY(read >= 0);
        page.sendCommandAt(read);
        QTRY_VERIFY(Access::responseTextCache(page).contains(1));
    }

    // The page goes while the confirmation of a write it started is open (deleted from the
    // dialog's own event loop, as a timer or a session signal would): the box goes with it once,
    // nothing of the page or of its controller is touched again, nothing is sent and no lease is
    // held. The METHOD dialogs have the same table in the METHOD failure tests.
    void pageClosedWhileAConfirmationIsOpen_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("send button of a tree row") << "tree";
        QTest::newRow("send button of the detail dialog") << "detail";
        QTest::newRow("write batch") << "batch";
    }

    void pageClosedWhileAConfirmationIsOpen()
    {
        QFETCH(QString, road);
        QVERIFY(openLivePage());
        HomePage* home = live->session.home;
        DdDevicePage* page = live->page.get();
        page->show();
        const HartCommandDefinition write = page->findCommandByNumber(35, QString());
        QVERIFY(write.sendable);
        const QByteArray payload = QByteArray::fromHex("20") + floatBytes(150.0f) + floatBytes(-10.0f);

        ModalDialogAnswerer answerer;
        QPointer<QWidget> openBox;
        answerer.answer([&](QWidget* dialog) {
            openBox = dialog;
            live->page.reset();
        });
        if (road == QLatin1String("tree")) {
            const int row = commandRow(page, QStringLiteral("write_range_values"));
            QVERIFY(row >= 0);
            page->sendCommandAt(row);
        } else if (road == QLatin1String("detail")) {
            QVERIFY(page->selectTreeObject(QStringLiteral("command"), DdTreeRole::CommandId, write.id));
            page->showCommandDetailDialog();
            QAbstractButton* send = nullptr;
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (button->text() == QStringLiteral("发送 DD 命令"))
                    send = button;
            }
            QVERIFY(send);
            send->click();
        } else {
            page->startMenuBatch({DdMenuCommandRequest{write, payload}}, true);
        }
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.answeredObjectNames(), QStringList{QStringLiteral("ddOperationConfirmationDialog")});
        QVERIFY(!live->page);
        QVERIFY(!openBox);
        QVERIFY(leaseIsFree(home));
        QTest::qWait(100);
        QVERIFY(live->session.simulator->requestCommands().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The raw submission cancels what it queued when the identity changed meanwhile.
    void submissionDuringAnIdentityChange()
    {
        HartDeviceSimulator simulator;
        QVERIFY(simulator.start());
        auto* home = new IdentityFlippingHomePage;
        QVERIFY(connectSession(home, simulator.slavePath()));
        QVERIFY(home->onlineDeviceIdentity().valid);
        {
            QTemporaryDir directory;
            DdDevicePage page(writePackage(directory, ddWorkspaceSendingPackage()), home);
            const HartCommandDefinition read = page.findCommandByNumber(1, QString());
            home->flipOnSend = true;
            QString error;
            QCOMPARE(Access::submit(page, read, {}, &error), quint64(0));
            QCOMPARE(error, QStringLiteral("在线设备身份在提交期间发生变化，命令已取消。"));
            QCOMPARE(home->cancelled.size(), 1);
            QVERIFY(home->cancelled.at(0).endsWith(QStringLiteral(":在线设备身份在提交期间发生变化")));
        }
        delete home;
    }
};

QTEST_MAIN(TestDdDevicePageSend)
#include "test_dd_device_page_send.moc"
