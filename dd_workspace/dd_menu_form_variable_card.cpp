// The card of one DD variable on the menu form: its names, its current value, an editor when a
// write command carries it, and read and write buttons.

#include "dd_menu_form_widget.h"

#include "buttons.h"
#include "cards.h"
#include "dd_bitfield_editor.h"
#include "dd_display_text.h"
#include "dd_menu_value_text.h"
#include "dd_ui_text.h"
#include "fluent_ui_helpers.h"
#include "hart_response_decoding.h"
#include "inputs.h"
#include "labels.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPointer>
#include <QSet>
#include <QSizePolicy>
#include <QVBoxLayout>
#include <QVariant>

#include <memory>
#include <utility>

// The request fields of one write record by case-folded name: the position of the first field of
// each name. The aliases of a record share its field list, and so its index.
struct DdMenuFormFieldIndex
{
    QList<HartCommandField> fields;  // held, so that the list's data (the index's key) stays its own
    QHash<QString, qsizetype> firstByName;    // by the case-folded name
    QHash<QString, qsizetype> firstByExactName;  // the same answers by each name as written
    qsizetype longestName = 0;

    // The first field whose name equals `name` but for case; -1 for none. A name as written finds
    // its answer without being folded (folding a long name costs as much as the name is long).
    qsizetype firstOf(const QString& name) const
    {
        if (name.size() > longestName)
            return -1;  // folding keeps the length
        const auto exact = firstByExactName.constFind(name);
        if (exact != firstByExactName.cend())
            return *exact;
        return firstByName.value(name.toCaseFolded(), -1);
    }
};

namespace {

// The commands chosen for one variable among those that carry it.
struct VariableCommands
{
    bool hasRead = false;
    HartCommandDefinition read;
    bool hasWrite = false;
    HartCommandDefinition write;
    HartCommandField writeField;
    QString value;  // the value text of the variable in the first response that holds it
};

bool accessIs(const HartCommandDefinition& command, const char* access)
{
    return command.access.compare(QLatin1String(access), Qt::CaseInsensitive) == 0;
}

// The first sendable read command (else the first read command), the first sendable write
// command with a request field of the variable's name (else the first write command with one),
// and the value text from the responses of any of the commands.
// What a related-command list offers a variable, whichever variable it is: the read command, the
// write commands grouped by the request fields they share (the aliases of one command record share
// them, so a variable is looked for once per record), and the command numbers in the order of
// their first command.
struct CommandChoicesOfList
{
    struct WriteGroup
    {
        qsizetype first = -1;          // the first write command of the group
        qsizetype firstSendable = -1;  // and the first sendable one
        std::shared_ptr<const DdMenuFormFieldIndex> fields;  // the request fields the group shares
    };
    QList<HartCommandDefinition> commands;  // held, so that the list's data stays its own
    qsizetype read = -1;
    QList<WriteGroup> writeGroups;
    QList<int> numbers;
};

CommandChoicesOfList commandChoicesOfList(const QList<HartCommandDefinition>& commands)
{
    CommandChoicesOfList choices;
    choices.commands = commands;
    QHash<const void*, qsizetype> groupOfFields;
    QSet<int> numbers;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const HartCommandDefinition& command = commands.at(i);
        if (accessIs(command, "read")
            && (choices.read < 0 || (command.sendable && !commands.at(choices.read).sendable)))
            choices.read = i;
        if (accessIs(command, "write") && !command.requestFields.isEmpty()) {
            const void* fields = command.requestFields.constData();
            auto group = groupOfFields.constFind(fields);
            if (group == groupOfFields.cend()) {
                group = groupOfFields.insert(fields, choices.writeGroups.size());
                choices.writeGroups.append({i, -1, nullptr});
            }
            CommandChoicesOfList::WriteGroup& written = choices.writeGroups[*group];
            if (command.sendable && written.firstSendable < 0)
                written.firstSendable = i;
        }
        if (!numbers.contains(command.commandNumber)) {
            numbers.insert(command.commandNumber);
            choices.numbers.append(command.commandNumber);
        }
    }
    return choices;
}

