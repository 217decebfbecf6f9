// Command lookups of the DD workspace page: by HART command number, by DD variable and by the
// name a menu entry gives. The page's command list never changes after the load, so it is indexed
// once; every lookup gives what a walk over the whole list in its order would give.
//
// A package may name one command record under thousands of command rows (aliases), which all
// share the record's fields and DD item texts: the names of a record are indexed once for all its
// aliases, a lookup by variable takes of each record only the aliases the deduplication can keep,
// and its answer is kept, since the list does not change.

#include "dd_device_page.h"

#include "dd_command_list.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The positions of both lists, ascending, each once.
QList<qsizetype> mergedPositions(const QList<qsizetype>& a, const QList<qsizetype>& b)
{
    QList<qsizetype> merged;
    merged.reserve(a.size() + b.size());
    std::set_union(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(merged));
    return merged;
}

void appendPosition(QHash<QString, QList<qsizetype>>* index, const QString& key, qsizetype position)
{
    QList<qsizetype>& positions = (*index)[key];
    if (positions.isEmpty() || positions.last() != position)
        positions.append(position);
}

// Of the commands of one number, in list order: a sendable one over one that is not, then one
// with request fields over one without; the first of equals.
bool preferredForNumber(const HartCommandDefinition& candidate, const HartCommandDefinition& current)
{
    return (candidate.sendable && !current.sendable)
           || (candidate.sendable == current.sendable && !candidate.requestFields.isEmpty()
               && current.requestFields.isEmpty());
}

// What dedupeCommandsPreferExecutable keeps of two commands of one number (or, without a number,
// of one identifier): whether the later one replaces the earlier.
bool replacesInLookup(const HartCommandDefinition& candidate, const HartCommandDefinition& current)
{
    return candidate.commandNumber >= 0 ? preferredForNumber(candidate, current)
                                        : candidate.sendable && !current.sendable;
}

template <typename Key>
void offerForNumber(QHash<Key, qsizetype>* chosen, const Key& key, const QList<HartCommandDefinition>& commands,
                    qsizetype position)
{
    const auto known = chosen->find(key);
    if (known == chosen->end())
        chosen->insert(key, position);
    else if (preferredForNumber(commands.at(position), commands.at(*known)))
        *known = position;
}

// The storage of a text or list, which the commands that share it have in common.
template <typename T>
std::pair<const void*, qsizetype> storageOf(const T& shared)
{
    return {shared.constData(), shared.size()};
}

// The four shared parts of a command record: request and response fields, request and reply
// item texts.
using RecordStorage = std::pair<std::pair<std::pair<const void*, qsizetype>, std::pair<const void*, qsizetype>>,
                                std::pair<std::pair<const void*, qsizetype>, std::pair<const void*, qsizetype>>>;

RecordStorage recordStorageOf(const HartCommandDefinition& command)
{
    return {{storageOf(command.requestFields), storageOf(command.responseFields)},
            {storageOf(command.requestItemNames), storageOf(command.replyItemNames)}};
}

}  // namespace

