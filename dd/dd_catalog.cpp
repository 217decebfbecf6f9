#include "dd_catalog.h"
#include "dd_catalog_internal.h"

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

DdFileBytesScope::DdFileBytesScope() : m_outer(currentFileBytesScope)
{
    currentFileBytesScope = this;
}

DdFileBytesScope::~DdFileBytesScope()
{
    currentFileBytesScope = m_outer;
}

bool readDdFileBytes(const QString& path, QByteArray* data)
{
    DdFileBytesScope* scope = currentFileBytesScope;
    if (scope && !scope->m_path.isEmpty() && scope->m_path == path) {
        *data = scope->m_bytes;
        return true;
    }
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
    if (!scope->m_path.isEmpty() && scope->m_path == path) {
        *data = scope->m_bytes;
        return true;
    }
    scope->m_path.clear();
    scope->m_bytes = QByteArray();
    if (!readOpenFileBytes(file, data))
        return false;
    scope->m_path = path;
    scope->m_bytes = *data;
    return true;
}

}  // namespace dd_internal
