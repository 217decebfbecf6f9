// The calibration page's jobs and the answers to them: fixed current, loop current trims, PV zero,
// and the PV trim chain CMD 50 (which device variable is the PV) → CMD 81 (its trim rules) →
// CMD 82 (one trim point).

#include "calibration_page.h"

#include "buttons.h"
#include "hart_frame.h"
#include "hart_value_codec.h"
#include "inputs.h"
#include "labels.h"

namespace {

// The commands whose answers the page reads.
bool calibrationCommand(int command)
{
    switch (command) {
    case 40:
    case 43:
    case 45:
    case 46:
    case 50:
    case 81:
    case 82:
        return true;
    default:
        return false;
    }
}

// Reads the four bytes at `offset` without checking the length itself. Its caller runs only on
// payloads of at least 23 bytes, and its highest offset is 15, so the last byte read is 18.
QString limitText(const QByteArray& data, int offset)
{
    return QString::number(double(floatFromBE(data, offset, nullptr)), 'g', 7);
}

} // namespace

bool CalibrationPage::editorValue(FluentQt::LineEdit* edit, double* out, const QString& name)
{
    return editValue(edit, out, name);
}

void CalibrationPage::sendFixedCurrent(double milliamps)
{
    // The range is written as a negated test so that NaN, which fails both comparisons, is refused
    // as well.
    if (!(milliamps >= 0 && milliamps <= 30)) {
        setStatus(QStringLiteral("固定输出电流应在 0–30 mA 范围内"), FluentQt::InfoLevel::Error);
        return;
    }
    // Zero is not a current to hold: it ends the fixed current mode, so it gets a label of its
    // own.
    const QString label = milliamps == 0 ? QStringLiteral("退出固定电流模式")
                                         : QStringLiteral("固定输出 %1 mA").arg(QString::number(milliamps, 'f', 3));
    sendCommand(40, floatToBE(float(milliamps)), label);
}

// The value sent is the reading of the external ammeter, not the nominal 4 or 20 mA; `command`
// alone tells the device which end is trimmed.
void CalibrationPage::sendLoopTrim(int command, FluentQt::LineEdit* edit, const QString& operation)
{
    double value = 0;
    if (!editorValue(edit, &value, QStringLiteral("外部实测电流")))
        return;
    sendCommand(command, floatToBE(float(value)),
                QStringLiteral("%1 · 实测 %2 mA").arg(operation, QString::number(value, 'f', 4)));
}

void CalibrationPage::forgetTrimRules()
{
    pvDeviceVariableCode = -1;
    pvTrimUnitCode = -1;
    pvLowTrimButton->setEnabled(false);
    pvHighTrimButton->setEnabled(false);
}

void CalibrationPage::requestTrimGuidelines()
{
    // Tested before the rules are dropped, so a press during a running operation leaves the rules
    // already read in place.
    if (activeOperationId != 0) {
        showBusy();
        return;
    }
    // Rules from an earlier read must not outlast a new one: if either 50 or 81 fails, both trim
    // buttons stay off.
    forgetTrimRules();
    sendCommand(50, QByteArray(), QStringLiteral("读取 PV 实际设备变量码"));
}

void CalibrationPage::sendPvTrimPoint(bool upper)
{
    // Between the answers to 50 and 81 the variable code is known but the unit code is still -1,
    // so both are tested.
    if (pvDeviceVariableCode < 0 || pvTrimUnitCode < 0) {
        setStatus(QStringLiteral("请先读取 PV 校正规则"), FluentQt::InfoLevel::Warning);
        return;
    }
    double value = 0;
    if (!editorValue(upper ? pvHighEdit : pvLowEdit, &value, upper ? QStringLiteral("高点值") : QStringLiteral("低点值")))
        return;
    // Seven bytes: variable code, point (1 low, 2 high), unit code, big-endian float. Variable 0,
    // high point, unit code 57 and value 100 give 00 02 39 42 C8 00 00. The value is taken to be
    // in the unit the device reported; nothing is converted.
    QByteArray payload;
    payload.append(char(pvDeviceVariableCode & 0xFF));
    payload.append(char(upper ? 2 : 1));
    payload.append(char(pvTrimUnitCode & 0xFF));
    payload.append(floatToBE(float(value)));
    sendCommand(82, payload,
                QStringLiteral("PV %1校正 · %2")
                    .arg(upper ? QStringLiteral("高点") : QStringLiteral("低点"), QString::number(value, 'g', 8)));
}

