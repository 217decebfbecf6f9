// Loading a DD package from a path: a directory, a single DD file or a zip archive unpacked into
// the extraction cache. Archives are written at test time by the zip writer; the cache root is a
// temporary folder named by CORVANE_DD_CACHE_ROOT.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"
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

#include <sys/stat.h>

using namespace dd_internal;

namespace {

const char kCacheVariable[] = "CORVANE_DD_CACHE_ROOT";
const QString kNoSupportedFile = QStringLiteral(
    "压缩包已解压，但未发现 .sym/.fm8/.fm6/.fms/.aot/.imp/.im8/symbols.txt/shapes.txt 文件");

// One revision of a small transmitter in the device directory "pressure".
DdFixturePackage devicePackage()
{
    DdFixtureFile file;
    file.header.deviceRevision = 0x0A;
    file.header.ddRevision = 0x01;
    DdFixtureVariable pressure;
    pressure.name = "pressure_value";
    pressure.id = 16385;
    file.objects.append(ddFixtureVariableObject(pressure));
    file.objects.append(ddFixtureObject("command", 42, "read_pv"));

    DdFixturePackage package;
    package.add("pressure/0A01.fm8", ddFixtureFileBytes(file));
    package.add("pressure/symbols.txt", ddFixtureSymbolTable(ddFixtureSymbolRows(file)));
    return package;
}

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
    return "'" + text.toUtf8().replace("'", "'\\''") + "'";
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A tree below a validation root, described by lines "kind path [argument]":
//   dir PATH | file PATH [SIZE] (sparse) | files DIR COUNT (empty, every tenth hidden) |
//   fifo PATH | link PATH TARGET (relative to the root, or absolute)
bool buildTree(const QString& root, const QStringList& lines)
{
    const QDir dir(root);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString& kind = parts.at(0);
        const QString path = dir.filePath(parts.value(1));
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return false;
        if (kind == "dir") {
            if (!QDir().mkpath(path))
                return false;
        } else if (kind == "file") {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(parts.value(2, "0").toLongLong()))
                return false;
        } else if (kind == "files") {
            QDir().mkpath(path);
            const int count = parts.value(2).toInt();
            for (int i = 0; i < count; ++i) {
                QFile file(QDir(path).filePath(QStringLiteral("%1f%2").arg(i % 10 == 0 ? "." : "").arg(i)));
                if (!file.open(QIODevice::WriteOnly))
                    return false;
            }
        } else if (kind == "fifo") {
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                return false;
        } else if (kind == "link") {
            const QString target = parts.value(2);
            if (!QFile::link(QDir::isAbsolutePath(target) ? target : dir.filePath(target), path))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

class TestDdPackageIntake : public QObject
{
    Q_OBJECT

private slots:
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
    void neitherToolOnSearchPath();
    void extractionTools_data();
    void extractionTools();
    void publicationRace_data();
    void publicationRace();
    void unpackingToolIsHeldToTheLimits();
    void failedDirectoryLoadKeepsEntry();

    void validateExtractedTree_data();
    void validateExtractedTree();
    void hasSupportedDdFiles_data();
    void hasSupportedDdFiles();
    void removeCacheEntry_data();
    void removeCacheEntry();

private:
    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString cacheDirectory() const { return path("cache"); }
    QString makeZip(const QString& name, const DdFixturePackage& package = devicePackage()) const;
    // Names in the cache root that are staging directories.
    QStringList stagingNames() const;
    QStringList cacheNames() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScopedEnvironment> m_cacheEnvironment;
};

void TestDdPackageIntake::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_cacheEnvironment = std::make_unique<ScopedEnvironment>(kCacheVariable, QFile::encodeName(cacheDirectory()));
}

void TestDdPackageIntake::cleanup()
{
    m_cacheEnvironment.reset();
    m_dir.reset();
}

QString TestDdPackageIntake::makeZip(const QString& name, const DdFixturePackage& package) const
{
    const QString zip = path(name);
    return writeZipArchive(zip, package) ? zip : QString();
}

QStringList TestDdPackageIntake::stagingNames() const
{
    return QDir(cacheDirectory()).entryList({QStringLiteral("*.staging-*")},
                                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList TestDdPackageIntake::cacheNames() const
{
    return QDir(cacheDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void TestDdPackageIntake::firstLoadPublishesLaterLoadsReuse()
{
    const QString zip = makeZip("package.zip");
    QVERIFY(!zip.isEmpty());
    const QString key = fileSha256Hex(zip);
    const QString entry = QDir(cacheDirectory()).filePath(key);

    DdCatalog catalog;
    QString error = "stale";
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(catalog.packagePath(), QFileInfo(zip).absoluteFilePath());
    QCOMPARE(catalog.directoryPath(), QDir(entry).filePath("pressure"));
    QCOMPARE(cacheNames(), QStringList{key});
    QVERIFY(QFileInfo(QDir(entry).filePath("pressure/0A01.fm8")).isFile());

    // The second load reuses the entry: with no unpacking tool on the search path it still loads,
    // and a file added to the entry survives.
    QVERIFY(QFile(QDir(entry).filePath("marker.txt")).open(QIODevice::WriteOnly));
    QTemporaryDir emptyBin;
    {
        ScopedEnvironment noTools("PATH", QFile::encodeName(emptyBin.path()));
        DdCatalog again;
        QVERIFY2(again.loadFromPath(zip, &error), qPrintable(error));
        QCOMPARE(again.directoryPath(), catalog.directoryPath());

        // A byte-identical archive under another name shares the entry and keeps its own name.
        const QString copy = path("copy/OTHER.zip");
        QVERIFY(QDir().mkpath(path("copy")));
        QVERIFY(QFile::copy(zip, copy));
        QVERIFY2(again.loadFromPath(copy, &error), qPrintable(error));
        QCOMPARE(again.packagePath(), copy);
    }
    QVERIFY(QFileInfo::exists(QDir(entry).filePath("marker.txt")));
    QCOMPARE(cacheNames(), QStringList{key});
}

void TestDdPackageIntake::kindOfPath_data()
{
    QTest::addColumn<QString>("name");       // file made in the test folder
    QTest::addColumn<QString>("content");    // "zip", "unpacked", "fifo" or "bytes"
    QTest::addColumn<QString>("loadPath");   // relative to the test folder
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");    // %1: the absolute load path
    QTest::addColumn<QString>("directory");  // expected leaf, relative to the test folder

    QTest::newRow("upper-case zip suffix")
        << "PACKAGE.ZIP" << "zip" << "PACKAGE.ZIP" << true << QString() << QString();
    QTest::newRow("zip.bak is no zip")
        << "package.zip.bak" << "zip" << "package.zip.bak" << false << "暂不支持该 DD 输入类型: bak" << QString();
    QTest::newRow("unsupported suffix keeps its letter case")
        << "notes.TXT" << "bytes" << "notes.TXT" << false << "暂不支持该 DD 输入类型: TXT" << QString();
    QTest::newRow("missing path")
        << "x" << "bytes" << "nothing/here.zip" << false << "路径不存在: %1" << QString();
    QTest::newRow("zip that is not a regular file")
        << "pipe.zip" << "fifo" << "pipe.zip" << false << "DD 压缩包不存在: %1" << QString();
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
    QCOMPARE(error, QString(message).replace("%1", target));
    if (ok) {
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
    const QString zip = makeZip("package.zip");
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));

    // A missing path leaves the catalog alone; a directory empties the package path even when its
    // load then fails.
    QVERIFY(!catalog.loadFromPath(path("missing"), &error));
    QCOMPARE(catalog.packagePath(), zip);
    QVERIFY(QDir().mkpath(path("empty")));
    QVERIFY(!catalog.loadFromPath(path("empty"), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(catalog.packagePath(), QString());

    // Without an error slot the load still answers.
    QVERIFY(catalog.loadFromPath(zip, nullptr));
    QVERIFY(!catalog.loadFromPath(path("empty"), nullptr));
}

void TestDdPackageIntake::cacheRoot_data()
{
    QTest::addColumn<QString>("value");     // %1: the test folder
    QTest::addColumn<QString>("expected");  // the root; %1 the test folder, %2 the data location

    QTest::newRow("blanks around the value") << "  %1/ddc  " << "%1/ddc";
    QTest::newRow("relative value") << "rel/../ddc2" << "%1/ddc2";
    QTest::newRow("blanks only count as unset") << "   " << "%2/dd-packages";
}

void TestDdPackageIntake::cacheRoot()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);

    const QString zip = makeZip("package.zip");
    QStandardPaths::setTestModeEnabled(true);
    const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString root = QString(expected).replace("%1", m_dir->path()).replace("%2", dataLocation);
    const QString entry = QDir(root).filePath(fileSha256Hex(zip));
    const QString previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    bool loaded = false;
    QString error;
    {
        ScopedEnvironment cache(kCacheVariable, QString(value).replace("%1", m_dir->path()).toUtf8());
        DdCatalog catalog;
        loaded = catalog.loadFromPath(zip, &error);
    }
    QDir::setCurrent(previousDirectory);
    const bool published = QFileInfo(entry).isDir();
    if (root.startsWith(dataLocation))
        QDir(root).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);

    QVERIFY2(loaded, qPrintable(error));
    QVERIFY2(published, qPrintable(entry));
}

void TestDdPackageIntake::invalidCacheEntryIsExtractedAgain_data()
{
    QTest::addColumn<QString>("damage");

    QTest::newRow("a link inside the entry") << "link";
    QTest::newRow("no supported file left") << "emptied";
    QTest::newRow("a regular file in place of the entry") << "file";
    QTest::newRow("a dangling link in place of the entry") << "dangling";
}

void TestDdPackageIntake::invalidCacheEntryIsExtractedAgain()
{
    QFETCH(QString, damage);

    const QString zip = makeZip("package.zip");
    const QString entry = QDir(cacheDirectory()).filePath(fileSha256Hex(zip));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromPath(zip, &error), qPrintable(error));

    const QString outside = path("outside.txt");
    QVERIFY(writeDdFixtureBytes(outside, "keep me"));
    if (damage == "link") {
        QVERIFY(QFile::link(outside, QDir(entry).filePath("pressure/extra.fm8")));
    } else if (damage == "emptied") {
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
    QVERIFY(QFileInfo(entry).isDir() && !QFileInfo(entry).isSymLink());
    QVERIFY(dd_internal::validateExtractedTree(entry, &error));
    QVERIFY(QFileInfo(QDir(entry).filePath("pressure/0A01.fm8")).isFile());
    QVERIFY(!QFileInfo(QDir(entry).filePath("pressure/extra.fm8")).isSymLink());
    QVERIFY(stagingNames().isEmpty());
    QCOMPARE(QFile(outside).size(), 7);
}

void TestDdPackageIntake::refusedArchive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("messageStart");
    QTest::addColumn<QString>("messageEnd");

    QTest::newRow("symbolic link")
        << "link" << "DD 压缩包包含符号链接或目录联接: " << QDir::toNativeSeparators("/pressure/link.fm8");
    QTest::newRow("file over 64 MiB")
        << "large" << "DD 解压文件超过 64 MiB 限制: " << QDir::toNativeSeparators("/pressure/blob.bin");
    QTest::newRow("no supported file") << "unsupported" << kNoSupportedFile << kNoSupportedFile;
    QTest::newRow("not a zip") << "garbage" << "无法解压 DD zip。tar: " << QString();
    // Refused from the archive's listing, before anything is unpacked.
    QTest::newRow("entry climbing out")
        << "dotdot" << "DD 解压条目越出目标目录: " << QDir::toNativeSeparators("/../../outside/escape.fm8");
    QTest::newRow("absolute entry name")
        << "absolute" << "DD 解压条目越出目标目录: " << QDir::toNativeSeparators("/outside/escape.fm8");
    QTest::newRow("entry written through a link")
        << "through" << "DD 压缩包包含符号链接或目录联接: " << QDir::toNativeSeparators("/pressure/out");
    QTest::newRow("character device")
        << "device" << "DD 压缩包包含不支持的特殊文件: " << QDir::toNativeSeparators("/pressure/tty");
    const QString tooMany = QStringLiteral("DD 压缩包文件数量超过限制（最多 10000 个）");
    QTest::newRow("11000 tiny entries") << "many" << tooMany << tooMany;
    // Stopped while unpacking: the entry declares a few bytes and inflates past 64 MiB.
    QTest::newRow("entry inflating past its declared size")
        << "bomb" << "DD 解压文件超过 64 MiB 限制: " << QDir::toNativeSeparators("/pressure/bomb.bin");
}

void TestDdPackageIntake::refusedArchive()
{
    QFETCH(QString, kind);
    QFETCH(QString, messageStart);
    QFETCH(QString, messageEnd);

    // Everything a hostile archive might reach lies in "outside".
    const QString outside = path("outside");
    QVERIFY(QDir().mkpath(outside));
    const QString zip = path("refused.zip");
    if (kind == "garbage") {
        QVERIFY(writeDdFixtureBytes(zip, QByteArray(4096, 'G')));
    } else {
        ZipWriter writer(zip);
        QVERIFY(writer.open());
        if (kind != "unsupported") {
            for (const auto& [name, content] : devicePackage().files)
                QVERIFY(writer.addFile(name, content));
        }
        if (kind == "link")
            QVERIFY(writer.addSymlink("pressure/link.fm8", outside));
        else if (kind == "large")
            QVERIFY(writer.addFilledFile("pressure/blob.bin", 67108864 + 1));
        else if (kind == "unsupported")
            QVERIFY(writer.addFile("docs/readme.txt", "no DD here"));
        else if (kind == "dotdot")
            QVERIFY(writer.addFile("../../outside/escape.fm8", "escaped"));
        else if (kind == "absolute")
            QVERIFY(writer.addFile(QDir(outside).filePath("escape.fm8"), "escaped"));
        else if (kind == "through")
            QVERIFY(writer.addSymlink("pressure/out", outside) && writer.addFile("pressure/out/escape.fm8", "escaped"));
        else if (kind == "device")
            QVERIFY(writer.addSpecialEntry("pressure/tty", 0020644));
        else if (kind == "many") {
            for (int i = 0; i < 11000; ++i)
                QVERIFY(writer.addFile(QStringLiteral("pressure/notes/%1.txt").arg(i), "x"));
        } else if (kind == "bomb") {
            QVERIFY(writer.addDeflatedFillDeclaringLess("pressure/bomb.bin", 80 << 20, '\0', 1000));
        }
        QVERIFY(kind == "bomb" ? writer.closeWithoutCentralDirectory() : writer.close());
    }

    // A catalog loaded before keeps everything when the next load fails this early.
    const QString good = makeZip("good.zip");
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromPath(good, &error), qPrintable(error));
    const QString directory = catalog.directoryPath();
    const QStringList before = cacheNames();

    QVERIFY(!catalog.loadFromPath(zip, &error));
    QVERIFY2(error.startsWith(messageStart), qPrintable(error));
    QVERIFY2(error.endsWith(messageEnd), qPrintable(error));
    QCOMPARE(catalog.packagePath(), good);
    QCOMPARE(catalog.directoryPath(), directory);
    QCOMPARE(cacheNames(), before);  // no staging directory left, nothing published
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo::exists(path("escape.fm8")));
}