void DdDevicePage::indexCommands()
{
    static const QRegularExpression itemSeparators(QStringLiteral("[,\\s|/]+"));
    libraryCommands = dedupeCommandsPreferExecutable(commands);
    commandScopeKeys.clear();
    commandByNumber.clear();
    commandByNumberInScope.clear();
    commandByMenuName.clear();
    commandGroupCandidates.clear();
    groupsByFieldName.clear();
    groupsByItemWord.clear();
    foldedItemTextOf.clear();
    foldedItemTexts.clear();
    variableCommands.clear();
    groupCommands.clear();
    commandScopeKeys.reserve(commands.size());
    // Of each group, the candidate for each scope and number (identifier without a number).
    QHash<RecordStorage, qsizetype> groupOf;
    QHash<std::pair<qsizetype, std::pair<QString, int>>, qsizetype> candidateByNumber;
    QHash<std::pair<qsizetype, std::pair<QString, QString>>, qsizetype> candidateById;
    const auto foldItemText = [this](const QString& text) {
        const auto key = std::pair<const QChar*, qsizetype>(text.constData(), text.size());
        if (foldedItemTextOf.contains(key))
            return;
        foldedItemTextOf.insert(key, foldedItemTexts.size());
        foldedItemTexts.append(FoldedItemText{text.toLower(), commandLibraryKeywords(text)});
    };
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const HartCommandDefinition& command = commands.at(i);
        commandScopeKeys.append(ddRevisionScopeKey(command.ddRevision));
        const QString& scope = commandScopeKeys.last();
        offerForNumber(&commandByNumber, command.commandNumber, commands, i);
        offerForNumber(&commandByNumberInScope, std::pair<int, QString>(command.commandNumber, scope), commands, i);
        const auto menuName =
            std::pair<QString, QString>((command.ddName.isEmpty() ? command.id : command.ddName).toCaseFolded(), scope);
        if (!commandByMenuName.contains(menuName))
            commandByMenuName.insert(menuName, i);
        foldItemText(command.requestItemNames);
        foldItemText(command.replyItemNames);

        const auto known = groupOf.constFind(recordStorageOf(command));
        const qsizetype group = known != groupOf.cend() ? *known : commandGroupCandidates.size();
        if (known == groupOf.cend()) {
            groupOf.insert(recordStorageOf(command), group);
            commandGroupCandidates.append(QList<qsizetype>());
            for (const HartCommandField& field : command.requestFields)
                appendPosition(&groupsByFieldName, field.name.toCaseFolded(), group);
            for (const HartCommandField& field : command.responseFields)
                appendPosition(&groupsByFieldName, field.name.toCaseFolded(), group);
            for (const QString& text : {command.requestItemNames, command.replyItemNames}) {
                for (const QString& word : foldedItemText(text)->lower.split(itemSeparators, Qt::SkipEmptyParts))
                    appendPosition(&groupsByItemWord, word, group);
            }
        }
        const auto offer = [&](auto* candidates, const auto& candidateKey) {
            const auto held = candidates->find(candidateKey);
            if (held == candidates->end())
                candidates->insert(candidateKey, i);
            else if (replacesInLookup(command, commands.at(*held)))
                *held = i;
        };
        if (command.commandNumber >= 0)
            offer(&candidateByNumber, std::pair<qsizetype, std::pair<QString, int>>(group, {scope, command.commandNumber}));
        else
            offer(&candidateById, std::pair<qsizetype, std::pair<QString, QString>>(group, {scope, command.id}));
    }
    for (const qsizetype position : std::as_const(candidateByNumber))
        commandGroupCandidates[groupOf.value(recordStorageOf(commands.at(position)))].append(position);
    for (const qsizetype position : std::as_const(candidateById))
        commandGroupCandidates[groupOf.value(recordStorageOf(commands.at(position)))].append(position);
    for (QList<qsizetype>& candidates : commandGroupCandidates)
        std::sort(candidates.begin(), candidates.end());
}

const DdDevicePage::FoldedItemText* DdDevicePage::foldedItemText(const QString& text) const
{
    const qsizetype position = foldedItemTextOf.value({text.constData(), text.size()}, -1);
    return position >= 0 ? &foldedItemTexts.at(position) : nullptr;
}

QString DdDevicePage::lookupScope(const QString& revision) const
{
    const QString scope = revision.isEmpty() ? executionRevision() : revision;
    return scope.isEmpty() ? QString() : ddRevisionScopeKey(scope);
}

HartCommandDefinition DdDevicePage::findCommandByNumber(int commandNumber, const QString& revision) const
{
    const QString scope = lookupScope(revision);
    const qsizetype position = scope.isEmpty() ? commandByNumber.value(commandNumber, -1)
                                               : commandByNumberInScope.value({commandNumber, scope}, -1);
    return position >= 0 ? commands.at(position) : HartCommandDefinition();
}

