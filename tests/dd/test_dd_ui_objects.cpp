// Display objects of compiled DD files (units, charts, axes, sources, grids, images): finding
// their records, attribute ranges and readable values, typed references, labels and merging.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_ui_objects.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// Expected value for objects loaded from the 0A01 fixture, and the default revision for loadFile()
// and symbol(). The revisionScope rows also compare against it in other letter case, as "0a/01".
const QString kRevision = QStringLiteral("0A/01");

// Shorthand for one tagged attribute inside a fixture object. tagged() further down is its raw
// counterpart, used where a test builds record bytes by hand.
DdFixtureAttribute attr(int tag, const QByteArray& value)
{
    return DdFixtureAttribute::tagged(tag, value);
}

// Builds a variable with just an id and a name, which is enough for a reference to resolve to a
// kind and a name.
DdFixtureObject variable(quint32 id, const QByteArray& name)
{
    DdFixtureVariable v;
    v.id = id;
    v.name = name;
    return ddFixtureVariableObject(v);
}

// Variables the display objects below refer to.
QList<DdFixtureObject> referencedVariables()
{
    // The ids start above 16383, so each takes three base-128 bytes: 16400 is 81 80 10 and 16405
    // is 81 80 15. Id 20000 is left out on purpose, because the tests use it as the id that has no
    // symbol.
    return {variable(16400, "range_min"), variable(16401, "range_max"), variable(16402, "pv_unit"),
            variable(16403, "pv"), variable(16404, "sv"), variable(16405, "mode_selector")};
}

// A trailing block of a grid that is not an attribute (0x02 is no grid tag): 24 bytes.
QByteArray gridTrailingBytes()
{
    QByteArray bytes(1, '\x02');
    // Ascending bytes 0x40 to 0x56 make each position distinct, so a "data" attribute cut at the
    // wrong place would show up in the hex comparison of displayObjects().
    for (int i = 0; i < 23; ++i)
        bytes.append(char(0x40 + i));
    return bytes;
}

// One revision with every kind of display object.
DdFixtureFile displayFile()
{
    DdFixtureFile file;
    // The variables go in as objects of the same file, so embeddedSymbolsFromCompiledDd() yields
    // symbols for them and the references below resolve to names.
    file.objects = referencedVariables();
    // Tags 3, 4 and 6 refer to range_min, range_max and pv_unit, which come back with the roles
    // minimum, maximum and unit. The label in tag 0 holds no reference, so the axis yields exactly
    // three.
    file.objects.append(ddFixtureUiObject(
        "axis", 16500, "pressure_axis",
        {attr(0, ddFixtureHex("03 00 05")), attr(3, ddFixtureUiReference(12, 16400)),
         attr(4, ddFixtureUiReference(12, 16401)), attr(6, ddFixtureUiReference(12, 16402))}));
    // Tag 7 mixes three cases: a member record that resolves (16403), one whose id has no symbol
    // (20000), and a plain reference to 16404 directly behind a 0x82 byte. The last one must not
    // appear among the references, so "sv" is absent from the expected list.
    file.objects.append(ddFixtureUiObject(
        "source", 16501, "pressure_source",
        {attr(4, ddFixtureHex("01 03")), attr(5, ddFixtureHex("16 00")), attr(6, ddFixtureUiReference(23, 16500)),
         attr(7, ddFixtureUiMemberReference(1, 16403) + ddFixtureUiMemberReference(2, 20000) + ddFixtureHex("82")
                     + ddFixtureUiReference(12, 16404))}));
    // The name "ab" is too short to be reported and "pv_status" stands twice, so embeddedNames is
    // expected to hold one entry. Tag 8 ends with 15 32, which looks like type code 21 with id 50
    // but counts as a number, not a reference.
    file.objects.append(ddFixtureUiObject(
        "chart", 16502, "pressure_chart",
        {attr(0, ddFixtureHex("03 00 07") + ddFixtureUiNameRecord("ab") + ddFixtureUiNameRecord("pv_status")),
         attr(2, ddFixtureUiNameRecord("pv_status") + ddFixtureUiReference(12, 16403)),
         attr(3, ddFixtureUiSizeCode(5)), attr(5, ddFixtureUiChartType(2)), attr(7, ddFixtureUiMilliseconds(100)),
         attr(8, ddFixtureUiReference(25, 16501) + ddFixtureUiReference(21, 20000) + ddFixtureHex("15 32"))}));
    // A unit keeps its whole relation in tag 0: the first reference is the selector and the
    // following ones are the affected objects.
    file.objects.append(ddFixtureUiObject(
        "unit", 16503, "pressure_unit_rel",
        {attr(0, ddFixtureUiReference(12, 16402) + ddFixtureUiReference(12, 16403) + ddFixtureUiReference(12, 16404))}));
    DdFixtureObject grid = ddFixtureUiObject(
        "grid", 16504, "status_grid",
        {attr(0, ddFixtureHex("03 00 09")), attr(3, ddFixtureUiSizeCode(2)), attr(4, ddFixtureUiSizeCode(3)),
         attr(6, ddFixtureHex("01 04"))});
    // Appended raw, without tag and length, behind the attribute that carries the name. The
    // attribute walk stops at the leading 0x02, and the loader has to turn what remains inside the
    // declared length into a "data" attribute.
    grid.afterName.append(DdFixtureAttribute::raw(gridTrailingBytes()));
    file.objects.append(grid);
    // Both map entries use selector 16405, so the value text lists two cases while the reference
    // list names the selector once.
    file.objects.append(ddFixtureUiObject(
        "image", 16505, "mode_image",
        {attr(1, ddFixtureHex("03 00 0B")),
         attr(4, ddFixtureUiSelectionMap({{16405, 1, 5}, {16405, 2, 6}}, 9))}));
    // These two kinds have no type tag (uiObjectTypeTag() gives -1). They become symbols but not
    // display objects, which is why the file yields 14 symbols and 6 objects.
    file.objects.append(ddFixtureUiObject("graph", 16506, "trend_graph", {attr(0, ddFixtureHex("03 00 0D"))}));
    file.objects.append(ddFixtureUiObject("waveform", 16507, "trend_wave", {attr(0, ddFixtureHex("03 00 0E"))}));
    // The chart has a label in both languages and the image only a Chinese one, so the test can
    // check that a missing language stays empty and is not filled from the other.
    file.blocks.append(ddFixtureLabelBlock("pressure_chart", {{"en", "Pressure trend"}, {"zh", "压力趋势"}}));
    file.blocks.append(ddFixtureLabelBlock("mode_image", {{"zh", "模式"}}));
    return file;
}

