/*
 * Turns HART command definitions into a browsable list: duplicates shrink to one per command
 * number, or per id where the number is negative, and sendable ones sort to the front. A filter
 * key and a search text decide which commands match, while access, number and keyword flags choose
 * a library group and subgroup. No state is kept between calls. Search texts must arrive in lower
 * case, because only the command's side is lowered here.
 */
#include "dd_command_list.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace {

bool accessIs(const HartCommandDefinition& definition, const char* word)
{
    return definition.access.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Plain substring test that respects case, so callers pass lowered text. A keyword also matches
// inside a longer word: "range" is found in "arranged".
bool containsAny(const QString& text, std::initializer_list<const char*> keywords)
{
    for (const char* keyword : keywords) {
        if (text.contains(QString::fromUtf8(keyword)))
            return true;
    }
    return false;
}

// Sendability decides first; between equals, the candidate wins only if it brings request fields
// and the held one has none. A full tie keeps the earlier definition.
bool replacesByNumber(const HartCommandDefinition& candidate, const HartCommandDefinition& held)
{
    if (candidate.sendable != held.sendable)
        return candidate.sendable;
    return !candidate.requestFields.isEmpty() && held.requestFields.isEmpty();
}

}  // namespace

QList<HartCommandDefinition> dedupeCommandsPreferExecutable(const QList<HartCommandDefinition>& list)
{
    QList<HartCommandDefinition> held;
    // Both maps store positions in held. They stay valid because entries are replaced in place and
    // never removed, and sorting waits until the lookups are done.
    QHash<int, qsizetype> byNumber;
    QHash<QString, qsizetype> byId;
    for (const HartCommandDefinition& definition : list) {
        if (definition.commandNumber >= 0) {
            const auto known = byNumber.constFind(definition.commandNumber);
            if (known == byNumber.cend()) {
                byNumber.insert(definition.commandNumber, held.size());
                held.append(definition);
            } else if (replacesByNumber(definition, held.at(*known))) {
                held[*known] = definition;
            }
            continue;
        }
        const auto known = byId.constFind(definition.id);
        if (known == byId.cend()) {
            byId.insert(definition.id, held.size());
            held.append(definition);
        } else if (definition.sendable && !held.at(*known).sendable) {
            held[*known] = definition;
        }
    }
    // Negative numbers come first within their sendable or non-sendable half. Entries equal in all
    // three keys keep their input order.
    std::stable_sort(held.begin(), held.end(), [](const HartCommandDefinition& a, const HartCommandDefinition& b) {
        if (a.sendable != b.sendable)
            return a.sendable;
        if (a.commandNumber != b.commandNumber)
            return a.commandNumber < b.commandNumber;
        return a.name < b.name;
    });
    return held;
}

