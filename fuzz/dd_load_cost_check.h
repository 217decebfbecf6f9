#pragma once

// What a DD load and the import of its commands cost, against what they may cost for the bytes of
// the package. The bytes come from the sanitizer allocator's hooks, so every allocation counts
// (Qt's containers and texts allocate through malloc, not operator new): all bytes allocated while
// the load runs stand for the work it does, the most bytes live at once for what it keeps. Include
// it in one source file of a fuzz target, which is always built with AddressSanitizer.
//
//     DdLoadCostMeasure measure;        // starts counting
//     ... load, import ...
//     DdLoadCost cost = measure.stop(packageBytes);
//     readLoadMeter(importMeter, refused, &cost);
//     if (const QString message = ddLoadCostExcess(cost); !message.isEmpty()) ... abort

#include "dd_catalog.h"

#include <QElapsedTimer>
#include <QString>

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>

// The load may allocate this many bytes in all for every byte of its package, beyond the
// allowance: reading a file, decoding its texts and building the catalog's lists each pass over
// the bytes a few times. Packages of plain variables, commands, menus and texts of about 11 MB
// allocate 64 to 68 times their bytes.
constexpr qint64 kDdAllocatedBytesPerPackageByte = 96;
// And keep this many bytes live at once for every byte of its package, beyond the allowance: a
// package of 32 MiB keeps at most 832 MiB. The same packages keep 14 to 23 times their bytes (a
// text is kept in UTF-16, and every object holds several).
constexpr qint64 kDdPeakBytesPerPackageByte = 24;
// What any load may allocate and keep, however small its package: the catalog's empty tables,
// Qt's first texts and the import's built-in definitions.
constexpr qint64 kDdLoadCostAllowance = qint64(64) << 20;
// The meter counts what the load keeps, not what it holds for a while (a file's bytes and their
// decoded texts, a reader's scratch lists) nor the allocator's rounding. The memory really live at
// once may pass what the meter counted by this factor, plus the package's bytes this many times
// over and the allowance; beyond that, something kept was never charged: the meter was bypassed.
constexpr qint64 kDdPeakBytesPerMeteredByte = 2;
constexpr qint64 kDdTransientBytesPerPackageByte = 8;

struct DdLoadCost
{
    qint64 packageBytes = 0;
    qint64 allocatedBytes = 0;  // all bytes allocated during the load and import
    qint64 peakBytes = 0;       // the most bytes live at once beyond those live at the start
    qint64 elapsedMs = 0;
    // What the load's own cost meter counted, and its limits; -1 while nobody read it.
    bool refused = false;
    qint64 meterKeptBytes = -1;
    qint64 meterWork = -1;
    qint64 meterKeptLimit = -1;
    qint64 meterWorkLimit = -1;
};

// The figures of a load's cost meter: the catalog's as the load left it, or the import's, which
// goes on from it (HartCommandRepository::commandsFromCatalog gives it back). `refused` says
// whether the load or the import was refused; a meter past its limits must have refused it.
inline void readLoadMeter(const DdLoadBudget& meter, bool refused, DdLoadCost* cost)
{
    cost->refused = refused;
    cost->meterKeptBytes = meter.keptBytes();
    cost->meterWork = meter.workDone();
    cost->meterKeptLimit = meter.byteLimit();
    cost->meterWorkLimit = meter.workLimit();
}

