/*
 * Builds the hub page and keeps one card per library entry on it, in three kinds told apart by the
 * prefix of the card's object name: usable, unavailable and not yet identified. That name also
 * carries the entry's identifier, which is how cards are later found, refreshed, filtered and
 * removed without a separate table. Each card stores its search text in a property, and the search
 * field compares against that. createDdHubPage has to run before cards are added. Filtering
 * rewrites the status line, so a message meant to stay there must be shown after it.
 */
#include "main_window.h"

#include "buttons.h"
#include "cards.h"
#include "info_bar.h"
#include "inputs.h"
#include "labels.h"
#include "tool_tip.h"
#include "views.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

using FluentQt::FluentIcon;

namespace {

// Holds the lower-case text a card is searched by. It must be set before the card is filtered,
// since a card without it matches only an empty search.
const char* const kSearchTextProperty = "ddSearchText";
const QString kHubTitle = QStringLiteral("DD 设备管理");

// Shows or hides a card only when that changes something. A new card of a hub that is not on
// screen is not hidden and appears with the hub; showing it now would lay it out (word-wrapped
// texts included) before anyone can see it, once per card at every start.
void showCard(QWidget* card, bool show)
{
    // isHidden tells the card's own state, whereas isVisible would be false for every card while
    // the hub is off screen. The two values being equal means the card is in the opposite state:
    // hidden and to be shown, or not hidden and to be hidden.
    if (card->isHidden() == show) {
        card->setVisible(show);
    }
}

QString cardSearchText(const DdLibraryRecord& record)
{
    // The arg call with several strings fills all places in one pass, so a "%1" typed into a
    // display name is kept as text and not filled in by a later value.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(record.displayName, record.id, record.managedPath, record.identitySummary)
        .toLower();
}

QString cardDetailsText(const DdLibraryRecord& record)
{
    const QString summary = record.identitySummary.isEmpty() ? QStringLiteral("DD 设备身份未解析")
                                                             : record.identitySummary;
    // Only the first 12 characters of the identifier are displayed, in capitals, while the search
    // text holds all of it: a search for later characters still finds the card.
    return QStringLiteral("%1\n独立设备工作区 · DD %2\n包：%3")
        .arg(summary, record.id.left(12).toUpper(), QFileInfo(record.managedPath).fileName());
}

// The details of a card, whose text the mouse can select once it is on screen: a label that
// lets the mouse select its text keeps a text document of its own, which a library of thousands
// of cards would build at start-up for cards nobody has seen yet.
class CardDetailsLabel : public FluentQt::CaptionLabel
{
public:
    using FluentQt::CaptionLabel::CaptionLabel;

protected:
    void showEvent(QShowEvent* event) override
    {
        // The flags are set at the first showing only; later showings find them in place and skip
        // the work.
        if (textInteractionFlags() != Qt::TextSelectableByMouse) {
            setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        FluentQt::CaptionLabel::showEvent(event);
    }
};

// The scroll area of the cards. Its preferred size is the most a scroll area asks for (36 by 24
// lines), which any list of more than a few cards reaches, without laying out every card of the
// library to find that out: the window asks every page for its size at start-up, the hub too,
// while the hub is not on screen.
class CardScrollArea : public FluentQt::ScrollArea
{
public:
    using FluentQt::ScrollArea::ScrollArea;

    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        const int line = fontMetrics().height();
        // With a line height of 16 pixels and no frame, as the hub sets it, this gives 576 by 384,
        // however many cards there are.
        return QSize(36 * line + frame, 24 * line + frame);
    }
};

FluentQt::TransparentToolButton* cardToolButton(FluentIcon icon, const QString& tip, QWidget* parent)
{
    auto* button = new FluentQt::TransparentToolButton(icon, parent);
    button->setFixedSize(33, 33);
    button->setToolTip(tip);
    // The button has only an icon, so the tip is also the name that screen readers announce.
    button->setAccessibleName(tip);
    button->installEventFilter(new FluentQt::ToolTipFilter(button, 300, FluentQt::ToolTipPosition::Bottom));
    return button;
}

// A card with its text column (title and details) laid out; the caller adds the buttons.
FluentQt::CardWidget* makePackageCard(const QString& cardName, const QString& id, const QString& title,
                                      const QString& details, const QString& detailsTip, QWidget* parent,
                                      QHBoxLayout** rowOut)
{
    auto* card = new FluentQt::CardWidget(parent);
    card->setObjectName(cardName);
    card->setBorderRadius(8);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 14, 14, 14);
    row->setSpacing(12);

