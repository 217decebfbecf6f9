// The menu mode of the DD workspace's browse tree: the DD's own menu hierarchy from its root menu
// down, with the METHODs, variables, commands, collections and edit displays each menu names; the
// search test; the restored selection; and the accessors that turn the current item back into a
// catalog record.
//
// A vendor DD may list one submenu under many menus. The tree shows a submenu under every menu
// that lists it, but once the tree has taken kMenuTreeItemBudget steps (items made and menu
// entries handled), a submenu that has already been expanded somewhere is shown as a leaf, and
// one item at the end of the tree says so: a diamond-shaped menu graph 30 levels deep would
// otherwise give about 2^30 items on every keystroke in the search box.
//
// The same budget holds for everything else the tree lays out. An edit display lists at most
// kEditDisplayMethodLimit of the METHODs it names, with one item that counts the rest: a DD may
// give each of thousands of edit displays all of thousands of METHODs. Past the budget an edit
// display or collection already expanded somewhere is shown as a leaf, as a submenu is, and the
// edit-display index lists no more displays, with one item that counts the rest. Every name a
// rebuild examines counts as a step, so that a keystroke in the search box never costs much more
// than the budget, whatever the package holds. A variable lists its related commands while the
// budget lasts, with one item that counts the rest: thousands of command rows may name one record
// that carries thousands of the menus' variables.
//
// The tree follows the menus down to kDdMenuDepthLimit levels, the root menu being the first: a
// menu at that level shows its other entries, and in place of its submenus one item that says the
// menu goes deeper. A DD that nests menus thousands of levels deep would otherwise give the view a
// chain of items that it lays out recursively, one call per level, until the stack runs out.

#include "dd_device_page.h"

#include "dd_command_list.h"
#include "dd_display_text.h"
#include "dd_menu_path.h"
#include "dd_ui_text.h"
#include "fluent_ui_helpers.h"
#include "inputs.h"
#include "labels.h"
#include "views.h"

#include <QHeaderView>

namespace {

const QString kKindMenu = QStringLiteral("menu");
const QString kKindMethod = QStringLiteral("method");
const QString kKindVariable = QStringLiteral("variable");
const QString kKindCommand = QStringLiteral("command");
const QString kKindCollection = QStringLiteral("collection");
const QString kKindEditDisplay = QStringLiteral("edit-display");
const QString kKindFolder = QStringLiteral("folder");

const QString kMenuTooDeepText = QStringLiteral("菜单层级超过 %1 层，未显示更深内容");
const QString kMoreMethodsText = QStringLiteral("……另有 %1 个方法未列出");
const QString kMoreEditDisplaysText = QStringLiteral("……另有 %1 个编辑屏未列出");
const QString kMoreCommandsText = QStringLiteral("……另有 %1 条命令未列出");
const QString kMoreEntriesText = QStringLiteral("……另有 %1 项未列出");

QString kindOf(const QTreeWidgetItem* item)
{
    return item->data(0, DdTreeRole::Kind).toString();
}

QString numberList(const QList<int>& numbers)
{
    if (numbers.isEmpty())
        return QStringLiteral("无");
    QStringList texts;
    texts.reserve(numbers.size());
    for (int number : numbers)
        texts.append(QString::number(number));
    return texts.join(QStringLiteral(", "));
}

// A new item under `parent` (detached when null) with the column texts, index role -1 and kind.
QTreeWidgetItem* newItem(QTreeWidgetItem* parent, const QStringList& texts, const QString& kind)
{
    auto* item = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(texts);
    item->setData(0, DdTreeRole::CommandIndex, -1);
    item->setData(0, DdTreeRole::Kind, kind);
    return item;
}

void makeUnselectable(QTreeWidgetItem* item)
{
    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
}

// The items of the subtree in pre-order, the root first.
template <typename Visit>
void walkTree(QTreeWidgetItem* root, Visit visit)
{
    QList<QTreeWidgetItem*> pending{root};
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        if (!visit(item))
            return;
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.append(item->child(i));
    }
}


