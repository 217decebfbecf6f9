/*
 * Builds small DD packages in a temporary folder, loads them through DdCatalog and compares the
 * catalog's lists and error texts with exact expected values. The early tests call the building
 * blocks of a load directly: revision keys, file classes, leaf discovery and the bounded folder
 * walk. The later ones load whole packages and check which files take part, which limits refuse a
 * load and how rows of several tables merge. Qt Test calls init() before each test and each data
 * row, so a case starts in an empty folder of its own. Two tests compare results with a plain
 * model kept here, on random input from fixed seeds.
 */
#include "dd_catalog.h"
#include "dd_archive_rules.h"
#include "dd_package_walk.h"
#include "dd_file_bytes.h"
#include "dd_revision_keys.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"
#include "dd_hostile_packages.h"
#include "dd_synthetic_package.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace dd_internal;

namespace {

// The loader's message is compared as a whole string, so any change of its wording must be made
// here too. This one is expected when no folder holds an anchor file; kNoTables when a folder was
// found but its files gave no symbol and no shape.
const QString kNoLeaf = QStringLiteral("未发现可建立设备目录的 DD 对象文件（.sym/.fm8/.fm6/symbols.txt/shapes.txt）");
const QString kNoTables = QStringLiteral("未发现可解析的 .sym、symbols.txt 或 shapes.txt 符号/形状表");

// A compiled file of the given revisions with its objects and one dictionary run per text list.
QByteArray compiled(quint8 deviceRevision, quint8 ddRevision, const QList<DdFixtureObject>& objects,
                    const QList<DdFixtureTexts>& texts = {})
{
    DdFixtureFile file;
    file.header.deviceRevision = deviceRevision;
    file.header.ddRevision = ddRevision;
    file.objects = objects;
    // Without texts the file gets no dictionary block at all, rather than an empty one.
    if (!texts.isEmpty())
        file.blocks.append(ddFixtureDictionaryBlock(texts));
    return ddFixtureFileBytes(file);
}

// Only name and id are set; the other fields keep the defaults of DdFixtureVariable. Tests that
// compare shapes or symbols rely on the id given here.
DdFixtureObject variable(const QByteArray& name, quint32 id)
{
    DdFixtureVariable v;
    v.name = name;
    v.id = id;
    return ddFixtureVariableObject(v);
}

QByteArray symbolTable(const QList<DdFixtureSymbolRow>& rows)
{
    return ddFixtureSymbolTable(rows);
}

// Keeps the order of catalog.files(), so a comparison with a literal list checks the order of the
// files as well as the set.
QStringList relativePaths(const DdCatalog& catalog)
{
    QStringList paths;
    for (const DdFileInfo& file : catalog.files())
        paths.append(file.relativePath);
    return paths;
}

// Renders each symbol as one line in catalog order. Empty fields leave their surrounding marks in
// place: a row without extra, annotation and revision reads "variable pv  7 () DEV.sym []", with
// two spaces before the id.
QStringList symbolTexts(const DdCatalog& catalog)
{
    QStringList texts;
    for (const DdSymbol& s : catalog.symbols())
        texts.append(QStringLiteral("%1 %2 %3 %4 (%5) %6 [%7]")
                         .arg(s.kind, s.name, s.extra).arg(s.id).arg(s.annotation, s.fileName, s.revision));
    return texts;
}

}  // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills the rows for the test of
// the same name, which then runs once per row. Helpers therefore stand under plain private, where
// they are not taken for tests.
class TestDdDirectoryLoad : public QObject
{
    Q_OBJECT

private slots:
    // Not a test: Qt Test recognises the name and runs it before each test function and each data
    // row.
    void init();

    void revisionFromFileName_data();
    void revisionFromFileName();
    void revisionFromHeader_data();
    void revisionFromHeader();
    void insideTest_data();
    void insideTest();
    void fileClasses_data();
    void fileClasses();
    void leafDiscovery_data();
    void leafDiscovery();
    void leafDiscoveryAgreesWithAComparisonOfEveryPair_data();
    void leafDiscoveryAgreesWithAComparisonOfEveryPair();
    void anchorFilesBoundedAsTheWalkGoes();
    void walkStopsAtItsBounds_data();
    void walkStopsAtItsBounds();
    void walkBoundsThePathCharacters();
    void packageTooDeep_data();
    void packageTooDeep();
    void entriesOfAnyKindBounded();

    void missingDirectory();
    void leafErrors_data();
    void leafErrors();
    void tenLeaves();
    void leafIsInputDirectory();
    void twoLevelPackage();
    void filesInCaseInsensitivePathOrder();
    void summaryDirectoryAbsorbsDevice();
    void links();
    void fileCountLimit();
    void fileSizeLimits();
    void textTableSizeLimit();
    void tableRowBounds_data();
    void tableRowBounds();
    void summaryRowMerge();
    void unscopedSymbolFile();
    void symbolRowsOfEqualRevisionsInOtherCase();
    void symbolMergeAgreesWithTextKeys();
    void objectKeysOfMergedRowsJoinedByABar();
    void fm6BesideFm8_data();
    void fm6BesideFm8();
    void baseScopeWithoutRevision();
    void embeddedSymbolsPerScope();
    void implementationMerge();
    void onlyShapeTable();
    void noTablesKeepsPartialContent();
    void reloadReplacesContent();
    void syntheticPackageReadsBackItsCommands();
    void readersOfOneLoadShareTheBytesOfAFile();
    void aLoadKeepsTheBytesOfFilesUpToItsBound();
    void filesOfOneScopeTakeTheirOwnRecords();
    void menuListingsFollowEachFile();

private:
    // Owns the folder of the current case. Replacing the pointer destroys the old QTemporaryDir,
    // which removes its folder and all files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Takes relative paths only: QTemporaryDir::filePath() gives an empty string for an absolute
    // one.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    // The bytes readDdFileBytes gives of a file, or a text no test file holds when it reads none.
    static QByteArray bytesRead(const QString& file)
    {
        QByteArray bytes;
        return readDdFileBytes(file, &bytes) ? bytes : QByteArray("(not read)");
    }
    // The same for a file the caller has already opened, which goes through the other overload of
    // readDdFileBytes.
    static QByteArray bytesRead(QFile& file)
    {
        QByteArray bytes;
        return readDdFileBytes(file, &bytes) ? bytes : QByteArray("(not read)");
    }
    // Writes each file (name and bytes) in the test folder: their paths, or none once one fails.
    QStringList writeFiles(const QList<std::pair<QString, QByteArray>>& files) const
    {
        QStringList paths;
        for (const auto& [name, bytes] : files) {
            // Gives up at the first failure with an empty list. Callers compare the size before
            // they take elements with at(), which needs a valid index.
            if (!writeDdFixtureBytes(path(name), bytes))
                return {};
            paths.append(path(name));
        }
        return paths;
    }
    void write(const DdFixturePackage& package);
    void touch(const QString& relative, qint64 size = 0);
};

void TestDdDirectoryLoad::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// QVERIFY records a failure and by default returns from this helper only, so the calling test runs
// on but is still reported as failed.
void TestDdDirectoryLoad::write(const DdFixturePackage& package)
{
    QVERIFY(writeDdFixturePackage(m_dir->path(), package));
}

// Makes the parent folders as needed, so tests can name a file at any depth without preparing its
// folder.
void TestDdDirectoryLoad::touch(const QString& relative, qint64 size)
{
    QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
    QFile file(path(relative));
    // WriteOnly truncates an existing file, so touching a file again sets its size afresh, up or
    // down, and its content is then all zero bytes.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(size));  // sparse: no disk space for the large cases
}

// ---------------------------------------------------------------------------------------------
// Keys and classes
// ---------------------------------------------------------------------------------------------

void TestDdDirectoryLoad::revisionFromFileName_data()
{
    // The expected key is the name without its last suffix, cut after two characters, provided it
    // is exactly four hex digits. The digits keep their case, so 0A01 and 0a01 give keys that
    // differ as text. An empty key means that the name carries no revision.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("key");

    QTest::newRow("upper case kept") << "0A01.fm8" << "0A/01";
    QTest::newRow("lower case kept") << "0a01.FM6" << "0a/01";
    QTest::newRow("with directories") << "/p/dev/0B0c.sym" << "0B/0c";
    QTest::newRow("without suffix") << "0A01" << "0A/01";
    QTest::newRow("letter G") << "0G01.fm8" << "";
    QTest::newRow("five characters") << "0A01X.fm8" << "";
    // Four characters, but V is no hex digit.
    QTest::newRow("name") << "DEV1.fm8" << "";
    // Only ".fm8" is cut off, which leaves "0A01.x" and so six characters instead of four.
    QTest::newRow("last suffix only") << "0A01.x.fm8" << "";
    QTest::newRow("three characters") << "A01.fm8" << "";
}

void TestDdDirectoryLoad::revisionFromFileName()
{
    QFETCH(QString, fileName);
    // QTEST compares with the named column of the current row, here "key".
    QTEST(revisionKeyFromFileName(fileName), "key");
}

void TestDdDirectoryLoad::revisionFromHeader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");

    // Device revision 0x01 and DD revision 0x0A give "01/0a": device first, two digits each. Keys
    // from a header use lower-case digits, unlike keys from names, which keep the case of the
    // name.
    QByteArray header = compiled(0x01, 0x0A, {});
    QTest::newRow("compiled file") << header << "01/0a";
    QTest::newRow("exactly 23 bytes") << header.left(23) << "01/0a";
    // Offsets 21 and 22 hold the two revision bytes, so 23 bytes are the shortest header that
    // gives a key. 0xAB and 0x00 become "ab/00": a zero byte is still written with two digits.
    QByteArray high = header;
    high[21] = char(0xAB);
    high[22] = char(0x00);
    QTest::newRow("two digits each") << high.left(23) << "ab/00";
    // One byte short: offset 22 is missing, and no half key is made from the byte that is there.
    QTest::newRow("22 bytes") << header.left(22) << "";
    // Only the first byte changes here. The revision bytes are intact, yet a file that does not
    // start as a compiled file gives no key.
    QByteArray magic = header;
    magic[0] = 0x7E;
    QTest::newRow("other magic") << magic << "";
}

void TestDdDirectoryLoad::revisionFromHeader()
{
    QFETCH(QByteArray, bytes);
    // The name DEV gives no key of its own, so whatever key comes back was taken from the bytes.
    QVERIFY(writeDdFixtureBytes(path("DEV.fm8"), bytes));
    QTEST(revisionKeyFromCompiledHeader(path("DEV.fm8")), "key");
    // A file that cannot be read gives an empty key, the same answer as a file without a valid
    // header.
    QVERIFY(revisionKeyFromCompiledHeader(path("missing.fm8")).isEmpty());
}

