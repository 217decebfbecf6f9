// Loading a large DD package: two revisions of a synthetic package (each compiled file several MB
// with thousands of variables, hundreds of commands, menus and METHODs and tens of thousands of
// dictionary texts) against one revision of it, and both against SHA-256 over the same bytes, the
// cost of merely reading them once. Readers that searched the whole file once per symbol would
// make the load grow with symbols times file size. Also 10000 object lookups on the loaded catalog;
// packages of 10 000 and 100 000 menus (a tree of fan-out 10, and one flat level under the root
// menu); symbol tables of 60 MB (refused: more symbols than a load keeps) and at that bound,
// with the peak resident memory of a process that loads them; and many blocks or images whose
// records stand behind megabytes of padding. And the import of a zip archive, with the bytes it
// reads, and of one whose entries all share one compressed stream.

#include "dd_catalog.h"
#include "dd_archive_snapshot.h"
#include "dd_synthetic_package.h"
#include "zip_writer.h"
#include "benchmark_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct WrittenPackage
{
    QString directory;
    QList<QByteArray> contents;
    qint64 bytes = 0;
};

// The full package (two revisions) and its half (one revision), written once per process.
const WrittenPackage& package(int revisions)
{
    static QTemporaryDir* root = new QTemporaryDir();
    static QHash<int, WrittenPackage>* written = new QHash<int, WrittenPackage>();
    if (!written->contains(revisions)) {
        DdSyntheticPackageShape params;
        params.revisions = revisions;
        const DdFixturePackage files = ddSyntheticPackage(params);
        WrittenPackage result;
        result.directory = root->filePath(QStringLiteral("revisions_%1").arg(revisions));
        if (!writeDdFixturePackage(result.directory, files))
            qFatal("bench_dd_load: cannot write the synthetic package");
        for (const auto& file : files.files) {
            result.contents.append(file.second);
            result.bytes += file.second.size();
        }
        written->insert(revisions, result);
    }
    return *written->constFind(revisions);
}

QByteArray sha256(const WrittenPackage& p)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& content : p.contents)
        hash.addData(content);
    return hash.result();
}

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void load(benchmark::State& state, const WrittenPackage& p, DdLoadBudget* meter = nullptr)
{
    DdCatalog catalog;
    QString error;
    if (!catalog.loadFromDirectory(p.directory, &error))
        state.SkipWithError(qPrintable(error));
    benchmark::DoNotOptimize(catalog);
    if (meter)
        *meter = catalog.loadMeter();
}

// The counters tell how far the package is from the limits of the cost meter.
void BM_LoadFullPackage(benchmark::State& state)
{
    const WrittenPackage& p = package(2);
    DdLoadBudget meter;
    for (auto _ : state)
        load(state, p, &meter);
    state.SetBytesProcessed(state.iterations() * p.bytes);
    state.counters["kept_MB"] = double(meter.keptBytes()) / 1e6;
    state.counters["byte_limit_MB"] = double(meter.byteLimit()) / 1e6;
    state.counters["work_Mu"] = double(meter.workDone()) / 1e6;
    state.counters["work_limit_Mu"] = double(meter.workLimit()) / 1e6;
}
BENCHMARK(BM_LoadFullPackage)->Unit(benchmark::kMillisecond);

void BM_LoadHalfPackage(benchmark::State& state)
{
    const WrittenPackage& p = package(1);
    for (auto _ : state)
        load(state, p);
    state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_LoadHalfPackage)->Unit(benchmark::kMillisecond);

