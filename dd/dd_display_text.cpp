#include "dd_display_text.h"

QString ddDisplayText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    const QString mark = QStringLiteral("…（共 %1 字）").arg(text.size());
    // The mark counts toward the limit, so that a text cut once is not cut again.
    qsizetype kept = qMax<qsizetype>(1, limit - mark.size());
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + mark;
}
