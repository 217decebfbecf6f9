#include "dd_method_context.h"

#include "dd_catalog.h"
#include "dd_load_budget.h"
#include "dd_method_sources.h"

#include <QSet>

bool ddMethodContextText(const DdMethod& method, const QString& label, DdLoadBudget* meter, QString* text)
{
    text->clear();
    QString joined = method.name;
    bool full = false;
    const auto join = [&](const QString& part) {
        if (joined.size() + 1 + part.size() > dd_internal::kDdBitFieldJoinedTextLimit) {
            full = true;
            return;
        }
        joined += QLatin1Char(' ');
        joined += part;
    };
    if (!label.isEmpty())
        join(label);

    // The names stop at the first that no longer fits, or once the characters read reach four
    // times those the text may hold: no more of the listings is read than the text can use. The
    // listings of one menu stand together and share its name, so that a listing that shares the
    // name before it costs one comparison.
    constexpr qsizetype kReadLimit = 4 * dd_internal::kDdBitFieldJoinedTextLimit;
    qint64 units = 0;
    qsizetype read = 0;
    const QString* previous = nullptr;
    QSet<QString> joinedNames;
    for (const QString& name : method.menuNames) {
        if (full || read > kReadLimit)
            break;
        if (previous && previous->constData() == name.constData() && previous->size() == name.size()) {
            ++units;
            continue;
        }
        previous = &name;
        read += name.size();
        units += DdLoadBudget::kUnitsPerProbe + name.size() * DdLoadBudget::kUnitsPerCharacter;
        if (joinedNames.contains(name))
            continue;
        joinedNames.insert(name);
        join(name);
    }
    units += joined.size() * DdLoadBudget::kUnitsPerCharacter;
    if (meter && !meter->work(units, DdLoadBudget::Kind::Searches))
        return false;
    *text = std::move(joined);
    return true;
}
