/*
 * Joins the shape lists of the section files into one, supplies the small builders those sections
 * share, and measures how much a loaded catalog keeps. The measurement passes a single KeptCounter
 * through the lists of the catalog, from symbols to objects. The counter remembers the data
 * address of each list and text it has met, so storage shared between two lists adds to the totals
 * only at the first meeting. Using a fresh counter for one of the lists would count shared storage
 * again.
 */
#include "dd_hostile_packages.h"

#include "dd_catalog.h"

#include <QSet>

namespace {

// Counts each storage once: a list or text shared by many records counts for the first of them.
class KeptCounter
{
public:
    // Characters are UTF-16 units, as QString::size() gives them. constData() matters here: it
    // never detaches, so texts that share storage show the same address.
    void text(const QString& s)
    {
        if (!s.isEmpty() && first(s.constData()))
            m_kept.characters += s.size();
    }
    // A list seen before is skipped whole, because its texts were already visited. A new list that
    // holds old texts adds its elements but no characters for those texts.
    void texts(const QStringList& list)
    {
        if (list.isEmpty() || !first(list.constData()))
            return;
        m_kept.elements += list.size();
        for (const QString& s : list)
            text(s);
    }
    // Returns true only at the first meeting of a non-empty list, which each() uses to decide
    // whether to descend. A list first passed here directly is therefore not descended into if
    // each() meets the same storage later.
    template <typename T>
    bool list(const QList<T>& list)
    {
        if (list.isEmpty() || !first(list.constData()))
            return false;
        m_kept.elements += list.size();
        return true;
    }
    // Counts a list, then what `each` counts of each of its elements, once per storage.
    template <typename T, typename F>
    void each(const QList<T>& elements, F each)
    {
        if (list(elements)) {
            for (const T& element : elements)
                each(element);
        }
    }
    // Entries are added on every call, with no address check; only the text values go through the
    // once-per-storage test. Keys add nothing beyond the entry count.
    template <typename K, typename V>
    void map(const QMap<K, V>& map)
    {
        m_kept.elements += map.size();
        for (const V& value : map)
            text(value);
    }
    DdKeptElements kept() const { return m_kept; }

private:
    // The comma expression inserts the address and yields true; for a known address the && stops
    // before the insert. Addresses identify storage only while it is alive, so whatever is counted
    // must outlive the counting.
    bool first(const void* storage) { return !m_seen.contains(storage) && (m_seen.insert(storage), true); }

    QSet<const void*> m_seen;
    DdKeptElements m_kept;
};

// Used for both shapes and object details with the same counter, so a member list that the two
// share is counted once.
void countEnumMembers(KeptCounter* c, const QList<DdEnumMember>& members)
{
    c->each(members, [c](const DdEnumMember& member) {
        c->text(member.name);
        c->text(member.textEn);
        c->text(member.textZh);
    });
}

// The values are plain elements, while the labels also bring their characters, so the two need
// different calls.
void countBitFields(KeptCounter* c, const QList<DdMethodBitField>& fields)
{
    c->each(fields, [c](const DdMethodBitField& field) {
        c->text(field.name);
        c->list(field.values);
        c->map(field.valueLabels);
        c->text(field.methodName);
        c->text(field.expression);
    });
}

}  // namespace

DdFixtureSymbolRow ddHostileSymbolRow(const QString& kind, const QString& name, quint32 id)
{
    // Fields not set here keep the defaults of DdFixtureSymbolRow.
    DdFixtureSymbolRow row;
    row.kind = kind;
    row.name = name;
    row.id = id;
    return row;
}

QString ddHostileNumbered(const char* prefix, int k)
{
    return QString::fromLatin1(prefix) + QString::number(k);
}

QString ddHostileCompiledFileName(int f)
{
    // Zero padding to five digits makes the names sort in numeric order up to 99999; a larger
    // number simply gets more digits.
    return QStringLiteral("dev%1.fm8").arg(f, 5, 10, QLatin1Char('0'));
}

// Each row and its menu item get the same id, which ties the reference to the symbol. With count 3
// and firstId 100, method_0 to method_2 get 100 to 102. The menu's own name and id are not set
// here, and existing entries of `rows` stay.
DdFixtureGroup ddHostileMenuOfMethods(int count, quint32 firstId, int idBytes, QList<DdFixtureSymbolRow>* rows)
{
    DdFixtureGroup menu;
    for (int k = 0; k < count; ++k) {
        rows->append(ddHostileSymbolRow(QStringLiteral("method"), ddHostileNumbered("method_", k), firstId + quint32(k)));
        menu.items.append({0x0C, firstId + quint32(k), idBytes, QByteArray()});
    }
    return menu;
}

