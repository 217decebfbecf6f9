/*
 * Builds the bytes of DD files and text tables from plain descriptions and writes them to disk.
 * Small encoders produce numbers and tagged texts, attribute values are made from those,
 * ddFixtureObjectBytes() joins attributes into a record, and ddFixtureFileBytes() puts header,
 * records and blocks together. Lengths stand before the data they count, so the code builds the
 * inner part first, measures it and then writes the length. The functions share no changing state,
 * only the constant kind table, which is used in both directions. Finished contents are collected
 * in a package and stored by writeDdFixturePackage().
 */
#include "dd_fixture_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cstring>

namespace {

// One row links a kind word to its two codes. Each type appears in a single row, so the order of
// the rows does not affect a search in either direction.
struct KindCode
{
    const char* kind;
    quint8 type;
    quint8 subtype;
};

// Object type and subtype of each kind word of the object table.
const KindCode kKindCodes[] = {
    {"variable", 1, 0},   {"command", 2, 0},      {"menu", 3, 0},   {"edit-display", 4, 0},
    {"method", 5, 0},     {"refresh", 6, 0},      {"unit", 7, 0},   {"write-as-one", 8, 0},
    {"block", 12, 0},     {"record", 14, 0},      {"value-array", 15, 0},
    {"chart", 21, 0},     {"graph", 22, 0},       {"axis", 23, 0},  {"waveform", 24, 0},
    {"source", 25, 0},    {"grid", 27, 0},        {"image", 28, 0},
    {"array", 9, 1},      {"collection", 10, 1},
};

// Narrows to single precision first, then copies the bit pattern with memcpy, since reading a
// float through an integer pointer is undefined behaviour. 1.0 becomes 3F 80 00 00.
QByteArray floatBytes(double value)
{
    const float single = float(value);
    quint32 bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    return ddFixtureBe32(bits);
}

// The id takes one to five bytes, so the length can only be written once the rest is built. With
// id 200 (81 48) the rest is 2 + 3 + 2 = 7 bytes, and the value starts with the marker, 82 and 07.
QByteArray formatRefValue(quint8 marker, const DdFixtureFormatRef& ref)
{
    QByteArray rest = ddFixtureBe16(ref.manufacturer);
    rest.append(char(ref.deviceType));
    rest.append(char(ref.deviceRevision));
    rest.append(char(ref.ddRevision));
    rest.append(ddFixtureBase128(ref.id));
    QByteArray value;
    value.append(char(marker));
    value.append(char(0x82));
    value.append(ddFixtureBase128(quint32(rest.size())));
    value.append(rest);
    return value;
}

QByteArray floatAttributeValue(double value)
{
    return QByteArray("\xD6\x05\x17", 3) + floatBytes(value);
}

// The tag is written as one byte, so it must lie in 0 to 255. The length is base-128: a value of
// 200 bytes is preceded by 81 48.
void appendAttribute(QByteArray* bytes, const DdFixtureAttribute& attribute)
{
    if (attribute.verbatim) {
        bytes->append(attribute.value);
        return;
    }
    bytes->append(char(attribute.tag));
    bytes->append(ddFixtureBase128(quint32(attribute.value.size())));
    bytes->append(attribute.value);
}

// Fields are neither quoted nor escaped: a blank inside a field looks like a column break, and an
// empty field leaves a bare separator.
QByteArray textLine(const QStringList& fields)
{
    return fields.join(QLatin1Char(' ')).toUtf8() + '\n';
}

}  // namespace

// Takes seven bits at a time from the low end and prepends them, so the highest group comes first.
// 300 is 2 * 128 + 44 and gives 82 2C. The loop body runs before its test, so 0 still yields one
// byte.
QByteArray ddFixtureBase128(quint32 value, int minBytes)
{
    QByteArray groups;
    do {
        groups.prepend(char(value & 0x7F));
        value >>= 7;
    } while (value != 0);
    // Padding has to come before the high bits are set, so that the added groups are marked as
    // continued too: 5 with minBytes 2 becomes 80 05.
    while (groups.size() < minBytes)
        groups.prepend('\0');
    for (int i = 0; i < groups.size() - 1; ++i)
        groups[i] = char(groups.at(i) | 0x80);
    return groups;
}

