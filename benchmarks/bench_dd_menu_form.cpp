// The DD menu form under the offscreen platform.
//
// A menu of 200 variables: every variable has a read and a write command (five variables per
// command) and a value read before, so each card gets its value line, an editor (a line edit, a
// drop-down of six options or a bit-field editor) and both buttons. Each showing replaces the
// cards of the previous one; the time includes the deletion of those old widgets, and in the
// second case also the layout and the painting of the new ones in a visible window.
//
// Menus of 10 000 and 50 000 variables (twenty per command), of which one page of cards is built:
// the form alone on screen, the requests of a write of the whole menu, and on the workspace page
// of a package of that shape the first selection of the menu in the tree and the first opening
// of the detail dialog on it with the memory they add (also for 180 000 variables, a menu record
// of nearly the 1 MB the reader takes), both again later, and a click on "一键写入" until the
// confirmation dialog is up.
//
// A menu of 40 METHODs of 1 MB each on the workspace page: the menu selected again after the
// first time, when every METHOD card is drawn from the verdicts already worked out.

#include "dd_menu_form_widget.h"

#include "dd_catalog.h"
#include "dd_catalog_test_access.h"
#include "dd_device_page.h"
#include "dd_test_catalog.h"
#include "dd_workspace_packages.h"
#include "gui_benchmark_main.h"
#include "hart_command.h"
#include "home_page.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace {

const QString kRevision = QStringLiteral("05/01");
constexpr int kVariables = 200;
constexpr int kVariablesPerCommand = 5;
constexpr int kLargeVariablesPerCommand = 20;

struct MenuWorkload
{
    DdCatalog catalog;
    QHash<QString, QList<HartCommandDefinition>> commandsByVariable;
    DdMenu menu;
    QHash<int, QHash<QString, QString>> values;
};

DdObject workloadVariable(int index)
{
    const QString name = QStringLiteral("menu_var_%1").arg(index);
    const uint id = 16400 + uint(index);
    switch (index % 10) {
    case 0:
    case 1: {
        DdObject object = ddTestVariable(kRevision, id, name, QStringLiteral("ENUMERATED"), 1);
        for (int code = 0; code < 6; ++code)
            object.details->enumMembers.append(ddTestEnumMember(code, QStringLiteral("Option %1").arg(QChar('A' + code))));
        return object;
    }
    case 2: {
        DdObject object = ddTestVariable(kRevision, id, name, QStringLiteral("UNSIGNED"), 1);
        object.details->bitFields = {ddTestBitField(QStringLiteral("low_mode"), 0x0F, 0, {0, 1, 2, 3}, {{1, QStringLiteral("Linear")}}),
                            ddTestBitField(QStringLiteral("high_mode"), 0xF0, 4, {0, 1}, {{1, QStringLiteral("REVERSE")}})};
        return object;
    }
    default: {
        DdObject object = ddTestVariable(kRevision, id, name, QStringLiteral("FLOAT"), 4);
        object.details->unitText = QStringLiteral("mA");
        object.details->labelEn = QStringLiteral("Upper Range Value %1").arg(index);
        return object;
    }
    }
}

MenuWorkload buildWorkload(int variables, int perCommand)
{
    MenuWorkload w;
    DdTestCatalogContent content;
    for (int i = 0; i < variables; ++i) {
        content.objects.append(workloadVariable(i));
        w.menu.items.append(DdMenuItem{QStringLiteral("variable"), uint(i), content.objects.last().name});
    }
    const int groups = (variables + perCommand - 1) / perCommand;
    for (int g = 0; g < groups; ++g) {
        QList<uint> ids;
        for (int k = 0; k < perCommand && g * perCommand + k < variables; ++k)
            ids.append(16400 + uint(g * perCommand + k));
        const uint readId = 1000000 + uint(g);
        const uint writeId = 2000000 + uint(g);
        content.objects.append(ddTestCommand(kRevision, readId, QStringLiteral("read_group_%1").arg(g),
                                             QStringLiteral("read"), 128 + g));
        content.objects.append(ddTestCommand(kRevision, writeId, QStringLiteral("write_group_%1").arg(g),
                                             QStringLiteral("write"), 128 + groups + g));
        content.commandTemplates.append(ddTestCommandRecord(kRevision, readId, 128 + g, {}, ids));
        content.commandTemplates.append(ddTestCommandRecord(kRevision, writeId, 128 + groups + g, ids, ids));
    }
    w.menu.name = QStringLiteral("big_menu");
    w.menu.revision = kRevision;
    w.catalog = ddTestCatalog(content);
    DdCatalogTestAccess::buildLookupIndexes(w.catalog);

    const QList<HartCommandDefinition> commands = HartCommandRepository::commandsFromCatalog(w.catalog);
    for (const HartCommandDefinition& command : commands) {
        for (const HartCommandField& field : command.requestFields + command.responseFields) {
            QList<HartCommandDefinition>& carrying = w.commandsByVariable[field.name];
            if (carrying.isEmpty() || carrying.last().id != command.id)
                carrying.append(command);
        }
        if (command.access.compare(QLatin1String("read"), Qt::CaseInsensitive) == 0) {
            for (const HartCommandField& field : command.responseFields)
                w.values[command.commandNumber][field.name] = QStringLiteral("%1").arg(field.variableId % 6);
        }
    }
    return w;
}

