/*
 * Exercises the path from a planned write to its proof: finding a read command that returns the
 * written fields, resolving the plan to a concrete definition, and comparing written with returned
 * bytes. A plan of kind 1 names a standard command, which is compared through fixed byte
 * positions; kind 2 names a DD command, which is compared field by field. Builders make fields and
 * definitions, tables usually alter one property of a good case, and the slot of the same name
 * runs each row. The last table covers how a request payload is laid out and printed, by the same
 * kind of field definitions.
 */
#include "hart_operation_safety.h"

#include <QtTest>

#include <climits>
#include <functional>

// Needed so that fields, definitions and plans, and lists of them, can be table columns. The
// declarations must stay at global scope and precede the first use in a column.
Q_DECLARE_METATYPE(HartCommandField)
Q_DECLARE_METATYPE(HartCommandDefinition)
Q_DECLARE_METATYPE(HartExecutionSafetyPlan)

namespace {

// Writes use this spelling and reads the one below by default, so most pairings also check that
// leading zeros in a revision don't matter.
const QString kRevision = QStringLiteral("01/03");
const QString kSameRevision = QStringLiteral("1/3");  // same scope key as 01/03

// Mask, shift and offset keep their defaults. A field without an offset of its own is placed after
// the fields before it, which is what gives the fixture payloads their layout.
HartCommandField field(quint32 variableId, const QString& name, const QString& type, int byteSize)
{
    HartCommandField f;
    f.variableId = variableId;
    f.name = name;
    f.type = type;
    f.byteSize = byteSize;
    return f;
}

HartCommandField dampingField()
{
    HartCommandField f = field(0x4001, QStringLiteral("pv_damping"), QStringLiteral("FLOAT"), 4);
    // Messages use the label when there is one. modeField has none, so its name "mode_bits" shows
    // up as "Mode Bits" in the expected texts.
    f.label = QString::fromUtf8("阻尼");
    f.unit = QStringLiteral("s");
    return f;
}

// A packed bit field: the low nibble of one byte.
HartCommandField modeField()
{
    HartCommandField f = field(0x4002, QStringLiteral("mode_bits"), QStringLiteral("UNSIGNED"), 1);
    // Only these four bits belong to the field, so the upper nibble of the byte may differ between
    // write and read without failing a comparison.
    f.bitMask = 0x0F;
    return f;
}

HartCommandField statusField()
{
    // Its variable ID differs from those of the other two fields, so it can only be an extra field
    // in a response, never a partner for them.
    return field(0x10, QStringLiteral("status"), QStringLiteral("UNSIGNED"), 1);
}

HartCommandDefinition definition(int number, const QString& access, const QString& revision)
{
    HartCommandDefinition d;
    // The id is built from number and access but not from the revision. Two definitions that
    // differ only in revision or fields therefore share an id, and tests that must tell them apart
    // have to set their own.
    d.id = QStringLiteral("dd:test:%1:%2").arg(number).arg(access);
    d.commandNumber = number;
    d.access = access;
    d.ddRevision = revision;
    d.sendable = true;
    return d;
}

// Leaves responseFields empty, since the search looks at what a write sends.
HartCommandDefinition write(int number, const QList<HartCommandField>& fields, const QString& revision = kRevision)
{
    HartCommandDefinition d = definition(number, QStringLiteral("write"), revision);
    d.requestFields = fields;
    return d;
}

// Leaves requestFields empty; a command that needs request data is not accepted as a read-back.
HartCommandDefinition read(int number, const QList<HartCommandField>& fields, const QString& revision = kSameRevision)
{
    HartCommandDefinition d = definition(number, QStringLiteral("read"), revision);
    d.responseFields = fields;
    return d;
}

// The DD write of the verification tests and the read command that proves it: the read returns
// the two written fields in place, then a status byte.
HartCommandDefinition fixtureWrite()
{
    // Gives a payload of five bytes: the float in bytes 0 to 3 and the mode bits in byte 4.
    // fixtureRead adds the status in byte 5.
    return write(130, {dampingField(), modeField()});
}

HartCommandDefinition fixtureRead()
{
    return read(131, {dampingField(), modeField(), statusField()});
}

// With no revision and nothing on offer, the read-back can come only from the standard table.
HartExecutionSafetyPlan standardPlan(int number)
{
    return planHartExecution(definition(number, QStringLiteral("Write"), QString()), {});
}

// A CMD 15 response payload: alarm selection, transfer function, range units, URV, LRV,
// damping, write protect, reserved, analog channel flags.
QByteArray command15Response(const QByteArray& urv, const QByteArray& damping)
{
    // With four-byte arguments the result is 18 bytes: transfer function at 1, units at 2, upper
    // range at 3 to 6, lower range at 7 to 10, damping at 11 to 14. The tests depend on these
    // positions, for instance when they cut the response at 14 or 15 bytes.
    return QByteArray::fromHex("00" "01" "20") + urv + QByteArray::fromHex("00000000") + damping
           + QByteArray::fromHex("00" "FA" "00");
}

} // namespace

class TestHartOperationSafetyReadBack : public QObject
{
    Q_OBJECT

private slots:
    void searchScoring();
    void searchCandidates_data();
    void searchCandidates();
    void fieldCompatibility_data();
    void fieldCompatibility();
    void pairing_data();
    void pairing();
    void resolveStandard_data();
    void resolveStandard();
    void resolveDd();
    void verifyStandard_data();
    void verifyStandard();
    void verifyWithoutExecutableReadBack();
    void verifyDd_data();
    void verifyDd();
    void describe_data();
    void describe();
};

