/*
 * Turns the texts typed for a command's request fields into the payload bytes, and gives each
 * field a starting text when nothing was typed. A first pass adds up the layout and refuses one
 * past the size limit; a second encodes each field through FieldEncoder and writes it at its own
 * offset, or at a cursor behind the previous field. A field without a bit mask replaces its bytes,
 * while one with a mask is merged into bits that other fields may share. The first failure ends
 * the work with a message and an empty result, so a caller tells an empty payload from a failure
 * by the error text.
 */
#include "hart_command_internal.h"

#include <QRegularExpression>

#include <cmath>

namespace {

enum class FieldEncoding { Float, Double, Integer, Unsigned, PackedAscii, Ascii, Date, Hex };

// Matches the whole type word in any letter case. Types that share a wire form share an encoding,
// so ENUMERATED is read and range-checked just like UNSIGNED.
FieldEncoding encodingOf(const QString& type)
{
    const QString word = type.toUpper();
    if (word == QLatin1String("FLOAT")) {
        return FieldEncoding::Float;
    }
    if (word == QLatin1String("DOUBLE")) {
        return FieldEncoding::Double;
    }
    if (word == QLatin1String("INTEGER")) {
        return FieldEncoding::Integer;
    }
    if (word == QLatin1String("UNSIGNED") || word == QLatin1String("INDEX") || word == QLatin1String("ENUMERATED")
        || word == QLatin1String("BIT_ENUMERATED")) {
        return FieldEncoding::Unsigned;
    }
    if (word == QLatin1String("PACKED_ASCII")) {
        return FieldEncoding::PackedAscii;
    }
    if (word == QLatin1String("ASCII") || word == QLatin1String("PASSWORD")) {
        return FieldEncoding::Ascii;
    }
    if (word == QLatin1String("DATE") || word == QLatin1String("HART_DATE")) {
        return FieldEncoding::Date;
    }
    // A type word not listed above is entered as raw hex digits.
    return FieldEncoding::Hex;
}

// Text fields keep leading and trailing spaces as content; the other encodings are read from
// trimmed text.
bool isTextEncoding(FieldEncoding encoding)
{
    return encoding == FieldEncoding::PackedAscii || encoding == FieldEncoding::Ascii;
}

// Bytes an encoding writes whatever the field's size says; 0 when it writes the field's size.
int fixedWidth(FieldEncoding encoding)
{
    switch (encoding) {
    case FieldEncoding::Float:
        return 4;
    case FieldEncoding::Double:
        return 8;
    case FieldEncoding::Date:
        return 3;
    default:
        return 0;
    }
}

// All ones over the low 8 * byteCount bits.
quint64 widthMask(int byteCount)
{
    // Shifting a 64-bit value by 64 is undefined in C++, so eight or more bytes are handled apart.
    // Two bytes give 0xFFFF.
    return byteCount >= 8 ? ~quint64(0) : (quint64(1) << (8 * byteCount)) - 1;
}

bool isFloatFamily(const QString& type)
{
    const QString word = type.toUpper();
    return word == QLatin1String("FLOAT") || word == QLatin1String("DOUBLE");
}

// The text must be readable by the encoder again: integer types get plain digits without point or
// exponent, as their patterns demand. 2.5 becomes "3" for an INTEGER and stays "2.5" for a FLOAT.
QString formatLimit(const HartCommandField& field, double value)
{
    if (isFloatFamily(field.type)) {
        return QString::number(value, 'g', 8);
    }
    double rounded = std::round(value);  // half away from zero
    // Rounding -0.4 gives negative zero, which compares equal to 0; the unsigned pattern would
    // refuse its minus sign.
    if (rounded == 0) {
        rounded = 0;  // no "-0"
    }
    return QString::number(rounded, 'f', 0);
}

// One field's value, read from its text.
struct EncodedValue
{
    QByteArray bytes;       // the field's encoding
    // Numbers are range-checked from `number`, since `bytes` has already been fitted to the
    // field's width.
    bool isNumber = false;  // an INTEGER or unsigned-family number: `number` is the value as typed
    bool negative = false;
    quint64 number = 0;     // magnitude for a negative INTEGER, the value otherwise
};

// Reads one text as one field's type. It holds references, so the field and the text must outlive
// it. It judges only whether the text is readable; whether a number fits the field or its mask is
// left to encodeHartRequestPayload.
class FieldEncoder
{
public:
    FieldEncoder(const HartCommandField& field, const QString& text) : field(field), typed(text) {}