QByteArray ddFixtureBase128LittleEndian(quint32 value)
{
    QByteArray bytes;
    do {
        quint8 group = value & 0x7F;
        value >>= 7;
        // Tested after the shift, so the bit is set only when another group follows: 300 gives AC
        // 02, the reverse group order of ddFixtureBase128().
        if (value != 0)
            group |= 0x80;
        bytes.append(char(group));
    } while (value != 0);
    return bytes;
}

QByteArray ddFixtureBe32(quint32 value)
{
    QByteArray bytes;
    bytes.append(char(value >> 24));
    bytes.append(char(value >> 16));
    bytes.append(char(value >> 8));
    bytes.append(char(value));
    return bytes;
}

QByteArray ddFixtureBe16(quint16 value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value));
    return bytes;
}

// Digits are paired after the blanks are gone, so "1 2 3 4" gives the two bytes 12 34.
QByteArray ddFixtureHex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', QByteArray()));
}

// The separator is not escaped, so a '|' inside a text would read as the start of a language tag.
// Callers must take lengths from the returned bytes and not from the strings, because a character
// can need several bytes in UTF-8. An empty list gives no bytes.
QByteArray ddFixtureTaggedText(const DdFixtureTexts& texts)
{
    QByteArray bytes;
    for (const auto& [language, text] : texts) {
        bytes.append('|');
        bytes.append(language.toLatin1());
        bytes.append('|');
        bytes.append(text.toUtf8());
    }
    return bytes;
}

DdFixtureAttribute DdFixtureAttribute::tagged(int tag, const QByteArray& value)
{
    DdFixtureAttribute attribute;
    attribute.tag = tag;
    attribute.value = value;
    return attribute;
}

DdFixtureAttribute DdFixtureAttribute::raw(const QByteArray& bytes)
{
    DdFixtureAttribute attribute;
    attribute.value = bytes;
    attribute.verbatim = true;
    return attribute;
}

// An unknown word ends the program through qFatal(), because the record would otherwise keep the
// default type 1 and pass as a variable.
DdFixtureObject ddFixtureObject(const QString& kind, quint32 id, const QByteArray& name)
{
    DdFixtureObject object;
    object.id = id;
    object.name = name;
    for (const KindCode& code : kKindCodes) {
        if (kind == QLatin1String(code.kind)) {
            object.type = code.type;
            object.subtype = code.subtype;
            return object;
        }
    }
    qFatal("ddFixtureObject: unknown kind %s", qPrintable(kind));
    return object;
}

QString ddFixtureKind(quint8 type, quint8 subtype)
{
    for (const KindCode& code : kKindCodes) {
        // Rows with subtype 1 also accept subtype 10, so type 9 is "array" with either one. Other
        // rows need an exact match.
        if (code.type == type && (code.subtype == subtype || (code.subtype == 1 && subtype == 10)))
            return QString::fromLatin1(code.kind);
    }
    return QString();
}

// Two nested lengths, the inner one counting the closing zero byte. The name "abc" gives the tail
// 39 04 61 62 63 00, which is 6 bytes, so the value is BA 06 and that tail.
QByteArray ddFixtureNameAttributeValue(const QByteArray& name)
{
    QByteArray tail;
    tail.append(char(0x39));
    tail.append(ddFixtureBase128(quint32(name.size() + 1)));
    tail.append(name);
    tail.append('\0');
    QByteArray value;
    value.append(char(0xBA));
    value.append(ddFixtureBase128(quint32(tail.size())));
    value.append(tail);
    return value;
}

QByteArray ddFixtureObjectBytes(const DdFixtureObject& object, bool withTrailer)
{
    QByteArray body;
    body.append(char(object.type));
    body.append(char(object.subtype));
    body.append(ddFixtureBe32(object.id));
    body.append(object.reserved);
    for (const DdFixtureAttribute& attribute : object.beforeName)
        appendAttribute(&body, attribute);
    // The name's place in the sequence matters, as some attributes are found by standing right
    // after it. An empty name writes no attribute at all, not one of length zero.
    if (!object.name.isEmpty())
        appendAttribute(&body, DdFixtureAttribute::tagged(object.nameTag, ddFixtureNameAttributeValue(object.name)));
    for (const DdFixtureAttribute& attribute : object.afterName)
        appendAttribute(&body, attribute);

    // The length covers neither itself nor the trailer. A record with the default reserved bytes
    // and no name or attributes has a body of 10 bytes and takes 4 + 10 + 13 = 27 bytes in the
    // file.
    QByteArray bytes = ddFixtureBe32(quint32(body.size())) + body;
    if (withTrailer)
        bytes.append(object.trailer);
    return bytes;
}