// An unselectable item under `parent` that says how many entries were left out.
void appendLeftOutItem(QTreeWidgetItem* parent, const QString& text, qsizetype count)
{
    makeUnselectable(newItem(parent, {text.arg(count)}, QStringLiteral("folder")));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Search and display names
// ---------------------------------------------------------------------------------------------

QString DdDevicePage::searchQuery() const
{
    if (!searchEdit)
        return QString();
    // The box hands out its one text until it changes: the query is worked out once per text,
    // not once per item tested, however long the text.
    const QString text = searchEdit->text();
    if (text.constData() != searchText.constData() || text.size() != searchText.size()) {
        searchText = text;
        searchTextQuery = text.trimmed().toLower();
    }
    return searchTextQuery;
}

QString DdDevicePage::displayName(const QString& name, const QString& label, const QString& localizedLabel) const
{
    const QString key = name + QChar(0x1F) + label + QChar(0x1F) + localizedLabel;
    const auto known = displayNames.constFind(key);
    if (known != displayNames.cend())
        return *known;
    const QString text = DdUiText::localizedName(name, label, localizedLabel);
    displayNames.insert(key, text);
    return text;
}

bool DdDevicePage::menuItemMatchesQuery(const QString& name, const QString& label, const QString& localizedLabel) const
{
    if (!searchEdit)
        return true;
    const QString query = searchQuery();
    if (query.isEmpty())
        return true;
    if (query != memoQuery) {
        queryMatches.clear();
        memoQuery = query;
    }
    const QString key = name + QChar(0x1F) + label + QChar(0x1F) + localizedLabel;
    const auto known = queryMatches.constFind(key);
    if (known != queryMatches.cend())
        return *known;
    const bool matches = name.toLower().contains(query) || label.toLower().contains(query)
                         || localizedLabel.toLower().contains(query)
                         || displayName(name, label, localizedLabel).toLower().contains(query);
    queryMatches.insert(key, matches);
    return matches;
}

// ---------------------------------------------------------------------------------------------
// Rebuilds
// ---------------------------------------------------------------------------------------------

bool DdDevicePage::isMenuBrowseMode() const
{
    return browseModePivot && browseModePivot->currentItem() == kKindMenu;
}

void DdDevicePage::refreshBrowseTree()
{
    if (isMenuBrowseMode())
        refreshMenuTree();
    else
        refreshCommandTable();
}

void DdDevicePage::setTreeHeader()
{
    tree->setHeaderLabels({QStringLiteral("名称（中文 / DD 原文）"), QStringLiteral("CMD"), QStringLiteral("方向"),
                           QStringLiteral("状态"), QStringLiteral("发送")});
    QHeaderView* header = tree->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 5; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

void DdDevicePage::refreshMenuTree()
{
    const HartCommandDefinition* selected = selectedCommand();
    const QString rememberedCommand = selected ? selected->id : QString();
    const QString rememberedMethod = selectedMethod().name;

    tree->setUpdatesEnabled(false);
    requestFormCommandId.clear();
    treeCommands.clear();
    tree->clear();
    setTreeHeader();
    menuTreeItems = 0;
    expandedGroups.clear();
    treeVariableFacts.clear();
    treeRelatedFacts.clear();
    treeMethodFacts.clear();
    menuTreeGroupsCut = false;
    menuTreeEntriesCut = false;

    const QString revision = executionRevision();
    const QString rootName = preferredDdRootMenuName(catalog, revision);
    const DdMenu root = revision.isEmpty() ? catalog.menuByName(rootName) : catalog.menuByName(rootName, revision);

    QTreeWidgetItem* rootItem = nullptr;
    QTreeWidgetItem* match = nullptr;
    QTreeWidgetItem* fallback = nullptr;
    if (!root.name.isEmpty()) {
        rootItem = appendMenuItem(nullptr, root);
        QSet<QString> visited;
        appendMenuTreeItems(rootItem, root, &visited);
        walkTree(rootItem, [&](QTreeWidgetItem* item) {
            const QString kind = kindOf(item);
            if (kind != kKindCommand && kind != kKindMethod && kind != kKindVariable)
                return true;
            if (!fallback)
                fallback = item;
            if (kind == kKindCommand && !rememberedCommand.isEmpty()
                && item->data(0, DdTreeRole::CommandId).toString() == rememberedCommand)
                match = item;
            else if (kind == kKindMethod && !rememberedMethod.isEmpty() && !match
                     && item->data(0, DdTreeRole::MethodName).toString() == rememberedMethod)
                match = item;
            return true;
        });
        tree->addTopLevelItem(rootItem);
        rootItem->setExpanded(true);
    }

    treeSummaryLabel->setText(QStringLiteral("DD 菜单 · %1 个菜单 / %2 个方法 / %3 个 collection · 方法可运行子集脚本")
                                  .arg(catalog.menus().size())
                                  .arg(catalog.methods().size())
                                  .arg(catalog.collections().size()));
    expandTopTwoLevels();

    const QList<DdEditDisplay> editDisplays = catalog.editDisplays();
    if (!editDisplays.isEmpty()) {
        ++menuTreeItems;
        QTreeWidgetItem* folder = newItem(nullptr, {QStringLiteral("edit-display（符号索引）")}, kKindFolder);
        makeUnselectable(folder);
        qsizetype next = 0;
        for (; next < editDisplays.size() && menuTreeItems <= kMenuTreeItemBudget; ++next) {
            const DdEditDisplay& display = editDisplays.at(next);
            ++menuTreeItems;
            if (menuItemMatchesQuery(display.name, display.labelEn, display.labelZh))
                appendEditDisplayTreeItem(folder, display.name);
        }
        if (next < editDisplays.size())
            appendLeftOutItem(folder, kMoreEditDisplaysText, editDisplays.size() - next);
        if (folder->childCount() > 0) {
            tree->addTopLevelItem(folder);
            folder->setExpanded(true);
        } else {
            delete folder;
        }
    }
    const auto addNotice = [this](const QString& text) {
        QTreeWidgetItem* notice = newItem(nullptr, {text.arg(kMenuTreeItemBudget)}, kKindFolder);
        makeUnselectable(notice);
        tree->addTopLevelItem(notice);
    };
    if (menuTreeGroupsCut)
        addNotice(QStringLiteral("树项过多：超过 %1 项后，已展开过的编辑屏、集合、方法和变量不再重复展开"));
    if (menuTreeEntriesCut)
        addNotice(QStringLiteral("菜单条目过多：超过 %1 项后，其余条目只显示数量"));

    installTree(match ? match : fallback);
}

// The top-level items and their children open, as QTreeView::expandToDepth(1) leaves them. That
// lays out the rows below each item it opens, moving all the rows after them every time: with a
// hundred thousand entries in one menu, the tree took minutes. Opened while the view still waits
// for the full layout that the rebuild asked for, they are only marked, and that layout places
// every row once.
void DdDevicePage::expandTopTwoLevels()
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        top->setExpanded(true);
        for (int j = 0; j < top->childCount(); ++j)
            top->child(j)->setExpanded(true);
    }
}

