// The DD workspace page on the large synthetic package (two revisions, 300 menus, 3000 variables
// and 500 commands each): the construction of a page split into the package load, the command
// import and the whole page opened with its first tree; one keystroke in the search box, which rebuilds
// the tree of the current mode, for an empty, a one-letter and a missing search; and a page on a
// diamond-shaped menu graph 30 levels deep, whose tree is held to the page's step budget; pages on
// 10 000 and 100 000 menus (a tree of fan-out 10, and one flat level under the root menu), and on
// a chain of menus 30 000 levels deep; and what a hostile package decides on the page: a menu of
// 200 variables with long names, a variable cut into thousands of bit fields by its METHOD,
// METHOD prompts and messages of up to a megabyte, N edit displays that each name all of N METHODs
// (at N and 4N, with the ratios), one edit display listed thousands of times by one menu, and a
// library of thousands of commands; and the lookups the page and the METHOD built-ins make: the
// dictionary text of a METHOD, and records by name and revision when many revisions share a name;
// pages of hostile command shapes (aliases of one record, with and without a number, and a menu
// command name many revisions share) and of one edit display of many members listed many times.
// Offscreen, without the shared session (every revision browsed).

#include "dd_device_page.h"

#include "dd_bitfield_editor.h"
#include "dd_catalog.h"
#include "dd_catalog_test_access.h"
#include "dd_hostile_packages.h"
#include "dd_hostile_packages_commands.h"
#include "dd_menu_form_widget.h"
#include "dd_synthetic_package.h"
#include "dd_workspace_packages.h"
#include "gui_benchmark_main.h"
#include "hart_command.h"
#include "hart_frame.h"
#include "hart_operation_safety.h"
#include "pivot.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <utility>

// What the benchmarks read inside a page; the page befriends this name for the tests, and this
// program is none of them.
struct DdDevicePageTestAccess
{
    static void handleCompletedFrame(DdDevicePage& page, const HartFrame& frame) { page.handleCompletedFrame(frame); }
    static HartExecutionSafetyPlan planFor(const DdDevicePage& page, const HartCommandDefinition& command)
    {
        return page.planFor(command);
    }
    static qint64 commandAnswerLookups(const DdDevicePage& page) { return page.commandAnswerLookups; }
    static qint64 commandAnswerSearches(const DdDevicePage& page) { return page.commandAnswerSearches; }
    static qsizetype breadcrumbLength(const DdDevicePage& page) { return page.menuPath.size(); }
};

namespace {

// A good response of command `number` with no data of its own: what a completed frame hands the
// page.
HartFrame benchmarkResponse(int number)
{
    HartFrame frame;
    frame.isResponse = true;
    frame.frameType = 6;
    frame.checksumValid = true;
    frame.command = quint8(number);
    frame.data = QByteArray::fromHex("0000");
    return frame;
}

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

// Switches the page to its menu tree (a package without menus opens on its command library).
void showMenuTree(DdDevicePage& page)
{
    page.findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("menu"));
}

// Pages opened on the package at `path`, one an iteration: built, shown and laid out with their
// first tree (with `menuTree`, the menu tree, which the user picks when the package has no menus).
// Counting the tree's items and closing the page are not part of the opening.
void measurePageConstruction(benchmark::State& state, const QString& path, bool menuTree = false)
{
    int items = 0;
    int depth = 0;
    for (auto _ : state) {
        auto page = std::make_unique<DdDevicePage>(path, nullptr);
        page->resize(1280, 800);
        page->show();
        if (menuTree)
            showMenuTree(*page);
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

// The packages of the hostile DD texts and bit fields, written once per shape.
QString hostilePath(const QString& folder, const std::function<DdFixturePackage()>& make)
{
    static QHash<QString, QString> written;
    if (!written.contains(folder))
        written.insert(folder, writtenPackage(qPrintable(folder), make()));
    return written.value(folder);
}

// A page shown with its detail dialog, on the package at `path` (on its menu tree with `menuTree`).
std::unique_ptr<DdDevicePage> openPage(const QString& path, bool menuTree = false)
{
    auto page = std::make_unique<DdDevicePage>(path, nullptr);
    page->resize(1280, 800);
    page->show();
    if (menuTree)
        showMenuTree(*page);
    QApplication::processEvents();
    return page;
}

// Selects the menu from the root menu, with the detail dialog shown and painted: what the user
// waits for after a click on the menu.
void selectMenuShown(DdDevicePage& page, const QString& menu)
{
    page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, QStringLiteral("root_menu"));
    QApplication::processEvents();
    page.selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, menu);
    auto* detail = page.findChild<QDialog*>();
    detail->show();
    QApplication::processEvents();
    detail->repaint();
}