void TestHartOperationSafetyReadBack::searchScoring()
{
    const HartCommandField a = dampingField();
    const HartCommandField b = modeField();
    const HartCommandField c = statusField();
    const HartCommandDefinition w = write(130, {a, b});

    // X returns exactly the written fields in place (1018); Y one more (17). Y comes first and
    // has the lower number, yet X wins.
    const HartCommandDefinition x = read(150, {a, b});
    // The status byte is extra, which lowers the rank but doesn't disqualify the command: on its
    // own it is still chosen.
    const HartCommandDefinition y = read(140, {a, b, c});
    QCOMPARE(findStructuredHartReadBackCommand(w, {y, x}), 150);
    QCOMPARE(findStructuredHartReadBackCommand(w, {y}), 140);

    // Equal scores: the lower number wins, in any order.
    QCOMPARE(findStructuredHartReadBackCommand(w, {read(151, {a, b}), x}), 150);
    // The same two candidates in reverse order, so that neither "first wins" nor "last wins" could
    // pass both checks.
    QCOMPARE(findStructuredHartReadBackCommand(w, {x, read(151, {a, b})}), 150);
    // The tie rule holds below an exact match too: both carry the extra field, and 139 beats 140.
    QCOMPARE(findStructuredHartReadBackCommand(w, {y, read(139, {a, b, c})}), 139);

    // [C', A'] could verify A but scores -2 and is never chosen.
    const HartCommandDefinition single = write(130, {a});
    // The written field is present but has moved from first to second place behind an extra one,
    // which ranks too low. Order alone isn't fatal: pairing_data accepts exactly the written
    // fields in swapped order.
    QCOMPARE(findStructuredHartReadBackCommand(single, {read(160, {c, a})}), -1);
    // In 161 the written field stays in first place, so it is chosen although 160 has the lower
    // number.
    QCOMPARE(findStructuredHartReadBackCommand(single, {read(160, {c, a}), read(161, {a, c})}), 161);

    // A write without revision or without request fields has no structured read-back.
    QCOMPARE(findStructuredHartReadBackCommand(write(130, {a, b}, QString()), {x}), -1);
    QCOMPARE(findStructuredHartReadBackCommand(write(130, {}), {x}), -1);
    // The result -1 means that nothing was found; 0 can't serve for that because it is a valid
    // command number.
    QCOMPARE(findStructuredHartReadBackCommand(w, {}), -1);
}

void TestHartOperationSafetyReadBack::searchCandidates_data()
{
    QTest::addColumn<HartCommandDefinition>("candidate");
    QTest::addColumn<int>("expected");

    const HartCommandDefinition good = read(131, {dampingField()});
    // Copies the good candidate and applies one change, so a row that expects -1 fails for that
    // property alone. The lambda refers to the local "good" and must not outlive this function.
    const auto changed = [&](const std::function<void(HartCommandDefinition&)>& change) {
        HartCommandDefinition d = good;
        change(d);
        return d;
    };

    QTest::newRow("good") << good << 131;
    // Guards against testing the number for truth or for being greater than 0, which would lose
    // CMD 0.
    QTest::newRow("command 0 is a number") << changed([](auto& d) { d.commandNumber = 0; }) << 0;
    QTest::newRow("not sendable") << changed([](auto& d) { d.sendable = false; }) << -1;
    QTest::newRow("no number") << changed([](auto& d) { d.commandNumber = -1; }) << -1;
    // The single response field still matches, so the request field is what rules the command out.
    QTest::newRow("has request fields") << changed([](auto& d) { d.requestFields = {statusField()}; }) << -1;
    QTest::newRow("access in capitals") << changed([](auto& d) { d.access = QStringLiteral("READ"); }) << 131;
    // Letter case is ignored but the trailing blank is not, in contrast to field types and units,
    // which are trimmed.
    QTest::newRow("access not trimmed") << changed([](auto& d) { d.access = QStringLiteral("read "); }) << -1;
    QTest::newRow("write access") << changed([](auto& d) { d.access = QStringLiteral("write"); }) << -1;
    QTest::newRow("same revision written alike") << changed([](auto& d) { d.ddRevision = kRevision; }) << 131;
    QTest::newRow("other revision") << changed([](auto& d) { d.ddRevision = QStringLiteral("01/04"); }) << -1;
    // A missing revision is not a wildcard; the DD search needs a revision on both sides.
    QTest::newRow("no revision") << changed([](auto& d) { d.ddRevision.clear(); }) << -1;
    QTest::newRow("no response fields") << changed([](auto& d) { d.responseFields.clear(); }) << -1;
}

void TestHartOperationSafetyReadBack::searchCandidates()
{
    QFETCH(HartCommandDefinition, candidate);
    QFETCH(int, expected);
    QCOMPARE(findStructuredHartReadBackCommand(write(130, {dampingField()}), {candidate}), expected);
}

