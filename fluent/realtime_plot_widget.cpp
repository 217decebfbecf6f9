/*
 * Stores points in one ring buffer per series and paints the newest stretch of them as curves with
 * grid, axis labels and legend. Appending just writes into a ring and requests a repaint; the x
 * window, the thinning and the Y range are worked out anew in each paint. The window comes first,
 * then collectVisible() copies the points inside it into a shared scratch buffer, and the
 * automatic Y range is taken from those points. Points of a series are expected in ascending x,
 * since the window search and the latest x both rely on the last one being the newest.
 */
#include "realtime_plot_widget.h"

#include "fluent_style.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace FluentQt {

namespace {

constexpr int legendHeight = 30;
constexpr int axisLabelHeight = 26;
constexpr int plotRadius = 8;

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about `count` parts.
double niceStep(double range, int count)
{
    // Written as a negated comparison so that NaN also takes the fallback step of 1.
    if (!(range > 0) || !std::isfinite(range))
        return 1.0;
    const double rough = range / qMax(1, count);
    // The power of ten at or below the rough step, which leaves a fraction from 1 up to 10. A
    // range of 120 in 6 parts gives rough 20, magnitude 10, fraction 2 and so a step of 20; a
    // range of 1.16 in 5 parts gives 0.232, fraction 2.32 and a step of 0.5.
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / magnitude;
    double nice = 10.0;
    if (fraction <= 1.0)
        nice = 1.0;
    else if (fraction <= 2.0)
        nice = 2.0;
    else if (fraction <= 5.0)
        nice = 5.0;
    return nice * magnitude;
}

int decimalsFor(double step)
{
    if (!(step > 0) || step >= 1.0)
        return 0;
    // Enough decimals to tell neighbouring ticks apart: 0.5 needs 1 and 0.02 needs 2. The tiny
    // offset keeps rounding noise in the logarithm from adding a digit to exact powers of ten, and
    // 6 is the ceiling.
    return qBound(0, int(std::ceil(-std::log10(step) - 1e-9)), 6);
}

} // namespace

const QPointF& RealtimePlotWidget::Series::at(int logical) const
{
    // The size is the divisor, so the series must not be empty. While the buffer is still filling,
    // head is 0 and the logical index equals the physical one; once full, head marks the oldest
    // point. With 5 slots and head 2, logical 4 is slot 1.
    const int size = count();
    return buffer[size_t((head + logical) % size)];
}

RealtimePlotWidget::RealtimePlotWidget(QWidget* parent)
    : QWidget(parent)
{
    setFont(fluentFont(12));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Gives callers a series 0 to append to without calling addSeries() first.
    addSeries(QStringLiteral("曲线 1"), QColor(0x00, 0x78, 0xd4));
}

RealtimePlotWidget::~RealtimePlotWidget() = default;

int RealtimePlotWidget::addSeries(const QString& name, const QColor& color)
{
    Series series;
    series.name = name;
    series.color = color.isValid() ? color : fluentColors().accent;
    // Reserved in full up front, so appendPoint() does not reallocate while the ring fills.
    series.buffer.reserve(size_t(pointCapacity));
    seriesList.push_back(std::move(series));
    // Done after the push so that the new series is counted; painting then has room for
    // visibleLimit points from each series.
    scratch.reserve(size_t(visibleLimit) * seriesList.size());
    update();
    return int(seriesList.size()) - 1;
}

int RealtimePlotWidget::seriesCount() const
{
    return int(seriesList.size());
}

bool RealtimePlotWidget::validSeries(int series) const
{
    return series >= 0 && series < int(seriesList.size());
}

void RealtimePlotWidget::setSeriesName(int series, const QString& name)
{
    if (!validSeries(series))
        return;
    seriesList[size_t(series)].name = name;
    update();
}

QString RealtimePlotWidget::seriesName(int series) const
{
    return validSeries(series) ? seriesList[size_t(series)].name : QString();
}

void RealtimePlotWidget::setSeriesColor(int series, const QColor& color)
{
    if (!validSeries(series) || !color.isValid())
        return;
    seriesList[size_t(series)].color = color;
    update();
}

QColor RealtimePlotWidget::seriesColor(int series) const
{
    return validSeries(series) ? seriesList[size_t(series)].color : QColor();
}

void RealtimePlotWidget::appendPoint(int series, double x, double y)
{
    // A single NaN or infinity would spoil the automatic range and every screen coordinate
    // computed from it, so such points are refused here.
    if (!validSeries(series) || !std::isfinite(x) || !std::isfinite(y))
        return;
    Series& target = seriesList[size_t(series)];
    if (target.count() < pointCapacity) {
        target.buffer.push_back(QPointF(x, y));
    } else {
        // When full, head is the oldest slot: overwrite it first, then advance, so the next oldest
        // becomes logical 0. The wrap uses pointCapacity, which equals the buffer size in this
        // branch.
        target.buffer[size_t(target.head)] = QPointF(x, y);
        target.head = (target.head + 1) % pointCapacity;
    }
    update();
}

