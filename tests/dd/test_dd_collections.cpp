// Collections and arrays with their members guessed from variable names, the completion of edit
// displays with their related METHODs and labels, and the member symbols.

#include "dd_catalog.h"
#include "dd_binary_format.h"
#include "dd_method_sources.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace dd_internal;

namespace {

// The revision and file name defaults belong together but are independent arguments: a test that
// passes another revision also has to pass the file name, or the symbol keeps 0A01.sym.
DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision = "0A/01",
                const QString& extra = QString(), const QString& fileName = "0A01.sym")
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.extra = extra;
    s.revision = revision;
    s.fileName = fileName;
    return s;
}

// Ids count up from firstId, so a name listed twice gives two symbols of one name with different
// ids. The tests for repeated names rely on this: "pv_a", "pv_a" from 16384 become ids 16384 and
// 16385.
QList<DdSymbol> symbolsOfKind(const QString& kind, const QStringList& names, uint firstId)
{
    QList<DdSymbol> symbols;
    for (const QString& name : names)
        symbols.append(symbol(kind, name, firstId++));
    return symbols;
}

// A label block's texts, entered as the label reader would.
void addLabel(DdCatalog& catalog, const QString& name, const QMap<QString, QString>& texts)
{
    DdLabel label;
    label.key = name;
    label.texts = texts;
    DdCatalogTestAccess::labels(catalog).append(label);
    // The index holds the label's position in the list, so the label has to be appended first;
    // size() - 1 is then its own position.
    DdCatalogTestAccess::labelIndex(catalog).insert(name, DdCatalogTestAccess::labels(catalog).size() - 1);
}

// Leaves the file name, the method and member names and both labels empty, so a test can see which
// of them the build fills in.
DdEditDisplay editDisplay(const QString& name, uint id, const QString& revision, int recordOffset)
{
    DdEditDisplay display;
    display.name = name;
    display.id = id;
    display.revision = revision;
    display.recordOffset = recordOffset;
    return display;
}

// Random names of a few pieces each, in mixed case, with characters whose case folds to another
// (sharp s, final sigma, the Kelvin sign, a letter beyond 16 bits), and symbols made of them.
class RandomSymbols
{
public:
    // The seed is fixed, so every run draws the same names and a failing round can be repeated.
    // One object keeps drawing from the same sequence, which makes each call of make() continue
    // where the last one ended.
    RandomSymbols(const QStringList& pieces, quint32 seed) : m_pieces(pieces), m_random(seed) {}

    // 60 symbols: about one in `rareEvery` of the rare kind (names of up to `rareLongest` pieces),
    // the others of the common kind (up to `commonLongest` pieces); their names by kind.
    QList<DdSymbol> make(const QString& rareKind, int rareEvery, int rareLongest, const QString& commonKind,
                         int commonLongest, QStringList* rare, QStringList* common)
    {
        // The ids of the two kinds come from separate ranges, 20000 to 20059 and 16384 to 16443,
        // so each symbol has its own id even where names repeat. Both name lists are appended to
        // in symbol order, which lets a test compare them with the builder's results by position.
        QList<DdSymbol> symbols;
        for (int i = 0; i < 60; ++i) {
            // One chance in rareEvery for each symbol, so the number of rare symbols differs from
            // call to call.
            if (m_random.bounded(rareEvery) == 0) {
                rare->append(word(rareLongest));
                symbols.append(symbol(rareKind, rare->last(), uint(20000 + i)));
            } else {
                common->append(word(commonLongest));
                symbols.append(symbol(commonKind, common->last(), uint(16384 + i)));
            }
        }
        return symbols;
    }

private:
    QString word(int longest)
    {
        QString text;
        // Draws 1 to `longest` pieces, so a word is never empty. The limit counts pieces and not
        // characters: with a limit of 2, "pv" and "PV_" give the five characters "pvPV_".
        for (int n = 1 + m_random.bounded(longest); n > 0; --n)
            text += m_pieces.at(m_random.bounded(int(m_pieces.size())));
        return text;
    }

    QStringList m_pieces;
    QRandomGenerator m_random;
};

