/*
 * Drives a HartMonitorPanel through its public calls and reads the outcome from its child widgets
 * and its trace model. partsOf() looks the widgets up, so names set by the panel are part of what
 * these tests rely on. Frames, outgoing bytes and events become trace rows; log lines are written
 * at once when appended, or later when queued. Further tests cover following the newest row,
 * filters, detail colours, column widths and export. Export opens modal dialogs, so their answers
 * are registered with a ModalDialogAnswerer before the button is clicked.
 */
#include "hart_monitor_panel.h"

#include "dd_display_text.h"

#include "hart_command.h"
#include "hart_frame.h"
#include "hart_frame_formatter.h"

#include "dd_test_catalog.h"
#include "hart_test_frames.h"
#include "modal_dialog_answerer.h"
#include "tool_tip.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <cmath>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>

namespace {

// Adjacent literals such as "0000" "0C41480000" are joined by the compiler; the split separates
// the two status bytes from the payload for the reader.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Uses the long address for command 0 too. No error text is asked for, so a request that cannot be
// built comes back as an empty array and the caller has to notice it.
QByteArray requestBytes(int command, const QByteArray& payload = QByteArray())
{
    HartDeviceProfile profile;
    profile.addressMode = HartAddressMode::LongAddress;
    profile.longAddress = hex("2606123456");
    return buildHartCommandFrame(profile, command, payload, nullptr).bytes;
}

// Returns the bytes as they would be on the wire, for tests that parse them themselves or compare
// them with the raw bytes of a row or log line. response() below gives the parsed frame for the
// same arguments.
QByteArray responseBytes(quint8 command, const QByteArray& data, bool badCheck = false)
{
    return hartTestResponseBytes(command, data, badCheck);
}

HartFrame response(quint8 command, const QByteArray& data, bool badCheck = false)
{
    return hartTestResponse(command, data, badCheck);
}

// The detail of a time-stamped fixed text, with the time replaced by "T".
QString withoutTime(QString text)
{
    // The pattern is anchored to the start and takes in the line break, so only a leading time
    // line with milliseconds is replaced. A detail without such a line comes back unchanged and
    // then fails the comparison with "时间：T".
    static const QRegularExpression timePattern(QStringLiteral("^时间：\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\n"));
    return text.replace(timePattern, QStringLiteral("时间：T\n"));
}

// The widgets belong to the panel. These pointers must not be used once it has been destroyed,
// which matters in the test that deletes the panel while a dialog is open.
struct PanelParts
{
    QPlainTextEdit* rawLog = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* direction = nullptr;
    QComboBox* result = nullptr;
    QLabel* count = nullptr;
    QTableView* view = nullptr;
    QPlainTextEdit* detail = nullptr;
    QToolButton* exportButton = nullptr;
};

PanelParts partsOf(HartMonitorPanel& panel)
{
    PanelParts parts;
    // The raw log is recognised by its accessible name, the other widgets by their object names.
    // One that is not found stays null; construction() checks for that, the other tests use the
    // pointers directly.
    for (QPlainTextEdit* edit : panel.findChildren<QPlainTextEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("HART 原始通信日志"))
            parts.rawLog = edit;
    }
    parts.search = panel.findChild<QLineEdit*>(QStringLiteral("traceSearch"));
    parts.direction = panel.findChild<QComboBox*>(QStringLiteral("traceDirectionFilter"));
    parts.result = panel.findChild<QComboBox*>(QStringLiteral("traceResultFilter"));
    parts.count = panel.findChild<QLabel*>(QStringLiteral("traceCount"));
    parts.view = panel.findChild<QTableView*>(QStringLiteral("traceView"));
    parts.detail = panel.findChild<QPlainTextEdit*>(QStringLiteral("frameDetail"));
    parts.exportButton = panel.findChild<QToolButton*>(QStringLiteral("traceExportButton"));
    return parts;
}

// Gives the last block with its time stamp still in front, which is why callers compare the end of
// the text or strip the stamp with a pattern.
QString lastLogLine(const PanelParts& parts)
{
    return parts.rawLog->document()->lastBlock().text();
}

// The foreground colours of the fragments of a block, "default" for none.
QStringList fragmentColors(const QTextBlock& block)
{
    QStringList colors;
    // A fragment is a run of text in one character format, so neighbours of equal format count
    // once. QColor::name() gives lower-case "#rrggbb", and an empty block gives an empty list.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        colors << (format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                                    : QStringLiteral("default"));
    }
    return colors;
}

struct DetailLine
{
    QString text;
    QString color;
    int weight = 0;
};

// Colour and weight are taken from the first fragment of a line. A line without fragments reads as
// "default" and weight 0, so an empty line does not break the comparison.
QList<DetailLine> detailLines(const PanelParts& parts)
{
    QList<DetailLine> lines;
    for (QTextBlock block = parts.detail->document()->begin(); block.isValid(); block = block.next()) {
        DetailLine line;
        line.text = block.text();
        const QStringList colors = fragmentColors(block);
        line.color = colors.isEmpty() ? QStringLiteral("default") : colors.first();
        if (block.begin() != block.end())
            line.weight = block.begin().fragment().charFormat().fontWeight();
        lines << line;
    }
    return lines;
}

// Shows the panel at the given size, offscreen.
bool shown(HartMonitorPanel& panel, int width, int height)
{
    // Scroll ranges, row positions and flexible column widths depend on a laid-out window. Tests
    // that check them call this first; the others work on a panel that is never shown.
    panel.resize(width, height);
    panel.show();
    return QTest::qWaitForWindowExposed(&panel);
}

// Gives the row in the trace model and not in the filtered view, or -1 without a current row. With
// the first, second and fourth entries visible, the third visible row is source row 3.
int currentSourceRow(const PanelParts& parts)
{
    const QModelIndex current = parts.view->currentIndex();
    if (!current.isValid())
        return -1;
    auto* proxy = qobject_cast<const QSortFilterProxyModel*>(parts.view->model());
    return proxy->mapToSource(current).row();
}

// Command 130 replies with code, status and a four-byte float, six bytes in all. The variable has
// no label or unit here, so its detail line starts with "· pv_value".
DdCatalog replyCatalog()
{
    const QString revision = QStringLiteral("03/01");
    DdTestCatalogContent content;
    content.objects = {
        ddTestVariable(revision, 16500, QStringLiteral("response_code"), QStringLiteral("UNSIGNED"), 1),
        ddTestVariable(revision, 16501, QStringLiteral("device_status"), QStringLiteral("UNSIGNED"), 1),
        ddTestVariable(revision, 16400, QStringLiteral("pv_value"), QStringLiteral("FLOAT"), 4),
        ddTestCommand(revision, 300, QStringLiteral("read_pv"), QStringLiteral("read"), 130),
    };
    content.commandTemplates = {ddTestCommandRecord(revision, 300, 130, {}, {16500, 16501, 16400})};
    return ddTestCatalog(content);
}

} // namespace

// QTest runs initTestCase() before the tests and pairs a slot ending in _data with the slot of the
// same name. Each test makes its own panel, so none depends on rows or lines left by another.
class TestHartMonitorPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void construction();
    void logLines();
    void logFollowsOnlyAtItsEnd();
    void logKeepsItsLastLines();
    void queuedLinesReadAsDirectOnes_data();
    void queuedLinesReadAsDirectOnes();
    void queuedLinesKeepTheirOrder();
    void logIsBoundedInCharacters_data();
    void logIsBoundedInCharacters();

    void frameRows_data();
    void frameRows();
    void outgoingRows_data();
    void outgoingRows();
    void unparsableOutgoingRow();
    void incompleteFrameRow();
    void transactionEventRow();
    void catalogAppliesToLaterRows();

    void followsOnlyFromTheLastRow();
    void filtersAndCounts();
    void detailPaneColours();
    void detailPaneForFixedRows();
    void clearEmptiesEverything();
    void fullTraceKeepsCapacity();

    void flexibleColumnsShareTheRest();
    void cellSizesAreTheViewDelegates();
    void headerTitlesAreNotCut();

    void exportWritesVisibleRows();
    void exportCancelledWritesNothing();
    void exportFailureIsReported();
    void panelClosedWhileAnExportDialogIsOpen_data();
    void panelClosedWhileAnExportDialogIsOpen();

