// Compiled DD files: display objects (units, charts, axes, sources, grids and images), their
// attributes with readable values, and the items they refer to.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_file_bytes.h"
#include "dd_object_heads.h"
#include "dd_reader_symbols.h"
#include "dd_record_extents.h"
#include "dd_ui_objects.h"
#include "hart_bytes.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <utility>

using namespace dd_internal;

namespace {

constexpr int kFirstAttributeOffset = 14;  // tag of the first attribute, from the length field
constexpr int kMinAttributeRecordBytes = 16;
constexpr int kMinRecordLength = 10;
constexpr int kBoundaryScanBytes = 4096;
constexpr int kMissingBoundaryBytes = 512;
constexpr int kMaxValueHexBytes = 64;
constexpr int kMinReferenceId = 100;           // ids up to 99 are plain numbers, not references
constexpr uint kMaxUnnamedReferenceId = 16383;  // an unknown id up to this is taken as noise
constexpr int kMinEmbeddedNameField = 3;
constexpr int kMaxEmbeddedNameField = 80;

struct AttributeName
{
    const char* kind;
    int tag;
    const char* name;
};

// The attributes each kind may carry, by tag. A tag outside its kind's set ends the list.
const AttributeName kAttributeNames[] = {
    {"axis", 0, "label"},         {"axis", 3, "minimum"},        {"axis", 4, "maximum"},
    {"axis", 6, "unit"},          {"axis", 7, "identifier"},
    {"source", 0, "label"},       {"source", 4, "line-type"},    {"source", 5, "emphasis"},
    {"source", 6, "y-axis"},      {"source", 7, "members"},      {"source", 8, "identifier"},
    {"chart", 0, "label"},        {"chart", 2, "condition"},     {"chart", 3, "width"},
    {"chart", 4, "height"},       {"chart", 5, "type"},          {"chart", 6, "length"},
    {"chart", 7, "cycle-time"},   {"chart", 8, "members"},       {"chart", 9, "identifier"},
    {"image", 1, "label"},        {"image", 4, "selection-map"}, {"image", 5, "identifier"},
    {"unit", 0, "members"},       {"unit", 1, "identifier"},
    {"grid", 0, "label"},         {"grid", 1, "data"},           {"grid", 3, "width"},
    {"grid", 4, "height"},        {"grid", 6, "orientation-or-size"},
    {"grid", 8, "identifier"},
};

struct ReferenceRole
{
    const char* kind;
    int tag;
    const char* role;
};

// Roles of references by the referring object's kind and attribute; units are handled apart.
const ReferenceRole kReferenceRoles[] = {
    {"axis", 3, "minimum"},  {"axis", 4, "maximum"}, {"axis", 6, "unit"},
    {"source", 6, "y-axis"}, {"source", 7, "member"},
    {"chart", 2, "condition"}, {"chart", 8, "member"},
    {"image", 4, "selector"},
};

// Attribute tags that introduce a reference (the object type code of the referenced item).
const int kReferenceTags[] = {12, 15, 21, 23, 24, 25, 27, 28};

// The object type codes of the display kinds (uiObjectTypeTag).
bool isDisplayTypeCode(quint8 code)
{
    return code == 7 || code == 21 || code == 23 || code == 25 || code == 27 || code == 28;
}

// The attribute names of one kind by tag, looked up once per record.
class KindAttributes
{
public:
    explicit KindAttributes(const QString& kind)
    {
        for (const AttributeName& entry : kAttributeNames) {
            if (kind == QLatin1String(entry.kind)) {
                m_names[entry.tag] = entry.name;
                m_any = true;
            }
        }
    }
    bool any() const { return m_any; }
    // The attribute's name; null when the kind does not allow the tag.
    const char* name(int tag) const { return tag >= 0 && tag < kTags ? m_names[tag] : nullptr; }

private:
    static constexpr int kTags = 16;  // every tag of the table is below this
    const char* m_names[kTags] = {};
    bool m_any = false;
};

bool isReferenceTag(quint8 byte)
{
    for (int tag : kReferenceTags) {
        if (tag == byte)
            return true;
    }
    return false;
}

// The kind a reference gets from its type code when its symbol does not name one.
QString referenceKindWord(int typeCode)
{
    switch (typeCode) {
    case 12:
    case 24: return QStringLiteral("variable");
    case 15: return QStringLiteral("method");
    case 21: return QStringLiteral("chart");
    case 23: return QStringLiteral("axis");
    case 25: return QStringLiteral("source");
    case 27: return QStringLiteral("member");
    case 28: return QStringLiteral("image");
    default: return QStringLiteral("unknown");
    }
}

// The role of a reference; `tagListed` tells whether the object lists a reference of the same
// attribute tag already.
QString referenceRole(const QString& kind, int tag, bool tagListed)
{
    if (kind == QLatin1String("unit") && tag == 0)
        return tagListed ? QStringLiteral("affected-object") : QStringLiteral("unit-selector");
    for (const ReferenceRole& entry : kReferenceRoles) {
        if (entry.tag == tag && kind == QLatin1String(entry.kind))
            return QString::fromLatin1(entry.role);
    }
    return QStringLiteral("reference");
}

// "%1: %2": the selector's name and its "number->resource-byte" pairs, plus the default resource.
QString selectionMapText(const QByteArray& v, const DdSymbolsById& symbolsById)
{
    const qsizetype n = v.size();
    if (n <= 7)
        return QString();
    static const QByteArray entryMarker("\xD6\x07\x18", 3);
    QStringList parts;
    QString selectorName;
    qsizetype position = 0;
    while (position + 7 < n) {
        const qsizetype h = v.indexOf(entryMarker, position);
        if (h < 0)
            break;
        int selectorId = 0;
        int selectorBytes = 0;
        if (!readBase128Value(v, int(h + 3), &selectorId, &selectorBytes))
            break;
        const qsizetype r = h + 3 + selectorBytes;
        if (r >= n || byteAt(v, r) != 0x16) {
            position = h + 1;
            continue;
        }
        int number = 0;
        int numberBytes = 0;
        if (!readBase128Value(v, int(r + 1), &number, &numberBytes))
            break;
        const qsizetype b = r + 1 + numberBytes;
        if (b + 3 >= n || byteAt(v, b) != 0x14 || byteAt(v, b + 1) != 0x82 || byteAt(v, b + 2) != 0x01) {
            position = h + 1;
            continue;
        }
        const DdSymbol symbol = symbolsById.value(uint(selectorId));
        selectorName = symbol.name.isEmpty() ? QString::number(selectorId) : symbol.name;
        parts.append(QStringLiteral("%1->resource-%2").arg(number).arg(byteAt(v, b + 3)));
        position = b + 4;
    }
    if (parts.isEmpty())
        return QString();
    if (n > 2 && byteAt(v, n - 3) == 0x82 && byteAt(v, n - 2) == 0x01)
        parts.append(QStringLiteral("default->resource-%1").arg(byteAt(v, n - 1)));
    return QStringLiteral("%1: %2").arg(selectorName, parts.join(QStringLiteral(", ")));
}

// The readable form of one attribute value; empty when no rule applies.
QString attributeValueText(const QString& kind, int tag, const QByteArray& v,
                           const DdSymbolsById& symbolsById)
{
    const qsizetype n = v.size();
    const bool chart = kind == QLatin1String("chart");
    const bool grid = kind == QLatin1String("grid");
    const bool source = kind == QLatin1String("source");
    if ((chart || grid) && (tag == 3 || tag == 4)) {
        if (n == 2 && byteAt(v, 0) == 0x34)
            return QStringLiteral("size-code=%1").arg(byteAt(v, 1));
        return QString();
    }
    if (chart && tag == 5) {
        if (n == 2 && byteAt(v, 0) == 0x33)
            return QStringLiteral("chart-type-code=%1").arg(byteAt(v, 1));
        return QString();
    }
    if (chart && (tag == 6 || tag == 7)) {
        const qsizetype marker = v.indexOf(char(0x16));
        int milliseconds = 0;
        if (marker >= 0 && readBase128Value(v, int(marker + 1), &milliseconds, nullptr))
            return QStringLiteral("%1 ms").arg(milliseconds);
        return QString();
    }
    if (source && tag == 4)
        return n > 0 ? QStringLiteral("line-type-code=%1").arg(byteAt(v, n - 1)) : QString();
    if (source && tag == 5)
        return v.endsWith(QByteArray("\x16\x00", 2)) ? QStringLiteral("false") : QString();
    if (grid && tag == 6)
        return n > 0 ? QStringLiteral("encoded-value=%1").arg(byteAt(v, n - 1)) : QString();
    if (kind == QLatin1String("image") && tag == 4)
        return selectionMapText(v, symbolsById);
    return QString();
}

// Whether a display record of a named symbol starts at j: a length field that fits in the file,
// the type byte of the symbol's kind, 0x00, the symbol's id.
bool isUiRecordStart(const QByteArray& data, qint64 j, const QHash<uint, int>& typeCodeById)
{
    const qint64 size = data.size();
    if (j < 0 || j + 10 > size)
        return false;
    const quint8 type = byteAt(data, j + 4);
    if (byteAt(data, j + 5) != 0x00 || !isDisplayTypeCode(type))
        return false;
    const quint32 m = be32(data, j);
    if (m < quint32(kMinRecordLength) || qint64(m) > size - j)
        return false;
    const auto code = typeCodeById.constFind(be32(data, j + 6));
    return code != typeCodeById.cend() && *code == int(type);
}

bool isPrintableAscii(quint8 byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// Identifiers of name records (0x39, length + 1, text, 0x00) inside the bytes, other than the
// object's own name, each once and longer than two characters. Name records can stand inside one
// another (a name's text may hold 0x39 and a length byte), so that their texts could add up to
// many times the bytes; the names end once their characters would pass the count of the bytes.
QStringList embeddedRecordNames(const QByteArray& bytes, const QString& ownName)
{
    QStringList names;
    QSet<QString> seen;
    const qsizetype size = bytes.size();
    qsizetype characters = 0;
    for (qsizetype p = 2; p < size; ++p) {
        if (byteAt(bytes, p - 2) != 0x39)
            continue;
        const int m = byteAt(bytes, p - 1);
        if (m < kMinEmbeddedNameField || m > kMaxEmbeddedNameField || p + m > size
            || byteAt(bytes, p + m - 1) != 0x00)
            continue;
        bool printable = true;
        for (qsizetype i = p; printable && i < p + m - 1; ++i)
            printable = isPrintableAscii(byteAt(bytes, i));
        if (!printable)
            continue;
        const QString name = QString::fromLatin1(bytes.constData() + p, m - 1);
        if (name == ownName || name.size() <= 2 || seen.contains(name))
            continue;
        characters += name.size();
        if (characters > size)
            break;
        seen.insert(name);
        names.append(name);
    }
    return names;
}

// The references of one object as they are listed: the keys of those listed, and the attribute
// tags that any of them stands in.
struct ListedUiReferences
{
    QSet<QString> keys;
    std::array<bool, 256> tags {};
};

// Adds one reference unless its id is unknown noise or the same reference is already listed.
void addUiReference(int typeCode, uint id, int attributeTag, const QString& objectKind,
                    const DdSymbolsById& symbolsById, ListedUiReferences* listed,
                    QList<DdUiRef>* references)
{
    const auto symbol = symbolsById.constFind(id);
    const bool named = symbol != symbolsById.cend() && !symbol->name.isEmpty();
    if (!named && id <= kMaxUnnamedReferenceId)
        return;
    DdUiRef reference;
    reference.typeCode = typeCode;
    reference.attributeTag = attributeTag;
    reference.kind = symbol != symbolsById.cend() && !symbol->kind.isEmpty() ? symbol->kind
                                                                            : referenceKindWord(typeCode);
    const bool tagListed = attributeTag >= 0 && attributeTag < 256 && listed->tags[size_t(attributeTag)];
    reference.role = referenceRole(objectKind, attributeTag, tagListed);
    reference.id = id;
    reference.name = symbol != symbolsById.cend() ? symbol->name : QString();
    const QString key = QStringLiteral("%1|%2|%3").arg(typeCode).arg(id).arg(reference.kind);
    if (listed->keys.contains(key))
        return;
    listed->keys.insert(key);
    if (attributeTag >= 0 && attributeTag < 256)
        listed->tags[size_t(attributeTag)] = true;
    references->append(reference);
}

}  // namespace

namespace dd_internal {

int uiObjectTypeTag(const QString& kind)
{
    if (kind == QLatin1String("unit"))
        return 7;
    if (kind == QLatin1String("chart"))
        return 21;
    if (kind == QLatin1String("axis"))
        return 23;
    if (kind == QLatin1String("source"))
        return 25;
    if (kind == QLatin1String("grid"))
        return 27;
    if (kind == QLatin1String("image"))
        return 28;
    return -1;
}

QHash<uint, int> uiTypeCodesOfNamedSymbols(const DdSymbolsById& symbolsById)
{
    QHash<uint, int> codes;
    for (auto symbol = symbolsById.cbegin(); symbol != symbolsById.cend(); ++symbol) {
        const int code = uiObjectTypeTag(symbol->kind);
        if (code >= 0 && !symbol->name.isEmpty())
            codes.insert(symbol.key(), code);
    }
    return codes;
}

QList<qint64> uiRecordEnds(const QByteArray& data, const QList<qint64>& declaredEnds,
                           const QHash<uint, int>& typeCodeById)
{
    const qint64 size = data.size();
    // The declared ends from the last to the first. Each scan range reaches at least as far as the
    // ranges of the ends before it, so every position is tried once: the nearest record start
    // found so far is the first in the range of the end at hand when that range holds one.
    QList<qint64> descending = declaredEnds;
    std::sort(descending.begin(), descending.end(), std::greater<qint64>());
    descending.erase(std::unique(descending.begin(), descending.end()), descending.end());
    QHash<qint64, qint64> endOf;
    endOf.reserve(descending.size());
    qint64 lowestTried = std::numeric_limits<qint64>::max();
    qint64 nearest = -1;
    for (const qint64 declaredEnd : std::as_const(descending)) {
        const qint64 last = qMin(size - 10, declaredEnd + kBoundaryScanBytes);
        for (qint64 j = qMin(last, lowestTried - 1); j >= declaredEnd; --j) {
            if (isUiRecordStart(data, j, typeCodeById))
                nearest = j;
        }
        lowestTried = qMin(lowestTried, declaredEnd);
        endOf.insert(declaredEnd, nearest >= 0 && nearest <= last ? nearest
                                                                 : qMin(declaredEnd + kMissingBoundaryBytes, size));
    }
    QList<qint64> ends;
    ends.reserve(declaredEnds.size());
    for (const qint64 declaredEnd : declaredEnds)
        ends.append(endOf.value(declaredEnd));
    return ends;
}

QList<UiAttributeRange> parseUiAttributeRanges(const QByteArray& record, const QString& kind,
                                               QList<DdUiAttribute>* attributes, int* end)
{
    QList<UiAttributeRange> ranges;
    const qsizetype size = record.size();
    if (size < kMinAttributeRecordBytes) {
        if (end)
            *end = int(qMin<qsizetype>(kFirstAttributeOffset, size));
        return ranges;
    }
    int attributeEnd = kFirstAttributeOffset;
    const KindAttributes kindAttributes(kind);
    if (kindAttributes.any()) {
        QSet<int> accepted;
        qsizetype p = kFirstAttributeOffset;
        for (;;) {
            const int tag = byteAt(record, p);
            int n = 0;
            int lengthBytes = 0;
            if (!readBase128Value(record, int(p + 1), &n, &lengthBytes))
                break;
            const char* name = kindAttributes.name(tag);
            if (!name || accepted.contains(tag) || n <= 0 || p + 1 + lengthBytes + qint64(n) > size)
                break;
            accepted.insert(tag);
            UiAttributeRange range;
            range.tag = tag;
            range.offset = int(p);
            range.valueOffset = int(p + 1 + lengthBytes);
            range.end = range.valueOffset + n;
            ranges.append(range);
            if (attributes) {
                DdUiAttribute attribute;
                attribute.tag = tag;
                attribute.name = QString::fromLatin1(name);
                attribute.offset = range.offset;
                attribute.length = n;
                attribute.valueHex = hexBytes(record.mid(range.valueOffset, qMin(n, kMaxValueHexBytes)),
                                              kMaxValueHexBytes);
                attributes->append(attribute);
            }
            attributeEnd = range.end;
            if (qint64(range.end) + 2 > size)
                break;
            p = range.end;
        }
    }
    if (end)
        *end = attributeEnd;
    return ranges;
}

QList<DdUiRef> extractTypedUiRefs(const QByteArray& record, const DdSymbolsById& symbolsById,
                                  const QString& kind, const QList<UiAttributeRange>& ranges)
{
    QList<DdUiRef> references;
    ListedUiReferences listed;
    const qsizetype size = record.size();
    for (const UiAttributeRange& range : ranges) {
        const qsizetype end = range.end;
        qsizetype q = qMax(range.valueOffset, 0);
        while (q < end && q < size) {
            const quint8 byte = byteAt(record, q);
            if (byte == 0x39) {
                // A name record: passed over whole, with its terminating 0x00.
                if (q + 1 < end && q + 1 < size) {
                    const qsizetype e = q + 2 + byteAt(record, q + 1);
                    if (e <= end) {
                        q = (e < end && e < size && byteAt(record, e) == 0x00) ? e + 1 : e;
                        continue;
                    }
                }
            } else if (byte == 0xD5) {
                // A member record: a positive member number, then the referenced id.
                int member = 0;
                int memberBytes = 0;
                if (readBase128Value(record, int(q + 1), &member, &memberBytes) && member > 0) {
                    const qsizetype q2 = q + 1 + memberBytes;
                    int id = 0;
                    int idBytes = 0;
                    if (q2 < end && readBase128Value(record, int(q2), &id, &idBytes) && id >= kMinReferenceId
                        && q2 + idBytes <= end) {
                        int typeCode = uiObjectTypeTag(symbolsById.value(uint(id)).kind);
                        if (typeCode < 0)
                            typeCode = 27;
                        addUiReference(typeCode, uint(id), range.tag, kind, symbolsById, &listed, &references);
                        q = q2 + idBytes;
                        continue;
                    }
                }
            } else if (isReferenceTag(byte) && !(q > range.valueOffset && byteAt(record, q - 1) == 0x82)) {
                int id = 0;
                int idBytes = 0;
                if (readBase128Value(record, int(q + 1), &id, &idBytes) && id >= kMinReferenceId
                    && q + 1 + idBytes <= end) {
                    addUiReference(byte, uint(id), range.tag, kind, symbolsById, &listed, &references);
                    q = q + 1 + idBytes;
                    continue;
                }
            }
            ++q;
        }
    }
    return references;
}

}  // namespace dd_internal

void DdCatalog::loadUiObjects(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();

    const DdSymbolsById symbolsById = readerSymbolsById(nullptr);

    // The display symbols of this revision, each kind, name and id once, with their type codes,
    // whose records the file holds: a record starts at the length field before its head, the
    // first head behind a length field that fits in the file.
    const DdReaderSymbols::Headed displays = readerSymbols().withHeads(
        data, revision, uiObjectTypeTag, DdObjectHeadIndex::Placement::BehindLengthField, quint32(kMinRecordLength));
    QList<std::pair<const DdSymbol*, int>> selected;
    for (const DdSymbol& symbol : displays.symbols)
        selected.append({&symbol, uiObjectTypeTag(symbol.kind)});
    const DdObjectHeadIndex& recordHeads = displays.heads;

    struct FoundRecord
    {
        const DdSymbol* symbol = nullptr;
        qint64 start = 0;  // the length field, four bytes before the head
        quint32 length = 0;
    };
    QList<FoundRecord> found;
    QList<qint64> declaredEnds;
    for (const auto& [symbol, typeCode] : std::as_const(selected)) {
        const qsizetype head = recordHeads.first(quint8(typeCode), symbol->id);
        if (head < 0)
            continue;
        const quint32 length = be32(data, head - 4);
        found.append({symbol, head - 4, length});
        declaredEnds.append(head - 4 + qint64(length));
    }
    if (found.isEmpty())
        return;
    // A record ends at the next display record behind its declared end, and no later than where
    // the next record of this file starts; display symbols of one head share one record, which the
    // first of them takes.
    const QList<qint64> ends = uiRecordEnds(data, declaredEnds, readerSymbols().uiTypeCodes());
    DdRecordExtents extents;
    for (const FoundRecord& record : std::as_const(found))
        extents.place(record.start + 4, record.start);
    extents.settle(data.size());

    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!extents.keeps(k))
            continue;
        const DdSymbol& symbol = *found.at(k).symbol;
        const qint64 start = found.at(k).start;
        const quint32 length = found.at(k).length;

