// DdCatalog::loadFromPath: a directory, a single DD file or a zip archive. A zip archive is
// unpacked once into the extraction cache (one directory per archive, named by the SHA-256 of its
// content), first into a staging directory that is validated and then published by rename.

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

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

void clearError(QString* error)
{
    if (error)
        error->clear();
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// True when something is at the path, a dangling link included.
bool entryPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// SHA-256 of the file's content in lower-case hexadecimal, read 1 MiB at a time.
bool archiveKey(const QString& archivePath, QString* key, QString* error)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取 DD 压缩包并计算 SHA-256: %1").arg(file.errorString()));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(int(kHashChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(buffer.data(), buffer.size());
        if (count > 0) {
            hash.addData(QByteArrayView(buffer.constData(), count));
            continue;
        }
        if (count < 0 || file.error() != QFileDevice::NoError) {
            setError(error, QStringLiteral("读取 DD 压缩包并计算 SHA-256 失败: %1").arg(file.errorString()));
            return false;
        }
        break;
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

// Makes sure a valid cache entry for the archive exists and returns its path.
bool prepareCacheEntry(const QString& archivePath, QString* entryPath, QString* error)
{
    QString key;
    if (!archiveKey(archivePath, &key, error))
        return false;

    const QString root = cacheRootPath();
    if (!QDir().mkpath(root)) {
        setError(error, QStringLiteral("无法创建 DD 缓存目录: %1").arg(native(root)));
        return false;
    }

    const QDir rootDir(root);
    const QString entry = rootDir.absoluteFilePath(key);
    if (entryPresent(entry)) {
        QString reason;
        if (isUsableCacheEntry(entry, &reason)) {
            clearError(error);
            *entryPath = entry;
            return true;
        }
        if (!removeCacheEntry(entry)) {
            setError(error, QStringLiteral("现有 DD 缓存无效且无法清理: %1。%2").arg(native(entry), reason));
            return false;
        }
    }

    const QString stagingName = QStringLiteral("%1.staging-%2")
                                    .arg(key, QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString staging = rootDir.absoluteFilePath(stagingName);
    if (!QDir().mkpath(staging)) {
        setError(error, QStringLiteral("无法创建 DD 解压临时目录: %1").arg(native(staging)));
        return false;
    }

    if (!extractArchive(archivePath, staging, error)) {
        removeCacheEntry(staging);
        return false;
    }

    QString reason;
    if (!validateExtractedTree(staging, &reason)) {
        removeCacheEntry(staging);
        setError(error, reason);
        return false;
    }
    if (!hasSupportedDdFiles(staging)) {
        removeCacheEntry(staging);
        setError(error, QStringLiteral("压缩包已解压，但未发现 .sym/.fm8/.fm6/.fms/.aot/.imp/.im8/symbols.txt/shapes.txt 文件"));
        return false;
    }

    if (!QDir(root).rename(stagingName, key)) {
        // Another process may have published the same archive first.
        const bool published = isUsableCacheEntry(entry, nullptr);
        removeCacheEntry(staging);
        if (!published) {
            setError(error, QStringLiteral("无法发布 DD 缓存目录: %1").arg(native(entry)));
            return false;
        }
    }
    clearError(error);
    *entryPath = entry;
    return true;
}

}  // namespace

bool DdExtractedFileTally::add(qint64 size, const QString& path, QString* reason)
{
    if (++m_files > kMaxExtractedFiles) {
        setError(reason, QStringLiteral("DD 压缩包文件数量超过限制（最多 %1 个）").arg(kMaxExtractedFiles));
        return false;
    }
    if (size > kMaxExtractedFileSize) {
        setError(reason, QStringLiteral("DD 解压文件超过 64 MiB 限制: %1").arg(path));
        return false;
    }
    m_totalSize += size;
    if (m_totalSize > kMaxExtractedTotalSize) {
        setError(reason, QStringLiteral("DD 压缩包解压总大小超过 512 MiB 限制"));
        return false;
    }
    return true;
}

QString extractedLinkRefusal(const QString& path)
{
    return QStringLiteral("DD 压缩包包含符号链接或目录联接: %1").arg(path);
}

QString extractedOutsideRefusal(const QString& path)
{
    return QStringLiteral("DD 解压条目越出目标目录: %1").arg(path);
}

QString extractedSpecialFileRefusal(const QString& path)
{
    return QStringLiteral("DD 压缩包包含不支持的特殊文件: %1").arg(path);
}

bool validateExtractedTree(const QString& root, QString* reason)
{
    const QFileInfo rootInfo(root);
    const QString rootCanonical = rootInfo.canonicalFilePath();
    if (!rootInfo.exists() || !rootInfo.isDir() || rootCanonical.isEmpty()) {
        setError(reason, QStringLiteral("DD 解压目录无效: %1").arg(native(root)));
        return false;
    }
    if (rootInfo.isSymLink() || rootInfo.isJunction()) {
        setError(reason, QStringLiteral("DD 解压目录不能是符号链接或目录联接: %1").arg(native(root)));
        return false;
    }

    DdExtractedFileTally files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString shown = native(entry.absoluteFilePath());
        if (entry.isSymLink() || entry.isJunction()) {
            setError(reason, extractedLinkRefusal(shown));
            return false;
        }
        const QString canonical = entry.canonicalFilePath();
        if (canonical.isEmpty() || !isPathInsideDirectory(rootCanonical, canonical)) {
            setError(reason, extractedOutsideRefusal(shown));
            return false;
        }
        if (entry.isDir())
            continue;
        if (!entry.isFile()) {
            setError(reason, extractedSpecialFileRefusal(shown));
            return false;
        }
        if (!files.add(entry.size(), shown, reason))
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

bool removeCacheEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link is removed itself; its target is never touched.
    if (!info.isDir() || info.isSymLink() || info.isJunction())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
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
