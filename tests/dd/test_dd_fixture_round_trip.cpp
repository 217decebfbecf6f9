// Files written by the DD fixture writer read back, through the catalog's readers, into what the
// description intended.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_dictionary_runs.h"
#include "dd_revision_keys.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// One revision of a small pressure transmitter.
DdFixtureFile transmitterFile()
{
    // Every number and text set here is what compiledFile() later expects back, so a change here
    // needs the matching change there.
    DdFixtureFile file;
    file.header.manufacturerId = 0x26;
    file.header.deviceType = 0x2606;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 0x01;
    file.header.byte23 = 2;
    file.header.byte24 = 5;

    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    pressure.directLabelOrdinal = 0;  // ordinal 0 stands right after the name
    file.objects.append(ddFixtureVariableObject(pressure));

    DdFixtureVariable unit;
    unit.name = "pv_unit_code";
    unit.id = 16386;
    // This variable gives its label through labelOrdinal, where pressure_value uses
    // directLabelOrdinal, so the two together cover both ways a record can point into the
    // dictionary.
    unit.labelOrdinal = 2;
    file.objects.append(ddFixtureVariableObject(unit));

    DdFixtureObject command = ddFixtureObject("command", 42, "read_pv");
    // These raw bytes are the only thing added to the command, and the reader is expected to get
    // label ordinal 4 for read_pv from the record. The menu and the method below carry no such
    // attribute.
    command.beforeName.append(DdFixtureAttribute::tagged(0x03, ddFixtureHex("82 07 00 36 11 01 01 80 03")));
    file.objects.append(command);
    file.objects.append(ddFixtureObject("menu", 400, "root_menu"));
    file.objects.append(ddFixtureObject("method", 500, "zero_trim"));

    // Ordinals count texts, not entries: two bilingual entries take 0 to 3, so the third entry
    // starts at 4. Adding or removing a text here shifts each later ordinal and the values that
    // point at them.
    file.blocks.append(ddFixtureDictionaryBlock({
        {{"en", "Pressure"}, {"zh", "压力"}},  // ordinals 0 and 1
        {{"en", "Unit"}, {"zh", "单位"}},      // 2 and 3
        {{"en", "Read PV"}},                   // 4
    }));
    // The first label block repeats two texts that the dictionary already holds, while the second
    // brings new ones. The mix is deliberate: it shows that repeats take no new ordinal, which
    // puts "Device root" at 5.
    file.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure"}, {"zh", "压力"}}));
    file.blocks.append(ddFixtureLabelBlock("root_menu", {{"en", "Device root"}, {"zh", "设备根菜单"}}));
    return file;
}

}  // namespace

// Each test builds a description, writes it to disk, runs the catalog's readers one by one through
// the test access, and compares the result with the description.
class TestDdFixtureRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void compiledFile();
    void tablesShapesAndEnumerations();

private:
    // Shared by both tests and deleted with the test object. They stay apart by writing below
    // different subdirectories, "dev" and "package".
    QTemporaryDir m_dir;
};

