// The main window and the DD package library, offscreen, in a private home (XDG folders in a
// temporary directory): construction of the whole window with its restore for a library of 0 and
// of 50 packages whose archives lie inside the managed library folder and of 50 packages whose
// archives lie outside it (no archive is read at start-up; the workspace pages are lazy, so 50
// packages should cost little more than none); the start, up to the window shown, with libraries
// of 500 to 10 000 small packages inside the library folder, which must grow no faster than the
// library ("peak_growth_MB": the growth of the peak resident memory), and with 1 000 archives of
// 32 MiB outside it, of which it reads nothing ("read_MB"); and the
// SHA-256 and the
// managed copy of a 200 MB archive, with the growth of the process's peak resident memory during
// the run ("peak_growth_MB", which stays flat since files move in 1 MiB chunks). Hostile inputs:
// the start with a settings file that cannot be read (64 KB of binary garbage, 10 MB of text),
// which is moved aside before the library is restored, the start with a settings file within its
// bounds that holds 180 000 records of missing packages, and three refused imports of a package
// whose symbol table does not parse next to 448 MiB of padding, with the bytes each leaves in the
// extraction cache ("cache_left_MB", which stays 0), and the refused imports of archives whose 1675
// entries share one deflate stream. The import of a 448 MiB package that loads, with the bytes it
// reads and writes ("read_MB", "written_MB": one read of the archive into its private copy, one
// read of that copy to unpack it, which then becomes the managed copy by rename).

#include "application_startup.h"
#include "dd_catalog.h"
#include "dd_extraction_cache.h"
#include "dd_library_files.h"
#include "dd_library_metadata.h"
#include "main_window.h"
#include "settings_locations.h"

#include "dd_workspace_packages.h"
#include "gui_benchmark_main.h"
#include "zip_writer.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Each package archive is about this large: one small compiled DD file plus filler, the size of
// a modest vendor package.
constexpr qint64 kArchiveFiller = 1024 * 1024;
constexpr int kLibraryPackages = 50;

// The XDG folders of one benchmark, in a temporary directory of its own.
class PrivateHome
{
public:
    PrivateHome()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "CORVANE_DD_CACHE_ROOT"})
            qputenv(name, QFile::encodeName(dir.filePath(QString::fromLatin1(name).toLower())));
    }
    QString path(const QString& relative) const { return dir.filePath(relative); }

private:
    QTemporaryDir dir;
};

// What fills a package archive besides its small DD package: bytes written, or a hole of zeros.
enum class Filler { Written, Sparse };

// A small DD package of its own device type, with `filler` bytes beside it so that hashing has
// work to do.
bool writePackageArchive(const QString& path, quint16 deviceType, qint64 filler = kArchiveFiller,
                         Filler kind = Filler::Written)
{
    const DdFixturePackage package = ddSmallDevicePackage(deviceType);
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZipWriter zip(path);
    if (!zip.open())
        return false;
    for (const auto& [relativePath, content] : package.files) {
        if (!zip.addFile(relativePath, content))
            return false;
    }
    const QString folder = QFileInfo(package.files.first().first).path();
    const QString manual = folder + QStringLiteral("/manual.bin");
    return (filler < 1
            || (kind == Filler::Sparse ? zip.addSparseZeroFile(manual, filler)
                                       : zip.addFilledFile(manual, filler, char('a' + deviceType % 26))))
           && zip.close();
}

