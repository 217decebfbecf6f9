#include "hart_dd_import_tables.h"

#include "hart_command_internal.h"
#include "hart_dd_import_internal.h"

#include "dd_method_context.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// Passes over a METHOD's text when it is numbered and read for curve points: a hash, the token
// forms (two replacements, simplified, lower case) and two searches.
constexpr qint64 kMethodTextPasses = 8;

// Work units per character of a variable's name and English label when its display label is
// made of them (the words split, collected in sets and capitalised, an expression or two), and
// of its name when it is tested for filler (one expression search).
constexpr qint64 kDisplayLabelUnitsPerCharacter = 64;
constexpr qint64 kFillerUnitsPerCharacter = 16;
// Work units of joining the naming-rule views of two texts: their bits of the rules and their
// few edge tokens.
constexpr qint64 kPartJoinUnits = 400;

const DdShape& emptyShape()
{
    static const DdShape shape;
    return shape;
}

// The text that names a request item of a record that the import could not resolve: the
// record's text of it, else its identifier.
QString unresolvedItemText(const DdCommandTemplate& record, int index)
{
    const QString text = record.requestItemTexts.value(index).trimmed();
    return text.isEmpty() ? QString::number(record.requestItemIds.value(index)) : text;
}

// The variables a naming has offered so far: a few kept in place, a set once there are more.
class OfferedVariables
{
public:
    // False when the variable was offered before.
    bool insert(qsizetype variable)
    {
        if (m_set.isEmpty()) {
            if (std::find(m_few.cbegin(), m_few.cend(), variable) != m_few.cend())
                return false;
            if (m_few.size() < kFew) {
                m_few.append(variable);
                return true;
            }
            m_set = QSet<qsizetype>(m_few.cbegin(), m_few.cend());
        }
        if (m_set.contains(variable))
            return false;
        m_set.insert(variable);
        return true;
    }

private:
    static constexpr int kFew = 16;
    QVarLengthArray<qsizetype, kFew> m_few;
    QSet<qsizetype> m_set;
};

// The naming view of one record layout for the commands that write, or for those that do not:
// each part is made from the variables' shared facts the first time a command needs it.
class LayoutNaming : public HartCommandFieldNaming
{
public:
    LayoutNaming(DdImportTables* tables, const DdImportRecordLayout* layout, bool write)
        : m_tables(tables), m_layout(layout), m_write(write)
    {
    }

protected:
    QString makeFieldLabelObject() override
    {
        if (!m_layout)
            return QString();
        // The response fields name a command that does not write, when there are any.
        const bool response = !m_write && !m_layout->responseFields.isEmpty();
        FieldLabelObject object;
        OfferedVariables offered;
        for (const qsizetype variable : response ? m_layout->responseVariables : m_layout->requestVariables) {
            if (object.isComplete())
                break;
            // A variable named again gives the same label again.
            if (!m_tables->work(DdLoadBudget::kUnitsPerProbe))
                return QString();
            if (!offered.insert(variable))
                continue;
            if (m_tables->isFiller(variable))
                continue;
            // The label is compared with each of the few taken before.
            const QString& label = m_tables->displayLabel(variable);
            if (!m_tables->work(6 * DdLoadBudget::compareUnits(label.size())))
                return QString();
            object.add(label);
        }
        return object.text();
    }

    QString makeFirstFieldLabel() override
    {
        if (!m_layout)
            return QString();
        OfferedVariables offered;
        for (const qsizetype variable : m_write ? m_layout->requestVariables : m_layout->responseVariables) {
            if (!m_tables->work(DdLoadBudget::kUnitsPerProbe))
                return QString();
            if (!offered.insert(variable))
                continue;
            const QString& label = m_tables->displayLabel(variable);
            if (!label.isEmpty())
                return label;
        }
        return QString();
    }

    QString labelName(const QString& label) override { return m_tables->labelName(label); }
    QString labelName(InferredAction action, const QString& label) override
    {
        return m_tables->labelName(action, label);
    }
    bool spend(qint64 units) override { return m_tables->work(units); }

