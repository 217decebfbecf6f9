// Records of compiled DD files never claim the same bytes: a record ends where the next record of
// its reader starts, whatever its length field or its reader's reach says, and symbols that lead
// to one record share it (the first takes it). Each reader keeps only what its records' own bytes
// hold.

#include "dd_catalog.h"
#include "dd_record_extents.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

const QString kRevision = QStringLiteral("01/01");

DdSymbol symbol(const QString& kind, const QString& name, uint id)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = kRevision;
    return s;
}

QByteArray head(quint8 type, quint32 id)
{
    return QByteArray(1, char(type)) + '\0' + ddFixtureBe32(id);
}

QByteArray namePattern(const QByteArray& name)
{
    return QByteArray(1, char(0x39)) + char(name.size() + 1) + name + '\0';
}

// Item references of the menu, edit display and block readers: a tag, then the id in two
// base-128 bytes.
QByteArray itemRefs(quint8 tag, const QList<quint32>& ids)
{
    QByteArray bytes;
    for (quint32 id : ids)
        bytes += char(tag) + ddFixtureBase128(id, 2);
    return bytes;
}

// A command item list: 0xCE, the byte count, the items, 0x00.
QByteArray commandItems(const QList<quint32>& ids)
{
    QList<DdFixtureCommandItem> items;
    for (quint32 id : ids)
        items.append({id, 0});
    const QByteArray list = ddFixtureCommandItemList(items);
    return QByteArray(1, char(0xCE)) + ddFixtureBase128(quint32(list.size())) + list;
}

QByteArray lengthField(qsizetype length)
{
    return ddFixtureBe32(quint32(length));
}

// One file of a reader's records, with the symbols the reader selects and the variables its
// records refer to.
struct ReaderFile
{
    QByteArray bytes;
    QList<DdSymbol> symbols;
};

// Two records, a then b, of which a's length field or reach covers b. Variables 101 to 103: a's own
// bytes refer to 101, b's to 102 and 103.
ReaderFile overlappingRecords(const QString& kind)
{
    ReaderFile file;
    file.symbols = {symbol("variable", "v101", 101), symbol("variable", "v102", 102), symbol("variable", "v103", 103)};
    const QByteArray padding(8, '\xEE');
    if (kind == QLatin1String("menu")) {
        // a's length field counts from its head to the end of b.
        const QByteArray b = head(0x03, 401) + namePattern("b") + itemRefs(0x0C, {102, 103});
        const QByteArray a = head(0x03, 400) + namePattern("a") + itemRefs(0x0C, {101});
        file.bytes = padding + lengthField(a.size() + 4 + b.size()) + a + lengthField(b.size()) + b;
        file.symbols += {symbol(kind, "a", 400), symbol(kind, "b", 401)};
    } else if (kind == QLatin1String("edit-display")) {
        // b's head stands before a's name, so that no head after a's name ends a.
        file.bytes = padding + head(0x04, 500) + itemRefs(0x04, {101}) + head(0x04, 501) + namePattern("a")
            + namePattern("b") + itemRefs(0x04, {102, 103});
        file.symbols += {symbol(kind, "a", 500), symbol(kind, "b", 501)};
    } else if (kind == QLatin1String("block")) {
        // A head of an unknown id with a small first byte does not end a, and hides b's head.
        file.bytes = padding + head(0x0C, 600) + itemRefs(0x0C, {101}) + head(0x0C, 1) + head(0x0C, 601)
            + itemRefs(0x0C, {102, 103});
        file.symbols += {symbol(kind, "a", 600), symbol(kind, "b", 601)};
    } else if (kind == QLatin1String("chart")) {
        // a: a condition referring to 101, then members whose value, like a's length field, runs
        // to the end of the file over b.
        const QByteArray bMembers = ddFixtureUiReference(12, 102) + ddFixtureUiReference(12, 103);
        const QByteArray b =
            head(21, 16601) + QByteArray(4, '\0') + char(8) + ddFixtureBase128(quint32(bMembers.size())) + bMembers;
        const QByteArray bRecord = lengthField(4 + b.size()) + b;
        const QByteArray condition = ddFixtureUiReference(12, 101);
        const QByteArray a = head(21, 16600) + QByteArray(4, '\0') + char(2)
            + ddFixtureBase128(quint32(condition.size())) + condition + char(8)
            + ddFixtureBase128(quint32(bRecord.size()));
        file.bytes = padding + lengthField(4 + a.size() + bRecord.size()) + a + bRecord;
        file.symbols += {symbol(kind, "a", 16600), symbol(kind, "b", 16601)};
    } else if (kind == QLatin1String("command")) {
        // a's length field runs to the end of the file over b's item list.
        const QByteArray b =
            head(0x02, 701) + ddFixtureHex("10 03 82 01 06") + namePattern("cb") + commandItems({102, 103});
        const QByteArray a = head(0x02, 700) + ddFixtureHex("10 03 82 01 05") + namePattern("ca") + commandItems({101});
        file.bytes = padding + lengthField(4 + a.size() + 4 + b.size()) + a + lengthField(4 + b.size()) + b;
        file.symbols += {symbol(kind, "ca", 700), symbol(kind, "cb", 701)};
    } else if (kind == QLatin1String("method")) {
        // a's inline body is declared to run to the end of the file over b's.
        const QByteArray bodyB = "{\nsend(102);\nsend(103);\n}" + QByteArray(1, '\0');
        const QByteArray b =
            head(0x05, 801) + namePattern("mb") + char(0x03) + ddFixtureBase128(quint32(bodyB.size())) + bodyB;
        const QByteArray bodyA = "{\nsend(101);\n";
        const QByteArray aHead = head(0x05, 800) + namePattern("ma") + char(0x03);
        file.bytes = padding + aHead + ddFixtureBase128(quint32(bodyA.size() + b.size()), 2) + bodyA + b;
        file.symbols += {symbol(kind, "ma", 800), symbol(kind, "mb", 801)};
    }
    return file;
}

