/*
 * Turns a safety plan and its context into a yes or no from the user. confirmHartOperation lets
 * plans that need no confirmation through, refuses without a valid identity, then builds one
 * summary text and hands it to one of three dialogs: the kit's box, a typed code for high risk, or
 * a standard warning box. Every way out other than explicit agreement, including a dialog that
 * vanishes with its parent, counts as refusal. No state is kept between calls, but the dialogs run
 * nested event loops, so the parent can be gone when one returns.
 */
#include "hart_operation_confirmation.h"

#include "dd_display_text.h"
#include "hart_bytes.h"
#include "hart_frame.h"
#include "buttons.h"
#include "message_box.h"
#include "scoped_dialog.h"

#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <optional>

namespace {

// Both are plain char arrays, so each use has to go through QString::fromUtf8.
const char* const blockedTitle = "操作已阻止";
const char* const confirmQuestion = "\n\n确认对上述在线设备执行此操作吗？";

// Builds the text that all the confirming dialogs share, so the user sees the same facts whichever
// dialog asks. Blank optional parts are left out instead of showing an empty heading.
QString confirmationSummary(const HartExecutionSafetyPlan& plan, const HartOperationConfirmationContext& context)
{
    QStringList lines;
    // Labels, command names and field lines carry DD texts: each is shown bounded like one.
    const QString label = ddShownText(context.operationLabel.trimmed());
    lines << QStringLiteral("操作：%1").arg(label.isEmpty() ? QStringLiteral("HART 命令") : label);
    const QString command = ddShownText(context.commandText.trimmed());
    if (!command.isEmpty())
        lines << QStringLiteral("命令：%1").arg(command);
    lines << QStringLiteral("风险：%1").arg(hartOperationRiskText(plan.risk));
    lines << QStringLiteral("在线设备：%1").arg(context.identity.summaryText());
    // "<空>" appears only when there are neither bytes nor field lines. An empty payload with field
    // lines shows just the fields, which avoids contradicting them.
    if (!context.requestPayload.isEmpty())
        lines << QStringLiteral("请求载荷：%1").arg(bytesToHex(context.requestPayload));
    else if (context.requestFieldLines.isEmpty())
        lines << QStringLiteral("请求载荷：<空>");
    if (!context.requestFieldLines.isEmpty()) {
        lines << QStringLiteral("请求字段/值：");
        for (const QString& line : context.requestFieldLines)
            lines << QStringLiteral("  %1").arg(ddShownText(line));
    }
    lines << QStringLiteral("依据：%1").arg(plan.explanation);
    // Shown only when the plan demands a read-back. A plan without its own description gets the
    // general rule instead.
    if (plan.readBackVerification) {
        lines << QStringLiteral("验证：%1").arg(plan.readBackDescription.isEmpty()
                                                 ? QStringLiteral("每条组态写入在 ACK 后都必须执行独立回读并逐字段比对")
                                                 : plan.readBackDescription);
    }
    return lines.join(QLatin1Char('\n'));
}

// A standard warning box with these buttons, made on the heap and owned like the kit's boxes: the
// parent may be deleted while it is open (a box on the stack would then be freed twice). The
// button that was pressed, or no value when the box went with its parent. Without a default
// button the first accepting one is the default, as with QMessageBox::warning.
std::optional<QMessageBox::StandardButton> askWithStandardBox(QWidget* parent, const QString& title,
                                                              const QString& text, QMessageBox::StandardButtons buttons,
                                                              QMessageBox::StandardButton defaultButton)
{
    // After run returns without success the box may no longer exist, so it must not be touched on
    // that path.
    ScopedDialog<QMessageBox> box(QMessageBox::Warning, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton) {
        box->setDefaultButton(defaultButton);
    } else {
        // Only the first button with the accept role is taken. Ok has that role but Yes does not,
        // so a Yes/Cancel box has to name its default itself, as confirmHartOperation does.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::AcceptRole) {
                box->setDefaultButton(qobject_cast<QPushButton*>(button));
                break;
            }
        }
    }
    if (!box.run())
        return std::nullopt;
    return box->standardButton(box->clickedButton());
}

