// The basic parameters page on a scripted session page: the request data of every write, the
// refused inputs, the answers applied to the fields, the operation bookkeeping (busy, failure,
// refusal) and the two layouts.

#include "basic_parameters_page.h"
#include "hart_common_tables.h"
#include "hart_operation_controller.h"
#include "info_badge.h"
#include "settings_section_fixture.h"
#include "settings_page_driver.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace SettingsPageDriver;

namespace {

// The CMD 15 payload: alarm, transfer function, unit, upper, lower, damping, write protect, 250, 0.
QByteArray rangePayload(quint8 unit, const char* upper, const char* lower, const char* damping, quint8 transfer = 0)
{
    // The leading one-byte QByteArray turns the following + operations into appends; bare char
    // operands would be added as integers. The result is 18 bytes: alarm 0, transfer function,
    // unit, three 4-byte floats, write protect 0, then FA (250) and 00. The float texts are
    // big-endian IEEE 754 hex, so "42C80000" puts 100 into the upper limit. The 17-byte case in
    // shortAnswerUpdatesNothing_data is one byte less than this layout.
    return QByteArray(1, '\0') + char(transfer) + char(unit) + hexBytes(upper) + hexBytes(lower) + hexBytes(damping)
        + QByteArray(1, '\0') + char(250) + QByteArray(1, '\0');
}

// The embedded page on a scripted session whose confirmations are given, with the page's own
// widgets at hand.
struct PageFixture : SettingsSectionFixture<BasicParametersPage>
{
    using SettingsSectionFixture::SettingsSectionFixture;

    // Lets a test name an editor by what a user sees. The result can be null, which setInputs
    // checks; tests that dereference it directly rely on the editor existing.
    QLineEdit* edit(const QString& placeholderOrCaption) const
    {
        // The placeholder is tried first and the row caption only when that finds nothing, so a
        // text that serves as both resolves to the editor with the placeholder.
        QLineEdit* found = editWithPlaceholder(page.get(), placeholderOrCaption);
        return found ? found : editInRow(page.get(), placeholderOrCaption);
    }
    QComboBox* unitCombo() const { return comboInRow(page.get(), QStringLiteral("PV / 量程单位")); }
    QComboBox* transferCombo() const { return page->findChild<QComboBox*>(QStringLiteral("transferFunctionCombo")); }
    QComboBox* burstCombo() const { return page->findChild<QComboBox*>(QStringLiteral("burstCommandCombo")); }
    // This combo has no object name to search by here, so it is recognised by an item, the highest
    // polling address 63. The loop current combo below is found the same way by its item for mode
    // 0.
    QComboBox* addressCombo() const { return comboWithItem(page.get(), QStringLiteral("63")); }
    QComboBox* loopModeCombo() const { return comboWithItem(page.get(), QStringLiteral("禁用回路电流 · 0")); }
    FluentQt::InfoBadge* burstBadge() const
    {
        // The page holds more than one InfoBadge, so the search starts at the parent widget of the
        // read-status button and does not cover the whole page. Moving that button into another
        // container would break this lookup.
        return button(page.get(), QStringLiteral("读取状态"))->parentWidget()->findChild<FluentQt::InfoBadge*>();
    }

    // Sets "key=value" inputs: an editor by placeholder or row caption, or one of the combos
    // (unit, transfer, address, mode, burst) by item data.
    void setInputs(const QStringList& inputs) const
    {
        // Inputs are applied in list order and stop at the first one that cannot be set. The
        // QVERIFY2 and QFAIL below return only from this helper: the failure is recorded, but the
        // calling test function goes on with its next statement.
        for (const QString& input : inputs) {
            // Splits at the first '=' only, and blanks are kept: "秒= 2.5 " gives the key "秒" and
            // the value " 2.5 ", which lets a row test the trimming done by the page. "16 字符="
            // gives an empty value and so clears the editor.
            const QString key = input.section(QLatin1Char('='), 0, 0);
            const QString value = input.section(QLatin1Char('='), 1);
            // These five words are reserved keys. Any other key leaves the combo null and is
            // looked up as an editor, so a misspelled reserved word ends in the "no input" failure
            // below.
            QComboBox* combo = key == QLatin1String("unit")       ? unitCombo()
                : key == QLatin1String("transfer")                ? transferCombo()
                : key == QLatin1String("address")                 ? addressCombo()
                : key == QLatin1String("mode")                    ? loopModeCombo()
                : key == QLatin1String("burst")                   ? burstCombo()
                                                                  : nullptr;
            // Combos are set by item data, not by text, so the value must be an integer code that
            // the combo already lists. "unit=39" selects the item carrying 39, and an unlisted
            // code fails here.
            if (combo)
                QVERIFY2(selectData(combo, value.toInt()), qPrintable(input));
            else if (QLineEdit* editor = edit(key))
                editor->setText(value);
            else
                QFAIL(qPrintable(QStringLiteral("no input %1").arg(key)));
        }
    }

    // Clicks a read button and answers it with `payload`.
    void read(const QString& buttonText, int command, const QByteArray& payload)
    {
        // Completes a whole exchange: the click must lead to a request, and the answer is then
        // delivered at once. The page has to be idle beforehand, because a click during a running
        // operation is refused and sends nothing.
        QVERIFY(click(page.get(), buttonText));
        // The comma after the number is part of the match, so an expected CMD 1 is not satisfied
        // by a request that starts with "send(15,".
        QVERIFY(home.calls.last().startsWith(QStringLiteral("send(%1,").arg(command)));
        // okAnswer puts two zero status bytes before the data; the payload 40 00 00 00 shows up in
        // the history as 00 00 40 00 00 00. A test that needs another response code therefore
        // calls answer() with its own status bytes.
        answer(command, okAnswer(payload));
    }
};

} // namespace

