// Command records for DD test fixtures: number attributes, item-list blocks with bit masks and
// delegate names, written from the byte layout of a compiled command record.

#include "dd_fixture_writer.h"

namespace {

// Tag bytes of the attributes written here; none of them is a byte the readers look for.
constexpr int kFirstNumberTag = 0x10;
constexpr int kSecondNumberTag = 0x11;
constexpr int kItemListTag = 0xCE;

QByteArray numberValue(quint8 kind, int value, int minBytes)
{
    QByteArray bytes;
    bytes.append(char(0x82));
    bytes.append(char(kind));
    bytes.append(ddFixtureBase128(quint32(value), minBytes));
    return bytes;
}

}  // namespace

QByteArray ddFixtureCommandItemList(const QList<DdFixtureCommandItem>& items)
{
    QByteArray bytes;
    for (const DdFixtureCommandItem& item : items) {
        if (item.mask == 0) {
            bytes.append("\x01\x0C", 2);
            bytes.append(ddFixtureBase128(item.id));
        } else {
            Q_ASSERT(item.mask <= 16383);  // one or two base-128 bytes
            bytes.append("\x03\x0C", 2);
            bytes.append(ddFixtureBase128(item.id));
            bytes.append(ddFixtureBase128(item.mask));
        }
    }
    bytes.append('\0');
    return bytes;
}

DdFixtureObject ddFixtureCommandObject(const DdFixtureCommand& command)
{
    DdFixtureObject object = ddFixtureObject(QStringLiteral("command"), command.id, command.name);
    if (command.wideNumber) {
        // 03 82 01 <operation code>, then 04 82 02 <number in two base-128 bytes>.
        Q_ASSERT(command.operationCode < 128 && command.number < 16384);
        if (command.operationCode >= 0)
            object.beforeName.append(DdFixtureAttribute::tagged(kFirstNumberTag, numberValue(0x01, command.operationCode, 1)));
        if (command.number >= 0)
            object.beforeName.append(DdFixtureAttribute::tagged(kSecondNumberTag, numberValue(0x02, command.number, 2)));
    } else {
        // 03 82 01 <number>, then 03 82 01 <operation code>: one base-128 byte each.
        Q_ASSERT(command.number < 128 && command.operationCode < 128);
        if (command.number >= 0)
            object.beforeName.append(DdFixtureAttribute::tagged(kFirstNumberTag, numberValue(0x01, command.number, 1)));
        if (command.operationCode >= 0)
            object.beforeName.append(DdFixtureAttribute::tagged(kSecondNumberTag, numberValue(0x01, command.operationCode, 1)));
    }
    object.beforeName.append(command.extraBeforeName);
    object.afterName.append(command.extraAfterName);
    for (const QList<DdFixtureCommandItem>& items : command.itemLists)
        object.afterName.append(DdFixtureAttribute::tagged(kItemListTag, ddFixtureCommandItemList(items)));
    if (!command.delegateName.isEmpty()) {
        // The name pattern in an item-list block of its own: past the first list, and the record
        // reaches to the end of it.
        QByteArray value;
        value.append(char(0x39));
        value.append(char(command.delegateName.size() + 1));
        value.append(command.delegateName);
        value.append('\0');
        value.append('\0');
        object.afterName.append(DdFixtureAttribute::tagged(kItemListTag, value));
    }
    return object;
}

DdFixtureObject ddFixtureCommandObject(const QByteArray& name, quint32 id, int number, int operationCode,
                                       const QList<DdFixtureCommandItem>& request,
                                       const QList<DdFixtureCommandItem>& reply)
{
    DdFixtureCommand command;
    command.name = name;
    command.id = id;
    command.number = number;
    command.operationCode = number < 0 ? -1 : operationCode;
    command.wideNumber = number >= 128;
    command.itemLists = {request, reply};
    return ddFixtureCommandObject(command);
}
