// What the detail dialog of the DD workspace page shows for the current tree item: a command with
// its payload structure, request form and request frame, a METHOD, a menu with its form, a
// collection, an edit display, a variable, or nothing; and which of the dialog's buttons may be
// used. Everything is worked out anew from the catalog, the command definitions and the page's
// caches on every call; nothing is sent and nothing is stored.

#include "dd_device_page.h"

#include "dd_command_list.h"
#include "dd_display_text.h"
#include "dd_menu_form_widget.h"
#include "dd_method_interpreter.h"
#include "dd_request_preview.h"
#include "dd_ui_text.h"
#include "fluent_widgets.h"
#include "hart_response_decoding.h"
#include "hart_transport.h"

#include <QDialog>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStringList>

namespace {

// The way the overviews list related commands: "    " before the first, the others each on a
// line of their own with the same indent; `none` when there are none.
QString indentedLines(const QStringList& lines, const QString& none)
{
    // The result is a single string with line breaks in it, so a caller adds it to its lines as
    // one entry: two commands A and B give "    A", a line break and "    B".
    return lines.isEmpty() ? QStringLiteral("    %1").arg(none)
                           : QStringLiteral("    ") + lines.join(QStringLiteral("\n    "));
}

// The overview as its label shows it: each line, with what it names, bounded like any DD text.
QString overviewText(const QStringList& lines)
{
    // The bound is applied to one entry at a time, before joining, so a long entry does not use up
    // the room of those after it. A list made by indentedLines() counts as one entry here, however
    // many commands it names.
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString& line : lines)
        shown.append(ddShownText(line));
    return shown.join(QLatin1Char('\n'));
}

QString listOrNone(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("无") : names.join(QStringLiteral(", "));
}

// The value is ignored when the limit is absent. Eight significant digits are kept, after which
// the notation turns to an exponent: 12345678 stays as it is, 123456789 becomes 1.2345679e+08.
QString limitText(bool present, double value)
{
    return present ? QString::number(value, 'g', 8) : QStringLiteral("?");
}

// The whole word must match, apart from upper and lower case: "WRITE" passes for "write", a longer
// text that merely contains it does not.
bool accessIs(const QString& access, const char* word)
{
    return access.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The lines of a command's fields the overview lists, and the rows of each side of a command the
// payload structure table shows; a wider command ends each with a line of how many are left out.
constexpr int kValueMeaningLines = 100;
constexpr int kPayloadStructureRows = 200;

QString moreEntriesText(qsizetype leftOut)
{
    return QStringLiteral("……另有 %1 项未列出").arg(leftOut);
}

// "数值含义" lines of a command: per field its options and the METHOD bit fields of its value.
QStringList valueMeaningLines(const QList<HartCommandField>& fields)
{
    QStringList lines;
    qsizetype leftOut = 0;
    for (const HartCommandField& field : fields) {
        // Once the limit is reached the remaining fields are only counted, and a field with
        // neither options nor bit fields is left out of the count because it would have had no
        // line anyway.
        if (lines.size() >= kValueMeaningLines) {
            leftOut += field.enumOptions.isEmpty() && field.bitFields.isEmpty() ? 0 : 1;
            continue;
        }
        QStringList parts;
        if (!field.enumOptions.isEmpty()) {
            QStringList options;
            options.reserve(field.enumOptions.size());
            for (const HartEnumOption& option : field.enumOptions) {
                const QString label = hartEnumOptionDisplayLabel(option);
                // An option with value 3 and label "mA" reads 3=mA, one without a label just 3.
                // Number and label go into one arg() call on purpose: chained calls would take a
                // "%1" or "%2" inside a DD text for a placeholder. The same holds for the other
                // arg() calls here that take several texts.
                options.append(label.isEmpty() ? QString::number(option.value)
                                               : QStringLiteral("%1=%2").arg(QString::number(option.value), label));
            }
            parts.append(QStringLiteral("整值 {%1}").arg(options.join(QStringLiteral(", "))));
        }
        const QString bits = bitFieldSummary(field.bitFields);
        if (!bits.isEmpty())
            parts.append(bits);
        if (!parts.isEmpty())
            lines.append(QStringLiteral("• %1：%2").arg(fieldDisplayLabel(field), parts.join(QStringLiteral("；"))));
    }
    if (leftOut > 0)
        lines.append(moreEntriesText(leftOut));
    // The heading is put in front last, so it does not count towards the limit and a command
    // without any value meanings gets no heading. With heading and closing line the result has at
    // most 102 entries.
    if (!lines.isEmpty())
        lines.prepend(QStringLiteral("数值含义（来自 DD ENUM / METHOD）："));
    return lines;
}

}  // namespace

