#pragma once

// The bytes of compiled DD files, read once per load and handed to each reader in turn.
// Private to the dd/ folder and its tests.

#include "dd_catalog.h"
#include "dd_reader_basics.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <utility>

namespace dd_internal {

// Reads a whole file of at most kMaxDdFileSize bytes. False when it does not open or is larger.
bool readDdFileBytes(const QString& path, QByteArray* data);
// The same for a file that is already open for reading.
bool readDdFileBytes(QFile& file, QByteArray* data);

// While one lives, readDdFileBytes on its thread keeps the bytes of the last file it read whole and
// hands them out again for the same path, so that the readers of one load, which read one compiled
// file after another, each take that file from memory rather than reading it again: the load sees
// each file as it first read it. The bytes of the file before are let go before another is read,
// unless they fit in `keptBytes` with those of the files kept before them: those stay until the
// scope ends, for the steps of a load that pass over every file again.
class DdFileBytesScope
{
public:
    explicit DdFileBytesScope(qint64 keptBytes = 0);
    ~DdFileBytesScope();
    DdFileBytesScope(const DdFileBytesScope&) = delete;
    DdFileBytesScope& operator=(const DdFileBytesScope&) = delete;

    // The bytes read from files (not handed out again from memory) since the last call.
    qint64 takeBytesRead() { return std::exchange(m_bytesRead, 0); }

private:
    friend bool readDdFileBytes(const QString& path, QByteArray* data);
    friend bool readDdFileBytes(QFile& file, QByteArray* data);
    friend bool readDdFileHead(const QString& path, qsizetype length, QByteArray* head, qint64* fileSize);
    // The bytes of the path when the scope holds them.
    bool take(const QString& path, QByteArray* data) const;
    void remember(const QString& path, const QByteArray& data);

    DdFileBytesScope* m_outer = nullptr;
    QString m_path;
    QByteArray m_bytes;
    qint64 m_keptBytesLeft = 0;
    qint64 m_bytesRead = 0;
    QHash<QString, QByteArray> m_kept;
};

// The first `length` bytes of a file (all of a shorter one), and its size when asked for. While a
// scope keeps files whole, a file that it would keep is read whole, so that the readers after take
// it from memory, and one that it holds is taken from there.
bool readDdFileHead(const QString& path, qsizetype length, QByteArray* head, qint64* fileSize = nullptr);

}  // namespace dd_internal
