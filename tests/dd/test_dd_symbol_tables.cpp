/*
 * Tests how symbol and implementation tables are read from text files, and how readers look
 * symbols up by name, id and revision scope. Two styles are mixed: rows with written-out results,
 * and comparisons in which a plain, slow calculation inside the test gives the expected value. The
 * table tests write a small file into a shared temporary directory, load it through
 * DdCatalogTestAccess and compare the rows of the catalog. The lookup tests build a seeded random
 * fixture and hold one DdReaderSymbols index against a full walk over the same symbols and bytes.
 */
#include "dd_catalog.h"
#include "dd_method_sources.h"
#include "dd_name_patterns.h"
#include "dd_object_heads.h"
#include "dd_reader_symbols.h"
#include "dd_ui_objects.h"
#include "hart_bytes.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// The id keeps its default. Callers that need distinct symbols set name and id afterwards, as the
// test with 2000 symbols does.
DdSymbol symbolOfRevision(const QString& revision)
{
    DdSymbol s;
    s.kind = "variable";
    s.name = "x";
    s.revision = revision;
    return s;
}

// Turns symbols into strings so that a failed comparison prints readable rows. List order is kept
// and therefore compared; extra, annotation and file name are not part of the text, so differences
// there go unnoticed.
QStringList symbolTexts(const QList<DdSymbol>& symbols)
{
    QStringList texts;
    for (const DdSymbol& s : symbols)
        texts.append(QStringLiteral("%1 %2 %3 [%4]").arg(s.kind, s.name).arg(s.id).arg(s.revision));
    return texts;
}

// A QHash has no defined iteration order, so the texts are sorted before they are compared. The
// order is that of strings, not of numbers: "1000: ..." comes before "101: ...".
QStringList idTexts(const QHash<uint, DdSymbol>& byId)
{
    QStringList texts;
    for (auto s = byId.cbegin(); s != byId.cend(); ++s)
        texts.append(QStringLiteral("%1: %2").arg(s.key()).arg(symbolTexts({s.value()}).first()));
    texts.sort();
    return texts;
}

// A package's symbols and one of its compiled files, made to mislead an index: every kind in
// several revision scopes (two spellings of one), symbols without a revision, repeated rows, names
// of many ids, names whose Latin-1 bytes other names share, and a file of name patterns and object
// heads of some of them, near and far from each other, between noise.
struct ReaderFixture
{
    QList<DdSymbol> symbols;
    QByteArray data;
};

// The seed decides the draws, so a failing seed can be run again. Adding, removing or moving a
// call of random changes everything drawn after it, and with it what all seeds cover.
ReaderFixture readerFixture(quint32 seed)
{
    QRandomGenerator random(seed);
    // The order matters: crowd rows take their kind by position, index 0 or 3, which are menu and
    // variable here.
    const QStringList kinds{"menu", "method", "command", "variable", "edit-display", "block", "chart", "image"};
    const QStringList revisions{"0A/01", "0a/01", "0A/02", "", "summary"};
    const QStringList names{"pv", "sv", "crowd", "压力", "??", "pv_unit", QString(200, QLatin1Char('n'))};
    ReaderFixture fixture;
    for (int i = 0; i < 300; ++i) {
        DdSymbol s;
        // One name of many ids in two kinds of one scope, beyond the few that are all taken.
        const bool crowd = random.bounded(3) == 0;
        // bounded(2) * 3 gives 0 or 3. About a third of 300 rows are crowd rows, so each of the
        // two kinds gets around 50, well above the 16 rows up to which the walk takes a name
        // without looking for a head.
        s.kind = crowd ? kinds.at(random.bounded(2) * 3) : kinds.at(random.bounded(kinds.size()));
        s.name = crowd ? QStringLiteral("crowd") : names.at(random.bounded(names.size()));
        // Crowd ids run from 1000 to 1059 and the others from 100 to 111. With so few ids,
        // different names and kinds often share one, which tests which symbol wins an id.
        s.id = crowd ? 1000 + quint32(random.bounded(60)) : 100 + quint32(random.bounded(12));
        // The first two revisions are two spellings of one scope, so a lookup that compared the
        // raw text would find just part of the crowd.
        s.revision = crowd ? revisions.at(random.bounded(2)) : revisions.at(random.bounded(revisions.size()));
        fixture.symbols.append(s);
        if (random.bounded(10) == 0)
            fixture.symbols.append(s);  // a repeated row
    }
    for (int i = 0; i < 400; ++i) {
        // Drawing from the symbols themselves makes the names and ids in the bytes ones that the
        // index knows.
        const DdSymbol& s = fixture.symbols.at(random.bounded(fixture.symbols.size()));
        switch (random.bounded(4)) {
        case 0: {  // a name pattern, followed by one of the METHOD tags or another byte
            const QByteArray name = s.name.toLatin1();
            // The length byte counts the name and its closing zero, so 126 + 1 = 127 is the
            // largest value that leaves the top bit clear. The break leaves the switch, and this
            // round adds no bytes.
            if (name.isEmpty() || name.size() > 126)
                break;
            // For "pv" the bytes are 39 03 70 76 00: tag, length 2 + 1, the two letters, the zero.
            fixture.data += char(0x39) + QByteArray(1, char(name.size() + 1)) + name + '\0';
            // 0x03 and 0x43 are the two bytes that the comparison later passes as followedBy; 0x01
            // is not among them, so some patterns must be left out when that filter is on.
            fixture.data += QByteArray(1, "\x03\x43\x01"[random.bounded(3)]);
            break;
        }
        case 1: {  // an object head behind a length field, of a type some kind has
            // 0x0C is the type that blockType gives to blocks. A kind without a tag of its own
            // yields a negative number, for which 0x03 is written below.
            const int type = random.bounded(2) == 0 ? uiObjectTypeTag(s.kind) : 0x0C;
            fixture.data += ddFixtureBe32(quint32(random.bounded(8, 64)));
            // A head takes six bytes: the type, a zero and the id in four bytes. The walk in the
            // comparison test reads the same layout back at h + 1 and h + 2.
            fixture.data += char(type < 0 ? 0x03 : type) + QByteArray(1, '\0') + ddFixtureBe32(s.id);
            break;
        }
        case 2:  // a bare head of any type
            // The upper bound is excluded, so the types are 1 to 5. No length field is written in
            // front, which lets the two placements give different results.
            fixture.data += char(random.bounded(1, 6)) + QByteArray(1, '\0') + ddFixtureBe32(s.id);
            break;
        default:  // noise, at times past the reach of a head
            // One byte value repeated, usually 0 to 39 times and in about one of eight cases up to
            // 599 times. The long runs push heads away from the name patterns before them.
            fixture.data += QByteArray(random.bounded(random.bounded(8) == 0 ? 600 : 40), char(random.bounded(256)));
            break;
        }
    }
    return fixture;
}