    // The bytes of the field, or false with the message.
    bool encode(EncodedValue* value, QString* message) const
    {
        const FieldEncoding encoding = encodingOf(field.type);
        const QString text = isTextEncoding(encoding) ? typed : typed.trimmed();
        const int n = field.byteSize;
        switch (encoding) {
        case FieldEncoding::Float: {
            bool ok = true;
            // An empty text counts as zero and leaves `ok` true.
            const float number = text.isEmpty() ? 0.0f : text.toFloat(&ok);
            if (!ok) {
                return fail(message, unreadable());
            }
            // Qt reads words such as "inf" and "nan" successfully, so finiteness needs its own
            // test.
            if (!std::isfinite(number)) {
                return fail(message, notFinite());
            }
            value->bytes = floatToBE(number);
            return true;
        }
        case FieldEncoding::Double: {
            bool ok = true;
            const double number = text.isEmpty() ? 0.0 : text.toDouble(&ok);
            if (!ok) {
                return fail(message, unreadable());
            }
            if (!std::isfinite(number)) {
                return fail(message, notFinite());
            }
            value->bytes = doubleToBE(number);
            return true;
        }
        case FieldEncoding::Integer: {
            static const QRegularExpression signedDecimalPattern(QStringLiteral("^[+-]?[0-9]+$"));
            bool ok = true;
            qint64 number = 0;
            if (!text.isEmpty()) {
                // The pattern admits only digits with an optional sign; the conversion then fails
                // for what passes 64 bits.
                ok = signedDecimalPattern.match(text).hasMatch();
                number = ok ? text.toLongLong(&ok, 10) : 0;
            }
            if (!ok) {
                return fail(message, unreadable());
            }
            value->isNumber = true;
            value->negative = number < 0;
            // Negating in unsigned arithmetic also works for the lowest qint64, whose magnitude
            // 2^63 has no positive signed form. For -5 the result is 5.
            value->number = number < 0 ? quint64(0) - quint64(number) : quint64(number);
            value->bytes = signedToBE(number, n);
            return true;
        }
        case FieldEncoding::Unsigned: {
            static const QRegularExpression decimalPattern(QStringLiteral("^[0-9]+$"));
            static const QRegularExpression hexDigitsPattern(QStringLiteral("^[0-9A-Fa-f]+$"));
            bool ok = true;
            quint64 number = 0;
            if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
                const QString digits = text.mid(2);
                // Checking the digits after the prefix refuses a bare "0x" and a repeated prefix,
                // which Qt's base 16 conversion would accept. "0x1F" gives 31, while "1F" without
                // the prefix is unreadable.
                ok = hexDigitsPattern.match(digits).hasMatch();
                number = ok ? digits.toULongLong(&ok, 16) : 0;
            } else if (!text.isEmpty()) {
                ok = decimalPattern.match(text).hasMatch();
                number = ok ? text.toULongLong(&ok, 10) : 0;
            }
            if (!ok) {
                return fail(message, unreadable());
            }
            value->isNumber = true;
            value->number = number;
            value->bytes = unsignedToBE(number, n);
            return true;
        }
        case FieldEncoding::PackedAscii:
            value->bytes = encodePackedAscii(text, n);
            return true;
        case FieldEncoding::Ascii: {
            // Longer text is cut and shorter text is filled with zero bytes: "AB" in a 4-byte
            // field gives 41 42 00 00. The caller has already refused sizes of zero or less.
            QByteArray bytes = text.toLatin1().left(n);
            bytes.append(QByteArray(n - bytes.size(), '\0'));
            value->bytes = bytes;
            return true;
        }
        case FieldEncoding::Date:
            return encodeDate(text, value, message);
        case FieldEncoding::Hex: {
            // fromHex skips characters that are not hex digits, so "12 34" in a 3-byte field gives
            // 12 34 00.
            QByteArray bytes = QByteArray::fromHex(text.toLatin1()).left(n);
            bytes.append(QByteArray(n - bytes.size(), '\0'));
            value->bytes = bytes;
            return true;
        }
        }
        return fail(message, unreadable());
    }

private:
    // Day, month and year minus 1900 of a "Y-M-D" text. An empty text and "0" (the default of a
    // field without a DD default) stand for the zero date 00 00 00.
    bool encodeDate(const QString& text, EncodedValue* value, QString* message) const
    {
        if (text.isEmpty() || text == QLatin1String("0")) {
            value->bytes = QByteArray(3, '\0');
            return true;
        }
        static const QRegularExpression decimalPattern(QStringLiteral("^[0-9]+$"));
        // Empty pieces are kept, so "2024--5" has three pieces and fails on the empty one.
        // "2024-3-15" is accepted and gives the bytes 0F 03 7C.
        const QStringList pieces = text.split(QLatin1Char('-'));
        bool ok = pieces.size() == 3;
        uint numbers[3] = {0, 0, 0};
        for (int i = 0; ok && i < 3; ++i) {
            ok = decimalPattern.match(pieces.at(i)).hasMatch();
            numbers[i] = ok ? pieces.at(i).toUInt(&ok, 10) : 0;
        }
        const uint year = numbers[0];
        const uint month = numbers[1];
        const uint day = numbers[2];
        // The bounds make each part fit one byte; the last year, 2155, gives 255.
        if (!ok || year < 1900 || year > 2155 || month > 255 || day > 255) {
            return fail(message, QStringLiteral("字段 %1（%2）的输入不是 1900-2155 年的 YYYY-MM-DD 日期：%3")
                                     .arg(field.name, field.type, typed));
        }
        QByteArray bytes;
        bytes.append(char(day));
        bytes.append(char(month));
        bytes.append(char(year - 1900));
        value->bytes = bytes;
        return true;
    }

