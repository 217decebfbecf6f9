// The page's signal wiring, the relays of the session's traffic and the decoding of every
// completed transaction's answer: command 0 sets the profile and the online identity, command 6
// adopts the returned polling address, process data goes to the variable cards.

#include "home_page.h"

#include "buttons.h"
#include "hart_bytes.h"
#include "hart_common_tables.h"
#include "hart_monitor_panel.h"
#include "hart_operation_controller.h"
#include "inputs.h"
#include "labels.h"

#include <QStringList>

// Joins the page's parts: user actions go to their handlers, service signals to the relays,
// transport signals to the port handlers, and the two timers to the next scan or poll command. Run
// it once, after the widgets and the operation controller exist; a second run would make every
// handler fire twice.
void HomePage::connectSignals()
{
    connect(refreshPortsButton, &QAbstractButton::clicked, this, &HomePage::refreshPorts);
    connect(connectButton, &QAbstractButton::clicked, this, &HomePage::connectOrDisconnect);
    connect(scanCurrentButton, &QAbstractButton::clicked, this, &HomePage::scanCurrentAddress);
    connect(scanRangeButton, &QAbstractButton::clicked, this, &HomePage::scanAddressRange);
    connect(ddManagementButton, &QAbstractButton::clicked, this, &HomePage::openDdManagement);
    connect(curveButton, &QAbstractButton::clicked, this, &HomePage::showCurveFlyout);
    connect(commandSendButton, &QAbstractButton::clicked, this, &HomePage::sendSelectedCommand);
    connect(manualSendButton, &QAbstractButton::clicked, this, &HomePage::sendManualCommand);
    connect(pollButton, &QAbstractButton::clicked, this, &HomePage::startOrStopPolling);
    connect(operationController, &HartOperationController::operationStatusChanged, this,
            [this](quint64, const QString& message) { appendLog(message); });
    connect(operationController, &HartOperationController::operationCompleted, this,
            [this](quint64, const QString& message) { appendLog(message); });
    connect(operationController, &HartOperationController::operationFailed, this,
            [this](quint64, int, const QString& message) { appendLog(QStringLiteral("操作失败：%1").arg(message)); });
    // The inputs are rebuilt first, so the preview is updated only after they belong to the newly
    // selected command.
    connect(standardCommandCombo, &QComboBox::currentIndexChanged, this, [this]() {
        rebuildSelectedCommandInputs();
        updateSelectedCommandPreview();
    });
    // These five edits share one handler, which compares old and new values itself. The long
    // address uses editingFinished and not each keystroke, so a half-typed address is not applied
    // while the user is typing.
    connect(portCombo, &QComboBox::currentIndexChanged, this, &HomePage::applyDeviceEditor);
    connect(pollingAddressCombo, &QComboBox::currentIndexChanged, this, &HomePage::applyDeviceEditor);
    connect(addressModeCombo, &QComboBox::currentIndexChanged, this, &HomePage::applyDeviceEditor);
    connect(longAddressEdit, &QLineEdit::editingFinished, this, &HomePage::applyDeviceEditor);
    connect(preambleCombo, &QComboBox::currentIndexChanged, this, &HomePage::applyDeviceEditor);
    connect(&communicationService, &HartCommunicationService::requestTransmitted, this,
            &HomePage::relayRequestTransmitted);
    // The service offers two frame signals: the trace one feeds the monitor, the other feeds the
    // burst telemetry. Swapping them would change what each side sees.
    connect(&communicationService, &HartCommunicationService::traceFrameObserved, this, &HomePage::relayFrameObserved);
    connect(&communicationService, &HartCommunicationService::frameObserved, this, &HomePage::handleBurstTelemetry);
    connect(&communicationService, &HartCommunicationService::traceIncompleteFrameObserved, this,
            &HomePage::relayIncompleteFrame);
    connect(&communicationService, &HartCommunicationService::transactionDelayed, this, &HomePage::relayDelayed);
    connect(&communicationService, &HartCommunicationService::transactionCompleted, this, &HomePage::relayCompleted);
    connect(&communicationService, &HartCommunicationService::transactionTimedOut, this, &HomePage::relayTimedOut);
    connect(&communicationService, &HartCommunicationService::transactionFailed, this, &HomePage::relayFailed);
    connect(&serial, &HartTransport::opened, this, &HomePage::handlePortOpened);
    connect(&serial, &HartTransport::closed, this, &HomePage::handlePortClosed);
    connect(&serial, &HartTransport::errorOccurred, this, &HomePage::handlePortError);
    connect(&scanTimer, &QTimer::timeout, this, &HomePage::sendNextScanCommand);
    connect(&pollTimer, &QTimer::timeout, this, &HomePage::sendPollCommand);
}

