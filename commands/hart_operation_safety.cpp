/*
 * Rates the risk of running a HART command or a sequence of them, and checks a write by comparing
 * its request bytes with the reply to a separate read. planHartExecution comes first and sets the
 * risk, the flags and the read-back kind: 1 compares fixed byte ranges, 2 compares paired DD
 * fields. resolveHartReadBackCommand then turns that plan into a command to send, and
 * verifyHartReadBack judges the reply under the same plan. The search for a DD read-back and the
 * later check pair fields by one shared rule. No state is kept between calls.
 */
#include "hart_operation_safety.h"

#include "dd_catalog.h"
#include "hart_value_codec.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Equality with a lower-case ASCII word, ignoring the letter case of ASCII letters only and
// without trimming, so that no Unicode case mapping can make another word pass for it.
bool accessIs(const QString& access, const char* word)
{
    const int length = int(qstrlen(word));
    // Equal lengths keep the index below in range and rule out prefixes: READ passes for read,
    // while a text with a blank before it does not.
    if (access.size() != length)
        return false;
    for (int i = 0; i < length; ++i) {
        char16_t u = access.at(i).unicode();
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + (u'a' - u'A'));
        if (u != char16_t(word[i]))
            return false;
    }
    return true;
}

QString normalizedType(const QString& text)
{
    // Types and units both go through here. An empty type makes two fields incompatible, whereas
    // two empty units count as equal.
    return text.trimmed().toCaseFolded();
}

bool sameRevision(const QString& a, const QString& b)
{
    return ddRevisionScopeKey(a) == ddRevisionScopeKey(b);
}

QList<int> sortedOptionValues(const HartCommandField& field)
{
    // Sorting makes the order in which a DD lists its options irrelevant. Duplicates stay in, and
    // option texts play no part in the comparison.
    QList<int> values;
    values.reserve(field.enumOptions.size());
    for (const HartEnumOption& option : field.enumOptions)
        values.append(option.value);
    std::sort(values.begin(), values.end());
    return values;
}

// Whether a read response field can stand for a write request field in a read-back check.
bool fieldsAreVerificationCompatible(const HartCommandField& writeField, const HartCommandField& readField)
{
    // An id of 0 is treated as no identity, so two fields that both have 0 are not taken for the
    // same variable.
    if (writeField.variableId == 0 || writeField.variableId != readField.variableId)
        return false;
    if (writeField.name.isEmpty() || writeField.name.compare(readField.name, Qt::CaseInsensitive) != 0)
        return false;
    if (writeField.byteSize <= 0 || writeField.byteSize != readField.byteSize)
        return false;
    const QString writeType = normalizedType(writeField.type);
    if (writeType.isEmpty() || writeType != normalizedType(readField.type))
        return false;
    if (normalizedType(writeField.unit) != normalizedType(readField.unit))
        return false;
    if (writeField.enumOptions.size() != readField.enumOptions.size()
        || sortedOptionValues(writeField) != sortedOptionValues(readField))
        return false;
    // Byte offsets are left out on purpose of the match: the same variable may sit at different
    // places in the request and the response, and logicalFieldBytes works out each place
    // separately.
    return writeField.bitMask == readField.bitMask && writeField.bitShift == readField.bitShift;
}

// For each request field in order, the index of the first response field not yet claimed that
// is compatible with it; -1 when there is none.
QList<int> pairedResponseFields(const QList<HartCommandField>& requestFields,
                                const QList<HartCommandField>& responseFields)
{
    // Taking the first free partner costs later fields nothing, because compatibility means
    // equality in every compared property: two response fields that both suit one request field
    // are interchangeable for the others too. Claiming matters when a request holds the same field
    // twice; the response must then hold it twice as well, or the second one keeps -1.
    QList<int> partners(requestFields.size(), -1);
    std::vector<bool> claimed(size_t(responseFields.size()), false);
    for (int i = 0; i < requestFields.size(); ++i) {
        for (int j = 0; j < responseFields.size(); ++j) {
            if (!claimed[size_t(j)] && fieldsAreVerificationCompatible(requestFields.at(i), responseFields.at(j))) {
                claimed[size_t(j)] = true;
                partners[i] = j;
                break;
            }
        }
    }
    return partners;
}

