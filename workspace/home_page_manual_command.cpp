// The "自定义命令" card, and the one command path of both command cards: every command runs
// through the page's operation controller with its safety plan, confirmation, identity checks,
// exclusive lease and read-back.

#include "home_page.h"
#include "home_page_widgets.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_ui_helpers.h"
#include "hart_operation_controller.h"
#include "inputs.h"

#include <QHBoxLayout>
#include <QPointer>

// Turns a typed command number and optional hex bytes into a call of sendCommand, which hands the
// work to operationController. The panel builder only creates the editors and the button.
// sendManualCommand reads them, and stops with a log line when the hex text does not parse.
// sendCommand needs no editor state, so the built-in command card can share it. It looks the
// number up in builtInCommands and makes up a definition for a number not found there.
FluentQt::HeaderCardWidget* HomePage::createManualPanel()
{
    auto* content = new QWidget(this);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    manualCommandEdit = HomePageWidgets::numberEdit(content, 0, 255, QStringLiteral("1"), QStringLiteral("CMD 0-255"));

    manualPayloadEdit = new FluentQt::PlainTextEdit(content);
    manualPayloadEdit->setPlaceholderText(QStringLiteral("可选 Hex 数据；校验和会自动计算"));
    manualPayloadEdit->setFixedHeight(42);
    manualPayloadEdit->setFont(HomePageWidgets::monospaceFont());

    manualSendButton = HomePageWidgets::toolButton(FluentQt::FluentIcon::Send, QStringLiteral("发送手动帧"), content);

    layout->addWidget(manualCommandEdit, 0);
    layout->addWidget(manualPayloadEdit, 1);
    layout->addWidget(manualSendButton, 0, Qt::AlignVCenter);
    return FluentUi::makeCard(QStringLiteral("自定义命令"), content, this, nullptr, HomePageWidgets::cardMargins);
}

QByteArray HomePage::payloadFromEditor(FluentQt::PlainTextEdit* editor, QString* error) const
{
    // Blank text is valid and means no data. An empty result therefore says nothing about success;
    // the caller has to look at the error text.
    if (!editor || editor->toPlainText().trimmed().isEmpty()) {
        if (error)
            error->clear();
        return QByteArray();
    }
    QByteArray bytes;
    QString parseError;
    if (!parseHexText(editor->toPlainText(), &bytes, &parseError)) {
        if (error)
            *error = parseError;
        return QByteArray();
    }
    if (error)
        error->clear();
    return bytes;
}

void HomePage::sendManualCommand()
{
    QByteArray payload;
    QString error;
    if (!manualPayloadEdit->toPlainText().trimmed().isEmpty())
        payload = payloadFromEditor(manualPayloadEdit, &error);
    if (!error.isEmpty()) {
        appendLog(error);
        return;
    }
    const int commandNumber = HomePageWidgets::lineEditIntValue(manualCommandEdit, 1);
    sendCommand(commandNumber, payload, QStringLiteral("手动 CMD %1").arg(commandNumber));
}

void HomePage::sendCommand(int commandNumber, const QByteArray& payload, const QString& label)
{
    const HartCommandDefinition* builtIn = findHartCommand(builtInCommands, commandNumber);
    // A number from the table keeps its own definition, even when it was typed by hand.
    HartCommandDefinition definition = builtIn ? *builtIn : HartCommandDefinition();
    // For number 200 without a table entry, the id becomes "manual:200".
    if (!builtIn) {
        // An unknown number is an operation of unknown effect: the plan classes it as high risk.
        definition.id = QStringLiteral("manual:%1").arg(commandNumber);
        definition.name = label;
        definition.commandNumber = commandNumber;
        definition.access = QStringLiteral("Action");
        definition.sendable = true;
        definition.statusText = QStringLiteral("手动命令按未知高风险操作处理");
    }
    if (!operationController)
        return;
    QString error;
    // The confirmation runs a nested event loop, from which the page may be deleted.
    const QPointer<HomePage> self(this);
    const quint64 operationId = operationController->execute(definition, builtInCommands, payload, label,
                                                             QStringLiteral("CMD%1").arg(commandNumber), &error, false);
    // After the nested loop, members may be gone, so this test must come before appendLog. The
    // error text is a local and outlives the page.
    if (!self)
        return;
    // An id of 0 with an empty error ends without a log line.
    if (operationId == 0 && !error.isEmpty())
        appendLog(error);
}
