#include "hart_command_internal.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The normalisation as the expressions state it, step by step.
QString normalizedByExpressions(QString text)
{
    static const QRegularExpression steps[] = {
        QRegularExpression(QStringLiteral("([A-Z]+)([A-Z][a-z])")), QRegularExpression(QStringLiteral("([a-z0-9])([A-Z])")),
        QRegularExpression(QStringLiteral("([A-Za-z])([0-9])")), QRegularExpression(QStringLiteral("([0-9])([A-Za-z])"))};
    for (const QRegularExpression& step : steps)
        text.replace(step, QStringLiteral("\\1 \\2"));
    static const QRegularExpression separator(QStringLiteral("[^\\p{L}\\p{N}]+"));
    text.replace(separator, QStringLiteral(" "));
    return text.toLower().simplified();
}

// The token form as its expressions state it.
QString tokensByExpressions(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("([a-z0-9])([A-Z])")), QStringLiteral("\\1 \\2"));
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral(" "));
    return text.simplified().toLower();
}

} // namespace

class TestHartSemanticNaming : public QObject
{
    Q_OBJECT

private slots:
    void normalizedText_data();
    void normalizedText();
    void normalizedTextAsTheExpressionsGiveIt();
    void normalizedTokens_data();
    void normalizedTokens();
    void normalizedTokensAsTheExpressionsGiveThem();
    void tokenPhrase_data();
    void tokenPhrase();
    void anyTokenPhrase();
    void ruleTableKeysInOrder();
    void givenRows_data();
    void givenRows();
    void ruleTableIsConsistent();
    void objectText_data();
    void objectText();
    void joinedPartsReadAsTheJoinedText_data();
    void joinedPartsReadAsTheJoinedText();
};

void TestHartSemanticNaming::normalizedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("capital run before a word") << "PVUpperRangeValue" << "pv upper range value";
    QTest::newRow("letters and digits") << "HART7Rev" << "hart 7 rev";
    QTest::newRow("slash") << "S/W Version" << "s w version";
    QTest::newRow("underscore") << "PV_Damping" << "pv damping";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("only separators") << " _-/ . " << "";
    QTest::newRow("two capital runs") << "ABCDeFGh" << "abc de f gh";
    QTest::newRow("digit then letters") << "4to20mA" << "4 to 20 m a";
    QTest::newRow("Chinese stays, joined to Latin letters") << QString::fromUtf8("主变量Damping（PV）")
                                                            << QString::fromUtf8("主变量damping pv");
    QTest::newRow("non-ASCII letters lower-cased") << QString::fromUtf8("ÄußereÖl") << QString::fromUtf8("äußereöl");
    QTest::newRow("white space of every kind collapses") << "\tloop \n current  " << "loop current";
}

void TestHartSemanticNaming::normalizedText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normalizedSemanticText(text), expected);
}

void TestHartSemanticNaming::normalizedTextAsTheExpressionsGiveIt()
{
    // Short texts of capitals, small letters, digits, separators and a few other characters, in
    // every arrangement a fixed-seed draw reaches.
    const QString alphabet = QStringLiteral("AZBaz0 9_-.") + QChar(0xC4) + QChar(0x4E3B) + QChar(0x2160);
    QRandomGenerator random(20240611);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = random.bounded(1, 12);
        for (int i = 0; i < length; ++i)
            text.append(alphabet.at(random.bounded(int(alphabet.size() - (round % 2 == 0 ? 3 : 0)))));
        QCOMPARE(normalizedSemanticText(text), normalizedByExpressions(text));
    }
}

void TestHartSemanticNaming::normalizedTokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no acronym split") << "PVUpperRangeValue" << "pvupper range value";
    QTest::newRow("no letter-digit split") << "HART7Rev" << "hart7 rev";
    QTest::newRow("underscores") << "save_user_data" << "save user data";
    QTest::newRow("Chinese vanishes") << QString::fromUtf8("阀门 Auto_Setup 自动") << "auto setup";
    QTest::newRow("non-ASCII letters separate words") << QString::fromUtf8("ValveÜCharacterization")
                                                      << "valve characterization";
    QTest::newRow("empty") << "" << "";
}

void TestHartSemanticNaming::normalizedTokens()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(normalizedSemanticTokens(text), expected);
}

