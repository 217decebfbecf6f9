// METHOD source analysis: the bit fields and states a METHOD tests on integer DD variables (masked
// copies, switches and comparisons), and the labels its prompts and option lists give the states.
//
// METHOD bodies are untrusted text. Every expression here is linear on its own (possessive
// quantifiers where a string literal is skipped); what depends on a name (the switch on a local,
// the assignments of a flag) is found once per body and looked up afterwards; and the work and
// the size of the result of one METHOD are bounded (see AnalysisBudget).

#include "dd_catalog.h"
#include "dd_dictionary_runs.h"
#include "dd_method_sources.h"
#include "dd_small_map.h"
#include "dd_text_search.h"

#include <QRegularExpression>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

using namespace dd_internal;

namespace {

constexpr int kNoOffset = std::numeric_limits<int>::min();
constexpr int kLowestOffset = -512;
constexpr int kHighestOffset = 512;
constexpr int kOffsetScoreThreshold = 7;
// Distinct context words the offset scoring of one METHOD looks for.
constexpr size_t kMaxScoringWords = 256;
// Work units of reading one character of a METHOD's context into words (a folded copy and a hash
// probe for every few characters).
constexpr qint64 kUnitsPerContextCharacter = 4;

// Work units of an entry put into a table by a name of its own: the name's hash, the probe that
// misses the caches, the block of the name taken and given back, the entry's share of the
// table's growth (about 1.5 µs measured for each of a million switch heads of distinct names).
constexpr qint64 kUnitsPerNameEntry = 1024;
// Work units of a variable read found by the scan of a body: its words compared, its name copied
// and looked up.
constexpr qint64 kUnitsPerReadFound = 128;

// Charges the load's meter, when there is one, for one more match of an expression over a body,
// and for `bytes` kept for it; false once the meter has run out. The pass then stops: the load is
// refused, so what it would have found no longer counts.
bool chargeMatch(DdLoadBudget* meter, qint64 bytes = 0)
{
    if (!meter)
        return true;
    return meter->work(kDdUnitsPerBodyMatch, DdLoadBudget::Kind::Searches)
        && (bytes == 0 || meter->keep(bytes, DdLoadBudget::Kind::Items));
}

// Characters that the offset scoring of all METHODs of one load may search for their context
// words, beyond 64 per character of the dictionary: each METHOD scores the texts within reach of
// its ordinals, so without a bound the texts of a large dictionary would be searched again for
// every METHOD that names them. Real packages stay far below it.
constexpr qint64 kScoringCharacterAllowance = qint64(512) << 20;
constexpr qint64 kScoringCharactersPerDictionaryCharacter = 64;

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

// The matches of the expression over the body when they are wanted, else none: bodies that need
// none share one empty iterator (making one costs an allocation).
QRegularExpressionMatchIterator matchesIf(bool wanted, const QRegularExpression& pattern, const QString& body)
{
    static const QRegularExpressionMatchIterator none;
    return wanted ? pattern.globalMatch(body) : none;
}

// ---------------------------------------------------------------------------------------------
// Work bound of one METHOD
// ---------------------------------------------------------------------------------------------

// What the analysis of one METHOD may spend: characters of switch bodies scanned, values and
// labels stored, candidate offsets scored. The fields of a crafted body could otherwise grow with
// the square of its length (every masked copy of a name takes every case of its switch, every
// comparison adds to every field of its name, nested switches repeat each other's cases). Real
// METHODs stay far below the bound; once it is spent, the analysis adds no further fields,
// values or labels.
constexpr qint64 kAnalysisWorkLimit = qint64(1) << 20;

class AnalysisBudget
{
public:
    bool spend(qint64 units)
    {
        if (units > m_left) {
            m_left = 0;
            return false;
        }
        m_left -= units;
        return true;
    }
    bool exhausted() const { return m_left == 0; }
    qint64 left() const { return m_left; }

private:
    qint64 m_left = kAnalysisWorkLimit;
};

// ---------------------------------------------------------------------------------------------
// Switches of one body
// ---------------------------------------------------------------------------------------------

// The case values written in a switch body, unique, in order of appearance.
QList<quint64> rawCaseValues(QStringView switchBody)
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

// Sorts the values ascending and drops repeats. Values that are small beside their number (a
// field's states, repeated many times over) are counted into a bit set instead of sorted.
void sortUnique(QList<quint64>* values)
{
    quint64* const first = values->data();
    quint64* const last = first + values->size();
    if (std::is_sorted(first, last)) {
        values->resize(std::unique(first, last) - first);
        return;
    }
    const quint64 highest = *std::max_element(first, last);
    if (highest < quint64(qMax<qsizetype>(values->size(), 64)) * 64) {
        std::vector<quint64> present(size_t(highest / 64 + 1), 0);
        for (const quint64* value = first; value != last; ++value)
            present[size_t(*value / 64)] |= quint64(1) << (*value % 64);
        qsizetype count = 0;
        for (size_t word = 0; word < present.size(); ++word) {
            for (quint64 bits = present[word]; bits != 0; bits &= bits - 1)
                first[count++] = quint64(word) * 64 + quint64(qCountTrailingZeroBits(bits));
        }
        values->resize(count);
        return;
    }
    std::sort(first, last);
    values->resize(std::unique(first, last) - first);
}

// The values in field units, unique and ascending.
QList<quint64> maskedSortedValues(const QList<quint64>& raw, quint64 mask, int shift)
{
    QList<quint64> values(raw.size());
    std::transform(raw.cbegin(), raw.cend(), values.data(),
                   [mask, shift](quint64 value) { return fieldValue(value, mask, shift); });
    sortUnique(&values);
    return values;
}

// The position of the brace that closes the one at `open` (depth walk from it); -1 when the
// source ends first. Braces inside strings and comments count like any other.
qsizetype closingBrace(QStringView source, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (depth == 1)
                return i;
            --depth;
        }
    }
    return -1;
}

// `switch (name) {` for any identifier, the name in group 1. The switches on one name are the
// matches whose name is that one: the text a match spans holds no other switch head.
const QRegularExpression& switchHeadPattern()
{
    static const QRegularExpression switchPattern(
        QStringLiteral("\\bswitch\\s*\\(\\s*([A-Za-z_]\\w*)\\s*\\)\\s*\\{"));
    return switchPattern;
}

// Where the first `switch (variable) {` starts; -1 when there is none. An identifier is looked
// for with the fixed expression (no expression compiled per name), anything else with one built
// for it.
qsizetype firstSwitchHead(const QString& source, const QString& variable)
{
    if (isIdentifier(variable)) {
        for (auto it = switchHeadPattern().globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedView(1) == variable)
                return match.capturedStart(0);
        }
        return -1;
    }
    const QRegularExpression switchPattern(QStringLiteral("\\bswitch\\s*\\(\\s*%1\\s*\\)\\s*\\{")
                                               .arg(QRegularExpression::escape(variable)));
    const QRegularExpressionMatch match = switchPattern.match(source);
    return match.hasMatch() ? match.capturedStart(0) : -1;
}

// Start and length of the text between the braces of the first `switch (variable) {`; false
// when there is none or it is not closed.
bool switchBodyRange(const QString& source, const QString& variable, qsizetype* start, qsizetype* length)
{
    const qsizetype head = firstSwitchHead(source, variable);
    if (head < 0)
        return false;
    const qsizetype open = source.indexOf(QLatin1Char('{'), head);
    if (open < 0)
        return false;
    const qsizetype close = closingBrace(source, open);
    if (close < 0)
        return false;
    *start = open + 1;
    *length = close - open - 1;
    return true;
}

struct CaseLabel
{
    quint64 raw = 0;
    QString label;
};

QString caseText(QStringView text, MethodTexts& texts, int offset);

// Everything the analysis asks about the switches of one body, found in one pass each: the first
// `switch (name) {` of every identifier with the brace that closes it, and every `case` and
// `default` label. A switch's cases are then the labels between its braces (a label never spans a
// brace), and the text of a case runs from its label to the next label or the end of the switch,
// as the case expressions of the single-switch helpers find them. Per name the case values and
// labels are kept. Every match and what is kept of it are charged to the load's meter, when there
// is one, as they are found; once it has run out no more are found (the load is refused).
class MethodSwitches
{
public:
    MethodSwitches(const QString& source, AnalysisBudget* budget, DdLoadBudget* meter)
        : m_source(source), m_budget(budget), m_meter(meter)
    {
    }

