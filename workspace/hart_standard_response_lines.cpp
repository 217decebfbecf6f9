// The built-in decoded lines of the standard universal and common-practice command responses:
// for each command the payload lengths it accepts, where each field lies, how it is encoded and
// which Common Tables lookup names it.

#include "hart_frame_formatter.h"

#include "hart_bytes.h"
#include "hart_common_tables.h"
#include "hart_value_codec.h"

#include <cmath>

namespace {

// Index 0 to 3 follows the order of the dynamic variables. Codes 246 to 249, the slots of command
// 3 and the bytes of command 8 all index into it, so the order must not change and each index must
// be bounded first.
const char* const kDynamicVariableNames[] = {"PV", "SV", "TV", "QV"};

// The big-endian IEEE-754 single at `offset`, with the unit behind it when there is one.
QString floatText(const QByteArray& data, int offset, const QString& unit)
{
    // `inside` reports whether the four bytes lie within the payload. A value outside it and a NaN
    // or infinity give the same text, without a unit.
    bool inside = false;
    const float value = floatFromBE(data, offset, &inside);
    if (!inside || !std::isfinite(value))
        return QStringLiteral("NaN/无效");
    // Eight significant digits hide the noise of widening a single to a double: 0.1f prints as
    // 0.1, not 0.10000000149.
    const QString number = QString::number(double(value), 'g', 8);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

// Names a device variable code. Codes 246 to 249 map to PV, SV, TV and QV, so 247 gives index 1,
// SV. With `legacyMapping`, codes 0 to 3 also mention the dynamic variable they may stand for on
// older devices; command 9 asks for that, command 33 does not.
QString deviceVariableDisplayName(int code, bool legacyMapping)
{
    if (code >= 246 && code <= 249)
        return QStringLiteral("%1（标准动态变量码 %2）")
            .arg(QLatin1String(kDynamicVariableNames[code - 246]), QString::number(code));
    if (legacyMapping && code >= 0 && code <= 3)
        return QStringLiteral("设备变量 %1（无设备变量表的旧设备可兼容映射为 %2）")
            .arg(QString::number(code), QLatin1String(kDynamicVariableNames[code]));
    return QStringLiteral("设备变量 %1").arg(code);
}

// One byte in decimal; the caller has checked the length.
QString byteText(const QByteArray& p, int i)
{
    return QString::number(byteAt(p, i));
}

// Reads the float at offset 0 without a unit code, because these responses carry none for the
// analog output; the text names both possible units instead. The caller must have checked for four
// bytes.
QString analogOutputLine(const QString& caption, const QByteArray& p)
{
    return QStringLiteral("%1：%2（电流模式单位 mA；电压模式单位 V DC）").arg(caption, floatText(p, 0, QString()));
}

// Expects at least 12 bytes, checked by the caller, which reach to the end of the device ID.
// Everything behind that is optional, and each later line appears only when its last byte is
// present.
QList<QString> identityLines(const QByteArray& p)
{
    const int n = int(p.size());
    QList<QString> lines;
    // The expanded type can be looked up only together with the manufacturer code in bytes 17 and
    // 18, hence the 19-byte condition. A shorter response shows the type as plain hex.
    const quint32 type = be16(p, 1);
    if (n >= 19)
        lines << QStringLiteral("扩展设备类型：%1")
                     .arg(HartCommonTables::expandedDeviceTypeDisplay(quint16(be16(p, 17)), quint16(type)));
    else
        lines << QStringLiteral("扩展设备类型：0x%1").arg(hexDigits(type, 4)).toUpper();
    lines << QStringLiteral("最少请求前导符：%1").arg(byteAt(p, 3));
    lines << QStringLiteral("HART 修订：%1；设备修订：%2；软件修订：%3")
                 .arg(byteText(p, 4), byteText(p, 5), byteText(p, 6));
    // Byte 7 holds two fields: the low three bits are the signaling code, the high five the
    // hardware revision. 0x29 gives signaling 1 and revision 5.
    const int signaling = byteAt(p, 7) & 7;
    lines << QStringLiteral("硬件修订：%1；物理信号类型：%2（码 %3）")
                 .arg(QString::number(byteAt(p, 7) >> 3), HartCommonTables::commonTableValue(QStringLiteral("10"), signaling),
                      QString::number(signaling));
    lines << QStringLiteral("设备标志：0x%1（%2）")
                 .arg(hexDigits(byteAt(p, 8), 2), HartCommonTables::commonTableFlags(QStringLiteral("11"), byteAt(p, 8)));
    lines << QStringLiteral("设备 ID：0x%1").arg(hexDigits(be24(p, 9), 6)).toUpper();
    if (n >= 13)
        lines << QStringLiteral("响应前导符数：%1").arg(byteAt(p, 12));
    if (n >= 14)
        lines << QStringLiteral("最后设备变量码：%1").arg(byteAt(p, 13));
    // A two-byte field needs both bytes: the counter at 14 and 15 requires 16 bytes, just as the
    // distributor at 19 and 20 requires 21.
    if (n >= 16)
        lines << QStringLiteral("组态变更计数器：%1").arg(be16(p, 14));
    if (n >= 17) {
        QString flags = HartCommonTables::commonTableFlags(QStringLiteral("17"), byteAt(p, 16));
        // Without this text a byte with no named flag set would leave empty parentheses.
        if (flags.isEmpty())
            flags = QStringLiteral("无已置位的标准状态");
        lines << QStringLiteral("扩展现场设备状态：0x%1（%2）").arg(hexDigits(byteAt(p, 16), 2), flags).toUpper();
    }
    if (n >= 19)
        lines << QStringLiteral("制造商：%1").arg(HartCommonTables::manufacturerDisplay(quint16(be16(p, 17))));
    if (n >= 21)
        lines << QStringLiteral("私有标签分销商：0x%1").arg(hexDigits(be16(p, 19), 4)).toUpper();
    if (n >= 22)
        lines << QStringLiteral("设备 Profile：%1（码 %2）")
                     .arg(HartCommonTables::commonTableValue(QStringLiteral("57"), byteAt(p, 21)), byteText(p, 21));
    return lines;
}

// The payload is one status byte, then eight bytes per slot, then a four-byte time stamp, so its
// length is 5 + 8 × slots. The caller has verified that; 21 bytes give two slots.
QList<QString> deviceVariablesWithStatusLines(const QByteArray& p)
{
    const int slotCount = int((p.size() - 5) / 8);
    QList<QString> lines;
    lines << QStringLiteral("扩展设备状态：0x%1").arg(hexDigits(byteAt(p, 0), 2)).toUpper();
    for (int i = 0; i < slotCount; ++i) {
        // Within a slot: variable code, classification, unit code, four bytes of float, status.
        // Slot 0 starts at offset 1, slot 1 at offset 9.
        const int o = 1 + 8 * i;
        lines << QStringLiteral("%1：%2；分类=%3；状态=0x%4")
                     .arg(deviceVariableDisplayName(byteAt(p, o), true), floatText(p, o + 3, HartFrameFormatter::unitText(byteAt(p, o + 2))),
                          HartCommonTables::deviceVariableClassificationValue(byteAt(p, o + 1)),
                          hexDigits(byteAt(p, o + 7), 2))
                     .toUpper();
    }
    // The time stamp follows the last slot directly, so its place moves with the slot count:
    // offset 9 for one slot, 17 for two.
    const quint32 stamp = be32(p, 1 + 8 * slotCount);
    // One count is 1/32 ms, so 32000 counts make a second and a raw value of 64000 shows as 2 s.
    lines << QStringLiteral("时间戳：%1 s（raw=%2，1/32 ms）")
                 .arg(QString::number(stamp / 32000.0, 'g', 10), QString::number(stamp));
    return lines;
}

// The first line dumps the whole payload, so that bytes 0 to 5 and those from 14 on, which get no
// line of their own, remain visible.
QList<QString> additionalStatusLines(const QByteArray& p)
{
    // These names are not ASCII and must be read with fromUtf8; QLatin1String, which serves for
    // the PV to QV names, would garble them.
    static const char* const statusByteNames[] = {"标准状态 0", "标准状态 1",   "模拟通道饱和",
                                                  "标准状态 2", "标准状态 3", "模拟通道固定"};
    const int n = int(p.size());
    QList<QString> lines;
    lines << QStringLiteral("附加设备状态：%1").arg(bytesToHex(p));
    if (n >= 7)
        lines << QStringLiteral("扩展设备状态：0x%1").arg(hexDigits(byteAt(p, 6), 2)).toUpper();
    if (n >= 8)
        lines << QStringLiteral("设备工作模式：0x%1").arg(hexDigits(byteAt(p, 7), 2)).toUpper();
    // Byte 8 takes name 0 and byte 13 name 5. The limit of 14 keeps longer payloads from indexing
    // past the six names.
    for (int i = 8; i < qMin(n, 14); ++i)
        lines << QStringLiteral("%1：0x%2")
                     .arg(QString::fromUtf8(statusByteNames[i - 8]), hexDigits(byteAt(p, i), 2))
                     .toUpper();
    return lines;
}

// Needs 23 bytes: variable code, trim code, unit code and five floats of four bytes each.
QList<QString> trimGuidelineLines(const QByteArray& p)
{
    const quint8 trimCode = byteAt(p, 1);
    QString trim = HartCommonTables::commonTableValue(QStringLiteral("22"), trimCode);
    // The built-in texts step in only when the table has no text for the code.
    if (trim.isEmpty()) {
        switch (trimCode) {
        case 0: trim = QStringLiteral("不支持"); break;
        case 1: trim = QStringLiteral("仅低点"); break;
        case 2: trim = QStringLiteral("仅高点"); break;
        case 3: trim = QStringLiteral("低点和高点"); break;
        default: trim = QStringLiteral("未定义"); break;
        }
    }
    const QString u = HartFrameFormatter::unitText(byteAt(p, 2));
    return {QStringLiteral("设备变量码：%1；Trim 支持：%2（码 %3）").arg(byteText(p, 0), trim, byteText(p, 1)),
            QStringLiteral("低点范围：%1 … %2").arg(floatText(p, 3, u), floatText(p, 7, u)),
            QStringLiteral("高点范围：%1 … %2；最小差值：%3").arg(floatText(p, 11, u), floatText(p, 15, u), floatText(p, 19, u))};
}

// Turns a payload into lines, or into an empty list when the length does not fit or the command is
// unknown. The length check of each case is what entitles it to its fixed offsets, so a new field
// needs a larger minimum. Most cases ignore surplus bytes, while 3, 9 and 33 insist on whole
// groups.
QList<QString> standardResponseLinesImpl(int command, const QByteArray& p)
{
    const int n = int(p.size());
    switch (command) {
    case 0:
    case 11:
    case 21:
        if (n < 12)
            return {};
        return identityLines(p);

    case 1:
        if (n < 5)
            return {};
        return {QStringLiteral("PV：%1").arg(floatText(p, 1, HartFrameFormatter::unitText(byteAt(p, 0))))};

    case 2:
        if (n < 8)
            return {};
        return {analogOutputLine(QStringLiteral("模拟输出"), p),
                QStringLiteral("量程百分比：%1").arg(floatText(p, 4, QStringLiteral("%")))};

    case 3: {
        // Four bytes of analog output are followed by one to four groups of unit code and float,
        // five bytes each. Any other length would end inside a group or run past the four names.
        if (n != 9 && n != 14 && n != 19 && n != 24)
            return {};
        QList<QString> lines{analogOutputLine(QStringLiteral("模拟输出"), p)};
        // With 14 bytes the loop runs twice, reading PV at offset 4 and SV at offset 9.
        for (int j = 0; j < (n - 4) / 5; ++j) {
            const int o = 4 + 5 * j;
            lines << QStringLiteral("%1：%2").arg(QLatin1String(kDynamicVariableNames[j]),
                                                 floatText(p, o + 1, HartFrameFormatter::unitText(byteAt(p, o))));
        }
        return lines;
    }

    case 6:
    case 7:
        if (n < 2)
            return {};
        return {QStringLiteral("轮询地址：%1").arg(byteAt(p, 0)),
                QStringLiteral("回路电流模式：%1（码 %2 / 0x%3）")
                    .arg(HartCommonTables::loopCurrentMode(byteAt(p, 1)), byteText(p, 1), hexDigits(byteAt(p, 1), 2))
                    .toUpper()};

    case 8: {
        if (n < 4)
            return {};
        QList<QString> lines;
        for (int j = 0; j < 4; ++j)
            lines << QStringLiteral("%1 分类：%2").arg(QLatin1String(kDynamicVariableNames[j]),
                                                      HartCommonTables::deviceVariableClassificationValue(byteAt(p, j)));
        return lines;
    }

    case 9:
        // One to eight slots fit in 13 to 69 bytes. The remainder test alone would also accept 5
        // bytes, a response without any slot.
        if (n < 13 || n > 69 || (n - 5) % 8 != 0)
            return {};
        return deviceVariablesWithStatusLines(p);

    case 12:
    case 17:
        if (n < 1)
            return {};
        // Packed ASCII stores four characters in three bytes, so the 24-byte limit corresponds to
        // 32 characters.
        return {QStringLiteral("Message：\"%1\"").arg(decodePackedAscii(p, 0, qMin(n, 24)))};

    case 13:
    case 18:
        if (n < 21)
            return {};
        // Six packed bytes of tag, twelve of descriptor, then day, month and year counted from
        // 1900. Date bytes 5, 3, 124 print as 2024-03-05.
        return {QStringLiteral("Tag：%1").arg(decodePackedAscii(p, 0, 6)),
                QStringLiteral("Descriptor：%1").arg(decodePackedAscii(p, 6, 12)),
                QStringLiteral("Date：%1-%2-%3")
                    .arg(1900 + byteAt(p, 20), 4, 10, QLatin1Char('0'))
                    .arg(byteAt(p, 19), 2, 10, QLatin1Char('0'))
                    .arg(byteAt(p, 18), 2, 10, QLatin1Char('0'))};

    case 14: {
        if (n < 16)
            return {};
        // The unit code at byte 3 applies to all three floats behind it, while the serial number
        // occupies bytes 0 to 2.
        const QString u = HartFrameFormatter::unitText(byteAt(p, 3));
        const quint32 serial = be24(p, 0);
        return {QStringLiteral("PV 换能器序列号：%1（0x%2）").arg(QString::number(serial), hexDigits(serial, 6)).toUpper(),
                QStringLiteral("传感器上限：%1").arg(floatText(p, 4, u)),
                QStringLiteral("传感器下限：%1").arg(floatText(p, 8, u)),
                QStringLiteral("最小量程：%1").arg(floatText(p, 12, u))};
    }

    case 15: {
        if (n < 18)
            return {};
        // The unit code at byte 2 covers the two range limits only; the damping at byte 11 is in
        // seconds.
        const QString u = HartFrameFormatter::unitText(byteAt(p, 2));
        return {QStringLiteral("报警：%1（码 %2）；传递函数：%3（码 %4）")
                    .arg(HartCommonTables::commonTableValue(QStringLiteral("6"), byteAt(p, 0)), byteText(p, 0),
                         HartCommonTables::commonTableValue(QStringLiteral("3"), byteAt(p, 1)), byteText(p, 1)),
                QStringLiteral("量程上限：%1").arg(floatText(p, 3, u)),
                QStringLiteral("量程下限：%1").arg(floatText(p, 7, u)),
                QStringLiteral("阻尼：%1").arg(floatText(p, 11, QStringLiteral("s"))),
                QStringLiteral("写保护：%1（码 %2）；保留码：%3；PV 模拟通道标志：0x%4")
                    .arg(HartCommonTables::commonTableValue(QStringLiteral("7"), byteAt(p, 15)), byteText(p, 15),
                         byteText(p, 16), hexDigits(byteAt(p, 17), 2))};
    }

    case 16:
    case 19: {
        if (n < 3)
            return {};
        const quint32 number = be24(p, 0);
        return {QStringLiteral("最终装配号：%1（0x%2）").arg(QString::number(number), hexDigits(number, 6)).toUpper()};
    }

    case 20:
    case 22: {
        if (n < 1)
            return {};
        // At most 32 bytes belong to the tag, and the first NUL ends it, so padding and whatever
        // follows it are not shown.
        QByteArray tag = p.left(qMin(n, 32));
        const int zero = int(tag.indexOf('\0'));
        if (zero >= 0)
            tag.truncate(zero);
        return {QStringLiteral("Long Tag：%1").arg(QString::fromLatin1(tag))};
    }

    case 33: {
        // One to four groups of six bytes: variable code, unit code, float. Unlike command 9 there
        // is no classification, status or time stamp.
        if (n != 6 && n != 12 && n != 18 && n != 24)
            return {};
        QList<QString> lines;
        for (int o = 0; o < n; o += 6)
            lines << QStringLiteral("%1：%2").arg(deviceVariableDisplayName(byteAt(p, o), false),
                                                 floatText(p, o + 2, HartFrameFormatter::unitText(byteAt(p, o + 1))));
        return lines;
    }

    case 34:
        if (n < 4)
            return {};
        return {QStringLiteral("实际 PV 阻尼：%1").arg(floatText(p, 0, QStringLiteral("s")))};

    case 35: {
        if (n < 9)
            return {};
        const QString u = HartFrameFormatter::unitText(byteAt(p, 0));
        return {QStringLiteral("PV 量程上限：%1").arg(floatText(p, 1, u)),
                QStringLiteral("PV 量程下限：%1").arg(floatText(p, 5, u))};
    }

    case 38:
        if (n < 2)
            return {};
        return {QStringLiteral("组态变更计数器：%1").arg(be16(p, 0))};

    case 40:
    case 45:
    case 46:
        if (n < 4)
            return {};
        return {analogOutputLine(QStringLiteral("实际模拟输出"), p)};

    case 44:
        if (n < 1)
            return {};
        // The unit is the subject of this response, so it is looked up directly: unitText would
        // return an empty text for code 250.
        return {QStringLiteral("PV 单位：%1（码 %2）")
                    .arg(HartCommonTables::engineeringUnitDisplay(byteAt(p, 0), -1), byteText(p, 0))};

    case 47:
        if (n < 1)
            return {};
        return {QStringLiteral("PV 传递函数：%1（码 %2）")
                    .arg(HartCommonTables::commonTableValue(QStringLiteral("3"), byteAt(p, 0)), byteText(p, 0))};

    case 48:
        if (n < 1)
            return {};
        return additionalStatusLines(p);

    case 50:
        if (n < 4)
            return {};
        return {QStringLiteral("PV/SV/TV/QV 设备变量码：%1 / %2 / %3 / %4")
                    .arg(byteText(p, 0), byteText(p, 1), byteText(p, 2), byteText(p, 3))};

    case 81:
        if (n < 23)
            return {};
        return trimGuidelineLines(p);

    case 82:
        if (n < 7)
            return {};
        return {QStringLiteral("设备变量码：%1；Trim Point：%2（码 %3）；单位：%4（码 %5）")
                    .arg(byteText(p, 0), HartCommonTables::commonTableValue(QStringLiteral("22"), byteAt(p, 1)),
                         byteText(p, 1), HartCommonTables::engineeringUnitDisplay(byteAt(p, 2), -1), byteText(p, 2)),
                QStringLiteral("仪表采用的校正值：%1").arg(floatText(p, 3, HartFrameFormatter::unitText(byteAt(p, 2))))};

    case 105: {
        if (n < 1)
            return {};
        // Stays -1, and is printed as such, when the response has only the status byte.
        int burstCommand = -1;
        // A 31 in byte 1 means that the real command number is the 16-bit value in bytes 12 and
        // 13. If the payload is too short for that, 31 itself is shown.
        if (n >= 2)
            burstCommand = (n >= 14 && byteAt(p, 1) == 31) ? int(be16(p, 12)) : int(byteAt(p, 1));
        return {QStringLiteral("Burst 状态码：%1；命令：CMD %2").arg(byteText(p, 0), QString::number(burstCommand))};
    }

    case 108:
        if (n < 1)
            return {};
        // Three or more bytes start with a 16-bit command number, so 02 0C reads as 524. With one
        // or two bytes only the first is used.
        return {QStringLiteral("Burst 命令：CMD %1").arg(n >= 3 ? be16(p, 0) : quint32(byteAt(p, 0)))};

    case 109:
        if (n < 1)
            return {};
        // A response without the second byte is shown as message 0.
        return {QStringLiteral("Burst 控制：%1（码 %2）；消息号：%3")
                    .arg(HartCommonTables::commonTableValue(QStringLiteral("9"), byteAt(p, 0)), byteText(p, 0),
                         n >= 2 ? byteText(p, 1) : QStringLiteral("0"))};

    default:
        // Command 43 and every command outside the standard set have no lines.
        return {};
    }
}

} // namespace

// All offsets count from the first byte of `responseData`, so it must begin with the command's own
// first data byte.
QList<QString> HartFrameFormatter::standardResponseLines(int command, const QByteArray& responseData)
{
    return standardResponseLinesImpl(command, responseData);
}

// Code 250 yields an empty text, which makes floatText print the bare number. A code without a
// symbol still stays recognisable, for example as "unit 200".
QString HartFrameFormatter::unitText(quint8 unitCode)
{
    if (unitCode == 250)
        return QString();
    const QString symbol = HartCommonTables::engineeringUnitSymbol(unitCode, -1);
    if (!symbol.isEmpty())
        return symbol;
    return QStringLiteral("unit %1").arg(unitCode);
}