// Gives back the first object with this name, or an empty object when there is none. Names are
// unique in displayFile(), so the first match is the right one there.
DdFixtureObject findObject(const DdFixtureFile& file, const QByteArray& name)
{
    for (const DdFixtureObject& object : file.objects) {
        if (object.name == name)
            return object;
    }
    return DdFixtureObject();
}

// Looks up by name alone and returns a default object if nothing matches, so a caller notices a
// missing object through its later comparisons. It does not suit tests where two kinds share a
// name, as in sameObjectInTwoFiles(), which goes through the list by index.
DdUiObject uiObject(const DdCatalog& catalog, const QString& name)
{
    for (const DdUiObject& object : catalog.uiObjects()) {
        if (object.name == name)
            return object;
    }
    return DdUiObject();
}

// Flattens each reference to "type code/attribute tag/kind/role/id/name", for example
// "12/2/variable/condition/16400/pv". One list comparison then checks all six fields, the order
// and the absence of extra references. An unresolved name leaves the text ending in a slash.
QStringList refTexts(const QList<DdUiRef>& references)
{
    QStringList texts;
    for (const DdUiRef& r : references) {
        texts.append(QStringLiteral("%1/%2/%3/%4/%5/%6")
                         .arg(r.typeCode)
                         .arg(r.attributeTag)
                         .arg(r.kind, r.role)
                         .arg(r.id)
                         .arg(r.name));
    }
    return texts;
}

// Flattens each attribute to "tag:name:offset:length:hex", for example "3:minimum:17:2:0C 01". The
// offset is that of the tag byte, while the length counts the value bytes alone.
QStringList attributeTexts(const QList<DdUiAttribute>& attributes)
{
    QStringList texts;
    for (const DdUiAttribute& a : attributes)
        texts.append(QStringLiteral("%1:%2:%3:%4:%5").arg(a.tag).arg(a.name).arg(a.offset).arg(a.length).arg(a.valueHex));
    return texts;
}

// A record as parseUiAttributeRanges sees it: 14 head bytes, then the attribute bytes.
QByteArray uiRecord(const QByteArray& attributes)
{
    // The head is all zeros because the attribute parser is tested without regard to its content.
    // It does fix the offsets: the first attribute in every expected list starts at 14.
    return QByteArray(14, '\0') + attributes;
}

// Writes the tag byte, the value's length in base-128 and then the value. A four-byte reference to
// 16400 under tag 8 becomes 08 04 0C 81 80 10.
QByteArray tagged(int tag, const QByteArray& value)
{
    return QByteArray(1, char(tag)) + ddFixtureBase128(quint32(value.size())) + value;
}

// The file name is the same for all symbols made here, even when a test loads a file of another
// name, such as scope.fm8 in revisionScope().
DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision = kRevision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.fileName = QStringLiteral("0A01.fm8");
    s.revision = revision;
    return s;
}

// The symbols the reference tests resolve ids against.
QHash<uint, DdSymbol> referenceSymbols()
{
    QHash<uint, DdSymbol> symbols;
    // Several ids are chosen to catch misreadings. 112 is the letter 'p' (0x70), which starts the
    // name "p_var_state"; 137 is 81 09, which appears when an id is read on into the next
    // attribute's tag. The nameless symbols 300 and 16700 lie on either side of the 16383 limit.
    for (const DdSymbol& s : {symbol("variable", "pv", 16400), symbol("variable", "sv", 16401),
                              symbol("axis", "pressure_axis", 16500), symbol("source", "s1", 16501),
                              symbol("variable", "p_var", 112), symbol("member", "pv_member", 16600),
                              symbol("variable", "", 16700), symbol("variable", "", 300),
                              symbol("variable", "cut_var", 137)})
        symbols.insert(s.id, s);
    return symbols;
}

}  // namespace

// Qt Test calls the private slots one after another and runs a slot once per row of the "_data"
// slot with the same name. Type tags, attribute ranges and typed references are tested on the
// parsing functions directly; the remaining tests write a file and load it into a catalog,
// reaching its internals through DdCatalogTestAccess.
class TestDdUiObjects : public QObject
{
    Q_OBJECT

private slots:
    void typeTags_data();
    void typeTags();
    void attributeRanges_data();
    void attributeRanges();
    void typedReferences_data();
    void typedReferences();
    void displayObjects();
    void valueTexts_data();
    void valueTexts();
    void recordEnd_data();
    void recordEnd();
    void falseHeadsAreSkipped();
    void revisionScope_data();
    void revisionScope();
    void sameObjectInTwoFiles_data();
    void sameObjectInTwoFiles();
    void truncatedFiles();
    void unreadableFile();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Symbols from the file's object table, its label blocks, then its display objects.
    void loadFile(DdCatalog& catalog, const QString& path, const QString& revision = kRevision);

    // One directory serves the whole run and is removed with the test object. Rows of the same
    // test reuse file names, so each has to write its own content before it loads.
    QTemporaryDir m_dir;
};

// Writes the bytes under the given name in the temporary directory and returns the full path.
// Writing to an existing name replaces the content, which recordEnd() relies on when it patches a
// file in place.
QString TestDdUiObjects::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    // QVERIFY expands to a plain return and cannot be used in a function that returns a value.
    // Ending the run also keeps later checks from working on a file that was not written.
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestDdUiObjects::loadFile(DdCatalog& catalog, const QString& path, const QString& revision)
{
    // The symbols have to be in the catalog before loadUiObjects() runs, because the display
    // objects are looked up from them: their kind and id give the record head to search for. They
    // are appended, so a catalog can take in several files.
    DdCatalogTestAccess::symbols(catalog).append(embeddedSymbolsFromCompiledDd(path, revision));
    DdCatalogTestAccess::loadLabelStrings(catalog, path, revision);
    DdCatalogTestAccess::loadUiObjects(catalog, path, revision);
}

void TestDdUiObjects::typeTags_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tag");
    // The tag is the type byte of the record head: an axis record has 0x17 (23) behind its length
    // field, as falseHeadsAreSkipped() spells out.
    QTest::newRow("unit") << "unit" << 7;
    QTest::newRow("chart") << "chart" << 21;
    QTest::newRow("axis") << "axis" << 23;
    QTest::newRow("source") << "source" << 25;
    QTest::newRow("grid") << "grid" << 27;
    QTest::newRow("image") << "image" << 28;
    // -1 marks a kind that has no display record. Graph and waveform do occur as objects in a file
    // but are treated like any other unlisted kind.
    QTest::newRow("graph") << "graph" << -1;
    QTest::newRow("waveform") << "waveform" << -1;
    QTest::newRow("variable") << "variable" << -1;
    QTest::newRow("case matters") << "Chart" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestDdUiObjects::typeTags()
{
    QFETCH(QString, kind);
    QFETCH(int, tag);
    QCOMPARE(uiObjectTypeTag(kind), tag);
}

