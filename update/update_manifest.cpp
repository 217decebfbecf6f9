/*
 * Reads the release manifest, compares version numbers and picks the package for a platform.
 * Parsing is all or nothing: the root fields are checked first, then each asset against the
 * version, and the caller's manifest is filled only when everything has passed. Selection relies
 * on this, since it compares the normalised fields that parsing stored. The functions keep no
 * state between calls besides compiled patterns, and report a failure by returning false with a
 * text for the user.
 */
#include "update_manifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVersionNumber>

#include <cmath>

namespace {

constexpr qsizetype kMaximumAssets = 16;
// 4 GiB, itself still allowed. It is a double because JSON numbers arrive as doubles, which hold
// whole numbers of this size exactly.
constexpr double kMaximumPackageBytes = 4294967296.0;

// Always returns false, so a caller can report and leave in one statement; a null `error` is
// allowed.
bool fail(const QString& message, QString* error)
{
    if (error) {
        *error = message;
    }
    return false;
}

// Empties the error text, so a message from an earlier call does not outlive a success.
bool succeed(QString* error)
{
    if (error) {
        *error = QString();
    }
    return true;
}

// Brings the common names for one processor to the manifest's spelling: " AMD64 " becomes "x64".
// An unknown name comes back trimmed and in lower case; parsing then refuses it and selection
// finds no match for it.
QString normalizedArchitecture(const QString& text)
{
    const QString architecture = text.trimmed().toLower();
    if (architecture == QLatin1String("x86_64") || architecture == QLatin1String("amd64")
        || architecture == QLatin1String("x64")) {
        return QStringLiteral("x64");
    }
    if (architecture == QLatin1String("arm64") || architecture == QLatin1String("aarch64")) {
        return QStringLiteral("arm64");
    }
    return architecture;
}

// x.y.z without leading zeros, prefix or suffix. A number too large for a version segment would
// silently shorten the parsed version, so such a text is not a version either.
QVersionNumber strictVersion(const QString& text, bool* ok)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"));
    // Trimming also takes off a final line break, which the pattern's $ would otherwise let
    // through.
    const QString trimmed = text.trimmed();
    QVersionNumber version;
    if (pattern.match(trimmed).hasMatch()) {
        version = QVersionNumber::fromString(trimmed);
    }
    // A text the pattern refused, such as "1.2", "v1.2.3" or "01.2.3", leaves the version with no
    // segments and so fails here too.
    const bool strict = version.segmentCount() == 3;
    if (ok) {
        *ok = strict;
    }
    return strict ? version : QVersionNumber();
}

// Whether the asset names an operating system, processor and package type the format admits.
bool supportedPlatform(const AppUpdateAsset& asset)
{
    static const QRegularExpression osPattern(QStringLiteral("^(windows|macos|linux)$"));
    static const QRegularExpression architecturePattern(QStringLiteral("^(x64|arm64)$"));
    static const QRegularExpression packagePattern(QStringLiteral("^(zip|dmg|deb|tar\\.gz)$"));
    return osPattern.match(asset.os).hasMatch()
        && architecturePattern.match(asset.architecture).hasMatch()
        && packagePattern.match(asset.packageType).hasMatch();
}

// A whole number of bytes, or -1 when the value is no whole JSON number in range.
qint64 packageSize(const QJsonValue& value)
{
    // A number written as a JSON string is refused, not converted.
    if (!value.isDouble()) {
        return -1;
    }
    const double size = value.toDouble();
    // Fractions fail because floor changes them: 1.5 becomes 1. The range test comes before the
    // cast, so the conversion to qint64 is exact.
    if (!std::isfinite(size) || std::floor(size) != size || size < 1.0 || size > kMaximumPackageBytes) {
        return -1;
    }
    return qint64(size);
}

