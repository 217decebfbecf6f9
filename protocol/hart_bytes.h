#pragma once

// Reading HART payloads and DD files byte by byte, and writing numbers as hexadecimal digits: the
// one set of these small helpers that every folder uses.

#include <QByteArray>
#include <QString>

// The byte at `index` as an unsigned number. The caller has made sure that the index lies inside.
inline quint8 byteAt(const QByteArray& bytes, qsizetype index)
{
    return quint8(bytes.at(index));
}

// The unsigned big-endian number in the 2, 3 or 4 bytes at `offset`, most significant byte first;
// 0 when they do not all lie inside `bytes`.
quint32 be16(const QByteArray& bytes, qsizetype offset);
quint32 be24(const QByteArray& bytes, qsizetype offset);
quint32 be32(const QByteArray& bytes, qsizetype offset);

// `value` in hexadecimal, padded on the left with "0" to `width` digits (a value that needs more
// digits keeps them all): with upper-case digits, and with lower-case digits.
QString hexDigits(quint64 value, int width);
QString lowerHexDigits(quint64 value, int width);
