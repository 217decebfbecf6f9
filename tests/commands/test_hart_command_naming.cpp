/*
 * Pins down how a Chinese display name is chosen for a HART command, and which source text is
 * reported with it. The rows fix an order of precedence: a DD name containing Chinese, the
 * standard command number, a Chinese label, a METHOD semantic with a name, and last a phrase of
 * verb plus object. inferredActionText joins verb and object, inferHartCommandName returns the
 * name and source as a pair, and inferHartCommandChineseName gives the name alone from fewer
 * inputs. Table rows describe fields as short "name|label|label" strings, which fieldsFrom turns
 * into records just before the call.
 */
#include "hart_command_internal.h"

#include <QtTest>

#include <climits>
#include <iterator>
#include <utility>

namespace {

// A field from "name|Chinese label|English label".
HartCommandField fieldFrom(const QString& text)
{
    // value() returns an empty string for a part that is absent, so a text with fewer bars gives
    // empty labels instead of an index error, and "||" gives a field with nothing set.
    const QStringList parts = text.split(QLatin1Char('|'));
    HartCommandField field;
    field.name = parts.value(0);
    field.label = parts.value(1);
    field.englishLabel = parts.value(2);
    return field;
}

QList<HartCommandField> fieldsFrom(const QStringList& texts)
{
    // The order of the texts is kept, because expected names list the labels in field order.
    QList<HartCommandField> fields;
    for (const QString& text : texts)
        fields.append(fieldFrom(text));
    return fields;
}

// Source text that goes with a name made by the word rules rather than by a label or a number.
const QString kSemantic = QStringLiteral("DD 语义推测");

} // namespace

// Qt Test finds its work through the meta-object: a function runs as a test only if it is a
// private slot here, and its table is matched purely by the _data suffix.
class TestHartCommandNaming : public QObject
{
    Q_OBJECT

private slots:
    void actionText_data();
    void actionText();
    void standardNumbers_data();
    void standardNumbers();
    void nonStandardNumbers_data();
    void nonStandardNumbers();
    void commandName_data();
    void commandName();
    void chineseNameShortcut_data();
    void chineseNameShortcut();
};

void TestHartCommandNaming::actionText_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("expected");

    // One verb with two expected texts: the phrase for a named object, and the phrase used when
    // there is nothing specific to name.
    struct Row
    {
        InferredAction action;
        const char* withObject;
        const char* withoutObject;
    };
    // Rows must stay in the numeric order of the enumerators, since the loop below compares each
    // one with a running counter.
    const Row rows[] = {
        {InferredAction::Read, "读取量程", "读取厂商参数"},       {InferredAction::Write, "写入量程", "写入厂商参数"},
        {InferredAction::Reset, "复位量程", "复位设备"},          {InferredAction::Clear, "清除量程", "清除厂商参数"},
        {InferredAction::Restore, "恢复量程", "恢复厂商参数"},    {InferredAction::Calibrate, "校准量程", "校准设备"},
        {InferredAction::Trim, "微调量程", "微调设备"},           {InferredAction::Adjust, "调整量程", "调整厂商参数"},
        {InferredAction::Enable, "启用量程", "启用功能"},         {InferredAction::Disable, "停用量程", "停用功能"},
        {InferredAction::Start, "启动量程", "启动厂商参数"},      {InferredAction::Stop, "停止量程", "停止厂商参数"},
        {InferredAction::Enter, "进入量程", "进入设备模式"},      {InferredAction::Exit, "退出量程", "退出设备模式"},
        {InferredAction::Test, "测试量程", "测试厂商参数"},       {InferredAction::Execute, "执行量程", "执行厂商参数"},
    };
    // Runs from 0 for Read to 15 for Execute. An enumerator inserted in the middle shifts the
    // later ones and fails the comparison.
    int expectedValue = 0;
    for (const Row& row : rows) {
        // The enumerators keep their numbering.
        QCOMPARE(int(row.action), expectedValue++);
        // addRow formats its tag like printf, so the number keeps the tags distinct across verbs.
        QTest::addRow("%d with object", int(row.action))
            << int(row.action) << QString::fromUtf8("量程") << QString::fromUtf8(row.withObject);
        QTest::addRow("%d empty object", int(row.action))
            << int(row.action) << QString() << QString::fromUtf8(row.withoutObject);
        // The generic object counts as no object at all: Reset gives 复位设备 here, not 复位厂商参数.
        QTest::addRow("%d vendor object", int(row.action))
            << int(row.action) << QString::fromUtf8("厂商参数") << QString::fromUtf8(row.withoutObject);
    }
    // Test with 自检 is the one pair that changes the verb: the result is 执行自检, where plain joining
    // would give 测试自检. Read with the same object is joined as usual.
    QTest::newRow("test over self test") << int(InferredAction::Test) << QString::fromUtf8("自检")
                                         << QString::fromUtf8("执行自检");
    QTest::newRow("self test only for Test") << int(InferredAction::Read) << QString::fromUtf8("自检")
                                             << QString::fromUtf8("读取自检");
    // Special objects are matched without trimming. A trailing space makes this an ordinary
    // object, so it is appended to the verb, space included.
    QTest::newRow("vendor object compared exactly") << int(InferredAction::Reset) << QString::fromUtf8("厂商参数 ")
                                                    << QString::fromUtf8("复位厂商参数 ");
    QTest::newRow("self test compared exactly") << int(InferredAction::Test) << QString::fromUtf8(" 自检")
                                                << QString::fromUtf8("测试 自检");
    // The object may itself contain %1, so it has to come through unexpanded.
    QTest::newRow("object with a placeholder") << int(InferredAction::Write) << QStringLiteral("%1 %2")
                                               << QString::fromUtf8("写入%1 %2");
}

