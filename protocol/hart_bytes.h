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

// The unsigned big-endian number in the `count` bytes (at most 4) at `offset`, most significant
// byte first; 0 when they do not all lie inside `bytes`.
inline quint32 bigEndianAt(const QByteArray& bytes, qsizetype offset, int count)
{
    if (offset < 0 || offset > bytes.size() - count)
        return 0;
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | byteAt(bytes, offset + i);
    return value;
}

// The same for two, three and four bytes. The DD readers call them in their inner loops, so they
// stay inline.
inline quint32 be16(const QByteArray& bytes, qsizetype offset)
{
    return bigEndianAt(bytes, offset, 2);
}

inline quint32 be24(const QByteArray& bytes, qsizetype offset)
{
    return bigEndianAt(bytes, offset, 3);
}

inline quint32 be32(const QByteArray& bytes, qsizetype offset)
{
    return bigEndianAt(bytes, offset, 4);
}

// `value` in hexadecimal, padded on the left with "0" to `width` digits (a value that needs more
// digits keeps them all): with upper-case digits, and with lower-case digits.
QString hexDigits(quint64 value, int width);
QString lowerHexDigits(quint64 value, int width);
