// Command records of compiled DD files: numbers and operations, item lists with their masks,
// record bounds, and the completion of records through their delegate names.

#include "dd_catalog.h"
#include "dd_command_templates.h"
#include "dd_revision_keys.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace dd_internal;

using IdLists = QList<QList<uint>>;
using MaskLists = QList<QList<quint64>>;

// The tables below hold nested lists. These declarations make both types known to Qt's meta-type
// system, through which addColumn and QFETCH pass their values.
Q_DECLARE_METATYPE(IdLists)
Q_DECLARE_METATYPE(MaskLists)

namespace {

// Default revision of the symbols, shapes and reads below. A test passes another one when it needs
// a second scope, and "1/1" counts as the same scope as this spelling.
const QString kRevision = QStringLiteral("01/01");

DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision = kRevision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

DdShape shape(const QString& name, int id, const QString& revision = kRevision)
{
    DdShape s;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

// The catalog symbol that lets a fixture record be found. Its name and id are copied from the
// record because the reader needs both: symbolSelection() shows that a right name with a wrong id
// finds nothing, and that the kind has to be spelled "command" in lower case.
DdSymbol commandSymbol(const DdFixtureCommand& command, const QString& revision = kRevision)
{
    return symbol(QStringLiteral("command"), QString::fromLatin1(command.name), command.id, revision);
}

// A command with a name, an id and nothing else.
DdFixtureCommand command(const QByteArray& name, quint32 id)
{
    DdFixtureCommand c;
    c.name = name;
    c.id = id;
    return c;
}

// Items without masks, in the order given and with repeated ids kept. Tests that need a mask write
// the id and mask pairs out themselves.
QList<DdFixtureCommandItem> items(const QList<uint>& ids)
{
    QList<DdFixtureCommandItem> list;
    for (uint id : ids)
        list.append({id, 0});
    return list;
}

// The bytes of a command record whose name pattern stands `distance` bytes after its head; the
// record's own bytes are padded to get there.
QByteArray fileWithHeadDistance(int distance)
{
    // A name is stored as 39, a length byte, the characters and a zero. The length counts the
    // zero, so the 7 characters of read_pv give 08.
    const QByteArray pattern = QByteArray("\x39\x08", 2) + "read_pv" + QByteArray(1, '\0');
    // Builds the same record with a chosen amount of filler ahead of the name. With padding 0 no
    // filler attribute is added at all, so that build shows the natural distance from head to
    // name.
    const auto build = [&](int padding) {
        DdFixtureCommand c = command("read_pv", 1001);
        c.number = 1;
        c.itemLists = {items({150, 16385})};
        if (padding > 0)
            c.extraBeforeName.append(DdFixtureAttribute::raw(QByteArray(padding, '\xEE')));
        DdFixtureFile file;
        file.objects.append(ddFixtureCommandObject(c));
        return ddFixtureFileBytes(file);
    };
    // A head is 02 00 followed by the command id as four bytes. The explicit length 2 is needed
    // because the literal contains a zero byte, at which a plain C string would end.
    const QByteArray head = QByteArray("\x02\x00", 2) + ddFixtureBe32(1001);
    const QByteArray unpadded = build(0);
    const int natural = int(unpadded.indexOf(pattern) - unpadded.indexOf(head));
    // Filler can push the name away from the head but not bring it closer, so a distance below the
    // natural one cannot be built.
    Q_ASSERT(distance >= natural);
    QByteArray bytes = build(distance - natural);
    // Measures the result again: the target holds only if n bytes of filler moved the name by
    // exactly n bytes. Like the check above, this one is active only in builds where Q_ASSERT is
    // enabled.
    Q_ASSERT(bytes.indexOf(pattern) - bytes.indexOf(head) == distance);
    return bytes;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot X with a matching
// X_data runs once per row of that table. The tests share the directory and the file counter and
// nothing else: catalogs are local to a test or to read(), so one test does not see the records of
// another.
class TestDdCommandTemplates : public QObject
{
    Q_OBJECT

private slots:
    void itemBlocks_data();
    void itemBlocks();
    void operationFromNames_data();
    void operationFromNames();
    void displayNames();

    void numbers_data();
    void numbers();
    void nameLength_data();
    void nameLength();
    void headDistance_data();
    void headDistance();
    void headNearFileStart_data();
    void headNearFileStart();
    void declaredLength_data();
    void declaredLength();
    void singleBlockSide_data();
    void singleBlockSide();
    void requestAndReply();
    void blocksBeforeTheName();
    void recordReachesOverItemLists();
    void itemTexts();
    void symbolSelection();
    void delegateNameSearch_data();
    void delegateNameSearch();
    void unreadableFile();

    void delegateChain();
    void delegateChainRules_data();
    void delegateChainRules();
    void delegateLendsItsOwnItems();
    void delegateChainsAgreeWithAWalkPerRecord();
    void borrowersShareTheDelegatesTexts();

private:
    // Holds the files written by the tests and is removed, with its content, when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    // Number of files written so far, which is also the number in the name of the newest one.
    // requestAndReply() relies on that to work out the name of the file it has just written.
    int m_fileCount = 0;
    QString writeFile(const QByteArray& bytes);
    QString writeObjects(const QList<DdFixtureObject>& objects);
    // Reads one file with the given symbols and shapes.
    QList<DdCommandTemplate> read(const QString& path, const QList<DdSymbol>& symbols,
                                  const QList<DdShape>& shapes = {}, const QString& revision = kRevision);
};

// The counter is raised before it is used, so the first file is f1.fm8 and no later file replaces
// an earlier one. A failed write ends the run through qFatal, because QVERIFY returns without a
// value and so cannot be used in a function that returns a string.
QString TestDdCommandTemplates::writeFile(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("f%1.fm8").arg(++m_fileCount));
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString TestDdCommandTemplates::writeObjects(const QList<DdFixtureObject>& objects)
{
    DdFixtureFile file;
    file.objects = objects;
    return writeFile(ddFixtureFileBytes(file));
}

// Loads into a fresh catalog and returns the records as the loader left them.
// finalizeCommandTemplates is not called, so a delegate name is reported but nothing is borrowed
// through it; tests of the chains build their own catalog for that reason.
QList<DdCommandTemplate> TestDdCommandTemplates::read(const QString& path, const QList<DdSymbol>& symbols,
                                                      const QList<DdShape>& shapes, const QString& revision)
{
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    DdCatalogTestAccess::shapes(catalog) = shapes;
    DdCatalogTestAccess::loadCommandTemplates(catalog, path, revision);
    return catalog.commandTemplates();
}

// ---------------------------------------------------------------------------------------------
// File-local helpers
// ---------------------------------------------------------------------------------------------

void TestDdCommandTemplates::itemBlocks_data()
{
    // A block is CE, a length byte and its content. An item in it is 0C and an id written seven
    // bits per byte, where a set high bit means that another byte follows: 81 16 is 1 * 128 + 22 =
    // 150. A leading 03 announces a mask after the id, a leading 01 does not.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("from");
    QTest::addColumn<IdLists>("ids");
    QTest::addColumn<MaskLists>("masks");

    QTest::newRow("one item") << ddFixtureHex("CE 05 01 0C 81 16 00") << 0 << IdLists{{150}} << MaskLists{{0}};
    // Between the id 81 00 (128) and the next item's 01 0C lies exactly one byte, 30, which is
    // read as the mask of item 128.
    QTest::newRow("one-byte mask before the next item")
        << ddFixtureHex("CE 0A 03 0C 81 00 30 01 0C 81 01 00") << 0 << IdLists{{128, 129}} << MaskLists{{0x30, 0}};
    QTest::newRow("mask, then one more byte") << ddFixtureHex("CE 05 03 0C 81 00 30 00") << 0 << IdLists{{128}}
                                              << MaskLists{{0x30}};
    // The 30 is the last byte of the data here. Without a byte behind it, it is not taken as a
    // mask, and the item stays with mask 0.
    QTest::newRow("mask ending the block") << ddFixtureHex("CE 04 03 0C 81 00 30") << 0 << IdLists{{128}}
                                           << MaskLists{{0}};
    // The mask is coded like an id: 81 00 is 1 * 128 + 0 = 128. The last 00 is the byte that
    // follows the mask.
    QTest::newRow("two-byte mask") << ddFixtureHex("CE 07 03 0C 81 00 81 00 00") << 0 << IdLists{{128}}
                                   << MaskLists{{128}};
    // A mask has to fill its gap. 30 is complete after one byte, but two bytes lie between the id
    // and the closing one, so the value is dropped.
    QTest::newRow("one-byte mask in a two-byte gap") << ddFixtureHex("CE 06 03 0C 81 00 30 00 00") << 0 << IdLists{{128}}
                                                     << MaskLists{{0}};
    // The opposite mismatch: 81 has its high bit set and would need a second byte, but the next
    // byte, 01, already belongs to the following item. The mask is dropped, and item 129 is still
    // found.
    QTest::newRow("two-byte mask in a one-byte gap")
        << ddFixtureHex("CE 0A 03 0C 81 00 81 01 0C 81 01 00") << 0 << IdLists{{128, 129}} << MaskLists{{0, 0}};
    // 81 80 00 would be a complete three-byte number, yet masks are accepted with one or two bytes
    // only.
    QTest::newRow("three bytes are no mask") << ddFixtureHex("CE 08 03 0C 81 00 81 80 00 00") << 0 << IdLists{{128}}
                                             << MaskLists{{0}};
    // A byte with its high bit set just before 0C makes that 0C the last byte of a number: 82 0C
    // is 2 * 128 + 12 = 268. It therefore does not start an item.
    QTest::newRow("0C after 82 is no item") << ddFixtureHex("CE 05 82 0C 81 00 00") << 0 << IdLists{} << MaskLists{};
    // 63 is 99 and 64 is 100, the two sides of the smallest id that counts as an item.
    QTest::newRow("id 99 is no item, 100 is") << ddFixtureHex("CE 06 01 0C 63 01 0C 64 00") << 0 << IdLists{{100}}
                                              << MaskLists{{0}};
    QTest::newRow("item without 01 or 03 has no mask")
        << ddFixtureHex("CE 06 0C 81 00 30 00") << 0 << IdLists{{128}} << MaskLists{{0}};
    // Both entries for 128 are kept, and both carry 30. The 0F of the second entry does not
    // replace the mask found first, so a repeated id has the same mask at each of its positions.
    QTest::newRow("first mask of an id wins")
        << ddFixtureHex("CE 0C 03 0C 81 00 30 03 0C 81 00 0F 00") << 0 << IdLists{{128, 128}} << MaskLists{{0x30, 0x30}};
    // The first and the last block contain no item and leave no empty list behind. The position of
    // a list in the result is thus not the position of its block in the record, but ids and masks
    // still match index by index.
    QTest::newRow("blocks without items are left out")
        << ddFixtureHex("CE 02 11 00 CE 04 01 0C 81 17 00 CE 01 00") << 0 << IdLists{{151}} << MaskLists{{0}};
    QTest::newRow("two blocks") << ddFixtureHex("CE 04 01 0C 81 00 00 CE 06 03 0C 81 01 03 00") << 0
                                << IdLists{{128}, {129}} << MaskLists{{0}, {3}};
    // The first block takes up bytes 0 to 6, so 7 is the position of the second CE.
    QTest::newRow("from skips earlier blocks") << ddFixtureHex("CE 04 01 0C 81 00 00 CE 06 03 0C 81 01 03 00") << 7
                                               << IdLists{{129}} << MaskLists{{3}};
    // Starting at 1 skips the CE at 0. The search then goes on to the next CE, at 7, and does not
    // try to make sense of the rest of the first block.
    QTest::newRow("from inside a block") << ddFixtureHex("CE 04 01 0C 81 00 00 CE 06 03 0C 81 01 03 00") << 1
                                         << IdLists{{129}} << MaskLists{{3}};
    QTest::newRow("negative from") << ddFixtureHex("CE 04 01 0C 81 00 00") << -5 << IdLists{{128}} << MaskLists{{0}};
    // 81 announces another byte, but the data ends. The unfinished id yields no item, and without
    // items the block yields no list.
    QTest::newRow("id cut by the end") << ddFixtureHex("CE 03 01 0C 81") << 0 << IdLists{} << MaskLists{};
    QTest::newRow("nothing") << QByteArray() << 0 << IdLists{} << MaskLists{};
}

void TestDdCommandTemplates::itemBlocks()
{
    QFETCH(QByteArray, record);
    QFETCH(int, from);
    QFETCH(IdLists, ids);
    QFETCH(MaskLists, masks);

    MaskLists foundMasks{{99}};  // cleared by the call
    QCOMPARE(extractCeReferenceBlocks(record, from, &foundMasks), ids);
    QCOMPARE(foundMasks, masks);
}

void TestDdCommandTemplates::operationFromNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("operation");

    QTest::newRow("read_pv") << "read_pv" << "read";
    QTest::newRow("x_get_value") << "x_get_value" << "read";
    QTest::newRow("device_set_mode") << "device_set_mode" << "write";
    // "set" in the middle of a word does not count, and a name without a recognised token is an
    // action. The same holds for readout and settle.
    QTest::newRow("reset") << "reset" << "action";
    QTest::newRow("readout") << "readout" << "action";
    // The name has a token for reading and one for writing; reading wins.
    QTest::newRow("get_set_point") << "get_set_point" << "read";
    QTest::newRow("upper case") << "WRITE_TAG" << "write";
    // A token needs no underscore behind it when there is one in front: "_set" is enough, although
    // the word goes on as "settings".
    QTest::newRow("token inside a word after _") << "x_settings" << "write";
    QTest::newRow("word without _") << "settle" << "action";
}

void TestDdCommandTemplates::operationFromNames()
{
    QFETCH(QString, name);
    QFETCH(QString, operation);
    QCOMPARE(operationFromName(name), operation);
}

void TestDdCommandTemplates::displayNames()
{
    QHash<uint, DdSymbol> symbols;
    symbols.insert(16385, symbol("variable", "pressure_value", 16385));
    QHash<uint, DdShape> shapes;
    // Id 16385 exists as a symbol and as a shape. The first expectation below shows that the
    // symbol's name is used, and 16386 shows that the shape serves when there is no symbol.
    shapes.insert(16385, shape("shadowed", 16385));
    shapes.insert(16386, shape("pv_unit", 16386));

    QCOMPARE(variableDisplayName(16385, symbols, shapes), QString("pressure_value (16385)"));
    QCOMPARE(variableDisplayName(16386, symbols, shapes), QString("pv_unit (16386)"));
    // An id with neither symbol nor shape is shown as the bare number, without parentheses.
    QCOMPARE(variableDisplayName(150, symbols, shapes), QString("150"));

    QCOMPARE(operationFromCode(1), QString("read"));
    QCOMPARE(operationFromCode(2), QString("write"));
    QCOMPARE(operationFromCode(3), QString("action"));
    // 0 and 4 lie just outside the codes and give an empty text. That leaves room for the name to
    // decide, as in the row "code outside 1 to 3" of numbers_data().
    QVERIFY(operationFromCode(0).isEmpty());
    QVERIFY(operationFromCode(4).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Reading command records
// ---------------------------------------------------------------------------------------------

void TestDdCommandTemplates::numbers_data()
{
    // The first readable number before the name is the command number and the second is the
    // operation code; -1 stands for a value that was not found. Having a command number separates
    // "parsed" from "partial" in these rows, since the item list is the same in all of them.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("beforeName");
    QTest::addColumn<QByteArray>("afterName");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("operationCode");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("status");

    const QString parsed = "fm8 template parsed";
    const QString partial = "fm8 partial";
    QTest::newRow("number and write") << QByteArray("x_cmd") << ddFixtureHex("03 82 01 03 03 82 01 02") << QByteArray()
                                      << 3 << 2 << "write" << parsed;
    // 81 48 is 1 * 128 + 72 = 200. The wide form can stand in either place, so a number's role
    // comes from its position and not from its size: here 200 is first, and in the next row the
    // 200 that comes last is still the command number, with 3 as the code.
    QTest::newRow("wide number first") << QByteArray("x_cmd") << ddFixtureHex("04 82 02 81 48 03 82 01 01") << QByteArray()
                                       << 200 << 1 << "read" << parsed;
    QTest::newRow("wide number last") << QByteArray("x_cmd") << ddFixtureHex("03 82 01 03 04 82 02 81 48") << QByteArray()
                                      << 200 << 3 << "action" << parsed;
    // 80 06 has a leading byte that adds nothing: 0 * 128 + 6 = 6. With no second number the code
    // stays -1, and the write comes from "_set" in the name.
    QTest::newRow("wide number alone") << QByteArray("device_set_mode") << ddFixtureHex("04 82 02 80 06") << QByteArray()
                                       << 6 << -1 << "write" << parsed;
    QTest::newRow("number alone") << QByteArray("read_status") << ddFixtureHex("03 82 01 30") << QByteArray() << 48
                                  << -1 << "read" << parsed;
    QTest::newRow("third number unused") << QByteArray("x_cmd") << ddFixtureHex("03 82 01 06 03 82 01 01 03 82 01 02")
                                         << QByteArray() << 6 << 1 << "read" << parsed;
    // 7 is kept as the operation code although it names no operation. The operation then comes
    // from "get_" in the name.
    QTest::newRow("code outside 1 to 3") << QByteArray("get_value") << ddFixtureHex("03 82 01 09 03 82 01 07")
                                         << QByteArray() << 9 << 7 << "read" << parsed;
    // The first entry's value does not end within a readable length. It takes no place in the
    // count, so 4 is the command number and 1 the code, rather than the code and an unused third
    // number.
    QTest::newRow("unreadable number passed over")
        << QByteArray("x_cmd") << ddFixtureHex("03 82 01 FF FF FF FF 7F 03 82 01 04 03 82 01 01") << QByteArray() << 4
        << 1 << "read" << parsed;
    // Numbers behind the name are not looked at. The record has a 3 there and still reports no
    // command number.
    QTest::newRow("numbers after the name") << QByteArray("reset") << QByteArray() << ddFixtureHex("03 82 01 03")
                                            << -1 << -1 << "action" << partial;
    QTest::newRow("read_pv") << QByteArray("read_pv") << QByteArray() << QByteArray() << -1 << -1 << "read" << partial;
    QTest::newRow("x_get_value") << QByteArray("x_get_value") << QByteArray() << QByteArray() << -1 << -1 << "read"
                                 << partial;
    QTest::newRow("device_set_mode") << QByteArray("device_set_mode") << QByteArray() << QByteArray() << -1 << -1
                                     << "write" << partial;
    QTest::newRow("reset") << QByteArray("reset") << QByteArray() << QByteArray() << -1 << -1 << "action" << partial;
    QTest::newRow("readout") << QByteArray("readout") << QByteArray() << QByteArray() << -1 << -1 << "action" << partial;
    QTest::newRow("get_set_point") << QByteArray("get_set_point") << QByteArray() << QByteArray() << -1 << -1 << "read"
                                   << partial;
}

void TestDdCommandTemplates::numbers()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, beforeName);
    QFETCH(QByteArray, afterName);
    QFETCH(int, number);
    QFETCH(int, operationCode);
    QFETCH(QString, operation);
    QFETCH(QString, status);

    // No number is set on the fixture, so the numbers in the record are those of the row's raw
    // bytes. x_cmd has no token for reading or writing, and the rows that expect read or write
    // from it can get that from the code alone.
    DdFixtureCommand c = command(name, 1200);
    c.extraBeforeName.append(DdFixtureAttribute::raw(beforeName));
    c.extraAfterName.append(DdFixtureAttribute::raw(afterName));
    c.itemLists = {items({150, 16385})};
    const QList<DdCommandTemplate> templates = read(writeObjects({ddFixtureCommandObject(c)}), {commandSymbol(c)});

    QCOMPARE(templates.size(), 1);
    const DdCommandTemplate& t = templates.first();
    QCOMPARE(t.commandNumber, number);
    QCOMPARE(t.operationCode, operationCode);
    QCOMPARE(t.operation, operation);
    QCOMPARE(t.status, status);
    QCOMPARE(t.name, QString::fromLatin1(name));
    QCOMPARE(t.id, 1200u);
}

// The length byte counts the closing zero. 126 characters give 127, the largest value without the
// high bit; 127 characters give 128, which no longer fits that form.
void TestDdCommandTemplates::nameLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("found");

    QTest::newRow("1") << 1 << true;
    QTest::newRow("126") << 126 << true;
    QTest::newRow("127") << 127 << false;
}

void TestDdCommandTemplates::nameLength()
{
    QFETCH(int, length);
    QFETCH(bool, found);

    // The name pattern is written byte for byte (one length byte even for 127), so only the
    // length rule can refuse it.
    const QByteArray name(length, 'c');
    // The fixture's own name stays empty because the name is written by hand below. That keeps the
    // symbol's name to a single place in the file.
    DdFixtureCommand c = command(QByteArray(), 1300);
    c.number = 7;
    c.extraBeforeName.append(
        DdFixtureAttribute::raw(QByteArray("\x39", 1) + char(length + 1) + name + QByteArray(1, '\0')));
    c.itemLists = {items({150, 16385})};
    DdFixtureObject object = ddFixtureCommandObject(c);

    const QList<DdCommandTemplate> templates =
        read(writeObjects({object}), {symbol("command", QString::fromLatin1(name), 1300)});
    QCOMPARE(templates.size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(templates.first().commandNumber, 7);
        QCOMPARE(templates.first().replyItemIds, QList<uint>({150, 16385}));
    }
}

void TestDdCommandTemplates::headDistance_data()
{
    QTest::addColumn<int>("distance");
    QTest::addColumn<bool>("found");

    QTest::newRow("255") << 255 << true;
    QTest::newRow("256") << 256 << true;
    QTest::newRow("257") << 257 << false;
}

void TestDdCommandTemplates::headDistance()
{
    QFETCH(int, distance);
    QFETCH(bool, found);

    QByteArray bytes = fileWithHeadDistance(distance);
    // The same name again later, right behind a head of the same id: only the first occurrence
    // of a name counts.
    bytes.append(ddFixtureBe32(40) + QByteArray("\x02\x00", 2) + ddFixtureBe32(1001) + QByteArray(4, '\0')
                 + QByteArray("\x39\x08", 2) + "read_pv" + QByteArray(1, '\0') + QByteArray(20, '\0'));
    // The appended copy has its name just 10 bytes behind its head (2 + 4 for the head, then 4
    // zeros), so it would be accepted if it were tried. At 257 the result is nevertheless empty,
    // because the search for a name does not move on to a second occurrence.
    const QList<DdCommandTemplate> templates = read(writeFile(bytes), {symbol("command", "read_pv", 1001)});
    QCOMPARE(templates.size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(templates.first().commandNumber, 1);
        // A record starts at its length field, which occupies the four bytes before the head,
        // hence the 4 taken off the head's position.
        QCOMPARE(templates.first().recordOffset, int(bytes.indexOf(QByteArray("\x02\x00", 2) + ddFixtureBe32(1001))) - 4);
    }
}

void TestDdCommandTemplates::headNearFileStart_data()
{
    QTest::addColumn<int>("headOffset");
    QTest::addColumn<bool>("found");

    // Four bytes of length field must fit before the head. At offset 3 they would begin before the
    // file does, so the record is refused; at offset 4 it starts at byte 0.
    QTest::newRow("3") << 3 << false;
    QTest::newRow("4") << 4 << true;
}

void TestDdCommandTemplates::headNearFileStart()
{
    QFETCH(int, headOffset);
    QFETCH(bool, found);

    // Raw bytes: the head at the given offset, the length field (as far as it fits) before it.
    const QByteArray body = QByteArray("\x02\x00", 2) + ddFixtureBe32(1400) + ddFixtureHex("00 00 00 00 10 03 82 01 05")
        + QByteArray("\x39\x06", 2) + "reset" + QByteArray(1, '\0') + QByteArray(8, '\0');
    // The length field counts itself. The body has 31 bytes, so the field says 35.
    const QByteArray length = ddFixtureBe32(quint32(body.size() + 4));
    // Taking the bytes from the right drops the leading zero byte for offset 3 and keeps all four
    // for offset 4. The bytes that remain are the same in both rows; only the room before the head
    // differs.
    const QByteArray bytes = length.right(headOffset) + body;
    const QList<DdCommandTemplate> templates = read(writeFile(bytes), {symbol("command", "reset", 1400)});
    QCOMPARE(templates.size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(templates.first().recordOffset, 0);
        QCOMPARE(templates.first().commandNumber, 5);
    }
}

void TestDdCommandTemplates::declaredLength_data()
{
    QTest::addColumn<qint64>("declared");
    QTest::addColumn<bool>("found");

    QTest::newRow("0") << qint64(0) << false;
    // Read as a signed 32-bit number, 0x80000010 is negative.
    QTest::newRow("negative") << qint64(0x80000010) << false;
    // -1 and -2 are not lengths. They ask the test for the exact length of the record and for one
    // byte more, which are known only once the bytes are put together.
    QTest::newRow("up to the end") << qint64(-1) << true;
    QTest::newRow("one past the end") << qint64(-2) << false;
}

void TestDdCommandTemplates::declaredLength()
{
    QFETCH(qint64, declared);
    QFETCH(bool, found);

    const QByteArray body = QByteArray("\x02\x00", 2) + ddFixtureBe32(1400) + ddFixtureHex("00 00 00 00 10 03 82 01 05")
        + QByteArray("\x39\x06", 2) + "reset" + QByteArray(1, '\0');
    const QByteArray prefix = ddFixtureHex("EE EE EE EE");
    // The body has 23 bytes, so the whole record has 27. With the four bytes in front the file has
    // 31: a length of 27 ends exactly at its end, and 28 would reach one byte past it.
    const qint64 wholeRecord = 4 + body.size();
    const qint64 length = declared == -1 ? wholeRecord : declared == -2 ? wholeRecord + 1 : declared;
    const QByteArray bytes = prefix + ddFixtureBe32(quint32(length)) + body;
    const QList<DdCommandTemplate> templates = read(writeFile(bytes), {symbol("command", "reset", 1400)});
    QCOMPARE(templates.size(), found ? 1 : 0);
    if (found) {
        QCOMPARE(templates.first().recordOffset, 4);
        QCOMPARE(templates.first().recordLength, int(wholeRecord));
    }
}

// With a single item list the reader has to decide which side it belongs to. An id of 150 or 151
// makes it a reply, wherever it stands in the list. Without one, the list of a write is the
// request and that of a read or an action is the reply.
void TestDdCommandTemplates::singleBlockSide_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("operationCode");
    QTest::addColumn<QList<uint>>("ids");
    QTest::addColumn<bool>("isReply");

