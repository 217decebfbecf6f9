/*
 * Checks a table model that keeps a limited number of trace rows, and the proxy that filters it by
 * search words, direction and problem flag. Tests append made-up entries, then read back cell
 * texts, roles and the change signals, or translate the rows the proxy shows into source row
 * numbers. Each test builds its own models, so none depends on what another left behind. In many
 * of them a QAbstractItemModelTester watches along and turns signals that do not fit the rows into
 * test failures.
 */
#include "hart_trace_model.h"

#include "hart_frame.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Gives an invalid time when the text departs from the format, and the model would then replace it
// with the current time on append.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The entries differ in their number alone, so after rows have been dropped the number tells which
// ones are left.
HartTraceEntry numbered(quint64 id)
{
    HartTraceEntry entry;
    entry.timestamp = at("2024-06-15 10:20:50.045");
    entry.direction = QStringLiteral("RX");
    entry.transactionId = id;
    return entry;
}

// Four rows of the four kinds. Only the event holds the digits 3 and 9 anywhere in its searchable
// text.
QList<HartTraceEntry> sampleRows()
{
    // Take care when changing digits here: the searches for "cmd 3" and "9" in filter_data()
    // expect the event alone, so a 3 or 9 in a time, address or raw byte of another row breaks
    // them.
    HartTraceEntry request;
    request.timestamp = at("2024-06-15 10:20:50.045");
    request.direction = QStringLiteral("TX");
    request.transactionId = 7;
    request.address = QStringLiteral("26 06 12 14 56");
    request.command = 1;
    request.raw = hex("FFFF82A606121456010021");
    request.data = QStringLiteral("无");
    request.result = QStringLiteral("已发送");
    request.checksum = QStringLiteral("通过");
    request.detail = QStringLiteral("请求帧，无响应变量解析（数据见表格）");

    // Copies the request, so transaction 7, the address, command 1 and the checksum text are
    // shared. That is why searches for the address or the checksum find rows 0 and 1 together.
    HartTraceEntry answer = request;
    answer.timestamp = at("2024-06-15 10:20:51.100");
    answer.direction = QStringLiteral("RX");
    answer.raw = hex("FFFF86A6061214560107000041480000C0");
    answer.data = QStringLiteral("0C 41 48 00 00");
    answer.result = QStringLiteral("成功 (0x00) / 正常 (0x00)");
    answer.detail = QStringLiteral("通用命令 CMD 1\nPV：12.5 kPa");

    // Has no address, raw bytes or data, but does have a transaction number and a command.
    HartTraceEntry event;
    event.timestamp = at("2024-06-15 10:20:52.000");
    event.direction = QStringLiteral("事件");
    event.transactionId = 9;
    event.command = 3;
    event.result = QStringLiteral("事务响应超时");
    event.checksum = QStringLiteral("--");
    event.detail = QStringLiteral("类型：事务事件");
    event.problem = true;

    // Leaves transaction number, address and command unset, the case in which the table shows "--"
    // in their place.
    HartTraceEntry incomplete;
    incomplete.timestamp = at("2024-06-16 08:00:00.000");
    incomplete.direction = QStringLiteral("RX");
    incomplete.raw = hex("FFFF02");
    incomplete.data = QStringLiteral("帧间超时，未形成完整帧");
    incomplete.result = QStringLiteral("不完整帧");
    incomplete.checksum = QStringLiteral("--");
    incomplete.detail = QStringLiteral("结果：帧间超时，未形成完整 HART 帧");
    incomplete.problem = true;

    return {request, answer, event, incomplete};
}

// Counts the rows the proxy tests, to see whether a setter filtered anew.
class CountingProxy : public HartTraceFilterProxyModel
{
public:
    using HartTraceFilterProxyModel::HartTraceFilterProxyModel;
    // Mutable because the filter function that counts is const. Tests set it back to 0 before the
    // calls they want to measure.
    mutable int tested = 0;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        ++tested;
        return HartTraceFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
};

// Goes through the proxy from top to bottom, so a comparison with the result checks the order of
// the rows as well as which ones are shown.
QList<int> visibleSourceRows(const QSortFilterProxyModel& proxy)
{
    QList<int> rows;
    for (int row = 0; row < proxy.rowCount(); ++row)
        rows.append(proxy.mapToSource(proxy.index(row, 0)).row());
    return rows;
}

} // namespace

class TestHartTraceModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel();
    void displayTextsAndRoles();
    void headers();
    void appendKeepsOrFillsTheTime();
    void fullModelDropsTheOldestRow();
    void capacity_data();
    void capacity();
    void clearResetsOnlyWhenThereIsSomething();

    void filter_data();
    void filter();
    void searchAgreesWithTheJoinedRowText();
    void settersTrimAndSkipUnchangedValues();
    void newRowsAreFilteredAsTheyCome();
    void proxyOnAnotherModelShowsNothing();
};

void TestHartTraceModel::emptyModel()
{
    HartTraceModel model;
    // Declared after the model so that it is destroyed first, while the model still exists.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.capacity(), 5000);

    // The model is empty, so all three numbers are out of range, and each must yield a default
    // entry instead of failing. Its command is -1 because 0 is a real command number.
    for (int row : {-1, 0, 5}) {
        const HartTraceEntry entry = model.entryAt(row);
        QCOMPARE(entry.command, -1);
        QCOMPARE(entry.transactionId, quint64(0));
        QVERIFY(!entry.problem);
        QVERIFY(!entry.timestamp.isValid());
        QVERIFY(entry.direction.isEmpty() && entry.detail.isEmpty() && entry.raw.isEmpty());
    }
}

void TestHartTraceModel::displayTextsAndRoles()
{
    HartTraceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const HartTraceEntry& entry : sampleRows())
        model.append(entry);
    QCOMPARE(model.rowCount(), 4);
    // Cells have no children. A table that gave its full row count for a valid parent would look
    // like an endless tree to a view.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QCOMPARE(model.columnCount(model.index(0, 0)), 0);

    // Collects the display texts of one row across all eight columns.
    auto texts = [&model](int row) {
        QStringList cells;
        for (int column = 0; column < 8; ++column)
            cells << model.data(model.index(row, column)).toString();
        return cells;
    };
    // The time column leaves out the date, although the entry holds it and the search looks at it.
    QCOMPARE(texts(0), QStringList({"10:20:50.045", "TX", "7", "26 06 12 14 56", "1", "无", "已发送", "通过"}));
    // A missing address turns into "--", but missing data stays an empty cell.
    QCOMPARE(texts(2), QStringList({"10:20:52.000", "事件", "9", "--", "3", "", "事务响应超时", "--"}));
    QCOMPARE(texts(3), QStringList({"08:00:00.000", "RX", "--", "--", "--", "帧间超时，未形成完整帧", "不完整帧", "--"}));

    // Separates unset from zero: command 0 is shown as "0", while transaction number 0 means none
    // and is shown as "--". The comparison skips the first two columns because append fills in the
    // current time.
    HartTraceEntry bare;
    bare.command = 0;
    model.append(bare);
    QCOMPARE(texts(4).mid(2), QStringList({"--", "--", "0", "", "", ""}));

    for (int column = 0; column < 8; ++column)
        QCOMPARE(model.data(model.index(1, column), Qt::ToolTipRole).toString(),
                 QStringLiteral("通用命令 CMD 1\nPV：12.5 kPa"));

    // Raw bytes, problem flag and detail have no column of their own and are reached through roles
    // or the tooltip. The roles are asked in column 5 here and in column 0 below, since they do
    // not depend on the column.
    const QModelIndex answer = model.index(1, 5);
    const HartTraceEntry carried = model.data(answer, HartTraceModel::EntryRole).value<HartTraceEntry>();
    QCOMPARE(carried.raw, sampleRows().at(1).raw);
    QCOMPARE(carried.result, sampleRows().at(1).result);
    QCOMPARE(model.data(answer, HartTraceModel::ProblemRole), QVariant(false));
    QCOMPARE(model.data(model.index(2, 0), HartTraceModel::ProblemRole), QVariant(true));
    QCOMPARE(model.data(answer, HartTraceModel::TimestampRole).toDateTime(), at("2024-06-15 10:20:51.100"));
    QCOMPARE(model.data(answer, HartTraceModel::RawHexRole).toString(),
             QStringLiteral("FF FF 86 A6 06 12 14 56 01 07 00 00 41 48 00 00 C0"));
    // Qt::UserRole is 256, so the model's own roles start right after it. The numbers are pinned,
    // which means a new role must not shift these two.
    QCOMPARE(int(HartTraceModel::EntryRole), 257);
    QCOMPARE(int(HartTraceModel::RawHexRole), 260);

    // An invalid index and the roles the model does not serve give an empty QVariant, and the
    // cells cannot be edited.
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::DecorationRole).isValid());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x")));
}

