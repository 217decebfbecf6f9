// SerialController over a real pseudo-terminal served by the device simulator.

#include "hart_device_simulator.h"
#include "serial_controller.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Runs a SerialController against a pseudo-terminal whose other end is held by a device simulator,
// and checks the signals, results and bytes that come out. A new simulator is started before each
// test and destroyed after it, so received bytes never carry over. A TransportLog attached before
// openPort sees the reports made while opening; one attached afterwards sees just what follows.
// The descriptor tests at the end open no port and check the texts built from a filled-in struct.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Both line flags are false, but openPort still applies them. On a pseudo-terminal that gives two
// setter failures per opening, which the tests below count on.
SerialPortConfig hartConfig(const QString& portName)
{
    SerialPortConfig config;
    config.portName = portName;
    config.baudRate = 1200;
    config.dataBits = QSerialPort::Data8;
    config.parity = QSerialPort::OddParity;
    config.stopBits = QSerialPort::OneStop;
    config.flowControl = QSerialPort::NoFlowControl;
    config.requestToSend = false;
    config.dataTerminalReady = false;
    return config;
}

// Every transport signal in one ordered list.
class TransportLog : public QObject
{
public:
    // The log is the context object of its connections, so they end with it. Tests declare it
    // after the controller, so it is destroyed first and hears nothing from the controller's
    // destructor.
    explicit TransportLog(HartTransport* transport)
    {
        connect(transport, &HartTransport::opened, this,
                [this](const QString& name) { events << QStringLiteral("opened(%1)").arg(name); });
        connect(transport, &HartTransport::closed, this, [this]() { events << QStringLiteral("closed"); });
        connect(transport, &HartTransport::errorOccurred, this,
                [this](const QString& message) { events << QStringLiteral("errorOccurred(%1)").arg(message); });
        // Serial data may arrive in pieces of any size, so the pieces are joined here. They stay
        // out of events, which keeps comparisons of that list independent of how the bytes were
        // split.
        connect(transport, &HartTransport::dataReceived, this, [this](const QByteArray& data) { received += data; });
    }

    QStringList events;
    QByteArray received;
};

} // namespace

class TestSerialController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HartDeviceSimulator> simulator;

