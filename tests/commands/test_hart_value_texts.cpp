/*
 * Pins down the Chinese display texts built from HART data: labels of enumeration and bit-field
 * codes, the wording of bit-field rules and current values, and the summary and detail texts of
 * decoded variables. Bit fields come from ddTestBitField and decoded variables from the local
 * variable() helper; the formatters' whole output is compared, punctuation included. Table-driven
 * tests take their rows from the slot of the same name plus _data, which Qt Test runs first. The
 * tests share no state, so their order does not matter.
 */
#include "dd_test_catalog.h"
#include "hart_command.h"

#include <QTest>

namespace {

// Leaves label, byteSize, rawHex and conversionText at their defaults until a test sets them. The
// fixed name pv_value reaches the detail text unless a test replaces it.
HartDecodedVariable variable(const QString& type, const QString& valueText, bool decoded, const QString& unit = QString(),
                             const QString& meaning = QString())
{
    HartDecodedVariable v;
    v.name = QStringLiteral("pv_value");
    v.type = type;
    v.valueText = valueText;
    v.decoded = decoded;
    v.unit = unit;
    v.meaningText = meaning;
    return v;
}

} // namespace

class TestHartValueTexts : public QObject
{
    Q_OBJECT

private slots:
    void knownWords_data();
    void knownWords();
    void enumOptionLabelPrefersChineseText_data();
    void enumOptionLabelPrefersChineseText();
    void valuesTextListsEveryValue();
    void currentText_data();
    void currentText();
    void currentTextJoinsFields();
    void ruleText();
    void emptyListsGiveEmptyTexts();

    void formattedValue_data();
    void formattedValue();
    void summaryUsesLabelOrName();
    void detailLines();
};

void TestHartValueTexts::knownWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Matching ignores case and surrounding white space, and a match gives a fixed spelling
    // instead of the input's own: "direct" becomes DIRECT, "USER DEFINED" becomes User defined.
    QTest::newRow("direct in lower case") << "direct" << "正作用（DIRECT）";
    QTest::newRow("reverse") << "REVERSE" << "反作用（REVERSE）";
    QTest::newRow("linear") << "Linear" << "线性（Linear）";
    QTest::newRow("equal percentage") << "eq%" << "等百分比（EQ%）";
    QTest::newRow("quick opening") << "Quick opening" << "快开（Quick opening）";
    QTest::newRow("user defined") << "USER DEFINED" << "用户自定义（User defined）";
    QTest::newRow("heavy") << "Heavy" << "重（Heavy）";
    QTest::newRow("medium") << "medium" << "中（Medium）";
    QTest::newRow("light with blanks around") << "  Light \t" << "轻（Light）";
    // Only outer blanks are dropped and the whole text has to match. A second inner blank or an
    // extra word leaves the text untranslated, merely trimmed.
    QTest::newRow("two blanks inside is no known word") << "Quick  opening" << "Quick  opening";
    QTest::newRow("a longer text is no known word") << " Linear flow " << "Linear flow";
    QTest::newRow("any other text is trimmed") << "  开度  " << "开度";
    QTest::newRow("blanks only") << "   " << "";
}

void TestHartValueTexts::knownWords()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    // Only code 1 has a label, so the lookup of code 2 below proves that an unlabelled code gives
    // an empty text.
    const DdMethodBitField field = ddTestBitField("characteristic", 0, 0, {1}, {{1, text}});
    QCOMPARE(methodBitFieldValueLabel(field, 1), expected);
    QCOMPARE(methodBitFieldValueLabel(field, 2), QString());

    // An enumeration value reads the same as the bit-field value with that text.
    QCOMPARE(hartEnumOptionDisplayLabel(HartEnumOption{1, QString(), text}), expected);
    QCOMPARE(hartEnumOptionDisplayLabel(HartEnumOption{1, text, QString()}), expected);
}