    QString unreadable() const
    {
        return QStringLiteral("字段 %1（%2）的输入无法解析：%3").arg(field.name, field.type, typed);
    }

    QString notFinite() const
    {
        return QStringLiteral("字段 %1（%2）的输入不是有限数值：%3").arg(field.name, field.type, typed);
    }

    // Returns false in every case, so a branch can set the message and leave in one statement.
    static bool fail(QString* message, const QString& text)
    {
        *message = text;
        return false;
    }

    const HartCommandField& field;
    const QString& typed;
};

// True when the number fits the field's bytes: an unsigned value below 2^(8n), an INTEGER within
// the two's complement range of n bytes.
bool numberFitsField(const EncodedValue& value, FieldEncoding encoding, int byteCount)
{
    if (byteCount >= 8) {
        return true;  // the readers already refuse what does not fit 64 bits
    }
    if (encoding == FieldEncoding::Integer) {
        // For one byte `half` is 128: -128 has magnitude 128 and fits, 127 fits, and 128 does not.
        const quint64 half = quint64(1) << (8 * byteCount - 1);
        return value.negative ? value.number <= half : value.number < half;
    }
    return value.number <= widthMask(byteCount);
}

QString numberText(const EncodedValue& value)
{
    return value.negative ? QStringLiteral("-%1").arg(value.number) : QString::number(value.number);
}

QString payloadTooLarge(const HartCommandField& field, qint64 size)
{
    return QStringLiteral("字段 %1 的位置和长度使请求载荷达到 %2 字节，超过 HART 请求载荷上限 255 字节。")
        .arg(field.name, QString::number(size));
}

// Makes room for `length` bytes at `offset`, or false when the payload would pass the limit.
bool ensureRoom(QByteArray* payload, qint64 offset, qint64 length, qint64* needed)
{
    *needed = offset + length;
    if (*needed > hartMaxRequestDataBytes) {
        return false;
    }
    // Growth is still possible after the sizing pass, because a fixed-width value can be longer
    // than the field's size: a FLOAT sized 2 needs 4 bytes.
    if (*needed > payload->size()) {
        payload->append(QByteArray(int(*needed - payload->size()), '\0'));
    }
    return true;
}

// The payload size once `field` is laid out after the fields that gave `size`.
qint64 extendLayoutSize(qint64 size, const HartCommandField& field)
{
    // A field of unknown size counts as one byte. A field with an offset extends the size only if
    // it ends beyond it: after 2 bytes, a 1-byte field at offset 5 gives 6, and another at offset
    // 0 leaves it at 6.
    const qint64 extent = field.byteSize > 0 ? field.byteSize : 1;
    return field.byteOffset >= 0 ? qMax(size, qint64(field.byteOffset) + extent) : size + extent;
}

QByteArray failWith(QString* error, const QString& message)
{
    if (error) {
        *error = message;
    }
    return QByteArray();
}

} // namespace

// Applies no limit and reports no error; an empty list gives 0.
qint64 ddRequestPayloadSize(const QList<HartCommandField>& fields)
{
    qint64 size = 0;
    for (const HartCommandField& field : fields) {
        size = extendLayoutSize(size, field);
    }
    return size;
}

