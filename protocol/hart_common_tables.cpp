/*
 * Answers lookups of HART codes with display text: manufacturers, device types, engineering units
 * and numbered code tables. Manufacturer names come from a constant array; the other lookups read
 * one registry, filled from a main JSON document and then an errata document on first use and
 * constant afterwards. Loading tolerates bad input: an unreadable document or malformed row leaves
 * entries out, and a lookup then yields an empty string or a fixed placeholder text. The display
 * methods build on the plain lookups and add the code's digits or join symbol and description.
 */
#include "hart_common_tables.h"

#include "hart_bytes.h"
#include "hart_manufacturer_codes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int kUnitTable2 = 2;

// The document's top-level object; anything that does not parse or is not an object reads as an
// empty object, so that every later step finds nothing.
QJsonObject readDocumentObject(QFile& file)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return QJsonObject();
    }
    return document.object();
}

// Reads one number, decimal or with a 0x prefix in either case: "0x1F" gives 31, "31" gives 31. On
// failure, empty text included, *value keeps what it held.
bool parseCodePart(QString part, quint32* value)
{
    part = part.trimmed();
    int base = 10;
    if (part.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        part = part.mid(2);
        base = 16;
    }
    bool ok = false;
    const uint parsed = part.toUInt(&ok, base);
    if (!ok) {
        return false;
    }
    *value = parsed;
    return true;
}

// Unlike unit tables, a table here is replaced whole: when the errata document repeats an id, its
// title and rows take the place of the main document's.
void loadGenericTables(const QJsonObject& document, CommonTablesRegistry* registry)
{
    if (!registry) {
        return;
    }
    // A code is a single number or a range written with a hyphen or an en dash: "0x10-0x1F" splits
    // into two parts and covers 16 to 31.
    static const QRegularExpression codeRangeSeparator(QStringLiteral("[-\u2013]"));
    const QJsonArray tables = document.value(QLatin1String("tables")).toArray();
    for (const QJsonValue& tableValue : tables) {
        const QJsonObject table = tableValue.toObject();
        const QString id = table.value(QLatin1String("id")).toString();
        if (id.isEmpty()) {
            continue;
        }
        registry->tableTitles.insert(id, table.value(QLatin1String("title")).toString());

        QList<GenericCodeEntry> entries;
        const QJsonArray rows = table.value(QLatin1String("entries")).toArray();
        for (const QJsonValue& rowValue : rows) {
            const QJsonObject row = rowValue.toObject();
            const QStringList parts =
                row.value(QLatin1String("code")).toString().split(codeRangeSeparator);
            GenericCodeEntry entry;
            if (!parseCodePart(parts.isEmpty() ? QString() : parts.at(0), &entry.first)) {
                continue;
            }
            // A single code is stored as a range of one, which commonTableFlags relies on to tell
            // single codes from ranges.
            entry.last = entry.first;
            // A range whose upper end does not parse, such as "5-", drops the row instead of
            // shrinking to its lower end.
            if (parts.size() >= 2 && !parseCodePart(parts.at(1), &entry.last)) {
                continue;
            }
            entry.text = row.value(QLatin1String("text")).toString();
            // Rows keep the document's order, and that order decides which text wins when ranges
            // overlap.
            entries.append(entry);
        }
        registry->tables.insert(id, entries);
    }
}

void loadDeviceTypes(const QJsonObject& document, CommonTablesRegistry* registry)
{
    const QJsonArray deviceTypes = document.value(QLatin1String("deviceTypes")).toArray();
    // Counts the rows of the document, so a repeated code counts each time although the map below
    // holds it once.
    registry->deviceTypeCount = int(deviceTypes.size());
    for (const QJsonValue& value : deviceTypes) {
        const QJsonObject object = value.toObject();
        HartExpandedDeviceTypeInfo info;
        info.valid = true;
        info.code = quint16(object.value(QLatin1String("code")).toInteger() & 0xFFFF);
        info.companyCode = quint16(object.value(QLatin1String("companyCode")).toInteger() & 0xFFFF);
        info.description = object.value(QLatin1String("description")).toString();
        info.company = object.value(QLatin1String("company")).toString();
        // The first row of a code wins; later rows with the same code are ignored.
        if (!registry->deviceTypes.contains(info.code)) {
            registry->deviceTypes.insert(info.code, info);
        }
    }
}

