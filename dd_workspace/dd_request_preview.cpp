/*
 * Turns the description of a command's fields into display texts and table rows, and a built
 * request frame into a small two-column table. Bit positions for the METHOD bit fields and for
 * packed payload fields both come from bitSpan, and joinParts puts the optional pieces of a cell
 * together. The field functions work only on their arguments and keep nothing between calls; the
 * table function replaces the contents and the height of the widget it is given.
 */
#include "dd_request_preview.h"

#include "hart_frame.h"
#include "hart_frame_formatter.h"
#include "hart_response_decoding.h"

#include <QPair>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

QString limitText(bool present, double value)
{
    // Eight significant digits: 0.1 shows as "0.1", and a large limit such as 1234567890 as
    // "1.2345679e+09".
    return present ? QString::number(value, 'g', 8) : QStringLiteral("?");
}

// The lowest bit and the highest bit of a mask that the DD places `shift` bits up. The shift is
// taken modulo 64 (a DD may hold any number there); the highest bit is the shift plus the number
// of significant bits of the shifted-down mask, less one (at least the shift itself).
QPair<int, int> bitSpan(quint64 mask, int shift)
{
    const int low = shift & 63;
    const quint64 value = mask >> low;
    // Mask 0x30 with shift 4 leaves 3, which has 62 leading zeros, so the width is 2 and the span
    // is bits 4 to 5. Mask 0x01 with shift 4 leaves 0; the width of 1 then gives bit 4 alone
    // instead of a high end below the low one.
    const int width = value == 0 ? 1 : 64 - qCountLeadingZeroBits(value);
    return {low, low + width - 1};
}

QString joinParts(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return QStringLiteral("%1；%2").arg(first, second);
}

}  // namespace

QString requestFieldLabelText(const HartCommandField& field)
{
    // The texts go into one arg() call, which fills the places in a single pass: a label that
    // itself holds "%2" stays as it is. With label "L", FLOAT, 4 bytes, a minimum of 0, no maximum
    // and unit "bar", the whole result is "L  [FLOAT, 4B]  0~? bar".
    QString text = QStringLiteral("%1  [%2, %3B]")
                       .arg(fieldDisplayLabel(field), field.type.isEmpty() ? QStringLiteral("?") : field.type,
                            QString::number(field.byteSize));
    if (field.hasMinimum || field.hasMaximum) {
        text += QStringLiteral("  %1~%2").arg(limitText(field.hasMinimum, field.minimumValue),
                                             limitText(field.hasMaximum, field.maximumValue));
    }
    if (!field.unit.isEmpty())
        text += QStringLiteral(" %1").arg(field.unit);
    return text;
}

QString requestFieldPlaceholder(const HartCommandField& field)
{
    const QString type = field.type.toUpper();
    // Limits appear in the placeholder of these two types only; an integer field with limits still
    // gets "0" and shows its range in the label.
    if (type == QLatin1String("FLOAT") || type == QLatin1String("DOUBLE")) {
        if (field.hasMinimum || field.hasMaximum) {
            return QStringLiteral("%1 ~ %2%3")
                .arg(limitText(field.hasMinimum, field.minimumValue), limitText(field.hasMaximum, field.maximumValue),
                     field.unit.isEmpty() ? QString() : QStringLiteral(" %1").arg(field.unit));
        }
        return field.unit.isEmpty() ? QStringLiteral("0.0") : QStringLiteral("0.0 %1").arg(field.unit);
    }
    if (type == QLatin1String("ENUMERATED") || type == QLatin1String("BIT_ENUMERATED"))
        return QStringLiteral("0 或 0x00");
    if (type == QLatin1String("PACKED_ASCII"))
        return QStringLiteral("大写/数字（小写会自动转大写）");
    if (type == QLatin1String("ASCII"))
        return QStringLiteral("文本");
    return QStringLiteral("0");
}

QString bitFieldSummary(const QList<DdMethodBitField>& fields)
{
    QStringList entries;
    entries.reserve(fields.size());
    for (const DdMethodBitField& field : fields) {
        QString position = QStringLiteral("整值");
        // A mask of 0 stands for the whole value, and the shift is then ignored. Mask 0x0C with
        // shift 2 spans bits 2 to 3 and is written high bit first, "bit3:2".
        if (field.mask != 0) {
            const QPair<int, int> span = bitSpan(field.mask, field.shift);
            position = span.second == span.first ? QStringLiteral("bit%1").arg(span.second)
                                                 : QStringLiteral("bit%1:%2").arg(span.second).arg(span.first);
        }
        const QString values = methodBitFieldValuesText(field);
        entries.append(QStringLiteral("%1 %2%3").arg(humanizeDdIdentifier(field.name), position,
                                                     values.isEmpty() ? QString() : QStringLiteral(" {%1}").arg(values)));
    }
    return entries.join(QStringLiteral("；"));
}

