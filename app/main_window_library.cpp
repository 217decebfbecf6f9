/*
 * Brings a DD zip into the library and gives it a page, a navigation item and a card. A chosen
 * path goes through importDdArchive, which checks, hashes and copies the archive, then through
 * attachManagedDdPackage, which also serves start-up restoring. Two lists share the state,
 * ddPackages for packages with a page and unavailableDdPackages for the rest, and each has a set
 * of lower-case ids that must change with it. Changes to the stored library go through
 * persistDdChange as edits of the stored list; where memory is changed first, a failed store puts
 * the old values back.
 */
#include "main_window.h"

#include "dd_library_files.h"
#include "dd_library_settings.h"
#include "lazy_dd_workspace_page.h"
#include "settings_locations.h"

#include "cards.h"
#include "dd_archive_snapshot.h"
#include "dd_catalog.h"
#include "dd_extraction_cache.h"
#include "dd_identity_metadata.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMap>
#include <QSettings>

using FluentQt::FluentIcon;

void MainWindow::chooseDdPackage()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("添加 DD 压缩包"), QString(),
                                                      QStringLiteral("DD Packages (*.zip);;All Files (*)"));
    // A cancelled dialog gives an empty path. The "All Files" filter lets other kinds of file
    // through, so importDdArchive tests the suffix itself.
    if (!path.isEmpty()) {
        loadDdPackageAsPage(path);
    }
}

void MainWindow::loadDdPackageAsPage(const QString& path)
{
    importDdArchive(path, QString());
}