// One record that two symbols of one id and different names lead to: the first in the symbol
// table, a, takes it.
ReaderFile recordOfTwoSymbols(const QString& kind)
{
    ReaderFile file;
    file.symbols = {symbol("variable", "v101", 101)};
    const QByteArray padding(8, '\xEE');
    if (kind == QLatin1String("menu") || kind == QLatin1String("edit-display")) {
        const quint8 type = kind == QLatin1String("menu") ? 0x03 : 0x04;
        const QByteArray record = head(type, 400) + namePattern("a") + namePattern("b") + itemRefs(0x0C, {101});
        file.bytes = padding + lengthField(record.size()) + record;
        file.symbols += {symbol(kind, "a", 400), symbol(kind, "b", 400)};
    } else if (kind == QLatin1String("block")) {
        file.bytes = padding + head(0x0C, 600) + itemRefs(0x0C, {101});
        file.symbols += {symbol(kind, "a", 600), symbol(kind, "b", 600)};
    } else if (kind == QLatin1String("chart")) {
        const QByteArray members = ddFixtureUiReference(12, 101);
        const QByteArray record = head(21, 16600) + QByteArray(4, '\0') + char(8)
            + ddFixtureBase128(quint32(members.size())) + members;
        file.bytes = padding + lengthField(4 + record.size()) + record;
        file.symbols += {symbol(kind, "a", 16600), symbol(kind, "b", 16600)};
    } else if (kind == QLatin1String("command")) {
        const QByteArray record = head(0x02, 700) + ddFixtureHex("10 03 82 01 05") + namePattern("ca")
            + namePattern("cb") + commandItems({101});
        file.bytes = padding + lengthField(4 + record.size()) + record;
        file.symbols += {symbol(kind, "ca", 700), symbol(kind, "cb", 700)};
    } else if (kind == QLatin1String("method")) {
        const QByteArray body = "{\nsend(101);\n}" + QByteArray(1, '\0');
        const QByteArray inlineBody = char(0x03) + ddFixtureBase128(quint32(body.size())) + body;
        file.bytes = padding + head(0x05, 800) + namePattern("ma") + inlineBody + namePattern("mb") + inlineBody;
        file.symbols += {symbol(kind, "ma", 800), symbol(kind, "mb", 800)};
    }
    return file;
}

// What each record of the kind keeps from its bytes, by record name: the ids it refers to.
QHash<QString, QList<uint>> keptIds(const DdCatalog& catalog, const QString& kind)
{
    QHash<QString, QList<uint>> kept;
    const QHash<QString, uint> variableIds{{"v101", 101}, {"v102", 102}, {"v103", 103}};
    if (kind == QLatin1String("menu")) {
        for (const DdMenu& menu : catalog.menus()) {
            QList<uint>& ids = kept[menu.name];
            for (const DdMenuItem& item : menu.items)
                ids.append(item.id);
        }
    } else if (kind == QLatin1String("edit-display")) {
        for (const DdEditDisplay& display : catalog.editDisplays()) {
            QList<uint>& ids = kept[display.name];
            for (const QString& member : display.memberNames)
                ids.append(variableIds.value(member));
        }
    } else if (kind == QLatin1String("block")) {
        for (const DdBlock& block : catalog.blocks()) {
            QList<uint>& ids = kept[block.name];
            for (const DdBlockItem& item : block.items)
                ids.append(item.id);
        }
    } else if (kind == QLatin1String("chart")) {
        for (const DdUiObject& object : catalog.uiObjects())
            kept.insert(object.name, object.referencedIds);
    } else if (kind == QLatin1String("command")) {
        for (const DdCommandTemplate& command : catalog.commandTemplates())
            kept.insert(command.name, command.requestItemIds + command.replyItemIds);
    } else if (kind == QLatin1String("method")) {
        for (const DdMethod& method : catalog.methods()) {
            QList<uint>& ids = kept[method.name];
            for (int number : method.commandNumbers)
                ids.append(uint(number));
        }
    }
    return kept;
}

