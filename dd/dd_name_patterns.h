#pragma once

// The name patterns of a compiled file and the index that finds them in one pass.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <utility>
#include <vector>

namespace dd_internal {

// The name patterns of one file: 0x39, the name length + 1 in one byte, the name bytes, 0x00. For
// each of the given names (Latin-1 bytes, 1 to 126 of them) the start of its first pattern, as a
// search of the file for that pattern would find it, after one pass over the file; with
// `followedBy`, the first pattern whose next byte is one of those. Only the given names are kept,
// so a file full of patterns costs no more memory than the names. No reference to the data is kept.
class DdNamePatternIndex
{
public:
    static constexpr int kMaxPatternNameBytes = 126;

    DdNamePatternIndex(const QByteArray& data, const QList<QByteArray>& names,
                       const QByteArray& followedBy = QByteArray());
    // The names given with the start of their first pattern, as a scan for them found them.
    explicit DdNamePatternIndex(const std::vector<std::pair<QByteArray, qsizetype>>& first);
    // The start of the first pattern of the name; -1 when there is none (or it was not given).
    qsizetype first(const QByteArray& name) const;
    // The names found, each with the start of its first pattern, in no particular order.
    const QHash<QByteArray, qsizetype>& found() const { return m_first; }

private:
    void scan(const QByteArray& data, const std::function<const QByteArray*(const QByteArray&)>& wanted,
              qsizetype count, const QByteArray& followedBy);

    QHash<QByteArray, qsizetype> m_first;
};

// The Latin-1 names of the symbols that pass the test, for a DdNamePatternIndex.
template <typename Test>
QList<QByteArray> symbolNameBytes(const QList<DdSymbol>& symbols, Test test)
{
    QList<QByteArray> names;
    for (const DdSymbol& symbol : symbols) {
        if (test(symbol))
            names.append(symbol.name.toLatin1());
    }
    return names;
}

}  // namespace dd_internal