private:
    // As a member the directory outlasts all tests of the run and is removed with the test object.
    QTemporaryDir settingsDir;
};

void TestHartMonitorPanel::initTestCase()
{
    QVERIFY(settingsDir.isValid());
    // On Unix QSettings takes its directory from XDG_CONFIG_HOME, while QStandardPaths has a test
    // mode of its own. Both are switched before the first panel exists, so settings of the person
    // running the tests are neither read nor changed.
    qputenv("XDG_CONFIG_HOME", settingsDir.filePath(QStringLiteral("config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void TestHartMonitorPanel::construction()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    QVERIFY(parts.rawLog && parts.search && parts.direction && parts.result && parts.count && parts.view
            && parts.detail && parts.exportButton);

    QVERIFY(parts.rawLog->isReadOnly());
    QCOMPARE(parts.rawLog->textInteractionFlags(), Qt::TextSelectableByMouse);
    // Wrapping at the widget width goes with the horizontal scroll bar being off: a long hex line
    // would otherwise run out of reach.
    QCOMPARE(parts.rawLog->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(parts.rawLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(parts.rawLog->document()->maximumBlockCount(), 2000);
    QCOMPARE(parts.rawLog->font().styleHint(), QFont::Monospace);

    QCOMPARE(parts.search->placeholderText(), QStringLiteral("筛选 CMD / 地址 / 事务 / 结果 / Hex"));
    QVERIFY(parts.search->isClearButtonEnabled());

    QStringList directions;
    QStringList directionData;
    for (int i = 0; i < parts.direction->count(); ++i) {
        directions << parts.direction->itemText(i);
        directionData << parts.direction->itemData(i).toString();
    }
    // Label and item data differ for the last entry. The data "事件" is what event rows carry as
    // their direction, so the filter depends on the data and not on the label "事务事件".
    QCOMPARE(directions, QStringList({"全部方向", "TX", "RX", "事务事件"}));
    QCOMPARE(directionData, QStringList({"", "TX", "RX", "事件"}));
    QCOMPARE(parts.result->accessibleName(), QStringLiteral("HART Trace 结果筛选"));
    QCOMPARE(parts.result->count(), 2);
    QCOMPARE(parts.result->itemText(1), QStringLiteral("仅问题"));
    QCOMPARE(parts.result->itemData(0), QVariant(false));
    QCOMPARE(parts.result->itemData(1), QVariant(true));
    QCOMPARE(parts.count->text(), QStringLiteral("0 / 0"));

    QCOMPARE(parts.exportButton->toolTip(), QStringLiteral("导出当前筛选结果（CSV / JSON）"));
    QCOMPARE(parts.exportButton->accessibleName(), QStringLiteral("导出 HART Trace"));
    QCOMPARE(parts.exportButton->icon().name(), QStringLiteral("save_as"));
    // Exactly one filter may be attached to the button; a second one would handle the same tool
    // tip events again.
    QCOMPARE(parts.exportButton->findChildren<FluentQt::ToolTipFilter*>().size(), 1);

    QCOMPARE(parts.view->accessibleName(), QStringLiteral("HART Trace 列表"));
    QCOMPARE(parts.view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(parts.view->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(parts.view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!parts.view->verticalHeader()->isVisible() || parts.view->verticalHeader()->isHidden());
    QCOMPARE(parts.view->verticalHeader()->defaultSectionSize(), 30);
    const QHeaderView* header = parts.view->horizontalHeader();
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(header->sectionResizeMode(3), QHeaderView::ResizeToContents);
    QCOMPARE(header->sectionResizeMode(5), QHeaderView::Interactive);
    QCOMPARE(header->sectionResizeMode(7), QHeaderView::Fixed);
    // The fixed last column must not stretch, because the leftover width belongs to columns 5 and
    // 6, as flexibleColumnsShareTheRest() checks.
    QVERIFY(!header->stretchLastSection());
    // The time column fits a full time with 28 pixels to spare but is never narrower than 118. A
    // text 80 pixels wide gives 108 and so 118; one of 100 pixels gives 128.
    QCOMPARE(parts.view->columnWidth(0),
             qMax(118, parts.view->fontMetrics().horizontalAdvance(QStringLiteral("23:59:59.999")) + 28));
    QCOMPARE(parts.view->columnWidth(7), 72);

    QCOMPARE(parts.detail->placeholderText(), QStringLiteral("选择响应帧查看变量值、位域含义与原始字节"));
    QCOMPARE(parts.detail->accessibleName(), QStringLiteral("HART 帧解析详情"));
    QVERIFY(parts.detail->isReadOnly());
    QCOMPARE(parts.detail->minimumHeight(), 128);

    QCOMPARE(panel.traceModel()->capacity(), 5000);
    // Trace model and proxy are children of the panel, so Qt destroys them together with it and no
    // test deletes them.
    QCOMPARE(panel.traceModel()->parent(), &panel);
    QCOMPARE(parts.view->model()->parent(), &panel);
}

void TestHartMonitorPanel::logLines()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    // The dot also matches line breaks here, so the captured text is whatever follows the stamp,
    // in full.
    static const QRegularExpression stamped(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);

    // The text looks like HTML and holds two blanks in a row. Both must come out unchanged, so log
    // lines have to be inserted as plain text.
    panel.appendLog(QStringLiteral("a  <b>&amp; \"x\""), QString());
    QRegularExpressionMatch match = stamped.match(lastLogLine(parts));
    QVERIFY2(match.hasMatch(), qPrintable(lastLogLine(parts)));
    QCOMPARE(match.captured(1), QStringLiteral("a  <b>&amp; \"x\""));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).first(), QStringLiteral("#8a8f98"));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).last(), QStringLiteral("default"));

    panel.appendLog(QStringLiteral("失败"), QStringLiteral("#c42b1c"));
    // Three runs: the grey stamp, the blank after it in the default format, and the coloured text.
    // Without a colour the blank and the text share one format, which is why the line before had
    // "default" as its last run.
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()),
             QStringList({"#8a8f98", "default", "#c42b1c"}));
    QVERIFY(lastLogLine(parts).endsWith(QStringLiteral("] 失败")));

    // Frames: direction, size, two blanks, the bytes; TX blue, everything else green.
    const QByteArray request = requestBytes(1);
    panel.appendFrame(QStringLiteral("TX"), parseSingleHartFrame(request), 3);
    QVERIFY(lastLogLine(parts).endsWith(QStringLiteral("] TX %1 字节  %2").arg(request.size()).arg(bytesToHex(request))));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).last(), QStringLiteral("#3b82f6"));
    const QByteArray answer = responseBytes(1, hex("0000" "0C41480000"));
    panel.appendFrame(QStringLiteral("RX"), parseSingleHartFrame(answer), 3);
    QVERIFY(lastLogLine(parts).endsWith(QStringLiteral("] RX %1 字节  %2").arg(answer.size()).arg(bytesToHex(answer))));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).last(), QStringLiteral("#0f9f8f"));

    // An empty write is still logged: size 0 and the two blanks that would precede the bytes.
    panel.appendOutgoing(QByteArray(), 4, 0);
    QVERIFY(lastLogLine(parts).endsWith(QStringLiteral("] TX 0 字节  ")));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).last(), QStringLiteral("#3b82f6"));

    panel.appendIncompleteFrame(hex("FFFF02"), 9);
    QVERIFY(lastLogLine(parts).endsWith(QStringLiteral("] RX 3 字节  FF FF 02 | 帧间超时，未形成完整帧")));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).last(), QStringLiteral("#c42b1c"));

    // Events belong to the trace alone, so the number of log blocks must be the same before and
    // after.
    const int blocks = parts.rawLog->document()->blockCount();
    panel.appendTransactionEvent(5, 3, QStringLiteral("事务响应超时"), true);
    QCOMPARE(parts.rawLog->document()->blockCount(), blocks);
}

