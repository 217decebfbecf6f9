#pragma once

// The object heads of a compiled file and where each record starts.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>

#include <initializer_list>
#include <vector>

namespace dd_internal {

// The object heads of one file: a type byte, 0x00, an item id as four big-endian bytes. For each
// of the given heads the start of its first occurrence, as a forward search of the file for those
// six bytes would find it, after one pass over the file. Behind a length field, only occurrences
// count that stand at least four bytes into the file and whose four bytes before them read, big-
// endian, as at least `minLength` and no more than the bytes from the length field to the end of
// the file. Only the given heads are kept, so a file full of heads costs no more memory than the
// heads asked for. No reference to the data is kept.
// Object heads (type byte and id) known before the files are read, for a DdObjectHeadIndex of each
// file: a set, and a bit per hash bucket so that most heads nobody asked for are passed over
// without a lookup. Its memory grows with the heads it holds.
class DdObjectHeadSet
{
public:
    void insert(quint8 type, quint32 id);
    bool contains(quint8 type, quint32 id) const;
    qsizetype size() const { return m_keys.size(); }
    bool hasType(quint8 type) const { return m_types[type]; }
    // Whether the head may be in the set: false only for heads that are not.
    bool mayContain(quint64 key) const;

private:
    void grow();

    QSet<quint64> m_keys;
    bool m_types[256] = {};
    std::vector<quint64> m_filter;
    int m_filterBits = 0;
};

class DdObjectHeadIndex
{
public:
    struct Head
    {
        quint8 type = 0;
        quint32 id = 0;
    };
    enum class Placement { Anywhere, BehindLengthField };

    DdObjectHeadIndex(const QByteArray& data, const QList<Head>& heads, Placement placement = Placement::Anywhere,
                      quint32 minLength = 0);
    // The same for the heads of any of the sets, made once for many files.
    DdObjectHeadIndex(const QByteArray& data, std::initializer_list<const DdObjectHeadSet*> sets,
                      Placement placement = Placement::Anywhere, quint32 minLength = 0);
    // The start of the first occurrence of the head; -1 when there is none (or it was not given).
    qsizetype first(quint8 type, quint32 id) const;
    // The heads found, each with the start of its first occurrence, by (type << 32) | id.
    const QHash<quint64, qsizetype>& found() const { return m_first; }

private:
    void scan(const QByteArray& data, std::initializer_list<const DdObjectHeadSet*> sets, Placement placement,
              quint32 minLength);

    QHash<quint64, qsizetype> m_first;
};

}  // namespace dd_internal
