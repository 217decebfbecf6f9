// The DD command import: every command object of a loaded DD package becomes a named command
// definition with the request and response layouts of its command record, a status that says
// whether it may be sent, a request hint and a prefilled request payload.

#include "hart_command.h"
#include "hart_command_internal.h"
#include "hart_dd_import_internal.h"
#include "hart_dd_import_tables.h"
#include "hart_semantic_naming.h"

#include "dd_catalog.h"
#include "dd_seeded_hash.h"
#include "hart_bytes.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QChar kUnitSeparator(0x1F);

// Equality with a DD operation word, ignoring letter case.
bool operationIs(const QString& operation, const char* word)
{
    return operation.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// "dd:<revision>:<item id>:<name>", appended in place rather than substituted.
QString ddCommandId(const DdObject& command)
{
    const QString number = QString::number(command.id);
    QString id;
    id.reserve(5 + command.revision.size() + number.size() + command.name.size());
    id.append(QLatin1String("dd:")).append(command.revision).append(QLatin1Char(':')).append(number);
    id.append(QLatin1Char(':')).append(command.name);
    return id;
}

// The bytes a text holds on its own: none while it shares its characters with another value (the
// catalog's texts, the same text of an earlier definition) or points at static ones, else its
// block: the header, the characters it has room for and the allocator's own record of the block.
template <typename Text>
qint64 ownTextBytes(const Text& text)
{
    return text.isDetached()
        ? DdLoadBudget::kBlockBytes + qint64(text.capacity() + 1) * qint64(sizeof(*text.constData()))
        : 0;
}

// An entry of the set of shared texts: its slot and the text's own record.
constexpr qint64 kSharedTextEntryBytes = DdLoadBudget::hashBytes<QString, QHashDummyValue>(1);

// What one imported definition keeps beyond its record in the list and what it shares: the texts
// only it holds. Its fields are the layout's, charged with it.
qint64 definitionKeptBytes(const HartCommandDefinition& made)
{
    qint64 bytes = 0;
    for (const QString* text : {&made.id, &made.name, &made.ddName, &made.category, &made.access, &made.description,
                                &made.ddRevision, &made.requestItemNames, &made.replyItemNames, &made.requestHint,
                                &made.nameSource, &made.statusText})
        bytes += ownTextBytes(*text);
    return bytes + ownTextBytes(made.defaultPayload);
}

// Work units of making one definition beyond its naming and the passes over its own texts: its
// lookups, the texts it sets into their patterns, its entry in the list.
constexpr qint64 kUnitsPerDefinition = 2000;

HartCommandDefinition importCommand(const DdObject& command, DdImportTables& tables)
{
    DdImportRevisionKeys& keys = tables.keys();
    HartCommandDefinition definition;
    // Its identifier made of the name, the name compared with the one it is given, its annotation
    // searched: a pass or two over each. Charged first; past the meter's limits the definition is
    // left empty, and the import is refused.
    const qint64 ownCharacters = command.name.size() + command.details->annotation.size();
    if (!tables.work(kUnitsPerDefinition + 2 * ownCharacters * DdLoadBudget::kUnitsPerCharacter))
        return definition;
    const int number = ddImportCommandNumber(command);
    const bool isWrite = operationIs(command.details->operation, "write");

    definition.id = ddCommandId(command);
    definition.ddName = command.name;

    // Layout of the command record, shared with every command object that names the record.
    DdImportRecordLayout* layout = tables.layout(command);
    QList<HartCommandField> requestFields;
    QList<HartCommandField> responseFields;
    QString unresolvedItem;
    if (layout) {
        requestFields = layout->requestFields;
        responseFields = layout->responseFields;
        unresolvedItem = layout->unresolvedRequestItem;
    }

    // Semantic: a METHOD that sends the command, else the points of a valve characteristic.
    const DdImportMethodFacts* methodFacts = tables.methodFacts(keys.commandKey(command.revision, number));
    MethodCommandSemantic semantic = methodFacts ? methodFacts->semantic : MethodCommandSemantic();
    if (semantic.name.isEmpty() && layout && methodFacts && methodFacts->curvePoints.namesCurvePoints()) {
        const DdImportRecordLayout::CurvePoints& curve = tables.curvePoints(*layout, isWrite);
        semantic = curve.semantic;
        requestFields = curve.requestFields;
        responseFields = curve.responseFields;
    }

    const QPair<QString, QString> name =
        inferHartCommandName(number, command.name, command.details->operation, command.details->labelZh,
                             command.details->labelEn, tables.naming(layout, isWrite), semantic);
    definition.name = name.first;
    definition.nameSource = name.second;
    definition.nameDiffersFromDdName = definition.name != command.name;

    // Whether the command may be sent. A request item that could not be resolved would leave its
    // bytes out of every payload, so such a command is for browsing only.
    const bool parsed = command.details->templateCommandNumber >= 0
                        && command.details->templateStatus.startsWith(QLatin1String("fm8 template parsed"));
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

    // A command object without a record has no request fields.
    const qint64 size = layout ? layout->requestSize : 0;
    const bool sized = layout ? layout->requestSized : true;
    const bool writesOrActs = operationIs(definition.access, "write") || operationIs(definition.access, "action");
    if (!requestFields.isEmpty() && sized && writesOrActs && unresolvedItem.isEmpty() && size >= 1
        && size <= hartMaxRequestDataBytes) {
        definition.defaultPayload = tables.defaultPayload(*layout);
    }

    if (!unresolvedItem.isEmpty() && !(isWrite && requestFields.isEmpty())) {
        definition.requestHint = QStringLiteral("请求项 %1 未能解析，请求结构不完整，已禁止发送。").arg(unresolvedItem);
    } else if (!requestFields.isEmpty()) {
        definition.requestHint = tables.requestHint(*layout, command.details->requestItemsText);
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

// The names of a field list as one key that two lists share exactly when their names are equal
// position by position, ignoring letter case: each name's length, then each of its UTF-16 units
// case-folded as the comparison folds it (the unit after a high surrogate as the folded code point
// of the pair), written as two units.
QString foldedNamesKey(const QList<HartCommandField>& fields)
{
    // Two units for each name's length and for each of its units.
    qsizetype size = 0;
    for (const HartCommandField& field : fields)
        size += 2 + 2 * field.name.size();
    QString key;
    key.reserve(size);
    const auto appendValue = [&key](char32_t value) {
        key.append(QChar(char16_t(value >> 16)));
        key.append(QChar(char16_t(value & 0xFFFF)));
    };
    for (const HartCommandField& field : fields) {
        appendValue(char32_t(field.name.size()));
        char16_t previous = 0;
        for (const QChar c : field.name) {
            const char16_t unit = c.unicode();
            const char32_t point = QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(previous)
                                       ? QChar::surrogateToUcs4(previous, unit)
                                       : char32_t(unit);
            appendValue(QChar::toCaseFolded(point));
            previous = unit;
        }
    }
    return key;
}

// The keys of the field lists of one import, made once per list: the commands of one record
// share their lists.
class FieldListKeys
{
public:
    const QString& key(const QList<HartCommandField>& fields)
    {
        auto found = m_keys.constFind(fields.constData());
        if (found == m_keys.constEnd())
            found = m_keys.insert(fields.constData(), foldedNamesKey(fields));
        return found.value();
    }

private:
    QHash<const HartCommandField*, QString> m_keys;
};

// A read command takes the packed bit layout that the DD states only in the request of the
// matching write command of its revision: the first write, in result order, whose request field
// names equal the read's response field names and that has a bit mask.
void copyWriteBitLayouts(QList<HartCommandDefinition>* definitions, DdImportRevisionKeys& keys)
{
    // The writes that can lend a layout, by revision and field names, in result order.
    FieldListKeys listKeys;
    QHash<DdSeededPair<int, QString>, QList<qsizetype>> lenders;
    for (qsizetype i = 0; i < definitions->size(); ++i) {
        const HartCommandDefinition& write = definitions->at(i);
        if (operationIs(write.access, "write") && anyBitMask(write.requestFields))
            lenders[{keys.number(write.ddRevision), listKeys.key(write.requestFields)}].append(i);
    }
    if (lenders.isEmpty())
        return;

    // The layout a read's response fields take, made once for the commands of one record; an
    // empty list when no write lends one.
    QHash<QPair<int, const HartCommandField*>, QList<HartCommandField>> taken;
    for (HartCommandDefinition& read : *definitions) {
        if (!operationIs(read.access, "read") || read.responseFields.isEmpty())
            continue;
        const int revisionKey = keys.number(read.ddRevision);
        auto known = taken.constFind({revisionKey, read.responseFields.constData()});
        if (known == taken.constEnd()) {
            QList<HartCommandField> fields;
            for (const qsizetype index : lenders.value({revisionKey, listKeys.key(read.responseFields)})) {
                const QList<HartCommandField>& source = definitions->at(index).requestFields;
                if (!namesEqualInOrder(source, read.responseFields))
                    continue;
                fields = read.responseFields;
                for (int i = 0; i < fields.size(); ++i) {
                    fields[i].bitMask = source.at(i).bitMask;
                    fields[i].bitShift = source.at(i).bitShift;
                    fields[i].byteOffset = source.at(i).byteOffset;
                }
                break;
            }
            known = taken.insert({revisionKey, read.responseFields.constData()}, fields);
        }
        if (!known.value().isEmpty())
            read.responseFields = known.value();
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
            member.bitShift = bitMaskShift(member.bitMask);
        }
        position += 1;
        i = last + 1;
    }
}

QList<HartCommandDefinition> HartCommandRepository::commandsFromCatalog(const DdCatalog& catalog)
{
    return commandsFromCatalog(catalog, nullptr);
}

QList<HartCommandDefinition> HartCommandRepository::commandsFromCatalog(const DdCatalog& catalog, QString* error,
                                                                      DdLoadBudget* spent)
{
    if (error)
        error->clear();
    DdLoadBudget meter = catalog.loadMeter();
    const auto finished = [&](QList<HartCommandDefinition> definitions) {
        if (spent)
            *spent = meter;
        if (!meter.exceeded())
            return definitions;
        if (error)
            *error = meter.refusal();
        return QList<HartCommandDefinition>();
    };
    // The import's own list of the command objects, charged before it is made: their records, their
    // texts shared.
    const QList<DdObject> objects = catalog.objects();
    const qint64 commandCount = std::count_if(objects.cbegin(), objects.cend(), [](const DdObject& object) {
        return object.kind == QLatin1String("command");
    });
    if (!meter.keep(DdLoadBudget::listBytes<DdObject>(commandCount), DdLoadBudget::Kind::Objects))
        return finished({});
    const QList<DdObject> commands = catalog.commandObjects();
    DdImportTables tables(catalog, commands, &meter);
    if (meter.exceeded())
        return finished({});

    // The list's room for every definition is taken at once, and charged before it is taken.
    if (!meter.keep(DdLoadBudget::listBytes<HartCommandDefinition>(commands.size()), DdLoadBudget::Kind::Commands))
        return finished({});
    QList<HartCommandDefinition> definitions;
    definitions.reserve(commands.size());
    // The texts that come out alike for many commands (descriptions, hints, states) are held once:
    // a definition takes the text an earlier one made, and a text first made is kept for later ones.
    QSet<QString> sharedTexts;
    const auto share = [&](QString* text) {
        if (!text->isDetached())
            return true;
        if (!meter.work(DdLoadBudget::kUnitsPerProbe + text->size() * DdLoadBudget::kUnitsPerCharacter,
                        DdLoadBudget::Kind::Probes))
            return false;
        const auto known = sharedTexts.constFind(*text);
        if (known != sharedTexts.cend()) {
            *text = *known;
            return true;
        }
        // The entry, and the text's block that the set now shares.
        if (!meter.keep(kSharedTextEntryBytes + ownTextBytes(*text), DdLoadBudget::Kind::Commands))
            return false;
        sharedTexts.insert(*text);
        return true;
    };
    for (const DdObject& command : commands) {
        definitions.append(importCommand(command, tables));
        HartCommandDefinition& made = definitions.last();
        for (QString* text : {&made.category, &made.access, &made.description, &made.requestHint, &made.nameSource,
                              &made.statusText}) {
            if (!share(text))
                return finished({});
        }
        if (!meter.keep(definitionKeptBytes(made), DdLoadBudget::Kind::Commands))
            return finished({});
    }

    copyWriteBitLayouts(&definitions, tables.keys());
    return finished(definitions);
}
