// The name patterns of one compiled file, indexed in one pass, so that the readers that look up
// the record of every symbol by its name do not search the whole file once per symbol.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <cstring>

namespace dd_internal {

DdNamePatternIndex::DdNamePatternIndex(const QByteArray& data)
{
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype p = 0;
    while (p + 2 < size) {
        const void* hit = std::memchr(bytes + p, 0x39, size_t(size - p));
        if (!hit)
            break;
        p = static_cast<const char*>(hit) - bytes;
        // 0x39, k = name length + 1 (2..127), the k - 1 name bytes, 0x00.
        if (p + 1 < size) {
            const int k = quint8(bytes[p + 1]);
            if (k >= 2 && k <= kMaxPatternNameBytes + 1 && p + 1 + k < size && bytes[p + 1 + k] == '\0')
                m_positions[QByteArray(bytes + p + 2, k - 1)].append(p);
        }
        ++p;
    }
}

qsizetype DdNamePatternIndex::first(const QByteArray& name) const
{
    const auto it = m_positions.constFind(name);
    return it == m_positions.cend() ? -1 : it->first();
}

QList<qsizetype> DdNamePatternIndex::all(const QByteArray& name) const
{
    return m_positions.value(name);
}

}  // namespace dd_internal
