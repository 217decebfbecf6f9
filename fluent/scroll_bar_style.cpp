/*
 * Replaces the look and geometry of scroll bars with a thin pill that thickens under the mouse,
 * and leaves other controls to the Fusion style. One shared style object serves the bars it is
 * applied to. Qt asks it for sub-control rectangles when handling the mouse, and the drawing code
 * takes the handle from the same function, so what is painted and what can be grabbed stay in
 * step.
 */
#include "scroll_bar_style.h"

#include "fluent_style.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace FluentQt {

namespace {

constexpr int barExtent = 12;
constexpr int minimumHandle = 28;

} // namespace

ScrollBarStyle::ScrollBarStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

ScrollBarStyle* ScrollBarStyle::instance()
{
    // The application owns the style and deletes it on exit. The QPointer then turns null, so a
    // later application object in the same process gets a new style instead of a dangling pointer.
    static QPointer<ScrollBarStyle> style;
    if (!style) {
        style = new ScrollBarStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ScrollBarExtent)
        return barExtent;
    if (metric == PM_ScrollBarSliderMin)
        return minimumHandle;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int ScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* returnData) const
{
    // A click in the track jumps there, as the handle is too thin to aim at comfortably.
    if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
        return true;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                     const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect area = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? area.width() : area.height();
    // Widened first, since maximum minus minimum can exceed int.
    const qint64 range = qint64(bar->maximum) - bar->minimum;
    int handle = length;
    if (range > 0) {
        // The handle takes the page's share of the content: length 300, page 100 and range 900
        // give 30.
        handle = int(qint64(length) * bar->pageStep / (range + bar->pageStep));
        // A handle that would be shorter is raised to 28. The inner qMin keeps the lower bound
        // from exceeding the upper one on a track shorter than that.
        handle = qBound(qMin(minimumHandle, length), handle, length);
    }
    // The handle travels over the track minus its own length, so it touches the end exactly at the
    // maximum. Without a range it fills the track, and both page areas are empty.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle,
                                              bar->upsideDown);
    auto span = [&](int from, int size) {
        return horizontal ? QRect(area.left() + from, area.top(), size, area.height())
                          : QRect(area.left(), area.top() + from, area.width(), size);
    };
    switch (subControl) {
    case SC_ScrollBarSlider:
        return span(start, handle);
    case SC_ScrollBarSubPage:
        return span(0, start);
    case SC_ScrollBarAddPage:
        return span(start + handle, length - start - handle);
    case SC_ScrollBarGroove:
        return area;
    case SC_ScrollBarAddLine:
    case SC_ScrollBarSubLine:
    case SC_ScrollBarFirst:
    case SC_ScrollBarLast:
        // Empty rectangles remove the arrow buttons, which lets the groove use the full length.
        return QRect();
    default:
        break;
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const FluentColors c = fluentColors();
    const bool hovered = bar->state & State_MouseOver;
    // Sunken is also set while the track is pressed, so the active sub-control must be the slider
    // as well.
    const bool pressed = (bar->state & State_Sunken) && (bar->activeSubControls & SC_ScrollBarSlider);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (hovered || pressed) {
        painter->setBrush(c.subtleHover);
        // The track shows only on hover or press; the inset of 2 leaves 8 px of the 12 px bar.
        const QRectF track = QRectF(bar->rect).adjusted(2, 2, -2, -2);
        const qreal r = qMin(track.width(), track.height()) / 2;
        painter->drawRoundedRect(track, r, r);
    }
    if (bar->maximum > bar->minimum) {
        const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        // Only the painted pill changes thickness. The handle rectangle keeps the bar's full
        // width, so the grab area stays the same.
        const qreal thickness = hovered || pressed ? 6 : 3;
        QRectF pill;
        if (bar->orientation == Qt::Horizontal)
            pill = QRectF(handle.left() + 3, handle.center().y() - thickness / 2 + 0.5, qMax(0, handle.width() - 6), thickness);
        else
            pill = QRectF(handle.center().x() - thickness / 2 + 0.5, handle.top() + 3, thickness, qMax(0, handle.height() - 6));
        QColor fill = c.secondaryText;
        fill.setAlpha(pressed ? 220 : hovered ? 180 : 140);
        painter->setBrush(fill);
        painter->drawRoundedRect(pill, thickness / 2, thickness / 2);
    }
    painter->restore();
}

void applyFluentScrollBars(QAbstractScrollArea* area)
{
    // Widget styles need a QApplication; with a core-only application, or none, nothing is
    // changed.
    if (!area || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    ScrollBarStyle* style = ScrollBarStyle::instance();
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        // setStyle() does not take ownership, which is why one instance can be shared by many
        // bars.
        bar->setStyle(style);
        // Makes Qt repaint the bar when the mouse enters or leaves; the hover look depends on it.
        bar->setAttribute(Qt::WA_Hover);
        bar->setAutoFillBackground(false);
    }
}

} // namespace FluentQt
