/*
 * Turns a command 0 response into an online device identity and decides which DD revision may
 * execute against that device. The parser fills an identity from the payload, the matcher compares
 * it with one DD identity, and the selector runs the matcher over a list and keeps the highest
 * matching revision. No state is kept between calls. Failures travel in the results: an identity
 * with valid false, or a match whose status is not 1 and whose message gives the reason.
 */
#include "hart_device_identity.h"

#include "hart_bytes.h"

#include <QStringList>

#include <tuple>

namespace {

QString hexValue(quint32 value, int width)
{
    return QStringLiteral("0x%1").arg(hexDigits(value, width));
}

} // namespace

bool HartOnlineDeviceIdentity::matchable() const
{
    return valid && hasManufacturer && expandedDeviceType != 0 && uniqueAddress.size() == 5;
}

QString HartOnlineDeviceIdentity::summaryText() const
{
    if (!valid)
        return QStringLiteral("尚未取得有效 CMD 0 身份");
    // Without a manufacturer the id is still 0, so a placeholder is shown instead of a misleading
    // 0x0000.
    const QString manufacturer = hasManufacturer ? hexValue(manufacturerId, 4) : QStringLiteral("未知");
    return QStringLiteral("厂商 %1 · Expanded Device Type %2 · Device Rev %3 · Device ID %4")
        .arg(manufacturer, hexValue(expandedDeviceType, 4), QString::number(deviceRevision),
             hexValue(deviceId, 6));
}

bool operator==(const HartOnlineDeviceIdentity& left, const HartOnlineDeviceIdentity& right)
{
    // Every field counts, so two identities with the same manufacturer id still differ if it came
    // from different payload bytes.
    return left.valid == right.valid
        && left.hasManufacturer == right.hasManufacturer
        && left.manufacturerFromCommand0 == right.manufacturerFromCommand0
        && left.manufacturerId == right.manufacturerId
        && left.expandedDeviceType == right.expandedDeviceType
        && left.universalRevision == right.universalRevision
        && left.deviceRevision == right.deviceRevision
        && left.softwareRevision == right.softwareRevision
        && left.hardwareRevision == right.hardwareRevision
        && left.physicalSignalingCode == right.physicalSignalingCode
        && left.flags == right.flags
        && left.deviceId == right.deviceId
        && left.uniqueAddress == right.uniqueAddress;
}

bool operator!=(const HartOnlineDeviceIdentity& left, const HartOnlineDeviceIdentity& right)
{
    return !(left == right);
}

QString HartDeviceDescriptionIdentity::summaryText() const
{
    if (!valid)
        return QStringLiteral("DD 设备身份未识别");
    return QStringLiteral("DD 厂商 %1 · Device Type %2 · Device Rev %3 · DD Rev %4")
        .arg(hexValue(manufacturerId, 6), hexValue(deviceType, 4), QString::number(deviceRevision),
             QString::number(ddRevision));
}

HartOnlineDeviceIdentity parseHartCommand0Identity(const HartFrame& frame, QString* error)
{
    const HartOnlineDeviceIdentity refused;
    // Burst frames also set isResponse, so the frame type must be checked separately. The two data
    // bytes required are the status bytes that precede the payload.
    if (frame.frameType != 6 || !frame.isResponse || !frame.checksumValid || frame.command != 0
        || frame.data.size() < 2) {
        if (error)
            *error = QStringLiteral("不是有效的 HART CMD 0 ACK");
        return refused;
    }
    const quint8 code = byteAt(frame.data, 0);
    if (code != 0) {
        if (error)
            *error = QStringLiteral("CMD 0 返回%1").arg(hartResponseStatusText(code));
        return refused;
    }
    const QByteArray payload = hartFrameResponseData(frame);
    // Twelve bytes cover the last unconditional read, the 24-bit device id at offsets 9 to 11.
    if (payload.size() < 12 || byteAt(payload, 0) != 0xFE) {
        if (error)
            *error = QStringLiteral("CMD 0 身份数据不完整或 expansion code 无效");
        return refused;
    }

    HartOnlineDeviceIdentity identity;
    identity.expandedDeviceType = quint16(be16(payload, 1));
    identity.universalRevision = byteAt(payload, 4);
    identity.deviceRevision = byteAt(payload, 5);
    identity.softwareRevision = byteAt(payload, 6);
    // Byte 7 is shared: 0x0C gives hardware revision 1 (upper five bits) and signaling code 4
    // (lower three).
    identity.hardwareRevision = quint8(byteAt(payload, 7) >> 3);
    identity.physicalSignalingCode = quint8(byteAt(payload, 7) & 0x07);
    identity.flags = byteAt(payload, 8);
    identity.deviceId = be24(payload, 9);

    // The low six bits of the type's high byte are kept and bit 7 is set, so 0xE5 becomes 0xA5.
    // The type's low byte and the device id complete the five bytes.
    identity.uniqueAddress.append(char((byteAt(payload, 1) & 0x3F) | 0x80));
    identity.uniqueAddress.append(payload.mid(2, 1));
    identity.uniqueAddress.append(payload.mid(9, 3));

    if (payload.size() >= 19) {
        identity.manufacturerId = quint16(be16(payload, 17));
        identity.hasManufacturer = true;
        identity.manufacturerFromCommand0 = true;
    } else if (identity.universalRevision <= 6) {
        // Shorter payloads up to universal revision 6 take the manufacturer from the type's high
        // byte. A later revision with a short payload stays valid but has no manufacturer, so
        // matchable() rejects it.
        identity.manufacturerId = byteAt(payload, 1);
        identity.hasManufacturer = true;
        identity.manufacturerFromCommand0 = false;
    }

    identity.valid = true;
    if (error)
        error->clear();
    return identity;
}

