#include "dd_catalog.h"
#include "dd_revision_keys.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

const QChar kUnitSeparator(0x1F);

// Both parts of "X/Y" as hexadecimal numbers of at most 0xFFFF; none otherwise. The text has
// exactly two parts when it holds exactly one '/'. Called for every record the readers join, so it
// works on views of the text instead of splitting it.
std::optional<quint32> ordinalOfParts(const QString& revision)
{
    const qsizetype slash = revision.indexOf(QLatin1Char('/'));
    if (slash < 0 || revision.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return std::nullopt;
    const QStringView text(revision);
    bool firstOk = false;
    bool secondOk = false;
    const uint first = text.left(slash).toUInt(&firstOk, 16);
    const uint second = text.mid(slash + 1).toUInt(&secondOk, 16);
    if (!firstOk || !secondOk || first > 0xFFFF || second > 0xFFFF)
        return std::nullopt;
    return (quint32(first) << 16) | quint32(second);
}

// The decimal digits of the number, most significant first, at the end of the buffer; their count.
int decimalDigits(uint number, char16_t (&buffer)[10])
{
    int start = 10;
    do {
        buffer[--start] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number != 0);
    return start;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Joined keys
// ---------------------------------------------------------------------------------------------

namespace dd_internal {

DdJoinedKey::DdJoinedKey(QChar separator, std::initializer_list<QStringView> parts, int numberAt, uint number)
    : m_number(number)
    , m_numberAt(qint8(numberAt))
    , m_separator(separator.unicode())
{
    for (const QStringView part : parts) {
        if (m_count == kMaxParts)
            break;
        m_parts[m_count++] = part;
    }
    if (m_numberAt > m_count)
        m_numberAt = m_count;

    for (int i = 0; i < m_count; ++i)
        m_plain = m_plain && !m_parts[i].contains(QChar(m_separator));
    m_seed = QHashSeed::globalSeed();
    m_hash = hashWith(m_seed);
}

size_t DdJoinedKey::hashWith(size_t seed) const
{
    // The joined text is hashed run by run, a run being the text between two separators; a part
    // that holds the separator gives several runs, as its text in the joined one does. Each run's
    // length follows it, so that runs split elsewhere hash apart.
    size_t hash = seed;
    const auto run = [&hash](QStringView text) {
        hash = qHash(text, hash);
        hash = qHash(quint64(text.size()), hash);
    };
    const QChar separator(m_separator);
    const auto runsOf = [&](QStringView part) {
        if (m_plain) {
            run(part);
            return;
        }
        qsizetype from = 0;
        for (qsizetype at = part.indexOf(separator); at >= 0; at = part.indexOf(separator, from)) {
            run(part.mid(from, at - from));
            from = at + 1;
        }
        run(part.mid(from));
    };
    char16_t digits[10];
    const int firstDigit = decimalDigits(m_number, digits);
    for (int i = 0; i <= m_count; ++i) {
        if (i == m_numberAt)
            runsOf(QStringView(digits + firstDigit, 10 - firstDigit));
        if (i < m_count)
            runsOf(m_parts[i]);
    }
    return hash;
}

QString DdJoinedKey::text() const
{
    QString joined;
    const QChar separator(m_separator);
    bool first = true;
    for (int i = 0; i <= m_count; ++i) {
        if (i == m_numberAt) {
            if (!first)
                joined += separator;
            first = false;
            joined += QString::number(m_number);
        }
        if (i < m_count) {
            if (!first)
                joined += separator;
            first = false;
            joined += m_parts[i];
        }
    }
    return joined;
}

bool DdJoinedKey::operator==(const DdJoinedKey& other) const
{
    if (m_seed == other.m_seed && m_hash != other.m_hash)
        return false;
    if (m_plain && other.m_plain && m_count == other.m_count && m_numberAt == other.m_numberAt
        && m_separator == other.m_separator) {
        if (m_numberAt >= 0 && m_number != other.m_number)
            return false;
        for (int i = 0; i < m_count; ++i) {
            if (m_parts[i] != other.m_parts[i])
                return false;
        }
        return true;
    }
    return text() == other.text();
}

}  // namespace dd_internal

QString ddRevisionScopeKey(const QString& revision)
{
    // A load and the page built on it ask for the key of the same one or two revisions once per
    // record and per tree row; the last answer of each thread is kept.
    struct LastKey
    {
        QString revision;
        QString key;
        bool known = false;
    };
    thread_local LastKey last;
    if (last.known && last.revision == revision && last.revision.isNull() == revision.isNull())
        return last.key;
    QString key;
    if (const std::optional<quint32> ordinal = ordinalOfParts(revision))
        key = QString::number(*ordinal, 16);
    else
        key = revision.trimmed().toCaseFolded();
    last.revision = revision;
    last.key = key;
    last.known = true;
    return key;
}

namespace dd_internal {

std::optional<quint32> revisionOrdinal(const QString& revision)
{
    return ordinalOfParts(revision);
}

bool revisionKeyIsNewer(const QString& a, const QString& b)
{
    // Records of one table mostly share their revision text; a text is never newer than itself.
    if (a.constData() == b.constData() && a.size() == b.size())
        return false;
    const std::optional<quint32> ordinalA = revisionOrdinal(a);
    const std::optional<quint32> ordinalB = revisionOrdinal(b);
    if (ordinalA.has_value() != ordinalB.has_value())
        return ordinalA.has_value();
    if (ordinalA.has_value())
        return *ordinalA > *ordinalB;
    return QString::compare(a, b, Qt::CaseInsensitive) > 0;
}

// Joined by concatenation, so a revision or name that contains "%1" stays as it is.
QString revisionIdKey(const QString& revision, uint id)
{
    return ddRevisionScopeKey(revision) + kUnitSeparator + QString::number(id);
}

QString revisionNameKey(const QString& revision, const QString& name)
{
    return ddRevisionScopeKey(revision) + kUnitSeparator + name;
}

}  // namespace dd_internal
