// Compiled DD files: menus, edit displays and blocks, found by their heads and names, with the
// items they reference, merged into the catalog file by file.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_dictionary_runs.h"
#include "dd_file_bytes.h"
#include "dd_menu_listings.h"
#include "dd_name_patterns.h"
#include "dd_object_heads.h"
#include "dd_reader_symbols.h"
#include "dd_record_extents.h"
#include "hart_bytes.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

using namespace dd_internal;

namespace {

constexpr int kMaxNameBytes = 126;
constexpr int kMaxHeadDistance = 300;
constexpr int kMenuTailWithoutLength = 64;
constexpr int kEditDisplayTail = 160;
constexpr int kBlockReach = 700;
constexpr quint32 kMinMenuLength = 10;
constexpr quint32 kMaxMenuLength = 1048576;
constexpr quint8 kMenuItemContinuation = 0x80;
constexpr quint8 kBlockType = 0x0C;

// The bytes of a record, viewed in the file's bytes without a copy; the file's bytes outlive it.
QByteArray recordView(const QByteArray& data, qsizetype start, qsizetype length)
{
    return QByteArray::fromRawData(data.constData() + start, length);
}

// The item ids met in one record: a few are compared one by one, more are kept in a set, so that a
// record of many items costs no more than one lookup per item.
class MetIds
{
public:
    bool contains(uint id) const
    {
        if (!m_set.isEmpty())
            return m_set.contains(id);
        return std::find(m_few.cbegin(), m_few.cend(), id) != m_few.cend();
    }
    void insert(uint id)
    {
        if (m_set.isEmpty() && m_few.size() < kFew) {
            m_few.append(id);
            return;
        }
        if (m_set.isEmpty())
            m_set = QSet<uint>(m_few.cbegin(), m_few.cend());
        m_set.insert(id);
    }

private:
    static constexpr int kFew = 32;
    QVarLengthArray<uint, kFew> m_few;
    QSet<uint> m_set;
};

// Where the record of the k-th symbol a reader took stands: its name attribute (0x39, length,
// Latin-1 name, 0x00) as the reader's index finds it, and the object head (type byte, 0x00, id) at
// most kMaxHeadDistance bytes before it. False when the name is unusable or either is missing.
struct RecordPlace
{
    qsizetype head = -1;
    qsizetype nameStart = -1;
    qsizetype nameEnd = -1;
};

bool findRecordPlace(const QByteArray& data, const DdReaderSymbols::Named& named, qsizetype k, quint8 type,
                     RecordPlace* place)
{
    const DdSymbol& symbol = named.symbols.at(k);
    const QByteArray& name = named.latin1Names.at(k);
    const DdNamePatternIndex& names = named.patterns;
    if (name.isEmpty() || name.size() > kMaxNameBytes)
        return false;
    const qsizetype start = names.first(name);
    if (start < 0)
        return false;
    char headBytes[6];
    const qsizetype head =
        lastIndexWithin(data, objectHeadBytes(type, symbol.id, headBytes), start, start - kMaxHeadDistance);
    if (head < 0 || start - head > kMaxHeadDistance)
        return false;
    place->head = head;
    place->nameStart = start;
    place->nameEnd = start + name.size() + 3;
    return true;
}

// A record of a symbol as a reader found it: its head, its start (its length field when the reader
// uses one, else its head) and the end it takes by its own bytes, before the next record cuts it.
struct FoundRecord
{
    const DdSymbol* symbol = nullptr;
    qsizetype head = 0;
    qsizetype start = 0;
    qsizetype end = 0;
};

// The bytes of a found record from its head, up to its end or the limit the next record sets.
QByteArray ownBytes(const QByteArray& data, const FoundRecord& record, qsizetype limit)
{
    const qsizetype end = qMax(record.head, qMin(record.end, limit));
    return recordView(data, record.head, end - record.head);
}

// The smallest of `end` and the first occurrence, at or after `from`, of each two-byte head
// (type byte, 0x00). Only the bytes before `end` can lower it, so the search stops there.
qsizetype firstHeadBefore(const QByteArray& data, qsizetype from, qsizetype end, std::initializer_list<quint8> types)
{
    for (qsizetype i = qMax<qsizetype>(from, 0); i < end && i + 1 < data.size(); ++i) {
        if (byteAt(data, i + 1) != 0x00)
            continue;
        const quint8 type = byteAt(data, i);
        for (quint8 t : types) {
            if (t == type)
                return i;
        }
    }
    return end;
}

// The tag bytes of one kind of record, as a set that answers with one lookup.
class ItemTags
{
public:
    constexpr ItemTags(std::initializer_list<quint8> tags) : m_tags()
    {
        for (quint8 tag : tags)
            m_tags[tag] = true;
    }
    constexpr bool contains(quint8 byte) const { return m_tags[byte]; }

private:
    bool m_tags[256];
};

constexpr ItemTags kMenuItemTags{0x0C, 0x0D, 0x0E, 0x0F};
constexpr ItemTags kEditDisplayItemTags{0x02, 0x04, 0x0C};
constexpr ItemTags kBlockItemTags{0x01, 0x02, 0x03, 0x04, 0x05, 0x0C, 0x0D, 0x0F};

// A tag byte of the set, followed by a base-128 id whose first byte has its high bit set and
// whose value is above 99.
bool itemReferenceAt(const QByteArray& rec, qsizetype i, const ItemTags& tags, uint* id, int* used)
{
    if (i + 1 >= rec.size() || i > INT_MAX - 1)
        return false;
    if (!tags.contains(byteAt(rec, i)) || (byteAt(rec, i + 1) & 0x80) == 0)
        return false;
    int value = 0;
    int length = 0;
    if (!readBase128Value(rec, int(i + 1), &value, &length) || value <= 99)
        return false;
    *id = uint(value);
    *used = length;
    return true;
}

bool isItemKind(const QString& kind)
{
    static const QStringList itemKinds{
        QStringLiteral("menu"),       QStringLiteral("method"), QStringLiteral("variable"),
        QStringLiteral("command"),    QStringLiteral("collection"), QStringLiteral("array"),
        QStringLiteral("edit-display"),
    };
    return itemKinds.contains(kind);
}

// The referenced symbol, or null when it is absent or has no name.
const DdSymbol* referencedSymbol(const DdSymbolsById& symbolsById, uint id)
{
    const auto found = symbolsById.constFind(id);
    if (found == symbolsById.constEnd() || found->name.isEmpty())
        return nullptr;
    return &found.value();
}

// The object type code of a block symbol's records.
int blockTypeCode(const QString& kind)
{
    return kind == QLatin1String("block") ? kBlockType : -1;
}

// Two menus of one name and revision scope are one: the revision name key.
QString menuMergeKey(const QString& name, const QString& scope)
{
    return scope + QChar(0x1F) + name;
}

// A list of names, each once, in the order they came. A short list is searched; a longer one has
// the set of its names beside it, so that a long list of long names is not searched for every name.
class UniqueNames
{
public:
    explicit UniqueNames(QStringList* list) : m_list(list) {}