// The relays share one pattern: show the event in the monitor panel, then emit the page's own
// signal, so that outside listeners need no access to the service.
void HomePage::relayRequestTransmitted(quint64 transactionId, int commandNumber, const QByteArray& requestBytes,
                                       int retryNumber)
{
    monitorPanel->appendOutgoing(requestBytes, transactionId, retryNumber);
    emit hartTraceRequestTransmitted(transactionId, commandNumber, requestBytes, retryNumber);
}

void HomePage::relayFrameObserved(const HartFrame& frame, quint64 transactionId)
{
    monitorPanel->appendFrame(QStringLiteral("RX"), frame, transactionId);
    emit hartTraceFrameObserved(frame, transactionId);
}

void HomePage::relayIncompleteFrame(const QByteArray& bytes, quint64 transactionId)
{
    monitorPanel->appendIncompleteFrame(bytes, transactionId);
    emit hartTraceIncompleteFrameObserved(bytes, transactionId);
}

// A delayed transaction is still running and will be retried, so settleScanAndPoll is not called
// here. A scan step keeps its id and waits for the final outcome.
void HomePage::relayDelayed(quint64 transactionId, int commandNumber, quint8 responseCode, int retryNumber)
{
    const QString result = QStringLiteral("延迟响应 %1，第 %2 次重试")
                               .arg(hartResponseStatusText(responseCode), QString::number(retryNumber));
    // Both values go into a single arg call, which fills the places in one pass. With chained
    // calls, a "%1" inside the inserted text would be taken for a place to fill.
    appendLog(QStringLiteral("CMD %1 %2。").arg(QString::number(commandNumber), result));
    monitorPanel->appendTransactionEvent(transactionId, commandNumber, result, true);
    emit hartTraceEvent(transactionId, commandNumber, result, true);
    emit hartTransactionDelayed(transactionId, commandNumber, responseCode, retryNumber);
}

// Releases the scan or poll id that has just finished and tells whether it was a scan step. Id 0
// means "none" and is excluded, otherwise it would match an idle scan. If 17 is the scan's id, the
// first call returns true and a second call with 17 returns false. The relays call it first, so
// that handlers and listeners already see the id as free.
bool HomePage::settleScanAndPoll(quint64 transactionId)
{
    const bool scanStep = transactionId != 0 && transactionId == scanTransactionId;
    if (scanStep)
        scanTransactionId = 0;
    if (transactionId != 0 && transactionId == pollTransactionId)
        pollTransactionId = 0;
    return scanStep;
}

// The next step goes through the timer and is not sent directly, which leaves a pause on the line
// and lets the current signal handling finish. An empty queue ends the scan.
void HomePage::continueScan()
{
    if (!scanQueue.isEmpty())
        scanTimer.start();
    else
        stopScan();
}

void HomePage::relayCompleted(quint64 transactionId, const HartFrame& frame)
{
    const bool scanStep = settleScanAndPoll(transactionId);
    // The frame is decoded before the signal goes out, so listeners to hartTransactionCompleted
    // find the profile and identity already updated.
    handleFrame(frame);
    emit hartTransactionCompleted(transactionId, frame);
    if (scanStep)
        continueScan();
}

// During a scan a timeout is the ordinary result for an address with no device, so the scan goes
// on to the next one.
void HomePage::relayTimedOut(quint64 transactionId, int commandNumber)
{
    const bool scanStep = settleScanAndPoll(transactionId);
    const QString result = QStringLiteral("事务响应超时");
    appendLog(QStringLiteral("CMD %1 %2。").arg(QString::number(commandNumber), result));
    monitorPanel->appendTransactionEvent(transactionId, commandNumber, result, true);
    emit hartTraceEvent(transactionId, commandNumber, result, true);
    emit hartTransactionTimedOut(transactionId, commandNumber);
    if (scanStep)
        continueScan();
}

void HomePage::relayFailed(quint64 transactionId, int commandNumber, const QString& message)
{
    const bool scanStep = settleScanAndPoll(transactionId);
    const QString result = QStringLiteral("事务失败：%1").arg(message);
    appendLog(QStringLiteral("CMD %1 %2").arg(QString::number(commandNumber), result));
    monitorPanel->appendTransactionEvent(transactionId, commandNumber, result, true);
    emit hartTraceEvent(transactionId, commandNumber, result, true);
    emit hartTransactionFailed(transactionId, commandNumber, message);
    // Continues only while the port is open; after a close, handlePortClosed clears the queue. A
    // step cancelled by cancelScanStep does not get here as a scan step, because its id was zeroed
    // beforehand.
    if (scanStep && serial.isOpen())
        continueScan();
}

