/*
 * Turns the payload of a HART response into a list of named, formatted values with the help of a
 * DD catalog. decodeHartResponseVariables takes an import of the catalog from a per-thread cache,
 * picks the command record for the number and revision, and walks the record's reply items in
 * order. Each item gets its byte position from the imported definition or from a running offset,
 * and its bytes go to decodeVariableValue, which formats them by type name. The per-thread imports
 * are the shared state: the tables in them replace searches through the catalog, and an import is
 * reused only while the catalog's lists are unchanged.
 */
#include "hart_command.h"
#include "hart_dd_import_internal.h"

#include "dd_catalog.h"
#include "dd_seeded_hash.h"
#include "hart_bytes.h"
#include "hart_frame.h"
#include "hart_value_codec.h"

#include <QHash>
#include <QSet>

#include <list>

namespace {

const char* const kUnknownLength = "(未知长度)";
// Unlike an unknown length, this does not end the decode, because the positions of later items are
// still known.
const char* const kShortData = "(数据不足)";

bool startsAsParsedTemplate(const QString& status)
{
    return status.startsWith(QLatin1String("fm8 template parsed"));
}

// The comparison is exact, so the caller passes the type in upper case and the words must be
// written in upper case.
bool typeIsOneOf(const QString& upperType, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (upperType == QLatin1String(word))
            return true;
    }
    return false;
}

// The value in upper-case hexadecimal, zero-padded to two digits per declared byte.
QString hexCodeText(quint64 value, int byteSize)
{
    // The clamp to 8 bytes matches what a quint64 can hold: size 1 asks for 2 digits, size 12
    // still for 16.
    return hexDigits(value, 2 * qBound(0, byteSize, 8));
}

// Value 3 in one byte with an option labelled "Run" reads "Run (3, 0x03)"; without a usable label
// it reads "3 (0x03)".
QString enumeratedText(quint64 value, int byteSize, const QList<HartEnumOption>& options)
{
    const QString decimal = QString::number(value);
    const QString code = hexCodeText(value, byteSize);
    for (const HartEnumOption& option : options) {
        // Only the low 32 bits take part in the match, so 0x100000003 selects option 3, while the
        // printed decimal and hexadecimal numbers come from the full value.
        if (quint32(option.value) != quint32(value & 0xFFFFFFFFu))
            continue;
        const QString label = hartEnumOptionDisplayLabel(option);
        if (!label.isEmpty())
            return QStringLiteral("%1 (%2, 0x%3)").arg(label, decimal, code);
        // The first option with the value decides. When it has no label the search still ends, and
        // the plain number is shown.
        break;
    }
    return QStringLiteral("%1 (0x%2)").arg(decimal, code);
}

// Joins the texts of all options that apply, in option order. Value 5 with options 1 "A", 2 "B"
// and 4 "C" gives "A | C (5, 0x05)".
QString bitEnumeratedText(quint64 value, int byteSize, const QList<HartEnumOption>& options)
{
    QStringList texts;
    QSet<QString> known;  // the texts, each once however many options there are
    for (const HartEnumOption& option : options) {
        const quint64 mask = quint32(option.value);
        // A mask of several bits applies only when all of them are set: 0x03 applies to 0x07 but
        // not to 0x05. An option of value 0 would pass that test for every value, so it is tied to
        // a value of exactly 0.
        const bool applies = mask != 0 ? (value & mask) == mask : value == 0;
        if (!applies)
            continue;
        const QString& text = option.description.isEmpty() ? option.label : option.description;
        if (text.isEmpty())
            continue;
        // The set grows only for a new text, so comparing its size detects a duplicate with a
        // single hash operation; the list keeps the order that the set does not.
        const qsizetype before = known.size();
        known.insert(text);
        if (known.size() != before)
            texts.append(text);
    }
    const QString decimal = QString::number(value);
    const QString code = hexCodeText(value, byteSize);
    if (texts.isEmpty())
        return QStringLiteral("%1 (0x%2)").arg(decimal, code);
    return QStringLiteral("%1 (%2, 0x%3)").arg(texts.join(QStringLiteral(" | ")), decimal, code);
}

