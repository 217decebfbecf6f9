// Unpacking a DD zip archive into its staging directory in the process, with libarchive's zip
// reader that follows the central directory and no other format or filter. The listing sees every
// entry (type, size, name, encryption) before a byte is written; the writing then makes every
// folder and file itself, with the program's own modes, under the same rules, and stops at the
// first entry or byte that breaks them. The limits bound the work: no time-out is needed.

#include "dd_catalog_internal.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <archive.h>
#include <archive_entry.h>

namespace dd_internal {
namespace {

constexpr size_t kReadBlockBytes = 65536;
constexpr qsizetype kDataChunkBytes = 65536;
// Modes of what is written, whatever the archive says: owner-writable, nothing executable.
constexpr QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kFolderPermissions = kFilePermissions | QFileDevice::ExeOwner
                                                        | QFileDevice::ExeGroup | QFileDevice::ExeOther;

QString extractionFailure(const QString& reason)
{
    return QStringLiteral("无法解压 DD zip。%1").arg(reason);
}

// One zip archive opened for reading, entry after entry.
class ZipReader
{
public:
    ZipReader() : m_archive(archive_read_new()) {}
    ~ZipReader() { archive_read_free(m_archive); }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool open(const QString& path)
    {
        if (!m_archive || archive_read_support_format_zip_seekable(m_archive) != ARCHIVE_OK)
            return false;
        // Every entry is reported as it is stored: no Mac resource forks folded into others.
        archive_read_set_format_option(m_archive, "zip", "mac-ext", nullptr);
#ifdef Q_OS_WIN
        return archive_read_open_filename_w(m_archive, reinterpret_cast<const wchar_t*>(path.utf16()),
                                            kReadBlockBytes) == ARCHIVE_OK;
#else
        return archive_read_open_filename(m_archive, QFile::encodeName(path).constData(), kReadBlockBytes)
               == ARCHIVE_OK;
#endif
    }

    // 1: the next entry; 0: no more entries; -1: the archive cannot be read (see reason()).
    int next(DdArchiveEntry* entry)
    {
        struct archive_entry* header = nullptr;
        const int result = archive_read_next_header(m_archive, &header);
        if (result == ARCHIVE_EOF)
            return 0;
        // A warning (a name that cannot be decoded, headers that disagree) fails the listing too.
        if (result != ARCHIVE_OK)
            return -1;
        const char* utf8 = archive_entry_pathname_utf8(header);
        const char* raw = archive_entry_pathname(header);
        entry->name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        switch (archive_entry_filetype(header)) {
        case AE_IFREG:
            entry->kind = DdArchiveEntry::Kind::File;
            break;
        case AE_IFDIR:
            entry->kind = DdArchiveEntry::Kind::Folder;
            break;
        case AE_IFLNK:
            entry->kind = DdArchiveEntry::Kind::Link;
            break;
        default:
            entry->kind = DdArchiveEntry::Kind::Special;
            break;
        }
        if (archive_entry_hardlink(header))
            entry->kind = DdArchiveEntry::Kind::Link;
        entry->encrypted = archive_entry_is_encrypted(header);
        entry->declaredSize = archive_entry_size_is_set(header) ? qint64(archive_entry_size(header)) : -1;
        return 1;
    }

    // Bytes of the current entry's data; 0 at its end, a negative number when it cannot be read.
    qint64 read(char* buffer, qsizetype size) { return archive_read_data(m_archive, buffer, size_t(size)); }

    // Whether the central directory marks any entry as encrypted.
    bool hasEncryptedEntries() const { return archive_read_has_encrypted_entries(m_archive) > 0; }

