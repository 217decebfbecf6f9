/*
 * Exercises how dictionary texts are read from the bytes of compiled device description files,
 * numbered, looked up, and attached to variables, commands, menus and methods. Inputs are byte
 * strings or files built by the fixture writer; the data slots supply rows, and the test slots
 * write them into a shared temporary directory, load them and compare readable strings.
 * DdCatalogTestAccess lets a test run one load step on an otherwise empty catalog, while one test
 * loads a whole directory. Several tests check a fast structure against a plain reference: the
 * range check against the parse, the ordinal index against list walks. The label ordinal tests
 * append symbol rows before loading, because a label is stored only for names that have a fitting
 * row.
 */
#include "dd_catalog.h"
#include "dd_dictionary_runs.h"
#include "dd_revision_keys.h"
#include "dd_shared_tables.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace dd_internal;

namespace {

// Keeps order and duplicates, so a comparison with an expected list also checks the sequence in
// which the parse found the texts.
QStringList pairTexts(const QList<std::pair<QString, QString>>& pairs)
{
    QStringList texts;
    for (const auto& [language, text] : pairs)
        texts.append(language + QLatin1Char('=') + text);
    return texts;
}

QStringList dictionaryTexts(const QList<DdDictionaryString>& strings)
{
    QStringList texts;
    // Language and text go into one arg() call, which replaces both places in a single pass; a
    // text that itself holds something like %1 is therefore not expanded again.
    for (const DdDictionaryString& s : strings)
        texts.append(QStringLiteral("%1 %2=%3").arg(s.ordinal).arg(s.language, s.text));
    return texts;
}

// Sets just the four fields the label ordinal tests depend on; the rest of the row keeps its
// defaults.
DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision)
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    return s;
}

// A compiled file with one variable whose label marker stands `distance` bytes before its name
// pattern (-1: as close as the record allows), and a little-endian ordinal right after the name
// (-1: another attribute follows the name instead).
QByteArray fileWithMarkerDistance(int distance, int markerOrdinal, int directOrdinal)
{
    DdFixtureVariable variable;
    variable.name = "pressure_value";
    variable.id = 16385;
    variable.labelOrdinal = markerOrdinal;
    variable.directLabelOrdinal = directOrdinal;
    // With no ordinal after the name, enum codes give the record something else to put there, so
    // the bytes behind the name are not simply the end of the object.
    if (directOrdinal < 0)
        variable.enumCodes = {1, 2};
    // Builds the whole file anew for a given number of filler bytes. Zero adds no attribute at
    // all, so build(0) shows the smallest distance the layout permits.
    const auto build = [&](int padding) {
        DdFixtureVariable padded = variable;
        if (padding > 0)
            padded.extraBeforeName.append(DdFixtureAttribute::raw(QByteArray(padding, '\xEE')));
        DdFixtureFile file;
        file.objects.append(ddFixtureVariableObject(padded));
        return ddFixtureFileBytes(file);
    };
    // These nine bytes open a label attribute; the ordinal follows them. Distances are measured
    // from the first of them to the first byte of the name pattern.
    const QByteArray marker = ddFixtureHex("03 09 82 07 00 36 11 01 01");
    // 0x0F is the length of the name with its closing zero byte: pressure_value has 14 characters,
    // plus 1 makes 15. Another name would need another length here.
    const QByteArray pattern = QByteArray("\x39\x0F", 2) + "pressure_value" + QByteArray(1, '\0');
    const QByteArray unpadded = build(0);
    // Both positions come from the same bytes, so whatever precedes the marker cancels out. If the
    // natural distance were 30, a request for 219 would need 189 filler bytes.
    const int natural = int(unpadded.indexOf(pattern) - unpadded.indexOf(marker));
    if (distance < 0)
        return unpadded;
    Q_ASSERT(distance >= natural);
    const QByteArray bytes = build(distance - natural);
    // Confirms that the filler landed between marker and name and that nothing else between them
    // changed size. The rows at 219 and 220 bytes depend on an exact distance.
    Q_ASSERT(bytes.indexOf(pattern) - bytes.indexOf(marker) == distance);
    return bytes;
}

}  // namespace

// Qt Test runs the private slots as tests in the order declared, and a slot whose name ends in
// _data fills the table for the slot of the same name without that ending. A test fetches its
// columns by name and type, so a change to addColumn needs the same change in the matching QFETCH.
class TestDdDictionary : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void rangesWithoutTextAgreeWithTheParse_data();
    void rangesWithoutTextAgreeWithTheParse();
    void loadFileNumbersDistinctTexts();
    void loadFileKeepsTheFirstOfEqualTexts_data();
    void loadFileKeepsTheFirstOfEqualTexts();
    void loadFileErrors();
    void textAtOrdinal_data();
    void textAtOrdinal();
    void gridCellText_data();
    void gridCellText();

    void labelBlocks();
    void labelBlockRules_data();
    void labelBlockRules();
    void labelRevisions();
    void labelBlocksBesideCandidatesWithoutText_data();
    void labelBlocksBesideCandidatesWithoutText();

    void labelOrdinals_data();
    void labelOrdinals();
    void labelOrdinalsOnlyForOwnScopeAndKinds();
    void labelOrdinalsOfANameOfManyRows();

    void ordinalIndexAgreesWithTheWalks_data();
    void ordinalIndexAgreesWithTheWalks();
    void menuAndMethodLabelsFromTheDictionary();
    void compactTextsKeepEveryRecord();
    void compactTextsDropRecordsOfOneFile();

private:
    // Shared by the tests of this object and removed with it. Names such as 0A01.fm8 are used by
    // several tests, so a test has to write its file just before loading it and must not count on
    // one left by another.
    QTemporaryDir m_dir;
    QString writeFile(const QString& name, const QByteArray& bytes);
};

