// Photographs Corvane's windows under the offscreen platform and writes PNG files, so the look can
// be checked by eye without a display.
//
//   corvane_screenshots --gallery [--out DIR] [--theme light|dark|both]
//   corvane_screenshots --settings [--out DIR] [--theme light|dark|both]
//   corvane_screenshots --session-page [--out DIR] [--theme light|dark|both]
//   corvane_screenshots --dd-workspace [--out DIR] [--theme light|dark|both]
//   corvane_screenshots --main-window [--out DIR] [--theme light|dark|both]
//
// --gallery lays out every class of the widget kit in one window ("gallery-light.png",
// "gallery-dark.png") and photographs a kit message box ("gallery-dialog.png") and a tool tip
// ("gallery-tooltip.png").
//
// --settings connects the general device page to the simulated HART device on a
// pseudo-terminal, reads the instrument with the buttons of the instrument settings page and
// photographs both of its sections ("settings-calibration-light.png", "settings-basic-light.png",
// and the dark ones).
//
// --session-page connects the HART session page to a simulated device on a pseudo-terminal,
// polls it for a few seconds and photographs the page ("session-page-light.png", ...) and its
// live curve ("session-curve-light.png", ...).
//
// --dd-workspace opens the DD workspace of a small test package beside an unconnected general
// device page and photographs its menu tree ("dd-workspace-menu-light.png", ...) and its command
// library ("dd-workspace-library-light.png", ...); then, beside a general device page connected to
// the simulated device, its detail dialog for a write command with the request form and the
// frame preview ("dd-workspace-detail-light.png", ...), for the root menu with the menu form
// ("dd-workspace-detail-menu-light.png", ...), and for a menu of 600 variables shown a page at a
// time: the top of its first page ("dd-workspace-detail-large-menu-light.png", ...) and the end of
// its second ("dd-workspace-detail-large-menu-end-light.png", ...).
//
// --main-window photographs every page of the real main window (screenshots/main_window_shots.h).
//
// --dd-hostile photographs the DD workspace on packages with overlong texts and too many bit
// fields (screenshots/dd_hostile_shots.h).

#include "dd_device_page.h"
#include "dd_workspace_packages.h"
#include "fluent_widgets.h"
#include "hart_device_simulator.h"
#include "hart_value_codec.h"
#include "home_page.h"
#include "instrument_settings_page.h"
#include "screenshots/dd_hostile_shots.h"
#include "screenshots/main_window_shots.h"
#include "screenshots/screenshot_output.h"
#include "session_page_driver.h"
#include "settings_page_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTreeWidgetItemIterator>
#include <QStandardItemModel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

using namespace FluentQt;

namespace {

// Wraps `content` in a titled card. The accessory, if given, sits beside the title; labelCard() is
// the one caller that passes it. The layouts take over both widgets, so callers can create them
// without a parent.
HeaderCardWidget* makeCard(const QString& title, QWidget* content, QWidget* parent, QWidget* accessory = nullptr)
{
    auto* card = new HeaderCardWidget(title, parent);
    card->setBorderRadius(8);
    if (accessory) {
        card->headerLayout()->addSpacing(8);
        card->headerLayout()->addWidget(accessory, 0, Qt::AlignVCenter);
        // The stretch takes the rest of the header's width and so keeps the accessory next to the
        // title.
        card->headerLayout()->addStretch(1);
    }
    card->viewLayout()->setContentsMargins(16, 12, 16, 16);
    card->viewLayout()->addWidget(content, 0);
    return card;
}

// The widgets side by side (a row, with a stretch at its end) or one below the other.
QWidget* line(QWidget* parent, Qt::Orientation orientation, const QList<QWidget*>& widgets, int spacing)
{
    // The holder becomes the parent of everything it lays out, so one pointer is enough for the
    // caller and deleting the holder deletes the whole group.
    auto* holder = new QWidget(parent);
    auto* box = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        // Moves a widget here even if it already had a parent. That is how nested calls work:
        // row() creates its holder under the card's parent, and column() then takes that holder
        // over.
        widget->setParent(holder);
        // In a row, widgets of different heights are centred on a common line. In a column they
        // get no alignment, so they can fill the width.
        if (orientation == Qt::Horizontal)
            box->addWidget(widget, 0, Qt::AlignVCenter);
        else
            box->addWidget(widget);
    }
    // Without the stretch a row wider than its widgets would spread them out instead of packing
    // them to the left.
    if (orientation == Qt::Horizontal)
        box->addStretch(1);
    return holder;
}

QWidget* row(QWidget* parent, const QList<QWidget*>& widgets, int spacing = 8)
{
    return line(parent, Qt::Horizontal, widgets, spacing);
}

QWidget* column(QWidget* parent, const QList<QWidget*>& widgets, int spacing = 10)
{
    return line(parent, Qt::Vertical, widgets, spacing);
}

// Shows each button kind at rest, disabled, hovered and pressed in one still picture. The hover
// and press states are set by hand because no pointer exists to cause them.
HeaderCardWidget* buttonCard(QWidget* parent)
{
    auto* disabled = new PushButton(FluentIcon::Sync, QStringLiteral("重试加载"));
    disabled->setEnabled(false);
    auto* disabledPrimary = new PrimaryPushButton(QStringLiteral("正在下载…"));
    disabledPrimary->setEnabled(false);
    QList<QWidget*> glyphs;
    // Walks the icon enumeration by number from 0 up to and including Download. It relies on the
    // values being consecutive; an icon placed after Download would not appear in the gallery.
    for (int index = 0; index <= int(FluentIcon::Download); ++index) {
        auto* button = new TransparentToolButton(FluentIcon(index));
        button->setFixedSize(33, 33);
        button->setToolTip(iconName(FluentIcon(index)));
        glyphs.append(button);
    }
    // The same buttons under the pointer and pressed.
    auto* hovered = new PushButton(QStringLiteral("悬停"));
    // Marks the widget as lying under the pointer, so that it paints its hover state.
    hovered->setAttribute(Qt::WA_UnderMouse);
    auto* pressed = new PushButton(QStringLiteral("按下"));
    // setDown() changes the look without a click, so no clicked signal is sent.
    pressed->setDown(true);
    auto* primaryHovered = new PrimaryPushButton(QStringLiteral("悬停"));
    primaryHovered->setAttribute(Qt::WA_UnderMouse);
    auto* primaryPressed = new PrimaryPushButton(QStringLiteral("按下"));
    primaryPressed->setDown(true);
    auto* toolHovered = new TransparentToolButton(FluentIcon::Play);
    toolHovered->setFixedSize(33, 33);
    toolHovered->setAttribute(Qt::WA_UnderMouse);
    auto* toolPressed = new TransparentToolButton(FluentIcon::Pause);
    toolPressed->setFixedSize(33, 33);
    toolPressed->setDown(true);
    auto* off = new SwitchButton;
    // The outer column takes three rows: the interactive states, the ordinary and disabled
    // buttons, and the strip of icons with a tighter spacing of 2.
    QWidget* content = column(parent, {
        row(parent, {hovered, pressed, primaryHovered, primaryPressed, toolHovered, toolPressed, off}),
        row(parent, {new PushButton(QStringLiteral("检查更新")), new PushButton(FluentIcon::View, QStringLiteral("进入工作区")),
                     new PrimaryPushButton(FluentIcon::Send, QStringLiteral("设置固定输出")),
                     new PrimaryPushButton(FluentIcon::FolderAdd, QStringLiteral("添加 DD 压缩包")), disabled,
                     disabledPrimary}),
        row(parent, glyphs, 2),
    });
    return makeCard(QStringLiteral("按钮与图标"), content, parent);
}

