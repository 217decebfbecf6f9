// Arbitrary bytes as one compiled DD file through the readers of display objects (axes, sources,
// charts, unit relations, grids, images), collections, edit displays and members; then the
// attribute and reference scans over the whole input as one record of each kind.

#include "dd_fuzz_support.h"

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CompiledFuzzInput input = compiledFuzzInput(data, size);
    if (input.path.isEmpty())
        return 0;

    DdCatalog catalog;
    loadFuzzTexts(catalog, input,
                  {{"variable", "pv_list_value", 16403}, {"axis", "pressure_axis", 16500},
                   {"source", "pressure_source", 16501}, {"chart", "pressure_chart", 16502},
                   {"unit", "pressure_unit_rel", 16503}, {"grid", "status_grid", 16504},
                   {"image", "mode_image", 16505}, {"collection", "_pv_list", 16600},
                   {"edit-display", "pv_rerange_display", 16700}, {"member", "pv_member", 16800}});
    const QList<DdSymbol>& symbols = catalog.symbols();
    const QByteArray& bytes = input.bytes;
    const QString& path = input.path;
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