QString TestDdDictionary::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_dir.filePath(name);
    // A fixture that cannot be written ends the whole run, because any later failure would only be
    // a consequence of it.
    if (!writeDdFixtureBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestDdDictionary::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("pairs");

    // The two lengths lie on either side of the last byte a text may use: a text is read for at
    // most 512 bytes.
    const QByteArray a511(511, 'a');
    const QByteArray a512(512, 'a');

    QTest::newRow("two languages") << QByteArray("|en|Pressure|zh|\xE5\x8E\x8B\xE5\x8A\x9B") + QByteArray(1, '\0')
                                   << QStringList({"en=Pressure", "zh=压力"});
    // The piece |b| looks like a tag but has one letter, and a tag needs two to eight, so the bars
    // stay part of the text.
    QTest::newRow("bars inside a text") << QByteArray("|en|a|b|c") << QStringList({"en=a|b|c"});
    QTest::newRow("one letter") << QByteArray("|e|x") << QStringList();
    QTest::newRow("nine letters") << QByteArray("|abcdefghi|x") << QStringList();
    QTest::newRow("eight letters") << QByteArray("|abcdefgh|x") << QStringList({"abcdefgh=x"});
    QTest::newRow("tag at the very end") << QByteArray("|en|") << QStringList();
    // The line break ends the English text before it has a character. Empty texts yield no pair,
    // and the search goes on to the next tag.
    QTest::newRow("empty text") << QByteArray("|en|\n|zh|y") << QStringList({"zh=y"});
    QTest::newRow("case kept, trimmed") << QByteArray("|EN|  padded  \x01") << QStringList({"EN=padded"});
    // The literal is split because c and d are hex digits and would otherwise be taken into the
    // \x1F escape. The bytes cd after the control byte belong to no text and are dropped.
    QTest::newRow("control byte ends the text") << QByteArray("|en|ab\x1F" "cd|zh|x") << QStringList({"en=ab", "zh=x"});
    // The first bar opens nothing, since another bar follows at once; the second must still be
    // tried as the start of a tag.
    QTest::newRow("bar before a tag") << QByteArray("||en|x") << QStringList({"en=x"});
    QTest::newRow("unclosed tag belongs to text") << QByteArray("|en|x|zh") << QStringList({"en=x|zh"});
    QTest::newRow("same language twice") << QByteArray("|en|one|en|two") << QStringList({"en=one", "en=two"});
    // The text stops after 512 of the 600 bytes, and the remaining 88 do not become a text of
    // their own.
    QTest::newRow("600 bytes") << QByteArray("|en|") + QByteArray(600, 'b') << QStringList({"en=" + QString(512, 'b')});
    QTest::newRow("511 bytes, then a tag") << QByteArray("|en|") + a511 + "|zh|x"
                                           << QStringList({"en=" + QString::fromLatin1(a511), "zh=x"});
    // The next tag starts exactly where the bound cuts the first text, and must still be
    // recognised.
    QTest::newRow("512 bytes, then a tag") << QByteArray("|en|") + a512 + "|zh|x"
                                           << QStringList({"en=" + QString::fromLatin1(a512), "zh=x"});
    // The text has 511 single-byte letters, so byte 512 is the first of a three-byte character.
    // The bound counts bytes, not characters, and the lone lead byte decodes to the replacement
    // character.
    QTest::newRow("cut inside a character")
        << QByteArray("|en|") + a511 + "\xE5\x8E\x8B" << QStringList({"en=" + QString::fromLatin1(a511) + QChar(0xFFFD)});
    // The explicit length is needed because the data begins with a zero byte, where a plain C
    // string would end.
    QTest::newRow("tagless bytes") << QByteArray("\x00\xFF plain |", 10) << QStringList();
    QTest::newRow("far behind the last bar") << QByteArray("|") + QByteArray(100, 'x') + "|en|y" << QStringList({"en=y"});
}

void TestDdDictionary::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, pairs);
    QCOMPARE(pairTexts(parseDictionaryStrings(bytes)), pairs);
}

// Whether a range of a file holds a tagged text, judged from the tags of the whole file read once,
// is what the parse of the range's own bytes finds, for every range of the bytes: ranges that end
// inside a tag, a text, a space character or just past a control byte, texts of spaces only (also
// spaces of other scripts), texts at their bound, tags that share a bar.
void TestDdDictionary::rangesWithoutTextAgreeWithTheParse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray ideographicSpace("\xE3\x80\x80");
    // 23 is the full length including the zero byte inside: 2 + 4 + 8 + 1 + 4 + 3 + 1.
    QTest::newRow("two texts") << QByteArray("xx|en|Pressure\0|zh|\xE5\x8E\x8B|", 23);
    QTest::newRow("empty texts") << QByteArray("|en||zh|\n|fr| \x01|de|  |ab|");
    QTest::newRow("spaces of other scripts")
        << QByteArray("|en|") + ideographicSpace + " \xC2\xA0" + ideographicSpace + "|zh|\xC2\x85 " + ideographicSpace + "y";
    QTest::newRow("broken space characters") << QByteArray("|en| \xE3\x80|zh|\xE3\x80\xE3\x80\x80\xC2|fr|\xED\xA0\x80");
    QTest::newRow("byte order marks") << QByteArray("|en|\xEF\xBB\xBF  |zh|\xEF\xBB|fr| \xEF\xBB\xBF|de|\xEF\xBB\xBF\xEF\xBB\xBF");
    QTest::newRow("tags sharing bars") << QByteArray("|ab|cd|ef| |gh||ij|kl|\0|mn|");
    // Seven bytes repeated nine times. The literal is split after \x03 because a and b are hex
    // digits. Each copy has a single bar, so no tag can form across copies.
    QTest::newRow("label-block candidates") << QByteArray("\x03" "ab\x00\xBE\x40|", 7).repeated(9);
    QTest::newRow("nine letters, one letter, unclosed") << QByteArray("|abcdefghi| |e|x|en x|zh");
    // The 520 spaces fill the 512 bytes a text may use, so the x behind them is out of reach and
    // the English text counts as empty. The last text is nothing but spaces, also beyond its
    // bound.
    QTest::newRow("spaces to the bound, then a text") << QByteArray("|en|") + QByteArray(520, ' ') + "x|zh|" + QByteArray(600, ' ');
    // 175 characters of three bytes make 525 bytes. The bound of 512 falls after 170 whole
    // characters and two bytes of the next, so what looks like pure space ends in a broken
    // character.
    QTest::newRow("space characters to the bound") << QByteArray("|en|") + ideographicSpace.repeated(175) + "|zh|y";

    // Random bytes of the pieces tagged texts are made of.
    const QList<QByteArray> pieces{"|", "|en|", "|zh|", "|e|", "en", "|", "x", " ", " ", QByteArray(1, '\0'), "\n",
                                   ideographicSpace, "\xC2\xA0", "\xE3", "\x80", "\xC2", "\xEF\xBB\xBF", "\xEF\xBB"};
    // Seeds are fixed, so a failing row can be run again with the same bytes. A row has 48 to 51
    // bytes, which keeps it below the size at which the test starts to leave out ranges.
    for (quint32 seed = 1; seed <= 24; ++seed) {
        QRandomGenerator random(seed);
        QByteArray bytes;
        while (bytes.size() < 48)
            bytes += pieces.at(random.bounded(pieces.size()));
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(seed))) << bytes;
    }
}

