// The object heads of one compiled file, found in one pass, so that the readers that look up the
// record of every symbol by its head do not search the whole file once per symbol.

#include "dd_catalog.h"
#include "dd_object_heads.h"
#include "hart_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dd_internal {

namespace {

constexpr int kHeadBytes = 6;  // type byte, 0x00, four id bytes
// A bit per hash bucket of the wanted heads, eight buckets a head, at most 2^20 bits (128 KiB).
constexpr int kMinFilterBits = 6;
constexpr int kMaxFilterBits = 20;

quint64 headKey(quint8 type, quint32 id)
{
    return (quint64(type) << 32) | id;
}

quint64 filterBit(quint64 key, int bits)
{
    return (key * 0x9E3779B97F4A7C15ULL) >> (64 - bits);
}

}  // namespace

void DdObjectHeadSet::insert(quint8 type, quint32 id)
{
    const quint64 key = headKey(type, id);
    if (m_keys.contains(key))
        return;
    m_keys.insert(key);
    m_types[type] = true;
    if (m_filterBits < kMaxFilterBits && (qint64(m_keys.size()) << 3) > (qint64(1) << m_filterBits)) {
        grow();
        return;
    }
    const quint64 bit = filterBit(key, m_filterBits);
    m_filter[size_t(bit >> 6)] |= quint64(1) << (bit & 63);
}

void DdObjectHeadSet::grow()
{
    m_filterBits = kMinFilterBits;
    while (m_filterBits < kMaxFilterBits && (qint64(m_keys.size()) << 3) > (qint64(1) << m_filterBits))
        ++m_filterBits;
    m_filter.assign(size_t(1) << (m_filterBits - 6), 0);
    for (const quint64 key : std::as_const(m_keys)) {
        const quint64 bit = filterBit(key, m_filterBits);
        m_filter[size_t(bit >> 6)] |= quint64(1) << (bit & 63);
    }
}

bool DdObjectHeadSet::mayContain(quint64 key) const
{
    if (m_filter.empty())
        return false;
    const quint64 bit = filterBit(key, m_filterBits);
    return (m_filter[size_t(bit >> 6)] & (quint64(1) << (bit & 63))) != 0;
}

bool DdObjectHeadSet::contains(quint8 type, quint32 id) const
{
    const quint64 key = headKey(type, id);
    return mayContain(key) && m_keys.contains(key);
}

DdObjectHeadIndex::DdObjectHeadIndex(const QByteArray& data, const QList<Head>& heads, Placement placement,
                                     quint32 minLength)
{
    DdObjectHeadSet wanted;
    for (const Head& head : heads)
        wanted.insert(head.type, head.id);
    scan(data, {&wanted}, placement, minLength);
}

DdObjectHeadIndex::DdObjectHeadIndex(const QByteArray& data, std::initializer_list<const DdObjectHeadSet*> sets,
                                     Placement placement, quint32 minLength)
{
    scan(data, sets, placement, minLength);
}

void DdObjectHeadIndex::scan(const QByteArray& data, std::initializer_list<const DdObjectHeadSet*> sets,
                             Placement placement, quint32 minLength)
{
    std::array<bool, 256> wantedType {};
    qsizetype wanted = 0;  // at least as many as the distinct heads of the sets
    for (const DdObjectHeadSet* set : sets) {
        wanted += set->size();
        for (int type = 0; type < 256; ++type)
            wantedType[type] = wantedType[type] || set->hasType(quint8(type));
    }
    const uchar* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    const bool behindLength = placement == Placement::BehindLengthField;
    // With one type asked for, the search jumps from one byte of that type to the next.
    const int onlyType = std::count(wantedType.cbegin(), wantedType.cend(), true) != 1
                             ? -1
                             : int(std::find(wantedType.cbegin(), wantedType.cend(), true) - wantedType.cbegin());
    for (qsizetype i = behindLength ? 4 : 0; m_first.size() < wanted && i + kHeadBytes <= size; ++i) {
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
        bool asked = false;
        for (const DdObjectHeadSet* set : sets)
            asked = asked || (set->mayContain(key) && set->contains(bytes[i], quint32(key)));
        if (asked && !m_first.contains(key))
            m_first.insert(key, i);
    }
}

qsizetype DdObjectHeadIndex::first(quint8 type, quint32 id) const
{
    return m_first.value(headKey(type, id), -1);
}

}  // namespace dd_internal
