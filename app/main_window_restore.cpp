#include "main_window.h"

#include "dd_library_files.h"
#include "dd_library_settings.h"
#include "lazy_dd_workspace_page.h"
#include "settings_file_rules.h"
#include "settings_locations.h"

#include "dd_archive_snapshot.h"
#include "dd_extraction_cache.h"

#include "buttons.h"
#include "cards.h"
#include "inputs.h"
#include "labels.h"
#include "message_box.h"
#include "theme.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>


namespace {

// Asks for a new display name; "保存" closes the dialog only for a name that is not blank.
class RenameDeviceDialog : public FluentQt::MessageBoxBase
{
public:
    RenameDeviceDialog(const QString& currentName, QWidget* parent)
        : FluentQt::MessageBoxBase(parent)
    {
        viewLayout()->addWidget(new FluentQt::SubtitleLabel(QStringLiteral("重命名专用设备"), this));
        nameEdit = new FluentQt::LineEdit(this);
        nameEdit->setText(currentName);
        nameEdit->setClearButtonEnabled(true);
        nameEdit->setPlaceholderText(QStringLiteral("输入设备名称"));
        viewLayout()->addWidget(nameEdit);
        errorLabel = new FluentQt::CaptionLabel(QStringLiteral("设备名称不能为空"), this);
        errorLabel->setTextColor(QColor(QStringLiteral("#c42b1c")), QColor(QStringLiteral("#ff99a4")));
        errorLabel->hide();
        viewLayout()->addWidget(errorLabel);
        yesButton()->setText(QStringLiteral("保存"));
        cancelButton()->setText(QStringLiteral("取消"));
        contentWidget()->setMinimumWidth(380);
        nameEdit->selectAll();
        nameEdit->setFocus();
    }

    QString name() const { return nameEdit->text().trimmed(); }

    bool validate() const override
    {
        const bool empty = name().isEmpty();
        nameEdit->setError(empty);
        errorLabel->setHidden(!empty);
        return !empty;
    }

private:
    FluentQt::LineEdit* nameEdit = nullptr;
    FluentQt::CaptionLabel* errorLabel = nullptr;
};

// The paths of the platform's default settings store, as older versions left them: the user's own
// files of it only, "<organisation>/<application>.ini" and then "<organisation>.ini" in the user's
// configuration folder, each opened by its path alone and only when the rules let a settings object
// read it. The store's system-wide files (below the system's configuration folders) are never read:
// no version of the program wrote them, and no rule has judged them.
QStringList defaultSettingsStorePaths()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) {
        return QStringList();
    }
    const QString suffix = QSettings::defaultFormat() == QSettings::IniFormat ? QStringLiteral(".ini")
                                                                               : QStringLiteral(".conf");
    const QString organisation = QCoreApplication::organizationName();
    for (const QString& name : {organisation + QLatin1Char('/') + QCoreApplication::applicationName(), organisation}) {
        const QString path = QDir(folder).filePath(name + suffix);
        if (!QFileInfo(path).isFile() || !settingsFileRefusal(path).isEmpty()) {
            continue;
        }
        QSettings store(path, QSettings::IniFormat);
        settingsReadStatus(store);
        const QStringList paths = readDdLibraryLegacyForm(store).paths;
        if (!paths.isEmpty()) {
            return paths;
        }
    }
    return QStringList();
}

// The paths and names of the first older form that has paths: the current INI file, then
// "corvane.ini" beside the executable, then the platform's default settings store (paths only).
// An older file beyond the bounds of a settings file is not read.
DdLibraryLegacyForm readMigrationSources(QSettings& current)
{
    DdLibraryLegacyForm form = readDdLibraryLegacyForm(current);
    if (form.paths.isEmpty()) {
        const QString legacyPath = legacySettingsFilePath();
        const QFileInfo legacy(legacyPath);
        const QFileInfo currentFile(settingsFilePath());
        const bool sameFile = legacy.absoluteFilePath() == currentFile.absoluteFilePath()
                              || (legacy.exists() && legacy.canonicalFilePath() == currentFile.canonicalFilePath());
        if (legacy.isFile() && !sameFile && settingsFileRefusal(legacyPath).isEmpty()) {
            QSettings legacySettings(legacyPath, QSettings::IniFormat);
            settingsReadStatus(legacySettings);
            const DdLibraryLegacyForm legacyForm = readDdLibraryLegacyForm(legacySettings);
            if (!legacyForm.paths.isEmpty()) {
                form = legacyForm;
            }
        }
    }
    if (form.paths.isEmpty()) {
        form.paths = defaultSettingsStorePaths();
    }
    return form;
}

