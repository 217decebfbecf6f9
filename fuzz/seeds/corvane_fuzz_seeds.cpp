// Writes generated starting corpora for the fuzz targets: <dir>/<target name>/<seed files>.
// Usage: corvane_fuzz_seeds <output directory>

#include "dd_fixture_writer.h"
#include "dd_synthetic_package.h"
#include "dd_workspace_packages.h"
#include "zip_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace {

// Command records with item lists, masks and a delegate, and menus, edit displays and blocks
// referring to them, for the targets that read those records.
QByteArray commandAndMenuSeed()
{
    DdFixtureFile file;
    DdFixtureCommand target;
    target.name = "x_cmd";
    target.id = 3001;
    target.number = 9;
    target.operationCode = 1;
    // The masks 0x30 (bits 4 and 5) and 0x0F (bits 0 to 3) have no bit in common, while a mask of
    // 0 accompanies the other items.
    target.itemLists = {{{16385, 0}}, {{150, 0}, {151, 0}, {16386, 0x30}, {16387, 0x0F}}};
    file.objects.append(ddFixtureCommandObject(target));
    DdFixtureCommand borrower;
    borrower.name = "read_x";
    borrower.id = 3002;
    borrower.itemLists = {{{150, 0}, {151, 0}}};
    // The delegate is given by name, so this text must stay equal to target.name. The command sets
    // no number or operation code of its own.
    borrower.delegateName = "x_cmd";
    file.objects.append(ddFixtureCommandObject(borrower));
    DdFixtureCommand write;
    write.name = "write_range";
    write.id = 3003;
    write.number = 200;
    write.operationCode = 2;
    write.wideNumber = true;
    // Three item lists, where the commands above have two and one. 0x3FFF sets 14 bits, so this
    // mask reaches beyond a single byte.
    write.itemLists = {{{16385, 0}, {16386, 0x0F}}, {{16387, 0}}, {{150, 0}, {16385, 0x3FFF}}};
    file.objects.append(ddFixtureCommandObject(write));

    // Makes references that all start with 0x0C and differ in their id. Only 401 gets one extra
    // byte, 0x80; for the others the byte count is 0, which gives an empty array.
    const auto refs = [](const QList<quint32>& ids) {
        QList<DdFixtureItemRef> list;
        for (quint32 id : ids)
            list.append({0x0C, id, 2, QByteArray(id == 401 ? 1 : 0, char(0x80))});
        return list;
    };
    // Of these five ids only 401 and 405 have an object in this seed, and both are appended later.
    // The menu therefore holds forward references and references that find nothing.
    file.objects.append(ddFixtureMenuObject({"root_menu", 400, refs({16385, 401, 102, 405, 403}), {}, {}}));
    // 3001 is the command x_cmd from above, so a menu reached from the root menu leads to a
    // command.
    file.objects.append(ddFixtureMenuObject({"sub_menu", 401, refs({16386, 3001}), {}, {}}));
    DdFixtureGroup display{"pv_display", 405, refs({16385, 403}), {}, {}};
    // These are added by hand because refs can write only the leading byte 0x0C, and a reader must
    // also meet 0x04 and 0x02. The block below does the same with 0x01.
    display.items.append({0x04, 16386, 2, QByteArray()});
    display.items.append({0x02, 16387, 2, QByteArray()});
    file.objects.append(ddFixtureEditDisplayObject(display));
    DdFixtureGroup block{"blk", 600, refs({400, 3001, 405}), {}, {}};
    block.items.append({0x01, 16385, 2, QByteArray()});
    file.objects.append(ddFixtureBlockObject(block));
    // A block with an empty name, so only its id 601 can tell it apart.
    file.objects.append(ddFixtureBlockObject({QByteArray(), 601, refs({401}), {}, {}}));
    // Labels are attached by name, so this has to match the name of menu 400.
    file.blocks.append(ddFixtureLabelBlock("root_menu", {{"en", "Root"}, {"zh", "根菜单"}}));
    return ddFixtureFileBytes(file);
}

