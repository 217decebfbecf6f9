#pragma once

// Shared enumeration and unit tables.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_dictionary_runs.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace dd_internal {

// The enumeration values of one variable record, labelled; *out is cleared first.
void extractEnumMembers(const QByteArray& record, const QList<DdEnumMember>& sharedEnums,
                        const QHash<int, DdUnitInfo>& sharedUnits,
                        const QList<DdDictionaryString>& dictionary, const QString& fileName,
                        const QString& variableName, QList<DdEnumMember>* out);
// What a list of enumeration members keeps: its entries and their texts.
qint64 enumMemberBytes(const QList<DdEnumMember>& members);
// "|en|Hello|zh|你好" -> {en: Hello, zh: 你好}; tags lower-cased.
QMap<QString, QString> parseLocalizedPipeText(const QString& text);
// The dictionary text of a language and ordinal as seen from one source file.
QString dictionaryTextAtOrdinalForSource(const QList<DdDictionaryString>& dictionary,
                                         const QString& language, int ordinal,
                                         const QString& fileName);

// dictionaryTextAtOrdinalForSource for one source file and many ordinals, through the hashes of a
// DdDictionaryOrdinalRuns: its own one, or one made for many files, which must outlive this.
class DdSourceDictionary
{
public:
    DdSourceDictionary(const QList<DdDictionaryString>& dictionary, const QString& fileName);
    DdSourceDictionary(const DdDictionaryOrdinalRuns& dictionary, const QString& fileName);
    QString text(const QString& language, int ordinal) const;

private:
    std::shared_ptr<const DdDictionaryOrdinalRuns> m_own;
    const DdDictionaryOrdinalRuns* m_texts = nullptr;
    DdDictionaryOrdinalRuns::Source m_source;
};

// The same with the texts of one source file already indexed.
void extractEnumMembers(const QByteArray& record, const QList<DdEnumMember>& sharedEnums,
                        const QHash<int, DdUnitInfo>& sharedUnits, const DdSourceDictionary& texts,
                        const QString& variableName, QList<DdEnumMember>* out);

}  // namespace dd_internal