void TestHartCommandNaming::actionText()
{
    QFETCH(int, action);
    QFETCH(QString, object);
    QFETCH(QString, expected);
    QCOMPARE(inferredActionText(InferredAction(action), object), expected);
}

void TestHartCommandNaming::standardNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");

    // The gaps in this list matter as much as its entries: numbers such as 4, 5, 10 and 39 are
    // expected to have no standard name and appear in nonStandardNumbers_data.
    const std::pair<int, const char*> rows[] = {
        {0, "读取唯一标识"},         {1, "读取主变量"},
        {2, "读取回路电流与量程百分比"}, {3, "读取动态变量与回路电流"},
        {6, "写入轮询地址"},         {7, "读取回路组态"},
        {8, "读取动态变量分类"},     {9, "读取设备变量与状态"},
        {11, "按标签读取唯一标识"},  {12, "读取设备消息"},
        {13, "读取标签、描述符与日期"}, {14, "读取主变量传感器信息"},
        {15, "读取设备输出信息"},    {16, "读取最终装配号"},
        {17, "写入消息"},            {18, "写入标签、描述符与日期"},
        {19, "写入最终装配号"},      {20, "读取长标签"},
        {21, "按长标签读取唯一标识"}, {22, "写入长标签"},
        {33, "读取设备变量"},        {34, "写入主变量阻尼"},
        {35, "写入主变量量程"},      {36, "设置主变量量程上限"},
        {37, "设置主变量量程下限"},  {38, "复位组态变化标志"},
        {40, "进入或退出固定电流模式"}, {41, "执行自检"},
        {42, "复位设备"},            {43, "设置主变量零点"},
        {44, "写入主变量单位"},      {45, "微调回路电流零点"},
        {46, "微调回路电流增益"},    {47, "写入主变量传递函数"},
        {48, "读取附加设备状态"},    {50, "读取动态变量分配"},
        {81, "读取设备变量校正规则"}, {82, "写入设备变量校正点"},
        {105, "读取 Burst 配置"},    {108, "写入 Burst 命令号"},
        {109, "控制 Burst 模式"},
    };
    // Guards the table against a row lost or added by accident; an intended change must update
    // this count too.
    QCOMPARE(int(std::size(rows)), 41);
    for (const auto& row : rows)
        QTest::addRow("CMD %d", row.first) << row.first << QString::fromUtf8(row.second);
}

