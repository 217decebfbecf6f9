#pragma once

// The text of context of a METHOD: what is read about a METHOD besides its body when the commands
// it sends are named. A METHOD that many menus list would
// otherwise carry the names of all of them, however long: the text is built once per METHOD,
// within the characters of the other joined texts of a load.

#include <QString>

class DdLoadBudget;
struct DdMethod;

// The METHOD's name, then `label` when it is not empty, then the names of the menus that list it,
// each once, in the order of its first listing, all joined by blanks. The name always stands in
// it; past the characters of a bit field's joined texts no further part is joined, and no more of
// the listings' names is read than four times those characters. Charges the
// meter (when given) with going through the listings and with the characters joined; false once
// the meter has run out, with `text` left empty.
bool ddMethodContextText(const DdMethod& method, const QString& label, DdLoadBudget* meter, QString* text);
