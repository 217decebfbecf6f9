// Loading a DD package from a path: a directory, a single DD file or a zip archive unpacked into
// the extraction cache in the process. Archives are written at test time by the zip writer; the
// cache root is a temporary folder named by CORVANE_DD_CACHE_ROOT.

#include "dd_archive_snapshot.h"
#include "dd_catalog.h"
#include "dd_archive_rules.h"
#include "dd_extraction_cache.h"
#include "dd_fixture_writer.h"
#include "zip_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace dd_internal;

namespace {

// init() points this at a folder inside the test's own temporary directory, so a test starts with
// an empty cache and stays out of the user's data. cacheRoot() overrides it for one load to try
// other values.
const char kCacheVariable[] = "CORVANE_DD_CACHE_ROOT";
// The refusal table passes this text as both the start and the end of the expected message, so
// nothing may be put before or after it.
const QString kNoSupportedFile = QStringLiteral(
    "压缩包已解压，但未发现 .sym/.fm8/.fm6/.fms/.aot/.imp/.im8/symbols.txt/shapes.txt 文件");

// One revision of a small transmitter in the device directory "pressure".
DdFixturePackage devicePackage()
{
    // The two revisions spell the file name used below: 0x0A and 0x01 give "0A01". Change one and
    // the name must follow.
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 0x01;
    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    file.objects.append(ddFixtureVariableObject(pressure));
    file.objects.append(ddFixtureObject("command", 42, "read_pv"));

    // The symbol table is made from the same objects as the compiled file, so the two agree. Many
    // tests count on this shape: two files in one folder, which makes three entries once the
    // folder is counted.
    DdFixturePackage package;
    package.add("pressure/0A01.fm8", ddFixtureFileBytes(file));
    package.add("pressure/symbols.txt", ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

// True only when every byte of the script was taken. The file is closed before it becomes
// executable, so the script is on disk and no longer open for writing when something runs it.
bool writeExecutable(const QString& path, const QByteArray& script)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Single-quoted for /bin/sh.
QByteArray shellQuoted(const QString& text)
{
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    return "'" + text.toUtf8().replace("'", "'\\''") + "'";
}

// Writes the archive of one kind of the refusal and acceptance tables (see their rows); names that
// reach out of the archive point into `outside`.
bool writeArchive(const QString& zip, const QString& kind, const QString& outside)
{
    // The kinds down to "over 1 GiB" need bytes or record layouts that differ from an ordinary run
    // of entries, so each has its own writer and returns at once. The others share the ZipWriter
    // below.
    if (kind == "targz")
        return writeTarGzArchive(zip, devicePackage());
    // The garbage is long enough to hold a zip's records, so its refusal is about what the bytes
    // are and not about a file that is too short.
    if (kind == "empty" || kind == "garbage")
        return writeDdFixtureBytes(zip, kind == "empty" ? QByteArray() : QByteArray(4096, 'G'));
    if (kind == "empty zip")
        return writeEmptyZip(zip);
    if (kind == "shared stream")
        return writeSharedStreamZip(zip, 1675, 65536);
    if (kind == "overlap inside")
        return writeOverlappingZip(zip, ZipOverlap::InsideData);
    if (kind == "overlap same header")
        return writeOverlappingZip(zip, ZipOverlap::SameHeader);
    if (kind == "overlap into directory")
        return writeOverlappingZip(zip, ZipOverlap::IntoCentralDirectory);
    if (kind == "over 1 GiB") {
        // Sparse: a zip's first bytes and nothing on the disk after them.
        QFile file(zip);
        // The size is one byte past the limit. The local header signature at the front rules out a
        // refusal for not being a zip, and resize() leaves a hole, so the test doesn't need a
        // gigabyte of disk.
        return file.open(QIODevice::WriteOnly) && file.write("PK\x03\x04", 4) == 4
               && file.resize(dd_internal::kMaxArchiveSize + 1);
    }

    ZipWriter writer(zip);
    if (!writer.open())
        return false;
    // Collects the result of every write. Because each step is written as "ok && ...", the first
    // failure stops further entries and is reported once, at the end.
    bool ok = true;
    // Adds the device's files without a record for their folder, so "pressure" exists only because
    // the names imply it, unless a kind adds it itself.
    const auto addDevice = [&]() {
        for (const auto& [name, content] : devicePackage().files)
            ok = ok && writer.addFile(name, content);
    };
    // The number is the second word of the kind: "notes 9997" gives 9997 and "deep 33" gives 33.
    // For kinds without a number there, such as "long names", this is 0 and is not used.
    const int count = kind.section(' ', 1, 1).toInt();
    // This chain picks the base of the archive and the next one adds the entry under test. Kinds
    // that need folder records in a certain place relative to the device's files build their base
    // here.
    if (kind == "modes") {
        // Folders the archive makes read-only or inaccessible, files it makes set-user-ID or
        // unreadable.
        ok = writer.addDirectory("pressure", 0555);
        // The files come after the read-only record of their folder, so an unpacker that applied
        // 0555 at once could not create them. "sealed" repeats this with no access at all, while
        // "tools" gets its record after its file.
        addDevice();
        ok = ok && writer.addFile("pressure/tools/run.sh", "#!/bin/sh\n", 04755)
             && writer.addFile("pressure/locked.txt", "x", 0) && writer.addDirectory("pressure/sealed", 0)
             && writer.addFile("pressure/sealed/x.txt", "x", 0444) && writer.addDirectory("pressure/tools", 0555);
    } else if (kind == "repeated folders") {
        // All these spellings mean two folders: "pressure/" is "pressure" again, and
        // "pressure//extra/./notes.txt" and "./pressure/extra" both lead to pressure/extra.
        // Repeating a folder is allowed, unlike repeating a file.
        ok = writer.addDirectory("pressure") && writer.addDirectory("pressure/");
        addDevice();
        ok = ok && writer.addFile("pressure//extra/./notes.txt", "x") && writer.addDirectory("./pressure/extra");
    } else if (kind == "read-only unsupported") {
        // Here the tree is unpacked in full and refused afterwards, so the cleanup has to remove
        // files from folders the archive asked to be read-only.
        ok = writer.addDirectory("docs", 0555) && writer.addFile("docs/readme.txt", "no DD here", 0444)
             && writer.addDirectory("docs/inner", 0500) && writer.addFile("docs/inner/note.txt", "x");
    } else if (kind != "unsupported") {
        // A valid device goes into the remaining kinds, so that a refusal comes from the extra
        // entry and not from the lack of a supported file.
        addDevice();
    }

    // "declares total" has to be tested before the "declares " prefix, which would otherwise take
    // it and read its count as 0. For the filled entries the second argument is the real length
    // and the last one the size that the headers claim: "bomb" holds 80 MiB and claims 1000 bytes,
    // "endless" holds 256 MiB and claims 64 MiB.
    if (kind == "unsupported")
        ok = ok && writer.addFile("docs/readme.txt", "no DD here");
    else if (kind == "link")
        ok = ok && writer.addSymlink("pressure/link.fm8", outside);
    else if (kind == "large")
        ok = ok && writer.addFilledFile("pressure/blob.bin", 67108864 + 1);
    else if (kind == "exact 64 MiB")
        ok = ok && writer.addDeflatedFill("pressure/blob.bin", 67108864, '\0');
    else if (kind == "dotdot")
        ok = ok && writer.addFile("../../outside/escape.fm8", "escaped");
    else if (kind == "absolute")
        ok = ok && writer.addFile(QDir(outside).filePath("escape.fm8"), "escaped");
    else if (kind == "through")
        ok = ok && writer.addSymlink("pressure/out", outside) && writer.addFile("pressure/out/escape.fm8", "escaped");
    else if (kind == "chardev")
        ok = ok && writer.addSpecialEntry("pressure/tty", 0020644);
    else if (kind == "many")
        for (int i = 0; ok && i < 11000; ++i)
            ok = writer.addFile(QStringLiteral("pressure/notes/%1.txt").arg(i), "x");
    else if (kind.startsWith("notes "))
        // With the device package: the folders "pressure" and "notes", and two files more.
        for (int i = 0; ok && i < count; ++i)
            ok = writer.addFile(QStringLiteral("notes/%1.txt").arg(i), QByteArray());
    else if (kind.startsWith("deep "))
        // With the device package: 2000 files, each `count` folders deep.
        for (int i = 0; ok && i < 2000; ++i)
            ok = writer.addFile(QStringLiteral("d/").repeated(count) + QStringLiteral("%1.txt").arg(i), QByteArray());
    else if (kind.startsWith("folders "))
        for (int i = 0; ok && i < count; ++i)
            ok = writer.addDirectory(QStringLiteral("f%1").arg(i));
    else if (kind == "declares total")
        for (int i = 0; ok && i < 8; ++i)
            ok = writer.addDeflatedFill(QStringLiteral("pressure/part%1.bin").arg(i), 1, '\0', 67108864);
    else if (kind.startsWith("declares "))
        ok = ok && writer.addDeflatedFill("pressure/blob.bin", 1, '\0', count);
    else if (kind == "bomb")
        ok = ok && writer.addDeflatedFill("pressure/bomb.bin", 80 << 20, '\0', 1000);
    else if (kind == "endless")
        ok = ok && writer.addDeflatedFill("pressure/endless.bin", 256 << 20, '\0', 64 << 20);
    else if (kind.startsWith("encrypted "))
        ok = ok && writer.addEncryptedFile("pressure/secret.fm8", "secret",
                                           kind.endsWith("aes")       ? ZipWriter::Encryption::Aes
                                           : kind.endsWith("central") ? ZipWriter::Encryption::CentralDirectoryOnly
                                                                      : ZipWriter::Encryption::Traditional);
    else if (kind == "long names")
        for (int i = 0; ok && i < 2000; ++i)
            ok = writer.addFile(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + QString(3996, 'n'), "x");
    else if (kind == "long paths")
        // Each 4063 characters: 19 folders of 200, a file name of 244.
        for (int i = 0; ok && i < 200; ++i)
            ok = writer.addFile(QString(QString(200, 'p') + '/').repeated(19)
                                    + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + QString(240, 'f'),
                                "x");
    else if (kind == "same file")
        ok = ok && writer.addFile("pressure/0A01.fm8", "again");
    else if (kind == "file as folder")
        ok = ok && writer.addFile("pressure", "x");
    else if (kind == "normalised")
        ok = ok && writer.addFile("pressure/./symbols.txt", "again");
    else if (kind == "control")
        ok = ok && writer.addFile("pressure/a\nb.fm8", "x");

    // A fixture that could not be written in full must not be finished, or a test might see a
    // refusal for the wrong reason.
    if (!ok)
        return false;
    // A zip's central directory is written last, so damage to it is a matter of how the writer is
    // closed; the entries before it are the intact device package.
    if (kind == "no directory")
        return writer.closeWithoutCentralDirectory();
    if (kind == "damaged directory")
        return writer.close(ZipWriter::CentralDirectory::BadRecordSignature);
    if (kind == "truncated directory")
        return writer.close(ZipWriter::CentralDirectory::Truncated);
    return writer.close();
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // The old state is read in the initialisers, before the body overwrites the variable. Objects
    // may be nested as long as they go in reverse order, which scopes ensure: cacheRoot() puts one
    // inside the one from init().
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // A variable that was not set is removed again and not left empty, since the two can mean
    // different things to the program that reads it.
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The callers pass string
    // literals or a static array.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A tree below a validation root, described by lines "kind path [argument]":
//   dir PATH | file PATH [SIZE] (sparse) | files DIR COUNT (empty, every tenth hidden) |
//   fifo PATH | link PATH TARGET (relative to the root, or
//   absolute) | mode PATH OCTAL (after what the folder holds is made)
bool buildTree(const QString& root, const QStringList& lines)
{
    // Lines are carried out in order and the first failure ends the build, so a later line may
    // rely on an earlier one.
    const QDir dir(root);
    for (const QString& line : lines) {
        // The split is at every space, so paths in a line can't contain one. Missing arguments
        // read as empty strings through value().
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString& kind = parts.at(0);
        const QString path = dir.filePath(parts.value(1));
        // Parent folders are made for every kind, so "file a/b/c 1" needs no "dir" lines before
        // it.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        if (kind == "dir") {
            if (!QDir().mkpath(path))
                return false;
        } else if (kind == "file") {
            QFile file(path);
            // Growing an empty file gives its size without writing data, which keeps the rows of
            // 64 and 512 MiB cheap. Without a size the file is empty.
            if (!file.open(QIODevice::WriteOnly) || !file.resize(parts.value(2, "0").toLongLong()))
                return false;
        } else if (kind == "files") {
            QDir().mkpath(path);
            const int count = parts.value(2).toInt();
            for (int i = 0; i < count; ++i) {
                // Names run .f0, f1, ... f9, .f10 and so on. "files a 9997" thus makes 1000 hidden
                // names and 8997 plain ones, and a count that skips hidden entries would be far
                // off.
                QFile file(QDir(path).filePath(QStringLiteral("%1f%2").arg(i % 10 == 0 ? "." : "").arg(i)));
                if (!file.open(QIODevice::WriteOnly))
                    return false;
            }
        } else if (kind == "mode") {
            // The argument is octal, so "0555" is read in base 8. chmod() sets the bits exactly,
            // whatever the umask of the test process.
            if (::chmod(QFile::encodeName(path).constData(), mode_t(parts.value(2).toUInt(nullptr, 8))) != 0)
                return false;
        } else if (kind == "fifo") {
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                return false;
        } else if (kind == "link") {
            const QString target = parts.value(2);
            // A relative target is turned into a full path below the root, so "link a/y.fm8
            // a/x.fm8" points to root/a/x.fm8 and not to a/a/x.fm8. The target need not exist,
            // which is how the dangling links are made.
            if (!QFile::link(QDir::isAbsolutePath(target) ? target : dir.filePath(target), path))
                return false;
        } else {
            // An unknown kind fails the build, so a typing mistake in a row can't quietly leave
            // out a part of the tree.
            return false;
        }
    }
    return true;
}

// Replaces `target` by a hard link to `first` or `second` in turn, about every half millisecond
// (atomically, as a sync client does), on a thread of its own until it is stopped or goes.
class ArchiveReplacer
{
public:
    // The paths are encoded once and captured by value, so the thread doesn't depend on the
    // caller's strings. The capture of `this` is why the object must not move or go while the
    // thread runs.
    ArchiveReplacer(const QString& target, const QString& spare, const QString& first, const QString& second)
        : thread([this, target = QFile::encodeName(target), spare = QFile::encodeName(spare),
                  first = QFile::encodeName(first), second = QFile::encodeName(second)]() {
            for (int i = 0; !stopping.load(); ++i) {
                // The first round takes `second`. The tests start with a copy of `first` at the
                // target, so already the first replacement changes the content.
                const QByteArray& source = i % 2 ? first : second;
                ::unlink(spare.constData());
                // link() fails if the spare name exists, hence the unlink before it. rename() then
                // puts the new file in place in one step, so a reader opens either the old archive
                // or the new one, complete in both cases. Both names must be on one file system.
                // Only rounds in which both calls succeed are counted.
                if (::link(source.constData(), spare.constData()) == 0
                    && ::rename(spare.constData(), target.constData()) == 0)
                    ++count;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        })
    {
    }
    // Joining here keeps the thread from using the members after they are gone; destroying a
    // thread that is still joinable would end the program.
    ~ArchiveReplacer() { stop(); }

    // Stops the replacements; how many there were.
    int stop()
    {
        // May be called twice, as it is when a test stops the replacer and the destructor follows:
        // the second call finds nothing to join and returns the same count.
        stopping = true;
        if (thread.joinable())
            thread.join();
        // Read after the join, so the number is final.
        return count.load();
    }

private:
    // The two atomics must stay declared before the thread. Members are initialised in the order
    // of declaration, and the thread uses both as soon as it starts.
    std::atomic<bool> stopping{false};
    std::atomic<int> count{0};
    std::thread thread;
};

}  // namespace

// Most tests load through DdCatalog and then look at three things: the message, the catalog's
// paths and the names in the cache root. The others call single steps of the intake directly:
// listing, layout check, extraction, tree check, publication and removal. A cache entry is a
// folder named by the SHA-256 of the archive's bytes, and while it is being filled it has a
// ".staging-" name beside its final place. The tests share nothing with each other, since folder
// and environment are made anew for each.
class TestDdPackageIntake : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and around every row of a data
    // table, so rows can't see each other's cache.
    void init();
    void cleanup();

    void firstLoadPublishesLaterLoadsReuse();
    void kindOfPath_data();
    void kindOfPath();
    void directoryLoadEmptiesPackagePath();
    void cacheRoot_data();
    void cacheRoot();
    void invalidCacheEntryIsExtractedAgain_data();
    void invalidCacheEntryIsExtractedAgain();
    void refusedArchive_data();
    void refusedArchive();
    void acceptedArchive_data();
    void acceptedArchive();
    void publicationRace_data();
    void publicationRace();
    void publicationReportsAStagingDirectoryLeftBehind();
    void failedDirectoryLoadKeepsEntry();

    void validateExtractedTree_data();
    void validateExtractedTree();
    void hasSupportedDdFiles_data();
    void hasSupportedDdFiles();
    void removeCacheEntry_data();
    void removeCacheEntry();
    void removalNeverFollowsALinkThatTookTheEntrysPlace_data();
    void removalNeverFollowsALinkThatTookTheEntrysPlace();
    void cacheRootMark();
    void zipByteScan_data();
    void zipByteScan();

    void sharedStreamWorkIsBounded_data();
    void sharedStreamWorkIsBounded();
    void snapshotIsWhatIsUnpacked();
    void archiveReplacedDuringLoadsNeverMismatches();
    void loadWithKey_data();
    void loadWithKey();
    void keyedLoadsOfAReplacedArchiveTakeOnlyTheirKey();

private:
    // Usable only between init() and cleanup(), while the temporary folder exists.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    // init() names this folder but doesn't make it. It appears with the first load that needs it,
    // or when a test writes below it.
    QString cacheDirectory() const { return path("cache"); }
    QString makeZip(const QString& name, const DdFixturePackage& package = devicePackage()) const;
    // Two archives of the device of 4 MiB each, "a.zip" in the folder "pressure" and "b.zip" in
    // "level": the filler makes each pass over the bytes take a while, so that replacements fall
    // between them.
    void makeTwoLargeContents(QString* a, QString* b) const;
    // Names in the cache root that are staging directories.
    QStringList stagingNames() const;
    QStringList cacheNames() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so that it would also be destroyed first: the variable should not name
    // a folder that is already gone.
    std::unique_ptr<ScopedEnvironment> m_cacheEnvironment;
};

void TestDdPackageIntake::init()
{
    // The temporary folder must come first, because the cache path is built from it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The path is encoded as a file name, since the environment holds bytes and the program has to
    // read back the same path.
    m_cacheEnvironment = std::make_unique<ScopedEnvironment>(kCacheVariable, QFile::encodeName(cacheDirectory()));
}

void TestDdPackageIntake::cleanup()
{
    // The reverse of init(): first the environment, then the folder it pointed into.
    m_cacheEnvironment.reset();
    m_dir.reset();
}

// Returns an empty string if the archive could not be written, which a caller can test in place of
// a separate flag.
QString TestDdPackageIntake::makeZip(const QString& name, const DdFixturePackage& package) const
{
    const QString zip = path(name);
    return writeZipArchive(zip, package) ? zip : QString();
}

void TestDdPackageIntake::makeTwoLargeContents(QString* a, QString* b) const
{
    DdFixturePackage other;
    // The second archive has the same device files under "level/". The leaf folder's name
    // therefore tells which archive a tree came from, even though the files are alike.
    for (const auto& [name, content] : devicePackage().files)
        other.add(QString(name).replace("pressure/", "level/"), content);
    // The two fillers have the same length but different letters, so the archives take similar
    // time to read and share no large content.
    other.add("level/manual.bin", QByteArray(4 << 20, 'm'));
    DdFixturePackage first = devicePackage();
    first.add("pressure/manual.bin", QByteArray(4 << 20, 'p'));
    *a = makeZip("a.zip", first);
    *b = makeZip("b.zip", other);
}

QStringList TestDdPackageIntake::stagingNames() const
{
    // The pattern is matched against everything a folder can hold, including hidden names and
    // special files, so a leftover can't be missed because of its kind.
    return QDir(cacheDirectory()).entryList({QStringLiteral("*.staging-*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList TestDdPackageIntake::cacheNames() const
{
    // The System flag brings in dangling links and pipes, and Hidden the dot names. A root that
    // doesn't exist gives an empty list, so "nothing was made" and "nothing is left" look the same
    // here.
    QStringList names =
        QDir(cacheDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QString::fromLatin1(kDdExtractionCacheMarkName)); // the root's mark, not an entry
    return names;
}

// Follows one archive through a first load, a second load from the cache and a load of an
// identical copy.
void TestDdPackageIntake::firstLoadPublishesLaterLoadsReuse()
{
    const QString zip = makeZip("package.zip");
    QVERIFY(!zip.isEmpty());
    // The key is computed from the archive by the test itself, so the entry's name is checked
    // against an independent value.
    const QString key = fileSha256Hex(zip);
    const QString entry = QDir(cacheDirectory()).filePath(key);

    DdCatalog catalog;
    // Starts with text, to show that a successful load clears the message and doesn't just leave
    // it alone.
    QString error = "stale";
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));
    QCOMPARE(error, QString());
    // The two paths answer different questions: packagePath() is the archive the user chose,
    // directoryPath() the leaf folder inside the cache entry that was read.
    QCOMPARE(catalog.packagePath(), QFileInfo(zip).absoluteFilePath());
    QCOMPARE(catalog.directoryPath(), QDir(entry).filePath("pressure"));
    QCOMPARE(cacheNames(), QStringList{key});
    QVERIFY(QFileInfo(QDir(entry).filePath("pressure/0A01.fm8")).isFile());

    // The second load reuses the entry: with no unpacking tool on the search path it still loads,
    // and a file added to the entry survives.
    QVERIFY(QFile(QDir(entry).filePath("marker.txt")).open(QIODevice::WriteOnly));
    QTemporaryDir emptyBin;
    {
        // The search path is a folder without any program for the rest of this block.
        ScopedEnvironment noTools("PATH", QFile::encodeName(emptyBin.path()));
        DdCatalog again;
        QVERIFY2(again.loadFromPath(zip, &error), qPrintable(error));
        QCOMPARE(again.directoryPath(), catalog.directoryPath());

        // A byte-identical archive under another name shares the entry and keeps its own name.
        const QString copy = path("copy/OTHER.zip");
        QVERIFY(QDir().mkpath(path("copy")));
        QVERIFY(QFile::copy(zip, copy));
        QVERIFY2(again.loadFromPath(copy, &error), qPrintable(error));
        // The cache is shared by content, but the name reported is that of the path just loaded
        // and not of the archive that first made the entry.
        QCOMPARE(again.packagePath(), copy);
    }
    // Had either load unpacked the archive again, the new tree would have replaced the old one and
    // the marker would be gone.
    QVERIFY(QFileInfo::exists(QDir(entry).filePath("marker.txt")));
    QCOMPARE(cacheNames(), QStringList{key});
}

// Tries how the kind of input is chosen: by the suffix for a file, by the file system for a
// directory.
void TestDdPackageIntake::kindOfPath_data()
{
    QTest::addColumn<QString>("name");       // file made in the test folder
    QTest::addColumn<QString>("content");    // "zip", "unpacked", "fifo" or "bytes"
    QTest::addColumn<QString>("loadPath");   // relative to the test folder
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");    // %1: the absolute load path
    QTest::addColumn<QString>("directory");  // expected leaf, relative to the test folder

    // The directory column stays empty for a zip, because its leaf lies in the cache and not at a
    // path relative to the test folder.
    QTest::newRow("upper-case zip suffix")
        << "PACKAGE.ZIP" << "zip" << "PACKAGE.ZIP" << true << QString() << QString();
    // The content is a real zip, so this shows that the last suffix decides and the bytes are not
    // looked at.
    QTest::newRow("zip.bak is no zip")
        << "package.zip.bak" << "zip" << "package.zip.bak" << false << "暂不支持该 DD 输入类型: bak" << QString();
    QTest::newRow("unsupported suffix keeps its letter case")
        << "notes.TXT" << "bytes" << "notes.TXT" << false << "暂不支持该 DD 输入类型: TXT" << QString();
    QTest::newRow("missing path")
        << "x" << "bytes" << "nothing/here.zip" << false << "路径不存在: %1" << QString();
    // The name passes as a zip, but opening a pipe for reading normally waits for a writer. The
    // load has to recognise the kind of file first, or the test would hang.
    QTest::newRow("zip that is not a regular file")
        << "pipe.zip" << "fifo" << "pipe.zip" << false << "DD 压缩包不存在: %1" << QString();
    // Naming one file gives the same leaf as naming the folder above it, as in the next row.
    QTest::newRow("a single DD file loads its directory")
        << "dir" << "unpacked" << "dir/pressure/0A01.fm8" << true << QString() << "dir/pressure";
    QTest::newRow("a directory")
        << "dir" << "unpacked" << "dir" << true << QString() << "dir/pressure";
}

void TestDdPackageIntake::kindOfPath()
{
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(QString, loadPath);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QString, directory);

    // For "unpacked" the name is a folder that receives the package's tree; for the other kinds it
    // is the file itself.
    if (content == "zip")
        QVERIFY(!makeZip(name).isEmpty());
    else if (content == "unpacked")
        QVERIFY(writeDdFixturePackage(path(name), devicePackage()));
    else if (content == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
    else
        QVERIFY(writeDdFixtureBytes(path(name), "text"));

    DdCatalog catalog;
    QString error;
    const QString target = path(loadPath);
    QCOMPARE(catalog.loadFromPath(target, &error), ok);
    // A row that loads has an empty message, so this line also checks that success leaves no text
    // behind.
    QCOMPARE(error, QString(message).replace("%1", target));
    if (ok) {
        // The only zip that loads here has its suffix in capitals, hence the exact comparison.
        // Loads of files and directories must report no package path.
        const bool zip = name.endsWith(".ZIP");
        QCOMPARE(catalog.packagePath(), zip ? target : QString());
        if (!directory.isEmpty())
            QCOMPARE(catalog.directoryPath(), path(directory));
        QVERIFY(!catalog.files().isEmpty());
    } else {
        QVERIFY(catalog.files().isEmpty());
    }
    QVERIFY(stagingNames().isEmpty());
}

void TestDdPackageIntake::directoryLoadEmptiesPackagePath()
{
    // The archive is loaded first so that there is a package path to lose.
    const QString zip = makeZip("package.zip");
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));

    // A missing path leaves the catalog alone; a directory empties the package path even when its
    // load then fails.
    QVERIFY(!catalog.loadFromPath(path("missing"), &error));
    // The path is looked up before the catalog is touched, so a mistyped path doesn't take away
    // what is loaded.
    QCOMPARE(catalog.packagePath(), zip);
    QVERIFY(QDir().mkpath(path("empty")));
    QVERIFY(!catalog.loadFromPath(path("empty"), &error));
    QVERIFY(!error.isEmpty());
    // Here the failure came later, within the directory load, and by then the old package path no
    // longer applied.
    QCOMPARE(catalog.packagePath(), QString());

    // Without an error slot the load still answers.
    QVERIFY(catalog.loadFromPath(zip, nullptr));
    // One success and one failure, so that both ways of writing a message are tried with a null
    // pointer.
    QVERIFY(!catalog.loadFromPath(path("empty"), nullptr));
}

void TestDdPackageIntake::cacheRoot_data()
{
    QTest::addColumn<QString>("value");     // %1: the test folder
    QTest::addColumn<QString>("expected");  // the root; %1 the test folder, %2 the data location

    // Blanks are trimmed at both ends, so the folder's name doesn't begin or end with one.
    QTest::newRow("blanks around the value") << "  %1/ddc  " << "%1/ddc";
    // The value is taken relative to the current folder and tidied: rel/../ddc2 becomes ddc2, and
    // "rel" never has to exist.
    QTest::newRow("relative value") << "rel/../ddc2" << "%1/ddc2";
    // Falls back to the application's data location, just as if the variable were missing.
    QTest::newRow("blanks only count as unset") << "   " << "%2/dd-packages";
}

void TestDdPackageIntake::cacheRoot()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const QString zip = makeZip("package.zip");
    // Test mode moves the standard locations to separate test folders, so the fallback row doesn't
    // write into the user's real data. It must be on before the location is asked for.
    QStandardPaths::setTestModeEnabled(true);
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString root = QString(expected).replace("%1", m_dir->path()).replace("%2", dataLocation);
    const QString entry = QDir(root).filePath(fileSha256Hex(zip));
    const QString previousDirectory = QDir::currentPath();
    // The relative row is resolved against the current folder, so that is set to the test folder
    // for the load and restored right after it.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The results are kept and checked at the very end. A failing check leaves the function at
    // once, and would otherwise leave the current folder and test mode changed for the tests that
    // follow.
    bool loaded = false;
    QString error;
    {
        ScopedEnvironment cache(kCacheVariable, QString(value).replace("%1", m_dir->path()).toUtf8());
        DdCatalog catalog;
        loaded = catalog.loadFromPath(zip, &error);
    }
    QDir::setCurrent(previousDirectory);
    // Must be asked before the cleanup below, which removes the folder it looks at.
    const bool published = QFileInfo(entry).isDir();
    // Only the fallback root lies outside the temporary folder, so only that one is removed by
    // hand.
    if (root.startsWith(dataLocation))
        QDir(root).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);

