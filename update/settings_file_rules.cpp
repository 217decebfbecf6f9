#include "settings_file_rules.h"

#include "settings_ini_values.h"

#include <QByteArray>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kMeasureChunkBytes = 1024 * 1024;

const QLatin1String kVariantForm("@Variant(");

// The type numbers of the settings object's "@Variant" serialization (the stream version of
// Qt 4.0, which writes no null flag after the type) that a value may hold.
enum VariantType : quint32 {
    kBoolType = 1,
    kIntType = 2,
    kUIntType = 3,
    kLongLongType = 4,
    kULongLongType = 5,
    kDoubleType = 6,
    kMapType = 8,
    kListType = 9,
    kStringType = 10,
    kStringListType = 11,
    kByteArrayType = 12,
    kHashType = 28,
};

enum class VariantVerdict { Readable, Nested, Unsupported };

// The serialized bytes of one "@Variant" value, walked without building anything: every count is
// checked against the bytes that follow it.
class VariantBytes
{
public:
    explicit VariantBytes(const QByteArray& bytes)
        : at(reinterpret_cast<const uchar*>(bytes.constData())),
          end(at + bytes.size())
    {
    }

    bool skip(quint32 count)
    {
        if (quint64(end - at) < count) {
            return false;
        }
        at += count;
        return true;
    }

    bool number(quint32* value)
    {
        if (end - at < 4) {
            return false;
        }
        *value = quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | quint32(at[3]);
        at += 4;
        return true;
    }

    // A text or a byte array: its length in bytes (all ones for a null one), then its bytes; a
    // text takes two bytes a character.
    bool block(bool text)
    {
        quint32 length = 0;
        if (!number(&length)) {
            return false;
        }
        if (length == 0xFFFFFFFFu) {
            return true;
        }
        return (!text || length % 2 == 0) && skip(length);
    }

private:
    const uchar* at;
    const uchar* end;
};

// One value with its type; `element` for a value inside a list or map, which holds no list or map
// itself (the walk goes one level down at the most).
VariantVerdict walkVariant(VariantBytes& bytes, bool element)
{
    quint32 type = 0;
    if (!bytes.number(&type)) {
        return VariantVerdict::Unsupported;
    }
    switch (type) {
    case kBoolType:
        return bytes.skip(1) ? VariantVerdict::Readable : VariantVerdict::Unsupported;
    case kIntType:
    case kUIntType:
        return bytes.skip(4) ? VariantVerdict::Readable : VariantVerdict::Unsupported;
    case kLongLongType:
    case kULongLongType:
    case kDoubleType:
        return bytes.skip(8) ? VariantVerdict::Readable : VariantVerdict::Unsupported;
    case kStringType:
    case kByteArrayType:
        return bytes.block(type == kStringType) ? VariantVerdict::Readable : VariantVerdict::Unsupported;
    case kMapType:
    case kHashType:
    case kListType:
    case kStringListType: {
        if (element) {
            return VariantVerdict::Nested;
        }
        quint32 count = 0;
        if (!bytes.number(&count)) {
            return VariantVerdict::Unsupported;
        }
        // Every element takes four bytes at least, so the walk ends with the bytes.
        for (quint32 i = 0; i < count; ++i) {
            if (type == kStringListType) {
                if (!bytes.block(true)) {
                    return VariantVerdict::Unsupported;
                }
                continue;
            }
            if (type != kListType && !bytes.block(true)) {
                return VariantVerdict::Unsupported;
            }
            const VariantVerdict verdict = walkVariant(bytes, true);
            if (verdict != VariantVerdict::Readable) {
                return verdict;
            }
        }
        return VariantVerdict::Readable;
    }
    default:
        return VariantVerdict::Unsupported;
    }
}

qint64 countBytes(const char* begin, const char* end, char byte)
{
    qint64 count = 0;
    while ((begin = static_cast<const char*>(std::memchr(begin, byte, size_t(end - begin))))) {
        ++count;
        ++begin;
    }
    return count;
}

// Reads the regular file at `path` in chunks: its extent, and its bytes to `values` when given.
bool readSettingsFile(const QString& path, SettingsFileExtent* extent, SettingsIniValueReader* values)
{
    *extent = SettingsFileExtent();
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return true;
    }
    QFile file;
    if (!openRegularSettingsFile(&file, path)) {
        return false;
    }
    extent->bytes = file.size();
    if (extent->bytes > kMaxSettingsFileBytes) {
        return true;
    }
    QByteArray chunk(int(kMeasureChunkBytes), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), kMeasureChunkBytes);
        if (read < 0) {
            return false;
        }
        if (read == 0) {
            if (values) {
                values->finish();
            }
            return true;
        }
        const char* begin = chunk.constData();
        extent->lines += countBytes(begin, begin + read, '\n') + countBytes(begin, begin + read, '\r');
        if (values) {
            values->read(QByteArrayView(begin, read));
        }
    }
}

// A settings file that a settings object could not read, as it was then.
struct UnreadableFile
{
    qint64 size = 0;
    QDateTime modified;
    QSettings::Status status = QSettings::NoError;
};

