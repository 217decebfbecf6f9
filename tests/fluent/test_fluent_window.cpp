/*
 * Checks that a FluentWindow keeps its pages, its navigation entries and its stacked widget in
 * step. A page is registered under a route key with addSubInterface(), which yields an index or
 * -1, and the key then serves to switch to the page, look it up or remove it. After each kind of
 * change the tests compare several views of the same state: the panel's route keys, the stack's
 * count, the current page and the selected entry. Pages count their show events, which reveals a
 * page that was shown even briefly. Most windows here are never shown, because routing works
 * without that.
 */
#include "fluent_icon.h"
#include "fluent_window.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace FluentQt;

namespace {

// A page that counts how often it was shown, like a page that loads lazily on its first show.
class CountingPage : public QWidget
{
public:
    // The title doubles as a label that lets a test recognise which page a lookup returned.
    explicit CountingPage(const QString& title, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setWindowTitle(title);
    }

    // Goes up with each show event and is not reset on hiding, so 0 proves the page has never been
    // shown.
    int shown = 0;

protected:
    void showEvent(QShowEvent* event) override
    {
        ++shown;
        QWidget::showEvent(event);
    }
};

// Like the program's main window: overrides eventFilter without calling the base.
class ShellWindow : public FluentWindow
{
public:
    // QObject::eventFilter() returns false and lets the event through. Anything FluentWindow might
    // do in an eventFilter() of its own is skipped, so what these tests verify cannot depend on
    // it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestFluentWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initResources();
    }

    void childrenFollowTheirParentsLastDescendant()
    {
        ShellWindow window;
        // The returned index follows the order of registration, not the place in the panel: "dd-1"
        // gets 4, yet it is listed before "software-update", which got 3.
        QCOMPARE(window.addSubInterface(new CountingPage("A"), FluentIcon::Home, "通用设备", "home"), 0);
        QCOMPARE(window.addSubInterface(new CountingPage("B"), FluentIcon::Setting, "仪表设置", "instrument-settings"), 1);
        QCOMPARE(window.addSubInterface(new CountingPage("C"), FluentIcon::Folder, "DD 设备管理", "dd-root"), 2);
        QCOMPARE(window.addSubInterface(new CountingPage("D"), FluentIcon::Update, "软件更新", "software-update"), 3);
        QCOMPARE(window.addSubInterface(new CountingPage("E"), FluentIcon::Robot, "设备一", "dd-1",
                                        NavigationItemPosition::Scroll, "dd-root"), 4);
        QCOMPARE(window.addSubInterface(new CountingPage("F"), FluentIcon::Robot, "设备二", "dd-2",
                                        NavigationItemPosition::Scroll, "dd-root"), 5);
        // A grandchild goes after its own parent, before the parent's next sibling.
        QVERIFY(window.addSubInterface(new CountingPage("G"), FluentIcon::Robot, "子项", "dd-1-sub",
                                       NavigationItemPosition::Scroll, "dd-1") >= 0);
        // "dd-1" goes in behind "dd-root", "dd-2" behind "dd-1", and "dd-1-sub" between those two,
        // although it was added last. "software-update" is pushed down each time.
        QCOMPARE(window.navigationPanel()->routeKeys(),
                 QStringList({"home", "instrument-settings", "dd-root", "dd-1", "dd-1-sub", "dd-2", "software-update"}));
        QCOMPARE(window.navigationInterface(), window.navigationPanel());
        QCOMPARE(window.navigationPanel()->widget("dd-2")->text(), QString("设备二"));
        QCOMPARE(window.navigationPanel()->widget("dd-2")->parentRouteKey(), QString("dd-root"));
        QCOMPARE(window.navigationPanel()->widget("dd-2")->icon().name(), QString("robot"));
        // An unknown key gives a null entry, so callers have to check before using the result.
        QVERIFY(!window.navigationPanel()->widget("nothing"));
        QCOMPARE(window.stackedWidget()->count(), 7);
        QCOMPARE(window.widget("dd-1")->windowTitle(), QString("E"));
    }

