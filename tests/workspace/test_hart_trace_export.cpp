/*
 * Runs the row export of HartTraceModel into a temporary folder and compares the files byte for
 * byte with the expected text. init() refills the shared model before a test or data row runs, so
 * in that model row 0 is the request and row 1 the event. The expected CSV and JSON texts are kept
 * per row, which lets a test join them in the order it asks for. Failure is provoked with a folder
 * that does not exist and with a write stopped by a process-wide file size limit.
 */
#include "hart_trace_model.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// The text must match the format exactly, milliseconds included; otherwise the result is an
// invalid QDateTime. The time is taken as local time.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A request row with every field set and an event row with empty fields, a quote in its result
// and a detail of several lines.
void fillSmallTrace(HartTraceModel* model)
{
    HartTraceEntry request;
    request.timestamp = at("2024-06-15 10:20:30.045");
    request.direction = QStringLiteral("TX");
    request.transactionId = 7;
    request.address = QStringLiteral("26 06 12 34 56");
    request.command = 3;
    request.raw = hex("FFFF02800000" "82");
    request.data = QStringLiteral("无");
    request.result = QStringLiteral("已发送");
    request.checksum = QStringLiteral("通过");
    request.detail = QStringLiteral("请求帧，无响应变量解析（数据见表格）");
    model->append(request);

    // Transaction number, address, command, raw bytes and data keep their defaults here, and both
    // formats must write them as empty texts, not as 0 or -1.
    HartTraceEntry event;
    event.timestamp = at("2024-06-15 10:20:31.500");
    event.direction = QStringLiteral("事件");
    event.result = QStringLiteral("say \"hi\"");
    event.checksum = QStringLiteral("--");
    event.detail = QStringLiteral("line one\nline \"two\"");
    event.problem = true;
    model->append(event);
}

// Reads without text mode, so \r\n and \n stay distinct. The marker for a file that cannot be
// opened differs from every expected content, so a missing file is not mistaken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The byte order mark is added as raw bytes. Inside the QStringLiteral the three escapes would be
// three characters, and toUtf8() would turn each into two bytes. The column names carry no quotes,
// unlike the values in the rows.
const QByteArray kCsvHeader = QByteArray("\xEF\xBB\xBF")
    + QStringLiteral("时间,方向,事务ID,地址,CMD,原始Hex,数据,结果,校验,问题,详情\r\n").toUtf8();

const QByteArray kCsvRequest =
    QStringLiteral("\"2024-06-15 10:20:30.045\",\"TX\",\"7\",\"26 06 12 34 56\",\"3\",\"FF FF 02 80 00 00 82\","
                   "\"无\",\"已发送\",\"通过\",\"否\",\"请求帧，无响应变量解析（数据见表格）\"\r\n")
        .toUtf8();

// Quotes inside a value are doubled, so say "hi" becomes "say ""hi""". The line break within the
// detail stays a bare \n inside the quotes, while the row itself ends in \r\n. The five empty
// pairs are transaction number, address, command, raw bytes and data.
const QByteArray kCsvEvent = QStringLiteral("\"2024-06-15 10:20:31.500\",\"事件\",\"\",\"\",\"\",\"\",\"\","
                                            "\"say \"\"hi\"\"\",\"--\",\"是\",\"line one\nline \"\"two\"\"\"\r\n")
                                 .toUtf8();

// Keys stand in alphabetical order, the order in which QJsonObject keeps them. Command and
// transaction number are strings, since a JSON number read as a double cannot hold every 64-bit
// value; the problem flag is a real boolean. The text ends at the brace so that a test can add ","
// or the closing bracket.
const QByteArray kJsonRequest = QStringLiteral("    {\n"
                                               "        \"address\": \"26 06 12 34 56\",\n"
                                               "        \"checksum\": \"通过\",\n"
                                               "        \"command\": \"3\",\n"
                                               "        \"data\": \"无\",\n"
                                               "        \"detail\": \"请求帧，无响应变量解析（数据见表格）\",\n"
                                               "        \"direction\": \"TX\",\n"
                                               "        \"problem\": false,\n"
                                               "        \"rawHex\": \"FF FF 02 80 00 00 82\",\n"
                                               "        \"result\": \"已发送\",\n"
                                               "        \"timestamp\": \"2024-06-15 10:20:30.045\",\n"
                                               "        \"transactionId\": \"7\"\n"
                                               "    }")
                                    .toUtf8();