    SemanticTextPart makeFieldNamesPart() override
    {
        if (!m_layout)
            return SemanticTextPart();
        // Names joined by ", " read as names joined by blanks.
        const auto partOf = [this](const QList<qsizetype>& variables) {
            SemanticTextPart part;
            for (const qsizetype variable : variables) {
                const SemanticTextPart& name = m_tables->namePart(variable);
                if (!m_tables->work(kPartJoinUnits))
                    return SemanticTextPart();
                part = joinedSemanticTextParts(part, name);
            }
            return part;
        };
        return joinedSemanticTextParts(partOf(m_layout->requestVariables), partOf(m_layout->responseVariables));
    }

private:
    DdImportTables* m_tables;
    const DdImportRecordLayout* m_layout;
    bool m_write;
};

} // namespace

int DdImportRevisionKeys::number(const QString& revision)
{
    // Records of one file share their revision text, so the last one usually answers.
    if (m_hasLast && revision.constData() == m_lastText.constData() && revision.size() == m_lastText.size())
        return m_lastNumber;
    auto found = m_numberOfText.constFind(revision);
    if (found == m_numberOfText.constEnd()) {
        const QString key = normalizedRevisionKey(revision);
        auto known = m_numberOfKey.constFind(key);
        if (known == m_numberOfKey.constEnd()) {
            known = m_numberOfKey.insert(key, int(m_keys.size()));
            m_keys.append(key);
        }
        found = m_numberOfText.insert(revision, known.value());
    }
    m_hasLast = true;
    m_lastText = revision;
    m_lastNumber = found.value();
    return m_lastNumber;
}


DdImportTables::DdImportTables(const DdCatalog& catalog, const QList<DdObject>& commands, DdLoadBudget* meter)
    : m_meter(meter), m_noFields(new LayoutNaming(this, nullptr, false))
{
    m_objects = catalog.objects();
    // The tables by key: an entry and a probe for every object, shape and record.
    const qint64 entries = m_objects.size() + catalog.shapes().size() + catalog.commandTemplates().size();
    if (!charge(DdLoadBudget::hashBytes<DdImportKey, qsizetype>(entries) + DdLoadBudget::listBytes<qsizetype>(entries),
                DdLoadBudget::Kind::Objects)
        || !probe(entries))
        return;
    m_prototypeOfObject = QList<qsizetype>(m_objects.size(), -1);
    m_objectsByKey.reserve(m_objects.size());
    for (qsizetype i = 0; i < m_objects.size(); ++i) {
        const DdObject& object = m_objects.at(i);
        m_objectsByKey.insert(m_keys.objectKey(object.revision, object.id), i);
    }

    m_shapes = catalog.shapes();
    m_shapesByKey.reserve(m_shapes.size());
    for (qsizetype i = 0; i < m_shapes.size(); ++i) {
        const DdShape& shape = m_shapes.at(i);
        const DdImportKey key = m_keys.objectKey(shape.revision, uint(shape.id));
        if (!m_shapesByKey.contains(key))
            m_shapesByKey.insert(key, i);
    }

    m_templates = catalog.commandTemplates();
    m_templatesByKey.reserve(m_templates.size());
    for (qsizetype i = 0; i < m_templates.size(); ++i) {
        const DdCommandTemplate& record = m_templates.at(i);
        const DdImportKey key = m_keys.objectKey(record.revision, record.id);
        if (!m_templatesByKey.contains(key))
            m_templatesByKey.insert(key, i);
    }
    m_layoutOfRecord.assign(size_t(m_templates.size()), -1);

    for (const DdObject& command : commands) {
        const int number = ddImportCommandNumber(command);
        if (number < 0)
            continue;
        const DdImportKey key = m_keys.commandKey(command.revision, number);
        if (!m_operationByCommandKey.contains(key))
            m_operationByCommandKey.insert(key, command.details->operation.toLower());
    }

    readMethods(catalog);
}

DdImportTables::~DdImportTables() = default;