// Only informs the user. The refusal itself is returned by confirmHartOperation, so the way this
// box is closed does not matter.
void showBlocked(QWidget* parent, bool kitDialogs)
{
    const QString title = QString::fromUtf8(blockedTitle);
    const QString text = QStringLiteral("修改设备前必须先用 CMD 0 建立有效的在线设备身份。");
    if (kitDialogs) {
        ScopedDialog<FluentQt::MessageBox> box(title, text, parent);
        box->setObjectName(QStringLiteral("ddOperationBlockedDialog"));
        box->yesButton()->setText(QStringLiteral("知道了"));
        box->hideCancelButton();
        box.exec();
        return;
    }
    askWithStandardBox(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// High risk changes only the title on this path; the typed code belongs to the standard dialogs.
bool confirmWithKitDialog(QWidget* parent, const HartExecutionSafetyPlan& plan, const QString& summary)
{
    const QString title = plan.highRisk ? QStringLiteral("确认高风险 HART 操作") : QStringLiteral("确认 HART 写入");
    ScopedDialog<FluentQt::MessageBox> box(title, summary + QString::fromUtf8(confirmQuestion), parent);
    box->setObjectName(QStringLiteral("ddOperationConfirmationDialog"));
    box->setContentCopyable(true);
    box->yesButton()->setText(QStringLiteral("确认执行"));
    box->cancelButton()->setText(QStringLiteral("取消"));
    // The keyboard starts on the refusing button, so agreeing takes a deliberate step.
    box->cancelButton()->setFocus();
    return box.exec();
}

bool confirmWithCode(QWidget* parent, const HartOperationConfirmationContext& context, const QString& summary)
{
    // The code is tied to both the operation and the device, so one typed for another device does
    // not match.
    const QString code = hartOperationConfirmationToken(context.confirmationTag, context.identity);
    // The parent may go while the first dialog is open; the second is then not shown.
    const QPointer<QWidget> owner(parent);
    // Kept outside the block below, so that the input dialog is destroyed before the answer is
    // judged and before a second box opens.
    QString entered;
    {
        ScopedDialog<QInputDialog> dialog(parent);
        dialog->setWindowTitle(QStringLiteral("高风险 HART 操作"));
        dialog->setLabelText(summary + QStringLiteral("\n\n请输入确认码 %1：").arg(code));
        dialog->setInputMode(QInputDialog::TextInput);
        dialog->setTextEchoMode(QLineEdit::Normal);
        dialog->setTextValue(QString());
        if (!dialog.exec())
            return false;
        entered = dialog->textValue();
    }
    // Case and surrounding blanks are forgiven, nothing else: " cmd35-001a2b " matches
    // CMD35-001A2B, while a missing hyphen does not.
    if (entered.trimmed().compare(code, Qt::CaseInsensitive) == 0)
        return true;
    // A null parent from the start still gets the message; a parent that was deleted meanwhile
    // does not. The raw pointer is only compared with null here, never followed.
    if (owner || !parent) {
        askWithStandardBox(owner.data(), QString::fromUtf8(blockedTitle), QStringLiteral("确认码不匹配，未发送命令。"),
                           QMessageBox::Ok, QMessageBox::NoButton);
    }
    return false;
}

} // namespace

bool confirmHartOperation(QWidget* parent, const HartExecutionSafetyPlan& plan,
                          const HartOperationConfirmationContext& context)
{
    // This comes before the identity check, so a plan without confirmation passes even when no
    // device identity is known.
    if (!plan.requiresConfirmation)
        return true;
    if (!context.identity.valid) {
        showBlocked(parent, context.useKitDialogs);
        return false;
    }
    const QString summary = confirmationSummary(plan, context);
    if (context.useKitDialogs)
        return confirmWithKitDialog(parent, plan, summary);
    if (plan.highRisk)
        return confirmWithCode(parent, context, summary);
    // Cancel is the default button. An empty result, from a box that went with its parent,
    // compares unequal to Yes and so refuses.
    return askWithStandardBox(parent, QStringLiteral("确认 HART 写入"), summary + QString::fromUtf8(confirmQuestion),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Yes;
}

QString hartOperationConfirmationToken(const QString& tag, const HartOnlineDeviceIdentity& identity)
{
    // Trimming takes any white space at the ends, but inside the tag only plain blanks are
    // removed. " cmd 35 " becomes "CMD35".
    QString prefix = tag.trimmed().toUpper();
    prefix.remove(QLatin1Char(' '));
    if (prefix.isEmpty())
        prefix = QStringLiteral("HART");
    // The mask keeps the low 24 bits, which fit the six digits. An ID of 0x1A2B gives 001a2b, and
    // the final upper-casing makes the code CMD35-001A2B.
    const QString deviceId = lowerHexDigits(identity.deviceId & 0xFFFFFFu, 6);
    return QStringLiteral("%1-%2").arg(prefix, deviceId).toUpper();
}
