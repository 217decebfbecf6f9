// Files written by the DD fixture writer read back, through the catalog's readers, into what the
// description intended.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// One revision of a small pressure transmitter.
DdFixtureFile transmitterFile()
{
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
    unit.labelOrdinal = 2;
    file.objects.append(ddFixtureVariableObject(unit));

    DdFixtureObject command = ddFixtureObject("command", 42, "read_pv");
    command.beforeName.append(DdFixtureAttribute::tagged(0x03, ddFixtureHex("82 07 00 36 11 01 01 80 03")));
    file.objects.append(command);
    file.objects.append(ddFixtureObject("menu", 400, "root_menu"));
    file.objects.append(ddFixtureObject("method", 500, "zero_trim"));

    file.blocks.append(ddFixtureDictionaryBlock({
        {{"en", "Pressure"}, {"zh", "压力"}},  // ordinals 0 and 1
        {{"en", "Unit"}, {"zh", "单位"}},      // 2 and 3
        {{"en", "Read PV"}},                   // 4
    }));
    file.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure"}, {"zh", "压力"}}));
    file.blocks.append(ddFixtureLabelBlock("root_menu", {{"en", "Device root"}, {"zh", "设备根菜单"}}));
    return file;
}

}  // namespace

class TestDdFixtureRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void compiledFile();

private:
    QTemporaryDir m_dir;
};

void TestDdFixtureRoundTrip::compiledFile()
{
    DdFixtureFile file = transmitterFile();
    DdFixturePackage package;
    package.add("0A01.fm8", ddFixtureFileBytes(file));
    QVERIFY(writeDdFixturePackage(m_dir.filePath("dev"), package));
    const QString path = m_dir.filePath("dev/0A01.fm8");
    const QString revision = "0A/01";

    DdCatalog catalog;
    DdCatalogTestAccess::loadBinaryHeader(catalog, path);
    QVERIFY(DdCatalogTestAccess::loadDictionaryFile(catalog, path, revision, nullptr));
    DdCatalogTestAccess::symbols(catalog) = embeddedSymbolsFromCompiledDd(path, revision);
    DdCatalogTestAccess::loadLabelStrings(catalog, path, revision);
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, path, revision);

    QCOMPARE(catalog.binaryHeaders().size(), 1);
    const DdBinaryHeader header = catalog.binaryHeaders().at(0);
    QVERIFY(header.valid);
    QCOMPARE(header.manufacturerId, 0x26u);
    QCOMPARE(header.deviceType, 0x2606u);
    QCOMPARE(int(header.deviceRevision), 0x0A);
    QCOMPARE(int(header.ddRevision), 0x01);
    QCOMPARE(int(header.byte23), 2);
    QCOMPARE(int(header.byte24), 5);
    QCOMPARE(header.headerSize, 32u);

    QStringList symbols;
    for (const DdSymbol& s : catalog.symbols())
        symbols.append(QStringLiteral("%1 %2 %3 %4").arg(s.kind, s.name).arg(s.id).arg(s.revision));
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

    const QHash<QString, int> ordinals = DdCatalogTestAccess::variableLabelOrdinals(catalog);
    QCOMPARE(ordinals.value("pressure_value", -1), 0);
    QCOMPARE(ordinals.value("pv_unit_code", -1), 2);
    QCOMPARE(ordinals.value("read_pv", -1), 4);
    QCOMPARE(dictionaryTextAtOrdinal(strings, "en", ordinals.value("pv_unit_code")), QString("Unit"));

    QCOMPARE(catalog.labels().size(), 2);
    QCOMPARE(catalog.labels().at(0).key, QString("pressure_value"));
    QCOMPARE(catalog.labels().at(0).texts.value("zh"), QString("压力"));
    QCOMPARE(catalog.labels().at(1).texts.value("zh"), QString("设备根菜单"));
    QCOMPARE(DdCatalogTestAccess::labelIndex(catalog).value(revisionNameKey("0a/01", "root_menu"), -1), 1);
}

QTEST_GUILESS_MAIN(TestDdFixtureRoundTrip)
#include "test_dd_fixture_round_trip.moc"
