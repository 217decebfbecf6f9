// Where the records that one reader places in a compiled file end: at the next record, so that no
// two records claim the same bytes however far their length fields reach.

#include "dd_record_extents.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace dd_internal {

void DdRecordExtents::place(qsizetype head, qsizetype start)
{
    m_placed.append({head, qMin(start, head)});
}

void DdRecordExtents::settle(qsizetype fileSize)
{
    const qsizetype count = m_placed.size();
    std::vector<qsizetype> byHead(size_t(count), 0);
    std::iota(byHead.begin(), byHead.end(), qsizetype(0));
    std::stable_sort(byHead.begin(), byHead.end(),
                     [this](qsizetype a, qsizetype b) { return m_placed.at(a).head < m_placed.at(b).head; });
    m_settled = QList<Settled>(count);
    // From the last head to the first. The records of one head are in placing order, the first of
    // them keeps it; each record may not pass the start of any record kept at a greater head.
    qsizetype limit = fileSize;
    for (qsizetype k = count; k > 0;) {
        qsizetype first = k - 1;
        const qsizetype head = m_placed.at(byHead[size_t(first)]).head;
        while (first > 0 && m_placed.at(byHead[size_t(first - 1)]).head == head)
            --first;
        for (qsizetype j = first; j < k; ++j)
            m_settled[byHead[size_t(j)]] = {limit, j == first};
        limit = qMin(limit, m_placed.at(byHead[size_t(first)]).start);
        k = first;
    }
}

}  // namespace dd_internal
