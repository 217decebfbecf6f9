/*
 * Scans compiled DD bytes from front to back, keeping no index or state between calls. Both head
 * searches build the same six-byte head and look for it literally; the record-end search instead
 * reads big-endian fields at each candidate position and checks the id found there against the
 * caller's symbols.
 */
#include "dd_reference_searches.h"

#include "dd_catalog.h"

namespace {

QByteArray objectHead(quint8 type, quint32 id)
{
    QByteArray head(1, char(type));
    head.append('\0');
    for (int shift = 24; shift >= 0; shift -= 8)
        head.append(char((id >> shift) & 0xFF));
    return head;
}

quint32 bigEndian32(const QByteArray& data, qsizetype offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(data.at(offset + i));
    return value;
}

int displayTypeCode(const QString& kind)
{
    static const QHash<QString, int> codes{{"unit", 7},    {"chart", 21}, {"axis", 23},
                                           {"source", 25}, {"grid", 27},  {"image", 28}};
    return codes.value(kind, -1);
}

}  // namespace

qsizetype ddReferenceFirstObjectHead(const QByteArray& data, quint8 type, quint32 id)
{
    return data.indexOf(objectHead(type, id));
}

qsizetype ddReferenceFirstObjectHeadBehindLength(const QByteArray& data, quint8 type, quint32 id, quint32 minLength)
{
    const QByteArray head = objectHead(type, id);
    for (qsizetype from = 0;;) {
        const qsizetype i = data.indexOf(head, from);
        if (i < 0)
            return -1;
        if (i >= 4) {
            const quint32 length = bigEndian32(data, i - 4);
            // The length counts its own four bytes: with a head at 10 in 30 bytes of data, the
            // field starts at 6 and may say at most 24.
            if (length >= minLength && qint64(data.size()) - (i - 4) >= qint64(length))
                return i;
        }
        // Moves on by one byte, not six, so that an overlapping head is tried too.
        from = i + 1;
    }
}

qint64 ddReferenceUiRecordEnd(const QByteArray& data, qint64 declaredEnd, const QHash<uint, DdSymbol>& symbolsById)
{
    const qint64 size = data.size();
    // Stopping at size - 10 keeps the reads below, up to j + 9, inside the data.
    const qint64 last = qMin(size - 10, declaredEnd + 4096);
    for (qint64 j = declaredEnd; j <= last; ++j) {
        if (j + 4 > size)
            break;
        const quint32 m = bigEndian32(data, j);
        if (m < 10 || qint64(m) > size - j || data.at(j + 5) != '\0')
            continue;
        const uint id = j + 10 > size ? 0u : bigEndian32(data, j + 6);
        const auto symbol = symbolsById.constFind(id);
        if (symbol == symbolsById.cend() || symbol->name.isEmpty())
            continue;
        if (displayTypeCode(symbol->kind) == int(quint8(data.at(j + 4))))
            return j;
    }
    return qMin(declaredEnd + 512, size);
}
