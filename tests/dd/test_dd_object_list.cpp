/*
 * Tests how the catalog turns its loaded tables into a list of objects. A test writes symbols,
 * shapes, labels, dictionary texts, templates, implementation rows or METHOD sources straight into
 * a catalog through the test access class, runs the build step and checks the objects that come
 * out. The tables have to be filled before the build, because the build joins what it finds there
 * by revision, name, id or label ordinal. Later tests also compare buffer addresses, to hold that
 * equal data is shared between objects and not copied, and that lists and joined texts stop at
 * their bounds.
 */
#include "dd_catalog.h"
#include "dd_method_sources.h"
#include "dd_object_list.h"
#include "dd_catalog_test_access.h"

#include <QtTest>

#include <memory>

using namespace dd_internal;
using Access = DdCatalogTestAccess;

namespace {

// The file name stays 0103.sym whatever revision is passed, so the expected texts show that name
// for symbols of 0A/0C too. A test that needs another file name sets it afterwards.
DdSymbol symbol(const QString& kind, const QString& name, uint id, const QString& revision = "01/03",
                const QString& extra = QString())
{
    DdSymbol s;
    s.kind = kind;
    s.name = name;
    s.id = id;
    s.revision = revision;
    s.extra = extra;
    s.fileName = "0103.sym";
    return s;
}

// The revision is also split at the slash, since the source text shown for a type is made of the
// two parts: 1/3 becomes device 1 and DD 3 without padding. A revision without a slash leaves the
// DD part empty, because value() returns an empty string past the end.
DdShape shape(const QString& name, int id, const QString& typeName, int size, const QString& revision = "01/03")
{
    DdShape s;
    s.name = name;
    s.id = id;
    s.typeName = typeName;
    s.size = size;
    s.revision = revision;
    const QStringList parts = revision.split('/');
    s.deviceRevision = parts.value(0);
    s.ddRevision = parts.value(1);
    return s;
}

// The ordinal is what ties a text to a variable: the label ordinals of the catalog name a variable
// and the ordinal of its text. Several texts may carry one ordinal, in different languages or as
// duplicates.
DdDictionaryString text(int ordinal, const QString& value, const QString& language = "en",
                        const QString& revision = "01/03")
{
    DdDictionaryString s;
    s.language = language;
    s.text = value;
    s.fileName = "0103.fm8";
    s.revision = revision;
    s.ordinal = ordinal;
    return s;
}

// The texts are keyed by language tag, and the tag counts in its exact case: a text under EN does
// not serve as the English label.
DdLabel label(const QString& key, const QMap<QString, QString>& texts, const QString& revision = "01/03")
{
    DdLabel l;
    l.key = key;
    l.texts = texts;
    l.fileName = "0103.fm8";
    l.revision = revision;
    return l;
}

// The body is plain METHOD source, from which the build derives the bit fields. A call such as
// _ivar_value(7) in it is what links the METHOD to the variable with id 7, and the revision limits
// it to symbols of that revision.
DdMethod method(const QString& name, const QString& body, const QString& revision = "01/03")
{
    DdMethod m;
    m.name = name;
    m.revision = revision;
    m.fileName = "0103.fm8";
    m.body = body;
    return m;
}

// A read command's template with reply items.
DdCommandTemplate readTemplate(const QString& name, uint id, const QStringList& replyTexts)
{
    // Reply ids are counted up from 16385, one per text, so that the id list and the text list
    // have the same length: two texts get 16385 and 16386. Request items stay empty.
    DdCommandTemplate t;
    t.name = name;
    t.id = id;
    t.revision = "01/03";
    t.commandNumber = 3;
    t.operation = "read";
    for (qsizetype i = 0; i < replyTexts.size(); ++i)
        t.replyItemIds.append(uint(16385 + i));
    t.replyItemTexts = replyTexts;
    return t;
}

// Builds from what the tables hold at this moment, so a test fills them first. The list is
// returned for reading; tests that need the catalog's own view ask the catalog again.
QList<DdObject> build(DdCatalog& catalog)
{
    Access::buildObjects(catalog);
    return catalog.objects();
}

// "value:text" per enumeration member.
QStringList membersText(const QList<DdEnumMember>& members)
{
    // Compares value and English text alone, so a difference in a member's other fields does not
    // show in the tests that use this.
    QStringList out;
    for (const DdEnumMember& m : members)
        out.append(QStringLiteral("%1:%2").arg(m.value).arg(m.textEn));
    return out;
}

}  // namespace

// The test functions build their own catalogs and share no state, so they can run alone or in
// another order. A function whose name ends in _data fills the table of rows for the function of
// the same name without that ending.
class TestDdObjectList : public QObject
{
    Q_OBJECT

private slots:
    void inferCommand_data();
    void inferCommand();
    void oneObjectPerSymbol();
    void shapeFields();
    void shapeNameBeforeIdTemplateIdBeforeName();
    void implementationRows();
    void typeFromSymbolToken_data();
    void typeFromSymbolToken();
    void commandNumberAndOperation();
    void labelsFromRecords();
    void dictionaryLabels_data();
    void dictionaryLabels();
    void enumerationFromOrdinals_data();
    void enumerationFromOrdinals();
    void enumerationFromStateLabel();
    void bitFieldsMerged();
    void bitFieldsBoundedByTheVariable_data();
    void bitFieldsBoundedByTheVariable();
    void bitFieldCodesMergedAndBounded_data();
    void bitFieldCodesMergedAndBounded();
    void rowsOfOneVariableShareItsBitFields();
    void rowsOfOneTemplateShareItsItemTexts();
    void joinedItemTextsAreCapped_data();
    void joinedItemTextsAreCapped();
    void variablesOfOneLabelOrdinalShareTheirMembers();
    void commandObjectsOnlyExactKind();
    void keysJoinAsTheirTexts();
    void detailsSharedBySymbolTextsStayEachObjects();
};

