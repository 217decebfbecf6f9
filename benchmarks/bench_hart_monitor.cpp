// The frame monitor under load, offscreen, the panel shown at 1300 x 800 and its trace full (5000
// rows of command 0 and command 48 traffic: requests, answers with their decoded details, and a
// time-out now and then):
//  - one frame appended to the full trace, without and with a search text: amortised over bursts
//    of 100 appends with the events they cause handled once per burst, and painted, with the
//    events (layout, header sizes, painting the table, log and detail pane) handled after every
//    append;
//  - one keystroke in the search field: the whole trace filtered anew and painted;
//  - the CSV and JSON export of 5000 rows (written through QSaveFile, which syncs to disk);
//  - the resident memory of a full panel (trace and raw log), measured first;
//  - response frames of a command whose DD record lists many reply items (2 000 and 8 000, of
//    100-character names): the time of one append and the resident memory each listed frame adds;
//  - a flood of long log lines (a METHOD that logs a name of 16 or 64 KB): 200 lines queued and
//    shown in one event-loop turn, the longest such turn, and the characters the raw log keeps.
// Real traffic at 1200 baud is 4-5 frames/s; a burst or a broken device can bring 100 frames/s,
// so an append should stay within about 1 ms and a keystroke within about 50 ms.
#include "gui_benchmark_main.h"
#include "hart_monitor_panel.h"

#include "dd_catalog.h"
#include "dd_fixture_writer.h"
#include "dd_hostile_packages_commands.h"
#include "hart_command.h"
#include "hart_frame.h"
#include "hart_test_frames.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QLineEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kTraceRows = 5000;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The four messages of one polling round and their variations.
struct Traffic
{
    QByteArray identityRequest;
    HartFrame identityAnswer;
    QByteArray statusRequest;
    HartFrame statusAnswer;
    HartFrame statusAnswerWithWarning;

    Traffic()
    {
        HartDeviceProfile shortForm;
        identityRequest = buildHartCommandFrame(shortForm, 0, QByteArray(), nullptr).bytes;
        identityAnswer = hartTestResponse(
            0, hex("0000" "FE2606050703020800123456050400" "2A" "00" "0026" "0026" "01"), false, 0x06, hex("80"));

        HartDeviceProfile longForm;
        longForm.addressMode = HartAddressMode::LongAddress;
        longForm.longAddress = hex("2606123456");
        statusRequest = buildHartCommandFrame(longForm, 48, QByteArray(), nullptr).bytes;
        statusAnswer = hartTestResponse(48, hex("0010" "00000000000000" "0C" "00000000000000000000000000"));
        statusAnswerWithWarning = hartTestResponse(48, hex("0E50" "01020000000000" "0C" "0102030405060000000000000000"));
    }

    void feed(HartMonitorPanel* panel, quint64 step) const
    {
        const quint64 transaction = step / 2 + 1;
        switch (step % 8) {
        case 0:
        case 4:
            panel->appendOutgoing(identityRequest, transaction, 0);
            break;
        case 1:
        case 5:
            panel->appendFrame(QStringLiteral("RX"), identityAnswer, transaction);
            break;
        case 2:
        case 6:
            panel->appendOutgoing(statusRequest, transaction, 0);
            break;
        case 3:
            panel->appendFrame(QStringLiteral("RX"), statusAnswer, transaction);
            break;
        default:
            if (step % 64 == 7)
                panel->appendTransactionEvent(transaction, 48, QStringLiteral("事务响应超时"), true);
            else
                panel->appendFrame(QStringLiteral("RX"), statusAnswerWithWarning, transaction);
            break;
        }
    }
};

const Traffic& traffic()
{
    static const Traffic instance;
    return instance;
}

std::unique_ptr<HartMonitorPanel> fullPanel()
{
    auto panel = std::make_unique<HartMonitorPanel>();
    panel->resize(1300, 800);
    panel->show();
    QCoreApplication::processEvents();
    for (quint64 step = 0; step < quint64(kTraceRows); ++step)
        traffic().feed(panel.get(), step);
    QCoreApplication::processEvents();
    return panel;
}

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