// Empty fields keep their keys with an empty string. The doubled backslashes put \n and \" into
// the file as two characters each, so the detail takes one line here, unlike in the CSV.
const QByteArray kJsonEvent = QStringLiteral("    {\n"
                                             "        \"address\": \"\",\n"
                                             "        \"checksum\": \"--\",\n"
                                             "        \"command\": \"\",\n"
                                             "        \"data\": \"\",\n"
                                             "        \"detail\": \"line one\\nline \\\"two\\\"\",\n"
                                             "        \"direction\": \"事件\",\n"
                                             "        \"problem\": true,\n"
                                             "        \"rawHex\": \"\",\n"
                                             "        \"result\": \"say \\\"hi\\\"\",\n"
                                             "        \"timestamp\": \"2024-06-15 10:20:31.500\",\n"
                                             "        \"transactionId\": \"\"\n"
                                             "    }")
                                  .toUtf8();

// Caps the size of files this process writes, for as long as it lives, so that a write fails
// the way it fails on a full disk.
class FileSizeLimit
{
public:
    // The signal has to be ignored before the limit drops: by default SIGXFSZ ends the process,
    // whereas with the signal ignored the write returns an error that the export can report.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Starting from the saved values keeps the hard limit as it was. A process without
        // privileges may raise its soft limit again up to the hard one, which the destructor
        // depends on.
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Undoes the steps in reverse: the old limit returns first, so the old signal handling never
    // meets the small limit.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    // False when the system refused the limit. A test has to check it, because without the limit
    // the write would simply succeed.
    bool active = false;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order declared and feeds a test from the slot of the same
// name ending in _data, so the two names must change together.
class TestHartTraceExport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void csvIsByteExact();
    void jsonIsByteExact();
    void emptyRowList_data();
    void emptyRowList();
    void rowsInTheOrderGivenAndBadRowsSkipped();
    void formatFollowsTheSuffix_data();
    void formatFollowsTheSuffix();
    void jsonMatchesQtOnEveryCharacter();
    void timestampTexts_data();
    void timestampTexts();
    void missingFolderFails();
    void failedWriteLeavesTheOldFile();
    void exportLeavesTheModelAlone();

private:
    // One folder for the whole run, removed with the test object. Files stay there between tests,
    // so each test works with names of its own.
    QTemporaryDir dir;
    HartTraceModel model;
};

// Clearing comes first because the model outlives a test; without it the rows would pile up and
// the row numbers used below would point at older rows.
void TestHartTraceExport::init()
{
    QVERIFY(dir.isValid());
    model.clear();
    fillSmallTrace(&model);
}

void TestHartTraceExport::csvIsByteExact()
{
    const QString path = dir.filePath(QStringLiteral("trace.csv"));
    // Starts with a text so that the check below proves a successful export empties it.
    QString error = QStringLiteral("old");
    QVERIFY(model.exportRows(path, {0, 1}, &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(readAll(path), kCsvHeader + kCsvRequest + kCsvEvent);
}

void TestHartTraceExport::jsonIsByteExact()
{
    const QString path = dir.filePath(QStringLiteral("trace.json"));
    // Passing no error string is allowed, on success here and on failure in missingFolderFails().
    QVERIFY(model.exportRows(path, {0, 1}, nullptr));
    QCOMPARE(readAll(path), QByteArray("[\n") + kJsonRequest + ",\n" + kJsonEvent + "\n]\n");
}

void TestHartTraceExport::emptyRowList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // With no rows the CSV still has its header line, and the JSON is an array with nothing
    // between the brackets.
    QTest::newRow("csv") << QStringLiteral("empty.csv") << kCsvHeader;
    QTest::newRow("json") << QStringLiteral("empty.json") << QByteArray("[\n]\n");
}

// The second export asks for -1 and 2, the numbers just outside the two rows, and must give the
// same content as an empty list.
void TestHartTraceExport::emptyRowList()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = dir.filePath(name);
    QVERIFY(model.exportRows(path, {}, nullptr));
    QCOMPARE(readAll(path), content);
    // Rows that do not exist are skipped, and the export still succeeds.
    QVERIFY(model.exportRows(path, {-1, model.rowCount()}, nullptr));
    QCOMPARE(readAll(path), content);
}