void TestDdPackageIntake::neitherToolOnSearchPath()
{
    const QString zip = makeZip("package.zip");
    QTemporaryDir emptyBin;
    DdCatalog catalog;
    QString error;
    {
        ScopedEnvironment noTools("PATH", QFile::encodeName(emptyBin.path()));
        QVERIFY(!catalog.loadFromPath(zip, &error));
    }
    QCOMPARE(error, QStringLiteral("无法解压 DD zip。tar:  powershell: "));
    QCOMPARE(cacheNames(), QStringList());
    QCOMPARE(catalog.packagePath(), QString());
}

void TestDdPackageIntake::extractionTools_data()
{
    // Scripts standing in for the tools on an otherwise empty search path. "extract" runs the real
    // bsdtar on the archive and directory arguments at the given positions. A tar tool lists the
    // archive with the real bsdtar first ("listing").
    QTest::addColumn<QString>("bsdtar");
    QTest::addColumn<QString>("tar");
    QTest::addColumn<QString>("powershell");
    QTest::addColumn<QString>("message");  // empty: the load succeeds
    QTest::addColumn<QStringList>("ran");  // the tools that ran, in order

    QTest::newRow("bsdtar is preferred") << "extract 2 4" << "fail tar-must-not-run" << "fail unexpected" << QString()
                                         << QStringList{"bsdtar listing", "bsdtar"};
    QTest::newRow("tar without bsdtar")
        << QString() << "extract 2 4" << "fail unexpected" << QString() << QStringList{"tar listing", "tar"};
    QTest::newRow("powershell after a failing tar") << QString() << "fail broken archive" << "extract 6 7" << QString()
                                                    << QStringList{"tar listing", "tar", "powershell"};
    QTest::newRow("powershell after a crashing tar")
        << QString() << "crash" << "extract 6 7" << QString() << QStringList{"tar listing", "tar", "powershell"};
    QTest::newRow("powershell when tar is missing")
        << QString() << QString() << "extract 6 7" << QString() << QStringList{"powershell"};
    QTest::newRow("both fail with their messages")
        << QString() << "fail  tar says no  " << "fail Expand-Archive failed"
        << "无法解压 DD zip。tar: tar says no powershell: Expand-Archive failed"
        << QStringList{"tar listing", "tar", "powershell"};
    QTest::newRow("a tool that exits 0 without unpacking")
        << "succeed" << QString() << QString() << kNoSupportedFile << QStringList{"bsdtar listing", "bsdtar"};
}