// Packages restored between two deliveries of the events their widgets posted.
constexpr int kPostedEventBatch = 256;

// Why the file at `info` cannot be the archive of `record` now, as far as its name, its kind and
// its size tell (no byte of it is read); empty when it can. `archiveSize` below 1 is unknown.
QString unusableArchiveReason(const QFileInfo& info, qint64 archiveSize)
{
    if (!info.exists()) {
        return QStringLiteral("找不到文件");
    }
    if (!info.isFile()) {
        return QStringLiteral("不是普通文件");
    }
    if (info.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) != 0) {
        return QStringLiteral("不是 .zip 文件");
    }
    if (info.size() < 1) {
        return QStringLiteral("文件为空");
    }
    if (archiveSize >= 1 && info.size() != archiveSize) {
        return QStringLiteral("文件大小已改变（保存时 %1 字节，现在 %2 字节）").arg(archiveSize).arg(info.size());
    }
    return QString();
}

// The identifier that a managed copy's folder gives it: "<library>/<id>/<file>", where <id> is 64
// hexadecimal digits; empty for any other path.
QString identifierFromLibraryFolder(const QString& path, const QString& libraryPrefix)
{
    if (!pathIsInsideResolvedDirectory(path, libraryPrefix)) {
        return QString();
    }
    static const QRegularExpression identifierName(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).fileName();
    return identifierName.match(folder).hasMatch() ? folder.toLower() : QString();
}

// Why a package of older settings not identified yet cannot be read now: as above, and an
// archive beyond the bound of any archive (whose bytes would never be read). Empty when it can.
QString unusableUnidentifiedReason(const QFileInfo& info)
{
    const QString reason = unusableArchiveReason(info, -1);
    if (!reason.isEmpty() || info.size() <= ddArchiveSizeLimit()) {
        return reason;
    }
    return QStringLiteral("文件超过压缩包上限（%1 字节）").arg(ddArchiveSizeLimit());
}

// Why a stored entry does not decode, for its card.
QString undecodableEntryReason(const QJsonObject& entry, bool isObject)
{
    if (!isObject) {
        return QStringLiteral("保存项无法解读（不是 JSON 对象）");
    }
    if (!isValidDdPackageId(entry.value(QLatin1String("id")).toString().trimmed())) {
        return QStringLiteral("保存项无法解读（标识无效）");
    }
    if (entry.value(QLatin1String("managedPath")).toString().trimmed().isEmpty()) {
        return QStringLiteral("保存项无法解读（未记录压缩包路径）");
    }
    // An entry that decodes is kept aside only when an earlier one has its id.
    return QStringLiteral("与另一保存项标识重复");
}

} // namespace

