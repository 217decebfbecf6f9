// Unpacking a DD zip archive into its staging directory with the external tools, within the limits
// of an unpacked tree: the archive's listing is checked before anything is written, no file the
// tools write can grow past the largest one allowed, and a tool is stopped as soon as the staging
// directory breaks the limits. A small hostile archive therefore cannot fill the disk.

#include "dd_catalog_internal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <sys/resource.h>
#endif

namespace dd_internal {
namespace {

constexpr int kTarTimeoutMs = 60000;
constexpr int kPowerShellTimeoutMs = 120000;
// How often a running tool's staging directory is measured.
constexpr int kWatchIntervalMs = 20;
// A listing line longer than this is not one the tool writes for a real entry.
constexpr qsizetype kMaxListingLineBytes = 1 << 20;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// At most `slice` ms and no longer than the deadline leaves, but at least 1 ms.
int waitSliceMs(const QDeadlineTimer& deadline, int slice)
{
    return int(qBound(qint64(1), deadline.remainingTime(), qint64(slice)));
}

// The "tar" step runs bsdtar when it is on the search path: GNU tar cannot read zip archives.
// bsdtar refuses "..", absolute names and writing through links by default; no option here
// relaxes that.
QString tarProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty()
               ? QStringLiteral("tar")
               : QStringLiteral("bsdtar");
}

// True when the name would land outside the directory it is unpacked into.
bool nameLeavesDirectory(const QString& name)
{
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || driveLetter.match(name).hasMatch())
        return true;
    return name.split(separators).contains(QStringLiteral(".."));
}

// Checks one line of "tar -tv" output: mode, link count, owner, group, size, date in three parts,
// name. False with the refusal when the entry breaks a rule of the unpacked tree; a line of any
// other form is passed over (the limits while unpacking still hold).
bool listedEntryAllowed(const QString& line, const QDir& staging, DdExtractedFileTally* files, QString* refusal)
{
    static const QRegularExpression listingLine(
        QStringLiteral("^(\\S)\\S{9}\\S?\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\S+)\\s+\\S+\\s+\\d+\\s+\\S+ (.+)$"));
    const QRegularExpressionMatch match = listingLine.match(line);
    if (!match.hasMatch())
        return true;
    const QChar type = match.capturedView(1).at(0);
    QString name = match.captured(3);
    if (type == QLatin1Char('l') || type == QLatin1Char('h')) {
        const qsizetype target = name.indexOf(type == QLatin1Char('l') ? QLatin1String(" -> ") : QLatin1String(" link to "));
        if (target > 0)
            name.truncate(target);
    }
    const QString shown = native(staging.filePath(name));

    if (type == QLatin1Char('l') || type == QLatin1Char('h')) {
        setError(refusal, extractedLinkRefusal(shown));
        return false;
    }
    if (nameLeavesDirectory(name)) {
        setError(refusal, extractedOutsideRefusal(shown));
        return false;
    }
    if (type == QLatin1Char('d'))
        return true;
    if (type != QLatin1Char('-')) {
        setError(refusal, extractedSpecialFileRefusal(shown));
        return false;
    }
    bool sized = false;
    const qint64 size = match.capturedView(2).toLongLong(&sized);
    if (!sized)
        return true;
    return files->add(size, shown, refusal);
}

