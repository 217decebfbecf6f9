// The page's connection card and its I/O card with the frame monitor, and the widget helpers the
// page's cards share.

#include "home_page.h"
#include "home_page_widgets.h"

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
#include <QIntValidator>
#include <QVBoxLayout>

namespace HomePageWidgets {

// Builds an icon-only button, so the same text becomes both its tool tip and its accessible name;
// without these nothing would say what the button does. Callers that give no size get the default
// set in the declaration.
FluentQt::TransparentToolButton* toolButton(FluentQt::FluentIcon icon, const QString& text, QWidget* parent, int size)
{
    auto* button = new FluentQt::TransparentToolButton(icon, parent);
    button->setFixedSize(size, size);
    button->setToolTip(text);
    button->setAccessibleName(text);
    FluentUi::installFluentToolTip(button);
    return button;
}

// The validator limits what the user can type, not what code sets: setText takes the initial text
// without a range check. It is a child of the edit and is deleted with it. An empty field remains
// possible, so read the value through a function with a fallback, such as lineEditIntValue.
FluentQt::LineEdit* numberEdit(QWidget* parent, int minimum, int maximum, const QString& text,
                               const QString& placeholder)
{
    auto* edit = new FluentQt::LineEdit(parent);
    edit->setValidator(new QIntValidator(minimum, maximum, edit));
    edit->setText(text);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(false);
    edit->setFixedWidth(96);
    return edit;
}

QFont monospaceFont()
{
    QFont font(QStringLiteral("Consolas"));
    // The hint matters where Consolas is not installed: Qt then looks for another fixed-width
    // family, so columns of hexadecimal bytes still line up.
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

// Returns the fallback for a null edit, empty text or anything that is not a whole decimal number.
// " 12 " gives 12 and "010" gives 10, since the base is fixed at 10, while "0x10" gives the
// fallback. The range is not checked here.
int lineEditIntValue(const FluentQt::LineEdit* edit, int fallback)
{
    if (!edit)
        return fallback;
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

} // namespace HomePageWidgets

using HomePageWidgets::cardMargins;
using HomePageWidgets::toolButton;

namespace {

FluentQt::ComboBox* editorCombo(QWidget* parent, int minimumWidth, QSizePolicy::Policy horizontal)
{
    auto* combo = new FluentQt::ComboBox(parent);
    combo->setFixedHeight(33);
    combo->setMinimumWidth(minimumWidth);
    combo->setSizePolicy(horizontal, combo->sizePolicy().verticalPolicy());
    return combo;
}

} // namespace

// Creates the connection widgets and stores them in members. connectSignals wires these same
// pointers, so this has to run before it. The port list stays empty until refreshPorts fills it.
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
    // The item data holds the address as an int, and comboInt reads that data, so the label can be
    // reworded freely. The limit of 63 has to agree with the bounds in setDeviceFromProfile and
    // the range scan.
    for (int address = 0; address <= 63; ++address)
        pollingAddressCombo->addItem(QStringLiteral("地址 %1").arg(address), address);
    pollingAddressCombo->setCurrentIndex(0);

    addressModeCombo = editorCombo(row, 78, QSizePolicy::Minimum);
    // The strings "short" and "long" are keys: currentDevice compares against "long" and
    // setDeviceFromProfile searches for both. Change them in all these places together.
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
    // The list starts at 2, so index and count differ: a count of 5 sits at index 3. Searching by
    // data keeps the default right if the range changes.
    preambleCombo->setCurrentIndex(preambleCombo->findData(5));

    scanCurrentButton = toolButton(FluentQt::FluentIcon::Search, QStringLiteral("搜索当前地址"), row);
    scanRangeButton = toolButton(FluentQt::FluentIcon::SearchMirror, QStringLiteral("扫描地址 0-63"), row);
    ddManagementButton = toolButton(FluentQt::FluentIcon::FolderAdd, QStringLiteral("打开 DD 设备管理页"), row);

    // Only the port list and the long address have a stretch factor, so they share the spare width
    // 3 to 4 while the other controls keep their own size.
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

    // Starts in amber as "not searched yet"; showCommand0Identity later replaces the text, colour
    // and tool tip. The label stays on one line, with the details left to the tool tip.
    deviceLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未搜索设备"), this);
    deviceLabel->setWordWrap(false);
    deviceLabel->setSizePolicy(QSizePolicy::Preferred, deviceLabel->sizePolicy().verticalPolicy());
    deviceLabel->setStyleSheet(QStringLiteral("color: #9a6700;"));
    deviceLabel->setToolTip(QStringLiteral("设备：尚未搜索"));
    FluentUi::installFluentToolTip(deviceLabel);

    return FluentUi::makeCard(QStringLiteral("连接"), row, this, deviceLabel, cardMargins);
}

FluentQt::HeaderCardWidget* HomePage::createIoPanel()
{
    monitorPanel = new HartMonitorPanel(this);
    monitorPanel->setMinimumHeight(82);
    auto* clearButton = toolButton(FluentQt::FluentIcon::Delete, QStringLiteral("清空日志与帧解析"), this, 30);
    // Connected here and not in connectSignals because the button is a local variable with no
    // member pointer.
    connect(clearButton, &QAbstractButton::clicked, monitorPanel, &HartMonitorPanel::clear);
    return FluentUi::makeCard(QStringLiteral("通信日志与帧解析"), monitorPanel, this, clearButton, cardMargins);
}