void TestDdPackageIntake::extractionTools()
{
    QFETCH(QString, bsdtar);
    QFETCH(QString, tar);
    QFETCH(QString, powershell);
    QFETCH(QString, message);
    QFETCH(QStringList, ran);

    const QString realBsdtar = QStandardPaths::findExecutable("bsdtar");
    if (realBsdtar.isEmpty())
        QSKIP("bsdtar is not installed");
    const QString zip = makeZip("package.zip");
    const QString bin = path("bin");
    const QString log = path("tools.log");
    QVERIFY(QDir().mkpath(bin));
    const QList<std::pair<QString, QString>> tools = {{"bsdtar", bsdtar}, {"tar", tar}, {"powershell", powershell}};
    for (const auto& [tool, behaviour] : tools) {
        if (behaviour.isEmpty())
            continue;
        // Each run appends its name and arguments, one per line, to the log.
        QByteArray script = "#!/bin/sh\nif [ \"$1\" = -tvf ]; then { echo '## " + tool.toUtf8()
                            + " listing'; echo \"$2\"; } >> " + shellQuoted(log) + "; exec " + shellQuoted(realBsdtar)
                            + " -tvf \"$2\"; fi\n{ echo '## " + tool.toUtf8()
                            + "'; for a in \"$@\"; do echo \"$a\"; done; } >> " + shellQuoted(log) + "\n";
        const QString verb = behaviour.section(' ', 0, 0);
        if (verb == "extract")
            script += "eval archive=\\${" + behaviour.section(' ', 1, 1).toUtf8() + "}\neval target=\\${"
                      + behaviour.section(' ', 2, 2).toUtf8() + "}\nexec " + shellQuoted(realBsdtar)
                      + " -xf \"$archive\" -C \"$target\"\n";
        else if (verb == "fail")
            script += "echo " + shellQuoted(behaviour.section(' ', 1)) + " >&2\nexit 3\n";
        else if (verb == "crash")
            script += "kill -KILL $$\n";
        else
            script += "exit 0\n";
        QVERIFY(writeExecutable(QDir(bin).filePath(tool), script));
    }

    DdCatalog catalog;
    QString error;
    bool loaded = false;
    {
        ScopedEnvironment toolsOnly("PATH", QFile::encodeName(bin));
        loaded = catalog.loadFromPath(zip, &error);
    }
    QCOMPARE(error, message);
    QCOMPARE(loaded, message.isEmpty());
    QVERIFY(stagingNames().isEmpty());

    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(logFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QStringList toolsRun;
    for (const QString& line : lines) {
        if (line.startsWith("## "))
            toolsRun.append(line.mid(3));
    }
    QCOMPARE(toolsRun, ran);

    // The exact arguments: the paths travel as arguments, never inside the command text.
    const int start = lines.indexOf("## " + ran.last());
    const QStringList arguments = lines.mid(start + 1, ran.last() == "powershell" ? 7 : 4);
    const QString key = fileSha256Hex(zip);
    const QRegularExpression stagingPattern(
        "^" + QRegularExpression::escape(QDir(cacheDirectory()).filePath(key))
        + "\\.staging-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    if (ran.last() == "powershell") {
        QCOMPARE(arguments.mid(0, 5),
                 (QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                              "Expand-Archive -LiteralPath $args[0] -DestinationPath $args[1] -Force"}));
        QCOMPARE(arguments.value(5), zip);
        QVERIFY2(stagingPattern.match(arguments.value(6)).hasMatch(), qPrintable(arguments.value(6)));
    } else {
        QCOMPARE(arguments.mid(0, 3), (QStringList{"-xf", zip, "-C"}));
        QVERIFY2(stagingPattern.match(arguments.value(3)).hasMatch(), qPrintable(arguments.value(3)));
    }
    if (ran.first().endsWith(" listing"))
        QCOMPARE(lines.value(lines.indexOf("## " + ran.first()) + 1), zip);
    if (loaded)
        QCOMPARE(cacheNames(), QStringList{key});
}