enum class UnitTableLoad {
    Replace,  // a table of the main document: replaces any earlier table of its number
    Merge,    // a table of the errata document: its codes are added to the table of its number
};

void loadUnitTables(const QJsonObject& document, CommonTablesRegistry* registry, UnitTableLoad load)
{
    const QJsonObject unitTables = document.value(QLatin1String("unitTables")).toObject();
    for (auto it = unitTables.constBegin(); it != unitTables.constEnd(); ++it) {
        bool ok = false;
        // Table numbers are JSON keys, hence text; a key that is not a decimal integer is skipped
        // with its rows.
        const int tableNumber = it.key().toInt(&ok, 10);
        if (!ok) {
            continue;
        }
        QHash<int, UnitCodeEntry> units;
        if (load == UnitTableLoad::Merge) {
            // Starts from a copy of the table loaded so far, so codes the errata does not mention
            // survive, while insert below overwrites those it does. A table number not seen before
            // starts empty.
            units = registry->unitTables.value(tableNumber);
        }
        const QJsonArray rows = it.value().toArray();
        for (const QJsonValue& rowValue : rows) {
            const QJsonObject row = rowValue.toObject();
            UnitCodeEntry entry;
            entry.symbol = row.value(QLatin1String("symbol")).toString();
            entry.description = row.value(QLatin1String("description")).toString();
            units.insert(row.value(QLatin1String("code")).toInt(), entry);
        }
        registry->unitTables.insert(tableNumber, units);
    }
}

CommonTablesRegistry loadRegistry()
{
    return loadCommonTablesRegistry(QStringLiteral(":/hart/common_tables_27.json"),
                                    QStringLiteral(":/hart/common_tables_27_errata.json"));
}

const CommonTablesRegistry& registry()
{
    // A function-local static is initialised once, on the first call, even when threads race for
    // it. Being const afterwards, it lets selectUnitEntry hand out pointers into its hashes.
    static const CommonTablesRegistry loaded = loadRegistry();
    return loaded;
}

// The unit entry of code in the given table when that table has it, else Table 2's, else none.
const UnitCodeEntry* selectUnitEntry(quint8 code, int table)
{
    const CommonTablesRegistry& tables = registry();
    // A negative table number means no particular table and goes straight to the fallback.
    if (table >= 0) {
        const auto selected = tables.unitTables.constFind(table);
        if (selected != tables.unitTables.constEnd()) {
            const auto entry = selected->constFind(code);
            if (entry != selected->constEnd()) {
                return &entry.value();
            }
        }
    }
    const auto table2 = tables.unitTables.constFind(kUnitTable2);
    if (table2 == tables.unitTables.constEnd()) {
        return nullptr;
    }
    const auto entry = table2->constFind(code);
    return entry == table2->constEnd() ? nullptr : &entry.value();
}

QString cleanUnitSymbol(QString symbol)
{
    // NUL characters go first: they do not count as white space, so one at the end would shield
    // the blanks before it from trimmed().
    symbol.remove(QChar(u'\0'));
    return symbol.trimmed();
}

QString valueOrReserved(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("未分配/保留") : text;
}

} // namespace

// Without the main document the result stays empty and the errata is not even opened; a missing
// errata document leaves the main tables as they are.
CommonTablesRegistry loadCommonTablesRegistry(const QString& mainPath, const QString& errataPath)
{
    CommonTablesRegistry result;
    QFile mainFile(mainPath);
    if (!mainFile.open(QIODevice::ReadOnly)) {
        return result;
    }
    const QJsonObject mainDocument = readDocumentObject(mainFile);
    mainFile.close();

    result.tableCount = mainDocument.value(QLatin1String("tableCount")).toInt();
    loadDeviceTypes(mainDocument, &result);
    loadUnitTables(mainDocument, &result, UnitTableLoad::Replace);
    loadGenericTables(mainDocument, &result);

    // The errata must come after the main document, because its unit codes are merged into tables
    // already loaded and its generic tables replace earlier ones. Device types and the table count
    // come from the main document alone.
    QFile errataFile(errataPath);
    if (errataFile.open(QIODevice::ReadOnly)) {
        const QJsonObject errataDocument = readDocumentObject(errataFile);
        loadUnitTables(errataDocument, &result, UnitTableLoad::Merge);
        loadGenericTables(errataDocument, &result);
    }
    return result;
}

