/*
 * Checks how a command gets its name, source and warning from the DD METHOD it belongs to. One
 * path reads the METHOD's own name and labels together with the command's position. The other
 * recognises valve curve points from the field names, provided the METHOD text names the curve,
 * and the resulting semantic then allows the field labels to be rewritten. The METHOD text can
 * also be collected piece by piece, and both ways of reading it must agree.
 */
#include "hart_command_internal.h"

#include <QtTest>

namespace {

// The expected texts are compared character by character, full-width punctuation included, so a
// change of wording in the inference code has to be repeated here.
const QString kAutoSetup = QString::fromUtf8("执行自动设置");
const QString kAutoSetupWarning =
    QString::fromUtf8("会驱动阀门完成自动整定，执行前应确保人员和工艺安全，并将仪表置于离线/停止服务模式。");
const QString kUserDataWarning = QString::fromUtf8("DD 警告：该操作会覆盖仪表内部的工厂设置数据。");
const QString kCorrectionWarning = QString::fromUtf8("DD 警告：会清除当前组态；完成后需要重新执行自动设置。");
const QString kRampWarning = QString::fromUtf8("停止当前正在执行的 Ramp/Soak（斜坡/保温）诊断流程。");
const QString kInputCalibrationWarning = QString::fromUtf8("校准时必须分别施加准确的 4 mA 或 20 mA 输入电流。");
const QString kManualAdjustWarning =
    QString::fromUtf8("会改变阀位零点/量程校正，执行前应确认阀门已处于对应的全关或全开位置。");
const QString kCurveWriteWarning =
    QString::fromUtf8("会改变阀门的用户自定义响应曲线；仅在特性形式选择 User defined 时生效。");
// Both names are required: the rows that leave out one of them expect no semantic.
const QString kCurveMethods = QStringLiteral("user_defined_method valve_characterization");

// Every field starts with the label keep, so a test can tell a rewritten label from an untouched
// one.
QList<HartCommandField> fieldsNamed(const QStringList& names)
{
    QList<HartCommandField> fields;
    for (const QString& name : names) {
        HartCommandField field;
        field.name = name;
        field.label = QStringLiteral("keep");
        fields.append(field);
    }
    return fields;
}

// The range is written with an en dash, as in 1–4, and passes through fromUtf8 because it is not
// plain ASCII. A hyphen would not match.
QString curveSource(const char* range)
{
    return QString::fromUtf8("DD METHOD user_defined_method / valve_characterization；点组 %1").arg(QString::fromUtf8(range));
}

} // namespace

// The rows are stored under the name of the test slot plus _data. Slots share no members, so each
// builds its own method, fields and semantic and can be run alone.
class TestHartMethodSemantics : public QObject
{
    Q_OBJECT

private slots:
    void methodSemantic_data();
    void methodSemantic();
    void curvePoints_data();
    void curvePoints();
    void curveLabels_data();
    void curveLabels();
    void curveLabelsNeedACurveSemantic_data();
    void curveLabelsNeedACurveSemantic();
    void curveTextsReadOneAtATime_data();
    void curveTextsReadOneAtATime();
};