void TestHartMonitorPanel::logFollowsOnlyAtItsEnd()
{
    HartMonitorPanel panel;
    // The panel has to be shown, as the scroll bar gets its range from the visible height.
    QVERIFY(shown(panel, 900, 600));
    const PanelParts parts = partsOf(panel);
    QScrollBar* bar = parts.rawLog->verticalScrollBar();

    for (int i = 0; i < 80; ++i)
        panel.appendLog(QStringLiteral("line %1").arg(i), QString());
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());

    // A reader who has scrolled up must not be pulled away by new lines, so the value stays at 0.
    bar->setValue(0);
    panel.appendLog(QStringLiteral("while scrolled up"), QString());
    QCOMPARE(bar->value(), 0);

    // The scroll bar of a QPlainTextEdit counts lines. Three lines above the end still counts as
    // being at the end, so the next line brings the view back down.
    bar->setValue(bar->maximum() - 3);
    panel.appendLog(QStringLiteral("near the end"), QString());
    QCOMPARE(bar->value(), bar->maximum());
}

void TestHartMonitorPanel::logKeepsItsLastLines()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    for (int i = 0; i < 2050; ++i)
        panel.appendLog(QStringLiteral("line %1").arg(i), QString());
    QCOMPARE(parts.rawLog->document()->blockCount(), 2000);
    QVERIFY(parts.rawLog->document()->firstBlock().text().endsWith(QStringLiteral("] line 50")));
    QVERIFY(lastLogLine(parts).endsWith(QStringLiteral("] line 2049")));
}

void TestHartMonitorPanel::queuedLinesReadAsDirectOnes_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("colors");
    QTest::addColumn<bool>("logHasALine");

    // The texts hold what could make a batch differ from single appends: markup, an empty line,
    // every common kind of line break including U+2028 and U+2029, a break alone, and "%1 %2",
    // which must not be taken as place holders.
    const QStringList texts = {QStringLiteral("a  <b>&amp; \"x\""),
                               QString(),
                               QStringLiteral("two\nlines"),
                               QStringLiteral("c\r\nd\re\r"),
                               QStringLiteral("\n"),
                               QStringLiteral("f") + QChar(0x2028) + QStringLiteral("g") + QChar(0x2029) + QStringLiteral("h"),
                               QStringLiteral("\t 失败 %1 %2")};
    const QStringList plain(texts.size(), QString());
    QStringList mixed = plain;
    // The first colour is in upper case on purpose: both ways have to read it as the same colour.
    // Index 2 colours a text with a line break, index 6 the last line of the batch.
    mixed[0] = QStringLiteral("#C42B1C");
    mixed[2] = QStringLiteral("#3b82f6");
    mixed[6] = QStringLiteral("#c42b1c");
    // An empty document already has one empty block, which the first line fills, while a later
    // line starts a new block. The batch code has to handle both beginnings.
    QTest::newRow("plain, empty log") << texts << plain << false;
    QTest::newRow("coloured, empty log") << texts << mixed << false;
    QTest::newRow("coloured, after a line") << texts << mixed << true;
}

void TestHartMonitorPanel::queuedLinesReadAsDirectOnes()
{
    // A batch makes the same blocks, texts and colours as the same lines appended one by one.
    QFETCH(QStringList, texts);
    QFETCH(QStringList, colors);
    QFETCH(bool, logHasALine);
    HartMonitorPanel direct;
    HartMonitorPanel queued;
    if (logHasALine) {
        direct.appendLog(QStringLiteral("earlier"), QString());
        queued.appendLog(QStringLiteral("earlier"), QString());
    }
    // Both panels get the same lines in the same order. The second one holds them back until
    // flushQueuedLog(), so they are written there as one batch.
    for (int i = 0; i < texts.size(); ++i) {
        direct.appendLog(texts.at(i), colors.at(i));
        queued.queueLog(texts.at(i), colors.at(i));
    }
    queued.flushQueuedLog();

    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\]"));
    // Stamps are replaced because the panels write at slightly different times. Text and run
    // colours of a block are joined into one string, so a single list comparison covers the
    // blocks, their contents and their colours.
    const auto blocksOf = [](HartMonitorPanel& panel) {
        QStringList blocks;
        const QTextDocument* document = partsOf(panel).rawLog->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            blocks << QString(block.text()).replace(stamp, QStringLiteral("[T]")) + QStringLiteral(" | ")
                          + fragmentColors(block).join(QLatin1Char(' '));
        }
        return blocks;
    };
    QCOMPARE(blocksOf(queued), blocksOf(direct));
}

void TestHartMonitorPanel::queuedLinesKeepTheirOrder()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    // Cuts the stamp off by position. In "[12:00:00.000] q1" the bracket closes at index 13, and
    // the text begins two further on, at 15.
    const auto lines = [&parts]() {
        QStringList texts;
        const QTextDocument* document = parts.rawLog->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            texts << block.text().mid(block.text().indexOf(QLatin1Char(']')) + 2);
        return texts;
    };

    // Queued lines wait for the event loop.
    panel.queueLog(QStringLiteral("q1"));
    panel.queueLog(QStringLiteral("q2"), QStringLiteral("#c42b1c"));
    QVERIFY(parts.rawLog->toPlainText().isEmpty());
    // No explicit flush here: one pass of the event loop must be enough to write what was queued.
    QCoreApplication::processEvents();
    QCOMPARE(lines(), (QStringList{"q1", "q2"}));
    QCOMPARE(fragmentColors(parts.rawLog->document()->lastBlock()).last(), QStringLiteral("#c42b1c"));

    // A line or a frame appended directly comes after the lines queued before it.
    panel.queueLog(QStringLiteral("q3"));
    panel.appendLog(QStringLiteral("direct"));
    panel.queueLog(QStringLiteral("q4"));
    const QByteArray answer = responseBytes(1, hex("0000" "0C41480000"));
    panel.appendFrame(QStringLiteral("RX"), parseSingleHartFrame(answer), 3);
    panel.queueLog(QStringLiteral("q5"));
    panel.flushQueuedLog();
    // The first two lines, q1 and q2, were checked above and are skipped. Each direct append has
    // to flush the queue first, or "direct" would stand before q3 and the frame before q4.
    QCOMPARE(lines().mid(2), (QStringList{"q3", "direct", "q4", QStringLiteral("RX %1 字节  %2").arg(answer.size()).arg(bytesToHex(answer)),
                                          "q5"}));

    // A batch larger than the log: the log keeps the last 2000 lines of it, in order.
    for (int i = 0; i < 2500; ++i)
        panel.queueLog(QStringLiteral("line %1").arg(i));
    QCoreApplication::processEvents();
    // The seven lines logged earlier are pushed out too, and of the 2500 new ones numbers 500 to
    // 2499 remain.
    QCOMPARE(parts.rawLog->document()->blockCount(), 2000);
    QStringList expected;
    for (int i = 500; i < 2500; ++i)
        expected << QStringLiteral("line %1").arg(i);
    QCOMPARE(lines(), expected);

    // Clearing drops what is still queued.
    panel.queueLog(QStringLiteral("late"));
    panel.clear();
    // Running the event loop after clear() matters: a line still in the queue would be written now
    // and make the log non-empty.
    QCoreApplication::processEvents();
    QVERIFY(parts.rawLog->toPlainText().isEmpty());
}

