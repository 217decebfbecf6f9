// The calibration page's layout: fixed current and loop current trim on the left, PV zero and PV
// trim on the right, and, standalone, the status card under them.

#include "calibration_page.h"

#include "buttons.h"
#include "fluent_ui_helpers.h"
#include "hart_operation_controller.h"
#include "home_page.h"
#include "inputs.h"
#include "labels.h"
#include "cards.h"
#include "settings_page_layout.h"


namespace {

// The returned widget carries the vertical box that addToCard fetches with boxOf, so content for
// addToCard has to be made this way.
QWidget* cardContent(QWidget* parent)
{
    return SettingsLayout::boxWidget(parent, QBoxLayout::TopToBottom, 10);
}

void addToCard(QWidget* content, QWidget* widget)
{
    // Widgets appear on the card in the order of these calls.
    SettingsLayout::boxOf(content)->addWidget(widget);
}

// A row of widgets, 8 pixels apart.
QWidget* rowWidget(QWidget* parent)
{
    return SettingsLayout::boxWidget(parent, QBoxLayout::LeftToRight, 8);
}

FluentQt::BodyLabel* rowCaption(const QString& text, QWidget* row)
{
    FluentQt::BodyLabel* caption = FluentUi::fieldLabel(text, row, 112);
    // The fixed width makes the editors of all rows start at the same horizontal position.
    caption->setFixedWidth(112);
    return caption;
}

// One form row: caption and editor of 112 pixels each, the unit when there is one, the action.
QWidget* makeFieldRow(const QString& label, QWidget* edit, const QString& unit, QWidget* action, QWidget* parent)
{
    // The editor and button may be created with another parent, since they are moved into the row
    // here. A null editor or action is left out, and so is an empty unit. The closing stretch must
    // stay the last item because insertBeforeStretch relies on it.
    QWidget* row = rowWidget(parent);
    QBoxLayout* layout = SettingsLayout::boxOf(row);
    layout->addWidget(rowCaption(label, row));
    if (edit) {
        edit->setParent(row);
        edit->setFixedWidth(112);
        layout->addWidget(edit);
    }
    if (!unit.isEmpty())
        layout->addWidget(new FluentQt::BodyLabel(unit, row));
    layout->addSpacing(8);
    if (action) {
        action->setParent(row);
        action->setMinimumWidth(100);
        layout->addWidget(action);
    }
    layout->addStretch(1);
    return row;
}

// Puts `widget` into a row made by makeFieldRow, in front of the closing stretch.
void insertBeforeStretch(QWidget* row, QWidget* widget)
{
    QBoxLayout* layout = SettingsLayout::boxOf(row);
    widget->setParent(row);
    // The last item is the stretch, so count() - 1 is its index. A row with caption, editor, unit,
    // spacing, action and stretch has six items, and the new widget goes in at index 5, right
    // behind the action.
    layout->insertWidget(layout->count() - 1, widget);
}

FluentQt::LineEdit* valueEdit(QWidget* parent, const QString& text)
{
    auto* edit = new FluentQt::LineEdit(parent);
    edit->setText(text);
    return edit;
}

FluentQt::CaptionLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new FluentQt::CaptionLabel(text, parent);
    // Wrapping lets a long note grow in height instead of forcing its column wider.
    label->setWordWrap(true);
    return label;
}

} // namespace

// Builds the cards first and connects the session and operation signals last, so the widgets exist
// before an answer can reach them.
CalibrationPage::CalibrationPage(HomePage* homePage, QWidget* parent, bool embedded)
    : InstrumentSettingsSection(homePage, parent, embedded)
{
    QVBoxLayout* layout = createSectionLayout(
        QStringLiteral("仪表输入输出校正"),
        QStringLiteral("使用 HART 通用/基础命令执行固定电流输出、回路电流校正与主变量输入校正。"));

    QWidget* content = SettingsLayout::boxWidget(this, QBoxLayout::LeftToRight, 12);
    QBoxLayout* columns = SettingsLayout::boxOf(content);
    layout->addWidget(content, 1);
    QBoxLayout* leftColumn = SettingsLayout::box(QBoxLayout::TopToBottom, 12);
    QBoxLayout* rightColumn = SettingsLayout::box(QBoxLayout::TopToBottom, 12);
    // Equal stretch factors share the spare width evenly between the two columns.
    columns->addLayout(leftColumn, 1);
    columns->addLayout(rightColumn, 1);

    leftColumn->addWidget(createFixedCurrentCard(content));
    leftColumn->addWidget(createLoopTrimCard(content));
    leftColumn->addStretch(1);
    rightColumn->addWidget(createPvTrimCard(content));
    // Embedded, a stretch keeps the trim card at the top of its column. Standalone, the status
    // card takes the spare height instead, through its stretch factor of 1.
    if (embedded) {
        rightColumn->addStretch(1);
    } else {
        rightColumn->addWidget(createStatusCard(QStringLiteral("校正状态与通信"), content, 64,
                                                QStringLiteral("校正通信记录"), 110),
                               1);
    }

    connectSession();
    // Both connections need a home page; without one the cards are still built.
    if (homePage) {
        connect(controller, &HartOperationController::operationFrameReceived, this,
                &CalibrationPage::handleOperationFrame);
        // Trim rules hold for the device they were read from, so a changed device profile discards
        // them and they have to be read again.
        connect(homePage, &HomePage::deviceProfileChanged, this, &CalibrationPage::forgetTrimRules);
    }
}