// The bytes of field `index` of a payload: fields are placed in list order, at their explicit
// offset or after the farthest end reached so far (a size of 0 or less counts as 1 there). A
// packed bit field gives its logical value (masked, shifted) in the field's width. *ok is false,
// with an empty result, when the field is not complete in the payload.
QByteArray logicalFieldBytes(const QList<HartCommandField>& fields, int index, const QByteArray& payload, bool* ok)
{
    *ok = false;
    if (index < 0 || index >= fields.size())
        return QByteArray();

    // All earlier fields have to be walked, since one without an offset depends on them. With
    // one-byte fields at offset 4, at offset 0 and without an offset, the farthest end goes 5, 5,
    // 6 and the third field starts at 5, not at 1. The sums are 64-bit so that a large offset plus
    // a size cannot overflow.
    qint64 farthest = 0;
    qint64 start = 0;
    for (int i = 0; i <= index; ++i) {
        const HartCommandField& field = fields.at(i);
        start = field.byteOffset >= 0 ? qint64(field.byteOffset) : farthest;
        farthest = qMax(farthest, start + (field.byteSize > 0 ? qint64(field.byteSize) : 1));
    }

    const HartCommandField& field = fields.at(index);
    // The walk above counts a missing size as one byte to place later fields, but such a field has
    // no bytes of its own to return. The end check also keeps the narrowing of start to int below
    // within range.
    if (field.byteSize <= 0 || start + field.byteSize > payload.size())
        return QByteArray();

    QByteArray bytes = payload.mid(int(start), field.byteSize);
    // Bits of neighbouring fields packed into the same bytes are removed here, so a change in them
    // does not make this field differ.
    if (field.bitMask != 0)
        bytes = bitFieldValueBytes(bytes, field.bitMask, field.bitShift, field.byteSize);
    *ok = true;
    return bytes;
}

// Whether a packed bit field has any bit that its value can show: a mask outside the field's
// bytes, or a shift past every bit of the mask, leaves a value that is always 0, on the written
// side as on the read side, and comparing it would prove nothing.
bool bitFieldIsObservable(const HartCommandField& field)
{
    if (field.bitMask == 0)
        return true;
    // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined in C++, so such
    // shifts are refused before the expression below uses them.
    if (field.byteSize <= 0 || field.bitShift < 0 || field.bitShift >= 64)
        return false;
    const int width = qMin(field.byteSize, 8);
    // Eight bytes need their own case because shifting by 64 is undefined. For one byte the width
    // mask is 0xFF: mask 0x30 with shift 4 leaves 3 and is observable, while mask 0x100, or mask
    // 0x0F with shift 4, leaves 0.
    const quint64 widthMask = width >= 8 ? ~quint64(0) : (quint64(1) << (8 * width)) - 1;
    return ((field.bitMask & widthMask) >> field.bitShift) != 0;
}

// One compared range of a standard read-back: bytes of the write's request payload against
// bytes of the read-back's response payload (after response code and device status).
struct ByteRangePair
{
    // Both offsets count from 0 within their own payload. The damping row, for example, compares
    // request bytes 0 to 3 with response bytes 11 to 14, so its response must hold at least 15
    // bytes.
    int writeOffset = 0;
    int readOffset = 0;
    int length = 0;
};

// The compared ranges of a standard configuration write and its planned read-back; empty when
// the pair has no byte-level map.
QList<ByteRangePair> standardReadBackRanges(int writeCommand, int readCommand)
{
    struct Row
    {
        int writeCommand;
        int readCommand;
        ByteRangePair range;
    };
    // Each write that planHartExecution sends to standardWritePlan needs a row here with the same
    // read command. Without one the write is still planned with a read-back, but its verification
    // fails for lack of a map.
    static const Row rows[] = {
        {17, 12, {0, 0, 24}}, // message
        {18, 13, {0, 0, 21}}, // tag, descriptor, date
        {19, 16, {0, 0, 3}},  // final assembly number
        {22, 20, {0, 0, 32}}, // long tag
        {34, 15, {0, 11, 4}}, // damping value
        {35, 15, {0, 2, 9}},  // range units code, upper and lower range value
        {44, 15, {0, 2, 1}},  // units code, read back as the range values units code
        {47, 15, {0, 1, 1}},  // transfer function code
    };
    QList<ByteRangePair> ranges;
    for (const Row& row : rows) {
        if (row.writeCommand == writeCommand && row.readCommand == readCommand)
            ranges.append(row.range);
    }
    return ranges;
}

