#pragma once

// The extraction cache of DD zip archives, as the program around the catalog sees it: below the
// cache root, one folder per archive named by its key (the SHA-256 of the archive's bytes, 64
// lower-case hexadecimal digits), the staging folders "<key>.staging-<uuid>" of extractions
// under way and the private copies "snapshot-<pid>-<uuid>.zip" of archives being checked. The cache
// holds derived data only: an entry can always be unpacked again from its archive. The root may be any folder (even a shared one), so nothing here touches an entry whose
// name is not exactly one of the cache's own, nothing outside the root, and never the target of a
// link: a link named like an entry is removed as a link.

#include <QDateTime>
#include <QSet>
#include <QString>

// A staging folder that has not changed for this long belongs to no extraction under way (one
// that was killed, or whose clean-up failed): pruning removes it.
constexpr qint64 kDdStaleStagingSeconds = 24 * 60 * 60;

// The cache root, absolute: the trimmed CORVANE_DD_CACHE_ROOT when it is not blank, else
// "dd-packages" in the writable application data folder ("dd-cache" in the working folder when
// there is none). Not created here.
QString ddExtractionCacheRoot();

// The file in the cache root that marks it as the program's own.
constexpr char kDdExtractionCacheMarkName[] = ".corvane-dd-cache";

// The cache root, created with its mark when it is missing: the file ".corvane-dd-cache" in it,
// which says that the program made the root and may remove what it holds. A root at the default
// place (in the application data folder) that an earlier version made before the mark existed is
// the program's own as well and is marked now; any other root that is there already (one that
// CORVANE_DD_CACHE_ROOT names) is left without the mark. False with
// "无法创建 DD 缓存目录: %1" (the root) when the root cannot be made.
bool prepareDdExtractionCacheRoot(QString* error);

// Whether the cache root carries the program's mark (a regular file, not a link); a root at the
// default place without it gets it now, as above.
bool ddExtractionCacheRootIsOwn();

// Whether `name` is exactly a cache key: 64 lower-case hexadecimal digits.
bool isDdExtractionCacheKey(const QString& name);

// The entry of `key` below the root; empty when `key` is not a key.
QString ddExtractionCacheEntryPath(const QString& key);

// Removes the entry of `key`, whatever is there (a folder with everything below it, a file, or a
// link as a link). True when nothing is left, nothing there included, and when the root is not the
// program's own (nothing is removed there); false with "无法删除 DD 缓存目录: %1" (the entry)
// when `key` is not a key or the removal failed.
bool removeDdExtractionCacheEntry(const QString& key, QString* error);

// Removes every entry of the root whose name is a key not in `keysInUse`, every link named like a
// staging folder or an archive snapshot (dd_archive_snapshot.h), and every staging folder or
// snapshot whose last change (contents or status) is before `stagingCutoff`, and every snapshot
// whose maker is no longer running (isDdArchiveSnapshotOfEndedProcess); anything else in the
// root stays. A root without the program's mark is never pruned. True when every removal worked
// (a missing or foreign root included); otherwise the removals go on and `error` names the first
// entry left.
bool pruneDdExtractionCache(const QSet<QString>& keysInUse, const QDateTime& stagingCutoff, QString* error);
