#include "dd_menu_form_widget.h"

#include "buttons.h"
#include "cards.h"
#include "dd_bitfield_editor.h"
#include "dd_display_text.h"
#include "dd_method_interpreter.h"
#include "dd_ui_text.h"
#include "fluent_ui_helpers.h"
#include "inputs.h"
#include "labels.h"

#include <QHBoxLayout>
#include <QLayoutItem>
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
        texts.append(QStringLiteral("%1[%2]").arg(QString::number(call.command),
                                                   QStringLiteral("%1").arg(call.transaction, 2, 16, QLatin1Char('0')).toUpper()));
        transactionCommands.insert(call.command);
    }
    for (const int command : method.commandNumbers) {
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
    setVisible(false);
}

DdMenuFormWidget::~DdMenuFormWidget() = default;

void DdMenuFormWidget::setCatalog(const DdCatalog* newCatalog)
{
    catalog = newCatalog;
}

void DdMenuFormWidget::setVariableCommandLookup(VariableCommandLookup lookup)
{
    variableCommandLookup = std::move(lookup);
}

void DdMenuFormWidget::setSendHandler(SendHandler handler)
{
    sendHandler = std::move(handler);
}

void DdMenuFormWidget::setBatchSendHandler(BatchSendHandler handler)
{
    batchSendHandler = std::move(handler);
}

void DdMenuFormWidget::showMenu(const DdMenu& menu, const QHash<int, QHash<QString, QString>>& values,
                                bool sessionActive)
{
    clear();
    const QString menuKey = menu.revision + QLatin1Char('\n') + menu.name;
    if (menuKey != typedValuesMenu) {
        typedValues.clear();
        typedValuesMenu = menuKey;
    }
    if (!catalog || menu.name.isEmpty())
        return;

    menuValues = values;

    // The cards are built while the form is hidden and shown together at the end, which spares
    // every new widget a show of its own.
    int rendered = 0;
    for (const DdMenuItem& item : menu.items) {
        if (item.kind == QLatin1String("menu")) {
            addSubmenu(item);
        } else if (item.kind == QLatin1String("method")) {
            addMethod(item, sessionActive);
        } else if (item.kind == QLatin1String("variable")) {
            addVariable(item, menuValues, sessionActive);
        } else if (item.kind == QLatin1String("collection") || item.kind == QLatin1String("array")
                   || item.kind == QLatin1String("edit-display")) {
            addObjectLink(item);
        } else {
            continue;
        }
        ++rendered;
    }

    // Built last, so that it sees every card's registrations, and placed above all of them.
    addBatchActions(sessionActive);
    if (rendered == 0)
        formLayout->addWidget(new FluentQt::CaptionLabel(QStringLiteral("该菜单没有可渲染的控件。"), this));
    formLayout->addStretch(1);
    setVisible(true);
}

void DdMenuFormWidget::clear()
{
    sendableReadCommands.clear();
    writeBindings.clear();
    menuValues.clear();
    setVisible(false);

    // The widgets may be running a click handler right now (a button that leads to another
    // menu), so they are deleted later; marked hidden, they never show beside the next menu.
    while (QLayoutItem* item = formLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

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
    if (auto* combo = qobject_cast<FluentQt::ComboBox*>(editor)) {
        bool ok = false;
        const int value = combo->currentData().toInt(&ok);
        return QString::number(ok ? value : 0);
    }
    if (auto* line = qobject_cast<FluentQt::LineEdit*>(editor))
        return line->text();
    if (auto* bitFields = qobject_cast<DdBitFieldEditor*>(editor))
        return bitFields->rawValueText();
    return QString();
}

void DdMenuFormWidget::addSubmenu(const DdMenuItem& item)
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
    connect(button, &QPushButton::clicked, this, [this, name = item.name]() { emit menuRequested(name); });
    formLayout->addWidget(button);
}

void DdMenuFormWidget::addObjectLink(const DdMenuItem& item)
{
    auto* button = new FluentQt::PushButton(
        DdUiText::singleLineText(QStringLiteral("打开 %1").arg(DdUiText::localizedName(item.name, QString(), QString()))),
        this);
    connect(button, &QPushButton::clicked, this,
            [this, kind = item.kind, name = item.name]() { emit objectRequested(kind, name); });
    formLayout->addWidget(button);
}

void DdMenuFormWidget::addMethod(const DdMenuItem& item, bool sessionActive)
{
    const DdMethod method = catalog->methodByName(item.name);
    const QString validation = DdMethodInterpreter::validationError(method.body);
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
    runButton->setEnabled(validation.isEmpty() && (!sendsCommands || sessionActive));
    if (!validation.isEmpty())
        runButton->setToolTip(QStringLiteral("安全校验未通过，仅可查看：%1").arg(ddShownText(validation)));
    else if (sendsCommands && !sessionActive)
        runButton->setToolTip(QStringLiteral("该方法会发送命令，请先建立共享会话"));
    else
        runButton->setToolTip(QStringLiteral("按 DD METHOD 顺序执行"));
    FluentUi::installFluentToolTip(runButton);
    connect(runButton, &QPushButton::clicked, this, [this, name = item.name]() { emit methodRequested(name); });
    row->addWidget(runButton);
    cardLayout->addLayout(row);

    const QStringList commands = methodCommandTexts(method);
    const QString caption = commands.isEmpty()
                                ? QStringLiteral("本地 METHOD · %1").arg(item.name)
                                : QStringLiteral("关联 CMD/事务 %1 · %2").arg(commands.join(QStringLiteral(", ")), item.name);
    cardLayout->addWidget(new FluentQt::CaptionLabel(DdUiText::singleLineText(caption), card));

    formLayout->addWidget(card);
}
