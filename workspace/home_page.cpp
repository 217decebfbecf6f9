/*
 * Assembles the device page and carries out the session operations that other pages share. A
 * request passes through sendPageCommand, which builds a frame from the current profile, shows it
 * in the preview and submits it to the communication service; the returned transaction id is what
 * cancelPageCommand later needs. An exclusive lease first ends the page's own polling and
 * scanning, so its background requests do not compete with the holder. The destructor takes the
 * session apart in a fixed order, since the controller, the service and the serial port depend on
 * one another.
 */
#include "home_page.h"

#include "cards.h"
#include "fluent_ui_helpers.h"
#include "hart_monitor_panel.h"
#include "hart_operation_controller.h"
#include "inputs.h"
#include "views.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

// The service keeps working on the serial controller passed here, which is declared before it in
// the class and so is constructed first and destroyed last.
HomePage::HomePage(QWidget* parent)
    : QWidget(parent), serial(nullptr), communicationService(&serial, nullptr)
{
    registerHartFrameMetaType();
    registerHartDeviceProfileMetaType();
    builtInCommands = HartCommandRepository::builtInCommands();
    storedProfile.id = QStringLiteral("home-device");
    storedProfile.name = QStringLiteral("HART 通用设备");

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new FluentQt::ScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pageLayout->addWidget(scrollArea);

    auto* content = new QWidget(scrollArea);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(18, 14, 18, 16);
    contentLayout->setSpacing(8);
    // Holds the content at the minimum size of its layout, so that a small window scrolls
    // vertically instead of squeezing the cards.
    contentLayout->setSizeConstraint(QLayout::SetMinimumSize);
    contentLayout->addWidget(createConnectionPanel(), 0);

    auto* splitter = new QSplitter(Qt::Horizontal, content);
    splitter->setChildrenCollapsible(false);
    splitter->setMinimumHeight(350);
    auto* leftPane = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(leftPane);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(8);
    leftLayout->setSizeConstraint(QLayout::SetMinimumSize);
    leftLayout->addWidget(createVariablePanel());
    leftLayout->addWidget(createCommandPanel());
    leftLayout->addWidget(createManualPanel());
    leftLayout->addStretch(1);
    auto* rightPane = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(8);
    rightLayout->addWidget(createIoPanel(), 1);
    splitter->addWidget(leftPane);
    splitter->addWidget(rightPane);
    // The stretch of 5 to 7 matches the starting sizes of 500 and 700, so resizing keeps the
    // proportion.
    splitter->setStretchFactor(0, 5);
    splitter->setStretchFactor(1, 7);
    splitter->setSizes({500, 700});
    contentLayout->addWidget(splitter, 1);
    scrollArea->setWidget(content);
    scrollArea->enableTransparentBackground();

    curveDialog = new QDialog(this);
    curveDialog->setWindowTitle(QStringLiteral("实时曲线"));
    // Not modal, so the page stays usable while the curve is open.
    curveDialog->setModal(false);
    curveDialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* curveLayout = new QVBoxLayout(curveDialog);
    curveLayout->setContentsMargins(12, 12, 12, 12);
    curveLayout->addWidget(createCurveContent());
    curveDialog->resize(680, 420);
    curveDialog->hide();

    // Children of the page by name, like its widgets, so that they can be looked at from outside.
    scanTimer.setParent(this);
    scanTimer.setObjectName(QStringLiteral("scanTimer"));
    // Both timers are members as well as children. Members are destroyed before the QWidget base
    // deletes its children, and a timer leaves its parent's child list as it goes, so neither is
    // deleted twice.
    pollTimer.setParent(this);
    pollTimer.setObjectName(QStringLiteral("pollTimer"));
    // A single shot has to be started anew for each pause, whereas the poll timer repeats until
    // stopped.
    scanTimer.setSingleShot(true);
    scanTimer.setInterval(60);
    pollTimer.setInterval(1000);
    curveClock.start();

    refreshPorts();
    resetVariableCards();
    populateCommandCombo();

    operationController = new HartOperationController(this, this, this);

    connectSignals();
    updateConnectionState();
    updateSelectedCommandPreview();
}

HomePage::~HomePage()
{
    // The controller cancels its pending operations through this page's session operations:
    // it must go while the service still exists. Then nothing of the session may reach the page
    // while its members are destroyed (closing the port emits signals).
    delete operationController;
    operationController = nullptr;
    // Cuts every connection from the service to this page; the next line does the same for the
    // serial controller.
    disconnect(&communicationService, nullptr, this, nullptr);
    disconnect(&serial, nullptr, this, nullptr);
    scanTimer.disconnect(this);
    pollTimer.disconnect(this);
}

