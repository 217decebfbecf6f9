/*
 * Builds settings file bytes by hand: serialized values, which the escaper can turn into INI text,
 * and plain INI lines.
 */
#include "settings_file_fixtures.h"

#include <QDataStream>
#include <QIODevice>

QByteArray settingsVariantValue(const QByteArray& serialized)
{
    QByteArray text("@Variant(");
    // The longest escape, "\xNN", takes four bytes for one; the last byte is the closing bracket.
    text.reserve(text.size() + 4 * serialized.size() + 1);
    bool afterEscape = false;
    for (const char byte : serialized) {
        const bool plain = byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"' && byte != ',' && byte != ';';
        // A digit right after an escape would be taken into it.
        const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
        // Bytes 00 41 become "\0\x41", because a bare 'A' would count as a hex digit of the
        // escape, while 00 47 becomes "\0G".
        if (plain && !(afterEscape && digit)) {
            text += byte;
            afterEscape = false;
        } else if (byte == '\0') {
            text += "\\0";
            afterEscape = true;
        } else {
            text += "\\x" + QByteArray::number(uchar(byte), 16);
            afterEscape = true;
        }
    }
    return text + ')';
}

QByteArray settingsSerializedVariant(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << value;
    return bytes;
}

QByteArray settingsSerializedNestedLists(int depth)
{
    // Big-endian type id 9 (a variant list), then the element count; this stream version puts no
    // null flag between them. Depth 3 gives two lists of one and the empty list, 24 bytes.
    static const char listOfOne[] = {0, 0, 0, 9, 0, 0, 0, 1};
    static const char emptyList[] = {0, 0, 0, 9, 0, 0, 0, 0};
    QByteArray bytes;
    bytes.reserve(8 * depth);
    for (int level = 1; level < depth; ++level) {
        bytes.append(listOfOne, sizeof listOfOne);
    }
    return bytes.append(emptyList, sizeof emptyList);
}

QByteArray settingsGroupsGrowingOnRewrite(int groups)
{
    QByteArray text("[General]\n");
    for (int i = 0; i < groups; ++i) {
        text += "g" + QByteArray::number(i) + "/k=1\n";
    }
    return text;
}

QByteArray settingsControlCharactersGrowingOnRewrite(qsizetype count)
{
    return "[other]\nraw=" + QByteArray(count, '\a') + '\n';
}