// The workload of that many variables, built once per process.
const MenuWorkload& workload(int variables = kVariables, int perCommand = kVariablesPerCommand)
{
    static std::map<std::pair<int, int>, std::unique_ptr<MenuWorkload>> built;
    std::unique_ptr<MenuWorkload>& slot = built[{variables, perCommand}];
    if (!slot)
        slot = std::make_unique<MenuWorkload>(buildWorkload(variables, perCommand));
    return *slot;
}

// One turn of an event loop, as after the click that showed the menu: the events the new
// widgets posted (in a visible window the layout and the painting), and the deletion of the
// widgets the form let go.
void runEventLoopOnce()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

void configure(DdMenuFormWidget* form, const MenuWorkload& w)
{
    form->setCatalog(&w.catalog);
    form->setVariableCommandLookup([&w](const QString& name) { return w.commandsByVariable.value(name); });
    form->setSendHandler([](const HartCommandDefinition&, const QByteArray&) { return true; });
    form->setBatchSendHandler([](const QList<DdMenuCommandRequest>&, bool) {});
}

// showMenu inside a hidden dialog.
void BM_ShowMenuOf200Variables(benchmark::State& state)
{
    const MenuWorkload& w = workload();
    QWidget dialog;  // never shown: no layout, no painting
    auto* form = new DdMenuFormWidget(&dialog);
    configure(form, w);
    form->showMenu(w.menu, w.values, true);
    runEventLoopOnce();
    for (auto _ : state) {
        form->showMenu(w.menu, w.values, true);
        runEventLoopOnce();
    }
    state.counters["cards"] = double(kVariables);
}
BENCHMARK(BM_ShowMenuOf200Variables)->Unit(benchmark::kMillisecond);

// The first showing of a menu of METHODs whose bodies are each just under the longest that is
// read, made of the shortest statements ("a:"), with no verdict known yet (a fresh set of verdicts
// each time): what the METHOD cards check before the form appears.
void BM_ShowMenuOfHugeMethodsFirstTime(benchmark::State& state)
{
    const int methods = int(state.range(0));
    static QHash<int, std::shared_ptr<DdCatalog>> catalogs;
    std::shared_ptr<DdCatalog>& catalog = catalogs[methods];
    DdMenu menu;
    menu.name = QStringLiteral("method_menu");
    menu.revision = QStringLiteral("05/01");
    if (!catalog) {
        DdTestCatalogContent content;
        QString body;
        while (body.size() + 2 <= DdMethodInterpreter::kMaxBodyCharacters)
            body += QStringLiteral("a:");
        for (int i = 0; i < methods; ++i) {
            DdMethod method = ddTestMethod(menu.revision, QStringLiteral("method_%1").arg(i), {});
            method.body = body;
            content.methods.append(method);
        }
        catalog = std::make_shared<DdCatalog>(ddTestCatalog(content));
    }
    for (int i = 0; i < methods; ++i)
        menu.items.append(DdMenuItem{QStringLiteral("method"), 0, QStringLiteral("method_%1").arg(i)});
    QWidget dialog;  // never shown
    auto* form = new DdMenuFormWidget(&dialog);
    form->setCatalog(catalog.get());
    for (auto _ : state) {
        DdMethodValidations validations;
        form->setMethodValidations(&validations);
        form->showMenu(menu, {}, true);
        form->clear();
        form->setMethodValidations(nullptr);
        runEventLoopOnce();
    }
    state.counters["cards"] = double(methods);
}
BENCHMARK(BM_ShowMenuOfHugeMethodsFirstTime)->Arg(8)->Arg(32)->Iterations(2)->Unit(benchmark::kMillisecond);

