// Compiled DD files: language-tagged dictionary texts, label blocks and the dictionary ordinals
// that label variables and commands.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_dictionary_runs.h"
#include "dd_file_bytes.h"
#include "dd_name_patterns.h"
#include "dd_reader_symbols.h"
#include "dd_revision_keys.h"
#include "dd_scan_work.h"
#include "hart_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

using namespace dd_internal;

namespace {

constexpr int kMaxTextBytes = 512;
constexpr int kMaxLabelBlockBytes = 8000;
constexpr int kLabelMarkerReach = 219;
constexpr int kMaxNameBytes = 126;
// Distinct language tags of one byte range that are made once and shared.
constexpr int kKeptLanguages = 16;
// Work units of a dictionary text taken from a file beside the pass over its bytes: its record,
// its hash and key, its share of sorting the keys and of looking for repeats.
constexpr qint64 kUnitsPerDictionaryText = 320;
// Work units of a tag read for the ranges of a file beside the pass over its bytes: its entry,
// the look for the end of its text and for its leading spaces.
constexpr qint64 kUnitsPerTag = 32;

// The text with every character case-folded on its own, as comparisons that ignore letter case
// compare them: two texts compare equal so exactly when their folded forms are equal.
QString caseFolded(const QString& text)
{
    // Texts of ASCII letters fold to lower case; texts already so stay the same text.
    bool ascii = true;
    bool lower = true;
    for (const QChar c : text) {
        ascii = ascii && c.unicode() < 0x80;
        lower = lower && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
    }
    if (ascii)
        return lower ? text : text.toLower();
    QString folded;
    folded.reserve(text.size());
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        const char32_t f = QChar::toCaseFolded(char32_t(c));
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar(QChar::highSurrogate(f)));
            folded.append(QChar(QChar::lowSurrogate(f)));
        } else {
            folded.append(QChar(char16_t(f)));
        }
    }
    return folded;
}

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

// Each language tag of the tagged texts in a byte range, in order, with the bytes of its text
// (from, up to), through `take`, until it returns false. The language tags of a range are few:
// each distinct one is made once, and its texts share it. With `work`, every bar the scan stops
// at and the bytes it passes over are counted there, and the scan ends once the meter is past its
// limits.
template <typename Take>
void scanDictionaryStrings(const QByteArray& bytes, Take take, DdScanWork* work = nullptr)
{
    QList<QString> languages;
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
        if (work && !work->stopAt(i))
            return;
        const int letters = tagLettersAt(bytes, i);
        if (letters == 0) {
            ++i;
            continue;
        }
        const QLatin1String tag(bytes.constData() + i + 1, letters);
        const QString* language = nullptr;
        for (const QString& known : std::as_const(languages)) {
            if (known == tag) {
                language = &known;
                break;
            }
        }
        QString made;
        if (!language) {
            made = QString(tag);
            if (languages.size() < kKeptLanguages)
                languages.append(made);
            language = &made;
        }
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
        if (!take(*language, e, textEnd))
            return;
        i = resume;
    }
    if (work)
        work->passTo(size);
}

// Whether the bytes from `start` up to `end` of a tagged text are printable ASCII (the usual
// text), and then the bytes of its text in *first up to *last: decoding widens each byte, and
// trimming takes only its spaces.
bool printableAsciiText(const QByteArray& bytes, qsizetype start, qsizetype end, const char** first, const char** last)
{
    const char* from = bytes.constData() + start;
    const char* to = bytes.constData() + end;
    if (!std::all_of(from, to, [](char c) { return quint8(c) >= 0x20 && quint8(c) < 0x80; }))
        return false;
    while (from < to && *from == ' ')
        ++from;
    while (to > from && to[-1] == ' ')
        --to;
    *first = from;
    *last = to;
    return true;
}

// The text of the bytes from `start` up to `end` of a tagged text: UTF-8 decoded and trimmed.
QString taggedText(const QByteArray& bytes, qsizetype start, qsizetype end)
{
    const char* first = nullptr;
    const char* last = nullptr;
    if (printableAsciiText(bytes, start, end, &first, &last) && first < last)
        return QString::fromLatin1(first, last - first);
    return QString::fromUtf8(bytes.constData() + start, end - start).trimmed();
}

