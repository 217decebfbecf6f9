/*
 * Checks how modal dialogs and info bars behave, using real widgets in a running QApplication. The
 * dialog tests first prepare a ModalDialogAnswerer or a timer and then call exec(), which does not
 * return until that prepared step has closed the dialog. State that exists just while a dialog is
 * open is copied into locals and compared afterwards. The info bar tests create bars through
 * static calls and read them back from a history that belongs to InfoBar rather than to a window,
 * so entries carry over between tests unless they are cleared.
 */
#include "buttons.h"
#include "info_bar.h"
#include "message_box.h"
#include "modal_dialog_answerer.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace FluentQt;

namespace {

// A dialog whose yes button only closes it once `valid` is set.
class GatedDialog : public MessageBoxBase
{
public:
    using MessageBoxBase::MessageBoxBase;

    // Counts the call before answering, so a test can tell a refused click from one that never
    // asked. The override is const, which is why the counter is mutable.
    bool validate() const override
    {
        ++validations;
        return valid;
    }

    bool valid = false;
    mutable int validations = 0;
};

} // namespace

class TestFluentDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initResources();
    }

    void yesIsBlockedWhileValidateFails()
    {
        QWidget window;
        window.show();
        GatedDialog dialog(&window);
        dialog.viewLayout()->addWidget(new QLabel("正在下载 Corvane 0.4.0"));
        dialog.contentWidget()->setMinimumWidth(480);
        dialog.yesButton()->setText("重试");
        QCOMPARE(dialog.yesButton()->objectName(), QString("yesButton"));
        QCOMPARE(dialog.cancelButton()->objectName(), QString("cancelButton"));

        // Two clicks are played while exec() runs. The one in the lambda finds valid false and is
        // refused, making validations 1; the one from clickButton() finds it true and closes the
        // dialog, making it 2.
        ModalDialogAnswerer answerer;
        bool stayedOpen = false;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* shown) {
                QCOMPARE(shown, &dialog);
                dialog.yesButton()->click();
                // Accepting a QDialog hides it at once, so a dialog still visible right after the
                // click has refused it.
                stayedOpen = dialog.isVisible();
                // Must be set before the lambda ends: the second click comes next, and if it were
                // refused as well, exec() would keep running.
                dialog.valid = true;
            },
            ModalDialogAnswerer::clickButton("yesButton")));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(stayedOpen);
        QCOMPARE(dialog.validations, 2);
        QVERIFY(dialog.contentWidget()->minimumWidth() >= 480);
    }

    void cancelRejectsWithoutValidating()
    {
        GatedDialog dialog;
        // With valid set, a Rejected result cannot come from a failed validation, and the zero
        // count shows that cancelling does not ask validate() at all.
        dialog.valid = true;
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton("cancelButton"));
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(dialog.validations, 0);
    }

    void disabledButtonsAndTimersKeepWorkingDuringExec()
    {
        GatedDialog dialog;
        dialog.valid = true;
        // A disabled button ignores clicks, so closing is left to the timer, which calls accept()
        // directly. It is started before exec() and fires inside the event loop that exec() runs,
        // about 20 ms later.
        dialog.yesButton()->setEnabled(false);
        dialog.yesButton()->setText("正在下载…");
        // Like a download dialog that accepts itself once done.
        QTimer::singleShot(20, &dialog, [&dialog] { dialog.accept(); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }

    void messageBoxShowsTitleContentAndFocusedCancel()
    {
        MessageBox box("确认 HART 写入", "写入量程\n\n确认对上述在线设备执行此操作吗？", nullptr);
        box.setObjectName("ddOperationConfirmationDialog");
        box.yesButton()->setText("确认执行");
        box.cancelButton()->setText("取消");
        box.setContentCopyable(true);
        // Set before the box is shown. Qt remembers the focus child for the window and
        // focusWidget() reads that, so the check does not depend on the desktop activating the
        // box.
        box.cancelButton()->setFocus();
        QCOMPARE(box.titleLabel()->objectName(), QString("titleLabel"));
        QCOMPARE(box.contentLabel()->objectName(), QString("contentLabel"));
        QVERIFY(box.contentLabel()->wordWrap());
        QVERIFY(box.isContentCopyable());
        QVERIFY(box.contentLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);

        ModalDialogAnswerer answerer;
        // The starting values null and false make the test fail if the lambda never runs.
        // activeModalWidget() has to be read in there, because the box is modal just while exec()
        // is running.
        QWidget* focused = nullptr;
        bool modal = false;
        QString content;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* shown) {
                modal = shown == QApplication::activeModalWidget();
                focused = shown->focusWidget();
                content = box.contentLabel()->text();
            },
            ModalDialogAnswerer::clickButton("确认执行")));
        // Accepted although cancel holds the focus, since the click goes to the button named by
        // its text. Other tests here pass clickButton() an object name instead.
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(modal);
        QCOMPARE(focused, box.cancelButton());
        QCOMPARE(content, QString("写入量程\n\n确认对上述在线设备执行此操作吗？"));
        QCOMPARE(answerer.answeredObjectNames(), QStringList({"ddOperationConfirmationDialog"}));
        QCOMPARE(answerer.answeredWindowTitles(), QStringList({"确认 HART 写入"}));
    }

    void messageBoxWithHiddenCancel()
    {
        MessageBox box("操作已阻止", "修改设备前必须先用 CMD 0 建立有效的在线设备身份。", nullptr);
        box.yesButton()->setText("知道了");
        box.hideCancelButton();
        ModalDialogAnswerer answerer;
        // Starts true so that a lambda that never runs fails the test. Children of a window not
        // yet shown report isVisible() as false anyway, so the value means something only while
        // the box is open.
        bool cancelVisible = true;
        answerer.answer(ModalDialogAnswerer::inspectThen([&](QWidget*) { cancelVisible = box.cancelButton()->isVisible(); },
                                                         ModalDialogAnswerer::clickButton("知道了")));
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(!cancelVisible);
        QVERIFY(!box.isContentCopyable());
    }

    void infoBarsAreRecordedWhileTheParentIsHidden()
    {
        // The history is shared by the whole process; without this, bars from another test would
        // upset the exact counts below.
        InfoBar::clearHistory();
        QWidget window;
        window.resize(800, 600);
        QVERIFY(!window.isVisible());
        InfoBar* bar = InfoBar::error("DD 设备管理", "导入失败：文件不可用", Qt::Horizontal, true, 5000,
                                      InfoBarPosition::TopRight, &window);
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), &window);
        QCOMPARE(window.findChildren<InfoBar*>().size(), 1);

        const QList<InfoBarRecord> history = InfoBar::history();
        QCOMPARE(history.size(), 1);
        // Refers into the local list, so it stays valid when later calls add to or clear InfoBar's
        // own history.
        const InfoBarRecord& record = history.first();
        QCOMPARE(record.level, InfoLevel::Error);
        QCOMPARE(record.title, QString("DD 设备管理"));
        QCOMPARE(record.content, QString("导入失败：文件不可用"));
        QCOMPARE(record.orientation, Qt::Horizontal);
        QVERIFY(record.closable);
        QCOMPARE(record.durationMs, 5000);
        QCOMPARE(record.position, InfoBarPosition::TopRight);
        QCOMPARE(record.parent.data(), &window);

        // Shown later, it sits at the top right of its parent.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(bar->isVisible());
        // At 800 by 600 the right edge must lie beyond x = 400 and the top edge above y = 300.
        QVERIFY(bar->geometry().right() > window.width() / 2);
        QVERIFY(bar->geometry().top() < window.height() / 2);

        // Uses the same corner as the first bar, so the two rectangles would overlap if bars were
        // not stacked.
        InfoBar::success("DD 设备管理", "已导入", Qt::Horizontal, true, 2600, InfoBarPosition::TopRight, &window);
        QCOMPARE(InfoBar::history().size(), 2);
        QCOMPARE(InfoBar::history().last().level, InfoLevel::Success);
        QCOMPARE(InfoBar::history().last().durationMs, 2600);
        const QList<InfoBar*> bars = window.findChildren<InfoBar*>();
        QCOMPARE(bars.size(), 2);
        QVERIFY(!bars.at(0)->geometry().intersects(bars.at(1)->geometry()));   // stacked

        InfoBar::clearHistory();
        QVERIFY(InfoBar::history().isEmpty());
    }

    void infoBarClosesAfterItsDurationOrOnClose()
    {
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<InfoBar> timed = InfoBar::success("t", "c", Qt::Horizontal, true, 30, InfoBarPosition::TopRight, &window);
        // Connected before the event loop runs again, so the 30 ms timeout cannot be missed. The
        // test waits for the signal and the deletion separately, as the QPointer turns null only
        // once the bar is destroyed.
        QSignalSpy timedClosed(timed.data(), &InfoBar::closed);
        QTRY_COMPARE(timedClosed.count(), 1);
        QTRY_VERIFY(timed.isNull());

        // A duration of -1 means no timeout: the bar outlasts a 50 ms wait, longer than the 30 ms
        // that closed the one above. The click then emits closed before it returns, while the
        // deletion may follow later.
        QPointer<InfoBar> kept = InfoBar::error("t", "c", Qt::Horizontal, true, -1, InfoBarPosition::TopRight, &window);
        QSignalSpy keptClosed(kept.data(), &InfoBar::closed);
        QTest::qWait(50);
        QCOMPARE(keptClosed.count(), 0);
        QVERIFY(kept->closeButton());
        kept->closeButton()->click();
        QCOMPARE(keptClosed.count(), 1);
        QTRY_VERIFY(kept.isNull());
    }

    void historyIsBounded()
    {
        InfoBar::clearHistory();
        QWidget window;
        // Goes five past the limit, so the oldest five entries, "0" to "4", must be dropped. With
        // a limit of 100, for example, 105 bars are made and "5" to "104" remain.
        for (int index = 0; index < InfoBar::historyLimit() + 5; ++index)
            InfoBar::success("t", QString::number(index), Qt::Horizontal, true, 1000, InfoBarPosition::TopRight, &window);
        const QList<InfoBarRecord> history = InfoBar::history();
        QCOMPARE(history.size(), InfoBar::historyLimit());
        QCOMPARE(history.first().content, QString("5"));
        QCOMPARE(history.last().content, QString::number(InfoBar::historyLimit() + 4));
        InfoBar::clearHistory();
    }
};

// The test class has Q_OBJECT inside a .cpp file, so the moc output is included after it.
QTEST_MAIN(TestFluentDialogs)
#include "test_fluent_dialogs.moc"