// length is the number of "x" in a line, or -1 for a mixture of long and short lines. perFlush is
// how many lines are added before the event loop runs and the bounds are checked.
void TestHartMonitorPanel::logIsBoundedInCharacters_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<int>("perFlush");

    for (const bool queued : {false, true}) {
        // The row name is built in a temporary buffer. That is fine because newRow() keeps its own
        // copy of it.
        const char* how = queued ? "queued" : "direct";
        QTest::newRow(qPrintable(QStringLiteral("%1, short lines").arg(how))) << 80 << 3000 << queued << 500;
        QTest::newRow(qPrintable(QStringLiteral("%1, 16 KB lines").arg(how))) << 16 * 1024 << 150 << queued << 50;
        QTest::newRow(qPrintable(QStringLiteral("%1, 64 KB lines").arg(how))) << 64 * 1024 << 40 << queued << 40;
        QTest::newRow(qPrintable(QStringLiteral("%1, 256 KB lines").arg(how))) << 256 * 1024 << 12 << queued << 12;
        QTest::newRow(qPrintable(QStringLiteral("%1, mixed in one batch").arg(how))) << -1 << 120 << queued << 120;
    }
}

void TestHartMonitorPanel::logIsBoundedInCharacters()
{
    QFETCH(int, length);
    QFETCH(int, count);
    QFETCH(bool, queued);
    QFETCH(int, perFlush);
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    const QTextDocument* document = parts.rawLog->document();
    // A line's stamp and the blank after it.
    const int stamp = QStringLiteral("[00:00:00.000] ").size();

    QString last;
    for (int i = 0; i < count; ++i) {
        const int size = length > 0 ? length : (i % 3 == 0 ? 300 * 1024 : 40);
        last = QStringLiteral("%1 ").arg(i) + QString(size, QLatin1Char('x'));
        if (queued)
            panel.queueLog(last);
        else
            panel.appendLog(last, QStringLiteral("#c42b1c"));
        // Queued lines reach the document when the event loop runs, so the bounds are checked just
        // after it. In each row perFlush divides count, for example 3000 by 500, and the last
        // check falls on the last line.
        if ((i + 1) % perFlush == 0) {
            QCoreApplication::processEvents();
            QVERIFY(document->characterCount() <= HartMonitorPanel::kKeptLogCharacters);
            QVERIFY(document->blockCount() <= HartMonitorPanel::kKeptLogLines);
        }
    }
    QCoreApplication::processEvents();

    QVERIFY2(document->characterCount() <= HartMonitorPanel::kKeptLogCharacters,
             qPrintable(QString::number(document->characterCount())));
    QVERIFY(document->blockCount() <= HartMonitorPanel::kKeptLogLines);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY(block.text().size() <= stamp + kDdLogLineLimit);
    // The newest line is the last one, cut with a mark of its length when it is too long.
    const QString shown = document->lastBlock().text().mid(stamp);
    // The tail of the log is compared with the shared cutting function. For the short rows it
    // leaves the text as it is, about 85 characters; for the 256 KB rows both sides must be cut at
    // the same place with the same mark. A stored short line takes about 101 characters with stamp
    // and block end, so 2000 of them come to some 202000.
    QCOMPARE(shown, ddDisplayText(last, kDdLogLineLimit));
    // Short lines: the line count is what bounds the log, as before.
    if (length > 0 && length < 100)
        QCOMPARE(document->blockCount(), HartMonitorPanel::kKeptLogLines);
}

// The last column is the flag behind the filter for problem rows. It is set by a response code, by
// a device status or by a bad check byte, and each of these alone is enough.
void TestHartMonitorPanel::frameRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<bool>("problem");

    QTest::newRow("good answer") << responseBytes(1, hex("0000" "0C41480000"))
                                 << QStringLiteral("成功 (0x00) / 正常 (0x00)") << QStringLiteral("通过") << false;
    QTest::newRow("device status set") << responseBytes(1, hex("0040" "0C41480000"))
                                       << QStringLiteral("成功 (0x00) / 组态已变更 (0X40)") << QStringLiteral("通过")
                                       << true;
    // Code and status are both present although no payload follows, so the result has both halves.
    QTest::newRow("response code set") << responseBytes(3, hex("0500"))
                                       << QStringLiteral("非成功响应 0X05 / 正常 (0x00)") << QStringLiteral("通过") << true;
    // A single byte is not split into code and status, so the result says just "响应" and the byte
    // 0x40 raises no problem.
    QTest::newRow("one data byte") << responseBytes(1, hex("40")) << QStringLiteral("响应") << QStringLiteral("通过")
                                   << false;
    QTest::newRow("one data byte, bad check byte") << responseBytes(1, hex("40"), true) << QStringLiteral("响应")
                                                   << QStringLiteral("失败") << true;
    QTest::newRow("bad check byte") << responseBytes(1, hex("0000" "0C41480000"), true)
                                    << QStringLiteral("成功 (0x00) / 正常 (0x00)") << QStringLiteral("失败") << true;
    QTest::newRow("request seen on the wire") << requestBytes(1) << QStringLiteral("请求") << QStringLiteral("通过")
                                              << false;
}

void TestHartMonitorPanel::frameRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, result);
    QFETCH(QString, checksum);
    QFETCH(bool, problem);

    HartMonitorPanel panel;
    // The model tester checks rows, indexes and signals while the panel inserts, and reports an
    // inconsistency as a test failure.
    QAbstractItemModelTester tester(panel.traceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const HartFrame frame = parseSingleHartFrame(bytes);
    QVERIFY(!frame.rawBytes.isEmpty());
    // The panel takes the time itself, so the stamp can only be bracketed between two readings of
    // the clock. Both limits are inclusive because all may fall into the same millisecond.
    const QDateTime before = QDateTime::currentDateTime();
    panel.appendFrame(QStringLiteral("RX"), frame, 12);

    QCOMPARE(panel.traceModel()->rowCount(), 1);
    const HartTraceEntry row = panel.traceModel()->entryAt(0);
    QVERIFY(row.timestamp >= before && row.timestamp <= QDateTime::currentDateTime());
    QCOMPARE(row.direction, QStringLiteral("RX"));
    QCOMPARE(row.transactionId, quint64(12));
    QCOMPARE(row.address, frame.addressText());
    QCOMPARE(row.command, hartFrameCommandNumber(frame));
    QCOMPARE(row.raw, bytes);
    QCOMPARE(row.data, HartFrameFormatter::frameDataText(frame));
    QCOMPARE(row.result, result);
    QCOMPARE(row.checksum, checksum);
    QCOMPARE(row.problem, problem);
    // The formatter's detail does not depend on direction or time, so empty strings are passed
    // here. The null catalog matches a panel for which none was set.
    QCOMPARE(row.detail, HartFrameFormatter::frameDetailText(QString(), QString(), frame, nullptr));
}

// The retry number appears in the result only when it is above zero: 2 gives "延迟重试 2", while 0 and
// -1 read as a first write.
void TestHartMonitorPanel::outgoingRows_data()
{
    QTest::addColumn<int>("retry");
    QTest::addColumn<QString>("result");
    QTest::newRow("first write") << 0 << QStringLiteral("已发送");
    QTest::newRow("second repetition") << 2 << QStringLiteral("已发送（延迟重试 2）");
    QTest::newRow("negative") << -1 << QStringLiteral("已发送");
}