void TestDdUiObjects::attributeRanges_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("attributes");
    QTest::addColumn<int>("end");

    // The first attribute covers bytes 14 to 16 and the second 17 to 20. Tag 9 is not an axis tag,
    // so the walk ends at 21, the offset of the byte it refused.
    QTest::newRow("axis tags 0 3 9: 9 ends the list")
        << "axis" << uiRecord(ddFixtureHex("00 01 AA 03 02 0C 01 09 01 BB 00 00"))
        << QStringList{"0:label:14:1:AA", "3:minimum:17:2:0C 01"} << 21;
    // A tag may occur once in a record. The repeated 3 is taken as the start of foreign bytes, and
    // the end stays at 20, behind the first one.
    QTest::newRow("a second tag 3 ends the list")
        << "axis" << uiRecord(ddFixtureHex("00 01 AA 03 01 01 03 01 02 00 00"))
        << QStringList{"0:label:14:1:AA", "3:minimum:17:1:01"} << 20;
    // Nine attributes of three bytes each end at 14 + 27 = 41, which is also the record size, so a
    // list may run up to the last byte with no terminator. Tag 1 is missing because charts do not
    // have it.
    QTest::newRow("every chart tag")
        << "chart"
        << uiRecord(ddFixtureHex("00 01 01 02 01 02 03 01 03 04 01 04 05 01 05 06 01 06 07 01 07 08 01 08 09 01 09"))
        << QStringList{"0:label:14:1:01",  "2:condition:17:1:02", "3:width:20:1:03",
                       "4:height:23:1:04", "5:type:26:1:05",      "6:length:29:1:06",
                       "7:cycle-time:32:1:07", "8:members:35:1:08", "9:identifier:38:1:09"}
        << 41;
    // Tags need not ascend: 6, 1 and 8 are all taken in the order they stand. The sizes 3, 4 and 3
    // lead from 14 to the end at 24.
    QTest::newRow("grid orientation and data")
        << "grid" << uiRecord(ddFixtureHex("06 01 04 01 02 EE FF 08 01 00"))
        << QStringList{"6:orientation-or-size:14:1:04", "1:data:17:2:EE FF", "8:identifier:21:1:00"} << 24;
    QTest::newRow("image starts at tag 1")
        << "image" << uiRecord(ddFixtureHex("01 01 AA 04 01 BB 05 01 CC 00 00"))
        << QStringList{"1:label:14:1:AA", "4:selection-map:17:1:BB", "5:identifier:20:1:CC"} << 23;
    QTest::newRow("unit tag 2 is not allowed")
        << "unit" << uiRecord(ddFixtureHex("00 01 AA 02 01 BB 00 00"))
        << QStringList{"0:members:14:1:AA"} << 17;
    // An attribute needs at least a tag and a length byte behind the 14 head bytes. With 15 bytes
    // the end stays at 14.
    QTest::newRow("fifteen bytes give nothing") << "axis" << QByteArray(15, '\0') << QStringList() << 14;
    // A record shorter than its head reports its own size as the end, so that cutting the record
    // at the end never reaches beyond its bytes.
    QTest::newRow("ten bytes give nothing") << "axis" << QByteArray(10, '\0') << QStringList() << 10;
    QTest::newRow("kind without attributes")
        << "graph" << uiRecord(ddFixtureHex("00 01 AA 00 00")) << QStringList() << 14;
    QTest::newRow("kind names are exact") << "Axis" << uiRecord(ddFixtureHex("00 01 AA 00 00")) << QStringList() << 14;
    QTest::newRow("zero length ends the list")
        << "axis" << uiRecord(ddFixtureHex("00 00 03 01 01")) << QStringList() << 14;
    // The length claims five bytes and two are left. The attribute is dropped as a whole, not
    // shortened, and the end stays before its tag.
    QTest::newRow("value past the end") << "axis" << uiRecord(ddFixtureHex("00 05 AA BB")) << QStringList() << 14;
    // 0x81 announces a further length byte that does not exist, so the length cannot be read and
    // the attribute is not taken.
    QTest::newRow("length that does not read") << "axis" << uiRecord(ddFixtureHex("00 81")) << QStringList() << 14;
    QTest::newRow("one byte after the last value stops the walk")
        << "axis" << uiRecord(ddFixtureHex("00 01 AA 03")) << QStringList{"0:label:14:1:AA"} << 17;
    // Tag 3 with length 1 is readable here, but its value byte is missing. The outcome matches the
    // row above for a different reason; the next row adds the byte and the attribute is accepted.
    QTest::newRow("two bytes after it are read as the next tag and length")
        << "axis" << uiRecord(ddFixtureHex("00 01 AA 03 01")) << QStringList{"0:label:14:1:AA"} << 17;
    QTest::newRow("two bytes after it can hold a whole attribute")
        << "axis" << uiRecord(ddFixtureHex("00 01 AA 03 01 BB")) << QStringList{"0:label:14:1:AA", "3:minimum:17:1:BB"}
        << 20;

    // 81 48 is 1 * 128 + 72 = 200. The value starts at 14 + 3 = 17 and ends at 217. The attribute
    // keeps its full length of 200 although its hex text stops after 64 bytes.
    QByteArray longValue(200, '\xCC');
    QStringList pairs;
    for (int i = 0; i < 64; ++i)
        pairs.append("CC");
    QTest::newRow("long value: two-byte length, hex of the first 64 bytes")
        << "chart" << uiRecord(ddFixtureHex("08 81 48") + longValue + ddFixtureHex("00 00"))
        << QStringList{"8:members:14:200:" + pairs.join(' ')} << 217;
}