QString lastPathSegment(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // Without a slash lastIndexOf gives -1 and the whole path is returned; a path that ends in a
    // slash gives an empty name. The query is not part of the path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Checks one record and writes `*asset` only after every test has passed. Missing fields and
// fields of the wrong type read as empty strings, or as -1 for the size, and fail those tests.
bool parseAsset(const QJsonValue& value, const QString& version, AppUpdateAsset* asset,
                QString* error)
{
    static const QRegularExpression digestPattern(QStringLiteral("^[0-9a-f]{64}$"));
    if (!value.isObject()) {
        return fail(QStringLiteral("更新清单包含无效安装包记录"), error);
    }
    const QJsonObject object = value.toObject();
    AppUpdateAsset parsed;
    parsed.os = object.value(QLatin1String("os")).toString().trimmed().toLower();
    parsed.architecture = normalizedArchitecture(object.value(QLatin1String("architecture")).toString());
    parsed.packageType = object.value(QLatin1String("package_type")).toString().trimmed().toLower();
    parsed.filename = object.value(QLatin1String("filename")).toString().trimmed();
    parsed.size = packageSize(object.value(QLatin1String("size")));
    // The digest stays hexadecimal text, in lower case whatever the manifest used. Characters
    // outside Latin-1 cannot turn into valid digits, so they fail the pattern below.
    parsed.sha256 = object.value(QLatin1String("sha256")).toString().trimmed().toLatin1().toLower();
    parsed.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::TolerantMode);

    // Must come before the file name test: for an unsupported platform the expected name is empty,
    // and a record with an empty name would match it.
    if (!supportedPlatform(parsed)) {
        return fail(QStringLiteral("更新清单包含不支持的平台或安装包格式"), error);
    }
    // The name is fully determined by the other fields: version 1.2.0 for linux, x64 and deb
    // allows only "Corvane-1.2.0-linux-x64.deb". It therefore cannot contain a path separator.
    if (parsed.filename != appUpdatePackageFileName(version, parsed)) {
        return fail(QStringLiteral("更新清单安装包文件名无效"), error);
    }
    if (parsed.size < 1 || !digestPattern.match(QString::fromLatin1(parsed.sha256)).hasMatch()) {
        return fail(QStringLiteral("更新清单安装包大小或 SHA-256 无效"), error);
    }
    // QUrl keeps schemes in lower case, so "HTTPS" in the manifest passes as well. The address
    // must end in the very file name checked above.
    if (!parsed.url.isValid() || parsed.url.scheme() != QLatin1String("https")
        || parsed.url.host(QUrl::FullyDecoded).isEmpty() || lastPathSegment(parsed.url) != parsed.filename) {
        return fail(QStringLiteral("更新清单安装包下载地址无效"), error);
    }
    *asset = parsed;
    return true;
}

bool samePlatformPackage(const AppUpdateAsset& left, const AppUpdateAsset& right)
{
    return left.os == right.os && left.architecture == right.architecture
        && left.packageType == right.packageType;
}

} // namespace

QString appUpdatePackageFileName(const QString& version, const AppUpdateAsset& asset)
{
    bool strict = false;
    strictVersion(version, &strict);
    if (!strict || !supportedPlatform(asset)) {
        return QString();
    }
    // Trimmed again because strictVersion accepts blanks around the number, which must not get
    // into the name.
    return QStringLiteral("Corvane-%1-%2-%3.%4")
        .arg(version.trimmed(), asset.os, asset.architecture, asset.packageType);
}

