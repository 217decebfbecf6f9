// The bounded walk of a package's folder tree. Each open folder is one listing on a stack of at
// most kMaxPackageFolderDepth + 1 listings; an entry costs work in proportion to its own path.

#include "dd_package_walk.h"

#include <QDir>
#include <QDirIterator>

#include <memory>
#include <vector>

namespace dd_internal {

DdPackageWalkEnd walkPackageTree(const QString& root, bool hidden,
                                 const std::function<bool(const QFileInfo&)>& visit)
{
    constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    std::vector<std::unique_ptr<QDirIterator>> open;
    open.push_back(std::make_unique<QDirIterator>(root, kEverything));
    int entries = 0;
    qint64 pathChars = 0;
    while (!open.empty()) {
        QDirIterator& listing = *open.back();
        if (!listing.hasNext()) {
            open.pop_back();
            continue;
        }
        listing.next();
        if (++entries > kMaxPackageWalkEntries)
            return DdPackageWalkEnd::TooManyEntries;
        const QFileInfo entry = listing.fileInfo();
        pathChars += entry.filePath().size();
        if (pathChars > kMaxPackageWalkPathChars)
            return DdPackageWalkEnd::PathsTooLong;
        if (!hidden && entry.isHidden())
            continue;
        const bool folder = entry.isDir() && !entry.isSymLink() && !entry.isJunction();
        // The listings open are the root's and those of the folders above this one: its depth.
        if (folder && open.size() > size_t(kMaxPackageFolderDepth))
            return DdPackageWalkEnd::TooDeep;
        if (!visit(entry))
            return DdPackageWalkEnd::Stopped;
        if (folder)
            open.push_back(std::make_unique<QDirIterator>(entry.filePath(), kEverything));
    }
    return DdPackageWalkEnd::Finished;
}

QString packageWalkRefusal(DdPackageWalkEnd end, const QString& folder)
{
    switch (end) {
    case DdPackageWalkEnd::TooDeep:
        return QStringLiteral("DD 目录中的文件夹层级过深（最多 %1 层）: %2")
            .arg(kMaxPackageFolderDepth)
            .arg(QDir::toNativeSeparators(folder));
    case DdPackageWalkEnd::TooManyEntries:
        return QStringLiteral("DD 目录中的文件和文件夹数量超过限制（最多 %1 个）: %2")
            .arg(kMaxPackageWalkEntries)
            .arg(QDir::toNativeSeparators(folder));
    case DdPackageWalkEnd::PathsTooLong:
        return QStringLiteral("DD 目录中的文件路径总长度超过限制（最多 %1 个字符）: %2")
            .arg(kMaxPackageWalkPathChars)
            .arg(QDir::toNativeSeparators(folder));
    case DdPackageWalkEnd::Finished:
    case DdPackageWalkEnd::Stopped:
        break;
    }
    return QString();
}

QString archiveTooDeepRefusal(const QString& path)
{
    return QStringLiteral("DD 压缩包条目的文件夹层级过深（最多 %1 层）: %2").arg(kMaxPackageFolderDepth).arg(path);
}

}  // namespace dd_internal
