// The rules an entry of a DD zip archive must pass before it may be written into the staging
// directory, and the first look at an archive's bytes while it is hashed. Nothing here reads a zip
// or touches the disk: the listing and the writing of dd_archive_extraction.cpp apply the rules.

#include "dd_archive_rules.h"
#include "dd_package_walk.h"
#include "dd_reader_basics.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace dd_internal {
namespace {

// A shown name or path longer than this is cut, so that no message grows with the archive.
constexpr qsizetype kMaxShownChars = 512;

constexpr char kRecordSignature[4] = {'P', 'K', 0x01, 0x02};
const QByteArray kLocalHeaderSignature("PK\x03\x04", 4);
const QByteArray kEmptyArchiveSignature("PK\x05\x06", 4);

// The head of a text, with "…" where it was cut.
QString cutShort(const QString& text)
{
    return text.size() <= kMaxShownChars ? text : text.left(kMaxShownChars) + QStringLiteral("…");
}

bool isControlCharacter(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// A name as a message shows it: control characters replaced, cut short.
QString shownName(const QString& name)
{
    QString shown = cutShort(name);
    for (QChar& c : shown) {
        if (isControlCharacter(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

// How often the central directory record signature stands in the bytes (a signature cannot
// overlap another).
qint64 countRecordSignatures(QByteArrayView bytes)
{
    qint64 count = 0;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (end - at >= 4) {
        at = static_cast<const char*>(std::memchr(at, kRecordSignature[0], size_t(end - at - 3)));
        if (!at)
            break;
        if (std::memcmp(at, kRecordSignature, sizeof kRecordSignature) == 0) {
            ++count;
            at += sizeof kRecordSignature;
        } else {
            ++at;
        }
    }
    return count;
}

// True when the name would land outside the directory it is unpacked into: an absolute name, a
// drive letter, or a ".." part between either kind of separator.
bool nameLeavesDirectory(const QString& name)
{
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) || driveLetter.match(name).hasMatch())
        return true;
    return name.split(separators).contains(QStringLiteral(".."));
}

bool nameTooLong(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    if (name.toUtf8().size() > kMaxArchiveNameBytes)
        return true;
    const QStringList parts = name.split(separators);
    for (const QString& part : parts) {
        if (part.toUtf8().size() > kMaxArchiveNamePartBytes)
            return true;
    }
    return false;
}

}  // namespace

bool DdExtractedTreeTally::addEntry(QString* reason)
{
    if (++m_entries > kMaxExtractedEntries) {
        setError(reason, extractedTooManyEntriesRefusal());
        return false;
    }
    return true;
}

bool DdExtractedTreeTally::addFileBytes(qint64 fileSize, qint64 bytes, const QString& path, QString* reason)
{
    if (fileSize > kMaxExtractedFileSize) {
        setError(reason, QStringLiteral("DD 解压文件超过 64 MiB 限制: %1").arg(path));
        return false;
    }
    m_totalSize += bytes;
    if (m_totalSize > kMaxExtractedTotalSize) {
        setError(reason, QStringLiteral("DD 压缩包解压总大小超过 512 MiB 限制"));
        return false;
    }
    return true;
}

bool DdZipByteScan::add(QByteArrayView bytes)
{
    if (m_head.size() < 4)
        m_head += bytes.first(qMin<qsizetype>(4 - m_head.size(), bytes.size())).toByteArray();
    // The last three bytes before these and the first three of them: every signature found there
    // straddles the two.
    const QByteArray seam = m_tail + bytes.first(qMin<qsizetype>(3, bytes.size())).toByteArray();
    m_recordSignatures += countRecordSignatures(seam) + countRecordSignatures(bytes);
    m_tail = (m_tail + bytes.last(qMin<qsizetype>(3, bytes.size())).toByteArray()).right(3);
    return m_head.size() < 4 || startsLikeZip();
}

bool DdZipByteScan::startsLikeZip() const
{
    return m_head == kLocalHeaderSignature || m_head == kEmptyArchiveSignature;
}

DdArchiveEntryRules::DdArchiveEntryRules(const QString& stagingPath, Pass pass)
    : m_staging(stagingPath), m_pass(pass)
{
}

QString DdArchiveEntryRules::shownPath(const QString& name) const
{
    return shownName(QDir::toNativeSeparators(QDir(m_staging).filePath(name)));
}

bool DdArchiveEntryRules::admit(const DdArchiveEntry& entry, QString* relativePath, QStringList* newFolders,
                                QString* refusal)
{
    relativePath->clear();
    newFolders->clear();
    const QString& name = entry.name;
    if (name.isEmpty() || std::any_of(name.cbegin(), name.cend(), isControlCharacter)) {
        setError(refusal, QStringLiteral("DD 压缩包条目名称无效: %1").arg(shownPath(name)));
        return false;
    }
    if (nameTooLong(name)) {
        setError(refusal, QStringLiteral("DD 压缩包条目名称过长（整个名称最多 %1 字节，每段最多 %2 字节）: %3")
                              .arg(kMaxArchiveNameBytes)
                              .arg(kMaxArchiveNamePartBytes)
                              .arg(shownPath(name)));
        return false;
    }
    if (entry.kind == DdArchiveEntry::Kind::Link) {
        setError(refusal, extractedLinkRefusal(shownPath(name)));
        return false;
    }
    if (nameLeavesDirectory(name)) {
        setError(refusal, extractedOutsideRefusal(shownPath(name)));
        return false;
    }
    if (entry.kind == DdArchiveEntry::Kind::Special) {
        setError(refusal, extractedSpecialFileRefusal(shownPath(name)));
        return false;
    }
    if (entry.encrypted) {
        setError(refusal, QStringLiteral("DD 压缩包包含加密条目，无法解压: %1").arg(shownPath(name)));
        return false;
    }

    // The path below the staging directory: empty parts and "." parts dropped.
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    const bool folder = entry.kind == DdArchiveEntry::Kind::Folder;
    if (parts.isEmpty() && !folder) {
        setError(refusal, QStringLiteral("DD 压缩包条目名称无效: %1").arg(shownPath(name)));
        return false;
    }
    // The folders the entry lies in, and the entry itself when it is one.
    if (parts.size() - (folder ? 0 : 1) > kMaxPackageFolderDepth) {
        setError(refusal, archiveTooDeepRefusal(shownPath(name)));
        return false;
    }
    if (!m_tally.addEntry(refusal))
        return false;
    const QString path = parts.join(QLatin1Char('/'));
    *relativePath = path;
    if (parts.isEmpty())
        return true;  // the staging directory itself

    // The folders the name implies, from the innermost up to the first one that is known (its
    // own folders are known then too).
    const auto collision = [&]() {
        setError(refusal, QStringLiteral("DD 压缩包包含重名条目: %1").arg(shownPath(path)));
        return false;
    };
    QStringList missing;
    qsizetype end = path.size();
    for (int level = int(parts.size()) - 1; level > 0; --level) {
        end -= parts.at(level).size() + 1;
        const QString folderPath = path.left(end);
        const auto known = m_paths.constFind(folderPath);
        if (known != m_paths.constEnd()) {
            if (!known.value())
                return collision();
            break;
        }
        missing.prepend(folderPath);
    }
    for (const QString& folderPath : std::as_const(missing)) {
        if (!m_tally.addEntry(refusal))
            return false;
        m_paths.insert(folderPath, true);
    }
    *newFolders = missing;

    const auto known = m_paths.constFind(path);
    if (known != m_paths.constEnd()) {
        // The same folder twice is harmless; anything else would overwrite an earlier entry.
        if (folder && known.value())
            return true;
        return collision();
    }
    m_paths.insert(path, folder);
    if (folder) {
        newFolders->append(path);
        return true;
    }
    if (m_pass == Pass::Listing && entry.declaredSize >= 0)
        return m_tally.addFileBytes(entry.declaredSize, entry.declaredSize, shownPath(path), refusal);
    return true;
}

bool DdArchiveEntryRules::addWrittenBytes(qint64 fileSize, qint64 bytes, const QString& relativePath,
                                          QString* refusal)
{
    return m_tally.addFileBytes(fileSize, bytes, shownPath(relativePath), refusal);
}

QString boundedMessageText(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        if (isControlCharacter(c))
            c = QLatin1Char(' ');
    }
    return cutShort(line.simplified());
}

QString extractedLinkRefusal(const QString& path)
{
    return QStringLiteral("DD 压缩包包含符号链接或目录联接: %1").arg(path);
}

QString extractedOutsideRefusal(const QString& path)
{
    return QStringLiteral("DD 解压条目越出目标目录: %1").arg(path);
}

QString extractedSpecialFileRefusal(const QString& path)
{
    return QStringLiteral("DD 压缩包包含不支持的特殊文件: %1").arg(path);
}

QString extractedTooManyEntriesRefusal()
{
    return QStringLiteral("DD 压缩包文件数量超过限制（最多 %1 个）").arg(kMaxExtractedEntries);
}

}  // namespace dd_internal
