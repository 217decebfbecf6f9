#pragma once

// The editor of a value that packs several settings into one integer, as the DD's METHODs test
// it: one drop-down per bit field (mask, shift, listed codes with their labels). Choosing a code
// recomposes the 64-bit raw value; setting a raw value selects each field's code. Bits outside
// every mask keep their value; where masks overlap, the later field wins.

#include "dd_catalog.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace FluentQt {
class ComboBox;
}

class DdBitFieldEditor : public QWidget
{
    Q_OBJECT

public:
    // One usable bit field and its drop-down (a child of the editor).
    struct Binding
    {
        DdMethodBitField field;
        FluentQt::ComboBox* combo = nullptr;
    };

    // True when the list is not empty and every field is usable: a mask other than 0, a shift of
    // 0 to 63 and at least one listed code.
    static bool supports(const QList<DdMethodBitField>& fields);

    // One caption and drop-down per usable field, in list order; other fields are skipped. The
    // raw value starts at 0: callers set it right after construction.
    explicit DdBitFieldEditor(const QList<DdMethodBitField>& fields, QWidget* parent = nullptr);
    ~DdBitFieldEditor() override;

    quint64 rawValue() const;
    // The raw value in unsigned decimal.
    QString rawValueText() const;
    // Takes the value and selects each field's code in it, adding an item "未知值 (%1)" for a
    // code the field does not list; emits nothing.
    void setRawValue(quint64 value);

signals:
    // The raw value changed because the user chose another code.
    void valueChanged();

private:
    void recompose();

    QList<Binding> bindings;
    quint64 raw = 0;
};