    // The place of a new child is kept by counts of descendants (a library adds thousands of
    // children): they stay right when entries go, by removal or with their page, and their
    // children move up. Only the current entry is ever selected.
    void childrenKeepTheirPlaceAcrossRemovals()
    {
        ShellWindow window;
        for (const char* key : {"home", "dd-root", "software-update"})
            QVERIFY(window.addSubInterface(new CountingPage(key), FluentIcon::Folder, key, key) >= 0);
        // Registers a page under the given parent and returns it, or null if it was refused. The
        // key also serves as title and text, which keeps the expected lists readable.
        const auto addChild = [&window](const char* key, const char* parent) {
            auto* page = new CountingPage(key);
            return window.addSubInterface(page, FluentIcon::Robot, key, key, NavigationItemPosition::Scroll, parent) >= 0
                       ? page
                       : nullptr;
        };
        QVERIFY(addChild("dd-1", "dd-root"));
        QVERIFY(addChild("dd-1-sub", "dd-1"));
        CountingPage* second = addChild("dd-2", "dd-root");
        QVERIFY(second);
        // Removes an entry that has a child: "dd-1-sub" moves up to "dd-root" and keeps its place
        // in front of "dd-2".
        QVERIFY(window.removeInterface("dd-1", true));
        // "dd-root" is at position 1 with two descendants left, so the new entry belongs at 1 + 2
        // + 1 = 4, in front of "software-update". A count still at 3 would put it behind that
        // entry.
        QVERIFY(addChild("dd-3", "dd-root"));
        QVERIFY(addChild("dd-2-sub", "dd-2"));
        QCOMPARE(window.navigationPanel()->routeKeys(),
                 QStringList({"home", "dd-root", "dd-1-sub", "dd-2", "dd-2-sub", "dd-3", "software-update"}));
        // Deletes the page directly instead of calling removeInterface(). The entry must go all
        // the same and "dd-2-sub" must move up to "dd-root", so that "dd-4" lands behind "dd-3".
        delete second;
        QVERIFY(!window.widget("dd-2"));
        CountingPage* fourth = addChild("dd-4", "dd-root");
        QVERIFY(addChild("dd-1-sub-sub", "dd-1-sub"));
        QCOMPARE(window.navigationPanel()->routeKeys(),
                 QStringList({"home", "dd-root", "dd-1-sub", "dd-1-sub-sub", "dd-2-sub", "dd-3", "dd-4",
                              "software-update"}));
        // Depth starts at 0 for "dd-root". "dd-1-sub" went from 2 to 1 when its parent was
        // removed, so its child is at 2; a depth left unchanged by the removal would give 3 here.
        QCOMPARE(window.navigationPanel()->widget("dd-1-sub-sub")->depth(), 2);
        QCOMPARE(window.routeKeyOf(fourth), QString("dd-4"));

        // Switches twice so that a selection left behind on "dd-3" would show up in the list
        // collected below.
        window.switchTo("dd-3");
        window.switchTo("dd-4");
        QStringList selected;
        for (const QString& key : window.navigationPanel()->routeKeys()) {
            if (window.navigationPanel()->widget(key)->isSelected())
                selected.append(key);
        }
        QCOMPARE(selected, QStringList{"dd-4"});
        QCOMPARE(window.currentRouteKey(), QString("dd-4"));
    }