    auto* textColumn = new QWidget(card);
    auto* textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    auto* titleLabel = new FluentQt::StrongBodyLabel(title, textColumn);
    // refreshDdPackageCard finds this label and the details label by these names, so a change of
    // either pattern has to be made there too.
    titleLabel->setObjectName(QStringLiteral("dd-title-%1").arg(id));
    auto* detailsLabel = new CardDetailsLabel(details, textColumn);
    detailsLabel->setObjectName(QStringLiteral("dd-details-%1").arg(id));
    detailsLabel->setWordWrap(true);
    detailsLabel->setToolTip(detailsTip);
    textLayout->addWidget(titleLabel);
    textLayout->addWidget(detailsLabel);
    // The stretch gives the text column all spare width, which keeps the buttons the caller adds
    // afterwards at the right edge.
    row->addWidget(textColumn, 1);
    *rowOut = row;
    return card;
}

} // namespace

QWidget* MainWindow::createDdHubPage()
{
    auto* hub = new QWidget(this);
    auto* layout = new QVBoxLayout(hub);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(12);

    // Made without a parent; adding it to the page's layout further down hands over its ownership.
    auto* header = new QHBoxLayout;
    header->addWidget(new FluentQt::TitleLabel(kHubTitle, hub));
    header->addStretch(1);
    auto* addButton = new FluentQt::PrimaryPushButton(FluentIcon::FolderAdd, QStringLiteral("添加 DD 压缩包"), hub);
    header->addWidget(addButton);

    auto* description = new FluentQt::CaptionLabel(
        QStringLiteral("集中管理设备厂商提供的 DD 压缩包。管理页始终保留；每个设备会在其下方创建独立工作区，"
                       "通过校验的压缩包会保存到用户 DD 库并在下次启动时自动恢复。"),
        hub);
    description->setWordWrap(true);

    ddStatusLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未添加 DD 设备。"), hub);
    ddStatusLabel->setObjectName(QStringLiteral("ddStatusLabel"));
    ddStatusLabel->setWordWrap(true);

    ddSearchEdit = new FluentQt::SearchLineEdit(hub);
    ddSearchEdit->setObjectName(QStringLiteral("ddSearchEdit"));
    ddSearchEdit->setPlaceholderText(QStringLiteral("搜索设备名称、DD ID 或压缩包路径"));
    ddSearchEdit->setClearButtonEnabled(true);

    auto* scroll = new CardScrollArea(hub);
    // The container follows the width of the view. With the horizontal bar switched off, that is
    // what makes long card texts wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ddCardContainer = new QWidget(scroll);
    ddCardLayout = new QVBoxLayout(ddCardContainer);
    ddCardLayout->setContentsMargins(0, 4, 8, 4);
    ddCardLayout->setSpacing(10);

    // This is a CardWidget directly in the container like the package cards, but its name has none
    // of the three prefixes, so filtering leaves it alone and updateDdHubState alone decides
    // whether it shows.
    ddEmptyStateCard = new FluentQt::CardWidget(ddCardContainer);
    ddEmptyStateCard->setObjectName(QStringLiteral("ddEmptyStateCard"));
    ddEmptyStateCard->setBorderRadius(8);
    auto* emptyLayout = new QVBoxLayout(ddEmptyStateCard);
    emptyLayout->setContentsMargins(24, 28, 24, 28);
    emptyLayout->setSpacing(6);
    emptyLayout->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("暂无 DD 设备"), ddEmptyStateCard), 0,
                           Qt::AlignHCenter);
    auto* emptyCaption = new FluentQt::CaptionLabel(
        QStringLiteral("点击“添加 DD 压缩包”创建第一个独立设备工作区；管理页不会被替换。"), ddEmptyStateCard);
    emptyCaption->setWordWrap(true);
    emptyLayout->addWidget(emptyCaption, 0, Qt::AlignHCenter);
    ddCardLayout->addWidget(ddEmptyStateCard);
    // This stretch has to stay the last item: it pushes the cards to the top, and new cards are
    // inserted just before it.
    ddCardLayout->addStretch(1);
    scroll->setWidget(ddCardContainer);
    scroll->enableTransparentBackground();

    layout->addLayout(header);
    layout->addWidget(description);
    layout->addWidget(ddSearchEdit);
    layout->addWidget(ddStatusLabel);
    layout->addWidget(scroll, 1);

    connect(addButton, &QAbstractButton::clicked, this, [this] { chooseDdPackage(); });
    // Any change of the text filters at once, including the clear button, which brings all cards
    // back through an empty search.
    connect(ddSearchEdit, &QLineEdit::textChanged, this, [this](const QString& text) { filterDdPackageCards(text); });
    return hub;
}