    QTest::newRow("write without markers: request") << QByteArray("x_cmd") << 2 << QList<uint>{16385, 16386} << false;
    QTest::newRow("read without markers: reply") << QByteArray("x_cmd") << 1 << QList<uint>{16385, 16386} << true;
    QTest::newRow("action without markers: reply") << QByteArray("x_cmd") << 3 << QList<uint>{16385} << true;
    QTest::newRow("write with 150: reply") << QByteArray("x_cmd") << 2 << QList<uint>{150, 16385} << true;
    QTest::newRow("write with 151: reply") << QByteArray("x_cmd") << 2 << QList<uint>{16385, 151} << true;
    // No operation code is stored here, so the write comes from the name. The choice of side
    // follows the resulting operation, not the code.
    QTest::newRow("write from the name: request") << QByteArray("write_tag") << -1 << QList<uint>{16385} << false;
}

void TestDdCommandTemplates::singleBlockSide()
{
    QFETCH(QByteArray, name);
    QFETCH(int, operationCode);
    QFETCH(QList<uint>, ids);
    QFETCH(bool, isReply);

    DdFixtureCommand c = command(name, 1500);
    c.number = 9;
    c.operationCode = operationCode;
    // One list, empty for now and filled by the loop, so that the record ends up with a single
    // block.
    c.itemLists = {{}};
    for (uint id : ids)
        c.itemLists[0].append({id, id == 16385 ? 0x30u : 0u});
    const QList<DdCommandTemplate> templates = read(writeObjects({ddFixtureCommandObject(c)}), {commandSymbol(c)});
    QCOMPARE(templates.size(), 1);
    const DdCommandTemplate& t = templates.first();
    // Item 16385 carries a mask and the others do not. A mask that was lost, or that landed on
    // another index or on the other side, would therefore show in the comparisons below.
    QList<quint64> masks;
    for (uint id : ids)
        masks.append(id == 16385 ? 0x30 : 0);
    QCOMPARE(isReply ? t.replyItemIds : t.requestItemIds, ids);
    QCOMPARE(isReply ? t.replyItemMasks : t.requestItemMasks, masks);
    QVERIFY((isReply ? t.requestItemIds : t.replyItemIds).isEmpty());
    QVERIFY((isReply ? t.requestItemMasks : t.replyItemMasks).isEmpty());
    QCOMPARE((isReply ? t.replyItemTexts : t.requestItemTexts).size(), ids.size());
}

