/*
 * Builds the window's title strip and its navigation column. The panel keeps three sections, each
 * with a list and a layout that hold the entries in the same order, plus a map from route key to
 * entry. The tree is stored flat: an entry knows its parent's key, its depth and its number of
 * descendants, and its descendants follow it directly in the list. A click only emits
 * itemClicked(); the selection moves when setCurrentItem() is called.
 */
#include "fluent_window.h"

#include "fluent_style.h"
#include "scroll_bar_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace FluentQt {

namespace {

constexpr int titleBarHeight = 48;
constexpr int itemHeight = 36;
constexpr int panelWidth = 248;
constexpr int childIndent = 22;

} // namespace

TitleBar::TitleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(titleBarHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    glyph = new QLabel(this);
    glyph->setObjectName(QStringLiteral("titleBarIcon"));
    glyph->setFixedSize(18, 18);
    title = new QLabel(this);
    title->setObjectName(QStringLiteral("titleBarTitle"));
    title->setFont(fluentFont(12));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

QLabel* TitleBar::iconLabel() const
{
    return glyph;
}

QLabel* TitleBar::titleLabel() const
{
    return title;
}

void TitleBar::setTitle(const QString& text)
{
    title->setText(text);
}

void TitleBar::setIcon(const QIcon& icon)
{
    glyph->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(18, 18), devicePixelRatioF()));
    // A hidden glyph takes no room in the row, so the title moves to the left edge.
    glyph->setVisible(!icon.isNull());
}

void TitleBar::paintEvent(QPaintEvent*)
{
    // Transparent: the window paints the strip.
}

NavigationItem::NavigationItem(const QIcon& icon, const QString& text, const QString& routeKey,
                               NavigationItemPosition position, const QString& parentRouteKey, QWidget* parent)
    : QAbstractButton(parent)
    , key(routeKey)
    , parentKey(parentRouteKey)
    , section(position)
{
    setIcon(icon);
    setText(text);
    setIconSize(QSize(16, 16));
    setFont(fluentFont(14));
    setAttribute(Qt::WA_Hover);
    setFixedHeight(itemHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(routeKey);
    // The full text stays readable here when paintEvent() elides it.
    setToolTip(text);
}

QString NavigationItem::routeKey() const
{
    return key;
}

QString NavigationItem::parentRouteKey() const
{
    return parentKey;
}

NavigationItemPosition NavigationItem::position() const
{
    return section;
}

// Set by the panel when it adds an entry and recomputed after a removal; the entry does not work
// it out itself.
int NavigationItem::depth() const
{
    return level;
}

bool NavigationItem::isSelected() const
{
    return selected;
}

void NavigationItem::setSelected(bool isSelected)
{
    if (selected == isSelected)
        return;
    selected = isSelected;
    update();
}

QSize NavigationItem::sizeHint() const
{
    return QSize(panelWidth - 12, itemHeight);
}

void NavigationItem::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(4, 2, -4, -2);
    QColor fill;
    // Pressed wins over the rest, and hover wins over selected. With none of these the fill stays
    // invalid and no background is drawn.
    if (isDown())
        fill = c.subtlePressed;
    else if (selected || underMouse())
        fill = selected && underMouse() ? c.subtleHover : selected ? c.subtleSelected : c.subtleHover;
    if (fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area, 5, 5);
    }
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.accent);
        // Centred on the entry: at height 36 the bar runs from 10 to 26.
        painter.drawRoundedRect(QRectF(area.left(), area.center().y() - 8, 3, 16), 1.5, 1.5);
    }
    // Each level moves icon and text by 22: 12 at the top, 34 for a child, 56 for a grandchild.
    const int indent = 12 + level * childIndent;
    const QRect iconRect(int(area.left()) + indent, (height() - 16) / 2, 16, 16);
    icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // QRect::right() is the last pixel inside: at level 0 the icon covers 16 to 31 and the text
    // starts at 45.
    const int textLeft = iconRect.right() + 14;
    painter.setPen(isEnabled() ? c.text : c.disabledText);
    QFont shown = font();
    if (selected)
        shown.setWeight(QFont::DemiBold);
    painter.setFont(shown);
    const QRect textRect(textLeft, 0, qMax(0, int(area.right()) - textLeft - 8), height());
    // Measured with the font actually drawn, since the semibold text of a selected entry is wider
    // than the normal one.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(shown).elidedText(text(), Qt::ElideRight, textRect.width()));
}

