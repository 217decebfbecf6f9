#include "dd_hostile_packages.h"

#include "dd_catalog.h"

#include <QSet>

namespace {

// Counts each storage once: a list or text shared by many records counts for the first of them.
class KeptCounter
{
public:
    void text(const QString& s)
    {
        if (!s.isEmpty() && first(s.constData()))
            m_kept.characters += s.size();
    }
    void texts(const QStringList& list)
    {
        if (list.isEmpty() || !first(list.constData()))
            return;
        m_kept.elements += list.size();
        for (const QString& s : list)
            text(s);
    }
    template <typename T>
    bool list(const QList<T>& list)
    {
        if (list.isEmpty() || !first(list.constData()))
            return false;
        m_kept.elements += list.size();
        return true;
    }
    template <typename K, typename V>
    void map(const QMap<K, V>& map)
    {
        m_kept.elements += map.size();
        for (const V& value : map)
            text(value);
    }
    DdKeptElements kept() const { return m_kept; }

private:
    bool first(const void* storage) { return !m_seen.contains(storage) && (m_seen.insert(storage), true); }

    QSet<const void*> m_seen;
    DdKeptElements m_kept;
};

void countEnumMembers(KeptCounter* c, const QList<DdEnumMember>& members)
{
    if (!c->list(members))
        return;
    for (const DdEnumMember& member : members) {
        c->text(member.name);
        c->text(member.textEn);
        c->text(member.textZh);
    }
}

void countBitFields(KeptCounter* c, const QList<DdMethodBitField>& fields)
{
    if (!c->list(fields))
        return;
    for (const DdMethodBitField& field : fields) {
        c->text(field.name);
        c->list(field.values);
        c->map(field.valueLabels);
        c->text(field.methodName);
        c->text(field.expression);
    }
}

}  // namespace

DdFixtureSymbolRow ddHostileSymbolRow(const QString& kind, const QString& name, quint32 id)
{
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
    return QStringLiteral("dev%1.fm8").arg(f, 5, 10, QLatin1Char('0'));
}

DdFixtureGroup ddHostileMenuOfMethods(int count, quint32 firstId, int idBytes, QList<DdFixtureSymbolRow>* rows)
{
    DdFixtureGroup menu;
    for (int k = 0; k < count; ++k) {
        rows->append(ddHostileSymbolRow(QStringLiteral("method"), ddHostileNumbered("method_", k), firstId + quint32(k)));
        menu.items.append({0x0C, firstId + quint32(k), idBytes, QByteArray()});
    }
    return menu;
}

QList<DdHostileShape> ddHostileShapes()
{
    QList<DdHostileShape> shapes;
    shapes += ddHostileRecordExtentShapes();
    shapes += ddHostileDerivedListShapes();
    shapes += ddHostileCommandImportShapes();
    shapes += ddHostileFileScopeShapes();
    shapes += ddHostileProductShapes();
    return shapes;
}

DdKeptElements ddCatalogKeptElements(const DdCatalog& catalog)
{
    KeptCounter c;
    const QList<DdSymbol> symbols = catalog.symbols();
    c.list(symbols);
    for (const DdSymbol& s : symbols) {
        c.text(s.name);
        c.text(s.extra);
        c.text(s.annotation);
    }
    const QList<DdImplementation> implementations = catalog.implementations();
    c.list(implementations);
    for (const DdImplementation& row : implementations)
        c.text(row.text);
    const QList<DdDictionaryString> dictionary = catalog.dictionaryStrings();
    c.list(dictionary);
    for (const DdDictionaryString& s : dictionary)
        c.text(s.text);
    const QList<DdLabel> labels = catalog.labels();
    c.list(labels);
    for (const DdLabel& label : labels)
        c.map(label.texts);
    const QList<DdShape> shapes = catalog.shapes();
    c.list(shapes);
    for (const DdShape& shape : shapes) {
        c.text(shape.name);
        countEnumMembers(&c, shape.enumMembers);
        c.list(shape.attributes);
        for (const DdVariableAttribute& a : shape.attributes)
            c.text(a.text);
        c.text(shape.rawHex);
    }
    const QList<DdCommandTemplate> templates = catalog.commandTemplates();
    c.list(templates);
    for (const DdCommandTemplate& t : templates) {
        c.list(t.requestItemIds);
        c.list(t.replyItemIds);
        c.list(t.requestItemMasks);
        c.list(t.replyItemMasks);
        c.texts(t.requestItemTexts);
        c.texts(t.replyItemTexts);
    }
    const QList<DdMenu> menus = catalog.menus();
    c.list(menus);
    for (const DdMenu& menu : menus) {
        c.list(menu.items);
        c.text(menu.labelEn);
        c.text(menu.labelZh);
    }
    const QList<DdMethod> methods = catalog.methods();
    c.list(methods);
    for (const DdMethod& method : methods) {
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
    }
    const QList<DdCollection> collections = catalog.collections();
    c.list(collections);
    for (const DdCollection& collection : collections)
        c.texts(collection.memberNames);
    const QList<DdEditDisplay> displays = catalog.editDisplays();
    c.list(displays);
    for (const DdEditDisplay& display : displays) {
        c.texts(display.methodNames);
        c.texts(display.memberNames);
        c.texts(display.collectionNames);
    }
    const QList<DdBlock> blocks = catalog.blocks();
    c.list(blocks);
    for (const DdBlock& block : blocks) {
        c.list(block.items);
        for (const QStringList* names : {&block.menuNames, &block.methodNames, &block.commandNames,
                                         &block.variableNames, &block.collectionNames, &block.editDisplayNames})
            c.texts(*names);
    }
    const QList<DdMember> members = catalog.members();
    c.list(members);
    const QList<DdUiObject> uiObjects = catalog.uiObjects();
    c.list(uiObjects);
    for (const DdUiObject& object : uiObjects) {
        c.list(object.referencedIds);
        c.texts(object.referencedNames);
        c.list(object.references);
        c.list(object.attributes);
        for (const DdUiAttribute& a : object.attributes) {
            c.text(a.valueText);
            c.text(a.valueHex);
        }
        c.texts(object.embeddedNames);
    }
    const QList<DdObject> objects = catalog.objects();
    c.list(objects);
    for (const DdObject& object : objects) {
        const DdObjectDetails& d = *object.details;
        c.text(d.implementationText);
        c.text(d.implementationColumns);
        c.text(d.requestItemsText);
        c.text(d.replyItemsText);
        c.text(d.labelEn);
        c.text(d.labelZh);
        countEnumMembers(&c, d.enumMembers);
        c.list(d.attributes);
        for (const DdVariableAttribute& a : d.attributes)
            c.text(a.text);
        countBitFields(&c, d.bitFields);
    }
    return c.kept();
}
