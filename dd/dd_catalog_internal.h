#pragma once

// Helpers shared by the readers of the DD catalog, split over several source files. Private to
// the dd/ folder and its tests: nothing outside the DD catalog includes this header.

#include "dd_catalog.h"
#include "dd_seeded_hash.h"
#include "hart_bytes.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dd_internal {

// The largest DD file any reader takes into memory (the load refuses larger files anyway).
constexpr qint64 kMaxDdFileSize = 67108864;

// The most symbol rows (symbol tables and embedded symbols together), implementation rows and
// shapes.txt rows that one load keeps, far above what real DDs ship (tens of thousands). Beyond
// them the readers only count the rows and the load is refused, so that a table cannot make the
// catalog grow without end.
constexpr qint64 kMaxDdSymbolRows = 500000;
constexpr qint64 kMaxDdImplementationRows = 500000;
constexpr qint64 kMaxDdShapeRows = 500000;

// Sets the text behind `error`, when there is one.
inline void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A path as the catalog's messages show it: with the platform's separators.
inline QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Reads a whole file of at most kMaxDdFileSize bytes. False when it does not open or is larger.
bool readDdFileBytes(const QString& path, QByteArray* data);
// The same for a file that is already open for reading.
bool readDdFileBytes(QFile& file, QByteArray* data);

// While one lives, readDdFileBytes on its thread keeps the bytes of the last file it read whole and
// hands them out again for the same path, so that the readers of one load, which read one compiled
// file after another, each take that file from memory rather than reading it again: the load sees
// each file as it first read it. The bytes of the file before are let go before another is read,
// unless they fit in `keptBytes` with those of the files kept before them: those stay until the
// scope ends, for the steps of a load that pass over every file again.
class DdFileBytesScope
{
public:
    explicit DdFileBytesScope(qint64 keptBytes = 0);
    ~DdFileBytesScope();
    DdFileBytesScope(const DdFileBytesScope&) = delete;
    DdFileBytesScope& operator=(const DdFileBytesScope&) = delete;

private:
    friend bool readDdFileBytes(const QString& path, QByteArray* data);
    friend bool readDdFileBytes(QFile& file, QByteArray* data);
    friend bool readDdFileHead(const QString& path, qsizetype length, QByteArray* head, qint64* fileSize);
    // The bytes of the path when the scope holds them.
    bool take(const QString& path, QByteArray* data) const;
    void remember(const QString& path, const QByteArray& data);

    DdFileBytesScope* m_outer = nullptr;
    QString m_path;
    QByteArray m_bytes;
    qint64 m_keptBytesLeft = 0;
    QHash<QString, QByteArray> m_kept;
};

// The first `length` bytes of a file (all of a shorter one), and its size when asked for. While a
// scope keeps files whole, a file that it would keep is read whole, so that the readers after take
// it from memory, and one that it holds is taken from there.
bool readDdFileHead(const QString& path, qsizetype length, QByteArray* head, qint64* fileSize = nullptr);

// ---------------------------------------------------------------------------------------------
// Revision keys (dd_revision_keys.cpp)
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// Byte primitives, header and embedded symbols (dd_binary_format.cpp; byteAt, be16, be24 and
// be32 come from hart_bytes.h)
// ---------------------------------------------------------------------------------------------

constexpr char kDdMagic[] = "\x7F\x3F\x5F\x77";

// Big-endian base-128 value of 1 to 5 bytes, at most 2147483647. Writes nothing on failure.
bool readBase128Value(const QByteArray& data, int offset, int* value, int* length);
QByteArray be32Bytes(quint32 value);
// An object head (type byte, 0x00, the id as four big-endian bytes) written into the caller's
// buffer and viewed there without a copy.
QByteArray objectHeadBytes(quint8 type, quint32 id, char (&buffer)[6]);
// Whether `pattern` stands at `offset` of data (false when it would not fit).
bool matchesAt(const QByteArray& data, qsizetype offset, const QByteArray& pattern);
// The start of the last occurrence of pattern that starts at or before `from` and not before
// `lowest`; -1 when there is none.
qsizetype lastIndexWithin(const QByteArray& data, const QByteArray& pattern, qsizetype from, qsizetype lowest);
// The first min(size, maxBytes) bytes as upper-case hexadecimal pairs joined by blanks.
QString hexBytes(const QByteArray& data, int maxBytes);
// The kind word of an object-table record; empty for combinations without one.
QString compiledObjectKind(quint8 type, quint8 subtype);
// Symbol rows from the longest chain of object-table records that reaches the table end.
QList<DdSymbol> embeddedSymbolsFromCompiledDd(const QString& path, const QString& revision);
QList<DdSymbol> embeddedSymbolsFromCompiledBytes(const QByteArray& data, const QString& fileName,
                                                 const QString& revision);

