#pragma once

// Package intake: the bounds of an unpacked archive, the rules of its entries and its layout, and
// the directory load.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dd_internal {

// Limits of an unpacked archive: entries (files and folders alike), the size of one file, the
// size of all files.
constexpr int kMaxExtractedEntries = 10000;
constexpr qint64 kMaxExtractedFileSize = 67108864;
constexpr qint64 kMaxExtractedTotalSize = 536870912;
// Limits of one entry name of an archive, in UTF-8 bytes: the whole name and each of its parts.
constexpr int kMaxArchiveNameBytes = 4096;
constexpr int kMaxArchiveNamePartBytes = 255;
// The central directory records a zip archive may hold before the zip reader is let near it. The
// reader takes in the whole central directory before it reports the first entry, so this bounds
// its memory and time; twice the entry limit leaves room for a small zip stored inside.
constexpr qint64 kMaxZipRecordSignatures = 2 * qint64(kMaxExtractedEntries);

// The largest zip archive the intake takes in: twice the largest unpacked tree, room for the
// headers of every entry besides. Its private copy (DdArchiveSnapshot) is made before anything
// else is known about it, so the disk that copy takes is bounded by this.
constexpr qint64 kMaxArchiveSize = 2 * kMaxExtractedTotalSize;

// The entries of an unpacked archive (or of its listing), counted against those limits.
class DdExtractedTreeTally
{
public:
    // Counts one more entry, a file or a folder; false with the refusal through `reason` (when
    // given) once there are too many.
    bool addEntry(QString* reason);
    // Adds `bytes` more bytes of one file, which holds `fileSize` bytes with them; false with the
    // refusal once the file or all files together are too large. `path` is the file's path as
    // the refusal shows it.
    bool addFileBytes(qint64 fileSize, qint64 bytes, const QString& path, QString* reason);
    // One whole file of `size` bytes: an entry and its bytes.
    bool addFile(qint64 size, const QString& path, QString* reason)
    {
        return addEntry(reason) && addFileBytes(size, size, path, reason);
    }

private:
    int m_entries = 0;
    qint64 m_totalSize = 0;
};

// What the one pass over an archive's bytes (while it is hashed) tells before the archive is
// opened as a zip: whether it begins like one, and how many central directory records it may hold
// at most (each record begins with the signature counted here, wherever the reader looks for them).
class DdZipByteScan
{
public:
    // Takes the next bytes of the archive; false as soon as its start shows it is no zip.
    bool add(QByteArrayView bytes);
    // True when the first bytes are a zip's: a local file header, or the end record of an empty zip.
    bool startsLikeZip() const;
    qint64 recordSignatures() const { return m_recordSignatures; }

private:
    QByteArray m_head;   // the first bytes, up to four
    QByteArray m_tail;   // the last three bytes seen, for a signature across two calls
    qint64 m_recordSignatures = 0;
};

// One entry of a zip archive as the zip reader reports it.
struct DdArchiveEntry
{
    enum class Kind { File, Folder, Link, Special };

    QString name;              // as stored, decoded
    Kind kind = Kind::File;
    bool encrypted = false;
    qint64 declaredSize = -1;  // -1 when the archive declares none
};

// The rules that every entry of a zip archive must pass, in archive order, before anything is
// written (the listing) and again while it is written: a valid name of bounded length, no link, no
// special file, no name that leaves the staging directory or meets an earlier entry's, no
// encryption, and the limits of an unpacked tree with folders counted, those the names imply too.
// The listing counts the declared sizes; the writing counts the bytes as they come.
class DdArchiveEntryRules
{
public:
    enum class Pass { Listing, Writing };

    DdArchiveEntryRules(const QString& stagingPath, Pass pass);

    // Checks the next entry. True with its path relative to the staging directory through
    // `relativePath` (empty for the staging directory itself) and, outermost first, the folders
    // to make for it that no earlier entry made (the entry itself when it is a new folder) through
    // `newFolders`; false with the refusal.
    bool admit(const DdArchiveEntry& entry, QString* relativePath, QStringList* newFolders, QString* refusal);
    // Counts bytes written into the file at `relativePath` (see DdExtractedTreeTally::addFileBytes).
    bool addWrittenBytes(qint64 fileSize, qint64 bytes, const QString& relativePath, QString* refusal);
    // An entry's path as messages show it: below the staging directory, native separators, cut
    // short when long.
    QString shownPath(const QString& name) const;

private:
    QString m_staging;
    Pass m_pass;
    DdExtractedTreeTally m_tally;
    QHash<QString, bool> m_paths;  // normalised path: is a folder
};

// A text from outside the program (the zip reader's, the system's) as one short line.
QString boundedMessageText(const QString& text);

// Refusals of an unpacked tree that the listing of its archive may show before anything is
// unpacked; `path` is the entry's path as shown.
QString extractedLinkRefusal(const QString& path);
QString extractedOutsideRefusal(const QString& path);
QString extractedSpecialFileRefusal(const QString& path);
QString extractedTooManyEntriesRefusal();