    QVERIFY2(loaded, qPrintable(error));
    QVERIFY2(published, qPrintable(entry));
}

// Each row spoils a good entry in another way. The next load has to notice this, remove what is
// there and unpack the archive again.
void TestDdPackageIntake::invalidCacheEntryIsExtractedAgain_data()
{
    QTest::addColumn<QString>("damage");

    // The device's files are all still present here, so the link alone makes the entry invalid.
    QTest::newRow("a link inside the entry") << "link";
    QTest::newRow("no supported file left") << "emptied";
    QTest::newRow("a regular file in place of the entry") << "file";
    // A plain test for existence follows the link and answers no, so the load has to look at the
    // name itself to find that the place is taken.
    QTest::newRow("a dangling link in place of the entry") << "dangling";
}

void TestDdPackageIntake::invalidCacheEntryIsExtractedAgain()
{
    QFETCH(QString, damage);

    const QString zip = makeZip("package.zip");
    const QString entry = QDir(cacheDirectory()).filePath(fileSha256Hex(zip));
    DdCatalog catalog;
    QString error;
    // Makes the valid entry, and also the cache root with its mark; without the mark the second
    // load would refuse to clear the entry.
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));

    const QString outside = path("outside.txt");
    // A file outside the cache that the "link" row points at. Removing the damaged entry must
    // remove the link and not what it leads to.
    QVERIFY(writeDdFixtureBytes(outside, "keep me"));
    if (damage == "link") {
        QVERIFY(QFile::link(outside, QDir(entry).filePath("pressure/extra.fm8")));
    } else if (damage == "emptied") {
        // Both supported files go but their folder stays, so the entry is still a proper directory
        // tree.
        QVERIFY(QFile::remove(QDir(entry).filePath("pressure/0A01.fm8")));
        QVERIFY(QFile::remove(QDir(entry).filePath("pressure/symbols.txt")));
    } else {
        QVERIFY(QDir(entry).removeRecursively());
        if (damage == "file")
            QVERIFY(writeDdFixtureBytes(entry, "not a directory"));
        else
            QVERIFY(QFile::link(path("gone"), entry));
    }

    DdCatalog again;
    QVERIFY2(again.loadFromPath(zip, &error), qPrintable(error));
    // isDir() follows links, so the second test is needed to show that a real folder took the
    // place.
    QVERIFY(QFileInfo(entry).isDir() && !QFileInfo(entry).isSymLink());
    QVERIFY(dd_internal::validateExtractedTree(entry, &error));
    QVERIFY(QFileInfo(QDir(entry).filePath("pressure/0A01.fm8")).isFile());
    QVERIFY(!QFileInfo(QDir(entry).filePath("pressure/extra.fm8")).isSymLink());
    QVERIFY(stagingNames().isEmpty());
    // "keep me" is 7 bytes, so the file outside was neither removed nor emptied.
    QCOMPARE(QFile(outside).size(), 7);
}