// A dictionary text by the hash of its text and language (the high 32 bits) and its position among
// the texts of its file (the low 32 bits): equal texts of one language sort next to each other, the
// first of them first. A text of a file of at most kMaxDdFileSize bytes takes at least 5 of them, so
// its position fits.
using TextKey = quint64;

TextKey textKey(size_t hash, qsizetype text)
{
    return (TextKey(quint32(hash ^ (quint64(hash) >> 32))) << 32) | quint32(text);
}

quint32 textKeyHash(TextKey key)
{
    return quint32(key >> 32);
}

quint32 textKeyText(TextKey key)
{
    return quint32(key);
}

// Sorts the keys: counted out first by the top bits of their hashes, some 16 keys to a bucket, so
// that each bucket then sorts on its own within the cache.
void sortTextKeys(QList<TextKey>* keys)
{
    constexpr size_t kKeysPerBucket = 16;
    constexpr int kMaxBucketBits = 16;
    int bits = 0;
    while (bits < kMaxBucketBits && (kKeysPerBucket << bits) < size_t(keys->size()))
        ++bits;
    if (bits == 0) {
        std::sort(keys->begin(), keys->end());
        return;
    }
    const int shift = std::numeric_limits<TextKey>::digits - bits;
    std::vector<size_t> starts((size_t(1) << bits) + 1, 0);
    for (const TextKey key : *keys)
        ++starts[(key >> shift) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    QList<TextKey> counted(keys->size());
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (const TextKey key : *keys)
        counted[next[key >> shift]++] = key;
    *keys = QList<TextKey>();
    for (size_t bucket = 0; bucket + 1 < starts.size(); ++bucket)
        std::sort(counted.begin() + qsizetype(starts[bucket]), counted.begin() + qsizetype(starts[bucket + 1]));
    keys->swap(counted);
}

// The number of bytes at `at`, before `end`, of one space character (as trimming takes it) in
// UTF-8 of the shortest form; 0 for any other character or an incomplete or invalid sequence.
int spaceCharacterBytes(const QByteArray& bytes, qsizetype at, qsizetype end)
{
    const quint8 lead = byteAt(bytes, at);
    if (lead < 0x80)
        return QChar::isSpace(char32_t(lead)) ? 1 : 0;
    int length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else {
        return 0;  // every space character lies in the first plane
    }
    if (end - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const quint8 next = byteAt(bytes, at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
        return 0;
    return QChar::isSpace(c) ? length : 0;
}

}  // namespace

namespace dd_internal {

QList<std::pair<QString, QString>> parseDictionaryStrings(const QByteArray& bytes)
{
    QList<std::pair<QString, QString>> pairs;
    scanDictionaryStrings(bytes, [&](const QString& language, qsizetype start, qsizetype end) {
        QString text = taggedText(bytes, start, end);
        if (!text.isEmpty())
            pairs.append({language, std::move(text)});
        return true;
    });
    return pairs;
}

bool DdTaggedTextRanges::holdsNoText(qsizetype from, qsizetype end)
{
    if (!m_read)
        readTags();
    // The scan of the range meets the tags of the file from the first at or after `from` on, each
    // read as in the whole file while all it depends on lies before `end`: a tag whose text is empty
    // there leads the scan to the next tag, since its text ends where the next tag starts or
    // before, and no tag starts inside its bars (that one's letters would be the text).
    const auto first = std::lower_bound(m_tags.cbegin(), m_tags.cend(), from,
                                        [](const Tag& tag, qsizetype position) { return tag.position < position; });
    const qsizetype k = first - m_tags.cbegin();
    if (k == m_tags.size())
        return true;
    // Over tags without text, one after another, the last byte each depends on grows.
    const qsizetype holding = m_nextHoldingText.at(k);
    qsizetype low = k;
    qsizetype high = holding;
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (lastByteRead(middle) >= end)
            high = middle;
        else
            low = middle + 1;
    }
    if (low < holding)
        return holdsNoTextFrom(low, end);
    if (holding == m_tags.size())
        return true;
    if (lastByteRead(holding) < end)
        return false;
    return holdsNoTextFrom(holding, end);
}

void DdTaggedTextRanges::readTags()
{
    m_read = true;
    const qsizetype size = m_data.size();
    const char* bytes = m_data.constData();
    // Every bar stopped at, and every tag read, is charged as the pass goes; past the meter's
    // limits the tags read so far stand (the load is refused).
    DdScanWork work(m_budget);
    for (qsizetype i = 0; i < size; ++i) {
        const void* bar = std::memchr(bytes + i, '|', size_t(size - i));
        if (!bar)
            break;
        i = static_cast<const char*>(bar) - bytes;
        if (!work.stopAt(i))
            break;
        const int letters = tagLettersAt(m_data, i);
        if (letters == 0)
            continue;
        Tag tag;
        tag.position = quint32(i);
        tag.letters = quint32(letters);
        tag.textLength = 0;
        tag.spaceLength = 0;
        tag.stop = FileEnd;
        tag.holdsText = 0;
        if (!work.spend(kUnitsPerTag))
            break;
        m_tags.append(tag);
    }
    // The text of each tag up to the first control byte or tag, its bound or the end of the file,
    // as the scan of the whole file reads it.
    for (qsizetype k = 0; k < m_tags.size(); ++k) {
        Tag& tag = m_tags[k];
        const qsizetype e = qsizetype(tag.position) + tag.letters + 2;
        if (e >= size)
            continue;
        qsizetype next = k + 1;
        while (next < m_tags.size() && qsizetype(m_tags.at(next).position) < e)
            ++next;
        const qsizetype nextTag = next < m_tags.size() ? qsizetype(m_tags.at(next).position) : size;
        const qsizetype bound = qMin(size, e + kMaxTextBytes);
        qsizetype l = e;
        while (l < qMin(bound, nextTag) && quint8(bytes[l]) > 0x1F)
            ++l;
        if (l < bound && l < size && quint8(bytes[l]) <= 0x1F) {
            tag.stop = ControlByte;
        } else if (nextTag < bound) {
            tag.stop = NextTag;
        } else {
            l = bound;
            tag.stop = bound == size ? FileEnd : TextBound;
        }
        tag.textLength = quint32(l - e);
        // The decoding drops a byte order mark at the start of a text.
        qsizetype spaces = e;
        if (l - e >= 3 && std::memcmp(bytes + e, "\xEF\xBB\xBF", 3) == 0)
            spaces += 3;
        while (spaces < l) {
            const int length = spaceCharacterBytes(m_data, spaces, l);
            if (length == 0)
                break;
            spaces += length;
        }
        tag.spaceLength = quint32(spaces - e);
        // A character of ASCII that is no space keeps a text; others are decoded to tell.
        const quint8 first = spaces < l ? quint8(bytes[spaces]) : 0;
        tag.holdsText = spaces < l && ((first > 0x20 && first < 0x80) || !taggedText(m_data, e, l).isEmpty()) ? 1 : 0;
    }
    m_nextHoldingText.resize(m_tags.size());
    quint32 holding = quint32(m_tags.size());
    for (qsizetype k = m_tags.size() - 1; k >= 0; --k) {
        if (m_tags.at(k).holdsText)
            holding = quint32(k);
        m_nextHoldingText[k] = holding;
    }
}

qsizetype DdTaggedTextRanges::lastByteRead(qsizetype k) const
{
    const Tag& tag = m_tags.at(k);
    const qsizetype closingBar = qsizetype(tag.position) + tag.letters + 1;
    const qsizetype e = closingBar + 1;
    if (e >= m_data.size())
        return closingBar;
    switch (tag.stop) {
    case ControlByte:
        return e + tag.textLength;
    case NextTag: {
        const Tag& next = m_tags.at(k + 1 < m_tags.size() && qsizetype(m_tags.at(k + 1).position) >= e ? k + 1 : k + 2);
        return qsizetype(next.position) + next.letters + 1;
    }
    case TextBound:
        return e + tag.textLength - 1;
    default:
        return m_data.size() - 1;
    }
}

bool DdTaggedTextRanges::holdsNoTextFrom(qsizetype k, qsizetype end) const
{
    const Tag& tag = m_tags.at(k);
    const qsizetype closingBar = qsizetype(tag.position) + tag.letters + 1;
    const qsizetype e = closingBar + 1;
    // No tag (and none after it) within the range, or an empty text at its end.
    if (closingBar >= end || e >= end)
        return true;
    // The range ends inside the next tag: the text runs over that tag's first bar.
    const qsizetype textEnd = e + tag.textLength;
    if (tag.stop == NextTag && textEnd < end)
        return false;
    // Otherwise the text is the range's bytes from e up to its end. Whole space characters trim
    // away (and so does a byte order mark at its start); anything else may be a text.
    const qsizetype length = end - e;
    if (length > qsizetype(tag.spaceLength))
        return false;
    return length == qsizetype(tag.spaceLength) || (byteAt(m_data, end) & 0xC0) != 0x80;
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

quint32 DdDictionaryOrdinalRuns::Numbers::of(const QString& text)
{
    auto known = m_numbers.constFind(text);
    if (known == m_numbers.cend())
        known = m_numbers.insert(text, quint32(m_numbers.size()));
    return *known;
}

DdDictionaryOrdinalRuns::DdDictionaryOrdinalRuns(const QList<DdDictionaryString>& strings)
    : DdDictionaryOrdinalRuns(DdDictionaryTexts::fromList(strings))
{
    m_list = strings;
}

DdDictionaryOrdinalRuns::DdDictionaryOrdinalRuns(const DdDictionaryTexts& strings) : m_strings(strings)
{
    const QList<DdDictionaryTexts::Record>& records = m_strings.records();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const int ordinal = records.at(i).ordinal;
        if (!m_runs.isEmpty() && m_runs.last().last < INT_MAX && ordinal == m_runs.last().last + 1) {
            m_runs.last().last = ordinal;
            continue;
        }
        if (m_runs.size() == kWalkedRuns) {
            m_runs.clear();
            break;
        }
        m_runs.append({i, ordinal, ordinal});
    }
}

qsizetype DdDictionaryOrdinalRuns::recordAt(const Run& run, int ordinal) const
{
    if (ordinal < run.first || ordinal > run.last)
        return -1;
    return run.start + (qsizetype(ordinal) - run.first);
}

bool DdDictionaryOrdinalRuns::describes(const QList<DdDictionaryString>& strings) const
{
    return m_list.constData() == strings.constData() && m_list.size() == strings.size();
}

bool DdDictionaryOrdinalRuns::describes(const DdDictionaryTexts& strings) const
{
    return m_strings.records().constData() == strings.records().constData() && m_strings.size() == strings.size();
}

QString DdDictionaryOrdinalRuns::text(const QString& language, int ordinal) const
{
    if (!m_runs.isEmpty() || m_strings.isEmpty()) {
        for (const Run& run : m_runs) {
            const qsizetype entry = recordAt(run, ordinal);
            if (entry >= 0 && m_strings.language(entry) == language)
                return m_strings.text(entry);
        }
        return QString();
    }
    if (!m_firstMade) {
        m_firstMade = true;
        // From the last record to the first, so that the first of each key stays.
        m_first.reserve(m_strings.size());
        for (qsizetype i = m_strings.size() - 1; i >= 0; --i)
            m_first.insert(key(m_languages.of(m_strings.language(i)), m_strings.ordinal(i)), i);
    }
    const quint32 number = m_languages.find(language);
    if (number == Numbers::kNone)
        return QString();
    const qsizetype position = m_first.value(key(number, ordinal), -1);
    return position < 0 ? QString() : m_strings.text(position);
}

const DdDictionaryOrdinalRuns::SourceIndex& DdDictionaryOrdinalRuns::sourceIndex() const
{
    if (m_source)
        return *m_source;
    auto index = std::make_shared<SourceIndex>();
    // The numbers of each language and file name as written, made once for the runs that share them.
    QHash<QString, quint32> languageOf;
    QHash<QString, std::pair<quint32, quint32>> namesOf;  // file name: folded name, folded base name
    for (qsizetype i = m_strings.size() - 1; i >= 0; --i) {
        const QString& entryLanguage = m_strings.language(i);
        const QString& entryFileName = m_strings.fileName(i);
        auto language = languageOf.constFind(entryLanguage);
        if (language == languageOf.cend())
            language = languageOf.insert(entryLanguage, index->languages.of(caseFolded(entryLanguage)));
        auto names = namesOf.constFind(entryFileName);
        if (names == namesOf.cend())
            names = namesOf.insert(entryFileName,
                                   {index->names.of(caseFolded(entryFileName)),
                                    index->names.of(caseFolded(QFileInfo(entryFileName).completeBaseName()))});
        const quint32 ordinal = quint32(m_strings.ordinal(i));
        index->firstOfFile.insert({*language, names->first, ordinal}, i);
        if (m_strings.textView(i).isEmpty())
            continue;
        index->firstOfBase.insert({*language, names->second, ordinal}, i);
        index->firstOfOrdinal.insert(key(*language, m_strings.ordinal(i)), i);
    }
    m_source = index;
    return *m_source;
}

DdDictionaryOrdinalRuns::Source DdDictionaryOrdinalRuns::source(const QString& fileName)
{
    return {caseFolded(fileName), caseFolded(QFileInfo(fileName).completeBaseName())};
}

QString DdDictionaryOrdinalRuns::textForSource(const QString& language, int ordinal, const QString& fileName) const
{
    return textForSource(language, ordinal, source(fileName));
}

QString DdDictionaryOrdinalRuns::textForSourceInRuns(const QString& language, int ordinal, const Source& source) const
{
    qsizetype sameBase = -1;
    qsizetype anyFile = -1;
    for (const Run& run : m_runs) {
        const qsizetype entry = recordAt(run, ordinal);
        if (entry < 0 || m_strings.language(entry).compare(language, Qt::CaseInsensitive) != 0)
            continue;
        const QString& fileName = m_strings.fileName(entry);
        if (fileName.compare(source.file, Qt::CaseInsensitive) == 0)
            return m_strings.text(entry);
        if (m_strings.textView(entry).isEmpty())
            continue;
        if (sameBase < 0) {
            auto base = m_foldedBases.constFind(fileName);
            if (base == m_foldedBases.cend())
                base = m_foldedBases.insert(fileName, caseFolded(QFileInfo(fileName).completeBaseName()));
            if (*base == source.base)
                sameBase = entry;
        }
        if (anyFile < 0)
            anyFile = entry;
    }
    if (sameBase >= 0)
        return m_strings.text(sameBase);
    if (anyFile >= 0)
        return m_strings.text(anyFile);
    return QString();
}

QString DdDictionaryOrdinalRuns::textForSource(const QString& language, int ordinal, const Source& source) const
{
    if (!m_runs.isEmpty() || m_strings.isEmpty())
        return textForSourceInRuns(language, ordinal, source);
    const SourceIndex& index = sourceIndex();
    const quint32 number = index.languages.find(caseFolded(language));
    if (number == Numbers::kNone)
        return QString();
    const quint32 file = index.names.find(source.file);
    const quint32 base = index.names.find(source.base);
    qsizetype position = file == Numbers::kNone ? -1 : index.firstOfFile.value({number, file, quint32(ordinal)}, -1);
    if (position < 0 && base != Numbers::kNone)
        position = index.firstOfBase.value({number, base, quint32(ordinal)}, -1);
    if (position < 0)
        position = index.firstOfOrdinal.value(key(number, ordinal), -1);
    return position < 0 ? QString() : m_strings.text(position);
}

bool isGridCellDictionaryText(const QString& text)
{
    // A letter or digit of ASCII, a full stop and a hexadecimal digit, between blanks.
    const QStringView cell = QStringView(text).trimmed();
    if (cell.size() != 3 || cell.at(1) != u'.')
        return false;
    const char16_t row = cell.at(0).unicode();
    const char16_t column = cell.at(2).unicode();
    const bool rowIsAlphanumeric = row < 0x80 && (isAsciiLetter(quint8(row)) || (row >= u'0' && row <= u'9'));
    const bool columnIsHex = (column >= u'0' && column <= u'9') || (column >= u'A' && column <= u'F')
                             || (column >= u'a' && column <= u'f');
    return rowIsAlphanumeric && columnIsHex;
}

}  // namespace dd_internal

const DdDictionaryOrdinalRuns& DdCatalog::dictionaryIndex()
{
    if (!m_dictionaryIndex || !m_dictionaryIndex->describes(m_dictionaryStrings))
        m_dictionaryIndex = std::make_shared<DdDictionaryOrdinalRuns>(m_dictionaryStrings);
    return *m_dictionaryIndex;
}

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
    // Every text of the file is added as it is read, and the repeated ones are dropped after: texts
    // rarely repeat, so each is decoded once and its characters are hashed where they stay.
    // The lists grow as texts come (twofold, moved in place rather than copied).
    const qsizetype first = m_dictionaryStrings.size();
    const quint32 source = m_dictionaryStrings.source(fileName, revision);
    QList<TextKey> keys;
    // A seed of the process's own, so that no file can make many texts share one hash; each
    // language hashes its texts with a seed of its own.
    const size_t seed = QHashSeed::globalSeed();
    QString lastTag;  // never a tag: a tag has letters
    quint32 language = 0;  // the catalog's number of the last language tag
    size_t languageSeed = seed;
    // Beside its bytes, each text costs its record, its hash and key, the sort of the keys and the
    // look for a repeat: the scan stops at the first text past the meter's limits.
    DdScanWork work(&m_loadBudget);
    scanDictionaryStrings(data, [&](const QString& tag, qsizetype start, qsizetype end) {
        if (!work.spend(kUnitsPerDictionaryText))
            return false;
        if (tag != lastTag) {
            lastTag = tag;
            language = m_dictionaryStrings.language(tag);
            languageSeed = seed ^ (size_t(language) * size_t(0x9E3779B97F4A7C15ull));
        }
        const qsizetype at = m_dictionaryStrings.size();
        const char* from = nullptr;
        const char* to = nullptr;
        if (printableAsciiText(data, start, end, &from, &to)) {
            if (from == to)
                return true;
            m_dictionaryStrings.append(source, language, QLatin1String(from, to - from), 0);
        } else {
            const QString text = taggedText(data, start, end);
            if (text.isEmpty())
                return true;
            m_dictionaryStrings.append(source, language, QStringView(text), 0);
        }
        keys.push_back(textKey(qHash(m_dictionaryStrings.textView(at), languageSeed), at - first));
        return true;
    }, &work);

    // Each text of a language once, the first of them: equal texts sort next to each other (the
    // scan charged each text its share of the sort).
    sortTextKeys(&keys);
    std::vector<bool> repeated(size_t(m_dictionaryStrings.size() - first), false);
    qsizetype distinctTexts = qsizetype(repeated.size());
    for (qsizetype k = 0; k < keys.size();) {
        qsizetype last = k + 1;
        while (last < keys.size() && textKeyHash(keys[last]) == textKeyHash(keys[k]))
            ++last;
        if (last - k > 1) {
            QVarLengthArray<qsizetype, 4> distinct;  // the first of each text of the run
            for (qsizetype at = k; at < last; ++at) {
                const qsizetype text = first + textKeyText(keys[at]);
                const bool seen = std::any_of(distinct.cbegin(), distinct.cend(), [&](qsizetype other) {
                    return m_dictionaryStrings.sameText(text, other);
                });
                if (!seen) {
                    distinct.append(text);
                    continue;
                }
                repeated[size_t(text - first)] = true;
                --distinctTexts;
            }
        }
        k = last;
    }
    keys = QList<TextKey>();

    // The distinct texts stay, as many as the meter holds (a record and the characters of each),
    // numbered in order; the first that does not fit runs the meter out.
    qsizetype kept = 0;
    if (!m_loadBudget.exceeded()) {
        qint64 bytes = 0;
        for (qsizetype i = first; i < m_dictionaryStrings.size() && kept < distinctTexts; ++i) {
            if (repeated[size_t(i - first)])
                continue;
            const qint64 text = DdLoadBudget::listBytes<DdDictionaryTexts::Record>(1)
                + DdLoadBudget::listBytes<char16_t>(m_dictionaryStrings.textView(i).size());
            if (!m_loadBudget.fits(bytes + text)) {
                bytes += text;
                break;
            }
            bytes += text;
            ++kept;
        }
        m_loadBudget.keep(bytes, DdLoadBudget::Kind::Texts);
    }
    m_dictionaryStrings.keepFrom(first, repeated, kept);
    return true;
}

