// The DD workspace page: package load, layout of the header, the browse panel and the monitor,
// the wiring to the shared HART session, the log, the accessors the shell uses, and teardown.

#include "dd_device_page.h"

#include "dd_command_list.h"
#include "dd_command_name_delegate.h"
#include "dd_display_text.h"
#include "dd_identity_metadata.h"
#include "dd_menu_form_widget.h"
#include "dd_method_interpreter.h"
#include "fluent_ui_helpers.h"
#include "fluent_widgets.h"
#include "hart_monitor_panel.h"
#include "hart_operation_controller.h"
#include "hart_transport.h"
#include "home_page.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const QString kPageClosed = QStringLiteral("DD 页面已关闭");

}  // namespace

DdDevicePage::DdDevicePage(const QString& packagePath, HomePage* homePage, QWidget* parent)
    : DdDevicePage(packagePath, static_cast<const QString*>(nullptr), homePage, parent)
{
}

DdDevicePage::DdDevicePage(const QString& packagePath, const QString& packageKey, HomePage* homePage,
                           QWidget* parent)
    : DdDevicePage(packagePath, &packageKey, homePage, parent)
{
}

DdDevicePage::DdDevicePage(const QString& packagePath, const QString* packageKey, HomePage* homePage,
                           QWidget* parent)
    : QWidget(parent)
    , homePage(homePage)
    , title(QStringLiteral("DD 设备"))
{
    if (homePage) {
        transport = homePage->serialController();
        deviceProfile = homePage->deviceProfile();
        onlineIdentity = homePage->onlineDeviceIdentity();
    }
    loadPackage(packagePath, packageKey);
    bindExecutionIdentity();

    controller = new HartOperationController(homePage, this, this);
    interpreter = new DdMethodInterpreter(this);
    // The page cancels a METHOD step itself when the session reports the transaction's time-out.
    interpreter->setResponseTimeoutMs(0);
    installMethodCallbacks();

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(24, 18, 24, 22);
    pageLayout->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    titleLabel = new FluentQt::TitleLabel(title, this);
    summaryLabel = new FluentQt::CaptionLabel(this);
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!isLoaded()) {
        summaryLabel->setText(QStringLiteral("加载失败：%1").arg(loadErrorText));
    } else {
        summaryLabel->setText(QStringLiteral("%1\n%2 个文件 · %3 个对象 · %4 条 DD 命令 · 来源 %5")
                                  .arg(deviceIdentitySummary(), QString::number(catalog.files().size()),
                                       QString::number(catalog.objects().size()), QString::number(commands.size()),
                                       QFileInfo(resolvedSourcePath).fileName()));
        summaryLabel->setToolTip(QDir::toNativeSeparators(resolvedSourcePath));
    }
    titleColumn->addWidget(titleLabel);
    titleColumn->addWidget(summaryLabel);
    header->addLayout(titleColumn, 1);

    managementButton = new FluentQt::PushButton(FluentQt::FluentIcon::Return, QStringLiteral("DD 设备管理"), this);
    managementButton->setAccessibleName(QStringLiteral("返回 DD 设备管理页"));
    header->addWidget(managementButton, 0, Qt::AlignVCenter);

    sessionBadge = new FluentQt::InfoBadge(QStringLiteral("检查共享会话"), this, FluentQt::InfoLevel::Attention);
    sessionBadge->setWordWrap(false);
    FluentUi::installFluentToolTip(sessionBadge);
    header->addWidget(sessionBadge, 0, Qt::AlignVCenter);
    pageLayout->addLayout(header, 0);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(createCommandPanel());
    splitter->addWidget(createMonitorPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({500, 500});
    pageLayout->addWidget(splitter, 1);
    createDetailDialog();

    refreshBrowseTree();
    connectSignals();
    updateSessionBadge();
    updatePreview();
}

DdDevicePage::~DdDevicePage()
{
    if (methodPromptDepth > 0 || interpreter->isInsideCall()) {
        // A METHOD dialog is open (the page goes from its event loop), and the interpreter that
        // asked for it waits on the stack below: its run ends now, and it deletes itself once
        // that call has returned, not with the page, nor from whichever event loop runs next.
        disconnect(interpreter, nullptr, this, nullptr);
        interpreter->setParent(nullptr);
        interpreter->deleteWhenReturned(kPageClosed);
    }
    controller->cancelAll(kPageClosed);
    if (homePage) {
        if (const quint64 transaction = methodTransactionId) {
            methodTransactionId = 0;
            methodTransactionGeneration = 0;
            homePage->cancelPageCommand(transaction, kPageClosed);
        }
        if (const quint64 transaction = batchTransactionId) {
            batchTransactionId = 0;
            batchTransactionGeneration = 0;
            homePage->cancelPageCommand(transaction, kPageClosed);
        }
        if (const quint64 lease = leaseId) {
            leaseId = 0;
            homePage->releaseCommunicationLease(lease);
        }
    }
    // The children go after the members: nothing they or the session report may reach the page
    // any more.
    disconnect(controller, nullptr, this, nullptr);
    disconnect(interpreter, nullptr, this, nullptr);
    if (homePage)
        disconnect(homePage, nullptr, this, nullptr);
    if (transport)
        disconnect(transport, nullptr, this, nullptr);
}