// What checkArchiveLayout found in an archive's central directory.
enum class DdArchiveLayout {
    Entries,    // records of entries, whose bytes do not overlap
    NoEntries,  // no record: an archive of an end record only
    Unknown,    // no central directory where the zip reader looks for one: the reader refuses it
};

// Reads the central directory of the zip archive the way the zip reader reads it (the last end
// record in the archive's last 16 KiB, the Zip64 end record it points to, the first record at or
// after the place the end record gives, records up to the next end record, offsets corrected for
// bytes in front of the archive, Zip64 sizes and offsets), and the local header of every entry.
// False with the refusal when the bytes of an entry (local header, name, extra field and data as
// the central directory sizes them) overlap another entry's or reach into the central directory,
// or when there are more records than kMaxZipRecordSignatures; true otherwise, with what was found
// through `layout`. Reads the end of the archive, its central directory and 30 bytes per entry.
bool checkArchiveLayout(const QString& archivePath, DdArchiveLayout* layout, QString* error);
QString overlappingEntriesRefusal(const QString& archivePath);

// The bytes the zip reader may pull from an archive of `archiveSize` bytes in one pass (a
// listing or a writing) before it is stopped: the central directory and the end of the archive
// once when the archive is opened, the entries once after, and a fixed allowance for the reader's
// blocks. A reader that comes back for bytes it already had, entry after entry (entries whose data
// overlap), runs out of it after a few entries, so the work of a pass is linear in the archive's
// size.
qint64 archiveReadBudget(qint64 archiveSize);

// The SHA-256 of the archive's bytes in lower-case hexadecimal, read 1 MiB at a time; the same
// pass refuses an archive larger than kMaxArchiveSize, one that does not begin like a zip archive
// (at its first bytes) and one that holds more central directory records than a zip reader should
// be given. When `copy` is given (open for writing), every byte read is written to it as well.
bool hashArchive(const QString& archivePath, QIODevice* copy, QString* key, qint64* size, QString* error);

// Makes sure a valid cache entry for the snapshot's bytes exists (unpacking the snapshot when
// none is there) and returns its path.
bool prepareCacheEntryFromSnapshot(const DdArchiveSnapshot& snapshot, QString* entryPath, QString* error);

bool validateExtractedTree(const QString& root, QString* reason);
bool hasSupportedDdFiles(const QString& directory);
// Removes whatever is at the path, a tree whose folders deny their owner access included, without
// ever following a link (dd_cache_removal.cpp); true when nothing is left.
bool removeCacheEntry(const QString& path);
// The same with a call between the first look at the path and the removal, where a test puts
// something else (a link to a folder outside) in the entry's place.
bool removeCacheEntry(const QString& path, const std::function<void()>& afterLook);
// Publishes the checked staging directory as the cache entry by rename. When the rename fails
// and another process has published a usable entry meanwhile, that entry is taken. The staging
// directory is gone afterwards either way; a clean-up that fails makes the publication fail, with
// the staging directory named in the failure text.
bool publishCacheEntry(const QString& stagingPath, const QString& entryPath, QString* error);
// Reads the zip archive's listing and applies the entry rules to every entry; writes nothing.
// `stagingPath` only names the entries in the refusal. On success `declaredBytes` (when given)
// gets the sizes the entries declare, added up (-1 when some file declares none): the writing
// writes no more than that.
bool checkArchiveListing(const QString& archivePath, const QString& stagingPath, QString* error,
                         qint64* declaredBytes = nullptr);
// Writes the archive's entries into the (empty) staging directory with the program's own modes,
// under the same rules, stopping at the first refusal; false with the reason through `error`.
// What was written stays for the caller to remove.
bool extractArchive(const QString& archivePath, const QString& stagingPath, QString* error);
QList<QString> findDdLeafDirectories(const QString& root);
// The same, refusing a tree of more anchor files than a load takes: none then, and *tooManyFiles
// (when given) true. A tree too deep or of too many entries for the walk (dd_package_walk.h) gives
// none too, with the one-line refusal through `walkRefusal` (when given).
QList<QString> findDdLeafDirectories(const QString& root, bool* tooManyFiles, QString* walkRefusal = nullptr);
bool isDdRootAnchorFile(const QFileInfo& file);
bool isSupportedDdFile(const QFileInfo& file);
bool isPathInsideDirectory(const QString& directory, const QString& path);
QString revisionKeyFromFileName(const QString& fileName);
QString revisionKeyFromCompiledHeader(const QString& path);
QString symbolIdentityKey(const DdSymbol& symbol);
// Keeps the first row of each kind, name, id and revision, with the details of the rows it stands
// for. The work of its tables is charged to `budget` when given, before it is done: false, with the
// rows as they were, when the budget runs out.
bool deduplicateSymbols(QList<DdSymbol>* symbols, DdLoadBudget* budget = nullptr);
void deduplicateImplementations(QList<DdImplementation>* implementations);

}  // namespace dd_internal