void MainWindow::restoreDdPackages()
{
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settingsReadStatus(settings); // a damaged file stays known as such to the stores below
    bool needsStore = hasStoredDdLibraryMetadata(settings);
    int skipped = 0;
    QList<DdLibraryRecord> records;

    bool migrate = true;
    // A list there that does not decode as a whole is stored over at once, its bytes kept aside
    // first, so that no later store replaces it unnoticed.
    bool listUnreadable = false;
    if (needsStore) {
        int dropped = 0;
        QString parseError;
        const QByteArray metadata = storedDdLibraryMetadata(settings);
        if (deserializeDdLibraryMetadata(metadata, &records, &dropped, &parseError)) {
            skipped = dropped;
            needsStore = false;
            migrate = false;
            // Kept of the list: its entries that do not decode and the older names (with the
            // records they are kept for), and the entries that repeat an id after the record of
            // that id (which tells them apart), not the whole list a second time.
            QSet<QString> repeatedIds;
            for (const QByteArray& entry : keptDdLibraryEntries(metadata)) {
                repeatedIds.insert(
                    QJsonDocument::fromJson(entry).object().value(QLatin1String("id")).toString().trimmed().toLower());
            }
            QList<DdLibraryRecord> kept;
            std::copy_if(records.cbegin(), records.cend(), std::back_inserter(kept),
                         [&repeatedIds](const DdLibraryRecord& record) {
                             return isUnidentifiedDdPackageId(record.id) || repeatedIds.contains(record.id);
                         });
            ddCarriedMetadata = serializeDdLibraryMetadata(kept, metadata);
        } else {
            skipped = dropped + 1;
            listUnreadable = true;
        }
    }
    const QString libraryPrefix = resolvedDirectoryPrefix(ddLibraryRoot());
    if (migrate) {
        DdLibraryLegacyForm form = readMigrationSources(settings);
        if (form.paths.size() > kMaxDdLibraryPackages) {
            skipped += int(form.paths.size()) - kMaxDdLibraryPackages;
            form.paths.erase(form.paths.begin() + kMaxDdLibraryPackages, form.paths.end());
        }
        // The identifier of an older entry: the name of its folder for a managed copy in the
        // library. Any other archive is not read here (start-up reads no archive): it is kept,
        // not identified yet, under its path, and identified when the user opens it. A managed
        // copy whose file is missing or unusable keeps its record, as a stored package would.
        QSet<QString> seen;
        for (const QString& path : qAsConst(form.paths)) {
            const QFileInfo info(path);
            const QString absolutePath = info.absoluteFilePath();
            QString id = identifierFromLibraryFolder(absolutePath, libraryPrefix);
            const bool identified = !id.isEmpty();
            if (!identified) {
                id = unidentifiedDdPackageId(absolutePath);
            }
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            DdLibraryRecord record;
            record.id = id;
            record.managedPath = absolutePath;
            record.displayName =
                identified ? form.displayNames.value(id.toLower()).toString().trimmed() : QString();
            if (record.displayName.isEmpty()) {
                record.displayName = displayNameForArchive(record.managedPath);
            }
            record.archiveSize = identified && info.isFile() ? info.size() : 0;
            records.append(record);
        }
        // The older names by content id stay beside the library until those packages are
        // identified, for them to take theirs then.
        const qint64 waiting = std::count_if(records.cbegin(), records.cend(), [](const DdLibraryRecord& record) {
            return isUnidentifiedDdPackageId(record.id);
        });
        if (waiting > 0) {
            QMap<QString, QString> names;
            for (auto it = form.displayNames.cbegin(); it != form.displayNames.cend(); ++it) {
                const QString name = it.value().toString().trimmed();
                if (!name.isEmpty()) {
                    names.insert(it.key().toLower(), name);
                }
            }
            ddCarriedMetadata =
                ddLibraryMetadataWithOlderNames(QByteArray(), names, waiting * kOlderDdDisplayNamesPerPackage);
        }
        if (!needsStore && !records.isEmpty()) {
            needsStore = true;
        }
    }

    if (records.size() > kMaxDdLibraryPackages) {
        skipped += int(records.size()) - kMaxDdLibraryPackages;
        records.erase(records.begin() + kMaxDdLibraryPackages, records.end());
    }
    // No archive is read here: a package's bytes are checked against its identifier when its
    // workspace loads them (inside the library folder or not), so that a library of large
    // archives shows at once. A record leaves the library only when the user deletes it: one whose
    // file cannot be used now (missing, changed in size, no longer a regular zip file) is kept in
    // the stored form, with its card saying why, and looked at again at the next start.
    int attached = 0;
    int unidentified = 0;
    QList<DdLibraryRecord> learntSizes;
    for (DdLibraryRecord record : qAsConst(records)) {
        const QFileInfo info(record.managedPath);
        if (isUnidentifiedDdPackageId(record.id)) {
            // Kept beside the packages with a page, with the reason its file cannot be read now
            // or none (its card opens it).
            record.id = record.id.toLower();
            const QString reason = unusableUnidentifiedReason(info);
            if (indexOfUnavailableDdPackage(record.id) < 0) {
                unavailableDdPackages.append(record);
                unavailableDdPackageIds.insert(record.id);
                if (!reason.isEmpty()) {
                    unavailableDdReasons.insert(record.id, reason);
                }
            }
            ++(reason.isEmpty() ? unidentified : skipped);
            continue;
        }
        const QString reason = unusableArchiveReason(info, record.archiveSize);
        if (!reason.isEmpty()) {
            ++skipped;
            record.id = record.id.trimmed().toLower();
            if (!record.id.isEmpty() && indexOfUnavailableDdPackage(record.id) < 0) {
                unavailableDdPackages.append(record);
                unavailableDdPackageIds.insert(record.id);
                unavailableDdReasons.insert(record.id, reason);
            }
            continue;
        }
        if (record.archiveSize < 1) {
            record.archiveSize = info.size();
            needsStore = true;
            learntSizes.append(record);
        }
        record.managedPath = info.absoluteFilePath();
        if (!attachManagedDdPackage(record, false, false, nullptr)) {
            ++skipped;
        }
        // Every new widget posts a polish request, and its layout then a layout request that is
        // compared with every event still posted; the queue gives back its room only when all of
        // it is delivered, not one kind of event at a time. The events are all delivered now and
        // then (the window is not shown yet: the polish happens once either way, and the layouts
        // lay out nothing), which keeps a library of thousands from costing time in its square.
        if (++attached % kPostedEventBatch == 0) {
            QCoreApplication::sendPostedEvents();
        }
    }
    // A package that was found after all needs no second card.
    for (int i = unavailableDdPackages.size() - 1; i >= 0; --i) {
        if (indexOfDdPackage(unavailableDdPackages.at(i).id) >= 0) {
            unavailableDdPackageIds.remove(unavailableDdPackages.at(i).id);
            unavailableDdReasons.remove(unavailableDdPackages.at(i).id);
            unavailableDdPackages.removeAt(i);
        }
    }
    // Their cards, delivered in batches as above.
    int added = 0;
    for (const DdLibraryRecord& record : qAsConst(unavailableDdPackages)) {
        const QString reason = unavailableDdReasons.value(record.id);
        if (isUnidentifiedDdPackageId(record.id) && reason.isEmpty()) {
            addUnidentifiedDdPackageCard(record);
        } else {
            addUnavailableDdPackageCard(record, reason);
        }
        if (++added % kPostedEventBatch == 0) {
            QCoreApplication::sendPostedEvents();
        }
    }
    // The stored entries that do not decode, each once, within the bound of the library; every
    // store carries them on (and the file holds them all) whether or not they have a card.
    const QList<QByteArray> entries = keptDdLibraryEntries(ddCarriedMetadata);
    QSet<QString> entryKeys;
    for (const QByteArray& entry : entries) {
        if (ddPackages.size() + unavailableDdPackages.size() + undecodableDdEntries.size() >= kMaxDdLibraryPackages) {
            break;
        }
        const QString key = QStringLiteral("entry-")
                            + QString::fromLatin1(QCryptographicHash::hash(entry, QCryptographicHash::Sha256).toHex());
        if (entryKeys.contains(key)) {
            continue;
        }
        entryKeys.insert(key);
        undecodableDdEntries.append({key, entry});
        const QJsonDocument document = QJsonDocument::fromJson(entry);
        const QJsonObject object = document.object();
        DdLibraryRecord card;
        card.id = key;
        card.managedPath = object.value(QLatin1String("managedPath")).toString().trimmed();
        card.displayName = object.value(QLatin1String("displayName")).toString().trimmed();
        if (card.displayName.isEmpty()) {
            card.displayName = QStringLiteral("无法解读的保存项");
        }
        addUnavailableDdPackageCard(card, undecodableEntryReason(object, document.isObject()));
        if (++added % kPostedEventBatch == 0) {
            QCoreApplication::sendPostedEvents();
        }
    }
    updateDdHubState();

    // Extracted trees are derived data: those of no package go, before any page loads from the
    // cache. A staging folder goes only once it is so old that no extraction can still be using it.
    QSet<QString> keysInUse;
    for (const QList<DdLibraryRecord>* list : {&ddPackages, &unavailableDdPackages}) {
        for (const DdLibraryRecord& record : *list) {
            keysInUse.insert(record.id.toLower());
        }
    }
    QString pruneError;
    const bool pruned = pruneDdExtractionCache(
        keysInUse, QDateTime::currentDateTimeUtc().addSecs(-kDdStaleStagingSeconds), &pruneError);

    QString storeError;
    QString keptAside;
    bool storeFailed = false;
    if (needsStore && (listUnreadable || !(ddPackages.isEmpty() && unavailableDdPackages.isEmpty()))) {
        // The sizes learnt go into the library as stored; a library that was migrated is stored
        // whole.
        const auto edit = [&learntSizes](QList<DdLibraryRecord>& stored) {
            for (const DdLibraryRecord& record : qAsConst(learntSizes)) {
                changeDdLibraryRecord(stored, record.id, [&record](DdLibraryRecord& kept) {
                    if (kept.archiveSize < 1) {
                        kept.archiveSize = record.archiveSize;
                    }
                });
            }
        };
        storeFailed = !persistDdChange(edit, &storeError, &keptAside);
    }

    QString text;
    if (!ddPackages.isEmpty()) {
        text = QStringLiteral("已从元数据恢复 %1 个专用设备；进入工作区时再加载完整 DD。").arg(ddPackages.size());
        if (skipped > 0) {
            text += QStringLiteral(" %1 个保存项不可用。").arg(skipped);
        }
    } else if (skipped > 0) {
        text = QStringLiteral("没有可恢复的专用设备，%1 个保存项不可用。").arg(skipped);
    }
    if (unidentified > 0) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("%1 个旧版配置中的专用设备尚未校验，进入工作区时校验。").arg(unidentified);
    }
    if (storeFailed) {
        text += QStringLiteral(" 元数据迁移失败：%1").arg(storeError);
    }
    if (!pruned) {
        text += (text.isEmpty() ? QString() : QStringLiteral(" "))
                + QStringLiteral("DD 缓存清理失败：%1").arg(pruneError);
    }
    if (!text.isEmpty()) {
        showDdStatus(text.trimmed());
    }
    // Where the list that was stored over is kept: a notice of its own, which stays until closed.
    if (!keptAside.isEmpty()) {
        showDdNotice(QStringLiteral("DD 库列表无法解读，已原样另存为：%1").arg(QDir::toNativeSeparators(keptAside)));
    }
}