void DdDevicePage::installTree(QTreeWidgetItem* current)
{
    tree->setUpdatesEnabled(true);
    if (current)
        tree->setCurrentItem(current);
    else
        updatePreview();
    installVisibleSendButtons();
}

// ---------------------------------------------------------------------------------------------
// Items of the menu tree
// ---------------------------------------------------------------------------------------------

QTreeWidgetItem* DdDevicePage::appendMenuItem(QTreeWidgetItem* parent, const DdMenu& menu)
{
    ++menuTreeItems;
    QTreeWidgetItem* item = newItem(parent, {displayName(menu.name, menu.labelEn, menu.labelZh)}, kKindMenu);
    item->setData(0, DdTreeRole::MenuName, menu.name);
    item->setData(0, DdTreeRole::Revision, menu.revision);
    item->setData(0, DdTreeRole::DdText, menu.name);
    item->setToolTip(0, ddShownText(QStringLiteral("%1\n%2 / %3").arg(menu.name, menu.labelEn, menu.labelZh)));
    return item;
}

void DdDevicePage::appendMenuTreeItems(QTreeWidgetItem* parent, const DdMenu& menu, QSet<QString>* visited)
{
    if (!parent || !visited || visited->contains(menu.name))
        return;

    // Depth first with an explicit stack, since a DD may nest menus arbitrarily deep. `visited`
    // holds the menus on the path from the root: a menu is not expanded inside itself.
    struct Frame
    {
        QTreeWidgetItem* item;
        DdMenu menu;
        qsizetype next = 0;
        QSet<int> shownCommands;  // the command numbers shown under this menu's entries
        bool deeperNoted = false;  // at the deepest level: the item saying so is there
    };
    QList<Frame> stack;
    const auto enter = [&](QTreeWidgetItem* item, const DdMenu& entered) {
        visited->insert(entered.name);
        stack.append(Frame{item, entered, 0, {}, false});
    };
    // A submenu item that ended up without children stays only when the search finds the submenu
    // itself. The item is the last child of its parent: taking it out first spares its removal a
    // search through all its siblings.
    const auto settleSubmenu = [&](QTreeWidgetItem* item, const DdMenu& submenu) {
        if (item->childCount() > 0 || menuItemMatchesQuery(submenu.name, submenu.labelEn, submenu.labelZh))
            return;
        QTreeWidgetItem* parentItem = item->parent();
        if (parentItem && parentItem->child(parentItem->childCount() - 1) == item)
            parentItem->takeChild(parentItem->childCount() - 1);
        delete item;
    };

    enter(parent, menu);
    while (!stack.isEmpty()) {
        if (stack.last().next >= stack.last().menu.items.size()) {
            const Frame done = stack.takeLast();
            visited->remove(done.menu.name);
            if (!stack.isEmpty())
                settleSubmenu(done.item, done.menu);
            continue;
        }
        Frame& frame = stack.last();
        if (menuTreeItems > kMenuTreeItemBudget) {
            // Past the budget a menu lists no more of its entries, whatever their kind: one item
            // counts them, so a menu not yet opened shows as that count alone.
            ++menuTreeItems;
            appendLeftOutItem(frame.item, kMoreEntriesText, frame.menu.items.size() - frame.next);
            frame.next = frame.menu.items.size();
            menuTreeEntriesCut = true;
            continue;
        }
        const DdMenuItem entry = frame.menu.items.at(frame.next++);
        ++menuTreeItems;

        if (entry.kind == kKindMenu) {
            const DdMenu submenu = catalog.menuByName(entry.name, frame.menu.revision);
            if (submenu.name.isEmpty())
                continue;
            if (stack.size() >= kDdMenuDepthLimit) {
                if (!frame.deeperNoted) {
                    frame.deeperNoted = true;
                    ++menuTreeItems;
                    makeUnselectable(newItem(frame.item, {kMenuTooDeepText.arg(kDdMenuDepthLimit)}, kKindFolder));
                }
                continue;
            }
            QTreeWidgetItem* subItem = appendMenuItem(frame.item, submenu);
            if (visited->contains(submenu.name)) {
                settleSubmenu(subItem, submenu);
            } else {
                enter(subItem, submenu);  // `frame` is not used after this
            }
        } else if (entry.kind == kKindMethod) {
            const DdMethod method = catalog.methodByName(entry.name, frame.menu.revision);
            const bool show = menuItemMatchesQuery(entry.name, method.labelEn, method.labelZh)
                              || menuItemMatchesQuery(method.name, method.labelEn, method.labelZh)
                              || methodFacts(method).anyCommandPasses;
            if (show)
                appendMethodTreeItem(frame.item, entry.name, &frame.shownCommands, frame.menu.revision);
        } else if (entry.kind == kKindCollection || entry.kind == QLatin1String("array")) {
            const DdCollection collection = catalog.collectionByName(entry.name);
            if (menuItemMatchesQuery(entry.name, collection.labelEn, collection.labelZh)
                || !collection.memberNames.isEmpty())
                appendCollectionTreeItem(frame.item, entry.name);
        } else if (entry.kind == kKindEditDisplay) {
            const DdEditDisplay display = catalog.editDisplayByName(entry.name);
            if (menuItemMatchesQuery(entry.name, display.labelEn, display.labelZh) || !display.methodNames.isEmpty())
                appendEditDisplayTreeItem(frame.item, entry.name);
        } else if (entry.kind == kKindCommand) {
            const HartCommandDefinition* command = findMenuCommand(entry.name, frame.menu.revision);
            if (!command)
                continue;
            const int number = command->commandNumber;
            if ((number >= 0 && frame.shownCommands.contains(number)) || !commandMatchesFilter(*command))
                continue;
            appendCommandTreeItem(frame.item, *command);
            if (number >= 0)
                frame.shownCommands.insert(number);
        } else if (entry.kind == kKindVariable) {
            const DdObject object = catalog.objectByName(entry.name, frame.menu.revision);
            bool show = menuItemMatchesQuery(entry.name, object.details->labelEn, object.details->labelZh)
                        || menuItemMatchesQuery(object.name, object.details->labelEn, object.details->labelZh);
            if (!show) {
                const TreeCommandFacts facts = variableFacts(entry.name, frame.menu.revision);
                menuTreeItems += facts.commandsUntilOnePasses;
                show = facts.anyCommandPasses;
            }
            if (show)
                appendVariableTreeItem(frame.item, entry.name, entry.kind, &frame.shownCommands, frame.menu.revision);
        }
    }
}

