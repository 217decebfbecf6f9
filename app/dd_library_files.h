#pragma once

// File work of the managed DD package library: identifying an archive by its SHA-256, naming it,
// copying it into the library folder and deciding whether a path lies inside that folder. Files
// are read and written in 1 MiB chunks, so memory use does not grow with an archive's size.

#include <QString>

class DdArchiveSnapshot;

// The lower-case hexadecimal SHA-256 of the file (64 characters); an empty string with the reason
// in `error` (which must not be null) when the file cannot be read.
QString sha256ForFile(const QString& path, QString* error);

// The archive's file name up to its last dot, trimmed; "DD 设备" when that is empty.
QString displayNameForArchive(const QString& path);

// The managed copy of an archive: `root`/`id`/<the archive's file name> ("package.zip" when the
// name is empty). A library folder that is a link is refused ("DD 库目录是符号链接，已拒绝写入：%1").
// An identical file already there is reused and nothing is written; otherwise the archive is
// copied through a save file, so an existing target stays as it was when the copy
// fails. On success `managedPath` gets the copy's absolute path and `wrote` whether this call
// wrote it; on failure `error` says why.
// The copy's bytes are checked against `id` on the way: an archive that changed after it was
// hashed is refused with "DD 压缩包在校验后已改变: %1" and no copy is kept.
bool copyIntoDdLibrary(const QString& archivePath, const QString& root, const QString& id,
                       QString* managedPath, bool* wrote, QString* error);

// The managed copy of an imported archive from its private copy (the bytes that were hashed and
// checked; the archive's own path only names the copy): the same target, an identical file there
// reused as above; otherwise the private copy itself is renamed into place (replacing a file
// there), or, where no rename is possible, its bytes are copied and checked against its key as
// above.
bool copyIntoDdLibrary(DdArchiveSnapshot* snapshot, const QString& root, QString* managedPath, bool* wrote,
                       QString* error);

// Whether `path` is a managed copy: a file, not a link, whose folder as it is on disk is named by 64
// hexadecimal digits and lies directly in the library folder as it is on disk, the library folder
// itself being no link. A file of any other shape is not the library's to remove, wherever it lies.
bool isManagedDdFile(const QString& path, const QString& libraryRoot);

// Removes the managed file (from its folder as found on disk) and then that folder when it is
// empty, only where the file is a managed copy (isManagedDdFile): nothing outside the library is
// ever removed, nor anything a link of the file's own name points to. False when a file that is
// there could not be removed or is not a managed copy (a missing file counts as removed).
bool removeManagedDdFile(const QString& managedPath, const QString& libraryRoot);

// Whether two paths name one file as it is on disk (links resolved), also when it is missing.
bool isSameLibraryFile(const QString& first, const QString& second);

// Whether `path` lies below `directory` (the directory itself does not), both taken as they are on
// disk: the nearest part of each path that exists, with every link resolved, followed by the rest
// as written. Letter case counts on case-sensitive file systems: a path that
// differs from the library folder only in case is somewhere else.
bool pathIsInsideDirectory(const QString& path, const QString& directory);

// `directory` as pathIsInsideDirectory takes it on disk, ending in a slash (empty for an empty
// path): resolved once for a check of many paths against one folder.
QString resolvedDirectoryPrefix(const QString& directory);
// pathIsInsideDirectory with the folder given by resolvedDirectoryPrefix.
bool pathIsInsideResolvedDirectory(const QString& path, const QString& directoryPrefix);
