// METHOD source analysis: numbers, switch bodies and case values, the bit fields a METHOD tests,
// the literal-text offset, state labels and the label pass.

#include "dd_catalog.h"
#include "dd_method_sources.h"
#include "dd_reader_symbols.h"
#include "dd_catalog_test_access.h"
#include "dd_fixture_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace dd_internal;

using Access = DdCatalogTestAccess;
using Texts = QList<std::pair<int, QString>>;  // ordinal, English text

// The data tables below hold columns of QList<DdDictionaryString>. QTest stores column values by
// their meta type, so the element type is made known to the meta-type system here, outside every
// namespace.
Q_DECLARE_METATYPE(DdDictionaryString)

namespace {

// The result expected when no offset is found. Real offsets can be 0 and can be negative, so
// neither 0 nor -1 could stand for "none"; the smallest int lies far from all ordinals used here.
constexpr int kNoOffset = std::numeric_limits<int>::min();
// The revision that both builders below give by default. The dictionary rows compare it with
// "A/1", which names the same scope in another spelling, and with "0a/02", which does not.
const QString kRevision = QStringLiteral("0a/01");
const QString kFile = QStringLiteral("0a01.fm8");

// Builds a METHOD whose file and revision equal the defaults of dictionaryString(), so a text
// built there belongs to this METHOD unless a row overrides one of the two. Only the body, the
// name and the menu names vary between tests; the name and the menu names matter because they are
// the context words of the offset scoring.
DdMethod methodWithBody(const QString& body, const QString& name = QStringLiteral("probe"),
                        const QStringList& menuNames = {})
{
    DdMethod method;
    method.name = name;
    method.id = 900;
    method.revision = kRevision;
    method.fileName = kFile;
    method.sourceKind = QStringLiteral("inline");
    method.body = body;
    method.menuNames = menuNames;
    return method;
}

// Ordinal and text come first because nearly all rows set just these; file, revision and language
// are overridden where a row tests which texts a METHOD may read.
DdDictionaryString dictionaryString(int ordinal, const QString& text, const QString& fileName = kFile,
                                    const QString& revision = kRevision,
                                    const QString& language = QStringLiteral("en"))
{
    DdDictionaryString s;
    s.language = language;
    s.text = text;
    s.fileName = fileName;
    s.revision = revision;
    s.ordinal = ordinal;
    return s;
}

// Keeps the order of the pairs, and the ordinals need not ascend: some offset rows list ordinal 10
// before ordinal 5.
QList<DdDictionaryString> englishTexts(const Texts& texts)
{
    QList<DdDictionaryString> strings;
    for (const auto& [ordinal, text] : texts)
        strings.append(dictionaryString(ordinal, text));
    return strings;
}

// Writes the values in the order of the list and does not sort them, so a comparison with "1,2,3"
// also checks that the code under test returned them ascending and without duplicates.
QString valuesText(const QList<quint64>& values)
{
    QStringList parts;
    for (quint64 value : values)
        parts.append(QString::number(value));
    return parts.join(QLatin1Char(','));
}

// QMap iterates by ascending key, so the text does not depend on the order in which the labels
// were inserted.
QString labelsText(const QMap<quint64, QString>& labels)
{
    QStringList parts;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        parts.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
    return parts.join(QLatin1Char(' '));
}

// Turns each field into one line, so that a whole result compares with a string list and a failure
// is readable. The parts are id, name, mask in hex, shift, values, expression and, if present,
// labels: "7 m 0x30 4 [1,2] m = s & 0x30; {1=A 2=B}" is variable 7, field m, mask 0x30, shift 4.
// The field order is kept, so it is tested too.
QStringList fieldsText(const QList<DdMethodBitField>& fields)
{
    QStringList lines;
    for (const DdMethodBitField& field : fields) {
        // The last arg() call takes two strings at once and fills %5 and %6 in one pass, so a
        // percent sign with a digit in the source expression would not be taken for a place
        // marker.
        QString line = QStringLiteral("%1 %2 0x%3 %4 [%5] %6")
                           .arg(field.variableId)
                           .arg(field.name)
                           .arg(field.mask, 0, 16)
                           .arg(field.shift)
                           .arg(valuesText(field.values), field.expression);
        // Without labels the braces are left out altogether, so the rows for plain bit fields need
        // no empty "{}" at their end.
        if (!field.valueLabels.isEmpty())
            line += QStringLiteral(" {%1}").arg(labelsText(field.valueLabels));
        lines.append(line);
    }
    return lines;
}

// The offset scoring rows care about how many values a field has, not which, so the values are
// simply 0 to count - 1 and the mask keeps its default.
DdMethodBitField fieldWithValueCount(int count)
{
    DdMethodBitField field;
    field.name = QStringLiteral("f");
    for (int i = 0; i < count; ++i)
        field.values.append(quint64(i));
    return field;
}

}  // namespace

// Each private slot is a test that QTest finds by name. A slot ending in _data fills the table for
// the slot of the same name without the ending, which then runs once for each row; renaming one of
// a pair without the other breaks the link. The tests share no members, so each can run alone.
class TestDdMethodAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void parseInteger_data();
    void parseInteger();
    void switchBody_data();
    void switchBody();
    void switchValues_data();
    void switchValues();
    void bitFields_data();
    void bitFields();
    void bitFieldsOfEveryMethodName();
    void bitFieldsOfAnOversizedBodyAreAPrefix();

    void literalOffset_data();
    void literalOffset();
    void dictionaryText_data();
    void dictionaryText();
    void stateLabel_data();
    void stateLabel();
    void inlineLiteral_data();
    void inlineLiteral();
    void switchStateLabels_data();
    void switchStateLabels();
    void labelPass_data();
    void labelPass();
    void labelsFromCompiledFile();
    void textsOfAFileServeAllItsMethods();
    void offsetScoringStopsAtItsAllowance();
    void offsetScoringChargesItsSearches();
    void offsetScoringPaysItsContextFirst_data();
    void offsetScoringPaysItsContextFirst();
    void bodyPassesChargeTheirMatches_data();
    void bodyPassesChargeTheirMatches();
};

// ---------------------------------------------------------------------------------------------
// Numbers and switches
// ---------------------------------------------------------------------------------------------

void TestDdMethodAnalysis::parseInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    // Rows that fail to convert expect the value 0, so a caller that ignores the flag still gets a
    // defined number.
    QTest::addColumn<quint64>("value");

    QTest::newRow("decimal") << "42" << true << quint64(42);
    QTest::newRow("blanks around") << "  42\t" << true << quint64(42);
    QTest::newRow("hex") << "0x1F" << true << quint64(31);
    QTest::newRow("hex, upper-case prefix") << "0X1f" << true << quint64(31);
    // There is no octal reading: automatic base detection in the C manner would turn "010" into 8.
    QTest::newRow("leading zero is decimal") << "010" << true << quint64(10);
    QTest::newRow("largest") << "18446744073709551615" << true << std::numeric_limits<quint64>::max();
    QTest::newRow("largest hex") << "0xFFFFFFFFFFFFFFFF" << true << std::numeric_limits<quint64>::max();
    // One more than the largest 64-bit value. It must fail as a whole; a wrapped or clamped result
    // would look like a real mask or case value.
    QTest::newRow("beyond 64 bits") << "18446744073709551616" << false << quint64(0);
    QTest::newRow("hex beyond 64 bits") << "0x10000000000000000" << false << quint64(0);
    QTest::newRow("prefix alone") << "0x" << false << quint64(0);
    QTest::newRow("empty") << "" << false << quint64(0);
    QTest::newRow("negative") << "-1" << false << quint64(0);
    // The common integer conversions accept a leading plus, so its refusal is a rule of this
    // function and needs its own row.
    QTest::newRow("plus sign") << "+5" << false << quint64(0);
    QTest::newRow("hex digit in decimal") << "1a" << false << quint64(0);
    // C-style conversions in base 16 accept a prefix themselves. Once the first "0x" has been cut
    // off, the rest "0x5" must not pass as 5.
    QTest::newRow("double prefix") << "0x0x5" << false << quint64(0);
}

void TestDdMethodAnalysis::parseInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    // Starting from the opposite of the expected result makes the test fail if the function leaves
    // the flag untouched on either outcome.
    bool converted = !ok;  // the flag is always written
    const quint64 value = parseMethodInteger(text, &converted);
    QCOMPARE(converted, ok);
    QTEST(value, "value");
    QCOMPARE(parseMethodInteger(text, nullptr), value);  // the flag is optional
}

