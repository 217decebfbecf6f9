#pragma once

// The texts of the DD workspace's detail dialog that depend only on a command's fields or on the
// bytes of a request: the label and placeholder of a request field's editor, the rows of the
// payload structure table, the summary of the METHOD bit fields of a value, and the frame preview
// table. Masks and shifts come from the DD, so every shift here is taken modulo 64.

#include "dd_catalog.h"
#include "hart_command.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QTableWidget;

// "%1  [%2, %3B]" with the field's display label, type ("?" when empty) and byte size, then
// "  %1~%2" with the limits ('g', 8 digits; "?" for a missing one) when it has either, then
// " %1" with the unit when it has one.
QString requestFieldLabelText(const HartCommandField& field);

// The placeholder of a request field's line edit, by the upper-cased type: FLOAT and DOUBLE
// "0.0 %1" (unit) or "0.0", or "%1 ~ %2%3" with limits; ENUMERATED and BIT_ENUMERATED "0 或 0x00";
// PACKED_ASCII and ASCII their hints; anything else "0".
QString requestFieldPlaceholder(const HartCommandField& field);

// One text per bit field, joined by "；": its readable name, its bits ("整值" without a mask,
// "bit%1" or "bit%1:%2") and " {values}" when it lists values.
QString bitFieldSummary(const QList<DdMethodBitField>& fields);

// One row of the payload structure table.
struct DdPayloadStructureRow
{
    QString byteText;   // "0", "1-2", or "?" without a size
    QString label;      // the field's display label
    QString name;       // the DD name
    QString typeText;   // "FLOAT / 4B", or the type alone without a size
    QString bitText;    // packing, bit fields, options and time rule; empty when there are none
};

// The rows of one side of a command (request or response): a field without an offset follows the
// end of the furthest field before it; a packed bit field takes one byte.
QList<DdPayloadStructureRow> payloadStructureRows(const QList<HartCommandField>& fields);

// Fills a two-column table with the parts of a request frame: one row ("预览", error) for an
// error; one row ("原始帧", hex or "无") for bytes that hold no complete frame; otherwise seven
// rows of the first frame. The table's height then fits its rows exactly. Nothing for null.
void populatePreviewTable(QTableWidget* table, const QByteArray& frame, const QString& error);
