#pragma once

// Catalogs filled through the test-only access, for tests of the code that reads a loaded DD
// package (command import, response decoding): object, shape, command-record and METHOD values
// with the fields those readers use, put into a DdCatalog as a load would leave them.

#include "dd_catalog.h"

#include <QList>
#include <QString>

// A symbol row of one revision.
DdSymbol ddTestSymbol(const QString& kind, const QString& name, uint id, const QString& revision);

// A variable object of one revision.
DdObject ddTestVariable(const QString& revision, uint id, const QString& name, const QString& typeName, int size);

// A command object of one revision with the fields its command record gives it. `recordNumber`
// is the record's command number (-1: no record); the record's status is "fm8 template parsed"
// when it carries a number, else "fm8 partial".
DdObject ddTestCommand(const QString& revision, uint id, const QString& name, const QString& operation,
                       int recordNumber);

// A command record of one revision: request and reply item identifiers with their masks (a mask
// list may be shorter than its identifiers); the status follows the command number as above.
DdCommandTemplate ddTestCommandRecord(const QString& revision, uint id, int commandNumber,
                                      const QList<uint>& requestItemIds, const QList<uint>& replyItemIds,
                                      const QList<quint64>& requestItemMasks = {},
                                      const QList<quint64>& replyItemMasks = {});

// An enumeration member of a variable: its code and its English and Chinese texts.
DdEnumMember ddTestEnumMember(int value, const QString& textEn, const QString& textZh = QString());

// A bit field that a METHOD tests: mask, shift, the codes it compares with and their labels.
DdMethodBitField ddTestBitField(const QString& name, quint64 mask, int shift, const QList<quint64>& values = {},
                                const QMap<quint64, QString>& labels = {});

// A METHOD of one revision that sends `commandNumbers`.
DdMethod ddTestMethod(const QString& revision, const QString& name, const QList<int>& commandNumbers,
                      const QString& labelEn = QString());

// A menu of one revision: one item of kind "menu" per submenu name, then `variables` variable
// items named "<menu>_v1", "<menu>_v2", ...
DdMenu ddTestMenu(const QString& revision, const QString& name, const QStringList& submenus, int variables = 0);

// A diamond-shaped menu graph of one revision: "diamond_root" lists the two menus of level 1, each
// of the two menus of level i ("diamond_<i>_a", "diamond_<i>_b") lists both menus of level i + 1,
// and the two menus of the last level list no submenu. Every menu is reachable along 2^level
// routes, so a search that does not remember the menus it has searched takes 2^levels steps.
QList<DdMenu> ddTestDiamondMenus(const QString& revision, int levels);

// The records of a catalog; objects, shapes, records, METHODs and menus in list order.
struct DdTestCatalogContent
{
    QList<DdObject> objects;
    QList<DdShape> shapes;
    QList<DdCommandTemplate> commandTemplates;
    QList<DdMethod> methods;
    QList<DdMenu> menus;
};

// A catalog that holds exactly the given records, with its menu index built. A command object takes the request and reply
// item texts of the record with its revision and identifier when it has none of its own.
DdCatalog ddTestCatalog(const DdTestCatalogContent& content);
