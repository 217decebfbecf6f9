// The name patterns of one compiled file, found in one pass, so that the readers that look up the
// record of every symbol by its name do not search the whole file once per symbol.

#include "dd_catalog.h"
#include "dd_name_patterns.h"

#include <QSet>

#include <cstring>

namespace dd_internal {

DdNamePatternIndex::DdNamePatternIndex(const QByteArray& data, const QList<QByteArray>& names,
                                       const QByteArray& followedBy)
{
    QSet<QByteArray> wanted;
    for (const QByteArray& name : names) {
        if (!name.isEmpty() && name.size() <= kMaxPatternNameBytes)
            wanted.insert(name);
    }
    const auto stored = [&wanted](const QByteArray& name) -> const QByteArray* {
        const auto found = wanted.constFind(name);
        return found == wanted.cend() ? nullptr : &*found;
    };
    scan(data, stored, wanted.size(), followedBy);
}

DdNamePatternIndex::DdNamePatternIndex(const std::vector<std::pair<QByteArray, qsizetype>>& first)
{
    m_first.reserve(qsizetype(first.size()));
    for (const auto& [name, start] : first)
        m_first.insert(name, start);
}

void DdNamePatternIndex::scan(const QByteArray& data,
                              const std::function<const QByteArray*(const QByteArray&)>& wanted, qsizetype count,
                              const QByteArray& followedBy)
{
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype p = 0;
    while (count > 0 && m_first.size() < count && p + 2 < size) {
        const void* hit = std::memchr(bytes + p, 0x39, size_t(size - p));
        if (!hit)
            break;
        p = static_cast<const char*>(hit) - bytes;
        // 0x39, k = name length + 1 (2..127), the k - 1 name bytes, 0x00, then the next byte.
        const int k = p + 1 < size ? quint8(bytes[p + 1]) : 0;
        if (k >= 2 && k <= kMaxPatternNameBytes + 1 && p + 1 + k < size && bytes[p + 1 + k] == '\0') {
            const QByteArray name = QByteArray::fromRawData(bytes + p + 2, k - 1);
            const qsizetype next = p + 2 + k;
            if (!m_first.contains(name) && (followedBy.isEmpty() || (next < size && followedBy.contains(bytes[next])))) {
                if (const QByteArray* stored = wanted(name))
                    m_first.insert(*stored, p);
            }
        }
        ++p;
    }
}

qsizetype DdNamePatternIndex::first(const QByteArray& name) const
{
    return m_first.value(name, -1);
}

}  // namespace dd_internal
