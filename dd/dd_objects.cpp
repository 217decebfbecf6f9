// The unified object list: one DdObject per distinct symbol, joined from shapes, implementation
// rows, command templates, labels, dictionary texts and the bit fields that METHODs test.
//
// What many objects derive from one record is made once and shared: the bit fields of a variable
// (merged over its METHODs at the cost of what each METHOD gives, with at most 64 fields, 1 024
// codes a field and joined texts of a few KB), that list cut to a variable's bits, and the joined
// item texts of a command template. What is kept is counted on the load budget once.

#include "dd_catalog.h"
#include "dd_dictionary_runs.h"
#include "dd_method_sources.h"
#include "dd_object_list.h"
#include "dd_revision_keys.h"
#include "dd_seeded_hash.h"
#include "dd_shared_tables.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using namespace dd_internal;

namespace {

const QChar kUnitSeparator(0x1F);

// The block of details made for one object: the record and the allocator's record of it.
constexpr qint64 kOwnDetailsBytes = qint64(sizeof(DdObjectDetails)) + DdLoadBudget::kBlockBytes;

// What a bit field keeps: its record, its texts, its codes and its labelled codes (a map node each).
qint64 bitFieldBytes(const DdMethodBitField& field)
{
    qint64 bytes = DdLoadBudget::listBytes<DdMethodBitField>(1)
        + DdLoadBudget::textBytes({field.name, field.methodName, field.expression})
        + DdLoadBudget::listBytes<quint64>(field.values.size());
    for (const QString& label : field.valueLabels)
        bytes += DdLoadBudget::kBlockBytes + qint64(sizeof(quint64) + sizeof(QString)) + DdLoadBudget::textBytes(label);
    return bytes;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// A variable of one revision scope: the scope key and the id, which revisionIdKey joins.
using VariableKey = DdSeededPair<QString, uint>;
// What merges the bit fields of METHODs: the variable, the mask and the local name.
using BitFieldMergeKey = DdSeededPair<VariableKey, DdSeededPair<quint64, QString>>;

// A bit field merged over the METHODs that test the same variable, mask and local name. Each
// merge costs what the merged field holds: its codes are looked up in a set of the codes seen
// (they are sorted once at the end), and its METHOD name and expression in sets of those joined
// so far before the joined text is searched, which is done only while that text is short.
class MergedBitField
{
public:
    // The first field of its merge key, at `position` of the variable's list.
    MergedBitField(const DdMethodBitField& field, const VariableKey& variableKey, qsizetype position)
        : m_variableKey(variableKey), m_position(position)
    {
        m_methodNames.insert(field.methodName);
        m_expressions.insert(field.expression);
    }

    const VariableKey& variableKey() const { return m_variableKey; }
    qsizetype position() const { return m_position; }

    void merge(DdMethodBitField* entry, const DdMethodBitField& field)
    {
        if (m_values.isEmpty())
            m_values = QSet<quint64>(entry->values.cbegin(), entry->values.cend());
        for (const quint64 value : field.values) {
            if (!m_values.contains(value)) {
                m_values.insert(value);
                entry->values.append(value);
                m_sorted = false;
            }
        }
        for (auto it = field.valueLabels.cbegin(); it != field.valueLabels.cend(); ++it) {
            if (entry->valueLabels.value(it.key()).isEmpty())
                entry->valueLabels.insert(it.key(), it.value());
        }
        join(&entry->methodName, &m_methodNames, &m_methodNamesCut, field.methodName, QStringLiteral(", "));
        join(&entry->expression, &m_expressions, &m_expressionsCut, field.expression, QStringLiteral(" | "));
    }

    // The codes ascending; past the bound the lowest ones, the others counted, and the labels of
    // the codes kept only.
    void finish(DdMethodBitField* entry) const
    {
        if (!m_sorted)
            std::sort(entry->values.begin(), entry->values.end());
        bool labelsBounded = entry->valueLabels.size() <= kDdBitFieldValuesPerField;
        if (entry->values.size() > kDdBitFieldValuesPerField) {
            entry->omittedValues = int(entry->values.size() - kDdBitFieldValuesPerField);
            entry->values.resize(kDdBitFieldValuesPerField);
            labelsBounded = false;
        }
        if (!labelsBounded) {
            const QSet<quint64> kept(entry->values.cbegin(), entry->values.cend());
            for (auto it = entry->valueLabels.begin(); it != entry->valueLabels.end();) {
                if (kept.contains(it.key()))
                    ++it;
                else
                    it = entry->valueLabels.erase(it);
            }
        }
    }

private:
    // Appends the separator and the text unless the joined text holds it already.
    static void join(QString* joined, QSet<QString>* texts, bool* cut, const QString& text, const QString& separator)
    {
        if (*cut || texts->contains(text))
            return;
        if (joined->size() <= kDdBitFieldJoinedTextLimit && joined->contains(text))
            return;
        if (joined->size() + separator.size() + text.size() > kDdBitFieldJoinedTextLimit) {
            *joined += separator + QStringLiteral("\u2026");
            *cut = true;
            return;
        }
        texts->insert(text);
        *joined += separator + text;
    }

    VariableKey m_variableKey;
    qsizetype m_position = 0;
    QSet<quint64> m_values;
    QSet<QString> m_methodNames;
    QSet<QString> m_expressions;
    bool m_sorted = true;
    bool m_methodNamesCut = false;
    bool m_expressionsCut = false;
};

// What the details of an object start from besides its symbol's texts: its shape and the storage
// of its bit-field list (null when it has none), the same for all objects that name one item.
struct SharedDetailsKey
{
    QString extra;
    QString annotation;
    const DdShape* shape = nullptr;
    const DdMethodBitField* bitFields = nullptr;

    bool operator==(const SharedDetailsKey& other) const
    {
        return shape == other.shape && bitFields == other.bitFields && extra == other.extra
               && annotation == other.annotation;
    }
};

size_t qHash(const SharedDetailsKey& key, size_t seed = 0)
{
    return ddSeededHash(seed, key.extra, key.annotation, key.shape, key.bitFields);
}

// The shared details by their key: the first key of each shape in a slot of the shape's position
// (most shapes have only one), the others in a table.
class SharedDetails
{
public:
    explicit SharedDetails(const QList<DdShape>& shapes)
        : m_shapes(shapes.constData()), m_firstOfShape(size_t(shapes.size()))
    {
    }

    // The details of the key; null when there are none.
    const DdObjectDetailsPart* find(const SharedDetailsKey& key) const
    {
        if (key.shape) {
            const Slot& slot = m_firstOfShape[size_t(key.shape - m_shapes)];
            if (!slot.used)
                return nullptr;
            if (slot.key == key)
                return &slot.details;
        }
        const auto known = m_others.constFind(key);
        return known != m_others.cend() ? &known.value() : nullptr;
    }

    // Details for a key that has none yet.
    void insert(const SharedDetailsKey& key, const DdObjectDetailsPart& details)
    {
        if (key.shape) {
            Slot& slot = m_firstOfShape[size_t(key.shape - m_shapes)];
            if (!slot.used) {
                slot = {true, key, details};
                return;
            }
        }
        m_others.insert(key, details);
    }

private:
    struct Slot
    {
        bool used = false;
        SharedDetailsKey key;
        DdObjectDetailsPart details;
    };
    const DdShape* m_shapes = nullptr;
    std::vector<Slot> m_firstOfShape;
    QHash<SharedDetailsKey, DdObjectDetailsPart> m_others;
};

// The texts joined by ", " up to the characters of a bit field's joined texts: past them no further
// text is joined, and ", …" says so. The item texts of real command records join far below that.
QString joinedWithin(const QStringList& texts)
{
    static const QString separator = QStringLiteral(", ");
    QString joined;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& text = texts.at(i);
        const qsizetype added = (i > 0 ? separator.size() : 0) + text.size();
        if (joined.size() + added > kDdBitFieldJoinedTextLimit) {
            if (i > 0)
                joined += separator;
            joined += QChar(0x2026);
            break;
        }
        if (i > 0)
            joined += separator;
        joined += text;
    }
    return joined;
}

// The number of distinct bit fields a variable of `size` bytes keeps: its bits, or 64 when its
// size is unknown or larger.
int bitFieldsOfSize(int size)
{
    return size >= 1 && size <= 8 ? size * 8 : kDdBitFieldsPerVariable;
}

int sizeOfSymbolType(const QString& extra)
{
    const QStringView trimmed = QStringView(extra).trimmed();
    // Only words of these lengths have a size; lower-casing keeps an ASCII word's length.
    if (isAscii(trimmed) && trimmed.size() != 4 && trimmed.size() != 5 && trimmed.size() != 6
        && trimmed.size() != 10 && trimmed.size() != 12 && trimmed.size() != 14)
        return 0;
    if (isAscii(trimmed)) {
        // Lower-casing ASCII is comparing without case.
        const auto is = [trimmed](const char* word) {
            return trimmed.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if (is("float") || is("floating_point"))
            return 4;
        if (is("double") || is("double_float"))
            return 8;
        if (is("date"))
            return 3;
        if (is("time") || is("time_value"))
            return 4;
        return 0;
    }
    const QString word = trimmed.toString().toLower();
    if (word == QLatin1String("float") || word == QLatin1String("floating_point"))
        return 4;
    if (word == QLatin1String("double") || word == QLatin1String("double_float"))
        return 8;
    if (word == QLatin1String("date"))
        return 3;
    if (word == QLatin1String("time") || word == QLatin1String("time_value"))
        return 4;
    return 0;
}

// "Device %1 / DD %2" of a shape's revisions: shapes mostly come in runs of one revision, whose
// objects then share one text.
class ShapeTypeSource
{
public:
    const QString& of(const DdShape& shape)
    {
        if (!m_known || shape.deviceRevision != m_deviceRevision || shape.ddRevision != m_ddRevision) {
            m_deviceRevision = shape.deviceRevision;
            m_ddRevision = shape.ddRevision;
            m_text = QStringLiteral("Device %1 / DD %2").arg(shape.deviceRevision, shape.ddRevision);
            m_known = true;
        }
        return m_text;
    }

private:
    bool m_known = false;
    QString m_deviceRevision;
    QString m_ddRevision;
    QString m_text;
};

void copyShape(const DdShape& shape, const QString& typeSource, DdObject* object)
{
    object->details->typeName = shape.typeName;
    object->details->size = shape.size;
    object->details->typeSource = typeSource;
    object->details->enumMembers = shape.enumMembers;
    object->details->attributes = shape.attributes;
    object->details->hasMinValue = shape.hasMinValue;
    object->details->hasMaxValue = shape.hasMaxValue;
    object->details->hasDefaultValue = shape.hasDefaultValue;
    object->details->minValue = shape.minValue;
    object->details->maxValue = shape.maxValue;
    object->details->defaultValue = shape.defaultValue;
    object->details->auxText1 = shape.auxText1;
    object->details->auxText2 = shape.auxText2;
    object->details->auxText3 = shape.auxText3;
    object->details->auxText4 = shape.auxText4;
    object->details->unitCode = shape.unitCode;
    object->details->unitName = shape.unitName;
    object->details->unitText = shape.unitText;
}

// Equal numbers to the bit: a minus zero or a NaN payload stays what it was.
bool sameNumber(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <typename T, typename Same>
bool sameList(const QList<T>& a, const QList<T>& b, Same same)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), same);
}