void TestDdMethodAnalysis::switchBody_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("variable");
    // The expected body is the text between the braces of the switch, without the braces and with
    // its blanks unchanged. An empty string stands for no switch found as well as for one that
    // never closes.
    QTest::addColumn<QString>("body");

    QTest::newRow("simple") << "switch (m) { case 1: x; }" << "m" << " case 1: x; ";
    QTest::newRow("blanks and line breaks") << "switch\n(\tm )\n{a}" << "m" << "a";
    // The body ends at the brace that balances the opening one, not at the first closing brace, so
    // "tail" and the final brace stay outside.
    QTest::newRow("nested braces") << "switch (m) { case 1: { a; } case 2: {{b}} } tail }" << "m"
                                   << " case 1: { a; } case 2: {{b}} ";
    // Braces are counted without regard to quotes. The one inside the string therefore closes the
    // switch, and the body ends right after the opening quote.
    QTest::newRow("braces in strings count") << "switch (m) { ACKNOWLEDGE(\"}\"); }" << "m" << " ACKNOWLEDGE(\"";
    // The inner pair balances but the outer brace stays open. The result is empty rather than
    // everything up to the end of the source.
    QTest::newRow("missing closing brace") << "switch (m) { case 1: { a; }" << "m" << "";
    QTest::newRow("no switch") << "if (m) { a; }" << "m" << "";
    QTest::newRow("first switch counts") << "switch (m) {one} switch (m) {two}" << "m" << "one";
    QTest::newRow("whole name only") << "switch (mode) {one} switch (m) {two}" << "m" << "two";
    QTest::newRow("word boundary before switch") << "xswitch (m) {one} switch (m) {two}" << "m" << "two";
    // The name goes into the search as literal text. Read as a pattern, the dot in "a.b" would
    // match "axb" and give "one".
    QTest::newRow("name escaped") << "switch (axb) {one} switch (a.b) {two}" << "a.b" << "two";
    QTest::newRow("case-sensitive") << "SWITCH (m) {one}" << "m" << "";
    // Counting starts at the opening brace of the switch itself, so an unbalanced brace earlier in
    // the source does not shift the depth.
    QTest::newRow("unmatched closing brace before") << "} switch (m) { a }" << "m" << " a ";
}

void TestDdMethodAnalysis::switchBody()
{
    QFETCH(QString, source);
    QFETCH(QString, variable);
    QTEST(switchBodyForVariable(source, variable), "body");
}

void TestDdMethodAnalysis::switchValues_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("values");

    // Four cases with the values 32, 16, 53 and 16 again, out of order and with one value written
    // in both hex and decimal, so that sorting and removing duplicates both show in the result.
    const QString masked = QStringLiteral("switch (m) { case 0x20: a; case 0x10: b; case 0x35: c; case 16: d; }");
    QTest::newRow("whole value, sorted and unique") << masked << quint64(0) << 0 << "16,32,53";
    // Each case is masked and then shifted: 0x20 gives 2, 0x10 gives 1, 0x35 & 0x30 is 0x30 and
    // gives 3, and 16 gives 1 again.
    QTest::newRow("mask 0x30") << masked << quint64(0x30) << 4 << "1,2,3";
    // 68 modulo 64 is 4, so the result equals that of the row above. Shifting a 64-bit value by 64
    // or more is undefined in C++, hence the reduction.
    QTest::newRow("shift taken modulo 64") << masked << quint64(0x30) << 68 << "1,2,3";
    // -60 modulo 64 is 4 as well. A negative shift count would be undefined just like one that is
    // too large.
    QTest::newRow("negative shift taken modulo 64") << masked << quint64(0x30) << -60 << "1,2,3";
    // Case labels are read more narrowly than parseMethodInteger() reads numbers, which accepts
    // "0X". Here 0X1F gives nothing, 0x0a gives 10, 7 counts despite the blank before its colon,
    // and a name in place of a number is passed over.
    QTest::newRow("upper-case X is not a case value")
        << "switch (m) { case 0X1F: a; case 0x0a: b; case 7 : c; case x: d; }" << quint64(0) << 0 << "7,10";
    QTest::newRow("case outside the switch") << "switch (m) { case 1: } case 2:" << quint64(0) << 0 << "1";
    // The number is 2 to the power of 64, which does not convert. The case is dropped and must not
    // turn up as value 0.
    QTest::newRow("value beyond 64 bits skipped")
        << "switch (m) { case 18446744073709551616: case 3: }" << quint64(0) << 0 << "3";
    QTest::newRow("no switch") << "case 1:" << quint64(0) << 0 << "";
}

void TestDdMethodAnalysis::switchValues()
{
    QFETCH(QString, source);
    QFETCH(quint64, mask);
    QFETCH(int, shift);
    // The switched variable is m in all rows, and the shift is handed over as the row gives it,
    // without any reduction on the caller's side.
    QTEST(valuesText(methodSwitchValues(source, QStringLiteral("m"), mask, shift)), "values");
}

// ---------------------------------------------------------------------------------------------
// Bit fields
// ---------------------------------------------------------------------------------------------

