// DD text tables: symbols.txt and .sym files (symbol rows), .imp and .im8 files (implementation
// rows).

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QSet>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QVarLengthArray>

using namespace dd_internal;

namespace {

constexpr int kMinImplementationFields = 8;

// Opens a text table. False when it does not exist (error untouched) or does not open (error set).
bool openTextTable(QFile* file, QString* error)
{
    if (!file->exists())
        return false;
    if (!file->open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    return true;
}

// The blanks that cut a table line into fields: tab, line feed, vertical tab, form feed, carriage
// return and space, the characters the pattern "\s+" matches in a text (it knows no other blanks
// unless told to use Unicode properties).
bool isFieldBlank(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
}

using TableFields = QVarLengthArray<QStringView, 16>;

// The fields of a line as splitting it, trimmed, at every run of blanks gives them: views into
// the line, made without copying it.
void tableFields(QStringView line, TableFields* fields)
{
    fields->clear();
    const QStringView trimmed = line.trimmed();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        const bool blank = i == trimmed.size() || isFieldBlank(trimmed.at(i));
        if (blank && start >= 0) {
            fields->append(trimmed.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
}

// One copy of each text that many rows repeat (kind words, type words, annotations), kept for the
// first few distinct texts, so that the rows share it instead of holding a copy each.
class RepeatedTexts
{
public:
    QString take(QStringView text)
    {
        for (const QString& known : std::as_const(m_known)) {
            if (known == text)
                return known;
        }
        QString copy = text.toString();
        if (m_known.size() < kMaxKept)
            m_known.append(copy);
        return copy;
    }

private:
    static constexpr int kMaxKept = 32;
    QList<QString> m_known;
};

}  // namespace

namespace dd_internal {

bool parseInteger(const QString& text, uint* value)
{
    return parseInteger(QStringView(text), value);
}

bool parseInteger(QStringView text, uint* value)
{
    const QStringView trimmed = text.trimmed();
    // Plain digits, as nearly every table writes them, are read here; anything else (signs,
    // a second prefix, other characters) as the number conversion of the text reads it.
    const bool hex = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QStringView digits = hex ? trimmed.mid(2) : trimmed;
    const auto digitValue = [hex](char16_t c) -> int {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (hex && c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (hex && c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    };
    if (!digits.isEmpty() && digits.size() <= 64) {
        quint64 parsed = 0;
        bool plain = true;
        for (qsizetype i = 0; i < digits.size() && plain; ++i) {
            const int digit = digitValue(digits.at(i).unicode());
            plain = digit >= 0;
            parsed = parsed * (hex ? 16 : 10) + quint64(qMax(digit, 0));
            if (parsed > 0xFFFFFFFFull) {
                // Digits only: more digits can only make it larger, unless a later one is no digit.
                for (qsizetype j = i + 1; j < digits.size() && plain; ++j)
                    plain = digitValue(digits.at(j).unicode()) >= 0;
                if (plain)
                    return false;
            }
        }
        if (plain) {
            if (value)
                *value = uint(parsed);
            return true;
        }
    }
    bool ok = false;
    qulonglong parsed = 0;
    if (trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        parsed = trimmed.mid(2).toULongLong(&ok, 16);
    else
        parsed = trimmed.toULongLong(&ok, 10);
    if (!ok || parsed > 0xFFFFFFFFull)
        return false;
    if (value)
        *value = uint(parsed);
    return true;
}

bool hasMultipleRevisionScopes(const QList<DdSymbol>& symbols)
{
    QString firstScope;
    bool haveScope = false;
    for (const DdSymbol& symbol : symbols) {
        if (!revisionOrdinal(symbol.revision))
            continue;
        const QString scope = ddRevisionScopeKey(symbol.revision);
        if (!haveScope) {
            firstScope = scope;
            haveScope = true;
        } else if (scope != firstScope) {
            return true;
        }
    }
    return false;
}

}  // namespace dd_internal

bool DdCatalog::loadSymbolFile(const QString& path, const QString& revision, QString* error)
{
    QFile file(path);
    if (!openTextTable(&file, error))
        return false;
    const QString fileName = QFileInfo(path).fileName();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    TableFields fields;
    RepeatedTexts kinds;
    RepeatedTexts extras;
    RepeatedTexts annotations;
    while (stream.readLineInto(&line)) {
        const QStringView trimmed = QStringView(line).trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        tableFields(trimmed, &fields);
        if (fields.size() < 3)
            continue;
        qsizetype k = fields.size() - 1;
        const bool annotated = fields.at(k).startsWith(QLatin1Char('('));
        if (annotated)
            --k;
        uint id = 0;
        if (!parseInteger(fields.at(k), &id) || k < 2)
            continue;
        // Past the bound a row is only counted.
        if (++m_symbolRowsRead > kMaxDdSymbolRows)
            continue;
        QString annotation;
        if (annotated) {
            QString text = fields.at(k + 1).toString();
            text.remove(QLatin1Char('('));
            text.remove(QLatin1Char(')'));
            annotation = annotations.take(text);
        }
        DdSymbol symbol;
        symbol.kind = kinds.take(fields.at(0));
        symbol.name = fields.at(1).toString();
        if (k > 2)
            symbol.extra = extras.take(fields.at(2));
        symbol.id = id;
        symbol.annotation = annotation;
        symbol.fileName = fileName;
        symbol.revision = revision;
        m_symbols.append(std::move(symbol));
    }
    return true;
}

bool DdCatalog::loadImplementationFile(const QString& path, const QString& revision, QString* error)
{
    QFile file(path);
    if (!openTextTable(&file, error))
        return false;
    const QString fileName = QFileInfo(path).fileName();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    TableFields fields;
    while (stream.readLineInto(&line)) {
        if (QStringView(line).trimmed().isEmpty())
            continue;
        tableFields(line, &fields);
        if (fields.size() < kMinImplementationFields)
            continue;
        uint columns[5] = {0, 0, 0, 0, 0};
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i)
            ok = parseInteger(fields.at(i + 1), &columns[i]);
        if (!ok)
            continue;
        const int column6 = fields.at(6).toInt(&ok, 10);
        if (!ok)
            continue;
        // Past the bound a row is only counted.
        if (++m_implementationRowsRead > kMaxDdImplementationRows)
            continue;
        DdImplementation row;
        row.name = fields.at(0).toString();
        row.column1 = columns[0];
        row.column2 = quint16(columns[1] & 0xFFFF);
        row.column3 = quint16(columns[2] & 0xFFFF);
        row.column4 = quint16(columns[3] & 0xFFFF);
        row.column5 = quint16(columns[4] & 0xFFFF);
        row.column6 = column6;
        row.text = fields.at(7).toString();
        row.fileName = fileName;
        row.revision = revision;
        m_implementations.append(std::move(row));
    }
    return true;
}

namespace dd_internal {

QList<DdSymbol> selectSymbols(const QList<DdSymbol>& symbols, const QString& kind,
                              const std::function<bool(const DdSymbol&)>& accept)
{
    QList<qsizetype> positions;
    QSet<DdJoinedKey> seen;  // name, '|', decimal id
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        const DdSymbol& symbol = symbols.at(i);
        if (symbol.kind != kind || !accept(symbol))
            continue;
        const DdJoinedKey key(QLatin1Char('|'), {symbol.name}, 1, symbol.id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        positions.append(i);
    }
    QList<DdSymbol> selected;
    selected.reserve(positions.size());
    for (const qsizetype position : std::as_const(positions))
        selected.append(symbols.at(position));
    return selected;
}

QHash<uint, DdSymbol> indexById(const QList<DdSymbol>& symbols, const std::function<bool(const DdSymbol&)>& accept)
{
    QHash<uint, DdSymbol> byId;
    byId.reserve(symbols.size());
    for (const DdSymbol& symbol : symbols) {
        if (accept(symbol) && !byId.contains(symbol.id))
            byId.insert(symbol.id, symbol);
    }
    return byId;
}

}  // namespace dd_internal

// ---------------------------------------------------------------------------------------------
// The symbol tables of the readers of compiled files
// ---------------------------------------------------------------------------------------------

void DdCatalog::forgetReaderSymbols()
{
    m_readerSymbolsById.clear();
    m_readerSeveralScopes = -1;
    m_readerSymbolsData = nullptr;
    m_readerSymbolsCount = -1;
}

QHash<uint, DdSymbol> DdCatalog::readerSymbolsById(const QString* scope)
{
    if (m_readerSymbolsData != m_symbols.constData() || m_readerSymbolsCount != m_symbols.size()) {
        forgetReaderSymbols();
        m_readerSymbolsData = m_symbols.constData();
        m_readerSymbolsCount = m_symbols.size();
    }
    const QString key = scope ? QLatin1Char('=') + *scope : QStringLiteral("*");
    auto known = m_readerSymbolsById.constFind(key);
    if (known == m_readerSymbolsById.cend()) {
        known = m_readerSymbolsById.insert(key, indexById(m_symbols, [scope](const DdSymbol& symbol) {
            return !scope || ddRevisionScopeKey(symbol.revision) == *scope;
        }));
    }
    return *known;
}

bool DdCatalog::readerSymbolsSpanSeveralScopes()
{
    if (m_readerSymbolsData != m_symbols.constData() || m_readerSymbolsCount != m_symbols.size()) {
        forgetReaderSymbols();
        m_readerSymbolsData = m_symbols.constData();
        m_readerSymbolsCount = m_symbols.size();
    }
    if (m_readerSeveralScopes < 0)
        m_readerSeveralScopes = hasMultipleRevisionScopes(m_symbols) ? 1 : 0;
    return m_readerSeveralScopes == 1;
}
