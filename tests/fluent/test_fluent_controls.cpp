/*
 * Exercises the widget kit from the outside: item selection, signals, layouts, tool tips, icons,
 * and painting in both themes. The cases build widgets on the stack or under a local host, drive
 * them through public calls or synthetic events, and read the result back through getters, signal
 * spies and grabbed images. Cases that depend on geometry or running animations show a window
 * first and wait until it is exposed. The theme manager is shared by all cases, so those that
 * switch the mode return to Light at the end.
 */
#include "breadcrumb_bar.h"
#include "buttons.h"
#include "cards.h"
#include "fluent_icon.h"
#include "fluent_style.h"
#include "info_badge.h"
#include "inputs.h"
#include "labels.h"
#include "pivot.h"
#include "progress.h"
#include "setting_cards.h"
#include "theme.h"
#include "tool_tip.h"
#include "views.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QMetaProperty>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace FluentQt;

namespace {

// True when the image has at least one pixel that is not fully transparent.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
        }
    }
    // A null image has no rows and ends up here too, so an icon that fails to render counts as
    // having no ink.
    return false;
}

} // namespace

class TestFluentControls : public QObject
{
    Q_OBJECT

private slots:
    // The icons are drawn from the resource bundle, so initResources() is called before the first
    // case makes one.
    void initTestCase()
    {
        initResources();
    }

