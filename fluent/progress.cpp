/*
 * Paints two progress widgets by hand in the kit's colours: a thin bar for a known range and a
 * spinning arc for open-ended work. The bar leaves value and range to QProgressBar and replaces
 * only the painting and the size hints. The ring is driven by a timer that advances a phase
 * counter, and its paint code derives the arc's position and length from that counter alone.
 * Setters store state and request a repaint.
 */
#include "progress.h"

#include "fluent_style.h"

#include <QPainter>
#include <QtMath>
#include <QTimer>

namespace FluentQt {

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent)
{
    // Matters when a style sheet is set, because the base class then paints and would draw the
    // percentage.
    setTextVisible(false);
}

void ProgressBar::setValueAnimationEnabled(bool enabled)
{
    valueAnimation = enabled;
}

bool ProgressBar::isValueAnimationEnabled() const
{
    return valueAnimation;
}

void ProgressBar::setError(bool error)
{
    if (errorState == error)
        return;
    errorState = error;
    update();
}

bool ProgressBar::isError() const
{
    return errorState;
}

QSize ProgressBar::sizeHint() const
{
    return QSize(200, 4);
}

QSize ProgressBar::minimumSizeHint() const
{
    return QSize(16, 1);
}

void ProgressBar::paintEvent(QPaintEvent* event)
{
    // styleSheet() returns only the sheet set on this widget itself, so one inherited from a
    // parent does not switch to the base painting.
    if (!styleSheet().isEmpty()) {
        QProgressBar::paintEvent(event);
        return;
    }
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At most 4 px thick and centred vertically: a 20 px high bar gets y = 8.
    const qreal thickness = qMin<qreal>(height(), 4);
    const qreal y = (height() - thickness) / 2.0;
    // The track is a hairline; the filled part is the full thickness.
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.inputUnderline);
    painter.drawRoundedRect(QRectF(0, y + thickness / 2 - 0.5, width(), 1), 0.5, 0.5);
    // Converted before subtracting, so a range as wide as int cannot overflow. Equal limits, Qt's
    // busy state, leave just the track.
    const qreal span = qreal(maximum()) - qreal(minimum());
    if (span <= 0)
        return;
    // After reset() the value lies below the minimum, so the fraction is clamped to 0.
    const qreal fraction = qBound<qreal>(0, (qreal(value()) - minimum()) / span, 1);
    if (fraction <= 0)
        return;
    painter.setBrush(!isEnabled() ? c.disabledText : errorState ? c.error : c.accent);
    painter.drawRoundedRect(QRectF(0, y, width() * fraction, thickness), thickness / 2, thickness / 2);
}

IndeterminateProgressRing::IndeterminateProgressRing(QWidget* parent, bool startNow)
    : QWidget(parent)
{
    if (startNow)
        start();
}

void IndeterminateProgressRing::start()
{
    // The animation's timer comes with the first start: many rings wait without ever spinning.
    if (!timer) {
        timer = new QTimer(this);
        timer->setInterval(16);
        connect(timer, &QTimer::timeout, this, [this] {
            // A full phase cycle takes 360 ticks of 16 ms, about 5.8 s. Painting uses whole
            // multiples of the phase, so the wrap to 0 causes no jump.
            phase = (phase + 1) % 360;
            if (isVisible())
                update();
        });
    }
    timer->start();
    update();
}

void IndeterminateProgressRing::stop()
{
    if (timer)
        timer->stop();
    // Repaints once more so the arc disappears; paintEvent draws nothing while the timer is idle.
    update();
}

bool IndeterminateProgressRing::isSpinning() const
{
    return timer && timer->isActive();
}

void IndeterminateProgressRing::setStrokeWidth(int width)
{
    stroke = qMax(1, width);
    update();
}

int IndeterminateProgressRing::strokeWidth() const
{
    return stroke;
}

QSize IndeterminateProgressRing::sizeHint() const
{
    return QSize(36, 36);
}

void IndeterminateProgressRing::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles the ring's outline, so half a stroke is kept free on each side: 36 px with
    // stroke 3 gives a 33 px ring at offset 1.5.
    const qreal side = qMin(width(), height()) - stroke;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    if (!isSpinning())
        return;
    // The arc runs round and breathes between a short and a long sweep.
    const int cycle = phase * 4;
    // Breath goes from 0 to 1 and back twice per phase cycle, while the start angle makes four
    // turns. At phase 45 it is 0.5, which gives a sweep of 150 degrees starting at -180.
    const qreal breath = (1 - qCos(qDegreesToRadians(qreal(phase * 2)))) / 2;
    const int sweep = int((60 + 180 * breath) * 16);
    // drawArc counts in sixteenths of a degree, and negative angles run clockwise.
    const int startAngle = -cycle * 16;
    painter.setPen(QPen(isEnabled() ? c.accent : c.disabledText, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, startAngle, sweep);
}

} // namespace FluentQt