bool sameEnumMember(const DdEnumMember& a, const DdEnumMember& b)
{
    return a.value == b.value && a.name == b.name && a.textEn == b.textEn && a.textZh == b.textZh;
}

bool sameAttribute(const DdVariableAttribute& a, const DdVariableAttribute& b)
{
    return a.tag == b.tag && a.name == b.name && a.text == b.text;
}

bool sameBitField(const DdMethodBitField& a, const DdMethodBitField& b)
{
    return a.variableId == b.variableId && a.mask == b.mask && a.shift == b.shift
           && a.omittedValues == b.omittedValues && a.name == b.name && a.values == b.values
           && a.valueLabels == b.valueLabels && a.methodName == b.methodName && a.expression == b.expression;
}

// Whether two shapes give an object the same details (copyShape), both of the same type source.
bool sameShapeDetails(const DdShape& a, const DdShape& b)
{
    return a.size == b.size && a.unitCode == b.unitCode && a.hasMinValue == b.hasMinValue
           && a.hasMaxValue == b.hasMaxValue && a.hasDefaultValue == b.hasDefaultValue
           && sameNumber(a.minValue, b.minValue) && sameNumber(a.maxValue, b.maxValue)
           && sameNumber(a.defaultValue, b.defaultValue) && a.typeName == b.typeName
           && a.deviceRevision == b.deviceRevision && a.ddRevision == b.ddRevision && a.auxText1 == b.auxText1
           && a.auxText2 == b.auxText2 && a.auxText3 == b.auxText3 && a.auxText4 == b.auxText4
           && a.unitName == b.unitName && a.unitText == b.unitText
           && sameList(a.enumMembers, b.enumMembers, sameEnumMember)
           && sameList(a.attributes, b.attributes, sameAttribute);
}