void TestHartSemanticNaming::normalizedTokensAsTheExpressionsGiveThem()
{
    // Short texts of capitals, small letters, digits, separators, non-ASCII letters and a
    // surrogate pair, in every arrangement a fixed-seed draw reaches.
    const QString alphabet = QStringLiteral("AZBaz0 9_-.\t") + QChar(0xC4) + QChar(0x4E3B) + QChar(0x2160)
        + QChar(0xD83D) + QChar(0xDE00);
    QRandomGenerator random(20261218);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int length = random.bounded(1, 12);
        for (int i = 0; i < length; ++i) {
            const int at = random.bounded(int(alphabet.size() - (round % 2 == 0 ? 2 : 1)));
            text.append(alphabet.at(at));
            if (at == alphabet.size() - 2)
                text.append(alphabet.at(at + 1));
        }
        QCOMPARE(normalizedSemanticTokens(text), tokensByExpressions(text));
    }
}

void TestHartSemanticNaming::tokenPhrase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("found");

    QTest::newRow("whole token") << "temp sensor" << "temp" << true;
    QTest::newRow("not a prefix of a longer word") << "temperature" << "temp" << false;
    QTest::newRow("not inside another word") << "tempo" << "temp" << false;
    QTest::newRow("not a suffix") << "xpv damping" << "pv" << false;
    QTest::newRow("run of tokens") << "pv upper range value" << "upper range" << true;
    QTest::newRow("phrase is lower-cased and simplified") << "pv upper range value" << " Upper \t Range " << true;
    QTest::newRow("whole text") << "pv damping" << "pv damping" << true;
    QTest::newRow("last token must be whole") << "pv dampings" << "pv damping" << false;
    QTest::newRow("tokens out of order") << "range upper" << "upper range" << false;
    QTest::newRow("empty text") << "" << "pv" << false;
    QTest::newRow("empty phrase") << "pv" << "" << false;
    QTest::newRow("blank phrase") << "pv" << "   " << false;
    QTest::newRow("text is not normalised here") << "PV damping" << "pv" << false;
}

void TestHartSemanticNaming::tokenPhrase()
{
    QFETCH(QString, text);
    QFETCH(QString, phrase);
    QFETCH(bool, found);
    QCOMPARE(containsTokenPhrase(text, phrase), found);
}

void TestHartSemanticNaming::anyTokenPhrase()
{
    QVERIFY(!containsAnyTokenPhrase(QStringLiteral("pv damping"), {}));
    QVERIFY(containsAnyTokenPhrase(QStringLiteral("pv damping"), {QStringLiteral("flow"), QStringLiteral("damping")}));
    QVERIFY(!containsAnyTokenPhrase(QStringLiteral("pv damping"), {QStringLiteral("flow"), QStringLiteral("damp")}));
}

void TestHartSemanticNaming::ruleTableKeysInOrder()
{
    const QStringList expected = QStringLiteral(
        "dynamic_loop_current tag_descriptor_date pv_damping pv_range pv_units pv_sensor polling_address "
        "fixed_current range_percent dac_zero dac_gain sensor_trim zero_span input_signal_range "
        "additional_device_status device_status valve_action_type valve_characterization supply_pressure "
        "final_assembly unique_identifier software_version hardware_version long_tag write_protect "
        "dynamic_assignment response_preambles self_test pv sv tv qv dynamic_variable device_variable "
        "process_variable urv lrv usl lsl loop_current current_output analog_output digital_output current "
        "range span zero damping unit burst transfer_function dac adc gain sensor transducer input output "
        "configuration status diagnostic alarm alert warning fault valve travel positioner actuator setpoint "
        "target pid proportional integral derivative hysteresis deadband friction seat temperature pressure "
        "flow level density volume mass velocity frequency totalizer message descriptor tag date device_id "
        "manufacturer device_type revision serial_number factory_number display mode password lock "
        "communication supply_voltage battery clock time")
                                     .split(QLatin1Char(' '));
    QCOMPARE(expected.size(), 108);

    QStringList keys;
    for (const SemanticRule& rule : semanticRules())
        keys.append(rule.key);
    QCOMPARE(keys, expected);
    QVERIFY(&semanticRules() == &semanticRules());  // built once
}