// With several lists the first is the request and the last is the reply; a list between them is
// dropped, as 16387 shows. An id may stand on both sides, each time with its own mask, as 16385
// does.
void TestDdCommandTemplates::requestAndReply()
{
    DdFixtureCommand c = command("write_range", 1600);
    c.number = 35;
    c.operationCode = 2;
    c.itemLists = {
        {{16385, 0}, {16386, 0x0F}},
        {{16387, 0}},  // between request and reply: not used
        {{150, 0}, {151, 0}, {16385, 0}, {16388, 0x30}},
    };
    const QList<DdCommandTemplate> templates = read(writeObjects({ddFixtureCommandObject(c)}), {commandSymbol(c)});
    QCOMPARE(templates.size(), 1);
    const DdCommandTemplate& t = templates.first();
    QCOMPARE(t.requestItemIds, QList<uint>({16385, 16386}));
    QCOMPARE(t.requestItemMasks, QList<quint64>({0, 0x0F}));
    QCOMPARE(t.replyItemIds, QList<uint>({150, 151, 16385, 16388}));
    QCOMPARE(t.replyItemMasks, QList<quint64>({0, 0, 0, 0x30}));
    // The catalog has no symbol and no shape for these ids, so the texts are the bare numbers.
    QCOMPARE(t.requestItemTexts, QStringList({"16385", "16386"}));
    QCOMPARE(t.replyItemTexts, QStringList({"150", "151", "16385", "16388"}));
    QCOMPARE(t.operation, QString("write"));
    QCOMPARE(t.status, QString("fm8 template parsed"));
    QVERIFY(t.delegateName.isEmpty());
    QCOMPARE(t.revision, kRevision);
    // m_fileCount still names the file written for this test. Writing another file before this
    // line would make the expected name wrong.
    QCOMPARE(t.fileName, QFileInfo(m_dir.filePath(QStringLiteral("f%1.fm8").arg(m_fileCount))).fileName());
}