// Lists the archive with the unpacking tool and refuses it when an entry is a link or a special
// file, has a name that leaves the staging directory, or when the declared sizes or the number of
// files already break the limits. A listing that fails or cannot be read refuses nothing: the
// limits while unpacking and the check of the unpacked tree still hold.
bool archiveListingAllowed(const QString& program, const QString& archive, const QString& staging,
                           const QDeadlineTimer& deadline, QString* refusal)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // UTF-8 names, English dates
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("-tvf"), native(archive)}, QIODevice::ReadOnly);

    const QDir stagingDir(staging);
    DdExtractedFileTally files;
    QByteArray pending;
    bool allowed = true;
    for (;;) {
        const bool running = process.state() != QProcess::NotRunning;
        // A tool that closed its output early is waited for, not polled.
        if (running && !process.waitForReadyRead(waitSliceMs(deadline, 100)))
            process.waitForFinished(waitSliceMs(deadline, 100));
        pending += process.readAllStandardOutput();
        qsizetype newline = 0;
        while (allowed && (newline = pending.indexOf('\n')) >= 0) {
            allowed = listedEntryAllowed(QString::fromUtf8(pending.left(newline)), stagingDir, &files, refusal);
            pending.remove(0, newline + 1);
        }
        if (!allowed || pending.size() > kMaxListingLineBytes || !running || deadline.hasExpired())
            break;
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    return allowed;
}

// Whether the regular files below the staging directory are still within the limits.
bool stagingWithinLimits(const QString& staging)
{
    DdExtractedFileTally files;
    QDirIterator it(staging, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (!files.add(it.fileInfo().size(), QString(), nullptr))
            return false;
    }
    return true;
}

// Runs one unpacking tool to its end. Success: started, finished within the time limit, exited
// normally with code 0. No file the tool writes can grow past the largest one allowed, and the
// tool is stopped as soon as the staging directory breaks the limits. A tool still running after
// its time limit or a limit is killed and waited for, so no tool is left writing into the staging
// directory. standardError receives what the tool wrote to its standard error, decoded and trimmed.
bool runExtractor(const QString& program, const QStringList& arguments, const QDeadlineTimer& deadline,
                  const QString& staging, QString* standardError)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    process.setChildProcessModifier([] {
        // One byte more than the largest file allowed, so that a file cut off there is found too
        // large. A write past it fails instead of ending the tool with a signal (and a core file).
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = rlim_t(kMaxExtractedFileSize + 1);
        limit.rlim_max = rlim_t(kMaxExtractedFileSize + 1);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
#endif
    process.start(program, arguments, QIODevice::ReadOnly);
    bool finished = false;
    while (process.state() != QProcess::NotRunning) {
        if (process.waitForFinished(waitSliceMs(deadline, kWatchIntervalMs))) {
            finished = true;
            break;
        }
        if (deadline.hasExpired() || !stagingWithinLimits(staging))
            break;
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        finished = false;
    }
    *standardError = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

bool extractArchive(const QString& archivePath, const QString& stagingPath, QString* error)
{
    const QString archive = native(archivePath);
    const QString staging = native(stagingPath);
    const QString tar = tarProgram();
    // The listing counts against the time of the tar step.
    const QDeadlineTimer tarDeadline(kTarTimeoutMs);
    QString reason;
    if (!archiveListingAllowed(tar, archivePath, stagingPath, tarDeadline, &reason)) {
        setError(error, reason);
        return false;
    }

    // A tool stopped at a limit leaves a tree that breaks it: the refusal of that tree is the
    // reason, not the tool's failure.
    const auto treeRefused = [&]() {
        if (validateExtractedTree(stagingPath, &reason))
            return false;
        setError(error, reason);
        return true;
    };

    QString tarError;
    if (runExtractor(tar, {QStringLiteral("-xf"), archive, QStringLiteral("-C"), staging}, tarDeadline,
                     stagingPath, &tarError))
        return true;
    if (treeRefused())
        return false;
    // The paths reach the command as arguments, never as part of its text.
    QString powerShellError;
    if (runExtractor(QStringLiteral("powershell"),
                     {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"),
                      QStringLiteral("Bypass"), QStringLiteral("-Command"),
                      QStringLiteral("Expand-Archive -LiteralPath $args[0] -DestinationPath $args[1] -Force"),
                      archive, staging},
                     QDeadlineTimer(kPowerShellTimeoutMs), stagingPath, &powerShellError))
        return true;
    if (treeRefused())
        return false;
    setError(error, QStringLiteral("无法解压 DD zip。tar: %1 powershell: %2").arg(tarError, powerShellError));
    return false;
}

}  // namespace dd_internal
