/*
 * Reads a theme mode and an accent colour from a JSON file, falling back to defaults for what it
 * can't read. Callers set a path with setFileName(), call load(), then ask for the two values;
 * setting the path alone reads nothing. load() opens the file, limits its size, parses it and
 * passes the two looked-up keys to small readers that write their target only on success.
 */
#include "theme.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FluentQt {

namespace {

// 1,048,576 bytes; a file of exactly this size is still accepted.
constexpr qint64 maxConfigBytes = 1024 * 1024;

// Opens `path` for reading only when a regular file is there. The type is decided on the opened
// file itself, and the open does not wait: a pipe without a writer, or a device, is never read.
// The program's own resources (":/…") are read as they are.
bool openRegularFile(QFile* file, const QString& path)
{
    if (path.startsWith(QLatin1Char(':'))) {
        // A file built into the program.
        file->setFileName(path);
        return file->open(QIODevice::ReadOnly);
    }
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // O_NONBLOCK was needed only for the open, so it is cleared before reading. After a successful
    // open, AutoCloseHandle makes the QFile close the descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile())
        return false;
    file->setFileName(path);
    return file->open(QIODevice::ReadOnly);
#endif
}

// Ignores case and outer spaces, so " dark " gives Theme::Dark. A value that is not a string reads
// as empty text and fails, leaving *mode as it was.
bool readThemeMode(const QJsonValue& value, Theme* mode)
{
    const QString text = value.toString().trimmed();
    if (text.compare(QLatin1String("Light"), Qt::CaseInsensitive) == 0)
        *mode = Theme::Light;
    else if (text.compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0)
        *mode = Theme::Dark;
    else if (text.compare(QLatin1String("Auto"), Qt::CaseInsensitive) == 0)
        *mode = Theme::Auto;
    else
        return false;
    return true;
}

bool readColor(const QJsonValue& value, QColor* color)
{
    if (!value.isString())
        return false;
    const QColor read(value.toString().trimmed());
    if (!read.isValid())
        return false;
    *color = read;
    return true;
}

// The value under `key` at the top level, else inside the first nested object that has it.
QJsonValue findKey(const QJsonObject& root, const QString& key)
{
    // A top-level key wins whatever its value. Otherwise the search goes one level down and no
    // deeper.
    if (root.contains(key))
        return root.value(key);
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        if (it->isObject() && it->toObject().contains(key))
            return it->toObject().value(key);
    }
    // Both readers reject an undefined value, so a missing key keeps its default.
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

FluentConfig::FluentConfig()
    : mode(defaultThemeMode())
    , color(defaultThemeColor())
{
}

FluentConfig& FluentConfig::instance()
{
    static FluentConfig config;
    return config;
}

Theme FluentConfig::defaultThemeMode()
{
    return Theme::Auto;
}

QColor FluentConfig::defaultThemeColor()
{
    return ThemeManager::defaultAccentColor();
}

QString FluentConfig::bundledDefaultFile()
{
    // The path can be opened only once the resource bundle is registered.
    initResources();
    return QStringLiteral(":/fluent/Corvane.fluent.json");
}

void FluentConfig::setFileName(const QString& fileName)
{
    path = fileName;
}

QString FluentConfig::fileName() const
{
    return path;
}

bool FluentConfig::load()
{
    // Resetting first means that a failed load leaves the defaults, not the values of an earlier
    // file.
    mode = defaultThemeMode();
    color = defaultThemeColor();
    if (path.isEmpty())
        return false;
    QFile file;
    if (!openRegularFile(&file, path))
        return false;
    if (file.size() > maxConfigBytes)
        return false;
    // Asking for one byte beyond the limit exposes a file that grew after the size check.
    const QByteArray bytes = file.read(maxConfigBytes + 1);
    if (bytes.size() > maxConfigBytes)
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    // Both reads run before the results are combined; joining the calls with || would skip the
    // colour whenever the mode was read.
    const bool modeRead = readThemeMode(findKey(root, QStringLiteral("ThemeMode")), &mode);
    const bool colorRead = readColor(findKey(root, QStringLiteral("ThemeColor")), &color);
    return modeRead || colorRead;
}

Theme FluentConfig::themeMode() const
{
    return mode;
}

QColor FluentConfig::themeColor() const
{
    return color;
}

} // namespace FluentQt