void TestDdUiObjects::attributeRanges()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, record);
    QFETCH(QStringList, attributes);
    QFETCH(int, end);

    QList<DdUiAttribute> parsed;
    // Starts at -1, a value no row expects, so a call that leaves the end unset fails the
    // comparison.
    int parsedEnd = -1;
    const QList<UiAttributeRange> ranges = parseUiAttributeRanges(record, kind, &parsed, &parsedEnd);
    QCOMPARE(attributeTexts(parsed), attributes);
    QCOMPARE(parsedEnd, end);
    // The ranges and the readable attributes are two views of one walk and must match index by
    // index. For the long value the offset is 14, the value offset 17 and the end 217, which gives
    // the length 200.
    QCOMPARE(ranges.size(), parsed.size());
    for (int i = 0; i < ranges.size(); ++i) {
        QCOMPARE(ranges.at(i).tag, parsed.at(i).tag);
        QCOMPARE(ranges.at(i).offset, parsed.at(i).offset);
        QCOMPARE(ranges.at(i).end - ranges.at(i).valueOffset, parsed.at(i).length);
        QVERIFY(ranges.at(i).end <= record.size());
    }
}

void TestDdUiObjects::typedReferences_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<QStringList>("references");

    const QByteArray pv = ddFixtureUiReference(12, 16400);
    // The type code 25 comes first and the id follows in base-128. The role, "member" here,
    // depends on the kind of the object and the attribute tag, not on what is referred to.
    QTest::newRow("typed reference") << "chart" << tagged(8, ddFixtureUiReference(25, 16501))
                                     << QStringList{"25/8/source/member/16501/s1"};
    // 15 32 reads as type code 21 with id 50. No symbol has that id and it is far below 16384, so
    // the bytes are taken as plain numbers. The next row shows the same for an id written in two
    // bytes, 80 63.
    QTest::newRow("id 50 is a number") << "chart" << tagged(8, ddFixtureHex("15 32")) << QStringList();
    QTest::newRow("id 99 is a number") << "chart" << tagged(8, ddFixtureHex("15 80 63")) << QStringList();
    // An id without a symbol is still reported when it is above 16383. The kind then comes from
    // the type code (21 is a chart) and the name stays empty.
    QTest::newRow("unknown id 20000 keeps the type code's kind")
        << "chart" << tagged(8, ddFixtureUiReference(21, 20000)) << QStringList{"21/8/chart/member/20000/"};
    QTest::newRow("unknown id 16383 is noise") << "chart" << tagged(8, ddFixtureUiReference(21, 16383)) << QStringList();
    // 16384 is the lowest unknown id that is kept, next to 16383 in the row above, which is
    // dropped. The kinds "method" and "image" come from the type codes 15 and 28.
    QTest::newRow("unknown id of an unlisted type code")
        << "chart" << tagged(8, ddFixtureUiReference(15, 16384) + ddFixtureUiReference(28, 16385))
        << QStringList{"15/8/method/member/16384/", "28/8/image/member/16385/"};
    // A symbol without a name does not vouch for a small id: 300 is in the table and is still
    // dropped, while 112 further down is kept because its symbol has a name.
    QTest::newRow("nameless symbol up to 16383 is noise") << "chart" << tagged(8, ddFixtureUiReference(12, 300))
                                                          << QStringList();
    QTest::newRow("nameless symbol above 16383 keeps its kind")
        << "chart" << tagged(8, ddFixtureUiReference(12, 16700)) << QStringList{"12/8/variable/member/16700/"};
    QTest::newRow("reference right after 0x82 is ignored") << "chart" << tagged(8, ddFixtureHex("82") + pv)
                                                           << QStringList();
    // Reading inside the name would find 'p' as 0x70, the id of p_var. The scan has to step over
    // the whole record, and the next row shows that it picks up again right behind it.
    QTest::newRow("name record is passed over")
        << "chart" << tagged(2, ddFixtureUiNameRecord("p_var_state")) << QStringList();
    QTest::newRow("reference behind a name record")
        << "chart" << tagged(2, ddFixtureUiNameRecord("p_var_state") + pv)
        << QStringList{"12/2/variable/condition/16400/pv"};
    // A member record does not carry a type code of its own to report. For an axis symbol the
    // result is 23, the code of that kind; variable, member and unknown ids in the following rows
    // give 27.
    QTest::newRow("member record typed by its symbol")
        << "chart" << tagged(8, ddFixtureUiMemberReference(1, 16500)) << QStringList{"23/8/axis/member/16500/pressure_axis"};
    QTest::newRow("member record of a variable")
        << "chart" << tagged(8, ddFixtureUiMemberReference(1, 16400)) << QStringList{"27/8/variable/member/16400/pv"};
    QTest::newRow("member record of a member symbol")
        << "chart" << tagged(8, ddFixtureUiMemberReference(2, 16600)) << QStringList{"27/8/member/member/16600/pv_member"};
    QTest::newRow("member record of an unknown id")
        << "chart" << tagged(8, ddFixtureUiMemberReference(2, 20000)) << QStringList{"27/8/member/member/20000/"};
    // The byte after D5 is the member's number. With 0 the bytes are not taken as a member record,
    // and the id 16400 behind them gives no reference either, although it has a symbol.
    QTest::newRow("member record needs a positive number")
        << "chart" << tagged(8, ddFixtureHex("D5 00") + ddFixtureBase128(16400)) << QStringList();
    QTest::newRow("member record with a small id") << "chart" << tagged(8, ddFixtureHex("D5 01 50")) << QStringList();
    // Repetition is judged by type code and id together: the same pair is listed once, while the
    // next row keeps 16400 twice because the codes 12 and 24 differ.
    QTest::newRow("same reference once") << "chart" << tagged(8, pv + pv) << QStringList{"12/8/variable/member/16400/pv"};
    QTest::newRow("same id under two type codes")
        << "chart" << tagged(8, pv + ddFixtureUiReference(24, 16400))
        << QStringList{"12/8/variable/member/16400/pv", "24/8/variable/member/16400/pv"};
    // Read on, the id would be 0x81 0x09 (137, cut_var).
    QTest::newRow("id cut by the end of its value")
        << "chart" << tagged(8, ddFixtureHex("0C 81")) + tagged(9, ddFixtureHex("01")) << QStringList();
    // Position decides the role in tag 0 of a unit. The third id, 112, is small but has a named
    // symbol, so it counts as a real reference.
    QTest::newRow("unit: selector first, then affected objects")
        << "unit" << tagged(0, pv + ddFixtureUiReference(12, 16401) + ddFixtureUiReference(12, 112))
        << QStringList{"12/0/variable/unit-selector/16400/pv", "12/0/variable/affected-object/16401/sv",
                       "12/0/variable/affected-object/112/p_var"};
    QTest::newRow("unit identifier tag") << "unit" << tagged(1, pv) << QStringList{"12/1/variable/reference/16400/pv"};
    // The reference under tag 1 comes first in the record but does not take the selector's place,
    // as the position is counted within tag 0. The repeated 16401 stays the selector and is not
    // listed again as an affected object.
    QTest::newRow("unit: the selector is the first of its own attribute")
        << "unit"
        << tagged(1, pv)
               + tagged(0, ddFixtureUiReference(12, 16401) + ddFixtureUiReference(12, 16401)
                               + ddFixtureUiReference(12, 112))
        << QStringList{"12/1/variable/reference/16400/pv", "12/0/variable/unit-selector/16401/sv",
                       "12/0/variable/affected-object/112/p_var"};
    // The role follows the attribute tag (3 minimum, 4 maximum, 6 unit). A tag without a special
    // meaning, such as the label in tag 0, gives the neutral role "reference".
    QTest::newRow("axis roles")
        << "axis"
        << tagged(0, pv) + tagged(3, ddFixtureUiReference(12, 16401)) + tagged(4, ddFixtureUiReference(24, 16400))
               + tagged(6, ddFixtureUiReference(12, 112))
        << QStringList{"12/0/variable/reference/16400/pv", "12/3/variable/minimum/16401/sv",
                       "24/4/variable/maximum/16400/pv", "12/6/variable/unit/112/p_var"};
    QTest::newRow("source roles")
        << "source" << tagged(6, ddFixtureUiReference(23, 16500)) + tagged(7, ddFixtureUiMemberReference(1, 16400))
        << QStringList{"23/6/axis/y-axis/16500/pressure_axis", "27/7/variable/member/16400/pv"};
    QTest::newRow("chart condition") << "chart" << tagged(2, pv) << QStringList{"12/2/variable/condition/16400/pv"};
    QTest::newRow("image selector") << "image" << tagged(4, ddFixtureUiReference(24, 16401))
                                    << QStringList{"24/4/variable/selector/16401/sv"};
    QTest::newRow("grid has no roles") << "grid" << tagged(1, pv) << QStringList{"12/1/variable/reference/16400/pv"};
}