void TestHartMonitorPanel::outgoingRows()
{
    QFETCH(int, retry);
    QFETCH(QString, result);

    HartMonitorPanel panel;
    // The payload is full of 0x82, which is also the delimiter of a long-address request. The
    // parser must not take one of these bytes for the start of a new frame.
    const QByteArray bytes = requestBytes(17, QByteArray(24, '\x82'));
    // Two frames in one write still give one row, from the first.
    panel.appendOutgoing(bytes + requestBytes(12), 7, retry);

    QCOMPARE(panel.traceModel()->rowCount(), 1);
    const HartTraceEntry row = panel.traceModel()->entryAt(0);
    QCOMPARE(row.direction, QStringLiteral("TX"));
    QCOMPARE(row.transactionId, quint64(7));
    // The profile's address starts with 0x26. On the wire the top bit, which names the primary
    // master in HART, is set as well: 0x26 | 0x80 = 0xA6.
    QCOMPARE(row.address, QStringLiteral("A6 06 12 34 56"));
    QCOMPARE(row.command, 17);
    QCOMPARE(row.raw, bytes);
    QCOMPARE(row.data, bytesToHex(QByteArray(24, '\x82')));
    QCOMPARE(row.result, result);
    QCOMPARE(row.checksum, QStringLiteral("通过"));
    QCOMPARE(row.detail, QStringLiteral("请求帧，无响应变量解析（数据见表格）"));
    QVERIFY(!row.problem);

    // A request with a spoilt check byte is a problem row.
    QByteArray spoilt = requestBytes(1);
    // Flipping the lowest bit of the last byte breaks the check and nothing else, so the frame
    // still parses and gets a normal row.
    spoilt[spoilt.size() - 1] = char(spoilt.at(spoilt.size() - 1) ^ 1);
    panel.appendOutgoing(spoilt, 8, retry);
    QCOMPARE(panel.traceModel()->entryAt(1).checksum, QStringLiteral("失败"));
    QVERIFY(panel.traceModel()->entryAt(1).problem);
    QCOMPARE(panel.traceModel()->entryAt(1).result, result);
}

void TestHartMonitorPanel::unparsableOutgoingRow()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    QByteArray bytes = requestBytes(1);
    // Preambles are 0xFF, so the first 0x82 is the delimiter. Starting one byte before it leaves a
    // single preamble, too few for a complete frame.
    bytes = bytes.mid(bytes.indexOf('\x82') - 1);  // a single preamble
    panel.appendOutgoing(bytes, 11, 0);

    const HartTraceEntry row = panel.traceModel()->entryAt(0);
    QCOMPARE(row.direction, QStringLiteral("TX"));
    QCOMPARE(row.result, QStringLiteral("无法解析为完整请求帧"));
    QCOMPARE(row.raw, bytes);
    QCOMPARE(row.data, bytesToHex(bytes));
    QVERIFY(row.problem);
    QCOMPARE(withoutTime(row.detail),
             QStringLiteral("时间：T\n方向：TX\n事务 ID：11\n结果：无法解析为完整请求帧\n原始数据：%1").arg(bytesToHex(bytes)));
    // The time in the detail must be the one of the row, so both have to come from a single
    // reading of the clock.
    QVERIFY(row.detail.contains(row.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))));

    const QAbstractItemModel* shown = parts.view->model();
    QStringList cells;
    for (int column = 2; column < 8; ++column)
        cells << shown->index(0, column).data().toString();
    // Missing values show as "--": no address, no command and no check result. The bytes are still
    // visible as data, so the user can see what was sent.
    QCOMPARE(cells, QStringList({"11", "--", "--", bytesToHex(bytes), "无法解析为完整请求帧", "--"}));
}

void TestHartMonitorPanel::incompleteFrameRow()
{
    HartMonitorPanel panel;
    panel.appendIncompleteFrame(hex("FFFF02"), 9);
    const HartTraceEntry row = panel.traceModel()->entryAt(0);
    QCOMPARE(row.direction, QStringLiteral("RX"));
    QCOMPARE(row.transactionId, quint64(9));
    QVERIFY(row.address.isEmpty());
    // -1 stands for "no command", as too few bytes arrived to know it. The raw bytes are kept in
    // the row all the same.
    QCOMPARE(row.command, -1);
    QCOMPARE(row.raw, hex("FFFF02"));
    QCOMPARE(row.data, QStringLiteral("帧间超时，未形成完整帧"));
    QCOMPARE(row.result, QStringLiteral("不完整帧"));
    QCOMPARE(row.checksum, QStringLiteral("--"));
    QVERIFY(row.problem);
    // The detail of an incomplete frame has no line for the transaction, although the row itself
    // holds the id 9.
    QCOMPARE(withoutTime(row.detail),
             QStringLiteral("时间：T\n方向：RX\n结果：帧间超时，未形成完整 HART 帧\n原始数据：FF FF 02"));
}

void TestHartMonitorPanel::transactionEventRow()
{
    HartMonitorPanel panel;
    // Whether an event is a problem is decided by the caller through the last argument. The panel
    // does not derive it from the text.
    panel.appendTransactionEvent(5, -1, QStringLiteral("事务失败：HART 传输已断开"), true);
    panel.appendTransactionEvent(6, 22, QStringLiteral("延迟响应 非成功响应 0X21，第 1 次重试"), false);

    const HartTraceEntry failed = panel.traceModel()->entryAt(0);
    QCOMPARE(failed.direction, QStringLiteral("事件"));
    QCOMPARE(failed.transactionId, quint64(5));
    QCOMPARE(failed.command, -1);
    QVERIFY(failed.raw.isEmpty() && failed.address.isEmpty() && failed.data.isEmpty());
    QCOMPARE(failed.result, QStringLiteral("事务失败：HART 传输已断开"));
    QCOMPARE(failed.checksum, QStringLiteral("--"));
    QVERIFY(failed.problem);
    // The detail prints the command as it was passed, so an unknown one reads "CMD：-1" and not
    // "--".
    QCOMPARE(withoutTime(failed.detail),
             QStringLiteral("时间：T\n类型：事务事件\n事务 ID：5\nCMD：-1\n结果：事务失败：HART 传输已断开"));

    const HartTraceEntry delayed = panel.traceModel()->entryAt(1);
    QCOMPARE(delayed.command, 22);
    QVERIFY(!delayed.problem);
    QVERIFY(withoutTime(delayed.detail).contains(QStringLiteral("事务 ID：6\nCMD：22\n")));
}

void TestHartMonitorPanel::catalogAppliesToLaterRows()
{
    HartMonitorPanel panel;
    const DdCatalog catalog = replyCatalog();
    const HartFrame frame = response(130, hex("0000" "41200000"));
    panel.appendFrame(QStringLiteral("RX"), frame, 1);
    panel.setDdCatalog(&catalog);
    panel.appendFrame(QStringLiteral("RX"), frame, 2);
    // Taking the catalog away again affects the next row only. It also leaves the panel without a
    // pointer to the local catalog, which is declared after the panel and so destroyed before it.
    panel.setDdCatalog(nullptr);
    panel.appendFrame(QStringLiteral("RX"), frame, 3);

    const QString none = QStringLiteral("该命令未解析出响应变量模板，原始数据见表格。");
    // The detail is made when a row is added and then kept. The first row therefore stays
    // undecoded although a catalog was set afterwards, and the second stays decoded after it was
    // removed.
    QCOMPARE(panel.traceModel()->entryAt(0).detail, none);
    QCOMPARE(panel.traceModel()->entryAt(1).detail, HartFrameFormatter::frameDetailText(QString(), QString(), frame, &catalog));
    QVERIFY(panel.traceModel()->entryAt(1).detail.startsWith(QStringLiteral("· pv_value")));
    QCOMPARE(panel.traceModel()->entryAt(2).detail, none);
}

