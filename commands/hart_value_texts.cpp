/*
 * Builds the display texts for enum options, method bit fields and decoded variables. Labels of
 * options and of bit-field values both end in knownWordText, so a known word reads the same in
 * either place. The bit-field texts share methodBitFieldValueLabel, and the one-line summary and
 * multi-line detail of decoded variables share formatDecodedValueText. The functions return new
 * strings and leave their arguments unchanged.
 */
#include "hart_command.h"

#include <QStringList>

namespace {

// A DD value word as the user interface shows it: the fixed Chinese rendering of a known word
// (compared whole, ignoring letter case), else the text itself.
QString knownWordText(const QString& trimmed)
{
    // The words are plain ASCII and compared as Latin-1, while the texts hold Chinese characters
    // and have to be read as UTF-8.
    struct KnownWord
    {
        const char* word;
        const char* text;
    };
    static const KnownWord knownWords[] = {
        {"DIRECT", "正作用（DIRECT）"},
        {"REVERSE", "反作用（REVERSE）"},
        {"Linear", "线性（Linear）"},
        {"EQ%", "等百分比（EQ%）"},
        {"Quick opening", "快开（Quick opening）"},
        {"User defined", "用户自定义（User defined）"},
        {"Heavy", "重（Heavy）"},
        {"Medium", "中（Medium）"},
        {"Light", "轻（Light）"},
    };
    for (const KnownWord& known : knownWords) {
        // "linear" matches "Linear", but a longer text such as "Linear 2" does not and is returned
        // as it came. Callers trim first, since surrounding blanks would prevent a match.
        if (trimmed.compare(QLatin1String(known.word), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(known.text);
    }
    return trimmed;
}

// The value of a bit field within a raw value; the shift is taken modulo 64.
quint64 bitFieldValue(const DdMethodBitField& field, quint64 raw)
{
    // A zero mask stands for the whole value, and the shift is then not applied;
    // methodBitFieldsRule words this case as "整值".
    if (field.mask == 0)
        return raw;
    // The remainder of a negative number is negative in C++, so 64 is added and the remainder
    // taken again: -60 becomes 4, and 64 becomes 0. The shift below thus stays within 0..63.
    const int shift = ((field.shift % 64) + 64) % 64;
    return (raw & field.mask) >> shift;
}

// The comparison is case-sensitive, so the caller must pass the type in upper case.
bool isTextType(const QString& upperType)
{
    return upperType == QLatin1String("PACKED_ASCII") || upperType == QLatin1String("ASCII")
           || upperType == QLatin1String("PASSWORD");
}

} // namespace

QString hartEnumOptionDisplayLabel(const HartEnumOption& option)
{
    // The description takes precedence; the label stands in when it is empty.
    const QString& text = option.description.isEmpty() ? option.label : option.description;
    return knownWordText(text.trimmed());
}

QString methodBitFieldValueLabel(const DdMethodBitField& field, quint64 value)
{
    // A value without an entry yields an empty text, which the callers below test for to fall back
    // to the bare number.
    return knownWordText(field.valueLabels.value(value).trimmed());
}

QString methodBitFieldValuesText(const DdMethodBitField& field)
{
    QStringList items;
    items.reserve(field.values.size());
    for (const quint64 value : field.values) {
        const QString label = methodBitFieldValueLabel(field, value);
        // Values keep the order of the list, as in "0=Off, 1=On, 2" when 2 has no label. Passing
        // both texts to one arg() call replaces the markers in a single pass, so a "%1" inside a
        // label stays as it is.
        items.append(label.isEmpty() ? QString::number(value)
                                     : QStringLiteral("%1=%2").arg(QString::number(value), label));
    }
    return items.join(QStringLiteral(", "));
}

QString methodBitFieldCurrentText(const QList<DdMethodBitField>& fields, quint64 raw)
{
    QStringList items;
    items.reserve(fields.size());
    for (const DdMethodBitField& field : fields) {
        // With mask 0x0C and shift 2, a raw value of 0x0B gives 0x08 >> 2, so the item shows 2.
        const quint64 value = bitFieldValue(field, raw);
        QString item = QStringLiteral("%1=%2").arg(humanizeDdIdentifier(field.name), QString::number(value));
        const QString label = methodBitFieldValueLabel(field, value);
        // A label wins even if the value is missing from the field's list. Without a label, the
        // note appears when a list exists and lacks the value; with an empty list there is nothing
        // to check against, and the number stands alone.
        if (!label.isEmpty())
            item += QStringLiteral("（%1）").arg(label);
        else if (!field.values.isEmpty() && !field.values.contains(value))
            item += QStringLiteral("（METHOD 未列出该码）");
        items.append(item);
    }
    return items.join(QStringLiteral("；"));
}

QString methodBitFieldsRule(const QList<DdMethodBitField>& fields)
{
    QStringList items;
    items.reserve(fields.size());
    for (const DdMethodBitField& field : fields) {
        // The mask is printed in hexadecimal and the shift in decimal, as in "mask=0xc, shift=2".
        // The shift appears as stored, before bitFieldValue reduces it modulo 64.
        const QString position = field.mask == 0
                                     ? QStringLiteral("整值")
                                     : QStringLiteral("mask=0x%1, shift=%2")
                                           .arg(QString::number(field.mask, 16), QString::number(field.shift));
        const QString valuesText = methodBitFieldValuesText(field);
        const QString values = valuesText.isEmpty() ? QString() : QStringLiteral("，值表={%1}").arg(valuesText);
        items.append(QStringLiteral("%1：%2%3（METHOD %4；证据 %5）")
                         .arg(humanizeDdIdentifier(field.name), position, values, field.methodName, field.expression));
    }
    return items.join(QStringLiteral("；"));
}

QString formatDecodedValueText(const HartDecodedVariable& variable)
{
    const QString upperType = variable.type.toUpper();
    if (isTextType(upperType)) {
        // Quotation marks are kept for decoded text, so the valueText of an undecoded variable
        // goes out bare.
        if (!variable.decoded)
            return variable.valueText;
        // An empty result can also come from a field full of spaces, as decodePackedAscii strips
        // trailing blanks; the note names both cases.
        if (variable.valueText.isEmpty())
            return QStringLiteral("\"\"（空/全空格）");
        return QStringLiteral("\"%1\"").arg(variable.valueText);
    }

    QString text = variable.valueText;
    // The unit needs a decoded value to belong to, whereas the meaning below is added in either
    // case. A decoded "5" with unit "mA" and meaning "X" becomes "5 mA（X）".
    if (!variable.unit.isEmpty() && variable.decoded)
        text = QStringLiteral("%1 %2").arg(variable.valueText, variable.unit);
    if (!variable.meaningText.isEmpty())
        text = QStringLiteral("%1（%2）").arg(text, variable.meaningText);
    return text;
}

QString decodedVariablesSummary(const QList<HartDecodedVariable>& variables)
{
    QStringList items;
    items.reserve(variables.size());
    for (const HartDecodedVariable& variable : variables) {
        // The summary shows one title per variable, the label if there is one; the detail below
        // shows name and label together.
        const QString& title = variable.label.isEmpty() ? variable.name : variable.label;
        items.append(QStringLiteral("%1=%2").arg(title, formatDecodedValueText(variable)));
    }
    return items.join(QStringLiteral("；"));
}

QString decodedVariablesDetail(const QList<HartDecodedVariable>& variables)
{
    QStringList lines;
    for (const HartDecodedVariable& variable : variables) {
        const QString title = variable.label.isEmpty()
                                  ? variable.name
                                  : QStringLiteral("%1（%2）").arg(variable.name, variable.label);
        const QString typeText = variable.type.isEmpty() ? QStringLiteral("?") : variable.type;
        const QString raw = variable.rawHex.isEmpty() ? QString() : QStringLiteral(", raw=%1").arg(variable.rawHex);
        // A variable "PV" without a label, decoded as "5 mA" with type FLOAT, size 4 and rawHex
        // "40A00000", gives "· PV：5 mA  [FLOAT, 4B, raw=40A00000]". The B after the size is
        // literal text.
        lines.append(QStringLiteral("· %1：%2  [%3, %4B%5]")
                         .arg(title, formatDecodedValueText(variable), typeText, QString::number(variable.byteSize), raw));
        const QString upperType = variable.type.toUpper();
        // The conversion goes on an indented line of its own under its variable; for other types
        // conversionText is not shown.
        if ((upperType == QLatin1String("TIME_VALUE") || upperType == QLatin1String("TIME"))
            && !variable.conversionText.isEmpty())
            lines.append(QStringLiteral("  换算：%1").arg(variable.conversionText));
    }
    return lines.join(QLatin1Char('\n'));
}