void TestDdPackageIntake::refusedArchive_data()
{
    // stage: where the refusal comes from. "before listing": the first pass over the archive's
    // bytes, before the zip reader opens it; "layout": the read of its central directory, before
    // the zip reader opens it (the reader alone may or may not refuse the archive); "listing": the
    // listing, before anything is written;
    // "writing": while the entries are written; "tree": the checks of the unpacked tree.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stage");
    // Start and end are compared separately, because a path with the staging folder's random name
    // can lie between them.
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<QString>("messageEnd");

    const QString link = QStringLiteral("DD 压缩包包含符号链接或目录联接: ");
    const QString outside = QStringLiteral("DD 解压条目越出目标目录: ");
    const QString tooLarge = QStringLiteral("DD 解压文件超过 64 MiB 限制: ");
    const QString tooMany = QStringLiteral("DD 压缩包文件数量超过限制（最多 10000 个）");
    const QString total = QStringLiteral("DD 压缩包解压总大小超过 512 MiB 限制");
    const QString notZip = QStringLiteral("DD 压缩包不是 zip 格式: ");
    const QString encrypted = QStringLiteral("DD 压缩包包含加密条目，无法解压: ");
    const QString unreadable = QStringLiteral("无法解压 DD zip。无法读取条目列表: ");
    const QString inflating = QStringLiteral("DD 压缩包条目解压后超过其声明的大小: ");
    const QString sameName = QStringLiteral("DD 压缩包包含重名条目: ");
    const QString longName = QStringLiteral("DD 压缩包条目名称过长（整个名称最多 4096 字节，每段最多 255 字节）: ");
    // The end of a message is mostly a path inside the staging folder, so it is converted to
    // native separators, as the program does when it prints a path.
    const auto row = [](const char* name, const QString& kind, const char* stage, const QString& start,
                        const QString& end) {
        QTest::newRow(name) << kind << QString::fromLatin1(stage) << start << QDir::toNativeSeparators(end);
    };

    row("symbolic link", "link", "listing", link, "/pressure/link.fm8");
    // This file has one byte more than the limit and its true size is declared, so the listing can
    // refuse it without inflating anything.
    row("file over 64 MiB", "large", "listing", tooLarge, "/pressure/blob.bin");
    row("no supported file", "unsupported", "tree", kNoSupportedFile, kNoSupportedFile);
    // Counted from a staging folder at cache/NAME, the two steps up reach the test folder, so this
    // name leads exactly to the "outside" folder that the test watches.
    row("entry climbing out", "dotdot", "listing", outside, "/../../outside/escape.fm8");
    row("absolute entry name", "absolute", "listing", outside, "/outside/escape.fm8");
    // The link is refused when the listing meets it, so the file that would be written through it
    // never gets its turn.
    row("entry written through a link", "through", "listing", link, "/pressure/out");
    row("character device", "chardev", "listing", QStringLiteral("DD 压缩包包含不支持的特殊文件: "), "/pressure/tty");
    row("11000 tiny entries", "many", "listing", tooMany, tooMany);
    // 9999 files, and the folders "pressure" and "notes" that their names imply.
    row("10001 entries, folders counted", "notes 9997", "listing", tooMany, tooMany);
    row("20000 empty folders", "folders 20000", "listing", tooMany, tooMany);
    // The archive above has 20002 records, with the device's two files, and still reaches the
    // listing. This one has 30002 and is stopped by the count of record signatures taken in the
    // first pass, with the same message.
    row("30000 empty folders, more records than the reader is given", "folders 30000", "before listing", tooMany,
        tooMany);
    row("a declared size one byte over 64 MiB", "declares 67108865", "listing", tooLarge, "/pressure/blob.bin");
    // Eight parts claim 8 × 67108864 = 536870912 bytes, which is 512 MiB, and the device's own
    // files take the sum over it. Each part really holds one byte, so it is the claims that are
    // added up.
    row("declared sizes one byte over 512 MiB in total", "declares total", "listing", total, total);
    row("entry inflating past its declared size", "bomb", "writing", inflating, "/pressure/bomb.bin");
    // 64 MiB is still an allowed size, so the listing lets the entry pass. Writing has to stop
    // once more than the claimed size comes out, and not inflate all 256 MiB.
    row("entry inflating on and on past a declared 64 MiB", "endless", "writing", inflating, "/pressure/endless.bin");
    row("traditional encryption", "encrypted traditional", "listing", encrypted, "/pressure/secret.fm8");
    row("AES encryption", "encrypted aes", "listing", encrypted, "/pressure/secret.fm8");
    // This message ends with the archive's name and not with an entry's, unlike the two rows
    // above.
    row("encryption marked in the central directory only", "encrypted central", "listing", encrypted, "refused.zip");
    row("a tar.gz named .zip", "targz", "before listing", notZip, "refused.zip");
    row("an empty file", "empty", "before listing", notZip, "refused.zip");
    row("bytes that are no zip", "garbage", "before listing", notZip, "refused.zip");
    // The reader's own explanation follows the fixed text in these three rows. It isn't pinned
    // down: the empty end matches any message.
    row("a damaged central directory record", "damaged directory", "listing", unreadable, QString());
    row("a truncated central directory", "truncated directory", "listing", unreadable, QString());
    row("no central directory", "no directory", "listing", unreadable, QString());
    // Each name is 4 digits and 3996 letters, so 4000 bytes: within the 4096 for a whole name but
    // far over the 255 for one part. The message is cut short and ends with an ellipsis.
    row("2000 entries with names of 4000 characters", "long names", "listing", longName, "…");
    const QString tooDeep = QStringLiteral("DD 压缩包条目的文件夹层级过深（最多 32 层）: ");
    row("2000 entries 33 folders deep", "deep 33", "listing", tooDeep, "/" + QString("d/").repeated(33) + "0.txt");
    // 1800 folders of two characters each make 3600, so the length is allowed and the depth alone
    // is refused.
    row("2000 entries 1800 folders deep, names within 4096 bytes", "deep 1800", "listing", tooDeep, "…");
    // Each path is 19 × 201 + 244 = 4063 characters with 19 folders, so length, parts and depth
    // all pass the listing. The staging folder's name adds 64 + 9 + 36 = 109 more, which makes
    // 4172 before the cache root is counted, and that is more than Linux takes in one path.
    row("200 entries with paths of 4000 characters in parts", "long paths", "writing",
        QStringLiteral("无法解压 DD zip。"), QString());
    row("the same file twice", "same file", "listing", sameName, "/pressure/0A01.fm8");
    // The device's files already need "pressure" as a folder, so a file of that name clashes with
    // them although no record has the same text.
    row("a file where names need a folder", "file as folder", "listing", sameName, "/pressure");
    row("names that are the same once normalised", "normalised", "listing", sameName, "/pressure/symbols.txt");
    // The line feed is shown as a replacement character, which keeps the message on one line.
    row("a control character in a name", "control", "listing", QStringLiteral("DD 压缩包条目名称无效: "),
        QStringLiteral("/pressure/a\uFFFDb.fm8"));
    row("read-only folders, nothing supported", "read-only unsupported", "tree", kNoSupportedFile, kNoSupportedFile);
    const QString overlap = QStringLiteral("DD 压缩包中有条目的数据与其他条目或中央目录重叠，无法解压: ");
    row("1675 entries sharing one deflate stream", "shared stream", "layout", overlap, "refused.zip");
    row("an entry inside another entry's data", "overlap inside", "layout", overlap, "refused.zip");
    row("two records of one local header", "overlap same header", "layout", overlap, "refused.zip");
    row("data running on into the central directory", "overlap into directory", "layout", overlap, "refused.zip");
    // There is nothing to list, so the archive gets the same answer as one that holds no DD file.
    row("an empty zip: an end record only", "empty zip", "layout", kNoSupportedFile, kNoSupportedFile);
    row("an archive over 1 GiB", "over 1 GiB", "before listing", QStringLiteral("DD 压缩包超过 1 GiB 限制: "),
        "refused.zip");
}