void TestDdMethodAnalysis::bitFields_data()
{
    QTest::addColumn<QString>("body");
    // The expected fields are lines in the format of fieldsText(), in the order the analysis
    // returns them: masked copies first, then whole variables that are switched on, then masked
    // comparisons that found no copy to join.
    QTest::addColumn<QStringList>("fields");

    QTest::newRow("empty body") << "" << QStringList();
    // A mask of 0 selects no bits. It would also collide with the mask 0x0 that marks a field for
    // the whole variable.
    QTest::newRow("mask 0") << "s = _ivar_value(7); m = s & 0; switch (m) { case 1: }" << QStringList();
    // A field needs the id of a variable, and the id comes only from a read through _ivar_value().
    // Without one the copy and its switch give nothing.
    QTest::newRow("source never read") << "m = s & 0x30; switch (m) { case 0x10: }" << QStringList();
    // The shift is the position of the lowest bit of the mask, 4 for 0x30. The case values are
    // shifted with it: 0x10 becomes 1 and 0x20 becomes 2. The expression is the assignment as
    // written, with its semicolon.
    QTest::newRow("masked copy and its switch")
        << "s = _ivar_value(7);\n m = s & 0x30;\n switch (m) { case 0x10: x = 1; break; case 0x20: break; }"
        << QStringList{"7 m 0x30 4 [1,2] m = s & 0x30;"};
    // One variable can give two fields: the masked copy m with its own switch, and s as a whole
    // with mask 0x0 and shift 0. The repeated case 2 counts once.
    QTest::newRow("whole variable switched on as well")
        << "s = _ivar_value(7); m = s & 0x30; switch (m) { case 0x10: case 0x20: }\n"
           "switch (s) { case 1: break; case 2: break; case 2: break; }"
        << QStringList{"7 m 0x30 4 [1,2] m = s & 0x30;", "7 s 0x0 0 [1,2] switch (s)"};
    QTest::newRow("read without a switch gives no whole field") << "s = _ivar_value(7); x = s;" << QStringList();
    // No local holds the masked value here, so the field is named after its mask. 0x80 shifted
    // right by 6 gives the value 2.
    QTest::newRow("masked comparison without a masked copy")
        << "s = _ivar_value(7); if ((s & 0xC0) == 0x80) {}" << QStringList{"7 mask_c0 0xc0 6 [2] (s & 0xC0) == 0x80"};
    // Comparisons of the same variable with the same mask share one field. It keeps the expression
    // of the first, while 0x40 >> 6 adds the value 1, sorted in front of the 2.
    QTest::newRow("second masked comparison joins the field")
        << "s = _ivar_value(7); if ((s & 0xC0) == 0x80) {} if ( ( s&0xC0 )==0x40) {}"
        << QStringList{"7 mask_c0 0xc0 6 [1,2] (s & 0xC0) == 0x80"};
    // As m already covers mask 0xC0 of s, the comparison adds its value 3 to that field, and no
    // second field mask_c0 appears.
    QTest::newRow("masked comparison joins a masked copy of the same mask")
        << "s = _ivar_value(7); m = s & 0xC0; if ((s & 0xC0) == 0xC0) {}"
        << QStringList{"7 m 0xc0 6 [3] m = s & 0xC0;"};
    // Four near misses: a name glued to a digit, a comparison instead of an assignment, a function
    // name glued to a letter, and a read that is part of a larger expression. None counts as a
    // read, so none of the switches below gives a field.
    QTest::newRow("reads only into a name that starts a word, up to the semicolon")
        << "9s = _ivar_value(7); xs == _ivar_value(8); t = x_ivar_value(9); u = _ivar_value(10) + 1;\n"
           "switch (s) { case 1: } switch (xs) { case 1: } switch (t) { case 1: } switch (u) { case 1: }"
        << QStringList();
    // Vertical tab, form feed and carriage return count as blanks too, between all parts of the
    // read.
    QTest::newRow("read across blanks and lines")
        << "s\t=\n_ivar_value\v(\f7\r)\t;\nswitch (s) { case 1: }" << QStringList{"7 s 0x0 0 [1] switch (s)"};
    QTest::newRow("masked comparisons need a lower-case hexadecimal or a decimal mask")
        << "s = _ivar_value(7); if ((s & 0X30) == 1) {} if ((s & 0x) == 0) {} if ((9s & 0x30) == 0x10) {}"
        << QStringList();
    // A constant is read as far as its digits go. 0x2G is taken as 0x2, and 0x2 & 0xF0 is 0; 0xZ
    // is taken as the plain 0 before the x. Both expressions end where the reading ended, and the
    // second name is written without the leading zero of 0x0F.
    QTest::newRow("masked comparisons with constants cut short")
        << "s = _ivar_value(7); if ((s & 0xF0) == 0x2G) {} if ((s & 0x0F) == 0xZ) {}"
        << QStringList{"7 mask_f0 0xf0 4 [0] (s & 0xF0) == 0x2", "7 mask_f 0xf 0 [0] (s & 0x0F) == 0"};
    QTest::newRow("masked comparison of an unread local") << "if ((s & 0xC0) == 0x80) {}" << QStringList();
    QTest::newRow("masked comparison with mask 0") << "s = _ivar_value(7); if ((s & 0) == 0) {}" << QStringList();
    // A plain comparison of the copy adds its constant after masking and shifting: 5 & 0x30 is 0
    // and 0x20 gives 2. The name mm must not count as m, or the value 1 would appear.
    QTest::newRow("plain comparison of a field")
        << "s = _ivar_value(7); m = s & 0x30; if (m == 5) {} if (m==0x20) {} if (mm == 0x10) {}"
        << QStringList{"7 m 0x30 4 [0,2] m = s & 0x30;"};
    // With mask 0x0 the constant is taken as it stands, so 9 joins the 3 from the switch.
    QTest::newRow("plain comparison of a whole variable")
        << "s = _ivar_value(7); switch (s) { case 3: } if (s == 9) {}" << QStringList{"7 s 0x0 0 [3,9] switch (s)"};
    // A constant held in a local and or-ed into the source tells a possible value of the field:
    // 0x20 gives 2. 0x40 has no bit inside the mask 0x30 and adds nothing, not even a 0.
    QTest::newRow("flag or-ed into the source")
        << "flags = _ivar_value(7); m = flags & 0x30; f = 0x20; g = 0x40; flags |= f; flags |= g;"
        << QStringList{"7 m 0x30 4 [2] m = flags & 0x30;"};
    // Both constants assigned to f count, not just the last one before the or-ing: 0x30 gives 3
    // and 0x10 gives 1.
    QTest::newRow("flag covering the whole mask")
        << "flags = _ivar_value(7); m = flags & 0x30; f = 0x30; f = 0x10; flags |= f ;"
        << QStringList{"7 m 0x30 4 [1,3] m = flags & 0x30;"};
    // The flag goes into other, which is not the variable m was copied from. The field stays, with
    // an empty list of values.
    QTest::newRow("flag into another local adds nothing")
        << "flags = _ivar_value(7); other = _ivar_value(8); m = flags & 0x30; f = 0x20; other |= f;"
        << QStringList{"7 m 0x30 4 [] m = flags & 0x30;"};
    // The copy alone makes the field. The switch that never closes has an empty body, so the field
    // has no values instead of perhaps wrong ones.
    QTest::newRow("switch without closing brace")
        << "s = _ivar_value(7); m = s & 0x30; switch (m) { case 0x10: { break; }"
        << QStringList{"7 m 0x30 4 [] m = s & 0x30;"};
    QTest::newRow("nested braces inside the switch")
        << "s = _ivar_value(7); m = s & 0x30; switch (m) { case 0x10: { x = 1; } case 0x20: break; } case 0x30:"
        << QStringList{"7 m 0x30 4 [1,2] m = s & 0x30;"};
    QTest::newRow("upper-case X case label")
        << "s = _ivar_value(7); m = s & 0x1F; switch (m) { case 0X1F: break; case 0x01: break; }"
        << QStringList{"7 m 0x1f 0 [1] m = s & 0x1F;"};
    // The position in the body does not matter: the copy stands in front of both reads and still
    // takes the id of the last one.
    QTest::newRow("later read replaces the id")
        << "m = s & 0x01; s = _ivar_value(7); s = _ivar_value(8); switch (m) { case 1: }"
        << QStringList{"8 m 0x1 0 [1] m = s & 0x01;"};
    // The id is 2 to the power of 32. It is set to 0, and the field is kept.
    QTest::newRow("id beyond 32 bits is 0")
        << "s = _ivar_value(4294967296); switch (s) { case 1: }" << QStringList{"0 s 0x0 0 [1] switch (s)"};
    // The place comes from the first read of a name and the id from its last, so b leads the list
    // with id 3. The order of the switches plays no part.
    QTest::newRow("whole variables in the order of their first read")
        << "b = _ivar_value(2); a = _ivar_value(1); b = _ivar_value(3);\n"
           "switch (a) { case 1: } switch (b) { case 2: }"
        << QStringList{"3 b 0x0 0 [2] switch (b)", "1 a 0x0 0 [1] switch (a)"};
    // Each copy gives its own field, and both read the one switch on m: 0x3C & 0x30 is 0x30 and
    // gives 3 after a shift of 4, 0x3C & 0x0C is 0x0C and gives 3 after a shift of 2.
    QTest::newRow("two masked copies of one name")
        << "s = _ivar_value(7); m = s & 0x30; m = s & 0x0C; switch (m) { case 0x3C: }"
        << QStringList{"7 m 0x30 4 [3] m = s & 0x30;", "7 m 0xc 2 [3] m = s & 0x0C;"};
    // The expression keeps the blanks and line breaks of the source, because it is cut from the
    // body and not put together again.
    QTest::newRow("masked copy across blanks and lines")
        << "s = _ivar_value(7);\n m\t=\n s \t&\r\n 0x30 ;\n switch (m) { case 0x10: }"
        << QStringList{"7 m 0x30 4 [1] m\t=\n s \t&\r\n 0x30 ;"};
    // The copy is listed first although the comparison comes first in the body. The two masks
    // differ, so the comparison cannot join the copy and gets a field of its own.
    QTest::newRow("masked copy behind a masked comparison")
        << "s = _ivar_value(7); if ((s & 0x30) == 0x10) {} m = s & 0x0C; switch (m) { case 4: }"
        << QStringList{"7 m 0xc 2 [1] m = s & 0x0C;", "7 mask_30 0x30 4 [1] (s & 0x30) == 0x10"};
    // Only the last comparison has the bare name on the left and a number on the right, whatever
    // blanks lie between them; it gives 0x20 >> 4 = 2.
    QTest::newRow("plain comparison across blanks and behind comparisons without a number")
        << "s = _ivar_value(7); m = s & 0x30; if (m == x) {} if (x == m) {} if ((m) == 0x10) {} if (m \n==\t 0x20) {}"
        << QStringList{"7 m 0x30 4 [2] m = s & 0x30;"};
    {
        // More locals and masks than a METHOD mostly has: read order, the last read's id and the
        // first field of a mask hold however many there are.
        QString body;
        QStringList fields;
        for (int i = 0; i < 12; ++i)
            body += QStringLiteral("l%1 = _ivar_value(%2);\n").arg(i).arg(10 + i);
        // The second read changes the id of l3 from 13 to 33 but must leave it in its place as the
        // fourth field.
        body += QStringLiteral("l3 = _ivar_value(33);\n");
        // The switches run from l11 down to l0, against the order of the reads, so fields listed
        // in switch order would fail the test.
        for (int i = 11; i >= 0; --i)
            body += QStringLiteral("switch (l%1) { case %1: }\n").arg(i);
        for (int i = 0; i < 12; ++i)
            fields.append(QStringLiteral("%1 l%2 0x0 0 [%2] switch (l%2)").arg(i == 3 ? 33 : 10 + i).arg(i));
        // Twelve comparisons of l0 with the masks 0x1 to 0x800 give one field per bit, placed
        // behind the twelve whole variables.
        for (int bit = 0; bit < 12; ++bit)
            body += QStringLiteral("if ((l0 & 0x%1) == 0) {}\n").arg(quint64(1) << bit, 0, 16);
        // These repeat the last and the first mask in reverse order. Each must find the field made
        // for its mask and add the value 1 there, which gives "0,1" for bits 0 and 11 and "0" for
        // the rest.
        body += QStringLiteral("if ((l0 & 0x800) == 0x800) {} if ((l0 & 0x1) == 0x1) {}\n");
        for (int bit = 0; bit < 12; ++bit) {
            const quint64 mask = quint64(1) << bit;
            fields.append(QStringLiteral("10 mask_%1 0x%1 %2 [%3] (l0 & 0x%1) == 0")
                              .arg(mask, 0, 16)
                              .arg(bit)
                              .arg(bit == 0 || bit == 11 ? QStringLiteral("0,1") : QStringLiteral("0")));
        }
        QTest::newRow("many locals and masks") << body << fields;
    }
    // The shift of 63 is the largest a 64-bit mask can ask for. The result is 1 only with unsigned
    // arithmetic; a signed shift would drag the top bit along.
    QTest::newRow("mask of the top bit")
        << "s = _ivar_value(7); if ((s & 0x8000000000000000) == 0xFFFFFFFFFFFFFFFF) {}"
        << QStringList{"7 mask_8000000000000000 0x8000000000000000 63 [1] (s & 0x8000000000000000) == 0xFFFFFFFFFFFFFFFF"};
}

