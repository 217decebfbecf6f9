// The DD library at start-up (the current stored form, the older forms and their migration, the
// re-checks of every stored package, and packages whose file is missing), and renaming and
// deleting packages from their hub cards. INI files are written by the tests into private
// configuration folders; dialogs are answered by the shared answerer.

#include "shell_test_case.h"

#include "dd_library_files.h"
#include "dd_library_settings.h"
#include "settings_file_fixtures.h"
#include "settings_file_rules.h"

#include "dd_device_page.h"
#include "info_bar.h"
#include "message_box.h"
#include "modal_dialog_answerer.h"

#include <sys/stat.h>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QAbstractButton* cardButton(MainWindow& window, const QString& cardName, const QString& accessibleName)
{
    auto* card = window.findChild<FluentQt::CardWidget*>(cardName);
    if (!card)
        return nullptr;
    for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == accessibleName)
            return button;
    }
    return nullptr;
}

} // namespace

class TestDdLibraryRestore : public ShellTestCase
{
    Q_OBJECT

private slots:
    // The current form comes back as stored, in order, and is not written again.
    void currentFormIsRestoredWithoutAStore()
    {
        const QString inside = QDir(ddLibraryRoot()).filePath(QStringLiteral("x/inside.zip"));
        QVERIFY(!writeShellZip(inside, ddSmallDevicePackage(0x06)).isEmpty());
        const QString outside = writeShellZip(home->path(QStringLiteral("vendor/outside.zip")), ddSmallDevicePackage(0x07));
        DdLibraryRecord first = shellRecord(outside, QStringLiteral("Outside"));
        first.identitySummary = QStringLiteral("厂商：A · 设备：B · Device Rev 1 · DD Rev 1");
        DdLibraryRecord second = shellRecord(inside, QStringLiteral("Inside"));
        second.id = second.id.toUpper(); // identifiers are kept in lower case
        writeShellStoredLibrary({first, second});
        const QByteArray before = fileBytes(settingsFilePath());

        MainWindow window;

        QCOMPARE(window.ddLibraryPackages().size(), 2);
        QCOMPARE(window.ddLibraryPackages().at(0).displayName, QStringLiteral("Outside"));
        QCOMPARE(window.ddLibraryPackages().at(0).identitySummary, first.identitySummary);
        QCOMPARE(window.ddLibraryPackages().at(1).id, second.id.toLower());
        QCOMPARE(window.ddLibraryPackages().at(1).routeKey, QStringLiteral("dd-") + second.id.toLower());
        QCOMPARE(shellNavigationTexts(window).mid(3, 2), (QStringList{QStringLiteral("Outside"), QStringLiteral("Inside")}));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 2 个专用设备；进入工作区时再加载完整 DD。"));
        QCOMPARE(fileBytes(settingsFilePath()), before);
        QCOMPARE(window.currentRouteKey(), QStringLiteral("home"));
    }