    // Work units that appending a name of `length` characters takes at most: a comparison with
    // each of the few names listed first, or the name hashed and probed once the set stands beside
    // the list (each name listed is hashed once more when the set is made).
    static qint64 appendUnits(qsizetype length)
    {
        return kSearchedNames * DdLoadBudget::compareUnits(length) + 2 * length * DdLoadBudget::kUnitsPerCharacter
            + DdLoadBudget::kUnitsPerProbe;
    }

    void append(const QString& name)
    {
        if (m_list->size() < kSearchedNames) {
            if (!m_list->contains(name))
                m_list->append(name);
            return;
        }
        if (m_known.isEmpty())
            m_known = QSet<QString>(m_list->cbegin(), m_list->cend());
        const qsizetype before = m_known.size();
        m_known.insert(name);
        if (m_known.size() != before)
            m_list->append(name);
    }

private:
    static constexpr qsizetype kSearchedNames = 16;
    QStringList* m_list;
    QSet<QString> m_known;
};

// Appends the names that the list, whose names are `known`, lacks, in order. `known` is made from
// the list when it does not describe it (it holds each of the list's names once).
void appendNew(QStringList* list, QSet<QString>* known, const QStringList& names)
{
    if (names.isEmpty())
        return;
    if (known->size() != list->size())
        *known = QSet<QString>(list->cbegin(), list->cend());
    for (const QString& name : names) {
        if (known->contains(name))
            continue;
        known->insert(name);
        list->append(name);
    }
}

}  // namespace