QList<HartCommandDefinition> DdDevicePage::findCommandsForVariable(const QString& variableName,
                                                                    const QString& revision) const
{
    if (variableName.isEmpty())
        return {};
    const QString scope = lookupScope(revision);
    const auto key = std::pair<QString, QString>(variableName, scope);
    const auto known = variableCommands.constFind(key);
    if (known != variableCommands.cend())
        return *known;
    // The commands of the groups that name the variable, in list order: of each group only its
    // candidates, which hold every command the deduplication keeps. All variables of one group
    // share that group's answer.
    const QList<qsizetype> groups = mergedPositions(groupsByFieldName.value(variableName.toCaseFolded()),
                                                    groupsByItemWord.value(variableName.toLower()));
    const auto commandsOf = [&](const QList<qsizetype>& ofGroups) {
        QList<qsizetype> positions;
        for (const qsizetype group : ofGroups) {
            for (const qsizetype position : commandGroupCandidates.at(group)) {
                if (scope.isEmpty() || commandScopeKeys.at(position) == scope)
                    positions.append(position);
            }
        }
        std::sort(positions.begin(), positions.end());
        QList<HartCommandDefinition> matches;
        matches.reserve(positions.size());
        for (const qsizetype position : std::as_const(positions))
            matches.append(commands.at(position));
        return dedupeCommandsPreferExecutable(matches);
    };
    QList<HartCommandDefinition> found;
    if (groups.size() == 1) {
        const auto groupKey = std::pair<qsizetype, QString>(groups.first(), scope);
        auto ofGroup = groupCommands.constFind(groupKey);
        if (ofGroup == groupCommands.cend())
            ofGroup = groupCommands.insert(groupKey, commandsOf(groups));
        found = *ofGroup;
    } else {
        found = commandsOf(groups);
    }
    return *variableCommands.insert(key, found);
}

const HartCommandDefinition* DdDevicePage::findMenuCommand(const QString& entryName, const QString& revision) const
{
    const qsizetype position = commandByMenuName.value({entryName.toCaseFolded(), ddRevisionScopeKey(revision)}, -1);
    return position >= 0 ? &commands.at(position) : nullptr;
}

namespace {

// What identifies a definition of `commands` for the answers the page keeps.
QString commandAnswerKey(const HartCommandDefinition& command)
{
    return QStringLiteral("%1\x1F%2\x1F%3\x1F%4\x1F%5\x1F%6\x1F%7")
        .arg(command.id, QString::number(command.commandNumber), command.ddRevision, command.access,
             QString::number(command.requestFields.size()), QString::number(command.responseFields.size()),
             QString::number(int(command.sendable)));
}

}  // namespace

int DdDevicePage::pairedReadCommandNumber(const HartCommandDefinition& writeCommand) const
{
    if (writeCommand.access.compare(QLatin1String("write"), Qt::CaseInsensitive) != 0
        || writeCommand.requestFields.isEmpty())
        return -1;
    // Asked on every selection and keystroke while a write is selected: worked out once per
    // command, since `commands` never changes after the load.
    const QString key = commandAnswerKey(writeCommand);
    const auto known = pairedReads.constFind(key);
    if (known != pairedReads.cend()) {
        ++commandAnswerLookups;
        return *known;
    }
    const QString scope = ddRevisionScopeKey(writeCommand.ddRevision);
    // The aliases of one read record share its response fields: each shared list is tested once.
    QHash<std::pair<const HartCommandField*, qsizetype>, bool> carriesAllOf;
    int found = -1;
    for (qsizetype i = 0; i < commands.size() && found < 0; ++i) {
        const HartCommandDefinition& candidate = commands.at(i);
        if (candidate.commandNumber < 0 || commandScopeKeys.at(i) != scope
            || candidate.access.compare(QLatin1String("read"), Qt::CaseInsensitive) != 0
            || candidate.responseFields.isEmpty())
            continue;
        const auto fieldsKey = std::make_pair(candidate.responseFields.constData(), candidate.responseFields.size());
        auto tested = carriesAllOf.constFind(fieldsKey);
        if (tested == carriesAllOf.cend()) {
            ++commandAnswerSearches;
            QSet<QString> responseNames;
            for (const HartCommandField& field : candidate.responseFields)
                responseNames.insert(field.name);
            bool carriesAll = true;
            for (const HartCommandField& field : writeCommand.requestFields)
                carriesAll = carriesAll && responseNames.contains(field.name);
            tested = carriesAllOf.insert(fieldsKey, carriesAll);
        }
        if (tested.value())
            found = candidate.commandNumber;
    }
    pairedReads.insert(key, found);
    return found;
}

HartExecutionSafetyPlan DdDevicePage::planFor(const HartCommandDefinition& command) const
{
    // The plan of a command of the package depends on nothing but `commands`, which never changes
    // after the load: each send, frame and batch step looks it up.
    const QString key = commandAnswerKey(command);
    const auto known = plans.constFind(key);
    if (known != plans.cend()) {
        ++commandAnswerLookups;
        return *known;
    }
    ++commandAnswerSearches;
    const HartExecutionSafetyPlan plan = planHartExecution(command, commands);
    plans.insert(key, plan);
    return plan;
}
