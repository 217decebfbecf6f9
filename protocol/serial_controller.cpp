/*
 * Carries bytes between the application and a QSerialPort. Received chunks go straight out as
 * signals, while writes collect in one pending buffer that is drained during the write call, again
 * on bytesWritten and, when the port takes nothing, by a short timer. Around calls that may fail,
 * a flag makes the port's error signal only record the error, so the calling method can report it
 * once. A vanished device closes the port, and closing drops whatever was still unsent.
 */
#include "serial_controller.h"

#include "hart_bytes.h"

#include <QSerialPortInfo>
#include <QStringList>
#include <QTimer>

namespace {

QString identifierText(bool present, quint16 value)
{
    if (!present)
        return QStringLiteral("----");
    return hexDigits(value, 4);
}

} // namespace

QString SerialPortDescriptor::displayName() const
{
    if (description.isEmpty())
        return portName;
    // Both texts go into one arg call, so a "%1" or "%2" inside the description is left as it is.
    return QStringLiteral("%1  %2").arg(portName, description);
}

QString SerialPortDescriptor::detailText() const
{
    QStringList parts;
    if (!description.isEmpty())
        parts << description;
    if (!manufacturer.isEmpty())
        parts << manufacturer;
    // One known identifier is enough for this part; the missing one then shows as four dashes, so
    // 0 is not mistaken for a real value.
    if (hasVendorIdentifier || hasProductIdentifier) {
        parts << QStringLiteral("VID:PID %1:%2")
                     .arg(identifierText(hasVendorIdentifier, vendorIdentifier),
                          identifierText(hasProductIdentifier, productIdentifier));
    }
    if (!serialNumber.isEmpty())
        parts << QStringLiteral("SN %1").arg(serialNumber);
    return parts.join(QStringLiteral(" | "));
}

SerialController::SerialController(QObject* parent)
    : HartTransport(parent)
{
    connect(&port, &QSerialPort::readyRead, this, [this]() {
        const QByteArray chunk = port.readAll();
        if (!chunk.isEmpty())
            emit dataReceived(chunk);
    });
    // Bytes left over from a partial write get their next chance here; there is no caller to fill
    // an error text for, hence the null.
    connect(&port, &QSerialPort::bytesWritten, this, [this](qint64 bytes) {
        emit bytesWritten(bytes);
        flushPendingWrite(nullptr);
    });
    connect(&port, &QSerialPort::errorOccurred, this, &SerialController::handlePortError);
}

SerialController::~SerialController() = default;

void SerialController::handlePortError(QSerialPort::SerialPortError portError)
{
    if (portError == QSerialPort::NoError)
        return;
    if (reportingInline) {
        // The call in progress reports its own failure once; QSerialPort may signal the same
        // failure several times (a failed RTS/DTR setter also fails its read-back query).
        if (inlineError != QSerialPort::ResourceError)
            inlineError = portError;
        return;
    }
    emit errorOccurred(port.errorString());
    // A read error is as final as a vanished device: QSerialPort keeps its read notifier armed, so
    // a hung-up line (reads at end of file) would report the same error on every event-loop pass.
    if (portError == QSerialPort::ResourceError || portError == QSerialPort::ReadError)
        closePort();
}

void SerialController::beginInlineReport()
{
    reportingInline = true;
    inlineError = QSerialPort::NoError;
}

bool SerialController::endInlineReport(bool succeeded)
{
    reportingInline = false;
    // A call that returned true still counts as failed when the device vanished during it. The
    // error goes out before closePort, so listeners get errorOccurred first and closed after it.
    const bool vanished = inlineError == QSerialPort::ResourceError;
    inlineError = QSerialPort::NoError;
    if (succeeded && !vanished)
        return true;
    emit errorOccurred(port.errorString());
    if (vanished)
        closePort();
    return false;
}

bool SerialController::openPort(const SerialPortConfig& config)
{
    // The old link is closed first, so its closed signal precedes the opened signal of the new one
    // and its unsent bytes are dropped.
    if (port.isOpen())
        closePort();

    port.setPortName(config.portName);
    port.setBaudRate(config.baudRate, QSerialPort::AllDirections);
    port.setDataBits(config.dataBits);
    port.setParity(config.parity);
    port.setStopBits(config.stopBits);
    port.setFlowControl(config.flowControl);

    beginInlineReport();
    const bool portOpened = port.open(QIODevice::ReadWrite);
    if (!endInlineReport(portOpened) || !port.isOpen())
        return false;

    // The setters refuse a closed port, so the lines can only be set after open.
    setRequestToSend(config.requestToSend);
    setDataTerminalReady(config.dataTerminalReady);

    emit opened(config.portName);
    return true;
}