// Clears the flag so that the caller can tell raw bytes from an interpreted value. The pointer
// must not be null; decodeVariableValue ensures that before it calls here.
QString hexFallback(const QByteArray& bytes, int byteSize, bool* decoded)
{
    *decoded = false;
    return bytesToHex(bytes.left(qMax(0, byteSize)));
}

// A definition that has response fields, with the revision key of its revision text.
struct KeyedPosition
{
    // Index into the definitions of the import, not a byte position.
    qsizetype position = 0;
    QString revisionKey;
};

// The command records of one number and revision key that reply: the first one parsed as a
// template, and the first one.
struct RecordChoice
{
    // Both members are indexes into the import's template list, with -1 for none.
    qsizetype parsed = -1;
    qsizetype first = -1;
};

// The import of one catalog and the decoder's tables over it, kept for later decodes of the same
// catalog. The copies of the catalog's lists share their data with the catalog; a catalog whose
// lists are the very same data (a change detaches them, because the copies share them) gives
// the same import. A decode finds its record and definition through tables made with the import,
// so it costs the same however many records and definitions the catalog holds.
class ImportedCatalog
{
public:
    // Builds the tables that do not depend on a requested revision. Both loops run in list order,
    // which is what makes "first" in the lookups mean first in the catalog's or the import's
    // order.
    explicit ImportedCatalog(const DdCatalog& catalog)
        : m_objects(catalog.objects()),
          m_shapes(catalog.shapes()),
          m_templates(catalog.commandTemplates()),
          m_methods(catalog.methods()),
          m_definitions(HartCommandRepository::commandsFromCatalog(catalog))
    {
        // Each distinct revision text is normalized once, however many records and definitions
        // carry it.
        QHash<QString, QString> keys;  // revision text -> its key
        const auto keyOf = [&keys](const QString& revision) {
            auto known = keys.constFind(revision);
            if (known == keys.constEnd())
                known = keys.insert(revision, normalizedRevisionKey(revision));
            return known.value();
        };
        for (qsizetype i = 0; i < m_templates.size(); ++i) {
            const DdCommandTemplate& record = m_templates.at(i);
            // A record without reply items can decode nothing, so it is neither chosen nor counted
            // when a number is tested for several revisions.
            if (record.replyItemIds.isEmpty())
                continue;
            const QString key = keyOf(record.revision);
            RecordChoice& choice = m_recordChoices[{record.commandNumber, key}];
            if (choice.first < 0)
                choice.first = i;
            if (choice.parsed < 0 && startsAsParsedTemplate(record.status))
                choice.parsed = i;
            // Only the key of the number's first record is stored, and any differing key marks the
            // number. Records of command 3 with keys A, A, B leave A stored and make 3 ambiguous.
            const auto sole = m_soleRevisionKeys.constFind(record.commandNumber);
            if (sole == m_soleRevisionKeys.constEnd())
                m_soleRevisionKeys.insert(record.commandNumber, key);
            else if (sole.value() != key)
                m_ambiguousNumbers.insert(record.commandNumber);
        }
        for (qsizetype i = 0; i < m_definitions.size(); ++i) {
            const HartCommandDefinition& definition = m_definitions.at(i);
            // A definition without response fields carries no layout; leaving it out keeps it from
            // hiding a later one of the same number, record and revision.
            if (!definition.responseFields.isEmpty()) {
                m_definitionsByRecord[{definition.commandNumber, definition.ddItemId}].append(
                    {i, keyOf(definition.ddRevision)});
            }
        }
    }

