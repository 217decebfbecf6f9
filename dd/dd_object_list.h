#pragma once

// Helpers of the unified object list.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QString>

namespace dd_internal {

// The HART command number a name carries (-1 none) and the operation word through *operation.
int inferHartCommand(const QString& name, QString* operation);

}  // namespace dd_internal
