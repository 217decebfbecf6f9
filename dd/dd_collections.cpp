// Collections and arrays with the member variables guessed from their names, the completion of
// edit displays with their related METHODs, and the member symbols.

#include "dd_catalog.h"

#include <QSet>

namespace {

constexpr int kMaxCollectionMembers = 12;

// A variable belongs to a collection when it carries the collection's name: equal to it, or
// starting with its stem (the name without leading underscores), followed by '_' for a stem of
// one character.
bool isCollectionMember(const QString& variable, const QString& collection, const QString& stem)
{
    if (variable.compare(collection, Qt::CaseInsensitive) == 0)
        return true;
    if (variable.startsWith(stem + QLatin1Char('_'), Qt::CaseInsensitive))
        return true;
    return stem.size() > 1 && variable.startsWith(stem, Qt::CaseInsensitive);
}

QString stemOf(const QString& name)
{
    qsizetype first = 0;
    while (first < name.size() && name.at(first) == QLatin1Char('_'))
        ++first;
    return name.mid(first);
}

void appendUnique(QStringList* list, const QString& text)
{
    if (!list->contains(text))
        list->append(text);
}

}  // namespace

void DdCatalog::buildCollectionIndex()
{
    m_collections.clear();
    QStringList variableNames;
    QStringList methodNames;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind == QLatin1String("variable"))
            variableNames.append(symbol.name);
        else if (symbol.kind == QLatin1String("method"))
            methodNames.append(symbol.name);
    }

    // The label texts of an identifier, when a label block names it.
    const auto labelFor = [this](const QString& name) -> const DdLabel* {
        const auto entry = labelIndex.constFind(name);
        if (entry == labelIndex.cend() || *entry < 0 || *entry >= m_labels.size())
            return nullptr;
        return &m_labels.at(*entry);
    };

    QSet<QString> seenCollections;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind == QLatin1String("collection") || symbol.kind == QLatin1String("array")) {
            const QString key = QStringLiteral("%1|%2").arg(symbol.name).arg(symbol.id);
            if (seenCollections.contains(key))
                continue;
            seenCollections.insert(key);

            DdCollection collection;
            collection.name = symbol.name;
            collection.id = symbol.id;
            collection.extra = symbol.extra;
            collection.kind = symbol.kind;
            collection.revision = symbol.revision;
            collection.fileName = symbol.fileName;

            const QString stem = stemOf(symbol.name);
            if (!stem.isEmpty()) {
                for (const QString& variable : std::as_const(variableNames)) {
                    if (isCollectionMember(variable, symbol.name, stem))
                        appendUnique(&collection.memberNames, variable);
                    if (collection.memberNames.size() >= kMaxCollectionMembers)
                        break;
                }
            }
            if (const DdLabel* label = labelFor(symbol.name)) {
                collection.labelEn = label->texts.value(QStringLiteral("en"));
                collection.labelZh = label->texts.value(QStringLiteral("zh"));
            }
            m_collections.append(collection);
        } else if (symbol.kind == QLatin1String("edit-display")) {
            qsizetype position = -1;
            for (qsizetype i = 0; i < m_editDisplays.size(); ++i) {
                if (m_editDisplays.at(i).name == symbol.name) {
                    position = i;
                    break;
                }
            }
            DdEditDisplay display = position >= 0 ? m_editDisplays.at(position) : DdEditDisplay();

            display.name = symbol.name;
            if (display.id == 0)
                display.id = symbol.id;
            if (display.revision.isEmpty())
                display.revision = symbol.revision;
            if (display.fileName.isEmpty())
                display.fileName = symbol.fileName;

            // Rerange displays gather every rerange METHOD; others the METHODs named after them.
            static const QString rerange = QStringLiteral("rerange");
            const QString needle = display.name.contains(rerange, Qt::CaseInsensitive) ? rerange : display.name;
            for (const QString& method : std::as_const(methodNames)) {
                if (method.contains(needle, Qt::CaseInsensitive))
                    appendUnique(&display.methodNames, method);
            }

            if (const DdLabel* label = labelFor(display.name)) {
                if (display.labelEn.isEmpty())
                    display.labelEn = label->texts.value(QStringLiteral("en"));
                if (display.labelZh.isEmpty())
                    display.labelZh = label->texts.value(QStringLiteral("zh"));
            }

            if (position >= 0)
                m_editDisplays[position] = display;
            else
                m_editDisplays.append(display);
        }
    }
}

void DdCatalog::buildMemberIndex()
{
    m_members.clear();
    QSet<QString> seen;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind != QLatin1String("member"))
            continue;
        const QString key = QStringLiteral("%1|%2").arg(symbol.name).arg(symbol.id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        DdMember member;
        member.name = symbol.name;
        member.id = symbol.id;
        member.extra = symbol.extra;
        member.revision = symbol.revision;
        member.fileName = symbol.fileName;
        m_members.append(member);
    }
}
