// What the library keeps without being able to use it yet, at start-up as the program runs it:
// stored entries that do not decode or repeat an id (a card each, carried by every store, deleted
// one at a time), and the archives that older settings named outside the library folder (kept
// unread, with a card, until opening one identifies it). A watch on the archives shows that start-up opens none of them.
// INI files, archives and links are made by the tests in private homes.

#include "shell_test_case.h"

#include "dd_library_files.h"
#include "dd_library_settings.h"

#include "info_bar.h"
#include "modal_dialog_answerer.h"

#include <QCryptographicHash>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the opens of files (whoever opens them) from its construction on: a file that start-up
// only looks at (its kind and size) is never opened.
class FileOpenWatch
{
public:
    explicit FileOpenWatch(const QStringList& paths)
        : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& path : paths)
            watched += fd >= 0 && inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0 ? 1 : 0;
    }
    ~FileOpenWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    int watchedFiles() const { return watched; }

    int opens()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd, buffer, sizeof buffer);
            if (length <= 0)
                return counted;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                counted += (event->mask & IN_OPEN) ? 1 : 0;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }

private:
    int fd = -1;
    int watched = 0;
    int counted = 0;
};

QByteArray storedMetadata()
{
    return QSettings(settingsFilePath(), QSettings::IniFormat).value(QStringLiteral("ddLibrary/packagesV2")).toByteArray();
}

void writeStoredMetadata(const QByteArray& metadata)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ddLibrary/packagesV2"), metadata);
}

QByteArray compactJson(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
}

QString entryKey(const QByteArray& entry)
{
    return QStringLiteral("entry-") + QString::fromLatin1(QCryptographicHash::hash(entry, QCryptographicHash::Sha256).toHex());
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

QStringList ids(const QList<DdLibraryRecord>& records)
{
    QStringList list;
    for (const DdLibraryRecord& record : records)
        list.append(record.id);
    return list;
}

// The older form of the library in the INI file: a path list.
void writeOlderPaths(const QStringList& paths)
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), paths);
}

} // namespace