void TestDdUiObjects::typedReferences()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, attributes);
    QFETCH(QStringList, references);

    // The two zero bytes read as tag 0 with length 0, which ends the attribute list behind the
    // attributes under test.
    const QByteArray record = uiRecord(attributes + ddFixtureHex("00 00"));
    int end = 0;
    // The readable attributes are not needed here, so a null pointer is passed for them; the
    // ranges and the end are still filled in.
    const QList<UiAttributeRange> ranges = parseUiAttributeRanges(record, kind, nullptr, &end);
    // Many rows expect no references. Without this check they would also pass if the attributes
    // had not been recognised at all.
    QVERIFY(!ranges.isEmpty());
    // The record is cut at the end of its attributes, and the ranges tell the scan where each
    // value stops, so that an id cannot continue into the next attribute.
    QCOMPARE(refTexts(extractTypedUiRefs(record.left(end), referenceSymbols(), kind, ranges)), references);
}

void TestDdUiObjects::displayObjects()
{
    const DdFixtureFile file = displayFile();
    const QByteArray bytes = ddFixtureFileBytes(file);
    const QString path = writeFile("0A01.fm8", bytes);
    DdCatalog catalog;
    loadFile(catalog, path);

    // Compared in list order as well: the objects are expected in the order in which they stand in
    // the file.
    QStringList found;
    for (const DdUiObject& object : catalog.uiObjects())
        found.append(QStringLiteral("%1 %2 %3").arg(object.kind, object.name).arg(object.id));
    // Graphs and waveforms are no display objects of their own.
    QCOMPARE(found, QStringList({"axis pressure_axis 16500", "source pressure_source 16501",
                                 "chart pressure_chart 16502", "unit pressure_unit_rel 16503",
                                 "grid status_grid 16504", "image mode_image 16505"}));

    for (const DdUiObject& object : catalog.uiObjects()) {
        // The expected position is found by building the record's bytes again and searching for
        // them in the file, so the test does not depend on fixed offsets.
        const QByteArray record = ddFixtureObjectBytes(findObject(file, object.name.toLatin1()), false);
        QCOMPARE(object.recordOffset, int(bytes.indexOf(record)));
        QCOMPARE(object.revision, kRevision);
        QCOMPARE(object.fileName, QString("0A01.fm8"));
        // The declared length counts from the type byte; the attributes run four bytes further.
        const int declared = record.size() - 4;
        // A record normally ends with its attributes, 4 bytes beyond the declared length because
        // that length leaves out its own field. The grid's attributes stop earlier, so its record
        // ends at the declared length.
        QCOMPARE(object.recordLength, object.kind == "grid" ? declared : record.size());
    }

    const DdUiObject axis = uiObject(catalog, "pressure_axis");
    QCOMPARE(refTexts(axis.references),
             QStringList({"12/3/variable/minimum/16400/range_min", "12/4/variable/maximum/16401/range_max",
                          "12/6/variable/unit/16402/pv_unit"}));
    QStringList names;
    for (const DdUiAttribute& a : axis.attributes)
        names.append(a.name);
    // The test object names no identifier attribute; the fixture writer adds it to carry the
    // object's name. That is why a list built from four attributes comes back with five.
    QCOMPARE(names, QStringList({"label", "minimum", "maximum", "unit", "identifier"}));
    QCOMPARE(axis.attributes.at(0).valueHex, QString("03 00 05"));
    QCOMPARE(axis.attributes.at(0).offset, 14);
    QCOMPARE(axis.referencedIds, QList<uint>({16400, 16401, 16402}));
    QCOMPARE(axis.referencedNames, QStringList({"range_min", "range_max", "pv_unit"}));
    QVERIFY(axis.embeddedNames.isEmpty());  // only its own name stands in the record
    QVERIFY(axis.labelEn.isEmpty() && axis.labelZh.isEmpty());

    const DdUiObject source = uiObject(catalog, "pressure_source");
    QCOMPARE(refTexts(source.references),
             QStringList({"23/6/axis/y-axis/16500/pressure_axis", "27/7/variable/member/16403/pv",
                          "27/7/member/member/20000/"}));
    // The unresolved id 20000 stays in the id list but has no entry in the name list, so the two
    // lists cannot be paired by index.
    QCOMPARE(source.referencedIds, QList<uint>({16500, 16403, 20000}));
    QCOMPARE(source.referencedNames, QStringList({"pressure_axis", "pv"}));
    QCOMPARE(source.attributes.at(0).valueText, QString("line-type-code=3"));
    QCOMPARE(source.attributes.at(1).valueText, QString("false"));

    const DdUiObject chart = uiObject(catalog, "pressure_chart");
    QCOMPARE(refTexts(chart.references),
             QStringList({"12/2/variable/condition/16403/pv", "25/8/source/member/16501/pressure_source",
                          "21/8/chart/member/20000/"}));
    QStringList values;
    for (const DdUiAttribute& a : chart.attributes)
        values.append(a.name + "=" + a.valueText);
    // Tags whose value has no readable form keep an empty text instead of repeating the hex.
    QCOMPARE(values, QStringList({"label=", "condition=", "width=size-code=5", "type=chart-type-code=2",
                                  "cycle-time=100 ms", "members=", "identifier="}));
    // Names of two characters and repeated names are left out.
    QCOMPARE(chart.embeddedNames, QStringList({"pv_status"}));
    QCOMPARE(chart.labelEn, QString("Pressure trend"));
    QCOMPARE(chart.labelZh, QString("压力趋势"));

    const DdUiObject unit = uiObject(catalog, "pressure_unit_rel");
    QCOMPARE(refTexts(unit.references),
             QStringList({"12/0/variable/unit-selector/16402/pv_unit", "12/0/variable/affected-object/16403/pv",
                          "12/0/variable/affected-object/16404/sv"}));

    // The grid's attributes end 20 bytes before its declared length: those bytes become "data".
    const DdUiObject grid = uiObject(catalog, "status_grid");
    // The five tagged attributes (label, width, height, orientation, identifier) and the "data"
    // attribute made from the bytes behind them.
    QCOMPARE(grid.attributes.size(), 6);
    const DdUiAttribute data = grid.attributes.last();
    QCOMPARE(data.tag, 1);
    QCOMPARE(data.name, QString("data"));
    QCOMPARE(data.length, 20);
    // The "data" attribute has no tag or length bytes in the file, so its offset points at its
    // first value byte. The trailing block has 24 bytes, and the last 4 lie beyond the declared
    // length, which leaves 20.
    QCOMPARE(data.offset, grid.recordLength - 20);
    QCOMPARE(data.valueHex, hexBytes(gridTrailingBytes().left(20), 64));
    QVERIFY(data.valueText.isEmpty());
    QCOMPARE(grid.attributes.at(1).valueText, QString("size-code=2"));
    QCOMPARE(grid.attributes.at(2).valueText, QString("size-code=3"));
    QCOMPARE(grid.attributes.at(3).valueText, QString("encoded-value=4"));

    const DdUiObject image = uiObject(catalog, "mode_image");
    QCOMPARE(image.attributes.at(1).valueText,
             QString("mode_selector: 1->resource-5, 2->resource-6, default->resource-9"));
    QCOMPARE(refTexts(image.references), QStringList({"24/4/variable/selector/16405/mode_selector"}));
    QVERIFY(image.labelEn.isEmpty());
    QCOMPARE(image.labelZh, QString("模式"));
}

