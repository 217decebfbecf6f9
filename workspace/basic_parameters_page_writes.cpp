// The basic parameters page's write actions: each checks its input, builds the request data and
// hands it to the section's guarded send path. Numbers are big-endian, values IEEE-754 singles.

#include "basic_parameters_page.h"

#include "hart_value_codec.h"
#include "home_page.h"
#include "inputs.h"

#include <QDate>
#include <QRegularExpression>
#include <QVariant>

// Reads the code stored as item data, not the visible text. With nothing selected the data is an
// invalid QVariant, toInt fails and the fallback is returned. Items added by setComboCode are read
// the same way.
int BasicParametersPage::comboCode(FluentQt::ComboBox* combo, int fallback) const
{
    if (!combo)
        return fallback;
    bool ok = false;
    const int code = combo->currentData().toInt(&ok);
    return ok ? code : fallback;
}

bool BasicParametersPage::compatibleBurstFormat() const
{
    // Without a home page or a valid identity the answer is false, so the burst writes use the
    // longer HART 7 requests.
    if (!homePage)
        return false;
    const HartOnlineDeviceIdentity identity = homePage->onlineDeviceIdentity();
    return identity.valid && identity.universalRevision <= 6;
}

void BasicParametersPage::writeUnit()
{
    // The cast to char keeps the low eight bits, so code 250 goes out as 0xFA.
    sendCommand(44, QByteArray(1, char(comboCode(unitCombo, 0))), QStringLiteral("写入 PV 单位"));
}

void BasicParametersPage::writeRange()
{
    double upper = 0;
    double lower = 0;
    // The first editor that fails ends the test, so nothing is sent unless both limits could be
    // read.
    if (!editValue(upperRangeEdit, &upper, QStringLiteral("量程上限"))
        || !editValue(lowerRangeEdit, &lower, QStringLiteral("量程下限"))) {
        return;
    }
    // Nine bytes: with unit code 57, upper 100 and lower 0 the request is 39 42 C8 00 00 00 00 00
    // 00. The unit travels with the limits because it gives them their meaning.
    const QByteArray payload =
        QByteArray(1, char(comboCode(unitCombo, 0))) + floatToBE(float(upper)) + floatToBE(float(lower));
    sendCommand(35, payload, QStringLiteral("写入 PV 量程"));
}

void BasicParametersPage::writeDamping()
{
    double damping = 0;
    if (!editValue(dampingEdit, &damping, QStringLiteral("阻尼时间")))
        return;
    // Zero is accepted; only negative times stop here.
    if (damping < 0) {
        setStatus(QStringLiteral("阻尼时间不能为负数"), FluentQt::InfoLevel::Error);
        return;
    }
    sendCommand(34, floatToBE(float(damping)), QStringLiteral("写入 PV 阻尼"));
}

void BasicParametersPage::writeTransferFunction()
{
    sendCommand(47, QByteArray(1, char(comboCode(transferFunctionCombo, 0))), QStringLiteral("写入 PV 输出特性"));
}

void BasicParametersPage::writeMessage()
{
    sendCommand(17, encodePackedAscii(messageEdit->text(), 24), QStringLiteral("写入设备信息"));
}

void BasicParametersPage::writeTagDescriptorDate()
{
    static const QRegularExpression isoDatePattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString dateText = dateEdit->text().trimmed();
    // The pattern fixes the number of digits and the separators, then QDate checks the calendar.
    // 2024-02-30 matches the pattern but yields an invalid date, and an empty field fails the
    // pattern.
    const QDate date = isoDatePattern.match(dateText).hasMatch() ? QDate::fromString(dateText, Qt::ISODate) : QDate();
    // The year is sent in one byte as an offset from 1900, so 1900 + 255 = 2155 is the last one
    // that fits.
    if (!date.isValid() || date.year() < 1900 || date.year() > 2155) {
        setStatus(QStringLiteral("日期格式应为 YYYY-MM-DD，年份范围 1900–2155"), FluentQt::InfoLevel::Error);
        return;
    }
    // Command 18 writes all three values at once: 6 + 12 + 3 = 21 bytes. Changing only the tag
    // therefore also sends the descriptor and date now in the editors.
    QByteArray payload = encodePackedAscii(tagEdit->text(), 6) + encodePackedAscii(descriptorEdit->text(), 12);
    payload.append(char(date.day()));
    payload.append(char(date.month()));
    payload.append(char(date.year() - 1900));
    sendCommand(18, payload, QStringLiteral("写入标记、描述符和日期"));
}

void BasicParametersPage::writeFinalAssemblyNumber()
{
    bool ok = false;
    const uint number = finalAssemblyEdit->text().trimmed().toUInt(&ok, 10);
    // Three bytes hold at most 2^24 - 1 = 16777215. Empty text, a minus sign or letters already
    // make toUInt fail.
    if (!ok || number > 16777215u) {
        setStatus(QStringLiteral("装配号应为 0–16777215 的整数"), FluentQt::InfoLevel::Error);
        return;
    }
    sendCommand(19, unsignedToBE(number, 3), QStringLiteral("写入最终装配号"));
}

void BasicParametersPage::writePollingAddress()
{
    // Command 6 carries both values, so changing the address also sends the selected loop current
    // mode. Address 5 with mode 1 gives 05 01.
    const int address = comboCode(pollingAddressCombo, 0);
    const int mode = comboCode(loopCurrentModeCombo, 1);
    QByteArray payload;
    payload.append(char(address));
    payload.append(char(mode));
    sendCommand(6, payload,
                QStringLiteral("写入短地址 %1 · 回路电流模式 %2").arg(QString::number(address), QString::number(mode)));
}

void BasicParametersPage::writeBurstCommand()
{
    const int command = comboCode(burstCommandCombo, 1);
    const bool compatible = compatibleBurstFormat();
    // A HART 5/6 device takes the number in one byte, a HART 7 device in two. An item learned
    // from an answer may hold a number that does not fit (-1 when the answer carried none).
    const int largest = compatible ? 0xFF : 0xFFFF;
    if (command < 0 || command > largest) {
        setStatus(QStringLiteral("脉冲命令号 %1 无效，应为 0–%2 的整数，未发送")
                      .arg(QString::number(command), QString::number(largest)),
                  FluentQt::InfoLevel::Error);
        return;
    }
    // For command 48 the short form is 30 and the long form 00 30 00. The last byte of the long
    // form selects burst message 0.
    const QByteArray payload = compatible ? QByteArray(1, char(command)) : unsignedToBE(quint64(command), 2) + '\0';
    sendCommand(108, payload, QStringLiteral("设置脉冲命令号"));
}

void BasicParametersPage::setBurstEnabled(bool on)
{
    // The first byte switches burst mode on or off. The longer format adds the burst message
    // number, again 0, so switching on sends 01 or 01 00.
    QByteArray payload(1, on ? '\1' : '\0');
    if (!compatibleBurstFormat())
        payload.append('\0');
    sendCommand(109, payload, on ? QStringLiteral("进入脉冲模式") : QStringLiteral("退出脉冲模式"));
}
