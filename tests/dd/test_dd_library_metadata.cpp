// The JSON form of the managed DD package library.

#include "dd_library_metadata.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// JSON text written with single quotes, which keeps the cases readable.
QByteArray j(const char* text)
{
    // Each single quote is replaced, so the text itself cannot contain an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Two ids of the content form: 64 hex digits in lower case, the form in which ids are expected
// back after reading.
const QString kIdA = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString kIdB = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

// Fills in a route key as well, so that the tests can show that it is neither written nor read
// back.
DdLibraryRecord record(const QString& id, const QString& path, const QString& name, qint64 size)
{
    DdLibraryRecord result;
    result.id = id;
    result.managedPath = path;
    result.displayName = name;
    result.identitySummary = QStringLiteral("厂商 · 设备");
    result.archiveSize = size;
    result.routeKey = QStringLiteral("dd-") + id;
    return result;
}

// Builds one entry by plain text substitution with no JSON escaping, so id and path must not hold
// quotes or backslashes. The two-argument arg() fills both places in one pass, so a percent sign
// in the id is not taken for a place marker. The entry has no identity summary.
QByteArray packageJson(const QString& id, const QString& path)
{
    return QString::fromUtf8(j("{'id':'%1','managedPath':'%2','displayName':'N','archiveSize':1}"))
        .arg(id, path)
        .toUtf8();
}

// Joins the entries as raw bytes, which lets a case place something that is not an object, such as
// 17, among the packages.
QByteArray libraryJson(const QList<QByteArray>& packages)
{
    QByteArray packageList;
    for (const QByteArray& package : packages) {
        if (!packageList.isEmpty()) {
            packageList += ',';
        }
        packageList += package;
    }
    return j("{'schemaVersion':1,'packages':[") + packageList + "]}";
}

} // namespace

// QtTest runs each private slot as a test of its own, and a slot ending in _data supplies the rows
// for the slot of the same name without that ending. The tests compare exact bytes where the
// stored form matters and records where the reading matters.
class TestDdLibraryMetadata : public QObject
{
    Q_OBJECT

private slots:
    void emptyListIsExact()
    {
        // QJsonObject keeps its keys sorted, so 'packages' comes before 'schemaVersion' whatever
        // the order of insertion.
        QCOMPARE(serializeDdLibraryMetadata({}), j("{'packages':[],'schemaVersion':1}"));
    }

    void writesCompactSortedKeysWithLowerCaseId()
    {
        // The first id goes in with upper-case letters and must come out in lower case. The second
        // record has an empty name and size 0, and both fields must still be written rather than
        // left out.
        const QList<DdLibraryRecord> records = {
            record(kIdA.toUpper(), QStringLiteral("/lib/a/a.zip"), QStringLiteral("Alpha"), 1048576),
            record(kIdB, QStringLiteral("/lib/b/b.zip"), QString(), 0),
        };
        const QString summary = QStringLiteral("厂商 · 设备");
        // The expected text has no route key. %3 stands in both entries, and arg() replaces each
        // occurrence.
        const QByteArray expected =
            QString::fromUtf8(j("{'packages':["
                                "{'archiveSize':1048576,'displayName':'Alpha','id':'%1',"
                                "'identitySummary':'%3','managedPath':'/lib/a/a.zip'},"
                                "{'archiveSize':0,'displayName':'','id':'%2',"
                                "'identitySummary':'%3','managedPath':'/lib/b/b.zip'}"
                                "],'schemaVersion':1}"))
                .arg(kIdA, kIdB, summary)
                .toUtf8();
        QCOMPARE(serializeDdLibraryMetadata(records), expected);
    }