    // methodSwitchValues(source, variable, mask, shift), within the budget.
    QList<quint64> values(const QString& variable, quint64 mask, int shift)
    {
        if (holdsNoSwitchOn(variable))
            return {};
        auto raw = m_rawValues.constFind(variable);
        if (raw == m_rawValues.cend()) {
            QList<quint64> values;
            qsizetype first = 0;
            qsizetype last = 0;
            if (casesOf(variable, &first, &last)) {
                values.reserve(last - first);
                for (qsizetype i = first; i < last; ++i) {
                    const CaseSite& site = m_cases.at(size_t(i));
                    if (site.valid)
                        values.append(site.raw);
                }
                sortUnique(&values);
            }
            // The name is the caller's, shared: the entry and its values are what is kept.
            if (m_meter
                && (!m_meter->work(kUnitsPerNameEntry, DdLoadBudget::Kind::Probes)
                    || !m_meter->keep(DdLoadBudget::hashBytes<QString, QList<quint64>>(1)
                                          + DdLoadBudget::listBytes<quint64>(values.size()),
                                      DdLoadBudget::Kind::Values)))
                return {};
            raw = m_rawValues.insert(variable, values);
        }
        if (!m_budget->spend(raw->size()))
            return {};
        // The whole value: the raw values are already unique and ascending.
        if (mask == 0)
            return *raw;
        const std::pair<QString, std::pair<quint64, int>> key{variable, {mask, shift}};
        auto masked = m_maskedValues.constFind(key);
        if (masked == m_maskedValues.cend())
            masked = m_maskedValues.insert(key, maskedSortedValues(*raw, mask, shift));
        return *masked;
    }

    // The labelled cases of the variable's switch, within the budget.
    QList<CaseLabel> labels(const QString& variable, MethodTexts& texts, int offset)
    {
        if (holdsNoSwitchOn(variable))
            return {};
        auto cached = m_caseLabels.constFind(variable);
        if (cached != m_caseLabels.cend())
            return *cached;
        QList<CaseLabel> labels;
        qsizetype first = 0;
        qsizetype last = 0;
        qsizetype bodyEnd = 0;
        if (casesOf(variable, &first, &last, &bodyEnd)) {
            for (qsizetype i = first; i < last; ++i) {
                const CaseSite& site = m_cases.at(size_t(i));
                if (!site.valid)
                    continue;
                const qsizetype next = nextLabel(i);
                QString label;
                if (next <= bodyEnd) {
                    // The usual case: the text ends at the next label, whatever switch asks.
                    const auto known = m_siteLabels.constFind(i);
                    if (known != m_siteLabels.cend()) {
                        label = *known;
                    } else if (m_budget->spend(next - site.textStart)) {
                        label = caseText(QStringView(m_source).mid(site.textStart, next - site.textStart), texts, offset);
                        m_siteLabels.insert(i, label);
                    }
                } else if (m_budget->spend(bodyEnd - site.textStart)) {
                    label = caseText(QStringView(m_source).mid(site.textStart, bodyEnd - site.textStart), texts, offset);
                }
                if (!label.isEmpty())
                    labels.append({site.raw, label});
            }
        }
        m_caseLabels.insert(variable, labels);
        return labels;
    }

    // Whether the body switches on no identifier at all.
    bool holdsNoSwitch()
    {
        indexSwitches();
        return m_firstSwitch.isEmpty();
    }

private:
    struct CaseSite
    {
        qsizetype start = 0;      // the "c" of "case"
        qsizetype textStart = 0;  // behind the colon and the blanks after it
        bool valid = false;       // the value converts
        quint64 raw = 0;
    };

    // The labels between the braces of the variable's switch: m_cases[first .. last). Paid for
    // by their number.
    bool casesOf(const QString& variable, qsizetype* first, qsizetype* last, qsizetype* bodyEnd = nullptr)
    {
        qsizetype start = 0;
        qsizetype length = 0;
        if (!bodyRange(variable, &start, &length))
            return false;
        indexLabels();
        const auto byStart = [](const CaseSite& site, qsizetype position) { return site.start < position; };
        *first = std::lower_bound(m_cases.cbegin(), m_cases.cend(), start, byStart) - m_cases.cbegin();
        *last = std::lower_bound(m_cases.cbegin(), m_cases.cend(), start + length, byStart) - m_cases.cbegin();
        if (bodyEnd)
            *bodyEnd = start + length;
        return m_budget->spend(*last - *first);
    }

    // Whether the body switches on no identifier at all, so that an identifier has neither values
    // nor labels (which cost nothing from the budget either): nothing needs to be kept for it.
    bool holdsNoSwitchOn(const QString& variable)
    {
        return isIdentifier(variable) && holdsNoSwitch();
    }

    // Where the text of case i ends at the latest: the next case or default label behind it.
    qsizetype nextLabel(qsizetype i) const
    {
        const CaseSite& site = m_cases.at(size_t(i));
        qsizetype next = size_t(i + 1) < m_cases.size() ? m_cases.at(size_t(i + 1)).start : m_source.size();
        const auto defaultLabel = std::lower_bound(m_defaults.cbegin(), m_defaults.cend(), site.textStart);
        if (defaultLabel != m_defaults.cend())
            next = qMin(next, *defaultLabel);
        return next;
    }

    bool bodyRange(const QString& variable, qsizetype* start, qsizetype* length)
    {
        if (!isIdentifier(variable)) {
            // Names here are identifiers; anything else takes the slow way, paid for in full.
            return m_budget->spend(m_source.size()) && switchBodyRange(m_source, variable, start, length);
        }
        indexSwitches();
        const auto first = m_firstSwitch.constFind(variable);
        if (first == m_firstSwitch.cend())
            return false;
        const SwitchBraces& braces = m_switchBraces.at(size_t(*first));
        if (braces.close < 0)
            return false;
        *start = braces.open + 1;
        *length = braces.close - braces.open - 1;
        return true;
    }

    void indexSwitches()
    {
        if (m_switchesIndexed)
            return;
        m_switchesIndexed = true;
        if (!textHolds(m_source, QLatin1String("switch")))
            return;
        // The opening brace of a first switch of a name ends its head; they follow the body's order.
        for (auto it = switchHeadPattern().globalMatch(m_source); it.hasNext();) {
            if (!chargeMatch(m_meter))
                return;
            const QRegularExpressionMatch match = it.next();
            const QString name = match.captured(1);
            if (m_firstSwitch.contains(name))
                continue;
            if (m_meter
                && (!m_meter->work(kUnitsPerNameEntry, DdLoadBudget::Kind::Probes)
                    || !m_meter->keep(DdLoadBudget::textBytes(name) + DdLoadBudget::hashBytes<QString, qsizetype>(1)
                                          + DdLoadBudget::listBytes<SwitchBraces>(1),
                                      DdLoadBudget::Kind::Items)))
                return;
            m_firstSwitch.insert(name, qsizetype(m_switchBraces.size()));
            m_switchBraces.push_back({match.capturedEnd(0) - 1, -1});
        }
        // A closing brace closes the innermost open one, which is what the depth walk from that
        // opening brace finds: the brace of a head is closed by the first one that brings the
        // depth back below it. Only the heads' braces are remembered while they are open.
        std::vector<std::pair<qsizetype, size_t>> openHeads;  // depth inside the brace, head
        size_t nextHead = 0;
        qsizetype depth = 0;
        for (qsizetype i = 0; i < m_source.size(); ++i) {
            const QChar c = m_source.at(i);
            if (c == QLatin1Char('{')) {
                ++depth;
                if (nextHead < m_switchBraces.size() && m_switchBraces[nextHead].open == i)
                    openHeads.emplace_back(depth, nextHead++);
            } else if (c == QLatin1Char('}') && depth > 0) {
                if (!openHeads.empty() && openHeads.back().first == depth) {
                    m_switchBraces[openHeads.back().second].close = i;
                    openHeads.pop_back();
                }
                --depth;
            }
        }
    }

    void indexLabels()
    {
        if (m_labelsIndexed)
            return;
        m_labelsIndexed = true;
        static const QRegularExpression caseLabelPattern(
            QStringLiteral("\\bcase\\s+(0x[0-9a-fA-F]+|\\d+)\\s*:\\s*"));
        static const QRegularExpression defaultLabelPattern(QStringLiteral("\\bdefault\\s*:"));
        for (auto it = caseLabelPattern.globalMatch(m_source); it.hasNext();) {
            if (!chargeMatch(m_meter, DdLoadBudget::listBytes<CaseSite>(1)))
                return;
            const QRegularExpressionMatch match = it.next();
            CaseSite site;
            site.start = match.capturedStart(0);
            site.textStart = match.capturedEnd(0);
            site.raw = parseMethodInteger(match.captured(1), &site.valid);
            m_cases.push_back(site);
        }
        for (auto it = defaultLabelPattern.globalMatch(m_source); it.hasNext();) {
            if (!chargeMatch(m_meter, DdLoadBudget::listBytes<qsizetype>(1)))
                return;
            m_defaults.push_back(it.next().capturedStart(0));
        }
    }