void BM_FullPanelResidentMemory(benchmark::State& state)
{
    {
        // Fonts, styles and the offscreen backing store, paid once by the first window.
        HartMonitorPanel warmUp;
        warmUp.resize(1300, 800);
        warmUp.show();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const qint64 before = residentBytes();
        std::unique_ptr<HartMonitorPanel> panel = fullPanel();
        const qint64 after = residentBytes();
        state.counters["panel_MiB"] = double(after - before) / (1024.0 * 1024.0);
        state.counters["process_MiB"] = double(after) / (1024.0 * 1024.0);
        state.counters["rows"] = panel->traceModel()->rowCount();
    }
}
BENCHMARK(BM_FullPanelResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One more frame into the full trace. Painted: the events each append causes (layout, header
// sizes, painting the table, log and detail pane) are handled after every append, as when frames
// arrive one by one; amortised: they are handled once per 100 appends, as in a burst.
void BM_AppendAtCapacity(benchmark::State& state)
{
    const bool search = state.range(0) != 0;
    const int appendsPerRound = state.range(1) != 0 ? 1 : 100;
    std::unique_ptr<HartMonitorPanel> panel = fullPanel();
    if (search)
        panel->findChild<QLineEdit*>(QStringLiteral("traceSearch"))->setText(QStringLiteral("CMD 48"));
    QCoreApplication::processEvents();
    quint64 step = kTraceRows;
    for (auto _ : state) {
        for (int i = 0; i < appendsPerRound; ++i)
            traffic().feed(panel.get(), step++);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * appendsPerRound);
    state.counters["per_append_us"] =
        benchmark::Counter(double(state.iterations() * appendsPerRound), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rows"] = panel->traceModel()->rowCount();
    state.SetLabel(std::string(search ? "search \"CMD 48\"" : "no search") + (appendsPerRound == 1 ? ", painted" : ", amortised"));
}
BENCHMARK(BM_AppendAtCapacity)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A catalog whose record of command 140 replies `items` variables of 100-character names, loaded
// from a package the DD fixture writer made.
std::unique_ptr<DdCatalog> catalogOfManyReplyItems(int items)
{
    const DdFixturePackage package = ddHostileManyReplyItemsPackage(items);
    QTemporaryDir dir;
    auto catalog = std::make_unique<DdCatalog>();
    QString error;
    if (!dir.isValid() || !writeDdFixturePackage(dir.path(), package) || !catalog->loadFromDirectory(dir.path(), &error))
        qFatal("bench_hart_monitor: cannot load the package of many reply items: %s", qPrintable(error));
    return catalog;
}

// 500 answers of that command appended to an empty trace, the events handled once per 100.
void BM_AppendFramesOfManyReplyItems(benchmark::State& state)
{
    constexpr int kFrames = 500;
    const std::unique_ptr<DdCatalog> catalog = catalogOfManyReplyItems(int(state.range(0)));
    const HartFrame answer = hartTestResponse(140, hex("0000" "00000001"));
    double frames = 0;
    for (auto _ : state) {
        HartMonitorPanel panel;
        panel.resize(1300, 800);
        panel.show();
        panel.setDdCatalog(catalog.get());
        QCoreApplication::processEvents();
        const qint64 before = residentBytes();
        for (int i = 0; i < kFrames; ++i) {
            panel.appendFrame(QStringLiteral("RX"), answer, quint64(i + 1));
            if (i % 100 == 99)
                QCoreApplication::processEvents();
        }
        state.counters["KiB_per_frame"] = double(residentBytes() - before) / 1024.0 / kFrames;
        frames += kFrames;
    }
    state.counters["per_append_us"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendFramesOfManyReplyItems)->Arg(2000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One keystroke in the search field over the full trace, painted.
void BM_SearchKeystroke(benchmark::State& state)
{
    std::unique_ptr<HartMonitorPanel> panel = fullPanel();
    auto* search = panel->findChild<QLineEdit*>(QStringLiteral("traceSearch"));
    const QString texts[] = {QStringLiteral("CMD 4"), QStringLiteral("CMD 48")};
    int next = 0;
    for (auto _ : state) {
        search->setText(texts[next]);
        next = 1 - next;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state)
{
    std::unique_ptr<HartMonitorPanel> panel = fullPanel();
    const HartTraceModel* model = panel->traceModel();
    QList<int> rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(row);
    QTemporaryDir dir;
    const QString path = dir.filePath(state.range(0) != 0 ? QStringLiteral("trace.json") : QStringLiteral("trace.csv"));
    for (auto _ : state) {
        QString error;
        if (!model->exportRows(path, rows, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["file_KiB"] = double(QFile(path).size()) / 1024.0;
    state.SetLabel(state.range(0) != 0 ? "JSON" : "CSV");
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Argument: the length of one line in KB. Each iteration queues 200 lines and lets the event loop
// show them, as a METHOD run between two requests does.
void BM_LogFlood_LongLines(benchmark::State& state)
{
    HartMonitorPanel panel;
    panel.resize(1300, 800);
    panel.show();
    QCoreApplication::processEvents();
    const QString line = QStringLiteral("读取 DD integer变量 ") + QString(int(state.range(0)) * 1024, QLatin1Char('n'))
                         + QStringLiteral(" = 1.5");
    double longestMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i)
            panel.queueLog(line);
        clock.start();
        QCoreApplication::processEvents();
        longestMs = qMax(longestMs, double(clock.nsecsElapsed()) / 1e6);
    }
    QPlainTextEdit* log = nullptr;
    for (QPlainTextEdit* edit : panel.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("HART 原始通信日志"))
            log = edit;
    }
    state.counters["longest turn ms"] = longestMs;
    state.counters["log chars"] = log ? double(log->document()->characterCount()) : 0;
    state.counters["process_MiB"] = double(residentBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LogFlood_LongLines)->Arg(16)->Arg(64)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return runGuiBenchmarks(argc, argv);
}
