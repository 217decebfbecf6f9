#pragma once

// The walk of a package's folder tree: depth first, never through a link, with a bound on how deep
// its folders go and on how many entries it goes through, so that what a tree costs to walk is
// known before anything of it is read. Private to the dd/ folder and its tests.

#include <QFileInfo>
#include <QString>

#include <functional>

namespace dd_internal {

// Folders below the folder a walk starts from, at most. A DD package keeps its files a few
// folders deep (vendor, device, revision); 32 levels leave room for any folder a user keeps one
// in, while a path of at most 32 levels costs each system call a bounded lookup.
constexpr int kMaxPackageFolderDepth = 32;
// Entries of any kind (files, folders, links, special files) one walk goes through, at most:
// three times the DD files a load takes, room for the folders and other files beside them.
constexpr int kMaxPackageWalkEntries = 30000;
// Characters of the paths one walk makes, at most: every entry's path is made, looked at and, for
// a file a load takes, kept a while, so the walk's time and memory go with them. 10 000 files of
// paths of 800 characters fit.
constexpr qint64 kMaxPackageWalkPathChars = 8 * 1024 * 1024;

enum class DdPackageWalkEnd {
    Finished,        // every entry seen
    Stopped,         // the visitor asked to stop
    TooDeep,         // a folder lies deeper than kMaxPackageFolderDepth
    TooManyEntries,  // more than kMaxPackageWalkEntries entries
    PathsTooLong,    // the entries' paths longer than kMaxPackageWalkPathChars together
};

// Walks the tree below `root` and calls `visit` with each entry, the folders before what they
// hold; a folder that is a link or a junction is shown but not entered. Hidden entries count
// against the bound on entries always, but are shown and entered only with `hidden`. The walk
// ends as soon as `visit` returns false or a bound is passed: a folder too deep and the entry past
// the bound are not shown, and nothing below them is listed.
DdPackageWalkEnd walkPackageTree(const QString& root, bool hidden,
                                 const std::function<bool(const QFileInfo&)>& visit);

// One-line refusals of a walk that passed a bound: of a folder package (named by its folder) and
// of an unpacked archive.
QString packageWalkRefusal(DdPackageWalkEnd end, const QString& folder);
QString archiveTooDeepRefusal(const QString& path);

}  // namespace dd_internal