QString directionText(const QString& access)
{
    if (access.compare(QLatin1String("read"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("读取");
    if (access.compare(QLatin1String("write"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("写入");
    // Any other access, including an empty one, gets this text.
    return QStringLiteral("操作");
}

QStringList commandFilterKeys()
{
    return {QStringLiteral("all"), QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("ready")};
}

bool commandPassesFilterKey(const HartCommandDefinition& definition, const QString& filterKey)
{
    if (filterKey == QLatin1String("read") && !accessIs(definition, "read"))
        return false;
    // The "write" key also admits "action" commands, which would otherwise appear under neither
    // "read" nor "write".
    if (filterKey == QLatin1String("write") && !accessIs(definition, "write") && !accessIs(definition, "action"))
        return false;
    if (filterKey == QLatin1String("ready") && !(definition.sendable && definition.commandNumber >= 0))
        return false;
    // "all" has no test of its own: it passes here, as does any unknown key.
    return true;
}

bool commandContainsQuery(const HartCommandDefinition& definition, const QString& query,
                          const std::function<bool(const QString&)>& itemTextContains)
{
    // The number is matched as decimal text, so "12" finds 12 and also 112. The item texts go
    // through the callback, and only when neither name matches.
    return definition.name.toLower().contains(query) || definition.ddName.toLower().contains(query)
        || itemTextContains(definition.requestItemNames) || itemTextContains(definition.replyItemNames)
        || QString::number(definition.commandNumber).contains(query);
}

bool commandMatchesFilterKey(const HartCommandDefinition& definition, const QString& filterKey, const QString& query)
{
    if (!commandPassesFilterKey(definition, filterKey))
        return false;
    return query.isEmpty() || commandContainsQuery(definition, query, [&query](const QString& text) {
        return text.toLower().contains(query);
    });
}

QStringList commandLibraryGroups()
{
    return {QStringLiteral("在线参数"), QStringLiteral("设备设置"), QStringLiteral("诊断与服务"), QStringLiteral("厂商功能")};
}

int commandLibraryKeywords(const QString& text)
{
    const QString lower = text.toLower();
    int keywords = 0;
    if (containsAny(lower, {"calibr", "trim", "校准"}))
        keywords |= CommandLibraryKeyword::Calibration;
    if (containsAny(lower, {"range", "量程"}))
        keywords |= CommandLibraryKeyword::Range;
    if (containsAny(lower, {"reset", "诊断"}))
        keywords |= CommandLibraryKeyword::Service;
    if (containsAny(lower, {"variable", "pv", "变量"}))
        keywords |= CommandLibraryKeyword::Variable;
    if (containsAny(lower, {"status", "状态"}))
        keywords |= CommandLibraryKeyword::Status;
    return keywords;
}

// The first matching rule wins, so the order of the tests matters. itemKeywords holds the flags of
// the request and reply item names, which lets a caller reuse them.
CommandLibraryPlace commandLibraryPlace(const HartCommandDefinition& definition, int itemKeywords)
{
    const int number = definition.commandNumber;
    // Number 48 itself does not count as vendor-specific here, 49 does if the category matches. A
    // negative number ends here whatever its category.
    if ((definition.category == QLatin1String("DD Vendor") && number > 48) || number < 0) {
        return {QStringLiteral("厂商功能"),
                definition.ddRevision.isEmpty() ? QStringLiteral("设备专用命令") : definition.ddRevision};
    }
    // No keyword holds a blank, so the texts are searched one by one rather than joined.
    const int keywords =
        commandLibraryKeywords(definition.name) | commandLibraryKeywords(definition.ddName) | itemKeywords;
    const bool mentionsCalibration = keywords & CommandLibraryKeyword::Calibration;
    // Access outranks calibration: a write command named "Trim" without a range keyword lands in
    // 基本组态, while an action of that name lands in 校准与微调.
    if (accessIs(definition, "write")) {
        if (keywords & CommandLibraryKeyword::Range)
            return {QStringLiteral("设备设置"), QStringLiteral("量程与输出")};
        return {QStringLiteral("设备设置"), QStringLiteral("基本组态")};
    }
    if (accessIs(definition, "action")) {
        if (mentionsCalibration)
            return {QStringLiteral("诊断与服务"), QStringLiteral("校准与微调")};
        return {QStringLiteral("诊断与服务"), QStringLiteral("设备服务")};
    }
    if (mentionsCalibration)
        return {QStringLiteral("诊断与服务"), QStringLiteral("校准与微调")};
    if (keywords & CommandLibraryKeyword::Service)
        return {QStringLiteral("诊断与服务"), QStringLiteral("设备服务")};
    // These numbers count as process variables even without a keyword. As this precedes the status
    // test, command 3 with "status" in its name still lands in 过程变量, but with "trim" it has
    // already left for calibration.
    if (number == 1 || number == 2 || number == 3 || number == 9 || number == 33
        || (keywords & CommandLibraryKeyword::Variable))
        return {QStringLiteral("在线参数"), QStringLiteral("过程变量")};
    if (keywords & CommandLibraryKeyword::Status)
        return {QStringLiteral("诊断与服务"), QStringLiteral("设备状态")};
    return {QStringLiteral("在线参数"), QStringLiteral("设备信息")};
}

CommandLibraryPlace commandLibraryPlace(const HartCommandDefinition& definition)
{
    return commandLibraryPlace(definition, commandLibraryKeywords(definition.requestItemNames)
                                               | commandLibraryKeywords(definition.replyItemNames));
}
