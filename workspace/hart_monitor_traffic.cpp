// What the frame monitor does with the traffic its owner hands it: the raw log lines and the
// trace rows of requests, frames, incomplete frames and transaction events.

#include "hart_monitor_panel.h"

#include "dd_display_text.h"
#include "hart_frame_formatter.h"

#include "inputs.h"
#include "views.h"

#include <QDateTime>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// These are CSS colours spliced into the log markup by logLineHtml. The time stamp keeps its own
// grey whatever colour the line has.
const QString kTransmitColor = QStringLiteral("#3b82f6");
const QString kReceiveColor = QStringLiteral("#0f9f8f");
const QString kFailureColor = QStringLiteral("#c42b1c");
const QString kTimeColor = QStringLiteral("#8a8f98");

// Builds the row shared by both directions. Its time is the moment of this call, and the same
// stamp goes into the detail text, so the row and the detail pane agree. appendOutgoing later
// replaces the result, because a written request has been sent and not merely seen.
HartTraceEntry traceEntryForFrame(const QString& direction, const HartFrame& frame, quint64 transactionId,
                                  const DdCatalog* catalog)
{
    HartTraceEntry entry;
    entry.timestamp = QDateTime::currentDateTime();
    entry.direction = direction;
    entry.transactionId = transactionId;
    entry.address = frame.addressText();
    entry.command = hartFrameCommandNumber(frame);
    entry.raw = frame.rawBytes;
    entry.data = HartFrameFormatter::frameDataText(frame);

    entry.result = frame.isResponse ? QStringLiteral("响应") : QStringLiteral("请求");
    // The first two data bytes of a response are the response code and the device status. A
    // shorter response keeps the plain "响应" result, and the size test is what allows the two reads
    // by index.
    if (frame.isResponse && frame.data.size() >= 2) {
        const quint8 code = quint8(frame.data.at(0));
        const quint8 status = quint8(frame.data.at(1));
        entry.result = QStringLiteral("%1 / %2").arg(hartResponseStatusText(code), hartDeviceStatusText(status));
        // Either byte being non-zero marks a problem: code 0 with status 64 does, and so does a
        // code that only warns. The issues-only filter therefore shows more than outright
        // failures.
        entry.problem = code != 0 || status != 0;
    }

    entry.checksum = frame.checksumValid ? QStringLiteral("通过") : QStringLiteral("失败");
    // This only ever raises the flag, so a good checksum does not clear a problem found in the
    // status bytes.
    if (!frame.checksumValid)
        entry.problem = true;

    entry.detail = HartFrameFormatter::frameDetailText(direction, hartTraceTimestampText(entry.timestamp), frame, catalog);
    return entry;
}

// One raw log line: the grey time stamp, then the text, escaped, in its colour.
QString logLineHtml(const QString& text, const QString& color, const QDateTime& time)
{
    // Escaping comes before the text is wrapped, so a "<" in a message shows as a character and
    // the spans added here stay markup.
    QString body = text.toHtmlEscaped();
    if (!color.isEmpty())
        body = QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(color, body);
    // One arg call with several values fills all places in a single pass, so a "%2" inside the
    // message is not taken for a placeholder. Chained arg calls would lose that.
    return QStringLiteral("<span style=\"white-space:pre-wrap;\"><span style=\"color:%1;\">[%2]</span> %3</span>")
        .arg(kTimeColor, time.toString(QStringLiteral("HH:mm:ss.zzz")), body);
}

} // namespace

void HartMonitorPanel::appendLog(const QString& text, const QString& color)
{
    // Queued lines carry earlier time stamps, so they must reach the log before this one. The
    // frame functions below write through appendLog and get the same order.
    flushQueuedLog();
    appendLogHtml(logLineHtml(ddDisplayText(text, kDdLogLineLimit), color, QDateTime::currentDateTime()));
}