void TestDdPackageIntake::publicationRace_data()
{
    QTest::addColumn<bool>("validEntry");  // what the other process leaves at the entry's place

    QTest::newRow("another process published a valid entry first") << true;
    QTest::newRow("an invalid entry appeared meanwhile") << false;
}

void TestDdPackageIntake::publicationRace()
{
    QFETCH(bool, validEntry);

    // The unpacking tool stands in for a second process that takes the entry's name while this
    // load is still extracting.
    const QString realBsdtar = QStandardPaths::findExecutable("bsdtar");
    const QString mkdir = QStandardPaths::findExecutable("mkdir");
    if (realBsdtar.isEmpty() || mkdir.isEmpty())
        QSKIP("bsdtar is not installed");
    const QString zip = makeZip("package.zip");
    const QString entry = QDir(cacheDirectory()).filePath(fileSha256Hex(zip));
    const QString bin = path("bin");
    QVERIFY(QDir().mkpath(bin));
    QByteArray script = "#!/bin/sh\n[ \"$1\" = -tvf ] && exec " + shellQuoted(realBsdtar) + " -tvf \"$2\"\n"
                        + shellQuoted(realBsdtar) + " -xf \"$2\" -C \"$4\" || exit 1\n" + shellQuoted(mkdir) + " -p "
                        + shellQuoted(QDir(entry).filePath("pressure")) + " || exit 1\n";
    if (validEntry)
        script += "exec " + shellQuoted(realBsdtar) + " -xf \"$2\" -C " + shellQuoted(entry) + "\n";
    QVERIFY(writeExecutable(QDir(bin).filePath("bsdtar"), script));

    DdCatalog catalog;
    QString error;
    bool loaded = false;
    {
        ScopedEnvironment toolsOnly("PATH", QFile::encodeName(bin));
        loaded = catalog.loadFromPath(zip, &error);
    }
    QCOMPARE(error, validEntry ? QString() : QStringLiteral("无法发布 DD 缓存目录: %1").arg(QDir::toNativeSeparators(entry)));
    QCOMPARE(loaded, validEntry);
    QCOMPARE(catalog.packagePath(), validEntry ? zip : QString());
    QVERIFY(stagingNames().isEmpty());
    // The other process's entry is left as it was.
    QCOMPARE(QDir(entry).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), QStringList{"pressure"});
    QCOMPARE(QFileInfo::exists(QDir(entry).filePath("pressure/0A01.fm8")), validEntry);
}