// `replacing` is the id of a record not identified yet whose place this package takes, or empty
// for a plain import. The cheap tests on the file come first, then the checks on its contents, and
// only an archive that passes them is copied into the library.
void MainWindow::importDdArchive(const QString& path, const QString& replacing)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        showDdStatus(QStringLiteral("DD 加载失败：压缩包不存在。"));
        return;
    }
    if (info.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0) {
        showDdStatus(QStringLiteral("DD 加载失败：请选择 .zip 压缩包。"));
        return;
    }
    if (info.size() < 1) {
        showDdStatus(QStringLiteral("DD 加载失败：压缩包为空。"));
        return;
    }
    const QString archivePath = info.absoluteFilePath();
    // The archive is read once, into a private copy hashed on the way: its key is the package's
    // identifier, and the copy is what is checked, unpacked and kept, so that a file that changes
    // on disk meanwhile never gets other bytes past the checks or under this key. The copy goes
    // with this function unless it became the managed copy.
    DdArchiveSnapshot snapshot;
    DdCatalog catalog;
    QString loadError;
    // The order counts: the catalog is loaded from the snapshot, so the snapshot must be taken
    // first. An archive that loads without error but lists no files is refused too; loadError may
    // then be empty, which is why the message below has a text of its own.
    if (!snapshot.take(archivePath, &loadError) || !catalog.loadFromArchive(snapshot, &loadError)
        || catalog.files().isEmpty()) {
        // The check may have unpacked the archive into the cache; a refused archive keeps nothing.
        const QString cacheNote = removeUnusedDdCacheEntry(snapshot.key());
        showDdStatus(QStringLiteral("DD 校验失败：%1")
                         .arg(loadError.isEmpty() ? QStringLiteral("压缩包中没有可读取的 DD 文件。") : loadError)
                     + cacheNote);
        return;
    }
    const QString id = snapshot.key();
    const int existing = indexOfDdPackage(id);
    if (existing >= 0) {
        // Another window may have removed the package meanwhile: its managed copy is made again
        // when it is gone, and its record is stored again when the library as stored lacks it.
        DdLibraryRecord record = ddPackages.at(existing);
        if (!QFileInfo(record.managedPath).isFile()) {
            QString managedPath;
            bool wrote = false;
            QString copyError;
            if (!copyIntoDdLibrary(&snapshot, ddLibraryRoot(), &managedPath, &wrote, &copyError)) {
                showDdStatus(QStringLiteral("DD 保存失败：%1").arg(copyError) + removeUnusedDdCacheEntry(id));
                return;
            }
            record.managedPath = managedPath;
            ddPackages[existing].managedPath = managedPath;
        }
        QString storeError;
        const auto edit = [&record, &replacing](QList<DdLibraryRecord>& stored) {
            if (!replacing.isEmpty()) {
                removeDdLibraryRecord(stored, replacing);
            }
            // A record already stored under this id is left as it is, so a name or summary stored
            // meanwhile is not overwritten with this window's values.
            for (const DdLibraryRecord& kept : qAsConst(stored)) {
                if (kept.id.compare(record.id, Qt::CaseInsensitive) == 0) {
                    return;
                }
            }
            putDdLibraryRecord(stored, record);
        };
        if (!persistDdChange(edit, &storeError)) {
            showDdStatus(QStringLiteral("DD 加载失败：%1").arg(storeError));
            return;
        }
        dropUnidentifiedDdPackage(replacing);
        openDdWorkspace(record.id);
        showDdStatus(QStringLiteral("%1 已在专用设备中，已打开现有页面。").arg(record.displayName));
        return;
    }

    // A package that takes the place of one not identified yet adds none.
    const int placesTaken = int(ddPackages.size() + unavailableDdPackages.size()) - (replacing.isEmpty() ? 0 : 1);
    // Packages without a usable file count as well. Were the limit 10, with 8 pages and 2
    // unavailable packages, a plain import would count 10 and be refused, while one replacing an
    // unavailable package would count 9 and go on.
    if (placesTaken >= kMaxDdLibraryPackages) {
        showDdStatus(QStringLiteral("DD 加载失败：专用设备数量已达上限（最多 %1 个）。").arg(kMaxDdLibraryPackages)
                     + removeUnusedDdCacheEntry(id));
        return;
    }

    QString managedPath;
    bool wroteManagedFile = false;
    QString copyError;
    if (!copyIntoDdLibrary(&snapshot, ddLibraryRoot(), &managedPath, &wroteManagedFile, &copyError)) {
        showDdStatus(QStringLiteral("DD 保存失败：%1").arg(copyError) + removeUnusedDdCacheEntry(id));
        return;
    }

    DdLibraryRecord record;
    record.id = id;
    record.managedPath = managedPath;
    // A package of older settings takes the name they gave it.
    record.displayName = replacing.isEmpty() ? QString() : olderDdDisplayName(ddCarriedMetadata, id);
    // The name comes from the older settings, then the catalog, then the archive's file name. The
    // fallbacks matter because attachManagedDdPackage refuses a record whose name is blank.
    if (record.displayName.isEmpty()) {
        record.displayName = ddCatalogIdentityDisplayName(catalog).trimmed();
    }
    if (record.displayName.isEmpty()) {
        record.displayName = displayNameForArchive(archivePath);
    }
    record.identitySummary = ddCatalogIdentitySummary(catalog);
    // Start-up compares this size with the file's to notice a changed copy without reading it.
    record.archiveSize = QFileInfo(managedPath).size();

    QString attachError;
    if (attachManagedDdPackage(record, true, true, &attachError, replacing)) {
        showDdStatus(QStringLiteral("已添加专用设备：%1").arg(record.displayName));
        return;
    }
    // Only a file this import wrote is taken back; a reused identical copy stays.
    if (wroteManagedFile) {
        removeManagedDdFile(managedPath, ddLibraryRoot());
    }
    // The attach has undone its own changes by now, so the id is normally unused and its cache
    // entry goes. If an unavailable package of the same id was put back, the id still counts as in
    // use and the entry stays.
    showDdStatus(QStringLiteral("DD 加载失败：%1").arg(attachError) + removeUnusedDdCacheEntry(id));
}

