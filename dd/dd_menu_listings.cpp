// The menus that list each METHOD, followed menu by menu as the menu reader merges them, so that
// the METHODs of each file find their menus without a walk over every menu of the package.

#include <algorithm>

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

namespace dd_internal {

void DdMenuListings::menuChanged(const QList<DdMenu>& menus, qsizetype position)
{
    const bool replaced = m_count == menus.size() && position >= 0 && position < m_count;
    const bool appended = m_count >= 0 && position == m_count && menus.size() == m_count + 1;
    if (!replaced && !appended) {
        m_count = -1;  // indexed anew when asked
        return;
    }
    if (replaced)
        remove(position);
    add(menus, position);
    m_count = menus.size();
}

QStringList DdMenuListings::listing(const QList<DdMenu>& menus, const QString& scope, uint id)
{
    if (m_count != menus.size()) {
        *this = DdMenuListings();
        for (qsizetype position = 0; position < menus.size(); ++position)
            add(menus, position);
        m_count = menus.size();
    }
    QStringList names;
    if (id == 0)
        return names;
    const auto ofScope = m_listing.constFind(scope);
    if (ofScope == m_listing.cend())
        return names;
    const auto ofId = ofScope->constFind(id);
    if (ofId == ofScope->cend())
        return names;
    // The menus in list order, each as often as it lists the METHOD.
    for (const Listed& listed : *ofId) {
        for (int i = 0; i < listed.items; ++i)
            names.append(menus.at(listed.position).name);
    }
    return names;
}

void DdMenuListings::add(const QList<DdMenu>& menus, qsizetype position)
{
    const DdMenu& menu = menus.at(position);
    Registered registered;
    registered.scope = ddRevisionScopeKey(menu.revision);
    for (const DdMenuItem& item : menu.items) {
        if (item.kind == QLatin1String("method") && item.id != 0)
            registered.ids.append(item.id);
    }
    if (!registered.ids.isEmpty()) {
        QHash<uint, QList<Listed>>& ofScope = m_listing[registered.scope];
        for (const uint id : std::as_const(registered.ids)) {
            QList<Listed>& listed = ofScope[id];
            // Mostly the menu just appended, behind every other.
            if (listed.isEmpty() || listed.last().position < position) {
                listed.append({position, 1});
                continue;
            }
            const auto at = std::lower_bound(listed.begin(), listed.end(), position,
                                             [](const Listed& l, qsizetype p) { return l.position < p; });
            if (at != listed.end() && at->position == position)
                ++at->items;
            else
                listed.insert(at - listed.begin(), Listed{position, 1});
        }
    }
    while (m_registered.size() <= position)
        m_registered.append(Registered());
    m_registered[position] = registered;
}

void DdMenuListings::remove(qsizetype position)
{
    if (position >= m_registered.size())
        return;
    const Registered registered = m_registered.at(position);
    if (registered.ids.isEmpty())
        return;
    // The entries stay with no items, for the menu that takes the position next.
    QHash<uint, QList<Listed>>& ofScope = m_listing[registered.scope];
    for (const uint id : registered.ids) {
        QList<Listed>& listed = ofScope[id];
        const auto at = std::lower_bound(listed.begin(), listed.end(), position,
                                         [](const Listed& l, qsizetype p) { return l.position < p; });
        if (at != listed.end() && at->position == position && at->items > 0)
            --at->items;
    }
    m_registered[position] = Registered();
}

}  // namespace dd_internal

dd_internal::DdMenuListings& DdCatalog::menuListings()
{
    if (!m_menuListings)
        m_menuListings = std::make_shared<dd_internal::DdMenuListings>();
    return *m_menuListings;
}