void CalibrationPage::handleOperationFrame(quint64 operationId, int commandNumber, const HartFrame& frame,
                                           bool readBack, bool finalFrame)
{
    Q_UNUSED(readBack);
    if (takeOperationFrame(operationId, commandNumber, finalFrame))
        handleFrame(frame);
}

void CalibrationPage::handleFrame(const HartFrame& frame)
{
    if (!acceptedAnswer(frame))
        return;
    const int command = hartFrameCommandNumber(frame);
    if (!calibrationCommand(command)) {
        pendingCommand = -1;
        return;
    }
    appendHistory(QStringLiteral("RX CMD %1 · %2").arg(QString::number(command), bytesToHex(frame.data)));
    const quint8 responseCode = quint8(frame.data.at(0));
    const QByteArray data = hartFrameResponseData(frame);

    if (command == 50 && data.size() >= 4) {
        // Leaves before the reset at the end, because this call clears pendingCommand itself and
        // may then send command 81; the reset must not run after that send.
        applyPvDeviceVariable(quint8(data.at(0)));
        return;
    }
    if ((command == 40 || command == 45 || command == 46) && data.size() >= 4) {
        setStatus(QStringLiteral("CMD %1 成功 · 仪表返回 %2 mA")
                      .arg(QString::number(command),
                           QString::number(double(floatFromBE(data, 0, nullptr)), 'f', 4)),
                  FluentQt::InfoLevel::Success);
    } else if (command == 81 && data.size() >= 23) {
        applyTrimRules(data);
    } else if (command == 50 || command == 81) {
        // The PV code and the trim rules are what these reads are for: without them nothing is
        // learned, and that is no success.
        reportShortAnswer(command);
    } else {
        reportAnswer(command, responseCode);
    }
    pendingCommand = -1;
}

void CalibrationPage::applyPvDeviceVariable(int code)
{
    // A code above 243 is stored too, but the unit code is still -1 then, so sendPvTrimPoint goes
    // on refusing.
    pvDeviceVariableCode = code;
    pendingCommand = -1;
    if (code > 243) {
        setStatus(QStringLiteral("CMD 50 返回的 PV 设备变量码 %1 不可用于 CMD 81/82").arg(code),
                  FluentQt::InfoLevel::Error);
        holdAnswerStatus();
        return;
    }
    sendCommand(81, QByteArray(1, char(code)), QStringLiteral("读取 PV 设备变量 %1 校正规则").arg(code));
}

void CalibrationPage::applyTrimRules(const QByteArray& data)
{
    // The code in this answer replaces the one from command 50, so command 82 names the variable
    // these rules belong to.
    pvDeviceVariableCode = quint8(data.at(0));
    const int supported = quint8(data.at(1));
    pvTrimUnitCode = quint8(data.at(2));
    pvRulesLabel->setText(QStringLiteral("仪表返回：支持码 %1 · 单位码 %2 · 低点 %3…%4 · 高点 %5…%6")
                              .arg(QString::number(supported), QString::number(pvTrimUnitCode), limitText(data, 3),
                                   limitText(data, 7), limitText(data, 11), limitText(data, 15)));
    // Code 1 allows the low point, 2 the high point and 3 both; any other code leaves both buttons
    // off.
    pvLowTrimButton->setEnabled(supported == 1 || supported == 3);
    pvHighTrimButton->setEnabled(supported == 2 || supported == 3);
    setStatus(QStringLiteral("PV 校正规则读取成功"), FluentQt::InfoLevel::Success);
}