QList<QPointF> RealtimePlotWidget::points(int series) const
{
    QList<QPointF> result;
    if (!validSeries(series))
        return result;
    const Series& source = seriesList[size_t(series)];
    result.reserve(source.count());
    for (int index = 0; index < source.count(); ++index)
        result.append(source.at(index));
    return result;
}

int RealtimePlotWidget::pointCount(int series) const
{
    return validSeries(series) ? seriesList[size_t(series)].count() : 0;
}

void RealtimePlotWidget::setCapacity(int pointsPerSeries)
{
    const int newCapacity = qBound(1, pointsPerSeries, maximumCapacity);
    if (newCapacity == pointCapacity)
        return;
    // Each ring is unrolled into a fresh buffer, oldest first, keeping the newest points: going
    // from 5 points to a capacity of 3 copies logical 2, 3 and 4.
    for (Series& series : seriesList) {
        const int keep = qMin(series.count(), newCapacity);
        std::vector<QPointF> kept;
        kept.reserve(size_t(newCapacity));
        for (int index = series.count() - keep; index < series.count(); ++index)
            kept.push_back(series.at(index));
        series.buffer.swap(kept);
        // Reset only after copying, because at() reads head. It must be 0 when the capacity grows,
        // as appendPoint() then goes back to push_back and expects the oldest point in slot 0.
        series.head = 0;
    }
    pointCapacity = newCapacity;
    update();
}

int RealtimePlotWidget::capacity() const
{
    return pointCapacity;
}

void RealtimePlotWidget::setMaxVisiblePoints(int points)
{
    // The lower limit of 2 guarantees at least one slice in collectVisible(), which spends two
    // points on each.
    visibleLimit = qBound(2, points, maximumCapacity);
    scratch.reserve(size_t(visibleLimit) * seriesList.size());
    update();
}

int RealtimePlotWidget::maxVisiblePoints() const
{
    return visibleLimit;
}

void RealtimePlotWidget::setVisibleSpan(double newSpan)
{
    if (!(newSpan > 0) || !std::isfinite(newSpan))
        return;
    span = newSpan;
    update();
}

double RealtimePlotWidget::visibleSpan() const
{
    return span;
}

void RealtimePlotWidget::setAutoScroll(bool on)
{
    if (scrollOn == on)
        return;
    scrollOn = on;
    // Switching off keeps the view where it is now.
    frozen = !on;
    frozenXMax = latestX();
    update();
}

bool RealtimePlotWidget::autoScroll() const
{
    return scrollOn;
}

void RealtimePlotWidget::setAutoYRange(bool on)
{
    autoY = on;
    update();
}

bool RealtimePlotWidget::autoYRange() const
{
    return autoY;
}

void RealtimePlotWidget::setYRange(double minimum, double maximum)
{
    // Rejects an empty or reversed range, since painting divides by the difference of the two
    // limits.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum))
        return;
    yLow = minimum;
    yHigh = maximum;
    update();
}

double RealtimePlotWidget::yMinimum() const
{
    return yLow;
}

double RealtimePlotWidget::yMaximum() const
{
    return yHigh;
}

void RealtimePlotWidget::setAreaFillEnabled(bool on)
{
    areaFill = on;
    update();
}

bool RealtimePlotWidget::areaFillEnabled() const
{
    return areaFill;
}

void RealtimePlotWidget::setPointMarkersVisible(bool on)
{
    markers = on;
    update();
}

bool RealtimePlotWidget::pointMarkersVisible() const
{
    return markers;
}

void RealtimePlotWidget::setLegendVisible(bool on)
{
    legend = on;
    update();
}

bool RealtimePlotWidget::legendVisible() const
{
    return legend;
}

double RealtimePlotWidget::latestX() const
{
    // Tracks whether a point has been seen, so that negative x values are not beaten by the
    // initial 0.
    bool any = false;
    double latest = 0.0;
    for (const Series& series : seriesList) {
        if (series.count() == 0)
            continue;
        // Looks only at the last appended point of each series, which keeps the cost independent
        // of the number of points stored.
        const double x = series.at(series.count() - 1).x();
        if (!any || x > latest)
            latest = x;
        any = true;
    }
    return any ? latest : 0.0;
}

double RealtimePlotWidget::visibleXMaximum() const
{
    // Never less than the span, so the view begins at 0 until the data outgrows it. With a span of
    // 120, a latest x of 30 shows 0 to 120 and a latest x of 150 shows 30 to 150.
    return qMax(frozen ? frozenXMax : latestX(), span);
}