// ---------------------------------------------------------------------------------------------
// Name patterns of a compiled file (dd_name_patterns.cpp)
// ---------------------------------------------------------------------------------------------

// The name patterns of one file: 0x39, the name length + 1 in one byte, the name bytes, 0x00. For
// each of the given names (Latin-1 bytes, 1 to 126 of them) the start of its first pattern, as a
// search of the file for that pattern would find it, after one pass over the file; with
// `followedBy`, the first pattern whose next byte is one of those. Only the given names are kept,
// so a file full of patterns costs no more memory than the names. No reference to the data is kept.
class DdNamePatternIndex
{
public:
    static constexpr int kMaxPatternNameBytes = 126;

    DdNamePatternIndex(const QByteArray& data, const QList<QByteArray>& names,
                       const QByteArray& followedBy = QByteArray());
    // The names given with the start of their first pattern, as a scan for them found them.
    explicit DdNamePatternIndex(const std::vector<std::pair<QByteArray, qsizetype>>& first);
    // The start of the first pattern of the name; -1 when there is none (or it was not given).
    qsizetype first(const QByteArray& name) const;
    // The names found, each with the start of its first pattern, in no particular order.
    const QHash<QByteArray, qsizetype>& found() const { return m_first; }

private:
    void scan(const QByteArray& data, const std::function<const QByteArray*(const QByteArray&)>& wanted,
              qsizetype count, const QByteArray& followedBy);

    QHash<QByteArray, qsizetype> m_first;
};

// The Latin-1 names of the symbols that pass the test, for a DdNamePatternIndex.
template <typename Test>
QList<QByteArray> symbolNameBytes(const QList<DdSymbol>& symbols, Test test)
{
    QList<QByteArray> names;
    for (const DdSymbol& symbol : symbols) {
        if (test(symbol))
            names.append(symbol.name.toLatin1());
    }
    return names;
}

// ---------------------------------------------------------------------------------------------
// Object heads of a compiled file (dd_object_heads.cpp)
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// Record extents of a compiled file (dd_record_extents.cpp)
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// Dictionary strings and label texts (dd_dictionary.cpp)
// ---------------------------------------------------------------------------------------------

// The texts of a dictionary list by language and ordinal, without a walk over the list. The list is
// cut into runs of records whose ordinals count up by one, as the records of one file do; with few
// runs an ordinal is looked up in each of them, with more through hashes made once. Made once per
// load (the catalog's dictionaryIndex) or once for many lookups; it keeps an implicitly shared copy
// of the list, whose records it describes by position.
class DdDictionaryOrdinalRuns
{
public:
    explicit DdDictionaryOrdinalRuns(const QList<DdDictionaryString>& strings);
    explicit DdDictionaryOrdinalRuns(const DdDictionaryTexts& strings);

    // Whether this was made from the list as it is now.
    bool describes(const DdDictionaryTexts& strings) const;
    bool describes(const QList<DdDictionaryString>& strings) const;
    // The text of the first record of exactly this language and ordinal (dictionaryTextAtOrdinal).
    QString text(const QString& language, int ordinal) const;
    // The text of an ordinal as seen from one source file (dictionaryTextAtOrdinalForSource):
    // the first record of the file, else the first non-empty text of a file of the same base name,
    // else the first non-empty text; file names and languages in any letter case.
    QString textForSource(const QString& language, int ordinal, const QString& fileName) const;
    // The same for a source file's names made ready once for many lookups.
    struct Source
    {
        QString file;  // folded
        QString base;  // folded complete base name
    };
    static Source source(const QString& fileName);
    QString textForSource(const QString& language, int ordinal, const Source& source) const;

private:
    // Texts (languages, file names) by number, so that the hashes key on numbers.
    class Numbers
    {
    public:
        quint32 of(const QString& text);
        quint32 find(const QString& text) const { return m_numbers.value(text, kNone); }
        static constexpr quint32 kNone = 0xFFFFFFFF;

    private:
        QHash<QString, quint32> m_numbers;
    };
    struct SourceKey
    {
        quint32 language = 0;
        quint32 name = 0;  // a file name or a base name, folded
        quint32 ordinal = 0;
        bool operator==(const SourceKey& other) const
        {
            return language == other.language && name == other.name && ordinal == other.ordinal;
        }
        friend size_t qHash(const SourceKey& key, size_t seed = 0)
        {
            return ddSeededHash(seed, key.language, key.name, key.ordinal);
        }
    };
    struct SourceIndex
    {
        Numbers languages;                       // folded
        Numbers names;                           // folded file and base names
        QHash<SourceKey, qsizetype> firstOfFile;
        QHash<SourceKey, qsizetype> firstOfBase;        // non-empty texts
        QHash<quint64, qsizetype> firstOfOrdinal;       // non-empty texts, by folded language and ordinal
    };
    struct Run
    {
        qsizetype start = 0;
        int first = 0;
        int last = 0;
    };
    // Runs up to this many are walked; more are looked up through the hashes.
    static constexpr qsizetype kWalkedRuns = 64;

