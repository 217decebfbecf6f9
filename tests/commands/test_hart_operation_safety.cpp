/*
 * Exercises the planner that sorts HART commands into risk levels, the merging of several plans
 * into one verdict, the risk wording, the recognition of burst telemetry and the rule for filling
 * the value cache. Small builders make command definitions, fields and encoded frames; the _data
 * slots turn them into rows, and the slot of the same name fetches one row and compares. Tables
 * hold the risk as an int from 0 (read-only) to 4 (unknown). Plans made by planHartExecution also
 * feed the combine and cache tables, so a change in planning shows up there too. Texts are
 * compared whole, so rewording a message means changing it here as well.
 */
#include "hart_frame.h"
#include "hart_operation_safety.h"
#include "hart_sim_frame_codec.h"

#include <QtTest>

#include <climits>

// Lets QTest keep plans, and lists of them, in table columns. The macro specialises a Qt template,
// so it has to stay at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(HartExecutionSafetyPlan)

namespace {

const QString kReadOnly = QString::fromUtf8("命令只读取设备状态，不修改设备。");
const QString kWrite = QString::fromUtf8("写入成功 ACK 后必须执行独立回读；ACK 本身不等于验证成功。");
const QString kProcess = QString::fromUtf8("命令会改变地址、回路输出、状态或通信行为，需要明确确认。");
const QString kCalibration = QString::fromUtf8("命令会改变校准/调整数据，需要高风险确认；ACK 不能证明校准正确。");
const QString kUnprovable = QString::fromUtf8("无法从协议或同修订 DD 结构证明操作效果，按最高风险处理。");
const QString kDdReadBack =
    QString::fromUtf8("同修订 DD 只能验证字段回读，不能排除过程、校准或不可逆副作用，按最高风险处理。");

// With the revision left empty the command belongs to no DD revision, so it can't be matched with
// a DD read command. It is marked sendable because a read command that isn't sendable is not
// accepted as a read-back.
HartCommandDefinition command(int number, const QString& access, const QString& revision = QString())
{
    HartCommandDefinition definition;
    definition.commandNumber = number;
    definition.access = access;
    definition.ddRevision = revision;
    definition.sendable = true;
    return definition;
}

// Variable ID, name, type and size must all agree before a written field is paired with a read
// one, so both sides of a DD pair are built through this helper.
HartCommandField field(quint32 variableId, const QString& name)
{
    HartCommandField f;
    f.variableId = variableId;
    f.name = name;
    f.type = QStringLiteral("FLOAT");
    f.byteSize = 4;
    return f;
}

// A DD write of one float field and a same-revision read command that returns it.
HartCommandDefinition ddWrite(int number)
{
    // The written values stand in requestFields, while the matching read lists them in
    // responseFields. The revision is spelled "01/03" here and "1/3" in ddRead; the two must count
    // as the same revision for a read-back to be found.
    HartCommandDefinition write = command(number, QStringLiteral("write"), QStringLiteral("01/03"));
    write.requestFields = {field(0x4001, QStringLiteral("damping"))};
    return write;
}

HartCommandDefinition ddRead(int number)
{
    HartCommandDefinition read = command(number, QStringLiteral("read"), QStringLiteral("1/3"));
    read.responseFields = {field(0x4001, QStringLiteral("damping"))};
    return read;
}

// No read commands are offered, so a read-back can come only from the standard table. For numbers
// in that table the word "Write" has no effect: planOf(1) is still a read-only plan.
HartExecutionSafetyPlan planOf(int number)
{
    return planHartExecution(command(number, QStringLiteral("Write")), {});
}

// A frame as the production parser reads it from the wire.
HartFrame parsedFrame(const QByteArray& bytes)
{
    // Anything but exactly one parsed frame yields a default frame with empty rawBytes, which
    // burst() uses to tell a failed parse from a frame that was judged.
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(bytes);
    return frames.size() == 1 ? frames.first() : HartFrame();
}

QByteArray burstFrame(quint8 command, const QByteArray& data)
{
    // The delimiter 0x81 marks a burst frame with a five-byte address. The ACK and request rows
    // call the encoder directly because they need another delimiter.
    return hartSimEncodeFrame(0x81, QByteArray::fromHex("A606123456"), command, data);
}

} // namespace