// Has the same signature as uiObjectTypeTag, so that a pointer to either can be handed to
// withHeads. A negative result means that the kind has no head and its symbols are passed over.
int blockType(const QString& kind)
{
    return kind == QLatin1String("block") ? 0x0C : -1;
}

}  // namespace

// Qt Test finds the private slots by name and runs a slot once for each row of its _data partner.
// Partners must keep matching names, and each column must keep the name and type that QFETCH asks
// for.
class TestDdSymbolTables : public QObject
{
    Q_OBJECT

private slots:
    void symbolRows_data();
    void symbolRows();
    void symbolFileAppendsInOrder();
    void implementationRows_data();
    void implementationRows();
    void tableFileErrors_data();
    void tableFileErrors();
    void integers_data();
    void integers();
    void integersAgreeWithTheNumberConversion_data();
    void integersAgreeWithTheNumberConversion();
    void revisionScopes_data();
    void revisionScopes();
    void fieldsAgreeWithThePatternSplit_data();
    void fieldsAgreeWithThePatternSplit();
    void readerSymbolsAgreeWithAWalkPerFile_data();
    void readerSymbolsAgreeWithAWalkPerFile();
    void revisionScopesHoldTheirOwnSymbols();
    void nameGroupsKeepEachNamesPositionsInOrder();

private:
    // Shared by all tests of the object and removed with it. Rows reuse names such as 0A01.sym, so
    // a write has to replace the contents left by the row before.
    QTemporaryDir m_dir;
    QString writeFile(const QString& name, const QByteArray& bytes);
};

// Ends the whole run when the file cannot be written. QVERIFY is no option here, since it returns
// without a value from the function that uses it.
QString TestDdSymbolTables::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An accepted line needs a kind, a name and an id as its last field, or last but one when an
// annotation in parentheses follows. The values in rejected rows are fillers that the test does
// not look at.
void TestDdSymbolTables::symbolRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("annotation");

    // 0x4001 is 4 * 4096 + 1 = 16385.
    QTest::newRow("hex id") << "variable pressure_value 0x4001" << true << "variable" << "pressure_value" << "" << 16385u << "";
    QTest::newRow("extra and annotation") << "variable pressure_value FLOAT 16385 (dynamic)" << true << "variable"
                                          << "pressure_value" << "FLOAT" << 16385u << "dynamic";
    QTest::newRow("upper-case 0X") << "command read_pv 0X2A" << true << "command" << "read_pv" << "" << 42u << "";
    // The id is taken from the end, so the fields between name and id may be several; A is kept as
    // the extra and B is dropped.
    QTest::newRow("only field 2 is the extra") << "variable x A B 7" << true << "variable" << "x" << "A" << 7u << "";
    QTest::newRow("indented, tabs") << "   menu\troot_menu \t 400  " << true << "menu" << "root_menu" << "" << 400u << "";
    QTest::newRow("largest id") << "variable x 4294967295" << true << "variable" << "x" << "" << 4294967295u << "";
    // All parentheses are removed, not just the outer pair, so "(a(b)c)" becomes "abc".
    QTest::newRow("nested parentheses") << "variable x 7 (a(b)c)" << true << "variable" << "x" << "" << 7u << "abc";
    // Three fields pass the count, but once the annotation is set aside the number is field 1,
    // where the name belongs.
    QTest::newRow("id would be field 1") << "variable 16385 (dynamic)" << false << "" << "" << "" << 0u << "";
    QTest::newRow("above 32 bits") << "variable x 4294967296" << false << "" << "" << "" << 0u << "";
    QTest::newRow("0x without digits") << "variable x 0x" << false << "" << "" << "" << 0u << "";
    QTest::newRow("negative id") << "variable x -1" << false << "" << "" << "" << 0u << "";
    // The blank splits the annotation. The last field is then "only)", which does not start with a
    // parenthesis, is tried as the id and fails.
    QTest::newRow("annotation with a blank") << "variable x 7 (read only)" << false << "" << "" << "" << 0u << "";
    QTest::newRow("two fields") << "variable 7" << false << "" << "" << "" << 0u << "";
    QTest::newRow("comment") << "# variable x 7" << false << "" << "" << "" << 0u << "";
    QTest::newRow("indented comment") << "   #variable x 7" << false << "" << "" << "" << 0u << "";
    QTest::newRow("blank line") << "   " << false << "" << "" << "" << 0u << "";
}