// Argument: the length of each of the 200 variable names of one menu. Each iteration selects the
// menu (its tree item, the overview and the form of 200 cards) with the detail dialog shown.
void BM_LongNamesMenu(benchmark::State& state)
{
    const int length = int(state.range(0));
    const QString path = hostilePath(QStringLiteral("names_%1").arg(length),
                                     [length]() { return ddWorkspaceLongTextPackage(length, 200); });
    auto page = openPage(path);
    for (auto _ : state)
        selectMenuShown(*page, QStringLiteral("long_names_menu"));
}
BENCHMARK(BM_LongNamesMenu)->Arg(30)->Arg(10000)->Arg(30000)->Arg(100000)->ArgName("name")->Unit(benchmark::kMillisecond);

// Arguments: the variables of one menu, and the request fields of each write command that
// carries them (a read and a write per record). Each iteration selects the menu with the detail
// dialog shown; the counters: the request fields the form has indexed by name in all (each record
// once per page) and the variables.
// The page on the large menu package of the state's two arguments.
std::unique_ptr<DdDevicePage> openLargeMenuPage(const benchmark::State& state)
{
    const int variables = int(state.range(0));
    const int fields = int(state.range(1));
    return openPage(hostilePath(QStringLiteral("large_menu_%1x%2").arg(variables).arg(fields),
                                [variables, fields]() { return ddWorkspaceLargeMenuPackage(variables, fields); }));
}

void BM_LargeMenuSelect(benchmark::State& state)
{
    auto page = openLargeMenuPage(state);
    for (auto _ : state)
        selectMenuShown(*page, QStringLiteral("large_menu"));
    state.counters["indexed fields"] = double(page->findChild<DdMenuFormWidget*>()->indexedRequestFields());
    state.counters["variables"] = double(state.range(0));
}
BENCHMARK(BM_LargeMenuSelect)->Args({5000, 2000})->Args({20000, 8000})->ArgNames({"vars", "fields"})->Unit(benchmark::kMillisecond);

// The same menus selected; each iteration hands the page a completed frame of the records' read
// command that leaves the value caches as they were (no device bound), then shows the menu again
// through the detail dialog, as a frame that brings values does.
void BM_LargeMenuFrame(benchmark::State& state)
{
    auto page = openLargeMenuPage(state);
    selectMenuShown(*page, QStringLiteral("large_menu"));
    for (auto _ : state) {
        DdDevicePageTestAccess::handleCompletedFrame(*page, benchmarkResponse(130));
        page->showCommandDetailDialog();
        QApplication::processEvents();
    }
    state.counters["indexed fields"] = double(page->findChild<DdMenuFormWidget*>()->indexedRequestFields());
}
BENCHMARK(BM_LargeMenuFrame)->Args({5000, 2000})->Args({20000, 8000})->ArgNames({"vars", "fields"})->Unit(benchmark::kMillisecond);

// Argument: the request fields of one write command (and the reply fields of its read). Each
// iteration opens the detail dialog of the read command and types one character into the search
// box; the counters: the rows of the payload structure table and the lines of the overview.
void BM_WideCommandDetail(benchmark::State& state)
{
    const int fields = int(state.range(0));
    const QString path = hostilePath(QStringLiteral("wide_%1").arg(fields),
                                     [fields]() { return ddWorkspaceWideCommandPackage(fields); });
    auto page = openPage(path);
    page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
    const QString readId = page->findCommandByNumber(141, QString()).id;
    page->selectTreeObject(QStringLiteral("command"), DdTreeRole::CommandId, readId);
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"));
    int rows = 0;
    for (auto _ : state) {
        page->showCommandDetailDialog();
        QApplication::processEvents();
        search->setText(search->text().isEmpty() ? QStringLiteral("r") : QString());
        QApplication::processEvents();
        for (QTableWidget* table : page->findChildren<QTableWidget*>()) {
            if (table->columnCount() == 5)
                rows = table->rowCount();
        }
    }
    state.counters["structure rows"] = rows;
    state.counters["fields"] = fields;
}
BENCHMARK(BM_WideCommandDetail)->Arg(5000)->Arg(20000)->ArgName("fields")->Unit(benchmark::kMillisecond);