// The read command: the first sendable one, else the first. The write command: of those whose
// request fields name the variable, the first sendable one, else the first. The value: the first
// one a response of the commands' numbers, in their order, gives the variable.
VariableCommands chooseCommands(const QString& variableName, const CommandChoicesOfList& choices,
                                const QHash<int, QHash<QString, QString>>& values)
{
    VariableCommands chosen;
    const QList<HartCommandDefinition>& commands = choices.commands;
    if (choices.read >= 0) {
        chosen.read = commands.at(choices.read);
        chosen.hasRead = true;
    }
    qsizetype write = -1;
    const HartCommandField* writeField = nullptr;
    for (const CommandChoicesOfList::WriteGroup& group : choices.writeGroups) {
        const qsizetype candidate = group.firstSendable >= 0 ? group.firstSendable : group.first;
        // A sendable command wins over one that is not, then the earlier one.
        if (write >= 0) {
            const bool sendable = commands.at(candidate).sendable;
            const bool writeSendable = commands.at(write).sendable;
            if (sendable == writeSendable ? candidate > write : !sendable)
                continue;
        }
        const qsizetype field = group.fields->firstOf(variableName);
        if (field >= 0) {
            write = candidate;
            writeField = &commands.at(candidate).requestFields.at(field);
        }
    }
    if (write >= 0) {
        chosen.write = commands.at(write);
        chosen.writeField = *writeField;
        chosen.hasWrite = true;
    }
    for (const int number : choices.numbers) {
        chosen.value = values.value(number).value(variableName);
        if (!chosen.value.isEmpty())
            break;
    }
    return chosen;
}

}  // namespace

struct DdMenuFormCommandChoices : CommandChoicesOfList
{
};

namespace {

// A value text as an unsigned 64-bit number, the base taken from its prefix.
bool readUnsigned(const QString& text, quint64* number)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 0);
    if (ok)
        *number = value;
    return ok;
}

QString labelOrDash(const QString& label)
{
    return label.isEmpty() ? QStringLiteral("—") : label;
}

// A kit label that wraps its text and takes the height the text needs at the width it is given.
// It remembers that height for the last few widths: a layout pass asks each label of a card for
// its height at the same width several times, and every answer lays the text out anew, which for
// a menu of a few hundred variables was most of the time the form took to show.
template <typename Label>
class WrappingLabel : public Label
{
public:
    WrappingLabel(const QString& text, QSizePolicy::Policy horizontal, QWidget* parent)
        : Label(text, parent)
    {
        // The size policy is set before the wrapping, which adds height-for-width to it.
        this->setMinimumWidth(0);
        this->setSizePolicy(horizontal, QSizePolicy::Preferred);
        this->setWordWrap(true);
    }

    int heightForWidth(int width) const override
    {
        // Everything the height depends on besides the width; a change forgets the heights.
        const Layout layout{this->text(), this->font(), this->contentsMargins(), this->alignment(),
                            this->margin(), this->indent(), this->wordWrap()};
        if (!(layout == known)) {
            known = layout;
            heightCount = 0;
            nextHeight = 0;
        }
        for (int i = 0; i < heightCount; ++i) {
            if (heights[i].first == width)
                return heights[i].second;
        }
        const int height = Label::heightForWidth(width);
        heights[nextHeight] = {width, height};
        nextHeight = (nextHeight + 1) % kHeights;
        heightCount = qMin(heightCount + 1, kHeights);
        return height;
    }

private:
    struct Layout
    {
        QString text;
        QFont font;
        QMargins contents;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        bool wordWrap = false;

        bool operator==(const Layout& other) const
        {
            return text == other.text && font == other.font && contents == other.contents
                   && alignment == other.alignment && margin == other.margin && indent == other.indent
                   && wordWrap == other.wordWrap;
        }
    };

    static constexpr int kHeights = 4;
    mutable Layout known;
    mutable std::pair<int, int> heights[kHeights];
    mutable int heightCount = 0;
    mutable int nextHeight = 0;
};

template <typename Widget>
Widget* withToolTip(Widget* widget, const QString& toolTip)
{
    widget->setToolTip(toolTip);
    FluentUi::installFluentToolTip(widget);
    return widget;
}