void TestHartTraceModel::headers()
{
    HartTraceModel model;
    QStringList headers;
    for (int section = 0; section < 8; ++section)
        headers << model.headerData(section, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"时间", "方向", "事务", "地址", "CMD", "数据", "结果", "校验"}));
    // Sections 8 and -1 lie just outside the eight columns.
    QVERIFY(!model.headerData(8, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(-1, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    model.append(numbered(1));
    QCOMPARE(model.headerData(0, Qt::Vertical), QVariant(1));  // the base class numbers the rows
}

// An entry without a valid time is stamped on append, one with a time keeps it. The clock is read
// before and after the call, so the stamp is checked against a range and not against an exact
// value.
void TestHartTraceModel::appendKeepsOrFillsTheTime()
{
    HartTraceModel model;
    const QDateTime before = QDateTime::currentDateTime();
    model.append(HartTraceEntry());
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime filled = model.entryAt(0).timestamp;
    QVERIFY(filled.isValid());
    QVERIFY(filled >= before && filled <= after);

    model.append(numbered(2));
    QCOMPARE(model.entryAt(1).timestamp, at("2024-06-15 10:20:50.045"));
}

void TestHartTraceModel::fullModelDropsTheOldestRow()
{
    HartTraceModel model;
    // Fills the model exactly to its default capacity, so nothing has been dropped yet.
    for (quint64 id = 1; id <= 5000; ++id)
        model.append(numbered(id));
    QCOMPARE(model.rowCount(), 5000);
    // Attached only now: the tester walks the whole model on every change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QStringList notices;
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&notices](const QModelIndex&, int first, int last) { notices << QStringLiteral("remove %1-%2").arg(first).arg(last); });
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [&notices](const QModelIndex&, int first, int last) { notices << QStringLiteral("insert %1-%2").arg(first).arg(last); });
    model.append(numbered(5001));
    model.append(numbered(5002));

    // The order matters: the oldest row goes first and the new one follows at the end, so the
    // model never holds more than 5000 rows. Each append drops a single row and announces it by
    // itself, without a reset.
    QCOMPARE(notices, QStringList({"remove 0-0", "insert 4999-4999", "remove 0-0", "insert 4999-4999"}));
    QCOMPARE(model.rowCount(), 5000);
    // Numbers 1 and 2 made room for 5001 and 5002, so 3 is now the oldest.
    QCOMPARE(model.entryAt(0).transactionId, quint64(3));
    QCOMPARE(model.entryAt(4999).transactionId, quint64(5002));
}

// Every case starts with ten rows numbered 1 to 10. Capacity 3 drops rows 0 to 6 in one removal
// and leaves 8, 9 and 10. Requests below 1 are raised to 1, which leaves number 10 alone, and
// requests above 1000000 are lowered to it.
void TestHartTraceModel::capacity_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<quint64>("firstLeft");

    QTest::newRow("smaller") << 3 << 3 << QStringList{"remove 0-6"} << quint64(8);
    QTest::newRow("zero") << 0 << 1 << QStringList{"remove 0-8"} << quint64(10);
    QTest::newRow("negative") << -5 << 1 << QStringList{"remove 0-8"} << quint64(10);
    QTest::newRow("larger") << 20 << 20 << QStringList() << quint64(1);
    QTest::newRow("above the limit") << 2000000 << 1000000 << QStringList() << quint64(1);
    QTest::newRow("unchanged") << 5000 << 5000 << QStringList() << quint64(1);
    QTest::newRow("exactly the rows") << 10 << 10 << QStringList() << quint64(1);
}