void TestDdSymbolTables::symbolRows()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, extra);
    QFETCH(uint, id);
    QFETCH(QString, annotation);

    // The carriage return has to disappear as a blank at the end of the line; otherwise it would
    // stick to the id or the annotation.
    const QString path = writeFile("0A01.sym", line.toUtf8() + "\r\n");
    DdCatalog catalog;
    // A row that is not accepted is skipped without failing the load: the result is true for
    // rejected lines as well.
    QVERIFY(DdCatalogTestAccess::loadSymbolFile(catalog, path, "0A/01", nullptr));
    QCOMPARE(catalog.symbols().size(), accepted ? 1 : 0);
    if (!accepted)
        return;
    const DdSymbol symbol = catalog.symbols().at(0);
    QCOMPARE(symbol.kind, kind);
    QCOMPARE(symbol.name, name);
    QCOMPARE(symbol.extra, extra);
    QCOMPARE(symbol.id, id);
    QCOMPARE(symbol.annotation, annotation);
    QCOMPARE(symbol.fileName, QString("0A01.sym"));
    QCOMPARE(symbol.revision, QString("0A/01"));
}

// Loading adds to what the catalog already holds, keeps the order of the file and takes the
// revision from the argument, not from the file. The garbage line has two fields and is skipped,
// and a successful load leaves the error text as it was.
void TestDdSymbolTables::symbolFileAppendsInOrder()
{
    const QString path = writeFile("symbols.txt", ddFixtureSymbolTable({
        {"variable", "pressure_value", "FLOAT", 16385, "dynamic"},
        {"command", "read_pv", "", 42, ""},
        {"method", "zero_trim", "", 500, ""},
    }) + "garbage line\n");

    DdCatalog catalog;
    DdSymbol earlier;
    earlier.name = "from_before";
    DdCatalogTestAccess::symbols(catalog).append(earlier);
    QString error = "kept";
    QVERIFY(DdCatalogTestAccess::loadSymbolFile(catalog, path, "summary", &error));
    QCOMPARE(error, QString("kept"));

    QStringList rows;
    for (const DdSymbol& s : catalog.symbols())
        rows.append(QStringLiteral("%1|%2|%3|%4|%5|%6").arg(s.kind, s.name, s.extra).arg(s.id).arg(s.annotation, s.revision));
    QCOMPARE(rows, QStringList({"|from_before||0||", "variable|pressure_value|FLOAT|16385|dynamic|summary",
                                "command|read_pv||42||summary", "method|zero_trim||500||summary"}));
}

