// Compiled DD files: byte primitives, the file header and the symbols embedded in the object table.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_file_bytes.h"
#include "dd_reader_basics.h"
#include "hart_bytes.h"

#include <cstring>

#include <QFile>
#include <QFileInfo>

#include <vector>

using namespace dd_internal;

namespace {

// Decodes compiled DD files held in memory, with bounds checks before multi-byte values are read.
// The symbol walk finds where the object table's records start by linking candidates backwards
// from the table end, then goes forward along the longest chain and turns named records into
// symbol rows. loadBinaryHeader works separately: it reads only the head of a file and appends a
// header row to the catalog. The remaining functions are byte helpers for encoding, hexadecimal
// text and pattern search, and they keep no state.
constexpr int kHeaderReadBytes = 64;
// 40 bytes give 119 characters of text: two digits each and 39 blanks between them.
constexpr int kHeadHexBytes = 40;

bool isIdentifierStart(quint8 byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte == '_';
}

bool isIdentifierByte(quint8 byte)
{
    return isIdentifierStart(byte) || (byte >= '0' && byte <= '9');
}

// One record of the object table, as the embedded-symbol walk sees it.
struct EmbeddedCompiledRecord
{
    int offset = 0;
    // Where the following record starts, or the table end for the last one.
    int nextOffset = 0;
    quint8 type = 0;
    quint8 subtype = 0;
    quint32 itemId = 0;
    QString kind;
    QString name;
};

// The identifier of the name attribute of the record at p (length L), or empty when the record
// has none or more than one.
QString recordName(const QByteArray& data, qint64 p, qint64 length)
{
    // The record's full size is length + 17, so the attributes stop 13 bytes before the next
    // record. With p = 100 and length = 20 they lie from 115 up to 124, and the next record starts
    // at 137.
    const qint64 end = p + length + 4;
    QString name;
    qint64 a = p + 15;
    while (a < end) {
        int n = 0;
        int lengthBytes = 0;
        // An unreadable length ends the walk, but a name found before it still counts. The INT_MAX
        // test protects the cast to int.
        if (a > INT_MAX || !readBase128Value(data, int(a), &n, &lengthBytes) || n < 0)
            break;
        const qint64 v = a + lengthBytes;
        if (v > end || v + n > end)
            break;
        const qint64 valueEnd = v + n;
        bool isName = false;
        QString identifier;
        // A name value is 0xBA, a length m, 0x39, a length k, then k - 1 identifier bytes and
        // 0x00. For "pv" that is BA 05 39 03 70 76 00, so n = 7, m = 5 and k = 3. Both inner
        // lengths must end exactly at valueEnd, which keeps other values that merely begin with
        // 0xBA from being taken for names.
        if (v < end && n > 2 && byteAt(data, v) == 0xBA) {
            int m = 0;
            int mBytes = 0;
            if (readBase128Value(data, int(v + 1), &m, &mBytes)) {
                const qint64 q = v + 1 + mBytes;
                if (q < end && q + m == valueEnd && byteAt(data, q) == 0x39) {
                    int k = 0;
                    int kBytes = 0;
                    // k counts the closing 0x00, so k > 1 demands at least one identifier byte.
                    if (readBase128Value(data, int(q + 1), &k, &kBytes) && k > 1
                        && q + 1 + kBytes + k == valueEnd && byteAt(data, valueEnd - 1) == 0x00) {
                        const qint64 first = valueEnd - k;  // k - 1 identifier bytes, then 0x00
                        bool valid = isIdentifierStart(byteAt(data, first));
                        for (qint64 i = first + 1; valid && i < valueEnd - 1; ++i)
                            valid = isIdentifierByte(byteAt(data, i));
                        if (valid) {
                            isName = true;
                            identifier = QString::fromLatin1(data.constData() + first, int(k - 1));
                        }
                    }
                }
            }
        }
        if (isName) {
            // A second name makes the record ambiguous, even when both are the same.
            if (!name.isEmpty())
                return QString();
            name = identifier;
        }
        // One byte after the value is skipped unread before the next length.
        a = valueEnd + 1;
    }
    return name;
}

}  // namespace

namespace dd_internal {

// Each byte adds seven bits, the highest group first, and a set top bit means that another byte
// follows: 82 2C gives 2 * 128 + 44 = 300 with length 2. value and length may be null.
bool readBase128Value(const QByteArray& data, int offset, int* value, int* length)
{
    if (offset < 0 || offset >= data.size())
        return false;
    // Five groups make 35 bits, more than an int holds, so the sum is kept in 64 bits and checked
    // at the end.
    quint64 result = 0;
    for (int i = 0; i < 5; ++i) {
        const qint64 position = qint64(offset) + i;
        if (position >= data.size())
            return false;
        const quint8 byte = byteAt(data, position);
        result = (result << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            // 87 FF FF FF 7F is exactly 2147483647 and passes; 88 80 80 80 00 is one more and is
            // refused.
            if (result > 2147483647u)
                return false;
            if (value)
                *value = int(result);
            if (length)
                *length = i + 1;
            return true;
        }
    }
    return false;  // a fifth byte that still continues
}

QByteArray be32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char((value >> 24) & 0xFF);
    bytes[1] = char((value >> 16) & 0xFF);
    bytes[2] = char((value >> 8) & 0xFF);
    bytes[3] = char(value & 0xFF);
    return bytes;
}

