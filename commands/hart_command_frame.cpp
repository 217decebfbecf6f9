/*
 * Turns a command number and its request data into the bytes of a HART request frame from a
 * primary master. buildHartCommandFrame first settles the data, then checks its length through
 * requestLengthRequirement, picks the command byte and the address form, and last puts preambles,
 * body and check byte together. Any failed step goes through refuse, so the caller gets either a
 * whole frame or an error text with an empty result.
 */
#include "hart_command_internal.h"

#include <QtGlobal>

namespace {

constexpr char preambleByte = '\xFF';
// The two delimiters differ only in the top bit, which tells the receiver whether a one-byte or a
// five-byte address follows.
constexpr quint8 shortFrameDelimiter = 0x02;
constexpr quint8 longFrameDelimiter = 0x82;
constexpr quint8 primaryMasterBit = 0x80;
// Command byte that announces a 16-bit command number in the first two data bytes.
constexpr int extendedCommandByte = 31;
constexpr int uniqueAddressBytes = 5;

// The error pointer may be null; the refusal then shows only in the default-constructed frame.
HartBuiltFrame refuse(QString* error, const QString& message)
{
    if (error) {
        *error = message;
    }
    return HartBuiltFrame();
}

QString exactLength(int bytes)
{
    return QStringLiteral("必须为 %1 字节").arg(bytes);
}

} // namespace

// The text has no command number and no full stop, because the frame builder sets it into a longer
// sentence. Where a command has an older and a current format, both lengths pass: command 6 takes
// 1 or 2 bytes, command 108 takes 1 or 3 but not 2.
QString requestLengthRequirement(int commandNumber, int length)
{
    switch (commandNumber) {
    case 0: case 1: case 2: case 3: case 7: case 8: case 12: case 13: case 14: case 15: case 16: case 20:
    case 43: case 50:
        return length == 0 ? QString() : exactLength(0);
    case 44: case 47: case 81:
        return length == 1 ? QString() : exactLength(1);
    case 19:
        return length == 3 ? QString() : exactLength(3);
    case 34: case 40: case 45: case 46:
        return length == 4 ? QString() : exactLength(4);
    case 11:
        return length == 6 ? QString() : exactLength(6);
    case 82:
        return length == 7 ? QString() : exactLength(7);
    case 35:
        return length == 9 ? QString() : exactLength(9);
    case 18:
        return length == 21 ? QString() : exactLength(21);
    case 17:
        return length == 24 ? QString() : exactLength(24);
    case 21: case 22:
        return length == 32 ? QString() : exactLength(32);
    case 6:
        return (length == 1 || length == 2) ? QString()
                                             : QStringLiteral("必须为 1 字节（旧版）或 2 字节（当前格式）");
    case 9:
        return (length >= 1 && length <= 8) ? QString() : QStringLiteral("必须为 1-8 个设备变量码");
    case 33:
        return (length >= 1 && length <= 4) ? QString() : QStringLiteral("必须为 1-4 个设备变量码");
    case 38:
        return (length == 0 || length == 2)
                   ? QString()
                   : QStringLiteral("必须为空（HART 6 兼容）或为 2 字节组态变更计数器");
    case 48:
        return (length == 0 || (length >= 9 && length <= 25))
                   ? QString()
                   : QStringLiteral("必须为空，或为上次 CMD 48 返回的完整 9-25 字节状态数据");
    case 105:
        return (length == 0 || length == 1) ? QString()
                                            : QStringLiteral("必须为空（Burst Message 0 兼容格式）或 1 字节消息号");
    case 108:
        return (length == 1 || length == 3) ? QString() : QStringLiteral("必须为 1 字节兼容格式或 3 字节当前格式");
    case 109:
        return (length == 1 || length == 2) ? QString() : QStringLiteral("必须为 1 字节兼容格式或 2 字节当前格式");
    // Numbers without a rule, such as device-specific commands, pass here with any length and meet
    // only the general data limit.
    default:
        return QString();
    }
}