// Stops at the first failure and leaves `*manifest` untouched then, so callers may keep an older
// one in it.
bool parseAppUpdateManifest(const QByteArray& json, AppUpdateManifest* manifest, QString* error)
{
    if (!manifest) {
        return fail(QStringLiteral("更新清单输出参数无效"), error);
    }
    if (json.isEmpty() || json.size() > kAppUpdateManifestMaximumBytes) {
        return fail(QStringLiteral("更新清单为空或超过大小限制"), error);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return fail(QStringLiteral("更新清单不是有效 JSON"), error);
    }
    const QJsonObject root = document.object();
    // toInt(0) gives 0 for a missing, textual or fractional schema version, so all of these are
    // refused. The two names must match in case as well.
    if (root.value(QLatin1String("schema_version")).toInt(0) != 1
        || root.value(QLatin1String("product")).toString() != QLatin1String("Corvane")
        || root.value(QLatin1String("channel")).toString() != QLatin1String("stable")) {
        return fail(QStringLiteral("更新清单产品、通道或格式不匹配"), error);
    }
    const QString version = root.value(QLatin1String("version")).toString().trimmed();
    bool strict = false;
    strictVersion(version, &strict);
    if (!strict) {
        return fail(QStringLiteral("更新清单版本号无效"), error);
    }
    const QDateTime publishedAt =
        QDateTime::fromString(root.value(QLatin1String("published_at")).toString(), Qt::ISODate);
    const QUrl releaseNotesUrl(root.value(QLatin1String("release_notes_url")).toString(),
                               QUrl::TolerantMode);
    if (!publishedAt.isValid() || !releaseNotesUrl.isValid()
        || releaseNotesUrl.scheme() != QLatin1String("https")) {
        return fail(QStringLiteral("更新清单发布时间或发布说明地址无效"), error);
    }
    // A missing or wrongly typed list reads as an empty array and is refused just below.
    const QJsonArray assetValues = root.value(QLatin1String("assets")).toArray();
    if (assetValues.isEmpty() || assetValues.size() > kMaximumAssets) {
        return fail(QStringLiteral("更新清单安装包列表为空或数量异常"), error);
    }

    QList<AppUpdateAsset> assets;
    assets.reserve(assetValues.size());
    for (const QJsonValue& value : assetValues) {
        AppUpdateAsset asset;
        // One bad record refuses the whole manifest, even if it is for another platform.
        if (!parseAsset(value, version, &asset, error)) {
            return false;
        }
        // Comparing each record with all earlier ones is cheap at this limit: 16 assets need at
        // most 120 comparisons.
        for (const AppUpdateAsset& accepted : std::as_const(assets)) {
            if (samePlatformPackage(accepted, asset)) {
                return fail(QStringLiteral("更新清单包含重复的平台安装包"), error);
            }
        }
        assets.append(asset);
    }

    manifest->version = version;
    // A time without a zone is read as local time before this conversion.
    manifest->publishedAt = publishedAt.toUTC();
    manifest->releaseNotesUrl = releaseNotesUrl;
    manifest->assets = assets;
    return succeed(error);
}

int compareApplicationVersions(const QString& left, const QString& right, bool* ok)
{
    bool leftStrict = false;
    bool rightStrict = false;
    const QVersionNumber leftVersion = strictVersion(left, &leftStrict);
    const QVersionNumber rightVersion = strictVersion(right, &rightStrict);
    if (ok) {
        *ok = leftStrict && rightStrict;
    }
    // 0 also means equal versions, so a caller must look at `ok` before it uses the result.
    if (!leftStrict || !rightStrict) {
        return 0;
    }
    return QVersionNumber::compare(leftVersion, rightVersion);
}

// On failure `*asset` keeps its old value. Searches with the same normalised spelling that parsing
// stored, so "x86_64" finds an "x64" package.
bool selectAppUpdateAsset(const AppUpdateManifest& manifest, const QString& os,
                          const QString& architecture, const QList<QString>& preferredPackageTypes,
                          AppUpdateAsset* asset, QString* error)
{
    if (!asset) {
        return fail(QStringLiteral("安装包输出参数无效"), error);
    }
    const QString wantedOs = os.trimmed().toLower();
    const QString wantedArchitecture = normalizedArchitecture(architecture);
    // The preference is the outer loop, so it outranks the manifest's order: with deb preferred, a
    // deb listed after a tar.gz is still chosen.
    for (const QString& preferred : preferredPackageTypes) {
        const QString wantedType = preferred.trimmed().toLower();
        for (const AppUpdateAsset& candidate : manifest.assets) {
            if (candidate.os == wantedOs && candidate.architecture == wantedArchitecture
                && candidate.packageType == wantedType) {
                *asset = candidate;
                return succeed(error);
            }
        }
    }
    return fail(QStringLiteral("稳定版暂未提供当前平台的安装包"), error);
}

bool selectCurrentPlatformUpdateAsset(const AppUpdateManifest& manifest, AppUpdateAsset* asset,
                                      QString* error)
{
    // The marker file decides only which type is tried first; the other stays as a fallback when
    // the manifest lacks the first.
    const QList<QString> preferred = QFile::exists(QStringLiteral("/etc/debian_version"))
        ? QList<QString>{QStringLiteral("deb"), QStringLiteral("tar.gz")}
        : QList<QString>{QStringLiteral("tar.gz"), QStringLiteral("deb")};
    // The system is fixed to linux, so windows and macos records pass parsing but are never chosen
    // here.
    return selectAppUpdateAsset(manifest, QStringLiteral("linux"), QSysInfo::currentCpuArchitecture(),
                                preferred, asset, error);
}