void DdDevicePage::appendMethodTreeItem(QTreeWidgetItem* parent, const QString& name, QSet<int>* shownCommands,
                                        const QString& revision)
{
    ++menuTreeItems;
    const DdMethod method = revision.isEmpty() ? catalog.methodByName(name) : catalog.methodByName(name, revision);
    const QString methodName = method.name.isEmpty() ? name : method.name;
    QTreeWidgetItem* item = newItem(parent,
                                    {displayName(methodName, method.labelEn, method.labelZh), QStringLiteral("--"),
                                     QStringLiteral("方法"), QStringLiteral("关联命令")},
                                    kKindMethod);
    item->setData(0, DdTreeRole::MethodName, methodName);
    item->setData(0, DdTreeRole::Revision, method.revision);
    item->setData(0, DdTreeRole::DdText, methodName);
    item->setToolTip(0, ddShownText(QStringLiteral("%1\n关联 CMD：%2").arg(methodName, methodFacts(method).numbers)));

    if (!method.commandNumbers.isEmpty()
        && !expandsGroup(kKindMethod, methodName + QChar(0x1F) + ddRevisionScopeKey(method.revision)))
        return;
    const bool methodMatches = menuItemMatchesQuery(method.name, method.labelEn, method.labelZh);
    for (int number : method.commandNumbers) {
        ++menuTreeItems;
        const HartCommandDefinition command = findCommandByNumber(number, method.revision);
        if (command.id.isEmpty())
            continue;
        const int commandNumber = command.commandNumber;
        if (commandNumber >= 0 && shownCommands && shownCommands->contains(commandNumber))
            continue;
        if (methodMatches || commandMatchesFilter(command)) {
            appendCommandTreeItem(item, command);
            if (commandNumber >= 0 && shownCommands)
                shownCommands->insert(commandNumber);
        }
    }

    // One row per command number under a METHOD: of several, the last one stays.
    QSet<int> met;
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = item->child(i);
        if (kindOf(child) != kKindCommand)
            continue;
        bool ok = false;
        const int index = child->data(0, DdTreeRole::CommandIndex).toInt(&ok);
        if (!ok || index < 0 || index >= treeCommands.size())
            continue;
        const int commandNumber = treeCommands.at(index).commandNumber;
        if (commandNumber < 0)
            continue;
        if (met.contains(commandNumber))
            delete item->takeChild(i);
        else
            met.insert(commandNumber);
    }
}

