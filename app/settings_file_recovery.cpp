#include "settings_file_recovery.h"

#include "settings_file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>

namespace {

// Tries of "-2", "-3" ... after the plain name of a file set aside.
constexpr int kAsideNameTries = 100;

// How much of a file set aside is looked through for the library's lines: a few times the most a
// settings file may hold.
constexpr qint64 kLibraryScanBytes = 4 * kMaxSettingsFileBytes;

using SettingsValues = QList<QPair<QString, QVariant>>;

// Every key that a settings object reads from `path` with its value (the file may be opened).
SettingsValues readableValues(const QString& path)
{
    SettingsValues values;
    QSettings settings(path, QSettings::IniFormat);
    settingsReadStatus(settings);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        values.append({key, settings.value(key)});
    }
    return values;
}

// Whether a line of an INI file belongs to the library: the line of a key of the section
// "[ddLibrary]" named like one of the library's keys.
bool isLibraryKeyLine(const QByteArray& line)
{
    const int equals = line.indexOf('=');
    if (equals < 0) {
        return false;
    }
    const QByteArray key = line.left(equals).trimmed();
    return key == "packagesV2" || key == "managedZipPaths" || key == "displayNames"
           || key.startsWith("displayNames\\") || key.startsWith("displayNames/");
}

// The library's keys of a file that may not be opened as a whole (beyond the bounds, or holding a
// value that may not be decoded elsewhere): its lines of the section "[ddLibrary]" that hold the
// library's keys are copied into a file of their own, which is judged by the same rules and only
// then read.
SettingsValues readableLibraryValues(const QString& path)
{
    QFile file;
    if (!openRegularSettingsFile(&file, path)) {
        return SettingsValues();
    }
    QTemporaryFile lines(QDir::temp().filePath(QStringLiteral("corvane-library-XXXXXX.ini")));
    if (!lines.open()) {
        return SettingsValues();
    }
    lines.write("[ddLibrary]\n");
    QByteArray section;
    QByteArray line;
    bool lineTooLong = false;
    qint64 scanned = 0;
    qint64 kept = 0;
    const auto endLine = [&]() {
        if (!lineTooLong) {
            if (line.endsWith('\r')) {
                line.chop(1);
            }
            QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith("\xEF\xBB\xBF")) {
                trimmed = trimmed.mid(3).trimmed();
            }
            if (trimmed.startsWith('[')) {
                const int close = trimmed.indexOf(']');
                section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
            } else if (section == "ddLibrary" && isLibraryKeyLine(trimmed)
                       && kept + trimmed.size() < kMaxSettingsFileBytes) {
                lines.write(trimmed + '\n');
                kept += trimmed.size() + 1;
            }
        }
        line.clear();
        lineTooLong = false;
    };
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    while (scanned < kLibraryScanBytes) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read <= 0) {
            break;
        }
        scanned += read;
        qsizetype from = 0;
        while (from < read) {
            const qsizetype end = QByteArrayView(chunk.constData() + from, read - from).indexOf('\n');
            const qsizetype stop = end < 0 ? read : from + end;
            if (!lineTooLong) {
                if (line.size() + (stop - from) > kMaxSettingsFileBytes) {
                    lineTooLong = true;
                    line.clear();
                } else {
                    line.append(chunk.constData() + from, stop - from);
                }
            }
            if (end < 0) {
                break;
            }
            endLine();
            from = stop + 1;
        }
    }
    endLine();
    if (!lines.flush()) {
        return SettingsValues();
    }
    lines.close();
    if (!settingsFileRefusal(lines.fileName()).isEmpty()) {
        return SettingsValues();
    }
    return readableValues(lines.fileName());
}

// Writes `values` into the settings file at `path` (a fresh one); false when nothing was written.
bool carryValues(const QString& path, const SettingsValues& values)
{
    if (values.isEmpty()) {
        return false;
    }
    const auto change = [&values](QSettings& settings, const SettingsFileExtent&) {
        for (const auto& value : values) {
            settings.setValue(value.first, value.second);
        }
        return true;
    };
    return storeSettingsFile(path, change, nullptr);
}

} // namespace

QString unreadableSettingsFileReason(const QString& path)
{
    const QFileInfo info(path);
    // A folder is left where it is (nothing can be written there, and the stores say so); any other
    // entry that is not a regular file is never opened.
    if (info.exists() && !info.isFile() && !info.isDir()) {
        return kNotRegularSettingsFileReason;
    }
    // A link (dangling or not) would carry every store to wherever it points, perhaps outside the
    // program's folders: the link itself is set aside, what it points to is never touched.
    if (info.isSymLink()) {
        return kNotRegularSettingsFileReason;
    }
    if (!info.exists() || !info.isFile()) {
        return QString();
    }
    // The bounds and the values before a settings object reads the whole file.
    const QString refusal = settingsFileRefusal(path);
    if (!refusal.isEmpty()) {
        return refusal;
    }
    QSettings settings(path, QSettings::IniFormat);
    return settingsReadStatusReason(settingsReadStatus(settings));
}

QString setSettingsFileAside(const QString& path, const QDateTime& when)
{
    const QString base = QFileInfo(path).absoluteFilePath() + QStringLiteral(".corrupt-")
                         + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= kAsideNameTries; ++attempt) {
        const QString target = attempt == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(attempt);
        const QFileInfo taken(target);
        if (taken.exists() || taken.isSymLink()) {
            continue;
        }
        // A plain rename in the same folder, which never replaces an entry that appeared meanwhile.
        return QDir().rename(path, target) ? target : QString();
    }
    return QString();
}

QString setAsideUnreadableSettingsFile(const QString& path)
{
    // Copies that stores killed halfway left behind go first.
    pruneSettingsStoreLeftovers(path);
    const QString reason = unreadableSettingsFileReason(path);
    if (reason.isEmpty()) {
        return QString();
    }
    // What can be read of it is taken before it moves: every value of a file whose faults are
    // only those of its format (a byte order mark, a stray line, a broken section header), which a
    // settings object reads around; the library's keys of any other file that can be read, when
    // they pass the rules on their own.
    SettingsValues values;
    if (reason != kNotRegularSettingsFileReason) {
        values = settingsFileRefusal(path).isEmpty() ? readableValues(path) : readableLibraryValues(path);
    }
    const QString moved = setSettingsFileAside(path, QDateTime::currentDateTime());
    if (moved.isEmpty()) {
        return QStringLiteral("用户配置文件不可用（%1），且无法移开：%2").arg(reason, QDir::toNativeSeparators(path));
    }
    const QString notice = QStringLiteral("用户配置文件不可用（%1），已移至：%2；程序改用新的配置文件。")
                               .arg(reason, QDir::toNativeSeparators(moved));
    if (carryValues(path, values)) {
        return notice + QStringLiteral("其中可读取的设置已转入新文件。");
    }
    return notice;
}
