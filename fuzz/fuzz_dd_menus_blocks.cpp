// Arbitrary bytes as one compiled DD file through the readers of menus, edit displays and blocks
// (two revisions merged), the menu index and the grid cells of the menus.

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
    symbols.append(fuzzSymbol("variable", "pressure_value", 16385));
    symbols.append(fuzzSymbol("menu", "root_menu", 400));
    symbols.append(fuzzSymbol("menu", "sub_menu", 401));
    symbols.append(fuzzSymbol("edit-display", "pv_display", 405));
    symbols.append(fuzzSymbol("collection", "pv_list", 403));
    symbols.append(fuzzSymbol("method", "zero_trim", 102));
    symbols.append(fuzzSymbol("block", "blk", 600));
    symbols.append(fuzzSymbol("block", "blk_unscoped", 601, QString()));
    DdCatalogTestAccess::loadLabelStrings(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadMenus(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadEditDisplays(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadBlocks(catalog, path, kFuzzRevision);
    DdCatalogTestAccess::loadMenus(catalog, path, QStringLiteral("0a/1"));  // merged with the first
    DdCatalogTestAccess::loadEditDisplays(catalog, path, QString());
    DdCatalogTestAccess::loadBlocks(catalog, path, QString());
    DdCatalogTestAccess::buildMenuIndex(catalog);

    for (const DdMenu& menu : catalog.menus()) {
        catalog.menuByName(menu.name);
        catalog.gridCellsForMenu(menu.name, menu.revision);
    }
    catalog.gridCellsForMenu(QStringLiteral("root_menu"));
    parseDdGridRef(QString::fromUtf8(bytes.left(16)), nullptr, nullptr);
    return 0;
}
