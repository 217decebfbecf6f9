#include "hart_frame.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

constexpr char preambleByte = '\xFF';
constexpr qsizetype maxPendingBytes = 4096;
constexpr qsizetype maxPendingPreambles = 32;
constexpr qsizetype retainedChunkLimit = 16 * maxPendingBytes;
constexpr quint8 extendedCommandByte = 31;

bool isPreamble(char byte)
{
    return byte == preambleByte;
}

bool isKnownFrameType(quint8 delimiter)
{
    const quint8 type = delimiter & 0x07;
    return type == 1 || type == 2 || type == 6;
}

bool isResponseFrameType(quint8 frameType)
{
    return frameType == 1 || frameType == 6;
}

int addressLength(quint8 delimiter)
{
    return (delimiter & 0x80) ? 5 : 1;
}

int expansionCount(quint8 delimiter)
{
    return (delimiter >> 5) & 0x03;
}

// Distance from the delimiter to the byte-count field.
int byteCountDistance(quint8 delimiter)
{
    return 1 + addressLength(delimiter) + expansionCount(delimiter) + 1;
}

quint8 xorOf(const char* begin, const char* end)
{
    quint8 value = 0;
    for (const char* p = begin; p != end; ++p) {
        value ^= static_cast<quint8>(*p);
    }
    return value;
}