// A row needs eight fields: a name, five unsigned columns, a signed column 6 and a text. Column 1
// keeps all 32 bits, while columns 2 to 5 keep the low 16.
void TestDdSymbolTables::implementationRows_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<uint>>("columns");  // column1 .. column5
    QTest::addColumn<int>("column6");
    QTest::addColumn<QString>("text");

    // 70000 - 65536 = 4464 is what remains of column 5.
    QTest::newRow("low 16 bits, ninth field ignored")
        << "cfg 1 2 3 4 70000 -5 label extra" << true << "cfg" << QList<uint>{1, 2, 3, 4, 4464} << -5 << "label";
    // The same size of number is treated in two ways: 0x10000 stays 65536 in column 1, while
    // 0x10001 is cut to 1 in column 2.
    QTest::newRow("column 1 keeps 32 bits") << "cfg 0x10000 0x10001 3 4 5 6 t" << true << "cfg"
                                            << QList<uint>{65536, 1, 3, 4, 5} << 6 << "t";
    QTest::newRow("largest signed column 6") << "  cfg 1 2 3 4 5 2147483647 t  " << true << "cfg"
                                             << QList<uint>{1, 2, 3, 4, 5} << 2147483647 << "t";
    // No comment lines in this table: a leading "#" is a name like any other.
    QTest::newRow("hash is a name") << "# 1 2 3 4 5 6 note" << true << "#" << QList<uint>{1, 2, 3, 4, 5} << 6 << "note";
    QTest::newRow("hash row with a word in column 1") << "# note 1 2 3 4 5 6 7" << false << "" << QList<uint>() << 0 << "";
    QTest::newRow("seven fields") << "cfg 1 2 3 4 5 6" << false << "" << QList<uint>() << 0 << "";
    QTest::newRow("column 6 no number") << "cfg 1 2 3 4 5 x label" << false << "" << QList<uint>() << 0 << "";
    // 2147483648 is one more than a signed 32-bit number holds. It would fit the unsigned columns.
    QTest::newRow("column 6 above 32 bits") << "cfg 1 2 3 4 5 2147483648 label" << false << "" << QList<uint>() << 0 << "";
    // The range is checked before the cut to 16 bits: 4294967296 has low bits of zero but is
    // refused, not stored as 0.
    QTest::newRow("column 3 above 32 bits") << "cfg 1 2 4294967296 4 5 6 label" << false << "" << QList<uint>() << 0 << "";
    QTest::newRow("blank") << "" << false << "" << QList<uint>() << 0 << "";
}

void TestDdSymbolTables::implementationRows()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    QFETCH(QList<uint>, columns);
    QFETCH(int, column6);
    QFETCH(QString, text);

    const QString path = writeFile("0A01.imp", line.toUtf8() + "\n");
    DdCatalog catalog;
    QVERIFY(DdCatalogTestAccess::loadImplementationFile(catalog, path, "0A/01", nullptr));
    QCOMPARE(catalog.implementations().size(), accepted ? 1 : 0);
    if (!accepted)
        return;
    const DdImplementation row = catalog.implementations().at(0);
    QCOMPARE(row.name, name);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    QCOMPARE((QList<uint>{row.column1, row.column2, row.column3, row.column4, row.column5}), columns);
    QCOMPARE(row.column6, column6);
    QCOMPARE(row.text, text);
    QCOMPARE(row.fileName, QString("0A01.imp"));
    QCOMPARE(row.revision, QString("0A/01"));
}

void TestDdSymbolTables::tableFileErrors_data()
{
    QTest::addColumn<bool>("implementationTable");
    QTest::newRow("symbol table") << false;
    QTest::newRow("implementation table") << true;
}

// Both loaders share these rules: a missing file fails silently, a path that exists but cannot be
// read as a file fails with a message, and an empty file loads with no rows. The steps share one
// error string, so the missing file has to come first, while the text is still "kept".
void TestDdSymbolTables::tableFileErrors()
{
    QFETCH(bool, implementationTable);
    const auto load = [&](DdCatalog& catalog, const QString& path, QString* error) {
        return implementationTable ? DdCatalogTestAccess::loadImplementationFile(catalog, path, QString(), error)
                                   : DdCatalogTestAccess::loadSymbolFile(catalog, path, QString(), error);
    };

    DdCatalog catalog;
    QString error = "kept";
    QVERIFY(!load(catalog, m_dir.filePath("absent.sym"), &error));
    QCOMPARE(error, QString("kept"));

    const QString directory = m_dir.filePath("folder.table");
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(!load(catalog, directory, &error));
    QVERIFY(!error.isEmpty() && error != QString("kept"));
    // The error pointer is optional, also on the path that would write a message.
    QVERIFY(!load(catalog, directory, nullptr));

    QVERIFY(load(catalog, writeFile("empty.table", QByteArray()), nullptr));
    QVERIFY(catalog.symbols().isEmpty());
    QVERIFY(catalog.implementations().isEmpty());
}

void TestDdSymbolTables::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("value");

    QTest::newRow("decimal") << "16385" << true << 16385u;
    QTest::newRow("hex") << "0x4001" << true << 16385u;
    QTest::newRow("hex, upper-case prefix and digits") << "0XFFFFFFFF" << true << 4294967295u;
    QTest::newRow("blanks around") << "  42 " << true << 42u;
    QTest::newRow("above 32 bits") << "4294967296" << false << 0u;
    QTest::newRow("hex above 32 bits") << "0x100000000" << false << 0u;
    QTest::newRow("prefix only") << "0x" << false << 0u;
    QTest::newRow("hex digits without prefix") << "4A" << false << 0u;
    QTest::newRow("negative") << "-3" << false << 0u;
    QTest::newRow("empty") << "" << false << 0u;
}

void TestDdSymbolTables::integers()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(uint, value);
    // 77 stands for "not written": on failure the parser must leave the caller's variable alone,
    // not set it to 0.
    uint parsed = 77;
    QCOMPARE(parseInteger(text, &parsed), ok);
    QCOMPARE(parsed, ok ? value : 77u);
}