void TestHartMethodSemantics::methodSemantic_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("labelEn");
    QTest::addColumn<QString>("labelZh");
    // The index counts from 0 and is the position of the command among the count commands of the
    // METHOD. Some rules need both to tell the steps apart.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedWarning");

    // A null QString compares equal to an empty one, so this value serves both as a missing label
    // and as the expectation that nothing is inferred.
    const QString none;
    // Fallback name for a METHOD that no rule matches: its title follows the word for execute.
    const QString execute = QString::fromUtf8("执行%1");

    QTest::newRow("AutoSetup") << "AutoSetup" << none << none << 0 << 1 << kAutoSetup << kAutoSetupWarning;
    QTest::newRow("auto_setup") << "auto_setup" << none << none << 2 << 3 << kAutoSetup << kAutoSetupWarning;
    QTest::newRow("AUTOSETUP") << "AUTOSETUP" << none << none << 0 << 1 << kAutoSetup << kAutoSetupWarning;
    // The name m_17 says nothing, so the match has to come from the English label.
    QTest::newRow("English label Auto Setup") << "m_17" << "Auto Setup" << none << 0 << 1 << kAutoSetup
                                              << kAutoSetupWarning;
    QTest::newRow("Chinese label does not hide a rule") << "auto_setup" << none << QString::fromUtf8("自动整定") << 0
                                                        << 1 << kAutoSetup << kAutoSetupWarning;

    QTest::newRow("save_user_data") << "save_user_data" << none << none << 0 << 1 << QString::fromUtf8("保存用户数据")
                                    << kUserDataWarning;
    // The words may stand in either order, and saved counts as save. Without any form of save, as
    // in user_data_load, the rule does not apply.
    QTest::newRow("user_data_saved") << "user_data_saved" << none << none << 0 << 1
                                     << QString::fromUtf8("保存用户数据") << kUserDataWarning;
    QTest::newRow("UserDataSave") << "UserDataSave" << none << none << 0 << 1 << QString::fromUtf8("保存用户数据")
                                  << kUserDataWarning;
    QTest::newRow("user data without save") << "user_data_load" << none << none << 0 << 1 << none << none;

    QTest::newRow("correct_reset") << "correct_reset" << none << none << 0 << 1
                                   << QString::fromUtf8("恢复出厂校正设置") << kCorrectionWarning;
    QTest::newRow("Reset_Correction") << "Reset_Correction" << none << none << 0 << 1
                                      << QString::fromUtf8("恢复出厂校正设置") << kCorrectionWarning;
    QTest::newRow("ramp_stop") << "ramp_stop" << none << none << 0 << 1 << QString::fromUtf8("停止斜坡/保温测试")
                               << kRampWarning;
    QTest::newRow("StopRamp") << "StopRamp" << none << none << 0 << 1 << QString::fromUtf8("停止斜坡/保温测试")
                              << kRampWarning;

    // With exactly two commands the index selects the current: 0 is the 4 mA step, 1 the 20 mA
    // step.
    QTest::newRow("input_sig_calib first") << "input_sig_calib" << none << none << 0 << 2
                                           << QString::fromUtf8("校准输入信号 4 mA") << kInputCalibrationWarning;
    QTest::newRow("input_sig_calib second") << "input_sig_calib" << none << none << 1 << 2
                                            << QString::fromUtf8("校准输入信号 20 mA") << kInputCalibrationWarning;
    QTest::newRow("input signal calibration label") << "m_3" << "Input Signal Calibration" << none << 0 << 2
                                                    << QString::fromUtf8("校准输入信号 4 mA")
                                                    << kInputCalibrationWarning;
    // With three commands the steps can't be assigned to 4 and 20 mA, so the rule stands back. The
    // next row shows that a label still gives the fallback name, but without the calibration
    // warning.
    QTest::newRow("input calibration with three commands") << "input_sig_calib" << none << none << 0 << 3 << none
                                                           << none;
    QTest::newRow("input calibration with three commands, labelled")
        << "input_sig_calib" << none << QString::fromUtf8("输入校准") << 0 << 3
        << execute.arg(QString::fromUtf8("输入校准")) << none;

    // The index selects the end of travel: 0 is the fully closed zero point, 1 the fully open span
    // point. This rule also needs exactly two commands.
    QTest::newRow("manual_adjust first") << "manual_adjust" << none << none << 0 << 2
                                         << QString::fromUtf8("设置阀位零点（全关）") << kManualAdjustWarning;
    QTest::newRow("manual_adjust second") << "manual_adjust" << none << none << 1 << 2
                                          << QString::fromUtf8("设置阀位量程点（全开）") << kManualAdjustWarning;
    QTest::newRow("ManualAdjustment") << "ManualAdjustment" << none << none << 1 << 2
                                      << QString::fromUtf8("设置阀位量程点（全开）") << kManualAdjustWarning;
    QTest::newRow("manual adjust with one command") << "manual_adjust" << none << none << 0 << 1 << none << none;
    // Index 1 of 2 would satisfy the manual adjustment rule as well. The automatic setup rule is
    // tried first, so moving the rules around would change the name and the warning.
    QTest::newRow("rules in order") << "auto_setup_manual_adjust" << none << none << 1 << 2 << kAutoSetup
                                    << kAutoSetupWarning;

    // Without labels the title would only repeat the identifier, so no name is given at all.
    QTest::newRow("no rule, title is the identifier") << "zero_trim" << none << none << 0 << 1 << none << none;
    QTest::newRow("no rule, Chinese label") << "zero_trim" << none << QString::fromUtf8("零点校准") << 0 << 1
                                            << execute.arg(QString::fromUtf8("零点校准")) << none;
    QTest::newRow("Chinese label before English") << "zero_trim" << "Zero Trim" << QString::fromUtf8("零点") << 0
                                                  << 1 << execute.arg(QString::fromUtf8("零点")) << none;
    QTest::newRow("English label trimmed") << "zero_trim" << " Zero Trim " << none << 0 << 1
                                           << execute.arg(QStringLiteral("Zero Trim")) << none;
    // The title is compared with the identifier regardless of letter case, and ZERO_TRIM therefore
    // adds nothing.
    QTest::newRow("title differs only in letter case") << "zero_trim" << "ZERO_TRIM" << none << 0 << 1 << none
                                                       << none;
    QTest::newRow("blank title") << "zero_trim" << "   " << none << 0 << 1 << none << none;
}