void TestDdDirectoryLoad::insideTest_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("inside");

    // A directory counts as inside itself, with or without a slash at its end. The test creates
    // none of these paths.
    QTest::newRow("itself") << "/a/b" << "/a/b" << true;
    QTest::newRow("itself with slash") << "/a/b/" << "/a/b" << true;
    QTest::newRow("below") << "/a/b" << "/a/b/c/d" << true;
    // "..c" is an ordinary name that happens to start with two dots; only a whole component ".."
    // leads upwards.
    QTest::newRow("dot-dot name below") << "/a/b" << "/a/b/..c" << true;
    QTest::newRow("parent") << "/a/b" << "/a" << false;
    // "/a/bc" starts with the text "/a/b" but is a sibling. A plain comparison of prefixes would
    // get this row wrong.
    QTest::newRow("sibling with common prefix") << "/a/b" << "/a/bc" << false;
    QTest::newRow("elsewhere") << "/a/b" << "/x" << false;
    // The text starts with "/a/b/", but ".." resolves it to "/a/c", which lies outside.
    QTest::newRow("climbing back in") << "/a/b" << "/a/b/../c" << false;
}

void TestDdDirectoryLoad::insideTest()
{
    QFETCH(QString, directory);
    QFETCH(QString, candidate);
    QTEST(isPathInsideDirectory(directory, candidate), "inside");
}

void TestDdDirectoryLoad::fileClasses_data()
{
    // Anchor files can make a folder a leaf; supported files are the ones a load reads. In these
    // rows each anchor file is supported too, but .fms, .aot, .imp and .im8 are supported without
    // being anchors. Case does not matter for suffixes or for the two fixed names.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("anchor");
    QTest::addColumn<bool>("supported");

    QTest::newRow("symbols.txt") << "symbols.txt" << true << true;
    QTest::newRow("SHAPES.TXT") << "SHAPES.TXT" << true << true;
    QTest::newRow("sym") << "x.sym" << true << true;
    QTest::newRow("FM8") << "x.FM8" << true << true;
    QTest::newRow("fm6") << "x.fm6" << true << true;
    QTest::newRow("fms") << "x.fms" << false << true;
    QTest::newRow("Aot") << "x.Aot" << false << true;
    QTest::newRow("imp") << "x.imp" << false << true;
    QTest::newRow("im8") << "x.im8" << false << true;
    // symbols.txt and shapes.txt count by their whole name, so the suffix .txt alone makes nothing
    // supported.
    QTest::newRow("other text") << "notes.txt" << false << false;
    QTest::newRow("suffix inside the name") << "x.fm8.bak" << false << false;
    QTest::newRow("no suffix") << "fm8" << false << false;
    // The slash at the end tells the test to create a folder instead of a file. A folder with a
    // fitting suffix belongs to neither class.
    QTest::newRow("directory") << "dir.fm8/" << false << false;
}

void TestDdDirectoryLoad::fileClasses()
{
    QFETCH(QString, name);
    if (name.endsWith('/'))
        QVERIFY(QDir().mkpath(path(name)));
    else
        touch(name);
    const QFileInfo file(path(name));
    QTEST(isDdRootAnchorFile(file), "anchor");
    QTEST(isSupportedDdFile(file), "supported");
    // The suffix fits but no such file exists, so the check looks at the file system and not only
    // at the name.
    QVERIFY(!isSupportedDdFile(QFileInfo(path("missing.fm8"))));
}

void TestDdDirectoryLoad::leafDiscovery_data()
{
    // These rows fix the rule for folders that hold only symbols.txt or shapes.txt. With exactly
    // one anchor folder below, such a summary folder takes its place; with several below, the
    // summary folder drops out; with none, it stays. A folder with .sym, .fm8 or .fm6 files of its
    // own does neither of the first two.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("leaves");  // relative to the root, "." for the root

    QTest::newRow("one device directory") << QStringList{"dev/0A01.fm8", "dev/0A01.fms"} << QStringList{"dev"};
    QTest::newRow("summary absorbs one device") << QStringList{"symbols.txt", "vendor/dev/0A01.fm8"}
                                                << QStringList{"."};
    QTest::newRow("summary above two devices") << QStringList{"symbols.txt", "a/x.sym", "bb/x.fm6"}
                                               << QStringList{"a", "bb"};
    QTest::newRow("object files stay leaves") << QStringList{"symbols.txt", "x.sym", "dev/0A01.fm8"}
                                              << QStringList{".", "dev"};
    // Worked from the deepest folder up: "a" first absorbs "a/dev", then the root finds only "a"
    // below it and absorbs that, which leaves the root alone.
    QTest::newRow("nested summaries") << QStringList{"shapes.txt", "a/symbols.txt", "a/dev/0A01.fm8"}
                                      << QStringList{"."};
    QTest::newRow("summary with summary below") << QStringList{"shapes.txt", "a/symbols.txt"} << QStringList{"."};
    // "a" has two devices below and drops out. The root then sees a/d1 and a/d2, again two, and
    // drops out as well.
    QTest::newRow("summary beside two devices below a third") << QStringList{"shapes.txt", "a/symbols.txt",
                                                                             "a/d1/x.sym", "a/d2/x.sym"}
                                                              << QStringList{"a/d1", "a/d2"};
    // Shorter paths come first, so "b" leads and "ccc" ends. Between the two of equal length case
    // is ignored, so "aa" stands before "Zz" although Z has the lower character code.
    QTest::newRow("order by length, then case-insensitive")
        << QStringList{"Zz/x.sym", "aa/x.sym", "b/x.sym", "ccc/x.sym"} << QStringList{"b", "aa", "Zz", "ccc"};
    // The folder .hidden is not searched at all, and "dev" is a leaf because of 0A01.fm8, not
    // because of the hidden .x.sym.
    QTest::newRow("hidden entries skipped") << QStringList{".hidden/x.fm8", "dev/.x.sym", "dev/0A01.fm8"}
                                            << QStringList{"dev"};
    // The first four files are supported ones, but none is an anchor, so a package of dictionary
    // and implementation files alone has no leaf.
    QTest::newRow("no anchor") << QStringList{"a/x.fms", "x.imp", "x.aot", "x.im8", "notes.txt"} << QStringList();
    QTest::newRow("empty") << QStringList() << QStringList();
}

void TestDdDirectoryLoad::leafDiscovery()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, leaves);
    for (const QString& file : files)
        touch("root/" + file);
    // Rows without files have not created "root" yet; the search shall meet an empty folder, not a
    // missing one.
    QVERIFY(QDir().mkpath(path("root")));
    QStringList expected;
    // cleanPath turns "root/." into "root", the form in which the search reports the root itself.
    for (const QString& leaf : leaves)
        expected.append(QDir::cleanPath(path("root/" + leaf)));
    QCOMPARE(QStringList(findDdLeafDirectories(path("root"))), expected);
}

// Random trees of device and summary folders, nested and side by side: the leaves are the ones a
// comparison of every summary folder with every anchor folder gives.
void TestDdDirectoryLoad::leafDiscoveryAgreesWithAComparisonOfEveryPair_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 16; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestDdDirectoryLoad::leafDiscoveryAgreesWithAComparisonOfEveryPair()
{
    QFETCH(quint32, seed);
    // A fixed seed gives the same tree on each run, so a failing row can be repeated by its seed.
    QRandomGenerator random(seed);
    // Starts with the root alone and grows with each round. Parents are drawn from this list,
    // which is how folders come to lie inside others or side by side. Paths are kept relative,
    // with "." for the root.
    QStringList folders{"."};
    QSet<QString> anchors;
    QSet<QString> tables;
    QSet<QString> objects;
    for (int i = 0; i < 40; ++i) {
        const QString parent = folders.at(random.bounded(folders.size()));
        const QString folder = parent == "." ? QStringLiteral("f%1").arg(i) : parent + QStringLiteral("/f%1").arg(i);
        folders.append(folder);
        // 0 makes a summary folder, 1 a folder with an object file, 2 one with both kinds, and 3 a
        // folder without files, which only serves as a possible parent and is not created unless
        // something is placed below it.
        const int kind = random.bounded(4);
        if (kind == 0) {
            touch("root/" + folder + "/symbols.txt");
            tables.insert(folder);
        } else if (kind == 1) {
            touch("root/" + folder + "/x.fm8");
            objects.insert(folder);
        } else if (kind == 2) {
            touch("root/" + folder + "/shapes.txt");
            touch("root/" + folder + "/x.sym");
            tables.insert(folder);
            objects.insert(folder);
        }
        if (kind != 3)
            anchors.insert(folder);
    }
    // In about half of the trees the root is a summary folder too, the one case where a table
    // folder lies above all others.
    if (random.bounded(2) == 0) {
        touch("root/symbols.txt");
        tables.insert(".");
        anchors.insert(".");
    }
    // If no file was made at all, the root does not exist yet.
    QVERIFY(QDir().mkpath(path("root")));

    // Every summary folder, deepest first, compared with every anchor folder still standing.
    const auto inside = [](const QString& table, const QString& anchor) {
        // The slash added to the table's path keeps "f1" from containing "f12". The root is "."
        // and is no text prefix of the other paths, so it needs a case of its own.
        return anchor != table && (table == "." || anchor.startsWith(table + "/"));
    };
    QList<QString> ordered(tables.cbegin(), tables.cend());
    // Sorts by depth, deepest first: "." counts 0, "f1" counts 1 and "f1/f2" counts 2. The order
    // matters because a summary folder must see what the ones below it left standing. Folders of
    // equal depth do not contain each other, so their order is open.
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return a.count('/') + (a == "." ? 0 : 1) > b.count('/') + (b == "." ? 0 : 1);
    });
    for (const QString& table : std::as_const(ordered)) {
        // A folder with object files of its own neither absorbs a folder below it nor drops out
        // because of several.
        if (!anchors.contains(table) || objects.contains(table))
            continue;
        // The matches are collected before anything is removed, since removing from the set during
        // the loop would disturb the iteration.
        QStringList below;
        for (const QString& anchor : std::as_const(anchors)) {
            if (inside(table, anchor))
                below.append(anchor);
        }
        // One folder below is absorbed and the table folder stays; several below make the table
        // folder drop out; with none both branches are skipped and it stays as it is.
        if (below.size() == 1)
            anchors.remove(below.first());
        else if (below.size() > 1)
            anchors.remove(table);
    }
    QStringList expected;
    for (const QString& anchor : std::as_const(anchors))
        expected.append(QDir::cleanPath(path("root/" + anchor)));
    QStringList found(findDdLeafDirectories(path("root")));
    // The set has no order of its own, so both lists are sorted; the order of the result is the
    // subject of leafDiscovery.
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