void TestDdPackageIntake::unpackingToolIsHeldToTheLimits()
{
    // A tool that never stops writing files of 8 MiB: it cannot write a file past 64 MiB and is
    // stopped once the staging directory passes 512 MiB, long before its time limit.
    const QString realBsdtar = QStandardPaths::findExecutable("bsdtar");
    const QString head = QStandardPaths::findExecutable("head");
    if (realBsdtar.isEmpty() || head.isEmpty())
        QSKIP("bsdtar is not installed");
    const QString zip = makeZip("package.zip");
    const QString bin = path("bin");
    const QString log = path("limit.log");
    QVERIFY(QDir().mkpath(bin));
    const QByteArray script = "#!/bin/sh\n[ \"$1\" = -tvf ] && exec " + shellQuoted(realBsdtar) + " -tvf \"$2\"\n"
                              "ulimit -f > " + shellQuoted(log) + "\ni=0\nwhile " + shellQuoted(head)
                              + " -c 8388608 /dev/zero > \"$4/f$i\"; do i=$((i + 1)); done\nexit 1\n";
    QVERIFY(writeExecutable(QDir(bin).filePath("bsdtar"), script));

    DdCatalog catalog;
    QString error;
    QElapsedTimer clock;
    clock.start();
    {
        ScopedEnvironment toolsOnly("PATH", QFile::encodeName(bin));
        QVERIFY(!catalog.loadFromPath(zip, &error));
    }
    QCOMPARE(error, QStringLiteral("DD 压缩包解压总大小超过 512 MiB 限制"));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(cacheNames(), QStringList());
    // The file size limit in blocks of 512 bytes: 64 MiB and one byte.
    QFile limit(log);
    QVERIFY(limit.open(QIODevice::ReadOnly));
    QCOMPARE(limit.readAll().trimmed(), QByteArray("131072"));
}