HeaderCardWidget* inputCard(QWidget* parent)
{
    auto* port = new ComboBox;
    port->setPlaceholderText(QStringLiteral("串口"));
    port->addItem(QStringLiteral("/dev/ttyUSB0"));
    // Clears the selection after the item has been added, so the box shows its placeholder and not
    // the first port.
    port->setCurrentIndex(-1);
    port->setFixedWidth(140);
    auto* unit = new ComboBox;
    // 39 and 12 are the HART unit codes for mA and kPa, stored with the items as their data. The
    // session page shot uses the same two codes for its simulated device.
    unit->addItem(QStringLiteral("mA 毫安"), fluentIcon(FluentIcon::Info), 39);
    unit->addItem(QStringLiteral("kPa 千帕"), 12);
    unit->setFixedWidth(150);
    auto* edit = new LineEdit;
    edit->setText(QStringLiteral("PT-101 压力变送器"));
    edit->setClearButtonEnabled(true);
    edit->setFixedWidth(200);
    auto* empty = new LineEdit;
    empty->setPlaceholderText(QStringLiteral("输入设备名称"));
    // Puts the empty field into its error look, next to the message that explains it, so both can
    // be judged together.
    empty->setError(true);
    empty->setFixedWidth(180);
    auto* errorText = new CaptionLabel(QStringLiteral("设备名称不能为空"));
    errorText->setTextColor(QColor(0xc4, 0x2b, 0x1c), QColor(0xff, 0x99, 0xa4));
    auto* search = new SearchLineEdit;
    search->setPlaceholderText(QStringLiteral("搜索命令、名称或说明"));
    search->setMinimumWidth(220);
    auto* text = new PlainTextEdit;
    text->setPlaceholderText(QStringLiteral("十六进制数据"));
    // The text has two lines, a frame and a message, so the shot shows how the editor mixes
    // hexadecimal digits with Chinese text.
    text->setPlainText(QStringLiteral("FF FF FF FF FF 82 26 4E 01 23 45 00 00 1B\n响应：设备忙，稍后重试"));
    text->setFixedHeight(64);
    QWidget* content = column(parent, {row(parent, {port, unit, edit}), row(parent, {empty, errorText, search}), text});
    return makeCard(QStringLiteral("输入"), content, parent);
}

HeaderCardWidget* labelCard(QWidget* parent)
{
    // One badge for each of five levels, side by side, so that their colours can be compared in
    // both themes.
    auto* badges = row(parent, {new InfoBadge(QStringLiteral("就绪"), nullptr, InfoLevel::Info),
                                new InfoBadge(QStringLiteral("已连接"), nullptr, InfoLevel::Success),
                                new InfoBadge(QStringLiteral("共享会话"), nullptr, InfoLevel::Attention),
                                new InfoBadge(QStringLiteral("状态未知"), nullptr, InfoLevel::Warning),
                                new InfoBadge(QStringLiteral("通信失败"), nullptr, InfoLevel::Error)});
    auto* warning = new CaptionLabel(QStringLiteral("尚未搜索设备（调用方样式表着色）"));
    // Sets the colour through a plain style sheet, as a caller might, to show that the label
    // respects it. The value is fixed, so it is the same in the light and the dark picture.
    warning->setStyleSheet(QStringLiteral("color: #9a6700;"));
    QWidget* content = column(parent, {new TitleLabel(QStringLiteral("HART 通用设备")),
                                       new SubtitleLabel(QStringLiteral("正在下载 Corvane 0.4.0")),
                                       new StrongBodyLabel(QStringLiteral("主变量 PV")),
                                       new BodyLabel(QStringLiteral("正文：下载完成后会校验文件完整性并启动安装。")),
                                       new CaptionLabel(QStringLiteral("说明：0 B / 48.2 MB")), warning, badges},
                               6);
    // A separate badge for the header is needed because a widget can have just one parent, and
    // those in the row above already belong to that row.
    auto* badge = new InfoBadge(QStringLiteral("共享会话"), nullptr, InfoLevel::Attention);
    return makeCard(QStringLiteral("文字与徽标"), content, parent, badge);
}

HeaderCardWidget* switchCard(QWidget* parent)
{
    auto* pivot = new Pivot;
    pivot->addItem(QStringLiteral("menu"), QStringLiteral("DD 菜单"));
    pivot->addItem(QStringLiteral("commands"), QStringLiteral("命令库"));
    auto* filter = new SegmentedWidget;
    filter->addItem(QStringLiteral("all"), QStringLiteral("全部"));
    filter->addItem(QStringLiteral("read"), QStringLiteral("读取"));
    filter->addItem(QStringLiteral("write"), QStringLiteral("写入"));
    filter->addItem(QStringLiteral("ready"), QStringLiteral("可发送"));
    // Selects the second entry, so the picture shows the marker away from the first position. The
    // pivot and the other control keep the selection they start with.
    filter->setCurrentItem(QStringLiteral("read"));
    auto* sections = new SegmentedWidget;
    sections->addItem(QStringLiteral("calibration"), QStringLiteral("输入输出校正"));
    sections->addItem(QStringLiteral("basic"), QStringLiteral("基本参数设置"));
    auto* crumbs = new BreadcrumbBar;
    crumbs->setSpacing(8);
    // The entries run from the root to the current place, so the last one is the page the user
    // would be on.
    crumbs->setItems({{QStringLiteral("root"), QStringLiteral("根菜单")},
                      {QStringLiteral("setup"), QStringLiteral("设备设置")},
                      {QStringLiteral("range"), QStringLiteral("量程与单位")}});
    QWidget* content = column(parent, {row(parent, {pivot}), row(parent, {filter, sections}, 16), crumbs});
    return makeCard(QStringLiteral("切换与路径"), content, parent);
}

HeaderCardWidget* progressCard(QWidget* parent)
{
    auto* bar = new ProgressBar;
    // With a range of 0 to 1000, the value 620 draws 62 % of the bar and the failed bar's 380
    // draws 38 %.
    bar->setRange(0, 1000);
    bar->setValue(620);
    bar->setFixedHeight(8);
    bar->setMinimumWidth(260);
    auto* failed = new ProgressBar;
    failed->setRange(0, 1000);
    failed->setValue(380);
    failed->setError(true);
    failed->setFixedHeight(8);
    failed->setMinimumWidth(260);
    auto* ring = new IndeterminateProgressRing(nullptr, true);
    ring->setFixedSize(36, 36);
    // Stopping and starting again sets the ring going afresh, whatever state its constructor left
    // it in.
    ring->stop();
    ring->start();
    QWidget* content = column(parent, {row(parent, {new BodyLabel(QStringLiteral("下载中")), bar}),
                                       row(parent, {new BodyLabel(QStringLiteral("已失败")), failed}),
                                       row(parent, {ring, new CaptionLabel(QStringLiteral("正在加载 DD 包…"))})});
    return makeCard(QStringLiteral("进度"), content, parent);
}