void TestHartValueTexts::enumOptionLabelPrefersChineseText_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Chinese text wins") << "Linear" << "线性特性" << "线性特性";
    QTest::newRow("English text when no Chinese") << "Reverse" << "" << "反作用（REVERSE）";
    // The choice between the two texts is made before trimming: two blanks count as present, so
    // "Linear" is not used, and trimming then leaves nothing.
    QTest::newRow("blank Chinese text hides the English one") << "Linear" << "  " << "";
    QTest::newRow("neither") << "" << "" << "";
}

void TestHartValueTexts::enumOptionLabelPrefersChineseText()
{
    QFETCH(QString, label);
    QFETCH(QString, description);
    QFETCH(QString, expected);

    QCOMPARE(hartEnumOptionDisplayLabel(HartEnumOption{3, label, description}), expected);
}

void TestHartValueTexts::valuesTextListsEveryValue()
{
    // Code 0 has no label and code 2 only a blank one, so both print as bare numbers without an
    // equals sign. The last code is 2^64 - 1, which a signed conversion would print as -1.
    const DdMethodBitField field = ddTestBitField("mode", 0x0C, 2, {0, 1, 2, 18446744073709551615ull},
                                            {{1, "direct"}, {2, " "}, {18446744073709551615ull, "全部"}});
    QCOMPARE(methodBitFieldValuesText(field), QStringLiteral("0, 1=正作用（DIRECT）, 2, 18446744073709551615=全部"));
    QCOMPARE(methodBitFieldValuesText(ddTestBitField("mode", 0, 0)), QString());
}

void TestHartValueTexts::currentText_data()
{
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QList<quint64>>("values");
    QTest::addColumn<quint64>("raw");
    QTest::addColumn<QString>("expected");

    const QList<quint64> listed{0, 1};
    // 0x0F & 0x0C is 0x0C, and shifting that right by 2 gives 3, the code labelled "light" in the
    // test body.
    QTest::newRow("mask and shift select the bits") << quint64(0x0C) << 2 << QList<quint64>{3} << quint64(0x0F)
                                                    << "Valve Mode=3（轻（Light））";
    // 0x08 & 0x0C is 8, and 8 >> 2 is 2, which is missing from {0, 1}, so the note is added. With
    // an empty list the same code gets no note, as the row after next shows.
    QTest::newRow("code the METHOD does not list") << quint64(0x0C) << 2 << listed << quint64(0x08)
                                                   << "Valve Mode=2（METHOD 未列出该码）";
    QTest::newRow("listed code without label") << quint64(0x0C) << 2 << listed << quint64(0x00) << "Valve Mode=0";
    QTest::newRow("nothing listed, no label") << quint64(0x0C) << 2 << QList<quint64>{} << quint64(0x08)
                                              << "Valve Mode=2";
    // With mask 0 the shift is ignored as well: 300 stays 300, whereas shifting by 5 would give 9.
    QTest::newRow("mask 0 takes the whole value") << quint64(0) << 5 << listed << quint64(300)
                                                  << "Valve Mode=300（METHOD 未列出该码）";
    // 68 modulo 64 is 4, and 0xA0 >> 4 is 10. C++ leaves a shift of a 64-bit value by 64 or more
    // undefined, so the count has to be reduced first.
    QTest::newRow("shift taken modulo 64") << quint64(0xF0) << 68 << QList<quint64>{} << quint64(0xA0)
                                           << "Valve Mode=10";
    // Bit 63 has to arrive as plain 1; an arithmetic shift of a signed value would spread the sign
    // bit over the whole result.
    QTest::newRow("top bit of a 64-bit mask") << quint64(0x8000000000000000ull) << 63 << listed
                                              << quint64(0x8000000000000000ull) << "Valve Mode=1（正作用（DIRECT））";
}

void TestHartValueTexts::currentText()
{
    QFETCH(quint64, mask);
    QFETCH(int, shift);
    QFETCH(QList<quint64>, values);
    QFETCH(quint64, raw);
    QFETCH(QString, expected);

    // Codes 3 and 1 are the labelled ones in each row, so rows that yield 0, 2, 10 or 300 show the
    // text without a label.
    const DdMethodBitField field = ddTestBitField("valve_mode", mask, shift, values, {{3, "light"}, {1, "Direct"}});
    QCOMPARE(methodBitFieldCurrentText({field}, raw), expected);
}