// Compiled files and text tables for the DD reader targets.
QList<std::pair<QString, QByteArray>> ddReaderSeeds()
{
    QList<std::pair<QString, QByteArray>> seeds;

    DdFixtureFile file;
    file.header.manufacturerId = 0x26;
    // The high byte repeats the manufacturer 0x26. The format references of the pressure variable
    // spell out the same header values as 0x26, 0x06, 0x0A and 0x01, so changing the header means
    // changing them too.
    file.header.deviceType = 0x2606;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 0x01;

    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    pressure.typeValue = ddFixtureTypeValue(132, 4);
    // 237 has its own unit entry, "MPa", further down, so the unit can be resolved inside this
    // file.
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
    // Both codes are the ones with unit entries below, degC and MPa.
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
    // The second text has no Chinese version, and one enum entry below has no texts at all, so
    // readers also meet missing translations.
    file.blocks.append(ddFixtureDictionaryBlock({{{"en", "Pressure"}, {"zh", "压力"}}, {{"en", "Unit"}}}));
    file.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure"}, {"zh", "压力"}}));
    file.blocks.append(ddFixtureUnitEntry(32, "degC", {{"en", "degrees Celsius"}, {"zh", "摄氏度"}}));
    file.blocks.append(ddFixtureUnitEntry(237, "MPa", {{"en", "megapascal"}}));
    file.blocks.append(ddFixtureEnumEntry(0, "linear", {{"en", "Linear"}, {"zh", "线性"}}));
    file.blocks.append(ddFixtureEnumEntry(1, "equal_percentage", {}));
    // This is a snapshot: objects or blocks appended to file afterwards would not be in it. The
    // symbol table below is made from the same file, so the two seeds name the same objects.
    const QByteArray compiled = ddFixtureFileBytes(file);

    seeds.append({"compiled.fm8", compiled});
    // The first 25 bytes of the seed above, which makes a file that breaks off early but starts
    // with a valid beginning.
    seeds.append({"header_only.fm8", compiled.left(25)});
    DdFixtureFile bare;
    // The only seed here that switches the padding record off, so its single variable is not
    // preceded by one.
    bare.leadingPaddingRecord = false;
    bare.objects.append(ddFixtureObject("variable", 16385, "pressure_value"));
    seeds.append({"one_record.fm8", ddFixtureFileBytes(bare)});
    seeds.append({"commands_menus.fm8", commandAndMenuSeed()});
    // A compiled file with a record of every kind, as the directory load sees it.
    for (const auto& [name, content] : ddSyntheticVarietyPackage().files) {
        // Only this one file of the package is taken. If it were renamed there, no variety.fm8
        // would be made, and pick() would leave it out of every target without a message.
        if (name == QLatin1String("0A01.fm8"))
            seeds.append({"variety.fm8", content});
    }
    // The added row repeats pressure_value by hand: 0x4001 is 16385, the id used above. The
    // comment row after it gives the reader a line without a symbol.
    seeds.append({"symbols.txt", ddFixtureSymbolTable(ddFixtureSymbolRows(file))
                                     + "variable pressure_value FLOAT 0x4001 (dynamic)\n# comment\n"});
    // 70000 does not fit in 16 bits and -5 is negative, so the table holds numbers outside the
    // usual range beside ordinary ones.
    seeds.append({"table.imp", ddFixtureImplementationTable({{"read_pv", {42, 3, 0, 1, 70000}, -5, "read"}})});
    seeds.append({"shapes.txt", ddFixtureShapeTable({{-1, -1, {{12, "pv_text", "packed_ascii", 32}}},
                                                     {10, 1, {{16385, "pressure_value", "FLOAT", 4}}}})});
    return seeds;
}