void TestDdDictionary::rangesWithoutTextAgreeWithTheParse()
{
    QFETCH(QByteArray, bytes);
    // One object answers the queries for all ranges of the row. The end falls back to the start
    // whenever a new start begins, so answers must not depend on being asked with growing ends.
    DdTaggedTextRanges ranges(bytes);
    // Both loops run up to and including size, which covers empty ranges and a start just past the
    // last byte. A row of 48 bytes gives 49 * 50 / 2 = 1225 ranges.
    const qsizetype size = bytes.size();
    // Every range of short bytes; of long ones those that start near a tag or near either end.
    for (qsizetype from = 0; from <= size; ++from) {
        // The comparison with size - 8 comes before at(), so the byte is never read at position
        // size. Of long rows, starts at a bar stay in because a tag can begin only there, and so
        // do the first nine and the last nine starts.
        if (size > 100 && from > 8 && from < size - 8 && bytes.at(from) != '|')
            continue;
        for (qsizetype end = from; end <= size; ++end) {
            // The reference copies the range and parses it alone, so a tag or character that is
            // cut by the range's end is seen as cut, just as holdsNoText must judge it.
            const bool parsedNothing = parseDictionaryStrings(bytes.mid(from, end - from)).isEmpty();
            QVERIFY2(ranges.holdsNoText(from, end) == parsedNothing,
                     qPrintable(QStringLiteral("from %1 to %2").arg(from).arg(end)));
        }
    }
}

void TestDdDictionary::loadFileNumbersDistinctTexts()
{
    DdFixtureFile file;
    file.objects.append(ddFixtureObject("variable", 16385, "pressure_value"));
    // Equality covers language and text together: the second group adds nothing and uses up no
    // number, while Pressure under zh becomes record 2 and Temperature takes 3.
    file.blocks.append(ddFixtureDictionaryBlock({
        {{"en", "Pressure"}, {"zh", "压力"}},
        {{"en", "Pressure"}},  // repeated: one record only
        {{"zh", "Pressure"}},  // same text, other language: its own record
        {{"en", "Temperature"}},
    }));
    const QString path = writeFile(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));

    DdCatalog catalog;
    // A record from another file, with a high ordinal, is already in the list. The new file must
    // still count from 0, not from 10, and must leave this record alone.
    DdDictionaryString earlier;
    earlier.language = "en";
    earlier.text = "from another file";
    earlier.fileName = "other.fm8";
    earlier.ordinal = 9;
    DdCatalogTestAccess::dictionaryStrings(catalog).append(earlier);

    // A marker value shows that a successful load does not touch the caller's error text, not even
    // to clear it.
    QString error = "kept";
    QVERIFY(DdCatalogTestAccess::loadDictionaryFile(catalog, path, "0A/01", &error));
    QCOMPARE(error, QString("kept"));
    // The first record is the one put in beforehand; the loaded ones are appended behind it.
    const QList<DdDictionaryString> strings = catalog.dictionaryStrings().mid(1);
    QCOMPARE(dictionaryTexts(strings), QStringList({"0 en=Pressure", "1 zh=压力", "2 zh=Pressure", "3 en=Temperature"}));
    for (const DdDictionaryString& s : strings) {
        QCOMPARE(s.fileName, QString("0A01.fm8"));
        QCOMPARE(s.revision, QString("0A/01"));
    }
    QCOMPARE(catalog.dictionaryStrings().at(0).text, QString("from another file"));

    // A file without texts reads fine and adds nothing.
    const QString plain = writeFile(QStringLiteral("plain.fms"), QByteArray("no tags here"));
    QVERIFY(DdCatalogTestAccess::loadDictionaryFile(catalog, plain, QString(), nullptr));
    // One earlier record plus the four distinct texts of the first file; the file without tags
    // added none. That call also shows that a null error pointer is accepted.
    QCOMPARE(catalog.dictionaryStrings().size(), 5);
}

// The records of a file are the distinct texts of each language as the parse reads them, the
// first of each in file order, numbered from 0: texts that decode alike from other bytes (spaces
// of other scripts, byte order marks, broken characters) are one text, and files of many texts
// keep them as files of a few do.
void TestDdDictionary::loadFileKeepsTheFirstOfEqualTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Literals are split before the letter a wherever a hex escape precedes it, since a is itself
    // a hex digit. The row mixes texts that differ in bytes but decode alike with real
    // differences: another language, and a capital A.
    QTest::newRow("spellings of one text")
        << QByteArray("|en|a|en| a |en|\xC2\xA0" "a|en|\xEF\xBB\xBF" "a|en|a\xE3\x80\x80|zh|a|en|A|en|a\x7F"
                      "|en|\xC3\xA4|en|\xC3\xA4 |en|\xE3|en|\xE3\x80|en|\xEF\xBF\xBD");

    const QList<QByteArray> pieces{"|en|", "|zh|", "|en|", "a", "b", "a", " ", "\xC2\xA0", "\xEF\xBB\xBF",
                                   "\xE3\x80\x80", "\xC3\xA4", "\xE3", "\x80", "\n", "|"};
    // The growing sizes take the load from a few texts to many with the same pieces. Frequent
    // pieces such as en tags and the letter a are listed twice, which makes repeated texts likely.
    for (const int count : {40, 400, 4000}) {
        QRandomGenerator random{quint32(count)};
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += pieces.at(random.bounded(pieces.size()));
        QTest::newRow(qPrintable(QStringLiteral("%1 random pieces").arg(count))) << bytes;
    }
}

