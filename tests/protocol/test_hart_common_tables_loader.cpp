// Loading the Common Tables documents: code texts, device types, unit tables and errata merging,
// over small documents written to a temporary directory.

#include "hart_common_tables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Writes the documents (a null array means "no such file") and loads them.
CommonTablesRegistry loadDocuments(const QByteArray& mainDocument, const QByteArray& errataDocument)
{
    // The directory and its files are deleted when this function returns, so the loader must have
    // read everything by then.
    QTemporaryDir directory;
    const QString mainPath = directory.filePath(QStringLiteral("main.json"));
    const QString errataPath = directory.filePath(QStringLiteral("errata.json"));
    const auto write = [](const QString& path, const QByteArray& content) {
        // Null and empty differ: QByteArray() writes no file at all, while an empty but non-null
        // array would create a file of zero bytes.
        if (content.isNull()) {
            return;
        }
        QFile file(path);
        // A short write counts as a failure too. Aborting is better than loading a truncated
        // document, which would look like a loader error. The QFile closes at the end of the
        // lambda, so its content is on disk before the load starts.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            qFatal("cannot write the test document %s", qPrintable(path));
        }
    };
    write(mainPath, mainDocument);
    write(errataPath, errataDocument);
    return loadCommonTablesRegistry(mainPath, errataPath);
}

QByteArray tableWithCode(const QByteArray& codeJson)
{
    // The code is spliced in as raw JSON, so the caller decides its type: "250" with its quotes is
    // a string, a bare 5 is a number. The blanks around Text are there to show whether the loader
    // trims it.
    return R"({"tables": [{"id": "T", "title": "Test", "entries": [{"code": )" + codeJson
           + R"(, "text": " Text "}]}]})";
}

} // namespace

// Exercises loadCommonTablesRegistry on small JSON documents. Each case builds a main and an
// errata document, passes them through loadDocuments and inspects the registry it gets back. The
// two documents are combined by different rules: code tables are replaced as a whole, unit tables
// are merged code by code.
class TestHartCommonTablesLoader : public QObject
{
    Q_OBJECT

private slots:
    void codeText_data()
    {
        QTest::addColumn<QByteArray>("codeJson");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("last");

        QTest::newRow("decimal") << QByteArray(R"("250")") << true << 250u << 250u;
        QTest::newRow("upper-case hex prefix") << QByteArray(R"("0X1F")") << true << 31u << 31u;
        QTest::newRow("lower-case hex") << QByteArray(R"("0x1f")") << true << 31u << 31u;
        QTest::newRow("blanks around") << QByteArray(R"(" 12 ")") << true << 12u << 12u;
        QTest::newRow("hyphen range") << QByteArray(R"("210-229")") << true << 210u << 229u;
        // The bytes E2 80 93 are the en dash in UTF-8. The literal is split because a \x escape
        // takes in all hexadecimal digits that follow, and 249 would become part of it.
        QTest::newRow("en dash range") << QByteArray("\"240\xE2\x80\x93" "249\"") << true << 240u << 249u;
        QTest::newRow("hex range with blanks") << QByteArray(R"(" 0x10 - 0x1F ")") << true << 16u << 31u;
        QTest::newRow("third part ignored") << QByteArray(R"("1-2-3")") << true << 1u << 2u;
        // The bounds are neither swapped nor rejected. No number is both at least 7 and at most 6,
        // so such an entry covers no code.
        QTest::newRow("reversed range kept") << QByteArray(R"("7-6")") << true << 7u << 6u;
        QTest::newRow("largest 32-bit") << QByteArray(R"("4294967295")") << true << 4294967295u << 4294967295u;
        QTest::newRow("trailing letter") << QByteArray(R"("12a")") << false << 0u << 0u;
        QTest::newRow("empty") << QByteArray(R"("")") << false << 0u << 0u;
        QTest::newRow("lone hyphen") << QByteArray(R"("-")") << false << 0u << 0u;
        // This is 2^32, one more than the largest accepted value. It has to be rejected and must
        // not wrap around to 0.
        QTest::newRow("beyond 32 bits") << QByteArray(R"("4294967296")") << false << 0u << 0u;
        QTest::newRow("bare hex prefix") << QByteArray(R"("0x")") << false << 0u << 0u;
        QTest::newRow("bad range end") << QByteArray(R"("1-x")") << false << 0u << 0u;
        QTest::newRow("open range") << QByteArray(R"("5-")") << false << 0u << 0u;
        // Codes of generic tables must be JSON strings, in contrast to device types and units,
        // whose codes are numbers.
        QTest::newRow("JSON number") << QByteArray("5") << false << 0u << 0u;
    }