bool DdImportTables::charge(qint64 bytes, DdLoadBudget::Kind kind)
{
    return !m_meter || m_meter->keep(bytes, kind);
}

bool DdImportTables::probe(qint64 probes)
{
    return !m_meter || m_meter->work(probes * DdLoadBudget::kUnitsPerProbe, DdLoadBudget::Kind::Probes);
}

bool DdImportTables::work(qint64 units)
{
    return !m_meter || m_meter->work(units, DdLoadBudget::Kind::Searches);
}

// What the METHODs say about the commands they send: their texts, and the semantics of their
// action commands. Only the numbers that some command object carries are kept. Each METHOD's
// text is made, numbered and read once, however many commands it sends; each command number
// keeps a text once and reads it in a time that does not depend on the text's length.
void DdImportTables::readMethods(const DdCatalog& catalog)
{
    const QList<DdMethod> methods = catalog.methods();
    QHash<QString, int> textNumbers;
    for (const DdMethod& method : methods) {
        int textNumber = -1;
        CurvePointMethodText curveText;
        QList<int> actionNumbers;
        QSet<int> actionSeen;
        if (!probe(method.commandNumbers.size()))
            return;
        for (const int number : method.commandNumbers) {
            const DdImportKey key = m_keys.commandKey(method.revision, number);
            const auto operation = m_operationByCommandKey.constFind(key);
            if (operation == m_operationByCommandKey.constEnd())
                continue;
            if (textNumber < 0) {
                // The text a METHOD gives the commands it sends: its name, its English label, the
                // menus that list it. Reading it takes a few passes over its characters.
                QString text;
                if (!ddMethodContextText(method, method.labelEn, m_meter, &text)
                    || (m_meter
                        && !m_meter->work(kMethodTextPasses * text.size() * DdLoadBudget::kUnitsPerCharacter,
                                          DdLoadBudget::Kind::Searches)))
                    return;
                auto known = textNumbers.constFind(text);
                if (known == textNumbers.constEnd()) {
                    if (!charge(qint64(sizeof(QString)) + qint64(sizeof(int)) + 2 * text.size(),
                                DdLoadBudget::Kind::Texts))
                        return;
                    known = textNumbers.insert(text, int(textNumbers.size()));
                }
                textNumber = known.value();
                curveText = curvePointMethodText(text);
            }
            DdImportMethodFacts& facts = m_methodFacts[key];
            if (!facts.texts.contains(textNumber)) {
                facts.texts.insert(textNumber);
                facts.curvePoints.append(curveText);
            }
            if (operation.value() == QLatin1String("action") && !actionSeen.contains(number)) {
                actionSeen.insert(number);
                actionNumbers.append(number);
            }
        }

        // Only a METHOD of exactly two action commands tells them apart; otherwise all share
        // the semantic of the first.
        const int count = int(actionNumbers.size());
        MethodCommandSemantic semantics[2];
        for (int i = 0; i < qMin(count, count == 2 ? 2 : 1); ++i)
            semantics[i] = inferMethodCommandSemantic(method, i, count);
        for (int i = 0; i < count; ++i) {
            const MethodCommandSemantic& semantic = semantics[count == 2 ? i : 0];
            if (semantic.name.isEmpty())
                continue;
            DdImportMethodFacts& facts = m_methodFacts[m_keys.commandKey(method.revision, actionNumbers.at(i))];
            if (facts.semantic.name.isEmpty())
                facts.semantic = semantic;
        }
    }
}

const DdImportMethodFacts* DdImportTables::methodFacts(const DdImportKey& commandKey) const
{
    const auto found = m_methodFacts.constFind(commandKey);
    return found == m_methodFacts.constEnd() ? nullptr : &found.value();
}