void TestDdDictionary::loadFileKeepsTheFirstOfEqualTexts()
{
    QFETCH(QByteArray, bytes);
    QStringList expected;
    // The expected list is built the simple way from the parse: a pair of language and text counts
    // the first time it is seen. The loader must reach the same result however it detects repeats.
    QSet<std::pair<QString, QString>> seen;
    for (const auto& pair : parseDictionaryStrings(bytes)) {
        if (seen.contains(pair))
            continue;
        seen.insert(pair);
        // The size is read before the append takes effect, so the first text gets number 0.
        expected.append(QStringLiteral("%1 %2=%3").arg(expected.size()).arg(pair.first, pair.second));
    }
    const QString path = writeFile(QStringLiteral("texts.fms"), bytes);
    DdCatalog catalog;
    QVERIFY(DdCatalogTestAccess::loadDictionaryFile(catalog, path, QString(), nullptr));
    QCOMPARE(dictionaryTexts(catalog.dictionaryStrings()), expected);
}

void TestDdDictionary::loadFileErrors()
{
    DdCatalog catalog;
    QString error = "kept";
    // A file that does not exist makes the call return false but reports no error text; only a
    // file that exists and cannot be opened does.
    QVERIFY(!DdCatalogTestAccess::loadDictionaryFile(catalog, m_dir.filePath("absent.fms"), QString(), &error));
    QCOMPARE(error, QString("kept"));

    // A directory exists but cannot be opened as a file.
    const QString directory = m_dir.filePath("folder.fms");
    QVERIFY(QDir().mkpath(directory));
    QVERIFY(!DdCatalogTestAccess::loadDictionaryFile(catalog, directory, QString(), &error));
    QVERIFY(!error.isEmpty());
    // The text was still the marker value before this call, so a different, non-empty value proves
    // that the failed open wrote its own message.
    QVERIFY(error != QString("kept"));
    QVERIFY(!DdCatalogTestAccess::loadDictionaryFile(catalog, directory, QString(), nullptr));
    QVERIFY(catalog.dictionaryStrings().isEmpty());
}

void TestDdDictionary::textAtOrdinal_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNull");

    // Two files have an English text with ordinal 1. The walk returns the first in list order, so
    // Flow A from a.fm8 wins over Flow B.
    QTest::newRow("first of several files") << "en" << 1 << "Flow A" << false;
    QTest::newRow("chinese") << "zh" << 1 << "流量" << false;
    QTest::newRow("language is exact") << "EN" << 1 << "" << true;
    QTest::newRow("no such ordinal") << "en" << 7 << "" << true;
}

void TestDdDictionary::textAtOrdinal()
{
    QFETCH(QString, language);
    QFETCH(int, ordinal);
    QFETCH(QString, text);
    QFETCH(bool, isNull);

    QList<DdDictionaryString> strings;
    const auto add = [&](const QString& lang, const QString& t, const QString& file, int ord) {
        DdDictionaryString s;
        s.language = lang;
        s.text = t;
        s.fileName = file;
        s.ordinal = ord;
        strings.append(s);
    };
    add("en", "Level", "a.fm8", 0);
    add("en", "Flow A", "a.fm8", 1);
    add("en", "Flow B", "b.fm8", 1);
    add("zh", "流量", "b.fm8", 1);

    const QString found = dictionaryTextAtOrdinal(strings, language, ordinal);
    QCOMPARE(found, text);
    // Comparing a null QString with an empty one succeeds, so the check above cannot tell a
    // missing text from an empty one. Callers can, through isNull().
    QCOMPARE(found.isNull(), isNull);
}

void TestDdDictionary::gridCellText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gridCell");

    // The rows fix the shape: one ASCII letter or digit, a dot, one hex digit, with blanks around
    // it ignored. Z.0 passes since the first place takes letters beyond F, while 3.G fails because
    // the last does not.
    QTest::newRow("3.B") << "3.B" << true;
    QTest::newRow("a.f with blanks") << "  a.f " << true;
    QTest::newRow("Z.0") << "Z.0" << true;
    QTest::newRow("10.1") << "10.1" << false;
    QTest::newRow("3.G") << "3.G" << false;
    QTest::newRow("3,B") << "3,B" << false;
    QTest::newRow("Flow") << "Flow" << false;
    QTest::newRow("b.c lower case, newline after") << "b.c\n" << true;
    // Unicode classifies this character as a digit and the next row's as a letter, so a check by
    // Unicode category would wrongly accept both.
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("\xd9\xa3.B") << false;
    QTest::newRow("full-width letter") << QString::fromUtf8("\xef\xbc\xa1.1") << false;
    QTest::newRow("3.B and more") << "3.B x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDdDictionary::gridCellText()
{
    QFETCH(QString, text);
    QFETCH(bool, gridCell);
    QCOMPARE(isGridCellDictionaryText(text), gridCell);
}

void TestDdDictionary::labelBlocks()
{
    DdFixtureFile file;
    file.objects.append(ddFixtureObject("variable", 16385, "pressure_value"));
    file.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure"}, {"zh", "压力"}}));
    // Repeated tags inside a block keep the first text, so Second unit is dropped. ZH stays in
    // capitals and would not be found under zh.
    file.blocks.append(ddFixtureLabelBlock("pv_unit", {{"en", "Unit"}, {"en", "Second unit"}, {"ZH", "单位"}}));
    // The same identifier again in the same revision: skipped without being parsed.
    file.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Other"}}));
    const QString path = writeFile(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));

    DdCatalog catalog;
    DdCatalogTestAccess::loadLabelStrings(catalog, path, "0A/01");
    const QList<DdLabel> labels = catalog.labels();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.at(0).key, QString("pressure_value"));
    QCOMPARE(labels.at(0).texts, (QMap<QString, QString>{{"en", "Pressure"}, {"zh", "压力"}}));
    QCOMPARE(labels.at(0).fileName, QString("0A01.fm8"));
    QCOMPARE(labels.at(0).revision, QString("0A/01"));
    // First text of each tag; tags keep their letter case.
    QCOMPARE(labels.at(1).texts, (QMap<QString, QString>{{"en", "Unit"}, {"ZH", "单位"}}));

    const QHash<QString, int> index = DdCatalogTestAccess::labelIndex(catalog);
    // The revision is given in lower case here but was loaded in capitals: revisionNameKey has to
    // bring both to the same key.
    QCOMPARE(index.value(revisionNameKey("0a/01", "pressure_value"), -1), 0);
    QCOMPARE(index.value("pressure_value", -1), 0);
    QCOMPARE(index.value("pv_unit", -1), 1);
    // A label is entered twice, once under its revision and name and once under the bare name, so
    // two labels make four entries.
    QCOMPARE(index.size(), 4);
}

