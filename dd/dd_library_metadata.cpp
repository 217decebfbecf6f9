#include "dd_library_metadata.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

bool validPackageId(const QString& id)
{
    static const QRegularExpression packageIdPattern(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return packageIdPattern.match(id).hasMatch();
}

// The archive size truncated toward zero; a value that no 64-bit integer holds reads as 0.
qint64 archiveSizeFrom(const QJsonValue& value)
{
    const double size = std::trunc(value.toDouble(0.0));
    if (!std::isfinite(size) || size < -9223372036854775808.0 || size >= 9223372036854775808.0) {
        return 0;
    }
    return qint64(size);
}

bool fail(const QString& message, QString* error)
{
    if (error) {
        *error = message;
    }
    return false;
}

} // namespace

namespace {

QJsonArray packageArray(const QList<DdLibraryRecord>& records)
{
    QJsonArray packages;
    for (const DdLibraryRecord& record : records) {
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

QByteArray metadataDocument(const QJsonArray& packages)
{
    QJsonObject root;
    root.insert(QStringLiteral("schemaVersion"), 1);
    root.insert(QStringLiteral("packages"), packages);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Whether the entry decodes to a record: a valid id and a managed path.
bool decodablePackage(const QJsonObject& package)
{
    return validPackageId(package.value(QLatin1String("id")).toString().trimmed().toLower())
           && !package.value(QLatin1String("managedPath")).toString().trimmed().isEmpty();
}

} // namespace

QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records)
{
    return metadataDocument(packageArray(records));
}

QByteArray serializeDdLibraryMetadata(const QList<DdLibraryRecord>& records, const QByteArray& stored)
{
    QJsonArray packages = packageArray(records);
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    const QJsonValue storedPackages = document.object().value(QLatin1String("packages"));
    if (document.object().value(QLatin1String("schemaVersion")).toInt() == 1 && storedPackages.isArray()) {
        const QJsonArray entries = storedPackages.toArray();
        for (const QJsonValue& entry : entries) {
            if (!decodablePackage(entry.toObject())) {
                packages.append(entry);
            }
        }
    }
    return metadataDocument(packages);
}

bool deserializeDdLibraryMetadata(const QByteArray& json, QList<DdLibraryRecord>* records,
                                  int* skipped, QString* error)
{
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
        if (!validPackageId(record.id) || record.managedPath.isEmpty() || seenIds.contains(record.id)) {
            ++skippedCount;
            continue;
        }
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
