// The page's cards: the connection row, and the parts of the left-column cards and the I/O card
// that the session itself drives (response strip, poll button, request preview, send buttons, the
// page's frame monitor).

#include "home_page.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_icon.h"
#include "fluent_ui_helpers.h"
#include "hart_monitor_panel.h"
#include "inputs.h"
#include "labels.h"
#include "views.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QMargins cardMargins(12, 10, 12, 12);

// An icon button whose tool tip and accessible name are the same text, with the kit tool tip.
FluentQt::TransparentToolButton* toolButton(FluentQt::FluentIcon icon, const QString& text, QWidget* parent,
                                            int size = 33)
{
    auto* button = new FluentQt::TransparentToolButton(icon, parent);
    button->setFixedSize(size, size);
    button->setToolTip(text);
    button->setAccessibleName(text);
    FluentUi::installFluentToolTip(button);
    return button;
}

FluentQt::ComboBox* editorCombo(QWidget* parent, int minimumWidth, QSizePolicy::Policy horizontal)
{
    auto* combo = new FluentQt::ComboBox(parent);
    combo->setFixedHeight(33);
    combo->setMinimumWidth(minimumWidth);
    combo->setSizePolicy(horizontal, combo->sizePolicy().verticalPolicy());
    return combo;
}

QFont monospaceFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

} // namespace

FluentQt::HeaderCardWidget* HomePage::createConnectionPanel()
{
    auto* row = new QWidget(this);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    portCombo = editorCombo(row, 120, QSizePolicy::Expanding);
    portCombo->setPlaceholderText(QStringLiteral("串口"));
    refreshPortsButton = toolButton(FluentQt::FluentIcon::Sync, QStringLiteral("刷新串口"), row);
    connectButton = toolButton(FluentQt::FluentIcon::Connect, QStringLiteral("连接"), row);

    pollingAddressCombo = editorCombo(row, 86, QSizePolicy::Minimum);
    for (int address = 0; address <= 63; ++address)
        pollingAddressCombo->addItem(QStringLiteral("地址 %1").arg(address), address);
    pollingAddressCombo->setCurrentIndex(0);

    addressModeCombo = editorCombo(row, 78, QSizePolicy::Minimum);
    addressModeCombo->addItem(QStringLiteral("短地址"), QStringLiteral("short"));
    addressModeCombo->addItem(QStringLiteral("长地址"), QStringLiteral("long"));
    addressModeCombo->setCurrentIndex(0);

    longAddressEdit = new FluentQt::LineEdit(row);
    longAddressEdit->setPlaceholderText(QStringLiteral("长地址 80 01 23 45 67"));
    longAddressEdit->setClearButtonEnabled(true);
    longAddressEdit->setMinimumWidth(105);
    longAddressEdit->setSizePolicy(QSizePolicy::Expanding, longAddressEdit->sizePolicy().verticalPolicy());

    preambleCombo = editorCombo(row, 90, QSizePolicy::Minimum);
    for (int count = 2; count <= 20; ++count)
        preambleCombo->addItem(QStringLiteral("前导 %1").arg(count), count);
    preambleCombo->setCurrentIndex(preambleCombo->findData(5));

    scanCurrentButton = toolButton(FluentQt::FluentIcon::Search, QStringLiteral("搜索当前地址"), row);
    scanRangeButton = toolButton(FluentQt::FluentIcon::SearchMirror, QStringLiteral("扫描地址 0-63"), row);
    ddManagementButton = toolButton(FluentQt::FluentIcon::FolderAdd, QStringLiteral("打开 DD 设备管理页"), row);

    layout->addWidget(portCombo, 3, Qt::AlignVCenter);
    layout->addWidget(refreshPortsButton, 0, Qt::AlignVCenter);
    layout->addWidget(connectButton, 0, Qt::AlignVCenter);
    layout->addWidget(pollingAddressCombo, 0, Qt::AlignVCenter);
    layout->addWidget(addressModeCombo, 0, Qt::AlignVCenter);
    layout->addWidget(longAddressEdit, 4, Qt::AlignVCenter);
    layout->addWidget(preambleCombo, 0, Qt::AlignVCenter);
    layout->addWidget(scanCurrentButton, 0, Qt::AlignVCenter);
    layout->addWidget(scanRangeButton, 0, Qt::AlignVCenter);
    layout->addWidget(ddManagementButton, 0, Qt::AlignVCenter);

    deviceLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未搜索设备"), this);
    deviceLabel->setWordWrap(false);
    deviceLabel->setSizePolicy(QSizePolicy::Preferred, deviceLabel->sizePolicy().verticalPolicy());
    deviceLabel->setStyleSheet(QStringLiteral("color: #9a6700;"));
    deviceLabel->setToolTip(QStringLiteral("设备：尚未搜索"));
    FluentUi::installFluentToolTip(deviceLabel);

    return FluentUi::makeCard(QStringLiteral("连接"), row, this, deviceLabel, cardMargins);
}

