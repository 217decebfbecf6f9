/*
 * Gives Qt's tree, table and scroll area widgets the kit's look. The item views switch off their
 * viewport's background so that the card surface painted by paintViewSurface() shows through, and
 * take a palette of their own that is rebuilt whenever the theme manager reports a new mode or
 * accent. Their headers are swapped for a flat one that inherits the old header's settings, and
 * the tree's delegate lets the style draw an item before adding the accent mark. Where a view or
 * header has a style sheet of its own, the custom surface and header drawing step aside for it.
 */
#include "views.h"

#include "fluent_style.h"
#include "scroll_bar_style.h"
#include "theme.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>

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
    // In the light theme the share is 30 / 255, about 0.12: a channel that is 255 on the card and
    // 0 in the accent comes out as 225.
    const QColor blended = QColor::fromRgbF(base.redF() * (1 - a) + selected.redF() * a,
                                            base.greenF() * (1 - a) + selected.greenF() * a,
                                            base.blueF() * (1 - a) + selected.blueF() * a);
    // Roles set on the view no longer follow the application palette, so this has to run again
    // after a theme change. Roles not set here are still inherited, and the manager applies its
    // palette before it signals, so they are up to date by then.
    QPalette palette = view->palette();
    // The same tint in both groups keeps the selection from changing when the window loses focus;
    // the disabled group keeps its inherited colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, blended);
        palette.setColor(group, QPalette::HighlightedText, c.text);
    }
    palette.setColor(QPalette::Mid, c.divider);   // table grid lines
    palette.setColor(QPalette::Button, c.card);   // whatever the style paints beside the headers
    palette.setColor(QPalette::Window, c.card);
    view->setPalette(palette);
}

// Column and row headers drawn flat on the view's surface: secondary text, hairline dividers.
class HeaderView : public QHeaderView
{
public:
    HeaderView(Qt::Orientation orientation, QWidget* parent)
        : QHeaderView(orientation, parent)
    {
        setFont(fluentFont(13, QFont::DemiBold));
        // Lets the surface painted by the view show behind the sections.
        viewport()->setAutoFillBackground(false);
    }

    // Takes over the settings of the header it replaces.
    void copySettings(const QHeaderView* other)
    {
        // A plain QHeaderView is not clickable, while a table makes its own headers so; without
        // the copy, clicking a header would no longer select a column or row.
        setSectionsMovable(other->sectionsMovable());
        setSectionsClickable(other->sectionsClickable());
        setHighlightSections(other->highlightSections());
        setStretchLastSection(other->stretchLastSection());
        setCascadingSectionResizes(other->cascadingSectionResizes());
        setDefaultAlignment(other->defaultAlignment());
        setMinimumSectionSize(other->minimumSectionSize());
        setDefaultSectionSize(other->defaultSectionSize());
        // Asks isHidden() and not isVisible(): while the view is being constructed nothing is
        // visible yet, and the new header would end up hidden.
        setVisible(!other->isHidden());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The divider runs along the whole viewport, past the last section too. The block ends the
        // painter before the base class opens its own on the same viewport, as only one may be
        // active there.
        if (styleSheet().isEmpty()) {
            QPainter painter(viewport());
            const FluentColors c = fluentColors();
            painter.setPen(c.divider);
            if (orientation() == Qt::Horizontal)
                painter.drawLine(0, viewport()->height() - 1, viewport()->width(), viewport()->height() - 1);
            else
                painter.drawLine(viewport()->width() - 1, 0, viewport()->width() - 1, viewport()->height());
        }
        QHeaderView::paintEvent(event);
    }

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The base class draws the section when a style sheet is set, and also without a model,
        // since the code below reads the header data from it.
        if (!styleSheet().isEmpty() || !model()) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        const FluentColors c = fluentColors();
        painter->save();
        painter->setPen(c.divider);
        if (orientation() == Qt::Horizontal) {
            painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
            if (visualIndex(logicalIndex) < count() - 1 - hiddenSectionCount())
                painter->drawLine(rect.right(), rect.top() + 7, rect.right(), rect.bottom() - 7);
        } else {
            painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        }
        // An alignment given by the model for this section wins over the header's default.
        // Alignment and display text are all that is read from the model on this path.
        const QVariant alignmentData = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
        const Qt::Alignment alignment =
            alignmentData.isValid() ? Qt::Alignment(alignmentData.toInt()) : defaultAlignment();
        const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        QRect textRect = rect.adjusted(10, 0, -10, 0);
        if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex) {
            // A small chevron at the right end, pointing the sort direction.
            const QPointF centre(textRect.right() - 3, rect.center().y() + 0.5);
            // Ascending gives dy = -2: the two ends lie 2 px below the centre and the middle point
            // 2 px above, so the chevron points up. Descending mirrors it.
            const qreal dy = sortIndicatorOrder() == Qt::AscendingOrder ? -2 : 2;
            const QPointF chevron[] = {centre + QPointF(-4, -dy), centre + QPointF(0, dy), centre + QPointF(4, -dy)};
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(c.secondaryText, 1.2));
            painter->drawPolyline(chevron, 3);
            // Shortens the text area so that a long title is elided before it reaches the chevron;
            // sectionSizeFromContents() reserves the same 14 px.
            textRect.setRight(textRect.right() - 14);
        }
        painter->setFont(font());
        painter->setPen(isEnabled() ? c.secondaryText : c.disabledText);
        painter->drawText(textRect, int(alignment) | Qt::TextSingleLine,
                          fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // Only a minimum for the height of column headers; a taller size from the base class, for
        // instance with a larger font, is kept.
        if (orientation() == Qt::Horizontal)
            size.setHeight(qMax(size.height(), 34));
        if (styleSheet().isEmpty() && model()) {
            // Room for the text as paintSection draws it: 10 px on either side, 14 more beside a
            // sort chevron, so that a section sized to its contents does not elide its title.
            const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
            // A title 60 px wide asks for 80, or 94 with the chevron, which leaves paintSection()
            // exactly 60 for the text. Change these numbers together with the margins there.
            int width = fontMetrics().horizontalAdvance(text) + 20;
            if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
                width += 14;
            size.setWidth(qMax(size.width(), width));
        }
        return size;
    }
};

