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

DdAcknowledgeTextResolver::DdAcknowledgeTextResolver(const QString& body, qint64 workLimit)
    : body(body)
    , workLimit(workLimit)
{
}

QString DdAcknowledgeTextResolver::resolve(const QString& argument)
{
    static const QRegularExpression lit(QStringLiteral("literal_string\\s*\\(\\s*(\\d+)\\s*\\)"));

    workUnits += argument.size() + 1;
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
        if (exhausted)
            return QString();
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
    workUnits += body.size();
    Node root;
    QRegularExpressionMatchIterator it = dictionaryCall.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        DictionaryCall call;
        call.number = match.captured(1);
        int start = int(match.capturedEnd(0));
        while (start < body.size() && isPatternSpace(body.at(start)))
            ++start;
        call.argumentStart = start;
        root.members.append(Member{int(calls.size()), start});
        calls.append(call);
    }
    nodes.append(root);
}

void DdAcknowledgeTextResolver::splitNode(int index)
{
    // Each member is read up to its next comma once; a member without one can match nothing.
    // (nodes may grow below, so the node is taken by index each time.)
    nodes[index].split = true;
    const QList<Member> members = nodes.at(index).members;
    for (const Member& member : members) {
        const int comma = int(body.indexOf(QLatin1Char(','), member.start));
        workUnits += 1 + (comma < 0 ? body.size() - member.start : comma - member.start);
        if (comma < 0)
            continue;
        const QStringView exact = QStringView(body).mid(member.start, comma - member.start);
        int end = comma;
        while (end > member.start && isPatternSpace(body.at(end - 1)))
            --end;
        const QStringView trimmed = QStringView(body).mid(member.start, end - member.start);
        if (!nodes.at(index).lastArgument.contains(trimmed))
            nodes[index].lastArgument.insert(trimmed, member.call);
        auto child = nodes.at(index).next.constFind(exact);
        int childIndex = 0;
        if (child == nodes.at(index).next.constEnd()) {
            childIndex = int(nodes.size());
            nodes[index].next.insert(exact, childIndex);
            nodes.append(Node());
        } else {
            childIndex = *child;
        }
        nodes[childIndex].members.append(Member{member.call, comma + 1});
    }
    nodes[index].members = QList<Member>();
}

QString DdAcknowledgeTextResolver::dictionaryNumberFor(const QString& argument)
{
    if (!indexed)
        buildIndex();
    if (calls.isEmpty())
        return QString();

    // Down the index one comma of the argument at a time: the text up to each comma must be the
    // call's text up to its comma exactly; the rest must be the call's next argument up to its
    // comma, blanks before that comma aside.
    const QStringView text(argument);
    int node = 0;
    int from = 0;
    for (;;) {
        if (!nodes.at(node).split) {
            // One split reads each member's next argument once; the members of a node lie apart
            // in the body, so it reads the body at most once.
            if (workUnits > workLimit) {
                exhausted = true;
                return QString();
            }
            splitNode(node);
        }
        const int comma = int(text.indexOf(QLatin1Char(','), from));
        if (comma < 0) {
            const auto found = nodes.at(node).lastArgument.constFind(text.mid(from));
            return found == nodes.at(node).lastArgument.constEnd() ? QString() : calls.at(*found).number;
        }
        const auto child = nodes.at(node).next.constFind(text.mid(from, comma - from));
        if (child == nodes.at(node).next.constEnd())
            return QString();
        node = *child;
        from = comma + 1;
    }
}
