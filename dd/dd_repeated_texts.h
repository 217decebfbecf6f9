#pragma once

// One copy of each text that many rows of a table repeat.
// Private to the dd/ folder and its tests.

#include "dd_load_budget.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace dd_internal {

// One copy of each text that many rows repeat (kind words, type words, annotations), kept for the
// first few distinct texts, so that the rows share it instead of holding a copy each.
class RepeatedTexts
{
public:
    // The text, shared with the rows before that gave it when it is one of the first few; the
    // bytes of a text of its own, when one is made, are added to `ownBytes`.
    QString take(QStringView text, qint64* ownBytes = nullptr)
    {
        for (const QString& known : std::as_const(m_known)) {
            if (known == text)
                return known;
        }
        QString copy = text.toString();
        if (m_known.size() < kMaxKept)
            m_known.append(copy);
        if (ownBytes)
            *ownBytes += DdLoadBudget::textBytes(copy);
        return copy;
    }

private:
    static constexpr int kMaxKept = 32;
    QList<QString> m_known;
};

}  // namespace dd_internal
