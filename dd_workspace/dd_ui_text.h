#pragma once

// Display names of DD items (menus, variables, METHODs, collections, edit displays). A DD item
// has an identifier, a DD label and a Chinese label; either label may be missing or unfit for
// display (a format string, a help sentence, a text ending in a long number). The workspace shows
// the Chinese label when it is usable, else a Chinese rendering of the DD label or identifier
// through fixed term tables, else the DD label as written, else the readable identifier.

#include <QString>

namespace DdUiText {

// The display name of one DD item from its DD name, DD label and Chinese label; any may be
// empty. Empty only when the name is empty or white space and neither label is usable.
// The result is cut like any DD text (ddDisplayText). Wrapping labels, tool tips and dialogs show
// DD texts through ddShownText, one-line widgets through singleLineText.
QString localizedName(const QString& name, const QString& label, const QString& localizedLabel);

// A DD text on a widget of one line (a button, a caption, a drop-down item, a window title): at
// most 96 columns (a wide character takes two); a longer text is cut and ends in "…".
QString singleLineText(const QString& text);

}  // namespace DdUiText
