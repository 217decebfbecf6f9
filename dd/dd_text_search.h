// Quick tests of METHOD bodies for the words their expressions need.

#pragma once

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

}  // namespace dd_internal
