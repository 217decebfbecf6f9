#include "dd_library_settings.h"

#include "settings_file_store.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kDdMetadataSettingsKey = QStringLiteral("ddLibrary/packagesV2");
const QString kDdPackagesSettingsKey = QStringLiteral("ddLibrary/managedZipPaths");
const QString kDdNamesSettingsKey = QStringLiteral("ddLibrary/displayNames");

// Room for the section header, the key names and the line ends of the three library keys.
constexpr qint64 kLibraryKeysBytes = 256;
constexpr qint64 kLibraryKeysLines = 16;

bool isHexDigit(uint c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// At most how many bytes the settings object writes for one value, given as the characters it
// escapes: a character below 0x20 (and, in a byte array, every byte from 0x7F on) as "\xNN", a hex
// digit right after such an escape as one too, a quote or a backslash with a backslash before it,
// any other character as its UTF-8 bytes; quotes around the whole.
qint64 escapedValueBytes(const QString& text)
{
    qint64 bytes = 3; // a text that begins with "@" gets a second one
    bool afterEscape = false;
    for (const QChar c : text) {
        const uint u = c.unicode();
        const bool escaped = u < 0x20 || (afterEscape && isHexDigit(u));
        if (escaped || (u >= 0xD800 && u < 0xE000)) {
            bytes += 4;
        } else if (u == '"' || u == '\\') {
            bytes += 2;
        } else {
            bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
        afterEscape = escaped;
    }
    return bytes;
}

qint64 escapedByteArrayBytes(const QByteArray& data)
{
    qint64 bytes = 2 + 12; // "@ByteArray(" and ")"
    bool afterEscape = false;
    for (const char byte : data) {
        const uint u = uchar(byte);
        const bool escaped = u < 0x20 || u >= 0x7F || (afterEscape && isHexDigit(u));
        bytes += escaped ? 4 : (u == '"' || u == '\\') ? 2 : 1;
        afterEscape = escaped;
    }
    return bytes;
}

// The least the library keys stored now take in the file: every byte of their values and keys
// once, a line per display name.
struct StoredLibraryExtent
{
    qint64 bytes = 0;
    qint64 lines = 0;
};

StoredLibraryExtent storedLibraryAtLeast(QSettings& settings)
{
    StoredLibraryExtent extent;
    extent.bytes = settings.value(kDdMetadataSettingsKey).toByteArray().size();
    const QStringList paths = settings.value(kDdPackagesSettingsKey).toStringList();
    for (const QString& path : paths) {
        extent.bytes += path.toUtf8().size();
    }
    settings.beginGroup(kDdNamesSettingsKey);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        extent.bytes += key.size() + settings.value(key).toString().toUtf8().size();
    }
    settings.endGroup();
    extent.lines = keys.size();
    return extent;
}

int indexOfRecord(const QList<DdLibraryRecord>& records, const QString& id)
{
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).id.compare(id, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// Writes the exact bytes of a stored list that does not decode into a new file beside the settings
// file, "<ini>.ddlibrary-unreadable-<UTC time>.json" (a number added when that name is taken): the
// file is only ever created, never opened where something (a link included) is there already.
// Empty with the reason in `error` when no such file could be written.
QString keepUnreadableList(const QString& iniPath, const QByteArray& bytes, QString* error)
{
    const QString stem = QFileInfo(iniPath).absoluteFilePath() + QStringLiteral(".ddlibrary-unreadable-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmss"));
    constexpr int kNameTries = 100;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        const QString path = stem + (attempt ? QStringLiteral("-%1").arg(attempt) : QString()) + QStringLiteral(".json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
                continue;
            }
            *error = file.errorString();
            return QString();
        }
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            *error = file.errorString();
            file.close();
            file.remove();
            return QString();
        }
        file.close();
        return path;
    }
    *error = QStringLiteral("文件名已被占用");
    return QString();
}

} // namespace

void putDdLibraryRecord(QList<DdLibraryRecord>& records, const DdLibraryRecord& record)
{
    const int index = indexOfRecord(records, record.id);
    if (index >= 0) {
        records[index] = record;
    } else {
        records.append(record);
    }
}

void removeDdLibraryRecord(QList<DdLibraryRecord>& records, const QString& id)
{
    const int index = indexOfRecord(records, id);
    if (index >= 0) {
        records.removeAt(index);
    }
}

void changeDdLibraryRecord(QList<DdLibraryRecord>& records, const QString& id,
                           const std::function<void(DdLibraryRecord&)>& change)
{
    const int index = indexOfRecord(records, id);
    if (index >= 0) {
        change(records[index]);
    }
}

bool storeDdLibrary(const QString& iniPath, const QList<DdLibraryRecord>& records, QString* error)
{
    return storeDdLibraryChange(iniPath, records, [&records](QList<DdLibraryRecord>& stored) { stored = records; },
                                error);
}