QString HartCommonTables::manufacturerName(quint16 code)
{
    // Zero and the range 0xE0 to 0xEF get fixed texts before the search, so array rows for these
    // codes would never be shown.
    if (code == 0) {
        return QStringLiteral("未分配（不得使用）");
    }
    if (code >= 0xE0 && code <= 0xEF) {
        return QStringLiteral("厂商扩展码（非独立厂商）");
    }
    const HartManufacturerCode* begin = kManufacturerCodes;
    const HartManufacturerCode* end = kManufacturerCodes + kManufacturerCodeRowCount;
    // The binary search requires kManufacturerCodes to be sorted by ascending code. It stops at
    // the first row not below the wanted code, so equality is still checked afterwards.
    const HartManufacturerCode* row = std::lower_bound(
        begin, end, code,
        [](const HartManufacturerCode& entry, quint16 wanted) { return entry.code < wanted; });
    if (row != end && row->code == code) {
        return QString::fromUtf8(row->name);
    }
    return QStringLiteral("未分配/未知厂商");
}

int HartCommonTables::manufacturerCodeCount()
{
    return kManufacturerCodeRowCount;
}

QString HartCommonTables::manufacturerDisplay(quint16 code)
{
    // Code 38 gives the digits "0x0026 / 38". Passing all three texts to one arg() call keeps a
    // percent sign within the name from being taken as a placeholder.
    return QStringLiteral("%1（0x%2 / %3）")
        .arg(manufacturerName(code), hexDigits(code, 4), QString::number(code));
}

HartExpandedDeviceTypeInfo HartCommonTables::expandedDeviceTypeInfo(quint16 code)
{
    return registry().deviceTypes.value(code);
}

QString HartCommonTables::expandedDeviceTypeName(quint16 manufacturer, quint16 code)
{
    // The OR is below 0x100 exactly when both numbers fit in one byte.
    const bool oneBytePair = (manufacturer | code) < 0x100;
    const HartExpandedDeviceTypeInfo info = expandedDeviceTypeInfo(code);
    // A one-byte pair accepts the direct entry only if its company matches; for wider numbers the
    // code alone decides and the manufacturer is not compared.
    if (info.valid && (info.companyCode == manufacturer || !oneBytePair)) {
        return info.description;
    }
    if (!oneBytePair) {
        return QStringLiteral("未知设备类型");
    }
    // Second try for a one-byte pair: the manufacturer becomes the high byte, so manufacturer 0x26
    // with code 0x06 looks up 0x2606.
    const HartExpandedDeviceTypeInfo combined =
        expandedDeviceTypeInfo(quint16((manufacturer << 8) | code));
    return combined.valid ? combined.description : QStringLiteral("未知设备类型");
}

// The digits show the code as passed in, even when the name was found under the combined code.
QString HartCommonTables::expandedDeviceTypeDisplay(quint16 manufacturer, quint16 code)
{
    return QStringLiteral("%1（0x%2 / %3）")
        .arg(expandedDeviceTypeName(manufacturer, code), hexDigits(code, 4), QString::number(code));
}

QString HartCommonTables::engineeringUnitSymbol(quint8 code, int table)
{
    const UnitCodeEntry* entry = selectUnitEntry(code, table);
    return entry ? cleanUnitSymbol(entry->symbol) : QString();
}

QString HartCommonTables::engineeringUnitDescription(quint8 code, int table)
{
    const UnitCodeEntry* entry = selectUnitEntry(code, table);
    return entry ? entry->description : QString();
}

QString HartCommonTables::engineeringUnitDisplay(quint8 code, int table)
{
    const QString symbol = engineeringUnitSymbol(code, table);
    const QString description = engineeringUnitDescription(code, table);
    if (symbol.isEmpty() && description.isEmpty()) {
        return QStringLiteral("未分配单位码 %1").arg(QString::number(code));
    }
    if (description.isEmpty()) {
        return symbol;
    }
    if (symbol.isEmpty()) {
        return description;
    }
    // Symbol and description that differ only in case are shown once.
    if (symbol.compare(description, Qt::CaseInsensitive) == 0) {
        return symbol;
    }
    return QStringLiteral("%1（%2）").arg(symbol, description);
}