    // The command record a response of the number is decoded by: of the revision's key, or of
    // the one key that the number's records have when the revision is empty. The first record
    // parsed as a template, else the first; null when none fits or the revision is ambiguous.
    const DdCommandTemplate* commandRecord(int commandNumber, const QString& revision) const
    {
        QString key;
        if (revision.isEmpty()) {
            // Without a revision there is no ground to prefer one layout over another, so nothing
            // is decoded rather than bytes being read by the wrong one.
            if (m_ambiguousNumbers.contains(commandNumber))
                return nullptr;
            // A number without records yields an empty key here; the lookup below then finds
            // nothing, because no choice exists for that number.
            key = m_soleRevisionKeys.value(commandNumber);
        } else {
            key = normalizedRevisionKey(revision);
        }
        const auto choice = m_recordChoices.constFind({commandNumber, key});
        if (choice == m_recordChoices.constEnd())
            return nullptr;
        // An entry is made together with its first index, so the index used here is never -1. The
        // pointer stays valid as long as this import, whose template list does not change after
        // construction.
        return &m_templates.at(choice->parsed >= 0 ? choice->parsed : choice->first);
    }

    // The definitions with response fields of a number and record identifier, in result order.
    QList<KeyedPosition> definitionsOf(int commandNumber, quint32 recordId) const
    {
        return m_definitionsByRecord.value({commandNumber, recordId});
    }

    // The definitions need no comparison because they are derived from the catalog. If the import
    // came to depend on a further list, that list would have to be compared here too, or an
    // outdated import would be reused.
    bool describes(const DdCatalog& catalog) const
    {
        return sameData(m_objects, catalog.objects()) && sameData(m_shapes, catalog.shapes())
               && sameData(m_templates, catalog.commandTemplates()) && sameData(m_methods, catalog.methods());
    }

    const QList<DdCommandTemplate>& templates() const { return m_templates; }
    const QList<HartCommandDefinition>& definitions() const { return m_definitions; }

    // The objects (a later one replaces an earlier one with the same identifier) and shapes (the
    // first one stays) of one revision key, by item identifier.
    struct RevisionTables
    {
        QHash<uint, qsizetype> objects;
        QHash<uint, qsizetype> shapes;
    };

    // Builds the tables of a key on its first request and keeps them. The reference points into
    // m_tables, where inserting another key may move the entries, so finish using it before asking
    // for a different key.
    const RevisionTables& revisionTables(const QString& revisionKey)
    {
        auto found = m_tables.constFind(revisionKey);
        if (found != m_tables.constEnd())
            return found.value();

        RevisionTables tables;
        QHash<QString, bool> matches;  // revision text -> its key is revisionKey
        const auto inRevision = [&](const QString& revision) {
            auto known = matches.constFind(revision);
            if (known == matches.constEnd())
                known = matches.insert(revision, normalizedRevisionKey(revision) == revisionKey);
            return known.value();
        };
        for (qsizetype i = 0; i < m_objects.size(); ++i) {
            if (inRevision(m_objects.at(i).revision))
                tables.objects.insert(m_objects.at(i).id, i);
        }
        for (qsizetype i = 0; i < m_shapes.size(); ++i) {
            const uint id = uint(m_shapes.at(i).id);
            // The contains test keeps the first shape, since a plain insert would replace it as it
            // does for objects above.
            if (inRevision(m_shapes.at(i).revision) && !tables.shapes.contains(id))
                tables.shapes.insert(id, i);
        }
        return m_tables.insert(revisionKey, tables).value();
    }

    // Returns null when the revision has no such object. The tables hold indexes into this
    // import's own list, so they must come from the same import.
    const DdObject* object(const RevisionTables& tables, uint id) const
    {
        const auto found = tables.objects.constFind(id);
        return found == tables.objects.constEnd() ? nullptr : &m_objects.at(found.value());
    }

    const DdShape* shape(const RevisionTables& tables, uint id) const
    {
        const auto found = tables.shapes.constFind(id);
        return found == tables.shapes.constEnd() ? nullptr : &m_shapes.at(found.value());
    }

private:
    template <typename T>
    static bool sameData(const QList<T>& kept, const QList<T>& current)
    {
        // Comparing addresses costs the same for any list length. It is reliable because the kept
        // copy holds on to its data block, so the address cannot be freed and reused for other
        // content. Equal lists in separate blocks count as different, which only costs a new
        // import.
        return kept.size() == current.size() && kept.constData() == current.constData();
    }