// The bit fields a write field's editor packs: the field's own, else the variable's.
QList<DdMethodBitField> editorBitFields(const HartCommandField& field, const DdObject& object)
{
    return field.bitFields.isEmpty() ? object.details->bitFields : field.bitFields;
}

// The text an editor starts from: what the user typed before (`typed`, null when nothing), else
// the value read, else the field's default.
QString startingText(const HartCommandField& field, const QString& value, const QString* typed)
{
    return typed ? *typed : value.isEmpty() ? defaultFieldInputText(field) : value;
}

// The raw value a bit-field editor starts from; 0 for a text that is no number.
quint64 startingRawValue(const HartCommandField& field, const QString& value, const QString* typed)
{
    quint64 raw = 0;
    if (!readUnsigned(startingText(field, value, typed), &raw))
        raw = 0;
    return raw;
}

// The option a drop-down starts on: the one whose value is the text typed or read (a decimal
// number, 0 when it is none), else the first.
int startingOption(const HartCommandField& field, const QString& value, const QString* typed)
{
    const QString& shown = typed ? *typed : value;
    if (shown.isEmpty())
        return 0;
    bool ok = false;
    int code = shown.toInt(&ok, 10);
    if (!ok)
        code = 0;
    const QVariant wanted(code);
    for (int i = 0; i < field.enumOptions.size(); ++i) {
        if (QVariant(field.enumOptions.at(i).value) == wanted)
            return i;
    }
    return 0;
}

// The editor of a write field, starting as above.
QWidget* makeEditor(const HartCommandField& field, const DdObject& object, const QString& value,
                    const QString* typed, QWidget* parent)
{
    const QList<DdMethodBitField> bitFields = editorBitFields(field, object);
    if (DdBitFieldEditor::supports(bitFields)) {
        auto* editor = new DdBitFieldEditor(bitFields, parent);
        editor->setRawValue(startingRawValue(field, value, typed));
        return editor;
    }

    if (field.enumOptions.isEmpty()) {
        auto* editor = new FluentQt::LineEdit(parent);
        editor->setPlaceholderText(DdUiText::singleLineText(
            field.unit.isEmpty() ? QStringLiteral("输入 %1").arg(DdUiText::localizedName(field.name, QString(), QString()))
                                 : QStringLiteral("输入数值，单位 %1").arg(field.unit)));
        editor->setText(startingText(field, value, typed));
        editor->setClearButtonEnabled(true);
        return editor;
    }

    auto* editor = new FluentQt::ComboBox(parent);
    for (const HartEnumOption& option : field.enumOptions) {
        const QString label = hartEnumOptionDisplayLabel(option);
        const QString number = QString::number(option.value);
        editor->addItem(label.isEmpty() ? number : DdUiText::singleLineText(QStringLiteral("%1 · %2").arg(number, label)),
                        QVariant(option.value));
    }
    editor->setCurrentIndex(startingOption(field, value, typed));
    return editor;
}

// What the editor above would stand for (as DdMenuFormWidget::inputValue reads it), without
// making it.
QString editorText(const HartCommandField& field, const DdObject& object, const QString& value, const QString* typed)
{
    if (DdBitFieldEditor::supports(editorBitFields(field, object)))
        return QString::number(startingRawValue(field, value, typed));
    if (field.enumOptions.isEmpty())
        return startingText(field, value, typed);
    bool ok = false;
    const int code = QVariant(field.enumOptions.at(startingOption(field, value, typed)).value).toInt(&ok);
    return QString::number(ok ? code : 0);
}

} // namespace

const DdMenuFormCommandChoices& DdMenuFormWidget::commandChoicesFor(const QString& variableName)
{
    const QList<HartCommandDefinition> commands =
        variableCommandLookup ? variableCommandLookup(variableName) : QList<HartCommandDefinition>();
    std::shared_ptr<const DdMenuFormCommandChoices>& choices = commandChoices.slot(commands.constData());
    if (!choices) {
        DdMenuFormCommandChoices made{commandChoicesOfList(commands)};
        for (CommandChoicesOfList::WriteGroup& group : made.writeGroups)
            group.fields = requestFieldIndex(commands.at(group.first).requestFields);
        choices = std::make_shared<const DdMenuFormCommandChoices>(std::move(made));
    }
    return *choices;
}

