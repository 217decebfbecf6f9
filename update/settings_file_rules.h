#pragma once

// The rules of the INI settings file that every part of the program which reads or writes it
// keeps (the library of the shell, the update page's switch). The file is untrusted: its size, its
// number of lines and the values that a settings object would decode into more than text are
// judged before a settings object reads it (a settings object reads the whole file at once,
// decodes every value, and holds every key it finds), and nothing writes into a file that could
// not be read, since the settings object would write back only what it could read and drop the
// rest. The rules leave room for every file that the program itself writes: a store whose result
// would break them is refused instead.

#include <QSettings>
#include <QString>

class QFile;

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

// Values in the settings object's typed forms. The program writes only text, lists of text and
// "@ByteArray(...)"; a settings object also decodes "@Variant(...)" and "@DateTime(...)" (a value
// serialized with its type, which may hold lists and maps inside each other to any depth, or a
// count of elements that it then makes room for before it reads them) and "@Rect(...)",
// "@Size(...)" and "@Point(...)" (numbers split at blanks). The decoder is never given a value
// whose depth or size the file decides. A "@Variant" value is read when its serialized bytes (the
// value's characters between "@Variant(" and the closing ")", one byte a character) are at most
// kMaxSettingsVariantBytes and hold, whole, one text, byte array, number or truth value, or one
// list, map or list of text whose elements are such values: that covers the older form of the
// library's display names, one map of text. A list or map inside an element is nested; any other
// type, or bytes that end before what they announce, is not supported. "@DateTime" is never read
// (no key of the program holds a date); the number forms are read up to
// kMaxSettingsNumberValueChars characters, which every four numbers fit in.
constexpr qint64 kMaxSettingsVariantBytes = 1024 * 1024;
constexpr qsizetype kMaxSettingsNumberValueChars = 64;

// Why a settings object may not decode the value `text` (a value, or an element of a list, as the
// settings object reads it; `cut` when only its start is given, the value being longer):
// "含有嵌套的 %1 值", "含有超过 %2 的 %1 值" or "含有不支持的 %1 值", with
// %1 the form ("@Variant", "@DateTime", "@Rect", "@Size", "@Point") and %2 "1 MiB" or "64 个字符";
// empty when it may, and for every value that does not begin with one of the forms. Judged by its
// beginning alone, whether or not the value ends in ")".
QString settingsValueRefusal(const QString& text, bool cut);

// "无法读取" for an access error, "格式错误" for a format error, empty for none.
QString settingsReadStatusReason(QSettings::Status status);

// How the settings object read its whole file: every section is parsed first, so a damaged
// section anywhere shows before anything is written. A settings object does not read a file again
// that an earlier one in this process read and that has not changed since, and then reports no
// error for it: the file an earlier object could not read keeps that status here until it changes.
// Every object that reads the settings file asks here, so that a later reader learns of the damage
// (a store reads a copy of its own, which no object has read before).
QSettings::Status settingsReadStatus(QSettings& settings);

// The reason given for an entry at the settings path that is there but is not a regular file (a
// pipe, a device, a socket, a folder, or a link to one): no settings object opens it, since reading
// a pipe waits for a writer that may never come.
extern const QString kNotRegularSettingsFileReason;

// Whether something other than a regular file is at `path` (a link is followed; a dangling link
// counts as nothing there).
bool isIrregularSettingsEntry(const QString& path);

// Opens the file at `path` for reading only when it is a regular file, decided on the opened file
// itself and without waiting (a pipe that has no writer is not waited for). False otherwise.
bool openRegularSettingsFile(QFile* file, const QString& path);

// Why no settings object may open the file at `path`, to read it or to write into it, checked
// before one does: "大于 32 MiB", "超过 131072 行", a value's reason of settingsValueRefusal(),
// kNotRegularSettingsFileReason or "无法读取"; empty when one may (and when there is no file yet). The file is read once, in
// chunks. A reader then reads it and asks settingsReadStatus(); storeSettingsFile() judges it so
// before it changes anything. `extent`, when given, receives the file's extent.
QString settingsFileRefusal(const QString& path, SettingsFileExtent* extent = nullptr);