// One line per display, so that a failed comparison shows all fields at once. Each arg() call
// fills the lowest placeholders still left, so the calls must keep the order of the format. An
// empty field leaves two spaces in a row, as in "SETUP_DISPLAY 9 S  60".
QString displayText(const DdEditDisplay& d)
{
    return QStringLiteral("%1 %2 %3 %4 %5 methods=%6 members=%7 en=%8 zh=%9")
        .arg(d.name)
        .arg(d.id)
        .arg(d.revision, d.fileName)
        .arg(d.recordOffset)
        .arg(d.methodNames.join(','), d.memberNames.join(','), d.labelEn, d.labelZh);
}

}  // namespace

// The tests fill a catalog of their own through DdCatalogTestAccess, run buildCollectionIndex or
// buildMemberIndex on it, and compare the lists that the catalog then returns. Slots ending in
// _data supply the rows for the slot of the same name, which Qt Test runs once per row.
class TestDdCollections : public QObject
{
    Q_OBJECT

private slots:
    void memberNames_data();
    void memberNames();
    void memberNamesAgreeWithAWalkPerCollection();
    void collectionRecords();
    void relatedMethods_data();
    void relatedMethods();
    void relatedMethodsAgreeWithASearchPerDisplay();
    void displaysOfOneTextShareItsMethods();
    void longDisplayNamesAreLookedForWithinABound_data();
    void longDisplayNamesAreLookedForWithinABound();
    void namesKeptStopWithTheLoadBudget();
    void editDisplaysCompleted();
    void members();
    void fromCompiledFile();

private:
    // Lives as long as the test object and removes its directory when destroyed. Only
    // fromCompiledFile writes to it.
    QTemporaryDir m_dir;
};

void TestDdCollections::memberNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QStringList>("members");

    // The stem is the collection's name without its leading underscores, here "pv_list", and case
    // is ignored. "pv_listing" starts with the stem and is a member, while "pv_lis" is one
    // character short of it.
    QTest::newRow("stem without leading underscore")
        << "collection" << "_pv_list" << QStringList{"PV_LIST_A", "pv_listing", "pv_lis", "pv_list", "sv_list"}
        << QStringList{"PV_LIST_A", "pv_listing", "pv_list"};
    // A single character would match far too many names as a bare prefix, so it needs a following
    // underscore or an equal name: "x_1" and "X" are members, "xy" is not.
    QTest::newRow("one-character stem needs the underscore")
        << "collection" << "x" << QStringList{"x_1", "xy", "X", "y_x"} << QStringList{"x_1", "X"};
    // Equality is tested against the full name "_x", so "_X" is a member. Prefixes are tested
    // against the stem "x", so "_x_b" is not: it starts with an underscore.
    QTest::newRow("one-character stem after underscores")
        << "array" << "_x" << QStringList{"x_a", "xa", "_X", "_x_b"} << QStringList{"x_a", "_X"};
    // Nothing remains as a stem here, and an empty prefix would match every variable. The rule
    // therefore gives no members at all, not even the variable whose name equals the collection's.
    QTest::newRow("only underscores: no members")
        << "collection" << "__" << QStringList{"__", "__a", "a"} << QStringList();
    QTest::newRow("one underscore: no members") << "array" << "_" << QStringList{"_", "_a"} << QStringList();

    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty.append(QStringLiteral("temp_%1").arg(i));
    QTest::newRow("at most twelve, in symbol order") << "array" << "temp" << twenty << twenty.mid(0, 12);
    QStringList repeated{"temp_1", "temp_1"};
    repeated.append(twenty.mid(1, 12));
    // The input is temp_1 twice and then temp_2 to temp_13. If the repeat took a place of its own,
    // the list would end at temp_11; the expected one runs from temp_1 to temp_12.
    QTest::newRow("a repeated name counts once toward twelve") << "array" << "temp" << repeated << twenty.mid(0, 12);
    QTest::newRow("names differing in case are both kept")
        << "collection" << "pv" << QStringList{"PV_A", "pv_a"} << QStringList{"PV_A", "pv_a"};
}