// Drives the page through its visible buttons and editors and checks three outlets: the calls and
// payloads recorded by the scripted session page, the statuses and history reported by the page,
// and the widgets themselves. Test functions build a new page, so no state passes from one to the
// next. A slot ending in _data supplies the rows for the slot of the same name, and its column
// names and types must match the QFETCH lines there.
class TestBasicParametersPage : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs what the user enters with the exact request data. Floats are expected as four
    // bytes with the highest byte first, and texts as packed characters of six bits each, four
    // characters to three bytes.
    void writePayloads_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("label");

        QTest::newRow("damping 0") << QStringList {"秒=0"} << "写入阻尼" << 34 << hexBytes("00000000") << "写入 PV 阻尼";
        // Surrounding blanks must not matter. 40200000 has exponent 128 and fraction 1.25, so it
        // stands for 1.25 × 2 = 2.5.
        QTest::newRow("damping 2.5 with blanks") << QStringList {"秒= 2.5 "} << "写入阻尼" << 34 << hexBytes("40200000")
                                                 << "写入 PV 阻尼";
        // The unit code comes first (32 is 20 hex), then the upper limit 100 as 42C80000 and the
        // lower limit -25.5 as C1CC0000. Swapping the limits would still give nine bytes, which is
        // why two different values are used.
        QTest::newRow("range") << QStringList {"unit=32", "上限=100", "下限=-25.5"} << "写入量程" << 35
                               << hexBytes("20" "42C80000" "C1CC0000") << "写入 PV 量程";
        // The largest finite single-precision value must still be accepted. The text rounds to
        // 7F7FFFFF; refusedInputs_data has the other side of this border with 3.5e38.
        QTest::newRow("range largest single") << QStringList {"unit=12", "上限=3.4028234e38", "下限=0"} << "写入量程"
                                              << 35 << hexBytes("0C" "7F7FFFFF" "00000000") << "写入 PV 量程";
        QTest::newRow("unit") << QStringList {"unit=39"} << "写入单位" << 44 << hexBytes("27") << "写入 PV 单位";
        QTest::newRow("transfer function") << QStringList {"transfer=1"} << "写入特性" << 47 << hexBytes("01")
                                           << "写入 PV 输出特性";
        // Small letters are sent as capitals: A, B, C and a blank have the codes 01, 02, 03 and
        // 20, which pack into 04 20 E0. The group 82 08 20 is four blanks, so seven of them fill
        // the message up to 32 characters, 24 bytes.
        QTest::newRow("message abc") << QStringList {"最多 32 字符=abc"} << "写入 17" << 17
                                     << hexBytes("0420E0") + hexBytes("820820").repeated(7) << "写入设备信息";
        // 06 08 1A unpacks to the codes 01, 20, 20, 1A: "a" becomes A, the two characters without
        // a packed code become blanks, and Z stays. The date is day, month and year minus 1900, so
        // the first permitted day ends in 00.
        QTest::newRow("tag descriptor 1900-01-01")
            << QStringList {"8 字符=a~üZ", "16 字符=", "YYYY-MM-DD=1900-01-01"} << "写入 18" << 18
            << hexBytes("06081A" "820820") + hexBytes("820820").repeated(4) + hexBytes("010100") << "写入标记、描述符和日期";
        // The other end of the date range: day 31 is 1F, month 12 is 0C, and 2155 - 1900 = 255
        // fills the year byte with FF. Empty tag and descriptor are sent as blanks, 6 bytes and 12
        // bytes, that is six groups of 82 08 20.
        QTest::newRow("date 2155-12-31")
            << QStringList {"8 字符=", "16 字符=", "YYYY-MM-DD= 2155-12-31 "} << "写入 18" << 18
            << hexBytes("820820").repeated(6) + hexBytes("1F0CFF") << "写入标记、描述符和日期";
        // The number is sent in three bytes, highest first, so 42 becomes 00 00 2A. The next row
        // uses 16777215, the largest value that three bytes can hold.
        QTest::newRow("final assembly 42") << QStringList {"0–16777215= 42 "} << "写入 19" << 19 << hexBytes("00002A")
                                           << "写入最终装配号";
        QTest::newRow("final assembly largest") << QStringList {"0–16777215=16777215"} << "写入 19" << 19
                                                << hexBytes("FFFFFF") << "写入最终装配号";
        // The address byte comes before the loop current mode. The next row leaves the mode alone
        // and so also fixes the page's default, mode 1, as its second byte.
        QTest::newRow("polling address") << QStringList {"address=5", "mode=0"} << "写入 CMD 6" << 6 << hexBytes("0500")
                                         << "写入短地址 5 · 回路电流模式 0";
        QTest::newRow("polling address, loop current on") << QStringList {"address=63"} << "写入 CMD 6" << 6
                                                          << hexBytes("3F01") << "写入短地址 63 · 回路电流模式 1";
    }

    // Sets the inputs, clicks the write button and follows the request up to the point where it
    // has been sent. The device never answers here; what happens after an answer is left to the
    // later tests.
    void writePayloads()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, action);
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, label);

        PageFixture fixture;
        fixture.setInputs(inputs);
        QVERIFY(click(fixture.page.get(), action));
        // Compares the entire list, so a second request sent along with the expected one would
        // fail as well.
        QCOMPARE(fixture.home.payloads, QList<QByteArray> {payload});
        QVERIFY2(fixture.home.calls.last().startsWith(QStringLiteral("send(%1,").arg(command)),
                 qPrintable(fixture.home.calls.join(QLatin1Char(' '))));
        QVERIFY(fixture.home.calls.last().contains(QStringLiteral(",%1,").arg(label)));
        QCOMPARE(fixture.status(), QStringLiteral("已发送 CMD %1，等待仪表响应").arg(command));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Info);
        // Writes are confirmed and run under the lease.
        QCOMPARE(fixture.home.calls.first(), QStringLiteral("acquire(%1)").arg(label));
    }

    // Checks the complete frame as announced to the outside. After five FF preambles come the
    // delimiter 82, the five address bytes, command 22 hex (34), the byte count 04 and the data.
    // The last byte is the XOR of everything from the delimiter on: 82 ^ A6 ^ 06 ^ 12 ^ 34 ^ 56 ^
    // 22 ^ 04 = 74, the four zero data bytes changing nothing.
    void fullDampingFrame()
    {
        PageFixture fixture;
        fixture.buildLongAddressFrames();
        fixture.setInputs({QStringLiteral("秒=0")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入阻尼")));
        QCOMPARE(fixture.frames->size(), 1);
        QCOMPARE(fixture.frames->first().at(0).toString(),
                 QStringLiteral("写入 PV 阻尼 · CMD 34\nFF FF FF FF FF 82 A6 06 12 34 56 22 04 00 00 00 00 74"));
        QCOMPARE(fixture.historyLines(), QStringList {QStringLiteral("TX CMD 34 · 写入 PV 阻尼")});
    }

    // The request form depends on the device. An identified HART 5 or 6 device gets a one-byte
    // command number and a one-byte mode; HART 7 gets the number in two bytes, and one more zero
    // byte after the number or mode.
    void burstRequests_data()
    {
        QTest::addColumn<int>("universalRevision");
        QTest::addColumn<bool>("identified");
        QTest::addColumn<QByteArray>("setCommand");
        QTest::addColumn<QByteArray>("enter");
        QTest::addColumn<QByteArray>("leave");

        QTest::newRow("HART 5") << 5 << true << hexBytes("03") << hexBytes("01") << hexBytes("00");
        QTest::newRow("HART 6") << 6 << true << hexBytes("03") << hexBytes("01") << hexBytes("00");
        QTest::newRow("HART 7") << 7 << true << hexBytes("000300") << hexBytes("0100") << hexBytes("0000");
        // The revision is 5 here, yet the long form is expected: the revision counts only when the
        // identity is valid.
        QTest::newRow("not identified") << 5 << false << hexBytes("000300") << hexBytes("0100") << hexBytes("0000");
    }

    // Runs the three burst writes on one page, answering each before the next click, since an
    // unanswered operation would make the page refuse the following one.
    void burstRequests()
    {
        QFETCH(int, universalRevision);
        QFETCH(bool, identified);
        QFETCH(QByteArray, setCommand);
        QFETCH(QByteArray, enter);
        QFETCH(QByteArray, leave);

        PageFixture fixture;
        fixture.home.identity.universalRevision = quint8(universalRevision);
        fixture.home.identity.valid = identified;
        fixture.setInputs({QStringLiteral("burst=3")});
        const QStringList actions = {QStringLiteral("设置脉冲命令"), QStringLiteral("进入脉冲模式"),
                                     QStringLiteral("退出脉冲模式")};
        // The command number is cut out of the recorded call: in "send(108,..." the three
        // characters from position 5 are "108". This works only for three-digit commands, which
        // the burst writes are. The answer repeats the request data just sent.
        for (const QString& action : actions) {
            QVERIFY(click(fixture.page.get(), action));
            // High-risk: executed without a read-back; the next one may follow.
            fixture.answer(fixture.home.calls.last().mid(5, 3).toInt(), okAnswer(fixture.home.payloads.last()));
        }
        QCOMPARE(fixture.home.payloads, (QList<QByteArray> {setCommand, enter, leave}));
        // Only the last status is visible, so it names CMD 109, the command behind both entering
        // and leaving burst mode.
        QCOMPARE(fixture.status(), QStringLiteral("CMD 109 已执行；该高风险操作不存在可证明其效果的通用回读。"));
    }

    // Rows give inputs that must be stopped before anything is sent, with the exact message.
    // Several sit right beside an accepted value in writePayloads_data, so shifting a limit by one
    // step fails in one of the two tables.
    void refusedInputs_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");

        const QString dateText = QStringLiteral("日期格式应为 YYYY-MM-DD，年份范围 1900–2155");
        const QString numberText = QStringLiteral("装配号应为 0–16777215 的整数");
        QTest::newRow("negative damping") << QStringList {"秒=-0.5"} << "写入阻尼" << "阻尼时间不能为负数";
        QTest::newRow("damping abc") << QStringList {"秒=abc"} << "写入阻尼" << "阻尼时间不是有效数值";
        QTest::newRow("damping empty") << QStringList {"秒="} << "写入阻尼" << "阻尼时间不是有效数值";
        // "nan" and "inf" are words a text-to-number conversion may accept, so they need rows of
        // their own; a parse that merely succeeds is not enough to accept the input.
        QTest::newRow("damping nan") << QStringList {"秒=nan"} << "写入阻尼" << "阻尼时间不是有效数值";
        QTest::newRow("damping inf") << QStringList {"秒=inf"} << "写入阻尼" << "阻尼时间不是有效数值";
        // 1e39 fits a double but not the single-precision float that is sent, whose maximum is
        // about 3.4028e38. The next row, 1e400, does not fit a double either; both must give the
        // same message.
        QTest::newRow("damping beyond single") << QStringList {"秒=1e39"} << "写入阻尼" << "阻尼时间不是有效数值";
        QTest::newRow("damping beyond double") << QStringList {"秒=1e400"} << "写入阻尼" << "阻尼时间不是有效数值";
        // Both limits are invalid, but the message names the upper one: checking stops at the
        // first error.
        QTest::newRow("upper abc, lower not examined") << QStringList {"上限=abc", "下限=abc"} << "写入量程"
                                                       << "量程上限不是有效数值";
        QTest::newRow("upper beyond single") << QStringList {"上限=3.5e38", "下限=0"} << "写入量程"
                                             << "量程上限不是有效数值";
        QTest::newRow("lower beyond single") << QStringList {"上限=100", "下限=-3.5e38"} << "写入量程"
                                             << "量程下限不是有效数值";
        QTest::newRow("lower -inf") << QStringList {"上限=100", "下限=-inf"} << "写入量程" << "量程下限不是有效数值";
        QTest::newRow("1899-12-31") << QStringList {"YYYY-MM-DD=1899-12-31"} << "写入 18" << dateText;
        QTest::newRow("2156-01-01") << QStringList {"YYYY-MM-DD=2156-01-01"} << "写入 18" << dateText;
        // Has the right format but is no calendar date, and it is refused with the same text as a
        // wrong format. The rows after it have the wrong separator, a trailing time and no text at
        // all.
        QTest::newRow("2024-02-30") << QStringList {"YYYY-MM-DD=2024-02-30"} << "写入 18" << dateText;
        QTest::newRow("2024/02/03") << QStringList {"YYYY-MM-DD=2024/02/03"} << "写入 18" << dateText;
        QTest::newRow("2024-02-03 with a time") << QStringList {"YYYY-MM-DD=2024-02-03T10:00"} << "写入 18" << dateText;
        QTest::newRow("no date") << QStringList {"YYYY-MM-DD="} << "写入 18" << dateText;
        QTest::newRow("16777216") << QStringList {"0–16777215=16777216"} << "写入 19" << numberText;
        QTest::newRow("-1") << QStringList {"0–16777215=-1"} << "写入 19" << numberText;
        QTest::newRow("empty number") << QStringList {"0–16777215="} << "写入 19" << numberText;
        // The assembly number is read as decimal only, so 0x2A is refused although it would be 42.
        QTest::newRow("hexadecimal number") << QStringList {"0–16777215=0x2A"} << "写入 19" << numberText;
    }

    // The session page must not have been called at all, not even to acquire the lease, and the
    // history must stay empty. This fixes the order: inputs are checked before the confirmation,
    // the lease and the request.
    void refusedInputs()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, action);
        QFETCH(QString, status);

        PageFixture fixture;
        fixture.setInputs(inputs);
        QVERIFY(click(fixture.page.get(), action));
        QCOMPARE(fixture.status(), status);
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);
        QVERIFY(fixture.home.calls.isEmpty());
        QVERIFY(fixture.history->isEmpty());
    }

    // One CMD 15 answer feeds editors, combos and the summary label together. The sample decodes
    // to unit 32, limits 100 and -25.5, damping 0.5 and transfer function 1; all differ, so a
    // mix-up of two fields shows.
    void rangeAnswerFillsTheFields()
    {
        PageFixture fixture;
        fixture.read(QStringLiteral("读取 CMD 15"), 15, rangePayload(32, "42C80000", "C1CC0000", "3F000000", 1));
        QCOMPARE(fixture.edit(QStringLiteral("上限"))->text(), QStringLiteral("100"));
        QCOMPARE(fixture.edit(QStringLiteral("下限"))->text(), QStringLiteral("-25.5"));
        QCOMPARE(fixture.edit(QStringLiteral("秒"))->text(), QStringLiteral("0.5"));
        QCOMPARE(fixture.unitCombo()->currentData().toInt(), 32);
        QCOMPARE(fixture.transferCombo()->currentData().toInt(), 1);
        // The zeros are the alarm and write protect bytes that rangePayload fixes at 0; the
        // summary must show their table texts and not the bare codes.
        QVERIFY(labelStartingWith(fixture.page.get(),
                                  QStringLiteral("报警 %1 · 写保护 %2 · 单位 %3")
                                      .arg(HartCommonTables::commonTableValue(QStringLiteral("6"), 0),
                                           HartCommonTables::commonTableValue(QStringLiteral("7"), 0),
                                           HartCommonTables::engineeringUnitDisplay(32, -1))));
        // The complete status sequence of a read, in order. A status added, dropped or moved
        // between sending and completion fails here even when the final text is still right.
        QCOMPARE(fixture.statusTexts(), (QStringList {QStringLiteral("已发送 CMD 15，等待设备 ACK"),
                                                      QStringLiteral("已发送 CMD 15，等待仪表响应"),
                                                      QStringLiteral("CMD 15 执行成功"),
                                                      QStringLiteral("CMD 15 读取完成。")}));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Success);
        // The history shows the answer with its two status bytes, so the expected text is built
        // from okAnswer and not from the payload alone. The same line is expected twice for one
        // answer.
        const QString bytes = bytesToHex(okAnswer(rangePayload(32, "42C80000", "C1CC0000", "3F000000", 1)));
        QCOMPARE(fixture.historyLines(), (QStringList {QStringLiteral("TX CMD 15 · 读取仪表配置"),
                                                       QStringLiteral("RX CMD 15 · %1").arg(bytes),
                                                       QStringLiteral("RX CMD 15 · %1").arg(bytes)}));
        // Idle again: the next read goes out.
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 CMD 14")));
        // Counts requests, not clicks: a page still busy with CMD 15 would accept the click and
        // send nothing, leaving the count at 1.
        QCOMPARE(fixture.home.payloads.size(), 2);
    }

    // A unit code missing from the list must be added when a device reports it, and found again,
    // not appended again, when it is reported a second time.
    void unlistedUnitIsAddedOnce()
    {
        PageFixture fixture;
        QComboBox* units = fixture.unitCombo();
        int unlisted = -1;
        // Looks for the smallest code from 0 to 255 that the combo does not contain, so the test
        // does not depend on a particular gap in the unit table. If there were no gap, the value
        // would stay -1 and the check below would fail.
        for (int code = 0; code < 256 && unlisted < 0; ++code) {
            if (units->findData(code) < 0)
                unlisted = code;
        }
        QVERIFY(unlisted >= 0);
        const int count = units->count();
        // The first round adds the item and the second must reuse it; the count is therefore count
        // + 1 in both rounds.
        for (int round = 0; round < 2; ++round) {
            fixture.read(QStringLiteral("读取 CMD 15"), 15, rangePayload(quint8(unlisted), "42C80000", "00000000",
                                                                          "00000000"));
            QCOMPARE(units->count(), count + 1);
            QCOMPARE(units->currentData().toInt(), unlisted);
            QCOMPARE(units->currentText(), HartCommonTables::engineeringUnitDisplay(quint8(unlisted), -1));
        }
    }

    // The answer starts with the three-byte serial number 01E240 = 123456 and the unit code 0C =
    // 12. Three floats follow: upper limit 2000, lower limit -100 and minimum span 5.
    void sensorAnswer()
    {
        PageFixture fixture;
        fixture.read(QStringLiteral("读取 CMD 14"), 14, hexBytes("01E240" "0C" "44FA0000" "C2C80000" "40A00000"));
        QCOMPARE(fixture.edit(QStringLiteral("传感器上限"))->text(), QStringLiteral("2000"));
        QCOMPARE(fixture.edit(QStringLiteral("传感器下限"))->text(), QStringLiteral("-100"));
        QCOMPARE(fixture.edit(QStringLiteral("最小量程"))->text(), QStringLiteral("5"));
        QCOMPARE(fixture.edit(QStringLiteral("来自 CMD 14"))->text(), QStringLiteral("123456"));
        QVERIFY(labelStartingWith(fixture.page.get(), QStringLiteral("传感器序列号 123456 · 单位码 12")));
    }

    // Two lengths of the CMD 0 answer. Byte 4, counted from 0, is the universal revision (05 or 07
    // here) and bytes 9 to 11 are the device ID. Only the 22-byte form also carries a manufacturer
    // code, 0026; with 12 bytes the label has to say that none was returned.
    void identityAnswer_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");

        const QByteArray twelve = hexBytes("FE" "2606" "05" "05" "03" "02" "08" "00" "123456");
        QTest::newRow("12 bytes, no manufacturer")
            << twelve << "厂商：未返回厂商代码 · 设备：扩展设备类型 0X2606 · HART 5 · 设备 ID 0x123456";
        const QByteArray full = hexBytes("FE" "2606" "05" "07" "03" "02" "08" "00" "ABCDEF" "05" "04" "0000" "00" "0026"
                                    "0026" "01");
        QTest::newRow("22 bytes") << full
                                  << QStringLiteral("厂商：%1 · 设备：%2 · HART 7 · 设备 ID 0xABCDEF")
                                         .arg(HartCommonTables::manufacturerDisplay(0x26),
                                              HartCommonTables::expandedDeviceTypeDisplay(0x26, 0x2606));
    }

    // The address is set to 9 beforehand because the CMD 0 answer contains no polling address: the
    // combo must show 9 afterwards and must not fall back to 0.
    void identityAnswer()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);

        PageFixture fixture;
        fixture.home.applyPollingAddressFromPage(9);
        fixture.read(QStringLiteral("读取 CMD 0"), 0, payload);
        QVERIFY2(labelStartingWith(fixture.page.get(), text), qPrintable(text));
        QCOMPARE(fixture.addressCombo()->currentData().toInt(), 9);
    }

    // The device's answer decides, not the request. The profile therefore still holds address 0
    // after the click and changes only once the answer is in.
    void pollingAddressAnswerIsAdopted()
    {
        PageFixture fixture;
        fixture.setInputs({QStringLiteral("address=5"), QStringLiteral("mode=0")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入 CMD 6")));
        QCOMPARE(fixture.home.deviceProfile().pollingAddress, 0);
        // The answer differs from the request on purpose. 45 hex has a bit set above the six
        // address bits; the page takes 45 & 3F = 5. The mode comes back as 2 although 0 was
        // requested.
        fixture.answer(6, okAnswer(hexBytes("4502")));
        QCOMPARE(fixture.addressCombo()->currentData().toInt(), 5);
        // A mode the page does not list is added with its code.
        QCOMPARE(fixture.loopModeCombo()->currentData().toInt(), 2);
        QCOMPARE(fixture.loopModeCombo()->currentText(), QStringLiteral("回路电流模式 2"));
        QCOMPARE(fixture.home.deviceProfile().pollingAddress, 5);
        QCOMPARE(fixture.status(), QStringLiteral("CMD 6 已执行；该高风险操作不存在可证明其效果的通用回读。"));
    }

    // A date from a device is shown as it is, even if the calendar does not have it: 00 0D 7C is
    // day 0, month 13 and year 1900 + 124 = 2024. Such dates appear without leading zeros, so the
    // user sees the stored numbers and not an empty field.
    void dateAnswers_data()
    {
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QString>("text");

        QTest::newRow("valid") << hexBytes("1F0CFF") << "2155-12-31";
        QTest::newRow("day 0, month 13") << hexBytes("000D7C") << "2024-13-0";
        QTest::newRow("29 February of a common year") << hexBytes("1D027B") << "2023-2-29";
    }

    // Tag, descriptor and date are taken from one answer of 6 + 12 + 3 = 21 bytes. Padding blanks
    // at the end are dropped, but the blank in front of "RAH" belongs to the text and must stay.
    void dateAnswers()
    {
        QFETCH(QByteArray, date);
        QFETCH(QString, text);

        PageFixture fixture;
        // Tag "PT-101" (blank-padded), descriptor " RAH".
        const QByteArray tag = hexBytes("414B71C31820");
        const QByteArray descriptor = hexBytes("812048") + hexBytes("820820").repeated(3);
        fixture.read(QStringLiteral("读取 13"), 13, tag + descriptor + date);
        QCOMPARE(fixture.edit(QStringLiteral("8 字符"))->text(), QStringLiteral("PT-101"));
        QCOMPARE(fixture.edit(QStringLiteral("16 字符"))->text(), QStringLiteral(" RAH"));
        QCOMPARE(fixture.edit(QStringLiteral("YYYY-MM-DD"))->text(), text);
    }

    void messageAnswers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");

        QTest::newRow("leading blank kept") << hexBytes("812048") + hexBytes("820820").repeated(7) << " RAH";
        QTest::newRow("all blanks") << hexBytes("820820").repeated(8) << "";
    }

    // The editor holds "old" first, so the row with nothing but blanks proves that an empty
    // message clears the field and is not ignored.
    void messageAnswers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);

        PageFixture fixture;
        fixture.edit(QStringLiteral("最多 32 字符"))->setText(QStringLiteral("old"));
        fixture.read(QStringLiteral("读取 12"), 12, payload);
        QCOMPARE(fixture.edit(QStringLiteral("最多 32 字符"))->text(), text);
    }

    // Each length is one byte below the shortest full answer: 21 bytes for CMD 13, 18 for CMD 15,
    // 12 for CMD 0 and 1 for CMD 105. The filler bytes are not zero, so a partial update would be
    // visible.
    void shortAnswerUpdatesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");

        QTest::newRow("CMD 13 with 20 bytes") << "读取 13" << 13 << QByteArray(20, char(0x82));
        QTest::newRow("CMD 15 with 17 bytes") << "读取 CMD 15" << 15 << QByteArray(17, char(0x41));
        QTest::newRow("CMD 0 with 11 bytes") << "读取 CMD 0" << 0 << QByteArray(11, char(0x05));
        QTest::newRow("CMD 105 without data") << "读取状态" << 105 << QByteArray();
    }

    // An answer that is too short must be all or nothing: no editor, combo, label or badge may
    // take over the bytes that did arrive, and the operation must still end so that the page can
    // be used again.
    void shortAnswerUpdatesNothing()
    {
        QFETCH(QString, action);
        QFETCH(int, command);
        QFETCH(QByteArray, payload);

        PageFixture fixture;
        const QStringList editors = {QStringLiteral("8 字符"), QStringLiteral("16 字符"), QStringLiteral("YYYY-MM-DD"),
                                     QStringLiteral("上限"), QStringLiteral("下限"), QStringLiteral("秒")};
        // Marks the editors with a text that no device answer could produce, so any write to them
        // shows.
        for (const QString& editor : editors)
            fixture.edit(editor)->setText(QStringLiteral("keep"));
        const int unit = fixture.unitCombo()->currentIndex();
        fixture.read(action, command, payload);
        for (const QString& editor : editors)
            QCOMPARE(fixture.edit(editor)->text(), QStringLiteral("keep"));
        QCOMPARE(fixture.unitCombo()->currentIndex(), unit);
        QVERIFY(labelStartingWith(fixture.page.get(), QStringLiteral("尚未读取 CMD 15")));
        QVERIFY(labelStartingWith(fixture.page.get(), QStringLiteral("尚未读取仪表标识")));
        QCOMPARE(fixture.burstBadge()->text(), QStringLiteral("状态未知"));
        // The warning stays: neither "执行成功" nor the controller's completion replaces it.
        QCOMPARE(fixture.status(), QStringLiteral("CMD %1 响应数据不足，未更新任何字段").arg(command));
        // A short answer arrives with good status bytes, so it is a warning and not an error, and
        // the success text must not have appeared even in passing.
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Warning);
        QVERIFY(!fixture.statusTexts().contains(QStringLiteral("CMD %1 执行成功").arg(command)));
        // The page is idle again and a full answer is reported as success.
        fixture.read(QStringLiteral("读取 16"), 16, hexBytes("00002A"));
        QCOMPARE(fixture.edit(QStringLiteral("0–16777215"))->text(), QStringLiteral("42"));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 16 读取完成。"));
    }

    // Response code 08 is a warning: the device accepted the write but used another value. The
    // user asked for 0.3, the device returns 3F000000 = 0.5, and the editor must show what the
    // device now uses.
    void dampingWarningAdoptsTheDeviceValue()
    {
        PageFixture fixture;
        fixture.setInputs({QStringLiteral("秒=0.3")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入阻尼")));
        fixture.answer(34, hexBytes("0800") + hexBytes("3F000000"));
        QCOMPARE(fixture.edit(QStringLiteral("秒"))->text(), QStringLiteral("0.5"));
        // The warning has already been replaced by the read-back status, so its level is looked up
        // among the statuses reported so far.
        QCOMPARE(fixture.levelOf(QStringLiteral("CMD 34 警告：非成功响应 0X08，已采用仪表返回值")),
                 int(FluentQt::InfoLevel::Warning));
        // The controller goes on with its read-back.
        QCOMPARE(fixture.status(), QStringLiteral("CMD 34 ACK 已接受，正在执行独立回读 CMD 15"));
        // The read-back is not sent within the answer but later from the event loop, hence the
        // waiting macro. A plain QVERIFY would run too early.
        QTRY_VERIFY(fixture.home.calls.last().startsWith(QStringLiteral("send(15,,写后回读 CMD 15")));
    }

    // The full path of a verified write: CMD 34, its ACK, the separate CMD 15 read, the
    // comparison, and the release of the lease at the end.
    void verifiedWriteRunsInOrder()
    {
        PageFixture fixture;
        fixture.setInputs({QStringLiteral("秒=2")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入阻尼")));
        fixture.answer(34, okAnswer(hexBytes("40000000")));
        QTRY_VERIFY(fixture.home.calls.last().startsWith(QStringLiteral("send(15,")));
        // Emptied so that the "2" checked below can only come from the read-back answer and not
        // from the user's own input.
        fixture.edit(QStringLiteral("秒"))->clear();
        const QByteArray readBack = rangePayload(32, "42C80000", "00000000", "40000000");
        fixture.answer(15, okAnswer(readBack));
        QCOMPARE(fixture.edit(QStringLiteral("秒"))->text(), QStringLiteral("2"));
        // The answers are listed twice, and for the read-back the first of the two lines carries
        // VERIFY. The order matters: both lines of the write's answer come before the read-back
        // request.
        QCOMPARE(fixture.historyLines(),
                 (QStringList {QStringLiteral("TX CMD 34 · 写入 PV 阻尼"),
                               QStringLiteral("RX CMD 34 · 00 00 40 00 00 00"),
                               QStringLiteral("RX CMD 34 · 00 00 40 00 00 00"),
                               QStringLiteral("TX VERIFY CMD 15 · 写后回读 CMD 15"),
                               QStringLiteral("RX VERIFY CMD 15 · %1").arg(bytesToHex(okAnswer(readBack))),
                               QStringLiteral("RX CMD 15 · %1").arg(bytesToHex(okAnswer(readBack)))}));
        // The first two entries belong to the sending of CMD 34 and are skipped; the rest shows
        // that the verification result comes last, after the general success text of CMD 15.
        QCOMPARE(fixture.statusTexts().mid(2),
                 (QStringList {QStringLiteral("CMD 34 执行成功"),
                               QStringLiteral("CMD 34 ACK 已接受，正在执行独立回读 CMD 15"),
                               QStringLiteral("CMD 15 执行成功"), QStringLiteral("标准 CMD 15 独立回读与写入值一致。")}));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Success);
        // The lease is held over both commands and given back only after the comparison. Releasing
        // it after the first ACK would let other traffic in between the write and its read-back.
        QCOMPARE(fixture.home.calls.last(), QStringLiteral("release(7)"));
    }

    // An answer with the mode alone leaves the command unknown, shown as -1. The number 31 (1F)
    // has two meanings: in a short answer it is the command itself, while in a long one it points
    // to the two-byte number in bytes 12 and 13, here 01 30 = 304.
    void burstStateAnswers_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<FluentQt::InfoLevel>("level");
        QTest::addColumn<int>("command");

        QTest::newRow("mode only") << hexBytes("00") << "已停止 · CMD -1" << FluentQt::InfoLevel::Attention << -1;
        QTest::newRow("running, CMD 3") << hexBytes("0103") << "运行中 · CMD 3" << FluentQt::InfoLevel::Success << 3;
        QTest::newRow("31 in a short answer") << hexBytes("011F") << "运行中 · CMD 31" << FluentQt::InfoLevel::Success << 31;
        QTest::newRow("extended number") << hexBytes("011F") + QByteArray(10, '\0') + hexBytes("0130") << "运行中 · CMD 304"
                                         << FluentQt::InfoLevel::Success << 304;
    }

    // The request must carry a single zero byte. The combo has to hold the reported number as data
    // and as text, even for numbers such as -1 or 304.
    void burstStateAnswers()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, badge);
        QFETCH(FluentQt::InfoLevel, level);
        QFETCH(int, command);

        PageFixture fixture;
        fixture.read(QStringLiteral("读取状态"), 105, payload);
        QCOMPARE(fixture.home.payloads.first(), hexBytes("00"));
        QCOMPARE(fixture.burstBadge()->text(), badge);
        QCOMPARE(fixture.burstBadge()->level(), level);
        QCOMPARE(fixture.burstCombo()->currentData().toInt(), command);
        QCOMPARE(fixture.burstCombo()->currentText(), QStringLiteral("CMD %1").arg(command));
    }

    // The limit follows the size of the field that is sent: 0 to 255 for HART 5 and 0 to 65535 for
    // HART 7. The value -1, left behind by an answer without a command number, is invalid for
    // both.
    void burstCommandOutOfRangeIsRefused_data()
    {
        QTest::addColumn<int>("universalRevision");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("status");

        QTest::newRow("none announced") << 7 << -1 << "脉冲命令号 -1 无效，应为 0–65535 的整数，未发送";
        QTest::newRow("none announced, HART 5") << 5 << -1 << "脉冲命令号 -1 无效，应为 0–255 的整数，未发送";
        QTest::newRow("two bytes for HART 5") << 5 << 304 << "脉冲命令号 304 无效，应为 0–255 的整数，未发送";
    }

    // The command is brought in by a device answer, as a user would meet it: what can be read from
    // a device need not be something that can be written back to it.
    void burstCommandOutOfRangeIsRefused()
    {
        QFETCH(int, universalRevision);
        QFETCH(int, command);
        QFETCH(QString, status);

        PageFixture fixture;
        fixture.home.identity.universalRevision = quint8(universalRevision);
        QByteArray answer = hexBytes("00");
        // Builds the long form of the answer: mode 0, the marker 1F, ten filler bytes and the
        // number with its high byte first. For 304 that is 01 and 30, at bytes 12 and 13.
        if (command >= 0)
            answer = hexBytes("001F") + QByteArray(10, '\0') + char(command >> 8) + char(command & 0xFF);
        fixture.read(QStringLiteral("读取状态"), 105, answer);
        QCOMPARE(fixture.burstCombo()->currentData().toInt(), command);
        // Taken after the read, which has sent a request of its own; only a further request from
        // the refused write would change the count.
        const int sent = int(fixture.home.payloads.size());
        QVERIFY(click(fixture.page.get(), QStringLiteral("设置脉冲命令")));
        QCOMPARE(fixture.status(), status);
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);
        QCOMPARE(fixture.home.payloads.size(), sent);
    }

    // Answers to the burst writes update the same combo and badge as a status read. The answer to
    // CMD 109 contains no command number, so the badge shows the state alone. Each write is
    // answered before the next click, which would otherwise be refused.
    void burstWriteAnswers()
    {
        PageFixture fixture;
        fixture.setInputs({QStringLiteral("burst=9")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("设置脉冲命令")));
        fixture.answer(108, okAnswer(hexBytes("000900")));
        QCOMPARE(fixture.burstCombo()->currentData().toInt(), 9);
        QVERIFY(click(fixture.page.get(), QStringLiteral("进入脉冲模式")));
        fixture.answer(109, okAnswer(hexBytes("0100")));
        QCOMPARE(fixture.burstBadge()->text(), QStringLiteral("运行中"));
        QCOMPARE(fixture.burstBadge()->level(), FluentQt::InfoLevel::Success);
        QVERIFY(click(fixture.page.get(), QStringLiteral("退出脉冲模式")));
        fixture.answer(109, okAnswer(hexBytes("0000")));
        QCOMPARE(fixture.burstBadge()->text(), QStringLiteral("已停止"));
        QCOMPARE(fixture.burstBadge()->level(), FluentQt::InfoLevel::Attention);
        // A one-byte HART 5 answer to 108.
        fixture.home.identity.universalRevision = 5;
        QVERIFY(click(fixture.page.get(), QStringLiteral("设置脉冲命令")));
        // With a one-byte answer the whole number is in that byte: 30 hex is 48. Reading two
        // bytes, as in the three-byte answer above, would go past the data.
        fixture.answer(108, okAnswer(hexBytes("30")));
        QCOMPARE(fixture.burstCombo()->currentData().toInt(), 48);
    }

    // A write occupies the page until its read-back is finished, not just until the ACK. The
    // refusal names the command being waited for at that moment, first 34 and then 15.
    void secondClickWhileTheReadBackIsPending()
    {
        PageFixture fixture;
        fixture.setInputs({QStringLiteral("秒=1")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入阻尼")));
        // Refused while the write waits for its ACK.
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 CMD 14")));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 34 正在等待响应，请稍后再试"));
        fixture.answer(34, okAnswer(hexBytes("3F800000")));
        QTRY_VERIFY(fixture.home.calls.last().startsWith(QStringLiteral("send(15,")));
        // Snapshot of the calls before the refused click. Being equal afterwards shows that the
        // refused write neither sent anything nor asked for a lease, and the running operation
        // must still be active.
        const QStringList calls = fixture.home.calls;
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入单位")));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 15 正在等待响应，请稍后再试"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Warning);
        QCOMPARE(fixture.home.calls, calls);
        QVERIFY(fixture.controller()->hasActiveOperation());
    }

    // Three ways an operation can end without success, one after the other on the same page. Each
    // following click also proves that the previous failure left the page idle.
    void failuresAndRefusals()
    {
        PageFixture fixture;
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 CMD 15")));
        // The signal has to carry the number of the transaction in flight, so it is taken from the
        // scripted page right after the click.
        emit fixture.home.hartTransactionTimedOut(fixture.home.lastTransaction(), 15);
        QCOMPARE(fixture.status(), QStringLiteral("等待 CMD 15 响应超时。"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);

        // An error response code fails the operation; the frame never reaches the fields.
        fixture.edit(QStringLiteral("秒"))->setText(QStringLiteral("keep"));
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 CMD 15")));
        // The data part is complete and holds a damping of 1.0, so only response code 05 can keep
        // it out of the editor. Compare code 08 in dampingWarningAdoptsTheDeviceValue, where the
        // returned value is used.
        fixture.answer(15, hexBytes("0500") + rangePayload(32, "42C80000", "00000000", "3F800000"));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 15 返回非成功响应 0X05"));
        QCOMPARE(fixture.edit(QStringLiteral("秒"))->text(), QStringLiteral("keep"));

        // The user cancels the confirmation: the page stays idle.
        fixture.confirm = false;
        fixture.setInputs({QStringLiteral("秒=1")});
        QVERIFY(click(fixture.page.get(), QStringLiteral("写入阻尼")));
        QCOMPARE(fixture.status(), QStringLiteral("用户取消或未通过操作确认，未发送命令。"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 CMD 0")));
        QCOMPARE(fixture.status(), QStringLiteral("已发送 CMD 0，等待仪表响应"));
    }

    // Embedded in another page, this page leaves title, status line and logs to its host and shows
    // none of its own; the host learns of them through signals.
    void embeddedPageReportsOnlyThroughItsSignals()
    {
        PageFixture fixture;
        QVERIFY(!labelStartingWith(fixture.page.get(), QStringLiteral("仪表基本参数设置")));
        QVERIFY(fixture.page->findChildren<QPlainTextEdit*>().isEmpty());
        QVERIFY(!labelStartingWith(fixture.page.get(), QStringLiteral("就绪")));
        const QList<FluentQt::InfoBadge*> badges = fixture.page->findChildren<FluentQt::InfoBadge*>();
        // The first badge is the connection state, which exists but is hidden in this mode; the
        // second is the burst state. The checks below depend on the connection badge being created
        // first.
        QCOMPARE(badges.size(), 2);
        QVERIFY(badges.first()->isHidden());
        QCOMPARE(badges.first()->text(), QStringLiteral("未连接 · 请先返回通用设备页连接"));
        QCOMPARE(badges.first()->level(), FluentQt::InfoLevel::Warning);
        fixture.read(QStringLiteral("读取 16"), 16, hexBytes("00002A"));
        QCOMPARE(fixture.frames->size(), 1);
        // One sent line and the answer's two lines; the single frame comes from the one request.
        QCOMPARE(fixture.history->size(), 3);
        QCOMPARE(fixture.status(), QStringLiteral("CMD 16 读取完成。"));
        const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] TX CMD 16 · 读取最终装配号$"));
        QVERIFY(stamp.match(fixture.history->first().at(0).toString()).hasMatch());
    }

    // Passing false builds the page for use on its own, with title, connection badge, status badge
    // and two log views that the embedded form lacks.
    void standalonePageShowsItsOwnCard()
    {
        PageFixture fixture(false);
        QVERIFY(labelStartingWith(fixture.page.get(), QStringLiteral("仪表基本参数设置")));
        QVERIFY(labelStartingWith(fixture.page.get(), QStringLiteral("读取传感器能力")));
        // The cast of a null pointer gives null, so a missing label and a label of another type
        // both end in the QVERIFY below and not in a crash.
        auto* badge = qobject_cast<FluentQt::InfoBadge*>(labelStartingWith(fixture.page.get(), QStringLiteral("未连接")));
        QVERIFY(badge && !badge->isHidden());
        auto* status = qobject_cast<FluentQt::InfoBadge*>(labelStartingWith(fixture.page.get(), QStringLiteral("就绪")));
        QVERIFY(status);
        QCOMPARE(status->level(), FluentQt::InfoLevel::Info);
        QPlainTextEdit* lastFrame = nullptr;
        QPlainTextEdit* history = nullptr;
        // The two log views are told apart by placeholder, so the test does not depend on the
        // order in which the page creates them.
        for (QPlainTextEdit* view : fixture.page->findChildren<QPlainTextEdit*>()) {
            if (view->placeholderText() == QStringLiteral("最近发送帧"))
                lastFrame = view;
            if (view->placeholderText() == QStringLiteral("参数读写通信记录"))
                history = view;
        }
        QVERIFY(lastFrame && history);
        fixture.read(QStringLiteral("读取 16"), 16, hexBytes("00002A"));
        QCOMPARE(status->text(), QStringLiteral("CMD 16 读取完成。"));
        QCOMPARE(status->level(), FluentQt::InfoLevel::Success);
        QCOMPARE(lastFrame->toPlainText(), QStringLiteral("读取最终装配号 · CMD 16\nFF FF"));
        QCOMPARE(history->toPlainText().split(QLatin1Char('\n')).size(), 3);
    }

    // Without a session page there is no controller. A valid read or write click then does nothing
    // and reports no status, but a bad number is still reported, which shows that the input check
    // comes before the question of whether a session exists.
    void withoutSessionPageOnlyInputIsChecked()
    {
        BasicParametersPage page(nullptr, nullptr, false);
        QSignalSpy statuses(&page, &BasicParametersPage::communicationStatusChanged);
        QVERIFY(!page.findChild<HartOperationController*>());
        QVERIFY(labelStartingWith(&page, QStringLiteral("未连接 · 请先返回通用设备页连接")));
        QVERIFY(click(&page, QStringLiteral("读取 CMD 15")));
        QVERIFY(click(&page, QStringLiteral("写入单位")));
        QVERIFY(statuses.isEmpty());
        editWithPlaceholder(&page, QStringLiteral("秒"))->setText(QStringLiteral("x"));
        QVERIFY(click(&page, QStringLiteral("写入阻尼")));
        // Exactly one status after three clicks: it belongs to the invalid damping, as the two
        // earlier clicks stayed silent.
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.first().at(0).toString(), QStringLiteral("阻尼时间不是有效数值"));
    }

    // Also fixes the initial content of the combos, which other tests build on: loop current mode
    // 1 is preselected, as the row "polling address, loop current on" expects.
    void vendorButtonsAreDisabled()
    {
        PageFixture fixture;
        for (const QString& text : {QStringLiteral("恢复出厂设置"), QStringLiteral("备份传感器数据")}) {
            QAbstractButton* vendor = button(fixture.page.get(), text);
            QVERIFY(vendor);
            QVERIFY(!vendor->isEnabled());
            QCOMPARE(vendor->toolTip(), QStringLiteral("需要设备厂商命令或 DD 方法"));
        }
        QCOMPARE(fixture.transferCombo()->count(), 36);
        QCOMPARE(fixture.transferCombo()->itemText(1),
                 QStringLiteral("%1 · 1").arg(HartCommonTables::commonTableValue(QStringLiteral("3"), 1)));
        // Compared with the table and not with a fixed number, so the unit list may grow without
        // changing this test. It holds only for a new page, since device answers can add units.
        QCOMPARE(fixture.unitCombo()->count(), HartCommonTables::engineeringUnits(-1).size());
        QCOMPARE(fixture.loopModeCombo()->currentData().toInt(), 1);
        QCOMPARE(fixture.burstCombo()->count(), 7);
    }
};

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestBasicParametersPage)
#include "test_basic_parameters_page.moc"
