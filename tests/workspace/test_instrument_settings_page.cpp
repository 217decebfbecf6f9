// The instrument settings page: its first state, the section switch, the relay of both sections'
// status, frames and history into the shared card, the connection badge, teardown with an
// operation pending, and a damping write end to end on the simulated device (confirmation, lease,
// independent read-back, the verified value on the page).

#include "basic_parameters_page.h"
#include "calibration_page.h"
#include "hart_device_simulator.h"
#include "hart_operation_controller.h"
#include "hart_test_frames.h"
#include "info_badge.h"
#include "instrument_settings_page.h"
#include "modal_dialog_answerer.h"
#include "pivot.h"
#include "scripted_home_page.h"
#include "session_page_driver.h"
#include "settings_page_driver.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace SettingsPageDriver;

namespace {

// The shared card's widgets: the settings page's own, not the hidden ones of the sections.
struct SharedCard
{
    // Found by exclusion: the badge that is neither `status` nor inside the section stack. It
    // stays null if no such badge exists.
    FluentQt::InfoBadge* connection = nullptr;
    FluentQt::InfoBadge* status = nullptr;
    QPlainTextEdit* lastFrame = nullptr;
    QPlainTextEdit* history = nullptr;

    // Looks the widgets up once and keeps plain pointers that the page owns, so a card must be
    // built after the page and must not be used after the page is deleted.
    explicit SharedCard(InstrumentSettingsPage* page)
    {
        // The placeholder texts serve as lookup keys. If the page changes one of them, the
        // matching pointer stays null, which firstState() catches before it reads anything.
        for (QPlainTextEdit* view : page->findChildren<QPlainTextEdit*>()) {
            if (view->placeholderText() == QStringLiteral("最近发送帧"))
                lastFrame = view;
            if (view->placeholderText() == QStringLiteral("输入输出校正与基本参数读写通信记录"))
                history = view;
        }
        // The status badge has no key of its own, so it is taken from the widget that holds the
        // frame view. That is why the frame view has to be found first.
        if (lastFrame)
            status = lastFrame->parentWidget()->findChild<FluentQt::InfoBadge*>();
        // Each section keeps a hidden badge inside the stack. Without the ancestor test one of
        // those could be taken for the shared connection badge.
        const QStackedWidget* sections = page->findChild<QStackedWidget*>();
        for (FluentQt::InfoBadge* badge : page->findChildren<FluentQt::InfoBadge*>()) {
            if (badge != status && !sections->isAncestorOf(badge))
                connection = badge;
        }
    }

    // Skipping empty parts makes an empty history an empty list rather than a list with one empty
    // string.
    QStringList historyLines() const { return history->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Both sections' reports in the order they were emitted.
class SectionRecorder : public QObject
{
public:
    // Both sections append to the same two lists, so the lists keep the order of emission across
    // sections. Call it once per section, since a second call would record each report twice. With
    // the recorder as context object, the connections end when it is destroyed.
    void watch(InstrumentSettingsSection* section)
    {
        connect(section, &InstrumentSettingsSection::communicationHistoryAppended, this,
                [this](const QString& line) { history << line; });
        connect(section, &InstrumentSettingsSection::communicationFrameChanged, this,
                [this](const QString& text) { frames << text; });
    }

    QStringList history;
    QStringList frames;
};

// Drops the first 15 characters, which hold the time and differ from run to run, so the rest can
// be compared exactly. A line of 15 characters or fewer gives an empty string.
QString withoutStamp(const QString& line)
{
    return line.mid(15);
}

} // namespace

// Qt Test runs each private slot as a separate case. Every case builds its own home page and
// settings page, so none depends on what an earlier one left behind.
class TestInstrumentSettingsPage : public QObject
{
    Q_OBJECT

private slots:
    void firstState()
    {
        ScriptedHomePage home;
        InstrumentSettingsPage page(&home, nullptr);
        auto* sections = page.findChild<FluentQt::SegmentedWidget*>();
        QVERIFY(sections);
        // The key order matters as well as the keys: the first entry belongs to stack index 0 and
        // the second to index 1, as the checks on the stack below confirm.
        QCOMPARE(sections->itemKeys(), (QStringList {QStringLiteral("calibration"), QStringLiteral("basic")}));
        QCOMPARE(sections->item(QStringLiteral("calibration"))->text(), QStringLiteral("输入输出校正"));
        QCOMPARE(sections->item(QStringLiteral("basic"))->text(), QStringLiteral("基本参数设置"));
        QCOMPARE(sections->currentItem(), QStringLiteral("calibration"));
        auto* stack = page.findChild<QStackedWidget*>();
        QVERIFY(qobject_cast<CalibrationPage*>(stack->currentWidget()));
        QVERIFY(qobject_cast<BasicParametersPage*>(stack->widget(1)));
        QVERIFY(labelStartingWith(&page, QStringLiteral("仪表设置与校正")));

        const SharedCard card(&page);
        // QVERIFY leaves the case on failure, so the comparisons below never follow a null
        // pointer.
        QVERIFY(card.status && card.lastFrame && card.history && card.connection);
        QCOMPARE(card.status->text(), QStringLiteral("就绪"));
        QCOMPARE(card.status->level(), FluentQt::InfoLevel::Info);
        QVERIFY(card.history->toPlainText().isEmpty());
        QVERIFY(card.lastFrame->toPlainText().isEmpty());
        QCOMPARE(card.connection->text(), QStringLiteral("未连接 · 请先返回通用设备页连接"));
        QCOMPARE(card.connection->level(), FluentQt::InfoLevel::Warning);
        // The sections show no cards of their own.
        QCOMPARE(page.findChildren<QPlainTextEdit*>().size(), 2);
    }

