/*
 * Builds catalogs for tests in memory, without reading a package. Small builders fill one value
 * each from their arguments; ddTestCatalog copies such values from a DdTestCatalogContent,
 * completes the item texts and stores the lists through DdCatalogTestAccess. The texts flow one
 * way, from named objects to command records and from there to command objects. Objects and
 * records find each other by identifier and revision together, so a test must give a command
 * object and its record the same pair.
 */
#include "dd_test_catalog.h"

#include "dd_catalog_test_access.h"

#include <QStringList>

#include <utility>

namespace {

// Zero counts as a carried number, so command 0 is "parsed" and only negative numbers give
// "partial". The object and the record builder both call this, which keeps their status texts
// equal for the same number.
QString recordStatus(int commandNumber)
{
    return commandNumber >= 0 ? QStringLiteral("fm8 template parsed") : QStringLiteral("fm8 partial");
}

// Gives one text per identifier in the same order, so the two lists stay parallel. An object
// counts only with the same identifier and revision and a name: 16384 with an object named pv
// gives "pv (16384)", without one just "16384". The search runs on after a match, so the last of
// several matching objects names the item.
QStringList itemTexts(const QList<uint>& ids, const QList<DdObject>& objects, const QString& revision)
{
    QStringList texts;
    for (const uint id : ids) {
        QString text = QString::number(id);
        for (const DdObject& object : objects) {
            if (object.id == id && object.revision == revision && !object.name.isEmpty())
                text = QStringLiteral("%1 (%2)").arg(object.name, QString::number(id));
        }
        texts.append(text);
    }
    return texts;
}

} // namespace

DdSymbol ddTestSymbol(const QString& kind, const QString& name, uint id, const QString& revision)
{
    DdSymbol symbol;
    symbol.kind = kind;
    symbol.name = name;
    symbol.id = id;
    symbol.revision = revision;
    return symbol;
}

DdObject ddTestVariable(const QString& revision, uint id, const QString& name, const QString& typeName, int size)
{
    DdObject object;
    object.kind = QStringLiteral("variable");
    object.name = name;
    object.id = id;
    object.revision = revision;
    object.details->typeName = typeName;
    object.details->size = size;
    return object;
}

DdObject ddTestCommand(const QString& revision, uint id, const QString& name, const QString& operation,
                       int recordNumber)
{
    DdObject object;
    object.kind = QStringLiteral("command");
    object.name = name;
    object.id = id;
    object.revision = revision;
    object.details->operation = operation;
    object.details->templateCommandNumber = recordNumber;
    object.details->templateStatus = recordStatus(recordNumber);
    return object;
}

DdCommandTemplate ddTestCommandRecord(const QString& revision, uint id, int commandNumber,
                                      const QList<uint>& requestItemIds, const QList<uint>& replyItemIds,
                                      const QList<quint64>& requestItemMasks, const QList<quint64>& replyItemMasks)
{
    DdCommandTemplate record;
    record.id = id;
    record.revision = revision;
    record.commandNumber = commandNumber;
    record.requestItemIds = requestItemIds;
    record.replyItemIds = replyItemIds;
    record.requestItemMasks = requestItemMasks;
    record.replyItemMasks = replyItemMasks;
    record.status = recordStatus(commandNumber);
    return record;
}

DdEnumMember ddTestEnumMember(int value, const QString& textEn, const QString& textZh)
{
    DdEnumMember member;
    member.value = value;
    member.textEn = textEn;
    member.textZh = textZh;
    return member;
}

DdMethodBitField ddTestBitField(const QString& name, quint64 mask, int shift, const QList<quint64>& values,
                                const QMap<quint64, QString>& labels)
{
    DdMethodBitField field;
    field.name = name;
    field.mask = mask;
    field.shift = shift;
    field.values = values;
    field.valueLabels = labels;
    return field;
}

DdMethod ddTestMethod(const QString& revision, const QString& name, const QList<int>& commandNumbers,
                      const QString& labelEn)
{
    DdMethod method;
    method.name = name;
    method.revision = revision;
    method.commandNumbers = commandNumbers;
    method.labelEn = labelEn;
    return method;
}

DdMenu ddTestMenu(const QString& revision, const QString& name, const QStringList& submenus, int variables)
{
    DdMenu menu;
    menu.name = name;
    menu.revision = revision;
    // Submenus are entered by name, with identifier 0; variables get identifiers from 1 up. These
    // restart in every menu, so the first variables of two menus differ in name but share
    // identifier 1.
    for (const QString& submenu : submenus)
        menu.items.append({QStringLiteral("menu"), 0, submenu});
    for (int i = 1; i <= variables; ++i)
        menu.items.append({QStringLiteral("variable"), uint(i), QStringLiteral("%1_v%2").arg(name).arg(i)});
    return menu;
}

QList<DdMenu> ddTestDiamondMenus(const QString& revision, int levels)
{
    const auto level = [](int i) {
        return QStringList{QStringLiteral("diamond_%1_a").arg(i), QStringLiteral("diamond_%1_b").arg(i)};
    };
    QList<DdMenu> menus;
    menus.append(ddTestMenu(revision, QStringLiteral("diamond_root"), levels > 0 ? level(1) : QStringList()));
    for (int i = 1; i <= levels; ++i) {
        // Both menus of a level get the same submenu list, empty on the last level. Two levels
        // make 1 + 2 * 2 = 5 menus; zero levels leave diamond_root alone and without items.
        const QStringList next = i < levels ? level(i + 1) : QStringList();
        for (const QString& name : level(i))
            menus.append(ddTestMenu(revision, name, next));
    }
    return menus;
}

DdCatalog ddTestCatalog(const DdTestCatalogContent& content)
{
    DdCatalog catalog;
    // Records come first because the command objects below take their texts from them. Both loops
    // change copies, and texts that the caller has set are kept.
    QList<DdCommandTemplate> records = content.commandTemplates;
    for (DdCommandTemplate& record : records) {
        if (record.requestItemTexts.isEmpty())
            record.requestItemTexts = itemTexts(record.requestItemIds, content.objects, record.revision);
        if (record.replyItemTexts.isEmpty())
            record.replyItemTexts = itemTexts(record.replyItemIds, content.objects, record.revision);
    }

    QList<DdObject> objects = content.objects;
    for (DdObject& object : objects) {
        if (object.kind != QLatin1String("command"))
            continue;
        for (const DdCommandTemplate& record : std::as_const(records)) {
            if (record.id != object.id || record.revision != object.revision)
                continue;
            if (object.details->requestItemsText.isEmpty())
                object.details->requestItemsText = record.requestItemTexts.join(QStringLiteral(", "));
            if (object.details->replyItemsText.isEmpty())
                object.details->replyItemsText = record.replyItemTexts.join(QStringLiteral(", "));
            // The first record with this identifier and revision decides, even when its texts are
            // empty; later duplicates are not looked at.
            break;
        }
    }

    DdCatalogTestAccess::objects(catalog) = objects;
    DdCatalogTestAccess::shapes(catalog) = content.shapes;
    DdCatalogTestAccess::commandTemplates(catalog) = records;
    DdCatalogTestAccess::methods(catalog) = content.methods;
    DdCatalogTestAccess::menus(catalog) = content.menus;
    // Built last, once the menu list is in place.
    DdCatalogTestAccess::buildMenuIndex(catalog);
    return catalog;
}
