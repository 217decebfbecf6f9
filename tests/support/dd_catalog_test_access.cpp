// DdCatalogTestAccess is header-only; this file keeps the header compiled with the library, so a
// mismatch with the catalog's members shows up when the test support library builds.
#include "dd_catalog_test_access.h"