// The preset, the custom value and the leave button all end in sendFixedCurrent, so a change to
// how the current is sent belongs there and not in the button handlers.
QWidget* CalibrationPage::createFixedCurrentCard(QWidget* parent)
{
    QWidget* content = cardContent(parent);

    QWidget* presetRow = rowWidget(content);
    QBoxLayout* presetLayout = SettingsLayout::boxOf(presetRow);
    presetLayout->addWidget(rowCaption(QStringLiteral("输出电流"), presetRow));
    presetCurrentCombo = new FluentQt::ComboBox(presetRow);
    presetCurrentCombo->setFixedWidth(112);
    for (const char* value : {"4.000", "8.000", "12.000", "16.000", "20.000"}) {
        const QString text = QString::fromLatin1(value);
        // The number is stored as item data apart from the visible text. The click handler
        // converts that data: "4.000" gives 4, while "4.000 mA" would fail to convert and give 0,
        // the value that leaves fixed current mode.
        presetCurrentCombo->addItem(QStringLiteral("%1 mA").arg(text), text);
    }
    presetLayout->addWidget(presetCurrentCombo);
    auto* presetButton =
        new FluentQt::PrimaryPushButton(FluentQt::FluentIcon::Send, QStringLiteral("设置固定输出"), presetRow);
    presetButton->setMinimumWidth(120);
    presetLayout->addWidget(presetButton);
    presetLayout->addStretch(1);
    addToCard(content, presetRow);
    // The selection is read at the time of the click, and the list holds only the five fixed
    // currents, so no input check is needed.
    connect(presetButton, &QAbstractButton::clicked, this,
            [this]() { sendFixedCurrent(presetCurrentCombo->currentData().toString().toDouble()); });

    customCurrentEdit = valueEdit(content, QStringLiteral("10.000"));
    auto* customButton = new FluentQt::PushButton(QStringLiteral("设置自定义输出"), content);
    addToCard(content, makeFieldRow(QStringLiteral("自定义电流"), customCurrentEdit, QStringLiteral("mA"), customButton,
                                    content));
    connect(customButton, &QAbstractButton::clicked, this, [this]() {
        double value = 0;
        // Sending depends on a successful read. Otherwise the initial 0 would go out, which is not
        // a neutral value here but the request to leave fixed current mode.
        if (editorValue(customCurrentEdit, &value, QStringLiteral("自定义电流")))
            sendFixedCurrent(value);
    });

    addToCard(content, noteLabel(QStringLiteral("CMD 40 · 数值 0.0 表示退出固定电流模式；执行校正前请串联高精度电流表。"),
                                 content));

    // This button is created under the card's parent and handed to the card itself, not added to
    // the content rows, because it ends the mode whichever row started it.
    auto* leaveButton = new FluentQt::PushButton(QStringLiteral("退出固定电流模式"), parent);
    leaveButton->setMinimumWidth(136);
    connect(leaveButton, &QAbstractButton::clicked, this, [this]() { sendFixedCurrent(0); });
    return SettingsLayout::card(QStringLiteral("固定电流输出"), content, parent, leaveButton);
}