void TestHartMethodSemantics::methodSemantic()
{
    QFETCH(QString, name);
    QFETCH(QString, labelEn);
    QFETCH(QString, labelZh);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedWarning);

    DdMethod method;
    method.name = name;
    method.labelEn = labelEn;
    method.labelZh = labelZh;
    // The same two numbers serve every row, including those with a count of 1 or 3. The expected
    // results thus depend on the count passed in, not on the length of this list.
    method.commandNumbers = {128, 129};
    const MethodCommandSemantic semantic = inferMethodCommandSemantic(method, index, count);
    QCOMPARE(semantic.name, expectedName);
    QCOMPARE(semantic.warning, expectedWarning);
    // The source quotes the METHOD name as written even when a label made the match: the Auto
    // Setup row expects DD METHOD m_17. Without a name there must be no source either.
    QCOMPARE(semantic.source, expectedName.isEmpty() ? QString() : QStringLiteral("DD METHOD %1").arg(name));
}

void TestHartMethodSemantics::curvePoints_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("methodText");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("warning");

    const QString none;
    // The fields arrive out of order; the lowest and highest numbers, 1 and 4, form the range.
    QTest::newRow("four write points, sorted")
        << "write" << QStringList{"in3", "in1", "in4", "in2"} << kCurveMethods
        << QString::fromUtf8("写入自定义阀门特性曲线输入坐标 IN1–IN4") << curveSource("1–4") << kCurveWriteWarning;
    QTest::newRow("read points, no warning")
        << "read" << QStringList{"out1", "out2", "out3", "out4", "out5", "out6", "out7", "out8", "out9"}
        << kCurveMethods << QString::fromUtf8("读取自定义阀门特性曲线输出坐标 OUT1–OUT9") << curveSource("1–9") << none;
    // The operation is matched in any letter case, and the digits are read as a number, so 03
    // becomes 3 in the name and in the source.
    QTest::newRow("one point") << "WRITE" << QStringList{"curve_in03"} << kCurveMethods
                               << QString::fromUtf8("写入自定义阀门特性曲线输入坐标 IN3") << curveSource("3")
                               << kCurveWriteWarning;
    // Two fields with the same number show a difference: the name still prints a range, IN3–IN3,
    // while the source prints the single point 3.
    QTest::newRow("equal points") << "read" << QStringList{"in3", "in3"} << kCurveMethods
                                  << QString::fromUtf8("读取自定义阀门特性曲线输入坐标 IN3–IN3") << curveSource("3")
                                  << none;
    // The number does not fit an int and counts as 0, so the range starts at IN0. The gap between
    // 0 and 5 is not reported.
    QTest::newRow("point number too large for an int")
        << "read" << QStringList{"in5", "IN99999999999"} << kCurveMethods
        << QString::fromUtf8("读取自定义阀门特性曲线输入坐标 IN0–IN5") << curveSource("0–5") << none;
    // Only the first point in an identifier counts, so in1_out2 is an input point and the kinds do
    // not mix. The operation action is named as a read and carries no warning.
    QTest::newRow("first match of an identifier counts")
        << "action" << QStringList{"in1_out2", "x_IN2_y"} << kCurveMethods
        << QString::fromUtf8("读取自定义阀门特性曲线输入坐标 IN1–IN2") << curveSource("1–2") << none;
    QTest::newRow("METHOD texts in other forms")
        << "read" << QStringList{"out2"} << "UserDefinedMethod menu ValveCharacterization"
        << QString::fromUtf8("读取自定义阀门特性曲线输出坐标 OUT2") << curveSource("2") << none;

    // One name can describe inputs or outputs, not both, so mixed kinds give no semantic. A single
    // field that is no point has the same effect.
    QTest::newRow("mixed kinds") << "write" << QStringList{"in1", "out2"} << kCurveMethods << none << none << none;
    QTest::newRow("a field that is no point") << "write" << QStringList{"in1", "point_a"} << kCurveMethods << none
                                              << none << none;
    // The point must not follow directly on a letter, otherwise ordinary words ending in in would
    // be taken for curve inputs.
    QTest::newRow("point inside a word") << "write" << QStringList{"xin1"} << kCurveMethods << none << none << none;
    QTest::newRow("letters after the digits") << "write" << QStringList{"in1x"} << kCurveMethods << none << none
                                              << none;
    QTest::newRow("no fields") << "write" << QStringList{} << kCurveMethods << none << none << none;
    QTest::newRow("no user-defined METHOD") << "write" << QStringList{"in1"} << "valve_characterization" << none
                                            << none << none;
    QTest::newRow("no valve characterization") << "write" << QStringList{"in1"} << "user_defined_method" << none
                                               << none << none;
    QTest::newRow("no METHOD text") << "write" << QStringList{"in1"} << "" << none << none << none;
}

