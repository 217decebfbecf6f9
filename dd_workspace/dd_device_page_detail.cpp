// The detail dialog of the DD workspace page: its layout, the request form of the selected
// command and the payload it yields, the DD menu form's hooks into the page, the menu breadcrumb,
// and the tree and button handlers that open and refresh the dialog. What the dialog shows for
// each kind of item is dd_device_page_preview.cpp.

#include "dd_device_page.h"

#include "dd_bitfield_editor.h"
#include "dd_display_text.h"
#include "dd_menu_form_widget.h"
#include "dd_menu_path.h"
#include "dd_request_preview.h"
#include "dd_ui_text.h"
#include "fluent_ui_helpers.h"
#include "fluent_widgets.h"
#include "hart_frame.h"
#include "hart_response_decoding.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A kit card with its own vertical layout.
FluentQt::SimpleCardWidget* detailCard(QWidget* parent, const QMargins& margins, int spacing)
{
    auto* card = new FluentQt::SimpleCardWidget(parent);
    card->setBorderRadius(8);
    card->vBoxLayout()->setContentsMargins(margins);
    card->vBoxLayout()->setSpacing(spacing);
    return card;
}

QFont payloadFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}

template <typename Button>
Button* actionButton(Button* button, const QString& accessibleName)
{
    button->setAccessibleName(accessibleName);
    button->setFixedHeight(34);
    FluentUi::installFluentToolTip(button);
    return button;
}

