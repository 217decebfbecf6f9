#include "dd_library_files.h"

#include "dd_archive_snapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace {

constexpr qint64 kChunkBytes = 1048576;

Qt::CaseSensitivity fileNameCase()
{
#if defined(Q_OS_WIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// Reads the next chunk of `file` into `buffer`, which is allocated once and reused, so a large
// archive moves through one block of memory. The bytes read, 0 at the end, -1 on a read error.
qint64 readChunk(QFile& file, QByteArray* buffer)
{
    if (buffer->size() != kChunkBytes) {
        buffer->resize(kChunkBytes);
    }
    const qint64 read = file.read(buffer->data(), kChunkBytes);
    return read == 0 && file.error() != QFileDevice::NoError ? -1 : read;
}

// Copies `source` into the open save file in chunks; false with the message of the failed step.
// The bytes copied must hash to `id`.
bool copyChunks(QFile& source, QSaveFile& target, const QString& id, const QString& shownSource, QString* error)
{
    QByteArray buffer;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const qint64 read = readChunk(source, &buffer);
        if (read < 0) {
            *error = QStringLiteral("读取 DD 压缩包失败: %1").arg(source.errorString());
            return false;
        }
        if (read == 0) {
            if (QString::fromLatin1(hash.result().toHex()) == id) {
                return true;
            }
            *error = QStringLiteral("DD 压缩包在校验后已改变: %1").arg(QDir::toNativeSeparators(shownSource));
            return false;
        }
        hash.addData(QByteArrayView(buffer.constData(), read));
        if (target.write(buffer.constData(), read) != read) {
            *error = QStringLiteral("写入受管 DD 压缩包失败: %1").arg(target.errorString());
            return false;
        }
    }
}

// The path as it is on disk: the nearest part of it that exists, with every link resolved,
// followed by the rest as written.
QString resolvedLibraryPath(const QString& path)
{
    if (path.isEmpty()) {
        return QString();
    }
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            rest.prepend(canonical);
            return QDir::cleanPath(rest.join(QLatin1Char('/')));
        }
        const QFileInfo info(existing);
        const QString parent = info.absolutePath();
        if (parent == existing) {
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        }
        rest.prepend(info.fileName());
        existing = parent;
    }
}

} // namespace

