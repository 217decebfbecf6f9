// DD text tables: symbols.txt and .sym files (symbol rows), .imp and .im8 files (implementation
// rows).

#include "dd_catalog.h"
#include "dd_menu_listings.h"
#include "dd_method_sources.h"
#include "dd_name_patterns.h"
#include "dd_object_heads.h"
#include "dd_reader_basics.h"
#include "dd_reader_symbols.h"
#include "dd_repeated_texts.h"
#include "dd_revision_keys.h"
#include "dd_scan_work.h"
#include "dd_ui_objects.h"
#include "hart_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

using namespace dd_internal;

namespace {

// A row needs its name (field 0), five unsigned columns (1 to 5), one signed column (6) and its
// text (7). Fields past the eighth are ignored, so raising this number drops rows that load today
// and lowering it lets fields.at(7) read past the end.
constexpr int kMinImplementationFields = 8;

// Opens a text table. False when it does not exist (error untouched) or does not open (error set).
bool openTextTable(QFile* file, QString* error)
{
    if (!file->exists())
        return false;
    if (!file->open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    return true;
}

// The blanks that cut a table line into fields: tab, line feed, vertical tab, form feed, carriage
// return and space, the characters the pattern "\s+" matches in a text (it knows no other blanks
// unless told to use Unicode properties).
bool isFieldBlank(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
}

using TableFields = QVarLengthArray<QStringView, 16>;

// The fields of a line as splitting it, trimmed, at every run of blanks gives them: views into
// the line, made without copying it.
void tableFields(QStringView line, TableFields* fields)
{
    fields->clear();
    // The trim takes off any Unicode white space, while the cut below knows only the six blanks of
    // isFieldBlank. A no-break space is therefore dropped at the ends of the line but stays part
    // of a field inside it.
    const QStringView trimmed = line.trimmed();
    qsizetype start = -1;
    // The loop runs one step past the last character and counts that step as a blank, which closes
    // a field that reaches the end. For "a  bc" it appends "a" at i = 1, passes the second blank
    // with start at -1, and appends "bc" at i = 5.
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        const bool blank = i == trimmed.size() || isFieldBlank(trimmed.at(i));
        if (blank && start >= 0) {
            fields->append(trimmed.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
}

}  // namespace

namespace dd_internal {

bool parseInteger(const QString& text, uint* value)
{
    return parseInteger(QStringView(text), value);
}

// Reads a decimal number, or a hexadecimal one after 0x or 0X, that fits 32 bits. On failure
// *value keeps what it held; a null value only asks whether the text is a number.
bool parseInteger(QStringView text, uint* value)
{
    const QStringView trimmed = text.trimmed();
    // Plain digits, as nearly every table writes them, are read here; anything else (signs,
    // a second prefix, other characters) as the number conversion of the text reads it.
    const bool hex = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringView digits = hex ? trimmed.mid(2) : trimmed;
    const auto digitValue = [hex](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (hex && c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (hex && c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    // An empty text, or a bare "0x", skips this path and is refused by the conversion below. The
    // product cannot overflow: parsed is at most 0xFFFFFFFF before a step, so it stays under 2^36
    // after one, and the loop goes no further once it is larger.
    if (!digits.isEmpty() && digits.size() <= 64) {
        quint64 parsed = 0;
        bool plain = true;
        for (qsizetype i = 0; i < digits.size() && plain; ++i) {
            const int digit = digitValue(digits.at(i).unicode());
            plain = digit >= 0;
            parsed = parsed * (hex ? 16 : 10) + quint64(qMax(digit, 0));
            // 4294967295 passes, while 4294967296 goes over at its last digit and returns false at
            // once. For "99999999999x" the inner loop meets the x, clears plain and so leaves the
            // verdict to the conversion below.
            if (parsed > 0xFFFFFFFFull) {
                // Digits only: more digits can only make it larger, unless a later one is no digit.
                for (qsizetype j = i + 1; j < digits.size() && plain; ++j)
                    plain = digitValue(digits.at(j).unicode()) >= 0;
                if (plain)
                    return false;
            }
        }
        if (plain) {
            if (value)
                *value = uint(parsed);
            return true;
        }
    }
    bool ok = false;
    qulonglong parsed = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        parsed = trimmed.mid(2).toULongLong(&ok, 16);
    else
        parsed = trimmed.toULongLong(&ok, 10);
    if (!ok || parsed > 0xFFFFFFFFull)
        return false;
    if (value)
        *value = uint(parsed);
    return true;
}

// Compares the scope key of each symbol with that of the first one that counts and stops at the
// first difference. An empty list, or one without countable revisions, gives false.
bool hasMultipleRevisionScopes(const QList<DdSymbol>& symbols)
{
    QString firstScope;
    bool haveScope = false;
    for (const DdSymbol& symbol : symbols) {
        // Rows for which revisionOrdinal yields nothing are passed over, so a table without such a
        // revision beside one with it does not make a second scope.
        if (!revisionOrdinal(symbol.revision))
            continue;
        const QString scope = ddRevisionScopeKey(symbol.revision);
        if (!haveScope) {
            firstScope = scope;
            haveScope = true;
        } else if (scope != firstScope) {
            return true;
        }
    }
    return false;
}

}  // namespace dd_internal

// Appends the rows of one table to m_symbols. A row reads: kind, name, optional further fields,
// id, optional "(annotation)". Lines that do not fit are skipped without an error, so true means
// only that the file was opened and read to its end.
bool DdCatalog::loadSymbolFile(const QString& path, const QString& revision, QString* error)
{
    QFile file(path);
    if (!openTextTable(&file, error))
        return false;
    const QString fileName = QFileInfo(path).fileName();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    TableFields fields;
    RepeatedTexts kinds;
    RepeatedTexts extras;
    RepeatedTexts annotations;
    while (stream.readLineInto(&line)) {
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        tableFields(trimmed, &fields);
        // Kind, name and id are the least a row can have.
        if (fields.size() < 3)
            continue;
        // The id is found from the end of the row, since the number of fields before it varies. In
        // "KIND name 0x10 (rw)" k starts at 3, the annotation moves it to 2, and the id is 16;
        // extra stays empty because k is not above 2.
        qsizetype k = fields.size() - 1;
        // An annotation is recognised only when it is one field without blanks. For "(a b)" the
        // last field is "b)", which is then tried as the id, and the row is dropped because that
        // is no number.
        const bool annotated = fields.at(k).startsWith(QLatin1Char('('));
        if (annotated)
            --k;
        uint id = 0;
        // The id must stand behind kind and name. "KIND 12 (x)" has three fields, but the
        // annotation leaves k at 1, where the 12 stands in the place of the name, so the row is
        // refused. Refused rows do not count towards the row bound.
        if (!parseInteger(fields.at(k), &id) || k < 2)
            continue;
        // Past the bound (or the load's budget) a row is only counted.
        // The row's record in the list and its name, a text of its own (the other texts repeat).
        if (++m_symbolRowsRead > kMaxDdSymbolRows
            || !m_loadBudget.keep(DdLoadBudget::listBytes<DdSymbol>(1) + DdLoadBudget::textBytes(fields.at(1).size()),
                                  DdLoadBudget::Kind::Rows))
            continue;
        QString annotation;
        if (annotated) {
            QString text = fields.at(k + 1).toString();
            text.remove(QLatin1Char('('));
            text.remove(QLatin1Char(')'));
            annotation = annotations.take(text);
        }
        DdSymbol symbol;
        symbol.kind = kinds.take(fields.at(0));
        symbol.name = fields.at(1).toString();
        // Only the first field between name and id is kept: "KIND name a b 12" gives the extra "a"
        // and drops "b".
        if (k > 2)
            symbol.extra = extras.take(fields.at(2));
        symbol.id = id;
        symbol.annotation = annotation;
        symbol.fileName = fileName;
        // The copy shares the characters of the argument, so the rows of one file have the same
        // text address here. DdReaderSymbols::scopePositions uses that to make the scope key once
        // for a whole run of rows.
        symbol.revision = revision;
        m_symbols.append(std::move(symbol));
    }
    return true;
}

// Appends the rows of one implementation table to m_implementations, in the order of the file. As
// with symbol files, a row that does not parse is skipped and the result tells only whether the
// file could be read.
bool DdCatalog::loadImplementationFile(const QString& path, const QString& revision, QString* error)
{
    QFile file(path);
    if (!openTextTable(&file, error))
        return false;
    const QString fileName = QFileInfo(path).fileName();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    TableFields fields;
    while (stream.readLineInto(&line)) {
        // Lines starting with '#' get no special treatment here, unlike in loadSymbolFile; they go
        // only when their fields do not parse as a row.
        if (QStringView(line).trimmed().isEmpty())
            continue;
        tableFields(line, &fields);
        if (fields.size() < kMinImplementationFields)
            continue;
        // These five columns may be written in decimal or with 0x, as parseInteger reads them. The
        // loop ends at the first one that fails, and the whole row is then dropped.
        uint columns[5] = {0, 0, 0, 0, 0};
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i)
            ok = parseInteger(fields.at(i + 1), &columns[i]);
        if (!ok)
            continue;
        // This column is signed and decimal only: -1 is accepted, and 0x10, which the columns
        // before it allow, drops the row.
        const int column6 = fields.at(6).toInt(&ok, 10);
        if (!ok)
            continue;
        // Past the bound (or the load's budget) a row is only counted.
        // The row's record and its two texts of its own.
        if (++m_implementationRowsRead > kMaxDdImplementationRows
            || !m_loadBudget.keep(DdLoadBudget::listBytes<DdImplementation>(1)
                                      + DdLoadBudget::textBytes({fields.at(0), fields.at(7)}),
                                  DdLoadBudget::Kind::Rows))
            continue;
        DdImplementation row;
        row.name = fields.at(0).toString();
        row.column1 = columns[0];
        // Column 1 keeps its 32 bits; columns 2 to 5 keep their low 16 bits, so 0x12345 is stored
        // as 0x2345 instead of being refused.
        row.column2 = quint16(columns[1] & 0xFFFF);
        row.column3 = quint16(columns[2] & 0xFFFF);
        row.column4 = quint16(columns[3] & 0xFFFF);
        row.column5 = quint16(columns[4] & 0xFFFF);
        row.column6 = column6;
        // The text is a single field, which means that it ends at its first blank.
        row.text = fields.at(7).toString();
        row.fileName = fileName;
        row.revision = revision;
        m_implementations.append(std::move(row));
    }
    return true;
}

namespace dd_internal {

// Gives the accepted symbols of one kind in list order, the first of each pair of name and id.
// Symbols of one name with different ids are all kept. Positions are gathered first so that the
// result is allocated once, at its final size.
QList<DdSymbol> selectSymbols(const QList<DdSymbol>& symbols, const QString& kind,
                              const std::function<bool(const DdSymbol&)>& accept)
{
    QList<qsizetype> positions;
    QSet<DdJoinedKey> seen;  // name, '|', decimal id
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const DdSymbol& symbol = symbols.at(i);
        // The kind is compared first, so accept is called only with symbols of the asked kind. A
        // symbol it refuses is not entered in seen and does not hide a later one with the same
        // name and id.
        if (symbol.kind != kind || !accept(symbol))
            continue;
        const DdJoinedKey key(QLatin1Char('|'), {symbol.name}, 1, symbol.id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        positions.append(i);
    }
    QList<DdSymbol> selected;
    selected.reserve(positions.size());
    for (const qsizetype position : std::as_const(positions))
        selected.append(symbols.at(position));
    return selected;
}

// When several accepted symbols share an id, the first in the list stays. A refused symbol does
// not take the id from a later accepted one.
QHash<uint, DdSymbol> indexById(const QList<DdSymbol>& symbols, const std::function<bool(const DdSymbol&)>& accept)
{
    QHash<uint, DdSymbol> byId;
    byId.reserve(symbols.size());
    for (const DdSymbol& symbol : symbols) {
        if (accept(symbol) && !byId.contains(symbol.id))
            byId.insert(symbol.id, symbol);
    }
    return byId;
}

}  // namespace dd_internal

// ---------------------------------------------------------------------------------------------
// The symbols of the readers of compiled files
// ---------------------------------------------------------------------------------------------

namespace dd_internal {

namespace {

// A name of more symbols than this takes only those whose heads stand near its pattern.
constexpr qsizetype kFewOfOneName = 16;
// Also the room a head needs at the end of the data: the search in named() starts no head later
// than size - 6, so that all its bytes can be read.
constexpr int kHeadBytes = 6;  // type byte, 0x00, four id bytes

// Joins the two parts of a headTable key. The first part is made of decimal digits only, so the
// first separator ends it whatever the group text holds.
const QChar kKeySeparator(0x1F);

}  // namespace

// Files a position under its name. The names lie one after the other in m_bytes, and m_slots is an
// open-addressed hash table of group numbers with -1 for a free slot. Each call also appends to
// m_addedGroups and m_positions in step; finish() turns these into one range for each group and
// must run before positions() is asked.
void DdNameGroups::add(QByteArrayView name, qsizetype position)
{
    // The slot count starts at 16 and is only doubled, which keeps it a power of two, as the mask
    // needs. The ninth distinct name makes 9 * 2 > 16 and so grows the table to 32 slots.
    if (m_slots.empty())
        rehash(16);
    const size_t hash = qHash(name, qGlobalQHashSeed());
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    // Linear probing: a taken slot with another name passes on to the next one, round the end. It
    // comes to a stop because at least half the slots are free.
    for (; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
        const qint32 group = m_slots[slot];
        if (m_groups[size_t(group)].hash == hash && nameAt(group) == name) {
            m_addedGroups.push_back(group);
            m_positions.push_back(position);
            return;
        }
    }
    const qint32 group = qint32(m_groups.size());
    const size_t bit = shapeBit(name);
    // The shapes are a bit set in 64-bit words: bit 70 is bit 6 of word 1. It needs setting only
    // for a new name, since an equal name has the same bit.
    m_shapes[bit / 64] |= quint64(1) << (bit % 64);
    // The start of the name is noted as an offset, before its bytes are appended. A pointer would
    // dangle when m_bytes grows and moves.
    m_groups.push_back({hash, m_bytes.size(), name.size()});
    m_bytes.append(name);
    m_slots[slot] = group;
    m_addedGroups.push_back(group);
    m_positions.push_back(position);
    // At most half the slots are taken.
    if (m_groups.size() * 2 > m_slots.size())
        rehash(m_slots.size() * 2);
}

// Sorts the gathered positions by group. Adding positions 4, 5, 9 to groups 0, 1, 0 gives m_starts
// {0, 2, 3} and m_positions {4, 9, 5}. It is to be called once, after the last add(): it empties
// m_addedGroups, which must run in step with m_positions for the sort to work.
void DdNameGroups::finish()
{
    // A counting sort by group keeps the order of each group's positions.
    m_starts.assign(m_groups.size() + 1, 0);
    // Counts are kept one place to the right, so that after the summing below m_starts[g] is where
    // group g begins and m_starts[g + 1] where it ends.
    for (const qint32 group : m_addedGroups)
        ++m_starts[size_t(group) + 1];
    for (size_t g = 1; g < m_starts.size(); ++g)
        m_starts[g] += m_starts[g - 1];
    // The write place of each group, moved on as it fills. It is a copy because m_starts has to
    // keep the beginnings for positions().
    std::vector<qsizetype> next(m_starts.cbegin(), m_starts.cend() - 1);
    std::vector<qsizetype> positions(m_positions.size());
    for (size_t i = 0; i < m_positions.size(); ++i)
        positions[size_t(next[size_t(m_addedGroups[i])]++)] = m_positions[i];
    m_positions = std::move(positions);
    // Assigning an empty vector gives the memory back, which clear() would keep.
    m_addedGroups = std::vector<qint32>();
}

// The group of a name, or -1. The hash must be made with the same seed as in add(), and the stored
// hash is compared before the bytes so that most other names on the way cost no text comparison.
qsizetype DdNameGroups::find(QByteArrayView name) const
{
    // Without slots there is no free one to end the probing, and the mask of zero slots would have
    // all its bits set.
    if (m_slots.empty())
        return -1;
    const size_t hash = qHash(name, qGlobalQHashSeed());
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = hash & mask; m_slots[slot] >= 0; slot = (slot + 1) & mask) {
        const qint32 group = m_slots[slot];
        if (m_groups[size_t(group)].hash == hash && nameAt(group) == name)
            return group;
    }
    return -1;
}

// The half-open range of a group, in the order its positions were added. It points into
// m_positions and is right only after finish(); the group must be one that find() gave, not -1.
DdNameGroups::Positions DdNameGroups::positions(qsizetype group) const
{
    const qsizetype* data = m_positions.data();
    return {data + m_starts[size_t(group)], data + m_starts[size_t(group) + 1]};
}

// A view into m_bytes, good until the next add() makes the buffer grow.
QByteArrayView DdNameGroups::nameAt(qsizetype group) const
{
    const Name& name = m_groups[size_t(group)];
    return QByteArrayView(m_bytes.constData() + name.offset, name.length);
}

// Places all groups anew from their stored hashes. Names are not compared, since each group has a
// different one. The slot count must be a power of two above the number of groups, or the search
// for a free slot would not end.
void DdNameGroups::rehash(size_t slotCount)
{
    m_slots.assign(slotCount, -1);
    const size_t mask = slotCount - 1;
    for (size_t group = 0; group < m_groups.size(); ++group) {
        size_t slot = m_groups[group].hash & mask;
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = qint32(group);
    }
}

DdReaderSymbols::DdReaderSymbols(const QList<DdSymbol>& symbols) : m_symbols(symbols) {}

// Compares the address and the length of the lists, not their rows. Loading another table appends
// to the list and so changes its length, which makes DdCatalog::readerSymbols build new tables.
bool DdReaderSymbols::describes(const QList<DdSymbol>& symbols) const
{
    return m_symbols.constData() == symbols.constData() && m_symbols.size() == symbols.size();
}

// The positions of the symbols of one scope, ascending. The first call groups the whole list,
// whatever scope it asks for, and fills m_unrevised on the way. A symbol with an empty revision is
// listed there and also under the scope key of the empty text.
const QList<qsizetype>& DdReaderSymbols::scopePositions(const QString& scope)
{
    if (!m_grouped) {
        m_grouped = true;
        // Rows of one table share their revision text: its key is made once for each run of it.
        QHash<QString, qsizetype> listOfScope;
        QList<QList<qsizetype>> lists;
        const QChar* lastData = nullptr;
        qsizetype lastSize = -1;
        qsizetype last = -1;
        for (qsizetype i = 0; i < m_symbols.size(); ++i) {
            const QString& revision = m_symbols.at(i).revision;
            if (revision.isEmpty())
                m_unrevised.append(i);
            // Same address and same length mean the same text, so the key need not be made again.
            // Equal texts at different addresses only cost one more lookup; they still end in the
            // same list.
            if (last < 0 || revision.constData() != lastData || revision.size() != lastSize) {
                // This key hides the argument of the same name, which is needed only after the
                // grouping.
                const QString scope = ddRevisionScopeKey(revision);
                last = listOfScope.value(scope, -1);
                if (last < 0) {
                    last = lists.size();
                    listOfScope.insert(scope, last);
                    lists.append(QList<qsizetype>());
                }
                lastData = revision.constData();
                lastSize = revision.size();
            }
            lists[last].append(i);
        }
        for (auto scope = listOfScope.cbegin(); scope != listOfScope.cend(); ++scope)
            m_scopes.insert(scope.key(), lists.at(scope.value()));
    }
    // The result is a reference, so an unknown scope needs an empty list that outlives the call.
    static const QList<qsizetype> none;
    const auto found = m_scopes.constFind(scope);
    return found == m_scopes.cend() ? none : *found;
}

// Maps each id to a position in the list; with null positions all symbols are taken. Among symbols
// of one id the first position given stays, which is the rule of indexById too.
DdSymbolsById::DdSymbolsById(const QList<DdSymbol>& symbols, const QList<qsizetype>* positions)
    : m_symbols(symbols)
{
    // One lookup a symbol: an entry that the lookup made is a new id's.
    const auto add = [this](qsizetype position) {
        // The lookup inserts a zero for an id it does not know. As 0 is also a valid position,
        // only the grown size tells a new id from one already held by the first symbol.
        const qsizetype before = m_positions.size();
        qint32& entry = m_positions[m_symbols.at(position).id];
        if (m_positions.size() != before)
            entry = qint32(position);
    };
    if (positions) {
        m_positions.reserve(positions->size());
        for (const qsizetype position : *positions)
            add(position);
    } else {
        m_positions.reserve(m_symbols.size());
        for (qsizetype position = 0; position < m_symbols.size(); ++position)
            add(position);
    }
}

// Here the list is made from the table and takes its order from the hash, so positions carry no
// file order.
DdSymbolsById::DdSymbolsById(const QHash<uint, DdSymbol>& symbols)
{
    m_symbols.reserve(symbols.size());
    m_positions.reserve(symbols.size());
    for (auto symbol = symbols.cbegin(); symbol != symbols.cend(); ++symbol) {
        m_positions.insert(symbol.key(), qint32(m_symbols.size()));
        m_symbols.append(symbol.value());
    }
}

DdSymbolsById::operator QHash<uint, DdSymbol>() const
{
    QHash<uint, DdSymbol> symbols;
    symbols.reserve(m_positions.size());
    for (auto symbol = cbegin(); symbol != cend(); ++symbol)
        symbols.insert(symbol.key(), symbol.value());
    return symbols;
}

// An unknown id gives a default DdSymbol, not an error.
DdSymbol DdSymbolsById::value(uint id) const
{
    const auto found = m_positions.constFind(id);
    return found != m_positions.cend() ? m_symbols.at(*found) : DdSymbol();
}

DdSymbolsById DdReaderSymbols::byId(const QString* scope)
{
    // A scope that holds every symbol gives the table of all symbols: it is made once for both.
    if (scope && scopePositions(*scope).size() == m_symbols.size())
        scope = nullptr;
    // The leading '=' keeps a scope whose text is "*" apart from the entry for all symbols.
    const QString key = scope ? QLatin1Char('=') + *scope : QStringLiteral("*");
    auto known = m_byId.constFind(key);
    if (known == m_byId.cend())
        known = m_byId.insert(key, DdSymbolsById(m_symbols, scope ? &scopePositions(*scope) : nullptr));
    // Returned by value, so the caller's table does not depend on m_byId, which may gain entries
    // later.
    return *known;
}

bool DdReaderSymbols::spanSeveralScopes()
{
    // A negative number means that the question has not been asked yet; the answer is then kept as
    // 0 or 1.
    if (m_severalScopes < 0)
        m_severalScopes = hasMultipleRevisionScopes(m_symbols) ? 1 : 0;
    return m_severalScopes == 1;
}

// Made once, from the symbols of all scopes, with the first symbol of each id.
QHash<uint, int> DdReaderSymbols::uiTypeCodes()
{
    if (!m_uiTypeCodes)
        m_uiTypeCodes = uiTypeCodesOfNamedSymbols(byId(nullptr));
    return *m_uiTypeCodes;
}

// The names of one scope, grouped by their Latin-1 bytes, made at the first request. The first
// call for any scope also numbers the kinds of all symbols, which kinds() and the picking by kind
// rely on; callers therefore come here before they call kinds().
DdReaderSymbols::ScopeNames& DdReaderSymbols::scopeNames(const QString& scope)
{
    auto known = m_names.find(scope);
    if (known != m_names.end())
        return *known;
    // Each kind word gets a number in order of first appearance: kinds A, A, B give m_kindOf {0,
    // 0, 1}. Later filters compare these numbers instead of texts.
    if (m_kindOf.empty() && !m_symbols.isEmpty()) {
        // Rows of one table share their kind words: each run of one is looked up once.
        m_kindOf.resize(size_t(m_symbols.size()));
        const QChar* lastData = nullptr;
        qsizetype lastSize = -1;
        qint32 last = -1;
        for (qsizetype i = 0; i < m_symbols.size(); ++i) {
            const QString& kind = m_symbols.at(i).kind;
            if (last < 0 || kind.constData() != lastData || kind.size() != lastSize) {
                last = m_kindNumbers.value(kind, -1);
                if (last < 0) {
                    last = qint32(m_kindNumbers.size());
                    m_kindNumbers.insert(kind, last);
                }
                lastData = kind.constData();
                lastSize = kind.size();
            }
            m_kindOf[size_t(i)] = last;
        }
    }
    ScopeNames& names = m_names[scope];
    for (const qsizetype position : scopePositions(scope)) {
        // Names that are empty or longer than the limit are left out, because namesFound accepts
        // no pattern of such a length. Left in, they would keep its count of names still to find
        // above zero and make each pass run to the end.
        const QByteArray& name = latin1Name(position);
        if (name.isEmpty() || name.size() > DdNamePatternIndex::kMaxPatternNameBytes)
            continue;
        names.byName.add(name, position);
    }
    names.byName.finish();
    // seen holds, for each group, the number of the last scan that met it. Numbering the scans
    // spares clearing this table before each one.
    names.seen.assign(size_t(names.byName.size()), 0);
    return names;
}

// Gives a list of kind words a set number, under which results are cached, and the kind numbers it
// stands for. The same words in another order make another set, which costs a second cache entry
// but gives the same symbols.
DdReaderSymbols::Kinds DdReaderSymbols::kinds(const QStringList& kinds)
{
    Kinds asked;
    const QString key = kinds.join(QChar(0x1E));
    // Known sets have numbers below the size of the table, so getting the size itself back means
    // that the set is new.
    asked.set = m_kindSets.value(key, quint32(m_kindSets.size()));
    if (asked.set == quint32(m_kindSets.size()))
        m_kindSets.insert(key, asked.set);
    // A word that no symbol has is left out. If no number remains, nothing can match and the
    // callers return early. Before the first scopeNames() call no word has a number.
    for (const QString& kind : kinds) {
        const qint32 number = m_kindNumbers.value(kind, -1);
        if (number >= 0 && !asked.contains(number))
            asked.numbers.append(number);
    }
    return asked;
}

DdReaderSymbols::ScopeNames::OfKinds& DdReaderSymbols::ofKinds(ScopeNames& names, qint32 group, const Kinds& kinds)
{
    // Set number in the upper half, group in the lower: set 2 and group 5 give 0x200000005.
    const quint64 key = (quint64(kinds.set) << 32) | quint32(group);
    auto known = names.ofKinds.find(key);
    if (known == names.ofKinds.end()) {
        ScopeNames::OfKinds ofKinds;
        for (const qsizetype position : names.byName.positions(group)) {
            if (kinds.contains(m_kindOf[size_t(position)]))
                ofKinds.positions.append(position);
        }
        known = names.ofKinds.insert(key, ofKinds);
    }
    return *known;
}

// Picks the positions of a group that have one of the kinds. The view returned points to the
// cached list, to the group's own positions or into few. In the last case the next call with the
// same few overwrites it, so it must be used up before that.
DdNameGroups::Positions DdReaderSymbols::positionsOfKinds(ScopeNames& names, qint32 group, const Kinds& kinds,
                                                          FewPositions* few)
{
    const DdNameGroups::Positions all = names.byName.positions(group);
    if (all.size() > kFewOfOneName) {
        const QList<qsizetype>& positions = ofKinds(names, group, kinds).positions;
        return {positions.constData(), positions.constData() + positions.size()};
    }
    // A group of few positions is picked by kind again each time it is asked for.
    few->clear();
    for (const qsizetype position : all) {
        if (kinds.contains(m_kindOf[size_t(position)]))
            few->append(position);
    }
    // When every position has a fitting kind, the group's own range serves and the result does not
    // depend on few.
    if (few->size() == all.size())
        return all;
    return {few->constData(), few->constData() + few->size()};
}

// The same positions by symbol id, made at the first request and kept with the group. It lets
// named() go from an id read in the file to its symbols without walking all symbols of a name.
const QHash<uint, QList<qsizetype>>& DdReaderSymbols::positionsById(ScopeNames& names, qint32 group, const Kinds& kinds)
{
    ScopeNames::OfKinds& ofKind = ofKinds(names, group, kinds);
    if (!ofKind.byId) {
        QHash<uint, QList<qsizetype>> byId;
        for (const qsizetype position : std::as_const(ofKind.positions))
            byId[m_symbols.at(position).id].append(position);
        ofKind.byId = std::move(byId);
    }
    return *ofKind.byId;
}

// Finds where each name of the scope first stands as a pattern in the data, as pairs of group and
// start. Kinds play no part, so readers of different kinds share one pass over a file. The result
// lives in a slot that a later call may fill anew.
const DdReaderSymbols::FileNames& DdReaderSymbols::namesFound(const QByteArray& data, const QString& scope,
                                                              ScopeNames& names, const QByteArray& followedBy)
{
    // One slot for scans without a condition on the next byte and one for scans with it, so that
    // readers which alternate between the two do not push out each other's result.
    FileNames& last = m_fileNames[followedBy.isEmpty() ? 0 : 1];
    // Bytes the scan holds stay where they are; bytes it does not own (raw data) may not.
    if (last.data.data_ptr().isMutable() && last.data.constData() == data.constData()
        && last.data.size() == data.size() && last.scope == scope && last.followedBy == followedBy)
        return last;
    // A scan of other bytes lets go of the bytes of both scans before it.
    for (FileNames& other : m_fileNames) {
        if (other.data.constData() != data.constData())
            other = FileNames();
    }
    // Holding the bytes keeps their memory from being reused for another file, which would make
    // the comparison of addresses above take one file for the other.
    last.data = data;
    last.scope = scope;
    last.followedBy = followedBy;
    last.first.clear();
    // 0x39, k = name length + 1 (2..127), the k - 1 name bytes, 0x00, then the next byte; the
    // first such pattern of each name counts.
    const quint32 scan = ++names.scans;
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    // The scan can end as soon as each name has been met once, as only first places are kept.
    qsizetype left = names.byName.size();
    qsizetype p = 0;
    // The pass is charged as it goes; one stopped by the meter is not kept for the next reader.
    DdScanWork work(m_budget);
    while (left > 0 && p + 2 < size) {
        p = nextByteAt(bytes, p, size, 0x39);
        if (p >= size) {
            work.passTo(size);
            break;
        }
        if (!work.stopAt(p)) {
            // Letting go of the data makes the comparison above fail for the next reader, who then
            // scans again. What was found up to here is still returned to this one.
            last.data = QByteArray();
            break;
        }
        // Bytes 39 04 41 42 43 00 at p are the name ABC: k is 4, the name takes p + 2 to p + 4,
        // the zero is at p + 5 and the next byte at p + 6. The bounds are tested before the zero
        // is read.
        const int k = p + 1 < size ? quint8(bytes[p + 1]) : 0;
        if (k >= 2 && k <= DdNamePatternIndex::kMaxPatternNameBytes + 1 && p + 1 + k < size && bytes[p + 1 + k] == '\0') {
            const qsizetype next = p + 2 + k;
            const QByteArrayView name(bytes + p + 2, k - 1);
            // The cheap tests come first, and only what passes them is charged as a lookup. A
            // condition on the next byte cannot be met by a pattern that ends the data.
            if (names.byName.mayHold(name)
                && (followedBy.isEmpty() || (next < size && followedBy.contains(bytes[next])))) {
                work.lookup();
                const qsizetype group = names.byName.find(name);
                if (group >= 0 && names.seen[size_t(group)] != scan) {
                    names.seen[size_t(group)] = scan;
                    last.first.emplace_back(qint32(group), p);
                    --left;
                }
            }
        }
        // One byte on, even after a match: 0x39 is also the digit 9, so another pattern may begin
        // inside the bytes just read.
        ++p;
    }
    return last;
}

const QByteArray& DdReaderSymbols::latin1Name(qsizetype position)
{
    // Sized for all symbols at once, so the references handed out are not moved by later calls.
    // Each name is converted only when asked for; a null entry is one not yet made.
    if (m_latin1Names.isEmpty())
        m_latin1Names.resize(m_symbols.size());
    QByteArray& name = m_latin1Names[position];
    if (name.isNull())
        name = m_symbols.at(position).name.toLatin1();
    return name;
}

// The type bytes and ids that heads of a group of symbols can have, with the first symbol of each.
// The group is "*" for all symbols, "-" for those without a revision, or '=' and a scope key.
// Making a new table may move those returned earlier.
DdReaderSymbols::HeadTable& DdReaderSymbols::headTable(const QString& group, int (*typeOf)(const QString& kind))
{
    // The address of the function is part of the key, since another typeOf gives the same symbols
    // other type bytes.
    const QString key = QString::number(quintptr(typeOf)) + kKeySeparator + group;
    auto known = m_heads.find(key);
    if (known != m_heads.end())
        return *known;
    HeadTable table;
    const auto add = [&](qsizetype position) {
        const DdSymbol& symbol = m_symbols.at(position);
        // The type is one byte in a head, so a kind with a number outside 0 to 255 has no head and
        // is left out.
        const int type = typeOf(symbol.kind);
        if (type < 0 || type > 0xFF)
            return;
        table.heads.insert(quint8(type), symbol.id);
        // Type 5 and id 0x12 give the key 0x500000012. Positions come in ascending order, so the
        // entry made first is the lowest position.
        const quint64 headKey = (quint64(type) << 32) | symbol.id;
        if (!table.first.contains(headKey))
            table.first.insert(headKey, position);
    };
    if (group == QLatin1String("*")) {
        for (qsizetype position = 0; position < m_symbols.size(); ++position)
            add(position);
    } else if (group == QLatin1String("-")) {
        // Called for its side effect alone: the grouping it does on first use fills m_unrevised.
        scopePositions(QString());
        for (const qsizetype position : std::as_const(m_unrevised))
            add(position);
    } else {
        for (const qsizetype position : scopePositions(group.mid(1)))
            add(position);
    }
    return *m_heads.insert(key, table);
}

// Brings the positions into table order, drops repeated ones, then keeps the first of each kind,
// name and id. The sort has to come first, as it decides which symbol counts as the first.
void DdReaderSymbols::keepFirstOfEachSymbol(QList<qsizetype>* positions) const
{
    std::sort(positions->begin(), positions->end());
    positions->erase(std::unique(positions->begin(), positions->end()), positions->end());
    if (positions->size() < 2)
        return;
    QSet<DdJoinedKey> seen;  // kind, '|', name, '|', decimal id
    qsizetype kept = 0;
    // The list is packed in place. kept is at most i, so a position is written only where it has
    // been read already.
    for (qsizetype i = 0; i < positions->size(); ++i) {
        const qsizetype position = positions->at(i);
        const DdSymbol& symbol = m_symbols.at(position);
        const DdJoinedKey key(QLatin1Char('|'), {symbol.kind, symbol.name}, 2, symbol.id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        (*positions)[kept++] = position;
    }
    positions->resize(kept);
}

// Copies the symbols at these positions in table order, each position once, however the caller
// gathered them. The list is taken by value because it is sorted here.
QList<DdSymbol> DdReaderSymbols::symbolsAt(QList<qsizetype> positions, bool onceByKindNameAndId) const
{
    if (onceByKindNameAndId) {
        keepFirstOfEachSymbol(&positions);
    } else {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    QList<DdSymbol> symbols;
    symbols.reserve(positions.size());
    for (const qsizetype position : std::as_const(positions))
        symbols.append(m_symbols.at(position));
    return symbols;
}

// Goes through the names found in the data, calls take for each one that has symbols of the kinds,
// and indexes their patterns. The range given to take may lie in few and holds only during that
// call. take must not start another namesFound(), which could refill the list walked here.
DdNamePatternIndex DdReaderSymbols::namesOfKinds(
    const QByteArray& data, const QString& scope, ScopeNames& names, const Kinds& kinds, const QByteArray& followedBy,
    const std::function<void(qint32, qsizetype, DdNameGroups::Positions, const QByteArray&)>& take)
{
    const FileNames& found = namesFound(data, scope, names, followedBy);
    std::vector<std::pair<QByteArray, qsizetype>> patterns;
    FewPositions few;
    for (const auto& [group, start] : found.first) {
        const DdNameGroups::Positions ofKinds = positionsOfKinds(names, group, kinds, &few);
        if (ofKinds.size() == 0)
            continue;
        // All symbols of a group have the same Latin-1 bytes, so the first one speaks for the
        // name.
        const QByteArray& name = latin1Name(*ofKinds.begin());
        patterns.emplace_back(name, start);
        take(group, start, ofKinds, name);
    }
    return DdNamePatternIndex(patterns);
}

// The symbols of one kind whose names stand in the data, in table order, with their patterns. A
// name of up to 16 such symbols gives all of them; one with more gives only those whose id is
// found near the pattern.
DdReaderSymbols::Named DdReaderSymbols::named(const QByteArray& data, const QString& scope, const QString& kind,
                                              const QByteArray& followedBy)
{
    ScopeNames& names = scopeNames(scope);
    const Kinds ofKind = kinds({kind});
    if (ofKind.numbers.isEmpty())
        return {QList<DdSymbol>(), DdNamePatternIndex({}), QList<QByteArray>()};
    // Symbols of one kind, name and id share their Latin-1 name: each is kept once within its
    // name's group, and the groups' positions never meet.
    QList<qsizetype> positions;
    QList<qsizetype> ofName;
    const auto take = [&](qint32 group, qsizetype start, DdNameGroups::Positions ofGroup, const QByteArray& name) {
        if (ofGroup.size() == 1) {
            positions.append(*ofGroup.begin());
            return;
        }
        if (ofGroup.size() <= kFewOfOneName) {
            ofName = QList<qsizetype>(ofGroup.begin(), ofGroup.end());
        } else {
            // The ids that follow 0x00 within reach of the pattern: only their symbols can have a
            // head there.
            ofName.clear();
            const QHash<uint, QList<qsizetype>>& byId = positionsById(names, group, ofKind);
            // The pattern takes name.size() + 3 bytes, so the last start tried is the byte right
            // behind it: with start 100 and a name of 5 bytes it fills 100 to 107 and the limit is
            // 108. In data shorter than a head the limit is negative and the loop does not run.
            const qsizetype last = qMin(start + name.size() + 3, data.size() - kHeadBytes);
            for (qsizetype h = qMax<qsizetype>(0, start - kHeadReach); h <= last; ++h) {
                // Only the zero and the id are tested here. The type byte is left unchecked, so
                // this narrows the choice and does not prove a head.
                if (byteAt(data, h + 1) != 0x00)
                    continue;
                const auto ofId = byId.constFind(be32(data, int(h + 2)));
                if (ofId != byId.cend())
                    ofName.append(*ofId);
            }
        }
        // An id can turn up at several places within reach, which adds its positions more than
        // once.
        keepFirstOfEachSymbol(&ofName);
        positions.append(ofName);
    };
    DdNamePatternIndex patterns = namesOfKinds(data, scope, names, ofKind, followedBy, take);
    // Names were met in the order of the file's bytes; the readers get the order of the table.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    Named named{QList<DdSymbol>(), std::move(patterns), QList<QByteArray>()};
    named.symbols.reserve(positions.size());
    named.latin1Names.reserve(positions.size());
    // Both lists are filled together, so entry i of latin1Names belongs to symbol i.
    for (const qsizetype position : std::as_const(positions)) {
        named.symbols.append(m_symbols.at(position));
        named.latin1Names.append(latin1Name(position));
    }
    // Each symbol taken is a record the reader goes on to read.
    if (m_budget)
        m_budget->work(DdScanWork::kUnitsPerRecord * named.symbols.size(), DdLoadBudget::Kind::Searches);
    return named;
}

// For each name found in the data, the first symbol of each spelling among the kinds asked for,
// with the number of symbols of those kinds. That number covers all scopes, not just the one
// searched, and is counted once for each set of kinds.
DdReaderSymbols::FirstOfEachName DdReaderSymbols::firstOfEachName(const QByteArray& data, const QString& scope,
                                                                  const QStringList& kindWords)
{
    ScopeNames& names = scopeNames(scope);
    const Kinds ofKinds = kinds(kindWords);
    if (ofKinds.numbers.isEmpty())
        return {QList<NameGroupSymbols>(), DdNamePatternIndex({}), 0};
    auto symbolsOfKinds = m_kindSetSizes.constFind(ofKinds.set);
    if (symbolsOfKinds == m_kindSetSizes.cend()) {
        const qsizetype count = std::count_if(m_kindOf.cbegin(), m_kindOf.cend(),
                                              [&ofKinds](qint32 kind) { return ofKinds.contains(kind); });
        symbolsOfKinds = m_kindSetSizes.insert(ofKinds.set, count);
    }
    QList<NameGroupSymbols> groups;
    const auto take = [&](qint32 group, qsizetype, DdNameGroups::Positions ofName, const QByteArray& name) {
        if (ofName.size() == 1) {
            groups.append({name, {m_symbols.at(*ofName.begin())}});
            return;
        }
        // Names that differ only in characters outside Latin-1 can share one group, so the full
        // names are compared here to give each its own first symbol.
        const auto firstOfEach = [this, &ofName]() {
            QList<qsizetype> positions;
            QSet<QString> seen;
            for (const qsizetype position : ofName) {
                const QString& symbolName = m_symbols.at(position).name;
                if (!seen.contains(symbolName)) {
                    seen.insert(symbolName);
                    positions.append(position);
                }
            }
            return symbolsAt(positions, false);
        };
        // The symbols of a name of many rows are picked once per load.
        if (names.byName.positions(group).size() <= kFewOfOneName) {
            groups.append({name, firstOfEach()});
            return;
        }
        // The this-> is needed because the local ofKinds hides the method. An empty list means not
        // picked yet: take is called only for names with at least one symbol, so a picked list has
        // an entry.
        QList<DdSymbol>& firstOfEachName = this->ofKinds(names, group, ofKinds).firstOfEachName;
        if (firstOfEachName.isEmpty())
            firstOfEachName = firstOfEach();
        groups.append({name, firstOfEachName});
    };
    DdNamePatternIndex patterns = namesOfKinds(data, scope, names, ofKinds, QByteArray(), take);
    // Each name found is looked up by the reader in the file.
    if (m_budget)
        m_budget->work(DdScanWork::kUnitsPerRecord * groups.size(), DdLoadBudget::Kind::Searches);
    return {std::move(groups), std::move(patterns), *symbolsOfKinds};
}

// The symbols whose heads stand in the data, with the index of those heads. Without a revision all
// symbols are tried; with one, those of its scope and those that have no revision.
DdReaderSymbols::Headed DdReaderSymbols::withHeads(const QByteArray& data, const QString& revision,
                                                   int (*typeOf)(const QString& kind),
                                                   DdObjectHeadIndex::Placement placement, quint32 minLength)
{
    // Both tables are made before either is used: making one may move the other.
    QStringList groups;
    if (revision.isEmpty())
        groups = {QStringLiteral("*")};
    else
        groups = {QLatin1Char('=') + ddRevisionScopeKey(revision), QStringLiteral("-")};
    for (const QString& group : std::as_const(groups))
        headTable(group, typeOf);
    QList<const HeadTable*> tables;
    for (const QString& group : std::as_const(groups))
        tables.append(&headTable(group, typeOf));
    DdObjectHeadIndex heads = tables.size() == 1
                                  ? DdObjectHeadIndex(data, {&tables.at(0)->heads}, placement, minLength)
                                  : DdObjectHeadIndex(data, {&tables.at(0)->heads, &tables.at(1)->heads}, placement,
                                                      minLength);
    QList<qsizetype> positions;
    for (auto found = heads.found().cbegin(); found != heads.found().cend(); ++found) {
        // A head can be known to both tables. The lower position wins, so the result is the symbol
        // that comes first in the list, whichever table holds it.
        qsizetype first = -1;
        for (const HeadTable* table : std::as_const(tables)) {
            const auto ofHead = table->first.constFind(found.key());
            if (ofHead != table->first.cend() && (first < 0 || *ofHead < first))
                first = *ofHead;
        }
        if (first >= 0)
            positions.append(first);
    }
    // Different heads may lead to symbols of the same kind, name and id, as the type comes from
    // typeOf; these are reduced to the first.
    return {symbolsAt(positions, true), std::move(heads)};
}

}  // namespace dd_internal

// Lets go of what the readers of compiled files have built up. The next call of readerSymbols()
// makes its tables again, so this costs time but loses no rows.
void DdCatalog::forgetReaderSymbols()
{
    // The dictionary index serves the object list too, which lets it go once made.
    m_readerSymbols.reset();
    m_readerShapes.reset();
    m_menuListings.reset();
    m_methodMerge.clear();
}

DdReaderSymbols& DdCatalog::readerSymbols()
{
    // Tables made for a list that has since grown hold outdated positions and are replaced.
    // References taken from the earlier ones should not be kept across a load.
    if (!m_readerSymbols || !m_readerSymbols->describes(m_symbols))
        m_readerSymbols = std::make_shared<DdReaderSymbols>(m_symbols);
    // Set on every call, so that tables kept from before also charge their scans to this catalog's
    // budget.
    m_readerSymbols->setLoadBudget(&m_loadBudget);
    return *m_readerSymbols;
}

DdSymbolsById DdCatalog::readerSymbolsById(const QString* scope)
{
    // A null scope asks for the symbols of all scopes.
    return readerSymbols().byId(scope);
}

bool DdCatalog::readerSymbolsSpanSeveralScopes()
{
    return readerSymbols().spanSeveralScopes();
}
