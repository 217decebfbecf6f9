// Hostile packages in which two counts multiply unless every reader keeps only what its own bytes
// hold: each loads, or is refused with its message, and what the catalog keeps stays in proportion
// to the package's bytes.

#include "dd_catalog.h"
#include "dd_catalog_test_access.h"
#include "dd_hostile_packages.h"
#include "dd_hostile_packages_commands.h"
#include "dd_scan_work.h"
#include "dd_synthetic_package.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

Q_DECLARE_METATYPE(DdHostileShape)

namespace {

// Elements and characters kept per byte of the package, plus a little for the smallest packages:
// far below what a shape whose counts multiply keeps at the tests' sizes.
constexpr qint64 kElementsPerByte = 1;
constexpr qint64 kCharactersPerByte = 4;
constexpr qint64 kSmallPackageElements = 4096;
constexpr qint64 kSmallPackageCharacters = 65536;

// The package of the known shape of that name at size n; none when there is no such shape.
DdFixturePackage shapePackage(const QString& name, int n)
{
    for (const DdHostileShape& known : ddHostileShapes()) {
        if (known.name == name)
            return known.make(n);
    }
    return DdFixturePackage();
}

// A load refused by its work limit: one line that says so, and nothing of the package kept.
void verifyRefusedForWork(const DdCatalog& catalog, const QString& error)
{
    QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("耗时过多")), qPrintable(error));
    QVERIFY(!error.contains(QLatin1Char('\n')));
    QCOMPARE(ddCatalogKeptElements(catalog).elements, qint64(0));
    QVERIFY(catalog.symbols().isEmpty());
    QVERIFY(catalog.objects().isEmpty());
}

}  // namespace

class TestDdHostileShapes : public QObject
{
    Q_OBJECT

private slots:
    void loadKeepsWhatItsBytesHold_data()
    {
        QTest::addColumn<DdHostileShape>("shape");
        for (const DdHostileShape& shape : ddHostileShapes())
            QTest::newRow(qPrintable(shape.name)) << shape;
    }

