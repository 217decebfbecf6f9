/*
 * Converts the managed library list between records and compact JSON while carrying along the
 * entries it cannot use. Reading accepts an entry with a valid id and a managed path, first
 * occurrence only. Writing puts the current records first and then copies the unusable entries
 * from the previously stored bytes, so a caller must pass those bytes for them to survive. Reading
 * and storing apply the same acceptance rule, and ids are compared in lower case throughout. Older
 * display names travel beside the list under a size bound.
 */
#include "dd_library_metadata.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Ids are lower-cased before they are stored or compared, so the prefix is lower case too.
const QString kUnidentifiedPrefix = QStringLiteral("path-");


// The archive size truncated toward zero; a value that no 64-bit integer holds reads as 0.
qint64 archiveSizeFrom(const QJsonValue& value)
{
    const double size = std::trunc(value.toDouble(0.0));
    // The lower bound is allowed and the upper one is not: -2^63 fits in qint64, while 2^63 is one
    // past its maximum. Converting a double outside this range would be undefined behaviour.
    if (!std::isfinite(size) || size < -9223372036854775808.0 || size >= 9223372036854775808.0) {
        return 0;
    }
    return qint64(size);
}

// Returns false in every case, so that a caller can set the message and leave in one statement.
bool fail(const QString& message, QString* error)
{
    if (error) {
        *error = message;
    }
    return false;
}

} // namespace

bool isValidDdPackageId(const QString& id)
{
    static const QRegularExpression packageIdPattern(QStringLiteral("^(path-)?[0-9a-fA-F]{64}$"));
    return packageIdPattern.match(id).hasMatch();
}

