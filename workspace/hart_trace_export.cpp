#include "hart_trace_model.h"

#include "hart_frame.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

QString timestampText(const HartTraceEntry& entry)
{
    return entry.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString transactionText(const HartTraceEntry& entry)
{
    return entry.transactionId == 0 ? QString() : QString::number(entry.transactionId);
}

QString commandText(const HartTraceEntry& entry)
{
    return entry.command < 0 ? QString() : QString::number(entry.command);
}

void appendCsvField(QByteArray* out, const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    out->append('"');
    out->append(quoted.toUtf8());
    out->append('"');
}

QByteArray csvContent(const QList<HartTraceEntry>& rows)
{
    QByteArray out("\xEF\xBB\xBF");
    out.append(QStringLiteral("时间,方向,事务ID,地址,CMD,原始Hex,数据,结果,校验,问题,详情").toUtf8());
    out.append("\r\n");
    for (const HartTraceEntry& entry : rows) {
        const QString fields[] = {
            timestampText(entry), entry.direction, transactionText(entry), entry.address,
            commandText(entry),   bytesToHex(entry.raw), entry.data, entry.result,
            entry.checksum,       entry.problem ? QStringLiteral("是") : QStringLiteral("否"), entry.detail,
        };
        bool first = true;
        for (const QString& field : fields) {
            if (!first)
                out.append(',');
            first = false;
            appendCsvField(&out, field);
        }
        out.append("\r\n");
    }
    return out;
}

QByteArray jsonContent(const QList<HartTraceEntry>& rows)
{
    QJsonArray array;
    for (const HartTraceEntry& entry : rows) {
        QJsonObject object;
        object.insert(QStringLiteral("timestamp"), timestampText(entry));
        object.insert(QStringLiteral("direction"), entry.direction);
        object.insert(QStringLiteral("transactionId"), transactionText(entry));
        object.insert(QStringLiteral("address"), entry.address);
        object.insert(QStringLiteral("command"), commandText(entry));
        object.insert(QStringLiteral("rawHex"), bytesToHex(entry.raw));
        object.insert(QStringLiteral("data"), entry.data);
        object.insert(QStringLiteral("result"), entry.result);
        object.insert(QStringLiteral("checksum"), entry.checksum);
        object.insert(QStringLiteral("problem"), entry.problem);
        object.insert(QStringLiteral("detail"), entry.detail);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace

bool HartTraceModel::exportRows(const QString& path, const QList<int>& rows, QString* error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法打开导出文件：%1").arg(file.errorString());
        return false;
    }

    QList<HartTraceEntry> chosen;
    chosen.reserve(rows.size());
    for (int row : rows) {
        if (row >= 0 && row < entries.size())
            chosen.append(entries.at(row));
    }

    const bool json = QFileInfo(path).suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0;
    const QByteArray content = json ? jsonContent(chosen) : csvContent(chosen);

    if (file.write(content) == content.size() && file.commit()) {
        if (error)
            error->clear();
        return true;
    }
    if (error)
        *error = QStringLiteral("写入导出文件失败：%1").arg(file.errorString());
    return false;
}