void DdCatalog::loadMenus(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QString scope = ddRevisionScopeKey(revision);
    const DdReaderSymbols::Named menus = readerSymbols().named(data, scope, QStringLiteral("menu"));
    const QList<DdSymbol>& selected = menus.symbols;
    const DdSymbolsById symbolsById = readerSymbolsById(&scope);
    const bool severalScopes = readerSymbolsSpanSeveralScopes();
    const qsizetype size = data.size();

    // The menu records of the file: each from its head, and from its length field when that is
    // usable, up to its declared end or, without one, up to the next menu or METHOD head or the
    // tail after the name; then cut where the next menu record starts.
    QList<FoundRecord> found;
    DdRecordExtents extents;
    for (qsizetype k = 0; k < selected.size(); ++k) {
        const DdSymbol& symbol = selected.at(k);
        RecordPlace place;
        if (!findRecordPlace(data, menus, k, 0x03, &place))
            continue;
        const qsizetype nameEnd = place.nameEnd;
        const qsizetype h = place.head;
        FoundRecord record{&symbol, h, h, 0};
        const quint32 declared = h > 3 ? be32(data, int(h - 4)) : 0;
        if (h > 3 && declared >= kMinMenuLength && declared <= kMaxMenuLength && h + qsizetype(declared) <= size
            && h + qsizetype(declared) >= nameEnd) {
            record.start = h - 4;
            record.end = h + qsizetype(declared);
        } else {
            record.end = firstHeadBefore(data, nameEnd, qMin(nameEnd + kMenuTailWithoutLength, size), {0x03, 0x05});
        }
        extents.place(record.head, record.start);
        found.append(record);
    }
    extents.settle(size);

    const bool mergeIndexCurrent = m_menuMerge.covers(m_menus);
    // Room for the file's menus; across many files the list grows at least by half whenever it grows.
    if (m_menus.capacity() < m_menus.size() + found.size())
        m_menus.reserve(qMax(m_menus.size() + found.size(), m_menus.size() + m_menus.size() / 2));
    if (mergeIndexCurrent)
        m_menuMerge.follow(m_menus);
    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!extents.keeps(k))
            continue;
        const DdSymbol& symbol = *found.at(k).symbol;
        const QByteArray rec = ownBytes(data, found.at(k), extents.limit(k));

        DdMenu menu;
        menu.recordOffset = int(found.at(k).start);
        menu.recordLength = int(found.at(k).head + rec.size() - found.at(k).start);
        menu.name = symbol.name;
        menu.id = symbol.id;
        menu.revision = revision;
        menu.fileName = fileName;
        menu.annotation = symbol.annotation;

        MetIds listed;
        for (qsizetype i = 0; i + 2 < rec.size();) {
            uint v = 0;
            int c = 0;
            if (!itemReferenceAt(rec, i, kMenuItemTags, &v, &c)) {
                i += 1;
                continue;
            }
            // Each reference costs two probes; the items kept are charged with the record, and
            // the reader stops as soon as they could no longer be.
            const qint64 wouldKeep = DdLoadBudget::listBytes<DdMenu>(1) + DdLoadBudget::listBytes<DdMenuItem>(menu.items.size() + 1);
            if (!m_loadBudget.work(2 * DdLoadBudget::kUnitsPerProbe, DdLoadBudget::Kind::Probes)
                || !m_loadBudget.fits(wouldKeep)) {
                m_loadBudget.keep(wouldKeep, DdLoadBudget::Kind::Items);
                return;
            }
            if (v == menu.id || listed.contains(v)) {
                i += 1 + c;
                continue;
            }
            const DdSymbol* item = referencedSymbol(symbolsById, v);
            if (!item || !isItemKind(item->kind)) {
                i += 1;
                continue;
            }
            listed.insert(v);
            menu.items.append({item->kind, v, item->name});
            i += 1 + c;
            if (i < rec.size() && byteAt(rec, i) == kMenuItemContinuation)
                i += 1;
        }
        // The record and its items; their kinds and names are the symbols' texts.
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdMenu>(1), DdLoadBudget::Kind::Records)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<DdMenuItem>(menu.items.size()), DdLoadBudget::Kind::Items))
            return;

        const QString key = menuMergeKey(menu.name, scope);  // revisionNameKey(revision, menu.name)
        const int labelPosition = labelIndex.value(key, -1);
        if (labelPosition >= 0 && labelPosition < m_labels.size()) {
            menu.labelEn = m_labels.at(labelPosition).texts.value(QStringLiteral("en"));
            menu.labelZh = m_labels.at(labelPosition).texts.value(QStringLiteral("zh"));
        }
        const auto labelOrdinal = severalScopes ? variableLabelOrdinals.cend() : variableLabelOrdinals.constFind(key);
        if (labelOrdinal != variableLabelOrdinals.cend()) {
            const int ordinal = *labelOrdinal;
            const QString en = dictionaryIndex().text(QStringLiteral("en"), ordinal);
            const QString zh = dictionaryIndex().text(QStringLiteral("zh"), ordinal);
            if (menu.labelEn.isEmpty() && !en.isEmpty() && !isGridCellDictionaryText(en))
                menu.labelEn = en;
            if (menu.labelZh.isEmpty() && !zh.isEmpty() && !isGridCellDictionaryText(zh))
                menu.labelZh = zh;
        }

        // The same menu of the same revision scope from another file: the one with more items
        // stays, a tie goes to the later file.
        const QString& mergeKey = key;
        if (!m_menuMerge.covers(m_menus))
            m_menuMerge.build(m_menus, [](const DdMenu& m) { return menuMergeKey(m.name, ddRevisionScopeKey(m.revision)); });
        const qsizetype existing = m_menuMerge.first(mergeKey);
        if (existing < 0) {
            m_menuMerge.add(mergeKey, m_menus.size());
            m_menus.append(std::move(menu));
        } else if (menu.items.size() >= m_menus.at(existing).items.size()) {
            m_menus[existing] = std::move(menu);
        } else {
            continue;  // the menu kept is listed already
        }
        m_menuMerge.follow(m_menus);
        menuListings().menuChanged(m_menus, existing < 0 ? m_menus.size() - 1 : existing);
    }
}