namespace dd_load_cost_detail {

inline std::atomic<bool> measuring{false};
inline std::atomic<qint64> allocated{0};
inline std::atomic<qint64> live{0};
inline std::atomic<qint64> peak{0};

inline void onMalloc(const volatile void*, size_t size)
{
    if (!measuring.load(std::memory_order_relaxed))
        return;
    allocated.fetch_add(qint64(size), std::memory_order_relaxed);
    const qint64 now = live.fetch_add(qint64(size), std::memory_order_relaxed) + qint64(size);
    qint64 highest = peak.load(std::memory_order_relaxed);
    while (now > highest && !peak.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
}

inline void onFree(const volatile void* pointer)
{
    if (!measuring.load(std::memory_order_relaxed) || !pointer)
        return;
    // Still allocated while the hook runs.
    live.fetch_sub(qint64(__sanitizer_get_allocated_size(pointer)), std::memory_order_relaxed);
}

}  // namespace dd_load_cost_detail

class DdLoadCostMeasure
{
public:
    DdLoadCostMeasure()
    {
        using namespace dd_load_cost_detail;
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
        Q_UNUSED(installed);
        allocated = 0;
        live = 0;
        peak = 0;
        measuring = true;
        m_timer.start();
    }
    ~DdLoadCostMeasure() { dd_load_cost_detail::measuring = false; }

    DdLoadCost stop(qint64 packageBytes)
    {
        using namespace dd_load_cost_detail;
        measuring = false;
        DdLoadCost cost;
        cost.packageBytes = packageBytes;
        cost.allocatedBytes = allocated.load();
        cost.peakBytes = peak.load();
        cost.elapsedMs = m_timer.elapsed();
        return cost;
    }

private:
    QElapsedTimer m_timer;
};

inline qint64 ddAllowedAllocatedBytes(qint64 packageBytes)
{
    return kDdLoadCostAllowance + kDdAllocatedBytesPerPackageByte * packageBytes;
}

inline qint64 ddAllowedPeakBytes(qint64 packageBytes)
{
    return kDdLoadCostAllowance + kDdPeakBytesPerPackageByte * packageBytes;
}

// The memory a load may keep live at once. A load refused by its meter stops at the meter's limit of
// bytes kept, which is this same limit: the reader that ran out still holds what it holds for a
// while (a file's bytes and texts, its scratch lists), which the meter does not count.
inline qint64 ddAllowedPeakBytesOf(const DdLoadCost& cost)
{
    return ddAllowedPeakBytes(cost.packageBytes) + (cost.refused ? kDdTransientBytesPerPackageByte * cost.packageBytes : 0);
}

// The memory a load may really keep live for what its meter counted as kept.
inline qint64 ddAllowedPeakBytesForMeter(const DdLoadCost& cost)
{
    return kDdLoadCostAllowance + kDdPeakBytesPerMeteredByte * qMax<qint64>(0, cost.meterKeptBytes)
           + kDdTransientBytesPerPackageByte * cost.packageBytes;
}

// One line naming what passed its limit; empty while the cost is within every limit.
inline QString ddLoadCostExcess(const DdLoadCost& cost)
{
    const auto line = [&](const char* what, qint64 used, qint64 limit) {
        return QStringLiteral("%1: %2 bytes, more than the %3 allowed for a package of %4 bytes")
            .arg(QLatin1String(what))
            .arg(used)
            .arg(limit)
            .arg(cost.packageBytes);
    };
    if (cost.peakBytes > ddAllowedPeakBytesOf(cost))
        return line("memory kept during the load", cost.peakBytes, ddAllowedPeakBytesOf(cost));
    if (cost.allocatedBytes > ddAllowedAllocatedBytes(cost.packageBytes))
        return line("memory allocated during the load", cost.allocatedBytes, ddAllowedAllocatedBytes(cost.packageBytes));
    if (cost.meterKeptBytes < 0)
        return QString();
    // A meter past a limit must have stopped the load.
    if (!cost.refused && cost.meterKeptBytes > cost.meterKeptLimit)
        return line("bytes the load's meter counted as kept, yet the load was not refused", cost.meterKeptBytes,
                    cost.meterKeptLimit);
    if (!cost.refused && cost.meterWork > cost.meterWorkLimit)
        return line("work the load's meter counted, yet the load was not refused", cost.meterWork, cost.meterWorkLimit);
    if (cost.peakBytes > ddAllowedPeakBytesForMeter(cost))
        return line("memory kept during the load, far above what its meter counted (the meter was bypassed)",
                    cost.peakBytes, ddAllowedPeakBytesForMeter(cost));
    return QString();
}