void DdDevicePage::appendVariableTreeItem(QTreeWidgetItem* parent, const QString& name, const QString& kind,
                                          QSet<int>* shownCommands, const QString& revision)
{
    ++menuTreeItems;
    const DdObject object = revision.isEmpty() ? catalog.objectByName(name) : catalog.objectByName(name, revision);
    // Already one definition per command number.
    const TreeCommandFacts facts = variableFacts(name, revision);
    const QList<HartCommandDefinition> related = facts.related;

    QTreeWidgetItem* item = newItem(parent,
                                    {displayName(name, object.details->labelEn, object.details->labelZh), QStringLiteral("--"),
                                     kind == kKindVariable ? QStringLiteral("变量") : kind,
                                     related.isEmpty() ? QStringLiteral("—") : QStringLiteral("关联命令")},
                                    kKindVariable);
    item->setData(0, DdTreeRole::VariableName, name);
    item->setData(0, DdTreeRole::Revision, object.revision);
    item->setData(0, DdTreeRole::DdText, name);

    QString toolTip = QStringLiteral("%1\n%2 / %3\n关联 CMD：%4")
                          .arg(name, object.details->labelEn, object.details->labelZh, facts.numbers);
    if (!related.isEmpty() && !expandsGroup(kKindVariable, name + QChar(0x1F) + lookupScope(revision))) {
        item->setToolTip(0, ddShownText(toolTip));
        return;
    }
    const bool selfMatch = menuItemMatchesQuery(name, object.details->labelEn, object.details->labelZh)
                           || menuItemMatchesQuery(object.name, object.details->labelEn, object.details->labelZh);
    int hidden = 0;
    int shown = 0;
    // The commands in order while the budget lasts; those not looked at are counted.
    qsizetype next = 0;
    for (; next < related.size() && menuTreeItems <= kMenuTreeItemBudget; ++next) {
        const HartCommandDefinition& command = related.at(next);
        ++menuTreeItems;
        if (!selfMatch && !commandMatchesFilter(command))
            continue;
        const int number = command.commandNumber;
        if (number >= 0 && shownCommands && shownCommands->contains(number)) {
            ++hidden;
            continue;
        }
        appendCommandTreeItem(item, command);
        if (number >= 0 && shownCommands)
            shownCommands->insert(number);
        ++shown;
    }
    if (next < related.size())
        appendLeftOutItem(item, kMoreCommandsText, related.size() - next);

    if (hidden > 0) {
        toolTip += QStringLiteral("\n其中 %1 条已在同级菜单其他项下展示（去重）").arg(hidden);
        if (shown == 0)
            item->setText(3, QStringLiteral("见同级命令"));
    }
    item->setToolTip(0, ddShownText(toolTip));
}

