#include "settings_file_store.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

constexpr qint64 kCopyChunkBytes = 1024 * 1024;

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

} // namespace

bool storeSettingsFile(const QString& path, const SettingsFileChange& change, SettingsStoreFailure* failure)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.lock()) {
        return fail(failure, SettingsStoreFailure::NotWritten);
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
    QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
    if (!createScratchFile(copy)) {
        return fail(failure, SettingsStoreFailure::NotWritten);
    }
    if (exists) {
        QFile source(target);
        QFile destination(copy.fileName());
        if (!source.open(QIODevice::ReadOnly)) {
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
    QTemporaryFile written(target + QStringLiteral(".XXXXXX"));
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
