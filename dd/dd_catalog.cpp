#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QFile>

namespace dd_internal {

bool readDdFileBytes(const QString& path, QByteArray* data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return readDdFileBytes(file, data);
}

bool readDdFileBytes(QFile& file, QByteArray* data)
{
    if (file.size() > kMaxDdFileSize)
        return false;
    // Read in chunks rather than trusting the reported size: a file that grows meanwhile, or a
    // device that reports no size, is still refused beyond the limit.
    QByteArray bytes;
    bytes.reserve(int(file.size()));
    char chunk[65536];
    for (;;) {
        const qint64 count = file.read(chunk, sizeof chunk);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        if (bytes.size() + count > kMaxDdFileSize)
            return false;
        bytes.append(chunk, int(count));
    }
    *data = bytes;
    return true;
}

}  // namespace dd_internal
