#pragma once

#include <QUrl>

// Address of the release manifest: "https://<host>/Corvane/ota/latest.json" with the host given
// when the program is built (CMake cache variable CORVANE_UPDATE_HOST, "name" or "name:port").
// Without a host, or with one that does not make a clean HTTPS address, the result is an empty,
// invalid address: the update page then reports the service as unavailable and sends nothing.
QUrl appUpdateManifestUrl();
