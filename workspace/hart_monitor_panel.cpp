/*
 * Builds the HART monitor: a raw log above, and below it a filterable trace table with a detail
 * pane. Entries live in the trace model, and a filter proxy decides which of them the table, the
 * count and the export see, so a table row must be mapped back to the model before its entry is
 * read. Selecting a row fills the detail pane from the text and bytes stored in the entry. Log
 * lines are queued and flushed by a zero-delay timer. A table view and a delegate of the panel's
 * own handle column widths and the cost of measuring cells.
 */
#include "hart_monitor_panel.h"

#include "fluent_ui_helpers.h"

#include "buttons.h"
#include "fluent_icon.h"
#include "inputs.h"
#include "labels.h"
#include "scoped_dialog.h"
#include "views.h"

#include <QAbstractItemDelegate>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A table whose two flexible columns share whatever width the other columns leave, in a ratio
// the user sets by dragging either of them.
class ResponsiveTraceTableView : public FluentQt::TableView
{
public:
    explicit ResponsiveTraceTableView(QWidget* parent)
        : FluentQt::TableView(parent)
    {
        // This signal comes for every width change, whether by the user, by the header fitting
        // contents or by this class, so columnDragged has to sort them out.
        connect(horizontalHeader(), &QHeaderView::sectionResized, this,
                [this](int logicalIndex, int, int newSize) { columnDragged(logicalIndex, newSize); });
    }

    void setFlexibleColumns(int first, int second)
    {
        firstFlexibleColumn = first;
        secondFlexibleColumn = second;
        fitFlexibleColumns();
    }

    // Does nothing until a model and both columns are set, so it may be called at any time,
    // including from resize events during construction.
    void fitFlexibleColumns()
    {
        if (!model() || firstFlexibleColumn < 0 || secondFlexibleColumn < 0)
            return;
        const int free = freeWidth();
        if (free <= 0 || !horizontalHeader())
            return;

        int first = 96;
        int second = 96;
        // From 192 pixels up the share decides, but each column keeps at least 96. With 500 free,
        // a share of 0.5 gives 250 and 250; a share of 0.85 asks for 425, is capped at 404 and
        // leaves 96. Below 192 both get 96 and the table grows wider than its viewport.
        if (free >= 192) {
            first = int(std::lround(free * firstColumnShare));
            first = qMax(96, qMin(first, free - 96));
            second = free - first;
        }
        // setColumnWidth emits sectionResized before it returns. Without this flag the first call
        // would be taken for a drag, change the share and start another fit.
        fitting = true;
        setColumnWidth(firstFlexibleColumn, first);
        setColumnWidth(secondFlexibleColumn, second);
        fitting = false;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        FluentQt::TableView::resizeEvent(event);
        fitFlexibleColumns();
    }

private:
    // The viewport's width less every column that is not flexible.
    int freeWidth() const
    {
        // Reads the model without a null check; both callers test it first. The result can be zero
        // or negative when the other columns fill the viewport.
        int free = viewport()->width();
        const int columns = model()->columnCount();
        for (int column = 0; column < columns; ++column) {
            if (column != firstFlexibleColumn && column != secondFlexibleColumn)
                free -= columnWidth(column);
        }
        return free;
    }

    // Turns a dragged width into a new share and refits. A change of any other column leaves the
    // share alone but still refits, since it changes the free width.
    void columnDragged(int logicalIndex, int newSize)
    {
        if (fitting || firstFlexibleColumn < 0 || secondFlexibleColumn < 0 || !model())
            return;
        const int free = freeWidth();
        if (free <= 0)
            return;
        // With 500 free, dragging the first column to 300 gives a share of 0.6, and dragging the
        // second to 300 gives 0.4. The bounds 0.15 and 0.85 keep either column from taking
        // everything.
        if (logicalIndex == firstFlexibleColumn)
            firstColumnShare = qBound(0.15, double(newSize) / free, 0.85);
        else if (logicalIndex == secondFlexibleColumn)
            firstColumnShare = qBound(0.15, 1.0 - double(newSize) / free, 0.85);
        // Gives the other column the remainder, so the two together fill the free width again, and
        // brings a drag beyond the limits back.
        fitFlexibleColumns();
    }

    int firstFlexibleColumn = -1;
    int secondFlexibleColumn = -1;
    // The first flexible column's part of the free width. It is kept as a ratio so that the user's
    // choice survives a resize of the window.
    double firstColumnShare = 0.5;
    // True only while fitFlexibleColumns sets the two widths.
    bool fitting = false;
};

