/*
 * Descends through child 0 alone, so a submenu listed after another kind of item ends the walk
 * unseen.
 */
#include "dd_menu_tree_walk.h"

#include "dd_device_page.h"

#include <QTest>
#include <QTreeWidget>

QTreeWidgetItem* selectDeepestFirstMenuItem(QTreeWidget* view)
{
    QTreeWidgetItem* deepest = view ? view->topLevelItem(0) : nullptr;
    // A null view ends here too, like an empty tree.
    if (!deepest)
        return nullptr;
    while (deepest->childCount() > 0
           && deepest->child(0)->data(0, DdTreeRole::Kind).toString() == QLatin1String("menu"))
        deepest = deepest->child(0);
    view->setCurrentItem(deepest);
    view->scrollToItem(deepest);
    QTest::qWait(50);
    return deepest;
}