    static quint64 key(quint32 language, int ordinal) { return (quint64(language) << 32) | quint32(ordinal); }
    const SourceIndex& sourceIndex() const;
    // The position of the record of the run at the ordinal, or -1.
    qsizetype recordAt(const Run& run, int ordinal) const;
    QString textForSourceInRuns(const QString& language, int ordinal, const Source& source) const;

    DdDictionaryTexts m_strings;
    QList<DdDictionaryString> m_list;  // the list it was made from, if any
    QList<Run> m_runs;  // empty past kWalkedRuns
    mutable QHash<QString, QString> m_foldedBases;  // folded complete base name by file name
    // Made when first asked for.
    mutable Numbers m_languages;               // as written
    mutable QHash<quint64, qsizetype> m_first;  // by language and ordinal
    mutable bool m_firstMade = false;
    mutable std::shared_ptr<SourceIndex> m_source;
};

// (language, text) pairs of the tagged texts in a byte range, in order.
QList<std::pair<QString, QString>> parseDictionaryStrings(const QByteArray& bytes);

// Whether byte ranges of one file hold a tagged text, for many ranges that overlap, without reading
// their bytes again: the tags of the file (bar, 2 to 8 letters, bar) and the texts that follow
// them are read once, when first asked for. Keeps an implicitly shared copy of the data.
class DdTaggedTextRanges
{
public:
    explicit DdTaggedTextRanges(const QByteArray& data) : m_data(data) {}
    // True when parseDictionaryStrings(data.mid(from, end - from)) finds no pair for certain; false
    // when it may find one.
    bool holdsNoText(qsizetype from, qsizetype end);

private:
    // What ends the text of a tag.
    enum Stop : quint32 { ControlByte, NextTag, TextBound, FileEnd };
    struct Tag
    {
        quint32 position = 0;     // of its first bar
        quint32 textLength : 10;  // of its text in the whole file, at most 512 bytes
        quint32 spaceLength : 10; // the first bytes of that text that decode to whole spaces alone
        quint32 letters : 4;
        quint32 stop : 2;
        quint32 holdsText : 1;    // its text in the whole file is not empty once trimmed
    };

    void readTags();
    // The last byte of the file that the tag at index k, its text and where the scan goes on after
    // it depend on.
    qsizetype lastByteRead(qsizetype k) const;
    // Whether a range up to `end` holds no text from the tag at index k on: the first tag its scan
    // meets that depends on bytes at or past `end`.
    bool holdsNoTextFrom(qsizetype k, qsizetype end) const;

    QByteArray m_data;
    bool m_read = false;
    QList<Tag> m_tags;                 // by position
    QList<quint32> m_nextHoldingText;  // for each tag, the index of the first at or after it that holds text
};
// The text of the first record of exactly this language and ordinal; a null string when none.
QString dictionaryTextAtOrdinal(const QList<DdDictionaryString>& strings, const QString& language,
                                int ordinal);
// True for a text that is only a grid reference such as "3.B".
bool isGridCellDictionaryText(const QString& text);

// ---------------------------------------------------------------------------------------------
// Symbol and implementation tables (dd_symbol_tables.cpp)
// ---------------------------------------------------------------------------------------------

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

// ---------------------------------------------------------------------------------------------
// Variable shapes (dd_shapes.cpp)
// ---------------------------------------------------------------------------------------------

// The type word of a compiled type code; a null string for unknown codes.
QString variableTypeName(quint8 code);

// The shapes the readers of compiled files look up, indexed once per load and followed as shapes
// are added: the positions of the shapes of each revision scope and name, in list order, and the
// name of the first shape of each id of a revision scope. A shape's name, id and
// revision never change once it is in the list.
class DdReaderShapes
{
public:
    DdReaderShapes() = default;
    DdReaderShapes(const DdReaderShapes&) = delete;  // it points into its own tables
    DdReaderShapes& operator=(const DdReaderShapes&) = delete;
    DdReaderShapes(DdReaderShapes&&) = default;
    DdReaderShapes& operator=(DdReaderShapes&&) = default;

