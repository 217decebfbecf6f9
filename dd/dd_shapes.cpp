// Variable shapes: rows of shapes.txt and the variable records of compiled files.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_file_bytes.h"
#include "dd_reader_basics.h"
#include "dd_reader_shapes.h"
#include "dd_repeated_texts.h"
#include "dd_reader_symbols.h"
#include "dd_revision_keys.h"
#include "dd_shared_tables.h"
#include "hart_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstring>

using namespace dd_internal;

namespace {

constexpr int kMaxNameBytes = 126;
constexpr int kMaxHeadDistance = 250;
constexpr int kMaxEnumBlock = 4096;

enum AttributeTag {
    UnitsTag = 7,
    TypeTag = 15,
    DisplayFormatTag = 16,
    EditFormatTag = 17,
    MinValueTag = 18,
    DefaultValueTag = 19,
    MaxValueTag = 20,
};

// (size + 3) / 4 * 3: packed ASCII keeps 4 characters in 3 bytes.
int packedAsciiBytes(qint64 characters)
{
    return int((characters + 3) / 4 * 3);
}

// The attribute words are literals: every attribute shares its word's text.
DdVariableAttribute attribute(int tag, const QString& name, const QString& text)
{
    DdVariableAttribute a;
    a.tag = tag;
    a.name = name;
    a.text = text;
    return a;
}

// The text of a format reference value, or empty when the value is not a complete one.
QString formatReferenceText(const QByteArray& value, quint8 marker, int* id)
{
    const qsizetype length = value.size();
    if (length <= 8 || byteAt(value, 0) != marker || byteAt(value, 1) != 0x82)
        return QString();
    int y = 0;
    int yBytes = 0;
    if (!readBase128Value(value, 2, &y, &yBytes) || y < 6 || y > 32 || length != y + yBytes + 2)
        return QString();
    const int p = 2 + yBytes;  // manufacturer (2), device type (1), two revision bytes
    const uint manufacturer = be16(value, p);
    const uint deviceType = byteAt(value, p + 2);
    const uint revision1 = byteAt(value, p + 3);
    const uint revision2 = byteAt(value, p + 4);
    int identifier = 0;
    int identifierBytes = 0;
    if (!readBase128Value(value, p + 5, &identifier, &identifierBytes) || p + 5 + identifierBytes != length)
        return QString();
    *id = identifier;
    return QStringLiteral("format-ref mfr=0x%1 device=0x%2 rev=%3/%4 id=%5")
        .arg(lowerHexDigits(manufacturer, 4), lowerHexDigits(deviceType, 2),
             QString::number(revision1), QString::number(revision2), QString::number(identifier));
}

// The first D6 05 17 with four bytes behind it: a big-endian IEEE-754 single.
bool floatValue(const QByteArray& value, double* result)
{
    static const QByteArray floatMarker("\xD6\x05\x17", 3);
    const qsizetype hit = value.indexOf(floatMarker);
    if (hit < 0 || hit + 7 > value.size())
        return false;
    const quint32 bits = be32(value, int(hit + 3));
    float single = 0;
    std::memcpy(&single, &bits, sizeof single);
    *result = double(single);
    return true;
}

// The blanks of a table line as the patterns of shapes.txt know them: tab, line feed, vertical
// tab, form feed, carriage return and space (no other blanks without Unicode properties).
bool isTableBlank(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u' ' || (unit >= 0x09 && unit <= 0x0D);
}

bool isAsciiDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    }
    return !text.isEmpty();
}

