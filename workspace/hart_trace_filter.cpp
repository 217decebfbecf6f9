#include "hart_trace_model.h"

#include "hart_frame.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Everything a search word may match in one row, the parts joined by single blanks.
QString searchableText(const HartTraceEntry& entry)
{
    const QStringList parts = {
        entry.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
        entry.direction,
        entry.transactionId == 0 ? QString() : QString::number(entry.transactionId),
        entry.address,
        QStringLiteral("CMD %1").arg(entry.command < 0 ? QString() : QString::number(entry.command)),
        bytesToHex(entry.raw),
        entry.data,
        entry.result,
        entry.checksum,
        entry.detail,
    };
    return parts.join(QLatin1Char(' '));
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
    if (search.isEmpty())
        return true;

    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"));
    const QString text = searchableText(entry);
    const QStringList words = search.split(whiteSpaceRun, Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (text.indexOf(word, 0, Qt::CaseInsensitive) < 0)
            return false;
    }
    return true;
}