// The view's own delegate, with the sizes of cell texts remembered. After every filter change the
// header fits the columns that follow their contents by measuring up to a thousand cells per
// column, which would otherwise lay out the same few texts again and again. The trace model gives
// its cells nothing but text, so a cell's size follows from its column, its text, the font and
// the style.
class TraceCellDelegate : public QAbstractItemDelegate
{
public:
    TraceCellDelegate(QAbstractItemDelegate* inner, QObject* parent)
        : QAbstractItemDelegate(parent), inner(inner)
    {
        // The remembered sizes go before the signal is passed on, so whoever measures again in
        // response gets fresh values.
        connect(inner, &QAbstractItemDelegate::sizeHintChanged, this, [this](const QModelIndex& index) {
            sizes.clear();
            emit sizeHintChanged(index);
        });
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Painting and, below, editing and help events pass straight to the wrapped delegate; only
        // sizeHint adds behaviour.
        inner->paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStyle* style = option.widget ? option.widget->style() : nullptr;
        // Font and style are not part of the key, so a change of either empties the whole cache.
        // The size test keeps memory bounded while ever new texts arrive.
        if (option.font != measuredFont || style != measuredStyle || sizes.size() > 20000) {
            sizes.clear();
            measuredFont = option.font;
            measuredStyle = style;
        }
        // The column is part of the key, so equal texts in two columns are measured separately.
        // Anything else that came to affect a cell's size, such as an icon, would have to be added
        // here.
        const std::pair<int, QString> key(index.column(), index.data(Qt::DisplayRole).toString());
        const auto known = sizes.constFind(key);
        if (known != sizes.constEnd())
            return known.value();
        const QSize size = inner->sizeHint(option, index);
        sizes.insert(key, size);
        return size;
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return inner->createEditor(parent, option, index);
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override { inner->destroyEditor(editor, index); }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override { inner->setEditorData(editor, index); }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        inner->setModelData(editor, model, index);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        inner->updateEditorGeometry(editor, option, index);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        return inner->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        return inner->helpEvent(event, view, option, index);
    }
    QList<int> paintingRoles() const override { return inner->paintingRoles(); }

private:
    // Not deleted here; it has to live at least as long as this delegate, which calls it for every
    // paint.
    QAbstractItemDelegate* inner;
    // Mutable because sizeHint is const and fills the cache as it goes.
    mutable QHash<std::pair<int, QString>, QSize> sizes;
    mutable QFont measuredFont;
    // Only compared by address, never dereferenced, so a style that has since been destroyed does
    // no harm here.
    mutable const QStyle* measuredStyle = nullptr;
};

QFont monospaceFont()
{
    QFont font(QStringLiteral("Consolas"), -1, -1);
    // Lets Qt pick another fixed-pitch font where Consolas is not installed, so hex columns still
    // line up.
    font.setStyleHint(QFont::Monospace);
    return font;
}

// The colour and weight of one line of the detail pane.
QTextCharFormat detailLineFormat(const QString& line, bool first)
{
    QTextCharFormat format;
    // The first line is the heading whatever it holds; a PV line in first place gets the heading
    // colour.
    if (first) {
        format.setForeground(QColor(QStringLiteral("#8a6fd0")));
        format.setFontWeight(600);
    } else if (line.startsWith(QLatin1String("PV"))) {
        format.setForeground(QColor(QStringLiteral("#0f9f8f")));
    } else if (line.startsWith(QLatin1String("SV"))) {
        format.setForeground(QColor(QStringLiteral("#3b82f6")));
    } else if (line.startsWith(QLatin1String("TV"))) {
        format.setForeground(QColor(QStringLiteral("#d97706")));
    } else if (line.startsWith(QLatin1String("QV"))) {
        format.setForeground(QColor(QStringLiteral("#8b5cf6")));
    } else if (line.contains(QStringLiteral("异常")) || line.contains(QStringLiteral("不足"))) {
        // Tested last, so a line that starts with one of the variable prefixes keeps that colour
        // even if it contains one of these words.
        format.setForeground(QColor(QStringLiteral("#c42b1c")));
    }
    return format;
}

} // namespace