HartReadBackVerification verdict(bool verified, const QString& message)
{
    HartReadBackVerification result;
    result.verified = verified;
    result.message = message;
    return result;
}

HartReadBackVerification verifyStandardReadBack(const HartExecutionSafetyPlan& plan,
                                                const HartCommandDefinition& writeDefinition,
                                                const QByteArray& writePayload,
                                                const QByteArray& readResponse)
{
    const QList<ByteRangePair> ranges = standardReadBackRanges(writeDefinition.commandNumber, plan.readBackCommand);
    if (ranges.isEmpty())
        return verdict(false, QStringLiteral("标准 CMD %1 尚无字节级回读映射。").arg(writeDefinition.commandNumber));

    for (const ByteRangePair& range : ranges) {
        // Lengths are checked before mid is called, because mid quietly returns fewer bytes when
        // the payload ends early. Two equally short pieces could then compare as equal.
        if (range.length < 1 || writePayload.size() < qint64(range.writeOffset) + range.length
            || readResponse.size() < qint64(range.readOffset) + range.length) {
            return verdict(false, QStringLiteral("CMD %1 回读数据长度不足，无法完成验证。").arg(plan.readBackCommand));
        }
        const QByteArray written = writePayload.mid(range.writeOffset, range.length);
        const QByteArray read = readResponse.mid(range.readOffset, range.length);
        // Bytes are compared as sent, without decoding, so a float that the device rounds or
        // stores differently counts as a mismatch.
        if (written != read) {
            return verdict(false, QStringLiteral("CMD %1 回读值与写入值不一致：期望 %2，实际 %3。")
                                      .arg(QString::number(plan.readBackCommand), bytesToHex(written), bytesToHex(read)));
        }
    }
    return verdict(true, QStringLiteral("标准 CMD %1 独立回读与写入值一致。").arg(plan.readBackCommand));
}

HartReadBackVerification verifyDdReadBack(const HartCommandDefinition& writeDefinition,
                                          const QByteArray& writePayload,
                                          const HartCommandDefinition& readDefinition,
                                          const QByteArray& readResponse)
{
    // Field identities such as the variable id are compared only within one revision, so this
    // comes before any pairing.
    if (!sameRevision(writeDefinition.ddRevision, readDefinition.ddRevision))
        return verdict(false, QStringLiteral("DD 回读命令与写命令不属于同一修订。"));
    // A write without request fields leaves nothing to compare; it must not pass as proven.
    if (writeDefinition.requestFields.isEmpty())
        return verdict(false, QStringLiteral("该操作没有可执行的独立回读计划。"));

    const QList<HartCommandField>& requestFields = writeDefinition.requestFields;
    const QList<HartCommandField>& responseFields = readDefinition.responseFields;
    const QList<int> partners = pairedResponseFields(requestFields, responseFields);
    for (int i = 0; i < requestFields.size(); ++i) {
        const HartCommandField& field = requestFields.at(i);
        bool writtenComplete = false;
        bool readComplete = false;
        QByteArray written;
        QByteArray read;
        if (partners.at(i) >= 0) {
            written = logicalFieldBytes(requestFields, i, writePayload, &writtenComplete);
            read = logicalFieldBytes(responseFields, partners.at(i), readResponse, &readComplete);
        }
        // A field without a partner skips the extraction above and keeps both flags false, so it
        // fails here too. Testing the write field alone for observability is enough, because
        // pairing already required the same size, mask and shift on the read side.
        if (!writtenComplete || !readComplete || !bitFieldIsObservable(field))
            return verdict(false, QStringLiteral("字段 %1 缺少完整的写入或回读字节。").arg(fieldDisplayLabel(field)));
        if (written != read) {
            return verdict(false, QStringLiteral("字段 %1 回读不一致：期望 %2，实际 %3。")
                                      .arg(fieldDisplayLabel(field), bytesToHex(written), bytesToHex(read)));
        }
    }
    // This point is reached only when every request field had a complete, observable and equal
    // partner. Response fields that no request field claimed are not looked at.
    return verdict(true, QStringLiteral("同修订 DD 目标字段字节一致；其他副作用未验证。"));
}

