// Writes generated starting corpora for the fuzz targets: <dir>/<target name>/<seed files>.
// Usage: corvane_fuzz_seeds <output directory>

#include "dd_fixture_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

// Compiled files and text tables for fuzz_dd_readers.
QList<std::pair<QString, QByteArray>> ddReaderSeeds()
{
    QList<std::pair<QString, QByteArray>> seeds;

    DdFixtureFile file;
    file.header.manufacturerId = 0x26;
    file.header.deviceType = 0x2606;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 0x01;

    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    pressure.typeValue = ddFixtureTypeValue(132, 4);
    pressure.unitCode = 237;
    pressure.minValue = -100;
    pressure.defaultValue = 0;
    pressure.maxValue = 400;
    pressure.displayFormat = DdFixtureFormatRef{0x26, 0x06, 0x0A, 0x01, 4000};
    pressure.editFormat = DdFixtureFormatRef{0x26, 0x06, 0x0A, 0x01, 4001};
    pressure.labelOrdinal = 1;
    file.objects.append(ddFixtureVariableObject(pressure));

    DdFixtureVariable unitCode;
    unitCode.name = "pv_unit_code";
    unitCode.id = 16386;
    unitCode.typeValue = ddFixtureTypeValue(134, 1);
    unitCode.enumCodes = {32, 237};
    file.objects.append(ddFixtureVariableObject(unitCode));

    DdFixtureVariable characteristic;
    characteristic.name = "valve_characteristic";
    characteristic.id = 16387;
    characteristic.typeValue = ddFixtureTypeValue(134, 1);
    characteristic.enumValues = {{0, 0}, {1, 2}, {0x1234, 3}};
    file.objects.append(ddFixtureVariableObject(characteristic));

    file.objects.append(ddFixtureObject("command", 42, "read_pv"));
    file.objects.append(ddFixtureObject("menu", 400, "root_menu"));
    file.objects.append(ddFixtureObject("array", 500, "pv_array"));
    file.blocks.append(ddFixtureDictionaryBlock({{{"en", "Pressure"}, {"zh", "压力"}}, {{"en", "Unit"}}}));
    file.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure"}, {"zh", "压力"}}));
    file.blocks.append(ddFixtureUnitEntry(32, "degC", {{"en", "degrees Celsius"}, {"zh", "摄氏度"}}));
    file.blocks.append(ddFixtureUnitEntry(237, "MPa", {{"en", "megapascal"}}));
    file.blocks.append(ddFixtureEnumEntry(0, "linear", {{"en", "Linear"}, {"zh", "线性"}}));
    file.blocks.append(ddFixtureEnumEntry(1, "equal_percentage", {}));
    const QByteArray compiled = ddFixtureFileBytes(file);

    seeds.append({"compiled.fm8", compiled});
    seeds.append({"header_only.fm8", compiled.left(25)});
    DdFixtureFile bare;
    bare.leadingPaddingRecord = false;
    bare.objects.append(ddFixtureObject("variable", 16385, "pressure_value"));
    seeds.append({"one_record.fm8", ddFixtureFileBytes(bare)});
    seeds.append({"symbols.txt", ddFixtureSymbolTable(ddFixtureSymbolRows(file))
                                     + "variable pressure_value FLOAT 0x4001 (dynamic)\n# comment\n"});
    seeds.append({"table.imp", ddFixtureImplementationTable({{"read_pv", {42, 3, 0, 1, 70000}, -5, "read"}})});
    seeds.append({"shapes.txt", ddFixtureShapeTable({{-1, -1, {{12, "pv_text", "packed_ascii", 32}}},
                                                     {10, 1, {{16385, "pressure_value", "FLOAT", 4}}}})});
    return seeds;
}

// A compiled file with one display object of each kind, a collection and an edit display.
QList<std::pair<QString, QByteArray>> ddUiObjectSeeds()
{
    const auto attr = [](int tag, const QByteArray& value) { return DdFixtureAttribute::tagged(tag, value); };
    DdFixtureFile file;
    DdFixtureVariable pv;
    pv.name = "pv_list_value";
    pv.id = 16403;
    file.objects.append(ddFixtureVariableObject(pv));
    file.objects.append(ddFixtureUiObject("axis", 16500, "pressure_axis",
                                          {attr(0, ddFixtureHex("03 00 05")), attr(3, ddFixtureUiReference(12, 16403)),
                                           attr(6, ddFixtureUiReference(12, 16403))}));
    file.objects.append(ddFixtureUiObject("source", 16501, "pressure_source",
                                          {attr(4, ddFixtureHex("01 03")), attr(5, ddFixtureHex("16 00")),
                                           attr(6, ddFixtureUiReference(23, 16500)),
                                           attr(7, ddFixtureUiMemberReference(1, 16403))}));
    file.objects.append(ddFixtureUiObject("chart", 16502, "pressure_chart",
                                          {attr(2, ddFixtureUiNameRecord("pv_status") + ddFixtureUiReference(12, 16403)),
                                           attr(3, ddFixtureUiSizeCode(5)), attr(5, ddFixtureUiChartType(2)),
                                           attr(7, ddFixtureUiMilliseconds(100)), attr(8, ddFixtureUiReference(25, 16501))}));
    file.objects.append(ddFixtureUiObject("unit", 16503, "pressure_unit_rel",
                                          {attr(0, ddFixtureUiReference(12, 16403) + ddFixtureUiReference(12, 16500))}));
    DdFixtureObject grid = ddFixtureUiObject("grid", 16504, "status_grid",
                                             {attr(3, ddFixtureUiSizeCode(2)), attr(6, ddFixtureHex("01 04"))});
    grid.afterName.append(DdFixtureAttribute::raw(QByteArray(24, '\x02')));
    file.objects.append(grid);
    file.objects.append(ddFixtureUiObject("image", 16505, "mode_image",
                                          {attr(4, ddFixtureUiSelectionMap({{16403, 1, 5}, {16403, 2, 6}}, 9))}));
    file.objects.append(ddFixtureObject("collection", 16600, "_pv_list"));
    file.objects.append(ddFixtureObject("edit-display", 16700, "pv_rerange_display"));
    file.blocks.append(ddFixtureLabelBlock("pressure_chart", {{"en", "Pressure trend"}, {"zh", "压力趋势"}}));
    return {{"display_objects.fm8", ddFixtureFileBytes(file)}};
}

bool writeSeeds(const QString& directory, const QList<std::pair<QString, QByteArray>>& seeds)
{
    for (const auto& [name, bytes] : seeds) {
        if (!writeDdFixtureBytes(QDir(directory).filePath(name), bytes))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: corvane_fuzz_seeds <output directory>\n");
        return 2;
    }
    const QDir root(arguments.at(1));
    if (!writeSeeds(root.filePath(QStringLiteral("fuzz_dd_readers")), ddReaderSeeds() + ddUiObjectSeeds())) {
        std::fprintf(stderr, "corvane_fuzz_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