class TestDdLibraryKeptEntries : public ShellTestCase
{
    Q_OBJECT

private slots:
    // A stored entry that does not decode has a card that says why, whose opening is refused;
    // later stores (an import, a rename) and starts keep it as it is, and deleting its card
    // removes exactly that entry from the stored list.
    void undecodableEntryHasACardUntilDeleted_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("path");
        const QByteArray id(64, 'c');
        QTest::newRow("damaged id") << QByteArray("{\"archiveSize\":10,\"displayName\":\"Damaged\",\"id\":\"" + id.left(63)
                                                 + "g\",\"identitySummary\":\"\",\"managedPath\":\"/vendor/damaged.zip\"}")
                                    << "Damaged" << "保存项无法解读（标识无效）" << "/vendor/damaged.zip";
        QTest::newRow("blank path") << QByteArray("{\"displayName\":\"No path\",\"id\":\"" + id + "\",\"managedPath\":\"  \"}")
                                    << "No path" << "保存项无法解读（未记录压缩包路径）" << "";
        QTest::newRow("not an object") << QByteArray("[42]") << "无法解读的保存项" << "保存项无法解读（不是 JSON 对象）" << "";
        QTest::newRow("no name") << QByteArray("{\"id\":7,\"managedPath\":\"/vendor/x.zip\"}") << "无法解读的保存项"
                                 << "保存项无法解读（标识无效）" << "/vendor/x.zip";
    }

    void undecodableEntryHasACardUntilDeleted()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        QFETCH(QString, path);
        const DdLibraryRecord kept = storeOnePackage(QStringLiteral("vendor/kept.zip"), QStringLiteral("Kept"));
        // The entry as the list holds it: "[42]" stands for the value 42 itself.
        const QByteArray value = entry.startsWith('[') ? entry.mid(1, entry.size() - 2) : entry;
        const QByteArray other = "{\"id\":\"other\",\"managedPath\":\"/vendor/other.zip\"}";
        QByteArray metadata = storedMetadata();
        const int end = metadata.indexOf("],\"schemaVersion\"");
        QVERIFY(end > 0);
        metadata.insert(end, "," + value + "," + other);
        writeStoredMetadata(metadata);
        const QString key = entryKey(compactJson(entry));
        const QString cardName = QStringLiteral("dd-unavailable-card-") + key;

        {
            MainWindow window;
            QCOMPARE(ids(window.ddLibraryPackages()), QStringList{kept.id});
            QCOMPARE(window.undecodableDdLibraryEntries(), (QList<QByteArray>{compactJson(entry), compactJson(other)}));
            QCOMPARE(shellHubStatus(window),
                     QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。 2 个保存项不可用。"));
            auto* card = window.findChild<FluentQt::CardWidget*>(cardName);
            QVERIFY(card);
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key.mid(6)).hasMatch());
            QCOMPARE(window.findChild<QLabel*>(QStringLiteral("dd-title-") + key)->text(), title);
            QCOMPARE(window.findChild<QLabel*>(QStringLiteral("dd-details-") + key)->text(),
                     QStringLiteral("DD 压缩包不可用：%1，每次启动时会重新查看。\n包：%2").arg(reason, path));
            QMetaObject::invokeMethod(card, "clicked");
            QCOMPARE(shellHubStatus(window),
                     QStringLiteral("无法打开“%1”：DD 压缩包不可用（%2）：%3").arg(title, reason, path));

            // An import and a rename store the library: the entry stays, once, as it was.
            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/new.zip")), ddSmallDevicePackage(0x09)));
            QCOMPARE(window.ddLibraryPackages().size(), 2);
            ModalDialogAnswerer answerer;
            answerer.answer(ModalDialogAnswerer::typeAndClick(QString(), QStringLiteral("Renamed"), QStringLiteral("保存")));
            window.renameDdPackage(kept.id);
            QVERIFY(answerer.waitUntilAnswered());
            QCOMPARE(readShellStoredLibrary().names.value(kept.id), QStringLiteral("Renamed"));
            QCOMPARE(undecodableDdLibraryEntries(storedMetadata()), (QList<QByteArray>{compactJson(entry), compactJson(other)}));
        }
        const QList<DdLibraryRecord> records = readShellStoredLibrary().records;
        QCOMPARE(records.size(), 2);
        MainWindow window;
        QVERIFY(window.findChild<FluentQt::CardWidget*>(cardName));
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        QAbstractButton* remove = cardButton(window, cardName, QStringLiteral("删除设备"));
        QVERIFY(remove);
        remove->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(shellHubStatus(window), QStringLiteral("已删除无法解读的保存项。"));
        QTRY_VERIFY(!window.findChild<FluentQt::CardWidget*>(cardName));
        QCOMPARE(window.undecodableDdLibraryEntries(), QList<QByteArray>{compactJson(other)});
        // Exactly that entry went: the records and the other entry are as they were.
        QCOMPARE(storedMetadata(), serializeDdLibraryMetadata(records, storedMetadata()));
        QCOMPARE(undecodableDdLibraryEntries(storedMetadata()), QList<QByteArray>{compactJson(other)});
        QCOMPARE(ids(readShellStoredLibrary().records), ids(records));
        QVERIFY(QFileInfo(kept.managedPath).isFile());
        QVERIFY(window.findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + entryKey(compactJson(other))));
    }

    // Two entries of one id, in different letter case: the first is the record, the second is kept
    // as it is (it may name the usable file), with a card that says why; every store carries it,
    // and deleting its card removes exactly that entry.
    void repeatedIdIsKeptUntilDeleted_data()
    {
        QTest::addColumn<bool>("firstMissing");
        QTest::newRow("the first names a missing file") << true;
        QTest::newRow("both name the archive") << false;
    }

    void repeatedIdIsKeptUntilDeleted()
    {
        QFETCH(bool, firstMissing);
        const QString zip = writeShellZip(home->path(QStringLiteral("vendor/real.zip")));
        const DdLibraryRecord good = shellRecord(zip, QStringLiteral("Good"));
        DdLibraryRecord first = good;
        first.displayName = QStringLiteral("First");
        if (firstMissing)
            first.managedPath = home->path(QStringLiteral("vendor/moved-away.zip"));
        QByteArray metadata = serializeDdLibraryMetadata({first});
        QByteArray second = serializeDdLibraryMetadata({good});
        second = second.mid(second.indexOf('[') + 1);
        second = second.left(second.lastIndexOf(']'));
        second.replace(good.id.toLatin1(), good.id.toUpper().toLatin1());
        metadata.insert(metadata.lastIndexOf(']'), "," + second);
        writeStoredMetadata(metadata);
        const QString key = entryKey(compactJson(second));
        const QString cardName = QStringLiteral("dd-unavailable-card-") + key;

        {
            MainWindow window;
            QCOMPARE(window.ddLibraryPackages().size(), firstMissing ? 0 : 1);
            QCOMPARE(window.unavailableDdLibraryPackages().size(), firstMissing ? 1 : 0);
            QCOMPARE(window.undecodableDdLibraryEntries(), QList<QByteArray>{compactJson(second)});
            QVERIFY(window.findChild<FluentQt::CardWidget*>(cardName));
            QCOMPARE(window.findChild<QLabel*>(QStringLiteral("dd-title-") + key)->text(), QStringLiteral("Good"));
            QCOMPARE(window.findChild<QLabel*>(QStringLiteral("dd-details-") + key)->text(),
                     QStringLiteral("DD 压缩包不可用：与另一保存项标识重复，每次启动时会重新查看。\n包：%1").arg(zip));

            window.loadDdPackageAsPage(writeShellZip(home->path(QStringLiteral("vendor/other.zip")), ddSmallDevicePackage(0x09)));
            QCOMPARE(window.ddLibraryPackages().size(), firstMissing ? 1 : 2);
            QCOMPARE(keptDdLibraryEntries(storedMetadata()), QList<QByteArray>{compactJson(second)});
        }
        MainWindow window;
        QCOMPARE(window.undecodableDdLibraryEntries(), QList<QByteArray>{compactJson(second)});
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("删除")));
        QAbstractButton* remove = cardButton(window, cardName, QStringLiteral("删除设备"));
        QVERIFY(remove);
        remove->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(shellHubStatus(window), QStringLiteral("已删除无法解读的保存项。"));
        QVERIFY(keptDdLibraryEntries(storedMetadata()).isEmpty());
        QVERIFY(!storedMetadata().contains(good.id.toUpper().toLatin1()));
        QCOMPARE(ids(readShellStoredLibrary().records), (QStringList{good.id, fileSha256Hex(home->path(QStringLiteral("vendor/other.zip")))}));
        QCOMPARE(readShellStoredLibrary().records.first().managedPath, first.managedPath);
        QVERIFY(QFileInfo(zip).isFile());
    }

    // Older settings naming archives outside the library folder: no archive is opened at start,
    // at the first start (the migration) nor the next; each path is kept under its own record,
    // with a card that opens it when its file is there and one that says why when it is not.
    void olderPathsAreKeptUnread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("paths");
        QTest::addColumn<QString>("reason"); // empty: a card that opens it
        QTest::newRow("present") << "present" << 1 << "";
        QTest::newRow("missing") << "missing" << 1 << "找不到文件";
        QTest::newRow("two paths to one file") << "link" << 2 << "";
        QTest::newRow("a pipe") << "fifo" << 1 << "不是普通文件";
        QTest::newRow("empty") << "empty" << 1 << "文件为空";
    }

    void olderPathsAreKeptUnread()
    {
        QFETCH(QString, kind);
        QFETCH(int, paths);
        QFETCH(QString, reason);
        const QString zip = home->path(QStringLiteral("vendor/device.zip"));
        QStringList older{zip};
        QStringList watched{zip};
        if (kind == QLatin1String("fifo")) {
            QVERIFY(QDir().mkpath(home->path(QStringLiteral("vendor"))));
            QCOMPARE(::mkfifo(QFile::encodeName(zip).constData(), 0600), 0);
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeDdFixtureBytes(zip, QByteArray()));
        } else if (kind != QLatin1String("missing")) {
            QVERIFY(!writeShellZip(zip).isEmpty());
        }
        if (kind == QLatin1String("link")) {
            const QString link = home->path(QStringLiteral("links/device.zip"));
            QVERIFY(QDir().mkpath(home->path(QStringLiteral("links"))));
            QVERIFY(QFile::link(zip, link));
            older.append(link);
        }
        writeOlderPaths(older);
        QStringList expected;
        for (const QString& path : older)
            expected.append(unidentifiedDdPackageId(path));

        for (int start = 0; start < 2; ++start) {
            FileOpenWatch watch(kind == QLatin1String("missing") ? QStringList() : watched);
            MainWindow window;
            QCOMPARE(watch.opens(), 0);
            QCOMPARE(watch.watchedFiles(), kind == QLatin1String("missing") ? 0 : 1);
            QVERIFY(window.ddLibraryPackages().isEmpty());
            QCOMPARE(ids(window.unavailableDdLibraryPackages()), expected);
            for (const QString& id : expected) {
                QCOMPARE(window.unavailableDdPackageReason(id), reason);
                const QString card = reason.isEmpty() ? QStringLiteral("dd-unidentified-card-") : QStringLiteral("dd-unavailable-card-");
                QVERIFY2(window.findChild<FluentQt::CardWidget*>(card + id), qPrintable(card + id));
            }
            const QString pending = QStringLiteral("%1 个旧版配置中的专用设备尚未校验，进入工作区时校验。").arg(paths);
            QCOMPARE(shellHubStatus(window), reason.isEmpty()
                                                 ? pending
                                                 : QStringLiteral("没有可恢复的专用设备，%1 个保存项不可用。").arg(paths));
            const ShellStoredLibrary stored = readShellStoredLibrary();
            QCOMPARE(shellStoredIds(stored), expected);
            QCOMPARE(stored.paths, older);
            if (!reason.isEmpty()) {
                // Opening it says why it cannot be, and reads nothing.
                window.openDdWorkspace(expected.first());
                QCOMPARE(shellHubStatus(window), QStringLiteral("无法打开“device”：DD 压缩包不可用（%1）：%2").arg(reason, zip));
                QCOMPARE(watch.opens(), 0);
                QCOMPARE(shellStoredIds(readShellStoredLibrary()), expected);
            }
        }
    }

    // Opening a package that older settings named identifies it: its archive is read and checked
    // as an import reads it, copied into the library, and the package loads under its content id,
    // in the place of the kept record; at the next start it is an ordinary package. A file that
    // was missing and is back opens as well, in the same run or at the next start.
    void openingIdentifiesAndLoads_data()
    {
        QTest::addColumn<bool>("missingAtStart");
        QTest::addColumn<bool>("restartWhenBack");
        QTest::newRow("present") << false << false;
        QTest::newRow("missing, back in the same run") << true << false;
        QTest::newRow("missing, back at the next start") << true << true;
    }

    void openingIdentifiesAndLoads()
    {
        QFETCH(bool, missingAtStart);
        QFETCH(bool, restartWhenBack);
        const QString zip = home->path(QStringLiteral("vendor/device.zip"));
        const QString other = writeShellZip(home->path(QStringLiteral("vendor/other.zip")), ddSmallDevicePackage(0x07));
        writeOlderPaths({other, zip});
        const QString pending = unidentifiedDdPackageId(zip);
        const QString otherPending = unidentifiedDdPackageId(other);
        if (!missingAtStart)
            QVERIFY(!writeShellZip(zip).isEmpty());

        auto window = std::make_unique<MainWindow>();
        if (missingAtStart) {
            QVERIFY(window->findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + pending));
            QVERIFY(!writeShellZip(zip).isEmpty());
            if (restartWhenBack) {
                window = std::make_unique<MainWindow>();
                QVERIFY(window->findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unidentified-card-") + pending));
            }
        }
        const QString id = fileSha256Hex(zip);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* card = window->findChild<FluentQt::CardWidget*>(
            (missingAtStart && !restartWhenBack ? QStringLiteral("dd-unavailable-card-") : QStringLiteral("dd-unidentified-card-"))
            + pending);
        QVERIFY(card);
        QMetaObject::invokeMethod(card, "clicked");

        QCOMPARE(ids(window->ddLibraryPackages()), QStringList{id});
        QCOMPARE(ids(window->unavailableDdLibraryPackages()), QStringList{otherPending});
        const DdLibraryRecord record = window->ddLibraryPackages().first();
        QVERIFY(pathIsInsideDirectory(record.managedPath, ddLibraryRoot()));
        QCOMPARE(fileSha256Hex(record.managedPath), id);
        QCOMPARE(window->currentRouteKey(), QStringLiteral("dd-") + id);
        QTRY_VERIFY(window->widget(QStringLiteral("dd-") + id)->property("ddWorkspaceLoaded").toBool());
        QTRY_VERIFY(!window->findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unavailable-card-") + pending));
        QTRY_VERIFY(!window->findChild<FluentQt::CardWidget*>(QStringLiteral("dd-unidentified-card-") + pending));
        QVERIFY(shellCard(*window, id));
        QVERIFY(QFileInfo(zip).isFile()); // the user's own archive stays
        const ShellStoredLibrary stored = readShellStoredLibrary();
        QCOMPARE(shellStoredIds(stored), (QStringList{otherPending, id}));
        QCOMPARE(stored.paths, (QStringList{other, record.managedPath}));
        QCOMPARE(stored.records.last().archiveSize, QFileInfo(zip).size());

        window.reset();
        FileOpenWatch watch({zip, other, record.managedPath});
        MainWindow next;
        QCOMPARE(watch.opens(), 0);
        QCOMPARE(ids(next.ddLibraryPackages()), QStringList{id});
        QCOMPARE(ids(next.unavailableDdLibraryPackages()), QStringList{otherPending});
        QCOMPARE(shellHubStatus(next), QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。 "
                                                      "1 个旧版配置中的专用设备尚未校验，进入工作区时校验。"));
    }

    // Whatever form the settings hold the library in, start-up opens no archive: the current
    // form, the older form, a damaged current form beside the older path list.
    void startUpOpensNoArchive_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("current") << "current";
        QTest::newRow("older") << "older";
        QTest::newRow("damaged current beside the older list") << "damaged";
    }

    void startUpOpensNoArchive()
    {
        QFETCH(QString, form);
        const QString inside = QDir(ddLibraryRoot()).filePath(QString(64, QLatin1Char('d')) + QStringLiteral("/inside.zip"));
        QVERIFY(!writeShellZip(inside, ddSmallDevicePackage(0x06)).isEmpty());
        const QString outside = writeShellZip(home->path(QStringLiteral("vendor/outside.zip")), ddSmallDevicePackage(0x07));
        if (form == QLatin1String("current")) {
            DdLibraryRecord record = shellRecord(outside, QStringLiteral("Outside"));
            writeShellStoredLibrary({record});
        } else {
            writeOlderPaths({inside, outside});
            if (form == QLatin1String("damaged"))
                writeStoredMetadata("{\"schemaVersion\":1,\"packages\":[}");
        }
        FileOpenWatch watch({inside, outside});
        QCOMPARE(watch.watchedFiles(), 2);

        MainWindow window;

        QCOMPARE(watch.opens(), 0);
        QCOMPARE(window.ddLibraryPackages().size() + window.unavailableDdLibraryPackages().size(),
                 form == QLatin1String("current") ? 1 : 2);
        QVERIFY(readShellStoredLibrary().hasMetadata);
    }
};

CORVANE_SHELL_TEST_MAIN(TestDdLibraryKeptEntries)
#include "test_dd_library_kept_entries.moc"
