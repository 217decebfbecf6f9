#pragma once

#include "fluent_global.h"

#include <QPushButton>
#include <QRectF>
#include <QStringList>

class QHBoxLayout;
class QPropertyAnimation;

namespace FluentQt {

// One segment of a Pivot: a direct child of the pivot, in the pivot's own layout.
class PivotItem : public QPushButton
{
    Q_OBJECT

public:
    PivotItem(const QString& routeKey, const QString& text, QWidget* parent = nullptr);

    QString routeKey() const;
    bool isSelected() const;
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key;
    bool selected = false;
};

// A row of text segments, one of them current, with a short accent bar (the indicator) under the
// current one. The indicator moves through the "indicatorGeometry" property, animated by a
// QPropertyAnimation that is a direct child of the pivot ("indicatorAnimation").
class Pivot : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QRectF indicatorGeometry READ indicatorGeometry WRITE setIndicatorGeometry)

public:
    explicit Pivot(QWidget* parent = nullptr);

    // Adds a segment; the first one becomes current. An existing key keeps its segment and
    // takes the new text.
    PivotItem* addItem(const QString& routeKey, const QString& text);
    void setCurrentItem(const QString& routeKey);   // unknown key ignored
    QString currentItem() const;                     // empty when there is none
    PivotItem* item(const QString& routeKey) const;  // null when unknown
    QStringList itemKeys() const;

    QRectF indicatorGeometry() const;
    void setIndicatorGeometry(const QRectF& rect);
    // Where the indicator belongs for the current segment (centred, 16 x 3 at the bottom).
    QRectF indicatorTarget() const;

    QSize sizeHint() const override;

signals:
    void currentItemChanged(const QString& routeKey);   // on a click or setCurrentItem, only on a change

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual bool isSegmented() const;

private:
    void moveIndicator(bool animated);

    QHBoxLayout* row = nullptr;
    QList<PivotItem*> items;
    QString current;
    QRectF indicator;
    QPropertyAnimation* animation = nullptr;
};

// The same switch drawn as a segmented control (a rounded strip, the current segment raised).
class SegmentedWidget : public Pivot
{
    Q_OBJECT

public:
    explicit SegmentedWidget(QWidget* parent = nullptr);

protected:
    bool isSegmented() const override;
};

} // namespace FluentQt