// Argument: the masks bit_method compares the two-byte bit_word with, one line each. Each
// iteration selects bit_menu, whose card holds the bit-field editor, with the detail dialog shown.
void BM_BitFieldMenu(benchmark::State& state)
{
    const int masks = int(state.range(0));
    const QString path = hostilePath(QStringLiteral("bits_%1").arg(masks),
                                     [masks]() { return ddWorkspaceBitFieldPackage(masks, 2); });
    auto page = openPage(path);
    for (auto _ : state)
        selectMenuShown(*page, QStringLiteral("bit_menu"));
    const QList<DdBitFieldEditor*> editors = page->findChildren<DdBitFieldEditor*>();
    state.counters["drop-downs"] = editors.isEmpty() ? 0 : int(editors.last()->findChildren<QComboBox*>().size());
}
BENCHMARK(BM_BitFieldMenu)->Arg(16)->Arg(4000)->Arg(30000)->ArgName("masks")->Unit(benchmark::kMillisecond);

// Argument 0: the METHOD (0 SELECT_FROM_LIST with a long prompt and option, 1 ACKNOWLEDGE of a text
// without a blank); argument 1: the length of the text. Each iteration runs the METHOD, whose
// dialog is shown, painted and answered at once; the log line is written.
void BM_MethodText(benchmark::State& state)
{
    const int length = int(state.range(1));
    const QString path = hostilePath(QStringLiteral("texts_%1").arg(length),
                                     [length]() { return ddWorkspaceLongTextPackage(length, 0); });
    auto page = openPage(path);
    const QString method = state.range(0) == 0 ? QStringLiteral("long_select_method") : QStringLiteral("long_ack_method");
    page->selectTreeObject(QStringLiteral("method"), DdTreeRole::MethodName, method);
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&answer]() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        dialog->repaint();
        dialog->accept();
        answer.stop();
    });
    for (auto _ : state) {
        answer.start();
        page->runSelectedMethod();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_MethodText)
    ->ArgsProduct({{0, 1}, {300, 400000, 1 << 20}})
    ->ArgNames({"acknowledge", "length"})
    ->Unit(benchmark::kMillisecond);

// The packages of edit displays that gather METHODs by name, written once per shape.
QString rerangePath(int displays, int methods, int repeats)
{
    return hostilePath(QStringLiteral("rerange_%1_%2_%3").arg(displays).arg(methods).arg(repeats),
                       [=]() { return ddWorkspaceRerangePackage(displays, methods, repeats); });
}

// One keystroke: the search box set to `query` with its textChanged, as the user's typing gives it.
void typeQuery(DdDevicePage& page, const QString& query)
{
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("ddCommandSearch"));
    search->blockSignals(true);
    search->setText(query);
    search->blockSignals(false);
    emit search->textChanged(query);
    QApplication::processEvents();
}

// Keystrokes on the page, one an iteration: the search is `before`, untimed, then `query`.
void measureKeystrokes(benchmark::State& state, DdDevicePage& page, const QString& before, const QString& query)
{
    for (auto _ : state) {
        state.PauseTiming();
        typeQuery(page, before);
        state.ResumeTiming();
        typeQuery(page, query);
    }
    state.counters["tree items"] = treeItems(page);
}

// The searches of a keystroke on the rerange package: every name, the METHODs only, nothing.
QString rerangeQuery(qint64 which)
{
    return which == 0 ? QStringLiteral("r") : which == 1 ? QStringLiteral("rerange_m") : QStringLiteral("zzz");
}

// Argument: N, for N edit displays that each name all of N METHODs. Load, import, layout and the
// menu tree, which holds only the edit-display index.
void BM_RerangePage(benchmark::State& state)
{
    const int n = int(state.range(0));
    measurePageConstruction(state, rerangePath(n, n, 0), true);
}
BENCHMARK(BM_RerangePage)->Arg(1000)->Arg(4000)->ArgName("n")->Unit(benchmark::kMillisecond)->Iterations(2);