    // Supplies the rows for refusesBadRegistrations(), which Qt Test runs once per row, each time
    // with a new window. A new kind needs a branch there too, or the arguments stay valid and the
    // call is not refused.
    void refusesBadRegistrations_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("null page") << "null";
        QTest::newRow("empty route key") << "empty";
        QTest::newRow("route key taken") << "taken";
        QTest::newRow("page registered already") << "registered";
        QTest::newRow("unknown parent route") << "parent";
    }

    void refusesBadRegistrations()
    {
        QFETCH(QString, kind);
        ShellWindow window;
        auto* home = new CountingPage("home");
        QCOMPARE(window.addSubInterface(home, FluentIcon::Home, "通用设备", "home"), 0);

        // The defaults form a valid registration and each row spoils one argument, so the -1 has a
        // single cause. The "registered" row, for example, passes home under the free key "other".
        // The page can live on the stack because a refused page is not taken over by the window.
        CountingPage stray("stray");
        QWidget* page = &stray;
        QString key = "other";
        QString parentKey;
        if (kind == "null")
            page = nullptr;
        else if (kind == "empty")
            key.clear();
        else if (kind == "taken")
            key = "home";
        else if (kind == "registered")
            page = home;
        else if (kind == "parent")
            parentKey = "missing";

        QCOMPARE(window.addSubInterface(page, FluentIcon::Robot, "x", key, NavigationItemPosition::Scroll, parentKey), -1);
        // The caller still owns a refused page; nothing changed in the window.
        QVERIFY(!stray.parentWidget());
        QCOMPARE(window.navigationPanel()->routeKeys(), QStringList({"home"}));
        QCOMPARE(window.stackedWidget()->count(), 1);
        // Matters most for the "taken" and "registered" rows: the first registration must be
        // neither replaced nor dropped.
        QCOMPARE(window.widget("home"), home);
    }

    void onlyTheCurrentPageIsEverShown()
    {
        ShellWindow window;
        auto* first = new CountingPage("first");
        auto* second = new CountingPage("second");
        auto* third = new CountingPage("third");
        window.addSubInterface(first, FluentIcon::Home, "一", "one");
        window.addSubInterface(second, FluentIcon::Setting, "二", "two");
        window.addSubInterface(third, FluentIcon::Folder, "三", "three");
        // Switching before show() means the first page to become visible is "two". The page
        // registered first must not get a show event on the way.
        window.switchTo("two");
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(first->shown, 0);
        QCOMPARE(second->shown, 1);
        QCOMPARE(third->shown, 0);
        QVERIFY(second->isVisible());
        QVERIFY(!first->isVisible());

        // Adding a page while the window is visible does not show it either.
        auto* late = new CountingPage("late");
        window.addSubInterface(late, FluentIcon::Robot, "四", "four", NavigationItemPosition::Scroll, "three");
        // Delivers pending events first, so a show that was merely postponed would be counted as
        // well.
        QCoreApplication::processEvents();
        QCOMPARE(late->shown, 0);
        QVERIFY(!late->isVisible());

        window.switchTo("three");
        QCOMPARE(window.currentInterface(), third);
        QCOMPARE(window.currentRouteKey(), QString("three"));
        QVERIFY(third->isVisible());
        QVERIFY(!second->isVisible());
        // Still 0 after the second switch, so going from "two" to "three" did not pass through the
        // first page.
        QCOMPARE(first->shown, 0);
        QVERIFY(window.navigationPanel()->widget("three")->isSelected());
        QVERIFY(!window.navigationPanel()->widget("two")->isSelected());
    }

    void switchToUnknownKeyChangesNothing()
    {
        ShellWindow window;
        window.addSubInterface(new CountingPage("a"), FluentIcon::Home, "一", "one");
        window.addSubInterface(new CountingPage("b"), FluentIcon::Home, "二", "two");
        window.switchTo("two");
        // Connected after the switch to "two", so that change is not counted and any signal must
        // come from the two calls below. They cover an unknown key and a null string.
        QSignalSpy changed(window.stackedWidget(), &QStackedWidget::currentChanged);
        window.switchTo("unknown");
        window.switchTo(QString());
        QCOMPARE(window.currentRouteKey(), QString("two"));
        QCOMPARE(changed.count(), 0);
    }

    void navigationClickSwitchesPage()
    {
        ShellWindow window;
        window.addSubInterface(new CountingPage("a"), FluentIcon::Home, "一", "one");
        auto* two = new CountingPage("b");
        window.addSubInterface(two, FluentIcon::Setting, "二", "two");
        QSignalSpy changed(window.stackedWidget(), &QStackedWidget::currentChanged);
        // Clicking the entry must have the same effect as switchTo(), with one change signal and
        // no detour through another page.
        window.navigationPanel()->widget("two")->click();
        QCOMPARE(window.currentInterface(), two);
        QCOMPARE(changed.count(), 1);

        // Changes the visible text only; the entry is still found under the route key "two".
        window.navigationPanel()->widget("two")->setText("改名");
        QCOMPARE(window.navigationPanel()->widget("two")->text(), QString("改名"));
    }

    void removingTheCurrentPageGoesToItsParentAndDeletesIt()
    {
        ShellWindow window;
        window.addSubInterface(new CountingPage("home"), FluentIcon::Home, "一", "home");
        auto* root = new CountingPage("root");
        window.addSubInterface(root, FluentIcon::Folder, "DD", "dd-root");
        // The QPointer turns null when the page is destroyed, so it can be checked after the
        // removal without touching freed memory.
        QPointer<QWidget> child = new CountingPage("child");
        window.addSubInterface(child, FluentIcon::Robot, "设备", "dd-x", NavigationItemPosition::Scroll, "dd-root");
        window.switchTo("dd-x");

        QSignalSpy changed(window.stackedWidget(), &QStackedWidget::currentChanged);
        QVERIFY(window.removeInterface("dd-x", true));
        // No event loop has run since the call, so the page was deleted during removeInterface()
        // and not queued for later.
        QVERIFY(child.isNull());
        // "home" was registered first, so landing on root shows that the parent is preferred to
        // the first page. The single signal below shows there was no stop in between.
        QCOMPARE(window.currentInterface(), root);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!window.widget("dd-x"));
        QCOMPARE(window.navigationPanel()->routeKeys(), QStringList({"home", "dd-root"}));
        // Removing a key that is already gone returns false and is otherwise harmless, as the new
        // registration below shows.
        QVERIFY(!window.removeInterface("dd-x", true));

        // The route key is free again.
        QVERIFY(window.addSubInterface(new CountingPage("again"), FluentIcon::Robot, "设备", "dd-x",
                                       NavigationItemPosition::Scroll, "dd-root") >= 0);
    }

    void removingWithoutDeleteKeepsThePageAndFallsBackToFirst()
    {
        ShellWindow window;
        auto* home = new CountingPage("home");
        window.addSubInterface(home, FluentIcon::Home, "一", "home");
        auto* other = new CountingPage("other");
        window.addSubInterface(other, FluentIcon::Setting, "二", "other");
        window.switchTo("other");
        // With false the page leaves the stack but stays alive, which is what makes the delete at
        // the end valid. "other" has no parent entry, so the window goes back to the first page.
        QVERIFY(window.removeInterface("other", false));
        QCOMPARE(window.currentInterface(), home);
        QCOMPARE(window.stackedWidget()->indexOf(other), -1);
        delete other;
    }

    void pageDeletedElsewhereLeavesNoRoute()
    {
        ShellWindow window;
        window.addSubInterface(new CountingPage("home"), FluentIcon::Home, "一", "home");
        auto* page = new CountingPage("gone");
        window.addSubInterface(page, FluentIcon::Robot, "二", "gone");
        // No events are processed before the checks, so the route, the panel entry and the place
        // in the stack must all be gone by the time delete returns.
        delete page;
        QVERIFY(!window.widget("gone"));
        QCOMPARE(window.navigationPanel()->routeKeys(), QStringList({"home"}));
        QCOMPARE(window.stackedWidget()->count(), 1);
    }

    void titleBarShowsTheWindowTitle()
    {
        ShellWindow window;
        window.setWindowTitle("Corvane 0.3.6");
        QVERIFY(window.titleBar());
        QCOMPARE(window.titleBar()->titleLabel()->text(), QString("Corvane 0.3.6"));
        window.setWindowIcon(fluentIcon(FluentIcon::Robot));
        const QPixmap icon = window.titleBar()->iconLabel()->pixmap();
        QVERIFY(!icon.isNull());
        // A pixmap can be non-null and still fully transparent, for instance when nothing was
        // painted on it. The loops therefore look for a pixel with alpha above 0 and stop at the
        // first one.
        const QImage image = icon.toImage();
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y) {
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = qAlpha(image.pixel(x, y)) > 0;
        }
        QVERIFY(ink);
        // Checks that the setting is remembered, not how the panel is painted.
        window.navigationInterface()->setAcrylicEnabled(true);
        QVERIFY(window.navigationInterface()->isAcrylicEnabled());
    }
};

QTEST_MAIN(TestFluentWindow)
#include "test_fluent_window.moc"
