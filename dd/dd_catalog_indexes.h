#pragma once

// The positions of the records of the catalog's lists by key, which its lookups and merges use
// instead of walking the lists. Included by dd_catalog.h; nothing else needs it.

#include <QHash>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

// A list as it was when something was worked out from it: while its data and size are still
// those, it is taken to be the same list (the catalog's lists do not change after a load).
struct DdListMark
{
    const void* data = nullptr;
    qsizetype count = -1;

    template <typename T>
    static DdListMark of(const QList<T>& list)
    {
        return DdListMark{list.constData(), list.size()};
    }
    bool operator==(const DdListMark& other) const { return data == other.data && count == other.count; }
};

// The positions of the records of one of the catalog's lists by a key, in list order, so that a
// lookup or a merge need not walk the list: the first position of every key and, for each
// position, the next one of the same key (-1 after the last). It remembers the list it describes
// and serves only while the list is still that one (same data, same size); otherwise the caller
// walks the list or builds it again.
template <typename Key>
class DdPositionIndex
{
public:
    template <typename T, typename KeyOf>
    void build(const QList<T>& list, KeyOf keyOf)
    {
        m_first.clear();
        m_first.reserve(list.size());
        m_next = QList<qsizetype>(list.size(), -1);
        // From the last record up, each one goes before the first one of its key so far.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            Position& first = m_first[keyOf(list.at(i))];
            m_next[i] = first.value;
            first.value = i;
        }
        follow(list);
    }

    // Whether this describes the list as it is now.
    template <typename T>
    bool covers(const QList<T>& list) const
    {
        return m_covered && m_list == DdListMark::of(list);
    }

    // Records that the list is now `list`: after the caller appended the positions it added, or
    // changed records in place without changing their keys.
    template <typename T>
    void follow(const QList<T>& list)
    {
        m_list = DdListMark::of(list);
        m_covered = true;
    }

    // Adds the position of a record appended to the list under the key.
    void add(const Key& key, qsizetype position)
    {
        while (m_next.size() <= position)
            m_next.append(-1);
        Position& first = m_first[key];
        if (first.value < 0) {
            first.value = position;
            return;
        }
        qsizetype last = first.value;
        while (m_next.at(last) >= 0)
            last = m_next.at(last);
        m_next[last] = position;
    }

    // The first position of the key; for a key without one, `position` (of a record the caller
    // appends to the list under the key) is added and -1 returned.
    qsizetype firstOrAdd(const Key& key, qsizetype position)
    {
        Position& first = m_first[key];
        if (first.value >= 0)
            return first.value;
        while (m_next.size() <= position)
            m_next.append(-1);
        first.value = position;
        return -1;
    }

    qsizetype first(const Key& key) const { return m_first.value(key).value; }
    qsizetype next(qsizetype position) const { return m_next.at(position); }

    void clear() { *this = DdPositionIndex(); }

private:
    // A position that a new key's entry starts without (-1), so that one lookup finds or makes it.
    struct Position
    {
        qsizetype value = -1;
    };

    QHash<Key, Position> m_first;
    QList<qsizetype> m_next;
    DdListMark m_list;
    bool m_covered = false;
};

// The first position of each key within each revision scope of one of the catalog's lists (the
// scope key of the record's revision and the record's key). A list whose records all share one
// scope key, as most do, needs no more than its positions by key alone: then only that scope key
// is held and the lookup goes through the index by key of the same list.
template <typename Key>
class DdScopedPositionIndex
{
public:
    // `scopeOf(record)` gives the scope key of a record. A list of several scopes takes a table
    // entry for each record: `mayTakeEntries(count)` is asked first, and when it says no the index
    // stays empty and describes no list.
    template <typename T, typename ScopeOf, typename KeyOf, typename MayTakeEntries>
    void build(const QList<T>& list, ScopeOf scopeOf, KeyOf keyOf, MayTakeEntries mayTakeEntries)
    {
        *this = DdScopedPositionIndex();
        bool oneScope = true;
        for (qsizetype i = 0; i < list.size() && oneScope; ++i) {
            const QString& scope = scopeOf(list.at(i));
            if (i == 0)
                m_onlyScope = scope;
            else
                oneScope = scope == m_onlyScope;
        }
        if (oneScope) {
            m_oneScope = true;
            m_positions.follow(list);
            return;
        }
        m_onlyScope.clear();
        if (!mayTakeEntries(list.size()))
            return;
        m_positions.build(list, [&](const T& record) { return std::pair<QString, Key>(scopeOf(record), keyOf(record)); });
    }

