// Object heads of compiled DD files found in one pass: the index agrees with a search of the whole
// file per head, and the block and display-object readers that use it take the records that search
// took, on the fixtures and on files made to mislead it (overlapping heads, heads inside other
// records, several symbols with one id, padding).

#include "dd_catalog.h"
#include "dd_object_heads.h"
#include "dd_ui_objects.h"
#include "hart_bytes.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"
#include "dd_reference_searches.h"
#include "dd_synthetic_package.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace dd_internal;

namespace {

using Placement = DdObjectHeadIndex::Placement;

const QString kRevision = QStringLiteral("0A/01");
constexpr quint32 kMinUiRecordLength = 10;
constexpr quint8 kBlockType = 0x0C;
constexpr quint8 kImageType = 0x1C;

QByteArray head(quint8 type, quint32 id)
{
    return QByteArray(1, char(type)) + '\0' + ddFixtureBe32(id);
}

qsizetype referenceSearch(const QByteArray& data, quint8 type, quint32 id, Placement placement)
{
    return placement == Placement::Anywhere
               ? ddReferenceFirstObjectHead(data, type, id)
               : ddReferenceFirstObjectHeadBehindLength(data, type, id, kMinUiRecordLength);
}

DdSymbol symbol(const QString& kind, const QByteArray& name, quint32 id)
{
    DdSymbol s;
    s.kind = kind;
    s.name = QString::fromLatin1(name);
    s.id = id;
    s.revision = kRevision;
    return s;
}

DdFixtureAttribute attr(int tag, const QByteArray& value)
{
    return DdFixtureAttribute::tagged(tag, value);
}

DdFixtureObject variable(quint32 id, const QByteArray& name)
{
    return ddFixtureObject(QStringLiteral("variable"), id, name);
}

DdFixtureObject block(const QByteArray& name, quint32 id, quint32 itemId)
{
    DdFixtureGroup g;
    g.name = name;
    g.id = id;
    g.items.append({0x0C, itemId, 3, {}});
    return ddFixtureBlockObject(g);
}

// A file of its symbols and bytes, for the readers.
struct MisleadingFile
{
    QByteArray bytes;
    QList<DdSymbol> symbols;
};

// Blocks whose heads mislead: a copy of a head inside a variable's attribute before the block,
// heads whose id bytes hold the head again, two block symbols of one id (one record, which the
// first takes), a block without a record, and padding before the records.
MisleadingFile misleadingBlocks()
{
    constexpr quint32 overlapping = 0x0C000C00;  // its head 0C 00 0C 00 0C 00 holds itself, shifted
    DdFixtureVariable decoy;
    decoy.id = 16420;
    decoy.name = "decoy";
    decoy.extraBeforeName = {attr(0x30, head(kBlockType, 600) + ddFixtureHex("0C 80 65"))};
    DdFixtureFile file;
    file.objects = {variable(101, "pv"), variable(102, "sv"), ddFixtureVariableObject(decoy)};
    file.objects.append(block("inside_a_variable", 600, 102));
    file.blocks.append(QByteArray(65536, '\0'));
    file.blocks.append(ddFixtureHex("0C 00") + head(kBlockType, overlapping) + ddFixtureHex("0C 80 66 EE EE"));
    file.objects.append(block("twin_a", 610, 101));
    file.blocks.append(ddFixtureObjectBytes(block("behind_padding", 630, 102)));

    MisleadingFile result;
    result.bytes = ddFixtureFileBytes(file);
    result.symbols = {symbol("variable", "pv", 101), symbol("variable", "sv", 102),
                      symbol("block", "inside_a_variable", 600), symbol("block", "twin_a", 610),
                      symbol("block", "twin_b", 610), symbol("block", "overlapping", overlapping),
                      symbol("block", "behind_padding", 630), symbol("block", "without_record", 620)};
    return result;
}

// Images and charts whose heads mislead: copies of a head inside a variable's attribute behind a
// length past the end, below 10 and one that fits (a record inside another that a search takes
// too); overlapping heads of which only the second stands behind a usable length; a chart and an
// image of one id, two charts of one id (one record, which the first takes), a chart without a
// record, padding, and records inside one another that all declare to end at the same place (each
// ends where the next starts).
MisleadingFile misleadingDisplayObjects()
{
    constexpr quint32 overlapping = 0x1C001C00;
    DdFixtureVariable decoy;
    decoy.id = 16420;
    decoy.name = "decoy";
    decoy.extraBeforeName = {attr(0x30, ddFixtureHex("FF FF FF FF") + head(kImageType, 16505)),
                             attr(0x31, ddFixtureBe32(9) + head(kImageType, 16505)),
                             attr(0x32, ddFixtureBe32(40) + head(21, 16521) + QByteArray(40, '\x01'))};
    DdFixtureFile file;
    file.objects = {variable(16400, "pv"), ddFixtureVariableObject(decoy)};
    file.objects.append(ddFixtureUiObject("image", 16505, "mode_image", {attr(1, ddFixtureHex("03 00 0B"))}));
    file.objects.append(ddFixtureUiObject("chart", 16520, "chart_a", {attr(0, ddFixtureHex("03 00 07"))}));
    file.objects.append(ddFixtureUiObject("image", 16520, "image_of_the_chart_id", {attr(1, ddFixtureHex("03 00 05"))}));
    file.objects.append(ddFixtureUiObject("chart", 16521, "inside_a_variable", {attr(8, ddFixtureUiReference(12, 16400))}));
    file.blocks.append(QByteArray(65536, '\0'));
    // Two head copies whose length fields read 0 and 7168 (00 00 1C 00): the second is taken.
    file.blocks.append(QByteArray(4, '\0') + head(kImageType, overlapping) + ddFixtureHex("1C 00")
                       + QByteArray(7200, '\0'));
    // Three bare axis records, each declared to end where the last one does, 100 bytes before the
    // next display record.
    for (quint32 k = 0; k < 3; ++k)
        file.blocks.append(ddFixtureBe32(14 * (3 - k)) + head(23, 16550 + k) + QByteArray(4, '\0'));
    file.blocks.append(QByteArray(100, '\xEE'));
    file.blocks.append(
        ddFixtureObjectBytes(ddFixtureUiObject("axis", 16530, "behind_padding", {attr(3, ddFixtureUiReference(12, 16400))})));

    MisleadingFile result;
    result.bytes = ddFixtureFileBytes(file);
    result.symbols = {symbol("variable", "pv", 16400), symbol("variable", "decoy", 16420),
                      symbol("image", "mode_image", 16505), symbol("chart", "chart_a", 16520),
                      symbol("chart", "chart_b", 16520), symbol("image", "image_of_the_chart_id", 16520),
                      symbol("chart", "inside_a_variable", 16521), symbol("image", "overlapping", overlapping),
                      symbol("axis", "behind_padding", 16530), symbol("chart", "without_record", 16540),
                      symbol("axis", "shared_end_a", 16550), symbol("axis", "shared_end_b", 16551),
                      symbol("axis", "shared_end_c", 16552)};
    return result;
}

// The blocks of the catalog by name, the display objects by kind and name.
QHash<QString, DdBlock> blocksByName(const DdCatalog& catalog)
{
    QHash<QString, DdBlock> blocks;
    for (const DdBlock& b : catalog.blocks())
        blocks.insert(b.name, b);
    return blocks;
}

QHash<QString, DdUiObject> uiObjectsByKindAndName(const DdCatalog& catalog)
{
    QHash<QString, DdUiObject> objects;
    for (const DdUiObject& o : catalog.uiObjects())
        objects.insert(o.kind + QLatin1Char('/') + o.name, o);
    return objects;
}

}  // namespace

