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

// A METHOD of one revision that sends `commandNumbers`.
DdMethod ddTestMethod(const QString& revision, const QString& name, const QList<int>& commandNumbers,
                      const QString& labelEn = QString());

// The records of a catalog; objects, shapes, records and METHODs in list order.
struct DdTestCatalogContent
{
    QList<DdObject> objects;
    QList<DdShape> shapes;
    QList<DdCommandTemplate> commandTemplates;
    QList<DdMethod> methods;
};

// A catalog that holds exactly the given records. A command object takes the request and reply
// item texts of the record with its revision and identifier when it has none of its own.
DdCatalog ddTestCatalog(const DdTestCatalogContent& content);
