// Unpacking a DD zip archive into its staging directory in the process, with libarchive's zip
// reader that follows the central directory and no other format or filter. The listing sees every
// entry (type, size, name, encryption) before a byte is written; the writing then makes every
// folder and file itself, with the program's own modes, under the same rules, and stops at the
// first entry or byte that breaks them. The limits bound the work, so no time-out is needed: the
// reader takes the archive's bytes only through the callbacks here, which stop it once it has
// pulled more than archiveReadBudget allows (twice the archive's size and a fixed allowance), so
// the compressed bytes it inflates in a pass are linear in the archive's size, whatever entries
// share; the bytes it writes are bounded by the limits of an unpacked tree; and the central
// directory it takes in is bounded by the record count of the first pass (kMaxZipRecordSignatures).
// The intake also refuses, before the reader opens the archive, entries whose bytes overlap
// (checkArchiveLayout).

#include "dd_archive_rules.h"
#include "dd_reader_basics.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <functional>

#include <archive.h>
#include <archive_entry.h>

namespace dd_internal {
namespace {

constexpr qint64 kReadBlockBytes = 65536;
constexpr qsizetype kDataChunkBytes = 65536;
// What the reader may pull besides twice the archive: its look for the end record (16 KiB), the
// Zip64 end record (up to 16 KiB), the first block it reads to know the archive, and a block past
// the end of each step, with room to spare.
constexpr qint64 kReadAllowance = 1048576;
// Modes of what is written, whatever the archive says: owner-writable, nothing executable.
constexpr QFileDevice::Permissions kFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kFolderPermissions = kFilePermissions | QFileDevice::ExeOwner
                                                        | QFileDevice::ExeGroup | QFileDevice::ExeOther;

QString extractionFailure(const QString& reason)
{
    return QStringLiteral("无法解压 DD zip。%1").arg(reason);
}

QString overBudgetRefusal(const QString& archivePath)
{
    return QStringLiteral("DD 压缩包的读取量超过其大小的两倍（条目数据被重复读取），无法解压: %1")
        .arg(nativePath(archivePath));
}

// One zip archive opened for reading, entry after entry. The reader gets the archive's bytes
// only through the callbacks below, which count them against the pass's budget.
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
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            archive_set_error(m_archive, EIO, "%s", qPrintable(m_file.errorString()));
            return false;
        }
        m_size = m_file.size();
        m_budget = archiveReadBudget(m_size);
        m_block.resize(kReadBlockBytes);
        archive_read_set_read_callback(m_archive, &ZipReader::readBlock);
        archive_read_set_seek_callback(m_archive, &ZipReader::seekTo);
        archive_read_set_skip_callback(m_archive, &ZipReader::skipAhead);
        archive_read_set_callback_data(m_archive, this);
        return archive_read_open1(m_archive) == ARCHIVE_OK;
    }

    // Whether the reader was stopped for pulling more than its budget.
    bool overBudget() const { return m_overBudget; }
    // The bytes the reader pulled so far.
    qint64 pulled() const { return m_pulled; }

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
    static la_ssize_t readBlock(struct archive* archive, void* data, const void** buffer)
    {
        auto* self = static_cast<ZipReader*>(data);
        *buffer = self->m_block.constData();
        const qint64 count = self->m_file.read(self->m_block.data(), self->m_block.size());
        if (count < 0) {
            archive_set_error(archive, EIO, "%s", qPrintable(self->m_file.errorString()));
            return ARCHIVE_FATAL;
        }
        self->m_pulled += count;
        if (self->m_pulled > self->m_budget) {
            self->m_overBudget = true;
            archive_set_error(archive, EIO, "read budget exhausted");
            return ARCHIVE_FATAL;
        }
        return la_ssize_t(count);
    }

    static la_int64_t seekTo(struct archive*, void* data, la_int64_t offset, int whence)
    {
        auto* self = static_cast<ZipReader*>(data);
        qint64 base = 0;
        if (whence == SEEK_CUR)
            base = self->m_file.pos();
        else if (whence == SEEK_END)
            base = self->m_size;
        else if (whence != SEEK_SET)
            return ARCHIVE_FATAL;
        // No position before the start or past the end: the archive does not change meanwhile.
        if ((offset < 0 && -offset > base) || (offset > 0 && offset > self->m_size - base))
            return ARCHIVE_FATAL;
        const qint64 target = base + offset;
        return self->m_file.seek(target) ? la_int64_t(target) : la_int64_t(ARCHIVE_FATAL);
    }

    static la_int64_t skipAhead(struct archive*, void* data, la_int64_t request)
    {
        auto* self = static_cast<ZipReader*>(data);
        const qint64 position = self->m_file.pos();
        const qint64 step = qBound(qint64(0), qint64(request), qMax(qint64(0), self->m_size - position));
        return self->m_file.seek(position + step) ? la_int64_t(step) : 0;
    }

    struct archive* m_archive;
    QFile m_file;
    QByteArray m_block;
    qint64 m_size = 0;
    qint64 m_budget = 0;
    qint64 m_pulled = 0;
    bool m_overBudget = false;
};

