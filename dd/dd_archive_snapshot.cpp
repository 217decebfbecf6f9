// The first pass over a DD zip archive's bytes (its key, its first look) and the private copy of
// them that the intake unpacks and the library keeps.

#include "dd_archive_snapshot.h"

#include "dd_archive_rules.h"
#include "dd_reader_basics.h"
#include "dd_extraction_cache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <filesystem>
#include <system_error>

#include <cerrno>
#include <limits>
#ifdef Q_OS_UNIX
#include <signal.h>
#endif

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Reads an archive once in chunks and gives the same bytes to the zip scan, the SHA-256 hash and,
// when one is given, a copy file. take runs this pass into a new file in the cache root and fills
// the object's fields only after it succeeded. m_path marks ownership: while it is set the
// destructor removes the file, and moveTo clears it to hand the file over. The name checks at the
// end recognise such files and tell whether the process that made one has ended.
qint64 ddArchiveSizeLimit()
{
    return dd_internal::kMaxArchiveSize;
}

bool openDdRegularFile(QFile* file, const QString& path, QString* reason)
{
    const auto refuse = [reason](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    const QString notRegular = QStringLiteral("不是普通文件");
#ifdef Q_OS_UNIX
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so that fstat gets the
    // chance to refuse it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(qt_error_string(errno));
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refuse(notRegular);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag served the open only; reads then go through an ordinary blocking descriptor.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // The text is taken before close, which may overwrite errno.
        const QString text = qt_error_string(errno);
        ::close(fd);
        return refuse(text);
    }
    file->setFileName(path);
    // AutoCloseHandle makes the QFile close the descriptor, so the caller has nothing else to
    // release.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return refuse(file->errorString());
    return true;
#else
    if (!QFileInfo(path).isFile())
        return refuse(QFileInfo::exists(path) ? notRegular : QStringLiteral("文件不存在"));
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly))
        return refuse(file->errorString());
    return true;
#endif
}