void MainWindow::addDdPackageCard(const DdLibraryRecord& record)
{
    if (!ddCardContainer || !ddCardLayout) {
        return;
    }
    QHBoxLayout* row = nullptr;
    FluentQt::CardWidget* card =
        makePackageCard(QStringLiteral("dd-card-%1").arg(record.id), record.id, record.displayName,
                        cardDetailsText(record), QDir::toNativeSeparators(record.managedPath), ddCardContainer, &row);
    card->setProperty(kSearchTextProperty, cardSearchText(record));
    card->setClickEnabled(true);

    auto* renameButton = cardToolButton(FluentIcon::Edit, QStringLiteral("重命名设备"), card);
    auto* deleteButton = cardToolButton(FluentIcon::Delete, QStringLiteral("删除设备"), card);
    auto* openButton = new FluentQt::PushButton(FluentIcon::View, QStringLiteral("进入工作区"), card);
    openButton->setFixedHeight(33);
    openButton->setToolTip(QStringLiteral("进入独立设备工作区"));
    openButton->setAccessibleName(QStringLiteral("进入独立设备工作区"));
    openButton->installEventFilter(new FluentQt::ToolTipFilter(openButton, 300, FluentQt::ToolTipPosition::Bottom));
    row->addWidget(renameButton, 0, Qt::AlignVCenter);
    row->addWidget(deleteButton, 0, Qt::AlignVCenter);
    row->addWidget(openButton, 0, Qt::AlignVCenter);

    // The handlers outlive this call and the record is only a reference, so they capture a copy of
    // the identifier. They look the package up again by it, which also gives them a name changed
    // since.
    const QString id = record.id;
    connect(renameButton, &QAbstractButton::clicked, this, [this, id] { renameDdPackage(id); });
    connect(deleteButton, &QAbstractButton::clicked, this, [this, id] { deleteDdPackage(id); });
    connect(openButton, &QAbstractButton::clicked, this, [this, id] { openDdWorkspace(id); });
    // A click on the card itself does the same as its open button.
    connect(card, &FluentQt::CardWidget::clicked, this, [this, id] { openDdWorkspace(id); });

    // Inserts before the closing stretch. With only the empty-state card and the stretch the count
    // is 2 and the first card goes to index 1; the next finds 3 items and goes to index 2, so
    // cards keep the order they are added in.
    ddCardLayout->insertWidget(qMax(ddCardLayout->count() - 1, 0), card);
    if (ddSearchEdit) {
        applyFilterToNewCard(card);
    }
}

