#pragma once

// The searches that the readers of compiled DD files made before they indexed a file in one pass:
// one search of the whole file per symbol. Kept here, outside the program, so that tests can hold
// the readers' one-pass indexes to the results of the searches they replace.

#include <QByteArray>
#include <QHash>

struct DdSymbol;

// The start of the first occurrence of the object head (type byte, 0x00, id as four big-endian
// bytes) in the data; -1 when there is none.
qsizetype ddReferenceFirstObjectHead(const QByteArray& data, quint8 type, quint32 id);

// The start of the first occurrence of the object head that stands behind a length field: at
// least four bytes into the data, with the four bytes before it read big-endian as at least
// `minLength` and no more than the bytes from that field to the end; -1 when there is none.
qsizetype ddReferenceFirstObjectHeadBehindLength(const QByteArray& data, quint8 type, quint32 id, quint32 minLength);

// Where the display record with this declared end (its start plus its length field) ends: at the
// first position from the declared end on, at most 4096 bytes further and 10 bytes before the end
// of the data, where a record of a named display symbol starts (a length field of at least 10
// that fits in the data, the type code of the kind of the first symbol of the id that follows,
// 0x00, that id); else 512 bytes behind the declared end, at most at the end of the data. Tried
// position by position for this one record.
qint64 ddReferenceUiRecordEnd(const QByteArray& data, qint64 declaredEnd, const QHash<uint, DdSymbol>& symbolsById);