// By absolute path; a few entries at the most (the program uses one settings file).
QHash<QString, UnreadableFile>& unreadableFiles()
{
    static QHash<QString, UnreadableFile> files;
    return files;
}

} // namespace

const QString kNotRegularSettingsFileReason = QStringLiteral("不是普通文件");

bool isIrregularSettingsEntry(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile();
}

bool openRegularSettingsFile(QFile* file, const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    file->setFileName(path);
    return file->open(QIODevice::ReadOnly);
#endif
}

bool measureSettingsFile(const QString& path, SettingsFileExtent* extent)
{
    return readSettingsFile(path, extent, nullptr);
}

QString settingsFileBoundReason(const SettingsFileExtent& extent)
{
    if (extent.bytes > kMaxSettingsFileBytes) {
        return QStringLiteral("大于 %1 MiB").arg(kMaxSettingsFileBytes / (1024 * 1024));
    }
    if (extent.lines > kMaxSettingsFileLines) {
        return QStringLiteral("超过 %1 行").arg(kMaxSettingsFileLines);
    }
    return QString();
}

QString settingsValueRefusal(const QString& text, bool cut)
{
    if (!text.startsWith(QLatin1Char('@'))) {
        return QString();
    }
    if (text.startsWith(kVariantForm)) {
        const QString form = QStringLiteral("@Variant");
        // The serialized bytes run up to the closing parenthesis.
        const qsizetype serializedSize = text.size() - kVariantForm.size() - (text.endsWith(QLatin1Char(')')) ? 1 : 0);
        if (cut || serializedSize > kMaxSettingsVariantBytes) {
            return QStringLiteral("含有超过 %1 MiB 的 %2 值").arg(kMaxSettingsVariantBytes / (1024 * 1024)).arg(form);
        }
        // The settings object takes the characters as bytes, one for each (others become "?").
        const QByteArray serialized = QStringView(text).sliced(kVariantForm.size()).toLatin1();
        VariantBytes bytes(serialized);
        switch (walkVariant(bytes, false)) {
        case VariantVerdict::Readable:
            return QString();
        case VariantVerdict::Nested:
            return QStringLiteral("含有嵌套的 %1 值").arg(form);
        case VariantVerdict::Unsupported:
            break;
        }
        return QStringLiteral("含有不支持的 %1 值").arg(form);
    }
    if (text.startsWith(QLatin1String("@DateTime("))) {
        return QStringLiteral("含有不支持的 %1 值").arg(QStringLiteral("@DateTime"));
    }
    for (const QLatin1String form : {QLatin1String("@Rect("), QLatin1String("@Size("), QLatin1String("@Point(")}) {
        if (text.startsWith(form)) {
            if (cut || text.size() > kMaxSettingsNumberValueChars) {
                return QStringLiteral("含有超过 %1 个字符的 %2 值").arg(kMaxSettingsNumberValueChars).arg(form.chopped(1));
            }
            return QString();
        }
    }
    return QString();
}

QString settingsReadStatusReason(QSettings::Status status)
{
    switch (status) {
    case QSettings::NoError:
        break;
    case QSettings::AccessError:
        return QStringLiteral("无法读取");
    case QSettings::FormatError:
        return QStringLiteral("格式错误");
    }
    return QString();
}

QSettings::Status settingsReadStatus(QSettings& settings)
{
    if (settings.status() == QSettings::NoError) {
        // Sections are parsed when first used; the list of groups of the whole file uses them all.
        settings.childGroups();
    }
    const QFileInfo info(settings.fileName());
    QHash<QString, UnreadableFile>& known = unreadableFiles();
    const QString key = info.absoluteFilePath();
    if (settings.status() != QSettings::NoError) {
        known.insert(key, UnreadableFile{info.size(), info.lastModified(), settings.status()});
        return settings.status();
    }
    const auto it = known.constFind(key);
    if (it == known.cend()) {
        return QSettings::NoError;
    }
    if (info.exists() && it->size == info.size() && it->modified == info.lastModified()) {
        return it->status;
    }
    known.erase(it);
    return QSettings::NoError;
}

QString settingsFileRefusal(const QString& path, SettingsFileExtent* extent)
{
    if (isIrregularSettingsEntry(path)) {
        if (extent) {
            *extent = SettingsFileExtent();
        }
        return kNotRegularSettingsFileReason;
    }
    SettingsFileExtent measured;
    QString valueRefusal;
    // Room for the largest "@Variant" value that may be read: a longer one is cut, and refused.
    SettingsIniValueReader values(kVariantForm.size() + kMaxSettingsVariantBytes + 1,
                                  [&valueRefusal](const QString& text, bool cut, bool) {
                                      if (valueRefusal.isEmpty()) {
                                          valueRefusal = settingsValueRefusal(text, cut);
                                      }
                                  });
    if (!readSettingsFile(path, &measured, &values)) {
        return QStringLiteral("无法读取");
    }
    if (extent) {
        *extent = measured;
    }
    const QString bound = settingsFileBoundReason(measured);
    return bound.isEmpty() ? valueRefusal : bound;
}