void TestDdCollections::memberNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, variables);
    QFETCH(QStringList, members);

    DdCatalog catalog;
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    // The collection comes before its variables in the symbol list, so the build has to find
    // members that are listed after it.
    symbols.append(symbol(kind, name, 16600));
    symbols.append(symbolsOfKind("variable", variables, 16384));
    // Symbols of other kinds never become members, even under names that would match.
    const QString matching = members.isEmpty() ? name : members.first() + "_z";
    symbols.append(symbol("method", matching, 17000));
    symbols.append(symbol("member", matching, 17001));
    // Kinds compare with case, so "Variable" is not a variable. The name would match: for
    // "_pv_list" it is "PV_LIST_A_z", which starts with the stem "pv_list".
    symbols.append(symbol("Variable", matching, 17002));
    DdCatalogTestAccess::buildCollectionIndex(catalog);

    QCOMPARE(catalog.collections().size(), 1);
    QCOMPARE(catalog.collections().at(0).kind, kind);
    QCOMPARE(catalog.collections().at(0).memberNames, members);
}

void TestDdCollections::collectionRecords()
{
    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {
        symbol("collection", "pv_list", 16600, "0A/01", "extra1", "0A01.sym"),
        symbol("array", "pv_array", 16601, "0A/01", QString(), "0A01.fm8"),
        symbol("variable", "pv_list_value", 16384),
        // The same name and id in another revision: the first symbol stands for both.
        symbol("collection", "pv_list", 16600, "0B/01", "extra2", "0B01.sym"),
        // The same name with another id is a collection of its own.
        symbol("collection", "pv_list", 16602, "0B/01", QString(), "0B01.sym"),
        symbol("Collection", "upper_kind", 16603),
        symbol("variable", "pv_array_0", 16385),
    };
    // Labels are found by name alone, so both pv_list collections get these texts although their
    // ids and revisions differ. pv_array has no "zh" text, which leaves its labelZh empty and its
    // expected line ending in a space.
    addLabel(catalog, "pv_list", {{"en", "PV list"}, {"zh", "主变量列表"}});
    addLabel(catalog, "pv_array", {{"en", "PV array"}});
    DdCatalogTestAccess::collections(catalog) = {DdCollection()};  // cleared by the build

    // The second pass shows that a build replaces the earlier result. If it appended, the catalog
    // would hold six collections instead of three.
    for (int pass = 0; pass < 2; ++pass) {
        DdCatalogTestAccess::buildCollectionIndex(catalog);
        QStringList texts;
        for (const DdCollection& c : catalog.collections()) {
            texts.append(QStringLiteral("%1 %2 %3 %4 %5 %6 [%7] %8 %9")
                             .arg(c.kind, c.name)
                             .arg(c.id)
                             .arg(c.extra, c.revision, c.fileName, c.memberNames.join(','), c.labelEn, c.labelZh));
        }
        QCOMPARE(texts, QStringList({"collection pv_list 16600 extra1 0A/01 0A01.sym [pv_list_value] PV list 主变量列表",
                                     "array pv_array 16601  0A/01 0A01.fm8 [pv_array_0] PV array ",
                                     "collection pv_list 16602  0B/01 0B01.sym [pv_list_value] PV list 主变量列表"}));
    }
}

void TestDdCollections::relatedMethods_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("related");

    // The display's text may stand anywhere in a METHOD name, in any case, but in one piece:
    // "setup_pv" has both words in the wrong order. "rerange_pv" is left out because this
    // display's name does not contain "rerange".
    QTest::newRow("METHODs named after the display")
        << "pv_setup" << QStringList{"pv_setup_zero", "PV_SETUP_span", "setup_pv", "rerange_pv"}
        << QStringList{"pv_setup_zero", "PV_SETUP_span"};
    // A display name that contains "rerange" is replaced by that word for the search.
    // "tube_rerange_setup_apply" is therefore found through "rerange", and "tube_setup" is not
    // found although it shares words with the display.
    QTest::newRow("a rerange display takes every rerange METHOD")
        << "tube_rerange_setup"
        << QStringList{"tube_rerange_setup_apply", "ReRange_lower", "tube_setup", "x_RERANGE"}
        << QStringList{"tube_rerange_setup_apply", "ReRange_lower", "x_RERANGE"};
    QTest::newRow("rerange in any case") << "ReRange" << QStringList{"rerange_a", "range_b"} << QStringList{"rerange_a"};
    QTest::newRow("a repeated METHOD name once") << "pv" << QStringList{"pv_a", "pv_a"} << QStringList{"pv_a"};
    QTest::newRow("no METHOD") << "pv" << QStringList{"sv_a"} << QStringList();
}

