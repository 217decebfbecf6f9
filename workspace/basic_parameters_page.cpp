// The basic parameters page's layout: two columns of cards (sensor, range and signal; instrument
// and sensor information, burst mode) and, standalone, the status card below them.

#include "basic_parameters_page.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_ui_helpers.h"
#include "hart_common_tables.h"
#include "hart_operation_controller.h"
#include "info_badge.h"
#include "inputs.h"
#include "labels.h"
#include "settings_page_layout.h"

#include <QGridLayout>

namespace {

// The transfer function codes the page offers, in the order they are listed.
const int transferFunctionCodes[] = {0,  1,  2,  3,  4,  5,  6,  10, 11, 12, 15, 16,  17,  30,  31,  32,  34,  37,
                                     40, 41, 42, 43, 44, 45, 100, 101, 102, 103, 104, 105, 106, 107, 230, 231, 232, 233};

// The burst message commands the page offers.
const int burstCommands[] = {1, 2, 3, 9, 33, 38, 48};

// One form row: the caption, the editor (132 pixels) and the action, left-aligned.
QWidget* makeRow(const QString& label, QWidget* editor, QWidget* action, QWidget* parent)
{
    // The caption is fixed at 104 pixels, so the editors of rows stacked in one card line up. A
    // null editor or action is skipped; the sensor rows pass no action.
    QWidget* row = SettingsLayout::boxWidget(parent, QBoxLayout::LeftToRight, 8);
    QBoxLayout* layout = SettingsLayout::boxOf(row);
    FluentQt::BodyLabel* caption = FluentUi::fieldLabel(label, row, 104);
    caption->setFixedWidth(104);
    layout->addWidget(caption);
    if (editor) {
        editor->setParent(row);
        editor->setFixedWidth(132);
        layout->addWidget(editor);
    }
    if (action) {
        action->setParent(row);
        action->setMinimumWidth(104);
        layout->addWidget(action);
    }
    layout->addStretch(1);
    return row;
}

QWidget* cardContent(QWidget* parent)
{
    return SettingsLayout::boxWidget(parent, QBoxLayout::TopToBottom, 8);
}

FluentQt::LineEdit* readOnlyEdit(QWidget* parent)
{
    auto* edit = new FluentQt::LineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

// A maximumLength of 0 sets no limit. The range, damping, date and assembly number fields pass
// none, so their placeholder is a mere hint and any text can stand in them when a write slot runs.
FluentQt::LineEdit* lineEdit(QWidget* parent, const QString& placeholder, int maximumLength = 0)
{
    auto* edit = new FluentQt::LineEdit(parent);
    edit->setPlaceholderText(placeholder);
    if (maximumLength > 0)
        edit->setMaxLength(maximumLength);
    return edit;
}

// Keeps a short field of the information grid wide enough for `sample`, however narrow the window.
void keepWidthFor(FluentQt::LineEdit* edit, const QString& sample)
{
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(sample) + 18);
}

} // namespace

BasicParametersPage::BasicParametersPage(HomePage* homePage, QWidget* parent, bool embedded)
    : InstrumentSettingsSection(homePage, parent, embedded)
{
    QVBoxLayout* layout = createSectionLayout(
        QStringLiteral("仪表基本参数设置"),
        QStringLiteral("读取传感器能力，并通过标准 HART 命令设置 PV 量程、单位、阻尼、输出特性和脉冲模式。"));

    QWidget* content = SettingsLayout::boxWidget(this, QBoxLayout::TopToBottom, 12);
    QBoxLayout* contentLayout = SettingsLayout::boxOf(content);
    layout->addWidget(content, 1);

    // The boxes are made without a parent; addLayout hands them to the layout around them, which
    // then owns them. Stretch 5 to 7 shares 1200 pixels as 500 and 700, the larger part for the
    // six-column information grid.
    QBoxLayout* columns = SettingsLayout::box(QBoxLayout::LeftToRight, 12);
    QBoxLayout* leftColumn = SettingsLayout::box(QBoxLayout::TopToBottom, 12);
    QBoxLayout* rightColumn = SettingsLayout::box(QBoxLayout::TopToBottom, 12);
    columns->addLayout(leftColumn, 5);
    columns->addLayout(rightColumn, 7);
    contentLayout->addLayout(columns, 1);

    leftColumn->addWidget(createSensorCard(content));
    leftColumn->addWidget(createRangeCard(content));
    rightColumn->addWidget(createIdentityCard(content));
    rightColumn->addWidget(createBurstCard(content));
    if (!embedded) {
        contentLayout->addWidget(createStatusCard(QStringLiteral("参数状态与通信"), content, 58,
                                                  QStringLiteral("参数读写通信记录"), 90),
                                 1);
    }

    // Signals are connected last, once the cards have created their fields; connected earlier, a
    // handler could run on widget pointers that are not set yet.
    connectSession();
    // The controller can be null: the page then keeps its full layout, but handleOperationFrame is
    // not connected.
    if (controller) {
        connect(controller, &HartOperationController::operationFrameReceived, this,
                &BasicParametersPage::handleOperationFrame);
    }
}

