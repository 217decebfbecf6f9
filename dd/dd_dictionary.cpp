// Compiled DD files: language-tagged dictionary texts, label blocks and the dictionary ordinals
// that label variables and commands.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <utility>

using namespace dd_internal;

namespace {

constexpr int kMaxTextBytes = 512;
constexpr int kMaxLabelBlockBytes = 8000;
constexpr int kLabelMarkerReach = 219;
constexpr int kMaxNameBytes = 126;

bool isAsciiLetter(quint8 byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool isLabelIdentifierByte(quint8 byte)
{
    return isAsciiLetter(byte) || (byte >= '0' && byte <= '9') || byte == '_';
}

// The number of tag letters when a tag (bar, 2 to 8 letters, bar) starts at i; 0 otherwise.
int tagLettersAt(const QByteArray& bytes, qsizetype i)
{
    const qsizetype size = bytes.size();
    if (byteAt(bytes, i) != '|' || i + 1 == size)
        return 0;
    // Nine letters already rule a tag out, so the count stops there.
    qsizetype j = i + 1;
    while (j < size && j - i - 1 < 9 && isAsciiLetter(byteAt(bytes, j)))
        ++j;
    const qsizetype letters = j - i - 1;
    if (j == size || letters < 2 || letters > 8 || byteAt(bytes, j) != '|')
        return 0;
    return int(letters);
}

// The position of the first byte at or after `from` that is not 0x00; `size` when there is none.
qsizetype firstNonZeroByte(const char* bytes, qsizetype from, qsizetype size)
{
    for (quint64 word = 0; from + qsizetype(sizeof word) <= size; from += qsizetype(sizeof word)) {
        std::memcpy(&word, bytes + from, sizeof word);
        if (word != 0)
            break;
    }
    while (from < size && bytes[from] == '\0')
        ++from;
    return from;
}

// A base-128 value whose first byte holds the lowest 7 bits, of at most 5 bytes and at most
// 2147483647.
bool readLittleEndianBase128(const QByteArray& data, qsizetype offset, int* value)
{
    quint64 result = 0;
    for (int i = 0; i < 5; ++i) {
        const qsizetype position = offset + i;
        if (position < 0 || position >= data.size())
            return false;
        const quint8 byte = byteAt(data, position);
        result |= quint64(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            if (result > 2147483647u)
                return false;
            *value = int(result);
            return true;
        }
    }
    return false;
}

}  // namespace

namespace dd_internal {

QList<std::pair<QString, QString>> parseDictionaryStrings(const QByteArray& bytes)
{
    QList<std::pair<QString, QString>> pairs;
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        // Every tag starts with a bar.
        if (byteAt(bytes, i) != '|') {
            const void* bar = std::memchr(bytes.constData() + i, '|', size_t(size - i));
            if (!bar)
                break;
            i = static_cast<const char*>(bar) - bytes.constData();
        }
        const int letters = tagLettersAt(bytes, i);
        if (letters == 0) {
            ++i;
            continue;
        }
        const QString language = QString::fromLatin1(bytes.constData() + i + 1, letters);
        const qsizetype e = i + letters + 2;
        qsizetype textEnd = e;  // exclusive
        qsizetype resume = e;
        if (e < size) {
            for (qsizetype l = e;; ++l) {
                const quint8 byte = byteAt(bytes, l);
                if (byte <= 0x1F || (byte == '|' && tagLettersAt(bytes, l) > 0)) {
                    textEnd = l;
                    resume = l;
                    break;
                }
                if (l == size - 1) {
                    textEnd = size;
                    resume = size;
                    break;
                }
                if (l == e + kMaxTextBytes - 1) {
                    textEnd = e + kMaxTextBytes;
                    resume = e + kMaxTextBytes;
                    break;
                }
            }
        }
        const QString text =
            QString::fromUtf8(bytes.constData() + e, textEnd - e).trimmed();
        if (!text.isEmpty())
            pairs.append({language, text});
        i = resume;
    }
    return pairs;
}

QString dictionaryTextAtOrdinal(const QList<DdDictionaryString>& strings, const QString& language,
                                int ordinal)
{
    for (const DdDictionaryString& entry : strings) {
        if (entry.ordinal == ordinal && entry.language == language)
            return entry.text;
    }
    return QString();
}

DdDictionaryOrdinalRuns::DdDictionaryOrdinalRuns(const QList<DdDictionaryString>& strings) : m_strings(strings)
{
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const int ordinal = strings.at(i).ordinal;
        if (!m_runs.isEmpty() && m_runs.last().last < INT_MAX && ordinal == m_runs.last().last + 1) {
            m_runs.last().last = ordinal;
            continue;
        }
        m_runs.append({i, ordinal, ordinal});
    }
}

QList<const DdDictionaryString*> DdDictionaryOrdinalRuns::records(int ordinal) const
{
    QList<const DdDictionaryString*> found;
    for (const Run& run : m_runs) {
        if (ordinal >= run.first && ordinal <= run.last)
            found.append(&m_strings.at(run.start + (qsizetype(ordinal) - run.first)));
    }
    return found;
}

QString DdDictionaryOrdinalRuns::text(const QString& language, int ordinal) const
{
    for (const Run& run : m_runs) {
        if (ordinal < run.first || ordinal > run.last)
            continue;
        const DdDictionaryString& entry = m_strings.at(run.start + (qsizetype(ordinal) - run.first));
        if (entry.language == language)
            return entry.text;
    }
    return QString();
}