double RealtimePlotWidget::visibleXMinimum() const
{
    return visibleXMaximum() - span;
}

int RealtimePlotWidget::collectVisible(const Series& series, double xMin, double xMax, std::vector<QPointF>& out) const
{
    const int total = series.count();
    // Newest first: skip what lies right of the view, then walk left while inside it.
    int last = total - 1;
    // Both walks stop at the first point that ends their condition, so the cost follows the newest
    // points rather than the whole ring. This is what requires ascending x.
    while (last >= 0 && series.at(last).x() > xMax)
        --last;
    int first = last;
    while (first >= 0 && series.at(first).x() >= xMin)
        --first;
    // The walk ended one before the window, or at -1. With nothing inside, first becomes last + 1
    // and the count is 0.
    ++first;
    const int inside = last - first + 1;
    if (inside <= 0)
        return 0;
    if (inside <= visibleLimit) {
        for (int index = first; index <= last; ++index)
            out.push_back(series.at(index));
        return inside;
    }
    // Too many: keep the lowest and the highest point of each slice, in x order.
    const int slices = visibleLimit / 2;
    int written = 0;
    for (int slice = 0; slice < slices; ++slice) {
        // Multiplied in 64 bits, as a million points times half a million slices exceeds int. Each
        // slice ends where the next begins, so no point is skipped or counted twice.
        const int begin = first + int(qint64(inside) * slice / slices);
        const int end = first + int(qint64(inside) * (slice + 1) / slices);
        if (end <= begin)
            continue;
        int low = begin;
        int high = begin;
        for (int index = begin + 1; index < end; ++index) {
            const double y = series.at(index).y();
            if (y < series.at(low).y())
                low = index;
            if (y > series.at(high).y())
                high = index;
        }
        // Whichever extreme comes first is written first, so the line does not run backwards. A
        // slice of equal values has low == high and yields one point.
        out.push_back(series.at(qMin(low, high)));
        ++written;
        if (low != high) {
            out.push_back(series.at(qMax(low, high)));
            ++written;
        }
    }
    return written;
}

QList<QPointF> RealtimePlotWidget::visiblePoints(int series) const
{
    QList<QPointF> result;
    if (!validSeries(series))
        return result;
    // Uses a local buffer, leaving the scratch buffer to painting.
    std::vector<QPointF> collected;
    collectVisible(seriesList[size_t(series)], visibleXMinimum(), visibleXMaximum(), collected);
    result.reserve(qsizetype(collected.size()));
    for (const QPointF& point : collected)
        result.append(point);
    return result;
}

QSize RealtimePlotWidget::sizeHint() const
{
    return QSize(560, 320);
}

QSize RealtimePlotWidget::minimumSizeHint() const
{
    return QSize(200, 140);
}

