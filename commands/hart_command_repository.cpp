// The DD command import: every command object of a loaded DD package becomes a named command
// definition with the request and response layouts of its command record, a status that says
// whether it may be sent, a request hint and a prefilled request payload.

#include "hart_command.h"
#include "hart_command_internal.h"
#include "hart_dd_import_internal.h"
#include "hart_semantic_naming.h"

#include "dd_catalog.h"
#include "hart_bytes.h"

#include <QHash>
#include <QStringList>

#include <limits>
#include <utility>

namespace {

const QChar kUnitSeparator(0x1F);

// Equality with a DD operation word, ignoring letter case.
bool operationIs(const QString& operation, const char* word)
{
    return operation.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

int trailingZeroBits(quint64 mask)
{
    return mask == 0 ? 0 : int(qCountTrailingZeroBits(mask));
}

// A revision-scoped key of one import: the normalised revision and an item identifier or a
// command number. It stands for the text keys revisionObjectKey and revisionCommandKey (the
// decimal number after U+001F makes those one-to-one with the pair) without building a text per
// lookup.
struct ScopedKey
{
    QString revision;  // normalizedRevisionKey of the revision text
    qint64 number = 0;

    bool operator==(const ScopedKey& other) const { return number == other.number && revision == other.revision; }
};

size_t qHash(const ScopedKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.revision, key.number);
}

// The revision keys of one import: the few distinct revision texts of a package are normalised
// once each.
class RevisionKeys
{
public:
    const QString& key(const QString& revision)
    {
        // Records of one file share their revision text, so the last one usually answers.
        if (m_hasLast && revision.constData() == m_lastText.constData() && revision.size() == m_lastText.size())
            return m_lastKey;
        auto found = m_keys.constFind(revision);
        if (found == m_keys.constEnd())
            found = m_keys.insert(revision, normalizedRevisionKey(revision));
        m_hasLast = true;
        m_lastText = revision;
        m_lastKey = found.value();
        return m_lastKey;
    }

    ScopedKey objectKey(const QString& revision, uint itemId) { return ScopedKey{key(revision), qint64(itemId)}; }
    ScopedKey commandKey(const QString& revision, int commandNumber)
    {
        return ScopedKey{key(revision), qint64(commandNumber)};
    }

private:
    QHash<QString, QString> m_keys;
    bool m_hasLast = false;
    QString m_lastText;
    QString m_lastKey;
};

const DdShape& emptyShape()
{
    static const DdShape shape;
    return shape;
}

// The command number of a command object: its record's, else the one its identifier carries.
int commandNumberOf(const DdObject& object)
{
    return object.details->templateCommandNumber >= 0 ? object.details->templateCommandNumber : object.details->nameCommandNumber;
}

// The lookup tables of one import. The object, shape and record tables hold positions in the
// catalog's lists, which the tables keep.
struct ImportTables
{
    QList<DdObject> objects;
    QList<DdShape> shapes;
    QList<DdCommandTemplate> templates;
    QHash<ScopedKey, qsizetype> objectsByKey;
    QHash<ScopedKey, qsizetype> shapesByKey;
    QHash<ScopedKey, qsizetype> templatesByKey;
    QHash<ScopedKey, QString> operationByCommandKey;
    QHash<ScopedKey, QStringList> methodTextsByCommandKey;
    QHash<ScopedKey, QList<MethodCommandSemantic>> methodSemanticsByCommandKey;