void TestDdObjectList::inferCommand_data()
{
    // The digits after the word are hexadecimal and two or four of them count: 0A gives 10, 2B
    // gives 43 and 0300 gives 768. The word has to be in lower case and stand at the start of the
    // name or behind a separator, and the digits have to end at a separator or the end of the
    // name. The operation "unchanged" marks rows in which nothing may be written.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("operation");

    QTest::newRow("no number") << "read_temp" << -1 << "unchanged";
    QTest::newRow("no separator before read") << "cmdread0A" << -1 << "unchanged";
    QTest::newRow("read after separator") << "cmd_read0A" << 10 << "read";
    QTest::newRow("write inside the name") << "x_write2B_y" << 43 << "write";
    QTest::newRow("command word") << "command0300" << 768 << "action";
    QTest::newRow("upper-case word") << "READ01" << -1 << "unchanged";
    QTest::newRow("one hex digit") << "read1" << -1 << "unchanged";
    QTest::newRow("five hex digits") << "read12345" << -1 << "unchanged";
    QTest::newRow("four hex digits") << "x_readFFFF" << 65535 << "read";
    QTest::newRow("letters after the digits") << "read01x" << -1 << "unchanged";
    QTest::newRow("word at the end of a longer one") << "x_overread12" << -1 << "unchanged";
    // The first three letters look like the word but break off at the separator. The search has to
    // go on behind them and find read12, which is 18.
    QTest::newRow("second word counts") << "rea_read12" << 18 << "read";
    QTest::newRow("command after write letters") << "writ_command12" << 18 << "action";
    QTest::newRow("no word at all") << "pressure_value" << -1 << "unchanged";
}

void TestDdObjectList::inferCommand()
{
    QFETCH(QString, name);
    // The variable starts with a text the function does not produce, so a row without a command
    // number also proves that the output is left alone and not cleared.
    QString operation = "unchanged";
    QTEST(inferHartCommand(name, &operation), "number");
    QTEST(operation, "operation");
    // The operation is optional: with a null pointer the number must come out the same.
    QCOMPARE(inferHartCommand(name, nullptr), inferHartCommand(name, &operation));
}

// Revision, kind, name and id together tell objects apart. Of two symbols that agree in all four,
// the first gives the object, even if annotation and file name differ.
void TestDdObjectList::oneObjectPerSymbol()
{
    DdCatalog catalog;
    DdSymbol first = symbol("variable", "pv", 7);
    first.annotation = "first";
    DdSymbol second = first;
    second.annotation = "second";
    second.fileName = "other.sym";
    // The two spellings 0A/0C and 0a/0c stay two objects, since the revision is compared as text
    // here. That is stricter than the join with shapes, where 1/3 and 01/03 meet.
    Access::symbols(catalog) = {first, second, symbol("variable", "pv", 7, "0A/0C"),
                                symbol("variable", "pv", 7, "0a/0c"), symbol("variable", "pv", 8),
                                symbol("command", "pv", 7)};
    const QList<DdObject> objects = build(catalog);
    QStringList keys;
    // The annotation and the file name are part of the text to show which of the two duplicates
    // was taken. Where the annotation is empty, two blanks stand side by side in the expected
    // text.
    for (const DdObject& o : objects)
        keys.append(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(o.revision, o.kind, o.name).arg(o.id).arg(o.details->annotation, o.fileName));
    QCOMPARE(keys, QStringList({"01/03 variable pv 7 first 0103.sym", "0A/0C variable pv 7  0103.sym",
                                "0a/0c variable pv 7  0103.sym", "01/03 variable pv 8  0103.sym",
                                "01/03 command pv 7  0103.sym"}));

    // Nothing joined: the empty object's -1 fields stay.
    const DdObject o = objects.first();
    QCOMPARE(o.details->implementationColumn6, -1);
    QCOMPARE(o.details->nameCommandNumber, -1);
    QCOMPARE(o.details->templateCommandNumber, -1);
    QCOMPARE(o.details->unitCode, -1);
    QVERIFY(o.details->typeSource.isEmpty());
    QVERIFY(o.details->operation.isEmpty());
}

void TestDdObjectList::shapeFields()
{
    DdCatalog catalog;
    // The shape is written with revision 1/3 on purpose, while the symbol has 01/03, so the test
    // covers the join across two spellings as well as the copying of the fields.
    DdShape s = shape("pv", 7, "FLOAT", 4, "1/3");
    s.enumMembers = {{1, "on", "On", "开"}};
    s.attributes = {{18, "MIN_VALUE", "0"}};
    s.hasMinValue = true;
    s.hasMaxValue = true;
    s.hasDefaultValue = true;
    s.minValue = -1.5;
    s.maxValue = 100;
    s.defaultValue = 2;
    s.displayFormatRef = 9;
    s.auxText1 = "a1";
    s.auxText2 = "a2";
    s.auxText3 = "a3";
    s.auxText4 = "a4";
    s.unitCode = 32;
    s.unitName = "degC";
    s.unitText = "°C";
    Access::shapes(catalog) = {s};
    // The shape of revision 1/3 serves the symbol of revision 01/03 (same scope key).
    Access::symbols(catalog) = {symbol("variable", "pv", 7, "01/03", "INTEGER")};
    const DdObject o = build(catalog).value(0);
    // The shape's type wins over the INTEGER in the symbol's own text, which counts only when no
    // shape is found.
    QCOMPARE(o.details->typeName, QString("FLOAT"));
    QCOMPARE(o.details->size, 4);
    // The source text takes the revision parts of the shape and not those of the symbol, hence 1
    // and 3 without leading zeros.
    QCOMPARE(o.details->typeSource, QString("Device 1 / DD 3"));
    QCOMPARE(membersText(o.details->enumMembers), QStringList{"1:On"});
    QCOMPARE(o.details->attributes.size(), 1);
    QVERIFY(o.details->hasMinValue && o.details->hasMaxValue && o.details->hasDefaultValue);
    QCOMPARE(o.details->minValue, -1.5);
    QCOMPARE(o.details->maxValue, 100.0);
    QCOMPARE(o.details->defaultValue, 2.0);
    QCOMPARE(QStringList({o.details->auxText1, o.details->auxText2, o.details->auxText3, o.details->auxText4}), QStringList({"a1", "a2", "a3", "a4"}));
    QCOMPARE(o.details->unitCode, 32);
    QCOMPARE(o.details->unitName, QString("degC"));
    QCOMPARE(o.details->unitText, QString("°C"));
}

