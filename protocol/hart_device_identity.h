#pragma once

#include "hart_frame.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The identity of the connected field device, read from its answer to command 0.
struct HartOnlineDeviceIdentity
{
    bool valid = false;
    bool hasManufacturer = false;
    bool manufacturerFromCommand0 = false;  // taken from the 16-bit manufacturer field (payload bytes 17-18)
    quint16 manufacturerId = 0;
    quint16 expandedDeviceType = 0;
    quint8 universalRevision = 0;
    quint8 deviceRevision = 0;
    quint8 softwareRevision = 0;
    quint8 hardwareRevision = 0;
    quint8 physicalSignalingCode = 0;
    quint8 flags = 0;
    quint32 deviceId = 0;                   // 24 bits
    QByteArray uniqueAddress;               // 5 bytes, master bit set, burst bit clear

    // Valid, with a manufacturer, a non-zero expanded device type and a 5-byte unique address.
    bool matchable() const;
    QString summaryText() const;
};

bool operator==(const HartOnlineDeviceIdentity& left, const HartOnlineDeviceIdentity& right);
bool operator!=(const HartOnlineDeviceIdentity& left, const HartOnlineDeviceIdentity& right);

Q_DECLARE_METATYPE(HartOnlineDeviceIdentity)

// The identity one DD revision claims in its compiled-file header.
struct HartDeviceDescriptionIdentity
{
    bool valid = false;
    quint32 manufacturerId = 0;  // up to 24 bits
    quint32 deviceType = 0;
    quint8 deviceRevision = 0;
    quint8 ddRevision = 0;
    quint8 byte23 = 0;
    quint8 byte24 = 0;
    QString revisionKey;         // "05/03": device revision / DD revision, carried through

    QString summaryText() const;
};

// Verdict of comparing an online identity with a DD identity: status 0 not comparable (browse
// only), 1 match (the DD revision may execute), 2 mismatch.
struct HartDeviceDescriptionMatch
{
    int status = 0;
    QString message;
};

// The identity in a command-0 answer, or an invalid identity with a message.
HartOnlineDeviceIdentity parseHartCommand0Identity(const HartFrame& frame, QString* error);

HartDeviceDescriptionMatch matchHartDeviceDescription(const HartOnlineDeviceIdentity& online,
                                                      const HartDeviceDescriptionIdentity& dd);

// Among the candidates that match the online identity, the one with the greatest
// (ddRevision, byte23, byte24), the earliest on ties; an invalid identity when none matches.
HartDeviceDescriptionIdentity selectHartDeviceDescriptionForExecution(
    const HartOnlineDeviceIdentity& online, const QList<HartDeviceDescriptionIdentity>& candidates);
