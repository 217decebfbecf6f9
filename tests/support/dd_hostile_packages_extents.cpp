#include "dd_hostile_packages.h"

QList<DdHostileShape> ddHostileRecordExtentShapes()
{
    return {};
}