void BM_Sha256FullPackage(benchmark::State& state)
{
    const WrittenPackage& p = package(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(sha256(p));
    state.SetBytesProcessed(state.iterations() * p.bytes);
}
BENCHMARK(BM_Sha256FullPackage)->Unit(benchmark::kMillisecond);

// A package written once per process under `folder`, with its size in bytes.
WrittenPackage writtenOnce(const QString& folder, const std::function<DdFixturePackage()>& make)
{
    static QTemporaryDir* root = new QTemporaryDir();
    static QHash<QString, WrittenPackage>* written = new QHash<QString, WrittenPackage>();
    if (!written->contains(folder)) {
        const DdFixturePackage files = make();
        WrittenPackage result;
        result.directory = root->filePath(folder);
        if (!writeDdFixturePackage(result.directory, files))
            qFatal("bench_dd_load: cannot write the package %s", qPrintable(folder));
        for (const auto& file : files.files)
            result.bytes += file.second.size();
        written->insert(folder, result);
    }
    return written->value(folder);
}

// Full load, half load and SHA-256 of the full package timed in the same iterations; the counters
// are the two ratios the load must keep (full within 2.5 times the half, within 30 times SHA-256).
void BM_LoadRatios(benchmark::State& state)
{
    const WrittenPackage& full = package(2);
    const WrittenPackage& half = package(1);
    double fullSeconds = 0;
    double halfSeconds = 0;
    double hashSeconds = 0;
    for (auto _ : state) {
        fullSeconds += secondsOf([&] { load(state, full); });
        halfSeconds += secondsOf([&] { load(state, half); });
        hashSeconds += secondsOf([&] { benchmark::DoNotOptimize(sha256(full)); });
    }
    const double n = double(qMax<qint64>(1, state.iterations()));
    state.counters["full_ms"] = 1000 * fullSeconds / n;
    state.counters["half_ms"] = 1000 * halfSeconds / n;
    state.counters["sha256_ms"] = 1000 * hashSeconds / n;
    state.counters["full_over_half"] = halfSeconds > 0 ? fullSeconds / halfSeconds : 0;
    state.counters["full_over_sha256"] = hashSeconds > 0 ? fullSeconds / hashSeconds : 0;
    state.counters["full_MB"] = double(full.bytes) / 1e6;
}
BENCHMARK(BM_LoadRatios)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10000 unscoped lookups by name on the loaded full package, names of every kind plus misses.
void BM_ObjectByName10000(benchmark::State& state)
{
    DdCatalog catalog;
    QString error;
    if (!catalog.loadFromDirectory(package(2).directory, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QStringList names;
    const QList<DdObject> objects = catalog.objects();
    for (int i = 0; i < 10000; ++i)
        names.append(i % 10 == 9 ? QStringLiteral("missing_%1").arg(i) : objects.at((i * 7919) % objects.size()).name);
    for (auto _ : state) {
        for (const QString& name : std::as_const(names))
            benchmark::DoNotOptimize(catalog.objectByName(name));
    }
    state.counters["objects"] = double(objects.size());
}
BENCHMARK(BM_ObjectByName10000)->Unit(benchmark::kMillisecond);

// Argument 0: the number of menus; argument 1: the fan-out of their tree (0: all of them listed
// by the root menu).
void BM_LoadManyMenus(benchmark::State& state)
{
    const int menus = int(state.range(0));
    const int fanOut = int(state.range(1));
    const WrittenPackage p = writtenOnce(QStringLiteral("menus_%1_%2").arg(menus).arg(fanOut), [&] {
        return ddSyntheticMenuTreePackage(menus, fanOut > 0 ? fanOut : menus);
    });
    for (auto _ : state)
        load(state, p);
    state.counters["package_MB"] = double(p.bytes) / 1e6;
}
BENCHMARK(BM_LoadManyMenus)
    ->ArgsProduct({{10000, 100000}, {10, 0}})
    ->ArgNames({"menus", "fanout"})
    ->Unit(benchmark::kMillisecond);

// Blocks or images whose records stand behind zero padding at the end of the one compiled file:
// argument 0 is their number, argument 1 the size of that file in MiB. A reader that searched the
// whole file once per symbol would take their number times that size; the counter is the number
// of records read.
void loadPaddedRecords(benchmark::State& state, const QString& kind)
{
    const int symbols = int(state.range(0));
    const qint64 compiledBytes = state.range(1) * 1024 * 1024;
    const WrittenPackage p = writtenOnce(QStringLiteral("padded_%1_%2_%3").arg(kind).arg(symbols).arg(state.range(1)),
                                         [&] { return ddSyntheticPaddedRecordsPackage(kind, symbols, compiledBytes); });
    qsizetype records = 0;
    for (auto _ : state) {
        DdCatalog catalog;
        QString error;
        if (!catalog.loadFromDirectory(p.directory, &error))
            state.SkipWithError(qPrintable(error));
        records = kind == QLatin1String("block") ? catalog.blocks().size() : catalog.uiObjects().size();
    }
    state.counters["package_MB"] = double(p.bytes) / 1e6;
    state.counters["records"] = double(records);
}

void paddedRecordShapes(benchmark::internal::Benchmark* registered)
{
    registered->Args({1000, 16})->Args({4000, 16})->Args({100000, 64})->ArgNames({"symbols", "file_MiB"});
    registered->Unit(benchmark::kMillisecond);
}

void BM_LoadPaddedBlocks(benchmark::State& state)
{
    loadPaddedRecords(state, QStringLiteral("block"));
}
BENCHMARK(BM_LoadPaddedBlocks)->Apply(paddedRecordShapes);

void BM_LoadPaddedImages(benchmark::State& state)
{
    loadPaddedRecords(state, QStringLiteral("image"));
}
BENCHMARK(BM_LoadPaddedImages)->Apply(paddedRecordShapes);

// The bytes that this process has read through read calls so far (rchar of /proc/self/io).
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// The import of a zip archive of stored entries (1000 blocks beside a 64 MiB compiled file, so
// that the archive is about as large as what it holds): a snapshot of the archive, checked and
// unpacked into an empty cache root, and the package loaded from the unpacked tree. The counters
// give the bytes read by one import, also over the archive's size.
void BM_ImportArchive(benchmark::State& state)
{
    static QTemporaryDir* work = new QTemporaryDir();
    const QString archive = work->filePath(QStringLiteral("import.zip"));
    if (!QFile::exists(archive)
        && !writeZipArchive(archive, ddSyntheticPaddedRecordsPackage(QStringLiteral("block"), 1000, 64 * 1024 * 1024))) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    const qint64 archiveBytes = QFileInfo(archive).size();
    qint64 readBytes = 0;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString cacheRoot = work->filePath(QStringLiteral("cache_%1").arg(run++));
        QDir().mkpath(cacheRoot);
        qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(cacheRoot));
        state.ResumeTiming();
        const qint64 before = bytesReadSoFar();
        DdArchiveSnapshot snapshot;
        DdCatalog catalog;
        QString error;
        if (!snapshot.take(archive, &error) || !catalog.loadFromArchive(snapshot, &error))
            state.SkipWithError(qPrintable(error));
        readBytes = bytesReadSoFar() - before;
        state.PauseTiming();
        snapshot.discard();
        QDir(cacheRoot).removeRecursively();
        state.ResumeTiming();
    }
    qunsetenv("CORVANE_DD_CACHE_ROOT");
    state.counters["archive_MB"] = double(archiveBytes) / 1e6;
    state.counters["read_MB"] = double(readBytes) / 1e6;
    state.counters["read_over_archive"] = double(readBytes) / double(archiveBytes);
}
BENCHMARK(BM_ImportArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

// The import of an archive whose 1675 entries all start at one deflate stream of 1 MiB that
// inflates to nothing (1.2 MB in all): refused, in a time that the archive's size bounds. The
// counter gives the bytes read before the refusal.
void BM_ImportSharedStreamArchive(benchmark::State& state)
{
    static QTemporaryDir* work = new QTemporaryDir();
    const QString archive = work->filePath(QStringLiteral("shared.zip"));
    if (!QFile::exists(archive) && !writeSharedStreamZip(archive, 1675, 1 << 20)) {
        state.SkipWithError("the archive could not be written");
        return;
    }
    qputenv("CORVANE_DD_CACHE_ROOT", QFile::encodeName(work->filePath(QStringLiteral("cache"))));
    qint64 readBytes = 0;
    for (auto _ : state) {
        const qint64 before = bytesReadSoFar();
        DdArchiveSnapshot snapshot;
        DdCatalog catalog;
        QString error;
        if (snapshot.take(archive, &error) && catalog.loadFromArchive(snapshot, &error))
            state.SkipWithError("the archive was not refused");
        readBytes = bytesReadSoFar() - before;
    }
    qunsetenv("CORVANE_DD_CACHE_ROOT");
    state.counters["archive_MB"] = double(QFileInfo(archive).size()) / 1e6;
    state.counters["read_MB"] = double(readBytes) / 1e6;
}
BENCHMARK(BM_ImportSharedStreamArchive)->Unit(benchmark::kMillisecond);

// Set to a package folder, the program loads that package once and prints its peak resident set
// in kB before and after, and 1 when it loaded (0 when it was refused), instead of running the
// benchmarks.
constexpr const char* kPeakLoadVariable = "CORVANE_BENCH_PEAK_LOAD";

int loadAndPrintPeak(const QString& directory)
{
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    DdCatalog catalog;
    QString error;
    const bool loaded = catalog.loadFromDirectory(directory, &error);
    if (!loaded)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld %ld %d\n", before.ru_maxrss, after.ru_maxrss, loaded ? 1 : 0);
    return 0;
}

// The peak resident set (kB) of a fresh run of this program that loads the package: after start-up,
// and after the load; and whether it loaded. False when the run fails.
bool peakOfFreshLoad(const QString& directory, long* startKb, long* peakKb, bool* loaded)
{
    const QByteArray command = QByteArray(kPeakLoadVariable) + "='" + QFile::encodeName(directory) +
                               "' /proc/" + QByteArray::number(qint64(getpid())) + "/exe";
    FILE* pipe = popen(command.constData(), "r");
    if (!pipe)
        return false;
    int loadedFlag = 0;
    const int read = std::fscanf(pipe, "%ld %ld %d", startKb, peakKb, &loadedFlag);
    *loaded = loadedFlag == 1;
    return pclose(pipe) == 0 && read == 3;
}

// Loads a symbol-table package in this process, expecting it to load or to be refused, and the peak
// resident set of a fresh process that loads it once (also relative to the package's size).
void loadSymbolTable(benchmark::State& state, const WrittenPackage& p, bool expectLoaded)
{
    long startKb = 0;
    long peakKb = 0;
    bool loaded = false;
    if (!peakOfFreshLoad(p.directory, &startKb, &peakKb, &loaded)) {
        state.SkipWithError("the measuring run failed");
        return;
    }
    if (loaded != expectLoaded) {
        state.SkipWithError(expectLoaded ? "the measuring run refused the package" : "the measuring run loaded the package");
        return;
    }
    for (auto _ : state) {
        DdCatalog catalog;
        QString error;
        if (catalog.loadFromDirectory(p.directory, &error) != expectLoaded)
            state.SkipWithError(expectLoaded ? qPrintable(error) : "the package loaded");
        benchmark::DoNotOptimize(catalog);
    }
    state.counters["package_MB"] = double(p.bytes) / 1e6;
    state.counters["peak_MB"] = double(peakKb) * 1024 / 1e6;
    state.counters["start_MB"] = double(startKb) * 1024 / 1e6;
    state.counters["peak_over_package"] = double(peakKb) * 1024 / double(p.bytes);
}

// A symbol table of 60 MB (1.29 million rows), the only file of its package: far more symbols than
// a load keeps, so the load counts them and refuses the package.
void BM_LoadLargeSymbolTable(benchmark::State& state)
{
    const WrittenPackage p = writtenOnce(QStringLiteral("symbols_60MB"),
                                         [] { return ddSyntheticSymbolTablePackage(60 * 1000 * 1000); });
    loadSymbolTable(state, p, false);
}
BENCHMARK(BM_LoadLargeSymbolTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same table with as many rows as a load keeps (500 000, some 23 MB): the largest that loads.
void BM_LoadSymbolTableAtBound(benchmark::State& state)
{
    const WrittenPackage p =
        writtenOnce(QStringLiteral("symbols_at_bound"), [] { return ddSyntheticSymbolTableRows(500000); });
    loadSymbolTable(state, p, true);
}
BENCHMARK(BM_LoadSymbolTableAtBound)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// A loaded catalog of the full package holds some 30 MB. Freeing it at the end of an iteration
// lets the C library hand the top of the heap back to the system, and the next load then faults
// every page in again, while the smaller half package stays below that threshold and reuses its
// pages. Keeping the freed memory in the process measures both loads in the same steady state.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(kPeakLoadVariable))
        return loadAndPrintPeak(qEnvironmentVariable(kPeakLoadVariable));
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    return runRegisteredBenchmarks(argc, argv);
}