void RealtimePlotWidget::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedPanel(&painter, rect(), plotRadius, c.card, c.cardBorder);

    const double xMin = visibleXMinimum();
    const double xMax = visibleXMaximum();

    // Every series' visible points, one after the other in the scratch buffer.
    scratch.clear();
    // Curves are capped at 64 so the counts fit a stack array. The counts later serve to split the
    // scratch buffer back into series, so both loops must use the same order.
    int seriesCounts[64];
    const int drawnSeries = qMin(int(seriesList.size()), 64);
    for (int index = 0; index < drawnSeries; ++index)
        seriesCounts[index] = collectVisible(seriesList[size_t(index)], xMin, xMax, scratch);

    double low = yLow;
    double high = yHigh;
    if (autoY) {
        low = std::numeric_limits<double>::max();
        high = std::numeric_limits<double>::lowest();
        for (const QPointF& point : scratch) {
            low = qMin(low, point.y());
            high = qMax(high, point.y());
        }
        if (scratch.empty()) {
            low = 0.0;
            high = 1.0;
        } else if (high - low < 1e-12) {
            // Flat data has no height to scale by, so it gets 5 percent of its value on each side:
            // a constant 5 shows 4.75 to 5.25. The 1e-6 floor covers a constant 0.
            const double pad = qMax(1e-6, std::fabs(high) * 0.05);
            low -= pad;
            high += pad;
        } else {
            const double pad = (high - low) * 0.08;
            low -= pad;
            high += pad;
        }
    }
    const double yStep = niceStep(high - low, 5);
    const int yDecimals = decimalsFor(yStep);
    const double xStep = niceStep(xMax - xMin, 6);
    const int xDecimals = decimalsFor(xStep);

    painter.setFont(font());
    const QFontMetrics metrics(font());
    // The labels are measured before the plot rectangle is set, because its left edge depends on
    // the widest one.
    int labelWidth = 0;
    // The first multiple of the step inside the range. The small tolerance in the loops keeps a
    // last tick that accumulated rounding would push just past the end.
    const double firstYTick = std::ceil(low / yStep) * yStep;
    for (double tick = firstYTick; tick <= high + yStep * 1e-6; tick += yStep)
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(QString::number(tick, 'f', yDecimals)));

    const int top = legend ? legendHeight + 6 : 14;
    // The minimum of 10 keeps the plot's width and height positive in a very small widget.
    const QRectF plot(labelWidth + 20, top, qMax(10, width() - labelWidth - 36), qMax(10, height() - top - axisLabelHeight - 8));
    auto toScreen = [&](const QPointF& point) {
        const double px = plot.left() + (point.x() - xMin) / (xMax - xMin) * plot.width();
        // Screen y grows downwards, so values are measured up from the bottom edge.
        const double py = plot.bottom() - (point.y() - low) / (high - low) * plot.height();
        return QPointF(px, py);
    };

    // Grid and axis labels.
    painter.setPen(QPen(c.divider, 1));
    for (double tick = firstYTick; tick <= high + yStep * 1e-6; tick += yStep) {
        // Rounding and adding a half puts the 1 px line on a pixel centre, so antialiasing does
        // not smear it over two rows.
        const double y = std::round(toScreen(QPointF(xMin, tick)).y()) + 0.5;
        painter.setPen(QPen(c.divider, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(c.secondaryText);
        // A tick that should be 0 can come out as a tiny negative number and would print as "-0".
        painter.drawText(QRectF(4, y - 10, plot.left() - 12, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(std::fabs(tick) < yStep * 1e-9 ? 0.0 : tick, 'f', yDecimals));
    }
    const double firstXTick = std::ceil(xMin / xStep) * xStep;
    for (double tick = firstXTick; tick <= xMax + xStep * 1e-6; tick += xStep) {
        const double x = std::round(toScreen(QPointF(tick, low)).x()) + 0.5;
        painter.setPen(QPen(c.divider, 1));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(c.secondaryText);
        painter.drawText(QRectF(x - 40, plot.bottom() + 4, 80, axisLabelHeight - 4), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(std::fabs(tick) < xStep * 1e-9 ? 0.0 : tick, 'f', xDecimals) + QStringLiteral(" s"));
    }
    painter.setPen(QPen(c.controlBottomBorder, 1));
    painter.drawLine(QPointF(plot.left(), plot.bottom() + 0.5), QPointF(plot.right(), plot.bottom() + 0.5));

    // The curves.
    painter.save();
    // With a fixed Y range, points may lie outside the plot; the extra pixel leaves room for the
    // line at the border.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    size_t offset = 0;
    for (int index = 0; index < drawnSeries; ++index) {
        const int count = seriesCounts[index];
        const Series& series = seriesList[size_t(index)];
        screen.clear();
        for (int point = 0; point < count; ++point)
            screen.push_back(toScreen(scratch[offset + size_t(point)]));
        offset += size_t(count);
        if (count == 0)
            continue;
        if (areaFill && count > 1) {
            QColor fill = series.color;
            fill.setAlpha(40);
            // Two corners on the baseline close the area, right one first to follow the outline.
            // They are cut off again afterwards, so the curve and the markers see only data
            // points.
            screen.push_back(QPointF(screen.back().x(), plot.bottom()));
            screen.push_back(QPointF(screen.front().x(), plot.bottom()));
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawPolygon(screen.data(), int(screen.size()));
            screen.resize(size_t(count));
        }
        QPen curve(series.color, 1.8, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
        curve.setCosmetic(true);   // the fast stroker: no transform is ever set here
        painter.setPen(curve);
        painter.setBrush(Qt::NoBrush);
        // A polyline needs two points, so a lone one is drawn as a dot.
        if (count == 1)
            painter.drawPoint(screen.front());
        else
            painter.drawPolyline(screen.data(), count);
        if (markers) {
            painter.setBrush(c.card);
            for (const QPointF& point : screen)
                painter.drawEllipse(point, 2.5, 2.5);
        }
    }
    painter.restore();

    if (scratch.empty()) {
        painter.setPen(c.secondaryText);
        painter.setFont(fluentFont(14));
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("暂无数据"));
        // The legend places names by widths measured with the widget's font, so that font has to
        // be restored.
        painter.setFont(font());
    }

    // The legend: a short stroke in each series' colour and its name.
    if (legend) {
        qreal x = plot.left();
        const qreal y = 8 + legendHeight / 2.0;
        for (const Series& series : seriesList) {
            if (x > width() - 40)
                break;
            painter.setPen(QPen(series.color, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(x, y), QPointF(x + 14, y));
            x += 20;
            painter.setPen(c.text);
            const int nameWidth = metrics.horizontalAdvance(series.name);
            painter.drawText(QRectF(x, y - 10, nameWidth + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, series.name);
            x += nameWidth + 18;
        }
    }
}

} // namespace FluentQt