void TestHartOperationSafetyReadBack::fieldCompatibility_data()
{
    QTest::addColumn<HartCommandField>("writeField");
    QTest::addColumn<HartCommandField>("readField");
    QTest::addColumn<bool>("compatible");

    // The base field has every compared property filled in, so that each row has something to make
    // different.
    HartCommandField base = dampingField();
    base.enumOptions = {HartEnumOption{1, QStringLiteral("a"), QString()}, HartEnumOption{2, QStringLiteral("b"), QString()}};
    base.bitMask = 0xF0;
    base.bitShift = 4;
    // Each call starts from an unchanged copy of the base field, so changes don't add up from row
    // to row.
    const auto changed = [&](const std::function<void(HartCommandField&)>& change) {
        HartCommandField f = base;
        change(f);
        return f;
    };

    QTest::newRow("identical") << base << base << true;
    // Labels are wording for people and take no part in identity; of the enumeration options just
    // the values count.
    QTest::newRow("labels differ") << base << changed([](auto& f) {
        f.label = QStringLiteral("x");
        f.englishLabel = QStringLiteral("y");
        f.enumOptions[0].label = QStringLiteral("other");
    }) << true;
    // The read command may return the field at another position, so the offset is not part of the
    // comparison.
    QTest::newRow("offsets differ") << base << changed([](auto& f) { f.byteOffset = 7; }) << true;
    QTest::newRow("variable id differs") << base << changed([](auto& f) { f.variableId = 0x4002; }) << false;
    // Equal on both sides and still refused: an ID of 0 identifies no variable, so two such fields
    // can't be shown to be the same one. Empty names, zero sizes and blank types follow the same
    // rule.
    const HartCommandField noId = changed([](auto& f) { f.variableId = 0; });
    QTest::newRow("no variable id on either side") << noId << noId << false;
    QTest::newRow("name in other letter case") << base << changed([](auto& f) { f.name = QStringLiteral("PV_Damping"); })
                                               << true;
    // One letter short, so the name must match in full and not as a prefix.
    QTest::newRow("name differs") << base << changed([](auto& f) { f.name = QStringLiteral("pv_dampin"); }) << false;
    const HartCommandField noName = changed([](auto& f) { f.name.clear(); });
    QTest::newRow("no name on either side") << noName << noName << false;
    QTest::newRow("size differs") << base << changed([](auto& f) { f.byteSize = 8; }) << false;
    const HartCommandField noSize = changed([](auto& f) { f.byteSize = 0; });
    QTest::newRow("no size on either side") << noSize << noSize << false;
    QTest::newRow("type in other case with blanks") << base << changed([](auto& f) { f.type = QStringLiteral(" float "); })
                                                    << true;
    QTest::newRow("type differs") << base << changed([](auto& f) { f.type = QStringLiteral("INTEGER"); }) << false;
    const HartCommandField noType = changed([](auto& f) { f.type = QStringLiteral("  "); });
    QTest::newRow("no type on either side") << noType << noType << false;
    QTest::newRow("unit in other case with blanks") << base << changed([](auto& f) { f.unit = QStringLiteral(" S "); })
                                                    << true;
    QTest::newRow("unit missing on one side") << base << changed([](auto& f) { f.unit.clear(); }) << false;
    // The exception to the rule for missing properties: having no unit is legitimate, so two
    // absent units agree, while a unit on one side only does not.
    const HartCommandField noUnit = changed([](auto& f) { f.unit.clear(); });
    QTest::newRow("no unit on either side") << noUnit << noUnit << true;
    QTest::newRow("enumeration in other order") << base << changed([](auto& f) {
        f.enumOptions = {HartEnumOption{2, QString(), QString()}, HartEnumOption{1, QString(), QString()}};
    }) << true;
    QTest::newRow("enumeration values differ") << base << changed([](auto& f) { f.enumOptions[1].value = 3; }) << false;
    // The values become 1, 2, 2 against 1, 2. Comparing them as plain sets would hide the repeated
    // 2, so repeats have to count.
    QTest::newRow("enumeration with a repeated value") << base << changed([](auto& f) {
        f.enumOptions.append(HartEnumOption{2, QString(), QString()});
    }) << false;
    // Masks must be equal, not merely overlap: 0x70 covers three of the four bits of 0xF0 and
    // would leave one written bit unproven.
    QTest::newRow("mask differs") << base << changed([](auto& f) { f.bitMask = 0x70; }) << false;
    QTest::newRow("shift differs") << base << changed([](auto& f) { f.bitShift = 5; }) << false;
}

void TestHartOperationSafetyReadBack::fieldCompatibility()
{
    QFETCH(HartCommandField, writeField);
    QFETCH(HartCommandField, readField);
    QFETCH(bool, compatible);
    // Compatibility is observed through the search: with one field on each side, CMD 131 is found
    // exactly when the two fields match.
    QCOMPARE(findStructuredHartReadBackCommand(write(130, {writeField}), {read(131, {readField})}),
             compatible ? 131 : -1);
}

void TestHartOperationSafetyReadBack::pairing_data()
{
    QTest::addColumn<QList<HartCommandField>>("requestFields");
    QTest::addColumn<QList<HartCommandField>>("responseFields");
    QTest::addColumn<int>("expected");

    const HartCommandField a = dampingField();
    const HartCommandField b = modeField();
    const HartCommandField c = statusField();
    // Each response field serves one request field only.
    QTest::newRow("one response field for two equal request fields") << QList<HartCommandField>{a, a}
                                                                      << QList<HartCommandField>{a} << -1;
    // With two copies in the response each request field gets a partner of its own, unlike in the
    // row above.
    QTest::newRow("two response fields for two equal request fields") << QList<HartCommandField>{a, a}
                                                                       << QList<HartCommandField>{a, a} << 131;
    QTest::newRow("order does not matter for pairing") << QList<HartCommandField>{a, b}
                                                       << QList<HartCommandField>{b, a} << 131;
    // Damping finds its partner but the mode bits don't; a partial match is no proof, so the whole
    // command is dropped.
    QTest::newRow("a field without partner drops the candidate") << QList<HartCommandField>{a, b}
                                                                 << QList<HartCommandField>{a, c} << -1;
}

void TestHartOperationSafetyReadBack::pairing()
{
    QFETCH(QList<HartCommandField>, requestFields);
    QFETCH(QList<HartCommandField>, responseFields);
    QFETCH(int, expected);
    QCOMPARE(findStructuredHartReadBackCommand(write(130, requestFields), {read(131, responseFields)}), expected);
}