void TestHartMonitorPanel::followsOnlyFromTheLastRow()
{
    HartMonitorPanel panel;
    QVERIFY(shown(panel, 1300, 800));
    const PanelParts parts = partsOf(panel);

    // Nothing selected: the first row becomes current and the detail pane shows it.
    panel.appendOutgoing(requestBytes(1), 1, 0);
    QCOMPARE(currentSourceRow(parts), 0);
    QVERIFY(parts.view->selectionModel()->isRowSelected(0, QModelIndex()));
    QVERIFY(parts.detail->toPlainText().startsWith(QStringLiteral("请求帧")));

    // The last row selected: new rows keep being selected and scrolled into view.
    for (quint64 id = 2; id <= 60; ++id)
        panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), id);
    // One outgoing row and 59 frames make 60 rows, so the newest one has index 59. The selection
    // must have moved with each of them.
    QCOMPARE(currentSourceRow(parts), 59);
    const QRect lastRect = parts.view->visualRect(parts.view->currentIndex());
    QVERIFY(parts.view->viewport()->rect().contains(lastRect));
    QVERIFY(parts.detail->toPlainText().startsWith(QStringLiteral("通用命令 CMD 1")));

    // An older row selected: selection, scroll position and detail stay.
    parts.view->setCurrentIndex(parts.view->model()->index(0, 0));
    // Selecting row 0 may scroll the view, so position and detail are read after it and compared
    // again once the new row is in.
    const int scroll = parts.view->verticalScrollBar()->value();
    const QString detail = parts.detail->toPlainText();
    panel.appendTransactionEvent(61, 1, QStringLiteral("事务响应超时"), true);
    QCOMPARE(currentSourceRow(parts), 0);
    QCOMPARE(parts.view->verticalScrollBar()->value(), scroll);
    QCOMPARE(parts.detail->toPlainText(), detail);

    // A row that does not pass the filters is counted, never selected.
    parts.view->setCurrentIndex(parts.view->model()->index(parts.view->model()->rowCount() - 1, 0));
    parts.direction->setCurrentIndex(2);  // RX
    // 59 frames out of 61 rows pass. The current row was the event, which the filter has just
    // hidden, so no row is current now.
    QCOMPARE(parts.count->text(), QStringLiteral("59 / 61"));
    QCOMPARE(parts.view->currentIndex().isValid(), false);
    panel.appendOutgoing(requestBytes(1), 62, 0);
    QCOMPARE(parts.count->text(), QStringLiteral("59 / 62"));
    // The hidden outgoing row has source index 61. Whatever is current at this point, it must not
    // be that one.
    QVERIFY(!parts.view->currentIndex().isValid() || currentSourceRow(parts) != 61);
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), 63);
    // The view has no current row, so following starts again with the next row that passes the
    // filter. It is source row 62, though only the 60th visible one.
    QCOMPARE(currentSourceRow(parts), 62);
    QCOMPARE(parts.count->text(), QStringLiteral("60 / 63"));
}

void TestHartMonitorPanel::filtersAndCounts()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    // Five rows with a known mix: two TX, one good RX, one event and one incomplete RX. The last
    // two are the problem rows.
    panel.appendOutgoing(requestBytes(1), 1, 0);
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), 1);
    panel.appendOutgoing(requestBytes(3), 2, 0);
    panel.appendTransactionEvent(2, 3, QStringLiteral("事务响应超时"), true);
    panel.appendIncompleteFrame(hex("FFFF06"), 0);
    QCOMPARE(parts.count->text(), QStringLiteral("5 / 5"));

    auto visibleDirections = [&parts] {
        QStringList directions;
        for (int row = 0; row < parts.view->model()->rowCount(); ++row)
            directions << parts.view->model()->index(row, 1).data().toString();
        return directions;
    };

    parts.direction->setCurrentIndex(3);
    QCOMPARE(visibleDirections(), QStringList({"事件"}));
    QCOMPARE(parts.count->text(), QStringLiteral("1 / 5"));
    parts.direction->setCurrentIndex(1);
    QCOMPARE(visibleDirections(), QStringList({"TX", "TX"}));
    parts.direction->setCurrentIndex(0);
    // The problem filter works across directions, so the direction is first set back to all. The
    // rows keep the order in which they were added.
    parts.result->setCurrentIndex(1);
    QCOMPARE(visibleDirections(), QStringList({"事件", "RX"}));
    QCOMPARE(parts.count->text(), QStringLiteral("2 / 5"));
    parts.result->setCurrentIndex(0);

    // The search ignores case, and it reads the detail too: of this row's texts only the detail
    // holds "kPa", as the data column shows plain hex.
    QTest::keyClicks(parts.search, QStringLiteral("kpa"));
    QCOMPARE(visibleDirections(), QStringList({"RX"}));
    QCOMPARE(parts.count->text(), QStringLiteral("1 / 5"));
    parts.search->clear();
    QCOMPARE(parts.count->text(), QStringLiteral("5 / 5"));
}

void TestHartMonitorPanel::detailPaneColours()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    // The payload is the loop current, then four pairs of unit byte and float: 0x41400000 is 12,
    // 0x41480000 is 12.5, 0x41C80000 is 25 and 0x3F800000 is 1. The last pair, with unit 0xFA,
    // prints 0 without a unit.
    const HartFrame dynamicVariables =
        response(3, hex("0000" "41400000" "0C41480000" "2041C80000" "073F800000" "FA00000000"));
    panel.appendFrame(QStringLiteral("RX"), dynamicVariables, 1);

    const QList<DetailLine> lines = detailLines(parts);
    QStringList texts;
    QStringList colors;
    for (const DetailLine& line : lines) {
        texts << line.text;
        colors << line.color;
    }
    // The pane shows one line more than the stored detail: it adds the raw bytes at the end. Each
    // new row becomes current by itself, so the test need not select it.
    QCOMPARE(texts, QStringList({"通用命令 CMD 3", "模拟输出：12（电流模式单位 mA；电压模式单位 V DC）", "PV：12.5 kPa",
                                 "SV：25 °C", "TV：1 bar", "QV：0",
                                 QStringLiteral("原始数据：%1").arg(bytesToHex(dynamicVariables.rawBytes))}));
    QCOMPARE(colors, QStringList({"#8a6fd0", "default", "#0f9f8f", "#3b82f6", "#d97706", "#8b5cf6", "default"}));
    QCOMPARE(lines.first().weight, 600);
    // The cursor has to be at the start, so that a long detail is seen from its heading and not
    // from its end.
    QCOMPARE(parts.detail->textCursor().position(), 0);

    // Lines that mention a fault are red, except the first, which is always the heading colour.
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0800" "0C41")), 2);
    QCOMPARE(detailLines(parts).at(0).text, QStringLiteral("警告：非成功响应 0X08"));
    QCOMPARE(detailLines(parts).at(0).color, QStringLiteral("#8a6fd0"));
    QCOMPARE(detailLines(parts).at(1).color, QStringLiteral("#c42b1c"));
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0500")), 3);
    QCOMPARE(detailLines(parts).at(0).text, QStringLiteral("响应异常：非成功响应 0X05"));
    QCOMPARE(detailLines(parts).at(0).color, QStringLiteral("#8a6fd0"));
}