// The walk shows no entry past its bounds: it stops at the first folder too deep and at the first
// entry past the count, whatever lies beyond.
void TestDdDirectoryLoad::walkStopsAtItsBounds_data()
{
    QTest::addColumn<int>("chain");    // folders nested in "root"
    QTest::addColumn<int>("files");    // empty files (every tenth hidden) in "root/many"
    QTest::addColumn<bool>("hidden");  // hidden entries shown
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("end");  // DdPackageWalkEnd

    const int finished = int(DdPackageWalkEnd::Finished);
    const int tooDeep = int(DdPackageWalkEnd::TooDeep);
    const int tooMany = int(DdPackageWalkEnd::TooManyEntries);
    // The folder the walk starts from is not counted: 32 nested folders below it are the deepest
    // chain that still finishes, and all 32 are shown.
    QTest::newRow("32 folders") << 32 << 0 << true << 32 << finished;
    // The 33rd folder ends the walk and is not shown, so the callback still sees 32 entries. A
    // longer chain changes nothing, as the next row shows.
    QTest::newRow("33 folders") << 33 << 0 << true << 32 << tooDeep;
    QTest::newRow("200 folders") << 200 << 0 << true << 32 << tooDeep;
    // The folder "many" is an entry as well, so one file fewer than the bound fills it exactly.
    QTest::newRow("entries at the bound") << 0 << kMaxPackageWalkEntries - 1 << true << kMaxPackageWalkEntries << finished;
    // Each tenth file is hidden, which is the number of files divided by ten and rounded up. With
    // the bound at 30000 there are 29999 files, 3000 of them hidden; the callback sees the other
    // 26999 and the folder "many", so 27000. The walk finishes, yet with one more file the hidden
    // ones would have counted towards the bound.
    QTest::newRow("hidden ones count, shown or not")
        << 0 << kMaxPackageWalkEntries - 1 << false << kMaxPackageWalkEntries - (kMaxPackageWalkEntries - 1 + 9) / 10
        << finished;
    // With "many" there is one entry too many. The walk shows as many entries as the bound allows
    // and ends with TooManyEntries.
    QTest::newRow("one entry past the bound")
        << 0 << kMaxPackageWalkEntries << true << kMaxPackageWalkEntries << tooMany;
    QTest::newRow("many entries past the bound")
        << 0 << kMaxPackageWalkEntries + 10000 << true << kMaxPackageWalkEntries << tooMany;
}

void TestDdDirectoryLoad::walkStopsAtItsBounds()
{
    QFETCH(int, chain);
    QFETCH(int, files);
    QFETCH(bool, hidden);
    QFETCH(int, shown);
    QFETCH(int, end);

    // Makes "root" in any case, since a chain of 0 leaves just "root/".
    QVERIFY(QDir().mkpath(path("root/" + QStringLiteral("d/").repeated(chain))));
    if (files > 0) {
        QVERIFY(QDir().mkpath(path("root/many")));
        // Files 0, 10, 20 and so on get a dot in front of their name, which hides them.
        for (int i = 0; i < files; ++i)
            touch(QStringLiteral("root/many/%1%2").arg(i % 10 == 0 ? "." : "").arg(i));
    }
    int seen = 0;
    int deepest = 0;
    const QString root = QDir::cleanPath(path("root"));
    // The callback returns true for each entry, so in this test only the walk's own bounds can end
    // it early.
    const DdPackageWalkEnd walked = walkPackageTree(root, hidden, [&](const QFileInfo& entry) {
        ++seen;
        // Depth is the number of slashes after the root's path: root/d gives 1, root/d/d gives 2.
        // The root must be a clean path for this, without a slash at its end.
        deepest = qMax(deepest, int(entry.filePath().mid(root.size()).count(QLatin1Char('/'))));
        return true;
    });
    QCOMPARE(int(walked), end);
    QCOMPARE(seen, shown);
    QVERIFY(deepest <= kMaxPackageFolderDepth);
}

// The characters of the paths a walk makes are bounded too: a tree of few entries of long paths
// stops the walk as its entries do.
void TestDdDirectoryLoad::walkBoundsThePathCharacters()
{
    // 31 folders of 120 characters, and files in the deepest: each path some 3 800 characters.
    const QString chain = QString(QString(120, 'n') + '/').repeated(31);
    // A path has at least 31 * 121 = 3751 characters below "dev". With the bound of 8388608
    // characters, 2236 such paths almost fill it, so the 2246 files made here surely pass it. They
    // stay far below the bound on entries, and 31 folders stay within the allowed depth, so only
    // the characters can stop this walk.
    const int files = int(kMaxPackageWalkPathChars / (31 * 121)) + 10;
    for (int i = 0; i < files; ++i)
        touch(QStringLiteral("dev/%1%2.txt").arg(chain).arg(i, 5, 10, QLatin1Char('0')));
    // Adds up the full paths as the callback gets them, including the part of the temporary
    // folder.
    qint64 chars = 0;
    int seen = 0;
    QCOMPARE(walkPackageTree(path("dev"), true,
                             [&](const QFileInfo& entry) {
                                 chars += entry.filePath().size();
                                 ++seen;
                                 return true;
                             }),
             DdPackageWalkEnd::PathsTooLong);
    // The entry that would pass the bound is not shown, so the sum of the shown paths stays within
    // it.
    QVERIFY(chars <= kMaxPackageWalkPathChars);
    QVERIFY(seen < files);

    DdCatalog catalog;
    QString error;
    // The load turns the same end of the walk into an error that names the chosen folder and keeps
    // no file.
    QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
    QCOMPARE(error, QStringLiteral("DD 目录中的文件路径总长度超过限制（最多 8388608 个字符）: %1")
                        .arg(QDir::toNativeSeparators(path("dev"))));
    QVERIFY(catalog.files().isEmpty());
}

// A package whose folders lie deeper than the bound is refused whole, with the folder chosen
// named, and nothing of it is kept; at the bound it loads.
void TestDdDirectoryLoad::packageTooDeep_data()
{
    QTest::addColumn<QString>("table");  // where symbols.txt lies below "dev"
    QTest::addColumn<QString>("other");  // another file below "dev", or none
    QTest::addColumn<bool>("loads");

    // 31 folders; a row then adds "e" to reach 32, the bound, or "e/f" to reach 33.
    const QString d31 = QStringLiteral("d/").repeated(31);
    QTest::newRow("32 folders deep") << d31 + "e/symbols.txt" << QString() << true;
    QTest::newRow("33 folders deep") << d31 + "e/f/symbols.txt" << QString() << false;
    // The table lies at the top and could be read, and the deep folder holds only an unsupported
    // file. The package is refused all the same, since the depth of any folder counts.
    QTest::newRow("a shallow package beside a folder 33 deep")
        << "symbols.txt" << d31 + "e/f/notes.txt" << false;
    QTest::newRow("1000 folders deep") << QStringLiteral("d/").repeated(1000) + "symbols.txt" << QString() << false;
}

void TestDdDirectoryLoad::packageTooDeep()
{
    QFETCH(QString, table);
    QFETCH(QString, other);
    QFETCH(bool, loads);

    QVERIFY(QDir().mkpath(QFileInfo(path("dev/" + table)).absolutePath()));
    // One valid row is enough for a successful load, so a refusal can only come from the depth.
    QVERIFY(writeDdFixtureBytes(path("dev/" + table), symbolTable({{"variable", "pv", "", 7, ""}})));
    if (!other.isEmpty())
        touch("dev/" + other);

    DdCatalog catalog;
    QString error;
    const bool loaded = catalog.loadFromDirectory(path("dev"), &error);
    QCOMPARE(loaded, loads);
    if (loads) {
        QCOMPARE(catalog.symbols().size(), 1);
        return;
    }
    // The message names the folder passed to the load, not the deep one that broke the bound.
    QCOMPARE(error, QStringLiteral("DD 目录中的文件夹层级过深（最多 32 层）: %1").arg(QDir::toNativeSeparators(path("dev"))));
    QVERIFY(catalog.symbols().isEmpty());
    QVERIFY(catalog.files().isEmpty());
    QCOMPARE(catalog.directoryPath(), QString());
    // Loading the same folder through loadFromPath is refused too.
    QVERIFY(!catalog.loadFromPath(path("dev"), &error));
}

