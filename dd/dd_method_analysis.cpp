// METHOD source analysis: the bit fields and states a METHOD tests on integer DD variables (masked
// copies, switches and comparisons), and the labels its prompts and option lists give the states.
//
// METHOD bodies are untrusted text. Every expression here is linear on its own (possessive
// quantifiers where a string literal is skipped), and the work that depends on a name (the
// switch on a local, the assignments of a flag) is found once per body and looked up afterwards,
// so a body with many locals or fields does not rescan itself for each of them.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

using namespace dd_internal;

namespace {

constexpr int kNoOffset = std::numeric_limits<int>::min();
constexpr int kLowestOffset = -512;
constexpr int kHighestOffset = 512;
constexpr int kOffsetScoreThreshold = 7;

// A shift normalised to 0..63, whatever the caller passed.
int boundedShift(int shift)
{
    return ((shift % 64) + 64) % 64;
}

// A raw value in field units: masked and shifted down, or unchanged for the whole variable.
quint64 fieldValue(quint64 raw, quint64 mask, int shift)
{
    return mask != 0 ? (raw & mask) >> boundedShift(shift) : raw;
}

int trailingZeroBits(quint64 mask)
{
    return mask == 0 ? 0 : int(qCountTrailingZeroBits(mask));
}

bool isIdentifier(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// A number taken from METHOD text: decimal digits, or hexadecimal digits after "0x" in any case.
bool parseDigits(QStringView text, int base, quint64* value)
{
    if (text.isEmpty())
        return false;
    quint64 result = 0;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            return false;
        if (result > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base))
            return false;
        result = result * quint64(base) + quint64(digit);
    }
    *value = result;
    return true;
}

// A decimal capture as an int, 0 when it does not fit.
int capturedInt(QStringView digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? value : 0;
}

// ---------------------------------------------------------------------------------------------
// Switches of one body
// ---------------------------------------------------------------------------------------------

// The case values written in a switch body, unique, in order of appearance.
QList<quint64> rawCaseValues(const QString& switchBody)
{
    static const QRegularExpression casePattern(QStringLiteral("\\bcase\\s+(0x[0-9a-fA-F]+|\\d+)\\s*:"));
    QList<quint64> values;
    QSet<quint64> seen;
    for (auto it = casePattern.globalMatch(switchBody); it.hasNext();) {
        bool ok = false;
        const quint64 value = parseMethodInteger(it.next().captured(1), &ok);
        if (!ok || seen.contains(value))
            continue;
        seen.insert(value);
        values.append(value);
    }
    return values;
}

QList<quint64> maskedSortedValues(const QList<quint64>& raw, quint64 mask, int shift)
{
    QList<quint64> values;
    QSet<quint64> seen;
    for (quint64 value : raw) {
        const quint64 v = fieldValue(value, mask, shift);
        if (seen.contains(v))
            continue;
        seen.insert(v);
        values.append(v);
    }
    std::sort(values.begin(), values.end());
    return values;
}

// The text between the brace at `open` and its matching closing brace; empty when the source
// ends first. Braces inside strings and comments count like any other.
QString bracedText(const QString& source, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (depth == 1)
                return source.mid(open + 1, i - open - 1);
            --depth;
        }
    }
    return QString();
}

// Everything the analysis asks about the switches of one body, each found once: the first
// `switch (name) {` of every identifier, the matching closing brace of every opening brace, and
// per name the switch body, its case values and its case labels.
class MethodSwitches
{
public:
    explicit MethodSwitches(const QString& source) : m_source(source) {}

    // switchBodyForVariable(source, variable), answered from the index for identifiers.
    QString body(const QString& variable)
    {
        const auto cached = m_bodies.constFind(variable);
        if (cached != m_bodies.cend())
            return *cached;
        QString text;
        if (!isIdentifier(variable)) {
            text = switchBodyForVariable(m_source, variable);
        } else {
            indexSwitches();
            const auto start = m_firstSwitch.constFind(variable);
            if (start != m_firstSwitch.cend()) {
                const qsizetype open = m_source.indexOf(QLatin1Char('{'), *start);
                text = bracedTextAt(open);
            }
        }
        m_bodies.insert(variable, text);
        return text;
    }