void TestDdCollections::relatedMethods()
{
    QFETCH(QString, display);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, related);

    DdCatalog catalog;
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    symbols.append(symbol("edit-display", display, 16700));
    symbols.append(symbolsOfKind("method", methods, 16384));
    // Its name contains the display's text, so only its kind keeps it out of the related names.
    symbols.append(symbol("variable", display + "_variable", 17000));  // not a METHOD
    DdCatalogTestAccess::buildCollectionIndex(catalog);

    QCOMPARE(catalog.editDisplays().size(), 1);
    QCOMPARE(catalog.editDisplays().at(0).methodNames, related);
}

// Random displays and METHODs of few letters, in mixed case, with characters whose case folds to
// another: every display gets the METHODs that a search of every METHOD name for its text finds.
void TestDdCollections::relatedMethodsAgreeWithASearchPerDisplay()
{
    RandomSymbols random({"p", "P", "v", "_", "pv", "PV_", "re", "RANGE", "rerange", "ReRaNgE", "\u00DF", "\u1E9E",
                          "\u03C2", "\u03A3", "\u212A", "k", QString::fromUcs4(U"\U00010400"),
                          QString::fromUcs4(U"\U00010428")},
                         20240617);
    for (int round = 0; round < 100; ++round) {
        DdCatalog catalog;
        QStringList methods;
        QStringList displays;
        DdCatalogTestAccess::symbols(catalog) = random.make("edit-display", 3, 2, "method", 5, &displays, &methods);
        DdCatalogTestAccess::buildCollectionIndex(catalog);

        // Keyed by display name because the build keeps one record per name, even when several
        // symbols with different ids carry it. The number of keys is therefore the number of
        // records to expect.
        QHash<QString, QStringList> expected;
        for (const QString& display : std::as_const(displays)) {
            const QString needle = display.contains("rerange", Qt::CaseInsensitive) ? QString("rerange") : display;
            // operator[] enters an empty list for a display with no match, so that display is
            // counted too. A repeated display name searches again into the same list, and the
            // contains() test below keeps it from adding a METHOD twice.
            QStringList& related = expected[display];
            for (const QString& method : std::as_const(methods)) {
                if (!related.contains(method) && method.contains(needle, Qt::CaseInsensitive))
                    related.append(method);
            }
        }
        QCOMPARE(catalog.editDisplays().size(), expected.size());
        for (const DdEditDisplay& display : catalog.editDisplays())
            QCOMPARE(display.methodNames, expected.value(display.name));
    }
}