// The text an editor of the request form hands to the payload encoder.
QString requestEditorText(const QWidget* editor)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(editor))
        return QString::number(combo->currentData().toInt());
    if (const auto* bitFields = qobject_cast<const DdBitFieldEditor*>(editor))
        return bitFields->rawValueText();
    if (const auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->text();
    return QStringLiteral("0");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The dialog and its content
// ---------------------------------------------------------------------------------------------

void DdDevicePage::createDetailDialog()
{
    detailContent = createDetailContent();
    detailDialog = new QDialog(this, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    detailDialog->setWindowTitle(QStringLiteral("DD 命令详情与发送"));
    detailDialog->setWindowModality(Qt::NonModal);
    detailDialog->setMinimumSize(720, 560);
    detailDialog->resize(860, 760);
    auto* layout = new QVBoxLayout(detailDialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detailContent);
}

QWidget* DdDevicePage::createDetailContent()
{
    auto* content = new QWidget(this);
    content->setMinimumSize(0, 520);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("命令详情与发送"), content));
    titleRow->addStretch(1);
    titleRow->addWidget(new FluentQt::CaptionLabel(QStringLiteral("DD 模板 · 结构化载荷"), content));
    layout->addLayout(titleRow);

    menuNavigationBar = new QWidget(content);
    auto* navigation = new QHBoxLayout(menuNavigationBar);
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->setSpacing(6);
    menuBackButton = new FluentQt::TransparentToolButton(FluentQt::FluentIcon::Return, menuNavigationBar);
    menuBackButton->setFixedSize(32, 32);
    menuBackButton->setToolTip(QStringLiteral("返回上级菜单"));
    menuBackButton->setAccessibleName(QStringLiteral("返回上级菜单"));
    FluentUi::installFluentToolTip(menuBackButton);
    breadcrumbBar = new FluentQt::BreadcrumbBar(menuNavigationBar);
    breadcrumbBar->setSpacing(8);
    navigation->addWidget(menuBackButton);
    navigation->addWidget(breadcrumbBar, 1);
    menuNavigationBar->hide();
    layout->addWidget(menuNavigationBar);
    connect(menuBackButton, &QAbstractButton::clicked, this, [this]() {
        if (menuPath.size() >= 2)
            selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, menuPath.at(menuPath.size() - 2));
    });
    connect(breadcrumbBar, &FluentQt::BreadcrumbBar::itemClicked, this,
            [this](const QString& routeKey, int) { selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, routeKey); });

    auto* scroll = new FluentQt::ScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrolled = new QWidget(scroll);
    auto* column = new QVBoxLayout(scrolled);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);

    FluentQt::SimpleCardWidget* overviewCard = detailCard(scrolled, QMargins(14, 10, 14, 12), 5);
    overviewCard->vBoxLayout()->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("命令概览"), overviewCard));
    overviewLabel = new FluentQt::CaptionLabel(overviewCard);
    overviewLabel->setWordWrap(true);
    overviewLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    overviewCard->vBoxLayout()->addWidget(overviewLabel);
    column->addWidget(overviewCard);

    FluentQt::SimpleCardWidget* payloadStructure = detailCard(scrolled, QMargins(10, 9, 10, 10), 7);
    payloadCard = payloadStructure;
    payloadStructure->vBoxLayout()->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("载荷结构"), payloadStructure));
    payloadTable = new FluentQt::TableWidget(payloadStructure);
    payloadTable->setColumnCount(5);
    payloadTable->setHorizontalHeaderLabels({QStringLiteral("方向"), QStringLiteral("字节"), QStringLiteral("字段"),
                                             QStringLiteral("类型"), QStringLiteral("位域 / 换算")});
    payloadTable->setBorderVisible(true);
    payloadTable->setBorderRadius(7);
    payloadTable->verticalHeader()->hide();
    payloadTable->verticalHeader()->setDefaultSectionSize(34);
    payloadTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    payloadTable->setSelectionMode(QAbstractItemView::NoSelection);
    payloadTable->setFocusPolicy(Qt::NoFocus);
    payloadTable->setAlternatingRowColors(true);
    payloadTable->setWordWrap(false);
    QHeaderView* payloadHeader = payloadTable->horizontalHeader();
    payloadHeader->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    payloadHeader->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    payloadHeader->setSectionResizeMode(2, QHeaderView::Stretch);
    payloadHeader->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    payloadHeader->setSectionResizeMode(4, QHeaderView::Stretch);
    payloadTable->setMinimumHeight(150);
    payloadStructure->vBoxLayout()->addWidget(payloadTable);
    column->addWidget(payloadStructure);

    FluentQt::SimpleCardWidget* request = detailCard(scrolled, QMargins(12, 9, 12, 12), 8);
    requestCard = request;
    request->vBoxLayout()->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("请求参数"), request));
    requestFormHost = new QWidget(request);
    requestFormLayout = new QVBoxLayout(requestFormHost);
    requestFormLayout->setContentsMargins(0, 0, 0, 0);
    requestFormLayout->setSpacing(6);
    requestFormHost->hide();
    request->vBoxLayout()->addWidget(requestFormHost);
    payloadEdit = new FluentQt::PlainTextEdit(request);
    payloadEdit->setPlaceholderText(QStringLiteral("无结构化请求字段时使用 Hex 载荷"));
    payloadEdit->setMaximumHeight(72);
    payloadEdit->setAccessibleName(QStringLiteral("DD 命令请求载荷"));
    payloadEdit->setFont(payloadFont());
    request->vBoxLayout()->addWidget(payloadEdit);
    column->addWidget(request);

    FluentQt::SimpleCardWidget* preview = detailCard(scrolled, QMargins(10, 9, 10, 10), 7);
    previewCard = preview;
    preview->vBoxLayout()->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("请求帧预览"), preview));
    framePreviewTable = new FluentQt::TableWidget(0, 2, preview);
    framePreviewTable->setBorderVisible(true);
    framePreviewTable->setBorderRadius(8);
    framePreviewTable->horizontalHeader()->hide();
    framePreviewTable->verticalHeader()->hide();
    framePreviewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    framePreviewTable->setSelectionMode(QAbstractItemView::NoSelection);
    framePreviewTable->setFocusPolicy(Qt::NoFocus);
    framePreviewTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    framePreviewTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    framePreviewTable->setWordWrap(false);
    framePreviewTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    framePreviewTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    framePreviewTable->setFont(payloadFont());
    framePreviewTable->setAccessibleName(QStringLiteral("HART 请求帧结构预览"));
    preview->vBoxLayout()->addWidget(framePreviewTable);
    column->addWidget(preview);

    menuFormTitle = new FluentQt::StrongBodyLabel(QStringLiteral("DD 菜单界面"), scrolled);
    menuFormTitle->hide();
    column->addWidget(menuFormTitle);
    menuForm = new DdMenuFormWidget(scrolled);
    menuForm->setCatalog(&catalog);
    menuForm->setMethodValidations(&methodValidations);
    installMenuFormHooks();
    menuForm->hide();
    column->addWidget(menuForm);
    column->addStretch(1);

    scroll->setWidget(scrolled);
    scroll->enableTransparentBackground();
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    fillFromLastReadButton = actionButton(new FluentQt::PushButton(FluentQt::FluentIcon::Sync,
                                                                   QStringLiteral("用上次读值填充"), content),
                                          QStringLiteral("用配对读命令的上次响应填充写参数"));
    fillFromLastReadButton->setEnabled(false);
    runMethodButton = actionButton(new FluentQt::PushButton(FluentQt::FluentIcon::Play, QStringLiteral("运行方法"), content),
                                   QStringLiteral("运行选中的 METHOD 脚本"));
    runMethodButton->setEnabled(false);
    sendButton = actionButton(
        new FluentQt::PrimaryPushButton(FluentQt::FluentIcon::Send, QStringLiteral("发送 DD 命令"), content),
        QStringLiteral("发送选中的 DD 命令"));
    buttons->addWidget(fillFromLastReadButton);
    buttons->addWidget(runMethodButton);
    buttons->addWidget(sendButton);
    layout->addLayout(buttons);
    return content;
}

