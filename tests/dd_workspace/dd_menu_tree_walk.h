#pragma once

class QTreeWidget;
class QTreeWidgetItem;

// Follows the first submenu of each menu down from the first top-level item of a DD page's tree,
// then selects that deepest menu item and scrolls to it as a user would, and lets the view lay
// it out. The item, or nullptr when the tree is empty.
QTreeWidgetItem* selectDeepestFirstMenuItem(QTreeWidget* view);
