#include "dd_bitfield_editor.h"

#include "dd_ui_text.h"
#include "hart_command.h"
#include "inputs.h"
#include "labels.h"

#include <QGridLayout>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>

namespace {

// Fields side by side in one row; more continue in the next row, so that a variable with many
// fields does not make its card wider than the screen.
constexpr int kFieldsPerRow = 3;

// A field the editor can show: it has bits, a shift that C++ can apply (the value comes from the
// DD) and at least one code to offer.
bool isUsable(const DdMethodBitField& field)
{
    return field.mask != 0 && field.shift >= 0 && field.shift <= 63 && !field.values.isEmpty();
}

}  // namespace

bool DdBitFieldEditor::supports(const QList<DdMethodBitField>& fields)
{
    return !fields.isEmpty() && std::all_of(fields.cbegin(), fields.cend(), isUsable);
}

DdBitFieldEditor::DdBitFieldEditor(const QList<DdMethodBitField>& fields, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    for (const DdMethodBitField& field : fields) {
        if (!isUsable(field))
            continue;
        const int row = int(bindings.size()) / kFieldsPerRow;
        const int column = 2 * (int(bindings.size()) % kFieldsPerRow);
        const QString readableName = DdUiText::singleLineText(humanizeDdIdentifier(field.name));
        layout->addWidget(new FluentQt::CaptionLabel(readableName, this), row, column);

        auto* combo = new FluentQt::ComboBox(this);
        combo->setMinimumWidth(130);
        combo->setAccessibleName(QStringLiteral("%1 位域选项").arg(readableName));
        // The box is as wide as the layout gives it, not as its longest option.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        layout->addWidget(combo, row, column + 1);
        layout->setColumnStretch(column + 1, 1);

        QList<quint64> codes = field.values;
        std::sort(codes.begin(), codes.end());
        codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
        for (const quint64 code : std::as_const(codes)) {
            const QString label = DdUiText::singleLineText(methodBitFieldValueLabel(field, code));
            const QString text =
                label.isEmpty() ? QString::number(code) : QStringLiteral("%1 (%2)").arg(label, QString::number(code));
            combo->addItem(text, QVariant::fromValue<quint64>(code));
        }

        bindings.append(Binding{field, combo});
        connect(combo, &QComboBox::currentIndexChanged, this, &DdBitFieldEditor::recompose);
    }
}

DdBitFieldEditor::~DdBitFieldEditor() = default;

quint64 DdBitFieldEditor::rawValue() const
{
    return raw;
}

QString DdBitFieldEditor::rawValueText() const
{
    return QString::number(raw);
}

void DdBitFieldEditor::setRawValue(quint64 value)
{
    raw = value;
    for (const Binding& binding : std::as_const(bindings)) {
        const quint64 code = (value & binding.field.mask) >> binding.field.shift;
        const QSignalBlocker blocker(binding.combo);
        int index = binding.combo->findData(QVariant::fromValue<quint64>(code));
        if (index < 0) {
            binding.combo->addItem(QStringLiteral("未知值 (%1)").arg(code), QVariant::fromValue<quint64>(code));
            index = binding.combo->count() - 1;
        }
        binding.combo->setCurrentIndex(index);
    }
}

void DdBitFieldEditor::recompose()
{
    quint64 value = raw;
    for (const Binding& binding : std::as_const(bindings)) {
        const quint64 code = binding.combo->currentData().toULongLong();
        const quint64 mask = binding.field.mask;
        value = (value & ~mask) | ((code << binding.field.shift) & mask);
    }
    if (value == raw)
        return;
    raw = value;
    emit valueChanged();
}
