// Downloading a 100 MB update package from a loopback HTTPS server (TLS, streamed SHA-256, written
// through a save file and committed), against `sha256sum` of the same file in the same run: the
// download should stay within three times the cost of hashing alone. The memory counters show the
// process's peak resident size above its idle size during one download and its resident size at
// each quarter of the transfer: streaming keeps both flat, whatever the package size.
//
// Run from a release build: build/release/benchmarks/bench_update_download

#include "update_package_download.h"

#include "loopback_https_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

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
        if (!f->server->start(&error) || !LoopbackHttpsServer::trustCertificate(&error))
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

void BM_DownloadPackageOverLoopbackHttps(benchmark::State& state)
{
    Fixture& f = fixture();
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    AppUpdateAsset asset;
    asset.os = QStringLiteral("linux");
    asset.architecture = QStringLiteral("x64");
    asset.packageType = QStringLiteral("deb");
    asset.filename = kFileName;
    asset.size = kPackageBytes;
    asset.sha256 = f.digest;
    asset.url = f.server->url(QStringLiteral("/dl/") + kFileName);

    qint64 idle = 0;
    qint64 peakAboveIdle = 0;
    QList<qint64> quarterResident;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cache;
        UpdatePackageDownload download(kVersion, asset, &manager, cache.path());
        QEventLoop loop;
        QString failure;
        QObject::connect(&download, &UpdatePackageDownload::completed, &loop, &QEventLoop::quit);
        QObject::connect(&download, &UpdatePackageDownload::failed, &loop, [&](const QString& message) {
            failure = message;
            loop.quit();
        });
        QList<qint64> resident;
        int nextQuarter = 1;
        QObject::connect(&download, &UpdatePackageDownload::progressed, &loop, [&](qint64 shown, qint64) {
            if (nextQuarter <= 4 && shown >= nextQuarter * (kPackageBytes / 4)) {
                resident.append(statusBytes("VmRSS:"));
                ++nextQuarter;
            }
        });
        idle = statusBytes("VmRSS:");
        resetPeakResidentSize();
        state.ResumeTiming();

        download.start();
        loop.exec();

        state.PauseTiming();
        peakAboveIdle = qMax(peakAboveIdle, statusBytes("VmHWM:") - idle);
        quarterResident = resident;
        if (!failure.isEmpty() || !download.isCompleted()
            || QFileInfo(download.filePath()).size() != kPackageBytes) {
            state.SkipWithError(qPrintable(QStringLiteral("download failed: %1").arg(failure)));
            return;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kPackageBytes);
    state.counters["idle_MB"] = double(idle) / 1048576.0;
    state.counters["peak_above_idle_MB"] = double(peakAboveIdle) / 1048576.0;
    for (int i = 0; i < quarterResident.size(); ++i)
        state.counters[QStringLiteral("rss_at_%1pct_MB").arg((i + 1) * 25).toStdString()] =
            double(quarterResident.at(i)) / 1048576.0;
}

BENCHMARK(BM_Sha256sumOfPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DownloadPackageOverLoopbackHttps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("0.3.6"));
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().serverThread.quit();
    fixture().serverThread.wait();
    return 0;
}