    // Goes to the basic section first because the page starts on calibration; clicking calibration
    // first would pass even if the switch did nothing.
    void switchChoosesTheSection()
    {
        ScriptedHomePage home;
        InstrumentSettingsPage page(&home, nullptr);
        auto* sections = page.findChild<FluentQt::SegmentedWidget*>();
        auto* stack = page.findChild<QStackedWidget*>();
        sections->item(QStringLiteral("basic"))->click();
        QVERIFY(qobject_cast<BasicParametersPage*>(stack->currentWidget()));
        sections->item(QStringLiteral("calibration"))->click();
        QVERIFY(qobject_cast<CalibrationPage*>(stack->currentWidget()));
    }

    void hiddenSectionReportsToo()
    {
        ScriptedHomePage home;
        InstrumentSettingsPage page(&home, nullptr);
        const SharedCard card(&page);
        auto* basic = page.findChild<BasicParametersPage*>();
        // A negative time is refused by the section itself, so the error appears without any
        // device or scripted answer.
        editWithPlaceholder(basic, QStringLiteral("秒"))->setText(QStringLiteral("-0.5"));
        QVERIFY(click(basic, QStringLiteral("写入阻尼")));
        // Proves that the report really came from a hidden section: clicking its button must not
        // have brought it to the front.
        QVERIFY(qobject_cast<CalibrationPage*>(page.findChild<QStackedWidget*>()->currentWidget()));
        QCOMPARE(card.status->text(), QStringLiteral("阻尼时间不能为负数"));
        QCOMPARE(card.status->level(), FluentQt::InfoLevel::Error);
    }