void TestHartOperationSafetyReadBack::resolveStandard_data()
{
    QTest::addColumn<HartCommandDefinition>("writeDefinition");
    QTest::addColumn<QList<HartCommandDefinition>>("available");
    QTest::addColumn<QString>("expectedId");
    QTest::addColumn<QString>("expectedRevision");

    // The fields can stay empty because 17 is a standard number: its read-back comes from the
    // table, not from pairing fields.
    const HartCommandDefinition ddWrite17 = write(17, {});
    HartCommandDefinition ddRead12 = read(12, {});
    const auto changed = [&](const std::function<void(HartCommandDefinition&)>& change) {
        HartCommandDefinition d = ddRead12;
        change(d);
        return d;
    };

    // The DD list has a read command, but with the wrong number. The built-in CMD 12 steps in and
    // takes over the write's revision, spelled "01/03".
    QTest::newRow("DD package without CMD 12: the built-in one")
        << ddWrite17 << QList<HartCommandDefinition>{read(13, {})} << "builtin:12" << kRevision;
    // A fitting DD definition is preferred to the built-in one and keeps its own spelling "1/3",
    // which is how the two outcomes can be told apart.
    QTest::newRow("DD read 12 of the same revision") << ddWrite17 << QList<HartCommandDefinition>{ddRead12}
                                                     << ddRead12.id << kSameRevision;
    // A DD command that fails one of the conditions is skipped rather than reported, and the
    // built-in one is used; the next rows do this for the other conditions.
    QTest::newRow("DD read 12 of another revision")
        << ddWrite17 << QList<HartCommandDefinition>{changed([](auto& d) { d.ddRevision = QStringLiteral("2/1"); })}
        << "builtin:12" << kRevision;
    QTest::newRow("not sendable") << ddWrite17
                                  << QList<HartCommandDefinition>{changed([](auto& d) { d.sendable = false; })}
                                  << "builtin:12" << kRevision;
    QTest::newRow("with request fields")
        << ddWrite17 << QList<HartCommandDefinition>{changed([](auto& d) { d.requestFields = {statusField()}; })}
        << "builtin:12" << kRevision;
    QTest::newRow("write access") << ddWrite17
                                  << QList<HartCommandDefinition>{changed([](auto& d) { d.access = QStringLiteral("write"); })}
                                  << "builtin:12" << kRevision;
    // Both fit equally, and the first in the list is taken. They need ids of their own because the
    // builder would give both the same one.
    QTest::newRow("first qualifying one")
        << ddWrite17
        << QList<HartCommandDefinition>{changed([](auto& d) { d.id = QStringLiteral("first"); }),
                                        changed([](auto& d) { d.id = QStringLiteral("second"); })}
        << "first" << kSameRevision;
    // A built-in write has no revision: a read of any revision serves.
    HartCommandDefinition builtInWrite = definition(34, QStringLiteral("Write"), QString());
    QTest::newRow("built-in write, DD read 15 of any revision")
        << builtInWrite << QList<HartCommandDefinition>{read(15, {}, QStringLiteral("7/1"))}
        << read(15, {}).id << "7/1";
    // The built-in command inherits the write's revision, which is empty here.
    QTest::newRow("built-in write, nothing on offer")
        << builtInWrite << QList<HartCommandDefinition>() << "builtin:15" << "";
}

void TestHartOperationSafetyReadBack::resolveStandard()
{
    QFETCH(HartCommandDefinition, writeDefinition);
    QFETCH(QList<HartCommandDefinition>, available);
    QFETCH(QString, expectedId);
    QFETCH(QString, expectedRevision);

    // Plan and resolution get the same list, as the plan carries just a number and a kind, not the
    // definition itself.
    const HartExecutionSafetyPlan plan = planHartExecution(writeDefinition, available);
    QCOMPARE(plan.readBackKind, 1);
    const HartCommandDefinition resolved = resolveHartReadBackCommand(plan, writeDefinition, available);
    QCOMPARE(resolved.id, expectedId);
    QCOMPARE(resolved.commandNumber, plan.readBackCommand);
    QCOMPARE(resolved.ddRevision, expectedRevision);
    // Holds for each row, whether the definition came from the DD list or is built in: the result
    // can be sent and needs no request data.
    QVERIFY(resolved.sendable);
    QVERIFY(resolved.requestFields.isEmpty());
}

void TestHartOperationSafetyReadBack::resolveDd()
{
    const HartCommandDefinition w = fixtureWrite();
    const HartCommandDefinition good = fixtureRead();
    // Has the planned number 131 but lacks the mode bits, so it can't prove the fixture write. It
    // gets its own id because the builder would give it the same one as the good command.
    HartCommandDefinition unfit = read(131, {statusField(), dampingField()});
    unfit.id = QStringLiteral("unfit");

    // The unfit command comes first, so reaching 131 depends on the good definition further down
    // the list.
    const HartExecutionSafetyPlan plan = planHartExecution(w, {unfit, good});
    QCOMPARE(plan.readBackKind, 2);
    QCOMPARE(plan.readBackCommand, 131);

    // The read-back must prove every written field on its own: a command with the same number
    // that cannot is passed over.
    QCOMPARE(resolveHartReadBackCommand(plan, w, {unfit, good}).id, good.id);
    // With no fitting definition left the result has number -1; the matching number alone is not
    // enough.
    QCOMPARE(resolveHartReadBackCommand(plan, w, {unfit}).commandNumber, -1);

    // It must belong to the write's revision, and a DD read-back never falls back to the
    // built-in catalogue.
    HartCommandDefinition otherRevision = good;
    otherRevision.ddRevision = QStringLiteral("01/04");
    QCOMPARE(resolveHartReadBackCommand(plan, w, {otherRevision}).commandNumber, -1);
    // CMD 15 does exist in the built-in catalogue, as resolveStandard_data shows. A lookup that
    // ignored the kind would return it here.
    HartExecutionSafetyPlan builtInNumber = plan;
    builtInNumber.readBackCommand = 15;
    QCOMPARE(resolveHartReadBackCommand(builtInNumber, w, {}).commandNumber, -1);

    // Plans without read-back resolve to nothing.
    const HartCommandDefinition none = resolveHartReadBackCommand(standardPlan(6), w, {good});
    QCOMPARE(none.commandNumber, -1);
    QVERIFY(none.id.isEmpty());
    // The kind still asks for a DD read-back, so the missing number must be noticed by itself.
    HartExecutionSafetyPlan noCommand = plan;
    noCommand.readBackCommand = -1;
    QCOMPARE(resolveHartReadBackCommand(noCommand, w, {good}).commandNumber, -1);
    // Only kinds 1 and 2 have a meaning; another value resolves to nothing even though the fitting
    // command is on offer.
    HartExecutionSafetyPlan unknownKind = plan;
    unknownKind.readBackKind = 3;
    QCOMPARE(resolveHartReadBackCommand(unknownKind, w, {good}).commandNumber, -1);
}