class TestDdObjectHeads : public QObject
{
    Q_OBJECT

private slots:
    void firstHead_data();
    void firstHead();
    void agreesWithForwardSearch();
    void recordEndsAgreeWithAScanPerRecord();
    void readersTakeTheRecordsASearchTakes_data();
    void readersTakeTheRecordsASearchTakes();
    void varietyPackageRecords();

private:
    QTemporaryDir m_dir;
};

void TestDdObjectHeads::firstHead_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint8>("type");
    QTest::addColumn<quint32>("id");
    QTest::addColumn<bool>("behindLength");
    QTest::addColumn<qsizetype>("first");

    const QByteArray block = head(kBlockType, 600);
    const QByteArray image = head(kImageType, 16505);
    const QByteArray ten = ddFixtureBe32(10);
    QTest::newRow("first of two") << QByteArray("xx") + block + "y" + block << kBlockType << 600u << false << qsizetype(2);
    QTest::newRow("at the very start") << block << kBlockType << 600u << false << qsizetype(0);
    QTest::newRow("another type") << head(0x0D, 600) << kBlockType << 600u << false << qsizetype(-1);
    QTest::newRow("cut at the end") << block.left(5) << kBlockType << 600u << false << qsizetype(-1);
    QTest::newRow("overlapping copies of one head")
        << ddFixtureHex("EE 0C 00 0C 00 0C 00 0C 00") << kBlockType << 0x0C000C00u << false << qsizetype(1);
    QTest::newRow("behind a length of 10") << ten + image + QByteArray(4, '\0') << kImageType << 16505u << true
                                           << qsizetype(4);
    QTest::newRow("no room for a length field") << image + QByteArray(20, '\0') << kImageType << 16505u << true
                                                << qsizetype(-1);
    QTest::newRow("length below 10, then 10")
        << ddFixtureBe32(9) + image + ten + image << kImageType << 16505u << true << qsizetype(14);
    QTest::newRow("length up to the end") << ddFixtureBe32(20) + image + QByteArray(10, '\0') << kImageType << 16505u
                                          << true << qsizetype(4);
    QTest::newRow("length one past the end") << ddFixtureBe32(21) + image + QByteArray(10, '\0') << kImageType
                                             << 16505u << true << qsizetype(-1);
    // 00 00 00 00 1C 00 1C 00 1C 00 1C 00: copies at 4 (length 0) and 6 (length 00 00 1C 00).
    QTest::newRow("overlapping copies, the second behind a usable length")
        << QByteArray(4, '\0') + head(kImageType, 0x1C001C00) + ddFixtureHex("1C 00") + QByteArray(7200, '\0')
        << kImageType << 0x1C001C00u << true << qsizetype(6);
}