// Argument 0: N as above; argument 1: the search (rerangeQuery). Each iteration is one keystroke
// that changes the search to that text, from the one before it.
void BM_RerangeKeystroke(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto page = openPage(rerangePath(n, n, 0), true);
    const QString query = rerangeQuery(state.range(1));
    measureKeystrokes(state, *page, query.left(query.size() - 1) + QLatin1Char('~'), query);
}
BENCHMARK(BM_RerangeKeystroke)
    ->ArgsProduct({{1000, 4000}, {0, 1, 2}})
    ->ArgNames({"n", "search"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The growth from N = 1000 to 4N: the page opened on its menu tree, of which the package load and
// command import alone and the menu tree the user switches to; one keystroke on the page (every
// name found), and the tree rebuilt without a search, each at both sizes. The ratios are the times
// at 4N over those at N (linear work gives about 4).
void BM_RerangeRatios(benchmark::State& state)
{
    const auto seconds = [](const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e9;
    };
    QHash<int, double> open;
    QHash<int, double> load;
    QHash<int, double> menuTree;
    QHash<int, double> keystroke;
    QHash<int, double> rebuild;
    for (auto _ : state) {
        for (const int n : {1000, 4000}) {
            const QString path = rerangePath(n, n, 0);
            load[n] += seconds([&] {
                DdCatalog catalog;
                catalog.loadFromPath(path, nullptr);
                benchmark::DoNotOptimize(HartCommandRepository::commandsFromCatalog(catalog).size());
            });
            std::unique_ptr<DdDevicePage> page;
            open[n] += seconds([&] { page = openPage(path, true); });
            page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
            QApplication::processEvents();
            menuTree[n] += seconds([&] {
                showMenuTree(*page);
                QApplication::processEvents();
            });
            typeQuery(*page, QStringLiteral("~"));
            keystroke[n] += seconds([&] { typeQuery(*page, QStringLiteral("r")); });
            rebuild[n] += seconds([&] { typeQuery(*page, QString()); });
        }
    }
    const double iterations = double(qMax<qint64>(1, state.iterations()));
    for (const int n : {1000, 4000}) {
        state.counters[QStringLiteral("open_%1_ms").arg(n).toStdString()] = 1000 * open.value(n) / iterations;
        state.counters[QStringLiteral("load_%1_ms").arg(n).toStdString()] = 1000 * load.value(n) / iterations;
        state.counters[QStringLiteral("menu_tree_%1_ms").arg(n).toStdString()] = 1000 * menuTree.value(n) / iterations;
        state.counters[QStringLiteral("keystroke_%1_ms").arg(n).toStdString()] = 1000 * keystroke.value(n) / iterations;
        state.counters[QStringLiteral("rebuild_%1_ms").arg(n).toStdString()] = 1000 * rebuild.value(n) / iterations;
    }
    state.counters["open_ratio"] = open.value(4000) / open.value(1000);
    state.counters["load_ratio"] = load.value(4000) / load.value(1000);
    state.counters["menu_tree_ratio"] = menuTree.value(4000) / menuTree.value(1000);
    state.counters["keystroke_ratio"] = keystroke.value(4000) / keystroke.value(1000);
    state.counters["rebuild_ratio"] = rebuild.value(4000) / rebuild.value(1000);
}
BENCHMARK(BM_RerangeRatios)->Unit(benchmark::kMillisecond)->Iterations(1);

// Argument: K, the times root_menu lists one edit display that names all of 1000 METHODs. Load,
// import, layout and the first tree.
void BM_RepeatedDisplayPage(benchmark::State& state)
{
    measurePageConstruction(state, rerangePath(1, 1000, int(state.range(0))));
}
BENCHMARK(BM_RepeatedDisplayPage)->Arg(1000)->Arg(4000)->ArgName("k")->Unit(benchmark::kMillisecond)->Iterations(1);

// A catalog indexed as a load leaves it: `symbols` variables (symbol and object) spread over
// `revisions` revisions, each name in every revision; one METHOD of file 0101.fm8, revision 01/01;
// one text of each ordinal 0..99 in that file.
DdCatalog lookupCatalog(int symbols, int revisions)
{
    using Access = DdCatalogTestAccess;
    DdCatalog catalog;
    QList<DdSymbol> symbolList;
    QList<DdObject> objects;
    for (int i = 0; i < symbols; ++i) {
        const QString revision = QStringLiteral("%1/01").arg(i % revisions + 1, 2, 16, QLatin1Char('0'));
        const QString name = QStringLiteral("v_%1").arg(i / revisions);
        symbolList.append({QStringLiteral("variable"), name, QString(), uint(i), QString(), QStringLiteral("x.sym"), revision});
        DdObject object;
        object.kind = QStringLiteral("variable");
        object.name = name;
        object.id = uint(i);
        object.revision = revision;
        objects.append(object);
    }
    Access::symbols(catalog) = symbolList;
    Access::objects(catalog) = objects;
    QList<DdDictionaryString> texts;
    for (int ordinal = 0; ordinal < 100; ++ordinal) {
        DdDictionaryString text;
        text.language = QStringLiteral("en");
        text.text = QStringLiteral("text %1").arg(ordinal);
        text.fileName = QStringLiteral("0101.fm8");
        text.revision = QStringLiteral("01/01");
        text.ordinal = ordinal;
        texts.append(text);
    }
    Access::dictionaryStrings(catalog) = texts;
    DdMethod method;
    method.name = QStringLiteral("probe");
    method.fileName = QStringLiteral("0101.fm8");
    method.revision = QStringLiteral("01/01");
    Access::methods(catalog) = {method};
    Access::buildLookupIndexes(catalog);
    return catalog;
}

// Argument: the symbols of the package (one revision). Each iteration is 1000 dictionary texts
// looked up as a METHOD's literal_string(n) asks for them.
void BM_MethodTextLookup(benchmark::State& state)
{
    const DdCatalog catalog = lookupCatalog(int(state.range(0)), 1);
    const DdMethod method = catalog.methods().constFirst();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(catalog.dictionaryTextForMethod(method, i % 100));
    }
}
BENCHMARK(BM_MethodTextLookup)->Arg(100000)->Arg(400000)->ArgName("symbols")->Unit(benchmark::kMillisecond);

// Argument: the revisions that share each name among 100 000 variables. Each iteration is 1000
// lookups by name and revision and 1000 by name alone, as the tree and the METHOD input make them.
void BM_ScopedLookup(benchmark::State& state)
{
    const int revisions = int(state.range(0));
    const DdCatalog catalog = lookupCatalog(100000, revisions);
    const int names = 100000 / revisions;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QString name = QStringLiteral("v_%1").arg(i % names);
            benchmark::DoNotOptimize(catalog.objectByName(name, QStringLiteral("%1/01").arg(i % revisions + 1)));
            benchmark::DoNotOptimize(catalog.objectByName(name));
        }
    }
}
BENCHMARK(BM_ScopedLookup)->Arg(1)->Arg(1000)->ArgName("revisions")->Unit(benchmark::kMillisecond);

