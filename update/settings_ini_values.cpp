#include "settings_ini_values.h"

#include <utility>

namespace {

// A run of plain bytes longer than this is decoded in pieces, each ending after a byte below 0x80.
constexpr qsizetype kRunDecodeBytes = 64 * 1024;

// The classes of bytes, looked up for every byte of the file.
enum ByteClass : uchar {
    kLineBlank = 1,    // skipped before a line starts
    kLineSpecial = 2,  // ends a line or changes how the rest of it is read
    kValueSpecial = 4, // ends a run of plain bytes in a value
};

struct ByteClasses
{
    uchar of[256] = {};

    constexpr ByteClasses()
    {
        for (const char byte : {' ', '\t', '\n', '\r'}) {
            of[uchar(byte)] |= kLineBlank;
        }
        for (const char byte : {'\n', '\r', '"', ';', '=', '\\'}) {
            of[uchar(byte)] |= kLineSpecial;
        }
        for (const char byte : {'\\', '"', ','}) {
            of[uchar(byte)] |= kValueSpecial;
        }
    }
};

constexpr ByteClasses kByteClasses;

bool isLineBlank(char byte)
{
    return kByteClasses.of[uchar(byte)] & kLineBlank;
}

// The end of the run of bytes from `begin` that are not of the class `stop`.
const char* runEnd(const char* begin, const char* end, uchar stop)
{
    while (begin != end && !(kByteClasses.of[uchar(*begin)] & stop)) {
        ++begin;
    }
    return begin;
}

bool isHexDigit(char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
}

quint32 hexDigitValue(char byte)
{
    if (byte >= '0' && byte <= '9') {
        return quint32(byte - '0');
    }
    return quint32((byte | 0x20) - 'a' + 10);
}

bool isOctalDigit(char byte)
{
    return byte >= '0' && byte <= '7';
}

// The character of a one-letter escape, or 0 when the byte after the backslash is not one.
char oneLetterEscape(char byte)
{
    switch (byte) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return byte;
    default:
        return 0;
    }
}

} // namespace

SettingsIniValueReader::SettingsIniValueReader(qsizetype keep, ElementFound found)
    : keep(keep),
      found(std::move(found))
{
}

void SettingsIniValueReader::read(QByteArrayView bytes)
{
    const char* data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const char byte = data[i];
        switch (lineState) {
        case LineState::Start:
            if (isLineBlank(byte)) {
                ++i;
            } else if (byte == ';') {
                lineState = LineState::Comment;
                ++i;
            } else {
                // The line's first byte, read again as text.
                lineState = LineState::Text;
                lineQuoted = false;
                headerLine = byte == '[';
                inValue = false;
            }
            break;
        case LineState::Comment:
            // The line end itself is skipped as a blank before the next line.
            if (byte == '\n' || byte == '\r') {
                lineState = LineState::Start;
            } else {
                ++i;
            }
            break;
        case LineState::Text: {
            if (!(kByteClasses.of[uchar(byte)] & kLineSpecial)) {
                const qsizetype end = runEnd(data + i + 1, data + size, kLineSpecial) - data;
                if (inValue) {
                    readValue(data + i, end - i);
                }
                i = end;
                break;
            }
            if (byte == '=' && !lineQuoted && !inValue && !headerLine) {
                // Only the first "=" outside quotes; a header line has no value.
                startValue();
                inValue = true;
                ++i;
                break;
            }
            if (!lineQuoted && (byte == '\n' || byte == '\r' || byte == ';')) {
                endLine();
                // A ";" that ends a line starts a comment up to the line end.
                lineState = byte == ';' ? LineState::Comment : LineState::Start;
                if (byte == ';') {
                    ++i;
                }
                break;
            }
            if (byte == '\\') {
                lineState = LineState::Escape;
            } else if (byte == '"') {
                lineQuoted = !lineQuoted;
            }
            if (inValue) {
                readValue(data + i, 1);
            }
            ++i;
            break;
        }
        case LineState::Escape:
            // The byte after a backslash never ends the line; a line end there takes the other
            // line end byte after it too.
            lineEscapedEnd = byte;
            lineState = (byte == '\n' || byte == '\r') ? LineState::EscapeLineEnd : LineState::Text;
            if (inValue) {
                readValue(data + i, 1);
            }
            ++i;
            break;
        case LineState::EscapeLineEnd:
            lineState = LineState::Text;
            if ((byte == '\n' || byte == '\r') && byte != lineEscapedEnd) {
                if (inValue) {
                    readValue(data + i, 1);
                }
                ++i;
            }
            break;
        }
    }
}