// Displays that look for the same text (every rerange display, and names that differ in letter
// case only) keep one list of METHOD names between them, charged once.
void TestDdCollections::displaysOfOneTextShareItsMethods()
{
    QStringList rerangeMethods;
    for (int i = 0; i < 40; ++i)
        rerangeMethods.append(QStringLiteral("rerange_m_%1").arg(i));
    const auto catalogOfDisplays = [&rerangeMethods](int rerangeDisplays) {
        auto catalog = std::make_unique<DdCatalog>();
        QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(*catalog);
        for (int i = 0; i < rerangeMethods.size(); ++i)
            symbols.append(symbol("method", rerangeMethods.at(i), uint(16384 + i)));
        symbols.append(symbol("method", "panel_check", 16500));
        for (int i = 0; i < rerangeDisplays; ++i)
            symbols.append(symbol("edit-display", QStringLiteral("rerange_%1").arg(i), uint(17000 + i)));
        symbols.append(symbol("edit-display", "PANEL", 17100));
        symbols.append(symbol("edit-display", "panel", 17101));
        // The budget is started before the build, so that keptBytes() can be read afterwards for
        // what the build charged.
        DdCatalogTestAccess::loadBudget(*catalog).start(0);
        DdCatalogTestAccess::buildCollectionIndex(*catalog);
        return catalog;
    };
    // With the two panel displays the catalogs hold 12 and 42 displays and the same 41 METHODs.
    // Their difference in kept bytes is then due to the 30 extra displays alone.
    const auto few = catalogOfDisplays(10);
    const auto many = catalogOfDisplays(40);

    const QList<DdEditDisplay> displays = many->editDisplays();
    QCOMPARE(displays.size(), 42);
    for (int i = 0; i < 40; ++i) {
        QCOMPARE(displays.at(i).methodNames, rerangeMethods);
        // Equal pointers mean that both lists use the same buffer; equal contents would not show
        // that. Reading through at() and constData() matters, since a non-const access could
        // detach a list and give it a buffer of its own.
        QCOMPARE(displays.at(i).methodNames.constData(), displays.at(0).methodNames.constData());
    }
    QCOMPARE(displays.at(40).methodNames, QStringList{"panel_check"});
    QCOMPARE(displays.at(41).methodNames.constData(), displays.at(40).methodNames.constData());
    // The nodes of the texts "rerange" and "panel" and the names of their two lists are kept once:
    // 30 more displays keep their records only.
    const qint64 fewBytes = DdCatalogTestAccess::loadBudget(*few).keptBytes();
    // A lower limit that shows the names and records really were charged: 41 names, 40 for
    // "rerange" and one for "panel", and 12 display records. Without it, a build that charged no
    // names at all would also pass the next comparison.
    QVERIFY(fewBytes > DdLoadBudget::listBytes<QString>(41) + DdLoadBudget::listBytes<DdEditDisplay>(12));
    QCOMPARE(DdCatalogTestAccess::loadBudget(*many).keptBytes() - fewBytes, DdLoadBudget::listBytes<DdEditDisplay>(30));
}

// Edit displays look for their names among the METHOD names while those names stay within a
// bound of characters over all displays; a display past it finds none.
void TestDdCollections::longDisplayNamesAreLookedForWithinABound_data()
{
    QTest::addColumn<int>("displays");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("found");  // the first displays that find their METHOD

    const int bound = int(kDdMethodNameSearchCharacters);
    QTest::newRow("short names") << 200 << 12 << 200;
    // The division rounds down, so 40 names of this length add up to the bound at most and all of
    // them are looked for.
    QTest::newRow("long names within the bound") << 40 << bound / 40 << 40;
    // Only as many whole names as fit are looked for. After bound / 1000 displays of 1000
    // characters the next one would pass the bound, so it and those after it expect an empty list.
    QTest::newRow("long names past the bound") << 100 << 1000 << bound / 1000;
    // The bound itself is still allowed: the first name uses up all of it and finds its METHOD,
    // and nothing is left for the second.
    QTest::newRow("one name past the bound") << 2 << bound << 1;
}

void TestDdCollections::longDisplayNamesAreLookedForWithinABound()
{
    QFETCH(int, displays);
    QFETCH(int, length);
    QFETCH(int, found);
    DdCatalog catalog;
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    QStringList names;
    for (int i = 0; i < displays; ++i) {
        const QString number = QString::number(i);
        // Padded to exactly `length` characters: for length 12, number 7 gives ten d's and "_7".
        // Equal lengths keep each name out of the other displays' METHOD names. Without padding,
        // "d_1" would also be found in "apply_d_12".
        names.append(QString(length - number.size() - 1, QLatin1Char('d')) + "_" + number);
        symbols.append(symbol("method", "apply_" + names.last(), uint(20000 + i)));
    }
    // Displays use up the bound in symbol order, so the order of this loop decides that the first
    // `found` names are the ones that succeed.
    for (int i = 0; i < displays; ++i)
        symbols.append(symbol("edit-display", names.at(i), uint(40000 + i)));
    DdCatalogTestAccess::buildCollectionIndex(catalog);

    const QList<DdEditDisplay> shown = catalog.editDisplays();
    QCOMPARE(shown.size(), displays);
    for (int i = 0; i < displays; ++i)
        QCOMPARE(shown.at(i).methodNames, i < found ? QStringList{"apply_" + names.at(i)} : QStringList());
}