// Texts beyond plain digits, read as the number conversion of the text reads them.
void TestDdSymbolTables::integersAgreeWithTheNumberConversion_data()
{
    QTest::addColumn<QString>("text");
    // These cover signs, repeated prefixes, leading zeros, values past 32 and past 64 bits,
    // trailing letters and digits outside ASCII. 42949672950 fits 64 bits but not 32, so it shows
    // a range check missing after the conversion.
    for (const char* text : {"+5", "0x+5", "0x0x10", "0X0xff", "00042", "0x00000000FFFFFFFF", "4294967295",
                             "42949672950", "99999999999999999999999", "0x1FFFFFFFFz", "12a", "1 2", "\u0663",
                             "0x\uFF21", "\uFF15"})
        QTest::newRow(text) << QString::fromUtf8(text);
    // 69 zeros and a 7: a limit on the number of digits would refuse a text whose value is small.
    QTest::newRow("seventy digits") << QString(69, QLatin1Char('0')) + QLatin1Char('7');
}

void TestDdSymbolTables::integersAgreeWithTheNumberConversion()
{
    QFETCH(QString, text);
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The prefix is cut off once, so for "0x0x10" the conversion sees "0x10" in base 16. Whatever
    // it makes of that is the expected result. Converting to 64 bits keeps values just above 32
    // bits intact for the check that follows.
    const qulonglong converted = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                     ? trimmed.mid(2).toULongLong(&ok, 16)
                                     : trimmed.toULongLong(&ok, 10);
    const bool expected = ok && converted <= 0xFFFFFFFFull;
    uint parsed = 77;
    QCOMPARE(parseInteger(text, &parsed), expected);
    QCOMPARE(parsed, expected ? uint(converted) : 77u);
}

// What counts is the number of different scopes, not of different texts. Spellings of one scope
// count once, and texts that name no scope, such as "summary" or "10000/1", do not count at all.
void TestDdSymbolTables::revisionScopes_data()
{
    QTest::addColumn<QStringList>("revisions");
    QTest::addColumn<bool>("multiple");

    QTest::newRow("one scope in two spellings") << QStringList({"0A/01", "0a/01"}) << false;
    QTest::newRow("two scopes") << QStringList({"0A/01", "0A/02"}) << true;
    QTest::newRow("summary and one scope") << QStringList({"summary", "0A/01"}) << false;
    QTest::newRow("unscoped texts only") << QStringList({"", "x/1", "summary", "10000/1"}) << false;
    // The second scope comes last, behind repeats and unscoped texts, so comparing neighbours or
    // stopping early would miss it.
    QTest::newRow("scopes apart") << QStringList({"0A/01", "summary", "0A/01", "", "0B/01"}) << true;
    QTest::newRow("empty list") << QStringList() << false;
}

void TestDdSymbolTables::revisionScopes()
{
    QFETCH(QStringList, revisions);
    QFETCH(bool, multiple);
    QList<DdSymbol> symbols;
    for (const QString& revision : revisions)
        symbols.append(symbolOfRevision(revision));
    QCOMPARE(hasMultipleRevisionScopes(symbols), multiple);
}

// Lines with every kind of blank between and around their fields: the rows are the ones that the
// lines trimmed and split at the pattern "\s+" give, the way the tables were first read. The
// pattern knows only the ASCII blanks; the trimming knows the Unicode ones too.
void TestDdSymbolTables::fieldsAgreeWithThePatternSplit_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("tab, vertical tab, form feed") << QStringLiteral("variable\tx\vFLOAT\f7 (a)");
    // The pattern does not split here, so the name is "x", the no-break space and "FLOAT"
    // together, and the row has no extra.
    QTest::newRow("no-break space inside") << QStringLiteral("variable x\u00A0FLOAT 7");
    QTest::newRow("em space inside") << QStringLiteral("variable x\u2003FLOAT 7 (a)");
    // U+0085 stands alone between ASCII blanks and becomes a field of its own, here the extra.
    QTest::newRow("next line inside") << QStringLiteral("variable x \u0085 7");
    QTest::newRow("ideographic spaces around") << QStringLiteral("\u3000variable x FLOAT 7\u3000");
    // The last no-break space is trimmed away, but the inner one joins "x" and "7". Two fields are
    // left and there is no row.
    QTest::newRow("no-break space around the id") << QStringLiteral("variable x\u00A07\u00A0");
    QTest::newRow("unit separator in a name") << QStringLiteral("variable a\u001Fb 7");
    // There are still eight fields, but field 6 is "6", the no-break space and "label" in one,
    // which is no number, so the row is refused.
    QTest::newRow("implementation row, no-break space") << QStringLiteral("cfg 1 2 3 4 5 6\u00A0label tail");
    QTest::newRow("implementation row, tabs") << QStringLiteral("\tcfg\t1\t2\t3\t4\t5\t-6\tlabel\t");
}

