// The DD command import over the large synthetic package (two revisions, each with thousands of
// variables and hundreds of commands, menus and METHODs), and the response decoder, which needs
// the imported layouts of the whole catalog for every response it decodes; the frame monitor and
// the DD workspace decode about three times per received frame. Then the import alone over the
// hostile packages of the import (tests/support/dd_hostile_packages_commands.cpp), each loaded
// once at its size n and at 4n: the two import times and their ratio, about 4 when the import is
// linear in the package.

#include "hart_command.h"

#include "dd_catalog.h"
#include "dd_hostile_packages.h"
#include "dd_synthetic_package.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString kRevision = QStringLiteral("0A/01");

// The distinct command numbers of the first revision's records with reply items, in record
// order, and the number of its first read command.
struct DecodeTargets
{
    QList<int> numbers;
    int readNumber = -1;
};

const DecodeTargets& decodeTargets()
{
    static const DecodeTargets targets = [] {
        DecodeTargets result;
        const QList<DdCommandTemplate> records = ddSyntheticLoadedCatalog().commandTemplates();
        for (const DdCommandTemplate& record : records) {
            if (record.revision != kRevision || record.replyItemIds.isEmpty() || record.commandNumber < 0)
                continue;
            if (!result.numbers.contains(record.commandNumber))
                result.numbers.append(record.commandNumber);
            if (result.readNumber < 0 && record.operation == QLatin1String("read"))
                result.readNumber = record.commandNumber;
        }
        return result;
    }();
    return targets;
}

// A response data field long enough for every reply of the package: code, status, data.
QByteArray response()
{
    QByteArray payload(2, '\0');
    for (int i = 0; i < 128; ++i)
        payload.append(char(0x21 + i % 64));
    return payload;
}

void BM_CommandsFromCatalog(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
        benchmark::DoNotOptimize(definitions.constData());
        count = definitions.size();
    }
    state.counters["commands"] = double(count);
    if (count < 1000)
        state.SkipWithError("the synthetic package gave fewer commands than expected");
}
BENCHMARK(BM_CommandsFromCatalog)->Unit(benchmark::kMillisecond);

// One response of a read command (code, status and four values, one of them a packed bit field).
void BM_DecodeOneResponse(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QByteArray payload = response();
    const int number = decodeTargets().readNumber;
    qsizetype values = 0;
    for (auto _ : state) {
        const QList<HartDecodedVariable> decoded = decodeHartResponseVariables(catalog, number, payload, kRevision);
        benchmark::DoNotOptimize(decoded.constData());
        values = decoded.size();
    }
    if (values != 4)
        state.SkipWithError("the read response did not decode into four values");
}
BENCHMARK(BM_DecodeOneResponse)->Unit(benchmark::kMicrosecond);

// 1000 responses of the first revision's command numbers in turn, reads and writes.
void BM_Decode1000Responses(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QByteArray payload = response();
    const QList<int>& numbers = decodeTargets().numbers;
    if (numbers.isEmpty()) {
        state.SkipWithError("the synthetic package has no command records with replies");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QList<HartDecodedVariable> decoded =
                decodeHartResponseVariables(catalog, numbers.at(i % numbers.size()), payload, kRevision);
            benchmark::DoNotOptimize(decoded.constData());
        }
    }
    state.counters["numbers"] = double(numbers.size());
}
BENCHMARK(BM_Decode1000Responses)->Unit(benchmark::kMillisecond);

// The hostile shape's package at size n, loaded.
DdCatalog loadedShape(const DdHostileShape& shape, int n)
{
    DdCatalog catalog;
    QTemporaryDir dir;
    QString error;
    if (!dir.isValid() || !writeDdFixturePackage(dir.path(), shape.make(n)) || !catalog.loadFromDirectory(dir.path(), &error))
        qFatal("bench_hart_dd_import: the package %s of %d did not load: %s", qPrintable(shape.name), n, qPrintable(error));
    return catalog;
}

double secondsOfImport(const DdCatalog& catalog)
{
    const auto start = std::chrono::steady_clock::now();
    const QList<HartCommandDefinition> definitions = HartCommandRepository::commandsFromCatalog(catalog);
    benchmark::DoNotOptimize(definitions.constData());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ImportHostileShape(benchmark::State& state, const char* name)
{
    DdHostileShape shape;
    for (const DdHostileShape& candidate : ddHostileCommandImportShapes()) {
        if (candidate.name == QLatin1String(name))
            shape = candidate;
    }
    if (!shape.make) {
        state.SkipWithError("no such shape");
        return;
    }
    const DdCatalog small = loadedShape(shape, shape.benchmarkN);
    const DdCatalog large = loadedShape(shape, 4 * shape.benchmarkN);
    double smallSeconds = 0;
    double largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds += secondsOfImport(small);
        largeSeconds += secondsOfImport(large);
    }
    const double iterations = double(qMax<qint64>(1, state.iterations()));
    state.counters["n"] = shape.benchmarkN;
    state.counters["n_ms"] = 1000 * smallSeconds / iterations;
    state.counters["4n_ms"] = 1000 * largeSeconds / iterations;
    state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
BENCHMARK_CAPTURE(BM_ImportHostileShape, command_aliases_of_one_record, "command_aliases_of_one_record")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileShape, command_aliases_of_filler_fields, "command_aliases_of_filler_fields")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileShape, methods_sending_one_command, "methods_sending_one_command")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileShape, methods_and_commands_of_one_number, "methods_and_commands_of_one_number")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileShape, reads_beside_masked_writes, "reads_beside_masked_writes")
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportHostileShape, commands_of_long_names, "commands_of_long_names")
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