    void codeText()
    {
        QFETCH(QByteArray, codeJson);
        QFETCH(bool, accepted);
        QFETCH(quint32, first);
        QFETCH(quint32, last);

        const CommonTablesRegistry registry = loadDocuments(tableWithCode(codeJson), QByteArray());
        // A rejected code drops only its entry. The table itself stays registered, possibly empty.
        QVERIFY(registry.tables.contains(QStringLiteral("T")));
        const QList<GenericCodeEntry> entries = registry.tables.value(QStringLiteral("T"));
        // QCOMPARE leaves the slot on a mismatch, so at(0) below is reached only when there is an
        // entry.
        QCOMPARE(entries.size(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(entries.at(0).first, first);
            QCOMPARE(entries.at(0).last, last);
            QCOMPARE(entries.at(0).text, QStringLiteral(" Text "));
        }
    }

    void errataReplacesEmptiesAndAddsTables()
    {
        const QByteArray mainDocument = R"({
            "tableCount": 3,
            "tables": [
                {"id": "3", "title": "Old title", "entries": [{"code": "1", "text": "old one"}, {"code": "2", "text": "old two"}]},
                {"id": "6", "title": "Six", "entries": [{"code": "0", "text": "High"}]},
                {"id": "7", "title": "Seven", "entries": [{"code": "0", "text": "No"}]},
                {"title": "No id", "entries": [{"code": "9", "text": "ignored"}]},
                {"id": "", "title": "Empty id", "entries": []}
            ]})";
        const QByteArray errataDocument = R"({
            "tables": [
                {"id": "3", "title": "New title", "entries": [{"code": "5", "text": "corrected"}]},
                {"id": "6", "title": "Six", "entries": []},
                {"id": "99", "title": "Added", "entries": [{"code": "0x01", "text": "new"}]}
            ]})";

        const CommonTablesRegistry registry = loadDocuments(mainDocument, errataDocument);
        // The count is taken from the "tableCount" member and not from the array, which has five
        // elements here and leads to four tables after merging.
        QCOMPARE(registry.tableCount, 3);
        // Tables 3, 6 and 7 plus the added 99. The two elements with a missing or empty id are
        // left out.
        QCOMPARE(registry.tableTitles.size(), 4);
        QCOMPARE(registry.tables.size(), 4);

        QCOMPARE(registry.tableTitles.value(QStringLiteral("3")), QStringLiteral("New title"));
        const QList<GenericCodeEntry> three = registry.tables.value(QStringLiteral("3"));
        // The errata list takes the place of the old one, so codes 1 and 2 are gone and only 5
        // remains.
        QCOMPARE(three.size(), 1);
        QCOMPARE(three.at(0).first, 5u);
        QCOMPARE(three.at(0).text, QStringLiteral("corrected"));

        // value() also returns an empty list for an absent key, so contains() is needed to show
        // that the table was emptied and not removed.
        QVERIFY(registry.tables.contains(QStringLiteral("6")));
        QVERIFY(registry.tables.value(QStringLiteral("6")).isEmpty());

        QCOMPARE(registry.tables.value(QStringLiteral("7")).size(), 1);
        QCOMPARE(registry.tables.value(QStringLiteral("99")).at(0).first, 1u);
    }

    void errataUnitsAreAddedToTheirTable()
    {
        const QByteArray mainDocument = R"({
            "unitTables": {
                "2": [{"code": 32, "symbol": "°C", "description": "degrees Celsius"},
                      {"code": 250, "symbol": "", "description": "Not used"}],
                "64": [{"code": 12, "symbol": "kPa", "description": "kilopascals"}]
            }})";
        const QByteArray errataDocument = R"({
            "unitTables": {
                "2": [{"code": 244, "symbol": "", "description": "Manufacturer specific"},
                      {"code": 250, "symbol": "", "description": "Not Used"}],
                "65": [{"code": 1, "symbol": "x", "description": "new table"}],
                "bad": [{"code": 2, "symbol": "y"}]
            }})";

        const CommonTablesRegistry registry = loadDocuments(mainDocument, errataDocument);
        // Tables 2 and 64 come from the main document and 65 from the errata. The key "bad" is not
        // a number and is skipped.
        QCOMPARE(registry.unitTables.size(), 3);
        const QHash<int, UnitCodeEntry> table2 = registry.unitTables.value(2);
        QCOMPARE(table2.size(), 3);
        // Kept from the main document, added and replaced by the errata.
        QCOMPARE(table2.value(32).description, QStringLiteral("degrees Celsius"));
        QCOMPARE(table2.value(244).description, QStringLiteral("Manufacturer specific"));
        // The two documents differ only in the capital U, which shows whose entry was kept.
        QCOMPARE(table2.value(250).description, QStringLiteral("Not Used"));
        QCOMPARE(registry.unitTables.value(64).size(), 1);
        QCOMPARE(registry.unitTables.value(65).value(1).description, QStringLiteral("new table"));
    }

    void unusableErrataLeavesMainTables_data()
    {
        QTest::addColumn<QByteArray>("errataDocument");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not JSON") << QByteArray("{\"tables\": [");
        // This array names table 7 with no entries. If it were applied despite the wrong top-level
        // type, the table would end up empty.
        QTest::newRow("not an object") << QByteArray(R"([{"id": "7", "entries": []}])");
    }

    void unusableErrataLeavesMainTables()
    {
        QFETCH(QByteArray, errataDocument);
        const CommonTablesRegistry registry = loadDocuments(
            R"({"tables": [{"id": "7", "title": "Seven", "entries": [{"code": "0", "text": "No"}]}]})",
            errataDocument);
        QCOMPARE(registry.tables.value(QStringLiteral("7")).size(), 1);
        QCOMPARE(registry.tableTitles.value(QStringLiteral("7")), QStringLiteral("Seven"));
    }

    // Without a main file the errata is not applied either, although it is valid here. A main file
    // that exists but cannot be parsed is treated differently, as the next slot shows.
    void missingMainResourceGivesEmptyRegistry()
    {
        const CommonTablesRegistry registry = loadDocuments(
            QByteArray(), R"({"tables": [{"id": "3", "title": "T", "entries": [{"code": "1", "text": "x"}]}]})");
        QCOMPARE(registry.tableCount, 0);
        QCOMPARE(registry.deviceTypeCount, 0);
        QVERIFY(registry.deviceTypes.isEmpty());
        QVERIFY(registry.unitTables.isEmpty());
        QVERIFY(registry.tables.isEmpty());
        QVERIFY(registry.tableTitles.isEmpty());
    }

    void unparsableMainStillTakesErrata()
    {
        const CommonTablesRegistry registry = loadDocuments(
            "{\"tableCount\": 85, \"deviceTypes\": [",
            R"({"tables": [{"id": "3", "title": "T", "entries": [{"code": "1", "text": "x"}]}]})");
        // The text contains a tableCount of 85, but a document that fails to parse contributes
        // nothing, not even the members before the break.
        QCOMPARE(registry.tableCount, 0);
        QCOMPARE(registry.deviceTypeCount, 0);
        QCOMPARE(registry.tables.value(QStringLiteral("3")).size(), 1);
    }

    void deviceTypes()
    {
        const CommonTablesRegistry registry = loadDocuments(R"({
            "deviceTypes": [
                {"code": 9734, "companyCode": 38, "description": "First", "company": "Maker"},
                {"code": 9734, "companyCode": 17, "description": "Second", "company": "Other"},
                {"companyCode": 5, "description": "No code"},
                {"code": 0, "description": "Code zero again"},
                {"code": 74565, "companyCode": 65537, "description": 12, "company": "Wide"},
                "not an object"
            ]})",
            QByteArray());

        // The count covers all six array elements, even the string, while the hash holds only the
        // distinct codes 9734, 0 and 0x2345.
        QCOMPARE(registry.deviceTypeCount, 6);
        QCOMPARE(registry.deviceTypes.size(), 3);

        const HartExpandedDeviceTypeInfo first = registry.deviceTypes.value(9734);
        QVERIFY(first.valid);
        QCOMPARE(first.code, quint16(9734));
        QCOMPARE(first.companyCode, quint16(38));
        // Code 9734 occurs twice and the earlier element is kept.
        QCOMPARE(first.description, QStringLiteral("First"));
        QCOMPARE(first.company, QStringLiteral("Maker"));

        // Elements without a code land on code 0; the first of them wins.
        QCOMPARE(registry.deviceTypes.value(0).description, QStringLiteral("No code"));
        QCOMPARE(registry.deviceTypes.value(0).companyCode, quint16(5));

        // Only the low 16 bits of the numbers count; a number where text belongs reads as empty.
        const HartExpandedDeviceTypeInfo wide = registry.deviceTypes.value(0x2345);
        QVERIFY(wide.valid);
        QCOMPARE(wide.companyCode, quint16(1));
        QVERIFY(wide.description.isEmpty());
    }

    void unitTables()
    {
        const CommonTablesRegistry registry = loadDocuments(R"({
            "unitTables": {
                "2": [{"code": 32, "symbol": "X", "description": "replaced"},
                      {"code": 32, "symbol": "°C", "description": "degrees Celsius"},
                      {"code": 12, "symbol": "kPa"}],
                "64": [],
                "2a": [{"code": 1, "symbol": "bad key"}],
                "65": "not an array"
            }})",
            QByteArray());

        // The tables are 2, 64 and 65. The key "2a" is not a whole number and is dropped, while 65
        // is kept although its value is not an array.
        QCOMPARE(registry.unitTables.size(), 3);
        const QHash<int, UnitCodeEntry> table2 = registry.unitTables.value(2);
        // Within a unit table the later entry for a code wins, the opposite of device types, so
        // code 32 ends up as °C.
        QCOMPARE(table2.size(), 2);
        QCOMPARE(table2.value(32).symbol, QStringLiteral("°C"));
        QCOMPARE(table2.value(32).description, QStringLiteral("degrees Celsius"));
        QVERIFY(table2.value(12).description.isEmpty());
        QVERIFY(registry.unitTables.contains(64));
        QVERIFY(registry.unitTables.value(64).isEmpty());
        QVERIFY(registry.unitTables.contains(65));
        QVERIFY(registry.unitTables.value(65).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHartCommonTablesLoader)
#include "test_hart_common_tables_loader.moc"
