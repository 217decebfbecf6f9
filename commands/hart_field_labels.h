#pragma once

// On-screen names of DD request and response fields. DD packages give every variable an
// identifier and dictionary labels, but their English labels do not always describe the
// variable (some are display formats, some belong to another variable). These functions pick
// the text that names a field wherever a DD field or bit field is shown.
//
// Included at the end of hart_command.h; include hart_command.h to use them.

#include <QString>

struct HartCommandField;

// The label shown for a field: the Chinese label when there is one; the English label when it
// shares a word with the identifier (or, for a field with value details, when it looks like a
// real label); otherwise the readable identifier with the suspicious English label in brackets.
QString fieldDisplayLabel(const HartCommandField& field);

// True when the English label and the identifier share no word (words are lower-case ASCII
// letter and digit runs without trailing digits; one-letter words and svp/data/byte/value are
// ignored). Empty texts, equal texts, labels with a Han ideograph and empty word sets never
// conflict.
bool latinLabelConflictsWithIdentifier(const QString& identifier, const QString& label);

// A readable form of a DD identifier: a trailing _data<digits> removed, underscores as blanks,
// every word capitalised except short all-capital words (upper_range_value_data2 gives
// Upper Range Value, PV_unit gives PV Unit).
QString humanizeDdIdentifier(const QString& identifier);