// Checks each refusal twice: in a whole load, with everything that must stay untouched, and then
// in the listing step alone.
void TestDdPackageIntake::refusedArchive()
{
    QFETCH(QString, kind);
    QFETCH(QString, stage);
    QFETCH(QString, messageStart);
    QFETCH(QString, messageEnd);

    // Everything a hostile archive might reach lies in "outside".
    const QString outside = path("outside");
    QVERIFY(QDir().mkpath(outside));
    const QString zip = path("refused.zip");
    QVERIFY(writeArchive(zip, kind, outside));

    // A catalog loaded before keeps everything when the next load fails this early.
    const QString good = makeZip("good.zip");
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromPath(good, &error), qPrintable(error));
    const QString directory = catalog.directoryPath();
    // Taken after the good load, so it holds that archive's key. After the refusal the list must
    // be the same.
    const QStringList before = cacheNames();

    QVERIFY(!catalog.loadFromPath(zip, &error));
    QVERIFY2(error.startsWith(messageStart), qPrintable(error));
    QVERIFY2(error.endsWith(messageEnd), qPrintable(error));
    // No message grows with the archive.
    QVERIFY2(error.size() <= 1024, qPrintable(QString::number(error.size())));
    QVERIFY(!error.contains(QLatin1Char('\n')));
    // A refused archive leaves the catalog on the package loaded before, with both paths, so they
    // still belong together.
    QCOMPARE(catalog.packagePath(), good);
    QCOMPARE(catalog.directoryPath(), directory);
    QCOMPARE(cacheNames(), before);  // no staging directory left, nothing published
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A name that climbed a different number of folders would end up beside "outside", so that
    // place is checked too.
    QVERIFY(!QFileInfo::exists(path("escape.fm8")));

    // The listing alone, which writes nothing, refuses what is refused before anything is written.
    const QString anyStaging = QStringLiteral(".staging-00000000-0000-0000-0000-000000000000");
    // The listing needs a staging path to judge where the names would end up. The zeros have the
    // length of the random part, so lengths that depend on the path stay the same.
    const QString staging = QDir(cacheDirectory()).filePath(fileSha256Hex(zip) + anyStaging);
    QString listingError;
    const bool listed = dd_internal::checkArchiveListing(zip, staging, &listingError);
    // Rows that fail while writing or in the tree must pass the listing, and those refused there
    // or before must not. The "layout" rows are left out, because the reader's own answer to them
    // may go either way.
    if (stage != "layout")
        QVERIFY2(listed == (stage == "writing" || stage == "tree"), qPrintable(listingError));
    if (stage == "listing") {
        // The same refusal, the staging directory's random part aside.
        static const QRegularExpression randomPart("\\.staging-[-0-9a-f]{36}");
        QCOMPARE(listingError.replace(randomPart, anyStaging), error.replace(randomPart, anyStaging));
    }
    // Shows that the listing works on names alone and doesn't create the folder it was given.
    QVERIFY(!QFileInfo::exists(staging));
}

