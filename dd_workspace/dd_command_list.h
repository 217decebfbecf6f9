#pragma once

// How the DD workspace lists commands: one definition per command, the direction word of a
// command, the test of the command filter and search, and the group of the command library a
// command belongs to. Pure functions of their arguments.

#include "hart_command.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One definition per command number across all revisions (per identifier for commands without a
// number): a sendable definition replaces one that is not; among equally sendable definitions of
// one number, one with request fields replaces one without; otherwise the first stays. Sorted:
// sendable first, then by number, then by name (UTF-16 code units). The input is not changed.
QList<HartCommandDefinition> dedupeCommandsPreferExecutable(const QList<HartCommandDefinition>& list);

// "读取" for the access word "read", "写入" for "write" (ignoring case), "操作" for anything else.
QString directionText(const QString& access);

// The command filter keys, in the order the filter offers them.
QStringList commandFilterKeys();

// The test of the command filter key ("all", "read", "write" also taking "action", "ready" for a
// sendable command with a number; any other key sets no condition) and of the search query, which
// must already be trimmed and lower-cased (empty: no condition). The query is looked for in the
// name, the DD name, the two DD item texts and the command number in decimal ("-1" without one).
bool commandMatchesFilterKey(const HartCommandDefinition& definition, const QString& filterKey, const QString& query);
// The two halves of that test: the filter key alone, and the search of a non-empty query, whose
// answer for each of the two DD item texts `itemTextContains` gives (whether the lower-cased text
// holds the query), so that a caller can work it out once for a text many commands share.
bool commandPassesFilterKey(const HartCommandDefinition& definition, const QString& filterKey);
bool commandContainsQuery(const HartCommandDefinition& definition, const QString& query,
                          const std::function<bool(const QString&)>& itemTextContains);

// Where a command stands in the command library: one of the four groups and a sub-group.
struct CommandLibraryPlace
{
    QString group;
    QString subGroup;
};

// The four groups of the library, in their order.
QStringList commandLibraryGroups();
// The keywords that place a command in the library, as bits.
namespace CommandLibraryKeyword {
enum : int {
    Calibration = 1,  // "calibr", "trim", "校准"
    Range = 2,        // "range", "量程"
    Service = 4,      // "reset", "诊断"
    Variable = 8,     // "variable", "pv", "变量"
    Status = 16,      // "status", "状态"
};
}
// The keywords a text holds, ignoring case.
int commandLibraryKeywords(const QString& text);

// The group and sub-group of a command, from its category, number, access word and the keywords
// of its name, DD name and DD item texts.
CommandLibraryPlace commandLibraryPlace(const HartCommandDefinition& definition);
// The same with the keywords of the two DD item texts given (commandLibraryKeywords of each, or'ed).
CommandLibraryPlace commandLibraryPlace(const HartCommandDefinition& definition, int itemKeywords);
