/*
 * Reads files whole or by their head and, while a scope object lives on the thread, answers
 * repeated reads of a path from memory. Each scope becomes the thread's current one and puts back
 * its predecessor when destroyed, so nested scopes must end in reverse order. Only the innermost
 * is consulted. Without a scope, every call goes to the file.
 */
#include "dd_catalog.h"
#include "dd_file_bytes.h"
#include "dd_reader_basics.h"

#include <QFile>

namespace dd_internal {

namespace {

thread_local DdFileBytesScope* currentFileBytesScope = nullptr;

// The bytes of the open file, read whole.
bool readOpenFileBytes(QFile& file, QByteArray* data)
{
    const qint64 reported = file.size();
    if (reported > kMaxDdFileSize)
        return false;
    // Straight into one buffer of the reported size, then on to the end, so that a file that grows
    // meanwhile, or a device that reports no size, is still read whole and refused beyond the limit.
    QByteArray bytes(qsizetype(reported), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const qint64 count = file.read(bytes.data() + filled, bytes.size() - filled);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        filled += count;
    }
    bytes.truncate(qsizetype(filled));
    // Fewer bytes than reported means the end was already met. A reported size of 0 also gets
    // here, with 0 == 0, and everything is read in chunks.
    if (filled == reported) {
        char chunk[65536];
        for (;;) {
            const qint64 count = file.read(chunk, sizeof chunk);
            if (count < 0)
                return false;
            if (count == 0)
                break;
            if (bytes.size() + count > kMaxDdFileSize)
                return false;
            bytes.append(chunk, qsizetype(count));
        }
    }
    *data = std::move(bytes);
    return true;
}

}  // namespace

DdFileBytesScope::DdFileBytesScope(qint64 keptBytes)
    : m_outer(currentFileBytesScope), m_keptBytesLeft(keptBytes)
{
    currentFileBytesScope = this;
}

DdFileBytesScope::~DdFileBytesScope()
{
    currentFileBytesScope = m_outer;
}

bool DdFileBytesScope::take(const QString& path, QByteArray* data) const
{
    // An empty m_path marks the last-file slot as vacant, so an empty path must not match it.
    if (!m_path.isEmpty() && m_path == path) {
        *data = m_bytes;
        return true;
    }
    const auto kept = m_kept.constFind(path);
    if (kept == m_kept.cend())
        return false;
    *data = *kept;
    return true;
}

void DdFileBytesScope::remember(const QString& path, const QByteArray& data)
{
    m_path = path;
    m_bytes = data;
    // The last file is held whatever its size; this budget only governs the longer-lived copies.
    // With 100 bytes left, files of 60, 50 and 30 keep the first and third, leaving 10.
    if (data.size() <= m_keptBytesLeft && !m_kept.contains(path)) {
        m_kept.insert(path, data);
        m_keptBytesLeft -= data.size();
    }
}

bool readDdFileBytes(const QString& path, QByteArray* data)
{
    DdFileBytesScope* scope = currentFileBytesScope;
    if (scope && scope->take(path, data))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    return readDdFileBytes(file, data);
}

bool readDdFileBytes(QFile& file, QByteArray* data)
{
    DdFileBytesScope* scope = currentFileBytesScope;
    if (!scope)
        return readOpenFileBytes(file, data);
    const QString path = file.fileName();
    if (scope->take(path, data))
        return true;
    // Releases the previous file's bytes before the new buffer is allocated, and leaves the slot
    // vacant if the read fails.
    scope->m_path.clear();
    scope->m_bytes = QByteArray();
    if (!readOpenFileBytes(file, data))
        return false;
    // Counts only bytes read here, not those served from memory.
    scope->m_bytesRead += data->size();
    scope->remember(path, *data);
    return true;
}

bool readDdFileHead(const QString& path, qsizetype length, QByteArray* head, qint64* fileSize)
{
    DdFileBytesScope* scope = currentFileBytesScope;
    QByteArray data;
    const auto headOf = [&]() {
        *head = data.left(length);
        if (fileSize)
            *fileSize = data.size();
        return true;
    };
    if (scope && scope->take(path, &data))
        return headOf();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file that fits the remaining budget is read whole, so later reads of it need no disk
    // access.
    if (scope && file.size() <= scope->m_keptBytesLeft && readDdFileBytes(file, &data))
        return headOf();
    // A failed whole read may have moved the position, so the head is read from the start again.
    if (!file.seek(0))
        return false;
    *head = file.read(length);
    if (fileSize)
        *fileSize = file.size();
    return true;
}

}  // namespace dd_internal