// ---------------------------------------------------------------------------------------------
// What the shell reads
// ---------------------------------------------------------------------------------------------

bool DdDevicePage::isLoaded() const
{
    return loadErrorText.isEmpty();
}

QString DdDevicePage::loadError() const
{
    return loadErrorText;
}

QString DdDevicePage::pageTitle() const
{
    return title;
}

QString DdDevicePage::sourcePath() const
{
    return resolvedSourcePath;
}

QString DdDevicePage::deviceIdentitySummary() const
{
    return isLoaded() ? ddCatalogIdentitySummary(catalog) : QStringLiteral("DD 设备身份未解析");
}

QString DdDevicePage::deviceIdentityDisplayName() const
{
    return isLoaded() ? ddCatalogIdentityDisplayName(catalog) : QString();
}

void DdDevicePage::setDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    title = trimmed;
    titleLabel->setText(title);
}

void DdDevicePage::appendLog(const QString& line, const QString& colour)
{
    // The monitor bounds every line it is given; the page's lines are cut to the same bound here
    // already, so that a line that reaches a test or a signal is the line that is shown.
    monitor->appendLog(ddDisplayText(line, kDdLogLineLimit), colour);
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

void DdDevicePage::loadPackage(const QString& packagePath, const QString* packageKey)
{
    resolvedSourcePath = packagePath;
    QString error;
    const bool loaded = packageKey ? catalog.loadArchiveWithKey(packagePath, *packageKey, &error)
                                   : catalog.loadFromPath(packagePath, &error);
    if (!loaded) {
        // A failed load leaves the catalog empty; a loader that gives no reason still fails.
        loadErrorText = error.isEmpty() ? QStringLiteral("无法读取 DD 包") : error;
        commands.clear();
        indexCommands();
        return;
    }
    resolvedSourcePath = !catalog.packagePath().isEmpty() ? catalog.packagePath() : catalog.directoryPath();
    const QString baseName = QFileInfo(resolvedSourcePath).completeBaseName();
    title = baseName.isEmpty() ? QStringLiteral("DD 设备") : baseName;
    commands = HartCommandRepository::commandsFromCatalog(catalog, &error);
    if (!error.isEmpty()) {
        // An import past the load's limits keeps nothing of the package either.
        loadErrorText = error;
        catalog = DdCatalog();
        commands.clear();
    }
    indexCommands();
}

FluentQt::HeaderCardWidget* DdDevicePage::createCommandPanel()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    browseModePivot = new FluentUi::StableSegmentedWidget(content);
    browseModePivot->setObjectName(QStringLiteral("ddBrowseMode"));
    browseModePivot->addItem(QStringLiteral("menu"), QStringLiteral("DD 菜单"));
    browseModePivot->addItem(QStringLiteral("commands"), QStringLiteral("命令库"));
    browseModePivot->setCurrentItem(catalog.menus().isEmpty() ? QStringLiteral("commands") : QStringLiteral("menu"));

    auto* searchRow = new QHBoxLayout;
    searchEdit = new FluentQt::SearchLineEdit(content);
    searchEdit->setObjectName(QStringLiteral("ddCommandSearch"));
    searchEdit->setPlaceholderText(QStringLiteral("搜索中文推测、DD 英文原文、变量或 CMD"));
    searchEdit->setClearButtonEnabled(true);
    searchRow->addWidget(searchEdit, 1);

    filterPivot = new FluentUi::StableSegmentedWidget(content);
    filterPivot->setObjectName(QStringLiteral("ddCommandFilter"));
    const QStringList filterTexts = {QStringLiteral("全部"), QStringLiteral("读取"), QStringLiteral("写入"),
                                     QStringLiteral("可发送")};
    const QStringList filterKeys = commandFilterKeys();
    for (int i = 0; i < filterKeys.size(); ++i)
        filterPivot->addItem(filterKeys.at(i), filterTexts.at(i));
    filterPivot->setCurrentItem(QStringLiteral("all"));
    filterPivot->setAccessibleName(QStringLiteral("DD 命令筛选"));

    detailButton = new FluentQt::PushButton(FluentQt::FluentIcon::Info, QString(), content);
    detailButton->setText(isMenuBrowseMode() ? QStringLiteral("打开根菜单") : QStringLiteral("命令详情与发送"));
    detailButton->setAccessibleName(QStringLiteral("查看命令详情与发送"));
    FluentUi::installFluentToolTip(detailButton);
    searchRow->addWidget(detailButton);

    treeSummaryLabel = new FluentQt::CaptionLabel(content);

    tree = new FluentQt::TreeWidget(content);
    tree->setObjectName(QStringLiteral("ddCommandTree"));
    tree->setColumnCount(5);
    tree->setHeaderLabels({QStringLiteral("名称（中文推测 / DD 原文）"), QStringLiteral("CMD"), QStringLiteral("方向"),
                           QStringLiteral("状态"), QStringLiteral("发送")});
    tree->setBorderVisible(true);
    tree->setBorderRadius(8);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAlternatingRowColors(true);
    tree->setUniformRowHeights(false);
    tree->setAccessibleName(QStringLiteral("DD 双语命令树"));
    tree->setItemDelegateForColumn(0, new CommandNameDelegate(tree));
    tree->header()->setStretchLastSection(false);
    setTreeHeader();
    watchCommandRows();

    layout->addWidget(browseModePivot);
    layout->addLayout(searchRow);
    layout->addWidget(filterPivot, 0, Qt::AlignLeft);
    layout->addWidget(treeSummaryLabel);
    layout->addWidget(tree, 1);
    return FluentUi::makeCard(QStringLiteral("DD 设备浏览"), content, this, nullptr, QMargins(12, 10, 12, 12));
}