void TestHartTraceExport::rowsInTheOrderGivenAndBadRowsSkipped()
{
    const QString path = dir.filePath(QStringLiteral("order.csv"));
    // Rows -1 and 2 do not exist and drop out, leaving 1, 0, 1: event, request, event. A row named
    // twice is written twice, and the list is not sorted.
    QVERIFY(model.exportRows(path, {1, -1, 0, 2, 1}, nullptr));
    QCOMPARE(readAll(path), kCsvHeader + kCsvEvent + kCsvRequest + kCsvEvent);
}

// What counts is the text after the last dot, in any letter case. "a.json.csv" is therefore CSV,
// and so is a plain "json", which has no dot. An unknown suffix is no error but gives CSV.
void TestHartTraceExport::formatFollowsTheSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("json");
    QTest::newRow("json") << QStringLiteral("a.json") << true;
    QTest::newRow("JSON") << QStringLiteral("a.JSON") << true;
    QTest::newRow("Json") << QStringLiteral("a.b.Json") << true;
    QTest::newRow("json.csv") << QStringLiteral("a.json.csv") << false;
    QTest::newRow("no suffix") << QStringLiteral("json") << false;
    QTest::newRow("txt") << QStringLiteral("a.txt") << false;
    QTest::newRow("jsonl") << QStringLiteral("a.jsonl") << false;
}

void TestHartTraceExport::formatFollowsTheSuffix()
{
    QFETCH(QString, name);
    QFETCH(bool, json);
    const QString path = dir.filePath(name);
    QVERIFY(model.exportRows(path, {0}, nullptr));
    const QByteArray content = readAll(path);
    if (json)
        QCOMPARE(content, QByteArray("[\n") + kJsonRequest + "\n]\n");
    else
        QCOMPARE(content, kCsvHeader + kCsvRequest);
}

// Qt's own JSON writer supplies the expected bytes, so escaping, indentation and the treatment of
// broken UTF-16 must all agree with it.
void TestHartTraceExport::jsonMatchesQtOnEveryCharacter()
{
    // Every ASCII character, control characters included, and UTF-16 that forms characters of
    // two, three and four UTF-8 bytes, noncharacters, and units that form no character at all.
    QString tricky;
    // Starts at 0, so the text begins with a NUL character; an export that treated it as the end
    // of the text would lose everything after it.
    for (char16_t u = 0; u < 0x80; ++u)
        tricky.append(QChar(u));
    tricky += QStringLiteral("é中\u2028\uFDD0\uFFFE\uFFFF") + QString::fromUcs4(U"\U0001F600\U0001FFFF\U0010FFFF");
    // Surrogates without a partner: alone, before a letter, between letters, and a high one at the
    // end of a text, where looking ahead for the second half would run past the end.
    const QString loneUnits[] = {QString(QChar(0xD800)), QString(QChar(0xDC00)) + QStringLiteral("x"),
                                 QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), QString(QChar(0xDBFF))};

    HartTraceModel rows;
    QJsonArray expected;
    // Adds the same row to the model and to the expected array, which keeps the two in step.
    auto add = [&rows, &expected](const QString& text, bool problem) {
        HartTraceEntry entry;
        entry.timestamp = at("2024-06-15 10:20:30.045");
        entry.direction = text;
        entry.address = text;
        entry.data = text;
        entry.result = text;
        entry.checksum = text;
        // Repeating the text around a line break also puts the lone surrogates directly before and
        // after a character that needs escaping.
        entry.detail = text + QStringLiteral("\n") + text;
        // The largest 64-bit value; a detour through a double or a signed number would change its
        // digits.
        entry.transactionId = 18446744073709551615ull;
        entry.command = 65535;
        // The length is given because the first byte is zero, and without it the array would end
        // up empty.
        entry.raw = QByteArray("\x00\xFF", 2);
        entry.problem = problem;
        rows.append(entry);

        QJsonObject object;
        object.insert(QStringLiteral("timestamp"), QStringLiteral("2024-06-15 10:20:30.045"));
        object.insert(QStringLiteral("direction"), entry.direction);
        object.insert(QStringLiteral("transactionId"), QStringLiteral("18446744073709551615"));
        object.insert(QStringLiteral("address"), entry.address);
        object.insert(QStringLiteral("command"), QStringLiteral("65535"));
        object.insert(QStringLiteral("rawHex"), QStringLiteral("00 FF"));
        object.insert(QStringLiteral("data"), entry.data);
        object.insert(QStringLiteral("result"), entry.result);
        object.insert(QStringLiteral("checksum"), entry.checksum);
        object.insert(QStringLiteral("problem"), entry.problem);
        object.insert(QStringLiteral("detail"), entry.detail);
        expected.append(object);
    };
    add(tricky, true);
    for (const QString& lone : loneUnits)
        add(lone, false);
    // A null text, which leaves just the line break in the detail. With the tricky text and the
    // four lone units this makes six rows, 0 to 5.
    add(QString(), false);

    const QString path = dir.filePath(QStringLiteral("tricky.json"));
    QVERIFY(rows.exportRows(path, {0, 1, 2, 3, 4, 5}, nullptr));
    QCOMPARE(readAll(path), QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

// Covers years that do not have four digits, a time in UTC that must not be shifted to local time,
// and an invalid time, whose text is empty.
void TestHartTraceExport::timestampTexts_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::newRow("ordinary") << at("2024-06-15 10:20:30.045");
    QTest::newRow("midnight") << at("2024-01-01 00:00:00.000");
    QTest::newRow("end of a year") << at("1999-12-31 23:59:59.999");
    QTest::newRow("now") << QDateTime::currentDateTime();
    QTest::newRow("UTC") << QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
    QTest::newRow("early year") << QDateTime(QDate(999, 5, 6), QTime(7, 8, 9, 10));
    QTest::newRow("late year") << QDateTime(QDate(12345, 5, 6), QTime(7, 8, 9, 10));
    QTest::newRow("invalid") << QDateTime();
}

