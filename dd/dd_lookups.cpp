// Lookups of one record by name or id, with or without a revision; the menu index; the summary
// line; and the dictionary text that a METHOD means by its text number.

#include "dd_catalog.h"
#include "dd_revision_keys.h"

#include <QFileInfo>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

using namespace dd_internal;

namespace {

// An entry of a lookup index by key: its slot in the table, and its next position; of one by
// scope and key the same; of a choice among the records of a key, the position chosen.
constexpr qint64 kLookupEntryBytes = DdLoadBudget::hashBytes<QString, qsizetype>(1) + qint64(sizeof(qsizetype));
template <typename Key>
constexpr qint64 kScopedEntryBytes =
    DdLoadBudget::hashBytes<std::pair<QString, Key>, qsizetype>(1) + qint64(sizeof(qsizetype));
constexpr qint64 kChoiceEntryBytes = DdLoadBudget::listBytes<qsizetype>(1);

// Visits the records of the list whose key is `key`, in list order, until `visit` answers false:
// through the index while it describes the list, else by walking the list with `matches`.
template <typename T, typename Index, typename Key, typename Matches, typename Visit>
void forEachMatch(const QList<T>& list, const Index& index, const Key& key, Matches matches, Visit visit)
{
    if (index.covers(list)) {
        for (qsizetype position = index.first(key); position >= 0; position = index.next(position)) {
            if (!visit(list.at(position)))
                return;
        }
        return;
    }
    for (const T& record : list) {
        if (matches(record) && !visit(record))
            return;
    }
}

template <typename T>
void forEachNamed(const QList<T>& list, const DdPositionIndex<QString>& index, const QString& name,
                  const std::function<bool(const T&)>& visit)
{
    forEachMatch(list, index, name, [&name](const T& record) { return record.name == name; }, visit);
}

// The first record of the key (a name or an id) whose revision has the scope key of `revision`:
// through the index by scope and key while both it and the index by key describe the list, else
// among the records of the key, visited by `forEachOfKey`.
template <typename T, typename Key, typename ForEachOfKey>
T firstInScope(const QList<T>& list, const DdScopedPositionIndex<Key>& scopedIndex, const DdPositionIndex<Key>& index,
               const Key& key, const QString& revision, ForEachOfKey forEachOfKey)
{
    const QString scope = ddRevisionScopeKey(revision);
    if (scopedIndex.covers(list) && index.covers(list)) {
        const qsizetype position = scopedIndex.first(scope, key, index);
        return position >= 0 ? list.at(position) : T();
    }
    const T* found = nullptr;
    forEachOfKey([&](const T& record) {
        if (ddRevisionScopeKey(record.revision) != scope)
            return true;
        found = &record;
        return false;
    });
    return found ? *found : T();
}

template <typename T>
T firstNamedInScope(const QList<T>& list, const DdPositionIndex<QString>& index,
                    const DdScopedPositionIndex<QString>& scopedIndex, const QString& name, const QString& revision)
{
    return firstInScope(list, scopedIndex, index, name, revision, [&](const std::function<bool(const T&)>& visit) {
        forEachNamed<T>(list, index, name, visit);
    });
}

// Builds the index of a list by the scope key of each record's revision and the record's key.
// Consecutive records mostly share one revision text: its scope key is made once for the run.
template <typename T, typename Key, typename KeyOf>
void buildScopedIndex(DdScopedPositionIndex<Key>* index, const QList<T>& list, KeyOf keyOf, DdLoadBudget* budget)
{
    const QChar* lastRevision = nullptr;
    qsizetype lastRevisionSize = -1;
    QString lastScope;
    const auto scopeOf = [&](const T& record) -> const QString& {
        if (record.revision.constData() != lastRevision || record.revision.size() != lastRevisionSize) {
            lastScope = ddRevisionScopeKey(record.revision);
            lastRevision = record.revision.constData();
            lastRevisionSize = record.revision.size();
        }
        return lastScope;
    };
    index->build(list, scopeOf, keyOf, [budget](qsizetype entries) {
        return budget->work(
            entries * (DdLoadBudget::kUnitsPerIndexEntry + DdLoadBudget::kUnitsPerKeptByte * kScopedEntryBytes<Key>),
            DdLoadBudget::Kind::Probes);
    });
}

// The first record that `replaces` lets no later one replace: the one the choice index holds
// while it describes the list, else the one a walk over the records of the key finds.
template <typename T, typename Key, typename Matches, typename Replaces>
T chosenMatch(const QList<T>& list, const DdChoiceIndex<Key>& choice, const DdPositionIndex<Key>& index,
              const Key& key, Matches matches, Replaces replaces)
{
    if (choice.covers(list) && index.covers(list)) {
        const qsizetype position = choice.chosen(index, key);
        return position >= 0 ? list.at(position) : T();
    }
    const T* chosen = nullptr;
    forEachMatch(list, index, key, matches, [&](const T& record) {
        if (!chosen || replaces(record, *chosen))
            chosen = &record;
        return true;
    });
    return chosen ? *chosen : T();
}

// A later record of a newer revision replaces the choice.
template <typename T>
bool newerReplaces(const T& later, const T& current)
{
    return revisionKeyIsNewer(later.revision, current.revision);
}

// A later METHOD with a longer body, or one as long of a newer revision, replaces the choice.
bool methodReplaces(const DdMethod& later, const DdMethod& current)
{
    return later.body.size() > current.body.size()
           || (later.body.size() == current.body.size() && revisionKeyIsNewer(later.revision, current.revision));
}

// A later block with more items replaces the choice.
bool blockReplaces(const DdBlock& later, const DdBlock& current)
{
    return later.items.size() > current.items.size();
}

bool hasRange(const DdShape& shape)
{
    return shape.hasMinValue || shape.hasMaxValue;
}

// Whether a later shape of the same name replaces the current choice.
bool shapeReplaces(const DdShape& candidate, const DdShape& current)
{
    if (candidate.attributes.size() > current.attributes.size())
        return true;
    const bool candidateRange = hasRange(candidate);
    const bool currentRange = hasRange(current);
    if (candidateRange && !currentRange)
        return true;
    const bool newer = revisionKeyIsNewer(candidate.revision, current.revision);
    if (!candidateRange && !currentRange)
        return newer;
    if (candidateRange && currentRange)
        return newer && !candidate.attributes.isEmpty();
    return false;
}

// The one text that the candidates of a language prefix agree on; empty when none or several.
QString uniqueText(const QList<const DdDictionaryString*>& candidates, const QString& prefix)
{
    const QString folded = prefix.toCaseFolded();
    QSet<QString> texts;
    for (const DdDictionaryString* s : candidates) {
        if (s->language.toCaseFolded().startsWith(folded))
            texts.insert(s->text.trimmed());
    }
    return texts.size() == 1 ? *texts.cbegin() : QString();
}

bool hasSuffix(const QString& fileName, const QString& suffix)
{
    return QFileInfo(fileName).suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Menu index
// ---------------------------------------------------------------------------------------------

void DdCatalog::buildMenuIndex()
{
    menuIndex.clear();
    for (int i = 0; i < m_menus.size(); ++i) {
        const DdMenu& menu = m_menus.at(i);
        const auto known = menuIndex.find(menu.name);
        if (known == menuIndex.end()) {
            menuIndex.insert(menu.name, i);
            continue;
        }
        const DdMenu& indexed = m_menus.at(*known);
        if (menu.items.size() > indexed.items.size()
            || (menu.items.size() == indexed.items.size()
                && revisionKeyIsNewer(menu.revision, indexed.revision)))
            *known = i;
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------

DdMenu DdCatalog::menuByName(const QString& name) const
{
    const auto it = menuIndex.constFind(name);
    if (it == menuIndex.cend() || *it < 0 || *it >= m_menus.size())
        return DdMenu();
    return m_menus.at(*it);
}

DdMenu DdCatalog::menuByName(const QString& name, const QString& revision) const
{
    return firstNamedInScope(m_menus, m_menuPositionsByName, m_menuPositionsByScopedName, name, revision);
}

void DdCatalog::buildLookupIndexes()
{
    // Each record takes an entry in every index of its list by key, and in the choice of its list
    // when there is one; both are charged before the tables are built. The tables by scope and
    // key, which only lists of several scopes need, are charged as they are built. An entry's
    // bytes, a fixed share of the record it indexes, go with the record's charge: only the work
    // of making it, its bytes written included, is charged here.
    const qint64 entries = qint64(2) * m_objects.size() + m_menus.size() + m_shapes.size() + m_methods.size()
                           + m_blocks.size() + m_collections.size() + m_editDisplays.size()
                           + m_dictionaryStrings.records().size();
    const qint64 choices = qint64(2) * m_objects.size() + m_shapes.size() + m_methods.size() + m_blocks.size();
    const qint64 units = entries * (DdLoadBudget::kUnitsPerIndexEntry + DdLoadBudget::kUnitsPerKeptByte * kLookupEntryBytes)
                         + choices * (DdLoadBudget::kUnitsPerProbe + DdLoadBudget::kUnitsPerKeptByte * kChoiceEntryBytes);
    if (!m_loadBudget.work(units, DdLoadBudget::Kind::Probes))
        return;
    const auto nameOf = [](const auto& record) { return record.name; };
    const auto idOf = [](const DdObject& object) { return object.id; };
    m_objectPositionsByName.build(m_objects, nameOf);
    m_objectPositionsById.build(m_objects, idOf);
    m_menuPositionsByName.build(m_menus, nameOf);
    m_shapePositionsByName.build(m_shapes, nameOf);
    m_methodPositionsByName.build(m_methods, nameOf);
    m_blockPositionsByName.build(m_blocks, nameOf);
    m_collectionPositionsByName.build(m_collections, nameOf);
    m_editDisplayPositionsByName.build(m_editDisplays, nameOf);
    buildScopedIndex(&m_objectPositionsByScopedName, m_objects, nameOf, &m_loadBudget);
    buildScopedIndex(&m_objectPositionsByScopedId, m_objects, idOf, &m_loadBudget);
    buildScopedIndex(&m_menuPositionsByScopedName, m_menus, nameOf, &m_loadBudget);
    buildScopedIndex(&m_shapePositionsByScopedName, m_shapes, nameOf, &m_loadBudget);
    buildScopedIndex(&m_methodPositionsByScopedName, m_methods, nameOf, &m_loadBudget);
    m_dictionaryPositionsByOrdinal.build(m_dictionaryStrings.records(),
                                         [](const DdDictionaryTexts::Record& s) { return s.ordinal; });
    m_objectChoiceByName.build(m_objects, m_objectPositionsByName, newerReplaces<DdObject>);
    m_objectChoiceById.build(m_objects, m_objectPositionsById, newerReplaces<DdObject>);
    m_shapeChoiceByName.build(m_shapes, m_shapePositionsByName, shapeReplaces);
    m_methodChoiceByName.build(m_methods, m_methodPositionsByName, methodReplaces);
    m_blockChoiceByName.build(m_blocks, m_blockPositionsByName, blockReplaces);
    m_severalScopesSymbols = DdListMark();  // worked out anew below
    m_severalRevisionScopes = spansSeveralRevisionScopes();
    m_severalScopesSymbols = DdListMark::of(m_symbols);
    m_severalScopesMethods = DdListMark::of(m_methods);
    m_severalScopesHeaders = DdListMark::of(m_binaryHeaders);
}

DdObject DdCatalog::objectByName(const QString& name) const
{
    return chosenMatch(m_objects, m_objectChoiceByName, m_objectPositionsByName, name,
                       [&name](const DdObject& o) { return o.name == name; }, newerReplaces<DdObject>);
}

DdObject DdCatalog::objectByName(const QString& name, const QString& revision) const
{
    return firstNamedInScope(m_objects, m_objectPositionsByName, m_objectPositionsByScopedName, name, revision);
}

DdObject DdCatalog::objectById(uint id) const
{
    return chosenMatch(m_objects, m_objectChoiceById, m_objectPositionsById, id,
                       [id](const DdObject& o) { return o.id == id; }, newerReplaces<DdObject>);
}

DdObject DdCatalog::objectById(uint id, const QString& revision) const
{
    return firstInScope(m_objects, m_objectPositionsByScopedId, m_objectPositionsById, id, revision,
                        [&](const std::function<bool(const DdObject&)>& visit) {
                            forEachMatch(m_objects, m_objectPositionsById, id,
                                         [id](const DdObject& o) { return o.id == id; }, visit);
                        });
}

DdShape DdCatalog::shapeByName(const QString& name) const
{
    return chosenMatch(m_shapes, m_shapeChoiceByName, m_shapePositionsByName, name,
                       [&name](const DdShape& s) { return s.name == name; }, shapeReplaces);
}

DdShape DdCatalog::shapeByName(const QString& name, const QString& revision) const
{
    return firstNamedInScope(m_shapes, m_shapePositionsByName, m_shapePositionsByScopedName, name, revision);
}

DdMethod DdCatalog::methodByName(const QString& name) const
{
    return chosenMatch(m_methods, m_methodChoiceByName, m_methodPositionsByName, name,
                       [&name](const DdMethod& m) { return m.name == name; }, methodReplaces);
}

DdMethod DdCatalog::methodByName(const QString& name, const QString& revision) const
{
    return firstNamedInScope(m_methods, m_methodPositionsByName, m_methodPositionsByScopedName, name, revision);
}

DdBlock DdCatalog::blockByName(const QString& name) const
{
    return chosenMatch(m_blocks, m_blockChoiceByName, m_blockPositionsByName, name,
                       [&name](const DdBlock& b) { return b.name == name; }, blockReplaces);
}

DdCollection DdCatalog::collectionByName(const QString& name) const
{
    const DdCollection* found = nullptr;
    forEachNamed<DdCollection>(m_collections, m_collectionPositionsByName, name, [&](const DdCollection& collection) {
        found = &collection;
        return false;
    });
    return found ? *found : DdCollection();
}

DdEditDisplay DdCatalog::editDisplayByName(const QString& name) const
{
    const DdEditDisplay* found = nullptr;
    forEachNamed<DdEditDisplay>(m_editDisplays, m_editDisplayPositionsByName, name,
                                [&](const DdEditDisplay& display) {
                                    found = &display;
                                    return false;
                                });
    return found ? *found : DdEditDisplay();
}

// ---------------------------------------------------------------------------------------------
// Summary line
// ---------------------------------------------------------------------------------------------

QString DdCatalog::summaryText() const
{
    qint64 bytes = 0;
    for (const DdFileInfo& file : m_files)
        bytes += file.size;
    return QStringLiteral("%1 files | %2 symbols | %3 objects | %4 commands | %5 menus | %6 methods | "
                          "%7 collections | %8 edit-displays | %9 blocks | %10 ui-objects | %11 shapes | "
                          "%12 impl | %13 strings | %14 labels | %15 KB")
        .arg(m_files.size())
        .arg(m_symbols.size())
        .arg(m_objects.size())
        .arg(commandObjects().size())
        .arg(m_menus.size())
        .arg(m_methods.size())
        .arg(m_collections.size())
        .arg(m_editDisplays.size())
        .arg(m_blocks.size())
        .arg(m_uiObjects.size())
        .arg(m_shapes.size())
        .arg(m_implementations.size())
        .arg(m_dictionaryStrings.size())
        .arg(m_labels.size())
        .arg(bytes / 1024);
}

// ---------------------------------------------------------------------------------------------
// Dictionary text of a METHOD
// ---------------------------------------------------------------------------------------------

// Whether the symbols, METHODs and valid file headers name more than one revision scope: the
// answer the last index build worked out while the lists are still those, else worked out now.
bool DdCatalog::spansSeveralRevisionScopes() const
{
    if (m_severalScopesSymbols == DdListMark::of(m_symbols) && m_severalScopesMethods == DdListMark::of(m_methods)
        && m_severalScopesHeaders == DdListMark::of(m_binaryHeaders))
        return m_severalRevisionScopes;
    // The walk ends at the second scope it meets.
    std::optional<QString> first;
    const auto another = [&first](const QString& revision) {
        const QString scope = ddRevisionScopeKey(revision);
        if (!first)
            first = scope;
        return *first != scope;
    };
    for (const DdSymbol& symbol : m_symbols) {
        if (!symbol.revision.isEmpty() && another(symbol.revision))
            return true;
    }
    for (const DdMethod& m : m_methods) {
        if (!m.revision.isEmpty() && another(m.revision))
            return true;
    }
    for (const DdBinaryHeader& header : m_binaryHeaders) {
        if (header.valid && another(QStringLiteral("%1/%2").arg(header.deviceRevision).arg(header.ddRevision)))
            return true;
    }
    return false;
}

QString DdCatalog::dictionaryTextForMethod(const DdMethod& method, int ordinal) const
{
    if (ordinal < 0 || method.name.isEmpty())
        return QString();

    // How many revisions the package describes.
    const bool severalScopes = spansSeveralRevisionScopes();

    const QString methodScope = ddRevisionScopeKey(method.revision);
    const QString methodBase = QFileInfo(method.fileName).completeBaseName();
    const QString methodSuffix = QFileInfo(method.fileName).suffix();

    QList<const DdDictionaryString*> general;
    QList<const DdDictionaryString*> sameFile;
    const auto consider = [&](const DdDictionaryString& s) {
        if (s.text.trimmed().isEmpty())
            return true;
        const bool fromSameFile = !methodBase.isEmpty()
            && QFileInfo(s.fileName).completeBaseName().compare(methodBase, Qt::CaseInsensitive) == 0;
        if (!method.revision.isEmpty() && !s.revision.isEmpty()
            && ddRevisionScopeKey(s.revision) != methodScope)
            return true;
        if (!fromSameFile && (severalScopes || method.revision.isEmpty()))
            return true;
        general.append(&s);
        if (fromSameFile)
            sameFile.append(&s);
        return true;
    };
    // Only the texts of the ordinal are looked at.
    const QList<DdDictionaryTexts::Record>& records = m_dictionaryStrings.records();
    QList<DdDictionaryString> ofOrdinal;
    forEachMatch(records, m_dictionaryPositionsByOrdinal, ordinal,
                 [ordinal](const DdDictionaryTexts::Record& s) { return s.ordinal == ordinal; },
                 [&](const DdDictionaryTexts::Record& s) {
                     ofOrdinal.append(m_dictionaryStrings.at(&s - records.constData()));
                     return true;
                 });
    for (const DdDictionaryString& s : std::as_const(ofOrdinal))
        consider(s);

    QList<const DdDictionaryString*> candidates = general;
    if (!sameFile.isEmpty()) {
        candidates = sameFile;
        QList<const DdDictionaryString*> narrowed;
        for (const DdDictionaryString* s : std::as_const(sameFile)) {
            if (hasSuffix(s->fileName, QStringLiteral("aot")))
                narrowed.append(s);
        }
        if (narrowed.isEmpty() && !methodSuffix.isEmpty()) {
            for (const DdDictionaryString* s : std::as_const(sameFile)) {
                if (hasSuffix(s->fileName, methodSuffix))
                    narrowed.append(s);
            }
        }
        if (!narrowed.isEmpty())
            candidates = narrowed;
    }

    for (const QString& prefix : {QStringLiteral("zh"), QStringLiteral("en"), QString()}) {
        const QString text = uniqueText(candidates, prefix);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}
