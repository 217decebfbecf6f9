// Damaged packages: the directory load over many mutated copies of a package that holds a record
// of every kind must end normally every time (no crash, no sanitizer report, no endless loop), and
// what it loads must stay usable through the catalog's lookups.

#include "dd_catalog.h"
#include "dd_synthetic_package.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kMutatedCopies = 200;

bool isCompiledFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("fm8") || suffix == QLatin1String("fm6") || suffix == QLatin1String("fms")
        || suffix == QLatin1String("aot");
}

// Flips, overwrites and truncations in the compiled files, chosen by the seed.
DdFixturePackage mutated(const DdFixturePackage& original, quint32 seed)
{
    QRandomGenerator random(seed);
    DdFixturePackage package = original;
    for (auto& [path, bytes] : package.files) {
        if (!isCompiledFile(path) || bytes.isEmpty() || random.bounded(4) == 0)
            continue;
        const int flips = 1 + int(random.bounded(24));
        for (int i = 0; i < flips; ++i) {
            const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
            if (random.bounded(2) == 0)
                bytes[at] = char(quint8(bytes.at(at)) ^ quint8(1u << random.bounded(8)));
            else
                bytes[at] = char(random.bounded(256));
        }
        // Lengths and counts are the fields most worth damaging: a run of 0xFF or 0x00 somewhere.
        if (random.bounded(3) == 0) {
            const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
            const qsizetype run = qMin<qsizetype>(bytes.size() - at, 1 + random.bounded(6));
            bytes.replace(at, run, QByteArray(run, random.bounded(2) == 0 ? '\xFF' : '\0'));
        }
        if (random.bounded(3) == 0)
            bytes.truncate(qsizetype(random.bounded(quint32(bytes.size()))));
    }
    return package;
}

// Every lookup of the catalog over what it loaded.
int exerciseLookups(const DdCatalog& catalog)
{
    int found = 0;
    for (const DdObject& object : catalog.objects()) {
        found += catalog.objectByName(object.name).name == object.name;
        found += catalog.objectByName(object.name, object.revision).name == object.name;
        found += catalog.objectById(object.id).id == object.id;
        found += catalog.objectById(object.id, object.revision).id == object.id;
        catalog.shapeByName(object.name);
        catalog.shapeByName(object.name, object.revision);
    }
    for (const DdMenu& menu : catalog.menus()) {
        found += catalog.menuByName(menu.name).name == menu.name;
        found += catalog.menuByName(menu.name, menu.revision).name == menu.name;
        catalog.gridCellsForMenu(menu.name);
        catalog.gridCellsForMenu(menu.name, menu.revision);
    }
    for (const DdMethod& method : catalog.methods()) {
        found += catalog.methodByName(method.name).name == method.name;
        found += catalog.methodByName(method.name, method.revision).name == method.name;
        for (int ordinal = -1; ordinal < 12; ++ordinal)
            catalog.dictionaryTextForMethod(method, ordinal);
    }
    for (const DdBlock& block : catalog.blocks())
        found += catalog.blockByName(block.name).name == block.name;
    for (const DdCollection& collection : catalog.collections())
        found += catalog.collectionByName(collection.name).name == collection.name;
    for (const DdEditDisplay& display : catalog.editDisplays())
        found += catalog.editDisplayByName(display.name).name == display.name;
    catalog.commandObjects();
    catalog.summaryText();
    return found;
}

}  // namespace

class TestDdLoadRobustness : public QObject
{
    Q_OBJECT

private slots:
    void intactPackageReachesEveryReader();
    void mutatedCopies();
};

void TestDdLoadRobustness::intactPackageReachesEveryReader()
{
    QTemporaryDir dir;
    QVERIFY(writeDdFixturePackage(dir.path(), ddSyntheticVarietyPackage()));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(dir.path(), &error), qPrintable(error));

    // The mutations below only mean something if the intact package feeds every reader.
    QCOMPARE(catalog.files().size(), 10);
    QCOMPARE(catalog.binaryHeaders().size(), 5);
    QVERIFY(!catalog.symbols().isEmpty());
    QVERIFY(!catalog.shapes().isEmpty());
    QVERIFY(!catalog.implementations().isEmpty());
    QVERIFY(!catalog.dictionaryStrings().isEmpty());
    QVERIFY(!catalog.labels().isEmpty());
    QVERIFY(!catalog.commandTemplates().isEmpty());
    QVERIFY(!catalog.menus().isEmpty());
    QVERIFY(!catalog.methods().isEmpty());
    QVERIFY(!catalog.editDisplays().isEmpty());
    QVERIFY(!catalog.blocks().isEmpty());
    QVERIFY(!catalog.collections().isEmpty());
    QVERIFY(!catalog.members().isEmpty());
    QVERIFY(!catalog.uiObjects().isEmpty());
    QVERIFY(!catalog.commandObjects().isEmpty());

    // Both revisions: one from its symbol table, one from the symbols embedded in its .fm8.
    QCOMPARE(catalog.objectByName("read_pv", "0A/01").details->templateCommandNumber, 1);
    QCOMPARE(catalog.objectByName("read_pv", "0A/02").details->templateCommandNumber, 1);
    QCOMPARE(catalog.objectByName("write_loop_mode", "0A/01").details->templateCommandNumber, 300);
    QCOMPARE(catalog.objectByName("pv", "0A/01").details->unitCode, 32);
    QCOMPARE(catalog.menuByName("root_menu").items.size(), 6);
    QCOMPARE(catalog.methodByName("abort_method").sourceKind, QString("external"));
    QVERIFY(!catalog.methodByName("abort_method").body.isEmpty());
    QVERIFY(exerciseLookups(catalog) > 0);
}

void TestDdLoadRobustness::mutatedCopies()
{
    const DdFixturePackage original = ddSyntheticVarietyPackage();
    QTemporaryDir dir;
    for (int copy = 0; copy < kMutatedCopies; ++copy) {
        const QString directory = dir.filePath(QStringLiteral("copy"));
        QVERIFY(QDir(directory).removeRecursively());
        const quint32 seed = 0x5EED0000u + quint32(copy);
        QVERIFY(writeDdFixturePackage(directory, mutated(original, seed)));

        DdCatalog catalog;
        QString error;
        const bool ok = catalog.loadFromDirectory(directory, &error);
        // A load either succeeds with its leaf or fails with a reason; the text tables alone keep
        // every copy loadable here.
        QVERIFY2(ok, qPrintable(QStringLiteral("seed %1: %2").arg(seed, 0, 16).arg(error)));
        QVERIFY(error.isEmpty());
        QCOMPARE(catalog.directoryPath(), QDir::cleanPath(directory));
        QVERIFY(catalog.objects().size() <= catalog.symbols().size());
        exerciseLookups(catalog);
    }
}

QTEST_GUILESS_MAIN(TestDdLoadRobustness)
#include "test_dd_load_robustness.moc"
