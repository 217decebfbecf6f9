#pragma once

// Symbol and implementation tables as the readers see them: name groups, symbols by id and by name.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_name_patterns.h"
#include "dd_object_heads.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace dd_internal {

// Decimal, or hexadecimal after "0x"/"0X"; fails above 32 bits. *value is untouched on failure.
bool parseInteger(const QString& text, uint* value);
bool parseInteger(QStringView text, uint* value);
// True when the scoped symbols of the list span two or more revision scopes.
bool hasMultipleRevisionScopes(const QList<DdSymbol>& symbols);

// Positions of a list grouped by a byte name, each group in the order its positions were added,
// made without an allocation per name: the names stand in one byte array, the positions of all
// groups in one array, and an open hash table of group numbers finds a name.
class DdNameGroups
{
public:
    // The positions of one group.
    struct Positions
    {
        const qsizetype* first = nullptr;
        const qsizetype* last = nullptr;
        const qsizetype* begin() const { return first; }
        const qsizetype* end() const { return last; }
        qsizetype size() const { return last - first; }
    };

    // Adds a position to the group of its name; all are added before finish().
    void add(QByteArrayView name, qsizetype position);
    // Lays the positions out by group; no add() follows.
    void finish();

    qsizetype size() const { return qsizetype(m_groups.size()); }
    // The group of the name; -1 when there is none.
    qsizetype find(QByteArrayView name) const;
    // False when no name of the groups has the length and the first and last bytes of `name`
    // (1 to 126 bytes): a scan skips most bytes that only look like a name without a lookup.
    bool mayHold(QByteArrayView name) const
    {
        const size_t bit = shapeBit(name);
        return (m_shapes[bit / 64] >> (bit % 64)) & 1;
    }
    Positions positions(qsizetype group) const;

private:
    struct Name
    {
        size_t hash = 0;
        qsizetype offset = 0;  // in m_bytes
        qsizetype length = 0;
    };

    QByteArrayView nameAt(qsizetype group) const;
    void rehash(size_t slotCount);
    static size_t shapeBit(QByteArrayView name)
    {
        const size_t length = size_t(name.size()) & 0x7F;
        const size_t ends = (quint8(name.front()) ^ (size_t(quint8(name.back())) << 1)) & 0x3F;
        return (length << 6) | ends;
    }

    std::array<quint64, 128> m_shapes{};  // a bit per name length and a mix of its end bytes

    QByteArray m_bytes;
    std::vector<Name> m_groups;
    std::vector<qint32> m_slots;  // group numbers, -1 for a free slot; a power of two of them
    std::vector<qsizetype> m_starts;  // per group, then the end: where its positions stand
    std::vector<qsizetype> m_positions;
    std::vector<qint32> m_addedGroups;  // until finish(): the group of each position added
};

// The first symbol of each id among symbols of a list, looked up as a hash of those symbols by id
// is: the list is shared and only the positions are held by id, so a table of a few hundred
// thousand symbols costs a few MB and no copy of a symbol. It is made from a hash of symbols by
// id as well, and gives one back.
class DdSymbolsById
{
public:
    class const_iterator
    {
    public:
        const_iterator(QHash<uint, qint32>::const_iterator position, const QList<DdSymbol>* symbols)
            : m_position(position), m_symbols(symbols)
        {
        }
        uint key() const { return m_position.key(); }
        const DdSymbol& value() const { return m_symbols->at(*m_position); }
        const DdSymbol& operator*() const { return value(); }
        const DdSymbol* operator->() const { return &value(); }
        const_iterator& operator++()
        {
            ++m_position;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_position == other.m_position; }
        bool operator!=(const const_iterator& other) const { return m_position != other.m_position; }

    private:
        QHash<uint, qint32>::const_iterator m_position;
        const QList<DdSymbol>* m_symbols = nullptr;
    };

    DdSymbolsById() = default;
    // The first symbol of each id among the symbols at `positions` of the list (all of them when
    // null), in that order; at most kMaxDdSymbolRows symbols.
    DdSymbolsById(const QList<DdSymbol>& symbols, const QList<qsizetype>* positions);
    // A hash of symbols by id stands for the table, and the table for the hash.
    DdSymbolsById(const QHash<uint, DdSymbol>& symbols);
    operator QHash<uint, DdSymbol>() const;