// Compiled files with METHOD records: inline and external bodies with their
// source pool and dictionary texts, and long pathological bodies (unclosed strings, deep nesting,
// long blank runs, many masked copies of one name) that must stay fast.
QList<std::pair<QString, QByteArray>> ddMethodSeeds()
{
    QList<std::pair<QString, QByteArray>> seeds;

    // m can be only 0, 0x10, 0x20 or 0x30, since it is s & 0x30. The switch and the last
    // comparison name the three non-zero values. 601 in the abort call is the id of zero_trim
    // below. The doubled backslash puts the two characters \n into the method text, not a line
    // break.
    const QByteArray loopTest = ddFixtureMethodSourceText(
        "s = _ivar_value(16385);\n"
        "m = s & 0x30;\n"
        "flags = _ivar_value(16386);\n"
        "n = flags & 0x0C;\n"
        "f = 0x04;\n"
        "flags |= f;\n"
        "SELECT_FROM_LIST(literal_string(100), literal_string(101));\n"
        "SELECT_FROM_LIST(\"Pick\", \"|en|Off;On;Auto|zh|关;开;自动\");\n"
        "switch (m) { case 0x10: ACKNOWLEDGE(literal_string(102)); break; case 0x20: ACKNOWLEDGE(\"High\\nlevel\"); }\n"
        "if ((s & 0xC0) == 0x80) { send_command_trans(130, 0x0A); }\n"
        "if (m == 0x30) { _add_abort_method(601); send(48); }");
    DdFixtureMethod inlineMethod;
    inlineMethod.name = "loop_test";
    inlineMethod.id = 600;
    // The inline body ends in a zero byte, while the one of zero_trim does not, so both endings
    // occur. The plain text seed further down uses loopTest without it.
    inlineMethod.body = loopTest + QByteArray(1, '\0');
    DdFixtureMethod zeroTrim;
    zeroTrim.name = "zero_trim";
    zeroTrim.id = 601;
    zeroTrim.body = ddFixtureMethodSourceText("_iassign(16385, 0);\nsend(43);");
    zeroTrim.headToTagDistance = 400;
    const QByteArray poolText = ddFixtureMethodSourceText("ACKNOWLEDGE(\"External body\");\nsend(3);\n_fvar_value(16385);");
    DdFixtureMethod external;
    external.name = "pool_method";
    external.id = 602;
    // No body is set here: the text goes into the source block that is added to the file below.
    external.external = true;
    // The length is taken from poolText, so an edit to that text cannot leave it behind. It counts
    // one byte more than the text has.
    external.declaredLength = int(poolText.size()) + 1;
    external.externalIndex = 3;

    DdFixtureFile file;
    file.objects = {ddFixtureMethodObject(inlineMethod), ddFixtureMethodObject(zeroTrim),
                    ddFixtureMethodObject(external)};
    file.blocks.append(ddFixtureDictionaryBlock({{{"en", "Choose loop mode"}, {"zh", "选择回路模式"}},
                                                 {{"en", "Fixed;Normal"}},
                                                 {{"en", "Loop fixed"}}}));
    file.blocks.append(ddFixtureLabelBlock("loop_test", {{"en", "Loop test"}, {"zh", "回路测试"}}));
    // This must be the same poolText that the external method's length was taken from.
    file.blocks.append(ddFixtureMethodSourceBlock(poolText));
    const QByteArray compiled = ddFixtureFileBytes(file);
    seeds.append({"methods.fm8", compiled});
    // The bare source, without any record around it, is the only seed here that is not a compiled
    // file.
    seeds.append({"method_body.txt", loopTest});

    // About 40 KiB of constructs that are slow for naive patterns or analyses: unclosed quoted
    // prompts, many masked copies of one name over a long switch, deeply nested switches on
    // locals, long blank runs inside a statement, many literal pairs, comparisons and flags.
    QByteArray pathological = "s = _ivar_value(16385);\nswitch (m) {";
    // Each case writes a quote, a backslash and a quote. The backslash escapes the second quote,
    // so the prompt stays open and a scan for its end runs on into the next case.
    for (int i = 0; i < 300; ++i)
        pathological += "case " + QByteArray::number(i) + ": ACKNOWLEDGE(\"\\\"";
    pathological += "}\n";
    // For i = 5 this adds "m = s & 5; a5 = _ivar_value(5);". One name, m, is thus assigned 300
    // times with different masks, while a1 to a300 are each assigned once.
    for (int i = 1; i <= 300; ++i) {
        const QByteArray n = QByteArray::number(i);
        pathological += "m = s & " + n + "; a" + n + " = _ivar_value(" + n + ");\n";
    }
    // Every switch opens inside the one before and tests the local a1 to a300 assigned just above,
    // so this loop has to come after that one. The 300 braces below close them; keep both counts
    // equal.
    for (int i = 1; i <= 300; ++i)
        pathological += "switch (a" + QByteArray::number(i) + ") { case " + QByteArray::number(i) + ": ";
    pathological += QByteArray(300, '}');
    // The quote is not closed before the line ends, so a search for the closing one passes 2000
    // characters first.
    pathological += "\nSELECT_FROM_LIST(\"" + QByteArray(2000, 'x') + "\n";
    // Three runs of 3000 blanks stand where a pattern would allow optional space: before the
    // equals sign, after it and inside the open bracket.
    pathological += "x" + QByteArray(3000, ' ') + "= " + QByteArray(3000, ' ') + "_ivar_value (" + QByteArray(3000, ' ');
    // Neighbouring pairs share a number: 0 and 1, then 1 and 2, up to 99 and 100.
    for (int i = 0; i < 100; ++i) {
        pathological += "SELECT_FROM_LIST(literal_string(" + QByteArray::number(i) + "), literal_string("
            + QByteArray::number(i + 1) + "));";
    }
    for (int i = 0; i < 200; ++i)
        pathological += "m == " + QByteArray::number(i) + "; s |= f;";
    DdFixtureMethod longMethod;
    longMethod.name = "long_method";
    longMethod.id = 603;
    // The text goes in as it is, without ddFixtureMethodSourceText and without a closing zero
    // byte, unlike the inline method above.
    longMethod.body = pathological;
    // A separate file keeps the slow body out of methods.fm8, so that seed stays small and quick
    // to mutate.
    DdFixtureFile longFile;
    longFile.objects.append(ddFixtureMethodObject(longMethod));
    longFile.blocks.append(ddFixtureDictionaryBlock({{{"en", "a;b"}}, {{"en", "Loop;test"}}}));
    seeds.append({"method_pathological.fm8", ddFixtureFileBytes(longFile)});
    return seeds;
}