void DdDevicePage::installMenuFormHooks()
{
    menuForm->setVariableCommandLookup(
        [this](const QString& name) { return findCommandsForVariable(name, QString()); });
    menuForm->setSendHandler([this](const HartCommandDefinition& definition, const QByteArray& payload) {
        return sendCommandDefinition(definition, payload);
    });
    menuForm->setBatchSendHandler([this](const QList<DdMenuCommandRequest>& requests, bool write) {
        startMenuBatch(requests, write);
    });

    connect(menuForm, &DdMenuFormWidget::menuRequested, this,
            [this](const QString& name) { selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, name); });
    connect(menuForm, &DdMenuFormWidget::methodRequested, this, [this](const QString& name) {
        if (selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, name))
            runSelectedMethod();
    });
    connect(menuForm, &DdMenuFormWidget::objectRequested, this, [this](const QString& kind, const QString& name) {
        if (kind == QLatin1String("edit-display"))
            selectTreeObject(QStringLiteral("edit-display"), DdTreeRole::EditDisplayName, name);
        else
            selectTreeObject(QStringLiteral("collection"), DdTreeRole::CollectionName, name);
    });
    connect(menuForm, &DdMenuFormWidget::commandRequested, this, [this](const QString& commandId) {
        if (selectTreeObject(QStringLiteral("command"), DdTreeRole::CommandId, commandId))
            showCommandDetailDialog();
    });
    connect(menuForm, &DdMenuFormWidget::messageRequested, this, [this](const QString& message, bool error) {
        appendLog(message, error ? QLatin1String(kLogErrorColor) : QString());
    });
}

void DdDevicePage::connectDetailSignals()
{
    connect(tree, &QTreeWidget::currentItemChanged, this, [this]() {
        rebuildRequestForm(selectedCommand());
        updatePreview();
    });
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { openClickedTreeItem(item); });
    connect(payloadEdit, &QPlainTextEdit::textChanged, this, [this]() { updatePreview(); });
    connect(detailButton, &QAbstractButton::clicked, this, [this]() {
        if (isMenuBrowseMode())
            showRootMenuDialog();
        else
            showCommandDetailDialog();
    });
    connect(sendButton, &QAbstractButton::clicked, this, [this]() { sendSelectedCommand(); });
    connect(runMethodButton, &QAbstractButton::clicked, this, [this]() { runSelectedMethod(); });
    connect(fillFromLastReadButton, &QAbstractButton::clicked, this, [this]() { fillRequestFormFromLastRead(); });
}

