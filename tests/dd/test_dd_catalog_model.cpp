/*
 * Checks how the catalog's data types behave when freshly constructed and when copied. An empty
 * catalog must return empty from its accessors, a copy must keep its content while the source is
 * changed through DdCatalogTestAccess, and new records must hold -1 where a field refers to
 * something and 0 for sizes and lengths. Each test builds its own objects, so the tests share no
 * state and can run in any order.
 */
#include "dd_catalog.h"
#include "dd_catalog_test_access.h"

#include <QtTest>

class TestDdCatalogModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyCatalogHasEmptyAccessors();
    void copyKeepsOldContent();
    void emptyRecordsReferToNothing();
};

void TestDdCatalogModel::emptyCatalogHasEmptyAccessors()
{
    const DdCatalog catalog;
    QVERIFY(catalog.directoryPath().isEmpty());
    QVERIFY(catalog.packagePath().isEmpty());
    QVERIFY(catalog.files().isEmpty());
    QVERIFY(catalog.symbols().isEmpty());
    QVERIFY(catalog.shapes().isEmpty());
    QVERIFY(catalog.implementations().isEmpty());
    QVERIFY(catalog.dictionaryStrings().isEmpty());
    QVERIFY(catalog.binaryHeaders().isEmpty());
    QVERIFY(catalog.commandTemplates().isEmpty());
    QVERIFY(catalog.menus().isEmpty());
    QVERIFY(catalog.methods().isEmpty());
    QVERIFY(catalog.collections().isEmpty());
    QVERIFY(catalog.editDisplays().isEmpty());
    QVERIFY(catalog.blocks().isEmpty());
    QVERIFY(catalog.members().isEmpty());
    QVERIFY(catalog.uiObjects().isEmpty());
    QVERIFY(catalog.labels().isEmpty());
    QVERIFY(catalog.objects().isEmpty());
}

void TestDdCatalogModel::copyKeepsOldContent()
{
    DdCatalog catalog;
    DdSymbol symbol;
    symbol.kind = "variable";
    symbol.name = "pressure_value";
    symbol.id = 16385;
    DdCatalogTestAccess::symbols(catalog).append(symbol);
    DdCatalogTestAccess::directoryPath(catalog) = "/dd/first";

    // Taken before the changes below, which edit an element in place, append one and replace a
    // string. Data that the two catalogs share has to be detached on each of these writes, or the
    // change would show in the copy.
    const DdCatalog copy = catalog;

    DdCatalogTestAccess::symbols(catalog)[0].name = "changed";
    DdCatalogTestAccess::symbols(catalog).append(symbol);
    DdCatalogTestAccess::directoryPath(catalog) = "/dd/second";

    QCOMPARE(copy.symbols().size(), 1);
    QCOMPARE(copy.symbols().at(0).name, QString("pressure_value"));
    QCOMPARE(copy.directoryPath(), QString("/dd/first"));
    QCOMPARE(catalog.symbols().size(), 2);
}

// The command model and the workspace read -1 as "refers to nothing"; a record that starts with 0
// there would point at command 0, unit code 0 or file offset 0.
void TestDdCatalogModel::emptyRecordsReferToNothing()
{
    const DdObject object;
    QCOMPARE(object.id, 0u);
    // The details are read through a pointer, so a default-constructed object must already have
    // them; a null pointer would crash the test here instead of failing a comparison.
    QCOMPARE(object.details->size, 0);
    QCOMPARE(object.details->implementationColumn6, -1);
    QCOMPARE(object.details->nameCommandNumber, -1);
    QCOMPARE(object.details->templateCommandNumber, -1);
    QCOMPARE(object.details->unitCode, -1);
    QVERIFY(!object.details->hasMinValue && !object.details->hasMaxValue && !object.details->hasDefaultValue);

    const DdShape shape;
    QCOMPARE(shape.displayFormatRef, -1);
    QCOMPARE(shape.editFormatRef, -1);
    QCOMPARE(shape.unitCode, -1);
    QCOMPARE(shape.size, 0);

    const DdCommandTemplate command;
    QCOMPARE(command.recordOffset, -1);
    QCOMPARE(command.recordLength, 0);
    QCOMPARE(command.commandNumber, -1);
    QCOMPARE(command.operationCode, -1);

    QCOMPARE(DdMenu().recordOffset, -1);
    QCOMPARE(DdEditDisplay().recordOffset, -1);
    QCOMPARE(DdBlock().recordOffset, -1);

    const DdMethod method;
    QCOMPARE(method.externalIndex, -1);
    QCOMPARE(method.bodyOffset, -1);
    QCOMPARE(method.bodyLength, 0);

    const DdBinaryHeader header;
    QVERIFY(!header.valid);
    QCOMPARE(header.manufacturerId, 0u);
}

// Runs the tests under QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDdCatalogModel)
#include "test_dd_catalog_model.moc"
