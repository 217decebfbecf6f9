#pragma once

#include "fluent_global.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace FluentQt {

struct BreadcrumbItem
{
    QString routeKey;
    QString text;
};

// A path of clickable names separated by chevrons; the last one is where the user is. When the
// path is wider than the bar, the leading names give way to "…".
class BreadcrumbBar : public QWidget
{
    Q_OBJECT

public:
    explicit BreadcrumbBar(QWidget* parent = nullptr);

    // Replaces the whole path. Safe to call from inside itemClicked: old buttons go by deleteLater.
    void setItems(const QList<BreadcrumbItem>& items);
    QList<BreadcrumbItem> items() const;
    int count() const;
    QAbstractButton* itemButton(int index) const;   // null when out of range

    void setSpacing(int spacing);
    int spacing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void itemClicked(const QString& routeKey, int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutItems();
    int chevronWidth() const;

    QList<BreadcrumbItem> path;
    QList<QPointer<QAbstractButton>> buttons;
    QPointer<QAbstractButton> ellipsis;
    QList<QRect> chevrons;
    int gap = 8;
};

} // namespace FluentQt
