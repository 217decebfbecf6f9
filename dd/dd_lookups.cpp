// Lookups of one record by name or id, with or without a revision; the menu index; the summary
// line; and the dictionary text that a METHOD means by its text number.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QFileInfo>
#include <QSet>

#include <functional>

using namespace dd_internal;

namespace {

// Visits the records of the list whose key is `key`, in list order, until `visit` answers false:
// through the index while it describes the list, else by walking the list with `matches`.
template <typename T, typename Key, typename Matches, typename Visit>
void forEachMatch(const QList<T>& list, const DdPositionIndex<Key>& index, const Key& key, Matches matches,
                  Visit visit)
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

// The first record of the name whose revision has the scope key of `revision`.
template <typename T>
T firstInScope(const QList<T>& list, const DdPositionIndex<QString>& index, const QString& name,
               const QString& revision)
{
    const QString scope = ddRevisionScopeKey(revision);
    const T* found = nullptr;
    forEachNamed<T>(list, index, name, [&](const T& record) {
        if (ddRevisionScopeKey(record.revision) != scope)
            return true;
        found = &record;
        return false;
    });
    return found ? *found : T();
}

// The first record that `replaces` lets no later one replace.
template <typename T, typename Key, typename Matches, typename Replaces>
T chosenMatch(const QList<T>& list, const DdPositionIndex<Key>& index, const Key& key, Matches matches,
              Replaces replaces)
{
    const T* chosen = nullptr;
    forEachMatch(list, index, key, matches, [&](const T& record) {
        if (!chosen || replaces(record, *chosen))
            chosen = &record;
        return true;
    });
    return chosen ? *chosen : T();
}

// The first match, replaced by a later match of a newer revision.
template <typename T, typename Key, typename Matches>
T newestMatch(const QList<T>& list, const DdPositionIndex<Key>& index, const Key& key, Matches matches)
{
    return chosenMatch(list, index, key, matches, [](const T& later, const T& current) {
        return revisionKeyIsNewer(later.revision, current.revision);
    });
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
    return firstInScope(m_menus, m_menuPositionsByName, name, revision);
}

void DdCatalog::buildLookupIndexes()
{
    const auto nameOf = [](const auto& record) { return record.name; };
    m_objectPositionsByName.build(m_objects, nameOf);
    m_objectPositionsById.build(m_objects, [](const DdObject& object) { return object.id; });
    m_menuPositionsByName.build(m_menus, nameOf);
    m_shapePositionsByName.build(m_shapes, nameOf);
    m_methodPositionsByName.build(m_methods, nameOf);
    m_blockPositionsByName.build(m_blocks, nameOf);
    m_collectionPositionsByName.build(m_collections, nameOf);
    m_editDisplayPositionsByName.build(m_editDisplays, nameOf);
}

DdObject DdCatalog::objectByName(const QString& name) const
{
    return newestMatch(m_objects, m_objectPositionsByName, name, [&name](const DdObject& o) { return o.name == name; });
}

DdObject DdCatalog::objectByName(const QString& name, const QString& revision) const
{
    return firstInScope(m_objects, m_objectPositionsByName, name, revision);
}

DdObject DdCatalog::objectById(uint id) const
{
    return newestMatch(m_objects, m_objectPositionsById, id, [id](const DdObject& o) { return o.id == id; });
}

DdObject DdCatalog::objectById(uint id, const QString& revision) const
{
    const QString scope = ddRevisionScopeKey(revision);
    const DdObject* found = nullptr;
    forEachMatch(m_objects, m_objectPositionsById, id, [id](const DdObject& o) { return o.id == id; },
                 [&](const DdObject& object) {
                     if (ddRevisionScopeKey(object.revision) != scope)
                         return true;
                     found = &object;
                     return false;
                 });
    return found ? *found : DdObject();
}

DdShape DdCatalog::shapeByName(const QString& name) const
{
    return chosenMatch(m_shapes, m_shapePositionsByName, name, [&name](const DdShape& s) { return s.name == name; },
                       shapeReplaces);
}

DdShape DdCatalog::shapeByName(const QString& name, const QString& revision) const
{
    return firstInScope(m_shapes, m_shapePositionsByName, name, revision);
}

DdMethod DdCatalog::methodByName(const QString& name) const
{
    return chosenMatch(m_methods, m_methodPositionsByName, name, [&name](const DdMethod& m) { return m.name == name; },
                       [](const DdMethod& later, const DdMethod& current) {
                           return later.body.size() > current.body.size()
                                  || (later.body.size() == current.body.size()
                                      && revisionKeyIsNewer(later.revision, current.revision));
                       });
}

DdMethod DdCatalog::methodByName(const QString& name, const QString& revision) const
{
    return firstInScope(m_methods, m_methodPositionsByName, name, revision);
}

DdBlock DdCatalog::blockByName(const QString& name) const
{
    return chosenMatch(m_blocks, m_blockPositionsByName, name, [&name](const DdBlock& b) { return b.name == name; },
                       [](const DdBlock& later, const DdBlock& current) {
                           return later.items.size() > current.items.size();
                       });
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

QString DdCatalog::dictionaryTextForMethod(const DdMethod& method, int ordinal) const
{
    if (ordinal < 0 || method.name.isEmpty())
        return QString();

    // How many revisions the package describes.
    QSet<QString> scopes;
    for (const DdSymbol& symbol : m_symbols) {
        if (!symbol.revision.isEmpty())
            scopes.insert(ddRevisionScopeKey(symbol.revision));
    }
    for (const DdMethod& m : m_methods) {
        if (!m.revision.isEmpty())
            scopes.insert(ddRevisionScopeKey(m.revision));
    }
    for (const DdBinaryHeader& header : m_binaryHeaders) {
        if (header.valid)
            scopes.insert(ddRevisionScopeKey(
                QStringLiteral("%1/%2").arg(header.deviceRevision).arg(header.ddRevision)));
    }
    const bool severalScopes = scopes.size() > 1;

    const QString methodScope = ddRevisionScopeKey(method.revision);
    const QString methodBase = QFileInfo(method.fileName).completeBaseName();
    const QString methodSuffix = QFileInfo(method.fileName).suffix();

    QList<const DdDictionaryString*> general;
    QList<const DdDictionaryString*> sameFile;
    for (const DdDictionaryString& s : m_dictionaryStrings) {
        if (s.ordinal != ordinal || s.text.trimmed().isEmpty())
            continue;
        const bool fromSameFile = !methodBase.isEmpty()
            && QFileInfo(s.fileName).completeBaseName().compare(methodBase, Qt::CaseInsensitive) == 0;
        if (!method.revision.isEmpty() && !s.revision.isEmpty()
            && ddRevisionScopeKey(s.revision) != methodScope)
            continue;
        if (!fromSameFile && (severalScopes || method.revision.isEmpty()))
            continue;
        general.append(&s);
        if (fromSameFile)
            sameFile.append(&s);
    }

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