// Shows the menu of the workload again and again in a visible scrolling window of the detail
// dialog's size; the number of pages of the form, or 0 when the state never ran.
int showOnScreen(benchmark::State& state, const MenuWorkload& w)
{
    QScrollArea window;
    window.resize(860, 760);
    window.setWidgetResizable(true);
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new DdMenuFormWidget;
    window.setWidget(form);
    configure(form, w);
    window.show();
    form->showMenu(w.menu, w.values, true);
    runEventLoopOnce();
    for (auto _ : state) {
        form->showMenu(w.menu, w.values, true);
        runEventLoopOnce();
    }
    return form->pageCount();
}

// The same inside the visible window.
void BM_ShowMenuOf200VariablesOnScreen(benchmark::State& state)
{
    showOnScreen(state, workload());
}
BENCHMARK(BM_ShowMenuOf200VariablesOnScreen)->Unit(benchmark::kMillisecond);

// A menu of that many variables in the visible window: one page of cards is built.
void BM_ShowLargeMenuOnScreen(benchmark::State& state)
{
    state.counters["pages"] = double(showOnScreen(state, workload(int(state.range(0)), kLargeVariablesPerCommand)));
}
BENCHMARK(BM_ShowLargeMenuOnScreen)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The requests of a write of the whole menu: every variable edited or read, twenty fields per
// command.
void BM_BuildWriteBatchOfLargeMenu(benchmark::State& state)
{
    const MenuWorkload& w = workload(int(state.range(0)), kLargeVariablesPerCommand);
    QWidget dialog;
    auto* form = new DdMenuFormWidget(&dialog);
    configure(form, w);
    form->showMenu(w.menu, w.values, true);
    runEventLoopOnce();
    qsizetype requests = 0;
    for (auto _ : state) {
        QString error;
        requests = form->buildWriteBatch(&error).size();
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    }
    state.counters["requests"] = double(requests);
}
BENCHMARK(BM_BuildWriteBatchOfLargeMenu)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The workspace page
// ---------------------------------------------------------------------------------------------

// A session page that reports the device of the workspace packages as identified by command 0,
// without a port: the execution revision 03/01 is bound, nothing can be sent.
class IdentifiedHomePage : public HomePage
{
public:
    HartOnlineDeviceIdentity onlineDeviceIdentity() const override
    {
        HartOnlineDeviceIdentity identity;
        identity.valid = true;
        identity.hasManufacturer = true;
        identity.manufacturerId = quint16(kDdWorkspaceManufacturer);
        identity.expandedDeviceType = quint16((kDdWorkspaceManufacturer << 8) | kDdWorkspaceDeviceType);
        identity.universalRevision = 7;
        identity.deviceRevision = 3;
        identity.deviceId = 0x123456;
        identity.uniqueAddress = QByteArray::fromHex("A606123456");
        return identity;
    }
};

// A page on a package written once per process under a session page that identifies its device.
struct PageWorkload
{
    QTemporaryDir directory;
    IdentifiedHomePage home;
    std::unique_ptr<DdDevicePage> page;

    explicit PageWorkload(const DdFixturePackage& package)
    {
        const QString path = directory.filePath(QStringLiteral("package"));
        if (!directory.isValid() || !writeDdFixturePackage(path, package))
            qFatal("cannot write the DD package");
        page = std::make_unique<DdDevicePage>(path, &home);
        if (!page->isLoaded())
            qFatal("cannot load the DD package: %s", qPrintable(page->loadError()));
        page->resize(1320, 880);
        page->show();
        runEventLoopOnce();
    }

    DdMenuFormWidget* form() const { return page->findChild<DdMenuFormWidget*>(); }
    QDialog* dialog() const { return page->findChild<QDialog*>(); }

    bool selectMenu(const QString& name) const
    {
        const bool found = page->selectTreeObject(QStringLiteral("menu"), DdTreeRole::MenuName, name);
        runEventLoopOnce();
        return found;
    }
};

// The resident memory of the process and its peak since the last reset, in MB (Linux).
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

PageWorkload& largeMenuPage(int variables)
{
    static std::map<int, std::unique_ptr<PageWorkload>> built;
    std::unique_ptr<PageWorkload>& slot = built[variables];
    if (!slot)
        slot = std::make_unique<PageWorkload>(ddWorkspaceLargeMenuPackage(variables, kLargeVariablesPerCommand));
    return *slot;
}