void TestDdObjectHeads::firstHead()
{
    QFETCH(QByteArray, data);
    QFETCH(quint8, type);
    QFETCH(quint32, id);
    QFETCH(bool, behindLength);
    QFETCH(qsizetype, first);

    const Placement placement = behindLength ? Placement::BehindLengthField : Placement::Anywhere;
    const DdObjectHeadIndex index(data, {{type, id}, {0x17, 5}}, placement, kMinUiRecordLength);
    QCOMPARE(index.first(type, id), first);
    QCOMPARE(referenceSearch(data, type, id, placement), first);
    // Heads that were not asked for are not kept.
    QCOMPARE(DdObjectHeadIndex(data, {{0x17, 5}}, placement, kMinUiRecordLength).first(type, id), qsizetype(-1));
}

// Random files of a few byte values, in which heads of the asked-for types overlap one another
// and the length fields before them, and heads asked for by the ids that stand in the file and by
// others: the index finds, for every head, what a search of the file finds.
void TestDdObjectHeads::agreesWithForwardSearch()
{
    QRandomGenerator random(20240716);
    const QByteArray alphabet = ddFixtureHex("00 0C 1C 17 0A 10 FF");
    const QList<quint8> types{kBlockType, kImageType, 0x17};
    for (int round = 0; round < 300; ++round) {
        QByteArray data(random.bounded(400), '\0');
        for (char& byte : data)
            byte = alphabet.at(random.bounded(int(alphabet.size())));
        QList<DdObjectHeadIndex::Head> heads;
        for (int k = 0; k < 40; ++k) {
            const quint8 type = types.at(random.bounded(int(types.size())));
            quint32 id = 0;
            if (k % 2 == 0 && data.size() >= 6) {
                id = be32(data, random.bounded(int(data.size()) - 3));
            } else {
                for (int b = 0; b < 4; ++b)
                    id = (id << 8) | quint8(alphabet.at(random.bounded(int(alphabet.size()))));
            }
            heads.append({type, id});
        }
        for (const Placement placement : {Placement::Anywhere, Placement::BehindLengthField}) {
            const DdObjectHeadIndex index(data, heads, placement, kMinUiRecordLength);
            for (const DdObjectHeadIndex::Head& h : std::as_const(heads)) {
                QCOMPARE(index.first(h.type, h.id), referenceSearch(data, h.type, h.id, placement));
            }
        }
    }
}

