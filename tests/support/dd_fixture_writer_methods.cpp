// METHOD records and the source texts of external METHODs.

#include "dd_fixture_writer.h"

namespace {

constexpr int kFillerTag = 0x2E;
constexpr char kFillerByte = char(0xEE);

// A filler of exactly `size` bytes that starts with `prefix`: a tagged attribute when one fits,
// else the bytes as they stand.
DdFixtureAttribute filler(int size, const QByteArray& prefix)
{
    // The value length and the bytes that encode it depend on each other, so sizes are tried
    // upward: for size 10, a value of 8 gives 1 + 1 + 8 and fits. Some sizes have no fit: for 130,
    // a value of 127 gives 129 and 128 gives 131, so the raw form is used.
    for (int valueSize = qMax(0, size - 6); valueSize <= size; ++valueSize) {
        const int total = 1 + int(ddFixtureBase128(quint32(valueSize)).size()) + valueSize;
        if (total != size)
            continue;
        // A prefix too long for the value may still fit the raw form, which spends no bytes on tag
        // and length.
        if (prefix.size() > valueSize)
            break;
        return DdFixtureAttribute::tagged(kFillerTag, prefix + QByteArray(valueSize - int(prefix.size()), kFillerByte));
    }
    if (prefix.size() > size)
        qFatal("ddFixtureMethodObject: filler prefix longer than the filler");
    return DdFixtureAttribute::raw(prefix + QByteArray(size - int(prefix.size()), kFillerByte));
}

}  // namespace

DdFixtureObject ddFixtureMethodObject(const DdFixtureMethod& method)
{
    DdFixtureObject object = ddFixtureObject(QStringLiteral("method"), method.id, method.name);
    if (method.headToTagDistance >= 0) {
        // Measured before the filler goes in, so the difference is exactly the bytes to add. At
        // zero, a non-empty prefix still reaches filler(), which aborts.
        const int missing = method.headToTagDistance - ddFixtureMethodHeadToTagDistance(object);
        if (missing < 0)
            qFatal("ddFixtureMethodObject: head distance %d is shorter than the record allows",
                   method.headToTagDistance);
        if (missing > 0 || !method.fillerPrefix.isEmpty())
            object.beforeName.append(filler(missing, method.fillerPrefix));
    } else if (!method.fillerPrefix.isEmpty()) {
        // Two extra bytes hold the tag and a one-byte length, so a prefix of up to 127 bytes is
        // the whole value.
        object.beforeName.append(filler(int(method.fillerPrefix.size()) + 2, method.fillerPrefix));
    }

    // Zero counts as a given length; only a negative one falls back to the body size, even for an
    // external METHOD, whose body is not written.
    const quint32 declared = quint32(method.declaredLength >= 0 ? method.declaredLength : int(method.body.size()));
    QByteArray tail;
    tail.append(char(method.external ? 0x43 : 0x03));
    tail.append(ddFixtureBase128(declared));
    if (method.external) {
        if (method.externalIndex >= 0) {
            // The explicit count is needed because the literal starts with a NUL.
            tail.append("\x00\x01", 2);
            tail.append(char(method.externalIndex));
        }
    } else {
        tail.append(method.body);
    }
    // Put first so that the tag directly follows the name attribute, where
    // ddFixtureMethodHeadToTagDistance() measures to.
    object.afterName.prepend(DdFixtureAttribute::raw(tail));
    return object;
}

int ddFixtureMethodHeadToTagDistance(const DdFixtureObject& object)
{
    DdFixtureObject head = object;
    head.afterName.clear();
    // The length field (4 bytes) stands before the head; the tag follows the name attribute.
    return int(ddFixtureObjectBytes(head, false).size()) - 4;
}

QByteArray ddFixtureMethodSourceBlock(const QByteArray& text)
{
    return text + QByteArray(1, '\0');
}

QByteArray ddFixtureMethodSourceText(const QByteArray& statements)
{
    return QByteArray("{\n") + statements + QByteArray("\n}");
}
