#pragma once

// The general device page and the owner of the program's one HART session: the only serial
// controller, the only transaction queue, the device profile every request of every page is built
// from, and the online device identity read with command 0. Other pages talk to the device only
// through the five virtual session operations and the page's relayed signals.

#include "hart_command.h"
#include "hart_communication_service.h"
#include "hart_device_identity.h"
#include "hart_frame.h"
#include "serial_controller.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class HartMonitorPanel;
class HartOperationController;
class QDialog;

namespace FluentQt {
class CaptionLabel;
class ComboBox;
class HeaderCardWidget;
class LineEdit;
class PlainTextEdit;
class TransparentToolButton;
}

class HomePage : public QWidget
{
    Q_OBJECT

public:
    explicit HomePage(QWidget* parent = nullptr);
    // Deletes the operation controller and cuts the session's signals first, so that nothing
    // reaches the page while its members go.
    ~HomePage() override;

    // Session operations, shared with every page that talks to the device.
    virtual HartOnlineDeviceIdentity onlineDeviceIdentity() const;
    // Builds the request from the current profile, shows it in the request preview and queues it.
    // A timeout below 1 selects the profile's; lease 0 means none. False with the reason in
    // `error` (also written to the page log); `frameOut` gets the built bytes in any case.
    virtual bool sendPageCommand(int command, const QByteArray& payload, const QString& label, QByteArray* frameOut,
                                 QString* error, quint64* transactionIdOut, int timeoutMs, quint64 leaseId);
    virtual bool cancelPageCommand(quint64 transactionId, const QString& reason);
    // Stops polling and any scan, then asks the service for the exclusive lease; 0 on refusal.
    virtual quint64 acquireCommunicationLease(const QString& label, QString* error);
    virtual bool releaseCommunicationLease(quint64 leaseId);

    SerialController* serialController();
    // The stored profile overlaid with the device editor.
    HartDeviceProfile deviceProfile() const;
    // One line in the page log.
    void appendLog(const QString& message);
    // Takes a polling address changed on the device by another page (command 6).
    void applyPollingAddressFromPage(int address);

public slots:
    void showStatus(const QString& message);

signals:
    void ddManagementRequested();
    void deviceProfileChanged(const HartDeviceProfile& profile);
    void onlineDeviceIdentityChanged(const HartOnlineDeviceIdentity& identity);
    void hartTraceRequestTransmitted(quint64 transactionId, int commandNumber, const QByteArray& requestBytes,
                                     int retryNumber);
    void hartTraceFrameObserved(const HartFrame& frame, quint64 transactionId);
    void hartTraceIncompleteFrameObserved(const QByteArray& pendingData, quint64 transactionId);
    void hartTraceEvent(quint64 transactionId, int commandNumber, const QString& result, bool problem);
    void hartTransactionCompleted(quint64 transactionId, const HartFrame& frame);
    void hartTransactionDelayed(quint64 transactionId, int commandNumber, quint8 responseCode, int retryNumber);
    void hartTransactionTimedOut(quint64 transactionId, int commandNumber);
    void hartTransactionFailed(quint64 transactionId, int commandNumber, const QString& message);

private:
    // Page and session (home_page.cpp).
    void openDdManagement();

    // Connection card, device profile and online identity (home_page_connection.cpp).
    FluentQt::HeaderCardWidget* createConnectionPanel();
    void refreshPorts();
    void connectOrDisconnect();
    void updateConnectionState();
    HartDeviceProfile currentDevice() const;
    void setDeviceFromProfile(const HartDeviceProfile& profile);
    void applyDeviceEditor();
    void setOnlineDeviceIdentity(const HartOnlineDeviceIdentity& identity);
    void clearOnlineDeviceIdentity();
    void handlePortOpened(const QString& portName);
    void handlePortClosed();
    void handlePortError(const QString& message);
    void resetPollButton();

    // Address scan (home_page_connection.cpp).
    void scanAddressRange();
    void scanCurrentAddress();
    void sendNextScanCommand();
    void stopScan();
    bool scanRunning() const;
    // Refuses a scan start while the lease is held; otherwise stops the pause and the step in flight.
    bool prepareScan(const QString& cancelReason);
    void cancelScanStep(const QString& reason);

    // Signal wiring, relays and the decoding of completed frames (home_page_frames.cpp).
    void connectSignals();
    void relayRequestTransmitted(quint64 transactionId, int commandNumber, const QByteArray& requestBytes,
                                 int retryNumber);
    void relayFrameObserved(const HartFrame& frame, quint64 transactionId);
    void relayIncompleteFrame(const QByteArray& bytes, quint64 transactionId);
    void relayDelayed(quint64 transactionId, int commandNumber, quint8 responseCode, int retryNumber);
    void relayCompleted(quint64 transactionId, const HartFrame& frame);
    void relayTimedOut(quint64 transactionId, int commandNumber);
    void relayFailed(quint64 transactionId, int commandNumber, const QString& message);
    bool settleScanAndPoll(quint64 transactionId);
    void continueScan();
    void handleFrame(const HartFrame& frame);
    void showCommand0Identity(const HartFrame& frame, const HartOnlineDeviceIdentity& identity);

    // Cards of the left column and the I/O card (home_page_cards.cpp).
    FluentQt::HeaderCardWidget* createVariablePanel();
    FluentQt::HeaderCardWidget* createCommandPanel();
    FluentQt::HeaderCardWidget* createManualPanel();
    FluentQt::HeaderCardWidget* createIoPanel();

    SerialController serial;
    HartCommunicationService communicationService;
    QList<HartCommandDefinition> builtInCommands;
    HartDeviceProfile storedProfile;
    HartOnlineDeviceIdentity onlineIdentity;
    HartOperationController* operationController = nullptr;
    QList<int> scanQueue;
    QTimer scanTimer;
    QTimer pollTimer;
    quint64 scanTransactionId = 0;
    quint64 pollTransactionId = 0;
    QElapsedTimer curveClock;

    // Connection card.
    FluentQt::ComboBox* portCombo = nullptr;
    FluentQt::TransparentToolButton* refreshPortsButton = nullptr;
    FluentQt::TransparentToolButton* connectButton = nullptr;
    FluentQt::ComboBox* pollingAddressCombo = nullptr;
    FluentQt::ComboBox* addressModeCombo = nullptr;
    FluentQt::LineEdit* longAddressEdit = nullptr;
    FluentQt::ComboBox* preambleCombo = nullptr;
    FluentQt::TransparentToolButton* scanCurrentButton = nullptr;
    FluentQt::TransparentToolButton* scanRangeButton = nullptr;
    FluentQt::TransparentToolButton* ddManagementButton = nullptr;
    FluentQt::CaptionLabel* deviceLabel = nullptr;

    // Standard command card.
    FluentQt::HeaderCardWidget* standardCommandCard = nullptr;
    QWidget* commandPanelBody = nullptr;
    FluentQt::ComboBox* standardCommandCombo = nullptr;
    FluentQt::TransparentToolButton* commandSendButton = nullptr;
    FluentQt::PlainTextEdit* standardCommandFramePreview = nullptr;

    // Manual command card.
    FluentQt::TransparentToolButton* manualSendButton = nullptr;

    // Variable card.
    FluentQt::TransparentToolButton* curveButton = nullptr;
    FluentQt::TransparentToolButton* pollButton = nullptr;
    FluentQt::CaptionLabel* responseLabel = nullptr;

    HartMonitorPanel* monitorPanel = nullptr;
    QDialog* curveDialog = nullptr;
};
