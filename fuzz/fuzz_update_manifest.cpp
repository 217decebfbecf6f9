// Feeds arbitrary bytes to the release manifest reader and aborts when it breaks a promise:
//  - a refused document leaves the output exactly as it was and names the problem;
//  - an accepted document holds only what the format admits: a strict version, 1 to 16 assets,
//    each with a known os, architecture and type, the file name built from them, a size of 1 to
//    4294967296, a lower-case 64-digit digest and an https address ending in the file name, and
//    no two assets for the same platform and type.
#include "update_manifest.h"

#include <QRegularExpression>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "update manifest property violated: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QRegularExpression digestPattern(QStringLiteral("^[0-9a-f]{64}$"));
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    AppUpdateManifest manifest;
    manifest.version = QStringLiteral("untouched");
    QString error;
    if (!parseAppUpdateManifest(document, &manifest, &error)) {
        require(!error.isEmpty(), "a refusal names its reason");
        require(manifest.version == QLatin1String("untouched") && manifest.assets.isEmpty(),
                "a refused document leaves the output as it was");
        return 0;
    }
    require(error.isNull(), "an accepted document clears the error");
    bool strict = false;
    require(compareApplicationVersions(manifest.version, manifest.version, &strict) == 0 && strict,
            "the version is strict");
    require(!manifest.assets.isEmpty() && manifest.assets.size() <= 16, "1 to 16 assets");
    QSet<QString> platforms;
    for (const AppUpdateAsset& asset : manifest.assets) {
        require(!asset.filename.isEmpty() && asset.filename == appUpdatePackageFileName(manifest.version, asset),
                "the file name is built from checked values");
        require(!asset.filename.contains(QLatin1Char('/')), "the file name has no folder");
        require(asset.size >= 1 && asset.size <= 4294967296LL, "the size is in range");
        require(digestPattern.match(QString::fromLatin1(asset.sha256)).hasMatch(), "the digest is lower-case hex");
        require(asset.url.scheme() == QLatin1String("https"), "the address is https");
        require(asset.url.path(QUrl::FullyDecoded).endsWith(QLatin1Char('/') + asset.filename),
                "the address ends in the file name");
        const QString platform = asset.os + QLatin1Char('/') + asset.architecture + QLatin1Char('/') + asset.packageType;
        require(!platforms.contains(platform), "no two assets for one platform and type");
        platforms.insert(platform);
    }
    return 0;
}