bool DdDevicePage::expandsGroup(const QString& kind, const QString& name)
{
    const QString key = kind + QChar(0x1E) + name;
    if (menuTreeItems > kMenuTreeItemBudget && expandedGroups.contains(key)) {
        menuTreeGroupsCut = true;
        return false;
    }
    expandedGroups.insert(key);
    return true;
}

DdDevicePage::TreeCommandFacts DdDevicePage::variableFacts(const QString& name, const QString& revision)
{
    const auto key = std::pair<QString, QString>(name, lookupScope(revision));
    const auto known = treeVariableFacts.constFind(key);
    if (known != treeVariableFacts.cend())
        return *known;
    TreeCommandFacts facts;
    facts.related = findCommandsForVariable(name, revision);
    // The variables of one command record share one list of related commands, and its facts.
    const HartCommandDefinition* sharedList = facts.related.isEmpty() ? nullptr : facts.related.constData();
    const auto shared = sharedList ? treeRelatedFacts.constFind(sharedList) : treeRelatedFacts.cend();
    if (shared != treeRelatedFacts.cend())
        return *treeVariableFacts.insert(key, *shared);
    QList<int> numbers;
    for (const HartCommandDefinition& command : std::as_const(facts.related)) {
        if (command.commandNumber >= 0)
            numbers.append(command.commandNumber);
        if (!facts.anyCommandPasses) {
            ++facts.commandsUntilOnePasses;
            facts.anyCommandPasses = commandMatchesFilter(command);
        }
    }
    facts.numbers = numberList(numbers);
    if (sharedList)
        treeRelatedFacts.insert(sharedList, facts);
    return *treeVariableFacts.insert(key, facts);
}