// Works out both rows from the split fields and compares them with what the loaders store. Numbers
// go through parseInteger on the expected side too, so this test checks the splitting and the
// choice of fields; the integer tests check the parsing.
void TestDdSymbolTables::fieldsAgreeWithThePatternSplit()
{
    QFETCH(QString, line);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList fields = line.trimmed().split(blanks, Qt::SkipEmptyParts);

    // The symbol row those fields give.
    QString expectedSymbol = QStringLiteral("none");
    if (!line.trimmed().isEmpty() && !line.trimmed().startsWith(QLatin1Char('#')) && fields.size() >= 3) {
        // k points at the field that should be the id and moves back by one when an annotation
        // ends the line. It must end at 2 or more, because fields 0 and 1 are the kind and the
        // name.
        qsizetype k = fields.size() - 1;
        QString annotation;
        if (fields.at(k).startsWith(QLatin1Char('('))) {
            annotation = fields.at(k);
            annotation.remove(QLatin1Char('('));
            annotation.remove(QLatin1Char(')'));
            --k;
        }
        uint id = 0;
        if (parseInteger(fields.at(k), &id) && k >= 2)
            expectedSymbol = QStringList{fields.at(0), fields.at(1), k > 2 ? fields.at(2) : QString(),
                                         QString::number(id), annotation}
                                 .join(QLatin1Char('|'));
    }
    // The implementation row.
    QString expectedRow = QStringLiteral("none");
    if (fields.size() >= 8) {
        QStringList row{fields.at(0)};
        bool ok = true;
        // Stops at the first column that is no number; the partly filled row is then not used,
        // because ok is false.
        for (int i = 1; i <= 5 && ok; ++i) {
            uint value = 0;
            ok = parseInteger(fields.at(i), &value);
            row.append(QString::number(i == 1 ? value : value & 0xFFFF));
        }
        bool columnOk = false;
        const int column6 = fields.at(6).toInt(&columnOk, 10);
        if (ok && columnOk)
            expectedRow = (row + QStringList{QString::number(column6), fields.at(7)}).join(QLatin1Char('|'));
    }

    // The same line goes to both loaders, so a line meant for one table also checks that the other
    // reads or refuses it as expected.
    const QByteArray bytes = line.toUtf8() + "\n";
    DdCatalog catalog;
    QVERIFY(DdCatalogTestAccess::loadSymbolFile(catalog, writeFile("0A01.sym", bytes), "0A/01", nullptr));
    QVERIFY(DdCatalogTestAccess::loadImplementationFile(catalog, writeFile("0A01.imp", bytes), "0A/01", nullptr));
    QString symbolRow = QStringLiteral("none");
    if (!catalog.symbols().isEmpty()) {
        const DdSymbol s = catalog.symbols().first();
        symbolRow = QStringList{s.kind, s.name, s.extra, QString::number(s.id), s.annotation}.join(QLatin1Char('|'));
    }
    QString implementationRow = QStringLiteral("none");
    if (!catalog.implementations().isEmpty()) {
        const DdImplementation r = catalog.implementations().first();
        implementationRow = QStringList{r.name,
                                        QString::number(r.column1),
                                        QString::number(r.column2),
                                        QString::number(r.column3),
                                        QString::number(r.column4),
                                        QString::number(r.column5),
                                        QString::number(r.column6),
                                        r.text}
                                .join(QLatin1Char('|'));
    }
    QCOMPARE(symbolRow, expectedSymbol);
    QCOMPARE(implementationRow, expectedRow);
}

