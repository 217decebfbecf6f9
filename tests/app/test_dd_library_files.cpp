// The file work of the DD library: SHA-256 identifiers, archive names, the managed copy and the
// test whether a path lies inside the library folder.

#include "dd_library_files.h"

#include "dd_archive_snapshot.h"
#include "dd_fixture_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Checks the file helpers of the DD library against real files, folders and symbolic links in a
// temporary folder. Most tests come as a pair: a _data method fills a table of rows, and the
// method of the same name runs once per row. init() runs ahead of each row, so a row starts with
// an empty folder and builds what it needs before calling the helper. Rows name paths relative to
// that folder, and absolute() turns them into full ones. The copy tests look at three results
// together: the returned path, the flag that tells whether a file was written, and what is left on
// disk.
class TestDdLibraryFiles : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // QtTest calls init() before each data row, not once per test method. Rows that share a
        // method create the same files and links, and QFile::link fails when the link's name is
        // already taken, so a shared folder would break the second row.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void sha256OfFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("small") << QByteArray("PK\x03\x04 DD", 7);
        // 3 * 1048576 + 17 is 3145745 bytes, which ends 17 bytes past a whole number of MiB. A
        // reader that works in blocks must hash the short last block at its true length to pass
        // this row.
        QTest::newRow("three chunks and a bit") << QByteArray(3 * 1048576 + 17, 'z');
    }

    void sha256OfFiles()
    {
        QFETCH(QByteArray, content);
        const QString path = dir->filePath(QStringLiteral("a.zip"));
        QVERIFY(writeDdFixtureBytes(path, content));
        QString error;
        // The expected value is hashed in one go from the bytes in memory, so the file reading is
        // measured against an independent result. toHex() gives lower-case digits, which fixes the
        // letter case of the identifiers too.
        QCOMPARE(sha256ForFile(path, &error),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        QVERIFY(error.isEmpty());
    }

    void sha256OfAMissingFile()
    {
        QString error;
        QVERIFY(sha256ForFile(dir->filePath(QStringLiteral("none.zip")), &error).isEmpty());
        // Just the start of the message is compared; the text after the colon is left open.
        QVERIFY2(error.startsWith(QStringLiteral("无法读取 DD 压缩包: ")), qPrintable(error));
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/x/Pressure.zip" << "Pressure";
        // The last suffix alone goes: dev.v1.2.zip becomes dev.v1.2, where cutting at the first
        // dot would give dev.
        QTest::newRow("last dot only") << "/x/dev.v1.2.zip" << "dev.v1.2";
        QTest::newRow("blanks") << "/x/  Flow  .zip" << "Flow";
        // Taking the suffix off .zip leaves nothing, and trimming three blanks leaves nothing as
        // well, so this row and the next both expect the fixed fallback name.
        QTest::newRow("only the suffix") << "/x/.zip" << "DD 设备";
        QTest::newRow("blank name") << "/x/   .zip" << "DD 设备";
    }

    void displayNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        // No file is created under /x, so the name has to come from the text of the path alone.
        QCOMPARE(displayNameForArchive(path), name);
    }

    void pathInsideDirectory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<bool>("inside");
        QTest::newRow("below") << "lib/abc/p.zip" << "lib" << true;
        // The test is for being strictly below the folder, so the folder does not count as inside
        // itself.
        QTest::newRow("the folder itself") << "lib" << "lib" << false;
        // A bare prefix comparison would accept this row, because "library/p.zip" starts with
        // "lib". The comparison has to end at a path separator.
        QTest::newRow("a sibling with the same start") << "library/p.zip" << "lib" << false;
        QTest::newRow("other letter case") << "LIB/abc/p.zip" << "lib" << false;
        QTest::newRow("dot-dot out") << "lib/../other/p.zip" << "lib" << false;
        QTest::newRow("not existing yet") << "lib/new/p.zip" << "lib" << true;
        // Neither the folder nor the file exists here, and the answer is still true: the question
        // is about location, not existence.
        QTest::newRow("missing library") << "gone/p.zip" << "gone" << true;
        QTest::newRow("through a link into the library") << "link/abc/p.zip" << "lib" << true;
        QTest::newRow("the library named through a link") << "lib/abc/p.zip" << "link" << true;
        // lib/out points to other, so the path really means other/new/p.zip. As new does not
        // exist, resolving the full path in one step cannot work; the existing part, lib/out, has
        // to be resolved and the rest appended.
        QTest::newRow("missing, below a link out of the library") << "lib/out/new/p.zip" << "lib" << false;
        QTest::newRow("a link out of the library itself") << "lib/out" << "lib" << false;
        QTest::newRow("empty path") << "" << "lib" << false;
        QTest::newRow("empty folder") << "lib/abc/p.zip" << "" << false;
    }

    void pathInsideDirectory()
    {
        QFETCH(QString, path);
        QFETCH(QString, directory);
        QFETCH(bool, inside);
        QVERIFY(writeDdFixtureBytes(dir->filePath(QStringLiteral("lib/abc/p.zip")), "zip"));
        // This makes LIB a folder of its own beside lib, so the row on letter case needs a file
        // system that tells the two apart.
        QVERIFY(writeDdFixtureBytes(dir->filePath(QStringLiteral("LIB/abc/p.zip")), "zip"));
        QVERIFY(writeDdFixtureBytes(dir->filePath(QStringLiteral("library/p.zip")), "zip"));
        QVERIFY(writeDdFixtureBytes(dir->filePath(QStringLiteral("other/p.zip")), "zip"));
        // QFile::link takes the target first and the name of the link second, so link points to
        // lib here, and lib/out points to other in the next line. That second link needs lib to
        // exist, which is why the files are written first.
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("lib")), dir->filePath(QStringLiteral("link"))));
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("other")), dir->filePath(QStringLiteral("lib/out"))));
        QCOMPARE(pathIsInsideDirectory(absolute(path), absolute(directory)), inside);
        // The folder resolved once answers alike.
        QCOMPARE(pathIsInsideResolvedDirectory(absolute(path), resolvedDirectoryPrefix(absolute(directory))), inside);
    }

    void sameLibraryFile_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("one path") << "lib/abc/p.zip" << "lib/abc/p.zip" << true;
        // lib/x is never created, so the dot segments must be removed from the text of the path;
        // asking the file system to walk through lib/x would fail.
        QTest::newRow("dot segments") << "lib/abc/p.zip" << "lib/x/../abc/p.zip" << true;
        QTest::newRow("through a link") << "lib/abc/p.zip" << "lib/alias/p.zip" << true;
        // gone.zip does not exist under either name. The two paths match only if the folder part
        // is resolved through the alias even though the file is missing.
        QTest::newRow("missing, through a link") << "lib/abc/gone.zip" << "lib/alias/gone.zip" << true;
        QTest::newRow("another file") << "lib/abc/p.zip" << "lib/abc/q.zip" << false;
        // Two empty paths are equal as strings and yet do not count as the same file.
        QTest::newRow("empty") << "" << "" << false;
    }

    void sameLibraryFile()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        QVERIFY(writeDdFixtureBytes(dir->filePath(QStringLiteral("lib/abc/p.zip")), "zip"));
        QVERIFY(writeDdFixtureBytes(dir->filePath(QStringLiteral("lib/abc/q.zip")), "zip"));
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("lib/abc")), dir->filePath(QStringLiteral("lib/alias"))));
        QCOMPARE(isSameLibraryFile(absolute(first), absolute(second)), same);
    }

    void copyIntoLibrary()
    {
        const QString archive = dir->filePath(QStringLiteral("in/device.zip"));
        const QByteArray content(2 * 1048576 + 5, 'q');
        QVERIFY(writeDdFixtureBytes(archive, content));
        QString error;
        const QString id = sha256ForFile(archive, &error);
        const QString root = dir->filePath(QStringLiteral("library"));
        QString managed;
        bool wrote = false;

        // The first copy has to report its path, say that it wrote a file, and leave bytes that
        // hash back to the identifier naming their folder.
        QVERIFY2(copyIntoDdLibrary(archive, root, id, &managed, &wrote, &error), qPrintable(error));
        QCOMPARE(managed, QDir(root).filePath(id + QStringLiteral("/device.zip")));
        QVERIFY(wrote);
        QCOMPARE(sha256ForFile(managed, &error), id);

        // Again: the identical file is reused.
        QVERIFY(copyIntoDdLibrary(archive, root, id, &managed, &wrote, &error));
        // The path exists by now with the same content, so the call succeeds without writing. The
        // flag lets a caller tell a copy it made from one that was there before.
        QVERIFY(!wrote);

        // Removal takes the file and its emptied package folder, and stops there: the library root
        // stays.
        QVERIFY(removeManagedDdFile(managed, root));
        QVERIFY(!QFileInfo::exists(managed));
        QVERIFY(!QFileInfo::exists(QFileInfo(managed).absolutePath()));
        QVERIFY(QFileInfo(root).isDir());
    }

    // A link planted at the copy's path or at its package folder is removed, never followed: what
    // it points to stays as it was, and the copy is a regular file inside the library.
    void copyNeverGoesThroughALink_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a file elsewhere") << "file";
        QTest::newRow("a dangling link") << "dangling";
        QTest::newRow("a link to an identical file elsewhere") << "identical";
        QTest::newRow("the package folder a link elsewhere") << "folder";
    }

    // Plants a link where the copy is about to go, runs the copy, then checks both sides: the
    // library must hold a regular file with the right hash, and the place the link pointed to must
    // be unchanged.
    void copyNeverGoesThroughALink()
    {
        QFETCH(QString, kind);
        const QString archive = dir->filePath(QStringLiteral("in/device.zip"));
        QVERIFY(writeDdFixtureBytes(archive, "zip bytes"));
        QString error;
        const QString id = sha256ForFile(archive, &error);
        const QString root = dir->filePath(QStringLiteral("library"));
        const QString outside = dir->filePath(QStringLiteral("outside"));
        const QString victim = QDir(outside).filePath(QStringLiteral("device.zip"));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QDir().mkpath(root));
        // In the "identical" row the file outside has the archive's own bytes. A reuse check that
        // followed the link would find a match and skip the copy, so this row fails unless links
        // are ruled out before contents are compared.
        const QByteArray kept = kind == QLatin1String("identical") ? QByteArray("zip bytes") : QByteArray("kept");
        // Without the file the link made below points to nothing.
        if (kind != QLatin1String("dangling")) {
            QVERIFY(writeDdFixtureBytes(victim, kept));
        }
        if (kind == QLatin1String("folder")) {
            // Here the package folder itself is the link, so a copy that followed it would
            // overwrite outside/device.zip.
            QVERIFY(QFile::link(outside, QDir(root).filePath(id)));
        } else {
            QVERIFY(QDir().mkpath(QDir(root).filePath(id)));
            QVERIFY(QFile::link(victim, QDir(root).filePath(id + QStringLiteral("/device.zip"))));
        }
        QString managed;
        bool wrote = false;
        QVERIFY2(copyIntoDdLibrary(archive, root, id, &managed, &wrote, &error), qPrintable(error));
        // True for all four rows: even the identical file behind a link must not be reused.
        QVERIFY(wrote);
        QVERIFY(!QFileInfo(managed).isSymLink());
        QVERIFY(!QFileInfo(QFileInfo(managed).absolutePath()).isSymLink());
        QVERIFY(pathIsInsideDirectory(managed, root));
        QCOMPARE(sha256ForFile(managed, &error), id);
        if (kind == QLatin1String("dangling")) {
            // Opening the dangling link for writing would have created this file, so its absence
            // shows that the link was not followed.
            QVERIFY(!QFileInfo::exists(victim));
        } else {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), kept);
        }
    }

    void copyFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("no data folder") << "no-root" << "无法确定用户数据目录。";
        QTest::newRow("folder blocked by a file") << "root-is-file" << "无法创建 DD 库目录: ";
        QTest::newRow("archive gone") << "no-archive" << "无法读取 DD 压缩包: ";
        QTest::newRow("target is a folder") << "target-folder" << "无法创建受管 DD 压缩包: ";
    }

    void copyFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        const QString archive = dir->filePath(QStringLiteral("device.zip"));
        QVERIFY(writeDdFixtureBytes(archive, "zip bytes"));
        // This is not the archive's hash, so the rows also rely on their own failure being
        // reported before any mismatch between identifier and content.
        const QString id = QStringLiteral("ab");
        QString root = dir->filePath(QStringLiteral("library"));
        QString source = archive;
        if (setup == QLatin1String("no-root")) {
            root.clear();
        } else if (setup == QLatin1String("root-is-file")) {
            QVERIFY(writeDdFixtureBytes(root, "file"));
        } else if (setup == QLatin1String("no-archive")) {
            source = dir->filePath(QStringLiteral("none.zip"));
        } else {
            // mkpath makes device.zip a folder, so the place of the copy is taken by something
            // that cannot be replaced as a file.
            QVERIFY(QDir().mkpath(QDir(root).filePath(id + QStringLiteral("/device.zip"))));
        }
        QString managed;
        // Starts as true so that the check below proves the call itself clears the flag on
        // failure.
        bool wrote = true;
        QString error;
        QVERIFY(!copyIntoDdLibrary(source, root, id, &managed, &wrote, &error));
        QVERIFY(!wrote);
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QVERIFY(managed.isEmpty());
        if (setup == QLatin1String("no-archive"))
            QVERIFY(!QFileInfo::exists(QDir(root).filePath(id))); // no empty folder left
    }

    // An archive that changed after it was hashed is not kept under the old identifier.
    void copyOfAChangedArchiveIsRefused()
    {
        const QString archive = dir->filePath(QStringLiteral("in/device.zip"));
        QVERIFY(writeDdFixtureBytes(archive, QByteArray(3 * 1048576, 'a')));
        QString error;
        const QString id = sha256ForFile(archive, &error);
        // Both versions are 3 MiB long, so the size cannot give the change away; only hashing the
        // copied bytes can.
        QVERIFY(writeDdFixtureBytes(archive, QByteArray(3 * 1048576, 'b')));
        const QString root = dir->filePath(QStringLiteral("library"));
        QString managed;
        bool wrote = true;
        QVERIFY(!copyIntoDdLibrary(archive, root, id, &managed, &wrote, &error));
        QCOMPARE(error, QStringLiteral("DD 压缩包在校验后已改变: %1").arg(QDir::toNativeSeparators(archive)));
        QVERIFY(!wrote);
        QVERIFY(managed.isEmpty());
        // The refusal also takes away the package folder made for the copy.
        QVERIFY(!QFileInfo::exists(QDir(root).filePath(id)));
    }

    // The managed copy of an import is its private snapshot: renamed into place on the same file
    // system, copied (and checked) from it across file systems, an identical file reused; the
    // archive's own path is not read again.
    void copyFromSnapshot_data()
    {
        QTest::addColumn<QString>("cache");   // "same": beside the library; "other": in /dev/shm
        QTest::addColumn<QString>("target");  // what is at the target: "", "identical", "different"
        QTest::addColumn<bool>("wrote");
        QTest::newRow("renamed into place") << "same" << "" << true;
        QTest::newRow("renamed over a different file") << "same" << "different" << true;
        QTest::newRow("an identical file reused") << "same" << "identical" << false;
        QTest::newRow("copied from another file system") << "other" << "" << true;
        QTest::newRow("copied over a different file from another file system") << "other" << "different" << true;
    }

    void copyFromSnapshot()
    {
        QFETCH(QString, cache);
        QFETCH(QString, target);
        QFETCH(bool, wrote);
        // Declared outside the if so that the second folder lives until the end of the test; its
        // destructor then removes it.
        std::unique_ptr<QTemporaryDir> elsewhere;
        QString cacheRoot = dir->filePath(QStringLiteral("cache"));
        if (cache == QLatin1String("other")) {
            if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
                QSKIP("no second file system at /dev/shm");
            elsewhere = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/corvane-library-files-XXXXXX"));
            QVERIFY(elsewhere->isValid());
            cacheRoot = elsewhere->path();
        }
        // An unset variable and an empty one both read back as empty bytes, so whether it was set
        // is remembered separately for restoring it.
        const bool hadRoot = qEnvironmentVariableIsSet("CORVANE_DD_CACHE_ROOT");
        const QByteArray previous = qgetenv("CORVANE_DD_CACHE_ROOT");
        qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(cacheRoot));
        const QString archive = dir->filePath(QStringLiteral("in/device.zip"));
        const QByteArray content = QByteArray("PK\x03\x04", 4) + QByteArray(2 * 1048576 + 7, 'z');
        QVERIFY(writeDdFixtureBytes(archive, content));
        // Held by pointer so that the test can destroy it before its end and look at what the
        // destructor leaves behind.
        auto snapshot = std::make_unique<DdArchiveSnapshot>();
        QString error;
        QVERIFY2(snapshot->take(archive, &error), qPrintable(error));
        if (hadRoot)
            qputenv("CORVANE_DD_CACHE_ROOT", previous);
        else
            qunsetenv("CORVANE_DD_CACHE_ROOT");
        const QString id = snapshot->key();
        const QString root = dir->filePath(QStringLiteral("library"));
        const QString expected = QDir(root).filePath(id + QStringLiteral("/device.zip"));
        if (target == QLatin1String("identical"))
            QVERIFY(writeDdFixtureBytes(expected, content));
        else if (target == QLatin1String("different"))
            QVERIFY(writeDdFixtureBytes(expected, "half a copy"));
        // The archive's own file changes after the snapshot: the library keeps the snapshot's bytes.
        QVERIFY(writeDdFixtureBytes(archive, "changed"));

        QString managed;
        // Starts as the opposite of the expected value, so a call that never sets the flag fails
        // the row.
        bool written = !wrote;
        QVERIFY2(copyIntoDdLibrary(snapshot.get(), root, &managed, &written, &error), qPrintable(error));
        QCOMPARE(written, wrote);
        QCOMPARE(managed, expected);
        QCOMPARE(sha256ForFile(managed, &error), id);
        // Renamed: the snapshot holds nothing more; otherwise its copy goes with it.
        QCOMPARE(snapshot->isTaken(), cache == QLatin1String("other") || target == QLatin1String("identical"));
        snapshot.reset();
        // Hidden entries are listed as well, so a leftover snapshot cannot escape the check by its
        // name.
        QCOMPARE(QDir(cacheRoot).entryList({QStringLiteral("snapshot-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

private:
    // A path in the test folder; empty stays empty.
    QString absolute(const QString& relative) const { return relative.isEmpty() ? QString() : dir->filePath(relative); }

    // Assigning a new folder in init() destroys the previous QTemporaryDir, which deletes its
    // folder with all its content.
    std::unique_ptr<QTemporaryDir> dir;
};

// Runs without a GUI application, since files alone are tested. The .moc include that follows is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDdLibraryFiles)
#include "test_dd_library_files.moc"
