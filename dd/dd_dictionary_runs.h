#pragma once

// Dictionary strings and label texts as the readers look them up: ordinal runs and tagged text
// ranges.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"
#include "dd_seeded_hash.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <utility>

namespace dd_internal {

// The texts of a dictionary list by language and ordinal, without a walk over the list. The list is
// cut into runs of records whose ordinals count up by one, as the records of one file do; with few
// runs an ordinal is looked up in each of them, with more through hashes made once. Made once per
// load (the catalog's dictionaryIndex) or once for many lookups; it keeps an implicitly shared copy
// of the list, whose records it describes by position.
class DdDictionaryOrdinalRuns
{
public:
    explicit DdDictionaryOrdinalRuns(const QList<DdDictionaryString>& strings);
    explicit DdDictionaryOrdinalRuns(const DdDictionaryTexts& strings);

    // Whether this was made from the list as it is now.
    bool describes(const DdDictionaryTexts& strings) const;
    bool describes(const QList<DdDictionaryString>& strings) const;
    // The text of the first record of exactly this language and ordinal (dictionaryTextAtOrdinal).
    QString text(const QString& language, int ordinal) const;
    // The text of an ordinal as seen from one source file (dictionaryTextAtOrdinalForSource):
    // the first record of the file, else the first non-empty text of a file of the same base name,
    // else the first non-empty text; file names and languages in any letter case.
    QString textForSource(const QString& language, int ordinal, const QString& fileName) const;
    // The same for a source file's names made ready once for many lookups.
    struct Source
    {
        QString file;  // folded
        QString base;  // folded complete base name
    };
    static Source source(const QString& fileName);
    QString textForSource(const QString& language, int ordinal, const Source& source) const;

private:
    // Texts (languages, file names) by number, so that the hashes key on numbers.
    class Numbers
    {
    public:
        quint32 of(const QString& text);
        quint32 find(const QString& text) const { return m_numbers.value(text, kNone); }
        static constexpr quint32 kNone = 0xFFFFFFFF;

    private:
        QHash<QString, quint32> m_numbers;
    };
    struct SourceKey
    {
        quint32 language = 0;
        quint32 name = 0;  // a file name or a base name, folded
        quint32 ordinal = 0;
        bool operator==(const SourceKey& other) const
        {
            return language == other.language && name == other.name && ordinal == other.ordinal;
        }
        friend size_t qHash(const SourceKey& key, size_t seed = 0)
        {
            return ddSeededHash(seed, key.language, key.name, key.ordinal);
        }
    };
    struct SourceIndex
    {
        Numbers languages;                       // folded
        Numbers names;                           // folded file and base names
        QHash<SourceKey, qsizetype> firstOfFile;
        QHash<SourceKey, qsizetype> firstOfBase;        // non-empty texts
        QHash<quint64, qsizetype> firstOfOrdinal;       // non-empty texts, by folded language and ordinal
    };
    struct Run
    {
        qsizetype start = 0;
        int first = 0;
        int last = 0;
    };
    // Runs up to this many are walked; more are looked up through the hashes.
    static constexpr qsizetype kWalkedRuns = 64;

    static quint64 key(quint32 language, int ordinal) { return (quint64(language) << 32) | quint32(ordinal); }
    const SourceIndex& sourceIndex() const;
    // The position of the record of the run at the ordinal, or -1.
    qsizetype recordAt(const Run& run, int ordinal) const;
    QString textForSourceInRuns(const QString& language, int ordinal, const Source& source) const;

    DdDictionaryTexts m_strings;
    QList<DdDictionaryString> m_list;  // the list it was made from, if any
    QList<Run> m_runs;  // empty past kWalkedRuns
    mutable QHash<QString, QString> m_foldedBases;  // folded complete base name by file name
    // Made when first asked for.
    mutable Numbers m_languages;               // as written
    mutable QHash<quint64, qsizetype> m_first;  // by language and ordinal
    mutable bool m_firstMade = false;
    mutable std::shared_ptr<SourceIndex> m_source;
};

// (language, text) pairs of the tagged texts in a byte range, in order.
QList<std::pair<QString, QString>> parseDictionaryStrings(const QByteArray& bytes);

// Whether byte ranges of one file hold a tagged text, for many ranges that overlap, without reading
// their bytes again: the tags of the file (bar, 2 to 8 letters, bar) and the texts that follow
// them are read once, when first asked for, and charged to the meter, if one is given, as they are
// read. Keeps an implicitly shared copy of the data.
class DdTaggedTextRanges
{
public:
    explicit DdTaggedTextRanges(const QByteArray& data, DdLoadBudget* budget = nullptr)
        : m_data(data), m_budget(budget)
    {
    }
    // True when parseDictionaryStrings(data.mid(from, end - from)) finds no pair for certain; false
    // when it may find one.
    bool holdsNoText(qsizetype from, qsizetype end);

private:
    // What ends the text of a tag.
    enum Stop : quint32 { ControlByte, NextTag, TextBound, FileEnd };
    struct Tag
    {
        quint32 position = 0;     // of its first bar
        quint32 textLength : 10;  // of its text in the whole file, at most 512 bytes
        quint32 spaceLength : 10; // the first bytes of that text that decode to whole spaces alone
        quint32 letters : 4;
        quint32 stop : 2;
        quint32 holdsText : 1;    // its text in the whole file is not empty once trimmed
    };

    void readTags();
    // The last byte of the file that the tag at index k, its text and where the scan goes on after
    // it depend on.
    qsizetype lastByteRead(qsizetype k) const;
    // Whether a range up to `end` holds no text from the tag at index k on: the first tag its scan
    // meets that depends on bytes at or past `end`.
    bool holdsNoTextFrom(qsizetype k, qsizetype end) const;

    QByteArray m_data;
    DdLoadBudget* m_budget = nullptr;
    bool m_read = false;
    QList<Tag> m_tags;                 // by position
    QList<quint32> m_nextHoldingText;  // for each tag, the index of the first at or after it that holds text
};
// The text of the first record of exactly this language and ordinal; a null string when none.
QString dictionaryTextAtOrdinal(const QList<DdDictionaryString>& strings, const QString& language,
                                int ordinal);
// True for a text that is only a grid reference such as "3.B".
bool isGridCellDictionaryText(const QString& text);

}  // namespace dd_internal