void TestDdPackageIntake::acceptedArchive_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("the device package") << "device";
    // 9996 notes and the device's 2 files are 9998, and with the folders "pressure" and "notes"
    // exactly 10000. One more note is the refused row "notes 9997".
    QTest::newRow("10000 entries, folders counted") << "notes 9996";
    QTest::newRow("a file of exactly 64 MiB") << "exact 64 MiB";
    QTest::newRow("read-only folders and odd modes") << "modes";
    QTest::newRow("the same folder twice, names with ./ and // parts") << "repeated folders";
    // The deepest depth allowed; the refused table has the same archive with one folder more.
    QTest::newRow("2000 entries 32 folders deep") << "deep 32";
}

void TestDdPackageIntake::acceptedArchive()
{
    QFETCH(QString, kind);

    const QString zip = path("accepted.zip");
    QVERIFY(writeArchive(zip, kind, path("outside")));
    const QString key = fileSha256Hex(zip);
    const QString entry = QDir(cacheDirectory()).filePath(key);

    // No outside tool takes part: tools of the usual names on the search path would leave a mark.
    const QString bin = path("bin");
    const QString mark = path("tool-ran");
    QVERIFY(QDir().mkpath(bin));
    // Each false tool writes its own path to the mark and fails, so a call to one would be seen
    // even if the load then went on some other way.
    for (const char* tool : {"bsdtar", "tar", "unzip", "powershell"})
        QVERIFY(writeExecutable(QDir(bin).filePath(tool), "#!/bin/sh\necho \"$0\" >> " + shellQuoted(mark) + "\nexit 1\n"));
    DdCatalog catalog;
    QString error;
    bool loaded = false;
    {
        ScopedEnvironment toolsOnly("PATH", QFile::encodeName(bin));
        // The result is kept and checked after the block, when PATH has its old value again.
        loaded = catalog.loadFromPath(zip, &error);
    }
    QVERIFY2(loaded, qPrintable(error));
    QVERIFY(!QFileInfo::exists(mark));
    QCOMPARE(catalog.directoryPath(), QDir(entry).filePath("pressure"));
    QCOMPARE(cacheNames(), QStringList{key});

    // Every folder and file has the program's own modes, whatever the archive said.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Goes through hidden names too, so an entry the unpacker made with a dot name could not
    // escape the check.
    QDirIterator it(entry, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int entries = 0;
    while (it.hasNext()) {
        const QString item = it.next();
        struct stat status;
        // lstat() looks at the entry itself, so a link would show as a link and fail the next
        // check.
        QCOMPARE(::lstat(QFile::encodeName(item).constData(), &status), 0);
        const bool folder = S_ISDIR(status.st_mode);
        QVERIFY2(folder || S_ISREG(status.st_mode), qPrintable(item));
        // All twelve mode bits are compared, so the 04755 of the "modes" archive would show its
        // set-user-ID bit. With a umask of 022 the expected modes are 0755 and 0644, with 077 they
        // are 0700 and 0600.
        QCOMPARE(status.st_mode & 07777, (folder ? 0755u : 0644u) & ~mask);
        ++entries;
    }
    QVERIFY(entries <= dd_internal::kMaxExtractedEntries);
    // Also shows that a tree of this size and depth can be removed again.
    QVERIFY(dd_internal::removeCacheEntry(entry));
}

void TestDdPackageIntake::publicationRace_data()
{
    QTest::addColumn<QString>("atEntry");  // what another process left at the entry's place meanwhile
    // Whether publishCacheEntry() reports success. That means a valid entry is in place, not that
    // it is the caller's own tree.
    QTest::addColumn<bool>("published");

    QTest::newRow("nothing: the staging directory is published") << QString() << true;
    QTest::newRow("another process published a valid entry first") << "valid" << true;
    QTest::newRow("an invalid entry appeared meanwhile") << "invalid" << false;
}

void TestDdPackageIntake::publicationRace()
{
    QFETCH(QString, atEntry);
    QFETCH(bool, published);

    // A name of 64 digits, as long as a real key. The steps called here are given paths only, so
    // no archive is needed.
    const QString key = QString(64, QLatin1Char('a'));
    const QString entry = QDir(cacheDirectory()).filePath(key);
    const QString staging = entry + ".staging-00000000-0000-0000-0000-000000000000";
    QVERIFY(writeDdFixturePackage(staging, devicePackage()));
    // Marks the staging tree. The two packages are otherwise alike, and the end of the test has to
    // tell which one is at the entry's place.
    QVERIFY(writeDdFixtureBytes(QDir(staging).filePath("pressure/mine.txt"), "staging"));
    // The order stands in for the race: the entry appears after the staging tree is complete and
    // before it is published.
    if (atEntry == "valid")
        QVERIFY(writeDdFixturePackage(entry, devicePackage()));
    else if (atEntry == "invalid")
        QVERIFY(QDir().mkpath(QDir(entry).filePath("pressure")));

    QString error = "stale";
    // Losing to a valid entry counts as success, since the same key means the same content. An
    // invalid one is reported and not replaced at this point.
    QCOMPARE(dd_internal::publishCacheEntry(staging, entry, &error), published);
    QCOMPARE(error, published ? QString() : QStringLiteral("无法发布 DD 缓存目录: %1").arg(QDir::toNativeSeparators(entry)));
    // In all three cases the staging name must be gone, whether it was renamed or removed.
    QVERIFY(!QFileInfo::exists(staging));
    // The entry is the staging directory when nothing was there; another process's entry is left
    // as it was.
    QCOMPARE(QDir(entry).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), QStringList{"pressure"});
    QCOMPARE(QFileInfo::exists(QDir(entry).filePath("pressure/0A01.fm8")), atEntry != "invalid");
    // The marker is there only when the staging tree itself became the entry.
    QCOMPARE(QFileInfo::exists(QDir(entry).filePath("pressure/mine.txt")), atEntry.isEmpty());
}