// Whether two objects' details hold the same values, every field of DdObjectDetails compared.
bool sameDetails(const DdObjectDetails& a, const DdObjectDetails& b)
{
    return a.size == b.size && a.implementationColumn6 == b.implementationColumn6
           && a.nameCommandNumber == b.nameCommandNumber && a.templateCommandNumber == b.templateCommandNumber
           && a.unitCode == b.unitCode && a.hasMinValue == b.hasMinValue && a.hasMaxValue == b.hasMaxValue
           && a.hasDefaultValue == b.hasDefaultValue && a.bitFieldsTruncated == b.bitFieldsTruncated
           && sameNumber(a.minValue, b.minValue) && sameNumber(a.maxValue, b.maxValue)
           && sameNumber(a.defaultValue, b.defaultValue) && a.labelEn == b.labelEn && a.labelZh == b.labelZh
           && a.typeName == b.typeName && a.extra == b.extra && a.annotation == b.annotation
           && a.typeSource == b.typeSource && a.implementationText == b.implementationText
           && a.implementationColumns == b.implementationColumns && a.operation == b.operation
           && a.templateFileName == b.templateFileName && a.requestItemsText == b.requestItemsText
           && a.replyItemsText == b.replyItemsText && a.templateStatus == b.templateStatus
           && a.auxText1 == b.auxText1 && a.auxText2 == b.auxText2 && a.auxText3 == b.auxText3
           && a.auxText4 == b.auxText4 && a.unitName == b.unitName && a.unitText == b.unitText
           && sameList(a.enumMembers, b.enumMembers, sameEnumMember)
           && sameList(a.attributes, b.attributes, sameAttribute)
           && sameList(a.bitFields, b.bitFields, sameBitField);
}

// 2 to 16 texts between a label and the next label: the distance is 3, 5, 9 or 17.
bool isEnumerationGap(int distance)
{
    return distance == 3 || distance == 5 || distance == 9 || distance == 17;
}

}  // namespace