// Names are kept while the load budget lasts: once it is spent the builder keeps no more, and
// the refusal says what ran out.
void TestDdCollections::namesKeptStopWithTheLoadBudget()
{
    DdCatalog catalog;
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    // Each of the four displays below has its text in all 30 names, so an unlimited build would
    // keep 120 names. The four texts differ, so no two displays can share a list.
    for (int i = 0; i < 30; ++i)
        symbols.append(symbol("method", QStringLiteral("pv_zero_%1").arg(i), uint(16384 + i)));
    for (const QString& display : {"pv", "zero", "pv_zero", "v_z"})
        symbols.append(symbol("edit-display", display, uint(17000 + symbols.size())));
    DdLoadBudget& budget = DdCatalogTestAccess::loadBudget(catalog);
    budget.start(0);
    // Uses up the budget except for the room of 50 names, which the build must overrun. This
    // charge is made as Rows, so a refusal that speaks of related names can only come from the
    // build.
    QVERIFY(budget.keep(budget.byteLimit() - DdLoadBudget::listBytes<QString>(50), DdLoadBudget::Kind::Rows));
    DdCatalogTestAccess::buildCollectionIndex(catalog);

    QVERIFY(budget.exceeded());
    QVERIFY2(budget.refusal().contains(QStringLiteral("关联名称")), qPrintable(budget.refusal()));
    qsizetype kept = 0;
    for (const DdEditDisplay& display : catalog.editDisplays())
        kept += display.methodNames.size();
    // An upper limit and not an exact count, because the display records are charged to the same
    // remaining bytes and leave less room for names.
    QVERIFY(kept <= 50);
}

void TestDdCollections::editDisplaysCompleted()
{
    DdCatalog catalog;
    // Id 0 and the empty revision count as not yet known, so the symbol supplies 16700 and 0A/01.
    // What is already set stays: the record offset 120, the member names and the English label,
    // which the label text "Ignored" must not replace.
    DdEditDisplay setup = editDisplay("setup_display", 0, QString(), 120);
    setup.memberNames = QStringList{"pv"};
    // Already holds one METHOD that the search will find again. The expected list has it once,
    // followed by the newly found SETUP_DISPLAY_span.
    setup.methodNames = QStringList{"setup_display_zero"};
    setup.labelEn = "Setup";
    // Every field that a symbol could supply is set here, so the record keeps id 5, revision R and
    // its file name although its symbol has others.
    DdEditDisplay other = editDisplay("other_display", 5, "R", 300);
    other.fileName = "R.fm8";
    DdCatalogTestAccess::editDisplays(catalog) = {
        editDisplay("SETUP_DISPLAY", 9, "S", 60),  // another name: names compare exactly
        setup,
        other,
    };
    DdCatalogTestAccess::symbols(catalog) = {
        symbol("edit-display", "setup_display", 16700, "0A/01", QString(), "0A01.fm8"),
        symbol("edit-display", "tube_rerange_setup", 16701, "0A/01", QString(), "0A01.fm8"),
        symbol("edit-display", "other_display", 16702, "0A/01", QString(), "0A01.fm8"),
        symbol("method", "setup_display_zero", 16384),
        symbol("method", "SETUP_DISPLAY_span", 16385),
        symbol("method", "rerange_pv", 16386),
        // A second symbol of the same display is handled again and adds nothing twice.
        symbol("edit-display", "setup_display", 16700, "0B/01", QString(), "0B01.fm8"),
    };
    addLabel(catalog, "setup_display", {{"en", "Ignored"}, {"zh", "设置"}});
    addLabel(catalog, "tube_rerange_setup", {{"en", "Rerange"}, {"zh", "量程"}});
    DdCatalogTestAccess::buildCollectionIndex(catalog);

    QStringList texts;
    for (const DdEditDisplay& d : catalog.editDisplays())
        texts.append(displayText(d));
    // Displays already present keep their order, and one known only from a symbol is added at the
    // end with offset -1. SETUP_DISPLAY has no symbol of its own name and gets no METHODs,
    // although two names would match it without regard to case.
    QCOMPARE(texts,
             QStringList({"SETUP_DISPLAY 9 S  60 methods= members= en= zh=",
                          "setup_display 16700 0A/01 0A01.fm8 120 methods=setup_display_zero,SETUP_DISPLAY_span "
                          "members=pv en=Setup zh=设置",
                          "other_display 5 R R.fm8 300 methods= members= en= zh=",
                          "tube_rerange_setup 16701 0A/01 0A01.fm8 -1 methods=rerange_pv members= en=Rerange zh=量程"}));
}