void MainWindow::identifyDdPackage(const QString& id)
{
    const int index = indexOfUnavailableDdPackage(id);
    if (index < 0) {
        return;
    }
    const DdLibraryRecord record = unavailableDdPackages.at(index);
    // Looked at again: the file may have come back, or gone, since start-up.
    const QString reason = unusableUnidentifiedReason(QFileInfo(record.managedPath));
    if (!reason.isEmpty()) {
        showDdStatus(QStringLiteral("无法打开“%1”：DD 压缩包不可用（%2）：%3")
                         .arg(record.displayName, reason, QDir::toNativeSeparators(record.managedPath)));
        return;
    }
    // Read, checked and copied into the library as an import of the file is; the package then
    // takes the place of this record.
    importDdArchive(record.managedPath, record.id);
}

void MainWindow::deleteUndecodableDdEntry(const QString& key)
{
    const auto indexOfEntry = [this, &key] {
        for (int i = 0; i < undecodableDdEntries.size(); ++i) {
            if (undecodableDdEntries.at(i).key == key) {
                return i;
            }
        }
        return -1;
    };
    int index = indexOfEntry();
    if (index < 0) {
        return;
    }
    const UndecodableDdEntry entry = undecodableDdEntries.at(index);
    FluentQt::MessageBox box(QStringLiteral("删除专用设备"),
                             QStringLiteral("确定删除这条无法解读的保存项吗？\n\n只从 DD 库中删除这一项；磁盘上的文件不受影响。"),
                             this);
    box.yesButton()->setText(QStringLiteral("删除"));
    box.cancelButton()->setText(QStringLiteral("取消"));
    if (box.exec() != QDialog::Accepted) {
        return;
    }
    // The dialog's event loop may have let the library change.
    index = indexOfEntry();
    if (index < 0) {
        return;
    }
    QString error;
    if (!removeStoredDdLibraryEntry(settingsFilePath(), ddPackages + unavailableDdPackages, ddCarriedMetadata,
                                    entry.entry, &error)) {
        showDdStatus(QStringLiteral("删除失败：%1").arg(error));
        return;
    }
    undecodableDdEntries.removeAt(index);
    ddCarriedMetadata = withoutUndecodableDdLibraryEntry(ddCarriedMetadata, entry.entry);
    removeDdCard(key);
    updateDdHubState();
    refilterDdPackageCards();
    showDdStatus(QStringLiteral("已删除无法解读的保存项。"));
}

