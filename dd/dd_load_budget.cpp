#include "dd_load_budget.h"

namespace {

QString kindText(DdLoadBudget::Kind kind)
{
    switch (kind) {
    case DdLoadBudget::Kind::Rows:
        return QStringLiteral("表格行");
    case DdLoadBudget::Kind::Texts:
        return QStringLiteral("文本");
    case DdLoadBudget::Kind::Records:
        return QStringLiteral("对象记录");
    case DdLoadBudget::Kind::Items:
        return QStringLiteral("条目引用");
    case DdLoadBudget::Kind::Names:
        return QStringLiteral("关联名称");
    case DdLoadBudget::Kind::Values:
        return QStringLiteral("取值");
    case DdLoadBudget::Kind::Objects:
        return QStringLiteral("对象");
    }
    return QString();
}

}  // namespace

qint64 DdLoadBudget::limitFor(qint64 packageBytes, qint64 ceiling)
{
    return qMin(qMax<qint64>(0, ceiling), qBound(kAllowance, kAllowance + qMax<qint64>(0, packageBytes), kCeiling));
}

void DdLoadBudget::start(qint64 packageBytes, qint64 ceiling)
{
    m_limit = limitFor(packageBytes, ceiling);
    m_used = 0;
    m_exceededBy = Kind::Rows;
}

bool DdLoadBudget::take(qint64 count, Kind kind)
{
    if (exceeded())
        return false;
    m_used += qMax<qint64>(0, count);
    if (!exceeded())
        return true;
    m_exceededBy = kind;
    return false;
}

QString DdLoadBudget::refusal() const
{
    if (!exceeded())
        return QString();
    return QStringLiteral("DD 内容超过加载上限：%1过多（本包最多保留 %2 项），未加载")
        .arg(kindText(m_exceededBy))
        .arg(m_limit);
}