void TestDdCollections::members()
{
    DdCatalog catalog;
    DdCatalogTestAccess::members(catalog) = {DdMember()};  // cleared by the build
    // Run without any symbols first, so that the placeholder record can only vanish because the
    // build clears the list.
    DdCatalogTestAccess::buildMemberIndex(catalog);
    QVERIFY(catalog.members().isEmpty());

    DdCatalogTestAccess::symbols(catalog) = {
        symbol("member", "pv_value", 16800, "0A/01", "m1", "0A01.sym"),
        symbol("variable", "pv", 16384),
        symbol("member", "pv_status", 16801, "0A/01", QString(), "0A01.sym"),
        symbol("member", "pv_value", 16800, "0B/01", "m2", "0B01.sym"),
        symbol("member", "pv_value", 16802, "0B/01", QString(), "0B01.sym"),
        symbol("Member", "upper_kind", 16803),
    };
    DdCatalogTestAccess::buildMemberIndex(catalog);
    QStringList texts;
    for (const DdMember& m : catalog.members())
        texts.append(QStringLiteral("%1 %2 %3 %4 %5").arg(m.name).arg(m.id).arg(m.extra, m.revision, m.fileName));
    // A member is told apart by name and id together. The second pv_value 16800 is dropped and the
    // first one's "m1" and revision stay, while pv_value 16802 is a record of its own. The kind
    // "Member" is passed over because of its capital letter.
    QCOMPARE(texts, QStringList({"pv_value 16800 m1 0A/01 0A01.sym", "pv_status 16801  0A/01 0A01.sym",
                                 "pv_value 16802  0B/01 0B01.sym"}));
}

void TestDdCollections::fromCompiledFile()
{
    // A compiled file's object table gives the symbols, its label blocks the labels.
    DdFixtureFile file;
    for (const auto& [id, name] : QList<std::pair<quint32, QByteArray>>{
             {16384, "pv_list_a"}, {16385, "pv_list_b"}, {16386, "sv"}}) {
        DdFixtureVariable v;
        v.id = id;
        v.name = name;
        file.objects.append(ddFixtureVariableObject(v));
    }
    file.objects.append(ddFixtureObject("collection", 16600, "pv_list"));
    // Checks that a name made only of underscores stays without members when it comes from a file,
    // too.
    file.objects.append(ddFixtureObject("array", 16601, "__"));
    // Starts with the stem of the collection "pv_list" but is no variable, so it must not appear
    // among that collection's members.
    file.objects.append(ddFixtureObject("edit-display", 16700, "pv_list_display"));
    file.objects.append(ddFixtureObject("method", 16900, "pv_list_display_check"));
    file.objects.append(ddFixtureObject("method", 16901, "sv_trim"));
    file.blocks.append(ddFixtureLabelBlock("pv_list", {{"en", "Process values"}, {"zh", "过程值"}}));
    file.blocks.append(ddFixtureLabelBlock("pv_list_display", {{"zh", "过程值显示"}}));
    // The last part of the path becomes the file name in the records. The revision is not taken
    // from it here but passed to the readers separately as "0A/01".
    const QString path = m_dir.filePath("0A01.fm8");
    QVERIFY(writeDdFixtureBytes(path, ddFixtureFileBytes(file)));

    DdCatalog catalog;
    // Symbols and labels both have to be in the catalog before buildCollectionIndex runs, since it
    // searches the symbols for members and METHODs and copies the label texts into its records.
    DdCatalogTestAccess::symbols(catalog) = embeddedSymbolsFromCompiledDd(path, "0A/01");
    DdCatalogTestAccess::loadLabelStrings(catalog, path, "0A/01");
    DdCatalogTestAccess::buildCollectionIndex(catalog);
    DdCatalogTestAccess::buildMemberIndex(catalog);

    QCOMPARE(catalog.collections().size(), 2);
    const DdCollection list = catalog.collections().at(0);
    QCOMPARE(list.name, QString("pv_list"));
    QCOMPARE(list.kind, QString("collection"));
    QCOMPARE(list.fileName, QString("0A01.fm8"));
    QCOMPARE(list.revision, QString("0A/01"));
    QCOMPARE(list.memberNames, QStringList({"pv_list_a", "pv_list_b"}));
    QCOMPARE(list.labelEn, QString("Process values"));
    QCOMPARE(list.labelZh, QString("过程值"));
    QCOMPARE(catalog.collections().at(1).kind, QString("array"));
    QVERIFY(catalog.collections().at(1).memberNames.isEmpty());

    QCOMPARE(catalog.editDisplays().size(), 1);
    // The display is known from the object table only, so its record offset stays -1. Its label
    // block has just a "zh" text, which leaves the English label empty.
    QCOMPARE(displayText(catalog.editDisplays().at(0)),
             QString("pv_list_display 16700 0A/01 0A01.fm8 -1 methods=pv_list_display_check members= en= zh=过程值显示"));
    QVERIFY(catalog.members().isEmpty());
}