    void loadKeepsWhatItsBytesHold()
    {
        QFETCH(DdHostileShape, shape);
        const DdFixturePackage package = shape.make(shape.testN);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), package));

        DdCatalog catalog;
        QString error;
        const bool loaded = catalog.loadFromDirectory(dir.path(), &error);
        const QString refusal = shape.refusalAt(shape.testN);
        if (!refusal.isEmpty()) {
            QVERIFY2(!loaded, "the package loaded");
            QVERIFY2(error.contains(refusal), qPrintable(error));
            QCOMPARE(ddCatalogKeptElements(catalog).elements, qint64(0));
            return;
        }
        QVERIFY2(loaded, qPrintable(error));
        const qint64 bytes = ddFixturePackageBytes(package);
        const DdKeptElements kept = ddCatalogKeptElements(catalog);
        QVERIFY2(kept.elements <= kElementsPerByte * bytes + kSmallPackageElements,
                 qPrintable(QStringLiteral("%1 elements kept of %2 bytes").arg(kept.elements).arg(bytes)));
        QVERIFY2(kept.characters <= kCharactersPerByte * bytes + kSmallPackageCharacters,
                 qPrintable(QStringLiteral("%1 characters kept of %2 bytes").arg(kept.characters).arg(bytes)));
    }

    // A package that keeps more bytes than its load may keep is refused with what ran out, and the
    // catalog keeps nothing of it; at the budget it loads. The ceiling is lowered to the bytes the
    // package keeps, since no package of a test's size reaches the real one.
    void loadPastItsBudgetIsRefused_data()
    {
        QTest::addColumn<qint64>("shortBy");
        QTest::addColumn<bool>("loads");
        QTest::newRow("at the budget") << qint64(0) << true;
        QTest::newRow("one byte short") << qint64(1) << false;
        QTest::newRow("far short") << qint64(-1) << false;
    }

    void loadPastItsBudgetIsRefused()
    {
        QFETCH(qint64, shortBy);
        QFETCH(bool, loads);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), ddSyntheticVarietyPackage()));

        DdCatalog whole;
        QString error;
        QVERIFY2(whole.loadFromDirectory(dir.path(), &error), qPrintable(error));
        const qint64 kept = DdCatalogTestAccess::loadBudget(whole).keptBytes();
        QVERIFY(kept > 1000);

        DdCatalog catalog;
        DdCatalogTestAccess::loadByteCeiling(catalog) = shortBy < 0 ? kept / 10 : kept - shortBy;
        const bool loaded = catalog.loadFromDirectory(dir.path(), &error);
        QCOMPARE(loaded, loads);
        if (loads) {
            QCOMPARE(ddCatalogKeptElements(catalog).elements, ddCatalogKeptElements(whole).elements);
            return;
        }
        QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")), qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral("MB），未加载")), qPrintable(error));
        QCOMPARE(ddCatalogKeptElements(catalog).elements, qint64(0));
        QVERIFY(catalog.symbols().isEmpty());
        QVERIFY(catalog.objects().isEmpty());
    }

    // Each limit of the meter, lowered below what the package costs, stops the load: it is refused
    // with one line that names what ran out, and keeps nothing. At the limit it loads alike.
    void loadPastAMeterLimitIsRefused_data()
    {
        QTest::addColumn<bool>("work");
        QTest::addColumn<qint64>("shortBy");
        QTest::addColumn<QString>("ranOut");
        QTest::newRow("kept bytes at the limit") << false << qint64(0) << QString();
        QTest::newRow("kept bytes one short") << false << qint64(1) << QStringLiteral("占用内存过多");
        QTest::newRow("kept bytes far short") << false << qint64(-1) << QStringLiteral("占用内存过多");
        // The offset scoring of METHODs takes at most half of the work limit and gives up past it
        // (the load then goes on without an offset), so the work rows leave it its room.
        QTest::newRow("work within twice the cost") << true << qint64(-2) << QString();
        QTest::newRow("work far short") << true << qint64(-1) << QStringLiteral("耗时过多");
    }

    void loadPastAMeterLimitIsRefused()
    {
        QFETCH(bool, work);
        QFETCH(qint64, shortBy);
        QFETCH(QString, ranOut);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), ddSyntheticVarietyPackage()));

        DdCatalog whole;
        QString error;
        QVERIFY2(whole.loadFromDirectory(dir.path(), &error), qPrintable(error));
        const DdLoadBudget& meter = DdCatalogTestAccess::loadBudget(whole);
        const qint64 cost = work ? meter.workDone() : meter.keptBytes();
        QVERIFY(cost > 1000);

        DdCatalog catalog;
        qint64& ceiling = work ? DdCatalogTestAccess::loadWorkCeiling(catalog) : DdCatalogTestAccess::loadByteCeiling(catalog);
        ceiling = shortBy == -2 ? 2 * cost : shortBy < 0 ? cost / 10 : cost - shortBy;
        const bool loaded = catalog.loadFromDirectory(dir.path(), &error);
        QCOMPARE(loaded, ranOut.isEmpty());
        if (loaded) {
            QCOMPARE(ddCatalogKeptElements(catalog).elements, ddCatalogKeptElements(whole).elements);
            return;
        }
        QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")), qPrintable(error));
        QVERIFY2(error.contains(ranOut) && error.endsWith(QStringLiteral("，未加载")), qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        QCOMPARE(ddCatalogKeptElements(catalog).elements, qint64(0));
        QVERIFY(catalog.symbols().isEmpty());
        QVERIFY(catalog.objects().isEmpty());
        // The load stopped at its first charge past the limit: no reader went on after it.
        const DdLoadBudget& stopped = DdCatalogTestAccess::loadBudget(catalog);
        QVERIFY(stopped.exceeded());
        if (shortBy == -1)
            QVERIFY(work ? stopped.workDone() < cost : stopped.keptBytes() < cost);
    }

    // METHODs whose literal offsets are scored against a dictionary, with contexts of many words or
    // words crafted to cost a text's length times their own at every search: every METHOD loads,
    // and the scoring, paid as work from the meter, stops at half of the load's work and never
    // refuses the load.
    void literalScoringKeepsEveryMethod_data()
    {
        QTest::addColumn<DdHostileShape>("shape");
        QTest::addColumn<int>("methods");
        const QList<DdHostileShape> shapes = ddHostileLiteralScoringShapes();
        QCOMPARE(shapes.size(), 2);
        QTest::newRow("methods listed by wordy menus") << shapes.at(0) << shapes.at(0).testN;
        QTest::newRow("crafted words in long texts") << shapes.at(1) << 16;
    }

    void literalScoringKeepsEveryMethod()
    {
        QFETCH(DdHostileShape, shape);
        QFETCH(int, methods);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), shape.make(shape.testN)));

        DdCatalog catalog;
        QString error;
        QVERIFY2(catalog.loadFromDirectory(dir.path(), &error), qPrintable(error));
        QCOMPARE(catalog.methods().size(), methods);
        int withBody = 0;
        for (const DdMethod& method : catalog.methods())
            withBody += method.body.contains(QLatin1String("SELECT_FROM_LIST")) ? 1 : 0;
        QCOMPARE(withBody, methods);
        const DdLoadBudget& meter = DdCatalogTestAccess::loadBudget(catalog);
        QVERIFY(!meter.exceeded());
        // The scoring was charged what it did up to its share, half of the work, and stopped there;
        // the other readers of so small a package add little.
        const qint64 share = meter.workLimit() / 2;
        QVERIFY2(meter.workDone() >= share - share / 8 && meter.workDone() <= share + share / 8,
                 qPrintable(QStringLiteral("%1 of %2 work units").arg(meter.workDone()).arg(meter.workLimit())));
    }

    // Every pass over a compiled file's bytes is charged as it goes: a file full of name patterns
    // costs work for every byte passed over and every name looked up, and many small files cost a
    // share each. Below that work the load stops at its first charge past the limit, is refused in
    // one line and keeps nothing.
    void passesOverFilesAreCharged_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("leastWork");
        // Two name scans, the label walk and the read: more than 12 units a byte of patterns.
        QTest::newRow("a file of name patterns") << QStringLiteral("file_of_name_patterns") << 256
                                                 << qint64(12) * 256 * 1024;
        // Nine readers and the steps before them over each of the files.
        QTest::newRow("many small files") << QStringLiteral("files_of_edit_displays") << 40
                                          << qint64(40) * 11 * dd_internal::DdScanWork::kUnitsPerFileStep;
    }

    void passesOverFilesAreCharged()
    {
        QFETCH(QString, shape);
        QFETCH(int, n);
        QFETCH(qint64, leastWork);
        const DdFixturePackage package = shapePackage(shape, n);
        QVERIFY(!package.files.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), package));

        DdCatalog whole;
        QString error;
        QVERIFY2(whole.loadFromDirectory(dir.path(), &error), qPrintable(error));
        const qint64 cost = DdCatalogTestAccess::loadBudget(whole).workDone();
        QVERIFY2(cost >= leastWork, qPrintable(QStringLiteral("%1 units charged").arg(cost)));

        DdCatalog catalog;
        DdCatalogTestAccess::loadWorkCeiling(catalog) = cost / 3;
        QVERIFY(!catalog.loadFromDirectory(dir.path(), &error));
        verifyRefusedForWork(catalog, error);
        if (QTest::currentTestFailed())
            return;
        // Past the limit by at most one charge: a file read, or a stretch of a pass.
        const DdLoadBudget& stopped = DdCatalogTestAccess::loadBudget(catalog);
        const qint64 largestFile = std::max_element(package.files.cbegin(), package.files.cend(), [](const auto& a, const auto& b) {
                                       return a.second.size() < b.second.size();
                                   })->second.size();
        QVERIFY2(stopped.workDone() - stopped.workLimit()
                     <= 2 * largestFile + dd_internal::DdScanWork::kUnitsPerFileStep + dd_internal::DdScanWork::kUnitsPerCharge,
                 qPrintable(QStringLiteral("%1 units past %2").arg(stopped.workDone()).arg(stopped.workLimit())));
    }

    // Entries of tables read beside the pass over their bytes cost work of their own, charged as
    // they are read: the enumeration entries of a compiled file whose texts hold the next entries,
    // the texts of a dictionary of a few bytes each, and the case labels and switch heads of a
    // METHOD body. Four times the entries cost at least three times their work more; below that
    // work the load is refused in one line and keeps nothing.
    void tableEntriesAreChargedWhatTheyCost_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("n");
        QTest::addColumn<qint64>("leastUnitsPerEntry");
        // An entry, and each of the 135 bytes of its text.
        QTest::newRow("chained enumeration entries") << QStringLiteral("chained_enumeration_entries") << 1000
                                                     << qint64(200 + 24 * 135);
        QTest::newRow("tiny dictionary texts") << QStringLiteral("tiny_dictionary_texts") << 5000 << qint64(320);
        // A match of an expression over a METHOD body, and the entry kept of it.
        QTest::newRow("case labels of one METHOD body") << QStringLiteral("method_body_of_case_labels") << 2000
                                                         << qint64(512 + 2 * 32);
        QTest::newRow("switch heads of one METHOD body") << QStringLiteral("method_body_of_switch_heads") << 2000
                                                          << qint64(512 + 2 * 64);
    }

    void tableEntriesAreChargedWhatTheyCost()
    {
        QFETCH(QString, shape);
        QFETCH(int, n);
        QFETCH(qint64, leastUnitsPerEntry);
        DdHostileShape known;
        for (const DdHostileShape& candidate : ddHostileShapes()) {
            if (candidate.name == shape)
                known = candidate;
        }
        QVERIFY(known.make);
        qint64 keptElements = 0;
        const auto workOf = [&known, &keptElements](int count, qint64 ceiling, QString* error) {
            QTemporaryDir dir;
            if (!dir.isValid() || !writeDdFixturePackage(dir.path(), known.make(count)))
                return qint64(-1);
            DdCatalog catalog;
            if (ceiling > 0)
                DdCatalogTestAccess::loadWorkCeiling(catalog) = ceiling;
            catalog.loadFromDirectory(dir.path(), error);
            keptElements = ddCatalogKeptElements(catalog).elements;
            return DdCatalogTestAccess::loadBudget(catalog).workDone();
        };
        QString error;
        const qint64 few = workOf(n, 0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const qint64 many = workOf(4 * n, 0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(many - few >= 3 * n * leastUnitsPerEntry,
                 qPrintable(QStringLiteral("%1 units against %2").arg(many).arg(few)));

        workOf(4 * n, many / 2, &error);
        QVERIFY2(error.startsWith(QStringLiteral("DD 内容超过加载上限：")) && error.contains(QStringLiteral("耗时过多")),
                 qPrintable(error));
        QVERIFY(!error.contains(QLatin1Char('\n')));
        QCOMPARE(keptElements, qint64(0));
    }

    // What a load keeps costs work as well, and so do the tables it builds over its rows: the merge
    // of the symbol rows (three entries a row beside rows of a revision of their own, one
    // otherwise), and the lookup indexes of its objects (two entries each). A load charged less
    // than that would outlast its work limit on packages of many rows. Below that work it is
    // refused in one line and keeps nothing.
    void tablesOfRowsAreCharged_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("entriesPerRow");
        QTest::newRow("rows of one table") << QStringLiteral("symbol_table_at_its_row_bound") << 5000 << 3;
        QTest::newRow("rows beside files of their own revisions") << QStringLiteral("files_of_own_revisions") << 40 << 5;
    }

    void tablesOfRowsAreCharged()
    {
        QFETCH(QString, shape);
        QFETCH(int, n);
        QFETCH(int, entriesPerRow);
        const DdFixturePackage package = shapePackage(shape, n);
        QVERIFY(!package.files.isEmpty());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), package));

        DdCatalog whole;
        QString error;
        QVERIFY2(whole.loadFromDirectory(dir.path(), &error), qPrintable(error));
        const DdLoadBudget& meter = DdCatalogTestAccess::loadBudget(whole);
        const qint64 rows = whole.symbols().size();
        QVERIFY(rows >= n);
        const qint64 leastWork = DdLoadBudget::kUnitsPerKeptByte * meter.keptBytes()
                                 + rows * entriesPerRow * DdLoadBudget::kUnitsPerIndexEntry;
        QVERIFY2(meter.workDone() >= leastWork,
                 qPrintable(QStringLiteral("%1 units charged, %2 at least").arg(meter.workDone()).arg(leastWork)));

        DdCatalog catalog;
        DdCatalogTestAccess::loadWorkCeiling(catalog) = meter.workDone() / 3;
        QVERIFY(!catalog.loadFromDirectory(dir.path(), &error));
        verifyRefusedForWork(catalog, error);
    }

    // Menus that all list the same many variables: the reader stops at the first record past the
    // limit, and no later record or reader is read.
    void menusListingManyVariablesStopAtTheLimit()
    {
        constexpr int kMenus = 64;
        constexpr int kVariables = 2000;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), ddHostileMenusListingManyVariablesPackage(kMenus, kVariables)));

        DdCatalog whole;
        QString error;
        QVERIFY2(whole.loadFromDirectory(dir.path(), &error), qPrintable(error));
        QCOMPARE(whole.menus().size(), kMenus);
        const DdLoadBudget& all = DdCatalogTestAccess::loadBudget(whole);

        DdCatalog catalog;
        DdCatalogTestAccess::loadByteCeiling(catalog) = all.keptBytes() / 4;
        QVERIFY(!catalog.loadFromDirectory(dir.path(), &error));
        QVERIFY2(error.contains(QStringLiteral("占用内存过多")), qPrintable(error));
        QVERIFY(catalog.menus().isEmpty());
        const DdLoadBudget& stopped = DdCatalogTestAccess::loadBudget(catalog);
        // Past the limit by less than one record's items, and a part of the whole work done.
        QVERIFY(stopped.keptBytes() - stopped.byteLimit() <= qint64(kVariables + 1) * 24 + 160);
        QVERIFY(stopped.workDone() < all.workDone() / 2);
    }
};

QTEST_GUILESS_MAIN(TestDdHostileShapes)
#include "test_dd_hostile_shapes.moc"
