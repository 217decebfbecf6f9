// The stored DD library through whatever happens to the machine, at start-up as the program runs
// it: system-wide settings that are never read, a damaged settings file that is read around, two
// windows storing into one library, stale locks, a pipe at the settings path, what killed stores
// left behind, the bounds of the migration of older settings, a library list that does not decode
// and a library folder reached through links. INI files, locks and archives are made by the tests
// in private homes.

#include "shell_test_case.h"

#include "dd_library_settings.h"
#include "settings_file_fixtures.h"
#include "settings_file_rules.h"
#include "settings_file_store.h"

#include "dd_archive_snapshot.h"
#include "info_bar.h"
#include "modal_dialog_answerer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLockFile>

#include <sys/stat.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDdLibrarySafekeeping : public ShellTestCase
{
    Q_OBJECT

private slots:
    // The platform's system-wide settings (below XDG_CONFIG_DIRS) are never read: a value there
    // that no settings object may decode, nested 30 000 deep, neither crashes the start nor gives
    // a library, and the files stay as they are. The program runs from a folder of its own.
    void systemWideSettingsAreNeverRead()
    {
        const QString program = copyShellTestProgram(home->path(QStringLiteral("program")));
        QVERIFY(!program.isEmpty());
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QByteArray content = "[ddLibrary]\nmanagedZipPaths=" + zip.toUtf8() + "\nx="
                                   + settingsVariantValue(settingsSerializedNestedLists(30000)) + "\n";
        const QStringList files{QStringLiteral("xdg/Wendrel/Corvane.ini"), QStringLiteral("xdg/Wendrel.ini")};
        for (const QString& file : files)
            QVERIFY(writeDdFixtureBytes(home->path(file), content));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("XDG_CONFIG_DIRS"), home->path(QStringLiteral("xdg")));

        const QJsonObject state = runShellTestProgram(program, *home, extra);

        QCOMPARE(state.value(QStringLiteral("routes")).toArray().size(), 4);
        for (const QString& file : files)
            QVERIFY(fileBytes(home->path(file)) == content);
        QVERIFY(!readShellStoredLibrary(state.value(QStringLiteral("settings")).toString()).hasMetadata);
    }

    // A library of 3 stays a library of 3 whatever the settings file's damage: a file whose faults
    // are those of its format (a byte order mark, a stray line, a broken section header) keeps every
    // value that a settings object reads of it, and a file that may not be read as a whole gives
    // its library keys to the fresh file. The damaged file is kept aside, byte for byte; the next
    // store adds to the 3.
    void damagedSettingsFileKeepsTheLibrary_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte order mark") << "bom";
        QTest::newRow("a stray line") << "stray";
        QTest::newRow("a broken section header") << "header";
        QTest::newRow("a value no settings object may decode") << "nested";
        QTest::newRow("beyond the line bound") << "lines";
    }

    void damagedSettingsFileKeepsTheLibrary()
    {
        QFETCH(QString, damage);
        QList<DdLibraryRecord> records;
        for (int i = 0; i < 3; ++i) {
            const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device %1.zip").arg(i)),
                                              ddSmallDevicePackage(quint16(0x200 + i)));
            records.append(shellRecord(zip, QStringLiteral("设备 %1").arg(i)));
        }
        QString error;
        QVERIFY2(storeDdLibrary(settingsFilePath(), records, &error), qPrintable(error));
        {
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("updates/checkOnStartup"), false);
        }
        QByteArray content = fileBytes(settingsFilePath());
        if (damage == QLatin1String("bom")) {
            content.prepend("\xEF\xBB\xBF");
        } else if (damage == QLatin1String("stray")) {
            content.replace("[ddLibrary]\n", "[ddLibrary]\nthis line holds no value\n");
        } else if (damage == QLatin1String("header")) {
            content.replace("[updates]", "[updates");
        } else if (damage == QLatin1String("nested")) {
            content += "[other]\nx=" + settingsVariantValue(settingsSerializedNestedLists(30000)) + "\n";
        } else {
            content += "[other]\n" + QByteArray(kMaxSettingsFileLines + 1, '\n');
        }
        QVERIFY(writeDdFixtureBytes(settingsFilePath(), content));
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();

        {
            MainWindow window;
            QCOMPARE(window.ddLibraryPackages().size(), 3);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(window.ddLibraryPackages().at(i).displayName, records.at(i).displayName);
            const QStringList aside = folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            QVERIFY(fileBytes(folder.filePath(aside.first())) == content);
            QVERIFY2(shellHubStatus(window).endsWith(QStringLiteral("其中可读取的设置已转入新文件。")),
                     qPrintable(shellHubStatus(window)));
            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/fourth.zip")), ddSmallDevicePackage(0x08)));
            QCOMPARE(window.ddLibraryPackages().size(), 4);
        }
        QCOMPARE(readShellStoredLibrary().records.size(), 4);
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 4);
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 4 个专用设备；进入工作区时再加载完整 DD。"));
    }

    // Two windows on one library (two instances, or two windows of one): each store makes only its
    // own change to the library as stored, so neither loses what the other did.
    void twoWindowsKeepEachOthersWork()
    {
        const QString a = writeShellZip(home->path(QStringLiteral("vendor/a.zip")), ddSmallDevicePackage(0x06));
        const QString b = writeShellZip(home->path(QStringLiteral("vendor/b.zip")), ddSmallDevicePackage(0x07));
        const QString c = writeShellZip(home->path(QStringLiteral("vendor/c.zip")), ddSmallDevicePackage(0x08));
        const QString idA = fileSha256Hex(a);
        const QString idB = fileSha256Hex(b);
        const QString idC = fileSha256Hex(c);
        {
            MainWindow first;
            MainWindow second;
            first.loadDdPackageAsPage(a);
            second.loadDdPackageAsPage(b);
            QCOMPARE(shellStoredIds(readShellStoredLibrary()), (QStringList{idA, idB}));
            first.loadDdPackageAsPage(c);
            QCOMPARE(shellStoredIds(readShellStoredLibrary()), (QStringList{idA, idB, idC}));

            ModalDialogAnswerer answerer;
            answerer.answer(ModalDialogAnswerer::typeAndClick(QString(), QStringLiteral("B renamed"), QStringLiteral("保存")));
            second.renameDdPackage(idB);
            QVERIFY(answerer.waitUntilAnswered());
            answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
            first.deleteDdPackage(idA);
            QVERIFY(answerer.waitUntilAnswered());
        }
        const ShellStoredLibrary stored = readShellStoredLibrary();
        QCOMPARE(shellStoredIds(stored), (QStringList{idB, idC}));
        QCOMPARE(stored.names.value(idB), QStringLiteral("B renamed"));
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 2);
    }

    // A package one window deleted and the other window adds again is stored again, with its
    // managed copy, although the second window still showed it.
    void reimportAfterTheOtherWindowDeletedIt()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/a.zip")), ddSmallDevicePackage(0x06));
        const QString id = fileSha256Hex(zip);
        {
            MainWindow first;
            MainWindow second;
            first.loadDdPackageAsPage(zip);
            second.loadDdPackageAsPage(zip);
            ModalDialogAnswerer answerer;
            answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
            first.deleteDdPackage(id);
            QVERIFY(answerer.waitUntilAnswered());
            QVERIFY(readShellStoredLibrary().records.isEmpty());
            second.loadDdPackageAsPage(zip);
            QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{id});
            QCOMPARE(second.ddLibraryPackages().size(), 1);
            QVERIFY(QFileInfo(second.ddLibraryPackages().first().managedPath).isFile());
        }
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QVERIFY(window.unavailableDdLibraryPackages().isEmpty());
    }

    // Whatever stale entry lies at the lock's path, a store neither waits for ever nor follows it:
    // a folder (empty or not), a dangling link, a link to a folder, a pipe. A lock that a live
    // holder keeps fails the store after a few seconds, with the reason.
    void staleLocksNeverHangAStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("an empty folder") << "folder";
        QTest::newRow("a folder with a file") << "full folder";
        QTest::newRow("a dangling link") << "dangling";
        QTest::newRow("a link to a folder") << "folder link";
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a stale lock with a pipe at its removal lock") << "stale rmlock fifo";
        QTest::newRow("a stale lock with a folder at its removal lock") << "stale rmlock folder";
        QTest::newRow("a file larger than any lock") << "huge";
        QTest::newRow("held by a live holder") << "held";
    }

    void staleLocksNeverHangAStore()
    {
        QFETCH(QString, kind);
        const QString lockPath = settingsFilePath() + QStringLiteral(".lock");
        const QString outside = home->path(QStringLiteral("outside"));
        QVERIFY(writeDdFixtureBytes(QDir(outside).filePath(QStringLiteral("keep.txt")), "kept"));
        QLockFile holder(lockPath);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(lockPath));
        } else if (kind == QLatin1String("full folder")) {
            QVERIFY(writeDdFixtureBytes(QDir(lockPath).filePath(QStringLiteral("x")), "x"));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(home->path(QStringLiteral("nowhere")), lockPath));
        } else if (kind == QLatin1String("folder link")) {
            QVERIFY(QFile::link(outside, lockPath));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
        } else if (kind.startsWith(QLatin1String("stale rmlock"))) {
            // Its holder is gone: the lock file removes it under "<lock>.rmlock".
            const QString rmlock = lockPath + QStringLiteral(".rmlock");
            QVERIFY(writeDdFixtureBytes(lockPath, "999999\ncorvane\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
            if (kind.endsWith(QLatin1String("fifo"))) {
                QCOMPARE(::mkfifo(QFile::encodeName(rmlock).constData(), 0600), 0);
            } else {
                QVERIFY(writeDdFixtureBytes(QDir(rmlock).filePath(QStringLiteral("x")), "x"));
            }
        } else if (kind == QLatin1String("huge")) {
            QFile big(lockPath);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(8 * 1024 * 1024));
        } else {
            QVERIFY(holder.lock());
        }
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));

        QElapsedTimer timer;
        timer.start();
        MainWindow window;
        window.loadDdPackageAsPage(zip);
        QVERIFY(timer.elapsed() < 3 * kSettingsLockWaitMs);

        QVERIFY(QFileInfo(QDir(outside).filePath(QStringLiteral("keep.txt"))).isFile());
        if (kind == QLatin1String("held")) {
            QCOMPARE(shellHubStatus(window),
                     QStringLiteral("DD 加载失败：用户配置文件正被其他程序窗口占用（%1），未保存。")
                         .arg(QDir::toNativeSeparators(lockPath)));
            QVERIFY(window.ddLibraryPackages().isEmpty());
            return;
        }
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{fileSha256Hex(zip)});
        if (kind == QLatin1String("full folder") || kind == QLatin1String("huge")) {
            const QStringList aside = QFileInfo(lockPath).absoluteDir().entryList({QStringLiteral("corvane.ini.lock.stale-*")});
            QCOMPARE(aside.size(), 1);
        }
        if (kind == QLatin1String("stale rmlock folder")) {
            const QStringList aside = QFileInfo(lockPath).absoluteDir().entryList({QStringLiteral("corvane.ini.lock.rmlock.stale-*")});
            QCOMPARE(aside.size(), 1);
        }
    }

    // A pipe at the settings path is never opened (a read of it would wait for a writer): it is
    // set aside at start, and the program goes on with a fresh file.
    void pipeAtTheSettingsPathIsSetAside()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(settingsFilePath()).constData(), 0600), 0);
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        MainWindow window;
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        const QStringList aside = folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::System);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(shellHubStatus(window), QStringLiteral("用户配置文件不可用（不是普通文件），已移至：%1；程序改用新的配置文件。")
                                             .arg(QDir::toNativeSeparators(folder.filePath(aside.first()))));
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QVERIFY(QFileInfo(settingsFilePath()).isFile());
    }

    // A link at the settings path is never written through, dangling or not: the link itself is set
    // aside at start, what it points to stays as it was, and the program goes on with a fresh file.
    void linkAtTheSettingsPathIsSetAside_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("a dangling link") << true;
        QTest::newRow("a link to a file elsewhere") << false;
    }

    void linkAtTheSettingsPathIsSetAside()
    {
        QFETCH(bool, dangling);
        const QString victim = home->path(QStringLiteral("outside/notes.ini"));
        const QByteArray original = "; notes\n[section]\nA=1\n";
        QVERIFY(QDir().mkpath(QFileInfo(victim).absolutePath()));
        if (!dangling) {
            QVERIFY(writeDdFixtureBytes(victim, original));
        }
        QVERIFY(QFile::link(victim, settingsFilePath()));
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        MainWindow window;
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        const QStringList aside = folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::System | QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QFileInfo(folder.filePath(aside.first())).isSymLink());
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QVERIFY(QFileInfo(settingsFilePath()).isFile());
        QVERIFY(!QFileInfo(settingsFilePath()).isSymLink());
        if (dangling) {
            QVERIFY(!QFileInfo::exists(victim));
        } else {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), original);
        }
    }

    // A store never writes through a link at the settings path, even one that appeared after start.
    void storeRefusesALinkAtTheSettingsPath()
    {
        const QString victim = home->path(QStringLiteral("outside/created.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(victim).absolutePath()));
        QVERIFY(QFile::link(victim, settingsFilePath()));
        SettingsStoreFailure failure;
        const bool stored = storeSettingsFile(settingsFilePath(), [](QSettings& settings, const SettingsFileExtent&) {
            settings.setValue(QStringLiteral("x"), 1);
            return true;
        }, &failure);
        QVERIFY(!stored);
        QCOMPARE(failure.kind, SettingsStoreFailure::FileRefused);
        QVERIFY(!QFileInfo::exists(victim));
        QVERIFY(QFileInfo(settingsFilePath()).isSymLink());
    }

    // A stored entry that one damaged character made undecodable is carried over, as it is, by every
    // later store of the library (an import in the window, a store of the whole list).
    void undecodableEntryOutlivesLaterStores()
    {
        const DdLibraryRecord second = storeOnePackage(QStringLiteral("vendor/second.zip"), QStringLiteral("Second"));
        QByteArray content;
        {
            QFile file(settingsFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            content = file.readAll();
        }
        // The id inside the stored list (the INI file escapes its quotes).
        const int at = content.indexOf("\\\"id\\\":\\\"" + second.id.toLatin1()) + 9;
        QVERIFY(at >= 9);
        content[at] = 'g';
        const QByteArray damagedId = content.mid(at, second.id.size());
        QVERIFY(writeDdFixtureBytes(settingsFilePath(), content));

        const QString third = writeShellZip(home->path(QStringLiteral("vendor/third.zip")), ddSmallDevicePackage(0x09));
        {
            MainWindow window;
            window.loadDdPackageAsPage(third);
            QString error;
            QVERIFY2(storeDdLibrary(settingsFilePath(), window.ddLibraryPackages(), &error), qPrintable(error));
        }
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        const QByteArray metadata = settings.value(QStringLiteral("ddLibrary/packagesV2")).toByteArray();
        QCOMPARE(metadata.count(damagedId), 1);
        QVERIFY(metadata.contains(second.managedPath.toUtf8()));
        QCOMPARE(readShellStoredLibrary().records.size(), 1);
        QVERIFY(QFileInfo(second.managedPath).isFile());
    }

    // Copies that a store killed halfway left beside the settings file go at the next start; other
    // files, and links, stay.
    void leftoversOfKilledStoresArePruned()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Device"));
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        const QStringList leftovers{QStringLiteral("corvane.ini.Ab12Cd"), QStringLiteral("corvane.ini.Ab12Cd.lock"),
                                    QStringLiteral("corvane.ini.zz9QQ1"), QStringLiteral("corvane.ini.corvane-store-ab12cd"),
                                    QStringLiteral("corvane.ini.corvane-store-xYzWvU.lock")};
        // Names the user may give: kept.
        const QStringList own{QStringLiteral("corvane.ini.backup"), QStringLiteral("corvane.ini.Backup"),
                              QStringLiteral("corvane.ini.old123"), QStringLiteral("corvane.ini.202401")};
        for (const QString& name : own)
            QVERIFY(writeDdFixtureBytes(folder.filePath(name), "mine"));
        for (const QString& name : leftovers)
            QVERIFY(writeDdFixtureBytes(folder.filePath(name), QByteArray(1024 * 1024, 'x')));
        const QString target = home->path(QStringLiteral("outside/target"));
        QVERIFY(writeDdFixtureBytes(target, "kept"));
        QVERIFY(QFile::link(target, folder.filePath(QStringLiteral("corvane.ini.Link01"))));
        QVERIFY(writeDdFixtureBytes(folder.filePath(QStringLiteral("corvane.ini.notes")), "mine"));

        MainWindow window;

        QCOMPARE(window.ddLibraryPackages().size(), 1);
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(folder.filePath(name)), qPrintable(name));
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("corvane.ini.Link01"))).isSymLink());
        QVERIFY(QFileInfo(folder.filePath(QStringLiteral("corvane.ini.notes"))).isFile());
        for (const QString& name : own)
            QCOMPARE(fileBytes(folder.filePath(name)), QByteArray("mine"));
        QCOMPARE(fileBytes(target), QByteArray("kept"));
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{record.id});
    }

    // The migration of older settings (here beside a damaged current form): a managed copy takes
    // its identifier from its folder and is not read (its bytes here are not those of the
    // identifier), and one whose file is missing is kept as unavailable; no other archive is read
    // at start: each path is kept, a file over the archive bound as unavailable however many links
    // lead to it. Opened, one file reached by two paths is one package.
    void migrationIsBounded()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")), ddSmallDevicePackage(0x06));
        const QString id = fileSha256Hex(zip);
        const QString managedId = QString(64, QLatin1Char('a'));
        const QString managed = QDir(ddLibraryRoot()).filePath(managedId + QStringLiteral("/managed.zip"));
        QVERIFY(!writeShellZip(managed, ddSmallDevicePackage(0x07)).isEmpty());
        const QString missingId = QString(64, QLatin1Char('b'));
        const QString missing = QDir(ddLibraryRoot()).filePath(missingId + QStringLiteral("/gone.zip"));
        const QString large = home->path(QStringLiteral("vendor/large.zip"));
        {
            QFile file(large);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(ddArchiveSizeLimit() + 1));
        }
        QStringList paths{managed, missing};
        for (int i = 0; i < 4; ++i) {
            const QString link = home->path(QStringLiteral("links/large %1.zip").arg(i));
            QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
            QVERIFY(QFile::link(large, link));
            paths.append(link);
        }
        const QString zipLink = home->path(QStringLiteral("links/device.zip"));
        QVERIFY(QFile::link(zip, zipLink));
        paths << zip << zipLink;
        {
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("ddLibrary/packagesV2"), QByteArray("{\"schemaVersion\":1,\"packages\":[}"));
            settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), paths);
        }

        MainWindow window;

        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.ddLibraryPackages().at(0).id, managedId);
        QStringList kept{missingId};
        for (int i = 2; i < paths.size(); ++i)
            kept.append(unidentifiedDdPackageId(paths.at(i)));
        QStringList unavailable;
        for (const DdLibraryRecord& record : window.unavailableDdLibraryPackages())
            unavailable.append(record.id);
        QCOMPARE(unavailable, kept);
        QVERIFY(window.unavailableDdPackageReason(kept.at(1)).startsWith(QStringLiteral("文件超过压缩包上限")));
        // The unreadable value, the missing managed copy and the four links to the large file.
        QCOMPARE(shellHubStatus(window),
                 QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。 6 个保存项不可用。 "
                                "2 个旧版配置中的专用设备尚未校验，进入工作区时校验。"));
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{managedId} + kept);

        window.openDdWorkspace(unidentifiedDdPackageId(zip));
        window.openDdWorkspace(unidentifiedDdPackageId(zipLink));
        QCOMPARE(window.ddLibraryPackages().size(), 2);
        QCOMPARE(window.ddLibraryPackages().at(1).id, id);
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{managedId} + kept.mid(0, 5) + QStringList{id});
    }

    // A stored list that does not decode as a whole (a newer version's, or damaged) is never stored
    // over unkept: start-up writes its exact bytes into a new file beside the settings file, says
    // where in a notice of its own, and only then stores the library (from the older path list when
    // there is one). Later stores keep no second copy, and the first stays as it was.
    void unreadableListIsKeptAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("olderPaths");
        QTest::newRow("a newer version's list") << "newer" << false;
        QTest::newRow("a truncated list") << "truncated" << false;
        QTest::newRow("not an object") << "array" << false;
        QTest::newRow("a newer version's list beside older paths") << "newer" << true;
        QTest::newRow("a truncated list beside older paths") << "truncated" << true;
    }

    void unreadableListIsKeptAside()
    {
        QFETCH(QString, damage);
        QFETCH(bool, olderPaths);
        QList<DdLibraryRecord> three;
        for (int i = 0; i < 3; ++i)
            three.append(shellRecord(writeShellZip(home->path(QStringLiteral("vendor/p%1.zip").arg(i)), ddSmallDevicePackage(0x10 + i)),
                                     QStringLiteral("P%1").arg(i)));
        QByteArray list = serializeDdLibraryMetadata(three);
        if (damage == QLatin1String("newer"))
            list.replace("\"schemaVersion\":1", "\"schemaVersion\":2");
        else if (damage == QLatin1String("truncated"))
            list.chop(1);
        else
            list = "[" + list + "]";
        {
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("ddLibrary/packagesV2"), list);
            if (olderPaths)
                settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), QStringList{three.first().managedPath});
        }
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        const QStringList pattern{QFileInfo(settingsFilePath()).fileName() + QStringLiteral(".ddlibrary-unreadable-*")};
        {
            MainWindow window;
            const QStringList kept = folder.entryList(pattern, QDir::Files | QDir::Hidden | QDir::System);
            QCOMPARE(kept.size(), 1);
            const QString keptPath = folder.filePath(kept.first());
            QVERIFY2(QRegularExpression(QStringLiteral("\\.ddlibrary-unreadable-\\d{8}T\\d{6}\\.json$")).match(keptPath).hasMatch(),
                     qPrintable(keptPath));
            QVERIFY(!QFileInfo(keptPath).isSymLink());
            QVERIFY(fileBytes(keptPath) == list);
            const QString notice = QStringLiteral("DD 库列表无法解读，已原样另存为：%1").arg(QDir::toNativeSeparators(keptPath));
            const QList<FluentQt::InfoBarRecord> bars = FluentQt::InfoBar::history();
            QVERIFY(std::any_of(bars.cbegin(), bars.cend(), [&notice](const FluentQt::InfoBarRecord& bar) {
                return bar.content == notice && bar.level == FluentQt::InfoLevel::Error;
            }));
            QVERIFY(window.ddLibraryPackages().isEmpty());
            QCOMPARE(window.unavailableDdLibraryPackages().size(), olderPaths ? 1 : 0);
            QVERIFY(readShellStoredLibrary().hasMetadata);
            QCOMPARE(readShellStoredLibrary().records.size(), olderPaths ? 1 : 0);

            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/new.zip")), ddSmallDevicePackage(0x30)));
            QCOMPARE(window.ddLibraryPackages().size(), 1);
        }
        MainWindow window;
        const QStringList kept = folder.entryList(pattern, QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(kept.size(), 1);
        QVERIFY(fileBytes(folder.filePath(kept.first())) == list);
        QCOMPARE(readShellStoredLibrary().records.size(), olderPaths ? 2 : 1);
        QCOMPARE(window.ddLibraryPackages().size() + window.unavailableDdLibraryPackages().size(), olderPaths ? 2 : 1);
    }

    // Nothing outside the program's folders is written or removed through a link: an import into a
    // library folder that is a link is refused, and deleting a record removes its file only when it
    // is a managed copy, <library>/<64 hex digits>/<file> as it is on disk, the library folder and
    // the file no links. Any other file stays, and the status says so.
    void deletionRemovesOnlyManagedCopies_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("removed");
        QTest::newRow("the managed copy") << "managed" << true;
        QTest::newRow("the library folder a link") << "root link" << false;
        QTest::newRow("the package folder a link") << "folder link" << false;
        QTest::newRow("the file a link") << "file link" << false;
        QTest::newRow("the managed copy of another package") << "other id" << true;
        QTest::newRow("directly in the library folder") << "flat" << false;
    }

    void deletionRemovesOnlyManagedCopies()
    {
        QFETCH(QString, shape);
        QFETCH(bool, removed);
        const QString outside = home->path(QStringLiteral("outside"));
        const QString userFile = writeShellZip(outside + QStringLiteral("/docs/report.zip"));
        QVERIFY(!userFile.isEmpty());
        const QString id = fileSha256Hex(userFile);
        const QString root = ddLibraryRoot();
        QVERIFY(QDir().mkpath(QFileInfo(root).absolutePath()));
        const auto copyTo = [&userFile](const QString& path) {
            return QDir().mkpath(QFileInfo(path).absolutePath()) && QFile::copy(userFile, path);
        };
        QString path = root + QLatin1Char('/') + id + QStringLiteral("/report.zip"); // the record's
        QString file = path;                                                             // the file behind it
        if (shape == QLatin1String("root link")) {
            file = outside + QLatin1Char('/') + id + QStringLiteral("/report.zip");
            QVERIFY(copyTo(file));
            QVERIFY(QFile::link(outside, root));
        } else if (shape == QLatin1String("folder link")) {
            QVERIFY(QDir().mkpath(root));
            QVERIFY(QFile::link(outside + QStringLiteral("/docs"), root + QLatin1Char('/') + id));
            file = userFile;
        } else if (shape == QLatin1String("file link")) {
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + id));
            QVERIFY(QFile::link(userFile, path));
            file = userFile;
        } else if (shape == QLatin1String("other id")) {
            file = path = root + QLatin1Char('/') + QString(64, QLatin1Char('e')) + QStringLiteral("/report.zip");
            QVERIFY(copyTo(path));
        } else if (shape == QLatin1String("flat")) {
            file = path = root + QStringLiteral("/report.zip");
            QVERIFY(copyTo(path));
        } else {
            QVERIFY(copyTo(path));
        }
        writeShellStoredLibrary({shellRecord(path, QStringLiteral("Report"))});
        const QStringList outsideBefore = QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        if (shape == QLatin1String("root link")) {
            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/new.zip")), ddSmallDevicePackage(0x30)));
            const QString refused = QStringLiteral("DD 保存失败：DD 库目录是符号链接，已拒绝写入：%1").arg(QDir::toNativeSeparators(root));
            QVERIFY2(shellHubStatus(window).startsWith(refused), qPrintable(shellHubStatus(window)));
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
        }
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        window.deleteDdPackage(id);
        QVERIFY(answerer.waitUntilAnswered());

        QVERIFY(window.ddLibraryPackages().isEmpty());
        QVERIFY(readShellStoredLibrary().records.isEmpty());
        QVERIFY(QFileInfo(userFile).isFile());
        QCOMPARE(QFileInfo::exists(file), !removed);
        QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
        QVERIFY(QFileInfo(root).exists());
        QCOMPARE(shellHubStatus(window),
                 removed ? QStringLiteral("已删除专用设备：Report")
                         : QStringLiteral("已移除专用设备：Report；外部 DD 文件不在受管库内，已保留：%1")
                               .arg(QDir::toNativeSeparators(path)));
    }

    // Older settings may hold any number of display names, while only the packages not identified
    // yet take one: the stored list keeps a few per such package, within a bound of characters,
    // the rest are dropped (no record is), and no store is blocked by them.
    void olderNamesAreBounded_data()
    {
        QTest::addColumn<int>("names");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<int>("kept");
        QTest::newRow("a few") << 3 << 10 << 3;
        QTest::newRow("more than the packages take") << 50 << 10 << 4;
        QTest::newRow("beyond the characters") << 4 << 100000 << 2;
        QTest::newRow("90 000 long names, 28 MB") << 90000 << 80 << 4;
    }

    void olderNamesAreBounded()
    {
        QFETCH(int, names);
        QFETCH(int, nameLength);
        QFETCH(int, kept);
        const QString older = writeShellZip(home->path(QStringLiteral("vendor/old.zip")));
        QByteArray ini = "[ddLibrary]\nmanagedZipPaths=" + older.toUtf8() + "\n";
        const QByteArray name = QString(nameLength, QChar(0x8BBE)).toUtf8();
        for (int i = 0; i < names; ++i)
            ini += "displayNames\\" + QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex() + "="
                   + name + "\n";
        QVERIFY(writeDdFixtureBytes(settingsFilePath(), ini));

        MainWindow window;
        QCOMPARE(window.unavailableDdLibraryPackages().size(), 1);
        const QByteArray stored = QSettings(settingsFilePath(), QSettings::IniFormat).value(QStringLiteral("ddLibrary/packagesV2")).toByteArray();
        const QJsonObject olderNames = QJsonDocument::fromJson(stored).object().value(QStringLiteral("olderDisplayNames")).toObject();
        QCOMPARE(olderNames.size(), kept);
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{unidentifiedDdPackageId(older)});

        window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/new.zip")), ddSmallDevicePackage(0x30)));
        QVERIFY2(shellHubStatus(window).startsWith(QStringLiteral("已添加专用设备：")), qPrintable(shellHubStatus(window)));
        QCOMPARE(readShellStoredLibrary().records.size(), 2);
        // Whatever the older file held, what is stored now stays far below the bounds of the file.
        QVERIFY(QFileInfo(settingsFilePath()).size() < 4 * 1024 * 1024);
    }

};

CORVANE_SHELL_TEST_MAIN(TestDdLibrarySafekeeping)
#include "test_dd_library_safekeeping.moc"