// The limits come from the device and cannot be edited. The CMD 14 answer also carries the sensor
// serial number, whose field is on the identity card, so this button is the one that asks for it.
FluentQt::HeaderCardWidget* BasicParametersPage::createSensorCard(QWidget* parent)
{
    QWidget* content = cardContent(parent);
    auto* layout = SettingsLayout::boxOf(content);
    sensorUpperLimitEdit = readOnlyEdit(content);
    sensorLowerLimitEdit = readOnlyEdit(content);
    minimumSpanEdit = readOnlyEdit(content);
    layout->addWidget(makeRow(QStringLiteral("传感器上限"), sensorUpperLimitEdit, nullptr, content));
    layout->addWidget(makeRow(QStringLiteral("传感器下限"), sensorLowerLimitEdit, nullptr, content));
    layout->addWidget(makeRow(QStringLiteral("最小量程"), minimumSpanEdit, nullptr, content));
    sensorInfoLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未读取 CMD 14"), content);
    layout->addWidget(sensorInfoLabel);

    auto* readButton = new FluentQt::PushButton(QStringLiteral("读取 CMD 14"), parent);
    connect(readButton, &QAbstractButton::clicked, this,
            [this]() { sendCommand(14, QByteArray(), QStringLiteral("读取 PV 传感器信息")); });
    return SettingsLayout::card(QStringLiteral("测量范围与精度"), content, parent, readButton);
}

