// The menus that list each METHOD, followed menu by menu as the menu reader merges them, so that
// the METHODs of each file find their menus without a walk over every menu of the package.

#include <algorithm>

#include "dd_catalog.h"
#include "dd_menu_listings.h"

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
    const auto ofScope = m_lastListed.constFind(scope);
    if (ofScope == m_lastListed.cend())
        return names;
    const auto last = ofScope->constFind(id);
    if (last == ofScope->cend())
        return names;
    // The menus in list order, each as often as it lists the METHOD.
    QList<std::pair<qint32, qint32>> listed;  // position, items
    for (qint32 at = *last; at >= 0; at = m_listed.at(at).before) {
        if (m_listed.at(at).items > 0)
            listed.append({m_listed.at(at).position, m_listed.at(at).items});
    }
    std::sort(listed.begin(), listed.end());
    for (const auto& [position, items] : std::as_const(listed)) {
        for (qint32 i = 0; i < items; ++i)
            names.append(menus.at(position).name);
    }
    return names;
}

void DdMenuListings::add(const QList<DdMenu>& menus, qsizetype position)
{
    const DdMenu& menu = menus.at(position);
    Registered registered;
    registered.scope = ddRevisionScopeKey(menu.revision);
    QHash<uint, qint32>* ofScope = nullptr;
    for (const DdMenuItem& item : menu.items) {
        if (item.id == 0 || item.kind != QLatin1String("method"))
            continue;
        if (!ofScope)
            ofScope = &m_lastListed[registered.scope];
        auto last = ofScope->find(item.id);
        if (last == ofScope->end())
            last = ofScope->insert(item.id, -1);
        // Another item of the menu, or of the menu before at this position, that names the METHOD.
        if (*last < 0 || m_listed.at(*last).position != position) {
            m_listed.append({qint32(position), 0, *last});
            *last = qint32(m_listed.size() - 1);
        }
        ++m_listed[*last].items;
        registered.listings.append(*last);
    }
    while (m_registered.size() <= position)
        m_registered.append(Registered());
    m_registered[position] = registered;
}

void DdMenuListings::remove(qsizetype position)
{
    if (position >= m_registered.size())
        return;
    // The listings stay with no items, for the menu that takes the position next.
    for (const qint32 at : std::as_const(m_registered.at(position).listings)) {
        if (m_listed.at(at).items > 0)
            --m_listed[at].items;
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