HartMonitorPanel::HartMonitorPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* outerSplitter = new QSplitter(Qt::Vertical, this);
    outerSplitter->setChildrenCollapsible(false);
    outerSplitter->setHandleWidth(6);
    layout->addWidget(outerSplitter);

    const QFont textFont = monospaceFont();

    // The raw log.
    auto* logArea = new QWidget(outerSplitter);
    logArea->setMinimumHeight(86);
    auto* logLayout = new QVBoxLayout(logArea);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(5);
    logLayout->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("原始通信日志"), logArea));
    rawLog = new FluentQt::PlainTextEdit(logArea);
    rawLog->setReadOnly(true);
    rawLog->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rawLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rawLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Beyond this number of lines the document drops its oldest ones, which bounds the log in a
    // long session.
    rawLog->document()->setMaximumBlockCount(kKeptLogLines);
    rawLog->setAccessibleName(QStringLiteral("HART 原始通信日志"));
    rawLog->setFont(textFont);
    rawLog->setMinimumHeight(58);
    logLayout->addWidget(rawLog, 1);

    // The trace: tool row, table and detail pane.
    auto* traceArea = new QWidget(outerSplitter);
    auto* traceLayout = new QVBoxLayout(traceArea);
    traceLayout->setContentsMargins(0, 0, 0, 0);
    traceLayout->setSpacing(5);

    auto* toolRow = new QHBoxLayout();
    toolRow->setSpacing(6);
    toolRow->addWidget(new FluentQt::StrongBodyLabel(QStringLiteral("结构化 Trace"), traceArea));

    searchField = new FluentQt::SearchLineEdit(traceArea);
    searchField->setObjectName(QStringLiteral("traceSearch"));
    searchField->setPlaceholderText(QStringLiteral("筛选 CMD / 地址 / 事务 / 结果 / Hex"));
    searchField->setClearButtonEnabled(true);
    searchField->setMinimumWidth(180);
    toolRow->addWidget(searchField, 1);

    directionFilter = new FluentQt::ComboBox(traceArea);
    directionFilter->setObjectName(QStringLiteral("traceDirectionFilter"));
    directionFilter->setFixedWidth(102);
    // The second argument is what the proxy receives, not the caption; the two differ for the
    // transaction events entry, so captions can change without touching the filter.
    directionFilter->addItem(QStringLiteral("全部方向"), QString());
    directionFilter->addItem(QStringLiteral("TX"), QStringLiteral("TX"));
    directionFilter->addItem(QStringLiteral("RX"), QStringLiteral("RX"));
    directionFilter->addItem(QStringLiteral("事务事件"), QStringLiteral("事件"));
    toolRow->addWidget(directionFilter);

    resultFilter = new FluentQt::ComboBox(traceArea);
    resultFilter->setObjectName(QStringLiteral("traceResultFilter"));
    resultFilter->setFixedWidth(112);
    resultFilter->setAccessibleName(QStringLiteral("HART Trace 结果筛选"));
    resultFilter->addItem(QStringLiteral("全部结果"), false);
    resultFilter->addItem(QStringLiteral("仅问题"), true);
    toolRow->addWidget(resultFilter);

    countLabel = new FluentQt::CaptionLabel(QStringLiteral("0 / 0"), traceArea);
    countLabel->setObjectName(QStringLiteral("traceCount"));
    countLabel->setMinimumWidth(58);
    countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    toolRow->addWidget(countLabel);

    auto* exportButton = new FluentQt::TransparentToolButton(FluentQt::FluentIcon::SaveAs, traceArea);
    exportButton->setObjectName(QStringLiteral("traceExportButton"));
    exportButton->setFixedSize(30, 30);
    exportButton->setToolTip(QStringLiteral("导出当前筛选结果（CSV / JSON）"));
    exportButton->setAccessibleName(QStringLiteral("导出 HART Trace"));
    FluentUi::installFluentToolTip(exportButton);
    toolRow->addWidget(exportButton, 0, Qt::AlignVCenter);
    traceLayout->addLayout(toolRow);

    model = new HartTraceModel(this);
    filterModel = new HartTraceFilterProxyModel(this);
    filterModel->setSourceModel(model);

    auto* view = new ResponsiveTraceTableView(traceArea);
    traceView = view;
    view->setObjectName(QStringLiteral("traceView"));
    // Must come before the header setup and the selection connection below: the header has no
    // sections until the model supplies columns, and setModel gives the view a new selection
    // model.
    view->setModel(filterModel);
    // The view's present delegate is fetched before it is replaced. Qt's setItemDelegate neither
    // deletes the old delegate nor owns the new one, so the old one stays usable and the new one
    // gets the view as parent.
    view->setItemDelegate(new TraceCellDelegate(view->itemDelegate(), view));
    view->setBorderVisible(true);
    view->setBorderRadius(8);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setAccessibleName(QStringLiteral("HART Trace 列表"));
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(30);
    QHeaderView* header = view->horizontalHeader();
    // Columns 0, 5 and 6 can be dragged, 1 to 4 follow their contents and 7 stays fixed. A change
    // to the model's columns has to be carried over to these numbers.
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    for (int column = 1; column <= 4; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(5, QHeaderView::Interactive);
    header->setSectionResizeMode(6, QHeaderView::Interactive);
    header->setSectionResizeMode(7, QHeaderView::Fixed);
    // Stretching would widen column 7 and compete with the two flexible columns for the same
    // space.
    header->setStretchLastSection(false);
    // Wide enough for a full time stamp in the current font plus 28 pixels of margin, and at least
    // 118: a text of 100 pixels gives 128, one of 80 gives 118.
    view->setColumnWidth(0, qMax(118, view->fontMetrics().horizontalAdvance(QStringLiteral("23:59:59.999")) + 28));
    view->setColumnWidth(7, 72);
    // Called after the other widths are set, because the flexible columns divide what those leave.
    view->setFlexibleColumns(5, 6);

    auto* innerSplitter = new QSplitter(Qt::Vertical, traceArea);
    innerSplitter->setChildrenCollapsible(false);
    innerSplitter->setHandleWidth(6);
    innerSplitter->addWidget(view);
    detailPane = new FluentQt::PlainTextEdit(innerSplitter);
    detailPane->setObjectName(QStringLiteral("frameDetail"));
    detailPane->setReadOnly(true);
    detailPane->setMinimumHeight(128);
    detailPane->setPlaceholderText(QStringLiteral("选择响应帧查看变量值、位域含义与原始字节"));
    detailPane->setFont(textFont);
    detailPane->setAccessibleName(QStringLiteral("HART 帧解析详情"));
    innerSplitter->addWidget(detailPane);
    // Extra height is shared 3 to 2 between table and detail pane; the outer splitter below gives
    // all of its extra height to the trace.
    innerSplitter->setStretchFactor(0, 3);
    innerSplitter->setStretchFactor(1, 2);
    innerSplitter->setSizes({300, 190});
    traceLayout->addWidget(innerSplitter, 1);

    outerSplitter->addWidget(logArea);
    outerSplitter->addWidget(traceArea);
    outerSplitter->setStretchFactor(0, 0);
    outerSplitter->setStretchFactor(1, 1);
    outerSplitter->setSizes({125, 540});

    // Bound to the selection model that exists now; another setModel on the view would replace it
    // and the detail pane would stop following.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &HartMonitorPanel::updateFrameDetails);
    connect(searchField, &QLineEdit::textChanged, filterModel, &HartTraceFilterProxyModel::setSearchText);
    connect(directionFilter, &QComboBox::currentIndexChanged, this, [this] {
        filterModel->setDirectionFilter(directionFilter->currentData().toString());
        updateTraceCount();
    });
    connect(resultFilter, &QComboBox::currentIndexChanged, this, [this] {
        filterModel->setIssuesOnly(resultFilter->currentData().toBool());
        updateTraceCount();
    });
    // Connected after the proxy's setSearchText. Qt runs slots in the order of connection, so the
    // count is taken when the proxy already has the new text.
    connect(searchField, &QLineEdit::textChanged, this, &HartMonitorPanel::updateTraceCount);
    connect(exportButton, &QAbstractButton::clicked, this, &HartMonitorPanel::exportTrace);
    // The source model is watched, not the proxy, because the total changes even when the filter
    // hides the new row.
    connect(model, &QAbstractItemModel::rowsInserted, this, &HartMonitorPanel::updateTraceCount);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &HartMonitorPanel::updateTraceCount);
    connect(model, &QAbstractItemModel::modelReset, this, &HartMonitorPanel::updateTraceCount);
    updateTraceCount();

    // Queued log lines go out together once control is back in the event loop.
    logFlushTimer = new QTimer(this);
    logFlushTimer->setSingleShot(true);
    logFlushTimer->setInterval(0);
    connect(logFlushTimer, &QTimer::timeout, this, &HartMonitorPanel::flushQueuedLog);
}