    QList<DdObject> m_objects;
    QList<DdShape> m_shapes;
    QList<DdCommandTemplate> m_templates;
    // Held only for the comparison in describes; no lookup reads it.
    QList<DdMethod> m_methods;
    QList<HartCommandDefinition> m_definitions;
    QHash<DdSeededPair<int, QString>, RecordChoice> m_recordChoices;
    QHash<int, QString> m_soleRevisionKeys;  // the revision key of a number's first record that replies
    QSet<int> m_ambiguousNumbers;            // numbers whose records that reply have several keys
    // One number and record identifier can occur in several revisions, hence a list whose entries
    // carry their revision key.
    QHash<QPair<int, quint32>, QList<KeyedPosition>> m_definitionsByRecord;
    // Filled on demand by revisionTables, unlike the tables above, which the constructor
    // completes.
    QHash<QString, RevisionTables> m_tables;
};

// The imports of the last few catalogs decoded on this thread, most recent first. A DD workspace
// and the frame monitor decode against one or a few catalogs at a time.
ImportedCatalog& importedCatalog(const DdCatalog& catalog)
{
    constexpr int kKeptCatalogs = 4;
    // Being thread-local, the list needs no lock, and each thread makes its own imports. A linked
    // list lets an import move to the front without being copied and without changing its address.
    thread_local std::list<ImportedCatalog> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->describes(catalog)) {
            kept.splice(kept.begin(), kept, it);
            return kept.front();
        }
    }
    // The new import goes to the front and the trimming takes from the back, so the returned
    // reference is never the one removed; what goes is the import unused for longest.
    kept.emplace_front(catalog);
    while (kept.size() > kKeptCatalogs)
        kept.pop_back();
    return kept.front();
}

// Stands in for a reply item that has no object, so the decoding needs no null checks. Its details
// are dereferenced there, so a default-made DdObject must have details that can be read.
const DdObject& emptyObject()
{
    static const DdObject object;
    return object;
}

const DdShape& emptyShape()
{
    static const DdShape shape;
    return shape;
}

// The start of the command's own data in the response data field.
int dataStartOffset(int commandNumber, const QByteArray& payload, const QList<uint>& replyItemIds,
                    const ImportedCatalog& imported, const ImportedCatalog::RevisionTables& tables)
{
    // The response code and device status take the first two bytes. A number above 255 does not
    // fit HART's one-byte command field and travels in two more data bytes, which puts the
    // command's own data at 4.
    if (commandNumber > 255)
        return 4;
    // The size test comes before the read of byte 2, so a short response falls back to offset 2.
    if (commandNumber != 0 || payload.size() <= 2 || quint8(payload.at(2)) != 0xFE)
        return 2;
    // The first item that is neither an unresolved marker nor a status variable decides whether
    // the record lists the 0xFE byte itself. For 00 00 FE 26, a record starting with an expansion
    // item starts at 2 and reads FE there; any other record starts at 3, so that its first item
    // reads 26.
    for (const uint id : replyItemIds) {
        const DdObject* object = imported.object(tables, id);
        if (isReplyMarkerItem(id) && !object)
            continue;
        const QString name = (object ? object->name : QString()).trimmed().toLower();
        if (isResponseStatusVariable(name))
            continue;
        if (name == QLatin1String("expansion_code") || name == QLatin1String("expansion_byte")
            || name == QLatin1String("cmd0_expansion_code"))
            return 2;
        return 3;
    }
    return 3;
}

} // namespace