// Writes `count` archives, inside the managed library folder (as an import leaves them) or in a
// vendor folder outside it, and stores them as the library's current form.
bool prepareLibrary(const PrivateHome& home, int count, bool insideLibrary, qint64 filler = kArchiveFiller,
                    Filler kind = Filler::Written)
{
    QList<DdLibraryRecord> records;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Device %1.zip").arg(i);
        const QString staging = home.path(QStringLiteral("vendor/%1").arg(name));
        if (!writePackageArchive(staging, quint16(0x100 + i), filler, kind))
            return false;
        QString error;
        DdLibraryRecord record;
        record.id = sha256ForFile(staging, &error);
        record.managedPath = staging;
        if (insideLibrary) {
            bool wrote = false;
            if (!copyIntoDdLibrary(staging, ddLibraryRoot(), record.id, &record.managedPath, &wrote, &error))
                return false;
        }
        if (insideLibrary)
            QFile::remove(staging);
        record.displayName = QStringLiteral("设备 %1").arg(i);
        record.identitySummary = QStringLiteral("厂商：Wendrel 测试 · 设备：压力变送器 %1 · Device Rev 1 · DD Rev 1").arg(i);
        record.archiveSize = QFileInfo(record.managedPath).size();
        records.append(record);
    }
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ddLibrary/packagesV2"), serializeDdLibraryMetadata(records));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Times starts of the window: its construction (and, when `shown`, the window shown) with the
// events both posted, which the event loop handles before anything is drawn; taking the window
// down is not part of the start. How many packages the last window kept in `list`.
int timeWindowStarts(benchmark::State& state, bool shown,
                     QList<DdLibraryRecord> (MainWindow::*list)() const = &MainWindow::ddLibraryPackages)
{
    int kept = 0;
    for (auto _ : state) {
        auto window = std::make_unique<MainWindow>();
        if (shown)
            window->show();
        QCoreApplication::sendPostedEvents();
        kept = int(((*window).*list)().size());
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    return kept;
}

void runWindowStart(benchmark::State& state, int count, bool insideLibrary)
{
    PrivateHome home;
    // Automatic update checks off: nothing here may reach a network.
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("updates/checkOnStartup"), false);
    if (!prepareLibrary(home, count, insideLibrary)) {
        state.SkipWithError("cannot write the library");
        return;
    }
    // The first window of the process also loads fonts, icons and styles: not measured.
    {
        MainWindow warmUp;
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::sendPostedEvents();
    const int restored = timeWindowStarts(state, false);
    if (restored != count)
        state.SkipWithError("the library did not come back whole");
    state.counters["packages"] = restored;
}

void BM_MainWindowStartEmpty(benchmark::State& state)
{
    runWindowStart(state, 0, true);
}
BENCHMARK(BM_MainWindowStartEmpty)->Unit(benchmark::kMillisecond);

void BM_MainWindowStart50InsideLibrary(benchmark::State& state)
{
    runWindowStart(state, kLibraryPackages, true);
}
BENCHMARK(BM_MainWindowStart50InsideLibrary)->Unit(benchmark::kMillisecond);

void BM_MainWindowStart50OutsideLibrary(benchmark::State& state)
{
    runWindowStart(state, kLibraryPackages, false);
}
BENCHMARK(BM_MainWindowStart50OutsideLibrary)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Libraries of thousands of packages.
// ---------------------------------------------------------------------------------------------

qint64 peakResidentKb();
void resetPeakResident();

// Bytes this process has read and written through system calls so far (Linux: rchar and wchar of
// /proc/self/io, page cache hits included), or -1 each.
struct IoCounters
{
    qint64 read = -1;
    qint64 written = -1;
};

IoCounters processIo()
{
    IoCounters counters;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return counters;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            counters.read = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("wchar:"))
            counters.written = line.mid(6).trimmed().toLongLong();
    }
    return counters;
}

// Before shown starts in a private home: the automatic update check off (nothing here may reach a
// network), and the fonts, icons and styles of the first window loaded, with an empty library
// and the window shown: not measured.
void prepareShownStarts()
{
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("updates/checkOnStartup"), false);
    {
        MainWindow warmUp;
        warmUp.show();
        QCoreApplication::sendPostedEvents();
    }
    QCoreApplication::sendPostedEvents();
}