HartOnlineDeviceIdentity HomePage::onlineDeviceIdentity() const
{
    return onlineIdentity;
}

// Success means only that the request was queued; the outcome arrives later through the
// transaction signals under the id returned here.
bool HomePage::sendPageCommand(int command, const QByteArray& payload, const QString& label, QByteArray* frameOut,
                               QString* error, quint64* transactionIdOut, int timeoutMs, quint64 leaseId)
{
    // Cleared first, so that each failing path leaves the caller with 0.
    if (transactionIdOut)
        *transactionIdOut = 0;
    const HartDeviceProfile profile = currentDevice();
    QString buildError;
    const HartBuiltFrame frame = buildHartCommandFrame(profile, command, payload, &buildError);
    // Handed out before any check, so the caller has the bytes even when sending is refused.
    if (frameOut)
        *frameOut = frame.bytes;
    // Shared exit for failures: logs the message, passes it to the caller if wanted, and returns
    // false.
    auto fail = [&](const QString& message) {
        appendLog(message);
        if (error)
            *error = message;
        return false;
    };
    if (!buildError.isEmpty())
        return fail(buildError);

    // Comes before the port check, so a frame can be inspected without a connection.
    if (standardCommandFramePreview)
        standardCommandFramePreview->setPlainText(QStringLiteral("%1\n%2").arg(label, bytesToHex(frame.bytes)));
    if (!serial.isOpen())
        return fail(QStringLiteral("未连接，仅生成帧。请先在通用设备页建立 HART 会话。"));

    HartTransactionOptions options;
    // A timeout of 0 or less falls back to the profile's response timeout, while 1500 is used as
    // given.
    options.timeoutMs = timeoutMs >= 1 ? timeoutMs : profile.responseTimeoutMs;
    options.maxDelayedRetries = 20;
    options.retryIntervalMs = 300;
    QString submitError;
    const quint64 transactionId = communicationService.submit(frame.bytes, options, &submitError, leaseId);
    // The id 0 is the refusal value, with the reason in submitError.
    if (transactionId == 0)
        return fail(QStringLiteral("发送失败: %1").arg(submitError));
    if (transactionIdOut)
        *transactionIdOut = transactionId;
    // A string reused by the caller must not keep the reason of an earlier failure.
    if (error)
        error->clear();
    return true;
}

bool HomePage::cancelPageCommand(quint64 transactionId, const QString& reason)
{
    return communicationService.cancel(transactionId, reason);
}

quint64 HomePage::acquireCommunicationLease(const QString& label, QString* error)
{
    // While a lease is held the service alone decides, and polling and scanning are left untouched
    // by the attempt.
    if (communicationService.hasExclusiveLease())
        return communicationService.acquireExclusiveLease(label, error);

    // The timer may be stopped while its last request is still outstanding, so the id is tested
    // too.
    if (pollTimer.isActive() || pollTransactionId != 0) {
        stopPolling(QStringLiteral("独占操作开始，轮询已停止"));
        appendLog(QStringLiteral("独占操作开始前已停止轮询。"));
    }
    if (scanRunning())
        stopScan();

    // Polling and scanning have ended by now and are not resumed here, even if the service refuses
    // and returns 0.
    const quint64 leaseId = communicationService.acquireExclusiveLease(label, error);
    if (leaseId != 0)
        updateConnectionState();
    return leaseId;
}

// Polling stopped for the lease is not restarted; the controls are refreshed only when the service
// confirms the release.
bool HomePage::releaseCommunicationLease(quint64 leaseId)
{
    const bool released = communicationService.releaseExclusiveLease(leaseId);
    if (released)
        updateConnectionState();
    return released;
}

// The controller is a member of the page: callers must not delete it or use the pointer after the
// page is gone.
SerialController* HomePage::serialController()
{
    return &serial;
}

HartDeviceProfile HomePage::deviceProfile() const
{
    return currentDevice();
}

void HomePage::appendLog(const QString& message)
{
    // Without a monitor panel the message is dropped.
    if (monitorPanel)
        monitorPanel->appendLog(message, QString());
}

void HomePage::showStatus(const QString& message)
{
    appendLog(message);
}

void HomePage::applyPollingAddressFromPage(int address)
{
    // Out-of-range addresses are clamped, not refused: 70 becomes 63 and -1 becomes 0.
    storedProfile.pollingAddress = qBound(0, address, 63);
    // The argument is a reference to the member itself, so a change to storedProfile inside the
    // call shows in the argument as well.
    setDeviceFromProfile(storedProfile);
}

void HomePage::openDdManagement()
{
    emit ddManagementRequested();
}