HartFrame buildFrame(const QByteArray& bytes, qsizetype preambles)
{
    HartFrame frame;
    frame.rawBytes = bytes;
    frame.preambleCount = static_cast<int>(std::min<qsizetype>(preambles, std::numeric_limits<int>::max()));
    frame.delimiter = static_cast<quint8>(bytes.at(preambles));
    frame.frameType = frame.delimiter & 0x07;
    frame.longAddress = (frame.delimiter & 0x80) != 0;

    qsizetype pos = preambles + 1;
    const int addressSize = addressLength(frame.delimiter);
    frame.address = bytes.mid(pos, addressSize);
    pos += addressSize;
    const int expansionSize = expansionCount(frame.delimiter);
    frame.expansionBytes = bytes.mid(pos, expansionSize);
    pos += expansionSize;
    frame.command = static_cast<quint8>(bytes.at(pos++));
    frame.byteCount = static_cast<quint8>(bytes.at(pos++));
    frame.data = bytes.mid(pos, frame.byteCount);
    pos += frame.byteCount;
    frame.checksum = static_cast<quint8>(bytes.at(pos));

    frame.isResponse = isResponseFrameType(frame.frameType);
    frame.extendedCommand = -1;
    if (frame.command == extendedCommandByte) {
        const int offset = frame.isResponse ? 2 : 0;
        if (frame.data.size() >= offset + 2) {
            frame.extendedCommand = static_cast<quint8>(frame.data.at(offset)) * 256
                                    + static_cast<quint8>(frame.data.at(offset + 1));
        }
    }

    frame.computedChecksum = xorOf(bytes.constData() + preambles, bytes.constData() + pos);
    frame.checksumValid = frame.checksum == frame.computedChecksum;
    return frame;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HartFrame

QString HartFrame::addressText() const
{
    return bytesToHex(address);
}

QString HartFrame::payloadText() const
{
    return bytesToHex(data);
}

QString HartFrame::summary() const
{
    QStringList parts;
    if (extendedCommand < 0) {
        parts << QStringLiteral("CMD %1").arg(int(command));
    } else {
        parts << QStringLiteral("CMD %1 (扩展 %2)").arg(int(command)).arg(extendedCommand);
    }
    parts << (longAddress ? QStringLiteral("长地址") : QStringLiteral("短地址"));
    parts << QStringLiteral("地址 %1").arg(addressText());
    parts << QStringLiteral("字节 %1").arg(int(byteCount));
    parts << (checksumValid ? QStringLiteral("校验 OK") : QStringLiteral("校验 BAD"));
    if (!expansionBytes.isEmpty()) {
        parts << QStringLiteral("扩展字节 %1").arg(bytesToHex(expansionBytes));
    }
    if (isResponse && data.size() >= 2) {
        parts << hartResponseStatusText(static_cast<quint8>(data.at(0)));
        parts << QStringLiteral("设备状态 %1").arg(hartDeviceStatusText(static_cast<quint8>(data.at(1))));
    }
    return parts.join(QStringLiteral(" | "));
}

void registerHartFrameMetaType()
{
    qRegisterMetaType<HartFrame>("HartFrame");
    qRegisterMetaType<QList<HartFrame>>("QList<HartFrame>");
}

// ---------------------------------------------------------------------------------------------
// HartFrameParser
//
// The parser works on the front of its buffer:
//  1. bytes before the first 0xFF are dropped;
//  2. a buffer of nothing but 0xFF keeps at most its last 32 bytes and waits;
//  3. a single 0xFF, or a run followed by a delimiter whose frame type is not 1, 2 or 6,
//     is no frame start and is dropped;
//  4. a complete frame (through its check byte) is cut and returned, whatever its check byte;
//  5. a frame that is still incomplete although its length is known is dropped when a later
//     run of at least two 0xFF starts a complete frame with a correct check byte (the
//     resynchronisation point); otherwise the parser waits for more bytes;
//  6. after a call at most the last 4096 bytes stay pending.
//
// Two memories keep this linear in the input when bytes arrive in small chunks: the known
// length of the leading 0xFF run, and the state of the resynchronisation walk behind an
// incomplete frame (where it stopped and which candidates could not be judged yet). Both are
// only ever extended by new bytes; the walk's memory belongs to one head frame and is dropped
// when that frame leaves the buffer.

QList<HartFrame> HartFrameParser::append(const QByteArray& bytes)
{
    QList<HartFrame> frames;
    if (!bytes.isEmpty()) {
        buffer.append(bytes);
    }

    for (;;) {
        if (buffer.isEmpty()) {
            return frames;
        }

        if (knownPreambles == 0) {
            const qsizetype first = buffer.indexOf(preambleByte);
            if (first < 0) {
                dropFront(buffer.size());
                return frames;
            }
            dropFront(first);
        }

        const qint64 preambles = countLeadingPreambles();
        if (preambles == buffer.size()) {
            if (buffer.size() > maxPendingPreambles) {
                dropFront(buffer.size() - maxPendingPreambles);
            }
            return frames;
        }
        if (preambles == 1) {
            dropFront(1);
            continue;
        }

        const quint8 delimiter = static_cast<quint8>(buffer.at(preambles));
        if (!isKnownFrameType(delimiter)) {
            // Every shorter run before this delimiter fails the same way, down to a single
            // 0xFF, so the whole run goes at once.
            dropFront(preambles);
            continue;
        }

        const qint64 byteCountIndex = preambles + byteCountDistance(delimiter);
        if (byteCountIndex >= buffer.size()) {
            break;
        }
        const qint64 frameLength = byteCountIndex + 1 + static_cast<quint8>(buffer.at(byteCountIndex)) + 1;
        if (buffer.size() >= frameLength) {
            frames.append(buildFrame(buffer.left(frameLength), preambles));
            dropFront(frameLength);
            continue;
        }

        const qint64 resyncPoint = findResyncPoint(streamBase + preambles);
        if (resyncPoint < 0) {
            break;
        }
        dropFront(resyncPoint - streamBase);
    }

    if (buffer.size() > maxPendingBytes) {
        dropFront(buffer.size() - maxPendingBytes);
    }
    if (bytes.size() > retainedChunkLimit) {
        // Bytes are consumed from the front in place; do not keep the large block that a
        // big chunk needed once only a few bytes of it are left.
        buffer = QByteArray(buffer.constData(), buffer.size());
    }
    return frames;
}

void HartFrameParser::clear()
{
    buffer.clear();
    streamBase = 0;
    knownPreambles = 0;
    resetSearch();
}

QByteArray HartFrameParser::pendingData() const
{
    return buffer;
}

qint64 HartFrameParser::countLeadingPreambles()
{
    const qint64 size = buffer.size();
    const char* bytes = buffer.constData();
    qint64 count = knownPreambles;
    while (count < size && isPreamble(bytes[count])) {
        ++count;
    }
    knownPreambles = count;
    return count;
}

void HartFrameParser::dropFront(qint64 count)
{
    if (count <= 0) {
        return;
    }
    buffer.remove(0, count);
    streamBase += count;
    knownPreambles = std::max<qint64>(0, knownPreambles - count);
    if (searchHead >= 0 && searchHead < streamBase) {
        resetSearch();
    }
}

void HartFrameParser::resetSearch()
{
    searchHead = -1;
    searchPos = 0;
    searchRun = 0;
    pendingNeededMin = std::numeric_limits<qint64>::max();
    pendingCandidates.clear();
}

// Judges a candidate once the bytes it needs are present. Returns false while it cannot be
// judged yet (and moves its `needed` on from the byte count to the check byte when the byte
// count has arrived); otherwise stores through `accepted` whether its check byte is correct.
bool HartFrameParser::judgeCandidate(ResyncCandidate* candidate, bool* accepted) const
{
    const qint64 end = streamBase + buffer.size();
    const char* bytes = buffer.constData();
    const quint8 delimiter = static_cast<quint8>(bytes[candidate->delimiter - streamBase]);
    const qint64 byteCountIndex = candidate->delimiter + byteCountDistance(delimiter);
    if (byteCountIndex >= end) {
        candidate->needed = byteCountIndex;
        return false;
    }
    const qint64 checkIndex = byteCountIndex + 1 + static_cast<quint8>(bytes[byteCountIndex - streamBase]);
    if (checkIndex >= end) {
        candidate->needed = checkIndex;
        return false;
    }
    const quint8 computed = xorOf(bytes + (candidate->delimiter - streamBase), bytes + (checkIndex - streamBase));
    *accepted = computed == static_cast<quint8>(bytes[checkIndex - streamBase]);
    return true;
}

// Looks behind the incomplete frame whose delimiter stands at stream offset `headDelimiter`
// for the first run of at least two 0xFF that starts a complete frame with a correct check
// byte. Returns that run's stream offset, or -1 when there is none yet.
//
// The walk visits the same positions on every call for the same head frame; new bytes only
// extend it. Candidates rejected by their frame type or check byte stay rejected; candidates
// whose byte count or check byte had not arrived are remembered and judged again first, since
// they come earlier in the stream than anything the walk finds later.
qint64 HartFrameParser::findResyncPoint(qint64 headDelimiter)
{
    if (searchHead != headDelimiter) {
        resetSearch();
        searchHead = headDelimiter;
        searchPos = headDelimiter + 1;
    }

    const qint64 end = streamBase + buffer.size();
    const char* bytes = buffer.constData();

    if (pendingNeededMin < end) {
        qint64 nextMin = std::numeric_limits<qint64>::max();
        qsizetype kept = 0;
        for (qsizetype i = 0; i < pendingCandidates.size(); ++i) {
            ResyncCandidate candidate = pendingCandidates.at(i);
            if (candidate.needed < end) {
                bool accepted = false;
                if (judgeCandidate(&candidate, &accepted)) {
                    if (accepted) {
                        return candidate.runStart;
                    }
                    continue;
                }
            }
            nextMin = std::min(nextMin, candidate.needed);
            pendingCandidates[kept++] = candidate;
        }
        pendingCandidates.resize(kept);
        pendingNeededMin = nextMin;
    }

    qint64 pos = searchPos;
    for (;;) {
        if (searchRun == 0) {
            const qsizetype next = buffer.indexOf(preambleByte, pos - streamBase);
            if (next < 0) {
                searchPos = end;
                return -1;
            }
            pos = streamBase + next;
        }

        qint64 run = searchRun;
        while (pos + run < end && isPreamble(bytes[pos + run - streamBase])) {
            ++run;
        }
        if (pos + run >= end) {
            // The run may go on in bytes still to come: wait.
            searchPos = pos;
            searchRun = run;
            return -1;
        }
        searchRun = 0;
        if (run == 1) {
            pos += 1;
            continue;
        }

        const qint64 candidateDelimiter = pos + run;
        if (!isKnownFrameType(static_cast<quint8>(bytes[candidateDelimiter - streamBase]))) {
            pos = candidateDelimiter + 1;
            continue;
        }

        ResyncCandidate candidate;
        candidate.runStart = pos;
        candidate.delimiter = candidateDelimiter;
        bool accepted = false;
        if (judgeCandidate(&candidate, &accepted)) {
            if (accepted) {
                searchPos = pos;
                return pos;
            }
        } else {
            pendingCandidates.append(candidate);
            pendingNeededMin = std::min(pendingNeededMin, candidate.needed);
        }
        pos = candidateDelimiter + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Frame helpers

int hartFrameCommandNumber(const HartFrame& frame)
{
    return frame.extendedCommand >= 0 ? frame.extendedCommand : frame.command;
}

int hartFrameResponseDataOffset(const HartFrame& frame)
{
    if (!frame.isResponse) {
        return 0;
    }
    return frame.command == extendedCommandByte ? 4 : 2;
}

QByteArray hartFrameResponseData(const HartFrame& frame)
{
    const int offset = hartFrameResponseDataOffset(frame);
    if (offset >= frame.data.size()) {
        return QByteArray();
    }
    return frame.data.mid(offset);
}

bool hartResponseIsDelayed(quint8 code)
{
    return code == 33 || code == 34;
}

bool hartCommandSupportsDelayedResponse(int command)
{
    static const int delayedCommands[] = {
        22,  71,  75,  77,  78,  79,  82,  83,  87,  88,  92,  97,  99,  100, 102, 103, 104,
        109, 113, 114, 116, 117, 118, 513, 517, 519, 521, 522, 524, 525, 526, 527, 530, 531,
        533, 534, 535, 536, 539, 540, 541, 542, 544, 545, 546, 547, 549, 550, 551, 553,
    };
    return std::binary_search(std::begin(delayedCommands), std::end(delayedCommands), command);
}

bool hartCommandResponseIsWarning(int command, quint8 code)
{
    switch (command) {
    case 1:
    case 2:
    case 3:
    case 33:
    case 34:
    case 107:
    case 108:
    case 109:
        return code == 8;
    case 9:
        return code == 8 || code == 14 || code == 30;
    case 35:
    case 36:
    case 48:
        return code == 8 || code == 14;
    case 37:
    case 82:
        return code == 14;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Hex and status texts

bool parseHexText(const QString& text, QByteArray* out, QString* error)
{
    static const QRegularExpression separatorPattern(QStringLiteral("\\s|,|;"));
    static const QRegularExpression hexPrefixPattern(QStringLiteral("0[xX]"));
    static const QRegularExpression nonHexDigitPattern(QStringLiteral("[^0-9a-fA-F]"));

    const auto fail = [error](const QString& message) {
        if (error) {
            *error = message;
        }
        return false;
    };

    QString cleaned = text;
    cleaned.remove(separatorPattern);
    cleaned.remove(hexPrefixPattern);
    if (cleaned.isEmpty()) {
        return fail(QStringLiteral("请输入要发送的十六进制数据。"));
    }
    if (cleaned.size() % 2 != 0) {
        return fail(QStringLiteral("十六进制字符数量必须为偶数。"));
    }
    if (cleaned.contains(nonHexDigitPattern)) {
        return fail(QStringLiteral("包含非十六进制字符。"));
    }
    const QByteArray bytes = QByteArray::fromHex(cleaned.toLatin1());
    if (bytes.isEmpty()) {
        return fail(QStringLiteral("无法解析十六进制数据。"));
    }

    if (out) {
        *out = bytes;
    }
    if (error && !error->isEmpty()) {
        error->clear();
    }
    return true;
}

QString bytesToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString hartResponseStatusText(quint8 code)
{
    if (code == 0) {
        return QStringLiteral("成功 (0x00)");
    }
    const QString codeText = QStringLiteral("0x%1").arg(int(code), 2, 16, QLatin1Char('0')).toUpper();
    if (code & 0x80) {
        struct BitText
        {
            quint8 bit;
            const char* text;
        };
        static const BitText communicationErrors[] = {
            {0x40, "垂直奇偶校验错误"}, {0x20, "接收器溢出错误"},   {0x10, "帧格式错误"},
            {0x08, "纵向奇偶校验错误"}, {0x04, "通信失败"},         {0x02, "缓冲区溢出"},
        };
        QStringList texts;
        for (const BitText& entry : communicationErrors) {
            if (code & entry.bit) {
                texts << QString::fromUtf8(entry.text);
            }
        }
        if (texts.isEmpty()) {
            texts << QStringLiteral("未指明错误");
        }
        return QStringLiteral("通信错误：%1 (%2)").arg(texts.join(QStringLiteral("、")), codeText);
    }
    return QStringLiteral("非成功响应 %1").arg(codeText);
}

QString hartDeviceStatusText(quint8 status)
{
    if (status == 0) {
        return QStringLiteral("正常 (0x00)");
    }
    struct BitText
    {
        quint8 bit;
        const char* text;
    };
    static const BitText statusBits[] = {
        {0x80, "设备故障"},     {0x40, "组态已变更"},   {0x20, "冷启动"},
        {0x10, "有更多状态"},   {0x08, "回路电流固定"}, {0x04, "回路电流饱和"},
        {0x02, "非主变量超限"}, {0x01, "主变量超限"},
    };
    QStringList texts;
    for (const BitText& entry : statusBits) {
        if (status & entry.bit) {
            texts << QString::fromUtf8(entry.text);
        }
    }
    return QStringLiteral("%1 (0x%2)")
        .arg(texts.join(QStringLiteral("、")))
        .arg(int(status), 2, 16, QLatin1Char('0'))
        .toUpper();
}