namespace dd_internal {

int inferHartCommand(const QString& name, QString* operation)
{
    // The pattern needs one of its three words, as written: most names hold none.
    const auto holdsAt = [&name](qsizetype i, QLatin1String word) {
        return QStringView(name).mid(i, word.size()) == word;
    };
    bool candidate = false;
    for (qsizetype i = 0; i < name.size() && !candidate; ++i) {
        const char16_t c = name.at(i).unicode();
        candidate = (c == u'r' && holdsAt(i, QLatin1String("read"))) || (c == u'w' && holdsAt(i, QLatin1String("write")))
                    || (c == u'c' && holdsAt(i, QLatin1String("command")));
    }
    if (!candidate)
        return -1;
    static const QRegularExpression pattern(
        QStringLiteral("(?:^|_)(read|write|command)([0-9A-Fa-f]{2,4})(?:_|$)"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return -1;
    const QString word = match.captured(1).toLower();
    if (operation) {
        if (word == QLatin1String("read"))
            *operation = QStringLiteral("read");
        else if (word == QLatin1String("write"))
            *operation = QStringLiteral("write");
        else
            *operation = QStringLiteral("action");
    }
    bool ok = false;
    const int number = match.captured(2).toInt(&ok, 16);
    return ok ? number : -1;
}

}  // namespace dd_internal

void DdCatalog::buildObjects()
{
    // The readers' dictionary index serves here last.
    const auto forgetDictionaryIndex = qScopeGuard([this] { m_dictionaryIndex.reset(); });
    // 1. Bit fields of the METHODs, merged per variable, mask and local name.
    QHash<VariableKey, QList<DdMethodBitField>> bitFieldsByVariable;
    QHash<BitFieldMergeKey, int> bitFieldPositions;  // the entry's position in `merged`
    std::vector<MergedBitField> merged;
    MethodTextCache methodTexts;
    methodTexts.meter = &m_loadBudget;
    for (const DdMethod& method : std::as_const(m_methods)) {
        if (m_loadBudget.exceeded())
            return;
        const QList<DdMethodBitField> fields = extractMethodBitFields(method, m_dictionaryStrings, &methodTexts);
        const QString scope = fields.isEmpty() ? QString() : ddRevisionScopeKey(method.revision);
        for (const DdMethodBitField& field : fields) {
            const VariableKey variableKey{scope, field.variableId};
            const BitFieldMergeKey mergeKey{variableKey, {field.mask, field.name}};
            QList<DdMethodBitField>& list = bitFieldsByVariable[variableKey];
            const auto known = bitFieldPositions.constFind(mergeKey);
            if (known == bitFieldPositions.cend()) {
                // One more than any variable holds shows that there were too many; the rest go.
                if (list.size() > kDdBitFieldsPerVariable)
                    continue;
                bitFieldPositions.insert(mergeKey, int(merged.size()));
                merged.emplace_back(field, variableKey, list.size());
                list.append(field);
            } else {
                MergedBitField& entry = merged[size_t(*known)];
                entry.merge(&list[entry.position()], field);
            }
        }
    }
    for (const MergedBitField& entry : merged)
        entry.finish(&bitFieldsByVariable[entry.variableKey()][entry.position()]);
    merged.clear();
    bitFieldPositions.clear();
    // The fields of a variable are kept once, whatever number of objects share them.
    for (const QList<DdMethodBitField>& fields : std::as_const(bitFieldsByVariable)) {
        qint64 kept = DdLoadBudget::hashBytes<VariableKey, QList<DdMethodBitField>>(1);
        for (const DdMethodBitField& field : fields)
            kept += bitFieldBytes(field);
        if (!m_loadBudget.keep(kept, DdLoadBudget::Kind::Values))
            return;
    }

    // 2. Index tables, by revision name key and revision id key: keys that view the records' names
    //    and the scope keys of their revisions, each scope key made and numbered once per revision
    //    text. A scope key, U+001F and a decimal id make one text exactly when the scope and the id
    //    are equal, so the id keys are the scope's number and the id.
    // Consecutive records mostly share one revision text: the last one is remembered by its data.
    struct Scope
    {
        QString key;
        int number = 0;
    };
    QHash<QString, Scope> scopes;
    QHash<QString, int> scopeNumbers;
    const QChar* lastRevision = nullptr;
    qsizetype lastRevisionSize = -1;
    Scope lastScope;  // a copy: the table moves its entries as it grows
    const auto scopeOf = [&](const QString& revision) -> const Scope& {
        if (revision.constData() == lastRevision && revision.size() == lastRevisionSize)
            return lastScope;
        auto known = scopes.find(revision);
        if (known == scopes.end()) {
            Scope scope;
            scope.key = ddRevisionScopeKey(revision);
            scope.number = scopeNumbers.value(scope.key, int(scopeNumbers.size()));
            scopeNumbers.insert(scope.key, scope.number);
            known = scopes.insert(revision, scope);
        }
        lastRevision = revision.constData();
        lastRevisionSize = revision.size();
        lastScope = known.value();
        return lastScope;
    };
    const auto nameKey = [&](const QString& revision, const QString& name) {
        return DdJoinedKey(kUnitSeparator, {scopeOf(revision).key, name});
    };
    using IdKey = std::pair<int, uint>;
    const auto idKey = [&](const QString& revision, uint id) { return IdKey(scopeOf(revision).number, id); };
    // Shapes: the first of a key counts; the others: the last. The shapes are found by the hashes
    // of their keys, each key compared with the one a shape gives.
    const size_t seed = qGlobalQHashSeed();
    const auto shapeNameKey = [&](qsizetype position) {
        const DdShape& shape = m_shapes.at(position);
        return nameKey(shape.revision, shape.name);
    };
    const auto shapeIdKey = [&](qsizetype position) {
        const DdShape& shape = m_shapes.at(position);
        return idKey(shape.revision, uint(shape.id));
    };
    DdKeptRowsByKey shapeNames(m_shapes.size());
    DdKeptRowsByKey shapeIds(m_shapes.size());
    std::vector<qint32> shapeOfName;  // by the number shapeNames gives a key
    std::vector<qint32> shapeOfId;
    const auto nameOfKept = [&](const DdJoinedKey& key) {
        return [&](qsizetype kept) { return shapeNameKey(shapeOfName[size_t(kept)]) == key; };
    };
    const auto idOfKept = [&](const IdKey& key) {
        return [&](qsizetype kept) { return shapeIdKey(shapeOfId[size_t(kept)]) == key; };
    };
    for (qsizetype i = 0; i < m_shapes.size(); ++i) {
        const DdJoinedKey name = shapeNameKey(i);
        if (shapeNames.findOrAdd(qHash(name, seed), nameOfKept(name)) < 0)
            shapeOfName.push_back(qint32(i));
        const IdKey id = shapeIdKey(i);
        if (shapeIds.findOrAdd(ddSeededHash(seed, id.first, id.second), idOfKept(id)) < 0)
            shapeOfId.push_back(qint32(i));
    }
    const auto shapeByName = [&](const DdJoinedKey& key) -> const DdShape* {
        const qsizetype kept = shapeNames.find(qHash(key, seed), nameOfKept(key));
        return kept < 0 ? nullptr : &m_shapes.at(shapeOfName[size_t(kept)]);
    };
    const auto shapeById = [&](const IdKey& key) -> const DdShape* {
        const qsizetype kept = shapeIds.find(ddSeededHash(seed, key.first, key.second), idOfKept(key));
        return kept < 0 ? nullptr : &m_shapes.at(shapeOfId[size_t(kept)]);
    };
    // The tables by name that only answer when the id does not are made when first asked.
    const auto madeWhenAsked = [&](auto& byName, const auto& records, const DdJoinedKey& key) {
        if (!byName) {
            byName.emplace();
            for (const auto& record : records)
                byName->insert(nameKey(record.revision, record.name), &record);
        }
        return byName->value(key, nullptr);
    };
    std::optional<QHash<DdJoinedKey, const DdImplementation*>> implementationsByName;
    QHash<IdKey, const DdImplementation*> implementationsById;
    for (const DdImplementation& row : std::as_const(m_implementations))
        implementationsById.insert(idKey(row.revision, row.column1), &row);
    std::optional<QHash<DdJoinedKey, const DdCommandTemplate*>> templatesByName;
    QHash<IdKey, const DdCommandTemplate*> templatesById;
    templatesById.reserve(m_commandTemplates.size());
    for (const DdCommandTemplate& t : std::as_const(m_commandTemplates))
        templatesById.insert(idKey(t.revision, t.id), &t);
    QHash<DdJoinedKey, const DdLabel*> labelsByName;
    for (const DdLabel& label : std::as_const(m_labels))
        labelsByName.insert(nameKey(label.revision, label.key), &label);

    // 3. Numeric revision scopes among the symbols.
    QSet<int> numericScopes;
    DdRevisionOrdinals ordinals;
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (ordinals.of(symbol.revision))
            numericScopes.insert(scopeOf(symbol.revision).number);
    }
    const bool singleScope = numericScopes.size() <= 1;

    const DdDictionaryOrdinalRuns& dictionary = dictionaryIndex();
    const QString english = QStringLiteral("en");
    const QString chinese = QStringLiteral("zh");

    const bool joins = !m_shapes.isEmpty() || !m_implementations.isEmpty() || !m_commandTemplates.isEmpty()
                       || !m_labels.isEmpty();
    const DdJoinedKey noKey(kUnitSeparator, {});

    // 4. One object per distinct symbol: the object key is "%1|%2|%3|%4" of the revision as
    //    written, the kind, the name and the id.
    m_objects.reserve(m_objects.size() + m_symbols.size());
    // Without dictionary texts no label nor enumeration comes from the dictionary.
    const bool hasDictionary = !m_dictionaryStrings.isEmpty();
    // Whether the name of each object has a label ordinal, as step 5 asks, for the objects made here.
    const qsizetype firstObject = m_objects.size();
    std::vector<bool> nameHasOrdinal;
    if (hasDictionary && singleScope)
        nameHasOrdinal.reserve(size_t(m_symbols.size()));
    // After the merge of duplicate rows two symbols can share an object key only when a bar or a
    // unit separator inside their texts joins them alike; without one the keys are not needed.
    bool keysNeeded = m_mergedSymbolsData != m_symbols.constData() || m_mergedSymbolsCount != m_symbols.size();
    for (qsizetype i = 0; i < m_symbols.size() && !keysNeeded; ++i) {
        const DdSymbol& symbol = m_symbols.at(i);
        for (const QString* text : {&symbol.revision, &symbol.kind, &symbol.name})
            keysNeeded = keysNeeded || text->contains(QLatin1Char('|')) || text->contains(kUnitSeparator);
    }
    QSet<DdJoinedKey> objectKeys;
    QHash<DdSeededPair<QString, QString>, DdObjectDetailsPart> detailsOfSymbolTexts;
    QHash<DdSeededPair<VariableKey, int>, QList<DdMethodBitField>> boundedBitFields;  // variable key and bits
    SharedDetails detailsOfShapes(m_shapes);
    // The shape whose content last gave details of their own, and those details.
    const DdShape* lastShape = nullptr;
    SharedDetailsKey lastShapeKey;
    DdObjectDetailsPart lastShapeDetails;
    // The details of the last object that has any: an object whose details came out the same
    // shares them, so that a run of objects alike holds them once.
    DdObjectDetailsPart lastDetails;
    ShapeTypeSource typeSources;
    // The item texts of a template joined once for every object that names it, and for every
    // template that shares them (records that borrow a delegate's items share its texts).
    QHash<std::pair<const QString*, qsizetype>, QString> joinedTexts;
    const auto joinedItemTexts = [&](const QStringList& texts, QString* joined) {
        if (texts.isEmpty()) {
            joined->clear();
            return true;
        }
        const std::pair<const QString*, qsizetype> key{texts.constData(), texts.size()};
        auto known = joinedTexts.constFind(key);
        if (known == joinedTexts.cend()) {
            // One text joins to itself, which the objects then share; a joined text is one of its own.
            const QString made = texts.size() == 1 ? texts.first() : joinedWithin(texts);
            if (!m_loadBudget.keep(DdLoadBudget::hashBytes<std::pair<const QString*, qsizetype>, QString>(1)
                                       + (texts.size() == 1 ? 0 : DdLoadBudget::textBytes(made)),
                                   DdLoadBudget::Kind::Items))
                return false;
            known = joinedTexts.insert(key, made);
        }
        *joined = *known;
        return true;
    };
    if (keysNeeded)
        objectKeys.reserve(m_symbols.size());
    for (const DdSymbol& symbol : std::as_const(m_symbols)) {
        if (keysNeeded) {
            const DdJoinedKey objectKey(QLatin1Char('|'), {symbol.revision, symbol.kind, symbol.name}, 3, symbol.id);
            if (objectKeys.contains(objectKey))
                continue;
            objectKeys.insert(objectKey);
        }

        // The object's record; its texts are the symbol's, its details charged below. Making it
        // takes the symbol's entries of the tables by name, id and key.
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdObject>(1), DdLoadBudget::Kind::Objects)
            || !m_loadBudget.work(DdLoadBudget::kUnitsPerIndexEntry, DdLoadBudget::Kind::Objects))
            return;
        DdObject& object = m_objects.emplaceBack();
        object.kind = symbol.kind;
        object.name = symbol.name;
        object.id = symbol.id;
        object.fileName = symbol.fileName;
        object.revision = symbol.revision;

