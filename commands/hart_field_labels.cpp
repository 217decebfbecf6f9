/*
 * Chooses the text shown for a field by trying its sources in order: label, English label,
 * identifier. fieldDisplayLabel leads, asking latinLabelConflictsWithIdentifier whether the
 * English label fits and humanizeDdIdentifier for the fallback text. The fit is judged on word
 * sets alone, so word order, letter case and repeats play no part. The functions only read their
 * arguments and constant tables.
 */
#include "hart_command.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// The word set of a label or identifier: ASCII letters are lower-cased, every run of characters
// other than a-z and 0-9 separates words (so letters outside ASCII, underscores and punctuation
// all do), trailing digits are cut from each word, and words shorter than two characters or
// without meaning of their own are dropped.
QSet<QString> labelWordSet(const QString& text)
{
    static const QSet<QString> ignored = {QStringLiteral("svp"), QStringLiteral("data"),
                                          QStringLiteral("byte"), QStringLiteral("value")};

    QSet<QString> words;
    QString word;
    const auto flush = [&]() {
        // Digits are cut before the ignored check, so data2 becomes data and is dropped. Of
        // upper_range_value_data2 only upper and range remain.
        int end = word.size();
        while (end > 0 && word.at(end - 1) >= QLatin1Char('0') && word.at(end - 1) <= QLatin1Char('9'))
            --end;
        word.truncate(end);
        if (word.size() >= 2 && !ignored.contains(word))
            words.insert(word);
        word.clear();
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            word.append(QChar(char16_t(u + (u'a' - u'A'))));
        else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            word.append(c);
        else
            flush();
    }
    // The last word has no separator after it and would be lost without this call.
    flush();
    return words;
}

bool carriesValueDetails(const HartCommandField& field)
{
    return !field.unit.isEmpty() || !field.enumOptions.isEmpty() || !field.bitFields.isEmpty()
           || field.hasMinimum || field.hasMaximum;
}

// The word with its first character (a whole code point) upper-cased, the rest unchanged.
QString capitalized(const QString& word)
{
    if (word.isEmpty())
        return word;
    const bool pair = word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate();
    const char32_t first = pair ? QChar::surrogateToUcs4(word.at(0), word.at(1)) : char32_t(word.at(0).unicode());
    const char32_t upper = QChar::toUpper(first);
    return QString::fromUcs4(&upper, 1) + word.mid(pair ? 2 : 1);
}

} // namespace

QString fieldDisplayLabel(const HartCommandField& field)
{
    static const QRegularExpression formatLike(QStringLiteral("^%?[0-9]*\\.?[0-9]*[a-zA-Z]$"));

    if (!field.label.isEmpty())
        return field.label;
    if (field.englishLabel.isEmpty())
        return humanizeDdIdentifier(field.name);
    if (!latinLabelConflictsWithIdentifier(field.name, field.englishLabel))
        return field.englishLabel;
    const QString trimmed = field.englishLabel.trimmed();
    // A field upper_range with a unit and the English label Span ends here and shows Span; without
    // value details it shows Upper Range with Span in brackets. A display format such as %5.2f, or
    // a text of three characters or fewer, is not accepted even with value details.
    if (carriesValueDetails(field) && !formatLike.match(trimmed).hasMatch() && trimmed.size() > 3)
        return field.englishLabel;
    // Both texts go into one arg call: with chained calls, a %2 inside the first text would be
    // replaced by the second.
    return QStringLiteral("%1（DD 标签冲突：%2）").arg(humanizeDdIdentifier(field.name), field.englishLabel);
}

bool latinLabelConflictsWithIdentifier(const QString& identifier, const QString& label)
{
    static const QRegularExpression han(QStringLiteral("[\\p{Han}]"));

    if (identifier.isEmpty() || label.isEmpty())
        return false;
    if (identifier == label)
        return false;
    if (han.match(label).hasMatch())
        return false;
    const QSet<QString> identifierWords = labelWordSet(identifier);
    const QSet<QString> labelWords = labelWordSet(label);
    if (identifierWords.isEmpty() || labelWords.isEmpty())
        return false;
    return !identifierWords.intersects(labelWords);
}

QString humanizeDdIdentifier(const QString& identifier)
{
    static const QRegularExpression dataSuffix(QStringLiteral("_data\\d+$"),
                                               QRegularExpression::CaseInsensitiveOption);

    QString text = identifier.trimmed();
    if (text.isEmpty())
        return QString();
    // This must precede the underscore replacement, because the pattern looks for the underscore
    // before data.
    text.remove(dataSuffix);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = text.simplified();
    // An identifier such as _data2 has nothing left here, so it is returned as given rather than
    // as an empty label.
    if (text.isEmpty())
        return identifier;

    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words) {
        if (word.size() <= 3 && word == word.toUpper())
            continue;
        word = capitalized(word);
    }
    return words.join(QLatin1Char(' '));
}
