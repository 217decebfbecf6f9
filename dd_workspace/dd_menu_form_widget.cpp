/*
 * Turns one DD menu into a column of cards and buttons, shown a page of items at a time, and
 * passes clicks on submenus, methods and linked objects on as signals. showMenu empties the form,
 * copies the items it can render into shownItems and registers the variables before it builds a
 * page. The bindings therefore span the whole menu, while buildPage and dropPage create and
 * discard just the widgets of shownPage. What the user types is kept by variable name in
 * typedValues, apart from the editors, so it outlives a page turn. A catalog has to be set before
 * showMenu, which otherwise leaves the form hidden.
 */
#include "dd_menu_form_widget.h"

#include "buttons.h"
#include "cards.h"
#include "dd_bitfield_editor.h"
#include "dd_display_text.h"
#include "dd_ui_text.h"
#include "fluent_ui_helpers.h"
#include "inputs.h"
#include "labels.h"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariant>

#include <utility>

namespace {

// "9[01]" for command 9 with transaction 1, then the commands that no transaction call names.
// Both lists come from the METHOD's body, which may be long: one pass over each.
QStringList methodCommandTexts(const DdMethod& method)
{
    QStringList texts;
    QSet<int> transactionCommands;
    for (const DdMethod::TransactionCall& call : method.transactionCalls) {
        // The transaction is written as at least two upper-case hex digits while the command stays
        // decimal: command 9 with transaction 26 gives "9[1A]".
        texts.append(QStringLiteral("%1[%2]").arg(QString::number(call.command),
                                                   QStringLiteral("%1").arg(call.transaction, 2, 16, QLatin1Char('0')).toUpper()));
        transactionCommands.insert(call.command);
    }
    for (const int command : method.commandNumbers) {
        // Calls 9/1 and 9/2 with command numbers 9 and 3 give "9[01]", "9[02]", "3": the bare 9 is
        // dropped because a call already names it.
        if (!transactionCommands.contains(command))
            texts.append(QString::number(command));
    }
    return texts;
}

} // namespace

DdMenuFormWidget::DdMenuFormWidget(QWidget* parent)
    : QWidget(parent)
{
    formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(8);
    // Hidden explicitly, so that showing the parent does not reveal an empty form; showMenu makes
    // it visible.
    setVisible(false);
}

DdMenuFormWidget::~DdMenuFormWidget() = default;

// The catalog is borrowed, not copied, and turning a page reads it again, so it must outlive the
// menu on show. What was worked out under the old catalog is dropped here, but widgets already
// built stay as they are until the next showMenu.
void DdMenuFormWidget::setCatalog(const DdCatalog* newCatalog)
{
    catalog = newCatalog;
    ownMethodValidations.clear();
    commandChoices.reset();
    fieldIndexes.clear();
}

void DdMenuFormWidget::setVariableCommandLookup(VariableCommandLookup lookup)
{
    variableCommandLookup = std::move(lookup);
    commandChoices.reset();
}

void DdMenuFormWidget::setSendHandler(SendHandler handler)
{
    sendHandler = std::move(handler);
}

void DdMenuFormWidget::setBatchSendHandler(BatchSendHandler handler)
{
    batchSendHandler = std::move(handler);
}

// Null falls back to the widget's own store, so methodValidations can be used without a check
// afterwards. A store passed in remains the caller's to reset: setCatalog clears just the widget's
// own.
void DdMenuFormWidget::setMethodValidations(const DdMethodValidations* validations)
{
    methodValidations = validations ? validations : &ownMethodValidations;
}

