/*
 * Feeds points into a plot widget through its public calls and checks what it stores, what it
 * picks for display and what it paints. Each test slot builds its own widget, so no plot state
 * passes between slots. Points go in through appendPoint and come back as the stored history from
 * points and pointCount, or as the subset for display from visiblePoints with its x limits. The
 * allocation test reads a counter before and after a long run of appends, so other allocating work
 * must stay outside those two readings.
 */
#include "allocation_counter.h"
#include "realtime_plot_widget.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using namespace FluentQt;

class TestRealtimePlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void startsWithOneSeriesAndTheDocumentedSettings()
    {
        RealtimePlotWidget plot;
        QCOMPARE(plot.seriesCount(), 1);
        plot.setSeriesName(0, "PV");
        plot.setSeriesColor(0, QColor("#0f9f8f"));
        QCOMPARE(plot.seriesName(0), QString("PV"));
        QCOMPARE(plot.seriesColor(0), QColor("#0f9f8f"));
        QCOMPARE(plot.addSeries("SV", QColor("#3b82f6")), 1);
        QCOMPARE(plot.addSeries("TV", QColor("#d99016")), 2);
        QCOMPARE(plot.addSeries("QV", QColor("#a855f7")), 3);
        QCOMPARE(plot.seriesCount(), 4);
        QCOMPARE(plot.seriesName(3), QString("QV"));
        // Four series have indexes 0 to 3, so 4 is one past the end. Reading a bad index yields an
        // empty name or an invalid colour.
        QCOMPARE(plot.seriesName(4), QString());
        QVERIFY(!plot.seriesColor(-1).isValid());

        // Later tests build on these defaults: 3600 points fill a series, 240 limits what is drawn
        // and 120 is the width of the view.
        QCOMPARE(plot.capacity(), 3600);
        QCOMPARE(plot.maxVisiblePoints(), 240);
        QCOMPARE(plot.visibleSpan(), 120.0);
        QVERIFY(plot.autoScroll());
        QVERIFY(plot.autoYRange());
        QVERIFY(!plot.areaFillEnabled());
        QVERIFY(!plot.pointMarkersVisible());
        QVERIFY(plot.legendVisible());
    }

    void appendsInOrderAndIgnoresWhatItCannotPlot()
    {
        RealtimePlotWidget plot;
        const int second = plot.addSeries("SV", Qt::blue);
        plot.appendPoint(0, 0.5, 4.0);
        plot.appendPoint(0, 1.0, 5.0);
        plot.appendPoint(second, 1.0, -1.0);
        plot.appendPoint(7, 1.0, 1.0);
        plot.appendPoint(-1, 1.0, 1.0);
        // One bad value in each coordinate: a NaN y and an infinite x both drop the whole point.
        plot.appendPoint(0, 2.0, std::numeric_limits<double>::quiet_NaN());
        plot.appendPoint(0, std::numeric_limits<double>::infinity(), 1.0);
        QCOMPARE(plot.points(0), QList<QPointF>({QPointF(0.5, 4.0), QPointF(1.0, 5.0)}));
        QCOMPARE(plot.points(second), QList<QPointF>({QPointF(1.0, -1.0)}));
        QVERIFY(plot.points(7).isEmpty());
    }

    void dropsTheOldestBeyondCapacity()
    {
        RealtimePlotWidget plot;
        plot.setCapacity(5);
        // Eight points go into room for five, so x = 0, 1 and 2 are dropped and 3 to 7 remain.
        for (int index = 0; index < 8; ++index)
            plot.appendPoint(0, index, index * 10);
        QCOMPARE(plot.pointCount(0), 5);
        QCOMPARE(plot.points(0).first(), QPointF(3, 30));
        QCOMPARE(plot.points(0).last(), QPointF(7, 70));

        // Shrinking keeps the newest; growing keeps everything.
        plot.setCapacity(3);
        QCOMPARE(plot.points(0), QList<QPointF>({QPointF(5, 50), QPointF(6, 60), QPointF(7, 70)}));
        plot.setCapacity(10);
        // Growing does not bring back dropped points: 5, 6 and 7 are left and 8 joins them, which
        // makes four.
        plot.appendPoint(0, 8, 80);
        QCOMPARE(plot.points(0).size(), 4);
        QCOMPARE(plot.points(0).first(), QPointF(5, 50));
        // A capacity of zero is raised to one, so the newest point survives.
        plot.setCapacity(0);
        QCOMPARE(plot.capacity(), 1);
        QCOMPARE(plot.points(0), QList<QPointF>({QPointF(8, 80)}));
    }

    void appendingAtCapacityAllocatesNothing()
    {
        RealtimePlotWidget plot;
        for (int series = 1; series < 4; ++series)
            plot.addSeries(QString("S%1").arg(series), Qt::red);
        // Every series must be full before counting starts, otherwise storage still growing
        // towards capacity could show up as allocations.
        for (int index = 0; index < plot.capacity(); ++index) {
            for (int series = 0; series < 4; ++series)
                plot.appendPoint(series, index * 0.1, std::sin(index * 0.01));
        }
        const long long before = allocationCount();
        for (int index = 0; index < 20000; ++index) {
            // The fill ended at x = 3599 * 0.1 = 359.9, so starting at 360 keeps x rising.
            for (int series = 0; series < 4; ++series)
                plot.appendPoint(series, 360 + index * 0.1, index);
        }
        QCOMPARE(allocationCount() - before, 0LL);
        QCOMPARE(plot.pointCount(3), plot.capacity());
        QCOMPARE(plot.points(3).last().y(), 19999.0);
    }

    void drawsAtMostTheVisibleLimitWithinTheSpan()
    {
        RealtimePlotWidget plot;
        // 3600 points 0.05 s apart: 180 s, of which the last 120 s are in view.
        for (int index = 0; index < 3600; ++index)
            plot.appendPoint(0, index * 0.05, index == 3000 ? 1000.0 : std::sin(index * 0.1));
        // The newest x is 3599 * 0.05 = 179.95, so the view runs from 59.95 to 179.95. The spike
        // at index 3000 has x = 150 and lies inside it.
        QCOMPARE(plot.visibleXMaximum(), 3599 * 0.05);
        QCOMPARE(plot.visibleXMinimum(), 3599 * 0.05 - 120.0);
        const QList<QPointF> drawn = plot.visiblePoints(0);
        QVERIFY(!drawn.isEmpty());
        // About 2400 stored points fall in the view, so roughly ten must be reduced to one.
        QVERIFY(drawn.size() <= 240);
        for (const QPointF& point : drawn)
            QVERIFY(point.x() >= plot.visibleXMinimum() && point.x() <= plot.visibleXMaximum());
        // Thinning keeps the peak.
        bool peak = false;
        for (const QPointF& point : drawn)
            peak = peak || point.y() == 1000.0;
        QVERIFY(peak);

        // A short history shows from zero, unthinned.
        RealtimePlotWidget fresh;
        fresh.appendPoint(0, 1.0, 2.0);
        fresh.appendPoint(0, 2.0, 3.0);
        // The newest x is 2, less than the span of 120, so the view starts at 0 and not at -118.
        QCOMPARE(fresh.visibleXMinimum(), 0.0);
        QCOMPARE(fresh.visiblePoints(0).size(), 2);

        // Without auto scroll the view stays where it was.
        fresh.setAutoScroll(false);
        // The view still ends at 120, so the point at 500 lies outside and the visible count stays
        // 2.
        fresh.appendPoint(0, 500.0, 1.0);
        QCOMPARE(fresh.visibleXMaximum(), 120.0);
        QCOMPARE(fresh.visiblePoints(0).size(), 2);
    }

    void paintsAFullPlot()
    {
        RealtimePlotWidget plot;
        plot.resize(680, 420);
        for (int series = 1; series < 4; ++series)
            plot.addSeries(QString("S%1").arg(series), QColor::fromHsv(series * 80, 200, 200));
        for (int index = 0; index < 3600; ++index) {
            for (int series = 0; series < 4; ++series)
                plot.appendPoint(series, index * 0.1, std::sin(index * 0.05 + series));
        }
        plot.setAreaFillEnabled(true);
        plot.setPointMarkersVisible(true);
        QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
        // Pixels that nothing paints stay 0, which lets the check below tell painted from
        // untouched.
        image.fill(Qt::transparent);
        plot.render(&image);
        // Either of two probe pixels is enough; (340, 210) is the middle of the 680 by 420 widget.
        QVERIFY(image.pixel(340, 210) != 0u || image.pixel(100, 100) != 0u);
    }
};

// Widgets need an application object before they are constructed, and this main creates it.
QTEST_MAIN(TestRealtimePlotWidget)
#include "test_realtime_plot_widget.moc"