// Formats one value by its type name, ignoring case. Types without a branch, and bytes too short
// for a float, double or date, come back as hexadecimal with the flag cleared.
QString decodeVariableValue(const QString& type, const QByteArray& bytes, int byteSize, bool* decoded,
                            const QList<HartEnumOption>& options)
{
    // Callers may pass null; pointing at a local lets every branch write the flag without a test.
    bool ignored = false;
    if (!decoded)
        decoded = &ignored;
    *decoded = true;

    const QString upperType = type.toUpper();
    // Cuts off surplus bytes so that they cannot shift a big-endian number: 01 2C FF with size 2
    // reads as 300. A size of zero or less leaves no bytes.
    const QByteArray valueBytes = byteSize > 0 ? bytes.left(byteSize) : QByteArray();
    const quint64 value = unsignedFromBE(valueBytes);

    if (upperType == QLatin1String("FLOAT")) {
        bool ok = false;
        const float number = floatFromBE(bytes, 0, &ok);
        // Seven significant digits are about what a single-precision float holds; more would show
        // conversion noise, such as 0.100000001 for 0.1.
        return ok ? QString::number(double(number), 'g', 7) : hexFallback(bytes, byteSize, decoded);
    }
    if (upperType == QLatin1String("DOUBLE")) {
        bool ok = false;
        const double number = doubleFromBE(bytes, 0, &ok);
        return ok ? QString::number(number, 'g', 12) : hexFallback(bytes, byteSize, decoded);
    }
    // The sign makes the difference from the next branch: one byte FF is -1 here and 255 there.
    if (upperType == QLatin1String("INTEGER"))
        return QString::number(signedFromBE(valueBytes));
    if (typeIsOneOf(upperType, {"UNSIGNED", "INDEX"}))
        return QString::number(value);
    if (upperType == QLatin1String("ENUMERATED"))
        return enumeratedText(value, byteSize, options);
    if (upperType == QLatin1String("BIT_ENUMERATED"))
        return bitEnumeratedText(value, byteSize, options);
    if (upperType == QLatin1String("PACKED_ASCII"))
        return decodePackedAscii(bytes, 0, byteSize);
    if (typeIsOneOf(upperType, {"ASCII", "PASSWORD"})) {
        // The text ends at the first zero byte, so padding in a fixed-length field is not shown.
        QByteArray text = valueBytes;
        const int zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        return QString::fromLatin1(text);
    }
    if (typeIsOneOf(upperType, {"DATE", "HART_DATE"})) {
        if (bytes.size() < 3)
            return hexFallback(bytes, byteSize, decoded);
        // The wire order is day, month, year minus 1900: 0F 03 7C becomes 2024-03-15. The numbers
        // are printed as received, without a calendar check.
        return QStringLiteral("%1-%2-%3")
            .arg(quint8(bytes.at(2)) + 1900, 4, 10, QLatin1Char('0'))
            .arg(quint8(bytes.at(1)), 2, 10, QLatin1Char('0'))
            .arg(quint8(bytes.at(0)), 2, 10, QLatin1Char('0'));
    }
    // One count is 1/32 ms, so a raw 320 reads as 10 ms.
    if (typeIsOneOf(upperType, {"TIME_VALUE", "TIME"}))
        return QString::number(double(value) * 0.03125, 'g', 12);
    return hexFallback(bytes, byteSize, decoded);
}