void TestDdDictionary::labelBlockRules_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("labelCount");

    const QByteArray good = ddFixtureLabelBlock("pv_label", {{"en", "PV"}});
    // Length byte, identifier and 0x00 of a well-formed block, for the rows that break what follows.
    const QByteArray head = QByteArray("\x09pv_label") + QByteArray(1, '\0');

    // Only the length byte changes, from 9 to 10, so the closing zero is no longer where the
    // length says it is.
    QByteArray wrongLength = good;
    wrongLength[0] = char(good.at(0) + 1);
    QTest::newRow("well-formed block is found") << good << 1;
    QTest::newRow("length byte does not match") << wrongLength << 0;
    QTest::newRow("one-character identifier") << ddFixtureLabelBlock("p", {{"en", "PV"}}) << 0;
    QTest::newRow("text shorter than 3 bytes") << head + "\x02|e" << 0;
    // The stated length of 5 fits the five bytes that follow; the leading space alone is the
    // reason for rejection.
    QTest::newRow("text not starting with a bar") << head + "\x05 |en|" << 0;
    // The length says 32 bytes, but only five are left in the file.
    QTest::newRow("length beyond the file") << head + "\x20|en|x" << 0;
    // The four bytes of the tag plus 7997 make 8001, one more than allowed. The next row has 8000
    // and is accepted, so the limit itself is included.
    QTest::newRow("length above 8000") << head + ddFixtureBase128(8001) + "|en|" + QByteArray(7997, 'x') << 0;
    QTest::newRow("length 8000") << head + ddFixtureBase128(8000) + "|en|" + QByteArray(7996, 'x') << 1;
    // The length is right and the text starts with a bar, but |e| is too short for a tag. A block
    // that yields no text must not leave an empty label.
    QTest::newRow("no tagged text inside") << head + "\x04|e|x" << 0;
    const QByteArray zeros(19, '\0');
    QTest::newRow("between runs of zero bytes")
        << zeros + good + zeros + ddFixtureLabelBlock("sv_label", {{"en", "SV"}}) + zeros << 2;
    QTest::newRow("zero bytes to the end of the file") << good + zeros + "\x03ab" + zeros << 1;
}

void TestDdDictionary::labelBlockRules()
{
    QFETCH(QByteArray, block);
    QFETCH(int, labelCount);
    // Two bytes precede the block, so it is found only if the search tries positions beyond the
    // start of the file.
    const QString path = writeFile(QStringLiteral("rejected.fm8"), QByteArray("\xFF\xFF", 2) + block);
    DdCatalog catalog;
    DdCatalogTestAccess::loadLabelStrings(catalog, path, "01/01");
    QCOMPARE(catalog.labels().size(), labelCount);
    // Also checks that a rejected block leaves no entry behind in the index.
    QCOMPARE(DdCatalogTestAccess::labelIndex(catalog).size(), 2 * labelCount);
}

// Candidates of label blocks that reach over thousands of bytes without a tagged text give no
// label; the blocks between them and after them are found, and a candidate whose block reaches
// a text gives that text.
void TestDdDictionary::labelBlocksBesideCandidatesWithoutText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("labels");

    // A copy holds length 3, the identifier ab with its zero byte, the block length in two
    // base-128 bytes, and a bar as first byte of the block. The length is 0x3E * 128 + 0x40 =
    // 8000, the largest allowed. The 3000 copies fill 21000 bytes.
    const QByteArray candidates = QByteArray("\x03" "ab\x00\xBE\x40|", 7).repeated(3000);
    const QByteArray pv = ddFixtureLabelBlock("pv_label", {{"en", "PV"}});
    const QByteArray sv = ddFixtureLabelBlock("sv_label", {{"en", "SV"}, {"zh", "第二"}});
    // Longer than the 8000 bytes a candidate can cover, so none reaches the label behind it. It
    // also keeps the blocks of the last candidates inside the file.
    const QByteArray beyondReach(8100, 'x');
    QTest::newRow("blocks before and after the candidates")
        << pv + candidates + beyondReach + sv << QStringList({"pv_label en=PV", "sv_label en=SV zh=第二"});
    // The first candidate whose block reaches past the first byte of the space cuts that character.
    QTest::newRow("spaces of other scripts in reach")
        << pv + candidates + QByteArray("|zh|\xE3\x80\x80 |en|\n") + beyondReach + sv
        << QStringList({"pv_label en=PV", QStringLiteral("ab zh=") + QChar(0xFFFD), "sv_label en=SV zh=第二"});
    // Here the candidate ending at 21005 sees one blank after the tag and gives nothing. The next
    // ends at 21012, past both letters and the zero byte, and gives the whole text.
    QTest::newRow("a text in reach of the candidates")
        << pv + candidates + QByteArray("|zh|  ab") + '\0' + beyondReach + sv
        << QStringList({"pv_label en=PV", "ab zh=ab", "sv_label en=SV zh=第二"});
}

void TestDdDictionary::labelBlocksBesideCandidatesWithoutText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, labels);
    const QString path = writeFile(QStringLiteral("candidates.fm8"), bytes);
    DdCatalog catalog;
    DdCatalogTestAccess::loadLabelStrings(catalog, path, "01/01");
    QStringList found;
    for (const DdLabel& label : catalog.labels()) {
        // The texts are in a QMap and so come out sorted by language, which is why the expected
        // strings name en before zh whatever the order in the block.
        QString text = label.key;
        for (auto t = label.texts.cbegin(); t != label.texts.cend(); ++t)
            text += QLatin1Char(' ') + t.key() + QLatin1Char('=') + t.value();
        found.append(text);
    }
    QCOMPARE(found, labels);
}