void TestHartOperationSafetyReadBack::verifyStandard_data()
{
    QTest::addColumn<int>("writeCommand");
    QTest::addColumn<QByteArray>("writePayload");
    QTest::addColumn<int>("readCommand");
    QTest::addColumn<QByteArray>("readResponse");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("message");

    // IEEE 754 floats in big-endian order: 1.0, then 2.0 and, for the upper range, 100.0.
    const QByteArray one = QByteArray::fromHex("3F800000");
    const QByteArray two = QByteArray::fromHex("40000000");
    const QByteArray urv = QByteArray::fromHex("42C80000");
    const QString same = QString::fromUtf8("标准 CMD %1 独立回读与写入值一致。");
    // Also expected when the written payload is the short one, although the wording speaks of the
    // read-back.
    const QString shortText = QString::fromUtf8("CMD %1 回读数据长度不足，无法完成验证。");

    QTest::newRow("34 damping") << 34 << one << 15 << command15Response(urv, one) << true << same.arg(15);
    QTest::newRow("34 damping differs")
        << 34 << one << 15 << command15Response(urv, two) << false
        << QString::fromUtf8("CMD 15 回读值与写入值不一致：期望 3F 80 00 00，实际 40 00 00 00。");
    // Damping ends at byte 14, so 15 bytes are just enough; the missing tail of the response
    // doesn't matter.
    QTest::newRow("34 response of 15 bytes") << 34 << one << 15 << command15Response(urv, one).left(15) << true
                                             << same.arg(15);
    // One byte less cuts off the last byte of the damping value, so the result must be "too short"
    // and not a comparison of the remaining three bytes.
    QTest::newRow("34 response of 14 bytes") << 34 << one << 15 << command15Response(urv, one).left(14) << false
                                             << shortText.arg(15);
    QTest::newRow("34 write of 3 bytes") << 34 << one.left(3) << 15 << command15Response(urv, one) << false
                                         << shortText.arg(15);
    // Units, upper and lower range: nine bytes that CMD 15 returns in the same order, in bytes 2
    // to 10 of its response.
    const QByteArray range = QByteArray::fromHex("20" "42C80000" "00000000");
    QTest::newRow("35 range") << 35 << range << 15 << command15Response(urv, one) << true << same.arg(15);
    // 42C90000 is 100.5 instead of 100.0. The message shows the full nine bytes of both sides, not
    // only the one that differs.
    QTest::newRow("35 upper range differs")
        << 35 << range << 15 << command15Response(QByteArray::fromHex("42C90000"), one) << false
        << QString::fromUtf8("CMD 15 回读值与写入值不一致：期望 20 42 C8 00 00 00 00 00 00，实际 20 42 C9 00 00 00 00 00 00。");
    // Compared with byte 2 of the response alone.
    QTest::newRow("44 units") << 44 << QByteArray::fromHex("20") << 15 << command15Response(urv, one) << true
                              << same.arg(15);
    QTest::newRow("44 units differ")
        << 44 << QByteArray::fromHex("21") << 15 << command15Response(urv, one) << false
        << QString::fromUtf8("CMD 15 回读值与写入值不一致：期望 21，实际 20。");
    // Compared with byte 1 of the response, directly in front of the units.
    QTest::newRow("47 transfer function") << 47 << QByteArray::fromHex("01") << 15 << command15Response(urv, one)
                                          << true << same.arg(15);
    QTest::newRow("47 transfer function differs")
        << 47 << QByteArray::fromHex("00") << 15 << command15Response(urv, one) << false
        << QString::fromUtf8("CMD 15 回读值与写入值不一致：期望 00，实际 01。");
    // The cast is needed because 0x82 doesn't fit a signed char. CMD 12 must return 24 bytes.
    const QByteArray message = QByteArray(24, char(0x82));
    QTest::newRow("17 message") << 17 << message << 12 << message << true << same.arg(12);
    // Bytes beyond the mapped length are ignored, so a longer response still verifies.
    QTest::newRow("17 message with more bytes read") << 17 << message << 12 << message + QByteArray(2, 0) << true
                                                     << same.arg(12);
    QTest::newRow("17 message of 23 bytes read") << 17 << message << 12 << message.left(23) << false
                                                 << shortText.arg(12);
    // 18 bytes followed by 3 more, 21 in all, which CMD 13 returns in the same order.
    const QByteArray tag = QByteArray::fromHex("0102030405060708090A0B0C0D0E0F101112" "11057C");
    QTest::newRow("18 tag, descriptor and date") << 18 << tag << 13 << tag << true << same.arg(13);
    QByteArray otherDate = tag;
    // Index 18 is the first of the last three bytes. Changing it from 0x11 to 0x12 shows that the
    // comparison reaches past the first 18.
    otherDate[18] = 0x12;
    QTest::newRow("18 date differs")
        << 18 << tag << 13 << otherDate << false
        << QString::fromUtf8("CMD 13 回读值与写入值不一致：期望 %1，实际 %2。")
               .arg(bytesToHex(tag), bytesToHex(otherDate));
    QTest::newRow("19 final assembly number") << 19 << QByteArray::fromHex("ABCDEF") << 16
                                              << QByteArray::fromHex("ABCDEF") << true << same.arg(16);
    // Padded with zero bytes to the full 32, as both sides are compared as fixed-length data.
    const QByteArray longTag = QByteArray("LT-101").leftJustified(32, '\0');
    QTest::newRow("22 long tag") << 22 << longTag << 20 << longTag << true << same.arg(20);
    // The bytes would match; the check of the command number has to come first and reject a
    // response to CMD 13 where CMD 12 was planned.
    QTest::newRow("read-back of another command") << 17 << message << 13 << message << false
                                                  << QString::fromUtf8("实际回读 CMD 13 与计划 CMD 12 不一致。");
    // CMD 6 is a process command without a read-back, so equal bytes on both sides prove nothing.
    QTest::newRow("write without read-back") << 6 << QByteArray::fromHex("0001") << 7 << QByteArray::fromHex("0001")
                                             << false << QString::fromUtf8("该操作没有可执行的独立回读计划。");
}

