// The HART session page's frame monitor, fed from the session's traffic on a real
// pseudo-terminal: a row and a log line for every request written and every frame received, a
// row for delayed answers, time-outs and failures, the incomplete-frame row, a frame that matched
// no transaction, the page's own log lines in the same raw log, and the card with its clear button.

#include "hart_device_simulator.h"
#include "hart_monitor_panel.h"
#include "hart_sim_frame_codec.h"
#include "home_page.h"
#include "session_page_driver.h"
#include "tool_tip.h"

#include "cards.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

#include <memory>

using SessionPageDriver::allLogLines;
using SessionPageDriver::buttonNamed;

namespace {

// One row of the trace in a form that is easy to compare.
QString rowText(const HartTraceEntry& entry)
{
    // All three strings go into one arg() call, which fills the markers in a single pass, so a "%"
    // inside a result text is kept as it is. A row that is no problem ends in an empty field: a
    // plain request reads "TX|已发送|".
    return QStringLiteral("%1|%2|%3").arg(entry.direction, entry.result, entry.problem ? QStringLiteral("!") : QString());
}

// The rows of one transaction, in order.
QStringList rowsOf(const HartTraceModel* model, quint64 transactionId)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const HartTraceEntry entry = model->entryAt(row);
        // Rows are picked by id and not by position, so rows of other transactions in between do
        // not disturb the comparison.
        if (entry.transactionId == transactionId)
            rows << rowText(entry);
    }
    return rows;
}

// The colour of the text of the last log line that contains `text` ("default" when it has none).
QString logLineColor(QPlainTextEdit* log, const QString& text)
{
    // The search runs from the end, so the newest matching line counts when a text was logged more
    // than once. If no line matches, the result is a null string, which equals neither a colour
    // name nor "default" and makes the comparison fail.
    for (QTextBlock block = log->document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (!block.text().contains(text))
            continue;
        // A block iterator steps over fragments, which are runs of one character format. The loop
        // keeps the last one, so a prefix in another format has no influence on the colour
        // returned.
        QTextBlock::iterator last = block.begin();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
            last = it;
        const QTextCharFormat format = last.fragment().charFormat();
        // An unset foreground would read as black through color(), so the property is tested first
        // to tell "no colour given" from a colour that was set.
        return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                                : QStringLiteral("default");
    }
    return QString();
}

} // namespace

