// Command lookups of the DD workspace page: by HART command number, by DD variable and by the
// name a menu entry gives. The page's command list never changes after the load, so it is indexed
// once; every lookup gives what a walk over the whole list in its order would give.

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

}  // namespace

void DdDevicePage::indexCommands()
{
    static const QRegularExpression itemSeparators(QStringLiteral("[,\\s|/]+"));
    libraryCommands = dedupeCommandsPreferExecutable(commands);
    commandScopeKeys.clear();
    commandByNumber.clear();
    commandByNumberInScope.clear();
    commandsByMenuName.clear();
    commandsByFieldName.clear();
    commandsByItemWord.clear();
    commandScopeKeys.reserve(commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const HartCommandDefinition& command = commands.at(i);
        commandScopeKeys.append(ddRevisionScopeKey(command.ddRevision));
        offerForNumber(&commandByNumber, command.commandNumber, commands, i);
        offerForNumber(&commandByNumberInScope, std::pair<int, QString>(command.commandNumber, commandScopeKeys.last()),
                       commands, i);
        appendPosition(&commandsByMenuName, (command.ddName.isEmpty() ? command.id : command.ddName).toCaseFolded(), i);
        for (const HartCommandField& field : command.requestFields)
            appendPosition(&commandsByFieldName, field.name.toCaseFolded(), i);
        for (const HartCommandField& field : command.responseFields)
            appendPosition(&commandsByFieldName, field.name.toCaseFolded(), i);
        const QString itemText = QStringLiteral("%1 %2").arg(command.requestItemNames, command.replyItemNames).toLower();
        for (const QString& word : itemText.split(itemSeparators, Qt::SkipEmptyParts))
            appendPosition(&commandsByItemWord, word, i);
    }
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
    QList<HartCommandDefinition> matches;
    const QList<qsizetype> positions = mergedPositions(commandsByFieldName.value(variableName.toCaseFolded()),
                                                       commandsByItemWord.value(variableName.toLower()));
    for (const qsizetype position : positions) {
        if (scope.isEmpty() || commandScopeKeys.at(position) == scope)
            matches.append(commands.at(position));
    }
    return dedupeCommandsPreferExecutable(matches);
}

const HartCommandDefinition* DdDevicePage::findMenuCommand(const QString& entryName, const QString& revision) const
{
    const QString scope = ddRevisionScopeKey(revision);
    for (const qsizetype position : commandsByMenuName.value(entryName.toCaseFolded())) {
        if (commandScopeKeys.at(position) == scope)
            return &commands.at(position);
    }
    return nullptr;
}

int DdDevicePage::pairedReadCommandNumber(const HartCommandDefinition& writeCommand) const
{
    if (writeCommand.access.compare(QLatin1String("write"), Qt::CaseInsensitive) != 0
        || writeCommand.requestFields.isEmpty())
        return -1;
    const QString scope = ddRevisionScopeKey(writeCommand.ddRevision);
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const HartCommandDefinition& candidate = commands.at(i);
        if (candidate.commandNumber < 0 || commandScopeKeys.at(i) != scope
            || candidate.access.compare(QLatin1String("read"), Qt::CaseInsensitive) != 0
            || candidate.responseFields.isEmpty())
            continue;
        QSet<QString> responseNames;
        for (const HartCommandField& field : candidate.responseFields)
            responseNames.insert(field.name);
        bool carriesAll = true;
        for (const HartCommandField& field : writeCommand.requestFields)
            carriesAll = carriesAll && responseNames.contains(field.name);
        if (carriesAll)
            return candidate.commandNumber;
    }
    return -1;
}
