/*
 * Shows a path of names as one row of child buttons, with chevrons the bar paints between them.
 * setItems rebuilds the buttons, then layoutItems decides which names fit, places them and records
 * the chevron rectangles that paintEvent draws. The path and button lists share their indexes, so
 * a hidden button keeps its place and a click reports the position in the full path. New items,
 * new spacing and a resize all go through layoutItems, the one place that fills the chevron list.
 */
#include "breadcrumb_bar.h"

#include "fluent_style.h"

#include <QAbstractButton>
#include <QPainter>

namespace FluentQt {

namespace {

constexpr int barHeight = 28;

// A name in the path: plain text, secondary until hovered; the last one is strong.
class BreadcrumbButton : public QAbstractButton
{
public:
    // The tool tip carries the full name because layoutItems may give the last button less width
    // than its text.
    BreadcrumbButton(const QString& text, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setToolTip(text);
        setAttribute(Qt::WA_Hover);
        setFont(fluentFont(14));
        setCursor(Qt::PointingHandCursor);
    }

    // The bolder font changes sizeHint, so this has to run before layoutItems measures the button,
    // as it does in setItems.
    void setLast(bool isLast)
    {
        last = isLast;
        setFont(fluentFont(14, last ? QFont::DemiBold : QFont::Normal));
        update();
    }

    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(text()) + 4, barHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintItemText(&painter, this, rect(), last);
    }

private:
    bool last = false;
};

} // namespace

BreadcrumbBar::BreadcrumbBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(fluentFont(14));
}

void BreadcrumbBar::setItems(const QList<BreadcrumbItem>& items)
{
    for (const QPointer<QAbstractButton>& button : std::as_const(buttons)) {
        if (button) {
            button->hide();
            // The old button lives on until the event loop deletes it; cut off here, it can't
            // report an index of the replaced path.
            button->disconnect(this);
            button->deleteLater();
        }
    }
    buttons.clear();
    if (ellipsis) {
        ellipsis->hide();
        ellipsis->deleteLater();
        ellipsis = nullptr;
    }
    path = items;
    for (int index = 0; index < path.size(); ++index) {
        auto* button = new BreadcrumbButton(path.at(index).text, this);
        button->setObjectName(QStringLiteral("breadcrumbItem_%1").arg(index));
        button->setLast(index == path.size() - 1);
        // Key and index are captured by value, so a click reports the entry this button was built
        // for.
        const QString routeKey = path.at(index).routeKey;
        connect(button, &QAbstractButton::clicked, this, [this, routeKey, index] { emit itemClicked(routeKey, index); });
        buttons.append(button);
    }
    if (!path.isEmpty()) {
        // Shown in place of the names that do not fit; a click goes to the last hidden name.
        auto* more = new BreadcrumbButton(QStringLiteral("…"), this);
        more->setObjectName(QStringLiteral("breadcrumbEllipsis"));
        more->hide();
        connect(more, &QAbstractButton::clicked, this, [this] {
            // Searches from the back, so with A and B hidden in A, B, C, D the click reports B
            // with index 1. isHidden tells the button's own state, whether or not the bar itself
            // is on screen.
            for (int index = int(buttons.size()) - 1; index >= 0; --index) {
                if (buttons.at(index) && buttons.at(index)->isHidden()) {
                    emit itemClicked(path.at(index).routeKey, index);
                    return;
                }
            }
        });
        ellipsis = more;
    }
    layoutItems();
    updateGeometry();
}

QList<BreadcrumbItem> BreadcrumbBar::items() const
{
    return path;
}

int BreadcrumbBar::count() const
{
    return int(path.size());
}

// The result may be a button hidden behind the "…", and it is good only until the next setItems.
QAbstractButton* BreadcrumbBar::itemButton(int index) const
{
    if (index < 0 || index >= buttons.size())
        return nullptr;
    return buttons.at(index);
}

void BreadcrumbBar::setSpacing(int spacing)
{
    gap = qMax(0, spacing);
    layoutItems();
    updateGeometry();
}

int BreadcrumbBar::spacing() const
{
    return gap;
}

int BreadcrumbBar::chevronWidth() const
{
    return 8;
}

// Room for the full path without the "…": three names of 50 px at gap 8 need 150 + 2 * (8 + 16) =
// 198.
QSize BreadcrumbBar::sizeHint() const
{
    int width = 0;
    for (const QPointer<QAbstractButton>& button : buttons) {
        if (button)
            width += button->sizeHint().width();
    }
    if (buttons.size() > 1)
        width += int(buttons.size() - 1) * (chevronWidth() + 2 * gap);
    return QSize(width, barHeight);
}

// A minimum width of 0 lets a parent layout squeeze the bar, which then drops leading names.
QSize BreadcrumbBar::minimumSizeHint() const
{
    return QSize(0, barHeight);
}

void BreadcrumbBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}

void BreadcrumbBar::layoutItems()
{
    chevrons.clear();
    const int count = int(buttons.size());
    if (count == 0) {
        update();
        return;
    }
    const int step = chevronWidth() + 2 * gap;
    // Hide names from the front until the rest (with "…" in front) fits; the last name always shows.
    int first = 0;
    auto widthFrom = [&](int start) {
        int total = 0;
        for (int index = start; index < count; ++index)
            total += buttons.at(index) ? buttons.at(index)->sizeHint().width() : 0;
        total += (count - start - 1) * step;
        if (start > 0 && ellipsis)
            total += ellipsis->sizeHint().width() + step;
        return total;
    };
    // With four names of 60, a step of 24 and an "…" of 18, the widths are 312, 270 and 186 from
    // index 0, 1 and 2; a bar of 200 px therefore starts at 2. Stopping at count - 1 keeps the
    // last name even if it does not fit.
    while (first < count - 1 && widthFrom(first) > width())
        ++first;

    int x = 0;
    const int y = (height() - barHeight) / 2;
    // Puts a button at x and moves x on. The last one gets no chevron and is narrowed to the space
    // left: at x = 42 in a bar of 100, a hint of 80 becomes 58, and never less than 0.
    auto place = [&](QAbstractButton* button, bool lastOne) {
        int w = button->sizeHint().width();
        if (lastOne)
            w = qMax(0, qMin(w, width() - x));
        button->setGeometry(x, y, w, barHeight);
        button->show();
        x += w;
        if (!lastOne) {
            chevrons.append(QRect(x + gap, y, chevronWidth(), barHeight));
            x += step;
        }
    };
    if (ellipsis) {
        if (first > 0)
            place(ellipsis, false);
        else
            ellipsis->hide();
    }
    for (int index = 0; index < count; ++index) {
        QAbstractButton* button = buttons.at(index);
        if (!button)
            continue;
        if (index < first) {
            button->hide();
            continue;
        }
        place(button, index == count - 1);
    }
    // The chevrons belong to the bar's own painting, so their new positions need a repaint.
    update();
}

void BreadcrumbBar::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.secondaryText, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QRect& area : std::as_const(chevrons)) {
        const QPointF centre = QRectF(area).center();
        const QPointF chevron[] = {centre + QPointF(-1.5, -4), centre + QPointF(2.5, 0), centre + QPointF(-1.5, 4)};
        painter.drawPolyline(chevron, 3);
    }
}

} // namespace FluentQt
