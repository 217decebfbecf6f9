// The software update page against a loopback HTTPS server: every status of a check, the switch
// and its settings file, and the road from a found package through the download dialog to the
// desktop's installer (stood in for by a handler for "file" addresses; nothing is installed).

#include "settings_file_fixtures.h"
#include "settings_file_rules.h"
#include "software_update_page.h"
#include "update_service_address.h"

#include "desktop_file_recorder.h"
#include "loopback_https_server.h"
#include "modal_dialog_answerer.h"
#include "recording_network_access_manager.h"
#include "update_test_fixture.h"

#include "buttons.h"
#include "labels.h"
#include "setting_cards.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QSslError>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tests register their server answers under this path. A build that has its own update host is
// also held to it, because buildWithoutUpdateHostChecksNoServer compares the path of the built-in
// address with this constant.
const QString kManifestPath = QStringLiteral("/Corvane/ota/latest.json");

bool debianSystem()
{
    // This one file decides which package type and which status texts the hand-over tests expect:
    // deb where it exists, tar.gz elsewhere.
    return QFile::exists(QStringLiteral("/etc/debian_version"));
}

} // namespace

// Each test builds its own page, drives it through buttons and cards found by object name, and
// reads the result from the text of the status card. Qt Test calls initTestCase once, then init
// and cleanup around each test and each data row. The home directory, server and architecture last
// for the whole run. The manager, settings directory and desktop recorder are new for each row, so
// counts and files start from nothing.
class TestSoftwareUpdatePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // The three variables must be set before anything asks QStandardPaths for a location. They
        // move configuration, cache and data into the temporary home, and the hand-over test later
        // checks that the cache really lies there.
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        // Both names become part of QStandardPaths::CacheLocation, so the packages land in
        // cache/Wendrel/Corvane below the temporary home.
        QCoreApplication::setOrganizationName(QStringLiteral("Wendrel"));
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
        prepareUpdateNetworkTest();
        QString error;
        // One server answers for the whole run, on one port. If it can't start, the failure here
        // keeps Qt Test from running the test functions at all.
        QVERIFY2(server.startTrusted(&error), qPrintable(error));
        // The result is empty on a processor that has no package type. Tests that need an offered
        // package then skip themselves, and the rest still run.
        architecture = updateArchitectureOfThisMachine();
    }

    void init()
    {
        // The version is global to the process and everyAnswerEndsInOneStatus changes it, so it is
        // put back before each test. Otherwise its "0.3" row would leave an invalid version for
        // the tests that follow.
        QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));
        server.clearResponses();
        server.clearRequests();
        // A new manager starts with no recorded requests, so a test can compare sentCount() with
        // an absolute number.
        manager.reset(new RecordingNetworkAccessManager);
        settingsDirectory.reset(new QTemporaryDir);
        QVERIFY(settingsDirectory->isValid());
        // Only the path is made here, not the file. A test therefore starts as a first run does,
        // without a settings file, unless it writes one itself.
        settingsPath = settingsDirectory->filePath(QStringLiteral("corvane.ini"));
        // The argument is constructed before reset() destroys an old object. Two recorders don't
        // overlap here only because cleanup has already dropped the previous one.
        desktop.reset(new DesktopFileRecorder);
    }

    // The manager goes within the run: its network thread, left to the process exit, may be cut off
    // there and its TLS state reported as a leak.
    void cleanup()
    {
        desktop.reset();
        // The pages are locals of the test functions, so they and their requests are gone before
        // the manager they point to is deleted.
        manager.reset();
    }

    // Everything is compared straight after construction, with no event loop run in between, so
    // these are the values the constructor itself sets.
    void buildsItsCardsWithoutTouchingTheNetworkOrTheSettings()
    {
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        QCOMPARE(page.windowTitle(), QStringLiteral("软件更新"));
        auto* versionCard = page.findChild<FluentQt::SettingCard*>(QStringLiteral("updateCurrentVersionCard"));
        QVERIFY(versionCard);
        QCOMPARE(versionCard->title(), QStringLiteral("当前版本"));
        QCOMPARE(versionCard->content(), QStringLiteral("Corvane v0.3.6"));
        auto* switchCard = page.findChild<FluentQt::SwitchSettingCard*>(QStringLiteral("updateAutomaticCheckCard"));
        QVERIFY(switchCard);
        QCOMPARE(switchCard->title(), QStringLiteral("启动时检查更新"));
        QCOMPARE(switchCard->content(), QStringLiteral("关闭后仅在点击“检查更新”时联网。"));
        QVERIFY(switchCard->isChecked()); // the key is absent: on
        QVERIFY(page.automaticCheckEnabled());
        QCOMPARE(statusCard(page)->title(), QStringLiteral("更新状态"));
        QCOMPARE(status(page), QStringLiteral("尚未检查"));
        QCOMPARE(checkButton(page)->text(), QStringLiteral("检查更新"));
        QCOMPARE(downloadButton(page)->text(), QStringLiteral("下载并安装"));
        // The page isn't shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the button itself was hidden.
        QVERIFY(downloadButton(page)->isHidden());
        QVERIFY(!QFile::exists(settingsPath)); // reading the switch wrote nothing
        QCOMPARE(manager->sentCount(), 0);
    }

    // Each row gives an address and whether a check may send a request to it. Apart from the
    // capitals row, they differ from a usable address in scheme or host, or are empty.
    void addressMustBeHttps_data()
    {
        QTest::addColumn<QString>("address"); // "%1" stands for the loopback server's port
        QTest::addColumn<bool>("sent");
        QTest::newRow("plain http") << "http://127.0.0.1:%1/Corvane/ota/latest.json" << false;
        // QUrl turns the scheme into lower case when it parses, so this address must be treated
        // like any other HTTPS one.
        QTest::newRow("HTTPS in capitals") << "HTTPS://127.0.0.1:%1/Corvane/ota/latest.json" << true;
        QTest::newRow("no address") << "" << false;
        // Three slashes leave the host empty, so a test of the scheme alone would let this address
        // through.
        QTest::newRow("no host") << "https:///Corvane/ota/latest.json" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1:%1/Corvane/ota/latest.json" << false;
    }

    void addressMustBeHttps()
    {
        QFETCH(QString, address);
        QFETCH(bool, sent);
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.6")),
                                                                            "application/json"));
        // Calling arg() on a text without a place marker prints a warning, so the rows without a
        // port are left as they are.
        if (address.contains(QLatin1String("%1"))) {
            address = address.arg(server.port());
        }
        const QUrl url = address.isEmpty() ? QUrl() : QUrl(address, QUrl::TolerantMode);
        SoftwareUpdatePage page(url, settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        if (sent) {
            // The status changes inside checkForUpdates() itself, before the event loop runs, so
            // it can be compared without waiting. The refusal in the other branch is immediate
            // too.
            QCOMPARE(status(page), QStringLiteral("正在检查更新…"));
            QTRY_COMPARE(status(page), QStringLiteral("当前已是最新版本"));
            QCOMPARE(server.requestCount(), 1);
        } else {
            QCOMPARE(status(page), QStringLiteral("更新服务不可用"));
            QVERIFY(checkButton(page)->isEnabled());
            // Running the event loop for a moment gives a request that was queued instead of sent
            // at once the chance to show up in the two counts below.
            QTest::qWait(50);
            QCOMPARE(manager->sentCount(), 0);
            QCOMPARE(server.requestCount(), 0);
        }
    }

    // The outcome depends on the build. With an update host, only the form of the address is
    // checked. Without one, both the startup check and the manual check must report the service as
    // unavailable and send nothing.
    void buildWithoutUpdateHostChecksNoServer()
    {
        const QUrl url = appUpdateManifestUrl();
        if (!url.isEmpty()) {
            // A build given a host: the address is a clean HTTPS one for the manifest.
            QCOMPARE(url.scheme(), QStringLiteral("https"));
            QVERIFY(!url.host().isEmpty());
            QCOMPARE(url.path(), kManifestPath);
            // Leaving here keeps the test from running a check against the real host of such a
            // build.
            return;
        }
        SoftwareUpdatePage page(url, settingsPath, nullptr, manager.get());
        page.checkOnStartup();
        QCOMPARE(status(page), QStringLiteral("更新服务不可用"));
        page.checkForUpdates();
        QCOMPARE(status(page), QStringLiteral("更新服务不可用"));
        QCOMPARE(manager->sentCount(), 0);
    }

    void checkSendsOneRequestAsSpecified()
    {
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.6"))));
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        // This goes through the button, not checkForUpdates(), so the connection of the click is
        // covered as well.
        checkButton(page)->click();
        // The button is disabled within the click. A second click can't start another check while
        // the answer is on its way.
        QVERIFY(!checkButton(page)->isEnabled());
        QTRY_COMPARE(status(page), QStringLiteral("当前已是最新版本"));
        QVERIFY(checkButton(page)->isEnabled());
        QCOMPARE(manager->sentCount(), 1);
        // The recorder keeps the request as the page handed it to the manager. Redirect policy,
        // cache control and time-out don't appear on the wire, so the server could not confirm
        // them.
        const QNetworkRequest request = manager->sent().at(0).request;
        QCOMPARE(manager->sent().at(0).operation, QNetworkAccessManager::GetOperation);
        QCOMPARE(request.url(), server.url(kManifestPath));
        QCOMPARE(request.header(QNetworkRequest::UserAgentHeader).toString(), QStringLiteral("Corvane/0.3.6"));
        // This policy follows a redirect from HTTPS to HTTPS but refuses one that falls back to
        // plain http. The "redirect to http" row of the next test depends on it.
        QCOMPARE(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                 int(QNetworkRequest::NoLessSafeRedirectPolicy));
        QCOMPARE(request.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(),
                 int(QNetworkRequest::AlwaysNetwork));
        // This limit, in milliseconds, covers inactivity only, and each arriving byte extends it.
        // The total time of a check is bounded separately by checkDeadline().
        QCOMPARE(request.transferTimeout(), 8000);
        // The same value must also arrive at the server, not just sit in the request object.
        QCOMPARE(server.requests().at(0).headers.value("user-agent"), QByteArray("Corvane/0.3.6"));
    }

    // The answer column holds either a keyword that the test turns into a special response or a
    // plain version number for an ordinary manifest. The offered column tells whether the download
    // button must be showing at the end.
    void everyAnswerEndsInOneStatus_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("applicationVersion");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("offered");

        QTest::newRow("404") << "404" << "0.3.6" << "检查失败，请稍后重试" << false;
        QTest::newRow("html page") << "html" << "0.3.6" << "更新信息无效：更新清单不是有效 JSON" << false;
        QTest::newRow("too large") << "large" << "0.3.6" << "更新信息无效：更新清单为空或超过大小限制" << false;
        QTest::newRow("bad manifest") << "bad" << "0.3.6" << "更新信息无效：更新清单产品、通道或格式不匹配" << false;
        QTest::newRow("redirect to http") << "http redirect" << "0.3.6" << "检查失败，请稍后重试" << false;
        // The numbers have to be compared part by part. As text, "0.3.10" sorts before "0.3.6"
        // because '1' comes before '6', and the update would be missed.
        QTest::newRow("newer 0.3.10") << "0.3.10" << "0.3.6" << "发现新版本 v0.3.10" << true;
        QTest::newRow("same 0.3.6") << "0.3.6" << "0.3.6" << "当前已是最新版本" << false;
        QTest::newRow("older 0.3.5") << "0.3.5" << "0.3.6" << "当前版本高于可用版本 v0.3.5" << false;
        // A newer version alone is not an offer. The status still names it, but the button stays
        // hidden because there is nothing to install on this system.
        QTest::newRow("newer without a package here")
            << "foreign" << "0.3.6" << "发现新版本 v0.3.10，但当前平台暂无安装包" << false;
        // The manifest of this row is good and newer. The two-part "0.3" of the running program is
        // what ends the check, since it can't be compared.
        QTest::newRow("application version not strict") << "0.3.10" << "0.3" << "当前版本号无效" << false;
    }

    void everyAnswerEndsInOneStatus()
    {
        QFETCH(QString, answer);
        QFETCH(QString, applicationVersion);
        QFETCH(QString, expected);
        QFETCH(bool, offered);
        if (architecture.isEmpty()) {
            QSKIP("no package type exists for this processor");
        }
        // init() sets the version back to 0.3.6 before the next row.
        QCoreApplication::setApplicationVersion(applicationVersion);
        using Response = LoopbackHttpsServer::Response;
        Response response;
        if (answer == QLatin1String("404")) {
            response = Response::status(404, "<html>missing</html>", "text/html");
        } else if (answer == QLatin1String("html")) {
            response = Response::ok("<!DOCTYPE html><html><body>Corvane</body></html>", "text/html");
        } else if (answer == QLatin1String("large")) {
            // Spaces after a JSON document are legal, so the 2097152 added bytes leave the
            // manifest valid and its size is the only thing wrong with it.
            response = Response::ok(manifestOf(QStringLiteral("0.3.10")) + QByteArray(2 * 1024 * 1024, ' '),
                                    "application/json");
        } else if (answer == QLatin1String("bad")) {
            // Swaps the quoted channel word and leaves the other bytes of the manifest as they
            // were, so the refusal comes from the channel.
            response = Response::ok(QByteArray(manifestOf(QStringLiteral("0.3.10"))).replace("\"stable\"", "\"beta\""));
        } else if (answer == QLatin1String("http redirect")) {
            // The redirect itself arrives over HTTPS and points to plain http, which the redirect
            // policy of the request refuses.
            response = Response::redirect(302, QUrl(QStringLiteral("http://127.0.0.1:9/latest.json")));
        } else if (answer == QLatin1String("foreign")) {
            // Both packages fit the processor, so only their operating system rules them out on
            // Linux. The digests are well-formed 64-digit values for files that are not
            // downloaded.
            const QString base = server.url(QStringLiteral("/dl/")).toString();
            response = Response::ok(updateManifestBytes(updateManifestJson(
                QStringLiteral("0.3.10"),
                {updateAssetJson(QStringLiteral("0.3.10"), QStringLiteral("windows"), architecture,
                                 QStringLiteral("zip"), base, 10, QByteArray(64, 'a')),
                 updateAssetJson(QStringLiteral("0.3.10"), QStringLiteral("macos"), architecture,
                                 QStringLiteral("dmg"), base, 10, QByteArray(64, 'b'))})));
        } else {
            // What is left is a version number, used as the version of an otherwise ordinary
            // manifest.
            response = Response::ok(manifestOf(answer));
        }
        server.setResponse(kManifestPath, response);

        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        QCOMPARE(status(page), QStringLiteral("正在检查更新…"));
        // Waits only until the check has ended and compares once afterwards. A wrong status then
        // fails at once and shows its text, where waiting for the expected one would use up the
        // whole time-out.
        QTRY_VERIFY(status(page) != QStringLiteral("正在检查更新…"));
        QCOMPARE(status(page), expected);
        QVERIFY(checkButton(page)->isEnabled());
        QCOMPARE(!downloadButton(page)->isHidden(), offered);
        if (offered) {
            QVERIFY(downloadButton(page)->isEnabled());
        }
        QCOMPARE(manager->sentCount(), 1);
    }

    // A finished check leaves an offer behind. The test starts a second check that can't finish
    // and looks at what the page allows while it is pending.
    void newCheckForgetsTheOfferAtOnceAndRunsOnlyOnce()
    {
        if (architecture.isEmpty()) {
            QSKIP("no package type exists for this processor");
        }
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.10"))));
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("发现新版本 v0.3.10"));
        QVERIFY(!downloadButton(page)->isHidden());

        // This answer never completes within the test.
        server.setResponse(kManifestPath,
                           LoopbackHttpsServer::Response::stalled(manifestOf(QStringLiteral("0.3.10")), 10));
        page.checkForUpdates();
        // Compared without waiting: the old offer must disappear inside checkForUpdates(), not
        // when the new answer arrives. Otherwise a package from the previous manifest could be
        // installed in the meantime.
        QVERIFY(downloadButton(page)->isHidden());
        QCOMPARE(status(page), QStringLiteral("正在检查更新…"));
        page.checkForUpdates(); // one in flight: nothing happens
        page.downloadAndInstall(); // the offer is forgotten: nothing happens
        QTest::qWait(100);
        // The two requests are the finished first check and the stalled second one. The extra
        // check and the download call have added none.
        QCOMPARE(manager->sentCount(), 2);
        QVERIFY(!checkButton(page)->isEnabled());
    }

    void trickledManifestEndsAtTheDeadline()
    {
        // A good answer padded out and sent 16 bytes every 20 ms would take about 20 s, and the
        // network layer's inactivity time-out never fires while bytes keep coming.
        QByteArray answer = manifestOf(QStringLiteral("0.3.6"));
        // The padding brings the answer to 16384 bytes, which makes 1024 pieces of 16 bytes, or
        // about 20.5 s at 20 ms each. Being spaces, it leaves the JSON valid, so time is the only
        // reason to fail. The manifest must be shorter than 16 KB for the count to stay positive.
        answer.append(QByteArray(16 * 1024 - answer.size(), ' '));
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::trickled(answer, 16, 20));
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        QCOMPARE(page.checkDeadline(), 30000);
        // Must be set before the check starts. The default of 30 s would outlast both the trickled
        // answer and the 5 s that QTRY_COMPARE waits. After 800 ms only about 40 of the 1024
        // pieces have been sent.
        page.setCheckDeadline(800);
        page.checkForUpdates();
        QCOMPARE(status(page), QStringLiteral("正在检查更新…"));
        QTRY_COMPARE(status(page), QStringLiteral("检查失败，请稍后重试"));
        QVERIFY(checkButton(page)->isEnabled());
        QVERIFY(downloadButton(page)->isHidden());
        // Running into the deadline ends the check for good; the page doesn't ask again by itself.
        QCOMPARE(server.requestCount(), 1);

        // The next check has a deadline of its own and ends normally.
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.6"))));
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("当前已是最新版本"));
    }

    // Uses a second server whose certificate is not trusted. Its manifest would offer 0.3.10, so a
    // page that read it would show the download button.
    void untrustedServerIsRefusedBeforeAnyManifestIsRead()
    {
        LoopbackHttpsServer untrusted(LoopbackHttpsServer::Security::UntrustedTls);
        QString error;
        QVERIFY2(untrusted.startTrusted(&error), qPrintable(error)); // starts, trusts nothing
        untrusted.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.10"))));
        // The spy must be connected before the check, because the signal comes during the
        // handshake.
        QSignalSpy sslErrors(manager.get(), &QNetworkAccessManager::sslErrors);
        SoftwareUpdatePage page(untrusted.url(kManifestPath), settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("检查失败，请稍后重试"));
        QCOMPARE(untrusted.requestCount(), 0); // the handshake failed: no request was served
        QVERIFY(downloadButton(page)->isHidden());
        QCOMPARE(sslErrors.size(), 1);
        // The signal carries the reply first and the list of errors second, hence index 1.
        const auto errors = sslErrors.at(0).at(1).value<QList<QSslError>>();
        QVERIFY(!errors.isEmpty());
        for (const QSslError& sslError : errors) {
            QCOMPARE(sslError.error(), QSslError::SelfSignedCertificate); // refused for trust alone
        }
    }

    // Each block stands for one run of the program. The page is destroyed at the end of its block,
    // so the settings file is all that carries the choice to the next one.
    void switchIsStoredAtOnceAndReadAtTheNextStart()
    {
        {
            SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
            auto* switchCard = page.findChild<FluentQt::SwitchSettingCard*>(QStringLiteral("updateAutomaticCheckCard"));
            // Changes the card the way a user does, without calling the page. The second block
            // covers the page's own setter.
            switchCard->setChecked(false);
            QVERIFY(!page.automaticCheckEnabled());
            // Read while the page is still alive, so the storing can't have been left to its
            // destructor.
            const QSettings stored(settingsPath, QSettings::IniFormat);
            QCOMPARE(stored.value(QStringLiteral("updates/checkOnStartup")).toBool(), false);
            // An absent key would also read as false above, so this proves that the value was
            // really written.
            QVERIFY(stored.contains(QStringLiteral("updates/checkOnStartup")));
        }
        {
            SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
            QVERIFY(!page.automaticCheckEnabled());
            page.checkOnStartup();
            // A startup check that is switched off has a status of its own, different from the
            // "not checked yet" of a new page.
            QCOMPARE(status(page), QStringLiteral("启动时检查已关闭"));
            QTest::qWait(50);
            QCOMPARE(manager->sentCount(), 0);

            page.setAutomaticCheckEnabled(true);
            QVERIFY(page.automaticCheckEnabled());
            const QSettings stored(settingsPath, QSettings::IniFormat);
            QCOMPARE(stored.value(QStringLiteral("updates/checkOnStartup")).toBool(), true);
        }
        {
            server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.6"))));
            SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
            // The second run stored true, so this startup check must go through to the server like
            // a manual one.
            page.checkOnStartup();
            QTRY_COMPARE(status(page), QStringLiteral("当前已是最新版本"));
            QCOMPARE(manager->sentCount(), 1);
        }
    }

    // The switch is never written into a settings file that could not be read (the settings
    // object would write back only what it read of it), nor read from one beyond the bounds or
    // with a value no settings object may decode; nor is it written when the settings object would
    // write the file back beyond the bounds. The file stays as it was, and the status line says
    // that the change was not kept, and why.
    void switchIsNotStoredIntoAFileThatCannotBeRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QString unusable = QStringLiteral("启动时检查更新的设置未保存：用户配置文件不可用（%1）。");
        // The header "[broken" has no closing bracket, which makes the file malformed even though
        // the switch above it could be read.
        QTest::newRow("a damaged section") << QByteArray("[updates]\ncheckOnStartup=true\n[broken\nx=1\n")
                                           << unusable.arg(QStringLiteral("格式错误"));
        // One line more than the bound: 131073 line ends against the 131072 named in the message.
        QTest::newRow("too many lines") << QByteArray(kMaxSettingsFileLines + 1, '\n')
                                        << unusable.arg(QStringLiteral("超过 131072 行"));
        // The file says false, yet the test expects the switch to be on. A file that is refused
        // contributes no value at all, and the default applies.
        QTest::newRow("a nested value")
            << "[updates]\ncheckOnStartup=false\nx=" + settingsVariantValue(settingsSerializedNestedLists(30000)) + "\n"
            << unusable.arg(QStringLiteral("含有嵌套的 @Variant 值"));
        // This file is within the bounds as it lies, and only the form in which it would be
        // written back goes past them. Its message therefore speaks of the state after saving,
        // unlike the other three.
        QTest::newRow("groups written back past the line bound")
            << "[updates]\ncheckOnStartup=true\n" + settingsGroupsGrowingOnRewrite(44000)
            << QStringLiteral("启动时检查更新的设置未保存：保存后用户配置文件将不可用（超过 131072 行）。");
    }

    void switchIsNotStoredIntoAFileThatCannotBeRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Comparing the count rules out a short write, which would leave a different file from the
        // one the row describes.
        QCOMPARE(file.write(content), qint64(content.size()));
        // Closing flushes the content, so the page built below sees the whole file.
        file.close();

        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        // Holds for every row, including the one whose file stores false.
        QVERIFY(page.automaticCheckEnabled());
        page.setAutomaticCheckEnabled(false);
        QCOMPARE(status(page), expected);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte for byte, so even a rewrite that keeps the meaning but changes the layout would
        // fail.
        QVERIFY(file.readAll() == content);
        // Hidden files are listed too, so a lock or temporary file left beside the settings file
        // would show up here.
        QCOMPARE(QDir(settingsDirectory->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("corvane.ini")});
    }

    // With an empty path the switch still works for the life of the page, but nothing is written
    // to the directory.
    void withoutASettingsPathTheSwitchIsNotStored()
    {
        SoftwareUpdatePage page(server.url(kManifestPath), QString(), nullptr, manager.get());
        QVERIFY(page.automaticCheckEnabled());
        page.setAutomaticCheckEnabled(false);
        QVERIFY(!page.automaticCheckEnabled());
        QVERIFY(QDir(settingsDirectory->path()).isEmpty());
    }

    // The page gets no manager here, so the recorder sees nothing and the server's own count is
    // used. The certificate is still accepted because startTrusted() isn't tied to one manager.
    void pageWithoutAManagerMakesItsOwn()
    {
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.6"))));
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath);
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("当前已是最新版本"));
        QCOMPARE(server.requestCount(), 1);
    }

    void downloadsVerifiesAndHandsTheFoundPackageOver()
    {
        if (architecture.isEmpty()) {
            QSKIP("no package type exists for this processor");
        }
        // The manifest takes size and digest from these same bytes, so the download can pass
        // verification, and the handed-over file is compared with them at the end.
        const QByteArray package = preparePackages();
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("发现新版本 v0.3.10"));

        ModalDialogAnswerer answerer;
        QString seenWhileOpen;
        // The answer must be in place before the click. The click runs the modal dialog in a
        // nested event loop and returns only after it has closed, so the open dialog can be
        // examined only from this callback.
        answerer.answer([&](QWidget* dialog) {
            seenWhileOpen = ModalDialogAnswerer::visibleText(dialog);
            // QVERIFY inside the callback returns from the callback alone. A failure is still
            // recorded, but the test function goes on.
            QVERIFY(!downloadButton(page)->isEnabled()); // disabled while the dialog runs
        }); // no click: a verified package accepts the dialog by itself
        downloadButton(page)->click();
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(seenWhileOpen.contains(QStringLiteral("正在下载 Corvane 0.3.10")));

        // The manifest offers both types on every Linux system, so the page has to choose: the deb
        // on Debian and its relatives, the archive elsewhere.
        const QString type = debianSystem() ? QStringLiteral("deb") : QStringLiteral("tar.gz");
        QCOMPARE(status(page), debianSystem() ? QStringLiteral("DEB 已交给系统软件安装器，请确认安装。")
                                              : QStringLiteral("更新压缩包已打开，请按发行版方式替换程序。"));
        QVERIFY(!downloadButton(page)->isEnabled()); // handed off: stays disabled
        QVERIFY(!downloadButton(page)->isHidden());
        QCOMPARE(desktop->opened().size(), 1);
        const QString handedOver = desktop->opened().at(0).toLocalFile();
        const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // Confirms that the redirected cache is in use, so the download did not go into the real
        // cache of whoever runs the test.
        QVERIFY(cacheRoot.startsWith(home.path()));
        // For x64 on Debian this is updates/v0.3.10/Corvane-0.3.10-linux-x64.deb below the cache
        // directory.
        QCOMPARE(handedOver, QDir(cacheRoot).filePath(
                                 QStringLiteral("updates/v0.3.10/Corvane-0.3.10-linux-%1.%2").arg(architecture, type)));
        QCOMPARE(updateFileContents(handedOver), package);
    }

    void cancelledDownloadOffersThePackageAgain()
    {
        if (architecture.isEmpty()) {
            QSKIP("no package type exists for this processor");
        }
        // The package stops after 1000 of its 300000 bytes, so the dialog stays open until the
        // cancel button is clicked.
        preparePackages(/*stall=*/true);
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("发现新版本 v0.3.10"));

        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("取消")));
        downloadButton(page)->click();
        QVERIFY(answerer.waitUntilAnswered());
        QTRY_VERIFY(downloadButton(page)->isEnabled());
        // The offer survives a cancelled download, so the user can start again without another
        // check.
        QCOMPARE(status(page), QStringLiteral("发现新版本 v0.3.10"));
        QVERIFY(desktop->opened().isEmpty());
    }

    void failedHandOffOffersThePackageAgain()
    {
        if (architecture.isEmpty()) {
            QSKIP("no package type exists for this processor");
        }
        preparePackages();
        desktop->setOpens(false);
        // Must come before the warning is printed. Qt Test also fails the test if the expected
        // message does not appear, so this checks that the refusal took place.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refuseFile")));
        SoftwareUpdatePage page(server.url(kManifestPath), settingsPath, nullptr, manager.get());
        page.checkForUpdates();
        QTRY_COMPARE(status(page), QStringLiteral("发现新版本 v0.3.10"));

        ModalDialogAnswerer answerer;
        // The answer does nothing because the verified package closes the dialog by itself. The
        // failure comes afterwards, when the file is opened.
        answerer.answer([](QWidget*) {});
        downloadButton(page)->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(status(page), debianSystem() ? QStringLiteral("无法打开系统软件安装器。")
                                              : QStringLiteral("无法打开更新压缩包。"));
        // After a successful hand-over the button stays disabled; after a failed one it must be
        // usable again.
        QVERIFY(downloadButton(page)->isEnabled());
    }