void TestHartTraceExport::timestampTexts()
{
    QFETCH(QDateTime, time);
    // Qt's formatting is the measure, so year 999 has to come out as 0999.
    QCOMPARE(hartTraceTimestampText(time), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
}

void TestHartTraceExport::missingFolderFails()
{
    const QString path = dir.filePath(QStringLiteral("missing/trace.csv"));
    QString error;
    QVERIFY(!model.exportRows(path, {0, 1}, &error));
    QVERIFY2(error.startsWith(QStringLiteral("无法打开导出文件：")), qPrintable(error));
    // The message must go on after the fixed opening with some reason for the failure.
    QVERIFY(error.size() > QStringLiteral("无法打开导出文件：").size());
    QVERIFY(!QFile::exists(path));
    QVERIFY(!model.exportRows(path, {0}, nullptr));
}

void TestHartTraceExport::failedWriteLeavesTheOldFile()
{
    // A folder of its own, because the listing below must find one file and nothing else, hidden
    // files included.
    QTemporaryDir own;
    QVERIFY(own.isValid());
    const QString path = own.filePath(QStringLiteral("kept.csv"));
    const QByteArray old("an older export that must survive\r\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), old.size());
    }

    // 100 request rows of 170 bytes and 100 event rows of 99 bytes come to about 27,000 bytes, far
    // beyond the limit of 256, so the export cannot fit.
    QList<int> many;
    for (int i = 0; i < 200; ++i)
        many << i % 2;
    QString error;
    bool written = true;
    {
        // The limit holds for the whole process, a test log written to a file included, so the
        // block ends before the result is checked.
        FileSizeLimit limit(256);
        QVERIFY(limit.active);
        written = model.exportRows(path, many, &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.startsWith(QStringLiteral("写入导出文件失败：")), qPrintable(error));
    QCOMPARE(readAll(path), old);
    // Nothing of the failed attempt stays behind.
    QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.csv")});

    // With room again the same export replaces the file.
    QVERIFY(model.exportRows(path, {0}, &error));
    // The new content stands alone, with nothing of the older export before or after it.
    QCOMPARE(readAll(path), kCsvHeader + kCsvRequest);
}

// One export succeeds and one fails for want of a folder; neither may reset the model or remove
// rows. Counts cannot be negative, so a sum of 0 means both are 0.
void TestHartTraceExport::exportLeavesTheModelAlone()
{
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(model.exportRows(dir.filePath(QStringLiteral("x.csv")), {0, 1}, nullptr));
    QVERIFY(!model.exportRows(dir.filePath(QStringLiteral("no/x.csv")), {0, 1}, nullptr));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(resets.count() + removals.count(), 0);
}

QTEST_GUILESS_MAIN(TestHartTraceExport)
#include "test_hart_trace_export.moc"
