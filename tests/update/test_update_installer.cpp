// Handing a verified package to the desktop. The desktop is stood in for by a handler for "file"
// addresses, so nothing is ever installed or opened for real.

#include "update_installer.h"

#include "desktop_file_recorder.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>


// Each test writes a package file into its own temporary directory, calls launchAppUpdateInstaller
// and compares the returned result with the addresses the recorder received. Qt Test runs init and
// cleanup around each data row, so a row starts with an empty recorder that accepts files unless
// the row says otherwise.
class TestUpdateInstaller : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        desktop.reset(new DesktopFileRecorder);
    }

    // This also runs after a failed row, so recorded addresses and a refusal set through setOpens
    // cannot reach the next row.
    void cleanup() { desktop.reset(); }

    // The first three columns are the situation and the last two the expected result. In the
    // refused rows below, desktopOpens is true, so the refusal can only come from the launcher's
    // own checks.
    void handsOverOnlyAFileOfTheAnnouncedSize_data()
    {
        QTest::addColumn<QString>("fileState");   // "exact", "short", "long", "missing", "directory", "empty path"
        QTest::addColumn<QString>("packageType");
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");

        const QString badFile = QStringLiteral("已下载的更新文件不存在或大小不正确。");
        QTest::newRow("deb opened") << "exact" << "deb" << true << true << "DEB 已交给系统软件安装器，请确认安装。";
        QTest::newRow("tar.gz opened") << "exact" << "tar.gz" << true << true
                                       << "更新压缩包已打开，请按发行版方式替换程序。";
        QTest::newRow("deb not opened") << "exact" << "deb" << false << false << "无法打开系统软件安装器。";
        QTest::newRow("tar.gz not opened") << "exact" << "tar.gz" << false << false << "无法打开更新压缩包。";
        QTest::newRow("zip refused") << "exact" << "zip" << true << false << "Linux 更新包格式不受支持。";
        QTest::newRow("dmg refused") << "exact" << "dmg" << true << false << "Linux 更新包格式不受支持。";
        QTest::newRow("one byte short") << "short" << "deb" << true << false << badFile;
        QTest::newRow("one byte long") << "long" << "tar.gz" << true << false << badFile;
        QTest::newRow("missing") << "missing" << "deb" << true << false << badFile;
        // The type is unsupported too, so getting the file message here fixes the order of the two
        // checks.
        QTest::newRow("missing zip: the file check first") << "missing" << "zip" << true << false << badFile;
        QTest::newRow("directory") << "directory" << "deb" << true << false << badFile;
        QTest::newRow("empty path") << "empty path" << "deb" << true << false << badFile;
    }

    void handsOverOnlyAFileOfTheAnnouncedSize()
    {
        QFETCH(QString, fileState);
        QFETCH(QString, packageType);
        QFETCH(bool, desktopOpens);
        QFETCH(bool, started);
        QFETCH(QString, message);

        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        AppUpdateAsset asset;
        asset.os = QStringLiteral("linux");
        asset.architecture = QStringLiteral("x64");
        asset.packageType = packageType;
        asset.filename = QStringLiteral("Corvane-0.3.7-linux-x64.") + packageType;
        // With 4096 announced, "short" writes 4095 bytes and "long" writes 4097, which pins the
        // comparison to the exact byte.
        asset.size = 4096;
        const QString path = directory.filePath(asset.filename);

        const qint64 written = fileState == QLatin1String("short") ? asset.size - 1
            : fileState == QLatin1String("long")                   ? asset.size + 1
                                                                   : asset.size;
        // A directory under the package's name exists on disk, so a bare existence test would let
        // it through.
        if (fileState == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(path));
        } else if (fileState != QLatin1String("missing") && fileState != QLatin1String("empty path")) {
            // The QFile closes at the end of this block, which flushes it. Left open, its bytes
            // could still be buffered and the size on disk too small.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(written, 'p')), written);
        }
        if (!desktopOpens) {
            desktop->setOpens(false);
            // The warning is expected only when the desktop is really reached. An ignoreMessage
            // that is never matched fails the test, so it must not be set for rows refused
            // earlier.
            if (fileState == QLatin1String("exact") && (packageType == QLatin1String("deb")
                                                        || packageType == QLatin1String("tar.gz"))) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refuseFile")));
            }
        }

        const QString givenPath = fileState == QLatin1String("empty path") ? QString() : path;
        const AppUpdateLaunchResult result = launchAppUpdateInstaller(asset, givenPath);
        QCOMPARE(result.started, started);
        QCOMPARE(result.message, message);
        // Even a successful hand-over must leave the application running.
        QVERIFY(!result.quitApplication);
        if (started) {
            // Comparing the whole list also catches a file that was opened twice.
            QCOMPARE(desktop->opened(), QList<QUrl>{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
        } else {
            QVERIFY(desktop->opened().isEmpty());
        }
        // Nothing is deleted or moved, whatever happened.
        QCOMPARE(QFileInfo::exists(path), fileState != QLatin1String("missing")
                                              && fileState != QLatin1String("empty path"));
    }

    void relativePathIsHandedOverAbsolute()
    {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(directory.path()));
        QFile file(QStringLiteral("Corvane-0.3.7-linux-x64.deb"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("abc");
        file.close();
        // Operating system, architecture and file name stay unset, so the launch has to succeed
        // from the type, the size and the given path.
        AppUpdateAsset asset;
        asset.packageType = QStringLiteral("deb");
        asset.size = 3;
        const AppUpdateLaunchResult result = launchAppUpdateInstaller(asset, file.fileName());
        // The working directory belongs to the whole process. It is restored before the result is
        // checked, because a failing QVERIFY returns at once.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(result.started);
        QCOMPARE(desktop->opened().size(), 1);
        QVERIFY(desktop->opened().at(0).isLocalFile());
        QVERIFY(QDir::isAbsolutePath(desktop->opened().at(0).toLocalFile()));
        // The expected path is built from the temporary directory, since the current directory is
        // no longer the one the relative name referred to.
        QCOMPARE(desktop->opened().at(0).toLocalFile(), QDir(directory.path()).absoluteFilePath(file.fileName()));
    }

private:
    std::unique_ptr<DesktopFileRecorder> desktop;
};

QTEST_MAIN(TestUpdateInstaller)
#include "test_update_installer.moc"