QWidget* CalibrationPage::createLoopTrimCard(QWidget* parent)
{
    QWidget* content = cardContent(parent);

    // The text is only the nominal value. It is meant to be replaced by the reading of the
    // external meter, since that reading is what the trim sends.
    loopLowEdit = valueEdit(content, QStringLiteral("4.000"));
    auto* fixLowButton = new FluentQt::PushButton(QStringLiteral("先输出 4 mA"), content);
    QWidget* lowRow = makeFieldRow(QStringLiteral("外部实测低端"), loopLowEdit, QStringLiteral("mA"), fixLowButton, content);
    auto* trimLowButton = new FluentQt::PrimaryPushButton(QStringLiteral("校正 4 mA"), content);
    // Inserted behind the output button, so the row reads from left to right in working order:
    // output the current, enter the reading, trim.
    insertBeforeStretch(lowRow, trimLowButton);
    addToCard(content, lowRow);

    loopHighEdit = valueEdit(content, QStringLiteral("20.000"));
    auto* fixHighButton = new FluentQt::PushButton(QStringLiteral("先输出 20 mA"), content);
    // The high end mirrors the low row, with 20 mA as its nominal value.
    QWidget* highRow =
        makeFieldRow(QStringLiteral("外部实测高端"), loopHighEdit, QStringLiteral("mA"), fixHighButton, content);
    auto* trimHighButton = new FluentQt::PrimaryPushButton(QStringLiteral("校正 20 mA"), content);
    insertBeforeStretch(highRow, trimHighButton);
    addToCard(content, highRow);

    addToCard(content, noteLabel(QStringLiteral("标准流程：CMD 40 固定到端点 → 输入电流表实测值 → CMD 45/46 写入校正。"),
                                 content));

    // These buttons output the exact end points 4 and 20, not the editor values, because the trim
    // compares the meter's reading with a known current.
    connect(fixLowButton, &QAbstractButton::clicked, this, [this]() { sendFixedCurrent(4); });
    connect(fixHighButton, &QAbstractButton::clicked, this, [this]() { sendFixedCurrent(20); });
    // The handlers pass the editor itself, so sendLoopTrim works with the text present at the
    // click. Command 45 belongs to the low end and 46 to the high end; swapping the editors would
    // trim one end with the reading of the other.
    connect(trimLowButton, &QAbstractButton::clicked, this,
            [this]() { sendLoopTrim(45, loopLowEdit, QStringLiteral("校正回路电流零点")); });
    connect(trimHighButton, &QAbstractButton::clicked, this,
            [this]() { sendLoopTrim(46, loopHighEdit, QStringLiteral("校正回路电流增益")); });
    return SettingsLayout::card(QStringLiteral("回路电流输出校正"), content, parent, nullptr);
}

// The working order on this card is to read the trim rules first, then apply a known process value
// and trim the low or high point. Setting the zero is a separate action that needs no rules.
QWidget* CalibrationPage::createPvTrimCard(QWidget* parent)
{
    QWidget* content = cardContent(parent);

    QWidget* actionRow = rowWidget(content);
    QBoxLayout* actionLayout = SettingsLayout::boxOf(actionRow);
    auto* zeroButton = new FluentQt::PushButton(QStringLiteral("设置当前过程为 PV 零点"), actionRow);
    auto* rulesButton = new FluentQt::PrimaryPushButton(QStringLiteral("读取 PV 校正规则"), actionRow);
    actionLayout->addWidget(zeroButton);
    actionLayout->addWidget(rulesButton);
    actionLayout->addStretch(1);
    addToCard(content, actionRow);

    // Unlike the other notes this label is kept in a member, so methods outside this one can reach
    // it.
    pvRulesLabel = noteLabel(QStringLiteral("低点/高点校正前先读取 CMD 81；单位码和允许范围由仪表返回。"), content);
    addToCard(content, pvRulesLabel);

    // Both point editors start empty and without a unit, because the unit and the permitted range
    // come from the instrument and no default would suit every device.
    pvLowEdit = new FluentQt::LineEdit(content);
    pvLowTrimButton = new FluentQt::PushButton(QStringLiteral("校正低点"), content);
    // Disabled at first because a trim point needs the unit code and limits returned by command
    // 81. The high point button starts the same way, and nothing in this method enables either of
    // them.
    pvLowTrimButton->setEnabled(false);
    addToCard(content, makeFieldRow(QStringLiteral("当前施加低点值"), pvLowEdit, QString(), pvLowTrimButton, content));
    pvHighEdit = new FluentQt::LineEdit(content);
    pvHighTrimButton = new FluentQt::PushButton(QStringLiteral("校正高点"), content);
    pvHighTrimButton->setEnabled(false);
    addToCard(content, makeFieldRow(QStringLiteral("当前施加高点值"), pvHighEdit, QString(), pvHighTrimButton, content));

    addToCard(content, noteLabel(QStringLiteral("CMD 43：PV 零点；CMD 50 获取实际 PV 设备变量码，再由 CMD 81/82 读取规则并校正。"),
                                 content));

    // Command 43 takes no data: the device uses its present process value as zero, so that
    // condition must be applied before the click.
    connect(zeroButton, &QAbstractButton::clicked, this,
            [this]() { sendCommand(43, QByteArray(), QStringLiteral("设置主变量零点")); });
    // The guidelines are requested for a device variable code, not for the PV as such, which is
    // why command 50 has to supply that code before command 81 can be used.
    connect(rulesButton, &QAbstractButton::clicked, this, &CalibrationPage::requestTrimGuidelines);
    // One method serves both points: false selects the low point and true the high one.
    connect(pvLowTrimButton, &QAbstractButton::clicked, this, [this]() { sendPvTrimPoint(false); });
    connect(pvHighTrimButton, &QAbstractButton::clicked, this, [this]() { sendPvTrimPoint(true); });
    return SettingsLayout::card(QStringLiteral("仪表输入 / 主变量校正"), content, parent, nullptr);
}