class TestHartOperationSafety : public QObject
{
    Q_OBJECT

private slots:
    void defaultPlan();
    void plan_data();
    void plan();
    void ddWriteWithStructuredReadBack();
    void combine_data();
    void combine();
    void riskText_data();
    void riskText();
    void burst_data();
    void burst();
    void valueCache_data();
    void valueCache();
};

void TestHartOperationSafety::defaultPlan()
{
    // A plan nobody has filled in must be the strictest one: unknown risk, confirmation needed,
    // nothing provable. The command is -1 and not 0, because 0 is a valid HART command number.
    const HartExecutionSafetyPlan plan;
    QCOMPARE(plan.risk, HartOperationRisk::Unknown);
    QVERIFY(plan.requiresConfirmation);
    QVERIFY(plan.highRisk);
    QVERIFY(!plan.effectProvable);
    QVERIFY(!plan.readBackVerification);
    QCOMPARE(plan.readBackKind, 0);
    QCOMPARE(plan.readBackCommand, -1);
    QVERIFY(plan.ddRevision.isEmpty());
    QVERIFY(plan.readBackDescription.isEmpty());
    QVERIFY(plan.explanation.isEmpty());
}

void TestHartOperationSafety::plan_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("access");
    QTest::addColumn<int>("risk");
    QTest::addColumn<bool>("provable");
    QTest::addColumn<int>("readBackKind");
    QTest::addColumn<int>("readBackCommand");
    QTest::addColumn<QString>("explanation");

    // The standard table decides whatever the access word says.
    for (int n : {0, 1, 2, 3, 7, 8, 9, 11, 12, 13, 14, 15, 16, 20, 21, 33, 48, 50, 81, 105})
        QTest::addRow("CMD %d read-only", n) << n << "write" << 0 << true << 0 << -1 << kReadOnly;
    // Each pair is a write and the command that reads it back: 17 expects 12, while 34, 35, 44 and
    // 47 all share 15.
    const QList<QPair<int, int>> writes = {{17, 12}, {18, 13}, {19, 16}, {22, 20},
                                           {34, 15}, {35, 15}, {44, 15}, {47, 15}};
    // The access word says "read", yet risk 1 is expected; a planner that looked at the word first
    // would class these writes as harmless.
    for (const auto& write : writes)
        QTest::addRow("CMD %d read back by %d", write.first, write.second)
            << write.first << "read" << 1 << true << 1 << write.second << kWrite;
    // Process commands are not provable and have no read-back, so the last columns fall back to 0
    // and -1.
    for (int n : {6, 38, 40, 108, 109})
        QTest::addRow("CMD %d process", n) << n << "read" << 2 << false << 0 << -1 << kProcess;
    for (int n : {43, 45, 46, 82})
        QTest::addRow("CMD %d calibration", n) << n << "read" << 3 << false << 0 << -1 << kCalibration;

    // Numbers outside the table go by the access word.
    for (int n : {-1, 4, 5, 10, 23, 32, 36, 37, 39, 41, 42, 49, 51, 80, 83, 104, 106, 107, 110, 130, 65535}) {
        // Two rows per number: "READ" shows that letter case is ignored, "Action" that any other
        // word ends at risk 4. The list includes neighbours of table entries, such as 4 and 32,
        // and the extremes -1 and 65535.
        QTest::addRow("CMD %d read", n) << n << "READ" << 0 << true << 0 << -1 << kReadOnly;
        QTest::addRow("CMD %d action", n) << n << "Action" << 4 << false << 0 << -1 << kUnprovable;
    }
    // The whole word must match; a prefix test for "read" would let this one through as read-only.
    QTest::newRow("read-write is no read") << -1 << "read-write" << 4 << false << 0 << -1 << kUnprovable;
    QTest::newRow("access is not trimmed") << 130 << " read" << 4 << false << 0 << -1 << kUnprovable;
    QTest::newRow("empty access") << 130 << "" << 4 << false << 0 << -1 << kUnprovable;
    // A plain write outside the table stays at risk 4 here because plan() gives it no request
    // fields to pair.
    QTest::newRow("write without read-back") << 130 << "Write" << 4 << false << 0 << -1 << kUnprovable;
    // A dotted capital I must not pass for an ASCII i through Unicode case folding.
    QTest::newRow("no Unicode case folding") << 130 << QString::fromUtf8("wr\xC4\xB0te") << 4 << false << 0 << -1
                                             << kUnprovable;
}