// ddFixtureTypeValue(130, 4) gives 82 04, the default type of DdFixtureVariable. A size of 0 is
// still written; only a negative one is left out.
QByteArray ddFixtureTypeValue(quint8 code, int size)
{
    QByteArray value(1, char(code));
    if (size >= 0)
        value.append(char(size));
    return value;
}

// Turns the set fields into attributes in a fixed order, with extraBeforeName last and so next to
// the name. Fields at their "none" value add nothing.
DdFixtureObject ddFixtureVariableObject(const DdFixtureVariable& variable)
{
    DdFixtureObject object = ddFixtureObject(QStringLiteral("variable"), variable.id, variable.name);
    if (variable.labelOrdinal >= 1) {
        // 03 09 82 07 00 36 11 01 01 and the stored number (ordinal - 1) in exactly two bytes.
        Q_ASSERT(variable.labelOrdinal <= 16384);
        // The explicit 7 is needed because the literal contains a zero byte; without it the array
        // would end after 82 07. Two base-128 bytes hold 14 bits, hence the limit of 16384:
        // ordinal 300 is stored as 299, which is 82 2B.
        QByteArray value = QByteArray("\x82\x07\x00\x36\x11\x01\x01", 7);
        value.append(ddFixtureBase128(quint32(variable.labelOrdinal - 1), 2));
        object.beforeName.append(DdFixtureAttribute::tagged(0x03, value));
    }
    if (!variable.typeValue.isEmpty())
        object.beforeName.append(DdFixtureAttribute::tagged(15, variable.typeValue));
    // The code is split into a page byte and a low byte just as in ddFixtureUnitEntry(), so the
    // two match. Code 150 becomes 81 16, and 383 is the largest that fits, as 81 FF.
    if (variable.unitCode >= 0) {
        const bool high = variable.unitCode >= 128;
        QByteArray reference("\x03\x87\xE8", 3);
        reference.append(char(high ? 0x81 : 0x80));
        reference.append(char(high ? variable.unitCode - 128 : variable.unitCode));
        object.beforeName.append(DdFixtureAttribute::tagged(7, reference));
    }
    if (variable.displayFormat)
        object.beforeName.append(DdFixtureAttribute::tagged(16, formatRefValue(0x22, *variable.displayFormat)));
    if (variable.editFormat)
        object.beforeName.append(DdFixtureAttribute::tagged(17, formatRefValue(0x23, *variable.editFormat)));
    // The test asks whether a limit is present, not whether it is nonzero, so a minimum of 0.0 is
    // written.
    if (variable.minValue)
        object.beforeName.append(DdFixtureAttribute::tagged(18, floatAttributeValue(*variable.minValue)));
    if (variable.defaultValue)
        object.beforeName.append(DdFixtureAttribute::tagged(19, floatAttributeValue(*variable.defaultValue)));
    if (variable.maxValue)
        object.beforeName.append(DdFixtureAttribute::tagged(20, floatAttributeValue(*variable.maxValue)));
    object.beforeName.append(variable.extraBeforeName);

    QByteArray enumeration;
    for (const DdFixtureEnumValue& item : variable.enumValues) {
        QByteArray valueBytes = ddFixtureBe32(item.value);
        // Drops leading zero bytes but keeps the last one, so 0 is stored as 00 and 256 as 01 00.
        while (valueBytes.size() > 1 && valueBytes.at(0) == '\0')
            valueBytes.remove(0, 1);
        QByteArray content(1, '\0');
        content.append(valueBytes);
        content.append("\x03\x00", 2);
        content.append(QByteArray(4, '\xFF'));  // not interpreted by the format
        // Its width varies, so the item's length is measured from the finished content. Value 5
        // with ordinal 200 gives 00 05 03 00, four FF and 81 48: 10 bytes, announced by CD 0A.
        content.append(ddFixtureBase128(item.ordinal));
        enumeration.append(char(0xCD));
        enumeration.append(ddFixtureBase128(quint32(content.size())));
        enumeration.append(content);
    }
    for (int code : variable.enumCodes) {
        // These items have a fixed size, so the length is a constant: 07 counts the zero, the code
        // and the five bytes after it. They follow any value items inside the same attribute.
        enumeration.append("\xCD\x07\x00", 3);
        enumeration.append(char(code));
        enumeration.append("\x03\x02\x01\x00\x00", 5);
    }
    if (!enumeration.isEmpty())
        object.afterName.append(DdFixtureAttribute::tagged(0x15, enumeration));
    // Unlike labelOrdinal, 0 is a real ordinal here and is written as 00 00. The bytes go in raw,
    // since a tag and a length would separate them from the name.
    if (variable.directLabelOrdinal >= 0) {
        Q_ASSERT(enumeration.isEmpty());  // both would want the byte right after the name
        object.afterName.append(DdFixtureAttribute::raw(
            QByteArray(1, '\0') + ddFixtureBase128LittleEndian(quint32(variable.directLabelOrdinal))));
    }
    return object;
}