void TestHartMonitorPanel::detailPaneForFixedRows()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);

    panel.appendIncompleteFrame(hex("FFFF02"), 9);
    // Time, direction, result and raw data. This detail already ends with the raw bytes, so the
    // pane must not add them a second time.
    QCOMPARE(detailLines(parts).size(), 4);
    QCOMPARE(detailLines(parts).last().text, QStringLiteral("原始数据：FF FF 02"));

    panel.appendTransactionEvent(9, 3, QStringLiteral("事务响应超时"), true);
    // The event's detail has five lines. The pane adds the raw data line, which reads "--" as an
    // event has no bytes.
    QCOMPARE(detailLines(parts).size(), 6);
    QCOMPARE(detailLines(parts).last().text, QStringLiteral("原始数据：--"));

    // No current row: the pane is empty.
    parts.view->setCurrentIndex(QModelIndex());
    QVERIFY(parts.detail->toPlainText().isEmpty());
}

void TestHartMonitorPanel::clearEmptiesEverything()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    panel.appendLog(QStringLiteral("x"), QString());
    panel.appendIncompleteFrame(hex("FFFF02"), 9);
    QVERIFY(!parts.detail->toPlainText().isEmpty());

    // One call has to empty the log, the model, the pane and the counter together. The checks
    // before it make sure that log row and detail had something to lose.
    panel.clear();
    QVERIFY(parts.rawLog->toPlainText().isEmpty());
    QCOMPARE(panel.traceModel()->rowCount(), 0);
    QVERIFY(parts.detail->toPlainText().isEmpty());
    QCOMPARE(parts.count->text(), QStringLiteral("0 / 0"));

    // The next row is followed again.
    panel.appendIncompleteFrame(hex("FFFF02"), 10);
    QCOMPARE(currentSourceRow(parts), 0);
}

void TestHartMonitorPanel::fullTraceKeepsCapacity()
{
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    // The small capacity makes rows drop out after 50 entries instead of 5000, so the test stays
    // quick.
    panel.traceModel()->setCapacity(50);
    for (quint64 id = 1; id <= 60; ++id)
        panel.appendTransactionEvent(id, 3, QStringLiteral("事务响应超时"), id % 2 == 0);
    QCOMPARE(parts.count->text(), QStringLiteral("50 / 50"));
    // Of the ids 1 to 60 the first ten are gone and 11 to 60 remain. The newest row is still
    // followed, although each new one now shifts the others up.
    QCOMPARE(currentSourceRow(parts), 49);
    QCOMPARE(panel.traceModel()->entryAt(49).transactionId, quint64(60));
    parts.result->setCurrentIndex(1);
    // Even ids are the problem rows. From 12 to 60 these are 25, and the total counts the rows
    // kept, not those ever added.
    QCOMPARE(parts.count->text(), QStringLiteral("25 / 50"));
}

void TestHartMonitorPanel::flexibleColumnsShareTheRest()
{
    HartMonitorPanel panel;
    QVERIFY(shown(panel, 1300, 800));
    const PanelParts parts = partsOf(panel);
    QTableView* view = parts.view;
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), 1234);
    QCoreApplication::processEvents();

    // The width left for the data and result columns, 5 and 6, is the viewport less the other six
    // columns.
    auto freeWidth = [view] {
        int free = view->viewport()->width();
        for (int column = 0; column < 8; ++column) {
            if (column != 5 && column != 6)
                free -= view->columnWidth(column);
        }
        return free;
    };

    int free = freeWidth();
    // Each flexible column needs at least 96 pixels. Below 2 * 96 = 192 the sharing rule no longer
    // applies, so the checks that follow need more than that.
    QVERIFY(free > 192);
    QCOMPARE(view->columnWidth(5) + view->columnWidth(6), free);
    QCOMPARE(view->columnWidth(5), int(std::lround(free * 0.5)));

    // Dragging the data column to 90 % of the free width stores the share 0.85.
    view->horizontalHeader()->resizeSection(5, int(free * 0.9));
    QCOMPARE(view->columnWidth(5), int(std::lround(free * 0.85)));
    QCOMPARE(view->columnWidth(5) + view->columnWidth(6), free);
    // The share holds when the view is resized.
    panel.resize(1100, 800);
    QCoreApplication::processEvents();
    free = freeWidth();
    // The result column keeps its 96 pixels even against the stored share. With 600 free, 0.85
    // would give 510 but 600 - 96 = 504 is used; from 640 upwards the share alone decides.
    QCOMPARE(view->columnWidth(5), qMin(int(std::lround(free * 0.85)), free - 96));
    QCOMPARE(view->columnWidth(5) + view->columnWidth(6), free);

    // Dragging the result column sets the share from the other side, within 0.15.
    view->horizontalHeader()->resizeSection(6, int(free * 0.95));
    // Asking 95 % for the result column would leave 5 % for the data column. The share stops at
    // 0.15, and the minimum applies after it: with 600 free that is 90, so 96.
    QCOMPARE(view->columnWidth(5), qMax(96, int(std::lround(free * 0.15))));

    // Too narrow: both get 96 and the row scrolls.
    panel.resize(560, 800);
    // The layout follows a resize through events, so they are processed before the widths are
    // read.
    QCoreApplication::processEvents();
    QVERIFY(freeWidth() < 192);
    QCOMPARE(view->columnWidth(5), 96);
    QCOMPARE(view->columnWidth(6), 96);
}

void TestHartMonitorPanel::cellSizesAreTheViewDelegates()
{
    HartMonitorPanel panel;
    QVERIFY(shown(panel, 1300, 800));
    const PanelParts parts = partsOf(panel);
    panel.appendTransactionEvent(7, 3, QStringLiteral("事务响应超时"), true);
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), 123456789);
    panel.appendIncompleteFrame(hex("FFFF02"), 0);

    // A plain QStyledItemDelegate is the reference. The view's delegate may remember sizes, but
    // the result must not differ from it in any cell.
    QStyledItemDelegate plain;
    auto compareAll = [&](const QFont& font) {
        QStyleOptionViewItem option;
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        option.widget = parts.view;
        for (int round = 0; round < 2; ++round) {  // measured, then remembered
            for (int row = 0; row < parts.view->model()->rowCount(); ++row) {
                for (int column = 0; column < 8; ++column) {
                    const QModelIndex index = parts.view->model()->index(row, column);
                    QCOMPARE(parts.view->itemDelegate()->sizeHint(option, index), plain.sizeHint(option, index));
                }
            }
        }
    };
    compareAll(parts.view->font());
    // After the first font has been measured, a larger one must give new sizes; sizes remembered
    // for the old font would fail here. pointSize() is -1 for a font set in pixels, hence the
    // fixed 20.
    QFont larger = parts.view->font();
    larger.setPointSize(larger.pointSize() > 0 ? larger.pointSize() * 2 : 20);
    compareAll(larger);

    // Columns that follow their contents still fit their widest text after a filter change.
    parts.result->setCurrentIndex(1);
    parts.result->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const QFontMetrics metrics(parts.view->font());
    // The ids and addresses of the second row are the widest texts in their columns. Hiding that
    // row and showing it again must not leave the columns at the narrower width.
    QVERIFY(parts.view->columnWidth(2) > metrics.horizontalAdvance(QStringLiteral("123456789")));
    QVERIFY(parts.view->columnWidth(3) > metrics.horizontalAdvance(QStringLiteral("A6 06 12 34 56")));

    // Tool tips still come through the view's own delegate: the detail of the row.
    const QPoint inCell = parts.view->visualRect(parts.view->model()->index(1, 5)).center();
    // The event carries the position in viewport coordinates and on the screen: the view finds the
    // cell with the first, and the tip is placed with the second. No filter is active, so view row
    // 1 is also source row 1.
    QHelpEvent help(QEvent::ToolTip, inCell, parts.view->viewport()->mapToGlobal(inCell));
    QApplication::sendEvent(parts.view->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), panel.traceModel()->entryAt(1).detail);
    // The tool tip is shared by the whole application, so it is hidden again before the next test.
    QToolTip::hideText();
}

