// Hostile DD packages (tests/support/dd_hostile_packages.h): each shape loaded at its size n and at
// 4n, through DdCatalog::loadFromDirectory and, for the shapes that say so, the import of its
// commands. Work that grows linearly with the package gives a ratio of about 4; a shape whose
// counts multiply gives about 16. Counters: the two times, their ratio, the package sizes, and the
// peak resident memory of a fresh process that loads the package of 4n.

#include "dd_catalog.h"
#include "dd_hostile_packages.h"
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
    if (importCommands)
        benchmark::DoNotOptimize(HartCommandRepository::commandsFromCatalog(catalog));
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

double secondsOfLoad(benchmark::State& state, const DdHostileShape& shape, const WrittenPackage& package)
{
    QString error;
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = loadOnce(package.directory, shape.importsCommands, &error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (loaded != shape.refusalContains.isEmpty())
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
        smallSeconds += secondsOfLoad(state, shape, small);
        largeSeconds += secondsOfLoad(state, shape, large);
    }
    long peakKb = 0;
    if (!peakOfFreshLoad(large.directory, shape.importsCommands, &peakKb))
        state.SkipWithError("the measuring run failed");
    const double iterations = double(qMax<qint64>(1, state.iterations()));
    state.counters["n"] = n;
    state.counters["n_ms"] = 1000 * smallSeconds / iterations;
    state.counters["4n_ms"] = 1000 * largeSeconds / iterations;
    state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
    state.counters["n_MB"] = double(small.bytes) / 1e6;
    state.counters["4n_MB"] = double(large.bytes) / 1e6;
    state.counters["4n_peak_MB"] = double(peakKb) * 1024 / 1e6;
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
    return runRegisteredBenchmarks(argc, argv);
}