void DdCatalog::loadEditDisplays(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QString scope = ddRevisionScopeKey(revision);
    const DdReaderSymbols::Named displays = readerSymbols().named(data, scope, QStringLiteral("edit-display"));
    const QList<DdSymbol>& selected = displays.symbols;
    const DdSymbolsById symbolsById = readerSymbolsById(nullptr);
    const qsizetype size = data.size();

    // Each record from its head up to the next head of an object or the tail after its name, then
    // cut where the next edit display record starts.
    QList<FoundRecord> found;
    DdRecordExtents extents;
    for (qsizetype k = 0; k < selected.size(); ++k) {
        const DdSymbol& symbol = selected.at(k);
        RecordPlace place;
        if (!findRecordPlace(data, displays, k, 0x04, &place))
            continue;
        const qsizetype nameEnd = place.nameEnd;
        const qsizetype end = firstHeadBefore(data, nameEnd, qMin(nameEnd + kEditDisplayTail, size),
                                              {0x03, 0x05, 0x04, 0x01, 0x02});
        extents.place(place.head, place.head);
        found.append({&symbol, place.head, place.head, end});
    }
    extents.settle(size);

    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!extents.keeps(k))
            continue;
        const DdSymbol& symbol = *found.at(k).symbol;
        const qsizetype h = found.at(k).head;
        const QByteArray rec = ownBytes(data, found.at(k), extents.limit(k));

        DdEditDisplay display;
        display.name = symbol.name;
        display.id = symbol.id;
        display.revision = revision;
        display.fileName = fileName;
        display.recordOffset = int(h);

        MetIds met;
        UniqueNames memberNames(&display.memberNames);
        UniqueNames collectionNames(&display.collectionNames);
        for (qsizetype i = 0; i + 2 < rec.size();) {
            uint v = 0;
            int c = 0;
            if (!itemReferenceAt(rec, i, kEditDisplayItemTags, &v, &c)) {
                i += 1;
                continue;
            }
            if (!m_loadBudget.work(2 * DdLoadBudget::kUnitsPerProbe, DdLoadBudget::Kind::Probes))
                return;
            if (v == display.id || met.contains(v)) {
                i += 1 + c;
                continue;
            }
            const DdSymbol* item = referencedSymbol(symbolsById, v);
            if (!item) {
                i += 1;
                continue;
            }
            met.insert(v);
            // The names already listed are compared with the new one, or it is looked up among them.
            if (!m_loadBudget.work(UniqueNames::appendUnits(item->name.size()), DdLoadBudget::Kind::Comparisons))
                return;
            const quint8 tag = byteAt(rec, i);
            if (tag == 0x04 || item->kind == QLatin1String("member"))
                memberNames.append(item->name);
            else if (item->kind == QLatin1String("collection"))
                collectionNames.append(item->name);
            else if (tag == 0x02 || item->kind == QLatin1String("array"))
                collectionNames.append(item->name);
            else if (item->kind == QLatin1String("variable"))
                memberNames.append(item->name);
            i += 1 + c;
        }
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdEditDisplay>(1), DdLoadBudget::Kind::Records)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<QString>(display.memberNames.size() + display.collectionNames.size()),
                                  DdLoadBudget::Kind::Names))
            return;

        const int labelPosition = labelIndex.value(display.name, -1);
        if (labelPosition >= 0 && labelPosition < m_labels.size()) {
            display.labelEn = m_labels.at(labelPosition).texts.value(QStringLiteral("en"));
            display.labelZh = m_labels.at(labelPosition).texts.value(QStringLiteral("zh"));
        }

        // One record per name across files and revisions: the later file's place, the union of
        // the names.
        if (!m_editDisplayMerge.covers(m_editDisplays)) {
            m_editDisplayMerge.build(m_editDisplays, [](const DdEditDisplay& d) { return d.name; });
            m_editDisplayMergeNames.clear();
        }
        const qsizetype position = m_editDisplayMerge.first(display.name);
        if (position < 0) {
            m_editDisplayMerge.add(display.name, m_editDisplays.size());
            m_editDisplays.append(display);
        } else {
            DdEditDisplay& existing = m_editDisplays[position];
            existing.id = display.id;
            existing.revision = display.revision;
            existing.fileName = display.fileName;
            existing.recordOffset = display.recordOffset;
            EditDisplayNames& names = m_editDisplayMergeNames[existing.name];
            appendNew(&existing.memberNames, &names.members, display.memberNames);
            appendNew(&existing.collectionNames, &names.collections, display.collectionNames);
            if (existing.labelEn.isEmpty())
                existing.labelEn = display.labelEn;
            if (existing.labelZh.isEmpty())
                existing.labelZh = display.labelZh;
        }
        m_editDisplayMerge.follow(m_editDisplays);
    }
}

