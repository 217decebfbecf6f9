// The basic parameters page's answers: every accepted ACK of the page's own operation is applied
// to the fields it carries, and reported.

#include "basic_parameters_page.h"

#include "hart_bytes.h"
#include "hart_common_tables.h"
#include "hart_frame.h"
#include "hart_value_codec.h"
#include "home_page.h"
#include "info_badge.h"
#include "inputs.h"
#include "labels.h"

#include <QDate>
#include <QVariant>

namespace {

// Shortest payload (after response code and device status) each handled answer must carry.
int minimumPayloadLength(int command)
{
    // Each length covers the highest offset handleFrame reads for that command without a check of
    // its own. Command 14 reads a four-byte float at offset 12 and so needs 16 bytes, and command
    // 0 reads a three-byte ID at offset 9 and so needs 12. Raise the entry before a handler reads
    // further. A read command and its matching write share one entry because their answers have
    // the same layout.
    switch (command) {
    case 0: return 12;
    case 6: return 2;
    case 12:
    case 17: return 24;
    case 13:
    case 18: return 21;
    case 14: return 16;
    case 15: return 18;
    case 16:
    case 19: return 3;
    case 34: return 4;
    case 35: return 9;
    case 44:
    case 47:
    case 105:
    case 108:
    case 109: return 1;
    default: return -1;  // not an answer this page applies
    }
}

QString floatText(const QByteArray& bytes, int offset)
{
    // Eight significant digits hide the noise of widening a single to double: a stored 0.1 shows
    // as 0.1, not as 0.10000000149. The 'g' format also drops trailing zeros, so 4.0 shows as 4.
    return QString::number(double(floatFromBE(bytes, offset, nullptr)), 'g', 8);
}

QString unitText(int code)
{
    return HartCommonTables::engineeringUnitDisplay(quint8(code), -1);
}

// Shows an answered value from its first character, also when the editor is too narrow for all.
void showText(FluentQt::LineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
}

QString transferFunctionText(int code)
{
    return HartCommonTables::commonTableValue(QStringLiteral("3"), quint32(code));
}

} // namespace

void BasicParametersPage::handleOperationFrame(quint64 operationId, int commandNumber, const HartFrame& frame,
                                               bool readBack, bool finalFrame)
{
    // takeOperationFrame decides whether the frame belongs to this page; a refused one leaves
    // history and fields untouched.
    if (!takeOperationFrame(operationId, commandNumber, finalFrame))
        return;
    appendHistory(QStringLiteral("RX%1 CMD %2 · %3")
                      .arg(readBack ? QStringLiteral(" VERIFY") : QString(), QString::number(commandNumber),
                           bytesToHex(frame.data)));
    // A read-back takes the same path as a first answer, so after a verified write the fields show
    // what the device returned, not what was typed. readBack only changes the history line.
    handleFrame(frame);
}