    // Indexes the shapes added to the list since the last call (all of them after a list that no
    // longer holds the last shape indexed where it was).
    void follow(const QList<DdShape>& shapes);
    QList<qsizetype> positions(const QString& scope, const QString& name) const;
    // positions(scope, name) of the list as follow() last saw it, for a caller that appends a shape
    // of that scope and name when there are none: this one lookup makes the name's entry, which
    // the next follow() takes that shape into.
    QList<qsizetype> positionsBeforeAppend(const QString& scope, const QString& name);
    // The name of the first shape of each id of the scope, of the list as follow() last saw it
    // (which must still be there).
    QHash<uint, QString> firstNamesById(const QString& scope);

private:
    struct Chain
    {
        qsizetype first = -1;
        qsizetype last = -1;
    };
    qsizetype m_count = 0;
    DdShape m_last;  // the id, name and revision of the last shape indexed
    QHash<QString, QHash<QString, Chain>> m_byName;  // by scope, then name: the first and last position
    QList<qsizetype> m_next;                          // the next position of the same scope and name
    QHash<QString, QHash<uint, QString>> m_byId;      // by scope, then id: the first name
    qsizetype m_idCount = 0;                          // the shapes m_byId holds
    const QList<DdShape>* m_shapes = nullptr;         // the list follow() last saw
    // The table of the scope of the last shape indexed, while no other scope has been added.
    QHash<QString, Chain>* m_scopeByName = nullptr;
    // The entry positionsBeforeAppend() made or found, for a shape at m_count, in the table of
    // its scope; no other entry has been made since.
    Chain* m_nextChain = nullptr;
    const QHash<QString, Chain>* m_nextChainScope = nullptr;
    QString m_nextChainName;
};

// ---------------------------------------------------------------------------------------------
// Shared enumeration and unit tables (dd_shared_tables.cpp)
// ---------------------------------------------------------------------------------------------

// The enumeration values of one variable record, labelled; *out is cleared first.
void extractEnumMembers(const QByteArray& record, const QList<DdEnumMember>& sharedEnums,
                        const QHash<int, DdUnitInfo>& sharedUnits,
                        const QList<DdDictionaryString>& dictionary, const QString& fileName,
                        const QString& variableName, QList<DdEnumMember>* out);
// "|en|Hello|zh|你好" -> {en: Hello, zh: 你好}; tags lower-cased.
QMap<QString, QString> parseLocalizedPipeText(const QString& text);
// The dictionary text of a language and ordinal as seen from one source file.
QString dictionaryTextAtOrdinalForSource(const QList<DdDictionaryString>& dictionary,
                                         const QString& language, int ordinal,
                                         const QString& fileName);

// dictionaryTextAtOrdinalForSource for one source file and many ordinals, through the hashes of a
// DdDictionaryOrdinalRuns: its own one, or one made for many files, which must outlive this.
class DdSourceDictionary
{
public:
    DdSourceDictionary(const QList<DdDictionaryString>& dictionary, const QString& fileName);
    DdSourceDictionary(const DdDictionaryOrdinalRuns& dictionary, const QString& fileName);
    QString text(const QString& language, int ordinal) const;

private:
    std::shared_ptr<const DdDictionaryOrdinalRuns> m_own;
    const DdDictionaryOrdinalRuns* m_texts = nullptr;
    DdDictionaryOrdinalRuns::Source m_source;
};

// The same with the texts of one source file already indexed.
void extractEnumMembers(const QByteArray& record, const QList<DdEnumMember>& sharedEnums,
                        const QHash<int, DdUnitInfo>& sharedUnits, const DdSourceDictionary& texts,
                        const QString& variableName, QList<DdEnumMember>* out);

// ---------------------------------------------------------------------------------------------
// Unified object list (dd_objects.cpp)
// ---------------------------------------------------------------------------------------------

// The HART command number a name carries (-1 none) and the operation word through *operation.
int inferHartCommand(const QString& name, QString* operation);

// ---------------------------------------------------------------------------------------------
// Package intake, zip reading and directory load (dd_package_intake.cpp,
// dd_archive_entry_rules.cpp, dd_archive_extraction.cpp, dd_directory_load.cpp)
// ---------------------------------------------------------------------------------------------

// Limits of an unpacked archive: entries (files and folders alike), the size of one file, the
// size of all files.
constexpr int kMaxExtractedEntries = 10000;
constexpr qint64 kMaxExtractedFileSize = 67108864;
constexpr qint64 kMaxExtractedTotalSize = 536870912;
// Limits of one entry name of an archive, in UTF-8 bytes: the whole name and each of its parts.
constexpr int kMaxArchiveNameBytes = 4096;
constexpr int kMaxArchiveNamePartBytes = 255;
// The central directory records a zip archive may hold before the zip reader is let near it. The
// reader takes in the whole central directory before it reports the first entry, so this bounds
// its memory and time; twice the entry limit leaves room for a small zip stored inside.
constexpr qint64 kMaxZipRecordSignatures = 2 * qint64(kMaxExtractedEntries);