// Random files with record starts of display symbols (named and not, of a display kind and not,
// behind usable length fields and not) and many records whose declared ends fall near one another
// or together: one sweep over the file finds, for every record, the end that a scan behind that
// record alone finds.
void TestDdObjectHeads::recordEndsAgreeWithAScanPerRecord()
{
    QRandomGenerator random(20240717);
    QHash<uint, DdSymbol> symbolsById;
    for (const DdSymbol& s : {symbol("image", "mode_image", 0x100), symbol("chart", "trend", 0x101),
                              symbol("image", "", 0x102), symbol("variable", "pv", 0x103)})
        symbolsById.insert(s.id, s);
    const QList<quint32> ids{0x100, 0x101, 0x102, 0x103, 0x104};
    const QList<quint8> types{kImageType, 21, 23, 1};
    const QHash<uint, int> typeCodes = uiTypeCodesOfNamedSymbols(symbolsById);
    QCOMPARE(typeCodes, (QHash<uint, int>{{0x100, 28}, {0x101, 21}}));
    for (int round = 0; round < 200; ++round) {
        QByteArray data(random.bounded(12000), '\0');
        for (char& byte : data)
            byte = random.bounded(8) == 0 ? char(random.bounded(256)) : '\0';
        QList<qint64> planted;
        for (int k = random.bounded(40); k > 0 && data.size() > 20; --k) {
            const quint32 length = random.bounded(5) == 0 ? 9u : quint32(10 + random.bounded(600));
            const QByteArray start = ddFixtureBe32(length) + char(types.at(random.bounded(int(types.size())))) + '\0'
                + ddFixtureBe32(ids.at(random.bounded(int(ids.size()))));
            planted.append(random.bounded(int(data.size()) - 10));
            data.replace(planted.last(), start.size(), start);
        }
        // Declared ends anywhere, and right before, at and after the planted starts.
        QList<qint64> declaredEnds;
        for (int k = random.bounded(40); k > 0; --k)
            declaredEnds.append(random.bounded(int(data.size()) + 1));
        for (const qint64 position : std::as_const(planted)) {
            for (int k = random.bounded(3); k >= 0; --k)
                declaredEnds.append(qBound<qint64>(0, position - 3 + random.bounded(7), data.size()));
        }
        if (!declaredEnds.isEmpty())
            declaredEnds.append(declaredEnds.first());
        const QList<qint64> ends = uiRecordEnds(data, declaredEnds, typeCodes);
        QCOMPARE(ends.size(), declaredEnds.size());
        for (qsizetype k = 0; k < ends.size(); ++k)
            QCOMPARE(ends.at(k), ddReferenceUiRecordEnd(data, declaredEnds.at(k), symbolsById));
    }
}

void TestDdObjectHeads::readersTakeTheRecordsASearchTakes_data()
{
    QTest::addColumn<bool>("displayObjects");  // the file of display objects, else the one of blocks
    QTest::addColumn<int>("records");          // blocks and display objects read

    QTest::newRow("blocks") << false << 4;
    QTest::newRow("display objects") << true << 9;
}

