#pragma once

// A private copy of a DD zip archive, taken once and hashed while it is written: the bytes that
// give the archive its key (the SHA-256 of its content) are the bytes that the intake then checks
// and unpacks and that the library keeps, whatever happens to the archive's own file meanwhile (a
// sync client, a network folder or another program that changes it between two reads). The copy
// lies in the extraction cache root as "snapshot-<pid>-<uuid>.zip", readable by its owner only, and is
// removed with the object unless it was moved away; one left by a process that was killed is
// pruned like a stale staging folder.

#include <QString>

class QFile;

// The most bytes a DD zip archive may have (1 GiB): no archive larger than this is read.
qint64 ddArchiveSizeLimit();

// Opens the file at `path` for reading only when it is a regular file, decided on the opened file
// itself and without waiting: a pipe, a device or a link to one is never read (a pipe without a
// writer would keep the read waiting, a device would never end). False otherwise, with the reason
// in `reason` when given (the system's text, or "不是普通文件").
bool openDdRegularFile(QFile* file, const QString& path, QString* reason = nullptr);

class DdArchiveSnapshot
{
public:
    DdArchiveSnapshot() = default;
    ~DdArchiveSnapshot();
    DdArchiveSnapshot(const DdArchiveSnapshot&) = delete;
    DdArchiveSnapshot& operator=(const DdArchiveSnapshot&) = delete;

    // Copies the archive at `archivePath` into the cache root, reading it once, 1 MiB at a time,
    // with the intake's first look at its bytes on the way (a zip's first bytes, no more central
    // directory records than kMaxZipRecordSignatures, no more than kMaxArchiveSize bytes). False
    // with the reason (the intake's texts) and nothing left on disk; a snapshot held before is
    // dropped first.
    bool take(const QString& archivePath, QString* error);

    bool isTaken() const { return !m_path.isEmpty(); }
    // The archive's absolute path, as given to take.
    QString sourcePath() const { return m_sourcePath; }
    // The private copy; empty when none is held.
    QString path() const { return m_path; }
    // The SHA-256 of the copy's bytes in lower-case hexadecimal (64 characters); empty when no
    // snapshot was taken.
    QString key() const { return m_key; }
    qint64 size() const { return m_size; }

    // Renames the private copy to `target` on the same file system, replacing a file there; the
    // snapshot no longer holds it then. False, with the copy still held, when the rename cannot be
    // done (another file system, a folder in the way).
    bool moveTo(const QString& target);
    // Removes the private copy now.
    void discard();

private:
    QString m_sourcePath;
    QString m_path;
    QString m_key;
    qint64 m_size = 0;
};

// Whether `name` is that of a snapshot file in the cache root: "snapshot-<pid>-<uuid>.zip", where
// <pid> is the process id of its maker, or "snapshot-<uuid>.zip" as earlier versions named it.
bool isDdArchiveSnapshotName(const QString& name);

// Whether `name` is that of a snapshot whose maker (by the process id in its name) is no longer
// running, so that nobody can still be using it. False for the earlier form, for this process and
// where that cannot be told.
bool isDdArchiveSnapshotOfEndedProcess(const QString& name);
