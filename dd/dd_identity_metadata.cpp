/*
 * Picks one compiled-file header to speak for the whole catalog and words its manufacturer and
 * device type for display. Both text functions start from that choice, so the summary and the
 * short name describe the same header. Codes that fit in 16 bits go to the HART tables; wider ones
 * are written as hexadecimal, since narrowing them would name some other maker or device.
 */
#include "dd_identity_metadata.h"

#include "hart_bytes.h"
#include "hart_common_tables.h"

#include <tuple>

namespace {

// The fallbacks write lower-case digits, unlike the table lookups.
QString manufacturerFallback(quint32 manufacturer)
{
    return QStringLiteral("厂商 0x%1").arg(lowerHexDigits(manufacturer, 6));
}

QString deviceFallback(quint32 deviceType)
{
    return QStringLiteral("设备 0x%1").arg(lowerHexDigits(deviceType, 4));
}

}  // namespace

DdBinaryHeader preferredDdIdentityHeader(const DdCatalog& catalog)
{
    DdBinaryHeader result;
    const QList<DdBinaryHeader> headers = catalog.binaryHeaders();
    for (const DdBinaryHeader& header : headers) {
        if (!header.valid)
            continue;
        // Tuples compare from left to right: device revision 5 with DD revision 1 beats device
        // revision 4 with DD revision 9.
        const auto key = std::make_tuple(header.deviceRevision, header.ddRevision, header.byte23);
        const auto best = std::make_tuple(result.deviceRevision, result.ddRevision, result.byte23);
        // The validity test lets the first valid header in even when its revisions are all zero;
        // the strict comparison keeps the earlier of equal ones.
        if (!result.valid || key > best)
            result = header;
    }
    return result;
}

QString ddCatalogIdentitySummary(const DdCatalog& catalog)
{
    const DdBinaryHeader header = preferredDdIdentityHeader(catalog);
    if (!header.valid)
        return QStringLiteral("DD 设备身份未解析");
    const quint32 manufacturer = header.manufacturerId;
    const quint32 deviceType = header.deviceType;
    const QString manufacturerPart = manufacturer > 0xFFFF
                                         ? manufacturerFallback(manufacturer)
                                         : HartCommonTables::manufacturerDisplay(quint16(manufacturer));
    // The OR is at most 0xFFFF exactly when both codes are. A wide manufacturer therefore sends
    // even a small device type to the fallback, because the table lookup needs the pair.
    const QString devicePart =
        (manufacturer | deviceType) <= 0xFFFF
            ? HartCommonTables::expandedDeviceTypeDisplay(quint16(manufacturer), quint16(deviceType))
            : deviceFallback(deviceType);
    return QStringLiteral("厂商：%1 · 设备：%2 · Device Rev %3 · DD Rev %4")
        .arg(manufacturerPart, devicePart, QString::number(header.deviceRevision),
             QString::number(header.ddRevision));
}

QString ddCatalogIdentityDisplayName(const DdCatalog& catalog)
{
    const DdBinaryHeader header = preferredDdIdentityHeader(catalog);
    if (!header.valid)
        return QString();
    const quint32 manufacturer = header.manufacturerId;
    const quint32 deviceType = header.deviceType;
    QString manufacturerName;
    QString typeName;
    // Codes too wide for the tables leave both names empty, which the checks below turn into the
    // hexadecimal fallbacks.
    if (manufacturer <= 0xFFFF && deviceType <= 0xFFFF) {
        manufacturerName = HartCommonTables::manufacturerName(quint16(manufacturer));
        typeName = HartCommonTables::expandedDeviceTypeName(quint16(manufacturer), quint16(deviceType));
    }
    // The table's wording for an unassigned maker counts as no name, so the code is shown instead.
    if (manufacturerName.isEmpty() || manufacturerName.startsWith(QStringLiteral("未分配")))
        manufacturerName = manufacturerFallback(manufacturer);
    if (typeName.isEmpty() || typeName == QStringLiteral("未知设备类型"))
        typeName = deviceFallback(deviceType);
    return QStringLiteral("%1 · %2").arg(manufacturerName, typeName);
}
