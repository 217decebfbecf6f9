#pragma once

// The dictionary texts of a loaded package, held compactly: a large dictionary holds millions of
// short texts, so each is kept as a few numbers beside one shared run of characters, and the file
// names, revisions and language tags are kept once each. A plain value class: copying is cheap
// (implicitly shared members) and a copy never sees later changes of the original.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

// One distinct language-tagged text of one compiled file.
struct DdDictionaryString
{
    QString language;   // tag letters as written (en, zh, ...)
    QString text;       // UTF-8 decoded, trimmed, never empty
    QString fileName;
    QString revision;
    int ordinal = 0;    // 0-based position among the distinct texts of its file
};

// The texts in the order they were added, each read as the DdDictionaryString it stands for.
class DdDictionaryTexts
{
public:
    // One text: where its characters are, and the numbers of its file, revision and language.
    struct Record
    {
        qint64 start = 0;      // -1 for a null text
        quint32 length = 0;
        quint32 source = 0;    // file name and revision
        quint32 language = 0;
        int ordinal = 0;
    };

    static DdDictionaryTexts fromList(const QList<DdDictionaryString>& strings);
    QList<DdDictionaryString> toList() const;

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    // The records themselves, for indexes over them (their address tells a changed list).
    const QList<Record>& records() const { return m_records; }

    DdDictionaryString at(qsizetype i) const;
    QStringView textView(qsizetype i) const
    {
        const Record& record = m_records.at(i);
        if (record.start < 0)
            return QStringView();
        return QStringView(m_characters.constData() + record.start, qsizetype(record.length));
    }
    QString text(qsizetype i) const { return textView(i).toString(); }
    const QString& language(qsizetype i) const { return m_languages.at(m_records.at(i).language); }
    const QString& fileName(qsizetype i) const { return m_sources.at(m_records.at(i).source).fileName; }
    const QString& revision(qsizetype i) const { return m_sources.at(m_records.at(i).source).revision; }
    int ordinal(qsizetype i) const { return m_records.at(i).ordinal; }

    void append(const DdDictionaryString& string);
    void clear() { *this = DdDictionaryTexts(); }

    // For a reader that adds the texts of one file: the numbers of its file and revision and of a
    // language tag, room made at once (never less than there is), then each text.
    quint32 source(const QString& fileName, const QString& revision);
    quint32 language(const QString& tag);
    void reserve(qsizetype records, qsizetype characters);
    qsizetype capacity() const { return m_records.capacity(); }
    qsizetype characterCount() const { return m_characters.size(); }
    qsizetype characterCapacity() const { return m_characters.capacity(); }
    void append(quint32 source, quint32 language, QStringView text, int ordinal);
    void append(quint32 source, quint32 language, QLatin1String text, int ordinal);
    // Whether two records hold the same language tag and the same text.
    bool sameText(qsizetype i, qsizetype j) const
    {
        return m_records.at(i).language == m_records.at(j).language && textView(i) == textView(j);
    }
    // Of the records from `first` on (the texts of one file), the first `most` that `dropped` does
    // not mark (by their position after `first`) stay, in order, numbered from 0; the others go,
    // and so do their characters.
    void keepFrom(qsizetype first, const std::vector<bool>& dropped, qsizetype most);

private:
    struct Source
    {
        QString fileName;
        QString revision;
    };
    Record& appendRecord(quint32 source, quint32 language, qsizetype length, int ordinal);

    QList<Record> m_records;
    QString m_characters;
    QList<Source> m_sources;
    QList<QString> m_languages;
    QHash<QString, quint32> m_languageNumbers;
};