const char* const kReadOnlyExplanation = "命令只读取设备状态，不修改设备。";
const char* const kConfigurationWriteExplanation = "写入成功 ACK 后必须执行独立回读；ACK 本身不等于验证成功。";
const char* const kProcessExplanation = "命令会改变地址、回路输出、状态或通信行为，需要明确确认。";
const char* const kCalibrationExplanation = "命令会改变校准/调整数据，需要高风险确认；ACK 不能证明校准正确。";
const char* const kUnprovableExplanation = "无法从协议或同修订 DD 结构证明操作效果，按最高风险处理。";
const char* const kDdReadBackExplanation =
    "同修订 DD 只能验证字段回读，不能排除过程、校准或不可逆副作用，按最高风险处理。";

// A plan whose confirmation flags follow its risk.
HartExecutionSafetyPlan planWithRisk(HartOperationRisk risk, bool effectProvable, const char* explanation)
{
    HartExecutionSafetyPlan plan;
    plan.risk = risk;
    // The last comparison is numeric, so the enumerator values must rise with severity.
    // combineHartExecutionSafetyPlans takes a maximum over the same values; reordering the
    // enumeration would change both results.
    plan.requiresConfirmation = risk != HartOperationRisk::ReadOnly;
    plan.highRisk = static_cast<qint32>(risk) >= static_cast<qint32>(HartOperationRisk::ProcessOrCommunication);
    plan.effectProvable = effectProvable;
    plan.explanation = QString::fromUtf8(explanation);
    return plan;
}

HartExecutionSafetyPlan readOnlyPlan()
{
    return planWithRisk(HartOperationRisk::ReadOnly, true, kReadOnlyExplanation);
}

HartExecutionSafetyPlan standardWritePlan(const HartCommandDefinition& definition, int readBackCommand)
{
    HartExecutionSafetyPlan plan =
        planWithRisk(HartOperationRisk::ConfigurationWrite, true, kConfigurationWriteExplanation);
    // These fields belong together: verification needs the flag, a nonzero kind and a command
    // number that is not negative, and it refuses the plan when one of them is absent.
    plan.readBackVerification = true;
    plan.readBackKind = 1;
    plan.readBackCommand = readBackCommand;
    plan.ddRevision = definition.ddRevision;
    plan.readBackDescription = QStringLiteral("使用标准 HART CMD %1 独立回读").arg(readBackCommand);
    return plan;
}

// The plan of a command number outside the standard table, by the DD access word.
HartExecutionSafetyPlan planByAccess(const HartCommandDefinition& definition,
                                     const QList<HartCommandDefinition>& availableDefinitions)
{
    if (accessIs(definition.access, "read"))
        return readOnlyPlan();

    // A matching read-back adds a check but does not lower the risk: the plan stays Unknown, with
    // its effect not provable. A write without a match, and an access word other than read or
    // write, both fall through to the plan at the end.
    if (accessIs(definition.access, "write")) {
        const int readBack = findStructuredHartReadBackCommand(definition, availableDefinitions);
        if (readBack >= 0) {
            HartExecutionSafetyPlan plan = planWithRisk(HartOperationRisk::Unknown, false, kDdReadBackExplanation);
            plan.readBackVerification = true;
            plan.readBackKind = 2;
            plan.readBackCommand = readBack;
            plan.ddRevision = definition.ddRevision;
            plan.readBackDescription = QStringLiteral("DD 同修订、同 variable ID 字段可由 CMD %1 独立回读").arg(readBack);
            return plan;
        }
    }
    return planWithRisk(HartOperationRisk::Unknown, false, kUnprovableExplanation);
}

} // namespace

HartExecutionSafetyPlan planHartExecution(const HartCommandDefinition& definition,
                                          const QList<HartCommandDefinition>& availableDefinitions)
{
    // The number decides before the DD access word is considered. Command 6 therefore stays in the
    // process or communication group even if its definition says read; the access word counts only
    // for numbers not listed here.
    switch (definition.commandNumber) {
    case 0: case 1: case 2: case 3: case 7: case 8: case 9: case 11: case 12: case 13: case 14:
    case 15: case 16: case 20: case 21: case 33: case 48: case 50: case 81: case 105:
        return readOnlyPlan();
    case 17:
        return standardWritePlan(definition, 12);
    case 18:
        return standardWritePlan(definition, 13);
    case 19:
        return standardWritePlan(definition, 16);
    case 22:
        return standardWritePlan(definition, 20);
    case 34: case 35: case 44: case 47:
        return standardWritePlan(definition, 15);
    case 6: case 38: case 40: case 108: case 109:
        return planWithRisk(HartOperationRisk::ProcessOrCommunication, false, kProcessExplanation);
    case 43: case 45: case 46: case 82:
        return planWithRisk(HartOperationRisk::Calibration, false, kCalibrationExplanation);
    default:
        return planByAccess(definition, availableDefinitions);
    }
}