    const DdObject* object(const ScopedKey& key) const
    {
        const auto found = objectsByKey.constFind(key);
        return found == objectsByKey.constEnd() ? nullptr : &objects.at(found.value());
    }
    const DdShape* shape(const ScopedKey& key) const
    {
        const auto found = shapesByKey.constFind(key);
        return found == shapesByKey.constEnd() ? nullptr : &shapes.at(found.value());
    }
    const DdCommandTemplate* commandRecord(const ScopedKey& key) const
    {
        const auto found = templatesByKey.constFind(key);
        return found == templatesByKey.constEnd() ? nullptr : &templates.at(found.value());
    }
};

// The items of one side of a command record as fields. Items whose variable is not found in the
// command's revision, or has no name, are left out and reported through `unresolvedItems` (their
// positions in the list); the response code and device status are no fields of a layout.
void appendItemFields(const DdObject& command, ImportTables& tables, RevisionKeys& keys, const QList<uint>& itemIds,
                      const QList<quint64>& masks, QList<HartCommandField>* out, QList<int>* unresolvedItems)
{
    for (int i = 0; i < itemIds.size(); ++i) {
        const uint id = itemIds.at(i);
        const ScopedKey key = keys.objectKey(command.revision, id);
        const DdObject* found = tables.object(key);
        if (!found || found->name.isEmpty()) {
            if (!isReplyMarkerItem(id))
                unresolvedItems->append(i);
            continue;
        }
        const DdObject& variable = *found;
        if (isResponseStatusVariable(variable.name))
            continue;

        HartCommandField field;
        field.variableId = variable.id;
        field.name = variable.name;
        field.label = variable.details->labelZh;
        field.englishLabel = variable.details->labelEn;
        field.type = variable.details->typeName;
        field.byteSize = variable.details->size;
        field.hasMinimum = variable.details->hasMinValue;
        field.hasMaximum = variable.details->hasMaxValue;
        field.hasDefaultValue = variable.details->hasDefaultValue;
        field.minimumValue = variable.details->minValue;
        field.maximumValue = variable.details->maxValue;
        field.defaultValue = variable.details->defaultValue;
        field.unit = variable.details->unitText;
        field.displayFormat = variable.details->auxText1;
        field.editFormat = variable.details->auxText2;
        field.bitFields = variable.details->bitFields;
        field.bitMask = i < masks.size() ? masks.at(i) : 0;
        field.bitShift = trailingZeroBits(field.bitMask);

        const DdShape* shapeEntry = tables.shape(key);
        const DdShape& shape = shapeEntry ? *shapeEntry : emptyShape();
        if (field.unit.isEmpty())
            field.unit = shape.unitText;
        if (field.displayFormat.isEmpty())
            field.displayFormat = shape.auxText1;
        if (field.editFormat.isEmpty())
            field.editFormat = shape.auxText2;
        if (!field.hasDefaultValue && shape.hasDefaultValue) {
            field.hasDefaultValue = true;
            field.defaultValue = shape.defaultValue;
        }

        const QList<DdEnumMember>& members = shape.enumMembers.isEmpty() ? variable.details->enumMembers : shape.enumMembers;
        for (const DdEnumMember& member : members)
            field.enumOptions.append(HartEnumOption{member.value, member.textEn, member.textZh});
        out->append(field);
    }
}

ImportTables buildTables(const DdCatalog& catalog, const QList<DdObject>& commands, RevisionKeys& keys)
{
    ImportTables tables;

    tables.objects = catalog.objects();
    tables.objectsByKey.reserve(tables.objects.size());
    for (qsizetype i = 0; i < tables.objects.size(); ++i) {
        const DdObject& object = tables.objects.at(i);
        tables.objectsByKey.insert(keys.objectKey(object.revision, object.id), i);
    }

    tables.shapes = catalog.shapes();
    tables.shapesByKey.reserve(tables.shapes.size());
    for (qsizetype i = 0; i < tables.shapes.size(); ++i) {
        const DdShape& shape = tables.shapes.at(i);
        const ScopedKey key = keys.objectKey(shape.revision, uint(shape.id));
        if (!tables.shapesByKey.contains(key))
            tables.shapesByKey.insert(key, i);
    }

    tables.templates = catalog.commandTemplates();
    tables.templatesByKey.reserve(tables.templates.size());
    for (qsizetype i = 0; i < tables.templates.size(); ++i) {
        const DdCommandTemplate& record = tables.templates.at(i);
        const ScopedKey key = keys.objectKey(record.revision, record.id);
        if (!tables.templatesByKey.contains(key))
            tables.templatesByKey.insert(key, i);
    }

    for (const DdObject& command : commands) {
        const int number = commandNumberOf(command);
        if (number < 0)
            continue;
        const ScopedKey key = keys.commandKey(command.revision, number);
        if (!tables.operationByCommandKey.contains(key))
            tables.operationByCommandKey.insert(key, command.details->operation.toLower());
    }
    return tables;
}

// What the METHODs say about the commands they send: their texts, and the semantics of their
// action commands.
void readMethods(const DdCatalog& catalog, ImportTables& tables, RevisionKeys& keys)
{
    const QList<DdMethod> methods = catalog.methods();
    for (const DdMethod& method : methods) {
        QString text = method.name;
        if (!method.labelEn.isEmpty())
            text += QLatin1Char(' ') + method.labelEn;
        if (!method.menuNames.isEmpty())
            text += QLatin1Char(' ') + method.menuNames.join(QLatin1Char(' '));

        QList<int> actionNumbers;
        for (const int number : method.commandNumbers) {
            const ScopedKey key = keys.commandKey(method.revision, number);
            QStringList& texts = tables.methodTextsByCommandKey[key];
            if (!texts.contains(text))
                texts.append(text);
            if (!actionNumbers.contains(number) && tables.operationByCommandKey.value(key) == QLatin1String("action"))
                actionNumbers.append(number);
        }

        const int count = int(actionNumbers.size());
        for (int i = 0; i < count; ++i) {
            const MethodCommandSemantic semantic = inferMethodCommandSemantic(method, i, count);
            if (!semantic.name.isEmpty())
                tables.methodSemanticsByCommandKey[keys.commandKey(method.revision, actionNumbers.at(i))].append(semantic);
        }
    }
}

QStringList fieldNames(const QList<HartCommandField>& fields)
{
    QStringList names;
    names.reserve(fields.size());
    for (const HartCommandField& field : fields)
        names.append(field.name);
    return names;
}

QString firstDisplayLabel(const QList<HartCommandField>& fields)
{
    for (const HartCommandField& field : fields) {
        const QString label = fieldDisplayLabel(field);
        if (!label.isEmpty())
            return label;
    }
    return QString();
}

// The request size in bytes, counted up to the first field without a size; *complete is false
// when such a field stopped the count.
qint64 requestSize(const QList<HartCommandField>& fields, bool* complete)
{
    qint64 size = 0;
    *complete = true;
    for (const HartCommandField& field : fields) {
        if (field.byteSize <= 0) {
            *complete = false;
            break;
        }
        if (field.byteOffset >= 0)
            size = qMax(size, qint64(field.byteOffset) + field.byteSize);
        else
            size += field.byteSize;
    }
    return size;
}

// How a request item that the import could not resolve is named: the record's text of the item,
// else its identifier.
QString requestItemText(const DdCommandTemplate& record, int index)
{
    if (index < record.requestItemTexts.size() && !record.requestItemTexts.at(index).trimmed().isEmpty())
        return record.requestItemTexts.at(index).trimmed();
    return QString::number(record.requestItemIds.value(index));
}

HartCommandDefinition importCommand(const DdObject& command, ImportTables& tables, RevisionKeys& keys)
{
    HartCommandDefinition definition;
    const int number = commandNumberOf(command);
    const bool isWrite = operationIs(command.details->operation, "write");

    definition.id = QStringLiteral("dd:%1:%2:%3").arg(command.revision, QString::number(command.id), command.name);
    definition.ddName = command.name;

    // Layout of the command record.
    QList<HartCommandField> requestFields;
    QList<HartCommandField> responseFields;
    QList<int> unresolvedRequestItems;
    QString firstFieldLabel;
    const DdCommandTemplate* record = tables.commandRecord(keys.objectKey(command.revision, command.id));
    if (record) {
        QList<int> unresolvedReplyItems;
        appendItemFields(command, tables, keys, record->requestItemIds, record->requestItemMasks, &requestFields,
                         &unresolvedRequestItems);
        appendItemFields(command, tables, keys, record->replyItemIds, record->replyItemMasks, &responseFields,
                         &unresolvedReplyItems);
        applyPackedWireLayout(&requestFields);
        applyPackedWireLayout(&responseFields);
        firstFieldLabel = firstDisplayLabel(isWrite ? requestFields : responseFields);
    }

    const QStringList requestNames = fieldNames(requestFields);
    const QStringList responseNames = fieldNames(responseFields);

    // Semantic: a METHOD that sends the command, else the points of a valve characteristic.
    const ScopedKey commandKey = keys.commandKey(command.revision, number);
    MethodCommandSemantic semantic = tables.methodSemanticsByCommandKey.value(commandKey).value(0);
    if (semantic.name.isEmpty()) {
        const QString methodText = tables.methodTextsByCommandKey.value(commandKey).join(QLatin1Char(' '));
        semantic = inferCurvePointSemantic(command.details->operation, requestFields.isEmpty() ? responseFields : requestFields,
                                           methodText);
        applyCurvePointLabels(&requestFields, semantic);
        applyCurvePointLabels(&responseFields, semantic);
    }

    const QList<HartCommandField>& namingFields = !isWrite && !responseFields.isEmpty() ? responseFields : requestFields;
    const QPair<QString, QString> name = inferHartCommandName(
        number, command.name, command.details->operation, requestNames.join(QStringLiteral(", ")),
        responseNames.join(QStringLiteral(", ")), command.details->labelZh, command.details->labelEn, firstFieldLabel, namingFields, semantic);
    definition.name = name.first;
    definition.nameSource = name.second;
    definition.nameDiffersFromDdName = definition.name != command.name;

    // Whether the command may be sent. A request item that could not be resolved would leave its
    // bytes out of every payload, so such a command is for browsing only.
    const bool parsed = command.details->templateCommandNumber >= 0
                        && command.details->templateStatus.startsWith(QLatin1String("fm8 template parsed"));
    QString unresolvedItem;
    if (!unresolvedRequestItems.isEmpty())
        unresolvedItem = requestItemText(*record, unresolvedRequestItems.first());
    if (isWrite && requestFields.isEmpty()) {
        definition.sendable = false;
        definition.statusText = QStringLiteral("写命令请求结构未解析，不可发送");
    } else if (parsed && !unresolvedItem.isEmpty()) {
        definition.sendable = false;
        definition.statusText = QStringLiteral("请求项 %1 未能在同修订 DD 中解析，不可发送").arg(unresolvedItem);
    } else if (parsed) {
        definition.sendable = true;
        definition.statusText = QStringLiteral("DD 模板已解析");
    } else {
        definition.sendable = false;
        definition.statusText = command.details->nameCommandNumber < 0 ? QStringLiteral("模板未解析，不可发送")
                                                              : QStringLiteral("仅名称推测，不可发送");
    }

    definition.category = command.details->annotation.contains(QLatin1String("std"), Qt::CaseInsensitive)
                              ? QStringLiteral("DD Standard")
                              : QStringLiteral("DD Vendor");
    definition.access = command.details->operation.isEmpty() ? QStringLiteral("Action") : command.details->operation;

    if (definition.sendable) {
        definition.description = QStringLiteral("来自 DD 模板解析的命令对象，可生成 HART CMD %1。").arg(number);
    } else if (parsed && !unresolvedItem.isEmpty()) {
        definition.description =
            QStringLiteral("来自 DD 模板解析的命令对象（HART CMD %1），请求项未能全部解析，未启用发送。").arg(number);
    } else if (number < 0) {
        definition.description = QStringLiteral("来自 DD 的命令对象，暂未解析出 HART CMD，需要继续解析模板。");
    } else {
        definition.description = QStringLiteral("命令号仅由 DD 名称推测，用于浏览检索，未启用发送。");
    }
    if (!semantic.source.isEmpty())
        definition.description += QStringLiteral(" 语义依据：%1。").arg(semantic.source);
    if (!semantic.warning.isEmpty())
        definition.description += QStringLiteral(" %1").arg(semantic.warning);

    definition.source = HartCommandSource::DeviceDescription;
    definition.commandNumber = number;
    definition.ddItemId = command.id;
    definition.ddRevision = command.revision;
    definition.requestItemNames = command.details->requestItemsText;
    definition.replyItemNames = command.details->replyItemsText;
    definition.requestFields = requestFields;
    definition.responseFields = responseFields;

    bool sized = true;
    const qint64 size = requestSize(requestFields, &sized);
    const bool writesOrActs = operationIs(definition.access, "write") || operationIs(definition.access, "action");
    if (!requestFields.isEmpty() && sized && writesOrActs && unresolvedItem.isEmpty() && size >= 1
        && size <= hartMaxRequestDataBytes) {
        QList<QString> texts;
        texts.reserve(requestFields.size());
        for (const HartCommandField& field : requestFields)
            texts.append(defaultFieldInputText(field));
        QString error;
        definition.defaultPayload = encodeHartRequestPayload(requestFields, texts, &error);
        if (!error.isEmpty())
            definition.defaultPayload = QByteArray(int(size), '\0');
    }

    if (!unresolvedItem.isEmpty() && !(isWrite && requestFields.isEmpty())) {
        definition.requestHint = QStringLiteral("请求项 %1 未能解析，请求结构不完整，已禁止发送。").arg(unresolvedItem);
    } else if (!requestFields.isEmpty()) {
        definition.requestHint = QStringLiteral("请求结构共 %1 字节，已按字段默认值预填：%2")
                                     .arg(QString::number(size), command.details->requestItemsText);
    } else if (isWrite) {
        definition.requestHint = QStringLiteral("写命令请求结构未解析，已禁止发送。");
    } else {
        definition.requestHint = QStringLiteral("无已知请求变量；可直接发送空载荷。");
    }

    definition.pollingCandidate = operationIs(definition.access, "read");
    return definition;
}

bool namesEqualInOrder(const QList<HartCommandField>& a, const QList<HartCommandField>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i).name.compare(b.at(i).name, Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

bool anyBitMask(const QList<HartCommandField>& fields)
{
    for (const HartCommandField& field : fields) {
        if (field.bitMask != 0)
            return true;
    }
    return false;
}

// A read command takes the packed bit layout that the DD states only in the request of the
// matching write command of its revision.
void copyWriteBitLayouts(QList<HartCommandDefinition>* definitions, RevisionKeys& keys)
{
    // Only writes with a bit mask can lend a layout.
    QList<qsizetype> lenders;
    for (qsizetype i = 0; i < definitions->size(); ++i) {
        const HartCommandDefinition& write = definitions->at(i);
        if (operationIs(write.access, "write") && anyBitMask(write.requestFields))
            lenders.append(i);
    }
    if (lenders.isEmpty())
        return;

    for (HartCommandDefinition& read : *definitions) {
        if (!operationIs(read.access, "read") || read.responseFields.isEmpty())
            continue;
        const QString readKey = keys.key(read.ddRevision);
        for (const qsizetype index : std::as_const(lenders)) {
            const HartCommandDefinition& write = definitions->at(index);
            if (keys.key(write.ddRevision) != readKey || !namesEqualInOrder(write.requestFields, read.responseFields))
                continue;
            for (int i = 0; i < read.responseFields.size(); ++i) {
                const HartCommandField& source = write.requestFields.at(i);
                HartCommandField& target = read.responseFields[i];
                target.bitMask = source.bitMask;
                target.bitShift = source.bitShift;
                target.byteOffset = source.byteOffset;
            }
            break;
        }
    }
}

} // namespace

QString normalizedRevisionKey(const QString& revision)
{
    const QStringList parts = revision.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() == 2) {
        bool firstOk = false;
        bool secondOk = false;
        const uint first = parts.at(0).toUInt(&firstOk, 16);
        const uint second = parts.at(1).toUInt(&secondOk, 16);
        if (firstOk && secondOk && first <= 0xFFFF && second <= 0xFFFF) {
            return QStringLiteral("%1/%2").arg(lowerHexDigits(first, 4), lowerHexDigits(second, 4));
        }
    }
    return revision.trimmed().toCaseFolded();
}

