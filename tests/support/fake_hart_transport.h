#pragma once

#include "hart_transport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// In-memory HartTransport for tests: records every write, can refuse writes, and injects received
// chunks as if they came from the line.
class FakeHartTransport : public HartTransport
{
    Q_OBJECT

public:
    explicit FakeHartTransport(QObject* parent = nullptr);

    bool isOpen() const override { return open; }
    QString portName() const override { return name; }
    bool writeData(const QByteArray& data, QString* error) override;

    // Opens (emitting opened) or closes (emitting closed) the fake link; no signal without a
    // change, and none at all when `notify` is false (a link that drops without saying so).
    void setOpen(bool isOpen, bool notify = true);
    void setPortName(const QString& portName) { name = portName; }

    // Refuses the next `count` writes (-1: every write until cleared) with `message`; an empty
    // message makes the refusal carry no text.
    void refuseWrites(int count = -1, const QString& message = QStringLiteral("写入被拒绝"));
    void acceptWrites() { refuseCount = 0; }

    // Writes accepted so far, one entry per writeData call.
    QList<QByteArray> writes() const { return written; }
    int writeCount() const { return int(written.size()); }
    QByteArray lastWrite() const { return written.isEmpty() ? QByteArray() : written.last(); }
    void clearWrites() { written.clear(); }
    // Every writeData call, refused ones included.
    int writeAttempts() const { return attempts; }

    // Delivers bytes through dataReceived, as one chunk.
    void inject(const QByteArray& bytes);

private:
    bool open = false;
    QString name = QStringLiteral("fake");
    QList<QByteArray> written;
    int refuseCount = 0;
    QString refuseMessage;
    int attempts = 0;
};
