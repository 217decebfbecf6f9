// Tables of the few keys that one piece of work (one METHOD body, one list of ids) mostly holds.

#pragma once

#include <QHash>
#include <QVarLengthArray>
#include <QtGlobal>

#include <utility>

namespace dd_internal {

// A map kept as its entries in order of insertion: searched one entry after the other while it
// holds a few, which it keeps in place, and indexed by a hash once it grows, so that a table of a
// handful of entries costs no allocation and a large one stays linear. Each key is held once.
template <typename Key, typename Value>
class DdSmallMap
{
public:
    using Entry = std::pair<Key, Value>;
    // Entries kept in place and searched one after the other.
    static constexpr qsizetype kLinearEntries = 8;

    bool isEmpty() const { return m_entries.empty(); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    const QVarLengthArray<Entry, kLinearEntries>& entries() const { return m_entries; }

    // The position of the key among the entries, or -1.
    qsizetype indexOf(const Key& key) const
    {
        if (m_entries.size() > kLinearEntries)
            return m_index.value(key, -1);
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].first == key)
                return i;
        }
        return -1;
    }
    bool contains(const Key& key) const { return indexOf(key) >= 0; }

    const Value* find(const Key& key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &m_entries[i].second;
    }

    // The key's value; `fallback` when the key is not there.
    Value value(const Key& key, const Value& fallback = Value()) const
    {
        const Value* found = find(key);
        return found ? *found : fallback;
    }

    // The key's value, inserted as `initial` at the end when the key is not there. The reference
    // holds until the next insertion.
    Value& findOrInsert(const Key& key, const Value& initial = Value())
    {
        const qsizetype i = indexOf(key);
        if (i >= 0)
            return m_entries[i].second;
        m_entries.append(Entry(key, initial));
        indexLast();
        return m_entries.back().second;
    }

    // Sets the key's value, keeping its place when it is there already.
    void insertOrAssign(const Key& key, const Value& value) { findOrInsert(key, value) = value; }

private:
    void indexLast()
    {
        if (m_entries.size() <= kLinearEntries)
            return;
        if (m_index.isEmpty()) {
            m_index.reserve(m_entries.size() * 2);
            for (qsizetype i = 0; i < m_entries.size(); ++i)
                m_index.insert(m_entries[i].first, i);
        } else {
            m_index.insert(m_entries.back().first, m_entries.size() - 1);
        }
    }

    QVarLengthArray<Entry, kLinearEntries> m_entries;
    QHash<Key, qsizetype> m_index;  // built once the entries outgrow the linear search
};

// A set of keys in order of insertion, searched like DdSmallMap.
template <typename Key>
class DdSmallSet
{
public:
    bool isEmpty() const { return m_keys.isEmpty(); }
    qsizetype size() const { return m_keys.size(); }
    bool contains(const Key& key) const { return m_keys.contains(key); }
    // Whether the key was not there before.
    bool insert(const Key& key)
    {
        const qsizetype before = m_keys.size();
        m_keys.findOrInsert(key);
        return m_keys.size() > before;
    }

private:
    DdSmallMap<Key, bool> m_keys;
};

}  // namespace dd_internal