void TestHartTraceModel::capacity()
{
    QFETCH(int, requested);
    QFETCH(int, stored);
    QFETCH(QStringList, notices);
    QFETCH(quint64, firstLeft);

    HartTraceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (quint64 id = 1; id <= 10; ++id)
        model.append(numbered(id));

    QStringList seen;
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [&seen](const QModelIndex&, int first, int last) { seen << QStringLiteral("remove %1-%2").arg(first).arg(last); });
    // Shrinking has to be announced as a removal. A reset would make attached views lose their
    // selection and scroll position.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setCapacity(requested);

    QCOMPARE(model.capacity(), stored);
    QCOMPARE(seen, notices);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(model.rowCount(), qMin(10, stored));
    QCOMPARE(model.entryAt(0).transactionId, firstLeft);
    QCOMPARE(model.entryAt(model.rowCount() - 1).transactionId, quint64(10));

    // The smaller capacity holds for later appends too.
    model.append(numbered(11));
    // With capacity 3 the count stays at 3 and with 10 it stays at 10, since the new row pushes
    // out the oldest; with 20 it grows to 11.
    QCOMPARE(model.rowCount(), qMin(11, stored));
    QCOMPARE(model.entryAt(model.rowCount() - 1).transactionId, quint64(11));
}

// Clearing an empty model sends no signal, and clearing two rows sends one reset, not one per row.
// The capacity is a setting and survives.
void TestHartTraceModel::clearResetsOnlyWhenThereIsSomething()
{
    HartTraceModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.clear();
    QCOMPARE(resets.count(), 0);

    model.append(numbered(1));
    model.append(numbered(2));
    model.clear();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.capacity(), 5000);
}

// The expected lists hold source row numbers: 0 request, 1 answer, 2 event, 3 incomplete frame.
// Search words may stand anywhere in a row and in any order, but all must occur; the other two
// filters narrow the result further.
void TestHartTraceModel::filter_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("issuesOnly");
    QTest::addColumn<QList<int>>("rows");

    const QList<int> all = {0, 1, 2, 3};
    QTest::newRow("nothing set") << QString() << QString() << false << all;
    // Blanks are trimmed away, so this equals no search at all.
    QTest::newRow("blanks only") << QStringLiteral("  \t ") << QString() << false << all;
    QTest::newRow("every row holds the word CMD") << QStringLiteral("cmd") << QString() << false << all;
    QTest::newRow("cmd and 3: the digit anywhere") << QStringLiteral("cmd 3") << QString() << false << QList<int>{2};
    // The words are independent: every row holds "CMD", and the 1 is found in the day of the date,
    // 15 or 16. The search does not mean "command number 1".
    QTest::newRow("short numbers match the date") << QStringLiteral("CMD 1") << QString() << false << all;
    QTest::newRow("detail, ignoring case") << QStringLiteral("KPA") << QString() << false << QList<int>{1};
    QTest::newRow("all words must occur") << QStringLiteral("pv   12.5\tkpa") << QString() << false << QList<int>{1};
    QTest::newRow("one word missing") << QStringLiteral("pv nomatch") << QString() << false << QList<int>();
    // Works because the search uses the full date, which the time column does not show.
    QTest::newRow("full date") << QStringLiteral("2024-06-16") << QString() << false << QList<int>{3};
    QTest::newRow("time with milliseconds") << QStringLiteral("10:20:51.100") << QString() << false << QList<int>{1};
    // Raw bytes are searched as pairs of digits with blanks between them. Both words must occur;
    // the request holds A6 but no 86.
    QTest::newRow("spaced raw hex") << QStringLiteral("86 a6") << QString() << false << QList<int>{1};
    QTest::newRow("transaction number") << QStringLiteral("9") << QString() << false << QList<int>{2};
    QTest::newRow("address") << QStringLiteral("12 14") << QString() << false << QList<int>{0, 1};
    QTest::newRow("result and data") << QStringLiteral("超时") << QString() << false << QList<int>{2, 3};
    QTest::newRow("checksum") << QStringLiteral("通过") << QString() << false << QList<int>{0, 1};
    QTest::newRow("direction, lower case") << QString() << QStringLiteral("rx") << false << QList<int>{1, 3};
    QTest::newRow("direction with blanks") << QString() << QStringLiteral(" TX ") << false << QList<int>{0};
    QTest::newRow("events") << QString() << QStringLiteral("事件") << false << QList<int>{2};
    // Unlike search words, the direction must match in full, though its letter case is ignored.
    QTest::newRow("direction is a whole text") << QString() << QStringLiteral("R") << false << QList<int>();
    QTest::newRow("issues only") << QString() << QString() << true << QList<int>{2, 3};
    QTest::newRow("direction and issues") << QString() << QStringLiteral("RX") << true << QList<int>{3};
    QTest::newRow("direction and search") << QStringLiteral("kpa") << QStringLiteral("RX") << false << QList<int>{1};
    // Rows 2 and 3 are both problems and both hold the first word, but the second occurs in row 3
    // alone.
    QTest::newRow("search and issues") << QStringLiteral("超时 帧") << QString() << true << QList<int>{3};
}

