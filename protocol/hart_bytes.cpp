#include "hart_bytes.h"

namespace {

// The `count` bytes at `offset` as one big-endian number; 0 when they do not all lie inside.
quint32 bigEndianAt(const QByteArray& bytes, qsizetype offset, int count)
{
    if (offset < 0 || offset > bytes.size() - count)
        return 0;
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | byteAt(bytes, offset + i);
    return value;
}

} // namespace

quint32 be16(const QByteArray& bytes, qsizetype offset)
{
    return bigEndianAt(bytes, offset, 2);
}

quint32 be24(const QByteArray& bytes, qsizetype offset)
{
    return bigEndianAt(bytes, offset, 3);
}

quint32 be32(const QByteArray& bytes, qsizetype offset)
{
    return bigEndianAt(bytes, offset, 4);
}

QString hexDigits(quint64 value, int width)
{
    return lowerHexDigits(value, width).toUpper();
}

QString lowerHexDigits(quint64 value, int width)
{
    return QString::number(value, 16).rightJustified(width, QLatin1Char('0'));
}