void DdMenuFormWidget::showMenu(const DdMenu& menu, const QHash<int, QHash<QString, QString>>& values,
                                bool sessionActive)
{
    clear();
    commandChoices.startNextShow();
    // Revision and name together identify the menu. Showing the same one again, for instance with
    // fresh values, keeps the typed values and the page; a different name or revision starts at
    // the first page with nothing typed.
    const QString menuKey = menu.revision + QLatin1Char('\n') + menu.name;
    if (menuKey != typedValuesMenu) {
        typedValues.clear();
        typedValuesMenu = menuKey;
        shownPage = 0;
    }
    if (!catalog || menu.name.isEmpty())
        return;

    // Kept as members because pages turned later are built from them, long after this call has
    // returned.
    menuValues = values;
    shownSessionActive = sessionActive;

    // Every item of the menu counts for the batch card, whichever page shows it. A binding is a
    // large record: room for one per variable is made at once, rather than moving them all
    // whenever the list grows (the room no binding takes is never touched).
    qsizetype variables = 0;
    for (const DdMenuItem& item : menu.items)
        variables += item.kind == QLatin1String("variable") ? 1 : 0;
    writeBindings.reserve(variables);
    for (const DdMenuItem& item : menu.items) {
        if (item.kind != QLatin1String("menu") && item.kind != QLatin1String("method")
            && item.kind != QLatin1String("variable") && item.kind != QLatin1String("collection")
            && item.kind != QLatin1String("array") && item.kind != QLatin1String("edit-display"))
            continue;
        // A binding of -1 means the item has no entry in writeBindings; addItem and dropPage test
        // for it before indexing.
        shownItems.append(ShownItem{item, -1});
        if (item.kind == QLatin1String("variable"))
            registerVariable(&shownItems.last(), menuValues);
    }

    // The cards are built while the form is hidden and shown together at the end, which spares
    // every new widget a show of its own.
    addBatchActions(sessionActive);
    if (shownItems.isEmpty()) {
        formLayout->addWidget(new FluentQt::CaptionLabel(QStringLiteral("该菜单没有可渲染的控件。"), this));
    } else {
        // The kept page may lie beyond the end if the same menu now has fewer items, so it is
        // clamped. This needs at least one item, as the upper bound would otherwise be -1.
        shownPage = qBound(0, shownPage, pageCount() - 1);
        // The upper row has to be in the layout before buildPage, which looks up its position to
        // place the cards below it. The lower row is appended after them, and updatePagers runs
        // once both exist.
        if (pageCount() > 1)
            upperPager = addPager(QStringLiteral("ddMenuFormPager"));
        buildPage();
        if (pageCount() > 1)
            lowerPager = addPager(QStringLiteral("ddMenuFormPagerBottom"));
        updatePagers();
    }
    // The stretch takes up spare height, so the cards stay packed at the top.
    formLayout->addStretch(1);
    setVisible(true);
}

// Leaves typedValues, typedValuesMenu and shownPage alone: showMenu calls this first and only then
// decides whether they still apply.
void DdMenuFormWidget::clear()
{
    sendableReadCommands.clear();
    writeBindings.clear();
    menuValues.clear();
    shownItems.clear();
    pageWidgets.clear();
    // The old rows are about to be deleted, so the pointers to them are reset; a null row is also
    // how the other methods tell that there is no pager.
    upperPager = Pager();
    lowerPager = Pager();
    setVisible(false);

    // The widgets may be running a click handler right now (a button that leads to another
    // menu), so they are deleted later; marked hidden, they never show beside the next menu.
    while (QLayoutItem* item = formLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item over to the caller, so it is deleted here. The widget it
        // held is a separate object and the final stretch has none.
        delete item;
    }
}

int DdMenuFormWidget::pageCount() const
{
    // Rounds up: with 20 items per page, 41 items give (41 + 19) / 20 = 3 pages, 40 give 2 and an
    // empty menu gives 0.
    return int((shownItems.size() + kItemsPerPage - 1) / kItemsPerPage);
}

int DdMenuFormWidget::currentPage() const
{
    return shownItems.isEmpty() ? 0 : shownPage;
}

// Pages count from 0. An out-of-range number is clamped to the nearest page, and asking for the
// page already shown rebuilds nothing.
void DdMenuFormWidget::showPage(int page)
{
    if (shownItems.isEmpty())
        return;
    page = qBound(0, page, pageCount() - 1);
    if (page == shownPage)
        return;
    // Built while the form is hidden, as a whole menu is.
    const bool wasVisible = isVisible();
    setVisible(false);
    // dropPage works out its items from shownPage, so it must run before the new number is stored;
    // buildPage and updatePagers need the new one.
    dropPage();
    shownPage = page;
    buildPage();
    updatePagers();
    setVisible(wasVisible);

    // A page turned from the lower row starts at its top.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            if (upperPager.row)
                area->ensureWidgetVisible(upperPager.row);
            break;
        }
    }
}

