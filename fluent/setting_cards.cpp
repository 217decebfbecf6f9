/*
 * Builds the rows of a settings page. A card creates its glyph and text labels once, while it is
 * constructed, and the setters afterwards only change those labels. Whatever is appended to
 * hBoxLayout() lands behind a stretch at the right end, which is how the switch card places its
 * toggle. The panel is painted from the current theme colours at each paint, but the glyph is a
 * stored pixmap and has to be rendered again when the palette or the enabled state changes. A
 * group stacks cards under a title and holds guarded pointers to them.
 */
#include "setting_cards.h"

#include "buttons.h"
#include "fluent_icon.h"
#include "fluent_style.h"
#include "labels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace FluentQt {

SettingCard::SettingCard(FluentIcon icon, const QString& title, const QString& content, QWidget* parent)
    : QFrame(parent)
{
    setUpCard(fluentIcon(icon), title, content);
}

SettingCard::SettingCard(const QIcon& icon, const QString& title, const QString& content, QWidget* parent)
    : QFrame(parent)
{
    setUpCard(icon, title, content);
}

// Shared by both constructors and to be run once per card: it installs the layout and creates the
// labels that the setters and refreshIcon() use without a null check.
void SettingCard::setUpCard(const QIcon& icon, const QString& title, const QString& content)
{
    glyph = icon;
    setMinimumHeight(70);
    row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(0);

    glyphLabel = new QLabel(this);
    glyphLabel->setObjectName(QStringLiteral("iconLabel"));
    glyphLabel->setFixedSize(16, 16);
    // Uses both the stored glyph and its label, so it has to come after the two are set.
    refreshIcon();

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    titleText = new BodyLabel(title, this);
    titleText->setObjectName(QStringLiteral("titleLabel"));
    contentText = new CaptionLabel(content, this);
    contentText->setObjectName(QStringLiteral("contentLabel"));
    contentText->setWordWrap(true);
    contentText->setVisible(!content.isEmpty());
    texts->addWidget(titleText);
    texts->addWidget(contentText);

    row->addWidget(glyphLabel, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addLayout(texts, 0);
    // Takes up the spare width, so widgets appended later sit at the right end; the fixed 16 px
    // after it keep them off the texts when the card is narrow.
    row->addStretch(1);
    row->addSpacing(16);
}

void SettingCard::setTitle(const QString& title)
{
    titleText->setText(title);
}

QString SettingCard::title() const
{
    return titleText->text();
}

void SettingCard::setContent(const QString& content)
{
    contentText->setText(content);
    contentText->setVisible(!content.isEmpty());
}

QString SettingCard::content() const
{
    return contentText->text();
}

void SettingCard::setIcon(FluentIcon icon)
{
    glyph = fluentIcon(icon);
    refreshIcon();
}

QIcon SettingCard::icon() const
{
    return glyph;
}

QHBoxLayout* SettingCard::hBoxLayout() const
{
    return row;
}

QLabel* SettingCard::titleLabel() const
{
    return titleText;
}

QLabel* SettingCard::contentLabel() const
{
    return contentText;
}

QLabel* SettingCard::iconLabel() const
{
    return glyphLabel;
}

// Asks for 16 by 16 logical pixels at the widget's pixel ratio: at a ratio of 2 the icon is
// rendered for 32 by 32 device pixels.
void SettingCard::refreshIcon()
{
    glyphLabel->setPixmap(glyph.pixmap(QSize(16, 16), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
}

void SettingCard::paintEvent(QPaintEvent* event)
{
    // Only a style sheet set on the card itself hands the drawing to QFrame; styleSheet() does not
    // report one inherited from a parent.
    if (!styleSheet().isEmpty()) {
        QFrame::paintEvent(event);
        return;
    }
    const FluentColors c = fluentColors();
    QPainter painter(this);
    paintRoundedPanel(&painter, rect(), 6, c.card, c.cardBorder);
}

void SettingCard::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // The glyph is a pixmap: repaint it for a new theme or enabled state.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refreshIcon();
}

SwitchSettingCard::SwitchSettingCard(FluentIcon icon, const QString& title, const QString& content, QWidget* parent)
    : SettingCard(icon, title, content, parent)
    , toggle(new SwitchButton(this))
{
    toggle->setObjectName(QStringLiteral("switchButton"));
    hBoxLayout()->addWidget(toggle, 0, Qt::AlignVCenter);
    // Forwarding the toggle's own signal covers a click and setChecked() alike, so setChecked()
    // emits nothing itself.
    connect(toggle, &QAbstractButton::toggled, this, &SwitchSettingCard::checkedChanged);
}

bool SwitchSettingCard::isChecked() const
{
    return toggle->isChecked();
}

void SwitchSettingCard::setChecked(bool checked)
{
    toggle->setChecked(checked);
}

SwitchButton* SwitchSettingCard::switchButton() const
{
    return toggle;
}

SettingCardGroup::SettingCardGroup(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    titleText = new SubtitleLabel(title, this);
    titleText->setObjectName(QStringLiteral("titleLabel"));
    titleText->setFont(fluentFont(16, QFont::DemiBold));
    outer->addWidget(titleText);
    outer->addSpacing(12);
    cardBox = new QVBoxLayout;
    cardBox->setContentsMargins(0, 0, 0, 0);
    cardBox->setSpacing(4);
    outer->addLayout(cardBox);
}

void SettingCardGroup::addSettingCard(QWidget* card)
{
    // A card that is still in the column is skipped, so adding it again does not move it to the
    // end.
    if (!card || cardBox->indexOf(card) >= 0)
        return;
    card->setParent(this);
    cardBox->addWidget(card);
    cardList.append(card);
}

void SettingCardGroup::addSettingCards(const QList<QWidget*>& cards)
{
    for (QWidget* card : cards)
        addSettingCard(card);
}

QString SettingCardGroup::title() const
{
    return titleText->text();
}

QLabel* SettingCardGroup::titleLabel() const
{
    return titleText;
}

QList<QWidget*> SettingCardGroup::cards() const
{
    QList<QWidget*> alive;
    for (const QPointer<QWidget>& card : cardList) {
        // Entries are not taken out of cardList when a card goes away: a deleted card reads as
        // null here, and one that was moved to another parent is no longer found in the layout.
        if (card && cardBox->indexOf(card) >= 0)
            alive.append(card);
    }
    return alive;
}

} // namespace FluentQt
