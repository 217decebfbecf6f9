#include "dd_menu_path.h"

#include "dd_catalog.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace {

// The comparison form of a revision text: two hexadecimal numbers joined by "/" as
// "%04x/%04x" (5/1 and 05/01 both give 0005/0001), anything else trimmed and case-folded.
QString normalizedRevision(const QString& revision)
{
    const QStringList parts = revision.split(QLatin1Char('/'));
    if (parts.size() == 2) {
        bool majorOk = false;
        bool minorOk = false;
        const uint major = parts.at(0).toUInt(&majorOk, 16);
        const uint minor = parts.at(1).toUInt(&minorOk, 16);
        if (majorOk && minorOk) {
            return QStringLiteral("%1/%2").arg(QStringLiteral("%1").arg(major, 4, 16, QLatin1Char('0')),
                                               QStringLiteral("%1").arg(minor, 4, 16, QLatin1Char('0')));
        }
    }
    return revision.trimmed().toCaseFolded();
}

bool isSubmenu(const DdMenuItem& item)
{
    return item.kind == QLatin1String("menu");
}

// The menus the path search walks through. With a revision, the menu of a name is the first of
// that name in catalog order whose revision has the same scope key (as the catalog's scoped
// lookup finds it); the positions are collected once, so each step is a hash lookup. Without a
// revision it is the catalog's indexed menu of that name.
class MenuGraph
{
public:
    MenuGraph(const DdCatalog& catalog, const QString& revision)
        : catalog(catalog)
        , scoped(!revision.isEmpty())
    {
        if (!scoped)
            return;
        menus = catalog.menus();
        const QString scope = ddRevisionScopeKey(revision);
        for (qsizetype i = 0; i < menus.size(); ++i) {
            const DdMenu& menu = menus.at(i);
            if (!positions.contains(menu.name) && ddRevisionScopeKey(menu.revision) == scope)
                positions.insert(menu.name, i);
        }
    }

    // The item names of the menu's submenu items, in item order; empty for an unknown menu.
    QStringList submenus(const QString& name) const
    {
        QStringList names;
        const auto collect = [&names](const DdMenu& menu) {
            for (const DdMenuItem& item : menu.items) {
                if (isSubmenu(item))
                    names.append(item.name);
            }
        };
        if (!scoped) {
            collect(catalog.menuByName(name));
        } else {
            const auto position = positions.constFind(name);
            if (position != positions.cend())
                collect(menus.at(*position));
        }
        return names;
    }

private:
    const DdCatalog& catalog;
    const bool scoped;
    QList<DdMenu> menus;
    QHash<QString, qsizetype> positions;
};

}  // namespace

QString preferredDdRootMenuName(const DdCatalog& catalog, const QString& revision)
{
    static const char* const fixedRootNames[] = {"root_menu",  "online_root_menu",    "device_root_menu",
                                                 "main_menu",  "device_root_hh_menu", "hh_device_root_menu"};
    for (const char* fixed : fixedRootNames) {
        const QString name = QString::fromLatin1(fixed);
        const DdMenu menu = revision.isEmpty() ? catalog.menuByName(name) : catalog.menuByName(name, revision);
        if (!menu.name.isEmpty())
            return name;
    }

    const QList<DdMenu> menus = catalog.menus();
    const QString wanted = normalizedRevision(revision);
    QList<const DdMenu*> candidates;
    for (const DdMenu& menu : menus) {
        if (revision.isEmpty() || normalizedRevision(menu.revision) == wanted)
            candidates.append(&menu);
    }

    QSet<QString> referenced;
    for (const DdMenu* menu : candidates) {
        for (const DdMenuItem& item : menu->items) {
            if (isSubmenu(item))
                referenced.insert(item.name);
        }
    }

    int bestScore = -1;
    QString bestName;
    for (const DdMenu* menu : candidates) {
        int score = 0;
        if (!referenced.contains(menu->name))
            score += 10000;
        if (menu->annotation.contains(QLatin1String("std"), Qt::CaseInsensitive))
            score += 5000;
        if (menu->name.contains(QLatin1String("root"), Qt::CaseInsensitive)
            || menu->name.contains(QLatin1String("main"), Qt::CaseInsensitive))
            score += 2000;
        score += int(qMin<qsizetype>(menu->items.size(), 999));
        if (score > bestScore) {
            bestScore = score;
            bestName = menu->name;
        }
    }
    return bestName;
}

QStringList findDdMenuPath(const DdCatalog& catalog, const QString& startMenu, const QString& targetMenu,
                           const QString& revision)
{
    if (targetMenu.isEmpty())
        return QStringList();

    // Depth first with an explicit stack (a DD may nest menus arbitrarily deep), down to
    // kDdMenuDepthLimit names. A name on the current path is not entered again, so cycles end. A
    // menu whose search failed is not searched again through another parent at the same level or
    // below: the target cannot be reached from it by a route that avoids the current path, because
    // such a route would have let the menu where the two paths part reach the target already, and
    // from a lower level the route has fewer levels left. From a higher level it is searched again,
    // since a route too long before may fit now; that happens at most kDdMenuDepthLimit times per
    // menu. The first path in item order is found as before.
    struct Frame
    {
        QString name;
        QStringList submenus;
        qsizetype next = 0;
    };
    const MenuGraph graph(catalog, revision);
    QList<Frame> stack;
    QSet<QString> onPath;
    QHash<QString, qsizetype> failedAtLevel;  // the highest level (smallest number) of a failed search

    const auto foundPath = [&stack]() {
        QStringList path;
        path.reserve(stack.size());
        for (const Frame& frame : stack)
            path.append(frame.name);
        return path;
    };
    // Pushes the name; true when it is the target. A menu at the deepest level is not opened.
    const auto enter = [&](const QString& name) {
        stack.append(Frame{name, QStringList(), 0});
        onPath.insert(name);
        if (name.compare(targetMenu, Qt::CaseInsensitive) == 0)
            return true;
        if (stack.size() < kDdMenuDepthLimit)
            stack.last().submenus = graph.submenus(name);
        return false;
    };

    if (enter(startMenu.isEmpty() ? targetMenu : startMenu))
        return foundPath();
    while (!stack.isEmpty()) {
        Frame& top = stack.last();
        if (top.next < top.submenus.size()) {
            const QString child = top.submenus.at(top.next++);
            const qsizetype childLevel = stack.size() + 1;
            if (onPath.contains(child) || failedAtLevel.value(child, childLevel + 1) <= childLevel)
                continue;
            if (enter(child))
                return foundPath();
            continue;
        }
        onPath.remove(top.name);
        failedAtLevel.insert(top.name, stack.size());
        stack.removeLast();
    }
    return QStringList{targetMenu};
}
