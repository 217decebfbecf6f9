// The "通用命令" card: every built-in standard command, one editor per request field, a live
// preview of the request frame for the current device profile, and the send action, which goes
// through the guarded command path of the page.

#include "home_page.h"
#include "home_page_widgets.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_ui_helpers.h"
#include "hart_common_tables.h"
#include "inputs.h"
#include "labels.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <climits>

namespace {

// Editor settings every field editor shares.
void setUpInputEditor(QWidget* editor, const HartStandardInputField& field)
{
    editor->setObjectName(QStringLiteral("standardInput_%1").arg(field.key));
    // Together with the 20 pixels of the field label this makes the 53 pixels per field that
    // rebuildSelectedCommandInputs reckons with.
    editor->setFixedHeight(33);
    editor->setMinimumWidth(0);
    // The ignored horizontal hint lets the two grid columns share the width by their stretch
    // alone, so a combo box with long entries does not push its neighbour aside.
    editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    editor->setAccessibleName(field.label);
    editor->setToolTip(field.hint);
    FluentUi::installFluentToolTip(editor);
}

FluentQt::LineEdit* lineEditor(const HartStandardInputField& field, QWidget* parent)
{
    auto* edit = new FluentQt::LineEdit(parent);
    switch (field.kind) {
    case HartStandardInputKind::UnsignedInteger:
        // QIntValidator works with int, so the limits are capped before the cast. A maximum of
        // 4294967295 becomes 2147483647; cast directly it would turn into -1 and leave an
        // impossible range.
        edit->setValidator(new QIntValidator(int(qMin<quint64>(field.minimum, INT_MAX)),
                                             int(qMin<quint64>(field.maximum, INT_MAX)), edit));
        edit->setMaxLength(10);
        break;
    case HartStandardInputKind::CodeList:
        edit->setMaxLength(64);
        break;
    case HartStandardInputKind::Text:
        // Zero means the field names no limit, and the editor's default length stays.
        if (field.maxCount > 0)
            edit->setMaxLength(field.maxCount);
        break;
    case HartStandardInputKind::Date:
        edit->setMaxLength(10);
        break;
    default:
        break;
    }
    edit->setClearButtonEnabled(true);
    // The caller connects textChanged only after this function returns, so the default text
    // triggers no preview while the other editors are still missing.
    edit->setText(field.defaultText);
    edit->setPlaceholderText(field.hint);
    return edit;
}

FluentQt::ComboBox* comboEditor(const HartStandardInputField& field, QWidget* parent)
{
    auto* combo = new FluentQt::ComboBox(parent);
    combo->setMaxVisibleItems(14);
    // Unit fields list the common unit table; other combo fields list the options of the field. In
    // both, the item data is the numeric code, which is what gets encoded later.
    const bool unit = field.kind == HartStandardInputKind::EngineeringUnit;
    if (unit) {
        for (const HartEngineeringUnitInfo& info : HartCommonTables::engineeringUnits(-1)) {
            combo->addItem(QStringLiteral("%1 · %2").arg(QString::number(info.code),
                                                        HartCommonTables::engineeringUnitDisplay(info.code, -1)),
                           int(info.code));
        }
    } else {
        for (const HartStandardInputOption& option : field.options)
            combo->addItem(QStringLiteral("%1 · %2").arg(QString::number(option.value), option.label), option.value);
    }
    bool isNumber = false;
    // A default text that is not a decimal number skips the search below and leaves nothing
    // selected.
    const uint wanted = field.defaultText.toUInt(&isNumber, 10);
    int index = -1;
    for (int item = 0; isNumber && item < combo->count() && index < 0; ++item) {
        bool itemIsNumber = false;
        // A failed toUInt() returns 0, so the flag is needed to keep a non-numeric item from
        // matching a default of 0. It must stand on the right: the conversion on the left sets it.
        if (combo->itemData(item).toUInt(&itemIsNumber) == wanted && itemIsNumber)
            index = item;
    }
    if (index < 0)
        combo->setPlaceholderText(unit ? QStringLiteral("选择单位") : field.hint);
    // Set even when it is -1, so that the placeholder shows and the user has to choose; an
    // unselected combo box is later read as an empty string.
    combo->setCurrentIndex(index);
    return combo;
}

} // namespace