void TestHartOperationSafety::plan()
{
    QFETCH(int, number);
    QFETCH(QString, access);
    QFETCH(int, risk);
    QFETCH(bool, provable);
    QFETCH(int, readBackKind);
    QFETCH(int, readBackCommand);
    QFETCH(QString, explanation);

    // A same-revision read command is on offer: only DD writes outside the table may use it,
    // and this definition has no request fields, so none does.
    HartCommandDefinition definition = command(number, access, QStringLiteral("01/03"));
    const HartExecutionSafetyPlan plan = planHartExecution(definition, {ddRead(3)});

    QCOMPARE(int(plan.risk), risk);
    // Both flags follow from the risk: level 1 needs confirmation but is not high risk, while
    // levels 2 to 4 are both.
    QCOMPARE(plan.requiresConfirmation, risk != 0);
    QCOMPARE(plan.highRisk, risk >= 2);
    QCOMPARE(plan.effectProvable, provable);
    QCOMPARE(plan.readBackVerification, readBackKind != 0);
    QCOMPARE(plan.readBackKind, readBackKind);
    QCOMPARE(plan.readBackCommand, readBackCommand);
    QCOMPARE(plan.explanation, explanation);
    if (readBackKind == 1) {
        // The DD revision rides along so that the read-back can come from the same revision.
        QCOMPARE(plan.ddRevision, QStringLiteral("01/03"));
        QCOMPARE(plan.readBackDescription, QString::fromUtf8("使用标准 HART CMD %1 独立回读").arg(readBackCommand));
    } else {
        // The definition does carry revision "01/03", so an empty value here shows that the plan
        // copies it only together with a read-back.
        QVERIFY(plan.ddRevision.isEmpty());
        QVERIFY(plan.readBackDescription.isEmpty());
    }
}

void TestHartOperationSafety::ddWriteWithStructuredReadBack()
{
    const HartCommandDefinition write = ddWrite(130);
    // Both candidates return the same field and rank equally, so the lower number 131 wins
    // although it is listed second.
    const HartExecutionSafetyPlan plan = planHartExecution(write, {ddRead(140), ddRead(131)});
    // The read-back doesn't lower the risk: it proves the field value, not the absence of side
    // effects, so the plan stays unknown, high risk and not provable.
    QCOMPARE(plan.risk, HartOperationRisk::Unknown);
    QVERIFY(plan.requiresConfirmation);
    QVERIFY(plan.highRisk);
    QVERIFY(!plan.effectProvable);
    QVERIFY(plan.readBackVerification);
    QCOMPARE(plan.readBackKind, 2);
    QCOMPARE(plan.readBackCommand, 131);
    // The spelling is that of the write; the read command says "1/3".
    QCOMPARE(plan.ddRevision, QStringLiteral("01/03"));
    QCOMPARE(plan.readBackDescription, QString::fromUtf8("DD 同修订、同 variable ID 字段可由 CMD 131 独立回读"));
    QCOMPARE(plan.explanation, kDdReadBack);

    // Without a read command of the same revision the write cannot be proven.
    HartCommandDefinition otherRevision = ddRead(131);
    otherRevision.ddRevision = QStringLiteral("01/04");
    const HartExecutionSafetyPlan unproven = planHartExecution(write, {otherRevision});
    QCOMPARE(unproven.risk, HartOperationRisk::Unknown);
    QVERIFY(!unproven.readBackVerification);
    QCOMPARE(unproven.readBackKind, 0);
    QCOMPARE(unproven.readBackCommand, -1);
    QVERIFY(unproven.ddRevision.isEmpty());
    QCOMPARE(unproven.explanation, kUnprovable);

    // A DD command with a standard number is planned as the standard command.
    HartCommandDefinition standard = ddWrite(17);
    // Number 17 is in the standard table, so the offered CMD 131 is ignored and the table's CMD 12
    // is planned with kind 1.
    const HartExecutionSafetyPlan standardPlan = planHartExecution(standard, {ddRead(131)});
    QCOMPARE(standardPlan.risk, HartOperationRisk::ConfigurationWrite);
    QCOMPARE(standardPlan.readBackKind, 1);
    QCOMPARE(standardPlan.readBackCommand, 12);
    QCOMPARE(standardPlan.ddRevision, QStringLiteral("01/03"));
}

