#pragma once

// Shared pieces of the updater's tests: release manifests (a valid document to start from, changed
// one key at a time by the tests), package bodies and the asset that announces them, and the
// settings every test against the loopback server needs.

#include "update_manifest.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QSysInfo>
#include <QUrl>

// One asset; the file name follows the version, os, architecture and type, and the address ends
// in it (under `baseUrl`, which ends in a slash).
inline QJsonObject updateAssetJson(const QString& version, const QString& os, const QString& architecture,
                                   const QString& type, const QString& baseUrl, qint64 size,
                                   const QByteArray& sha256)
{
    const QString name = QStringLiteral("Corvane-%1-%2-%3.%4").arg(version, os, architecture, type);
    QJsonObject asset;
    asset.insert(QStringLiteral("os"), os);
    asset.insert(QStringLiteral("architecture"), architecture);
    asset.insert(QStringLiteral("package_type"), type);
    asset.insert(QStringLiteral("filename"), name);
    asset.insert(QStringLiteral("size"), double(size));
    asset.insert(QStringLiteral("sha256"), QString::fromLatin1(sha256));
    asset.insert(QStringLiteral("url"), baseUrl + name);
    return asset;
}

inline QJsonObject updateManifestJson(const QString& version, const QJsonArray& assets)
{
    QJsonObject root;
    root.insert(QStringLiteral("schema_version"), 1);
    root.insert(QStringLiteral("product"), QStringLiteral("Corvane"));
    root.insert(QStringLiteral("channel"), QStringLiteral("stable"));
    root.insert(QStringLiteral("version"), version);
    root.insert(QStringLiteral("published_at"), QStringLiteral("2026-01-02T03:04:05+02:00"));
    root.insert(QStringLiteral("release_notes_url"), QStringLiteral("https://127.0.0.1/notes"));
    root.insert(QStringLiteral("assets"), assets);
    return root;
}

inline QByteArray updateManifestBytes(const QJsonObject& root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// This machine's processor as the manifest names it, or an empty text when no package exists
// for it.
inline QString updateArchitectureOfThisMachine()
{
    const QString architecture = QSysInfo::currentCpuArchitecture();
    if (architecture == QLatin1String("x86_64")) {
        return QStringLiteral("x64");
    }
    return architecture == QLatin1String("arm64") ? architecture : QString();
}

// Bytes of a package body, the same for the same size.
inline QByteArray updatePackageBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(generator.bounded(256));
    }
    return bytes;
}

inline QByteArray updateSha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// What a file holds; a file that cannot be read reads as "(unreadable)".
inline QByteArray updateFileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The checked asset of release 0.3.7 for Linux x64 as a deb package, announcing exactly `body`.
inline AppUpdateAsset updateAssetFor(const QByteArray& body, const QUrl& url)
{
    AppUpdateAsset asset;
    asset.os = QStringLiteral("linux");
    asset.architecture = QStringLiteral("x64");
    asset.packageType = QStringLiteral("deb");
    asset.filename = QStringLiteral("Corvane-0.3.7-linux-x64.deb");
    asset.size = body.size();
    asset.sha256 = updateSha256Hex(body);
    asset.url = url;
    return asset;
}

// The running version every updater test assumes, and no proxy between the tests and 127.0.0.1.
inline void prepareUpdateNetworkTest()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}
