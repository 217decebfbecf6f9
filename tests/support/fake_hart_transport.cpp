/*
 * Each write must pass the open check and then the refusal check before it is recorded.
 */
#include "fake_hart_transport.h"

FakeHartTransport::FakeHartTransport(QObject* parent)
    : HartTransport(parent)
{
}

bool FakeHartTransport::writeData(const QByteArray& data, QString* error)
{
    ++attempts;
    // A write on a closed link counts as an attempt but uses up no refusal.
    if (!open) {
        if (error)
            *error = QStringLiteral("串口未连接");
        return false;
    }
    if (refuseCount != 0) {
        // A count of 2 falls to 0 after two refusals; -1 stays put and keeps refusing.
        if (refuseCount > 0)
            --refuseCount;
        if (error)
            *error = refuseMessage;
        return false;
    }
    written.append(data);
    return true;
}

void FakeHartTransport::setOpen(bool isOpen, bool notify)
{
    if (open == isOpen)
        return;
    // Set before emitting, so directly connected slots read the new state.
    open = isOpen;
    if (!notify)
        return;
    if (open)
        emit opened(name);
    else
        emit closed();
}

void FakeHartTransport::refuseWrites(int count, const QString& message)
{
    refuseCount = count;
    refuseMessage = message;
}

void FakeHartTransport::inject(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        emit dataReceived(bytes);
}