HeaderCardWidget* viewCard(QWidget* parent)
{
    auto* tree = new TreeWidget;
    tree->setBorderVisible(true);
    tree->setBorderRadius(8);
    tree->setColumnCount(3);
    tree->setHeaderLabels({QStringLiteral("命令"), QStringLiteral("类型"), QStringLiteral("说明")});
    tree->setAlternatingRowColors(true);
    // Passing the tree or the group as parent both inserts the item and hands it over, which is
    // why the results of most `new` calls here are not kept.
    auto* group = new QTreeWidgetItem(tree, {QStringLiteral("通用命令"), QString(), QStringLiteral("HART 7")});
    new QTreeWidgetItem(group, {QStringLiteral("CMD 0 读取唯一标识"), QStringLiteral("读取"), QStringLiteral("设备身份")});
    auto* selected = new QTreeWidgetItem(group, {QStringLiteral("CMD 3 读取动态变量"), QStringLiteral("读取"),
                                                 QStringLiteral("PV、SV、TV、QV")});
    new QTreeWidgetItem(group, {QStringLiteral("CMD 35 写入量程"), QStringLiteral("写入"), QStringLiteral("上下限")});
    tree->expandAll();
    // A selected row is part of what the picture has to show, next to the alternating row colours.
    tree->setCurrentItem(selected);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->setFixedHeight(150);

    auto* table = new TableWidget(3, 3);
    table->setBorderVisible(true);
    table->setBorderRadius(8);
    table->setHorizontalHeaderLabels({QStringLiteral("字节"), QStringLiteral("字段"), QStringLiteral("值")});
    table->verticalHeader()->hide();
    // A flat list read row by row: with three columns, index 4 goes to row 1, column 1, which is
    // "下限". The list must hold nine texts to fill the table.
    const QStringList cells = {"0", "单位代码", "39 (mA)", "1-4", "下限", "4.000", "5-8", "上限", "20.000"};
    for (int index = 0; index < cells.size(); ++index)
        table->setItem(index / 3, index % 3, new QTableWidgetItem(cells.at(index)));
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFixedHeight(130);

    auto* traces = new TableView;
    traces->setBorderVisible(true);
    traces->setBorderRadius(8);
    // The view is made the model's parent because setModel() does not take ownership; without it
    // the model would outlive the view.
    auto* model = new QStandardItemModel(2, 3, traces);
    model->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("方向"), QStringLiteral("报文")});
    // Laid out like the cells above: six texts fill two rows of time, direction and frame.
    const QStringList frames = {"10:21:07.125", "发送", "82 26 4E 01 23 45 03 00 A9",
                                "10:21:07.310", "接收", "86 26 4E 01 23 45 03 1A 00 40 …"};
    for (int index = 0; index < frames.size(); ++index)
        model->setItem(index / 3, index % 3, new QStandardItem(frames.at(index)));
    traces->setModel(model);
    traces->verticalHeader()->hide();
    traces->horizontalHeader()->setStretchLastSection(true);
    traces->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Must follow setModel(), as there are no rows to select before that. With row selection set,
    // the whole line is highlighted.
    traces->selectRow(1);
    traces->setFixedHeight(104);
    QWidget* content = column(parent, {tree, table, traces});
    return makeCard(QStringLiteral("视图"), content, parent);
}

// The versions and states are sample texts. Nothing here asks for an update, so the picture does
// not depend on the network.
QWidget* settingsGroup(QWidget* parent)
{
    auto* group = new SettingCardGroup(QStringLiteral("更新设置"), parent);
    auto* version = new SettingCard(FluentIcon::Info, QStringLiteral("当前版本"), QStringLiteral("Corvane v0.3.6"));
    auto* status = new SettingCard(FluentIcon::Sync, QStringLiteral("更新状态"), QStringLiteral("发现新版本 0.4.0"));
    // Added to the card's own horizontal layout, so the buttons follow the icon and texts the card
    // has already placed there.
    status->hBoxLayout()->addWidget(new PushButton(QStringLiteral("检查更新")));
    status->hBoxLayout()->addSpacing(8);
    status->hBoxLayout()->addWidget(new PrimaryPushButton(FluentIcon::Download, QStringLiteral("下载并安装")));
    auto* automatic = new SwitchSettingCard(FluentIcon::Update, QStringLiteral("启动时检查更新"),
                                            QStringLiteral("关闭后仅在点击“检查更新”时联网。"));
    automatic->setChecked(true);
    group->addSettingCard(version);
    group->addSettingCard(status);
    group->addSettingCard(automatic);
    return group;
}

QWidget* packageCards(QWidget* parent)
{
    auto* strip = new QWidget(parent);
    auto* box = new QHBoxLayout(strip);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    // Two cards with equal stretch share the width, which shows how the cards behave when they
    // stand side by side.
    for (int index = 0; index < 2; ++index) {
        auto* card = new CardWidget(strip);
        card->setBorderRadius(8);
        card->setClickEnabled(true);
        auto* layout = new QHBoxLayout(card);
        layout->setContentsMargins(18, 14, 14, 14);
        layout->setSpacing(12);
        auto* texts = column(card, {new StrongBodyLabel(index == 0 ? QStringLiteral("Rosemount 3051 压力变送器")
                                                                   : QStringLiteral("E+H PMC71 压力变送器")),
                                    new CaptionLabel(QStringLiteral("厂商 0x26 · 设备类型 0x2607 · 版本 7"))},
                                4);
        // The texts get the stretch, so the three buttons are pushed to the right edge and keep
        // their natural width.
        layout->addWidget(texts, 1);
        auto* open = new PushButton(FluentIcon::View, QStringLiteral("进入工作区"), card);
        auto* rename = new TransparentToolButton(FluentIcon::Edit, card);
        rename->setFixedSize(32, 32);
        auto* remove = new TransparentToolButton(FluentIcon::Delete, card);
        remove->setFixedSize(32, 32);
        layout->addWidget(open);
        layout->addWidget(rename);
        layout->addWidget(remove);
        box->addWidget(card, 1);
    }
    return strip;
}

// Value cards like the live values of the I/O card.
QWidget* valueCards(QWidget* parent)
{
    auto* strip = new QWidget(parent);
    auto* box = new QHBoxLayout(strip);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    const QStringList names = {QStringLiteral("PV 压力"), QStringLiteral("SV 温度"), QStringLiteral("TV 电流"),
                               QStringLiteral("QV 百分比")};
    const QStringList values = {QStringLiteral("12.482 kPa"), QStringLiteral("23.61 °C"), QStringLiteral("9.981 mA"),
                                QStringLiteral("37.38 %")};
    // The names and values are parallel lists. The loop counts the names, so a new name needs a
    // value at the same position.
    for (int index = 0; index < names.size(); ++index) {
        auto* value = new SimpleCardWidget(strip);
        value->setBorderRadius(8);
        value->setFixedHeight(82);
        value->setMinimumWidth(150);
        value->vBoxLayout()->setContentsMargins(12, 8, 12, 9);
        value->vBoxLayout()->setSpacing(3);
        value->vBoxLayout()->addWidget(new CaptionLabel(names.at(index), value));
        auto* number = new SubtitleLabel(values.at(index), value);
        value->vBoxLayout()->addWidget(number);
        box->addWidget(value, 1);
    }
    return strip;
}

