// The command-library mode of the DD workspace's browse tree: every command of the package once,
// in four fixed groups and keyword sub-groups, narrowed by the command filter and the search box;
// and the command row that both modes of the tree use.

#include "dd_device_page.h"

#include "buttons.h"
#include "dd_command_list.h"
#include "fluent_ui_helpers.h"
#include "labels.h"
#include "views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>

#include <functional>

namespace {

// Calls back whenever the watched widget is shown or resized.
class GeometryWatcher : public QObject
{
public:
    GeometryWatcher(QWidget* widget, std::function<void()> changed)
        : QObject(widget)
        , changed(std::move(changed))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            changed();
        return false;
    }

private:
    std::function<void()> changed;
};

QTreeWidgetItem* folderItem(QTreeWidgetItem* parent, const QString& text)
{
    auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(QStringList{text});
    item->setData(0, DdTreeRole::CommandIndex, -1);
    item->setData(0, DdTreeRole::Kind, QStringLiteral("folder"));
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    return item;
}

}  // namespace

bool DdDevicePage::commandMatchesFilter(const HartCommandDefinition& definition) const
{
    const QString key = filterPivot ? filterPivot->currentItem() : QStringLiteral("all");
    const QString query = searchQuery();
    // A rebuild asks about one command under many menu entries; each is tested once per filter
    // and search (identifiers name one command record each).
    if (key != filterAnswersKey || query != filterAnswersQuery) {
        filterAnswers.clear();
        itemTextAnswers.clear();
        filterAnswersKey = key;
        filterAnswersQuery = query;
    }
    const auto known = filterAnswers.constFind(definition.id);
    if (known != filterAnswers.cend())
        return *known;
    // The aliases of one command record share its DD item texts, which may be long: each text is
    // searched once per search, lower-cased once per page.
    const auto itemTextContains = [this, &query](const QString& text) {
        const qsizetype folded = foldedItemTextOf.value({text.constData(), text.size()}, -1);
        if (folded < 0)
            return text.toLower().contains(query);
        const auto answered = itemTextAnswers.constFind(folded);
        if (answered != itemTextAnswers.cend())
            return *answered;
        return *itemTextAnswers.insert(folded, foldedItemTexts.at(folded).lower.contains(query));
    };
    const bool matches = commandPassesFilterKey(definition, key)
                         && (query.isEmpty() || commandContainsQuery(definition, query, itemTextContains));
    filterAnswers.insert(definition.id, matches);
    return matches;
}

void DdDevicePage::refreshCommandTable()
{
    const HartCommandDefinition* selected = selectedCommand();
    const QString remembered = selected ? selected->id : QString();

    tree->setUpdatesEnabled(false);
    requestFormCommandId.clear();
    treeCommands.clear();
    tree->clear();
    setTreeHeader();

    QList<QTreeWidgetItem*> groups;
    QHash<QString, QTreeWidgetItem*> groupsByName;
    for (const QString& name : commandLibraryGroups()) {
        QTreeWidgetItem* group = folderItem(nullptr, name);
        groups.append(group);
        groupsByName.insert(name, group);
    }
    QHash<QString, QTreeWidgetItem*> subGroups;
    QTreeWidgetItem* match = nullptr;
    QTreeWidgetItem* fallback = nullptr;
    // The library lists at most kCommandLibraryLimit commands; the others that pass the filter
    // are counted.
    qsizetype leftOut = 0;
    for (const HartCommandDefinition& command : std::as_const(libraryCommands)) {
        if (!commandMatchesFilter(command))
            continue;
        if (treeCommands.size() >= kCommandLibraryLimit) {
            ++leftOut;
            continue;
        }
        const auto keywordsOf = [this](const QString& text) {
            const FoldedItemText* folded = foldedItemText(text);
            return folded ? folded->keywords : commandLibraryKeywords(text);
        };
        const CommandLibraryPlace place =
            commandLibraryPlace(command, keywordsOf(command.requestItemNames) | keywordsOf(command.replyItemNames));
        QTreeWidgetItem* group = groupsByName.value(place.group);
        const QString key = QStringLiteral("%1/%2").arg(place.group, place.subGroup);
        QTreeWidgetItem*& subGroup = subGroups[key];
        if (!subGroup)
            subGroup = folderItem(group, place.subGroup);
        QTreeWidgetItem* item = appendCommandTreeItem(subGroup, command);
        if (!fallback)
            fallback = item;
        if (!remembered.isEmpty() && command.id == remembered)
            match = item;
    }
    for (QTreeWidgetItem* group : groups) {
        if (group->childCount() > 0)
            tree->addTopLevelItem(group);
        else
            delete group;
    }
    if (leftOut > 0)
        tree->addTopLevelItem(folderItem(nullptr, QStringLiteral("……另有 %1 条命令未列出").arg(leftOut)));

    treeSummaryLabel->setText(QStringLiteral("命令库 · 显示 %1 / %2 条 · 中文为辅助推测，DD 英文原文始终保留")
                                  .arg(treeCommands.size())
                                  .arg(commands.size()));
    expandTopTwoLevels();
    installTree(match ? match : fallback);
}