        // Keys are made only when some table may hold them.
        const IdKey symbolIdKey = joins ? idKey(symbol.revision, symbol.id) : IdKey(-1, 0);
        const DdJoinedKey symbolNameKey = joins ? nameKey(symbol.revision, symbol.name) : noKey;

        // The objects of the same symbol texts share the details these give until one of them is
        // given more.
        if (!symbol.extra.isEmpty() || !symbol.annotation.isEmpty()) {
            const DdSeededPair<QString, QString> texts{symbol.extra, symbol.annotation};
            auto known = detailsOfSymbolTexts.constFind(texts);
            if (known == detailsOfSymbolTexts.cend()) {
                DdObjectDetailsPart details;
                details->extra = symbol.extra;
                details->annotation = symbol.annotation;
                if (!symbol.extra.isEmpty()) {
                    details->typeName = symbol.extra;
                    details->typeSource = QStringLiteral("derived from symbol type");
                    details->size = sizeOfSymbolType(symbol.extra);
                }
                known = detailsOfSymbolTexts.insert(texts, details);
            }
            object.details = *known;
        }

        // Shape: the name wins over the id, and over the symbol's type.
        const DdShape* shape = shapeByName(symbolNameKey);
        if (!shape)
            shape = shapeById(symbolIdKey);
        if (shape && shape->name.isEmpty())
            shape = nullptr;
        const QList<DdMethodBitField>* bitFields = nullptr;
        bool bitFieldsTruncated = false;
        if (!bitFieldsByVariable.isEmpty()) {
            const VariableKey variableKey{ddRevisionScopeKey(symbol.revision), symbol.id};
            const auto fields = bitFieldsByVariable.constFind(variableKey);
            if (fields != bitFieldsByVariable.cend()) {
                // No more distinct fields than the variable has bits: the first ones, the list cut
                // once for all objects of the variable and size, and the object says so.
                const int bits = bitFieldsOfSize(shape ? shape->size : std::as_const(object.details)->size);
                bitFields = &fields.value();
                if (fields->size() > bits) {
                    const DdSeededPair<VariableKey, int> key{variableKey, bits};
                    auto bounded = boundedBitFields.constFind(key);
                    if (bounded == boundedBitFields.cend()) {
                        // The first fields, which share their parts with the variable's list.
                        if (!m_loadBudget.keep(DdLoadBudget::hashBytes<DdSeededPair<VariableKey, int>, QList<DdMethodBitField>>(1)
                                                   + DdLoadBudget::listBytes<DdMethodBitField>(bits),
                                               DdLoadBudget::Kind::Values))
                            return;
                        bounded = boundedBitFields.insert(key, fields->mid(0, bits));
                    }
                    bitFields = &bounded.value();
                    bitFieldsTruncated = true;
                }
            }
        }
        // The objects of the same symbol texts, shape and bit fields (rows that name one item)
        // share the details these give until one of them is given more.
        if (shape || bitFields) {
            const SharedDetailsKey key{symbol.extra, symbol.annotation, shape,
                                       bitFields ? bitFields->constData() : nullptr};
            if (const DdObjectDetailsPart* known = detailsOfShapes.find(key)) {
                object.details = *known;
            } else if (shape && lastShape && lastShapeKey.extra == key.extra && lastShapeKey.annotation == key.annotation
                       && lastShapeKey.bitFields == key.bitFields && sameShapeDetails(*shape, *lastShape)) {
                // Shapes of one content (the variables of a table alike but for their names) give
                // the details of the last one.
                object.details = lastShapeDetails;
                detailsOfShapes.insert(key, object.details);
            } else {
                if (shape)
                    copyShape(*shape, typeSources.of(*shape), &object);
                if (bitFields) {
                    object.details->bitFields = *bitFields;
                    object.details->bitFieldsTruncated = bitFieldsTruncated;
                }
                detailsOfShapes.insert(key, object.details);
                if (shape) {
                    lastShape = shape;
                    lastShapeKey = key;
                    lastShapeDetails = object.details;
                }
            }
        }