HartExecutionSafetyPlan combineHartExecutionSafetyPlans(const QList<HartExecutionSafetyPlan>& plans)
{
    if (plans.isEmpty()) {
        HartExecutionSafetyPlan plan;
        plan.explanation = QStringLiteral("操作序列为空，无法证明其安全性。");
        return plan;
    }

    HartExecutionSafetyPlan combined = plans.first();
    // One kind and one command cannot describe the read-backs of several commands, so they are
    // cleared. A single plan keeps them. verifyHartReadBack refuses the cleared plan, so the
    // writes of a longer sequence have to be verified with their own plans.
    if (plans.size() > 1) {
        combined.readBackKind = 0;
        combined.readBackCommand = -1;
        combined.ddRevision.clear();
        combined.readBackDescription.clear();
    }

    // These are the neutral starting values for the loop: false for what one plan is enough to
    // set, true for what one plan is enough to clear. Commands 34 and 6 together give process or
    // communication risk, high risk, an effect that is not provable and two commands that are not
    // read-only. The read-back flag is true because command 34 has one.
    combined.requiresConfirmation = false;
    combined.highRisk = false;
    combined.effectProvable = true;
    combined.readBackVerification = false;
    qint32 highest = static_cast<qint32>(plans.first().risk);
    int nonReadOnly = 0;
    for (const HartExecutionSafetyPlan& plan : plans) {
        combined.requiresConfirmation = combined.requiresConfirmation || plan.requiresConfirmation;
        combined.highRisk = combined.highRisk || plan.highRisk;
        combined.effectProvable = combined.effectProvable && plan.effectProvable;
        combined.readBackVerification = combined.readBackVerification || plan.readBackVerification;
        highest = qMax(highest, static_cast<qint32>(plan.risk));
        if (plan.risk != HartOperationRisk::ReadOnly)
            ++nonReadOnly;
    }
    combined.risk = static_cast<HartOperationRisk>(highest);

    // The explanation is replaced even for a single plan, so the more specific text from
    // planHartExecution does not survive combining.
    if (nonReadOnly > 0) {
        combined.explanation = QStringLiteral("操作序列包含 %1 条非只读命令；整体按最高风险“%2”处理。")
                                   .arg(QString::number(nonReadOnly), hartOperationRiskText(combined.risk));
    } else {
        combined.explanation = QStringLiteral("操作序列只包含读取命令。");
    }
    return combined;
}

QString hartOperationRiskText(HartOperationRisk risk)
{
    switch (risk) {
    case HartOperationRisk::ReadOnly:
        return QStringLiteral("只读");
    case HartOperationRisk::ConfigurationWrite:
        return QStringLiteral("组态写入");
    case HartOperationRisk::ProcessOrCommunication:
        return QStringLiteral("影响过程/通信");
    case HartOperationRisk::Calibration:
        return QStringLiteral("校准/调整");
    case HartOperationRisk::Unknown:
        // Unknown shares the text after the switch with values that match no enumerator, so an
        // unexpected number is shown as the most severe class. Without a default label, compilers
        // can warn when a new enumerator is not handled.
        break;
    }
    return QStringLiteral("未知或不可逆操作");
}

bool isHartProcessTelemetryBurst(const HartFrame& frame)
{
    // Two bytes is the least a response carries, namely response code and device status. This test
    // does not look for measured values after them.
    if (frame.frameType != 1 || !frame.isResponse || !frame.checksumValid || frame.data.size() < 2)
        return false;
    const int command = hartFrameCommandNumber(frame);
    return command == 1 || command == 2 || command == 3 || command == 33;
}

bool mayPopulateHartValueCache(const HartExecutionSafetyPlan& plan, bool readBackVerified)
{
    if (plan.risk == HartOperationRisk::ReadOnly)
        return true;
    // Both conditions count: a verified flag passed with a plan that has no read-back does not
    // open the cache, and neither does a planned read-back that has not been verified.
    return plan.readBackVerification && readBackVerified;
}