// An empty run still writes its zero byte, so the runs after it keep their position in the
// sequence.
QByteArray ddFixtureDictionaryBlock(const QList<DdFixtureTexts>& runs)
{
    QByteArray bytes;
    for (const DdFixtureTexts& run : runs) {
        bytes.append(ddFixtureTaggedText(run));
        bytes.append('\0');
    }
    return bytes;
}

// The identifier length counts the zero byte and fits one byte up to 254 characters. "abc" with
// "|en|Run" gives 04 61 62 63 00 07 and the seven text bytes.
QByteArray ddFixtureLabelBlock(const QByteArray& identifier, const DdFixtureTexts& texts)
{
    const QByteArray text = ddFixtureTaggedText(texts);
    QByteArray bytes;
    bytes.append(char(identifier.size() + 1));
    bytes.append(identifier);
    bytes.append('\0');
    bytes.append(ddFixtureBase128(quint32(text.size())));
    bytes.append(text);
    return bytes;
}

QByteArray ddFixtureEnumEntry(quint8 value, const QByteArray& name, const DdFixtureTexts& texts)
{
    QByteArray bytes("\x87\xEC\x80", 3);
    bytes.append(char(value));
    bytes.append(char(name.size() + 1));
    bytes.append(name);
    bytes.append('\0');
    // The text length byte is always written (0 for none), so the next entry is never read as text.
    const QByteArray text = ddFixtureTaggedText(texts);
    // The text length is a plain byte here, not base-128 as in a label block: 200 bytes are
    // written as C8, where the label block has 81 48.
    Q_ASSERT(text.size() < 256);
    bytes.append(char(text.size()));
    bytes.append(text);
    return bytes;
}

QByteArray ddFixtureUnitEntry(int code, const QByteArray& name, const DdFixtureTexts& texts)
{
    // Two pages are written: codes below 128 under 80, the rest less 128 under 81, where one byte
    // reaches 255 and so code 383.
    Q_ASSERT(code >= 0 && code <= 383);
    QByteArray bytes("\x87\xE8", 2);
    bytes.append(char(code >= 128 ? 0x81 : 0x80));
    bytes.append(char(code >= 128 ? code - 128 : code));
    bytes.append(char(name.size() + 1));
    bytes.append(name);
    bytes.append('\0');
    const QByteArray text = ddFixtureTaggedText(texts);
    Q_ASSERT(text.size() < 256);
    bytes.append(char(text.size()));
    bytes.append(text);
    return bytes;
}