DdDevicePage::TreeCommandFacts DdDevicePage::methodFacts(const DdMethod& method)
{
    const auto key = std::pair<QString, QString>(method.name, method.revision);
    const auto known = treeMethodFacts.constFind(key);
    if (known != treeMethodFacts.cend())
        return *known;
    TreeCommandFacts facts;
    facts.numbers = numberList(method.commandNumbers);
    for (int i = 0; !facts.anyCommandPasses && i < method.commandNumbers.size(); ++i) {
        const HartCommandDefinition command = findCommandByNumber(method.commandNumbers.at(i), method.revision);
        facts.anyCommandPasses = !command.id.isEmpty() && commandMatchesFilter(command);
    }
    return *treeMethodFacts.insert(key, facts);
}

void DdDevicePage::appendCollectionTreeItem(QTreeWidgetItem* parent, const QString& name)
{
    ++menuTreeItems;
    const DdCollection collection = catalog.collectionByName(name);
    const QString collectionName = collection.name.isEmpty() ? name : collection.name;
    QTreeWidgetItem* item = newItem(parent,
                                    {displayName(collectionName, collection.labelEn, collection.labelZh),
                                     QStringLiteral("--"),
                                     collection.kind.isEmpty() ? QStringLiteral("collection") : collection.kind,
                                     QStringLiteral("集合")},
                                    kKindCollection);
    item->setData(0, DdTreeRole::CollectionName, name);
    item->setData(0, DdTreeRole::DdText, name);
    item->setToolTip(0, ddShownText(QStringLiteral("%1\n相关变量 %2 个（成员定义可能在外部 DDL）")
                            .arg(collectionName)
                            .arg(collection.memberNames.size())));

    if (!collection.memberNames.isEmpty() && !expandsGroup(kKindCollection, name))
        return;
    const bool collectionMatches = menuItemMatchesQuery(name, collection.labelEn, collection.labelZh);
    for (const QString& member : collection.memberNames) {
        if (collectionMatches || menuItemMatchesQuery(member, QString(), QString()))
            appendVariableTreeItem(item, member, kKindVariable, nullptr, QString());
        else
            ++menuTreeItems;  // a name examined
    }
}

