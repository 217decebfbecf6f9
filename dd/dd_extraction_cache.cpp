#include "dd_extraction_cache.h"

#include "dd_archive_snapshot.h"
#include "dd_catalog_internal.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

bool isStagingName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-f]{64}\\.staging-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(name).hasMatch();
}

QString removalRefusal(const QString& path)
{
    return QStringLiteral("无法删除 DD 缓存目录: %1").arg(QDir::toNativeSeparators(path));
}

// The canonical cache root, or empty when there is none on disk.
QString canonicalRoot()
{
    return QFileInfo(ddExtractionCacheRoot()).canonicalFilePath();
}

// Removes the entry `name` of the canonical root `root`. A link goes as a link; anything else only
// when it is the very entry of the root (its canonical path is the root's plus its name), so a
// removal never reaches outside the root.
bool removeRootEntry(const QString& root, const QString& name, QString* error)
{
    const QString path = QDir(root).filePath(name);
    const QFileInfo info(path);
    const bool inRoot = info.isSymLink() || info.isJunction() || !info.exists()
                        || info.canonicalFilePath() == path;
    if (inRoot && dd_internal::removeCacheEntry(path))
        return true;
    if (error)
        *error = removalRefusal(path);
    return false;
}

// When the entry last changed: its contents or its status (a rename, a change of mode), whichever
// is later. The status time cannot be set back by an archive's stored times.
QDateTime lastChange(const QFileInfo& info)
{
    return qMax(info.lastModified().toUTC(), info.metadataChangeTime().toUTC());
}

} // namespace

QString ddExtractionCacheRoot()
{
    const QString configured = qEnvironmentVariable("CORVANE_DD_CACHE_ROOT").trimmed();
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::current().absoluteFilePath(QStringLiteral("dd-cache"));
    return QDir(base).absoluteFilePath(QStringLiteral("dd-packages"));
}

bool isDdExtractionCacheKey(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(name).hasMatch();
}

QString ddExtractionCacheEntryPath(const QString& key)
{
    return isDdExtractionCacheKey(key) ? QDir(ddExtractionCacheRoot()).absoluteFilePath(key) : QString();
}

bool removeDdExtractionCacheEntry(const QString& key, QString* error)
{
    if (!isDdExtractionCacheKey(key)) {
        if (error)
            *error = removalRefusal(QDir(ddExtractionCacheRoot()).filePath(key));
        return false;
    }
    const QString root = canonicalRoot();
    return root.isEmpty() || removeRootEntry(root, key, error);
}

bool pruneDdExtractionCache(const QSet<QString>& keysInUse, const QDateTime& stagingCutoff, QString* error)
{
    const QString root = canonicalRoot();
    if (root.isEmpty())
        return true;
    const QDateTime cutoff = stagingCutoff.toUTC();
    bool allRemoved = true;
    const QFileInfoList entries =
        QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const bool link = entry.isSymLink() || entry.isJunction();
        bool remove = false;
        if (isDdExtractionCacheKey(name))
            remove = !keysInUse.contains(name);
        else if (isStagingName(name) || isDdArchiveSnapshotName(name))
            remove = link || lastChange(entry) < cutoff;
        if (remove && !removeRootEntry(root, name, allRemoved ? error : nullptr))
            allRemoved = false;
    }
    return allRemoved;
}
