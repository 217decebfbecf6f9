/*
 * Turns a device profile and its enum settings into Chinese display text, with the summary built
 * on the address text.
 */
#include "hart_command.h"

#include "hart_frame.h"

#include <QtGlobal>

QString hartCommandSourceText(HartCommandSource source)
{
    return source == HartCommandSource::BuiltIn ? QStringLiteral("基础") : QStringLiteral("DD");
}

QString hartAddressModeText(HartAddressMode mode)
{
    return mode == HartAddressMode::ShortAddress ? QStringLiteral("短地址") : QStringLiteral("长地址");
}

QString HartDeviceProfile::addressText() const
{
    // A stored 70 shows as 63 and -1 as 0; the field itself keeps its value.
    if (addressMode != HartAddressMode::LongAddress) {
        return QStringLiteral("轮询地址 %1").arg(qBound(0, pollingAddress, 63));
    }
    if (longAddress.isEmpty()) {
        return QStringLiteral("长地址未发现");
    }
    return QStringLiteral("长地址 %1").arg(bytesToHex(longAddress));
}

QString HartDeviceProfile::summaryText() const
{
    const QString port = portName.isEmpty() ? QStringLiteral("未选择端口") : portName;
    // The three texts go in through one arg() call, so a "%2" inside a port name is not taken for
    // a placeholder.
    return QStringLiteral("%1 | %2 | 前导符 %3")
        .arg(port, addressText(), QString::number(qBound(2, preambleCount, 20)));
}

void registerHartDeviceProfileMetaType()
{
    qRegisterMetaType<HartDeviceProfile>("HartDeviceProfile");
}