// The two joins prefer opposite keys. A shape is looked up by name first and by id when no shape
// has the name; a command template is looked up by id first. Exchanging the order in either lookup
// would give objects the data of another record.
void TestDdObjectList::shapeNameBeforeIdTemplateIdBeforeName()
{
    DdCatalog catalog;
    // The symbol pv has id 7, which the first shape carries under another name, so a lookup by id
    // would yield BY_ID. Two shapes bear the name pv, and the first of them is taken. The symbol
    // "some" matches no name and falls back to id 5.
    Access::shapes(catalog) = {shape("other", 7, "BY_ID", 2), shape("pv", 99, "BY_NAME", 4),
                               shape("pv", 98, "SECOND_BY_NAME", 8), shape("lonely", 5, "ONLY_BY_ID", 1)};
    DdCommandTemplate byName;
    byName.name = "cmd_x";
    byName.id = 500;
    byName.revision = "01/03";
    byName.commandNumber = 1;
    byName.operation = "read";
    DdCommandTemplate byId = byName;
    byId.name = "renamed";
    byId.id = 20;
    byId.commandNumber = 2;
    Access::commandTemplates(catalog) = {byName, byId};
    Access::symbols(catalog) = {symbol("variable", "pv", 7), symbol("variable", "some", 5),
                                symbol("command", "cmd_x", 20)};
    const QList<DdObject> objects = build(catalog);
    QCOMPARE(objects.at(0).details->typeName, QString("BY_NAME"));  // first shape of the name
    QCOMPARE(objects.at(1).details->typeName, QString("ONLY_BY_ID"));
    // The template named cmd_x has number 1 and the one with id 20 has number 2. The symbol
    // matches both, and the id decides.
    QCOMPARE(objects.at(2).details->templateCommandNumber, 2);
}

// Implementation rows are matched by column1 against the symbol id first and by name after that.
// Among rows of one name the last one wins, unlike shapes, where the first does.
void TestDdObjectList::implementationRows()
{
    DdCatalog catalog;
    DdImplementation early;
    early.name = "pv";
    // No symbol here has id 300, so this row and its copy can be reached by name alone.
    early.column1 = 300;
    early.column4 = 4;
    early.column5 = 5;
    // A negative value other than -1 shows that the column is passed through as it is, and is not
    // mistaken for the -1 of an object without a row.
    early.column6 = -2;
    early.text = "early";
    early.revision = "01/03";
    DdImplementation late = early;
    late.text = "late";
    late.column4 = 40;
    DdImplementation byId = early;
    byId.name = "renamed";
    byId.column1 = 8;
    byId.text = "by id";
    Access::implementations(catalog) = {early, late, byId};
    // Both symbols are called pv. Id 7 matches no column1 and takes the last row of the name,
    // while id 8 matches the row named "renamed".
    Access::symbols(catalog) = {symbol("variable", "pv", 7), symbol("variable", "pv", 8)};
    const QList<DdObject> objects = build(catalog);
    QCOMPARE(objects.at(0).details->implementationText, QString("late"));
    QCOMPARE(objects.at(0).details->implementationColumns, QString("40/5"));
    QCOMPARE(objects.at(0).details->implementationColumn6, -2);
    QCOMPARE(objects.at(1).details->implementationText, QString("by id"));
    QCOMPARE(objects.at(1).details->implementationColumns, QString("4/5"));
}

void TestDdObjectList::typeFromSymbolToken_data()
{
    // Without a shape, the size follows from the symbol's type word, compared without regard to
    // case and without blanks around it. A size of 0 means that the word gives none, as with
    // INTEGER.
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("size");

    QTest::newRow("Double") << "Double" << 8;
    QTest::newRow("double_float") << "double_float" << 8;
    QTest::newRow("float") << "FLOAT" << 4;
    QTest::newRow("floating_point") << "floating_point" << 4;
    QTest::newRow("date") << "Date" << 3;
    QTest::newRow("time") << "time" << 4;
    QTest::newRow("time_value") << "TIME_VALUE" << 4;
    QTest::newRow("integer") << "INTEGER" << 0;
    QTest::newRow("blanks around") << "  float\t" << 4;
    QTest::newRow("no-break space after") << "Double\u00A0" << 8;
    QTest::newRow("dotted capital I") << "T\u0130ME" << 0;
    QTest::newRow("full-width letters") << "\uFF26\uFF2C\uFF2F\uFF21\uFF34" << 0;
}

void TestDdObjectList::typeFromSymbolToken()
{
    QFETCH(QString, extra);
    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("variable", "pv", 7, "01/03", extra)};
    const DdObject o = build(catalog).value(0);
    // The type name keeps the text exactly as the symbol has it, blanks included; trimming serves
    // the size lookup alone.
    QCOMPARE(o.details->typeName, extra);
    QTEST(o.details->size, "size");
    QCOMPARE(o.details->typeSource, QString("derived from symbol type"));
}

void TestDdObjectList::commandNumberAndOperation()
{
    DdCatalog catalog;
    // The digits 21 are hexadecimal, so both names give command 33 and the operation read. The
    // symbols differ in revision, and the template below belongs to 01/04.
    Access::symbols(catalog) = {symbol("command", "x_read21", 30), symbol("command", "x_read21", 31, "01/04")};
    DdCommandTemplate t;
    t.name = "x_read21";
    t.id = 31;
    t.revision = "01/04";
    t.fileName = "0104.fm8";
    t.commandNumber = 33;
    t.operation = "write";
    t.requestItemTexts = QStringList{"a (101)", "b (102)"};
    t.replyItemTexts = QStringList{"c (103)"};
    t.status = "fm8 template parsed";
    Access::commandTemplates(catalog) = {t};
    const QList<DdObject> objects = build(catalog);

    const DdObject plain = objects.at(0);
    QCOMPARE(plain.details->nameCommandNumber, 33);
    QCOMPARE(plain.details->operation, QString("read"));
    // The template has the same name as this symbol but another revision, so it must not be used,
    // and the operation stays the one read from the name.
    QCOMPARE(plain.details->templateCommandNumber, -1);
    QVERIFY(plain.details->templateStatus.isEmpty());

    const DdObject templated = objects.at(1);
    QCOMPARE(templated.details->nameCommandNumber, 33);
    QCOMPARE(templated.details->templateCommandNumber, 33);
    // Where a template is found, its operation replaces the one inferred from the name: write
    // instead of read. The number from the name stays in its own field next to the template's
    // number.
    QCOMPARE(templated.details->operation, QString("write"));
    QCOMPARE(templated.details->templateFileName, QString("0104.fm8"));
    QCOMPARE(templated.details->requestItemsText, QString("a (101), b (102)"));
    QCOMPARE(templated.details->replyItemsText, QString("c (103)"));
    QCOMPARE(templated.details->templateStatus, QString("fm8 template parsed"));
}