void runReader(DdCatalog& catalog, const QString& kind, const QString& path)
{
    if (kind == QLatin1String("menu"))
        DdCatalogTestAccess::loadMenus(catalog, path, kRevision);
    else if (kind == QLatin1String("edit-display"))
        DdCatalogTestAccess::loadEditDisplays(catalog, path, kRevision);
    else if (kind == QLatin1String("block"))
        DdCatalogTestAccess::loadBlocks(catalog, path, kRevision);
    else if (kind == QLatin1String("chart"))
        DdCatalogTestAccess::loadUiObjects(catalog, path, kRevision);
    else if (kind == QLatin1String("command"))
        DdCatalogTestAccess::loadCommandTemplates(catalog, path, kRevision);
    else if (kind == QLatin1String("method"))
        DdCatalogTestAccess::loadMethods(catalog, path, kRevision);
}

}  // namespace

class TestDdRecordExtents : public QObject
{
    Q_OBJECT

private slots:
    void settle_data();
    void settle();
    void overlappingRecordsKeepTheirOwnBytes_data() { kinds(); }
    void overlappingRecordsKeepTheirOwnBytes();
    void symbolsOfOneRecordShareIt_data() { kinds(); }
    void symbolsOfOneRecordShareIt();

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    void kinds();
    QString write(const QByteArray& bytes);
    // What the reader of the kind keeps of the file, by record name.
    QHash<QString, QList<uint>> keptByReader(const QString& kind, const ReaderFile& file);
};

QString TestDdRecordExtents::write(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("f%1.fm8").arg(++m_files));
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestDdRecordExtents::settle_data()
{
    // Placements as "head:start" in placing order; per placement its limit, or -1 when it does
    // not keep its head. The file has 100 bytes.
    QTest::addColumn<QStringList>("placements");
    QTest::addColumn<QList<qsizetype>>("limits");

    QTest::newRow("none") << QStringList() << QList<qsizetype>();
    QTest::newRow("one record reaches the end") << QStringList{"10:6"} << QList<qsizetype>{100};
    QTest::newRow("placed out of order") << QStringList{"50:50", "10:6", "30:26"} << QList<qsizetype>{100, 26, 50};
    QTest::newRow("one head, the first placed keeps it")
        << QStringList{"40:36", "10:10", "40:40"} << QList<qsizetype>{100, 36, -1};
    QTest::newRow("a start before an earlier head")
        << QStringList{"20:20", "22:18", "60:56"} << QList<qsizetype>{18, 56, 100};
    QTest::newRow("a start below a later record's start cuts before it")
        << QStringList{"10:10", "30:30", "32:12"} << QList<qsizetype>{12, 12, 100};
}

void TestDdRecordExtents::settle()
{
    QFETCH(QStringList, placements);
    QFETCH(QList<qsizetype>, limits);

    DdRecordExtents extents;
    for (const QString& placement : placements)
        extents.place(placement.section(':', 0, 0).toLongLong(), placement.section(':', 1, 1).toLongLong());
    extents.settle(100);
    for (qsizetype k = 0; k < placements.size(); ++k) {
        QCOMPARE(extents.keeps(k), limits.at(k) >= 0);
        if (limits.at(k) >= 0)
            QCOMPARE(extents.limit(k), limits.at(k));
    }
}

// The kinds of records, with the names of the two records of each kind's files.
void TestDdRecordExtents::kinds()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("menu") << "menu" << "a" << "b";
    QTest::newRow("edit display") << "edit-display" << "a" << "b";
    QTest::newRow("block") << "block" << "a" << "b";
    QTest::newRow("chart") << "chart" << "a" << "b";
    QTest::newRow("command") << "command" << "ca" << "cb";
    QTest::newRow("inline METHOD") << "method" << "ma" << "mb";
}

QHash<QString, QList<uint>> TestDdRecordExtents::keptByReader(const QString& kind, const ReaderFile& file)
{
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = file.symbols;
    runReader(catalog, kind, write(file.bytes));
    return keptIds(catalog, kind);
}

void TestDdRecordExtents::overlappingRecordsKeepTheirOwnBytes()
{
    QFETCH(QString, kind);
    QFETCH(QString, first);
    QFETCH(QString, second);

    const QHash<QString, QList<uint>> kept = keptByReader(kind, overlappingRecords(kind));
    QCOMPARE(kept.size(), 2);
    // The first record keeps what stands before the second one starts, the second its own.
    QCOMPARE(kept.value(first), QList<uint>{101});
    QCOMPARE(kept.value(second), (QList<uint>{102, 103}));
}

void TestDdRecordExtents::symbolsOfOneRecordShareIt()
{
    QFETCH(QString, kind);
    QFETCH(QString, first);

    const QHash<QString, QList<uint>> kept = keptByReader(kind, recordOfTwoSymbols(kind));
    QCOMPARE(kept.keys(), QStringList{first});
    QCOMPARE(kept.value(first), QList<uint>{101});
}

QTEST_GUILESS_MAIN(TestDdRecordExtents)
#include "test_dd_record_extents.moc"
