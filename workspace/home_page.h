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
#include <QHash>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class HartMonitorPanel;
class HartOperationController;
class QDialog;
class QGridLayout;

namespace FluentQt {
class CaptionLabel;
class ComboBox;
class HeaderCardWidget;
class LineEdit;
class PlainTextEdit;
class RealtimePlotWidget;
class StrongBodyLabel;
class SubtitleLabel;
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

    // Polling (home_page_polling.cpp).
    void startOrStopPolling();
    // Stops the timer, cancels the outstanding poll request with `reason` and resets the button.
    void stopPolling(const QString& reason);
    // One poll request; a tick that finds the previous one outstanding is skipped.
    void sendPollCommand();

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

    // The I/O card (home_page_cards.cpp, with the connection card).
    FluentQt::HeaderCardWidget* createIoPanel();

    // Standard command card (home_page_standard_command.cpp).
    FluentQt::HeaderCardWidget* createCommandPanel();
    void populateCommandCombo();
    // The selected built-in definition, or null.
    const HartCommandDefinition* selectedCommand() const;
    void rebuildSelectedCommandInputs();
    QHash<QString, QString> selectedCommandInputValues() const;
    // The encoded request data of the selection; empty with the reason in `error` on bad values.
    QByteArray selectedCommandPayload(QString* error) const;
    void updateSelectedCommandPreview();
    void sendSelectedCommand();
    void updateCommandCardMinimumHeight();

    // Manual command card and the command path of both command cards (home_page_manual_command.cpp).
    FluentQt::HeaderCardWidget* createManualPanel();
    QByteArray payloadFromEditor(FluentQt::PlainTextEdit* editor, QString* error) const;
    void sendManualCommand();
    // Runs one command through the page's operation controller; refusals go to the page log.
    void sendCommand(int commandNumber, const QByteArray& payload, const QString& label);

    // Variable card, process telemetry and the live curve (home_page_process_variables.cpp).
    struct VariableCard
    {
        FluentQt::StrongBodyLabel* nameLabel = nullptr;
        FluentQt::SubtitleLabel* valueLabel = nullptr;
        FluentQt::CaptionLabel* detailLabel = nullptr;
    };
    FluentQt::HeaderCardWidget* createVariablePanel();
    QWidget* createCurveContent();
    void showCurveFlyout();
    void resetVariableCards();
    // Decodes the response data of commands 1, 2, 3 and 33; `source` names where it came from.
    void decodeProcessTelemetry(int commandNumber, const QByteArray& responseData, const QString& source);
    // Burst frames of the identified device reach the variable cards here.
    void handleBurstTelemetry(const HartFrame& frame);
    void updateVariableCard(const QString& name, double value, const QString& unit, const QString& detail);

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
    FluentQt::CaptionLabel* commandDescriptionLabel = nullptr;
    QWidget* standardCommandInputPanel = nullptr;
    QGridLayout* standardInputLayout = nullptr;
    FluentQt::CaptionLabel* standardCommandInputHint = nullptr;
    FluentQt::PlainTextEdit* standardCommandFramePreview = nullptr;
    QHash<QString, QWidget*> standardInputs;

    // Manual command card.
    FluentQt::LineEdit* manualCommandEdit = nullptr;
    FluentQt::PlainTextEdit* manualPayloadEdit = nullptr;
    FluentQt::TransparentToolButton* manualSendButton = nullptr;

    // Variable card and the live curve.
    VariableCard pvCard;
    VariableCard svCard;
    VariableCard tvCard;
    VariableCard qvCard;
    int pvSeries = 0;
    int svSeries = -1;
    int tvSeries = -1;
    int qvSeries = -1;
    FluentQt::RealtimePlotWidget* curvePlot = nullptr;
    FluentQt::TransparentToolButton* curveButton = nullptr;
    FluentQt::ComboBox* pollCommandCombo = nullptr;
    FluentQt::LineEdit* pollIntervalEdit = nullptr;
    FluentQt::TransparentToolButton* pollButton = nullptr;
    FluentQt::CaptionLabel* responseLabel = nullptr;

    HartMonitorPanel* monitorPanel = nullptr;
    QDialog* curveDialog = nullptr;
};
