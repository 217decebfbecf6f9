// Lookups of HartCommonTables over the tables delivered in the program's resources.

#include "hart_common_tables.h"
#include "hart_manufacturer_codes.h"

#include <QFile>
#include <QtTest>

// Checks the lookups of HartCommonTables against the data that ships with the program, so expected
// values are real table entries and not test fixtures. It first makes sure that the resource files
// are present and that the generated manufacturer rows are ordered as the search needs them. Then
// it asks for names, units, code texts and flag texts, both for codes that exist and for codes
// that fall into gaps, beyond the end or into unknown tables. Most lookups have a _data slot whose
// rows feed the slot of the same name. A change to the delivered tables can therefore require new
// expectations here.
class TestHartCommonTables : public QObject
{
    Q_OBJECT

private slots:
    void resourcesAreLinkedIntoPrograms_data()
    {
        QTest::addColumn<QString>("path");
        // The ":/" prefix addresses Qt's resource system and not the disk, so these paths open
        // only if the resources are built into this executable.
        QTest::newRow("main") << QStringLiteral(":/hart/common_tables_27.json");
        QTest::newRow("errata") << QStringLiteral(":/hart/common_tables_27_errata.json");
        QTest::newRow("licence") << QStringLiteral(":/hart/LICENSE.common-tables.txt");
    }