FluentQt::HeaderCardWidget* DdDevicePage::createMonitorPanel()
{
    monitor = new HartMonitorPanel(this);
    monitor->setDdCatalog(&catalog);
    auto* clearButton = new FluentQt::TransparentToolButton(FluentQt::FluentIcon::Delete, this);
    clearButton->setFixedSize(30, 30);
    clearButton->setToolTip(QStringLiteral("清空日志与帧解析"));
    clearButton->setAccessibleName(QStringLiteral("清空日志与帧解析"));
    FluentUi::installFluentToolTip(clearButton);
    connect(clearButton, &QAbstractButton::clicked, monitor, &HartMonitorPanel::clear);
    return FluentUi::makeCard(QStringLiteral("通信日志与帧解析"), monitor, this, clearButton, QMargins(12, 10, 12, 12));
}

void DdDevicePage::applyBrowseMode()
{
    const bool menuMode = isMenuBrowseMode();
    filterPivot->setVisible(!menuMode);
    filterPivot->setEnabled(!menuMode);
    detailButton->setText(menuMode ? QStringLiteral("打开根菜单") : QStringLiteral("命令详情与发送"));
}

void DdDevicePage::connectSignals()
{
    connect(browseModePivot, &FluentQt::Pivot::currentItemChanged, this, [this]() {
        applyBrowseMode();
        refreshBrowseTree();
    });
    connect(searchEdit, &QLineEdit::textChanged, this, [this]() { refreshBrowseTree(); });
    connect(filterPivot, &FluentQt::Pivot::currentItemChanged, this, [this]() { refreshBrowseTree(); });
    connectDetailSignals();
    connect(managementButton, &QAbstractButton::clicked, this, &DdDevicePage::managementRequested);

    connect(controller, &HartOperationController::transactionSubmitted, this,
            [this](quint64, int commandNumber, const QByteArray&, const QString&, bool readBack) {
                if (readBack)
                    appendLog(QStringLiteral("写后独立回读：已发送 CMD %1。").arg(commandNumber));
            });
    connect(controller, &HartOperationController::operationStatusChanged, this,
            [this](quint64, const QString& message) { appendLog(message); });
    connect(controller, &HartOperationController::operationCompleted, this,
            [this](quint64, const QString& message) { appendLog(message); });
    connect(controller, &HartOperationController::operationFailed, this,
            [this](quint64, int, const QString& message) { appendLog(message, QLatin1String(kLogErrorColor)); });
    connect(controller, &HartOperationController::operationFrameReceived, this,
            [this](quint64, int commandNumber, const HartFrame& frame, bool readBack, bool finalFrame) {
                handleOperationFrame(commandNumber, frame, readBack, finalFrame);
            });
    // A run may write many lines between two waits; they reach the monitor in batches.
    connect(interpreter, &DdMethodInterpreter::logLine, this,
            [this](const QString& line, const QString& colour) { monitor->queueLog(line, colour); });
    connect(interpreter, &DdMethodInterpreter::finished, this, [this]() { handleMethodFinished(); });

    applyBrowseMode();
    connectSession();
}

