// DdCatalog::loadFromPath: a directory, a single DD file or a zip archive (also through
// loadArchiveWithKey, which refuses an archive whose bytes no longer have the expected key). A
// zip archive is unpacked once into the extraction cache (one directory per archive, named by the
// SHA-256 of its content), first into a staging directory that is validated and then published by
// rename. What is unpacked is never the archive's own file, which may change between two reads,
// but one private copy of its bytes (DdArchiveSnapshot), under whose key the tree is published. A
// staging directory that is refused is removed, whatever modes its folders have.

#include "dd_catalog.h"
#include "dd_archive_snapshot.h"
#include "dd_archive_rules.h"
#include "dd_package_walk.h"
#include "dd_reader_basics.h"
#include "dd_extraction_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace dd_internal {
namespace {

void clearError(QString* error)
{
    if (error)
        error->clear();
}

// True when something is at the path, a dangling link included.
bool entryPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The configured cache root, or "dd-packages" below the application data folder.
QString cacheRootPath()
{
    return ddExtractionCacheRoot();
}

bool isUsableCacheEntry(const QString& path, QString* reason)
{
    return validateExtractedTree(path, reason) && hasSupportedDdFiles(path);
}

// Removes a staging directory after a failed attempt; one that stays behind is named in the
// failure text.
void discardStaging(const QString& staging, QString* error)
{
    if (!removeCacheEntry(staging) && error)
        *error = QStringLiteral("%1；无法清理 DD 解压临时目录: %2").arg(*error, nativePath(staging));
}

// Looks for the cache entry of `key`, making the cache root when it is missing. 1: a usable entry
// is there; 0: none is (an invalid one was removed); -1: failure, with the reason. The entry's
// path goes to `entryPath` in every case but failure.
int existingCacheEntry(const QString& key, QString* entryPath, QString* error)
{
    const QString root = cacheRootPath();
    if (!prepareDdExtractionCacheRoot(error))
        return -1;
    const QString entry = QDir(root).absoluteFilePath(key);
    if (entryPresent(entry)) {
        QString reason;
        if (isUsableCacheEntry(entry, &reason)) {
            clearError(error);
            *entryPath = entry;
            return 1;
        }
        // A folder that other programs use may hold a file of their own under this name.
        if (!ddExtractionCacheRootIsOwn()) {
            setError(error, QStringLiteral("现有 DD 缓存无效，且缓存目录不是本程序创建的，不予清理: %1。%2")
                                .arg(nativePath(entry), reason));
            return -1;
        }
        if (!removeCacheEntry(entry)) {
            setError(error, QStringLiteral("现有 DD 缓存无效且无法清理: %1。%2").arg(nativePath(entry), reason));
            return -1;
        }
    }
    *entryPath = entry;
    return 0;
}

// Unpacks the snapshot's bytes into a staging directory, checks the tree and publishes it as the
// entry of the snapshot's key.
bool unpackSnapshot(const DdArchiveSnapshot& snapshot, const QString& entry, QString* error)
{
    const QString noSupportedFile =
        QStringLiteral("压缩包已解压，但未发现 .sym/.fm8/.fm6/.fms/.aot/.imp/.im8/symbols.txt/shapes.txt 文件");
    const QString archive = snapshot.path();
    const QString stagingName = QStringLiteral("%1.staging-%2")
                                    .arg(snapshot.key(), QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString staging = QDir(QFileInfo(entry).absolutePath()).absoluteFilePath(stagingName);
    // Entries whose bytes overlap are refused before the zip reader opens the archive; an archive
    // without entries holds no DD file.
    DdArchiveLayout layout = DdArchiveLayout::Unknown;
    QString refusal;
    if (!checkArchiveLayout(archive, &layout, &refusal)) {
        setError(error, refusal.replace(nativePath(archive), nativePath(snapshot.sourcePath())));
        return false;
    }
    if (layout == DdArchiveLayout::NoEntries) {
        setError(error, noSupportedFile);
        return false;
    }
    // Every entry is seen before anything is written, the staging directory included.
    if (!checkArchiveListing(archive, staging, &refusal)) {
        setError(error, refusal.replace(nativePath(archive), nativePath(snapshot.sourcePath())));
        return false;
    }
    if (!QDir().mkpath(staging)) {
        setError(error, QStringLiteral("无法创建 DD 解压临时目录: %1").arg(nativePath(staging)));
        return false;
    }

    if (!extractArchive(archive, staging, &refusal)) {
        setError(error, refusal.replace(nativePath(archive), nativePath(snapshot.sourcePath())));
        discardStaging(staging, error);
        return false;
    }

    QString reason;
    if (!validateExtractedTree(staging, &reason)) {
        setError(error, reason);
        discardStaging(staging, error);
        return false;
    }
    if (!hasSupportedDdFiles(staging)) {
        setError(error, noSupportedFile);
        discardStaging(staging, error);
        return false;
    }

    return publishCacheEntry(staging, entry, error);
}

}  // namespace

bool prepareCacheEntryFromSnapshot(const DdArchiveSnapshot& snapshot, QString* entryPath, QString* error)
{
    const int existing = existingCacheEntry(snapshot.key(), entryPath, error);
    if (existing != 0)
        return existing > 0;
    return unpackSnapshot(snapshot, *entryPath, error);
}

namespace {

// Whether the bytes read have the key the caller expects; with none expected (null), any key.
bool keyIsExpected(const QString& key, const QString* expectedKey, const QString& archivePath, QString* error)
{
    if (!expectedKey || key.compare(*expectedKey, Qt::CaseInsensitive) == 0)
        return true;
    setError(error, QStringLiteral("DD 压缩包内容已改变，与导入时的 SHA-256 不一致，已拒绝加载: %1")
                        .arg(nativePath(archivePath)));
    return false;
}

// Makes sure a valid cache entry for the archive exists and returns its path. The archive's bytes
// are hashed in place first: an entry of their key is used as it is. Otherwise nothing is read from
// the archive's own path again: one private copy of its bytes, hashed anew while it is taken, is
// unpacked and published under the key of those bytes (the archive may have changed meanwhile).
// With an expected key, bytes of another key are refused at either reading, before anything of
// them is used.
bool prepareCacheEntry(const QString& archivePath, const QString* expectedKey, QString* entryPath, QString* error)
{
    QString key;
    if (!hashArchive(archivePath, nullptr, &key, nullptr, error)
        || !keyIsExpected(key, expectedKey, archivePath, error))
        return false;
    const int existing = existingCacheEntry(key, entryPath, error);
    if (existing != 0)
        return existing > 0;
    DdArchiveSnapshot snapshot;
    if (!snapshot.take(archivePath, error) || !keyIsExpected(snapshot.key(), expectedKey, archivePath, error))
        return false;
    return prepareCacheEntryFromSnapshot(snapshot, entryPath, error);
}

}  // namespace

bool publishCacheEntry(const QString& stagingPath, const QString& entryPath, QString* error)
{
    const QFileInfo staging(stagingPath);
    const QFileInfo entry(entryPath);
    if (!QDir(entry.absolutePath()).rename(staging.fileName(), entry.fileName())) {
        // Another process may have published the same archive first.
        if (!isUsableCacheEntry(entryPath, nullptr)) {
            setError(error, QStringLiteral("无法发布 DD 缓存目录: %1").arg(nativePath(entryPath)));
            discardStaging(stagingPath, error);
            return false;
        }
        if (!removeCacheEntry(stagingPath)) {
            setError(error, QStringLiteral("无法清理 DD 解压临时目录: %1").arg(nativePath(stagingPath)));
            return false;
        }
    }
    clearError(error);
    return true;
}

bool validateExtractedTree(const QString& root, QString* reason)
{
    const QFileInfo rootInfo(root);
    const QString rootCanonical = rootInfo.canonicalFilePath();
    if (!rootInfo.exists() || !rootInfo.isDir() || rootCanonical.isEmpty()) {
        setError(reason, QStringLiteral("DD 解压目录无效: %1").arg(nativePath(root)));
        return false;
    }
    if (rootInfo.isSymLink() || rootInfo.isJunction()) {
        setError(reason, QStringLiteral("DD 解压目录不能是符号链接或目录联接: %1").arg(nativePath(root)));
        return false;
    }

    // The walk starts at the root's canonical path and enters no link, and every link is refused:
    // an entry's canonical path is then the root's with the entry's own path below it, which is
    // checked as a text, at a cost in proportion to that path and not to its depth squared.
    const QString rootPrefix = rootCanonical.endsWith(QLatin1Char('/')) ? rootCanonical
                                                                        : rootCanonical + QLatin1Char('/');
    const QString shownRoot = QDir::cleanPath(rootInfo.absoluteFilePath());
    DdExtractedTreeTally entries;
    QString refusal;
    const auto refuse = [&refusal](const QString& message) {
        refusal = message;
        return false;
    };
    const DdPackageWalkEnd end = walkPackageTree(rootCanonical, true, [&](const QFileInfo& entry) {
        const QString path = entry.filePath();
        const QString shown = nativePath(shownRoot + path.mid(rootCanonical.size()));
        if (entry.isSymLink() || entry.isJunction())
            return refuse(extractedLinkRefusal(shown));
        if (!path.startsWith(rootPrefix) || path.size() == rootPrefix.size())
            return refuse(extractedOutsideRefusal(shown));
        if (entry.isDir())
            return entries.addEntry(&refusal);
        if (!entry.isFile())
            return refuse(extractedSpecialFileRefusal(shown));
        return entries.addFile(entry.size(), shown, &refusal);
    });
    if (end == DdPackageWalkEnd::Stopped) {
        setError(reason, refusal);
        return false;
    }
    if (end == DdPackageWalkEnd::TooDeep) {
        setError(reason, archiveTooDeepRefusal(nativePath(shownRoot)));
        return false;
    }
    if (end == DdPackageWalkEnd::TooManyEntries) {
        setError(reason, extractedTooManyEntriesRefusal());
        return false;
    }
    if (end == DdPackageWalkEnd::PathsTooLong) {
        setError(reason, packageWalkRefusal(end, nativePath(shownRoot)));
        return false;
    }
    clearError(reason);
    return true;
}

bool hasSupportedDdFiles(const QString& directory)
{
    bool found = false;
    walkPackageTree(directory, false, [&found](const QFileInfo& entry) {
        found = entry.isReadable() && isSupportedDdFile(entry);
        return !found;
    });
    return found;
}

}  // namespace dd_internal