void MainWindow::addUnavailableDdPackageCard(const DdLibraryRecord& record, const QString& reason)
{
    if (!ddCardContainer || !ddCardLayout) {
        return;
    }
    const QString path = QDir::toNativeSeparators(record.managedPath);
    // The fallback wording says that the file was not found, so the card and the refusal message
    // below never show an empty reason.
    const QString why = reason.isEmpty() ? QStringLiteral("找不到文件") : reason;
    QHBoxLayout* row = nullptr;
    FluentQt::CardWidget* card = makePackageCard(
        QStringLiteral("dd-unavailable-card-%1").arg(record.id), record.id, record.displayName,
        QStringLiteral("DD 压缩包不可用：%1，每次启动时会重新查看。\n包：%2").arg(why, path), path,
        ddCardContainer, &row);
    card->setProperty(kSearchTextProperty, cardSearchText(record));
    // Opening it is refused with the reason; a package not identified yet is looked at again, as
    // its file may be back.
    card->setClickEnabled(true);
    const QString name = record.displayName;
    const QString id = record.id;
    // Unidentified packages can end up on this kind of card as well. Their click goes through
    // openDdWorkspace, which passes them on to identifyDdPackage.
    if (isUnidentifiedDdPackageId(id)) {
        connect(card, &FluentQt::CardWidget::clicked, this, [this, id] { openDdWorkspace(id); });
    } else {
        connect(card, &FluentQt::CardWidget::clicked, this, [this, name, why, path] {
            // The text contains "不可用", one of the words showDdStatus looks for, so the refusal
            // appears as an error bar and not as a success.
            showDdStatus(QStringLiteral("无法打开“%1”：DD 压缩包不可用（%2）：%3").arg(name, why, path));
        });
    }
    auto* deleteButton = cardToolButton(FluentIcon::Delete, QStringLiteral("删除设备"), card);
    row->addWidget(deleteButton, 0, Qt::AlignVCenter);
    connect(deleteButton, &QAbstractButton::clicked, this, [this, id] { deleteDdPackage(id); });
    ddCardLayout->insertWidget(qMax(ddCardLayout->count() - 1, 0), card);
    // The new card has to respect a search that is already typed in, and the count in the status
    // line is brought up to date by the same call.
    applyFilterToNewCard(card);
}

void MainWindow::addUnidentifiedDdPackageCard(const DdLibraryRecord& record)
{
    if (!ddCardContainer || !ddCardLayout) {
        return;
    }
    const QString path = QDir::toNativeSeparators(record.managedPath);
    QHBoxLayout* row = nullptr;
    // The separate prefix lets filtering and removal tell this card from the other two kinds.
    // There is no rename button here: the card offers only deleting and opening.
    FluentQt::CardWidget* card = makePackageCard(
        QStringLiteral("dd-unidentified-card-%1").arg(record.id), record.id, record.displayName,
        QStringLiteral("旧版配置中的 DD 压缩包，尚未校验：首次进入工作区时校验并复制到用户 DD 库。\n包：%1").arg(path),
        path, ddCardContainer, &row);
    card->setProperty(kSearchTextProperty, cardSearchText(record));
    card->setClickEnabled(true);
    auto* deleteButton = cardToolButton(FluentIcon::Delete, QStringLiteral("删除设备"), card);
    auto* openButton = new FluentQt::PushButton(FluentIcon::View, QStringLiteral("进入工作区"), card);
    openButton->setFixedHeight(33);
    openButton->setToolTip(QStringLiteral("校验压缩包并进入独立设备工作区"));
    openButton->setAccessibleName(QStringLiteral("进入独立设备工作区"));
    row->addWidget(deleteButton, 0, Qt::AlignVCenter);
    row->addWidget(openButton, 0, Qt::AlignVCenter);
    const QString id = record.id;
    connect(deleteButton, &QAbstractButton::clicked, this, [this, id] { deleteDdPackage(id); });
    connect(openButton, &QAbstractButton::clicked, this, [this, id] { openDdWorkspace(id); });
    connect(card, &FluentQt::CardWidget::clicked, this, [this, id] { openDdWorkspace(id); });
    ddCardLayout->insertWidget(qMax(ddCardLayout->count() - 1, 0), card);
    applyFilterToNewCard(card);
}