void DdDevicePage::connectSession()
{
    if (!homePage) {
        appendLog(QStringLiteral("共享 HART 会话不可用。"));
        return;
    }
    connect(homePage, &QObject::destroyed, this, &DdDevicePage::handleHomePageDestroyed);
    connect(homePage, &HomePage::deviceProfileChanged, this, &DdDevicePage::handleDeviceProfileChanged);
    connect(homePage, &HomePage::onlineDeviceIdentityChanged, this, &DdDevicePage::handleOnlineIdentityChanged);
    // A hidden workspace's monitor does not grow; the general page's own monitor keeps everything.
    connect(homePage, &HomePage::hartTraceRequestTransmitted, this,
            [this](quint64 transaction, int, const QByteArray& bytes, int retry) {
                if (isVisible())
                    monitor->appendOutgoing(bytes, transaction, retry);
            });
    connect(homePage, &HomePage::hartTraceFrameObserved, this, [this](const HartFrame& frame, quint64 transaction) {
        if (isVisible())
            monitor->appendFrame(QStringLiteral("RX"), frame, transaction);
    });
    connect(homePage, &HomePage::hartTraceIncompleteFrameObserved, this,
            [this](const QByteArray& bytes, quint64 transaction) {
                if (isVisible())
                    monitor->appendIncompleteFrame(bytes, transaction);
            });
    connect(homePage, &HomePage::hartTraceEvent, this,
            [this](quint64 transaction, int commandNumber, const QString& result, bool problem) {
                if (isVisible())
                    monitor->appendTransactionEvent(transaction, commandNumber, result, problem);
            });
    connect(homePage, &HomePage::hartTransactionCompleted, this, &DdDevicePage::handleTransactionCompleted);
    connect(homePage, &HomePage::hartTransactionTimedOut, this, &DdDevicePage::handleTransactionTimedOut);
    connect(homePage, &HomePage::hartTransactionFailed, this, &DdDevicePage::handleTransactionFailed);

    if (!transport) {
        appendLog(QStringLiteral("共享 HART 会话不可用。"));
        return;
    }
    connect(transport, &HartTransport::opened, this, [this](const QString& portName) {
        if (isVisible())
            appendLog(QStringLiteral("已连接共享会话 %1").arg(portName));
        updateSessionBadge();
    });
    connect(transport, &HartTransport::closed, this, [this]() {
        if (isVisible())
            appendLog(QStringLiteral("共享会话已断开"));
        updateSessionBadge();
    });
    connect(transport, &HartTransport::errorOccurred, this, [this](const QString& message) {
        if (isVisible())
            appendLog(QStringLiteral("错误：%1").arg(message), QLatin1String(kLogErrorColor));
    });
}

void DdDevicePage::clearMenuGrid()
{
    if (menuFormTitle)
        menuFormTitle->hide();
    if (menuForm)
        menuForm->clear();
}

// ---------------------------------------------------------------------------------------------
// Run state and the end of the session
// ---------------------------------------------------------------------------------------------

void DdDevicePage::resetRunState()
{
    leaseId = 0;
    methodTransactionId = 0;
    methodTransactionGeneration = 0;
    batchTransactionId = 0;
    batchTransactionGeneration = 0;
    methodRunGeneration = 0;
    batchRunGeneration = 0;
    methodRevision.clear();
    runningMethod = DdMethod();
    clearMethodAuthorization();
    batchRunning = false;
    batchWrite = false;
    batchReadBackPhase = false;
    batchQueue.clear();
    currentBatchCommand = PendingBatchCommand();
    batchTotal = 0;
    batchProcessed = 0;
    batchFailed = 0;
}

void DdDevicePage::handleHomePageDestroyed()
{
    // The session is gone with its page: nothing is cancelled or released through it any more.
    homePage = nullptr;
    transport = nullptr;
    onlineIdentity = HartOnlineDeviceIdentity();
    bindExecutionIdentity();
    if (menuForm)
        menuForm->forgetTypedValues();
    raiseGeneration();
    resetRunState();
    if (interpreter->isRunning())
        interpreter->cancel(QStringLiteral("共享 HART 会话已关闭"));
}
