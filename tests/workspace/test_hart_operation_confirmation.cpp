// The confirmation before a command that changes the device: the typed code, the summary the
// user reads, and both dialog families (standard Qt dialogs and the kit's message boxes).

#include "hart_operation_confirmation.h"
#include "buttons.h"
#include "message_box.h"
#include "modal_dialog_answerer.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

// The risk enum travels through test data columns, which keep their values in QVariant. That needs
// the type declared to the meta-type system at global scope, ahead of the addColumn and QFETCH
// calls that use it.
Q_DECLARE_METATYPE(HartOperationRisk)

namespace {

// Builds a valid identity in which deviceId is the one value a caller picks. Tokens and the
// identity line in the tests below depend on these fixed numbers, so changing one here means
// changing the expected strings as well.
HartOnlineDeviceIdentity identityWithDeviceId(quint32 deviceId)
{
    HartOnlineDeviceIdentity identity;
    identity.valid = true;
    identity.hasManufacturer = true;
    identity.manufacturerFromCommand0 = true;
    identity.manufacturerId = 0x0026;
    identity.expandedDeviceType = 0x2606;
    identity.deviceRevision = 3;
    identity.deviceId = deviceId;
    // Five bytes: A6 06 followed by three zeros that do not follow deviceId. An expected 00ABCD in
    // a dialog can therefore come from the deviceId field but not from this address.
    identity.uniqueAddress = QByteArray::fromHex("A606") + QByteArray(3, '\0');
    return identity;
}

// Fills in a plan by hand, so the dialogs are tested apart from the code that works out a plan for
// a real command. The caller chooses the risk and the read-back part; the rest follows from the
// risk.
HartExecutionSafetyPlan planOf(HartOperationRisk risk, bool readBack = false, const QString& readBackDescription = {})
{
    HartExecutionSafetyPlan plan;
    plan.risk = risk;
    plan.requiresConfirmation = risk != HartOperationRisk::ReadOnly;
    // Compares enumerators by their order of declaration: ProcessOrCommunication and whatever is
    // declared after it count as high risk. Reordering the enum would silently change which
    // dialogs these tests expect.
    plan.highRisk = risk >= HartOperationRisk::ProcessOrCommunication;
    plan.readBackVerification = readBack;
    plan.readBackDescription = readBackDescription;
    plan.explanation = QStringLiteral("测试依据");
    return plan;
}

// A complete context for a CMD 17 write. Tests that need a gap, such as a missing identity or an
// empty payload, overwrite that one field afterwards.
HartOperationConfirmationContext contextFor(bool kit)
{
    HartOperationConfirmationContext context;
    context.operationLabel = QStringLiteral("写消息");
    context.commandText = QStringLiteral("CMD 17 · Write Message");
    context.confirmationTag = QStringLiteral("CMD17");
    // Two bytes, chosen so that the summary has to show upper-case hex with a separating blank: 0A
    // FF.
    context.requestPayload = QByteArray::fromHex("0AFF");
    context.identity = identityWithDeviceId(0x00ABCD);
    context.useKitDialogs = kit;
    return context;
}

// Gives the main text of a dialog whichever family it belongs to. The three classes keep that text
// in different places, so the cast that succeeds decides which accessor is read. A dialog of
// another class gives an empty string, which then fails the caller's comparison.
QString dialogText(QWidget* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return box->text();
    if (auto* input = qobject_cast<QInputDialog*>(dialog))
        return input->labelText();
    if (auto* kit = qobject_cast<FluentQt::MessageBox*>(dialog))
        return kit->contentLabel()->text();
    return QString();
}

// The summary line that identityWithDeviceId(0x00ABCD) must produce. Manufacturer, expanded type
// and device ID are zero-padded hex (four, four and six digits), while the device revision is
// plain decimal.
const QString identityLine = QStringLiteral("在线设备：厂商 0x0026 · Expanded Device Type 0x2606 · Device Rev 3 · Device ID 0x00ABCD");

} // namespace