// CMD 15 brings unit, range, damping and transfer function in one answer, but writing is split
// over four buttons, each wired to its own slot.
FluentQt::HeaderCardWidget* BasicParametersPage::createRangeCard(QWidget* parent)
{
    QWidget* content = cardContent(parent);
    auto* layout = SettingsLayout::boxOf(content);

    unitCombo = new FluentQt::ComboBox(content);
    for (const HartEngineeringUnitInfo& unit : HartCommonTables::engineeringUnits(-1)) {
        // QString::number is needed: arg(text, number) would take the second value as a field
        // width and leave %2 in place. With two texts both places are filled in one pass, so a
        // percent sign in a unit name is not taken for a place marker.
        unitCombo->addItem(QStringLiteral("%1 · 代码 %2")
                               .arg(HartCommonTables::engineeringUnitDisplay(unit.code, -1), QString::number(unit.code)),
                           int(unit.code));
    }
    auto* unitButton = new FluentQt::PushButton(QStringLiteral("写入单位"), content);
    connect(unitButton, &QAbstractButton::clicked, this, &BasicParametersPage::writeUnit);
    layout->addWidget(makeRow(QStringLiteral("PV / 量程单位"), unitCombo, unitButton, content));

    // makeRow takes a single editor, so both limits go into one widget and share its 132 pixels.
    // They also share one write button, since a range is written as a pair.
    QWidget* rangePair = SettingsLayout::boxWidget(content, QBoxLayout::LeftToRight, 6);
    QBoxLayout* pairLayout = SettingsLayout::boxOf(rangePair);
    upperRangeEdit = lineEdit(rangePair, QStringLiteral("上限"));
    lowerRangeEdit = lineEdit(rangePair, QStringLiteral("下限"));
    pairLayout->addWidget(upperRangeEdit);
    pairLayout->addWidget(lowerRangeEdit);
    auto* rangeButton = new FluentQt::PrimaryPushButton(QStringLiteral("写入量程"), content);
    connect(rangeButton, &QAbstractButton::clicked, this, &BasicParametersPage::writeRange);
    layout->addWidget(makeRow(QStringLiteral("量程上限 / 下限"), rangePair, rangeButton, content));

    dampingEdit = lineEdit(content, QStringLiteral("秒"));
    auto* dampingButton = new FluentQt::PushButton(QStringLiteral("写入阻尼"), content);
    connect(dampingButton, &QAbstractButton::clicked, this, &BasicParametersPage::writeDamping);
    layout->addWidget(makeRow(QStringLiteral("阻尼时间（s）"), dampingEdit, dampingButton, content));

    transferFunctionCombo = new FluentQt::ComboBox(content);
    transferFunctionCombo->setObjectName(QStringLiteral("transferFunctionCombo"));
    // The code is kept as item data because the index does not give it: index 7 is code 10 and
    // index 24 is code 100. The names come from common table 3, so a code added to the array needs
    // an entry there to show one.
    for (const int code : transferFunctionCodes) {
        transferFunctionCombo->addItem(
            QStringLiteral("%1 · %2").arg(HartCommonTables::commonTableValue(QStringLiteral("3"), quint32(code)),
                                          QString::number(code)),
            code);
    }
    auto* transferButton = new FluentQt::PushButton(QStringLiteral("写入特性"), content);
    connect(transferButton, &QAbstractButton::clicked, this, &BasicParametersPage::writeTransferFunction);
    layout->addWidget(makeRow(QStringLiteral("输出特性"), transferFunctionCombo, transferButton, content));

    rangeInfoLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未读取 CMD 15"), content);
    layout->addWidget(rangeInfoLabel);

    // A child of parent rather than of content, as it is handed to card() on its own instead of
    // being laid out among the rows.
    auto* readButton = new FluentQt::PushButton(QStringLiteral("读取 CMD 15"), parent);
    connect(readButton, &QAbstractButton::clicked, this,
            [this]() { sendCommand(15, QByteArray(), QStringLiteral("读取仪表配置")); });
    return SettingsLayout::card(QStringLiteral("量程与信号参数"), content, parent, readButton);
}