HartDeviceDescriptionMatch matchHartDeviceDescription(const HartOnlineDeviceIdentity& online,
                                                      const HartDeviceDescriptionIdentity& dd)
{
    HartDeviceDescriptionMatch match;
    // Status stays 0 on each early return below; only a completed comparison sets 1 or 2.
    if (!online.valid) {
        match.message = QStringLiteral("尚未通过 CMD 0 建立在线设备身份，DD 仅可浏览");
        return match;
    }
    if (!online.matchable()) {
        match.message = QStringLiteral("CMD 0 身份缺少可验证的厂商或设备类型，DD 仅可浏览");
        return match;
    }
    if (!dd.valid) {
        match.message = QStringLiteral("DD 二进制头身份未识别，禁止执行 DD 命令");
        return match;
    }
    if (dd.manufacturerId > 0xFFFF || dd.deviceType > 0xFFFF) {
        match.message = QStringLiteral("DD 身份超出 CMD 0 可比较范围，禁止执行 DD 命令");
        return match;
    }

    // The OR is below 256 only when both ids fit in one byte. Then they are joined the way command
    // 0 reports them: 0x26 and 0x06 give 0x2606. Otherwise the DD type is compared as it is, for
    // example 0x0106.
    const quint32 expectedDeviceType = (dd.manufacturerId | dd.deviceType) < 256
        ? ((dd.manufacturerId << 8) | dd.deviceType)
        : dd.deviceType;

    QStringList differences;
    if (online.manufacturerId != dd.manufacturerId) {
        differences << QStringLiteral("厂商在线 %1 / DD %2")
                           .arg(hexValue(online.manufacturerId, 4), hexValue(dd.manufacturerId, 6));
    }
    if (online.expandedDeviceType != expectedDeviceType) {
        differences << QStringLiteral("Expanded Device Type 在线 %1 / DD %2")
                           .arg(hexValue(online.expandedDeviceType, 4), hexValue(expectedDeviceType, 4));
    }
    if (online.deviceRevision != dd.deviceRevision) {
        differences << QStringLiteral("Device Rev 在线 %1 / DD %2")
                           .arg(QString::number(online.deviceRevision), QString::number(dd.deviceRevision));
    }

    if (!differences.isEmpty()) {
        match.status = 2;
        match.message = QStringLiteral("在线设备与 DD 身份不匹配：%1；DD 仅可浏览")
                            .arg(differences.join(QStringLiteral("；")));
        return match;
    }
    match.status = 1;
    // The DD revision does not affect the verdict, since command 0 offers nothing to compare it
    // with.
    match.message = QStringLiteral("在线设备身份匹配；DD Rev %1 是描述文件修订，不由 CMD 0 报告")
                        .arg(QString::number(dd.ddRevision));
    return match;
}

HartDeviceDescriptionIdentity selectHartDeviceDescriptionForExecution(
    const HartOnlineDeviceIdentity& online, const QList<HartDeviceDescriptionIdentity>& candidates)
{
    HartDeviceDescriptionIdentity chosen;
    for (const HartDeviceDescriptionIdentity& candidate : candidates) {
        if (matchHartDeviceDescription(online, candidate).status != 1)
            continue;
        // The first match is taken unconditionally. Tuples compare left to right, so (3, 0, 0)
        // beats (2, 9, 9), and the strict comparison keeps the earlier candidate on a tie.
        if (!chosen.valid
            || std::make_tuple(candidate.ddRevision, candidate.byte23, candidate.byte24)
                > std::make_tuple(chosen.ddRevision, chosen.byte23, chosen.byte24)) {
            chosen = candidate;
        }
    }
    return chosen;
}