void TestHartCommandNaming::standardNumbers()
{
    QFETCH(int, number);
    QFETCH(QString, name);

    // A standard number wins over an English DD name, the labels, the fields and a METHOD semantic.
    const MethodCommandSemantic semantic{QString::fromUtf8("执行自动设置"), QStringLiteral("DD METHOD auto_setup"),
                                         QString()};
    // The other arguments all suggest a different name. WRITE_PV_UNITS alone would give 写入主变量单位,
    // as the vendor units row of commandName_data shows, yet command 0 must still come out as
    // 读取唯一标识.
    const auto result = inferHartCommandName(number, QStringLiteral("WRITE_PV_UNITS"), QStringLiteral("write"),
                                             QString(), QString(), QString::fromUtf8("单位"),
                                             QStringLiteral("Units"), QString::fromUtf8("单位"),
                                             fieldsFrom({QStringLiteral("pv_unit|单位|")}), semantic);
    QCOMPARE(result.first, name);
    QCOMPARE(result.second, QString::fromUtf8("标准命令号"));
}

void TestHartCommandNaming::nonStandardNumbers_data()
{
    QTest::addColumn<int>("number");
    // Takes values just beside the standard ones, then the ends of the int range, where a table
    // lookup without a bounds check would go wrong.
    for (const int number : {-1, 4, 5, 10, 23, 32, 39, 49, 51, 80, 83, 104, 106, 107, 110, 128, 256, INT_MIN, INT_MAX})
        QTest::addRow("CMD %d", number) << number;
}

void TestHartCommandNaming::nonStandardNumbers()
{
    QFETCH(int, number);
    // No word of vendor_cmd is known to the rules, so the verb comes from the operation and the
    // object is the generic one.
    const auto result = inferHartCommandName(number, QStringLiteral("vendor_cmd"), QStringLiteral("read"), QString(),
                                             QString(), QString(), QString(), QString(), {}, MethodCommandSemantic());
    QCOMPARE(result.first, QString::fromUtf8("读取厂商参数"));
    QCOMPARE(result.second, kSemantic);
}

