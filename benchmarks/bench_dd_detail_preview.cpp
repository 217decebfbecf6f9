// The detail dialog of the DD workspace page refreshing its preview on one keystroke in the
// request form of a write command with 20 request fields (and a read answering the same 20):
// the payload structure table of 40 rows, the overview, the payload from the 20 editors, the
// request frame and its preview table. The page follows a simulated device identified by command
// 0, so the frame is built with the device's long address and the send button passes the
// identity gate. Offscreen, with the dialog hidden and with it shown (then the dialog's layout
// and painting after the keystroke are counted too).

#include "dd_device_page.h"

#include "dd_workspace_packages.h"
#include "hart_device_simulator.h"
#include "home_page.h"
#include "pivot.h"
#include "session_page_driver.h"
#include "gui_benchmark_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRequestFields = 20;

void runEventLoopOnce()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// A page on the wide command, its session, and the first line edit of the request form.
struct Workload
{
    QTemporaryDir directory;
    HartDeviceSimulator simulator;
    std::unique_ptr<HomePage> home;
    std::unique_ptr<DdDevicePage> page;
    QLineEdit* editor = nullptr;
};

std::unique_ptr<Workload> makeWorkload()
{
    auto w = std::make_unique<Workload>();
    const QString path = w->directory.filePath(QStringLiteral("wide"));
    if (!w->directory.isValid() || !writeDdFixturePackage(path, ddWorkspaceWideCommandPackage(kRequestFields)))
        qFatal("cannot write the DD package");
    w->simulator.config().deviceRevision = 3;
    if (!w->simulator.start())
        qFatal("no pseudo-terminal");
    w->home = std::make_unique<HomePage>();
    if (!SessionPageDriver::connectTo(w->home.get(), w->simulator.slavePath())
        || !QTest::qWaitFor([&w]() { return w->home->onlineDeviceIdentity().valid; }, 5000))
        qFatal("the simulated device did not answer");

    w->page = std::make_unique<DdDevicePage>(path, w->home.get());
    w->page->findChild<FluentQt::Pivot*>(QStringLiteral("ddBrowseMode"))->setCurrentItem(QStringLiteral("commands"));
    auto* tree = w->page->findChild<QTreeWidget*>(QStringLiteral("ddCommandTree"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, DdTreeRole::DdText).toString() == QLatin1String("write_wide_block"))
            tree->setCurrentItem(*it);
    }
    for (QLineEdit* edit : w->page->findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("请求字段 wide_field_0"))
            w->editor = edit;
    }
    for (QAbstractButton* button : w->page->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("发送选中的 DD 命令") && !button->isEnabled())
            qFatal("the send button is off: the frame or the identity gate failed");
    }
    if (!w->editor)
        qFatal("the request form has no editor for the first field");
    return w;
}

void typeInto(Workload& w, benchmark::State& state, bool shown)
{
    auto* dialog = w.page->findChild<QDialog*>();
    if (shown)
        dialog->show();
    runEventLoopOnce();
    int keystroke = 0;
    for (auto _ : state) {
        w.editor->setText(QString::number(1.5 + (keystroke++ % 7)));
        if (shown)
            runEventLoopOnce();
    }
    dialog->hide();
    state.counters["fields"] = double(kRequestFields);
}

// Built once, taken down before the application.
std::unique_ptr<Workload> shared;

Workload& workload()
{
    if (!shared)
        shared = makeWorkload();
    return *shared;
}

void BM_PreviewOnKeystroke(benchmark::State& state)
{
    typeInto(workload(), state, false);
}
BENCHMARK(BM_PreviewOnKeystroke)->Unit(benchmark::kMillisecond);

void BM_PreviewOnKeystrokeDialogShown(benchmark::State& state)
{
    typeInto(workload(), state, true);
}
BENCHMARK(BM_PreviewOnKeystrokeDialogShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int result = runRegisteredBenchmarks(argc, argv);
    shared.reset();  // its widgets go while the application still exists
    return result;
}