// Builds the fixed parts only. The combo box and the input grid stay empty until
// populateCommandCombo runs, which also fills the description and the preview.
FluentQt::HeaderCardWidget* HomePage::createCommandPanel()
{
    commandPanelBody = new QWidget(this);
    auto* layout = new QVBoxLayout(commandPanelBody);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(8);
    firstRow->addWidget(FluentUi::fieldLabel(QStringLiteral("命令"), commandPanelBody, 42));
    standardCommandCombo = new FluentQt::ComboBox(commandPanelBody);
    standardCommandCombo->setObjectName(QStringLiteral("standardCommandCombo"));
    standardCommandCombo->setPlaceholderText(QStringLiteral("选择通用命令"));
    standardCommandCombo->setMaxVisibleItems(14);
    firstRow->addWidget(standardCommandCombo, 1);
    commandSendButton =
        HomePageWidgets::toolButton(FluentQt::FluentIcon::Send, QStringLiteral("发送命令"), commandPanelBody);
    firstRow->addWidget(commandSendButton, 0, Qt::AlignVCenter);

    commandDescriptionLabel = new FluentQt::CaptionLabel(QStringLiteral("选择命令后显示用途和方向"), commandPanelBody);
    FluentUi::installFluentToolTip(commandDescriptionLabel);
    commandDescriptionLabel->setWordWrap(true);
    commandDescriptionLabel->setMaximumHeight(36);

    standardCommandInputPanel = new QWidget(commandPanelBody);
    standardCommandInputPanel->setObjectName(QStringLiteral("standardCommandInputPanel"));
    standardCommandInputPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    standardInputLayout = new QGridLayout(standardCommandInputPanel);
    standardInputLayout->setContentsMargins(0, 0, 0, 0);
    standardInputLayout->setHorizontalSpacing(10);
    standardInputLayout->setVerticalSpacing(4);
    // Equal stretch gives both field columns the same width.
    standardInputLayout->setColumnStretch(0, 1);
    standardInputLayout->setColumnStretch(1, 1);

    standardCommandInputHint = new FluentQt::CaptionLabel(QStringLiteral("选择命令后按字段填写实际值"), commandPanelBody);
    standardCommandInputHint->setObjectName(QStringLiteral("standardCommandInputHint"));
    standardCommandInputHint->setWordWrap(true);
    FluentUi::installFluentToolTip(standardCommandInputHint);

    standardCommandFramePreview = new FluentQt::PlainTextEdit(commandPanelBody);
    standardCommandFramePreview->setObjectName(QStringLiteral("standardCommandFramePreview"));
    standardCommandFramePreview->setReadOnly(true);
    standardCommandFramePreview->setFixedHeight(48);
    standardCommandFramePreview->setPlaceholderText(QStringLiteral("命令帧预览"));
    standardCommandFramePreview->setFont(HomePageWidgets::monospaceFont());

    layout->addLayout(firstRow);
    layout->addWidget(commandDescriptionLabel);
    layout->addWidget(standardCommandInputPanel);
    layout->addWidget(standardCommandInputHint);
    layout->addWidget(standardCommandFramePreview);

    standardCommandCard = FluentUi::makeCard(QStringLiteral("通用命令"), commandPanelBody, this, nullptr,
                                             HomePageWidgets::cardMargins);
    standardCommandCard->setObjectName(QStringLiteral("standardCommandCard"));
    standardCommandCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return standardCommandCard;
}

void HomePage::populateCommandCombo()
{
    // Noted before the combo box is cleared, since the selection is read from its current item.
    // The id is kept rather than the index, so the choice is found again at another place in the
    // list.
    const HartCommandDefinition* selected = selectedCommand();
    const QString selectedId = selected ? selected->id : QString();
    int noted = -1;
    {
        // Clearing and filling would otherwise emit an index change for a half-filled list.
        const QSignalBlocker blocker(standardCommandCombo);
        standardCommandCombo->clear();
        for (int index = 0; index < builtInCommands.size(); ++index) {
            const HartCommandDefinition& definition = builtInCommands.at(index);
            // The item data is the position in builtInCommands, so the combo box has to be filled
            // again whenever that list changes.
            standardCommandCombo->addItem(
                QStringLiteral("CMD %1 · %2").arg(QString::number(definition.commandNumber), definition.name), index);
            if (selected && noted < 0 && definition.id == selectedId)
                noted = index;
        }
    }
    if (standardCommandCombo->count() > 0) {
        // The editors and the preview follow below in any case.
        const QSignalBlocker blocker(standardCommandCombo);
        // Falls back to the first command when the former one is no longer listed.
        standardCommandCombo->setCurrentIndex(noted >= 0 ? noted : 0);
    }
    // The blocked signals make these calls necessary. The editors come first, because the preview
    // encodes what they hold.
    rebuildSelectedCommandInputs();
    updateSelectedCommandPreview();
}

