/*
 * Meters what loading a package may cost, in bytes kept and in units of work, against limits that
 * grow with the package size. start() must set the limits before anything is charged. Each later
 * charge adds to a running total, and the first one to pass its limit settles which kind refusal()
 * reports. Callers stop loading when a charge returns false.
 */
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
    case DdLoadBudget::Kind::Nodes:
        return QStringLiteral("名称索引节点");
    case DdLoadBudget::Kind::Fields:
        return QStringLiteral("命令字段");
    case DdLoadBudget::Kind::Commands:
        return QStringLiteral("导入命令");
    case DdLoadBudget::Kind::Searches:
        return QStringLiteral("文本查找");
    case DdLoadBudget::Kind::Comparisons:
        return QStringLiteral("比较");
    case DdLoadBudget::Kind::Probes:
        return QStringLiteral("索引查找");
    case DdLoadBudget::Kind::Scoring:
        return QStringLiteral("文本评分");
    }
    return QString();
}

// A limit that grows by `perByte` for every package byte from `allowance`, up to `ceiling`.
qint64 grownLimit(qint64 packageBytes, qint64 allowance, qint64 perByte, qint64 ceiling)
{
    const qint64 bytes = qBound<qint64>(0, packageBytes, ceiling);  // keeps the product in range
    // A negative ceiling counts as 0, so the first charge above zero already runs out.
    return qMin(qMax<qint64>(0, ceiling), allowance + perByte * bytes);
}

}  // namespace

qint64 DdLoadBudget::byteLimitFor(qint64 packageBytes, qint64 ceiling)
{
    // A caller can lower the built-in ceiling but not raise it.
    return grownLimit(packageBytes, kByteAllowance, kBytesPerPackageByte, qMin(ceiling, kByteCeiling));
}

qint64 DdLoadBudget::workLimitFor(qint64 packageBytes, qint64 ceiling)
{
    return grownLimit(packageBytes, kWorkAllowance, kWorkPerPackageByte, qMin(ceiling, kWorkCeiling));
}

void DdLoadBudget::start(qint64 packageBytes, qint64 byteCeiling, qint64 workCeiling)
{
    m_byteLimit = byteLimitFor(packageBytes, byteCeiling);
    m_bytes = 0;
    m_workLimit = workLimitFor(packageBytes, workCeiling);
    m_work = 0;
    // Only a placeholder: refusal() reads the kind after a limit has been passed, when charge()
    // has set it.
    m_exceededBy = Kind::Rows;
    m_workRanOut = false;
}

bool DdLoadBudget::charge(qint64* total, qint64 amount, qint64 limit, Kind kind)
{
    // Once a limit is passed, further charges change nothing, so the recorded kind stays that of
    // the first overrun.
    if (exceeded())
        return false;
    // Saturating: a charge too large to add runs out all the same.
    const qint64 add = qBound<qint64>(0, amount, qint64(1) << 62);
    *total = *total > (qint64(1) << 62) - add ? (qint64(1) << 62) : *total + add;
    // Reaching the limit exactly is still allowed.
    if (*total <= limit)
        return true;
    m_exceededBy = kind;
    // The address of the total tells which of the two limits ran out.
    m_workRanOut = total == &m_work;
    return false;
}

// Charges memory first; if that fails, the work charge is skipped. The amount is capped at 2^58
// before the multiplication to leave it headroom.
bool DdLoadBudget::keep(qint64 bytes, Kind kind)
{
    // Keeping is work too: the blocks are taken, their pages touched and written, and given back.
    return charge(&m_bytes, bytes, m_byteLimit, kind)
           && charge(&m_work, qBound<qint64>(0, bytes, qint64(1) << 58) * kUnitsPerKeptByte, m_workLimit, kind);
}

bool DdLoadBudget::work(qint64 units, Kind kind)
{
    return charge(&m_work, units, m_workLimit, kind);
}

QString DdLoadBudget::refusal() const
{
    if (!exceeded())
        return QString();
    // Both figures are rounded down: 2500000 steps show as 2 million, and 268435456 bytes shifted
    // right by 20 show as 256 MB.
    if (m_workRanOut) {
        return QStringLiteral("DD 内容超过加载上限：%1耗时过多（本包最多 %2 百万步），未加载")
            .arg(kindText(m_exceededBy))
            .arg(m_workLimit / 1000000);
    }
    return QStringLiteral("DD 内容超过加载上限：%1占用内存过多（本包最多保留 %2 MB），未加载")
        .arg(kindText(m_exceededBy))
        .arg(m_byteLimit >> 20);
}
