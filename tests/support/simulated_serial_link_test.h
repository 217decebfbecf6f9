#pragma once

#include "hart_communication_service.h"
#include "hart_device_simulator.h"
#include "hart_service_recorder.h"
#include "serial_controller.h"

#include <QObject>

#include <memory>

// Base of the Qt Test classes that talk to the simulated device through the real serial controller
// and transaction service: before every test function a fresh device on a pseudo-terminal, the
// port opened on it and a recorder on the service; after it everything is torn down again.
class SimulatedSerialLinkTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<HartDeviceSimulator> simulator;
    std::unique_ptr<SerialController> serial;
    std::unique_ptr<HartCommunicationService> service;
    std::unique_ptr<HartServiceRecorder> recorder;

private slots:
    void init();
    void cleanup();
};