// A compiled file with one display object of each kind, a collection and an edit display.
QList<std::pair<QString, QByteArray>> ddUiObjectSeeds()
{
    const auto attr = [](int tag, const QByteArray& value) { return DdFixtureAttribute::tagged(tag, value); };
    DdFixtureFile file;
    DdFixtureVariable pv;
    pv.name = "pv_list_value";
    // 16403 is the variable to which the references in this file finally lead. The path runs from
    // the chart through the source 16501 and the axis 16500 to this id, so changing it means
    // changing them all.
    pv.id = 16403;
    file.objects.append(ddFixtureVariableObject(pv));
    // Two attributes of the axis refer to the same variable, so a reader must cope with repeated
    // references.
    file.objects.append(ddFixtureUiObject("axis", 16500, "pressure_axis",
                                          {attr(0, ddFixtureHex("03 00 05")), attr(3, ddFixtureUiReference(12, 16403)),
                                           attr(6, ddFixtureUiReference(12, 16403))}));
    file.objects.append(ddFixtureUiObject("source", 16501, "pressure_source",
                                          {attr(4, ddFixtureHex("01 03")), attr(5, ddFixtureHex("16 00")),
                                           attr(6, ddFixtureUiReference(23, 16500)),
                                           attr(7, ddFixtureUiMemberReference(1, 16403))}));
    // The chart reaches the variable twice: directly, next to the name pv_status, and through the
    // source.
    file.objects.append(ddFixtureUiObject("chart", 16502, "pressure_chart",
                                          {attr(2, ddFixtureUiNameRecord("pv_status") + ddFixtureUiReference(12, 16403)),
                                           attr(3, ddFixtureUiSizeCode(5)), attr(5, ddFixtureUiChartType(2)),
                                           attr(7, ddFixtureUiMilliseconds(100)), attr(8, ddFixtureUiReference(25, 16501))}));
    // The second reference names the axis 16500 with 12, where the source above uses 23 for the
    // same object.
    file.objects.append(ddFixtureUiObject("unit", 16503, "pressure_unit_rel",
                                          {attr(0, ddFixtureUiReference(12, 16403) + ddFixtureUiReference(12, 16500))}));
    // The grid needs a variable of its own because the raw attribute must be added before the
    // object is copied into the file.
    DdFixtureObject grid = ddFixtureUiObject("grid", 16504, "status_grid",
                                             {attr(3, ddFixtureUiSizeCode(2)), attr(6, ddFixtureHex("01 04"))});
    // 24 bytes of 0x02 follow the name without a tag, so the reader has to get past them to reach
    // the tagged attributes.
    grid.afterName.append(DdFixtureAttribute::raw(QByteArray(24, '\x02')));
    file.objects.append(grid);
    // Two rows of the map use the same variable 16403 and differ in their other numbers, and 9 is
    // given outside the rows.
    file.objects.append(ddFixtureUiObject("image", 16505, "mode_image",
                                          {attr(4, ddFixtureUiSelectionMap({{16403, 1, 5}, {16403, 2, 6}}, 9))}));
    file.objects.append(ddFixtureObject("collection", 16600, "_pv_list"));
    file.objects.append(ddFixtureObject("edit-display", 16700, "pv_rerange_display"));
    // Only the chart gets a label here, bound by name, so the other display objects are read
    // without one.
    file.blocks.append(ddFixtureLabelBlock("pressure_chart", {{"en", "Pressure trend"}, {"zh", "压力趋势"}}));
    return {{"display_objects.fm8", ddFixtureFileBytes(file)}};
}