DdImportFieldPrototype& DdImportTables::prototype(qsizetype variable, const DdImportKey& key)
{
    qsizetype& position = m_prototypeOfObject[variable];
    if (position >= 0)
        return m_prototypes[size_t(position)];

    position = qsizetype(m_prototypes.size());
    DdImportFieldPrototype& made = m_prototypes.emplace_back();
    HartCommandField& field = made.field;
    const DdObject& object = m_objects.at(variable);
    const DdObjectDetails& details = *object.details;
    field.variableId = object.id;
    field.name = object.name;
    field.label = details.labelZh;
    field.englishLabel = details.labelEn;
    field.type = details.typeName;
    field.byteSize = details.size;
    field.hasMinimum = details.hasMinValue;
    field.hasMaximum = details.hasMaxValue;
    field.hasDefaultValue = details.hasDefaultValue;
    field.minimumValue = details.minValue;
    field.maximumValue = details.maxValue;
    field.defaultValue = details.defaultValue;
    field.unit = details.unitText;
    field.displayFormat = details.auxText1;
    field.editFormat = details.auxText2;
    field.bitFields = details.bitFields;

    const auto shapeEntry = m_shapesByKey.constFind(key);
    const DdShape& shape = shapeEntry == m_shapesByKey.constEnd() ? emptyShape() : m_shapes.at(shapeEntry.value());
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
    const QList<DdEnumMember>& members = shape.enumMembers.isEmpty() ? details.enumMembers : shape.enumMembers;
    field.enumOptions.reserve(members.size());
    for (const DdEnumMember& member : members)
        field.enumOptions.append(HartEnumOption{member.value, member.textEn, member.textZh});
    // The prototype is kept once, its texts shared by every field made of it (and, with the
    // catalog's objects and shapes, charged there): its record and its list of options.
    charge(DdLoadBudget::listBytes<DdImportFieldPrototype>(1) + DdLoadBudget::listBytes<HartEnumOption>(field.enumOptions.size()),
           DdLoadBudget::Kind::Fields);
    return made;
}

// The items of one side of a command record as fields. Items whose variable is not found in the
// record's revision, or has no name, are left out and reported through `unresolved` (their
// positions in the list); the response code and device status are no fields of a layout.
void DdImportTables::appendItemFields(const QString& revision, const QList<uint>& itemIds,
                                      const QList<quint64>& masks, QList<HartCommandField>* fields,
                                      QList<qsizetype>* variables, QList<int>* unresolved)
{
    // The response code and device status are hardly ever fields: no room is kept for them. Each
    // item costs a probe and keeps a field's entry (its texts and lists are the prototype's) and
    // its variable's position, all charged before the room is taken: a layout past the meter's
    // limits ends before it is made.
    const qsizetype markers = std::count_if(itemIds.cbegin(), itemIds.cend(), isReplyMarkerItem);
    const qsizetype kept = itemIds.size() - markers;
    if (!probe(itemIds.size())
        || !charge(DdLoadBudget::listBytes<HartCommandField>(kept) + DdLoadBudget::listBytes<qsizetype>(kept),
                   DdLoadBudget::Kind::Fields))
        return;
    fields->reserve(kept);
    variables->reserve(kept);
    for (int i = 0; i < itemIds.size(); ++i) {
        const uint id = itemIds.at(i);
        const DdImportKey key = m_keys.objectKey(revision, id);
        const auto found = m_objectsByKey.constFind(key);
        if (found == m_objectsByKey.constEnd() || m_objects.at(found.value()).name.isEmpty()) {
            if (!isReplyMarkerItem(id))
                unresolved->append(i);
            continue;
        }
        if (isResponseStatusVariable(m_objects.at(found.value()).name))
            continue;

        fields->append(prototype(found.value(), key).field);
        HartCommandField& field = fields->last();
        field.bitMask = i < masks.size() ? masks.at(i) : 0;
        field.bitShift = bitMaskShift(field.bitMask);
        variables->append(found.value());
    }
}

