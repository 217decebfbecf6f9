/*
 * Builds one scrolling page in which a segmented switch picks the visible section of a stack,
 * while a card below shows what both sections report. Reports travel one way: a section emits
 * status, frame and history signals, and the page writes them straight into its badge and two
 * views. The title badge is separate and is redrawn from the shared session when the profile
 * changes or the port opens or closes. Teardown order matters, since the sections report into
 * members of this page.
 */
#include "instrument_settings_page.h"

#include "basic_parameters_page.h"
#include "calibration_page.h"
#include "home_page.h"
#include "info_badge.h"
#include "inputs.h"
#include "pivot.h"
#include "cards.h"
#include "settings_page_layout.h"
#include "views.h"

#include <QStackedWidget>
#include <QVBoxLayout>

InstrumentSettingsPage::InstrumentSettingsPage(HomePage* page, QWidget* parent)
    : QWidget(parent), homePage(page)
{
    // The page scrolls rather than squeezing its cards when the window is small.
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new FluentQt::ScrollArea(this);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    pageLayout->addWidget(scrollArea);
    auto* content = new QWidget(scrollArea);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(10);

    connectionBadge = SettingsLayout::sessionBadge(content);
    SettingsLayout::addTitle(layout, content, QStringLiteral("仪表设置与校正"),
                             QStringLiteral("统一管理仪表输入输出校正、量程信号参数、设备标识和脉冲模式。"), connectionBadge);

    sectionSwitch = new FluentQt::SegmentedWidget(content);
    sectionSwitch->addItem(QStringLiteral("calibration"), QStringLiteral("输入输出校正"));
    sectionSwitch->addItem(QStringLiteral("basic"), QStringLiteral("基本参数设置"));
    // Chosen before the change signal is connected, so the handler, which needs pageStack, does
    // not run for it. The two still agree: a QStackedWidget shows the first widget it is given,
    // here calibration.
    sectionSwitch->setCurrentItem(QStringLiteral("calibration"));
    layout->addWidget(sectionSwitch, 0, Qt::AlignLeft);

    pageStack = new QStackedWidget(content);
    pageStack->setContentsMargins(0, 0, 0, 0);
    auto* calibration = new CalibrationPage(homePage, pageStack, true);
    auto* basic = new BasicParametersPage(homePage, pageStack, true);
    // The order fixes the indexes used by the switch handler: calibration is 0, basic is 1.
    pageStack->addWidget(calibration);
    pageStack->addWidget(basic);
    layout->addWidget(pageStack, 1);

    QWidget* statusContent = SettingsLayout::boxWidget(content, QBoxLayout::LeftToRight, 10);
    QBoxLayout* statusLayout = SettingsLayout::boxOf(statusContent);
    QBoxLayout* frameColumn = SettingsLayout::box(QBoxLayout::TopToBottom, 6);
    statusBadge = SettingsLayout::statusBadge(statusContent);
    frameColumn->addWidget(statusBadge, 0, Qt::AlignLeft);
    lastFrameView = SettingsLayout::readOnlyView(statusContent, QStringLiteral("最近发送帧"));
    lastFrameView->setFixedHeight(64);
    frameColumn->addWidget(lastFrameView);
    frameColumn->addStretch(1);
    // Stretch 5 against 7: of 1200 pixels shared by the two, the frame column gets 500 and the
    // history 700.
    statusLayout->addLayout(frameColumn, 5);
    historyView = SettingsLayout::readOnlyView(statusContent, QStringLiteral("输入输出校正与基本参数读写通信记录"));
    historyView->setMinimumHeight(76);
    // Asks for no more than its minimum, so the scroll area only scrolls when the cards need it.
    historyView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    statusLayout->addWidget(historyView, 7);
    layout->addWidget(SettingsLayout::card(QStringLiteral("状态与通信"), statusContent, content, nullptr));
    scrollArea->setWidget(content);
    scrollArea->enableTransparentBackground();

    connect(sectionSwitch, &FluentQt::SegmentedWidget::currentItemChanged, this, [this](const QString& key) {
        pageStack->setCurrentIndex(key == QLatin1String("basic") ? 1 : 0);
    });
    // Both sections report here, the hidden one as well: one badge, one frame, one history.
    for (InstrumentSettingsSection* section : {static_cast<InstrumentSettingsSection*>(calibration),
                                               static_cast<InstrumentSettingsSection*>(basic)}) {
        connect(section, &InstrumentSettingsSection::communicationStatusChanged, this,
                [this](const QString& text, FluentQt::InfoLevel level) {
                    statusBadge->setText(text);
                    statusBadge->setLevel(level);
                });
        // Each request overwrites the frame view, while the history grows, with the lines of both
        // sections in order of arrival.
        connect(section, &InstrumentSettingsSection::communicationFrameChanged, lastFrameView,
                &QPlainTextEdit::setPlainText);
        connect(section, &InstrumentSettingsSection::communicationHistoryAppended, historyView,
                &QPlainTextEdit::appendPlainText);
    }
    if (homePage) {
        connect(homePage, &HomePage::deviceProfileChanged, this, &InstrumentSettingsPage::updateSessionState);
        if (SerialController* transport = homePage->serialController()) {
            connect(transport, &HartTransport::opened, this, &InstrumentSettingsPage::updateSessionState);
            connect(transport, &HartTransport::closed, this, &InstrumentSettingsPage::updateSessionState);
        }
    }
    // The signals report changes only; without this call the badge would stay unset until the
    // first one, even with the port already open.
    updateSessionState();
}

InstrumentSettingsPage::~InstrumentSettingsPage()
{
    // The sections are children of the stack and go with it. Left to the QWidget destructor, they
    // would be deleted after this class's own part has ended, when the status lambda may no longer
    // use its members. A deleted child leaves its parent's list, so it is not deleted twice.
    delete pageStack;
    pageStack = nullptr;
}

void InstrumentSettingsPage::updateSessionState()
{
    showHartSessionState(connectionBadge, homePage);
}
