// Shapes whose cost lay in how a table is kept or searched rather than in what it keeps: names
// crafted to collide under a hash without the process's seed, lists searched for every name they
// take, a name search over long names, and the symbol table at its row bound.

#include "dd_hostile_packages.h"

namespace {

constexpr quint32 kFirstRowId = 1000;
constexpr quint32 kBlockIds = 500000;
constexpr int kCraftedPrefixLength = 65;
constexpr quint32 kCraftedTarget = 0x5A5A5A;

constexpr quint64 kFnvStart = 14695981039346656037ull;
constexpr quint64 kFnvPrime = 1099511628211ull;
constexpr quint64 kLow24 = 0xFFFFFF;

quint64 fnvStep(quint64 hash, char16_t unit)
{
    return (hash ^ unit) * kFnvPrime;
}

// The inverse of the prime modulo 2^64 (Newton's iteration; the prime is odd).
quint64 inverseOfPrime()
{
    quint64 inverse = kFnvPrime;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kFnvPrime * inverse;
    return inverse;
}

bool usableUnit(char16_t unit)
{
    const QChar c(unit);
    return !c.isSurrogate() && c.isLetter();
}

// A package of symbols.txt alone.
DdFixturePackage symbolTablePackage(const QList<DdFixtureSymbolRow>& rows)
{
    DdFixturePackage package;
    package.add(QStringLiteral("symbols.txt"), ddFixtureSymbolTable(rows));
    return package;
}

// A compiled file and its symbol table: the rows of its objects, then `rows`.
DdFixturePackage compiledFileWithSymbols(const DdFixtureFile& file, const QList<DdFixtureSymbolRow>& rows)
{
    DdFixturePackage package;
    package.add(QStringLiteral("0101.fm8"), ddFixtureFileBytes(file));
    package.add(QStringLiteral("0101.sym"), ddFixtureSymbolTable(ddFixtureSymbolRows(file) + rows));
    return package;
}

// n variable rows of 68-character names, crafted or not.
DdFixturePackage variableRows(int n, bool crafted)
{
    QList<DdFixtureSymbolRow> rows;
    rows.reserve(n);
    const QString kind = QStringLiteral("variable");
    for (int i = 0; i < n; ++i) {
        const quint32 id = kFirstRowId + quint32(i);
        const QString prefix = QStringLiteral("c%1").arg(i, kCraftedPrefixLength - 1, 10, QLatin1Char('0'));
        const QString name = crafted ? ddHostileNameOfOldHash(prefix, kind + QChar(0x1F),
                                                              QChar(0x1F) + QString::number(id), kCraftedTarget)
                                     : prefix + QLatin1Char('a') + QChar(0x4E00 + (i * 7919) % 20000)
                                           + QChar(0x4E00 + (i * 104729) % 20000);
        rows.append(ddHostileSymbolRow(kind, name, id));
    }
    return symbolTablePackage(rows);
}

DdFixturePackage collidingSymbolNames(int n)
{
    return variableRows(n, true);
}

DdFixturePackage randomSymbolNames(int n)
{
    return variableRows(n, false);
}

// The symbol table at its row bound and below: "variable v<i> <id>" rows.
DdFixturePackage plainSymbolRows(int n)
{
    QList<DdFixtureSymbolRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(ddHostileSymbolRow(QStringLiteral("variable"), ddHostileNumbered("v", i), kFirstRowId + quint32(i)));
    return symbolTablePackage(rows);
}

// A name of `length` characters that differs from the others of its length only in its end.
QString longName(int i, int length)
{
    const QString end = QString::number(i);
    return QString(length - end.size(), QLatin1Char('a')) + end;
}

// A name of `length` characters that differs from the others of its length from its start.
QString longNameFromItsStart(int i, int length)
{
    const QString start = QString::number(i) + QLatin1Char('_');
    return start + QString(length - start.size(), QLatin1Char('a'));
}

// n edit displays of names of 1 000 characters that differ from their starts, and one METHOD of a
// name as long.
DdFixturePackage displaysOfLongNames(int n)
{
    constexpr int kLength = 1000;
    QList<DdFixtureSymbolRow> rows;
    rows.reserve(n + 1);
    rows.append(ddHostileSymbolRow(QStringLiteral("method"), QString(kLength, QLatin1Char('m')), kFirstRowId));
    for (int i = 0; i < n; ++i)
        rows.append(ddHostileSymbolRow(QStringLiteral("edit-display"), longNameFromItsStart(i, kLength),
                                       kFirstRowId + 1 + quint32(i)));
    return symbolTablePackage(rows);
}

// 50 blocks that each list the same n variables, whose 4 000-character names differ only at
// their ends.
DdFixturePackage blocksOfLongNames(int n)
{
    constexpr int kBlocks = 50;
    constexpr int kLength = 4000;
    QList<DdFixtureSymbolRow> rows;
    DdFixtureFile file;
    QList<DdFixtureItemRef> items;
    for (int i = 0; i < n; ++i) {
        const quint32 id = kFirstRowId + quint32(i);
        rows.append(ddHostileSymbolRow(QStringLiteral("variable"), longName(i, kLength), id));
        items.append({0x0C, id, 3, QByteArray()});
    }
    for (int b = 0; b < kBlocks; ++b) {
        DdFixtureGroup block;
        block.name = "block_" + QByteArray::number(b);
        block.id = kBlockIds + quint32(b);
        block.items = items;
        file.objects.append(ddFixtureBlockObject(block));
    }
    return compiledFileWithSymbols(file, rows);
}

// n command records, each replying its own window of 200 of 400 variables whose names have 2 000
// characters: each record's item texts join to a text of its own.
DdFixturePackage commandsOfLongItemWindows(int n)
{
    constexpr int kVariables = 400;
    constexpr int kWindow = 200;
    constexpr int kLength = 2000;
    constexpr quint32 kFirstVariableId = 20000;
    constexpr quint32 kFirstCommandId = 4000;
    QList<DdFixtureSymbolRow> rows;
    for (int k = 0; k < kVariables; ++k)
        rows.append(ddHostileSymbolRow(QStringLiteral("variable"), longName(k, kLength), kFirstVariableId + quint32(k)));
    DdFixtureFile file;
    for (int i = 0; i < n; ++i) {
        QList<DdFixtureCommandItem> reply;
        for (int k = 0; k < kWindow; ++k)
            reply.append({kFirstVariableId + quint32((i + k) % kVariables), 0});
        file.objects.append(ddFixtureCommandObject("cmd_" + QByteArray::number(i), kFirstCommandId + quint32(i), 3, 1,
                                                   {}, reply));
    }
    return compiledFileWithSymbols(file, rows);
}

// n ENUMERATED variables whose names are followed by the label ordinal 0, and one more of label
// 17, beside a dictionary of the label text, 16 state texts and the next label: each of the n
// variables takes the 16 states as its members.
DdFixturePackage variablesOfOneLabelOrdinal(int n)
{
    constexpr int kStates = 16;
    constexpr quint32 kFirstVariableId = 100000;
    QList<DdFixtureTexts> texts{{{QStringLiteral("en"), QStringLiteral("Mode")}}};
    for (int k = 1; k <= kStates; ++k)
        texts.append({{QStringLiteral("en"), QStringLiteral("State %1").arg(k)}});
    texts.append({{QStringLiteral("en"), QStringLiteral("Next")}});
    QList<DdFixtureSymbolRow> rows;
    QByteArray labels;
    const auto labelled = [&](const QByteArray& name, quint32 id, quint32 ordinal) {
        rows.append({QStringLiteral("variable"), QString::fromLatin1(name), QStringLiteral("ENUMERATED"), id, QString()});
        labels += char(0x39) + QByteArray(1, char(name.size() + 1)) + name + '\0' + '\0'
                  + ddFixtureBase128LittleEndian(ordinal);
    };
    for (int i = 0; i < n; ++i)
        labelled("v" + QByteArray::number(i), kFirstVariableId + quint32(i), 0);
    labelled("next", kFirstVariableId - 1, kStates + 1);
    DdFixtureFile file;
    file.blocks.append(ddFixtureDictionaryBlock(texts));
    file.blocks.append(labels);
    return compiledFileWithSymbols(file, rows);
}

// n entries of the shared enumeration table, one after another, each of whose localized texts
// (135 bytes, a bar in every seventh) holds the next nineteen entries: every byte of the table is
// read as the text of many entries.
DdFixturePackage chainedEnumerationEntries(int n)
{
    const QByteArray entry("\x87\xEC\x80|\x02" "a\x00", 7);
    DdFixtureFile file;
    file.blocks.append(entry.repeated(n));
    return compiledFileWithSymbols(file, {ddHostileSymbolRow(QStringLiteral("variable"), QStringLiteral("v"), 1)});
}

// A dictionary of n texts of a few characters each, "|en|<i>" one after another: each text is a
// record, a hash and a key to sort for a few bytes.
DdFixturePackage tinyDictionaryTexts(int n)
{
    QByteArray dictionary;
    for (int i = 0; i < n; ++i)
        dictionary += "|en|" + QByteArray::number(i) + '\0';
    DdFixturePackage package =
        compiledFileWithSymbols(DdFixtureFile(), {ddHostileSymbolRow(QStringLiteral("variable"), QStringLiteral("v"), 1)});
    package.add(QStringLiteral("0101.fms"), dictionary);
    return package;
}

}  // namespace