RealtimePlotWidget* livePlot(QWidget* parent)
{
    auto* plot = new RealtimePlotWidget(parent);
    // Series 0 is there from the start, so it is renamed and recoloured. The other three are
    // added, and the index addSeries() returns is what appendPoint() needs below.
    plot->setSeriesName(0, QStringLiteral("PV"));
    plot->setSeriesColor(0, QColor(0x0f, 0x9f, 0x8f));
    const int sv = plot->addSeries(QStringLiteral("SV"), QColor(0x3b, 0x82, 0xf6));
    const int tv = plot->addSeries(QStringLiteral("TV"), QColor(0xd9, 0x90, 0x16));
    const int qv = plot->addSeries(QStringLiteral("QV"), QColor(0xa8, 0x55, 0xf7));
    // Adds 1501 points to each series, 0.1 apart, so the time axis runs from 0 to 150. Fixed
    // formulas and no random values give the same curves in every run.
    for (int index = 0; index <= 1500; ++index) {
        const double t = index * 0.1;
        // A slow wave with a small fast one on top. The value stays between 9.2 and 14.8, apart
        // from the SV series around 23.
        plot->appendPoint(0, t, 12 + 2.5 * std::sin(t / 9.0) + 0.3 * std::sin(t * 1.7));
        plot->appendPoint(sv, t, 23 + 0.8 * std::cos(t / 14.0));
        plot->appendPoint(tv, t, 8 + 1.5 * std::sin(t / 5.0 + 1));
        plot->appendPoint(qv, t, 16 + 3 * std::sin(t / 20.0 + 2));
    }
    plot->setMinimumHeight(300);
    return plot;
}