void TestHartOperationSafety::combine_data()
{
    QTest::addColumn<QList<HartExecutionSafetyPlan>>("plans");
    QTest::addColumn<int>("risk");
    QTest::addColumn<bool>("confirmation");
    QTest::addColumn<bool>("highRisk");
    QTest::addColumn<bool>("provable");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<int>("readBackKind");
    QTest::addColumn<int>("readBackCommand");
    QTest::addColumn<QString>("readBackDescription");
    QTest::addColumn<QString>("explanation");

    // %1 is the number of plans that are not read-only, %2 the wording of the highest risk among
    // them.
    const QString sequence = QString::fromUtf8("操作序列包含 %1 条非只读命令；整体按最高风险“%2”处理。");
    HartExecutionSafetyPlan ddWritePlan = planHartExecution(ddWrite(130), {ddRead(3)});
    // Guards the fixture: the rows that use this plan expect a read-back, which exists only if CMD
    // 3 was matched.
    QCOMPARE(ddWritePlan.readBackCommand, 3);

    // An empty sequence gets risk 4, not 0, so having nothing to judge never passes as harmless.
    QTest::newRow("empty") << QList<HartExecutionSafetyPlan>() << 4 << true << true << false << false << 0 << -1
                           << "" << QString::fromUtf8("操作序列为空，无法证明其安全性。");
    QTest::newRow("one read") << QList<HartExecutionSafetyPlan>{planOf(1)} << 0 << false << false << true << false
                              << 0 << -1 << "" << QString::fromUtf8("操作序列只包含读取命令。");
    QTest::newRow("three reads") << QList<HartExecutionSafetyPlan>{planOf(1), planOf(3), planOf(48)} << 0 << false
                                 << false << true << false << 0 << -1 << ""
                                 << QString::fromUtf8("操作序列只包含读取命令。");
    // A single plan keeps its kind, command and description, since they still apply to the whole
    // sequence.
    QTest::newRow("one write keeps its read-back")
        << QList<HartExecutionSafetyPlan>{planOf(17)} << 1 << true << false << true << true << 1 << 12
        << QString::fromUtf8("使用标准 HART CMD 12 独立回读") << sequence.arg(1).arg(QString::fromUtf8("组态写入"));
    // With two plans the flag stays true, but kind and command are reset to 0 and -1, as no single
    // command stands for the sequence. The text counts 1 because the read is left out.
    QTest::newRow("read then DD write")
        << QList<HartExecutionSafetyPlan>{planOf(1), ddWritePlan} << 4 << true << true << false << true << 0 << -1
        << "" << sequence.arg(1).arg(QString::fromUtf8("未知或不可逆操作"));
    QTest::newRow("write first loses its read-back in a sequence")
        << QList<HartExecutionSafetyPlan>{planOf(34), planOf(1)} << 1 << true << false << true << true << 0 << -1
        << "" << sequence.arg(1).arg(QString::fromUtf8("组态写入"));
    // Of the risks 2, 3 and 0 the highest, 3, is reported, and the count is 2.
    QTest::newRow("process and calibration")
        << QList<HartExecutionSafetyPlan>{planOf(6), planOf(82), planOf(2)} << 3 << true << true << false << false
        << 0 << -1 << "" << sequence.arg(2).arg(QString::fromUtf8("校准/调整"));
    // The two flags combine differently: one unprovable plan makes the whole unprovable, while one
    // plan with a read-back is enough to set the read-back flag.
    QTest::newRow("highest risk first")
        << QList<HartExecutionSafetyPlan>{planOf(82), planOf(17)} << 3 << true << true << false << true << 0 << -1
        << "" << sequence.arg(2).arg(QString::fromUtf8("校准/调整"));
    // A default plan counts as not read-only and lifts the whole sequence to risk 4.
    QTest::newRow("a not yet planned command")
        << QList<HartExecutionSafetyPlan>{planOf(1), HartExecutionSafetyPlan()} << 4 << true << true << false << false
        << 0 << -1 << "" << sequence.arg(1).arg(QString::fromUtf8("未知或不可逆操作"));
}

