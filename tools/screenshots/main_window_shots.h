#pragma once

#include "theme.h"

#include <QDir>

// Photographs every page of the real main window in a private home (temporary configuration, data
// and cache folders): the session page connected to a simulated device with values polled, the
// instrument settings, the DD hub with two imported packages, an opened DD workspace and the
// software update page ("main-session-light.png", "main-settings-light.png", "main-hub-light.png",
// "main-workspace-light.png", "main-update-light.png", and the dark ones).
bool photographMainWindow(const QDir& dir, FluentQt::Theme theme);