        // Implementation row: the id wins over the name.
        const DdImplementation* row = implementationsById.value(symbolIdKey, nullptr);
        if (!row)
            row = madeWhenAsked(implementationsByName, std::as_const(m_implementations), symbolNameKey);
        if (row && !row->name.isEmpty()) {
            object.details->implementationText = row->text;
            object.details->implementationColumn6 = row->column6;
            object.details->implementationColumns = QStringLiteral("%1/%2").arg(row->column4).arg(row->column5);
        }

        QString operation;
        const int nameCommandNumber = inferHartCommand(symbol.name, &operation);
        if (nameCommandNumber != -1)
            object.details->nameCommandNumber = nameCommandNumber;
        if (!operation.isEmpty())
            object.details->operation = operation;

        // Command template: the id wins over the name.
        const DdCommandTemplate* found = templatesById.value(symbolIdKey, nullptr);
        if (!found)
            found = madeWhenAsked(templatesByName, std::as_const(m_commandTemplates), symbolNameKey);
        if (found && !found->name.isEmpty()) {
            QString requestItems;
            QString replyItems;
            if (!joinedItemTexts(found->requestItemTexts, &requestItems)
                || !joinedItemTexts(found->replyItemTexts, &replyItems))
                return;
            object.details->templateCommandNumber = found->commandNumber;
            object.details->templateFileName = found->fileName;
            object.details->operation = found->operation;
            object.details->requestItemsText = requestItems;
            object.details->replyItemsText = replyItems;
            object.details->templateStatus = found->status;
        }