void MainWindow::removeDdCard(const QString& key)
{
    if (!ddCardContainer) {
        return;
    }
    // The kind of card need not be known to the caller: the key is tried with all three prefixes,
    // and a key without a card changes nothing.
    for (const QString& name : {QStringLiteral("dd-card-%1"), QStringLiteral("dd-unavailable-card-%1"),
                                QStringLiteral("dd-unidentified-card-%1")}) {
        if (auto* card = ddCardContainer->findChild<FluentQt::CardWidget*>(name.arg(key))) {
            // Hidden at once, because deleteLater frees the card only when control is back in the
            // event loop.
            card->hide();
            // Deletion is deferred because the removal may have been started by a button on this
            // very card, whose click handler must be able to finish. Until then the card is still
            // a child of the container, which filterDdPackageCards has to allow for.
            card->deleteLater();
        }
    }
}

void MainWindow::refreshDdPackageCard(const DdLibraryRecord& record)
{
    if (!ddCardContainer) {
        return;
    }
    if (auto* title = ddCardContainer->findChild<QLabel*>(QStringLiteral("dd-title-%1").arg(record.id))) {
        title->setText(record.displayName);
    }
    if (auto* details = ddCardContainer->findChild<QLabel*>(QStringLiteral("dd-details-%1").arg(record.id))) {
        details->setText(cardDetailsText(record));
    }
    if (auto* card = ddCardContainer->findChild<FluentQt::CardWidget*>(QStringLiteral("dd-card-%1").arg(record.id))) {
        // The search text is a copy made from the record, so it must be renewed with the labels or
        // the old name would go on matching.
        card->setProperty(kSearchTextProperty, cardSearchText(record));
    }
    // A new name can change the match: with "temp" typed, a card renamed from "Temp A" to "Flow A"
    // disappears, unless its identifier, path or summary contains the word.
    refilterDdPackageCards();
}

void MainWindow::refilterDdPackageCards()
{
    filterDdPackageCards(ddSearchEdit ? ddSearchEdit->text() : QString());
}

void MainWindow::applyFilterToNewCard(QWidget* card)
{
    const QString text = ddSearchEdit ? ddSearchEdit->text() : QString();
    // A text of spaces alone counts as no search, as it does in filterDdPackageCards.
    if (!text.trimmed().isEmpty()) {
        // The count of the cards found may change: look at them all.
        filterDdPackageCards(text);
        return;
    }
    // Without a search text every card shows and the status line counts the library: the other
    // cards stay as they are, so a library of thousands of packages is not filtered once per card.
    showCard(card, true);
    if (ddStatusLabel) {
        // Counts the records and not the cards, so the record must already be in ddPackages when
        // its card is added for the number to include it.
        ddStatusLabel->setText(QStringLiteral("共 %1 个专用设备。").arg(ddPackages.size()));
    }
}