void TestHartOperationSafety::combine()
{
    QFETCH(QList<HartExecutionSafetyPlan>, plans);
    QFETCH(int, risk);
    QFETCH(bool, confirmation);
    QFETCH(bool, highRisk);
    QFETCH(bool, provable);
    QFETCH(bool, readBack);
    QFETCH(int, readBackKind);
    QFETCH(int, readBackCommand);
    QFETCH(QString, readBackDescription);
    QFETCH(QString, explanation);

    const HartExecutionSafetyPlan combined = combineHartExecutionSafetyPlans(plans);
    QCOMPARE(int(combined.risk), risk);
    QCOMPARE(combined.requiresConfirmation, confirmation);
    QCOMPARE(combined.highRisk, highRisk);
    QCOMPARE(combined.effectProvable, provable);
    QCOMPARE(combined.readBackVerification, readBack);
    QCOMPARE(combined.readBackKind, readBackKind);
    QCOMPARE(combined.readBackCommand, readBackCommand);
    QCOMPARE(combined.readBackDescription, readBackDescription);
    QCOMPARE(combined.explanation, explanation);
    if (readBackKind == 0)
        QVERIFY(combined.ddRevision.isEmpty());
}

void TestHartOperationSafety::riskText_data()
{
    QTest::addColumn<int>("risk");
    QTest::addColumn<QString>("text");

    QTest::newRow("0") << 0 << QString::fromUtf8("只读");
    QTest::newRow("1") << 1 << QString::fromUtf8("组态写入");
    QTest::newRow("2") << 2 << QString::fromUtf8("影响过程/通信");
    QTest::newRow("3") << 3 << QString::fromUtf8("校准/调整");
    QTest::newRow("4") << 4 << QString::fromUtf8("未知或不可逆操作");
    // Numbers outside the five levels must get the wording of the highest risk, not an empty or
    // milder text.
    QTest::newRow("7") << 7 << QString::fromUtf8("未知或不可逆操作");
    QTest::newRow("-1") << -1 << QString::fromUtf8("未知或不可逆操作");
    QTest::newRow("INT_MIN") << INT_MIN << QString::fromUtf8("未知或不可逆操作");
}

void TestHartOperationSafety::riskText()
{
    QFETCH(int, risk);
    QFETCH(QString, text);
    QCOMPARE(hartOperationRiskText(static_cast<HartOperationRisk>(risk)), text);
}

