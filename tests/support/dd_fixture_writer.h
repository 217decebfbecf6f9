#pragma once

// Writes DD packages for tests: compiled DD files (header, object table with embedded symbol
// records, name attributes, tagged dictionary texts, label blocks, enumeration and unit entries,
// variable records) and the text tables (symbols.txt / .sym, .imp / .im8, shapes.txt).
//
// A compiled file is described by a DdFixtureFile: a header, a list of object records and a list
// of byte blocks written after the object table. Every record kind is a DdFixtureObject (type,
// subtype, id, name and tagged attributes before and after the name attribute); builders for
// particular kinds (variables here; commands, menus, METHODs ... in files of their own) only fill
// one in, and blocks are plain bytes made by their builders. The bytes are written from the file
// format alone; nothing here calls the catalog's readers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Encodings
// ---------------------------------------------------------------------------------------------

// Big-endian base-128 (high bit = more bytes follow), padded with leading 0x80 groups to at least
// minBytes bytes.
QByteArray ddFixtureBase128(quint32 value, int minBytes = 1);
// The same with the lowest 7 bits first.
QByteArray ddFixtureBase128LittleEndian(quint32 value);
QByteArray ddFixtureBe32(quint32 value);
QByteArray ddFixtureBe16(quint16 value);
// Bytes from hexadecimal text such as "0F 02 82 04" (blanks optional).
QByteArray ddFixtureHex(const char* text);

// (language tag, text) pairs of a language-tagged text.
using DdFixtureTexts = QList<std::pair<QString, QString>>;

// "|en|Pressure|zh|压力" as UTF-8.
QByteArray ddFixtureTaggedText(const DdFixtureTexts& texts);

// ---------------------------------------------------------------------------------------------
// Object records
// ---------------------------------------------------------------------------------------------

struct DdFixtureAttribute
{
    int tag = 0;
    QByteArray value;
    bool verbatim = false;  // write value as it stands, without tag and length

    // tag, base-128 length, value.
    static DdFixtureAttribute tagged(int tag, const QByteArray& value);
    // Bytes written as they stand.
    static DdFixtureAttribute raw(const QByteArray& bytes);
};

// One record of the object table:
//   length L (4 bytes) | type | subtype | id (4 bytes) | 4 reserved bytes |
//   attributes before the name | name attribute | attributes after the name | 13 trailer bytes
// L counts the bytes from the type byte to the end of the last attribute. The name attribute is
// the tag nameTag with the value 0xBA, base-128 m, then the m bytes 0x39, base-128 k, the k - 1
// name bytes and 0x00.
struct DdFixtureObject
{
    quint8 type = 1;
    quint8 subtype = 0;
    quint32 id = 0;
    QByteArray name;  // empty: no name attribute
    int nameTag = 0x01;
    QList<DdFixtureAttribute> beforeName;
    QList<DdFixtureAttribute> afterName;
    QByteArray reserved = QByteArray(4, '\0');
    QByteArray trailer = QByteArray(13, '\0');
};

// Type and subtype of a kind word ("variable", "command", ..., "array", "collection").
DdFixtureObject ddFixtureObject(const QString& kind, quint32 id, const QByteArray& name);
// The kind word of a type and subtype; empty when the pair has none.
QString ddFixtureKind(quint8 type, quint8 subtype);

QByteArray ddFixtureNameAttributeValue(const QByteArray& name);
// The bytes of one record, from its length field; with or without the 13 trailer bytes.
QByteArray ddFixtureObjectBytes(const DdFixtureObject& object, bool withTrailer = true);

// ---------------------------------------------------------------------------------------------
// Variable records
// ---------------------------------------------------------------------------------------------

struct DdFixtureFormatRef
{
    quint16 manufacturer = 0;
    quint8 deviceType = 0;
    quint8 deviceRevision = 0;
    quint8 ddRevision = 0;
    quint32 id = 0;
};