private slots:
    void init()
    {
        simulator = std::make_unique<HartDeviceSimulator>();
        QString error;
        // A failed check in init makes Qt Test skip the test function, so no test runs without a
        // started simulator.
        QVERIFY2(simulator->start(&error), qPrintable(error));
    }

    void cleanup()
    {
        // The test's local controller is already gone by now, so the simulator's end of the line
        // outlives it unless the test stopped the simulator itself.
        simulator.reset();
    }

    void openReportsUnsettableLinesOnceAndStillOpens()
    {
        SerialController controller;
        TransportLog log(&controller);
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        QVERIFY(controller.isOpen());
        QVERIFY(!controller.portName().isEmpty());
        // The controller may report a shorter name than the path it was opened with, so just the
        // tail is compared. The opened signal below carries the full path.
        QVERIFY(simulator->slavePath().endsWith(controller.portName()));
        // A pseudo-terminal has no RTS/DTR lines: each setter failure is reported exactly once,
        // before opened.
        QCOMPARE(log.events.size(), 3);
        QVERIFY(log.events.at(0).startsWith(QStringLiteral("errorOccurred(")));
        QCOMPARE(log.events.at(1), log.events.at(0));
        QCOMPARE(log.events.at(2), QStringLiteral("opened(%1)").arg(simulator->slavePath()));
        // The successful opening does not clear errorString: it still holds the text of the setter
        // failure.
        QCOMPARE(log.events.at(0), QStringLiteral("errorOccurred(%1)").arg(controller.errorString()));

        log.events.clear();
        // On an open port the same failure is reported again, once, and does not close the port.
        QVERIFY(!controller.setRequestToSend(true));
        QCOMPARE(log.events.size(), 1);
        QVERIFY(controller.isOpen());
    }

    void settersOnAClosedPortSayNothing()
    {
        SerialController controller;
        TransportLog log(&controller);
        // With no port open the setters return false and emit nothing, unlike the failure on an
        // open port.
        QVERIFY(!controller.setRequestToSend(false));
        QVERIFY(!controller.setDataTerminalReady(false));
        QVERIFY(log.events.isEmpty());
    }

    void openFailureIsReportedOnce()
    {
        SerialController controller;
        TransportLog log(&controller);
        QVERIFY(!controller.openPort(hartConfig(QStringLiteral("/dev/corvane-no-such-port"))));
        QVERIFY(!controller.isOpen());
        // Comparing the whole list also proves that neither opened nor closed was emitted.
        QCOMPARE(log.events, QStringList {QStringLiteral("errorOccurred(%1)").arg(controller.errorString())});
        // Without this check an empty error text would pass the comparison above as
        // "errorOccurred()".
        QVERIFY(!controller.errorString().isEmpty());
    }

    void reopenEmitsClosedThenOpened()
    {
        SerialController controller;
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        // Attached after the first opening, so the list begins with what the second openPort does
        // to the port already open.
        TransportLog log(&controller);
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        // The list is closed, report, report, opened. Both reports have the same text, so removing
        // all entries equal to the one at index 1 leaves two events.
        log.events.removeAll(log.events.value(1)); // the two line-setting reports
        QCOMPARE(log.events, (QStringList {
            QStringLiteral("closed"),
            QStringLiteral("opened(%1)").arg(simulator->slavePath()),
        }));
    }

    void closeEmitsClosedOnce()
    {
        SerialController controller;
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        TransportLog log(&controller);
        controller.closePort();
        // The second call finds the port closed and must not emit closed again.
        controller.closePort();
        QCOMPARE(log.events, QStringList {QStringLiteral("closed")});
        QVERIFY(!controller.isOpen());
    }

    void writeOnAClosedPort()
    {
        SerialController controller;
        TransportLog log(&controller);
        QString error;
        QVERIFY(!controller.writeData(hex("FFFF0280000082"), &error));
        QCOMPARE(error, QStringLiteral("串口未连接"));
        // An empty write fails here but succeeds on an open port, so being closed takes precedence
        // over having nothing to send.
        QVERIFY(!controller.writeData(QByteArray(), &error));
        // Passing no error string is allowed, even when the write fails.
        QVERIFY(!controller.writeData(hex("00"), nullptr));
        QVERIFY(log.events.isEmpty());
    }

    void emptyWriteSendsNothing()
    {
        SerialController controller;
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        QString error;
        QVERIFY(controller.writeData(QByteArray(), &error));
        // The single byte is a marker: once it has arrived, anything the empty write had sent
        // would stand before it and break the comparison.
        QVERIFY(controller.writeData(hex("A1"), &error));
        QTRY_COMPARE(simulator->receivedBytes(), hex("A1"));
    }

    void everyByteValueCrossesTheLineUnchanged()
    {
        // Raw line: no echo, no CR/LF mapping, no flow-control characters eaten, no parity marks.
        SerialController controller;
        TransportLog log(&controller);
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        QByteArray all;
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the
        // loop.
        for (int value = 0; value < 256; ++value)
            all.append(char(value));
        // Values 0 to 99 go in the first write and 100 to 255 in the second, so the order across
        // two writes is checked too.
        QVERIFY(controller.writeData(all.left(100), nullptr));
        QVERIFY(controller.writeData(all.mid(100), nullptr));
        QTRY_COMPARE(simulator->receivedBytes(), all);

        simulator->sendRaw(all);
        QTRY_COMPARE(log.received, all);
        // QTRY_COMPARE stops at the first match. The pause gives surplus bytes, such as an echo of
        // what was sent, time to show up before both directions are compared again.
        QTest::qWait(50);
        QCOMPARE(log.received, all);
        QCOMPARE(simulator->receivedBytes(), all);
    }

    void vanishedDeviceReportsThenCloses()
    {
        SerialController controller;
        QVERIFY(controller.openPort(hartConfig(simulator->slavePath())));
        TransportLog log(&controller);
        // Stopping the simulator takes away the far end while the port is open; the controller
        // must notice this without a call from the test.
        simulator->stop();
        QTRY_VERIFY(!controller.isOpen());
        QCOMPARE(log.events.size(), 2);
        QVERIFY(log.events.at(0).startsWith(QStringLiteral("errorOccurred(")));
        // The error comes before closed, so a listener knows the reason when the port goes away.
        QCOMPARE(log.events.at(1), QStringLiteral("closed"));
        QString error;
        QVERIFY(!controller.writeData(hex("00"), &error));
        QCOMPARE(error, QStringLiteral("串口未连接"));
    }

    void descriptorTexts_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("serialNumber");
        QTest::addColumn<bool>("hasVendor");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<bool>("hasProduct");
        QTest::addColumn<int>("product");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("detailText");

        QTest::newRow("nothing") << QString() << QString() << QString() << false << 0 << false << 0
                                 << QStringLiteral("ttyUSB0") << QString();
        // The flag decides whether an identifier is known, not its value: the missing product is
        // shown as four dashes, not as 0000.
        QTest::newRow("vendor only") << QStringLiteral("USB Serial") << QString() << QString() << true << 0x1A86
                                     << false << 0 << QStringLiteral("ttyUSB0  USB Serial")
                                     << QStringLiteral("USB Serial | VID:PID 1A86:----");
        // Identifiers are padded to four upper-case hex digits, so 0x2b becomes 002B.
        QTest::newRow("product only, padded") << QString() << QString() << QString() << false << 0 << true << 0x2b
                                              << QStringLiteral("ttyUSB0") << QStringLiteral("VID:PID ----:002B");
        QTest::newRow("everything") << QStringLiteral("HART Modem") << QStringLiteral("Wendrel") << QStringLiteral("A1")
                                    << true << 0x0403 << true << 0x6001 << QStringLiteral("ttyUSB0  HART Modem")
                                    << QStringLiteral("HART Modem | Wendrel | VID:PID 0403:6001 | SN A1");
        // With neither identifier known, the whole VID:PID part is dropped together with its
        // separator.
        QTest::newRow("serial number without ids") << QString() << QStringLiteral("Wendrel") << QStringLiteral("77")
                                                   << false << 0 << false << 0 << QStringLiteral("ttyUSB0")
                                                   << QStringLiteral("Wendrel | SN 77");
    }

    void descriptorTexts()
    {
        QFETCH(QString, description);
        QFETCH(QString, manufacturer);
        QFETCH(QString, serialNumber);
        QFETCH(bool, hasVendor);
        QFETCH(int, vendor);
        QFETCH(bool, hasProduct);
        QFETCH(int, product);
        QFETCH(QString, displayName);
        QFETCH(QString, detailText);
        SerialPortDescriptor descriptor;
        descriptor.portName = QStringLiteral("ttyUSB0");
        descriptor.description = description;
        descriptor.manufacturer = manufacturer;
        descriptor.serialNumber = serialNumber;
        descriptor.hasVendorIdentifier = hasVendor;
        // The columns are plain ints; the descriptor's fields take 16 bits, which hold all the
        // identifiers in the table.
        descriptor.vendorIdentifier = quint16(vendor);
        descriptor.hasProductIdentifier = hasProduct;
        descriptor.productIdentifier = quint16(product);
        QCOMPARE(descriptor.displayName(), displayName);
        QCOMPARE(descriptor.detailText(), detailText);
    }
};

QTEST_GUILESS_MAIN(TestSerialController)
#include "test_serial_controller.moc"