// Another process published first and the staging directory cannot be removed (its folder
// denies writing): the publication fails and names the directory left behind.
void TestDdPackageIntake::publicationReportsAStagingDirectoryLeftBehind()
{
    // Root ignores folder permissions, so the removal would succeed and the case could not be
    // made.
    if (::geteuid() == 0)
        QSKIP("root removes from any folder");
    const QString key = QString(64, QLatin1Char('a'));
    const QString entry = QDir(cacheDirectory()).filePath(key);
    const QString staging = entry + ".staging-00000000-0000-0000-0000-000000000000";
    QVERIFY(writeDdFixturePackage(staging, devicePackage()));
    QVERIFY(writeDdFixturePackage(entry, devicePackage()));
    const QFileDevice::Permissions permissions = QFile::permissions(cacheDirectory());
    // Reading and entering stay allowed, so both trees can still be looked at, but no name in the
    // cache root can be added, renamed or removed.
    QVERIFY(QFile::setPermissions(cacheDirectory(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QString error;
    const bool published = dd_internal::publishCacheEntry(staging, entry, &error);
    // Only the folder itself is checked. It is writable, so the attempt to remove it may well have
    // emptied it.
    const bool stagingLeft = QFileInfo(staging).isDir();
    // Restored before the results are checked; a failing check would otherwise leave a folder that
    // the cleanup can't empty.
    QVERIFY(QFile::setPermissions(cacheDirectory(), permissions));

    QVERIFY(!published);
    QVERIFY(stagingLeft);
    QCOMPARE(error, QStringLiteral("无法清理 DD 解压临时目录: %1").arg(QDir::toNativeSeparators(staging)));
    // The other process's entry is valid and must stay, even though this publication failed.
    QVERIFY(QFileInfo(QDir(entry).filePath("pressure/0A01.fm8")).isFile());
}

void TestDdPackageIntake::failedDirectoryLoadKeepsEntry()
{
    // Two device directories beside each other: the directory load refuses them.
    DdFixturePackage twoDevices = devicePackage();
    // The same device again under "level/". The archive itself is in order and unpacks, so the
    // failure comes only from reading the directory.
    for (const auto& [name, content] : devicePackage().files)
        twoDevices.add(QString(name).replace("pressure/", "level/"), content);
    const QString zip = makeZip("two.zip", twoDevices);
    const QString entry = QDir(cacheDirectory()).filePath(fileSha256Hex(zip));

    DdCatalog catalog;
    QString error;
    QVERIFY(!catalog.loadFromPath(zip, &error));
    const QString first = error;
    QVERIFY2(first.startsWith("发现 2 个 DD 叶子目录"), qPrintable(first));
    QCOMPARE(catalog.packagePath(), QString());
    // The entry is a correct copy of the archive, so it stays; the fault is in the content and
    // unpacking again would not help.
    QVERIFY(QFileInfo(entry).isDir());
    QCOMPARE(cacheNames(), QStringList{QFileInfo(entry).fileName()});

    // The next load reuses the entry (no tool needed) and fails the same way.
    QTemporaryDir emptyBin;
    // Lasts to the end of the function, so the second load runs without tools.
    ScopedEnvironment noTools("PATH", QFile::encodeName(emptyBin.path()));
    QVERIFY(!catalog.loadFromPath(zip, &error));
    // The messages agree word for word, so a cached entry doesn't change what the user is told.
    QCOMPARE(error, first);
}

void TestDdPackageIntake::validateExtractedTree_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("root");    // relative to the tree folder
    QTest::addColumn<QString>("reason");  // %1: the offending path below the tree folder, native

    const QString tooMany = QStringLiteral("DD 压缩包文件数量超过限制（最多 10000 个）");
    QTest::newRow("ordinary tree")
        << QStringList{"file a/0A01.fm8 100", "dir a/empty", "file .hidden/x.txt 5"} << "." << QString();
    // The folder "a" with 9997 files, and the folder "b" with one hidden file: 9998 + 2 = 10000
    // entries, the most allowed.
    QTest::newRow("10000 entries, hidden ones and folders too")
        << QStringList{"files a 9997", "file b/.x 1"} << "." << QString();
    // One file more, and this time a hidden folder: 9999 + 2 = 10001.
    QTest::newRow("10001 entries") << QStringList{"files a 9998", "file .b/.x 1"} << "." << tooMany;
    QTest::newRow("a file of exactly 64 MiB") << QStringList{"file a/big.bin 67108864"} << "." << QString();
    QTest::newRow("a file one byte over 64 MiB")
        << QStringList{"file a/big.bin 67108865"} << "." << "DD 解压文件超过 64 MiB 限制: %1/a/big.bin";
    QStringList exactTotal;
    // 8 × 67108864 = 536870912 bytes, exactly the total limit, while each file is exactly at its
    // own.
    for (int i = 0; i < 8; ++i)
        exactTotal << QStringLiteral("file d%1/part.bin 67108864").arg(i);
    QTest::newRow("exactly 512 MiB in total") << exactTotal << "." << QString();
    // The extra byte is in a file of its own, so that the limit for a single file isn't what
    // refuses the tree.
    QTest::newRow("one byte over 512 MiB in total")
        << (QStringList(exactTotal) << "file e/one.bin 1") << "." << "DD 压缩包解压总大小超过 512 MiB 限制";
    QTest::newRow("a named pipe") << QStringList{"fifo a/pipe"} << "." << "DD 压缩包包含不支持的特殊文件: %1/a/pipe";
    // The target is a good file inside the tree, yet the link is refused: where it leads makes no
    // difference.
    QTest::newRow("a link to a file inside")
        << QStringList{"file a/x.fm8 1", "link a/y.fm8 a/x.fm8"} << "." << "DD 压缩包包含符号链接或目录联接: %1/a/y.fm8";
    QTest::newRow("a dangling link")
        << QStringList{"link a/y.fm8 nowhere"} << "." << "DD 压缩包包含符号链接或目录联接: %1/a/y.fm8";
    // The link points to the root of the file system. The walk must report it and not enter it, or
    // it would run through the whole machine.
    QTest::newRow("a link to a directory outside")
        << QStringList{"dir elsewhere", "link root/d /"} << "root" << "DD 压缩包包含符号链接或目录联接: %1/root/d";
    // The tree behind the link is valid; it is the root itself that has to be a real folder.
    QTest::newRow("the root is a link")
        << QStringList{"file real/x.fm8 1", "link alias real"} << "alias"
        << "DD 解压目录不能是符号链接或目录联接: %1/alias";
    // 31 folders: "x" or "y" below them is the 32nd.
    const QString deep = QStringLiteral("dir ") + QStringLiteral("d/").repeated(31);
    // "x" and "y" are each the 32nd folder, and the file in "y" adds no level. mid(4) cuts the
    // word "dir " off the line, so the same path can be used for a file.
    QTest::newRow("folders 32 deep") << QStringList{deep + "x", "file " + deep.mid(4) + "y/z 1"} << "." << QString();
    // One folder more. The message names the root of the tree and not the deep path.
    QTest::newRow("folders 33 deep")
        << QStringList{deep + "x/y", "file a 1"} << "." << "DD 压缩包条目的文件夹层级过深（最多 32 层）: %1";
    // The link lies where one more folder would still be allowed, so the answer must be about the
    // link and not about the depth.
    QTest::newRow("a link 31 folders deep")
        << QStringList{"link " + deep.mid(4) + "l /"} << "." << "DD 压缩包包含符号链接或目录联接: %1/" + deep.mid(4) + "l";
    QTest::newRow("the root is missing") << QStringList{} << "missing" << "DD 解压目录无效: %1/missing";
    QTest::newRow("the root is a file") << QStringList{"file plain 3"} << "plain" << "DD 解压目录无效: %1/plain";
}

void TestDdPackageIntake::validateExtractedTree()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, root);
    QFETCH(QString, reason);

    const QString folder = path("tree");
    // Made here so that the row with no lines still has a folder in which its root is missing.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(buildTree(folder, tree));
    QString actual = "stale";
    const bool valid = dd_internal::validateExtractedTree(QDir(folder).filePath(root), &actual);
    QCOMPARE(actual, QString(reason).replace("%1", QDir::toNativeSeparators(folder)));
    QCOMPARE(valid, reason.isEmpty());
    // The reason is optional: without it the answer must be the same.
    QCOMPARE(dd_internal::validateExtractedTree(QDir(folder).filePath(root), nullptr), valid);
}

void TestDdPackageIntake::hasSupportedDdFiles_data()
{
    QTest::addColumn<QStringList>("tree");  // the probe walks "root"
    QTest::addColumn<bool>("expected");

    QTest::newRow("deep compiled file") << QStringList{"file root/a/b/c/0A01.fm8 1"} << true;
    // The names of text tables are compared without regard to case, like the suffixes in the next
    // row.
    QTest::newRow("text table in any letter case") << QStringList{"file root/a/SYMBOLS.TXT 1"} << true;
    QTest::newRow("implementation file") << QStringList{"file root/x.IM8 1"} << true;
    // A .txt file counts only under the table names, and a zip inside the tree is not opened.
    QTest::newRow("unsupported files only") << QStringList{"file root/readme.txt 1", "file root/b/x.zip 1"} << false;
    // The name alone isn't enough; it has to be a file.
    QTest::newRow("a directory named like a DD file") << QStringList{"dir root/0A01.fm8"} << false;
    // Hidden files and folders are passed over here, although validateExtractedTree() counts them.
    QTest::newRow("hidden file") << QStringList{"file root/a/.0A01.fm8 1"} << false;
    QTest::newRow("inside a hidden directory") << QStringList{"file root/.a/0A01.fm8 1"} << false;
    // The probe doesn't follow the link, so a DD file outside the tree can't make it look
    // supported.
    QTest::newRow("behind a directory link")
        << QStringList{"file elsewhere/0A01.fm8 1", "link root/d elsewhere"} << false;
    QTest::newRow("empty") << QStringList{"dir root"} << false;
}

void TestDdPackageIntake::hasSupportedDdFiles()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, expected);

    QVERIFY(buildTree(path("tree"), tree));
    QCOMPARE(dd_internal::hasSupportedDdFiles(path("tree/root")), expected);
}

void TestDdPackageIntake::removeCacheEntry_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("target");

    // Removing what isn't there is a success: the caller only needs the place to be free.
    QTest::newRow("nothing there") << QStringList{} << "missing";
    QTest::newRow("a file") << QStringList{"file x 3"} << "x";
    QTest::newRow("a directory tree with hidden entries and links")
        << QStringList{"file d/a/b.fm8 3", "file d/.h/c 1", "link d/a/l keep/file"} << "d";
    // The link is removed and the folder it leads to stays, with its file.
    QTest::newRow("a link to a directory") << QStringList{"link d keep"} << "d";
    QTest::newRow("a dangling link") << QStringList{"link d nowhere"} << "d";
    // Deleting a name needs write permission on the folder that holds it, so the removal has to
    // change the folder's mode first.
    QTest::newRow("a read-only folder holding files")
        << QStringList{"file d/ro/a.fm8 3", "file d/ro/.h 1", "mode d/ro 0555"} << "d";
    QTest::newRow("read-only folders inside one another, the top one too")
        << QStringList{"file d/a/b/c.fm8 3", "mode d/a/b 0500", "mode d/a 0555", "mode d 0555"} << "d";
    // This folder can't even be listed before its mode is changed.
    QTest::newRow("a folder without any access")
        << QStringList{"file d/none/x 1", "dir d/none/inner", "mode d/none 0000"} << "d";
}

