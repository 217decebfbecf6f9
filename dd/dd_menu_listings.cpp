// The menus that list each METHOD, followed menu by menu as the menu reader merges them, so that
// the METHODs of each file find their menus without a walk over every menu of the package.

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
    const QMap<qsizetype, int> positions = m_listing.value(scope).value(id);
    for (auto listed = positions.cbegin(); listed != positions.cend(); ++listed) {
        for (int i = 0; i < listed.value(); ++i)
            names.append(menus.at(listed.key()).name);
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
        QHash<uint, QMap<qsizetype, int>>& ofScope = m_listing[registered.scope];
        for (const uint id : std::as_const(registered.ids))
            ++ofScope[id][position];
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
    QHash<uint, QMap<qsizetype, int>>& ofScope = m_listing[registered.scope];
    for (const uint id : registered.ids) {
        QMap<qsizetype, int>& positions = ofScope[id];
        if (--positions[position] <= 0)
            positions.remove(position);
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