    const_iterator cbegin() const { return {m_positions.cbegin(), &m_symbols}; }
    const_iterator cend() const { return {m_positions.cend(), &m_symbols}; }
    const_iterator constEnd() const { return cend(); }
    const_iterator constFind(uint id) const { return {m_positions.constFind(id), &m_symbols}; }
    bool contains(uint id) const { return m_positions.contains(id); }
    // The symbol of the id; an empty one when there is none.
    DdSymbol value(uint id) const;
    qsizetype size() const { return m_positions.size(); }

private:
    QList<DdSymbol> m_symbols;
    QHash<uint, qint32> m_positions;
};

// What the readers of compiled files take from the symbol list, made once per load from the list
// it is given (of which it keeps an implicitly shared copy): the symbols of each revision scope by
// kind, by name and by head, so that a reader run for one file touches that file's bytes and the
// symbols its bytes name, never every symbol of the package again. A revision scope costs in
// proportion to the symbols it holds, and only once a reader asks for it.
class DdReaderSymbols
{
public:
    // How far before a name the readers that find a symbol by its name look for the symbol's head
    // (a type byte, 0x00, the four id bytes): no reader looks further.
    static constexpr int kHeadReach = 400;

    // The symbols a reader takes from one file, in table order, and where their names or heads
    // stand in it.
    struct Named
    {
        QList<DdSymbol> symbols;
        DdNamePatternIndex patterns;
        QList<QByteArray> latin1Names;  // of the symbols, by index
    };
    struct Headed
    {
        QList<DdSymbol> symbols;
        DdObjectHeadIndex heads;
    };
    // The symbols of one name pattern's Latin-1 name: the first symbol of each name, in table order
    // (names of other letters than Latin-1 ones can share their Latin-1 bytes).
    struct NameGroupSymbols
    {
        QByteArray name;
        QList<DdSymbol> symbols;  // shared by every file that holds the name
    };
    struct FirstOfEachName
    {
        QList<NameGroupSymbols> groups;  // one per Latin-1 name found, in no particular order
        DdNamePatternIndex patterns;
        qsizetype symbolsOfKinds = 0;    // in the whole list, of every revision scope
    };

    explicit DdReaderSymbols(const QList<DdSymbol>& symbols);
    // The meter the scans of files for names charge (none: they only count).
    void setLoadBudget(DdLoadBudget* budget) { m_budget = budget; }
    // Whether this was made from the list as it is now.
    bool describes(const QList<DdSymbol>& symbols) const;

    // The first symbol of each id: of all symbols (scope null) or of one revision scope.
    DdSymbolsById byId(const QString* scope);
    // hasMultipleRevisionScopes of the list.
    bool spanSeveralScopes();
    // uiTypeCodesOfNamedSymbols(byId(nullptr)).
    QHash<uint, int> uiTypeCodes();

    // The symbols of one kind and revision scope, each name and id once (selectSymbols), that the
    // file names: the first name pattern of their Latin-1 name (followed by one of the bytes of
    // `followedBy`, when given) is in the file. Of many symbols of one name only those are taken
    // whose id follows 0x00 in six bytes that start at most kHeadReach bytes before that pattern
    // or within it, as the head of a record found by its name does.
    Named named(const QByteArray& data, const QString& scope, const QString& kind,
                const QByteArray& followedBy = QByteArray());
    // The first symbol of each name among the symbols of the kinds and revision scope whose Latin-1
    // names have a name pattern in the file, by Latin-1 name. The symbols of each name are picked
    // once per load, so a file costs the names it holds, however many rows share a name.
    FirstOfEachName firstOfEachName(const QByteArray& data, const QString& scope, const QStringList& kindWords);
    // The symbols whose kinds have an object type code (`typeOf` >= 0) and that a file of the
    // revision takes (all with an empty revision; otherwise those of its revision scope and those
    // without a revision) whose heads (type code, 0x00, id) the file holds as `placement` and
    // `minLength` ask (DdObjectHeadIndex): of the symbols of one head only the first, in table
    // order, since they share one record, which the first of them takes.
    Headed withHeads(const QByteArray& data, const QString& revision, int (*typeOf)(const QString& kind),
                     DdObjectHeadIndex::Placement placement = DdObjectHeadIndex::Placement::Anywhere,
                     quint32 minLength = 0);

private:
    // The names of one revision scope's symbols of every kind, and the kinds taken apart only when
    // a reader asks for them: each group of one Latin-1 name is split by kind once per load.
    struct ScopeNames
    {
        DdNameGroups byName;  // positions in table order by Latin-1 name, 1 to 126 bytes
        // For each group of more than 16 positions and set of kinds asked for, by (kinds << 32) | group:
        // its positions of those kinds, the positions of each id among them (made when first asked
        // for) and the first symbol of each name among them (empty until made).
        struct OfKinds
        {
            QList<qsizetype> positions;
            std::optional<QHash<uint, QList<qsizetype>>> byId;
            QList<DdSymbol> firstOfEachName;
        };
        QHash<quint64, OfKinds> ofKinds;
        std::vector<quint32> seen;  // per group, the number of the last scan that met its name
        quint32 scans = 0;
    };
    // The kinds a reader asks for, by number, and the number of that set of kinds.
    struct Kinds
    {
        quint32 set = 0;
        QVarLengthArray<qint32, 4> numbers;
        bool contains(qint32 kind) const { return numbers.contains(kind); }
    };
    // The groups whose names a file holds, with the start of the first pattern of each (followed
    // by one of the bytes of `followedBy`, when given), in the order met. The last scan of each
    // kind (with and without `followedBy`) is kept for the readers after it: they run on the same
    // bytes, which it holds.
    struct FileNames
    {
        QByteArray data;
        QString scope;
        QByteArray followedBy;
        std::vector<std::pair<qint32, qsizetype>> first;
    };
    struct HeadTable
    {
        DdObjectHeadSet heads;
        QHash<quint64, qsizetype> first;  // the first position of each (type << 32) | id
    };