QString revisionObjectKey(const QString& revision, uint itemId)
{
    return normalizedRevisionKey(revision) + kUnitSeparator + QString::number(itemId);
}

QString revisionCommandKey(const QString& revision, int commandNumber)
{
    return normalizedRevisionKey(revision) + kUnitSeparator + QString::number(commandNumber);
}

void applyPackedWireLayout(QList<HartCommandField>* fields)
{
    if (!fields)
        return;
    // Offsets past the int range cannot lie in any HART payload; they are kept at the limit, where
    // every reader finds them outside the data.
    const auto offsetAt = [](qint64 position) {
        return int(qMin<qint64>(position, std::numeric_limits<int>::max()));
    };

    qint64 position = 0;
    int i = 0;
    const int count = int(fields->size());
    while (i < count) {
        HartCommandField& field = (*fields)[i];
        if (field.bitMask == 0 || field.byteSize != 1) {
            field.byteOffset = offsetAt(position);
            position += field.byteSize > 0 ? field.byteSize : 1;
            ++i;
            continue;
        }

        // A group of one-byte bit fields whose disjoint masks fill the byte.
        quint64 united = 0;
        int last = -1;
        for (int j = i; j < count; ++j) {
            const HartCommandField& member = fields->at(j);
            if (member.bitMask == 0 || member.byteSize != 1 || (member.bitMask & united) != 0)
                break;
            united |= member.bitMask;
            if (united == 0xFF) {
                last = j;
                break;
            }
        }
        if (last < 0)
            last = i;
        for (int j = i; j <= last; ++j) {
            HartCommandField& member = (*fields)[j];
            member.byteOffset = offsetAt(position);
            member.bitShift = trailingZeroBits(member.bitMask);
        }
        position += 1;
        i = last + 1;
    }
}

QList<HartCommandDefinition> HartCommandRepository::commandsFromCatalog(const DdCatalog& catalog)
{
    RevisionKeys keys;
    const QList<DdObject> commands = catalog.commandObjects();
    ImportTables tables = buildTables(catalog, commands, keys);
    readMethods(catalog, tables, keys);

    QList<HartCommandDefinition> definitions;
    definitions.reserve(commands.size());
    for (const DdObject& command : commands)
        definitions.append(importCommand(command, tables, keys));

    copyWriteBitLayouts(&definitions, keys);
    return definitions;
}
