#pragma once

// Byte primitives of a compiled DD file, its header and its embedded symbols.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"
#include "hart_bytes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace dd_internal {

constexpr char kDdMagic[] = "\x7F\x3F\x5F\x77";

// Big-endian base-128 value of 1 to 5 bytes, at most 2147483647. Writes nothing on failure.
bool readBase128Value(const QByteArray& data, int offset, int* value, int* length);
QByteArray be32Bytes(quint32 value);
// An object head (type byte, 0x00, the id as four big-endian bytes) written into the caller's
// buffer and viewed there without a copy.
QByteArray objectHeadBytes(quint8 type, quint32 id, char (&buffer)[6]);
// Whether `pattern` stands at `offset` of data (false when it would not fit).
bool matchesAt(const QByteArray& data, qsizetype offset, const QByteArray& pattern);
// The start of the last occurrence of pattern that starts at or before `from` and not before
// `lowest`; -1 when there is none.
qsizetype lastIndexWithin(const QByteArray& data, const QByteArray& pattern, qsizetype from, qsizetype lowest);
// The first min(size, maxBytes) bytes as upper-case hexadecimal pairs joined by blanks.
QString hexBytes(const QByteArray& data, int maxBytes);
// The kind word of an object-table record; empty for combinations without one.
QString compiledObjectKind(quint8 type, quint8 subtype);
// Symbol rows from the longest chain of object-table records that reaches the table end.
QList<DdSymbol> embeddedSymbolsFromCompiledDd(const QString& path, const QString& revision);
QList<DdSymbol> embeddedSymbolsFromCompiledBytes(const QByteArray& data, const QString& fileName,
                                                 const QString& revision);

}  // namespace dd_internal