QTreeWidgetItem* DdDevicePage::appendCommandTreeItem(QTreeWidgetItem* parent, const HartCommandDefinition& definition)
{
    ++menuTreeItems;
    const int index = int(treeCommands.size());
    treeCommands.append(definition);
    auto* item = new QTreeWidgetItem(parent, {definition.name,
                                              definition.commandNumber >= 0 ? QString::number(definition.commandNumber)
                                                                            : QStringLiteral("--"),
                                              directionText(definition.access),
                                              definition.sendable ? QStringLiteral("可发送") : QStringLiteral("仅浏览")});
    item->setData(0, DdTreeRole::CommandIndex, index);
    item->setData(0, DdTreeRole::CommandId, definition.id);
    item->setData(0, DdTreeRole::Kind, QStringLiteral("command"));
    item->setData(0, DdTreeRole::DdText,
                  definition.ddName.isEmpty() ? QStringLiteral("DD 原文缺失") : definition.ddName);
    item->setToolTip(0, QStringLiteral("中文推测：%1\nDD 原文：%2\n%3")
                            .arg(definition.name,
                                 definition.ddName.isEmpty() ? QStringLiteral("无") : definition.ddName,
                                 definition.description));
    // The send button goes into column 4 when the row comes into view.
    return item;
}

void DdDevicePage::watchCommandRows()
{
    // The view reports these while it lays out its rows, when a geometry query would lay them
    // out again underneath it: the buttons follow from the event loop, once per burst.
    auto* later = new QTimer(this);
    later->setSingleShot(true);
    later->setInterval(0);
    connect(later, &QTimer::timeout, this, &DdDevicePage::installVisibleSendButtons);
    const auto schedule = [later]() { later->start(); };
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, later, schedule);
    connect(tree, &QTreeWidget::itemExpanded, later, schedule);
    connect(tree, &QTreeWidget::itemCollapsed, later, schedule);
    new GeometryWatcher(tree->viewport(), schedule);
}

void DdDevicePage::installVisibleSendButtons()
{
    // A rebuild (which switches the tree's updates off) installs them once at its end.
    if (!tree || !tree->updatesEnabled() || tree->topLevelItemCount() == 0)
        return;
    // The rows in view first, then their buttons: a new item widget makes the view lay out its
    // rows again on the next geometry query.
    const int bottom = tree->viewport()->height();
    QList<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* item = tree->itemAt(QPoint(1, 1)); item; item = tree->itemBelow(item)) {
        if (tree->visualItemRect(item).top() > bottom)
            break;
        if (item->data(0, DdTreeRole::Kind).toString() == QLatin1String("command") && !tree->itemWidget(item, 4))
            rows.append(item);
    }
    for (QTreeWidgetItem* item : std::as_const(rows))
        installCommandSendButton(item);
}

void DdDevicePage::installCommandSendButton(QTreeWidgetItem* item)
{
    bool ok = false;
    const int index = item->data(0, DdTreeRole::CommandIndex).toInt(&ok);
    if (!ok || index < 0 || index >= treeCommands.size())
        return;
    const bool sendable = treeCommands.at(index).sendable;

    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* button = new FluentQt::TransparentToolButton(FluentQt::FluentIcon::Send, cell);
    button->setFixedSize(26, 26);
    button->setToolTip(sendable ? QStringLiteral("直接发送该命令（不弹窗）") : QStringLiteral("该命令仅供浏览，不可发送"));
    button->setAccessibleName(QStringLiteral("直接发送命令"));
    FluentUi::installFluentToolTip(button);
    button->setEnabled(sendable);
    button->setProperty("treeCommandIndex", index);
    connect(button, &QAbstractButton::clicked, this, [this, index]() { sendCommandAt(index); });
    layout->addStretch(1);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    tree->setItemWidget(item, 4, cell);
}