void TestHartMonitorPanel::headerTitlesAreNotCut()
{
    // The columns that follow their contents hold short values ("RX", "3"); their titles must
    // still show whole, with the padding the header keeps on either side of its text.
    HartMonitorPanel panel;
    QVERIFY(shown(panel, 1300, 800));
    const PanelParts parts = partsOf(panel);
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), 1);
    QCoreApplication::processEvents();
    const QHeaderView* header = parts.view->horizontalHeader();
    for (int column = 1; column <= 4; ++column) {
        const QString title = parts.view->model()->headerData(column, Qt::Horizontal).toString();
        // The titles are measured with the header's own font, since it may differ from the font of
        // the cells.
        QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(title) + 20, qPrintable(title));
    }
}

void TestHartMonitorPanel::exportWritesVisibleRows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    panel.appendOutgoing(requestBytes(1), 1, 0);
    panel.appendFrame(QStringLiteral("RX"), response(1, hex("0000" "0C41480000")), 1);
    panel.appendTransactionEvent(2, 3, QStringLiteral("事务响应超时"), true);
    panel.appendIncompleteFrame(hex("FFFF06"), 0);
    parts.result->setCurrentIndex(1);  // the event and the incomplete frame

    const QString path = dir.filePath(QStringLiteral("visible.json"));
    // Two dialogs come one after the other, the file dialog and the result box. Both answers are
    // registered before the click and are used in that order.
    ModalDialogAnswerer answerer;
    QString caption;
    answerer.answer([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files);
        caption = files->windowTitle();
        files->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
        // possible, and as the function is virtual the file dialog's version still runs.
        static_cast<QDialog*>(files)->accept();  // QFileDialog::accept checks the name
    });
    answerer.answer(ModalDialogAnswerer::accept());
    parts.exportButton->click();
    QVERIFY(answerer.waitUntilAnswered());

    QCOMPARE(caption, QStringLiteral("导出当前 Trace 筛选结果"));
    QCOMPARE(answerer.answeredWindowTitles().at(1), QStringLiteral("导出完成"));
    QVERIFY2(answerer.answeredTexts().at(1).contains(QStringLiteral("已导出 2 条 Trace 记录。\n%1").arg(path)),
             qPrintable(answerer.answeredTexts().at(1)));

    const QString expectedPath = dir.filePath(QStringLiteral("expected.json"));
    // Rows 2 and 3 are the event and the incomplete frame in the trace model. Exporting them
    // directly gives the reference, so the file from the button must match it byte for byte, with
    // source rows in place of view rows.
    QVERIFY(panel.traceModel()->exportRows(expectedPath, {2, 3}, nullptr));
    QFile written(path);
    QFile expected(expectedPath);
    QVERIFY(written.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected.readAll());

    // Filters that hide every row export an empty list and report 0 rows.
    parts.search->setText(QStringLiteral("nothing matches this"));
    const QString emptyPath = dir.filePath(QStringLiteral("empty.csv"));
    answerer.answer([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        files->selectFile(emptyPath);
        static_cast<QDialog*>(files)->accept();  // QFileDialog::accept checks the name
    });
    answerer.answer(ModalDialogAnswerer::accept());
    parts.exportButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    // Each export is answered by two dialogs. Entries 0 and 1 belong to the first export, so the
    // result box of the second is entry 3.
    QVERIFY(answerer.answeredTexts().at(3).contains(QStringLiteral("已导出 0 条 Trace 记录。")));
    QFile emptyFile(emptyPath);
    QVERIFY(emptyFile.open(QIODevice::ReadOnly));
    // An export without rows is still a valid CSV file: the UTF-8 byte order mark and the title
    // line, ended by CR and LF.
    QCOMPARE(emptyFile.readAll(), QByteArray("\xEF\xBB\xBF")
                                      + QStringLiteral("时间,方向,事务ID,地址,CMD,原始Hex,数据,结果,校验,问题,详情\r\n").toUtf8());
}

void TestHartMonitorPanel::exportCancelledWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    panel.appendIncompleteFrame(hex("FFFF06"), 0);

    ModalDialogAnswerer answerer;
    answerer.answer([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        // The dialog is pointed at the temporary directory before it is cancelled, so a file
        // written by mistake would be found by the check at the end.
        files->setDirectory(dir.path());
        files->reject();
    });
    parts.exportButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    // Gives a result box time to appear. The count of one answer and the absence of a modal widget
    // then show that cancelling ends the export silently.
    QTest::qWait(50);
    QCOMPARE(answerer.answeredCount(), 1);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The panel goes with its page while a dialog of the export is open: the dialog goes with it,
// once, and nothing of the panel is read afterwards.
void TestHartMonitorPanel::panelClosedWhileAnExportDialogIsOpen_data()
{
    QTest::addColumn<bool>("inTheResultBox");
    QTest::newRow("file dialog") << false;
    QTest::newRow("result box") << true;
}

void TestHartMonitorPanel::panelClosedWhileAnExportDialogIsOpen()
{
    QFETCH(bool, inTheResultBox);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The panel is on the heap because the answer below deletes it while the dialog is still open.
    auto* panel = new HartMonitorPanel;
    const PanelParts parts = partsOf(*panel);
    panel->appendIncompleteFrame(hex("FFFF06"), 0);
    QPointer<QWidget> openDialog;
    // The QPointer is set before the deletion and turns null when the dialog is destroyed. That is
    // how the test can tell later whether the dialog went with the panel.
    const ModalDialogAnswerer::Answer closeThePanel = [&](QWidget* dialog) {
        openDialog = dialog;
        delete panel;
    };
    ModalDialogAnswerer answerer;
    // To reach the result box the file dialog must first be completed with a real path. Without
    // this answer the first dialog to open is the file dialog, and the panel is deleted there.
    if (inTheResultBox) {
        answerer.answer([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            files->selectFile(dir.filePath(QStringLiteral("trace.csv")));
            static_cast<QDialog*>(files)->accept();
        });
    }
    answerer.answer(closeThePanel);
    parts.exportButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    QVERIFY(!openDialog);
    // Lets pending events run after the deletion. Code that still wanted the panel, or a further
    // dialog, would show up in this time.
    QTest::qWait(50);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestHartMonitorPanel::exportFailureIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    HartMonitorPanel panel;
    const PanelParts parts = partsOf(panel);
    panel.appendIncompleteFrame(hex("FFFF06"), 0);

    // The directory "missing" does not exist and is not created here, so opening the file for
    // writing has to fail.
    const QString path = dir.filePath(QStringLiteral("missing/trace.csv"));
    ModalDialogAnswerer answerer;
    answerer.answer([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        files->selectFile(path);
        static_cast<QDialog*>(files)->accept();  // QFileDialog::accept checks the name
    });
    answerer.answer(ModalDialogAnswerer::accept());
    parts.exportButton->click();
    QVERIFY(answerer.waitUntilAnswered());
    // value() gives an empty string when there is no second dialog, so the comparison fails with a
    // message where at() would assert.
    QCOMPARE(answerer.answeredWindowTitles().value(1), QStringLiteral("导出失败"));
    QVERIFY2(answerer.answeredTexts().value(1).contains(QStringLiteral("无法打开导出文件：")),
             qPrintable(answerer.answeredTexts().value(1)));
    QVERIFY(!QFile::exists(path));
    // A failed export must leave the trace as it was.
    QCOMPARE(panel.traceModel()->rowCount(), 1);
}

// The panel is made of widgets, so the tests need the QApplication that this macro creates. The
// moc output is included after it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestHartMonitorPanel)
#include "test_hart_monitor_panel.moc"