qsizetype skipped(QStringView line, qsizetype from, bool (*test)(QChar))
{
    while (from < line.size() && test(line.at(from)))
        ++from;
    return from;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The numbers of the first "Device Rev <d>, DD Rev <d>" of the line, blanks as the pattern
// "Device Rev\s+(\d+),\s+DD Rev\s+(\d+)" allows them; false when the line holds none.
bool revisionHeader(QStringView line, QStringView* device, QStringView* dd)
{
    static const QString deviceWord = QStringLiteral("Device Rev");
    static const QString ddWord = QStringLiteral("DD Rev");
    for (qsizetype at = line.indexOf(deviceWord); at >= 0; at = line.indexOf(deviceWord, at + 1)) {
        const qsizetype deviceStart = skipped(line, at + deviceWord.size(), isTableBlank);
        const qsizetype deviceEnd = skipped(line, deviceStart, isAsciiDigit);
        if (deviceStart == at + deviceWord.size() || deviceEnd == deviceStart || deviceEnd >= line.size()
            || line.at(deviceEnd) != QLatin1Char(','))
            continue;
        const qsizetype word = skipped(line, deviceEnd + 1, isTableBlank);
        if (word == deviceEnd + 1 || !line.mid(word).startsWith(ddWord))
            continue;
        const qsizetype ddStart = skipped(line, word + ddWord.size(), isTableBlank);
        const qsizetype ddEnd = skipped(line, ddStart, isAsciiDigit);
        if (ddStart == word + ddWord.size() || ddEnd == ddStart)
            continue;
        *device = line.mid(deviceStart, deviceEnd - deviceStart);
        *dd = line.mid(ddStart, ddEnd - ddStart);
        return true;
    }
    return false;
}

// The four fields of a shape row as "^\s*(\d+)\s+(\S+)\s+(\S+)\s+(\d+)\s*$" takes them:
// exactly four runs of non-blanks, the first and the last of digits; false for any other line.
bool shapeRowFields(QStringView line, QStringView (&fields)[4])
{
    int count = 0;
    for (qsizetype i = skipped(line, 0, isTableBlank); i < line.size();) {
        const qsizetype end = skipped(line, i, [](QChar c) { return !isTableBlank(c); });
        if (count == 4)
            return false;
        fields[count++] = line.mid(i, end - i);
        i = skipped(line, end, isTableBlank);
    }
    return count == 4 && isAsciiDigits(fields[0]) && isAsciiDigits(fields[3]);
}

}  // namespace

namespace dd_internal {

void DdReaderShapes::follow(const QList<DdShape>& shapes)
{
    // A list that no longer holds the last shape indexed is another list.
    const auto same = [](const DdShape& a, const DdShape& b) {
        return a.id == b.id && a.name == b.name && a.revision == b.revision;
    };
    if (shapes.size() < m_count || (m_count > 0 && !same(shapes.at(m_count - 1), m_last)))
        *this = DdReaderShapes();
    m_shapes = &shapes;
    if (m_count == shapes.size())
        return;
    // Consecutive shapes mostly share one revision text: the tables of its scope are looked up
    // once for each run of it. The text of the last shape indexed is held, so a shape whose
    // revision has its characters has its text.
    for (; m_count < shapes.size(); ++m_count) {
        const DdShape& shape = shapes.at(m_count);
        if (!m_scopeByName || shape.revision.constData() != m_last.revision.constData()
            || shape.revision.size() != m_last.revision.size()) {
            const QString scope = ddRevisionScopeKey(shape.revision);
            const qsizetype scopes = m_byName.size();
            m_scopeByName = &m_byName[scope];
            // A new scope may have moved the tables of the others.
            if (m_byName.size() != scopes)
                m_nextChain = nullptr;
            m_last.revision = shape.revision;
        }
        m_next.append(-1);
        const bool asked = m_nextChain && m_nextChainScope == m_scopeByName && shape.name == m_nextChainName;
        Chain& chain = asked ? *m_nextChain : (*m_scopeByName)[shape.name];
        m_nextChain = nullptr;
        if (chain.last >= 0)
            m_next[chain.last] = m_count;
        else
            chain.first = m_count;
        chain.last = m_count;
    }
    m_last.id = shapes.at(m_count - 1).id;
    m_last.name = shapes.at(m_count - 1).name;
}

QList<qsizetype> DdReaderShapes::positions(const QString& scope, const QString& name) const
{
    QList<qsizetype> positions;
    const auto byName = m_byName.constFind(scope);
    if (byName == m_byName.cend())
        return positions;
    const auto chain = byName->constFind(name);
    if (chain == byName->cend())
        return positions;
    for (qsizetype position = chain->first; position >= 0; position = m_next.at(position))
        positions.append(position);
    return positions;
}

QList<qsizetype> DdReaderShapes::positionsBeforeAppend(const QString& scope, const QString& name)
{
    const qsizetype scopes = m_byName.size();
    QHash<QString, Chain>& byName = m_byName[scope];
    // A new scope may have moved the tables of the others.
    if (m_byName.size() != scopes)
        m_scopeByName = nullptr;
    Chain& chain = byName[name];
    m_nextChain = &chain;
    m_nextChainScope = &byName;
    m_nextChainName = name;
    QList<qsizetype> positions;
    for (qsizetype position = chain.first; position >= 0; position = m_next.at(position))
        positions.append(position);
    return positions;
}

QHash<uint, QString> DdReaderShapes::firstNamesById(const QString& scope)
{
    // The ids are indexed only once asked for: those of the shapes indexed by name since then.
    if (!m_shapes)
        return QHash<uint, QString>();
    const QList<DdShape>& shapes = *m_shapes;
    QString lastRevision;
    QHash<uint, QString>* byId = nullptr;
    for (; m_idCount < m_count; ++m_idCount) {
        const DdShape& shape = shapes.at(m_idCount);
        if (!byId || shape.revision.constData() != lastRevision.constData()
            || shape.revision.size() != lastRevision.size()) {
            byId = &m_byId[ddRevisionScopeKey(shape.revision)];
            lastRevision = shape.revision;
        }
        // One lookup: an entry that the lookup made is a new id's.
        const qsizetype ids = byId->size();
        QString& firstName = (*byId)[uint(shape.id)];
        if (byId->size() != ids)
            firstName = shape.name;
    }
    return m_byId.value(scope);
}

QString variableTypeName(quint8 code)
{
    switch (code) {
    case 9: return QStringLiteral("ASCII");
    case 10: return QStringLiteral("PACKED_ASCII");
    case 12: return QStringLiteral("PASSWORD");
    case 13: return QStringLiteral("DATE");
    case 14: return QStringLiteral("HART_DATE");
    case 20: return QStringLiteral("TIME_VALUE");
    case 130: return QStringLiteral("INTEGER");
    case 131: return QStringLiteral("UNSIGNED");
    case 132: return QStringLiteral("FLOAT");
    case 133: return QStringLiteral("DOUBLE");
    case 134: return QStringLiteral("ENUMERATED");
    case 135: return QStringLiteral("BIT_ENUMERATED");
    case 136: return QStringLiteral("INDEX");
    default: return QString();
    }
}

}  // namespace dd_internal