// Reads everything from a single compiled file, with no text table beside it, so symbols,
// dictionary, labels and ordinals can come from nowhere else.
void TestDdFixtureRoundTrip::compiledFile()
{
    DdFixtureFile file = transmitterFile();
    DdFixturePackage package;
    package.add("0A01.fm8", ddFixtureFileBytes(file));
    QVERIFY(writeDdFixturePackage(m_dir.filePath("dev"), package));
    const QString path = m_dir.filePath("dev/0A01.fm8");
    // Has to match the header bytes set above: device revision 0x0A and DD revision 0x01. The
    // readers take it as an argument, and the symbols are expected to carry it unchanged.
    const QString revision = "0A/01";

    DdCatalog catalog;
    DdCatalogTestAccess::loadBinaryHeader(catalog, path);
    QVERIFY(DdCatalogTestAccess::loadDictionaryFile(catalog, path, revision, nullptr));
    // The embedded symbols come back as a list, so they are put into the catalog by hand,
    // replacing what it held.
    DdCatalogTestAccess::symbols(catalog) = embeddedSymbolsFromCompiledDd(path, revision);
    DdCatalogTestAccess::loadLabelStrings(catalog, path, revision);
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, path, revision);

    // QCOMPARE leaves the function on a mismatch, so at(0) is not reached when the list is empty.
    QCOMPARE(catalog.binaryHeaders().size(), 1);
    const DdBinaryHeader header = catalog.binaryHeaders().at(0);
    QVERIFY(header.valid);
    QCOMPARE(header.manufacturerId, 0x26u);
    QCOMPARE(header.deviceType, 0x2606u);
    // The casts give both sides the same type, which QCOMPARE requires.
    QCOMPARE(int(header.deviceRevision), 0x0A);
    QCOMPARE(int(header.ddRevision), 0x01);
    QCOMPARE(int(header.byte23), 2);
    QCOMPARE(int(header.byte24), 5);
    // The description never sets a header size; this one comes from the written file itself.
    QCOMPARE(header.headerSize, 32u);

    // One string per symbol lets a single comparison check kind, name, id, revision and order
    // together.
    QStringList symbols;
    for (const DdSymbol& s : catalog.symbols())
        symbols.append(QStringLiteral("%1 %2 %3 %4").arg(s.kind, s.name).arg(s.id).arg(s.revision));
    // The order is that in which the objects were appended to the file, not sorted by name or id.
    QCOMPARE(symbols, QStringList({"variable pressure_value 16385 0A/01", "variable pv_unit_code 16386 0A/01",
                                   "command read_pv 42 0A/01", "menu root_menu 400 0A/01",
                                   "method zero_trim 500 0A/01"}));

    const QList<DdDictionaryString> strings = catalog.dictionaryStrings();
    QCOMPARE(dictionaryTextAtOrdinal(strings, "en", 0), QString("Pressure"));
    QCOMPARE(dictionaryTextAtOrdinal(strings, "zh", 1), QString("压力"));
    QCOMPARE(dictionaryTextAtOrdinal(strings, "zh", 3), QString("单位"));
    QCOMPARE(dictionaryTextAtOrdinal(strings, "en", 4), QString("Read PV"));
    // The label blocks' texts join the dictionary after the runs; repeated texts are not counted again.
    QCOMPARE(dictionaryTextAtOrdinal(strings, "en", 5), QString("Device root"));

    // The hash is keyed by name and also holds the command. The default of -1 matters, because 0
    // is a valid ordinal and would hide a missing pressure_value.
    const QHash<QString, int> ordinals = DdCatalogTestAccess::variableLabelOrdinals(catalog);
    QCOMPARE(ordinals.value("pressure_value", -1), 0);
    QCOMPARE(ordinals.value("pv_unit_code", -1), 2);
    QCOMPARE(ordinals.value("read_pv", -1), 4);
    // Follows the whole path from name to ordinal 2 to "Unit". Without a given default, a missing
    // name would yield 0 and so "Pressure", which still fails here.
    QCOMPARE(dictionaryTextAtOrdinal(strings, "en", ordinals.value("pv_unit_code")), QString("Unit"));

    QCOMPARE(catalog.labels().size(), 2);
    QCOMPARE(catalog.labels().at(0).key, QString("pressure_value"));
    QCOMPARE(catalog.labels().at(0).texts.value("zh"), QString("压力"));
    QCOMPARE(catalog.labels().at(1).texts.value("zh"), QString("设备根菜单"));
    // The key is built from "0a/01" although the file was loaded as "0A/01", so the lookup must
    // not depend on the case of the revision. The value is a position in labels(), where root_menu
    // stands second.
    QCOMPARE(DdCatalogTestAccess::labelIndex(catalog).value(revisionNameKey("0a/01", "root_menu"), -1), 1);
}