void TestDdObjectList::labelsFromRecords()
{
    DdCatalog catalog;
    // The third record repeats the name pv in revision 01/04. Were the revision ignored in the
    // join, its text could replace "Primary".
    Access::labels(catalog) = {label("pv", {{"en", "Primary"}, {"zh", "主变量"}}),
                               label("sv", {{"EN", "Secondary"}, {"zh", "第二"}}),
                               label("pv", {{"en", "Other revision"}}, "01/04")};
    Access::dictionaryStrings(catalog) = {text(5, "Dictionary"), text(6, "字典", "zh")};
    // Both variables point to ordinal 5, which has an English text and no Chinese one; the Chinese
    // text at ordinal 6 belongs to neither. The dictionary fills a missing language and leaves the
    // other one as the record gave it.
    Access::variableLabelOrdinals(catalog) = {{"pv", 5}, {"sv", 5}};
    Access::symbols(catalog) = {symbol("variable", "pv", 7), symbol("variable", "sv", 8)};
    const QList<DdObject> objects = build(catalog);
    // Labels from records are never replaced by dictionary texts.
    QCOMPARE(objects.at(0).details->labelEn, QString("Primary"));
    QCOMPARE(objects.at(0).details->labelZh, QString("主变量"));
    // The tag EN is not en: the English label comes from the dictionary instead.
    QCOMPARE(objects.at(1).details->labelEn, QString("Dictionary"));
    QCOMPARE(objects.at(1).details->labelZh, QString("第二"));
}

void TestDdObjectList::dictionaryLabels_data()
{
    // Label ordinals are kept by variable name without a revision, so dictionary texts serve as
    // labels only while the symbols have a single numeric revision scope. Rows such as "summary"
    // or an empty revision do not count as scopes, and 01/03 and 1/3 count as one.
    QTest::addColumn<QStringList>("revisions");
    QTest::addColumn<QString>("englishText");
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("labelZh");

    QTest::newRow("one revision") << QStringList{"01/03"} << "Flow" << "Flow" << "流量";
    QTest::newRow("one revision and summary rows") << QStringList{"01/03", "summary", ""} << "Flow" << "Flow"
                                                   << "流量";
    QTest::newRow("same scope written twice") << QStringList{"01/03", "1/3"} << "Flow" << "Flow" << "流量";
    QTest::newRow("two numeric scopes") << QStringList{"01/03", "01/04"} << "Flow" << "" << "";
    // A text like 3.B, with blanks around it, is refused as a label. The refusal holds for that
    // language alone, so the Chinese text is still used.
    QTest::newRow("grid reference is no label") << QStringList{"01/03"} << " 3.B " << "" << "流量";
}

void TestDdObjectList::dictionaryLabels()
{
    QFETCH(QStringList, revisions);
    QFETCH(QString, englishText);
    DdCatalog catalog;
    QList<DdSymbol> symbols;
    for (const QString& revision : revisions)
        symbols.append(symbol("variable", "flow", 7, revision));
    Access::symbols(catalog) = symbols;
    // For an ordinal and language the first text counts. The one tagged EN is passed over, and the
    // later duplicate is not used even when the first English text was refused, which the row with
    // the grid reference shows.
    Access::dictionaryStrings(catalog) = {text(3, "Wrong language", "EN"), text(3, englishText),
                                          text(3, "流量", "zh"), text(3, "Later duplicate")};
    Access::variableLabelOrdinals(catalog) = {{"flow", 3}};
    const DdObject o = build(catalog).value(0);
    QTEST(o.details->labelEn, "labelEn");
    QTEST(o.details->labelZh, "labelZh");
}

void TestDdObjectList::enumerationFromOrdinals_data()
{
    // The members of "mode" are the texts between its label at ordinal 40 and the next variable's
    // label, numbered from 0. With the next label at 45 these are 41 to 44, four members; at 43
    // they are 41 and 42. The rows with one and three texts expect no members.
    QTest::addColumn<int>("nextLabel");
    QTest::addColumn<QString>("textAt43");
    QTest::addColumn<bool>("twoScopes");
    QTest::addColumn<QStringList>("members");

    const QStringList four{"0:Zero", "1:One", "2:Two", "3:Three"};
    QTest::newRow("four texts") << 45 << "Two" << false << four;
    QTest::newRow("two texts") << 43 << "Two" << false << QStringList{"0:Zero", "1:One"};
    QTest::newRow("three texts") << 44 << "Two" << false << QStringList();
    QTest::newRow("one text") << 42 << "Two" << false << QStringList();
    QTest::newRow("sixteen texts apart") << 57 << "Two" << false << QStringList();  // 42..56 partly missing
    QTest::newRow("text of 80 characters") << 45 << QString(80, 'x') << false
                                           << QStringList{"0:Zero", "1:One", "2:" + QString(80, 'x'), "3:Three"};
    // One unfit text drops the whole list and not just its own member, because the values are
    // counted by position and a gap would make them doubtful. The length bound lies between this
    // row and the one before: 80 characters pass, 81 do not.
    QTest::newRow("text of 81 characters") << 45 << QString(81, 'x') << false << QStringList();
    QTest::newRow("VARID reference") << 45 << "see varId 7" << false << QStringList();
    QTest::newRow("blank text") << 45 << "   " << false << QStringList();
    // Quotes and the trailing comma are taken off the text before it becomes a member, so the
    // result equals that of the plain text.
    QTest::newRow("state label of a quoted text") << 45 << "\"Two\"," << false << four;
    QTest::newRow("two numeric scopes") << 45 << "Two" << true << QStringList();
}

