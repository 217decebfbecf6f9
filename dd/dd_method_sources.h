#pragma once

// METHOD records, their sources, bit fields and literal texts.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace dd_internal {

// An external METHOD waiting for its source text.
struct PendingExternalMethod
{
    DdMethod method;
    int sortKey = 0;
    int declaredLength = 0;
};

// One candidate source text of a file.
struct MethodSourcePoolEntry
{
    int offset = 0;   // the opening brace
    int length = 0;   // bytes up to the terminating 0x00
    QByteArray text;
};

struct LiteralPair
{
    int promptOrdinal = 0;
    int optionsOrdinal = 0;
};

// The English texts of a METHOD's own compiled file by ordinal: the first of each ordinal in list
// order (what methodDictionaryText answers) and the last (the text table of the offset scoring).
struct MethodTexts
{
    QHash<int, QString> first;
    QHash<int, QString> last;
    // What the offset scoring needs of each non-empty text of `last`, in ordinal order.
    struct ScoringEntry
    {
        int ordinal = 0;
        QString text;
        QString folded;  // the text case-folded, made when a METHOD first scores it
        bool hasSemicolon = false;
        qsizetype parts = 0;  // non-empty parts between semicolons
    };
    std::vector<ScoringEntry> scoring;
    // The option list and the state label of a text of `first`, made once however many METHODs
    // of the file offer or show it.
    QHash<int, QStringList> optionEntries;
    QHash<int, QString> stateLabels;
    // Each option list of the file once (its texts' and its METHODs' own), so that equal lists
    // share one storage.
    QHash<QStringList, QStringList> internedOptionLists;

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

// What analysing many METHODs against one dictionary list (the one list it may be used with)
// computes once: the texts of each METHOD file and revision met so far, and the positions of the
// list's records by file name.
struct MethodTextCache
{
    QHash<QString, std::shared_ptr<MethodTexts>> texts;         // by METHOD file and revision
    QHash<QString, std::shared_ptr<MethodTexts>> textsOfGroup;  // by the records they are made of
    // The records of each case-folded base name and suffix, by revision scope.
    QHash<QString, QList<qsizetype>> positionsByBase;
    bool filesIndexed = false;
    // Characters the offset scoring of all METHODs may still search for their context words: a
    // fixed allowance and 64 per character of the dictionary, set with the index of the list.
    qint64 scoringCharactersLeft = 0;
    // The load's meter, charged with the scoring's search work; none outside a load.
    DdLoadBudget* meter = nullptr;
};

// Distinct bit fields (mask and local name) of one variable: no variable holds more fields than
// its bits, and none has more than 64. The analysis of one METHOD and the merge over all METHODs
// keep one field more than that, so that the object list can tell a variable that had too many.
constexpr int kDdBitFieldsPerVariable = 64;
// Codes of one bit field merged over all METHODs: the lowest ones are kept, the others counted.
// Far above the states a real METHOD switches on (a byte's 256 codes at most).
constexpr int kDdBitFieldValuesPerField = 1024;
// Characters of a bit field's METHOD names and expressions, each joined over all METHODs that test
// it: past them no further one is joined, and ", …" (" | …") says so.
constexpr int kDdBitFieldJoinedTextLimit = 4096;
// Characters of the texts that edit displays look for among the METHOD names, over all of them
// (dd_collections.cpp): the texts past them are not looked for, so that displays with long names
// of their own cost no more than this, whatever the METHOD names. Real packages look for a few
// thousand at most.
constexpr qsizetype kDdMethodNameSearchCharacters = 65536;
// Work units of one match of an expression over a METHOD body taken from its iterator: the match
// made and given back and its captures read (about 400 ns measured over bodies of millions of
// short matches), with the probe of what the match is looked up in.
constexpr qint64 kDdUnitsPerBodyMatch = 512;

QList<MethodSourcePoolEntry> collectMethodSourcePool(const QByteArray& data);
// The commands, transactions, variables and abort METHODs the body names, each appended once.
// With a meter, every call found is charged to it as it is found; once it has run out the rest of
// the body is not read.
void extractMethodSourceReferences(const QString& body, QList<int>* commandNumbers,
                                   QList<DdMethod::TransactionCall>* transactionCalls,
                                   QList<uint>* variableIds, QList<uint>* abortMethodIds,
                                   DdLoadBudget* meter = nullptr);
QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings);
QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               MethodTextCache* cache);
QList<DdMethodBitField> extractMethodBitFields(const DdMethod& method, const DdDictionaryTexts& dictionaryStrings,
                                               MethodTextCache* cache);
QList<quint64> methodSwitchValues(const QString& source, const QString& variable, quint64 mask,
                                  int shift);
QString switchBodyForVariable(const QString& source, const QString& variable);
quint64 parseMethodInteger(const QString& text, bool* ok);
int methodLiteralOrdinalOffset(const DdMethod& method,
                               const QList<DdDictionaryString>& dictionaryStrings,
                               const QList<DdMethodBitField>& fields);
QString methodDictionaryText(const DdMethod& method,
                             const QList<DdDictionaryString>& dictionaryStrings, int ordinal);
QMap<quint64, QString> methodSwitchStateLabels(const DdMethod& method,
                                               const QList<DdDictionaryString>& dictionaryStrings,
                                               int offset, const DdMethodBitField& field);
QString methodStateLabel(QString text);
QString inlineMethodLiteralText(QString text);

// Symbols of one kind that pass `accept`, each name and id once, in table order.
QList<DdSymbol> selectSymbols(const QList<DdSymbol>& symbols, const QString& kind,
                              const std::function<bool(const DdSymbol&)>& accept);
// The first symbol of each item identifier among those that pass `accept`.
QHash<uint, DdSymbol> indexById(const QList<DdSymbol>& symbols,
                                const std::function<bool(const DdSymbol&)>& accept);

}  // namespace dd_internal