bool DdCatalog::loadShapes(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QString deviceRevision;
    QString ddRevision;
    QString revision;
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    QStringView fields[4];
    RepeatedTexts names;
    RepeatedTexts typeNames;
    while (stream.readLineInto(&line)) {
        QStringView device;
        QStringView dd;
        if (revisionHeader(line, &device, &dd)) {
            deviceRevision = device.toString();
            ddRevision = dd.toString();
            revision = deviceRevision + QLatin1Char('/') + ddRevision;
            continue;
        }
        if (!shapeRowFields(line, fields))
            continue;
        // Past the bound a row is only counted.
        // Past the bound a row is only counted.
        if (++m_shapeRowsRead > kMaxDdShapeRows)
            continue;
        // The row's record and its name and type, shared with the rows before when they repeat
        // (the revisions are the file's).
        qint64 bytes = DdLoadBudget::listBytes<DdShape>(1);
        DdShape shape;
        shape.id = fields[0].toInt();  // 0 when it does not fit
        shape.name = names.take(fields[1], &bytes);
        shape.typeName = typeNames.take(fields[2], &bytes);
        if (!m_loadBudget.keep(bytes, DdLoadBudget::Kind::Rows))
            continue;
        shape.size = fields[3].toInt();
        if (shape.typeName.compare(QLatin1String("PACKED_ASCII"), Qt::CaseInsensitive) == 0 && shape.size > 0)
            shape.size = packedAsciiBytes(shape.size);
        shape.deviceRevision = deviceRevision;
        shape.ddRevision = ddRevision;
        shape.revision = revision;
        m_shapes.append(shape);
    }
    return true;
}

QHash<uint, QString> DdCatalog::readerShapeNamesById(const QString& scope)
{
    if (!m_readerShapes)
        m_readerShapes = std::make_shared<DdReaderShapes>();
    m_readerShapes->follow(m_shapes);
    return m_readerShapes->firstNamesById(scope);
}

