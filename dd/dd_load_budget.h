#pragma once

// The cost meter of one load of a DD package and of the import of its commands. Every reader and
// builder charges what it keeps, in bytes (characters, list and table entries, records, objects,
// fields, nodes; a part shared by many is charged once), and the work it does that keeps nothing
// (text searches, comparisons, hash probes, scoring steps), in work units that each stand for
// about a nanosecond of one core. Both limits grow with the package's bytes from a fixed allowance
// and stop at a fixed ceiling, chosen so that a load that reaches either one still stays within
// 1 GiB and 2 s. The first charge past a limit stops the reader that made it; the load is then
// refused at once with the kind of cost that ran out, keeping nothing.
//
// The charging arithmetic is here, so that every reader counts a text, a list or a table entry
// alike: a text of its own keeps its block (textBytes); a text that shares the characters of one
// already charged keeps only its reference, which its record or list entry holds; a list keeps
// its entries (listBytes); a hash table keeps an entry and its slot for every key (hashBytes).

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>

class DdLoadBudget
{
public:
    // What is kept or done, for the message of a refusal.
    enum class Kind {
        // Kept: bytes.
        Rows,        // table rows: symbols, implementations, shapes
        Texts,       // dictionary texts, labels and enumeration texts
        Records,     // records of compiled files: commands, menus, METHODs, displays, blocks
        Items,       // items and references that records list
        Names,       // names that a record keeps of others (METHOD names of an edit display, ...)
        Values,      // values: bit-field codes and labels, enumeration members, attributes
        Objects,     // the unified object list
        Nodes,       // nodes of name indexes and automata
        Fields,      // fields of imported commands
        Commands,    // imported command definitions
        // Done: work units.
        Searches,    // words and names searched for in texts
        Comparisons, // lists and keys compared
        Probes,      // hash and index probes
        Scoring,     // scoring steps of the METHOD literal offsets
    };

    // Bytes: a fixed allowance, then kBytesPerPackageByte for every byte of the package's files,
    // never beyond the ceiling.
    static constexpr qint64 kByteAllowance = qint64(64) << 20;
    static constexpr qint64 kBytesPerPackageByte = 24;
    static constexpr qint64 kByteCeiling = qint64(384) << 20;
    // Work units: the same, for the work that keeps nothing.
    static constexpr qint64 kWorkAllowance = qint64(128) << 20;
    static constexpr qint64 kWorkPerPackageByte = 64;
    static constexpr qint64 kWorkCeiling = qint64(1) << 30;

    // Work units of one hash or index probe (a lookup of a key, an entry of a set), and of one
    // character searched or compared.
    static constexpr qint64 kUnitsPerProbe = 32;
    // Work units of an entry put into a table by key as large as a package's records make it: the
    // probe that misses the caches, the slot written, the entry's share of the table's growth.
    static constexpr qint64 kUnitsPerIndexEntry = 128;
    static constexpr qint64 kUnitsPerCharacter = 1;
    // Work units of every byte kept: taking its block, touching and writing its pages, giving it
    // back. Twice the byte limit stays below the work limit, so that what a load keeps alone runs
    // out of bytes first.
    static constexpr qint64 kUnitsPerKeptByte = 2;
    // Work units of comparing two texts of `characters` characters (a call, then several
    // characters at a time).
    static constexpr qint64 compareUnits(qint64 characters) { return 4 + characters / 4; }

    // The byte and work limits of a package of `packageBytes` bytes, never above their ceilings.
    static qint64 byteLimitFor(qint64 packageBytes, qint64 ceiling = kByteCeiling);
    static qint64 workLimitFor(qint64 packageBytes, qint64 ceiling = kWorkCeiling);

    // What a block on the heap keeps beyond what it holds: its header and the allocator's record.
    static constexpr qint64 kBlockBytes = 32;
    // What a hash table keeps for every key beyond the key and its value: the slot, and the room
    // the table leaves free as it grows.
    static constexpr qint64 kHashSlotBytes = 16;

    // The bytes a text of `characters` characters keeps in a block of its own (with its
    // terminator); an empty text keeps none.
    static constexpr qint64 textBytes(qint64 characters)
    {
        return characters > 0 ? kBlockBytes + 2 * (characters + 1) : 0;
    }
    static qint64 textBytes(const QString& text) { return textBytes(qint64(text.size())); }
    // The same, for several texts that each have a block of their own.
    static qint64 textBytes(std::initializer_list<QStringView> texts)
    {
        qint64 bytes = 0;
        for (const QStringView text : texts)
            bytes += textBytes(qint64(text.size()));
        return bytes;
    }
    // The entries of a list of `count` values of a type.
    template <typename T>
    static constexpr qint64 listBytes(qint64 count)
    {
        return count * qint64(sizeof(T));
    }
    // A list of texts that each have a block of their own: its entries and their blocks.
    static qint64 textListBytes(const QStringList& texts)
    {
        qint64 bytes = listBytes<QString>(texts.size());
        for (const QString& text : texts)
            bytes += textBytes(text);
        return bytes;
    }
    // The entries of a hash table of `count` keys of one type and their values of another.
    template <typename Key, typename Value>
    static constexpr qint64 hashBytes(qint64 count)
    {
        return count * (qint64(sizeof(Key)) + qint64(sizeof(Value)) + kHashSlotBytes);
    }

    // A meter at the ceilings, for readers that run outside a load.
    DdLoadBudget() = default;
    // Starts the meter of a load of a package of `packageBytes` bytes.
    void start(qint64 packageBytes, qint64 byteCeiling = kByteCeiling, qint64 workCeiling = kWorkCeiling);

    // Charges `bytes` more bytes kept, and the work of keeping them. False once the load is past a limit; the caller then keeps
    // nothing more, and the load is refused.
    bool keep(qint64 bytes, Kind kind);
    // Charges `units` more work units done. False once the load is past a limit.
    bool work(qint64 units, Kind kind);
    // Whether `bytes` more bytes would still fit, without charging them.
    bool fits(qint64 bytes) const { return !exceeded() && bytes <= m_byteLimit - m_bytes; }
    // Whether `units` more work units would still fit, without charging them.
    bool fitsWork(qint64 units) const { return !exceeded() && units <= m_workLimit - m_work; }
    bool exceeded() const { return m_bytes > m_byteLimit || m_work > m_workLimit; }

    // Bytes kept and work done, and their limits.
    qint64 keptBytes() const { return m_bytes; }
    qint64 byteLimit() const { return m_byteLimit; }
    qint64 workDone() const { return m_work; }
    qint64 workLimit() const { return m_workLimit; }

    // The one-line message of the refusal, naming what ran out; empty while the meter holds.
    QString refusal() const;

private:
    bool charge(qint64* total, qint64 amount, qint64 limit, Kind kind);

    qint64 m_byteLimit = kByteCeiling;
    qint64 m_bytes = 0;
    qint64 m_workLimit = kWorkCeiling;
    qint64 m_work = 0;
    Kind m_exceededBy = Kind::Rows;
    bool m_workRanOut = false;
};

static_assert(DdLoadBudget::kUnitsPerKeptByte * DdLoadBudget::kByteAllowance <= DdLoadBudget::kWorkAllowance
                  && DdLoadBudget::kUnitsPerKeptByte * DdLoadBudget::kBytesPerPackageByte
                         <= DdLoadBudget::kWorkPerPackageByte
                  && DdLoadBudget::kUnitsPerKeptByte * DdLoadBudget::kByteCeiling <= DdLoadBudget::kWorkCeiling,
              "what a load keeps alone runs out of bytes before work");