    void historyOfBothSectionsInOrder()
    {
        ScriptedHomePage home;
        // Each frame is the command number as a single byte, so the frame text expected further
        // down can be worked out by hand.
        home.frameBuilder = [](int command, const QByteArray&) { return QByteArray(1, char(command)); };
        InstrumentSettingsPage page(&home, nullptr);
        const SharedCard card(&page);
        auto* calibration = page.findChild<CalibrationPage*>();
        auto* basic = page.findChild<BasicParametersPage*>();
        SectionRecorder recorder;
        recorder.watch(calibration);
        recorder.watch(basic);

        QVERIFY(click(calibration, QStringLiteral("读取 PV 校正规则")));  // transaction 100
        QVERIFY(click(basic, QStringLiteral("读取 16")));                  // transaction 101
        // The answers arrive in the reverse order of the requests, 101 before 100, so the sections
        // must match them by transaction number and the history must follow arrival, not sending.
        emit home.hartTransactionCompleted(101, hartTestResponse(16, QByteArray::fromHex("000000002A")));
        emit home.hartTransactionCompleted(100, hartTestResponse(50, QByteArray::fromHex("000000FAFAFA")));
        // The answer to CMD 50 makes the calibration section send CMD 81 on its own. After the two
        // status bytes the answer holds 00 as the PV's variable code, and that byte becomes the
        // payload of the new request.
        QCOMPARE(home.calls.last(), QStringLiteral("send(81,00,读取 PV 设备变量 0 校正规则,-1,0)"));

        QCOMPARE(card.historyLines(), recorder.history);
        QStringList lines;
        for (const QString& line : recorder.history)
            lines << withoutStamp(line);
        // Pins the number of lines as well as their order: the CMD 16 answer is logged twice, the
        // CMD 50 answer once, and the follow-up CMD 81 comes last.
        QCOMPARE(lines, (QStringList {QStringLiteral("TX CMD 50 · 读取 PV 实际设备变量码"),
                                      QStringLiteral("TX CMD 16 · 读取最终装配号"),
                                      QStringLiteral("RX CMD 16 · 00 00 00 00 2A"),
                                      QStringLiteral("RX CMD 16 · 00 00 00 00 2A"),
                                      QStringLiteral("RX CMD 50 · 00 00 00 FA FA FA"),
                                      QStringLiteral("TX CMD 81 · 读取 PV 设备变量 0 校正规则")}));
        // The last frame is the one byte for CMD 81, and 81 is 51 in hexadecimal.
        QCOMPARE(card.lastFrame->toPlainText(), QStringLiteral("读取 PV 设备变量 0 校正规则 · CMD 81\n51"));
        QCOMPARE(card.lastFrame->toPlainText(), recorder.frames.last());
        QCOMPARE(card.status->text(), QStringLiteral("已发送 CMD 81，等待仪表响应"));
    }

    void teardownWithAnOperationPending()
    {
        ScriptedHomePage home;
        // Held by a plain pointer so that the case can delete the page while the write is still
        // waiting, with the home page alive to record what the destructor calls.
        auto* page = new InstrumentSettingsPage(&home, nullptr);
        auto* basic = page->findChild<BasicParametersPage*>();
        // Agrees at once instead of opening the confirmation dialog, which would block the case
        // because nobody is there to answer it.
        basic->findChild<HartOperationController*>()->setConfirmationHandler(
            [](const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&) { return true; });
        editWithPlaceholder(basic, QStringLiteral("秒"))->setText(QStringLiteral("1"));
        QVERIFY(click(basic, QStringLiteral("写入阻尼")));
        // Two calls are on record before the deletion, so mid(2) below holds just what teardown
        // added: first the pending transaction is cancelled, then the lease is released.
        QCOMPARE(home.calls.size(), 2);
        delete page;
        QCOMPARE(home.calls.mid(2), (QStringList {QStringLiteral("cancel(100,操作控制器已关闭)"),
                                                  QStringLiteral("release(7)")}));
    }

    void badgeFollowsTheSession()
    {
        HartDeviceSimulator simulator;
        QString error;
        QVERIFY2(simulator.start(&error), qPrintable(error));
        HomePage home;
        InstrumentSettingsPage page(&home, nullptr);
        const SharedCard card(&page);
        QVERIFY(SessionPageDriver::connectTo(&home, simulator.slavePath()));
        // The badge shows the port name as the serial controller reports it, which need not be the
        // simulator's full path, so the expected text is built from the controller.
        const QString port = home.serialController()->portName();
        QTRY_COMPARE(card.connection->text(), QStringLiteral("已连接 · %1 · 地址 0").arg(port));
        QCOMPARE(card.connection->level(), FluentQt::InfoLevel::Success);
        home.applyPollingAddressFromPage(3);
        // Compared without waiting, unlike the connection above: the new polling address has to
        // reach the badge within the call itself.
        QCOMPARE(card.connection->text(), QStringLiteral("已连接 · %1 · 地址 3").arg(port));
        // The sections' own (hidden) badges say the same.
        for (InstrumentSettingsSection* section : page.findChildren<InstrumentSettingsSection*>())
            QCOMPARE(section->findChild<FluentQt::InfoBadge*>()->text(), card.connection->text());
        // Checks that the button exists before the next line clicks through the pointer.
        QVERIFY(SessionPageDriver::buttonNamed(&home, QStringLiteral("断开")));
        SessionPageDriver::buttonNamed(&home, QStringLiteral("断开"))->click();
        QCOMPARE(card.connection->text(), QStringLiteral("未连接 · 请先返回通用设备页连接"));
        QCOMPARE(card.connection->level(), FluentQt::InfoLevel::Warning);
    }

