// Arbitrary bytes as one compiled DD file through the readers of menus, edit displays and blocks
// (two revisions merged), the menu index and the grid cells of the menus.

#include "dd_fuzz_support.h"

using namespace dd_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CompiledFuzzInput input = compiledFuzzInput(data, size);
    if (input.path.isEmpty())
        return 0;

    DdCatalog catalog;
    loadFuzzTexts(catalog, input,
                  {{"variable", "pressure_value", 16385}, {"menu", "root_menu", 400}, {"menu", "sub_menu", 401},
                   {"edit-display", "pv_display", 405}, {"collection", "pv_list", 403},
                   {"method", "zero_trim", 102}, {"block", "blk", 600}, {"block", "blk_unscoped", 601, true}});
    const QByteArray& bytes = input.bytes;
    const QString& path = input.path;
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
