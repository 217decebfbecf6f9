// A short recipe grown into a whole package (dd_package_recipe.h), loaded from its folder and its
// commands imported. An input fails when the load, or the recipe's expansion, costs more than the
// package's bytes allow (dd_load_cost_check.h); the per-input time limit of the fuzzer bounds its
// time. Set CORVANE_FUZZ_FIGURES to print the figures of every input, or to "expand" to grow each
// package and print its size without loading it.

#include "dd_fuzz_support.h"
#include "dd_load_cost_check.h"
#include "dd_package_recipe.h"
#include "hart_command.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Bytes past the last group are never read.
constexpr size_t kMaxRecipeBytes = 2 + kMaxDdRecipeGroups * kDdRecipeGroupBytes;

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "fuzz_dd_package_recipe: %s\n", qPrintable(message));
    std::abort();
}

}  // namespace

extern "C" const char* __asan_default_options()
{
    return kDdFuzzAsanOptions;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    prependFuzzerFlags(argc, argv, {"-entropic=0", "-max_len=98"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray recipeBytes(reinterpret_cast<const char*>(data), int(qMin(size, kMaxRecipeBytes)));
    const QString folder = QDir(fuzzInputFolder()).filePath(QStringLiteral("package"));
    qint64 packageBytes = 0;
    {
        const DdFixturePackage package = ddPackageFromRecipe(ddDecodePackageRecipe(recipeBytes));
        packageBytes = ddFixturePackageBytes(package);
        if (packageBytes > kMaxDdRecipePackageBytes)
            fail(QStringLiteral("the recipe grew into %1 bytes, more than %2").arg(packageBytes).arg(kMaxDdRecipePackageBytes));
        if (qEnvironmentVariable("CORVANE_FUZZ_FIGURES") == QLatin1String("expand")) {
            std::fprintf(stderr, "package %lld B, %d files\n", static_cast<long long>(packageBytes), int(package.files.size()));
            return 0;
        }
        QDir(folder).removeRecursively();
        if (!writeDdFixturePackage(folder, package))
            return 0;
    }

    const std::clock_t cpuStart = std::clock();
    DdLoadCostMeasure measure;
    DdCatalog catalog;
    QString error;
    const bool loaded = catalog.loadFromPath(folder, &error);
    // The import goes on with the load's meter; a refused load leaves nothing to import.
    DdLoadBudget meter = catalog.loadMeter();
    QString importError;
    const int commands = loaded ? int(HartCommandRepository::commandsFromCatalog(catalog, &importError, &meter).size()) : 0;
    DdLoadCost cost = measure.stop(packageBytes);
    readLoadMeter(meter, !loaded || !importError.isEmpty(), &cost);
    if (error.isEmpty())
        error = importError;
    const long long cpuMs = static_cast<long long>(double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC);

    if (qEnvironmentVariableIsSet("CORVANE_FUZZ_FIGURES")) {
        std::fprintf(stderr,
                     "package %lld B, %d files: %s (%s), %d objects, %d commands; %lld ms (%lld ms of processor time), allocated %lld B (%.1f x), "
                     "peak %lld B (%.1f x); meter %lld B kept, %lld units of work\n",
                     static_cast<long long>(packageBytes), int(catalog.files().size()), loaded ? "loaded" : "refused",
                     qPrintable(error), int(catalog.objects().size()), commands, static_cast<long long>(cost.elapsedMs), cpuMs,
                     static_cast<long long>(cost.allocatedBytes), double(cost.allocatedBytes) / qMax<qint64>(1, packageBytes),
                     static_cast<long long>(cost.peakBytes), double(cost.peakBytes) / qMax<qint64>(1, packageBytes),
                     static_cast<long long>(cost.meterKeptBytes), static_cast<long long>(cost.meterWork));
    }
    if (const QString excess = ddLoadCostExcess(cost); !excess.isEmpty())
        fail(excess);
    return 0;
}
