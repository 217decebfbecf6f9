#pragma once

// Helpers of the DD command import and the response decoder, shared by their source files and
// reached by their tests. Not for use outside commands/ and tests/commands/.

#include "hart_command.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The revision key of the import and the decoder: "X/Y" with two hexadecimal numbers of at most
// 0xFFFF becomes "xxxx/yyyy" (four lower-case digits each, 3/1 gives 0003/0001); any other text
// its trimmed, case-folded form.
QString normalizedRevisionKey(const QString& revision);
// normalizedRevisionKey(revision), U+001F, the item identifier in decimal.
QString revisionObjectKey(const QString& revision, uint itemId);
// normalizedRevisionKey(revision), U+001F, the command number in decimal (-1 gives "-1").
QString revisionCommandKey(const QString& revision, int commandNumber);

// The item identifiers 150 and 151 mark a reply in a command record (the response code and the
// device status); without an object of their own they are no values of a layout.
inline bool isReplyMarkerItem(uint itemId)
{
    return itemId == 150 || itemId == 151;
}

// The right shift that brings the lowest bit of a mask to bit 0; 0 for no mask.
inline int bitMaskShift(quint64 mask)
{
    return mask == 0 ? 0 : int(qCountTrailingZeroBits(mask));
}

// Places the fields one after the other from offset 0; consecutive one-byte bit fields whose
// disjoint masks together fill 0xFF share one byte. Sets byteOffset of every field and bitShift
// (trailing zero bits of the mask) of every bit field.
void applyPackedWireLayout(QList<HartCommandField>* fields);

// The value text of `bytes` (exactly the value's bytes) for a DD type; *decoded (may be null) is
// false for the hexadecimal fallback.
QString decodeVariableValue(const QString& type, const QByteArray& bytes, int byteSize, bool* decoded,
                            const QList<HartEnumOption>& options);
