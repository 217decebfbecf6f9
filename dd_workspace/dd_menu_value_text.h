#pragma once

// The readable current value of a DD variable on a menu form card: identity values of command 0
// with names from the HART Common Tables and fixed formats, enumerations with their DD labels and
// raw code, ASCII values that the device filled with "?" called unset, anything else as stored.

#include <QHash>
#include <QString>

struct DdObject;

// `value` is the stored value text of the variable; `values` the page's response text cache
// (command number, then response field name, then value text), consulted only for the
// manufacturer of a device type. When several responses hold a manufacturer_id field, the one of
// the lowest command number is used, and within one response the first field name in code order.
// Empty when the value text is empty (nothing known yet).
QString menuCurrentValueText(const DdObject& object, const QString& value,
                             const QHash<int, QHash<QString, QString>>& values);