// One enumeration value item: the value and the dictionary ordinal of its text.
struct DdFixtureEnumValue
{
    quint32 value = 0;
    quint32 ordinal = 0;
};

struct DdFixtureVariable
{
    QByteArray name;
    quint32 id = 0;
    // The type attribute's value: the type code first (130 INTEGER, 132 FLOAT, 10 PACKED_ASCII,
    // ...), the generic size last. Empty: no type attribute.
    QByteArray typeValue = QByteArray("\x82\x04", 2);
    int unitCode = -1;                    // 0..383: a unit reference in the record
    std::optional<double> minValue;       // written as IEEE-754 single
    std::optional<double> defaultValue;
    std::optional<double> maxValue;
    std::optional<DdFixtureFormatRef> displayFormat;
    std::optional<DdFixtureFormatRef> editFormat;
    int labelOrdinal = -1;                // >= 1: the label marker before the name (ordinal - 1 stored)
    int directLabelOrdinal = -1;          // >= 0: 0x00 and a little-endian number right after the name
    QList<DdFixtureEnumValue> enumValues; // value items in the block after the name
    QList<int> enumCodes;                 // value codes in the block after the name
    QList<DdFixtureAttribute> extraBeforeName;
};

// The type attribute value for a code and generic size: code, size (or the code alone for size < 0).
QByteArray ddFixtureTypeValue(quint8 code, int size);
DdFixtureObject ddFixtureVariableObject(const DdFixtureVariable& variable);

// ---------------------------------------------------------------------------------------------
// Command records (dd_fixture_writer_commands.cpp)
// ---------------------------------------------------------------------------------------------

// One item of an item list: 0x01, 0x0C and the base-128 id, or, with a mask, 0x03, 0x0C, the id
// and the mask in base-128 (1 to 16383, one or two bytes).
struct DdFixtureCommandItem
{
    quint32 id = 0;
    quint32 mask = 0;  // 0: no mask
};

// A command record: number attributes before the name (82 01 <number> and, after it, 82 01
// <operation code>; with wideNumber the operation code first and the number as 82 02 with two
// base-128 bytes), then one item-list block (0xCE, byte count, items, one closing 0x00) per list
// after the name, then the delegate name as a block of its own. A record whose delegate name
// occurs in it must follow the delegate's record in the file: the readers find a name at its
// first occurrence.
struct DdFixtureCommand
{
    QByteArray name;
    quint32 id = 0;
    int number = -1;         // -1: none
    int operationCode = -1;  // -1: none
    bool wideNumber = false;
    QList<QList<DdFixtureCommandItem>> itemLists;  // usually request, then reply
    QByteArray delegateName;                       // empty: none
    QList<DdFixtureAttribute> extraBeforeName;     // after the number attributes
    QList<DdFixtureAttribute> extraAfterName;      // before the item lists
};

// The item-list block value: the items and one closing 0x00.
QByteArray ddFixtureCommandItemList(const QList<DdFixtureCommandItem>& items);
DdFixtureObject ddFixtureCommandObject(const DdFixtureCommand& command);
// The record of a command with a request and a reply list: the number (-1: none, and then no
// operation code either) and operation code, the number wide from 128 on.
DdFixtureObject ddFixtureCommandObject(const QByteArray& name, quint32 id, int number, int operationCode,
                                       const QList<DdFixtureCommandItem>& request,
                                       const QList<DdFixtureCommandItem>& reply);

// ---------------------------------------------------------------------------------------------
// Menus, edit displays and blocks (dd_fixture_writer_menus.cpp)
// ---------------------------------------------------------------------------------------------

// One item reference: a tag byte, then the id in base-128 padded to idBytes bytes (two bytes by
// default, so even an id below 128 starts with a byte whose high bit is set), then `trailing`.
struct DdFixtureItemRef
{
    quint8 tag = 0x0C;
    quint32 id = 0;
    int idBytes = 2;
    QByteArray trailing;
};

QByteArray ddFixtureItemRefs(const QList<DdFixtureItemRef>& refs);

