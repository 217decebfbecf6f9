// Grid references such as "3.B" and the grid cells of a menu, in row and column order.

#include "dd_catalog.h"

#include <QRegularExpression>

#include <algorithm>

// Turns a one-character row and a one-digit hexadecimal column into numbers, then uses them to
// place a menu's variables and collections on a grid. The row runs over 0-9 and A-Z (0 to 35) in
// either letter case, so "3.B" gives row 3, column 11 and "z.f" gives 35, 15. The outputs may be
// null and are written only on success. The cell builders skip an item whose reference does not
// parse, so a partly placed menu still yields its other cells.
bool parseDdGridRef(const QString& text, int* row, int* column)
{
    static const QRegularExpression gridReferencePattern(QStringLiteral("^([0-9A-Za-z])\\.([0-9A-Fa-f])$"));
    const QRegularExpressionMatch match = gridReferencePattern.match(text.trimmed());
    if (!match.hasMatch())
        return false;
    const QChar rowChar = match.capturedView(1).at(0).toUpper();
    const int rowValue = rowChar.isDigit() ? rowChar.unicode() - '0' : rowChar.unicode() - 'A' + 10;
    bool ok = false;
    const int columnValue = match.capturedView(2).toInt(&ok, 16);
    if (!ok)
        return false;
    if (row)
        *row = rowValue;
    if (column)
        *column = columnValue;
    return true;
}

QList<DdGridCell> DdCatalog::gridCellsForMenu(const QString& menuName, const QString& revision) const
{
    // An empty revision selects the lookups without a revision, for the menu and for each item
    // alike.
    const DdMenu menu = revision.isEmpty() ? menuByName(menuName) : menuByName(menuName, revision);
    if (menu.name.isEmpty())
        return {};

    QList<DdGridCell> cells;
    for (const DdMenuItem& item : menu.items) {
        if (item.kind != QLatin1String("variable") && item.kind != QLatin1String("collection"))
            continue;
        const DdObject object = revision.isEmpty() ? objectByName(item.name) : objectByName(item.name, revision);
        // The second text is consulted only when the first is empty; a first text that is present
        // but malformed drops the item.
        const QString reference = object.details->auxText3.isEmpty() ? object.details->auxText4 : object.details->auxText3;
        DdGridCell cell;
        if (!parseDdGridRef(reference, &cell.row, &cell.column))
            continue;
        cell.reference = reference;
        cell.name = item.name;
        cell.labelEn = object.details->labelEn;
        cell.labelZh = object.details->labelZh;
        cell.unitText = object.details->unitText;
        cells.append(cell);
    }
    // Names break ties between items sharing a cell, and the stable sort leaves full ties in menu
    // order.
    std::stable_sort(cells.begin(), cells.end(), [](const DdGridCell& a, const DdGridCell& b) {
        if (a.row != b.row)
            return a.row < b.row;
        if (a.column != b.column)
            return a.column < b.column;
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return cells;
}

QList<DdGridCell> DdCatalog::gridCellsForMenu(const QString& menuName) const
{
    const DdMenu menu = menuByName(menuName);
    if (menu.name.isEmpty())
        return {};
    // Passing on the revision of the menu found makes the items resolve in that same revision.
    return gridCellsForMenu(menuName, menu.revision);
}
