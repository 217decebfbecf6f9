/*
 * Writes ZIP archives byte by byte, both consistent ones and ones that contradict themselves, and
 * a small tar.gz. In the writer an entry starts with a local header whose checksum and sizes are
 * zero; the data follows, the header is patched unless a descriptor carries the sizes, and the
 * entry joins a list from which close() builds the central directory. One flag carries the
 * outcome: after a failure the later steps write nothing and closing returns false. The
 * overlapping layouts bypass the writer: they are put together in memory, with offsets worked out
 * by hand, and written whole.
 */
#include "zip_writer.h"

#include "dd_fixture_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <array>

namespace {

constexpr quint32 kLocalHeaderSignature = 0x04034B50;
constexpr quint32 kCentralHeaderSignature = 0x02014B50;
constexpr quint32 kEndSignature = 0x06054B50;
constexpr quint32 kDataDescriptorSignature = 0x08074B50;
// With this flag the local header keeps zeros for checksum and sizes, and a descriptor behind the
// data gives them.
constexpr quint16 kSizesInDataDescriptorFlag = 0x0008;
constexpr quint16 kVersionNeededDeflate = 20;
constexpr quint16 kDeflate = 8;
constexpr quint16 kAesMethod = 99;
constexpr quint16 kAesExtraField = 0x9901;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kUtf8NameFlag = 0x0800;
constexpr quint16 kVersionNeeded = 10;                // stored entries
constexpr quint16 kVersionMadeBy = (3 << 8) | 30;     // Unix host, version 3.0
constexpr quint16 kDosTime = 0;                       // 00:00:00
constexpr quint16 kDosDate = (44 << 9) | (1 << 5) | 1;  // 2024-01-01
// File type bits of a Unix mode, in octal. Joined with the permissions they fill the upper half of
// the external attributes: 0100000 | 0644 is 0x81A4, stored as 0x81A40000.
constexpr quint32 kRegularFile = 0100000;
constexpr quint32 kDirectory = 0040000;
constexpr quint32 kSymlink = 0120000;

// The CRC-32 step for each byte value, with the bit-reversed polynomial. Entry 128 shifts down to
// 1 in seven steps, and the eighth gives the polynomial itself, 0xEDB88320.
const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Continues a CRC-32 over more bytes (start with 0).
quint32 crc32Update(quint32 crc, const char* data, qint64 size)
{
    const auto& table = crcTable();
    // This inversion undoes the one on return, so the result of one call can be passed to the next
    // and ends up the same as one call over all the bytes. With no bytes, 0 stays 0.
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void appendLe16(QByteArray* out, quint16 value)
{
    out->append(char(value & 0xFF));
    out->append(char(value >> 8));
}

// Lowest byte first, whatever the host: 0x04034B50 becomes 50 4B 03 04, the "PK" mark of a local
// header.
void appendLe32(QByteArray* out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out->append(char((value >> shift) & 0xFF));
}

QByteArray le32(quint32 value)
{
    QByteArray out;
    appendLe32(&out, value);
    return out;
}

// Raw deflate data written bit by bit, least significant bit first; Huffman codes go most
// significant bit first.
class DeflateBits
{
public:
    // For the block header fields: bits(1, 1) and then bits(1, 2) put 1, 1, 0 into the stream, so
    // the first byte begins as 0x03.
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    // A literal byte with the fixed codes.
    void literal(quint8 byte)
    {
        // Values up to 143 take 8 bits counted from 0x30, the rest 9 bits counted from 0x190: 'A'
        // (65) becomes 0x71, and 255 becomes 0x1FF.
        if (byte < 144)
            code(0x30 + byte, 8);
        else
            code(0x190 + (byte - 144), 9);
    }
    // Hands over the whole bytes so far. Up to seven bits of an unfinished byte stay behind and
    // are continued by the next write, so a long stream can be drained in pieces without a seam.
    QByteArray take()
    {
        QByteArray done = m_bytes;
        m_bytes.clear();
        return done;
    }
    // Pads the last byte with zero bits.
    QByteArray finish()
    {
        // Only for the end of a stream: padding in the middle would be read as further codes.
        if (m_used > 0) {
            m_bytes.append(char(m_current));
            m_current = 0;
            m_used = 0;
        }
        return take();
    }

private:
    void bit(quint32 value)
    {
        m_current |= quint8(value << m_used);
        if (++m_used == 8) {
            m_bytes.append(char(m_current));
            m_current = 0;
            m_used = 0;
        }
    }

    QByteArray m_bytes;
    quint8 m_current = 0;
    int m_used = 0;
};

}  // namespace

ZipWriter::ZipWriter(const QString& path) : m_file(path) {}

ZipWriter::~ZipWriter()
{
    if (m_file.isOpen())
        m_file.close();
}

// Starts the archive afresh: the entry list is emptied and an existing file at the path is cut to
// nothing. The entry methods depend on this having succeeded, since they refuse to work while m_ok
// is false.
bool ZipWriter::open()
{
    m_entries.clear();
    const QString directory = QFileInfo(m_file.fileName()).absolutePath();
    m_ok = QDir().mkpath(directory) && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    return m_ok;
}

// Writes the local header at the current position. Method, flags and extra field must already be
// set in `entry`, because they go out here, while externalAttributes is overwritten. A name or
// extra field too long for its 16-bit length, or an offset beyond 32 bits, marks the whole archive
// as failed.
bool ZipWriter::beginEntry(const QString& name, quint32 unixMode, Entry* entry)
{
    if (!m_ok)
        return false;
    entry->name = name.toUtf8();
    entry->externalAttributes = unixMode << 16;
    const qint64 offset = m_file.pos();
    if (offset > 0xFFFFFFFFll || entry->name.size() > 0xFFFF || entry->extra.size() > 0xFFFF)
        return m_ok = false;
    entry->localHeaderOffset = quint32(offset);

    QByteArray header;
    appendLe32(&header, kLocalHeaderSignature);
    appendLe16(&header, entry->method == 0 && !(entry->flags & kEncryptedFlag) ? kVersionNeeded : kVersionNeededDeflate);
    appendLe16(&header, kUtf8NameFlag | entry->flags);
    appendLe16(&header, entry->method);
    appendLe16(&header, kDosTime);
    appendLe16(&header, kDosDate);
    // This field and the two sizes are placeholders that finishEntry() fills in once the data has
    // been counted.
    appendLe32(&header, 0);  // CRC-32
    appendLe32(&header, 0);  // compressed size
    appendLe32(&header, 0);  // uncompressed size
    appendLe16(&header, quint16(entry->name.size()));
    appendLe16(&header, quint16(entry->extra.size()));
    header.append(entry->name);
    header.append(entry->extra);
    return m_ok = m_file.write(header) == header.size();
}

// For data stored as it is, so both sizes grow by the same amount. The total is checked before
// anything is added or written, which keeps the 32-bit sums from wrapping.
bool ZipWriter::writeChunk(const char* data, qint64 size, Entry* entry)
{
    if (!m_ok)
        return false;
    if (qint64(entry->size) + size > 0xFFFFFFFFll)
        return m_ok = false;
    entry->crc = crc32Update(entry->crc, data, size);
    entry->size += quint32(size);
    entry->compressedSize += quint32(size);
    return m_ok = m_file.write(data, size) == size;
}

bool ZipWriter::finishEntry(Entry* entry)
{
    if (!m_ok)
        return false;
    // The checksum lies 14 bytes into the header, behind the signature (4) and five 16-bit fields
    // (10), with the two sizes right after it. The position must return to the end afterwards, or
    // the next entry would overwrite this one's data.
    if (!(entry->flags & kSizesInDataDescriptorFlag)) {
        const qint64 end = m_file.pos();
        QByteArray fields = le32(entry->crc) + le32(entry->compressedSize) + le32(entry->size);
        m_ok = m_file.seek(entry->localHeaderOffset + 14) && m_file.write(fields) == fields.size()
               && m_file.seek(end);
    }
    // The list takes a copy, so a change made to the entry after this call does not reach the
    // central directory.
    if (m_ok)
        m_entries.append(*entry);
    return m_ok;
}

bool ZipWriter::addFile(const QString& name, const QByteArray& content, quint32 permissions)
{
    Entry entry;
    // The mask keeps a caller's permissions from altering the file type bits.
    return beginEntry(name, kRegularFile | (permissions & 07777), &entry)
           && writeChunk(content.constData(), content.size(), &entry) && finishEntry(&entry);
}

bool ZipWriter::addFilledFile(const QString& name, qint64 size, char fill)
{
    Entry entry;
    if (size < 0 || !beginEntry(name, kRegularFile | 0644, &entry))
        return m_ok = false;
    // One piece of 1 MiB is written again and again, so memory use does not grow with the size.
    // For 2.5 MiB the parts are 1, 1 and 0.5 MiB; for size 0 the loop is skipped and the entry is
    // empty.
    const QByteArray chunk(1 << 20, fill);
    for (qint64 left = size; left > 0;) {
        const qint64 part = qMin<qint64>(left, chunk.size());
        if (!writeChunk(chunk.constData(), part, &entry))
            return false;
        left -= part;
    }
    return finishEntry(&entry);
}

bool ZipWriter::addSparseZeroFile(const QString& name, qint64 size)
{
    Entry entry;
    if (size < 0 || size > 0xFFFFFFFFll || !beginEntry(name, kRegularFile | 0644, &entry))
        return m_ok = false;
    // The CRC of so many zeros, worked out once per size.
    static QHash<qint64, quint32> zerosCrc;
    if (!zerosCrc.contains(size)) {
        const QByteArray zeros(1 << 20, '\0');
        quint32 crc = 0;
        for (qint64 left = size; left > 0; left -= zeros.size())
            crc = crc32Update(crc, zeros.constData(), qMin<qint64>(left, zeros.size()));
        zerosCrc.insert(size, crc);
    }
    // The data does not pass through writeChunk(), so checksum and sizes are set by hand.
    entry.crc = zerosCrc.value(size);
    entry.size = quint32(size);
    entry.compressedSize = quint32(size);
    // The zeros are skipped, not written: the position moves past the end, and the file grows only
    // when something is written there, such as the next header or the central directory. Where the
    // file system supports holes, the gap takes up next to no disk space.
    return (m_ok = m_file.seek(m_file.pos() + size)) && finishEntry(&entry);
}

bool ZipWriter::addDirectory(const QString& name, quint32 permissions)
{
    Entry entry;
    const QString directoryName = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    // The MS-DOS directory bit as well as the Unix mode.
    if (!beginEntry(directoryName, kDirectory | (permissions & 07777), &entry))
        return false;
    // Has to stand between the two calls: beginEntry() overwrites the attributes, and
    // finishEntry() copies them into the list.
    entry.externalAttributes |= 0x10;
    return finishEntry(&entry);
}

// The link's target is stored as the entry's content; the mode alone tells it from a regular file.
bool ZipWriter::addSymlink(const QString& name, const QString& target)
{
    Entry entry;
    const QByteArray bytes = target.toUtf8();
    return beginEntry(name, kSymlink | 0777, &entry)
           && writeChunk(bytes.constData(), bytes.size(), &entry) && finishEntry(&entry);
}

// Takes the mode whole, type bits included, and writes no data, so checksum and sizes stay 0.
bool ZipWriter::addSpecialEntry(const QString& name, quint32 unixMode)
{
    Entry entry;
    return beginEntry(name, unixMode, &entry) && finishEntry(&entry);
}

bool ZipWriter::addEncryptedFile(const QString& name, const QByteArray& content, Encryption encryption)
{
    Entry entry;
    // centralFlags reaches only the central directory record, so here the local header still calls
    // the entry unencrypted. Setting flags instead marks both places.
    if (encryption == Encryption::CentralDirectoryOnly) {
        entry.centralFlags = kEncryptedFlag;
    } else {
        entry.flags = kEncryptedFlag;
    }
    if (encryption == Encryption::Aes) {
        // Vendor version AE-2, vendor "AE", AES-256, the content's own method: stored.
        entry.method = kAesMethod;
        // The extra field must be complete before beginEntry() writes it. The length 7 covers what
        // follows it: version (2), vendor (2), strength (1) and method (2).
        appendLe16(&entry.extra, kAesExtraField);
        appendLe16(&entry.extra, 7);
        appendLe16(&entry.extra, 2);
        entry.extra.append("AE", 2);
        entry.extra.append(char(3));
        appendLe16(&entry.extra, 0);
    }
    // The content goes out as plain bytes in each variant; only the marks say that it is
    // encrypted.
    return beginEntry(name, kRegularFile | 0644, &entry)
           && writeChunk(content.constData(), content.size(), &entry) && finishEntry(&entry);
}

bool ZipWriter::addDeflatedFill(const QString& name, qint64 size, char fill, qint64 declaredSize)
{
    Entry entry;
    entry.method = kDeflate;
    // A declared size of 0 also counts as a claim; only a negative one asks for true figures.
    const bool lying = declaredSize >= 0;
    if (lying)
        entry.flags = kSizesInDataDescriptorFlag;
    if (size < 0 || size > 0xFFFFFFFFll || declaredSize > 0xFFFFFFFFll || !beginEntry(name, kRegularFile | 0644, &entry))
        return m_ok = false;

    // One block with the fixed codes: the byte once, copies of 258 bytes at distance 1 (13 bits
    // each), the rest as single bytes.
    DeflateBits deflate;
    qint64 compressed = 0;
    const auto flush = [&](const QByteArray& bytes) {
        compressed += bytes.size();
        return m_file.write(bytes) == bytes.size();
    };
    deflate.bits(1, 1);  // last block
    deflate.bits(1, 2);  // fixed codes
    // A copy at distance 1 repeats the byte before it, so one literal must come first. Size 600
    // gives one literal, two copies (516 bytes) and 83 more literals; size 0 gives only the end of
    // block.
    qint64 left = size;
    if (left > 0) {
        deflate.literal(quint8(fill));
        --left;
    }
    for (qint64 copies = 1; left >= 258; left -= 258, ++copies) {
        // 258 is length symbol 285, the sixth of the 8-bit codes that start at 0xC0 for symbol
        // 280, hence 0xC5. It has no extra bits.
        deflate.code(0xC5, 8);  // length 258
        deflate.code(0, 5);     // distance 1
        // 65536 copies of 13 bits make about 106 KB, so the buffer stays small however large the
        // content is.
        if (copies % 65536 == 0 && !flush(deflate.take()))
            return m_ok = false;
    }
    for (; left > 0; --left)
        deflate.literal(quint8(fill));
    deflate.code(0, 7);  // end of block
    if (!flush(deflate.finish()) || compressed > 0xFFFFFFFFll)
        return m_ok = false;
    entry.compressedSize = quint32(compressed);

    // The false size goes into the descriptor and, through the entry, into the central directory,
    // both with a checksum of 0. Only the compressed size is true.
    if (lying) {
        entry.size = quint32(declaredSize);
        const QByteArray descriptor = le32(kDataDescriptorSignature) + le32(0) + le32(entry.compressedSize)
                                      + le32(entry.size);
        if (m_file.write(descriptor) != descriptor.size())
            return m_ok = false;
    } else {
        entry.size = quint32(size);
        // The checksum covers the unpacked content, so it is worked out over the fill bytes and
        // not over the deflate stream.
        const QByteArray chunk(1 << 20, fill);
        for (qint64 done = 0; done < size;) {
            const qint64 part = qMin<qint64>(size - done, chunk.size());
            entry.crc = crc32Update(entry.crc, chunk.constData(), part);
            done += part;
        }
    }
    return finishEntry(&entry);
}

// Ends the file after the last entry, leaving the local headers as the only index to its contents.
bool ZipWriter::closeWithoutCentralDirectory()
{
    if (!m_file.isOpen())
        return false;
    m_file.close();
    return m_ok && m_file.error() == QFile::NoError;
}

bool ZipWriter::close(CentralDirectory form)
{
    if (!m_file.isOpen())
        return false;
    if (m_ok) {
        // The directory starts where the last entry ended. This must be read before anything more
        // is written, because the end record points here.
        const qint64 directoryOffset = m_file.pos();
        QByteArray directory;
        qsizetype lastRecord = 0;
        for (const Entry& entry : std::as_const(m_entries)) {
            lastRecord = directory.size();
            appendLe32(&directory, kCentralHeaderSignature);
            appendLe16(&directory, kVersionMadeBy);
            appendLe16(&directory, entry.method == 0 && !(entry.flags & kEncryptedFlag) ? kVersionNeeded : kVersionNeededDeflate);
            appendLe16(&directory, kUtf8NameFlag | entry.flags | entry.centralFlags);
            appendLe16(&directory, entry.method);
            appendLe16(&directory, kDosTime);
            appendLe16(&directory, kDosDate);
            appendLe32(&directory, entry.crc);
            appendLe32(&directory, entry.compressedSize);
            appendLe32(&directory, entry.size);
            appendLe16(&directory, quint16(entry.name.size()));
            appendLe16(&directory, quint16(entry.extra.size()));
            appendLe16(&directory, 0);  // comment length
            appendLe16(&directory, 0);  // disk number
            appendLe16(&directory, 0);  // internal attributes
            appendLe32(&directory, entry.externalAttributes);
            appendLe32(&directory, entry.localHeaderOffset);
            directory.append(entry.name);
            directory.append(entry.extra);
        }
        // Too large an offset or too many entries for the end record's fields: the records are
        // still built below, but nothing of them is written.
        if (directoryOffset > 0xFFFFFFFFll || m_entries.size() > 0xFFFF)
            m_ok = false;
        QByteArray end;
        appendLe32(&end, kEndSignature);
        appendLe16(&end, 0);  // this disk
        appendLe16(&end, 0);  // disk with the central directory
        appendLe16(&end, quint16(m_entries.size()));
        appendLe16(&end, quint16(m_entries.size()));
        appendLe32(&end, quint32(directory.size()));
        appendLe32(&end, quint32(directoryOffset));
        appendLe16(&end, 0);  // comment length
        // The end record was built before this, so it still announces the full directory size, and
        // a reader finds only half of the bytes, followed by the end record.
        if (form == CentralDirectory::Truncated)
            directory.truncate(directory.size() / 2);
        else if (form == CentralDirectory::BadRecordSignature && !m_entries.isEmpty())
            directory[lastRecord + 2] = 'X';
        m_ok = m_ok && m_file.write(directory) == directory.size() && m_file.write(end) == end.size();
    }
    m_file.close();
    return m_ok && m_file.error() == QFile::NoError;
}

namespace {

// The central directory record of a raw entry and the end record, for the hostile layouts.
struct RawEntry
{
    QByteArray name;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// The local header, its name and `extra`; the header gives the extra field `extraLength` bytes
// (those of `extra` when negative), which may run on past `extra` into what follows.
// The fields that the local header and the central directory record share, from the version
// needed to the name's length.
void appendRawEntryFields(QByteArray* out, const RawEntry& entry)
{
    appendLe16(out, entry.method == 0 ? kVersionNeeded : kVersionNeededDeflate);
    appendLe16(out, kUtf8NameFlag);
    appendLe16(out, entry.method);
    appendLe16(out, kDosTime);
    appendLe16(out, kDosDate);
    appendLe32(out, entry.crc);
    appendLe32(out, entry.compressedSize);
    appendLe32(out, entry.size);
    appendLe16(out, quint16(entry.name.size()));
}

QByteArray localHeader(const RawEntry& entry, const QByteArray& extra, int extraLength = -1)
{
    QByteArray header;
    appendLe32(&header, kLocalHeaderSignature);
    appendRawEntryFields(&header, entry);
    appendLe16(&header, quint16(extraLength < 0 ? extra.size() : extraLength));
    return header + entry.name + extra;
}

// `directoryOffset` is only recorded in the end record; the caller has to place the returned bytes
// at exactly that position.
QByteArray centralDirectory(const QList<RawEntry>& entries, qint64 directoryOffset)
{
    QByteArray directory;
    for (const RawEntry& entry : entries) {
        appendLe32(&directory, kCentralHeaderSignature);
        appendLe16(&directory, kVersionMadeBy);
        appendRawEntryFields(&directory, entry);
        appendLe16(&directory, 0);  // extra field length
        appendLe16(&directory, 0);  // comment length
        appendLe16(&directory, 0);  // disk number
        appendLe16(&directory, 0);  // internal attributes
        appendLe32(&directory, (kRegularFile | 0644) << 16);
        appendLe32(&directory, entry.offset);
        directory.append(entry.name);
    }
    QByteArray end;
    appendLe32(&end, kEndSignature);
    appendLe16(&end, 0);
    appendLe16(&end, 0);
    appendLe16(&end, quint16(entries.size()));
    appendLe16(&end, quint16(entries.size()));
    appendLe32(&end, quint32(directory.size()));
    appendLe32(&end, quint32(directoryOffset));
    appendLe16(&end, 0);
    return directory + end;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace

// Every entry shares one deflate stream at the end of the headers. With three entries the stream
// lies at 117: header 0 has an extra field with 78 bytes of data, which swallows headers 1 and 2,
// header 1 at 39 has 39 bytes, and header 2 at 78 has none, so the data of all three begins at
// 117.
bool writeSharedStreamZip(const QString& path, int count, qint64 streamBytes)
{
    constexpr int kHeaderStep = 39;  // 30 bytes of header, a name of 5, the extra field's 4
    constexpr quint16 kUnknownExtraField = 0x6B63;
    // The first extra field is the longest: for 1680 entries it takes 4 + 39 * 1679 = 65485 bytes,
    // which still fits its 16-bit length. A single empty block has 10 bits and so needs two bytes.
    if (count < 1 || count > 1680 || streamBytes < 2 || streamBytes > 0x7FFFFFFF)
        return false;
    const qint64 streamOffset = qint64(kHeaderStep) * count;

    // Empty blocks with the fixed codes (10 bits each), the last one final.
    DeflateBits deflate;
    QByteArray stream;
    // `bits` starts at 10 to count the final block in advance, and the stream never exceeds
    // `streamBytes`: for 10 it ends at 70 bits, seven blocks in 9 bytes. The blocks unpack to
    // nothing, so the entries keep checksum and size 0.
    for (qint64 bits = 10; (bits + 10) / 8 < streamBytes; bits += 10) {
        deflate.bits(0, 1);
        deflate.bits(1, 2);
        deflate.code(0, 7);
        if (bits % 80000 == 0)
            stream += deflate.take();
    }
    deflate.bits(1, 1);
    deflate.bits(1, 2);
    deflate.code(0, 7);
    stream += deflate.finish();

    QList<RawEntry> entries;
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        RawEntry entry;
        // Five digits for each index, since kHeaderStep counts on a name of that length.
        entry.name = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        entry.method = kDeflate;
        entry.compressedSize = quint32(stream.size());
        entry.offset = quint32(bytes.size());
        const qint64 extraData = streamOffset - (entry.offset + kHeaderStep);
        QByteArray extra;
        appendLe16(&extra, kUnknownExtraField);
        appendLe16(&extra, quint16(extraData));
        // The field's data is the headers that follow, up to the stream.
        bytes += localHeader(entry, extra, int(4 + extraData));
        entries.append(entry);
    }
    bytes += stream;
    return writeWhole(path, bytes + centralDirectory(entries, bytes.size()));
}

bool writeOverlappingZip(const QString& path, ZipOverlap overlap)
{
    RawEntry first;
    first.name = "pressure/0A01.fm8";
    RawEntry second;
    second.name = "pressure/notes.txt";
    const QByteArray secondContent = "inner";
    second.crc = crc32Update(0, secondContent.constData(), secondContent.size());
    second.compressedSize = second.size = quint32(secondContent.size());

    QByteArray firstContent = "outer";
    QByteArray bytes;
    if (overlap == ZipOverlap::InsideData) {
        // The first entry's data: five bytes, then the second entry whole.
        second.offset = quint32(30 + first.name.size() + 5);
        firstContent = "outer" + localHeader(second, QByteArray()) + secondContent;
    }
    first.crc = crc32Update(0, firstContent.constData(), firstContent.size());
    first.compressedSize = first.size = quint32(firstContent.size());
    bytes += localHeader(first, QByteArray()) + firstContent;
    // Both directory records then point to offset 0 with the same sizes and checksum. Only the
    // names differ, and the local header carries the first one.
    if (overlap == ZipOverlap::SameHeader) {
        const QByteArray name = second.name;
        second = first;
        second.name = name;
    } else if (overlap == ZipOverlap::IntoCentralDirectory) {
        // The local header is written while the size is still 5. The directory then claims 45, so
        // the data appears to run 40 bytes into the first directory record.
        second.offset = quint32(bytes.size());
        bytes += localHeader(second, QByteArray()) + secondContent;
        // The central directory says there is more data than the archive holds before it.
        second.compressedSize = second.size = quint32(secondContent.size() + 40);
    }
    return writeWhole(path, bytes + centralDirectory({first, second}, bytes.size()));
}

// With no entries, only the 22-byte end record is written, pointing to an empty directory at
// offset 0.
bool writeEmptyZip(const QString& path)
{
    return writeWhole(path, centralDirectory({}, 0));
}

// A failure part way returns at once and leaves an incomplete file, which the writer's destructor
// closes.
bool writeZipArchive(const QString& path, const DdFixturePackage& package)
{
    ZipWriter writer(path);
    if (!writer.open())
        return false;
    for (const auto& [relativePath, content] : package.files) {
        if (!writer.addFile(relativePath, content))
            return false;
    }
    return writer.close();
}

// The whole archive is built in memory and the file is opened last, so a name that is refused
// leaves no file behind.
bool writeTarGzArchive(const QString& path, const DdFixturePackage& package)
{
    QByteArray tar;
    for (const auto& [relativePath, content] : package.files) {
        QByteArray header(512, '\0');
        const QByteArray name = relativePath.toUtf8();
        // The name field has 100 bytes; 99 at most leaves room for the closing zero byte.
        if (name.size() >= 100)
            return false;
        const auto field = [&header](int offset, const QByteArray& value) {
            header.replace(offset, value.size(), value);
        };
        // Number fields are octal text padded with zeros on the left. They are one digit shorter
        // than their space, so the header's zero fill ends them.
        const auto octal = [](qint64 value, int digits) {
            return QByteArray::number(value, 8).rightJustified(digits, '0');
        };
        field(0, name);
        field(100, octal(0644, 7));
        field(108, octal(0, 7));
        field(116, octal(0, 7));
        field(124, octal(content.size(), 11));
        field(136, octal(1704067200, 11));  // 2024-01-01
        // The checksum is summed with its own field counted as eight spaces, so they must be in
        // place before the sum and are replaced after it.
        field(148, QByteArray(8, ' '));
        header[156] = '0';
        // The literal is split because "\0" followed directly by "00" would be read as one octal
        // escape. The length 8 is given because of the zero byte inside.
        field(257, QByteArray("ustar\0" "00", 8));
        int sum = 0;
        for (char c : std::as_const(header))
            sum += quint8(c);
        field(148, octal(sum, 6) + QByteArray("\0 ", 2));
        // Content is padded to whole blocks of 512: 600 bytes get 424 more, while the outer
        // remainder turns 512 into 0 for an exact fit.
        tar += header + content + QByteArray((512 - content.size() % 512) % 512, '\0');
    }
    // Two blocks of zeros mark the end of a tar archive.
    tar += QByteArray(1024, '\0');

    // gzip member: header, stored deflate blocks of at most 65535 bytes, CRC-32 and size.
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    for (qsizetype offset = 0; offset < tar.size();) {
        const qsizetype part = qMin<qsizetype>(65535, tar.size() - offset);
        // The lowest bit marks the last block, and the type bits of a stored block are 0. The tar
        // has at least 1024 bytes, so there is always a last block.
        gzip.append(char(offset + part == tar.size() ? 1 : 0));
        appendLe16(&gzip, quint16(part));
        // The length is repeated with its bits inverted, as the format requires for stored blocks.
        appendLe16(&gzip, quint16(~part));
        gzip.append(tar.mid(offset, part));
        offset += part;
    }
    appendLe32(&gzip, crc32Update(0, tar.constData(), tar.size()));
    appendLe32(&gzip, quint32(tar.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(gzip) == gzip.size();
}

// Hashes the file through the device, without loading it whole here. A file that cannot be opened
// gives a null string, whereas an empty one gives the hash of no bytes.
QString fileSha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}