void TestDdPackageIntake::removeCacheEntry()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, target);

    const QString folder = path("tree");
    // The file to keep comes first, so that links in the rows lead to something real that could be
    // damaged.
    QVERIFY(buildTree(folder, QStringList{"file keep/file 4"} + tree));
    const QString entry = QDir(folder).filePath(target);
    QVERIFY(dd_internal::removeCacheEntry(entry));
    // exists() follows links and says no for a dangling one, so the name itself is tested as well.
    QVERIFY(!QFileInfo::exists(entry) && !QFileInfo(entry).isSymLink());
    // The target of a link is never touched.
    QCOMPARE(QFileInfo(QDir(folder).filePath("keep/file")).size(), 4);
}

void TestDdPackageIntake::removalNeverFollowsALinkThatTookTheEntrysPlace_data()
{
    QTest::addColumn<QString>("swapped");  // what takes the entry's place after the removal looked at it

    QTest::newRow("a link to a folder outside") << "keep";
    QTest::newRow("a link to a file outside") << "keep/file";
    // "back" leads to the folder above the tree, so a removal that followed links would go on into
    // the whole test folder.
    QTest::newRow("a link to a folder that holds a link back") << "keep/loop";
}

void TestDdPackageIntake::removalNeverFollowsALinkThatTookTheEntrysPlace()
{
    QFETCH(QString, swapped);

    const QString folder = path("tree");
    QVERIFY(buildTree(folder, {"file keep/file 4", "file keep/inner/deep.fm8 3", "link keep/loop/back ..",
                               "file d/a/b.fm8 3", "file d/.h 1"}));
    const QString entry = QDir(folder).filePath("d");
    const QString moved = QDir(folder).filePath("moved");
    // A failing check in here leaves only the lambda, not the test; the checks after the removal
    // then judge what is there.
    const auto swap = [&] {
        // The real folder is moved away and a link takes its name, so from here on the path means
        // something else than when it was first looked at.
        QVERIFY(QDir().rename(entry, moved));
        QVERIFY(QFile::link(QDir(folder).filePath(swapped), entry));
    };
    // The second argument is called between the look at the entry and its removal, which makes the
    // race happen at the same point each time.
    QVERIFY(dd_internal::removeCacheEntry(entry, swap));

    // The link that took the name is removed, and nothing behind it.
    QVERIFY(!QFileInfo::exists(entry) && !QFileInfo(entry).isSymLink());
    QCOMPARE(QFileInfo(QDir(folder).filePath("keep/file")).size(), 4);
    QCOMPARE(QFileInfo(QDir(folder).filePath("keep/inner/deep.fm8")).size(), 3);
    QVERIFY(QFileInfo(QDir(folder).filePath("keep/loop/back")).isSymLink());
    // The folder that was moved away is somebody else's now: untouched as well.
    QCOMPARE(QFileInfo(QDir(moved).filePath("a/b.fm8")).size(), 3);
}

// The program marks the cache root it makes; it never removes an entry of a root that is there
// without its mark (a folder that other programs use may name its own files like the cache's).
void TestDdPackageIntake::cacheRootMark()
{
    const QString zip = makeZip("package.zip");
    const QString mark = QDir(cacheDirectory()).filePath(QString::fromLatin1(kDdExtractionCacheMarkName));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));
    // The first load made the root, so the root carries the mark.
    QVERIFY(QFileInfo(mark).isFile());

    // A root that was there before (named by CORVANE_DD_CACHE_ROOT) holds a file of another
    // program under the archive's key.
    QVERIFY(QDir(cacheDirectory()).removeRecursively());
    const QString entry = QDir(cacheDirectory()).filePath(fileSha256Hex(zip));
    QVERIFY(writeDdFixtureBytes(entry, "another program's file"));
    DdCatalog again;
    QVERIFY(!again.loadFromPath(zip, &error));
    // The message gives the path twice: once for the entry that is left alone and once for why it
    // isn't valid.
    QCOMPARE(error, QStringLiteral("现有 DD 缓存无效，且缓存目录不是本程序创建的，不予清理: %1。DD 解压目录无效: %1")
                        .arg(QDir::toNativeSeparators(entry)));
    // The text is 22 bytes long, so the other program's file is complete.
    QCOMPARE(QFileInfo(entry).size(), qint64(22));
    // A root that was found and not made must not be marked later, or the next load would feel
    // free to clear it.
    QVERIFY(!QFileInfo::exists(mark));
    QVERIFY(stagingNames().isEmpty());
}

void TestDdPackageIntake::zipByteScan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("cuts");  // where the bytes are split into the calls
    QTest::addColumn<bool>("zip");
    QTest::addColumn<int>("records");

    // The lengths are given so that the byte arrays hold exactly the four signature bytes. Of the
    // two signatures only `record`, which begins a central directory record, is counted.
    const QByteArray local("PK\x03\x04", 4);
    const QByteArray record("PK\x01\x02", 4);
    QTest::newRow("a local header, one call") << local + "xx" + record << QList<int>{} << true << 1;
    // The first four bytes arrive one by one, so the scan has to remember the head until it can
    // judge it.
    QTest::newRow("the head split over calls") << local + record << QList<int>{1, 2, 3} << true << 1;
    // The record begins at byte 6, after four bytes of header and two of filler, so the cuts at 7,
    // 8 and 9 split its signature in every possible way.
    for (int cut = 1; cut < 4; ++cut)
        QTest::newRow(qPrintable(QStringLiteral("a record signature cut after %1 bytes").arg(cut)))
            << local + "ab" + record + "cd" << QList<int>{6 + cut} << true << 1;
    // The second record begins at byte 8, so the cuts fall before it and after its first byte. The
    // three bytes at the end are an unfinished signature and don't count.
    QTest::newRow("signatures side by side, cut between them")
        << local + record + record + "PK\x01" << QList<int>{8, 9} << true << 2;
    // The signature occupies bytes 4 to 7 and each of them comes in a call of its own.
    QTest::newRow("a signature cut over three calls") << local + "P" + "K\x01\x02" << QList<int>{5, 6, 7} << true << 1;
    // An end record is 22 bytes, 4 of signature and 18 of fields, and on its own makes a valid zip
    // with no entries.
    QTest::newRow("an empty zip") << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << QList<int>{} << true << 0;
    // The record signature further on must not turn a file with the wrong head into a zip.
    QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\x00", 4) + record << QList<int>{} << false << 0;
    QTest::newRow("nothing") << QByteArray() << QList<int>{} << false << 0;
    QTest::newRow("three bytes of a zip") << local.left(3) << QList<int>{} << false << 0;
}

void TestDdPackageIntake::zipByteScan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, cuts);
    QFETCH(bool, zip);
    QFETCH(int, records);

    dd_internal::DdZipByteScan scan;
    int from = 0;
    bool going = true;
    QList<int> ends = cuts;
    // The end of the bytes is the last cut, so the rest after the given cuts is fed as well.
    ends.append(int(bytes.size()));
    for (const int cut : std::as_const(ends)) {
        // Empty pieces are left out, so for "nothing" the scan is never called. add() stands
        // before "&& going" so that every piece is fed, even after an earlier call has said to
        // stop.
        if (cut > from)
            going = scan.add(QByteArrayView(bytes).sliced(from, cut - from)) && going;
        from = cut;
    }
    QCOMPARE(scan.startsLikeZip(), zip);
    // The scan asks to stop once four bytes are known and wrong. With fewer it can't tell yet, so
    // it goes on, although startsLikeZip() is already false.
    QCOMPARE(going, zip || bytes.size() < 4);
    if (zip)
        QCOMPARE(scan.recordSignatures(), qint64(records));
}

void TestDdPackageIntake::sharedStreamWorkIsBounded_data()
{
    // The tests with few entries and many, long streams and short, separate what the listing costs
    // from what the writing costs.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("streamBytes");
    // Whether the zip reader alone runs out of its budget in the listing (which reads every local
    // header, each one block) and in the writing (which also inflates every entry's data).
    QTest::addColumn<bool>("listingRefuses");
    QTest::addColumn<bool>("writingRefuses");

    QTest::newRow("1675 entries, a 1 MiB stream (the reported archive)") << 1675 << (1 << 20) << true << true;
    QTest::newRow("1675 entries, a 4 KiB stream") << 1675 << 4096 << true << true;
    // Eight headers are cheap to list, but inflating the same stream eight times reads far more
    // than twice the archive.
    QTest::newRow("8 entries, a 1 MiB stream") << 8 << (1 << 20) << false << true;
    // Reading one stream twice stays within the budget, so the reader alone accepts this archive.
    // Only the layout check sees that the two entries overlap.
    QTest::newRow("2 entries, a 1 MiB stream") << 2 << (1 << 20) << false << false;
}

// Entries whose data is one deflate stream: the intake refuses them from the central directory
// before the zip reader opens the archive; the reader alone, given the same archive, takes no more
// than twice the archive's bytes (and a fixed allowance) in either pass before it is stopped, so it
// inflates the stream a few times at most, not once per entry.
void TestDdPackageIntake::sharedStreamWorkIsBounded()
{
    QFETCH(int, count);
    QFETCH(int, streamBytes);
    QFETCH(bool, listingRefuses);
    QFETCH(bool, writingRefuses);

    const QString zip = path("shared.zip");
    QVERIFY(writeSharedStreamZip(zip, count, streamBytes));
    // Takes the text from the program, so the whole load and the layout check are compared with
    // one and the same message.
    const QString overlap = dd_internal::overlappingEntriesRefusal(zip);
    const QString budget =
        QStringLiteral("DD 压缩包的读取量超过其大小的两倍（条目数据被重复读取），无法解压: %1")
            .arg(QDir::toNativeSeparators(zip));

    DdCatalog catalog;
    QString error;
    QVERIFY(!catalog.loadFromPath(zip, &error));
    QCOMPARE(error, overlap);
    dd_internal::DdArchiveLayout layout = dd_internal::DdArchiveLayout::Unknown;
    QVERIFY(!dd_internal::checkArchiveLayout(zip, &layout, &error));
    QCOMPARE(error, overlap);
    // The archive is refused before a staging folder or an entry is made.
    QCOMPARE(cacheNames(), QStringList());

    const QString staging = path("staging");
    QString listingError;
    // From here on the reader is tried without the layout check that would stop these archives in
    // a load.
    QCOMPARE(dd_internal::checkArchiveListing(zip, staging, &listingError), !listingRefuses);
    if (listingRefuses)
        QCOMPARE(listingError, budget);
    // The listing only needs the path, but the extraction writes into the folder, so it has to
    // exist now.
    QVERIFY(QDir().mkpath(staging));
    QString writingError;
    QCOMPARE(dd_internal::extractArchive(zip, staging, &writingError), !writingRefuses);
    if (writingRefuses)
        QCOMPARE(writingError, budget);
}

