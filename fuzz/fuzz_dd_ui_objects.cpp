// Arbitrary bytes as one compiled DD file through the readers of display objects (axes, sources,
// charts, unit relations, grids, images), collections, edit displays and members; then the
// attribute and reference scans over the whole input as one record of each kind.

#include "dd_catalog_internal.h"
#include "dd_catalog_test_access.h"
#include "dd_fuzz_support.h"

#include <cstddef>
#include <cstdint>

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInputBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString path = writeFuzzInput(QStringLiteral("0A01.fm8"), bytes);
    if (path.isEmpty())
        return 0;

    DdCatalog catalog;
    DdCatalogTestAccess::loadDictionaryFile(catalog, path, kFuzzRevision, nullptr);
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    symbols.append(embeddedSymbolsFromCompiledBytes(bytes, QStringLiteral("0A01.fm8"), kFuzzRevision));
    symbols.append(fuzzSymbol("variable", "pv_list_value", 16403));
    symbols.append(fuzzSymbol("axis", "pressure_axis", 16500));
    symbols.append(fuzzSymbol("source", "pressure_source", 16501));
    symbols.append(fuzzSymbol("chart", "pressure_chart", 16502));
    symbols.append(fuzzSymbol("unit", "pressure_unit_rel", 16503));
    symbols.append(fuzzSymbol("grid", "status_grid", 16504));
    symbols.append(fuzzSymbol("image", "mode_image", 16505));
    symbols.append(fuzzSymbol("collection", "_pv_list", 16600));
    symbols.append(fuzzSymbol("edit-display", "pv_rerange_display", 16700));
    symbols.append(fuzzSymbol("member", "pv_member", 16800));
    DdCatalogTestAccess::loadLabelStrings(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadUiObjects(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::buildCollectionIndex(catalog);
    DdCatalogTestAccess::buildMemberIndex(catalog);
    for (const DdCollection& collection : catalog.collections())
        catalog.collectionByName(collection.name);

    QHash<uint, DdSymbol> symbolsById;
    for (const DdSymbol& s : std::as_const(symbols)) {
        if (!symbolsById.contains(s.id))
            symbolsById.insert(s.id, s);
    }
    for (const char* kind : {"unit", "chart", "axis", "source", "grid", "image"}) {
        int end = 0;
        QList<DdUiAttribute> attributes;
        const QList<UiAttributeRange> ranges = parseUiAttributeRanges(bytes, QString::fromLatin1(kind), &attributes, &end);
        extractTypedUiRefs(bytes.left(end), symbolsById, QString::fromLatin1(kind), ranges);
    }
    return 0;
}
