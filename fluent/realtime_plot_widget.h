#pragma once

#include "fluent_global.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <vector>

namespace FluentQt {

// A live line plot of a few series over a fixed-size ring buffer each: appending is O(1) and,
// once a series is full, drops the oldest point without allocating. The view shows the last
// visibleSpan() x units (auto scroll), at most maxVisiblePoints() points per series (thinned to
// the minimum and maximum of each slice, so peaks stay visible), with an automatic Y range and a
// legend. Series 0 exists from construction.
class RealtimePlotWidget : public QWidget
{
    Q_OBJECT

public:
    explicit RealtimePlotWidget(QWidget* parent = nullptr);
    ~RealtimePlotWidget() override;

    int addSeries(const QString& name, const QColor& color);   // returns the new index
    int seriesCount() const;
    void setSeriesName(int series, const QString& name);
    QString seriesName(int series) const;
    void setSeriesColor(int series, const QColor& color);
    QColor seriesColor(int series) const;

    // An unknown series or a non-finite coordinate is ignored.
    void appendPoint(int series, double x, double y);
    QList<QPointF> points(int series) const;   // oldest first
    int pointCount(int series) const;

    void setCapacity(int pointsPerSeries);     // 1 .. 1 000 000; keeps the newest points
    int capacity() const;                      // 3600
    void setMaxVisiblePoints(int points);      // 2 .. capacity limit
    int maxVisiblePoints() const;              // 240
    void setVisibleSpan(double span);          // > 0
    double visibleSpan() const;                // 120
    void setAutoScroll(bool on);               // off: the view stays where it was
    bool autoScroll() const;                   // on
    void setAutoYRange(bool on);
    bool autoYRange() const;                   // on
    void setYRange(double minimum, double maximum);   // used while the automatic range is off
    double yMinimum() const;
    double yMaximum() const;
    void setAreaFillEnabled(bool on);
    bool areaFillEnabled() const;              // off
    void setPointMarkersVisible(bool on);
    bool pointMarkersVisible() const;          // off
    void setLegendVisible(bool on);
    bool legendVisible() const;                // on

    // The x range the plot shows now.
    double visibleXMinimum() const;
    double visibleXMaximum() const;
    // The points of a series the next paint draws (after windowing and thinning).
    QList<QPointF> visiblePoints(int series) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int defaultCapacity = 3600;
    static constexpr int maximumCapacity = 1000000;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Series
    {
        QString name;
        QColor color;
        std::vector<QPointF> buffer;   // ring; reserved to the capacity
        int head = 0;                  // where the next point goes once the buffer is full

        int count() const { return int(buffer.size()); }
        const QPointF& at(int logical) const;   // 0 = oldest
    };

    bool validSeries(int series) const;
    double latestX() const;
    // Fills `out` with the thinned visible points of `series`; returns their count.
    int collectVisible(const Series& series, double xMin, double xMax, std::vector<QPointF>& out) const;

    std::vector<Series> seriesList;
    int pointCapacity = defaultCapacity;
    int visibleLimit = 240;
    double span = 120.0;
    bool scrollOn = true;
    bool autoY = true;
    double yLow = 0.0;
    double yHigh = 1.0;
    bool areaFill = false;
    bool markers = false;
    bool legend = true;
    double frozenXMax = 0.0;
    bool frozen = false;
    mutable std::vector<QPointF> scratch;       // reused by every paint
    mutable std::vector<QPointF> screen;
};

} // namespace FluentQt
