// The DD hub page (cards, search, status line and bars) and the lazy workspace pages below it,
// with libraries restored from INI files written by the tests.

#include "shell_test_case.h"

#include "buttons.h"
#include "dd_device_page.h"
#include "dd_menu_tree_walk.h"
#include "dd_menu_path.h"
#include "info_bar.h"
#include "progress.h"
#include "tool_tip.h"

#include <QTreeWidget>

// Tests that need stored packages write the INI library first and build the MainWindow afterwards,
// because the window has the restored cards and pages as soon as it is constructed. Cards and
// pages are found by names made from the record id, the SHA-256 of the zip, so packages used side
// by side must differ in content.
class TestDdHubPage : public ShellTestCase
{
    Q_OBJECT

private slots:
    // Runs with an empty library, so the empty-state texts are expected; the window need not be
    // shown for these checks.
    void hubLayout()
    {
        MainWindow window;
        QWidget* hub = window.widget(QStringLiteral("dd-root"));
        const QString texts = pageTexts(hub);
        QVERIFY(texts.contains(QStringLiteral("DD 设备管理")));
        QVERIFY(texts.contains(QStringLiteral("集中管理设备厂商提供的 DD 压缩包。管理页始终保留；每个设备会在其下方创建独立工作区，"
                                              "通过校验的压缩包会保存到用户 DD 库并在下次启动时自动恢复。")));
        QVERIFY(texts.contains(QStringLiteral("暂无 DD 设备")));
        QVERIFY(texts.contains(QStringLiteral("点击“添加 DD 压缩包”创建第一个独立设备工作区；管理页不会被替换。")));
        auto* search = hub->findChild<FluentQt::SearchLineEdit*>(QStringLiteral("ddSearchEdit"));
        QVERIFY(search);
        QCOMPARE(search->placeholderText(), QStringLiteral("搜索设备名称、DD ID 或压缩包路径"));
        QVERIFY(search->isClearButtonEnabled());
        QCOMPARE(hub->layout()->contentsMargins(), QMargins(32, 28, 32, 32));
    }