DdImportRecordLayout* DdImportTables::layout(const DdObject& command)
{
    const auto found = m_templatesByKey.constFind(m_keys.objectKey(command.revision, command.id));
    if (found == m_templatesByKey.constEnd())
        return nullptr;
    qint32& position = m_layoutOfRecord[size_t(found.value())];
    if (position >= 0)
        return m_layouts[size_t(position)].get();

    // A record of the items and masks of one met before in its revision takes that one's layout,
    // as long as it names the first unresolved request item alike.
    const DdCommandTemplate& record = m_templates.at(found.value());
    const RecordItems items{m_keys.number(record.revision), &record};
    const auto same = m_layoutOfItems.constFind(items);
    if (same != m_layoutOfItems.constEnd()) {
        DdImportRecordLayout* shared = m_layouts[size_t(same.value())].get();
        if (shared->unresolvedRequestIndex < 0
            || unresolvedItemText(record, shared->unresolvedRequestIndex) == shared->unresolvedRequestItem) {
            position = same.value();
            return shared;
        }
    }
    position = qint32(m_layouts.size());
    m_layouts.push_back(makeLayout(record));
    if (same == m_layoutOfItems.constEnd())
        m_layoutOfItems.insert(items, position);
    return m_layouts.back().get();
}

std::unique_ptr<DdImportRecordLayout> DdImportTables::makeLayout(const DdCommandTemplate& record)
{
    auto layout = std::make_unique<DdImportRecordLayout>();
    // The record's revision has the command's revision key.
    QList<int> unresolvedRequestItems;
    QList<int> unresolvedReplyItems;
    appendItemFields(record.revision, record.requestItemIds, record.requestItemMasks, &layout->requestFields,
                     &layout->requestVariables, &unresolvedRequestItems);
    appendItemFields(record.revision, record.replyItemIds, record.replyItemMasks, &layout->responseFields,
                     &layout->responseVariables, &unresolvedReplyItems);
    applyPackedWireLayout(&layout->requestFields);
    applyPackedWireLayout(&layout->responseFields);

    // A request item that the import could not resolve is named by the record's text of it,
    // else by its identifier.
    if (!unresolvedRequestItems.isEmpty()) {
        layout->unresolvedRequestIndex = unresolvedRequestItems.first();
        layout->unresolvedRequestItem = unresolvedItemText(record, layout->unresolvedRequestIndex);
    }

    // The request size in bytes, counted up to the first field without a size.
    for (const HartCommandField& field : std::as_const(layout->requestFields)) {
        if (field.byteSize <= 0) {
            layout->requestSized = false;
            break;
        }
        if (field.byteOffset >= 0)
            layout->requestSize = qMax(layout->requestSize, qint64(field.byteOffset) + field.byteSize);
        else
            layout->requestSize += field.byteSize;
    }
    return layout;
}

HartCommandFieldNaming& DdImportTables::naming(DdImportRecordLayout* layout, bool write)
{
    if (!layout)
        return *m_noFields;
    std::unique_ptr<HartCommandFieldNaming>& naming = layout->naming[write ? 1 : 0];
    if (!naming)
        naming.reset(new LayoutNaming(this, layout, write));
    return *naming;
}

const DdImportRecordLayout::CurvePoints& DdImportTables::curvePoints(DdImportRecordLayout& layout, bool write)
{
    std::unique_ptr<DdImportRecordLayout::CurvePoints>& curve = layout.curvePoints[write ? 1 : 0];
    if (!curve) {
        curve.reset(new DdImportRecordLayout::CurvePoints);
        charge(DdLoadBudget::listBytes<HartCommandField>(layout.requestFields.size() + layout.responseFields.size()),
               DdLoadBudget::Kind::Fields);
        curve->semantic =
            curvePointSemantic(write, layout.requestFields.isEmpty() ? layout.responseFields : layout.requestFields);
        curve->requestFields = layout.requestFields;
        curve->responseFields = layout.responseFields;
        applyCurvePointLabels(&curve->requestFields, curve->semantic);
        applyCurvePointLabels(&curve->responseFields, curve->semantic);
    }
    return *curve;
}