// Selects the item whose data equals the code, adding one when the list has none. A code the list
// was not built with is therefore still shown, and comboCode can send it back unchanged. The text
// is used only for a new item; an existing item keeps its own.
void BasicParametersPage::setComboCode(FluentQt::ComboBox* combo, int code, const QString& text)
{
    if (!combo)
        return;
    int index = combo->findData(code);
    if (index < 0) {
        // The code is stored as item data, so the next answer with the same code finds this item
        // instead of adding a duplicate. addItem appends, which makes count() - 1 the new index.
        combo->addItem(text, QIcon(), code);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

void BasicParametersPage::handleFrame(const HartFrame& frame)
{
    if (!acceptedAnswer(frame))
        return;
    const int command = hartFrameCommandNumber(frame);
    const int minimum = minimumPayloadLength(command);
    // A command without an entry changes no field and is not reported, but it still ends the wait
    // by resetting pendingCommand.
    if (minimum < 0) {
        pendingCommand = -1;
        return;
    }
    appendHistory(QStringLiteral("RX CMD %1 · %2").arg(QString::number(command), bytesToHex(frame.data)));
    const quint8 responseCode = quint8(frame.data.at(0));
    // The payload starts after the response code and device status, so all offsets below count
    // from the first byte behind them.
    const QByteArray payload = hartFrameResponseData(frame);
    // The length is checked before any field is set, so a short answer leaves the old values in
    // place rather than filling half of them.
    if (payload.size() < minimum) {
        reportShortAnswer(command);
        pendingCommand = -1;
        return;
    }

    switch (command) {
    case 0:
        applyIdentity(payload);
        break;
    case 6: {
        // The mask keeps the low six bits, which limits the address to 0–63: a byte of 0x45 gives
        // address 5.
        const int address = quint8(payload.at(0)) & 0x3F;
        const int mode = quint8(payload.at(1));
        setComboCode(pollingAddressCombo, address, QStringLiteral("地址 %1").arg(address));
        setComboCode(loopCurrentModeCombo, mode, QStringLiteral("回路电流模式 %1").arg(mode));
        // The home page holds a polling address too, the one applyIdentity shows, so it is told
        // about the answered one.
        if (homePage)
            homePage->applyPollingAddressFromPage(address);
        break;
    }
    case 12:
    case 17:
        // Packed ASCII stores four characters in three bytes, so these 24 bytes hold 32
        // characters.
        showText(messageEdit, decodePackedAscii(payload, 0, 24));
        break;
    case 13:
    case 18: {
        // Bytes 0–5 hold 8 tag characters, bytes 6–17 hold 16 descriptor characters, and bytes
        // 18–20 hold day, month and year. writeTagDescriptorDate builds its request in the same
        // order.
        showText(tagEdit, decodePackedAscii(payload, 0, 6));
        showText(descriptorEdit, decodePackedAscii(payload, 6, 12));
        const int day = quint8(payload.at(18));
        const int month = quint8(payload.at(19));
        // The year byte counts from 1900, so 124 means 2024.
        const int year = quint8(payload.at(20)) + 1900;
        const QDate date(year, month, day);
        // A date that does not exist is shown as its raw numbers, for example 1900-0-0 for three
        // zero bytes. writeTagDescriptorDate refuses such a text, so it must be corrected before
        // the group can be written.
        showText(dateEdit, date.isValid() ? date.toString(Qt::ISODate)
                                         : QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day));
        break;
    }
    case 14: {
        const quint32 serial = be24(payload, 0);
        const int unit = quint8(payload.at(3));
        showText(sensorUpperLimitEdit, floatText(payload, 4));
        showText(sensorLowerLimitEdit, floatText(payload, 8));
        showText(minimumSpanEdit, floatText(payload, 12));
        showText(sensorSerialEdit, QString::number(serial));
        // The unit of the sensor limits appears only in this label. unitCombo holds the range
        // unit, which writeRange and writeUnit send, and must not be overwritten from here.
        sensorInfoLabel->setText(
            QStringLiteral("传感器序列号 %1 · 单位码 %2").arg(QString::number(serial), QString::number(unit)));
        break;
    }
    case 15: {
        const int alarm = quint8(payload.at(0));
        const int transferFunction = quint8(payload.at(1));
        const int unit = quint8(payload.at(2));
        // Write protection follows the three floats at offsets 3, 7 and 11, which end at byte 14.
        const int writeProtect = quint8(payload.at(15));
        // These two selections are also the input of the next write: writeRange sends the unit
        // chosen here together with the limits.
        setComboCode(unitCombo, unit, unitText(unit));
        setComboCode(transferFunctionCombo, transferFunction, transferFunctionText(transferFunction));
        showText(upperRangeEdit, floatText(payload, 3));
        showText(lowerRangeEdit, floatText(payload, 7));
        showText(dampingEdit, floatText(payload, 11));
        rangeInfoLabel->setText(QStringLiteral("报警 %1 · 写保护 %2 · 单位 %3")
                                    .arg(HartCommonTables::commonTableValue(QStringLiteral("6"), quint32(alarm)),
                                         HartCommonTables::commonTableValue(QStringLiteral("7"), quint32(writeProtect)),
                                         unitText(unit)));
        break;
    }
    case 16:
    case 19:
        showText(finalAssemblyEdit, QString::number(be24(payload, 0)));
        break;
    case 34:
        showText(dampingEdit, floatText(payload, 0));
        break;
    // The unit comes first, then the upper limit and the lower one, the same order in which
    // writeRange sends them.
    case 35: {
        const int unit = quint8(payload.at(0));
        setComboCode(unitCombo, unit, unitText(unit));
        showText(upperRangeEdit, floatText(payload, 1));
        showText(lowerRangeEdit, floatText(payload, 5));
        break;
    }
    case 44: {
        const int unit = quint8(payload.at(0));
        setComboCode(unitCombo, unit, unitText(unit));
        break;
    }
    case 47: {
        const int transferFunction = quint8(payload.at(0));
        setComboCode(transferFunctionCombo, transferFunction, transferFunctionText(transferFunction));
        break;
    }
    case 105:
        applyBurstState(payload);
        break;
    case 108: {
        // An answer of one or two bytes carries the number in its first byte; a longer one carries
        // it in two bytes, high byte first. Thus 03 gives 3 and 00 30 00 gives 48, matching the
        // two request formats of writeBurstCommand.
        const int burstCommand = int(payload.size() < 3 ? byteAt(payload, 0) : be16(payload, 0));
        setComboCode(burstCommandCombo, burstCommand, QStringLiteral("CMD %1").arg(burstCommand));
        break;
    }
    case 109: {
        // This answer carries no command number, so the badge shows the state alone and the combo
        // keeps its selection.
        const bool running = payload.at(0) != 0;
        burstStatusBadge->setText(running ? QStringLiteral("运行中") : QStringLiteral("已停止"));
        burstStatusBadge->setLevel(running ? FluentQt::InfoLevel::Success : FluentQt::InfoLevel::Attention);
        break;
    }
    default:
        break;
    }
    // Reported only once the fields are set; short and unknown answers have already returned
    // above.
    reportAnswer(command, responseCode);
    pendingCommand = -1;
}

void BasicParametersPage::applyIdentity(const QByteArray& payload)
{
    const quint16 deviceType = quint16(be16(payload, 1));
    const int universalRevision = quint8(payload.at(4));
    const quint32 deviceId = be24(payload, 9);
    QString manufacturerText;
    QString deviceText;
    // The manufacturer code occupies bytes 17 and 18, beyond the 12 bytes checked by handleFrame,
    // so it needs a check of its own. Without it the device type cannot be looked up by
    // manufacturer and is shown as a plain hex number.
    if (payload.size() > 18) {
        const quint16 manufacturer = quint16(be16(payload, 17));
        manufacturerText = HartCommonTables::manufacturerDisplay(manufacturer);
        deviceText = HartCommonTables::expandedDeviceTypeDisplay(manufacturer, deviceType);
    } else {
        manufacturerText = QStringLiteral("未返回厂商代码");
        deviceText = QStringLiteral("扩展设备类型 0x%1").arg(deviceType, 4, 16, QLatin1Char('0')).toUpper();
    }
    identityLabel->setText(QStringLiteral("厂商：%1 · 设备：%2 · HART %3 · 设备 ID 0x%4")
                               .arg(manufacturerText, deviceText, QString::number(universalRevision),
                                    hexDigits(deviceId, 6)));
    // The address is taken from the home page's device profile, not from this answer, and is 0
    // when there is no home page.
    const int address = homePage ? homePage->deviceProfile().pollingAddress : 0;
    setComboCode(pollingAddressCombo, address, QStringLiteral("地址 %1").arg(address));
}

void BasicParametersPage::applyBurstState(const QByteArray& payload)
{
    const bool running = payload.at(0) != 0;
    // One byte is enough for the running state. The command number stays -1 when the answer ends
    // there.
    int burstCommand = -1;
    if (payload.size() >= 2) {
        burstCommand = quint8(payload.at(1));
        // HART 7 announces an extended number with 31 and carries it in bytes 12-13.
        if (payload.size() >= 14 && burstCommand == 31)
            burstCommand = int(be16(payload, 12));
    }
    burstStatusBadge->setText(QStringLiteral("%1 · CMD %2")
                                  .arg(running ? QStringLiteral("运行中") : QStringLiteral("已停止"),
                                       QString::number(burstCommand)));
    burstStatusBadge->setLevel(running ? FluentQt::InfoLevel::Success : FluentQt::InfoLevel::Attention);
    setComboCode(burstCommandCombo, burstCommand, QStringLiteral("CMD %1").arg(burstCommand));
}