HartBuiltFrame buildHartCommandFrame(const HartDeviceProfile& profile, int commandNumber,
                                     const QByteArray& payload, QString* error)
{
    if (error) {
        *error = QString();
    }
    if (commandNumber < 0) {
        return refuse(error, QStringLiteral("当前命令没有可发送的 HART CMD 编号。"));
    }

    QByteArray data = payload;
    // An empty payload for command 38 is filled with the known change counter. A counter that is
    // negative or does not fit two bytes is left out, and the command then goes out empty, which
    // the length rule also accepts.
    if (commandNumber == 38 && data.isEmpty() && profile.configurationChangeCounter >= 0
        && profile.configurationChangeCounter <= 0xFFFF) {
        data = unsignedToBE(quint64(profile.configurationChangeCounter), 2);
    }

    // Runs after the counter is filled in and before an extended number is prefixed, so it judges
    // the command's own data. The clamp keeps a huge size from wrapping in the cast to int.
    const QString requirement = requestLengthRequirement(commandNumber, int(qMin<qsizetype>(data.size(), 1 << 30)));
    if (!requirement.isEmpty()) {
        return refuse(error, QStringLiteral("CMD %1 请求数据长度为 %2 字节，%3。")
                                 .arg(QString::number(commandNumber), QString::number(data.size()), requirement));
    }

    quint8 commandByte = 0;
    if (commandNumber <= 0xFF) {
        commandByte = quint8(commandNumber);
    } else if (commandNumber <= 0xFFFF) {
        commandByte = quint8(extendedCommandByte);
        // Numbers from 256 to 65535 travel in the data: 768 is sent as command byte 31 with the
        // number in two bytes ahead of the payload.
        data = unsignedToBE(quint64(commandNumber), 2) + payload;
    } else {
        return refuse(error, QStringLiteral("HART 扩展命令号超出 16 位范围。"));
    }

    // Counts the two bytes of an extended number too, which leaves 253 for its payload. The limit
    // also ensures that the size fits the one-byte count field.
    if (data.size() > hartMaxRequestDataBytes) {
        return refuse(error, QStringLiteral("HART 请求载荷不能超过 255 字节。"));
    }

    const bool uniqueAddressKnown = profile.longAddress.size() == uniqueAddressBytes;
    bool longFrame = false;
    if (profile.addressMode == HartAddressMode::LongAddress) {
        if (!uniqueAddressKnown) {
            return refuse(error, QStringLiteral("长地址需要 5 字节，例如 80 01 23 45 67。"));
        }
        // Only command 0 outside long address mode keeps the short frame, since it is the command
        // that discovers the long address.
        longFrame = true;
    } else if (commandByte != 0) {
        if (!uniqueAddressKnown) {
            return refuse(error, QStringLiteral("CMD %1 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。")
                                     .arg(commandNumber));
        }
        longFrame = true;
    }

    QByteArray body;
    body.reserve(1 + uniqueAddressBytes + 2 + data.size());
    if (longFrame) {
        body.append(char(longFrameDelimiter));
        QByteArray address = profile.longAddress;
        // Clears the top two bits of the first address byte, then sets the master bit: C1 becomes
        // 81. This works on a copy, so the profile keeps its address.
        address[0] = char((quint8(address.at(0)) & 0x3F) | primaryMasterBit);
        body.append(address);
    } else {
        body.append(char(shortFrameDelimiter));
        body.append(char(primaryMasterBit | quint8(qBound(0, profile.pollingAddress, 63))));
    }
    body.append(char(commandByte));
    body.append(char(quint8(data.size())));
    body.append(data);

    // The check byte is the XOR of everything from the delimiter to the last data byte, without
    // preambles. Command 0 to polling address 0 has the body 02 80 00 00, which gives 82.
    quint8 check = 0;
    for (char byte : qAsConst(body)) {
        check ^= quint8(byte);
    }

    HartBuiltFrame frame;
    // The preamble count is held between 2 and 20, whatever the profile says.
    frame.bytes = QByteArray(qBound(2, profile.preambleCount, 20), preambleByte) + body + char(check);
    frame.checksum = check;
    return frame;
}
