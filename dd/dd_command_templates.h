#pragma once

// Command templates of compiled files.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"
#include "dd_reader_symbols.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace dd_internal {

// The item ids of every item-list block from `from` on, one list per block that holds any, with
// their masks through `masks` and, when asked, the block's start through `starts`.
QList<QList<uint>> extractCeReferenceBlocks(const QByteArray& record, int from,
                                            QList<QList<quint64>>* masks, QList<qsizetype>* starts = nullptr);
QString operationFromCode(int code);
QString operationFromName(const QString& name);
QString variableDisplayName(uint id, const DdSymbolsById& symbols, const QHash<uint, DdShape>& shapes);
// The same with only the names of the shapes by id.
QString variableDisplayName(uint id, const DdSymbolsById& symbols, const QHash<uint, QString>& shapeNames);

}  // namespace dd_internal