    const QString m_source;
    AnalysisBudget* m_budget;
    DdLoadBudget* m_meter;
    bool m_switchesIndexed = false;
    bool m_labelsIndexed = false;
    // The braces of the first switch of each name (the one that closes it -1 when none does), in
    // the body's order, and where each name's stands among them.
    struct SwitchBraces
    {
        qsizetype open = -1;
        qsizetype close = -1;
    };
    std::vector<SwitchBraces> m_switchBraces;
    QHash<QString, qsizetype> m_firstSwitch;
    std::vector<CaseSite> m_cases;
    std::vector<qsizetype> m_defaults;
    QHash<qsizetype, QString> m_siteLabels;
    QHash<QString, QList<quint64>> m_rawValues;
    QHash<std::pair<QString, std::pair<quint64, int>>, QList<quint64>> m_maskedValues;
    QHash<QString, QList<CaseLabel>> m_caseLabels;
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

// With `positions`, only the records at those positions (ascending) are looked at: the caller
// passes those of the files whose base name is the METHOD's, the only ones that can count.
MethodTexts methodTexts(const DdMethod& method, const DdDictionaryTexts& strings,
                        const QList<qsizetype>* positions = nullptr)
{
    const FileNameParts own = splitFileName(method.fileName);
    const QString methodScope = ddRevisionScopeKey(method.revision);
    QHash<QString, bool> inScopeByRevision;
    QHash<QString, FileNameParts> partsByFile;
    const auto inScope = [&](qsizetype i) {
        const QString& revision = strings.revision(i);
        if (revision.isEmpty() || method.revision.isEmpty())
            return true;
        auto it = inScopeByRevision.constFind(revision);
        if (it == inScopeByRevision.cend())
            it = inScopeByRevision.insert(revision, ddRevisionScopeKey(revision) == methodScope);
        return *it;
    };
    const auto partsOf = [&](const QString& fileName) {
        auto it = partsByFile.constFind(fileName);
        if (it == partsByFile.cend())
            it = partsByFile.insert(fileName, splitFileName(fileName));
        return *it;
    };

    QList<qsizetype> records;
    if (positions) {
        records = *positions;
    } else {
        records.reserve(strings.size());
        for (qsizetype i = 0; i < strings.size(); ++i)
            records.append(i);
    }

    // The .aot file of the same base name speaks for the METHOD when there is one.
    QString suffix = own.suffix;
    for (const qsizetype i : std::as_const(records)) {
        const FileNameParts parts = partsOf(strings.fileName(i));
        if (parts.suffix.compare(QLatin1String("aot"), Qt::CaseInsensitive) == 0
            && parts.base.compare(own.base, Qt::CaseInsensitive) == 0 && inScope(i)) {
            suffix = QStringLiteral("aot");
            break;
        }
    }

    MethodTexts texts;
    for (const qsizetype i : std::as_const(records)) {
        if (strings.language(i).compare(QLatin1String("en"), Qt::CaseInsensitive) != 0)
            continue;
        const FileNameParts parts = partsOf(strings.fileName(i));
        if (parts.suffix.compare(suffix, Qt::CaseInsensitive) != 0
            || parts.base.compare(own.base, Qt::CaseInsensitive) != 0 || !inScope(i))
            continue;
        const QString text = strings.textView(i).trimmed().toString();
        const int ordinal = strings.ordinal(i);
        if (!texts.first.contains(ordinal))
            texts.first.insert(ordinal, text);
        texts.last.insert(ordinal, text);
    }
    for (auto it = texts.last.cbegin(); it != texts.last.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        MethodTexts::ScoringEntry entry;
        entry.ordinal = it.key();
        entry.text = it.value();
        entry.hasSemicolon = entry.text.contains(QLatin1Char(';'));
        for (const QStringView part : QStringView(entry.text).tokenize(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            Q_UNUSED(part);
            ++entry.parts;
        }
        texts.scoring.push_back(entry);
    }
    std::sort(texts.scoring.begin(), texts.scoring.end(),
              [](const MethodTexts::ScoringEntry& a, const MethodTexts::ScoringEntry& b) { return a.ordinal < b.ordinal; });
    return texts;
}

// The texts of the METHOD's file from the cache when there is one: every METHOD of a file and
// revision reads the same texts, and so do the METHODs of every file whose texts are the same
// records (the same base name and suffix, ignoring case, in the same revision scope). The records
// are found through an index of the list by base name, suffix and scope made once, so the texts of
// each such group are made once from its own records and those without a revision.
MethodTexts& cachedMethodTexts(const DdMethod& method, const DdDictionaryTexts& strings,
                               MethodTextCache* cache, MethodTexts* local)
{
    if (!cache) {
        *local = methodTexts(method, strings);
        return *local;
    }
    const QChar separator(0x1F);
    const QString key = method.fileName + separator + method.revision;
    const auto known = cache->texts.constFind(key);
    if (known != cache->texts.cend())
        return **known;
    // Records without a revision are in every scope; those of a METHOD without one are all in.
    const QString noRevision = QStringLiteral("-");
    const QString anyRevision = QStringLiteral("*");
    if (!cache->filesIndexed) {
        QHash<QString, QString> fileKeys;  // file name: folded base and suffix
        QHash<QString, QString> scopes;    // revision: "+" and its scope key
        cache->scoringCharactersLeft = kScoringCharacterAllowance;
        for (qsizetype i = 0; i < strings.size(); ++i) {
            const QString& fileName = strings.fileName(i);
            const QString& revision = strings.revision(i);
            cache->scoringCharactersLeft += kScoringCharactersPerDictionaryCharacter * strings.textView(i).size();
            auto file = fileKeys.constFind(fileName);
            if (file == fileKeys.cend()) {
                const FileNameParts parts = splitFileName(fileName);
                file = fileKeys.insert(fileName, parts.base.toCaseFolded() + separator + parts.suffix.toCaseFolded());
            }
            auto scope = scopes.constFind(revision);
            if (scope == scopes.cend())
                scope = scopes.insert(revision, revision.isEmpty() ? noRevision
                                                                    : QLatin1Char('+') + ddRevisionScopeKey(revision));
            cache->positionsByBase[*file + separator + *scope].append(i);
            cache->positionsByBase[*file + separator + anyRevision].append(i);
        }
        cache->filesIndexed = true;
    }
    const FileNameParts own = splitFileName(method.fileName);
    const QString base = own.base.toCaseFolded() + separator;
    const QStringList scopes = method.revision.isEmpty()
                                   ? QStringList{anyRevision}
                                   : QStringList{QLatin1Char('+') + ddRevisionScopeKey(method.revision), noRevision};
    const auto holds = [&](const QString& suffix) {
        for (const QString& scope : scopes) {
            if (cache->positionsByBase.contains(base + suffix + separator + scope))
                return true;
        }
        return false;
    };
    // The .aot file of the same base name speaks for the METHOD when there is one.
    const QString aot = QStringLiteral("aot");
    const QString suffix = holds(aot) ? aot : own.suffix.toCaseFolded();
    const QString group = base + suffix + separator + scopes.join(separator);
    auto texts = cache->textsOfGroup.value(group);
    if (!texts) {
        QList<qsizetype> positions;
        for (const QString& scope : scopes)
            positions += cache->positionsByBase.value(base + suffix + separator + scope);
        std::sort(positions.begin(), positions.end());
        texts = std::make_shared<MethodTexts>(methodTexts(method, strings, &positions));
        cache->textsOfGroup.insert(group, texts);
    }
    cache->texts.insert(key, texts);
    return *texts;
}

// ---------------------------------------------------------------------------------------------
// Literal ordinal offset
// ---------------------------------------------------------------------------------------------

// Which context words one English text holds (whole, or the first five characters), found once
// per text and METHOD rather than per candidate; only words long enough to score are looked for.
struct ScoredText
{
    const MethodTexts::ScoringEntry* entry = nullptr;
    std::vector<bool> holdsWord;
    std::vector<bool> holdsPrefix;
};

// The non-empty texts of the scoring table in ordinal order (the file's, made once for all its
// METHODs), each scored for this METHOD's words when a candidate first reaches it (an empty text
// scores like none). The words are distinct and case-folded, and the texts are searched
// case-folded. With an allowance, the search work is paid from it, a text's characters times the
// length of each word looked for (what a search of a crafted word may cost), and charged to the
// load's meter when there is one; once either is spent no more words are looked for.
// Charges scoring steps that keep nothing to the load's meter when there is one; false once they
// would take the scoring past half of the load's work (then nothing is charged).
bool scoringStep(DdLoadBudget* meter, qint64 units)
{
    if (!meter)
        return true;
    if (meter->workDone() + units > meter->workLimit() / 2)
        return false;
    meter->work(units, DdLoadBudget::Kind::Scoring);
    return true;
}

class ScoringTexts
{
public:
    ScoringTexts(MethodTexts& texts, std::vector<QString> words, qint64* allowance, DdLoadBudget* meter)
        : m_texts(texts.scoring), m_words(std::move(words)), m_allowance(allowance), m_meter(meter)
    {
        for (const QString& word : m_words)
            m_searchLength += (word.size() > 3 ? word.size() : 0) + (word.size() > 4 ? 5 : 0);
    }

    size_t size() const { return m_texts.size(); }
    int ordinal(size_t index) const { return m_texts[index].ordinal; }
    bool spent() const { return m_spent; }
    // Charges scoring steps that keep nothing to the meter; false once they are spent. Scoring
    // may take up to half of the load's work: past it, the METHOD gets no offset (as when the
    // allowance is spent) and the load goes on.
    bool step(qint64 units)
    {
        if (m_spent)
            return false;
        if (!scoringStep(m_meter, units)) {
            m_spent = true;
            return false;
        }
        return true;
    }

    // The first position whose ordinal is not below `ordinal`.
    size_t lowerBound(qint64 ordinal) const
    {
        return size_t(std::lower_bound(m_texts.cbegin(), m_texts.cend(), ordinal,
                                       [](const MethodTexts::ScoringEntry& entry, qint64 value) {
                                           return entry.ordinal < value;
                                       })
                      - m_texts.cbegin());
    }

    const ScoredText& scored(size_t index)
    {
        auto scored = m_scored.find(index);
        if (scored != m_scored.end())
            return scored->second;
        MethodTexts::ScoringEntry& entry = m_texts[index];
        ScoredText result;
        result.entry = &entry;
        result.holdsWord.assign(m_words.size(), false);
        result.holdsPrefix.assign(m_words.size(), false);
        if (m_searchLength > 0 && pay(m_searchLength * (entry.text.size() + 1))) {
            if (entry.folded.isNull())
                entry.folded = entry.text.toCaseFolded();
            for (size_t w = 0; w < m_words.size(); ++w) {
                const QString& word = m_words[w];
                result.holdsWord[w] = word.size() > 3 && entry.folded.contains(word);
                result.holdsPrefix[w] = word.size() > 4 && entry.folded.contains(QStringView(word).left(5));
            }
        }
        return m_scored.emplace(index, std::move(result)).first->second;
    }

private:
    bool pay(qint64 units)
    {
        if (m_spent)
            return false;
        if (m_allowance) {
            if (units > *m_allowance) {
                *m_allowance = 0;
                m_spent = true;
                return false;
            }
            *m_allowance -= units;
        }
        return step(units * DdLoadBudget::kUnitsPerCharacter);
    }

    std::vector<MethodTexts::ScoringEntry>& m_texts;
    std::vector<QString> m_words;  // distinct, case-folded
    qint64 m_searchLength = 0;     // characters of the words and prefixes looked for in a text
    qint64* m_allowance;
    DdLoadBudget* m_meter;
    bool m_spent = false;
    std::unordered_map<size_t, ScoredText> m_scored;
};

bool isContextWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The words of more than 3 characters of a METHOD's context (its name and the names of the menus
// that list it, as if joined by blanks), distinct and case-folded in order of first appearance,
// each with how often the context holds it. Past kMaxScoringWords distinct words, no further word
// is taken (real contexts hold a few dozen). Words are runs of ASCII letters and digits.
struct ContextWords
{
    std::vector<QString> words;
    std::vector<qint64> counts;
    QHash<QString, size_t> index;

    // Takes the words of the text `times` times over.
    void take(QStringView text, qint64 times = 1)
    {
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size;) {
            while (i < size && !isContextWordCharacter(text[i]))
                ++i;
            const qsizetype start = i;
            while (i < size && isContextWordCharacter(text[i]))
                ++i;
            if (i - start <= 3)
                continue;
            const QString folded = text.mid(start, i - start).toString().toLower();
            const auto known = index.constFind(folded);
            if (known != index.cend()) {
                counts[*known] += times;
            } else if (words.size() < kMaxScoringWords) {
                index.insert(folded, words.size());
                words.push_back(folded);
                counts.push_back(times);
            }
        }
    }
};

// The offset of the METHOD's literal texts; without an allowance of scoring characters (null:
// none is kept) or once it is spent, none.
int literalOrdinalOffset(const DdMethod& method, MethodTexts& texts, const QList<DdMethodBitField>& fields,
                         AnalysisBudget* budget, qint64* scoringAllowance, DdLoadBudget* meter)
{
    static const QRegularExpression listPattern(QStringLiteral(
        "SELECT_FROM_LIST\\s*\\(\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)\\s*,\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)"));

    QList<LiteralPair> pairs;
    for (auto it = listPattern.globalMatch(method.body); it.hasNext();) {
        if (!chargeMatch(meter, DdLoadBudget::listBytes<LiteralPair>(1)))
            return kNoOffset;
        const QRegularExpressionMatch match = it.next();
        LiteralPair pair;
        pair.promptOrdinal = capturedInt(match.capturedView(1));
        pair.optionsOrdinal = capturedInt(match.capturedView(2));
        pairs.append(pair);
    }
    if (pairs.isEmpty())
        return kNoOffset;

    // Every pair of a METHOD has the same context, so equal pairs score alike: each distinct pair
    // is scored once and counted as often as it stands in the body.
    QList<std::pair<LiteralPair, qint64>> distinctPairs;
    QHash<std::pair<int, int>, int> pairIndex;
    for (const LiteralPair& pair : std::as_const(pairs)) {
        const std::pair<int, int> key{pair.promptOrdinal, pair.optionsOrdinal};
        const auto found = pairIndex.constFind(key);
        if (found != pairIndex.cend()) {
            ++distinctPairs[*found].second;
        } else {
            pairIndex.insert(key, int(distinctPairs.size()));
            distinctPairs.append({pair, 1});
        }
    }
    const qint64 candidates = qint64(kHighestOffset) - kLowestOffset + 1;
    if (!budget->spend(qint64(distinctPairs.size()) * candidates))
        return kNoOffset;
    // Once the METHODs before this one have spent the allowance, none is scored any more.
    if (scoringAllowance && *scoringAllowance <= 0)
        return kNoOffset;
    // Without a text to score against, no candidate scores: the context is not even read.
    if (texts.scoring.empty())
        return kNoOffset;

    // Only words of more than 3 characters score, and equal words (ignoring case) score alike: each
    // is looked for once and counted as often as the context holds it. A METHOD that a menu lists
    // many times, or that many menus list, has a context far longer than anything in its own
    // record. A menu's listings of the METHOD follow each other and share the menu's name, so a
    // run of them is read once and counted as often as it repeats; what is read is paid as
    // scoring steps before it is read, and once they are spent the METHOD gets no offset.
    const QStringList& menus = method.menuNames;
    std::vector<std::pair<qsizetype, qint64>> runs;  // first listing of a run, its length
    qint64 contextUnits = kUnitsPerContextCharacter * method.name.size();
    for (qsizetype i = 0; i < menus.size(); ++i) {
        const QString& name = menus.at(i);
        contextUnits += 1;
        if (!runs.empty()) {
            const QString& last = menus.at(runs.back().first);
            if (last.constData() == name.constData() && last.size() == name.size()) {
                ++runs.back().second;
                continue;
            }
        }
        runs.emplace_back(i, 1);
        contextUnits += kUnitsPerContextCharacter * (1 + name.size());
    }
    if (!scoringStep(meter, contextUnits))
        return kNoOffset;
    ContextWords context;
    context.take(method.name);
    for (const auto& [first, times] : runs)
        context.take(menus.at(first), times);
    const std::vector<QString>& words = context.words;
    const std::vector<qint64>& wordCounts = context.counts;
    ScoringTexts table(texts, words, scoringAllowance, meter);

    QHash<qsizetype, int> fieldsByValueCount;
    for (const DdMethodBitField& field : fields)
        ++fieldsByValueCount[field.values.size()];

    // A pair scores only at the candidates where its prompt or its options text exists: the
    // candidates of each text within reach of the pair's ordinals are visited, in ascending
    // order, the texts of prompt and options side by side; every other candidate adds nothing.
    std::vector<qint64> scores(size_t(candidates), 0);
    std::vector<qint64> listHits(size_t(candidates), 0);
    for (const auto& [pair, count] : std::as_const(distinctPairs)) {
        if (table.spent())
            break;
        const qint64 promptOrdinal = pair.promptOrdinal;
        const qint64 optionsOrdinal = pair.optionsOrdinal;
        // The text at ordinal o is reached at candidate (pair ordinal - o): walk the ordinals
        // within reach from the highest down.
        qint64 nextPrompt = qint64(table.lowerBound(promptOrdinal - kLowestOffset + 1)) - 1;
        const qint64 endPrompt = qint64(table.lowerBound(promptOrdinal - kHighestOffset));
        qint64 nextOptions = qint64(table.lowerBound(optionsOrdinal - kLowestOffset + 1)) - 1;
        const qint64 endOptions = qint64(table.lowerBound(optionsOrdinal - kHighestOffset));
        constexpr qint64 kNone = std::numeric_limits<qint64>::max();
        while ((nextPrompt >= endPrompt || nextOptions >= endOptions) && !table.spent()) {
            const qint64 promptOffset =
                nextPrompt >= endPrompt ? promptOrdinal - table.ordinal(size_t(nextPrompt)) : kNone;
            const qint64 optionsOffset =
                nextOptions >= endOptions ? optionsOrdinal - table.ordinal(size_t(nextOptions)) : kNone;
            const qint64 offset = qMin(promptOffset, optionsOffset);
            const ScoredText* prompt = promptOffset == offset ? &table.scored(size_t(nextPrompt--)) : nullptr;
            const ScoredText* options = optionsOffset == offset ? &table.scored(size_t(nextOptions--)) : nullptr;

            qint64 pairScore = 0;
            const size_t candidate = size_t(offset - kLowestOffset);
            if (options) {
                if (options->entry->hasSemicolon) {
                    pairScore += 8;
                    listHits[candidate] += count;
                } else {
                    pairScore += 1;
                }
                if (options->entry->parts > 1)
                    pairScore += 5 * qint64(fieldsByValueCount.value(options->entry->parts, 0));
            }
            if (prompt)
                pairScore += 1;
            if (!table.step(qint64(words.size()) + 1))
                break;
            for (size_t w = 0; w < words.size(); ++w) {
                const qsizetype length = words[w].size();
                if ((prompt && prompt->holdsWord[w]) || (options && options->holdsWord[w]))
                    pairScore += 3 * wordCounts[w];
                else if (length > 4 && prompt && prompt->holdsPrefix[w])
                    pairScore += 2 * wordCounts[w];
            }
            scores[candidate] += pairScore * count;
        }
    }

    int bestOffset = kNoOffset;
    qint64 bestScore = std::numeric_limits<qint64>::min();
    for (int offset = kLowestOffset; offset <= kHighestOffset; ++offset) {
        const size_t candidate = size_t(offset - kLowestOffset);
        if (listHits[candidate] > 0 && scores[candidate] > bestScore) {
            bestScore = scores[candidate];
            bestOffset = offset;
        }
    }
    if (table.spent())
        return kNoOffset;
    return bestOffset != kNoOffset && bestScore > kOffsetScoreThreshold ? bestOffset : kNoOffset;
}

// The ordinal `literal_string(n)` stands for; false without an offset or beyond the ordinals.
bool literalOrdinal(int offset, int n, int* ordinal)
{
    const qint64 value = qint64(n) - offset;
    if (offset == kNoOffset || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    *ordinal = int(value);
    return true;
}

// The state label of the text `literal_string(n)` stands for, made once per text of the file.
QString literalStateLabel(MethodTexts& texts, int offset, int n)
{
    int ordinal = 0;
    if (!literalOrdinal(offset, n, &ordinal))
        return methodStateLabel(QString());
    auto known = texts.stateLabels.constFind(ordinal);
    if (known == texts.stateLabels.cend())
        known = texts.stateLabels.insert(ordinal, methodStateLabel(texts.firstAt(ordinal)));
    return *known;
}

// ---------------------------------------------------------------------------------------------
// Switch state labels
// ---------------------------------------------------------------------------------------------

// The state label one case text gives: its first prompt, a literal text or a quoted one.
QString caseText(QStringView text, MethodTexts& texts, int offset)
{
    // The quoted text may hold escaped characters; possessive repeats keep an unclosed quote
    // from being retried character by character.
    static const QRegularExpression promptPattern(QStringLiteral(
        "(?:SELECT_FROM_LIST|ACKNOWLEDGE)\\s*\\(\\s*"
        "(?:literal_string\\s*\\(\\s*(\\d+)\\s*\\)|\"((?:[^\"\\\\]++|\\\\[\\s\\S])*+)\")"));
    const QRegularExpressionMatch prompt = promptPattern.match(text);
    if (!prompt.hasMatch())
        return QString();
    if (!prompt.capturedView(1).isEmpty())
        return literalStateLabel(texts, offset, capturedInt(prompt.capturedView(1)));
    return methodStateLabel(inlineMethodLiteralText(prompt.captured(2)));
}

// The labelled cases of one switch body, in order.
QList<CaseLabel> caseLabels(QStringView switchBody, MethodTexts& texts, int offset)
{
    static const QRegularExpression casePattern(
        QStringLiteral("\\bcase\\s+(0x[0-9a-fA-F]+|\\d+)\\s*:\\s*(.*?)"
                       "(?=\\bcase\\s+(?:0x[0-9a-fA-F]+|\\d+)\\s*:|\\bdefault\\s*:|\\z)"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<CaseLabel> labels;
    if (switchBody.isEmpty())
        return labels;
    for (auto it = casePattern.globalMatch(switchBody); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bool ok = false;
        const quint64 raw = parseMethodInteger(match.captured(1), &ok);
        if (!ok)
            continue;
        const QString label = caseText(match.capturedView(2), texts, offset);
        if (!label.isEmpty())
            labels.append({raw, label});
    }
    return labels;
}

// The state labels an option text offers: its parts between semicolons, each reduced to a label.
QStringList optionEntries(const QString& text)
{
    QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& entry : entries)
        entry = methodStateLabel(entry);
    return entries;
}

// The entries as stored once for the file: equal lists of a file share one storage, so that a
// METHOD tells a list it offered before by its storage.
QStringList internedEntries(MethodTexts& texts, const QStringList& entries)
{
    if (entries.size() <= 1)
        return entries;
    auto known = texts.internedOptionLists.constFind(entries);
    if (known == texts.internedOptionLists.cend())
        known = texts.internedOptionLists.insert(entries, entries);
    return *known;
}

// The option list `literal_string(n)` offers, made once per text of the file.
QStringList literalOptionEntries(MethodTexts& texts, int offset, int n)
{
    int ordinal = 0;
    if (!literalOrdinal(offset, n, &ordinal))
        return {};
    auto known = texts.optionEntries.constFind(ordinal);
    if (known == texts.optionEntries.cend())
        known = texts.optionEntries.insert(ordinal, internedEntries(texts, optionEntries(texts.firstAt(ordinal))));
    return *known;
}

// Appended when the list has two or more entries and is not there yet.
void appendOptionList(const QStringList& entries, QList<QStringList>* lists, QSet<const QString*>* seen)
{
    if (entries.size() <= 1 || seen->contains(entries.constData()))
        return;
    seen->insert(entries.constData());
    lists->append(entries);
}

// The label pass: option lists first, then the prompts of the switch cases.
void enrichMethodBitFieldLabels(const DdMethod& method, const DdDictionaryTexts& dictionaryStrings,
                                MethodTextCache* cache, MethodSwitches& switches, AnalysisBudget* budget,
                                QList<DdMethodBitField>* fields)
{
    static const QRegularExpression listPattern(QStringLiteral(
        "SELECT_FROM_LIST\\s*\\(\\s*literal_string\\s*\\(\\s*\\d+\\s*\\)\\s*,\\s*literal_string\\s*\\(\\s*(\\d+)\\s*\\)"));
    static const QRegularExpression inlineListPattern(QStringLiteral(
        "SELECT_FROM_LIST\\s*\\(\\s*\"(?:[^\"\\\\]++|\\\\[\\s\\S])*+\"\\s*,\\s*\"((?:[^\"\\\\]++|\\\\[\\s\\S])*+)\""));

    // The dictionary texts serve literal_string() only, and the option lists SELECT_FROM_LIST.
    // Without option lists, fields named by identifiers take labels from switches only.
    const bool lists = textHolds(method.body, QLatin1String("SELECT_FROM_LIST"));
    if (!lists && switches.holdsNoSwitch()
        && std::all_of(fields->cbegin(), fields->cend(),
                       [](const DdMethodBitField& field) { return isIdentifier(field.name); }))
        return;
    const bool literals = textHolds(method.body, QLatin1String("literal_string"));
    MethodTexts local;
    MethodTexts& texts = literals ? cachedMethodTexts(method, dictionaryStrings, cache, &local) : local;
    const int offset = literals && lists ? literalOrdinalOffset(method, texts, *fields, budget,
                                                                cache ? &cache->scoringCharactersLeft : nullptr,
                                                                cache ? cache->meter : nullptr)
                                         : kNoOffset;

    QList<QStringList> optionLists;
    QSet<const QString*> seen;
    DdLoadBudget* const meter = cache ? cache->meter : nullptr;
    if (lists) {
        for (auto it = matchesIf(literals, listPattern, method.body); it.hasNext();) {
            if (!chargeMatch(meter))
                return;
            appendOptionList(literalOptionEntries(texts, offset, capturedInt(it.next().capturedView(1))), &optionLists,
                             &seen);
        }
        for (auto it = inlineListPattern.globalMatch(method.body); it.hasNext();) {
            if (!chargeMatch(meter))
                return;
            const QStringList entries = optionEntries(inlineMethodLiteralText(it.next().captured(1)));
            appendOptionList(internedEntries(texts, entries), &optionLists, &seen);
        }
    }
    QHash<qsizetype, int> firstListBySize;
    for (int i = 0; i < optionLists.size(); ++i) {
        if (!firstListBySize.contains(optionLists.at(i).size()))
            firstListBySize.insert(optionLists.at(i).size(), i);
    }

    for (DdMethodBitField& field : *fields) {
        const auto list = firstListBySize.constFind(field.values.size());
        if (list != firstListBySize.cend() && budget->spend(field.values.size())) {
            const QStringList& entries = optionLists.at(*list);
            for (int i = 0; i < field.values.size(); ++i)
                field.valueLabels.insert(field.values.at(i), entries.at(i));
        }
        const QList<CaseLabel> cases = switches.labels(field.name, texts, offset);
        if (cases.isEmpty() || !budget->spend(cases.size()))
            continue;
        QMap<quint64, QString> labels;
        for (const CaseLabel& entry : cases)
            labels.insert(fieldValue(entry.raw, field.mask, field.shift), entry.label);
        for (auto it = labels.cbegin(); it != labels.cend(); ++it)
            field.valueLabels.insert(it.key(), it.value());
    }
}

// ---------------------------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------------------------

// The fields of one METHOD while they are found. Values offered to a field are kept aside and
// merged into its values, sorted and without repeats, by sortValues(). Every field, every value
// offered and the first offer to a field (as much as the field holds values then) are paid from
// the budget, one offer after the other: once the budget is spent, further offers are dropped.
class FieldList
{
public:
    explicit FieldList(AnalysisBudget* budget) : m_budget(budget) {}

    QList<DdMethodBitField> fields;

    void append(const DdMethodBitField& field)
    {
        if (!m_budget->spend(1))
            return;
        // A variable holds at most so many distinct fields; one more tells the caller it had
        // more, and the rest are dropped.
        const DistinctKey distinctKey{field.variableId, {field.mask, field.name}};
        if (!m_distinct.contains(distinctKey)) {
            int& distinct = m_distinctByVariable.findOrInsert(field.variableId, 0);
            if (distinct > kDdBitFieldsPerVariable)
                return;
            ++distinct;
            m_distinct.insert(distinctKey);
        }
        fields.append(field);
        m_offers.append(Offers());
        m_byIdAndMask.findOrInsert({field.variableId, field.mask}, int(fields.size() - 1));
    }

    void add(int index, quint64 value)
    {
        if (!m_budget->spend(1))
            return;
        if (!m_offers[index].made) {
            if (!m_budget->spend(fields.at(index).values.size()))
                return;
            m_offers[index].made = true;
        }
        m_offers[index].pending.push_back(value);
    }

    // add(index, value) for each of the targets in order whose value is given (valueOf returns
    // false for the others); how many offers that makes.
    template<typename ValueOf>
    qint64 addToEach(const QList<int>& targets, ValueOf valueOf)
    {
        // What the offers cost when the budget covers them all: then they are made at once.
        qint64 offers = 0;
        qint64 cost = 0;
        quint64 value = 0;
        for (const int index : targets) {
            if (!valueOf(fields.at(index), &value))
                continue;
            ++offers;
            cost += 1 + (m_offers[index].made ? 0 : fields.at(index).values.size());
        }
        if (cost <= m_budget->left()) {
            m_budget->spend(cost);
            for (const int index : targets) {
                if (valueOf(fields.at(index), &value)) {
                    m_offers[index].made = true;
                    m_offers[index].pending.push_back(value);
                }
            }
            return offers;
        }
        for (const int index : targets) {
            if (valueOf(fields.at(index), &value))
                add(index, value);
        }
        return offers;
    }

    // Offers that repeat earlier ones (the fields hold the values already) only cost their number.
    void repeatOffers(qint64 offers) { m_budget->spend(offers); }

    int find(uint variableId, quint64 mask) const { return m_byIdAndMask.value({variableId, mask}, -1); }

    void sortValues()
    {
        for (int i = 0; i < fields.size(); ++i) {
            std::vector<quint64>& pending = m_offers[i].pending;
            if (pending.empty())
                continue;
            QList<quint64>& values = fields[i].values;
            values.append(QList<quint64>(pending.cbegin(), pending.cend()));
            pending.clear();
            sortUnique(&values);
        }
    }

private:
    AnalysisBudget* m_budget;
    // What was offered to each field: whether anything was, and the values not merged yet.
    struct Offers
    {
        bool made = false;
        std::vector<quint64> pending;
    };
    QVarLengthArray<Offers, 4> m_offers;
    // The first field of each variable and mask; the distinct masks and names of each variable,
    // and how many they are.
    using DistinctKey = std::pair<uint, std::pair<quint64, QString>>;
    DdSmallMap<std::pair<uint, quint64>, int> m_byIdAndMask;
    DdSmallSet<DistinctKey> m_distinct;
    DdSmallMap<uint, int> m_distinctByVariable;
};

// What the expressions below take for blanks (\s) and word characters (\w), and for the first
// character of a number: ASCII ones only (isAsciiBlank and the like). The quick tests before them
// treat every Unicode space as a blank, which only lets them pass more often.
bool isBlank(QChar c)
{
    return c.isSpace();
}

// Whether some `symbol` of the body has blanks and then a digit behind it, and before it blanks
// and a word character, and then, when `assigned`, further word characters, blanks and "=". A
// body where none has cannot match `\w\s*symbol\s*\d` (nor, when assigned,
// `=\s*\w+\s*symbol\s*\d`), so the expression that needs it is not run over the body.
bool holdsOperatorBetween(QStringView body, QLatin1String symbol, bool assigned)
{
    const qsizetype size = body.size();
    const QLatin1Char first(symbol.front());
    for (qsizetype at = body.indexOf(first); at >= 0; at = body.indexOf(first, at + 1)) {
        if (body.mid(at, symbol.size()) != symbol)
            continue;
        qsizetype after = at + symbol.size();
        while (after < size && isBlank(body.at(after)))
            ++after;
        if (after == size || !isAsciiDigit(body.at(after)))
            continue;
        qsizetype before = at - 1;
        while (before >= 0 && isBlank(body.at(before)))
            --before;
        if (before < 0 || !isAsciiWordCharacter(body.at(before)))
            continue;
        if (!assigned)
            return true;
        while (before >= 0 && isAsciiWordCharacter(body.at(before)))
            --before;
        while (before >= 0 && isBlank(body.at(before)))
            --before;
        if (before >= 0 && body.at(before) == QLatin1Char('='))
            return true;
    }
    return false;
}

// Whether the body may hold `name = name & number;`.
bool maySlice(const QString& body)
{
    return holdsOperatorBetween(body, QLatin1String("&"), true);
}

// Whether the body may hold `name == number`.
bool mayCompareName(const QString& body)
{
    return holdsOperatorBetween(body, QLatin1String("=="), false);
}

// Where `0x[0-9a-fA-F]+` starting at `at` ends, or -1.
qsizetype hexNumberEnd(QStringView text, qsizetype at)
{
    if (at + 2 >= text.size() || text.at(at) != QLatin1Char('0') || text.at(at + 1) != QLatin1Char('x'))
        return -1;
    qsizetype end = at + 2;
    while (end < text.size() && isAsciiHexDigit(text.at(end)))
        ++end;
    return end > at + 2 ? end : -1;
}

// Where `\d+` starting at `at` ends, or -1.
qsizetype decimalNumberEnd(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && isAsciiDigit(text.at(end)))
        ++end;
    return end > at ? end : -1;
}

// Where `(0x[0-9a-fA-F]+|\d+)` starting at `at` ends when it is the last part of an expression: the
// hexadecimal form where it stands, else the decimal one; -1 when neither does.
qsizetype numberEnd(QStringView text, qsizetype at)
{
    const qsizetype hex = hexNumberEnd(text, at);
    return hex >= 0 ? hex : decimalNumberEnd(text, at);
}

// The reads `name = _ivar_value(digits);` of the body in order, as
// `\b([A-Za-z_]\w*)\s*=\s*_ivar_value\s*\(\s*(\d+)\s*\)\s*;` finds them one after the other
// (no two of them overlap): from each call word back to the name and on to the semicolon.
// `visit(name, digits)`; a visit that returns false ends the scan.
template <typename Visit>
void forEachVariableRead(QStringView body, Visit visit)
{
    const QLatin1String call("_ivar_value");
    const qsizetype size = body.size();
    for (qsizetype at = body.indexOf(call); at >= 0; at = body.indexOf(call, at + 1)) {
        qsizetype p = at;
        while (p > 0 && isAsciiBlank(body.at(p - 1)))
            --p;
        if (p == 0 || body.at(p - 1) != QLatin1Char('='))
            continue;
        --p;
        while (p > 0 && isAsciiBlank(body.at(p - 1)))
            --p;
        const qsizetype nameEnd = p;
        while (p > 0 && isAsciiWordCharacter(body.at(p - 1)))
            --p;
        if (p == nameEnd || isAsciiDigit(body.at(p)))
            continue;
        qsizetype q = skipAsciiBlanks(body, at + call.size());
        if (q == size || body.at(q) != QLatin1Char('('))
            continue;
        const qsizetype digits = skipAsciiBlanks(body, q + 1);
        const qsizetype digitsEnd = decimalNumberEnd(body, digits);
        if (digitsEnd < 0)
            continue;
        q = skipAsciiBlanks(body, digitsEnd);
        if (q == size || body.at(q) != QLatin1Char(')'))
            continue;
        q = skipAsciiBlanks(body, q + 1);
        if (q == size || body.at(q) != QLatin1Char(';'))
            continue;
        if (!visit(body.mid(p, nameEnd - p), body.mid(digits, digitsEnd - digits)))
            return;
    }
}

// One masked comparison `(name & mask) == constant` and the text it spans.
struct MaskedComparison
{
    QStringView name;
    QStringView mask;
    QStringView constant;
    QStringView text;
};

// Where the masked comparison that starts with the parenthesis at `open` ends, or -1.
qsizetype maskedComparisonEnd(QStringView body, qsizetype open, MaskedComparison* comparison)
{
    const qsizetype size = body.size();
    const qsizetype name = skipAsciiBlanks(body, open + 1);
    if (name == size || !isAsciiWordCharacter(body.at(name)) || isAsciiDigit(body.at(name)))
        return -1;
    qsizetype nameEnd = name;
    while (nameEnd < size && isAsciiWordCharacter(body.at(nameEnd)))
        ++nameEnd;
    qsizetype p = skipAsciiBlanks(body, nameEnd);
    if (p == size || body.at(p) != QLatin1Char('&'))
        return -1;
    const qsizetype mask = skipAsciiBlanks(body, p + 1);
    // The mask is the hexadecimal form when a closing parenthesis follows it, else the decimal one.
    qsizetype maskEnd = -1;
    for (const qsizetype end : {hexNumberEnd(body, mask), decimalNumberEnd(body, mask)}) {
        if (end < 0)
            continue;
        p = skipAsciiBlanks(body, end);
        if (p < size && body.at(p) == QLatin1Char(')')) {
            maskEnd = end;
            break;
        }
    }
    if (maskEnd < 0)
        return -1;
    p = skipAsciiBlanks(body, p + 1);
    if (p + 1 >= size || body.at(p) != QLatin1Char('=') || body.at(p + 1) != QLatin1Char('='))
        return -1;
    const qsizetype constant = skipAsciiBlanks(body, p + 2);
    const qsizetype end = numberEnd(body, constant);
    if (end < 0)
        return -1;
    comparison->name = body.mid(name, nameEnd - name);
    comparison->mask = body.mid(mask, maskEnd - mask);
    comparison->constant = body.mid(constant, end - constant);
    comparison->text = body.mid(open, end - open);
    return end;
}

// The masked comparisons of the body in order, as
// `\(\s*([A-Za-z_]\w*)\s*&\s*(0x[0-9a-fA-F]+|\d+)\s*\)\s*==\s*(0x[0-9a-fA-F]+|\d+)` finds them
// one after the other: each from an opening parenthesis, the next one searched behind it.
template <typename Visit>
void forEachMaskedComparison(QStringView body, Visit visit)
{
    MaskedComparison comparison;
    for (qsizetype at = body.indexOf(QLatin1Char('(')); at >= 0;) {
        const qsizetype end = maskedComparisonEnd(body, at, &comparison);
        if (end >= 0)
            visit(comparison);
        at = body.indexOf(QLatin1Char('('), end >= 0 ? end : at + 1);
    }
}

// The constants assigned to each name with `name = number;`, in order of appearance: what the
// expression `\bname\s*=\s*(number)\s*;` built for one name would find, for every name at once.
// Every match and what it keeps are charged to the load's meter, when there is one; false once it
// has run out.
bool constantAssignments(const QString& body, DdLoadBudget* meter, QHash<QString, QStringList>* assignments)
{
    static const QRegularExpression assignPattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*=\\s*(0x[0-9a-fA-F]+|\\d+)\\s*;"));
    for (auto it = assignPattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        const QString constant = match.captured(2);
        auto known = assignments->find(name);
        const bool added = known == assignments->end();
        const qsizetype entryBytes = added ? DdLoadBudget::textBytes(name) + DdLoadBudget::hashBytes<QString, QStringList>(1) : 0;
        if (!chargeMatch(meter, entryBytes + DdLoadBudget::textBytes(constant) + DdLoadBudget::listBytes<QString>(1))
            || (added && meter && !meter->work(kUnitsPerNameEntry, DdLoadBudget::Kind::Probes)))
            return false;
        if (added)
            known = assignments->insert(name, {});
        known->append(constant);
    }
    return true;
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
    qsizetype start = 0;
    qsizetype length = 0;
    if (!switchBodyRange(source, variable, &start, &length))
        return QString();
    return source.mid(start, length);
}

QList<quint64> methodSwitchValues(const QString& source, const QString& variable, quint64 mask, int shift)
{
    return maskedSortedValues(rawCaseValues(switchBodyForVariable(source, variable)), mask, shift);
}

QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings)
{
    return extractMethodBitFields(method, DdDictionaryTexts::fromList(dictionaryStrings), nullptr);
}

QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               MethodTextCache* cache)
{
    return extractMethodBitFields(method, DdDictionaryTexts::fromList(dictionaryStrings), cache);
}

QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method, const DdDictionaryTexts& dictionaryStrings,
                                               MethodTextCache* cache)
{
    const QString& body = method.body;
    // Every field starts from a local read from a variable.
    if (body.isEmpty() || !textHolds(body, QLatin1String("_ivar_value")))
        return {};
    static const QRegularExpression slicePattern(QStringLiteral(
        "\\b([A-Za-z_]\\w*)\\s*=\\s*([A-Za-z_]\\w*)\\s*&\\s*(0x[0-9a-fA-F]+|\\d+)\\s*;"));
    static const QRegularExpression directComparePattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*==\\s*(0x[0-9a-fA-F]+|\\d+)"));
    static const QRegularExpression orPattern(
        QStringLiteral("\\b([A-Za-z_]\\w*)\\s*\\|=\\s*([A-Za-z_]\\w*)\\s*;"));

    AnalysisBudget budget;
    DdLoadBudget* const meter = cache ? cache->meter : nullptr;
    MethodSwitches switches(body, &budget, meter);
    FieldList list(&budget);

    // Locals read from DD variables, in order of their first read, each with the variable of its
    // last read.
    DdSmallMap<QString, uint> locals;
    bool readsCharged = true;
    forEachVariableRead(body, [&](QStringView name, QStringView digits) {
        const QString local = name.toString();
        const bool added = !locals.find(local);
        if (meter
            && (!meter->work(kUnitsPerReadFound + (added ? kUnitsPerNameEntry : 0), DdLoadBudget::Kind::Searches)
                || (added
                    && !meter->keep(DdLoadBudget::textBytes(local) + DdLoadBudget::hashBytes<QString, uint>(1),
                                    DdLoadBudget::Kind::Items)))) {
            readsCharged = false;
            return false;
        }
        bool ok = false;
        const uint id = digits.toUInt(&ok, 10);
        locals.insertOrAssign(local, ok ? id : 0u);
        return true;
    });
    if (!readsCharged)
        return {};

    // Masked copies of a local.
    DdSmallMap<QString, QString> slices;
    const bool sliced = !locals.isEmpty() && maySlice(body);
    for (auto it = matchesIf(sliced, slicePattern, body); it.hasNext();) {
        if (!chargeMatch(meter))
            return {};
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(2);
        const uint* local = locals.find(source);
        if (!local)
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
        slices.insertOrAssign(field.name, source);
    }

    // Whole locals switched on.
    for (const auto& [name, variableId] : locals.entries()) {
        const QList<quint64> values = switches.values(name, 0, 0);
        if (values.isEmpty())
            continue;
        DdMethodBitField field;
        field.variableId = variableId;
        field.name = name;
        field.values = values;
        field.methodName = method.name;
        field.expression = QStringLiteral("switch (%1)").arg(name);
        list.append(field);
    }

    // Masked comparisons of a local.
    const bool masked = !locals.isEmpty() && body.contains(QLatin1Char('&'));
    if (masked) {
        forEachMaskedComparison(body, [&](const MaskedComparison& comparison) {
            const uint* local = locals.find(comparison.name.toString());
            if (!local)
                return;
            bool maskOk = false;
            bool constantOk = false;
            const quint64 mask = parseMethodInteger(comparison.mask.toString(), &maskOk);
            const quint64 constant = parseMethodInteger(comparison.constant.toString(), &constantOk);
            if (!maskOk || !constantOk || mask == 0)
                return;
            const int shift = trailingZeroBits(mask);
            const quint64 value = (constant & mask) >> shift;
            const int existing = list.find(*local, mask);
            if (existing >= 0) {
                list.add(existing, value);
                return;
            }
            DdMethodBitField field;
            field.variableId = *local;
            field.name = QLatin1String("mask_") + QString::number(mask, 16);
            field.mask = mask;
            field.shift = shift;
            field.values = {value};
            field.methodName = method.name;
            field.expression = comparison.text.toString();
            list.append(field);
        });
    }

    // Plain comparisons of a field's name, its fields indexed by name at the first comparison.
    QHash<QString, QList<int>> fieldsByName;
    bool fieldsNamed = false;
    // A name compared with the same constant again offers the same values again: that costs only
    // the number of the offers.
    QHash<std::pair<QString, quint64>, qint64> comparisonOffers;
    const bool compared = !list.fields.isEmpty() && mayCompareName(body);
    for (auto it = matchesIf(compared, directComparePattern, body); it.hasNext() && !budget.exhausted();) {
        if (!chargeMatch(meter))
            return {};
        const QRegularExpressionMatch match = it.next();
        if (!fieldsNamed) {
            for (int i = 0; i < list.fields.size(); ++i)
                fieldsByName[list.fields.at(i).name].append(i);
            fieldsNamed = true;
        }
        const QString name = match.captured(1);
        const auto named = fieldsByName.constFind(name);
        if (named == fieldsByName.cend())
            continue;
        bool ok = false;
        const quint64 constant = parseMethodInteger(match.captured(2), &ok);
        if (!ok)
            continue;
        const std::pair<QString, quint64> key{name, constant};
        const auto repeated = comparisonOffers.constFind(key);
        if (repeated != comparisonOffers.cend()) {
            list.repeatOffers(*repeated);
            continue;
        }
        comparisonOffers.insert(key, list.addToEach(*named, [constant](const DdMethodBitField& field, quint64* value) {
            *value = fieldValue(constant, field.mask, field.shift);
            return true;
        }));
    }
    list.sortValues();

    // Flags or-ed into a local that fields were cut from. The same flag or-ed into the same local
    // again offers the same values again.
    QHash<QString, QList<int>> fieldsBySliceSource;
    for (int i = 0; i < list.fields.size(); ++i) {
        if (const QString* source = slices.find(list.fields.at(i).name))
            fieldsBySliceSource[*source].append(i);
    }
    QHash<QString, QStringList> assignments;
    bool assignmentsFound = false;
    QHash<std::pair<QString, QString>, qint64> orOffers;
    QHash<std::pair<QString, quint64>, qint64> flagOffers;
    const bool ored = !fieldsBySliceSource.isEmpty() && textHolds(body, QLatin1String("|="));
    for (auto it = matchesIf(ored, orPattern, body); it.hasNext() && !budget.exhausted();) {
        if (!chargeMatch(meter))
            return {};
        const QRegularExpressionMatch match = it.next();
        const QString target = match.captured(1);
        const auto targets = fieldsBySliceSource.constFind(target);
        if (targets == fieldsBySliceSource.cend())
            continue;
        if (!assignmentsFound) {
            if (!constantAssignments(body, meter, &assignments))
                return {};
            assignmentsFound = true;
        }
        const std::pair<QString, QString> orKey{target, match.captured(2)};
        const auto repeatedOr = orOffers.constFind(orKey);
        if (repeatedOr != orOffers.cend()) {
            list.repeatOffers(*repeatedOr);
            continue;
        }
        qint64 offers = 0;
        for (const QString& constantText : assignments.value(orKey.second)) {
            bool ok = false;
            const quint64 flag = parseMethodInteger(constantText, &ok);
            if (!ok)
                continue;
            const std::pair<QString, quint64> flagKey{target, flag};
            const auto repeatedFlag = flagOffers.constFind(flagKey);
            if (repeatedFlag != flagOffers.cend()) {
                list.repeatOffers(*repeatedFlag);
                offers += *repeatedFlag;
                continue;
            }
            const qint64 flagCount = list.addToEach(*targets, [flag](const DdMethodBitField& field, quint64* value) {
                if (field.mask == 0)
                    *value = flag;
                else if ((flag & ~field.mask) == 0)
                    *value = (flag & field.mask) >> boundedShift(field.shift);
                else
                    return false;
                return true;
            });
            flagOffers.insert(flagKey, flagCount);
            offers += flagCount;
        }
        orOffers.insert(orKey, offers);
    }
    list.sortValues();

    QList<DdMethodBitField> fields = std::move(list.fields);
    if (!fields.isEmpty())
        enrichMethodBitFieldLabels(method, dictionaryStrings, cache, switches, &budget, &fields);
    return fields;
}