    QString reason() const
    {
        const char* text = m_archive ? archive_error_string(m_archive) : nullptr;
        return boundedMessageText(text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误"));
    }

private:
    struct archive* m_archive;
};

bool unreadable(const ZipReader& reader, QString* error)
{
    setError(error, extractionFailure(QStringLiteral("无法读取条目列表: %1").arg(reader.reason())));
    return false;
}

// Writes the current entry's data into a new file, stopping as soon as it passes its declared size
// or the limits.
bool writeFile(ZipReader& reader, const QString& stagingPath, const QString& relativePath,
               qint64 declaredSize, DdArchiveEntryRules& rules, QString* error)
{
    QFile file(QDir(stagingPath).filePath(relativePath));
    const auto writeFailed = [&]() {
        setError(error, extractionFailure(QStringLiteral("无法写入 %1: %2")
                                              .arg(rules.shownPath(relativePath), boundedMessageText(file.errorString()))));
        return false;
    };
    // A new file only: nothing that is already there is written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFilePermissions))
        return writeFailed();
    QByteArray buffer(kDataChunkBytes, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        const qint64 count = reader.read(buffer.data(), buffer.size());
        if (count == 0)
            break;
        if (count < 0) {
            setError(error, extractionFailure(
                                QStringLiteral("无法读取 %1: %2").arg(rules.shownPath(relativePath), reader.reason())));
            return false;
        }
        if (declaredSize >= 0 && written + count > declaredSize) {
            setError(error, QStringLiteral("DD 压缩包条目解压后超过其声明的大小: %1").arg(rules.shownPath(relativePath)));
            return false;
        }
        if (!rules.addWrittenBytes(written + count, count, relativePath, error))
            return false;
        if (file.write(buffer.constData(), count) != count)
            return writeFailed();
        written += count;
    }
    return file.flush() || writeFailed();
}

// What the writing pass does with an entry the rules admitted.
using EntryWriter = std::function<bool(ZipReader& reader, DdArchiveEntryRules& rules, const DdArchiveEntry& entry,
                                       const QString& relativePath, const QStringList& newFolders, QString* error)>;

// Reads every entry of the archive under the rules of the pass, handing each admitted one to
// `write` when there is one.
bool readArchive(const QString& archivePath, const QString& stagingPath, DdArchiveEntryRules::Pass pass,
                 const EntryWriter& write, QString* error)
{
    ZipReader reader;
    if (!reader.open(archivePath))
        return unreadable(reader, error);
    DdArchiveEntryRules rules(stagingPath, pass);
    DdArchiveEntry entry;
    QString relativePath;
    QStringList newFolders;
    int next = 0;
    while ((next = reader.next(&entry)) > 0) {
        if (!rules.admit(entry, &relativePath, &newFolders, error))
            return false;
        if (write && !write(reader, rules, entry, relativePath, newFolders, error))
            return false;
    }
    if (next < 0)
        return unreadable(reader, error);
    // The central directory may mark an entry whose own header does not.
    if (reader.hasEncryptedEntries()) {
        setError(error, QStringLiteral("DD 压缩包包含加密条目，无法解压: %1").arg(nativePath(archivePath)));
        return false;
    }
    return true;
}

}  // namespace

bool checkArchiveListing(const QString& archivePath, const QString& stagingPath, QString* error)
{
    return readArchive(archivePath, stagingPath, DdArchiveEntryRules::Pass::Listing, EntryWriter(), error);
}

bool extractArchive(const QString& archivePath, const QString& stagingPath, QString* error)
{
    const QDir staging(stagingPath);
    const auto write = [&](ZipReader& reader, DdArchiveEntryRules& rules, const DdArchiveEntry& entry,
                           const QString& relativePath, const QStringList& newFolders, QString* reason) {
        for (const QString& folder : newFolders) {
            if (!staging.mkdir(folder, kFolderPermissions)) {
                setError(reason, extractionFailure(QStringLiteral("无法创建目录: %1").arg(rules.shownPath(folder))));
                return false;
            }
        }
        return entry.kind != DdArchiveEntry::Kind::File
               || writeFile(reader, stagingPath, relativePath, entry.declaredSize, rules, reason);
    };
    return readArchive(archivePath, stagingPath, DdArchiveEntryRules::Pass::Writing, write, error);
}

}  // namespace dd_internal
