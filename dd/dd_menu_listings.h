#pragma once

// The menus that list each METHOD.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace dd_internal {

// The names of the menus that list each METHOD, by revision scope and METHOD id, for the METHODs
// of one file after another: once per listing item (of kind "method"), in menu list order, as a
// walk over the menus would give them. It follows the menu list through the positions the menu
// reader reports as it adds or replaces a menu, at the cost of that menu's items; a list whose
// size changed in any other way is indexed anew when asked.
class DdMenuListings
{
public:
    // The menu at `position` of the list, now `menus`, was just added or put in place of another.
    void menuChanged(const QList<DdMenu>& menus, qsizetype position);
    QStringList listing(const QList<DdMenu>& menus, const QString& scope, uint id);

private:
    // A menu position's listing of one METHOD: how many of the menu's items name it, and the
    // listing of the same METHOD entered before this one (-1: none). Listings are entered one after
    // another, so that following a menu writes at one end instead of into a list per METHOD.
    struct Listed
    {
        qint32 position = 0;  // of the menu
        qint32 items = 0;     // that name the METHOD
        qint32 before = -1;
    };
    struct Registered
    {
        QString scope;
        QList<qint32> listings;  // the listing each of its items counts in
    };
    void add(const QList<DdMenu>& menus, qsizetype position);
    void remove(qsizetype position);

    QList<Registered> m_registered;  // by menu position
    QList<Listed> m_listed;          // in the order entered
    QHash<QString, QHash<uint, qint32>> m_lastListed;  // scope, id: the listing entered last
    qsizetype m_count = -1;  // the size of the list indexed; -1: none yet
};

}  // namespace dd_internal