QString ddHostileNameOfOldHash(const QString& prefix, const QString& before, const QString& after, quint32 low24)
{
    const quint64 inverse = inverseOfPrime();
    // The state the hash must have before `after` for it to end in low24.
    quint64 required = low24 & kLow24;
    for (qsizetype i = after.size() - 1; i >= 0; --i)
        required = ((required * inverse) ^ after.at(i).unicode()) & kLow24;
    // The state the last unit must meet: (state ^ last) == wanted in the low 24 bits.
    const quint64 wanted = (required * inverse) & kLow24;
    quint64 hash = kFnvStart;
    for (const QChar c : before)
        hash = fnvStep(hash, c.unicode());
    for (const QChar c : prefix)
        hash = fnvStep(hash, c.unicode());
    // The last unit sets the low 16 bits; the one before it, tried in turn, the 8 above them; the
    // first, a lower-case letter, moves on when no unit before the last reaches them.
    for (char16_t first = u'a'; first <= u'z'; ++first) {
        const quint64 afterFirst = fnvStep(hash, first);
        for (char32_t second = 0x100; second < 0x10000; ++second) {
            const quint64 state = fnvStep(afterFirst, char16_t(second)) & kLow24;
            if ((state >> 16) != (wanted >> 16) || !usableUnit(char16_t(second)))
                continue;
            const char16_t last = char16_t((state ^ wanted) & 0xFFFF);
            if (usableUnit(last))
                return prefix + QChar(first) + QChar(char16_t(second)) + QChar(last);
        }
    }
    return QString();
}

