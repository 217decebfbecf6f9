// Single DD commands of the workspace page and the two value caches: the guarded road through the
// page's operation controller, the raw submission that menu batches and METHOD runs use under the
// page's own lease, the routing of completed transactions, what a good response leaves in the
// caches, the read command paired with a write, and filling a write's request form from it.

#include "dd_device_page.h"

#include "dd_bitfield_editor.h"
#include "dd_menu_form_widget.h"
#include "dd_method_interpreter.h"
#include "fluent_widgets.h"
#include "hart_operation_controller.h"
#include "hart_response_decoding.h"
#include "hart_transport.h"
#include "home_page.h"

#include <QDialog>
#include <QPointer>

#include <algorithm>

namespace {

const QString kIdentityChangedDuringSubmit = QStringLiteral("在线设备身份在提交期间发生变化");

// A value text as a number: decimal floating point first, then an integer with C-style base
// prefixes ("0x" hexadecimal, a leading "0" octal).
bool cachedNumber(const QString& text, double* value)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok) {
        *value = number;
        return true;
    }
    const qlonglong integer = text.toLongLong(&ok, 0);
    if (ok)
        *value = double(integer);
    return ok;
}

bool allRequestFieldsSized(const HartCommandDefinition& command)
{
    return !command.requestFields.isEmpty()
           && std::all_of(command.requestFields.cbegin(), command.requestFields.cend(),
                          [](const HartCommandField& field) { return field.byteSize > 0; });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The guarded single-command road
// ---------------------------------------------------------------------------------------------

bool DdDevicePage::sendCommandDefinition(const HartCommandDefinition& command, const QByteArray& payload)
{
    const QString errorColour = QLatin1String(kLogErrorColor);
    if (batchRunning || (interpreter && interpreter->isRunning())) {
        appendLog(QStringLiteral("批量操作或 METHOD 运行期间不能插入普通命令。"), errorColour);
        return false;
    }
    QString error;
    if (!validateIdentityForExecution(command.ddRevision, &error)) {
        appendLog(error, errorColour);
        return false;
    }
    if (!controller) {
        appendLog(QStringLiteral("发送失败"), errorColour);
        return false;
    }
    // The confirmation runs a nested event loop, from which the page may be deleted (with its
    // controller): then nothing of it is touched again.
    const QPointer<DdDevicePage> self(this);
    const quint64 operation = controller->execute(command, commands, payload, command.name,
                                                  QStringLiteral("CMD%1").arg(command.commandNumber), &error, true);
    if (!self)
        return false;
    if (operation != 0)
        return true;
    appendLog(error.isEmpty() ? QStringLiteral("发送失败") : error, errorColour);
    return false;
}

void DdDevicePage::sendCommandAt(int row)
{
    if (row < 0 || row >= treeCommands.size())
        return;
    // A copy: a confirmation dialog may outlive the tree rebuild an identity change starts.
    const HartCommandDefinition definition = treeCommands.at(row);
    const QString errorColour = QLatin1String(kLogErrorColor);
    if (!definition.sendable) {
        appendLog(QStringLiteral("该命令仅供浏览：%1").arg(definition.statusText), errorColour);
        return;
    }
    QByteArray payload = definition.defaultPayload;
    if (allRequestFieldsSized(definition)) {
        QList<QString> texts;
        texts.reserve(definition.requestFields.size());
        for (const HartCommandField& field : definition.requestFields)
            texts.append(defaultFieldInputText(field));
        QString error;
        payload = encodeHartRequestPayload(definition.requestFields, texts, &error);
        if (!error.isEmpty()) {
            appendLog(error, errorColour);
            return;
        }
    }
    sendCommandDefinition(definition, payload);
}

// ---------------------------------------------------------------------------------------------
// The raw road of batches and METHOD runs
// ---------------------------------------------------------------------------------------------

quint64 DdDevicePage::submitCommandDefinition(const HartCommandDefinition& command, const QByteArray& payload,
                                              QString* error, int timeoutMs)
{
    const auto fail = [error](const QString& text) -> quint64 {
        if (error)
            *error = text;
        return 0;
    };
    if (!homePage || !transport || !transport->isOpen())
        return fail(QStringLiteral("请先在通用设备页建立共享 HART 会话。"));
    QString gateError;
    if (!validateIdentityForExecution(command.ddRevision, &gateError))
        return fail(gateError);

    const quint64 sentUnder = generation;
    QByteArray frame;
    QString sendError;
    quint64 transactionId = 0;
    const bool accepted = homePage->sendPageCommand(command.commandNumber, payload, command.name, &frame, &sendError,
                                                    &transactionId, timeoutMs, leaseId);
    const QString changed = kIdentityChangedDuringSubmit + QStringLiteral("，命令已取消。");
    if (!accepted)
        return fail(generation == sentUnder ? sendError : changed);
    if (generation != sentUnder) {
        if (homePage)
            homePage->cancelPageCommand(transactionId, kIdentityChangedDuringSubmit);
        return fail(changed);
    }
    if (error)
        error->clear();
    return transactionId;
}

// ---------------------------------------------------------------------------------------------
// Routing of completed frames
// ---------------------------------------------------------------------------------------------

DdDevicePage::OwnTransaction DdDevicePage::claimTransaction(quint64 transactionId)
{
    if (transactionId == 0)
        return OwnTransaction::None;
    if (transactionId == methodTransactionId) {
        const quint64 sentUnder = methodTransactionGeneration;
        methodTransactionId = 0;
        methodTransactionGeneration = 0;
        return sentUnder == generation && methodRunGeneration == generation ? OwnTransaction::Method
                                                                            : OwnTransaction::Stale;
    }
    if (transactionId == batchTransactionId) {
        const quint64 sentUnder = batchTransactionGeneration;
        batchTransactionId = 0;
        batchTransactionGeneration = 0;
        return sentUnder == generation && batchRunGeneration == generation ? OwnTransaction::Batch
                                                                           : OwnTransaction::Stale;
    }
    return OwnTransaction::None;
}

void DdDevicePage::handleTransactionCompleted(quint64 transactionId, const HartFrame& frame)
{
    switch (claimTransaction(transactionId)) {
    case OwnTransaction::Method:
        handleMethodFrame(frame);
        break;
    case OwnTransaction::Batch:
        handleMenuBatchFrame(frame);
        break;
    case OwnTransaction::None:
    case OwnTransaction::Stale:
        break;
    }
}

void DdDevicePage::handleOperationFrame(int commandNumber, const HartFrame& frame, bool readBack, bool finalFrame)
{
    // The ACK of a write that still awaits its read-back proves nothing yet.
    if (!finalFrame)
        return;
    if (readBack) {
        handleCompletedFrame(frame);
        return;
    }
    const HartCommandDefinition definition = boundExecutionIdentity.valid
                                                 ? findCommandByNumber(commandNumber, executionRevision())
                                                 : HartCommandDefinition();
    if (definition.commandNumber >= 0 && mayPopulateHartValueCache(planFor(definition), false))
        handleCompletedFrame(frame);
}

// ---------------------------------------------------------------------------------------------
// The value caches
// ---------------------------------------------------------------------------------------------

void DdDevicePage::handleCompletedFrame(const HartFrame& frame)
{
    const int command = hartFrameCommandNumber(frame);
    QStringList read;
    if (frame.isResponse && frame.data.size() >= 2) {
        const quint8 code = quint8(frame.data.at(0));
        if (code == 0 || hartCommandResponseIsWarning(command, code))
            read = rememberDecodedResponse(command, frame.data);
    }
    // A frame that left the value caches as they were changes nothing the dialog shows: the menu
    // form and the command preview stay as they are rather than being built again.
    if (!fillFromLastReadButton || read.isEmpty())
        return;
    // The user asked the device for these: what was typed for them on the menu form gives way.
    if (menuForm)
        menuForm->forgetTypedValues(read);
    if (selectedCommand() || !selectedMenu().name.isEmpty())
        updatePreview();
}

QStringList DdDevicePage::rememberDecodedResponse(int commandNumber, const QByteArray& responseData)
{
    if (commandNumber < 0 || responseData.isEmpty())
        return {};
    // Only the execution revision describes what the device answered.
    if (!boundExecutionIdentity.valid)
        return {};
    const QString revisionKey = executionRevision();
    const QList<HartDecodedVariable> variables =
        decodeHartResponseVariables(catalog, commandNumber, responseData, revisionKey);
    QHash<QString, QString> texts;
    for (const HartDecodedVariable& variable : variables) {
        if (variable.name.isEmpty() || !variable.decoded)
            continue;
        // Enumerations are kept as their raw code in decimal, everything else as decoded, without
        // its unit.
        const QString text = variable.plainValueText.isEmpty() ? variable.valueText : variable.plainValueText;
        texts.insert(variable.name, text);
        double number = 0;
        if (!cachedNumber(text, &number))
            continue;
        const DdObject object = catalog.objectByName(variable.name, revisionKey);
        if (!object.name.isEmpty())
            variableValueCache.insert(object.id, number);
    }
    if (texts.isEmpty())
        return {};
    const QStringList names = texts.keys();
    responseTextCache.insert(commandNumber, texts);
    return names;
}

// ---------------------------------------------------------------------------------------------
// The selected command, and filling its request form from the paired read
// ---------------------------------------------------------------------------------------------

void DdDevicePage::sendSelectedCommand()
{
    const HartCommandDefinition* selected = selectedCommand();
    if (!selected)
        return;
    const HartCommandDefinition command = *selected;
    const QString errorColour = QLatin1String(kLogErrorColor);
    if (!command.sendable) {
        appendLog(QStringLiteral("该命令仅供浏览：%1").arg(command.statusText), errorColour);
        return;
    }
    QString error;
    const QByteArray payload = currentPayload(&error);
    if (!error.isEmpty()) {
        appendLog(error, errorColour);
        return;
    }
    const QPointer<DdDevicePage> self(this);
    if (sendCommandDefinition(command, payload) && self && detailDialog && detailDialog->isVisible())
        detailDialog->hide();
}

void DdDevicePage::fillRequestFormFromLastRead()
{
    const HartCommandDefinition* selected = selectedCommand();
    if (!selected || !structuredRequest || requestFormEditors.size() != selected->requestFields.size())
        return;
    const HartCommandDefinition command = *selected;
    const int readNumber = pairedReadCommandNumber(command);
    if (readNumber < 0 || !responseTextCache.contains(readNumber)) {
        appendLog(QStringLiteral("没有可用的配对读响应缓存。"), QLatin1String(kLogErrorColor));
        return;
    }
    const QHash<QString, QString> texts = responseTextCache.value(readNumber);
    int filled = 0;
    for (int i = 0; i < command.requestFields.size(); ++i) {
        const auto found = texts.constFind(command.requestFields.at(i).name);
        if (found == texts.cend())
            continue;
        const QString text = found.value();
        QWidget* editor = requestFormEditors.at(i);
        if (auto* combo = qobject_cast<FluentQt::ComboBox*>(editor)) {
            const int number = text.toInt();
            for (int row = 0; row < combo->count(); ++row) {
                const QVariant data = combo->itemData(row);
                if (data.toString() == text || data.toInt() == number) {
                    combo->setCurrentIndex(row);
                    ++filled;
                    break;
                }
            }
        } else if (auto* bitFields = qobject_cast<DdBitFieldEditor*>(editor)) {
            bool ok = false;
            const quint64 raw = text.toULongLong(&ok, 0);
            if (ok) {
                bitFields->setRawValue(raw);
                ++filled;
            }
        } else if (auto* line = qobject_cast<FluentQt::LineEdit*>(editor)) {
            line->setText(text);
            ++filled;
        }
    }
    // The refresh that follows keeps the editors just filled.
    requestFormCommandId = command.id;
    updatePreview();
    appendLog(QStringLiteral("已用 CMD %1 上次响应填充 %2/%3 个写字段。")
                  .arg(readNumber)
                  .arg(filled)
                  .arg(command.requestFields.size()));
}