void TestHartSemanticNaming::givenRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrases");
    QTest::addColumn<QString>("covered");

    const auto add = [](int row, const char* key, const char* text, const char* phrases, const char* covered) {
        QTest::addRow("%d %s", row, key) << row << QString::fromUtf8(key) << QString::fromUtf8(text)
                                         << QString::fromUtf8(phrases) << QString::fromUtf8(covered);
    };
    add(1, "dynamic_loop_current", "动态变量与回路电流",
        "dynamic variables and loop current|dynamic variables and pv current|dynamic variable and loop current",
        "dynamic_variable|pv|loop_current|current");
    add(2, "tag_descriptor_date", "标签、描述符与日期", "tag descriptor date|tag and descriptor and date",
        "tag|descriptor|date");
    add(3, "pv_damping", "主变量阻尼", "pv damping|primary variable damping", "pv|damping");
    add(4, "pv_range", "主变量量程", "pv range|primary variable range", "pv|range");
    add(5, "pv_units", "主变量单位", "pv unit|pv units|primary variable unit|primary variable units", "pv|unit");
    add(6, "pv_sensor", "主变量传感器", "pv sensor|primary variable sensor|primary variable transducer",
        "pv|sensor|transducer");
    add(7, "polling_address", "轮询地址", "polling address|poll address|poll addr", "");
    add(8, "fixed_current", "固定电流模式", "fixed current|fixed current mode|fixed pv current|fixed pv current mode",
        "loop_current|current_output|current|mode");
    add(9, "range_percent", "量程百分比", "percent range|percent of range|range percent", "range");
    add(10, "dac_zero", "电流 DAC 零点", "pv current dac zero|loop current dac zero|current dac zero|dac zero",
        "pv|loop_current|current|dac|zero");
    add(11, "dac_gain", "电流 DAC 增益", "pv current dac gain|loop current dac gain|current dac gain|dac gain",
        "pv|loop_current|current|dac|gain");
    add(12, "sensor_trim", "传感器", "sensor trim|transducer trim", "sensor|transducer");
    add(13, "zero_span", "零点与量程", "zero span|zero and span", "zero|span|range");
    add(14, "input_signal_range", "输入信号量程", "input signal range", "input|range");
    add(15, "additional_device_status", "附加设备状态", "additional device status|additional transmitter status",
        "device_status|status");
    add(16, "device_status", "设备状态", "device status|transmitter status", "status");
    add(17, "valve_action_type", "阀门动作与类型", "valve action and type|valve action type", "valve");
    add(18, "valve_characterization", "阀门特性", "valve characterization|valve characteristic|valve chara", "valve");
    add(19, "supply_pressure", "供气压力", "supply pressure|air supply pressure", "pressure");
    add(20, "final_assembly", "最终装配号", "final assembly number|final assembly num", "");
    add(21, "unique_identifier", "唯一标识", "unique identifier|unique id", "device_id");
    add(22, "software_version", "软件版本", "software version|s w version|sw version", "revision");
    add(23, "hardware_version", "硬件版本", "hardware version|h w version|hw version", "revision");
    add(24, "long_tag", "长标签", "long tag", "tag");
    add(25, "write_protect", "写保护", "write protect|write protection", "lock");
    add(26, "dynamic_assignment", "动态变量分配", "dynamic variable assignment|dynamic variables assignment",
        "dynamic_variable");
    add(27, "response_preambles", "响应前导符数量",
        "response preamble|response preambles|number of response preambles", "");
    add(28, "self_test", "自检", "self test|selftest", "");
    add(29, "pv", "主变量", "pv|primary variable", "");
    add(36, "urv", "量程上限", "urv|upper range value", "range");
    add(37, "lrv", "量程下限", "lrv|lower range value", "range");
    add(38, "usl", "传感器上限", "usl|upper sensor limit", "sensor");
    add(39, "lsl", "传感器下限", "lsl|lower sensor limit", "sensor");
    add(40, "loop_current", "回路电流", "loop current|pv current", "current");
    add(41, "current_output", "电流输出", "current output", "current|output");
    add(42, "analog_output", "模拟输出", "analog output|ao", "output");
    add(43, "digital_output", "数字输出", "digital output|do", "output");
    add(48, "damping", "阻尼", "damping|damp", "");
    add(50, "burst", "突发模式", "burst|burst mode", "mode");
    add(55, "sensor", "传感器", "sensor", "");
    add(65, "fault", "故障", "fault|failure|fail|error", "");
    add(67, "travel", "行程", "travel|stroke", "");
    add(70, "setpoint", "设定值", "setpoint|set point", "");
    add(80, "temperature", "温度", "temperature|temp", "");
    add(81, "pressure", "压力", "pressure", "");
    add(82, "flow", "流量", "flow", "");
    add(83, "level", "液位", "level", "");
    add(84, "density", "密度", "density", "");
    add(85, "volume", "体积", "volume", "");
    add(89, "totalizer", "累积量", "totalizer|totaliser|total", "");
    add(98, "serial_number", "序列号", "serial number|serial num|serial no", "");
    add(101, "mode", "模式", "mode", "");
    add(104, "communication", "通信", "communication|communications|comm", "");
}