void TestHartTraceModel::filter()
{
    QFETCH(QString, search);
    QFETCH(QString, direction);
    QFETCH(bool, issuesOnly);
    QFETCH(QList<int>, rows);

    HartTraceModel model;
    HartTraceFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const HartTraceEntry& entry : sampleRows())
        model.append(entry);

    // Here the rows are already in place, so each setter has to filter existing rows again.
    proxy.setSearchText(search);
    proxy.setDirectionFilter(direction);
    proxy.setIssuesOnly(issuesOnly);
    // The getters return the trimmed text with its letter case kept, not a lowered copy.
    QCOMPARE(proxy.searchText(), search.trimmed());
    QCOMPARE(proxy.directionFilter(), direction.trimmed());
    QCOMPARE(proxy.issuesOnly(), issuesOnly);
    QCOMPARE(visibleSourceRows(proxy), rows);

    // The same filters applied before the rows arrive give the same rows.
    HartTraceModel later;
    // The second proxy takes the other path: its filters are set first and each row is tested as
    // it arrives.
    HartTraceFilterProxyModel early;
    early.setSourceModel(&later);
    early.setSearchText(search);
    early.setDirectionFilter(direction);
    early.setIssuesOnly(issuesOnly);
    for (const HartTraceEntry& entry : sampleRows())
        later.append(entry);
    QCOMPARE(visibleSourceRows(early), rows);
}

void TestHartTraceModel::searchAgreesWithTheJoinedRowText()
{
    // The rule in its plainest form: the ten texts of a row joined by blanks, every word a
    // case-insensitive substring of it. Words are cut from those texts themselves, across field
    // boundaries, in both letter cases.
    QList<HartTraceEntry> rows = sampleRows();
    // Letters whose case rules are unusual: toUpper() turns ß into SS, which changes the length.
    // Whether such a search matches is decided by Qt's own comparison below, not by a fixed
    // expectation.
    rows[1].detail += QStringLiteral("\nStraße ÆØÅ");
    HartTraceModel model;
    for (const HartTraceEntry& entry : rows)
        model.append(entry);
    HartTraceFilterProxyModel proxy;
    proxy.setSourceModel(&model);

    QStringList joined;
    for (const HartTraceEntry& entry : rows) {
        // The order of the ten texts matters, since pieces are cut across the joints. An unset
        // transaction number or command adds nothing here, so the "--" shown in the table for them
        // is not part of the search text.
        joined << QStringList{entry.timestamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                              entry.direction,
                              entry.transactionId == 0 ? QString() : QString::number(entry.transactionId),
                              entry.address,
                              QStringLiteral("CMD %1").arg(entry.command < 0 ? QString() : QString::number(entry.command)),
                              bytesToHex(entry.raw),
                              entry.data,
                              entry.result,
                              entry.checksum,
                              entry.detail}
                      .join(QLatin1Char(' '));
    }
    static const QRegularExpression whiteSpaceRun(QStringLiteral("\\s+"));

    // Picked by hand: parts of a time and a date, words from different fields, and "c0 0c", which
    // joins the last raw byte of the answer to the first byte of its data.
    QStringList searches = {QStringLiteral("0c 86"), QStringLiteral("strasse"), QStringLiteral("STRASSE"),
                            QStringLiteral("æøå"), QStringLiteral("10:20:5"), QStringLiteral("-06-1"),
                            QStringLiteral("a6 06 12"), QStringLiteral("2024 cmd 1"), QStringLiteral("c0 0c")};
    for (const QString& text : joined) {
        // A start at every third character and four lengths give pieces from all over the text;
        // near the end mid() just returns what is left. Pieces may contain blanks or line breaks
        // and then count as several words, or as none.
        for (int start = 0; start < text.size(); start += 3) {
            for (int length : {1, 2, 4, 7}) {
                const QString piece = text.mid(start, length);
                searches << piece << piece.toUpper() << piece.toLower();
            }
        }
    }
    // Short pieces recur often, and a repeated search would test nothing new.
    searches.removeDuplicates();

    int checked = 0;
    for (const QString& search : searches) {
        const QStringList words = search.split(whiteSpaceRun, Qt::SkipEmptyParts);
        QList<int> expected;
        for (int row = 0; row < joined.size(); ++row) {
            // Starts as true, so a search without words matches every row, as the empty filter
            // must.
            bool all = true;
            for (const QString& word : words)
                all = all && joined.at(row).indexOf(word, 0, Qt::CaseInsensitive) >= 0;
            if (all)
                expected << row;
        }
        proxy.setSearchText(search);
        QCOMPARE(visibleSourceRows(proxy), expected);
        ++checked;
    }
    // Guards the test itself: if the pieces were no longer produced, the loop would pass after a
    // few searches.
    QVERIFY2(checked > 300, qPrintable(QString::number(checked)));
}