void TestDdUiObjects::valueTexts_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");

    // A size code is 0x34, the character '4', followed by the code. The value must be exactly two
    // bytes long: the rows with a third byte or another first byte give no text.
    QTest::newRow("chart width") << "chart" << 3 << ddFixtureHex("34 05") << "size-code=5";
    QTest::newRow("chart height") << "chart" << 4 << ddFixtureHex("34 0C") << "size-code=12";
    QTest::newRow("grid width") << "grid" << 3 << ddFixtureHex("34 02") << "size-code=2";
    QTest::newRow("size code of three bytes") << "chart" << 3 << ddFixtureHex("34 05 01") << "";
    QTest::newRow("size code without '4'") << "chart" << 3 << ddFixtureHex("35 05") << "";
    QTest::newRow("axis values stay raw") << "axis" << 3 << ddFixtureHex("34 05") << "";
    QTest::newRow("chart type") << "chart" << 5 << ddFixtureHex("33 02") << "chart-type-code=2";
    QTest::newRow("chart type without '3'") << "chart" << 5 << ddFixtureHex("34 02") << "";
    // A time is 0x16 followed by a base-128 number of milliseconds: 16 64 is 100 ms. The marker
    // may stand behind other bytes, and 81 00 in the next row is 128.
    QTest::newRow("cycle time") << "chart" << 7 << ddFixtureHex("16 64") << "100 ms";
    QTest::newRow("length behind other bytes") << "chart" << 6 << ddFixtureHex("01 02 16 81 00") << "128 ms";
    QTest::newRow("the first 0x16 counts") << "chart" << 7 << ddFixtureHex("16 05 16 64") << "5 ms";
    QTest::newRow("time without a number") << "chart" << 7 << ddFixtureHex("01 16") << "";
    QTest::newRow("time cut short") << "chart" << 7 << ddFixtureHex("16 81") << "";
    // The last byte of the value is the code, here 3, whatever stands before it. The grid row
    // below works the same way and reads 0xFF as unsigned 255.
    QTest::newRow("source line type") << "source" << 4 << ddFixtureHex("01 02 03") << "line-type-code=3";
    QTest::newRow("source emphasis off") << "source" << 5 << ddFixtureHex("01 16 00") << "false";
    QTest::newRow("source emphasis otherwise") << "source" << 5 << ddFixtureHex("16 01") << "";
    QTest::newRow("grid encoded value") << "grid" << 6 << ddFixtureHex("00 FF") << "encoded-value=255";
    // Each entry gives selector id, selector value and resource number. The selector is printed
    // once in front, by name if it has a symbol and otherwise by number, as the row with 20001
    // shows.
    QTest::newRow("selection map with default")
        << "image" << 4 << ddFixtureUiSelectionMap({{16405, 1, 5}, {16405, 2, 6}}, 9)
        << "mode_selector: 1->resource-5, 2->resource-6, default->resource-9";
    QTest::newRow("selection map: the last entry ends like a default")
        << "image" << 4 << ddFixtureUiSelectionMap({{16405, 1, 5}}) << "mode_selector: 1->resource-5, default->resource-5";
    QTest::newRow("selection map: unknown selector by number")
        << "image" << 4 << ddFixtureUiSelectionMap({{20001, 3, 7}}) << "20001: 3->resource-7, default->resource-7";
    // The first entry has 0x17 where the selector value's 0x16 belongs. It is skipped, the scan
    // goes on to the intact entry, and that one also supplies the default.
    QTest::newRow("selection map: broken entry passed over")
        << "image" << 4 << ddFixtureHex("D6 07 18 81 80 15 17 01 14 82 01 05") + ddFixtureUiSelectionMap({{16405, 2, 6}})
        << "mode_selector: 2->resource-6, default->resource-6";
    QTest::newRow("selection map of seven bytes") << "image" << 4 << ddFixtureHex("D6 07 18 81 80 15 16") << "";
    QTest::newRow("selection map without resource byte")
        << "image" << 4 << ddFixtureHex("D6 07 18 81 80 15 16 01 14 82 01") << "";
}