// A package with its text tables beside the compiled file: the tables and the compiled records
// describe the same variables, and the shapes, units and enumerations come back as written.
void TestDdFixtureRoundTrip::tablesShapesAndEnumerations()
{
    DdFixtureFile file;
    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    pressure.typeValue = ddFixtureTypeValue(132, 4);
    // Only the code is stored with the variable. Its text, "megapascal", has to be found through
    // the unit entry for 237 further down.
    pressure.unitCode = 237;
    pressure.minValue = -100;
    pressure.maxValue = 400;
    // Of these five numbers, the shape is expected to report only the last one, 4000, as its
    // displayFormatRef.
    pressure.displayFormat = DdFixtureFormatRef{0x26, 0x06, 0x0A, 0x01, 4000};
    file.objects.append(ddFixtureVariableObject(pressure));

    DdFixtureVariable unitCode;
    unitCode.name = "pv_unit_code";
    unitCode.id = 16386;
    unitCode.typeValue = ddFixtureTypeValue(134, 1);
    // Deliberately out of order: the members are expected back sorted by value, as 32, 237, 239,
    // with their texts taken from the unit entries.
    unitCode.enumCodes = {237, 32, 239};
    file.objects.append(ddFixtureVariableObject(unitCode));

    DdFixtureVariable characteristic;
    characteristic.name = "valve_characteristic";
    characteristic.id = 16387;
    characteristic.typeValue = ddFixtureTypeValue(134, 1);
    characteristic.enumCodes = {0, 1, 3};
    file.objects.append(ddFixtureVariableObject(characteristic));

    DdFixtureVariable alarm;
    alarm.name = "alarm_direction";
    alarm.id = 16388;
    alarm.typeValue = ddFixtureTypeValue(134, 1);
    // Each pair is a value and a dictionary ordinal. Value 1 points at ordinal 2 because "High"
    // and "高" take 0 and 1, which leaves 2 for "Low".
    alarm.enumValues = {{0, 0}, {1, 2}};
    file.objects.append(ddFixtureVariableObject(alarm));

    DdFixtureVariable tag;
    tag.name = "long_tag";
    tag.id = 16389;
    // The 32 counts characters, not bytes. Packed ASCII uses 6 bits a character, so 32 * 6 / 8
    // gives the 24 bytes expected at the end.
    tag.typeValue = ddFixtureTypeValue(10, 32);
    file.objects.append(ddFixtureVariableObject(tag));
    file.objects.append(ddFixtureObject("command", 42, "read_pv"));

    file.blocks.append(ddFixtureDictionaryBlock({{{"en", "High"}, {"zh", "高"}}, {{"en", "Low"}, {"zh", "低"}}}));
    file.blocks.append(ddFixtureUnitEntry(32, "degC", {{"en", "degrees Celsius"}, {"zh", "摄氏度"}}));
    file.blocks.append(ddFixtureUnitEntry(237, "MPa", {{"en", "megapascal"}, {"zh", "兆帕"}}));
    // With no texts at all, the symbolic name has to stand in for the English text, and the
    // Chinese one stays empty.
    file.blocks.append(ddFixtureUnitEntry(239, "mmH2O_4", {}));
    file.blocks.append(ddFixtureEnumEntry(0, "linear", {{"en", "Linear"}, {"zh", "线性"}}));
    file.blocks.append(ddFixtureEnumEntry(1, "equal_percentage", {{"en", "Equal percentage"}}));
    file.blocks.append(ddFixtureEnumEntry(2, "quick_open", {{"en", "Quick open"}}));
    file.blocks.append(ddFixtureEnumEntry(3, "user_defined", {{"en", "User defined"}}));

    // Deriving the rows from the file keeps the .sym table and the compiled records in step. Row 0
    // is pressure_value, the first object appended.
    QList<DdFixtureSymbolRow> symbolRows = ddFixtureSymbolRows(file);
    // Set on the row alone and before the table is rendered, so finding it later proves that the
    // text table was read.
    symbolRows[0].annotation = "dynamic";
    DdFixturePackage package;
    package.add("symbols.txt", ddFixtureSymbolTable({{"variable", "pressure_value", "FLOAT", 16385, ""}}));
    package.add("shapes.txt", ddFixtureShapeTable({{10, 1, {{16389, "long_tag", "PACKED_ASCII", 32}}}}));
    package.add("1001/1001.sym", ddFixtureSymbolTable(symbolRows));
    package.add("1001/1001.imp", ddFixtureImplementationTable({{"read_pv", {42, 3, 0, 1, 2}, -1, "read"}}));
    package.add("1001/1001.fm8", ddFixtureFileBytes(file));
    const QString root = m_dir.filePath("package");
    QVERIFY(writeDdFixturePackage(root, package));
    const QString fm8 = root + "/1001/1001.fm8";
    const QString revision = "10/01";

    DdCatalog catalog;
    // The summary table must be loaded first: its single row then sits at index 0, which mid(1)
    // skips and symbols().at(0) reads below.
    QVERIFY(DdCatalogTestAccess::loadSymbolFile(catalog, root + "/symbols.txt", "summary", nullptr));
    QVERIFY(DdCatalogTestAccess::loadShapes(catalog, root + "/shapes.txt", nullptr));
    QVERIFY(DdCatalogTestAccess::loadSymbolFile(catalog, root + "/1001/1001.sym", revision, nullptr));
    QVERIFY(DdCatalogTestAccess::loadImplementationFile(catalog, root + "/1001/1001.imp", revision, nullptr));
    DdCatalogTestAccess::loadBinaryHeader(catalog, fm8);
    QVERIFY(DdCatalogTestAccess::loadDictionaryFile(catalog, fm8, revision, nullptr));
    // The unit and enumeration texts expected in the shapes come from these shared tables, so they
    // are loaded ahead of the variable shapes.
    DdCatalogTestAccess::loadSharedObjectTables(catalog, fm8);
    DdCatalogTestAccess::loadVariableShapes(catalog, fm8, revision);

    // The .sym rows name exactly the symbols embedded in the compiled file.
    QList<DdSymbol> fromSym = catalog.symbols().mid(1);
    const QList<DdSymbol> embedded = embeddedSymbolsFromCompiledDd(fm8, revision);
    // Equal sizes keep at(i) within range in the loop. Annotations are left out of the loop
    // because only the .sym row was given one.
    QCOMPARE(fromSym.size(), embedded.size());
    for (int i = 0; i < embedded.size(); ++i) {
        QCOMPARE(fromSym.at(i).kind, embedded.at(i).kind);
        QCOMPARE(fromSym.at(i).name, embedded.at(i).name);
        QCOMPARE(fromSym.at(i).id, embedded.at(i).id);
    }
    QCOMPARE(fromSym.at(0).annotation, QString("dynamic"));
    QCOMPARE(catalog.symbols().at(0).extra, QString("FLOAT"));
    QCOMPARE(catalog.implementations().size(), 1);
    // The five numbers of the row fill the columns from 42 onward, and the separate -1 lands in
    // column6, which must therefore keep its sign.
    QCOMPARE(catalog.implementations().at(0).column1, 42u);
    QCOMPARE(catalog.implementations().at(0).column6, -1);

    QCOMPARE(DdCatalogTestAccess::sharedUnits(catalog).value(237).textZh, QString("兆帕"));
    QCOMPARE(DdCatalogTestAccess::sharedEnumMembers(catalog).size(), 4);

    // Inserting by name means a later shape replaces an earlier one of the same name, so the size
    // counts distinct names, not rows.
    QHash<QString, DdShape> shapes;
    for (const DdShape& shape : catalog.shapes())
        shapes.insert(shape.name, shape);
    QCOMPARE(shapes.size(), 5);

    const DdShape p = shapes.value("pressure_value");
    QCOMPARE(p.typeName, QString("FLOAT"));
    QCOMPARE(p.size, 4);
    QCOMPARE(p.unitCode, 237);
    QCOMPARE(p.unitText, QString("megapascal"));
    QCOMPARE(p.minValue, -100.0);
    QCOMPARE(p.maxValue, 400.0);
    QCOMPARE(p.displayFormatRef, 4000);

    // An empty text still leaves its separating blank, which is why some expected strings end in a
    // space.
    const auto texts = [](const QList<DdEnumMember>& members) {
        QStringList list;
        for (const DdEnumMember& m : members)
            list.append(QStringLiteral("%1 %2 %3").arg(m.value).arg(m.textEn, m.textZh));
        return list;
    };
    QCOMPARE(texts(shapes.value("pv_unit_code").enumMembers),
             QStringList({"32 degrees Celsius 摄氏度", "237 megapascal 兆帕", "239 mmH2O_4 "}));
    QCOMPARE(texts(shapes.value("valve_characteristic").enumMembers),
             QStringList({"0 Linear 线性", "1 Equal percentage ", "3 Quick open "}));
    // Both languages share one ordinal count, so the ordinals 0 and 2 name the English texts.
    QCOMPARE(texts(shapes.value("alarm_direction").enumMembers), QStringList({"0 High ", "1 Low "}));
    // Counts variables that have an enumeration, not their members, which would be 3 + 3 + 2 = 8.
    QCOMPARE(DdCatalogTestAccess::variableEnumMembers(catalog).size(), 3);

    // shapes.txt gave 24 bytes for 32 packed characters; the compiled record agrees.
    const DdShape longTag = shapes.value("long_tag");
    QCOMPARE(longTag.size, 24);
    // This spelling goes with the numbers 10 and 1 of shapes.txt; the compiled file was read as
    // "10/01". The shape made from the table is thus the one still found after both loads.
    QCOMPARE(longTag.revision, QString("10/1"));
    QCOMPARE(longTag.attributes.size(), 1);
}

// The tests need an event-capable application object but no display. The .moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDdFixtureRoundTrip)
#include "test_dd_fixture_round_trip.moc"