// Works in steps that can be undone: the record joins the list, the page joins the navigation, the
// change is stored, and only then are old cards dropped and the new one added. `record` is taken
// by value because it is normalised here. Restoring passes `persist` as false, so that start-up
// does not store once per package. An id that already has a page counts as success, with nothing
// stored.
bool MainWindow::attachManagedDdPackage(DdLibraryRecord record, bool open, bool persist, QString* error,
                                        const QString& replacing)
{
    // The id sets hold lower-case ids and the lookups lower their argument, so an id kept in mixed
    // case would never be found.
    record.id = record.id.trimmed().toLower();
    record.managedPath = QFileInfo(record.managedPath).absoluteFilePath();
    record.displayName = record.displayName.trimmed();
    if (record.id.isEmpty() || record.managedPath.isEmpty() || record.displayName.isEmpty()) {
        if (error) {
            *error = QStringLiteral("DD 库元数据不完整");
        }
        return false;
    }
    // A size below 1 means unknown; it is read from the file, or stays 0 when the file is missing.
    if (record.archiveSize < 1) {
        const QFileInfo file(record.managedPath);
        record.archiveSize = file.exists() ? file.size() : 0;
    }
    record.routeKey = routeKeyForId(record.id);
    if (indexOfDdPackage(record.id) >= 0) {
        if (open) {
            openDdWorkspace(record.id);
        }
        return true;
    }

    // The page's callbacks run after this call has returned, so they capture their own copy of the
    // id. They look the package up by it each time, since its index shifts when others are
    // removed.
    const QString id = record.id;
    auto* page = new LazyDdWorkspacePage(
        record.managedPath, record.id, homePage, record.displayName,
        [this] { switchTo(QStringLiteral("dd-root")); },
        [this, id](const QString& summary) { updateDdPackageMetadata(id, summary); },
        [this, id](const QString& loadError) {
            const int index = indexOfDdPackage(id);
            const QString name = index >= 0 ? ddPackages.at(index).displayName : QStringLiteral("DD 工作区");
            showDdStatus(QStringLiteral("%1 加载失败：%2").arg(name, loadError));
        },
        this);
    ddPackages.append(record);
    ddPackageIds.insert(record.id);
    page->setObjectName(record.routeKey);
    if (addSubInterface(page, FluentIcon::Robot, record.displayName, record.routeKey,
                        FluentQt::NavigationItemPosition::Scroll, QStringLiteral("dd-root"), false)
        < 0) {
        // The record appended just above is still the last one. The page never joined the
        // navigation, so it is deleted directly.
        ddPackages.removeLast();
        ddPackageIds.remove(record.id);
        delete page;
        if (error) {
            *error = QStringLiteral("无法创建专用设备导航项。");
        }
        return false;
    }

    // A stored package of the same identifier whose file was missing is this one, back again.
    const int unavailable = indexOfUnavailableDdPackage(id);
    const DdLibraryRecord replaced = unavailable >= 0 ? unavailableDdPackages.takeAt(unavailable) : DdLibraryRecord();
    if (unavailable >= 0) {
        unavailableDdPackageIds.remove(id);
    }
    // Removing the replaced record and adding the new one form a single edit, so one store covers
    // both.
    const auto edit = [&record, &replacing](QList<DdLibraryRecord>& stored) {
        if (!replacing.isEmpty()) {
            removeDdLibraryRecord(stored, replacing);
        }
        putDdLibraryRecord(stored, record);
    };
    if (persist && !persistDdChange(edit, error)) {
        // Undoes the steps above after a failed store. The unavailable record returns to its old
        // index, which keeps the order of the list, and its reason was not touched yet.
        ddPackages.removeLast();
        ddPackageIds.remove(id);
        if (unavailable >= 0) {
            unavailableDdPackages.insert(unavailable, replaced);
            unavailableDdPackageIds.insert(id);
        }
        removeInterface(record.routeKey, true);
        return false;
    }
    if (unavailable >= 0) {
        unavailableDdReasons.remove(id);
    }
    if (unavailable >= 0 && ddCardContainer) {
        // During restoring no card is found here, because the cards of unavailable packages are
        // made after the attaching.
        if (auto* card = ddCardContainer->findChild<FluentQt::CardWidget*>(
                QStringLiteral("dd-unavailable-card-%1").arg(id))) {
            card->deleteLater();
        }
    }
    dropUnidentifiedDdPackage(replacing);

    addDdPackageCard(record);
    updateDdHubState();
    if (open) {
        openDdWorkspace(id);
    }
    if (error && !error->isEmpty()) {
        error->clear();
    }
    return true;
}

