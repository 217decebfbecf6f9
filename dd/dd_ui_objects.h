#pragma once

// UI objects of compiled files.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"
#include "dd_reader_symbols.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace dd_internal {

struct UiAttributeRange
{
    int tag = 0;
    int offset = 0;       // the tag byte
    int valueOffset = 0;  // first value byte
    int end = 0;          // first byte behind the value
};

QList<UiAttributeRange> parseUiAttributeRanges(const QByteArray& record, const QString& kind,
                                               QList<DdUiAttribute>* attributes, int* end);
QList<DdUiRef> extractTypedUiRefs(const QByteArray& record, const DdSymbolsById& symbolsById,
                                  const QString& kind, const QList<UiAttributeRange>& ranges);
int uiObjectTypeTag(const QString& kind);
// The object type code of the first symbol of each id, for the ids whose first symbol is named and
// of a display kind.
QHash<uint, int> uiTypeCodesOfNamedSymbols(const DdSymbolsById& symbolsById);
// Where display records end, for their declared ends (start + length field): at the first
// position at most 4096 bytes behind, and at most 10 bytes before the end of the file, where a
// record of a named display symbol starts (its length field fits in the file, then the type code
// of its kind, 0x00 and its id); 512 bytes behind, at most at the end of the file, when there is
// none. One end per declared end, in their order; every position is tried once, however many
// declared ends share it.
QList<qint64> uiRecordEnds(const QByteArray& data, const QList<qint64>& declaredEnds,
                           const QHash<uint, int>& typeCodeById);

}  // namespace dd_internal