void TestDdMethodAnalysis::bitFields()
{
    QFETCH(QString, body);
    // No dictionary strings are given, and the bodies in the table hold neither prompts nor option
    // lists, so the labels checked below have no source to come from.
    const QList<DdMethodBitField> fields = extractMethodBitFields(methodWithBody(body), {});
    QTEST(fieldsText(fields), "fields");
    for (const DdMethodBitField& field : fields) {
        QCOMPARE(field.methodName, QStringLiteral("probe"));
        QVERIFY(field.valueLabels.isEmpty());
    }
}

// The name of a METHOD does not decide whether it is analysed; it is only copied into each field.
void TestDdMethodAnalysis::bitFieldsOfEveryMethodName()
{
    const QList<DdMethodBitField> fields = extractMethodBitFields(
        methodWithBody(QStringLiteral("s = _ivar_value(7); switch (s) { case 1: }"), QStringLiteral("loop_test")), {});
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields.at(0).methodName, QStringLiteral("loop_test"));
}

void TestDdMethodAnalysis::bitFieldsOfAnOversizedBodyAreAPrefix()
{
    // 2000 masked copies of one name, each reading all 5000 cases of the switch on that name.
    // The analysis stops adding fields once its work bound is spent; the fields it returns, the
    // first ones in body order, are exact.
    QString body = QStringLiteral("s = _ivar_value(7);\nswitch (m) {");
    // All case values lie below 5000, which is 0x1388, while the masks below start at bit 12. A
    // mask that includes bit 12 gives the values 0 and 1, since 4096 has that bit; a mask without
    // it gives just 0.
    for (int i = 0; i < 5000; ++i)
        body += QStringLiteral(" case %1:").arg(i);
    body += QStringLiteral(" }\n");
    for (int i = 1; i <= 2000; ++i)
        body += QStringLiteral("m = s & 0x%1;\n").arg(quint64(i) << 12, 0, 16);
    const QList<DdMethodBitField> fields = extractMethodBitFields(methodWithBody(body), {});
    // In full, the fields would read 2000 times 5000 cases, ten million in all. The bounds leave
    // the exact stopping point open: some fields must come back, but not all of them.
    QVERIFY(fields.size() > 10);
    QVERIFY(fields.size() < 2000);
    for (int i = 0; i < fields.size(); ++i) {
        const DdMethodBitField& field = fields.at(i);
        // Field i must belong to the copy number i + 1, which shows that no field in front of the
        // stopping point was left out.
        const quint64 mask = quint64(i + 1) << 12;
        QCOMPARE(field.expression, QStringLiteral("m = s & 0x%1;").arg(mask, 0, 16));
        // Works out the values independently of the code under test, by masking and shifting every
        // case value. A list cut short when the work ran out would differ from this set.
        QSet<quint64> expected;
        for (quint64 value = 0; value < 5000; ++value)
            expected.insert((value & mask) >> field.shift);
        // A QSet has no defined order, while the field promises ascending values, so the expected
        // ones are sorted before the comparison.
        QList<quint64> sorted(expected.cbegin(), expected.cend());
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(field.values, sorted);
    }
}

// ---------------------------------------------------------------------------------------------
// Literal texts
// ---------------------------------------------------------------------------------------------

void TestDdMethodAnalysis::literalOffset_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<DdDictionaryString>>("strings");
    // One entry per field, giving its number of values. The scoring compares these counts with the
    // number of entries in an option list.
    QTest::addColumn<QList<int>>("fieldValueCounts");
    QTest::addColumn<int>("offset");

    // The offset is the number in the body minus the dictionary ordinal. The second call is the
    // option list, so a list at ordinal 1 gives 11 - 1 = 10, and the prompt is then looked for at
    // ordinal 10 - 10 = 0.
    const QString pair = QStringLiteral("SELECT_FROM_LIST(literal_string(10), literal_string(11));");
    QTest::newRow("no pair") << "probe" << QStringList() << "SELECT_FROM_LIST(literal_string(10));"
                             << englishTexts({{1, "A;B"}}) << QList<int>() << kNoOffset;
    QTest::newRow("one list hit scores 8") << "probe" << QStringList() << pair << englishTexts({{1, "A;B"}})
                                           << QList<int>() << 10;
    QTest::newRow("blanks inside the call") << "probe" << QStringList()
                                            << "SELECT_FROM_LIST ( literal_string ( 10 ) ,literal_string(11) )"
                                            << englishTexts({{1, "A;B"}}) << QList<int>() << 10;
    // A text counts as an option list only if it has a semicolon. A prompt that fits, here at
    // ordinal 0, is not enough for an offset.
    QTest::newRow("no options text with a semicolon") << "probe" << QStringList() << pair
                                                      << englishTexts({{0, "Choose"}, {1, "A B"}}) << QList<int>()
                                                      << kNoOffset;
    // The lists at ordinals 1 and 5 give the offsets 10 and 6 with the same score. The fixed rule
    // for ties makes the result independent of the order of the strings.
    QTest::newRow("equal best scores: the lower offset") << "probe" << QStringList() << pair
                                                         << englishTexts({{1, "A;B"}, {5, "C;D"}}) << QList<int>()
                                                         << 6;
    // Offset -10 scores 14 from the context words but hits no list; offset 10 scores 8.
    QTest::newRow("a candidate without list hit is never chosen")
        << "loop_test" << QStringList{"loop test menu"} << pair
        << englishTexts({{1, "A;B"}, {20, "Loop test mode"}, {21, "Loop test"}}) << QList<int>() << 10;
    // The text stands in a file of the same base name but with another suffix, which is another
    // file to the METHOD.
    QTest::newRow("only the METHOD's own file counts")
        << "probe" << QStringList() << pair
        << QList<DdDictionaryString>{dictionaryString(1, "A;B", QStringLiteral("0a01.fms"))} << QList<int>()
        << kNoOffset;
    // Both numbers exceed an int and are taken as 0. The list at ordinal 0 then gives the offset 0
    // - 0 = 0, which is a real result and not kNoOffset.
    QTest::newRow("ordinal beyond int reads as 0")
        << "probe" << QStringList() << "SELECT_FROM_LIST(literal_string(99999999999), literal_string(99999999999))"
        << englishTexts({{0, "A;B"}}) << QList<int>() << 0;

    // Two list candidates: A at offset 90 (prompt "x", options "P;Q") and B at offset 95; both
    // score 9 before the context words and the fields, so B wins only when it earns more.
    const QString pairAB = QStringLiteral("SELECT_FROM_LIST(literal_string(100), literal_string(101))");
    // Candidate B sits at the ordinals 5 and 6, so 100 - 5 and 101 - 6 both give 95. On equal
    // scores the lower offset 90 wins, so a row that expects 95 shows that B earned something, and
    // one that expects 90 shows that it did not earn enough.
    const auto ab = [](const QString& bPrompt, const QString& bOptions) {
        return englishTexts({{10, "x"}, {11, "P;Q"}, {5, bPrompt}, {6, bOptions}});
    };
    QTest::newRow("3-character word earns nothing") << "abc" << QStringList() << pairAB << ab("abc", "R;S")
                                                    << QList<int>() << 90;
    QTest::newRow("4-character word in the prompt") << "abcd" << QStringList() << pairAB << ab("xx abcd", "R;S")
                                                    << QList<int>() << 95;
    QTest::newRow("4-character word in the options") << "abcd" << QStringList() << pairAB << ab("y", "R;abcd")
                                                     << QList<int>() << 95;
    QTest::newRow("words ignore case") << "ABCD" << QStringList() << pairAB << ab("abcd", "R;S") << QList<int>()
                                       << 95;
    // The whole word "abcdefg" is not in the prompt, but its first five letters are, and that is
    // enough to earn points.
    QTest::newRow("5-character prefix in the prompt") << "abcdefg" << QStringList() << pairAB << ab("abcdeX", "R;S")
                                                      << QList<int>() << 95;
    // The same prefix earns nothing in the options text, where only the whole word counts, as the
    // rows above show.
    QTest::newRow("5-character prefix only in the options")
        << "abcdefg" << QStringList() << pairAB << ab("y", "R;abcdeX") << QList<int>() << 90;
    // The underscore separates words, so "abcd_menu" supplies "abcd", which stands in B's prompt.
    QTest::newRow("menu names are context") << "zz" << QStringList{"abcd_menu"} << pairAB << ab("abcd", "R;S")
                                            << QList<int>() << 95;
    // B has three options and the field three values, which earns B points; A has two options and
    // earns none from this field.
    QTest::newRow("fields with as many values as options") << "zz" << QStringList() << pairAB << ab("y", "R;S;T")
                                                           << QList<int>{3} << 95;
    // B earns 3 from its word, A earns 5 from the field of two values.
    QTest::newRow("fields matching the other list") << "abcd" << QStringList() << pairAB << ab("abcd", "R;S;T")
                                                    << QList<int>{2} << 90;
    // The same word in the name and a menu name (ignoring case) earns twice: 6 against A's 5.
    QTest::newRow("a word counts as often as the context holds it")
        << "abcd" << QStringList{"ABCD"} << pairAB << ab("abcd", "R;S;T") << QList<int>{2} << 95;
    // Letters outside ASCII part words: "abcd" is a word of its own.
    QTest::newRow("letters outside ASCII part words") << "zz" << QStringList{QStringLiteral("xx\u00e9abcd")} << pairAB
                                                      << ab("abcd", "R;S") << QList<int>() << 95;
    // If name and menu name were joined without a gap, they would form "abcd" and B would win.
    QTest::newRow("name and menu name are words apart") << "ab" << QStringList{"cd"} << pairAB
                                                        << ab("abcd", "R;S") << QList<int>() << 90;
}