FluentQt::HeaderCardWidget* HomePage::createVariablePanel()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // Response strip: the last acknowledgement of any command.
    auto* strip = new FluentQt::SimpleCardWidget(this);
    strip->setBorderRadius(8);
    strip->setFixedHeight(44);
    strip->vBoxLayout()->setContentsMargins(10, 6, 10, 6);
    strip->vBoxLayout()->setSpacing(0);
    auto* stripRow = new QHBoxLayout;
    stripRow->setSpacing(8);
    auto* responseCaption = new FluentQt::StrongBodyLabel(QStringLiteral("应答"), strip);
    responseCaption->setFixedWidth(34);
    responseCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stripRow->addWidget(responseCaption, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* responseScroll = new FluentQt::ScrollArea(strip);
    responseScroll->setFrameShape(QFrame::NoFrame);
    responseScroll->setWidgetResizable(false);
    responseScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    responseScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    responseLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未收到应答"));
    responseLabel->setWordWrap(false);
    responseLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    responseLabel->setMinimumWidth(80);
    FluentUi::installFluentToolTip(responseLabel);
    responseLabel->adjustSize();
    responseScroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    responseScroll->setWidget(responseLabel);
    responseScroll->enableTransparentBackground();
    stripRow->addWidget(responseScroll, 1);
    strip->vBoxLayout()->addLayout(stripRow);
    layout->addWidget(strip);

    // Polling row.
    auto* pollRow = new QHBoxLayout;
    pollRow->setSpacing(8);
    pollRow->addWidget(FluentUi::fieldLabel(QStringLiteral("轮询"), content, 42));
    pollRow->addStretch(1);
    pollButton = toolButton(FluentQt::FluentIcon::Play, QStringLiteral("开始轮询"), content);
    pollRow->addWidget(pollButton, 0, Qt::AlignVCenter);
    layout->addLayout(pollRow);

    curveButton = toolButton(FluentQt::FluentIcon::Market, QStringLiteral("查看实时曲线"), this, 30);
    curveButton->setEnabled(false);
    return FluentUi::makeCard(QStringLiteral("变量读取"), content, this, curveButton, cardMargins);
}

FluentQt::HeaderCardWidget* HomePage::createCommandPanel()
{
    commandPanelBody = new QWidget(this);
    auto* layout = new QVBoxLayout(commandPanelBody);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(8);
    firstRow->addWidget(FluentUi::fieldLabel(QStringLiteral("命令"), commandPanelBody, 42));
    standardCommandCombo = new FluentQt::ComboBox(commandPanelBody);
    standardCommandCombo->setObjectName(QStringLiteral("standardCommandCombo"));
    standardCommandCombo->setPlaceholderText(QStringLiteral("选择通用命令"));
    standardCommandCombo->setMaxVisibleItems(14);
    firstRow->addWidget(standardCommandCombo, 1);
    commandSendButton = toolButton(FluentQt::FluentIcon::Send, QStringLiteral("发送命令"), commandPanelBody);
    commandSendButton->setEnabled(false);
    firstRow->addWidget(commandSendButton, 0, Qt::AlignVCenter);
    layout->addLayout(firstRow);

    standardCommandFramePreview = new FluentQt::PlainTextEdit(commandPanelBody);
    standardCommandFramePreview->setObjectName(QStringLiteral("standardCommandFramePreview"));
    standardCommandFramePreview->setReadOnly(true);
    standardCommandFramePreview->setFixedHeight(48);
    standardCommandFramePreview->setPlaceholderText(QStringLiteral("命令帧预览"));
    standardCommandFramePreview->setFont(monospaceFont());
    layout->addWidget(standardCommandFramePreview);

    standardCommandCard = FluentUi::makeCard(QStringLiteral("通用命令"), commandPanelBody, this, nullptr, cardMargins);
    standardCommandCard->setObjectName(QStringLiteral("standardCommandCard"));
    standardCommandCard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return standardCommandCard;
}

FluentQt::HeaderCardWidget* HomePage::createManualPanel()
{
    auto* content = new QWidget(this);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    manualSendButton = toolButton(FluentQt::FluentIcon::Send, QStringLiteral("发送手动帧"), content);
    manualSendButton->setEnabled(false);
    layout->addWidget(manualSendButton, 0, Qt::AlignVCenter);
    return FluentUi::makeCard(QStringLiteral("自定义命令"), content, this, nullptr, cardMargins);
}

FluentQt::HeaderCardWidget* HomePage::createIoPanel()
{
    monitorPanel = new HartMonitorPanel(this);
    monitorPanel->setMinimumHeight(82);
    auto* clearButton = toolButton(FluentQt::FluentIcon::Delete, QStringLiteral("清空日志与帧解析"), this, 30);
    connect(clearButton, &QAbstractButton::clicked, monitorPanel, &HartMonitorPanel::clear);
    return FluentUi::makeCard(QStringLiteral("通信日志与帧解析"), monitorPanel, this, clearButton, cardMargins);
}