QByteArray encodeHartRequestPayload(const QList<HartCommandField>& fields, const QList<QString>& texts,
                                    QString* error)
{
    // Size the layout first, without allocating: a DD that places a field far out is refused.
    qint64 size = 0;
    for (const HartCommandField& field : fields) {
        size = extendLayoutSize(size, field);
        if (size > hartMaxRequestDataBytes) {
            return failWith(error, payloadTooLarge(field, size));
        }
    }

    // Zero filling gives gaps between fields, and bits no mask covers, a defined value.
    QByteArray payload(int(size), '\0');
    qint64 cursor = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const HartCommandField& field = fields.at(i);
        const int n = field.byteSize;
        // The sizing pass let such a field count as one byte, but without a real length it cannot
        // be encoded.
        if (n <= 0) {
            return failWith(error, QStringLiteral("字段 %1 字节长度未知，无法按结构编码。").arg(field.name));
        }

        // A field beyond the end of `texts` is encoded as if its text were empty.
        const QString text = i < texts.size() ? texts.at(i) : QString();
        const FieldEncoding encoding = encodingOf(field.type);
        EncodedValue value;
        QString message;
        if (!FieldEncoder(field, text).encode(&value, &message)) {
            return failWith(error, message);
        }

        const qint64 offset = field.byteOffset >= 0 ? qint64(field.byteOffset) : cursor;
        qint64 needed = 0;

        // A zero mask means that the field owns its whole bytes, so it overwrites what an earlier
        // field put there.
        if (field.bitMask == 0) {
            if (value.isNumber && !numberFitsField(value, encoding, n)) {
                return failWith(error, QStringLiteral("字段 %1（%2）的输入超出 %3 字节的取值范围：%4")
                                           .arg(field.name, field.type, QString::number(n), text));
            }
            if (!ensureRoom(&payload, offset, value.bytes.size(), &needed)) {
                return failWith(error, payloadTooLarge(field, needed));
            }
            payload.replace(int(offset), int(value.bytes.size()), value.bytes);
        } else {
            const quint64 mask = field.bitMask;
            const int shift = field.bitShift;
            const bool shiftValid = shift >= 0 && shift < 64;
            // The largest value the mask can hold once shifted down: mask 0xF0 with shift 4 gives
            // 15. Shifts outside 0 to 63 are undefined in C++ and are refused below.
            const quint64 limit = shiftValid ? mask >> shift : 0;

            // The value as typed, before any cut to the field's bytes.
            bool inRange = true;
            quint64 logical = 0;
            QString logicalText;
            if (value.isNumber) {
                inRange = !value.negative;
                logical = value.number;
                logicalText = numberText(value);
            } else {
                const QByteArray& bytes = value.bytes;
                // Only the last eight bytes fit the 64-bit value, so any byte before them must be
                // zero.
                for (qsizetype k = 0; k + 8 < bytes.size(); ++k) {
                    inRange = inRange && bytes.at(k) == '\0';
                }
                logical = unsignedFromBE(bytes);
                logicalText = inRange ? QString::number(logical) : text.trimmed();
            }
            if (shiftValid && (!inRange || logical > limit)) {
                return failWith(error, QStringLiteral("字段 %1 值 %2 超出位域范围 0~%3")
                                           .arg(field.name, logicalText, QString::number(limit)));
            }

            // The shifted value must land whole inside the mask and the field's bytes.
            const quint64 fieldBits = mask & widthMask(n);
            const quint64 placed = shiftValid ? (logical << shift) & fieldBits : 0;
            // Shifting back shows whether bits were lost, which the limit alone misses when the
            // mask has gaps. With mask 0x50 and shift 4 the limit is 5, yet value 2 becomes 0x20,
            // which the mask clears.
            if (!shiftValid || (placed >> shift) != logical) {
                return failWith(error, QStringLiteral("字段 %1 值 %2 无法按位掩码 0x%3（右移 %4）写入 %5 字节的字段。")
                                           .arg(field.name, logicalText, QString::number(mask, 16).toUpper(),
                                                QString::number(shift), QString::number(n)));
            }

            // Merge big-endian over the field's bytes (only the last eight can hold mask bits).
            if (!ensureRoom(&payload, offset, n, &needed)) {
                return failWith(error, payloadTooLarge(field, needed));
            }
            const int span = qMin(n, 8);
            const int start = int(offset) + n - span;
            const quint64 old = unsignedFromBE(payload.mid(start, span));
            // Bits outside the mask keep what other fields wrote: 0x05 with mask 0xF0, shift 4 and
            // value 3 becomes 0x35.
            const quint64 merged = (old & ~fieldBits) | placed;
            payload.replace(start, span, unsignedToBE(merged, span));
        }

        const qint64 advance = fixedWidth(encoding) > 0 ? fixedWidth(encoding) : n;
        // The cursor passes the whole field even when a mask uses few of its bits, so bit fields
        // that share a byte need explicit offsets.
        cursor = offset + advance;
    }

    if (error) {
        *error = QString();
    }
    return payload;
}

// Picks the DD default first, then the first enumeration option, then the minimum, so that a field
// whose range starts at 4 opens with "4". The final "0" is readable by every non-text encoding,
// including dates.
QString defaultFieldInputText(const HartCommandField& field)
{
    if (field.hasDefaultValue) {
        return formatLimit(field, field.defaultValue);
    }
    if (!field.enumOptions.isEmpty()) {
        return QString::number(field.enumOptions.first().value);
    }
    if (field.hasMinimum) {
        return formatLimit(field, field.minimumValue);
    }
    return QStringLiteral("0");
}
