#include "dd_hostile_packages.h"

QList<DdHostileShape> ddHostileDerivedListShapes()
{
    return {};
}
