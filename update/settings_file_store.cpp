#include "settings_file_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

constexpr qint64 kCopyChunkBytes = 1024 * 1024;

// What the names of a store's own copies carry after the settings file's name, before six random
// characters: no file of the user's is taken for one of them.
const QString kScratchMarker = QStringLiteral(".corvane-store-");

bool fail(SettingsStoreFailure* failure, SettingsStoreFailure::Kind kind, const QString& reason = QString(),
          QSettings::Status status = QSettings::NoError)
{
    if (failure) {
        *failure = SettingsStoreFailure{kind, reason, status};
    }
    return false;
}

// Copies the rest of `from` into `to` in chunks.
bool copyBytes(QIODevice& from, QIODevice& to)
{
    QByteArray chunk(int(kCopyChunkBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 read = from.read(chunk.data(), kCopyChunkBytes);
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        if (to.write(chunk.constData(), read) != read) {
            return false;
        }
    }
}

// A new empty file beside `path` with a name of its own; the object removes whatever is at that
// name when it goes.
bool createScratchFile(QTemporaryFile& file)
{
    if (!file.open()) {
        return false;
    }
    file.close();
    return true;
}

// How the settings object read the whole of a file it had never seen before.
QSettings::Status wholeReadStatus(QSettings& settings)
{
    // Sections are parsed when first used; the list of groups of the whole file uses them all.
    settings.childGroups();
    return settings.status();
}

// No real lock file comes near this: it holds a process id, the program's name and the host name.
constexpr qint64 kMaxLockFileBytes = 4096;

// Moves the entry at `path` aside, to "<path>.stale-<time>".
void moveEntryAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QDir().rename(path, path + QStringLiteral(".stale-") + stamp);
}

// An entry at a lock's path that no lock file can be: a link of any kind (dangling, to a folder, to
// a file somewhere else), a folder, a pipe, a device. The lock file would try to read it (a pipe
// without a writer never answers) or to remove it (a folder never goes) and so wait for ever. The
// entry itself goes, never what a link points to: a link or another non-folder is unlinked, an
// empty folder removed, a folder with something in it renamed aside ("<lock>.stale-<time>"). A
// regular file larger than any lock file is renamed aside too, before the lock file reads it whole.
void clearForeignEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink() && !info.exists()) {
        return;
    }
    if (!info.isSymLink() && info.isFile()) {
        if (info.size() > kMaxLockFileBytes) {
            moveEntryAside(path);
        }
        return;
    }
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path);
        return;
    }
    if (QDir().rmdir(path)) {
        return;
    }
    moveEntryAside(path);
}

// The lock's own entry and the one the lock file takes while it removes a stale lock
// ("<lock>.rmlock") follow the same rules.
void clearForeignLockEntry(const QString& lockPath)
{
    clearForeignEntry(lockPath);
    clearForeignEntry(lockPath + QStringLiteral(".rmlock"));
}

// Takes the lock of a settings file, waiting `waitMs` at the most.
bool takeSettingsLock(QLockFile& lock, const QString& lockPath, int waitMs, SettingsStoreFailure* failure)
{
    clearForeignLockEntry(lockPath);
    if (lock.tryLock(waitMs)) {
        return true;
    }
    if (lock.error() == QLockFile::LockFailedError) {
        return fail(failure, SettingsStoreFailure::Locked, QDir::toNativeSeparators(lockPath));
    }
    return fail(failure, SettingsStoreFailure::NotWritten);
}

} // namespace