void DdCatalog::loadBlocks(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const DdReaderSymbols::Headed blocks = readerSymbols().withHeads(data, revision, blockTypeCode);
    const QList<DdSymbol>& selected = blocks.symbols;
    const DdSymbolsById symbolsById = readerSymbolsById(nullptr);
    const qsizetype size = data.size();
    const DdObjectHeadIndex& blockHeads = blocks.heads;

    // Each record from its head up to its reach or the next block head that stands for a block,
    // then cut where the next block record starts: block symbols of one id share one record, which
    // the first of them takes.
    QList<FoundRecord> found;
    DdRecordExtents extents;
    for (const DdSymbol& symbol : selected) {
        const qsizetype f = blockHeads.first(kBlockType, symbol.id);
        if (f < 0)
            continue;
        qsizetype end = qMin(f + kBlockReach, size);
        // The next block head ends the record when what follows it reads as a known id or as
        // one that no small number can be.
        const qsizetype x = firstHeadBefore(data, f + 6, end, {kBlockType});
        if (x < end && x > f + 6 && x + 6 <= size) {
            const quint32 nextId = be32(data, int(x + 2));
            if (symbolsById.contains(nextId) || (byteAt(data, x + 2) & 0x80) != 0)
                end = qMin(end, x);
        }
        extents.place(f, f);
        found.append({&symbol, f, f, end});
    }
    extents.settle(size);

    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!extents.keeps(k))
            continue;
        const DdSymbol& symbol = *found.at(k).symbol;
        const qsizetype f = found.at(k).head;
        const QByteArray rec = ownBytes(data, found.at(k), extents.limit(k));

        DdBlock block;
        block.name = symbol.name;
        block.id = symbol.id;
        block.revision = revision;
        block.fileName = fileName;
        block.recordOffset = int(f);
        block.recordLength = int(rec.size());

        MetIds listed;
        UniqueNames menuNames(&block.menuNames);
        UniqueNames methodNames(&block.methodNames);
        UniqueNames commandNames(&block.commandNames);
        UniqueNames variableNames(&block.variableNames);
        UniqueNames collectionNames(&block.collectionNames);
        UniqueNames editDisplayNames(&block.editDisplayNames);
        for (qsizetype p = 6; p + 2 < rec.size();) {
            uint v = 0;
            int c = 0;
            if (!itemReferenceAt(rec, p, kBlockItemTags, &v, &c)) {
                p += 1;
                continue;
            }
            // Two probes; the items kept are charged with the record, and the reader stops as soon
            // as they could no longer be.
            const qint64 wouldKeep = DdLoadBudget::listBytes<DdBlock>(1) + DdLoadBudget::listBytes<DdBlockItem>(block.items.size() + 1);
            if (!m_loadBudget.work(2 * DdLoadBudget::kUnitsPerProbe, DdLoadBudget::Kind::Probes)
                || !m_loadBudget.fits(wouldKeep)) {
                m_loadBudget.keep(wouldKeep, DdLoadBudget::Kind::Items);
                return;
            }
            if (v == block.id || listed.contains(v)) {
                p += 1 + c;
                continue;
            }
            const DdSymbol* item = referencedSymbol(symbolsById, v);
            if (!item || !isItemKind(item->kind)) {
                p += 1;
                continue;
            }
            listed.insert(v);
            if (!m_loadBudget.work(UniqueNames::appendUnits(item->name.size()), DdLoadBudget::Kind::Comparisons))
                return;
            DdBlockItem entry;
            entry.kind = item->kind;
            entry.id = v;
            entry.name = item->name;
            entry.tag = byteAt(rec, p);
            block.items.append(entry);
            const QString& kind = item->kind;
            if (kind == QLatin1String("menu"))
                menuNames.append(item->name);
            else if (kind == QLatin1String("method"))
                methodNames.append(item->name);
            else if (kind == QLatin1String("command"))
                commandNames.append(item->name);
            else if (kind == QLatin1String("variable"))
                variableNames.append(item->name);
            else if (kind == QLatin1String("collection") || kind == QLatin1String("array"))
                collectionNames.append(item->name);
            else if (kind == QLatin1String("edit-display"))
                editDisplayNames.append(item->name);
            p += 1 + c;
        }
        if (block.items.isEmpty())
            continue;
        qsizetype names = 0;
        for (const QStringList* list : {&block.menuNames, &block.methodNames, &block.commandNames, &block.variableNames,
                                        &block.collectionNames, &block.editDisplayNames})
            names += list->size();
        // The record, its items and its lists of names; the names are the symbols' texts.
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdBlock>(1), DdLoadBudget::Kind::Records)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<DdBlockItem>(block.items.size()), DdLoadBudget::Kind::Items)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<QString>(names), DdLoadBudget::Kind::Names))
            return;

        if (!m_blockMerge.covers(m_blocks))
            m_blockMerge.build(m_blocks, [](const DdBlock& b) { return b.name; });
        const qsizetype existing = m_blockMerge.first(block.name);
        if (existing < 0) {
            m_blockMerge.add(block.name, m_blocks.size());
            m_blocks.append(block);
        } else if (block.items.size() >= m_blocks.at(existing).items.size()) {
            m_blocks[existing] = block;
        }
        m_blockMerge.follow(m_blocks);
    }
}
