/*
 * Turns a HART frame into the monitor's texts: the data column, the detail pane and a one-line
 * result. The detail and result texts take the same path: a response code that is an error ends
 * the text at once, a warning code lets decoding go on, and an empty payload is reported as such.
 * Standard commands are decoded by built-in rules, others through the DD catalog if one is given.
 * Text from the catalog is cut to a fixed limit.
 */
#include "hart_frame_formatter.h"

#include "dd_display_text.h"
#include "hart_command.h"

#include <QSet>
#include <QStringList>

namespace {

// Characters of the decoded text of one frame. A DD command record may list any number of reply
// items, and each decoded item adds a line (its name, label and value) whatever the frame's few
// bytes hold; the monitor keeps this text with every frame it lists. Real records decode to far
// less.
constexpr qsizetype kDecodedTextLimit = kDdLogLineLimit;

bool isStandardParsedCommandImpl(int command)
{
    static const QSet<int> commands = {0,  1,  2,  3,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                       22, 33, 34, 35, 38, 40, 43, 44, 45, 46, 47, 48, 50, 81, 82, 105, 108, 109};
    return commands.contains(command);
}

// A response that carries its response code and field device status.
bool hasResponseStatus(const HartFrame& frame)
{
    // Both bytes must be there: callers read the code at index 0 without a further length check.
    return frame.isResponse && frame.data.size() >= 2;
}

} // namespace

QString HartFrameFormatter::frameDataText(const HartFrame& frame)
{
    const QByteArray shown = hasResponseStatus(frame) ? hartFrameResponseData(frame) : frame.data;
    return shown.isEmpty() ? QStringLiteral("无") : bytesToHex(shown);
}

QString HartFrameFormatter::hexByte(quint8 value)
{
    // Upper-casing the whole string also lifts the prefix: 31 becomes "0x1f" and then "0X1F".
    return QStringLiteral("0x%1").arg(int(value), 2, 16, QLatin1Char('0')).toUpper();
}

bool HartFrameFormatter::isStandardParsedCommand(int command)
{
    return isStandardParsedCommandImpl(command);
}

QString HartFrameFormatter::frameDetailText(const QString& direction, const QString& time, const HartFrame& frame,
                                            const DdCatalog* catalog)
{
    Q_UNUSED(direction)
    Q_UNUSED(time)

    if (!hasResponseStatus(frame))
        return QStringLiteral("请求帧，无响应变量解析（数据见表格）");

    const int command = hartFrameCommandNumber(frame);
    const quint8 code = quint8(frame.data.at(0));
    // A non-zero code is not always an error: for some commands it is a warning that comes with
    // valid data, which is still decoded below.
    const bool warning = hartCommandResponseIsWarning(command, code);
    if (code != 0 && !warning)
        return QStringLiteral("响应异常：%1").arg(hartResponseStatusText(code));

    const QByteArray payload = hartFrameResponseData(frame);
    if (payload.isEmpty())
        return QStringLiteral("无响应数据");

    if (isStandardParsedCommand(command)) {
        const QList<QString> lines = standardResponseLines(command, payload);
        const QString prefix =
            warning ? QStringLiteral("警告：%1\n").arg(hartResponseStatusText(code)) : QString();
        // A standard command ends here even without lines; the detail text does not fall back to
        // the catalog, unlike the one-line result.
        if (lines.isEmpty())
            return prefix
                + QStringLiteral("通用命令 CMD %1：响应长度不足或格式不匹配。原始数据见表格。").arg(command);
        return prefix
            + QStringLiteral("通用命令 CMD %1\n%2")
                  .arg(QString::number(command), QStringList(lines).join(QLatin1Char('\n')));
    }

    if (catalog) {
        // The catalog decoder gets the whole data field, with response code and status still in
        // front, while the built-in decoder gets only the payload after them.
        const QList<HartDecodedVariable> variables =
            decodeHartResponseVariables(*catalog, command, frame.data, QString());
        if (!variables.isEmpty())
            return ddDisplayText(decodedVariablesDetail(variables), kDecodedTextLimit);
    }
    return QStringLiteral("该命令未解析出响应变量模板，原始数据见表格。");
}

QString HartFrameFormatter::frameResultText(const HartFrame& frame, const DdCatalog* catalog)
{
    if (hasResponseStatus(frame)) {
        const int command = hartFrameCommandNumber(frame);
        const quint8 code = quint8(frame.data.at(0));
        const bool warning = hartCommandResponseIsWarning(command, code);
        if (code != 0 && !warning)
            return hartResponseStatusText(code);

        const QByteArray payload = hartFrameResponseData(frame);
        if (payload.isEmpty())
            return QStringLiteral("无响应数据");

        if (isStandardParsedCommand(command)) {
            const QList<QString> lines = standardResponseLines(command, payload);
            // Without built-in lines a standard command goes on to the catalog and, if that yields
            // nothing, to the plain hex of the payload.
            if (!lines.isEmpty()) {
                // Two decoded lines at most, to keep the result to one row; mid() copes with a
                // list of just one.
                const QString joined = QStringList(lines.mid(0, 2)).join(QStringLiteral("；"));
                return warning ? QStringLiteral("警告 %1；%2").arg(QString::number(code), joined) : joined;
            }
        }

        if (catalog) {
            const QString summary = ddDisplayText(
                decodedVariablesSummary(decodeHartResponseVariables(*catalog, command, frame.data, QString())),
                kDecodedTextLimit);
            if (!summary.isEmpty())
                return summary;
        }
        return QStringLiteral("响应数据 %1").arg(bytesToHex(payload));
    }

    if (!frame.data.isEmpty())
        return QStringLiteral("请求数据 %1").arg(frame.payloadText());
    return QStringLiteral("无请求数据");
}