// ---------------------------------------------------------------------------------------------
// Opening the dialog
// ---------------------------------------------------------------------------------------------

void DdDevicePage::showCommandDetailDialog()
{
    if (!detailDialog || !detailButton)
        return;
    updatePreview();
    detailDialog->show();
    detailDialog->raise();
    detailDialog->activateWindow();
}

void DdDevicePage::showRootMenuDialog()
{
    const QString root = preferredDdRootMenuName(catalog, executionRevision());
    if (!root.isEmpty())
        selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, root);
    showCommandDetailDialog();
}

void DdDevicePage::openClickedTreeItem(QTreeWidgetItem* item)
{
    if (!item || !detailDialog)
        return;
    static const QStringList menuKinds = {QStringLiteral("menu"), QStringLiteral("method"), QStringLiteral("variable"),
                                          QStringLiteral("collection"), QStringLiteral("edit-display")};
    bool open = isMenuBrowseMode() && menuKinds.contains(item->data(0, DdTreeRole::Kind).toString());
    if (!open) {
        bool ok = false;
        const int index = item->data(0, DdTreeRole::CommandIndex).toInt(&ok);
        open = ok && index >= 0 && index < treeCommands.size();
    }
    if (!open)
        return;
    updatePreview();
    showCommandDetailDialog();
}

// ---------------------------------------------------------------------------------------------
// The request form
// ---------------------------------------------------------------------------------------------

void DdDevicePage::rebuildRequestForm(const HartCommandDefinition* command)
{
    if (!requestFormHost || !requestFormLayout || !payloadEdit)
        return;
    const QString key = command ? command->id : QString();
    if (key == requestFormCommandId)
        return;
    requestFormCommandId = key;

    requestFormEditors.clear();
    while (QLayoutItem* item = requestFormLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    structuredRequest = false;

    // The caller refreshes the preview once the form is built.
    const QSignalBlocker quiet(payloadEdit);
    if (!command) {
        requestFormHost->hide();
        payloadEdit->show();
        payloadEdit->clear();
        return;
    }
    // One row per field of a request that a frame can carry (at most 255 bytes, so at most 255
    // rows); any other request is edited as bytes.
    bool everyFieldSized = !command->requestFields.isEmpty();
    qint64 requestBytes = 0;
    for (const HartCommandField& field : command->requestFields) {
        everyFieldSized = everyFieldSized && field.byteSize >= 1;
        requestBytes += qMax(0, field.byteSize);
    }
    if (!everyFieldSized || requestBytes > 255) {
        requestFormHost->hide();
        payloadEdit->show();
        if (command->defaultPayload.isEmpty())
            payloadEdit->clear();
        else
            payloadEdit->setPlainText(QString::fromLatin1(command->defaultPayload.toHex(' ').toUpper()));
        return;
    }

    structuredRequest = true;
    requestFormHost->show();
    payloadEdit->hide();
    payloadEdit->clear();
    for (const HartCommandField& field : command->requestFields) {
        auto* row = new QWidget(requestFormHost);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);

        const QString labelText = requestFieldLabelText(field);
        auto* label = new FluentQt::CaptionLabel(row);
        label->setFixedWidth(360);
        label->setWordWrap(false);
        label->setText(label->fontMetrics().elidedText(ddDisplayText(labelText), Qt::ElideMiddle, 350));
        label->setToolTip(ddShownText(QStringLiteral("%1\nDD: %2").arg(labelText, field.name)));

        const QString defaultText = defaultFieldInputText(field);
        const QString accessibleName = QStringLiteral("请求字段 %1").arg(field.name);
        QWidget* editor = nullptr;
        if (DdBitFieldEditor::supports(field.bitFields)) {
            auto* bits = new DdBitFieldEditor(field.bitFields, row);
            bool ok = false;
            const quint64 raw = defaultText.toULongLong(&ok, 0);
            bits->setRawValue(ok ? raw : 0);
            bits->setAccessibleName(accessibleName);
            connect(bits, &DdBitFieldEditor::valueChanged, this, [this]() { updatePreview(); });
            editor = bits;
        } else if (!field.enumOptions.isEmpty()) {
            auto* combo = new FluentQt::ComboBox(row);
            int current = 0;
            for (int i = 0; i < field.enumOptions.size(); ++i) {
                const HartEnumOption& option = field.enumOptions.at(i);
                const QString optionLabel = hartEnumOptionDisplayLabel(option);
                const QString value = QString::number(option.value);
                combo->addItem(optionLabel.isEmpty() ? value : DdUiText::singleLineText(QStringLiteral("%1 (%2)").arg(optionLabel, value)),
                               option.value);
                if (value == defaultText)
                    current = i;
            }
            combo->setCurrentIndex(current);
            combo->setAccessibleName(accessibleName);
            connect(combo, &QComboBox::currentIndexChanged, this, [this]() { updatePreview(); });
            editor = combo;
        } else {
            auto* line = new FluentQt::LineEdit(row);
            line->setPlaceholderText(requestFieldPlaceholder(field));
            line->setText(defaultText);
            line->setClearButtonEnabled(true);
            line->setAccessibleName(accessibleName);
            connect(line, &QLineEdit::textChanged, this, [this]() { updatePreview(); });
            editor = line;
        }
        editor->setMinimumWidth(220);
        rowLayout->addWidget(label, 0);
        rowLayout->addWidget(editor, 1);
        requestFormLayout->addWidget(row);
        requestFormEditors.append(editor);
    }
}

