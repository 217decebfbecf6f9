// Menu, edit-display and block records for DD test fixtures: tagged item references after the
// name attribute, written from the byte layout of the compiled grouping records.

#include "dd_fixture_writer.h"

namespace {

// Tag of the attribute that holds the references; not a reference tag of any of the three kinds.
constexpr int kItemsTag = 0x2A;

DdFixtureObject groupObject(const QString& kind, const DdFixtureGroup& group)
{
    DdFixtureObject object = ddFixtureObject(kind, group.id, group.name);
    object.beforeName.append(group.extraBeforeName);
    if (!group.items.isEmpty())
        object.afterName.append(DdFixtureAttribute::tagged(kItemsTag, ddFixtureItemRefs(group.items)));
    object.afterName.append(group.extraAfterItems);
    return object;
}

}  // namespace

QByteArray ddFixtureItemRefs(const QList<DdFixtureItemRef>& refs)
{
    QByteArray bytes;
    for (const DdFixtureItemRef& ref : refs) {
        bytes.append(char(ref.tag));
        bytes.append(ddFixtureBase128(ref.id, ref.idBytes));
        bytes.append(ref.trailing);
    }
    return bytes;
}

DdFixtureObject ddFixtureMenuObject(const DdFixtureGroup& menu)
{
    return groupObject(QStringLiteral("menu"), menu);
}

DdFixtureObject ddFixtureEditDisplayObject(const DdFixtureGroup& editDisplay)
{
    return groupObject(QStringLiteral("edit-display"), editDisplay);
}

DdFixtureObject ddFixtureBlockObject(const DdFixtureGroup& block)
{
    return groupObject(QStringLiteral("block"), block);
}
