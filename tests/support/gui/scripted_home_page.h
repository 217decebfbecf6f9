#pragma once

// Stand-ins for the HART session page in tests of what runs on top of it (the operation
// controller, the settings pages). Header-only: for test executables that link the workspace
// library, where HomePage lives.
//
// ScriptedHomePage follows a script instead of a serial port: its session operations (virtual on
// HomePage) log their calls and answer as configured, and the test plays the session's side by
// emitting the page's relay signals itself (with the frames of hart_test_frames.h):
//
//     ScriptedHomePage page;
//     ... the code under test sends a command: page.calls == {"send(15,,读取仪表配置,-1,0)"}
//     emit page.hartTransactionCompleted(100, hartTestResponse(15, data));
//
// CountingHomePage is a real page that counts the exclusive leases taken and given back.

#include "hart_command.h"
#include "hart_device_identity.h"
#include "hart_frame.h"
#include "home_page.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A valid identity of the device at long address A6 06 12 34 56 (HART 7 unless changed).
inline HartOnlineDeviceIdentity scriptedDeviceIdentity(quint32 deviceId = 0x123456)
{
    HartOnlineDeviceIdentity identity;
    identity.valid = true;
    identity.hasManufacturer = true;
    identity.manufacturerId = 0x26;
    identity.expandedDeviceType = 0x2606;
    identity.universalRevision = 7;
    identity.deviceId = deviceId;
    identity.uniqueAddress = QByteArray::fromHex("A606123456");
    return identity;
}

// The built-in definition of a command number; a default definition (number -1) when none.
inline HartCommandDefinition builtInCommand(int number)
{
    const QList<HartCommandDefinition> builtIns = HartCommandRepository::builtInCommands();
    const HartCommandDefinition* found = findHartCommand(builtIns, number);
    return found ? *found : HartCommandDefinition();
}

// A page whose session operations follow a script and log their calls.
class ScriptedHomePage : public HomePage
{
public:
    HartOnlineDeviceIdentity identity = scriptedDeviceIdentity();
    quint64 leaseResult = 7;
    QString leaseError;
    bool sendResult = true;
    QString sendError;
    quint64 nextTransaction = 100;
    QStringList calls;
    std::function<void()> onAcquire;
    std::function<void()> onSend;
    // The frame handed back for a submitted request: FF FF, or, when set, the frame that
    // `frameBuilder` returns for the command and its data.
    std::function<QByteArray(int command, const QByteArray& payload)> frameBuilder;
    // What was submitted, in order: the data of every accepted request.
    QList<QByteArray> payloads;

    HartOnlineDeviceIdentity onlineDeviceIdentity() const override { return identity; }

    bool sendPageCommand(int command, const QByteArray& payload, const QString& label, QByteArray* frameOut,
                         QString* error, quint64* transactionIdOut, int timeoutMs, quint64 leaseId) override
    {
        calls << QStringLiteral("send(%1,%2,%3,%4,%5)")
                     .arg(command)
                     .arg(QString::fromLatin1(payload.toHex()), label)
                     .arg(timeoutMs)
                     .arg(leaseId);
        const bool result = sendResult;
        const quint64 transaction = result ? nextTransaction++ : 0;
        if (result)
            payloads << payload;
        if (frameOut)
            *frameOut = frameBuilder ? frameBuilder(command, payload) : QByteArray::fromHex("FFFF");
        if (transactionIdOut)
            *transactionIdOut = transaction;
        if (error)
            *error = result ? QString() : sendError;
        if (onSend)
            onSend(); // may delete this page: nothing of it is touched afterwards
        return result;
    }

    bool cancelPageCommand(quint64 transactionId, const QString& reason) override
    {
        calls << QStringLiteral("cancel(%1,%2)").arg(transactionId).arg(reason);
        return true;
    }

    quint64 acquireCommunicationLease(const QString& label, QString* error) override
    {
        calls << QStringLiteral("acquire(%1)").arg(label);
        if (error)
            *error = leaseError;
        const quint64 result = leaseResult;
        if (onAcquire)
            onAcquire();
        return result;
    }

    bool releaseCommunicationLease(quint64 leaseId) override
    {
        calls << QStringLiteral("release(%1)").arg(leaseId);
        return true;
    }

    void changeIdentity()
    {
        identity = scriptedDeviceIdentity(0x654321);
        emit onlineDeviceIdentityChanged(identity);
    }

    // The transaction identifier the next accepted request gets.
    quint64 lastTransaction() const { return nextTransaction - 1; }
};

// A real page that counts its lease operations.
class CountingHomePage : public HomePage
{
public:
    QList<quint64> acquired;
    QList<quint64> released;

    quint64 acquireCommunicationLease(const QString& label, QString* error) override
    {
        const quint64 lease = HomePage::acquireCommunicationLease(label, error);
        acquired << lease;
        return lease;
    }

    bool releaseCommunicationLease(quint64 leaseId) override
    {
        const bool result = HomePage::releaseCommunicationLease(leaseId);
        if (result)
            released << leaseId;
        return result;
    }
};
