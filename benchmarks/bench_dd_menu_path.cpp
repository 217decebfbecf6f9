// The menu path search behind the DD workspace's breadcrumb and its root-menu choice: on a
// diamond-shaped menu graph 30 levels deep (2^30 routes to the bottom, each menu searched once)
// and on the large synthetic package, whose 300 menus per revision form one chain, followed down to
// the depth limit.

#include "dd_menu_path.h"

#include "dd_catalog.h"
#include "dd_synthetic_package.h"
#include "dd_test_catalog.h"

#include <benchmark/benchmark.h>

namespace {

const QString kDiamondRevision = QStringLiteral("05/01");
const QString kSyntheticRevision = QStringLiteral("0A/01");

const DdCatalog& diamondCatalog()
{
    static const DdCatalog catalog = [] {
        DdTestCatalogContent content;
        content.menus = ddTestDiamondMenus(kDiamondRevision, 30);
        return ddTestCatalog(content);
    }();
    return catalog;
}

// Argument 0: menus looked up in the revision's scope; 1: by name alone.
QString revisionFor(const benchmark::State& state, const QString& revision)
{
    return state.range(0) == 0 ? revision : QString();
}

void BM_DiamondUnreachableTarget(benchmark::State& state)
{
    const DdCatalog& catalog = diamondCatalog();
    const QString revision = revisionFor(state, kDiamondRevision);
    for (auto _ : state) {
        const QStringList path = findDdMenuPath(catalog, QStringLiteral("diamond_root"), QStringLiteral("missing"), revision);
        benchmark::DoNotOptimize(path.constData());
        if (path.size() != 1)
            state.SkipWithError("an unreachable target gave a path");
    }
    state.counters["menus"] = double(catalog.menus().size());
}
BENCHMARK(BM_DiamondUnreachableTarget)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DiamondBottomMenu(benchmark::State& state)
{
    const DdCatalog& catalog = diamondCatalog();
    const QString revision = revisionFor(state, kDiamondRevision);
    for (auto _ : state) {
        const QStringList path = findDdMenuPath(catalog, QStringLiteral("diamond_root"), QStringLiteral("diamond_30_b"), revision);
        benchmark::DoNotOptimize(path.constData());
        if (path.size() != 31)
            state.SkipWithError("the bottom menu was not found 30 levels down");
    }
}
BENCHMARK(BM_DiamondBottomMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SyntheticRootMenu(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QString revision = revisionFor(state, kSyntheticRevision);
    for (auto _ : state) {
        const QString root = preferredDdRootMenuName(catalog, revision);
        benchmark::DoNotOptimize(root.constData());
        if (root.isEmpty())
            state.SkipWithError("no root menu");
    }
    state.counters["menus"] = double(catalog.menus().size());
}
BENCHMARK(BM_SyntheticRootMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// From the root down the chain to the deepest menu a path may reach (argument 1 of 0), and to
// the chain's last menu, far below it (argument 1 of 1), which no path reaches.
void BM_SyntheticDeepestMenu(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QString revision = revisionFor(state, kSyntheticRevision);
    const QString root = preferredDdRootMenuName(catalog, revision);
    const bool belowTheLimit = state.range(1) == 1;
    const int last = belowTheLimit ? DdSyntheticPackageShape().menus - 1 : kDdMenuDepthLimit - 1;
    const QString deepest = QStringLiteral("menu_page_%1").arg(last);
    qsizetype length = 0;
    for (auto _ : state) {
        const QStringList path = findDdMenuPath(catalog, root, deepest, revision);
        benchmark::DoNotOptimize(path.constData());
        length = path.size();
    }
    state.counters["path"] = double(length);
    if (length != (belowTheLimit ? 1 : kDdMenuDepthLimit))
        state.SkipWithError("the path does not end at the depth limit");
}
BENCHMARK(BM_SyntheticDeepestMenu)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_SyntheticUnreachableTarget(benchmark::State& state)
{
    const DdCatalog& catalog = ddSyntheticLoadedCatalog();
    const QString revision = revisionFor(state, kSyntheticRevision);
    const QString root = preferredDdRootMenuName(catalog, revision);
    for (auto _ : state) {
        const QStringList path = findDdMenuPath(catalog, root, QStringLiteral("missing"), revision);
        benchmark::DoNotOptimize(path.constData());
    }
}
BENCHMARK(BM_SyntheticUnreachableTarget)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