// The largest zip archive the intake takes in: twice the largest unpacked tree, room for the
// headers of every entry besides. Its private copy (DdArchiveSnapshot) is made before anything
// else is known about it, so the disk that copy takes is bounded by this.
constexpr qint64 kMaxArchiveSize = 2 * kMaxExtractedTotalSize;

// The entries of an unpacked archive (or of its listing), counted against those limits.
class DdExtractedTreeTally
{
public:
    // Counts one more entry, a file or a folder; false with the refusal through `reason` (when
    // given) once there are too many.
    bool addEntry(QString* reason);
    // Adds `bytes` more bytes of one file, which holds `fileSize` bytes with them; false with the
    // refusal once the file or all files together are too large. `path` is the file's path as
    // the refusal shows it.
    bool addFileBytes(qint64 fileSize, qint64 bytes, const QString& path, QString* reason);
    // One whole file of `size` bytes: an entry and its bytes.
    bool addFile(qint64 size, const QString& path, QString* reason)
    {
        return addEntry(reason) && addFileBytes(size, size, path, reason);
    }

private:
    int m_entries = 0;
    qint64 m_totalSize = 0;
};

// What the one pass over an archive's bytes (while it is hashed) tells before the archive is
// opened as a zip: whether it begins like one, and how many central directory records it may hold
// at most (each record begins with the signature counted here, wherever the reader looks for them).
class DdZipByteScan
{
public:
    // Takes the next bytes of the archive; false as soon as its start shows it is no zip.
    bool add(QByteArrayView bytes);
    // True when the first bytes are a zip's: a local file header, or the end record of an empty zip.
    bool startsLikeZip() const;
    qint64 recordSignatures() const { return m_recordSignatures; }

private:
    QByteArray m_head;   // the first bytes, up to four
    QByteArray m_tail;   // the last three bytes seen, for a signature across two calls
    qint64 m_recordSignatures = 0;
};

// One entry of a zip archive as the zip reader reports it.
struct DdArchiveEntry
{
    enum class Kind { File, Folder, Link, Special };

    QString name;              // as stored, decoded
    Kind kind = Kind::File;
    bool encrypted = false;
    qint64 declaredSize = -1;  // -1 when the archive declares none
};

// The rules that every entry of a zip archive must pass, in archive order, before anything is
// written (the listing) and again while it is written: a valid name of bounded length, no link, no
// special file, no name that leaves the staging directory or meets an earlier entry's, no
// encryption, and the limits of an unpacked tree with folders counted, those the names imply too.
// The listing counts the declared sizes; the writing counts the bytes as they come.
class DdArchiveEntryRules
{
public:
    enum class Pass { Listing, Writing };

    DdArchiveEntryRules(const QString& stagingPath, Pass pass);

    // Checks the next entry. True with its path relative to the staging directory through
    // `relativePath` (empty for the staging directory itself) and, outermost first, the folders
    // to make for it that no earlier entry made (the entry itself when it is a new folder) through
    // `newFolders`; false with the refusal.
    bool admit(const DdArchiveEntry& entry, QString* relativePath, QStringList* newFolders, QString* refusal);
    // Counts bytes written into the file at `relativePath` (see DdExtractedTreeTally::addFileBytes).
    bool addWrittenBytes(qint64 fileSize, qint64 bytes, const QString& relativePath, QString* refusal);
    // An entry's path as messages show it: below the staging directory, native separators, cut
    // short when long.
    QString shownPath(const QString& name) const;

private:
    QString m_staging;
    Pass m_pass;
    DdExtractedTreeTally m_tally;
    QHash<QString, bool> m_paths;  // normalised path: is a folder
};

// A text from outside the program (the zip reader's, the system's) as one short line.
QString boundedMessageText(const QString& text);

// Refusals of an unpacked tree that the listing of its archive may show before anything is
// unpacked; `path` is the entry's path as shown.
QString extractedLinkRefusal(const QString& path);
QString extractedOutsideRefusal(const QString& path);
QString extractedSpecialFileRefusal(const QString& path);
QString extractedTooManyEntriesRefusal();

// What checkArchiveLayout found in an archive's central directory.
enum class DdArchiveLayout {
    Entries,    // records of entries, whose bytes do not overlap
    NoEntries,  // no record: an archive of an end record only
    Unknown,    // no central directory where the zip reader looks for one: the reader refuses it
};