QString unidentifiedDdPackageId(const QString& path)
{
    // Hashes the text of the path, not the file, so two spellings of one path give two ids. The
    // result has 5 + 64 = 69 characters.
    return kUnidentifiedPrefix
           + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool isUnidentifiedDdPackageId(const QString& id)
{
    // The prefix alone is not enough: "path-" followed by anything but 64 hexadecimal digits is no
    // id at all.
    return id.startsWith(kUnidentifiedPrefix, Qt::CaseInsensitive) && isValidDdPackageId(id);
}

namespace {

QJsonArray packageArray(const QList<DdLibraryRecord>& records)
{
    QJsonArray packages;
    for (const DdLibraryRecord& record : records) {
        // Lower case here matches what reading produces. The route key is left out on purpose of
        // the format, and the size is written as a double, which is exact up to 2^53 bytes.
        QJsonObject package;
        package.insert(QStringLiteral("id"), record.id.toLower());
        package.insert(QStringLiteral("managedPath"), record.managedPath);
        package.insert(QStringLiteral("displayName"), record.displayName);
        package.insert(QStringLiteral("identitySummary"), record.identitySummary);
        package.insert(QStringLiteral("archiveSize"), double(record.archiveSize));
        packages.append(package);
    }
    return packages;
}

const QString kOlderNamesKey = QStringLiteral("olderDisplayNames");

QByteArray metadataDocument(const QJsonArray& packages, const QJsonObject& olderNames = QJsonObject())
{
    QJsonObject root;
    root.insert(QStringLiteral("schemaVersion"), 1);
    root.insert(QStringLiteral("packages"), packages);
    // The key is written only when there are names, so a list without them has just the version
    // and the packages.
    if (!olderNames.isEmpty()) {
        root.insert(kOlderNamesKey, olderNames);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Whether the entry decodes to a record: a valid id and a managed path.
bool decodablePackage(const QJsonObject& package)
{
    return isValidDdPackageId(package.value(QLatin1String("id")).toString().trimmed().toLower())
           && !package.value(QLatin1String("managedPath")).toString().trimmed().isEmpty();
}

// Which entries of a list give its records: those that decode, each id (in any letter case) the
// first time only. The others are kept as they are by every store.
QList<bool> recordEntries(const QJsonArray& entries)
{
    // The result runs parallel to `entries`, one flag per index; callers rely on that to pair
    // them.
    QList<bool> records;
    records.reserve(entries.size());
    QSet<QString> seenIds;
    for (const QJsonValue& entry : entries) {
        const QJsonObject package = entry.toObject();
        const QString id = package.value(QLatin1String("id")).toString().trimmed().toLower();
        // Only an entry that decodes claims its id. If the first entry of an id has a blank path
        // and the second has a usable one, the second gives the record and the first is merely
        // kept.
        const bool record = decodablePackage(package) && !seenIds.contains(id);
        if (record) {
            seenIds.insert(id);
        }
        records.append(record);
    }
    return records;
}

// The older names that a list keeps: at most `maxNames` of them, in key order, and at most
// kMaxOlderDdDisplayNameChars characters of keys and names in all. Names beyond are dropped.
template <typename Names>
QJsonObject boundedOlderNames(const Names& names, qint64 maxNames)
{
    // Works for a QMap and a QJsonObject alike, as both iterate in key order. A `maxNames` of zero
    // or less keeps nothing.
    QJsonObject kept;
    qint64 chars = 0;
    for (auto it = names.constBegin(); it != names.constEnd() && kept.size() < maxNames; ++it) {
        const QString name = QJsonValue(it.value()).toString();
        // Key and name both count: a 64-character id with a 10-character name uses 74 of the
        // 262144 characters, so 3542 such pairs fit. The first pair that goes over ends the loop,
        // even if a shorter one follows.
        chars += it.key().size() + name.size();
        if (chars > kMaxOlderDdDisplayNameChars) {
            break;
        }
        kept.insert(it.key(), name);
    }
    return kept;
}

qint64 unidentifiedCount(const QList<DdLibraryRecord>& records)
{
    return std::count_if(records.cbegin(), records.cend(),
                         [](const DdLibraryRecord& record) { return isUnidentifiedDdPackageId(record.id); });
}

// The package entries of a readable list; false for any other document.
bool storedPackageEntries(const QJsonDocument& document, QJsonArray* entries)
{
    const QJsonValue packages = document.object().value(QLatin1String("packages"));
    // A missing or non-numeric version reads as 0 and is refused like a wrong one. `entries` is
    // untouched on failure.
    if (document.object().value(QLatin1String("schemaVersion")).toInt() != 1 || !packages.isArray()) {
        return false;
    }
    *entries = packages.toArray();
    return true;
}

QByteArray compactEntry(const QJsonValue& entry)
{
    // A document holds an object or an array; any other value is wrapped in an array of one.
    if (entry.isObject()) {
        // Both selection and removal compare entries in this form, so it must stay the same for
        // both.
        return QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact);
}

} // namespace

namespace {

// The package entries of `stored` that `pick(entry, gives a record)` takes, each as compact JSON,
// in their order; none when `stored` is not a readable list.
template <typename Pick>
QList<QByteArray> pickedEntries(const QByteArray& stored, Pick pick)
{
    QList<QByteArray> picked;
    QJsonArray entries;
    // Bytes that do not parse give an empty document, which fails this test and leaves the result
    // empty.
    if (storedPackageEntries(QJsonDocument::fromJson(stored), &entries)) {
        const QList<bool> records = recordEntries(entries);
        for (int i = 0; i < entries.size(); ++i) {
            if (pick(entries.at(i), records.at(i))) {
                picked.append(compactEntry(entries.at(i)));
            }
        }
    }
    return picked;
}

} // namespace

QList<QByteArray> undecodableDdLibraryEntries(const QByteArray& stored)
{
    // Ignores the record flag, so a decodable entry that only repeats an id is not listed here,
    // unlike in keptDdLibraryEntries.
    return pickedEntries(stored, [](const QJsonValue& entry, bool) { return !decodablePackage(entry.toObject()); });
}

QList<QByteArray> keptDdLibraryEntries(const QByteArray& stored)
{
    return pickedEntries(stored, [](const QJsonValue&, bool record) { return !record; });
}

QByteArray withoutUndecodableDdLibraryEntry(const QByteArray& stored, const QByteArray& entry)
{
    QJsonDocument document = QJsonDocument::fromJson(stored);
    QJsonArray entries;
    if (!storedPackageEntries(document, &entries)) {
        return stored;
    }
    QJsonArray kept;
    const QList<bool> records = recordEntries(entries);
    for (int i = 0; i < entries.size(); ++i) {
        // An entry that gives a record stays even if its JSON equals `entry`. Among the others,
        // every identical copy goes at once, not just the first.
        if (records.at(i) || compactEntry(entries.at(i)) != entry) {
            kept.append(entries.at(i));
        }
    }
    // Starting from the stored object keeps its other keys, such as the older names.
    QJsonObject root = document.object();
    root.insert(QStringLiteral("packages"), kept);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records)
{
    return metadataDocument(packageArray(records));
}

QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records, const QByteArray& stored)
{
    QJsonArray packages = packageArray(records);
    QJsonArray entries;
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    if (storedPackageEntries(document, &entries)) {
        const QList<bool> kept = recordEntries(entries);
        for (int i = 0; i < entries.size(); ++i) {
            // A true flag marks a stored entry that gives a record. Those are not copied:
            // `records` is the current state, so a package missing from it is thereby removed from
            // the store.
            if (!kept.at(i)) {
                packages.append(entries.at(i));
            }
        }
    }
    // The older names are kept while a package may still take its name from them, within the
    // bound for the packages waiting.
    const qint64 waiting = unidentifiedCount(records);
    // With 3 packages waiting, at most 3 * 4 = 12 names stay; with none waiting the limit is 0 and
    // the key disappears.
    return metadataDocument(packages, boundedOlderNames(document.object().value(kOlderNamesKey).toObject(),
                                                        waiting * kOlderDdDisplayNamesPerPackage));
}

QByteArray ddLibraryMetadataWithOlderNames(const QByteArray& stored, const QMap<QString, QString>& names,
                                           qint64 maxNames)
{
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    // A stored object keeps all its other keys; anything else is replaced by a valid empty list,
    // so the names have a place to live.
    QJsonObject root = document.isObject() ? document.object() : QJsonObject{{QStringLiteral("schemaVersion"), 1},
                                                                             {QStringLiteral("packages"), QJsonArray()}};
    QMap<QString, QString> older;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // Lookup uses the lower-case id, so the keys are folded first. Of keys differing only in
        // letter case, the last in map order wins.
        older.insert(it.key().toLower(), it.value());
    }
    root.insert(kOlderNamesKey, boundedOlderNames(older, maxNames));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QString olderDdDisplayName(const QByteArray& stored, const QString& id)
{
    return QJsonDocument::fromJson(stored).object().value(kOlderNamesKey).toObject().value(id.toLower()).toString().trimmed();
}

bool deserializeDdLibraryMetadata(const QByteArray& json, QList<DdLibraryRecord>* records,
                                  int* skipped, QString* error)
{
    // Outputs are reset before any check, so every failure return below leaves them empty without
    // further work.
    if (records) {
        records->clear();
    }
    if (skipped) {
        *skipped = 0;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(QStringLiteral("DD 库元数据格式错误：%1").arg(parseError.errorString()), error);
    }
    if (!document.isObject()) {
        // The parser reports no error for a valid document whose top level is an array or a value.
        return fail(QStringLiteral("DD 库元数据格式错误：%1").arg(QStringLiteral("顶层不是 JSON 对象")),
                    error);
    }
    const QJsonObject root = document.object();
    const QJsonValue packagesValue = root.value(QLatin1String("packages"));
    if (root.value(QLatin1String("schemaVersion")).toInt() != 1 || !packagesValue.isArray()) {
        return fail(QStringLiteral("DD 库元数据版本不受支持"), error);
    }

    QList<DdLibraryRecord> accepted;
    QSet<QString> seenIds;
    int skippedCount = 0;
    const QJsonArray packages = packagesValue.toArray();
    for (const QJsonValue& packageValue : packages) {
        const QJsonObject package = packageValue.toObject();
        DdLibraryRecord record;
        record.id = package.value(QLatin1String("id")).toString().trimmed().toLower();
        record.managedPath = package.value(QLatin1String("managedPath")).toString().trimmed();
        record.displayName = package.value(QLatin1String("displayName")).toString().trimmed();
        record.identitySummary = package.value(QLatin1String("identitySummary")).toString().trimmed();
        record.archiveSize = archiveSizeFrom(package.value(QLatin1String("archiveSize")));
        // Must agree with recordEntries: an entry skipped here but treated there as a record would
        // be lost at the next store.
        if (!isValidDdPackageId(record.id) || record.managedPath.isEmpty() || seenIds.contains(record.id)) {
            ++skippedCount;
            continue;
        }
        // A blank name is no reason to reject the package; it gets a generic one.
        if (record.displayName.isEmpty()) {
            record.displayName = QStringLiteral("DD 设备");
        }
        seenIds.insert(record.id);
        accepted.append(record);
    }

    if (records) {
        *records = accepted;
    }
    if (skipped) {
        *skipped = skippedCount;
    }
    if (error) {
        error->clear();
    }
    return true;
}