void TestDdUiObjects::valueTexts()
{
    QFETCH(QString, kind);
    QFETCH(int, tag);
    QFETCH(QByteArray, value);
    QFETCH(QString, text);

    DdFixtureFile file;
    file.objects = referencedVariables();
    // The attribute under test comes before the identifier that the fixture writer adds, so it is
    // the first one in the loaded object.
    file.objects.append(ddFixtureUiObject(kind, 16600, "ui_object", {attr(tag, value)}));
    const QString path = writeFile("value.fm8", ddFixtureFileBytes(file));
    DdCatalog catalog;
    loadFile(catalog, path);

    const DdUiObject object = uiObject(catalog, "ui_object");
    QCOMPARE(object.kind, kind);
    // Checked before at(0), because reading that index in an empty list stops the whole test
    // program instead of failing one row.
    QVERIFY(!object.attributes.isEmpty());
    QCOMPARE(object.attributes.at(0).tag, tag);
    QCOMPARE(object.attributes.at(0).valueText, text);
}

void TestDdUiObjects::recordEnd_data()
{
    QTest::addColumn<bool>("displayObjectFollows");
    QTest::addColumn<bool>("labelRead");
    QTest::newRow("next display object ends the record") << true << true;
    QTest::newRow("without one the record ends 512 bytes on") << false << false;
}

void TestDdUiObjects::recordEnd()
{
    QFETCH(bool, displayObjectFollows);
    QFETCH(bool, labelRead);

    // An axis whose length field claims only 10 bytes, with a 600-byte label.
    DdFixtureFile file;
    file.objects = referencedVariables();
    // With its tag and two length bytes the label takes 603 bytes, more than the 512 the reader
    // looks ahead when nothing else bounds the record. That difference separates the two rows.
    const DdFixtureObject axis =
        ddFixtureUiObject("axis", 16500, "short_axis", {attr(0, QByteArray(600, '\x05')), attr(3, ddFixtureUiReference(12, 16400))});
    file.objects.append(axis);
    if (displayObjectFollows)
        file.objects.append(ddFixtureUiObject("chart", 16501, "next_chart", {attr(3, ddFixtureUiSizeCode(1))}));
    // Present in both rows. In the row without a chart it shows that a variable does not end the
    // record the way a display object does.
    file.objects.append(variable(16410, "after"));
    QByteArray bytes = ddFixtureFileBytes(file);
    const QString path = writeFile(QStringLiteral("end_%1.fm8").arg(displayObjectFollows), bytes);

    DdCatalog catalog;
    // The symbols are read from the intact file, before the length field is patched below, so the
    // altered length affects loadUiObjects() alone.
    DdCatalogTestAccess::symbols(catalog) = embeddedSymbolsFromCompiledDd(path, kRevision);
    // Searched before the patch, since the record's bytes include the length field that is about
    // to change.
    const int start = int(bytes.indexOf(ddFixtureObjectBytes(axis, false)));
    QVERIFY(start > 0);
    // 10 is the smallest length accepted. It covers the rest of the head, so the declared record
    // ends at 4 + 10 = 14, where the attributes begin.
    bytes.replace(start, 4, ddFixtureBe32(10));
    writeFile(QStringLiteral("end_%1.fm8").arg(displayObjectFollows), bytes);
    DdCatalogTestAccess::loadUiObjects(catalog, path, kRevision);

    const DdUiObject object = uiObject(catalog, "short_axis");
    QCOMPARE(object.recordOffset, start);
    if (labelRead) {
        // Label, minimum and the identifier with the name. The next display object gives the
        // reader enough room to follow the attributes far beyond the declared length.
        QCOMPARE(object.attributes.size(), 3);
        QCOMPARE(object.attributes.at(0).length, 600);
        QCOMPARE(object.recordLength, ddFixtureObjectBytes(axis, false).size());
        QCOMPARE(refTexts(object.references), QStringList({"12/3/variable/minimum/16400/range_min"}));
    } else {
        QVERIFY(object.attributes.isEmpty());
        // The label does not fit into the 512 bytes, so the walk ends at the head and the length
        // falls back to the declared 14 bytes.
        QCOMPARE(object.recordLength, 14);
        QVERIFY(object.references.isEmpty());
    }
}

void TestDdUiObjects::falseHeadsAreSkipped()
{
    // The head bytes of the axis appear first inside a variable's attribute, once behind a length
    // beyond the file and once behind a length below 10.
    const QByteArray head = ddFixtureHex("17 00") + ddFixtureBe32(16500);
    DdFixtureVariable decoy;
    decoy.id = 16420;
    decoy.name = "decoy";
    // Each decoy puts four length bytes before the head, as a record would: FF FF FF FF reaches
    // beyond the file and 9 is one below the minimum of 10. The search has to go on after both.
    decoy.extraBeforeName = {attr(0x30, ddFixtureHex("FF FF FF FF") + head), attr(0x31, ddFixtureBe32(9) + head)};
    DdFixtureFile file;
    file.objects = referencedVariables();
    file.objects.append(ddFixtureVariableObject(decoy));
    const DdFixtureObject axis = ddFixtureUiObject("axis", 16500, "pressure_axis", {attr(3, ddFixtureUiReference(12, 16400))});
    file.objects.append(axis);
    const QByteArray bytes = ddFixtureFileBytes(file);
    const QString path = writeFile("false_heads.fm8", bytes);

    DdCatalog catalog;
    loadFile(catalog, path);
    // Makes sure the decoys really come before the axis record; otherwise the test would pass
    // without a false head having been met.
    QVERIFY(bytes.indexOf(head) < bytes.indexOf(ddFixtureObjectBytes(axis, false)));
    const DdUiObject object = uiObject(catalog, "pressure_axis");
    QCOMPARE(object.recordOffset, int(bytes.indexOf(ddFixtureObjectBytes(axis, false))));
    QCOMPARE(refTexts(object.references), QStringList({"12/3/variable/minimum/16400/range_min"}));
}