// Reads the central directory of the zip archive the way the zip reader reads it (the last end
// record in the archive's last 16 KiB, the Zip64 end record it points to, the first record at or
// after the place the end record gives, records up to the next end record, offsets corrected for
// bytes in front of the archive, Zip64 sizes and offsets), and the local header of every entry.
// False with the refusal when the bytes of an entry (local header, name, extra field and data as
// the central directory sizes them) overlap another entry's or reach into the central directory,
// or when there are more records than kMaxZipRecordSignatures; true otherwise, with what was found
// through `layout`. Reads the end of the archive, its central directory and 30 bytes per entry.
bool checkArchiveLayout(const QString& archivePath, DdArchiveLayout* layout, QString* error);
QString overlappingEntriesRefusal(const QString& archivePath);

// The bytes the zip reader may pull from an archive of `archiveSize` bytes in one pass (a
// listing or a writing) before it is stopped: the central directory and the end of the archive
// once when the archive is opened, the entries once after, and a fixed allowance for the reader's
// blocks. A reader that comes back for bytes it already had, entry after entry (entries whose data
// overlap), runs out of it after a few entries, so the work of a pass is linear in the archive's
// size.
qint64 archiveReadBudget(qint64 archiveSize);

// The SHA-256 of the archive's bytes in lower-case hexadecimal, read 1 MiB at a time; the same
// pass refuses an archive larger than kMaxArchiveSize, one that does not begin like a zip archive
// (at its first bytes) and one that holds more central directory records than a zip reader should
// be given. When `copy` is given (open for writing), every byte read is written to it as well.
bool hashArchive(const QString& archivePath, QIODevice* copy, QString* key, qint64* size, QString* error);

// Makes sure a valid cache entry for the snapshot's bytes exists (unpacking the snapshot when
// none is there) and returns its path.
bool prepareCacheEntryFromSnapshot(const DdArchiveSnapshot& snapshot, QString* entryPath, QString* error);

bool validateExtractedTree(const QString& root, QString* reason);
bool hasSupportedDdFiles(const QString& directory);
// Removes whatever is at the path, a tree whose folders deny their owner access included, without
// ever following a link (dd_cache_removal.cpp); true when nothing is left.
bool removeCacheEntry(const QString& path);
// The same with a call between the first look at the path and the removal, where a test puts
// something else (a link to a folder outside) in the entry's place.
bool removeCacheEntry(const QString& path, const std::function<void()>& afterLook);
// Publishes the checked staging directory as the cache entry by rename. When the rename fails
// and another process has published a usable entry meanwhile, that entry is taken. The staging
// directory is gone afterwards either way; a clean-up that fails makes the publication fail, with
// the staging directory named in the failure text.
bool publishCacheEntry(const QString& stagingPath, const QString& entryPath, QString* error);
// Reads the zip archive's listing and applies the entry rules to every entry; writes nothing.
// `stagingPath` only names the entries in the refusal. On success `declaredBytes` (when given)
// gets the sizes the entries declare, added up (-1 when some file declares none): the writing
// writes no more than that.
bool checkArchiveListing(const QString& archivePath, const QString& stagingPath, QString* error,
                         qint64* declaredBytes = nullptr);
// Writes the archive's entries into the (empty) staging directory with the program's own modes,
// under the same rules, stopping at the first refusal; false with the reason through `error`.
// What was written stays for the caller to remove.
bool extractArchive(const QString& archivePath, const QString& stagingPath, QString* error);
QList<QString> findDdLeafDirectories(const QString& root);
// The same, refusing a tree of more anchor files than a load takes: none then, and *tooManyFiles
// (when given) true.
QList<QString> findDdLeafDirectories(const QString& root, bool* tooManyFiles);
bool isDdRootAnchorFile(const QFileInfo& file);
bool isSupportedDdFile(const QFileInfo& file);
bool isPathInsideDirectory(const QString& directory, const QString& path);
QString revisionKeyFromFileName(const QString& fileName);
QString revisionKeyFromCompiledHeader(const QString& path);
QString symbolIdentityKey(const DdSymbol& symbol);
void deduplicateSymbols(QList<DdSymbol>* symbols);
void deduplicateImplementations(QList<DdImplementation>* implementations);

// ---------------------------------------------------------------------------------------------
// Command templates (dd_command_templates.cpp)
// ---------------------------------------------------------------------------------------------

// The item ids of every item-list block from `from` on, one list per block that holds any, with
// their masks through `masks` and, when asked, the block's start through `starts`.
QList<QList<uint>> extractCeReferenceBlocks(const QByteArray& record, int from,
                                            QList<QList<quint64>>* masks, QList<qsizetype>* starts = nullptr);