void TestDdObjectList::enumerationFromOrdinals()
{
    QFETCH(int, nextLabel);
    QFETCH(QString, textAt43);
    QFETCH(bool, twoScopes);
    DdCatalog catalog;
    QList<DdSymbol> symbols{symbol("variable", "mode", 7), symbol("variable", "next", 8),
                            symbol("variable", "shaped", 9)};
    // The added symbol has nothing to do with "mode". Its second numeric revision alone is enough
    // to switch the derivation off for the whole catalog.
    if (twoScopes)
        symbols.append(symbol("variable", "unrelated", 10, "01/04"));
    Access::symbols(catalog) = symbols;
    DdShape shaped = shape("shaped", 9, "ENUMERATED", 1);
    shaped.enumMembers = {{5, "five", "Five", ""}};
    // The type name is written in mixed case here and in capitals for the other shape; both count
    // as enumerated.
    Access::shapes(catalog) = {shape("mode", 7, "Enumerated", 1), shaped};
    // The first record of an English ordinal counts; a record tagged EN does not.
    Access::dictionaryStrings(catalog) = {text(40, "Mode"), text(41, "Zero"), text(42, "Eins", "EN"), text(42, "One"),
                                          text(43, textAt43), text(44, "Three"), text(45, "Next"),
                                          text(41, "Later duplicate")};
    // The ordinal of "next" ends the run of texts that belongs to "mode". The variable "next" has
    // no type and takes no members itself.
    Access::variableLabelOrdinals(catalog) = {{"mode", 40}, {"next", nextLabel}, {"shaped", 30}};
    const QList<DdObject> objects = build(catalog);
    QTEST(membersText(objects.at(0).details->enumMembers), "members");
    // Values from the shape are never replaced.
    QCOMPARE(membersText(objects.at(2).details->enumMembers), QStringList{"5:Five"});
}

void TestDdObjectList::enumerationFromStateLabel()
{
    // A variable without a label ordinal takes the ordinal of the dictionary text that matches its
    // English label.
    DdCatalog catalog;
    Access::symbols(catalog) = {symbol("variable", "mode", 7), symbol("variable", "other", 8)};
    Access::shapes(catalog) = {shape("mode", 7, "ENUMERATED", 1)};
    Access::labels(catalog) = {label("mode", {{"en", " Loop Mode "}}), label("other", {{"en", "Other"}})};
    // The label is matched without regard to case, outer blanks and quotes, so " Loop Mode " finds
    // ordinal 10. The texts after it run up to the label of "other" at 13, which leaves 11 and 12
    // as values 0 and 1.
    Access::dictionaryStrings(catalog) = {text(10, "\"loop mode\""), text(11, "Off"), text(12, "On"),
                                          text(13, "Other")};
    Access::variableLabelOrdinals(catalog) = {{"other", 13}};
    const QList<DdObject> objects = build(catalog);
    QCOMPARE(membersText(objects.at(0).details->enumMembers), QStringList({"0:Off", "1:On"}));
}

// Fields of one variable and one mask found in several METHODs become a single field. Its values
// are united in ascending order, its METHOD names are joined in the order of the sources, and
// METHODs of another revision stay out.
void TestDdObjectList::bitFieldsMerged()
{
    DdCatalog catalog;
    Access::methods(catalog) = {
        method("first_method", "s = _ivar_value(7); m = s & 0x30; switch (m) { case 0x20: break; }"),
        method("second_method", "s = _ivar_value(7); m = s & 0x30; switch (m) { case 0x10: break; case 0x30: break; }"),
        method("other_revision", "s = _ivar_value(7); m = s & 0x30; switch (m) { case 0x10: break; }", "01/04"),
        method("other_mask", "s = _ivar_value(7); m = s & 0x0C; switch (m) { case 0x04: break; }")};
    Access::symbols(catalog) = {symbol("variable", "status", 7), symbol("variable", "status", 7, "01/04")};
    const QList<DdObject> objects = build(catalog);

    const QList<DdMethodBitField> fields = objects.at(0).details->bitFields;
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.at(0).mask, quint64(0x30));
    // Values are the case codes shifted down to the lowest bit of the mask: with mask 0x30 the
    // codes 0x10, 0x20 and 0x30 become 1, 2 and 3. The 2 comes from the first METHOD, the others
    // from the second.
    QCOMPARE(fields.at(0).values, QList<quint64>({1, 2, 3}));
    QCOMPARE(fields.at(0).methodName, QString("first_method, second_method"));
    QCOMPARE(fields.at(0).expression, QString("m = s & 0x30;"));
    // The fields stand in the order in which they were found and are not sorted by mask, otherwise
    // 0x0C would come before 0x30.
    QCOMPARE(fields.at(1).mask, quint64(0x0C));
    QCOMPARE(fields.at(1).methodName, QString("other_mask"));

    QCOMPARE(objects.at(1).details->bitFields.size(), 1);
    QCOMPARE(objects.at(1).details->bitFields.at(0).values, QList<quint64>({1}));
    QCOMPARE(objects.at(1).details->bitFields.at(0).methodName, QString("other_revision"));
}

void TestDdObjectList::bitFieldsBoundedByTheVariable_data()
{
    // The bound is eight fields per byte of the variable and 64 at most: one byte keeps 8 of 300
    // masks, two bytes keep 16. A size of 0 stands for a variable of unknown size, which gets the
    // full 64.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("masks");
    QTest::addColumn<int>("methods");
    QTest::addColumn<int>("kept");

    QTest::newRow("two bytes, fewer masks") << 2 << 10 << 1 << 10;
    QTest::newRow("two bytes, as many masks") << 2 << 16 << 1 << 16;
    QTest::newRow("one byte, more masks") << 1 << 300 << 1 << 8;
    QTest::newRow("two bytes, more masks") << 2 << 300 << 1 << 16;
    QTest::newRow("eight bytes, more masks") << 8 << 300 << 1 << 64;
    QTest::newRow("size unknown, more masks") << 0 << 300 << 1 << 64;
    // The bound applies to the variable and not to each METHOD: 80 distinct masks come together
    // here, and 64 are kept.
    QTest::newRow("eight bytes, 40 masks in each of two METHODs") << 8 << 40 << 2 << 64;
}