void TestHartOperationSafetyReadBack::verifyStandard()
{
    QFETCH(int, writeCommand);
    QFETCH(QByteArray, writePayload);
    QFETCH(int, readCommand);
    QFETCH(QByteArray, readResponse);
    QFETCH(bool, verified);
    QFETCH(QString, message);

    // The definitions have no fields at all: the standard comparison works from the two command
    // numbers and fixed positions.
    const HartCommandDefinition writeDefinition = definition(writeCommand, QStringLiteral("Write"), QString());
    const HartExecutionSafetyPlan plan = planHartExecution(writeDefinition, {});
    const HartCommandDefinition readDefinition = definition(readCommand, QStringLiteral("Read"), QString());
    const HartReadBackVerification result =
        verifyHartReadBack(plan, writeDefinition, writePayload, readDefinition, readResponse);
    // The message is compared first, so that a failing row prints the reason text rather than a
    // bare true or false.
    QCOMPARE(result.message, message);
    QCOMPARE(result.verified, verified);
}

void TestHartOperationSafetyReadBack::verifyWithoutExecutableReadBack()
{
    const QByteArray one = QByteArray::fromHex("3F800000");
    const QByteArray response = command15Response(QByteArray::fromHex("42C80000"), one);
    const HartCommandDefinition write34 = definition(34, QStringLiteral("Write"), QString());
    const HartCommandDefinition read15 = definition(15, QStringLiteral("Read"), QString());
    const QString noPlan = QString::fromUtf8("该操作没有可执行的独立回读计划。");

    HartExecutionSafetyPlan plan = standardPlan(34);
    // Establishes that the unaltered plan verifies; each failure below then comes from the one
    // member that was changed.
    QVERIFY(verifyHartReadBack(plan, write34, one, read15, response).verified);

    // Flag and kind are independent conditions: here the kind is still 1, and in the next case the
    // flag is still true, yet each plan is refused.
    HartExecutionSafetyPlan changed = plan;
    changed.readBackVerification = false;
    QCOMPARE(verifyHartReadBack(changed, write34, one, read15, response).message, noPlan);
    changed = plan;
    changed.readBackKind = 0;
    QCOMPARE(verifyHartReadBack(changed, write34, one, read15, response).message, noPlan);
    changed = plan;
    changed.readBackKind = 3;
    QCOMPARE(verifyHartReadBack(changed, write34, one, read15, response).message, noPlan);
    // The default plan must not verify even when definitions and bytes all fit.
    QVERIFY(!verifyHartReadBack(HartExecutionSafetyPlan(), write34, one, read15, response).verified);

    // The byte map belongs to a write and its planned read-back: another write command, or the
    // same write read back by another command, has no map.
    const HartCommandDefinition write18 = definition(18, QStringLiteral("Write"), QString());
    // The read command agrees with the plan, so this call gets past the number check and stops at
    // the missing map for 18 read back by 15.
    const HartReadBackVerification otherWrite = verifyHartReadBack(plan, write18, one, read15, response);
    QVERIFY(!otherWrite.verified);
    QCOMPARE(otherWrite.message, QString::fromUtf8("标准 CMD 18 尚无字节级回读映射。"));
    changed = plan;
    // Plan and read command are changed to 12 together; otherwise the number check would answer
    // first and the map would not be reached.
    changed.readBackCommand = 12;
    const HartCommandDefinition read12 = definition(12, QStringLiteral("Read"), QString());
    QCOMPARE(verifyHartReadBack(changed, write34, one, read12, QByteArray(24, 0)).message,
             QString::fromUtf8("标准 CMD 34 尚无字节级回读映射。"));
}