void TestHartCommandNaming::commandName_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("ddName");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("requestNames");
    QTest::addColumn<QString>("responseNames");
    QTest::addColumn<QString>("labelZh");
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("firstFieldLabel");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("semanticName");
    QTest::addColumn<QString>("semanticSource");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");

    // Converts the plain literals to QString and streams them in the order of the columns above. A
    // new column therefore needs a change here, in the column list and in the QFETCH lines of
    // commandName.
    const auto add = [](const char* tag, int number, const char* ddName, const char* operation,
                        const char* requestNames, const char* responseNames, const char* labelZh, const char* labelEn,
                        const char* firstFieldLabel, const QStringList& fields, const char* semanticName,
                        const char* semanticSource, const char* name, const char* source) {
        QTest::newRow(tag) << number << QString::fromUtf8(ddName) << QString::fromUtf8(operation)
                           << QString::fromUtf8(requestNames) << QString::fromUtf8(responseNames)
                           << QString::fromUtf8(labelZh) << QString::fromUtf8(labelEn)
                           << QString::fromUtf8(firstFieldLabel) << fields << QString::fromUtf8(semanticName)
                           << QString::fromUtf8(semanticSource) << QString::fromUtf8(name) << QString::fromUtf8(source);
    };
    const QStringList none;

    // 1. A Chinese DD name wins over everything.
    add("Chinese DD name beats a standard number", 1, "  读取主变量值 ", "read", "", "", "主变量", "PV", "", none,
        "执行自动设置", "DD METHOD x", "读取主变量值", "DD 原文");
    // A single Chinese character anywhere in the name is enough, and the whole name is then kept
    // as it stands.
    add("one Extension A character is Chinese", 128, "cmd\xE3\x90\x80", "read", "", "", "", "", "", none, "", "",
        "cmd\xE3\x90\x80", "DD 原文");
    // Kana does not make the name Chinese, so the choice falls through to the phrase: read plus
    // the generic object.
    add("kana is not Chinese", 128, "cmd\xE3\x82\xA2", "read", "", "", "", "", "", none, "", "", "读取厂商参数",
        "DD 语义推测");

    // 2. Standard numbers (all of them in standardNumbers).
    add("standard number", 48, "READ_ADDITIONAL_STATUS", "read", "", "", "", "", "", none, "", "",
        "读取附加设备状态", "标准命令号");

    // 3. and 4. The Chinese label, then the METHOD semantic.
    add("Chinese label beats a METHOD semantic", 130, "vendor_cmd", "action", "", "", " 阀位设定 ", "", "", none,
        "执行自动设置", "DD METHOD auto_setup", "阀位设定", "DD 标签");
    // The label is judged by its characters, not by the argument it arrives in: "Valve" has no
    // Chinese, so the METHOD semantic is next in line.
    add("label without Chinese is passed over", 130, "vendor_cmd", "action", "", "", "Valve", "", "", none,
        "执行自动设置", "DD METHOD auto_setup", "执行自动设置", "DD METHOD auto_setup");
    // The semantic wins although the DD name, the English label and the field label could each
    // supply an object for a phrase.
    add("METHOD semantic beats the verb phrase", 130, "WRITE_PV_UNITS", "write", "", "", "", "Units", "单位",
        {QStringLiteral("pv_unit|单位|")}, "执行自动设置", "DD METHOD auto_setup", "执行自动设置",
        "DD METHOD auto_setup");
    // A semantic is used only if it carries a name. With the source alone, WRITE and PV_UNITS
    // build the phrase and the reported source is that of the rules.
    add("semantic without a name says nothing", 130, "WRITE_PV_UNITS", "write", "", "", "", "", "", none, "",
        "DD METHOD x", "写入主变量单位", "DD 语义推测");

    // 5. Verb phrases.
    add("vendor units", 130, "WRITE_PV_UNITS", "write", "", "", "", "", "", none, "", "", "写入主变量单位",
        "DD 语义推测");
    // With no known word, the operation picks the verb: read gives 读取, write gives 写入 and anything
    // else here gives 执行.
    add("nothing known, read", 130, "vendor_cmd_130", "read", "", "", "", "", "", none, "", "", "读取厂商参数",
        "DD 语义推测");
    add("nothing known, other operation", 130, "vendor_cmd_130", "action", "", "", "", "", "", none, "", "",
        "执行厂商参数", "DD 语义推测");
    add("nothing known, write", 130, "vendor_cmd_130", "write", "", "", "", "", "", none, "", "", "写入厂商参数",
        "DD 语义推测");
    add("operation in any letter case", 130, "vendor_cmd_130", "READ", "", "", "", "", "", none, "", "",
        "读取厂商参数", "DD 语义推测");
    // RESET is the verb and no separate object results, which yields the device form of the reset
    // phrase.
    add("reset device", 130, "RESET_DEVICE", "action", "", "", "", "", "", none, "", "", "复位设备", "DD 语义推测");
    add("self test", 130, "SELF_TEST", "action", "", "", "", "", "", none, "", "", "执行自检", "DD 语义推测");
    add("enable burst", 130, "enable_burst", "action", "", "", "", "", "", none, "", "", "启用突发模式",
        "DD 语义推测");
    // Spaces separate words just as underscores do, and letter case does not matter.
    add("exit fixed current", 130, "Exit fixed current", "action", "", "", "", "", "", none, "", "",
        "退出固定电流模式", "DD 语义推测");
    // Both verbs occur in the name. Reset is tried before read, and COUNTER names no known object,
    // so the device form results.
    add("reset before read", 130, "READ_RESET_COUNTER", "read", "", "", "", "", "", none, "", "", "复位设备",
        "DD 语义推测");
    add("calibrate before write", 130, "WRITE_CALIBRATION_POINT", "write", "", "", "", "", "", none, "", "",
        "校准设备", "DD 语义推测");
    // Write is tried before disable, so the name is read as writing the object "write protect".
    add("write before disable", 130, "disable_write_protect", "action", "", "", "", "", "", none, "", "",
        "写入写保护", "DD 语义推测");
    add("get setpoint", 130, "GET_SETPOINT", "read", "", "", "", "", "", none, "", "", "读取设定值", "DD 语义推测");
    // SetPoint without a separator still gives the write verb and the set point object, while in
    // GET_SETPOINT the get makes it a read.
    add("set point is a write", 130, "SetPoint", "action", "", "", "", "", "", none, "", "", "写入设定值",
        "DD 语义推测");
    // Verbs must match whole words. "preset" does not trigger reset, so the operation "action"
    // supplies 执行; "resetting" in the next row behaves alike.
    add("preset is not reset", 130, "preset_pressure", "action", "", "", "", "", "", none, "", "", "执行压力",
        "DD 语义推测");
    add("resetting is not reset", 130, "resetting_flow", "action", "", "", "", "", "", none, "", "", "执行流量",
        "DD 语义推测");
    // As a whole word, "do" names an object and is not taken as a verb; the verb again comes from
    // the operation.
    add("do is a digital output", 130, "do_something", "action", "", "", "", "", "", none, "", "", "执行数字输出",
        "DD 语义推测");
    // Both words are present and start is tried first. "ramp" is no known object, so the generic
    // one follows.
    add("start list before stop list", 130, "start_stop_ramp", "action", "", "", "", "", "", none, "", "", "启动厂商参数",
        "DD 语义推测");
    add("end is a stop", 130, "end_totalizer", "action", "", "", "", "", "", none, "", "", "停止累积量",
        "DD 语义推测");
    // Objects appear in the order of the rules, not of the input: flow_total comes before temp_1,
    // yet 温度 leads. One identifier can also yield two objects, here 流量 and 累积量.
    add("field identifiers name the object", 130, "vendor_cmd_130", "read", "", "flow_total, temp_1", "", "", "",
        none, "", "", "读取温度、流量、累积量", "DD 语义推测");
    // pv_damping is recognised as one object, so the result is not split into primary variable and
    // damping.
    add("request identifiers name the object", 130, "vendor_cmd_130", "write", "pv_damping", "", "", "", "",
        none, "", "", "写入主变量阻尼", "DD 语义推测");

    // The object of a verb phrase: field labels, English label, Chinese first field label, rules.
    add("field labels", 130, "WRITE_DAMP", "write", "", "", "", "Damping", "阻尼",
        {QStringLiteral("pv_damping|阻尼|")}, "", "", "写入阻尼", "DD 字段标签");
    // With both labels empty the identifier becomes the label: the trailing data2 is dropped,
    // underscores turn into spaces and each word is capitalised.
    add("field label from the identifier", 130, "READ_X", "read", "", "", "", "", "",
        {QStringLiteral("upper_range_value_data2||")}, "", "", "读取Upper Range Value", "DD 字段标签");
    // Five of the eight fields are placeholders, found by a whole word in the identifier, digits
    // after it allowed and case ignored. The two fields labelled 流量 count once, leaving 流量 and 温度.
    add("placeholders skipped, labels once", 130, "READ_X", "read", "", "", "", "", "",
        {QStringLiteral("reserved_1|保留|"), QStringLiteral("dummy2|填充|"), QStringLiteral("spare|备用|"),
         QStringLiteral("PV_DUMMY2_X|填充|"), QStringLiteral("Padding|填充|"), QStringLiteral("flow_rate|流量|"),
         QStringLiteral("flow_rate_2|流量|"), QStringLiteral("temp|温度|")},
        "", "", "读取流量、温度", "DD 字段标签");
    // "spareparts" merely begins with a placeholder word, so its label is used; reserved_x is
    // skipped.
    add("placeholder words inside other words count", 130, "READ_X", "read", "", "", "", "", "",
        {QStringLiteral("spareparts|备件|"), QStringLiteral("reserved_x|保留|")}, "", "", "读取备件", "DD 字段标签");
    // Seven distinct labels go in; the seventh is dropped without any mark of omission.
    add("at most six labels", 130, "READ_X", "read", "", "", "", "", "",
        {QStringLiteral("a1|一|"), QStringLiteral("a2|二|"), QStringLiteral("a3|三|"), QStringLiteral("a4|四|"),
         QStringLiteral("a5|五|"), QStringLiteral("a6|六|"), QStringLiteral("a7|七|")},
        "", "", "读取一、二、三、四、五、六", "DD 字段标签");
    // Duplicates are found by exact text, so labels differing only in case both remain. The first
    // field shows its English label because the Chinese one is empty.
    add("labels compared case-sensitively", 130, "READ_X", "read", "", "", "", "", "",
        {QStringLiteral("flow||Flow"), QStringLiteral("flow_b||flow")}, "", "", "读取Flow、flow", "DD 字段标签");
    // Neither field can supply a label, one being a placeholder and the other wholly empty, so the
    // trimmed English command label names the object.
    add("English label when no field label", 130, "WRITE_X", "write", "", "", "", " Upper Range Value ", "",
        {QStringLiteral("reserved_1||"), QStringLiteral("||")}, "", "", "写入Upper Range Value", "DD 标签(en)");
    add("Chinese first field label", 130, "READ_X", "read", "", "", "", "", " 阻尼时间 ", none, "", "",
        "读取阻尼时间", "DD 变量标签");
    // The first field label counts only if it contains Chinese. "Damping" does not, so the rules
    // take the object from the request identifier pv_damping.
    add("first field label without Chinese is ignored", 130, "read_x", "read", "pv_damping", "", "", "",
        "Damping", none, "", "", "读取主变量阻尼", "DD 语义推测");
}

