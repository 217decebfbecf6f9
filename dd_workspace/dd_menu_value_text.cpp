#include "dd_menu_value_text.h"

#include "dd_catalog.h"
#include "hart_bytes.h"
#include "hart_common_tables.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

// The text as an unsigned 64-bit number, the base taken from its prefix ("0x" hexadecimal, a
// leading "0" octal, otherwise decimal).
bool readUnsigned(const QString& text, quint64* number)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 0);
    if (ok)
        *number = value;
    return ok;
}

// The stored text of the first manufacturer_id field (any letter case) among the responses: the
// lowest command number first, and within one response the field names in code order, so that
// the same cache always gives the same manufacturer. False when no response holds such a field.
bool storedManufacturerText(const QHash<int, QHash<QString, QString>>& values, QString* text)
{
    QList<int> commands = values.keys();
    std::sort(commands.begin(), commands.end());
    for (const int command : commands) {
        const QHash<QString, QString>& fields = *values.constFind(command);
        QStringList names = fields.keys();
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            if (name.compare(QLatin1String("manufacturer_id"), Qt::CaseInsensitive) == 0) {
                *text = fields.value(name);
                return true;
            }
        }
    }
    return false;
}

// The readable text of a command-0 identity value; empty when the rules give none.
QString identityText(const QString& key, quint64 n, const QHash<int, QHash<QString, QString>>& values)
{
    const QString decimal = QString::number(n);
    const QString h2 = hexDigits(n, 2);
    if (key == QLatin1String("manufacturer_id")) {
        const QString name = HartCommonTables::manufacturerName(quint16(n & 0xFFFF));
        if (!name.isEmpty())
            return QStringLiteral("%1 · %2 (0x%3)").arg(name, decimal, h2);
        return QString();
    }
    if (key == QLatin1String("device_type")) {
        QString manufacturerText;
        quint64 manufacturer = 0;
        if (!storedManufacturerText(values, &manufacturerText) || !readUnsigned(manufacturerText, &manufacturer))
            return QString();
        const QString name =
            HartCommonTables::expandedDeviceTypeName(quint16(manufacturer & 0xFFFF), quint16(n & 0xFFFF));
        if (!name.isEmpty())
            return QStringLiteral("%1 · %2 (0x%3)").arg(name, decimal, h2);
        return QString();
    }
    if (key == QLatin1String("device_id"))
        return QStringLiteral("0x%1 (%2)").arg(lowerHexDigits(n, 6), decimal).toUpper();
    if (key == QLatin1String("universal_revision") || key == QLatin1String("universal_rev"))
        return QStringLiteral("HART %1").arg(decimal);
    if (key == QLatin1String("transmitter_revision") || key == QLatin1String("field_device_revision")
        || key == QLatin1String("device_revision"))
        return QStringLiteral("设备修订 %1").arg(decimal);
    if (key == QLatin1String("software_revision"))
        return QStringLiteral("软件修订 %1").arg(decimal);
    return QString();
}

// The label of an enumeration member: Chinese, else English, trimmed; numbered placeholders such
// as VALUE_3 or option12 count as no label.
QString memberText(const DdEnumMember& member)
{
    static const QRegularExpression placeholderLabel(QStringLiteral("^(?:PARAM|VALUE|ENUM|OPTION)_?\\d+$"),
                                                     QRegularExpression::CaseInsensitiveOption);
    const QString text = (member.textZh.isEmpty() ? member.textEn : member.textZh).trimmed();
    return placeholderLabel.match(text).hasMatch() ? QString() : text;
}

// An enumerated value: the labels of the member equal to it and, for a bit enumeration, of every
// member whose bits it holds; or the raw code with a note.
QString enumeratedText(const DdObject& object, quint64 n, bool bitEnumerated)
{
    // Two digits per byte of the value, 2 to 16; the size comes from the DD and may be anything.
    const int digits = object.details->size >= 8 ? 16 : object.details->size <= 1 ? 2 : 2 * object.details->size;
    const QString h = hexDigits(n, digits);

    QStringList labels;
    for (const DdEnumMember& member : object.details->enumMembers) {
        if (quint64(qint64(member.value)) == n) {
            const QString text = memberText(member);
            if (!text.isEmpty())
                labels.append(text);
            break;
        }
    }
    if (bitEnumerated) {
        for (const DdEnumMember& member : object.details->enumMembers) {
            const quint64 bits = quint32(member.value);
            if (bits == 0 || (n & bits) != bits)
                continue;
            const QString text = memberText(member);
            if (!text.isEmpty() && !labels.contains(text))
                labels.append(text);
        }
    }

    const QString decimal = QString::number(n);
    if (labels.isEmpty() && object.details->enumMembers.isEmpty())
        return QStringLiteral("原码 %1（0x%2，DD 未提供枚举含义）").arg(decimal, h);
    if (labels.isEmpty())
        return QStringLiteral("原码 %1（0x%2，DD 值表未列出该码）").arg(decimal, h);
    return QStringLiteral("%1 · %2 (0x%3)").arg(labels.join(QStringLiteral(" | ")), decimal, h);
}

}  // namespace

QString menuCurrentValueText(const DdObject& object, const QString& value,
                             const QHash<int, QHash<QString, QString>>& values)
{
    if (value.isEmpty())
        return QString();

    const QString key = object.name.trimmed().toLower();
    quint64 n = 0;
    const bool numeric = readUnsigned(value, &n);
    if (numeric) {
        const QString identity = identityText(key, n, values);
        if (!identity.isEmpty())
            return identity;
    }

    const QString type = (object.details->typeName.isEmpty() ? object.details->extra : object.details->typeName).trimmed().toUpper();
    if (numeric && (type == QLatin1String("ENUMERATED") || type == QLatin1String("BIT_ENUMERATED")))
        return enumeratedText(object, n, type == QLatin1String("BIT_ENUMERATED"));

    if (type == QLatin1String("ASCII") || type == QLatin1String("PACKED_ASCII")) {
        QString compact = value;
        compact.remove(QLatin1Char(' '));
        if (!compact.isEmpty() && std::all_of(compact.cbegin(), compact.cend(),
                                              [](QChar c) { return c == QLatin1Char('?'); }))
            return QStringLiteral("未设置（设备返回 ? 填充）");
    }
    return value;
}