void DdDevicePage::appendEditDisplayTreeItem(QTreeWidgetItem* parent, const QString& name)
{
    ++menuTreeItems;
    const DdEditDisplay display = catalog.editDisplayByName(name);
    const QString displayNameText = display.name.isEmpty() ? name : display.name;
    QTreeWidgetItem* item = newItem(parent,
                                    {displayName(displayNameText, display.labelEn, display.labelZh),
                                     QStringLiteral("--"), QStringLiteral("edit-display"), QStringLiteral("编辑屏")},
                                    kKindEditDisplay);
    item->setData(0, DdTreeRole::EditDisplayName, name);
    item->setData(0, DdTreeRole::DdText, name);
    item->setToolTip(0, ddShownText(QStringLiteral("%1\n关联方法 %2 个").arg(displayNameText).arg(display.methodNames.size())));

    if ((!display.methodNames.isEmpty() || !display.memberNames.isEmpty() || !display.collectionNames.isEmpty())
        && !expandsGroup(kKindEditDisplay, name))
        return;
    const bool displayMatches = menuItemMatchesQuery(name, display.labelEn, display.labelZh);
    // The METHODs in order, up to the limit and while the budget lasts; the names not looked at
    // are counted.
    const QStringList& methods = display.methodNames;
    int shownMethods = 0;
    qsizetype next = 0;
    for (; next < methods.size() && shownMethods < kEditDisplayMethodLimit && menuTreeItems <= kMenuTreeItemBudget;
         ++next) {
        ++menuTreeItems;
        if (displayMatches || menuItemMatchesQuery(methods.at(next), QString(), QString())) {
            appendMethodTreeItem(item, methods.at(next), nullptr, QString());
            ++shownMethods;
        }
    }
    if (next < methods.size())
        appendLeftOutItem(item, kMoreMethodsText, methods.size() - next);
    // Every name examined is a step, shown or not.
    for (const QString& member : display.memberNames) {
        ++menuTreeItems;
        if (!displayMatches && !menuItemMatchesQuery(member, QString(), QString()))
            continue;
        QTreeWidgetItem* memberItem = newItem(item,
                                              {member, QStringLiteral("--"), QStringLiteral("member"),
                                               QStringLiteral("成员")},
                                              kKindFolder);
        memberItem->setData(0, DdTreeRole::DdText, member);
        makeUnselectable(memberItem);
    }
    for (const QString& collection : display.collectionNames) {
        if (menuItemMatchesQuery(collection, QString(), QString()))
            appendCollectionTreeItem(item, collection);
        else
            ++menuTreeItems;
    }
}

// ---------------------------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------------------------

bool DdDevicePage::selectTreeObject(const QString& kind, int role, const QString& value)
{
    if (!tree || value.isEmpty())
        return false;
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !found; ++i) {
        walkTree(tree->topLevelItem(i), [&](QTreeWidgetItem* item) {
            if (kindOf(item) == kind && item->data(0, role).toString().compare(value, Qt::CaseInsensitive) == 0) {
                found = item;
                return false;
            }
            return true;
        });
    }
    if (!found)
        return false;
    tree->setCurrentItem(found);
    tree->scrollToItem(found, QAbstractItemView::EnsureVisible);
    return true;
}

const HartCommandDefinition* DdDevicePage::selectedCommand() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item || kindOf(item) != kKindCommand)
        return nullptr;
    bool ok = false;
    const int index = item->data(0, DdTreeRole::CommandIndex).toInt(&ok);
    if (!ok || index < 0 || index >= treeCommands.size())
        return nullptr;
    return &treeCommands.at(index);
}

DdMethod DdDevicePage::selectedMethod() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item || kindOf(item) != kKindMethod)
        return DdMethod();
    const QString name = item->data(0, DdTreeRole::MethodName).toString();
    const QString revision = item->data(0, DdTreeRole::Revision).toString();
    return revision.isEmpty() ? catalog.methodByName(name) : catalog.methodByName(name, revision);
}

DdObject DdDevicePage::selectedVariable() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item || kindOf(item) != kKindVariable)
        return DdObject();
    const QString name = item->data(0, DdTreeRole::VariableName).toString();
    const QString revision = item->data(0, DdTreeRole::Revision).toString();
    return revision.isEmpty() ? catalog.objectByName(name) : catalog.objectByName(name, revision);
}

DdMenu DdDevicePage::selectedMenu() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item || kindOf(item) != kKindMenu)
        return DdMenu();
    const QString name = item->data(0, DdTreeRole::MenuName).toString();
    const QString revision = item->data(0, DdTreeRole::Revision).toString();
    return revision.isEmpty() ? catalog.menuByName(name) : catalog.menuByName(name, revision);
}

DdCollection DdDevicePage::selectedCollection() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item || kindOf(item) != kKindCollection)
        return DdCollection();
    return catalog.collectionByName(item->data(0, DdTreeRole::CollectionName).toString());
}

DdEditDisplay DdDevicePage::selectedEditDisplay() const
{
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (!item || kindOf(item) != kKindEditDisplay)
        return DdEditDisplay();
    return catalog.editDisplayByName(item->data(0, DdTreeRole::EditDisplayName).toString());
}