void HartMonitorPanel::setDdCatalog(const DdCatalog* newCatalog)
{
    // Rows already listed are not decoded again; the detail pane goes on showing the text stored
    // with each entry.
    catalog = newCatalog;
}

HartTraceModel* HartMonitorPanel::traceModel() const
{
    return model;
}

void HartMonitorPanel::clear()
{
    // The queue and its timer are dropped along with the visible log; otherwise lines queued
    // earlier would appear in the log just emptied. The filter settings stay as they are.
    queuedLog.clear();
    queuedCharacters = 0;
    logFlushTimer->stop();
    rawLog->clear();
    model->clear();
    detailPane->clear();
}

void HartMonitorPanel::updateTraceCount()
{
    // Rows that pass the filter, then all rows held: 12 matches among 340 entries read "12 / 340".
    countLabel->setText(QStringLiteral("%1 / %2").arg(filterModel->rowCount()).arg(model->rowCount()));
}

void HartMonitorPanel::updateFrameDetails()
{
    QString text;
    QByteArray raw;
    bool haveRow = false;
    const QModelIndex current = traceView->currentIndex();
    if (current.isValid()) {
        // The view's index counts filtered rows. Using its row directly in the model would show
        // another entry as soon as a filter hides something above it.
        const QModelIndex source = filterModel->mapToSource(current);
        if (source.isValid()) {
            const HartTraceEntry entry = model->entryAt(source.row());
            text = entry.detail;
            raw = entry.raw;
            haveRow = true;
        }
    }
    // The stored detail may already carry its raw data line, so one is added only if it is absent.
    // An entry with no detail gets this line as its first, and so in the heading format.
    if (haveRow && !text.contains(QStringLiteral("原始数据："))) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += QStringLiteral("原始数据：%1").arg(raw.isEmpty() ? QStringLiteral("--") : bytesToHex(raw));
    }

    detailPane->clear();
    QTextCursor cursor(detailPane->document());
    // One edit: the pane lays its lines out once, not after every insertion.
    cursor.beginEditBlock();
    // Splitting an empty text still yields one empty part, so with no valid selection the loop
    // runs once and the pane stays empty.
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i) {
        const QTextCharFormat format = detailLineFormat(parts.at(i), i == 0);
        // A cleared document already holds one empty block. The first line goes into it; inserting
        // a block there too would leave a blank line on top.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), format);
        else
            cursor.setCharFormat(format);
        cursor.insertText(parts.at(i), format);
    }
    cursor.endEditBlock();
    detailPane->moveCursor(QTextCursor::Start);
}