void TestDdUiObjects::revisionScope_data()
{
    QTest::addColumn<QString>("symbolRevision");
    QTest::addColumn<QString>("loadRevision");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("objectRevision");

    // Revisions are compared without regard to case, and the object takes the spelling given to
    // the load call, not the symbol's.
    QTest::newRow("same scope in other letters") << "0A/01" << "0a/01" << true << "0a/01";
    QTest::newRow("other scope") << "0B/01" << "0A/01" << false << "";
    // An empty revision on either side matches any other. The object then takes the one that is
    // known: that of the load call here, that of the symbol in the next row.
    QTest::newRow("symbol without revision") << "" << "0A/01" << true << "0A/01";
    QTest::newRow("load without revision") << "0B/01" << "" << true << "0B/01";
}

void TestDdUiObjects::revisionScope()
{
    QFETCH(QString, symbolRevision);
    QFETCH(QString, loadRevision);
    QFETCH(bool, taken);
    QFETCH(QString, objectRevision);

    DdFixtureFile file;
    file.objects.append(ddFixtureUiObject("chart", 16502, "trend", {attr(3, ddFixtureUiSizeCode(1))}));
    const QString path = writeFile("scope.fm8", ddFixtureFileBytes(file));

    DdCatalog catalog;
    // The same symbol twice gives one object.
    DdCatalogTestAccess::symbols(catalog) = {symbol("chart", "trend", 16502, symbolRevision),
                                             symbol("chart", "trend", 16502, symbolRevision)};
    DdCatalogTestAccess::loadUiObjects(catalog, path, loadRevision);
    QCOMPARE(catalog.uiObjects().size(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(catalog.uiObjects().at(0).revision, objectRevision);
}

void TestDdUiObjects::sameObjectInTwoFiles_data()
{
    QTest::addColumn<int>("firstLabelBytes");
    QTest::addColumn<int>("secondLabelBytes");
    QTest::addColumn<QString>("winner");
    // A label that is five bytes longer makes the whole record five bytes longer, as the two files
    // are otherwise built alike.
    QTest::newRow("longer first record stays") << 10 << 5 << "a.fm8";
    QTest::newRow("equal length: the later file") << 5 << 5 << "b.fm8";
    QTest::newRow("longer later record") << 5 << 10 << "b.fm8";
}

void TestDdUiObjects::sameObjectInTwoFiles()
{
    QFETCH(int, firstLabelBytes);
    QFETCH(int, secondLabelBytes);
    QFETCH(QString, winner);

    const auto fileWith = [](int labelBytes) {
        DdFixtureFile file;
        file.objects.append(ddFixtureUiObject("chart", 16502, "trend", {attr(0, QByteArray(labelBytes, '\x05'))}));
        // Another kind under the same name is an object of its own.
        file.objects.append(ddFixtureUiObject("axis", 16503, "trend", {attr(0, QByteArray(labelBytes, '\x05'))}));
        return ddFixtureFileBytes(file);
    };
    const QString first = writeFile("a.fm8", fileWith(firstLabelBytes));
    const QString second = writeFile("b.fm8", fileWith(secondLabelBytes));

    DdCatalog catalog;
    // The symbols of both files are in the catalog before either is loaded, so each load meets
    // every symbol twice and must still end up with one object per kind and name.
    DdCatalogTestAccess::symbols(catalog) = embeddedSymbolsFromCompiledDd(first, kRevision);
    DdCatalogTestAccess::symbols(catalog).append(embeddedSymbolsFromCompiledDd(second, kRevision));
    DdCatalogTestAccess::loadUiObjects(catalog, first, kRevision);
    DdCatalogTestAccess::loadUiObjects(catalog, second, kRevision);

    QCOMPARE(catalog.uiObjects().size(), 2);
    for (const DdUiObject& object : catalog.uiObjects()) {
        QCOMPARE(object.fileName, winner);
        // The attributes must come from the same file as the file name. This shows that the
        // winning record replaces the other as a whole and the two are not mixed.
        QCOMPARE(object.attributes.at(0).length, winner == "a.fm8" ? firstLabelBytes : secondLabelBytes);
    }
    // The position in the list comes from the first load, so the order stays chart, axis even when
    // the second file wins.
    QCOMPARE(catalog.uiObjects().at(0).kind, QString("chart"));
    QCOMPARE(catalog.uiObjects().at(1).kind, QString("axis"));
}

void TestDdUiObjects::truncatedFiles()
{
    // Every prefix of a file: records cut anywhere are read without leaving the bytes.
    const DdFixtureFile file = displayFile();
    const QByteArray bytes = ddFixtureFileBytes(file);
    const QString whole = writeFile("whole.fm8", bytes);
    DdCatalog reference;
    // Taken from the whole file and reused for each prefix. The loader therefore keeps searching
    // for all the objects even when the cut has removed part of the bytes.
    DdCatalogTestAccess::symbols(reference) = embeddedSymbolsFromCompiledDd(whole, kRevision);
    const QList<DdSymbol> symbols = reference.symbols();
    // Six variables and eight display objects, with graph and waveform among them.
    QCOMPARE(symbols.size(), 14);

    const QString path = writeFile("cut.fm8", bytes);
    // Counts down because the same file is shortened step by step; enlarging it again would fill
    // it with zero bytes instead of the old content. The last step, 0, loads an empty file.
    for (int size = bytes.size(); size >= 0; --size) {
        QVERIFY(QFile::resize(path, size));
        DdCatalog catalog;
        DdCatalogTestAccess::symbols(catalog) = symbols;
        DdCatalogTestAccess::loadUiObjects(catalog, path, kRevision);
        for (const DdUiObject& object : catalog.uiObjects()) {
            QVERIFY(object.recordOffset >= 0);
            // Widened to 64 bits before adding, so an offset and length that are both large cannot
            // overflow and slip past the check.
            QVERIFY(qint64(object.recordOffset) + object.recordLength <= size);
        }
        if (size == bytes.size())
            QCOMPARE(catalog.uiObjects().size(), 6);
    }
}

void TestDdUiObjects::unreadableFile()
{
    DdCatalog catalog;
    // A matching symbol is supplied, so the empty result comes from the missing file and not from
    // having nothing to look for.
    DdCatalogTestAccess::symbols(catalog) = {symbol("chart", "trend", 16502)};
    DdCatalogTestAccess::loadUiObjects(catalog, m_dir.filePath("missing.fm8"), kRevision);
    QVERIFY(catalog.uiObjects().isEmpty());
}

// Runs the tests on a core application without a display, which is enough because no widgets are
// created.
QTEST_GUILESS_MAIN(TestDdUiObjects)
#include "test_dd_ui_objects.moc"