QByteArray DdDevicePage::currentPayload(QString* error) const
{
    const HartCommandDefinition* command = selectedCommand();
    if (structuredRequest && command && !requestFormEditors.isEmpty()) {
        QList<QString> texts;
        texts.reserve(requestFormEditors.size());
        for (const QWidget* editor : requestFormEditors)
            texts.append(requestEditorText(editor));
        return encodeHartRequestPayload(command->requestFields, texts, error);
    }
    if (payloadEdit) {
        const QString text = payloadEdit->toPlainText();
        if (!text.trimmed().isEmpty()) {
            QByteArray bytes;
            if (!parseHexText(text, &bytes, error))
                return QByteArray();
            return bytes;
        }
    }
    if (error)
        *error = QString();
    return QByteArray();
}

// ---------------------------------------------------------------------------------------------
// The menu breadcrumb
// ---------------------------------------------------------------------------------------------

QStringList DdDevicePage::menuPathTo(const QString& targetMenu) const
{
    // The menus above the menu item the user selected, as the tree shows them: the item's chain of
    // parents, a few steps however dense the menu graph is. The graph is never searched again, on
    // a selection or on a completed frame.
    QStringList path;
    const QTreeWidgetItem* item = tree ? tree->currentItem() : nullptr;
    if (item && item->data(0, DdTreeRole::Kind).toString() == QLatin1String("menu")
        && item->data(0, DdTreeRole::MenuName).toString().compare(targetMenu, Qt::CaseInsensitive) == 0) {
        for (; item; item = item->parent()) {
            if (item->data(0, DdTreeRole::Kind).toString() == QLatin1String("menu"))
                path.prepend(item->data(0, DdTreeRole::MenuName).toString());
        }
    }
    if (path.isEmpty() && !targetMenu.isEmpty())
        path.append(targetMenu);
    return path;
}

void DdDevicePage::updateMenuNavigation(const DdMenu& menu)
{
    if (!menuNavigationBar || !breadcrumbBar || !menuBackButton)
        return;
    menuPath = menuPathTo(menu.name);
    QList<FluentQt::BreadcrumbItem> items;
    items.reserve(menuPath.size());
    for (const QString& name : std::as_const(menuPath)) {
        const DdMenu step = menu.revision.isEmpty() ? catalog.menuByName(name) : catalog.menuByName(name, menu.revision);
        items.append({name, DdUiText::singleLineText(DdUiText::localizedName(name, step.labelEn, step.labelZh))});
    }
    breadcrumbBar->setItems(items);
    menuBackButton->setEnabled(menuPath.size() > 1);
    menuNavigationBar->show();
}