void TestDdPackageIntake::failedDirectoryLoadKeepsEntry()
{
    // Two device directories beside each other: the directory load refuses them.
    DdFixturePackage twoDevices = devicePackage();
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
    QVERIFY(QFileInfo(entry).isDir());
    QCOMPARE(cacheNames(), QStringList{QFileInfo(entry).fileName()});

    // The next load reuses the entry (no tool needed) and fails the same way.
    QTemporaryDir emptyBin;
    ScopedEnvironment noTools("PATH", QFile::encodeName(emptyBin.path()));
    QVERIFY(!catalog.loadFromPath(zip, &error));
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
    QTest::newRow("10000 files, hidden ones too")
        << QStringList{"files a 9999", "file b/.x 1"} << "." << QString();
    QTest::newRow("10001 files") << QStringList{"files a 10000", "file .b/.x 1"} << "." << tooMany;
    QTest::newRow("a file of exactly 64 MiB") << QStringList{"file a/big.bin 67108864"} << "." << QString();
    QTest::newRow("a file one byte over 64 MiB")
        << QStringList{"file a/big.bin 67108865"} << "." << "DD 解压文件超过 64 MiB 限制: %1/a/big.bin";
    QStringList exactTotal;
    for (int i = 0; i < 8; ++i)
        exactTotal << QStringLiteral("file d%1/part.bin 67108864").arg(i);
    QTest::newRow("exactly 512 MiB in total") << exactTotal << "." << QString();
    QTest::newRow("one byte over 512 MiB in total")
        << (QStringList(exactTotal) << "file e/one.bin 1") << "." << "DD 压缩包解压总大小超过 512 MiB 限制";
    QTest::newRow("a named pipe") << QStringList{"fifo a/pipe"} << "." << "DD 压缩包包含不支持的特殊文件: %1/a/pipe";
    QTest::newRow("a link to a file inside")
        << QStringList{"file a/x.fm8 1", "link a/y.fm8 a/x.fm8"} << "." << "DD 压缩包包含符号链接或目录联接: %1/a/y.fm8";
    QTest::newRow("a dangling link")
        << QStringList{"link a/y.fm8 nowhere"} << "." << "DD 压缩包包含符号链接或目录联接: %1/a/y.fm8";
    QTest::newRow("a link to a directory outside")
        << QStringList{"dir elsewhere", "link root/d /"} << "root" << "DD 压缩包包含符号链接或目录联接: %1/root/d";
    QTest::newRow("the root is a link")
        << QStringList{"file real/x.fm8 1", "link alias real"} << "alias"
        << "DD 解压目录不能是符号链接或目录联接: %1/alias";
    QTest::newRow("the root is missing") << QStringList{} << "missing" << "DD 解压目录无效: %1/missing";
    QTest::newRow("the root is a file") << QStringList{"file plain 3"} << "plain" << "DD 解压目录无效: %1/plain";
}