void TestHartOperationSafetyReadBack::verifyDd_data()
{
    QTest::addColumn<HartCommandDefinition>("writeDefinition");
    QTest::addColumn<QByteArray>("writePayload");
    QTest::addColumn<HartCommandDefinition>("readDefinition");
    QTest::addColumn<QByteArray>("readResponse");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("message");

    // Rows reuse these two definitions or replace one of them, while verifyDd always takes the
    // plan of the fixture pair.
    const HartCommandDefinition w = fixtureWrite();
    const HartCommandDefinition r = fixtureRead();
    const QByteArray written = QByteArray::fromHex("3F800000" "05");
    const QString same = QString::fromUtf8("同修订 DD 目标字段字节一致；其他副作用未验证。");
    // The same text covers three causes: a short response, a short written payload and a written
    // field for which the read command has no partner.
    const QString missingMode = QString::fromUtf8("字段 Mode Bits 缺少完整的写入或回读字节。");

    QTest::newRow("fields match") << w << written << r << QByteArray::fromHex("3F800000" "05" "00") << true << same;
    // 0xA5 & 0x0F = 0x05 equals the written bits. The status byte 7F was not written, so it isn't
    // compared.
    QTest::newRow("bits outside the mask may differ")
        << w << written << r << QByteArray::fromHex("3F800000" "A5" "7F") << true << same;
    // The mask applies to the written side as well: 0xF5 & 0x0F = 0x05.
    QTest::newRow("bits outside the mask written differently")
        << w << QByteArray::fromHex("3F800000" "F5") << r << QByteArray::fromHex("3F800000" "05" "00") << true << same;
    QTest::newRow("float differs")
        << w << written << r << QByteArray::fromHex("40000000" "05" "00") << false
        << QString::fromUtf8("字段 阻尼 回读不一致：期望 3F 80 00 00，实际 40 00 00 00。");
    // 0x56 & 0x0F = 0x06 against 0x05. The message shows the masked values, not the raw byte 56.
    QTest::newRow("bit field differs")
        << w << written << r << QByteArray::fromHex("3F800000" "56" "00") << false
        << QString::fromUtf8("字段 Mode Bits 回读不一致：期望 05，实际 06。");
    // Four bytes cover the damping value, which matches, so the missing mode byte is what gets
    // reported.
    QTest::newRow("response too short") << w << written << r << QByteArray::fromHex("3F800000") << false
                                        << missingMode;
    QTest::newRow("write payload too short") << w << written.left(4) << r << QByteArray::fromHex("3F800000" "05" "00")
                                             << false << missingMode;
    // Fields are checked in request order, so the first one, damping, is named.
    QTest::newRow("empty response") << w << written << r << QByteArray() << false
                                    << QString::fromUtf8("字段 阻尼 缺少完整的写入或回读字节。");
    // The response is long enough, but its second field is the status. Pairing goes by identity,
    // so byte 4 must not be taken for the mode bits.
    QTest::newRow("read returns no partner")
        << w << written << read(131, {dampingField(), statusField()}) << QByteArray::fromHex("3F800000" "05" "00")
        << false << missingMode;
    // Fields, number and bytes all fit; the revision alone rejects the command, even though the
    // plan was made with a valid one.
    QTest::newRow("read of another revision")
        << w << written << read(131, r.responseFields, QStringLiteral("01/04"))
        << QByteArray::fromHex("3F800000" "05" "00") << false
        << QString::fromUtf8("DD 回读命令与写命令不属于同一修订。");

    // A write without request fields leaves nothing to compare and proves nothing.
    QTest::newRow("write without request fields") << write(130, {}) << written << r
                                                  << QByteArray::fromHex("3F800000" "05" "00") << false
                                                  << QString::fromUtf8("该操作没有可执行的独立回读计划。");
    // A bit field whose mask lies outside its byte, or whose shift passes every mask bit, reads
    // 0 on both sides whatever the device holds: no proof.
    for (const auto& maskAndShift : QList<QPair<quint64, int>>{{0x0F00, 8}, {0x0F, 4}, {0x0F, 64}, {0x0F, -1}}) {
        // Mask 0x0F00 selects nothing in a single byte, and 0x0F shifted by 4 leaves 0. Shifts of
        // 64 and -1 are undefined for a 64-bit value in C++, so they need handling of their own.
        // The row writes 05 and reads 0A; comparing 0 with 0 would call that a match.
        HartCommandField hidden = modeField();
        hidden.bitMask = maskAndShift.first;
        hidden.bitShift = maskAndShift.second;
        QTest::addRow("bit field without visible bits, mask %llX shift %d", maskAndShift.first, maskAndShift.second)
            << write(130, {dampingField(), hidden}) << written << read(131, {dampingField(), hidden, statusField()})
            << QByteArray::fromHex("3F800000" "0A" "00") << false << missingMode;
    }
}

void TestHartOperationSafetyReadBack::verifyDd()
{
    QFETCH(HartCommandDefinition, writeDefinition);
    QFETCH(QByteArray, writePayload);
    QFETCH(HartCommandDefinition, readDefinition);
    QFETCH(QByteArray, readResponse);
    QFETCH(bool, verified);
    QFETCH(QString, message);

    // The plan of the fixture write with its proving read command.
    const HartExecutionSafetyPlan plan = planHartExecution(fixtureWrite(), {fixtureRead()});
    QCOMPARE(plan.readBackKind, 2);
    QCOMPARE(plan.readBackCommand, 131);

    const HartReadBackVerification result =
        verifyHartReadBack(plan, writeDefinition, writePayload, readDefinition, readResponse);
    // The text is checked as well as the flag, because several rows fail for different reasons and
    // the flag alone wouldn't tell them apart.
    QCOMPARE(result.message, message);
    QCOMPARE(result.verified, verified);
}