// The text is bounded before it is stored, so the character count covers what will be shown,
// without the time stamp and markup added at the flush. With 2000 lines waiting, one more makes
// 2001 and the oldest is dropped.
void HartMonitorPanel::queueLog(const QString& text, const QString& color)
{
    const QString line = ddDisplayText(text, kDdLogLineLimit);
    queuedLog.append(QueuedLogLine{QDateTime::currentMSecsSinceEpoch(), line, color});
    queuedCharacters += line.size();
    // The oldest lines go first, as they would leave the log when the batch arrives; the newest
    // line always stays.
    while (queuedLog.size() > 1 && (queuedLog.size() > kKeptLogLines || queuedCharacters > kKeptLogCharacters)) {
        // The count must drop by the same size that was added for this line, and while the line
        // still exists; otherwise it drifts away from the queue.
        queuedCharacters -= queuedLog.first().text.size();
        queuedLog.removeFirst();
    }
    // A running timer is left alone. Restarting it on each call would let a steady stream of lines
    // put the flush off again and again.
    if (!logFlushTimer->isActive())
        logFlushTimer->start();
}

void HartMonitorPanel::flushQueuedLog()
{
    // Stopped even for an empty queue, so no time-out is left pending after an early flush. The
    // next queueLog starts it again.
    logFlushTimer->stop();
    if (queuedLog.isEmpty())
        return;
    // Each line is formatted with the time stored when it was queued, not the time of the flush.
    // The whole batch then costs one append, one trim and one scroll.
    QStringList lines;
    lines.reserve(queuedLog.size());
    for (const QueuedLogLine& line : std::as_const(queuedLog))
        lines.append(logLineHtml(line.text, line.color, QDateTime::fromMSecsSinceEpoch(line.time)));
    queuedLog.clear();
    queuedCharacters = 0;
    // Line breaks in pre-wrap text start new blocks, as separate appends would.
    appendLogHtml(QStringLiteral("<span style=\"white-space:pre-wrap;\">%1</span>").arg(lines.join(QLatin1Char('\n'))));
}

// The common end of direct and batched output, and the place where the character bound is applied.
void HartMonitorPanel::appendLogHtml(const QString& html)
{
    QScrollBar* scrollBar = rawLog->verticalScrollBar();
    // Must be read before the append, which moves the maximum. With a maximum of 100, a value of
    // 96 still counts as the end and 95 does not, so a user who has scrolled back keeps the place.
    const bool atEnd = !scrollBar || scrollBar->value() >= scrollBar->maximum() - 4;

    rawLog->appendHtml(html);
    trimLogCharacters();

    if (atEnd && scrollBar)
        scrollBar->setValue(scrollBar->maximum());
}

