#pragma once

// What one load of a DD package may keep. Every reader counts the elements it keeps (records,
// items, references, names, values, rows) against one budget: one element for every byte of the
// package's files plus a fixed allowance, and never more than a fixed ceiling. Real packages keep a
// small fraction of it (an element costs a few bytes of the file at least); a package whose counts
// multiply (records that all claim one block, lists that every object copies) runs out of it, and
// the load is refused with the kind of element that ran out, keeping nothing.

#include <QString>
#include <QtGlobal>

class DdLoadBudget
{
public:
    // The kinds of elements, for the message of a refusal.
    enum class Kind {
        Rows,        // table rows: symbols, implementations, shapes
        Texts,       // dictionary texts, labels and enumeration texts
        Records,     // records of compiled files: commands, menus, METHODs, displays, blocks
        Items,       // items and references that records list
        Names,       // names that a record keeps of others (METHOD names of an edit display, ...)
        Values,      // values: bit-field codes and labels, enumeration members, attributes
        Objects,     // the unified object list
    };

    // Elements any package may keep, however small.
    static constexpr qint64 kAllowance = qint64(1) << 20;
    // Elements no package keeps beyond, however large.
    static constexpr qint64 kCeiling = qint64(8) << 20;

    // The budget of a package of `packageBytes` bytes, never above `ceiling`.
    static qint64 limitFor(qint64 packageBytes, qint64 ceiling = kCeiling);

    // A budget at the ceiling, for readers that run outside a load.
    DdLoadBudget() = default;
    // Starts the count of a load of a package of `packageBytes` bytes.
    void start(qint64 packageBytes, qint64 ceiling = kCeiling);

    // Counts `count` more elements of a kind. False once the load has kept more than its limit;
    // the caller then keeps nothing more, and the load is refused.
    bool take(qint64 count, Kind kind);
    // Whether `count` more elements would still fit, without counting them.
    bool fits(qint64 count) const { return count <= m_limit - m_used; }
    bool exceeded() const { return m_used > m_limit; }
    qint64 used() const { return m_used; }
    qint64 limit() const { return m_limit; }

    // The message of the refusal, naming the kind of element that ran out; empty while the budget
    // holds.
    QString refusal() const;

private:
    qint64 m_limit = kCeiling;
    qint64 m_used = 0;
    Kind m_exceededBy = Kind::Rows;
};