// A menu, edit display or block record: the references in one attribute after the name (or, for
// a block, after its head when it has no name).
struct DdFixtureGroup
{
    QByteArray name;
    quint32 id = 0;
    QList<DdFixtureItemRef> items;
    QList<DdFixtureAttribute> extraBeforeName;
    QList<DdFixtureAttribute> extraAfterItems;
};

DdFixtureObject ddFixtureMenuObject(const DdFixtureGroup& menu);
DdFixtureObject ddFixtureEditDisplayObject(const DdFixtureGroup& editDisplay);
DdFixtureObject ddFixtureBlockObject(const DdFixtureGroup& block);

// ---------------------------------------------------------------------------------------------
// Display objects: unit, chart, axis, source, grid, image (dd_fixture_writer_ui_objects.cpp)
// ---------------------------------------------------------------------------------------------

// The tag of a display object's identifier attribute: unit 1, chart 9, axis 7, source 8, grid 8,
// image 5; -1 for other kinds.
int ddFixtureUiIdentifierTag(const QString& kind);
// A display object record: the attributes in order, then the name attribute under the kind's
// identifier tag (kinds without one, such as graph, keep the default name tag).
DdFixtureObject ddFixtureUiObject(const QString& kind, quint32 id, const QByteArray& name,
                                  const QList<DdFixtureAttribute>& attributes);
// A reference inside an attribute value: the referenced item's type code, then its base-128 id.
QByteArray ddFixtureUiReference(quint8 typeCode, quint32 id);
// A member reference: 0xD5, the base-128 member number, the base-128 id.
QByteArray ddFixtureUiMemberReference(quint32 member, quint32 id);
// A name record inside a value: 0x39, name length + 1, the name, 0x00.
QByteArray ddFixtureUiNameRecord(const QByteArray& name);
// Size code ('4', code), chart type ('3', code), a time (0x16, base-128 milliseconds).
QByteArray ddFixtureUiSizeCode(quint8 code);
QByteArray ddFixtureUiChartType(quint8 code);
QByteArray ddFixtureUiMilliseconds(quint32 milliseconds);

// One entry of an image's selection map: while the selector variable holds `value`, the image
// shows resource `resource`.
struct DdFixtureUiSelection
{
    quint32 selectorId = 0;
    quint32 value = 0;
    quint8 resource = 0;
};

// Per entry D6 07 18, base-128 selector id, 16, base-128 value, 14 82 01, resource; then 82 01 and
// the default resource when one (0..255) is given.
QByteArray ddFixtureUiSelectionMap(const QList<DdFixtureUiSelection>& entries, int defaultResource = -1);

// ---------------------------------------------------------------------------------------------
// Blocks written after the object table
// ---------------------------------------------------------------------------------------------

// Each run as a tagged text followed by 0x00.
QByteArray ddFixtureDictionaryBlock(const QList<DdFixtureTexts>& runs);
// Length byte h + 1, the h identifier bytes, 0x00, base-128 length f, f bytes of tagged text.
QByteArray ddFixtureLabelBlock(const QByteArray& identifier, const DdFixtureTexts& texts);
// 87 EC 80, value, name length + 1, name, 0x00, text length (0 for none), tagged text.
QByteArray ddFixtureEnumEntry(quint8 value, const QByteArray& name, const DdFixtureTexts& texts);
// 87 E8, page 80 (code < 128) or 81 (code - 128), name length + 1, name, 0x00, text length, text.
QByteArray ddFixtureUnitEntry(int code, const QByteArray& name, const DdFixtureTexts& texts);

// ---------------------------------------------------------------------------------------------
// METHOD records and source texts (dd_fixture_writer_methods.cpp)
// ---------------------------------------------------------------------------------------------