void TestDdMethodAnalysis::literalOffset()
{
    QFETCH(QString, name);
    QFETCH(QStringList, menus);
    QFETCH(QString, body);
    QFETCH(QList<DdDictionaryString>, strings);
    QFETCH(QList<int>, fieldValueCounts);
    QList<DdMethodBitField> fields;
    // Only the number of values differs between these fields. They carry no ids, masks or
    // expressions, as the scoring is tested here without extractMethodBitFields().
    for (int count : fieldValueCounts)
        fields.append(fieldWithValueCount(count));
    QTEST(methodLiteralOrdinalOffset(methodWithBody(body, name, menus), strings, fields), "offset");
}

void TestDdMethodAnalysis::dictionaryText_data()
{
    QTest::addColumn<QList<DdDictionaryString>>("strings");
    QTest::addColumn<QString>("methodRevision");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<QString>("text");

    // All texts made here have ordinal 3, so a row that asks for 4 finds none, and the remaining
    // parameters decide whether a text belongs to the METHOD.
    const auto s = [](const QString& text, const QString& file = kFile, const QString& revision = kRevision,
                      const QString& language = QStringLiteral("en")) {
        return dictionaryString(3, text, file, revision, language);
    };
    QTest::newRow("own file") << QList<DdDictionaryString>{s("own")} << kRevision << 3 << "own";
    QTest::newRow("other ordinal") << QList<DdDictionaryString>{s("own")} << kRevision << 4 << "";
    QTest::newRow("other suffix") << QList<DdDictionaryString>{s("other", "0a01.fms")} << kRevision << 3 << "";
    QTest::newRow("other base name") << QList<DdDictionaryString>{s("other", "0b01.fm8")} << kRevision << 3 << "";
    QTest::newRow("names ignore case") << QList<DdDictionaryString>{s("own", "0A01.FM8")} << kRevision << 3 << "own";
    // The .aot text wins although it comes second in the list, and the letter case of its file
    // name does not matter.
    QTest::newRow("aot of the same name is preferred")
        << QList<DdDictionaryString>{s("own"), s("aot", "0A01.AOT")} << kRevision << 3 << "aot";
    // Once an .aot file of the same name exists, it replaces the METHOD's own file entirely. An
    // ordinal it lacks gives an empty text and does not fall back to "own", since the ordinals of
    // two files need not mean the same text.
    QTest::newRow("aot of the same name without the ordinal")
        << QList<DdDictionaryString>{s("own"), dictionaryString(5, "aot", "0a01.aot")} << kRevision << 3 << "";
    QTest::newRow("aot of another name") << QList<DdDictionaryString>{s("own"), s("aot", "0b01.aot")} << kRevision
                                         << 3 << "own";
    // The .aot file has the right name but belongs to revision 0a/02, so it does not displace the
    // METHOD's own file.
    QTest::newRow("aot of another scope") << QList<DdDictionaryString>{s("own"), s("aot", "0a01.aot", "0a/02")}
                                          << kRevision << 3 << "own";
    // An empty revision on the .aot side fits any METHOD, so the preference for .aot applies
    // again.
    QTest::newRow("aot without revision") << QList<DdDictionaryString>{s("own"), s("aot", "0a01.aot", "")}
                                          << kRevision << 3 << "aot";
    // "A/1" and "0a/01" are the same scope: letter case and leading zeros are ignored on both
    // sides of the slash.
    QTest::newRow("same scope, other spelling") << QList<DdDictionaryString>{s("own", kFile, "A/1")} << kRevision
                                                << 3 << "own";
    QTest::newRow("other scope") << QList<DdDictionaryString>{s("other", kFile, "0a/02")} << kRevision << 3 << "";
    // The rule also works the other way round: a METHOD without a revision accepts texts of any
    // scope in its file.
    QTest::newRow("METHOD without revision") << QList<DdDictionaryString>{s("any", kFile, "0a/02")} << "" << 3
                                             << "any";
    QTest::newRow("language ignores case") << QList<DdDictionaryString>{s("upper", kFile, kRevision, "EN")}
                                           << kRevision << 3 << "upper";
    // There is no fallback to another language; a label stays empty rather than appearing in
    // Chinese.
    QTest::newRow("Chinese is not English") << QList<DdDictionaryString>{s("压力", kFile, kRevision, "zh")}
                                            << kRevision << 3 << "";
    QTest::newRow("first in list order") << QList<DdDictionaryString>{s("first"), s("second")} << kRevision << 3
                                         << "first";
    QTest::newRow("trimmed") << QList<DdDictionaryString>{s("  padded \t")} << kRevision << 3 << "padded";
}

void TestDdMethodAnalysis::dictionaryText()
{
    QFETCH(QList<DdDictionaryString>, strings);
    QFETCH(QString, methodRevision);
    QFETCH(int, ordinal);
    // The lookup is tested with an empty body, as file name, revision and ordinal are what the
    // rows vary.
    DdMethod method = methodWithBody(QString());
    method.revision = methodRevision;
    QTEST(methodDictionaryText(method, strings, ordinal), "text");
}

void TestDdMethodAnalysis::stateLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");

    QTest::newRow("plain") << "Normal" << "Normal";
    // The doubled backslash of the C++ literal leaves a backslash and an n in the text. These two
    // characters separate lines just like a real line feed.
    QTest::newRow("escaped line break") << "Select mode\\nNormal" << "Normal";
    // The label is the last line, with quotes, commas, semicolons, parentheses and blanks removed
    // from both ends.
    QTest::newRow("last line, quotes and comma removed") << "Line one\n\"Fixed\"," << "Fixed";
    // The last line holds nothing but punctuation, so the line above it becomes the label. Its
    // colon is not among the characters removed.
    QTest::newRow("punctuation-only last line") << "Mode:\n\"');" << "Mode:";
    // When no line has anything else to offer, the text is returned trimmed of blanks but with its
    // punctuation, so a text that is not blank does not lose its label.
    QTest::newRow("punctuation only") << " \"();" << "\"();";
    QTest::newRow("parentheses and blanks") << "  (Loop test)  " << "Loop test";
    QTest::newRow("empty lines dropped") << "a\r\n\r\nb" << "b";
    QTest::newRow("blank last line") << "Off\n   \n" << "Off";
    // Only the ends are cleaned: the opening quote and the final semicolon go, while the quote
    // inside the text stays.
    QTest::newRow("inner quote stays") << "'quoted' text;" << "quoted' text";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("escaped line break alone") << "\\n" << "";
}

void TestDdMethodAnalysis::stateLabel()
{
    QFETCH(QString, text);
    QTEST(methodStateLabel(text), "label");
}

void TestDdMethodAnalysis::inlineLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    // An inline text can hold several languages as pairs of |tag|text, and the English part is
    // preferred wherever it stands.
    QTest::newRow("English part") << "|en|Fixed|zh|固定" << "Fixed";
    // Without an English part the first one is taken, so the result is not empty. This differs
    // from methodDictionaryText(), which returns nothing when there is no English text.
    QTest::newRow("first part without English") << "|zh|固定|de|Fest" << "固定";
    QTest::newRow("English tag ignores case") << "|de|Fest|EN|Fixed" << "Fixed";
    QTest::newRow("untagged") << "Fixed mode" << "Fixed mode";
    QTest::newRow("line feed") << "Line\\nTwo" << "Line\nTwo";
    // The language part is chosen and its escapes are resolved as well; neither step replaces the
    // other.
    QTest::newRow("tagged with escapes") << "|en|Line\\nTwo" << "Line\nTwo";
    QTest::newRow("carriage return and tab") << "tab\\there\\r" << "tab\there\r";
    QTest::newRow("escaped quotes") << "say \\\"hi\\\"" << "say \"hi\"";
    QTest::newRow("escaped backslash") << "back\\\\slash" << "back\\slash";
    // The text holds a, two backslashes, n and b. The second backslash and the n become a line
    // feed and the first backslash stays. Reading the pair of backslashes first would give a
    // backslash followed by the letter n instead.
    QTest::newRow("escaped backslash before n") << "a\\\\nb" << "a\\\nb";
    QTest::newRow("empty") << "" << "";
}

