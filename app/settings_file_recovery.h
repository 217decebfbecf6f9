#pragma once

// The INI settings file when it cannot be read: garbage, a damaged section, no permission to read
// it, a size or a number of lines that no settings file of this program reaches, or a value that
// no settings object may decode (the rules of settings_file_rules.h, which every store keeps). At
// start-up such a file is moved aside whole, never deleted (the user may want what is in it), and
// the program goes on with a fresh file; a store never writes into such a file.

#include "settings_file_rules.h"

#include <QDateTime>
#include <QString>

// Why the regular file at `path` cannot serve as the settings file: "格式错误", "无法读取",
// "大于 32 MiB", "超过 131072 行" or a value's reason of settingsValueRefusal(); empty when it can,
// and when no regular file is there (nothing to set aside).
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