std::shared_ptr<const DdMenuFormFieldIndex> DdMenuFormWidget::requestFieldIndex(const QList<HartCommandField>& fields)
{
    std::shared_ptr<const DdMenuFormFieldIndex>& index = fieldIndexes[fields.constData()];
    if (!index) {
        auto made = std::make_shared<DdMenuFormFieldIndex>();
        made->fields = fields;
        made->firstByName.reserve(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QString& name = fields.at(i).name;
            const QString folded = name.toCaseFolded();
            auto first = made->firstByName.constFind(folded);
            if (first == made->firstByName.cend())
                first = made->firstByName.insert(folded, i);
            if (!made->firstByExactName.contains(name))
                made->firstByExactName.insert(name, *first);
            made->longestName = qMax(made->longestName, name.size());
        }
        indexedFields += fields.size();
        index = std::move(made);
    }
    return index;
}

void DdMenuFormWidget::registerVariable(ShownItem* shown, const QHash<int, QHash<QString, QString>>& values)
{
    const QString& name = shown->item.name;
    VariableCommands chosen = chooseCommands(name, commandChoicesFor(name), values);
    if (chosen.hasRead && chosen.read.sendable)
        sendableReadCommands.insert(chosen.read.id, chosen.read);
    if (chosen.hasWrite) {
        shown->binding = int(writeBindings.size());
        writeBindings.append(
            WriteBinding{name, std::move(chosen.write), std::move(chosen.writeField), nullptr, std::move(chosen.value)});
    }
}

QString DdMenuFormWidget::bindingInput(const WriteBinding& binding) const
{
    if (binding.editor)
        return inputValue(binding.editor);
    const auto typed = typedValues.constFind(binding.variableName);
    const QString* typedText = typed == typedValues.cend() ? nullptr : &typed.value();
    // The variable's own bit fields count only when the field brings none.
    const DdObject object =
        binding.field.bitFields.isEmpty() && catalog ? catalog->objectByName(binding.variableName) : DdObject();
    return editorText(binding.field, object, binding.value, typedText);
}

