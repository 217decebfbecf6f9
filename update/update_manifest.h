#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

// The largest release manifest read, in bytes.
constexpr qint64 kAppUpdateManifestMaximumBytes = 65536;

// One downloadable package of a release: one per operating system, processor and package type.
struct AppUpdateAsset
{
    QString os;           // "windows", "macos" or "linux"
    QString architecture; // "x64" or "arm64"
    QString packageType;  // "zip", "dmg", "deb" or "tar.gz"
    QString filename;     // "Corvane-<version>-<os>-<architecture>.<packageType>"
    qint64 size = 0;      // bytes, 1 to 4294967296
    QByteArray sha256;    // 64 lower-case hexadecimal digits
    QUrl url;             // https; the last path segment is the file name
};

// The latest stable release as the release manifest describes it, checked in full.
struct AppUpdateManifest
{
    QString version; // three decimal numbers joined by dots
    QDateTime publishedAt;
    QUrl releaseNotesUrl;
    QList<AppUpdateAsset> assets; // 1 to 16, no two for the same os, architecture and type
};

// Reads a release manifest. Every rule must hold; the first that fails names the problem and
// leaves *manifest as it was.
bool parseAppUpdateManifest(const QByteArray& json, AppUpdateManifest* manifest, QString* error);

// Negative when left is older than right, 0 when equal, positive when newer. ok tells whether both
// texts are versions of the form x.y.z without leading zeros; when not, the result is 0.
int compareApplicationVersions(const QString& left, const QString& right, bool* ok = nullptr);

// The first asset for the os and architecture whose package type comes first in the preference
// list (the list order wins over the order of the assets).
bool selectAppUpdateAsset(const AppUpdateManifest& manifest, const QString& os,
                          const QString& architecture, const QList<QString>& preferredPackageTypes,
                          AppUpdateAsset* asset, QString* error);

// selectAppUpdateAsset for this machine: Linux on its processor, "deb" before "tar.gz" on Debian
// systems and the other way round elsewhere.
bool selectCurrentPlatformUpdateAsset(const AppUpdateManifest& manifest, AppUpdateAsset* asset,
                                      QString* error);

// The file name a package of this release must carry, "Corvane-<version>-<os>-<architecture>.<type>",
// or an empty text when the version or one of the asset's os, architecture and package type is not
// one the manifest format admits. Only names built from such checked values reach the disk.
QString appUpdatePackageFileName(const QString& version, const AppUpdateAsset& asset);
