#pragma once

#include "update_manifest.h"

#include <QString>

// What became of handing a downloaded package to the desktop.
struct AppUpdateLaunchResult
{
    bool started = false;         // the file went to the desktop's handler
    bool quitApplication = false; // the page would quit shortly after; never set here
    QString message;              // for the update page's status card
};

// Opens a verified "deb" or "tar.gz" package with the desktop's default handler for local files,
// after checking once more that the file is there with the size the manifest announced. Does not
// wait for the handler; the user finishes the installation outside the program.
AppUpdateLaunchResult launchAppUpdateInstaller(const AppUpdateAsset& asset, const QString& filePath);