// Called by a workspace page with the summary it has read. A blank or unchanged summary causes no
// store; if the store fails, the old summary returns and the card, not refreshed yet, still
// matches it.
void MainWindow::updateDdPackageMetadata(const QString& id, const QString& identitySummary)
{
    const int index = indexOfDdPackage(id);
    if (index < 0) {
        return;
    }
    const QString summary = identitySummary.trimmed();
    if (summary.isEmpty() || summary == ddPackages.at(index).identitySummary) {
        return;
    }
    const QString previous = ddPackages.at(index).identitySummary;
    ddPackages[index].identitySummary = summary;
    QString error;
    const auto edit = [&id, &summary](QList<DdLibraryRecord>& stored) {
        changeDdLibraryRecord(stored, id, [&summary](DdLibraryRecord& record) { record.identitySummary = summary; });
    };
    if (persistDdChange(edit, &error)) {
        refreshDdPackageCard(ddPackages.at(index));
        return;
    }
    ddPackages[index].identitySummary = previous;
    showDdStatus(QStringLiteral("DD 元数据保存失败：%1").arg(error));
}

// Clears only memory and the card. The caller must already have stored the library without this
// record, or it would come back at the next start. An empty id means nothing was replaced.
void MainWindow::dropUnidentifiedDdPackage(const QString& id)
{
    const int index = id.isEmpty() ? -1 : indexOfUnavailableDdPackage(id);
    if (index < 0) {
        return;
    }
    unavailableDdPackages.removeAt(index);
    unavailableDdPackageIds.remove(id.toLower());
    unavailableDdReasons.remove(id.toLower());
    removeDdCard(id);
    updateDdHubState();
}

// `edit` is applied to the library as stored, which may differ from the lists here, so it must
// cope with records already added or gone. `keptAside` receives the path under which an unreadable
// list was saved, and is optional.
bool MainWindow::persistDdChange(const DdLibraryEdit& edit, QString* error, QString* keptAside) const
{
    // Packages that could not be used at start-up are part of the library too, after the others.
    return storeDdLibraryChange(settingsFilePath(), ddPackages + unavailableDdPackages, edit, error,
                                ddCarriedMetadata, keptAside);
}

QList<QByteArray> MainWindow::undecodableDdLibraryEntries() const
{
    QList<QByteArray> entries;
    for (const UndecodableDdEntry& entry : undecodableDdEntries) {
        entries.append(entry.entry);
    }
    return entries;
}

// Lower-casing gives one route per package however its id is written: "AB12" and "ab12" both give
// "dd-ab12".
QString MainWindow::routeKeyForId(const QString& id) const
{
    return QStringLiteral("dd-%1").arg(id.toLower());
}

// The set rejects unknown ids without a scan; the list then gives the position. An id missing from
// the set is reported as absent even if the list has it. The index holds only until the list
// changes, so look it up again after a dialog.
int MainWindow::indexOfDdPackage(const QString& id) const
{
    if (!ddPackageIds.contains(id.toLower())) {
        return -1;
    }
    for (int i = 0; i < ddPackages.size(); ++i) {
        if (ddPackages.at(i).id.compare(id, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int MainWindow::indexOfUnavailableDdPackage(const QString& id) const
{
    if (!unavailableDdPackageIds.contains(id.toLower())) {
        return -1;
    }
    for (int i = 0; i < unavailableDdPackages.size(); ++i) {
        if (unavailableDdPackages.at(i).id.compare(id, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Unavailable packages count too, so a package whose file is missing for now keeps its extracted
// tree.
bool MainWindow::ddCacheKeyInUse(const QString& key) const
{
    return indexOfDdPackage(key) >= 0 || indexOfUnavailableDdPackage(key) >= 0;
}

// Returns a note to append to a status message, empty when the entry was removed or nothing had to
// be done. A package being deleted must leave the lists before this call, otherwise its key counts
// as in use and the entry stays.
QString MainWindow::removeUnusedDdCacheEntry(const QString& key)
{
    // The cache key of a package is its identifier: the SHA-256 of its archive.
    const QString lowered = key.toLower();
    if (lowered.isEmpty() || ddCacheKeyInUse(lowered)) {
        return QString();
    }
    QString error;
    if (removeDdExtractionCacheEntry(lowered, &error)) {
        return QString();
    }
    return QStringLiteral("；DD 缓存清理失败：%1").arg(error);
}
