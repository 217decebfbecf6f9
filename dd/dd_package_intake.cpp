// DdCatalog::loadFromPath: a directory, a single DD file or a zip archive. A zip archive is
// unpacked once into the extraction cache (one directory per archive, named by the SHA-256 of its
// content), first into a staging directory that is validated and then published by rename. A
// staging directory that is refused is removed, whatever modes its folders have.

#include "dd_catalog.h"
#include "dd_catalog_internal.h"
#include "dd_extraction_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace dd_internal {
namespace {

constexpr qint64 kHashChunkSize = 1048576;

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

// SHA-256 of the file's content in lower-case hexadecimal, read 1 MiB at a time. The same pass
// refuses a file that does not begin like a zip archive, at its first bytes, and one that holds
// more central directory records than a zip reader should be given.
bool archiveKey(const QString& archivePath, QString* key, QString* error)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取 DD 压缩包并计算 SHA-256: %1").arg(file.errorString()));
        return false;
    }
    const auto notZip = [&]() {
        setError(error, QStringLiteral("DD 压缩包不是 zip 格式: %1").arg(nativePath(archivePath)));
        return false;
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    DdZipByteScan scan;
    QByteArray buffer(int(kHashChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(buffer.data(), buffer.size());
        if (count > 0) {
            const QByteArrayView bytes(buffer.constData(), count);
            if (!scan.add(bytes))
                return notZip();
            hash.addData(bytes);
            continue;
        }
        if (count < 0 || file.error() != QFileDevice::NoError) {
            setError(error, QStringLiteral("读取 DD 压缩包并计算 SHA-256 失败: %1").arg(file.errorString()));
            return false;
        }
        break;
    }
    if (!scan.startsLikeZip())
        return notZip();
    if (scan.recordSignatures() > kMaxZipRecordSignatures) {
        setError(error, extractedTooManyEntriesRefusal());
        return false;
    }
    *key = QString::fromLatin1(hash.result().toHex());
    return true;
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

// Makes sure a valid cache entry for the archive exists and returns its path.
bool prepareCacheEntry(const QString& archivePath, QString* entryPath, QString* error)
{
    QString key;
    if (!archiveKey(archivePath, &key, error))
        return false;

    const QString root = cacheRootPath();
    if (!prepareDdExtractionCacheRoot(error))
        return false;

    const QDir rootDir(root);
    const QString entry = rootDir.absoluteFilePath(key);
    if (entryPresent(entry)) {
        QString reason;
        if (isUsableCacheEntry(entry, &reason)) {
            clearError(error);
            *entryPath = entry;
            return true;
        }
        // A folder that other programs use may hold a file of their own under this name.
        if (!ddExtractionCacheRootIsOwn()) {
            setError(error, QStringLiteral("现有 DD 缓存无效，且缓存目录不是本程序创建的，不予清理: %1。%2")
                                .arg(nativePath(entry), reason));
            return false;
        }
        if (!removeCacheEntry(entry)) {
            setError(error, QStringLiteral("现有 DD 缓存无效且无法清理: %1。%2").arg(nativePath(entry), reason));
            return false;
        }
    }

    const QString stagingName = QStringLiteral("%1.staging-%2")
                                    .arg(key, QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString staging = rootDir.absoluteFilePath(stagingName);
    // Every entry is seen before anything is written, the staging directory included.
    if (!checkArchiveListing(archivePath, staging, error))
        return false;
    if (!QDir().mkpath(staging)) {
        setError(error, QStringLiteral("无法创建 DD 解压临时目录: %1").arg(nativePath(staging)));
        return false;
    }

    if (!extractArchive(archivePath, staging, error)) {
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
        setError(error, QStringLiteral("压缩包已解压，但未发现 .sym/.fm8/.fm6/.fms/.aot/.imp/.im8/symbols.txt/shapes.txt 文件"));
        discardStaging(staging, error);
        return false;
    }

    if (!publishCacheEntry(staging, entry, error))
        return false;
    *entryPath = entry;
    return true;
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

    DdExtractedTreeTally entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString shown = nativePath(entry.absoluteFilePath());
        if (entry.isSymLink() || entry.isJunction()) {
            setError(reason, extractedLinkRefusal(shown));
            return false;
        }
        const QString canonical = entry.canonicalFilePath();
        if (canonical.isEmpty() || !isPathInsideDirectory(rootCanonical, canonical)) {
            setError(reason, extractedOutsideRefusal(shown));
            return false;
        }
        if (entry.isDir()) {
            if (!entries.addEntry(reason))
                return false;
            continue;
        }
        if (!entry.isFile()) {
            setError(reason, extractedSpecialFileRefusal(shown));
            return false;
        }
        if (!entries.addFile(entry.size(), shown, reason))
            return false;
    }
    clearError(reason);
    return true;
}

bool hasSupportedDdFiles(const QString& directory)
{
    QDirIterator it(directory, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (isSupportedDdFile(it.fileInfo()))
            return true;
    }
    return false;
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
        if (!prepareCacheEntry(archivePath, &entry, error))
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