// The symbols each reader takes from a file through the index made once per load are the ones a
// walk over every symbol for that file took: selectSymbols and the file's name patterns, the
// display symbols of the revision and the file's heads, the first symbol of each id and name.
void TestDdSymbolTables::readerSymbolsAgreeWithAWalkPerFile_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestDdSymbolTables::readerSymbolsAgreeWithAWalkPerFile()
{
    QFETCH(quint32, seed);
    const ReaderFixture fixture = readerFixture(seed);
    const QList<DdSymbol>& symbols = fixture.symbols;
    const QByteArray& data = fixture.data;
    // One index answers all the queries below, for all revisions and kinds, so an answer that
    // disturbed a later one would show up as a difference.
    DdReaderSymbols index(symbols);
    QVERIFY(index.describes(symbols));

    // No fixture symbol has the revision 0B/07, which covers a scope without symbols of its own.
    for (const QString& revision : {QString("0A/01"), QString("0A/02"), QString(), QString("summary"), QString("0B/07")}) {
        const QString scope = ddRevisionScopeKey(revision);
        const auto inScope = [&scope](const DdSymbol& symbol) { return ddRevisionScopeKey(symbol.revision) == scope; };
        for (const QString& kind : {QString("menu"), QString("method"), QString("command"), QString("variable")}) {
            for (const QByteArray& followedBy : {QByteArray(), QByteArray("\x03\x43", 2)}) {
                // The walk: every symbol of the kind and scope, each name and id once, whose name
                // has a pattern in the file; of a name of many rows only those with a head near it.
                const QList<DdSymbol> selected = selectSymbols(symbols, kind, inScope);
                // Counts table rows, repeated ones included, by Latin-1 bytes. Names that turn
                // into the same bytes are therefore counted together, as they share one pattern in
                // the file.
                QHash<QByteArray, int> rowsOfName;
                for (const DdSymbol& symbol : symbols) {
                    if (symbol.kind == kind && inScope(symbol))
                        ++rowsOfName[symbol.name.toLatin1()];
                }
                const DdNamePatternIndex patterns(data, symbolNameBytes(selected, [](const DdSymbol&) { return true; }),
                                                  followedBy);
                QList<DdSymbol> expected;
                for (const DdSymbol& symbol : selected) {
                    const QByteArray name = symbol.name.toLatin1();
                    const qsizetype start = name.size() <= 126 ? patterns.first(name) : -1;
                    if (start < 0)
                        continue;
                    // Up to 16 rows a name is taken on its pattern alone. Above that, as for the
                    // crowd, the pattern does not tell which id is meant, so a head with the
                    // symbol's id must lie near it.
                    bool near = rowsOfName.value(name) <= 16;
                    // The name's size plus 3 is the whole pattern (tag, length byte, name, zero),
                    // so the window reaches from kHeadReach bytes before it to a head starting
                    // right behind it. The limit of size - 6 keeps the six bytes of a head inside
                    // the data; in shorter data it is negative and the loop does not run. The type
                    // byte is not compared.
                    for (qsizetype h = qMax<qsizetype>(0, start - DdReaderSymbols::kHeadReach);
                         !near && h <= qMin(start + name.size() + 3, data.size() - 6); ++h)
                        near = data.at(h + 1) == '\0' && be32(data, int(h + 2)) == symbol.id;
                    if (near)
                        expected.append(symbol);
                }
                const DdReaderSymbols::Named named = index.named(data, scope, kind, followedBy);
                QCOMPARE(symbolTexts(named.symbols), symbolTexts(expected));
                for (const DdSymbol& symbol : expected)
                    QCOMPARE(named.patterns.first(symbol.name.toLatin1()), patterns.first(symbol.name.toLatin1()));
            }
        }

        // The first symbol of each name of the variables and commands of the scope that the file holds.
        const DdNamePatternIndex labelled(
            data, symbolNameBytes(symbols, [&](const DdSymbol& s) {
                return (s.kind == QLatin1String("variable") || s.kind == QLatin1String("command")) && inScope(s);
            }));
        QList<DdSymbol> firstOfName;
        QSet<QString> seen;
        for (const DdSymbol& symbol : symbols) {
            if ((symbol.kind == QLatin1String("variable") || symbol.kind == QLatin1String("command")) && inScope(symbol)
                && symbol.name.toLatin1().size() <= 126 && labelled.first(symbol.name.toLatin1()) >= 0
                && !seen.contains(symbol.name)) {
                seen.insert(symbol.name);
                firstOfName.append(symbol);
            }
        }
        // Given by Latin-1 name, in table order within each.
        QMap<QByteArray, QStringList> expectedGroups;
        for (const DdSymbol& symbol : std::as_const(firstOfName))
            expectedGroups[symbol.name.toLatin1()] += symbolTexts({symbol});
        const DdReaderSymbols::FirstOfEachName firstOfEach = index.firstOfEachName(data, scope, {"variable", "command"});
        QMap<QByteArray, QStringList> groups;
        for (const DdReaderSymbols::NameGroupSymbols& group : firstOfEach.groups) {
            // A Latin-1 name may come in one group at most. The order of the groups is free, since
            // the sorted maps are compared.
            QVERIFY(!groups.contains(group.name));
            groups.insert(group.name, symbolTexts(group.symbols));
            QCOMPARE(firstOfEach.patterns.first(group.name), labelled.first(group.name));
        }
        QCOMPARE(groups, expectedGroups);

        // The display symbols (and blocks) of the revision whose heads the file holds.
        for (const auto placement : {DdObjectHeadIndex::Placement::Anywhere, DdObjectHeadIndex::Placement::BehindLengthField}) {
            for (int (*typeOf)(const QString&) : {&uiObjectTypeTag, &blockType}) {
                QList<DdSymbol> candidates;
                QList<DdObjectHeadIndex::Head> heads;
                QSet<QString> keys;
                for (const DdSymbol& symbol : symbols) {
                    const int type = typeOf(symbol.kind);
                    // Wider than inScope: an empty revision on either side lets the symbol
                    // through. For 0A/01 the candidates include symbols of 0a/01 and those without
                    // a revision, but not those of 0A/02.
                    if (type < 0 || (!revision.isEmpty() && !symbol.revision.isEmpty() && !inScope(symbol)))
                        continue;
                    // The revision is left out of the key, so a symbol listed in several revisions
                    // is a candidate once, as its first row.
                    const QString key = symbol.kind + QLatin1Char('|') + symbol.name + QLatin1Char('|')
                        + QString::number(symbol.id);
                    if (keys.contains(key))
                        continue;
                    keys.insert(key);
                    candidates.append(symbol);
                    heads.append({quint8(type), symbol.id});
                }
                const DdObjectHeadIndex walked(data, heads, placement, 10);
                // Of the symbols of one head, which share its record, only the first.
                QList<DdSymbol> expected;
                QSet<quint64> headsTaken;
                for (const DdSymbol& symbol : candidates) {
                    // The type sits above the 32 bits of the id, so two different pairs cannot
                    // give the same key: type 0x0C with id 100 gives 0xC00000064.
                    const quint64 head = (quint64(typeOf(symbol.kind)) << 32) | symbol.id;
                    if (walked.first(quint8(typeOf(symbol.kind)), symbol.id) >= 0 && !headsTaken.contains(head)) {
                        headsTaken.insert(head);
                        expected.append(symbol);
                    }
                }
                const DdReaderSymbols::Headed headed = index.withHeads(data, revision, typeOf, placement, 10);
                QCOMPARE(symbolTexts(headed.symbols), symbolTexts(expected));
                // Goes over all candidates, not just the expected symbols, so heads that are
                // absent or shared with an earlier symbol must be reported alike too.
                for (const DdSymbol& symbol : candidates) {
                    const quint8 type = quint8(typeOf(symbol.kind));
                    QCOMPARE(headed.heads.first(type, symbol.id), walked.first(type, symbol.id));
                }
            }
        }

        // Many fixture symbols share an id, so this also compares which of them is kept. A null
        // scope, as in the call after the loop, means the whole list.
        QCOMPARE(idTexts(index.byId(&scope)), idTexts(indexById(symbols, inScope)));
    }
    QCOMPARE(idTexts(index.byId(nullptr)), idTexts(indexById(symbols, [](const DdSymbol&) { return true; })));
    QCOMPARE(index.spanSeveralScopes(), hasMultipleRevisionScopes(symbols));
    QCOMPARE(index.uiTypeCodes(), uiTypeCodesOfNamedSymbols(indexById(symbols, [](const DdSymbol&) { return true; })));
}

