#include "dd_command_list.h"

#include <QHash>

#include <algorithm>

namespace {

bool accessIs(const HartCommandDefinition& definition, const char* word)
{
    return definition.access.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool containsAny(const QString& text, std::initializer_list<const char*> keywords)
{
    for (const char* keyword : keywords) {
        if (text.contains(QString::fromUtf8(keyword)))
            return true;
    }
    return false;
}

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
    return QStringLiteral("操作");
}

QStringList commandFilterKeys()
{
    return {QStringLiteral("all"), QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("ready")};
}

bool commandMatchesFilterKey(const HartCommandDefinition& definition, const QString& filterKey, const QString& query)
{
    if (filterKey == QLatin1String("read") && !accessIs(definition, "read"))
        return false;
    if (filterKey == QLatin1String("write") && !accessIs(definition, "write") && !accessIs(definition, "action"))
        return false;
    if (filterKey == QLatin1String("ready") && !(definition.sendable && definition.commandNumber >= 0))
        return false;
    if (query.isEmpty())
        return true;
    return definition.name.toLower().contains(query) || definition.ddName.toLower().contains(query)
        || definition.requestItemNames.toLower().contains(query) || definition.replyItemNames.toLower().contains(query)
        || QString::number(definition.commandNumber).contains(query);
}

QStringList commandLibraryGroups()
{
    return {QStringLiteral("在线参数"), QStringLiteral("设备设置"), QStringLiteral("诊断与服务"), QStringLiteral("厂商功能")};
}

CommandLibraryPlace commandLibraryPlace(const HartCommandDefinition& definition)
{
    const int number = definition.commandNumber;
    if ((definition.category == QLatin1String("DD Vendor") && number > 48) || number < 0) {
        return {QStringLiteral("厂商功能"),
                definition.ddRevision.isEmpty() ? QStringLiteral("设备专用命令") : definition.ddRevision};
    }
    const QString text = QStringLiteral("%1 %2 %3 %4")
                             .arg(definition.name, definition.ddName, definition.requestItemNames,
                                  definition.replyItemNames)
                             .toLower();
    const bool mentionsCalibration = containsAny(text, {"calibr", "trim", "校准"});
    if (accessIs(definition, "write")) {
        if (containsAny(text, {"range", "量程"}))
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
    if (containsAny(text, {"reset", "诊断"}))
        return {QStringLiteral("诊断与服务"), QStringLiteral("设备服务")};
    if (number == 1 || number == 2 || number == 3 || number == 9 || number == 33
        || containsAny(text, {"variable", "pv", "变量"}))
        return {QStringLiteral("在线参数"), QStringLiteral("过程变量")};
    if (containsAny(text, {"status", "状态"}))
        return {QStringLiteral("诊断与服务"), QStringLiteral("设备状态")};
    return {QStringLiteral("在线参数"), QStringLiteral("设备信息")};
}