// Describes in words what decodeVariableValue does for the same type, so the two must change
// together. A type added only there would still be described by the last line as keeping its raw
// bytes.
QString hartWireValueRule(const QString& type)
{
    const QString upperType = type.trimmed().toUpper();
    if (upperType == QLatin1String("FLOAT"))
        return QStringLiteral("IEEE-754 单精度，大端；工程值直接读取（缩放 ×1，偏移 0）");
    if (upperType == QLatin1String("DOUBLE"))
        return QStringLiteral("IEEE-754 双精度，大端；工程值直接读取（缩放 ×1，偏移 0）");
    if (upperType == QLatin1String("INTEGER"))
        return QStringLiteral("有符号大端整数；数值直接读取（缩放 ×1，偏移 0）");
    if (typeIsOneOf(upperType, {"UNSIGNED", "INDEX"}))
        return QStringLiteral("无符号大端整数；数值直接读取（缩放 ×1，偏移 0）");
    if (upperType == QLatin1String("ENUMERATED"))
        return QStringLiteral("无符号大端枚举码；按 DD 枚举表解释，不做数值缩放");
    if (upperType == QLatin1String("BIT_ENUMERATED"))
        return QStringLiteral("无符号大端位掩码；按 DD 位定义组合解释，不做数值缩放");
    if (typeIsOneOf(upperType, {"TIME_VALUE", "TIME"}))
        return QStringLiteral("无符号大端计数；工程值(ms) = 原始整数 ÷ 32");
    if (typeIsOneOf(upperType, {"DATE", "HART_DATE"}))
        return QStringLiteral("3 字节日期：日、月、年减 1900；不做数值缩放");
    if (upperType == QLatin1String("PACKED_ASCII"))
        return QStringLiteral("HART 6-bit Packed ASCII；每 3 字节解出 4 个字符");
    if (typeIsOneOf(upperType, {"ASCII", "PASSWORD"}))
        return QStringLiteral("定长 Latin-1/ASCII 文本；不做数值缩放");
    return QStringLiteral("DD 未给出可确认的数值换算；保留原始字节");
}

