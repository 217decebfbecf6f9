#pragma once

// The words a loaded DD package uses to name the instrument it describes: the compiled-file
// header that speaks for the package, a one-line identity summary with codes and revisions, and a
// short display name. All three only read the catalog.

#include "dd_catalog.h"

#include <QString>

// The valid header with the greatest (device revision, DD revision, byte 23), the first of equal
// ones; a default header (valid false) when the catalog has none.
DdBinaryHeader preferredDdIdentityHeader(const DdCatalog& catalog);

// "厂商：… · 设备：… · Device Rev n · DD Rev n", or "DD 设备身份未解析" without a valid header.
QString ddCatalogIdentitySummary(const DdCatalog& catalog);

// "manufacturer · device type" in words where the HART Common Tables have them; empty without a
// valid header.
QString ddCatalogIdentityDisplayName(const DdCatalog& catalog);