class TestHartOperationConfirmation : public QObject
{
    Q_OBJECT

private slots:
    void token_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<quint32>("deviceId");
        QTest::addColumn<QString>("token");
        // Traced: the outer blanks go, the letters become upper case and the inner blanks are
        // dropped, so "  cmd 1 7 " gives CMD17. A hyphen and the device ID in six hex digits
        // complete the token.
        QTest::newRow("trimmed, upper-cased, inner blanks removed") << "  cmd 1 7 " << 0x00ABCDu << "CMD17-00ABCD";
        // With nothing left after trimming, the tag falls back to HART, so the token still has a
        // readable first part. The next row reaches the same result from a tag of three blanks.
        QTest::newRow("empty tag") << "" << 0x00ABCDu << "HART-00ABCD";
        QTest::newRow("blank tag") << "   " << 0x00ABCDu << "HART-00ABCD";
        QTest::newRow("small id zero-padded") << "CMD6" << 0x12u << "CMD6-000012";
        // 0xFF123456 masked with 0xFFFFFF leaves 0x123456. Without the mask the code would grow to
        // eight digits and no longer match the six-digit form.
        QTest::newRow("only the low 24 bits") << "METHOD" << 0xFF123456u << "METHOD-123456";
        // Removal of inner blanks covers the space character and not whitespace in general, so the
        // tab survives between A and B.
        QTest::newRow("tabs are not blanks") << "a\tb" << 0x1u << "A\tB-000001";
        // Guards the way the token is put together. If the tag were inserted with QString::arg and
        // the result passed through arg again, the "%1" in the tag would be taken for a
        // placeholder and replaced by the device ID.
        QTest::newRow("percent signs stay text") << "%1x" << 0xABCDEFu << "%1X-ABCDEF";
    }

    void token()
    {
        QFETCH(QString, tag);
        QFETCH(quint32, deviceId);
        QFETCH(QString, token);
        QCOMPARE(hartOperationConfirmationToken(tag, identityWithDeviceId(deviceId)), token);
    }

    void readOnlyPlanNeedsNoDialogAndNoIdentity()
    {
        ModalDialogAnswerer answerer;
        // Should a dialog appear after all, it is rejected at once. The test then fails on the
        // returned value and on the count instead of hanging in a modal loop.
        answerer.setDefaultAnswer(ModalDialogAnswerer::reject());
        HartOperationConfirmationContext context = contextFor(false);
        // A default identity is not valid. The read-only exit must therefore come before the
        // identity check, or this call would end in the blocked message.
        context.identity = HartOnlineDeviceIdentity();
        QVERIFY(confirmHartOperation(nullptr, planOf(HartOperationRisk::ReadOnly), context));
        context.useKitDialogs = true;
        QVERIFY(confirmHartOperation(nullptr, planOf(HartOperationRisk::ReadOnly), context));
        QCOMPARE(answerer.answeredCount(), 0);
    }

    void withoutIdentityTheOperationIsBlocked_data()
    {
        QTest::addColumn<bool>("kit");
        QTest::newRow("standard dialogs") << false;
        QTest::newRow("kit dialogs") << true;
    }

    // Runs for both dialog families. A plan that needs confirmation, combined with an invalid
    // identity, must lead to one notice and a refusal, with no question put to the user.
    void withoutIdentityTheOperationIsBlocked()
    {
        QFETCH(bool, kit);
        HartOperationConfirmationContext context = contextFor(kit);
        context.identity = HartOnlineDeviceIdentity();
        QString title;
        QString text;
        QStringList buttons;
        QString objectName;
        ModalDialogAnswerer answerer;
        // The answer has to be queued before the call, because confirmHartOperation does not
        // return until its dialog is closed. What the test wants to know is copied out during the
        // inspection, while the dialog still exists.
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* dialog) {
                title = dialog->windowTitle();
                text = dialogText(dialog);
                objectName = dialog->objectName();
                for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                    // Hidden buttons are left out, since the check is about what the user can
                    // press. The ampersand is removed on the next line because button texts may
                    // carry a keyboard mnemonic, as in "&OK".
                    if (button->isVisibleTo(dialog))
                        buttons << button->text().remove(QLatin1Char('&'));
                }
                // The kit box shows its title in a label of its own, so that text replaces the
                // window title read above.
                if (auto* box = qobject_cast<FluentQt::MessageBox*>(dialog))
                    title = box->titleLabel()->text();
            },
            ModalDialogAnswerer::accept()));

        // The notice is accepted, and the result must still be false: acknowledging that the
        // operation is blocked is not consent to it.
        QVERIFY(!confirmHartOperation(nullptr, planOf(HartOperationRisk::ConfigurationWrite), context));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(title, QStringLiteral("操作已阻止"));
        QCOMPARE(text, QStringLiteral("修改设备前必须先用 CMD 0 建立有效的在线设备身份。"));
        if (kit) {
            QCOMPARE(objectName, QStringLiteral("ddOperationBlockedDialog"));
            QCOMPARE(buttons, QStringList {QStringLiteral("知道了")});
        } else {
            QCOMPARE(buttons, QStringList {QStringLiteral("OK")});
        }
    }

    void configurationWriteAsksYesOrCancel()
    {
        ModalDialogAnswerer answerer;
        QString title;
        QString text;
        bool cancelIsDefault = false;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* dialog) {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                // A failed QVERIFY in here records the failure but leaves just the lambda, not the
                // test function. The strings then stay empty and the comparisons after the call
                // report it too.
                QVERIFY(box);
                title = box->windowTitle();
                text = box->text();
                cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
            },
            ModalDialogAnswerer::clickButton(QStringLiteral("Yes"))));
        // The plan asks for a read-back but carries no description, which makes the summary use
        // its general sentence on the last line.
        QVERIFY(confirmHartOperation(nullptr, planOf(HartOperationRisk::ConfigurationWrite, true),
                                     contextFor(false)));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(title, QStringLiteral("确认 HART 写入"));
        QVERIFY(cancelIsDefault);
        // Fixes both the wording and the order: operation, command, risk, device, payload, basis,
        // verification, one per line. An empty line then separates the closing question.
        QCOMPARE(text, QStringList({QStringLiteral("操作：写消息"), QStringLiteral("命令：CMD 17 · Write Message"),
                                    QStringLiteral("风险：组态写入"), identityLine,
                                    QStringLiteral("请求载荷：0A FF"), QStringLiteral("依据：测试依据"),
                                    QStringLiteral("验证：每条组态写入在 ACK 后都必须执行独立回读并逐字段比对")})
                               .join(QLatin1Char('\n'))
                           + QStringLiteral("\n\n确认对上述在线设备执行此操作吗？"));
    }

    void enterAtOnceCancelsAConfigurationWrite()
    {
        ModalDialogAnswerer answerer;
        // The key goes to the dialog itself, as if the user pressed Enter without choosing a
        // button. QDialog passes it to the default button, so the refusal below holds as long as
        // Cancel is that default.
        answerer.answer([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
        QVERIFY(!confirmHartOperation(nullptr, planOf(HartOperationRisk::ConfigurationWrite), contextFor(false)));
        QVERIFY(answerer.waitUntilAnswered());
    }

    // The rows show how tolerant the comparison with CMD17-00ABCD is.
    void highRiskAsksForTheCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << "CMD17-00ABCD" << true;
        // Outer blanks and letter case do not matter: after trimming and upper-casing, the typed
        // text equals the token.
        QTest::newRow("lower case with outer blanks") << " cmd17-00abcd " << true;
        // Blanks inside the typed code are kept, unlike those inside the tag when the token is
        // made. "CMD 17" and "CMD17" therefore differ here.
        QTest::newRow("blank inside") << "CMD 17-00ABCD" << false;
        // One digit off, E instead of D at the end. The code ties the consent to one particular
        // device, so a neighbouring ID must fail.
        QTest::newRow("other device") << "CMD17-00ABCE" << false;
        QTest::newRow("empty") << "" << false;
    }

    void highRiskAsksForTheCode()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        ModalDialogAnswerer answerer;
        QString title;
        QString label;
        // The first queued answer serves the code dialog. It records title and label before
        // typing, then presses OK.
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* dialog) {
                title = dialog->windowTitle();
                label = dialogText(dialog);
            },
            ModalDialogAnswerer::typeAndClick(QString(), typed, QStringLiteral("OK"))));
        QString warning;
        // A mismatch opens a second dialog, the warning, which needs an answer of its own or the
        // call would never return. It is queued just for the rows that expect a refusal.
        if (!accepted) {
            answerer.answer(ModalDialogAnswerer::inspectThen(
                [&](QWidget* dialog) { warning = dialog->windowTitle() + QLatin1Char('|') + dialogText(dialog); },
                ModalDialogAnswerer::accept()));
        }
        QCOMPARE(confirmHartOperation(nullptr, planOf(HartOperationRisk::ProcessOrCommunication), contextFor(false)),
                 accepted);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(title, QStringLiteral("高风险 HART 操作"));
        QVERIFY2(label.startsWith(QStringLiteral("操作：写消息\n")), qPrintable(label));
        QVERIFY(label.contains(QStringLiteral("风险：影响过程/通信\n")));
        // planOf leaves the read-back off by default, so the summary must not promise a
        // verification.
        QVERIFY(!label.contains(QStringLiteral("验证：")));
        // The prompt spells out the code to type: tag CMD17, hyphen, device ID 00ABCD.
        QVERIFY(label.endsWith(QStringLiteral("\n\n请输入确认码 CMD17-00ABCD：")));
        // Title and text of the warning are joined with a bar so that one comparison covers both.
        // In the accepted rows nothing fills the variable and it stays empty.
        QCOMPARE(warning, accepted ? QString() : QStringLiteral("操作已阻止|确认码不匹配，未发送命令。"));
    }

    // Cancelling is a decision, not a wrong code, so the mismatch warning must not follow.
    void cancellingTheCodeDialogShowsNothingMore()
    {
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::reject());
        QVERIFY(!confirmHartOperation(nullptr, planOf(HartOperationRisk::Unknown), contextFor(false)));
        QVERIFY(answerer.waitUntilAnswered());
        // Gives the event loop time to bring up a late dialog; only then do the count and the
        // modal check mean something.
        QTest::qWait(50);
        QCOMPARE(answerer.answeredCount(), 1);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void kitDialogAsksNoCode_data()
    {
        QTest::addColumn<int>("risk");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("confirm");
        // The risk is passed as a plain number and cast in the test. Number 1 takes the wording
        // for a write, 3 and 4 that for high risk.
        QTest::newRow("write, confirmed") << 1 << "确认 HART 写入" << true;
        QTest::newRow("high risk, confirmed") << 4 << "确认高风险 HART 操作" << true;
        QTest::newRow("high risk, cancelled") << 3 << "确认高风险 HART 操作" << false;
    }

    // In the kit family one box with two buttons replaces the typed code, for high risk as well.
    // The test reads the box while it is open and compares after the call.
    void kitDialogAsksNoCode()
    {
        QFETCH(int, risk);
        QFETCH(QString, title);
        QFETCH(bool, confirm);
        ModalDialogAnswerer answerer;
        QString seenTitle;
        QString objectName;
        QString text;
        QString yes;
        QString cancel;
        bool copyable = false;
        bool cancelFocused = false;
        // Starts at -1 so that the 0 expected at the end proves that the inspection ran and found
        // no input field.
        int lineEdits = -1;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* dialog) {
                auto* box = qobject_cast<FluentQt::MessageBox*>(dialog);
                QVERIFY(box);
                seenTitle = box->titleLabel()->text();
                objectName = box->objectName();
                text = box->contentLabel()->text();
                yes = box->yesButton()->text();
                cancel = box->cancelButton()->text();
                copyable = box->isContentCopyable();
                // The cancel button must hold the keyboard focus when the box opens, so a stray
                // key press does not confirm the operation.
                cancelFocused = box->focusWidget() == box->cancelButton();
                lineEdits = int(box->findChildren<QLineEdit*>().size());
            },
            ModalDialogAnswerer::clickButton(confirm ? QStringLiteral("确认执行") : QStringLiteral("取消"))));
        QCOMPARE(confirmHartOperation(nullptr, planOf(HartOperationRisk(risk)), contextFor(true)), confirm);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(seenTitle, title);
        QCOMPARE(objectName, QStringLiteral("ddOperationConfirmationDialog"));
        // Without a read-back the basis is the last summary line, followed directly by the empty
        // line and the question.
        QVERIFY(text.endsWith(QStringLiteral("依据：测试依据\n\n确认对上述在线设备执行此操作吗？")));
        QCOMPARE(yes, QStringLiteral("确认执行"));
        QCOMPARE(cancel, QStringLiteral("取消"));
        QVERIFY(copyable);
        QVERIFY(cancelFocused);
        QCOMPARE(lineEdits, 0);
    }

    void summaryLines_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QStringList>("fieldLines");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QString>("readBackDescription");
        QTest::addColumn<QStringList>("lines");

        const QStringList fields {QStringLiteral("消息：HELLO"), QStringLiteral("单位：kPa")};
        // Three fallbacks at once: a blank label becomes a general name, a blank command loses its
        // line altogether, and an empty payload with no field lines is shown as a marker for
        // empty.
        QTest::newRow("blank label and command, empty payload")
            << "  " << " " << QByteArray() << QStringList() << false << QString()
            << QStringList {QStringLiteral("操作：HART 命令"), QStringLiteral("风险：组态写入"), identityLine,
                            QStringLiteral("请求载荷：<空>"), QStringLiteral("依据：测试依据")};
        // When field lines exist, an empty payload is not mentioned, because the fields already
        // tell the user what is sent. They follow their heading, indented by two blanks.
        QTest::newRow("empty payload with field lines")
            << "写消息" << "CMD 17 · Write Message" << QByteArray() << fields << false << QString()
            << QStringList {QStringLiteral("操作：写消息"), QStringLiteral("命令：CMD 17 · Write Message"),
                            QStringLiteral("风险：组态写入"), identityLine, QStringLiteral("请求字段/值："),
                            QStringLiteral("  消息：HELLO"), QStringLiteral("  单位：kPa"),
                            QStringLiteral("依据：测试依据")};
        // The fullest summary. The label is trimmed, the lower-case input still prints as 0A FF,
        // payload and fields appear together, and the plan's own description takes the place of
        // the general read-back sentence.
        QTest::newRow("payload, field lines and read-back description")
            << " 写消息 " << "CMD 17" << QByteArray::fromHex("0aff") << fields << true
            << QStringLiteral("使用标准 HART CMD 12 独立回读")
            << QStringList {QStringLiteral("操作：写消息"), QStringLiteral("命令：CMD 17"),
                            QStringLiteral("风险：组态写入"), identityLine, QStringLiteral("请求载荷：0A FF"),
                            QStringLiteral("请求字段/值："), QStringLiteral("  消息：HELLO"),
                            QStringLiteral("  单位：kPa"), QStringLiteral("依据：测试依据"),
                            QStringLiteral("验证：使用标准 HART CMD 12 独立回读")};
    }

    void summaryLines()
    {
        QFETCH(QString, label);
        QFETCH(QString, command);
        QFETCH(QByteArray, payload);
        QFETCH(QStringList, fieldLines);
        QFETCH(bool, readBack);
        QFETCH(QString, readBackDescription);
        QFETCH(QStringList, lines);
        HartOperationConfirmationContext context = contextFor(false);
        context.operationLabel = label;
        context.commandText = command;
        context.requestPayload = payload;
        context.requestFieldLines = fieldLines;
        QString text;
        ModalDialogAnswerer answerer;
        // The dialog is rejected after its text has been copied, so the call returns false in each
        // row; the subject here is the text.
        answerer.answer(ModalDialogAnswerer::inspectThen([&](QWidget* dialog) { text = dialogText(dialog); },
                                                         ModalDialogAnswerer::reject()));
        QVERIFY(!confirmHartOperation(nullptr, planOf(HartOperationRisk::ConfigurationWrite, readBack,
                                                      readBackDescription),
                                      context));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(text, lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n确认对上述在线设备执行此操作吗？"));
    }

    // The parent of the box goes while the box is open (the page is deleted from a timer or a
    // session signal): every box goes with it, once, and the operation counts as not confirmed.
    void theParentGoesWhileTheBoxIsOpen_data()
    {
        // Each row names the box that is open when the parent is deleted, and the other columns
        // steer the code to that box.
        QTest::addColumn<HartOperationRisk>("risk");
        QTest::addColumn<bool>("kit");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<bool>("wrongCodeFirst");

        QTest::newRow("yes or cancel") << HartOperationRisk::ConfigurationWrite << false << true << false;
        QTest::newRow("confirmation code") << HartOperationRisk::Unknown << false << true << false;
        QTest::newRow("wrong code warning") << HartOperationRisk::Unknown << false << true << true;
        QTest::newRow("blocked without identity") << HartOperationRisk::ConfigurationWrite << false << false << false;
        QTest::newRow("kit confirmation") << HartOperationRisk::Unknown << true << true << false;
        QTest::newRow("kit blocked") << HartOperationRisk::Unknown << true << false << false;
    }

    void theParentGoesWhileTheBoxIsOpen()
    {
        QFETCH(HartOperationRisk, risk);
        QFETCH(bool, kit);
        QFETCH(bool, identity);
        QFETCH(bool, wrongCodeFirst);
        // Allocated on the heap because the answer below deletes it in the middle of the call.
        auto* parent = new QWidget;
        parent->show();
        HartOperationConfirmationContext context = contextFor(kit);
        // Clears the flag alone and keeps the remaining fields filled in, so the blocked rows also
        // show that the decision rests on valid.
        context.identity.valid = identity;
        ModalDialogAnswerer answerer;
        // Gets past the code dialog with a wrong code, so that the next answer meets the warning
        // box instead.
        if (wrongCodeFirst)
            answerer.answer(ModalDialogAnswerer::typeAndClick(QString(), QStringLiteral("wrong"), QStringLiteral("OK")));
        // Turns null when the box is destroyed, which lets the check after the call tell a deleted
        // box from one left behind.
        QPointer<QWidget> openBox;
        answerer.answer([&](QWidget* dialog) {
            openBox = dialog;
            // Parentage is what makes the box go together with the page, so it is checked first.
            // After the delete the dialog pointer is dangling and must not be used.
            QCOMPARE(dialog->parentWidget(), parent);
            delete parent;
        });
        // The call has to come back from a dialog that was destroyed under its own event loop, and
        // report a refusal without touching the box or the parent again.
        QVERIFY(!confirmHartOperation(parent, planOf(risk), context));
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(!openBox);
        QTest::qWait(50);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

// Provides a main function with a QApplication, which the widgets here require. Test functions
// with a _data partner run once per row.
QTEST_MAIN(TestHartOperationConfirmation)
#include "test_hart_operation_confirmation.moc"