    // methodSwitchValues(source, variable, mask, shift).
    QList<quint64> values(const QString& variable, quint64 mask, int shift)
    {
        auto raw = m_rawValues.constFind(variable);
        if (raw == m_rawValues.cend())
            raw = m_rawValues.insert(variable, rawCaseValues(body(variable)));
        return maskedSortedValues(*raw, mask, shift);
    }

private:
    void indexSwitches()
    {
        if (m_indexed)
            return;
        m_indexed = true;
        static const QRegularExpression switchPattern(
            QStringLiteral("\\bswitch\\s*\\(\\s*([A-Za-z_]\\w*)\\s*\\)\\s*\\{"));
        for (auto it = switchPattern.globalMatch(m_source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(1);
            if (!m_firstSwitch.contains(name))
                m_firstSwitch.insert(name, match.capturedStart(0));
        }
        // Matching braces for the whole body in one pass: a closing brace closes the innermost
        // open one, which is what the depth walk from that opening brace finds.
        std::vector<qsizetype> open;
        for (qsizetype i = 0; i < m_source.size(); ++i) {
            const QChar c = m_source.at(i);
            if (c == QLatin1Char('{')) {
                open.push_back(i);
                m_closing.insert(i, -1);
            } else if (c == QLatin1Char('}') && !open.empty()) {
                m_closing[open.back()] = i;
                open.pop_back();
            }
        }
    }

    QString bracedTextAt(qsizetype open) const
    {
        if (open < 0)
            return QString();
        const qsizetype close = m_closing.value(open, -1);
        if (close < 0)
            return QString();
        return m_source.mid(open + 1, close - open - 1);
    }

    const QString m_source;
    bool m_indexed = false;
    QHash<QString, qsizetype> m_firstSwitch;
    QHash<qsizetype, qsizetype> m_closing;
    QHash<QString, QString> m_bodies;
    QHash<QString, QList<quint64>> m_rawValues;
};

// ---------------------------------------------------------------------------------------------
// Dictionary texts of a METHOD's own compiled file
// ---------------------------------------------------------------------------------------------

struct FileNameParts
{
    QString base;    // the name without its last suffix
    QString suffix;  // the text after the last dot
};

FileNameParts splitFileName(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// The English texts of the METHOD's own file by ordinal: the first of each ordinal in list order
// (what methodDictionaryText answers) and the last (the text table of the offset scoring).
struct MethodTexts
{
    QHash<int, QString> first;
    QHash<int, QString> last;

    QString firstAt(qint64 ordinal) const
    {
        if (ordinal < std::numeric_limits<int>::min() || ordinal > std::numeric_limits<int>::max())
            return QString();
        return first.value(int(ordinal));
    }
    QString lastAt(qint64 ordinal) const
    {
        if (ordinal < std::numeric_limits<int>::min() || ordinal > std::numeric_limits<int>::max())
            return QString();
        return last.value(int(ordinal));
    }
};

MethodTexts methodTexts(const DdMethod& method, const QList<DdDictionaryString>& strings)
{
    const FileNameParts own = splitFileName(method.fileName);
    const QString methodScope = ddRevisionScopeKey(method.revision);
    QHash<QString, bool> inScopeByRevision;
    QHash<QString, FileNameParts> partsByFile;
    const auto inScope = [&](const DdDictionaryString& s) {
        if (s.revision.isEmpty() || method.revision.isEmpty())
            return true;
        auto it = inScopeByRevision.constFind(s.revision);
        if (it == inScopeByRevision.cend())
            it = inScopeByRevision.insert(s.revision, ddRevisionScopeKey(s.revision) == methodScope);
        return *it;
    };
    const auto partsOf = [&](const QString& fileName) {
        auto it = partsByFile.constFind(fileName);
        if (it == partsByFile.cend())
            it = partsByFile.insert(fileName, splitFileName(fileName));
        return *it;
    };

    // The .aot file of the same base name speaks for the METHOD when there is one.
    QString suffix = own.suffix;
    for (const DdDictionaryString& s : strings) {
        const FileNameParts parts = partsOf(s.fileName);
        if (parts.suffix.compare(QLatin1String("aot"), Qt::CaseInsensitive) == 0
            && parts.base.compare(own.base, Qt::CaseInsensitive) == 0 && inScope(s)) {
            suffix = QStringLiteral("aot");
            break;
        }
    }

    MethodTexts texts;
    for (const DdDictionaryString& s : strings) {
        if (s.language.compare(QLatin1String("en"), Qt::CaseInsensitive) != 0)
            continue;
        const FileNameParts parts = partsOf(s.fileName);
        if (parts.suffix.compare(suffix, Qt::CaseInsensitive) != 0
            || parts.base.compare(own.base, Qt::CaseInsensitive) != 0 || !inScope(s))
            continue;
        const QString text = s.text.trimmed();
        if (!texts.first.contains(s.ordinal))
            texts.first.insert(s.ordinal, text);
        texts.last.insert(s.ordinal, text);
    }
    return texts;
}

// ---------------------------------------------------------------------------------------------
// Literal ordinal offset
// ---------------------------------------------------------------------------------------------

int literalOrdinalOffset(const DdMethod& method, const MethodTexts& texts,
                         const QList<DdMethodBitField>& fields)
{
    static const QRegularExpression listPattern(QStringLiteral(
        "SELECT_FROM_LIST\\s*\\(\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)\\s*,\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)"));
    static const QRegularExpression wordSeparatorPattern(QStringLiteral("[^A-Za-z0-9]+"));

    struct Pair
    {
        LiteralPair pair;
        QStringList words;
    };
    QList<Pair> pairs;
    const QString context = method.name + QLatin1Char(' ') + method.menuNames.join(QLatin1Char(' '));
    const QStringList contextWords = context.split(wordSeparatorPattern, Qt::SkipEmptyParts);
    for (auto it = listPattern.globalMatch(method.body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        Pair entry;
        entry.pair.promptOrdinal = capturedInt(match.capturedView(1));
        entry.pair.optionsOrdinal = capturedInt(match.capturedView(2));
        entry.pair.context = context;
        entry.words = contextWords;
        pairs.append(entry);
    }
    if (pairs.isEmpty())
        return kNoOffset;

    QHash<qsizetype, int> fieldsByValueCount;
    for (const DdMethodBitField& field : fields)
        ++fieldsByValueCount[field.values.size()];

    int bestOffset = kNoOffset;
    qint64 bestScore = std::numeric_limits<qint64>::min();
    for (int offset = kLowestOffset; offset <= kHighestOffset; ++offset) {
        qint64 score = 0;
        int listHits = 0;
        for (const Pair& entry : std::as_const(pairs)) {
            const QString prompt = texts.lastAt(qint64(entry.pair.promptOrdinal) - offset);
            const QString options = texts.lastAt(qint64(entry.pair.optionsOrdinal) - offset);
            if (prompt.isEmpty() && options.isEmpty())
                continue;
            if (!options.isEmpty()) {
                if (options.contains(QLatin1Char(';'))) {
                    score += 8;
                    ++listHits;
                } else {
                    score += 1;
                }
            }
            if (!prompt.isEmpty())
                score += 1;
            const qsizetype parts = options.split(QLatin1Char(';'), Qt::SkipEmptyParts).size();
            if (parts > 1)
                score += 5 * qint64(fieldsByValueCount.value(parts, 0));
            for (const QString& word : entry.words) {
                if (word.size() > 3
                    && (prompt.contains(word, Qt::CaseInsensitive) || options.contains(word, Qt::CaseInsensitive)))
                    score += 3;
                else if (word.size() > 4 && prompt.contains(word.left(5), Qt::CaseInsensitive))
                    score += 2;
            }
        }
        if (listHits > 0 && score > bestScore) {
            bestScore = score;
            bestOffset = offset;
        }
    }
    return bestOffset != kNoOffset && bestScore > kOffsetScoreThreshold ? bestOffset : kNoOffset;
}

// The text `literal_string(n)` stands for, or empty without an offset.
QString literalText(const MethodTexts& texts, int offset, int n)
{
    if (offset == kNoOffset)
        return QString();
    return texts.firstAt(qint64(n) - offset);
}

// ---------------------------------------------------------------------------------------------
// Switch state labels
// ---------------------------------------------------------------------------------------------

struct CaseLabel
{
    quint64 raw = 0;
    QString label;
};

// The labelled cases of one switch body, in order.
QList<CaseLabel> caseLabels(const QString& switchBody, const MethodTexts& texts, int offset)
{
    static const QRegularExpression casePattern(
        QStringLiteral("\\bcase\\s+(0x[0-9a-fA-F]+|\\d+)\\s*:\\s*(.*?)"
                       "(?=\\bcase\\s+(?:0x[0-9a-fA-F]+|\\d+)\\s*:|\\bdefault\\s*:|\\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression promptPattern(QStringLiteral(
        "(?:SELECT_FROM_LIST|ACKNOWLEDGE)\\s*\\(\\s*"
        "(?:literal_string\\s*\\(\\s*(\\d+)\\s*\\)|\"((?:[^\"\\\\]++|\\\\[\\s\\S])*+)\")"));

    QList<CaseLabel> labels;
    if (switchBody.isEmpty())
        return labels;
    for (auto it = casePattern.globalMatch(switchBody); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const quint64 raw = parseMethodInteger(match.captured(1), &ok);
        if (!ok)
            continue;
        const QRegularExpressionMatch prompt = promptPattern.match(match.capturedView(2));
        if (!prompt.hasMatch())
            continue;
        QString text;
        if (!prompt.capturedView(1).isEmpty())
            text = literalText(texts, offset, capturedInt(prompt.capturedView(1)));
        else
            text = inlineMethodLiteralText(prompt.captured(2));
        const QString label = methodStateLabel(text);
        if (!label.isEmpty())
            labels.append({raw, label});
    }
    return labels;
}

QMap<quint64, QString> switchStateLabels(const QList<CaseLabel>& cases, const DdMethodBitField& field)
{
    QMap<quint64, QString> labels;
    for (const CaseLabel& entry : cases)
        labels.insert(fieldValue(entry.raw, field.mask, field.shift), entry.label);
    return labels;
}

// Splits an option text at ";" into state labels; appended when it has two or more entries and
// is not there yet.
void appendOptionList(const QString& text, QList<QStringList>* lists, QSet<QStringList>* seen)
{
    QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& entry : entries)
        entry = methodStateLabel(entry);
    if (entries.size() <= 1 || seen->contains(entries))
        return;
    seen->insert(entries);
    lists->append(entries);
}

// The label pass: option lists first, then the prompts of the switch cases.
void enrichMethodBitFieldLabels(const DdMethod& method, const QList<DdDictionaryString>& dictionaryStrings,
                                MethodSwitches& switches, QList<DdMethodBitField>* fields)
{
    static const QRegularExpression listPattern(QStringLiteral(
        "SELECT_FROM_LIST\\s*\\(\\s*literal_string\\s*\\(\\s*\\d+\\s*\\)\\s*,\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)"));
    static const QRegularExpression inlineListPattern(QStringLiteral(
        "SELECT_FROM_LIST\\s*\\(\\s*\"(?:[^\"\\\\]++|\\\\[\\s\\S])*+\"\\s*,\\s*\"((?:[^\"\\\\]++|\\\\[\\s\\S])*+)\""));

    const MethodTexts texts = methodTexts(method, dictionaryStrings);
    const int offset = literalOrdinalOffset(method, texts, *fields);

    QList<QStringList> optionLists;
    QSet<QStringList> seen;
    for (auto it = listPattern.globalMatch(method.body); it.hasNext();)
        appendOptionList(literalText(texts, offset, capturedInt(it.next().capturedView(1))), &optionLists, &seen);
    for (auto it = inlineListPattern.globalMatch(method.body); it.hasNext();)
        appendOptionList(inlineMethodLiteralText(it.next().captured(1)), &optionLists, &seen);
    QHash<qsizetype, int> firstListBySize;
    for (int i = 0; i < optionLists.size(); ++i) {
        if (!firstListBySize.contains(optionLists.at(i).size()))
            firstListBySize.insert(optionLists.at(i).size(), i);
    }

    QHash<QString, QList<CaseLabel>> casesByName;
    for (DdMethodBitField& field : *fields) {
        const auto list = firstListBySize.constFind(field.values.size());
        if (list != firstListBySize.cend()) {
            const QStringList& entries = optionLists.at(*list);
            for (int i = 0; i < field.values.size(); ++i)
                field.valueLabels.insert(field.values.at(i), entries.at(i));
        }
        auto cases = casesByName.constFind(field.name);
        if (cases == casesByName.cend())
            cases = casesByName.insert(field.name, caseLabels(switches.body(field.name), texts, offset));
        const QMap<quint64, QString> labels = switchStateLabels(*cases, field);
        for (auto it = labels.cbegin(); it != labels.cend(); ++it)
            field.valueLabels.insert(it.key(), it.value());
    }
}

// ---------------------------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------------------------

// The fields of one METHOD while they are found, each with a set beside its values.
class FieldList
{
public:
    QList<DdMethodBitField> fields;

    void append(const DdMethodBitField& field)
    {
        fields.append(field);
        m_seen.emplace_back(field.values.cbegin(), field.values.cend());
        const std::pair<uint, quint64> key{field.variableId, field.mask};
        if (!m_byIdAndMask.contains(key))
            m_byIdAndMask.insert(key, int(fields.size() - 1));
    }

    void add(int index, quint64 value)
    {
        if (m_seen[size_t(index)].contains(value))
            return;
        m_seen[size_t(index)].insert(value);
        fields[index].values.append(value);
    }

    int find(uint variableId, quint64 mask) const { return m_byIdAndMask.value({variableId, mask}, -1); }

    void sortValues()
    {
        for (DdMethodBitField& field : fields)
            std::sort(field.values.begin(), field.values.end());
    }

private:
    std::vector<QSet<quint64>> m_seen;
    QHash<std::pair<uint, quint64>, int> m_byIdAndMask;
};

// The constants assigned to each name with `name = number;`, in order of appearance.
QHash<QString, QStringList> constantAssignments(const QString& body)
{
    static const QRegularExpression assignPattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*=\\s*(0x[0-9a-fA-F]+|\\d+)\\s*;"));
    QHash<QString, QStringList> assignments;
    for (auto it = assignPattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        assignments[match.captured(1)].append(match.captured(2));
    }
    return assignments;
}

}  // namespace

namespace dd_internal {

quint64 parseMethodInteger(const QString& text, bool* ok)
{
    const QString trimmed = text.trimmed();
    quint64 value = 0;
    bool converted = false;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        converted = parseDigits(QStringView(trimmed).mid(2), 16, &value);
    else
        converted = parseDigits(trimmed, 10, &value);
    if (ok)
        *ok = converted;
    return converted ? value : 0;
}

QString switchBodyForVariable(const QString& source, const QString& variable)
{
    const QRegularExpression switchPattern(QStringLiteral("\\bswitch\\s*\\(\\s*%1\\s*\\)\\s*\\{")
                                               .arg(QRegularExpression::escape(variable)));
    const QRegularExpressionMatch match = switchPattern.match(source);
    if (!match.hasMatch())
        return QString();
    const qsizetype open = source.indexOf(QLatin1Char('{'), match.capturedStart(0));
    if (open < 0)
        return QString();
    return bracedText(source, open);
}

QList<quint64> methodSwitchValues(const QString& source, const QString& variable, quint64 mask, int shift)
{
    return maskedSortedValues(rawCaseValues(switchBodyForVariable(source, variable)), mask, shift);
}

QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings)
{
    const QString& body = method.body;
    if (body.isEmpty())
        return {};
    static const QRegularExpression readPattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*=\\s*_ivar_value\\s*\\(\\s*(\\d+)\\s*\\)\\s*;"));
    static const QRegularExpression slicePattern(QStringLiteral(
        "\\b([A-Za-z_]\\w*)\\s*=\\s*([A-Za-z_]\\w*)\\s*&\\s*(0x[0-9a-fA-F]+|\\d+)\\s*;"));
    static const QRegularExpression comparePattern(QStringLiteral(
        "\\(\\s*([A-Za-z_]\\w*)\\s*&\\s*(0x[0-9a-fA-F]+|\\d+)\\s*\\)\\s*==\\s*(0x[0-9a-fA-F]+|\\d+)"));
    static const QRegularExpression directComparePattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*==\\s*(0x[0-9a-fA-F]+|\\d+)"));
    static const QRegularExpression orPattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\|=\\s*([A-Za-z_]\\w*)\\s*;"));

    MethodSwitches switches(body);
    FieldList list;

    // Locals read from DD variables, in order of their first read.
    QHash<QString, uint> locals;
    QStringList localOrder;
    for (auto it = readPattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const uint id = match.capturedView(2).toUInt(&ok, 10);
        const QString name = match.captured(1);
        if (!locals.contains(name))
            localOrder.append(name);
        locals.insert(name, ok ? id : 0u);
    }

    // Masked copies of a local.
    QHash<QString, QString> slices;
    for (auto it = slicePattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(2);
        const auto local = locals.constFind(source);
        if (local == locals.cend())
            continue;
        bool ok = false;
        const quint64 mask = parseMethodInteger(match.captured(3), &ok);
        if (!ok || mask == 0)
            continue;
        DdMethodBitField field;
        field.variableId = *local;
        field.name = match.captured(1);
        field.mask = mask;
        field.shift = trailingZeroBits(mask);
        field.values = switches.values(field.name, mask, field.shift);
        field.methodName = method.name;
        field.expression = match.captured(0).trimmed();
        list.append(field);
        slices.insert(field.name, source);
    }

    // Whole locals switched on.
    for (const QString& name : std::as_const(localOrder)) {
        const QList<quint64> values = switches.values(name, 0, 0);
        if (values.isEmpty())
            continue;
        DdMethodBitField field;
        field.variableId = locals.value(name);
        field.name = name;
        field.values = values;
        field.methodName = method.name;
        field.expression = QStringLiteral("switch (%1)").arg(name);
        list.append(field);
    }

    // Masked comparisons of a local.
    for (auto it = comparePattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto local = locals.constFind(match.captured(1));
        if (local == locals.cend())
            continue;
        bool maskOk = false;
        bool constantOk = false;
        const quint64 mask = parseMethodInteger(match.captured(2), &maskOk);
        const quint64 constant = parseMethodInteger(match.captured(3), &constantOk);
        if (!maskOk || !constantOk || mask == 0)
            continue;
        const int shift = trailingZeroBits(mask);
        const quint64 value = (constant & mask) >> shift;
        const int existing = list.find(*local, mask);
        if (existing >= 0) {
            list.add(existing, value);
            continue;
        }
        DdMethodBitField field;
        field.variableId = *local;
        field.name = QStringLiteral("mask_%1").arg(mask, 0, 16);
        field.mask = mask;
        field.shift = shift;
        field.values = {value};
        field.methodName = method.name;
        field.expression = match.captured(0);
        list.append(field);
    }

    // Plain comparisons of a field's name.
    QHash<QString, QList<int>> fieldsByName;
    for (int i = 0; i < list.fields.size(); ++i)
        fieldsByName[list.fields.at(i).name].append(i);
    for (auto it = directComparePattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto named = fieldsByName.constFind(match.captured(1));
        if (named == fieldsByName.cend())
            continue;
        bool ok = false;
        const quint64 constant = parseMethodInteger(match.captured(2), &ok);
        if (!ok)
            continue;
        for (int index : *named) {
            const DdMethodBitField& field = list.fields.at(index);
            list.add(index, fieldValue(constant, field.mask, field.shift));
        }
    }
    list.sortValues();

    // Flags or-ed into a local that fields were cut from.
    QHash<QString, QList<int>> fieldsBySliceSource;
    for (int i = 0; i < list.fields.size(); ++i) {
        const auto source = slices.constFind(list.fields.at(i).name);
        if (source != slices.cend())
            fieldsBySliceSource[*source].append(i);
    }
    QHash<QString, QStringList> assignments;
    bool assignmentsFound = false;
    for (auto it = orPattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto targets = fieldsBySliceSource.constFind(match.captured(1));
        if (targets == fieldsBySliceSource.cend())
            continue;
        if (!assignmentsFound) {
            assignments = constantAssignments(body);
            assignmentsFound = true;
        }
        for (const QString& constantText : assignments.value(match.captured(2))) {
            bool ok = false;
            const quint64 flag = parseMethodInteger(constantText, &ok);
            if (!ok)
                continue;
            for (int index : *targets) {
                const DdMethodBitField& field = list.fields.at(index);
                if (field.mask == 0)
                    list.add(index, flag);
                else if ((flag & ~field.mask) == 0)
                    list.add(index, (flag & field.mask) >> boundedShift(field.shift));
            }
        }
    }
    list.sortValues();

    QList<DdMethodBitField> fields = list.fields;
    if (!fields.isEmpty())
        enrichMethodBitFieldLabels(method, dictionaryStrings, switches, &fields);
    return fields;
}

int methodLiteralOrdinalOffset(const DdMethod& method, const QList<DdDictionaryString>& dictionaryStrings,
                               const QList<DdMethodBitField>& fields)
{
    return literalOrdinalOffset(method, methodTexts(method, dictionaryStrings), fields);
}

QString methodDictionaryText(const DdMethod& method, const QList<DdDictionaryString>& dictionaryStrings,
                             int ordinal)
{
    return methodTexts(method, dictionaryStrings).first.value(ordinal);
}

QMap<quint64, QString> methodSwitchStateLabels(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               int offset, const DdMethodBitField& field)
{
    const QString body = switchBodyForVariable(method.body, field.name);
    if (body.isEmpty())
        return {};
    return switchStateLabels(caseLabels(body, methodTexts(method, dictionaryStrings), offset), field);
}

QString methodStateLabel(QString text)
{
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    static const QRegularExpression lineBreakPattern(QStringLiteral("[\\r\\n]+"));
    const QStringList parts = text.split(lineBreakPattern, Qt::SkipEmptyParts);
    const auto isLeading = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('(')
            || c == QLatin1Char(')');
    };
    const auto isTrailing = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(',')
            || c == QLatin1Char(';') || c == QLatin1Char('(') || c == QLatin1Char(')');
    };
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QString part = parts.at(i).trimmed();
        qsizetype begin = 0;
        qsizetype end = part.size();
        while (begin < end && isLeading(part.at(begin)))
            ++begin;
        while (end > begin && isTrailing(part.at(end - 1)))
            --end;
        if (end > begin)
            return part.mid(begin, end - begin);
    }
    return text.trimmed();
}

QString inlineMethodLiteralText(QString text)
{
    const QList<std::pair<QString, QString>> pairs = parseDictionaryStrings(text.toUtf8());
    if (!pairs.isEmpty()) {
        text = pairs.first().second;
        for (const auto& [language, value] : pairs) {
            if (language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) {
                text = value;
                break;
            }
        }
    }
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\\r"), QLatin1String("\r"));
    text.replace(QLatin1String("\\t"), QLatin1String("\t"));
    text.replace(QLatin1String("\\\""), QLatin1String("\""));
    text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return text;
}

}  // namespace dd_internal