bool storeSettingsFile(const QString& path, const SettingsFileChange& change, SettingsStoreFailure* failure)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString lockPath = target + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    if (!takeSettingsLock(lock, lockPath, kSettingsLockWaitMs, failure)) {
        return false;
    }

    // A folder in the file's place cannot be replaced; any other entry that is not a regular file
    // (a pipe, a device, a link of any kind) is never opened.
    const QFileInfo entry(target);
    if (entry.isSymLink()) {
        // A link is never written through (a dangling one would create a file wherever it
        // points, another would rewrite its target); the link and its target stay as they are.
        return fail(failure, SettingsStoreFailure::FileRefused, kNotRegularSettingsFileReason);
    }
    if (entry.exists() && !entry.isFile()) {
        return entry.isDir() ? fail(failure, SettingsStoreFailure::NotWritten)
                             : fail(failure, SettingsStoreFailure::FileRefused, kNotRegularSettingsFileReason);
    }

    SettingsFileExtent extent;
    const QString refusal = settingsFileRefusal(target, &extent);
    if (!refusal.isEmpty()) {
        return fail(failure, SettingsStoreFailure::FileRefused, refusal);
    }
    const QFileInfo current(target);
    const bool exists = current.isFile();
    const QDateTime previousModified = exists ? current.lastModified() : QDateTime();

    // The copy the change is made on.
    QTemporaryFile copy(target + kScratchMarker + QStringLiteral("XXXXXX"));
    if (!createScratchFile(copy)) {
        return fail(failure, SettingsStoreFailure::NotWritten);
    }
    if (exists) {
        QFile source;
        QFile destination(copy.fileName());
        if (!openRegularSettingsFile(&source, target)) {
            return fail(failure, SettingsStoreFailure::FileRefused, settingsReadStatusReason(QSettings::AccessError));
        }
        if (!destination.open(QIODevice::WriteOnly) || !copyBytes(source, destination) || !destination.flush()) {
            return fail(failure, SettingsStoreFailure::NotWritten);
        }
    }
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        const QSettings::Status status = wholeReadStatus(settings);
        if (status != QSettings::NoError) {
            return fail(failure, SettingsStoreFailure::FileUnreadable, settingsReadStatusReason(status), status);
        }
        if (!change(settings, extent)) {
            return fail(failure, SettingsStoreFailure::Declined);
        }
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return fail(failure, SettingsStoreFailure::NotWritten);
        }
    }

    // The written copy is judged under a name that no settings object has read yet: one that
    // wrote a file takes what it wrote for what the file holds, without reading it again.
    QTemporaryFile written(target + kScratchMarker + QStringLiteral("XXXXXX"));
    if (!createScratchFile(written) || !QFile::remove(written.fileName())
        || !QFile::rename(copy.fileName(), written.fileName())) {
        return fail(failure, SettingsStoreFailure::NotWritten);
    }
    SettingsFileExtent result;
    const QString resultRefusal = settingsFileRefusal(written.fileName(), &result);
    if (!settingsFileBoundReason(result).isEmpty()) {
        return fail(failure, SettingsStoreFailure::ResultBeyondBounds, resultRefusal);
    }
    if (!resultRefusal.isEmpty()) {
        return fail(failure, SettingsStoreFailure::ResultUnreadable, resultRefusal);
    }
    QSettings check(written.fileName(), QSettings::IniFormat);
    const QSettings::Status resultStatus = wholeReadStatus(check);
    if (resultStatus != QSettings::NoError) {
        return fail(failure, SettingsStoreFailure::ResultUnreadable, settingsReadStatusReason(resultStatus), resultStatus);
    }

    // The file is replaced by a complete copy at once, keeping its permissions.
    QFile judged(written.fileName());
    QSaveFile save(target);
    if (!judged.open(QIODevice::ReadOnly) || !save.open(QIODevice::WriteOnly) || !copyBytes(judged, save)
        || !save.flush()) {
        return fail(failure, SettingsStoreFailure::NotWritten);
    }
    if (previousModified.isValid() && save.fileTime(QFileDevice::FileModificationTime) <= previousModified) {
        save.setFileTime(previousModified.addMSecs(1), QFileDevice::FileModificationTime);
    }
    if (!save.commit()) {
        return fail(failure, SettingsStoreFailure::NotWritten);
    }
    return true;
}

int pruneSettingsStoreLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QString lockPath = target.absoluteFilePath() + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    // Start-up does not wait for a store of another process: its leftovers go at a later start.
    if (!takeSettingsLock(lock, lockPath, 0, nullptr)) {
        return -1;
    }
    // The names a store's copy gets ("<file>.corvane-store-XXXXXX"), and the lock file of a
    // settings object on one. Earlier stores named them "<file>.XXXXXX": such a name goes only when
    // its six characters mix capitals, small letters and digits, as random ones do and as a name
    // the user gave (".backup", ".old") does not.
    const QString name = QRegularExpression::escape(target.fileName());
    const QRegularExpression leftover(QStringLiteral("^%1%2[A-Za-z0-9]{6}(\\.lock)?$")
                                          .arg(name, QRegularExpression::escape(kScratchMarker)));
    const QRegularExpression earlierLeftover(
        QStringLiteral("^%1\\.(?=[A-Za-z0-9]*[A-Z])(?=[A-Za-z0-9]*[a-z])(?=[A-Za-z0-9]*[0-9])[A-Za-z0-9]{6}(\\.lock)?$")
            .arg(name));
    const QDir folder = target.absoluteDir();
    int removed = 0;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& entry : names) {
        if (!leftover.match(entry).hasMatch() && !earlierLeftover.match(entry).hasMatch()) {
            continue;
        }
        const QFileInfo info(folder.filePath(entry));
        if (!info.isSymLink() && info.isFile() && QFile::remove(info.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}