// The gallery page: every kit class on one scrolling page.
QWidget* galleryPage(QWidget* parent)
{
    auto* area = new ScrollArea(parent);
    area->setObjectName(QStringLiteral("gallery"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area.
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(28, 20, 28, 28);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Arguments 1 and 2 at the end are the row and column span: wide parts take both columns,
    // while the cards in rows 4 to 6 stand in pairs.
    grid->addWidget(new TitleLabel(QStringLiteral("组件一览"), page), 0, 0, 1, 2);
    grid->addWidget(packageCards(page), 1, 0, 1, 2);
    grid->addWidget(valueCards(page), 2, 0, 1, 2);
    grid->addWidget(buttonCard(page), 3, 0, 1, 2);
    grid->addWidget(inputCard(page), 4, 0);
    grid->addWidget(labelCard(page), 4, 1);
    grid->addWidget(switchCard(page), 5, 0);
    grid->addWidget(progressCard(page), 5, 1);
    grid->addWidget(viewCard(page), 6, 0);
    grid->addWidget(livePlot(page), 6, 1);
    grid->addWidget(settingsGroup(page), 7, 0, 1, 2);
    // Equal stretch shares the spare width evenly between the columns, however different their
    // contents are.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Row 8 is empty and takes any spare height, so the cards above keep their natural size and
    // are not pulled apart.
    grid->setRowStretch(8, 1);
    area->setWidget(page);
    area->enableTransparentBackground();
    return area;
}

// Writes the current page's title in the middle of the title bar. The position is computed once,
// so call it after the page has been chosen and the window sized and shown; a later resize does
// not move the label.
void placeCentreTitle(FluentWindow* window)
{
    auto* centre = new CaptionLabel(window->titleBar());
    centre->setObjectName(QStringLiteral("centerTitleLabel"));
    centre->setAlignment(Qt::AlignCenter);
    // Lets mouse events pass through to the title bar below the label.
    centre->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The text comes from the page's window title, so the callers set that title on the page
    // first. Without a current page the label is empty.
    centre->setText(window->currentInterface() ? window->currentInterface()->windowTitle() : QString());
    // The label's width is used on the next line, so it has to match the text by then.
    centre->adjustSize();
    // Half of the space left over on each axis: a label 60 wide in a bar 1440 wide starts at 690.
    // The lower bound of 0 keeps the start of a label wider than the bar visible.
    centre->move(qMax(0, (window->titleBar()->width() - centre->width()) / 2),
                 qMax(0, (window->titleBar()->height() - centre->height()) / 2));
    centre->raise();
    centre->show();
}

// Builds a whole window around the gallery, with sample navigation entries and messages, and saves
// it. In the light theme it also saves a message box and a tool tip. Returns false if a save
// failed, but still tries the others.
bool photographGallery(const QDir& dir, Theme theme)
{
    // Set before the window is built, so the widgets are created in the theme that the file name
    // states.
    ThemeManager::instance().setThemeMode(theme);
    const QString suffix = theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");

    FluentWindow window;
    window.setWindowTitle(QStringLiteral("Corvane 0.3.6"));
    window.setWindowIcon(fluentIcon(FluentIcon::Robot));
    window.navigationInterface()->setAcrylicEnabled(true);
    QWidget* gallery = galleryPage(&window);
    gallery->setWindowTitle(QStringLiteral("组件一览"));
    window.addSubInterface(gallery, FluentIcon::Home, QStringLiteral("通用设备"), QStringLiteral("home"));
    const QList<QPair<FluentIcon, QString>> more = {{FluentIcon::Setting, QStringLiteral("仪表设置")},
                                                    {FluentIcon::Folder, QStringLiteral("DD 设备管理")}};
    // Runs parallel to `more`. The second key, "dd-root", is also the parent named by the two
    // device entries further down, so this loop has to come before them.
    const QStringList keys = {QStringLiteral("instrument-settings"), QStringLiteral("dd-root")};
    for (int index = 0; index < more.size(); ++index) {
        auto* page = new QWidget;
        page->setWindowTitle(more.at(index).second);
        window.addSubInterface(page, more.at(index).first, more.at(index).second, keys.at(index));
    }
    window.addSubInterface(new QWidget, FluentIcon::Update, QStringLiteral("软件更新"), QStringLiteral("software-update"));
    window.addSubInterface(new QWidget, FluentIcon::Robot, QStringLiteral("Rosemount 3051 压力变送器"),
                           QStringLiteral("dd-1"), NavigationItemPosition::Scroll, QStringLiteral("dd-root"));
    window.addSubInterface(new QWidget, FluentIcon::Robot, QStringLiteral("E+H PMC71"), QStringLiteral("dd-2"),
                           NavigationItemPosition::Scroll, QStringLiteral("dd-root"));
    window.switchTo(QStringLiteral("home"));
    // Far taller than a usual window, so that much more of the scrolling page fits into one
    // picture.
    window.resize(1440, 1820);
    window.show();
    placeCentreTitle(&window);
    // Both messages ask for the same corner of the same window, so the picture also shows how two
    // of them are arranged together.
    InfoBar::success(QStringLiteral("DD 设备管理"), QStringLiteral("已导入 Rosemount 3051 压力变送器"), Qt::Horizontal,
                     true, -1, InfoBarPosition::TopRight, &window);
    InfoBar::error(QStringLiteral("DD 设备管理"), QStringLiteral("E+H PMC71 加载失败：压缩包内缺少 DD 文件"),
                   Qt::Horizontal, true, -1, InfoBarPosition::TopRight, &window);
    // Showing and resizing leave layout and paint events in the queue. They are handled here so
    // that the picture shows the finished layout.
    QApplication::processEvents();
    bool ok = saveScreenshot(&window, dir.filePath(QStringLiteral("gallery-%1.png").arg(suffix)));

    // The box and the tool tip are taken in the light theme alone, which is why their file names
    // carry no theme. A run with --theme dark does not write them.
    if (theme == Theme::Light) {
        // A confirmation box, as the DD workspace asks before a write.
        MessageBox box(QStringLiteral("确认 HART 写入"),
                       QStringLiteral("命令：CMD 35 写入量程\n上限：20.000 mA\n下限：4.000 mA\n\n"
                                      "确认对上述在线设备执行此操作吗？"),
                       &window);
        box.yesButton()->setText(QStringLiteral("确认执行"));
        box.cancelButton()->setText(QStringLiteral("取消"));
        box.setContentCopyable(true);
        // Uses show() and not exec(), which would wait for an answer and never reach the line that
        // takes the picture.
        box.show();
        // Gives the cancel button the focus once the box is visible, so the picture shows the
        // focus on the cautious choice.
        box.cancelButton()->setFocus();
        QApplication::processEvents();
        // The save stands to the left of &&, so it is carried out even when an earlier picture
        // failed.
        ok = saveScreenshot(&box, dir.filePath(QStringLiteral("gallery-dialog.png"))) && ok;
        box.hide();

        // A tool tip under a button.
        QWidget host;
        host.resize(260, 120);
        auto* button = new TransparentToolButton(FluentIcon::Connect, &host);
        button->setGeometry(110, 20, 33, 33);
        button->setToolTip(QStringLiteral("打开串口"));
        // A delay of 0 asks for the tip at once, so the short wait below is enough.
        auto* filter = new ToolTipFilter(button, 0, ToolTipPosition::Bottom);
        host.show();
        // There is no pointer to enter the button, so the event is made by hand. sendEvent()
        // delivers it before returning, and it can therefore live on the stack.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        // Gives the tip at most ten rounds of the event loop to appear, and stops as soon as it is
        // visible.
        for (int spin = 0; spin < 10 && !filter->isToolTipVisible(); ++spin)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (QWidget* tip = filter->toolTipWidget())
            ok = saveScreenshot(tip, dir.filePath(QStringLiteral("gallery-tooltip.png"))) && ok;
    }
    return ok;
}

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events, even with a limit of 0.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // One round handles what is pending, for up to about 20 ms, and then the condition is
        // tested again. Timers, serial input and painting all go on meanwhile. The limit is
        // checked between rounds, so a slow handler can exceed it.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A device with some configuration worth showing, and answers for the commands the simulator
// does not build itself (sensor information, burst message, PV device variable and trim rules).
void prepareDevice(HartDeviceSimulator* simulator)
{
    // A reference into the simulator, so the assignments below change the running device directly.
    HartSimDeviceConfig& device = simulator->config();
    // The last argument is the length in bytes. Packed ASCII stores four characters in three
    // bytes, so 24 bytes hold 32 characters, 12 hold 16 and 6 hold 8.
    device.message = encodePackedAscii(QStringLiteral("PRESSURE TRANSMITTER LINE 3"), 24);
    device.tag = encodePackedAscii(QStringLiteral("PT-101"), 6);
    device.descriptor = encodePackedAscii(QStringLiteral("MAIN STEAM HDR"), 12);
    // A HART date has one byte each for the day, the month and the years since 1900; 0F is day 15.
    device.date = QByteArray::fromHex("0F0A7C");
    device.finalAssemblyNumber = 4711;
    // Unit code 12 is kPa, so the range set here runs from -50 to 250 kPa.
    device.rangeUnitsCode = 12;
    device.upperRangeValue = 250.0f;
    device.lowerRangeValue = -50.0f;
    device.dampingValue = 0.8f;
    // Sensor information for CMD 14: a three-byte serial number (123456), unit code 12, then three
    // floats: upper limit 1000, lower limit -200 and smallest span 10.
    simulator->setCannedResponse(14, QByteArray::fromHex("01E240" "0C" "447A0000" "C3480000" "41200000"));
    simulator->setCannedResponse(105, QByteArray::fromHex("0003"));
    // The variable codes assigned to PV, SV, TV and QV. The first one, 00, is the variable that
    // the calibration section then asks about with CMD 81.
    simulator->setCannedResponse(50, QByteArray::fromHex("00010203"));
    // Trim rules for variable 00 in unit 12 (0C). The floats allow a low point from -200 to 50 and
    // a high point from 200 to 1000, with a smallest difference of 0.
    simulator->setCannedResponse(81, QByteArray::fromHex("00030C" "C3480000" "42480000" "43480000" "447A0000"
                                                         "00000000"));
}

// Clicks a read button of `section` and waits until its operation has ended.
bool readWith(QWidget* section, FluentQt::InfoBadge* status, const QString& buttonText)
{
    // A button that cannot be clicked is reported at once, without waiting for the time limit.
    if (!SettingsPageDriver::click(section, buttonText))
        return false;
    // The text left by the previous read also contains this phrase, so the wait relies on the
    // click having replaced it with a "sent" or similar text before the first test.
    return waitFor([status]() { return status->text().contains(QStringLiteral("读取完成")); }, 5000);
}

// Connects a real home page to the simulator, fills both sections by clicking their read buttons
// one after another, and then saves three pictures. It gives up before the first picture if the
// device or any read fails, because half-filled pages would be misleading.
bool photographSettings(const QDir& dir, Theme theme)
{
    ThemeManager::instance().setThemeMode(theme);
    const QString suffix = theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");

    HartDeviceSimulator simulator;
    if (!startScreenshotDevice(&simulator))
        return false;
    prepareDevice(&simulator);

    FluentWindow window;
    window.setWindowTitle(QStringLiteral("Corvane 0.3.6"));
    window.setWindowIcon(fluentIcon(FluentIcon::Robot));
    // Built before the settings page, which takes it as the source of its connection.
    auto* home = new HomePage(&window);
    home->setWindowTitle(QStringLiteral("通用设备"));
    window.addSubInterface(home, FluentIcon::Home, QStringLiteral("通用设备"), QStringLiteral("home"));
    auto* settings = new InstrumentSettingsPage(home, &window);
    settings->setWindowTitle(QStringLiteral("仪表设置"));
    window.addSubInterface(settings, FluentIcon::Setting, QStringLiteral("仪表设置"),
                           QStringLiteral("instrument-settings"));
    window.switchTo(QStringLiteral("instrument-settings"));
    window.resize(1440, 980);
    window.show();

    // Two stages: opening the port, then up to 5 seconds for the device to be identified. The
    // reads below need the identity, not just an open port.
    if (!SessionPageDriver::connectTo(home, simulator.slavePath())
        || !waitFor([home]() { return home->onlineDeviceIdentity().valid; }, 5000)) {
        screenshotOutput() << "the simulated device did not answer" << Qt::endl;
        return false;
    }
    // The badge is found by its first text, "就绪", so it has to be looked up before the first read
    // changes that text. The pointer stays good afterwards.
    auto* status = qobject_cast<InfoBadge*>(SettingsPageDriver::labelStartingWith(settings, QStringLiteral("就绪")));
    // Index 0 is the calibration section and index 1 the basic one. Both can be used through these
    // pointers whichever is in front.
    QWidget* calibration = settings->findChild<QStackedWidget*>()->widget(0);
    QWidget* basic = settings->findChild<QStackedWidget*>()->widget(1);
    // Starting from the lookup's result keeps readWith() from being called with a null badge.
    bool ok = status != nullptr;
    for (const QString& button : {QStringLiteral("读取 CMD 0"), QStringLiteral("读取 CMD 14"),
                                  QStringLiteral("读取 CMD 15"), QStringLiteral("读取 12"), QStringLiteral("读取 13"),
                                  QStringLiteral("读取 16"), QStringLiteral("读取状态")}) {
        // With `ok` on the left, the first failure skips the remaining reads. Each read has ended
        // before the next button is clicked, so no two operations overlap.
        ok = ok && readWith(basic, status, button);
    }
    // This button starts two exchanges, CMD 50 and then CMD 81. The second wait makes sure that
    // the later one has finished and its limits are on the page.
    ok = ok && readWith(calibration, status, QStringLiteral("读取 PV 校正规则"))
        && waitFor([status]() { return status->text() == QStringLiteral("CMD 81 读取完成。"); }, 5000);
    if (!ok) {
        screenshotOutput() << "reading the simulated device failed" << Qt::endl;
        return false;
    }
    // Typed after the reads. Both values fit the trim rules from prepareDevice(): 0 lies within
    // -200 to 50 and 400 within 200 to 1000.
    SettingsPageDriver::editInRow(calibration, QStringLiteral("当前施加低点值"))->setText(QStringLiteral("0"));
    SettingsPageDriver::editInRow(calibration, QStringLiteral("当前施加高点值"))->setText(QStringLiteral("400"));

    auto* sections = settings->findChild<SegmentedWidget*>();
    sections->setCurrentItem(QStringLiteral("calibration"));
    QApplication::processEvents();
    // Called late, when the title bar has its final width. The later narrow picture keeps the
    // label where it was put here.
    placeCentreTitle(&window);
    // A plain assignment is enough here, since a false `ok` has already led to the return above.
    ok = saveScreenshot(&window, dir.filePath(QStringLiteral("settings-calibration-%1.png").arg(suffix)));
    sections->setCurrentItem(QStringLiteral("basic"));
    waitFor([]() { return false; }, 400); // the indicator's animation
    ok = saveScreenshot(&window, dir.filePath(QStringLiteral("settings-basic-%1.png").arg(suffix))) && ok;
    // A common laptop window: what gives way first.
    window.resize(1280, 760);
    // Lets the layout settle at the smaller size before the picture is taken.
    QApplication::processEvents();
    ok = saveScreenshot(&window, dir.filePath(QStringLiteral("settings-basic-narrow-%1.png").arg(suffix))) && ok;
    return ok;
}

// Lets the event loop run for `milliseconds`.
void pause(int milliseconds)
{
    // The condition never holds, so this runs for the full time while timers, serial traffic and
    // animations go on, which a plain sleep would stop.
    waitFor([]() { return false; }, milliseconds);
}

// The package written as "PT-3051.pressure" below `packages`; empty (and said) when that fails.
QString writtenPackage(const QTemporaryDir& packages, const DdFixturePackage& package)
{
    // The file lives in the caller's temporary folder and vanishes with it, so the caller has to
    // keep that folder alive as long as the page that opened the package.
    const QString path = packages.filePath(QStringLiteral("PT-3051.pressure"));
    if (!packages.isValid() || !writeDdFixturePackage(path, package)) {
        screenshotOutput() << "cannot write the DD package" << Qt::endl;
        return QString();
    }
    return path;
}

// Photographs one dialog in several states: a write command, the root menu, and two pages of a
// large menu. It does not set the theme itself but uses the current one, so main() calls it
// straight after photographDdWorkspace() with the same theme.
bool photographDdDetail(const QDir& dir, Theme theme)
{
    const QString suffix = theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    QTemporaryDir packages;
    const QString path = writtenPackage(packages, ddWorkspaceDetailPackage());
    if (path.isEmpty())
        return false;
    HartDeviceSimulator simulator;
    // Set before the device is started and connected, so the identity the home page reads already
    // contains this revision.
    simulator.config().deviceRevision = 3;
    if (!startScreenshotDevice(&simulator))
        return false;
    // Declared before both DD pages, which use it, so it is destroyed after them.
    HomePage home;
    if (!SessionPageDriver::connectTo(&home, simulator.slavePath())
        || !waitFor([&home]() { return home.onlineDeviceIdentity().valid; }, 5000)) {
        screenshotOutput() << "the simulated device did not answer" << Qt::endl;
        return false;
    }
    DdDevicePage page(path, &home);
    page.setDisplayName(QStringLiteral("PT-3051 压力变送器"));
    page.resize(1280, 820);
    page.show();
    // The page has its detail dialog from the start, though hidden. The same dialog is filled
    // again for the command and then for the root menu.
    auto* dialog = page.findChild<QDialog*>();
    auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
    // The command library is chosen before the search below, which looks for a command in the
    // tree.
    if (auto* mode = page.findChild<Pivot*>(QStringLiteral("ddBrowseMode")))
        mode->setCurrentItem(QStringLiteral("commands"));
    // Visits every item at every depth until the iterator yields null. The match is on the DD name
    // stored with the item, not on the visible label, so translations do not affect it.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, DdTreeRole::DdText).toString() == QLatin1String("write_range_values"))
            tree->setCurrentItem(*it);
    }
    // Shows the details of the tree's current item, so the selection has to be made first.
    page.showCommandDetailDialog();
    // Tall enough to show the frame preview below the form.
    dialog->resize(860, 1080);
    // The form's fields exist once the dialog has been filled. They are told apart by accessible
    // name, which contains the DD name of the parameter.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("请求字段 range_upper"))
            edit->setText(QStringLiteral("250"));
    }
    // Time for the form and the frame preview to take in the typed value and be painted.
    pause(200);
    bool ok = saveScreenshot(dialog, dir.filePath(QStringLiteral("dd-workspace-detail-%1.png").arg(suffix)));

    // Returns the page to its menu view before the root menu is opened.
    if (auto* mode = page.findChild<Pivot*>(QStringLiteral("ddBrowseMode")))
        mode->setCurrentItem(QStringLiteral("menu"));
    page.showRootMenuDialog();
    pause(200);
    ok = saveScreenshot(dialog, dir.filePath(QStringLiteral("dd-workspace-detail-menu-%1.png").arg(suffix))) && ok;
    // Hidden before the second page opens a dialog of its own.
    dialog->hide();

    // A menu of 600 variables: its first page from the top, then the end of its second page.
    QTemporaryDir largePackages;
    const QString largePath = writtenPackage(largePackages, ddWorkspaceLargeMenuPackage(600, 20));
    if (largePath.isEmpty())
        return false;
    // A second page on the same connected home page, so the device does not have to be identified
    // again.
    DdDevicePage largePage(largePath, &home);
    largePage.setDisplayName(QStringLiteral("PT-3051 压力变送器"));
    largePage.resize(1280, 820);
    largePage.show();
    auto* largeDialog = largePage.findChild<QDialog*>();
    // Selects the menu by its type and name through the page, which saves the tree walk used for
    // the command above.
    largePage.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("large_menu"));
    largePage.showCommandDetailDialog();
    pause(200);
    ok = saveScreenshot(largeDialog, dir.filePath(QStringLiteral("dd-workspace-detail-large-menu-%1.png").arg(suffix))) && ok;
    if (auto* next = largeDialog->findChild<QAbstractButton*>(QStringLiteral("ddMenuFormNextPage")))
        next->click();
    // The new page's form has to be laid out before the scroll bar's maximum is read, or the end
    // would still be that of the first page.
    pause(200);
    // The maximum depends on the current content and window height, so it is read at this point
    // and not kept from earlier.
    if (auto* scroll = largeDialog->findChild<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    pause(200);
    ok = saveScreenshot(largeDialog, dir.filePath(QStringLiteral("dd-workspace-detail-large-menu-end-%1.png").arg(suffix)))
         && ok;
    largeDialog->hide();
    return ok;
}

