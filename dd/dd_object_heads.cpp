// The object heads of one compiled file, found in one pass, so that the readers that look up the
// record of every symbol by its head do not search the whole file once per symbol.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace dd_internal {

namespace {

constexpr int kHeadBytes = 6;  // type byte, 0x00, four id bytes
// A bit per hash bucket of the wanted heads, so that most heads in the file that nobody asked for
// are passed over without a lookup in the table: 2^20 bits, 128 KiB.
constexpr int kFilterBits = 20;

quint64 headKey(quint8 type, quint32 id)
{
    return (quint64(type) << 32) | id;
}

quint64 filterBit(quint64 key)
{
    return (key * 0x9E3779B97F4A7C15ULL) >> (64 - kFilterBits);
}

}  // namespace

DdObjectHeadIndex::DdObjectHeadIndex(const QByteArray& data, const QList<Head>& heads, Placement placement,
                                     quint32 minLength)
{
    std::array<bool, 256> wantedType {};
    std::vector<quint64> filter(size_t(1) << (kFilterBits - 6), 0);
    m_first.reserve(heads.size());
    for (const Head& head : heads) {
        const quint64 key = headKey(head.type, head.id);
        if (m_first.contains(key))
            continue;
        m_first.insert(key, -1);
        wantedType[head.type] = true;
        const quint64 bit = filterBit(key);
        filter[size_t(bit >> 6)] |= quint64(1) << (bit & 63);
    }
    qsizetype missing = m_first.size();
    const uchar* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    const bool behindLength = placement == Placement::BehindLengthField;
    // With one type asked for, the search jumps from one byte of that type to the next.
    const int onlyType = heads.isEmpty() || std::count(wantedType.cbegin(), wantedType.cend(), true) != 1
                             ? -1
                             : heads.first().type;
    for (qsizetype i = behindLength ? 4 : 0; missing > 0 && i + kHeadBytes <= size; ++i) {
        if (onlyType >= 0 && bytes[i] != onlyType) {
            const void* next = std::memchr(bytes + i, onlyType, size_t(size - kHeadBytes + 1 - i));
            if (!next)
                break;
            i = static_cast<const uchar*>(next) - bytes;
        }
        if (!wantedType[bytes[i]] || bytes[i + 1] != 0x00)
            continue;
        if (behindLength) {
            const quint32 length = be32(data, i - 4);
            if (length < minLength || qint64(length) > qint64(size - (i - 4)))
                continue;
        }
        const quint64 key = headKey(bytes[i], be32(data, i + 2));
        const quint64 bit = filterBit(key);
        if ((filter[size_t(bit >> 6)] & (quint64(1) << (bit & 63))) == 0)
            continue;
        const auto found = m_first.find(key);
        if (found == m_first.end() || *found >= 0)
            continue;
        *found = i;
        --missing;
    }
}

qsizetype DdObjectHeadIndex::first(quint8 type, quint32 id) const
{
    return m_first.value(headKey(type, id), -1);
}

}  // namespace dd_internal