NavigationPanel::NavigationPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationInterface"));
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 8);
    column->setSpacing(4);

    topBox = new QVBoxLayout;
    topBox->setContentsMargins(0, 0, 0, 0);
    topBox->setSpacing(2);

    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("navigationScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    applyFluentScrollBars(scroll);
    auto* scrollContent = new QWidget;
    scrollContent->setObjectName(QStringLiteral("navigationScrollWidget"));
    scrollBox = new QVBoxLayout(scrollContent);
    scrollBox->setContentsMargins(0, 0, 0, 0);
    scrollBox->setSpacing(2);
    // The stretch stays last and pushes the entries to the top. Entries are inserted at an index
    // no larger than their number, so they land before it.
    scrollBox->addStretch(1);
    scroll->setWidget(scrollContent);
    // Has to follow setWidget(), which turns the background filling on.
    scrollContent->setAutoFillBackground(false);

    bottomBox = new QVBoxLayout;
    bottomBox->setContentsMargins(0, 0, 0, 0);
    bottomBox->setSpacing(2);

    column->addLayout(topBox);
    column->addWidget(scroll, 1);
    column->addLayout(bottomBox);
}

void NavigationPanel::setAcrylicEnabled(bool enabled)
{
    acrylic = enabled;
}

bool NavigationPanel::isAcrylicEnabled() const
{
    return acrylic;
}

// Returns the list itself, so callers change the section in place. Scroll leaves the switch and is
// served by the last line.
QList<NavigationItem*>& NavigationPanel::section(NavigationItemPosition position)
{
    switch (position) {
    case NavigationItemPosition::Top:
        return topItems;
    case NavigationItemPosition::Bottom:
        return bottomItems;
    case NavigationItemPosition::Scroll:
        break;
    }
    return scrollItems;
}

const QList<NavigationItem*>& NavigationPanel::section(NavigationItemPosition position) const
{
    // Safe to cast, as the other overload only picks a member and changes nothing.
    return const_cast<NavigationPanel*>(this)->section(position);
}

// Must pair with section(): an index in that list is used as the index in this layout.
QVBoxLayout* NavigationPanel::sectionLayout(NavigationItemPosition position) const
{
    switch (position) {
    case NavigationItemPosition::Top:
        return topBox;
    case NavigationItemPosition::Bottom:
        return bottomBox;
    case NavigationItemPosition::Scroll:
        break;
    }
    return scrollBox;
}

// Adds the change to the named entry and to each one above it. A new grandchild thus raises the
// count of both its parent and its grandparent. An empty key changes nothing.
void NavigationPanel::countDescendant(const QString& parentKey, int change)
{
    // Parent keys always name an existing entry, so the chain ends at a top entry.
    QString key = parentKey;
    // The limit ends the walk even if the keys formed a loop.
    for (int guard = 0; !key.isEmpty() && guard < 1000; ++guard) {
        NavigationItem* parent = itemsByKey.value(key);
        if (!parent)
            break;
        parent->descendants += change;
        key = parent->parentKey;
    }
}