void TestDdMethodAnalysis::inlineLiteral()
{
    QFETCH(QString, text);
    QTEST(inlineMethodLiteralText(text), "result");
}

void TestDdMethodAnalysis::switchStateLabels_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("labels");

    // An inline prompt goes through both text steps: its escapes are resolved, then
    // methodStateLabel() keeps the last line, so "High" is dropped and "level" remains.
    QTest::newRow("inline prompts") << "switch (m) { case 1: ACKNOWLEDGE(\"Low\"); break; case 2: ACKNOWLEDGE( \"High\\nlevel\" ); }"
                                    << quint64(0) << kNoOffset << "1=Low 2=level";
    // The first argument of the list call is the prompt. Its number 12 less the offset 10 is
    // ordinal 2, the single text the test supplies.
    QTest::newRow("literal prompt with an offset")
        << "switch (m) { case 1: SELECT_FROM_LIST(literal_string(12), literal_string(13)); }" << quint64(0) << 10
        << "1=Pick one";
    QTest::newRow("literal prompt without an offset")
        << "switch (m) { case 1: SELECT_FROM_LIST(literal_string(12), literal_string(13)); }" << quint64(0)
        << kNoOffset << "";
    // 99 - 10 is ordinal 89, which has no text, so the value gets no entry instead of an empty
    // label.
    QTest::newRow("literal prompt outside the dictionary")
        << "switch (m) { case 1: ACKNOWLEDGE(literal_string(99)); }" << quint64(0) << 10 << "";
    QTest::newRow("mask applied") << "switch (m) { case 0x10: ACKNOWLEDGE(\"A\"); case 0x20: ACKNOWLEDGE(\"B\"); }"
                                  << quint64(0x30) << kNoOffset << "1=A 2=B";
    // 0x10 and 0x11 are both 1 after masking with 0x30 and shifting by 4, so they compete for one
    // key and the later case wins.
    QTest::newRow("later case of the same value replaces")
        << "switch (m) { case 0x10: ACKNOWLEDGE(\"a\"); case 0x11: ACKNOWLEDGE(\"b\"); }" << quint64(0x30)
        << kNoOffset << "1=b";
    QTest::newRow("first prompt only") << "switch (m) { case 1: ACKNOWLEDGE(\"first\"); ACKNOWLEDGE(\"second\"); }"
                                       << quint64(0) << kNoOffset << "1=first";
    // A default label ends the text of the case before it. Otherwise "other" would be taken as the
    // label of value 1.
    QTest::newRow("default ends the case")
        << "switch (m) { case 1: x = 1; default: ACKNOWLEDGE(\"other\"); }" << quint64(0) << kNoOffset << "";
    // The text of a case ends at the next case label as well, so value 1 does not borrow the
    // prompt of value 2.
    QTest::newRow("case without prompt") << "switch (m) { case 1: x = 1; case 2: ACKNOWLEDGE(\"two\"); }" << quint64(0)
                                         << kNoOffset << "2=two";
    // The prompt is found without a word boundary in front of it, unlike the switch keyword in
    // switchBody().
    QTest::newRow("prompt glued to a word") << "switch (m) { case 1: xACKNOWLEDGE(\"glued\"); }" << quint64(0)
                                            << kNoOffset << "1=glued";
    // A quote behind a backslash does not end the string, so the label runs on to the final quote.
    QTest::newRow("escaped quotes in a prompt") << "switch (m) { case 1: ACKNOWLEDGE(\"say \\\"hi\\\" now\"); }"
                                                << quint64(0) << kNoOffset << "1=say \"hi\" now";
    QTest::newRow("empty prompt") << "switch (m) { case 1: ACKNOWLEDGE(\"\"); }" << quint64(0) << kNoOffset << "";
    QTest::newRow("case text over several lines")
        << "switch (m) {\n case 1:\n  x = 1;\n  ACKNOWLEDGE(\"later line\");\n case 2: }" << quint64(0) << kNoOffset
        << "1=later line";
    // Without a closing quote there is no complete prompt, and the rest of the body must not
    // become a label.
    QTest::newRow("unclosed prompt string") << "switch (m) { case 1: ACKNOWLEDGE(\"open ); }" << quint64(0)
                                            << kNoOffset << "";
    QTest::newRow("no switch") << "case 1: ACKNOWLEDGE(\"x\");" << quint64(0) << kNoOffset << "";
}

void TestDdMethodAnalysis::switchStateLabels()
{
    QFETCH(QString, body);
    QFETCH(quint64, mask);
    QFETCH(int, offset);
    DdMethodBitField field;
    field.name = QStringLiteral("m");
    field.mask = mask;
    // The shift is derived from the mask as in the extracted fields: 4 for 0x30. Mask 0 is handled
    // apart, because counting the trailing zeros of 0 gives the full width of 64 bits and not 0.
    field.shift = mask == 0 ? 0 : int(qCountTrailingZeroBits(mask));
    const QMap<quint64, QString> labels =
        methodSwitchStateLabels(methodWithBody(body), englishTexts({{2, "Pick one"}}), offset, field);
    QTEST(labelsText(labels), "labels");
}

void TestDdMethodAnalysis::labelPass_data()
{
    QTest::addColumn<QList<DdDictionaryString>>("strings");
    QTest::addColumn<QStringList>("fields");

    // Two sources meet in this field. Value 1 has a prompt in its case, "Low state", which a list
    // entry does not replace. Values 2 and 3 have none and take the second and third entry of
    // "Off;On;Auto", the list with as many entries as the field has values.
    const QString m = QStringLiteral("7 m 0x70 4 [1,2,3] m = s & 0x70; {1=Low state 2=On 3=Auto}");
    // The field n has two values and takes "A;B". "Solo" has no semicolon and is no list, and the
    // lists with three and four entries do not match the count.
    QTest::newRow("no offset: inline lists only")
        << QList<DdDictionaryString>() << QStringList{m, "7 n 0x3 0 [1,2] n = s & 0x03; {1=A 2=B}"};
    // Offset 100: literal_string(106) is "X;Y", a list that comes before the inline ones.
    QTest::newRow("literal list first")
        << englishTexts({{5, "Choose"}, {6, "X;Y"}}) << QStringList{m, "7 n 0x3 0 [1,2] n = s & 0x03; {1=X 2=Y}"};
}

void TestDdMethodAnalysis::labelPass()
{
    QFETCH(QList<DdDictionaryString>, strings);
    const QString body = QStringLiteral(
        "s = _ivar_value(7);\n"
        "m = s & 0x70;\n"
        "n = s & 0x03;\n"
        "switch (m) { case 0x10: ACKNOWLEDGE(\"Low state\"); break; case 0x20: break; case 0x30: break; }\n"
        "switch (n) { case 1: break; case 2: break; }\n"
        "SELECT_FROM_LIST(literal_string(105), literal_string(106));\n"
        "SELECT_FROM_LIST(\"Pick\", \"Solo\");\n"
        "SELECT_FROM_LIST(\"Pick\", \"A;B\");\n"
        "SELECT_FROM_LIST(\"Pick\", \"Off;On;Auto\");\n"
        "SELECT_FROM_LIST(\"Pick\", \"Off;On;Auto;Manual\");\n");
    // Runs the whole chain on one body: fields, offset, case prompts and option lists. The strings
    // column alone decides whether an offset can be found.
    QTEST(fieldsText(extractMethodBitFields(methodWithBody(body), strings)), "fields");
}

