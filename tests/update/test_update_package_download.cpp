// Fetching a release package from a loopback HTTPS server: what reaches the disk, and what never
// does.

#include "update_package_download.h"

#include "loopback_https_server.h"
#include "recording_network_access_manager.h"
#include "update_test_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kVersion = QStringLiteral("0.3.7");
const QString kFileName = QStringLiteral("Corvane-0.3.7-linux-x64.deb");

// Every file in the folder, hidden ones included (a leftover temporary file would show here).
QStringList filesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

struct Outcome
{
    bool completed = false;
    QString failure;
    QList<qint64> shown;
};

// Runs one attempt to its end (completed or failed).
Outcome runToEnd(UpdatePackageDownload& download, int timeoutMs = 20000)
{
    Outcome outcome;
    QObject::connect(&download, &UpdatePackageDownload::progressed, &download,
                     [&outcome](qint64 shown, qint64) { outcome.shown.append(shown); });
    QSignalSpy completed(&download, &UpdatePackageDownload::completed);
    QSignalSpy failed(&download, &UpdatePackageDownload::failed);
    download.start();
    if (!QTest::qWaitFor([&] { return completed.size() + failed.size() > 0; }, timeoutMs)) {
        outcome.failure = QStringLiteral("(no end within %1 ms)").arg(timeoutMs);
    }
    outcome.completed = completed.size() == 1;
    if (!failed.isEmpty()) {
        outcome.failure = failed.constFirst().constFirst().toString();
    }
    QObject::disconnect(&download, &UpdatePackageDownload::progressed, &download, nullptr);
    return outcome;
}

} // namespace

class TestUpdatePackageDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        prepareUpdateNetworkTest();
        QString error;
        QVERIFY2(server.startTrusted(&error), qPrintable(error));
        QVERIFY2(plainServer.start(&error), qPrintable(error));
        QVERIFY2(untrustedServer.startTrusted(&error), qPrintable(error)); // starts, trusts nothing
    }

    void init()
    {
        server.clearResponses();
        server.clearRequests();
        plainServer.clearRequests();
        untrustedServer.clearRequests();
        untrustedServer.clearResponses();
        manager.reset(new RecordingNetworkAccessManager);
        cache.reset(new QTemporaryDir);
        QVERIFY(cache->isValid());
    }

    // The manager goes within the run: its network thread, left to the process exit, may be cut off
    // there and its TLS state reported as a leak.
    void cleanup() { manager.reset(); }

    void readableSizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1073741823") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("1073741824") << qint64(1073741824) << "1.00 GB";
        QTest::newRow("4294967296") << qint64(4294967296) << "4.00 GB";
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("negative") << qint64(-5) << "-5 B";
    }

    void readableSizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(readableSize(bytes), text);
    }

    void commitsAVerifiedPackage()
    {
        const QByteArray body = updatePackageBytes(300 * 1024 + 17);
        server.setResponse(QStringLiteral("/dl/") + kFileName, LoopbackHttpsServer::Response::ok(body));
        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(QStringLiteral("/dl/") + kFileName)),
                                       manager.get(), cache->path());
        const Outcome outcome = runToEnd(download);
        QVERIFY2(outcome.completed, qPrintable(outcome.failure));
        QVERIFY(download.isCompleted());
        QVERIFY(!download.isRunning());

        const QString directory = cache->filePath(QStringLiteral("updates/v0.3.7"));
        QCOMPARE(download.filePath(), QDir(directory).filePath(kFileName));
        QCOMPARE(filesIn(directory), QStringList{kFileName});
        QCOMPARE(updateSha256Hex(updateFileContents(download.filePath())), updateSha256Hex(body));
        QCOMPARE(download.bytesReceived(), qint64(body.size()));

        // Progress only grows and ends at the full size.
        QVERIFY(!outcome.shown.isEmpty());
        for (qsizetype i = 1; i < outcome.shown.size(); ++i) {
            QVERIFY(outcome.shown.at(i) >= outcome.shown.at(i - 1));
        }
        QCOMPARE(outcome.shown.constLast(), qint64(body.size()));

        // The request as it went out.
        QCOMPARE(manager->sentCount(), 1);
        const QNetworkRequest request = manager->sent().at(0).request;
        QCOMPARE(request.header(QNetworkRequest::UserAgentHeader).toString(), QStringLiteral("Corvane/0.3.6 updater"));
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::NoLessSafeRedirectPolicy));
        QCOMPARE(request.transferTimeout(), 60000);
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().at(0).headers.value("user-agent"), QByteArray("Corvane/0.3.6 updater"));
    }

    void followsARedirectThatStaysOnHttps()
    {
        const QByteArray body = updatePackageBytes(5000);
        server.setResponse(QStringLiteral("/moved/") + kFileName,
                           LoopbackHttpsServer::Response::redirect(302, server.url(QStringLiteral("/dl/") + kFileName)));
        server.setResponse(QStringLiteral("/dl/") + kFileName, LoopbackHttpsServer::Response::ok(body));
        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(QStringLiteral("/moved/") + kFileName)),
                                       manager.get(), cache->path());
        const Outcome outcome = runToEnd(download);
        QVERIFY2(outcome.completed, qPrintable(outcome.failure));
        QCOMPARE(server.requestCount(), 2);
    }

    // What the server sends instead of the announced package; nothing of it may reach the disk.
    void refusesWhatDoesNotMatchTheManifest_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("message"); // exact, or a prefix ending in "："

        QTest::newRow("one byte too many") << "extra byte" << "服务器返回的安装包大小超过更新清单。";
        QTest::newRow("much too much in one piece") << "double" << "服务器返回的安装包大小超过更新清单。";
        QTest::newRow("short body") << "short" << "下载不完整：应为 1.5 MB，实际为 1.2 MB。";
        QTest::newRow("empty body") << "empty" << "下载不完整：应为 1.5 MB，实际为 0 B。";
        QTest::newRow("wrong digest") << "digest" << "SHA-256 校验失败，安装包可能已损坏或被替换。";
        // Whatever the network layer makes of a status other than 200 (success for any 2xx, a
        // reason text for the others), the message names it and nothing of the body is kept.
        QTest::newRow("status 206") << "206" << "下载失败：服务器返回 HTTP 206，应为 200。";
        QTest::newRow("status 203") << "203" << "下载失败：服务器返回 HTTP 203，应为 200。";
        QTest::newRow("status 404") << "404" << "下载失败：服务器返回 HTTP 404，应为 200。";
        QTest::newRow("status 401") << "401" << "下载失败：服务器返回 HTTP 401，应为 200。";
        QTest::newRow("status 500") << "500" << "下载失败：服务器返回 HTTP 500，应为 200。";
        QTest::newRow("status 503") << "503" << "下载失败：服务器返回 HTTP 503，应为 200。";
        QTest::newRow("redirect to plain http") << "http redirect" << "下载失败：";
        QTest::newRow("server not trusted") << "untrusted" << "下载失败：";
    }

    void refusesWhatDoesNotMatchTheManifest()
    {
        QFETCH(QString, variant);
        QFETCH(QString, message);

        const QByteArray body = updatePackageBytes(1572864); // 1.5 MB
        const QString path = QStringLiteral("/dl/") + kFileName;
        AppUpdateAsset asset = updateAssetFor(body, server.url(path));
        using Response = LoopbackHttpsServer::Response;
        Response response = Response::ok(body);
        if (variant == QLatin1String("extra byte")) {
            response = Response::ok(body + 'x');
        } else if (variant == QLatin1String("double")) {
            response = Response::ok(body + body);
        } else if (variant == QLatin1String("short")) {
            response = Response::ok(body.left(1258291));
        } else if (variant == QLatin1String("empty")) {
            response = Response::ok(QByteArray());
        } else if (variant == QLatin1String("digest")) {
            QByteArray changed = body;
            changed[700000] = char(changed.at(700000) ^ 0x01);
            response = Response::ok(changed);
        } else if (variant == QLatin1String("206") || variant == QLatin1String("203")) {
            response = Response::status(variant.toInt(), body, "application/octet-stream");
        } else if (variant == QLatin1String("404") || variant == QLatin1String("401") || variant == QLatin1String("500")
                   || variant == QLatin1String("503")) {
            response = Response::status(variant.toInt(), "<html>" + QByteArray(4000, 'e') + "</html>", "text/html");
        } else if (variant == QLatin1String("http redirect")) {
            plainServer.setResponse(path, Response::ok(body));
            response = Response::redirect(302, plainServer.url(path));
        } else if (variant == QLatin1String("untrusted")) {
            untrustedServer.setResponse(path, response);
            asset.url = untrustedServer.url(path);
        }
        server.setResponse(path, response);

        // A package committed earlier under the same name stays exactly as it was.
        const QString directory = cache->filePath(QStringLiteral("updates/v0.3.7"));
        QVERIFY(QDir().mkpath(directory));
        const QString target = QDir(directory).filePath(kFileName);
        {
            QFile earlier(target);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier package");
        }

        UpdatePackageDownload download(kVersion, asset, manager.get(), cache->path());
        const Outcome outcome = runToEnd(download);
        QVERIFY(!outcome.completed);
        if (message.endsWith(QStringLiteral("："))) {
            QVERIFY2(outcome.failure.startsWith(message) && outcome.failure.size() > message.size(),
                     qPrintable(outcome.failure));
        } else {
            QCOMPARE(outcome.failure, message);
        }
        QVERIFY(!download.isRunning());
        QVERIFY(!download.isCompleted());
        QVERIFY(download.bytesReceived() <= asset.size);
        if (variant.toInt() > 0) {
            QCOMPARE(download.bytesReceived(), qint64(0));
        }
        for (qint64 shown : outcome.shown) {
            QVERIFY(shown <= asset.size);
        }
        QCOMPARE(download.filePath(), target);
        QCOMPARE(filesIn(directory), QStringList{kFileName});
        QCOMPARE(updateFileContents(target), QByteArray("earlier package"));
        QCOMPARE(plainServer.requestCount(), 0);
        QCOMPARE(untrustedServer.requestCount(), 0); // refused in the handshake, before any request
    }

    // Whatever ends an attempt short of a verified package, the cache is as it was before: no
    // package, no temporary file and no "updates/v<version>" folder (nor an "updates" folder the
    // attempt made). The 206 answer carries the whole body and would pass the size and digest
    // checks; only its status refuses it, and the message names that status.
    void failedAttemptLeavesNoFolder_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("message"); // exact, or a prefix ending in "："; empty: no failure signal
        QTest::newRow("status 206") << "206" << "下载失败：服务器返回 HTTP 206，应为 200。";
        QTest::newRow("status 404") << "404" << "下载失败：服务器返回 HTTP 404，应为 200。";
        QTest::newRow("short body") << "short" << "下载不完整：应为 195.3 KB，实际为 97.7 KB。";
        QTest::newRow("wrong digest") << "digest" << "SHA-256 校验失败，安装包可能已损坏或被替换。";
        QTest::newRow("one byte too many") << "extra byte" << "服务器返回的安装包大小超过更新清单。";
        QTest::newRow("server not trusted") << "untrusted" << "下载失败：";
        QTest::newRow("nothing listens") << "closed port" << "下载失败：";
        QTest::newRow("cancelled") << "cancel" << "";
        QTest::newRow("destroyed") << "destroy" << "";
        QTest::newRow("network manager gone") << "manager gone" << "网络组件不可用，请重启软件后再试。";
    }

    void failedAttemptLeavesNoFolder()
    {
        QFETCH(QString, variant);
        QFETCH(QString, message);
        const QByteArray body = updatePackageBytes(200000);
        const QString path = QStringLiteral("/dl/") + kFileName;
        AppUpdateAsset asset = updateAssetFor(body, server.url(path));
        using Response = LoopbackHttpsServer::Response;
        Response response = Response::ok(body);
        if (variant == QLatin1String("206")) {
            response = Response::status(206, body, "application/octet-stream");
        } else if (variant == QLatin1String("404")) {
            response = Response::status(404, "<html>not here</html>", "text/html");
        } else if (variant == QLatin1String("short")) {
            response = Response::ok(body.left(100000));
        } else if (variant == QLatin1String("digest")) {
            QByteArray changed = body;
            changed[1234] = char(changed.at(1234) ^ 0x40);
            response = Response::ok(changed);
        } else if (variant == QLatin1String("extra byte")) {
            response = Response::ok(body + 'x');
        } else if (variant == QLatin1String("untrusted")) {
            untrustedServer.setResponse(path, response);
            asset.url = untrustedServer.url(path);
        } else if (variant == QLatin1String("closed port")) {
            LoopbackHttpsServer gone;
            QString error;
            QVERIFY2(gone.startTrusted(&error), qPrintable(error));
            asset.url = gone.url(path); // the port is free again once `gone` is destroyed
        } else if (variant == QLatin1String("cancel") || variant == QLatin1String("destroy")
                   || variant == QLatin1String("manager gone")) {
            response = Response::stalled(body, 50000);
        }
        server.setResponse(path, response);

        // The cache folder of the program, empty before the attempt.
        const QString root = cache->filePath(QStringLiteral("cache"));
        QVERIFY(QDir().mkpath(root));
        auto download = std::make_unique<UpdatePackageDownload>(kVersion, asset, manager.get(), root);
        QSignalSpy failed(download.get(), &UpdatePackageDownload::failed);
        download->start();
        const QString directory = QDir(root).filePath(QStringLiteral("updates/v0.3.7"));
        QVERIFY(QFileInfo(directory).isDir()); // made for the attempt
        if (message.isEmpty() || variant == QLatin1String("manager gone")) {
            QTRY_COMPARE(download->bytesReceived(), qint64(50000));
            QVERIFY(QFileInfo(directory).isDir()); // holds the partial file (which may have no name yet)
            if (variant == QLatin1String("cancel")) {
                download->cancel();
            } else if (variant == QLatin1String("destroy")) {
                download.reset();
            } else {
                manager.reset();
            }
        }
        if (!message.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 1, 20000);
            const QString failure = failed.at(0).at(0).toString();
            if (message.endsWith(QStringLiteral("："))) {
                QVERIFY2(failure.startsWith(message) && failure.size() > message.size(), qPrintable(failure));
            } else {
                QCOMPARE(failure, message);
            }
            QVERIFY(!failure.contains(QStringLiteral("Unknown error")));
        } else {
            QCOMPARE(failed.size(), 0);
        }
        QVERIFY(!download || !download->isRunning());
        QVERIFY(!download || !download->isCompleted());
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(untrustedServer.requestCount(), 0);
        download.reset();
        QTest::qWait(20); // the aborted replies go
    }

    // The folders that were there before an attempt stay: only what the attempt made goes, and a
    // retry that succeeds keeps its folder with the verified package in it.
    void failedAttemptKeepsFoldersItDidNotMake()
    {
        const QByteArray body = updatePackageBytes(5000);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::status(206, body, "application/octet-stream"));
        const QString updates = cache->filePath(QStringLiteral("updates"));
        const QString other = QDir(updates).filePath(QStringLiteral("v0.3.5"));
        QVERIFY(QDir().mkpath(other));

        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(path)), manager.get(), cache->path());
        QCOMPARE(runToEnd(download).failure, QStringLiteral("下载失败：服务器返回 HTTP 206，应为 200。"));
        QCOMPARE(QDir(updates).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("v0.3.5")});

        // A folder of the version that existed before the attempt (empty or not) stays.
        const QString own = QDir(updates).filePath(QStringLiteral("v0.3.7"));
        QVERIFY(QDir().mkpath(own));
        QVERIFY(!runToEnd(download).completed);
        QVERIFY(QFileInfo(own).isDir());
        QVERIFY(QDir().rmdir(own));

        server.setResponse(path, LoopbackHttpsServer::Response::ok(body));
        const Outcome outcome = runToEnd(download);
        QVERIFY2(outcome.completed, qPrintable(outcome.failure));
        QCOMPARE(filesIn(own), QStringList{kFileName});
        QCOMPARE(updateFileContents(download.filePath()), body);
    }

    // A server that keeps the transfer alive with a few bytes at a time is ended by the rate rule;
    // one that is slow but above the minimum rate runs past several windows to the end. The window
    // is 3 s with a minimum of 1 KiB/s: the trickle (100 B/s) fails it however slowly the machine
    // runs, and the slow server (12.8 KB/s) fails it only when nothing arrives for more than 2.7 s
    // (a handshake, a stalled event loop); its body takes about 6.4 s, so the rule looks at it six
    // times over full windows.
    void slowTransferEndsAtTheRateRule_data()
    {
        QTest::addColumn<int>("bytesPerTick"); // the server sends this every 20 ms
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("completes");
        QTest::newRow("trickle below the minimum") << 2 << 256 * 1024 << false;
        QTest::newRow("slow but above the minimum") << 256 << 80 * 1024 << true;
    }

    void slowTransferEndsAtTheRateRule()
    {
        QFETCH(int, bytesPerTick);
        QFETCH(int, bodyBytes);
        QFETCH(bool, completes);
        const QByteArray body = updatePackageBytes(bodyBytes);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::trickled(body, bytesPerTick, 20));
        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(path)), manager.get(), cache->path());
        QCOMPARE(download.minimumBytesPerSecond(), qint64(1024));
        QCOMPARE(download.rateWindow(), 60000);
        download.setMinimumRate(1024, 3000); // 3072 bytes in any 3 s

        const Outcome outcome = runToEnd(download, 60000);
        QVERIFY(!download.isRunning());
        const QString directory = cache->filePath(QStringLiteral("updates/v0.3.7"));
        if (completes) {
            QVERIFY2(outcome.completed, qPrintable(outcome.failure));
            QCOMPARE(updateFileContents(download.filePath()), body);
            return;
        }
        QCOMPARE(outcome.failure, QStringLiteral("下载速度过慢：3 秒内平均低于 1.0 KB/s，已停止下载。"));
        QVERIFY(download.bytesReceived() > 0); // bytes kept coming: no inactivity time-out could end it
        QVERIFY(filesIn(directory).isEmpty());
    }

    void sizeLimitHoldsBeforeTheExcessIsWritten()
    {
        // The excess arrives at the end of a long body: the piece that would pass the limit is
        // refused and the partial file is gone afterwards.
        const QByteArray body = updatePackageBytes(600 * 1024);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::ok(body + QByteArray(3, 'x')));
        AppUpdateAsset asset = updateAssetFor(body, server.url(path));
        UpdatePackageDownload download(kVersion, asset, manager.get(), cache->path());
        const Outcome outcome = runToEnd(download);
        QCOMPARE(outcome.failure, QStringLiteral("服务器返回的安装包大小超过更新清单。"));
        QVERIFY(download.bytesReceived() <= asset.size);
        QVERIFY(filesIn(cache->filePath(QStringLiteral("updates/v0.3.7"))).isEmpty());
    }

    void retryStartsAFreshAttempt()
    {
        const QByteArray body = updatePackageBytes(200000);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::ok(body.left(100000)));
        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(path)), manager.get(), cache->path());
        QVERIFY(!runToEnd(download).completed);

        server.setResponse(path, LoopbackHttpsServer::Response::ok(body));
        const Outcome outcome = runToEnd(download);
        QVERIFY2(outcome.completed, qPrintable(outcome.failure));
        QCOMPARE(download.bytesReceived(), qint64(body.size()));
        QCOMPARE(updateFileContents(download.filePath()), body);
        QCOMPARE(server.requestCount(), 2);
    }

    void cancelAndDestructionLeaveNothingBehind()
    {
        const QByteArray body = updatePackageBytes(400000);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::stalled(body, 150000));
        const QString directory = cache->filePath(QStringLiteral("updates/v0.3.7"));

        {
            UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(path)), manager.get(), cache->path());
            QSignalSpy failed(&download, &UpdatePackageDownload::failed);
            download.start();
            QTRY_COMPARE(download.bytesReceived(), qint64(150000));
            QVERIFY(download.isRunning());
            // The network layer may hold only a bounded part of the body for us, so a server
            // faster than hashing and writing cannot fill memory.
            QCOMPARE(manager->sentCount(), 1);
            QNetworkReply* transfer = manager->sent().at(0).reply;
            QVERIFY(transfer);
            QVERIFY(transfer->readBufferSize() > 0);
            QVERIFY(transfer->readBufferSize() <= 4 * 1024 * 1024);
            download.cancel();
            QVERIFY(!download.isRunning());
            QVERIFY(filesIn(directory).isEmpty());
            QCOMPARE(failed.size(), 0);
        }
        {
            auto* download = new UpdatePackageDownload(kVersion, updateAssetFor(body, server.url(path)), manager.get(),
                                                       cache->path());
            download->start();
            QTRY_COMPARE(download->bytesReceived(), qint64(150000));
            delete download;
            QVERIFY(filesIn(directory).isEmpty());
        }
        QTest::qWait(50); // the aborted replies go
    }

    void missingManagerFailsAtOnce()
    {
        const QByteArray body = updatePackageBytes(100);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::ok(body));
        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(path)), manager.get(), cache->path());
        manager.reset();
        const Outcome outcome = runToEnd(download);
        QCOMPARE(outcome.failure, QStringLiteral("网络组件不可用，请重启软件后再试。"));
        QCOMPARE(server.requestCount(), 0);
    }

    void managerGoneDuringATransferEndsIt()
    {
        const QByteArray body = updatePackageBytes(400000);
        const QString path = QStringLiteral("/dl/") + kFileName;
        server.setResponse(path, LoopbackHttpsServer::Response::stalled(body, 100000));
        UpdatePackageDownload download(kVersion, updateAssetFor(body, server.url(path)), manager.get(), cache->path());
        QSignalSpy failed(&download, &UpdatePackageDownload::failed);
        download.start();
        QTRY_COMPARE(download.bytesReceived(), qint64(100000));
        manager.reset();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("网络组件不可用，请重启软件后再试。"));
        QVERIFY(!download.isRunning());
        QVERIFY(filesIn(cache->filePath(QStringLiteral("updates/v0.3.7"))).isEmpty());
    }

    void placeComesOnlyFromCheckedValues_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("filename");
        QTest::newRow("version with a folder") << "../0.3.7" << kFileName;
        QTest::newRow("file name with a folder") << kVersion << "../../Corvane-0.3.7-linux-x64.deb";
        QTest::newRow("file name of another version") << kVersion << "Corvane-0.3.8-linux-x64.deb";
        QTest::newRow("no version") << "" << kFileName;
    }

    void placeComesOnlyFromCheckedValues()
    {
        QFETCH(QString, version);
        QFETCH(QString, filename);
        const QByteArray body = updatePackageBytes(100);
        AppUpdateAsset asset = updateAssetFor(body, server.url(QStringLiteral("/dl/") + kFileName));
        asset.filename = filename;
        UpdatePackageDownload download(version, asset, manager.get(), cache->path());
        const Outcome outcome = runToEnd(download);
        QCOMPARE(outcome.failure, QStringLiteral("更新清单安装包文件名无效"));
        QCOMPARE(manager->sentCount(), 0);
        QVERIFY(QDir(cache->path()).isEmpty());
    }

    void cacheFolderProblemsAreReported()
    {
        const QByteArray body = updatePackageBytes(100);
        const QString path = QStringLiteral("/dl/") + kFileName;
        const AppUpdateAsset asset = updateAssetFor(body, server.url(path));

        // The cache root is a file: the folder cannot be made.
        const QString blocker = cache->filePath(QStringLiteral("not-a-folder"));
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        UpdatePackageDownload blocked(kVersion, asset, manager.get(), blocker);
        QCOMPARE(runToEnd(blocked).failure, QStringLiteral("无法创建更新缓存目录。"));

        // A folder stands where the package should go: it cannot be written.
        QVERIFY(QDir().mkpath(cache->filePath(QStringLiteral("updates/v0.3.7/") + kFileName)));
        UpdatePackageDownload occupied(kVersion, asset, manager.get(), cache->path());
        const QString failure = runToEnd(occupied).failure;
        QVERIFY2(failure.startsWith(QStringLiteral("无法写入更新缓存：")) && failure.size() > 9, qPrintable(failure));
        QCOMPARE(manager->sentCount(), 0);
    }

private:
    LoopbackHttpsServer server;
    LoopbackHttpsServer plainServer{LoopbackHttpsServer::Security::Plain};
    LoopbackHttpsServer untrustedServer{LoopbackHttpsServer::Security::UntrustedTls};
    std::unique_ptr<RecordingNetworkAccessManager> manager;
    std::unique_ptr<QTemporaryDir> cache;
};

QTEST_GUILESS_MAIN(TestUpdatePackageDownload)
#include "test_update_package_download.moc"
