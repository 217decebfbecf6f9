// The dictionary texts of a loaded package, held compactly.

#include "dd_dictionary_texts.h"

#include <cstring>

// Packs dictionary texts into one shared run of characters plus a small record for each text, and
// unpacks them again. Appending first turns the file, revision and language tag into numbers, then
// appendRecord notes where the characters will start, and only then are the characters added. A
// record's start is thus the length of the run before its own text. keepFrom later closes the gaps
// left by dropped texts at the tail of both lists.
DdDictionaryTexts DdDictionaryTexts::fromList(const QList<DdDictionaryString>& strings)
{
    DdDictionaryTexts texts;
    qsizetype characters = 0;
    for (const DdDictionaryString& s : strings)
        characters += s.text.size();
    texts.reserve(strings.size(), characters);
    for (const DdDictionaryString& s : strings)
        texts.append(s);
    return texts;
}

QList<DdDictionaryString> DdDictionaryTexts::toList() const
{
    QList<DdDictionaryString> strings;
    strings.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        strings.append(at(i));
    return strings;
}

DdDictionaryString DdDictionaryTexts::at(qsizetype i) const
{
    DdDictionaryString string;
    string.language = language(i);
    string.text = text(i);
    string.fileName = fileName(i);
    string.revision = revision(i);
    string.ordinal = ordinal(i);
    return string;
}

void DdDictionaryTexts::append(const DdDictionaryString& string)
{
    append(source(string.fileName, string.revision), language(string.language), QStringView(string.text),
           string.ordinal);
}

// Only the last source is compared, so a file that comes back after another one gets a second
// number; both numbers read back the same names.
quint32 DdDictionaryTexts::source(const QString& fileName, const QString& revision)
{
    // Texts come file by file: a source is the last one again or a new one.
    if (!m_sources.isEmpty() && m_sources.last().fileName == fileName && m_sources.last().revision == revision)
        return quint32(m_sources.size() - 1);
    m_sources.append({fileName, revision});
    return quint32(m_sources.size() - 1);
}

quint32 DdDictionaryTexts::language(const QString& tag)
{
    auto known = m_languageNumbers.constFind(tag);
    if (known == m_languageNumbers.cend()) {
        // The number is the size of m_languages before the tag is appended, so it is the tag's
        // index there.
        known = m_languageNumbers.insert(tag, quint32(m_languages.size()));
        m_languages.append(tag);
    }
    return *known;
}

void DdDictionaryTexts::reserve(qsizetype records, qsizetype characters)
{
    if (records > m_records.capacity())
        m_records.reserve(records);
    if (characters > m_characters.capacity())
        m_characters.reserve(characters);
}

// The reference returned points into m_records and holds only until that list next grows. Call
// this before adding the characters, since start is taken from the current end of the run.
DdDictionaryTexts::Record& DdDictionaryTexts::appendRecord(quint32 source, quint32 language, qsizetype length,
                                                           int ordinal)
{
    Record& record = m_records.emplace_back();
    record.start = m_characters.size();  // a null text: set to -1 by the caller
    record.length = quint32(length);  // texts are far shorter than 4 Gi characters
    record.source = source;
    record.language = language;
    record.ordinal = ordinal;
    return record;
}

void DdDictionaryTexts::append(quint32 source, quint32 language, QStringView text, int ordinal)
{
    Record& record = appendRecord(source, language, text.size(), ordinal);
    // A null text is marked by start -1, while an empty one keeps a valid start with length 0, so
    // the two read back differently.
    if (text.isNull())
        record.start = -1;
    else
        m_characters.append(text);
}

void DdDictionaryTexts::append(quint32 source, quint32 language, QLatin1String text, int ordinal)
{
    appendRecord(source, language, text.size(), ordinal);
    m_characters.append(text);
}

// Expects the records from first on to own the end of the character run, in order. With first 5
// and texts at 100, 103 and 107 of lengths 3, 4 and 2, dropping the middle one moves the last to
// 103, gives it ordinal 1, and cuts the run to 105.
void DdDictionaryTexts::keepFrom(qsizetype first, const std::vector<bool>& dropped, qsizetype most)
{
    Record* records = m_records.data();
    char16_t* characters = reinterpret_cast<char16_t*>(m_characters.data());
    qsizetype kept = first;
    // The characters of the first text from `first` on that has any start where the others' end.
    qsizetype characterEnd = m_characters.size();
    for (qsizetype i = first; i < m_records.size(); ++i) {
        if (records[i].start >= 0) {
            characterEnd = records[i].start;
            break;
        }
    }
    for (qsizetype i = first; i < m_records.size() && kept - first < most; ++i) {
        if (dropped[size_t(i - first)])
            continue;
        Record record = records[i];
        record.ordinal = int(kept - first);
        if (record.start >= 0) {
            // Source and target may overlap when the gap is shorter than the text, hence memmove.
            if (record.start != characterEnd)
                std::memmove(characters + characterEnd, characters + record.start, size_t(record.length) * 2);
            record.start = characterEnd;
            characterEnd += record.length;
        }
        // kept never passes i, so no unread record is overwritten.
        records[kept++] = record;
    }
    m_records.resize(kept);
    m_characters.truncate(characterEnd);
}
