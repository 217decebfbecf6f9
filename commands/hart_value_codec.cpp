/*
 * Packs text, integers and floating-point numbers into byte arrays and reads them back. The byte
 * order of numbers is settled in unsignedToBE and unsignedFromBE; the signed, floating-point and
 * bit-field functions are built on them, so a change there reaches them too. Packed ASCII
 * assembles its own 24-bit groups. No state is kept between calls, and a length or offset that
 * does not fit gives an empty, shortened or zero result.
 */
#include "hart_value_codec.h"

#include <cstring>

namespace {

// The 6-bit packed ASCII code of one UTF-16 unit.
quint8 packedAsciiCode(char16_t unit)
{
    if (unit >= u'a' && unit <= u'z') {
        // The subtraction must come before the mask: 'a' (0x61) becomes 'A' (0x41) and then code
        // 0x01, while masking 0x61 directly would give 0x21, the code of '!'.
        return static_cast<quint8>((unit - 0x20) & 0x3F);
    }
    if (unit >= 0x20 && unit <= 0x5F) {
        return static_cast<quint8>(unit & 0x3F);
    }
    return 0x20;
}

// True when `count` bytes from `offset` lie inside a buffer of `size` bytes.
bool spanInside(qsizetype size, int offset, int count)
{
    // The sum is formed in 64 bits, so an offset near the int maximum cannot overflow and pass the
    // test.
    return offset >= 0 && qint64(offset) + count <= qint64(size);
}

} // namespace

QByteArray encodePackedAscii(const QString& text, int byteCount)
{
    if (byteCount <= 0) {
        return QByteArray();
    }
    QByteArray bytes(byteCount, '\0');
    const int groups = byteCount / 3;
    for (int g = 0; g < groups; ++g) {
        quint8 codes[4];
        for (int k = 0; k < 4; ++k) {
            const qsizetype position = qsizetype(g) * 4 + k;
            codes[k] = position < text.size() ? packedAsciiCode(text.at(position).unicode()) : quint8(0x20);
        }
        // "AB" padded with two spaces has the codes 01, 02, 20, 20 (hex), which join to 0x042820
        // and leave as the bytes 04 28 20.
        const quint32 group = (quint32(codes[0]) << 18) | (quint32(codes[1]) << 12) | (quint32(codes[2]) << 6)
                              | quint32(codes[3]);
        bytes[3 * g] = char((group >> 16) & 0xFF);
        bytes[3 * g + 1] = char((group >> 8) & 0xFF);
        bytes[3 * g + 2] = char(group & 0xFF);
    }
    return bytes;
}

QString decodePackedAscii(const QByteArray& bytes, int offset, int count)
{
    if (offset < 0 || count <= 0 || offset >= bytes.size()) {
        return QString();
    }
    const qint64 end = qMin<qint64>(qint64(offset) + count, bytes.size());
    QString text;
    // With offset 0 and five bytes, the group at 0 is read and the one at 3 is not, because 3 + 2
    // < 5 fails; this also keeps at() within the data.
    for (qint64 start = offset; start + 2 < end; start += 3) {
        const quint32 group = (quint32(quint8(bytes.at(start))) << 16) | (quint32(quint8(bytes.at(start + 1))) << 8)
                              | quint32(quint8(bytes.at(start + 2)));
        for (int shift = 18; shift >= 0; shift -= 6) {
            const quint8 code = (group >> shift) & 0x3F;
            text.append(QChar(char16_t((code & 0x20) ? code : code + 0x40)));
        }
    }
    qsizetype length = text.size();
    while (length > 0 && text.at(length - 1) == u' ') {
        --length;
    }
    text.truncate(length);
    return text;
}

QByteArray unsignedToBE(quint64 value, int byteCount)
{
    if (byteCount <= 0) {
        return QByteArray();
    }
    QByteArray bytes(byteCount, '\0');
    // Stopping at eight keeps the shift below 64, beyond which it is undefined; bytes further in
    // front keep the zero fill.
    for (int i = 0; i < byteCount && i < 8; ++i) {
        bytes[byteCount - 1 - i] = char((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

QByteArray signedToBE(qint64 value, int byteCount)
{
    QByteArray bytes = unsignedToBE(static_cast<quint64>(value), byteCount);
    if (value < 0) {
        // For -2 in ten bytes, unsignedToBE has written the last eight as FF .. FE, and this loop
        // sets bytes 1 and 0 to FF.
        for (int i = 8; i < byteCount; ++i) {
            bytes[byteCount - 1 - i] = char(0xFF);
        }
    }
    return bytes;
}

quint64 unsignedFromBE(const QByteArray& bytes)
{
    quint64 value = 0;
    const qsizetype start = bytes.size() > 8 ? bytes.size() - 8 : 0;
    for (qsizetype i = start; i < bytes.size(); ++i) {
        value = (value << 8) | quint8(bytes.at(i));
    }
    return value;
}

qint64 signedFromBE(const QByteArray& bytes)
{
    quint64 value = unsignedFromBE(bytes);
    const qsizetype size = bytes.size();
    // Eight bytes already carry the sign in bit 63, and shifting by 64 would be undefined. For FF
    // FE the value 0xFFFE gets its upper 48 bits set and becomes -2.
    if (size > 0 && size < 8 && (quint8(bytes.at(0)) & 0x80)) {
        value |= ~quint64(0) << (8 * size);
    }
    return static_cast<qint64>(value);
}

QByteArray floatToBE(float value)
{
    quint32 bits = 0;
    // Copies the bit pattern, where a cast would convert the number: 1.0f gives 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    return unsignedToBE(bits, 4);
}

QByteArray doubleToBE(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return unsignedToBE(bits, 8);
}

float floatFromBE(const QByteArray& bytes, int offset, bool* ok)
{
    const bool inside = spanInside(bytes.size(), offset, 4);
    if (ok) {
        *ok = inside;
    }
    // Must precede mid(), which shortens a span that runs past the end; unsignedFromBE would then
    // turn the remaining bytes into a wrong bit pattern.
    if (!inside) {
        return 0.0f;
    }
    const quint32 bits = static_cast<quint32>(unsignedFromBE(bytes.mid(offset, 4)));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double doubleFromBE(const QByteArray& bytes, int offset, bool* ok)
{
    const bool inside = spanInside(bytes.size(), offset, 8);
    if (ok) {
        *ok = inside;
    }
    if (!inside) {
        return 0.0;
    }
    const quint64 bits = unsignedFromBE(bytes.mid(offset, 8));
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray bitFieldValueBytes(const QByteArray& fieldBytes, quint64 mask, int shift, int byteCount)
{
    const quint64 masked = unsignedFromBE(fieldBytes) & mask;
    // The mask applies before the shift, so it is given in the field's original position: 0xB4
    // with mask 0xF0 and shift 4 gives 0x0B.
    const quint64 value = shift >= 0 && shift < 64 ? masked >> shift : 0;
    return unsignedToBE(value, byteCount);
}