        DdUiObject object;
        object.kind = symbol.kind;
        object.name = symbol.name;
        object.id = symbol.id;
        object.revision = revision.isEmpty() ? symbol.revision : revision;
        object.fileName = fileName;
        object.recordOffset = int(start);

        const qint64 end = qMin<qint64>(ends.at(k), extents.limit(k));
        // A view into the file bytes: records of a large file are not copied per symbol.
        const QByteArray record = QByteArray::fromRawData(data.constData() + start, qsizetype(end - start));

        int attributeEnd = 0;
        const QList<UiAttributeRange> ranges =
            parseUiAttributeRanges(record, object.kind, &object.attributes, &attributeEnd);
        for (int k = 0; k < object.attributes.size() && k < ranges.size(); ++k) {
            DdUiAttribute& attribute = object.attributes[k];
            const QByteArray value =
                QByteArray::fromRawData(record.constData() + ranges.at(k).valueOffset, attribute.length);
            attribute.valueText = attributeValueText(object.kind, attribute.tag, value, symbolsById);
        }

        // The declared length counts only as far as the record's own bytes reach.
        const qint64 declaredLength = qMin<qint64>(length, record.size());
        object.recordLength = int(qMax<qint64>(declaredLength, qMin<qint64>(attributeEnd, record.size())));
        if (object.kind == QLatin1String("grid") && attributeEnd < declaredLength) {
            const int trailingLength = int(declaredLength - attributeEnd);
            const QByteArray value = QByteArray::fromRawData(record.constData() + attributeEnd,
                                                             qMin(trailingLength, kMaxValueHexBytes));
            DdUiAttribute trailing;
            trailing.tag = 1;
            trailing.name = QStringLiteral("data");
            trailing.offset = attributeEnd;
            trailing.length = trailingLength;
            trailing.valueHex = hexBytes(value, kMaxValueHexBytes);
            object.attributes.append(trailing);
        }

