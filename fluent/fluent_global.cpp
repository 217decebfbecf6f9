#include "fluent_global.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a function in the current namespace, so it has to run out here.
static void initFluentResourceBundle()
{
    Q_INIT_RESOURCE(fluent);
}

namespace FluentQt {

void initResources()
{
    static const bool registered = [] {
        initFluentResourceBundle();
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace FluentQt