void SerialController::closePort()
{
    // Unsent bytes must not reach a port opened later. The closed signal depends on the port being
    // open, so a second call emits nothing.
    pendingWrite.clear();
    retryScheduled = false;
    if (port.isOpen()) {
        port.close();
        emit closed();
    }
}

bool SerialController::setRequestToSend(bool level)
{
    if (!port.isOpen())
        return false;
    beginInlineReport();
    const bool lineSet = port.setRequestToSend(level);
    return endInlineReport(lineSet);
}

bool SerialController::setDataTerminalReady(bool level)
{
    if (!port.isOpen())
        return false;
    beginInlineReport();
    const bool lineSet = port.setDataTerminalReady(level);
    return endInlineReport(lineSet);
}

QString SerialController::errorString() const
{
    return port.errorString();
}

bool SerialController::isOpen() const
{
    return port.isOpen();
}

QString SerialController::portName() const
{
    return port.portName();
}

bool SerialController::writeData(const QByteArray& data, QString* error)
{
    if (!port.isOpen()) {
        if (error)
            *error = QStringLiteral("串口未连接");
        return false;
    }
    if (data.isEmpty())
        return true;
    // True means accepted, not sent: new bytes queue behind older ones, so 3 left over and 5 new
    // are offered as 8 in order.
    pendingWrite.append(data);
    return flushPendingWrite(error);
}

bool SerialController::flushPendingWrite(QString* error)
{
    // The bytesWritten handler also calls this method, so a nested call during port.write must
    // return without offering the same bytes twice.
    if (flushing || pendingWrite.isEmpty())
        return true;
    if (!port.isOpen()) {
        if (error)
            *error = QStringLiteral("串口未连接");
        pendingWrite.clear();
        return false;
    }

    flushing = true;
    for (;;) {
        beginInlineReport();
        const qint64 written = port.write(pendingWrite);
        // The report is ended by hand instead of through endInlineReport, because a failure here
        // must also fill the caller's text and empty the buffer.
        reportingInline = false;
        const bool vanished = inlineError == QSerialPort::ResourceError;
        if (written < 0 || vanished) {
            const QString text = port.errorString();
            // The buffer and the guard are reset before the signal, so a slot that writes again
            // starts afresh.
            pendingWrite.clear();
            flushing = false;
            if (error)
                *error = text;
            emit errorOccurred(text);
            if (vanished)
                closePort();
            return false;
        }
        if (written > 0) {
            // Only the accepted bytes leave the front: with 12 pending and 5 taken, the loop
            // offers the remaining 7.
            pendingWrite.remove(0, int(qMin<qint64>(written, pendingWrite.size())));
            if (!pendingWrite.isEmpty())
                continue;
            flushing = false;
            return true;
        }
        // The port took nothing, so the bytes stay queued and are tried again after 10 ms. The
        // flag keeps it to one timer at a time, and a later failure is reported through
        // errorOccurred alone.
        if (!retryScheduled) {
            retryScheduled = true;
            QTimer::singleShot(10, this, [this]() {
                retryScheduled = false;
                flushPendingWrite(nullptr);
            });
        }
        flushing = false;
        return true;
    }
}

QList<SerialPortDescriptor> SerialController::availablePorts()
{
    QList<SerialPortDescriptor> ports;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        SerialPortDescriptor descriptor;
        descriptor.portName = info.portName();
        descriptor.description = info.description();
        descriptor.manufacturer = info.manufacturer();
        descriptor.serialNumber = info.serialNumber();
        // The presence flags are copied with the numbers, since an absent identifier cannot be
        // told from its value alone.
        descriptor.hasVendorIdentifier = info.hasVendorIdentifier();
        descriptor.hasProductIdentifier = info.hasProductIdentifier();
        descriptor.vendorIdentifier = info.vendorIdentifier();
        descriptor.productIdentifier = info.productIdentifier();
        ports.append(descriptor);
    }
    return ports;
}