void DdDevicePage::updatePreview()
{
    // Without these three widgets there is nothing to update. The other widgets of the dialog are
    // used below without a test, so they have to exist whenever these three do.
    if (!overviewLabel || !framePreviewTable || !sendButton)
        return;
    // From here to the choice of item the dialog is put back into a common starting state, because
    // the item shown before may have hidden cards and buttons. The branches then mostly hide or
    // disable what their item does not need; a widget hidden in a branch needs its show() here, or
    // in the other branches, to come back.
    clearMenuGrid();
    detailDialog->setWindowTitle(QStringLiteral("DD 命令详情与发送"));
    payloadCard->hide();
    payloadTable->clearContents();
    // The rows themselves have to go, not just their contents, since appendPayloadStructureRows()
    // adds below whatever rows the table still has.
    payloadTable->setRowCount(0);
    requestCard->show();
    previewCard->show();
    menuNavigationBar->hide();
    sendButton->show();
    runMethodButton->show();
    // Off by default: of the branches below only the one for a METHOD can enable it again.
    runMethodButton->setEnabled(false);
    fillFromLastReadButton->show();

    // An empty name means that no item of that kind is selected; for a command it is a null
    // pointer. The first match wins, so the order of the tests decides if more than one kind could
    // answer.
    if (const DdMethod method = selectedMethod(); !method.name.isEmpty()) {
        updatePreviewForMethod(method);
    } else if (const DdMenu menu = selectedMenu(); !menu.name.isEmpty()) {
        updatePreviewForMenu(menu);
        // Leaves before forgetTypedValues() at the end, which would otherwise drop the values
        // typed on the form of the very menu being shown.
        return;
    } else if (const DdCollection collection = selectedCollection(); !collection.name.isEmpty()) {
        updatePreviewForCollection(collection);
    } else if (const DdEditDisplay editDisplay = selectedEditDisplay(); !editDisplay.name.isEmpty()) {
        updatePreviewForEditDisplay(editDisplay);
    } else if (const DdObject variable = selectedVariable(); !variable.name.isEmpty()) {
        updatePreviewForVariable(variable);
    } else if (const HartCommandDefinition* command = selectedCommand()) {
        // The definition is passed by reference and is still read after the request form has been
        // rebuilt, so nothing called on the way may replace or free it.
        updatePreviewForCommand(*command);
    } else {
        updateEmptyPreview();
    }
    // Another item than a menu: what was typed on the menu form is let go of with the menu.
    if (menuForm)
        menuForm->forgetTypedValues();
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void DdDevicePage::appendPayloadStructureRows(const QString& direction, const QList<HartCommandField>& fields)
{
    if (!payloadTable)
        return;
    // The direction text is also the key for the colour: exactly "请求" gives blue, anything else
    // the colour of the response side.
    const QBrush directionBrush(QColor(direction == QStringLiteral("请求") ? "#3b82f6" : "#0f9f8f"));
    // A field's row depends only on the fields before it, so the first rows come from the first
    // fields alone.
    const qsizetype leftOut = qMax<qsizetype>(0, fields.size() - kPayloadStructureRows);
    // With 250 fields leftOut is 50 and the first 200 are passed on; with 120 it is held at 0 and
    // the whole list goes through. first() needs a count no larger than the list, which leftOut >
    // 0 guarantees.
    QList<DdPayloadStructureRow> rows = payloadStructureRows(leftOut > 0 ? fields.first(kPayloadStructureRows) : fields);
    if (leftOut > 0) {
        // The closing line is an ordinary row, so the loop below gives it the direction and colour
        // of its side. It has no DD name, hence its tooltip is the label alone.
        DdPayloadStructureRow more;
        more.label = moreEntriesText(leftOut);
        more.byteText = QStringLiteral("…");
        more.typeText = QStringLiteral("…");
        rows.append(more);
    }
    for (const DdPayloadStructureRow& row : rows) {
        // The current row count is the index of the new last row, which is how the response rows
        // end up below the request rows of an earlier call.
        const int at = payloadTable->rowCount();
        payloadTable->insertRow(at);
        auto* directionItem = new QTableWidgetItem(direction);
        directionItem->setForeground(directionBrush);
        auto* byteItem = new QTableWidgetItem(row.byteText);
        auto* fieldItem = new QTableWidgetItem(DdUiText::singleLineText(row.label));
        fieldItem->setToolTip(row.name.isEmpty() ? row.label : ddShownText(QStringLiteral("%1\nDD: %2").arg(row.label, row.name)));
        auto* typeItem = new QTableWidgetItem(DdUiText::singleLineText(row.typeText));
        auto* bitItem = new QTableWidgetItem(row.bitText.isEmpty() ? QStringLiteral("—") : DdUiText::singleLineText(row.bitText));
        bitItem->setToolTip(ddShownText(row.bitText));
        for (QTableWidgetItem* centred : {directionItem, byteItem, typeItem})
            centred->setTextAlignment(Qt::AlignCenter);
        // setItem() hands the item over to the table, which deletes it when the row is removed, so
        // nothing here frees them. The column numbers have to agree with the header of the table.
        payloadTable->setItem(at, 0, directionItem);
        payloadTable->setItem(at, 1, byteItem);
        payloadTable->setItem(at, 2, fieldItem);
        payloadTable->setItem(at, 3, typeItem);
        payloadTable->setItem(at, 4, bitItem);
    }
}

void DdDevicePage::updatePreviewForCommand(const HartCommandDefinition& command)
{
    detailDialog->setWindowTitle(
        DdUiText::singleLineText(QStringLiteral("CMD %1 · %2").arg(QString::number(command.commandNumber), command.name)));

    // The whole table is filled before the view lays it out once.
    payloadTable->setUpdatesEnabled(false);
    // The order of these two calls is the order in the table: request rows first, response rows
    // below.
    appendPayloadStructureRows(QStringLiteral("请求"), command.requestFields);
    appendPayloadStructureRows(QStringLiteral("响应"), command.responseFields);
    payloadTable->setUpdatesEnabled(true);
    // The card was hidden by updatePreview() and stays so for a command without fields. The height
    // allows 34 pixels a row for at most seven rows: three rows give the header plus 108, seven or
    // more the header plus 244, and the rest is reached by scrolling.
    if (const int rows = payloadTable->rowCount(); rows > 0) {
        payloadCard->show();
        payloadTable->setFixedHeight(payloadTable->horizontalHeader()->sizeHint().height() + 34 * qMin(rows, 7) + 6);
    }

    // A negative number means there is no paired read command; 0 is a valid command number, hence
    // the test for >= 0. The number is also the key under which the last response is cached.
    const int paired = pairedReadCommandNumber(command);
    const bool pairedCached = paired >= 0 && responseTextCache.contains(paired);
    QStringList lines;
    lines.append(QStringLiteral("CMD %1 · %2 · %3")
                     .arg(command.commandNumber >= 0 ? QString::number(command.commandNumber) : QStringLiteral("--"),
                          command.nameSource, directionText(command.access)));
    lines.append(QStringLiteral("名称：%1%2").arg(command.name, command.ddName.isEmpty()
                                                                ? QString()
                                                                : QStringLiteral("（DD: %1）").arg(command.ddName)));
    lines.append(QStringLiteral("状态：%1").arg(command.statusText));
    lines.append(command.description);
    if (paired >= 0) {
        lines.append(QStringLiteral("配对读命令：CMD %1%2")
                         .arg(QString::number(paired), pairedCached ? QStringLiteral("（已缓存上次响应，可一键填充）")
                                                                    : QStringLiteral("（先发送该读命令后再填充）")));
    }
    if (!command.ddRevision.isEmpty())
        lines.append(QStringLiteral("DD 修订：%1").arg(command.ddRevision));
    // The request side is preferred because its values are the ones to be entered. The response
    // fields are used only when the request has none, so a command with fields on both sides lists
    // just those of the request.
    lines.append(valueMeaningLines(!command.requestFields.isEmpty() ? command.requestFields : command.responseFields));
    overviewLabel->setText(overviewText(lines));

    // The form is rebuilt before the payload is asked for, so that the frame below is made for
    // this command and not from the input of the item shown before.
    rebuildRequestForm(selectedCommand());
    QString error;
    const QByteArray payload = currentPayload(&error);
    // The frame stays empty unless both the payload and the frame building succeed. Both report
    // through the same error text, which then appears in the preview table, blocks sending and can
    // become the tooltip of the button.
    QByteArray frame;
    if (error.isEmpty()) {
        const HartBuiltFrame built = buildHartCommandFrame(currentDevice(), command.commandNumber, payload, &error);
        if (error.isEmpty())
            frame = built.bytes;
    }
    populatePreviewTable(framePreviewTable, frame, error);

    // Kept apart from the error above: a failed identity check blocks sending, but the frame that
    // was built remains visible in the preview.
    QString identityError;
    const bool identityOk = validateIdentityForExecution(command.ddRevision, &identityError);
    // A missing transport counts as a closed link. The state is read once per call, so the buttons
    // follow a later change of the link only when the preview is updated again.
    const bool linkOpen = transport && transport->isOpen();
    if (error.isEmpty() && command.sendable && linkOpen && command.commandNumber >= 0 && identityOk) {
        sendButton->setEnabled(true);
        sendButton->setToolTip(QStringLiteral("使用通用设备页的共享会话发送此命令"));
    } else {
        sendButton->setEnabled(false);
        // The first reason that applies is shown, from the command itself through link and
        // identity to the payload, so an incomplete input is not mentioned while the link is still
        // closed.
        if (!command.sendable)
            sendButton->setToolTip(command.statusText);
        else if (!linkOpen)
            sendButton->setToolTip(QStringLiteral("请先在通用设备页建立连接"));
        else if (!identityOk)
            sendButton->setToolTip(identityError);
        else
            sendButton->setToolTip(error);
    }

    const bool writes = accessIs(command.access, "write");
    if (paired < 0) {
        fillFromLastReadButton->setEnabled(false);
        fillFromLastReadButton->setToolTip(QStringLiteral("当前命令没有字段匹配的配对读命令"));
    } else {
        // Starts as false for a command without request fields, as there is nothing to fill. A
        // single field with a byte size below 1 is enough to rule out filling: sizes 1, 4 and 0
        // give false.
        bool everyFieldSized = !command.requestFields.isEmpty();
        for (const HartCommandField& field : command.requestFields)
            everyFieldSized = everyFieldSized && field.byteSize >= 1;
        const bool canFill = pairedCached && writes && everyFieldSized;
        fillFromLastReadButton->setEnabled(canFill);
        fillFromLastReadButton->setToolTip(
            (canFill ? QStringLiteral("用 CMD %1 上次响应值填充写参数") : QStringLiteral("请先发送配对读命令 CMD %1"))
                .arg(paired));
    }
    // Comes after the enabling above and decides alone whether the button is seen: for a command
    // whose access is not "write" it is hidden, paired read command or not.
    fillFromLastReadButton->setVisible(writes);
}

void DdDevicePage::updateEmptyPreview()
{
    // An empty selection has two causes, and the text tells them apart: in menu browsing nothing
    // usable is picked yet, otherwise the filter has left no command.
    overviewLabel->setText(isMenuBrowseMode() ? QStringLiteral("请选择 DD 菜单中的方法、变量或关联命令。")
                                              : QStringLiteral("没有符合当前条件的 DD 命令。"));
    populatePreviewTable(framePreviewTable, QByteArray(), QStringLiteral("请选择命令"));
    sendButton->setEnabled(false);
    fillFromLastReadButton->setEnabled(false);
    fillFromLastReadButton->hide();
}

// ---------------------------------------------------------------------------------------------
// METHODs
// ---------------------------------------------------------------------------------------------

void DdDevicePage::updatePreviewForMethod(const DdMethod& method)
{
    fillFromLastReadButton->setEnabled(false);
    fillFromLastReadButton->hide();

    // Transaction numbers by command, in the order the body names them.
    QHash<int, QStringList> transactions;
    // The number is padded to two hexadecimal digits, and toUpper() works on the whole text,
    // prefix included: transaction 10 becomes 0X0A.
    for (const DdMethod::TransactionCall& call : method.transactionCalls)
        transactions[call.command].append(QStringLiteral("0x%1").arg(call.transaction, 2, 16, QLatin1Char('0')).toUpper());
    QStringList commandLines;
    // The command numbers of the method set the order and extent of the list; a transaction whose
    // command is not among them does not appear.
    for (const int number : method.commandNumbers) {
        const QStringList numbers = transactions.value(number);
        // Transactions named in the body take precedence: such a command is listed with them and
        // no definition is looked up. value() returns an empty list for an unknown command and,
        // unlike operator[], adds no entry.
        if (!numbers.isEmpty()) {
            commandLines.append(QStringLiteral("CMD %1 · 厂商事务载荷 %2（可发送）")
                                    .arg(QString::number(number), numbers.join(QStringLiteral("、"))));
            continue;
        }
        const HartCommandDefinition definition = findCommandByNumber(number, method.revision);
        // An empty id is the sign that no definition was found for this number and revision; the
        // command is still listed, so that the reader sees that the METHOD refers to it.
        if (definition.id.isEmpty()) {
            commandLines.append(QStringLiteral("CMD %1（无模板）").arg(number));
        } else {
            commandLines.append(QStringLiteral("CMD %1 · %2%3")
                                    .arg(QString::number(number), definition.name,
                                         definition.sendable ? QStringLiteral("（可发送）") : QStringLiteral("（仅浏览）")));
        }
    }

    // An empty text means the check was passed. The same result serves the overview, the run
    // button and its tooltip, so the three cannot contradict each other.
    const QString validation = methodValidations.validationError(method);
    QStringList lines;
    lines.append(QStringLiteral("方法：%1").arg(displayName(method.name, method.labelEn, method.labelZh)));
    lines.append(QStringLiteral("DD 原文：%1").arg(method.name));
    lines.append(QStringLiteral("定义：%1 · 长度 %2 · 源码偏移 %3")
                     .arg(method.sourceKind, QString::number(method.bodyLength), QString::number(method.bodyOffset)));
    if (!method.menuNames.isEmpty())
        lines.append(QStringLiteral("所属菜单：%1").arg(method.menuNames.join(QStringLiteral(", "))));
    lines.append(QStringLiteral("关联 HART 命令："));
    lines.append(indentedLines(commandLines, QStringLiteral("无")));
    if (!method.variableNames.isEmpty())
        lines.append(QStringLiteral("引用变量：%1").arg(method.variableNames.join(QStringLiteral(", "))));
    if (!method.abortMethodNames.isEmpty())
        lines.append(QStringLiteral("引用方法：%1").arg(method.abortMethodNames.join(QStringLiteral(", "))));
    lines.append(validation.isEmpty() ? QStringLiteral("安全校验：通过，可执行当前支持的 METHOD 指令集。")
                                      : QStringLiteral("安全校验：未通过，仅可查看，禁止发送（%1）。").arg(validation));
    // The cut at 240 characters comes before simplified() collapses the white space, so the
    // excerpt can be shorter than that. The dots depend on the uncut length: 240 characters get
    // none, 241 do.
    if (!method.body.isEmpty()) {
        lines.append(QStringLiteral("源码摘要：%1%2")
                         .arg(method.body.left(240).simplified(),
                              method.body.size() > 240 ? QStringLiteral("...") : QString()));
    }
    overviewLabel->setText(overviewText(lines));

    populatePreviewTable(framePreviewTable, QByteArray(), QStringLiteral("运行方法或选择关联命令"));
    sendButton->setEnabled(false);
    sendButton->setToolTip(QStringLiteral("请选择关联 HART 命令，或点击运行方法"));

    // A missing interpreter counts as not running. While one runs, no METHOD can be started,
    // including one other than the method that is running.
    const bool canRun = validation.isEmpty() && !(interpreter && interpreter->isRunning());
    const bool sends = !method.commandNumbers.isEmpty();
    const bool linkOpen = transport && transport->isOpen();
    QString identityError;
    // A METHOD without commands needs neither link nor identity, so the check is skipped and it
    // can run offline. One that names commands needs both.
    const bool identityOk = !sends || validateIdentityForExecution(method.revision, &identityError);
    runMethodButton->setEnabled(canRun && (!sends || (linkOpen && identityOk)));
    if (!canRun) {
        runMethodButton->setToolTip(validation.isEmpty() ? QStringLiteral("方法正在运行")
                                                         : QStringLiteral("METHOD 安全校验未通过：%1").arg(validation));
    } else if (sends && !linkOpen) {
        runMethodButton->setToolTip(QStringLiteral("该方法会发送命令，请先建立共享会话"));
    } else if (sends && !identityOk) {
        runMethodButton->setToolTip(identityError);
    } else {
        runMethodButton->setToolTip(QStringLiteral("运行 METHOD 脚本子集"));
    }

    requestFormHost->hide();
    payloadEdit->hide();
}

// ---------------------------------------------------------------------------------------------
// Menus and the other DD items
// ---------------------------------------------------------------------------------------------

void DdDevicePage::updatePreviewForMenu(const DdMenu& menu)
{
    // Looked up only for the count in the overview; the form is given the menu itself and not
    // these cells.
    const QList<DdGridCell> cells = catalog.gridCellsForMenu(menu.name, menu.revision);
    const QString name = displayName(menu.name, menu.labelEn, menu.labelZh);
    QStringList lines;
    lines.append(QStringLiteral("菜单：%1").arg(name));
    lines.append(QStringLiteral("DD 原文：%1").arg(menu.name));
    lines.append(QStringLiteral("子项：%1").arg(menu.items.size()));
    lines.append(QStringLiteral("网格变量：%1").arg(cells.size()));
    // A negative offset means that no record position is known, so the line is left out instead of
    // showing a meaningless number; offset 0 is a valid position.
    if (menu.recordOffset >= 0) {
        lines.append(QStringLiteral("fm8 记录：偏移 %1，长度 %2 字节%3")
                         .arg(QString::number(menu.recordOffset), QString::number(menu.recordLength),
                              menu.annotation.isEmpty() ? QString() : QStringLiteral("，标记 %1").arg(menu.annotation)));
    }
    overviewLabel->setText(overviewText(lines));
    detailDialog->setWindowTitle(DdUiText::singleLineText(QStringLiteral("DD 菜单 · %1").arg(name)));
    updateMenuNavigation(menu);

    menuFormTitle->show();
    menuForm->showMenu(menu, responseTextCache, transport && transport->isOpen());

    // A menu brings its own form, so the request and frame cards and the command buttons make way
    // for it. updatePreview() shows the cards and buttons again on its next call, before it looks
    // at the item.
    requestCard->hide();
    previewCard->hide();
    sendButton->setEnabled(false);
    sendButton->hide();
    runMethodButton->hide();
    fillFromLastReadButton->hide();
    requestFormHost->hide();
    payloadEdit->hide();
}

// Shared end for items that cannot be sent themselves: the note stands where a frame would be, and
// sending is disabled. The tooltip of the send button is left alone, so a caller that wants its
// own sets it afterwards.
void DdDevicePage::showItemOverview(const QStringList& lines, const QString& previewNote)
{
    overviewLabel->setText(overviewText(lines));
    populatePreviewTable(framePreviewTable, QByteArray(), previewNote);
    sendButton->setEnabled(false);
    requestFormHost->hide();
    payloadEdit->hide();
}

void DdDevicePage::updatePreviewForCollection(const DdCollection& collection)
{
    const QStringList lines = {
        QStringLiteral("集合：%1").arg(displayName(collection.name, collection.labelEn, collection.labelZh)),
        QStringLiteral("DD 原文：%1 · kind=%2 · type=%3").arg(collection.name, collection.kind, collection.extra),
        QStringLiteral("相关变量：%1").arg(collection.memberNames.isEmpty()
                                                ? QStringLiteral("无（成员可能在外部 DDL）")
                                                : collection.memberNames.join(QStringLiteral(", "))),
    };
    showItemOverview(lines, QStringLiteral("展开集合查看相关变量"));
}

void DdDevicePage::updatePreviewForEditDisplay(const DdEditDisplay& editDisplay)
{
    // Empty lists are written out as "无", so that a missing reference is not mistaken for a line
    // cut short.
    QStringList lines = {
        QStringLiteral("编辑屏：%1").arg(displayName(editDisplay.name, editDisplay.labelEn, editDisplay.labelZh)),
        QStringLiteral("DD 原文：%1").arg(editDisplay.name),
        QStringLiteral("关联方法：%1").arg(listOrNone(editDisplay.methodNames)),
        QStringLiteral("成员：%1").arg(listOrNone(editDisplay.memberNames)),
        QStringLiteral("集合：%1").arg(listOrNone(editDisplay.collectionNames)),
    };
    if (editDisplay.recordOffset >= 0)
        lines.append(QStringLiteral("fm8 记录偏移：%1（对象头 04 00）").arg(editDisplay.recordOffset));
    lines.append(QStringLiteral("说明：edit-display 成员来自 .fm8 的 04 引用；可展开运行关联方法。"));
    showItemOverview(lines, QStringLiteral("展开后运行关联方法"));
}

void DdDevicePage::updatePreviewForVariable(const DdObject& object)
{
    // The search takes the revision along with the name, as the same variable name may occur in
    // more than one DD revision. The result is used twice: for the list, and to choose the note in
    // the frame preview.
    const QList<HartCommandDefinition> related = findCommandsForVariable(object.name, object.revision);
    QStringList commandLines;
    commandLines.reserve(related.size());
    for (const HartCommandDefinition& command : related) {
        commandLines.append(QStringLiteral("CMD %1 · %2 · %3%4")
                                .arg(command.commandNumber >= 0 ? QString::number(command.commandNumber)
                                                                : QStringLiteral("--"),
                                     command.name, directionText(command.access),
                                     command.sendable ? QStringLiteral("（可发送）") : QStringLiteral("（仅浏览）")));
    }

    QStringList lines;
    lines.append(QStringLiteral("变量：%1").arg(displayName(object.name, object.details->labelEn, object.details->labelZh)));
    lines.append(QStringLiteral("DD 原文：%1").arg(object.name));
    lines.append(QStringLiteral("类型：%1 · 长度 %2B")
                     .arg(object.details->extra.isEmpty() ? QStringLiteral("?") : object.details->extra, QString::number(object.details->size)));
    // Either a code or a text is enough for the line, and what is missing becomes "?". The code is
    // shown in hexadecimal: 57 gives 0x39, a negative code 0x?.
    if (object.details->unitCode >= 0 || !object.details->unitText.isEmpty()) {
        // A unit known only by its text has no code to show.
        lines.append(QStringLiteral("单位：%1 (%2) / 0x%3")
                         .arg(object.details->unitName.isEmpty() ? QStringLiteral("?") : object.details->unitName,
                              object.details->unitText.isEmpty() ? QStringLiteral("?") : object.details->unitText,
                              object.details->unitCode >= 0 ? QString::number(object.details->unitCode, 16) : QStringLiteral("?")));
    }
    // One known limit is enough: a minimum of 0 without a maximum reads "0 ~ ?". The flags decide,
    // not the values, so a limit of 0 is not taken for a missing one.
    if (object.details->hasMinValue || object.details->hasMaxValue) {
        lines.append(QStringLiteral("量程：%1 ~ %2")
                         .arg(limitText(object.details->hasMinValue, object.details->minValue), limitText(object.details->hasMaxValue, object.details->maxValue)));
    }
    if (!object.details->auxText1.isEmpty() || !object.details->auxText2.isEmpty()) {
        lines.append(QStringLiteral("格式：display=%1 edit=%2")
                         .arg(object.details->auxText1.isEmpty() ? QStringLiteral("-") : object.details->auxText1,
                              object.details->auxText2.isEmpty() ? QStringLiteral("-") : object.details->auxText2));
    }
    lines.append(QStringLiteral("关联 HART 命令："));
    lines.append(indentedLines(commandLines, QStringLiteral("无匹配模板")));
    lines.append(QStringLiteral("说明：展开变量节点，选择关联命令后发送（优先显示可读/可发送命令）。"));
    showItemOverview(lines, related.isEmpty() ? QStringLiteral("无关联命令") : QStringLiteral("请选择变量下的关联命令"));
    // Has to follow showItemOverview(), which disables the button but would leave the tooltip of
    // the item shown before.
    sendButton->setToolTip(QStringLiteral("请选择变量下的关联 HART 命令"));
}