// The masks METHODs compare a variable with give it one field each; no variable keeps more distinct
// fields than it has bits (64 at most), the first ones found, and it says when there were more.
void TestDdObjectList::bitFieldsBoundedByTheVariable()
{
    QFETCH(int, size);
    QFETCH(int, masks);
    QFETCH(int, methods);
    QFETCH(int, kept);
    DdCatalog catalog;
    for (int m = 0; m < methods; ++m) {
        QString body = QStringLiteral("v = _ivar_value(7);\n");
        // The masks continue from one METHOD to the next, 1 to 40 and then 41 to 80, so no two are
        // equal and none are merged before the bound is reached.
        for (int i = 1; i <= masks; ++i)
            body += QStringLiteral("if ((v & %1) == 1) { x = 1; }\n").arg(m * masks + i);
        Access::methods(catalog).append(method(QStringLiteral("bits_%1").arg(m), body));
    }
    Access::symbols(catalog) = {symbol("variable", "bit_word", 7)};
    // No shape is added for size 0, and the symbol has no type text either, so the build has
    // nothing from which to learn the size.
    if (size > 0)
        Access::shapes(catalog) = {shape("bit_word", 7, "UNSIGNED", size)};
    const QList<DdObject> objects = build(catalog);

    const DdObject& word = objects.at(0);
    QCOMPARE(word.details->bitFields.size(), kept);
    // Reaching the bound exactly is not a cut: 16 masks in two bytes keep 16 and leave the flag
    // unset.
    QCOMPARE(word.details->bitFieldsTruncated, masks * methods > kept);
    for (int i = 0; i < kept; ++i)
        QCOMPARE(word.details->bitFields.at(i).mask, quint64(i + 1));
}

void TestDdObjectList::bitFieldCodesMergedAndBounded_data()
{
    // The last row has 300 METHODs more than codes are kept, so 300 codes have to be counted as
    // omitted.
    QTest::addColumn<int>("methods");
    QTest::addColumn<int>("kept");

    QTest::newRow("a few METHODs") << 10 << 10;
    QTest::newRow("as many codes as kept") << kDdBitFieldValuesPerField << kDdBitFieldValuesPerField;
    QTest::newRow("more codes than kept") << kDdBitFieldValuesPerField + 300 << kDdBitFieldValuesPerField;
}

// Each METHOD switches on the whole variable with one code of its own and names it: the field
// merged over all of them keeps the lowest codes with their labels and counts the others, and
// its METHOD names are joined up to a bound that says where it cut.
void TestDdObjectList::bitFieldCodesMergedAndBounded()
{
    QFETCH(int, methods);
    QFETCH(int, kept);
    DdCatalog catalog;
    // Codes in descending order, so that the lowest ones come last.
    for (int m = methods - 1; m >= 0; --m) {
        // The switch is on the variable itself without a mask, so all METHODs contribute to the
        // same field, one code and one label each.
        const QString body = QStringLiteral("v = _ivar_value(7); switch (v) { case %1: ACKNOWLEDGE(\"state %1\"); break; }")
                                 .arg(m);
        Access::methods(catalog).append(method(QStringLiteral("m_%1").arg(m), body));
    }
    Access::symbols(catalog) = {symbol("variable", "word", 7)};
    const QList<DdObject> objects = build(catalog);

    const QList<DdMethodBitField> fields = objects.at(0).details->bitFields;
    QCOMPARE(fields.size(), 1);
    const DdMethodBitField& field = fields.at(0);
    QCOMPARE(field.values.size(), kept);
    // The codes arrive from the highest to the lowest, so keeping the first ones found would fail
    // here. A lower code has to push out a higher one that was already kept, along with its label.
    for (int i = 0; i < kept; ++i)
        QCOMPARE(field.values.at(i), quint64(i));
    QCOMPARE(field.omittedValues, methods - kept);
    QCOMPARE(field.valueLabels.size(), kept);
    QCOMPARE(field.valueLabels.lastKey(), quint64(kept - 1));
    QCOMPARE(field.valueLabels.value(quint64(kept - 1)), QStringLiteral("state %1").arg(kept - 1));
    QCOMPARE(field.expression, QString("switch (v)"));

    QStringList names;
    // The names are expected in the order of the METHODs, which is descending like the codes.
    for (int m = methods - 1; m >= 0; --m)
        names.append(QStringLiteral("m_%1").arg(m));
    const QString all = names.join(QLatin1String(", "));
    if (all.size() <= kDdBitFieldJoinedTextLimit) {
        QCOMPARE(field.methodName, all);
    } else {
        QVERIFY(field.methodName.endsWith(QStringLiteral(", \u2026")));
        // The mark is a comma, a blank and the ellipsis, three characters, and it comes on top of
        // the limit. What stands before it must fit the limit and end at a whole name, which the
        // comparison with the full text proves.
        const QString joined = field.methodName.chopped(3);
        QVERIFY(joined.size() <= kDdBitFieldJoinedTextLimit);
        QVERIFY(all.startsWith(joined + QLatin1String(", ")));
    }
}

// Symbol rows that name one variable share its bit fields: the list cut to what the variable's
// size allows is made once per size, rows given nothing else share their details, and every
// further row costs the load budget one object.
void TestDdObjectList::rowsOfOneVariableShareItsBitFields()
{
    // Makes the same catalog with a variable number of symbol rows, so that two of them differ in
    // nothing but that number and their budgets can be subtracted.
    const auto catalogOfRows = [](int rows) {
        auto catalog = std::make_unique<DdCatalog>();
        QString body = QStringLiteral("v = _ivar_value(7);\n");
        // 70 masks are more than a variable of unknown size keeps, so the rows need a cut list,
        // and the test can see whether that cut was made once or per row.
        for (int i = 1; i <= 70; ++i)
            body += QStringLiteral("if ((v & %1) == 1) { x = 1; }\n").arg(i);
        Access::methods(*catalog) = {method("many_masks", body)};
        QList<DdSymbol>& symbols = Access::symbols(*catalog);
        for (int i = 0; i < rows; ++i)
            symbols.append(symbol("variable", QStringLiteral("alias_%1").arg(i), 7));
        symbols.append(symbol("variable", "byte_alias", 7));
        // The shape has id 99, so it reaches byte_alias by name alone. With id 7 it would also
        // apply to the alias rows, and they would all be cut to one byte.
        Access::shapes(*catalog) = {shape("byte_alias", 99, "UNSIGNED", 1)};
        // The budget has to be started before the build, since the bytes kept during the build are
        // what the end of the test compares.
        Access::loadBudget(*catalog).start(0);
        Access::buildObjects(*catalog);
        return catalog;
    };
    const auto few = catalogOfRows(100);
    const auto many = catalogOfRows(300);
    const QList<DdObject> objects = many->objects();
    QCOMPARE(objects.size(), 301);
    for (int i = 0; i < 300; ++i) {
        QCOMPARE(objects.at(i).details->bitFields.size(), kDdBitFieldsPerVariable);
        QVERIFY(objects.at(i).details->bitFieldsTruncated);
        // Equal addresses show that the rows hold one list and not equal copies. The objects are
        // read through a const list, because write access to a details part would separate it from
        // the others.
        QCOMPARE(objects.at(i).details->bitFields.constData(), objects.at(0).details->bitFields.constData());
        QCOMPARE(&*objects.at(i).details, &*objects.at(0).details);  // nothing else given: one part
    }
    const QList<DdMethodBitField> ofByte = objects.at(300).details->bitFields;
    // The same masks are cut to 8 for the variable of one byte, so the cut list has to be kept per
    // size and not per variable id alone.
    QCOMPARE(ofByte.size(), 8);
    QCOMPARE(ofByte.at(7).mask, quint64(8));
    // The costs that both catalogs have in common cancel out, which leaves the 200 additional
    // rows. One object each is all they may add; a copied field list or details part would show
    // here.
    QCOMPARE(Access::loadBudget(*many).keptBytes() - Access::loadBudget(*few).keptBytes(),
             200 * DdLoadBudget::listBytes<DdObject>(1));
}