// The order of the sections is the order of the shapes in the result.
QList<DdHostileShape> ddHostileShapes()
{
    QList<DdHostileShape> shapes;
    shapes += ddHostileRecordExtentShapes();
    shapes += ddHostileDerivedListShapes();
    shapes += ddHostileCommandImportShapes();
    shapes += ddHostileFileScopeShapes();
    shapes += ddHostileProductShapes();
    shapes += ddHostileTableCostShapes();
    shapes += ddHostileLiteralScoringShapes();
    shapes += ddHostileMethodBodyShapes();
    return shapes;
}

DdKeptElements ddCatalogKeptElements(const DdCatalog& catalog)
{
    KeptCounter c;
    c.each(catalog.symbols(), [&c](const DdSymbol& s) {
        c.text(s.name);
        c.text(s.extra);
        c.text(s.annotation);
    });
    c.each(catalog.implementations(), [&c](const DdImplementation& row) { c.text(row.text); });
    c.each(catalog.dictionaryStrings(), [&c](const DdDictionaryString& s) { c.text(s.text); });
    c.each(catalog.labels(), [&c](const DdLabel& label) { c.map(label.texts); });
    c.each(catalog.shapes(), [&c](const DdShape& shape) {
        c.text(shape.name);
        countEnumMembers(&c, shape.enumMembers);
        c.each(shape.attributes, [&c](const DdVariableAttribute& a) { c.text(a.text); });
        c.text(shape.rawHex);
    });
    c.each(catalog.commandTemplates(), [&c](const DdCommandTemplate& t) {
        c.list(t.requestItemIds);
        c.list(t.replyItemIds);
        // Ids, masks and texts are separate lists, so each counts its own elements even where they
        // describe the same items.
        c.list(t.requestItemMasks);
        c.list(t.replyItemMasks);
        c.texts(t.requestItemTexts);
        c.texts(t.replyItemTexts);
    });
    c.each(catalog.menus(), [&c](const DdMenu& menu) {
        c.list(menu.items);
        c.text(menu.labelEn);
        c.text(menu.labelZh);
    });
    c.each(catalog.methods(), [&c](const DdMethod& method) {
        c.text(method.body);
        c.list(method.commandNumbers);
        c.list(method.transactionCalls);
        c.list(method.variableIds);
        c.texts(method.variableNames);
        c.list(method.abortMethodIds);
        c.texts(method.abortMethodNames);
        c.texts(method.menuNames);
        c.text(method.labelEn);
        c.text(method.labelZh);
    });
    c.each(catalog.collections(), [&c](const DdCollection& collection) { c.texts(collection.memberNames); });
    c.each(catalog.editDisplays(), [&c](const DdEditDisplay& display) {
        c.texts(display.methodNames);
        c.texts(display.memberNames);
        c.texts(display.collectionNames);
    });
    c.each(catalog.blocks(), [&c](const DdBlock& block) {
        c.list(block.items);
        // Pointers let the loop visit the six lists without making QStringList copies.
        for (const QStringList* names : {&block.menuNames, &block.methodNames, &block.commandNames,
                                         &block.variableNames, &block.collectionNames, &block.editDisplayNames})
            c.texts(*names);
    });
    // Only the rows count here; nothing inside a member is visited.
    c.list(catalog.members());
    c.each(catalog.uiObjects(), [&c](const DdUiObject& object) {
        c.list(object.referencedIds);
        c.texts(object.referencedNames);
        c.list(object.references);
        c.each(object.attributes, [&c](const DdUiAttribute& a) {
            c.text(a.valueText);
            c.text(a.valueHex);
        });
        c.texts(object.embeddedNames);
    });
    c.each(catalog.objects(), [&c](const DdObject& object) {
        // Dereferenced without a check, so every object of the catalog must have its details.
        // Texts and lists that the details share with the tables counted above add nothing; those
        // copied for an object add their full size each time, which is how per-object copying
        // shows in the totals.
        const DdObjectDetails& d = *object.details;
        c.text(d.implementationText);
        c.text(d.implementationColumns);
        c.text(d.requestItemsText);
        c.text(d.replyItemsText);
        c.text(d.labelEn);
        c.text(d.labelZh);
        countEnumMembers(&c, d.enumMembers);
        c.each(d.attributes, [&c](const DdVariableAttribute& a) { c.text(a.text); });
        countBitFields(&c, d.bitFields);
    });
    return c.kept();
}
