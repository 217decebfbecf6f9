// DD text tables: symbols.txt and .sym files (symbol rows), .imp and .im8 files (implementation
// rows).

#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QSet>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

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

QStringList tableFields(const QString& line)
{
    static const QRegularExpression whitespacePattern(QStringLiteral("\\s+"));
    return line.trimmed().split(whitespacePattern, Qt::SkipEmptyParts);
}

}  // namespace

namespace dd_internal {

bool parseInteger(const QString& text, uint* value)
{
    const QString trimmed = text.trimmed();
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
    while (stream.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = tableFields(trimmed);
        if (fields.size() < 3)
            continue;
        int k = int(fields.size()) - 1;
        QString annotation;
        if (fields.at(k).startsWith(QLatin1Char('('))) {
            annotation = fields.at(k);
            annotation.remove(QLatin1Char('('));
            annotation.remove(QLatin1Char(')'));
            --k;
        }
        uint id = 0;
        if (!parseInteger(fields.at(k), &id) || k < 2)
            continue;
        DdSymbol symbol;
        symbol.kind = fields.at(0);
        symbol.name = fields.at(1);
        if (k > 2)
            symbol.extra = fields.at(2);
        symbol.id = id;
        symbol.annotation = annotation;
        symbol.fileName = fileName;
        symbol.revision = revision;
        m_symbols.append(symbol);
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
    while (stream.readLineInto(&line)) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = tableFields(line);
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
        DdImplementation row;
        row.name = fields.at(0);
        row.column1 = columns[0];
        row.column2 = quint16(columns[1] & 0xFFFF);
        row.column3 = quint16(columns[2] & 0xFFFF);
        row.column4 = quint16(columns[3] & 0xFFFF);
        row.column5 = quint16(columns[4] & 0xFFFF);
        row.column6 = column6;
        row.text = fields.at(7);
        row.fileName = fileName;
        row.revision = revision;
        m_implementations.append(row);
    }
    return true;
}

namespace dd_internal {

QList<DdSymbol> selectSymbols(const QList<DdSymbol>& symbols, const QString& kind,
                              const std::function<bool(const DdSymbol&)>& accept)
{
    QList<DdSymbol> selected;
    QSet<QString> seen;
    for (const DdSymbol& symbol : symbols) {
        if (symbol.kind != kind || !accept(symbol))
            continue;
        const QString key = symbol.name + QLatin1Char('|') + QString::number(symbol.id);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        selected.append(symbol);
    }
    return selected;
}

QHash<uint, DdSymbol> indexById(const QList<DdSymbol>& symbols, const std::function<bool(const DdSymbol&)>& accept)
{
    QHash<uint, DdSymbol> byId;
    for (const DdSymbol& symbol : symbols) {
        if (accept(symbol) && !byId.contains(symbol.id))
            byId.insert(symbol.id, symbol);
    }
    return byId;
}

}  // namespace dd_internal