int findStructuredHartReadBackCommand(const HartCommandDefinition& writeDefinition,
                                      const QList<HartCommandDefinition>& availableDefinitions)
{
    // Without request fields the pairing below would be empty and contain no -1, so unrelated read
    // commands would count as covering the write.
    if (writeDefinition.requestFields.isEmpty() || writeDefinition.ddRevision.isEmpty())
        return -1;

    const QList<HartCommandField>& requestFields = writeDefinition.requestFields;
    // The aliases of one command record share its revision text and its response fields: each
    // shared text is compared, and each shared field list paired and scored, once per search.
    QHash<std::pair<const QChar*, qsizetype>, bool> sameRevisionAs;
    // The keys are addresses of shared data, not contents. They stay valid because the candidate
    // list is not changed during the search, and constData does not detach a shared list. A stored
    // empty optional means that the pairing was tried and failed, so it is not tried again.
    QHash<std::pair<const HartCommandField*, qsizetype>, std::optional<qint64>> scoreOf;
    qint64 bestScore = -1;
    int bestCommand = -1;
    for (const HartCommandDefinition& candidate : availableDefinitions) {
        // A read-back is sent without parameters, so a candidate that needs request fields is left
        // out, as is one that has no response fields to compare.
        if (!candidate.sendable || candidate.commandNumber < 0 || !candidate.requestFields.isEmpty()
            || !accessIs(candidate.access, "read") || candidate.responseFields.isEmpty())
            continue;
        const auto revisionKey = std::make_pair(candidate.ddRevision.constData(), candidate.ddRevision.size());
        auto revision = sameRevisionAs.constFind(revisionKey);
        if (revision == sameRevisionAs.cend())
            revision = sameRevisionAs.insert(revisionKey, sameRevision(candidate.ddRevision, writeDefinition.ddRevision));
        if (!revision.value())
            continue;

        const auto fieldsKey = std::make_pair(candidate.responseFields.constData(), candidate.responseFields.size());
        auto known = scoreOf.constFind(fieldsKey);
        if (known == scoreOf.cend()) {
            std::optional<qint64> scored;
            const QList<int> partners = pairedResponseFields(requestFields, candidate.responseFields);
            // One request field without a partner rules the candidate out, since part of the write
            // would remain unchecked.
            if (!partners.contains(-1)) {
                // Every request field claimed a distinct response field, so all of them are
                // claimed exactly when the two lists are equally long.
                qint64 score = 0;
                // Fields at the same position earn 10 each, and every response field costs 1. For
                // a write of two fields, a response with just these two in order scores 20 + 1000
                // - 2 = 1018, while one with a third field after them scores 20 - 3 = 17.
                for (int i = 0; i < partners.size(); ++i) {
                    if (partners.at(i) == i)
                        score += 10;
                }
                if (partners.size() == candidate.responseFields.size())
                    score += 1000;
                score -= candidate.responseFields.size();
                scored = score;
            }
            known = scoreOf.insert(fieldsKey, scored);
        }
        // This tests whether a score exists, not whether it is nonzero; a stored score of 0 goes
        // on to the comparison.
        if (!known.value())
            continue;
        const qint64 score = *known.value();

        // On equal scores the lower command number wins, so the result does not depend on the
        // order of the list.
        if (score > bestScore || (score == bestScore && (bestCommand < 0 || candidate.commandNumber < bestCommand))) {
            bestScore = score;
            bestCommand = candidate.commandNumber;
        }
    }
    return bestCommand;
}

