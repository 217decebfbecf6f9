#pragma once

// The bound on DD texts shown to the user. Names, labels, help texts, METHOD prompts, messages and
// options come from the DD package and reach labels, dialogs and log lines; a text longer than
// any real DD writes is cut, with a mark that says how long it was, so that a crafted package
// cannot make the program lay out or keep megabytes of one text.

#include <QString>

// Characters of one DD text that are shown. The dictionary reader keeps texts of at most 512
// bytes; names, labels, help texts and METHOD prompts of real DDs stay far below this.
constexpr qsizetype kDdDisplayTextLimit = 4096;

// Characters of one log line. A line carries a few DD texts at most (names, METHOD texts,
// messages), each cut to kDdDisplayTextLimit where it is made; the line as a whole is cut to this,
// whatever built it.
constexpr qsizetype kDdLogLineLimit = 4 * kDdDisplayTextLimit;

// The text itself when it has at most `limit` characters; otherwise its beginning (without
// splitting a surrogate pair) followed by "…（共 %1 字）" with the length of the text, together
// at most `limit` characters, so that a text cut once comes back unchanged.
QString ddDisplayText(const QString& text, qsizetype limit = kDdDisplayTextLimit);

// What ddDisplayText gives for a text of `length` characters (more than `limit`) that begins with
// `beginning`: for a text made from a long one, when only the beginning is worth making.
QString ddCutText(const QString& beginning, qsizetype length, qsizetype limit = kDdDisplayTextLimit);

// A DD text (a name, a label, a prompt, a message, an option) as a wrapping label, a tool tip or a
// dialog shows it: cut by ddDisplayText, and with an invisible wrap hint (U+200B) after every 32
// characters that have no place to wrap (white space or a wide character), so that a label can
// wrap it and no DD text makes its window wider than the screen. Texts of real DDs come back as
// they are.
QString ddShownText(const QString& text);

// A log line as the log keeps it: every line break in it (CR, LF, CR LF, vertical tab, form feed,
// NEL, U+2028, U+2029) becomes "↵", so that a DD text with line breaks never splits one line of the
// log into several, and the whole is cut by ddDisplayText to kDdLogLineLimit.
QString ddLogLineText(const QString& line);