void TestDdPackageIntake::validateExtractedTree()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, root);
    QFETCH(QString, reason);

    const QString folder = path("tree");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(buildTree(folder, tree));
    QString actual = "stale";
    const bool valid = dd_internal::validateExtractedTree(QDir(folder).filePath(root), &actual);
    QCOMPARE(actual, QString(reason).replace("%1", QDir::toNativeSeparators(folder)));
    QCOMPARE(valid, reason.isEmpty());
    QCOMPARE(dd_internal::validateExtractedTree(QDir(folder).filePath(root), nullptr), valid);
}

void TestDdPackageIntake::hasSupportedDdFiles_data()
{
    QTest::addColumn<QStringList>("tree");  // the probe walks "root"
    QTest::addColumn<bool>("expected");

    QTest::newRow("deep compiled file") << QStringList{"file root/a/b/c/0A01.fm8 1"} << true;
    QTest::newRow("text table in any letter case") << QStringList{"file root/a/SYMBOLS.TXT 1"} << true;
    QTest::newRow("implementation file") << QStringList{"file root/x.IM8 1"} << true;
    QTest::newRow("unsupported files only") << QStringList{"file root/readme.txt 1", "file root/b/x.zip 1"} << false;
    QTest::newRow("a directory named like a DD file") << QStringList{"dir root/0A01.fm8"} << false;
    QTest::newRow("hidden file") << QStringList{"file root/a/.0A01.fm8 1"} << false;
    QTest::newRow("inside a hidden directory") << QStringList{"file root/.a/0A01.fm8 1"} << false;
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

    QTest::newRow("nothing there") << QStringList{} << "missing";
    QTest::newRow("a file") << QStringList{"file x 3"} << "x";
    QTest::newRow("a directory tree with hidden entries and links")
        << QStringList{"file d/a/b.fm8 3", "file d/.h/c 1", "link d/a/l keep/file"} << "d";
    QTest::newRow("a link to a directory") << QStringList{"link d keep"} << "d";
    QTest::newRow("a dangling link") << QStringList{"link d nowhere"} << "d";
}

void TestDdPackageIntake::removeCacheEntry()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, target);

    const QString folder = path("tree");
    QVERIFY(buildTree(folder, QStringList{"file keep/file 4"} + tree));
    const QString entry = QDir(folder).filePath(target);
    QVERIFY(dd_internal::removeCacheEntry(entry));
    QVERIFY(!QFileInfo::exists(entry) && !QFileInfo(entry).isSymLink());
    // The target of a link is never touched.
    QCOMPARE(QFileInfo(QDir(folder).filePath("keep/file")).size(), 4);
}

QTEST_GUILESS_MAIN(TestDdPackageIntake)
#include "test_dd_package_intake.moc"