        if (const DdLabel* label = labelsByName.value(symbolNameKey, nullptr)) {
            object.details->labelEn = label->texts.value(QStringLiteral("en"));
            object.details->labelZh = label->texts.value(QStringLiteral("zh"));
        }

        if (hasDictionary && singleScope) {
            const auto ordinal = variableLabelOrdinals.constFind(symbol.name);
            nameHasOrdinal.push_back(ordinal != variableLabelOrdinals.cend());
            if (ordinal != variableLabelOrdinals.cend()) {
                const QString englishText = dictionary.text(english, *ordinal);
                const QString chineseText = dictionary.text(chinese, *ordinal);
                const bool takeEnglish = std::as_const(object.details)->labelEn.isEmpty() && !englishText.isEmpty()
                                         && !isGridCellDictionaryText(englishText);
                const bool takeChinese = std::as_const(object.details)->labelZh.isEmpty() && !chineseText.isEmpty()
                                         && !isGridCellDictionaryText(chineseText);
                if (takeEnglish)
                    object.details->labelEn = englishText;
                if (takeChinese)
                    object.details->labelZh = chineseText;
            }
        }

        if (!object.details.isDefault()) {
            const DdObjectDetails* details = &*std::as_const(object.details);
            if (!lastDetails.isDefault() && &*lastDetails != details && sameDetails(*lastDetails, *details)) {
                object.details = lastDetails;
            } else {
                // Details that only this object holds were made for it: they keep their block
                // (their texts are the tables' and the readers', charged there).
                if (details->ref.loadRelaxed() == 1
                    && !m_loadBudget.keep(kOwnDetailsBytes, DdLoadBudget::Kind::Objects))
                    return;
                lastDetails = object.details;
            }
        }
    }
    objectKeys.clear();

    // 5. Enumerations of ENUMERATED variables from the texts that follow their label.
    if (!hasDictionary)
        return;
    QHash<QString, int> ordinalMap = singleScope ? variableLabelOrdinals : QHash<QString, int>();
    const auto hasOrdinal = [&](qsizetype position) {
        if (!singleScope)
            return false;
        if (position >= firstObject && position - firstObject < qsizetype(nameHasOrdinal.size()))
            return bool(nameHasOrdinal[size_t(position - firstObject)]);
        return ordinalMap.contains(m_objects.at(position).name);
    };
    // The ordinal of the English text whose state label is an object's English label; the last
    // such text counts. Only the labels of objects without an ordinal are looked up, from the end.
    QSet<QString> wantedLabels;
    QSet<qsizetype> wantedLengths;
    QList<qsizetype> wanting;  // the positions of those objects
    for (qsizetype i = 0; i < m_objects.size(); ++i) {
        const DdObject& object = m_objects.at(i);
        if (!object.details->labelEn.isEmpty() && !hasOrdinal(i)) {
            wanting.append(i);
            const QString label = object.details->labelEn.trimmed().toLower();
            wantedLabels.insert(label);
            wantedLengths.insert(label.size());
        }
    }
    QHash<QString, int> stateLabels;
    for (qsizetype i = m_dictionaryStrings.size() - 1; i >= 0 && stateLabels.size() < wantedLabels.size(); --i) {
        if (m_dictionaryStrings.language(i).compare(QLatin1String("en"), Qt::CaseInsensitive) != 0)
            continue;
        const QString label = methodStateLabel(m_dictionaryStrings.text(i));
        // Lower-casing keeps the length of an ASCII text: one of another length cannot match.
        if (!wantedLengths.contains(label.size()) && isAscii(label))
            continue;
        const QString key = label.toLower();
        if (wantedLabels.contains(key) && !stateLabels.contains(key))
            stateLabels.insert(key, m_dictionaryStrings.ordinal(i));
    }
    for (const qsizetype i : std::as_const(wanting)) {
        const DdObject& object = m_objects.at(i);
        if (ordinalMap.contains(object.name))
            continue;
        const auto ordinal = stateLabels.constFind(object.details->labelEn.trimmed().toLower());
        if (ordinal != stateLabels.cend())
            ordinalMap.insert(object.name, *ordinal);
    }
    // The ordinals sorted, once an object asks for them.
    QList<int> sortedOrdinals;
    bool ordinalsSorted = false;
    // The members of each label ordinal (empty when its texts give none), made once for all
    // objects that name it; and the details that an object's details become with them, made once
    // for all objects that share those details and that ordinal. The details before are held too,
    // so that no other details can come to stand at their address.
    QHash<int, QList<DdEnumMember>> membersOfOrdinal;
    struct EnumeratedDetails
    {
        DdObjectDetailsPart before;
        DdObjectDetailsPart after;
    };
    QHash<std::pair<const DdObjectDetails*, int>, EnumeratedDetails> enumeratedDetails;
    const auto membersOf = [&](int label) -> QList<DdEnumMember> {
        auto known = membersOfOrdinal.constFind(label);
        if (known != membersOfOrdinal.cend())
            return *known;
        QList<DdEnumMember> members;
        if (!ordinalsSorted) {
            sortedOrdinals = ordinalMap.values();
            std::sort(sortedOrdinals.begin(), sortedOrdinals.end());
            sortedOrdinals.erase(std::unique(sortedOrdinals.begin(), sortedOrdinals.end()), sortedOrdinals.end());
            ordinalsSorted = true;
        }
        const auto next = std::upper_bound(sortedOrdinals.cbegin(), sortedOrdinals.cend(), label);
        const qint64 distance = next == sortedOrdinals.cend() ? 0 : qint64(*next) - label;
        if (distance > 0 && distance <= 17 && isEnumerationGap(int(distance))) {
            for (int i = 0; i <= distance - 2; ++i) {
                const QString text = dictionary.text(english, int(label + 1 + i)).trimmed();
                if (text.isEmpty() || text.size() > 80 || text.contains(QLatin1String("VARID"), Qt::CaseInsensitive)) {
                    members.clear();
                    break;
                }
                DdEnumMember member;
                member.value = i;
                member.textEn = methodStateLabel(text);
                members.append(member);
            }
        }
        // The members of an ordinal are made once and shared by every variable that names it (a
        // charge past the meter's limits stops the loop below at its next charge).
        m_loadBudget.keep(DdLoadBudget::hashBytes<int, QList<DdEnumMember>>(1) + enumMemberBytes(members),
                          DdLoadBudget::Kind::Values);
        membersOfOrdinal.insert(label, members);
        return members;
    };

    for (DdObject& object : m_objects) {
        if (!std::as_const(object.details)->enumMembers.isEmpty()
            || std::as_const(object.details)->typeName.compare(QLatin1String("ENUMERATED"), Qt::CaseInsensitive) != 0)
            continue;
        const auto ordinal = ordinalMap.constFind(object.name);
        if (ordinal == ordinalMap.cend())
            continue;
        const QList<DdEnumMember> members = membersOf(*ordinal);
        if (members.isEmpty())
            continue;
        const std::pair<const DdObjectDetails*, int> key{&*std::as_const(object.details), *ordinal};
        auto known = enumeratedDetails.constFind(key);
        if (known == enumeratedDetails.cend()) {
            // Details of their own that share the members.
            if (!m_loadBudget.keep(kOwnDetailsBytes + DdLoadBudget::hashBytes<std::pair<const DdObjectDetails*, int>, EnumeratedDetails>(1),
                                   DdLoadBudget::Kind::Values))
                return;
            EnumeratedDetails details{object.details, object.details};
            details.after->enumMembers = members;
            known = enumeratedDetails.insert(key, details);
        }
        object.details = known->after;
    }
}

QList<DdObject> DdCatalog::commandObjects() const
{
    // The list is made at its size, never grown past it.
    const auto isCommand = [](const DdObject& object) { return object.kind == QLatin1String("command"); };
    QList<DdObject> result;
    result.reserve(std::count_if(m_objects.cbegin(), m_objects.cend(), isCommand));
    for (const DdObject& object : m_objects) {
        if (isCommand(object))
            result.append(object);
    }
    return result;
}

const DdObjectDetails& DdObjectDetailsPart::defaults()
{
    static const DdObjectDetails none;
    return none;
}