    void resourcesAreLinkedIntoPrograms()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // A file can open and still be empty, which would leave the lookups without data, so the
        // size is checked as well.
        QVERIFY(file.size() > 0);
    }

    void deliveredCounts()
    {
        // These totals describe the delivered data. Adding or removing entries there means
        // adjusting the matching number here.
        QCOMPARE(HartCommonTables::commonTableCount(), 17);
        QCOMPARE(HartCommonTables::expandedDeviceTypeCodeCount(), 1762);
        QCOMPARE(HartCommonTables::manufacturerCodeCount(), 563);
        // 174 units of the main document and the eleven codes 240-249 and 251 of the errata.
        QCOMPARE(HartCommonTables::engineeringUnits(-1).size(), 185);
    }

    // Reads the generated array directly instead of going through a lookup: a misplaced row would
    // otherwise show only as a name that some searches miss.
    void manufacturerTableIsSortedWithoutFixedCodes()
    {
        // The lookup bisects, so the generated rows must ascend strictly; 0 and the expansion
        // codes are answered by fixed texts and must have no row.
        QVERIFY(kManufacturerCodeRowCount > 0);
        for (int i = 0; i < kManufacturerCodeRowCount; ++i) {
            const quint16 code = kManufacturerCodes[i].code;
            // A failure prints the offending code in hexadecimal, the notation in which the
            // excluded range 0xE0 to 0xEF is written.
            QVERIFY2(code != 0 && (code < 0xE0 || code > 0xEF), qPrintable(QString::number(code, 16)));
            // The pointer is tested before it is dereferenced, so a null name fails the check
            // instead of crashing the test, and an empty name fails too.
            QVERIFY(kManufacturerCodes[i].name && *kManufacturerCodes[i].name);
            // The first row has no predecessor to compare with. The strict comparison also rejects
            // duplicates, where a bisection could end on either row.
            if (i > 0) {
                QVERIFY2(kManufacturerCodes[i - 1].code < code, qPrintable(QString::number(code, 16)));
            }
        }
    }

    void manufacturerName_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");

        QTest::newRow("0 never used") << 0 << QStringLiteral("未分配（不得使用）");
        // 0xE0 and 0xEF are the two borders of the expansion range and 0xE5 lies inside it, so a
        // bound that is off by one shows up here.
        QTest::newRow("0xE0 expansion") << 0xE0 << QStringLiteral("厂商扩展码（非独立厂商）");
        QTest::newRow("0xE5 expansion") << 0xE5 << QStringLiteral("厂商扩展码（非独立厂商）");
        QTest::newRow("0xEF expansion") << 0xEF << QStringLiteral("厂商扩展码（非独立厂商）");
        QTest::newRow("first row") << 0x01 << QStringLiteral("Acromag");
        QTest::newRow("one-byte") << 0x26 << QStringLiteral("Rosemount");
        QTest::newRow("one-byte after expansion codes") << 0xF9 << QStringLiteral("FieldComm Group");
        QTest::newRow("two-byte") << 0x6059 << QStringLiteral("Emerson");
        QTest::newRow("two-byte non-ASCII") << 0x6136 << QStringLiteral("GEMÜ");
        QTest::newRow("last row") << 0x6155 << QStringLiteral("CNOOCSAFETYTECHNOLOGY");
        QTest::newRow("absent one-byte") << 0xF0 << QStringLiteral("未分配/未知厂商");
        // This code lies between the first and the last row, so the bisection has to run until
        // nothing is left. The next row is one past the last entry 0x6155, where a search could
        // run off the end.
        QTest::newRow("absent gap") << 0x6095 << QStringLiteral("未分配/未知厂商");
        QTest::newRow("absent beyond last") << 0x6156 << QStringLiteral("未分配/未知厂商");
        QTest::newRow("absent top") << 0xFFFF << QStringLiteral("未分配/未知厂商");
    }

    void manufacturerName()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        // The column is an int to keep the rows short. Every row fits into 16 bits, so the cast
        // loses nothing.
        QCOMPARE(HartCommonTables::manufacturerName(quint16(code)), name);
    }

    // The display text is the name followed by the code in four padded hexadecimal digits and in
    // decimal: 0xE1 is 14 * 16 + 1 = 225 and appears as 0x00E1 / 225. Codes answered by a fixed
    // text get the same suffix as those with a row.
    void manufacturerDisplay()
    {
        QCOMPARE(HartCommonTables::manufacturerDisplay(0xE1),
                 QStringLiteral("厂商扩展码（非独立厂商）（0x00E1 / 225）"));
        QCOMPARE(HartCommonTables::manufacturerDisplay(0x26), QStringLiteral("Rosemount（0x0026 / 38）"));
        QCOMPARE(HartCommonTables::manufacturerDisplay(0x60E7),
                 QStringLiteral("Barksdale Control Products（0x60E7 / 24807）"));
    }

    void expandedDeviceTypeInfo()
    {
        // For a one-byte manufacturer the high byte of the expanded code equals the company code:
        // 0x2606 belongs to 0x26.
        const HartExpandedDeviceTypeInfo info = HartCommonTables::expandedDeviceTypeInfo(0x2606);
        QVERIFY(info.valid);
        QCOMPARE(info.code, quint16(0x2606));
        QCOMPARE(info.companyCode, quint16(0x26));
        QCOMPARE(info.description, QStringLiteral("3051SOR3051"));
        QCOMPARE(info.company, QStringLiteral("Rosemount"));

        // A type of a two-byte manufacturer carries that manufacturer's code.
        QCOMPARE(HartCommonTables::expandedDeviceTypeInfo(0xE3A6).companyCode, quint16(0x60E7));

        // An absent code yields a record with all fields cleared, and its code field is 0 instead
        // of the code asked for. Callers have to look at valid before using the rest.
        const HartExpandedDeviceTypeInfo missing = HartCommonTables::expandedDeviceTypeInfo(0x0006);
        QVERIFY(!missing.valid);
        QCOMPARE(missing.code, quint16(0));
        QCOMPARE(missing.companyCode, quint16(0));
        QVERIFY(missing.description.isEmpty());
        QVERIFY(missing.company.isEmpty());
    }

    void expandedDeviceTypeName_data()
    {
        QTest::addColumn<int>("manufacturer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");

        // Both numbers fit into one byte, so they are joined as manufacturer * 256 + type: 0x26
        // and 0x06 give 0x2606, the entry checked above.
        QTest::newRow("one-byte pair combines") << 0x26 << 0x06 << QStringLiteral("3051SOR3051");
        QTest::newRow("one-byte pair, combined code absent") << 0x26 << 0x07 << QStringLiteral("未知设备类型");
        // 0x1000 does not fit into the high byte of a 16-bit code, so no pair can be formed, and
        // the bare code 0x0006 has no entry either.
        QTest::newRow("wide manufacturer never combines") << 0x1000 << 0x06 << QStringLiteral("未知设备类型");
        QTest::newRow("expanded code of its owner") << 0x26 << 0x2606 << QStringLiteral("3051SOR3051");
        // A code wider than one byte is already complete and is looked up as it stands. The
        // manufacturer passed along does not have to be the owner of the entry.
        QTest::newRow("expanded code of another owner") << 0x6000 << 0x2606 << QStringLiteral("3051SOR3051");
        QTest::newRow("expanded code absent") << 0x26 << 0x2607 << QStringLiteral("未知设备类型");
        QTest::newRow("two-byte manufacturer") << 0x60E7 << 0xE3A6
                                               << QStringLiteral("BITBARKSDALEINTELLIGENTTRANSMITTER");
    }

    void expandedDeviceTypeName()
    {
        QFETCH(int, manufacturer);
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(HartCommonTables::expandedDeviceTypeName(quint16(manufacturer), quint16(code)), name);
    }

    // The name comes from the combined code 0x2606, but the suffix repeats the argument 0x0006, so
    // a reader sees the number that was asked for. With 0x1103 the asked code and the table code
    // are the same, 4355 in decimal.
    void expandedDeviceTypeDisplayShowsTheAskedCode()
    {
        QCOMPARE(HartCommonTables::expandedDeviceTypeDisplay(0x26, 0x06),
                 QStringLiteral("3051SOR3051（0x0006 / 6）"));
        QCOMPARE(HartCommonTables::expandedDeviceTypeDisplay(0x11, 0x1103),
                 QStringLiteral("FMU860（0x1103 / 4355）"));
    }

    void engineeringUnitDisplay_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("display");

        // Two different texts are both shown, the symbol first and the description in full-width
        // parentheses.
        QTest::newRow("symbol and description differ") << 32 << -1 << QStringLiteral("°C（degrees Celsius）");
        QTest::newRow("pressure") << 12 << -1 << QStringLiteral("kPa（kilopascals）");
        QTest::newRow("percent") << 57 << -1 << QStringLiteral("%（percent）");
        // Symbol and description are compared without regard to letter case, which avoids showing
        // the same word twice.
        QTest::newRow("differ only in letter case") << 13 << -1 << QStringLiteral("Torr");
        QTest::newRow("equal texts") << 59 << -1 << QStringLiteral("pH");
        QTest::newRow("description only") << 250 << -1 << QStringLiteral("Not used");
        // A code without an entry still gives a visible text that ends in the decimal code, so the
        // display is not blank.
        QTest::newRow("unassigned 0") << 0 << -1 << QStringLiteral("未分配单位码 0");
        QTest::newRow("manufacturer specific 240") << 240 << -1 << QStringLiteral("Manufacturer specific");
        QTest::newRow("manufacturer specific 244") << 244 << -1 << QStringLiteral("Manufacturer specific");
        QTest::newRow("manufacturer specific 249") << 249 << -1 << QStringLiteral("Manufacturer specific");
        QTest::newRow("none 251") << 251 << -1 << QStringLiteral("None");
        QTest::newRow("unknown 252") << 252 << -1 << QStringLiteral("Unknown");
        QTest::newRow("unassigned 254") << 254 << -1 << QStringLiteral("未分配单位码 254");
        // Table 64 has no units of its own in the delivered data. Like the unknown table 999 in
        // the next row, it gives the same answer as -1.
        QTest::newRow("missing sub-table falls back") << 12 << 64 << QStringLiteral("kPa（kilopascals）");
        QTest::newRow("unknown table falls back") << 32 << 999 << QStringLiteral("°C（degrees Celsius）");
    }

    void engineeringUnitDisplay()
    {
        QFETCH(int, code);
        QFETCH(int, table);
        QFETCH(QString, display);
        // Unit codes are one byte wide. The rows stay below 256, so the narrowing cast keeps their
        // value.
        QCOMPARE(HartCommonTables::engineeringUnitDisplay(quint8(code), table), display);
    }

    void engineeringUnitSymbolAndDescription()
    {
        QCOMPARE(HartCommonTables::engineeringUnitSymbol(39, -1), QStringLiteral("mA"));
        QCOMPARE(HartCommonTables::engineeringUnitDescription(39, -1), QStringLiteral("milliamperes"));
        QCOMPARE(HartCommonTables::engineeringUnitSymbol(1, 64), QStringLiteral("inH2O"));
        // Code 250 has a description but no symbol. An empty symbol therefore does not prove that
        // the code is unassigned.
        QVERIFY(HartCommonTables::engineeringUnitSymbol(250, -1).isEmpty());
        // Unlike the display function, the separate lookups return empty text for an unassigned
        // code, without a placeholder.
        QVERIFY(HartCommonTables::engineeringUnitSymbol(0, -1).isEmpty());
        QVERIFY(HartCommonTables::engineeringUnitDescription(0, -1).isEmpty());
    }

    void engineeringUnitsListTable2()
    {
        const QList<HartEngineeringUnitInfo> units = HartCommonTables::engineeringUnits(-1);
        QVERIFY(!units.isEmpty());
        QCOMPARE(units.first().code, quint8(1));
        QCOMPARE(units.first().symbol, QStringLiteral("inH2O"));
        for (int i = 0; i < units.size(); ++i) {
            const HartEngineeringUnitInfo& unit = units.at(i);
            // The loader's registry keeps units in a QHash, whose iteration order is unspecified,
            // so the ascending order cannot come from the storage. The strict comparison also
            // rules out a code listed twice.
            if (i > 0) {
                QVERIFY(units.at(i - 1).code < unit.code);
            }
            // Every assigned unit reads as a symbol plus a readable description, never as the
            // fused upper-case text of the source.
            QVERIFY2(!unit.description.isEmpty(), qPrintable(QString::number(unit.code)));
            // Codes from 240 on are left out because they include entries such as 250 "Not used"
            // that have only a description.
            if (unit.code < 240) {
                QVERIFY2(!unit.symbol.isEmpty(), qPrintable(QString::number(unit.code)));
                // A text equal to its own upper-case form contains no lower-case letter, which is
                // the mark of the fused source text. "milliamperes" differs from "MILLIAMPERES"
                // and passes.
                QVERIFY2(unit.description != unit.description.toUpper() || unit.description == QStringLiteral("pH"),
                         qPrintable(unit.description));
            }
        }

        const QList<HartEngineeringUnitInfo> fallback = HartCommonTables::engineeringUnits(999);
        QCOMPARE(fallback.size(), units.size());
        QCOMPARE(fallback.last().code, units.last().code);
        QCOMPARE(HartCommonTables::engineeringUnits(64).size(), units.size());
    }

    void commonTableValue_data()
    {
        QTest::addColumn<QString>("tableId");
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");

        // The entry covers codes 0 to 3, so a code inside a range is answered with the text of the
        // range.
        QTest::newRow("range 0-3") << QStringLiteral("20") << 2u << QStringLiteral("Reserved");
        QTest::newRow("errata text") << QStringLiteral("20") << 7u << QStringLiteral("Simple PID control");
        QTest::newRow("errata decimal point") << QStringLiteral("3") << 30u
                                              << QStringLiteral("Hyperbolic shape factor 0.10");
        QTest::newRow("manufacturer range") << QStringLiteral("3") << 215u
                                            << QStringLiteral("Manufacturer specific definition");
        QTest::newRow("alarm selection") << QStringLiteral("6") << 239u << QStringLiteral("Hold last output value");
        QTest::newRow("write protect") << QStringLiteral("7") << 1u << QStringLiteral("Yes");
        QTest::newRow("physical signaling") << QStringLiteral("10") << 2u << QStringLiteral("RS-485");
        QTest::newRow("device profile") << QStringLiteral("57") << 65u
                                        << QStringLiteral("HART-IP process automation device");
        QTest::newRow("burst mode control, added table") << QStringLiteral("9") << 3u
                                                         << QStringLiteral("Enable on TDMA and token-passing data link layers");
        // The table exists but the code does not. The result equals that for an unknown table, so
        // callers cannot tell the two cases apart.
        QTest::newRow("burst mode control beyond its codes") << QStringLiteral("9") << 5u << QString();
        QTest::newRow("beyond every range") << QStringLiteral("20") << 200u << QString();
        // The low byte of 0x10040 is 0x40, and code 64 exists in table 21 as "Temperature". A
        // lookup that narrowed the code would return that text instead of nothing.
        QTest::newRow("beyond 8 bits") << QStringLiteral("21") << 0x10040u << QString();
        QTest::newRow("unknown table") << QStringLiteral("nope") << 1u << QString();
        // Table 2 has a title but no generic entries. Its units are reached through the unit
        // lookups, where code 32 is °C.
        QTest::newRow("table without entries") << QStringLiteral("2") << 32u << QString();
    }

    void commonTableValue()
    {
        QFETCH(QString, tableId);
        QFETCH(quint32, code);
        QFETCH(QString, text);
        QCOMPARE(HartCommonTables::commonTableValue(tableId, code), text);
    }

    // These lookups answer an unassigned code with a fixed placeholder, whereas commonTableValue
    // returns empty text. The Value form adds the code in decimal and in two hexadecimal digits:
    // 69 is 4 * 16 + 5, hence 0x45.
    void fixedTables()
    {
        QCOMPARE(HartCommonTables::deviceVariableFamily(4), QStringLiteral("Temperature"));
        QCOMPARE(HartCommonTables::deviceVariableFamily(200), QStringLiteral("未分配/保留"));
        QCOMPARE(HartCommonTables::loopCurrentMode(1), QStringLiteral("Enabled"));
        QCOMPARE(HartCommonTables::loopCurrentMode(2), QStringLiteral("未分配/保留"));
        QCOMPARE(HartCommonTables::deviceVariableClassification(65), QStringLiteral("Pressure"));
        QCOMPARE(HartCommonTables::deviceVariableClassification(200), QStringLiteral("未分配/保留"));
        QCOMPARE(HartCommonTables::deviceVariableClassificationValue(0),
                 QStringLiteral("Device variable not classified（码 0 / 0x00）"));
        QCOMPARE(HartCommonTables::deviceVariableClassificationValue(69), QStringLiteral("Length（码 69 / 0x45）"));
        QCOMPARE(HartCommonTables::deviceVariableClassificationValue(255), QStringLiteral("未分配/保留（码 255 / 0xFF）"));
    }

    void commonTableFlags_data()
    {
        // Table 22 lists 1 (lower), 2 (upper) and 3 (both) beside 0 (none); tables 11 (flag
        // assignments) and 17 (extended device status) are bit tables of the errata document.
        QTest::addColumn<QString>("tableId");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("texts");

        const QString trim = QStringLiteral("22");
        const QString lower = QStringLiteral("Lower trim point supported");
        const QString upper = QStringLiteral("Upper trim point supported");
        const QString both = QStringLiteral("Lower and upper trim point supported");
        QTest::newRow("nothing set") << trim << 0u << QString();
        QTest::newRow("first bit") << trim << 1u << lower;
        QTest::newRow("second bit") << trim << 2u << upper;
        // An entry is listed when all of its bits are set in the value. With 3, the entries 1, 2
        // and 3 all match; with 1, entry 3 stays out because bit 2 is missing. The "none" entry 0
        // does not appear, not even for the value 0.
        QTest::newRow("both bits") << trim << 3u << QStringList({lower, upper, both}).join(QStringLiteral("；"));
        QTest::newRow("bit without entry") << trim << 4u << QString();
        // The value ends in binary 0101: bit 1 is set and bit 2 is clear, so neither entry 2 nor
        // entry 3 matches. The high bits have no entries and add nothing.
        QTest::newRow("first bit among others") << trim << 0xFFFFFFF5u << lower;

        QTest::newRow("flags, two bits") << QStringLiteral("11") << 0x05u
                                         << QStringLiteral("Multi-sensor field device；Protocol bridge device");
        // 0xC0 is 0x80 + 0x40, and the texts come out with the lower bit first.
        QTest::newRow("flags, top bits") << QStringLiteral("11") << 0xC0u
                                         << QStringLiteral("C8PSK capable field device；C8PSK in multi-drop only");
        // Bits without an entry are dropped silently, so an empty result does not mean that the
        // value was 0.
        QTest::newRow("flags, unassigned bits") << QStringLiteral("11") << 0x30u << QString();
        QTest::newRow("extended status, two bits") << QStringLiteral("17") << 0x03u
                                                   << QStringLiteral("Maintenance required；Device variable alert");
        QTest::newRow("extended status, last bit") << QStringLiteral("17") << 0x20u << QStringLiteral("Function check");
        QTest::newRow("extended status, unassigned bits") << QStringLiteral("17") << 0xC0u << QString();
    }

    void commonTableFlags()
    {
        QFETCH(QString, tableId);
        QFETCH(quint32, value);
        QFETCH(QString, texts);
        QCOMPARE(HartCommonTables::commonTableFlags(tableId, value), texts);
    }

    void commonTableFlagsSkipRangesAndUnknownTables()
    {
        // Table 21 holds the range 1-63 ("Reserved") and code 64; only 64 is a single-code entry.
        QCOMPARE(HartCommonTables::commonTableFlags(QStringLiteral("21"), 0x40), QStringLiteral("Temperature"));
        QVERIFY(HartCommonTables::commonTableFlags(QStringLiteral("nope"), 0xFF).isEmpty());
    }

    void commonTableTitle()
    {
        QCOMPARE(HartCommonTables::commonTableTitle(QStringLiteral("21")),
                 QStringLiteral("Device Variable Classification Codes"));
        // The title is available even though commonTableValue finds no entries in this table.
        QCOMPARE(HartCommonTables::commonTableTitle(QStringLiteral("2")), QStringLiteral("Engineering Unit Codes"));
        QCOMPARE(HartCommonTables::commonTableTitle(QStringLiteral("9")), QStringLiteral("Burst Mode Control Codes"));
        QCOMPARE(HartCommonTables::commonTableTitle(QStringLiteral("11")), QStringLiteral("Flag Assignments"));
        QCOMPARE(HartCommonTables::commonTableTitle(QStringLiteral("17")), QStringLiteral("Extended Device Status"));
        QVERIFY(HartCommonTables::commonTableTitle(QStringLiteral("nope")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHartCommonTables)
#include "test_hart_common_tables.moc"
