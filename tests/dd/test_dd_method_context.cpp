// The text of context of a METHOD: its name, its label and the names of the menus that list it,
// each once, within the characters of the other joined texts of a load; and the load of METHODs
// that many menus of long names list, whose texts of context the load builds, reads and charges
// within that bound.

#include "dd_catalog.h"
#include "dd_hostile_packages.h"
#include "dd_load_budget.h"
#include "dd_method_context.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The characters of a text of context at most (those of a bit field's joined texts).
constexpr qsizetype kContextCharacters = 4096;

DdMethod methodListedBy(const QString& name, const QStringList& menuNames)
{
    DdMethod method;
    method.name = name;
    method.menuNames = menuNames;
    return method;
}

// `count` names of `length` characters, each its own text.
QStringList longNames(int count, int length)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("menu%1_").arg(i).leftJustified(length, QLatin1Char('a')));
    return names;
}

}  // namespace

class TestDdMethodContext : public QObject
{
    Q_OBJECT

private slots:
    void joinsEachMenuOnceWithinItsCharacters_data();
    void joinsEachMenuOnceWithinItsCharacters();
    void listingsOfOneMenuCostAComparisonEach();
    void methodsInLongMenusLoadWithinTheirText_data();
    void methodsInLongMenusLoadWithinTheirText();
};

void TestDdMethodContext::joinsEachMenuOnceWithinItsCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QString>("expected");

    const QStringList hundred = longNames(100, 126);
    // 4 096 characters hold the name (6), then 32 names of 126 and a blank each (4 064).
    const QString fitting = QStringLiteral("method ") + hundred.mid(0, 32).join(QLatin1Char(' '));

    QTest::newRow("no menu") << "method" << QString() << QStringList() << "method";
    QTest::newRow("label, then menus") << "method" << "Set range" << QStringList{"root_menu", "setup_menu"}
                                       << "method Set range root_menu setup_menu";
    QTest::newRow("a menu that lists it twice, once")
        << "method" << QString() << QStringList{"root_menu", "root_menu", "setup_menu", "root_menu"}
        << "method root_menu setup_menu";
    QTest::newRow("an empty menu name keeps its blank") << "method" << QString() << QStringList{"a", "", "b"}
                                                        << "method a  b";
    QTest::newRow("menus up to the characters") << "method" << QString() << hundred << fitting;
    QTest::newRow("a label past the characters, and no menu after it")
        << "method" << QString(kContextCharacters, QLatin1Char('x')) << QStringList{"root_menu"} << "method";
    // Equal names of menus of their own: past four times the characters, no further one is read.
    QStringList repeats;
    for (int i = 0; i < 140; ++i)
        repeats += longNames(1, 126);
    QTest::newRow("repeats of long names read no further")
        << "method" << QString() << (repeats + QStringList{QStringLiteral("late_menu")})
        << QStringLiteral("method ") + longNames(1, 126).first();
    QTest::newRow("a few repeats of long names")
        << "method" << QString() << (repeats.mid(0, 10) + QStringList{QStringLiteral("late_menu")})
        << QStringLiteral("method ") + longNames(1, 126).first() + QStringLiteral(" late_menu");
}

void TestDdMethodContext::joinsEachMenuOnceWithinItsCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QStringList, menus);
    QFETCH(QString, expected);

    QString text;
    QVERIFY(ddMethodContextText(methodListedBy(name, menus), label, nullptr, &text));
    QCOMPARE(text, expected);
    QVERIFY(text.size() <= kContextCharacters);
}

// A menu that lists a METHOD many times names it once in its listings, which share the menu's
// name: going through them costs a comparison each, not a search of the name.
void TestDdMethodContext::listingsOfOneMenuCostAComparisonEach()
{
    constexpr int kListings = 100000;
    const QString menu = longNames(1, 126).first();
    QStringList listings;
    for (int i = 0; i < kListings; ++i)
        listings.append(menu);
    DdLoadBudget meter;
    QString text;
    QVERIFY(ddMethodContextText(methodListedBy(QStringLiteral("method"), listings), QString(), &meter, &text));
    QCOMPARE(text, QStringLiteral("method ") + menu);
    QVERIFY2(meter.workDone() >= kListings, qPrintable(QString::number(meter.workDone())));
    QVERIFY2(meter.workDone() <= kListings + 1000, qPrintable(QString::number(meter.workDone())));

    // Past the meter's limit no text comes out.
    DdLoadBudget small;
    small.start(0, DdLoadBudget::kByteCeiling, kListings / 2);
    QVERIFY(!ddMethodContextText(methodListedBy(QStringLiteral("method"), listings), QString(), &small, &text));
    QVERIFY(text.isEmpty());
}

void TestDdMethodContext::methodsInLongMenusLoadWithinTheirText_data()
{
    QTest::addColumn<int>("methods");

    QTest::newRow("40 METHODs") << 40;
    QTest::newRow("160 METHODs") << 160;
}

// 100 menus of 126 characters list every METHOD: each METHOD's menus join to 12 700 characters.
// The text of context is at most 4 096 characters. The METHODs whose literal offset is scored
// against the dictionary read the names of their menus once each, and the load charges that
// reading before it is done: the work of the scored package beyond that of the same package
// without lists covers the characters read and stays within a bound per METHOD.
void TestDdMethodContext::methodsInLongMenusLoadWithinTheirText()
{
    QFETCH(int, methods);

    qint64 work[2] = {0, 0};
    for (const bool select : {false, true}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeDdFixturePackage(dir.path(), ddHostileMethodsInLongMenusPackage(methods, select, false, true)));
        DdCatalog catalog;
        QString error;
        QVERIFY2(catalog.loadFromDirectory(dir.path(), &error), qPrintable(error));
        QCOMPARE(catalog.methods().size(), methods);
        for (const DdMethod& method : catalog.methods()) {
            QCOMPARE(method.menuNames.size(), 100);
            QString text;
            QVERIFY(ddMethodContextText(method, QString(), nullptr, &text));
            QVERIFY(text.startsWith(method.name + QLatin1Char(' ') + method.menuNames.first()));
            QVERIFY2(text.size() <= kContextCharacters && text.size() > kContextCharacters - 127,
                     qPrintable(QString::number(text.size())));
        }
        // The work beside that of keeping what the load keeps.
        work[select] = catalog.loadMeter().workDone() - DdLoadBudget::kUnitsPerKeptByte * catalog.loadMeter().keptBytes();
    }
    const qint64 scoring = work[1] - work[0];
    // Per METHOD: 4 units for every character of its name and of each of the 100 menu names read
    // (with the space before it), one for each listing, and a probe for each distinct word.
    constexpr qint64 kUnitsPerCharacterRead = 4;
    const qint64 namesRead = 100 * (1 + kUnitsPerCharacterRead * 127);
    const qint64 perMethod = namesRead + kUnitsPerCharacterRead * 32 + 40 * DdLoadBudget::kUnitsPerProbe;
    QVERIFY2(scoring >= qint64(methods) * namesRead, qPrintable(QString::number(scoring)));
    QVERIFY2(scoring <= qint64(methods) * perMethod + 100000, qPrintable(QString::number(scoring)));
}

QTEST_GUILESS_MAIN(TestDdMethodContext)
#include "test_dd_method_context.moc"