// Argument: the commands of the package (no number, so one row each). Load, import, layout and
// the command library; then one keystroke that lists them all again.
void BM_CommandLibraryPage(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = hostilePath(QStringLiteral("commands_%1").arg(count),
                                     [count]() { return ddWorkspaceManyCommandsPackage(count); });
    measurePageConstruction(state, path);
}
BENCHMARK(BM_CommandLibraryPage)->Arg(5000)->Arg(20000)->ArgName("commands")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CommandLibraryKeystroke(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString path = hostilePath(QStringLiteral("commands_%1").arg(count),
                                     [count]() { return ddWorkspaceManyCommandsPackage(count); });
    auto page = openPage(path);
    measureKeystrokes(state, *page, QStringLiteral("~"), QStringLiteral("c"));
}
BENCHMARK(BM_CommandLibraryKeystroke)->Arg(5000)->Arg(20000)->ArgName("commands")->Unit(benchmark::kMillisecond)->Iterations(3);

// The pages of hostile command shapes: argument 0 the size n, argument 1 the shape. Shape 0: n
// aliases of one numbered read record of n / 4 reply variables, all listed by root_menu; shape 1:
// the same record without a number, so that the library keeps every alias; shape 2: root_menu of
// revision FF/01 lists n command rows named shared_command, beside n other revisions with a command
// of that name.
QString commandShapePath(int n, qint64 shape)
{
    return hostilePath(QStringLiteral("command_shape_%1_%2").arg(n).arg(shape), [n, shape]() {
        return shape == 2 ? ddHostileMenuCommandsOfManyRevisionsPackage(n, n)
                          : ddHostileCommandAliasesMenuPackage(n, qMax(1, n / 4), shape == 0);
    });
}