QString operationFromCode(int code);
QString operationFromName(const QString& name);
QString variableDisplayName(uint id, const DdSymbolsById& symbols, const QHash<uint, DdShape>& shapes);
// The same with only the names of the shapes by id.
QString variableDisplayName(uint id, const DdSymbolsById& symbols, const QHash<uint, QString>& shapeNames);

// ---------------------------------------------------------------------------------------------
// UI objects (dd_ui_objects.cpp)
// ---------------------------------------------------------------------------------------------

struct UiAttributeRange
{
    int tag = 0;
    int offset = 0;       // the tag byte
    int valueOffset = 0;  // first value byte
    int end = 0;          // first byte behind the value
};

QList<UiAttributeRange> parseUiAttributeRanges(const QByteArray& record, const QString& kind,
                                               QList<DdUiAttribute>* attributes, int* end);
QList<DdUiRef> extractTypedUiRefs(const QByteArray& record, const DdSymbolsById& symbolsById,
                                  const QString& kind, const QList<UiAttributeRange>& ranges);
int uiObjectTypeTag(const QString& kind);
// The object type code of the first symbol of each id, for the ids whose first symbol is named and
// of a display kind.
QHash<uint, int> uiTypeCodesOfNamedSymbols(const DdSymbolsById& symbolsById);
// Where display records end, for their declared ends (start + length field): at the first
// position at most 4096 bytes behind, and at most 10 bytes before the end of the file, where a
// record of a named display symbol starts (its length field fits in the file, then the type code
// of its kind, 0x00 and its id); 512 bytes behind, at most at the end of the file, when there is
// none. One end per declared end, in their order; every position is tried once, however many
// declared ends share it.
QList<qint64> uiRecordEnds(const QByteArray& data, const QList<qint64>& declaredEnds,
                           const QHash<uint, int>& typeCodeById);

// ---------------------------------------------------------------------------------------------
// The menus that list each METHOD (dd_menu_listings.cpp)
// ---------------------------------------------------------------------------------------------

// The names of the menus that list each METHOD, by revision scope and METHOD id, for the METHODs
// of one file after another: once per listing item (of kind "method"), in menu list order, as a
// walk over the menus would give them. It follows the menu list through the positions the menu
// reader reports as it adds or replaces a menu, at the cost of that menu's items; a list whose
// size changed in any other way is indexed anew when asked.
class DdMenuListings
{
public:
    // The menu at `position` of the list, now `menus`, was just added or put in place of another.
    void menuChanged(const QList<DdMenu>& menus, qsizetype position);
    QStringList listing(const QList<DdMenu>& menus, const QString& scope, uint id);

private:
    // A menu position's listing of one METHOD: how many of the menu's items name it, and the
    // listing of the same METHOD entered before this one (-1: none). Listings are entered one after
    // another, so that following a menu writes at one end instead of into a list per METHOD.
    struct Listed
    {
        qint32 position = 0;  // of the menu
        qint32 items = 0;     // that name the METHOD
        qint32 before = -1;
    };
    struct Registered
    {
        QString scope;
        QList<qint32> listings;  // the listing each of its items counts in
    };
    void add(const QList<DdMenu>& menus, qsizetype position);
    void remove(qsizetype position);

    QList<Registered> m_registered;  // by menu position
    QList<Listed> m_listed;          // in the order entered
    QHash<QString, QHash<uint, qint32>> m_lastListed;  // scope, id: the listing entered last
    qsizetype m_count = -1;  // the size of the list indexed; -1: none yet
};

// ---------------------------------------------------------------------------------------------
// METHOD records, bit fields and literal texts (dd_methods.cpp, dd_method_analysis.cpp)
// ---------------------------------------------------------------------------------------------

// An external METHOD waiting for its source text.
struct PendingExternalMethod
{
    DdMethod method;
    int sortKey = 0;
    int declaredLength = 0;
};

// One candidate source text of a file.
struct MethodSourcePoolEntry
{
    int offset = 0;   // the opening brace
    int length = 0;   // bytes up to the terminating 0x00
    QByteArray text;
};

struct LiteralPair
{
    int promptOrdinal = 0;
    int optionsOrdinal = 0;
    QString context;
};

