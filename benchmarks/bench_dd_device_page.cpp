// The DD workspace page on the large synthetic package (two revisions, 300 menus, 3000 variables
// and 500 commands each): the construction of a page split into the package load, the command
// import and the whole page opened with its first tree; one keystroke in the search box, which rebuilds
// the tree of the current mode, for an empty, a one-letter and a missing search; and a page on a
// diamond-shaped menu graph 30 levels deep, whose tree is held to the page's step budget; pages on
// 10 000 and 100 000 menus (a tree of fan-out 10, and one flat level under the root menu), and on
// a chain of menus 30 000 levels deep. Offscreen, without the shared session (every revision
// browsed).

#include "dd_device_page.h"

#include "dd_catalog.h"
#include "dd_synthetic_package.h"
#include "dd_workspace_packages.h"
#include "gui_benchmark_main.h"
#include "hart_command.h"
#include "pivot.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

namespace {

// The package written once per process; the program stops when that fails.
QString writtenPackage(const char* folder, const DdFixturePackage& package)
{
    static QTemporaryDir directory;
    const QString path = directory.filePath(QString::fromLatin1(folder));
    if (!directory.isValid() || !writeDdFixturePackage(path, package))
        qFatal("cannot write the DD package %s", folder);
    return path;
}

const QString& syntheticPath()
{
    static const QString path = writtenPackage("synthetic", ddSyntheticPackage(DdSyntheticPackageShape()));
    return path;
}

const QString& diamondPath()
{
    static const QString path = writtenPackage("diamond", ddWorkspaceDiamondPackage(30));
    return path;
}

// The menu tree package of `menus` menus under root_menu with that fan-out (0: one flat level).
QString menuTreePath(int menus, int fanOut)
{
    static QHash<QString, QString> written;
    const QString folder = QStringLiteral("menus_%1_%2").arg(menus).arg(fanOut);
    if (!written.contains(folder)) {
        written.insert(folder, writtenPackage(qPrintable(folder),
                                              ddSyntheticMenuTreePackage(menus, fanOut > 0 ? fanOut : menus)));
    }
    return written.value(folder);
}

const QString& chainPath()
{
    static const QString path = writtenPackage("chain", ddWorkspaceMenuChainPackage(30000));
    return path;
}

// Items of the tree and its depth (top-level items are at depth 1).
int treeItems(const DdDevicePage& page, int* depth = nullptr)
{
    const auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
    int count = 0;
    int deepest = 0;
    QList<std::pair<QTreeWidgetItem*, int>> pending;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pending.append({tree->topLevelItem(i), 1});
    while (!pending.isEmpty()) {
        const auto [item, level] = pending.takeLast();
        ++count;
        deepest = qMax(deepest, level);
        for (int i = 0; i < item->childCount(); ++i)
            pending.append({item->child(i), level + 1});
    }
    if (depth)
        *depth = deepest;
    return count;
}

void BM_PackageLoad(benchmark::State& state)
{
    const QString path = syntheticPath();
    for (auto _ : state) {
        DdCatalog catalog;
        if (!catalog.loadFromPath(path, nullptr))
            state.SkipWithError("the package did not load");
        benchmark::DoNotOptimize(catalog.objects().size());
    }
}
BENCHMARK(BM_PackageLoad)->Unit(benchmark::kMillisecond);

void BM_CommandImport(benchmark::State& state)
{
    DdCatalog catalog;
    if (!catalog.loadFromPath(syntheticPath(), nullptr))
        state.SkipWithError("the package did not load");
    for (auto _ : state) {
        const QList<HartCommandDefinition> commands = HartCommandRepository::commandsFromCatalog(catalog);
        benchmark::DoNotOptimize(commands.size());
    }
}
BENCHMARK(BM_CommandImport)->Unit(benchmark::kMillisecond);

// Pages opened on the package at `path`, one an iteration: built, shown and laid out with their
// first tree. Counting the tree's items and closing the page are not part of the opening.
void measurePageConstruction(benchmark::State& state, const QString& path)
{
    int items = 0;
    int depth = 0;
    for (auto _ : state) {
        auto page = std::make_unique<DdDevicePage>(path, nullptr);
        page->resize(1280, 800);
        page->show();
        QApplication::processEvents();
        state.PauseTiming();
        items = treeItems(*page, &depth);
        page.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["tree items"] = items;
    state.counters["tree depth"] = depth;
}

// Load, import, layout and the first tree (the menu tree: the package has menus).
void BM_PageConstruction(benchmark::State& state)
{
    measurePageConstruction(state, syntheticPath());
}
BENCHMARK(BM_PageConstruction)->Unit(benchmark::kMillisecond);

// Argument 0: the mode (0 menu tree, 1 command library); argument 1: the search (0 empty, 1 one
// letter, 2 missing). Each iteration is one textChanged of the search box, as one keystroke.
void BM_SearchKeystroke(benchmark::State& state)
{
    DdDevicePage page(syntheticPath(), nullptr);
    page.resize(1280, 800);
    page.show();
    page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))
        ->setCurrentItem(state.range(0) == 0 ? QStringLiteral("menu") : QStringLiteral("commands"));
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"));
    const QString query = state.range(1) == 0 ? QString() : state.range(1) == 1 ? QStringLiteral("e")
                                                                               : QStringLiteral("no such text");
    search->blockSignals(true);
    search->setText(query);
    search->blockSignals(false);
    for (auto _ : state) {
        emit search->textChanged(query);
        QApplication::processEvents();
    }
    state.counters["tree items"] = treeItems(page);
}
BENCHMARK(BM_SearchKeystroke)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"library", "search"})
    ->Unit(benchmark::kMillisecond);

// The whole page on the diamond: without the step budget its tree would hold about 2^31 items.
void BM_DiamondPage(benchmark::State& state)
{
    measurePageConstruction(state, diamondPath());
}
BENCHMARK(BM_DiamondPage)->Unit(benchmark::kMillisecond);

// Argument 0: the number of menus; argument 1: the fan-out of their tree (0: all of them listed
// by the root menu). Load, import, layout and the first tree; the load alone is in bench_dd_load.
void BM_ManyMenusPage(benchmark::State& state)
{
    measurePageConstruction(state, menuTreePath(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_ManyMenusPage)
    ->ArgsProduct({{10000, 100000}, {10, 0}})
    ->ArgNames({"menus", "fanout"})
    ->Unit(benchmark::kMillisecond);

// The whole page on a chain of menus 30 000 levels deep, with its deepest tree item selected.
void BM_MenuChainPage(benchmark::State& state)
{
    int items = 0;
    int depth = 0;
    for (auto _ : state) {
        DdDevicePage page(chainPath(), nullptr);
        page.resize(1280, 800);
        page.show();
        auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
        QTreeWidgetItem* deepest = tree->topLevelItem(0);
        while (deepest && deepest->childCount() > 0)
            deepest = deepest->child(0);
        tree->setCurrentItem(deepest);
        tree->scrollToItem(deepest);
        QApplication::processEvents();
        items = treeItems(page, &depth);
    }
    state.counters["tree items"] = items;
    state.counters["tree depth"] = depth;
}
BENCHMARK(BM_MenuChainPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
