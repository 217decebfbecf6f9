// The DD workspace page on the large synthetic package (two revisions, 300 menus, 3000 variables
// and 500 commands each): the construction of a page split into the package load, the command
// import and the whole page with its first tree; one keystroke in the search box, which rebuilds
// the tree of the current mode, for an empty, a one-letter and a missing search; and a page on a
// diamond-shaped menu graph 30 levels deep, whose tree is held to the page's step budget.
// Offscreen, without the shared session (every revision browsed).

#include "dd_device_page.h"

#include "dd_catalog.h"
#include "dd_synthetic_package.h"
#include "dd_workspace_packages.h"
#include "gui_benchmark_main.h"
#include "hart_command.h"
#include "pivot.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <functional>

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

int treeItems(const DdDevicePage& page)
{
    const auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
    int count = 0;
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        ++count;
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i));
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

// Pages built on the package at `path`, one an iteration, with the items of their first tree.
void measurePageConstruction(benchmark::State& state, const QString& path)
{
    int items = 0;
    for (auto _ : state) {
        DdDevicePage page(path, nullptr);
        items = treeItems(page);
    }
    state.counters["tree items"] = items;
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

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