void TestHartOperationSafety::burst_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("telemetry");

    // Two leading bytes, one more byte, then 41C80000, the IEEE 754 float 25.0.
    const QByteArray values = QByteArray::fromHex("0000" "20" "41C80000");
    QTest::newRow("burst CMD 1") << burstFrame(1, values) << true;
    QTest::newRow("burst CMD 2") << burstFrame(2, values) << true;
    QTest::newRow("burst CMD 3") << burstFrame(3, values) << true;
    QTest::newRow("burst CMD 33") << burstFrame(33, values) << true;
    QTest::newRow("burst CMD 9") << burstFrame(9, values) << false;
    // The boundary case: two data bytes are enough for telemetry, one is not.
    QTest::newRow("burst of two data bytes") << burstFrame(1, QByteArray::fromHex("0000")) << true;
    QTest::newRow("burst of one data byte") << burstFrame(1, QByteArray::fromHex("00")) << false;
    QTest::newRow("burst without data") << burstFrame(1, QByteArray()) << false;
    QByteArray badCheck = burstFrame(1, values);
    // XOR with a nonzero value always changes the byte, so the check is certain to fail while the
    // frame keeps its length.
    badCheck[badCheck.size() - 1] = char(badCheck.at(badCheck.size() - 1) ^ 0x5A);
    QTest::newRow("burst with a bad check byte") << badCheck << false;
    // Command and data equal those of the first burst row; only the delimiter differs, so the
    // frame type alone must rule this out.
    QTest::newRow("ACK of CMD 1")
        << hartSimEncodeFrame(0x86, QByteArray::fromHex("A606123456"), 1, values) << false;
    QTest::newRow("request of CMD 1")
        << hartSimEncodeFrame(0x82, QByteArray::fromHex("A606123456"), 1, QByteArray()) << false;
    // An extended burst command is judged by the number it carries.
    QTest::newRow("burst through CMD 31 carrying 33") << burstFrame(31, QByteArray::fromHex("0000" "0021")) << true;
    // 0x0401 is 4 * 256 + 1 = 1025. Taking just the low byte would give 1 and turn the frame into
    // telemetry.
    QTest::newRow("burst through CMD 31 carrying 1025") << burstFrame(31, QByteArray::fromHex("0000" "0401")) << false;
}

void TestHartOperationSafety::burst()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, telemetry);
    const HartFrame parsed = parsedFrame(frame);
    // Without this check the rows expecting false would also pass on the empty frame that
    // parsedFrame returns when parsing fails.
    QVERIFY(!parsed.rawBytes.isEmpty());
    QCOMPARE(isHartProcessTelemetryBurst(parsed), telemetry);
}

void TestHartOperationSafety::valueCache_data()
{
    QTest::addColumn<HartExecutionSafetyPlan>("plan");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<bool>("allowed");

    const HartExecutionSafetyPlan ddWritePlan = planHartExecution(ddWrite(130), {ddRead(3)});
    QTest::newRow("read-only, unverified") << planOf(3) << false << true;
    QTest::newRow("read-only, verified") << planOf(3) << true << true;
    // Verified or not, a plan without a read-back may not fill the cache; calibration and the
    // default plan follow the same rule.
    QTest::newRow("process write, verified") << planOf(6) << true << false;
    QTest::newRow("calibration, verified") << planOf(43) << true << false;
    QTest::newRow("configuration write, verified") << planOf(17) << true << true;
    QTest::newRow("configuration write, unverified") << planOf(17) << false << false;
    // This plan has risk 4 and is still allowed once verified, so the risk level alone doesn't
    // decide; the planned read-back does.
    QTest::newRow("DD write with read-back, verified") << ddWritePlan << true << true;
    QTest::newRow("DD write with read-back, unverified") << ddWritePlan << false << false;
    QTest::newRow("default plan, verified") << HartExecutionSafetyPlan() << true << false;
}

void TestHartOperationSafety::valueCache()
{
    QFETCH(HartExecutionSafetyPlan, plan);
    QFETCH(bool, verified);
    QFETCH(bool, allowed);
    QCOMPARE(mayPopulateHartValueCache(plan, verified), allowed);
}

// Runs the slots under a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestHartOperationSafety)
#include "test_hart_operation_safety.moc"