FluentQt::HeaderCardWidget* BasicParametersPage::createIdentityCard(QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Captions mostly stand in columns 0 and 2, fields in 1 and 3, buttons in 4 and 5. Stretch on
    // the field columns alone gives them the spare width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto caption = [content](const QString& text) { return new FluentQt::BodyLabel(text, content); };
    // The auto parameter lets one helper take both a lambda from reader() and a member function
    // pointer such as writeMessage. With this as the receiver, the connection ends with the page.
    auto button = [this, content](const QString& text, auto action) {
        auto* pushButton = new FluentQt::PushButton(text, content);
        connect(pushButton, &QAbstractButton::clicked, this, action);
        return pushButton;
    };
    // The returned lambda runs on a later click, after this method has returned, so it holds
    // command and label by value; a captured reference to label would dangle.
    auto reader = [this](int command, const QString& label) {
        return [this, command, label]() { sendCommand(command, QByteArray(), label); };
    };

    identityLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未读取仪表标识"), content);
    identityLabel->setWordWrap(true);
    grid->addWidget(identityLabel, 0, 0, 1, 6);

    // HART packs four characters into three bytes, so the 32 characters allowed here fill the 24
    // data bytes of CMD 17.
    messageEdit = lineEdit(content, QStringLiteral("最多 32 字符"), 32);
    grid->addWidget(caption(QStringLiteral("设备信息")), 1, 0);
    grid->addWidget(messageEdit, 1, 1, 1, 3);
    grid->addWidget(button(QStringLiteral("读取 12"), reader(12, QStringLiteral("读取设备信息"))), 1, 4);
    grid->addWidget(button(QStringLiteral("写入 17"), &BasicParametersPage::writeMessage), 1, 5);

    // In the same packing the tag takes 6 bytes and the descriptor 12. CMD 18 carries both
    // together with a 3-byte date, 21 bytes in all, so the three values share one pair of buttons.
    tagEdit = lineEdit(content, QStringLiteral("8 字符"), 8);
    descriptorEdit = lineEdit(content, QStringLiteral("16 字符"), 16);
    grid->addWidget(caption(QStringLiteral("标记")), 2, 0);
    grid->addWidget(tagEdit, 2, 1);
    grid->addWidget(caption(QStringLiteral("描述符")), 2, 2);
    grid->addWidget(descriptorEdit, 2, 3);
    grid->addWidget(button(QStringLiteral("读取 13"), reader(13, QStringLiteral("读取标记、描述符和日期"))), 2, 4);
    grid->addWidget(button(QStringLiteral("写入 18"), &BasicParametersPage::writeTagDescriptorDate), 2, 5);

    // The date belongs to CMD 13 and CMD 18 in the row above; the buttons ending this row are for
    // the assembly number. That number is a 3-byte field, hence its top value of 2^24 - 1 =
    // 16777215.
    dateEdit = lineEdit(content, QStringLiteral("YYYY-MM-DD"));
    finalAssemblyEdit = lineEdit(content, QStringLiteral("0–16777215"));
    grid->addWidget(caption(QStringLiteral("日期")), 3, 0);
    grid->addWidget(dateEdit, 3, 1);
    grid->addWidget(caption(QStringLiteral("装配号")), 3, 2);
    grid->addWidget(finalAssemblyEdit, 3, 3);
    grid->addWidget(button(QStringLiteral("读取 16"), reader(16, QStringLiteral("读取最终装配号"))), 3, 4);
    grid->addWidget(button(QStringLiteral("写入 19"), &BasicParametersPage::writeFinalAssemblyNumber), 3, 5);

    sensorSerialEdit = readOnlyEdit(content);
    sensorSerialEdit->setPlaceholderText(QStringLiteral("来自 CMD 14"));
    // The sample has the ten characters of a date. The descriptor is left out: it shares column 3
    // with the assembly number field, whose minimum width already holds that column open.
    for (FluentQt::LineEdit* shortField : {tagEdit, dateEdit, finalAssemblyEdit, sensorSerialEdit})
        keepWidthFor(shortField, QStringLiteral("0000-00-00"));
    pollingAddressCombo = new FluentQt::ComboBox(content);
    // Adding 0 to 63 in order makes the item index equal to the address. Addresses above 15 need
    // HART 6 or later.
    for (int address = 0; address <= 63; ++address)
        pollingAddressCombo->addItem(QString::number(address), address);
    grid->addWidget(caption(QStringLiteral("传感器序列号")), 4, 0);
    grid->addWidget(sensorSerialEdit, 4, 1);
    grid->addWidget(caption(QStringLiteral("短地址")), 4, 2);
    grid->addWidget(pollingAddressCombo, 4, 3);
    // From HART 6 on, CMD 6 carries the loop current mode in the byte after the address, so the
    // mode combo in the next row has no button of its own.
    grid->addWidget(button(QStringLiteral("写入 CMD 6"), &BasicParametersPage::writePollingAddress), 4, 4, 1, 2);

    loopCurrentModeCombo = new FluentQt::ComboBox(content);
    loopCurrentModeCombo->addItem(QStringLiteral("禁用回路电流 · 0"), 0);
    loopCurrentModeCombo->addItem(QStringLiteral("启用回路电流 · 1"), 1);
    // The selection starts at enabled, the mode in which the loop current follows the PV; in mode
    // 0 the device holds it at a fixed value.
    loopCurrentModeCombo->setCurrentIndex(1);
    grid->addWidget(caption(QStringLiteral("回路电流模式")), 5, 0);
    grid->addWidget(loopCurrentModeCombo, 5, 1, 1, 2);
    grid->addWidget(new FluentQt::CaptionLabel(QStringLiteral("CMD 6 的地址与回路模式独立设置"), content), 5, 3, 1, 3);

    // Vendor functions need the device's own commands or a DD method: shown, never wired.
    auto* factoryReset = new FluentQt::PushButton(QStringLiteral("恢复出厂设置"), content);
    auto* sensorBackup = new FluentQt::PushButton(QStringLiteral("备份传感器数据"), content);
    // Qt shows the tooltip of a disabled button as well, so the user can still learn why it cannot
    // be pressed.
    for (FluentQt::PushButton* vendorButton : {factoryReset, sensorBackup}) {
        vendorButton->setEnabled(false);
        vendorButton->setToolTip(QStringLiteral("需要设备厂商命令或 DD 方法"));
    }
    grid->addWidget(new FluentQt::CaptionLabel(QStringLiteral("厂商扩展：需实际发送帧或 DD 方法"), content), 6, 0, 1, 3);
    grid->addWidget(factoryReset, 6, 3, 1, 2);
    grid->addWidget(sensorBackup, 6, 5);

    auto* readButton = new FluentQt::PushButton(QStringLiteral("读取 CMD 0"), parent);
    connect(readButton, &QAbstractButton::clicked, this,
            [this]() { sendCommand(0, QByteArray(), QStringLiteral("读取仪表标识")); });
    return SettingsLayout::card(QStringLiteral("仪表与传感器信息"), content, parent, readButton);
}

