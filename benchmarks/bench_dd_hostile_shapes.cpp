// Hostile DD packages (tests/support/dd_hostile_packages.h): each shape loaded at its size n and at
// 4n, through DdCatalog::loadFromDirectory and, for the shapes that say so, the import of its
// commands. Work that grows linearly with the package gives a ratio of about 4; a shape whose
// counts multiply gives about 16. Counters: the two times, their ratio, the package sizes, and the
// peak resident memory of a fresh process that loads the package of 4n.

#include "dd_catalog.h"
#include "dd_hostile_packages.h"
#include "dd_hostile_packages_commands.h"
#include "hart_command.h"
#include "benchmark_main.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Set to "<0|1> <package folder>", the program loads that package once (and imports its commands
// with 1) and prints its peak resident set in kB and 1 when it loaded (0 when it was refused),
// instead of running the benchmarks.
constexpr const char* kPeakLoadVariable = "CORVANE_BENCH_HOSTILE_PEAK_LOAD";

struct WrittenPackage
{
    QString directory;
    qint64 bytes = 0;
};

WrittenPackage writtenOnce(const DdHostileShape& shape, int n)
{
    static QTemporaryDir* root = new QTemporaryDir();
    static QHash<QString, WrittenPackage>* written = new QHash<QString, WrittenPackage>();
    const QString folder = QStringLiteral("%1_%2").arg(shape.name).arg(n);
    if (!written->contains(folder)) {
        const DdFixturePackage files = shape.make(n);
        WrittenPackage result;
        result.directory = root->filePath(folder);
        if (!writeDdFixturePackage(result.directory, files))
            qFatal("bench_dd_hostile_shapes: cannot write the package %s", qPrintable(folder));
        for (const auto& file : files.files)
            result.bytes += file.second.size();
        written->insert(folder, result);
    }
    return written->value(folder);
}

// Loads the package (and imports its commands); whether it loaded.
bool loadOnce(const QString& directory, bool importCommands, QString* error)
{
    DdCatalog catalog;
    if (!catalog.loadFromDirectory(directory, error))
        return false;
    if (importCommands) {
        QString importError;
        benchmark::DoNotOptimize(HartCommandRepository::commandsFromCatalog(catalog, &importError));
        if (!importError.isEmpty()) {
            *error = importError;
            return false;
        }
    }
    benchmark::DoNotOptimize(catalog);
    return true;
}

int loadAndPrintPeak(const QByteArray& request)
{
    const bool importCommands = request.startsWith('1');
    const QString directory = QString::fromLocal8Bit(request.mid(2));
    QString error;
    const bool loaded = loadOnce(directory, importCommands, &error);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %d\n", usage.ru_maxrss, loaded ? 1 : 0);
    return 0;
}

// The peak resident set (kB) of a fresh run of this program that loads the package; false when the
// run fails.
bool peakOfFreshLoad(const QString& directory, bool importCommands, long* peakKb)
{
    const QByteArray command = QByteArray(kPeakLoadVariable) + "='" + (importCommands ? "1 " : "0 ")
        + QFile::encodeName(directory) + "' /proc/" + QByteArray::number(qint64(getpid())) + "/exe";
    FILE* pipe = popen(command.constData(), "r");
    if (!pipe)
        return false;
    int loaded = 0;
    const int read = std::fscanf(pipe, "%ld %d", peakKb, &loaded);
    return pclose(pipe) == 0 && read == 2;
}

double secondsOfLoad(benchmark::State& state, const DdHostileShape& shape, int n, const WrittenPackage& package)
{
    QString error;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = loadOnce(package.directory, shape.importsCommands, &error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (loaded != shape.refusalAt(n).isEmpty())
        state.SkipWithError(loaded ? "the package loaded" : qPrintable(error));
    return seconds;
}

void BM_HostileShape(benchmark::State& state, const DdHostileShape& shape)
{
    const int n = shape.benchmarkN;
    const WrittenPackage small = writtenOnce(shape, n);
    const WrittenPackage large = writtenOnce(shape, 4 * n);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds += secondsOfLoad(state, shape, n, small);
        largeSeconds += secondsOfLoad(state, shape, 4 * n, large);
    }
    long smallPeakKb = 0;
    long peakKb = 0;
    if (!peakOfFreshLoad(small.directory, shape.importsCommands, &smallPeakKb)
        || !peakOfFreshLoad(large.directory, shape.importsCommands, &peakKb))
        state.SkipWithError("the measuring run failed");
    const double iterations = double(qMax<qint64>(1, state.iterations()));
    state.counters["n"] = n;
    state.counters["n_ms"] = 1000 * smallSeconds / iterations;
    state.counters["4n_ms"] = 1000 * largeSeconds / iterations;
    state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
    state.counters["n_MB"] = double(small.bytes) / 1e6;
    state.counters["4n_MB"] = double(large.bytes) / 1e6;
    state.counters["n_peak_MB"] = double(smallPeakKb) * 1024 / 1e6;
    state.counters["4n_peak_MB"] = double(peakKb) * 1024 / 1e6;
}

// A load that reaches a ceiling of the cost meter: the kept bytes (the import of records that each
// lay out their own fields) or the work (blocks that compare every name they list with those
// before it). Both are refused; the figure is the time and peak memory of getting there.
void BM_MeterCeiling(benchmark::State& state, bool work)
{
    DdHostileShape shape;
    shape.name = work ? QStringLiteral("meter_work_ceiling") : QStringLiteral("meter_byte_ceiling");
    shape.make = work ? [](int n) { return ddHostileBlocksListingManyVariablesPackage(n, 200, 4000); }
                      : [](int n) { return ddHostileCommandsOfOwnItemWindowsPackage(n, 250); };
    shape.importsCommands = !work;
    const int n = work ? 20000 : 16000;
    const WrittenPackage package = writtenOnce(shape, n);
    double seconds = 0;
    QString error;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DdCatalog catalog;
        const bool loaded = catalog.loadFromDirectory(package.directory, &error);
        if (loaded && !work)
            benchmark::DoNotOptimize(HartCommandRepository::commandsFromCatalog(catalog, &error));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (error.isEmpty())
            state.SkipWithError("the ceiling was not reached");
        const DdLoadBudget& meter = catalog.loadMeter();
        state.counters["kept_MB"] = double(meter.keptBytes()) / 1e6;
        state.counters["work_Mu"] = double(meter.workDone()) / 1e6;
    }
    long peakKb = 0;
    if (!peakOfFreshLoad(package.directory, !work, &peakKb))
        state.SkipWithError("the measuring run failed");
    const double iterations = double(qMax<qint64>(1, state.iterations()));
    state.counters["MB"] = double(package.bytes) / 1e6;
    state.counters["ms"] = 1000 * seconds / iterations;
    state.counters["peak_MB"] = double(peakKb) * 1024 / 1e6;
    state.SetLabel(error.toStdString());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const char* request = std::getenv(kPeakLoadVariable))
        return loadAndPrintPeak(QByteArray(request));
    for (const DdHostileShape& shape : ddHostileShapes()) {
        benchmark::RegisterBenchmark(qPrintable(QStringLiteral("BM_HostileShape/") + shape.name), BM_HostileShape, shape)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("BM_MeterCeiling/kept_bytes", BM_MeterCeiling, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_MeterCeiling/work", BM_MeterCeiling, true)->Unit(benchmark::kMillisecond)->Iterations(1);
    return runRegisteredBenchmarks(argc, argv);
}
