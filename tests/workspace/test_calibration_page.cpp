// The calibration page on a scripted session page: the request data and labels of fixed current,
// loop trims, PV zero and PV trim points, the refused inputs, the PV trim chain 50 → 81 → 82 with
// its answers, and the page's bookkeeping of profile changes and foreign operations.

#include "calibration_page.h"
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

// A CMD 81 answer: variable code, supported points, unit code, four limits, and bytes 19-22.
QByteArray trimRules(quint8 code, quint8 supported, quint8 unit)
{
    // The parts add up to 23 bytes: three code bytes, four big-endian singles (4, 8, 16 and 20)
    // and four zero bytes. That length matters, because the short-answer test cuts this result to
    // 22 bytes to get an answer the page must reject.
    return QByteArray(1, char(code)) + char(supported) + char(unit) + hexBytes("40800000" "41000000" "41800000" "41A00000")
        + hexBytes("00000000");
}

// Finds the page's widgets by their visible captions, so a changed button or row text breaks the
// lookups here and not only the text comparisons. The inherited constructors let a test pass false
// to get the standalone layout.
struct PageFixture : SettingsSectionFixture<CalibrationPage>
{
    using SettingsSectionFixture::SettingsSectionFixture;

    QLineEdit* edit(const QString& caption) const { return editInRow(page.get(), caption); }
    QAbstractButton* lowTrim() const { return button(page.get(), QStringLiteral("校正低点")); }
    QAbstractButton* highTrim() const { return button(page.get(), QStringLiteral("校正高点")); }
    QLabel* rulesLabel() const
    {
        // The label is found by position: two parents up from the low-point button, then the first
        // QLabel that is a direct child. Moving the button to another nesting depth, or putting a
        // label ahead of this one, makes the tests read the wrong text.
        return lowTrim()->parentWidget()->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).at(0);
    }

    // "读取 PV 校正规则", answered by CMD 50 with `code` and, when the page asks, CMD 81 with `rules`.
    void readRules(quint8 code, const QByteArray& rules)
    {
        // A failing QVERIFY returns from this helper only, not from the test that called it. The
        // caller then carries on without rules, so later failures may be a result of this one.
        QVERIFY(click(page.get(), QStringLiteral("读取 PV 校正规则")));
        // The three FA bytes bring the answer to four data bytes. With only three, the page
        // reports insufficient data and does not go on to CMD 81.
        answer(50, okAnswer(QByteArray(1, char(code)) + hexBytes("FAFAFA")));
        // Empty rules mean that CMD 81 is left unanswered. Tests use this to time the request out,
        // or to check that it was not sent at all.
        if (!rules.isEmpty())
            answer(81, okAnswer(rules));
    }
};

} // namespace