void TestHartCommandNaming::commandName()
{
    QFETCH(int, number);
    QFETCH(QString, ddName);
    QFETCH(QString, operation);
    QFETCH(QString, requestNames);
    QFETCH(QString, responseNames);
    QFETCH(QString, labelZh);
    QFETCH(QString, labelEn);
    QFETCH(QString, firstFieldLabel);
    QFETCH(QStringList, fields);
    QFETCH(QString, semanticName);
    QFETCH(QString, semanticSource);
    QFETCH(QString, name);
    QFETCH(QString, source);

    // Name and source may be empty separately, which the row with a source but no name relies on.
    const MethodCommandSemantic semantic{semanticName, semanticSource, QString()};
    const auto result = inferHartCommandName(number, ddName, operation, requestNames, responseNames, labelZh, labelEn,
                                             firstFieldLabel, fieldsFrom(fields), semantic);
    // Comparing the source as well as the name catches a right text that was reached by the wrong
    // rule.
    QCOMPARE(result.first, name);
    QCOMPARE(result.second, source);
}

void TestHartCommandNaming::chineseNameShortcut_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("ddName");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("requestNames");
    QTest::addColumn<QString>("responseNames");
    QTest::addColumn<QString>("name");

    // The table's stream operator turns plain literals into QString, but texts with Chinese are
    // converted from UTF-8 explicitly.
    QTest::newRow("Chinese DD name") << 1 << QString::fromUtf8(" 读数 ") << "read" << "" << "" << QString::fromUtf8("读数");
    QTest::newRow("standard number") << 44 << "x" << "write" << "" << "" << QString::fromUtf8("写入主变量单位");
    QTest::newRow("rules over the DD name") << 200 << "WRITE_PV_UNITS" << "write" << "" << ""
                                            << QString::fromUtf8("写入主变量单位");
    // Without a usable word in the DD name, the identifiers of both directions supply objects:
    // pv_damping from the request and loop_current from the response, joined by the list mark.
    QTest::newRow("rules over the field names") << 200 << "cmd200" << "read" << "pv_damping" << "loop_current"
                                                << QString::fromUtf8("读取主变量阻尼、回路电流");
    QTest::newRow("nothing known") << 200 << "cmd200" << "action" << "" << "" << QString::fromUtf8("执行厂商参数");
}

void TestHartCommandNaming::chineseNameShortcut()
{
    QFETCH(int, number);
    QFETCH(QString, ddName);
    QFETCH(QString, operation);
    QFETCH(QString, requestNames);
    QFETCH(QString, responseNames);
    QFETCH(QString, name);
    // This function takes no labels, fields or semantic, so only the Chinese DD name, the standard
    // number and the word rules can decide.
    QCOMPARE(inferHartCommandChineseName(number, ddName, operation, requestNames, responseNames), name);
}

// No application object is created, so nothing called from these slots may depend on one.
QTEST_APPLESS_MAIN(TestHartCommandNaming)
#include "test_hart_command_naming.moc"
