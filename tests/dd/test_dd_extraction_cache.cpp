// The extraction cache as the shell uses it: the entry of a key, its removal, the pruning of
// entries that no package uses, and the mark that makes a root the program's own. The cache root
// is a temporary folder named by CORVANE_DD_CACHE_ROOT (made by the program, with its mark,
// unless a test says otherwise); beside it lies an "outside" folder that links point into and that
// must never lose anything.

#include "dd_extraction_cache.h"

#include "dd_fixture_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>

namespace {

const QString kUsedKey = QString(64, QLatin1Char('a'));
const QString kUnusedKey = QString(64, QLatin1Char('b'));
const QString kStaging = kUnusedKey + QStringLiteral(".staging-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

} // namespace

class TestDdExtractionCache : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(writeDdFixtureBytes(outsideFile(), "not the cache's"));
        qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(dir->filePath(QStringLiteral("cache"))));
    }

    void cleanup()
    {
        qunsetenv("CORVANE_DD_CACHE_ROOT");
        dir.reset();
    }

    void keysAndEntryPaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("key");
        QTest::newRow("64 lower-case digits") << kUsedKey << true;
        QTest::newRow("mixed digits") << QStringLiteral("0123456789abcdef").repeated(4) << true;
        QTest::newRow("upper case") << kUsedKey.toUpper() << false;
        QTest::newRow("63 digits") << kUsedKey.left(63) << false;
        QTest::newRow("65 digits") << kUsedKey + QLatin1Char('a') << false;
        QTest::newRow("a staging folder") << kStaging << false;
        QTest::newRow("a way out") << QStringLiteral("../") + kUsedKey.left(61) << false;
        QTest::newRow("empty") << QString() << false;
    }

    void keysAndEntryPaths()
    {
        QFETCH(QString, name);
        QFETCH(bool, key);
        QCOMPARE(isDdExtractionCacheKey(name), key);
        QCOMPARE(ddExtractionCacheEntryPath(name), key ? dir->filePath(QStringLiteral("cache/") + name) : QString());
        QCOMPARE(ddExtractionCacheRoot(), dir->filePath(QStringLiteral("cache")));
    }

    // Entries are described by lines "kind name": dir (holding a file and a link out of the cache),
    // file, link (to the outside folder).
    void removeEntry_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a tree") << QStringList{"dir " + kUsedKey} << kUsedKey << true;
        QTest::newRow("nothing there") << QStringList{} << kUsedKey << true;
        QTest::newRow("a link goes as a link") << QStringList{"link " + kUsedKey} << kUsedKey << true;
        QTest::newRow("a file") << QStringList{"file " + kUsedKey} << kUsedKey << true;
        QTest::newRow("not a key") << QStringList{"dir notes"} << QStringLiteral("notes") << false;
        QTest::newRow("a way out") << QStringList{} << QStringLiteral("../outside") << false;
    }

    void removeEntry()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, key);
        QFETCH(bool, removed);
        QVERIFY(makeEntries(entries));
        QString error;
        QCOMPARE(removeDdExtractionCacheEntry(key, &error), removed);
        if (removed) {
            QVERIFY(error.isEmpty());
            QVERIFY(!present(QStringLiteral("cache/") + key));
        } else {
            QVERIFY2(error.startsWith(QStringLiteral("无法删除 DD 缓存目录: ")), qPrintable(error));
            QCOMPARE(leftInCache(), entries.isEmpty() ? QStringList() : QStringList{key});
        }
        QVERIFY(outsideUntouched());
    }

    void prune_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("stagingStale"); // the cut-off lies after every entry was made
        QTest::addColumn<QStringList>("left");
        QTest::newRow("unused keys go, used ones stay")
            << QStringList{"dir " + kUsedKey, "dir " + kUnusedKey, "file " + kUnusedKey.left(63) + "c"} << false
            << QStringList{kUsedKey};
        QTest::newRow("links named like keys go as links, unless used")
            << QStringList{"link " + kUsedKey, "link " + kUnusedKey} << false << QStringList{kUsedKey};
        const QStringList notOurs{"dir " + kUnusedKey.toUpper(), "dir " + kUnusedKey + "0", "dir notes",
                                  "file readme.txt", "link elsewhere",
                                  "dir " + kUnusedKey + ".staging-not-a-uuid",
                                  "dir " + kStaging.toUpper(), "dir x" + kStaging.mid(64),
                                  "dir " + kStaging + ".old"};
        QStringList notOursNames;
        for (const QString& line : notOurs)
            notOursNames.append(line.section(QLatin1Char(' '), 1));
        std::sort(notOursNames.begin(), notOursNames.end());
        QTest::newRow("names that are not the cache's stay") << notOurs << true << notOursNames;
        QTest::newRow("a staging folder under way stays") << QStringList{"dir " + kStaging} << false
                                                          << QStringList{kStaging};
        QTest::newRow("a stale staging folder goes") << QStringList{"dir " + kStaging} << true << QStringList{};
        QTest::newRow("a link named like a staging folder goes") << QStringList{"link " + kStaging} << false
                                                                 << QStringList{};
        // The private copy of an archive that an import or a load is checking.
        const QString snapshot = QStringLiteral("snapshot-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.zip");
        QTest::newRow("an archive snapshot under way stays") << QStringList{"file " + snapshot} << false
                                                             << QStringList{snapshot};
        QTest::newRow("a stale archive snapshot goes") << QStringList{"file " + snapshot} << true << QStringList{};
        QTest::newRow("a link named like an archive snapshot goes") << QStringList{"link " + snapshot} << false
                                                                    << QStringList{};
        // A snapshot names the process that made it: one whose maker ended (killed in the middle of
        // an import) goes at once; one of a running process stays until it is old.
        const pid_t ended = ::fork();
        if (ended == 0)
            ::_exit(0);
        ::waitpid(ended, nullptr, 0);
        const QString endedSnapshot = QStringLiteral("snapshot-%1-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.zip").arg(ended);
        const QString ownSnapshot = QStringLiteral("snapshot-%1-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0.zip")
                                        .arg(QCoreApplication::applicationPid());
        QTest::newRow("the snapshot of a process that ended goes") << QStringList{"file " + endedSnapshot} << false
                                                                   << QStringList{};
        QTest::newRow("the snapshot of a running process stays") << QStringList{"file " + ownSnapshot} << false
                                                                 << QStringList{ownSnapshot};
        QTest::newRow("the snapshot of a running process goes when old") << QStringList{"file " + ownSnapshot} << true
                                                                         << QStringList{};
        QTest::newRow("names like a snapshot's that are not one stay")
            << QStringList{"file snapshot-x.zip", "file " + snapshot + ".old", "file " + snapshot.toUpper()} << true
            << QStringList{"SNAPSHOT-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.ZIP", snapshot + ".old", "snapshot-x.zip"};
    }

    void prune()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, stagingStale);
        QFETCH(QStringList, left);
        QVERIFY(makeEntries(entries));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime cutoff = stagingStale ? now.addSecs(60) : now.addSecs(-kDdStaleStagingSeconds);
        QString error;
        QVERIFY2(pruneDdExtractionCache({kUsedKey}, cutoff, &error), qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(leftInCache(), left);
        QVERIFY(outsideUntouched());
    }

    // Only a root the program made is pruned or has entries removed: one that was there without the
    // mark (a folder other programs use, named by CORVANE_DD_CACHE_ROOT) keeps everything, also
    // what is named like the cache's entries. A root the program makes gets the mark.
    void rootWithoutTheMarkIsNeverPruned()
    {
        const QStringList entries{"dir " + kUsedKey, "dir " + kUnusedKey, "file " + kUnusedKey.left(63) + "c",
                                  "link " + kStaging};
        QVERIFY(makeEntries(entries, false));
        QString error;
        QVERIFY(!ddExtractionCacheRootIsOwn());
        QVERIFY(pruneDdExtractionCache({kUsedKey}, QDateTime::currentDateTimeUtc().addSecs(60), &error));
        QVERIFY(removeDdExtractionCacheEntry(kUnusedKey, &error));
        QVERIFY(prepareDdExtractionCacheRoot(&error));
        QVERIFY(!ddExtractionCacheRootIsOwn());
        QStringList names;
        for (const QString& line : entries)
            names.append(line.section(QLatin1Char(' '), 1));
        std::sort(names.begin(), names.end());
        QCOMPARE(leftInCache(), names);
        QVERIFY(outsideUntouched());

        // A mark that is a link is no mark.
        QVERIFY(QFile::link(outsideFile(), dir->filePath(QStringLiteral("cache/")) + kDdExtractionCacheMarkName));
        QVERIFY(!ddExtractionCacheRootIsOwn());

        qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(dir->filePath(QStringLiteral("new/cache"))));
        QVERIFY(prepareDdExtractionCacheRoot(&error));
        QVERIFY(QFileInfo(dir->filePath(QStringLiteral("new/cache/")) + kDdExtractionCacheMarkName).isFile());
        QVERIFY(ddExtractionCacheRootIsOwn());
    }

    // The root at the default place, in the application data folder, is the program's even when an
    // earlier version made it without the mark: it gets the mark and is pruned.
    void defaultRootOfAnEarlierVersionIsOwn()
    {
        qunsetenv("CORVANE_DD_CACHE_ROOT");
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir->filePath(QStringLiteral("data"))));
        const QString root = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                 .filePath(QStringLiteral("dd-packages"));
        const bool madeEarlier = writeDdFixtureBytes(QDir(root).filePath(kUnusedKey + QStringLiteral("/dev/0101.sym")), "x");
        QString error;
        const bool pruned = pruneDdExtractionCache({}, QDateTime::currentDateTimeUtc(), &error);
        const bool marked = QFileInfo(QDir(root).filePath(kDdExtractionCacheMarkName)).isFile();
        const bool left = QFileInfo::exists(QDir(root).filePath(kUnusedKey));
        const QString used = ddExtractionCacheRoot();
        if (dataHome.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", dataHome);
        QCOMPARE(used, root);
        QVERIFY(madeEarlier);
        QVERIFY(pruned);
        QVERIFY(marked);
        QVERIFY(!left);
    }

    // A root reached through a link is pruned where it lies; a missing root has nothing to prune.
    void pruneRootThroughALinkOrMissing()
    {
        QVERIFY(makeEntries({"dir " + kUnusedKey, "dir " + kUsedKey}));
        const QString link = dir->filePath(QStringLiteral("cache-link"));
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("cache")), link));
        qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(link));
        QString error;
        QVERIFY(pruneDdExtractionCache({kUsedKey}, QDateTime::currentDateTimeUtc(), &error));
        QCOMPARE(leftInCache(), QStringList{kUsedKey});
        QVERIFY(QFileInfo(link).isSymLink());

        qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(dir->filePath(QStringLiteral("none"))));
        QVERIFY(pruneDdExtractionCache({}, QDateTime::currentDateTimeUtc(), &error));
        QVERIFY(removeDdExtractionCacheEntry(kUsedKey, &error));
        QVERIFY(!present(QStringLiteral("none")));
    }