QWidget* DdMenuFormWidget::addVariable(const DdMenuItem& item, const QHash<int, QHash<QString, QString>>& values,
                                       bool sessionActive, WriteBinding* binding)
{
    const DdObject object = catalog->objectByName(item.name);
    const VariableCommands chosen = chooseCommands(item.name, commandChoicesFor(item.name), values);
    const QString& value = chosen.value;

    auto* card = new FluentQt::SimpleCardWidget(this);
    card->setBorderRadius(7);
    card->setMinimumWidth(0);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QVBoxLayout* cardLayout = card->vBoxLayout();
    cardLayout->setContentsMargins(10, 8, 10, 9);
    cardLayout->setSpacing(6);

    // Header: display name and raw name on the left, the current value on the right.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* nameLabel = withToolTip(
        new WrappingLabel<FluentQt::StrongBodyLabel>(
            ddShownText(DdUiText::singleLineText(DdUiText::localizedName(item.name, object.details->labelEn, object.details->labelZh))),
            QSizePolicy::Ignored, card),
        QStringLiteral("%1\nDD 标签：%2\n中文标签：%3")
            .arg(ddShownText(item.name), ddShownText(labelOrDash(object.details->labelEn)),
                 ddShownText(labelOrDash(object.details->labelZh))));
    names->addWidget(nameLabel);
    names->addWidget(withToolTip(new FluentQt::CaptionLabel(DdUiText::singleLineText(item.name), card),
                                 QStringLiteral("DD 原始变量名")));
    header->addLayout(names, 1);

    const QString valueText = menuCurrentValueText(object, value, values);
    auto* valueLabel = new WrappingLabel<FluentQt::CaptionLabel>(
        valueText.isEmpty()
            ? QStringLiteral("尚未读取")
            : ddShownText(QStringLiteral("当前：%1%2").arg(
                valueText, object.details->unitText.isEmpty() ? QString() : QStringLiteral(" %1").arg(object.details->unitText))),
        QSizePolicy::Preferred, card);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    valueLabel->setMaximumWidth(420);
    header->addWidget(valueLabel, 0);
    cardLayout->addLayout(header);

    // What the METHODs' bit fields make of a numeric value.
    quint64 number = 0;
    if (!object.details->bitFields.isEmpty() && readUnsigned(value, &number)) {
        const QString decoded = methodBitFieldCurrentText(object.details->bitFields, number);
        if (!decoded.isEmpty()) {
            auto* decodedLabel = withToolTip(
                new WrappingLabel<FluentQt::CaptionLabel>(ddShownText(QStringLiteral("DD 解析：%1").arg(decoded)),
                                                          QSizePolicy::Ignored, card),
                QStringLiteral("由 DD METHOD 的位掩码、移位及分支/选择列表自动解析"));
            cardLayout->addWidget(decodedLabel);
        }
    }

    // METHODs gave the variable more bit fields than it has bits: the rest were dropped.
    if (object.details->bitFieldsTruncated) {
        auto* note = new WrappingLabel<FluentQt::CaptionLabel>(
            QStringLiteral("位域已截断：DD METHOD 推导出的位域多于该变量的 %1 位，仅保留前 %1 个。")
                .arg(object.details->bitFields.size()),
            QSizePolicy::Ignored, card);
        note->setObjectName(QStringLiteral("ddBitFieldLimitNote"));
        cardLayout->addWidget(note);
    }

    // Actions: the editor (or the type caption), then read and write.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QWidget* editor = nullptr;
    if (chosen.hasWrite) {
        const auto typed = typedValues.constFind(item.name);
        editor = makeEditor(chosen.writeField, object, value, typed == typedValues.cend() ? nullptr : &typed.value(),
                            card);
        watchTypedValue(item.name, editor);
        editor->setMinimumWidth(100);
        editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        actions->addWidget(editor, 1);
    } else {
        actions->addWidget(new FluentQt::CaptionLabel(
                               DdUiText::singleLineText(
                                   QStringLiteral("%1 · %2%3")
                                       .arg(item.name, object.details->extra.isEmpty() ? QStringLiteral("类型未知") : object.details->extra,
                                            object.details->unitText.isEmpty() ? QString() : QStringLiteral(" · %1").arg(object.details->unitText))),
                               card),
                           1);
    }

    if (binding)
        binding->editor = editor;

    if (chosen.hasRead) {
        const HartCommandDefinition read = chosen.read;
        auto* readButton = withToolTip(new FluentQt::PushButton(QStringLiteral("读取"), card),
                                       QStringLiteral("读取 CMD %1").arg(read.commandNumber));
        readButton->setMinimumWidth(76);
        readButton->setEnabled(read.sendable && sessionActive);
        connect(readButton, &QPushButton::clicked, this, [this, read]() {
            const SendHandler handler = sendHandler;
            if (handler)
                handler(read, read.defaultPayload);
        });
        actions->addWidget(readButton, 0);
    }

    if (chosen.hasWrite) {
        const HartCommandDefinition write = chosen.write;
        if (write.requestFields.size() == 1 && write.sendable) {
            auto* writeButton = withToolTip(new FluentQt::PushButton(QStringLiteral("写入"), card),
                                            QStringLiteral("写入 CMD %1").arg(write.commandNumber));
            writeButton->setMinimumWidth(76);
            writeButton->setEnabled(sessionActive);
            const HartCommandField field = chosen.writeField;
            connect(writeButton, &QPushButton::clicked, this, [this, write, field, target = QPointer<QWidget>(editor)]() {
                QString error;
                const QByteArray payload = encodeHartRequestPayload({field}, {inputValue(target.data())}, &error);
                if (!error.isEmpty()) {
                    emit messageRequested(error, true);
                    return;
                }
                const SendHandler handler = sendHandler;
                if (handler)
                    handler(write, payload);
            });
            actions->addWidget(writeButton, 0);
        } else {
            auto* fullButton = withToolTip(new FluentQt::PushButton(QStringLiteral("完整写入"), card),
                                           QStringLiteral("打开 CMD %1 的完整参数表单").arg(write.commandNumber));
            fullButton->setMinimumWidth(92);
            connect(fullButton, &QPushButton::clicked, this, [this, id = write.id]() { emit commandRequested(id); });
            actions->addWidget(fullButton, 0);
        }
    }
    cardLayout->addLayout(actions);
    return card;
}