private:
    // The object names in these helpers have to match those the page gives its widgets.
    // findChild() returns null for an unknown name, and the callers use the result without
    // checking it.
    static FluentQt::SettingCard* statusCard(SoftwareUpdatePage& page)
    {
        return page.findChild<FluentQt::SettingCard*>(QStringLiteral("updateStatusCard"));
    }
    static QString status(SoftwareUpdatePage& page) { return statusCard(page)->content(); }
    static QAbstractButton* checkButton(SoftwareUpdatePage& page)
    {
        return page.findChild<QAbstractButton*>(QStringLiteral("updateCheckButton"));
    }
    static QAbstractButton* downloadButton(SoftwareUpdatePage& page)
    {
        return page.findChild<QAbstractButton*>(QStringLiteral("updateDownloadButton"));
    }

    // A manifest of `version` with packages for this machine (deb and tar.gz) and for Windows.
    QByteArray manifestOf(const QString& version, const QByteArray& package = QByteArray("package"))
    {
        const QString base = server.url(QStringLiteral("/dl/")).toString();
        const QByteArray digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        // Without a known architecture the manifest still needs a plausible one, so that tests
        // which don't install anything get a valid answer.
        const QString arch = architecture.isEmpty() ? QStringLiteral("x64") : architecture;
        return updateManifestBytes(updateManifestJson(
            version, {updateAssetJson(version, QStringLiteral("windows"), arch, QStringLiteral("zip"), base,
                                      package.size(), digest),
                      updateAssetJson(version, QStringLiteral("linux"), arch, QStringLiteral("tar.gz"), base,
                                      package.size(), digest),
                      updateAssetJson(version, QStringLiteral("linux"), arch, QStringLiteral("deb"), base,
                                      package.size(), digest)}));
    }

    // Serves a 0.3.10 manifest and its Linux packages; returns the package bytes.
    QByteArray preparePackages(bool stall = false)
    {
        const QByteArray package = updatePackageBytes(300000);
        server.setResponse(kManifestPath, LoopbackHttpsServer::Response::ok(manifestOf(QStringLiteral("0.3.10"), package)));
        // Both types are served because the page picks one according to the system the test runs
        // on.
        for (const QString& type : {QStringLiteral("deb"), QStringLiteral("tar.gz")}) {
            // The path has to equal the one the manifest gives, which is the /dl/ base followed by
            // the file name.
            server.setResponse(QStringLiteral("/dl/Corvane-0.3.10-linux-%1.%2").arg(architecture, type),
                               stall ? LoopbackHttpsServer::Response::stalled(package, 1000)
                                     : LoopbackHttpsServer::Response::ok(package));
        }
        return package;
    }

    // Removed with everything in it when the test object is destroyed. Members go in reverse
    // order, so the server is gone by then.
    QTemporaryDir home;
    LoopbackHttpsServer server;
    // Owned here and only lent to the pages, which must not outlive it.
    std::unique_ptr<RecordingNetworkAccessManager> manager;
    std::unique_ptr<QTemporaryDir> settingsDirectory;
    QString settingsPath;
    QString architecture;
    std::unique_ptr<DesktopFileRecorder> desktop;
};

QTEST_MAIN(TestSoftwareUpdatePage)
#include "test_software_update_page.moc"
