// The live curve of the I/O card: four series of 3600 points each.
//  - appending a point, with the series already full: O(1) whatever the capacity, and no
//    allocation (the "allocs" counter counts operator new calls per append);
//  - painting a full four-series plot at 680 x 420 into a QImage, with the whole history inside
//    the visible span (3600 points per series, thinned to 240) and with a third of it in view;
//  - memory: the heap in use after 100 000 further points per series equals the heap at capacity
//    ("growth_bytes" must be 0).
#include "allocation_counter.h"
#include "gui_benchmark_main.h"
#include "realtime_plot_widget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <malloc.h>

namespace {

using FluentQt::RealtimePlotWidget;

// A plot like the I/O card's: PV, SV, TV, QV, each filled to `points` points, `step` seconds apart.
void fill(RealtimePlotWidget& plot, int points, double step)
{
    plot.setSeriesName(0, QStringLiteral("PV"));
    plot.setSeriesColor(0, QColor(0x0f, 0x9f, 0x8f));
    plot.addSeries(QStringLiteral("SV"), QColor(0x3b, 0x82, 0xf6));
    plot.addSeries(QStringLiteral("TV"), QColor(0xd9, 0x90, 0x16));
    plot.addSeries(QStringLiteral("QV"), QColor(0xa8, 0x55, 0xf7));
    for (int index = 0; index < points; ++index) {
        for (int series = 0; series < 4; ++series)
            plot.appendPoint(series, index * step, std::sin(index * 0.01 + series) * (series + 1) + 10 * series);
    }
}

void BM_AppendAtCapacity(benchmark::State& state)
{
    RealtimePlotWidget plot;
    plot.setCapacity(int(state.range(0)));
    fill(plot, plot.capacity(), 0.1);
    double x = plot.capacity() * 0.1;
    int series = 0;
    const long long before = allocationCount();
    for (auto _ : state) {
        plot.appendPoint(series, x, std::sin(x));
        series = (series + 1) & 3;
        x += 0.025;
    }
    const long long allocated = allocationCount() - before;
    state.counters["allocs"] = benchmark::Counter(double(allocated), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendAtCapacity)->Arg(3600)->Arg(36000)->Arg(360000)->Complexity(benchmark::o1);

void BM_PaintFullPlot(benchmark::State& state)
{
    RealtimePlotWidget plot;
    plot.resize(680, 420);
    // Arg 0: the whole history (3600 points, 0.03 s apart) inside the 120 s span;
    // arg 1: 0.1 s apart, the last third in view.
    fill(plot, plot.capacity(), state.range(0) == 0 ? 0.03 : 0.1);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        plot.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["drawn_per_series"] = double(plot.visiblePoints(0).size());
}
BENCHMARK(BM_PaintFullPlot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MemoryAfter100kPoints(benchmark::State& state)
{
    for (auto _ : state) {
        RealtimePlotWidget plot;
        fill(plot, plot.capacity(), 0.1);
        malloc_trim(0);
        const size_t atCapacity = mallinfo2().uordblks;
        double x = plot.capacity() * 0.1;
        for (int index = 0; index < 100000; ++index) {
            for (int series = 0; series < 4; ++series)
                plot.appendPoint(series, x, std::cos(x));
            x += 0.1;
        }
        malloc_trim(0);
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_at_capacity"] = double(atCapacity);
        state.counters["bytes_after_100k"] = double(after);
        state.counters["growth_bytes"] = double(qint64(after) - qint64(atCapacity));
        state.counters["points_kept"] = double(plot.pointCount(0));
    }
}
BENCHMARK(BM_MemoryAfter100kPoints)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
