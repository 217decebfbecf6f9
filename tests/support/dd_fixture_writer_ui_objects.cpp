// Display object records (unit, chart, axis, source, grid, image) for the DD fixture writer, and
// the value encodings their attributes use.

#include "dd_fixture_writer.h"

namespace {

struct IdentifierTag
{
    const char* kind;
    int tag;
};

// "source" and "grid" share a tag, so a tag alone does not give back the kind.
const IdentifierTag kIdentifierTags[] = {
    {"unit", 1}, {"chart", 9}, {"axis", 7}, {"source", 8}, {"grid", 8}, {"image", 5},
};

}  // namespace

int ddFixtureUiIdentifierTag(const QString& kind)
{
    for (const IdentifierTag& entry : kIdentifierTags) {
        if (kind == QLatin1String(entry.kind))
            return entry.tag;
    }
    // Tells ddFixtureUiObject() to keep the name tag that ddFixtureObject() set.
    return -1;
}

DdFixtureObject ddFixtureUiObject(const QString& kind, quint32 id, const QByteArray& name,
                                  const QList<DdFixtureAttribute>& attributes)
{
    DdFixtureObject object = ddFixtureObject(kind, id, name);
    const int identifierTag = ddFixtureUiIdentifierTag(kind);
    if (identifierTag >= 0)
        object.nameTag = identifierTag;
    // Replaces the list instead of appending to it, so the attributes stand before the name in the
    // order given.
    object.beforeName = attributes;
    return object;
}

QByteArray ddFixtureUiReference(quint8 typeCode, quint32 id)
{
    return QByteArray(1, char(typeCode)) + ddFixtureBase128(id);
}

// The member number comes before the object id; both vary in length, so swapping them changes the
// meaning without changing the form.
QByteArray ddFixtureUiMemberReference(quint32 member, quint32 id)
{
    return QByteArray(1, char(0xD5)) + ddFixtureBase128(member) + ddFixtureBase128(id);
}

QByteArray ddFixtureUiNameRecord(const QByteArray& name)
{
    // The count byte includes the closing NUL, so 254 bytes is the longest name that fits. "abc"
    // becomes 39 04 61 62 63 00.
    Q_ASSERT(name.size() < 255);
    QByteArray bytes;
    bytes.append(char(0x39));
    bytes.append(char(name.size() + 1));
    bytes.append(name);
    bytes.append('\0');
    return bytes;
}

// The lead byte is the character '4' (0x34), not the number 4; ddFixtureUiChartType() likewise
// leads with 0x33.
QByteArray ddFixtureUiSizeCode(quint8 code)
{
    return QByteArray(1, '4') + QByteArray(1, char(code));
}

QByteArray ddFixtureUiChartType(quint8 code)
{
    return QByteArray(1, '3') + QByteArray(1, char(code));
}

QByteArray ddFixtureUiMilliseconds(quint32 milliseconds)
{
    return QByteArray(1, char(0x16)) + ddFixtureBase128(milliseconds);
}

// Entries come first, in list order, and the default closes the value without the 0x14 that
// precedes each entry's resource. Selector 5, value 2, resource 7 with default 9 gives D6 07 18 05
// 16 02 14 82 01 07 82 01 09. A negative default is left out, while 0 is written.
QByteArray ddFixtureUiSelectionMap(const QList<DdFixtureUiSelection>& entries, int defaultResource)
{
    QByteArray bytes;
    for (const DdFixtureUiSelection& entry : entries) {
        bytes.append("\xD6\x07\x18", 3);
        bytes.append(ddFixtureBase128(entry.selectorId));
        bytes.append(char(0x16));
        bytes.append(ddFixtureBase128(entry.value));
        bytes.append("\x14\x82\x01", 3);
        bytes.append(char(entry.resource));
    }
    if (defaultResource >= 0) {
        Q_ASSERT(defaultResource <= 255);
        bytes.append("\x82\x01", 2);
        bytes.append(char(defaultResource));
    }
    return bytes;
}
