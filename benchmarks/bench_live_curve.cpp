// The live curve window of the HART session page over an hour of polling: the four series PV, SV,
// TV and QV each get 100 points a second of simulated time (x in seconds, as the page gives them),
// so every series reaches its capacity of 3600 points after 36 s and then runs on for the rest of
// the hour (360 000 points a series).
//  - BM_LiveCurveHour feeds the hour once and reports the time to repaint the whole dialog
//    (680 x 420, into an image, the mean of 20 paints) at 10 s, at 36 s (capacity) and at 60 min;
//    the heap in use at capacity and its growth over the remaining hour of points, which must be 0
//    (the series are ring buffers), and over the first paints at 60 min (Qt's glyph cache taking
//    the new axis labels, a few hundred bytes that stop growing); "feed_ns_per_point" is the cost
//    of one point.
//  - BM_DialogRepaintAfterAnHour repaints the dialog of an hour-old curve, timed by the framework.
#include "gui_benchmark_main.h"
#include "home_page.h"
#include "realtime_plot_widget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>

#include <cmath>
#include <malloc.h>
#include <memory>

namespace {

using FluentQt::RealtimePlotWidget;

constexpr int pointsPerSecond = 100;
constexpr int seconds = 3600;

// The session page's curve window, shown at its own size.
struct CurveWindow
{
    std::unique_ptr<HomePage> page = std::make_unique<HomePage>();
    QDialog* dialog = nullptr;
    RealtimePlotWidget* plot = nullptr;
    QImage image;

    CurveWindow()
    {
        for (QDialog* candidate : page->findChildren<QDialog*>()) {
            if (candidate->windowTitle() == QStringLiteral("实时曲线"))
                dialog = candidate;
        }
        plot = dialog ? dialog->findChild<RealtimePlotWidget*>() : nullptr;
        if (!plot)
            return;
        dialog->resize(680, 420);
        dialog->show();
        QApplication::processEvents();
        image = QImage(dialog->size(), QImage::Format_ARGB32_Premultiplied);
    }

    bool valid() const { return plot != nullptr; }

    // Points from `fromTick` up to `toTick` (exclusive), one tick = 1 / pointsPerSecond s.
    void feed(long fromTick, long toTick)
    {
        for (long tick = fromTick; tick < toTick; ++tick) {
            const double x = double(tick) / pointsPerSecond;
            plot->appendPoint(0, x, 101.3 + 4.0 * std::sin(x * 0.21));
            plot->appendPoint(1, x, 24.6 + 1.5 * std::cos(x * 0.13));
            plot->appendPoint(2, x, 98.0 + 2.5 * std::sin(x * 0.37 + 1.0));
            plot->appendPoint(3, x, 12.0 + 3.0 * std::sin(x * 0.05));
        }
    }

    void paint()
    {
        image.fill(Qt::transparent);
        dialog->render(&image);
    }

    // Mean microseconds of `count` repaints.
    double paintMicroseconds(int count)
    {
        QElapsedTimer clock;
        clock.start();
        for (int index = 0; index < count; ++index)
            paint();
        return double(clock.nsecsElapsed()) / 1000.0 / count;
    }
};

double heapInUse()
{
    malloc_trim(0);
    return double(mallinfo2().uordblks);
}

void BM_LiveCurveHour(benchmark::State& state)
{
    for (auto _ : state) {
        CurveWindow window;
        if (!window.valid()) {
            state.SkipWithError("no curve window");
            return;
        }
        window.paint(); // glyph and style caches
        QElapsedTimer clock;
        clock.start();
        window.feed(0, 10L * pointsPerSecond);
        qint64 feedNs = clock.nsecsElapsed();
        const double paint10s = window.paintMicroseconds(20);
        clock.restart();
        window.feed(10L * pointsPerSecond, 36L * pointsPerSecond);
        feedNs += clock.nsecsElapsed();
        const double paint36s = window.paintMicroseconds(20);
        const double heapAtCapacity = heapInUse();
        clock.restart();
        window.feed(36L * pointsPerSecond, long(seconds) * pointsPerSecond);
        feedNs += clock.nsecsElapsed();
        const double heapAfterFeeding = heapInUse();
        const double paint60min = window.paintMicroseconds(20);
        const double heapAfterPainting = heapInUse();

        state.counters["paint_us_10s"] = paint10s;
        state.counters["paint_us_36s"] = paint36s;
        state.counters["paint_us_60min"] = paint60min;
        state.counters["heap_at_capacity"] = heapAtCapacity;
        state.counters["heap_growth_feeding_to_60min"] = heapAfterFeeding - heapAtCapacity;
        state.counters["heap_growth_first_paint_at_60min"] = heapAfterPainting - heapAfterFeeding;
        state.counters["points_kept_per_series"] = double(window.plot->pointCount(0));
        state.counters["drawn_per_series"] = double(window.plot->visiblePoints(0).size());
        state.counters["feed_ns_per_point"] = double(feedNs) / (double(seconds) * pointsPerSecond * 4);
    }
}
BENCHMARK(BM_LiveCurveHour)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DialogRepaintAfterAnHour(benchmark::State& state)
{
    CurveWindow window;
    if (!window.valid()) {
        state.SkipWithError("no curve window");
        return;
    }
    window.feed(0, long(seconds) * pointsPerSecond);
    window.paint();
    for (auto _ : state) {
        window.paint();
        benchmark::DoNotOptimize(window.image.constBits());
    }
    state.counters["drawn_per_series"] = double(window.plot->visiblePoints(0).size());
}
BENCHMARK(BM_DialogRepaintAfterAnHour)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