// The start as the user sees it: construction, the window shown, and the events both posted. The
// archives hold no filler (thousands of packages of a megabyte would fill the disk); they lie in
// the library folder, as imports leave them, so none is hashed.
void BM_MainWindowStartShownLibraryOf(benchmark::State& state)
{
    const int count = int(state.range(0));
    PrivateHome home;
    prepareShownStarts();
    if (!prepareLibrary(home, count, true, 0)) {
        state.SkipWithError("cannot write the library");
        return;
    }
    const qint64 settingsBytes = QFileInfo(settingsFilePath()).size();
    resetPeakResident();
    const qint64 before = peakResidentKb();
    const int restored = timeWindowStarts(state, true);
    if (restored != count)
        state.SkipWithError("the library did not come back whole");
    state.counters["packages"] = restored;
    state.counters["settings_MB"] = double(settingsBytes) / 1e6;
    state.counters["peak_growth_MB"] = double(peakResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_MainWindowStartShownLibraryOf)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(3500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The start, up to the window shown, with a library of 1 000 packages whose archives of 32 MiB
// each lie outside the library folder, as libraries stored in the earlier form keep them. The
// start reads none of them ("read_MB": what the process read during the starts, per start); a
// package's bytes are checked when its page loads them. The archives are sparse (a small DD
// package and a stored entry of 32 MiB of zeros left as a hole), so that they take no room on
// disk, yet hashing one reads all of its 32 MiB; their identifiers are hashed once, untimed, when
// they are written.
void BM_MainWindowStartShownOutsideArchivesOf32MiB(benchmark::State& state)
{
    constexpr int kPackages = 1000;
    constexpr qint64 kArchiveBytes = 32LL * 1024 * 1024;
    PrivateHome home;
    prepareShownStarts();
    if (!prepareLibrary(home, kPackages, false, kArchiveBytes, Filler::Sparse)) {
        state.SkipWithError("cannot write the library");
        return;
    }
    const IoCounters before = processIo();
    const int restored = timeWindowStarts(state, true);
    const double iterations = double(qMax<benchmark::IterationCount>(state.iterations(), 1));
    if (restored != kPackages)
        state.SkipWithError("the library did not come back whole");
    state.counters["packages"] = restored;
    state.counters["archive_MB"] = double(QFileInfo(home.path(QStringLiteral("vendor/Device 0.zip"))).size()) / 1e6;
    state.counters["read_MB"] = double(processIo().read - before.read) / iterations / 1e6;
}
BENCHMARK(BM_MainWindowStartShownOutsideArchivesOf32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// One 200 MB archive.
// ---------------------------------------------------------------------------------------------

constexpr qint64 kLargeArchiveBytes = 200LL * 1000 * 1000;

// Peak resident memory of the process (VmHWM) in kB, or -1.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak at the current resident size (Linux: "5" to clear_refs).
void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

const QString& largeArchive()
{
    static QTemporaryDir directory;
    static const QString path = [] {
        const QString file = directory.filePath(QStringLiteral("Large Vendor DD.zip"));
        ZipWriter zip(file);
        if (!directory.isValid() || !zip.open() || !zip.addFilledFile(QStringLiteral("dd/large.bin"), kLargeArchiveBytes)
            || !zip.close())
            qFatal("cannot write the 200 MB archive");
        return file;
    }();
    return path;
}

void BM_Sha256Of200MBArchive(benchmark::State& state)
{
    const QString path = largeArchive();
    resetPeakResident();
    const qint64 before = peakResidentKb();
    for (auto _ : state) {
        QString error;
        const QString id = sha256ForFile(path, &error);
        if (id.size() != 64)
            state.SkipWithError("hashing failed");
        benchmark::DoNotOptimize(id);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["peak_growth_MB"] = double(peakResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_Sha256Of200MBArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManagedCopyOf200MBArchive(benchmark::State& state)
{
    const QString path = largeArchive();
    QTemporaryDir root;
    QString error;
    const QString id = sha256ForFile(path, &error);
    resetPeakResident();
    const qint64 before = peakResidentKb();
    for (auto _ : state) {
        state.PauseTiming();
        QDir(root.filePath(id)).removeRecursively();
        state.ResumeTiming();
        QString managed;
        bool wrote = false;
        if (!copyIntoDdLibrary(path, root.path(), id, &managed, &wrote, &error) || !wrote)
            state.SkipWithError("the copy failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    state.counters["peak_growth_MB"] = double(peakResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_ManagedCopyOf200MBArchive)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Hostile inputs.
// ---------------------------------------------------------------------------------------------

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The start with a settings file that cannot be read, written afresh before every start (and the
// files set aside by the previous start removed).
void runStartWithUnreadableSettings(benchmark::State& state, const QByteArray& content)
{
    PrivateHome home;
    const QDir folder = QFileInfo(settingsFilePath()).absoluteDir();
    {
        MainWindow warmUp;
        QCoreApplication::sendPostedEvents();
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& aside : folder.entryList({QStringLiteral("corvane.ini.corrupt-*")}, QDir::Files))
            QFile::remove(folder.filePath(aside));
        if (!writeBytes(settingsFilePath(), content))
            state.SkipWithError("cannot write the settings file");
        state.ResumeTiming();
        auto window = std::make_unique<MainWindow>();
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    if (QFileInfo::exists(settingsFilePath()))
        state.SkipWithError("the settings file was not set aside");
    state.counters["settings_MB"] = double(content.size()) / 1e6;
}

void BM_MainWindowStartWith64KBGarbageSettings(benchmark::State& state)
{
    QByteArray garbage(64 * 1024, '\0');
    quint32 seed = 12345;
    for (char& byte : garbage) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    runStartWithUnreadableSettings(state, garbage);
}
BENCHMARK(BM_MainWindowStartWith64KBGarbageSettings)->Unit(benchmark::kMillisecond);

void BM_MainWindowStartWith10MBTextSettings(benchmark::State& state)
{
    QByteArray text;
    while (text.size() <= 10 * 1000 * 1000)
        text += "a line of text without any value in it\n";
    runStartWithUnreadableSettings(state, text);
}
BENCHMARK(BM_MainWindowStartWith10MBTextSettings)->Unit(benchmark::kMillisecond);

// The start with a settings file at the edge of its bounds that holds nothing but library records
// of a few dozen bytes whose files are missing (each would be kept as a package with a card): the
// library takes its first 20 000 and counts the rest as unusable ("packages" is what it kept).
void BM_MainWindowStartWithHostileLibraryRecords(benchmark::State& state)
{
    PrivateHome home;
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("updates/checkOnStartup"), false);
    {
        MainWindow warmUp;
        QCoreApplication::sendPostedEvents();
    }
    QList<DdLibraryRecord> records;
    for (int i = 0; i < 180000; ++i) {
        DdLibraryRecord record;
        record.id = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        record.managedPath = QStringLiteral("/m/%1.zip").arg(i);
        records.append(record);
    }
    {
        QSettings settings(settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ddLibrary/packagesV2"), serializeDdLibraryMetadata(records));
    }
    const qint64 settingsBytes = QFileInfo(settingsFilePath()).size();
    records.clear();
    resetPeakResident();
    const qint64 before = peakResidentKb();
    const int kept = timeWindowStarts(state, true, &MainWindow::unavailableDdLibraryPackages);
    if (QFileInfo(settingsFilePath()).size() != settingsBytes)
        state.SkipWithError("the settings file was changed or set aside");
    state.counters["settings_MB"] = double(settingsBytes) / 1e6;
    state.counters["packages"] = kept;
    state.counters["peak_growth_MB"] = double(peakResidentKb() - before) / 1024.0;
}
BENCHMARK(BM_MainWindowStartWithHostileLibraryRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bytes of the regular files below `folder`, links not followed.
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!it.fileInfo().isSymLink())
            total += it.fileInfo().size();
    }
    return total;
}

// A package that unpacks (a symbol table without one readable row, next to seven files of 64 MiB)
// and then does not load: each import is refused after the archive was unpacked into the cache.
void BM_RefusedImportOfPaddedPackage(benchmark::State& state)
{
    PrivateHome home;
    const QString path = home.path(QStringLiteral("vendor/padded.zip"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZipWriter zip(path);
    bool written = zip.open() && zip.addFile(QStringLiteral("broken/0101.sym"), "this is no symbol table\n");
    for (int i = 0; written && i < 7; ++i)
        written = zip.addFilledFile(QStringLiteral("broken/padding%1.bin").arg(i), 64 * 1024 * 1024);
    if (!written || !zip.close()) {
        state.SkipWithError("cannot write the padded package");
        return;
    }
    MainWindow window;
    qint64 left = 0;
    for (auto _ : state) {
        window.loadDdPackageAsPage(path);
        state.PauseTiming();
        left = qMax(left, folderBytes(ddExtractionCacheRoot()));
        state.ResumeTiming();
    }
    if (!window.ddLibraryPackages().isEmpty())
        state.SkipWithError("the package was not refused");
    state.counters["archive_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["cache_left_MB"] = double(left) / 1e6;
}
BENCHMARK(BM_RefusedImportOfPaddedPackage)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// What one import reads and writes.
// ---------------------------------------------------------------------------------------------

// A package that loads (a small DD) next to seven files of 64 MiB, 448 MiB in all, imported
// afresh in each iteration (a new private home and window, not timed): the time of the import,
// the bytes it reads ("read_MB") and writes ("written_MB"), the growth of the peak resident
// memory, and the bytes that the first load of its page then reads from the managed copy
// ("page_read_MB", a cache hit).
void BM_ImportOf448MiBPackage(benchmark::State& state)
{
    QTemporaryDir vendor;
    const QString path = vendor.filePath(QStringLiteral("Large Device.zip"));
    ZipWriter zip(path);
    bool written = vendor.isValid() && zip.open();
    for (const auto& [relativePath, content] : ddSmallDevicePackage().files)
        written = written && zip.addFile(relativePath, content);
    for (int i = 0; written && i < 7; ++i)
        written = zip.addFilledFile(QStringLiteral("manuals/part%1.bin").arg(i), 64 * 1024 * 1024);
    if (!written || !zip.close()) {
        state.SkipWithError("cannot write the 448 MiB package");
        return;
    }
    double readBytes = 0;
    double writtenBytes = 0;
    double pageReadBytes = 0;
    qint64 peakGrowthKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto home = std::make_unique<PrivateHome>();
        QSettings(settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("updates/checkOnStartup"), false);
        auto window = std::make_unique<MainWindow>();
        QCoreApplication::sendPostedEvents();
        resetPeakResident();
        const qint64 peakBefore = peakResidentKb();
        const IoCounters before = processIo();
        state.ResumeTiming();
        window->loadDdPackageAsPage(path);
        state.PauseTiming();
        const IoCounters after = processIo();
        peakGrowthKb = qMax(peakGrowthKb, peakResidentKb() - peakBefore);
        readBytes += double(after.read - before.read);
        writtenBytes += double(after.written - before.written);
        if (window->ddLibraryPackages().size() != 1) {
            state.SkipWithError("the package was not imported");
            break;
        }
        DdCatalog page;
        QString error;
        if (!page.loadFromPath(window->ddLibraryPackages().first().managedPath, &error))
            state.SkipWithError("the managed copy does not load");
        pageReadBytes += double(processIo().read - after.read);
        window.reset();
        QCoreApplication::sendPostedEvents();
        home.reset();
        state.ResumeTiming();
    }
    const double iterations = double(qMax<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["archive_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["read_MB"] = readBytes / iterations / 1e6;
    state.counters["written_MB"] = writtenBytes / iterations / 1e6;
    state.counters["page_read_MB"] = pageReadBytes / iterations / 1e6;
    state.counters["peak_growth_MB"] = double(peakGrowthKb) / 1024.0;
}
BENCHMARK(BM_ImportOf448MiBPackage)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reported hostile archive: 1675 entries whose data is one deflate stream of empty blocks
// (1 MiB, an archive of 1.17 MB; and 100 MiB), imported and refused. Before the mend the reader
// inflated the stream once per entry (21.4 s for 1 MiB).
void BM_RefusedImportOfSharedStreamPackage(benchmark::State& state)
{
    PrivateHome home;
    QSettings(settingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("updates/checkOnStartup"), false);
    const QString path = home.path(QStringLiteral("vendor/shared.zip"));
    if (!writeSharedStreamZip(path, int(state.range(0)), state.range(1))) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    MainWindow window;
    const IoCounters before = processIo();
    for (auto _ : state)
        window.loadDdPackageAsPage(path);
    if (!window.ddLibraryPackages().isEmpty())
        state.SkipWithError("the package was not refused");
    const double iterations = double(qMax<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["archive_MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["read_MB"] = double(processIo().read - before.read) / iterations / 1e6;
}
BENCHMARK(BM_RefusedImportOfSharedStreamPackage)
    ->Args({1675, 1 << 20})
    ->Args({1675, 100 << 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Start-up places the kit file in the configuration folder: a private one, not the user's.
    const PrivateHome startupHome;
    return runGuiBenchmarks(argc, argv, [](QApplication& application) { prepareCorvaneApplication(application); });
}
