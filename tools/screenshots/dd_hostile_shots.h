#pragma once

#include "theme.h"

#include <QDir>

// Photographs the DD workspace on packages that decide too much: the detail dialog of a menu of
// variables whose names are 12 000 characters long ("dd-hostile-names-light.png"), the menu form
// of a variable that a METHOD cuts into 300 bit fields ("dd-hostile-bits-light.png"), and the
// METHOD dialogs of a 12 000-character SELECT_FROM_LIST prompt and ACKNOWLEDGE text
// ("dd-hostile-select-light.png", "dd-hostile-acknowledge-light.png"), and the dark ones.
bool photographDdHostileTexts(const QDir& dir, FluentQt::Theme theme);