// Entries of any kind count against the walk's bound, folders and files that are no DD files
// too: past it the load is refused as the walk goes, keeping nothing; at it the package loads.
void TestDdDirectoryLoad::entriesOfAnyKindBounded()
{
    QVERIFY(writeDdFixtureBytes(path("dev/symbols.txt"), symbolTable({{"variable", "pv", "", 7, ""}})));
    // symbols.txt, the folder "notes" and the files in it.
    const int notes = kMaxPackageWalkEntries - 1;
    // With the bound at 30000 this makes 29999 notes. Together with symbols.txt and the folder
    // "notes" that is 30001 entries, one too many.
    for (int i = 0; i < notes; ++i)
        touch(QStringLiteral("dev/notes/%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    DdCatalog catalog;
    QString error;
    QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
    QCOMPARE(error, QStringLiteral("DD 目录中的文件和文件夹数量超过限制（最多 30000 个）: %1")
                        .arg(QDir::toNativeSeparators(path("dev"))));
    QVERIFY(catalog.symbols().isEmpty());
    QVERIFY(catalog.files().isEmpty());

    // One file fewer brings the tree to exactly the bound, and the same catalog then loads it
    // after the refusal.
    QVERIFY(QFile::remove(path("dev/notes/00000.txt")));
    QVERIFY2(catalog.loadFromDirectory(path("dev"), &error), qPrintable(error));
    QCOMPARE(catalog.symbols().size(), 1);
    QCOMPARE(catalog.files().size(), notes);  // symbols.txt and the notes left
}

// A tree of more anchor files than a load takes is refused as its walk finds them, whichever
// folders hold them.
void TestDdDirectoryLoad::anchorFilesBoundedAsTheWalkGoes()
{
    // The second branch leaves out 0, so there are 5000 .sym files and 4999 .fm8 files;
    // symbols.txt in "c" makes it 10000, the most a load takes.
    for (int i = 0; i < 5000; ++i) {
        touch(QStringLiteral("root/a/%1.sym").arg(i, 5, 10, QLatin1Char('0')));
        if (i > 0)
            touch(QStringLiteral("root/b/%1.fm8").arg(i, 5, 10, QLatin1Char('0')));
    }
    touch("root/c/symbols.txt");  // 10 000 anchor files
    // Set to true beforehand, so the check below shows that the search writes the flag in the good
    // case as well.
    bool tooMany = true;
    // Folder "c" holds only a table but has no anchor folder below it, so it stays a leaf beside
    // "a" and "b".
    QCOMPARE(findDdLeafDirectories(path("root"), &tooMany).size(), 3);
    QVERIFY(!tooMany);

    // The 10001st anchor file. The search now returns no leaf at all instead of the ones found so
    // far.
    touch("root/c/shapes.txt");
    QVERIFY(findDdLeafDirectories(path("root"), &tooMany).isEmpty());
    QVERIFY(tooMany);
    DdCatalog catalog;
    QString error;
    // The load reports the limit on input files here, not the message about several leaf folders.
    QVERIFY(!catalog.loadFromDirectory(path("root"), &error));
    QCOMPARE(error, QString("DD 输入文件数量超过限制（最多 10000 个）"));
}

// ---------------------------------------------------------------------------------------------
// Errors before reading
// ---------------------------------------------------------------------------------------------

void TestDdDirectoryLoad::missingDirectory()
{
    DdCatalog catalog;
    QString error;
    // A relative path is quoted in the message as it was passed in.
    QVERIFY(!catalog.loadFromDirectory("no/such/dir", &error));
    QCOMPARE(error, QString("DD 目录不存在: no/such/dir"));
    // A path that names a file is refused with the same text as a path that does not exist.
    touch("plain.fm8");
    QVERIFY(!catalog.loadFromDirectory(path("plain.fm8"), &error));
    QCOMPARE(error, QStringLiteral("DD 目录不存在: %1").arg(path("plain.fm8")));
    // The error pointer is optional; without it the result false is the only sign of the failure.
    QVERIFY(!catalog.loadFromDirectory("no/such/dir", nullptr));
}

void TestDdDirectoryLoad::leafErrors_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty directory") << QStringList() << kNoLeaf;
    QTest::newRow("only dictionary and implementation files") << QStringList{"x.fms", "d/x.imp", "x.aot", "x.im8"}
                                                              << kNoLeaf;
    // The folders are listed relative to the root in the order of the leaf search, shorter paths
    // first, so "a" stands before "dev_b" although it was created later.
    QTest::newRow("two devices under a summary") << QStringList{"symbols.txt", "dev_b/x.sym", "a/x.sym"}
                                                 << "发现 2 个 DD 叶子目录，请指定一个具体设备目录: a, dev_b";
    // The root holds x.sym, an object file, so it does not absorb the device below it. Both stay
    // leaves, and the root is listed as ".".
    QTest::newRow("nested leaves") << QStringList{"x.sym", "a/b/x.fm8"}
                                   << "发现 2 个 DD 叶子目录，请指定一个具体设备目录: ., a/b";
}

void TestDdDirectoryLoad::leafErrors()
{
    QFETCH(QStringList, files);
    for (const QString& file : files)
        touch("root/" + file);
    QVERIFY(QDir().mkpath(path("root")));
    DdCatalog catalog;
    // The test fills private fields through DdCatalogTestAccess, so that it can tell what a
    // failing load clears: symbols, files and directory path go, while the package path stays as
    // it was set.
    DdCatalogTestAccess::packagePath(catalog) = "kept.zip";
    DdCatalogTestAccess::symbols(catalog) = {DdSymbol()};
    QString error;
    QVERIFY(!catalog.loadFromDirectory(path("root"), &error));
    QTEST(error, "error");
    QVERIFY(catalog.symbols().isEmpty());
    QVERIFY(catalog.files().isEmpty());
    QVERIFY(catalog.directoryPath().isEmpty());
    QCOMPARE(catalog.packagePath(), QString("kept.zip"));
}

void TestDdDirectoryLoad::tenLeaves()
{
    for (int i = 0; i < 10; ++i)
        touch(QStringLiteral("root/dev%1/x.sym").arg(i));
    DdCatalog catalog;
    QString error;
    // Leaves are listed relative to the argument as given.
    const QString current = QDir::currentPath();
    // The current directory belongs to the whole process. It is put back right after the load,
    // before any check of its result can leave the test early.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    const bool loaded = catalog.loadFromDirectory("root", &error);
    QVERIFY(QDir::setCurrent(current));
    QVERIFY(!loaded);
    // Only the first eight folders are named; the remaining two appear as the count at the end.
    QCOMPARE(error, QString("发现 10 个 DD 叶子目录，请指定一个具体设备目录: dev0, dev1, dev2, dev3, dev4, dev5, "
                            "dev6, dev7, …(+2)"));
}

// ---------------------------------------------------------------------------------------------
// The file set
// ---------------------------------------------------------------------------------------------

void TestDdDirectoryLoad::leafIsInputDirectory()
{
    DdFixturePackage package;
    package.add("symbols.txt", symbolTable({{"variable", "pv", "", 7, ""}}));
    package.add("0A01.FM8", compiled(0x0A, 0x01, {variable("pv", 7)}));
    package.add("sub/notes.txt", "x");
    write(package);

    DdCatalog catalog;
    // Filled in advance: a successful load leaves the package path alone, just as a failing one
    // does.
    DdCatalogTestAccess::packagePath(catalog) = "kept.zip";
    // Holds old text so that the check below shows a successful load empties it.
    QString error = "stale";
    // The extra "/./" must not show up in directoryPath(), which is expected in its clean form.
    QVERIFY(catalog.loadFromDirectory(m_dir->path() + "/./", &error));
    QCOMPARE(error, QString());
    QCOMPARE(catalog.directoryPath(), QDir::cleanPath(m_dir->path()));
    QCOMPARE(catalog.packagePath(), QString("kept.zip"));
    // sub/notes.txt is no DD file, yet it is listed: the file list holds all files below the leaf,
    // and only the supported ones are read.
    QCOMPARE(relativePaths(catalog), QStringList({"0A01.FM8", "sub/notes.txt", "symbols.txt"}));
    const DdFileInfo first = catalog.files().first();
    // The suffix is stored in lower case, while the relative path keeps the spelling 0A01.FM8.
    QCOMPARE(first.suffix, QString("fm8"));
    QCOMPARE(first.size, QFileInfo(path("0A01.FM8")).size());
    QCOMPARE(first.lastModified, QFileInfo(path("0A01.FM8")).lastModified());
    QCOMPARE(catalog.files().at(1).suffix, QString("txt"));
}

void TestDdDirectoryLoad::filesInCaseInsensitivePathOrder()
{
    // Names that differ in case, after long shared starts, inside surrogate pairs whose case differs
    // (U+10400 folds to U+10428) and across folders.
    const QStringList names = {
        "symbols.txt",
        "Zeta.txt",
        "alpha.txt",
        "ALPHA2.txt",
        "al" + QString(QChar(0xC9)) + ".txt",
        "al" + QString(QChar(0xE9)) + "b.txt",
        "x" + QString::fromUcs4(U"\U00010400") + "b.txt",
        "x" + QString::fromUcs4(U"\U00010428") + ".txt",
        "x" + QString::fromUcs4(U"\U00010401") + ".txt",
        "a/b.txt",
        "a.txt",
        "shared_prefix_of_a_long_name_B.txt",
        "shared_prefix_of_a_long_name_a.txt",
    };
    DdFixturePackage package;
    // One real table makes the load succeed; the other files only have to exist to be listed.
    for (const QString& name : names)
        package.add(name, name == "symbols.txt" ? symbolTable({{"variable", "pv", "", 7, ""}}) : QByteArray("x"));
    write(package);
    QStringList expected = names;
    // The expected order comes from the full path compared without regard to case. For example
    // "a.txt" comes before "a/b.txt", as the dot has a lower code than the slash. No two names are
    // equal once case is folded, so exactly one order is right.
    std::sort(expected.begin(), expected.end(), [this](const QString& a, const QString& b) {
        return QString::compare(QFileInfo(path(a)).absoluteFilePath(), QFileInfo(path(b)).absoluteFilePath(),
                                Qt::CaseInsensitive)
            < 0;
    });

    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    QCOMPARE(relativePaths(catalog), expected);
}

void TestDdDirectoryLoad::twoLevelPackage()
{
    DdFixturePackage package;
    package.add("shared.fms", compiled(0x0A, 0x01, {}, {{{"en", "Shared"}}}));
    package.add("top.imp", ddFixtureImplementationTable({{"pv", {7, 0, 0, 1, 2}, 3, "top"}}));
    package.add("readme.txt", "not a DD file");
    package.add("vendor/mid.aot", compiled(0x0A, 0x01, {}, {{{"en", "Middle"}}}));
    package.add("vendor/mid.im8", ddFixtureImplementationTable({{"sv", {8, 0, 0, 1, 2}, 3, "mid"}}));
    package.add("vendor/dev/0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}}));
    package.add("vendor/dev/0A01.fm8", compiled(0x0A, 0x01, {variable("pv", 7)}));
    package.add("vendor/dev/sub/extra.fms", compiled(0x0A, 0x01, {}, {{{"en", "Extra"}}}));
    package.add("vendor/dev/sub/notes.txt", "x");
    write(package);

    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // The leaf is vendor/dev, the one folder with anchor files (.sym and .fm8). The files in the
    // root and in "vendor" are no anchors and do not make those folders leaves.
    QCOMPARE(catalog.directoryPath(), QDir::cleanPath(path("vendor/dev")));
    // Supported files in the folders between the chosen one and the leaf belong to the package too
    // and get paths relative to the leaf. readme.txt is missing because above the leaf only
    // supported files are taken, while sub/notes.txt inside the leaf is listed. The order follows
    // the full paths, so vendor/mid.aot comes after vendor/dev.
    QCOMPARE(relativePaths(catalog),
             QStringList({"../../shared.fms", "../../top.imp", "0A01.fm8", "0A01.sym", "sub/extra.fms",
                          "sub/notes.txt", "../mid.aot", "../mid.im8"}));
    // One row each from top.imp and vendor/mid.im8, both of which lie above the leaf.
    QCOMPARE(catalog.implementations().size(), 2);
    QStringList texts;
    for (const DdDictionaryString& s : catalog.dictionaryStrings())
        texts.append(s.text + " " + s.fileName + " " + s.revision);
    // .fms and .aot files without a revision in their names take it from their own headers.
    QCOMPARE(texts, QStringList({"Shared shared.fms 0a/01", "Extra extra.fms 0a/01", "Middle mid.aot 0a/01"}));
    // The compiled files are shared.fms, mid.aot, 0A01.fm8 and sub/extra.fms, wherever they lie.
    QCOMPARE(catalog.binaryHeaders().size(), 4);
}

void TestDdDirectoryLoad::summaryDirectoryAbsorbsDevice()
{
    DdFixturePackage package;
    package.add("symbols.txt", symbolTable({{"variable", "pv", "", 7, ""}}));
    package.add("0A01/x.fm8", compiled(0x0A, 0x01, {variable("pv", 7)}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // The root holds only a table and has one device folder below it, so the root becomes the leaf
    // and the device's file is listed with its folder.
    QCOMPARE(catalog.directoryPath(), QDir::cleanPath(m_dir->path()));
    QCOMPARE(relativePaths(catalog), QStringList({"0A01/x.fm8", "symbols.txt"}));
}

void TestDdDirectoryLoad::links()
{
    DdFixturePackage package;
    package.add("dev/0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}}));
    package.add("elsewhere/target.fms", compiled(1, 1, {}));
    package.add("elsewhere/notes.txt", "x");
    package.add("elsewhere/deep/x.sym", symbolTable({{"variable", "other", "", 8, ""}}));
    write(package);
    // A link to a directory is not followed; a link to an unsupported file is only listed.
    QVERIFY(QFile::link(path("elsewhere/deep"), path("dev/linked_dir")));
    QVERIFY(QFile::link(path("elsewhere/notes.txt"), path("dev/notes_link.txt")));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(path("dev"), &error), qPrintable(error));
    // linked_dir does not appear, and the count of one symbol below shows that the table behind it
    // was not read either.
    QCOMPARE(relativePaths(catalog), QStringList({"0A01.sym", "notes_link.txt"}));
    QCOMPARE(catalog.symbols().size(), 1);

    // A link to a supported file fails the load.
    QVERIFY(QFile::link(path("elsewhere/target.fms"), path("dev/linked.fms")));
    QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
    // The message names the link inside the package, not the file it points to. The load fails as
    // a whole and clears what the load before had read.
    QCOMPARE(error, QStringLiteral("DD 输入文件不能是符号链接或目录联接: %1")
                        .arg(QDir::toNativeSeparators(path("dev/linked.fms"))));
    QVERIFY(catalog.files().isEmpty());
    QVERIFY(catalog.symbols().isEmpty());
}

void TestDdDirectoryLoad::fileCountLimit()
{
    // Unsupported files do not count.
    for (int i = 0; i < 10000; ++i)
        touch(QStringLiteral("dev/%1.fms").arg(i, 5, 10, QLatin1Char('0')));
    touch("dev/notes.txt");
    // The 10001st supported file; the count covers all supported files, not just the anchors.
    QVERIFY(writeDdFixtureBytes(path("dev/symbols.txt"), symbolTable({{"variable", "pv", "", 7, ""}})));
    DdCatalog catalog;
    QString error;
    QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
    QCOMPARE(error, QString("DD 输入文件数量超过限制（最多 10000 个）"));

    QVERIFY(QFile::remove(path("dev/00000.fms")));
    QVERIFY2(catalog.loadFromDirectory(path("dev"), &error), qPrintable(error));
    // The list holds 9999 .fms files, symbols.txt and notes.txt. It may be longer than the limit
    // of 10000 because notes.txt does not count towards it.
    QCOMPARE(catalog.files().size(), 10001);
}

void TestDdDirectoryLoad::fileSizeLimits()
{
    QVERIFY(writeDdFixtureBytes(path("dev/x.sym"), symbolTable({{"variable", "pv", "", 7, ""}})));
    // 67108864 bytes are exactly 64 MiB, the largest size a single input file may have.
    touch("dev/big.fms", 67108864);
    touch("dev/huge.txt", 67108865);  // not a DD file: never limited
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(path("dev"), &error), qPrintable(error));

    touch("dev/big.fms", 67108865);
    QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
    QCOMPARE(error, QStringLiteral("DD 输入文件超过 64 MiB 限制: %1").arg(QDir::toNativeSeparators(path("dev/big.fms"))));

    touch("dev/big.fms", 67108864);
    // With big.fms these are eight files of 64 MiB, which is 512 MiB and fills the total exactly.
    // Each one is within its own limit, so only the total can refuse the load.
    for (int i = 0; i < 7; ++i)
        touch(QStringLiteral("dev/big%1.fms").arg(i), 67108864);
    touch("dev/one.fms", 1);  // with x.sym beyond 512 MiB in total, whatever the order
    QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
    QCOMPARE(error, QString("DD 输入文件总大小超过 512 MiB 限制"));
    QVERIFY(catalog.files().isEmpty());
}

void TestDdDirectoryLoad::textTableSizeLimit()
{
    // symbols.txt, .sym, .imp, .im8 and shapes.txt count together; compiled files do not.
    QVERIFY(writeDdFixtureBytes(path("dev/symbols.txt"), symbolTable({{"variable", "pv", "", 7, ""}})));
    // Measured instead of written as a number, so the sizes below add up exactly: 32 MiB for .sym,
    // 32 MiB less this table and 1024 bytes for .im8, this table itself and 1024 bytes for
    // shapes.txt make 64 MiB.
    const qint64 summarySize = QFileInfo(path("dev/symbols.txt")).size();
    // Rows that neither reader keeps, in lines of 64 KiB.
    const auto filler = [](qint64 size) {
        // Each line starts with "#" and ends with a line break; a remainder is filled with empty
        // lines. 32 MiB give 512 such lines and no remainder.
        QByteArray line(65536, 'x');
        line[0] = '#';
        line[line.size() - 1] = '\n';
        QByteArray bytes = line.repeated(int(size / line.size()));
        bytes += QByteArray(int(size % line.size()), '\n');
        return bytes;
    };
    QVERIFY(writeDdFixtureBytes(path("dev/0A01.sym"), filler(32 * 1024 * 1024)));
    QVERIFY(writeDdFixtureBytes(path("dev/0A01.im8"), filler(32 * 1024 * 1024 - summarySize - 1024)));
    // One MiB more would pass the limit if compiled files counted.
    touch("dev/0A01.fm8", 1024 * 1024);
    touch("dev/shapes.txt", 1024);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(path("dev"), &error), qPrintable(error));

    // Each round goes one byte over the limit, once with a new .imp file of one byte and once with
    // shapes.txt grown from 1024 to 1025 bytes.
    for (const QString& grown : {QString("dev/0A01.imp"), QString("dev/shapes.txt")}) {
        touch(grown, grown.endsWith("shapes.txt") ? 1025 : 1);
        QVERIFY(!catalog.loadFromDirectory(path("dev"), &error));
        QCOMPARE(error, QString("DD 符号表、实现表和形状表总大小超过 64 MiB 限制"));
        QVERIFY(catalog.files().isEmpty());
        // Undoes the round, so the next one again starts exactly at the limit. In the first round
        // shapes.txt is merely written once more with its old size.
        QVERIFY(QFile::remove(path(grown)));
        touch("dev/shapes.txt", 1024);
    }
}

void TestDdDirectoryLoad::tableRowBounds_data()
{
    QTest::addColumn<int>("symbolRows");            // 0A01.sym
    QTest::addColumn<int>("laterSymbolRows");       // 0A02.sym
    QTest::addColumn<QList<int>>("embeddedSymbols");  // per compiled file of a revision without .sym
    QTest::addColumn<int>("implementationRows");    // 0A01.imp
    QTest::addColumn<int>("shapeRows");             // shapes.txt
    QTest::addColumn<QString>("error");

    // Rows are counted as read, before equal rows merge: these rows repeat one symbol. Symbol
    // tables and embedded symbols count together, implementation rows on their own; past a bound
    // the rows are counted to the end.
    QTest::newRow("symbols at the bound") << 499998 << 0 << QList<int>{2} << 0 << 0 << QString();
    QTest::newRow("implementation rows at the bound") << 1 << 0 << QList<int>() << 500000 << 0 << QString();
    QTest::newRow("shape rows at the bound") << 1 << 0 << QList<int>() << 0 << 500000 << QString();
    // The two .sym files have 500000 and 1 rows: the first just fits, and the count runs on across
    // files.
    QTest::newRow("symbol rows past the bound") << 500000 << 1 << QList<int>() << 0 << 0
                                                << QString("DD 符号数量超过限制（500001 个，最多 500000 个）");
    // The first compiled file brings the count to 500001, already too many. The second is still
    // counted, which is why the message says 500002.
    QTest::newRow("embedded symbols past the bound") << 499999 << 0 << QList<int>{2, 1} << 0 << 0
                                                     << QString("DD 符号数量超过限制（500002 个，最多 500000 个）");
    QTest::newRow("implementation rows past the bound") << 1 << 0 << QList<int>() << 500001 << 0
                                                        << QString("DD 实现表行数超过限制（500001 行，最多 500000 行）");
    // Two rows over, so the number in the message shows that the count did not stop at the first
    // row too many.
    QTest::newRow("shape rows past the bound") << 1 << 0 << QList<int>() << 0 << 500002
                                               << QString("DD 形状表行数超过限制（500002 行，最多 500000 行）");
}

void TestDdDirectoryLoad::tableRowBounds()
{
    QFETCH(int, symbolRows);
    QFETCH(int, laterSymbolRows);
    QFETCH(QList<int>, embeddedSymbols);
    QFETCH(int, implementationRows);
    QFETCH(int, shapeRows);
    QFETCH(QString, error);

    // The same row is repeated, so hundreds of thousands of rows read leave a single symbol after
    // the merge.
    const QByteArray row("variable pv 7\n");
    DdFixturePackage package;
    package.add("0A01.sym", row.repeated(symbolRows));
    // The header line gives the rows the revision "10/1", which the check on the shapes below uses
    // to pick them out.
    if (shapeRows > 0)
        package.add("shapes.txt", QByteArray("Device Rev 10, DD Rev 1\n") + QByteArray("7 pv FLOAT 4\n").repeated(shapeRows));
    if (laterSymbolRows > 0)
        package.add("0A02.sym", row.repeated(laterSymbolRows));
    if (implementationRows > 0)
        package.add("0A01.imp", QByteArray("pv 7 1 2 3 4 5 same\n").repeated(implementationRows));
    // Runs on across the files, so each embedded variable gets its own name and id and no two of
    // them merge.
    int embeddedCount = 0;
    // The files are named 0A03.fm8, 0A04.fm8 and so on. No .sym file has these revisions, so the
    // symbols inside the compiled files are used.
    for (int f = 0; f < embeddedSymbols.size(); ++f) {
        QList<DdFixtureObject> embedded;
        for (int i = 0; i < embeddedSymbols.at(f); ++i, ++embeddedCount)
            embedded.append(variable("embedded_" + QByteArray::number(embeddedCount), quint32(100 + embeddedCount)));
        package.add(QStringLiteral("0A%1.fm8").arg(f + 3, 2, 10, QLatin1Char('0')),
                    compiled(0x0A, quint8(f + 3), embedded));
    }
    write(package);

    DdCatalog catalog;
    QString loadError;
    const bool loaded = catalog.loadFromDirectory(m_dir->path(), &loadError);
    if (!error.isEmpty()) {
        QVERIFY(!loaded);
        QCOMPARE(loadError, error);
        // Nothing of the refused load stays.
        QVERIFY(catalog.directoryPath().isEmpty());
        QVERIFY(catalog.files().isEmpty());
        QVERIFY(catalog.symbols().isEmpty());
        QVERIFY(catalog.implementations().isEmpty());
        QVERIFY(catalog.shapes().isEmpty());
        QVERIFY(catalog.objects().isEmpty());
        return;
    }
    QVERIFY2(loaded, qPrintable(loadError));
    const QList<DdShape> shapes = catalog.shapes();
    // Only rows from shapes.txt are counted here, as the embedded variables yield shapes of their
    // own under other revisions. Equal shape rows are not merged: 500000 rows read are 500000
    // shapes.
    QCOMPARE(std::count_if(shapes.cbegin(), shapes.cend(),
                           [](const DdShape& shape) { return shape.revision == QLatin1String("10/1"); }),
             qsizetype(shapeRows));
    // All rows of pv have become one symbol, and each embedded variable adds one.
    QCOMPARE(catalog.symbols().size(), 1 + embeddedCount);
    QCOMPARE(catalog.objects().size(), 1 + embeddedCount);
    // Equal implementation rows merge as well: 500000 rows leave one.
    QCOMPARE(catalog.implementations().size(), implementationRows > 0 ? 1 : 0);
    QCOMPARE(catalog.objectByName("pv", "0A/01").details->implementationText, QString(implementationRows > 0 ? "same" : ""));
    // embedded_1 is the second variable, with id 100 + 1. The lookup writes the revision as
    // "0a/03" although the file is named 0A03, so it finds it without regard to case.
    if (embeddedCount > 0)
        QCOMPARE(catalog.objectByName("embedded_1", "0a/03").id, 101u);
}

// ---------------------------------------------------------------------------------------------
// Revisions, accepted files and duplicate rows
// ---------------------------------------------------------------------------------------------

void TestDdDirectoryLoad::summaryRowMerge()
{
    DdFixturePackage package;
    package.add("symbols.txt", symbolTable({{"variable", "pv", "FLOAT", 7, "dynamic"},
                                            {"variable", "only_summary", "", 9, ""}}));
    package.add("0A01/0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}, {"variable", "pv", "", 7, "later"}}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // The summary row for pv has the same kind, name and id as the device row. It hands over
    // "FLOAT" and "dynamic" and disappears, and since the annotation is filled by then, the second
    // device row's "later" is not used. The summary row without a counterpart stays and comes
    // first, although symbols.txt sorts after 0A01/0A01.sym as a path.
    QCOMPARE(symbolTexts(catalog), QStringList({"variable only_summary  9 () symbols.txt [summary]",
                                                "variable pv FLOAT 7 (dynamic) 0A01.sym [0A/01]"}));
    QCOMPARE(catalog.objects().size(), 2);
}

void TestDdDirectoryLoad::unscopedSymbolFile()
{
    // No revision in the name and no compiled header of the base key: both rows stay.
    DdFixturePackage package;
    package.add("symbols.txt", symbolTable({{"variable", "pv", "", 7, "summary_row"}}));
    package.add("dev/DEV.sym", symbolTable({{"variable", "pv", "", 7, ""}}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // Neither "summary" nor the empty revision is a scope, so neither row completes or replaces
    // the other.
    QCOMPARE(symbolTexts(catalog), QStringList({"variable pv  7 (summary_row) symbols.txt [summary]",
                                                "variable pv  7 () DEV.sym []"}));

    // With a compiled header of the same base key the rows are scoped by it.
    QVERIFY(writeDdFixtureBytes(path("dev/DEV.fm8"), compiled(0x02, 0x0B, {})));
    // The header in DEV.fm8 gives DEV.sym the revision 02/0b. Now the device row has a scope,
    // takes over the annotation of the summary row and replaces it.
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    QCOMPARE(symbolTexts(catalog), QStringList({"variable pv  7 (summary_row) DEV.sym [02/0b]"}));
}

void TestDdDirectoryLoad::symbolRowsOfEqualRevisionsInOtherCase()
{
    // The two names differ only in case, so they are two files only on a file system that tells
    // case apart.
    DdFixturePackage package;
    package.add("0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}}));
    package.add("0a01.sym", symbolTable({{"variable", "pv", "", 7, ""}, {"variable", "pv", "", 7, "dup"}}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // The two files sort as equal, so their order is open.
    QStringList texts = symbolTexts(catalog);
    texts.sort();
    // The merge compares the revision as text, so 0A/01 and 0a/01 stay apart. Within 0a01.sym the
    // two rows become one, and the first takes the annotation "dup" from the second.
    QCOMPARE(texts, QStringList({"variable pv  7 () 0A01.sym [0A/01]", "variable pv  7 (dup) 0a01.sym [0a/01]"}));
    // Both rows are one revision scope for the object list, but the object key uses the text.
    QCOMPARE(catalog.objects().size(), 2);
}

void TestDdDirectoryLoad::fm6BesideFm8_data()
{
    QTest::addColumn<bool>("withAot");
    QTest::newRow("without .aot") << false;
    QTest::newRow("with .aot") << true;
}

void TestDdDirectoryLoad::fm6BesideFm8()
{
    QFETCH(bool, withAot);
    // Exists in the .fm6 file alone, so whether it is in the catalog shows whether the objects of
    // that file were used.
    DdFixtureMethod method;
    method.name = "only_in_fm6";
    method.id = 300;
    method.body = "{\nsend(1);\n}";
    DdFixturePackage package;
    package.add("0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}, {"variable", "sv", "", 8, ""},
                                         {"method", "only_in_fm6", "", 300, ""}}));
    package.add("0A01.fm8", compiled(0x0A, 0x01, {variable("pv", 7)}, {{{"en", "From fm8"}}}));
    package.add("0A01.fm6", compiled(0x0A, 0x01, {variable("sv", 8), ddFixtureMethodObject(method)},
                                     {{{"en", "From fm6"}}}));
    if (withAot)
        package.add("0A01.aot", compiled(0x0A, 0x01, {}, {{{"en", "From aot"}}}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));

    QStringList headers;
    for (const DdBinaryHeader& h : catalog.binaryHeaders())
        headers.append(h.fileName);
    // The headers of all compiled files are kept, in the order of their names, including a file
    // whose objects are not used.
    QStringList expectedHeaders{"0A01.fm6", "0A01.fm8"};
    if (withAot)
        expectedHeaders.prepend("0A01.aot");
    QCOMPARE(headers, expectedHeaders);
    QStringList texts;
    for (const DdDictionaryString& s : catalog.dictionaryStrings())
        texts.append(s.text);
    // The dictionary texts of the .fm6 file are taken in both cases; only its objects depend on
    // the .aot file.
    QVERIFY(texts.contains("From fm6"));

    QStringList shapes;
    for (const DdShape& s : catalog.shapes())
        shapes.append(s.name);
    QStringList methods;
    for (const DdMethod& m : catalog.methods())
        methods.append(m.name);
    // With an .aot file beside them, only the .fm8 file yields objects, so the shape sv and the
    // method of the .fm6 file are missing. Without it both files contribute.
    if (withAot) {
        QCOMPARE(shapes, QStringList{"pv"});
        QVERIFY(methods.isEmpty());
    } else {
        QCOMPARE(shapes, QStringList({"pv", "sv"}));
        QCOMPARE(methods, QStringList{"only_in_fm6"});
    }
}

void TestDdDirectoryLoad::baseScopeWithoutRevision()
{
    // DEV.fm8 and DEV.fm6 share the scope of their base key; only the .fm8 yields symbols.
    DdFixturePackage package;
    package.add("DEV.fm8", compiled(0x03, 0x01, {variable("from_fm8", 7)}));
    package.add("DEV.fm6", compiled(0x03, 0x01, {variable("from_fm6", 8)}));
    package.add("OTHER.fm6", compiled(0x04, 0x02, {variable("other_fm6", 9)}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // from_fm6 is missing because DEV.fm8 stands for the shared scope. OTHER.fm6 has no .fm8
    // beside it and so yields its own symbol.
    QCOMPARE(symbolTexts(catalog), QStringList({"variable from_fm8  7 () DEV.fm8 [03/01]",
                                                "variable other_fm6  9 () OTHER.fm6 [04/02]"}));
}

void TestDdDirectoryLoad::embeddedSymbolsPerScope()
{
    DdFixturePackage package;
    package.add("0A01.sym", symbolTable({{"variable", "from_sym", "", 7, ""}}));
    package.add("0A01.fm8", compiled(0x0A, 0x01, {variable("embedded_a01", 8)}));
    package.add("0A02.fm8", compiled(0x0A, 0x02, {variable("embedded_a02", 9)}));
    // One scope, two accepted files: the one without symbols gives way, in either order.
    package.add("0A03.fm8", compiled(0x0A, 0x03, {}));
    package.add("0a03.fm8", compiled(0x0A, 0x03, {variable("first_with_symbols", 11)}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // For 0A/01 there is a .sym table, so the symbol embedded in 0A01.fm8 is left out. 0A/02 has
    // no table and uses the embedded one. Of the two files for 0A/03, the one with a symbol wins
    // and its spelling gives the revision "0a/03".
    QCOMPARE(symbolTexts(catalog), QStringList({"variable from_sym  7 () 0A01.sym [0A/01]",
                                                "variable embedded_a02  9 () 0A02.fm8 [0A/02]",
                                                "variable first_with_symbols  11 () 0a03.fm8 [0a/03]"}));
}

void TestDdDirectoryLoad::implementationMerge()
{
    // The same row goes into three files, so the result shows which file's copy survives.
    const QList<DdFixtureImplementationRow> rows{{"pv", {7, 1, 2, 3, 4}, 5, "same"}};
    DdFixturePackage package;
    package.add("0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}}));
    package.add("0A01.im8", ddFixtureImplementationTable(rows + QList<DdFixtureImplementationRow>{{"pv", {70, 1, 2, 3, 4}, 6, "other"}}));
    package.add("0A01.imp", ddFixtureImplementationTable(rows));
    package.add("0A02.im8", ddFixtureImplementationTable(rows));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    QStringList texts;
    // Shows text, sixth column and file name, the last one telling from which table a row was
    // taken.
    for (const DdImplementation& row : catalog.implementations())
        texts.append(QStringLiteral("%1 %2 %3").arg(row.text).arg(row.column6).arg(row.fileName));
    // The .imp row takes the place of the identical .im8 row; a later .im8 row does not.
    QCOMPARE(texts, QStringList({"same 5 0A01.imp", "other 6 0A01.im8"}));
    QCOMPARE(catalog.objects().value(0).details->implementationText, QString("same"));
}

void TestDdDirectoryLoad::onlyShapeTable()
{
    DdFixturePackage package;
    package.add("shapes.txt", ddFixtureShapeTable({{1, 3, {{7, "pv", "FLOAT", 4}}}}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // A package without any symbol still loads as long as shapes.txt gives a shape.
    QVERIFY(catalog.symbols().isEmpty());
    QCOMPARE(catalog.shapes().size(), 1);
    QCOMPARE(catalog.shapeByName("pv").revision, QString("1/3"));
}

void TestDdDirectoryLoad::noTablesKeepsPartialContent()
{
    // A compiled file without objects and a shapes.txt without a valid row: both are read, but
    // neither yields a symbol or a shape.
    DdFixturePackage package;
    package.add("0A01.fm8", compiled(0x0A, 0x01, {}, {{{"en", "Text"}}}));
    package.add("shapes.txt", "no rows\n");
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY(!catalog.loadFromDirectory(m_dir->path(), &error));
    QCOMPARE(error, kNoTables);
    // The load fails late, after the files were read. The files, the header and the text stay in
    // the catalog, while the directory path is empty; refusals before reading leave no files
    // behind.
    QVERIFY(catalog.directoryPath().isEmpty());
    QCOMPARE(catalog.files().size(), 2);
    QCOMPARE(catalog.binaryHeaders().size(), 1);
    QCOMPARE(catalog.dictionaryStrings().size(), 1);
}

void TestDdDirectoryLoad::reloadReplacesContent()
{
    DdFixturePackage first;
    first.add("a/0A01.sym", symbolTable({{"variable", "pv", "", 7, ""}}));
    first.add("b/0B01.sym", symbolTable({{"variable", "sv", "", 8, ""}, {"menu", "root", "", 9, ""}}));
    write(first);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(path("a"), &error), qPrintable(error));
    // Taken between the two loads: the copy must keep the content of "a" whatever the original
    // loads later.
    const DdCatalog copy = catalog;
    QVERIFY2(catalog.loadFromDirectory(path("b"), &error), qPrintable(error));
    QCOMPARE(catalog.objects().size(), 2);
    // A name that is not found gives a default object with an empty name, so this shows that
    // nothing of "a" is left.
    QCOMPARE(catalog.objectByName("pv").name, QString());
    QCOMPARE(copy.objects().size(), 1);
    QCOMPARE(copy.objectByName("pv").revision, QString("0A/01"));
    QCOMPARE(copy.directoryPath(), QDir::cleanPath(path("a")));

    // A failing load empties the catalog too; it does not fall back to the content of the load
    // before.
    QVERIFY(!catalog.loadFromDirectory(path("missing"), &error));
    QVERIFY(catalog.objects().isEmpty());
    QVERIFY(catalog.directoryPath().isEmpty());
    QCOMPARE(copy.objects().size(), 1);
}

// The benchmarks trust the synthetic package to read back as it was described; a small copy of it
// shows that its commands keep their numbers (128 and up) and operations.
void TestDdDirectoryLoad::syntheticPackageReadsBackItsCommands()
{
    // Small numbers keep the test quick. The six commands are expected under the numbers 128 to
    // 133.
    DdSyntheticPackageShape params;
    params.revisions = 1;
    params.variables = 40;
    params.commands = 6;
    params.menus = 2;
    params.methods = 2;
    params.dictionaryTexts = 40;
    params.methodBodyBytes = 200;
    write(ddSyntheticPackage(params));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));

    // A map keyed by number makes the comparison independent of the order of the records; a second
    // record with the same number would replace the first.
    QMap<int, QString> found;
    for (const DdCommandTemplate& record : catalog.commandTemplates())
        found.insert(record.commandNumber, record.operation);
    const QMap<int, QString> expected {
        {128, "write"}, {129, "read"}, {130, "read"}, {131, "write"}, {132, "read"}, {133, "read"},
    };
    QCOMPARE(found, expected);
}

namespace {

// The merge of symbol rows as first written, with every key made as text.
QList<DdSymbol> mergeWithTextKeys(const QList<DdSymbol>& input)
{
    // Stands between the identity key and the revision in the key of the last pass.
    const QChar separator(0x1F);
    QList<DdSymbol> symbols = input;
    // First pass: for each identity, the first non-empty extra and the first non-empty annotation
    // among rows without a scoped revision. The two may come from different rows.
    QHash<QString, std::pair<QString, QString>> unscoped;
    for (const DdSymbol& symbol : std::as_const(symbols)) {
        // A revision without an ordinal, such as "summary" or an empty one, does not scope its
        // row.
        if (revisionOrdinal(symbol.revision))
            continue;
        auto& details = unscoped[symbolIdentityKey(symbol)];
        if (details.first.isEmpty() && !symbol.extra.isEmpty())
            details.first = symbol.extra;
        if (details.second.isEmpty() && !symbol.annotation.isEmpty())
            details.second = symbol.annotation;
    }
    // Second pass: rows with a scope fill their empty fields from the unscoped details. It runs
    // after the first pass is complete, so an unscoped row further down the list counts as well.
    QSet<QString> scopedKeys;
    for (DdSymbol& symbol : symbols) {
        if (!revisionOrdinal(symbol.revision))
            continue;
        const QString key = symbolIdentityKey(symbol);
        scopedKeys.insert(key);
        const auto details = unscoped.constFind(key);
        if (details == unscoped.cend())
            continue;
        if (symbol.extra.isEmpty())
            symbol.extra = details->first;
        if (symbol.annotation.isEmpty())
            symbol.annotation = details->second;
    }
    // Third pass: drops and joins rows. It must come last, as it needs the completed fields and
    // the full set of scoped identities.
    QList<DdSymbol> kept;
    QHash<QString, qsizetype> positions;
    for (const DdSymbol& symbol : std::as_const(symbols)) {
        const QString identity = symbolIdentityKey(symbol);
        // An unscoped row is dropped once any scoped row has its identity, whether that row stands
        // before or after it. Its details were handed on in the second pass.
        if (!revisionOrdinal(symbol.revision) && scopedKeys.contains(identity))
            continue;
        // Uses the revision as it is written, so "0A/01" and "0a/01" remain two rows.
        const QString key = identity + separator + symbol.revision;
        // Holds indexes into the kept list rather than pointers, since appending may move the
        // elements.
        const auto known = positions.constFind(key);
        if (known == positions.cend()) {
            positions.insert(key, kept.size());
            kept.append(symbol);
            continue;
        }
        // The first row of a key keeps its place, file name and filled fields; later ones only
        // fill what is still empty.
        DdSymbol& first = kept[*known];
        if (first.extra.isEmpty() && !symbol.extra.isEmpty())
            first.extra = symbol.extra;
        if (first.annotation.isEmpty() && !symbol.annotation.isEmpty())
            first.annotation = symbol.annotation;
    }
    return kept;
}

// Shows all seven fields of a row, including the file name, so that two lists agree only if the
// same rows were kept, in the same order and with the same details.
QStringList rowTexts(const QList<DdSymbol>& symbols)
{
    QStringList texts;
    for (const DdSymbol& s : symbols)
        texts.append(QStringList{s.kind, s.name, s.extra, QString::number(s.id), s.annotation, s.fileName, s.revision}
                         .join(QLatin1Char('|')));
    return texts;
}

}  // namespace

// Rows that stay two after the merge but whose object keys ("%1|%2|%3|%4" of revision, kind, name
// and id) read alike give one object, as rows without bars give one object each.
void TestDdDirectoryLoad::objectKeysOfMergedRowsJoinedByABar()
{
    DdFixturePackage package;
    package.add("0A01.sym", symbolTable({{"a|b", "c", "", 8, ""}, {"a", "b|c", "", 8, ""}, {"variable", "pv", "", 7, ""}}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // All three symbols stay, since the merge tells the first two apart by their fields; only the
    // list of objects joins them.
    QCOMPARE(catalog.symbols().size(), 3);
    QStringList objects;
    for (const DdObject& o : catalog.objects())
        objects.append(o.kind + QLatin1Char(' ') + o.name);
    // The object takes kind and name from the first of the two rows.
    QCOMPARE(objects, QStringList({"a|b c", "variable pv"}));
}

// Random rows of few names, ids and revisions (scoped in two spellings, "summary", empty), some
// with the unit separator inside a kind, name or revision, so that two rows of different fields
// can join to the same key text: the merge keeps, drops and completes the rows that merging by
// key texts does.
void TestDdDirectoryLoad::symbolMergeAgreesWithTextKeys()
{
    // A fixed seed makes all 300 rounds the same on each run.
    QRandomGenerator random(20240614);
    const QStringList kinds{"variable", "command", "variable\u001Fa", "variable\u001F"};
    const QStringList names{"a", "b", "a\u001F1", "1", "\u001Fa"};
    const QStringList revisions{"0A/01", "0a/01", "0A/02", "summary", "", "1\u001F2", "0A/01\u001F"};
    // The empty text stands here twice, so about half of the rows lack an extra that another row
    // can fill.
    const QStringList extras{"", "", "FLOAT", "INT"};
    for (int round = 0; round < 300; ++round) {
        QList<DdSymbol> symbols;
        // Between 0 and 29 rows, so the empty list occurs as well. With so few kinds, names and
        // ids, equal identities come up often.
        const int count = random.bounded(30);
        for (int i = 0; i < count; ++i) {
            DdSymbol s;
            s.kind = kinds.at(random.bounded(int(kinds.size())));
            s.name = names.at(random.bounded(int(names.size())));
            s.id = uint(random.bounded(3));
            s.revision = revisions.at(random.bounded(int(revisions.size())));
            s.extra = extras.at(random.bounded(int(extras.size())));
            // About one row in three has an annotation. It carries the index of its row, so a
            // wrong choice between two rows shows in the result.
            s.annotation = random.bounded(3) == 0 ? QStringLiteral("note%1").arg(i) : QString();
            s.fileName = QStringLiteral("f%1").arg(i);
            symbols.append(s);
        }
        // The expected rows are worked out first, because deduplicateSymbols changes the list in
        // place.
        const QStringList expected = rowTexts(mergeWithTextKeys(symbols));
        deduplicateSymbols(&symbols);
        QCOMPARE(rowTexts(symbols), expected);
    }
}

// Within one load the readers take a file they read before from memory, as the load first read
// it; the bytes of another file take its place; outside a load every read reads the file.
void TestDdDirectoryLoad::readersOfOneLoadShareTheBytesOfAFile()
{
    const QStringList files = writeFiles({{"0A01.fm8", "first, as read"}, {"0A02.fm8", "second"}});
    QCOMPARE(files.size(), 2);
    const QString& first = files.at(0);
    const QString& second = files.at(1);
    QByteArray bytes;
    {
        // The scope stands for one load: it lasts to the end of the block, and the reads after it
        // go to the file again.
        const DdFileBytesScope scope;
        QCOMPARE(bytesRead(first), QByteArray("first, as read"));
        QVERIFY(writeDdFixtureBytes(first, "first, changed"));
        // The file on disk has changed by now, so the old text can only come from memory.
        QCOMPARE(bytesRead(first), QByteArray("first, as read"));
        QFile open(first);
        QVERIFY(open.open(QIODevice::ReadOnly));
        // A file opened after the change also gives the bytes read first, so both overloads share
        // them.
        QCOMPARE(bytesRead(open), QByteArray("first, as read"));

        // Without a bound of its own the scope holds one file: reading the second pushes out the
        // first, and the next read of the first finds the changed text.
        QCOMPARE(bytesRead(second), QByteArray("second"));
        QCOMPARE(bytesRead(first), QByteArray("first, changed"));
        QVERIFY(!readDdFileBytes(path("missing.fm8"), &bytes));
    }
    // Two changes and two reads without a scope: each read sees the latest text, so nothing is
    // held between them.
    QVERIFY(writeDdFixtureBytes(first, "first, again"));
    QCOMPARE(bytesRead(first), QByteArray("first, again"));
    QVERIFY(writeDdFixtureBytes(first, "first, once more"));
    QCOMPARE(bytesRead(first), QByteArray("first, once more"));
}

// A scope that keeps files takes each file it read whole from memory, as it first read it, until
// the kept bytes would pass its bound; a file past the bound is read again once another was read.
// A head read in such a scope reads a file it would keep whole, and gives the size as first read.
void TestDdDirectoryLoad::aLoadKeepsTheBytesOfFilesUpToItsBound()
{
    // 14, 6, 14 and 6 bytes.
    const QStringList files = writeFiles({{"0A01.fm8", "first, as read"}, {"0A02.fm8", "second"},
                                          {"0A03.fm8", "third, as read"}, {"0A04.fm8", "fourth"}});
    QCOMPARE(files.size(), 4);
    const QString& first = files.at(0);
    const QString& second = files.at(1);
    const QString& third = files.at(2);
    const QString& fourth = files.at(3);
    QByteArray bytes;
    {
        // A bound of 20 bytes takes the first file (14) and the second (6) exactly. The third (14)
        // and the fourth (6) no longer fit.
        const DdFileBytesScope scope(20);
        // Asks for five bytes only, yet the whole file is kept, as the full read of it further
        // down shows.
        QVERIFY(readDdFileHead(first, 5, &bytes));
        QCOMPARE(bytes, QByteArray("first"));
        QVERIFY(readDdFileBytes(second, &bytes));
        QCOMPARE(bytesRead(third), QByteArray("third, as read"));
        // Reading the fourth file pushes out the third, which did not fit within the bound, so the
        // third must be read from disk again below.
        QVERIFY(readDdFileBytes(fourth, &bytes));
        // All three files change on disk after their first read; from here on, old text means
        // memory and new text means disk.
        QVERIFY(writeDdFixtureBytes(first, "first, changed since"));
        QVERIFY(writeDdFixtureBytes(second, "second, changed"));
        QVERIFY(writeDdFixtureBytes(third, "third, changed"));

        QCOMPARE(bytesRead(first), QByteArray("first, as read"));
        QFile open(second);
        QVERIFY(open.open(QIODevice::ReadOnly));
        QCOMPARE(bytesRead(open), QByteArray("second"));
        qint64 size = 0;
        // Asking for 64 bytes of a file of 14 gives all 14 without an error. The size is the one
        // of the first read, although the file on disk now has 20 bytes.
        QVERIFY(readDdFileHead(first, 64, &bytes, &size));
        QCOMPARE(bytes, QByteArray("first, as read"));
        QCOMPARE(size, 14);
        // The third file was not kept, so its new text appears. It has 14 bytes like the old one,
        // so here the text tells the two apart, not the size.
        QCOMPARE(bytesRead(third), QByteArray("third, changed"));
        QVERIFY(readDdFileHead(third, 5, &bytes, &size));
        QCOMPARE(bytes, QByteArray("third"));
        QCOMPARE(size, 14);
        QVERIFY(!readDdFileHead(path("missing.fm8"), 5, &bytes));
    }
    QCOMPARE(bytesRead(first), QByteArray("first, changed since"));
    qint64 size = 0;
    // Without a scope the head and the size come from the file as it is now: "second, changed" has
    // 15 bytes.
    QVERIFY(readDdFileHead(second, 6, &bytes, &size));
    QCOMPARE(bytes, QByteArray("second"));
    QCOMPARE(size, 15);
}

// Compiled files of one revision scope, or each of a scope of its own beside a large table: each
// file's readers take the records of the symbols its bytes name, as they would alone.
void TestDdDirectoryLoad::filesOfOneScopeTakeTheirOwnRecords()
{
    // Finds a hostile package by its name. A wrong name ends the test program through qFatal, so
    // no return is needed after the loop.
    const auto shapeNamed = [](const QString& name) {
        for (const DdHostileShape& shape : ddHostileFileScopeShapes()) {
            if (shape.name == name)
                return shape;
        }
        qFatal("no hostile shape %s", qPrintable(name));
    };
    // Each package gets a new folder of its own, since the files of the one before would otherwise
    // be loaded along with it. Replacing m_dir removes the old folder.
    const auto load = [this](const DdFixturePackage& package, DdCatalog* catalog) {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(writeDdFixturePackage(m_dir->path(), package));
        QString error;
        QVERIFY2(catalog->loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    };

    DdCatalog displays;
    load(shapeNamed("files_of_edit_displays").make(3), &displays);
    QCOMPARE(displays.editDisplays().size(), 3);
    // Each of the three files describes one display with 30 members, named after the file's number
    // and the member's. The file name in the record shows that no file took a display of another.
    for (int f = 0; f < 3; ++f) {
        const DdEditDisplay display = displays.editDisplayByName(QStringLiteral("display_%1").arg(f));
        QCOMPARE(display.memberNames.size(), 30);
        QCOMPARE(display.memberNames.first(), QStringLiteral("value_%1_0").arg(f));
        QCOMPARE(display.fileName, QStringLiteral("dev%1.fm8").arg(f, 5, 10, QLatin1Char('0')));
    }
    // Three files with 30 variables each; value_2_29 is the last one of the last file.
    QCOMPARE(displays.shapes().size(), 90);
    QCOMPARE(displays.shapeByName("value_2_29").typeName, QString("FLOAT"));

    DdCatalog methods;
    load(shapeNamed("files_of_methods").make(3), &methods);
    // Ten methods in each of three files, and procedure_2_9 is the last of the third. Its single
    // command number 9 shows that it has its own body and not that of another file's method.
    QCOMPARE(methods.methods().size(), 30);
    const DdMethod last = methods.methodByName("procedure_2_9");
    QCOMPARE(last.fileName, QString("dev00002.fm8"));
    QCOMPARE(last.commandNumbers, QList<int>{9});

    DdCatalog revisions;
    load(shapeNamed("files_of_own_revisions").make(3), &revisions);
    // The large table supplies symbols that no compiled file describes, so 153 symbols stand
    // beside only 3 shapes. The shape value_2 carries the revision of the file it came from.
    QCOMPARE(revisions.symbols().size(), 153);
    QCOMPARE(revisions.shapes().size(), 3);
    QCOMPARE(revisions.shapeByName("value_2").revision, QString("01/03"));
}

// The METHODs of each file find the menus merged up to that file that list them, as a walk over
// the menus at that point would: a menu replaced by a later file's lists what the later one lists.
void TestDdDirectoryLoad::menuListingsFollowEachFile()
{
    const auto method = [](const QByteArray& name, quint32 id, int statements) {
        DdFixtureMethod m;
        m.name = name;
        m.id = id;
        // The body repeats one statement as often as asked, which sets its length, and ends with a
        // zero byte.
        m.body = ddFixtureMethodSourceText(QByteArray("send(1);\n").repeated(statements)) + '\0';
        return ddFixtureMethodObject(m);
    };
    const auto menu = [](const QByteArray& name, quint32 id, const QList<quint32>& methods) {
        DdFixtureGroup g;
        g.name = name;
        g.id = id;
        // Adds one menu item per method id, so the menu lists exactly the methods the test names.
        for (quint32 listed : methods)
            g.items.append({0x0D, listed, 2, {}});
        return ddFixtureMenuObject(g);
    };
    DdFixturePackage package;
    // Files of one revision scope, read in name order.
    package.add("a.fm8", compiled(0x0A, 1, {menu("main", 300, {900}), method("first", 900, 1)}));
    package.add("b.fm8", compiled(0x0A, 1, {menu("main", 300, {900, 901}), method("second", 901, 1)}));
    package.add("c.fm8", compiled(0x0A, 1, {menu("side", 301, {901}), method("second", 901, 3)}));
    package.add("d.fm8", compiled(0x0A, 2, {menu("main", 300, {902}), method("other", 902, 1)}));
    write(package);
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(m_dir->path(), &error), qPrintable(error));
    // One line per method with the menus that list it, in catalog order.
    QStringList listings;
    for (const DdMethod& m : catalog.methods())
        listings.append(m.name + QLatin1String(": ") + m.menuNames.join(QLatin1Char(',')));
    // When a.fm8 is read, "main" lists only 900. b.fm8 replaces it with a menu that lists 900 and
    // 901, so "second" is found there, and c.fm8 adds "side", which gives "main,side". d.fm8 has
    // another revision and a "main" of its own, so "other" does not mix with the rest.
    QCOMPARE(listings, QStringList({"first: main", "second: main,side", "other: main"}));
    // Under 0a/01 the menu of b.fm8 with its two items has replaced the one of a.fm8 with a single
    // item.
    QCOMPARE(catalog.menuByName("main", "0a/01").items.size(), 2);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same file.
QTEST_GUILESS_MAIN(TestDdDirectoryLoad)
#include "test_dd_directory_load.moc"
