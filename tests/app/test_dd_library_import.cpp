// Importing DD packages into the managed library: real zip archives written from fixture packages,
// the INI file in a private configuration folder, the managed copy in a private data folder.

#include "shell_test_case.h"

#include "dd_catalog.h"
#include "info_bar.h"
#include "modal_dialog_answerer.h"
#include "widget_lookup.h"

#include <QFileDialog>

#include <sys/inotify.h>
#include <unistd.h>

// Drives the import of a DD package through a real main window and compares everything it touches.
// A test writes an archive, passes it to loadDdPackageAsPage(), or picks it in the file dialog,
// and then reads the window's records and pages, the hub's status text, the INI file, the managed
// copy and the extraction cache. The SHA-256 of the archive ties these together, as record id,
// folder name, cache entry and, after "dd-", route key. The tests of failing imports check that
// what the attempt made is gone again and that what was there before stays. Order matters in
// several tests: a stored library is written before the window is built, while a settings file is
// spoiled after it.
class TestDdLibraryImport : public ShellTestCase
{
    Q_OBJECT

private slots:
    void importAddsPageCardStoreAndManagedCopy()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/Pressure Transmitter.zip")));
        QVERIFY(!zip.isEmpty());
        // Hashed from the user's archive before the import, so that the record, the folder and the
        // route key can be compared with a value the import did not supply.
        const QString id = fileSha256Hex(zip);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* hub = window.widget(QStringLiteral("dd-root"));
        // isVisibleTo(hub) tells whether the card would show if the hub were shown. Plain
        // isVisible() would be false whenever another page is in front, and would prove nothing
        // about the card.
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isVisibleTo(hub));

        window.loadDdPackageAsPage(zip);

        QCOMPARE(window.ddLibraryPackages().size(), 1);
        const DdLibraryRecord record = window.ddLibraryPackages().first();
        QCOMPARE(record.id, id);
        // SHA-256 has 32 bytes, hence 64 hex digits; the pattern also rejects capitals, which
        // would give a different folder name on a case-sensitive file system.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(record.id).hasMatch());
        // The managed copy keeps the archive's own file name, blank included, inside a folder
        // named by the identifier.
        const QString managed = QDir(ddLibraryRoot()).filePath(id + QStringLiteral("/Pressure Transmitter.zip"));
        QCOMPARE(record.managedPath, managed);
        QCOMPARE(fileSha256Hex(managed), id);
        QCOMPARE(record.archiveSize, QFileInfo(zip).size());
        QVERIFY(!record.displayName.isEmpty());
        QVERIFY(record.identitySummary.contains(QStringLiteral("Device Rev")));
        QCOMPARE(record.routeKey, QStringLiteral("dd-") + id);

        // The page is current, registered under the hub, named after the package.
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-") + id);
        QCOMPARE(window.currentInterface()->objectName(), QStringLiteral("dd-") + id);
        QCOMPARE(window.navigationPanel()->widget(QStringLiteral("dd-") + id)->parentRouteKey(), QStringLiteral("dd-root"));
        QCOMPARE(window.navigationPanel()->widget(QStringLiteral("dd-") + id)->text(), record.displayName);
        QCOMPARE(shellCenterTitle(window), record.displayName);
        QVERIFY(shellCard(window, id));
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isVisibleTo(hub));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已添加专用设备：%1").arg(record.displayName));
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Success);
        // A success message stays for 2600 ms; the refusals further down expect 5000 ms.
        QCOMPARE(FluentQt::InfoBar::history().last().durationMs, 2600);

        // The INI file's three keys.
        const ShellStoredLibrary stored = readShellStoredLibrary();
        QVERIFY(stored.hasMetadata);
        QCOMPARE(shellStoredIds(stored), QStringList{id});
        QCOMPARE(stored.records.first().managedPath, managed);
        QCOMPARE(stored.records.first().identitySummary, record.identitySummary);
        QCOMPARE(stored.paths, QStringList{managed});
        QCOMPARE(stored.names, (QMap<QString, QString>{{id, record.displayName}}));
        QSettings raw(settingsFilePath(), QSettings::IniFormat);
        // Checks the type as well as the content: in an INI file QSettings marks a byte array as
        // such, and a value stored as plain text would come back as a string.
        QCOMPARE(raw.value(QStringLiteral("ddLibrary/packagesV2")).userType(), QMetaType::QByteArray);

        // The page loads its workspace once shown.
        QTRY_VERIFY(window.currentInterface()->property("ddWorkspaceLoaded").toBool());
    }

    void sameArchiveTwiceOpensTheExistingPage()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("a/device.zip")));
        // Same bytes, but another folder, another name and a capital suffix. The identifier
        // depends on the content alone, so both archives are one package.
        const QString sameBytes = home->path(QStringLiteral("b/another name.ZIP"));
        // QFile::copy does not create the folder it copies into.
        QVERIFY(QDir().mkpath(home->path(QStringLiteral("b"))));
        QVERIFY(QFile::copy(zip, sameBytes));
        MainWindow window;
        window.loadDdPackageAsPage(zip);
        const DdLibraryRecord record = window.ddLibraryPackages().first();
        // Kept as raw bytes, so that any rewriting of the stored record by the second import, such
        // as a new name or path, would show.
        const QByteArray storedBefore = QSettings(settingsFilePath(), QSettings::IniFormat)
                                            .value(QStringLiteral("ddLibrary/packagesV2")).toByteArray();
        // Leaves the package's page first; otherwise the route key compared below would be right
        // even if the second import opened nothing.
        window.switchTo(QStringLiteral("home"));

        window.loadDdPackageAsPage(sameBytes);

        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.currentRouteKey(), record.routeKey);
        QCOMPARE(shellHubStatus(window), QStringLiteral("%1 已在专用设备中，已打开现有页面。").arg(record.displayName));
        QCOMPARE(QSettings(settingsFilePath(), QSettings::IniFormat).value(QStringLiteral("ddLibrary/packagesV2")).toByteArray(),
                 storedBefore);
        // The second name must not turn up as another file in the same package folder.
        QVERIFY(!QFile::exists(QDir(ddLibraryRoot()).filePath(record.id + QStringLiteral("/another name.ZIP"))));
    }

    void refusedArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing" << "DD 加载失败：压缩包不存在。";
        // A folder whose name ends in .zip exists, but it is not a file and gets the same message
        // as a missing path.
        QTest::newRow("folder") << "folder" << "DD 加载失败：压缩包不存在。";
        QTest::newRow("text file") << "txt" << "DD 加载失败：请选择 .zip 压缩包。";
        QTest::newRow("empty zip") << "empty" << "DD 加载失败：压缩包为空。";
        // A message that ends in the full-width colon is just the beginning of the status text;
        // the test then requires that some reason follows it.
        QTest::newRow("no DD files") << "no-dd" << "DD 校验失败：";
        QTest::newRow("not a zip") << "garbage" << "DD 校验失败：";
        QTest::newRow("an empty zip archive: an end record only")
            << "empty-zip"
            << "DD 校验失败：压缩包已解压，但未发现 .sym/.fm8/.fm6/.fms/.aot/.imp/.im8/symbols.txt/shapes.txt 文件";
        QTest::newRow("entries sharing one deflate stream")
            << "shared-stream" << "DD 校验失败：DD 压缩包中有条目的数据与其他条目或中央目录重叠，无法解压: ";
    }

    void refusedArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString path;
        if (kind == QLatin1String("missing")) {
            path = home->path(QStringLiteral("nothing.zip"));
        } else if (kind == QLatin1String("folder")) {
            path = home->path(QStringLiteral("folder.zip"));
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("txt")) {
            // The content is a proper zip archive, so the refusal can come from the suffix alone.
            path = writeShellZip(home->path(QStringLiteral("x.txt")));
        } else if (kind == QLatin1String("empty")) {
            path = home->path(QStringLiteral("empty.zip"));
            // A file of zero bytes, unlike the "empty-zip" row, whose file is a valid archive
            // without entries and so gets past the size check to the search for DD files.
            QVERIFY(writeDdFixtureBytes(path, QByteArray()));
        } else if (kind == QLatin1String("empty-zip")) {
            path = home->path(QStringLiteral("empty-archive.zip"));
            QVERIFY(writeEmptyZip(path));
        } else if (kind == QLatin1String("shared-stream")) {
            path = home->path(QStringLiteral("shared.zip"));
            QVERIFY(writeSharedStreamZip(path, 1675, 1 << 20));
        } else if (kind == QLatin1String("no-dd")) {
            DdFixturePackage notes;
            notes.add(QStringLiteral("docs/readme.txt"), "not a device description");
            path = writeShellZip(home->path(QStringLiteral("docs.zip")), notes);
        } else {
            path = home->path(QStringLiteral("garbage.zip"));
            // Begins with the signature of a zip entry, so neither the suffix nor the first four
            // bytes give it away; it has to fail when the archive is read.
            QVERIFY(writeDdFixtureBytes(path, QByteArrayLiteral("PK\x03\x04 this is no archive")));
        }
        QVERIFY(!path.isEmpty());
        MainWindow window;

        window.loadDdPackageAsPage(path);

        QVERIFY2(shellHubStatus(window).startsWith(message), qPrintable(shellHubStatus(window)));
        // For the bare prefixes the status must be longer than the prefix, so a refusal with an
        // empty reason fails the row.
        if (message.endsWith(QStringLiteral("：")))
            QVERIFY(shellHubStatus(window).size() > message.size());
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Error);
        QCOMPARE(FluentQt::InfoBar::history().last().durationMs, 5000);
        QCOMPARE(FluentQt::InfoBar::history().last().title, QStringLiteral("DD 设备管理"));
        QVERIFY(window.ddLibraryPackages().isEmpty());
        // A window without packages has four routes, so a fifth would mean that a page was added
        // for the refused archive.
        QCOMPARE(window.routeKeys().size(), 4);
        // Not merely without a record: a refusal must not create the INI file at all.
        QVERIFY(!QFile::exists(settingsFilePath()));
        // The library folder may exist after a refusal, but then it has to be empty.
        QVERIFY(!QFileInfo::exists(ddLibraryRoot()) || QDir(ddLibraryRoot()).isEmpty());
        QCOMPARE(shellCacheEntries(), QStringList());  // no private copy, no tree
    }

    // The import reads the user's archive once, into a private copy that is hashed, checked,
    // unpacked and then becomes the managed copy: the archive is opened once, and whatever happens
    // to it afterwards, the library keeps the bytes that were checked.
    void importOpensTheArchiveOnce()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        QVERIFY(!zip.isEmpty());
        // The hash has to be taken before the watch is set, because reading the archive here opens
        // it and would be counted.
        const QString id = fileSha256Hex(zip);
        // IN_NONBLOCK makes read() fail once no event is waiting, which ends the loop below; a
        // blocking descriptor would hang the test there.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(zip).constData(), IN_OPEN) >= 0);
        MainWindow window;

        window.loadDdPackageAsPage(zip);

        int opens = 0;
        // The event structures are read in place from this buffer, so it needs their alignment.
        alignas(struct inotify_event) char events[4096];
        // One read can return several events, and several reads may be needed. The outer loop
        // drains the queue, the inner one walks through a single buffer.
        for (ssize_t length; (length = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
                if (event->mask & IN_OPEN)
                    ++opens;
                // Events vary in length: a header, then len bytes of name. For a watch on the file
                // itself len is 0, so with a header of 16 bytes the events start at 0, 16, 32 and
                // so on.
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        ::close(watch);
        QCOMPARE(opens, 1);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        const QString managed = window.ddLibraryPackages().first().managedPath;
        QCOMPARE(fileSha256Hex(managed), id);
        // Asking for the size does not open the archive, and the watch is closed by now in any
        // case.
        QCOMPARE(window.ddLibraryPackages().first().archiveSize, QFileInfo(zip).size());
        // The extracted tree of the package, and no private copy left beside it.
        QCOMPARE(shellCacheEntries(), QStringList{id});
    }

    // Loads the same archive directly through DdCatalog to learn its reason, then expects the
    // window to show exactly that after its own prefix. The wording can change in the catalog
    // without touching this test.
    void zipWithoutDdFilesNamesTheReason()
    {
        DdFixturePackage notes;
        notes.add(QStringLiteral("docs/readme.txt"), "not a device description");
        const QString path = writeShellZip(home->path(QStringLiteral("docs.zip")), notes);
        DdCatalog catalog;
        QString loadError;
        const bool loaded = catalog.loadFromPath(path, &loadError);
        // A load that succeeds with no files and no error has no text to offer, so a fixed
        // sentence is expected then; in the other cases it is the catalog's own error.
        const QString reason = loaded && catalog.files().isEmpty() && loadError.isEmpty()
                                   ? QStringLiteral("压缩包中没有可读取的 DD 文件。")
                                   : loadError;
        MainWindow window;
        window.loadDdPackageAsPage(path);
        QCOMPARE(shellHubStatus(window), QStringLiteral("DD 校验失败：%1").arg(reason));
    }

    // A package that unpacks and then does not load is refused after its tree was published in the
    // extraction cache: the tree goes with the refusal, unless the same archive is a package of the
    // library already (whose page loads from that tree).
    void refusedArchiveLeavesNothingInTheCache_data()
    {
        QTest::addColumn<bool>("inLibrary");
        QTest::newRow("a new archive") << false;
        QTest::newRow("the archive of a package of the library") << true;
    }

    void refusedArchiveLeavesNothingInTheCache()
    {
        QFETCH(bool, inLibrary);
        // The package can be unpacked but not loaded, so its tree is already in the cache when the
        // import is refused. An archive that fails earlier would not test the clean-up.
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/broken.zip")), shellUnloadableDdPackage());
        const QString id = fileSha256Hex(zip);
        if (inLibrary)
            writeShellStoredLibrary({shellRecord(zip, QStringLiteral("Broken"))});
        MainWindow window;
        // Confirms that the window took the record from the INI file when it was built; without it
        // the second row would just repeat the first.
        QCOMPARE(window.ddLibraryPackages().size(), inLibrary ? 1 : 0);

        window.loadDdPackageAsPage(zip);

        QVERIFY2(shellHubStatus(window).startsWith(QStringLiteral("DD 校验失败：")), qPrintable(shellHubStatus(window)));
        QCOMPARE(window.ddLibraryPackages().size(), inLibrary ? 1 : 0);
        // With the package in the library its tree must still be in the cache, since its page
        // loads from there; for a new archive the cache must be empty.
        QCOMPARE(shellCacheEntries(), inLibrary ? QStringList{id} : QStringList{});
    }

    void capitalSuffixIsAccepted()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("X.ZIP")));
        MainWindow window;
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        // The suffix is accepted whatever its letter case, but the copy's name is not changed to
        // lower case.
        QCOMPARE(QFileInfo(window.ddLibraryPackages().first().managedPath).fileName(), QStringLiteral("X.ZIP"));
    }

    void nameComesFromTheArchiveWhenTheDdNamesNoInstrument_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("displayName");
        // The two leading blanks are trimmed, while the blanks inside the name and the version at
        // its end stay.
        QTest::newRow("plain") << "  Flow Meter v2.zip" << "Flow Meter v2";
        QTest::newRow("only the suffix") << ".zip" << "DD 设备";
    }

    void nameComesFromTheArchiveWhenTheDdNamesNoInstrument()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, displayName);
        // This package names no instrument, which is what makes the import fall back to the
        // archive's file name.
        const QString zip = writeShellZip(home->path(QStringLiteral("in/") + fileName), shellNamelessDdPackage());
        MainWindow window;
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.ddLibraryPackages().first().displayName, displayName);
    }

    // The store fails after the check unpacked the archive and the managed copy was made, and
    // nothing of the import stays: no record in memory, in the INI file or on disk, no page, no
    // card, no managed copy, no extracted tree. A settings file that became unreadable while the
    // program runs is not written at all. A folder in the INI file's place fails also for root.
    void storeFailureLeavesNothing_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("message");
        QTest::newRow("a folder in its place") << "folder" << "DD 加载失败：用户配置目录不可写：%1";
        QTest::newRow("garbage written meanwhile") << "garbage" << "DD 加载失败：用户配置文件格式错误。";
    }

    void storeFailureLeavesNothing()
    {
        QFETCH(QString, settings);
        QFETCH(QString, message);
        const QString zip = writeShellZip(home->path(QStringLiteral("device.zip")));
        const QString id = fileSha256Hex(zip);
        // The window is built while the settings are still in order. Spoiling them afterwards
        // makes the import fail at the store, its last step, and not at startup.
        MainWindow window;
        // Starts with a readable library entry, followed by 4096 bytes of 0xFF and a section
        // header that is never closed. Writing the file anew from what could be parsed would
        // change it, and the comparison at the end would notice.
        const QByteArray garbage = QByteArray("[ddLibrary]\nmanagedZipPaths=/kept.zip\n") + QByteArray(4096, '\xff')
                                   + QByteArray("\n[broken\n");
        if (settings == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(settingsFilePath()));
        else
            QVERIFY(writeDdFixtureBytes(settingsFilePath(), garbage));

        window.loadDdPackageAsPage(zip);

        // One of the two messages has a place for the settings path, the other has none; arg() is
        // called only where there is a %1 to fill.
        QCOMPARE(shellHubStatus(window), message.contains(QLatin1String("%1")) ? message.arg(settingsFilePath()) : message);
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Error);
        QVERIFY(window.ddLibraryPackages().isEmpty());
        QCOMPARE(window.routeKeys().size(), 4);
        QVERIFY(!window.navigationPanel()->widget(QStringLiteral("dd-") + id));
        QVERIFY(!shellCard(window, id));
        // The failed import must not have moved the user away from the start page.
        QCOMPARE(window.currentRouteKey(), QStringLiteral("home"));
        QVERIFY(!QFileInfo::exists(QDir(ddLibraryRoot()).filePath(id)));
        // The check had already unpacked the archive, so an empty cache shows that the tree was
        // removed again.
        QVERIFY(shellCacheEntries().isEmpty());
        if (settings == QLatin1String("folder")) {
            QVERIFY(QFileInfo(settingsFilePath()).isDir());
        } else {
            QFile file(settingsFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Byte for byte the same as before: a file that cannot be parsed is left alone, not
            // replaced by a fresh one.
            QCOMPARE(file.readAll(), garbage);
        }
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isVisibleTo(window.widget(QStringLiteral("dd-root"))));
    }

    // An identical managed copy already in place is reused, and a failed import keeps it.
    void reusedManagedCopySurvivesAFailedImport()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("device.zip")));
        const QString id = fileSha256Hex(zip);
        const QString managed = QDir(ddLibraryRoot()).filePath(id + QStringLiteral("/device.zip"));
        QVERIFY(QDir().mkpath(QFileInfo(managed).absolutePath()));
        // Puts the copy in place before the import, so the import finds it and does not write it.
        QVERIFY(QFile::copy(zip, managed));
        const QDateTime modified = QFileInfo(managed).lastModified();
        MainWindow window;
        // A folder where the INI file belongs makes the store fail after the managed copy was
        // found.
        QVERIFY(QDir().mkpath(settingsFilePath()));

        window.loadDdPackageAsPage(zip);

        QVERIFY(shellHubStatus(window).startsWith(QStringLiteral("DD 加载失败：")));
        // The clean-up after a failure may remove only what this import wrote itself; the copy was
        // there before and has to stay.
        QVERIFY(QFile::exists(managed));
        QCOMPARE(fileSha256Hex(managed), id);

        // With a writable INI file the same import reuses the copy without writing it.
        QVERIFY(QDir().rmdir(settingsFilePath()));
        // Gives the clock time to move on. Without the pause a rewritten file could carry the same
        // modification time as the old one, and the comparison below would miss it.
        QTest::qWait(20);
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.ddLibraryPackages().first().managedPath, managed);
        QCOMPARE(QFileInfo(managed).lastModified(), modified);
    }

    // A managed copy that is not the archive (a broken earlier copy) is replaced.
    void differentFileAtTheTargetIsReplaced()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("device.zip")));
        const QString id = fileSha256Hex(zip);
        const QString managed = QDir(ddLibraryRoot()).filePath(id + QStringLiteral("/device.zip"));
        // The path is right but the content is not, so finding a file there is no reason to reuse
        // it; its hash has to match.
        QVERIFY(writeDdFixtureBytes(managed, "half a copy"));
        MainWindow window;
        window.loadDdPackageAsPage(zip);
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        // The hash shows that the whole file was replaced, not merely that a file is there.
        QCOMPARE(fileSha256Hex(managed), id);
    }

    // No data folder can be made: "dd-library" is a file.
    void libraryFolderCannotBeCreated()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("device.zip")));
        const QString id = fileSha256Hex(zip);
        // With a file in the place of the library root, no package folder can be made below it.
        QVERIFY(writeDdFixtureBytes(ddLibraryRoot(), "in the way"));
        MainWindow window;
        window.loadDdPackageAsPage(zip);
        // The message names the package folder the import tried to make, not the root that blocks
        // it.
        QCOMPARE(shellHubStatus(window),
                 QStringLiteral("DD 保存失败：无法创建 DD 库目录: %1")
                     .arg(QDir::toNativeSeparators(QDir(ddLibraryRoot()).filePath(id))));
        QVERIFY(window.ddLibraryPackages().isEmpty());
        // The import stops at the managed copy, before the store, so no INI file appears.
        QVERIFY(!QFile::exists(settingsFilePath()));
        QVERIFY(shellCacheEntries().isEmpty()); // the tree the check unpacked went with the refusal
    }

    // The hub's button asks for the archive with the standard file dialog.
    void addButtonAsksForAnArchive()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("picked.zip")));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.switchTo(QStringLiteral("dd-root"));
        QAbstractButton* add =
            findChildWithText<QAbstractButton>(window.widget(QStringLiteral("dd-root")), QStringLiteral("添加 DD 压缩包"));
        QVERIFY(add);

        ModalDialogAnswerer answerer;
        // The answer is set up before the click, because a modal dialog can keep click() from
        // returning until something closes it. The first round inspects the dialog and then
        // cancels it.
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [](QWidget* dialog) {
                // A failing check inside the lambda returns from the lambda alone and not from the
                // test method, though QtTest still records the failure.
                QCOMPARE(dialog->windowTitle(), QStringLiteral("添加 DD 压缩包"));
                auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
                QVERIFY(fileDialog);
                QCOMPARE(fileDialog->nameFilters(),
                         (QStringList{QStringLiteral("DD Packages (*.zip)"), QStringLiteral("All Files (*)")}));
                QCOMPARE(fileDialog->fileMode(), QFileDialog::ExistingFile);
            },
            ModalDialogAnswerer::reject()));
        add->click();
        QVERIFY(answerer.waitUntilAnswered());
        // Cancelling the dialog must add nothing; this also makes sure that the package counted at
        // the end comes from the second round.
        QVERIFY(window.ddLibraryPackages().isEmpty());

        // The path is captured by value, as the lambda runs later, when the dialog is open.
        answerer.answer([zip](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            // The folder is set first, because the bare file name selected next is looked up in
            // the dialog's current folder.
            fileDialog->setDirectory(QFileInfo(zip).absolutePath());
            fileDialog->selectFile(QFileInfo(zip).fileName());
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        add->click();
        QVERIFY(answerer.waitUntilAnswered());
        // Polls while events are processed, so the import may finish after the dialog has closed.
        QTRY_COMPARE(window.ddLibraryPackages().size(), 1);
    }
};

CORVANE_SHELL_TEST_MAIN(TestDdLibraryImport)
#include "test_dd_library_import.moc"
