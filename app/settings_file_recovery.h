#pragma once

// The INI settings file when it cannot be read: garbage, a damaged section, no permission to read
// it, or a size no settings file of this program reaches (each store reads the whole file again).
// At start-up such a file is moved aside whole, never deleted (the user may want what is in it),
// and the program goes on with a fresh file; a store never writes into such a file.

#include <QDateTime>
#include <QString>

class QSettings;

// Larger files are not read at all (the library of a few thousand packages stays below this).
constexpr qint64 kMaxSettingsFileBytes = 2 * 1024 * 1024;

// Whether the settings object read its whole file without an error: every section is parsed
// first, so a damaged section anywhere shows before anything is written.
bool settingsReadCleanly(QSettings& settings);

// Why the regular file at `path` cannot serve as the settings file: "格式错误", "无法读取" or
// "大于 2 MiB"; empty when it can, and when no regular file is there (nothing to set aside).
QString unreadableSettingsFileReason(const QString& path);

// Moves the file at `path` to "<name>.corrupt-<yyyyMMdd-HHmmss>" of `when` in the same folder,
// with "-2", "-3" ... added while that name is taken; an existing file is never overwritten.
// The new path, or empty when the file could not be moved.
QString setSettingsFileAside(const QString& path, const QDateTime& when);

// Both at start-up: the one-line notice for the user, or empty when the file was fine.
//   moved:      "用户配置文件不可用（%1），已移至：%2；程序改用新的配置文件。"
//   not moved:  "用户配置文件不可用（%1），且无法移开：%2"
// %1 the reason, %2 the moved file or the settings file, with native separators.
QString setAsideUnreadableSettingsFile(const QString& path);