    void roundTripKeepsEveryStoredField()
    {
        // 5000000000 is above 4294967295, the greatest unsigned 32-bit value, so a size cut to 32
        // bits on either way would show.
        const QList<DdLibraryRecord> written = {
            record(kIdA.toUpper(), QStringLiteral("/lib/a/a.zip"), QStringLiteral("Alpha"), 5000000000LL),
            record(kIdB, QStringLiteral("/lib/b/b.zip"), QStringLiteral("Beta"), 7),
        };
        QList<DdLibraryRecord> read;
        // The outputs start with values that a successful read must overwrite: the count becomes 0
        // and the old error text is cleared.
        int skipped = -1;
        QString error = QStringLiteral("stale");
        QVERIFY(deserializeDdLibraryMetadata(serializeDdLibraryMetadata(written), &read, &skipped, &error));
        QCOMPARE(skipped, 0);
        QVERIFY(error.isEmpty());
        QCOMPARE(read.size(), 2);
        for (int i = 0; i < read.size(); ++i) {
            QCOMPARE(read.at(i).id, written.at(i).id.toLower());
            QCOMPARE(read.at(i).managedPath, written.at(i).managedPath);
            QCOMPARE(read.at(i).displayName, written.at(i).displayName);
            QCOMPARE(read.at(i).identitySummary, written.at(i).identitySummary);
            QCOMPARE(read.at(i).archiveSize, written.at(i).archiveSize);
            // The route key was set in the written records but is not part of the stored form, so
            // it comes back empty.
            QVERIFY(read.at(i).routeKey.isEmpty());
        }
    }