// Each test builds its own page, so no rules, pending command or status carries over between tests
// or data rows. The usual path is to click an action, compare what the scripted session recorded,
// feed an answer for that command, then compare status text and level. Qt Test pairs a slot with
// the slot of the same name plus _data and runs it once per row.
class TestCalibrationPage : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        // An empty editor caption means the action takes no typed value. The preset is a combo box
        // index and matters only to the fixed output action.
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("label");

        // Leaving fixed current mode is the same CMD 40 with a current of 0, so the payload is
        // four zero bytes.
        QTest::newRow("leave fixed current") << "" << "" << 0 << "退出固定电流模式" << 40 << hexBytes("00000000")
                                             << "退出固定电流模式";
        // Index 2 selects 12 mA. As a big-endian single that is 41400000: exponent 2^3 times
        // mantissa 1.5.
        QTest::newRow("third preset") << "" << "" << 2 << "设置固定输出" << 40 << hexBytes("41400000")
                                      << "固定输出 12.000 mA";
        // 30 is the upper end of the accepted range and must still be sent; the refused inputs
        // start at 30.001.
        QTest::newRow("custom 30") << "自定义电流" << "30" << 0 << "设置自定义输出" << 40 << hexBytes("41F00000")
                                   << "固定输出 30.000 mA";
        // A typed 0, here with spaces around it, must give the label for leaving the mode and not
        // "固定输出 0.000 mA", since the device gets the same request as from the exit button.
        QTest::newRow("custom 0 leaves") << "自定义电流" << " 0 " << 0 << "设置自定义输出" << 40 << hexBytes("00000000")
                                         << "退出固定电流模式";
        QTest::newRow("fix 4 mA first") << "" << "" << 0 << "先输出 4 mA" << 40 << hexBytes("40800000")
                                        << "固定输出 4.000 mA";
        QTest::newRow("fix 20 mA first") << "" << "" << 0 << "先输出 20 mA" << 40 << hexBytes("41A00000")
                                         << "固定输出 20.000 mA";
        // The measured value goes out as a single, so 4.0012 becomes 408009D5. The label shows
        // four decimals, against three for a fixed output, so the last digit of the reading stays
        // visible.
        QTest::newRow("zero trim") << "外部实测低端" << " 4.0012 " << 0 << "校正 4 mA" << 45 << hexBytes("408009D5")
                                   << "校正回路电流零点 · 实测 4.0012 mA";
        QTest::newRow("gain trim") << "外部实测高端" << "19.98" << 0 << "校正 20 mA" << 46 << hexBytes("419FD70A")
                                   << "校正回路电流增益 · 实测 19.9800 mA";
        // CMD 43 carries no data, so the expected send call has nothing between its first two
        // commas.
        QTest::newRow("PV zero") << "" << "" << 0 << "设置当前过程为 PV 零点" << 43 << QByteArray() << "设置主变量零点";
    }

    void requests()
    {
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(int, preset);
        QFETCH(QString, action);
        QFETCH(int, command);
        QFETCH(QByteArray, payload);
        QFETCH(QString, label);

        PageFixture fixture;
        if (!editor.isEmpty())
            fixture.edit(editor)->setText(text);
        // Set for each row, even where the action ignores it; index 0 then has no effect on the
        // result. The combo box is identified by its 4.000 mA item.
        comboWithItem(fixture.page.get(), QStringLiteral("4.000 mA"))->setCurrentIndex(preset);
        QVERIFY(click(fixture.page.get(), action));
        // Comparing the whole list also proves that one click sends exactly one request.
        QCOMPARE(fixture.home.payloads, QList<QByteArray> {payload});
        // The order is part of the check: a command that acts on the device acquires under its
        // label before it sends. The send call ends in 7 here, while the read commands in the trim
        // chain end in 0 and have no acquire before them.
        QCOMPARE(fixture.home.calls.first(), QStringLiteral("acquire(%1)").arg(label));
        QCOMPARE(fixture.home.calls.at(1), QStringLiteral("send(%1,%2,%3,-1,7)")
                                               .arg(QString::number(command), QString::fromLatin1(payload.toHex()), label));
        QCOMPARE(fixture.status(), QStringLiteral("已发送 CMD %1，等待仪表响应").arg(command));
    }

    void refusedInputs_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");

        // The range text is for numbers that parse but lie outside 0 to 30. Text that gives no
        // finite number gets one of the other two messages, which differ between the custom
        // current and the measured readings.
        const QString range = QStringLiteral("固定输出电流应在 0–30 mA 范围内");
        const QString custom = QStringLiteral("自定义电流不是有效数值");
        const QString measured = QStringLiteral("外部实测电流不是有效数值");
        QTest::newRow("30.001") << "自定义电流" << "30.001" << "设置自定义输出" << range;
        QTest::newRow("-0.5") << "自定义电流" << "-0.5" << "设置自定义输出" << range;
        QTest::newRow("custom abc") << "自定义电流" << "abc" << "设置自定义输出" << custom;
        // Converters commonly accept nan and inf as numbers, so a successful conversion is not
        // enough. They must end in the invalid number message, not the range message.
        QTest::newRow("custom nan") << "自定义电流" << "nan" << "设置自定义输出" << custom;
        QTest::newRow("custom inf") << "自定义电流" << "inf" << "设置自定义输出" << custom;
        QTest::newRow("empty low reading") << "外部实测低端" << "" << "校正 4 mA" << measured;
        QTest::newRow("low reading nan") << "外部实测低端" << "nan" << "校正 4 mA" << measured;
        // 1e39 is a valid double but above the largest single, about 3.4e38. It would turn into
        // infinity in the four-byte payload, so it has to be refused before encoding.
        QTest::newRow("high reading beyond single") << "外部实测高端" << "1e39" << "校正 20 mA" << measured;
        QTest::newRow("high reading -inf") << "外部实测高端" << "-inf" << "校正 20 mA" << measured;
    }

    void refusedInputs()
    {
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QString, action);
        QFETCH(QString, status);

        PageFixture fixture;
        fixture.edit(editor)->setText(text);
        QVERIFY(click(fixture.page.get(), action));
        QCOMPARE(fixture.status(), status);
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);
        // An empty call list shows that the refusal comes before the acquire, so a bad input
        // leaves nothing to release.
        QVERIFY(fixture.home.calls.isEmpty());
    }

    void loopCurrentAnswers_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("status");
        QTest::addColumn<FluentQt::InfoLevel>("level");

        QTest::newRow("fixed current") << "先输出 4 mA" << 40 << okAnswer(hexBytes("40800000")) << "CMD 40 成功 · 仪表返回 4.0000 mA"
                                       << FluentQt::InfoLevel::Success;
        // 41A0020C decodes to about 20.001, which the status shows as 20.0010. The returned value
        // is displayed, not the 20.000 that stands in the input field.
        QTest::newRow("gain trim") << "校正 20 mA" << 46 << okAnswer(hexBytes("41A0020C")) << "CMD 46 成功 · 仪表返回 20.0010 mA"
                                   << FluentQt::InfoLevel::Success;
        // An answer without a current is still a success. The page then has to use the plain text
        // and not show a made-up or zero current.
        QTest::newRow("no current reported") << "校正 4 mA" << 45 << okAnswer(QByteArray()) << "CMD 45 执行成功"
                                             << FluentQt::InfoLevel::Success;
        QTest::newRow("PV zero") << "设置当前过程为 PV 零点" << 43 << okAnswer(QByteArray()) << "CMD 43 执行成功"
                                 << FluentQt::InfoLevel::Success;
    }

    void loopCurrentAnswers()
    {
        QFETCH(QString, action);
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QString, status);
        QFETCH(FluentQt::InfoLevel, level);

        PageFixture fixture;
        QVERIFY(click(fixture.page.get(), action));
        fixture.answer(command, data);
        // The page's own result is looked up among the earlier statuses, because by now it is no
        // longer the latest one.
        QCOMPARE(fixture.levelOf(status), int(level));
        // The controller's completion text follows.
        QCOMPARE(fixture.status(), QStringLiteral("CMD %1 已执行；该高风险操作不存在可证明其效果的通用回读。").arg(command));
        // The history line holds the bytes exactly as they were passed in as the answer, not just
        // the decoded current.
        QCOMPARE(fixture.historyLines().last(), QStringLiteral("RX CMD %1 · %2").arg(QString::number(command), bytesToHex(data)));
    }

    void trimChain_data()
    {
        QTest::addColumn<int>("supported");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<bool>("upper");

        // Code 1 allows the low point, 2 the high point and 3 both. Codes 0 and 4 must leave both
        // buttons disabled, so an unlisted code does not unlock a trim.
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("lower only") << 1 << true << false;
        QTest::newRow("upper only") << 2 << false << true;
        QTest::newRow("both") << 3 << true << true;
        QTest::newRow("unknown code") << 4 << false << false;
    }

    void trimChain()
    {
        QFETCH(int, supported);
        QFETCH(bool, lower);
        QFETCH(bool, upper);

        PageFixture fixture;
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 PV 校正规则")));
        // Read-only: no lease, no confirmation.
        QCOMPARE(fixture.home.calls, QStringList {QStringLiteral("send(50,,读取 PV 实际设备变量码,-1,0)")});
        // F3 is 243, the highest code these tests see accepted; 244 is refused in unusablePvCode.
        // The answer alone triggers CMD 81 with that code as its one data byte, without a second
        // click.
        fixture.answer(50, okAnswer(hexBytes("F3FAFAFA")));
        QCOMPARE(fixture.home.calls.last(), QStringLiteral("send(81,f3,读取 PV 设备变量 243 校正规则,-1,0)"));
        QCOMPARE(fixture.status(), QStringLiteral("已发送 CMD 81，等待仪表响应"));
        // CMD 50 is only the first half of the read. Its success texts must stay out, or the user
        // would see a finished read while the rules are still unknown.
        QVERIFY(!fixture.statusTexts().contains(QStringLiteral("CMD 50 执行成功")));
        QVERIFY(!fixture.statusTexts().contains(QStringLiteral("CMD 50 读取完成。")));

        fixture.answer(81, okAnswer(trimRules(0xF3, quint8(supported), 39)));
        // The four limits show up as two pairs in the order of the answer: 4 and 8 for the low
        // point, 16 and 20 for the high point.
        QCOMPARE(fixture.rulesLabel()->text(),
                 QStringLiteral("仪表返回：支持码 %1 · 单位码 39 · 低点 4…8 · 高点 16…20").arg(supported));
        QCOMPARE(fixture.lowTrim()->isEnabled(), lower);
        QCOMPARE(fixture.highTrim()->isEnabled(), upper);
        QVERIFY(fixture.statusTexts().contains(QStringLiteral("PV 校正规则读取成功")));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 81 读取完成。"));
    }

    // The whole frames to the device at long address A6 06 12 34 56, as the session page builds them.
    void wholeFrames_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("frame");

        // After five FF preamble bytes come the delimiter 82, the five address bytes, command 28
        // (40 decimal), byte count 04 and the value 12.0. The last byte is the XOR of everything
        // from the delimiter on: 82 through 56 gives 52, and the remaining bytes turn that into
        // 7F.
        QTest::newRow("fixed current 12 mA") << "设置固定输出"
                                            << "固定输出 12.000 mA · CMD 40\n"
                                               "FF FF FF FF FF 82 A6 06 12 34 56 28 04 41 40 00 00 7F";
        // Command 52 is 82 decimal and has 07 data bytes: variable 00, point 01 for low, unit 27
        // (39 decimal) and 4.0 as a single.
        QTest::newRow("lower trim point 4") << "校正低点"
                                           << "PV 低点校正 · 4 · CMD 82\n"
                                              "FF FF FF FF FF 82 A6 06 12 34 56 52 07 00 01 27 40 80 00 00 E1";
    }

    void wholeFrames()
    {
        QFETCH(QString, action);
        QFETCH(QString, frame);

        PageFixture fixture;
        // Comes before the first request, because the rule read below already sends through the
        // session page.
        fixture.buildLongAddressFrames();
        if (action == QStringLiteral("校正低点")) {
            fixture.readRules(0, trimRules(0, 3, 39));
            fixture.edit(QStringLiteral("当前施加低点值"))->setText(QStringLiteral("4"));
        } else {
            comboWithItem(fixture.page.get(), QStringLiteral("4.000 mA"))->setCurrentIndex(2);
        }
        // Reading the rules may already have added frames, so the count is taken just before the
        // click and only the growth by one is checked.
        const int before = int(fixture.frames->size());
        QVERIFY(click(fixture.page.get(), action));
        QCOMPARE(int(fixture.frames->size()), before + 1);
        QCOMPARE(fixture.frames->last().at(0).toString(), frame);
    }

    void trimPoints()
    {
        PageFixture fixture;
        fixture.readRules(0, trimRules(0, 3, 39));
        fixture.edit(QStringLiteral("当前施加低点值"))->setText(QStringLiteral("4"));
        QVERIFY(click(fixture.page.get(), QStringLiteral("校正低点")));
        // The variable code 00 and unit code 27 (39) come from the rules that were read, 01 stands
        // for the low point, and only the last four bytes come from the typed 4.
        QCOMPARE(fixture.home.payloads.last(), hexBytes("00012740800000"));
        QCOMPARE(fixture.home.calls.last(), QStringLiteral("send(82,00012740800000,PV 低点校正 · 4,-1,7)"));
        // This answer has to arrive before the next click, since the page refuses a new command
        // while one is pending.
        fixture.answer(82, okAnswer(hexBytes("00012740800000")));
        QVERIFY(fixture.statusTexts().contains(QStringLiteral("CMD 82 执行成功")));

        fixture.edit(QStringLiteral("当前施加高点值"))->setText(QStringLiteral("20.5"));
        QVERIFY(click(fixture.page.get(), QStringLiteral("校正高点")));
        // The high point differs in its point code 02. The value 20.5 lies above the limit of 20
        // in the rules and is still sent: the limits are shown to the user but do not restrict the
        // input.
        QCOMPARE(fixture.home.payloads.last(), hexBytes("00022741A40000"));
        QVERIFY(fixture.home.calls.last().contains(QStringLiteral("PV 高点校正 · 20.5")));
        // A warning code for 82 is reported as such.
        fixture.answer(82, hexBytes("0E00") + hexBytes("00022741A40000"));
        QVERIFY(fixture.statusTexts().contains(QStringLiteral("CMD 82 警告：非成功响应 0X0E，已采用仪表返回值")));

        fixture.edit(QStringLiteral("当前施加高点值"))->setText(QStringLiteral("nan"));
        QVERIFY(click(fixture.page.get(), QStringLiteral("校正高点")));
        QCOMPARE(fixture.status(), QStringLiteral("高点值不是有效数值"));
    }

    void trimNeedsTheRules()
    {
        PageFixture fixture;
        // The buttons are disabled until then; a click that gets through anyway is refused.
        QVERIFY(!fixture.lowTrim()->isEnabled());
        // Calling click() on a disabled button does nothing, so the signal is raised directly to
        // reach the handler's own check.
        QMetaObject::invokeMethod(fixture.lowTrim(), "clicked", Q_ARG(bool, false));
        QCOMPARE(fixture.status(), QStringLiteral("请先读取 PV 校正规则"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Warning);

        // CMD 50 answered, CMD 81 failed: the code is known, the rules are not.
        fixture.readRules(5, QByteArray());
        // The timeout carries the id of the last transaction, which is the CMD 81 request that
        // readRules left open.
        emit fixture.home.hartTransactionTimedOut(fixture.home.lastTransaction(), 81);
        QCOMPARE(fixture.status(), QStringLiteral("等待 CMD 81 响应超时。"));
        QMetaObject::invokeMethod(fixture.highTrim(), "clicked", Q_ARG(bool, false));
        QCOMPARE(fixture.status(), QStringLiteral("请先读取 PV 校正规则"));
        // Just the CMD 50 and CMD 81 reads were sent; neither forced click produced a CMD 82.
        QCOMPARE(fixture.home.payloads.size(), 2);
    }

    void unusablePvCode()
    {
        PageFixture fixture;
        // 244 is one above the 243 that trimChain accepts, so the two tests together fix the upper
        // bound of usable codes.
        fixture.readRules(244, QByteArray());
        QCOMPARE(fixture.home.payloads.size(), 1);
        // The reason stays up; the read's completion does not cover it with a success text.
        QCOMPARE(fixture.status(), QStringLiteral("CMD 50 返回的 PV 设备变量码 244 不可用于 CMD 81/82"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);
        QVERIFY(!fixture.statusTexts().contains(QStringLiteral("CMD 50 读取完成。")));
        QMetaObject::invokeMethod(fixture.lowTrim(), "clicked", Q_ARG(bool, false));
        QCOMPARE(fixture.status(), QStringLiteral("请先读取 PV 校正规则"));
    }

    void shortRuleAnswersLearnNothing_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<int>("command");

        // Both rows are exactly one byte short: three bytes where CMD 50 needs four, and 22 where
        // CMD 81 needs 23. They fail if a length check is off by one.
        QTest::newRow("CMD 50 with 3 bytes") << hexBytes("00FAFA") << QByteArray() << 50;
        QTest::newRow("CMD 81 with 22 bytes") << hexBytes("00FAFAFA") << trimRules(0, 3, 39).left(22) << 81;
    }

    void shortRuleAnswersLearnNothing()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, rules);
        QFETCH(int, command);

        PageFixture fixture;
        // Taken before the read, so the later comparison shows that a short answer leaves the
        // label as it was.
        const QString hint = fixture.rulesLabel()->text();
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 PV 校正规则")));
        fixture.answer(50, okAnswer(variable));
        if (!rules.isEmpty())
            fixture.answer(81, okAnswer(rules));
        // A short CMD 50 answer ends the chain after one request. In the other row CMD 50 is fine,
        // so CMD 81 has gone out as well.
        QCOMPARE(fixture.home.payloads.size(), command == 50 ? 1 : 2);
        QCOMPARE(fixture.status(), QStringLiteral("CMD %1 响应数据不足，未更新任何字段").arg(command));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Warning);
        QVERIFY(!fixture.statusTexts().contains(QStringLiteral("CMD %1 执行成功").arg(command)));
        QCOMPARE(fixture.rulesLabel()->text(), hint);
        QVERIFY(!fixture.lowTrim()->isEnabled());
        QVERIFY(!fixture.highTrim()->isEnabled());
        QMetaObject::invokeMethod(fixture.lowTrim(), "clicked", Q_ARG(bool, false));
        QCOMPARE(fixture.status(), QStringLiteral("请先读取 PV 校正规则"));
    }

    void profileChangeForgetsTheRules()
    {
        PageFixture fixture;
        fixture.readRules(0, trimRules(0, 3, 39));
        QVERIFY(fixture.lowTrim()->isEnabled());
        const QString rules = fixture.rulesLabel()->text();
        // The new polling address changes the profile, so rules read from the previous device must
        // no longer allow a trim.
        fixture.home.applyPollingAddressFromPage(3);
        QVERIFY(!fixture.lowTrim()->isEnabled());
        QVERIFY(!fixture.highTrim()->isEnabled());
        // The label keeps its old text on purpose of this check: visible rules do not mean usable
        // rules, and the forced click below is still refused.
        QCOMPARE(fixture.rulesLabel()->text(), rules);
        QMetaObject::invokeMethod(fixture.lowTrim(), "clicked", Q_ARG(bool, false));
        QCOMPARE(fixture.status(), QStringLiteral("请先读取 PV 校正规则"));
    }

    void busyAndForeignOperations()
    {
        PageFixture fixture;
        // Left unanswered, so CMD 40 is pending for the next steps. Both a read and another trim
        // are refused in that state, and the message names the pending command, not the one just
        // clicked.
        QVERIFY(click(fixture.page.get(), QStringLiteral("先输出 4 mA")));
        QVERIFY(click(fixture.page.get(), QStringLiteral("读取 PV 校正规则")));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 40 正在等待响应，请稍后再试"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Warning);
        QVERIFY(click(fixture.page.get(), QStringLiteral("校正 4 mA")));
        QCOMPARE(fixture.home.payloads.size(), 1);
        // Another operation's failure is ignored while this one runs.
        emit fixture.controller()->operationFailed(99, 3, QStringLiteral("别的操作"));
        QCOMPARE(fixture.status(), QStringLiteral("CMD 40 正在等待响应，请稍后再试"));
        // Completes CMD 40 and makes the page idle, which is what lets the same foreign failure
        // through the second time.
        fixture.answer(40, okAnswer(hexBytes("40800000")));
        // Idle: a failure of an operation that is not the page's is shown.
        emit fixture.controller()->operationFailed(99, 3, QStringLiteral("别的操作"));
        QCOMPARE(fixture.status(), QStringLiteral("别的操作"));
        QCOMPARE(fixture.level(), FluentQt::InfoLevel::Error);
    }

    void layouts()
    {
        // The default fixture gives the embedded layout, which has no title and no history view.
        // Its status badge still exists but is hidden, so its text can be read here.
        PageFixture embedded;
        QVERIFY(embedded.page->findChildren<QPlainTextEdit*>().isEmpty());
        QVERIFY(!labelStartingWith(embedded.page.get(), QStringLiteral("仪表输入输出校正")));
        auto* hidden = embedded.page->findChild<FluentQt::InfoBadge*>();
        QVERIFY(hidden && hidden->isHidden());
        QCOMPARE(hidden->text(), QStringLiteral("未连接 · 请先返回通用设备页连接"));
        QCOMPARE(embedded.edit(QStringLiteral("自定义电流"))->text(), QStringLiteral("10.000"));
        QCOMPARE(embedded.edit(QStringLiteral("外部实测低端"))->text(), QStringLiteral("4.000"));
        QCOMPARE(embedded.edit(QStringLiteral("外部实测高端"))->text(), QStringLiteral("20.000"));

        PageFixture standalone(false);
        QVERIFY(labelStartingWith(standalone.page.get(), QStringLiteral("仪表输入输出校正")));
        // Found by its initial text, so this must run before an action changes the status. The
        // pointer is kept and read again after the click.
        auto* status = qobject_cast<FluentQt::InfoBadge*>(labelStartingWith(standalone.page.get(), QStringLiteral("就绪")));
        QVERIFY(status);
        QPlainTextEdit* history = nullptr;
        // The search goes by placeholder text, so it does not depend on how many text views the
        // layout has or on their order.
        for (QPlainTextEdit* view : standalone.page->findChildren<QPlainTextEdit*>()) {
            if (view->placeholderText() == QStringLiteral("校正通信记录"))
                history = view;
        }
        QVERIFY(history);
        QVERIFY(click(standalone.page.get(), QStringLiteral("设置当前过程为 PV 零点")));
        QCOMPARE(status->text(), QStringLiteral("已发送 CMD 43，等待仪表响应"));
        QVERIFY(history->toPlainText().endsWith(QStringLiteral("TX CMD 43 · 设置主变量零点")));
    }

    void withoutSessionPage()
    {
        // With null pointers the page has no operation controller, yet it must still be built and
        // its buttons must stay clickable.
        CalibrationPage page(nullptr, nullptr, true);
        QSignalSpy statuses(&page, &CalibrationPage::communicationStatusChanged);
        QVERIFY(!page.findChild<HartOperationController*>());
        QVERIFY(click(&page, QStringLiteral("设置固定输出")));
        QVERIFY(click(&page, QStringLiteral("读取 PV 校正规则")));
        // Valid requests are dropped silently here: neither the fixed output nor the rule read
        // reports a status.
        QVERIFY(statuses.isEmpty());
        // An empty reading is still reported, which shows that the input is checked before the
        // page looks for a controller.
        editInRow(&page, QStringLiteral("外部实测低端"))->clear();
        QVERIFY(click(&page, QStringLiteral("校正 4 mA")));
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(statuses.first().at(0).toString(), QStringLiteral("外部实测电流不是有效数值"));
    }

};

// Supplies main() with an application object, which the widgets need, and runs the private slots.
// The moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCalibrationPage)
#include "test_calibration_page.moc"
