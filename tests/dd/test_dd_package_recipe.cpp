// Packages grown from recipes: any bytes decode to a recipe that grows within the package bound,
// and a small recipe grows into the package it describes.

#include "dd_catalog.h"
#include "dd_package_recipe.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks recipes for generated DD packages from both ends: arbitrary bytes are decoded and grown,
// and hand-built recipes are encoded and decoded or grown, written to disk and loaded by the
// catalog. The helper builds one lowercase group and leaves the fields it does not set at their
// defaults, so tests adjust sharing, style or choice afterwards. The limits on groups, revisions,
// files and package size are checked on decoded bytes, while the hand-built recipes check that
// fields and objects survive.
DdRecipeGroup group(DdRecipeKind kind, int count, int nameLength, int items = 0, int target = 0)
{
    DdRecipeGroup g;
    g.kind = kind;
    g.count = count;
    g.nameLength = nameLength;
    g.alphabet = DdRecipeAlphabet::Lowercase;
    g.items = items;
    g.target = target;
    return g;
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot it is named after.
class TestDdPackageRecipe : public QObject
{
    Q_OBJECT

private slots:
    void anyBytesGrowWithinTheBound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Two leading bytes plus the bytes of the maximum number of groups, so every field of a
        // full recipe is at its highest byte value.
        QTest::newRow("every byte 0xFF") << QByteArray(2 + kMaxDdRecipeGroups * kDdRecipeGroupBytes, char(0xFF));
        // Long names of bytes that are not UTF-8 in every table (each such byte is written back
        // through a table as three), with many items.
        QByteArray tables("\xFF\x03", 2);
        // Each kind adds eight bytes, the first replaced by the kind's number. The explicit length
        // 8 is needed because the literal starts with a zero byte, which would otherwise end it at
        // once.
        for (int kind = 0; kind < int(DdRecipeKind::Count); ++kind)
            tables += QByteArray("\x00\xFF\xFF\xFF\x06\xFF\x00\x01", 8).replace(0, 1, QByteArray(1, char(kind)));
        // The cut keeps the row within a full recipe if there are more kinds than groups allowed.
        QTest::newRow("every kind, long names of high bytes") << tables.left(2 + kMaxDdRecipeGroups * kDdRecipeGroupBytes);
        // The fixed seed gives the same four rows on every run, so a failing row can be repeated.
        QRandomGenerator random(45);
        for (int i = 0; i < 4; ++i) {
            QByteArray bytes(2 + kMaxDdRecipeGroups * kDdRecipeGroupBytes, '\0');
            for (char& b : bytes)
                b = char(random.bounded(256));
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(i))) << bytes;
        }
    }

    void anyBytesGrowWithinTheBound()
    {
        QFETCH(QByteArray, bytes);
        const DdPackageRecipe recipe = ddDecodePackageRecipe(bytes);
        QVERIFY(recipe.groups.size() <= kMaxDdRecipeGroups);
        QVERIFY(recipe.revisions >= 1 && recipe.revisions <= 4);
        QVERIFY(recipe.filesPerRevision >= 1 && recipe.filesPerRevision <= 8);
        const DdFixturePackage package = ddPackageFromRecipe(recipe);
        // This holds for the empty row too: no input bytes must still give a package with at least
        // one file.
        QVERIFY(!package.files.isEmpty());
        QVERIFY2(ddFixturePackageBytes(package) <= kMaxDdRecipePackageBytes,
                 qPrintable(QString::number(ddFixturePackageBytes(package))));
    }

    void recipeBytesRoundTrip()
    {
        DdPackageRecipe recipe;
        recipe.revisions = 3;
        recipe.filesPerRevision = 5;
        recipe.folders = 2;
        recipe.summarySymbolTable = true;
        DdRecipeGroup menus = group(DdRecipeKind::Menu, 300, 101, 64, 0);
        menus.sharing = DdRecipeSharing::Window;
        menus.style = DdRecipeNameStyle::Shared;
        menus.alphabet = DdRecipeAlphabet::Chinese;
        menus.revision = 2;
        menus.spread = true;
        menus.choice = 0x81;
        // 65536 is one more than 16 bits can hold, so the count must come back without wrapping to
        // 0.
        recipe.groups = {group(DdRecipeKind::Variable, 65536, 1), menus};
        const DdPackageRecipe decoded = ddDecodePackageRecipe(ddEncodePackageRecipe(recipe));
        QCOMPARE(decoded.revisions, 3);
        QCOMPARE(decoded.filesPerRevision, 5);
        QCOMPARE(decoded.folders, 2);
        QVERIFY(decoded.summarySymbolTable && !decoded.revisionSymbolTables);
        QCOMPARE(decoded.groups.size(), 2);
        QCOMPARE(decoded.groups[0].count, 65536);
        const DdRecipeGroup& m = decoded.groups[1];
        QCOMPARE(int(m.kind), int(DdRecipeKind::Menu));
        QCOMPARE(m.count, 300);
        QVERIFY(m.nameLength >= 101 && m.nameLength < 120);  // the nearest length the square law gives
        // Item counts may come back rounded, 64 as anything up to 71, while the group's count of
        // 300 must be exact.
        QVERIFY(m.items >= 64 && m.items < 72);
        QCOMPARE(int(m.sharing), int(DdRecipeSharing::Window));
        QCOMPARE(int(m.style), int(DdRecipeNameStyle::Shared));
        QCOMPARE(int(m.alphabet), int(DdRecipeAlphabet::Chinese));
        QCOMPARE(m.revision, 2);
        QVERIFY(m.spread);
        QCOMPARE(m.target, 0);
        // 0x81 has its top bit set: read back as a signed byte it would be -127 and fail here.
        QCOMPARE(int(m.choice), 0x81);
    }

    // Variables, commands replying them and a menu listing them, named in a symbol table of
    // their revision: the catalog has every one of them.
    void smallRecipeLoads()
    {
        DdPackageRecipe recipe;
        recipe.revisionSymbolTables = true;
        DdRecipeGroup commands = group(DdRecipeKind::Command, 4, 12, 3, 0);
        commands.sharing = DdRecipeSharing::Window;
        commands.choice = 128;  // numbered by their place
        // The variables come first because the commands and the menu both pass target 0, their
        // place in this list.
        recipe.groups = {group(DdRecipeKind::Variable, 10, 8), commands, group(DdRecipeKind::Menu, 1, 9, 10, 0)};
        const DdFixturePackage package = ddPackageFromRecipe(recipe);
        // The directory is deleted when this object goes out of scope, so it has to outlive the
        // load below.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), package));

        DdCatalog catalog;
        QString error;
        QVERIFY2(catalog.loadFromPath(dir.path(), &error), qPrintable(error));
        // A name length of 8 gives seven letters and one digit for ten variables, from abcdefg0 to
        // abcdefg9.
        for (int i = 0; i < 10; ++i)
            QVERIFY2(!catalog.objectByName(QStringLiteral("abcdefg") + QString::number(i)).name.isEmpty(),
                     qPrintable(QString::number(i)));
        QCOMPARE(catalog.commandObjects().size(), 4);
        QCOMPARE(catalog.menus().size(), 1);
        QCOMPARE(catalog.menus().first().items.size(), 10);
    }
};

// Runs without a GUI, so no display is needed. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestDdPackageRecipe)
#include "test_dd_package_recipe.moc"
