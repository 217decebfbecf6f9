/*
 * Shows a row of text tabs with a small bar under the current one, or a segmented variant with a
 * raised panel behind it. A click leads to setCurrentItem(), which marks the tab, moves the bar
 * and then emits the change. The animation drives the bar through the indicatorGeometry property,
 * and each step repaints the row. The segmented class changes only the answer of isSegmented(),
 * which sizing and painting ask for.
 */
#include "pivot.h"

#include "fluent_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>

namespace FluentQt {

namespace {

constexpr int indicatorWidth = 16;
constexpr int indicatorHeight = 3;

} // namespace

PivotItem::PivotItem(const QString& routeKey, const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , key(routeKey)
{
    setAttribute(Qt::WA_Hover);
    setFont(fluentFont(14));
    setObjectName(routeKey);
}

QString PivotItem::routeKey() const
{
    return key;
}

bool PivotItem::isSelected() const
{
    return selected;
}

void PivotItem::setSelected(bool isSelected)
{
    if (selected == isSelected)
        return;
    selected = isSelected;
    update();
}

QSize PivotItem::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + 24, 36);
}

void PivotItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintItemText(&painter, this, rect().adjusted(4, 0, -4, -2), selected);
}

Pivot::Pivot(QWidget* parent)
    : QWidget(parent)
    , row(new QHBoxLayout(this))
    , animation(new QPropertyAnimation(this, "indicatorGeometry", this))
{
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    animation->setObjectName(QStringLiteral("indicatorAnimation"));
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

PivotItem* Pivot::addItem(const QString& routeKey, const QString& text)
{
    // A known key only gets the new text; its tab and place stay.
    if (PivotItem* existing = item(routeKey)) {
        existing->setText(text);
        return existing;
    }
    auto* segment = new PivotItem(routeKey, text, this);
    // Asked here and not in the constructor, where the virtual call would still reach Pivot's own
    // version.
    if (isSegmented())
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    segment->setFixedHeight(isSegmented() ? 32 : 36);
    row->addWidget(segment);
    items.append(segment);
    connect(segment, &QAbstractButton::clicked, this, [this, routeKey] { setCurrentItem(routeKey); });
    // The first tab becomes current by itself, so currentItemChanged() can be emitted during
    // addItem().
    if (current.isEmpty())
        setCurrentItem(routeKey);
    updateGeometry();
    return segment;
}

void Pivot::setCurrentItem(const QString& routeKey)
{
    // Unknown keys and the current one are ignored without a signal.
    if (!item(routeKey) || routeKey == current)
        return;
    current = routeKey;
    for (PivotItem* segment : items)
        segment->setSelected(segment->routeKey() == current);
    // A hidden row places the bar at once, as nobody would see it slide.
    moveIndicator(isVisible());
    update();
    emit currentItemChanged(current);
}

QString Pivot::currentItem() const
{
    return current;
}

PivotItem* Pivot::item(const QString& routeKey) const
{
    for (PivotItem* segment : items) {
        if (segment->routeKey() == routeKey)
            return segment;
    }
    return nullptr;
}

QStringList Pivot::itemKeys() const
{
    QStringList keys;
    for (PivotItem* segment : items)
        keys.append(segment->routeKey());
    return keys;
}

QRectF Pivot::indicatorGeometry() const
{
    return indicator;
}

void Pivot::setIndicatorGeometry(const QRectF& rect)
{
    indicator = rect;
    update();
}

QRectF Pivot::indicatorTarget() const
{
    const PivotItem* segment = item(current);
    if (!segment)
        return QRectF();
    const QRect geometry = segment->geometry();
    // For a tab at x 50 with width 80 the bar starts at 50 + (80 - 16) / 2 = 82; in a row 36 high
    // its top is at 33.
    return QRectF(geometry.x() + (geometry.width() - indicatorWidth) / 2, height() - indicatorHeight,
                  indicatorWidth, indicatorHeight);
}

QSize Pivot::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (isSegmented())
        hint.setHeight(qMax(hint.height(), 32));
    return hint;
}

void Pivot::moveIndicator(bool animated)
{
    animation->stop();
    // Carries out pending layout work first; a tab just added would otherwise still have its old
    // geometry.
    if (layout())
        layout()->activate();
    const QRectF target = indicatorTarget();
    // A bar that was never placed jumps to its tab instead of growing out of the corner.
    if (!animated || indicator.isNull()) {
        setIndicatorGeometry(target);
        return;
    }
    // Starts from where the bar is now, so a click during a running animation continues without a
    // jump.
    animation->setStartValue(indicator);
    animation->setEndValue(target);
    animation->start();
}

void Pivot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    moveIndicator(false);
}

void Pivot::resizeEvent(QResizeEvent* event)
{
    // The tabs have moved, so the bar follows at once, and a running animation to the old target
    // ends.
    QWidget::resizeEvent(event);
    moveIndicator(false);
}

bool Pivot::isSegmented() const
{
    return false;
}

// The row paints before its child tabs, which puts the panels and the bar beneath their text.
void Pivot::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isSegmented()) {
        paintRoundedPanel(&painter, rect(), 6, c.subtleSelected, c.controlBorder);
        if (const PivotItem* segment = item(current)) {
            const QRectF raised = QRectF(segment->geometry()).adjusted(2, 2, -2, -2);
            paintRoundedPanel(&painter, raised, 4, c.control, c.controlBorder);
        }
    }
    // Empty while no tab is current.
    if (!indicator.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? c.accent : c.disabledText);
        painter.drawRoundedRect(indicator, 1.5, 1.5);
    }
}

SegmentedWidget::SegmentedWidget(QWidget* parent)
    : Pivot(parent)
{
}

bool SegmentedWidget::isSegmented() const
{
    return true;
}

} // namespace FluentQt
