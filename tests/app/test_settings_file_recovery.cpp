// Settings files that cannot be read: what counts as one, and how it is moved aside (whole, in its
// folder, never over another file). Files are written into a temporary folder.

#include "settings_file_recovery.h"

#include "dd_fixture_writer.h"
#include "settings_file_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Every row and test works in its own folder under the same file name, corvane.ini. QtTest calls
// init before each test function and before each data row, so a pipe, a link or a removed
// permission left by one row can't reach the next.
class TestSettingsFileRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The new folder is made before the assignment deletes the previous one, so two rows in
        // sequence never share a path. That matters because QSettings keeps what it read under the
        // path of the file.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // The column kind picks what is put at the path, and an empty reason means the path is not
    // reported. A missing file, a folder and an empty file fall in that group.
    void reasons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // The text ends inside [ddLibrary], so a key that a row appends lands in that section.
        const QByteArray good("[updates]\ncheckOnStartup=false\n[ddLibrary]\nmanagedZipPaths=/a.zip, /b.zip\n");
        QTest::newRow("no file") << "none" << QByteArray() << "";
        QTest::newRow("a folder in its place") << "folder" << QByteArray() << "";
        QTest::newRow("a pipe in its place") << "fifo" << QByteArray() << "不是普通文件";
        QTest::newRow("empty") << "file" << QByteArray() << "";
        QTest::newRow("good") << "file" << good << "";
        // The length 6 is given because the literal holds a NUL: without it the array would end
        // after "x=a" and the row would test nothing.
        QTest::newRow("good, with a NUL byte in a value") << "file" << good + QByteArray("x=a\0b\n", 6) << "";
        QTest::newRow("a section header cut short") << "file" << good + "[broken\nx=1\n" << "格式错误";
        // The damage sits in the last section, after sound ones, so a check that looks only at the
        // first sections would miss it.
        QTest::newRow("a damaged section read late") << "file" << good + "[other]\n" + QByteArray(200, '\xff') << "格式错误";
        QTest::newRow("just over the size limit") << "file" << QByteArray(kMaxSettingsFileBytes + 1, 'x') << "大于 32 MiB";
        QTest::newRow("at the line limit") << "file" << QByteArray(kMaxSettingsFileLines, '\n') << "";
        QTest::newRow("just over the line limit") << "file" << QByteArray(kMaxSettingsFileLines + 1, '\n') << "超过 131072 行";
        // With a limit of 131072 this is 65537 carriage returns and 65536 line feeds, 131073 in
        // all. Neither kind is over the limit alone, and counting the one CR LF pair in the middle
        // as a single end would give exactly 131072, so both bytes have to count.
        QTest::newRow("lines ended by carriage returns") << "file" << QByteArray(kMaxSettingsFileLines / 2 + 1, '\r') + QByteArray(kMaxSettingsFileLines / 2, '\n')
                                                         << "超过 131072 行";
        // A flat map in a @Variant value must pass; only nesting, as in the next row, is refused.
        QTest::newRow("the older names map") << "file"
                                             << good + "displayNames=" + settingsVariantValue(settingsSerializedVariant(QVariantMap{{QStringLiteral("ab"), QStringLiteral("名称")}})) + "\n"
                                             << "";
        QTest::newRow("a nested value") << "file" << good + "x=" + settingsVariantValue(settingsSerializedNestedLists(3000)) + "\n"
                                        << "含有嵌套的 @Variant 值";
        QTest::newRow("no permission to read") << "unreadable" << good << "无法读取";
    }

    void reasons()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("fifo")) {
            // Opening a pipe for reading blocks while nobody writes to it, so the reason has to be
            // found without such an open or this row hangs.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind != QLatin1String("none")) {
            QVERIFY(writeDdFixtureBytes(path, content));
        }
        if (kind == QLatin1String("unreadable")) {
            if (::geteuid() == 0)
                QSKIP("root reads every file");
            // Leaves write permission only. The content is written before this, and it is good, so
            // the missing permission is the sole cause of the reason.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
        QCOMPARE(unreadableSettingsFileReason(path), reason);
        // Cross-check with the real reader: a file that gets no reason must also load in QSettings
        // without an error.
        if (reason.isEmpty() && kind == QLatin1String("file")) {
            QSettings settings(path, QSettings::IniFormat);
            QCOMPARE(settingsReadStatus(settings), QSettings::NoError);
        }
    }

    // A settings object does not read again a file that an earlier one read and that has not
    // changed: the damage found by the first read still counts for the second, until the file
    // changes.
    void damagedFileStaysDamagedWhenReadAgain()
    {
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        QVERIFY(writeDdFixtureBytes(path, "[updates]\ncheckOnStartup=true\n[broken\nx=1\n"));
        {
            // The inner scope destroys the first object before the second is made, so the second
            // can't simply share a live one.
            QSettings first(path, QSettings::IniFormat);
            QCOMPARE(settingsReadStatus(first), QSettings::FormatError);
        }
        QSettings second(path, QSettings::IniFormat);
        QCOMPARE(settingsReadStatus(second), QSettings::FormatError);
        QSettings third(path, QSettings::IniFormat);
        QCOMPARE(settingsReadStatus(third), QSettings::FormatError);
        QCOMPARE(unreadableSettingsFileReason(path), QStringLiteral("格式错误"));

        // The new text also differs in length, so the change can be seen even if both writes get
        // the same timestamp.
        QVERIFY(writeDdFixtureBytes(path, "[updates]\ncheckOnStartup=false\n"));
        QSettings mended(path, QSettings::IniFormat);
        QCOMPARE(settingsReadStatus(mended), QSettings::NoError);
    }

    // The file moves whole to the first free name; nothing that is there is replaced.
    void setAsideNeverOverwrites()
    {
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        // The bytes FF FE are not valid UTF-8, so a move that went through text would change them.
        const QByteArray content("[broken\n\xff\xfe");
        QVERIFY(writeDdFixtureBytes(path, content));
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
        const QString base = path + QStringLiteral(".corrupt-20240506-070809");
        QVERIFY(writeDdFixtureBytes(base, "older"));
        // A link whose target doesn't exist. QFile::exists reports false for it, so a search for a
        // free name based on that alone would take "-2". The counter starts at 2, which makes "-3"
        // the first free name.
        QVERIFY(QFile::link(dir->filePath(QStringLiteral("nowhere")), base + QStringLiteral("-2")));

        QCOMPARE(setSettingsFileAside(path, when), base + QStringLiteral("-3"));

        QVERIFY(!QFileInfo::exists(path));
        QFile moved(base + QStringLiteral("-3"));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), content);
        QFile older(base);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older"));
        QVERIFY(QFileInfo(base + QStringLiteral("-2")).isSymLink());
    }

    // The notice names the reason and where the file went; a good file is left alone.
    void notice()
    {
        const QString path = dir->filePath(QStringLiteral("corvane.ini"));
        QVERIFY(writeDdFixtureBytes(path, "[updates]\ncheckOnStartup=false\n"));
        QVERIFY(setAsideUnreadableSettingsFile(path).isEmpty());
        QVERIFY(QFileInfo::exists(path));

        QVERIFY(writeDdFixtureBytes(path, "[broken\n"));
        const QString text = setAsideUnreadableSettingsFile(path);
        // The time in the name is the current one here, so the file is found by pattern and the
        // expected text is built from the name found.
        const QStringList aside = QDir(dir->path()).entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(text, QStringLiteral("用户配置文件不可用（格式错误），已移至：%1；程序改用新的配置文件。")
                           .arg(QDir::toNativeSeparators(dir->filePath(aside.first()))));
        QVERIFY(!QFileInfo::exists(path));

        // A folder where nothing can be renamed: the file stays, and the notice says so.
        if (::geteuid() == 0)
            QSKIP("root renames in any folder");
        QVERIFY(writeDdFixtureBytes(path, "[broken\n"));
        const QFileDevice::Permissions permissions = QFile::permissions(dir->path());
        // Renaming needs write permission on the folder, not on the file. Read and execute stay,
        // so the file can still be opened and its reason found.
        QVERIFY(QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString kept = setAsideUnreadableSettingsFile(path);
        // Restored before the checks below: a failed check returns at once and would leave a
        // folder that can't be emptied.
        QVERIFY(QFile::setPermissions(dir->path(), permissions));
        QCOMPARE(kept, QStringLiteral("用户配置文件不可用（格式错误），且无法移开：%1").arg(QDir::toNativeSeparators(path)));
        QVERIFY(QFileInfo::exists(path));
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TestSettingsFileRecovery)
#include "test_settings_file_recovery.moc"
