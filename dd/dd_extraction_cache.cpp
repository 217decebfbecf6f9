#include "dd_extraction_cache.h"

#include "dd_archive_snapshot.h"
#include "dd_archive_rules.h"
#include "dd_reader_basics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString kRootMarkName = QString::fromLatin1(kDdExtractionCacheMarkName);

bool isStagingName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-f]{64}\\.staging-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return pattern.match(name).hasMatch();
}

QString removalRefusal(const QString& path)
{
    return QStringLiteral("无法删除 DD 缓存目录: %1").arg(dd_internal::nativePath(path));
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

bool rootHasMark(const QString& root)
{
    const QFileInfo mark(QDir(root).filePath(kRootMarkName));
    return mark.isFile() && !mark.isSymLink();
}

// Writes the mark into the root; never through a link or over anything that is there.
bool markRoot(const QString& root)
{
    QFile mark(QDir(root).filePath(kRootMarkName));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray text("Corvane DD extraction cache: Corvane removes the folders named by a SHA-256 here.\n");
    const bool written = mark.write(text) == text.size();
    mark.close();
    if (!written)
        mark.remove();
    return written;
}

// The root in the application data folder (CORVANE_DD_CACHE_ROOT blank), which only the program
// ever made.
bool isDefaultRootInDataFolder()
{
    return qEnvironmentVariable("CORVANE_DD_CACHE_ROOT").trimmed().isEmpty()
           && !QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).isEmpty();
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

bool prepareDdExtractionCacheRoot(QString* error)
{
    const QString root = ddExtractionCacheRoot();
    const QFileInfo info(root);
    const bool missing = !info.exists() && !info.isSymLink();
    if (!QDir().mkpath(root)) {
        dd_internal::setError(error, QStringLiteral("无法创建 DD 缓存目录: %1").arg(dd_internal::nativePath(root)));
        return false;
    }
    if (missing)
        markRoot(root);
    else
        ddExtractionCacheRootIsOwn();
    return true;
}

bool ddExtractionCacheRootIsOwn()
{
    const QString root = ddExtractionCacheRoot();
    if (rootHasMark(root))
        return true;
    return isDefaultRootInDataFolder() && QFileInfo(root).isDir() && markRoot(root) && rootHasMark(root);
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
    return root.isEmpty() || !ddExtractionCacheRootIsOwn() || removeRootEntry(root, key, error);
}

bool pruneDdExtractionCache(const QSet<QString>& keysInUse, const QDateTime& stagingCutoff, QString* error)
{
    const QString root = canonicalRoot();
    if (root.isEmpty() || !ddExtractionCacheRootIsOwn())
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
            remove = link || lastChange(entry) < cutoff || isDdArchiveSnapshotOfEndedProcess(name);
        if (remove && !removeRootEntry(root, name, allRemoved ? error : nullptr))
            allRemoved = false;
    }
    return allRemoved;
}