void MainWindow::filterDdPackageCards(const QString& text)
{
    if (!ddCardContainer) {
        return;
    }
    static const QRegularExpression packageCardName(QStringLiteral("^dd-card-"));
    static const QRegularExpression unavailableCardName(QStringLiteral("^dd-unavailable-card-"));
    static const QRegularExpression unidentifiedCardName(QStringLiteral("^dd-unidentified-card-"));
    const QString needle = text.trimmed().toLower();
    const auto matches = [&needle](const QWidget* card) {
        // The needle is one plain substring, not a list of words: "flow a" matches only where
        // these characters stand together in the search text.
        return needle.isEmpty() || card->property(kSearchTextProperty).toString().contains(needle);
    };
    // The identifiers of the library, looked up once per card (cards of deleted packages go later).
    QSet<QString> available;
    for (const DdLibraryRecord& record : qAsConst(ddPackages)) {
        available.insert(record.id.toLower());
    }
    QSet<QString> unavailable;
    for (const DdLibraryRecord& record : qAsConst(unavailableDdPackages)) {
        unavailable.insert(record.id.toLower());
    }
    for (const UndecodableDdEntry& entry : qAsConst(undecodableDdEntries)) {
        // Keys go in unchanged but are looked up in lower case below, so they have to be in lower
        // case already.
        unavailable.insert(entry.key);
    }
    int visible = 0;
    // Limited to direct children, so that widgets nested inside the cards are neither searched nor
    // taken for cards.
    const auto cards = ddCardContainer->findChildren<FluentQt::CardWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (FluentQt::CardWidget* card : cards) {
        const QString name = card->objectName();
        if (packageCardName.match(name).hasMatch()) {
            // Skips the prefix: "dd-card-" has 8 characters, so "dd-card-3FA9" gives "3fa9". The
            // numbers 20 and 21 below are the lengths of the other two prefixes and must change
            // along with them.
            if (!available.contains(name.mid(8).toLower())) {
                // The package has left the list, but its card waits for deleteLater. Passing it to
                // showCard could bring the hidden card back for a moment and count it as found.
                continue; // being deleted
            }
            const bool show = matches(card);
            showCard(card, show);
            // Counts the match itself and not the card's visibility, which would be false for
            // every card while the hub is off screen. Cards of the other two kinds are left out of
            // the number.
            visible += show ? 1 : 0;
        } else if (unavailableCardName.match(name).hasMatch()) {
            if (unavailable.contains(name.mid(20).toLower())) {
                showCard(card, matches(card));
            }
        } else if (unidentifiedCardName.match(name).hasMatch()) {
            // Unidentified packages are kept in unavailableDdPackages too, so the same set serves
            // both kinds of card.
            if (unavailable.contains(name.mid(21).toLower())) {
                showCard(card, matches(card));
            }
        }
    }
    if (ddStatusLabel) {
        // With 5 usable packages, an empty search reports 5 in total, and a search matching 2 of
        // them reports 2 found. Either text replaces whatever message the line held.
        ddStatusLabel->setText(needle.isEmpty()
                                   ? QStringLiteral("共 %1 个专用设备。").arg(ddPackages.size())
                                   : QStringLiteral("找到 %1 个专用设备。").arg(visible));
    }
}

void MainWindow::updateDdHubState()
{
    if (ddEmptyStateCard) {
        // All three lists count: a library with nothing but unavailable or undecodable entries
        // still has cards, and the hint that there are no devices would contradict them.
        ddEmptyStateCard->setVisible(ddPackages.isEmpty() && unavailableDdPackages.isEmpty()
                                     && undecodableDdEntries.isEmpty());
    }
}

void MainWindow::showDdStatus(const QString& text)
{
    if (ddStatusLabel) {
        ddStatusLabel->setText(text);
    }
    // The kind of message is read from its wording, so a new failure text needs one of these three
    // words, or it is announced as a success. A device name containing one of them turns any
    // message into an error.
    const bool failure = text.contains(QStringLiteral("失败")) || text.contains(QStringLiteral("错误"))
                         || text.contains(QStringLiteral("不可用"));
    // Errors get a bar even before the window is on screen. Other messages raised during
    // construction go to the status line alone, as isVisible is still false then.
    if (failure) {
        FluentQt::InfoBar::error(kHubTitle, text, Qt::Horizontal, true, 5000, FluentQt::InfoBarPosition::TopRight,
                                 this);
    } else if (isVisible()) {
        FluentQt::InfoBar::success(kHubTitle, text, Qt::Horizontal, true, 2600,
                                   FluentQt::InfoBarPosition::TopRight, this);
    }
}

void MainWindow::showDdNotice(const QString& text)
{
    // Always an error bar, whatever the wording, unlike showDdStatus.
    FluentQt::InfoBar::error(kHubTitle, text, Qt::Horizontal, true, -1, FluentQt::InfoBarPosition::TopRight, this);
}

void MainWindow::openDdWorkspace(const QString& id)
{
    // Tested first because a package not yet identified has no entry in ddPackages and so no route
    // to switch to.
    if (isUnidentifiedDdPackageId(id)) {
        identifyDdPackage(id);
        return;
    }
    const int index = indexOfDdPackage(id);
    // An identifier that is not in the list, such as that of an unavailable package, leaves the
    // current page as it is.
    if (index >= 0) {
        // Switching is enough to start the load, since a workspace page begins it in its
        // showEvent.
        switchTo(ddPackages.at(index).routeKey);
    }
}