void TestDdObjectHeads::readersTakeTheRecordsASearchTakes()
{
    QFETCH(bool, displayObjects);
    QFETCH(int, records);

    const MisleadingFile file = displayObjects ? misleadingDisplayObjects() : misleadingBlocks();
    const QByteArray& bytes = file.bytes;
    const QList<DdSymbol>& symbols = file.symbols;
    const QString path = m_dir.filePath(displayObjects ? QStringLiteral("displays.fm8") : QStringLiteral("blocks.fm8"));
    QVERIFY(writeDdFixtureBytes(path, bytes));
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    DdCatalogTestAccess::loadBlocks(catalog, path, kRevision);
    DdCatalogTestAccess::loadUiObjects(catalog, path, kRevision);
    QCOMPARE(catalog.blocks().size() + catalog.uiObjects().size(), qsizetype(records));

    QHash<uint, DdSymbol> symbolsById;
    for (const DdSymbol& s : std::as_const(symbols)) {
        if (!symbolsById.contains(s.id))
            symbolsById.insert(s.id, s);
    }
    // The head a search finds for each symbol; the first symbol of each head takes its record, and
    // every record ends no later than where the record of the next head starts (its length field
    // for a display record).
    QList<qsizetype> firstHeads;
    QHash<qsizetype, QString> takenBy;
    QList<qsizetype> starts;
    for (const DdSymbol& s : std::as_const(symbols)) {
        qsizetype first = -1;
        if (s.kind == QLatin1String("block"))
            first = ddReferenceFirstObjectHead(bytes, kBlockType, s.id);
        else if (uiObjectTypeTag(s.kind) >= 0)
            first = ddReferenceFirstObjectHeadBehindLength(bytes, quint8(uiObjectTypeTag(s.kind)), s.id,
                                                           kMinUiRecordLength);
        firstHeads.append(first);
        if (first >= 0 && !takenBy.contains(first)) {
            takenBy.insert(first, s.kind + QLatin1Char('/') + s.name);
            starts.append(displayObjects ? first - 4 : first);
        }
    }
    std::sort(starts.begin(), starts.end());
    const auto nextStart = [&](qint64 start) -> qint64 {
        const auto next = std::upper_bound(starts.cbegin(), starts.cend(), start);
        return next == starts.cend() ? bytes.size() : *next;
    };

    const QHash<QString, DdBlock> blocks = blocksByName(catalog);
    const QHash<QString, DdUiObject> objects = uiObjectsByKindAndName(catalog);
    for (qsizetype k = 0; k < symbols.size(); ++k) {
        const DdSymbol& s = symbols.at(k);
        const qsizetype first = firstHeads.at(k);
        const QString key = s.kind + QLatin1Char('/') + s.name;
        const bool takesIt = first >= 0 && takenBy.value(first) == key;
        if (s.kind == QLatin1String("block")) {
            QVERIFY2(blocks.contains(s.name) == takesIt, qPrintable(s.name));
            if (takesIt)
                QCOMPARE(blocks.value(s.name).recordOffset, int(first));
            continue;
        }
        if (uiObjectTypeTag(s.kind) < 0)
            continue;
        QVERIFY2(objects.contains(key) == takesIt, qPrintable(key));
        if (!takesIt)
            continue;
        // The record runs from its length field to the start of the next display record, and no
        // further than the next record the reader takes.
        const DdUiObject object = objects.value(key);
        const qint64 start = first - 4;
        const quint32 length = be32(bytes, start);
        const qint64 end = qMin(ddReferenceUiRecordEnd(bytes, start + length, symbolsById), nextStart(start));
        int attributeEnd = 0;
        parseUiAttributeRanges(bytes.mid(start, end - start), s.kind, nullptr, &attributeEnd);
        QCOMPARE(object.recordOffset, int(start));
        QCOMPARE(object.recordLength,
                 int(qMax<qint64>(qMin<qint64>(length, end - start), qMin<qint64>(attributeEnd, end - start))));
    }
}

// Every block and display object of the variety package, read through the whole load, stands
// where a search of its file for its head finds it.
void TestDdObjectHeads::varietyPackageRecords()
{
    const QString directory = m_dir.filePath(QStringLiteral("variety"));
    const DdFixturePackage package = ddSyntheticVarietyPackage();
    QVERIFY(writeDdFixturePackage(directory, package));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(directory, &error), qPrintable(error));
    QVERIFY(!catalog.blocks().isEmpty());
    QVERIFY(!catalog.uiObjects().isEmpty());

    QHash<QString, QByteArray> bytesByFile;
    for (const auto& [relativePath, content] : package.files)
        bytesByFile.insert(QFileInfo(relativePath).fileName(), content);
    for (const DdBlock& b : catalog.blocks()) {
        QVERIFY(bytesByFile.contains(b.fileName));
        QCOMPARE(b.recordOffset, int(ddReferenceFirstObjectHead(bytesByFile.value(b.fileName), kBlockType, b.id)));
    }
    for (const DdUiObject& o : catalog.uiObjects()) {
        QVERIFY(bytesByFile.contains(o.fileName));
        const qsizetype first = ddReferenceFirstObjectHeadBehindLength(
            bytesByFile.value(o.fileName), quint8(uiObjectTypeTag(o.kind)), o.id, kMinUiRecordLength);
        QCOMPARE(o.recordOffset, int(first - 4));
    }
}

QTEST_GUILESS_MAIN(TestDdObjectHeads)
#include "test_dd_object_heads.moc"