        const QByteArray own = QByteArray::fromRawData(record.constData(), object.recordLength);
        object.references = extractTypedUiRefs(own, symbolsById, object.kind, ranges);
        object.embeddedNames = embeddedRecordNames(own, object.name);

        QSet<uint> referenced;
        for (const DdUiRef& reference : std::as_const(object.references)) {
            if (referenced.contains(reference.id))
                continue;
            referenced.insert(reference.id);
            object.referencedIds.append(reference.id);
            if (!reference.name.isEmpty())
                object.referencedNames.append(reference.name);
        }

        // The record, its references (whose names are the symbols'), its attributes with their
        // value texts, and the names of its embedded records, texts of their own.
        qint64 attributeBytes = DdLoadBudget::listBytes<DdUiAttribute>(object.attributes.size());
        for (const DdUiAttribute& attribute : std::as_const(object.attributes))
            attributeBytes += DdLoadBudget::textBytes({attribute.valueText, attribute.valueHex});
        if (!m_loadBudget.keep(DdLoadBudget::listBytes<DdUiObject>(1), DdLoadBudget::Kind::Records)
            || !m_loadBudget.keep(DdLoadBudget::listBytes<DdUiRef>(object.references.size())
                                      + DdLoadBudget::listBytes<uint>(object.referencedIds.size())
                                      + DdLoadBudget::listBytes<QString>(object.referencedNames.size()),
                                  DdLoadBudget::Kind::Items)
            || !m_loadBudget.keep(attributeBytes, DdLoadBudget::Kind::Values)
            || !m_loadBudget.keep(DdLoadBudget::textListBytes(object.embeddedNames), DdLoadBudget::Kind::Names))
            return;

        const auto label = labelIndex.constFind(object.name);
        if (label != labelIndex.cend() && *label >= 0 && *label < m_labels.size()) {
            const DdLabel& texts = m_labels.at(*label);
            object.labelEn = texts.texts.value(QStringLiteral("en"));
            object.labelZh = texts.texts.value(QStringLiteral("zh"));
        }

        const auto mergeKey = [](const DdUiObject& o) { return o.kind + QChar(0x1F) + o.name; };
        if (!m_uiObjectMerge.covers(m_uiObjects))
            m_uiObjectMerge.build(m_uiObjects, mergeKey);
        const QString key = mergeKey(object);
        const qsizetype existing = m_uiObjectMerge.first(key);
        if (existing < 0) {
            m_uiObjectMerge.add(key, m_uiObjects.size());
            m_uiObjects.append(object);
        } else if (m_uiObjects.at(existing).recordLength <= object.recordLength) {
            m_uiObjects[existing] = object;
        }
        m_uiObjectMerge.follow(m_uiObjects);
    }
}