void TestHartOperationSafetyReadBack::describe_data()
{
    QTest::addColumn<QList<HartCommandField>>("fields");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("lines");

    // 0x1234 & 0x0F00 = 0x0200, shifted right by 8 gives 2. It is printed with four digits because
    // the field is two bytes wide. Variable ID 0 leaves out the "variable" part.
    HartCommandField packed = field(0, QStringLiteral("mode"), QStringLiteral("UNSIGNED"), 2);
    packed.bitMask = 0x0F00;
    packed.bitShift = 8;
    QTest::newRow("packed bit field") << QList<HartCommandField>{packed} << QByteArray::fromHex("1234")
                                      << QStringList{QString::fromUtf8("Mode：0x0002")};

    HartCommandField damping = dampingField();
    // The blanks around the unit must be gone in the output. The value is printed as raw bytes,
    // 0x3F800000, not as the number 1.0.
    damping.unit = QStringLiteral(" s ");
    QTest::newRow("identifier suffix and unit") << QList<HartCommandField>{damping} << QByteArray::fromHex("3F800000")
                                                << QStringList{QString::fromUtf8("阻尼 · variable 0x4001：0x3F800000 · 单位 s")};
    // The field is still listed, with a note in place of value and unit, so the reader sees that
    // something is missing.
    QTest::newRow("payload too short") << QList<HartCommandField>{damping} << QByteArray::fromHex("3F80")
                                       << QStringList{QString::fromUtf8("阻尼 · variable 0x4001：载荷字节不足")};

    // The first field sits at byte 4. The second has no offset and follows it at 5 and 6, the
    // third is put at 0, and the fourth follows the farthest end so far, byte 7, rather than the
    // end of the third, which would be byte 1.
    HartCommandField f1 = field(0xABCDEF12, QStringLiteral("first"), QStringLiteral("UNSIGNED"), 1);
    f1.byteOffset = 4;
    HartCommandField f2 = field(0, QStringLiteral("second"), QStringLiteral("UNSIGNED"), 2);
    HartCommandField f3 = field(0, QStringLiteral("third"), QStringLiteral("UNSIGNED"), 1);
    f3.byteOffset = 0;
    HartCommandField f4 = field(0, QStringLiteral("fourth"), QStringLiteral("UNSIGNED"), 1);
    QTest::newRow("explicit offsets and the farthest end")
        << QList<HartCommandField>{f1, f2, f3, f4} << QByteArray::fromHex("0001020304050607")
        << QStringList{QString::fromUtf8("First · variable 0xABCDEF12：0x04"), QString::fromUtf8("Second：0x0506"),
                       QString::fromUtf8("Third：0x00"), QString::fromUtf8("Fourth：0x07")};

    // A field without a size can't be printed but still takes up one byte, so the next field reads
    // BB at index 1 and not AA.
    HartCommandField unsized = field(0, QStringLiteral("unsized"), QStringLiteral("UNSIGNED"), 0);
    HartCommandField after = field(0, QStringLiteral("after"), QStringLiteral("UNSIGNED"), 1);
    QTest::newRow("a size of 0 takes one byte of room") << QList<HartCommandField>{unsized, after}
                                                        << QByteArray::fromHex("AABB")
                                                        << QStringList{QString::fromUtf8("Unsized：载荷字节不足"),
                                                                       QString::fromUtf8("After：0xBB")};

    // The mask has 64 bits and applies to the last eight of the ten bytes: AB00000000000003 &
    // FF00000000000001 = AB00000000000001. The two bytes in front become 0, and the output keeps
    // its 20 digits.
    HartCommandField wide = field(0, QStringLiteral("wide"), QStringLiteral("UNSIGNED"), 10);
    wide.bitMask = 0xFF00000000000001ULL;
    QTest::newRow("packed field wider than eight bytes")
        << QList<HartCommandField>{wide} << QByteArray::fromHex("FFFF" "AB00000000000003")
        << QStringList{QString::fromUtf8("Wide：0x0000AB00000000000001")};
    // Shifting a 64-bit value by 64 is undefined in C++; the expected result is 0, not the
    // unshifted FF that some processors would give.
    HartCommandField shifted = field(0, QStringLiteral("shifted"), QStringLiteral("UNSIGNED"), 1);
    shifted.bitMask = 0xFF;
    shifted.bitShift = 64;
    QTest::newRow("shift of 64") << QList<HartCommandField>{shifted} << QByteArray::fromHex("FF")
                                 << QStringList{QString::fromUtf8("Shifted：0x00")};

    // Offset plus size exceeds the range of int. The sum must not wrap to a small or negative
    // position, or this field or the one after it would seem to lie inside the 16 bytes.
    HartCommandField far = field(0, QStringLiteral("far"), QStringLiteral("UNSIGNED"), INT_MAX);
    far.byteOffset = INT_MAX;
    QTest::newRow("offset and size at the int limit") << QList<HartCommandField>{far, f4} << QByteArray(16, 0)
                                                      << QStringList{QString::fromUtf8("Far：载荷字节不足"),
                                                                     QString::fromUtf8("Fourth：载荷字节不足")};
    // Output follows the fields, not the payload, so a leftover byte produces no line.
    QTest::newRow("no request fields") << QList<HartCommandField>() << QByteArray::fromHex("01") << QStringList();
}

void TestHartOperationSafetyReadBack::describe()
{
    QFETCH(QList<HartCommandField>, fields);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, lines);

    HartCommandDefinition d = definition(130, QStringLiteral("write"), kRevision);
    // The layout is worked out from the request fields in list order, so the order in each row
    // matters.
    d.requestFields = fields;
    QCOMPARE(describeHartRequestPayload(d, payload), lines);
}

// Defines main(), as the other test source does too, so the two have to be built as separate
// executables. The moc include must follow the class it describes.
QTEST_GUILESS_MAIN(TestHartOperationSafetyReadBack)
#include "test_hart_operation_safety_read_back.moc"