void TestDdCommandTemplates::blocksBeforeTheName()
{
    // Item lists before the name count only when none after the name holds a payload item.
    DdFixtureCommand before = command("read_a", 1700);
    before.number = 1;
    before.extraBeforeName.append(DdFixtureAttribute::tagged(0xCE, ddFixtureCommandItemList(items({16385}))));
    before.extraBeforeName.append(DdFixtureAttribute::tagged(0xCE, ddFixtureCommandItemList(items({150, 16386}))));
    // The list after the name has nothing but 150 and 151, which do not count as payload. That is
    // what brings the two earlier lists into play.
    before.itemLists = {items({150, 151})};

    DdFixtureCommand after = command("read_b", 1701);
    after.number = 2;
    after.extraBeforeName.append(DdFixtureAttribute::tagged(0xCE, ddFixtureCommandItemList(items({16385}))));
    after.itemLists = {items({150, 16387})};

    DdFixtureCommand onlyMarkers = command("read_c", 1702);
    onlyMarkers.number = 3;
    onlyMarkers.extraBeforeName.append(DdFixtureAttribute::tagged(0xCE, ddFixtureCommandItemList(items({150}))));
    onlyMarkers.itemLists = {items({151})};

    const QList<DdCommandTemplate> templates =
        read(writeObjects({ddFixtureCommandObject(before), ddFixtureCommandObject(after), ddFixtureCommandObject(onlyMarkers)}),
             {commandSymbol(before), commandSymbol(after), commandSymbol(onlyMarkers)});
    QCOMPARE(templates.size(), 3);
    // All three blocks of the record: the first is the request, the last the reply.
    QCOMPARE(templates.at(0).requestItemIds, QList<uint>({16385}));
    // The reply is the last of the three lists, {150, 151}. The middle one, {150, 16386}, is
    // dropped like any list between request and reply, even though it is the one with the payload
    // item.
    QCOMPARE(templates.at(0).replyItemIds, QList<uint>({150, 151}));
    // The list after the name holds a payload item: the one before the name is not used.
    QVERIFY(templates.at(1).requestItemIds.isEmpty());
    QCOMPARE(templates.at(1).replyItemIds, QList<uint>({150, 16387}));
    // No list anywhere holds a payload item: the lists after the name stay.
    QVERIFY(templates.at(2).requestItemIds.isEmpty());
    QCOMPARE(templates.at(2).replyItemIds, QList<uint>({151}));
}