// Objects of one template, and of templates that borrowed one delegate's items, share the joined
// item texts.
void TestDdObjectList::rowsOfOneTemplateShareItsItemTexts()
{
    DdCatalog catalog;
    const DdCommandTemplate lender = readTemplate("shared_cmd", 50, {"pv (16385)", "sv (16386)"});
    // Copying the template copies its text list by implicit sharing, so both templates refer to
    // the same list, as after borrowing. Changing name and id does not separate it.
    DdCommandTemplate borrower = lender;
    borrower.name = "read_cmd";
    borrower.id = 51;
    Access::commandTemplates(catalog) = {lender, borrower};
    QList<DdSymbol>& symbols = Access::symbols(catalog);
    for (int i = 0; i < 20; ++i)
        symbols.append(symbol("variable", QStringLiteral("alias_%1").arg(i), 50));
    symbols.append(symbol("command", "read_cmd", 51));
    const QList<DdObject> objects = build(catalog);

    QCOMPARE(objects.size(), 21);
    for (const DdObject& object : objects) {
        QCOMPARE(object.details->replyItemsText, QString("pv (16385), sv (16386)"));
        // This includes the last object, which belongs to the other template: its joined text has
        // to be the same buffer and not an equal text joined again.
        QCOMPARE(object.details->replyItemsText.constData(), objects.at(0).details->replyItemsText.constData());
        QVERIFY(object.details->requestItemsText.isEmpty());
    }
    QCOMPARE(objects.at(20).details->templateCommandNumber, 3);
}

// The item texts of a record joined for its objects stop at the characters of a bit field's
// joined texts, and ", …" says that more followed; a single text is shared as it is.
void TestDdObjectList::joinedItemTextsAreCapped_data()
{
    QTest::addColumn<int>("texts");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("joined");  // texts joined before the mark; -1 when all are
    // The rows are derived from the limit, so they stay at its edge if the constant changes. Two
    // texts of (limit - 2) / 2 characters and the separator of two fit, while two of limit / 2
    // exceed it by two.
    const int limit = kDdBitFieldJoinedTextLimit;
    QTest::newRow("short texts") << 3 << 10 << -1;
    QTest::newRow("exactly at the limit") << 2 << (limit - 2) / 2 << -1;
    QTest::newRow("just past it") << 2 << limit / 2 << 1;
    // Not even the first text fits, so the result is the ellipsis alone, without a separator
    // before it.
    QTest::newRow("many long texts") << 200 << 10000 << 0;
    // A text of 20 characters takes 22 with its separator, hence the division by 22.
    QTest::newRow("many short texts") << 2000 << 20 << limit / 22;
    QTest::newRow("one long text") << 1 << 10000 << -1;
}

void TestDdObjectList::joinedItemTextsAreCapped()
{
    QFETCH(int, texts);
    QFETCH(int, length);
    QFETCH(int, joined);
    QStringList items;
    for (int i = 0; i < texts; ++i) {
        const QString number = QString::number(i);
        // Each text ends in its own number and is filled up with x to the wanted length, so a text
        // that is missing or out of order changes the result.
        items.append(QString(length - number.size(), QLatin1Char('x')) + number);
    }
    DdCatalog catalog;
    Access::commandTemplates(catalog) = {readTemplate("read_cmd", 50, items)};
    QList<DdSymbol>& symbols = Access::symbols(catalog);
    for (int i = 0; i < 20; ++i)
        symbols.append(symbol("command", QStringLiteral("alias_%1").arg(i), 50));
    const QList<DdObject> objects = build(catalog);

    const QString expected = joined < 0 ? items.join(", ") : QStringList(items.mid(0, joined) << QString(QChar(0x2026))).join(", ");
    QCOMPARE(objects.size(), 20);
    QCOMPARE(objects.at(0).details->replyItemsText, expected);
    // The 3 is for the separator and the ellipsis behind the cut. A single text is exempt, because
    // it is passed on whole even when it is longer than the limit.
    if (texts > 1)
        QVERIFY(expected.size() <= kDdBitFieldJoinedTextLimit + 3);
    for (const DdObject& object : objects)
        QCOMPARE(object.details->replyItemsText.constData(), objects.at(0).details->replyItemsText.constData());
}

// ENUMERATED variables whose labels name one ordinal take the members that follow it from one
// list, made once; those whose details were alike before keep sharing them.
void TestDdObjectList::variablesOfOneLabelOrdinalShareTheirMembers()
{
    constexpr int kVariables = 300;
    DdCatalog catalog;
    QList<DdSymbol>& symbols = Access::symbols(catalog);
    // Both references point into the catalog's own tables, so what the loop appends is what the
    // build reads.
    QHash<QString, int>& ordinals = Access::variableLabelOrdinals(catalog);
    for (int i = 0; i < kVariables; ++i) {
        const QString name = QStringLiteral("mode_%1").arg(i);
        // Two kinds of details: the first third of the variables have a note.
        symbols.append(symbol("variable", name, uint(100 + i), "01/03", "ENUMERATED"));
        // The note gives 100 of the 300 variables different details before the members are added.
        // The two groups may therefore not end up with one common details part.
        if (i < kVariables / 3)
            symbols.last().annotation = "note";
        ordinals.insert(name, 40);
    }
    symbols.append(symbol("variable", "next", 99, "01/03", "ENUMERATED"));
    // This label closes the run at 44, so four members follow the label at 40.
    ordinals.insert("next", 45);
    Access::dictionaryStrings(catalog) = {text(40, "Mode"), text(41, "Zero"), text(42, "One"), text(43, "Two"),
                                          text(44, "Three"), text(45, "Next")};
    const QList<DdObject> objects = build(catalog);

    QCOMPARE(objects.size(), kVariables + 1);
    const QStringList members{"0:Zero", "1:One", "2:Two", "3:Three"};
    // Sets of addresses count the distinct buffers: one member list for all 300 variables, and two
    // details parts, one with the note and one without.
    QSet<const void*> memberLists;
    QSet<const void*> details;
    for (int i = 0; i < kVariables; ++i) {
        const DdObject& object = objects.at(i);
        QCOMPARE(object.details->labelEn, QString("Mode"));
        QCOMPARE(membersText(object.details->enumMembers), members);
        memberLists.insert(object.details->enumMembers.constData());
        details.insert(&*object.details);
    }
    QCOMPARE(memberLists.size(), 1);
    QCOMPARE(details.size(), 2);
    // The last variable is enumerated as well, but no text follows its label at 45, so it stays
    // without members.
    QVERIFY(objects.at(kVariables).details->enumMembers.isEmpty());
}

