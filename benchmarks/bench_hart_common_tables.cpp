// The first Common Tables lookup builds the registry from the delivered resources; it runs once
// per start, so its cost is start-up time.

#include "hart_common_tables.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RegistryBuildFromResources(benchmark::State& state)
{
    for (auto _ : state) {
        CommonTablesRegistry registry = loadCommonTablesRegistry(
            QStringLiteral(":/hart/common_tables_27.json"),
            QStringLiteral(":/hart/common_tables_27_errata.json"));
        benchmark::DoNotOptimize(registry);
        if (registry.deviceTypeCount == 0) {
            state.SkipWithError("the Common Tables resources are missing");
            break;
        }
    }
}
BENCHMARK(BM_RegistryBuildFromResources)->Unit(benchmark::kMillisecond);

void BM_LookupsAfterBuild(benchmark::State& state)
{
    HartCommonTables::commonTableCount(); // builds the registry outside the timed loop
    for (auto _ : state) {
        benchmark::DoNotOptimize(HartCommonTables::manufacturerName(0x26));
        benchmark::DoNotOptimize(HartCommonTables::expandedDeviceTypeName(0x26, 0x06));
        benchmark::DoNotOptimize(HartCommonTables::engineeringUnitDisplay(32, -1));
        benchmark::DoNotOptimize(HartCommonTables::commonTableValue(QStringLiteral("3"), 215));
    }
}
BENCHMARK(BM_LookupsAfterBuild);

} // namespace

BENCHMARK_MAIN();