// The result points into buffer, so the buffer must outlive it and stay unchanged while it is
// used. Type 1 with id 0x00000102 gives 01 00 00 00 01 02.
QByteArray objectHeadBytes(quint8 type, quint32 id, char (&buffer)[6])
{
    buffer[0] = char(type);
    buffer[1] = '\0';
    for (int i = 0; i < 4; ++i)
        buffer[2 + i] = char((id >> (24 - 8 * i)) & 0xFF);
    return QByteArray::fromRawData(buffer, 6);
}

QString hexBytes(const QByteArray& data, int maxBytes)
{
    const int count = qMin(data.size(), maxBytes);
    if (count <= 0)
        return QString();
    static const char digits[] = "0123456789ABCDEF";
    // Filled with blanks first, so the loop writes only digits: four bytes take 11 characters, as
    // in "7F 3F 5F 77".
    QString text(count * 3 - 1, QLatin1Char(' '));
    QChar* out = text.data();
    for (int i = 0; i < count; ++i) {
        const quint8 byte = byteAt(data, i);
        out[3 * i] = QLatin1Char(digits[byte >> 4]);
        out[3 * i + 1] = QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

// Types 9 and 10 have a kind only with subtype 1 or 10, the others only with subtype 0. A type
// added here, unless its kind is "block" or "record", also makes its named records appear as
// embedded symbols.
QString compiledObjectKind(quint8 type, quint8 subtype)
{
    if (subtype == 0) {
        switch (type) {
        case 1: return QStringLiteral("variable");
        case 2: return QStringLiteral("command");
        case 3: return QStringLiteral("menu");
        case 4: return QStringLiteral("edit-display");
        case 5: return QStringLiteral("method");
        case 6: return QStringLiteral("refresh");
        case 7: return QStringLiteral("unit");
        case 8: return QStringLiteral("write-as-one");
        case 12: return QStringLiteral("block");
        case 14: return QStringLiteral("record");
        case 15: return QStringLiteral("value-array");
        case 21: return QStringLiteral("chart");
        case 22: return QStringLiteral("graph");
        case 23: return QStringLiteral("axis");
        case 24: return QStringLiteral("waveform");
        case 25: return QStringLiteral("source");
        case 27: return QStringLiteral("grid");
        case 28: return QStringLiteral("image");
        default: return QString();
        }
    }
    if (subtype == 1 || subtype == 10) {
        if (type == 9)
            return QStringLiteral("array");
        if (type == 10)
            return QStringLiteral("collection");
    }
    return QString();
}

// An unreadable file gives an empty list, the same result as a file without symbols.
QList<DdSymbol> embeddedSymbolsFromCompiledDd(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return {};
    return embeddedSymbolsFromCompiledBytes(data, QFileInfo(path).fileName(), revision);
}

QList<DdSymbol> embeddedSymbolsFromCompiledBytes(const QByteArray& data, const QString& fileName,
                                                 const QString& revision)
{
    const qint64 size = data.size();
    // The minimum size also covers the two size fields read next, at offsets 4 and 8.
    if (size < 39 || size > kMaxDdFileSize || !data.startsWith(QByteArray(kDdMagic, 4)))
        return {};
    const qint64 headerSize = be32(data, 4);
    if (headerSize <= 9 || headerSize >= size)
        return {};
    // The sum is made in 64 bits, so a huge size field cannot wrap around and pass the check. A
    // header of 100 and a table size of 500 put the end at 613.
    const qint64 tableEnd = headerSize + qint64(be32(data, 8)) + 13;
    if (tableEnd > size)
        return {};

    // Candidates: every offset whose length field keeps the next record inside the table. A
    // candidate's chain length counts the records up to the table end (0: none reaches it).
    const qint64 lastCandidate = tableEnd - 10;
    if (lastCandidate < headerSize)
        return {};
    const auto nextOffsetOf = [&](qint64 p) -> qint64 {
        const quint32 length = be32(data, int(p));
        // The smallest accepted length, 6, still moves 23 bytes on, so a chain always advances.
        if (length <= 5 || p + qint64(length) + 17 > tableEnd)
            return -1;
        return p + qint64(length) + 17;
    };

    std::vector<int> chainLength(size_t(lastCandidate - headerSize + 1), 0);
    qint64 bestStart = -1;
    int bestLength = 0;
    // Going backwards, the chain length at next is known before j needs it. With the table end at
    // 613, a record at 590 of length 6 ends there and gets 1; one at 560 of length 13 leads to 590
    // and gets 2.
    for (qint64 j = lastCandidate; j >= headerSize; --j) {
        const qint64 next = nextOffsetOf(j);
        if (next < 0)
            continue;
        int length = 0;
        if (next == tableEnd) {
            length = 1;
        } else if (next <= lastCandidate) {
            const int nextLength = chainLength[size_t(next - headerSize)];
            if (nextLength > 0)
                length = nextLength + 1;
        }
        if (length == 0)
            continue;
        chainLength[size_t(j - headerSize)] = length;
        // Only a longer chain replaces the best one, so of equally long chains the one starting
        // latest in the file is kept.
        if (length > bestLength) {
            bestLength = length;
            bestStart = j;
        }
    }
    if (bestStart < 0)
        return {};

    QList<DdSymbol> symbols;
    for (qint64 p = bestStart; p < tableEnd;) {
        const qint64 next = nextOffsetOf(p);
        if (next < 0)
            break;  // cannot happen on a chain; keeps the walk finite whatever the bytes say
        EmbeddedCompiledRecord record;
        record.offset = int(p);
        record.nextOffset = int(next);
        record.type = byteAt(data, p + 4);
        record.subtype = byteAt(data, p + 5);
        record.itemId = be32(data, int(p + 6));
        record.kind = compiledObjectKind(record.type, record.subtype);
        // Blocks and records are stepped over without a name, so they give no symbol. The last
        // argument is the record's own length field again.
        if (!record.kind.isEmpty() && record.kind != QLatin1String("block")
            && record.kind != QLatin1String("record"))
            record.name = recordName(data, p, next - p - 17);
        if (!record.name.isEmpty()) {
            DdSymbol symbol;
            symbol.kind = record.kind;
            symbol.name = record.name;
            symbol.id = record.itemId;
            symbol.fileName = fileName;
            symbol.revision = revision;
            symbols.append(symbol);
        }
        p = next;
    }
    return symbols;
}

}  // namespace dd_internal

// A file whose head can be read gets a row even when it is no DD file: valid is then not set, and
// the hexadecimal texts show what was found.
void DdCatalog::loadBinaryHeader(const QString& path)
{
    QByteArray bytes;
    qint64 fileSize = 0;
    if (!readDdFileHead(path, kHeaderReadBytes, &bytes, &fileSize))
        return;

    DdBinaryHeader header;
    header.fileName = QFileInfo(path).fileName();
    header.fileSize = fileSize;
    header.headHex = hexBytes(bytes, kHeadHexBytes);
    header.magicHex = hexBytes(bytes.left(4), 4);
    const int n = bytes.size();
    // Bytes 0 to 23 are needed for the fields below; only byte 24 may be absent and is then 0.
    if (n >= 24 && bytes.startsWith(QByteArray(kDdMagic, 4))) {
        header.valid = true;
        header.headerSize = be32(bytes, 4);
        header.objectTableSize = be32(bytes, 8);
        header.thirdSize = be32(bytes, 12);
        header.manufacturerId = be24(bytes, 16);
        header.deviceType = be16(bytes, 19);
        header.deviceRevision = byteAt(bytes, 21);
        header.ddRevision = byteAt(bytes, 22);
        header.byte23 = byteAt(bytes, 23);
        header.byte24 = n > 24 ? byteAt(bytes, 24) : quint8(0);
    }
    m_binaryHeaders.append(header);
}

namespace dd_internal {

// An empty pattern matches at any offset from 0 to the data's size.
bool matchesAt(const QByteArray& data, qsizetype offset, const QByteArray& pattern)
{
    return offset >= 0 && offset + pattern.size() <= data.size()
        && std::memcmp(data.constData() + offset, pattern.constData(), size_t(pattern.size())) == 0;
}

qsizetype lastIndexWithin(const QByteArray& data, const QByteArray& pattern, qsizetype from, qsizetype lowest)
{
    // Clamped so that the pattern fits. When the data is shorter than the pattern this is
    // negative, and the search gives -1.
    const qsizetype start = qMin(from, data.size() - pattern.size());
    const qsizetype stop = qMax<qsizetype>(lowest, 0);
    // Answered here because the code below needs a first byte to compare.
    if (pattern.isEmpty())
        return start >= stop ? start : -1;
    // Only where the first byte matches are the others compared.
    const char* bytes = data.constData();
    const char first = pattern.front();
    const size_t rest = size_t(pattern.size() - 1);
    // In "ABAB" the pattern "AB" with from = 3 starts at 2 and is found there; with from = 1 it is
    // found at 0, or not at all when lowest is 1.
    for (qsizetype i = start; i >= stop; --i) {
        if (bytes[i] == first && std::memcmp(bytes + i + 1, pattern.constData() + 1, rest) == 0)
            return i;
    }
    return -1;
}

}  // namespace dd_internal