// The two status bytes lie before the data start, so an item with one of these names must be
// skipped; otherwise it would take bytes that belong to the first data variable.
bool isResponseStatusVariable(const QString& name)
{
    return name.compare(QLatin1String("response_code"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("device_status"), Qt::CaseInsensitive) == 0;
}

// The payload must begin with the response code and device status bytes. The result is empty for a
// negative number, for a number without a fitting record, and for an empty revision when the
// number's records have several.
QList<HartDecodedVariable> decodeHartResponseVariables(const DdCatalog& catalog, int commandNumber,
                                                       const QByteArray& payload, const QString& revision)
{
    if (commandNumber < 0)
        return {};

    ImportedCatalog& imported = importedCatalog(catalog);
    const DdCommandTemplate* record = imported.commandRecord(commandNumber, revision);
    if (!record)
        return {};
    // The key comes from the chosen record, not from the argument, which may be empty.
    const QString decodeKey = normalizedRevisionKey(record->revision);

    // The definition the import makes of the record: its response fields carry the layout.
    const HartCommandDefinition* definition = nullptr;
    for (const KeyedPosition& candidate : imported.definitionsOf(commandNumber, record->id)) {
        if (candidate.revisionKey == decodeKey) {
            definition = &imported.definitions().at(candidate.position);
            break;
        }
    }

    const ImportedCatalog::RevisionTables& tables = imported.revisionTables(decodeKey);
    // The 64-bit types keep the sums of offset and size below from overflowing an int.
    const qint64 start = dataStartOffset(commandNumber, payload, record->replyItemIds, imported, tables);
    const qint64 payloadSize = payload.size();
    qint64 running = start;
    int fieldIndex = 0;
    QList<HartDecodedVariable> result;

    for (const uint id : record->replyItemIds) {
        const DdObject* found = imported.object(tables, id);
        if (!found && isReplyMarkerItem(id))
            continue;
        const DdObject& object = found ? *found : emptyObject();
        if (isResponseStatusVariable(object.name))
            continue;

        // The import makes a field only of an item whose variable it finds under a name; an item
        // it dropped must not take the field of the item after it.
        const HartCommandField* field = nullptr;
        if (found && !object.name.isEmpty()) {
            if (definition && fieldIndex < definition->responseFields.size()
                && definition->responseFields.at(fieldIndex).variableId == id)
                field = &definition->responseFields.at(fieldIndex);
            // The index moves on even when the identifiers differ, so one mismatch costs that item
            // its field but does not shift the fields of the items after it.
            ++fieldIndex;
        }

        HartDecodedVariable entry;
        entry.name = object.name.isEmpty() ? QStringLiteral("var_%1").arg(id) : object.name;
        entry.label = object.details->labelZh;
        // The field's type and size win over the object's, because its offset and bit mask belong
        // to that layout.
        entry.type = field ? field->type : object.details->typeName;
        entry.byteSize = field ? field->byteSize : object.details->size;
        entry.hasMinimum = object.details->hasMinValue;
        entry.hasMaximum = object.details->hasMaxValue;
        entry.minimum = object.details->minValue;
        entry.maximum = object.details->maxValue;
        entry.unit = object.details->unitText;
        entry.displayFormat = object.details->auxText1;
        entry.conversionText = hartWireValueRule(entry.type);
        entry.bitFields = field ? field->bitFields : object.details->bitFields;

        // Without a size the place of a following item cannot be derived, so this item is reported
        // and the walk ends.
        if (entry.byteSize <= 0) {
            entry.valueText = QString::fromUtf8(kUnknownLength);
            result.append(entry);
            break;
        }

        // A field's offset counts from the data start: start 2 and offset 5 give payload byte 7. A
        // negative offset means none, and the item then follows the previous item placed this way.
        const bool placedByOffset = field && field->byteOffset >= 0;
        const qint64 position = placedByOffset ? start + field->byteOffset : running;
        const qint64 span = entry.byteSize;
        // Advancing before the length check matters: with 5 payload bytes, a 4-byte item at 2 is
        // short, and the next one is looked for at 6 and is short too, instead of reading byte 2
        // as its own.
        if (!placedByOffset)
            running = position + span;
        if (position + span > payloadSize) {
            entry.valueText = QString::fromUtf8(kShortData);
            result.append(entry);
            continue;
        }

        const DdShape* shapeEntry = imported.shape(tables, id);
        const DdShape& shape = shapeEntry ? *shapeEntry : emptyShape();
        // The shape only fills gaps; a unit or format given by the object stays.
        if (entry.unit.isEmpty())
            entry.unit = shape.unitText;
        if (entry.displayFormat.isEmpty())
            entry.displayFormat = shape.auxText1;

        QList<HartEnumOption> options;
        if (field) {
            options = field->enumOptions;
        } else {
            // Without a field the shape's enumeration comes first, and the object's own members
            // serve when the shape has none.
            const QList<DdEnumMember>& members = shape.enumMembers.isEmpty() ? object.details->enumMembers : shape.enumMembers;
            for (const DdEnumMember& member : members)
                options.append(HartEnumOption{member.value, member.textEn, member.textZh});
        }

        const QByteArray spanBytes = payload.mid(position, span);
        // Taken before any bit mask is applied, so bit fields that share bytes show the same raw
        // bytes.
        entry.rawHex = bytesToHex(spanBytes);
        const QByteArray valueBytes = field && field->bitMask != 0
                                          ? bitFieldValueBytes(spanBytes, field->bitMask, field->bitShift, entry.byteSize)
                                          : spanBytes;

        entry.valueText = decodeVariableValue(entry.type, valueBytes, entry.byteSize, &entry.decoded, options);
        const QString upperType = entry.type.toUpper();
        // For codes and counts this is the bare number, so an enumeration shown as "Run (3, 0x03)"
        // has the plain text "3"; the other types repeat the formatted text.
        entry.plainValueText = typeIsOneOf(upperType, {"ENUMERATED", "BIT_ENUMERATED", "UNSIGNED", "INDEX"})
                                   ? QString::number(unsignedFromBE(valueBytes.left(entry.byteSize)))
                                   : entry.valueText;
        // The bits are read through a 64-bit number, hence the limit of 8 bytes.
        if (!entry.bitFields.isEmpty() && entry.byteSize <= 8)
            entry.meaningText = methodBitFieldCurrentText(entry.bitFields, unsignedFromBE(valueBytes));
        // Matches the scaling to milliseconds in decodeVariableValue, and comes after the shape's
        // unit so that a declared unit wins.
        if (typeIsOneOf(upperType, {"TIME_VALUE", "TIME"}) && entry.unit.isEmpty())
            entry.unit = QStringLiteral("ms");
        result.append(entry);
    }
    return result;
}