    void cardShowsThePackage()
    {
        // The zip itself serves as the managed path, so the path checks below can compare against
        // the record.
        DdLibraryRecord record = storeOnePackage(QStringLiteral("outside/pressure.zip"), QStringLiteral("Pressure A"));
        MainWindow window;

        FluentQt::CardWidget* card = shellCard(window, record.id);
        QVERIFY(card);
        QVERIFY(card->isClickEnabled());
        QCOMPARE(card->borderRadius(), 8);
        // The comparison is exact: "Pressure A" becomes "pressure a", followed by the id, the
        // lower-cased path and a closing blank.
        QCOMPARE(card->property("ddSearchText").toString(),
                 QStringLiteral("pressure a %1 %2 ").arg(record.id, record.managedPath.toLower()));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("dd-title-") + record.id)->text(), QStringLiteral("Pressure A"));
        auto* details = window.findChild<QLabel*>(QStringLiteral("dd-details-") + record.id);
        // The identity is still unresolved because the package has not been parsed. The card shows
        // the first 12 digits of the id in capitals and only the file name; the full path is in
        // the tool tip.
        QCOMPARE(details->text(), QStringLiteral("DD 设备身份未解析\n独立设备工作区 · DD %1\n包：pressure.zip")
                                      .arg(record.id.left(12).toUpper()));
        QCOMPARE(details->toolTip(), QDir::toNativeSeparators(record.managedPath));

        QStringList names;
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
            names.append(button->accessibleName());
            QCOMPARE(button->toolTip(), button->accessibleName());
            auto* filter = button->findChild<FluentQt::ToolTipFilter*>();
            QVERIFY(filter);
            QCOMPARE(filter->showDelay(), 300);
            QCOMPARE(filter->position(), FluentQt::ToolTipPosition::Bottom);
        }
        // The order matters as well as the names: the code below takes the button at index 2 as
        // the one that enters the workspace.
        QCOMPARE(names, (QStringList{QStringLiteral("重命名设备"), QStringLiteral("删除设备"),
                                     QStringLiteral("进入独立设备工作区")}));
        QCOMPARE(card->findChildren<QAbstractButton*>().at(2)->text(), QStringLiteral("进入工作区"));

        // The open button and the card itself open the workspace.
        card->findChildren<QAbstractButton*>().at(2)->click();
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-") + record.id);
        // Going back to the hub first makes the last check meaningful, since the button has
        // already opened the same route.
        window.switchTo(QStringLiteral("dd-root"));
        window.show();
        // Unlike click(), a simulated mouse press goes through the window, so the window must be
        // on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The point lies close to the card's top left corner, to hit the card itself and not one
        // of its buttons.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(4, 4));
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-") + record.id);
    }

    void searchIgnoresCaseAndCounts_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("status");
        // The blanks around the needle must be trimmed and its case ignored for it to match "alpha
        // transmitter".
        QTest::newRow("capitals") << "  ALPHA " << QStringList{"alpha"} << "找到 1 个专用设备。";
        // This text occurs only in the file name flow-meter.zip, so the match has to come from the
        // path and not from the name "Beta".
        QTest::newRow("path") << "FLOW-METER" << QStringList{"beta"} << "找到 1 个专用设备。";
        // Both archives lie in the folder "packages", so a match on the folder name finds the two
        // of them.
        QTest::newRow("both") << "PACKAGES" << QStringList{"alpha", "beta"} << "找到 2 个专用设备。";
        QTest::newRow("none") << "gamma" << QStringList{} << "找到 0 个专用设备。";
        // A needle of blanks alone counts as no search: all cards stay, and the status gives the
        // total instead of the number found.
        QTest::newRow("blank") << "   " << QStringList{"alpha", "beta"} << "共 2 个专用设备。";
    }

    void searchIgnoresCaseAndCounts()
    {
        QFETCH(QString, needle);
        QFETCH(QStringList, visible);
        QFETCH(QString, status);
        // The differing arguments give the two archives different contents and so different ids;
        // equal ids would leave the two cards with one name.
        const QString alphaZip = writeShellZip(home->path(QStringLiteral("packages/pressure.zip")), ddSmallDevicePackage(0x06));
        const QString betaZip = writeShellZip(home->path(QStringLiteral("packages/flow-meter.zip")), ddSmallDevicePackage(0x07));
        const DdLibraryRecord alpha = shellRecord(alphaZip, QStringLiteral("alpha transmitter"));
        const DdLibraryRecord beta = shellRecord(betaZip, QStringLiteral("Beta"));
        writeShellStoredLibrary({alpha, beta});
        MainWindow window;
        // isVisible is true only when all parents are visible too, so the window must be shown and
        // the hub made current before a card's own state can be read.
        window.show();
        window.switchTo(QStringLiteral("dd-root"));
        auto* search = window.findChild<FluentQt::SearchLineEdit*>(QStringLiteral("ddSearchEdit"));

        search->setText(needle);

        // The filter works within setText, so the result is checked without waiting. Each card is
        // compared with its presence in the row's list, which also proves that the others are
        // hidden.
        QCOMPARE(shellCard(window, alpha.id)->isVisible(), visible.contains(QStringLiteral("alpha")));
        QCOMPARE(shellCard(window, beta.id)->isVisible(), visible.contains(QStringLiteral("beta")));
        QCOMPARE(shellHubStatus(window), status);

        // Clearing must bring back both the cards and the total, whatever the row had hidden.
        search->clear();
        QVERIFY(shellCard(window, alpha.id)->isVisible());
        QVERIFY(shellCard(window, beta.id)->isVisible());
        QCOMPARE(shellHubStatus(window), QStringLiteral("共 2 个专用设备。"));
    }

    // Cards made before the window shows, while the hub is on screen and while another page is.
    void cardsAppearWhereverTheHubWas()
    {
        // Three different contents make three library entries; the same content would give the
        // same id.
        const QString restoredZip = writeShellZip(home->path(QStringLiteral("restored.zip")), ddSmallDevicePackage(0x06));
        const QString onHubZip = writeShellZip(home->path(QStringLiteral("on-hub.zip")), ddSmallDevicePackage(0x07));
        const QString elsewhereZip = writeShellZip(home->path(QStringLiteral("elsewhere.zip")), ddSmallDevicePackage(0x08));
        writeShellStoredLibrary({shellRecord(restoredZip, QStringLiteral("Restored"))});
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.switchTo(QStringLiteral("dd-root"));
        window.loadDdPackageAsPage(onHubZip);
        window.switchTo(QStringLiteral("home"));
        window.loadDdPackageAsPage(elsewhereZip);
        // The hub must be current again before the check, or the cards would count as hidden along
        // with their page.
        window.switchTo(QStringLiteral("dd-root"));

        QCOMPARE(window.ddLibraryPackages().size(), 3);
        for (const DdLibraryRecord& record : window.ddLibraryPackages())
            QVERIFY2(shellCard(window, record.id)->isVisible(), qPrintable(record.displayName));
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))->isVisible());
        // The status names the package added last, which is also the last one in the library.
        QCOMPARE(shellHubStatus(window), QStringLiteral("已添加专用设备：%1").arg(window.ddLibraryPackages().last().displayName));
    }

    void cardsFollowLibraryOrderAfterTheEmptyState()
    {
        const QString first = writeShellZip(home->path(QStringLiteral("one.zip")), ddSmallDevicePackage(0x06));
        const QString second = writeShellZip(home->path(QStringLiteral("two.zip")), ddSmallDevicePackage(0x07));
        const DdLibraryRecord one = shellRecord(first, QStringLiteral("One"));
        const DdLibraryRecord two = shellRecord(second, QStringLiteral("Two"));
        // The records are stored in the reverse of the order in which their files were made, so
        // sorting by name or by creation would fail the checks below.
        writeShellStoredLibrary({two, one});
        MainWindow window;
        auto* layout = shellCard(window, one.id)->parentWidget()->layout();
        // The empty-state card keeps index 0 even when it has nothing to say, so the package cards
        // start at index 1.
        QCOMPARE(layout->indexOf(window.findChild<QWidget*>(QStringLiteral("ddEmptyStateCard"))), 0);
        QCOMPARE(layout->indexOf(shellCard(window, two.id)), 1);
        QCOMPARE(layout->indexOf(shellCard(window, one.id)), 2);
        // The navigation repeats the library's order: the workspaces sit between the hub and the
        // software update entry.
        QCOMPARE(window.navigationPanel()->routeKeys(),
                 (QStringList{QStringLiteral("home"), QStringLiteral("instrument-settings"), QStringLiteral("dd-root"),
                              QStringLiteral("dd-") + two.id, QStringLiteral("dd-") + one.id,
                              QStringLiteral("software-update")}));
    }

    // Failures reach the user as error bars even before the window shows; successes only once it
    // is visible, and before that in the status line alone.
    void statusBars()
    {
        MainWindow window;
        // No file was written at this path, so the load fails before anything is unpacked, and the
        // failure must leave one bar although the window is hidden.
        window.loadDdPackageAsPage(home->path(QStringLiteral("nothing.zip")));
        QCOMPARE(FluentQt::InfoBar::history().size(), 1);
        const FluentQt::InfoBarRecord bar = FluentQt::InfoBar::history().first();
        QCOMPARE(bar.level, FluentQt::InfoLevel::Error);
        QCOMPARE(bar.title, QStringLiteral("DD 设备管理"));
        QCOMPARE(bar.content, QStringLiteral("DD 加载失败：压缩包不存在。"));
        QCOMPARE(bar.position, FluentQt::InfoBarPosition::TopRight);
        QCOMPARE(bar.orientation, Qt::Horizontal);
        QVERIFY(bar.closable);
        QCOMPARE(bar.durationMs, 5000);
        QCOMPARE(bar.parent.data(), &window);

        const QString zip = writeShellZip(home->path(QStringLiteral("device.zip")));
        window.loadDdPackageAsPage(zip);
        // The count stays at 1: this success came before the window was shown, so only the status
        // line changes.
        QCOMPARE(FluentQt::InfoBar::history().size(), 1);
        QVERIFY(shellHubStatus(window).startsWith(QStringLiteral("已添加专用设备：")));

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Loading the same archive again counts as a success too. Its bar closes after 2600 ms,
        // while the error bar stays for 5000 ms.
        window.loadDdPackageAsPage(zip);
        QCOMPARE(FluentQt::InfoBar::history().size(), 2);
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Success);
        QCOMPARE(FluentQt::InfoBar::history().last().durationMs, 2600);
    }

    // After a restore the page exists under its route and carries the device's name, but holds
    // only a placeholder. Parsing the package waits until the page is shown.
    void restoreBuildsNoWorkspace()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("device.zip"), QStringLiteral("Device"));
        MainWindow window;
        QWidget* page = window.widget(QStringLiteral("dd-") + record.id);
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("dd-") + record.id);
        QCOMPARE(page->windowTitle(), QStringLiteral("Device"));
        QCOMPARE(page->property("ddWorkspaceLoaded").toBool(), false);
        QVERIFY(!page->findChild<DdDevicePage*>());
        const QString texts = pageTexts(page);
        QVERIFY(texts.contains(QStringLiteral("准备加载 Device")));
        QVERIFY(texts.contains(QStringLiteral("进入工作区后才解析完整 DD 包。")));
        auto* ring = page->findChild<FluentQt::IndeterminateProgressRing*>();
        // The ring stands still because no load has begun; it spins once the page is opened.
        QVERIFY(!ring->isSpinning());
        QCOMPARE(ring->size(), QSize(36, 36));
        QCOMPARE(shellHubStatus(window), QStringLiteral("已从元数据恢复 1 个专用设备；进入工作区时再加载完整 DD。"));
        QVERIFY(FluentQt::InfoBar::history().isEmpty()); // a success before the window shows: status line only
        QCOMPARE(window.currentRouteKey(), QStringLiteral("home"));
    }

    void workspaceIsBuiltOnceOnFirstShow()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("device.zip"), QStringLiteral("Device"));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString route = QStringLiteral("dd-") + record.id;
        QWidget* page = window.widget(route);

        // Shown, hidden and shown again before the 0 ms hop: one load.
        window.switchTo(route);
        // No event loop runs between the switch and these checks, so the load is still waiting and
        // the loading texts can be seen.
        QVERIFY(pageTexts(page).contains(QStringLiteral("正在加载 Device")));
        QVERIFY(pageTexts(page).contains(QStringLiteral("正在解析 DD 文件、命令、菜单与 METHOD…")));
        QVERIFY(page->findChild<FluentQt::IndeterminateProgressRing*>()->isSpinning());
        window.switchTo(QStringLiteral("home"));
        window.switchTo(route);
        // This wait runs the event loop, which lets the deferred load happen; the count after it
        // shows that two showings led to a single workspace.
        QTRY_VERIFY(page->property("ddWorkspaceLoaded").toBool());
        QCOMPARE(page->findChildren<DdDevicePage*>().size(), 1);
        DdDevicePage* workspace = page->findChild<DdDevicePage*>();
        QCOMPARE(workspace->windowTitle(), QStringLiteral("Device"));
        QCOMPARE(page->layout()->contentsMargins(), QMargins());

        // Later showings load nothing.
        window.switchTo(QStringLiteral("home"));
        window.switchTo(route);
        // The wait gives a wrongly queued second load time to run; without it the checks would
        // pass before such a load could show itself.
        QTest::qWait(10);
        QCOMPARE(page->findChildren<DdDevicePage*>().size(), 1);
        // The same pointer proves that the workspace was kept, not replaced by a new one.
        QCOMPARE(page->findChild<DdDevicePage*>(), workspace);

        // The workspace learnt the package's identity: stored and shown on the card.
        const QString summary = workspace->deviceIdentitySummary();
        QVERIFY(!summary.isEmpty());
        // The record was stored without a summary, so finding it in the library, in the INI file
        // and on the card shows that the load passed it on to all three.
        QCOMPARE(window.ddLibraryPackages().first().identitySummary, summary);
        QCOMPARE(readShellStoredLibrary().records.first().identitySummary, summary);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("dd-details-") + record.id)->text().startsWith(summary));

        // Its management request leads back to the hub.
        emit workspace->managementRequested();
        QCOMPARE(window.currentRouteKey(), QStringLiteral("dd-root"));
    }

    // A package in the library whose menus nest 30 000 levels deep, as an import leaves it. Once its
    // page showed the deepest menu, the view laid the chain out one call per level and overflowed
    // the stack (from some 27 000 levels on), and every later start crashed again when the page
    // opened. The page opens with its tree cut at the depth limit and shows the deepest menu left,
    // before and after a restart.
    void deepMenuChainOpensBeforeAndAfterARestart()
    {
        const DdLibraryRecord record = storeOnePackage(QStringLiteral("vendor/deep menus.zip"), QStringLiteral("Deep"),
                                                       ddWorkspaceMenuChainPackage(30000));
        const QString route = QStringLiteral("dd-") + record.id;
        // The window of the first round is destroyed at the end of the loop body, while the home
        // and its INI file remain, so the second round acts as a restart.
        for (int start = 0; start < 2; ++start) {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.switchTo(route);
            QWidget* page = window.widget(route);
            QVERIFY(page);
            // Parsing 30 000 menus may take longer than the default wait of 5 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(page->property("ddWorkspaceLoaded").toBool(), 20000);
            auto* workspace = page->findChild<DdDevicePage*>();
            QVERIFY(workspace);
            auto* view = workspace->findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
            QTreeWidgetItem* deepest = selectDeepestFirstMenuItem(view);
            QVERIFY(deepest);
            // The names count from m_0, so a limit of 64 leaves m_63 as the deepest menu.
            QCOMPARE(workspace->selectedMenu().name, QStringLiteral("m_%1").arg(kDdMenuDepthLimit - 1));
            // Below the last menu stands one note in place of the levels cut off, so the user can
            // see that the tree is incomplete.
            QCOMPARE(deepest->child(0)->text(0), QStringLiteral("菜单层级超过 64 层，未显示更深内容"));
            QCOMPARE(window.ddLibraryPackages().size(), 1);
        }
    }

    // Follows one page through two failures and a recovery: the first showing fails, a second
    // showing fails again, and the retry button succeeds once the file has been replaced.
    void brokenPackageShowsFailureAndRetries()
    {
        // A broken archive inside the library (files there are not hashed again at start-up).
        const QString good = writeShellZip(home->path(QStringLiteral("good.zip")));
        const QString id = fileSha256Hex(good);
        const QString managed = QDir(ddLibraryRoot()).filePath(id + QStringLiteral("/device.zip"));
        // The filler has exactly the size of the good archive, so the size in the record still
        // matches and only the content is wrong.
        QVERIFY(writeDdFixtureBytes(managed, QByteArray(int(QFileInfo(good).size()), 'x')));
        DdLibraryRecord record = shellRecord(good, QStringLiteral("Broken device"));
        // The record keeps the id and the size taken from the good archive; only its path is
        // turned to the broken file.
        record.managedPath = managed;
        writeShellStoredLibrary({record});
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* page = window.widget(QStringLiteral("dd-") + id);
        // Bars from the start-up are dropped, so the later count of 2 stands for the two failed
        // loads alone.
        FluentQt::InfoBar::clearHistory();

        window.switchTo(QStringLiteral("dd-") + id);
        // The button is already part of the page before the load fails; the test therefore waits
        // for it to become visible, not for it to exist.
        FluentQt::PushButton* retry = shellRetryButton(page);
        QVERIFY(retry);
        QTRY_VERIFY(retry->isVisible());
        QVERIFY(pageTexts(page).contains(QStringLiteral("DD 工作区加载失败")));
        QVERIFY(!page->findChild<FluentQt::IndeterminateProgressRing*>()->isVisible());
        QVERIFY(!page->findChild<DdDevicePage*>());
        QCOMPARE(page->property("ddWorkspaceLoaded").toBool(), false);
        QVERIFY(shellHubStatus(window).startsWith(QStringLiteral("Broken device 加载失败：")));
        QCOMPARE(FluentQt::InfoBar::history().last().level, FluentQt::InfoLevel::Error);
        QCOMPARE(window.ddLibraryPackages().size(), 1); // the library keeps the package

        // Switching away and back tries again (and fails again).
        window.switchTo(QStringLiteral("home"));
        window.switchTo(QStringLiteral("dd-") + id);
        // The button must be hidden again at once, which shows that a new attempt began; otherwise
        // the wait on the next line would pass on the first failure's button.
        QVERIFY(!retry->isVisible());
        QTRY_VERIFY(retry->isVisible());
        QCOMPARE(FluentQt::InfoBar::history().size(), 2);

        // The file is mended: the retry button loads it.
        QVERIFY(QFile::remove(managed));
        QVERIFY(QFile::copy(good, managed));
        // The click loads the package without leaving the page, unlike the earlier attempt that
        // came from switching routes.
        retry->click();
        QTRY_VERIFY(page->property("ddWorkspaceLoaded").toBool());
        QCOMPARE(page->findChildren<DdDevicePage*>().size(), 1);
    }

private:
    // Joins the texts of all labels and then all buttons below the widget, at any depth and
    // including hidden ones, so a test can look for a text without knowing its widget. The line
    // breaks keep a match from running across two neighbouring texts.
    static QString pageTexts(QWidget* widget)
    {
        QStringList texts;
        for (QLabel* label : widget->findChildren<QLabel*>())
            texts.append(label->text());
        for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
            texts.append(button->text());
        return texts.join(QLatin1Char('\n'));
    }
};

// The macro supplies main and creates the QApplication before the test object, as widgets need
// one. The moc file is included after it because the Q_OBJECT class is defined in this source file
// and not in a header.
CORVANE_SHELL_TEST_MAIN(TestDdHubPage)
#include "test_dd_hub_page.moc"
