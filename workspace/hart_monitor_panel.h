#pragma once

// The frame monitor: a coloured raw communication log above a structured trace with one row for
// every request written, frame received, incomplete frame and transaction event, a search field,
// direction and issues-only filters, a count of visible and total rows, export of the visible
// rows and a detail pane for the selected row. It never talks to the device; its owner hands it
// the traffic.

#include "hart_frame.h"
#include "hart_trace_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

class DdCatalog;
class QTimer;

namespace FluentQt {
class CaptionLabel;
class ComboBox;
class PlainTextEdit;
class SearchLineEdit;
class TableView;
}

class HartMonitorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit HartMonitorPanel(QWidget* parent = nullptr);

    // The catalog that decodes responses of commands outside the standard set; not owned, may be
    // null. Only rows added afterwards use it.
    void setDdCatalog(const DdCatalog* catalog);
    HartTraceModel* traceModel() const;

    // The raw log keeps its last kKeptLogLines lines and, of those, no more than
    // kKeptLogCharacters characters: lines of real traffic are about 100 characters, so the line
    // count is what bounds a normal session, and the characters bound a flood of long lines.
    static constexpr int kKeptLogLines = 2000;
    static constexpr qsizetype kKeptLogCharacters = 512 * 1024;

    // One time-stamped line in the raw log, in `color` (a CSS colour) or the default colour. A
    // text longer than a log line may be is cut to that bound, with a mark of its length.
    void appendLog(const QString& text, const QString& color = QString());
    // The same line for an owner that may write many in one go (a METHOD run): it is stamped now
    // and joins a batch that reaches the raw log in one piece when control returns to the event
    // loop, or earlier: before any line or frame appended directly, and on flushQueuedLog. Lines
    // keep their order. A batch holds at most as many lines and characters as the raw log keeps;
    // older ones would leave the log as soon as the batch arrived.
    void queueLog(const QString& text, const QString& color = QString());
    // The queued lines, now.
    void flushQueuedLog();
    // A frame received ("RX") or seen on the wire: a log line and a row. `transactionId` is 0 for
    // a frame that matched no transaction.
    void appendFrame(const QString& direction, const HartFrame& frame, quint64 transactionId);
    // Bytes written for a transaction (`retryNumber` 0 for the first write, n for the n-th
    // repetition after a delayed answer): a log line and a row.
    void appendOutgoing(const QByteArray& bytes, quint64 transactionId, int retryNumber);
    // Bytes dropped after the inter-frame time-out: a log line and a problem row.
    void appendIncompleteFrame(const QByteArray& bytes, quint64 transactionId);
    // A delayed answer, time-out or failure: a row only; the owner writes its own log line.
    void appendTransactionEvent(quint64 transactionId, int commandNumber, const QString& result, bool problem);

public slots:
    // Empties the log, the trace and the detail pane.
    void clear();

private:
    struct QueuedLogLine
    {
        qint64 time = 0;  // milliseconds since the epoch
        QString text;
        QString color;
    };

    void appendLogHtml(const QString& html);
    // Removes the oldest lines until the raw log holds at most kKeptLogCharacters characters (the
    // last line always stays).
    void trimLogCharacters();
    void appendTraceEntry(HartTraceEntry entry);
    void updateTraceCount();
    void updateFrameDetails();
    void exportTrace();
    bool exportVisibleTrace(const QString& path, QString* error) const;

    FluentQt::PlainTextEdit* rawLog = nullptr;
    FluentQt::SearchLineEdit* searchField = nullptr;
    FluentQt::ComboBox* directionFilter = nullptr;
    FluentQt::ComboBox* resultFilter = nullptr;
    FluentQt::CaptionLabel* countLabel = nullptr;
    FluentQt::TableView* traceView = nullptr;
    FluentQt::PlainTextEdit* detailPane = nullptr;
    HartTraceModel* model = nullptr;
    HartTraceFilterProxyModel* filterModel = nullptr;
    const DdCatalog* catalog = nullptr;
    QList<QueuedLogLine> queuedLog;
    qsizetype queuedCharacters = 0;  // of the texts in queuedLog
    QTimer* logFlushTimer = nullptr;
};