void TestDdCommandTemplates::recordReachesOverItemLists()
{
    // The length field stops four bytes short of the last list; the record reaches to its end,
    // and the last item, inside those four bytes, is read.
    DdFixtureCommand c = command("read_pv", 1800);
    c.number = 1;
    c.itemLists = {items({16385}), items({150, 16386})};
    const DdFixtureObject object = ddFixtureCommandObject(c);
    const QByteArray record = ddFixtureObjectBytes(object, false);
    const QString path = writeObjects({object});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The position is looked up in the written file instead of being assumed. indexOf gives -1
    // when the bytes are not found, which the check below would catch.
    const int offset = int(file.readAll().indexOf(record));
    QVERIFY(offset > 0);

    const QList<DdCommandTemplate> templates = read(path, {commandSymbol(c)});
    QCOMPARE(templates.size(), 1);
    QCOMPARE(templates.first().recordOffset, offset);
    QCOMPARE(templates.first().recordLength, record.size());
    QCOMPARE(templates.first().replyItemIds, QList<uint>({150, 16386}));

    // A list whose byte count runs past the end of the file does not stretch the record.
    QByteArray bytes = ddFixtureHex("02 00 00 00 07 08 00 00 00 00 10 03 82 01 01 39 06") + "reset"
        + QByteArray(1, '\0') + ddFixtureHex("CE 7F 01 0C 81 00");
    // Has to come after the body is complete, because the field covers all of it and itself: 29 +
    // 4 = 33. The record length expected below is the same 33, untouched by the 127 that the list
    // claims.
    bytes.prepend(ddFixtureBe32(quint32(bytes.size() + 4)));
    const QList<DdCommandTemplate> cut = read(writeFile(bytes), {symbol("command", "reset", 0x708)});
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut.first().recordLength, int(bytes.size()));
    // The overlong list is still read as far as the data goes: 81 00 gives item 128.
    QCOMPARE(cut.first().replyItemIds, QList<uint>({128}));
}

void TestDdCommandTemplates::itemTexts()
{
    DdFixtureCommand c = command("read_pv", 1900);
    c.number = 1;
    c.itemLists = {items({16385, 16386, 16387, 16388})};
    // Each id tests one rule: 16385 has a symbol and a shape, 16386 has two symbols, 16387 has
    // only a shape, and the symbol of 16388 belongs to another scope.
    const QList<DdSymbol> symbols = {
        commandSymbol(c),
        symbol("variable", "pressure_value", 16385),
        symbol("variable", "first_wins", 16386),
        symbol("variable", "second", 16386),
        symbol("variable", "other_scope", 16388, "02/01"),
    };
    const QList<DdShape> shapes = {shape("shape_only", 16387), shape("shadowed", 16385), shape("other", 16388, "1/1")};
    const QList<DdCommandTemplate> templates = read(writeObjects({ddFixtureCommandObject(c)}), symbols, shapes);
    QCOMPARE(templates.size(), 1);
    // "1/1" and "01/01" are one revision scope; "02/01" is another.
    QCOMPARE(templates.first().replyItemTexts,
             QStringList({"pressure_value (16385)", "first_wins (16386)", "shape_only (16387)", "other (16388)"}));
}

void TestDdCommandTemplates::symbolSelection()
{
    DdFixtureCommand a = command("read_a", 2001);
    a.number = 1;
    DdFixtureCommand b = command("read_b", 2002);
    b.number = 2;
    const QString path = writeObjects({ddFixtureCommandObject(a), ddFixtureCommandObject(b)});
    const QList<DdSymbol> symbols = {
        commandSymbol(a),
        commandSymbol(a, "1/1"),          // same scope, same name and id: one record
        commandSymbol(b, "02/01"),        // another scope
        symbol("variable", "read_b", 2002),  // not a command
        symbol("Command", "read_b", 2002),   // the kind is exact
    };
    // Five symbols lead to one record. The record of read_b is in the file, but nothing in the
    // requested scope names it as a command.
    const QList<DdCommandTemplate> templates = read(path, symbols);
    QCOMPARE(templates.size(), 1);
    QCOMPARE(templates.first().name, QString("read_a"));
    QCOMPARE(templates.first().revision, kRevision);

    // Read under the other scope, only read_b is there.
    const QList<DdCommandTemplate> other = read(path, symbols, {}, "2/1");
    QCOMPARE(other.size(), 1);
    QCOMPARE(other.first().name, QString("read_b"));
    // The record carries the revision as it was passed to the loader, "2/1", and not in the
    // symbol's spelling, "02/01".
    QCOMPARE(other.first().revision, QString("2/1"));

    // A symbol whose id is not the record's: the head is not found.
    QVERIFY(read(path, {symbol("command", "read_a", 2002)}).isEmpty());
}

void TestDdCommandTemplates::delegateNameSearch_data()
{
    // A delegate is the first name ending in _cmd at or behind the first item list that follows
    // the command's own name. An empty text means that none was found.
    QTest::addColumn<QByteArray>("afterName");
    QTest::addColumn<QString>("delegate");

    // The same coding as the command's own name: 39, the length including the closing zero, the
    // characters, the zero.
    const auto pattern = [](const QByteArray& name) {
        return QByteArray("\x39", 1) + char(name.size() + 1) + name + QByteArray(1, '\0');
    };
    // The second list has 8 bytes of content, all of them the name: 39 06, the five characters of
    // x_cmd and a zero. A name inside a list counts as much as one behind it.
    QTest::newRow("in a list") << ddFixtureHex("CE 05 01 0C 81 16 00") + QByteArray("\xCE\x08", 2) + pattern("x_cmd")
                               << "x_cmd";
    // abc lacks the ending and is passed over. Of the two names that have it, the earlier one is
    // taken.
    QTest::newRow("first _cmd name") << ddFixtureHex("CE 01 00") + pattern("abc") + pattern("a_cmd") + pattern("b_cmd")
                                     << "a_cmd";
    QTest::newRow("case of _cmd") << ddFixtureHex("CE 01 00") + pattern("x_CMD") << "";
    // The list comes too late here: the search begins at the list and does not look back at the
    // name before it.
    QTest::newRow("before the first list") << pattern("x_cmd") + ddFixtureHex("CE 01 00") << "";
    QTest::newRow("shortest name") << ddFixtureHex("CE 01 00") + pattern("_cmd") << "_cmd";
    // 75 + 4 = 79 characters is the longest name accepted; the next row has one more.
    QTest::newRow("79 bytes") << ddFixtureHex("CE 01 00") + pattern(QByteArray(75, 'n') + "_cmd")
                              << QString(75, 'n') + "_cmd";
    QTest::newRow("80 bytes") << ddFixtureHex("CE 01 00") + pattern(QByteArray(76, 'n') + "_cmd") << "";
    QTest::newRow("no list") << pattern("x_cmd") << "";
}

