#pragma once

// Revision keys of the records of a load: revision ordinals, joined keys and the open table of kept
// rows by key.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <vector>

namespace dd_internal {

// (X << 16) | Y for "X/Y" with two hexadecimal numbers of at most 0xFFFF; none otherwise.
std::optional<quint32> revisionOrdinal(const QString& revision);

// revisionOrdinal of many records in a row, which mostly share one revision string: the answer for
// the last string is kept by its data.
class DdRevisionOrdinals
{
public:
    std::optional<quint32> of(const QString& revision)
    {
        if (revision.constData() != m_data || revision.size() != m_size) {
            m_data = revision.constData();
            m_size = revision.size();
            m_ordinal = revisionOrdinal(revision);
        }
        return m_ordinal;
    }

private:
    const QChar* m_data = nullptr;
    qsizetype m_size = -1;
    std::optional<quint32> m_ordinal;
};
// True when a denotes a newer revision than b (any numeric revision beats any other text).
bool revisionKeyIsNewer(const QString& a, const QString& b);
// Scope key, U+001F, decimal id.
QString revisionIdKey(const QString& revision, uint id);
// Scope key, U+001F, name (inserted unchanged).
QString revisionNameKey(const QString& revision, const QString& name);

// A key that stands for the text of its parts joined by one separator, with at most one decimal
// number among them (revisionNameKey, revisionIdKey, symbolIdentityKey and the like), without
// making that text: two keys are equal exactly when their texts are, and then hash alike. The text
// is made only to compare keys of which one has a part that holds the separator itself. The parts
// are views: the strings behind them must outlive the key and stay unchanged.
class DdJoinedKey
{
public:
    static constexpr int kMaxParts = 3;

    // The parts in order, the number (when `numberAt` >= 0) standing before part `numberAt` (after
    // the last one when `numberAt` is the number of parts).
    DdJoinedKey(QChar separator, std::initializer_list<QStringView> parts, int numberAt = -1, uint number = 0);

    // The joined text.
    QString text() const;
    bool operator==(const DdJoinedKey& other) const;
    bool operator!=(const DdJoinedKey& other) const { return !(*this == other); }
    // The hash of the joined text under the process's seed, made when the key is.
    size_t hash() const { return m_hash; }
    // The hash of the joined text under `seed`: Qt's seeded hash of each run of the text between
    // separators, each taking the hash before it as its seed, so that the seed enters every step
    // and two keys collide under one seed only by chance.
    size_t hashWith(size_t seed) const;
    friend size_t qHash(const DdJoinedKey& key, size_t seed = 0)
    {
        return seed == key.m_seed ? key.m_hash : key.hashWith(seed);
    }

private:
    QStringView m_parts[kMaxParts];
    uint m_number = 0;
    qint8 m_count = 0;
    qint8 m_numberAt = -1;
    bool m_plain = true;  // no part holds the separator
    char16_t m_separator = 0;
    size_t m_seed = 0;  // the process's seed when the key was made
    size_t m_hash = 0;  // under m_seed
};

// The kept rows of a table by their keys: for each distinct key, the number of the first row
// kept under it. An open table of those numbers, found by the keys' hashes beside them, holds a
// table of a few hundred thousand rows in a few MB instead of a hash node with a key per row; two
// keys of one hash are told apart by `sameKey(kept)`, which compares with the key of a kept row.
// The hashes must be seeded ones (qHash with the process's seed): the slot is their low bits.
class DdKeptRowsByKey
{
public:
    explicit DdKeptRowsByKey(qsizetype expected)
    {
        size_t slotCount = 16;
        while (slotCount < size_t(expected) * 2)
            slotCount *= 2;
        m_slots.assign(slotCount, -1);
        m_hashes.reserve(size_t(expected));
    }

    // The kept row of the key, or -1 after keeping the key as the next kept row.
    template <typename SameKey>
    qsizetype findOrAdd(quint64 hash, SameKey sameKey)
    {
        size_t slot = slotOf(hash);
        for (; m_slots[slot] >= 0; slot = (slot + 1) & (m_slots.size() - 1)) {
            const qint32 kept = m_slots[slot];
            if (m_hashes[size_t(kept)] == hash && sameKey(qsizetype(kept)))
                return kept;
        }
        m_slots[slot] = qint32(m_hashes.size());
        m_hashes.push_back(hash);
        if (m_hashes.size() * 2 > m_slots.size())
            rehash(m_slots.size() * 2);
        return -1;
    }

    // The kept row of the key; -1 when there is none.
    template <typename SameKey>
    qsizetype find(quint64 hash, SameKey sameKey) const
    {
        for (size_t slot = slotOf(hash); m_slots[slot] >= 0; slot = (slot + 1) & (m_slots.size() - 1)) {
            const qint32 kept = m_slots[slot];
            if (m_hashes[size_t(kept)] == hash && sameKey(qsizetype(kept)))
                return kept;
        }
        return -1;
    }

private:
    size_t slotOf(quint64 hash) const
    {
        return size_t(hash) & (m_slots.size() - 1);
    }

    void rehash(size_t slotCount)
    {
        m_slots.assign(slotCount, -1);
        for (size_t kept = 0; kept < m_hashes.size(); ++kept) {
            size_t slot = slotOf(m_hashes[kept]);
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & (slotCount - 1);
            m_slots[slot] = qint32(kept);
        }
    }

    std::vector<qint32> m_slots;  // kept row numbers, -1 for a free slot; a power of two of them
    std::vector<quint64> m_hashes;  // per kept row
};

}  // namespace dd_internal