// The revision key entry keeps the first block of its revision; the plain entry the last block read.
void TestDdDictionary::labelRevisions()
{
    DdFixtureFile first;
    first.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure 1"}}));
    DdFixtureFile second;
    second.blocks.append(ddFixtureLabelBlock("pressure_value", {{"en", "Pressure 2"}}));
    const QString firstPath = writeFile(QStringLiteral("0101.fm8"), ddFixtureFileBytes(first));
    const QString secondPath = writeFile(QStringLiteral("0102.fm8"), ddFixtureFileBytes(second));

    DdCatalog catalog;
    DdCatalogTestAccess::loadLabelStrings(catalog, firstPath, "01/01");
    DdCatalogTestAccess::loadLabelStrings(catalog, secondPath, "01/02");
    // Revisions are compared by value, so 1/1 and 01/01 share a key that is already taken by the
    // first file. The skipped block must also leave the plain entry pointing at label 1.
    DdCatalogTestAccess::loadLabelStrings(catalog, secondPath, "1/1");  // same scope as 01/01: skipped
    QCOMPARE(catalog.labels().size(), 2);
    const QHash<QString, int> index = DdCatalogTestAccess::labelIndex(catalog);
    QCOMPARE(index.value(revisionNameKey("01/01", "pressure_value")), 0);
    QCOMPARE(index.value(revisionNameKey("01/02", "pressure_value")), 1);
    QCOMPARE(index.value("pressure_value"), 1);
}

void TestDdDictionary::labelOrdinals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("ordinal");

    QTest::newRow("marker close by") << fileWithMarkerDistance(-1, 5, -1) << 5;
    // Both ordinals are present here and the marker's wins. 219 bytes is the farthest at which it
    // still counts; one byte more and the ordinal after the name is used.
    QTest::newRow("marker 219 bytes back") << fileWithMarkerDistance(219, 5, 12) << 5;
    QTest::newRow("marker 220 bytes back: ordinal after the name") << fileWithMarkerDistance(220, 5, 12) << 12;
    // 300 does not fit in one byte and is stored as 2C 01; read in the wrong byte order it would
    // give 11265.
    QTest::newRow("little-endian ordinal") << fileWithMarkerDistance(220, 5, 300) << 300;
    QTest::newRow("no marker, no ordinal after the name") << fileWithMarkerDistance(220, 5, -1) << -1;
}

void TestDdDictionary::labelOrdinals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, ordinal);

    const QString path = writeFile(QStringLiteral("0A01.fm8"), bytes);
    DdCatalog catalog;
    // The row says 0A/01 and the load below 0a/01; they must count as the same revision.
    DdCatalogTestAccess::symbols(catalog).append(symbol("variable", "pressure_value", 16385, "0A/01"));
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, path, "0a/01");

    const QHash<QString, int> ordinals = DdCatalogTestAccess::variableLabelOrdinals(catalog);
    if (ordinal < 0) {
        // A name without an ordinal gets no entry at all, rather than one with a negative value.
        QVERIFY(ordinals.isEmpty());
        return;
    }
    QCOMPARE(ordinals.size(), 2);
    QCOMPARE(ordinals.value("pressure_value", -1), ordinal);
    QCOMPARE(ordinals.value(revisionNameKey("0a/01", "pressure_value"), -1), ordinal);
}

void TestDdDictionary::labelOrdinalsOnlyForOwnScopeAndKinds()
{
    DdFixtureFile file;
    DdFixtureObject command = ddFixtureObject("command", 42, "read_pv");
    // The fixture writes tag 03 and length 09 in front of these nine bytes, which gives the label
    // marker followed by 80 07. That is 7 in base 128, and the stored number is one less than the
    // ordinal, hence the 8 expected below.
    command.beforeName.append(DdFixtureAttribute::tagged(0x03, ddFixtureHex("82 07 00 36 11 01 01 80 07")));
    file.objects.append(command);
    DdFixtureObject menu = ddFixtureObject("menu", 400, "root_menu");
    menu.beforeName.append(DdFixtureAttribute::tagged(0x03, ddFixtureHex("82 07 00 36 11 01 01 80 08")));
    file.objects.append(menu);
    // This variable is in the file with a usable marker, but its symbol row belongs to revision
    // 0A/02, so loading for 0A/01 must pass it over.
    DdFixtureVariable other;
    other.name = "other_value";
    other.id = 16386;
    other.labelOrdinal = 4;
    file.objects.append(ddFixtureVariableObject(other));
    const QString path = writeFile(QStringLiteral("0A01.fm8"), ddFixtureFileBytes(file));

    DdCatalog catalog;
    DdCatalogTestAccess::symbols(catalog) = {
        symbol("command", "read_pv", 42, "0A/01"),
        symbol("menu", "root_menu", 400, "0A/01"),              // not a variable or command
        symbol("variable", "other_value", 16386, "0A/02"),      // another revision scope
        symbol("variable", "missing_value", 16387, "0A/01"),    // not in the file
    };
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, path, "0A/01");
    const QHash<QString, int> ordinals = DdCatalogTestAccess::variableLabelOrdinals(catalog);
    // Both entries belong to read_pv: the plain name and the name under its revision.
    QCOMPARE(ordinals.size(), 2);
    QCOMPARE(ordinals.value("read_pv", -1), 8);
}

// Rows of one name with many ids, and names whose Latin-1 bytes are the same, in two files: each
// name gets the ordinal its file gives.
void TestDdDictionary::labelOrdinalsOfANameOfManyRows()
{
    DdCatalog catalog;
    QList<DdSymbol>& symbols = DdCatalogTestAccess::symbols(catalog);
    // The ids run from 20000 to 22999, while the file's object has id 16385. The name still gets
    // its ordinal, so the match goes by name and not by id.
    for (int i = 0; i < 3000; ++i)
        symbols.append(symbol("variable", "pressure_value", 20000 + uint(i), "0A/01"));
    symbols.append(symbol("command", "压力", 42, "0A/01"));
    symbols.append(symbol("variable", "温度", 43, "0A/01"));
    DdFixtureFile file;
    DdFixtureObject command = ddFixtureObject("command", 42, "??");
    command.beforeName.append(DdFixtureAttribute::tagged(0x03, ddFixtureHex("82 07 00 36 11 01 01 80 08")));
    file.objects.append(command);
    const QString first = writeFile(QStringLiteral("first.fm8"), fileWithMarkerDistance(-1, 5, -1));
    const QString second = writeFile(QStringLiteral("second.fm8"), ddFixtureFileBytes(file));

    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, first, "0A/01");
    DdCatalogTestAccess::loadVariableDictionaryLabels(catalog, second, "0A/01");
    const QHash<QString, int> ordinals = DdCatalogTestAccess::variableLabelOrdinals(catalog);
    // Three names with two entries each. The 3000 rows of one name share theirs, and loading the
    // second file keeps what the first one gave.
    QCOMPARE(ordinals.size(), 6);
    QCOMPARE(ordinals.value("pressure_value", -1), 5);
    QCOMPARE(ordinals.value(revisionNameKey("0A/01", "pressure_value"), -1), 5);
    QCOMPARE(ordinals.value("压力", -1), 9);
    QCOMPARE(ordinals.value(revisionNameKey("0A/01", "温度"), -1), 9);
}

