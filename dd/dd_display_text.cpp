#include "dd_display_text.h"

#include <algorithm>

namespace {

// U+200B ZERO WIDTH SPACE: a place where a line may wrap, not shown.
constexpr char16_t kWrapHint = 0x200B;
// Characters without a place to wrap after which ddShownText adds one: as long as the words of
// real DD texts, and narrow enough in any font for a tool tip or a dialog to wrap.
constexpr qsizetype kUnbrokenRun = 32;

// A line may wrap after white space, before and after a wide (CJK) character and at a wrap hint.
bool breaksLine(QChar ch)
{
    return ch.isSpace() || ch.unicode() == kWrapHint || (ch.unicode() >= 0x2E80 && !ch.isSurrogate());
}

}  // namespace

QString ddDisplayText(const QString& text, qsizetype limit)
{
    return text.size() <= limit ? text : ddCutText(text, text.size(), limit);
}

QString ddCutText(const QString& beginning, qsizetype length, qsizetype limit)
{
    const QString mark = QStringLiteral("…（共 %1 字）").arg(length);
    // The mark counts toward the limit, so that a text cut once is not cut again.
    qsizetype kept = qMin(beginning.size(), qMax<qsizetype>(1, limit - mark.size()));
    if (kept > 0 && beginning.at(kept - 1).isHighSurrogate())
        --kept;
    return beginning.left(kept) + mark;
}

QString ddShownText(const QString& text)
{
    const QString bounded = ddDisplayText(text);
    // Runs without a place to wrap, counted in characters; a break goes in after each full run.
    qsizetype run = 0;
    qsizetype breaks = 0;
    for (const QChar ch : bounded) {
        run = breaksLine(ch) ? 0 : run + 1;
        if (run == kUnbrokenRun) {
            ++breaks;
            run = 0;
        }
    }
    if (breaks == 0)
        return bounded;
    QString result;
    result.reserve(bounded.size() + breaks);
    run = 0;
    for (qsizetype i = 0; i < bounded.size(); ++i) {
        const QChar ch = bounded.at(i);
        result += ch;
        run = breaksLine(ch) ? 0 : run + 1;
        // Not between the two halves of a surrogate pair.
        if (run >= kUnbrokenRun && !ch.isHighSurrogate()) {
            result += QChar(kWrapHint);
            run = 0;
        }
    }
    return result;
}

QString ddLogLineText(const QString& line)
{
    const auto breaks = [](QChar ch) {
        const char16_t unit = ch.unicode();
        return (unit >= u'\n' && unit <= u'\r') || unit == u'\u0085' || unit == u'\u2028' || unit == u'\u2029';
    };
    // Cut first: a mark takes no more room than what it stands for, so the line stays in bound.
    const QString bounded = ddDisplayText(line, kDdLogLineLimit);
    if (std::none_of(bounded.cbegin(), bounded.cend(), breaks))
        return bounded;
    QString result;
    result.reserve(bounded.size());
    for (qsizetype i = 0; i < bounded.size(); ++i) {
        const QChar ch = bounded.at(i);
        if (!breaks(ch)) {
            result += ch;
            continue;
        }
        result += QChar(0x21B5);
        // CR LF is one break.
        if (ch == QLatin1Char('\r') && i + 1 < bounded.size() && bounded.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return result;
}
