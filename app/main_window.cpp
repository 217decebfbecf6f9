/*
 * Builds the window in a fixed order: the pages and the restored library, then a title label laid
 * over the title bar, then the switch to the start page. From then on the label follows two
 * sources: the page stack's currentChanged signal replaces its text, and the event filter on the
 * title bar centres it again when the bar is shown or resized.
 */
#include "main_window.h"

#include "settings_file_recovery.h"
#include "settings_locations.h"

#include "home_page.h"
#include "instrument_settings_page.h"
#include "labels.h"
#include "software_update_page.h"
#include "update_service_address.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

using FluentQt::FluentIcon;
using FluentQt::NavigationItemPosition;

MainWindow::MainWindow(QWidget* parent)
    : FluentQt::FluentWindow(parent)
{
    setWindowTitle(QStringLiteral("Corvane %1").arg(QCoreApplication::applicationVersion()));
    QIcon icon(QStringLiteral(":/logo.ico"));
    icon.addFile(QStringLiteral(":/logo.png"));
    setWindowIcon(icon);
    setMinimumSize(1120, 740);
    resize(1320, 880);
    navigationInterface()->setAcrylicEnabled(true);

    QScreen* screen = this->screen();
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        // Centres by subtracting half the window from the screen's centre: on a free area of 1920
        // by 1080 at the origin, (959, 539) minus (659, 439) puts the window at (300, 100).
        move(screen->availableGeometry().center() - rect().center());
    }

    populateInterfaces();
    setupCenterTitle();
    switchTo(QStringLiteral("home"));
    // The stack signals only a change of page, so the text is also set once here in case home was
    // current already.
    updateCenterTitle();
    // Needs the page made in populateInterfaces; as the timer's context, it also cancels the check
    // if it is destroyed within the 250 ms.
    QTimer::singleShot(250, softwareUpdatePage, &SoftwareUpdatePage::checkOnStartup);
}

MainWindow::~MainWindow() = default;

void MainWindow::populateInterfaces()
{
    // Before any page reads a setting: a settings file that cannot be read is moved aside.
    const QString settingsNotice = setAsideUnreadableSettingsFile(settingsFilePath());

    homePage = new HomePage(this);
    homePage->setWindowTitle(QStringLiteral("HART 通用设备"));
    addSubInterface(homePage, FluentIcon::Home, QStringLiteral("通用设备"), QStringLiteral("home"),
                    NavigationItemPosition::Scroll, QString(), false);
    connect(homePage, &HomePage::ddManagementRequested, this,
            [this] { switchTo(QStringLiteral("dd-root")); });

    auto* settingsPage = new InstrumentSettingsPage(homePage, this);
    settingsPage->setWindowTitle(QStringLiteral("仪表设置与校正"));
    addSubInterface(settingsPage, FluentIcon::Setting, QStringLiteral("仪表设置"), QStringLiteral("instrument-settings"),
                    NavigationItemPosition::Scroll, QString(), false);

    // Has to come before the restore below, because the card methods return without doing anything
    // until the hub's card container and layout exist.
    ddHubPage = createDdHubPage();
    ddHubPage->setWindowTitle(QStringLiteral("DD 设备管理"));
    addSubInterface(ddHubPage, FluentIcon::Folder, QStringLiteral("DD 设备管理"), QStringLiteral("dd-root"),
                    NavigationItemPosition::Scroll, QString(), false);

    softwareUpdatePage = new SoftwareUpdatePage(appUpdateManifestUrl(), settingsFilePath(), this, nullptr);
    addSubInterface(softwareUpdatePage, FluentIcon::Update, QStringLiteral("软件更新"),
                    QStringLiteral("software-update"), NavigationItemPosition::Scroll, QString(), false);

    // A file that could not be moved aside is read only when a settings object may read it (one
    // with a damaged section may: what it could read of it comes back; one beyond the bounds, or
    // with a value no settings object may decode, is not read at all).
    if (settingsNotice.isEmpty() || settingsFileRefusal(settingsFilePath()).isEmpty()) {
        restoreDdPackages();
    } else {
        updateDdHubState();
    }
    // Shown last, since each card added by the restore may rewrite the status line and would wipe
    // the notice out.
    if (!settingsNotice.isEmpty()) {
        showDdStatus(settingsNotice);
    }
}

void MainWindow::setupCenterTitle()
{
    FluentQt::TitleBar* bar = titleBar();
    if (!bar) {
        return;
    }
    centerTitleLabel = new FluentQt::CaptionLabel(bar);
    centerTitleLabel->setObjectName(QStringLiteral("centerTitleLabel"));
    centerTitleLabel->setAlignment(Qt::AlignCenter);
    // The label lies over the title bar, so mouse presses must pass through it to the bar for
    // dragging the window.
    centerTitleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    centerTitleLabel->raise();
    bar->installEventFilter(this);
    if (QStackedWidget* stack = stackedWidget()) {
        connect(stack, &QStackedWidget::currentChanged, this, [this] { updateCenterTitle(); });
    }
    repositionCenterTitle();
}

void MainWindow::updateCenterTitle()
{
    if (!centerTitleLabel) {
        return;
    }
    QWidget* page = currentInterface();
    centerTitleLabel->setText(page ? page->windowTitle() : QString());
    centerTitleLabel->adjustSize();
    repositionCenterTitle();
}

void MainWindow::repositionCenterTitle()
{
    FluentQt::TitleBar* bar = titleBar();
    if (!centerTitleLabel || !bar) {
        return;
    }
    centerTitleLabel->adjustSize();
    const int dx = bar->width() - centerTitleLabel->width();
    const int dy = bar->height() - centerTitleLabel->height();
    // A bar of 1320 and a label of 200 pixels leave 1120, so x is 560. A label wider than the bar
    // gives a negative difference and starts at 0, which keeps the beginning of the title in view.
    centerTitleLabel->move(dx < 2 ? 0 : dx / 2, dy < 2 ? 0 : dy / 2);
    centerTitleLabel->raise();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titleBar() && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) {
        repositionCenterTitle();
    }
    // The event is only observed: the base class still decides whether it is filtered, so the
    // title bar handles its own resize.
    return FluentQt::FluentWindow::eventFilter(watched, event);
}
