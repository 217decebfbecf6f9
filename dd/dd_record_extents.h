#pragma once

// Where each record of a compiled file ends: the bytes a reader may take for it.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QList>

namespace dd_internal {

// The records that one reader places in one compiled file, so that no two of them claim the same
// bytes. Each record is placed by its head (where the reader found it) and its start (the first
// byte it claims: its length field when the reader uses one, else its head). A record reaches no
// further than the start of the record with the next head, whatever its length field or the reach
// of its reader says, and two records placed at one head are one record: only the first placed
// keeps it. Whatever a reader keeps of a record is then bounded by that record's own bytes, and a
// reader reads each byte of its file for one record at most.
class DdRecordExtents
{
public:
    // Places the next record (numbered 0, 1, ... in placing order); `start` is at most `head`.
    void place(qsizetype head, qsizetype start);
    // Settles the records placed in a file of `fileSize` bytes; call once, after the last place.
    void settle(qsizetype fileSize);
    // False for a record placed at the head of a record placed before it.
    bool keeps(qsizetype record) const { return m_settled.at(record).keeps; }
    // The end that the record may not pass: the start of the record with the next head, or the end
    // of the file.
    qsizetype limit(qsizetype record) const { return m_settled.at(record).limit; }

private:
    struct Placed
    {
        qsizetype head = 0;
        qsizetype start = 0;
    };
    struct Settled
    {
        qsizetype limit = 0;
        bool keeps = false;
    };
    QList<Placed> m_placed;
    QList<Settled> m_settled;
};

}  // namespace dd_internal