FluentQt::HeaderCardWidget* BasicParametersPage::createBurstCard(QWidget* parent)
{
    QWidget* content = cardContent(parent);
    auto* layout = SettingsLayout::boxOf(content);

    burstCommandCombo = new FluentQt::ComboBox(content);
    burstCommandCombo->setObjectName(QStringLiteral("burstCommandCombo"));
    for (const int command : burstCommands)
        burstCommandCombo->addItem(QStringLiteral("CMD %1").arg(command), command);
    // Choosing the command and switching burst mode are separate steps: CMD 108 sets which command
    // is published, CMD 109 turns publishing on or off.
    auto* commandButton = new FluentQt::PushButton(QStringLiteral("设置脉冲命令"), content);
    connect(commandButton, &QAbstractButton::clicked, this, &BasicParametersPage::writeBurstCommand);
    layout->addWidget(makeRow(QStringLiteral("脉冲命令号"), burstCommandCombo, commandButton, content));

    auto* buttons = new QHBoxLayout;
    auto* readButton = new FluentQt::PushButton(QStringLiteral("读取状态"), content);
    connect(readButton, &QAbstractButton::clicked, this, [this]() {
        // The request is one byte of value 0, the index of the burst message. The count-and-fill
        // constructor is needed, since QByteArray("\0") stops at the terminator and would be
        // empty.
        sendCommand(105, QByteArray(1, '\0'), QStringLiteral("读取脉冲消息 0 配置"));
    });
    auto* enterButton = new FluentQt::PrimaryPushButton(QStringLiteral("进入脉冲模式"), content);
    connect(enterButton, &QAbstractButton::clicked, this, [this]() { setBurstEnabled(true); });
    auto* leaveButton = new FluentQt::PushButton(QStringLiteral("退出脉冲模式"), content);
    connect(leaveButton, &QAbstractButton::clicked, this, [this]() { setBurstEnabled(false); });
    buttons->addWidget(readButton);
    buttons->addWidget(enterButton);
    buttons->addWidget(leaveButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The badge claims neither on nor off, because no answer has arrived when the card is built.
    // Left alignment keeps it at its own width; without it the layout would stretch it across the
    // card.
    burstStatusBadge = new FluentQt::InfoBadge(QStringLiteral("状态未知"), content, FluentQt::InfoLevel::Attention);
    layout->addWidget(burstStatusBadge, 0, Qt::AlignLeft);
    layout->addWidget(new FluentQt::CaptionLabel(
        QStringLiteral("CMD 108/109 配置消息 0；HART 7+ 使用当前格式，HART 5/6 自动使用兼容格式。"), content));
    return SettingsLayout::card(QStringLiteral("脉冲模式测试"), content, parent, nullptr);
}