QList<DdPayloadStructureRow> payloadStructureRows(const QList<HartCommandField>& fields)
{
    QList<DdPayloadStructureRow> rows;
    rows.reserve(fields.size());
    // 64-bit positions: an offset from the DD may stand anywhere up to the int range.
    qint64 cursor = 0;
    // The cursor is the end of the furthest field so far. Sizes 1 and 4 without offsets give "0"
    // and "1-4" and leave it at 5; a later field with offset 0 does not pull it back.
    for (const HartCommandField& field : fields) {
        DdPayloadStructureRow row;
        row.label = fieldDisplayLabel(field);
        row.name = field.name;
        const QString type = field.type.isEmpty() ? QStringLiteral("?") : field.type;
        row.byteText = QStringLiteral("?");
        qint64 start = 0;
        qint64 span = 0;
        if (field.byteSize >= 1) {
            // A negative offset means that the DD gives none. Offset 0 is a real position, so the
            // test must include it.
            start = field.byteOffset >= 0 ? qint64(field.byteOffset) : cursor;
            span = field.bitMask != 0 ? 1 : qint64(field.byteSize);
            const qint64 end = start + span - 1;
            row.byteText = end == start ? QString::number(start) : QStringLiteral("%1-%2").arg(start).arg(end);
        }

        QString bitText = bitFieldSummary(field.bitFields);
        if (field.bitMask != 0) {
            const QPair<int, int> bits = bitSpan(field.bitMask, field.bitShift);
            const QString pack = bits.second == bits.first
                                     ? QStringLiteral("命令打包 bit%1").arg(bits.second)
                                     : QStringLiteral("命令打包 bit%1:%2").arg(bits.second).arg(bits.first);
            // The packing within the command goes in front of the METHOD bit fields; options and
            // the time rule are appended after them.
            bitText = joinParts(pack, bitText);
        }
        if (!field.enumOptions.isEmpty()) {
            QStringList options;
            options.reserve(field.enumOptions.size());
            for (const HartEnumOption& option : field.enumOptions)
                options.append(QStringLiteral("%1=%2").arg(QString::number(option.value), hartEnumOptionDisplayLabel(option)));
            bitText = joinParts(bitText, options.join(QStringLiteral(", ")));
        }
        const QString upperType = field.type.toUpper();
        if (upperType == QLatin1String("TIME_VALUE") || upperType == QLatin1String("TIME"))
            bitText = joinParts(bitText, hartWireValueRule(field.type));
        row.bitText = bitText;

        row.typeText = field.byteSize >= 1 ? QStringLiteral("%1 / %2B").arg(type, QString::number(field.byteSize)) : type;
        // A field without a size has no known end, so the cursor stays and the next field without
        // an offset starts where this one would have.
        if (field.byteSize >= 1)
            cursor = qMax(cursor, start + span);
        rows.append(row);
    }
    return rows;
}

void populatePreviewTable(QTableWidget* table, const QByteArray& frame, const QString& error)
{
    if (!table)
        return;
    table->clearContents();

    QList<QPair<QString, QString>> rows;
    if (!error.isEmpty()) {
        rows.append({QStringLiteral("预览"), error});
    } else {
        // The parser is new for each call, so bytes of an earlier, incomplete preview cannot join
        // this frame.
        HartFrameParser parser;
        const QList<HartFrame> frames = parser.append(frame);
        if (frames.isEmpty()) {
            rows.append({QStringLiteral("原始帧"), frame.isEmpty() ? QStringLiteral("无") : bytesToHex(frame)});
        } else {
            const HartFrame& first = frames.first();
            rows.append({QStringLiteral("前导符"), QStringLiteral("FF ×%1").arg(first.preambleCount)});
            rows.append({QStringLiteral("定界符"), HartFrameFormatter::hexByte(first.delimiter)});
            rows.append({QStringLiteral("地址"), first.address.isEmpty() ? QStringLiteral("--") : bytesToHex(first.address)});
            rows.append({QStringLiteral("命令"), QStringLiteral("%1 (CMD %2)")
                                                     .arg(HartFrameFormatter::hexByte(first.command))
                                                     .arg(first.command)});
            rows.append({QStringLiteral("字节数"), QString::number(first.byteCount)});
            rows.append({QStringLiteral("数据"), first.data.isEmpty() ? QStringLiteral("无") : bytesToHex(first.data)});
            rows.append({QStringLiteral("校验"), HartFrameFormatter::hexByte(first.checksum)});
        }
    }

    table->setColumnCount(2);
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
        auto* label = new QTableWidgetItem(rows.at(row).first);
        // Enabled without the selectable and editable flags: the cells look normal but can be
        // neither selected nor edited.
        label->setFlags(Qt::ItemIsEnabled);
        label->setTextAlignment(Qt::AlignCenter);
        auto* value = new QTableWidgetItem(rows.at(row).second);
        value->setFlags(Qt::ItemIsEnabled);
        value->setToolTip(rows.at(row).second);
        // The table takes ownership of both items and deletes the ones they replace.
        table->setItem(row, 0, label);
        table->setItem(row, 1, value);
    }
    // The heights are summed only after the rows have been fitted to their new texts; summing
    // first would fix the table at the old heights.
    table->resizeRowsToContents();
    int height = 6;
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    table->setFixedHeight(height);
}