// Shows the raw answer first, so that even an empty or rejected one is visible, then checks the
// response code, and only then decodes by command.
void HomePage::handleFrame(const HartFrame& frame)
{
    const QString responseText = QStringLiteral("%1 · %2").arg(frame.summary(), bytesToHex(frame.data));
    responseLabel->setText(responseText);
    responseLabel->setToolTip(responseText);
    responseLabel->adjustSize();
    // The response code is read from the first byte below, so an empty answer has to stop here.
    if (frame.data.isEmpty())
        return;

    // Zero means success. A non-zero code is either a warning for this particular command, in
    // which case the data still counts, or an error, after which nothing is decoded and the
    // profile stays as it was.
    const quint8 code = quint8(frame.data.at(0));
    const int commandNumber = hartFrameCommandNumber(frame);
    const bool warning = hartCommandResponseIsWarning(commandNumber, code);
    if (code != 0 && !warning) {
        appendLog(QStringLiteral("CMD %1 返回%2，已停止数据解码。")
                      .arg(QString::number(commandNumber), hartResponseStatusText(code)));
        return;
    }
    if (warning) {
        appendLog(QStringLiteral("CMD %1 返回警告%2，继续解析仪表采用值。")
                      .arg(QString::number(commandNumber), hartResponseStatusText(code)));
    }

    const QByteArray payload = hartFrameResponseData(frame);
    if (frame.command != 0) {
        // Command 6 writes the polling address and the device echoes the one it now uses. Adopting
        // the echo, not the requested value, keeps later short-address commands on target. An
        // answer without payload goes to the telemetry branch instead.
        if (commandNumber == 6 && !payload.isEmpty()) {
            // The mask keeps the low six bits, so the result is always 0 to 63: 0x45 becomes 5.
            storedProfile.pollingAddress = quint8(payload.at(0)) & 0x3F;
            setDeviceFromProfile(storedProfile);
            appendLog(QStringLiteral("CMD 6 已采用设备返回的轮询地址 %1。").arg(storedProfile.pollingAddress));
        } else {
            decodeProcessTelemetry(commandNumber, payload, QStringLiteral("CMD %1").arg(commandNumber));
        }
        return;
    }

    QString error;
    const HartOnlineDeviceIdentity identity = parseHartCommand0Identity(frame, &error);
    // An unusable identity clears the online one but leaves the stored profile alone, so the
    // device settings survive a bad answer.
    if (!identity.valid) {
        clearOnlineDeviceIdentity();
        appendLog(QStringLiteral("CMD 0 身份无效：%1").arg(error));
        return;
    }

    // From here on commands use the device's unique address. Scan steps are not affected, since
    // sendNextScanCommand sets the short form itself.
    storedProfile.longAddress = identity.uniqueAddress;
    storedProfile.addressMode = HartAddressMode::LongAddress;
    // Only a short frame carries the polling address; in a long frame the first byte belongs to
    // the unique address. The top two bits are not part of the address, so 0x85 gives 5.
    if (!frame.longAddress && !frame.address.isEmpty())
        storedProfile.pollingAddress = quint8(frame.address.at(0)) & 0x3F;
    // Byte 3 is the preamble count the device asks for. The quint8 cast matters where char is
    // signed: 0xFF becomes 255 and is cut to 20, whereas -1 would be raised to 2. A payload too
    // short to hold the byte also gives 2.
    storedProfile.preambleCount = payload.size() > 3 ? qBound(2, int(quint8(payload.at(3))), 20) : 2;
    // The counter takes bytes 14 and 15, so at least 16 are needed: 0x01 0x2C gives 300. Shorter
    // answers get -1, which cannot be confused with a real count of 0.
    storedProfile.configurationChangeCounter = payload.size() >= 16 ? int(be16(payload, 14)) : -1;
    // The profile is set before the identity, so listeners to the identity change already find the
    // matching address. The editor's signals are blocked in this call, so applyDeviceEditor does
    // not clear the identity on the way.
    setDeviceFromProfile(storedProfile);
    setOnlineDeviceIdentity(identity);
    showCommand0Identity(frame, identity);
}

