#pragma once

#include <QHash>
#include <QList>
#include <QString>

// One expanded device type of the HART Common Tables. A default record (valid false) means that
// the code is not in the tables.
struct HartExpandedDeviceTypeInfo
{
    bool valid = false;
    quint16 code = 0;
    quint16 companyCode = 0;
    QString description;
    QString company;
};

// One row of a unit list.
struct HartEngineeringUnitInfo
{
    quint8 code = 0;
    QString symbol;
    QString description;
};

// One unit of a unit table, spelt as the resource spells it.
struct UnitCodeEntry
{
    QString symbol;
    QString description;
};

// One row of a generic code table: a single code (first == last) or a range of codes.
struct GenericCodeEntry
{
    quint32 first = 0;
    quint32 last = 0;
    QString text;
};

// The loaded Common Tables.
struct CommonTablesRegistry
{
    QHash<quint16, HartExpandedDeviceTypeInfo> deviceTypes;
    QHash<int, QHash<int, UnitCodeEntry>> unitTables;
    QHash<QString, QString> tableTitles;
    QHash<QString, QList<GenericCodeEntry>> tables;
    int tableCount = 0;
    int deviceTypeCount = 0;
};

// Reads a main document and an errata document (JSON files) into a registry. A main document that
// cannot be opened gives the empty registry and the errata document is then not read; an errata
// document that cannot be opened or parsed leaves the main document's tables as they are. A
// generic table of the errata document replaces the table of its id whole; the units of an errata
// unit table are added to the unit table of its number, replacing the entries of the same codes. The
// program's own registry is this function over ":/hart/common_tables_27.json" and
// ":/hart/common_tables_27_errata.json", built once on first use.
CommonTablesRegistry loadCommonTablesRegistry(const QString& mainPath, const QString& errataPath);

// Turns HART codes into words: manufacturers (built-in table), expanded device types, engineering
// units and the generic code tables (program resources). Lookups never fail; they answer fixed
// fallback texts, empty texts, empty lists or invalid records.
class HartCommonTables
{
public:
    static QString manufacturerName(quint16 code);
    static int manufacturerCodeCount();
    static QString manufacturerDisplay(quint16 code);

    static HartExpandedDeviceTypeInfo expandedDeviceTypeInfo(quint16 code);
    static QString expandedDeviceTypeName(quint16 manufacturer, quint16 code);
    static QString expandedDeviceTypeDisplay(quint16 manufacturer, quint16 code);

    // table -1 (or any table the registry lacks) selects Table 2.
    static QString engineeringUnitSymbol(quint8 code, int table);
    static QString engineeringUnitDescription(quint8 code, int table);
    static QString engineeringUnitDisplay(quint8 code, int table);
    static QList<HartEngineeringUnitInfo> engineeringUnits(int table);

    static QString commonTableValue(const QString& tableId, quint32 code);
    static QString commonTableFlags(const QString& tableId, quint32 value);
    static QString commonTableTitle(const QString& tableId);

    static QString deviceVariableClassification(quint8 code);
    static QString deviceVariableClassificationValue(quint8 code);
    static QString deviceVariableFamily(quint8 code);
    static QString loopCurrentMode(quint8 code);

    static int commonTableCount();
    static int expandedDeviceTypeCodeCount();
};
