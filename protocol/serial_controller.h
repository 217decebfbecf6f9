#pragma once

#include "hart_transport.h"

#include <QList>
#include <QSerialPort>
#include <QString>

// Line settings for opening a serial port. HART modems run at 1200 baud, 8 data bits, odd parity,
// one stop bit, no flow control, RTS and DTR off.
struct SerialPortConfig
{
    QString portName;
    qint32 baudRate = 1200;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::OddParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;
    bool requestToSend = false;
    bool dataTerminalReady = false;
};

// One serial port as the system lists it.
struct SerialPortDescriptor
{
    QString portName;
    QString description;
    QString manufacturer;
    QString serialNumber;
    bool hasVendorIdentifier = false;
    bool hasProductIdentifier = false;
    quint16 vendorIdentifier = 0;
    quint16 productIdentifier = 0;

    // The text of the port list: the name, then two blanks and the description when there is one.
    QString displayName() const;
    // Description, manufacturer, "VID:PID ....:....", "SN ..." joined with " | ", empty parts left out.
    QString detailText() const;
};

// HartTransport over a serial port. Writes go through a pending buffer so that a port that takes
// fewer bytes than offered still sends everything, in order.
class SerialController : public HartTransport
{
    Q_OBJECT

public:
    explicit SerialController(QObject* parent = nullptr);
    ~SerialController() override;

    bool openPort(const SerialPortConfig& config);
    void closePort();
    bool setRequestToSend(bool level);
    bool setDataTerminalReady(bool level);
    QString errorString() const;

    bool isOpen() const override;
    QString portName() const override;
    bool writeData(const QByteArray& data, QString* error) override;

    static QList<SerialPortDescriptor> availablePorts();

private:
    bool flushPendingWrite(QString* error);
    void handlePortError(QSerialPort::SerialPortError portError);
    // Around a port call whose failure the controller reports itself: errors the port signals
    // meanwhile are held back, and endInlineReport emits one errorOccurred for a failed call (and
    // closes the port when the device vanished). Returns whether the call succeeded.
    void beginInlineReport();
    bool endInlineReport(bool succeeded);

    QSerialPort port;
    QByteArray pendingWrite;
    bool flushing = false;
    bool retryScheduled = false;
    bool reportingInline = false;
    QSerialPort::SerialPortError inlineError = QSerialPort::NoError;
};
