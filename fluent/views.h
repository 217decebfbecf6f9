#pragma once

#include "fluent_global.h"

#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>

namespace FluentQt {

// Item views on a card surface; the border (1 px, rounded) is off until asked for.
class TreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TreeWidget(QWidget* parent = nullptr);

    void setBorderVisible(bool visible);
    bool isBorderVisible() const;
    void setBorderRadius(int radius);
    int borderRadius() const;

protected:
    bool event(QEvent* event) override;

private:
    bool borderVisible = false;
    int radius = 5;
};

class TableView : public QTableView
{
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);

    void setBorderVisible(bool visible);
    bool isBorderVisible() const;
    void setBorderRadius(int radius);
    int borderRadius() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool borderVisible = false;
    int radius = 5;
};

class TableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit TableWidget(QWidget* parent = nullptr);
    TableWidget(int rows, int columns, QWidget* parent = nullptr);

    void setBorderVisible(bool visible);
    bool isBorderVisible() const;
    void setBorderRadius(int radius);
    int borderRadius() const;

protected:
    bool event(QEvent* event) override;

private:
    bool borderVisible = false;
    int radius = 5;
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
