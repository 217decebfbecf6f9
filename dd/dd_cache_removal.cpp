// Removal of an extracted tree of the cache without ever following a link. A check "a folder, not a
// link" followed by a removal by path would go through a link that took the folder's place in
// between: the removal here holds every folder it empties open and reaches what lies in it only
// relative to that open folder, opening a folder only when it is still not a link. Whatever takes
// the place of an entry meanwhile is removed as the entry it is now (a link as a link), so nothing
// outside the tree is removed, emptied or given other modes. (Other systems than Unix use Qt's
// removal of a folder tree.)

#include "dd_archive_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <QByteArray>
#include <QList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDirIterator>
#endif

namespace dd_internal {
namespace {

#ifdef Q_OS_UNIX

// Tries for one name whose kind keeps changing under the removal.
constexpr int kTriesPerName = 4;

// Opens the folder `name` of the open folder `parent` for reading, never through a link, and gives
// the owner full access to it so that what it holds can be removed. A folder that denies its owner
// reading is opened by its handle first (without following a link either) and given the access
// through that handle. -1 when it is not a folder (a link included) or cannot be opened.
int openFolderNoFollow(int parent, const char* name)
{
    int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#ifdef O_PATH
    if (folder < 0 && errno == EACCES) {
        const int handle = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            return -1;
        struct stat status;
        // The handle's own entry in /proc reaches exactly this folder, whatever its name is now.
        const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(handle);
        if (::fstat(handle, &status) == 0)
            ::chmod(self.constData(), (status.st_mode & 07777) | S_IRWXU);
        folder = ::open(self.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(handle);
    }
#endif
    if (folder < 0)
        return -1;
    struct stat status;
    if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) {
        ::close(folder);
        return -1;
    }
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folder, (status.st_mode & 07777) | S_IRWXU);
    return folder;
}

// One folder being emptied: its open handle and listing, and its name in the folder above.
struct OpenFolder
{
    int handle = -1;
    DIR* listing = nullptr;
    QByteArray name;
};

bool pushFolder(QList<OpenFolder>* stack, int parent, const QByteArray& name)
{
    const int handle = openFolderNoFollow(parent, name.constData());
    if (handle < 0)
        return false;
    DIR* listing = ::fdopendir(handle);
    if (!listing) {
        ::close(handle);
        return false;
    }
    stack->append(OpenFolder{handle, listing, name});
    return true;
}

// Removes the entry `name` of the open folder `parent` when it is not a folder. True when it is
// gone; false with `isFolder` set when it is a folder (now), or with it cleared on a failure.
bool unlinkNonFolder(int parent, const char* name, bool* isFolder)
{
    *isFolder = false;
    struct stat status;
    if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (S_ISDIR(status.st_mode)) {
        *isFolder = true;
        return false;
    }
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return true;
    // A folder may have taken its place since the look.
    *isFolder = errno == EISDIR;
    return false;
}

// Removes the entry `name` of the open folder `parent`, whatever it is when it is looked at: a
// folder is entered (and removed once emptied, see removeTree), anything else, a link included,
// is removed itself. True when it is gone or was entered.
bool removeOrEnter(QList<OpenFolder>* stack, int parent, const QByteArray& name)
{
    for (int attempt = 0; attempt < kTriesPerName; ++attempt) {
        bool isFolder = false;
        if (unlinkNonFolder(parent, name.constData(), &isFolder))
            return true;
        if (!isFolder)
            return false;
        // A folder: descend into it. One that is no folder any more when it is opened is looked
        // at again and removed as what it is now.
        if (pushFolder(stack, parent, name))
            return true;
    }
    return false;
}

// Removes the entry `name` of the folder `parentPath` with everything below it, holding every
// folder open while it is emptied. The depth is the tree's, but each level costs one open handle
// and nothing on the call stack; a tree too deep for the open handles is left and reported.
bool removeTree(const QString& parentPath, const QByteArray& name)
{
    const int top = ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0)
        return false;
    QList<OpenFolder> stack;
    bool complete = removeOrEnter(&stack, top, name);
    while (complete && !stack.isEmpty()) {
        errno = 0;
        const dirent* next = ::readdir(stack.last().listing);
        if (!next) {
            if (errno != 0) {
                complete = false;
                break;
            }
            // Emptied: close it and remove it from the folder above.
            const QByteArray emptied = stack.last().name;
            ::closedir(stack.last().listing);
            stack.removeLast();
            const int parent = stack.isEmpty() ? top : stack.last().handle;
            if (::unlinkat(parent, emptied.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                complete = false;
            continue;
        }
        const QByteArray entry(next->d_name);
        if (entry != "." && entry != "..")
            complete = removeOrEnter(&stack, stack.last().handle, entry);
    }
    for (const OpenFolder& open : std::as_const(stack))
        ::closedir(open.listing);
    ::close(top);
    return complete;
}

#else

// Gives the owner full access to the folder and every folder below it (links are not followed),
// folders before what they hold, so that the tree can be removed.
void giveOwnerAccessToFolders(const QString& root)
{
    constexpr QFileDevice::Permissions ownerAccess =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        const QFileDevice::Permissions permissions = QFileInfo(folder).permissions();
        if ((permissions & ownerAccess) != ownerAccess)
            QFile::setPermissions(folder, permissions | ownerAccess);
        QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (it.hasNext())
            pending.append(it.next());
    }
}

#endif

}  // namespace

bool removeCacheEntry(const QString& path)
{
    return removeCacheEntry(path, {});
}

bool removeCacheEntry(const QString& path, const std::function<void()>& afterLook)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (afterLook)
        afterLook();
#ifdef Q_OS_UNIX
    // Whatever is there now is removed as what it is: a link itself, never its target.
    return removeTree(info.absolutePath(), QFile::encodeName(info.fileName()))
           && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
#else
    const QFileInfo now(path);
    if (!now.isDir() || now.isSymLink() || now.isJunction())
        return QFile::remove(path);
    if (QDir(path).removeRecursively())
        return true;
    // A folder that denies its owner writing keeps what it holds: give the owner access back and
    // try once more.
    giveOwnerAccessToFolders(path);
    return QDir(path).removeRecursively();
#endif
}

}  // namespace dd_internal
