#pragma once

// The root menu of a DD revision and the chain of submenus from one menu to another: the top of
// the workspace's menu tree and the breadcrumb of the menu shown in the detail dialog.

#include <QString>
#include <QStringList>

class DdCatalog;

// The deepest menu level the workspace follows, the root menu being level 1: the browse tree shows
// no menu below it and a menu path holds at most this many names, whatever depth the DD's own
// menus reach. Real DDs stay far above it.
constexpr int kDdMenuDepthLimit = 64;

// The root menu's name for the revision (empty: every revision): the first of the usual root
// names that the revision has, else the best-scoring menu of the revision (not listed as a
// submenu, "std" in its annotation, "root" or "main" in its name, number of items); the earlier
// menu wins ties. Empty when the revision has no menus.
QString preferredDdRootMenuName(const DdCatalog& catalog, const QString& revision);

// The menu names from `startMenu` (the target itself when empty) down to `targetMenu`, following
// items of kind "menu" depth first in item order; the target is matched ignoring case and the
// names are spelled as the items spell them. The one-element list of the target when no chain
// reaches it within kDdMenuDepthLimit names; empty when the target is empty. Menus are looked up in
// the revision's scope, or by name alone when the revision is empty. A menu is searched again only
// from a higher level than before, so the work stays within kDdMenuDepthLimit times the size of
// the menu graph whatever its shape.
QStringList findDdMenuPath(const DdCatalog& catalog, const QString& startMenu, const QString& targetMenu,
                           const QString& revision);