QString sha256ForFile(const QString& path, QString* error)
{
    QFile file;
    QString openError;
    if (!openDdRegularFile(&file, path, &openError)) {
        *error = QStringLiteral("无法读取 DD 压缩包: %1").arg(openError);
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer;
    for (;;) {
        const qint64 read = readChunk(file, &buffer);
        if (read < 0) {
            *error = QStringLiteral("计算 DD 压缩包校验值失败: %1").arg(file.errorString());
            return QString();
        }
        if (read == 0) {
            return QString::fromLatin1(hash.result().toHex());
        }
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
}

QString displayNameForArchive(const QString& path)
{
    const QString name = QFileInfo(path).completeBaseName().trimmed();
    return name.isEmpty() ? QStringLiteral("DD 设备") : name;
}

namespace {

// The target of a managed copy, its folder made: root/id/<file name of the archive>. Empty with
// the error when there is no root or the folder cannot be made.
QString managedTarget(const QString& archivePath, const QString& root, const QString& id, QString* error)
{
    if (root.isEmpty()) {
        *error = QStringLiteral("无法确定用户数据目录。");
        return QString();
    }
    QString fileName = QFileInfo(archivePath).fileName();
    if (fileName.isEmpty()) {
        fileName = QStringLiteral("package.zip");
    }
    // The library folder itself is never a link: what it would point to is somebody else's.
    if (QFileInfo(root).isSymLink()) {
        *error = QStringLiteral("DD 库目录是符号链接，已拒绝写入：%1").arg(QDir::toNativeSeparators(root));
        return QString();
    }
    const QString folder = QDir(root).filePath(id);
    // A link planted at the package's folder or at the copy's own path is removed (the link
    // itself, never what it points to) before anything is written: a copy is written through no
    // link. Whether the copy lies inside the library is decided on the paths as they are on disk.
    if (QFileInfo(folder).isSymLink()) {
        QFile::remove(folder);
    }
    if (!QDir().mkpath(folder) || !pathIsInsideDirectory(folder, root)) {
        *error = QStringLiteral("无法创建 DD 库目录: %1").arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    const QString target = QDir(folder).filePath(fileName);
    const QFileInfo entry(target);
    if (entry.isSymLink() && !QFile::remove(target)) {
        *error = QStringLiteral("无法创建受管 DD 压缩包: %1").arg(QDir::toNativeSeparators(target));
        return QString();
    }
    return target;
}

// Whether an identical copy (same SHA-256) is at the target already.
bool identicalCopyAt(const QString& target, const QString& id)
{
    if (!QFileInfo(target).isFile()) {
        return false;
    }
    QString hashError;
    return sha256ForFile(target, &hashError) == id;
}

// Copies `sourcePath` to `target` through a save file, checked against `id`; `shownSource` names
// the archive in the messages.
bool copyThroughSaveFile(const QString& sourcePath, const QString& shownSource, const QString& target,
                         const QString& id, QString* error)
{
    const QString folder = QFileInfo(target).absolutePath();
    // A failed copy leaves no folder of its own behind (rmdir removes only an empty one).
    const auto fail = [&](const QString& message) {
        *error = message;
        QDir().rmdir(folder);
        return false;
    };
    QFile source;
    QString openError;
    if (!openDdRegularFile(&source, sourcePath, &openError)) {
        return fail(QStringLiteral("无法读取 DD 压缩包: %1").arg(openError));
    }
    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly)) {
        return fail(QStringLiteral("无法创建受管 DD 压缩包: %1").arg(save.errorString()));
    }
    QString copyError;
    if (!copyChunks(source, save, id, shownSource, &copyError)) {
        save.cancelWriting();
        return fail(copyError);
    }
    if (!save.commit()) {
        return fail(QStringLiteral("保存受管 DD 压缩包失败: %1").arg(save.errorString()));
    }
    return true;
}

} // namespace

bool copyIntoDdLibrary(const QString& archivePath, const QString& root, const QString& id,
                       QString* managedPath, bool* wrote, QString* error)
{
    *wrote = false;
    const QString target = managedTarget(archivePath, root, id, error);
    if (target.isEmpty()) {
        return false;
    }
    if (identicalCopyAt(target, id)) {
        *managedPath = QFileInfo(target).absoluteFilePath();
        return true;
    }
    if (!copyThroughSaveFile(archivePath, archivePath, target, id, error)) {
        return false;
    }
    *wrote = true;
    *managedPath = QFileInfo(target).absoluteFilePath();
    return true;
}

bool copyIntoDdLibrary(DdArchiveSnapshot* snapshot, const QString& root, QString* managedPath, bool* wrote,
                       QString* error)
{
    *wrote = false;
    const QString id = snapshot->key();
    const QString target = managedTarget(snapshot->sourcePath(), root, id, error);
    if (target.isEmpty()) {
        return false;
    }
    if (identicalCopyAt(target, id)) {
        *managedPath = QFileInfo(target).absoluteFilePath();
        return true;
    }
    // The checked bytes themselves become the managed copy: renamed where the library lies on the
    // same file system as the cache, copied (and checked once more) where it does not.
    if (!snapshot->moveTo(target)
        && !copyThroughSaveFile(snapshot->path(), snapshot->sourcePath(), target, id, error)) {
        return false;
    }
    *wrote = true;
    *managedPath = QFileInfo(target).absoluteFilePath();
    return true;
}

bool isSameLibraryFile(const QString& first, const QString& second)
{
    return !first.isEmpty() && resolvedLibraryPath(first).compare(resolvedLibraryPath(second), fileNameCase()) == 0;
}

bool isManagedDdFile(const QString& path, const QString& libraryRoot)
{
    static const QRegularExpression identifierName(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (path.isEmpty() || libraryRoot.isEmpty()) {
        return false;
    }
    const QFileInfo file(path);
    const QFileInfo root(libraryRoot);
    if (root.isSymLink() || file.isSymLink()) {
        return false;
    }
    const QString canonicalRoot = root.canonicalFilePath();
    const QFileInfo folder(QFileInfo(file.absolutePath()).canonicalFilePath());
    return !canonicalRoot.isEmpty() && !folder.filePath().isEmpty() && identifierName.match(folder.fileName()).hasMatch()
           && folder.absolutePath().compare(canonicalRoot, fileNameCase()) == 0;
}

bool removeManagedDdFile(const QString& managedPath, const QString& libraryRoot)
{
    const QFileInfo info(managedPath);
    const bool present = info.exists() || info.isSymLink();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!isManagedDdFile(managedPath, libraryRoot)) {
        return !present;
    }
    if (present && !QFile::remove(QDir(folder).filePath(info.fileName()))) {
        return false;
    }
    QDir().rmdir(folder);
    return true;
}

bool pathIsInsideDirectory(const QString& path, const QString& directory)
{
    return pathIsInsideResolvedDirectory(path, resolvedDirectoryPrefix(directory));
}

QString resolvedDirectoryPrefix(const QString& directory)
{
    QString root = resolvedLibraryPath(directory);
    if (!root.isEmpty() && !root.endsWith(QLatin1Char('/'))) {
        root.append(QLatin1Char('/'));
    }
    return root;
}

bool pathIsInsideResolvedDirectory(const QString& path, const QString& directoryPrefix)
{
    if (path.isEmpty() || directoryPrefix.isEmpty()) {
        return false;
    }
    return resolvedLibraryPath(path).startsWith(directoryPrefix, fileNameCase());
}
