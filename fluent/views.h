#pragma once

#include "fluent_global.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

namespace FluentQt {

// Paints a kit view's own surface: the card colour and, with `border`, a rounded 1 px border.
// False when the view has a style sheet of its caller (then the style paints it).
bool paintViewSurface(QAbstractScrollArea* view, bool border, int radius);

// What the kit's item views share: they sit on a card surface whose border (1 px, rounded) is
// off until asked for.
template <typename View>
class BorderedView : public View
{
public:
    using View::View;

    void setBorderVisible(bool visible)
    {
        borderVisible = visible;
        this->setFrameShape(visible ? QFrame::StyledPanel : QFrame::NoFrame);
        this->update();
    }
    bool isBorderVisible() const { return borderVisible; }
    void setBorderRadius(int newRadius)
    {
        radius = qMax(0, newRadius);
        this->update();
    }
    int borderRadius() const { return radius; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Paint && paintViewSurface(this, borderVisible, radius))
            return true;
        return View::event(event);
    }

private:
    bool borderVisible = false;
    int radius = 5;
};

class TreeWidget : public BorderedView<QTreeWidget>
{
    Q_OBJECT

public:
    explicit TreeWidget(QWidget* parent = nullptr);
};

class TableView : public BorderedView<QTableView>
{
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class TableWidget : public BorderedView<QTableWidget>
{
    Q_OBJECT

public:
    explicit TableWidget(QWidget* parent = nullptr);
    TableWidget(int rows, int columns, QWidget* parent = nullptr);
};

// Paints rows the kit's way: a soft rounded selection with an accent mark at the row's start.
// paint() fills the option through the virtual initStyleOption(), so a subclass can change what
// is drawn (for example clear the text and draw its own).
class TreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TreeItemDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;   // rows of at least 30 px

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A QScrollArea whose background can be made transparent (area, viewport and the scrolled widget),
// so the page background shows through.
class ScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ScrollArea(QWidget* parent = nullptr);

    void enableTransparentBackground();
    bool isTransparentBackground() const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void clearWidgetBackground();

    bool transparent = false;
};

} // namespace FluentQt