HartCommandDefinition resolveHartReadBackCommand(const HartExecutionSafetyPlan& plan,
                                                 const HartCommandDefinition& writeDefinition,
                                                 const QList<HartCommandDefinition>& availableDefinitions)
{
    if (plan.readBackKind == 0 || plan.readBackCommand < 0)
        return HartCommandDefinition();
    if (plan.readBackKind != 1 && plan.readBackKind != 2)
        return HartCommandDefinition();

    // Several definitions can carry the planned number, so the number alone does not settle the
    // choice; access, request fields and revision are tested again here.
    for (const HartCommandDefinition& candidate : availableDefinitions) {
        if (!candidate.sendable || candidate.commandNumber != plan.readBackCommand
            || !candidate.requestFields.isEmpty() || !accessIs(candidate.access, "read"))
            continue;
        if (!writeDefinition.ddRevision.isEmpty() && !sameRevision(writeDefinition.ddRevision, candidate.ddRevision))
            continue;
        if (plan.readBackKind == 1)
            return candidate;
        // For kind 2 the search is repeated on this one candidate, to make sure that this
        // definition, and not merely another with the same number, pairs with the write. The write
        // definition in the list cannot be the match: with request fields it is skipped, and
        // without them the search returns -1.
        if (sameRevision(writeDefinition.ddRevision, candidate.ddRevision)
            && findStructuredHartReadBackCommand(writeDefinition, {writeDefinition, candidate}) >= 0)
            return candidate;
    }

    // Kind 1 compares fixed byte positions and needs no DD fields, so a built-in definition can
    // stand in when the list offers none. Kind 2 has no such fallback and ends with a
    // default-constructed definition, which callers must be ready for.
    if (plan.readBackKind == 1) {
        const QList<HartCommandDefinition> builtIns = HartCommandRepository::builtInCommands();
        for (const HartCommandDefinition& builtIn : builtIns) {
            if (builtIn.commandNumber == plan.readBackCommand && builtIn.requestFields.isEmpty()
                && accessIs(builtIn.access, "read")) {
                HartCommandDefinition result = builtIn;
                // The copy takes on the revision of the write, so that the returned definition
                // carries the same revision text as the command it checks.
                result.ddRevision = writeDefinition.ddRevision;
                return result;
            }
        }
    }
    return HartCommandDefinition();
}

HartReadBackVerification verifyHartReadBack(const HartExecutionSafetyPlan& plan,
                                            const HartCommandDefinition& writeDefinition,
                                            const QByteArray& writePayload,
                                            const HartCommandDefinition& readDefinition,
                                            const QByteArray& readResponse)
{
    if (!plan.readBackVerification || plan.readBackKind == 0 || plan.readBackCommand < 0)
        return verdict(false, QStringLiteral("该操作没有可执行的独立回读计划。"));
    // A reply to another command could hold equal bytes at the compared positions by chance, so
    // the number is checked before any bytes. The response passed in must start after response
    // code and device status, or the compared offsets would be two bytes off.
    if (readDefinition.commandNumber != plan.readBackCommand) {
        return verdict(false, QStringLiteral("实际回读 CMD %1 与计划 CMD %2 不一致。")
                                  .arg(readDefinition.commandNumber)
                                  .arg(plan.readBackCommand));
    }
    if (plan.readBackKind == 1)
        return verifyStandardReadBack(plan, writeDefinition, writePayload, readResponse);
    if (plan.readBackKind == 2)
        return verifyDdReadBack(writeDefinition, writePayload, readDefinition, readResponse);
    return verdict(false, QStringLiteral("该操作没有可执行的独立回读计划。"));
}

QStringList describeHartRequestPayload(const HartCommandDefinition& definition, const QByteArray& payload)
{
    QStringList lines;
    const QList<HartCommandField>& fields = definition.requestFields;
    for (int i = 0; i < fields.size(); ++i) {
        const HartCommandField& field = fields.at(i);
        bool complete = false;
        const QByteArray bytes = logicalFieldBytes(fields, i, payload, &complete);
        // Upper-casing is applied to the digits alone, which keeps the prefix in lower case: id 26
        // becomes 0x1A.
        const QString suffix = field.variableId == 0
                                   ? QString()
                                   : QStringLiteral(" · variable 0x%1").arg(QString::number(field.variableId, 16).toUpper());
        const QString label = fieldDisplayLabel(field);
        // A short field gets its own line and the loop goes on, because a later field with an
        // explicit lower offset may still be complete.
        if (!complete) {
            lines.append(QStringLiteral("%1%2：载荷字节不足").arg(label, suffix));
            continue;
        }
        // The value is shown as hexadecimal bytes and is not decoded by type; for a packed bit
        // field these are the masked and shifted bytes, not the raw ones.
        QString value = QStringLiteral("0x%1").arg(QString::fromLatin1(bytes.toHex().toUpper()));
        const QString unit = field.unit.trimmed();
        if (!unit.isEmpty())
            value += QStringLiteral(" · 单位 %1").arg(unit);
        lines.append(QStringLiteral("%1%2：%3").arg(label, suffix, value));
    }
    return lines;
}