bool DdCatalog::loadFromPath(const QString& path, QString* error)
{
    using namespace dd_internal;

    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("路径不存在: %1").arg(path));
        return false;
    }
    if (info.isDir()) {
        m_packagePath.clear();
        return loadFromDirectory(info.absoluteFilePath(), error);
    }
    if (info.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
        const QString archivePath = info.absoluteFilePath();
        if (!QFileInfo(archivePath).isFile()) {
            setError(error, QStringLiteral("DD 压缩包不存在: %1").arg(archivePath));
            return false;
        }
        QString entry;
        if (!prepareCacheEntry(archivePath, nullptr, &entry, error))
            return false;
        if (!loadFromDirectory(entry, error))
            return false;
        m_packagePath = archivePath;
        return true;
    }
    if (isSupportedDdFile(info)) {
        m_packagePath.clear();
        return loadFromDirectory(info.absolutePath(), error);
    }
    setError(error, QStringLiteral("暂不支持该 DD 输入类型: %1").arg(info.suffix()));
    return false;
}

bool DdCatalog::loadArchiveWithKey(const QString& archivePath, const QString& key, QString* error)
{
    using namespace dd_internal;

    const QString path = QFileInfo(archivePath).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        setError(error, QStringLiteral("DD 压缩包不存在: %1").arg(path));
        return false;
    }
    QString entry;
    if (!prepareCacheEntry(path, &key, &entry, error))
        return false;
    if (!loadFromDirectory(entry, error))
        return false;
    m_packagePath = path;
    return true;
}

bool DdCatalog::loadFromArchive(const DdArchiveSnapshot& archive, QString* error)
{
    using namespace dd_internal;

    if (!archive.isTaken()) {
        setError(error, QStringLiteral("DD 压缩包不存在: %1").arg(archive.sourcePath()));
        return false;
    }
    QString entry;
    if (!prepareCacheEntryFromSnapshot(archive, &entry, error))
        return false;
    if (!loadFromDirectory(entry, error))
        return false;
    m_packagePath = archive.sourcePath();
    return true;
}