const HartCommandDefinition* HomePage::selectedCommand() const
{
    if (!standardCommandCombo || standardCommandCombo->currentIndex() < 0)
        return nullptr;
    bool isNumber = false;
    const int index = standardCommandCombo->currentData().toInt(&isNumber);
    // Guards against an item whose stored index no longer fits the list.
    if (!isNumber || index < 0 || index >= builtInCommands.size())
        return nullptr;
    // Points into builtInCommands, so it must not be kept across a change of that list.
    return &builtInCommands.at(index);
}

void HomePage::rebuildSelectedCommandInputs()
{
    if (!standardInputLayout || !standardCommandInputHint)
        return;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. Deleting an editor also ends its connection to the preview.
    while (QLayoutItem* item = standardInputLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The map still holds pointers to the editors just deleted; it has to be emptied before
    // anything reads the input values.
    standardInputs.clear();

    const HartCommandDefinition* selected = selectedCommand();
    if (!selected) {
        standardCommandInputHint->setText(QStringLiteral("没有可用命令"));
        updateCommandCardMinimumHeight();
        return;
    }

    // The fields depend on the device profile as well as on the command, so a changed profile
    // calls for a rebuild.
    const QList<HartStandardInputField> fields = hartStandardRequestInputFields(selected->commandNumber, currentDevice());
    if (fields.isEmpty()) {
        auto* none = new FluentQt::CaptionLabel(QStringLiteral("此命令无需输入请求数据。"), standardCommandInputPanel);
        none->setObjectName(QStringLiteral("standardCommandNoInput"));
        none->setFixedHeight(20);
        standardInputLayout->addWidget(none, 0, 0, 1, 2);
        standardCommandInputPanel->setFixedHeight(20);
        const QString hint = QStringLiteral("发送时使用空请求载荷；下方仅显示自动生成的帧预览。");
        standardCommandInputHint->setText(hint);
        standardCommandInputHint->setToolTip(hint);
        updateCommandCardMinimumHeight();
        return;
    }

    for (int index = 0; index < fields.size(); ++index) {
        const HartStandardInputField& field = fields.at(index);
        QWidget* editor = nullptr;
        if (field.kind == HartStandardInputKind::Choice || field.kind == HartStandardInputKind::EngineeringUnit) {
            auto* combo = comboEditor(field, standardCommandInputPanel);
            connect(combo, &QComboBox::currentIndexChanged, this, &HomePage::updateSelectedCommandPreview);
            editor = combo;
        } else {
            auto* edit = lineEditor(field, standardCommandInputPanel);
            connect(edit, &QLineEdit::textChanged, this, &HomePage::updateSelectedCommandPreview);
            editor = edit;
        }
        setUpInputEditor(editor, field);
        // The field key links the editor to the encoder: selectedCommandInputValues returns the
        // values under the same keys.
        standardInputs.insert(field.key, editor);

        auto* label = FluentUi::fieldLabel(field.label, standardCommandInputPanel, 42);
        label->setFixedHeight(20);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

        // Two fields share a pair of grid rows, labels above editors. Index 3 gives label row 2,
        // editor row 3 and column 1.
        const int labelRow = (index / 2) * 2;
        const int column = index % 2;
        // The last field of an odd count takes both columns: with three fields, index 2 stands
        // alone in row 2.
        const int columnSpan = index == fields.size() - 1 && fields.size() % 2 == 1 ? 2 : 1;
        standardInputLayout->addWidget(label, labelRow, column, 1, columnSpan);
        standardInputLayout->addWidget(editor, labelRow + 1, column, 1, columnSpan);
    }
    const int pairs = (int(fields.size()) + 1) / 2;
    // Each pair needs 20 + 33 = 53 pixels, and its two rows add to the gaps between rows. Three
    // fields make two pairs: 106 + 3 * 4 = 118. The figure has to follow if the label or editor
    // height changes.
    standardCommandInputPanel->setFixedHeight(53 * pairs + (2 * pairs - 1) * standardInputLayout->verticalSpacing());

    const QString hint = selected->requestHint.isEmpty()
                             ? QStringLiteral("填写实际值后，程序会按 HART 规范自动编码请求载荷。")
                             : selected->requestHint;
    standardCommandInputHint->setText(hint);
    standardCommandInputHint->setToolTip(hint);
    updateCommandCardMinimumHeight();
}

QHash<QString, QString> HomePage::selectedCommandInputValues() const
{
    QHash<QString, QString> values;
    for (auto it = standardInputs.constBegin(); it != standardInputs.constEnd(); ++it) {
        // Line editors give their text, combo boxes the code behind the chosen item rather than
        // the caption, and an empty string when nothing is chosen.
        if (const auto* edit = qobject_cast<const QLineEdit*>(it.value()))
            values.insert(it.key(), edit->text());
        else if (const auto* combo = qobject_cast<const QComboBox*>(it.value()))
            values.insert(it.key(), combo->currentIndex() >= 0 ? combo->currentData().toString() : QString());
    }
    return values;
}

QByteArray HomePage::selectedCommandPayload(QString* error) const
{
    const HartCommandDefinition* selected = selectedCommand();
    if (!selected) {
        if (error)
            *error = QStringLiteral("未选择命令。");
        return QByteArray();
    }
    // Commands without value input get an empty payload and a cleared error. As an empty payload
    // is also returned on failure, callers decide by the error text.
    if (hartStandardCommandUsesValueInput(selected->commandNumber))
        return encodeHartStandardRequestPayload(selected->commandNumber, selectedCommandInputValues(), currentDevice(),
                                                error);
    if (error)
        error->clear();
    return QByteArray();
}

void HomePage::updateSelectedCommandPreview()
{
    if (!commandDescriptionLabel || !standardCommandFramePreview)
        return;
    const HartCommandDefinition* selected = selectedCommand();
    if (!selected) {
        commandDescriptionLabel->setText(QStringLiteral("没有可用命令"));
        commandDescriptionLabel->setToolTip(QString());
        standardCommandFramePreview->clear();
        return;
    }
    const QString description = QStringLiteral("CMD %1 · %2 · %3 · %4")
                                    .arg(QString::number(selected->commandNumber), selected->category,
                                         selected->access, selected->description);
    commandDescriptionLabel->setText(description);
    commandDescriptionLabel->setToolTip(description);

    QString error;
    const QByteArray payload = selectedCommandPayload(&error);
    // Invalid input replaces the frame with the reason, so no frame from earlier input stays in
    // view.
    if (!error.isEmpty()) {
        standardCommandFramePreview->setPlainText(QStringLiteral("输入有误：%1").arg(error));
        return;
    }
    // The error text is empty at this point, so whatever it holds afterwards comes from building
    // the frame.
    const HartBuiltFrame frame = buildHartCommandFrame(currentDevice(), selected->commandNumber, payload, &error);
    standardCommandFramePreview->setPlainText(error.isEmpty() ? bytesToHex(frame.bytes) : error);
}

void HomePage::sendSelectedCommand()
{
    const HartCommandDefinition* selected = selectedCommand();
    if (!selected) {
        appendLog(QStringLiteral("未选择命令。"));
        return;
    }
    QString error;
    // Encoded anew from the editors; the preview text is never what gets sent.
    const QByteArray payload = selectedCommandPayload(&error);
    if (!error.isEmpty()) {
        appendLog(error);
        return;
    }
    sendCommand(selected->commandNumber, payload, selected->name);
}

void HomePage::updateCommandCardMinimumHeight()
{
    if (!standardCommandCard || !commandPanelBody || !commandPanelBody->layout())
        return;
    QLayout* bodyLayout = commandPanelBody->layout();
    // The minimum from the previous command is dropped first, so that the card can shrink when the
    // new one has fewer fields.
    commandPanelBody->setMinimumHeight(0);
    // Discards the cached sizes and lays out at once; the hints read next would otherwise still
    // describe the old editors.
    bodyLayout->invalidate();
    bodyLayout->activate();
    const int bodyHeight = qMax(bodyLayout->sizeHint().height(), bodyLayout->minimumSize().height());
    commandPanelBody->setMinimumHeight(bodyHeight);

    const QMargins margins = standardCommandCard->viewLayout()->contentsMargins();
    // The card's minimum covers the body plus header, separator and vertical margins. Leaving one
    // out would let the card squeeze the body below the height just computed.
    standardCommandCard->setMinimumHeight(bodyHeight + standardCommandCard->headerView()->height()
                                          + standardCommandCard->separator()->height() + margins.top()
                                          + margins.bottom());
    // Tells the surrounding layouts that the size has changed, so they make room for it.
    standardCommandCard->updateGeometry();
    if (QWidget* parent = standardCommandCard->parentWidget())
        parent->updateGeometry();
}