    void pivotCurrentItemAndEmission()
    {
        Pivot pivot;
        QSignalSpy changed(&pivot, &Pivot::currentItemChanged);
        pivot.addItem("calibration", "输入输出校正");
        pivot.addItem("basic", "基本参数设置");
        QCOMPARE(pivot.currentItem(), QString("calibration"));   // the first item becomes current
        QCOMPARE(pivot.itemKeys(), QStringList({"calibration", "basic"}));
        // Drops whatever adding the items emitted, so the counts below start at zero.
        changed.clear();

        pivot.item("basic")->click();
        QCOMPARE(pivot.currentItem(), QString("basic"));
        QCOMPARE(changed.count(), 1);
        // takeFirst() also empties the spy, which is why the next check expects 0 and not 1.
        QCOMPARE(changed.takeFirst().at(0).toString(), QString("basic"));

        pivot.item("basic")->click();            // clicking the current one again changes nothing
        pivot.setCurrentItem("basic");
        // An unknown key is ignored: the selection stays and no signal goes out.
        pivot.setCurrentItem("unknown");
        QCOMPARE(changed.count(), 0);
        QCOMPARE(pivot.currentItem(), QString("basic"));
        QVERIFY(pivot.item("basic")->isSelected());
        QVERIFY(!pivot.item("calibration")->isSelected());

        pivot.setCurrentItem("calibration");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().at(0).toString(), QString("calibration"));
        // Looking up an unknown key gives null, so callers with uncertain keys have to check the
        // result.
        QVERIFY(!pivot.item("missing"));
    }

    void pivotIndicatorIsAnAnimatedProperty()
    {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* segmented = new SegmentedWidget(&host);
        layout->addWidget(segmented);
        segmented->addItem("menu", "DD 菜单");
        segmented->addItem("commands", "命令库");
        QCOMPARE(QString(segmented->metaObject()->className()), QString("FluentQt::SegmentedWidget"));
        QVERIFY(segmented->inherits("FluentQt::Pivot"));
        // The animation finds its property by this name at run time, so renaming the property
        // without the animation would still compile but stop the movement.
        QVERIFY(segmented->metaObject()->indexOfProperty("indicatorGeometry") >= 0);

        // The segments are direct children, laid out by the pivot's own layout.
        QVERIFY(segmented->layout());
        QCOMPARE(segmented->item("menu")->parentWidget(), segmented);
        QVERIFY(segmented->layout()->indexOf(segmented->item("commands")) >= 0);

        // Restricted to direct children, so animations owned by the segments don't count. Exactly
        // one has to exist, because two would compete for the same property.
        const QList<QPropertyAnimation*> animations =
            segmented->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(animations.size(), 1);
        QCOMPARE(animations.first()->propertyName(), QByteArray("indicatorGeometry"));
        QCOMPARE(animations.first()->targetObject(), segmented);

        host.resize(400, 60);
        host.show();
        // The segments get their final positions when the window is laid out, and the expected
        // rectangles below are computed from those positions.
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const PivotItem* menu = segmented->item("menu");
        // The indicator is 16 wide and 3 high, centred under its segment at the bottom edge. The
        // division is in integers: a segment at x 4 with width 101 gives 4 + 85 / 2 = 46. The
        // widget has to round the same way, since the rectangles are compared directly.
        const QRectF expected(menu->x() + (menu->width() - 16) / 2, segmented->height() - 3, 16, 3);
        QCOMPARE(segmented->indicatorGeometry(), expected);

        // Goes through the meta-object as the animation does, and shows that a written value is
        // taken over at once.
        segmented->setProperty("indicatorGeometry", QRectF(QRect(5, segmented->height() - 3, 16, 3)));
        QCOMPARE(segmented->indicatorGeometry(), QRectF(5, segmented->height() - 3, 16, 3));

        // A switch while visible animates towards the new segment.
        segmented->setCurrentItem("commands");
        const PivotItem* commands = segmented->item("commands");
        const QRectF target(commands->x() + (commands->width() - 16) / 2, segmented->height() - 3, 16, 3);
        // The end value is set as soon as the switch starts, while the indicator itself arrives
        // later. The retrying compare below keeps the event loop running until it does.
        QCOMPARE(animations.first()->endValue().toRectF(), target);
        QTRY_COMPARE(segmented->indicatorGeometry(), target);
    }

    void breadcrumbReportsClicksAndCanBeReplacedFromItsOwnSignal()
    {
        BreadcrumbBar bar;
        bar.setSpacing(8);
        QCOMPARE(bar.spacing(), 8);
        bar.setItems({{"root", "根菜单"}, {"setup", "设置"}, {"range", "量程"}});
        QCOMPARE(bar.items().size(), 3);
        QCOMPARE(bar.items().at(1).routeKey, QString("setup"));
        QCOMPARE(bar.itemButton(2)->text(), QString("量程"));
        // One past the end and a negative index both give null instead of a neighbouring button.
        QVERIFY(!bar.itemButton(3));
        QVERIFY(!bar.itemButton(-1));

        // Connected before the lambda, so the spy records the click before the path is rebuilt.
        QSignalSpy clicked(&bar, &BreadcrumbBar::itemClicked);
        // Like a page that rebuilds the path from the clicked item's signal.
        connect(&bar, &BreadcrumbBar::itemClicked, &bar, [&bar](const QString& routeKey, int index) {
            // Keeps the path up to and including the clicked name: index 1 gives mid(0, 2), which
            // is root and setup.
            QList<BreadcrumbItem> shorter = bar.items().mid(0, index + 1);
            Q_UNUSED(routeKey);
            // This runs while the clicked button is still emitting. Deleting that button on the
            // spot would pull it away under its own click handler, so the bar must put off the
            // deletion of the old buttons.
            bar.setItems(shorter);
        });
        bar.itemButton(1)->click();
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).toString(), QString("setup"));
        QCOMPARE(clicked.first().at(1).toInt(), 1);
        QCOMPARE(bar.items().size(), 2);
        // No event loop runs in this case, so the postponed deletions are carried out by hand.
        // Without this the old buttons could still be counted below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(bar.findChildren<QAbstractButton*>().size(), 3);   // two names and the ellipsis
    }

    void badgeKeepsTextAndLevel()
    {
        InfoBadge badge("共享会话", nullptr, InfoLevel::Attention);
        QCOMPARE(badge.text(), QString("共享会话"));
        QCOMPARE(badge.level(), InfoLevel::Attention);
        badge.setText("就绪");
        badge.setLevel(InfoLevel::Info);
        QCOMPARE(badge.level(), InfoLevel::Info);
        // setProperty() returns true only for a declared property that accepts the value, so this
        // fails if level stops being a real property or the enum type no longer converts.
        QVERIFY(badge.setProperty("level", QVariant::fromValue(InfoLevel::Error)));
        QCOMPARE(badge.property("level").value<InfoLevel>(), InfoLevel::Error);
        // Fixes the numeric value, so inserting a level before Error is noticed here.
        QCOMPARE(int(InfoLevel::Error), 4);
        // The text is read through the base class, so code that handles the badge as a plain
        // QLabel sees the same text.
        QLabel* asLabel = &badge;
        QCOMPARE(asLabel->text(), QString("就绪"));
    }

    void labelsLeaveColourAndFontToTheCaller()
    {
        QWidget parent;
        QList<QLabel*> labels = {new CaptionLabel("c", &parent), new BodyLabel("b", &parent),
                                 new StrongBodyLabel("s", &parent), new SubtitleLabel("t", &parent),
                                 new TitleLabel("T", &parent)};
        for (QLabel* label : labels) {
            // The label's style sheet is left empty for the caller. If the kit set one of its own,
            // a caller's setStyleSheet() would replace it and lose the kit's styling.
            QVERIFY(label->styleSheet().isEmpty());
            label->setStyleSheet("color: #9a6700;");
            QCOMPARE(label->styleSheet(), QString("color: #9a6700;"));
            // The labels are never shown, so polishing is forced here; without it the colour from
            // the style sheet may not have reached the palette yet.
            label->ensurePolished();
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor("#9a6700"));
            QFont mono("Consolas");
            mono.setStyleHint(QFont::Monospace);
            mono.setPointSize(11);
            label->setFont(mono);
            // family() returns the requested family and not the one the system picked, so this
            // holds even where Consolas isn't installed.
            QCOMPARE(label->font().family(), QString("Consolas"));
        }
        auto* caption = new CaptionLabel("dd-details", &parent);
        caption->setObjectName("dd-details-1");
        QCOMPARE(parent.findChild<QLabel*>("dd-details-1"), caption);
    }

    void labelTextColourFollowsTheTheme()
    {
        CaptionLabel error("设备名称不能为空");
        // The first colour is for the light theme, the second for the dark one.
        error.setTextColor(QColor("#c42b1c"), QColor("#ff99a4"));
        // Light is set explicitly, since an earlier case may have left another mode. Switching to
        // Dark and back shows that both colours are kept, and that the palette follows without the
        // label being shown.
        ThemeManager::instance().setThemeMode(Theme::Light);
        QCOMPARE(error.palette().color(QPalette::WindowText), QColor("#c42b1c"));
        ThemeManager::instance().setThemeMode(Theme::Dark);
        QCOMPARE(error.palette().color(QPalette::WindowText), QColor("#ff99a4"));
        ThemeManager::instance().setThemeMode(Theme::Light);
        QCOMPARE(error.palette().color(QPalette::WindowText), QColor("#c42b1c"));
    }

    void iconNames_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("name");
        // This list is kept by hand, so a new icon is covered only once it is added here. Names
        // are in lower case with underscores between words, as in FolderAdd and folder_add.
        const QList<QPair<FluentIcon, QString>> all = {
            {FluentIcon::Home, "home"}, {FluentIcon::Setting, "setting"}, {FluentIcon::Folder, "folder"},
            {FluentIcon::FolderAdd, "folder_add"}, {FluentIcon::Update, "update"}, {FluentIcon::Robot, "robot"},
            {FluentIcon::Edit, "edit"}, {FluentIcon::Delete, "delete"}, {FluentIcon::View, "view"},
            {FluentIcon::Sync, "sync"}, {FluentIcon::Return, "return"}, {FluentIcon::Info, "info"},
            {FluentIcon::Send, "send"}, {FluentIcon::Play, "play"}, {FluentIcon::Pause, "pause"},
            {FluentIcon::Connect, "connect"}, {FluentIcon::Close, "close"}, {FluentIcon::Search, "search"},
            {FluentIcon::SearchMirror, "search_mirror"}, {FluentIcon::Market, "market"},
            {FluentIcon::SaveAs, "save_as"}, {FluentIcon::Download, "download"}};
        for (const auto& entry : all)
            QTest::newRow(qPrintable(entry.second)) << int(entry.first) << entry.second;
    }

    void iconNames()
    {
        QFETCH(int, icon);
        QFETCH(QString, name);
        const FluentIcon glyph = FluentIcon(icon);
        QCOMPARE(iconName(glyph), name);
        // The name has to survive the conversion to QIcon, with and without a theme, because the
        // button case below tells icons apart by it.
        QCOMPARE(fluentIcon(glyph).name(), name);
        QCOMPARE(fluentIcon(glyph, Theme::Dark).name(), name);
        // The glyph is drawn from the resource bundle.
        QVERIFY(hasInk(fluentIcon(glyph).pixmap(QSize(16, 16)).toImage()));
        // White ink counts as well, because hasInk() looks at the alpha channel and not at the
        // colour.
        QVERIFY(hasInk(fluentIcon(glyph, QColor(Qt::white)).pixmap(QSize(24, 24)).toImage()));
    }

    void buttonsCarryTheirIconName()
    {
        TransparentToolButton poll(FluentIcon::Play);
        QCOMPARE(poll.icon().name(), QString("play"));
        poll.setIcon(FluentIcon::Pause);
        QCOMPARE(poll.icon().name(), QString("pause"));
        // setIcon() takes either a FluentIcon or a finished QIcon, and both have to leave the name
        // readable.
        poll.setIcon(fluentIcon(FluentIcon::Play));
        QCOMPARE(poll.icon().name(), QString("play"));

        PrimaryPushButton send(FluentIcon::Send, "设置固定输出");
        QCOMPARE(send.icon().name(), QString("send"));
        QCOMPARE(send.text(), QString("设置固定输出"));
        QVERIFY(qobject_cast<PushButton*>(&send));
        PushButton plain("检查更新");
        QSignalSpy clicked(&plain, &QAbstractButton::clicked);
        plain.click();
        QCOMPARE(clicked.count(), 1);
    }

    void toolTipFilterShowsTheWidgetsTextLater()
    {
        QWidget window;
        window.resize(300, 200);
        auto* button = new TransparentToolButton(FluentIcon::Connect, &window);
        button->setGeometry(100, 80, 33, 33);
        button->setToolTip("打开串口");
        // The delay of 20 ms keeps the case short. The button is the filter's parent, so it
        // deletes the filter.
        auto* filter = new ToolTipFilter(button, 20, ToolTipPosition::Bottom);
        // Creating the filter isn't enough here: the button's events reach it through this call.
        button->installEventFilter(filter);
        QCOMPARE(button->findChildren<ToolTipFilter*>().size(), 1);
        QCOMPARE(filter->showDelay(), 20);
        QCOMPARE(filter->position(), ToolTipPosition::Bottom);
        QCOMPARE(int(ToolTipPosition::Bottom), 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Qt's own tool tip is eaten.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        // Returning true stops the event, so the button never gets it and Qt's tip can't appear
        // next to the kit's own.
        QVERIFY(filter->eventFilter(button, &help));

        button->setToolTip("关闭串口");   // the text at the moment the tip shows counts
        QEvent enter(QEvent::Enter);
        // The filter gets the event inside this call, but the tip appears after the delay, so the
        // next check retries.
        QCoreApplication::sendEvent(button, &enter);
        QTRY_VERIFY(filter->isToolTipVisible());
        QWidget* tip = filter->toolTipWidget();
        QCOMPARE(tip->objectName(), QString("fluentToolTip"));
        QCOMPARE(tip->findChild<QLabel*>()->text(), QString("关闭串口"));
        // Below the button, centred.
        const QPoint buttonBottom = button->mapToGlobal(QPoint(button->width() / 2, button->height()));
        QVERIFY(tip->geometry().top() >= buttonBottom.y());
        // One pixel of difference is allowed because both centres are rounded. QRect::center()
        // uses the last pixel inside, so a tip 100 wide starting at 0 has its centre at 49 and not
        // at 50.
        QVERIFY(qAbs(tip->geometry().center().x() - buttonBottom.x()) <= 1);

        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        // Checked without waiting: leaving the button has to hide the tip at once.
        QVERIFY(!filter->isToolTipVisible());

        // No text, no tip.
        button->setToolTip(QString());
        QCoreApplication::sendEvent(button, &enter);
        // Waits three times the delay of 20 ms, so a tip that was wrongly scheduled would be
        // visible by now.
        QTest::qWait(60);
        QVERIFY(!filter->isToolTipVisible());
    }

    void cardsAndTheirLayouts()
    {
        CardWidget card;
        // The plain card comes without a layout so that callers can install their own; Qt refuses
        // a second layout on a widget that already has one. The simple and header cards below
        // bring theirs along.
        QVERIFY(!card.layout());
        card.setBorderRadius(8);
        QCOMPARE(card.borderRadius(), 8);
        auto* row = new QHBoxLayout(&card);
        QCOMPARE(card.layout(), row);

        SimpleCardWidget simple;
        QVERIFY(simple.vBoxLayout());
        QCOMPARE(simple.layout(), simple.vBoxLayout());

        HeaderCardWidget header("连接");
        QCOMPARE(header.title(), QString("连接"));
        QCOMPARE(header.headerLayout()->count(), 1);
        QCOMPARE(header.headerLayout()->itemAt(0)->widget(), header.titleLabel());
        // With no margins and no spacing, the heights of the parts can add up to the height of the
        // card, which the last check relies on.
        QCOMPARE(header.vBoxLayout()->contentsMargins(), QMargins());
        QCOMPARE(header.vBoxLayout()->spacing(), 0);
        QVERIFY(qobject_cast<CardWidget*>(&header));
        QVERIFY(header.viewLayout()->parentWidget() == header.view());
        // Header, separator and view fill the card exactly (callers compute heights from them).
        header.resize(400, 220);
        // The card is never shown, so the layout is made to apply the new size now; otherwise the
        // heights below would be out of date.
        header.layout()->activate();
        QCOMPARE(header.separator()->height(), 1);
        // With a separator of 1 and a card height of 220, header and view have to share exactly
        // 219.
        QCOMPARE(header.headerView()->height() + header.separator()->height() + header.view()->height(), header.height());
    }

    void cardClicksOnlyWhenEnabled()
    {
        CardWidget card;
        card.resize(200, 80);
        QSignalSpy clicked(&card, &CardWidget::clicked);
        // A card doesn't react to clicks until that is switched on, so this full press and release
        // inside it must stay silent.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicked.count(), 0);
        card.setClickEnabled(true);
        QVERIFY(card.isClickEnabled());
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicked.count(), 1);
    }

    void comboBoxMakesFirstItemCurrentAndShowsPlaceholder()
    {
        ComboBox combo;
        combo.setPlaceholderText("串口");
        QCOMPARE(combo.currentIndex(), -1);
        QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
        // The text comes before the icon, unlike in QComboBox. The first item has to become
        // current and emit once even though a placeholder is set.
        combo.addItem("4 mA", QIcon(), 7);
        QCOMPARE(changed.count(), 1);
        combo.addItem("20 mA", 9);
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.currentData().toInt(), 7);
        QCOMPARE(combo.findData(9), 1);
        // An explicit -1 has to stick although items are present; the grab below then paints the
        // box with nothing selected.
        combo.setCurrentIndex(-1);
        QCOMPARE(combo.currentIndex(), -1);
        QVERIFY(!combo.grab().isNull());
    }

    // The pop-up list is made only when it is needed, and then in the box's font.
    void comboBoxListIsMadeWhenNeededInTheBoxFont()
    {
        ComboBox combo;
        combo.addItem("4 mA", 7);
        // Has to come before view() is called, since asking for the view is what makes the list.
        QVERIFY(combo.findChildren<QAbstractItemView*>().isEmpty());
        QCOMPARE(combo.font(), fluentFont(14));
        QAbstractItemView* list = combo.view();
        QCOMPARE(list->font(), combo.font());
        QFont larger = combo.font();
        larger.setPixelSize(20);
        combo.setFont(larger);
        // The list already exists at this point, so a later font change has to be passed on to it
        // and not just applied when it is made.
        QCOMPARE(list->font(), larger);
    }

    void lineEditErrorState()
    {
        LineEdit edit;
        QVERIFY(!edit.isError());
        edit.setError(true);
        QVERIFY(edit.isError());
        edit.setClearButtonEnabled(true);
        edit.setText("abc");
        // grab() paints the widget without showing it, here with error state, clear button and
        // text together.
        QVERIFY(!edit.grab().isNull());
        SearchLineEdit search;
        QVERIFY(search.isClearButtonEnabled());
        QVERIFY(qobject_cast<LineEdit*>(&search));
    }

    void settingCardsKeepContentAndSwitchState()
    {
        SettingCard status(FluentIcon::Sync, "更新状态", "尚未检查");
        QCOMPARE(status.content(), QString("尚未检查"));
        status.setContent("已是最新版本");
        QCOMPARE(status.content(), QString("已是最新版本"));
        auto* check = new PushButton("检查更新");
        status.hBoxLayout()->addWidget(check);
        // The card's layout makes the button a child of the card, so the card deletes it.
        QCOMPARE(check->parentWidget(), &status);

        SwitchSettingCard automatic(FluentIcon::Update, "启动时检查更新", "关闭后仅在点击“检查更新”时联网。");
        automatic.setChecked(true);
        QSignalSpy changed(&automatic, &SwitchSettingCard::checkedChanged);
        // Setting the state it already has must not emit; otherwise code that writes a setting
        // back on every change would be triggered for nothing.
        automatic.setChecked(true);
        QCOMPARE(changed.count(), 0);
        automatic.setChecked(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toBool(), false);
        // A click on the inner switch has to change the card as well and go out through the card's
        // own signal, which brings the count to 2.
        automatic.switchButton()->click();
        QVERIFY(automatic.isChecked());
        QCOMPARE(changed.count(), 2);

        SettingCardGroup group("更新设置");
        group.addSettingCard(&status);
        group.addSettingCard(&automatic);
        QCOMPARE(group.cards(), QList<QWidget*>({&status, &automatic}));
        QCOMPARE(group.title(), QString("更新设置"));
        // Both cards are on the stack and were declared before the group, so the group is
        // destroyed first. A card that was still its child would be deleted by it and then
        // destroyed a second time.
        status.setParent(nullptr);
        automatic.setParent(nullptr);
    }

    void progressKeepsValueInErrorAndRingSpins()
    {
        ProgressBar bar;
        // With the animation off, the bar takes the value without running through intermediate
        // steps.
        bar.setValueAnimationEnabled(false);
        bar.setRange(0, 1000);
        bar.setValue(420);
        bar.setError(true);
        QVERIFY(bar.isError());
        // The error state changes the look but must not reset the progress: 420 of 1000 stays.
        QCOMPARE(bar.value(), 420);
        bar.setError(false);
        QVERIFY(!bar.isError());

        // The second argument keeps the ring from starting by itself, so start() and stop() can be
        // checked from rest.
        IndeterminateProgressRing ring(nullptr, false);
        QVERIFY(!ring.isSpinning());
        ring.start();
        QVERIFY(ring.isSpinning());
        ring.stop();
        QVERIFY(!ring.isSpinning());
    }

    // Every kit widget paints in the light and the dark theme, enabled and disabled, hovered or not
    // (the sanitizers watch the painting code).
    void everyWidgetPaints_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("light") << int(Theme::Light) << true;
        QTest::newRow("light disabled") << int(Theme::Light) << false;
        QTest::newRow("dark") << int(Theme::Dark) << true;
        QTest::newRow("dark disabled") << int(Theme::Dark) << false;
    }

    void everyWidgetPaints()
    {
        QFETCH(int, theme);
        QFETCH(bool, enabled);
        ThemeManager::instance().setThemeMode(Theme(theme));
        QWidget host;
        auto* box = new QVBoxLayout(&host);
        // The widgets are made without a parent. Adding them to the box further down hands them to
        // the host, which deletes them when the case ends.
        auto* checkable = new PushButton("选中");
        checkable->setCheckable(true);
        checkable->setChecked(true);
        auto* combo = new ComboBox;
        combo->addItem("mA", fluentIcon(FluentIcon::Info), 1);
        auto* errorEdit = new LineEdit;
        errorEdit->setError(true);
        auto* bar = new ProgressBar;
        bar->setValue(50);
        auto* failed = new ProgressBar;
        failed->setValue(30);
        failed->setError(true);
        auto* pivot = new Pivot;
        pivot->addItem("a", "一");
        pivot->addItem("b", "二");
        auto* segmented = new SegmentedWidget;
        segmented->addItem("a", "一");
        segmented->addItem("b", "二");
        auto* crumbs = new BreadcrumbBar;
        crumbs->setItems({{"a", "很长很长的菜单名称一"}, {"b", "很长很长的菜单名称二"}, {"c", "最后"}});
        auto* tree = new TreeWidget;
        tree->setBorderVisible(true);
        tree->setHeaderLabels({"命令", "说明"});
        // The item adds itself to the tree through its constructor and is owned by it. Making it
        // current also gets the selected row painted.
        tree->setCurrentItem(new QTreeWidgetItem(tree, {"CMD 0", "读取"}));
        auto* table = new TableWidget(2, 2);
        table->setBorderVisible(true);
        // The other three cells stay without an item, so the painting of empty cells is covered
        // too.
        table->setItem(0, 0, new QTableWidgetItem("x"));
        table->horizontalHeader()->setSortIndicatorShown(true);
        auto* clickable = new CardWidget;
        clickable->setClickEnabled(true);
        clickable->setMinimumHeight(40);
        auto* simple = new SimpleCardWidget;
        simple->vBoxLayout()->addWidget(new CaptionLabel("PV"));
        auto* header = new HeaderCardWidget("标题");
        header->viewLayout()->addWidget(new BodyLabel("内容"));
        auto* switchCard = new SwitchSettingCard(FluentIcon::Update, "开关", "说明");
        auto* ring = new IndeterminateProgressRing;
        ring->setFixedSize(36, 36);
        auto* text = new PlainTextEdit;
        text->setPlainText("FF FF 82");
        const QList<QWidget*> widgets = {new PushButton(FluentIcon::Send, "发送"), new PrimaryPushButton(FluentIcon::Send, "发送"),
                                         checkable, new TransparentToolButton(FluentIcon::Play), new SwitchButton, combo,
                                         errorEdit, new SearchLineEdit, text, bar, failed, ring, pivot, segmented, crumbs,
                                         new InfoBadge("错误", nullptr, InfoLevel::Error), tree, table, clickable,
                                         simple, header, switchCard, new TitleLabel("标题")};
        for (QWidget* widget : widgets) {
            box->addWidget(widget);
            widget->setEnabled(enabled);
        }
        host.resize(420, 1200);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (QWidget* widget : widgets) {
            QEvent enter(QEvent::Enter);
            // A synthetic Enter event puts the widget into its hovered look before the grab,
            // without moving the real pointer.
            QCoreApplication::sendEvent(widget, &enter);
            const QImage image = widget->grab().toImage();
            // The class name goes into the message, because widgets of many types pass through
            // this one check.
            QVERIFY2(!image.isNull(), widget->metaObject()->className());
        }
        crumbs->resize(120, crumbs->height());   // too narrow: the leading names give way
        QVERIFY(!crumbs->grab().isNull());
        ThemeManager::instance().setThemeMode(Theme::Light);
    }

    void viewsKeepBorderSettingsAndDelegatePaintsThroughInitStyleOption()
    {
        TreeWidget tree;
        tree.setBorderVisible(true);
        tree.setBorderRadius(8);
        QVERIFY(tree.isBorderVisible());
        QCOMPARE(tree.borderRadius(), 8);
        tree.setColumnCount(2);
        auto* item = new QTreeWidgetItem(&tree, {"CMD 0", "读取"});

        // A subclass that clears the text in initStyleOption: the base paint must use it.
        struct TextlessDelegate : TreeItemDelegate
        {
            using TreeItemDelegate::TreeItemDelegate;
            // Mutable because initStyleOption() is const, as in the base class, and still has to
            // count.
            mutable int calls = 0;
            void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
            {
                TreeItemDelegate::initStyleOption(option, index);
                // Cleared after the base call, which fills the text from the model; in the other
                // order the text would come back.
                option->text.clear();
                ++calls;
            }
        };
        // The tree is passed as parent because setItemDelegateForColumn() doesn't take ownership.
        auto* delegate = new TextlessDelegate(&tree);
        tree.setItemDelegateForColumn(0, delegate);
        tree.resize(300, 200);
        tree.setCurrentItem(item);
        // Declared before the painter, so the painter is destroyed first and never outlives the
        // image it paints on. The pixels aren't examined, so the image isn't filled.
        QImage image(300, 200, QImage::Format_ARGB32);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 24);
        option.state = QStyle::State_Selected | QStyle::State_Enabled;
        QPainter painter(&image);
        // Called directly with a hand-made option, so the result doesn't depend on the tree being
        // shown or repainted.
        delegate->paint(&painter, option, tree.model()->index(0, 0));
        QVERIFY(delegate->calls >= 1);

        TableWidget table(2, 2);
        table.setBorderVisible(true);
        table.setBorderRadius(7);
        QCOMPARE(table.borderRadius(), 7);
        QVERIFY(!table.grab().isNull());

        ScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(new QWidget);
        // Has to come after setWidget(), because QScrollArea turns on autoFillBackground for the
        // widget it is given. Called earlier, the content would end up with a filled background
        // again.
        area.enableTransparentBackground();
        QVERIFY(!area.widget()->autoFillBackground());
        QVERIFY(!area.viewport()->autoFillBackground());
    }
};

// Creates the QApplication that the widgets, the palette and the event handling in these cases
// need.
QTEST_MAIN(TestFluentControls)
#include "test_fluent_controls.moc"
