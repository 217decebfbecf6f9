/*
 * Builds simulator, serial port, service and recorder in that order before a test, each on the one
 * before.
 */
#include "simulated_serial_link_test.h"

#include <QtTest>

void SimulatedSerialLinkTest::init()
{
    simulator = std::make_unique<HartDeviceSimulator>();
    QString error;
    QVERIFY2(simulator->start(&error), qPrintable(error));
    serial = std::make_unique<SerialController>();
    service = std::make_unique<HartCommunicationService>(serial.get());
    recorder = std::make_unique<HartServiceRecorder>(service.get());
    SerialPortConfig config;
    config.portName = simulator->slavePath();
    QVERIFY(serial->openPort(config));
}

void SimulatedSerialLinkTest::cleanup()
{
    // Reverse order of construction: recorder and service were given raw pointers to objects
    // released after them.
    recorder.reset();
    service.reset();
    serial.reset();
    simulator.reset();
}
