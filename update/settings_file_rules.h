#pragma once

// The rules of the INI settings file that every part of the program which reads or writes it
// keeps (the library of the shell, the update page's switch). The file is untrusted: its size and
// its number of lines are bounded before a settings object reads it (a settings object reads the
// whole file at once, and holds every key it finds), and nothing writes into a file that could not
// be read, since the settings object would write back only what it could read and drop the rest.
// The bounds leave room for every file that the program itself writes: a store that would pass
// them is refused instead.

#include <QSettings>
#include <QString>

// Larger files are not read at all. The library of 10 000 packages the program stores takes some
// 6 MB in about 10 000 lines; a settings object holds a few hundred bytes for every key.
constexpr qint64 kMaxSettingsFileBytes = 32 * 1024 * 1024;
constexpr qint64 kMaxSettingsFileLines = 131072;

// The size and the line count of a settings file; lines end at every "\n" and every "\r" (each
// counts, as the settings object may take either for the end of a line).
struct SettingsFileExtent
{
    qint64 bytes = 0;
    qint64 lines = 0;
};

// Measures the regular file at `path` in chunks, with memory that does not grow with the file;
// a file over the byte bound is not read. False when it cannot be read (the extent is then
// unknown); true with an empty extent when no regular file is there.
bool measureSettingsFile(const QString& path, SettingsFileExtent* extent);

// Why a file of that extent is not read: "大于 32 MiB" or "超过 131072 行"; empty when it is within
// both bounds.
QString settingsFileBoundReason(const SettingsFileExtent& extent);

// How the settings object read its whole file: every section is parsed first, so a damaged
// section anywhere shows before anything is written. A settings object does not read a file again
// that an earlier one in this process read and that has not changed since, and then reports no
// error for it: the file an earlier object could not read keeps that status here until it changes.
// Every object that reads the settings file asks here, so that a later writer learns of the damage.
QSettings::Status settingsReadStatus(QSettings& settings);

// Why no settings object may open the file at `path`, to read it or to write into it, checked
// before one does: "大于 32 MiB", "超过 131072 行" or "无法读取"; empty when one may (and when there
// is no file yet). A writer then opens it and writes only when settingsReadStatus() is NoError too.
// `extent`, when given, receives the file's extent.
QString settingsFileRefusal(const QString& path, SettingsFileExtent* extent = nullptr);