void HartMonitorPanel::exportTrace()
{
    const QString defaultPath = QDir::home().filePath(
        QStringLiteral("hart-trace-%1.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // Each dialog is owned like the confirmations (scoped_dialog.h): the panel goes with its page,
    // possibly while one of them is open, and is not touched after that.
    const QPointer<HartMonitorPanel> self(this);
    QString path;
    {
        // The inner scope ends the file dialog before the export starts and before the message box
        // opens; only the path is carried out of it.
        ScopedDialog<QFileDialog> dialog(this, QStringLiteral("导出当前 Trace 筛选结果"), defaultPath,
                                         QStringLiteral("CSV 文件 (*.csv);;JSON 文件 (*.json)"));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        if (!dialog.exec() || dialog->selectedFiles().isEmpty())
            return;
        path = dialog->selectedFiles().constFirst();
    }
    // Tested before any member is used, since the panel may have been destroyed while the dialog
    // was open.
    if (!self || path.isEmpty())
        return;

    QString error;
    // The rows are gathered now, after the dialog has closed, so the export includes matching
    // frames that arrived while the user was choosing a file.
    const bool exported = exportVisibleTrace(path, &error);
    const QString title = exported ? QStringLiteral("导出完成") : QStringLiteral("导出失败");
    const QString text = exported ? QStringLiteral("已导出 %1 条 Trace 记录。\n%2")
                                        .arg(QString::number(filterModel->rowCount()), QDir::toNativeSeparators(path))
                                  : error;
    ScopedDialog<QMessageBox> box(exported ? QMessageBox::Information : QMessageBox::Warning, title, text,
                                  QMessageBox::Ok, this);
    // The last statement on purpose: the panel may be gone when this returns, so nothing that uses
    // its members may follow.
    box.run();
}

bool HartMonitorPanel::exportVisibleTrace(const QString& path, QString* error) const
{
    // Source row numbers, collected in the order the table shows them. No visible rows means an
    // empty list, which is still handed to exportRows; its result and error text go back to the
    // caller unchanged.
    QList<int> rows;
    rows.reserve(filterModel->rowCount());
    for (int row = 0; row < filterModel->rowCount(); ++row) {
        const QModelIndex source = filterModel->mapToSource(filterModel->index(row, 0));
        if (source.isValid())
            rows.append(source.row());
    }
    return model->exportRows(path, rows, error);
}