void TestDdMethodAnalysis::labelsFromCompiledFile()
{
    // The METHOD numbers its texts 100 above the dictionary ordinals of its file.
    const QByteArray body = ddFixtureMethodSourceText(
        "s = _ivar_value(16385);\n"
        "m = s & 0x03;\n"
        "SELECT_FROM_LIST(literal_string(100), literal_string(101));\n"
        "switch (m) { case 1: ACKNOWLEDGE(literal_string(102)); break; case 2: break; }");
    // The numeric id and the name must agree with the symbol entry further down, which ties the
    // compiled object to a METHOD name.
    DdFixtureMethod method;
    method.name = "loop_mode_method";
    method.id = 980;
    method.body = body;
    DdFixtureFile file;
    file.objects.append(ddFixtureMethodObject(method));
    // The three texts get the ordinals 0, 1 and 2, so the numbers 100, 101 and 102 in the body
    // reach them with an offset of 100.
    file.blocks.append(ddFixtureDictionaryBlock({{{"en", "Choose loop mode"}}, {{"en", "Fixed;Normal"}},
                                                 {{"en", "Loop fixed"}}}));
    QTemporaryDir dir;
    // The file bears the name kFile in a temporary directory, which is removed with everything in
    // it when dir goes out of scope.
    const QString path = dir.filePath(kFile);
    QVERIFY(writeDdFixtureBytes(path, ddFixtureFileBytes(file)));

    DdCatalog catalog;
    // Two symbols are set by hand instead of being read from a file: the variable behind id 16385
    // and the METHOD behind id 980, both with the revision that is passed to the loaders below.
    Access::symbols(catalog) = {{QStringLiteral("variable"), QStringLiteral("pv_mode"), QString(), 16385, QString(),
                                 QString(), kRevision},
                                {QStringLiteral("method"), QStringLiteral("loop_mode_method"), QString(), 980,
                                 QString(), QString(), kRevision}};
    QVERIFY(Access::loadDictionaryFile(catalog, path, kRevision, nullptr));
    Access::loadMethods(catalog, path, kRevision);
    // Guards the access to the first element in the next statement: QCOMPARE leaves the test on
    // failure.
    QCOMPARE(catalog.methods().size(), 1);
    const DdMethod loaded = catalog.methods().at(0);

    const QList<DdMethodBitField> fields = extractMethodBitFields(loaded, catalog.dictionaryStrings());
    // Value 1 takes the prompt of its case, number 102 and thus ordinal 2. Value 2 has no prompt
    // and takes the second entry of "Fixed;Normal". With the list alone, value 1 would read
    // "Fixed".
    QCOMPARE(fieldsText(fields),
             QStringList{"16385 m 0x3 0 [1,2] m = s & 0x03; {1=Loop fixed 2=Normal}"});
    QCOMPARE(fields.at(0).methodName, QStringLiteral("loop_mode_method"));
    QCOMPARE(methodLiteralOrdinalOffset(loaded, catalog.dictionaryStrings(), fields), 100);
}

namespace {

// A body whose field n takes its labels from the option list literal_string(106) once the offset
// 100 is found, and from an inline list without it.
const QString kOptionsBody = QStringLiteral(
    "s = _ivar_value(7);\n"
    "n = s & 0x03;\n"
    "switch (n) { case 1: ACKNOWLEDGE(literal_string(107)); break; case 2: break; }\n"
    "SELECT_FROM_LIST(literal_string(105), literal_string(106));\n"
    "SELECT_FROM_LIST(\"Pick\", \"A;B\");\n");

}  // namespace

// The METHODs of one file (its name in any letter case) read its texts, option lists and state
// labels made once, and find what each would find alone.
void TestDdMethodAnalysis::textsOfAFileServeAllItsMethods()
{
    // The last string has the same ordinal 6 but belongs to another file. If the shared texts
    // mixed files, "Other;File" could take the place of "X;Y".
    const QList<DdDictionaryString> strings =
        englishTexts({{5, "Choose"}, {6, "X;Y"}, {7, "\"Fixed\""}})
        + QList<DdDictionaryString>{dictionaryString(6, "Other;File", "0b01.fm8")};
    QList<DdMethod> methods{methodWithBody(kOptionsBody, "probe"), methodWithBody(kOptionsBody, "second_probe")};
    methods.append(methodWithBody(kOptionsBody, "upper_probe"));
    methods.last().fileName = "0A01.FM8";
    MethodTextCache cache;
    for (const DdMethod& method : std::as_const(methods)) {
        // The call without a cache is the reference for the call with one, so sharing must change
        // the cost and never the result. The labels come from both kinds of text: 107 - 100 is the
        // prompt "Fixed", 106 - 100 the list whose second entry is Y.
        const QStringList alone = fieldsText(extractMethodBitFields(method, strings));
        QCOMPARE(alone, QStringList{"7 n 0x3 0 [1,2] n = s & 0x03; {1=Fixed 2=Y}"});
        QCOMPARE(fieldsText(extractMethodBitFields(method, strings, &cache)), alone);
    }
    // Three METHODs leave two entries, as the third spells the file name in upper case: the key
    // follows the spelling, while the lookup of texts ignores it.
    QCOMPARE(cache.texts.size(), 2);  // by file name and revision
    for (const std::shared_ptr<MethodTexts>& texts : std::as_const(cache.texts)) {
        // The prepared texts are kept by dictionary ordinal, not by the number in the body: 6 is
        // the split list, 7 the label with its quotes already removed.
        QCOMPARE(texts->optionEntries.value(6), QStringList({"X", "Y"}));
        QCOMPARE(texts->stateLabels.value(7), QString("Fixed"));
    }
}

// The offset scoring of all METHODs of a load searches no more characters than its allowance:
// once spent, METHODs get no offset and take labels from their inline texts only.
void TestDdMethodAnalysis::offsetScoringStopsAtItsAllowance()
{
    const QList<DdDictionaryString> strings = englishTexts({{5, "Choose probe"}, {6, "X;Y"}, {7, "Fixed"}});
    const DdMethod method = methodWithBody(kOptionsBody);
    MethodTextCache cache;
    // The reference run with a fresh cache and its default allowance. It finds the offset and both
    // labels from the dictionary, so the changed labels below can only come from the allowance.
    QCOMPARE(fieldsText(extractMethodBitFields(method, strings, &cache)),
             QStringList{"7 n 0x3 0 [1,2] n = s & 0x03; {1=Fixed 2=Y}"});
    QVERIFY(cache.scoringCharactersLeft > 0);

    // With no offset, literal_string(107) and the list at 106 cannot be resolved. Both labels then
    // come from the inline list "A;B".
    cache.scoringCharactersLeft = 0;
    QCOMPARE(fieldsText(extractMethodBitFields(method, strings, &cache)),
             QStringList{"7 n 0x3 0 [1,2] n = s & 0x03; {1=A 2=B}"});
    // A little left: the METHOD that spends it gets no offset either.
    cache.scoringCharactersLeft = 10;
    QCOMPARE(fieldsText(extractMethodBitFields(method, strings, &cache)),
             QStringList{"7 n 0x3 0 [1,2] n = s & 0x03; {1=A 2=B}"});
    // The remainder ends at exactly 0 and not below, so the next METHOD of the load finds the
    // allowance used up.
    QCOMPARE(cache.scoringCharactersLeft, qint64(0));
}

// The offset scoring looks for each distinct word of a METHOD's context once, however often its
// name and the names of the menus that list it hold the word, and it charges the load's meter the
// real work of its searches: a text's characters times the length of each word looked for. It
// takes no more than half of the meter's work, so that it never refuses a load on its own.
void TestDdMethodAnalysis::offsetScoringChargesItsSearches()
{
    const QList<DdDictionaryString> strings = englishTexts({{5, "Choose probe"}, {6, "X;Y"}, {7, "Fixed"}});
    const QString expected = QStringLiteral("7 n 0x3 0 [1,2] n = s & 0x03; {1=Fixed 2=Y}");
    {
        DdLoadBudget meter;
        MethodTextCache cache;
        cache.meter = &meter;
        // The name and the 4000 menu names hold thousands of words, but ignoring case there are
        // just two different ones, probe and menu.
        const DdMethod listed = methodWithBody(kOptionsBody, "probe", QStringList(4000, "probe_menu Probe MENU"));
        QCOMPARE(fieldsText(extractMethodBitFields(listed, strings, &cache)), QStringList{expected});
        // Two words (probe, menu) over the few texts within reach, at every candidate reached.
        QVERIFY2(meter.workDone() < 20000, qPrintable(QString::number(meter.workDone())));
    }
    {
        // A long crafted word against a long options text: the search is paid in full.
        constexpr qint64 kTextLength = 20000;
        // The word is a thousand times a followed by one b, and the text is a long run of a. At
        // most positions a plain comparison fails only at the last letter of the word, the most
        // work a search can cause.
        constexpr qint64 kWordLength = 1001;
        const QList<DdDictionaryString> longTexts =
            englishTexts({{5, "Choose"}, {6, QString(kTextLength - 2, QLatin1Char('a')) + ";b"}, {7, "Fixed"}});
        DdLoadBudget meter;
        MethodTextCache cache;
        cache.meter = &meter;
        const DdMethod crafted =
            methodWithBody(kOptionsBody, "probe", {QString(kWordLength - 1, QLatin1Char('a')) + QLatin1Char('b')});
        // The result is dropped, since only the work charged to the meter matters here.
        extractMethodBitFields(crafted, longTexts, &cache);
        QVERIFY2(meter.workDone() >= kTextLength * kWordLength, qPrintable(QString::number(meter.workDone())));

        // With less room on the meter the scoring stops within half of it, and the load goes on:
        // no offset, the labels of the inline texts.
        DdLoadBudget small;
        // The limit equals the cost of one such search, 20000 * 1001 = 20020000 units. The scoring
        // may use half of it, 10010000, so it has to give up this search.
        small.start(0, DdLoadBudget::kByteCeiling, kTextLength * kWordLength);
        MethodTextCache limited;
        limited.meter = &small;
        QCOMPARE(fieldsText(extractMethodBitFields(crafted, longTexts, &limited)),
                 QStringList{"7 n 0x3 0 [1,2] n = s & 0x03; {1=A 2=B}"});
        // Giving up the scoring must leave the meter within its limit, or the whole load would be
        // refused because of one METHOD's names.
        QVERIFY(!small.exceeded());
        QVERIFY(small.workDone() <= small.workLimit() / 2);
    }
}