int methodLiteralOrdinalOffset(const DdMethod& method, const QList<DdDictionaryString>& dictionaryStrings,
                               const QList<DdMethodBitField>& fields)
{
    AnalysisBudget budget;
    MethodTexts texts = methodTexts(method, DdDictionaryTexts::fromList(dictionaryStrings));
    return literalOrdinalOffset(method, texts, fields, &budget, nullptr, nullptr);
}

QString methodDictionaryText(const DdMethod& method, const QList<DdDictionaryString>& dictionaryStrings,
                             int ordinal)
{
    return methodTexts(method, DdDictionaryTexts::fromList(dictionaryStrings)).first.value(ordinal);
}

QMap<quint64, QString> methodSwitchStateLabels(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               int offset, const DdMethodBitField& field)
{
    qsizetype start = 0;
    qsizetype length = 0;
    if (!switchBodyRange(method.body, field.name, &start, &length) || length == 0)
        return {};
    MethodTexts texts = methodTexts(method, DdDictionaryTexts::fromList(dictionaryStrings));
    const QList<CaseLabel> cases = caseLabels(QStringView(method.body).mid(start, length), texts, offset);
    QMap<quint64, QString> labels;
    for (const CaseLabel& entry : cases)
        labels.insert(fieldValue(entry.raw, field.mask, field.shift), entry.label);
    return labels;
}

QString methodStateLabel(QString text)
{
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    const auto isLineBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    const auto isLeading = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('(')
            || c == QLatin1Char(')');
    };
    const auto isTrailing = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(',')
            || c == QLatin1Char(';') || c == QLatin1Char('(') || c == QLatin1Char(')');
    };
    // The lines between runs of line breaks, from the last one up; called for every dictionary
    // text of a package, so it walks the text instead of splitting it.
    const QStringView view(text);
    qsizetype lineEnd = view.size();
    while (lineEnd > 0) {
        while (lineEnd > 0 && isLineBreak(view.at(lineEnd - 1)))
            --lineEnd;
        qsizetype lineStart = lineEnd;
        while (lineStart > 0 && !isLineBreak(view.at(lineStart - 1)))
            --lineStart;
        const QStringView part = view.mid(lineStart, lineEnd - lineStart).trimmed();
        qsizetype begin = 0;
        qsizetype end = part.size();
        while (begin < end && isLeading(part.at(begin)))
            ++begin;
        while (end > begin && isTrailing(part.at(end - 1)))
            --end;
        if (end > begin)
            return part.mid(begin, end - begin).toString();
        lineEnd = lineStart;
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
