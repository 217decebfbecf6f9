// The layout of a DD zip archive as its central directory gives it, read before the zip reader
// opens the archive: where each entry's bytes lie, so that entries whose bytes overlap (a data
// stream that many entries share, local headers that reach into each other) are refused before
// the reader inflates anything. The central directory is found exactly where libarchive's seekable
// zip reader finds it, so that both see the same entries at the same places; what that reader
// cannot read at all is left to it to refuse.

#include "dd_archive_rules.h"
#include "dd_reader_basics.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <limits>
#include <vector>

namespace dd_internal {
namespace {

constexpr qint64 kEndRecordBytes = 22;
// Where the zip reader looks for the end record: the archive's last 16 KiB.
constexpr qint64 kEndSearchBytes = 16384;
constexpr qint64 kZip64LocatorBytes = 20;
constexpr qint64 kZip64EndRecordBytes = 56;
constexpr qint64 kZip64EndRecordMaxBytes = 16384;
constexpr qint64 kRecordBytes = 46;
constexpr qint64 kLocalHeaderBytes = 30;
// One read of the central directory: a record with the longest name, extra field and comment
// (46 + 3 × 65535 bytes) fits in it.
constexpr qint64 kWindowBytes = 262144;
constexpr quint32 kNoValue32 = 0xFFFFFFFFu;
constexpr quint16 kZip64ExtraField = 0x0001;

quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint32 le32(const char* p)
{
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}

quint64 le64(const char* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

bool isSignature(const char* p, char third, char fourth)
{
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

// The archive's bytes at any offset, read through one window.
class ArchiveBytes
{
public:
    ArchiveBytes(QFile* file, qint64 size) : m_file(file), m_size(size) {}

    // The `count` bytes at `offset`, reading `window` bytes (at least `count`) when they are not
    // at hand; null when the archive ends before them or cannot be read.
    const char* at(qint64 offset, qint64 count, qint64 window = kWindowBytes)
    {
        if (offset < 0 || count < 0 || count > kWindowBytes || offset > m_size - count)
            return nullptr;
        if (m_start < 0 || offset < m_start || offset + count > m_start + m_bytes.size()) {
            const qint64 length = qMin(qMax(count, window), m_size - offset);
            m_bytes.resize(length);
            m_start = -1;
            if (!m_file->seek(offset) || m_file->read(m_bytes.data(), length) != length)
                return nullptr;
            m_start = offset;
        }
        return m_bytes.constData() + (offset - m_start);
    }

    // The offset of the first of the three signatures at or after `from`: a central directory
    // record, an end record or a Zip64 end record; -1 when there is none.
    qint64 firstDirectorySignature(qint64 from)
    {
        for (qint64 offset = from; offset <= m_size - 4;) {
            const qint64 length = qMin(kWindowBytes, m_size - offset);
            const char* bytes = at(offset, length);
            if (!bytes)
                return -1;
            for (qint64 i = 0; i + 4 <= length; ++i) {
                const char* p = bytes + i;
                if (isSignature(p, 1, 2) || isSignature(p, 5, 6) || isSignature(p, 6, 6))
                    return offset + i;
            }
            offset += length - 3;
        }
        return -1;
    }

private:
    QFile* m_file;
    qint64 m_size;
    QByteArray m_bytes;
    qint64 m_start = -1;
};

// Where the central directory is: the offset the end record gives, and where the search for its
// first record starts.
struct DirectoryPlace
{
    qint64 offset = -1;
    qint64 searchFrom = -1;
};

// The end record of the archive as the reader finds it: the last end record signature in the
// archive's last 16 KiB that is not the first byte of them and leaves room for the record, checked
// as the reader checks it, then the Zip64 end record when a locator stands right before it. False
// when the reader would find no central directory; `endAtStart` tells whether the archive starts
// with an end record (the reader does not look there).
bool findDirectory(ArchiveBytes& bytes, qint64 size, DirectoryPlace* place, bool* endAtStart)
{
    const char* start = bytes.at(0, qMin<qint64>(4, size));
    *endAtStart = size >= kEndRecordBytes && start && isSignature(start, 5, 6);
    const qint64 tail = qMin(kEndSearchBytes, size);
    const qint64 tailStart = size - tail;
    const char* tailBytes = bytes.at(tailStart, tail);
    if (!tailBytes)
        return false;
    qint64 found = -1;
    for (qint64 i = tail - kEndRecordBytes; i > 0; --i) {
        if (isSignature(tailBytes + i, 5, 6)) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    const QByteArray end(tailBytes + found, int(kEndRecordBytes));
    const qint64 endOffset = tailStart + found;
    const QByteArray locator =
        found >= kZip64LocatorBytes ? QByteArray(tailBytes + found - kZip64LocatorBytes, int(kZip64LocatorBytes))
                                    : QByteArray();

    bool valid = false;
    const char* e = end.constData();
    const quint16 disk = le16(e + 4);
    const qint64 directorySize = le32(e + 12);
    const qint64 directoryOffset = le32(e + 16);
    if (disk == 0 && le16(e + 6) == disk && le16(e + 10) == le16(e + 8)
        && directoryOffset + directorySize <= endOffset) {
        place->offset = directoryOffset;
        place->searchFrom = endOffset - directorySize;
        valid = true;
    }

    if (!locator.isEmpty() && isSignature(locator.constData(), 6, 7)) {
        const char* l = locator.constData();
        const quint64 recordOffset = le64(l + 8);
        const char* record = le32(l + 4) == 0 && le32(l + 16) == 1 && recordOffset <= quint64(size)
                                 ? bytes.at(qint64(recordOffset), kZip64EndRecordBytes)
                                 : nullptr;
        if (record) {
            const quint64 recordSize = le64(record + 4) + 12;
            if (recordSize >= quint64(kZip64EndRecordBytes) && recordSize <= quint64(kZip64EndRecordMaxBytes)
                && qint64(recordOffset + recordSize) <= size && le32(record + 16) == 0 && le32(record + 20) == 0
                && le64(record + 24) == le64(record + 32)) {
                const quint64 offset = le64(record + 48);
                if (offset <= quint64(size)) {
                    place->offset = qint64(offset);
                    place->searchFrom = qint64(offset);
                    valid = true;
                } else {
                    valid = false;
                }
            }
        }
    }
    return valid;
}

// Where an entry's bytes begin (its local header) and the size of its data.
struct EntryPlace
{
    qint64 offset = 0;
    quint64 compressedSize = 0;
};

// The Zip64 sizes and offset of a record's extra field, in the reader's order; false when the
// reader would refuse the field.
bool readZip64Extra(const char* extra, qint64 length, quint64* size, quint64* compressedSize, quint64* offset)
{
    if (length > 0 && length < 4)
        return std::all_of(extra, extra + length, [](char c) { return c == 0; });
    qint64 at = 0;
    while (length >= 4 && at <= length - 4) {
        const quint16 id = le16(extra + at);
        qint64 dataSize = le16(extra + at + 2);
        at += 4;
        if (at + dataSize > length)
            return false;
        if (id == kZip64ExtraField) {
            qint64 field = at;
            for (quint64* value : {size, compressedSize, offset}) {
                if (*value != kNoValue32)
                    continue;
                if (dataSize < 8 || le64(extra + field) > quint64(std::numeric_limits<qint64>::max()))
                    return false;
                *value = le64(extra + field);
                field += 8;
                dataSize -= 8;
            }
        }
        at += le16(extra + at - 2);
    }
    return true;
}

}  // namespace

QString overlappingEntriesRefusal(const QString& archivePath)
{
    return QStringLiteral("DD 压缩包中有条目的数据与其他条目或中央目录重叠，无法解压: %1")
        .arg(nativePath(archivePath));
}

bool checkArchiveLayout(const QString& archivePath, DdArchiveLayout* layout, QString* error)
{
    *layout = DdArchiveLayout::Unknown;
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return true;  // the reader cannot open it either and says so
    const qint64 size = file.size();
    ArchiveBytes bytes(&file, size);

    DirectoryPlace place;
    bool endAtStart = false;
    if (!findDirectory(bytes, size, &place, &endAtStart)) {
        // An archive of an end record only (an empty zip) is one the reader does not look at.
        if (endAtStart)
            *layout = DdArchiveLayout::NoEntries;
        return true;
    }
    const qint64 directoryStart = bytes.firstDirectorySignature(place.searchFrom);
    if (directoryStart < 0)
        return true;
    const qint64 correction = directoryStart - place.offset;

    std::vector<EntryPlace> entries;
    for (qint64 at = directoryStart;;) {
        const char* signature = bytes.at(at, 4);
        if (!signature)
            return true;
        if (isSignature(signature, 5, 6) || isSignature(signature, 6, 6))
            break;
        const char* record = isSignature(signature, 1, 2) ? bytes.at(at, kRecordBytes) : nullptr;
        if (!record)
            return true;
        const qint64 nameLength = le16(record + 28);
        const qint64 extraLength = le16(record + 30);
        const qint64 commentLength = le16(record + 32);
        quint64 uncompressedSize = le32(record + 24);
        quint64 compressedSize = le32(record + 20);
        quint64 offset = quint64(le32(record + 42)) + quint64(correction);
        const char* extra = bytes.at(at + kRecordBytes, nameLength + extraLength);
        if (!extra || !readZip64Extra(extra + nameLength, extraLength, &uncompressedSize, &compressedSize, &offset))
            return true;
        if (qint64(entries.size()) >= kMaxZipRecordSignatures) {
            if (error)
                *error = extractedTooManyEntriesRefusal();
            return false;
        }
        entries.push_back({qint64(qMin<quint64>(offset, quint64(size) + 1)), compressedSize});
        at += kRecordBytes + nameLength + extraLength + commentLength;
    }
    if (entries.empty()) {
        *layout = DdArchiveLayout::NoEntries;
        return true;
    }

    // In the order of their local headers, every entry's bytes end before the next one's begin,
    // and all before the central directory. An entry's data start after its local header, its
    // name and its extra field as the local header sizes them (the reader reads them from there).
    std::sort(entries.begin(), entries.end(),
              [](const EntryPlace& a, const EntryPlace& b) { return a.offset < b.offset; });
    qint64 previousEnd = 0;
    for (const EntryPlace& entry : entries) {
        qint64 dataStart = entry.offset + kLocalHeaderBytes;
        if (const char* local = bytes.at(entry.offset, kLocalHeaderBytes, kLocalHeaderBytes);
            local && isSignature(local, 3, 4))
            dataStart += le16(local + 26) + le16(local + 28);
        const qint64 end = entry.compressedSize > quint64(directoryStart) ? directoryStart + 1
                                                                           : dataStart + qint64(entry.compressedSize);
        if (entry.offset < previousEnd || end > directoryStart) {
            if (error)
                *error = overlappingEntriesRefusal(archivePath);
            return false;
        }
        previousEnd = end;
    }
    *layout = DdArchiveLayout::Entries;
    return true;
}

}  // namespace dd_internal
