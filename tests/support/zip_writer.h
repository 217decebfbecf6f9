#pragma once

// Writes zip archives for tests, with stored (uncompressed) entries: regular files, directories,
// symbolic links, device and other special entries, and large files streamed from a fill byte, so
// a test never holds a large entry in memory; deflated runs of one byte, small archives for large
// entries, also hostile ones that inflate past the size they declare; entries marked as encrypted;
// damaged central directories; layouts whose entries share their bytes; and an empty archive.
// Large files of zeros can be left as holes of a sparse archive file.
// Names are written as UTF-8. No entry may reach 4 GiB (no zip64).

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

struct DdFixturePackage;

class ZipWriter
{
public:
    explicit ZipWriter(const QString& path);
    ~ZipWriter();

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Creates or truncates the archive file.
    bool open();
    // A regular file with the given content and Unix permission bits.
    bool addFile(const QString& name, const QByteArray& content, quint32 permissions = 0644);
    // A regular file of size bytes, all equal to fill, written in chunks.
    bool addFilledFile(const QString& name, qint64 size, char fill = 'x');
    // A regular file of size zero bytes that are not written: the archive file gets a hole there
    // (a sparse file, which reads as zeros and takes no room on disk where the file system keeps
    // holes). Something must follow it (another entry, or the central directory that close writes).
    bool addSparseZeroFile(const QString& name, qint64 size);
    // A directory with the given Unix permission bits; a slash is appended to the name when it
    // has none.
    bool addDirectory(const QString& name, quint32 permissions = 0755);
    // A symbolic link whose content is the link target.
    bool addSymlink(const QString& name, const QString& target);
    // An entry without content of the given Unix mode, type bits included (a character device is
    // 0020644, a named pipe 0010644).
    bool addSpecialEntry(const QString& name, quint32 unixMode);
    // How an entry is marked as encrypted: the traditional PKWARE flag in both headers, the AES
    // marker (the flag, method 99 and the 0x9901 extra field) in both headers, or the traditional
    // flag in the central directory only. The content is stored as given.
    enum class Encryption { Traditional, Aes, CentralDirectoryOnly };
    bool addEncryptedFile(const QString& name, const QByteArray& content, Encryption encryption);
    // A deflated file of size bytes, all equal to fill, from a few bytes per 258 of them. Without
    // declaredSize it declares its real size and CRC. With one, the sizes follow the data in a data
    // descriptor that declares declaredSize bytes, and the central directory declares the same (a
    // reader of either inflates the data whatever size it declares); its CRC is left 0.
    bool addDeflatedFill(const QString& name, qint64 size, char fill, qint64 declaredSize = -1);
    // What close writes: the central directory and its end record, or a damaged form of them.
    enum class CentralDirectory { Complete, Truncated, BadRecordSignature };
    // Writes the central directory and closes the file; false when any step failed.
    bool close(CentralDirectory form = CentralDirectory::Complete);
    // Closes the file without a central directory, like a download cut short.
    bool closeWithoutCentralDirectory();

private:
    struct Entry
    {
        QByteArray name;
        quint16 flags = 0;
        quint16 method = 0;  // stored
        quint32 crc = 0;
        quint32 compressedSize = 0;
        quint32 size = 0;
        quint32 localHeaderOffset = 0;
        quint32 externalAttributes = 0;
        QByteArray extra;          // in both headers
        quint16 centralFlags = 0;  // added to flags in the central directory only
    };

    // Writes the local header; CRC and sizes are patched in by finishEntry unless the entry keeps
    // them in a data descriptor.
    bool beginEntry(const QString& name, quint32 unixMode, Entry* entry);
    bool writeChunk(const char* data, qint64 size, Entry* entry);
    bool finishEntry(Entry* entry);

    QFile m_file;
    QList<Entry> m_entries;
    bool m_ok = false;
};

// Hostile layouts, whose entries share their bytes.
//
// `count` entries (1680 at most) whose local headers stand 39 bytes apart, each with one extra
// field of an id no reader knows that runs up to the same offset, where one deflate stream of
// `streamBytes` bytes of empty fixed-code blocks (inflating to nothing) lies: every entry's data
// is that stream. The central directory lists the entries in order with the stream's size as their
// compressed size and 0 as their size. A reader that inflates each entry inflates the stream
// `count` times.
bool writeSharedStreamZip(const QString& path, int count, qint64 streamBytes);

// How two entries of writeOverlappingZip share bytes.
enum class ZipOverlap {
    InsideData,          // the second entry's local header and data lie inside the first's stored data
    SameHeader,          // two central directory records name the same local header
    IntoCentralDirectory // one entry's declared data runs on into the central directory
};
// A small archive of two stored files, "pressure/0A01.fm8" and "pressure/notes.txt", laid out as
// `overlap` says.
bool writeOverlappingZip(const QString& path, ZipOverlap overlap);

// An empty zip archive: the 22 bytes of an end record and nothing else.
bool writeEmptyZip(const QString& path);

// Every file of a fixture package as a stored entry, in package order.
bool writeZipArchive(const QString& path, const DdFixturePackage& package);

// Every file of a fixture package in a gzip-compressed tar archive (ustar, stored deflate blocks):
// an archive that is no zip whatever its name.
bool writeTarGzArchive(const QString& path, const DdFixturePackage& package);

// The SHA-256 of a file's bytes in lower-case hex (how the DD library names an archive); empty
// when the file cannot be read.
QString fileSha256Hex(const QString& path);