void TestHartMethodSemantics::curvePoints()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, fields);
    QFETCH(QString, methodText);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, warning);

    // An empty expected name goes with an empty source and warning, so a rejected set of fields
    // must leave no part of the semantic behind.
    const MethodCommandSemantic semantic = inferCurvePointSemantic(operation, fieldsNamed(fields), methodText);
    QCOMPARE(semantic.name, name);
    QCOMPARE(semantic.source, source);
    QCOMPARE(semantic.warning, warning);
}

void TestHartMethodSemantics::curveLabels_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("label");

    // The label keeps the digits as written, IN03, unlike the name of the semantic, which would
    // say IN3.
    QTest::newRow("digits as written") << "curve_in03" << QString::fromUtf8("曲线输入坐标 IN03");
    QTest::newRow("output point") << "CURVE_OUT12" << QString::fromUtf8("曲线输出坐标 OUT12");
    QTest::newRow("word upper-cased") << "Out7" << QString::fromUtf8("曲线输出坐标 OUT7");
    QTest::newRow("mixed-case in") << "iN2_x" << QString::fromUtf8("曲线输入坐标 IN2");
    QTest::newRow("no point keeps its label") << "point_a" << "keep";
    // An underscore between word and digits breaks the point, and the field keeps its label.
    QTest::newRow("digits must follow the word") << "OUT_12" << "keep";
}

void TestHartMethodSemantics::curveLabels()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, label);

    const MethodCommandSemantic semantic =
        inferCurvePointSemantic(QStringLiteral("write"), fieldsNamed({QStringLiteral("in1")}), kCurveMethods);
    // Without a valid semantic no label would change, and the rows expecting keep would pass for
    // the wrong reason.
    QVERIFY(!semantic.name.isEmpty());
    QList<HartCommandField> fields = fieldsNamed({fieldName});
    applyCurvePointLabels(&fields, semantic);
    QCOMPARE(fields.first().label, label);
    // A null list must be accepted; the check is simply that the call returns.
    applyCurvePointLabels(nullptr, semantic);
}