void DdMenuFormWidget::buildPage()
{
    // Below the batch card and the upper page row.
    int at = upperPager.row ? formLayout->indexOf(upperPager.row) + 1 : 1;
    const qsizetype first = qsizetype(shownPage) * kItemsPerPage;
    const qsizetype end = qMin(shownItems.size(), first + kItemsPerPage);
    // Each page gets the full budget afresh; addMethod spends it in item order.
    validationBudget = kValidatedCharactersPerPage;
    for (qsizetype i = first; i < end; ++i) {
        // An item that yields no widget is skipped without advancing the position, so the rest
        // stay contiguous and in menu order.
        if (QWidget* widget = addItem(&shownItems[i])) {
            formLayout->insertWidget(at++, widget);
            pageWidgets.append(widget);
        }
    }
}

void DdMenuFormWidget::dropPage()
{
    const qsizetype first = qsizetype(shownPage) * kItemsPerPage;
    const qsizetype end = qMin(shownItems.size(), first + kItemsPerPage);
    for (qsizetype i = first; i < end; ++i) {
        // The editor is about to be deleted, so the binding must not go on pointing to it. The
        // binding itself stays, which keeps the variable known while its page is not shown.
        if (shownItems.at(i).binding >= 0)
            writeBindings[shownItems.at(i).binding].editor = nullptr;
    }
    for (QWidget* widget : std::as_const(pageWidgets)) {
        formLayout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    pageWidgets.clear();
}

// showMenu has already filtered the kinds, so what reaches the last return is a collection, an
// array or an edit-display. The binding is handed on as a pointer into writeBindings, which is why
// registration of all variables comes before any page is built.
QWidget* DdMenuFormWidget::addItem(ShownItem* shown)
{
    const DdMenuItem& item = shown->item;
    if (item.kind == QLatin1String("menu"))
        return addSubmenu(item);
    if (item.kind == QLatin1String("method"))
        return addMethod(item, shownSessionActive);
    if (item.kind == QLatin1String("variable"))
        return addVariable(item, menuValues, shownSessionActive,
                           shown->binding >= 0 ? &writeBindings[shown->binding] : nullptr);
    return addObjectLink(item);
}

// Called once for the row above the cards and once for the row below. Only the row's object name
// differs; the label and buttons carry the same names in both.
DdMenuFormWidget::Pager DdMenuFormWidget::addPager(const QString& objectName)
{
    Pager pager;
    pager.row = new QWidget(this);
    pager.row->setObjectName(objectName);
    auto* row = new QHBoxLayout(pager.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    pager.label = new FluentQt::CaptionLabel(pager.row);
    pager.label->setObjectName(QStringLiteral("ddMenuFormPageLabel"));
    pager.label->setToolTip(QStringLiteral("每页显示 %1 项；一键读取和一键写入覆盖本菜单的全部变量").arg(kItemsPerPage));
    FluentUi::installFluentToolTip(pager.label);
    pager.previous = new FluentQt::PushButton(QStringLiteral("上一页"), pager.row);
    pager.previous->setObjectName(QStringLiteral("ddMenuFormPreviousPage"));
    pager.previous->setAccessibleName(QStringLiteral("菜单表单上一页"));
    pager.previous->setToolTip(QStringLiteral("显示菜单的上一页"));
    FluentUi::installFluentToolTip(pager.previous);
    pager.next = new FluentQt::PushButton(QStringLiteral("下一页"), pager.row);
    pager.next->setObjectName(QStringLiteral("ddMenuFormNextPage"));
    pager.next->setAccessibleName(QStringLiteral("菜单表单下一页"));
    pager.next->setToolTip(QStringLiteral("显示菜单的下一页"));
    FluentUi::installFluentToolTip(pager.next);
    row->addWidget(pager.label, 1);
    row->addWidget(pager.previous);
    row->addWidget(pager.next);
    // shownPage is read at the click, not when the row is built, so both rows keep working from
    // the current page.
    connect(pager.previous, &QPushButton::clicked, this, [this]() { showPage(shownPage - 1); });
    connect(pager.next, &QPushButton::clicked, this, [this]() { showPage(shownPage + 1); });
    formLayout->addWidget(pager.row);
    return pager;
}

void DdMenuFormWidget::updatePagers()
{
    // The text counts from 1 while shownPage counts from 0. With 20 items per page and 45 items,
    // page 2 has first = 40 and last = min(45, 60) = 45, shown as page 3/3, items 41–45.
    const qsizetype first = qsizetype(shownPage) * kItemsPerPage;
    const qsizetype last = qMin(shownItems.size(), first + kItemsPerPage);
    const QString text = QStringLiteral("第 %1/%2 页 · 第 %3–%4 项，共 %5 项")
                             .arg(QString::number(shownPage + 1), QString::number(pageCount()), QString::number(first + 1),
                                  QString::number(last), QString::number(shownItems.size()));
    for (const Pager* pager : {&upperPager, &lowerPager}) {
        if (!pager->row)
            continue;
        pager->label->setText(text);
        pager->previous->setEnabled(shownPage > 0);
        pager->next->setEnabled(shownPage + 1 < pageCount());
    }
}

// Drops just the remembered text; an editor on show keeps its content. Names with nothing
// remembered are ignored.
void DdMenuFormWidget::forgetTypedValues(const QStringList& variableNames)
{
    if (typedValues.isEmpty())
        return;
    for (const QString& name : variableNames)
        typedValues.remove(name);
}

void DdMenuFormWidget::forgetTypedValues()
{
    typedValues.clear();
}

void DdMenuFormWidget::watchTypedValue(const QString& variableName, QWidget* editor)
{
    // Only the user's edits count: the signals below are not sent when the card sets its editor.
    const auto remember = [this, variableName, editor]() { typedValues.insert(variableName, inputValue(editor)); };
    if (auto* combo = qobject_cast<FluentQt::ComboBox*>(editor))
        connect(combo, &QComboBox::activated, this, remember);
    else if (auto* line = qobject_cast<FluentQt::LineEdit*>(editor))
        connect(line, &QLineEdit::textEdited, this, remember);
    else if (auto* bitFields = qobject_cast<DdBitFieldEditor*>(editor))
        connect(bitFields, &DdBitFieldEditor::valueChanged, this, remember);
}

QString DdMenuFormWidget::inputValue(QWidget* editor) const
{
    // A combo box gives its item's data as a decimal number, not the text shown. With no selection
    // or data that is no integer the result is "0".
    if (auto* combo = qobject_cast<FluentQt::ComboBox*>(editor)) {
        bool ok = false;
        const int value = combo->currentData().toInt(&ok);
        return QString::number(ok ? value : 0);
    }
    // Returned exactly as typed, with no range or format check here.
    if (auto* line = qobject_cast<FluentQt::LineEdit*>(editor))
        return line->text();
    if (auto* bitFields = qobject_cast<DdBitFieldEditor*>(editor))
        return bitFields->rawValueText();
    // Reached for a null editor as well as an unknown type, since qobject_cast gives null for
    // both.
    return QString();
}

QWidget* DdMenuFormWidget::addSubmenu(const DdMenuItem& item)
{
    const DdMenu submenu = catalog->menuByName(item.name);
    auto* button = new FluentQt::PushButton(
        FluentQt::FluentIcon::Folder,
        DdUiText::singleLineText(
            QStringLiteral("进入 %1").arg(DdUiText::localizedName(item.name, submenu.labelEn, submenu.labelZh))),
        this);
    button->setMinimumHeight(38);
    button->setToolTip(QStringLiteral("DD 子菜单：%1").arg(ddShownText(item.name)));
    FluentUi::installFluentToolTip(button);
    // The name is captured by value because the item lives in shownItems, which the next showMenu
    // empties.
    connect(button, &QPushButton::clicked, this, [this, name = item.name]() { emit menuRequested(name); });
    return button;
}

// No catalog lookup is made, so the caption rests on the name alone. The kind travels with the
// name in the signal to tell the receiver which sort of object to open.
QWidget* DdMenuFormWidget::addObjectLink(const DdMenuItem& item)
{
    auto* button = new FluentQt::PushButton(
        DdUiText::singleLineText(QStringLiteral("打开 %1").arg(DdUiText::localizedName(item.name, QString(), QString()))),
        this);
    connect(button, &QPushButton::clicked, this,
            [this, kind = item.kind, name = item.name]() { emit objectRequested(kind, name); });
    return button;
}

QWidget* DdMenuFormWidget::addMethod(const DdMenuItem& item, bool sessionActive)
{
    const DdMethod method = catalog->methodByName(item.name);
    // A verdict already known costs nothing, nor does refusing a body too long to be read; any
    // other is worked out while the page's budget of body characters lasts.
    QString validation;
    bool checked = methodValidations->knownValidationError(method, &validation);
    const bool tooLong = method.body.size() > DdMethodInterpreter::kMaxBodyCharacters;
    // With 1000 characters left, a body of 400 is checked and leaves 600, one of 700 is then left
    // unchecked, and a later one of 500 still fits. An overlong body goes to validationError
    // without being charged.
    if (!checked && (tooLong || method.body.size() <= validationBudget)) {
        if (!tooLong)
            validationBudget -= method.body.size();
        validation = methodValidations->validationError(method);
        checked = true;
    }
    const bool sendsCommands = !method.commandNumbers.isEmpty();

    auto* card = new FluentQt::SimpleCardWidget(this);
    card->setBorderRadius(7);
    QVBoxLayout* cardLayout = card->vBoxLayout();
    cardLayout->setContentsMargins(10, 8, 10, 8);

    auto* row = new QHBoxLayout;
    row->addWidget(new FluentQt::StrongBodyLabel(
                       DdUiText::singleLineText(DdUiText::localizedName(item.name, method.labelEn, method.labelZh)), card),
                   1);
    auto* runButton = new FluentQt::PushButton(FluentQt::FluentIcon::Play, QStringLiteral("运行方法"), card);
    // An unchecked method has an empty validation text too, so it can be enabled; the tooltip and
    // caption mark it as not yet checked. A method without commands needs no session.
    runButton->setEnabled(validation.isEmpty() && (!sendsCommands || sessionActive));
    if (!validation.isEmpty())
        runButton->setToolTip(QStringLiteral("安全校验未通过，仅可查看：%1").arg(ddShownText(validation)));
    else if (sendsCommands && !sessionActive)
        runButton->setToolTip(QStringLiteral("该方法会发送命令，请先建立共享会话"));
    else if (!checked)
        runButton->setToolTip(QStringLiteral("方法正文较大，尚未安全校验：运行前先校验，未通过则不执行"));
    else
        runButton->setToolTip(QStringLiteral("按 DD METHOD 顺序执行"));
    FluentUi::installFluentToolTip(runButton);
    // The card does not execute the method itself: the click only passes the name to whoever
    // handles methodRequested.
    connect(runButton, &QPushButton::clicked, this, [this, name = item.name]() { emit methodRequested(name); });
    row->addWidget(runButton);
    cardLayout->addLayout(row);

    const QStringList commands = methodCommandTexts(method);
    // Both texts go into one arg call, so a percent sequence in the first cannot be taken for a
    // placeholder of the second.
    const QString caption = commands.isEmpty()
                                ? QStringLiteral("本地 METHOD · %1").arg(item.name)
                                : QStringLiteral("关联 CMD/事务 %1 · %2").arg(commands.join(QStringLiteral(", ")), item.name);
    cardLayout->addWidget(new FluentQt::CaptionLabel(
        DdUiText::singleLineText(checked ? caption : QStringLiteral("%1 · 尚未安全校验").arg(caption)), card));
    return card;
}