    const QList<qsizetype>& scopePositions(const QString& scope);
    ScopeNames& scopeNames(const QString& scope);
    Kinds kinds(const QStringList& kinds);
    // The positions of a group's symbols of the kinds, in table order: of a group of few positions
    // (at most 16) picked into `few` when not all of them are of the kinds, else made once.
    using FewPositions = QVarLengthArray<qsizetype, 16>;
    DdNameGroups::Positions positionsOfKinds(ScopeNames& names, qint32 group, const Kinds& kinds, FewPositions* few);
    ScopeNames::OfKinds& ofKinds(ScopeNames& names, qint32 group, const Kinds& kinds);
    const QHash<uint, QList<qsizetype>>& positionsById(ScopeNames& names, qint32 group, const Kinds& kinds);
    // The Latin-1 name of the symbol at a position, made once for all tables.
    const QByteArray& latin1Name(qsizetype position);
    const FileNames& namesFound(const QByteArray& data, const QString& scope, ScopeNames& names,
                                const QByteArray& followedBy = QByteArray());
    // Gives `take` each group of a name that the file holds and symbols of the kinds have, with the
    // start of its first pattern, the positions of those symbols and the name; the index of those
    // names' first patterns.
    DdNamePatternIndex namesOfKinds(
        const QByteArray& data, const QString& scope, ScopeNames& names, const Kinds& kinds, const QByteArray& followedBy,
        const std::function<void(qint32, qsizetype, DdNameGroups::Positions, const QByteArray&)>& take);
    HeadTable& headTable(const QString& group, int (*typeOf)(const QString& kind));
    // Sorts the positions and keeps each once, and of those whose symbols share a kind, name and id
    // only the first.
    void keepFirstOfEachSymbol(QList<qsizetype>* positions) const;
    QList<DdSymbol> symbolsAt(QList<qsizetype> positions, bool onceByKindNameAndId) const;

    QList<DdSymbol> m_symbols;
    DdLoadBudget* m_budget = nullptr;
    QList<QByteArray> m_latin1Names;  // by position, once made
    bool m_grouped = false;
    QHash<QString, QList<qsizetype>> m_scopes;  // positions by revision scope key
    QList<qsizetype> m_unrevised;               // positions of the symbols without a revision
    QHash<QString, DdSymbolsById> m_byId;
    int m_severalScopes = -1;
    std::optional<QHash<uint, int>> m_uiTypeCodes;
    std::vector<qint32> m_kindOf;  // by position, once made: the number of its kind
    QHash<QString, qint32> m_kindNumbers;
    QHash<QString, quint32> m_kindSets;
    QHash<quint32, qsizetype> m_kindSetSizes;  // the symbols of each set of kinds, once counted
    QHash<QString, ScopeNames> m_names;
    FileNames m_fileNames[2];  // the last scans without and with `followedBy`
    QHash<QString, HeadTable> m_heads;
};

}  // namespace dd_internal