void DdCatalog::loadVariableShapes(const QString& path, const QString& revision)
{
    QByteArray data;
    if (!readDdFileBytes(path, &data))
        return;
    const QString fileName = QFileInfo(path).fileName();
    const QStringList revisionParts = revision.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const QString deviceRevision = revisionParts.size() == 2 ? revisionParts.at(0) : QString();
    const QString ddRevision = revisionParts.size() == 2 ? revisionParts.at(1) : QString();
    const QString scope = ddRevisionScopeKey(revision);

    // The variables of this scope that the file names, in table order.
    const DdReaderSymbols::Named variables = readerSymbols().named(data, scope, QStringLiteral("variable"));
    const DdSourceDictionary sourceTexts(dictionaryIndex(), fileName);
    if (!m_readerShapes)
        m_readerShapes = std::make_shared<DdReaderShapes>();
    DdReaderShapes& shapes = *m_readerShapes;

    // Where each variable's record stands: the head 01 00 id at most 250 bytes before the name
    // (the nearest one counts), the name.
    struct Place
    {
        qsizetype head = -1;
        qsizetype name = -1;
        QByteArray latin1Name;
    };
    QList<Place> places(variables.symbols.size());
    QList<qsizetype> heads;
    for (qsizetype k = 0; k < variables.symbols.size(); ++k) {
        const DdSymbol& symbol = variables.symbols.at(k);
        QByteArray name = variables.latin1Names.at(k);
        const qsizetype t = name.size() <= kMaxNameBytes ? variables.patterns.first(name) : -1;
        if (t < 0)
            continue;
        char headBytes[6];
        const qsizetype candidate = lastIndexWithin(data, objectHeadBytes(0x01, symbol.id, headBytes), t,
                                                    t - kMaxHeadDistance);
        if (candidate >= 0) {
            places[k] = {candidate, t, std::move(name)};
            heads.append(candidate);
        }
    }
    // A record ends where the next one of them begins: two never claim the same bytes, and a
    // record whose name lies past that end (or whose head an earlier variable took) is none.
    // A head is claimed at its first place in the sorted list.
    std::sort(heads.begin(), heads.end());
    QList<bool> claimedHeads(heads.size(), false);

    for (qsizetype k = 0; k < variables.symbols.size(); ++k) {
        const DdSymbol& symbol = variables.symbols.at(k);
        const qsizetype h = places.at(k).head;
        const qsizetype t = places.at(k).name;
        if (h < 0)
            continue;
        const auto at = std::lower_bound(heads.cbegin(), heads.cend(), h);
        bool& claimed = claimedHeads[at - heads.cbegin()];
        if (claimed)
            continue;
        const auto next = std::upper_bound(at, heads.cend(), h);
        const qsizetype recordEnd = next == heads.cend() ? data.size() : *next;
        const QByteArray& name = places.at(k).latin1Name;
        if (t + name.size() + 3 > recordEnd)
            continue;
        claimed = true;
        const QByteArray record = data.mid(h + 6, qMax<qsizetype>(0, t - (h + 6)));
        const qsizetype recordSize = record.size();

        // Type attribute: 0F, a (1..8), then a bytes: the type code first, the generic size last.
        qsizetype typeAt = -1;
        int a = 0;
        for (qsizetype i = 2; i < recordSize; ++i) {
            const int length = byteAt(record, i - 1);
            if (byteAt(record, i - 2) == 0x0F && length >= 1 && length <= 8 && i + length <= recordSize
                && !variableTypeName(byteAt(record, i)).isNull()) {
                typeAt = i;
                a = length;
                break;
            }
        }
        if (typeAt < 0)
            continue;
        const quint8 code = byteAt(record, typeAt);
        const QString typeName = variableTypeName(code);
        int size = 0;
        switch (code) {
        case 132: size = 4; break;
        case 133: size = 8; break;
        case 20: size = 4; break;
        case 13:
        case 14: size = 3; break;
        default:
            size = a == 1 ? 0 : byteAt(record, typeAt + a - 1);
            if (code == 10 && size > 0)
                size = packedAsciiBytes(size);
            break;
        }

        // Enumeration: the record, plus the block right after the name when there is one.
        QByteArray enumSource = record;
        const qsizetype q = t + name.size() + 3;  // behind the name pattern
        if (q + 1 < recordEnd && byteAt(data, q) == 0x15) {
            int blockLength = 0;
            int blockLengthBytes = 0;
            if (readBase128Value(data, int(q + 1), &blockLength, &blockLengthBytes) && blockLength >= 1
                && blockLength <= kMaxEnumBlock && q + 1 + blockLengthBytes + blockLength <= recordEnd)
                enumSource.append(data.mid(q, 1 + blockLengthBytes + blockLength));
        }
        QList<DdEnumMember> enumMembers;
        extractEnumMembers(enumSource, sharedEnumMembers, sharedUnits, sourceTexts, symbol.name, &enumMembers);
        DdShape found;
        found.id = int(symbol.id);
        found.name = symbol.name;
        found.typeName = typeName;
        found.size = size;
        found.deviceRevision = deviceRevision;
        found.ddRevision = ddRevision;
        found.revision = revision;
        found.enumMembers = enumMembers;

        // Unit reference: 03 87 E8 followed by the code page 80 or 81 and the code.
        QList<DdVariableAttribute> attributes;
        if (recordSize >= 6) {
            for (qsizetype s = 0; s <= recordSize - 6; ++s) {
                if (byteAt(record, s) == 0x03 && byteAt(record, s + 1) == 0x87 && byteAt(record, s + 2) == 0xE8
                    && (byteAt(record, s + 3) == 0x80 || byteAt(record, s + 3) == 0x81)) {
                    found.unitCode = byteAt(record, s + 4) + (byteAt(record, s + 3) == 0x81 ? 128 : 0);
                    break;
                }
            }
        }
        if (found.unitCode >= 0) {
            const DdUnitInfo unit = sharedUnits.value(found.unitCode);
            found.unitName = unit.name;
            QString unitText = unit.textEn.isEmpty() ? unit.name : unit.textEn;
            found.unitText = unitText.remove(QChar(0)).trimmed();
            const QString codeText = lowerHexDigits(uint(found.unitCode), 2);
            attributes.prepend(attribute(UnitsTag, QStringLiteral("UNITS"),
                                         found.unitText.isEmpty()
                                             ? QStringLiteral("code=0x%1").arg(codeText)
                                             : QStringLiteral("%1 (%2) code=0x%3").arg(found.unitText, found.unitName, codeText)));
        }

        // Tagged attributes from the type attribute on.
        for (qsizetype o = typeAt - 2; o + 1 < recordSize;) {
            const int tag = byteAt(record, o);
            int length = 0;
            int lengthBytes = 0;
            if (!readBase128Value(record, int(o + 1), &length, &lengthBytes) || length < 0)
                break;
            const qsizetype v = o + 1 + lengthBytes;
            if (v + length > recordSize)
                break;
            const QByteArray value = record.mid(v, length);
            const auto lengthText = [length]() { return QLatin1String("len=") + QString::number(length); };
            if (tag == TypeTag && length >= 1 && length <= 8) {
                QString text;
                text.reserve(24);
                text.append(QLatin1String("typeCode=0x")).append(lowerHexDigits(byteAt(value, 0), 2));
                text.append(QLatin1String(" len=")).append(QString::number(length));
                attributes.append(attribute(TypeTag, QStringLiteral("TYPE"), text));
            } else if ((tag == DisplayFormatTag || tag == EditFormatTag) && length >= 4 && length <= 48) {
                const bool display = tag == DisplayFormatTag;
                int id = 0;
                const QString text = formatReferenceText(value, display ? 0x22 : 0x23, &id);
                if (!text.isEmpty()) {
                    (display ? found.displayFormatRef : found.editFormatRef) = id;
                }
                attributes.append(attribute(tag, display ? QStringLiteral("DISPLAY_FORMAT") : QStringLiteral("EDIT_FORMAT"),
                                            text.isEmpty() ? lengthText() : text));
            } else if ((tag == MinValueTag || tag == DefaultValueTag || tag == MaxValueTag) && length >= 4
                       && length <= 48) {
                double number = 0;
                const bool hasNumber = length > 6 && floatValue(value, &number);
                const QString keyWord = tag == MinValueTag       ? QStringLiteral("MIN_VALUE")
                                        : tag == DefaultValueTag ? QStringLiteral("DEFAULT_VALUE")
                                                                 : QStringLiteral("MAX_VALUE");
                if (hasNumber) {
                    if (tag == MinValueTag) {
                        found.hasMinValue = true;
                        found.minValue = number;
                    } else if (tag == DefaultValueTag) {
                        found.hasDefaultValue = true;
                        found.defaultValue = number;
                    } else {
                        found.hasMaxValue = true;
                        found.maxValue = number;
                    }
                }
                attributes.append(attribute(tag, keyWord, hasNumber ? QString::number(number, 'g', 8) : lengthText()));
            }
            o = v + length;
        }
        found.attributes = attributes;
        found.rawHex = hexBytes(record, int(recordSize));

        // Merge into the shapes of the same name and revision scope, or add a new one: every
        // shape written counts, with the values found.
        shapes.follow(m_shapes);
        const QList<qsizetype> sameName = shapes.positionsBeforeAppend(scope, found.name);
        // A record, or the update of each of the same name (which then share its lists and texts),
        // its members, attributes and raw bytes, and the members' entry by variable name.
        qint64 bytes = DdLoadBudget::listBytes<DdShape>(qMax<qsizetype>(1, sameName.size()))
            + enumMemberBytes(enumMembers) + DdLoadBudget::textBytes(found.rawHex)
            + DdLoadBudget::listBytes<DdVariableAttribute>(attributes.size());
        for (const DdVariableAttribute& attribute : std::as_const(attributes))
            bytes += DdLoadBudget::textBytes({attribute.name, attribute.text});
        if (!enumMembers.isEmpty())
            bytes += DdLoadBudget::hashBytes<QString, QList<DdEnumMember>>(1) + DdLoadBudget::textBytes(symbol.name);
        // Each member was read off the record, its text looked up and put in order among the others.
        if (!m_loadBudget.keep(bytes, DdLoadBudget::Kind::Values)
            || !m_loadBudget.work(enumMembers.size() * DdLoadBudget::kUnitsPerIndexEntry, DdLoadBudget::Kind::Values))
            return;
        if (!enumMembers.isEmpty())
            variableEnumMembers.insert(revisionNameKey(revision, symbol.name), enumMembers);
        const bool matched = !sameName.isEmpty();
        for (const qsizetype position : sameName) {
            DdShape& shape = m_shapes[position];
            if (shape.attributes.isEmpty() || shape.attributes.size() < found.attributes.size())
                shape.attributes = found.attributes;
            if (shape.rawHex.isEmpty())
                shape.rawHex = found.rawHex;
            if (shape.enumMembers.size() < found.enumMembers.size())
                shape.enumMembers = found.enumMembers;
            if (!shape.hasMinValue && found.hasMinValue) {
                shape.hasMinValue = true;
                shape.minValue = found.minValue;
            }
            if (!shape.hasMaxValue && found.hasMaxValue) {
                shape.hasMaxValue = true;
                shape.maxValue = found.maxValue;
            }
            if (!shape.hasDefaultValue && found.hasDefaultValue) {
                shape.hasDefaultValue = true;
                shape.defaultValue = found.defaultValue;
            }
            if (shape.displayFormatRef < 0)
                shape.displayFormatRef = found.displayFormatRef;
            if (shape.editFormatRef < 0)
                shape.editFormatRef = found.editFormatRef;
            if (shape.auxText1.isEmpty() && !found.auxText1.isEmpty())
                shape.auxText1 = found.auxText1;
            if (shape.auxText2.isEmpty() && !found.auxText2.isEmpty())
                shape.auxText2 = found.auxText2;
            if (shape.auxText3.isEmpty() && !found.auxText3.isEmpty())
                shape.auxText3 = found.auxText3;
            if (shape.auxText4.isEmpty() && !found.auxText4.isEmpty())
                shape.auxText4 = found.auxText4;
            if (shape.unitCode < 0 && found.unitCode >= 0) {
                shape.unitCode = found.unitCode;
                shape.unitName = found.unitName;
                shape.unitText = found.unitText;
            }
        }
        if (matched) {
            for (const qsizetype position : sameName) {
                DdShape& shape = m_shapes[position];
                if (found.typeName == QLatin1String("PACKED_ASCII") && found.size != 0) {
                    shape.typeName = found.typeName;
                    shape.size = found.size;
                } else if (shape.size <= 0 && found.size != 0) {
                    shape.typeName = found.typeName;
                    shape.size = found.size;
                }
            }
        } else {
            m_shapes.append(std::move(found));
        }
    }
}