NavigationItem* NavigationPanel::addItem(const QString& routeKey, const QIcon& icon, const QString& text,
                                         NavigationItemPosition position, const QString& parentRouteKey)
{
    // An empty or already used key is refused before anything is created; so is an unknown parent
    // below.
    if (routeKey.isEmpty() || widget(routeKey))
        return nullptr;
    NavigationItem* parentItem = nullptr;
    if (!parentRouteKey.isEmpty()) {
        parentItem = widget(parentRouteKey);
        if (!parentItem)
            return nullptr;
        // A child lives in its parent's section.
        position = parentItem->position();
    }
    QList<NavigationItem*>& items = section(position);
    int index = int(items.size());
    // With A, A1, A2, B in the list and two descendants counted for A, a new child of A gets index
    // 0 + 1 + 2 = 3, just before B.
    if (parentItem) {
        // Right after the parent's last descendant: its descendants follow it without a gap.
        index = int(items.indexOf(parentItem)) + 1 + parentItem->descendants;
    }
    auto* item = new NavigationItem(icon, text, routeKey, position, parentRouteKey, this);
    item->level = parentItem ? parentItem->depth() + 1 : 0;
    items.insert(index, item);
    itemsByKey.insert(routeKey, item);
    // Comes after the index was computed; counting the new entry earlier would put it one place
    // too far down.
    countDescendant(parentRouteKey, 1);
    sectionLayout(position)->insertWidget(index, item);
    connect(item, &QAbstractButton::clicked, this, [this, routeKey] { emit itemClicked(routeKey); });
    item->setSelected(routeKey == current);
    return item;
}

// Removes one entry and keeps its children. If P holds X and X holds Y and Z, removing X takes P's
// count from 3 to 2 and makes Y and Z children of P. The list order needs no change, as Y and Z
// already lie in P's block.
bool NavigationPanel::removeItem(const QString& routeKey)
{
    NavigationItem* item = widget(routeKey);
    if (!item)
        return false;
    // Its children move up to its own parent, which keeps them as descendants: only the entry
    // itself leaves its ancestors.
    countDescendant(item->parentKey, -1);
    QList<NavigationItem*>& items = section(item->position());
    // Children share their parent's section, so searching this one list finds them all.
    for (NavigationItem* other : items) {
        if (other->parentKey == routeKey)
            other->parentKey = item->parentKey;
    }
    items.removeAll(item);
    itemsByKey.remove(routeKey);
    sectionLayout(item->position())->removeWidget(item);
    // No other entry takes over; currentItem() stays empty until the next setCurrentItem().
    if (current == routeKey)
        current.clear();
    // Later: the entry may be the sender of the signal that led here.
    item->hide();
    item->deleteLater();
    // Recompute depths from the parent chain.
    for (NavigationItem* other : items) {
        int depth = 0;
        QString key = other->parentKey;
        // Counts the steps up to a top entry. This needs the children to have their new parent key
        // already, since the removed key is no longer in the map.
        while (!key.isEmpty() && depth < 1000) {
            ++depth;
            const NavigationItem* parent = widget(key);
            key = parent ? parent->parentKey : QString();
        }
        other->level = depth;
        other->update();
    }
    return true;
}

// An empty or unknown key clears the selection. No signal is sent from here.
void NavigationPanel::setCurrentItem(const QString& routeKey)
{
    // Only the current entry is ever selected.
    if (NavigationItem* previous = widget(current))
        previous->setSelected(false);
    NavigationItem* item = widget(routeKey);
    current = item ? routeKey : QString();
    if (item) {
        item->setSelected(true);
        if (item->position() == NavigationItemPosition::Scroll)
            scroll->ensureWidgetVisible(item, 0, 0);
    }
}

QString NavigationPanel::currentItem() const
{
    return current;
}

NavigationItem* NavigationPanel::widget(const QString& routeKey) const
{
    // Gives null for an empty or unknown key, which the callers use as their test for a missing
    // entry.
    return routeKey.isEmpty() ? nullptr : itemsByKey.value(routeKey);
}

// Keys come in display order, each parent before its descendants.
QStringList NavigationPanel::routeKeys(NavigationItemPosition position) const
{
    QStringList keys;
    for (const NavigationItem* item : section(position))
        keys.append(item->routeKey());
    return keys;
}

QSize NavigationPanel::sizeHint() const
{
    return QSize(panelWidth, 400);
}

void NavigationPanel::paintEvent(QPaintEvent*)
{
    // Transparent: the window paints the column.
}

} // namespace FluentQt