void DdCatalog::loadVariableDictionaryLabels(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    static const QByteArray marker("\x03\x09\x82\x07\x00\x36\x11\x01\x01", 9);
    const QString scope = ddRevisionScopeKey(revision);
    // The ordinal of a name depends on the name alone: each name of this scope's variables and
    // commands that the file holds is looked up once, and given to each symbol of that name.
    const DdReaderSymbols::FirstOfEachName labelled = readerSymbols().firstOfEachName(
        data, scope, {QStringLiteral("variable"), QStringLiteral("command")});
    const DdNamePatternIndex& namePatterns = labelled.patterns;
    if (labelled.groups.isEmpty())
        return;
    // The markers of the file, found in one pass; a name takes the last one within its reach.
    QList<qsizetype> markers;
    DdScanWork work(&m_loadBudget);
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        if (!work.stopAt(at))
            return;
        markers.append(at);
    }
    if (!work.passTo(data.size()))
        return;
    const QString scopePrefix = scope + QChar(0x1F);  // revisionNameKey(revision, name) is this and the name
    // Room for two keys of each symbol: at first for those of every variable and command, which
    // is all a load takes unless keys were there before.
    qsizetype keys = variableLabelOrdinals.size();
    for (const DdReaderSymbols::NameGroupSymbols& group : labelled.groups)
        keys += 2 * group.symbols.size();
    if (keys > variableLabelOrdinals.capacity())
        variableLabelOrdinals.reserve(
            std::max({keys, 2 * variableLabelOrdinals.capacity(), 2 * labelled.symbolsOfKinds}));

    for (const DdReaderSymbols::NameGroupSymbols& group : labelled.groups) {
        const QByteArray& name = group.name;
        if (name.isEmpty() || name.size() > kMaxNameBytes)
            continue;
        const qsizetype e = namePatterns.first(name);
        if (e < 0)
            continue;

        // The marker counts only within its reach.
        int ordinal = -1;
        const auto after = std::upper_bound(markers.cbegin(), markers.cend(), e);
        const qsizetype f = after != markers.cbegin() && *(after - 1) >= e - kLabelMarkerReach ? *(after - 1) : -1;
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
        for (const DdSymbol& symbol : group.symbols) {
            const QString scoped = scopePrefix + symbol.name;
            if (!m_loadBudget.keep(DdLoadBudget::hashBytes<QString, int>(2) + DdLoadBudget::textBytes(scoped),
                                   DdLoadBudget::Kind::Names))
                return;
            variableLabelOrdinals.insert(scoped, ordinal);
            variableLabelOrdinals.insert(symbol.name, ordinal);
        }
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
    DdTaggedTextRanges taggedTexts(data, &m_loadBudget);
    bool blockWithoutText = false;
    qsizetype from = 0;
    DdScanWork work(&m_loadBudget);
    while (from < size) {
        qsizetype z = from;
        if (bytes[z] != '\0') {
            z = nextByteAt(bytes, z, size, '\0');
            if (z >= size) {
                work.passTo(size);
                break;
            }
        }
        if (!work.stopAt(z))
            return;
        // A length byte below 3 is a whole length below 3: no block. A run of zero bytes holds
        // none at all: its first zero has the length 0, and no other ends an identifier.
        if (z + 1 < size && quint8(bytes[z + 1]) < 3) {
            from = bytes[z + 1] == '\0' ? firstNonZeroByte(bytes, z + 1, size) : z + 1;
            continue;
        }
        // A length of one byte must be followed by '|': most zeros are passed over here.
        if (z + 2 < size && quint8(bytes[z + 1]) < 0x80 && bytes[z + 2] != '|') {
            from = z + 1;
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
        // Once a block held no text, the blocks of later candidates, which may reach over the same
        // bytes, are judged from the tags of the file, read once.
        if (blockWithoutText && taggedTexts.holdsNoText(s, s + f)) {
            from = z + 1;
            continue;
        }
        const QList<std::pair<QString, QString>> pairs =
            parseDictionaryStrings(QByteArray::fromRawData(data.constData() + s, f));
        if (pairs.isEmpty()) {
            blockWithoutText = true;
            from = z + 1;
            continue;
        }
        // The record with its name, its texts by language (a map node each) and its two entries by
        // key and by name.
        qint64 bytes = DdLoadBudget::listBytes<DdLabel>(1) + DdLoadBudget::textBytes({name, key})
            + DdLoadBudget::hashBytes<QString, int>(2);
        for (const auto& [language, text] : pairs)
            bytes += DdLoadBudget::kBlockBytes + DdLoadBudget::textBytes({language, text});
        if (!m_loadBudget.keep(bytes, DdLoadBudget::Kind::Texts))
            return;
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