bool unreadable(const ZipReader& reader, const QString& archivePath, QString* error)
{
    setError(error, reader.overBudget()
                        ? overBudgetRefusal(archivePath)
                        : extractionFailure(QStringLiteral("无法读取条目列表: %1").arg(reader.reason())));
    return false;
}

// Writes the current entry's data into a new file, stopping as soon as it passes its declared size
// or the limits.
bool writeFile(ZipReader& reader, const QString& archivePath, const QString& stagingPath,
               const QString& relativePath, qint64 declaredSize, DdArchiveEntryRules& rules, QString* error)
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
            setError(error, reader.overBudget()
                                ? overBudgetRefusal(archivePath)
                                : extractionFailure(QStringLiteral("无法读取 %1: %2")
                                                        .arg(rules.shownPath(relativePath), reader.reason())));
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
// `write` when there is one. `declaredBytes` (when given) gets the declared sizes of the files,
// added up, or -1 when a file declares none.
bool readArchive(const QString& archivePath, const QString& stagingPath, DdArchiveEntryRules::Pass pass,
                 const EntryWriter& write, QString* error, qint64* declaredBytes = nullptr)
{
    ZipReader reader;
    if (!reader.open(archivePath))
        return unreadable(reader, archivePath, error);
    DdArchiveEntryRules rules(stagingPath, pass);
    DdArchiveEntry entry;
    QString relativePath;
    QStringList newFolders;
    qint64 declared = 0;
    int next = 0;
    while ((next = reader.next(&entry)) > 0) {
        if (!rules.admit(entry, &relativePath, &newFolders, error))
            return false;
        if (entry.kind == DdArchiveEntry::Kind::File && declared >= 0)
            declared = entry.declaredSize >= 0 ? declared + entry.declaredSize : -1;
        if (write && !write(reader, rules, entry, relativePath, newFolders, error))
            return false;
    }
    if (next < 0)
        return unreadable(reader, archivePath, error);
    if (declaredBytes)
        *declaredBytes = declared;
    // The central directory may mark an entry whose own header does not.
    if (reader.hasEncryptedEntries()) {
        setError(error, QStringLiteral("DD 压缩包包含加密条目，无法解压: %1").arg(nativePath(archivePath)));
        return false;
    }
    return true;
}

}  // namespace

qint64 archiveReadBudget(qint64 archiveSize)
{
    return 2 * qMax<qint64>(archiveSize, 0) + kReadAllowance;
}

bool checkArchiveListing(const QString& archivePath, const QString& stagingPath, QString* error,
                         qint64* declaredBytes)
{
    return readArchive(archivePath, stagingPath, DdArchiveEntryRules::Pass::Listing, EntryWriter(), error,
                       declaredBytes);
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
               || writeFile(reader, archivePath, stagingPath, relativePath, entry.declaredSize, rules, reason);
    };
    return readArchive(archivePath, stagingPath, DdArchiveEntryRules::Pass::Writing, write, error);
}

}  // namespace dd_internal