// A revision scope's table holds that scope's symbols alone, however many others the list holds,
// and the index follows its list: another list is another index.
void TestDdSymbolTables::revisionScopesHoldTheirOwnSymbols()
{
    QList<DdSymbol> symbols;
    for (int i = 0; i < 2000; ++i) {
        // Just i = 0 and i = 1000 leave the common scope, with the revisions 0B/1 and 0B/2, so
        // each of these scopes holds one symbol among 2000.
        DdSymbol s = symbolOfRevision(i % 1000 == 0 ? QStringLiteral("0B/%1").arg(i / 1000 + 1) : QStringLiteral("0A/01"));
        s.name = QStringLiteral("v%1").arg(i);
        s.id = quint32(i);
        symbols.append(s);
    }
    DdReaderSymbols index(symbols);
    // Asks with 0B/02 for a symbol written 0B/2: the scope key must make both spellings equal.
    const QString scope = ddRevisionScopeKey("0B/02");
    QCOMPARE(idTexts(index.byId(&scope)), QStringList{"1000: variable v1000 1000 [0B/2]"});
    QCOMPARE(index.byId(nullptr).size(), 2000);
    QVERIFY(index.spanSeveralScopes());

    // Removing from the copy detaches it, so symbols stays as the index was given it. The check
    // runs both ways, with the shorter list and with the longer one.
    QList<DdSymbol> changed = symbols;
    changed.removeLast();
    QVERIFY(!index.describes(changed));
    QVERIFY(!DdReaderSymbols(changed).describes(symbols));
}

// Each name finds its own group, whatever names share its bytes up to a length or its hash
// bucket, with the positions in the order they were added; a name never added finds none.
void TestDdSymbolTables::nameGroupsKeepEachNamesPositionsInOrder()
{
    DdNameGroups groups;
    // A search must also work before anything has been added.
    QCOMPARE(groups.find("a"), qsizetype(-1));
    QHash<QByteArray, QList<qsizetype>> expected;
    QRandomGenerator random(7);
    for (qsizetype position = 0; position < 5000; ++position) {
        // Short names that are prefixes of each other, repeated in no order.
        const QByteArray name = QByteArray(1 + int(random.bounded(3)), 'a') + QByteArray::number(random.bounded(1500));
        groups.add(name, position);
        expected[name].append(position);
    }
    // Called once after the last add; the groups and their positions are read after it.
    groups.finish();
    QCOMPARE(groups.size(), expected.size());
    QSet<qsizetype> seen;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const qsizetype group = groups.find(it.key());
        QVERIFY(group >= 0 && group < groups.size());
        // Two names must not lead to the same group, even when one is the start of the other.
        QVERIFY(!seen.contains(group));
        seen.insert(group);
        const DdNameGroups::Positions positions = groups.positions(group);
        QCOMPARE(QList<qsizetype>(positions.begin(), positions.end()), it.value());
    }
    QCOMPARE(groups.find("b1"), qsizetype(-1));
    // Like the added names but with four letters, where at most three were used, so it cannot have
    // been added.
    QCOMPARE(groups.find("aaaa1"), qsizetype(-1));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file below is included
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestDdSymbolTables)
#include "test_dd_symbol_tables.moc"