// Drives a real page against a simulated device and compares what the monitor shows with what went
// over the line. Each test calls connectedPage() first; after that the model already holds the
// rows of the automatic probe, so later checks filter by transaction id or count from a remembered
// row.
class TestHomePageMonitor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HartDeviceSimulator> simulator;
    // The page has no parent and is deleted in cleanup(). QPointer turns null with it, so
    // cleanup() also works when connectedPage() gave up before a page was made.
    QPointer<HomePage> page;
    // Belongs to the page's object tree and is valid only from connectedPage() until cleanup().
    HartMonitorPanel* monitor = nullptr;

    // A page connected to the simulator, whose automatic probe has identified the device.
    bool connectedPage()
    {
        // The simulator has to run before the page connects, because the page opens the path that
        // slavePath() returns.
        simulator = std::make_unique<HartDeviceSimulator>();
        QString error;
        if (!simulator->start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        page = new HomePage;
        page->resize(1300, 860);
        monitor = page->findChild<HartMonitorPanel*>();
        if (!monitor || !SessionPageDriver::connectTo(page, simulator->slavePath()))
            return false;
        // The identity arrives through the event loop, which qWaitFor() keeps running. It returns
        // as soon as the identity is valid and gives up after five seconds.
        return QTest::qWaitFor([this]() { return page->onlineDeviceIdentity().valid; }, 5000);
    }

private slots:
    // Qt Test calls this after each test function, a failed one included. The page goes first,
    // while the other end of its pseudo-terminal still exists.
    void cleanup()
    {
        delete page;
        simulator.reset();
    }

    void theProbeIsShownAndLogged()
    {
        QVERIFY(connectedPage());
        const HartTraceModel* model = monitor->traceModel();
        QTRY_VERIFY(model->rowCount() >= 2);
        const HartTraceEntry request = model->entryAt(0);
        const HartTraceEntry answer = model->entryAt(1);

        QVERIFY(request.transactionId != 0);
        QCOMPARE(rowsOf(model, request.transactionId),
                 QStringList({QStringLiteral("TX|已发送|"), QStringLiteral("RX|成功 (0x00) / 正常 (0x00)|")}));
        QCOMPARE(request.command, 0);
        QCOMPARE(request.address, QStringLiteral("80"));
        // Five FF preambles, delimiter 02 (short frame from a master), address 80 (primary master,
        // polling address 0), command 00, byte count 00 and the checksum, the XOR from the
        // delimiter on: 02 ^ 80 ^ 00 ^ 00 = 82. That makes the 10 bytes named in the log line
        // below.
        QCOMPARE(request.raw, QByteArray::fromHex("FFFFFFFFFF0280000082"));
        QCOMPARE(answer.command, 0);
        QCOMPARE(answer.checksum, QStringLiteral("通过"));
        QVERIFY2(answer.detail.startsWith(QStringLiteral("通用命令 CMD 0\n扩展设备类型：")), qPrintable(answer.detail));

        // The traffic lines and the page's own lines share the raw log.
        QPlainTextEdit* log = SessionPageDriver::pageLog(page);
        const QStringList lines = allLogLines(page);
        QVERIFY(lines.contains(QStringLiteral("TX 10 字节  FF FF FF FF FF 02 80 00 00 82")));
        QCOMPARE(logLineColor(log, QStringLiteral("TX 10 字节  FF FF FF FF FF 02 80 00 00 82")), QStringLiteral("#3b82f6"));
        // The expected line is built from the bytes of the trace entry, so the test also proves
        // that log and trace show the same frame, without fixing the device's identity bytes here.
        const QString received = QStringLiteral("RX %1 字节  %2").arg(answer.raw.size()).arg(bytesToHex(answer.raw));
        QVERIFY(lines.contains(received));
        QCOMPARE(logLineColor(log, received), QStringLiteral("#0f9f8f"));
        QVERIFY(lines.contains(QStringLiteral("自动探测地址 0（CMD 0）。")));
        QCOMPARE(logLineColor(log, QStringLiteral("自动探测地址 0（CMD 0）。")), QStringLiteral("default"));
    }

    void delayedAnswerRows()
    {
        QVERIFY(connectedPage());
        // Code 33 is 0x21, the value that the answer row and the event row print as 0X21.
        simulator->setFault(22, HartSimFault::delayed(1, 33, 1));
        QSignalSpy completed(page.data(), &HomePage::hartTransactionCompleted);
        QString error;
        quint64 transaction = 0;
        QVERIFY(page->sendPageCommand(22, QByteArray(32, 'T'), QStringLiteral("长位号"), nullptr, &error, &transaction,
                                      -1, 0));
        // The delayed answer does not complete the transaction; only the answer to the retry does.
        // Both requests run under one transaction id, which is why rowsOf() finds all five rows.
        QVERIFY(completed.wait(3000));

        const QStringList rows = rowsOf(monitor->traceModel(), transaction);
        // QCOMPARE leaves the function on a mismatch, so the at() calls below cannot run past the
        // end of the list.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.at(0), QStringLiteral("TX|已发送|"));
        QCOMPARE(rows.at(1), QStringLiteral("RX|非成功响应 0X21 / 正常 (0x00)|!"));
        QCOMPARE(rows.at(2), QStringLiteral("事件|延迟响应 非成功响应 0X21，第 1 次重试|!"));
        QCOMPARE(rows.at(3), QStringLiteral("TX|已发送（延迟重试 1）|"));
        QVERIFY2(rows.at(4).startsWith(QStringLiteral("RX|成功 (0x00) / ")), qPrintable(rows.at(4)));
    }

    void timeOutAndFailureRows()
    {
        QVERIFY(connectedPage());
        simulator->setFault(1, HartSimFault::silence());
        QSignalSpy timedOut(page.data(), &HomePage::hartTransactionTimedOut);
        QString error;
        quint64 transaction = 0;
        QVERIFY(page->sendPageCommand(1, {}, QStringLiteral("读"), nullptr, &error, &transaction, 50, 0));
        QVERIFY(timedOut.wait(3000));
        QCOMPARE(rowsOf(monitor->traceModel(), transaction),
                 QStringList({QStringLiteral("TX|已发送|"), QStringLiteral("事件|事务响应超时|!")}));
        // The time-out was the last thing to happen, so its event is the model's last row. No
        // frame stands behind it, hence the "--" in place of a checksum result.
        const HartTraceEntry event = monitor->traceModel()->entryAt(monitor->traceModel()->rowCount() - 1);
        QCOMPARE(event.command, 1);
        QCOMPARE(event.checksum, QStringLiteral("--"));

        // A cancelled transaction fails; the row carries the page's result text. The recovery
        // pause after the time-out may still hold the request back, so it may have no TX row yet.
        QVERIFY(page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, &transaction, -1, 0));
        QVERIFY(page->cancelPageCommand(transaction, QStringLiteral("用户取消")));
        const QStringList rows = rowsOf(monitor->traceModel(), transaction);
        // last() must not be called on an empty list.
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last(), QStringLiteral("事件|事务失败：用户取消|!"));
    }

    void incompleteFrameRow()
    {
        QVERIFY(connectedPage());
        simulator->setFault(1, HartSimFault::partialFrame(8, 1));
        QSignalSpy incomplete(page.data(), &HomePage::hartTraceIncompleteFrameObserved);
        QString error;
        quint64 transaction = 0;
        QVERIFY(page->sendPageCommand(1, {}, QStringLiteral("读"), nullptr, &error, &transaction, 2000, 0));
        QVERIFY(incomplete.wait(3000));

        const QStringList rows = rowsOf(monitor->traceModel(), transaction);
        // Only a lower bound, since further rows may follow while the transaction is still open;
        // the incomplete frame has to come directly after the request.
        QVERIFY(rows.size() >= 2);
        QCOMPARE(rows.at(1), QStringLiteral("RX|不完整帧|!"));
        // The signal carries the dropped bytes as its first argument. Size and hex text of the
        // expected log line are derived from them.
        const QByteArray dropped = incomplete.first().at(0).toByteArray();
        const QString line = QStringLiteral("RX %1 字节  %2 | 帧间超时，未形成完整帧").arg(dropped.size()).arg(bytesToHex(dropped));
        QVERIFY(allLogLines(page).contains(line));
        QCOMPARE(logLineColor(SessionPageDriver::pageLog(page), line), QStringLiteral("#c42b1c"));
        // Ends the transaction if it is still open. The result is ignored because it may have
        // ended by itself.
        page->cancelPageCommand(transaction, QStringLiteral("用户取消"));
    }

    void unmatchedFrameRow()
    {
        QVERIFY(connectedPage());
        QSignalSpy observed(page.data(), &HomePage::hartTraceFrameObserved);
        const int before = monitor->traceModel()->rowCount();
        HartSimFrame request;
        // 0x82 marks a long-frame request from a master, so the address must be the five-byte one.
        // The page never sends this request: the simulator only uses it to form an answer, which
        // then reaches a page that waits for nothing.
        request.delimiter = 0x82;
        request.address = simulator->uniqueAddress();
        request.command = 1;
        simulator->sendRaw(simulator->answerFor(request));
        QVERIFY(observed.wait(3000));

        QCOMPARE(monitor->traceModel()->rowCount(), before + 1);
        // Rows count from 0, so the old row count is the index of the new row. Its cell in column
        // 2 shows "--", although the entry still knows the command number.
        const QModelIndex last = monitor->traceModel()->index(before, 2);
        QCOMPARE(monitor->traceModel()->entryAt(before).direction, QStringLiteral("RX"));
        QCOMPARE(last.data().toString(), QStringLiteral("--"));
        QCOMPARE(monitor->traceModel()->entryAt(before).command, 1);
    }

    void cardAndClearButton()
    {
        QVERIFY(connectedPage());
        QCOMPARE(monitor->minimumHeight(), 82);
        auto* card = qobject_cast<FluentQt::HeaderCardWidget*>(monitor->parentWidget());
        // The card may sit several levels above the monitor, so the loop climbs until a cast
        // succeeds. Without such a parent card stays null and the check below fails.
        for (QWidget* up = monitor->parentWidget(); up && !card; up = up->parentWidget())
            card = qobject_cast<FluentQt::HeaderCardWidget*>(up);
        QVERIFY(card);
        QCOMPARE(card->title(), QStringLiteral("通信日志与帧解析"));

        QAbstractButton* clear = buttonNamed(page, QStringLiteral("清空日志与帧解析"));
        QVERIFY(clear);
        QCOMPARE(clear->toolTip(), QStringLiteral("清空日志与帧解析"));
        QCOMPARE(clear->size(), QSize(30, 30));
        QCOMPARE(clear->icon().name(), QStringLiteral("delete"));
        // Two filters would mean that the tool tip was set up twice on the same button.
        QCOMPARE(clear->findChildren<FluentQt::ToolTipFilter*>().size(), 1);

        // Waits for the rows of the probe, so that the click has something to remove.
        QTRY_VERIFY(monitor->traceModel()->rowCount() >= 2);
        clear->click();
        QCOMPARE(monitor->traceModel()->rowCount(), 0);
        QVERIFY(allLogLines(page).isEmpty());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("traceCount"))->text(), QStringLiteral("0 / 0"));

        // The monitor goes on with the next traffic.
        QSignalSpy completed(page.data(), &HomePage::hartTransactionCompleted);
        QString error;
        QVERIFY(page->sendPageCommand(1, {}, QStringLiteral("读"), nullptr, &error, nullptr, -1, 0));
        QVERIFY(completed.wait(3000));
        // One request and one answer, counted from the emptied model: an old row that came back
        // would raise the number.
        QCOMPARE(monitor->traceModel()->rowCount(), 2);
    }
};

// Provides main() with the application object that widgets need and runs the private slots as
// tests. The moc file is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestHomePageMonitor)
#include "test_home_page_monitor.moc"
