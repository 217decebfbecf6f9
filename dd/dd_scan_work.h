#pragma once

// The work of one pass of a reader over a compiled file's bytes, charged to the load's meter as
// the pass goes, so that a file whose scans would take seconds stops the load early. Private to
// the dd/ folder and its tests.

#include "dd_load_budget.h"

#include <QtGlobal>

#include <cstring>

namespace dd_internal {

// Counts the bytes a pass goes over, the bytes it stops at to look closer and the names it looks
// up, and charges their work units every so often (and at the end). Without a meter it only
// counts.
class DdScanWork
{
public:
    // A pass that searches for one byte (memchr, a word at a time) goes over several bytes in a
    // unit; each byte it stops at costs a call and a few tests; a lookup of a name is a probe.
    static constexpr qint64 kBytesPerUnit = 4;
    static constexpr qint64 kUnitsPerStop = 8;
    static constexpr qint64 kUnitsPerLookup = DdLoadBudget::kUnitsPerProbe;
    // A record a reader takes from a file by its name, past the search: read, checked, its parts
    // made and merged with those of records of its name.
    static constexpr qint64 kUnitsPerRecord = 2000;
    // A step of the load over one file, whatever it holds: the file taken from memory, its name
    // and scope keys, the tables the step sets up.
    static constexpr qint64 kUnitsPerFileStep = 8000;
    // Units counted before they are charged.
    static constexpr qint64 kUnitsPerCharge = qint64(1) << 16;

    explicit DdScanWork(DdLoadBudget* budget) : m_budget(budget) {}
    ~DdScanWork() { charge(); }
    DdScanWork(const DdScanWork&) = delete;
    DdScanWork& operator=(const DdScanWork&) = delete;

    // The pass went on to byte `position` of the file and stops there. False once the meter is
    // past its limits: the pass ends, and the load is refused.
    bool stopAt(qsizetype position)
    {
        advanceTo(position);
        return add(kUnitsPerStop);
    }
    // The pass looked a name up.
    bool lookup() { return add(kUnitsPerLookup); }
    // The pass went on to byte `position` without stopping on the way (the end of the file).
    bool passTo(qsizetype position)
    {
        advanceTo(position);
        return add(0);
    }
    // The pass did `units` work units of its own where it is, beside its bytes: a text taken and
    // made, a tag and its text read.
    bool spend(qint64 units) { return add(units); }

    // Work units counted so far, charged or not.
    qint64 units() const { return m_units + m_bytes / kBytesPerUnit; }

private:
    void advanceTo(qsizetype position)
    {
        if (position > m_position) {
            m_bytes += position - m_position;
            m_position = position;
        }
    }

    bool add(qint64 amount)
    {
        m_units += amount;
        if (units() - m_charged < kUnitsPerCharge)
            return true;
        return charge();
    }
    bool charge()
    {
        const qint64 total = units();
        if (m_budget && total > m_charged && !m_budget->work(total - m_charged, DdLoadBudget::Kind::Searches))
            m_stopped = true;
        m_charged = total;
        return !m_stopped && !(m_budget && m_budget->exceeded());
    }

    DdLoadBudget* m_budget = nullptr;
    qsizetype m_position = 0;
    qint64 m_bytes = 0;
    qint64 m_units = 0;
    qint64 m_charged = 0;
    bool m_stopped = false;
};

// The position of the first `byte` at or after `from`, or `size` when there is none. The next few
// bytes are looked at one by one before the rest is searched, so that a file dense with the byte
// costs no search call for each one.
inline qsizetype nextByteAt(const char* bytes, qsizetype from, qsizetype size, char byte)
{
    const qsizetype near = qMin(size, from + 16);
    for (; from < near; ++from) {
        if (bytes[from] == byte)
            return from;
    }
    if (from >= size)
        return size;
    const void* hit = std::memchr(bytes + from, byte, size_t(size - from));
    return hit ? static_cast<const char*>(hit) - bytes : size;
}

}  // namespace dd_internal