// Lets the session page poll a device whose values move, sends a manual frame, selects a standard
// command, and saves the page and its curve dialog. It returns false early if the device cannot be
// identified; a missing curve dialog also counts as a failure.
bool photographSessionPage(const QDir& dir, Theme theme)
{
    ThemeManager::instance().setThemeMode(theme);
    const QString suffix = theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");

    HartDeviceSimulator simulator;
    if (!startScreenshotDevice(&simulator))
        return false;
    // Stays a reference to the live configuration. The timer below writes new values through it
    // while the simulator is answering polls.
    HartSimDeviceConfig& device = simulator.config();
    device.unitCodes[0] = 12;   // kPa
    device.unitCodes[1] = 32;   // degrees Celsius
    device.unitCodes[2] = 12;
    device.unitCodes[3] = 39;   // mA

    FluentWindow window;
    window.setWindowTitle(QStringLiteral("Corvane 0.3.6"));
    window.setWindowIcon(fluentIcon(FluentIcon::Robot));
    // Created without a parent; addSubInterface() puts it into the window.
    auto* page = new HomePage;
    page->setWindowTitle(QStringLiteral("通用设备"));
    window.addSubInterface(page, FluentIcon::Home, QStringLiteral("通用设备"), QStringLiteral("home"));
    // The empty pages here and below fill the navigation, so the window looks as it does in use.
    window.addSubInterface(new QWidget, FluentIcon::Setting, QStringLiteral("仪表设置"),
                           QStringLiteral("instrument-settings"));
    window.addSubInterface(new QWidget, FluentIcon::Folder, QStringLiteral("DD 设备管理"), QStringLiteral("dd-root"));
    window.addSubInterface(new QWidget, FluentIcon::Update, QStringLiteral("软件更新"), QStringLiteral("software-update"));
    window.switchTo(QStringLiteral("home"));
    window.resize(1320, 880);
    window.show();
    placeCentreTitle(&window);

    if (!SessionPageDriver::connectTo(page, simulator.slavePath())
        || !waitFor([page]() { return page->onlineDeviceIdentity().valid; }, 5000)) {
        screenshotOutput() << "the session page did not identify the simulated device" << Qt::endl;
        return false;
    }
    pause(200);

    // Values that move, polled four times a second for a while.
    QTimer wave;
    // Captured by reference below and advanced by every call, so it has to live as long as the
    // timer can fire. The timer is stopped before this function ends.
    double phase = 0;
    const auto nextValues = [&]() {
        phase += 0.15;
        // Each value swings around its own middle at its own speed, so the four curves do not
        // cover each other. The PV stays between 97.3 and 105.3.
        device.values[0] = float(101.3 + 4.0 * std::sin(phase));
        device.values[1] = float(24.6 + 1.5 * std::cos(phase * 0.7));
        device.values[2] = float(98.0 + 2.5 * std::sin(phase * 1.3 + 1.0));
        device.values[3] = float(12.0 + 3.0 * std::sin(phase * 0.5));
        // Maps the PV from the range 95 to 107 onto 4 to 20 mA, so current and pressure agree. At
        // 101.3 this gives 4 + 16 × 6.3 / 12 = 12.4 mA.
        device.loopCurrent = float(4.0 + 16.0 * (device.values[0] - 95.0) / 12.0);
    };
    // Called once by hand so that the first poll already finds these values, without waiting for
    // the timer.
    nextValues();
    QObject::connect(&wave, &QTimer::timeout, &wave, nextValues);
    // The values change every 100 ms and are polled every 250 ms, so each poll meets new values
    // and the curve has no flat steps.
    wave.start(100);
    // The interval is typed in before polling starts, so that polling begins with it.
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        if (edit->placeholderText() == QStringLiteral("间隔"))
            edit->setText(QStringLiteral("250"));
    }
    QAbstractButton* poll = SessionPageDriver::buttonNamed(page, QStringLiteral("开始轮询"));
    if (poll)
        poll->click();
    // Six seconds at four polls a second leave room for up to about 24 points, enough to see the
    // shape of the curves.
    pause(6000);
    // Polling ends before the manual frame below is sent, so the two do not compete for the line.
    if (QAbstractButton* stop = SessionPageDriver::buttonNamed(page, QStringLiteral("停止轮询")))
        stop->click();
    wave.stop();

    // A device variable that is not a dynamic variable, and a command with request fields.
    for (QPlainTextEdit* edit : page->findChildren<QPlainTextEdit*>()) {
        // F6 and F7 are the HART codes for PV and SV, and 05 is an ordinary device variable, so
        // the answer shows both kinds side by side.
        if (edit->placeholderText() == QStringLiteral("可选 Hex 数据；校验和会自动计算"))
            edit->setPlainText(QStringLiteral("F6 F7 05"));
    }
    for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
        // Command 33 reads device variables by code; the three bytes entered above are its request
        // data.
        if (edit->placeholderText() == QStringLiteral("CMD 0-255"))
            edit->setText(QStringLiteral("33"));
    }
    if (QAbstractButton* send = SessionPageDriver::buttonNamed(page, QStringLiteral("发送手动帧")))
        send->click();
    // Time for the answer to arrive and appear on the page.
    pause(600);
    if (auto* commands = page->findChild<QComboBox*>(QStringLiteral("standardCommandCombo"))) {
        for (int index = 0; index < commands->count(); ++index) {
            // The blank after the number belongs to the test: without it, any longer number that
            // starts with 35 would match too.
            if (commands->itemText(index).startsWith(QStringLiteral("CMD 35 ")))
                commands->setCurrentIndex(index);
        }
    }
    pause(200);
    bool ok = saveScreenshot(&window, dir.filePath(QStringLiteral("session-page-%1.png").arg(suffix)));

    if (QAbstractButton* curve = SessionPageDriver::buttonNamed(page, QStringLiteral("查看实时曲线")))
        curve->click();
    // The page may have more than one dialog, so the right one is picked by its title. The line is
    // reached because the click above returns while the curve stays open.
    QDialog* curveDialog = nullptr;
    for (QDialog* dialog : page->findChildren<QDialog*>()) {
        if (dialog->windowTitle() == QStringLiteral("实时曲线"))
            curveDialog = dialog;
    }
    pause(200);
    // An absent button above is simply passed over, but an absent curve dialog makes the run fail,
    // since its picture is one of the two promised.
    if (curveDialog)
        ok = saveScreenshot(curveDialog, dir.filePath(QStringLiteral("session-curve-%1.png").arg(suffix))) && ok;
    else
        ok = false;
    return ok;
}