// The settings are copied before the caller installs the new header, because the view deletes its
// own old header when it is given another.
HeaderView* fluentHeader(QHeaderView* old, QWidget* view)
{
    auto* header = new HeaderView(old->orientation(), view);
    header->copySettings(old);
    return header;
}

// The set-up shared by the tree and the tables. Headers are left to the callers, as
// QAbstractItemView has no common way to set them.
void setUpView(QAbstractItemView* view)
{
    view->setFont(fluentFont(14));
    view->viewport()->setAutoFillBackground(false);
    view->setFrameShape(QFrame::NoFrame);
    applyFluentScrollBars(view);
    applyViewPalette(view);
    // Naming the view as the context object ends the connection when it is destroyed; the manager
    // lives until the program ends and would otherwise call the lambda with a dangling pointer.
    QObject::connect(&ThemeManager::instance(), &ThemeManager::themeChanged, view, [view] { applyViewPalette(view); });
    QObject::connect(&ThemeManager::instance(), &ThemeManager::accentColorChanged, view,
                     [view] { applyViewPalette(view); });
}

void setUpTable(QTableView* table)
{
    setUpView(table);
    table->setHorizontalHeader(fluentHeader(table->horizontalHeader(), table));
    table->setVerticalHeader(fluentHeader(table->verticalHeader(), table));
}

} // namespace

// Paints on the view itself and not on its viewport, so it must be called while the view handles
// its own paint event. False means that the view has a style sheet and nothing was painted.
// Without a border the corners are square and an invalid colour is passed for the outline.
bool paintViewSurface(QAbstractScrollArea* view, bool border, int radius)
{
    if (!view->styleSheet().isEmpty())
        return false;
    const FluentColors c = fluentColors();
    QPainter painter(view);
    paintRoundedPanel(&painter, view->rect(), border ? radius : 0, c.card, border ? c.cardBorder : QColor());
    return true;
}

TreeWidget::TreeWidget(QWidget* parent)
    : BorderedView<QTreeWidget>(parent)
{
    setUpView(this);
    setHeader(fluentHeader(header(), this));
    // A view does not take ownership of its delegate; the parent given here is what deletes it.
    setItemDelegate(new TreeItemDelegate(this));
}

TableView::TableView(QWidget* parent)
    : BorderedView<QTableView>(parent)
{
    setUpTable(this);
}

void TableView::resizeEvent(QResizeEvent* event)
{
    BorderedView<QTableView>::resizeEvent(event);
}

TableWidget::TableWidget(QWidget* parent)
    : BorderedView<QTableWidget>(parent)
{
    setUpTable(this);
}

TableWidget::TableWidget(int rows, int columns, QWidget* parent)
    : BorderedView<QTableWidget>(rows, columns, parent)
{
    setUpTable(this);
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
    // A copy, because the caller's option is const and initStyleOption() fills in the text, icon
    // and other data of the index.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    // An option may come without a widget; the application's style then draws the item.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // The accent mark at the start of a selected row.
    const bool rowStart = opt.viewItemPosition == QStyleOptionViewItem::Beginning
                          || opt.viewItemPosition == QStyleOptionViewItem::OnlyOne
                          || (opt.viewItemPosition == QStyleOptionViewItem::Invalid && index.column() == 0);
    if ((opt.state & QStyle::State_Selected) && rowStart) {
        // In a tree the mark sits at the row's left edge, in front of the indentation.
        qreal left = opt.rect.left() + 1;
        // The item's rectangle starts after the indentation, so one step is taken off per ancestor
        // and one more if root items have expanders. With an indentation of 20, a child of a root
        // item starts at 40, has depth 2 and gets its mark at 40 - 40 + 1 = 1.
        if (const auto* tree = qobject_cast<const QTreeView*>(widget)) {
            int depth = tree->rootIsDecorated() ? 1 : 0;
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                ++depth;
            // When the tree is scrolled sideways the result turns negative; the lower limit of 1
            // keeps the mark at the visible left edge.
            left = qMax<qreal>(1, opt.rect.left() - depth * tree->indentation() + 1);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fluentColors().accent);
        // 8 px less than the row, but between 4 and 16: a row of 30 gets 16, one of 20 gets 12 and
        // one of 10 gets 4.
        const qreal barHeight = qMax<qreal>(4, qMin<qreal>(16, opt.rect.height() - 8));
        painter->drawRoundedRect(QRectF(left, opt.rect.center().y() - barHeight / 2 + 0.5, 3, barHeight), 1.5, 1.5);
        painter->restore();
    }
}

QSize TreeItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Raises low rows to 30 px; rows that need more for their contents keep their height.
    size.setHeight(qMax(size.height(), 30));
    return size;
}

ScrollArea::ScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    applyFluentScrollBars(this);
}

// Can be called before or after the content is set: the flag makes viewportEvent() clear the
// background of content that arrives later. There is no call here to turn it back.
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
    // There may be no content widget yet when transparency is switched on.
    if (QWidget* content = widget())
        content->setAutoFillBackground(false);
}

} // namespace FluentQt