void TestHartValueTexts::currentTextJoinsFields()
{
    // From 0x03 the first field takes bit 0 and the second bit 1, so both read 1. The names also
    // show the title rule: underscores become blanks, PV keeps its capitals and the ending _data3
    // is dropped.
    const QList<DdMethodBitField> fields{ddTestBitField("PV_alarm", 0x01, 0, {0, 1}, {{1, "报警"}}),
                                         ddTestBitField("loop_fixed_data3", 0x02, 1, {0})};
    QCOMPARE(methodBitFieldCurrentText(fields, 0x03), QStringLiteral("PV Alarm=1（报警）；Loop Fixed=1（METHOD 未列出该码）"));
}

void TestHartValueTexts::ruleText()
{
    DdMethodBitField masked = ddTestBitField("valve_action", 0x30, 4, {0, 1}, {{1, "reverse"}});
    masked.methodName = QStringLiteral("setup_method");
    masked.expression = QStringLiteral("(valve_action & 0x30) == 0x10");
    DdMethodBitField whole = ddTestBitField("alarm_state", 0, 0);
    whole.methodName = QStringLiteral("check_method, other_method");
    whole.expression = QStringLiteral("alarm_state == 2");

    // A masked field prints mask, shift and value table, while mask 0 prints as a whole value. An
    // empty value list drops the table part.
    QCOMPARE(methodBitFieldsRule({masked, whole}),
             QStringLiteral("Valve Action：mask=0x30, shift=4，值表={0, 1=反作用（REVERSE）}（METHOD setup_method；"
                            "证据 (valve_action & 0x30) == 0x10）；"
                            "Alarm State：整值（METHOD check_method, other_method；证据 alarm_state == 2）"));

    // Texts that look like placeholders stay as they are.
    DdMethodBitField odd = ddTestBitField("x_%1", 0xABCDEF0000000000ull, 40);
    // Chained QString::arg calls would replace a %1 or %2 that came in with an earlier argument,
    // so these inputs catch a careless way of building the sentence. The mask above needs all 64
    // bits in its hexadecimal text.
    odd.methodName = QStringLiteral("%2");
    odd.expression = QStringLiteral("%1");
    QCOMPARE(methodBitFieldsRule({odd}), QStringLiteral("X %1：mask=0xabcdef0000000000, shift=40（METHOD %2；证据 %1）"));
}

void TestHartValueTexts::emptyListsGiveEmptyTexts()
{
    // The raw value 7 is not zero, so the empty result comes from the empty field list alone.
    QCOMPARE(methodBitFieldCurrentText({}, 7), QString());
    QCOMPARE(methodBitFieldsRule({}), QString());
    QCOMPARE(decodedVariablesSummary({}), QString());
    QCOMPARE(decodedVariablesDetail({}), QString());
}

