// Downloading a 100 MB update package from a loopback HTTPS server (TLS, streamed SHA-256, written
// through a save file and committed), against `sha256sum` of the same file in the same run: the
// download should stay within three times the cost of hashing alone. The server runs on a thread
// of its own, as a remote host would. The memory counters show the process's peak resident size
// above its idle size (over all downloads, the first one with its one-time costs such as loading
// TLS or fonts, and over the later ones) and its resident size at each quarter of the transfer:
// streaming keeps them flat, whatever the package size.
//
// The same download once more inside the download dialog (offscreen), which adds the cost of
// showing the progress after every piece.
//
// Run from a release build: build/release/benchmarks/bench_update_download

#include "update_download_dialog.h"
#include "update_package_download.h"

#include "loopback_https_server.h"
#include "gui_benchmark_main.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

constexpr qint64 kPackageBytes = 100 * 1024 * 1024;
const QString kVersion = QStringLiteral("0.3.7");
const QString kFileName = QStringLiteral("Corvane-0.3.7-linux-x64.deb");

struct Fixture
{
    QTemporaryDir directory;
    QString packagePath;
    QByteArray digest; // lower-case hexadecimal
    std::unique_ptr<LoopbackHttpsServer> server;
    QThread serverThread;
};

// The package file (written in pieces, never held whole) and the server, made once.
Fixture& fixture()
{
    static Fixture* made = [] {
        auto* f = new Fixture;
        f->packagePath = f->directory.filePath(kFileName);
        QFile file(f->packagePath);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("bench_update_download: cannot write the package");
        QRandomGenerator generator(42);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray piece(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < kPackageBytes; written += piece.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
            hash.addData(piece);
            file.write(piece);
        }
        file.close();
        f->digest = hash.result().toHex();

        QString error;
        f->server = std::make_unique<LoopbackHttpsServer>();
        if (!f->server->startTrusted(&error))
            qFatal("bench_update_download: %s", qPrintable(error));
        f->server->setResponse(QStringLiteral("/dl/") + kFileName,
                               LoopbackHttpsServer::Response::file(f->packagePath));
        // The server stands for a remote host: its encryption runs on a thread of its own, not on
        // the event loop of the program under measurement.
        f->server->moveToThread(&f->serverThread);
        f->serverThread.start();
        return f;
    }();
    return *made;
}

// Resident size and its peak, in bytes, from /proc/self/status.
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Lets the peak resident size start again from the current size.
void resetPeakResidentSize()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_Sha256sumOfPackage(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("sha256sum"), {f.packagePath});
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
        if (!process.readAllStandardOutput().startsWith(f.digest)) {
            state.SkipWithError("sha256sum disagrees");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}

