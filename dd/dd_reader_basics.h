#pragma once

// What every reader of the DD catalog shares: the bounds of one file and of the tables, error texts
// and paths.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"

#include <QDir>
#include <QString>

namespace dd_internal {

// The largest DD file any reader takes into memory (the load refuses larger files anyway).
constexpr qint64 kMaxDdFileSize = 67108864;

// The most symbol rows (symbol tables and embedded symbols together), implementation rows and
// shapes.txt rows that one load keeps, far above what real DDs ship (tens of thousands). Beyond
// them the readers only count the rows and the load is refused, so that a table cannot make the
// catalog grow without end.
constexpr qint64 kMaxDdSymbolRows = 500000;
constexpr qint64 kMaxDdImplementationRows = 500000;
constexpr qint64 kMaxDdShapeRows = 500000;

// Sets the text behind `error`, when there is one.
inline void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A path as the catalog's messages show it: with the platform's separators.
inline QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace dd_internal