// The bytes that are hashed are the bytes that are unpacked: a snapshot taken before the archive
// was replaced unpacks the first archive under its own key, and nothing of the second.
void TestDdPackageIntake::snapshotIsWhatIsUnpacked()
{
    DdFixturePackage other;
    for (const auto& [name, content] : devicePackage().files)
        other.add(QString(name).replace("pressure/", "level/"), content);
    const QString first = makeZip("first.zip");
    const QString second = makeZip("second.zip", other);
    const QString zip = path("package.zip");
    QVERIFY(QFile::copy(first, zip));
    // Computed from the original, since the file at `zip` is replaced during the test.
    const QString key = fileSha256Hex(first);

    // Held by a pointer so that the test can end the snapshot's life while it can still look for
    // the copy.
    std::unique_ptr<DdArchiveSnapshot> snapshot = std::make_unique<DdArchiveSnapshot>();
    QString error;
    QVERIFY2(snapshot->take(zip, &error), qPrintable(error));
    QCOMPARE(snapshot->key(), key);
    QCOMPARE(snapshot->sourcePath(), QFileInfo(zip).absoluteFilePath());
    QCOMPARE(snapshot->size(), QFileInfo(first).size());
    // The private copy has the key the snapshot reports, so key and bytes belong together.
    QCOMPARE(fileSha256Hex(snapshot->path()), key);
    QCOMPARE(QFileInfo(snapshot->path()).absolutePath(), cacheDirectory());
    QVERIFY(isDdArchiveSnapshotName(QFileInfo(snapshot->path()).fileName()));
    // The copy may not be read by the group or by others, as its content may not be meant for
    // them.
    QCOMPARE(QFileInfo(snapshot->path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // The archive is replaced on disk: the load sees none of it.
    QVERIFY(QFile::remove(zip));
    // QFile::copy() doesn't overwrite, which is why the old archive is removed first.
    QVERIFY(QFile::copy(second, zip));
    DdCatalog catalog;
    QVERIFY2(catalog.loadFromArchive(*snapshot, &error), qPrintable(error));
    // The path shown is still the archive's own and not that of the private copy.
    QCOMPARE(catalog.packagePath(), QFileInfo(zip).absoluteFilePath());
    QCOMPARE(catalog.directoryPath(), QDir(cacheDirectory()).filePath(key + "/pressure"));
    QVERIFY(!QFileInfo::exists(QDir(cacheDirectory()).filePath(key + "/level")));
    // Remembered now, because the snapshot can't be asked once it is gone.
    const QString copy = snapshot->path();
    QVERIFY(QFileInfo::exists(copy));
    snapshot.reset();
    // Loading doesn't use up the copy; it goes with the snapshot that owns it.
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(cacheNames(), QStringList{key});

    // A snapshot that could not be taken leaves nothing.
    DdArchiveSnapshot refused;
    QVERIFY(!refused.take(path("missing.zip"), &error));
    QVERIFY2(error.startsWith(QStringLiteral("无法读取 DD 压缩包并计算 SHA-256: ")), qPrintable(error));
    QVERIFY(!refused.isTaken());
    QVERIFY(refused.key().isEmpty());
    // A snapshot that holds nothing is refused and not loaded as an empty package.
    QVERIFY(!catalog.loadFromArchive(refused, &error));
    QCOMPARE(cacheNames(), QStringList{key});
}

// Another program replaces the archive again and again (atomically, as a sync client does) while
// it is loaded: whichever bytes a load gets, the tree published under a key is always that of the
// archive whose bytes have that key, and no private copy is left behind.
void TestDdPackageIntake::archiveReplacedDuringLoadsNeverMismatches()
{
    QString a;
    QString b;
    makeTwoLargeContents(&a, &b);
    // Gives for each of the two keys the one folder that its tree may hold.
    const QHash<QString, QString> leafOfKey{{fileSha256Hex(a), "pressure"}, {fileSha256Hex(b), "level"}};
    const QString zip = path("package.zip");
    // The target has to exist before the replacer starts, or the first load might find no file.
    QVERIFY(QFile::copy(a, zip));

    ArchiveReplacer replacer(zip, path("spare.zip"), a, b);
    int loaded = 0;
    for (int i = 0; i < 24; ++i) {
        DdCatalog catalog;
        QString error;
        if (catalog.loadFromPath(zip, &error))
            ++loaded;
        for (const QString& name : cacheNames()) {
            // A name that is neither key would be a staging folder or a private copy left behind.
            QVERIFY2(leafOfKey.contains(name), qPrintable(name));
            const QStringList leaves = QDir(QDir(cacheDirectory()).filePath(name)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(leaves, QStringList{leafOfKey.value(name)});
            // The entry is removed so that the next round has to unpack again; otherwise most
            // rounds would only reuse the cache and test nothing.
            QVERIFY(dd_internal::removeCacheEntry(QDir(cacheDirectory()).filePath(name)));
        }
    }
    // More replacements than loads, so the archive really did change while they ran.
    QVERIFY(replacer.stop() > 24);
    // A replacement is never a reason to fail: each load finds one complete archive or the other.
    QCOMPARE(loaded, 24);
}

// A load with the key the archive's bytes must have: bytes of that key load as loadFromPath loads
// them (the key in any letter case, an entry of that key already in the cache or not); other bytes
// are refused before anything of them is unpacked.
void TestDdPackageIntake::loadWithKey_data()
{
    QTest::addColumn<QString>("given");   // "own", "own in capitals", "other"
    QTest::addColumn<bool>("cachedBefore");
    QTest::addColumn<bool>("loads");
    QTest::newRow("own key") << "own" << false << true;
    QTest::newRow("own key in capitals") << "own in capitals" << false << true;
    QTest::newRow("own key, entry in the cache") << "own" << true << true;
    QTest::newRow("another key") << "other" << false << false;
    QTest::newRow("another key, entry of the bytes in the cache") << "other" << true << false;
}

void TestDdPackageIntake::loadWithKey()
{
    QFETCH(QString, given);
    QFETCH(bool, cachedBefore);
    QFETCH(bool, loads);
    const QString zip = makeZip("package.zip");
    const QString own = fileSha256Hex(zip);
    DdFixturePackage otherPackage = devicePackage();
    otherPackage.add("pressure/notes.txt", "other bytes");
    // This archive is only written to get a real key that belongs to other bytes; it is never
    // loaded.
    const QString other = fileSha256Hex(makeZip("other.zip", otherPackage));
    QString error;
    if (cachedBefore) {
        DdCatalog first;
        // Puts the entry of the archive's own bytes into the cache. The row "another key" must be
        // refused even so.
        QVERIFY2(first.loadFromPath(zip, &error), qPrintable(error));
    }
    const QString key = given == "own" ? own : given == "other" ? other : own.toUpper();

    DdCatalog catalog;
    QCOMPARE(catalog.loadArchiveWithKey(zip, key, &error), loads);
    if (loads) {
        QCOMPARE(error, QString());
        QCOMPARE(catalog.packagePath(), QFileInfo(zip).absoluteFilePath());
        // The folder has the key in small letters, whichever case was given, so one archive can't
        // get two entries.
        QCOMPARE(catalog.directoryPath(), QDir(cacheDirectory()).filePath(own + "/pressure"));
        // The compiled file and the symbol table.
        QCOMPARE(catalog.files().size(), 2);
    } else {
        QCOMPARE(error, QStringLiteral("DD 压缩包内容已改变，与导入时的 SHA-256 不一致，已拒绝加载: %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(zip).absoluteFilePath())));
        QVERIFY(catalog.files().isEmpty());
        QVERIFY(catalog.packagePath().isEmpty());
    }
    // Only the archive's own key can ever be in the cache: from the load before, from this one, or
    // not at all. The key that was asked for never appears.
    QCOMPARE(cacheNames(), cachedBefore || loads ? QStringList{own} : QStringList());
    QVERIFY(stagingNames().isEmpty());
}

// The archive is replaced again and again while loads that expect the key of one of its two
// contents read it: a load either gets the bytes of that key or is refused, and nothing is ever
// unpacked of the other bytes.
void TestDdPackageIntake::keyedLoadsOfAReplacedArchiveTakeOnlyTheirKey()
{
    QString a;
    QString b;
    makeTwoLargeContents(&a, &b);
    // Only the first archive's key is expected, and about half of the replacements bring the other
    // one.
    const QString key = fileSha256Hex(a);
    const QString refusal = QStringLiteral("DD 压缩包内容已改变，与导入时的 SHA-256 不一致，已拒绝加载: %1");
    const QString zip = path("package.zip");
    QVERIFY(QFile::copy(a, zip));

    ArchiveReplacer replacer(zip, path("spare.zip"), a, b);
    for (int i = 0; i < 16; ++i) {
        DdCatalog catalog;
        QString error;
        // Both answers are allowed and aren't counted, since it depends on timing which archive a
        // load finds. What is fixed is what each answer leaves behind.
        if (catalog.loadArchiveWithKey(zip, key, &error)) {
            QCOMPARE(catalog.directoryPath(), QDir(cacheDirectory()).filePath(key + "/pressure"));
        } else {
            QCOMPARE(error, refusal.arg(QDir::toNativeSeparators(zip)));
        }
        const QStringList names = cacheNames();
        // After a refusal the list may be empty, but the second archive's key must never be in it.
        QVERIFY2(names.isEmpty() || names == QStringList{key}, qPrintable(names.join(' ')));
        // Cleared for each round, so that a later success has to unpack the bytes it has read.
        for (const QString& name : names)
            QVERIFY(dd_internal::removeCacheEntry(QDir(cacheDirectory()).filePath(name)));
    }
    QVERIFY(replacer.stop() > 16);
}

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDdPackageIntake)
#include "test_dd_package_intake.moc"