// The English texts of a METHOD's own compiled file by ordinal: the first of each ordinal in list
// order (what methodDictionaryText answers) and the last (the text table of the offset scoring).
struct MethodTexts
{
    QHash<int, QString> first;
    QHash<int, QString> last;
    // What the offset scoring needs of each non-empty text of `last`, in ordinal order.
    struct ScoringEntry
    {
        int ordinal = 0;
        QString text;
        QString folded;  // the text case-folded, made when a METHOD first scores it
        bool hasSemicolon = false;
        qsizetype parts = 0;  // non-empty parts between semicolons
    };
    std::vector<ScoringEntry> scoring;
    // The option list and the state label of a text of `first`, made once however many METHODs
    // of the file offer or show it.
    QHash<int, QStringList> optionEntries;
    QHash<int, QString> stateLabels;
    // Each option list of the file once (its texts' and its METHODs' own), so that equal lists
    // share one storage.
    QHash<QStringList, QStringList> internedOptionLists;

    QString firstAt(qint64 ordinal) const
    {
        if (ordinal < std::numeric_limits<int>::min() || ordinal > std::numeric_limits<int>::max())
            return QString();
        return first.value(int(ordinal));
    }
    QString lastAt(qint64 ordinal) const
    {
        if (ordinal < std::numeric_limits<int>::min() || ordinal > std::numeric_limits<int>::max())
            return QString();
        return last.value(int(ordinal));
    }
};

// What analysing many METHODs against one dictionary list (the one list it may be used with)
// computes once: the texts of each METHOD file and revision met so far, and the positions of the
// list's records by file name.
struct MethodTextCache
{
    QHash<QString, std::shared_ptr<MethodTexts>> texts;         // by METHOD file and revision
    QHash<QString, std::shared_ptr<MethodTexts>> textsOfGroup;  // by the records they are made of
    // The records of each case-folded base name and suffix, by revision scope.
    QHash<QString, QList<qsizetype>> positionsByBase;
    bool filesIndexed = false;
    // Characters the offset scoring of all METHODs may still search for their context words: a
    // fixed allowance and 64 per character of the dictionary, set with the index of the list.
    qint64 scoringCharactersLeft = 0;
    // The load's meter, charged with the scoring's search work; none outside a load.
    DdLoadBudget* meter = nullptr;
};

// Distinct bit fields (mask and local name) of one variable: no variable holds more fields than
// its bits, and none has more than 64. The analysis of one METHOD and the merge over all METHODs
// keep one field more than that, so that the object list can tell a variable that had too many.
constexpr int kDdBitFieldsPerVariable = 64;
// Codes of one bit field merged over all METHODs: the lowest ones are kept, the others counted.
// Far above the states a real METHOD switches on (a byte's 256 codes at most).
constexpr int kDdBitFieldValuesPerField = 1024;
// Characters of a bit field's METHOD names and expressions, each joined over all METHODs that test
// it: past them no further one is joined, and ", …" (" | …") says so.
constexpr int kDdBitFieldJoinedTextLimit = 4096;
// Characters of the texts that edit displays look for among the METHOD names, over all of them
// (dd_collections.cpp): the texts past them are not looked for, so that displays with long names
// of their own cost no more than this, whatever the METHOD names. Real packages look for a few
// thousand at most.
constexpr qsizetype kDdMethodNameSearchCharacters = 65536;

QList<MethodSourcePoolEntry> collectMethodSourcePool(const QByteArray& data);
void extractMethodSourceReferences(const QString& body, QList<int>* commandNumbers,
                                   QList<DdMethod::TransactionCall>* transactionCalls,
                                   QList<uint>* variableIds, QList<uint>* abortMethodIds);
QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings);
QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               MethodTextCache* cache);
QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method, const DdDictionaryTexts& dictionaryStrings,
                                               MethodTextCache* cache);
QList<quint64> methodSwitchValues(const QString& source, const QString& variable, quint64 mask,
                                  int shift);
QString switchBodyForVariable(const QString& source, const QString& variable);
quint64 parseMethodInteger(const QString& text, bool* ok);
int methodLiteralOrdinalOffset(const DdMethod& method,
                               const QList<DdDictionaryString>& dictionaryStrings,
                               const QList<DdMethodBitField>& fields);
QString methodDictionaryText(const DdMethod& method,
                             const QList<DdDictionaryString>& dictionaryStrings, int ordinal);
QMap<quint64, QString> methodSwitchStateLabels(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               int offset, const DdMethodBitField& field);
QString methodStateLabel(QString text);
QString inlineMethodLiteralText(QString text);

// Symbols of one kind that pass `accept`, each name and id once, in table order.
QList<DdSymbol> selectSymbols(const QList<DdSymbol>& symbols, const QString& kind,
                              const std::function<bool(const DdSymbol&)>& accept);
// The first symbol of each item identifier among those that pass `accept`.
QHash<uint, DdSymbol> indexById(const QList<DdSymbol>& symbols,
                                const std::function<bool(const DdSymbol&)>& accept);

}  // namespace dd_internal