void SettingsIniValueReader::finish()
{
    endLine();
    lineState = LineState::Start;
}

void SettingsIniValueReader::endLine()
{
    if (inValue) {
        endValue();
    }
    inValue = false;
}

void SettingsIniValueReader::startValue()
{
    valueState = ValueState::SkipBlanks;
    valueQuoted = false;
    elementQuoted = false;
    escapeValue = 0;
    chopLimit = 0;
    text.resize(0);
    cut = false;
    run.resize(0);
    // A new value starts the text decoding afresh (a byte order mark at its start is dropped).
    decoder.resetState();
    decoderFed = false;
    decoderKeeps = false;
}

void SettingsIniValueReader::readValue(const char* bytes, qsizetype size)
{
    qsizetype i = 0;
    while (i < size) {
        const char byte = bytes[i];
        switch (valueState) {
        case ValueState::SkipBlanks:
            if (byte == ' ' || byte == '\t') {
                ++i;
            } else {
                valueState = ValueState::Normal;
                chopLimit = text.size();
            }
            break;
        case ValueState::Normal: {
            if (byte == '\\') {
                decodeRun();
                valueState = ValueState::Escape;
                ++i;
                break;
            }
            if (byte == '"') {
                decodeRun();
                elementQuoted = true;
                valueQuoted = !valueQuoted;
                if (!valueQuoted) {
                    valueState = ValueState::SkipBlanks;
                }
                ++i;
                break;
            }
            if (byte == ',' && !valueQuoted) {
                decodeRun();
                if (!elementQuoted) {
                    chopTrailingBlanks();
                }
                endElement(false);
                valueState = ValueState::SkipBlanks;
                ++i;
                break;
            }
            // Plain bytes up to the next backslash, quote or comma; a comma inside quotes starts
            // such a run.
            if (byte == ',') {
                decodeRun();
            }
            const qsizetype end = runEnd(bytes + i + 1, bytes + size, kValueSpecial) - bytes;
            if (cut && decoderFed && !decoderKeeps) {
                // Of an element cut short only what the decoder keeps at the run's end counts:
                // nothing is kept of the bytes up to one below 0x80.
                qsizetype plain = end;
                while (plain > i && uchar(bytes[plain - 1]) >= 0x80) {
                    --plain;
                }
                if (plain > i) {
                    run.resize(0);
                    i = plain;
                }
            }
            run.append(bytes + i, end - i);
            if (run.size() > kRunDecodeBytes) {
                decodeRunUpToAscii();
            }
            i = end;
            break;
        }
        default:
            if (takeEscapeByte(byte)) {
                ++i;
            }
            break;
        }
    }
}

