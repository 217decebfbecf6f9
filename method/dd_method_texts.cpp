#include "dd_method_interpreter.h"
#include "dd_method_internal.h"

// The texts a METHOD shows: quoted literals with escapes and a language tag, literal_string(n)
// references to the DD dictionary, and dictionary strings fetched into locals.

#include <QRegularExpression>
#include <QStringView>
#include <QVector>

namespace {

// The blanks of the METHOD patterns: ASCII white space only.
bool isPatternSpace(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Strips every pair of parentheses that encloses the whole text, trimming inside each pair, in
// one pass. A pair encloses the text when the closing parenthesis that matches its opening one,
// counting only parentheses outside double-quoted strings, is the last character; (a)(b) and a
// text whose string never closes keep their parentheses.
QString stripEnclosingParentheses(const QString& trimmedText)
{
    const int size = int(trimmedText.size());
    if (size < 2 || trimmedText.front() != QLatin1Char('(') || trimmedText.back() != QLatin1Char(')'))
        return trimmedText;

    QVector<int> closing(size, -1);  // for each "(" outside strings: the index of its ")"
    QVector<int> open;
    bool inString = false;
    for (int i = 0; i < size; ++i) {
        const QChar c = trimmedText.at(i);
        const bool escaped = i > 0 && trimmedText.at(i - 1) == QLatin1Char('\\');
        if (c == QLatin1Char('"') && !escaped) {
            inString = !inString;
            continue;
        }
        if (inString)
            continue;
        if (c == QLatin1Char('(')) {
            open.append(i);
        } else if (c == QLatin1Char(')') && !open.isEmpty()) {
            closing[open.takeLast()] = i;
        }
    }

    int first = 0;
    int last = size - 1;
    while (first < last && trimmedText.at(first) == QLatin1Char('(') && trimmedText.at(last) == QLatin1Char(')')
           && closing.at(first) == last) {
        ++first;
        --last;
        while (first <= last && trimmedText.at(first).isSpace())
            ++first;
        while (last >= first && trimmedText.at(last).isSpace())
            --last;
    }
    return trimmedText.mid(first, last - first + 1);
}

// The text of a quoted literal: escapes decoded, a leading language tag such as |en| removed.
// Empty when the literal is empty or holds only a tag.
QString decodeInlineDdText(QString text)
{
    static const QRegularExpression leadingLanguage(QStringLiteral("^\\|[A-Za-z][A-Za-z0-9_-]*\\|"));
    text = text.mid(1, text.size() - 2);
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    const QRegularExpressionMatch tag = leadingLanguage.match(text);
    if (tag.hasMatch())
        text.remove(0, tag.capturedLength());
    return text;
}

} // namespace

QString DdMethodInterpreter::resolveRuntimeText(const QString& text) const
{
    return resolveStepText(text, nullptr);
}

QString DdMethodInterpreter::resolveStepText(const QString& text, qint64* lookupWork) const
{
    static const QRegularExpression literalPattern(QStringLiteral("^\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)\\s*$"));

    const QString s = stripEnclosingParentheses(text.trimmed());
    // A quoted literal is what it holds, nothing when it holds nothing (or only a language tag).
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return decodeInlineDdText(s);
    if (textLookup) {
        const QRegularExpressionMatch match = literalPattern.match(s);
        if (match.hasMatch()) {
            bool read = false;
            const int number = match.captured(1).toInt(&read);
            if (read) {
                const QString found = textLookup(number).trimmed();
                if (lookupWork)
                    *lookupWork += kDdMethodTextLookupWork + ddMethodTextWork(found);
                if (!found.isEmpty())
                    return found;
            }
        }
    }
    return s;
}

QString DdMethodInterpreter::resolveAcknowledgeText(const QString& argument, const QString& body)
{
    return DdAcknowledgeTextResolver(body).resolve(argument);
}

DdAcknowledgeTextResolver::DdAcknowledgeTextResolver(const QString& body)
    : body(body)
{
}

QString DdAcknowledgeTextResolver::resolve(const QString& argument)
{
    static const QRegularExpression lit(QStringLiteral("literal_string\\s*\\(\\s*(\\d+)\\s*\\)"));

    const auto known = resolved.constFind(argument);
    if (known != resolved.constEnd())
        return *known;

    QString result;
    bool isNumber = false;
    const int number = argument.toInt(&isNumber, 10);
    if (isNumber) {
        result = QStringLiteral("字典串 #%1").arg(number);
    } else {
        const QString dictionaryNumber = dictionaryNumberFor(argument);
        if (!dictionaryNumber.isNull()) {
            result = QStringLiteral("字典串 #%1").arg(dictionaryNumber);
        } else {
            QRegularExpressionMatch reference;
            if (argument.contains(QLatin1String("literal_string"), Qt::CaseInsensitive))
                reference = lit.match(argument);
            if (reference.hasMatch())
                result = QStringLiteral("literal_string(%1)").arg(reference.captured(1));
            else
                result = argument.isEmpty() ? QStringLiteral("确认") : argument;
        }
    }
    resolved.insert(argument, result);
    return result;
}

void DdAcknowledgeTextResolver::buildIndex()
{
    static const QRegularExpression dictionaryCall(QStringLiteral("_get_dictionary_string\\s*\\(\\s*(\\d+)\\s*,"));

    indexed = true;
    QRegularExpressionMatchIterator it = dictionaryCall.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        DictionaryCall call;
        call.number = match.captured(1);
        int start = int(match.capturedEnd(0));
        while (start < body.size() && isPatternSpace(body.at(start)))
            ++start;
        call.argumentStart = start;
        call.commaAfter = int(body.indexOf(QLatin1Char(','), start));
        if (call.commaAfter < 0)
            continue;  // no comma can follow the argument
        int end = call.commaAfter;
        while (end > start && isPatternSpace(body.at(end - 1)))
            --end;
        const int index = int(calls.size());
        calls.append(call);
        const QString argument = body.mid(start, end - start);
        if (!firstCallByArgument.contains(argument))
            firstCallByArgument.insert(argument, index);
        callsByTextBeforeComma[body.mid(start, call.commaAfter - start)].append(index);
    }
}

QString DdAcknowledgeTextResolver::dictionaryNumberFor(const QString& argument)
{
    if (!indexed)
        buildIndex();
    if (calls.isEmpty())
        return QString();

    const int comma = int(argument.indexOf(QLatin1Char(',')));
    if (comma < 0) {
        // The argument ends before the first comma after the call's argument start, with only
        // blanks in between.
        const auto found = firstCallByArgument.constFind(argument);
        return found == firstCallByArgument.constEnd() ? QString() : calls.at(*found).number;
    }

    // An argument with commas: the text up to its first comma must be the text up to the call's
    // first comma; then the rest is compared in place.
    const auto candidates = callsByTextBeforeComma.constFind(argument.left(comma));
    if (candidates == callsByTextBeforeComma.constEnd())
        return QString();
    const QStringView text(body);
    for (int index : *candidates) {
        const DictionaryCall& call = calls.at(index);
        if (!text.mid(call.argumentStart).startsWith(argument))
            continue;
        int after = call.argumentStart + int(argument.size());
        while (after < text.size() && isPatternSpace(text.at(after)))
            ++after;
        if (after < text.size() && text.at(after) == QLatin1Char(','))
            return call.number;
    }
    return QString();
}
