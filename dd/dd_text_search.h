// Quick tests of METHOD bodies for the words their expressions need.

#pragma once

#include <QChar>
#include <QLatin1String>
#include <QStringView>

namespace dd_internal {

// Whether `text` holds `word`, a non-empty ASCII word. The places of the word's first character
// are found first, which is much quicker than a general search over bodies that mostly hold the
// word nowhere; each place costs no more than the word's length.
inline bool textHolds(QStringView text, QLatin1String word)
{
    const QLatin1Char first(word.front());
    const qsizetype last = text.size() - word.size();
    for (qsizetype at = text.indexOf(first); at >= 0 && at <= last; at = text.indexOf(first, at + 1)) {
        if (text.mid(at, word.size()) == word)
            return true;
    }
    return false;
}

// What the expressions over METHOD bodies take for word characters (\w), digits (\d), hexadecimal
// digits and blanks (\s): ASCII ones only.
inline bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

inline bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

inline bool isAsciiHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

inline bool isAsciiBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The first position from `at` on that holds no blank (the size of the text when none does).
inline qsizetype skipAsciiBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isAsciiBlank(text.at(at)))
        ++at;
    return at;
}

}  // namespace dd_internal