// Load, import, layout and the first tree (the menu tree, or for shape 1 the command library).
void BM_CommandShapePage(benchmark::State& state)
{
    measurePageConstruction(state, commandShapePath(int(state.range(0)), state.range(1)));
}
BENCHMARK(BM_CommandShapePage)
    ->ArgsProduct({{1000, 4000}, {0, 1, 2}})
    ->ArgNames({"n", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One keystroke on those pages that finds every name ("i" for the aliases, "s" for the revisions).
void BM_CommandShapeKeystroke(benchmark::State& state)
{
    auto page = openPage(commandShapePath(int(state.range(0)), state.range(1)));
    measureKeystrokes(state, *page, QStringLiteral("~"), state.range(1) == 2 ? QStringLiteral("s") : QStringLiteral("i"));
}
BENCHMARK(BM_CommandShapeKeystroke)
    ->ArgsProduct({{1000, 4000}, {0, 1, 2}})
    ->ArgNames({"n", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Argument: n. The command library of shape 1 (n aliases without a number, every one listed, of one
// record of n / 4 reply variables); each iteration is one keystroke that every alias passes through
// its DD item text.
void BM_AliasLibraryKeystroke(benchmark::State& state)
{
    auto page = openPage(commandShapePath(int(state.range(0)), 1));
    page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
    QApplication::processEvents();
    measureKeystrokes(state, *page, QStringLiteral("~"), QStringLiteral("item_1"));
}
BENCHMARK(BM_AliasLibraryKeystroke)->Arg(1000)->Arg(4000)->ArgName("n")->Unit(benchmark::kMillisecond)->Iterations(2);

// Arguments as BM_CommandShapePage for the aliases (shapes 0 and 1). Each iteration selects
// root_menu, whose form holds a card for each of its n / 4 variables, with the detail dialog shown.
void BM_AliasMenuForm(benchmark::State& state)
{
    auto page = openPage(commandShapePath(int(state.range(0)), state.range(1)), true);
    for (auto _ : state)
        selectMenuShown(*page, QStringLiteral("root_menu"));
}
BENCHMARK(BM_AliasMenuForm)
    ->ArgsProduct({{1000, 4000, 16000}, {0, 1}})
    ->ArgNames({"n", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Argument: F, the compiled files that each add 36 members to the edit display "display", which
// root_menu lists 6000 times. Load, import, layout and the menu tree; then one keystroke that finds
// the display's METHOD but none of its members.
QString repeatedDisplayPath(int files)
{
    return hostilePath(QStringLiteral("repeated_display_%1").arg(files),
                       [files]() { return ddHostileRepeatedEditDisplayPackage(files, 6000); });
}

void BM_RepeatedMembersPage(benchmark::State& state)
{
    measurePageConstruction(state, repeatedDisplayPath(int(state.range(0))));
}
BENCHMARK(BM_RepeatedMembersPage)->Arg(100)->Arg(400)->ArgName("files")->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RepeatedMembersKeystroke(benchmark::State& state)
{
    auto page = openPage(repeatedDisplayPath(int(state.range(0))));
    measureKeystrokes(state, *page, QStringLiteral("~"), QStringLiteral("display_m"));
}
BENCHMARK(BM_RepeatedMembersKeystroke)->Arg(100)->Arg(400)->ArgName("files")->Unit(benchmark::kMillisecond)->Iterations(2);

// The shapes whose page actions multiplied two counts of the package, each at n and 4n.

// Shape 0: root_menu lists n submenus that each list the same n variables. Shape 1: root_menu
// lists n submenus that each list every other one, the last also target_menu (a complete graph).
QString budgetShapePath(int n, qint64 shape)
{
    return hostilePath(QStringLiteral("budget_shape_%1_%2").arg(n).arg(shape), [n, shape]() {
        return shape == 0 ? ddWorkspaceMenuGridPackage(n, n) : ddWorkspaceCompleteMenuGraphPackage(n);
    });
}

// Load, import, layout and the menu tree, held to the page's step budget.
void BM_BudgetShapePage(benchmark::State& state)
{
    measurePageConstruction(state, budgetShapePath(int(state.range(0)), state.range(1)));
}
BENCHMARK(BM_BudgetShapePage)
    ->ArgsProduct({{250, 1000}, {0, 1}})
    ->ArgNames({"n", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One keystroke that finds nothing, then one that finds a few names, and the clearing of the box.
void BM_BudgetShapeKeystroke(benchmark::State& state)
{
    auto page = openPage(budgetShapePath(int(state.range(0)), state.range(1)));
    measureKeystrokes(state, *page, QStringLiteral("zzz"), QStringLiteral("value_1"));
    typeQuery(*page, QStringLiteral("zzz"));
    QElapsedTimer clearing;
    clearing.start();
    typeQuery(*page, QString());
    state.counters["clearing ms"] = double(clearing.nsecsElapsed()) / 1e6;
}
BENCHMARK(BM_BudgetShapeKeystroke)
    ->ArgsProduct({{250, 1000}, {0, 1}})
    ->ArgNames({"n", "shape"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The complete graph: each iteration selects graph_menu_60, which the tree reaches through the 60
// graph menus before it, with the detail dialog shown, and so works out its breadcrumb; then one
// completed frame while it stays selected (the preview and the breadcrumb again).
void BM_DenseGraphMenuSelection(benchmark::State& state)
{
    auto page = openPage(budgetShapePath(int(state.range(0)), 1));
    qint64 crumbs = 0;
    double frameMs = 0;
    for (auto _ : state) {
        selectMenuShown(*page, QStringLiteral("graph_menu_60"));
        state.PauseTiming();
        QElapsedTimer frame;
        frame.start();
        DdDevicePageTestAccess::handleCompletedFrame(*page, benchmarkResponse(1));
        frameMs = double(frame.nsecsElapsed()) / 1e6;
        crumbs = DdDevicePageTestAccess::breadcrumbLength(*page);
        state.ResumeTiming();
    }
    state.counters["tree items"] = treeItems(*page);
    state.counters["breadcrumb"] = double(crumbs);
    state.counters["frame ms"] = frameMs;
}
BENCHMARK(BM_DenseGraphMenuSelection)->Arg(250)->Arg(1000)->ArgName("n")->Unit(benchmark::kMillisecond)->Iterations(3);

// n aliases of one read record of 1000 reply items beside one write of item_0. Each iteration
// selects the write in the command library (its preview asks for the paired read) and looks up its
// safety plan as a send, a frame and a batch step do; the counters show the searches made once per
// page against the lookups of every later action.
QString aliasesBesideAWritePath(int n)
{
    return hostilePath(QStringLiteral("aliases_write_%1").arg(n),
                       [n]() { return ddHostileAliasesBesideAWritePackage(n, 1000); });
}

void BM_AliasesPairedReadAndPlan(benchmark::State& state)
{
    auto page = openPage(aliasesBesideAWritePath(int(state.range(0))));
    page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
    QApplication::processEvents();
    const HartCommandDefinition write = page->findCommandByNumber(141, QString());
    const HartCommandDefinition read = page->findCommandByNumber(140, QString());
    for (auto _ : state) {
        page->selectTreeObject(QStringLiteral("command"), DdTreeRole::CommandId, read.id);
        page->selectTreeObject(QStringLiteral("command"), DdTreeRole::CommandId, write.id);
        benchmark::DoNotOptimize(DdDevicePageTestAccess::planFor(*page, write).readBackCommand);
    }
    state.counters["paired read"] = page->pairedReadCommandNumber(write);
    state.counters["searches"] = double(DdDevicePageTestAccess::commandAnswerSearches(*page));
    state.counters["lookups"] = double(DdDevicePageTestAccess::commandAnswerLookups(*page));
}
BENCHMARK(BM_AliasesPairedReadAndPlan)->Arg(4000)->Arg(16000)->ArgName("n")->Unit(benchmark::kMillisecond)->Iterations(3);

// The read-back search a send of that write makes through the operation controller, over every
// command of the package (the aliases share their reply fields, which are paired once).
void BM_AliasesReadBackSearch(benchmark::State& state)
{
    DdCatalog catalog;
    if (!catalog.loadFromPath(aliasesBesideAWritePath(int(state.range(0))), nullptr))
        state.SkipWithError("the package did not load");
    const QList<HartCommandDefinition> commands = HartCommandRepository::commandsFromCatalog(catalog);
    HartCommandDefinition write;
    for (const HartCommandDefinition& command : commands) {
        if (command.commandNumber == 141)
            write = command;
    }
    int readBack = -1;
    for (auto _ : state) {
        const HartExecutionSafetyPlan plan = planHartExecution(write, commands);
        readBack = resolveHartReadBackCommand(plan, write, commands).commandNumber;
    }
    state.counters["commands"] = double(commands.size());
    state.counters["read-back"] = readBack;
}
BENCHMARK(BM_AliasesReadBackSearch)->Arg(4000)->Arg(16000)->ArgName("n")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