// What the user meets first on a page just opened: the menu selected in the tree for the first
// time (counter select_ms), then the detail dialog opened on it (open_ms), and the memory held
// afterwards and the peak during both, above what the page held before (rss_added_MB,
// peak_added_MB).
void BM_PageFirstSelectAndOpenLargeMenu(benchmark::State& state)
{
    PageWorkload w(ddWorkspaceLargeMenuPackage(int(state.range(0)), kLargeVariablesPerCommand));
    w.dialog()->hide();
    runEventLoopOnce();
    for (auto _ : state) {
        const double before = statusMegabytes("VmRSS:");
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        if (!w.selectMenu(QStringLiteral("large_menu")))
            state.SkipWithError("large_menu is not in the tree");
        const qint64 selected = clock.nsecsElapsed();
        w.page->showCommandDetailDialog();
        runEventLoopOnce();
        const qint64 opened = clock.nsecsElapsed();
        state.SetIterationTime(double(opened) / 1e9);
        state.counters["select_ms"] = double(selected) / 1e6;
        state.counters["open_ms"] = double(opened - selected) / 1e6;
        state.counters["rss_added_MB"] = statusMegabytes("VmRSS:") - before;
        state.counters["peak_added_MB"] = statusMegabytes("VmHWM:") - before;
        state.counters["pages"] = double(w.form()->pageCount());
    }
}
BENCHMARK(BM_PageFirstSelectAndOpenLargeMenu)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(180000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The selection of the menu in the tree (after another menu was selected), with the dialog
// closed.
void BM_PageSelectLargeMenu(benchmark::State& state)
{
    PageWorkload& w = largeMenuPage(int(state.range(0)));
    w.dialog()->hide();
    for (auto _ : state) {
        state.PauseTiming();
        w.selectMenu(QStringLiteral("root_menu"));
        state.ResumeTiming();
        if (!w.selectMenu(QStringLiteral("large_menu")))
            state.SkipWithError("large_menu is not in the tree");
    }
    state.counters["pages"] = double(w.form()->pageCount());
}
BENCHMARK(BM_PageSelectLargeMenu)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The detail dialog opened on the selected menu, laid out and painted.
void BM_PageOpenLargeMenuDialog(benchmark::State& state)
{
    PageWorkload& w = largeMenuPage(int(state.range(0)));
    w.selectMenu(QStringLiteral("large_menu"));
    for (auto _ : state) {
        w.page->showCommandDetailDialog();
        runEventLoopOnce();
        state.PauseTiming();
        w.dialog()->hide();
        runEventLoopOnce();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PageOpenLargeMenuDialog)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// "一键写入" of the whole menu until the batch confirmation is up (then declined): the requests
// of the form, the checks and plans of the page and the confirmation dialog's set-up.
void BM_PageWriteLargeMenuUntilConfirmation(benchmark::State& state)
{
    PageWorkload& w = largeMenuPage(int(state.range(0)));
    w.selectMenu(QStringLiteral("large_menu"));
    DdMenuFormWidget* form = w.form();
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 shownAfterNs = -1;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&]() {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shownAfterNs = clock.nsecsElapsed();
                watch.stop();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
            }
        });
        watch.start();
        clock.start();
        QString error;
        const QList<DdMenuCommandRequest> requests = form->buildWriteBatch(&error);
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
        w.page->startMenuBatch(requests, true);
        watch.stop();
        if (shownAfterNs < 0)
            state.SkipWithError("no confirmation dialog");
        state.SetIterationTime(double(shownAfterNs) / 1e9);
    }
}
BENCHMARK(BM_PageWriteLargeMenuUntilConfirmation)
    ->Arg(10000)
    ->Arg(50000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A menu of 40 METHODs of 1 MB each, selected again (after another menu): every METHOD card is
// drawn from the verdict on its body worked out the first time (counter first_ms: that first
// selection, which checks every body once).
void BM_PageReselectMenuOfLongMethods(benchmark::State& state)
{
    static PageWorkload w(ddWorkspaceLongMethodsPackage(40, 1 << 20));
    static double firstMs = [] {
        w.dialog()->hide();
        QElapsedTimer clock;
        clock.start();
        w.selectMenu(QStringLiteral("method_menu"));
        return double(clock.nsecsElapsed()) / 1e6;
    }();
    state.counters["first_ms"] = firstMs;
    for (auto _ : state) {
        state.PauseTiming();
        w.selectMenu(QStringLiteral("root_menu"));
        state.ResumeTiming();
        if (!w.selectMenu(QStringLiteral("method_menu")))
            state.SkipWithError("method_menu is not in the tree");
    }
}
BENCHMARK(BM_PageReselectMenuOfLongMethods)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