// Whole blocks are removed from the top, so the log may end up somewhat below the bound. With 100
// characters too many and oldest blocks of 60 and 70, the excess goes 100, 40, -30 and both blocks
// are removed.
void HartMonitorPanel::trimLogCharacters()
{
    QTextDocument* document = rawLog->document();
    qsizetype excess = document->characterCount() - kKeptLogCharacters;
    if (excess <= 0)
        return;
    const QTextBlock last = document->lastBlock();
    QTextBlock block = document->begin();
    int keptFrom = 0;
    while (excess > 0 && block.isValid() && block != last) {
        // A block's length includes its separator, as the document's character count does, so the
        // two can be subtracted.
        excess -= block.length();
        block = block.next();
        keptFrom = block.position();
    }
    if (keptFrom <= 0)
        return;
    // The document keeps no undo history (it has a block limit), so removed lines are gone.
    QTextCursor cursor(document);
    // A new cursor stands at position 0. Moving it with the anchor kept selects everything before
    // the first block that stays.
    cursor.setPosition(keptFrom, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void HartMonitorPanel::appendFrame(const QString& direction, const HartFrame& frame, quint64 transactionId)
{
    appendLog(QStringLiteral("%1 %2 字节  %3")
                  .arg(direction, QString::number(frame.rawBytes.size()), bytesToHex(frame.rawBytes)),
              direction == QLatin1String("TX") ? kTransmitColor : kReceiveColor);
    appendTraceEntry(traceEntryForFrame(direction, frame, transactionId, catalog));
}

void HartMonitorPanel::appendOutgoing(const QByteArray& bytes, quint64 transactionId, int retryNumber)
{
    // The parser is new for each write, so bytes left from an earlier write cannot mix into this
    // one. The row describes the first frame found, while the log line shows all the bytes.
    HartFrameParser parser;
    const QList<HartFrame> frames = parser.append(bytes);

    HartTraceEntry entry;
    if (!frames.isEmpty()) {
        entry = traceEntryForFrame(QStringLiteral("TX"), frames.first(), transactionId, catalog);
        // The first write has retry number 0 and shows no number; retry 2 reads "已发送（延迟重试 2）".
        entry.result = retryNumber > 0 ? QStringLiteral("已发送（延迟重试 %1）").arg(retryNumber) : QStringLiteral("已发送");
    } else {
        // Bytes that do not parse still get a row, marked as a problem, so what was written stays
        // traceable. Address and command keep their defaults because there is no frame to read
        // them from.
        entry.timestamp = QDateTime::currentDateTime();
        entry.direction = QStringLiteral("TX");
        entry.transactionId = transactionId;
        entry.raw = bytes;
        entry.data = bytesToHex(bytes);
        entry.result = QStringLiteral("无法解析为完整请求帧");
        entry.checksum = QStringLiteral("--");
        entry.detail = QStringLiteral("时间：%1\n方向：TX\n事务 ID：%2\n结果：无法解析为完整请求帧\n原始数据：%3")
                           .arg(hartTraceTimestampText(entry.timestamp), QString::number(transactionId), bytesToHex(bytes));
        entry.problem = true;
    }

    appendLog(QStringLiteral("TX %1 字节  %2").arg(QString::number(bytes.size()), bytesToHex(bytes)), kTransmitColor);
    appendTraceEntry(entry);
}

void HartMonitorPanel::appendIncompleteFrame(const QByteArray& bytes, quint64 transactionId)
{
    appendLog(QStringLiteral("RX %1 字节  %2 | 帧间超时，未形成完整帧").arg(QString::number(bytes.size()), bytesToHex(bytes)),
              kFailureColor);

    // Built by hand because there is no frame to describe. The checksum is "--", meaning not
    // checked, which differs from a failed one.
    HartTraceEntry entry;
    entry.timestamp = QDateTime::currentDateTime();
    entry.direction = QStringLiteral("RX");
    entry.transactionId = transactionId;
    entry.raw = bytes;
    entry.data = QStringLiteral("帧间超时，未形成完整帧");
    entry.result = QStringLiteral("不完整帧");
    entry.checksum = QStringLiteral("--");
    entry.detail = QStringLiteral("时间：%1\n方向：RX\n结果：帧间超时，未形成完整 HART 帧\n原始数据：%2")
                       .arg(hartTraceTimestampText(entry.timestamp), bytesToHex(bytes));
    entry.problem = true;
    appendTraceEntry(entry);
}

// No bytes belong to an event, so the raw data stays empty. The caller decides whether it counts
// as a problem.
void HartMonitorPanel::appendTransactionEvent(quint64 transactionId, int commandNumber, const QString& result,
                                              bool problem)
{
    HartTraceEntry entry;
    entry.timestamp = QDateTime::currentDateTime();
    entry.direction = QStringLiteral("事件");
    entry.transactionId = transactionId;
    entry.command = commandNumber;
    entry.result = result;
    entry.checksum = QStringLiteral("--");
    entry.detail = QStringLiteral("时间：%1\n类型：事务事件\n事务 ID：%2\nCMD：%3\n结果：%4")
                       .arg(hartTraceTimestampText(entry.timestamp), QString::number(transactionId), QString::number(commandNumber),
                            result);
    entry.problem = problem;
    appendTraceEntry(entry);
}

void HartMonitorPanel::appendTraceEntry(HartTraceEntry entry)
{
    const QModelIndex current = traceView->currentIndex();
    // Decided before the append, while the last visible row is still the old one. With ten visible
    // rows, a selection on row 9 follows new traffic, one on row 4 stays, and no selection at all
    // follows too.
    const bool follow = !current.isValid() || current.row() == filterModel->rowCount() - 1;

    model->append(std::move(entry));

    const QModelIndex added = filterModel->mapFromSource(model->index(model->rowCount() - 1, 0));
    // A row hidden by the current filters maps to an invalid index; the selection then stays where
    // it is.
    if (follow && added.isValid()) {
        traceView->setCurrentIndex(added);
        traceView->scrollTo(added, QAbstractItemView::EnsureVisible);
    }
}