bool SettingsIniValueReader::takeEscapeByte(char byte)
{
    switch (valueState) {
    case ValueState::Escape:
        if (const char character = oneLetterEscape(byte)) {
            append(QChar(uchar(character)));
            valueState = ValueState::Normal;
            chopLimit = text.size();
            return true;
        }
        if (byte == 'x') {
            escapeValue = 0;
            valueState = ValueState::EscapeHexStart;
            return true;
        }
        if (isOctalDigit(byte)) {
            escapeValue = quint32(byte - '0');
            valueState = ValueState::Octal;
            return true;
        }
        if (byte == '\n' || byte == '\r') {
            valueEscapedEnd = byte;
            valueState = ValueState::EscapeLineEnd;
            return true;
        }
        // Any other byte after a backslash is dropped with it.
        valueState = ValueState::Normal;
        chopLimit = text.size();
        return true;
    case ValueState::EscapeHexStart:
        if (isHexDigit(byte)) {
            valueState = ValueState::Hex;
        } else {
            // "\x" without a digit stands for nothing; the byte is read as it is.
            valueState = ValueState::Normal;
            chopLimit = text.size();
        }
        return false;
    case ValueState::Hex:
    case ValueState::Octal: {
        const bool hex = valueState == ValueState::Hex;
        if (hex ? isHexDigit(byte) : isOctalDigit(byte)) {
            escapeValue = hex ? (escapeValue << 4) + hexDigitValue(byte) : (escapeValue << 3) + quint32(byte - '0');
            return true;
        }
        append(QChar(char16_t(escapeValue)));
        valueState = ValueState::Normal;
        chopLimit = text.size();
        return false;
    }
    case ValueState::EscapeLineEnd:
        valueState = ValueState::Normal;
        chopLimit = text.size();
        return (byte == '\n' || byte == '\r') && byte != valueEscapedEnd;
    case ValueState::SkipBlanks:
    case ValueState::Normal:
        break;
    }
    return false;
}

void SettingsIniValueReader::decode(QByteArrayView bytes)
{
    const bool endsPlain = uchar(bytes.back()) < 0x80;
    // Once the element is cut its text is not needed, only what the decoder keeps for what
    // follows: nothing after a byte below 0x80. Bytes that start and end with the decoder keeping
    // nothing (and not the first of the value, whose byte order mark it drops) need not go
    // through it.
    if (!cut || !decoderFed || decoderKeeps || !endsPlain) {
        append(decoder(bytes));
    }
    decoderFed = true;
    decoderKeeps = !endsPlain;
}

void SettingsIniValueReader::decodeRun()
{
    if (!run.isEmpty()) {
        decode(run);
        run.resize(0);
    }
}

void SettingsIniValueReader::decodeRunUpToAscii()
{
    // After a byte below 0x80 the decoder keeps nothing for what follows, so the run can be
    // decoded up to there as it would be whole.
    qsizetype split = run.size();
    while (split > 0 && uchar(run.at(split - 1)) >= 0x80) {
        --split;
    }
    if (split > 0) {
        decode(QByteArrayView(run).first(split));
        run.remove(0, split);
    }
}

void SettingsIniValueReader::append(const QString& decoded)
{
    if (cut) {
        return;
    }
    const qsizetype room = keep - text.size();
    if (decoded.size() > room) {
        text += QStringView(decoded).first(room);
        cut = true;
    } else {
        text += decoded;
    }
}

void SettingsIniValueReader::append(QChar character)
{
    if (cut) {
        return;
    }
    if (text.size() >= keep) {
        cut = true;
    } else {
        text += character;
    }
}

void SettingsIniValueReader::chopTrailingBlanks()
{
    if (cut) {
        return;
    }
    while (text.size() > chopLimit && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t'))) {
        text.chop(1);
    }
}

void SettingsIniValueReader::endElement(bool last)
{
    found(text, cut, last);
    text.resize(0);
    cut = false;
    elementQuoted = false;
    chopLimit = 0;
}

void SettingsIniValueReader::endValue()
{
    decodeRun();
    switch (valueState) {
    case ValueState::Normal:
        if (!elementQuoted) {
            chopTrailingBlanks();
        }
        break;
    case ValueState::Hex:
    case ValueState::Octal:
        // An escape at the very end of the value still stands for its character.
        append(QChar(char16_t(escapeValue)));
        break;
    case ValueState::SkipBlanks:
    case ValueState::Escape:
    case ValueState::EscapeHexStart:
    case ValueState::EscapeLineEnd:
        break;
    }
    endElement(true);
}