void TestHartSemanticNaming::givenRows()
{
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, phrases);
    QFETCH(QString, covered);

    const QList<SemanticRule>& rules = semanticRules();
    QVERIFY(row >= 1 && row <= rules.size());
    const SemanticRule& rule = rules.at(row - 1);
    QCOMPARE(rule.key, key);
    QCOMPARE(rule.text, text);
    QCOMPARE(QStringList(rule.phrases).join(QLatin1Char('|')), phrases);
    QCOMPARE(QStringList(rule.coveredKeys).join(QLatin1Char('|')), covered);
}

void TestHartSemanticNaming::ruleTableIsConsistent()
{
    // Rows whose phrases the table above gives in full do not all contain their key's words.
    static const QSet<QString> combinedKeys = {
        QStringLiteral("dynamic_loop_current"), QStringLiteral("final_assembly"),
        QStringLiteral("dynamic_assignment"),
    };
    // Words too common to name anything alone; no rule may fire on one of them by itself.
    static const QStringList bareWords = {
        QStringLiteral("device"), QStringLiteral("number"), QStringLiteral("value"), QStringLiteral("data"),
        QStringLiteral("command"), QStringLiteral("cmd"), QStringLiteral("read"), QStringLiteral("write"),
        QStringLiteral("set"), QStringLiteral("get"), QStringLiteral("variable"), QStringLiteral("type"),
        QStringLiteral("info"), QStringLiteral("point"), QStringLiteral("the"), QStringLiteral("and"),
        QStringLiteral("of"), QStringLiteral("reset"), QStringLiteral("calibration"), QStringLiteral("counter"),
        QStringLiteral("something"),
    };
    static const QRegularExpression keyForm(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));

    const QList<SemanticRule>& rules = semanticRules();
    QCOMPARE(rules.size(), 108);
    QHash<QString, int> position;
    for (int i = 0; i < rules.size(); ++i) {
        QVERIFY2(!position.contains(rules.at(i).key), qPrintable(rules.at(i).key));
        position.insert(rules.at(i).key, i);
    }
    for (int i = 0; i < rules.size(); ++i) {
        const SemanticRule& rule = rules.at(i);
        const char* key = qPrintable(rule.key);
        QVERIFY2(keyForm.match(rule.key).hasMatch(), key);
        QVERIFY2(han.match(rule.text).hasMatch(), key);
        QVERIFY2(!rule.phrases.isEmpty(), key);
        for (const QString& phrase : rule.phrases)
            QVERIFY2(phrase == normalizedSemanticText(phrase), qPrintable(rule.key + QLatin1Char(' ') + phrase));
        for (const QString& coveredKey : rule.coveredKeys) {
            QVERIFY2(position.value(coveredKey, -1) > i, qPrintable(rule.key + QLatin1String(" covers ") + coveredKey));
        }
        if (!combinedKeys.contains(rule.key)) {
            const QString keyWords = QString(rule.key).replace(QLatin1Char('_'), QLatin1Char(' '));
            QVERIFY2(containsAnyTokenPhrase(keyWords, rule.phrases), key);
        }
        for (const QString& word : bareWords)
            QVERIFY2(!containsAnyTokenPhrase(word, rule.phrases), qPrintable(rule.key + QLatin1Char(' ') + word));
    }
}

