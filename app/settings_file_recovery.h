#pragma once

// The INI settings file when it cannot be read: garbage, a damaged section, no permission to read
// it, a size or a number of lines that no settings file of this program reaches, or a value that
// no settings object may decode (the rules of settings_file_rules.h, which every store keeps), or
// an entry that is not a regular file at all (a pipe, a device: never opened). At start-up such a
// file is moved aside whole, never deleted (the user may want what is in it), and the program goes
// on with a fresh file, which gets what can be read of the old one: every value of a file whose
// faults are only those of its format (a byte order mark, a stray line, a broken section header),
// which a settings object reads around, and the library's keys of any other readable file, taken
// from its lines of the library alone and judged by the same rules. A store never writes into such
// a file.

#include "settings_file_rules.h"

#include <QDateTime>
#include <QString>

// Why the entry at `path` cannot serve as the settings file: "格式错误", "无法读取",
// "大于 32 MiB", "超过 131072 行", a value's reason of settingsValueRefusal(), or "不是普通文件" for
// an entry that is neither a regular file nor a folder; empty when it can, and when no file or a
// folder is there (nothing to set aside; a folder makes every store fail instead).
QString unreadableSettingsFileReason(const QString& path);

// Moves the file at `path` to "<name>.corrupt-<yyyyMMdd-HHmmss>" of `when` in the same folder,
// with "-2", "-3" ... added while that name is taken; an existing file is never overwritten.
// The new path, or empty when the file could not be moved.
QString setSettingsFileAside(const QString& path, const QDateTime& when);

// At start-up: first removes what stores killed halfway left beside the file
// (pruneSettingsStoreLeftovers), then sets an unusable file aside and carries what can be read of
// it into the fresh file. The one-line notice for the user, or empty when the file was fine.
//   moved:      "用户配置文件不可用（%1），已移至：%2；程序改用新的配置文件。", followed by
//               "其中可读取的设置已转入新文件。" when values were carried over
//   not moved:  "用户配置文件不可用（%1），且无法移开：%2"
// %1 the reason, %2 the moved file or the settings file, with native separators.
QString setAsideUnreadableSettingsFile(const QString& path);
