#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Abstract byte link to a HART modem. The transaction service talks only to this interface:
// isOpen tells whether the link is up, writeData accepts a whole frame for sending or refuses it
// with a message, dataReceived delivers every received byte once and in order, and closed follows
// every transition from open to closed.
class HartTransport : public QObject
{
    Q_OBJECT

public:
    explicit HartTransport(QObject* parent = nullptr);
    ~HartTransport() override;

public slots:
    virtual bool isOpen() const = 0;
    virtual QString portName() const = 0;
    virtual bool writeData(const QByteArray& data, QString* error) = 0;

signals:
    void opened(const QString& portName);
    void closed();
    void dataReceived(const QByteArray& data);
    void bytesWritten(qint64 bytes);
    void errorOccurred(const QString& message);
};
