/*
 * Takes a page through waiting, loading, failed and loaded states with two members, loading and
 * workspace. showEvent and the retry button both end in scheduleLoad, which puts up the loading
 * texts and queues loadWorkspace on the event loop. That method builds the device page and either
 * swaps it in for the placeholder or deletes it and leaves the error showing. Once workspace is
 * set nothing here clears it, so later showings load nothing.
 */
#include "lazy_dd_workspace_page.h"

#include "buttons.h"
#include "dd_device_page.h"
#include "home_page.h"
#include "labels.h"
#include "progress.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const kLoadedProperty = "ddWorkspaceLoaded";

} // namespace

// In the body the parameter names hide the members, and the callbacks have been moved from, so
// only the members can be called later.
LazyDdWorkspacePage::LazyDdWorkspacePage(const QString& packagePath, const QString& packageId,
                                         HomePage* homePage, const QString& displayName,
                                         std::function<void()> onManagementRequested,
                                         std::function<void(const QString&)> onIdentitySummary,
                                         std::function<void(const QString&)> onLoadFailed, QWidget* parent)
    : QWidget(parent)
    , packagePath(packagePath)
    , packageId(packageId)
    , homePage(homePage)
    , displayName(displayName)
    , onManagementRequested(std::move(onManagementRequested))
    , onIdentitySummary(std::move(onIdentitySummary))
    , onLoadFailed(std::move(onLoadFailed))
{
    setWindowTitle(displayName);
    setProperty(kLoadedProperty, false);

    layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);

    placeholder = new QWidget(this);
    auto* placeholderLayout = new QVBoxLayout(placeholder);
    placeholderLayout->setContentsMargins(24, 24, 24, 24);
    placeholderLayout->setSpacing(10);
    placeholderLayout->addStretch(1);
    progressRing = new FluentQt::IndeterminateProgressRing(placeholder, false);
    progressRing->setFixedSize(36, 36);
    placeholderLayout->addWidget(progressRing, 0, Qt::AlignHCenter);
    titleLabel = new FluentQt::SubtitleLabel(QStringLiteral("准备加载 %1").arg(displayName), placeholder);
    titleLabel->setAlignment(Qt::AlignCenter);
    placeholderLayout->addWidget(titleLabel);
    detailLabel = new FluentQt::BodyLabel(QStringLiteral("进入工作区后才解析完整 DD 包。"), placeholder);
    detailLabel->setAlignment(Qt::AlignCenter);
    detailLabel->setWordWrap(true);
    placeholderLayout->addWidget(detailLabel);
    retryButton = new FluentQt::PushButton(FluentQt::FluentIcon::Sync, QStringLiteral("重试加载"), placeholder);
    retryButton->setFixedHeight(34);
    retryButton->hide();
    placeholderLayout->addWidget(retryButton, 0, Qt::AlignHCenter);
    placeholderLayout->addStretch(1);
    layout->addWidget(placeholder);
    // Shown with the page only. The window's stack asks every page for its size, shown or not: a
    // hidden placeholder keeps thousands of waiting pages from laying out their texts at start-up.
    placeholder->hide();

    QObject::connect(retryButton, &QAbstractButton::clicked, this, [this] { scheduleLoad(); });
}

LazyDdWorkspacePage::~LazyDdWorkspacePage() = default;

void LazyDdWorkspacePage::setDisplayName(const QString& name)
{
    displayName = name;
    setWindowTitle(name);
    // loadWorkspace reads the member displayName when it runs, so a rename made while a load is
    // queued still reaches the new workspace.
    if (workspace) {
        workspace->setDisplayName(name);
        workspace->setWindowTitle(name);
    } else {
        titleLabel->setText(QStringLiteral("准备加载 %1").arg(name));
    }
}

void LazyDdWorkspacePage::showEvent(QShowEvent* event)
{
    if (!workspace) {
        placeholder->show();
    }
    QWidget::showEvent(event);
    scheduleLoad();
}

void LazyDdWorkspacePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising; the page is still the
    // current one then, so its placeholder stays.
    if (!workspace && !event->spontaneous()) {
        placeholder->hide();
    }
}

void LazyDdWorkspacePage::scheduleLoad()
{
    // Repeated showings and retry clicks end here while a load is queued, so one attempt never
    // builds two pages.
    if (workspace || loading) {
        return;
    }
    loading = true;
    retryButton->hide();
    progressRing->show();
    progressRing->start();
    titleLabel->setText(QStringLiteral("正在加载 %1").arg(displayName));
    detailLabel->setText(QStringLiteral("正在解析 DD 文件、命令、菜单与 METHOD…"));
    // With this page as the timer's context, the queued call is dropped if the page is destroyed
    // first.
    QTimer::singleShot(0, this, [this] { loadWorkspace(); });
}

void LazyDdWorkspacePage::loadWorkspace()
{
    // Cleared before the outcome is known: after a failure scheduleLoad must accept another
    // attempt, and after a success workspace blocks it instead.
    loading = false;
    auto* page = new DdDevicePage(packagePath, packageId, homePage.data(), this);
    if (page->isLoaded()) {
        page->setDisplayName(displayName);
        page->setWindowTitle(displayName);
        if (onManagementRequested) {
            QObject::connect(page, &DdDevicePage::managementRequested, this, onManagementRequested);
        }
        // Set before onIdentitySummary is called, so a callback that asks for workspacePage()
        // already gets the loaded page.
        workspace = page;
        setProperty(kLoadedProperty, true);
        progressRing->stop();
        layout->removeWidget(placeholder);
        placeholder->hide();
        // The 28-pixel margins were for the placeholder; the workspace fills the page to its
        // edges.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(workspace);
        if (onIdentitySummary) {
            onIdentitySummary(workspace->deviceIdentitySummary());
        }
        return;
    }
    // Copied out while the page still exists, as the page is deleted before the text is shown.
    QString error = page->loadError();
    if (error.isEmpty()) {
        error = QStringLiteral("未知 DD 解析错误");
    }
    delete page;
    progressRing->stop();
    progressRing->hide();
    titleLabel->setText(QStringLiteral("DD 工作区加载失败"));
    detailLabel->setText(error);
    retryButton->show();
    if (onLoadFailed) {
        onLoadFailed(error);
    }
}