// Zip archives for the archive reader target, written by the test zip writer: a small package,
// every kind of entry, deflated and lying entries, encryption, damaged central directories, the
// hostile layouts whose entries share bytes (kept small) and an empty archive.
bool writeArchiveSeeds(const QString& directory)
{
    // The folder has to exist before any archive in it can be opened. An existing one counts as
    // success, so the program can run again over the same output.
    if (!QDir().mkpath(directory))
        return false;
    const auto at = [&](const char* name) { return QDir(directory).filePath(QLatin1String(name)); };
    if (!writeZipArchive(at("package.zip"), ddSmallDevicePackage()))
        return false;

    // Opens, fills and closes one archive. Each step runs only if the one before succeeded, so a
    // failed entry skips the close and gives false. The form chooses how the central directory is
    // written, and is Complete unless stated.
    const auto archive = [&](const char* name, const std::function<bool(ZipWriter&)>& entries,
                             ZipWriter::CentralDirectory form = ZipWriter::CentralDirectory::Complete) {
        ZipWriter writer(at(name));
        return writer.open() && entries(writer) && writer.close(form);
    };
    // The chain stops at the first archive that fails; those written before it stay on disk.
    const bool written =
        archive("kinds.zip",
                [](ZipWriter& w) {
                    // The entries differ in kind: a directory without write permission (0555), a
                    // file with the set-user-ID bit (04755), a link that leads out of its folder,
                    // a character device (0020644), a name with redundant parts, and a name that
                    // climbs above the root.
                    return w.addDirectory("pressure", 0555) && w.addFile("pressure/0A01.fm8", "x", 04755)
                           && w.addSymlink("pressure/link.fm8", "../outside") && w.addSpecialEntry("pressure/tty", 0020644)
                           && w.addFile("pressure//./notes.txt", "n") && w.addFile("../escape.fm8", "e");
                })
        && archive("deflated.zip",
                   [](ZipWriter& w) {
                       return w.addDeflatedFill("pressure/fill.bin", 5000, 'f')
                              && w.addDeflatedFill("pressure/lying.bin", 3000, '\0', 100);
                   })
        && archive("encrypted.zip",
                   [](ZipWriter& w) {
                       return w.addEncryptedFile("a.fm8", "secret", ZipWriter::Encryption::Traditional)
                              && w.addEncryptedFile("b.fm8", "secret", ZipWriter::Encryption::Aes)
                              && w.addEncryptedFile("c.fm8", "secret", ZipWriter::Encryption::CentralDirectoryOnly);
                   })
        && archive("damaged_directory.zip", [](ZipWriter& w) { return w.addFile("a/0A01.sym", "s"); },
                   ZipWriter::CentralDirectory::BadRecordSignature)
        && archive("truncated_directory.zip",
                   [](ZipWriter& w) { return w.addFile("a/0A01.sym", "s") && w.addFile("a/b.txt", "t"); },
                   ZipWriter::CentralDirectory::Truncated)
        && writeSharedStreamZip(at("shared_stream.zip"), 40, 2048)
        && writeOverlappingZip(at("overlap_inside.zip"), ZipOverlap::InsideData)
        && writeOverlappingZip(at("overlap_same_header.zip"), ZipOverlap::SameHeader)
        && writeOverlappingZip(at("overlap_into_directory.zip"), ZipOverlap::IntoCentralDirectory)
        && writeEmptyZip(at("empty.zip"));
    if (!written)
        return false;
    // This one cannot go through the helper above, which ends every archive with close() and
    // therefore writes a central directory.
    ZipWriter cut(at("no_directory.zip"));
    return cut.open() && cut.addFile("a/0A01.sym", "s") && cut.closeWithoutCentralDirectory();
}