void TestHartMethodSemantics::curveLabelsNeedACurveSemantic_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");

    QTest::newRow("METHOD semantic") << QString::fromUtf8("设置阀位零点（全关）") << "DD METHOD manual_adjust";
    // The source alone is not enough: it names the curve here, but an empty name still blocks the
    // labels.
    QTest::newRow("empty name") << "" << curveSource("1");
    // The source is matched with its letter case, unlike the field names and the METHOD texts.
    QTest::newRow("source in another letter case") << QString::fromUtf8("写入曲线") << "DD METHOD USER_DEFINED_METHOD";
    QTest::newRow("empty semantic") << "" << "";
}

void TestHartMethodSemantics::curveLabelsNeedACurveSemantic()
{
    QFETCH(QString, name);
    QFETCH(QString, source);

    QList<HartCommandField> fields = fieldsNamed({QStringLiteral("in1"), QStringLiteral("out2")});
    // The braces fill the members in the order name, source, warning, so reordering the struct
    // would swap the texts without a compile error.
    applyCurvePointLabels(&fields, MethodCommandSemantic{name, source, QString()});
    QCOMPARE(fields.at(0).label, QStringLiteral("keep"));
    QCOMPARE(fields.at(1).label, QStringLiteral("keep"));
}

void TestHartMethodSemantics::curveTextsReadOneAtATime_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("names");

    QTest::newRow("one text") << QStringList{kCurveMethods} << true;
    // Both phrases are split over two texts: user and defined meet at the first join, valve and
    // characterization at the second. Checking each text alone would find neither.
    QTest::newRow("a phrase across a join") << QStringList{"setup user", "defined valve", "characterization"} << true;
    // The phrases are found as plain substrings, so superuser followed by definedx still contains
    // user defined.
    QTest::newRow("plain substrings across a join") << QStringList{"superuser", "definedx valve characterizations"}
                                                    << true;
    // A lone underscore and an empty text yield no tokens. They must not add a second separator,
    // or valve and characterization would no longer be neighbours.
    QTest::newRow("texts without tokens add nothing") << QStringList{"valve", "_", "", "characterization user defined"}
                                                      << true;
    QTest::newRow("short texts between") << QStringList{"a", "user", "defined", "b", "valve", "characterization"}
                                         << true;
    // A join always puts a separator between texts, so use and r defined do not merge into user
    // defined.
    QTest::newRow("a word cut by the join") << QStringList{"use", "r defined valve characterization"} << false;
    QTest::newRow("one phrase only") << QStringList{"user defined", "valve"} << false;
    // The phrase parts lie next to the joins, with 200 other characters before or behind them. The
    // length of a text must not hide a match at its edge.
    QTest::newRow("long texts") << QStringList{QString(200, QLatin1Char('u')) + " user",
                                               "defined " + QString(200, QLatin1Char('v')),
                                               "valve characterization"}
                                << true;
}

void TestHartMethodSemantics::curveTextsReadOneAtATime()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, names);

    CurvePointMethodTexts joined;
    // The order of the texts matters, since a phrase may begin in one and end in the next.
    for (const QString& text : texts)
        joined.append(curvePointMethodText(text));
    QCOMPARE(joined.namesCurvePoints(), names);
    const QList<HartCommandField> fields = fieldsNamed({QStringLiteral("in1")});
    // The same texts joined by blanks must lead to the same answer. The field in1 is a valid
    // point, so only the METHOD text decides whether a name appears.
    QCOMPARE(!inferCurvePointSemantic(QStringLiteral("read"), fields, texts.join(QLatin1Char(' '))).name.isEmpty(), names);
}

// This main creates no application object, so the code under test must not need an event loop or
// other application state.
QTEST_APPLESS_MAIN(TestHartMethodSemantics)
#include "test_hart_method_semantics.moc"