// The words of a METHOD's context are read from its name and the names of the menus that list it;
// a menu's listings of the METHOD share its name and are read once however many they are. What is
// read is paid before it is read: a context that does not fit the scoring's half of the work
// gives no offset, charges nothing and is not read.
void TestDdMethodAnalysis::offsetScoringPaysItsContextFirst_data()
{
    QTest::addColumn<int>("menus");
    QTest::addColumn<int>("listings");
    QTest::addColumn<bool>("fits");
    // An upper bound on the units of the scoring alone, without the passes over the body. It
    // leaves some slack, except for the row that is not read at all, where it is 0.
    QTest::addColumn<qint64>("atMost");
    // 64 000 listings of one menu: one unit each and the name's characters once.
    QTest::newRow("one menu listing it many times") << 1 << 64000 << true << qint64(70000);
    // Each name read in full: about 4 units a character, and then the scoring of 256 words.
    QTest::newRow("many menus, within the work") << 2000 << 1 << true << qint64(2000 * 4 * 30 + 80000);
    QTest::newRow("many menus, past the work") << 64000 << 1 << false << qint64(0);
}

void TestDdMethodAnalysis::offsetScoringPaysItsContextFirst()
{
    QFETCH(int, menus);
    QFETCH(int, listings);
    QFETCH(bool, fits);
    QFETCH(qint64, atMost);
    const QList<DdDictionaryString> strings = englishTexts({{5, "Choose probe"}, {6, "X;Y"}, {7, "Fixed"}});
    QStringList menuNames;
    for (int m = 0; m < menus; ++m) {
        // The number is padded to five digits, so all names have the same length of 25 characters
        // and differ from each other for up to 64000 menus.
        const QString name = QStringLiteral("probe_menu_%1_settings").arg(m, 5, 10, QLatin1Char('0'));
        for (int l = 0; l < listings; ++l)
            menuNames.append(name);
    }
    // The limit set below is 2240000 units, of which the scoring may take 1120000. At about 4
    // units a character, 2000 names of 25 characters need some 200000 and fit, while 64000 names
    // need 6400000 and do not.
    DdLoadBudget meter;
    // Work enough for the 2 000 menu names (about 28 characters each) but not for 64 000.
    meter.start(0, DdLoadBudget::kByteCeiling, 2 * 4 * 28 * 10000);
    MethodTextCache cache;
    cache.meter = &meter;
    const DdMethod method = methodWithBody(kOptionsBody, "probe", menuNames);
    // The labels tell whether an offset was found: "Fixed" and "Y" come from the dictionary, "A"
    // and "B" from the inline list.
    QCOMPARE(fieldsText(extractMethodBitFields(method, strings, &cache)),
             QStringList{fits ? QStringLiteral("7 n 0x3 0 [1,2] n = s & 0x03; {1=Fixed 2=Y}")
                              : QStringLiteral("7 n 0x3 0 [1,2] n = s & 0x03; {1=A 2=B}")});
    QVERIFY(!meter.exceeded());
    // The passes over the body charge their matches whatever the context: what the same METHOD
    // charges without a text to score against (then the context is not read) is not the scoring's.
    DdLoadBudget bodyMeter;
    // A cache and a meter of its own keep this second run from reusing anything of the first or
    // adding to its count.
    MethodTextCache bodyCache;
    bodyCache.meter = &bodyMeter;
    extractMethodBitFields(method, QList<DdDictionaryString>{}, &bodyCache);
    QVERIFY(bodyMeter.workDone() > 0);
    // What remains after the subtraction is the work of the scoring, since both runs read the same
    // body.
    const qint64 scoring = meter.workDone() - bodyMeter.workDone();
    QVERIFY2(scoring <= atMost, qPrintable(QString::number(scoring)));
}

// The passes over a body charge the load's meter for every match of their expressions and what
// they keep of it, as they go: four times the case labels, default labels or switch heads cost
// at least three times their work more, and a meter with less room stops the pass at its first
// charge past the limit. Braces keep nothing of their own: however many pairs follow, the body
// charges alike.
void TestDdMethodAnalysis::bodyPassesChargeTheirMatches_data()
{
    QTest::addColumn<QString>("statement");  // %1: the statement's number
    QTest::addColumn<bool>("charged");
    QTest::newRow("case labels") << QStringLiteral("case 1:") << true;
    QTest::newRow("default labels") << QStringLiteral("default:") << true;
    // The %1 gives each switch a different variable name, so the added heads are distinct and none
    // repeats the switch on v.
    QTest::newRow("switch heads") << QStringLiteral("switch(a%1){}") << true;
    QTest::newRow("brace pairs") << QStringLiteral("{}") << false;
    QTest::newRow("nested braces") << QStringLiteral("{{}}") << false;
}

void TestDdMethodAnalysis::bodyPassesChargeTheirMatches()
{
    QFETCH(QString, statement);
    QFETCH(bool, charged);
    // The run with more statements has four times as many, 2000 against 500, so 1500 are added
    // between the two measurements.
    constexpr int kCount = 500;
    const QString head = QStringLiteral("v = _ivar_value(7);\nswitch (v) { case 1: ACKNOWLEDGE(\"one\"); break; case 2: break; }\n");
    // Puts the repeated statements behind a fixed head, outside its switch, so they cost work
    // without changing the result. Statements without a place marker are added as they are,
    // because arg() has nothing to replace in them and would warn.
    const auto bodyOf = [&](int count) {
        QString body = head;
        for (int i = 0; i < count; ++i)
            body += statement.contains(QLatin1String("%1")) ? statement.arg(i) : statement;
        return methodWithBody(body);
    };
    // Only case 1 has a prompt, so value 2 stays without a label. Added "case 1:" or "default:"
    // statements must change none of this.
    const QString expected = QStringLiteral("7 v 0x0 0 [1,2] switch (v) {1=one}");
    // Uses a new cache for each run, so no text prepared earlier lowers the count. The meter comes
    // from the caller, who reads its state afterwards.
    const auto readingOf = [&](const DdMethod& method, DdLoadBudget* meter) {
        MethodTextCache cache;
        cache.meter = meter;
        const QStringList fields = fieldsText(extractMethodBitFields(method, QList<DdDictionaryString>{}, &cache));
        return std::make_pair(fields, meter->workDone());
    };
    DdLoadBudget fewMeter;
    const auto [fewFields, few] = readingOf(bodyOf(kCount), &fewMeter);
    DdLoadBudget manyMeter;
    const auto [manyFields, many] = readingOf(bodyOf(4 * kCount), &manyMeter);
    QCOMPARE(fewFields, QStringList{expected});
    QCOMPARE(manyFields, QStringList{expected});
    if (!charged) {
        // For braces the two counts must be equal to the unit, which shows that nothing at all is
        // charged for each pair.
        QCOMPARE(many, few);
        return;
    }
    // The 1500 added statements must cost at least 256 units each, 384000 in all.
    QVERIFY2(many - few >= qint64(3) * kCount * 256, qPrintable(QStringLiteral("%1 units against %2").arg(many).arg(few)));

    // With room for the few, the many stop at the first charge past the limit.
    DdLoadBudget small;
    // The limit is exactly what the small body needed, so the run over the large body must pass it
    // part of the way through.
    small.start(0, DdLoadBudget::kByteCeiling, few);
    readingOf(bodyOf(4 * kCount), &small);
    QVERIFY(small.exceeded());
    // Work is charged in steps, so the last charge may go past the limit. The bound of 1024 units
    // shows that the pass stops there and does not finish the body first.
    QVERIFY2(small.workDone() - small.workLimit() <= 1024,
             qPrintable(QStringLiteral("%1 units past %2").arg(small.workDone()).arg(small.workLimit())));
}

// Runs the test with a QCoreApplication, as nothing here needs a display. The .moc file has to be
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDdMethodAnalysis)
#include "test_dd_method_analysis.moc"
