// Lookups of one record by name or id, with or without a revision; the menu index; the summary
// line; and the dictionary text that a METHOD means by its text number.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QFileInfo>
#include <QSet>

using namespace dd_internal;

namespace {

// The first record of the list whose name matches and whose revision has the given scope key.
template <typename T>
T firstInScope(const QList<T>& list, const QString& name, const QString& revision)
{
    const QString scope = ddRevisionScopeKey(revision);
    for (const T& record : list) {
        if (record.name == name && ddRevisionScopeKey(record.revision) == scope)
            return record;
    }
    return T();
}

// The first match, replaced by a later match of a newer revision.
template <typename T, typename Match>
T newestMatch(const QList<T>& list, Match matches)
{
    const T* chosen = nullptr;
    for (const T& record : list) {
        if (!matches(record))
            continue;
        if (!chosen || revisionKeyIsNewer(record.revision, chosen->revision))
            chosen = &record;
    }
    return chosen ? *chosen : T();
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
    return firstInScope(m_menus, name, revision);
}

DdObject DdCatalog::objectByName(const QString& name) const
{
    return newestMatch(m_objects, [&name](const DdObject& o) { return o.name == name; });
}

DdObject DdCatalog::objectByName(const QString& name, const QString& revision) const
{
    return firstInScope(m_objects, name, revision);
}

DdObject DdCatalog::objectById(uint id) const
{
    return newestMatch(m_objects, [id](const DdObject& o) { return o.id == id; });
}

DdObject DdCatalog::objectById(uint id, const QString& revision) const
{
    const QString scope = ddRevisionScopeKey(revision);
    for (const DdObject& object : m_objects) {
        if (object.id == id && ddRevisionScopeKey(object.revision) == scope)
            return object;
    }
    return DdObject();
}

DdShape DdCatalog::shapeByName(const QString& name) const
{
    const DdShape* chosen = nullptr;
    for (const DdShape& shape : m_shapes) {
        if (shape.name != name)
            continue;
        if (!chosen || shapeReplaces(shape, *chosen))
            chosen = &shape;
    }
    return chosen ? *chosen : DdShape();
}

DdShape DdCatalog::shapeByName(const QString& name, const QString& revision) const
{
    return firstInScope(m_shapes, name, revision);
}

DdMethod DdCatalog::methodByName(const QString& name) const
{
    const DdMethod* chosen = nullptr;
    for (const DdMethod& method : m_methods) {
        if (method.name != name)
            continue;
        if (!chosen || method.body.size() > chosen->body.size()
            || (method.body.size() == chosen->body.size()
                && revisionKeyIsNewer(method.revision, chosen->revision)))
            chosen = &method;
    }
    return chosen ? *chosen : DdMethod();
}

DdMethod DdCatalog::methodByName(const QString& name, const QString& revision) const
{
    return firstInScope(m_methods, name, revision);
}

DdBlock DdCatalog::blockByName(const QString& name) const
{
    const DdBlock* chosen = nullptr;
    for (const DdBlock& block : m_blocks) {
        if (block.name == name && (!chosen || block.items.size() > chosen->items.size()))
            chosen = &block;
    }
    return chosen ? *chosen : DdBlock();
}

DdCollection DdCatalog::collectionByName(const QString& name) const
{
    for (const DdCollection& collection : m_collections) {
        if (collection.name == name)
            return collection;
    }
    return DdCollection();
}

DdEditDisplay DdCatalog::editDisplayByName(const QString& name) const
{
    for (const DdEditDisplay& display : m_editDisplays) {
        if (display.name == name)
            return display;
    }
    return DdEditDisplay();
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