    void dampingWriteEndToEnd()
    {
        HartDeviceSimulator simulator;
        QString error;
        QVERIFY2(simulator.start(&error), qPrintable(error));
        CountingHomePage home;
        auto page = std::make_unique<InstrumentSettingsPage>(&home, nullptr);
        const SharedCard card(page.get());
        QVERIFY(SessionPageDriver::connectTo(&home, simulator.slavePath()));
        // The write needs an identified device, and identification goes on after connectTo()
        // returns, so the case waits for it here.
        QTRY_VERIFY(home.onlineDeviceIdentity().valid);

        page->findChild<FluentQt::SegmentedWidget*>()->item(QStringLiteral("basic"))->click();
        auto* basic = page->findChild<BasicParametersPage*>();
        QLineEdit* damping = editWithPlaceholder(basic, QStringLiteral("秒"));
        QLineEdit* upper = editWithPlaceholder(basic, QStringLiteral("上限"));
        // Blanks and trailing zeros are deliberate. The field must read them as 0 and later show
        // "0", which proves that the text was replaced by the value read back.
        damping->setText(QStringLiteral(" 0.000 "));
        // The upper limit starts empty and nothing types into it, so the "100" found later can
        // come from the CMD 15 answer alone.
        QVERIFY(upper->text().isEmpty());
        // Forgets the requests made while connecting, so the list checked below starts with the
        // write.
        simulator.clearRequests();

        ModalDialogAnswerer answerer;
        // The answer is prepared before the click because the confirmation dialog is modal and
        // would otherwise hold the click up.
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        QVERIFY(click(basic, QStringLiteral("写入阻尼")));
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("操作：写入 PV 阻尼")));
        QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("请求载荷：00 00 00 00")));
        // The final text appears after both the write and the separate read-back, each a full
        // exchange with the simulator, hence the longer limit of 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(card.status->text(), QStringLiteral("标准 CMD 15 独立回读与写入值一致。"), 5000);
        QCOMPARE(card.status->level(), FluentQt::InfoLevel::Success);

        // The device took the value, and the page shows what its read-back proved.
        QCOMPARE(simulator.requestCommands(), (QList<int> {34, 15}));
        // Five FF preamble bytes, 82 for a long frame from the master, five address bytes, 22 for
        // command 34, 04 data bytes with the float 0.0, and 74 as the XOR of everything after the
        // preamble.
        QCOMPARE(bytesToHex(simulator.requests().first().raw),
                 QStringLiteral("FF FF FF FF FF 82 A6 06 12 34 56 22 04 00 00 00 00 74"));
        QCOMPARE(simulator.config().dampingValue, 0.0f);
        QCOMPARE(damping->text(), QStringLiteral("0"));
        QCOMPARE(upper->text(), QStringLiteral("100"));
        QCOMPARE(home.acquired.size(), 1);
        // Equal lists mean that the one lease taken was also the one given back.
        QCOMPARE(home.released, home.acquired);

        QStringList lines;
        // Keeps the text before the first separator, so "TX CMD 34 · ..." becomes "TX CMD 34" and
        // the payloads do not matter here.
        for (const QString& line : card.historyLines())
            lines << withoutStamp(line).section(QStringLiteral(" · "), 0, 0);
        QCOMPARE(lines, (QStringList {QStringLiteral("TX CMD 34"), QStringLiteral("RX CMD 34"), QStringLiteral("RX CMD 34"),
                                      QStringLiteral("TX VERIFY CMD 15"), QStringLiteral("RX VERIFY CMD 15"),
                                      QStringLiteral("RX CMD 15")}));
        // Destroys the page while the home page and the simulator it talks to still exist.
        page.reset();
    }
};

// Supplies main() with a QApplication. The moc file included after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestInstrumentSettingsPage)
#include "test_instrument_settings_page.moc"