bool writeSeeds(const QString& directory, const QList<std::pair<QString, QByteArray>>& seeds)
{
    // Stops at the first file that cannot be written and leaves the earlier ones in place.
    for (const auto& [name, bytes] : seeds) {
        if (!writeDdFixtureBytes(QDir(directory).filePath(name), bytes))
            return false;
    }
    return true;
}

// The seeds of the given names, in the given order.
QList<std::pair<QString, QByteArray>> pick(const QList<std::pair<QString, QByteArray>>& seeds, const QStringList& names)
{
    QList<std::pair<QString, QByteArray>> picked;
    // The outer loop over the names sets the order. A name without a seed adds nothing and gives
    // no error, so a misspelled entry in the table in main only makes that corpus smaller.
    for (const QString& name : names) {
        for (const auto& seed : seeds) {
            if (seed.first == name)
                picked.append(seed);
        }
    }
    return picked;
}

}  // namespace

// Builds all seeds in memory first, then writes the archives and one folder for each target in the
// table. The exit code is 2 for wrong usage, 1 when writing failed and 0 when everything was
// written. Files from a failed run are not removed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // The first argument is the program name, so two entries mean exactly one directory was given.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: corvane_fuzz_seeds <output directory>\n");
        return 2;
    }
    const QDir root(arguments.at(1));
    // pick() takes every seed with a matching name, so names must be unique across the three
    // lists. A second file of the same name would go to the same path as the first.
    const QList<std::pair<QString, QByteArray>> all = ddReaderSeeds() + ddUiObjectSeeds() + ddMethodSeeds();
    // Each DD target gets the files it reads; every compiled target also the file with a record
    // of every kind.
    const QList<std::pair<QString, QStringList>> targets = {
        {"fuzz_dd_header_symbols", {"compiled.fm8", "header_only.fm8", "one_record.fm8", "variety.fm8"}},
        {"fuzz_dd_text_tables", {"symbols.txt", "table.imp", "shapes.txt"}},
        {"fuzz_dd_command_templates", {"commands_menus.fm8", "variety.fm8"}},
        {"fuzz_dd_menus_blocks", {"commands_menus.fm8", "variety.fm8"}},
        {"fuzz_dd_ui_objects", {"display_objects.fm8", "variety.fm8"}},
        {"fuzz_dd_methods", {"methods.fm8", "method_body.txt", "method_pathological.fm8", "variety.fm8"}},
        {"fuzz_dd_directory_load",
         {"compiled.fm8", "commands_menus.fm8", "display_objects.fm8", "methods.fm8", "variety.fm8"}},
    };
    // Only the text files of the package are collected, by their endings. The prefix keeps a file
    // called symbols.txt there from taking the place of the seed with that name.
    QList<std::pair<QString, QByteArray>> textTables;
    for (const auto& [name, content] : ddSyntheticVarietyPackage().files) {
        if (name.endsWith(QLatin1String(".sym")) || name.endsWith(QLatin1String(".imp"))
            || name.endsWith(QLatin1String(".im8")) || name.endsWith(QLatin1String(".txt")))
            textTables.append({QStringLiteral("variety_") + name, content});
    }
    // The archive target is not in the table because its seeds are written straight to disk and do
    // not exist as bytes that pick() could hand out.
    if (!writeArchiveSeeds(root.filePath(QStringLiteral("fuzz_dd_archive_reader")))) {
        std::fprintf(stderr, "corvane_fuzz_seeds: cannot write the archive seeds\n");
        return 1;
    }
    for (const auto& [target, names] : targets) {
        // This is a copy, so the package's text tables can be added for one target without
        // reaching the others.
        QList<std::pair<QString, QByteArray>> seeds = pick(all, names);
        if (target == QLatin1String("fuzz_dd_text_tables"))
            seeds += textTables;
        if (!writeSeeds(root.filePath(target), seeds)) {
            std::fprintf(stderr, "corvane_fuzz_seeds: cannot write the seeds\n");
            return 1;
        }
    }
    return 0;
}