// Photographs the workspace page itself, first with its menu tree and then with its command
// library. No device is needed for these two pictures, so the home page stays unconnected.
bool photographDdWorkspace(const QDir& dir, Theme theme)
{
    ThemeManager::instance().setThemeMode(theme);
    const QString suffix = theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
    QTemporaryDir packages;
    // Kept in a temporary folder declared before the page, so the package file is still there
    // until the page is gone.
    const QString path = writtenPackage(packages, ddWorkspaceMenuPackage());
    if (path.isEmpty())
        return false;
    HomePage home;
    DdDevicePage page(path, &home);
    page.setDisplayName(QStringLiteral("PT-3051 压力变送器"));
    page.resize(1280, 820);
    page.show();
    if (auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"))) {
        // All levels are opened first, so the picture shows the whole tree and the selected
        // variable in its place.
        tree->expandAll();
        page.selectTreeObject(QStringLiteral("variable"), DdTreeRole::VariableName, QStringLiteral("pv_unit"));
    }
    QApplication::processEvents();
    bool ok = saveScreenshot(&page, dir.filePath(QStringLiteral("dd-workspace-menu-%1.png").arg(suffix)));
    if (auto* mode = page.findChild<Pivot*>(QStringLiteral("ddBrowseMode")))
        mode->setCurrentItem(QStringLiteral("commands"));
    // The switch changes what the tree and the panels show; the pending events are handled so the
    // second picture does not show the old content.
    QApplication::processEvents();
    ok = saveScreenshot(&page, dir.filePath(QStringLiteral("dd-workspace-library-%1.png").arg(suffix))) && ok;
    return ok;
}

} // namespace