bool isGridCellDictionaryText(const QString& text)
{
    static const QRegularExpression gridReferencePattern(QStringLiteral("^[0-9A-Za-z]\\.[0-9A-Fa-f]$"));
    return gridReferencePattern.match(text.trimmed()).hasMatch();
}

}  // namespace dd_internal

bool DdCatalog::loadDictionaryFile(const QString& path, const QString& revision, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray data;
    if (!readDdFileBytes(file, &data))
        return true;  // larger than any DD file may be: contributes nothing

    const QString fileName = QFileInfo(path).fileName();
    QSet<QString> seen;
    int ordinal = 0;
    const QList<std::pair<QString, QString>> pairs = parseDictionaryStrings(data);
    m_dictionaryStrings.reserve(m_dictionaryStrings.size() + pairs.size());
    for (const auto& [language, text] : pairs) {
        const QString key = language + QLatin1Char('|') + text;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        DdDictionaryString entry;
        entry.language = language;
        entry.text = text;
        entry.fileName = fileName;
        entry.revision = revision;
        entry.ordinal = ordinal++;
        m_dictionaryStrings.append(std::move(entry));
    }
    return true;
}

void DdCatalog::loadVariableDictionaryLabels(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    static const QByteArray marker("\x03\x09\x82\x07\x00\x36\x11\x01\x01", 9);
    const QString scope = ddRevisionScopeKey(revision);
    const auto labelled = [&scope](const DdSymbol& symbol) {
        return (symbol.kind == QLatin1String("variable") || symbol.kind == QLatin1String("command"))
            && ddRevisionScopeKey(symbol.revision) == scope;
    };
    const DdNamePatternIndex namePatterns(data, symbolNameBytes(m_symbols, labelled));

    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (symbol.kind != QLatin1String("variable") && symbol.kind != QLatin1String("command"))
            continue;
        if (ddRevisionScopeKey(symbol.revision) != scope)
            continue;
        const QByteArray name = symbol.name.toLatin1();
        if (name.isEmpty() || name.size() > kMaxNameBytes)
            continue;
        const qsizetype e = namePatterns.first(name);
        if (e < 0)
            continue;

        // The marker counts only within its reach, so the backward search stops there.
        int ordinal = -1;
        qsizetype f = -1;
        for (qsizetype candidate = e; candidate >= 0 && e - candidate <= kLabelMarkerReach; --candidate) {
            if (candidate + marker.size() <= data.size()
                && memcmp(data.constData() + candidate, marker.constData(), size_t(marker.size())) == 0) {
                f = candidate;
                break;
            }
        }
        int v = 0;
        // v + 1 must still be an int; a larger number counts as no marker.
        if (f >= 0 && readBase128Value(data, int(f + 9), &v, nullptr) && v >= 0 && v < INT_MAX)
            ordinal = v + 1;
        if (ordinal < 0) {
            const qsizetype p = e + name.size() + 3;
            int direct = 0;
            if (p < data.size() && byteAt(data, p) == 0x00 && readLittleEndianBase128(data, p + 1, &direct))
                ordinal = direct;
        }
        if (ordinal < 0)
            continue;
        variableLabelOrdinals.insert(revisionNameKey(revision, symbol.name), ordinal);
        variableLabelOrdinals.insert(symbol.name, ordinal);
    }
}

void DdCatalog::loadLabelStrings(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype size = data.size();

    const char* bytes = data.constData();
    qsizetype from = 0;
    while (from < size) {
        qsizetype z = from;
        if (bytes[z] != '\0') {
            const void* zero = std::memchr(bytes + z, 0, size_t(size - z));
            if (!zero)
                break;
            z = static_cast<const char*>(zero) - bytes;
        }
        // A length byte below 3 is a whole length below 3: no block. A run of zero bytes holds
        // none at all: its first zero has the length 0, and no other ends an identifier.
        if (z + 1 < size && quint8(bytes[z + 1]) < 3) {
            from = bytes[z + 1] == '\0' ? firstNonZeroByte(bytes, z + 1, size) : z + 1;
            continue;
        }
        int f = 0;
        int fBytes = 0;
        if (!readBase128Value(data, int(z + 1), &f, &fBytes) || f < 3 || f > kMaxLabelBlockBytes) {
            from = z + 1;
            continue;
        }
        const qsizetype s = z + 1 + fBytes;
        if (s >= size || byteAt(data, s) != '|' || s + f > size) {
            from = z + 1;
            continue;
        }
        if (z == 0) {
            from = 1;
            continue;
        }
        qsizetype b = z - 1;
        while (b >= 0 && isLabelIdentifierByte(byteAt(data, b)))
            --b;
        if (b < 0) {
            from = z + 1;
            continue;
        }
        const qsizetype h = z - 1 - b;
        if (h < 2 || qsizetype(byteAt(data, b)) != h + 1) {
            from = z + 1;
            continue;
        }
        const QString name = QString::fromLatin1(data.constData() + b + 1, int(h));
        const QString key = revisionNameKey(revision, name);
        if (labelIndex.contains(key)) {
            from = s + f;
            continue;
        }
        const QList<std::pair<QString, QString>> pairs = parseDictionaryStrings(data.mid(s, f));
        if (pairs.isEmpty()) {
            from = z + 1;
            continue;
        }
        DdLabel label;
        label.key = name;
        label.fileName = fileName;
        label.revision = revision;
        for (const auto& [language, text] : pairs) {
            if (!label.texts.contains(language))
                label.texts.insert(language, text);
        }
        const int position = int(m_labels.size());
        m_labels.append(label);
        labelIndex.insert(key, position);
        labelIndex.insert(name, position);
        from = s + f;
    }
}