void TestHartSemanticNaming::objectText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("combined concept silences its parts") << "PV_Damping" << "主变量阻尼";
    QTest::newRow("texts in table order") << "PVUpperRangeValue" << "主变量、量程上限";
    QTest::newRow("covered key is not a different combined key") << "PV Range Percent" << "主变量量程、量程百分比";
    QTest::newRow("same text once") << "Sensor Trim" << "传感器";
    QTest::newRow("table order, not word order") << "serial_number temperature sensor" << "传感器、温度、序列号";
    QTest::newRow("table order, another word order") << "temperature SerialNumber Sensor" << "传感器、温度、序列号";
    QTest::newRow("at most four texts") << "pressure flow level density volume" << "压力、流量、液位、密度";
    QTest::newRow("at most four texts, any order") << "volume density level flow pressure" << "压力、流量、液位、密度";
    QTest::newRow("self test") << "Self Test" << "自检";
    QTest::newRow("mode") << "Mode" << "模式";
    QTest::newRow("burst covers mode") << "Burst Mode" << "突发模式";
    QTest::newRow("purely Chinese") << QString::fromUtf8("主变量阻尼") << "";
    QTest::newRow("whole tokens only") << "tempo" << "";
    QTest::newRow("short form") << "temp sensor" << "传感器、温度";
    QTest::newRow("long phrase silences four rules") << "Dynamic Variables and Loop Current" << "动态变量与回路电流";
    QTest::newRow("fixed current covers current and mode") << "Exit fixed current mode" << "固定电流模式";
    QTest::newRow("synonym") << "valve stroke" << "阀门、行程";
    QTest::newRow("secondary variable words") << "secondary_variable_units" << "第二变量、单位";
    QTest::newRow("no rule knows device alone") << "RESET_DEVICE" << "";
    QTest::newRow("no rule knows number alone") << "number" << "";
    QTest::newRow("version covers revision") << "software_version_rev" << "软件版本";
    QTest::newRow("revision alone") << "hardware_rev" << "版本";
}

void TestHartSemanticNaming::objectText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(inferredObjectText(text), expected);
}

void TestHartSemanticNaming::joinedPartsReadAsTheJoinedText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a phrase across the join") << QStringList{"vendor pv", "range cmd"} << "主变量量程";
    QTest::newRow("five tokens over three texts") << QStringList{"Dynamic Variables", "and", "Loop Current"}
                                                  << "动态变量与回路电流";
    QTest::newRow("separators at the join") << QStringList{"PV_", ", Damping"} << "主变量阻尼";
    QTest::newRow("texts without tokens") << QStringList{"", "pv", " _ ", "damping"} << "主变量阻尼";
    QTest::newRow("camel case does not cross a join") << QStringList{"readPV", "Units"} << "主变量单位";
    QTest::newRow("a long token at the join") << QStringList{"pv " + QString(60, QLatin1Char('x')), "range"}
                                              << "主变量、量程";
    QTest::newRow("a phrase ends in a long text") << QStringList{"upper", "range value " + QString(60, QLatin1Char('y'))}
                                                 << "量程上限";
    QTest::newRow("nothing") << QStringList{"", "   "} << "";
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names.append(QStringLiteral("reserved_%1").arg(i));
    QTest::newRow("many names, a phrase at the end") << (names + QStringList{"sensor", "trim"}) << "传感器";
}

void TestHartSemanticNaming::joinedPartsReadAsTheJoinedText()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);

    SemanticTextPart folded;
    for (const QString& text : texts)
        folded = joinedSemanticTextParts(folded, semanticTextPart(text));
    const SemanticTextPart whole = semanticTextPart(texts.join(QLatin1Char(' ')));
    QCOMPARE(folded.isEmpty, whole.isEmpty);
    QCOMPARE(folded.hits.count(true), whole.hits.count(true));
    QCOMPARE(folded.head, whole.head);
    QCOMPARE(folded.tail, whole.tail);
    QCOMPARE(inferredObjectText(folded), expected);
    QCOMPARE(inferredObjectText(texts.join(QLatin1Char(' '))), expected);

    // The hits are those of the rules' phrase test on the normalised whole.
    const QString normalized = normalizedSemanticText(texts.join(QLatin1Char(' ')));
    const QList<SemanticRule>& rules = semanticRules();
    for (int i = 0; i < rules.size(); ++i)
        QCOMPARE(folded.hits.size() > i && folded.hits.testBit(i), containsAnyTokenPhrase(normalized, rules.at(i).phrases));
}

QTEST_APPLESS_MAIN(TestHartSemanticNaming)
#include "test_hart_semantic_naming.moc"