    // Stored packages are checked against their files before they get a page. One whose file
    // cannot be used now keeps its record and a card that says why (clicking it says so again),
    // through later stores, until the user deletes it; with its file as it was, it comes back.
    void storedPackagesAreCheckedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("size changed") << "size" << "文件大小已改变";
        QTest::newRow("suffix lost") << "suffix" << "不是 .zip 文件";
        QTest::newRow("empty file") << "empty" << "文件为空";
        QTest::newRow("a folder") << "folder" << "不是普通文件";
        QTest::newRow("a pipe") << "fifo" << "不是普通文件";
        QTest::newRow("a link to a device") << "device" << "不是普通文件";
        QTest::newRow("missing") << "missing" << "找不到文件";
    }

    void storedPackagesAreCheckedAgain()
    {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QString parked = home->path(QStringLiteral("parked.zip"));
        QVERIFY(QFile::copy(zip, parked));
        DdLibraryRecord record = shellRecord(zip, QStringLiteral("Device"));
        QVERIFY(QFile::remove(zip));
        if (change == QLatin1String("size")) {
            QVERIFY(writeDdFixtureBytes(zip, fileBytes(parked) + "more"));
        } else if (change == QLatin1String("suffix")) {
            record.managedPath = home->path(QStringLiteral("vendor/device.bin"));
            zip = record.managedPath;
            QVERIFY(QFile::copy(parked, zip));
        } else if (change == QLatin1String("empty")) {
            QVERIFY(writeDdFixtureBytes(zip, QByteArray()));
        } else if (change == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(zip));
        } else if (change == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(zip).constData(), 0600), 0);
        } else if (change == QLatin1String("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zip));
        }
        writeShellStoredLibrary({record});

        {
            MainWindow window;
            QVERIFY(window.ddLibraryPackages().isEmpty());
            QCOMPARE(window.unavailableDdLibraryPackages().size(), 1);
            QCOMPARE(window.unavailableDdLibraryPackages().first().id, record.id);
            QVERIFY2(window.unavailableDdPackageReason(record.id).startsWith(reason),
                     qPrintable(window.unavailableDdPackageReason(record.id)));
            QCOMPARE(shellHubStatus(window), QStringLiteral("没有可恢复的专用设备，1 个保存项不可用。"));
            QCOMPARE(FluentQt::InfoBar::history().size(), 1);
            QCOMPARE(FluentQt::InfoBar::history().first().level, FluentQt::InfoLevel::Error);
            QCOMPARE(window.routeKeys().size(), 4);
            auto* card = window.findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + record.id);
            QVERIFY(card);
            auto* details = card->findChild<QLabel*>(QStringLiteral("dd-details-") + record.id);
            QVERIFY(details && details->text().contains(reason));
            emit card->clicked();
            QVERIFY2(shellHubStatus(window).startsWith(QStringLiteral("无法打开“Device”：DD 压缩包不可用（") + reason),
                     qPrintable(shellHubStatus(window)));

            // A store (an import) keeps it.
            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/other.zip")), ddSmallDevicePackage(0x08)));
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            const ShellStoredLibrary stored = readShellStoredLibrary();
            QVERIFY(shellStoredIds(stored).contains(record.id));
            QCOMPARE(stored.names.value(record.id), QStringLiteral("Device"));
        }
        if (change == QLatin1String("suffix"))
            return; // its stored path names no zip archive, whatever lies there
        // Its own file back: it comes back as a package.
        QFile::remove(zip);
        QDir().rmdir(zip);
        QVERIFY(QFile::copy(parked, zip));
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 2);
        QVERIFY(window.unavailableDdLibraryPackages().isEmpty());
        QVERIFY(window.widget(QStringLiteral("dd-") + record.id));
    }

    // Start-up reads no archive: one whose bytes changed after the import (its size as stored)
    // gets its card and page like any other. Opening it is refused with the reason, nothing is
    // unpacked or loaded for it, and the library keeps it; with its own bytes back it opens.
    void changedArchiveIsRefusedWhenOpened_data()
    {
        QTest::addColumn<bool>("insideLibrary");
        QTest::newRow("outside the library") << false;
        QTest::newRow("inside the library") << true;
    }

    void changedArchiveIsRefusedWhenOpened()
    {
        QFETCH(bool, insideLibrary);
        const QString original = writeShellZip(home->path(QStringLiteral("original.zip")), ddSmallDevicePackage(0x07));
        const QString id = fileSha256Hex(original);
        const QString zip = insideLibrary ? QDir(ddLibraryRoot()).filePath(id + QStringLiteral("/device.zip"))
                                          : home->path(QStringLiteral("vendor/device.zip"));
        QVERIFY(!writeShellZip(zip, ddSmallDevicePackage(0x09)).isEmpty());
        const QString otherId = fileSha256Hex(zip);
        QVERIFY(otherId != id);
        DdLibraryRecord record = shellRecord(zip, QStringLiteral("Device"));
        record.id = id;
        writeShellStoredLibrary({record});

        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QVERIFY(shellCard(window, id));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。"));
        QVERIFY(FluentQt::InfoBar::history().isEmpty());
        QCOMPARE(shellCacheEntries(), QStringList());

        const QString route = QStringLiteral("dd-") + id;
        QWidget* page = window.widget(route);
        QVERIFY(page);
        window.switchTo(route);
        const QString refusal = QStringLiteral("DD 压缩包内容已改变，与导入时的 SHA-256 不一致，已拒绝加载: %1")
                                    .arg(QDir::toNativeSeparators(zip));
        QTRY_COMPARE(shellHubStatus(window), QStringLiteral("Device 加载失败：%1").arg(refusal));
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Error);
        QVERIFY(!page->findChild<DdDevicePage*>());
        QCOMPARE(page->property("ddWorkspaceLoaded").toBool(), false);
        bool refusalShown = false;
        for (QLabel* label : page->findChildren<QLabel*>())
            refusalShown = refusalShown || label->text() == refusal;
        QVERIFY(refusalShown);
        QCOMPARE(shellCacheEntries(), QStringList());
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{id});

        // Its own bytes back: the retry loads them, under its identifier.
        QVERIFY(QFile::remove(zip));
        QVERIFY(QFile::copy(original, zip));
        FluentQt::PushButton* retry = shellRetryButton(page);
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        retry->click();
        QTRY_VERIFY(page->property("ddWorkspaceLoaded").toBool());
        QCOMPARE(shellCacheEntries(), QStringList{id});
    }

    // A stored size of 0 (unknown) is taken from the file and stored.
    void unknownSizeIsLearntAndStored()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const DdLibraryRecord record = shellRecord(zip, QStringLiteral("Device"), 0);
        writeShellStoredLibrary({record});
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().first().archiveSize, QFileInfo(zip).size());
        QCOMPARE(readShellStoredLibrary().records.first().archiveSize, QFileInfo(zip).size());
        QCOMPARE(readShellStoredLibrary().paths, QStringList{zip});
    }

    // Not JSON, with the path list beside it: the packages come from the list, kept unread until
    // they are opened; the unreadable value and the missing file count as unusable, and the current
    // form is written. Opening the package gives it the name the older form kept by its id.
    void brokenJsonMigratesFromThePathList()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QString id = fileSha256Hex(zip);
        {
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("ddLibrary/packagesV2"), QByteArray("{not json"));
            settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"),
                              QStringList{zip, home->path(QStringLiteral("gone.zip"))});
            settings.setValue(QStringLiteral("ddLibrary/displayNames/") + id, QStringLiteral("  Named device "));
        }

        MainWindow window;

        const QString pending = unidentifiedDdPackageId(zip);
        const QString gone = unidentifiedDdPackageId(home->path(QStringLiteral("gone.zip")));
        QVERIFY(window.ddLibraryPackages().isEmpty());
        QCOMPARE(window.unavailableDdLibraryPackages().size(), 2);
        QCOMPARE(shellHubStatus(window),
                 QStringLiteral("没有可恢复的专用设备，2 个保存项不可用。 1 个旧版配置中的专用设备尚未校验，进入工作区时校验。"));
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), (QStringList{pending, gone}));

        window.openDdWorkspace(pending);

        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.ddLibraryPackages().first().id, id);
        QCOMPARE(window.ddLibraryPackages().first().displayName, QStringLiteral("Named device"));
        QVERIFY(pathIsInsideDirectory(window.ddLibraryPackages().first().managedPath, ddLibraryRoot()));
        const ShellStoredLibrary stored = readShellStoredLibrary();
        QCOMPARE(shellStoredIds(stored), (QStringList{gone, id}));
        QCOMPARE(stored.paths, (QStringList{home->path(QStringLiteral("gone.zip")), window.ddLibraryPackages().first().managedPath}));
        QCOMPARE(stored.names.value(id), QStringLiteral("Named device"));
    }

    // The names of the older form: a map stored as one value, overwritten by the group's keys;
    // an archive outside the library takes its name when it is opened, and with none the name an
    // import gives it.
    void migratedNames_data()
    {
        QTest::addColumn<bool>("mapValue");
        QTest::addColumn<bool>("groupKey");
        QTest::addColumn<QString>("name");
        QTest::newRow("map") << true << false << "From map";
        QTest::newRow("group wins") << true << true << "From group";
        QTest::newRow("none") << false << false << "";
    }

    void migratedNames()
    {
        QFETCH(bool, mapValue);
        QFETCH(bool, groupKey);
        QFETCH(QString, name);
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QString id = fileSha256Hex(zip);
        {
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), QStringList{zip});
            if (mapValue)
                settings.setValue(QStringLiteral("ddLibrary/displayNames"), QVariantMap{{id, QStringLiteral("From map")}});
            if (groupKey)
                settings.setValue(QStringLiteral("ddLibrary/displayNames/") + id, QStringLiteral("From group"));
        }
        MainWindow window;
        QVERIFY(window.ddLibraryPackages().isEmpty());
        QCOMPARE(shellHubStatus(window), QStringLiteral("1 个旧版配置中的专用设备尚未校验，进入工作区时校验。"));
        QVERIFY(readShellStoredLibrary().hasMetadata);
        {
            MainWindow later; // the names outlive a start
            later.openDdWorkspace(unidentifiedDdPackageId(zip));
            QCOMPARE(later.ddLibraryPackages().size(), 1);
            QCOMPARE(later.ddLibraryPackages().first().id, id);
            if (!name.isEmpty())
                QCOMPARE(later.ddLibraryPackages().first().displayName, name);
            else
                QVERIFY(later.ddLibraryPackages().first().displayName != QStringLiteral("From map"));
        }
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{id});
        QVERIFY(!fileBytes(settingsFilePath()).contains("olderDisplayNames"));
    }

    // Two stored paths with the same bytes are kept apart until opened; then they are one package:
    // the second, opened, goes and opens the first.
    void identicalPathsAreOnePackage()
    {
        const QString first = writeShellZip(home->path(QStringLiteral("a/device.zip")));
        const QString second = home->path(QStringLiteral("b/copy.zip"));
        QVERIFY(QDir().mkpath(home->path(QStringLiteral("b"))));
        QVERIFY(QFile::copy(first, second));
        {
            QSettings settings(settingsFilePath(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), QStringList{first, second});
        }
        MainWindow window;
        QCOMPARE(window.unavailableDdLibraryPackages().size(), 2);
        QCOMPARE(shellHubStatus(window), QStringLiteral("2 个旧版配置中的专用设备尚未校验，进入工作区时校验。"));
        window.openDdWorkspace(unidentifiedDdPackageId(first));
        window.openDdWorkspace(unidentifiedDdPackageId(second));
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QVERIFY(window.unavailableDdLibraryPackages().isEmpty());
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-") + fileSha256Hex(first));
        const ShellStoredLibrary stored = readShellStoredLibrary();
        QCOMPARE(shellStoredIds(stored), QStringList{fileSha256Hex(first)});
        QCOMPARE(stored.paths, QStringList{window.ddLibraryPackages().first().managedPath});
    }

    // No library keys in the current file; "corvane.ini" beside the program has them. The program
    // runs from a folder of its own, so the older file is that folder's.
    void legacyFileBesideTheProgram()
    {
        const QString program = copyShellTestProgram(home->path(QStringLiteral("program")));
        QVERIFY(!program.isEmpty());
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QString id = fileSha256Hex(zip);
        const QString legacy = home->path(QStringLiteral("program/corvane.ini"));
        {
            QSettings settings(legacy, QSettings::IniFormat);
            settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), QStringList{zip});
            settings.setValue(QStringLiteral("ddLibrary/displayNames/") + id, QStringLiteral("Legacy name"));
        }
        const QByteArray legacyBytes = fileBytes(legacy);

        const QJsonObject state = runShellTestProgram(program, *home);

        QCOMPARE(state.value(QStringLiteral("status")).toString(),
                 QStringLiteral("1 个旧版配置中的专用设备尚未校验，进入工作区时校验。"));
        const QString current = state.value(QStringLiteral("settings")).toString();
        QCOMPARE(current, settingsFilePath());
        QCOMPARE(shellStoredIds(readShellStoredLibrary(current)), QStringList{unidentifiedDdPackageId(zip)});
        QCOMPARE(fileBytes(legacy), legacyBytes);
        // Opened here, it takes the name the older file kept.
        MainWindow window;
        window.openDdWorkspace(unidentifiedDdPackageId(zip));
        QVERIFY(shellNavigationTexts(window).contains(QStringLiteral("Legacy name")));
        const ShellStoredLibrary stored = readShellStoredLibrary(current);
        QCOMPARE(shellStoredIds(stored), QStringList{id});
        QCOMPARE(stored.names.value(id), QStringLiteral("Legacy name"));
    }

    // The platform's default store is the last place with paths; a failed store of the migrated
    // library is said in the message (the INI file is a folder).
    void defaultStoreAndAFailedMigrationStore()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        {
            QSettings defaultStore;
            defaultStore.setValue(QStringLiteral("ddLibrary/managedZipPaths"), QStringList{zip});
        }
        QVERIFY(QDir().mkpath(settingsFilePath()));

        MainWindow window;

        QCOMPARE(window.unavailableDdLibraryPackages().size(), 1);
        QCOMPARE(window.unavailableDdLibraryPackages().first().displayName, QStringLiteral("device"));
        QCOMPARE(shellHubStatus(window),
                 QStringLiteral("1 个旧版配置中的专用设备尚未校验，进入工作区时校验。 元数据迁移失败：用户配置目录不可写：%1")
                     .arg(settingsFilePath()));
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Error);
    }

    // A stored package whose file is missing (an unmounted disk) is kept in the stored form through
    // later stores, counted as unusable at each start, and attached again once the file is back.
    void missingFileIsKeptUntilItIsBack()
    {
        const QString awayZip = writeShellZip(home->path(QStringLiteral("disk/away.zip")), ddSmallDevicePackage(0x06));
        const QString hereZip = writeShellZip(home->path(QStringLiteral("vendor/here.zip")), ddSmallDevicePackage(0x07));
        const DdLibraryRecord away = shellRecord(awayZip, QStringLiteral("Away"));
        const DdLibraryRecord here = shellRecord(hereZip, QStringLiteral("Here"));
        writeShellStoredLibrary({away, here});
        const QString parked = home->path(QStringLiteral("parked.zip"));
        QVERIFY(QFile::rename(awayZip, parked));

        {
            MainWindow window;
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            QCOMPARE(window.unavailableDdLibraryPackages().size(), 1);
            QCOMPARE(shellHubStatus(window),
                     QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。 1 个保存项不可用。"));
            auto* card = window.findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + away.id);
            QVERIFY(card);
            QVERIFY(!window.widget(QStringLiteral("dd-") + away.id));
            QVERIFY(window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isHidden());

            // A later store (an import) keeps it.
            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/third.zip")), ddSmallDevicePackage(0x08)));
            QCOMPARE(window.ddLibraryPackages().size(), 2);
            ShellStoredLibrary stored = readShellStoredLibrary();
            QVERIFY(shellStoredIds(stored).contains(away.id));
            QVERIFY(stored.paths.contains(awayZip));
            QCOMPARE(stored.names.value(away.id), QStringLiteral("Away"));
        }
        {
            MainWindow window; // still away: still counted, still kept
            QCOMPARE(window.ddLibraryPackages().size(), 2);
            QCOMPARE(shellHubStatus(window),
                     QStringLiteral("已从元数据恢复 2 个专用设备；进入工作区时再加载完整 DD。 1 个保存项不可用。"));
            QVERIFY(shellStoredIds(readShellStoredLibrary()).contains(away.id));
        }
        QVERIFY(QFile::rename(parked, awayZip));
        {
            MainWindow window; // back
            QCOMPARE(window.ddLibraryPackages().size(), 3);
            QVERIFY(window.unavailableDdLibraryPackages().isEmpty());
            QCOMPARE(window.ddLibraryPackages().first().id, away.id); // in its stored place
            QCOMPARE(window.ddLibraryPackages().first().displayName, QStringLiteral("Away"));
            QVERIFY(window.widget(QStringLiteral("dd-") + away.id));
            QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 3 个专用设备；进入工作区时再加载完整 DD。"));
        }
    }

    // The user can delete a package whose file is missing; importing its archive again brings it
    // back as an ordinary package.
    void missingPackageCanBeDeletedOrImportedAgain()
    {
        const QString zip = writeShellZip(home->path(QStringLiteral("disk/away.zip")));
        const DdLibraryRecord away = shellRecord(zip, QStringLiteral("Away"));
        writeShellStoredLibrary({away});
        const QString parked = home->path(QStringLiteral("parked/away.zip"));
        QVERIFY(QDir().mkpath(home->path(QStringLiteral("parked"))));
        QVERIFY(QFile::rename(zip, parked));
        {
            MainWindow window;
            QCOMPARE(shellHubStatus(window), QStringLiteral("没有可恢复的专用设备，1 个保存项不可用。"));
            window.loadDdPackageAsPage(parked);
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            QVERIFY(window.unavailableDdLibraryPackages().isEmpty());
            QTRY_VERIFY(!window.findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + away.id));
            const ShellStoredLibrary stored = readShellStoredLibrary();
            QCOMPARE(shellStoredIds(stored), QStringList{away.id});
            QVERIFY(pathIsInsideDirectory(stored.records.first().managedPath, ddLibraryRoot()));
        }
        writeShellStoredLibrary({away});
        {
            MainWindow window;
            ModalDialogAnswerer answerer;
            answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
            QAbstractButton* remove =
                cardButton(window, QStringLiteral("dd-unavailable-card-") + away.id, QStringLiteral("删除设备"));
            QVERIFY(remove);
            remove->click();
            QVERIFY(answerer.waitUntilAnswered());
            QVERIFY(window.unavailableDdLibraryPackages().isEmpty());
            QCOMPARE(shellHubStatus(window), QStringLiteral("已删除专用设备：Away"));
            QVERIFY(readShellStoredLibrary().records.isEmpty());
            QTRY_VERIFY(!window.findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + away.id));
            QVERIFY(window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isVisibleTo(window.widget(QStringLiteral("dd-root"))));
        }
        QVERIFY(QFile::exists(parked));
    }

    void renameBlankKeepsTheDialogOpen()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Old name"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FluentQt::InfoBar::clearHistory();

        // The dialog is checked first and always answered, so a failed check cannot leave it open.
        const auto errorLabel = [](QWidget* dialog) -> QLabel* {
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("设备名称不能为空"))
                    return label;
            }
            return nullptr;
        };
        bool openAfterBlank = false;
        bool errorShownAfterBlank = false;
        bool editMarkedAfterBlank = false;
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [&](QWidget* dialog) {
                auto* edit = dialog->findChild<FluentQt::LineEdit*>();
                QVERIFY(edit);
                QCOMPARE(edit->text(), QStringLiteral("Old name"));
                QCOMPARE(edit->selectedText(), QStringLiteral("Old name"));
                QCOMPARE(edit->placeholderText(), QStringLiteral("输入设备名称"));
                QVERIFY(edit->isClearButtonEnabled());
                QVERIFY(ModalDialogAnswerer::visibleText(dialog).contains(QStringLiteral("重命名专用设备")));
                QVERIFY(errorLabel(dialog));
                QVERIFY(errorLabel(dialog)->isHidden());
                QVERIFY(ModalDialogAnswerer::findButton(dialog, QStringLiteral("取消")));
                QVERIFY(static_cast<FluentQt::MessageBoxBase*>(dialog)->contentWidget()->minimumWidth() >= 380);
            },
            [&](QWidget* dialog) {
                auto* edit = dialog->findChild<FluentQt::LineEdit*>();
                edit->setText(QStringLiteral("   "));
                ModalDialogAnswerer::findButton(dialog, QStringLiteral("保存"))->click();
                openAfterBlank = dialog->isVisible();
                errorShownAfterBlank = errorLabel(dialog) && errorLabel(dialog)->isVisible();
                editMarkedAfterBlank = edit->isError();
                edit->setText(QStringLiteral("  New name "));
                ModalDialogAnswerer::findButton(dialog, QStringLiteral("保存"))->click();
            }));
        cardButton(window, QStringLiteral("dd-card-") + record.id, QStringLiteral("重命名设备"))->click();
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(openAfterBlank);
        QVERIFY(errorShownAfterBlank);
        QVERIFY(editMarkedAfterBlank);

        QCOMPARE(window.ddLibraryPackages().first().displayName, QStringLiteral("New name"));
        QCOMPARE(readShellStoredLibrary().names.value(record.id), QStringLiteral("New name"));
        QCOMPARE(readShellStoredLibrary().records.first().displayName, QStringLiteral("New name"));
        const QString route = QStringLiteral("dd-") + record.id;
        QCOMPARE(window.navigationPanel()->widget(route)->text(), QStringLiteral("New name"));
        QCOMPARE(window.widget(route)->windowTitle(), QStringLiteral("New name"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("dd-title-") + record.id)->text(), QStringLiteral("New name"));
        QVERIFY(shellCard(window, record.id)->property("ddSearchText").toString().startsWith(QStringLiteral("new name ")));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已将专用设备重命名为：New name"));
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Success);
        bool placeholderRenamed = false;
        for (QLabel* label : window.widget(route)->findChildren<QLabel*>())
            placeholderRenamed |= label->text() == QStringLiteral("准备加载 New name");
        QVERIFY(placeholderRenamed);

        // The centre title follows a rename of the current page.
        window.switchTo(route);
        answerer.answer(ModalDialogAnswerer::typeAndClick(QString(), QStringLiteral("Third"), QStringLiteral("保存")));
        QVERIFY(QMetaObject::invokeMethod(&window, [&] { window.renameDdPackage(record.id); }, Qt::QueuedConnection));
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_COMPARE(shellCenterTitle(window), QStringLiteral("Third"));
    }

    void renameThatChangesNothingWritesNothing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("same name") << "Device";
        QTest::newRow("same name with blanks") << "  Device  ";
        QTest::newRow("cancelled") << "";
    }

    void renameThatChangesNothingWritesNothing()
    {
        QFETCH(QString, answer);
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Device"));
        MainWindow window;
        const QString status = shellHubStatus(window);
        const QByteArray before = fileBytes(settingsFilePath());
        ModalDialogAnswerer answerer;
        answerer.answer(answer.isEmpty()
                            ? ModalDialogAnswerer::clickButton(QStringLiteral("取消"))
                            : ModalDialogAnswerer::typeAndClick(QString(), answer, QStringLiteral("保存")));
        window.renameDdPackage(record.id);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(fileBytes(settingsFilePath()), before);
        QCOMPARE(shellHubStatus(window), status);
        QCOMPARE(window.ddLibraryPackages().first().displayName, QStringLiteral("Device"));
    }

    void renameStoreFailureKeepsTheOldName()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Device"));
        MainWindow window;
        QVERIFY(QFile::remove(settingsFilePath()));
        QVERIFY(QDir().mkpath(settingsFilePath()));
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::typeAndClick(QString(), QStringLiteral("Other"), QStringLiteral("保存")));
        window.renameDdPackage(record.id);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(shellHubStatus(window),
                 QStringLiteral("重命名保存失败：用户配置目录不可写：%1").arg(settingsFilePath()));
        QCOMPARE(window.ddLibraryPackages().first().displayName, QStringLiteral("Device"));
        QCOMPARE(window.navigationPanel()->widget(QStringLiteral("dd-") + record.id)->text(), QStringLiteral("Device"));
    }

    // Deleting removes page, card, stored entry and the managed copy inside the library; a file
    // outside the library is kept.
    void deletePackage_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("message");
        QTest::newRow("inside the library") << "inside" << "已删除专用设备：Device";
        QTest::newRow("outside the library") << "outside" << "已移除专用设备：Device；外部 DD 文件不在受管库内，已保留：%1";
        QTest::newRow("beside the library, other letter case") << "case" << "已移除专用设备：Device；外部 DD 文件不在受管库内，已保留：%1";
    }

    void deletePackage()
    {
        QFETCH(QString, place);
        QFETCH(QString, message);
        const QString source = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QString id = fileSha256Hex(source);
        QString zip = source;
        if (place == QLatin1String("inside")) {
            zip = QDir(ddLibraryRoot()).filePath(id + QStringLiteral("/device.zip"));
        } else if (place == QLatin1String("case")) {
            // "DD-LIBRARY" beside "dd-library": another folder on a case-sensitive file system.
            QVERIFY(QDir().mkpath(ddLibraryRoot()));
            zip = QDir(QFileInfo(ddLibraryRoot()).absolutePath()).filePath(QStringLiteral("DD-LIBRARY/") + id + QStringLiteral("/device.zip"));
        }
        if (zip != source) {
            QVERIFY(QDir().mkpath(QFileInfo(zip).absolutePath()));
            QVERIFY(QFile::copy(source, zip));
        }
        writeShellStoredLibrary({shellRecord(zip, QStringLiteral("Device"))});
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        const QString route = QStringLiteral("dd-") + id;
        window.switchTo(route);
        QTRY_VERIFY(window.widget(route)->property("ddWorkspaceLoaded").toBool());
        QCOMPARE(shellCacheEntries(), QStringList{id}); // the page loaded from its extracted tree

        // Cancel first: nothing changes.
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("取消")));
        cardButton(window, QStringLiteral("dd-card-") + id, QStringLiteral("删除设备"))->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(window.ddLibraryPackages().size(), 1);

        answerer.answer(ModalDialogAnswerer::inspectThen(
            [](QWidget* dialog) {
                const QString text = ModalDialogAnswerer::visibleText(dialog);
                QVERIFY(text.contains(QStringLiteral("删除专用设备")));
                QVERIFY(text.contains(QStringLiteral("确定删除“Device”吗？\n\n设备页面、程序配置和程序管理的 DD 压缩包副本将被删除；"
                                                     "您原始导入的压缩包不受影响。")));
            },
            ModalDialogAnswerer::clickButton(QStringLiteral("删除"))));
        cardButton(window, QStringLiteral("dd-card-") + id, QStringLiteral("删除设备"))->click();
        QVERIFY(answerer.waitUntilAnswered());

        QVERIFY(window.ddLibraryPackages().isEmpty());
        QVERIFY(!window.widget(route));
        QVERIFY(!window.navigationPanel()->widget(route));
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-root"));
        QTRY_VERIFY(!shellCard(window, id));
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isVisible());
        QVERIFY(readShellStoredLibrary().records.isEmpty());
        QVERIFY(readShellStoredLibrary().names.isEmpty());
        QCOMPARE(shellHubStatus(window), message.contains(QLatin1String("%1")) ? message.arg(QDir::toNativeSeparators(zip))
                                                                                 : message);
        if (place == QLatin1String("inside")) {
            QVERIFY(!QFile::exists(zip));
            QVERIFY(!QFileInfo::exists(QFileInfo(zip).absolutePath()));
        } else {
            QCOMPARE(fileSha256Hex(zip), id);
        }
        QVERIFY(QFile::exists(source));
        QVERIFY(shellCacheEntries().isEmpty()); // the extracted tree is derived data: it goes too
    }

    // Two stored packages name one managed file (the same path, or another path to it through a
    // link inside the library): deleting one keeps the file and the extracted tree that the other
    // still uses; deleting the other then removes the file.
    void sharedManagedFileIsKept_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the same path") << false;
        QTest::newRow("another path through a link") << true;
    }

    void sharedManagedFileIsKept()
    {
        QFETCH(bool, throughLink);
        const QString source = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        DdLibraryRecord first = shellRecord(source, QStringLiteral("First"));
        first.managedPath = QDir(ddLibraryRoot()).filePath(first.id + QStringLiteral("/device.zip"));
        QVERIFY(QDir().mkpath(QFileInfo(first.managedPath).absolutePath()));
        QVERIFY(QFile::copy(source, first.managedPath));
        DdLibraryRecord second = first;
        second.id = QString(64, QLatin1Char('e'));
        second.displayName = QStringLiteral("Second");
        if (throughLink) {
            QVERIFY(QFile::link(QFileInfo(first.managedPath).absolutePath(), QDir(ddLibraryRoot()).filePath(QStringLiteral("alias"))));
            second.managedPath = QDir(ddLibraryRoot()).filePath(QStringLiteral("alias/device.zip"));
        }
        writeShellStoredLibrary({first, second});
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.switchTo(QStringLiteral("dd-") + first.id);
        QTRY_VERIFY(window.widget(QStringLiteral("dd-") + first.id)->property("ddWorkspaceLoaded").toBool());

        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        window.deleteDdPackage(first.id);
        QVERIFY(answerer.waitUntilAnswered());

        QCOMPARE(shellHubStatus(window), QStringLiteral("已移除专用设备：First；受管 DD 副本仍被“Second”使用，已保留。"));
        QCOMPARE(fileSha256Hex(first.managedPath), first.id);
        QCOMPARE(shellCacheEntries(), QStringList{first.id});
        QCOMPARE(shellStoredIds(readShellStoredLibrary()), QStringList{second.id});

        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        window.deleteDdPackage(second.id);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(shellHubStatus(window), QStringLiteral("已删除专用设备：Second"));
        QVERIFY(!QFileInfo::exists(first.managedPath));
    }

    // Deleting a stored package never removes anything outside the library, even where a folder
    // inside the library is a link to a folder outside it.
    void deleteNeverReachesOutThroughALink_data()
    {
        QTest::addColumn<QString>("managed");   // below the library root
        QTest::addColumn<QString>("link");      // a link below the library root to home/outside
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QString>("message");
        QTest::newRow("link above the package folder, file missing")
            << "linked/empty/device.zip" << "linked" << false << "已删除专用设备：Device";
        QTest::newRow("the package folder is a link, file missing")
            << "%1/device.zip" << "%1" << false << "已删除专用设备：Device";
        QTest::newRow("link above the package folder, file there")
            << "linked/empty/device.zip" << "linked" << true
            << "已移除专用设备：Device；外部 DD 文件不在受管库内，已保留：%2";
    }

    void deleteNeverReachesOutThroughALink()
    {
        QFETCH(QString, managed);
        QFETCH(QString, link);
        QFETCH(bool, fileThere);
        QFETCH(QString, message);
        const QString source = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QString id = fileSha256Hex(source);
        const QString outside = home->path(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(QDir(outside).filePath(QStringLiteral("empty"))));
        QVERIFY(QDir().mkpath(ddLibraryRoot()));
        const QString linkPath = QDir(ddLibraryRoot()).filePath(QString(link).replace(QLatin1String("%1"), id));
        QVERIFY(QFile::link(link == QLatin1String("%1") ? QDir(outside).filePath(QStringLiteral("empty")) : outside, linkPath));
        DdLibraryRecord record = shellRecord(source, QStringLiteral("Device"));
        record.managedPath = QDir(ddLibraryRoot()).filePath(QString(managed).replace(QLatin1String("%1"), id));
        if (fileThere)
            QVERIFY(QFile::copy(source, record.managedPath));
        writeShellStoredLibrary({record});
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size() + window.unavailableDdLibraryPackages().size(), 1);

        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        window.deleteDdPackage(id);
        QVERIFY(answerer.waitUntilAnswered());

        QCOMPARE(shellHubStatus(window), message.replace(QLatin1String("%2"), QDir::toNativeSeparators(record.managedPath)));
        QVERIFY(readShellStoredLibrary().records.isEmpty());
        QVERIFY(QFileInfo(QDir(outside).filePath(QStringLiteral("empty"))).isDir());
        QCOMPARE(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("empty/device.zip"))), fileThere);
        QVERIFY(QFileInfo(linkPath).isSymLink());
    }

    // At start the extraction cache keeps the trees of the library's packages (a package whose file
    // is missing included) and an extraction under way, and loses every other tree; what is not the
    // cache's stays, and a link named like a tree goes as a link, its target kept.
    void startUpPrunesTheCache()
    {
        const QString hereZip = writeShellZip(home->path(QStringLiteral("vendor/here.zip")), ddSmallDevicePackage(0x06));
        const QString awayZip = writeShellZip(home->path(QStringLiteral("disk/away.zip")), ddSmallDevicePackage(0x07));
        const DdLibraryRecord here = shellRecord(hereZip, QStringLiteral("Here"));
        const DdLibraryRecord away = shellRecord(awayZip, QStringLiteral("Away"));
        writeShellStoredLibrary({here, away});
        QVERIFY(QFile::remove(awayZip));
        const QString unused = QString(64, QLatin1Char('c'));
        const QString linked = QString(64, QLatin1Char('d'));
        const QString staging = unused + QStringLiteral(".staging-0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
        const QString outside = home->path(QStringLiteral("outside/keep.txt"));
        QVERIFY(writeDdFixtureBytes(outside, "kept"));
        QVERIFY(prepareDdExtractionCacheRoot(nullptr)); // a root the program made, with its mark
        const QDir cache(ddExtractionCacheRoot());
        for (const QString& name : {here.id, away.id, unused, staging, QStringLiteral("notes")})
            QVERIFY(writeDdFixtureBytes(cache.filePath(name + QStringLiteral("/dev/0601.sym")), "x"));
        QVERIFY(QFile::link(QFileInfo(outside).absolutePath(), cache.filePath(linked)));

        QStringList kept{here.id, away.id, staging, QStringLiteral("notes")};
        std::sort(kept.begin(), kept.end());

        MainWindow window;

        QCOMPARE(shellCacheEntries(), kept);
        QVERIFY(QFileInfo::exists(outside));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。 1 个保存项不可用。"));
    }

    // A settings file that cannot be read is moved aside whole at start; the program goes on with a
    // fresh file, in which an import is stored and found again at the next start.
    void unreadableSettingsFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QByteArray garbage(64 * 1024, '\0');
        quint32 state = 12345;
        for (char& byte : garbage) {
            state = state * 1103515245u + 12345u;
            byte = char(state >> 24);
        }
        const QByteArray good = QByteArray("[updates]\ncheckOnStartup=false\n[ddLibrary]\nmanagedZipPaths=/vendor/a.zip\n");
        QByteArray text;
        while (text.size() <= 10 * 1024 * 1024)
            text += "a line of text without any value in it\n";
        // What a settings object reads of the file goes to the fresh one: all of it for a file whose
        // faults are those of its format, the library's keys of any other; `carried` is a key
        // that the fresh file holds then (empty: none is known to be read).
        QTest::addColumn<QString>("carried");
        // Whether the older path "/vendor/a.zip" came with it: kept, its file missing.
        QTest::addColumn<bool>("olderPathKept");
        QTest::newRow("binary garbage") << garbage << "格式错误" << "" << false;
        QTest::newRow("good entries and garbage") << good + garbage << "格式错误" << "updates/checkOnStartup" << true;
        QTest::newRow("10 MB of text") << text << "超过 131072 行" << "" << false;
        QTest::newRow("over 32 MiB") << QByteArray(kMaxSettingsFileBytes + 1, 'x') << "大于 32 MiB" << "" << false;
        QTest::newRow("a value nested 30 000 deep")
            << good + "x=" + settingsVariantValue(settingsSerializedNestedLists(30000)) + "\n" << "含有嵌套的 @Variant 值"
            << "ddLibrary/managedZipPaths" << true;
        QTest::newRow("a date") << good + "x=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x80\\x1\\0\\0\\0\\0\\x1)\n"
                                << "含有不支持的 @DateTime 值" << "ddLibrary/managedZipPaths" << true;
    }

    void unreadableSettingsFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QFETCH(QString, carried);
        QFETCH(bool, olderPathKept);
        QVERIFY(writeDdFixtureBytes(settingsFilePath(), content));
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        {
            MainWindow window;
            const QStringList aside = folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::Files);
            QCOMPARE(aside.size(), 1);
            const QString moved = folder.filePath(aside.first());
            QFile file(moved);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == content);
            const QString notice = QStringLiteral("用户配置文件不可用（%1），已移至：%2；程序改用新的配置文件。")
                                       .arg(reason, QDir::toNativeSeparators(moved));
            const QString carriedNotice = notice + QStringLiteral("其中可读取的设置已转入新文件。");
            if (carried.isEmpty()) {
                QVERIFY2(shellHubStatus(window) == notice || shellHubStatus(window) == carriedNotice,
                         qPrintable(shellHubStatus(window)));
            } else {
                QCOMPARE(shellHubStatus(window), carriedNotice);
                QVERIFY(QSettings(settingsFilePath(), QSettings::IniFormat).contains(carried));
            }
            QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Error);
            QVERIFY(window.ddLibraryPackages().isEmpty());

            window.loadDdPackageAsPage(zip);
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            QVERIFY2(shellHubStatus(window).startsWith(QStringLiteral("已添加专用设备：")), qPrintable(shellHubStatus(window)));
        }
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.ddLibraryPackages().first().id, fileSha256Hex(zip));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。")
                                             + (olderPathKept ? QStringLiteral(" 1 个保存项不可用。") : QString()));
        QCOMPARE(window.unavailableDdLibraryPackages().size(), olderPathKept ? 1 : 0);
        QCOMPARE(folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::Files).size(), 1);
    }

    // An older settings file that holds a value no settings object may decode is not read for the
    // migration, and stays as it is: beside the program, and in the platform's default store. The
    // program runs from a folder of its own.
    void olderSettingsWithAnUnreadableValueAreNotRead_data()
    {
        QTest::addColumn<QString>("older");
        QTest::newRow("beside the program") << "program/corvane.ini";
        QTest::newRow("the default store") << "config/Wendrel/Corvane.ini";
    }

    void olderSettingsWithAnUnreadableValueAreNotRead()
    {
        QFETCH(QString, older);
        const QString program = copyShellTestProgram(home->path(QStringLiteral("program")));
        QVERIFY(!program.isEmpty());
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device.zip")));
        const QByteArray content = "[ddLibrary]\nmanagedZipPaths=" + zip.toUtf8() + "\nx="
                                   + settingsVariantValue(settingsSerializedNestedLists(30000)) + "\n";
        QVERIFY(writeDdFixtureBytes(home->path(older), content));

        const QJsonObject state = runShellTestProgram(program, *home);

        QCOMPARE(state.value(QStringLiteral("routes")).toArray().size(), 4);
        QVERIFY(fileBytes(home->path(older)) == content);
        QVERIFY(QFileInfo(home->path(older)).absoluteDir().entryList({QStringLiteral("*.corrupt-*")}).isEmpty());
        QVERIFY(!readShellStoredLibrary(state.value(QStringLiteral("settings")).toString()).hasMetadata);
    }

    // A store whose result the next start would refuse is not written, though the file as it was
    // is within the bounds: here the settings object writes other keys back on more lines than it
    // read them from. The import says why, the file stays as it was, and the next start has the
    // library.
    void storeThatTheNextStartWouldRefuseIsNotWritten()
    {
        const QByteArray other = settingsGroupsGrowingOnRewrite(44000);
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Device"));
        QVERIFY(writeDdFixtureBytes(settingsFilePath(), fileBytes(settingsFilePath()) + other));
        const QByteArray before = fileBytes(settingsFilePath());
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        {
            MainWindow window;
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/second.zip")), ddSmallDevicePackage(0x07)));
            QCOMPARE(shellHubStatus(window),
                     QStringLiteral("DD 加载失败：DD 库过大：保存后用户配置文件将超过上限（32 MiB、131072 行），未保存。"));
            QCOMPARE(window.ddLibraryPackages().size(), 1);
            QVERIFY(fileBytes(settingsFilePath()) == before);
        }
        MainWindow window;
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QCOMPARE(window.ddLibraryPackages().first().id, record.id);
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。"));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("corvane.ini")});
        QVERIFY(fileBytes(settingsFilePath()) == before);
    }

    // A library as the program stores it is read back whole at the next start, however large the
    // settings file it takes (here, with long identity summaries, a few megabytes for 40 packages:
    // the figure of thousands of packages); nothing is set aside and every extracted tree stays.
    void largeStoredLibraryComesBackWhole()
    {
        QVERIFY(prepareDdExtractionCacheRoot(nullptr));
        QList<DdLibraryRecord> records;
        for (int i = 0; i < 40; ++i) {
            const QString zip = writeShellZip(home->path(QStringLiteral("vendor/device %1.zip").arg(i)),
                                              ddSmallDevicePackage(quint16(0x100 + i)));
            DdLibraryRecord record = shellRecord(zip, QStringLiteral("设备 %1").arg(i));
            bool wrote = false;
            QString error;
            QVERIFY2(copyIntoDdLibrary(zip, ddLibraryRoot(), record.id, &record.managedPath, &wrote, &error),
                     qPrintable(error));
            record.identitySummary = QStringLiteral("厂商：测试 · 设备：压力变送器 %1 · ").arg(i).repeated(1000).trimmed();
            records.append(record);
            QVERIFY(writeDdFixtureBytes(QDir(ddExtractionCacheRoot()).filePath(record.id + QStringLiteral("/dev/0101.sym")), "x"));
        }
        QString error;
        QVERIFY2(storeDdLibrary(settingsFilePath(), records, &error), qPrintable(error));
        QVERIFY(QFileInfo(settingsFilePath()).size() > 4 * 1024 * 1024);

        MainWindow window;

        QCOMPARE(window.ddLibraryPackages().size(), records.size());
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(window.ddLibraryPackages().at(i).id, records.at(i).id);
            QCOMPARE(window.ddLibraryPackages().at(i).identitySummary, records.at(i).identitySummary);
        }
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 40 个专用设备；进入工作区时再加载完整 DD。"));
        const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
        QVERIFY(folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::Files).isEmpty());
        QCOMPARE(shellCacheEntries().size(), records.size());
    }

    // A store whose file the next start would not read is refused, and the file stays as it was;
    // so is a store into a file that is beyond the bounds already.
    void storeBeyondTheBoundsIsRefused()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Device"));
        const QByteArray before = fileBytes(settingsFilePath());
        DdLibraryRecord large = record;
        large.identitySummary = QString(3 * 1024 * 1024, QChar(0x5382)); // 9 MiB of UTF-8, escaped four times
        QString error;
        QVERIFY(!storeDdLibrary(settingsFilePath(), {large}, &error));
        QCOMPARE(error, QStringLiteral("DD 库过大：保存后用户配置文件将超过上限（32 MiB、131072 行），未保存。"));
        QCOMPARE(fileBytes(settingsFilePath()), before);

        QVERIFY(writeDdFixtureBytes(settingsFilePath(), QByteArray(kMaxSettingsFileLines + 1, '\n')));
        QVERIFY(!storeDdLibrary(settingsFilePath(), {record}, &error));
        QCOMPARE(error, QStringLiteral("用户配置文件不可用（超过 131072 行），未写入。"));
        QCOMPARE(fileBytes(settingsFilePath()), QByteArray(kMaxSettingsFileLines + 1, '\n'));
    }

    void deleteStoreFailureKeepsEverything()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/device.zip"), QStringLiteral("Device"));
        MainWindow window;
        QVERIFY(QFile::remove(settingsFilePath()));
        QVERIFY(QDir().mkpath(settingsFilePath()));
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        window.deleteDdPackage(record.id);
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(shellHubStatus(window), QStringLiteral("删除失败：用户配置目录不可写：%1").arg(settingsFilePath()));
        QCOMPARE(window.ddLibraryPackages().size(), 1);
        QVERIFY(window.widget(QStringLiteral("dd-") + record.id));
        QVERIFY(shellCard(window, record.id));
        QVERIFY(QFile::exists(record.managedPath));
    }

};

CORVANE_SHELL_TEST_MAIN(TestDdLibraryRestore)
#include "test_dd_library_restore.moc"