// The texts found through the hashes made once are the texts a walk over the whole list finds:
// by exact language and ordinal, and as one source file sees them (its own file first, then a file
// of its base name, then any, in any letter case), over lists of several files, repeated ordinals,
// empty texts and ordinals no file gave.
void TestDdDictionary::ordinalIndexAgreesWithTheWalks_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("filesInRuns");  // the ordinals of each file count up from 0, as loads give them
    for (quint32 seed = 1; seed <= 6; ++seed) {
        QTest::newRow(qPrintable(QStringLiteral("files, seed %1").arg(seed))) << seed << true;
        QTest::newRow(qPrintable(QStringLiteral("scattered, seed %1").arg(seed))) << seed << false;
    }
}

void TestDdDictionary::ordinalIndexAgreesWithTheWalks()
{
    QFETCH(quint32, seed);
    QFETCH(bool, filesInRuns);
    QRandomGenerator random(seed);
    // The lists hold en and EN as separate languages, and the queries ask for fr, which no record
    // has.
    const QStringList languages{"en", "EN", "zh", "de"};
    const QStringList files{"0A01.fm8", "0a01.FM8", "0A01.fms", "sub.fm8", "other.aot", "Straße.fm8"};
    QList<DdDictionaryString> strings;
    int ordinal = 0;
    QString file = files.first();
    for (int i = 0; i < 400; ++i) {
        // A new run starts at the first record and then about once in 40. The same file can be
        // drawn again, so ordinals may repeat within one file name.
        if (filesInRuns && (i == 0 || random.bounded(40) == 0)) {
            file = files.at(random.bounded(files.size()));
            ordinal = 0;
        }
        DdDictionaryString s;
        s.language = languages.at(random.bounded(languages.size()));
        s.fileName = filesInRuns ? file : files.at(random.bounded(files.size()));
        // Scattered ordinals go from -2 to 29, since the upper limit is excluded. The queries from
        // -3 to 60 thus also ask below and above what exists.
        s.ordinal = filesInRuns ? ordinal++ : random.bounded(-2, 30);
        s.text = random.bounded(8) == 0 ? QString() : QStringLiteral("t%1").arg(i);
        strings.append(s);
    }
    // Built once from the finished list, which must not change afterwards; describes() confirms
    // that the index belongs to it.
    const DdDictionaryOrdinalRuns index(strings);
    QVERIFY(index.describes(strings));
    for (const QString& language : {QString("en"), QString("EN"), QString("zh"), QString("fr")}) {
        for (int ordinal = -3; ordinal <= 60; ++ordinal) {
            const QString text = index.text(language, ordinal);
            const QString walked = dictionaryTextAtOrdinal(strings, language, ordinal);
            QCOMPARE(text, walked);
            // About one text in eight is null, so null and empty results are compared separately
            // here too.
            QCOMPARE(text.isNull(), walked.isNull());
            // The names cover a direct hit, a known base name with an unknown extension, no
            // relation at all, and non-ASCII letters in other case. For STRASSE only agreement
            // between index and walk is required.
            for (const QString& file : {QString("0A01.fm8"), QString("0A01.FM6"), QString("none.fm8"),
                                        QString("STRASSE.fm8"), QString("straße.FM8")}) {
                QCOMPARE(index.textForSource(language, ordinal, file),
                         dictionaryTextAtOrdinalForSource(strings, language, ordinal, file));
                QCOMPARE(DdSourceDictionary(index, file).text(language, ordinal),
                         dictionaryTextAtOrdinalForSource(strings, language, ordinal, file));
            }
        }
    }
}

// Menus and METHODs named like labelled variables take their labels from the dictionary texts of
// the ordinal, through the index of the load: the first text of exactly each language.
void TestDdDictionary::menuAndMethodLabelsFromTheDictionary()
{
    // The file stores the ordinal less one, so the argument must be at least 1; 0 would wrap
    // around to a huge number.
    const auto marked = [](int ordinal) {
        return DdFixtureAttribute::raw(ddFixtureHex("03 09 82 07 00 36 11 01 01") + ddFixtureBase128(quint32(ordinal - 1)));
    };
    DdFixtureFile file;
    for (int i = 0; i < 3; ++i) {
        DdFixtureGroup menu;
        menu.name = "labelled_" + QByteArray::number(i);
        menu.id = quint32(0x1000 + i);
        // The three menus get ordinals 1, 3 and 5; the method below gets 4.
        menu.extraBeforeName.append(marked(2 * i + 1));
        file.objects.append(ddFixtureMenuObject(menu));
    }
    DdFixtureMethod method;
    method.name = "labelled_method";
    method.id = 0x2000;
    method.body = ddFixtureMethodSourceText("send(1);") + '\0';
    DdFixtureObject methodObject = ddFixtureMethodObject(method);
    methodObject.beforeName.append(marked(4));
    file.objects.append(methodObject);
    QList<DdFixtureSymbolRow> rows;
    for (const DdFixtureObject& object : file.objects) {
        rows.append({ddFixtureKind(object.type, object.subtype), QString::fromLatin1(object.name), QString(), object.id, QString()});
        // Label ordinals are collected for variable and command rows only, so each object also
        // needs a variable row of its name. Adding 0x100 keeps the ids apart from those of the
        // menus and the method.
        rows.append({QStringLiteral("variable"), QString::fromLatin1(object.name), QString(), object.id + 0x100, QString()});
    }
    QList<DdFixtureTexts> texts;
    for (int ordinal = 0; ordinal < 8; ++ordinal)
        texts.append({{QStringLiteral("en"), QStringLiteral("text %1").arg(ordinal)},
                      {QStringLiteral("zh"), QStringLiteral("文本 %1").arg(ordinal)}});
    DdFixturePackage package;
    package.add("0A01.sym", ddFixtureSymbolTable(rows));
    package.add("0A01.fm8", ddFixtureFileBytes(file));
    package.add("0A01.fms", ddFixtureDictionaryBlock(texts));
    QTemporaryDir dir;
    QVERIFY(writeDdFixturePackage(dir.path(), package));
    DdCatalog catalog;
    QString error;
    QVERIFY2(catalog.loadFromDirectory(dir.path(), &error), qPrintable(error));

    // Ordinal n is the nth text of the .fms: English at even, Chinese at odd ordinals.
    QStringList labels;
    // Ordinal 3 is the Chinese text of group 1, so labelled_1 has a Chinese label and an empty
    // English one. Ordinal 4 is the English text of group 2, so the method has the reverse. A
    // missing language is not filled from a neighbouring ordinal.
    for (const DdMenu& menu : catalog.menus())
        labels.append(QStringLiteral("%1: %2 | %3").arg(menu.name, menu.labelEn, menu.labelZh));
    for (const DdMethod& m : catalog.methods())
        labels.append(QStringLiteral("%1: %2 | %3").arg(m.name, m.labelEn, m.labelZh));
    QCOMPARE(labels, QStringList({"labelled_0:  | 文本 0", "labelled_1:  | 文本 1", "labelled_2:  | 文本 2",
                                  "labelled_method: text 2 | "}));
}