void TestDdCommandTemplates::delegateNameSearch()
{
    QFETCH(QByteArray, afterName);
    QFETCH(QString, delegate);

    DdFixtureCommand c = command("read_pv", 2100);
    c.number = 3;
    c.extraAfterName.append(DdFixtureAttribute::raw(afterName));
    c.extraAfterName.append(DdFixtureAttribute::raw(QByteArray(8, '\0')));  // inside the length field
    const QList<DdCommandTemplate> templates = read(writeObjects({ddFixtureCommandObject(c)}), {commandSymbol(c)});
    QCOMPARE(templates.size(), 1);
    QCOMPARE(templates.first().delegateName, delegate);

    // A reply with a payload item needs no delegate.
    DdFixtureCommand complete = c;
    // The copy keeps the raw bytes with the delegate's name, so the name is still in the record.
    // It stays unused because the reply already has item 16385.
    complete.itemLists = {items({150, 16385})};
    const QList<DdCommandTemplate> withPayload =
        read(writeObjects({ddFixtureCommandObject(complete)}), {commandSymbol(complete)});
    QCOMPARE(withPayload.size(), 1);
    QVERIFY(withPayload.first().delegateName.isEmpty());
}

void TestDdCommandTemplates::unreadableFile()
{
    DdCatalog catalog;
    // The symbol would lead to a search if there were a file, so the empty result comes from the
    // file that is absent. writeFile() numbers its files and cannot produce this name.
    DdCatalogTestAccess::symbols(catalog) = {symbol("command", "read_pv", 1)};
    DdCatalogTestAccess::loadCommandTemplates(catalog, m_dir.filePath("absent.fm8"), kRevision);
    QVERIFY(catalog.commandTemplates().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Delegate chains
// ---------------------------------------------------------------------------------------------

void TestDdCommandTemplates::delegateChain()
{
    DdFixtureCommand target = command("x_cmd", 3001);
    target.number = 9;
    target.operationCode = 1;
    target.itemLists = {{{16385, 0}}, {{150, 0}, {151, 0}, {16386, 0x30}, {16387, 0}}};

    DdFixtureCommand borrower = command("read_x", 3002);
    borrower.itemLists = {items({150, 151})};
    borrower.delegateName = "x_cmd";

    // The target has to stand before the borrower. The borrower's record contains the text x_cmd
    // too, and the loader takes the first occurrence of a name in the file.
    const QString path = writeObjects({ddFixtureCommandObject(target), ddFixtureCommandObject(borrower)});
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {
        commandSymbol(target), commandSymbol(borrower), symbol("variable", "pv", 16386),
        symbol("variable", "pv_other_scope", 16387, "02/01"),
    };
    DdCatalogTestAccess::shapes(catalog) = {shape("pv_status", 16387)};
    DdCatalogTestAccess::loadCommandTemplates(catalog, path, kRevision);
    // State before completion: the delegate's name is known, but nothing has been borrowed and the
    // status is still partial.
    QCOMPARE(catalog.commandTemplates().size(), 2);
    QCOMPARE(catalog.commandTemplates().at(1).delegateName, QString("x_cmd"));
    QCOMPARE(catalog.commandTemplates().at(1).status, QString("fm8 partial"));

    DdCatalogTestAccess::finalizeCommandTemplates(catalog);
    const DdCommandTemplate t = catalog.commandTemplates().at(1);
    // The delegate's reply replaces the borrower's list as a whole, its 150 and 151 included, and
    // the masks come with it. The delegate's request item 16385 is not taken over.
    QCOMPARE(t.replyItemIds, QList<uint>({150, 151, 16386, 16387}));
    QCOMPARE(t.replyItemMasks, QList<quint64>({0, 0, 0x30, 0}));
    // 16387 gets its name from the shape, because its symbol belongs to another scope.
    QCOMPARE(t.replyItemTexts, QStringList({"150", "151", "pv (16386)", "pv_status (16387)"}));
    QCOMPARE(t.status, QString("fm8 template parsed (delegate chain)"));
    // Neither the request side (a read needs none) nor the number and operation change.
    QVERIFY(t.requestItemIds.isEmpty());
    // The status now says parsed although the command number is still missing: the borrowed reply
    // alone changed it.
    QCOMPARE(t.commandNumber, -1);
    QCOMPARE(t.operationCode, -1);
    QCOMPARE(t.operation, QString("read"));
    // The delegate itself stays as it was read.
    QCOMPARE(catalog.commandTemplates().at(0).status, QString("fm8 template parsed"));
}

void TestDdCommandTemplates::delegateChainRules_data()
{
    // Records are given as "name:operation:request ids:reply ids:delegate", read in this order;
    // the first is the one examined.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("replyIds");
    QTest::addColumn<QString>("requestIds");
    QTest::addColumn<QString>("status");

    const QString parsed = "fm8 template parsed";
    const QString chained = "fm8 template parsed (delegate chain)";
    // b_cmd has no payload on either side, so the walk goes on from b_cmd to c_cmd and takes the
    // reply there.
    QTest::newRow("through a record without items")
        << QStringList{"read_a:1::150:b_cmd", "b_cmd:1::150:c_cmd", "c_cmd:1::150 16385:"} << "150 16385" << ""
        << chained;
    // The walk goes from a_cmd to b_cmd and back and has to end without a result. The status is
    // "parsed" because each record in this table has a command number; "delegate chain" would mean
    // that something was borrowed.
    QTest::newRow("loop") << QStringList{"a_cmd:1::150:b_cmd", "b_cmd:1::151:a_cmd"} << "150" << "" << parsed;
    QTest::newRow("missing delegate") << QStringList{"read_a:1::150:b_cmd"} << "150" << "" << parsed;
    QTest::newRow("write takes the request")
        << QStringList{"write_a:2:::b_cmd", "b_cmd:2:16385 16386:150:"} << "" << "16385 16386" << chained;
    // The write has a request of its own, and a write does not look for a reply, so 16386 stays
    // with the delegate.
    QTest::newRow("write takes no reply")
        << QStringList{"write_a:2:16390:150:b_cmd", "b_cmd:2:16385:150 16386:"} << "150" << "16390" << parsed;
    // The delegate has payload only in its request, which a read does not take.
    QTest::newRow("read takes no request")
        << QStringList{"read_a:1::150:b_cmd", "b_cmd:1:16385:151:"} << "150" << "" << parsed;
    QTest::newRow("own payload needs nothing")
        << QStringList{"read_a:1::150 16388:b_cmd", "b_cmd:1::16385:"} << "150 16388" << "" << parsed;
    // b_cmd has payload in its request, and that ends the walk, although it is no use to a read.
    // The reply of c_cmd, which would fit, is not reached.
    QTest::newRow("first record with payload ends the chain")
        << QStringList{"read_a:1::150:b_cmd", "b_cmd:1:16385:150:c_cmd", "c_cmd:1::16386:"} << "150" << "" << parsed;
}

void TestDdCommandTemplates::delegateChainRules()
{
    QFETCH(QStringList, records);
    QFETCH(QString, replyIds);
    QFETCH(QString, requestIds);
    QFETCH(QString, status);

    // Empty fields have to give an empty list. Without SkipEmptyParts, splitting an empty text
    // gives one empty part, which would become id 0.
    const auto ids = [](const QString& text) {
        QList<uint> list;
        for (const QString& id : text.split(' ', Qt::SkipEmptyParts))
            list.append(id.toUInt());
        return list;
    };
    const auto idText = [](const QList<uint>& list) {
        QStringList parts;
        for (uint id : list)
            parts.append(QString::number(id));
        return parts.join(' ');
    };

    // One file per record, read in the given order: a name is found at its first occurrence,
    // so a record that names another must not stand before that one in the same file.
    QStringList paths;
    QList<DdSymbol> symbols;
    quint32 id = 4000;
    for (const QString& description : records) {
        const QStringList fields = description.split(':');
        DdFixtureCommand c = command(fields.at(0).toLatin1(), ++id);
        c.number = 5;
        c.operationCode = fields.at(1).toInt();
        // A side without ids adds no list with items. A record with an empty request and the reply
        // 150 is therefore read as a single list, which its 150 marks as the reply.
        c.itemLists = {items(ids(fields.at(2))), items(ids(fields.at(3)))};
        c.delegateName = fields.at(4).toLatin1();
        paths.append(writeObjects({ddFixtureCommandObject(c)}));
        symbols.append(commandSymbol(c));
    }
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = symbols;
    // The loads add up in one catalog: after the last one it has a record for each description,
    // which the next check confirms.
    for (const QString& path : paths)
        DdCatalogTestAccess::loadCommandTemplates(catalog, path, kRevision);
    QCOMPARE(catalog.commandTemplates().size(), records.size());
    DdCatalogTestAccess::finalizeCommandTemplates(catalog);

    const QString examined = records.first().section(':', 0, 0);
    for (const DdCommandTemplate& t : catalog.commandTemplates()) {
        // The record is picked by name, so the test does not depend on the order in which the
        // catalog keeps its records.
        if (t.name != examined)
            continue;
        QCOMPARE(idText(t.replyItemIds), replyIds);
        QCOMPARE(idText(t.requestItemIds), requestIds);
        QCOMPARE(t.replyItemMasks.size(), t.replyItemIds.size());
        QCOMPARE(t.requestItemTexts.size(), t.requestItemIds.size());
        QCOMPARE(t.status, status);
        // Ends the test after the examined record. QFAIL below is reached only when no record has
        // that name.
        return;
    }
    QFAIL("examined record not read");
}

void TestDdCommandTemplates::delegateLendsItsOwnItems()
{
    // c_cmd has both sides; the write b_cmd borrows its request from c_cmd; read_a names b_cmd.
    // read_a sees b_cmd as it was read (no items) and goes on to c_cmd for the reply, although
    // b_cmd holds a borrowed request by then.
    DdFixtureCommand c = command("c_cmd", 5001);
    c.number = 1;
    c.operationCode = 1;
    c.itemLists = {items({16385}), items({150, 16386})};
    DdFixtureCommand b = command("b_cmd", 5002);
    b.number = 2;
    b.operationCode = 2;
    b.itemLists = {items({151})};
    b.delegateName = "c_cmd";
    DdFixtureCommand a = command("read_a", 5003);
    a.number = 3;
    a.operationCode = 1;
    a.itemLists = {items({150})};
    a.delegateName = "b_cmd";

    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {commandSymbol(c), commandSymbol(b), commandSymbol(a)};
    DdCatalogTestAccess::loadCommandTemplates(
        catalog, writeObjects({ddFixtureCommandObject(c), ddFixtureCommandObject(b), ddFixtureCommandObject(a)}),
        kRevision);
    DdCatalogTestAccess::finalizeCommandTemplates(catalog);
    const QList<DdCommandTemplate> templates = catalog.commandTemplates();
    QCOMPARE(templates.size(), 3);
    QCOMPARE(templates.at(1).requestItemIds, QList<uint>({16385}));
    QCOMPARE(templates.at(1).replyItemIds, QList<uint>({151}));
    // The reply comes from c_cmd, past b_cmd. If the walk saw b_cmd with its borrowed request, it
    // would stop there, since payload on either side ends it, and read_a would be left with {150}.
    QCOMPARE(templates.at(2).replyItemIds, QList<uint>({150, 16386}));
    QCOMPARE(templates.at(2).status, QString("fm8 template parsed (delegate chain)"));

    // A delegate name is looked up in the record's own revision scope only.
    DdFixtureCommand namesC = a;
    namesC.delegateName = "c_cmd";
    DdCatalog scoped;
    // The same file is read once for each revision below. Each load accepts the symbol of its own
    // scope only, so c_cmd is known under "02/01" and read_a under the default revision.
    DdCatalogTestAccess::symbols(scoped) = {commandSymbol(c, "02/01"), commandSymbol(namesC)};
    const QString path = writeObjects({ddFixtureCommandObject(c), ddFixtureCommandObject(namesC)});
    DdCatalogTestAccess::loadCommandTemplates(scoped, path, "02/01");
    DdCatalogTestAccess::loadCommandTemplates(scoped, path, kRevision);
    DdCatalogTestAccess::finalizeCommandTemplates(scoped);
    QCOMPARE(scoped.commandTemplates().size(), 2);
    QCOMPARE(scoped.commandTemplates().at(1).replyItemIds, QList<uint>({150}));
}

namespace {

// The completion through delegate names as first written: every record walks its own chain, so a
// chain shared by many records is walked once per record. It defines the answer.
void completeByWalkingEveryChain(QList<DdCommandTemplate>* templates, const QList<DdSymbol>& symbols)
{
    // 150 and 151 do not count as payload. A side with nothing else is treated like an empty one.
    const auto holdsPayload = [](const QList<uint>& ids) {
        return std::any_of(ids.cbegin(), ids.cend(), [](uint id) { return id != 150 && id != 151; });
    };
    // Copies of the records as they were read. The loop below changes the originals, and looking
    // at those would let a borrowed list pass for an own one. Of two records with the same
    // revision and name, the later replaces the earlier.
    QHash<QString, DdCommandTemplate> byName;
    for (const DdCommandTemplate& record : std::as_const(*templates))
        byName.insert(revisionNameKey(record.revision, record.name), record);
    QHash<QString, DdSymbol> symbolsByKey;
    for (const DdSymbol& symbol : symbols)
        symbolsByKey.insert(revisionIdKey(symbol.revision, symbol.id), symbol);
    // Names come from symbols alone. That is enough here because the test that calls this function
    // gives its catalog no shapes.
    const auto textsFor = [&](const QString& revision, const QList<uint>& ids) {
        QStringList texts;
        for (uint id : ids) {
            const auto symbol = symbolsByKey.constFind(revisionIdKey(revision, id));
            texts.append(symbol != symbolsByKey.cend() ? QStringLiteral("%1 (%2)").arg(symbol->name).arg(id)
                                                       : QString::number(id));
        }
        return texts;
    };
    for (DdCommandTemplate& t : *templates) {
        const bool isWrite = t.operation == QLatin1String("write");
        // The operation decides which side may be filled: a write needs a request, anything else a
        // reply. A record therefore borrows one side at most.
        const bool needReply = !holdsPayload(t.replyItemIds) && !isWrite;
        const bool needRequest = !holdsPayload(t.requestItemIds) && isWrite;
        if (t.delegateName.isEmpty())
            continue;
        const DdCommandTemplate* delegate = nullptr;
        // Keys already looked at on this walk. Without them a loop such as a to b to a would not
        // end.
        QSet<QString> visited;
        QString current = t.delegateName;
        for (;;) {
            const QString key = revisionNameKey(t.revision, current);
            const auto found = byName.constFind(key);
            if (found == byName.constEnd())
                break;
            visited.insert(key);
            // Payload on either side ends the walk, even when it is not the side that t needs. The
            // pointer stays valid because the hash is not changed after it was filled.
            if (holdsPayload(found->replyItemIds) || holdsPayload(found->requestItemIds)) {
                delegate = &found.value();
                break;
            }
            current = found->delegateName;
            // Two more ways for the walk to end without a delegate: the chain stops, or its next
            // name was visited before. The third is a name without a record in this revision,
            // checked above.
            if (current.isEmpty() || visited.contains(revisionNameKey(t.revision, current)))
                break;
        }
        if (!delegate)
            continue;
        bool taken = false;
        if (needReply && holdsPayload(delegate->replyItemIds)) {
            t.replyItemIds = delegate->replyItemIds;
            t.replyItemMasks = delegate->replyItemMasks;
            t.replyItemTexts = textsFor(t.revision, t.replyItemIds);
            taken = true;
        }
        if (needRequest && holdsPayload(delegate->requestItemIds)) {
            t.requestItemIds = delegate->requestItemIds;
            t.requestItemMasks = delegate->requestItemMasks;
            t.requestItemTexts = textsFor(t.revision, t.requestItemIds);
            taken = true;
        }
        // Set only when a list was taken over. Finding a delegate that has nothing for the needed
        // side leaves the status as it was.
        if (taken)
            t.status = QStringLiteral("fm8 template parsed (delegate chain)");
    }
}

}  // namespace

// Random records naming one another as delegates (chains, loops, names shared by two records or
// by two revisions, missing names): every record gets what a walk of its own chain gives it, also
// when its chain runs into one that an earlier record walked already.
void TestDdCommandTemplates::delegateChainsAgreeWithAWalkPerRecord()
{
    // The fixed seed makes each run build the same records, so a failure can be repeated.
    QRandomGenerator random(20240613);
    const QStringList revisions{kRevision, QStringLiteral("01/02")};
    QList<DdSymbol> symbols;
    // Names exist for 16385 to 16394, while the items drawn below go up to 16396. The last two ids
    // test the text of an id without a name.
    for (uint id = 16385; id < 16395; ++id)
        symbols.append(symbol(QStringLiteral("variable"), QStringLiteral("v%1").arg(id), id));
    for (int round = 0; round < 200; ++round) {
        QList<DdCommandTemplate> templates;
        // Between 2 and 25 records.
        const int count = 2 + random.bounded(24);
        for (int i = 0; i < count; ++i) {
            DdCommandTemplate t;
            // With count records and count possible names, some names are likely to be drawn twice
            // and others not at all. That produces the shared names and, together with the
            // delegates drawn below, names that lead nowhere.
            t.name = QStringLiteral("c%1").arg(random.bounded(count));
            t.id = uint(3000 + i);
            t.revision = revisions.at(random.bounded(4) == 0 ? 1 : 0);
            t.operation = random.bounded(2) == 0 ? QStringLiteral("read") : QStringLiteral("write");
            // The reply begins with 150 alone, which is no payload; one record in four, on
            // average, gets a payload item in addition. Most reads thus have something to borrow.
            // The texts stay empty, so a text list appears only where completion makes one.
            t.replyItemIds = {150};
            t.requestItemIds = {};
            if (random.bounded(4) == 0)
                t.replyItemIds.append(uint(16385 + random.bounded(12)));
            if (random.bounded(5) == 0)
                t.requestItemIds.append(uint(16385 + random.bounded(12)));
            // Reply masks count from 0 and request masks from 8, so masks taken from the wrong
            // side or position do not match.
            for (int k = 0; k < t.replyItemIds.size(); ++k)
                t.replyItemMasks.append(quint64(k));
            for (int k = 0; k < t.requestItemIds.size(); ++k)
                t.requestItemMasks.append(quint64(k + 8));
            // Below count it is a name from the same range as the records' own, so a record can
            // also name itself. count itself means no delegate, and count + 1 a name that no
            // record has.
            const int delegate = random.bounded(count + 2);
            t.delegateName = delegate < count ? QStringLiteral("c%1").arg(delegate)
                             : delegate == count ? QString() : QStringLiteral("missing");
            t.status = QStringLiteral("fm8 partial");
            templates.append(t);
        }
        // The expected result is worked out on a copy taken before completion, so both ways start
        // from the same records.
        QList<DdCommandTemplate> expected = templates;
        completeByWalkingEveryChain(&expected, symbols);

        DdCatalog catalog;
        DdCatalogTestAccess::symbols(catalog) = symbols;
        // The records are placed in the catalog directly, with no file involved. This is what
        // allows several of them to share a name, which the reader would not find twice in one
        // file.
        DdCatalogTestAccess::commandTemplates(catalog) = templates;
        DdCatalogTestAccess::finalizeCommandTemplates(catalog);
        const QList<DdCommandTemplate> completed = catalog.commandTemplates();
        QCOMPARE(completed.size(), expected.size());
        for (int i = 0; i < completed.size(); ++i) {
            QCOMPARE(completed.at(i).replyItemIds, expected.at(i).replyItemIds);
            QCOMPARE(completed.at(i).replyItemMasks, expected.at(i).replyItemMasks);
            QCOMPARE(completed.at(i).replyItemTexts, expected.at(i).replyItemTexts);
            QCOMPARE(completed.at(i).requestItemIds, expected.at(i).requestItemIds);
            QCOMPARE(completed.at(i).requestItemMasks, expected.at(i).requestItemMasks);
            QCOMPARE(completed.at(i).requestItemTexts, expected.at(i).requestItemTexts);
            QCOMPARE(completed.at(i).status, expected.at(i).status);
        }
    }
}

// Records that borrow one delegate's items share its ids, masks and texts: the texts are made once
// per revision and counted once on the load budget, however many records borrow them.
void TestDdCommandTemplates::borrowersShareTheDelegatesTexts()
{
    const auto catalogOfBorrowers = [this](int borrowers) {
        DdFixtureCommand lender = command("shared_cmd", 3000);
        lender.number = 3;
        lender.operationCode = 1;
        // The three payload ids cover the three kinds of text: 16385 gets its name from a symbol,
        // 16386 from a shape, and 16387 has none.
        lender.itemLists = {items({150, 16385, 16386, 16387})};
        // The lender comes first in the file because each borrower's record contains its name, and
        // the first occurrence is the one that is tried.
        QList<DdFixtureObject> objects{ddFixtureCommandObject(lender)};
        QList<DdSymbol> symbols{commandSymbol(lender), symbol("variable", "pv", 16385)};
        for (int i = 0; i < borrowers; ++i) {
            // read_1 is not mistaken for the start of read_10, because a stored name includes its
            // length and its closing zero. The borrowers have no item list of their own, so the
            // whole reply has to be borrowed.
            DdFixtureCommand borrower = command("read_" + QByteArray::number(i), quint32(4000 + i));
            borrower.operationCode = 1;
            borrower.delegateName = "shared_cmd";
            objects.append(ddFixtureCommandObject(borrower));
            symbols.append(commandSymbol(borrower));
        }
        auto catalog = std::make_unique<DdCatalog>();
        DdCatalogTestAccess::symbols(*catalog) = symbols;
        DdCatalogTestAccess::shapes(*catalog) = {shape("sv", 16386)};
        DdCatalogTestAccess::loadCommandTemplates(*catalog, writeObjects(objects), kRevision);
        // Started after loading and before completion, so the bytes compared at the end are those
        // that completion keeps.
        DdCatalogTestAccess::loadBudget(*catalog).start(0);
        DdCatalogTestAccess::finalizeCommandTemplates(*catalog);
        return catalog;
    };
    const auto few = catalogOfBorrowers(10);
    const auto many = catalogOfBorrowers(40);
    const QList<DdCommandTemplate> templates = many->commandTemplates();
    // 40 borrowers and the lender, which stands at index 0 and is left out of the loop below.
    QCOMPARE(templates.size(), 41);
    const QStringList texts{"150", "pv (16385)", "sv (16386)", "16387"};
    for (int i = 1; i < templates.size(); ++i) {
        const DdCommandTemplate& t = templates.at(i);
        QCOMPARE(t.replyItemTexts, texts);
        // Equal content is not enough here: equal data pointers show that the lists share one
        // buffer. Ids are compared with the lender's own list and texts with those of the first
        // borrower. Reading through const references and constData() does not detach the lists,
        // which would give them buffers of their own.
        QCOMPARE(t.replyItemTexts.constData(), templates.at(1).replyItemTexts.constData());
        QCOMPARE(t.replyItemIds.constData(), templates.at(0).replyItemIds.constData());
        QCOMPARE(t.status, QString("fm8 template parsed (delegate chain)"));
    }
    // 10 and 40 borrowers cost the same: one text list. If the texts were counted per borrower,
    // the second figure would be four times the first.
    QCOMPARE(DdCatalogTestAccess::loadBudget(*few).keptBytes(), DdLoadBudget::textListBytes(texts));
    QCOMPARE(DdCatalogTestAccess::loadBudget(*many).keptBytes(), DdLoadBudget::textListBytes(texts));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDdCommandTemplates)
#include "test_dd_command_templates.moc"