// Random collections and variables of few letters, in mixed case, with underscores and characters
// whose case folds to another (sharp s, final sigma, the Kelvin sign, a letter beyond 16 bits):
// every collection gets the members that a walk over all variable names for it finds.
void TestDdCollections::memberNamesAgreeWithAWalkPerCollection()
{
    RandomSymbols random({"p", "P", "v", "_", "pv", "PV_", "\u00DF", "\u1E9E", "\u03C2", "\u03A3", "\u212A", "k",
                          QString::fromUcs4(U"\U00010400"), QString::fromUcs4(U"\U00010428")},
                         20240616);
    for (int round = 0; round < 100; ++round) {
        DdCatalog catalog;
        QStringList variables;
        QStringList collections;
        // make() also fills the two name lists, from which the expected members are worked out
        // below without using the builder.
        DdCatalogTestAccess::symbols(catalog) =
            random.make("collection", 4, 2, "variable", 4, &collections, &variables);
        DdCatalogTestAccess::buildCollectionIndex(catalog);

        // Every collection symbol has an id of its own: one record each, in symbol order.
        QCOMPARE(catalog.collections().size(), collections.size());
        for (int i = 0; i < collections.size(); ++i) {
            const QString name = collections.at(i);
            QString stem = name;
            while (stem.startsWith(QLatin1Char('_')))
                stem.remove(0, 1);
            QStringList expected;
            for (const QString& variable : std::as_const(variables)) {
                if (stem.isEmpty())
                    break;
                // The three ways to be a member, written out plainly for comparison with the
                // builder. size() counts UTF-16 units, so a single letter beyond 16 bits has size
                // 2 and matches as a bare prefix, unlike "p", which needs the underscore.
                const bool member = variable.compare(name, Qt::CaseInsensitive) == 0
                                    || variable.startsWith(stem + QLatin1Char('_'), Qt::CaseInsensitive)
                                    || (stem.size() > 1 && variable.startsWith(stem, Qt::CaseInsensitive));
                // This contains() compares with case, so "pv" and "PV" are both kept and both
                // count toward the twelve, while an exact repeat does neither.
                if (member && !expected.contains(variable))
                    expected.append(variable);
                if (expected.size() >= 12)
                    break;
            }
            QCOMPARE(catalog.collections().at(i).name, name);
            QCOMPARE(catalog.collections().at(i).memberNames, expected);
        }
    }
}

QTEST_GUILESS_MAIN(TestDdCollections)
#include "test_dd_collections.moc"
