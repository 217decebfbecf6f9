#include "hart_trace_model.h"

#include "hart_frame.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

// A row passes the search when every word occurs, ignoring case, in the row's search text: the
// time stamp, direction, transaction, address, "CMD n", raw hex, data, result, checksum and
// detail joined by single blanks. A word holds no white space, so it occurs in that joined text
// exactly when it occurs in one of its parts; the parts are therefore searched one by one, and
// the time stamp and the hex text, which take work to build, only for words that could occur in
// them.

namespace {

// Whether every character of the word, case-folded, is one of `allowed`.
bool foldsIntoOnly(const QString& word, QLatin1String allowed)
{
    for (const QChar ch : word) {
        if (allowed.indexOf(ch.toCaseFolded()) < 0)
            return false;
    }
    return true;
}

} // namespace

HartTraceFilterProxyModel::HartTraceFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

QString HartTraceFilterProxyModel::searchText() const
{
    return search;
}

QString HartTraceFilterProxyModel::directionFilter() const
{
    return direction;
}

bool HartTraceFilterProxyModel::issuesOnly() const
{
    return problemsOnly;
}

void HartTraceFilterProxyModel::setSearchText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == search)
        return;
    search = trimmed;

    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"));
    words.clear();
    const QStringList parts = search.split(whiteSpaceRun, Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        SearchWord word;
        word.matcher = QStringMatcher(part, Qt::CaseInsensitive);
        word.mayMatchTime = foldsIntoOnly(part, QLatin1String("0123456789-:."));
        word.mayMatchHex = foldsIntoOnly(part, QLatin1String("0123456789abcdef"));
        words.append(word);
    }
    invalidate();
}

void HartTraceFilterProxyModel::setDirectionFilter(const QString& newDirection)
{
    const QString trimmed = newDirection.trimmed();
    if (trimmed == direction)
        return;
    direction = trimmed;
    invalidate();
}

void HartTraceFilterProxyModel::setIssuesOnly(bool issuesOnly)
{
    if (issuesOnly == problemsOnly)
        return;
    problemsOnly = issuesOnly;
    invalidate();
}

bool HartTraceFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* model = qobject_cast<const HartTraceModel*>(sourceModel());
    if (!model || sourceParent.isValid())
        return false;

    const HartTraceEntry entry = model->entryAt(sourceRow);
    if (!direction.isEmpty() && entry.direction.compare(direction, Qt::CaseInsensitive) != 0)
        return false;
    if (problemsOnly && !entry.problem)
        return false;
    if (words.isEmpty())
        return true;

    const QString transaction = entry.transactionId == 0 ? QString() : QString::number(entry.transactionId);
    const QString command =
        entry.command < 0 ? QStringLiteral("CMD ") : QStringLiteral("CMD %1").arg(entry.command);
    const QString* const plainParts[] = {&entry.direction, &transaction, &entry.address, &command,
                                         &entry.data,      &entry.result, &entry.checksum, &entry.detail};
    std::optional<QString> time;
    std::optional<QString> hex;

    for (const SearchWord& word : words) {
        bool found = false;
        for (const QString* part : plainParts) {
            if (word.matcher.indexIn(*part) >= 0) {
                found = true;
                break;
            }
        }
        if (!found && word.mayMatchTime) {
            if (!time)
                time = hartTraceTimestampText(entry.timestamp);
            found = word.matcher.indexIn(*time) >= 0;
        }
        if (!found && word.mayMatchHex) {
            if (!hex)
                hex = bytesToHex(entry.raw);
            found = word.matcher.indexIn(*hex) >= 0;
        }
        if (!found)
            return false;
    }
    return true;
}