    // These texts are valid JSON but not a library. The check on the top level comes with its own
    // message; a wrong version and a missing or mistyped package list share the other one.
    void refusesDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        const QString unsupported = QStringLiteral("DD 库元数据版本不受支持");
        const QString notObject = QStringLiteral("DD 库元数据格式错误：顶层不是 JSON 对象");
        QTest::newRow("array") << (j("[{'schemaVersion':1}]")) << notObject;
        QTest::newRow("empty array") << QByteArray("[]") << notObject;
        QTest::newRow("version 2") << (j("{'schemaVersion':2,'packages':[]}")) << unsupported;
        QTest::newRow("version 0") << (j("{'schemaVersion':0,'packages':[]}")) << unsupported;
        // The version must be a JSON number; the text '1' is not converted.
        QTest::newRow("version as text") << (j("{'schemaVersion':'1','packages':[]}")) << unsupported;
        QTest::newRow("no version") << (j("{'packages':[]}")) << unsupported;
        QTest::newRow("packages object") << (j("{'schemaVersion':1,'packages':{}}")) << unsupported;
        QTest::newRow("no packages") << (j("{'schemaVersion':1}")) << unsupported;
    }

    void refusesDocument()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);

        // The outputs start filled, so the test shows that a refusal also empties the list and
        // sets the count to 0. A caller cannot go on with records from an earlier read.
        QList<DdLibraryRecord> records = {record(kIdA, QStringLiteral("/old"), QStringLiteral("Old"), 1)};
        int skipped = 9;
        QString error;
        QVERIFY(!deserializeDdLibraryMetadata(json, &records, &skipped, &error));
        QCOMPARE(error, message);
        QVERIFY(records.isEmpty());
        QCOMPARE(skipped, 0);
    }

    // Here the JSON parser itself fails, so the message carries its error text instead of one of
    // the two fixed messages.
    void refusesTextThatIsNotJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("truncated") << (j("{'schemaVersion':1,'packages':["));
        QTest::newRow("empty") << QByteArray();
        // QJsonDocument accepts only an object or an array at the top level, so a lone number is a
        // parse error and not a "not an object" refusal.
        QTest::newRow("scalar") << QByteArray("42");
        // The length is given because the zero byte in the middle would otherwise end the text
        // after one byte.
        QTest::newRow("garbage") << QByteArray("\xFF\x00\x01", 3);
    }

    void refusesTextThatIsNotJson()
    {
        QFETCH(QByteArray, json);
        // Parsing the same text here gives the parser's own wording for the expected message, so
        // the test does not depend on how the Qt in use phrases it. The check below also makes
        // sure that the row really is a parse error.
        QJsonParseError parseError;
        QJsonDocument::fromJson(json, &parseError);
        QVERIFY(parseError.error != QJsonParseError::NoError);

        QList<DdLibraryRecord> records = {record(kIdA, QStringLiteral("/old"), QStringLiteral("Old"), 1)};
        int skipped = 9;
        QString error;
        QVERIFY(!deserializeDdLibraryMetadata(json, &records, &skipped, &error));
        QCOMPARE(error, QStringLiteral("DD 库元数据格式错误：%1").arg(parseError.errorString()));
        QVERIFY(records.isEmpty());
        QCOMPARE(skipped, 0);
    }

    // Covers both ways out, a successful read and a refusal, since each of them writes to the
    // outputs.
    void nullOutputsAreAllowed()
    {
        QVERIFY(deserializeDdLibraryMetadata(libraryJson({packageJson(kIdA, QStringLiteral("/a"))}),
                                             nullptr, nullptr, nullptr));
        QVERIFY(!deserializeDdLibraryMetadata("[]", nullptr, nullptr, nullptr));
    }

    void skipsUnusableEntriesAndCountsThem()
    {
        // Of seven entries two are kept. Dropped are the id of 63 digits, the one ending in 'g',
        // the blank path, the repeat of the first id and the bare 17. The repeat is recognised
        // only after its spaces are trimmed and its letters lowered. The entry with the blank path
        // does not use up its id, so the later entry with the same id is still accepted.
        const QByteArray json = libraryJson({
            packageJson(kIdA, QStringLiteral("/lib/a.zip")),
            packageJson(kIdA.left(63), QStringLiteral("/lib/short.zip")),
            packageJson(kIdB.left(63) + QLatin1Char('g'), QStringLiteral("/lib/nonhex.zip")),
            packageJson(kIdB, QStringLiteral("   ")),
            packageJson(QStringLiteral("  ") + kIdA.toUpper() + QStringLiteral(" "), QStringLiteral("/lib/again.zip")),
            packageJson(kIdB.toUpper(), QStringLiteral("/lib/b.zip")),
            QByteArray("17"),
        });

        QList<DdLibraryRecord> records;
        int skipped = -1;
        QString error;
        QVERIFY(deserializeDdLibraryMetadata(json, &records, &skipped, &error));
        QCOMPARE(skipped, 5);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).id, kIdA);
        // The first entry of an id wins; the path of the repeat does not replace it.
        QCOMPARE(records.at(0).managedPath, QStringLiteral("/lib/a.zip"));
        QCOMPARE(records.at(1).id, kIdB);
        QCOMPARE(records.at(1).managedPath, QStringLiteral("/lib/b.zip"));
    }

    void readsEntryFields_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<qint64>("archiveSize");

        // The start shared by all rows: the object is left open and each row closes it. The path
        // has spaces around it, so every row also checks that it is trimmed.
        const QByteArray head = j("{'id':'") + kIdA.toUtf8() + j("','managedPath':' /lib/a.zip '");
        QTest::newRow("trimmed texts") << head + j(",'displayName':' Alpha ','identitySummary':' S ','archiveSize':12}")
                                       << QStringLiteral("Alpha") << QStringLiteral("S") << qint64(12);
        // A blank name is replaced by a default name, while a missing summary stays empty and a
        // missing size reads as 0.
        QTest::newRow("blank display name") << head + j(",'displayName':'   '}")
                                            << QStringLiteral("DD 设备") << QString() << qint64(0);
        // Values of the wrong type are treated like missing ones and do not cost the entry its
        // place in the list.
        QTest::newRow("display name not text") << head + j(",'displayName':5,'identitySummary':true}")
                                               << QStringLiteral("DD 设备") << QString() << qint64(0);
        // The fraction is cut off, not rounded: 1234.9 gives 1234, where rounding would give 1235.
        QTest::newRow("size truncated") << head + j(",'displayName':'A','archiveSize':1234.9}")
                                        << QStringLiteral("A") << QString() << qint64(1234);
        QTest::newRow("size as text") << head + j(",'displayName':'A','archiveSize':'1234'}")
                                      << QStringLiteral("A") << QString() << qint64(0);
        // 1e300 does not fit in a qint64, so the size becomes 0 and is not held at the greatest
        // value.
        QTest::newRow("size beyond 64 bits") << head + j(",'displayName':'A','archiveSize':1e300}")
                                             << QStringLiteral("A") << QString() << qint64(0);
        // This is 2 to the power of 53, the end of the range in which a double holds each integer
        // exactly, so it must come through unchanged.
        QTest::newRow("large size") << head + j(",'displayName':'A','archiveSize':9007199254740992}")
                                    << QStringLiteral("A") << QString() << qint64(9007199254740992LL);
        QTest::newRow("route key ignored") << head + j(",'displayName':'A','routeKey':'dd-x'}")
                                           << QStringLiteral("A") << QString() << qint64(0);
    }

    void readsEntryFields()
    {
        QFETCH(QByteArray, package);
        QFETCH(QString, displayName);
        QFETCH(QString, summary);
        QFETCH(qint64, archiveSize);

        QList<DdLibraryRecord> records;
        int skipped = -1;
        QVERIFY(deserializeDdLibraryMetadata(libraryJson({package}), &records, &skipped, nullptr));
        // Fields that fall back to defaults do not make an entry count as skipped; in the skipping
        // test the causes lie in the id, the path or the entry's type.
        QCOMPARE(skipped, 0);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).id, kIdA);
        QCOMPARE(records.at(0).managedPath, QStringLiteral("/lib/a.zip"));
        QCOMPARE(records.at(0).displayName, displayName);
        QCOMPARE(records.at(0).identitySummary, summary);
        QCOMPARE(records.at(0).archiveSize, archiveSize);
        QVERIFY(records.at(0).routeKey.isEmpty());
    }

    // A package not identified yet: "path-" and the SHA-256 of its path, read and written as any
    // record, never of the form of a content id; the older names stay beside the list while such a
    // package is in it.
    void unidentifiedPackagesAndOlderNames()
    {
        const QString id = unidentifiedDdPackageId(QStringLiteral("/vendor/a.zip"));
        QCOMPARE(id, QStringLiteral("path-")
                         + QString::fromLatin1(QCryptographicHash::hash("/vendor/a.zip", QCryptographicHash::Sha256).toHex()));
        QVERIFY(isUnidentifiedDdPackageId(id));
        // The hex digits may be in upper case, but the prefix is put back to lower case before the
        // check.
        QVERIFY(isUnidentifiedDdPackageId(id.toUpper().replace(QStringLiteral("PATH-"), QStringLiteral("path-"))));
        QVERIFY(!isUnidentifiedDdPackageId(kIdA));
        // The full id has 5 + 64 = 69 characters; 68 leaves one digit too few.
        QVERIFY(!isUnidentifiedDdPackageId(id.left(68)));
        QVERIFY(!QRegularExpression(QStringLiteral("^[0-9a-fA-F]{64}$")).match(id).hasMatch());

        // The names are added to an empty text, so no earlier list is needed. The key is given in
        // upper case and found below by the lower-case id.
        const QByteArray withNames =
            ddLibraryMetadataWithOlderNames(QByteArray(), {{kIdB.toUpper(), QStringLiteral("Older name")}});
        QCOMPARE(olderDdDisplayName(withNames, kIdB), QStringLiteral("Older name"));
        QCOMPARE(olderDdDisplayName(withNames, kIdA), QString());
        const QList<DdLibraryRecord> pending{record(kIdA, QStringLiteral("/lib/a.zip"), QStringLiteral("A"), 1),
                                             record(id, QStringLiteral("/vendor/a.zip"), QStringLiteral("a"), 0)};
        // The second argument is the earlier stored text, from which the older names are carried
        // over. They stay because the second record still has a path id.
        const QByteArray stored = serializeDdLibraryMetadata(pending, withNames);
        QCOMPARE(olderDdDisplayName(stored, kIdB), QStringLiteral("Older name"));
        QList<DdLibraryRecord> read;
        int skipped = -1;
        QVERIFY(deserializeDdLibraryMetadata(stored, &read, &skipped, nullptr));
        QCOMPARE(skipped, 0);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1).id, id);
        QCOMPARE(read.at(1).managedPath, QStringLiteral("/vendor/a.zip"));
        // Once every package is identified, the names go.
        const QByteArray identified = serializeDdLibraryMetadata(pending.mid(0, 1), stored);
        // Only the record with a content id is left, so the result must equal, byte for byte, a
        // store made without any earlier text.
        QCOMPARE(identified, serializeDdLibraryMetadata(pending.mid(0, 1)));
    }

    // The entries that do not decode, in their order, and the list without one of them: the
    // records and the other entries stay; a list that cannot be read is given back as it is.
    void undecodableEntriesAreListedAndRemoved()
    {
        const QByteArray bad = packageJson(kIdB.left(63) + QLatin1Char('g'), QStringLiteral("/lib/bad.zip"));
        const QByteArray blank = packageJson(kIdB, QStringLiteral(" "));
        const QByteArray json = libraryJson({packageJson(kIdA, QStringLiteral("/lib/a.zip")), bad, QByteArray("17"), blank,
                                             packageJson(kIdA, QStringLiteral("/lib/again.zip"))});
        // The listed entries come in compact form with sorted keys, while packageJson writes 'id'
        // first. Passing the expected entries through the parser gives them the same form.
        const auto compact = [](const QByteArray& text) { return QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact); };
        // A bare value is listed inside an array, as a JSON document can only hold an array or an
        // object. The repeated id is not in this list, because that entry does decode.
        QCOMPARE(undecodableDdLibraryEntries(json), (QList<QByteArray>{compact(bad), QByteArray("[17]"), compact(blank)}));

        // An entry is named by the text under which it was listed, so 17 is removed by passing
        // "[17]".
        const QByteArray without = withoutUndecodableDdLibraryEntry(json, QByteArray("[17]"));
        QCOMPARE(undecodableDdLibraryEntries(without), (QList<QByteArray>{compact(bad), compact(blank)}));
        QList<DdLibraryRecord> before;
        QList<DdLibraryRecord> after;
        QVERIFY(deserializeDdLibraryMetadata(json, &before, nullptr, nullptr));
        QVERIFY(deserializeDdLibraryMetadata(without, &after, nullptr, nullptr));
        // The records are compared through their stored form, which covers each field that is
        // written.
        QCOMPARE(serializeDdLibraryMetadata(after), serializeDdLibraryMetadata(before));
        QCOMPARE(undecodableDdLibraryEntries(withoutUndecodableDdLibraryEntry(without, compact(bad))),
                 QList<QByteArray>{compact(blank)});
        // "{}" matches no entry, so all three stay listed.
        QCOMPARE(undecodableDdLibraryEntries(withoutUndecodableDdLibraryEntry(json, "{}")).size(), 3);
        QCOMPARE(withoutUndecodableDdLibraryEntry("{not json", "[17]"), QByteArray("{not json"));
        QVERIFY(undecodableDdLibraryEntries("{not json").isEmpty());
    }

    // An entry that repeats the id of an earlier record (in any letter case) is kept as it is: a
    // store of the records read carries it, after them, and removing it removes only that entry.
    void repeatedIdIsKeptAsItIs()
    {
        const QByteArray again = packageJson(kIdA.toUpper(), QStringLiteral("/lib/again.zip"));
        const QByteArray bad = packageJson(kIdB.left(63) + QLatin1Char('g'), QStringLiteral("/lib/bad.zip"));
        const QByteArray json = libraryJson({packageJson(kIdA, QStringLiteral("/lib/a.zip")), again, bad});
        const auto compact = [](const QByteArray& text) { return QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact); };
        // The kept entries are the repeated one and the undecodable one, in the order of the list.
        // The next check shows that only the second of them counts as undecodable.
        QCOMPARE(keptDdLibraryEntries(json), (QList<QByteArray>{compact(again), compact(bad)}));
        QCOMPARE(undecodableDdLibraryEntries(json), QList<QByteArray>{compact(bad)});

        QList<DdLibraryRecord> records;
        int skipped = 0;
        QVERIFY(deserializeDdLibraryMetadata(json, &records, &skipped, nullptr));
        QCOMPARE(records.size(), 1);
        // The skipped count covers both kinds: one repeated id and one id that is not hex.
        QCOMPARE(skipped, 2);
        // The records alone would lose both entries; they are carried over from the earlier text
        // given as second argument.
        const QByteArray stored = serializeDdLibraryMetadata(records, json);
        QCOMPARE(keptDdLibraryEntries(stored), (QList<QByteArray>{compact(again), compact(bad)}));
        QCOMPARE(keptDdLibraryEntries(withoutUndecodableDdLibraryEntry(stored, compact(again))), QList<QByteArray>{compact(bad)});
        // Without its record, the entry reads as the record of its id.
        QVERIFY(deserializeDdLibraryMetadata(serializeDdLibraryMetadata({}, json), &records, &skipped, nullptr));
        // The list still held the record from the first read, so a size of 1 also shows that
        // reading replaces the list and does not append to it.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().managedPath, QStringLiteral("/lib/again.zip"));
    }

    // The older names a list keeps: a few per package not identified yet, within a bound of
    // characters, the first in key order; none once every package is identified.
    void olderNamesAreBounded_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("kept");
        // The first row needs a limit of at least three names per package, and the row for two
        // packages needs twice the limit to be no more than ten. A change of
        // kOlderDdDisplayNamesPerPackage beyond 3 to 5 means that these rows must change too.
        QTest::newRow("fewer than allowed") << 3 << 5 << 1 << 3;
        QTest::newRow("more than allowed for one") << 10 << 5 << 1 << int(kOlderDdDisplayNamesPerPackage);
        QTest::newRow("more than allowed for two") << 10 << 5 << 2 << int(2 * kOlderDdDisplayNamesPerPackage);
        // The number of names would allow at least three here, so it is the bound on characters
        // that stops at two: 200000 characters fit and 300000 do not.
        QTest::newRow("beyond the characters") << 4 << 100000 << 1 << 2;
        QTest::newRow("none waiting") << 10 << 5 << 0 << 0;
    }

    void olderNamesAreBounded()
    {
        QFETCH(int, names);
        QFETCH(int, nameLength);
        QFETCH(int, waiting);
        QFETCH(int, kept);
        QMap<QString, QString> older;
        // Each key is one digit repeated 64 times, which has the form of a content id and sorts by
        // that digit. The character takes three bytes in UTF-8, so a bound counted in bytes would
        // differ from one counted in characters.
        for (int i = 0; i < names; ++i)
            older.insert(QString::number(i).repeated(64).left(64), QString(nameLength, QChar(0x8BBE)));
        QList<DdLibraryRecord> pending;
        // Each package gets its own path and with it its own id, so none is taken for a repeat of
        // another.
        for (int i = 0; i < waiting; ++i)
            pending.append(record(unidentifiedDdPackageId(QStringLiteral("/vendor/%1.zip").arg(i)),
                                  QStringLiteral("/vendor/%1.zip").arg(i), QStringLiteral("p"), 0));
        // The third argument is the number of names allowed for the waiting packages; with none
        // waiting it is 0.
        const QByteArray withNames = ddLibraryMetadataWithOlderNames(QByteArray(), older, waiting * kOlderDdDisplayNamesPerPackage);
        const QByteArray stored = serializeDdLibraryMetadata(pending, withNames);
        // Reads the names straight from the stored JSON, so that the count does not rest on the
        // lookup function.
        const QJsonObject keptNames = QJsonDocument::fromJson(stored).object().value(QStringLiteral("olderDisplayNames")).toObject();
        QCOMPARE(keptNames.size(), kept);
        // With nothing kept there is no first key to compare. Otherwise the smallest key must have
        // survived, which shows that names are dropped from the end of the key order.
        if (kept > 0)
            QCOMPARE(keptNames.keys().first(), older.firstKey());
        // A later store of the same list keeps them as they are.
        QCOMPARE(serializeDdLibraryMetadata(pending, stored), stored);
    }
};

QTEST_GUILESS_MAIN(TestDdLibraryMetadata)
#include "test_dd_library_metadata.moc"
