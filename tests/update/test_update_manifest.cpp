// The release manifest: strict reading, version comparison and the choice of package.

#include "update_manifest.h"

#include "update_test_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QtTest>

#include <functional>

namespace {

// It has 64 lower-case hexadecimal digits, the length of a SHA-256 in text form. Rows cut it to
// 63, extend it to 65 or change its case to test the digest rule.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Version, address prefix, size and digest are fixed here, so two calls with the same three
// arguments describe the same package. The duplicate and count rows rely on that.
QJsonObject assetObject(const QString& os, const QString& architecture, const QString& type)
{
    return updateAssetJson(QStringLiteral("0.3.7"), os, architecture, type,
                           QStringLiteral("https://127.0.0.1:8443/dl/"), 1048576, kDigest.toLatin1());
}

// A valid manifest: version 0.3.7 with a Linux deb package.
QJsonObject baseManifest()
{
    return updateManifestJson(
        QStringLiteral("0.3.7"),
        QJsonArray{assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb"))});
}

QByteArray bytes(const QJsonObject& root)
{
    return updateManifestBytes(root);
}

// Each call starts from a new base manifest, so a change made for one row cannot leak into another
// and a refusal can be traced to that one change.
QByteArray withRoot(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject root = baseManifest();
    change(root);
    return bytes(root);
}

// The base manifest with its first asset changed.
QByteArray withAsset(const std::function<void(QJsonObject&)>& change)
{
    return withRoot([&](QJsonObject& root) {
        // Qt's JSON containers are values, so toArray and toObject give copies. The changed asset
        // has to be put back into the array and the array back into the root, or the edit would be
        // lost.
        QJsonArray assets = root.value(QStringLiteral("assets")).toArray();
        QJsonObject asset = assets.at(0).toObject();
        change(asset);
        assets.replace(0, asset);
        root.insert(QStringLiteral("assets"), assets);
    });
}

// insert overwrites the key if it is present, so the rest of the asset stays valid.
QByteArray withAssetValue(const QString& key, const QJsonValue& value)
{
    return withAsset([&](QJsonObject& asset) { asset.insert(key, value); });
}

QByteArray withAssets(const QJsonArray& assets)
{
    return withRoot([&](QJsonObject& root) { root.insert(QStringLiteral("assets"), assets); });
}

// The base document padded with blanks after the object to exactly `size` bytes.
QByteArray paddedTo(qsizetype size)
{
    QByteArray document = bytes(baseManifest());
    // Blanks after the closing brace are legal JSON whitespace, so only the length changes. The
    // requested size must be at least that of the base document.
    document.append(QByteArray(size - document.size(), ' '));
    return document;
}

// No accepted document can produce this content: "sentinel" is not a valid version and the single
// asset has no file name. If it is still there after a refused parse, the output was not touched.
AppUpdateManifest sentinelManifest()
{
    AppUpdateManifest manifest;
    manifest.version = QStringLiteral("sentinel");
    manifest.assets.append(AppUpdateAsset());
    return manifest;
}

// This builds an already normalised record without going through the parser, so the selection and
// file name tests do not depend on parsing. For linux, x64 and deb the name ends in
// "linux-x64.deb", and the address ends in the same name.
AppUpdateAsset assetRecord(const QString& os, const QString& architecture, const QString& type)
{
    AppUpdateAsset asset;
    asset.os = os;
    asset.architecture = architecture;
    asset.packageType = type;
    asset.filename = QStringLiteral("Corvane-0.3.7-%1-%2.%3").arg(os, architecture, type);
    asset.size = 10;
    asset.sha256 = kDigest.toLatin1();
    asset.url = QUrl(QStringLiteral("https://127.0.0.1/") + asset.filename);
    return asset;
}

} // namespace

// The tests feed generated JSON to parseAppUpdateManifest and hand-built records to the selection
// and naming functions. A pattern runs through them: outputs are filled with marker values first,
// so that a success must replace them and a failure must leave the result alone while setting the
// error text. The expected messages are exact, which also fixes the order in which the rules are
// applied.
class TestUpdateManifest : public QObject
{
    Q_OBJECT

private slots:
    void readsAValidManifest()
    {
        QJsonObject root = baseManifest();
        QJsonArray assets = root.value(QStringLiteral("assets")).toArray();
        // The second package is for another system and processor, which shows that reading keeps
        // foreign packages and their order. Choosing among them is left to the selection
        // functions.
        assets.append(assetObject(QStringLiteral("windows"), QStringLiteral("arm64"), QStringLiteral("zip")));
        root.insert(QStringLiteral("assets"), assets);

        AppUpdateManifest manifest;
        // The old text must be cleared on success, and to a null string rather than just an empty
        // one.
        QString error = QStringLiteral("old");
        QVERIFY(parseAppUpdateManifest(bytes(root), &manifest, &error));
        QVERIFY(error.isNull());
        QCOMPARE(manifest.version, QStringLiteral("0.3.7"));
        QCOMPARE(manifest.publishedAt, QDateTime(QDate(2026, 1, 2), QTime(1, 4, 5), Qt::UTC));
        // QDateTime equality compares moments, so the same instant in local time would pass the
        // line above. This check makes sure the value is held in UTC.
        QCOMPARE(manifest.publishedAt.timeSpec(), Qt::UTC);
        QCOMPARE(manifest.releaseNotesUrl, QUrl(QStringLiteral("https://127.0.0.1/notes")));
        QCOMPARE(manifest.assets.size(), 2);
        const AppUpdateAsset& first = manifest.assets.at(0);
        QCOMPARE(first.os, QStringLiteral("linux"));
        QCOMPARE(first.architecture, QStringLiteral("x64"));
        QCOMPARE(first.packageType, QStringLiteral("deb"));
        QCOMPARE(first.filename, QStringLiteral("Corvane-0.3.7-linux-x64.deb"));
        QCOMPARE(first.size, qint64(1048576));
        QCOMPARE(first.sha256, kDigest.toLatin1());
        QCOMPARE(first.url, QUrl(QStringLiteral("https://127.0.0.1:8443/dl/Corvane-0.3.7-linux-x64.deb")));
        QCOMPARE(manifest.assets.at(1).filename, QStringLiteral("Corvane-0.3.7-windows-arm64.zip"));
    }

    void refusesWithoutAnOutput()
    {
        QString error;
        QVERIFY(!parseAppUpdateManifest(bytes(baseManifest()), nullptr, &error));
        QCOMPARE(error, QStringLiteral("更新清单输出参数无效"));
        // With both pointers null the call must still return false, so the error text is optional.
        QVERIFY(!parseAppUpdateManifest(bytes(baseManifest()), nullptr, nullptr));
    }

    // One change to the base document per row; an empty message means the document is accepted.
    void checksEveryRuleInOrder_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");

        // Each message stands for a group of rules, and the rows below follow the order in which
        // the groups are checked. Where a document breaks two rules, the expected message shows
        // which is tested first.
        const QString size = QStringLiteral("更新清单为空或超过大小限制");
        const QString json = QStringLiteral("更新清单不是有效 JSON");
        const QString format = QStringLiteral("更新清单产品、通道或格式不匹配");
        const QString version = QStringLiteral("更新清单版本号无效");
        const QString published = QStringLiteral("更新清单发布时间或发布说明地址无效");
        const QString count = QStringLiteral("更新清单安装包列表为空或数量异常");
        const QString record = QStringLiteral("更新清单包含无效安装包记录");
        const QString platform = QStringLiteral("更新清单包含不支持的平台或安装包格式");
        const QString filename = QStringLiteral("更新清单安装包文件名无效");
        const QString sizeOrDigest = QStringLiteral("更新清单安装包大小或 SHA-256 无效");
        const QString url = QStringLiteral("更新清单安装包下载地址无效");
        const QString duplicate = QStringLiteral("更新清单包含重复的平台安装包");

        QTest::newRow("base") << bytes(baseManifest()) << QString();
        QTest::newRow("empty") << QByteArray() << size;
        // The limit of 65536 bytes is inclusive. One more blank is refused although the JSON
        // itself is still valid.
        QTest::newRow("65536 bytes") << paddedTo(65536) << QString();
        QTest::newRow("65537 bytes") << paddedTo(65537) << size;
        // This is both too long and not JSON. The size message proves that the length is checked
        // before any parsing.
        QTest::newRow("65537 bytes of garbage") << QByteArray(65537, 'x') << size;
        // Valid JSON is not enough, because the top level has to be an object.
        QTest::newRow("top-level array") << QByteArray("[" + bytes(baseManifest()) + "]") << json;
        QTest::newRow("cut short") << bytes(baseManifest()).chopped(1) << json;
        QTest::newRow("html") << QByteArray("<!DOCTYPE html><html><body>404</body></html>") << json;

        // The text is edited directly because Qt would write the number 1.0 back as 1. The
        // replacement needs the compact form, with no blank after the colon. JSON has a single
        // number type, so 1.0 must count as 1.
        QTest::newRow("schema_version 1.0")
            << bytes(baseManifest()).replace("\"schema_version\":1", "\"schema_version\":1.0") << QString();
        QTest::newRow("schema_version string 1")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("schema_version"), QStringLiteral("1")); })
            << format;
        QTest::newRow("schema_version 2")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("schema_version"), 2); }) << format;
        // A fraction must not be cut down to the accepted value 1.
        QTest::newRow("schema_version 1.5")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("schema_version"), 1.5); }) << format;
        QTest::newRow("schema_version absent")
            << withRoot([](QJsonObject& r) { r.remove(QStringLiteral("schema_version")); }) << format;
        // Product and channel are compared exactly, without the trimming that the version and
        // platform fields get.
        QTest::newRow("product with a trailing blank")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("product"), QStringLiteral("Corvane ")); })
            << format;
        QTest::newRow("channel Stable")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("channel"), QStringLiteral("Stable")); })
            << format;

        // These cover a leading zero, too few and too many segments, a suffix, a prefix, an empty
        // segment and empty text. The last two overflow: 2147483648 is one above the largest
        // signed 32-bit value, and the twenty-digit number does not even fit in 64 bits.
        for (const char* text : {"01.2.3", "1.2", "1.2.3.4", "1.2.3-rc1", "v1.2.3", "1..3", "",
                                 "1.2.2147483648", "99999999999999999999.0.0"}) {
            QTest::newRow(qPrintable(QStringLiteral("version '%1'").arg(QLatin1String(text))))
                << withRoot([&](QJsonObject& r) { r.insert(QStringLiteral("version"), QLatin1String(text)); })
                << version;
        }
        QTest::newRow("version as a number")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("version"), 1.5); }) << version;
        // Surrounding blanks are removed before the version is used. The test body expects exactly
        // "0.3.7", and the asset's file name has to match the trimmed text.
        QTest::newRow("version with blanks") << withRoot([](QJsonObject& r) {
            r.insert(QStringLiteral("version"), QStringLiteral("  0.3.7 "));
        }) << QString();

        QTest::newRow("unreadable date")
            << withRoot([](QJsonObject& r) { r.insert(QStringLiteral("published_at"), QStringLiteral("yesterday")); })
            << published;
        // Release notes must be present and use https; a missing address and a plain http one give
        // the same message.
        QTest::newRow("release notes over http") << withRoot([](QJsonObject& r) {
            r.insert(QStringLiteral("release_notes_url"), QStringLiteral("http://127.0.0.1/notes"));
        }) << published;
        QTest::newRow("release notes absent")
            << withRoot([](QJsonObject& r) { r.remove(QStringLiteral("release_notes_url")); }) << published;

        // All seventeen are the same package, so they would also break the duplicate rule. The
        // count message shows that the number is checked before the records are read.
        QJsonArray seventeen;
        for (int i = 0; i < 17; ++i) {
            seventeen.append(assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb")));
        }
        QTest::newRow("17 assets") << withAssets(seventeen) << count;
        // Two systems, two processors and four types give 2 * 2 * 4 = 16 distinct packages, the
        // largest list allowed. It includes pairs such as windows with deb, so the parser does not
        // tie a package type to a system.
        QJsonArray sixteen;
        const QStringList oses = {QStringLiteral("windows"), QStringLiteral("macos")};
        const QStringList architectures = {QStringLiteral("x64"), QStringLiteral("arm64")};
        const QStringList types = {QStringLiteral("zip"), QStringLiteral("dmg"), QStringLiteral("deb"),
                                   QStringLiteral("tar.gz")};
        for (const QString& os : oses)
            for (const QString& architecture : architectures)
                for (const QString& type : types)
                    sixteen.append(assetObject(os, architecture, type));
        QTest::newRow("16 assets") << withAssets(sixteen) << QString();
        QTest::newRow("no assets") << withAssets({}) << count;
        QTest::newRow("assets as an object") << withRoot([](QJsonObject& r) {
            r.insert(QStringLiteral("assets"),
                     assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb")));
        }) << count;
        QTest::newRow("asset as a string") << withAssets({QStringLiteral("linux")}) << record;

        QTest::newRow("os freebsd") << withAssetValue(QStringLiteral("os"), QStringLiteral("freebsd")) << platform;
        QTest::newRow("architecture x86")
            << withAssetValue(QStringLiteral("architecture"), QStringLiteral("x86")) << platform;
        QTest::newRow("package type rpm")
            << withAssetValue(QStringLiteral("package_type"), QStringLiteral("rpm")) << platform;
        // Platform values are trimmed and lower-cased, and AMD64 becomes x64. The file name and
        // address already use the normalised forms, so they still match.
        QTest::newRow("AMD64 and ' Linux ' normalised") << withAsset([](QJsonObject& a) {
            a.insert(QStringLiteral("os"), QStringLiteral(" Linux "));
            a.insert(QStringLiteral("architecture"), QStringLiteral("AMD64"));
            a.insert(QStringLiteral("package_type"), QStringLiteral(" DEB"));
        }) << QString();
        // The expected name is built from the normalised processor, x64, and not from the spelling
        // in the record. The address is changed along with the name so that the two agree and only
        // the file name rule is broken.
        QTest::newRow("file name with amd64") << withAsset([](QJsonObject& a) {
            a.insert(QStringLiteral("architecture"), QStringLiteral("amd64"));
            a.insert(QStringLiteral("filename"), QStringLiteral("Corvane-0.3.7-linux-amd64.deb"));
            a.insert(QStringLiteral("url"), QStringLiteral("https://127.0.0.1/Corvane-0.3.7-linux-amd64.deb"));
        }) << filename;
        QTest::newRow("file name of another version")
            << withAssetValue(QStringLiteral("filename"), QStringLiteral("Corvane-0.3.6-linux-x64.deb")) << filename;
        // A folder part is refused, not stripped off.
        QTest::newRow("file name with a folder")
            << withAssetValue(QStringLiteral("filename"), QStringLiteral("../Corvane-0.3.7-linux-x64.deb"))
            << filename;
        // Letter case counts in the file name, unlike in the platform fields.
        QTest::newRow("file name in another case")
            << withAssetValue(QStringLiteral("filename"), QStringLiteral("corvane-0.3.7-linux-x64.deb")) << filename;

        // The largest size is 2^32 bytes, inclusive. It is written as a double because JSON
        // numbers are held that way, and a double represents whole numbers of this magnitude
        // exactly.
        QTest::newRow("size 4294967296") << withAssetValue(QStringLiteral("size"), 4294967296.0) << QString();
        // The values are one above the limit, zero, a negative number and a fraction; 12.5 must be
        // refused, not rounded.
        for (double bad : {4294967297.0, 0.0, -5.0, 12.5}) {
            QTest::newRow(qPrintable(QStringLiteral("size %1").arg(bad, 0, 'f', 1)))
                << withAssetValue(QStringLiteral("size"), bad) << sizeOrDigest;
        }
        QTest::newRow("size as a string") << withAssetValue(QStringLiteral("size"), QStringLiteral("1024"))
                                          << sizeOrDigest;
        QTest::newRow("size absent")
            << withAsset([](QJsonObject& a) { a.remove(QStringLiteral("size")); }) << sizeOrDigest;
        QTest::newRow("digest of 63 digits")
            << withAssetValue(QStringLiteral("sha256"), kDigest.left(63)) << sizeOrDigest;
        QTest::newRow("digest of 65 digits")
            << withAssetValue(QStringLiteral("sha256"), kDigest + QLatin1Char('0')) << sizeOrDigest;
        // The length is right at 64, so only the last character, "g", can cause the refusal.
        QTest::newRow("digest not hexadecimal")
            << withAssetValue(QStringLiteral("sha256"), kDigest.left(63) + QLatin1Char('g')) << sizeOrDigest;
        // The digest is trimmed and lower-cased before it is stored, and the test body compares it
        // with the lower-case kDigest.
        QTest::newRow("digest in upper case with blanks")
            << withAssetValue(QStringLiteral("sha256"), QStringLiteral(" ") + kDigest.toUpper()) << QString();

        const QString base = QStringLiteral("https://127.0.0.1/dl/");
        // A query does not count as part of the name, so a signed download address is accepted.
        QTest::newRow("url with a query")
            << withAssetValue(QStringLiteral("url"), base + QStringLiteral("Corvane-0.3.7-linux-x64.deb?sig=1"))
            << QString();
        QTest::newRow("url over http")
            << withAssetValue(QStringLiteral("url"), QStringLiteral("http://127.0.0.1/dl/Corvane-0.3.7-linux-x64.deb"))
            << url;
        QTest::newRow("url ending in another name")
            << withAssetValue(QStringLiteral("url"), base + QStringLiteral("Corvane-0.3.7-linux-x64.tar.gz")) << url;
        // The name is compared after percent-decoding. "%2E" is a dot, so this path ends in
        // "x64.deb.x", which is not the announced file.
        QTest::newRow("url encoding another name")
            << withAssetValue(QStringLiteral("url"), base + QStringLiteral("Corvane-0.3.7-linux-x64%2Edeb%2Ex"))
            << url;
        QTest::newRow("url without a host")
            << withAssetValue(QStringLiteral("url"), QStringLiteral("https:///dl/Corvane-0.3.7-linux-x64.deb")) << url;
        // With a trailing slash the last path segment is empty, so there is no file name to match.
        QTest::newRow("url ending in a slash")
            << withAssetValue(QStringLiteral("url"), base + QStringLiteral("Corvane-0.3.7-linux-x64.deb/")) << url;

        // amd64 is normalised to x64, so both packages stand for linux, x64 and deb. The file name
        // keeps the x64 form to pass its own check, and the different host does not make the
        // package distinct.
        QJsonObject amd64 = assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb"));
        amd64.insert(QStringLiteral("architecture"), QStringLiteral("amd64"));
        amd64.insert(QStringLiteral("url"), QStringLiteral("https://mirror.127.0.0.1/Corvane-0.3.7-linux-x64.deb"));
        QTest::newRow("x64 and amd64 packages collide")
            << withAssets({assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb")), amd64})
            << duplicate;
        // The second asset has an unsupported processor and the third repeats the first. The
        // platform message shows that records are checked one after another and that the first bad
        // one stops the parse.
        QTest::newRow("first bad asset ends the parse")
            << withAssets({assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb")),
                           assetObject(QStringLiteral("linux"), QStringLiteral("x86"), QStringLiteral("deb")),
                           assetObject(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb"))})
            << platform;
    }

    void checksEveryRuleInOrder()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);

        // The markers let the refused rows prove that the parser does not leave a half-filled
        // manifest behind.
        AppUpdateManifest manifest = sentinelManifest();
        QString error = QStringLiteral("old");
        const bool accepted = parseAppUpdateManifest(document, &manifest, &error);
        if (message.isEmpty()) {
            QVERIFY2(accepted, qPrintable(error));
            QVERIFY(error.isNull());
            QCOMPARE(manifest.version, QStringLiteral("0.3.7"));
            QVERIFY(!manifest.assets.isEmpty());
            for (const AppUpdateAsset& asset : std::as_const(manifest.assets)) {
                // Rebuilding the name from the stored fields shows that they were saved in
                // normalised form. With "AMD64" kept as written, the two names would differ.
                QCOMPARE(asset.filename, appUpdatePackageFileName(manifest.version, asset));
                QCOMPARE(asset.sha256, kDigest.toLatin1());
            }
        } else {
            QVERIFY(!accepted);
            QCOMPARE(error, message);
            QCOMPARE(manifest.version, QStringLiteral("sentinel"));
            QCOMPARE(manifest.assets.size(), 1);
            QVERIFY(manifest.assets.at(0).filename.isEmpty());
        }
    }

    void normalisesPlatformNames()
    {
        AppUpdateManifest manifest;
        QVERIFY(parseAppUpdateManifest(withAsset([](QJsonObject& a) {
                                           a.insert(QStringLiteral("os"), QStringLiteral(" Linux "));
                                           a.insert(QStringLiteral("architecture"), QStringLiteral("AMD64"));
                                       }),
                                       &manifest, nullptr));
        QCOMPARE(manifest.assets.at(0).os, QStringLiteral("linux"));
        QCOMPARE(manifest.assets.at(0).architecture, QStringLiteral("x64"));
        // The same manifest is reused, so this also shows that a second parse replaces the asset
        // list. If assets were appended, the first one would still be x64. The name and address
        // must say arm64 because aarch64 is normalised to that.
        QVERIFY(parseAppUpdateManifest(withAsset([](QJsonObject& a) {
                                           a.insert(QStringLiteral("architecture"), QStringLiteral("aarch64"));
                                           a.insert(QStringLiteral("filename"),
                                                    QStringLiteral("Corvane-0.3.7-linux-arm64.deb"));
                                           a.insert(QStringLiteral("url"),
                                                    QStringLiteral("https://h/Corvane-0.3.7-linux-arm64.deb"));
                                       }),
                                       &manifest, nullptr));
        QCOMPARE(manifest.assets.at(0).architecture, QStringLiteral("arm64"));
    }

    // An invalid version or an unknown system gives an empty name, so text such as "../" cannot
    // end up in a path. Callers have to treat an empty result as a refusal.
    void packageFileNameComesOnlyFromCheckedValues()
    {
        AppUpdateAsset asset = assetRecord(QStringLiteral("linux"), QStringLiteral("x64"), QStringLiteral("deb"));
        QCOMPARE(appUpdatePackageFileName(QStringLiteral("0.3.7"), asset), QStringLiteral("Corvane-0.3.7-linux-x64.deb"));
        QCOMPARE(appUpdatePackageFileName(QStringLiteral("../0.3.7"), asset), QString());
        QCOMPARE(appUpdatePackageFileName(QStringLiteral("0.3"), asset), QString());
        asset.os = QStringLiteral("linux/../x");
        QCOMPARE(appUpdatePackageFileName(QStringLiteral("0.3.7"), asset), QString());
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("sign");
        QTest::addColumn<bool>("ok");

        // Segments are compared as numbers, so 6 is below 10. Compared as text, "10" would come
        // before "6" and the update would look older.
        QTest::newRow("0.3.6 < 0.3.10") << "0.3.6" << "0.3.10" << -1 << true;
        QTest::newRow("0.3.10 > 0.3.6") << "0.3.10" << "0.3.6" << 1 << true;
        QTest::newRow("1.10.0 > 1.9.0") << "1.10.0" << "1.9.0" << 1 << true;
        QTest::newRow("equal") << "0.3.6" << "0.3.6" << 0 << true;
        QTest::newRow("blanks around") << " 2.0.0 " << "2.0.0" << 0 << true;
        // A version that is not strict gives 0, the same as equal versions. Only the flag tells
        // the two cases apart.
        QTest::newRow("left not strict") << "0.3" << "0.3.6" << 0 << false;
        QTest::newRow("right not strict") << "0.3.6" << "0.3" << 0 << false;
        QTest::newRow("leading zero") << "0.03.6" << "0.3.6" << 0 << false;
        QTest::newRow("segment too large") << "0.3.6" << "0.2147483648.0" << 0 << false;
        // 2147483647 is the largest segment accepted, and the row above is refused for being one
        // higher.
        QTest::newRow("largest segment") << "0.3.6" << "0.2147483647.0" << -1 << true;
    }

    void comparesVersions()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, sign);
        QFETCH(bool, ok);
        // The flag starts at the opposite of the expected value, so a call that never writes it
        // fails the next check.
        bool strict = !ok;
        const int result = compareApplicationVersions(left, right, &strict);
        QCOMPARE(strict, ok);
        // Only the sign of the result is part of the contract, so it is reduced to -1, 0 or 1
        // before comparing.
        QCOMPARE(result < 0 ? -1 : result > 0 ? 1 : 0, sign);
        // The flag may be omitted without changing the result.
        QCOMPARE(compareApplicationVersions(left, right), result);
    }

    // Packages are written as system/processor/type, and an empty "chosen" means that nothing may
    // be selected.
    void preferenceOrderWinsOverAssetOrder_data()
    {
        QTest::addColumn<QStringList>("available");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<QString>("chosen");

        // The tar.gz stands before the deb, so taking the first package that fits the platform
        // would give the wrong answer when deb is preferred.
        const QStringList both = {QStringLiteral("linux/x64/tar.gz"), QStringLiteral("linux/arm64/deb"),
                                  QStringLiteral("linux/x64/deb")};
        QTest::newRow("deb later in the list wins")
            << both << QStringList{"deb", "tar.gz"} << "linux" << "x86_64" << "linux/x64/deb";
        QTest::newRow("tar.gz first")
            << both << QStringList{"tar.gz", "deb"} << "linux" << "x64" << "linux/x64/tar.gz";
        QTest::newRow("no deb: tar.gz")
            << QStringList{"linux/x64/tar.gz", "linux/arm64/deb"} << QStringList{"deb", "tar.gz"} << "linux"
            << "amd64" << "linux/x64/tar.gz";
        // The wanted system, processor and type are normalised like manifest values: "AArch64"
        // finds the arm64 record and " DEB " the deb type.
        QTest::newRow("wanted values are normalised")
            << both << QStringList{" DEB "} << " Linux " << "AArch64" << "linux/arm64/deb";
        QTest::newRow("other processor") << both << QStringList{"deb", "tar.gz"} << "linux" << "i386" << "";
        QTest::newRow("windows and macos only")
            << QStringList{"windows/x64/zip", "macos/arm64/dmg"} << QStringList{"deb", "tar.gz"} << "linux"
            << "x64" << "";
        // An empty preference list selects nothing, even though packages for the platform exist.
        QTest::newRow("no preferences") << both << QStringList{} << "linux" << "x64" << "";
    }

    void preferenceOrderWinsOverAssetOrder()
    {
        QFETCH(QStringList, available);
        QFETCH(QStringList, preferred);
        QFETCH(QString, os);
        QFETCH(QString, architecture);
        QFETCH(QString, chosen);

        AppUpdateManifest manifest;
        for (const QString& entry : available) {
            const QStringList parts = entry.split(QLatin1Char('/'));
            manifest.assets.append(assetRecord(parts.at(0), parts.at(1), parts.at(2)));
        }
        AppUpdateAsset asset;
        // After a failed search the caller's asset must still hold this name.
        asset.filename = QStringLiteral("untouched");
        QString error = QStringLiteral("old");
        const bool found = selectAppUpdateAsset(manifest, os, architecture, preferred, &asset, &error);
        if (chosen.isEmpty()) {
            QVERIFY(!found);
            QCOMPARE(error, QStringLiteral("稳定版暂未提供当前平台的安装包"));
            QCOMPARE(asset.filename, QStringLiteral("untouched"));
        } else {
            QVERIFY(found);
            QVERIFY(error.isNull());
            QCOMPARE(QStringLiteral("%1/%2/%3").arg(asset.os, asset.architecture, asset.packageType), chosen);
            // The address was not part of the search, so this shows that the whole record was
            // handed out and not just the three matched fields.
            QCOMPARE(asset.url, QUrl(QStringLiteral("https://127.0.0.1/") + asset.filename));
        }
    }

    void selectionNeedsAnOutput()
    {
        QString error;
        // The manifest is empty too, yet the message is about the output, so the output pointer is
        // checked before the search.
        QVERIFY(!selectAppUpdateAsset(AppUpdateManifest(), QStringLiteral("linux"), QStringLiteral("x64"),
                                      {QStringLiteral("deb")}, nullptr, &error));
        QCOMPARE(error, QStringLiteral("安装包输出参数无效"));
    }

    void currentPlatformPicksLinuxForThisProcessor()
    {
        const QString normalised = updateArchitectureOfThisMachine();
        if (normalised.isEmpty()) {
            QSKIP("no package type exists for this processor");
        }
        // The other processor serves as a decoy, and it must differ from the real one for the test
        // to mean anything.
        const QString other = normalised == QLatin1String("x64") ? QStringLiteral("arm64") : QStringLiteral("x64");
        AppUpdateManifest manifest;
        // The order is chosen against shortcuts: the first entry has the wrong system, the second
        // the wrong processor, and the tar.gz comes before the deb.
        manifest.assets = {assetRecord(QStringLiteral("windows"), normalised, QStringLiteral("zip")),
                           assetRecord(QStringLiteral("linux"), other, QStringLiteral("deb")),
                           assetRecord(QStringLiteral("linux"), normalised, QStringLiteral("tar.gz")),
                           assetRecord(QStringLiteral("linux"), normalised, QStringLiteral("deb"))};
        AppUpdateAsset asset;
        QString error;
        QVERIFY(selectCurrentPlatformUpdateAsset(manifest, &asset, &error));
        QCOMPARE(asset.os, QStringLiteral("linux"));
        QCOMPARE(asset.architecture, normalised);
        // The expected type depends on the machine running the test: deb where this file exists,
        // tar.gz elsewhere. A single run therefore covers just one of the two branches.
        const bool debian = QFile::exists(QStringLiteral("/etc/debian_version"));
        QCOMPARE(asset.packageType, debian ? QStringLiteral("deb") : QStringLiteral("tar.gz"));

        // Both packages fit the processor but not the system, so a matching processor alone must
        // not be enough.
        manifest.assets = {assetRecord(QStringLiteral("windows"), normalised, QStringLiteral("zip")),
                           assetRecord(QStringLiteral("macos"), normalised, QStringLiteral("dmg"))};
        QVERIFY(!selectCurrentPlatformUpdateAsset(manifest, &asset, &error));
        QCOMPARE(error, QStringLiteral("稳定版暂未提供当前平台的安装包"));
    }
};

// Nothing here needs a display, so the test runs with a core application object only.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "test_update_manifest.moc"