quint64 ddHostileOldJoinedHash(const QString& joined)
{
    quint64 hash = kFnvStart;
    for (const QChar c : joined)
        hash = fnvStep(hash, c.unicode());
    return hash;
}

QList<DdHostileShape> ddHostileTableCostShapes()
{
    return {
        {QStringLiteral("symbol_rows_of_colliding_names"), collidingSymbolNames, 32768, 2000, false, QString()},
        {QStringLiteral("symbol_rows_of_random_names"), randomSymbolNames, 32768, 2000, false, QString()},
        {QStringLiteral("symbol_table_at_its_row_bound"), plainSymbolRows, 125000, 5000, false, QString()},
        {QStringLiteral("edit_displays_of_long_names"), displaysOfLongNames, 2000, 100, false, QString()},
        {QStringLiteral("blocks_listing_long_names"), blocksOfLongNames, 100, 20, false, QString()},
        {QStringLiteral("commands_of_long_item_windows"), commandsOfLongItemWindows, 80, 10, false, QString()},
        // Past about 40 000 variables their enumerations cost more work than their bytes allow.
        {QStringLiteral("variables_of_one_label_ordinal"), variablesOfOneLabelOrdinal, 25000, 500, false, QString(),
         50000},
        // Past about 45 000 entries the table costs more work than the package's bytes allow.
        {QStringLiteral("chained_enumeration_entries"), chainedEnumerationEntries, 5000, 1000, false, QString(), 60000},
        {QStringLiteral("tiny_dictionary_texts"), tinyDictionaryTexts, 250000, 5000, false, QString()},
    };
}