private:
    QString outsideFile() const { return dir->filePath(QStringLiteral("outside/keep.txt")); }

    bool present(const QString& relative) const
    {
        const QFileInfo info(dir->filePath(relative));
        return info.exists() || info.isSymLink();
    }

    bool outsideUntouched() const
    {
        QFile file(outsideFile());
        return file.open(QIODevice::ReadOnly) && file.readAll() == "not the cache's";
    }

    // In a root the program made (with its mark), or in a folder that was there already.
    bool makeEntries(const QStringList& lines, bool rootMadeByTheProgram = true) const
    {
        const QDir cache(dir->filePath(QStringLiteral("cache")));
        if (rootMadeByTheProgram ? !prepareDdExtractionCacheRoot(nullptr) : !cache.mkpath(QStringLiteral(".")))
            return false;
        const QString outside = QFileInfo(outsideFile()).absolutePath();
        for (const QString& line : lines) {
            const QString kind = line.section(QLatin1Char(' '), 0, 0);
            const QString path = cache.filePath(line.section(QLatin1Char(' '), 1));
            bool made = false;
            if (kind == QLatin1String("dir")) {
                made = writeDdFixtureBytes(QDir(path).filePath(QStringLiteral("dev/0101.sym")), "x")
                       && QFile::link(outside, QDir(path).filePath(QStringLiteral("out")));
            } else if (kind == QLatin1String("file")) {
                made = writeDdFixtureBytes(path, "x");
            } else if (kind == QLatin1String("link")) {
                made = QFile::link(outside, path);
            }
            if (!made)
                return false;
        }
        return true;
    }

    QStringList leftInCache() const
    {
        QStringList names = QDir(dir->filePath(QStringLiteral("cache")))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.removeAll(QString::fromLatin1(kDdExtractionCacheMarkName));
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TestDdExtractionCache)
#include "test_dd_extraction_cache.moc"