// For reference: the same file read in 1 MiB pieces and hashed with QCryptographicHash, the hash
// the download uses; the difference to the download is network, TLS and writing.
void BM_QtSha256OfPackage(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        QFile file(f.packagePath);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the package");
            return;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray piece(1024 * 1024, Qt::Uninitialized);
        for (qint64 read; (read = file.read(piece.data(), piece.size())) > 0;)
            hash.addData(QByteArrayView(piece.constData(), read));
        if (hash.result().toHex() != f.digest) {
            state.SkipWithError("digest differs");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
}

AppUpdateAsset packageAsset()
{
    Fixture& f = fixture();
    AppUpdateAsset asset;
    asset.os = QStringLiteral("linux");
    asset.architecture = QStringLiteral("x64");
    asset.packageType = QStringLiteral("deb");
    asset.filename = kFileName;
    asset.size = kPackageBytes;
    asset.sha256 = f.digest;
    asset.url = f.server->url(QStringLiteral("/dl/") + kFileName);
    return asset;
}

// One download per iteration through `run`, which starts it in the given cache folder, spins an
// event loop until it ends and returns the committed file ("" on failure). `progressed` is
// called with the bytes shown so far, for the resident-size samples.
using DownloadRun = std::function<QString(const QString& cacheRoot,
                                          const std::function<void(qint64)>& progressed)>;

void measureDownloads(benchmark::State& state, const DownloadRun& run)
{
    qint64 idle = 0;
    qint64 peakAboveIdle = 0;     // any download, the first one with its one-time costs included
    qint64 warmPeakAboveIdle = 0; // the downloads after the first
    QList<qint64> quarterResident;
    bool first = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cache;
        QList<qint64> resident;
        int nextQuarter = 1;
        const auto sample = [&](qint64 shown) {
            if (nextQuarter <= 4 && shown >= nextQuarter * (kPackageBytes / 4)) {
                resident.append(statusBytes("VmRSS:"));
                ++nextQuarter;
            }
        };
        idle = statusBytes("VmRSS:");
        resetPeakResidentSize();
        state.ResumeTiming();

        const QString committed = run(cache.path(), sample);

        state.PauseTiming();
        const qint64 peak = statusBytes("VmHWM:") - idle;
        peakAboveIdle = qMax(peakAboveIdle, peak);
        if (!first)
            warmPeakAboveIdle = qMax(warmPeakAboveIdle, peak);
        first = false;
        quarterResident = resident;
        if (committed.isEmpty() || QFileInfo(committed).size() != kPackageBytes) {
            state.SkipWithError("the download failed");
            return;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
    state.counters["idle_MB"] = double(idle) / 1048576.0;
    state.counters["peak_above_idle_MB"] = double(peakAboveIdle) / 1048576.0;
    state.counters["warm_peak_above_idle_MB"] = double(warmPeakAboveIdle) / 1048576.0;
    for (int i = 0; i < quarterResident.size(); ++i)
        state.counters[QStringLiteral("rss_at_%1pct_MB").arg((i + 1) * 25).toStdString()] =
            double(quarterResident.at(i)) / 1048576.0;
}

void BM_DownloadPackageOverLoopbackHttps(benchmark::State& state)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const AppUpdateAsset asset = packageAsset();
    measureDownloads(state, [&](const QString& cacheRoot, const std::function<void(qint64)>& progressed) {
        UpdatePackageDownload download(kVersion, asset, &manager, cacheRoot);
        QEventLoop loop;
        QObject::connect(&download, &UpdatePackageDownload::completed, &loop, &QEventLoop::quit);
        QObject::connect(&download, &UpdatePackageDownload::failed, &loop, &QEventLoop::quit);
        QObject::connect(&download, &UpdatePackageDownload::progressed, &loop,
                         [&](qint64 shown, qint64) { progressed(shown); });
        download.start();
        loop.exec();
        return download.isCompleted() ? download.filePath() : QString();
    });
}

void BM_DownloadDialogOverLoopbackHttps(benchmark::State& state)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const AppUpdateAsset asset = packageAsset();
    measureDownloads(state, [&](const QString& cacheRoot, const std::function<void(qint64)>& progressed) {
        UpdateDownloadDialog dialog(kVersion, asset, &manager, nullptr, cacheRoot);
        auto* progress = dialog.contentWidget()->findChild<QProgressBar*>();
        QObject::connect(progress, &QProgressBar::valueChanged, &dialog,
                         [&](int perMille) { progressed(kPackageBytes / 1000 * perMille); });
        // Timed up to the verified commit, not the half second before the dialog closes itself.
        auto* download = dialog.findChild<UpdatePackageDownload*>();
        QEventLoop loop;
        QObject::connect(download, &UpdatePackageDownload::completed, &loop, &QEventLoop::quit);
        QObject::connect(download, &UpdatePackageDownload::failed, &loop, &QEventLoop::quit);
        dialog.show();
        loop.exec();
        return download->isCompleted() ? dialog.downloadedFilePath() : QString();
    });
}

BENCHMARK(BM_Sha256sumOfPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_QtSha256OfPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadPackageOverLoopbackHttps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DownloadDialogOverLoopbackHttps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    preferOffscreenPlatform();
    QApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));
    fixture();
    const int result = runRegisteredBenchmarks(argc, argv);
    fixture().serverThread.quit();
    fixture().serverThread.wait();
    return result;
}
