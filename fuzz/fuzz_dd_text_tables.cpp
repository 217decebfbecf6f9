// Arbitrary bytes as each DD text table: symbols.txt and a .sym file, an .imp and an .im8 file and
// shapes.txt; then the duplicate removal and the unified object list over what was read.

#include "dd_fuzz_support.h"

using namespace dd_internal;

// Gives one catalog the same bytes under five file names in turn, so the later steps work on
// symbols, implementations and shapes together. Results are dropped: an input counts as a finding
// only if a call crashes, hangs or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxFuzzInputBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));

    DdCatalog catalog;
    for (const char* name : {"symbols.txt", "0A01.sym"}) {
        const QString path = writeFuzzInput(QString::fromLatin1(name), bytes);
        // Without a file there is nothing to read; returning 0 skips the input instead of
        // reporting it.
        if (path.isEmpty())
            return 0;
        DdCatalogTestAccess::loadSymbolFile(catalog, path, kFuzzRevision, nullptr);
    }
    for (const char* name : {"0A01.imp", "0A01.im8"}) {
        const QString path = writeFuzzInput(QString::fromLatin1(name), bytes);
        if (path.isEmpty())
            return 0;
        DdCatalogTestAccess::loadImplementationFile(catalog, path, kFuzzRevision, nullptr);
    }
    const QString shapes = writeFuzzInput(QStringLiteral("shapes.txt"), bytes);
    if (shapes.isEmpty())
        return 0;
    DdCatalogTestAccess::loadShapes(catalog, shapes, nullptr);

    // A reference, so the duplicate removal edits the catalog's own list, and buildObjects must
    // come after it to see the reduced lists.
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    hasMultipleRevisionScopes(symbols);
    deduplicateSymbols(&symbols);
    deduplicateImplementations(&DdCatalogTestAccess::implementations(catalog));
    for (const DdSymbol& symbol : std::as_const(symbols)) {
        symbolIdentityKey(symbol);
        inferHartCommand(symbol.name, nullptr);
    }
    DdCatalogTestAccess::buildObjects(catalog);
    // Names and ids come from the built list itself, so the lookups search for entries that exist;
    // a shape of that name may not.
    for (const DdObject& object : catalog.objects()) {
        catalog.objectByName(object.name, object.revision);
        catalog.objectById(object.id);
        catalog.shapeByName(object.name);
    }
    catalog.commandObjects();
    catalog.summaryText();
    return 0;
}