namespace {

// Stores the library as the file holds it, with `edit` made and, when `dropEntry` is given, that
// undecodable entry removed; `current` and the undecodable entries of `carried` when the file
// holds no readable library.
bool storeLibrary(const QString& iniPath, const QList<DdLibraryRecord>& current, const QByteArray& carried,
                  const DdLibraryEdit& edit, const QByteArray* dropEntry, QString* error, QString* keptAside)
{
    QString keptPath;
    QString keepError;
    bool keepFailed = false;
    const auto change = [&](QSettings& settings, const SettingsFileExtent& extent) {
        // The library as stored now, with the change made; the caller's own when none is readable.
        QList<DdLibraryRecord> records = current;
        // Entries of the stored list that do not decode are carried over as they are.
        QByteArray storedMetadata = carried;
        if (hasStoredDdLibraryMetadata(settings)) {
            QList<DdLibraryRecord> stored;
            int dropped = 0;
            QString parseError;
            const QByteArray fileMetadata = storedDdLibraryMetadata(settings);
            if (deserializeDdLibraryMetadata(fileMetadata, &stored, &dropped, &parseError)) {
                edit(stored);
                records = stored;
                storedMetadata = fileMetadata;
            } else if (keptPath.isEmpty()) {
                // A list that does not decode as a whole (damaged, or a newer program's) is
                // replaced only once its bytes are kept aside as they are.
                keptPath = keepUnreadableList(iniPath, fileMetadata, &keepError);
                if (keptPath.isEmpty()) {
                    keepFailed = true;
                    return false;
                }
            }
        }
        if (dropEntry) {
            storedMetadata = withoutUndecodableDdLibraryEntry(storedMetadata, *dropEntry);
        }
        QStringList paths;
        QMap<QString, QString> names;
        for (const DdLibraryRecord& record : qAsConst(records)) {
            paths.append(record.managedPath);
            names.insert(record.id.toLower(), record.displayName);
        }
        const QByteArray metadata = serializeDdLibraryMetadata(records, storedMetadata);
        // A library that cannot fit is not written at all: the new file holds what the file holds
        // now besides the library (its size less the least the stored library takes) and the new
        // library keys (the most they can take).
        qint64 libraryBytes = kLibraryKeysBytes + escapedByteArrayBytes(metadata);
        for (const QString& path : qAsConst(paths)) {
            libraryBytes += escapedValueBytes(path) + 2;
        }
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            libraryBytes += escapedValueBytes(it.key()) + escapedValueBytes(it.value()) + 2;
        }
        const StoredLibraryExtent stored = storedLibraryAtLeast(settings);
        // Each line may end in "\r\n", which counts twice.
        const qint64 libraryLines = 2 * (kLibraryKeysLines + qint64(names.size()));
        if (extent.bytes - stored.bytes + libraryBytes > kMaxSettingsFileBytes
            || extent.lines - stored.lines + libraryLines > kMaxSettingsFileLines) {
            return false;
        }
        settings.setValue(kDdMetadataSettingsKey, metadata);
        settings.setValue(kDdPackagesSettingsKey, paths);
        settings.remove(kDdNamesSettingsKey);
        settings.beginGroup(kDdNamesSettingsKey);
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            settings.setValue(it.key(), it.value());
        }
        settings.endGroup();
        return true;
    };
    SettingsStoreFailure failure;
    const bool stored = storeSettingsFile(iniPath, change, &failure);
    if (keptAside) {
        *keptAside = keptPath;
    }
    if (stored) {
        return true;
    }
    if (!error) {
        return false;
    }
    if (keepFailed) {
        *error = QStringLiteral("DD 库列表无法解读，且无法原样另存（%1），未保存。").arg(keepError);
        return false;
    }
    switch (failure.kind) {
    case SettingsStoreFailure::FileRefused:
        *error = QStringLiteral("用户配置文件不可用（%1），未写入。").arg(failure.reason);
        break;
    case SettingsStoreFailure::FileUnreadable:
        *error = failure.status == QSettings::FormatError ? QStringLiteral("用户配置文件格式错误。")
                                                          : QStringLiteral("用户配置目录不可写：%1").arg(iniPath);
        break;
    case SettingsStoreFailure::Declined:
    case SettingsStoreFailure::ResultBeyondBounds:
        *error = QStringLiteral("DD 库过大：保存后用户配置文件将超过上限（%1 MiB、%2 行），未保存。")
                     .arg(kMaxSettingsFileBytes / (1024 * 1024))
                     .arg(kMaxSettingsFileLines);
        break;
    case SettingsStoreFailure::ResultUnreadable:
        *error = QStringLiteral("保存后用户配置文件将不可用（%1），未保存。").arg(failure.reason);
        break;
    case SettingsStoreFailure::NotWritten:
        *error = QStringLiteral("用户配置目录不可写：%1").arg(iniPath);
        break;
    case SettingsStoreFailure::Locked:
        *error = QStringLiteral("用户配置文件正被其他程序窗口占用（%1），未保存。").arg(failure.reason);
        break;
    }
    return false;
}

} // namespace

bool storeDdLibraryChange(const QString& iniPath, const QList<DdLibraryRecord>& current, const DdLibraryEdit& edit,
                          QString* error, const QByteArray& carried, QString* keptAside)
{
    return storeLibrary(iniPath, current, carried, edit, nullptr, error, keptAside);
}

bool removeStoredDdLibraryEntry(const QString& iniPath, const QList<DdLibraryRecord>& current,
                                const QByteArray& carried, const QByteArray& entry, QString* error)
{
    return storeLibrary(iniPath, current, carried, [](QList<DdLibraryRecord>&) {}, &entry, error, nullptr);
}

bool hasStoredDdLibraryMetadata(const QSettings& settings)
{
    return settings.contains(kDdMetadataSettingsKey);
}

QByteArray storedDdLibraryMetadata(const QSettings& settings)
{
    return settings.value(kDdMetadataSettingsKey).toByteArray();
}

DdLibraryLegacyForm readDdLibraryLegacyForm(QSettings& settings)
{
    DdLibraryLegacyForm form;
    form.paths = settings.value(kDdPackagesSettingsKey).toStringList();
    form.displayNames = settings.value(kDdNamesSettingsKey).toMap();
    settings.beginGroup(kDdNamesSettingsKey);
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        form.displayNames.insert(key, settings.value(key));
    }
    settings.endGroup();
    return form;
}