QList<HartEngineeringUnitInfo> HartCommonTables::engineeringUnits(int table)
{
    const CommonTablesRegistry& tables = registry();
    // constEnd() stands for "no table chosen yet", which covers both a negative number and an
    // unknown table.
    auto selected = tables.unitTables.constEnd();
    if (table >= 0) {
        selected = tables.unitTables.constFind(table);
    }
    // Here Table 2 steps in only when the whole table is absent; the lookups of a single code also
    // fall back to it for a code their table lacks.
    if (selected == tables.unitTables.constEnd()) {
        selected = tables.unitTables.constFind(kUnitTable2);
    }
    QList<HartEngineeringUnitInfo> units;
    if (selected == tables.unitTables.constEnd()) {
        return units;
    }
    QList<int> codes = selected->keys();
    // QHash returns its keys in no defined order, so sorting makes the list stable and ascending.
    std::sort(codes.begin(), codes.end());
    for (int code : codes) {
        // Codes are stored as int but returned in one byte; without this check 256 would appear as
        // 0.
        if (code < 0 || code > 255) {
            continue;
        }
        const UnitCodeEntry& entry = selected->value(code);
        HartEngineeringUnitInfo info;
        info.code = quint8(code);
        info.symbol = cleanUnitSymbol(entry.symbol);
        info.description = entry.description.trimmed();
        units.append(info);
    }
    return units;
}

QString HartCommonTables::commonTableValue(const QString& tableId, quint32 code)
{
    const CommonTablesRegistry& tables = registry();
    const auto table = tables.tables.constFind(tableId);
    if (table == tables.tables.constEnd()) {
        return QString();
    }
    for (const GenericCodeEntry& entry : *table) {
        // Both ends belong to the range, and the first matching row wins. A row whose upper end
        // lies below its lower end matches nothing.
        if (entry.first <= code && code <= entry.last) {
            return entry.text;
        }
    }
    return QString();
}

QString HartCommonTables::commonTableFlags(const QString& tableId, quint32 value)
{
    const CommonTablesRegistry& tables = registry();
    const auto table = tables.tables.constFind(tableId);
    if (table == tables.tables.constEnd()) {
        return QString();
    }
    QStringList texts;
    for (const GenericCodeEntry& entry : *table) {
        // A row applies when all bits of its code are set in value: for value 0x05, rows 0x01 and
        // 0x04 match, but 0x03 does not because bit 0x02 is missing. Code 0 is excluded since it
        // would pass for every value, and ranges are not bit masks.
        if (entry.first == entry.last && entry.first != 0 && (entry.first & ~value) == 0) {
            texts.append(entry.text);
        }
    }
    return texts.join(QStringLiteral("；"));
}

QString HartCommonTables::commonTableTitle(const QString& tableId)
{
    return registry().tableTitles.value(tableId);
}

QString HartCommonTables::deviceVariableClassification(quint8 code)
{
    return valueOrReserved(commonTableValue(QStringLiteral("21"), code));
}

QString HartCommonTables::deviceVariableClassificationValue(quint8 code)
{
    // Code 64 gives the digits "64 / 0x40" after the classification text.
    return QStringLiteral("%1（码 %2 / 0x%3）")
        .arg(deviceVariableClassification(code), QString::number(code), hexDigits(code, 2));
}

QString HartCommonTables::deviceVariableFamily(quint8 code)
{
    return valueOrReserved(commonTableValue(QStringLiteral("20"), code));
}

QString HartCommonTables::loopCurrentMode(quint8 code)
{
    return valueOrReserved(commonTableValue(QStringLiteral("16"), code));
}

int HartCommonTables::commonTableCount()
{
    // This is the number the main document states in its tableCount field, not a count of the
    // tables loaded; 0 when the field is missing.
    return registry().tableCount;
}

int HartCommonTables::expandedDeviceTypeCodeCount()
{
    return registry().deviceTypeCount;
}
