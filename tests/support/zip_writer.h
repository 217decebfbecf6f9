#pragma once

// Writes zip archives for tests, with stored (uncompressed) entries: regular files, directories,
// symbolic links, device and other special entries, and large files streamed from a fill byte, so
// a test never holds a large entry in memory; and hostile deflated entries that inflate past the
// size they declare. Names are written as UTF-8. No entry may reach 4 GiB (no zip64).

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
    // A directory; a slash is appended to the name when it has none.
    bool addDirectory(const QString& name);
    // A symbolic link whose content is the link target.
    bool addSymlink(const QString& name, const QString& target);
    // An entry without content of the given Unix mode, type bits included (a character device is
    // 0020644, a named pipe 0010644).
    bool addSpecialEntry(const QString& name, quint32 unixMode);
    // A deflated file of size bytes, all equal to fill, whose sizes follow its data in a data
    // descriptor that declares declaredSize bytes. It is left out of the central directory: an
    // archive of such entries is closed with closeWithoutCentralDirectory, so that readers take
    // the entries from their local headers and inflate the data whatever size it declares.
    bool addDeflatedFillDeclaringLess(const QString& name, qint64 size, char fill, quint32 declaredSize);
    // Writes the central directory and closes the file; false when any step failed.
    bool close();
    // Closes the file without a central directory, like a download cut short.
    bool closeWithoutCentralDirectory();

private:
    struct Entry
    {
        QByteArray name;
        quint32 crc = 0;
        quint32 size = 0;
        quint32 localHeaderOffset = 0;
        quint32 externalAttributes = 0;
    };

    bool beginEntry(const QString& name, quint32 unixMode, Entry* entry);
    bool writeChunk(const char* data, qint64 size, Entry* entry);
    bool finishEntry(Entry* entry);

    QFile m_file;
    QList<Entry> m_entries;
    bool m_ok = false;
};

// Every file of a fixture package as a stored entry, in package order.
bool writeZipArchive(const QString& path, const DdFixturePackage& package);

// The SHA-256 of a file's bytes in lower-case hex (how the DD library names an archive); empty
// when the file cannot be read.
QString fileSha256Hex(const QString& path);