// Only builds texts for the two labels; profile and identity are not changed. Codes missing from
// the tables are shown with their number, so the user can still look them up.
void HomePage::showCommand0Identity(const HartFrame& frame, const HartOnlineDeviceIdentity& identity)
{
    const QByteArray payload = hartFrameResponseData(frame);
    HartExpandedDeviceTypeInfo entry = HartCommonTables::expandedDeviceTypeInfo(identity.expandedDeviceType);
    const bool entryOfOtherCompany = !entry.valid || entry.companyCode != identity.manufacturerId;
    // When manufacturer and type each fit in one byte, the table is searched again under the
    // combined code: 0x12 and 0x34 give 18 * 256 + 52 = 4660, or 0x1234. The limits keep the
    // result within 16 bits, 65535 at most. The second result replaces the first even if it is
    // invalid.
    if (identity.manufacturerFromCommand0 && entryOfOtherCompany && identity.manufacturerId < 256
        && identity.expandedDeviceType < 256) {
        entry = HartCommonTables::expandedDeviceTypeInfo(
            quint16(identity.manufacturerId * 256 + identity.expandedDeviceType));
    }
    // Zero stands for "unknown". The manufacturer in the identity comes first, and the owner of
    // the device type entry is used only when there is none.
    quint16 manufacturer = 0;
    if (identity.hasManufacturer)
        manufacturer = identity.manufacturerId;
    else if (entry.valid)
        manufacturer = entry.companyCode;

    const QString manufacturerText = manufacturer != 0 ? HartCommonTables::manufacturerDisplay(manufacturer)
                                                       : QStringLiteral("未返回且设备类型表中无厂商");
    const QString typeHex = lowerHexDigits(identity.expandedDeviceType, 4);
    const QString typeDecimal = QString::number(identity.expandedDeviceType);
    const QString deviceText = entry.valid ? QStringLiteral("%1（0x%2 / %3）").arg(entry.description, typeHex, typeDecimal)
                                           : QStringLiteral("未分配设备类型（0x%1 / %2）").arg(typeHex, typeDecimal);
    const QString manufacturerName = manufacturer != 0 ? HartCommonTables::manufacturerName(manufacturer)
                                                       : QStringLiteral("未知厂商");
    const QString deviceName = entry.valid ? entry.description : QStringLiteral("未知设备 0x%1").arg(typeHex);

    QStringList card;
    card << QStringLiteral("厂商：%1").arg(manufacturerText);
    card << QStringLiteral("设备：%1").arg(deviceText);
    card << QStringLiteral("HART 修订：%1").arg(identity.universalRevision);
    card << QStringLiteral("设备修订：%1").arg(identity.deviceRevision);
    // The device ID is three bytes long, so the mask and the six digits belong together:
    // 0x01ABCDEF is shown as abcdef.
    card << QStringLiteral("Device ID：0x%1").arg(lowerHexDigits(identity.deviceId & 0xFFFFFFu, 6));
    card << QStringLiteral("长地址：%1").arg(bytesToHex(identity.uniqueAddress));
    const QString signalling = HartCommonTables::commonTableValue(QStringLiteral("10"), identity.physicalSignalingCode);
    card << QStringLiteral("物理信号：%1（码 %2）")
                .arg(signalling.isEmpty() ? QStringLiteral("未分配") : signalling,
                     QString::number(identity.physicalSignalingCode));
    // The flags are byte 8, so at least 9 bytes are needed. The length checks here and below drop
    // a line for shorter answers, where a default value would look like a real one.
    if (payload.size() >= 9) {
        const QString flags = HartCommonTables::commonTableFlags(QStringLiteral("11"), identity.flags);
        card << QStringLiteral("设备标志：%1（0x%2）")
                    .arg(flags.isEmpty() ? QStringLiteral("无已定义标志") : flags, lowerHexDigits(identity.flags, 2));
    }
    // The profile code is byte 21, so 22 bytes are required; an answer one byte shorter can still
    // show the distributor below.
    if (payload.size() >= 22) {
        const quint8 profileCode = quint8(payload.at(21));
        const QString profile = HartCommonTables::commonTableValue(QStringLiteral("57"), profileCode);
        card << QStringLiteral("设备 Profile：%1（码 %2）")
                    .arg(profile.isEmpty() ? QStringLiteral("未分配") : profile, QString::number(profileCode));
    }
    // The distributor takes bytes 19 and 20. Zero names no distributor, so the line is left out.
    if (payload.size() >= 21) {
        const quint16 distributor = quint16(be16(payload, 19));
        if (distributor != 0)
            card << QStringLiteral("私有标签分销商：%1").arg(HartCommonTables::manufacturerDisplay(distributor));
    }
    // Tested after the second lookup, so a device found under its combined code with a matching
    // manufacturer gives no warning.
    if (identity.manufacturerFromCommand0 && entry.valid && entry.companyCode != identity.manufacturerId)
        card << QStringLiteral("警告：CMD 0 厂商代码与 Common Table 1 的设备归属不一致");
    const QString cardText = card.join(QLatin1Char('\n'));

    deviceLabel->setText(QStringLiteral("%1 · HART %2").arg(deviceName, QString::number(identity.universalRevision)));
    deviceLabel->setStyleSheet(QStringLiteral("color: #0f7b0f;"));
    deviceLabel->setToolTip(cardText);
    // Replaces the summary that handleFrame has just put in this label. The raw bytes stay in the
    // tool tip and come from frame.data, so they include the response code that precedes the
    // payload.
    responseLabel->setText(QStringLiteral("CMD 0 · %1 · %2").arg(deviceName, manufacturerName));
    responseLabel->setToolTip(QStringLiteral("%1\n原始响应：%2").arg(cardText, bytesToHex(frame.data)));
    responseLabel->adjustSize();
}