void MainWindow::renameDdPackage(const QString& id)
{
    const int index = indexOfDdPackage(id);
    if (index < 0) {
        return;
    }
    RenameDeviceDialog dialog(ddPackages.at(index).displayName, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QString name = dialog.name();
    // The dialog's event loop may have let the library change.
    const int current = indexOfDdPackage(id);
    if (current < 0 || name == ddPackages.at(current).displayName) {
        return;
    }
    const QString previous = ddPackages.at(current).displayName;
    ddPackages[current].displayName = name;
    QString error;
    const auto edit = [&id, &name](QList<DdLibraryRecord>& stored) {
        changeDdLibraryRecord(stored, id, [&name](DdLibraryRecord& record) { record.displayName = name; });
    };
    if (!persistDdChange(edit, &error)) {
        ddPackages[current].displayName = previous;
        showDdStatus(QStringLiteral("重命名保存失败：%1").arg(error));
        return;
    }
    const DdLibraryRecord record = ddPackages.at(current);
    if (auto* page = dynamic_cast<LazyDdWorkspacePage*>(widget(record.routeKey))) {
        page->setDisplayName(name);
    }
    updateCenterTitle();
    if (FluentQt::NavigationItem* item = navigationPanel()->widget(record.routeKey)) {
        item->setText(name);
    }
    refreshDdPackageCard(record);
    showDdStatus(QStringLiteral("已将专用设备重命名为：%1").arg(name));
}

void MainWindow::deleteDdPackage(const QString& id)
{
    if (id.startsWith(QLatin1String("entry-"))) {
        deleteUndecodableDdEntry(id);
        return;
    }
    int index = indexOfDdPackage(id);
    const bool unavailable = index < 0;
    QList<DdLibraryRecord>& list = unavailable ? unavailableDdPackages : ddPackages;
    QSet<QString>& ids = unavailable ? unavailableDdPackageIds : ddPackageIds;
    if (unavailable) {
        index = indexOfUnavailableDdPackage(id);
        if (index < 0) {
            return;
        }
    }
    const DdLibraryRecord record = list.at(index);
    FluentQt::MessageBox box(QStringLiteral("删除专用设备"),
                             QStringLiteral("确定删除“%1”吗？\n\n设备页面、程序配置和程序管理的 DD 压缩包副本将被删除；"
                                            "您原始导入的压缩包不受影响。")
                                 .arg(record.displayName),
                             this);
    box.yesButton()->setText(QStringLiteral("删除"));
    box.cancelButton()->setText(QStringLiteral("取消"));
    if (box.exec() != QDialog::Accepted) {
        return;
    }
    // The dialog's event loop may have let the library change.
    index = unavailable ? indexOfUnavailableDdPackage(id) : indexOfDdPackage(id);
    if (index < 0) {
        return;
    }
    list.removeAt(index);
    ids.remove(record.id.toLower());
    QString error;
    if (!persistDdChange([&record](QList<DdLibraryRecord>& stored) { removeDdLibraryRecord(stored, record.id); },
                         &error)) {
        list.insert(index, record);
        ids.insert(record.id.toLower());
        showDdStatus(QStringLiteral("删除失败：%1").arg(error));
        return;
    }
    if (unavailable) {
        unavailableDdReasons.remove(record.id.toLower());
    }

    if (!unavailable) {
        removeInterface(record.routeKey, true);
    }
    removeDdCard(record.id);

    const QString libraryRoot = ddLibraryRoot();
    // Only a managed copy inside the library is the library's to remove; any other file stays.
    const bool inside = isManagedDdFile(record.managedPath, libraryRoot);
    const bool exists = QFileInfo::exists(record.managedPath);
    // A managed file that another package of the library also names stays, and so does the
    // extracted tree that both load from.
    const QString sharedWith = inside ? displayNameOfDdPackageUsingFile(record.managedPath) : QString();
    bool filesDone = true;
    if (inside && sharedWith.isEmpty()) {
        filesDone = removeManagedDdFile(record.managedPath, libraryRoot);
    } else if (exists && !inside) {
        filesDone = false;
    }
    // The workspace page (which loads from the cache) is gone already.
    // A package not identified yet has no extracted tree.
    const QString cacheNote = sharedWith.isEmpty() && !isUnidentifiedDdPackageId(record.id)
                                  ? removeUnusedDdCacheEntry(record.id)
                                  : QString();
    updateDdHubState();
    refilterDdPackageCards();

    const QString nativePath = QDir::toNativeSeparators(record.managedPath);
    QString text;
    if (exists && !inside) {
        text = QStringLiteral("已移除专用设备：%1；外部 DD 文件不在受管库内，已保留：%2").arg(record.displayName, nativePath);
    } else if (!sharedWith.isEmpty()) {
        text = QStringLiteral("已移除专用设备：%1；受管 DD 副本仍被“%2”使用，已保留。").arg(record.displayName, sharedWith);
    } else if (filesDone) {
        text = QStringLiteral("已删除专用设备：%1").arg(record.displayName);
    } else {
        text = QStringLiteral("已移除专用设备：%1；但受管 DD 副本删除失败：%2").arg(record.displayName, nativePath);
    }
    showDdStatus(text + cacheNote);
}

QString MainWindow::displayNameOfDdPackageUsingFile(const QString& path) const
{
    for (const QList<DdLibraryRecord>* list : {&ddPackages, &unavailableDdPackages}) {
        for (const DdLibraryRecord& record : *list) {
            if (isSameLibraryFile(record.managedPath, path)) {
                return record.displayName;
            }
        }
    }
    return QString();
}