// One METHOD record. Right after its name attribute stands the body tag: 0x03 with a base-128
// length and the body (inline), or 0x43 with a base-128 length and, optionally, 00 01 and the
// external index (external: the text itself lies in the file's source pool).
struct DdFixtureMethod
{
    QByteArray name;
    quint32 id = 0;
    bool external = false;
    QByteArray body;          // inline: the bytes after the length (a trailing 0x00 is kept)
    int declaredLength = -1;  // < 0: the size of body
    int externalIndex = -1;   // 0..255: 00 01 and this byte after an external length
    // >= 0: filler before the name makes the body tag stand exactly this many bytes after the
    // start of the record's head (type 05, subtype 00, the four id bytes).
    int headToTagDistance = -1;
    QByteArray fillerPrefix;  // first bytes of that filler (for instance a second head)
};

DdFixtureObject ddFixtureMethodObject(const DdFixtureMethod& method);
// Bytes from the start of the head to the body tag, as the record would be written now.
int ddFixtureMethodHeadToTagDistance(const DdFixtureObject& object);
// A source text of the file's pool: the text followed by 0x00.
QByteArray ddFixtureMethodSourceBlock(const QByteArray& text);
// A METHOD source text as compilers write it: "{", a line feed, the statements, a line feed, "}".
QByteArray ddFixtureMethodSourceText(const QByteArray& statements);

// ---------------------------------------------------------------------------------------------
// Compiled file
// ---------------------------------------------------------------------------------------------

struct DdFixtureHeader
{
    quint32 headerSize = 32;  // offset of the first record
    quint32 thirdSize = 0;
    quint32 manufacturerId = 0x26;  // 24 bits
    quint16 deviceType = 0x06;
    quint8 deviceRevision = 1;
    quint8 ddRevision = 1;
    quint8 byte23 = 0;
    quint8 byte24 = 0;
};

struct DdFixtureFile
{
    DdFixtureHeader header;
    // A nameless record of no kind first in the table. It keeps a stray length-like byte sequence
    // inside the first real record from tying with the real chain of records.
    bool leadingPaddingRecord = true;
    QList<DdFixtureObject> objects;
    QList<QByteArray> blocks;
};

// The file bytes; the object-table size in the header makes the table end where the last record
// ends.
QByteArray ddFixtureFileBytes(const DdFixtureFile& file);

// ---------------------------------------------------------------------------------------------
// Text tables
// ---------------------------------------------------------------------------------------------

struct DdFixtureSymbolRow
{
    QString kind;
    QString name;
    QString extra;
    quint32 id = 0;
    QString annotation;  // written as "(annotation)" when not empty
};

struct DdFixtureImplementationRow
{
    QString name;
    quint32 columns[5] = {0, 0, 0, 0, 0};
    int column6 = 0;
    QString text;
};

struct DdFixtureShapeRow
{
    int id = 0;
    QString name;
    QString typeName;
    int size = 0;
};

struct DdFixtureShapeSection
{
    int deviceRevision = -1;  // < 0: rows before any "Device Rev" header
    int ddRevision = -1;
    QList<DdFixtureShapeRow> rows;
};

QByteArray ddFixtureSymbolTable(const QList<DdFixtureSymbolRow>& rows);
QByteArray ddFixtureImplementationTable(const QList<DdFixtureImplementationRow>& rows);
QByteArray ddFixtureShapeTable(const QList<DdFixtureShapeSection>& sections);
// One symbol row per named object of the file.
QList<DdFixtureSymbolRow> ddFixtureSymbolRows(const DdFixtureFile& file);

// ---------------------------------------------------------------------------------------------
// Files on disk
// ---------------------------------------------------------------------------------------------

struct DdFixturePackage
{
    QList<std::pair<QString, QByteArray>> files;  // path relative to the package root, content

    void add(const QString& relativePath, const QByteArray& content) { files.append({relativePath, content}); }
};

// The bytes of all files of a package.
qint64 ddFixturePackageBytes(const DdFixturePackage& package);

bool writeDdFixtureBytes(const QString& path, const QByteArray& bytes);
// Writes every file below the directory, creating subdirectories.
bool writeDdFixturePackage(const QString& directory, const DdFixturePackage& package);