void TestHartValueTexts::formattedValue_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("meaning");
    QTest::addColumn<QString>("expected");

    // Text types are quoted whatever the case of the type name, and neither the unit nor the
    // meaning is appended.
    QTest::newRow("ASCII in quotes") << "ASCII" << "TAG 01" << true << "mA" << "x" << "\"TAG 01\"";
    QTest::newRow("empty ASCII") << "ascii" << "" << true << "" << "" << "\"\"（空/全空格）";
    QTest::newRow("empty packed ASCII") << "PACKED_ASCII" << "" << true << "" << "" << "\"\"（空/全空格）";
    QTest::newRow("password") << "Password" << "abc" << true << "" << "" << "\"abc\"";
    // With decoded false, valueText holds a notice or raw hex instead of a value, so quotes and
    // unit are left out. A meaning is still shown, as the short UNSIGNED row proves.
    QTest::newRow("short ASCII without quotes") << "ASCII" << "(数据不足)" << false << "" << "" << "(数据不足)";
    QTest::newRow("float with unit") << "FLOAT" << "12.5" << true << "mA" << "" << "12.5 mA";
    QTest::newRow("float without unit") << "FLOAT" << "12.5" << true << "" << "" << "12.5";
    QTest::newRow("unsigned with unit and meaning") << "UNSIGNED" << "3" << true << "s" << "Mode=3"
                                                    << "3 s（Mode=3）";
    QTest::newRow("unsigned with meaning only") << "UNSIGNED" << "3" << true << "" << "Mode=3" << "3（Mode=3）";
    QTest::newRow("hexadecimal fallback shows no unit") << "TIME_VALUE2" << "00 20" << false << "ms" << ""
                                                        << "00 20";
    QTest::newRow("short value keeps its meaning") << "UNSIGNED" << "(数据不足)" << false << "s" << "Mode=0"
                                                   << "(数据不足)（Mode=0）";
    // The leading blank keeps the type from matching ASCII, so the value is formatted like a
    // number, with its unit and without quotes.
    QTest::newRow("type not trimmed") << " ASCII" << "abc" << true << "mA" << "" << "abc mA";
}

void TestHartValueTexts::formattedValue()
{
    QFETCH(QString, type);
    QFETCH(QString, valueText);
    QFETCH(bool, decoded);
    QFETCH(QString, unit);
    QFETCH(QString, meaning);
    QFETCH(QString, expected);

    QCOMPARE(formatDecodedValueText(variable(type, valueText, decoded, unit, meaning)), expected);
}

void TestHartValueTexts::summaryUsesLabelOrName()
{
    // Once label is set it replaces the name in the summary; tag has no label and falls back to
    // its name.
    HartDecodedVariable pressure = variable("FLOAT", "1.25", true, "bar");
    pressure.label = QStringLiteral("压力");
    HartDecodedVariable tag = variable("ASCII", "PT-101", true);
    tag.name = QStringLiteral("tag");
    QCOMPARE(decodedVariablesSummary({pressure, tag}), QStringLiteral("压力=1.25 bar；tag=\"PT-101\""));
}

void TestHartValueTexts::detailLines()
{
    HartDecodedVariable pressure = variable("FLOAT", "1.25", true, "bar");
    pressure.label = QStringLiteral("压力");
    pressure.byteSize = 4;
    pressure.rawHex = QStringLiteral("3F A0 00 00");
    // 3F A0 00 00 is 1.25 as an IEEE 754 float. The expected text has no conversion line for this
    // rule, unlike the TIME_VALUE one below.
    pressure.conversionText = hartWireValueRule("FLOAT");

    // An empty type prints as a question mark, the default size as 0B, and the raw part is left
    // out when there are no bytes.
    HartDecodedVariable unknown = variable("", "(未知长度)", false);
    unknown.name = QStringLiteral("var_300");

    HartDecodedVariable time = variable("Time_Value", "1", true, "ms");
    time.name = QStringLiteral("dead_time");
    time.byteSize = 4;
    time.rawHex = QStringLiteral("00 00 00 20");
    // 0x20 is 32, and 32 ÷ 32 gives the 1 ms above. The detail text keeps the type as stored,
    // Time_Value, although the rule is requested in capitals.
    time.conversionText = hartWireValueRule("TIME_VALUE");

    QCOMPARE(decodedVariablesDetail({pressure, unknown, time}),
             QStringLiteral("· pv_value（压力）：1.25 bar  [FLOAT, 4B, raw=3F A0 00 00]\n"
                            "· var_300：(未知长度)  [?, 0B]\n"
                            "· dead_time：1 ms  [Time_Value, 4B, raw=00 00 00 20]\n"
                            "  换算：无符号大端计数；工程值(ms) = 原始整数 ÷ 32"));
}

// These string tests need no application object, so none is created. The .moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestHartValueTexts)
#include "test_hart_value_texts.moc"
