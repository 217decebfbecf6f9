// The one store of the settings file: a change that the next start would read is written whole,
// anything else leaves the file as it was, byte for byte, with the reason; and every later reader
// in the process reads the new file. Files are written into a temporary folder.

#include "settings_file_store.h"

#include "dd_fixture_writer.h"
#include "settings_file_fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SettingsFileChange setting(const QString& key, const QVariant& value)
{
    return [key, value](QSettings& settings, const SettingsFileExtent&) {
        settings.setValue(key, value);
        return true;
    };
}

} // namespace

class TestSettingsFileStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        path = dir->filePath(QStringLiteral("corvane.ini"));
    }

    // The change is in the file, with what was there before, and nothing else is left beside it.
    void changeIsWritten()
    {
        SettingsStoreFailure failure;
        QVERIFY(storeSettingsFile(path, setting(QStringLiteral("updates/checkOnStartup"), false), &failure));
        QVERIFY(writeDdFixtureBytes(path, fileBytes(path) + "[other]\nkept=\"a, b\"\n"));
        const QByteArray before = fileBytes(path);
        SettingsFileExtent seen;
        const auto change = [&seen](QSettings& settings, const SettingsFileExtent& current) {
            seen = current;
            settings.setValue(QStringLiteral("ddLibrary/managedZipPaths"), QStringList{QStringLiteral("/a.zip"), QStringLiteral("/b.zip")});
            return true;
        };
        QVERIFY(storeSettingsFile(path, change, &failure));
        QCOMPARE(seen.bytes, qint64(before.size()));
        QCOMPARE(seen.lines, qint64(before.count('\n')));
        const QSettings settings(path, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("updates/checkOnStartup")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("other/kept")).toString(), QStringLiteral("a, b"));
        QCOMPARE(settings.value(QStringLiteral("ddLibrary/managedZipPaths")).toStringList(),
                 (QStringList{QStringLiteral("/a.zip"), QStringLiteral("/b.zip")}));
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("corvane.ini")});
    }

    // A change whose result the next start would refuse is not written: the file stays as it was,
    // and the failure says why.
    void refusedResultIsNotWritten_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("control characters written back past 32 MiB")
            << settingsControlCharactersGrowingOnRewrite(kMaxSettingsFileBytes / 2) << "updates/checkOnStartup" << QVariant(false)
            << int(SettingsStoreFailure::ResultBeyondBounds) << "大于 32 MiB";
        QTest::newRow("groups written back past the line bound")
            << settingsGroupsGrowingOnRewrite(44000) << "updates/checkOnStartup" << QVariant(false)
            << int(SettingsStoreFailure::ResultBeyondBounds) << "超过 131072 行";
        QTest::newRow("a nested value") << QByteArray("[updates]\ncheckOnStartup=true\n") << "x"
                                        << QVariant(QVariantMap{{QStringLiteral("a"), QVariantList{1}}})
                                        << int(SettingsStoreFailure::ResultUnreadable) << "含有嵌套的 @Variant 值";
        QTest::newRow("a date") << QByteArray() << "x" << QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4)))
                                << int(SettingsStoreFailure::ResultUnreadable) << "含有不支持的 @DateTime 值";
    }

    void refusedResultIsNotWritten()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        if (!content.isEmpty()) {
            QVERIFY(writeDdFixtureBytes(path, content));
        }
        SettingsStoreFailure failure;
        QVERIFY(!storeSettingsFile(path, setting(key, value), &failure));
        QCOMPARE(int(failure.kind), kind);
        QCOMPARE(failure.reason, reason);
        QCOMPARE(QFileInfo::exists(path), !content.isEmpty());
        QVERIFY(fileBytes(path) == content);
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 content.isEmpty() ? QStringList() : QStringList{QStringLiteral("corvane.ini")});
    }

    // A file that may not be read as it is, or that a settings object cannot read, is not touched;
    // nor is one whose change declines.
    void fileAsItIsDecides_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("decline");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a nested value") << "x=" + settingsVariantValue(settingsSerializedNestedLists(3000)) + "\n" << false
                                        << int(SettingsStoreFailure::FileRefused) << "含有嵌套的 @Variant 值";
        QTest::newRow("a damaged section") << QByteArray("[updates]\ncheckOnStartup=true\n[broken\n") << false
                                           << int(SettingsStoreFailure::FileUnreadable) << "格式错误";
        QTest::newRow("a declined change") << QByteArray("[updates]\ncheckOnStartup=true\n") << true
                                           << int(SettingsStoreFailure::Declined) << "";
    }

    void fileAsItIsDecides()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, decline);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QVERIFY(writeDdFixtureBytes(path, content));
        const QDateTime modified = QFileInfo(path).lastModified();
        bool asked = false;
        const auto change = [&asked, decline](QSettings& settings, const SettingsFileExtent&) {
            asked = true;
            settings.setValue(QStringLiteral("updates/checkOnStartup"), false);
            return !decline;
        };
        SettingsStoreFailure failure;
        QVERIFY(!storeSettingsFile(path, change, &failure));
        QCOMPARE(int(failure.kind), kind);
        QCOMPARE(failure.reason, reason);
        QCOMPARE(asked, decline);
        QCOMPARE(fileBytes(path), content);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }

    // A settings object that read the file keeps what it read until the file's size or time
    // changes: every store leaves a later time, even when the file's time lies ahead, so that a
    // new reader reads the new file.
    void laterReadersReadTheNewFile()
    {
        QVERIFY(storeSettingsFile(path, setting(QStringLiteral("name"), QStringLiteral("aaaa")), nullptr));
        const QDateTime ahead = QDateTime::currentDateTime().addSecs(3600);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(ahead, QFileDevice::FileModificationTime));
        }
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("name")).toString(), QStringLiteral("aaaa"));
        for (const QString& name : {QStringLiteral("bbbb"), QStringLiteral("cccc"), QStringLiteral("dddd")}) {
            const QDateTime before = QFileInfo(path).lastModified();
            QVERIFY(storeSettingsFile(path, setting(QStringLiteral("name"), name), nullptr));
            QVERIFY(QFileInfo(path).lastModified() > before);
            QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("name")).toString(), name);
        }
    }

    void permissionsAreKept()
    {
        QVERIFY(writeDdFixtureBytes(path, "[updates]\ncheckOnStartup=true\n"));
        const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(path, permissions));
        QVERIFY(storeSettingsFile(path, setting(QStringLiteral("updates/checkOnStartup"), false), nullptr));
        QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 permissions);
    }

    // Nothing can be written where a folder stands in the file's place.
    void nothingWrittenIsSaid()
    {
        QVERIFY(QDir().mkpath(path));
        SettingsStoreFailure failure;
        QVERIFY(!storeSettingsFile(path, setting(QStringLiteral("updates/checkOnStartup"), false), &failure));
        QCOMPARE(int(failure.kind), int(SettingsStoreFailure::NotWritten));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("corvane.ini")});
    }

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
};

QTEST_GUILESS_MAIN(TestSettingsFileStore)
#include "test_settings_file_store.moc"
