// The connection card's behaviour: ports, connect and disconnect, the device editor and the
// profile, the online identity, and the address scan.

#include "home_page.h"

#include "buttons.h"
#include "fluent_icon.h"
#include "inputs.h"

#include <QSignalBlocker>
#include <QVariant>

namespace {

// The editor's combo value as an int, `fallback` when it is not a number.
int comboInt(const QComboBox* combo, int fallback)
{
    // Reads the data of the current item, not its label. With nothing selected the variant is
    // invalid, toInt reports failure and the fallback is returned.
    bool ok = false;
    const int value = combo->currentData().toInt(&ok);
    return ok ? value : fallback;
}

// When no item carries the data, the present selection stays as it is and is not cleared.
void selectItemWithData(QComboBox* combo, const QVariant& data)
{
    const int index = combo->findData(data);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

// The long address typed into the editor, when it is exactly five hexadecimal bytes.
bool editedLongAddress(const QString& text, QByteArray* address)
{
    // The output is written only on success, so a caller's old value survives a bad input. "80 01
    // 23 45 67" is accepted, while "80 01 23 45" is refused for having four bytes.
    const QString trimmed = text.trimmed();
    QByteArray bytes;
    if (trimmed.isEmpty() || !parseHexText(trimmed, &bytes, nullptr) || bytes.size() != 5)
        return false;
    *address = bytes;
    return true;
}

} // namespace

void HomePage::refreshPorts()
{
    // Read before the list is cleared, which would lose the selection.
    const QString chosen = portCombo->currentData().toString();
    {
        // Clearing, adding and selecting would each emit currentIndexChanged and run
        // applyDeviceEditor on a half-filled list. The editor is applied once, after the block
        // ends.
        const QSignalBlocker blocker(portCombo);
        portCombo->clear();
        portCombo->addItem(QStringLiteral("未选择"), QString());
        for (const SerialPortDescriptor& port : SerialController::availablePorts())
            portCombo->addItem(port.displayName(), port.portName);
        // Keeps the earlier port if it is still listed. Otherwise it takes the first real port at
        // index 1, or the "not selected" entry at index 0 when there are no ports. If COM3 has
        // gone and only COM5 remains, COM5 is selected.
        int index = chosen.isEmpty() ? -1 : portCombo->findData(chosen);
        if (index < 0)
            index = portCombo->count() < 2 ? 0 : 1;
        portCombo->setCurrentIndex(index);
    }
    applyDeviceEditor();
}

// Only asks the transport to open or close. Widgets, log and scan follow in handlePortOpened and
// handlePortClosed, once the transport reports the change.
void HomePage::connectOrDisconnect()
{
    if (serial.isOpen()) {
        serial.closePort();
        return;
    }
    if (storedProfile.portName.isEmpty()) {
        appendLog(QStringLiteral("请先选择串口。"));
        return;
    }
    SerialPortConfig config;
    config.portName = storedProfile.portName;
    // 1200 baud with 8 data bits, odd parity and one stop bit is the character format of HART's
    // FSK line, so these values are not offered for editing.
    config.baudRate = 1200;
    config.dataBits = QSerialPort::Data8;
    config.parity = QSerialPort::OddParity;
    config.stopBits = QSerialPort::OneStop;
    config.flowControl = QSerialPort::NoFlowControl;
    config.requestToSend = false;
    config.dataTerminalReady = false;
    serial.openPort(config); // success arrives as opened, failure as errorOccurred
}

// Derives the state of the controls from the port, the exclusive lease and the stored profile,
// keeping no state of its own. Call it after any of these changes.
void HomePage::updateConnectionState()
{
    const bool open = serial.isOpen();
    const bool leased = communicationService.hasExclusiveLease();
    const QString connectText = open ? QStringLiteral("断开") : QStringLiteral("连接");
    connectButton->setIcon(open ? FluentQt::FluentIcon::Close : FluentQt::FluentIcon::Connect);
    connectButton->setToolTip(connectText);
    connectButton->setAccessibleName(connectText);
    // An open port keeps the button enabled even without a stored port name, so that the user can
    // still disconnect.
    connectButton->setEnabled(open || !storedProfile.portName.isEmpty());
    // The port is locked while it is open. Address and preamble stay editable on an open port and
    // are locked only by an exclusive lease.
    portCombo->setEnabled(!open);
    refreshPortsButton->setEnabled(!open);
    pollingAddressCombo->setEnabled(!leased);
    addressModeCombo->setEnabled(!leased);
    preambleCombo->setEnabled(!leased);
    longAddressEdit->setEnabled(!leased && storedProfile.addressMode == HartAddressMode::LongAddress);
    scanCurrentButton->setEnabled(open && !leased);
    scanRangeButton->setEnabled(open && !leased);
    pollButton->setEnabled(open && !leased);
    ddManagementButton->setEnabled(true);
}

// Changes only the button's look. The caller stops pollTimer itself, as handlePortClosed does.
void HomePage::resetPollButton()
{
    pollButton->setIcon(FluentQt::FluentIcon::Play);
    pollButton->setToolTip(QStringLiteral("开始轮询"));
    pollButton->setAccessibleName(QStringLiteral("开始轮询"));
}

// Starts from the stored profile so that fields without a widget here, such as the response
// timeout, are carried along, then overlays the editor's values. An incomplete or blank long
// address leaves the stored one in place.
HartDeviceProfile HomePage::currentDevice() const
{
    HartDeviceProfile profile = storedProfile;
    profile.portName = portCombo->currentData().toString();
    profile.pollingAddress = comboInt(pollingAddressCombo, 0);
    profile.addressMode = addressModeCombo->currentData().toString() == QLatin1String("long")
        ? HartAddressMode::LongAddress
        : HartAddressMode::ShortAddress;
    profile.preambleCount = comboInt(preambleCombo, 5);
    QByteArray address;
    if (editedLongAddress(longAddressEdit->text(), &address))
        profile.longAddress = address;
    return profile;
}

// Writes a profile into the editor, the reverse of currentDevice. The port list is not touched, so
// the emitted profile carries the port selected there, whatever port the argument names.
void HomePage::setDeviceFromProfile(const HartDeviceProfile& profile)
{
    storedProfile = profile;
    {
        // Without the blockers each setter would trigger applyDeviceEditor, which would read the
        // half-updated widgets back into the stored profile and could clear the online identity.
        const QSignalBlocker addressModeBlocker(addressModeCombo);
        const QSignalBlocker pollingBlocker(pollingAddressCombo);
        const QSignalBlocker longAddressBlocker(longAddressEdit);
        const QSignalBlocker preambleBlocker(preambleCombo);
        const bool longForm = storedProfile.addressMode == HartAddressMode::LongAddress;
        // Clamped so that an out-of-range value still selects an item: 70 selects address 63. The
        // same holds for preambles below, where 25 selects 20.
        selectItemWithData(pollingAddressCombo, qBound(0, storedProfile.pollingAddress, 63));
        addressModeCombo->setCurrentIndex(
            addressModeCombo->findData(longForm ? QStringLiteral("long") : QStringLiteral("short")));
        longAddressEdit->setText(bytesToHex(storedProfile.longAddress));
        longAddressEdit->setEnabled(!communicationService.hasExclusiveLease() && longForm);
        selectItemWithData(preambleCombo, qBound(2, storedProfile.preambleCount, 20));
    }
    updateSelectedCommandPreview();
    emit deviceProfileChanged(currentDevice());
}

// Takes the user's edits into the stored profile. Under an exclusive lease it does the reverse and
// puts the stored values back into the editor, so the running operation keeps its device.
void HomePage::applyDeviceEditor()
{
    if (communicationService.hasExclusiveLease()) {
        setDeviceFromProfile(storedProfile);
        appendLog(QStringLiteral("独占操作进行中，设备地址与通信参数不能修改。"));
        updateConnectionState();
        return;
    }
    const HartDeviceProfile old = storedProfile;
    const HartDeviceProfile edited = currentDevice();
    storedProfile.portName = edited.portName;
    storedProfile.pollingAddress = edited.pollingAddress;
    storedProfile.addressMode = edited.addressMode;
    storedProfile.preambleCount = edited.preambleCount;
    // Three cases: five valid bytes replace the address, a blank field clears it, and anything
    // else keeps the old one. currentDevice cannot tell blank from invalid, hence the separate
    // check.
    QByteArray address;
    if (editedLongAddress(longAddressEdit->text(), &address))
        storedProfile.longAddress = address;
    else if (longAddressEdit->text().trimmed().isEmpty())
        storedProfile.longAddress.clear();

    // A different port or address may mean a different device, so the known identity is dropped.
    // The preamble count is left out because it does not select a device.
    if (storedProfile.portName != old.portName || storedProfile.pollingAddress != old.pollingAddress
        || storedProfile.addressMode != old.addressMode || storedProfile.longAddress != old.longAddress) {
        clearOnlineDeviceIdentity();
    }
    longAddressEdit->setEnabled(storedProfile.addressMode == HartAddressMode::LongAddress);
    updateSelectedCommandPreview();
    updateConnectionState();
    emit deviceProfileChanged(currentDevice());
}

// An equal identity is ignored, so listeners hear only of real changes, even when polling or
// scanning finds the same device again.
void HomePage::setOnlineDeviceIdentity(const HartOnlineDeviceIdentity& identity)
{
    if (identity == onlineIdentity)
        return;
    onlineIdentity = identity;
    emit onlineDeviceIdentityChanged(onlineIdentity);
}

void HomePage::clearOnlineDeviceIdentity()
{
    if (onlineIdentity.valid || onlineIdentity.hasManufacturer || !onlineIdentity.uniqueAddress.isEmpty())
        setOnlineDeviceIdentity(HartOnlineDeviceIdentity());
}

void HomePage::handlePortOpened(const QString& portName)
{
    clearOnlineDeviceIdentity();
    appendLog(QStringLiteral("已连接 %1").arg(portName));
    updateConnectionState();
    scanTimer.stop();
    // Replaces any old queue with address 0 alone. From here scanRunning is true, so a port closed
    // during the delay also ends this probe.
    scanQueue = {0};
    appendLog(QStringLiteral("自动探测地址 0（CMD 0）。"));
    // The conditions are checked again because within 100 ms the port may close or the user may
    // start another scan. With the page as context object, the call is dropped if the page is
    // destroyed first.
    QTimer::singleShot(100, this, [this]() {
        if (serial.isOpen() && scanTransactionId == 0 && !scanTimer.isActive() && !scanQueue.isEmpty())
            sendNextScanCommand();
    });
}

void HomePage::handlePortClosed()
{
    clearOnlineDeviceIdentity();
    // Checked first because stopScan logs the end of a scan even when none was running.
    if (scanRunning())
        stopScan();
    if (pollTimer.isActive()) {
        pollTimer.stop();
        resetPollButton();
    }
    appendLog(QStringLiteral("已断开"));
    updateConnectionState();
}

void HomePage::handlePortError(const QString& message)
{
    appendLog(QStringLiteral("错误: %1").arg(message));
}

// A scan is in one of three states: waiting for an answer, pausing between steps, or holding
// addresses still to be sent, which includes the delay after the port opens.
bool HomePage::scanRunning() const
{
    return scanTransactionId != 0 || scanTimer.isActive() || !scanQueue.isEmpty();
}

// Clears the way for a new scan but leaves the old queue in place; on true the caller must replace
// it before sending.
bool HomePage::prepareScan(const QString& cancelReason)
{
    if (communicationService.hasExclusiveLease()) {
        appendLog(QStringLiteral("扫描已阻止：HART 会话正由独占操作占用。"));
        return false;
    }
    scanTimer.stop();
    cancelScanStep(cancelReason);
    return true;
}

// Ends only the outstanding transaction. Timer and queue are left to the callers.
void HomePage::cancelScanStep(const QString& reason)
{
    // Zeroed first: the failure relay that the cancellation emits must not continue the scan.
    if (scanTransactionId == 0)
        return;
    const quint64 outstanding = scanTransactionId;
    scanTransactionId = 0;
    communicationService.cancel(outstanding, reason);
}

void HomePage::scanAddressRange()
{
    if (!prepareScan(QStringLiteral("开始新的地址范围扫描")))
        return;
    scanQueue.clear();
    for (int address = 0; address <= 63; ++address)
        scanQueue.append(address);
    appendLog(QStringLiteral("开始扫描地址 0-63。"));
    sendNextScanCommand();
}

void HomePage::scanCurrentAddress()
{
    if (!prepareScan(QStringLiteral("开始新的地址扫描")))
        return;
    scanQueue = {comboInt(pollingAddressCombo, 0)};
    sendNextScanCommand();
}

// Sends command 0 to the first queued address. The answer, timeout or failure reaches a relay,
// which calls continueScan, which starts scanTimer, which leads back here until the queue is
// empty.
void HomePage::sendNextScanCommand()
{
    if (scanTransactionId != 0)
        return;
    if (communicationService.hasExclusiveLease()) {
        appendLog(QStringLiteral("扫描已停止：HART 会话已进入独占操作。"));
        stopScan();
        return;
    }
    if (scanQueue.isEmpty()) {
        stopScan();
        return;
    }
    HartDeviceProfile profile = currentDevice();
    profile.pollingAddress = scanQueue.first();
    // Command 0 can be sent to a short polling address, so a device is found before its long
    // address is known. The user's address mode must not apply here.
    profile.addressMode = HartAddressMode::ShortAddress;
    QString error;
    const HartBuiltFrame frame = buildHartCommandFrame(profile, 0, QByteArray(), &error);
    if (!error.isEmpty()) {
        appendLog(error);
        stopScan();
        return;
    }
    if (!serial.isOpen()) {
        appendLog(QStringLiteral("未连接，无法扫描。"));
        stopScan();
        return;
    }
    HartTransactionOptions options;
    // A stored timeout of 200 ms is raised to 350, and one of 20000 is cut to 10000, so one silent
    // address cannot hold up the scan for long.
    options.timeoutMs = qBound(350, profile.responseTimeoutMs, 10000);
    options.maxDelayedRetries = 20;
    options.retryIntervalMs = 300;
    const quint64 transactionId = communicationService.submit(frame.bytes, options, &error, 0);
    if (transactionId == 0) {
        appendLog(QStringLiteral("扫描发送失败：%1").arg(error));
        stopScan();
        return;
    }
    scanQueue.removeFirst();
    clearOnlineDeviceIdentity();
    // The editor follows the scan and shows the address being probed. A valid command 0 answer
    // then switches the profile to the long address in handleFrame.
    setDeviceFromProfile(profile);
    scanTransactionId = transactionId;
}

void HomePage::stopScan()
{
    // Timer and queue are emptied before the cancellation, so whatever it sets off finds no step
    // left to send.
    scanTimer.stop();
    scanQueue.clear();
    cancelScanStep(QStringLiteral("地址扫描已停止"));
    appendLog(QStringLiteral("扫描结束。"));
}