const QByteArray& DdImportTables::defaultPayload(DdImportRecordLayout& layout)
{
    if (!layout.defaultPayload) {
        QList<QString> texts;
        texts.reserve(layout.requestFields.size());
        for (const HartCommandField& field : std::as_const(layout.requestFields))
            texts.append(defaultFieldInputText(field));
        QString error;
        layout.defaultPayload = encodeHartRequestPayload(layout.requestFields, texts, &error);
        if (!error.isEmpty())
            layout.defaultPayload = QByteArray(int(layout.requestSize), '\0');
    }
    return *layout.defaultPayload;
}

const QString& DdImportTables::requestHint(DdImportRecordLayout& layout, const QString& requestItemsText)
{
    // The command objects of one record usually share their request item names: the last hint
    // serves them all.
    const bool same = layout.hintMade && requestItemsText.size() == layout.hintItemsText.size()
                      && (requestItemsText.constData() == layout.hintItemsText.constData()
                          || requestItemsText == layout.hintItemsText);
    if (!same) {
        layout.hintMade = true;
        layout.hintItemsText = requestItemsText;
        layout.hint = QStringLiteral("请求结构共 %1 字节，已按字段默认值预填：%2")
                          .arg(QString::number(layout.requestSize), requestItemsText);
    }
    return layout.hint;
}

// A label's name is made of it trimmed, and for an action set into the verb phrase: a pass or two
// over it, charged when the name is first made.
QString DdImportTables::labelName(const QString& label)
{
    const LabelKey key{label.constData(), label.size(), -1};
    auto found = m_labelNames.constFind(key);
    if (found == m_labelNames.constEnd()) {
        if (!work(DdLoadBudget::kUnitsPerProbe + 2 * label.size() * DdLoadBudget::kUnitsPerCharacter))
            return QString();
        found = m_labelNames.insert(key, {label, m_noFields->HartCommandFieldNaming::labelName(label)});
    }
    return found.value().second;
}

QString DdImportTables::labelName(InferredAction action, const QString& label)
{
    const LabelKey key{label.constData(), label.size(), int(action)};
    auto found = m_labelNames.constFind(key);
    if (found == m_labelNames.constEnd()) {
        if (!work(DdLoadBudget::kUnitsPerProbe + 2 * label.size() * DdLoadBudget::kUnitsPerCharacter))
            return QString();
        found = m_labelNames.insert(key, {label, m_noFields->HartCommandFieldNaming::labelName(action, label)});
    }
    return found.value().second;
}

const QString& DdImportTables::displayLabel(qsizetype variable)
{
    DdImportFieldPrototype& made = m_prototypes[size_t(m_prototypeOfObject.at(variable))];
    if (!made.displayLabel) {
        // A label of its own is taken as it is; else the label is made of the name and the
        // English label.
        const HartCommandField& field = made.field;
        const qint64 characters = field.label.isEmpty() ? field.name.size() + field.englishLabel.size() : 0;
        if (!work(DdLoadBudget::kUnitsPerProbe + kDisplayLabelUnitsPerCharacter * characters)) {
            static const QString none;
            return none;
        }
        made.displayLabel = fieldDisplayLabel(field);
    }
    return *made.displayLabel;
}

bool DdImportTables::isFiller(qsizetype variable)
{
    DdImportFieldPrototype& made = m_prototypes[size_t(m_prototypeOfObject.at(variable))];
    if (!made.filler) {
        if (!work(DdLoadBudget::kUnitsPerProbe + kFillerUnitsPerCharacter * made.field.name.size()))
            return true;
        made.filler = FieldLabelObject::isFillerName(made.field.name);
    }
    return *made.filler;
}

const SemanticTextPart& DdImportTables::namePart(qsizetype variable)
{
    DdImportFieldPrototype& made = m_prototypes[size_t(m_prototypeOfObject.at(variable))];
    if (!made.namePart) {
        static const SemanticTextPart none;
        if (!work(semanticTextUnits(made.field.name)))
            return none;
        const QString normalized = normalizedSemanticText(made.field.name);
        if (!work(semanticTokenUnits(normalized)))
            return none;
        made.namePart = normalizedSemanticTextPart(normalized);
    }
    return *made.namePart;
}