// The record table is built first because the header, which comes before it, states its size.
QByteArray ddFixtureFileBytes(const DdFixtureFile& file)
{
    const DdFixtureHeader& h = file.header;
    QByteArray table;
    if (file.leadingPaddingRecord) {
        DdFixtureObject padding;
        padding.type = 0;
        padding.subtype = 0;
        padding.id = 0xFFFFFFFFu;
        padding.reserved = QByteArray(4, '\xFF');
        table.append(ddFixtureObjectBytes(padding));
    }
    for (const DdFixtureObject& object : file.objects)
        table.append(ddFixtureObjectBytes(object));

    QByteArray bytes("\x7F\x3F\x5F\x77", 4);
    // Written as given and met by zero filling further down. The fields take 25 bytes, so the
    // default size of 32 adds 7 zeros; a smaller size than 25 trips the assertion.
    bytes.append(ddFixtureBe32(h.headerSize));
    // The table ends 13 bytes after the last record's attributes, i.e. where its trailer ends.
    bytes.append(ddFixtureBe32(table.size() >= 13 ? quint32(table.size() - 13) : 0));
    bytes.append(ddFixtureBe32(h.thirdSize));
    bytes.append(char(h.manufacturerId >> 16));
    bytes.append(char(h.manufacturerId >> 8));
    bytes.append(char(h.manufacturerId));
    bytes.append(ddFixtureBe16(h.deviceType));
    bytes.append(char(h.deviceRevision));
    bytes.append(char(h.ddRevision));
    bytes.append(char(h.byte23));
    bytes.append(char(h.byte24));
    Q_ASSERT(h.headerSize >= quint32(bytes.size()));
    bytes.append(QByteArray(int(h.headerSize) - bytes.size(), '\0'));
    bytes.append(table);
    for (const QByteArray& block : file.blocks)
        bytes.append(block);
    return bytes;
}

QByteArray ddFixtureSymbolTable(const QList<DdFixtureSymbolRow>& rows)
{
    QByteArray bytes;
    for (const DdFixtureSymbolRow& row : rows) {
        // An empty extra is left out altogether, so the id is the third column in such a row and
        // the fourth in others.
        QStringList fields{row.kind, row.name};
        if (!row.extra.isEmpty())
            fields.append(row.extra);
        fields.append(QString::number(row.id));
        if (!row.annotation.isEmpty())
            fields.append(QStringLiteral("(%1)").arg(row.annotation));
        bytes.append(textLine(fields));
    }
    return bytes;
}

// Each row has a name, five columns, column6 and the text. The text stands last, so blanks in it
// do not shift the numbers, and an empty text leaves a trailing blank.
QByteArray ddFixtureImplementationTable(const QList<DdFixtureImplementationRow>& rows)
{
    QByteArray bytes;
    for (const DdFixtureImplementationRow& row : rows) {
        QStringList fields{row.name};
        for (quint32 column : row.columns)
            fields.append(QString::number(column));
        fields.append(QString::number(row.column6));
        fields.append(row.text);
        bytes.append(textLine(fields));
    }
    return bytes;
}

QByteArray ddFixtureShapeTable(const QList<DdFixtureShapeSection>& sections)
{
    QByteArray bytes;
    for (const DdFixtureShapeSection& section : sections) {
        // Without a header line, the rows continue whatever section was written before them. A
        // section with a negative deviceRevision therefore has to come first to stand outside any
        // revision.
        if (section.deviceRevision >= 0)
            bytes.append(QStringLiteral("Device Rev %1, DD Rev %2\n").arg(section.deviceRevision).arg(section.ddRevision).toUtf8());
        for (const DdFixtureShapeRow& row : section.rows)
            bytes.append(textLine({QString::number(row.id), row.name, row.typeName, QString::number(row.size)}));
    }
    return bytes;
}

// Rows keep the order of the objects, and repeated names are not merged. The padding record cannot
// appear, since ddFixtureFileBytes() adds it without putting it in the object list.
QList<DdFixtureSymbolRow> ddFixtureSymbolRows(const DdFixtureFile& file)
{
    QList<DdFixtureSymbolRow> rows;
    for (const DdFixtureObject& object : file.objects) {
        const QString kind = ddFixtureKind(object.type, object.subtype);
        if (object.name.isEmpty() || kind.isEmpty())
            continue;
        DdFixtureSymbolRow row;
        row.kind = kind;
        row.name = QString::fromLatin1(object.name);
        row.id = object.id;
        rows.append(row);
    }
    return rows;
}

bool writeDdFixtureBytes(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed or short
    // write leaves an existing file at that path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

bool writeDdFixturePackage(const QString& directory, const DdFixturePackage& package)
{
    // Stops at the first file that fails, and those already written stay on disk. If a path occurs
    // twice, the later content replaces the earlier.
    for (const auto& [relativePath, content] : package.files) {
        if (!writeDdFixtureBytes(QDir(directory).filePath(relativePath), content))
            return false;
    }
    return true;
}

// Sums the contents in memory, so a path added twice counts twice although one file results.
qint64 ddFixturePackageBytes(const DdFixturePackage& package)
{
    qint64 bytes = 0;
    for (const auto& file : package.files)
        bytes += file.second.size();
    return bytes;
}
