#pragma once

// The DD package library in the INI settings file: the current form ("ddLibrary/packagesV2", the
// library metadata JSON) with the managed paths and display names beside it, and the older forms
// that earlier versions left (paths plus a map of names), read once for the migration.

#include "dd_library_metadata.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSettings;

// The most packages the library holds, stored ones whose file is missing included. Each package
// costs a page, a navigation entry and a card at every start, while a stored record takes some
// hundred bytes of the settings file: the bound keeps a settings file within its own bounds from
// making the window build hundreds of thousands of them. Restore takes the first this many
// records; an import beyond them is refused.
constexpr int kMaxDdLibraryPackages = 20000;

// Writes the three library keys of the INI file at `iniPath` through storeSettingsFile(): the
// metadata JSON, the list of managed paths in library order, and the group of display names by
// lower-case identifier, removed and rewritten in ascending key order. False when the file is left
// as it was, with "用户配置文件不可用（%1），未写入。" (a file that may not be opened, with its
// reason), "用户配置文件格式错误。" (a file that a settings object cannot read), "DD 库过大：保存后
// 用户配置文件将超过上限（32 MiB、131072 行），未保存。" (a result beyond the bounds, or one that could
// be), "保存后用户配置文件将不可用（%1），未保存。" (a result that would not be read for another
// reason) or "用户配置目录不可写：%1" (nothing could be written; %1 `iniPath`).
// A store that fails because another process held the file's lock says so instead:
// "用户配置文件正被其他程序窗口占用（%1），未保存。" with the lock's path.
// A stored list that does not decode as a whole (damaged, or written by a newer version) is never
// replaced before its exact bytes are written into a new file beside the settings file,
// "<ini>.ddlibrary-unreadable-<UTC yyyyMMddThhmmss>.json"; when that file cannot be written the
// store fails with "DD 库列表无法解读，且无法原样另存（%1），未保存。".
bool storeDdLibrary(const QString& iniPath, const QList<DdLibraryRecord>& records, QString* error);

// One change of the library (an import, a removal, a rename, a new summary), made on a list of
// records.
using DdLibraryEdit = std::function<void(QList<DdLibraryRecord>& records)>;

// Stores one change as storeDdLibrary() does, made on the library as the file holds it at that
// moment, under the file's lock: what another window of the program stored meanwhile stays. When
// the file holds no readable library (the first store, a migration), `current` is stored, the
// caller's whole library with the change made, followed by the undecodable entries of `carried`
// (a library list as read at start-up). `keptAside`, when given, gets the path of the file that
// keeps an unreadable list it replaced (empty when it replaced none).
bool storeDdLibraryChange(const QString& iniPath, const QList<DdLibraryRecord>& current, const DdLibraryEdit& edit,
                          QString* error, const QByteArray& carried = QByteArray(),
                          QString* keptAside = nullptr);

// Stores the library without the one entry that does not decode whose compact JSON is `entry`
// (see undecodableDdLibraryEntries()), as storeDdLibraryChange() stores a change.
bool removeStoredDdLibraryEntry(const QString& iniPath, const QList<DdLibraryRecord>& current,
                                const QByteArray& carried, const QByteArray& entry, QString* error);

// The edits: a record added, or put in place of the stored one of its identifier; the record of an
// identifier removed; the record of an identifier changed by `change` (nothing when it is not
// stored: another window removed it). Identifiers are compared without regard to letter case.
void putDdLibraryRecord(QList<DdLibraryRecord>& records, const DdLibraryRecord& record);
void removeDdLibraryRecord(QList<DdLibraryRecord>& records, const QString& id);
void changeDdLibraryRecord(QList<DdLibraryRecord>& records, const QString& id,
                           const std::function<void(DdLibraryRecord&)>& change);

// Whether the settings hold the current form, and its bytes.
bool hasStoredDdLibraryMetadata(const QSettings& settings);
QByteArray storedDdLibraryMetadata(const QSettings& settings);

// The library as an older version kept it: the managed zip paths and the display names by
// lower-case identifier (a map stored as one value, overwritten by the keys of the group).
struct DdLibraryLegacyForm
{
    QStringList paths;
    QMap<QString, QVariant> displayNames;
};

DdLibraryLegacyForm readDdLibraryLegacyForm(QSettings& settings);
