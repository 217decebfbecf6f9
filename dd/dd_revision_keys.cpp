#include "dd_catalog.h"
#include "dd_catalog_internal.h"

#include <QStringList>

namespace {

const QChar kUnitSeparator(0x1F);

// Both parts of "X/Y" as hexadecimal numbers of at most 0xFFFF; none otherwise. The text has
// exactly two parts when it holds exactly one '/'. Called for every record the readers join, so it
// works on views of the text instead of splitting it.
std::optional<quint32> ordinalOfParts(const QString& revision)
{
    const qsizetype slash = revision.indexOf(QLatin1Char('/'));
    if (slash < 0 || revision.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return std::nullopt;
    const QStringView text(revision);
    bool firstOk = false;
    bool secondOk = false;
    const uint first = text.left(slash).toUInt(&firstOk, 16);
    const uint second = text.mid(slash + 1).toUInt(&secondOk, 16);
    if (!firstOk || !secondOk || first > 0xFFFF || second > 0xFFFF)
        return std::nullopt;
    return (quint32(first) << 16) | quint32(second);
}

}  // namespace

QString ddRevisionScopeKey(const QString& revision)
{
    if (const std::optional<quint32> ordinal = ordinalOfParts(revision))
        return QString::number(*ordinal, 16);
    return revision.trimmed().toCaseFolded();
}

namespace dd_internal {

std::optional<quint32> revisionOrdinal(const QString& revision)
{
    return ordinalOfParts(revision);
}

bool revisionKeyIsNewer(const QString& a, const QString& b)
{
    const std::optional<quint32> ordinalA = revisionOrdinal(a);
    const std::optional<quint32> ordinalB = revisionOrdinal(b);
    if (ordinalA.has_value() != ordinalB.has_value())
        return ordinalA.has_value();
    if (ordinalA.has_value())
        return *ordinalA > *ordinalB;
    return QString::compare(a, b, Qt::CaseInsensitive) > 0;
}

// Joined by concatenation, so a revision or name that contains "%1" stays as it is.
QString revisionIdKey(const QString& revision, uint id)
{
    return ddRevisionScopeKey(revision) + kUnitSeparator + QString::number(id);
}

QString revisionNameKey(const QString& revision, const QString& name)
{
    return ddRevisionScopeKey(revision) + kUnitSeparator + name;
}

}  // namespace dd_internal
