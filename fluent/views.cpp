#include "views.h"

#include "fluent_style.h"
#include "theme.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>

namespace FluentQt {

namespace {

// Selection in the views is a soft tint with ordinary text; the delegate adds the accent mark.
void applyViewPalette(QAbstractItemView* view)
{
    const FluentColors c = fluentColors();
    const QColor base = c.card;
    QColor selected = c.accent;
    selected.setAlpha(isDarkTheme() ? 56 : 30);
    // Blend onto the card colour so the tint is opaque (alternating rows must not show through).
    const qreal a = selected.alphaF();
    const QColor blended = QColor::fromRgbF(base.redF() * (1 - a) + selected.redF() * a,
                                            base.greenF() * (1 - a) + selected.greenF() * a,
                                            base.blueF() * (1 - a) + selected.blueF() * a);
    QPalette palette = view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, blended);
        palette.setColor(group, QPalette::HighlightedText, c.text);
    }
    view->setPalette(palette);
}

void setUpView(QAbstractItemView* view)
{
    view->setFont(fluentFont(14));
    view->viewport()->setAutoFillBackground(false);
    view->setFrameShape(QFrame::NoFrame);
    applyViewPalette(view);
    QObject::connect(&ThemeManager::instance(), &ThemeManager::themeChanged, view, [view] { applyViewPalette(view); });
    QObject::connect(&ThemeManager::instance(), &ThemeManager::accentColorChanged, view,
                     [view] { applyViewPalette(view); });
}

void setBorder(QFrame* view, bool visible)
{
    view->setFrameShape(visible ? QFrame::StyledPanel : QFrame::NoFrame);
    view->update();
}

// The view's own surface: the card colour and, when asked, a rounded 1 px border.
bool paintViewSurface(QAbstractScrollArea* view, bool border, int radius)
{
    if (!view->styleSheet().isEmpty())
        return false;
    const FluentColors c = fluentColors();
    QPainter painter(view);
    paintRoundedPanel(&painter, view->rect(), border ? radius : 0, c.card, border ? c.cardBorder : QColor());
    return true;
}

} // namespace

TreeWidget::TreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setUpView(this);
    setItemDelegate(new TreeItemDelegate(this));
}

void TreeWidget::setBorderVisible(bool visible)
{
    borderVisible = visible;
    setBorder(this, visible);
}

bool TreeWidget::isBorderVisible() const
{
    return borderVisible;
}

void TreeWidget::setBorderRadius(int newRadius)
{
    radius = qMax(0, newRadius);
    update();
}

int TreeWidget::borderRadius() const
{
    return radius;
}

bool TreeWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && paintViewSurface(this, borderVisible, radius))
        return true;
    return QTreeWidget::event(event);
}

TableView::TableView(QWidget* parent)
    : QTableView(parent)
{
    setUpView(this);
}

void TableView::setBorderVisible(bool visible)
{
    borderVisible = visible;
    setBorder(this, visible);
}

bool TableView::isBorderVisible() const
{
    return borderVisible;
}

void TableView::setBorderRadius(int newRadius)
{
    radius = qMax(0, newRadius);
    update();
}

int TableView::borderRadius() const
{
    return radius;
}

bool TableView::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && paintViewSurface(this, borderVisible, radius))
        return true;
    return QTableView::event(event);
}

void TableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
}

TableWidget::TableWidget(QWidget* parent)
    : QTableWidget(parent)
{
    setUpView(this);
}

TableWidget::TableWidget(int rows, int columns, QWidget* parent)
    : QTableWidget(rows, columns, parent)
{
    setUpView(this);
}

void TableWidget::setBorderVisible(bool visible)
{
    borderVisible = visible;
    setBorder(this, visible);
}

bool TableWidget::isBorderVisible() const
{
    return borderVisible;
}

void TableWidget::setBorderRadius(int newRadius)
{
    radius = qMax(0, newRadius);
    update();
}

int TableWidget::borderRadius() const
{
    return radius;
}

bool TableWidget::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && paintViewSurface(this, borderVisible, radius))
        return true;
    return QTableWidget::event(event);
}

TreeItemDelegate::TreeItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void TreeItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
}

void TreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The accent mark at the start of a selected row.
    const bool rowStart = opt.viewItemPosition == QStyleOptionViewItem::Beginning
                          || opt.viewItemPosition == QStyleOptionViewItem::OnlyOne
                          || (opt.viewItemPosition == QStyleOptionViewItem::Invalid && index.column() == 0);
    if ((opt.state & QStyle::State_Selected) && rowStart) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fluentColors().accent);
        const qreal barHeight = qMin<qreal>(16, opt.rect.height() - 8);
        painter->drawRoundedRect(QRectF(opt.rect.left() + 1, opt.rect.center().y() - barHeight / 2 + 0.5, 3, barHeight),
                                 1.5, 1.5);
        painter->restore();
    }
}

ScrollArea::ScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void ScrollArea::enableTransparentBackground()
{
    transparent = true;
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    clearWidgetBackground();
    update();
}

bool ScrollArea::isTransparentBackground() const
{
    return transparent;
}

bool ScrollArea::viewportEvent(QEvent* event)
{
    // QScrollArea::setWidget() switches the widget's background on; switch it off again.
    if (transparent && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished))
        clearWidgetBackground();
    return QScrollArea::viewportEvent(event);
}

void ScrollArea::clearWidgetBackground()
{
    if (QWidget* content = widget())
        content->setAutoFillBackground(false);
}

} // namespace FluentQt