void TestHartTraceModel::settersTrimAndSkipUnchangedValues()
{
    HartTraceModel model;
    CountingProxy proxy;
    proxy.setSourceModel(&model);
    QVERIFY(proxy.dynamicSortFilter());
    for (const HartTraceEntry& entry : sampleRows())
        model.append(entry);
    // The proxy works out its rows when asked, so this call finishes the first filtering and keeps
    // it out of the counts below.
    proxy.rowCount();

    proxy.tested = 0;
    proxy.setSearchText(QStringLiteral("kpa"));
    proxy.rowCount();
    QVERIFY(proxy.tested > 0);
    QCOMPARE(proxy.rowCount(), 1);

    // None of the five calls changes a value: the text is the same after trimming, no direction
    // equals blanks, and the flag is already false. A setter that filtered anyway would show up in
    // the counter once the row count is asked for.
    proxy.tested = 0;
    proxy.setSearchText(QStringLiteral("kpa"));
    proxy.setSearchText(QStringLiteral("  kpa \t"));
    proxy.setDirectionFilter(QString());
    proxy.setDirectionFilter(QStringLiteral("  "));
    proxy.setIssuesOnly(false);
    proxy.rowCount();
    QCOMPARE(proxy.tested, 0);

    // Case matters for "unchanged": another spelling filters anew, with the same result.
    proxy.setSearchText(QStringLiteral("KPA"));
    proxy.rowCount();
    // The stored text really changes to the new spelling, so the comparison for "unchanged"
    // respects case although the search itself does not.
    QVERIFY(proxy.tested > 0);
    QCOMPARE(proxy.searchText(), QStringLiteral("KPA"));
    QCOMPARE(proxy.rowCount(), 1);
}

void TestHartTraceModel::newRowsAreFilteredAsTheyCome()
{
    HartTraceModel model;
    // Room for three of the four sample rows, so the last append drops one while the filter is
    // active.
    model.setCapacity(3);
    HartTraceFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setIssuesOnly(true);

    const QList<HartTraceEntry> rows = sampleRows();
    for (const HartTraceEntry& entry : rows)
        model.append(entry);
    // Row 0 (the request) fell out of the model; the two problem rows are what the proxy shows.
    QCOMPARE(model.rowCount(), 3);
    // The model now holds answer, event and incomplete frame, so the problems are rows 1 and 2.
    QCOMPARE(visibleSourceRows(proxy), QList<int>({1, 2}));

    model.append(rows.at(0));  // drops the answer, adds a row that does not pass
    // Event, incomplete frame and request remain. The same two problem rows are shown, but each
    // has moved up by one in the source.
    QCOMPARE(visibleSourceRows(proxy), QList<int>({0, 1}));
    model.append(rows.at(2));  // drops the event, adds one that passes
    // Incomplete frame, request and event are left, and the row that fails the filter sits between
    // the two that pass.
    QCOMPARE(visibleSourceRows(proxy), QList<int>({0, 2}));
    model.clear();
    QCOMPARE(proxy.rowCount(), 0);
}

// With no filter set every trace row would pass, yet none of these three rows does, because the
// source is not a HartTraceModel and has no entries to test.
void TestHartTraceModel::proxyOnAnotherModelShowsNothing()
{
    QStandardItemModel other(3, 2);
    HartTraceFilterProxyModel proxy;
    proxy.setSourceModel(&other);
    QCOMPARE(proxy.rowCount(), 0);
}

// Starts the tests with a QCoreApplication, so no display is needed. The generated moc file has to
// be included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHartTraceModel)
#include "test_hart_trace_model.moc"
