/*
 * Builds the common cards, labels and tool tips, and keeps the indicator of a segmented switch
 * under its current segment. The switch lets its base class handle a show or resize first, then
 * places the indicator at once and again from the event loop.
 */
#include "fluent_ui_helpers.h"

#include "cards.h"
#include "labels.h"
#include "tool_tip.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPropertyAnimation>
#include <QRect>
#include <QTimer>
#include <QVBoxLayout>

namespace FluentUi {

FluentQt::HeaderCardWidget* makeCard(const QString& title, QWidget* content, QWidget* parent, QWidget* headerWidget,
                                     const QMargins& contentMargins)
{
    auto* card = new FluentQt::HeaderCardWidget(title, parent);
    card->setBorderRadius(8);
    if (headerWidget) {
        card->headerLayout()->addSpacing(8);
        card->headerLayout()->addWidget(headerWidget, 0, Qt::AlignVCenter);
        card->headerLayout()->addStretch(1);
    }
    card->viewLayout()->setContentsMargins(contentMargins);
    card->viewLayout()->addWidget(content, 0);
    return card;
}

FluentQt::BodyLabel* fieldLabel(const QString& text, QWidget* parent, int minimumWidth)
{
    auto* label = new FluentQt::BodyLabel(text, parent);
    label->setMinimumWidth(minimumWidth);
    return label;
}

void installFluentToolTip(QWidget* widget)
{
    if (!widget)
        return;
    auto* filter = new FluentQt::ToolTipFilter(widget, 300, FluentQt::ToolTipPosition::Bottom);
    widget->installEventFilter(filter);
}

StableSegmentedWidget::StableSegmentedWidget(QWidget* parent)
    : FluentQt::SegmentedWidget(parent)
{
}

void StableSegmentedWidget::stabilizeIndicator()
{
    // A running animation would overwrite the geometry set below with its next step, so it is
    // stopped first.
    const QList<QPropertyAnimation*> animations = findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly);
    for (QPropertyAnimation* animation : animations) {
        if (animation->propertyName() == "indicatorGeometry")
            animation->stop();
    }
    // Forces a pending layout through now; otherwise the segment could still report its old
    // position and width.
    if (layout())
        layout()->activate();
    QWidget* segment = item(currentItem());
    if (!segment)
        return;
    // Centres the 16 pixel bar: a segment at x 100 with width 60 gives 100 + 22 = 122.
    const int left = segment->x() + (segment->width() - 16) / 2;
    setIndicatorGeometry(QRect(left, height() - 3, 16, 3));
    update();
}

void StableSegmentedWidget::scheduleIndicatorStabilization()
{
    stabilizeIndicator();
    // The second pass catches layout changes still queued at the first. With `this` as context the
    // call is dropped if the widget is destroyed before it is due.
    QTimer::singleShot(0, this, [this]() { stabilizeIndicator(); });
}

void StableSegmentedWidget::resizeEvent(QResizeEvent* event)
{
    FluentQt::SegmentedWidget::resizeEvent(event);
    scheduleIndicatorStabilization();
}

void StableSegmentedWidget::showEvent(QShowEvent* event)
{
    FluentQt::SegmentedWidget::showEvent(event);
    scheduleIndicatorStabilization();
}

} // namespace FluentUi