void TestDdObjectList::commandObjectsOnlyExactKind()
{
    DdCatalog catalog;
    // Another case, a prefix and a trailing blank each make a different kind. The two that match
    // stand first and last, so the result also shows that the order of the symbols is kept.
    Access::symbols(catalog) = {symbol("command", "a", 1), symbol("Command", "b", 2), symbol("burst_command", "c", 3),
                                symbol("command ", "d", 4), symbol("variable", "e", 5), symbol("command", "f", 6)};
    build(catalog);
    QStringList names;
    for (const DdObject& o : catalog.commandObjects())
        names.append(o.name);
    QCOMPARE(names, QStringList({"a", "f"}));
}

// Keys are compared as the texts they join: a unit separator or bar inside a field can make two
// keys of different fields one.
void TestDdObjectList::keysJoinAsTheirTexts()
{
    DdCatalog catalog;
    // The revision name key of revision x<US>y and name z is that of revision x and name y<US>z.
    Access::shapes(catalog) = {shape("z", 70, "JOINED", 2, "x\u001Fy")};
    // Revision r, kind a|b, name c and revision r, kind a, name b|c join to one object key.
    Access::symbols(catalog) = {symbol("variable", "y\u001Fz", 7, "x"), symbol("a|b", "c", 8, "r"),
                                symbol("a", "b|c", 8, "r"), symbol("a", "b|c", 8, "r|")};
    const QList<DdObject> objects = build(catalog);
    QStringList keys;
    for (const DdObject& o : objects)
        keys.append(QStringList{o.revision, o.kind, o.name, QString::number(o.id), o.details->typeName}.join(QLatin1Char(' ')));
    // Four symbols give three objects. The third joins to the same text as the second and is
    // dropped, while the bar at the end of revision r| makes the fourth key a different one. The
    // shape's id 70 matches no symbol, so JOINED can have come by the joined name key alone.
    QCOMPARE(keys, QStringList({"x variable y\u001Fz 7 JOINED", "r a|b c 8 ", "r| a b|c 8 "}));
}

// Objects of the same symbol texts share one details part until one of them is given more: what
// one object is given, and what a copy of it is given, no other object sees.
void TestDdObjectList::detailsSharedBySymbolTextsStayEachObjects()
{
    DdCatalog catalog;
    QList<DdSymbol> symbols;
    for (const QString& name : {"plain", "shaped", "labelled", "implemented", "other"}) {
        // The ids count from 1 in the order of the names, so "implemented" gets 4, the column1 of
        // the row below. All five start with the same texts and could share one part.
        DdSymbol s = symbol("variable", name, uint(symbols.size() + 1), "01/03", "FLOAT");
        s.annotation = "dynamic";
        symbols.append(s);
    }
    Access::symbols(catalog) = symbols;
    Access::shapes(catalog) = {shape("shaped", 99, "INTEGER", 2)};
    Access::labels(catalog) = {label("labelled", {{"en", "Labelled"}})};
    DdImplementation row;
    row.name = "implemented";
    row.column1 = 4;
    row.text = "row";
    row.revision = "01/03";
    Access::implementations(catalog) = {row};
    const QList<DdObject> objects = build(catalog);
    QCOMPARE(objects.size(), 5);
    for (const DdObject& o : objects) {
        QCOMPARE(o.details->extra, QString("FLOAT"));
        QCOMPARE(o.details->annotation, QString("dynamic"));
        // One object is given a shape, one a label and one an implementation row. If such a write
        // went into the shared part, the value would turn up in the other objects, so the loop
        // checks all fields on all five.
        const bool shaped = o.name == "shaped";
        QCOMPARE(o.details->typeName, QString(shaped ? "INTEGER" : "FLOAT"));
        QCOMPARE(o.details->size, shaped ? 2 : 4);
        QCOMPARE(o.details->typeSource, QString(shaped ? "Device 01 / DD 03" : "derived from symbol type"));
        QCOMPARE(o.details->labelEn, QString(o.name == "labelled" ? "Labelled" : ""));
        QCOMPARE(o.details->implementationText, QString(o.name == "implemented" ? "row" : ""));
        // The row leaves column6 at its default of 0, which differs from the -1 of objects without
        // a row.
        QCOMPARE(o.details->implementationColumn6, o.name == "implemented" ? 0 : -1);
    }

    // Writing through the copy has to separate its details first. The catalog is asked for its
    // objects again afterwards, to see that neither value reached them.
    DdObject copy = objects.at(0);
    copy.details->labelEn = "changed";
    copy.details->unitCode = 7;
    QCOMPARE(copy.details->labelEn, QString("changed"));
    for (const DdObject& o : catalog.objects()) {
        QCOMPARE(o.details->unitCode, -1);
        QVERIFY(o.details->labelEn != "changed");
    }

    // An object never written reads the defaults.
    const DdObject none;
    QVERIFY(none.details.isDefault());
    QCOMPARE(none.details->nameCommandNumber, -1);
    QCOMPARE(none.details->templateCommandNumber, -1);
    QCOMPARE(none.details->unitCode, -1);
    QVERIFY(none.details->extra.isNull());
}

// The tests need no GUI application, so the main function comes without one. The moc file has to
// be included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDdObjectList)
#include "test_dd_object_list.moc"