// The compact list gives back every record as it was added: texts (null, empty or not, any
// script), languages, file names, revisions and ordinals, in order; a copy keeps what it held.
void TestDdDictionary::compactTextsKeepEveryRecord()
{
    // The records cover what a compact form could lose: null against empty text, blanks at the
    // ends, one file name under two revisions, a negative ordinal, and a character that takes two
    // UTF-16 units.
    const QList<DdDictionaryString> strings{
        {"en", "Pressure", "0A01.fm8", "0A/01", 0}, {"zh", "压力", "0A01.fm8", "0A/01", 1},
        {"en", QString(), "0A01.fm8", "0A/01", 2},  {"EN", "", "0A01.fm8", "0A/01", 3},
        {"en", "  padded \t", "0A01.aot", "0A/01", 0}, {"en", "Pressure", "0A01.fm8", "0A/02", -5},
        {"fr", "\U0001F600 Pression", "0A01.fm8", "0A/01", 7}};
    DdDictionaryTexts texts = DdDictionaryTexts::fromList(strings);
    QCOMPARE(texts.size(), strings.size());
    const QList<DdDictionaryString> back = texts.toList();
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const DdDictionaryString& s = back.at(i);
        QCOMPARE(s.language, strings.at(i).language);
        QCOMPARE(s.text, strings.at(i).text);
        QCOMPARE(s.text.isNull(), strings.at(i).text.isNull());
        QCOMPARE(s.fileName, strings.at(i).fileName);
        QCOMPARE(s.revision, strings.at(i).revision);
        QCOMPARE(s.ordinal, strings.at(i).ordinal);
        QCOMPARE(texts.textView(i), QStringView(strings.at(i).text));
    }
    // The copy is taken before the append, so the checks below fail if both objects share storage
    // that the append changes.
    const DdDictionaryTexts copy = texts;
    texts.append({"en", "Later", "0A02.fm8", "0A/02", 0});
    QCOMPARE(copy.size(), strings.size());
    QCOMPARE(texts.size(), strings.size() + 1);
    QCOMPARE(copy.text(0), QString("Pressure"));
    QCOMPARE(texts.text(strings.size()), QString("Later"));
    QCOMPARE(texts.fileName(strings.size()), QString("0A02.fm8"));
}

// Dropping records of the last file moves the characters of those that stay up over the others,
// numbers them from 0 and leaves the records before that file as they were.
void TestDdDictionary::compactTextsDropRecordsOfOneFile()
{
    DdDictionaryTexts texts = DdDictionaryTexts::fromList({{"en", "kept before", "0A01.fm8", "0A/01", 4}});
    // Source and languages are registered once and then passed as numbers, so the appends below
    // need not repeat the strings.
    const quint32 source = texts.source("0A02.fm8", "0A/02");
    const quint32 en = texts.language("en");
    const quint32 zh = texts.language("zh");
    texts.append(source, en, QLatin1String("one"), 10);
    texts.append(source, en, QStringView(u"dropped"), 11);
    texts.append(source, zh, QStringView(), 12);
    texts.append(source, zh, QStringView(u"压力"), 13);
    texts.append(source, en, QLatin1String("dropped too"), 14);
    texts.append(source, en, QLatin1String("two"), 15);
    texts.append(source, en, QLatin1String("past the count"), 16);
    // Records 1 and 6 are one and two: same language and same length, so only comparing the
    // characters tells them apart.
    QVERIFY(texts.sameText(1, 6) == false);
    QVERIFY(texts.sameText(2, 2));

    // Starts at record 1, where the flags mark the records to drop, and 4 is the number that stay.
    // The two marked ones go, leaving one, the null text, 压力 and two; with these four the count is
    // reached, so the last record goes although its flag is false.
    texts.keepFrom(1, {false, true, false, false, true, false, false}, 4);
    QStringList kept;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const DdDictionaryString s = texts.at(i);
        // The last field shows whether the text is null, as 1 or 0, because a null text prints the
        // same as an empty one.
        kept.append(QStringLiteral("%1 %2 %3 %4 %5").arg(s.ordinal).arg(s.language, s.fileName, s.text).arg(s.text.isNull()));
    }
    QCOMPARE(kept, QStringList({"4 en 0A01.fm8 kept before 0", "0 en 0A02.fm8 one 0", "1 zh 0A02.fm8  1",
                                "2 zh 0A02.fm8 压力 0", "3 en 0A02.fm8 two 0"}));
    // The characters of dropped records must be gone too: 11 + 3 + 2 + 3 = 19, with nothing for
    // the null text.
    QCOMPARE(texts.characterCount(), QString("kept beforeone压力two").size());
}

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a source file, so its moc output has to be included here, after the definition, or
// the link would lack its meta-object.
QTEST_GUILESS_MAIN(TestDdDictionary)
#include "test_dd_dictionary.moc"