    template <typename T>
    bool covers(const QList<T>& list) const
    {
        return m_positions.covers(list);
    }

    // The first position of the key within the scope; `byKey` indexes the same list by key alone.
    qsizetype first(const QString& scope, const Key& key, const DdPositionIndex<Key>& byKey) const
    {
        if (!m_oneScope)
            return m_positions.first({scope, key});
        return scope == m_onlyScope ? byKey.first(key) : -1;
    }

private:
    bool m_oneScope = false;
    QString m_onlyScope;  // when all records share it
    DdPositionIndex<std::pair<QString, Key>> m_positions;  // by scope and key otherwise
};

// The positions of the records of one of the catalog's lists by a small number each record holds
// (a dictionary ordinal), in list order, as DdPositionIndex gives them. The numbers of such a list
// lie below its size, so the first position of each is held in an array at the number itself; any
// other number in a hash.
class DdOrdinalPositionIndex
{
public:
    template <typename T, typename NumberOf>
    void build(const QList<T>& list, NumberOf numberOf)
    {
        *this = DdOrdinalPositionIndex();
        // Positions are held in 32 bits: a longer list is walked.
        if (list.size() > INT_MAX)
            return;
        const qsizetype size = list.size();
        m_first = QList<qint32>(size, -1);
        m_next = QList<qint32>(size, -1);
        qint32* first = m_first.data();
        qint32* next = m_next.data();
        // From the last record to the first, so that each number's positions chain up in list order.
        for (qsizetype i = size - 1; i >= 0; --i) {
            const int number = numberOf(list.at(i));
            qint32* head = nullptr;
            if (number >= 0 && number < size) {
                head = first + number;
            } else {
                auto known = m_others.find(number);
                if (known == m_others.end())
                    known = m_others.insert(number, -1);
                head = &*known;
            }
            next[i] = *head;
            *head = qint32(i);
        }
        m_list = DdListMark::of(list);
        m_covered = true;
    }

    // Whether this describes the list as it is now.
    template <typename T>
    bool covers(const QList<T>& list) const
    {
        return m_covered && m_list == DdListMark::of(list);
    }

    qsizetype first(int number) const
    {
        if (number >= 0 && number < m_first.size())
            return m_first.at(number);
        return m_others.value(number, -1);
    }
    qsizetype next(qsizetype position) const { return m_next.at(position); }

private:
    QList<qint32> m_first;        // by number below the size of the list
    QHash<int, qint32> m_others;  // by any other number
    QList<qint32> m_next;
    DdListMark m_list;
    bool m_covered = false;
};

// The record a lookup without a revision chooses for each key of one of the catalog's lists: the
// first record of the key, replaced by each later one that the lookup's rule prefers. It is picked
// along the positions of the key that a DdPositionIndex of the same list gives and held at the
// key's first position, so that no key is hashed again. Like the positions above, it serves only
// while the list is the one it was built from (and the positions still describe it).
template <typename Key>
class DdChoiceIndex
{
public:
    template <typename T, typename Replaces>
    void build(const QList<T>& list, const DdPositionIndex<Key>& positions, Replaces replaces)
    {
        *this = DdChoiceIndex();
        if (!positions.covers(list))
            return;
        const qsizetype size = list.size();
        m_chosen = QList<qsizetype>(size, -1);
        // A position that follows another of its key starts no key; each key's positions are
        // walked once, from its first one, in list order.
        std::vector<bool> follows(size_t(size), false);
        for (qsizetype i = 0; i < size; ++i) {
            if (positions.next(i) >= 0)
                follows[size_t(positions.next(i))] = true;
        }
        for (qsizetype first = 0; first < size; ++first) {
            if (follows[size_t(first)])
                continue;
            qsizetype chosen = first;
            for (qsizetype i = positions.next(first); i >= 0; i = positions.next(i)) {
                if (replaces(list.at(i), list.at(chosen)))
                    chosen = i;
            }
            m_chosen[first] = chosen;
        }
        m_list = DdListMark::of(list);
        m_covered = true;
    }

    // Whether this was built from the list as it is now; it is read through positions that still
    // describe the list.
    template <typename T>
    bool covers(const QList<T>& list) const
    {
        return m_covered && m_list == DdListMark::of(list);
    }

    qsizetype chosen(const DdPositionIndex<Key>& positions, const Key& key) const
    {
        const qsizetype first = positions.first(key);
        return first < 0 ? -1 : m_chosen.at(first);
    }

private:
    QList<qsizetype> m_chosen;  // at the first position of each key
    DdListMark m_list;
    bool m_covered = false;
};