namespace dd_internal {
namespace {

constexpr qint64 kHashChunkSize = 1048576;

QString tooLargeRefusal(const QString& archivePath)
{
    return QStringLiteral("DD 压缩包超过 1 GiB 限制: %1").arg(nativePath(archivePath));
}

}  // namespace

// Sets key and size only on success. Bytes already written to copy stay there after a failure, so
// the caller has to remove a partial copy, as take does. copy, size and error may be null, key may
// not.
bool hashArchive(const QString& archivePath, QIODevice* copy, QString* key, qint64* size, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QFile file;
    QString openError;
    if (!openDdRegularFile(&file, archivePath, &openError))
        return fail(QStringLiteral("无法读取 DD 压缩包并计算 SHA-256: %1").arg(openError));
    // Refuses an oversized file before anything is read or copied; exactly the limit still passes.
    if (file.size() > kMaxArchiveSize)
        return fail(tooLargeRefusal(archivePath));
    const auto notZip = [&]() {
        return fail(QStringLiteral("DD 压缩包不是 zip 格式: %1").arg(nativePath(archivePath)));
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    DdZipByteScan scan;
    QByteArray buffer(int(kHashChunkSize), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 count = file.read(buffer.data(), buffer.size());
        if (count > 0) {
            const QByteArrayView bytes(buffer.constData(), count);
            if (!scan.add(bytes))
                return notZip();
            // The file may have grown since its size was looked at.
            total += count;
            // Checked before the hash and the write, so the copy never receives more than the
            // limit.
            if (total > kMaxArchiveSize)
                return fail(tooLargeRefusal(archivePath));
            hash.addData(bytes);
            // A short write fails too, because the copy would no longer hold the bytes that were
            // hashed.
            if (copy && copy->write(bytes.data(), count) != count)
                return fail(QStringLiteral("写入 DD 压缩包副本失败: %1").arg(copy->errorString()));
            continue;
        }
        // A count of 0 is the end only when no error is set; otherwise a failed read would give a
        // cut-off archive a key.
        if (count < 0 || file.error() != QFileDevice::NoError)
            return fail(QStringLiteral("读取 DD 压缩包并计算 SHA-256 失败: %1").arg(file.errorString()));
        break;
    }
    // For an empty file add never ran, so this is the only zip check it meets.
    if (!scan.startsLikeZip())
        return notZip();
    if (scan.recordSignatures() > kMaxZipRecordSignatures)
        return fail(extractedTooManyEntriesRefusal());
    *key = QString::fromLatin1(hash.result().toHex());
    if (size)
        *size = total;
    return true;
}

}  // namespace dd_internal

namespace {

// Uses the wide form on Windows and elsewhere the same encoded bytes that QFile uses, so both name
// the same file.
std::filesystem::path filesystemPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

DdArchiveSnapshot::~DdArchiveSnapshot()
{
    discard();
}

bool DdArchiveSnapshot::take(const QString& archivePath, QString* error)
{
    using namespace dd_internal;

    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // discard leaves the key, size and source path alone, so they are cleared here; after a failed
    // take they are empty or 0.
    discard();
    m_sourcePath.clear();
    m_key.clear();
    m_size = 0;
    const QString source = QFileInfo(archivePath).absoluteFilePath();
    if (!prepareDdExtractionCacheRoot(error))
        return false;
    const QString root = ddExtractionCacheRoot();
    const QString path = QDir(root).absoluteFilePath(
        QStringLiteral("snapshot-%1-%2.zip")
            .arg(QCoreApplication::applicationPid())
            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    QFile copy(path);
    // A new file that only its owner may read: nothing else is written through, nobody else reads.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("无法创建 DD 压缩包副本: %1").arg(copy.errorString()));
    QString key;
    qint64 size = 0;
    bool taken = hashArchive(source, &copy, &key, &size, error);
    // QFile buffers writes, so a full disk may show only at the flush.
    if (taken && !copy.flush())
        taken = fail(QStringLiteral("写入 DD 压缩包副本失败: %1").arg(copy.errorString()));
    // Closed before a possible removal, since Windows does not remove a file that is open.
    copy.close();
    if (!taken) {
        QFile::remove(path);
        return false;
    }
    m_sourcePath = source;
    m_path = path;
    m_key = key;
    m_size = size;
    return true;
}

bool DdArchiveSnapshot::moveTo(const QString& target)
{
    if (m_path.isEmpty())
        return false;
    std::error_code failure;
    // Unlike QFile::rename, this replaces an existing target file.
    std::filesystem::rename(filesystemPath(m_path), filesystemPath(target), failure);
    if (failure)
        return false;
    // With the path cleared, the destructor leaves the moved file alone; key and size stay
    // readable.
    m_path.clear();
    return true;
}

void DdArchiveSnapshot::discard()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
    m_path.clear();
}

namespace {

// "snapshot-<uuid>.zip" of earlier versions, or "snapshot-<pid>-<uuid>.zip" with the process id of
// its maker (captured).
const QRegularExpression& snapshotNamePattern()
{
    // In "snapshot-4321-<uuid>.zip" the first capture is "4321"; without a process id it is empty.
    // Only lower-case hexadecimal matches, as QUuid writes it.
    static const QRegularExpression pattern(QStringLiteral(
        "^snapshot-(?:([1-9][0-9]{0,9})-)?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.zip$"));
    return pattern;
}

} // namespace

bool isDdArchiveSnapshotName(const QString& name)
{
    return snapshotNamePattern().match(name).hasMatch();
}

bool isDdArchiveSnapshotOfEndedProcess(const QString& name)
{
    const QRegularExpressionMatch match = snapshotNamePattern().match(name);
    if (!match.hasMatch() || match.captured(1).isEmpty())
        return false;
    bool ok = false;
    const qint64 pid = match.captured(1).toLongLong(&ok);
    // Ten digits can exceed a 32-bit pid_t: 4294967295 would turn into -1, and kill with -1
    // addresses a whole set of processes instead of one.
    if (!ok || pid <= 0 || pid > std::numeric_limits<int>::max() || pid == QCoreApplication::applicationPid())
        return false;
#ifdef Q_OS_UNIX
    // No such process: its maker was killed before it could remove it. A process that is there
    // (perhaps another one under a reused id) keeps it, until it is old.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    return false;
#endif
}