// Reads the options, prepares the folder and the accent colour, and runs each chosen mode once per
// theme. The exit code is 0 when all pictures were written, 1 when the folder or any mode failed,
// and 2 when no mode was chosen.
int main(int argc, char** argv)
{
    // Must happen before QApplication is created, because the platform is chosen there. A value
    // already set by the caller is kept, so the tool can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvane_screenshots"));
    // A style that Qt draws itself, so the pictures do not vary with the desktop they are made on.
    QApplication::setStyle(QStringLiteral("Fusion"));
    initResources();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes PNG photographs of Corvane's windows."));
    parser.addHelpOption();
    const QCommandLineOption galleryOption(QStringLiteral("gallery"), QStringLiteral("Photograph the widget kit gallery."));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the PNG files (default: screenshots)."),
                                       QStringLiteral("DIR"), QStringLiteral("screenshots"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("light, dark or both (default: both)."),
                                         QStringLiteral("THEME"), QStringLiteral("both"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Photograph the instrument settings page on a simulated device."));
    const QCommandLineOption sessionOption(QStringLiteral("session-page"),
                                           QStringLiteral("Photograph the HART session page connected to a simulated device."));
    const QCommandLineOption ddWorkspaceOption(QStringLiteral("dd-workspace"),
                                               QStringLiteral("Photograph the DD workspace of a test package."));
    parser.addOption(galleryOption);
    parser.addOption(settingsOption);
    parser.addOption(sessionOption);
    parser.addOption(ddWorkspaceOption);
    const QCommandLineOption mainWindowOption(QStringLiteral("main-window"),
                                              QStringLiteral("Photograph every page of the main window."));
    parser.addOption(mainWindowOption);
    const QCommandLineOption ddHostileOption(
        QStringLiteral("dd-hostile"),
        QStringLiteral("Photograph the DD workspace on packages with overlong texts and too many bit fields."));
    parser.addOption(ddHostileOption);
    parser.addOption(outOption);
    parser.addOption(themeOption);
    // Ends the program itself after --help or an unknown option, so the code below sees valid
    // options.
    parser.process(app);

    if (!parser.isSet(galleryOption) && !parser.isSet(settingsOption) && !parser.isSet(sessionOption)
        && !parser.isSet(ddWorkspaceOption) && !parser.isSet(mainWindowOption) && !parser.isSet(ddHostileOption)) {
        // Prints the help and exits with code 2; it does not return.
        parser.showHelp(2);
    }
    QDir dir(parser.value(outOption));
    // Creates the folder together with any missing parents, and also succeeds when it already
    // exists.
    if (!dir.mkpath(QStringLiteral("."))) {
        screenshotOutput() << "cannot create " << dir.path() << Qt::endl;
        return 1;
    }
    // The accent colour comes from the kit's configuration file, as in the program.
    FluentConfig::instance().setFileName(FluentConfig::bundledDefaultFile());
    FluentConfig::instance().load();
    // Has to follow load(), which fills in the colour, and comes before the first window is built.
    ThemeManager::instance().setAccentColor(FluentConfig::instance().themeColor());

    // Lower case first, so "Dark" and "BOTH" are accepted too.
    const QString theme = parser.value(themeOption).toLower();
    bool ok = true;
    // "both" passes the two tests below and gives light and then dark; a single theme passes one
    // of them.
    QList<Theme> themes;
    if (theme == QLatin1String("light") || theme == QLatin1String("both"))
        themes << Theme::Light;
    if (theme == QLatin1String("dark") || theme == QLatin1String("both"))
        themes << Theme::Dark;
    // Several modes can be given in one run. In each line the call stands before `&& ok`, so a
    // failure is remembered but does not stop the modes after it.
    for (const Theme shown : themes) {
        if (parser.isSet(galleryOption))
            ok = photographGallery(dir, shown) && ok;
        if (parser.isSet(settingsOption))
            ok = photographSettings(dir, shown) && ok;
        if (parser.isSet(sessionOption))
            ok = photographSessionPage(dir, shown) && ok;
        if (parser.isSet(ddWorkspaceOption)) {
            // This call sets the theme that photographDdDetail() below relies on, so the order of
            // the two matters.
            ok = photographDdWorkspace(dir, shown) && ok;
            ok = photographDdDetail(dir, shown) && ok;
        }
        if (parser.isSet(mainWindowOption))
            ok = photographMainWindow(dir, shown) && ok;
        if (parser.isSet(ddHostileOption))
            ok = photographDdHostileTexts(dir, shown) && ok;
    }
    return ok ? 0 : 1;
}
