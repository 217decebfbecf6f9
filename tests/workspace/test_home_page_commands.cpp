// The command cards of the HART session page: the standard command card (the command list, one
// editor per request field laid out in pairs, the live frame preview for the current device
// profile, the send action through the guarded command path) and the manual card (hex data, the
// command number, built-in and made-up definitions, one operation at a time).

#include "hart_command.h"
#include "hart_common_tables.h"
#include "modal_dialog_answerer.h"
#include "session_page_fixture.h"

#include "cards.h"

#include <QFontInfo>
#include <QGridLayout>
#include <QtTest>

namespace {

// "row,column,rowSpan,columnSpan" of a widget in a grid.
QString gridPosition(QGridLayout* grid, QWidget* widget)
{
    // A widget that is not in the grid gives "absent" instead of ending the test here, so the
    // caller's QCOMPARE prints it next to the expected position.
    const int index = grid->indexOf(widget);
    if (index < 0)
        return QStringLiteral("absent");
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return QStringLiteral("%1,%2,%3,%4").arg(row).arg(column).arg(rowSpan).arg(columnSpan);
}

} // namespace

// The tests drive the page as a user would, through its editors and buttons, and read the result
// from three places: the frame preview, the page log and the requests recorded by the simulated
// device. The page's widgets are looked up by object name at each use, because selecting a command
// replaces the editors and one test deletes the page itself.
class TestHomePageCommands : public QObject
{
    Q_OBJECT

private:
    // Shared by all test functions. Qt Test calls init() and cleanup() around each function and
    // each data row, so a row must not count on state left by the one before.
    SessionPageFixture fixture;

    HomePage* page() const { return fixture.page; }

    QWidget* inputPanel() const { return page()->findChild<QWidget*>(QStringLiteral("standardCommandInputPanel")); }
    QLabel* inputHint() const { return page()->findChild<QLabel*>(QStringLiteral("standardCommandInputHint")); }
    // The text is not always a frame: for bad input or an unusable address it is the refusal
    // message, and after a manual send its first line names the manual command.
    QString preview() const { return fixture.framePreview()->toPlainText(); }

    template <typename T>
    T* input(const QString& key) const
    {
        // T also filters by class: input<QWidget> finds an editor of either kind, while
        // input<QLineEdit> gives null when the field is edited with a combo box.
        return page()->findChild<T*>(QStringLiteral("standardInput_%1").arg(key));
    }

    // Sends the manual card's command; the data editor and the number editor as given.
    void sendManual(const QString& number, const QString& data)
    {
        fixture.manualCommandEdit()->setText(number);
        fixture.manualPayloadEdit()->setPlainText(data);
        // click() runs the connected slots before it returns, so log lines written at once can be
        // compared right after this call. Nothing of the page is touched after the click, which
        // matters when the page is deleted while a confirmation is open.
        fixture.button(QStringLiteral("发送手动帧"))->click();
    }

private slots:
    void init() { fixture.init(); }
    void cleanup() { fixture.cleanup(); }

    void command0PreviewFollowsTheDeviceEditor_data()
    {
        QTest::addColumn<int>("pollingAddress");
        QTest::addColumn<int>("preambles");
        QTest::addColumn<QString>("frame");
        // After the preambles the last byte is the XOR of the others: 02 ^ 80 ^ 00 ^ 00 = 82.
        // Polling address 5 turns 80 into 85 and the check byte into 87. The preambles are not
        // part of it, so the row with three of them still ends in 82.
        QTest::newRow("default profile") << 0 << 5 << QStringLiteral("FF FF FF FF FF 02 80 00 00 82");
        QTest::newRow("polling address 5") << 5 << 5 << QStringLiteral("FF FF FF FF FF 02 85 00 00 87");
        QTest::newRow("3 preambles") << 0 << 3 << QStringLiteral("FF FF FF 02 80 00 00 82");
    }

    void command0PreviewFollowsTheDeviceEditor()
    {
        QFETCH(int, pollingAddress);
        QFETCH(int, preambles);
        QFETCH(QString, frame);
        // Command 0 is what a fresh page has selected; the test does not select it itself.
        QVERIFY(fixture.standardCommandCombo()->currentText().startsWith(QStringLiteral("CMD 0 · ")));
        QCOMPARE(fixture.standardCommandCombo()->count(), HartCommandRepository::builtInCommands().size());
        // findData turns the value into an index, so the test does not depend on the order of the
        // entries.
        fixture.pollingAddressCombo()->setCurrentIndex(fixture.pollingAddressCombo()->findData(pollingAddress));
        fixture.preambleCombo()->setCurrentIndex(fixture.preambleCombo()->findData(preambles));
        // No port is open: the preview only reflects the profile.
        QVERIFY(!page()->serialController()->isOpen());
        QCOMPARE(preview(), frame);

        auto* none = page()->findChild<QLabel*>(QStringLiteral("standardCommandNoInput"));
        QVERIFY(none);
        QCOMPARE(none->text(), QStringLiteral("此命令无需输入请求数据。"));
        QCOMPARE(inputPanel()->height(), 20);
        QCOMPARE(inputHint()->text(), QStringLiteral("发送时使用空请求载荷；下方仅显示自动生成的帧预览。"));
        QCOMPARE(inputHint()->toolTip(), inputHint()->text());
        // The description label is found by its text. The flag stays false when no label has this
        // prefix, so the check after the loop covers both the label's presence and its tool tip.
        bool described = false;
        for (QLabel* label : page()->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("CMD 0 · Universal · ")))
                described = label->toolTip() == label->text();
        }
        QVERIFY(described);
    }

    void editorsArePairedInTheGrid_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("panelHeight");
        QTest::addColumn<QStringList>("positions");

        // Each position reads "key=row,column,rowSpan,columnSpan". Labels take the even rows and
        // editors the odd ones, two fields to a pair of rows: field i (from 0) sits in row
        // 2*(i/2)+1, column i%2, and a last field without a partner spans both columns. The third
        // of three fields is therefore at 3,0 with span 1,2. The second pair of rows adds 61 to
        // the panel height, 57 + 61 = 118.
        QTest::newRow("one field spans both columns") << 34 << 57 << QStringList {QStringLiteral("damping_seconds=1,0,1,2")};
        QTest::newRow("two fields side by side")
            << 6 << 57 << QStringList {QStringLiteral("polling_address=1,0,1,1"), QStringLiteral("loop_current_mode=1,1,1,1")};
        QTest::newRow("three fields, the last spans both columns")
            << 35 << 118
            << QStringList {QStringLiteral("unit_code=1,0,1,1"), QStringLiteral("upper_range=1,1,1,1"),
                            QStringLiteral("lower_range=3,0,1,2")};
        QTest::newRow("four fields")
            << 82 << 118
            << QStringList {QStringLiteral("device_variable=1,0,1,1"), QStringLiteral("trim_point=1,1,1,1"),
                            QStringLiteral("unit_code=3,0,1,1"), QStringLiteral("trim_value=3,1,1,1")};
    }

    void editorsArePairedInTheGrid()
    {
        QFETCH(int, command);
        QFETCH(int, panelHeight);
        QFETCH(QStringList, positions);
        QVERIFY(fixture.selectStandardCommand(command));
        QCOMPARE(inputPanel()->height(), panelHeight);
        auto* grid = qobject_cast<QGridLayout*>(inputPanel()->layout());
        QVERIFY(grid);
        // One label and one editor per field and nothing else, such as 6 items for three fields; a
        // leftover from the command selected before would raise the count.
        QCOMPARE(grid->count(), 2 * positions.size());
        for (const QString& expected : positions) {
            // "unit_code=1,0,1,1" splits at the equals sign into the key "unit_code" and the
            // position "1,0,1,1".
            const QString key = expected.section(QLatin1Char('='), 0, 0);
            QWidget* editor = input<QWidget>(key);
            QVERIFY2(editor, qPrintable(key));
            QCOMPARE(gridPosition(grid, editor), expected.section(QLatin1Char('='), 1));
            QCOMPARE(editor->height(), 33);
            // With the Ignored policy the layout disregards the editor's size hint, so a combo box
            // with long texts cannot push its column wider than the other.
            QCOMPARE(editor->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
            // Its label sits in the row above, in the same columns.
            const QStringList at = expected.section(QLatin1Char('='), 1).split(QLatin1Char(','));
            // An editor at row 3, column 0 has its label at row 2, column 0.
            QLayoutItem* label = grid->itemAtPosition(at.at(0).toInt() - 1, at.at(1).toInt());
            QVERIFY(label && label->widget());
            QCOMPARE(qobject_cast<QLabel*>(label->widget())->text(), editor->accessibleName());
        }
        // findChild also finds hidden widgets, so the label shown for command 0 has to be gone
        // from the page, not just invisible.
        QVERIFY(!page()->findChild<QLabel*>(QStringLiteral("standardCommandNoInput")));
        // The command's own hint takes precedence; the general sentence is used only when that
        // hint is empty.
        QCOMPARE(inputHint()->text(), builtInCommand(command).requestHint.isEmpty()
                                          ? QStringLiteral("填写实际值后，程序会按 HART 规范自动编码请求载荷。")
                                          : builtInCommand(command).requestHint);

        // The card is as tall as its body needs: header 48, separator 1, margins 10 and 12.
        auto* card = page()->findChild<FluentQt::HeaderCardWidget*>(QStringLiteral("standardCommandCard"));
        QWidget* body = fixture.framePreview()->parentWidget();
        // The fixed parts add up to 71, so the card's minimum must follow the body's whenever the
        // editor panel changes its height.
        QCOMPARE(card->minimumHeight(), body->minimumHeight() + 48 + 1 + 10 + 12);
        // A lower bound only: 162 for a panel of 57 and 223 for one of 118.
        QVERIFY(body->minimumHeight() >= 33 + panelHeight + 48 + 4 * 6);

        // Selecting another command and coming back restores the default texts.
        if (auto* first = input<QLineEdit>(positions.first().section(QLatin1Char('='), 0, 0))) {
            first->setText(QStringLiteral("99"));
            QVERIFY(fixture.selectStandardCommand(0));
            // The old editor must be out of the page as soon as the selection changes; one still
            // parented there while waiting for deferred deletion would be found.
            QVERIFY(!input<QWidget>(positions.first().section(QLatin1Char('='), 0, 0)));
            QVERIFY(fixture.selectStandardCommand(command));
            QVERIFY(input<QLineEdit>(positions.first().section(QLatin1Char('='), 0, 0))->text() != QStringLiteral("99"));
        }
    }

    void choiceAndUnitEditors()
    {
        // A choice whose default text is an option value opens with that option.
        QVERIFY(fixture.selectStandardCommand(6));
        auto* mode = input<QComboBox>(QStringLiteral("loop_current_mode"));
        QVERIFY(mode);
        QCOMPARE(mode->currentData().toUInt(), 1u);
        QVERIFY(mode->currentText().startsWith(QStringLiteral("1 · ")));
        QCOMPARE(mode->maxVisibleItems(), 14);

        // A unit field without a listed default selects nothing, shows "选择单位" and gives an
        // empty value, which the encoder refuses.
        QVERIFY(fixture.selectStandardCommand(35));
        auto* unit = input<QComboBox>(QStringLiteral("unit_code"));
        QVERIFY(unit);
        // Index -1 is what makes the combo box show its placeholder text; the placeholder is not
        // an entry, so the count below equals the number of units.
        QCOMPARE(unit->currentIndex(), -1);
        QCOMPARE(unit->placeholderText(), QStringLiteral("选择单位"));
        const QList<HartEngineeringUnitInfo> units = HartCommonTables::engineeringUnits(-1);
        QCOMPARE(unit->count(), units.size());
        QCOMPARE(unit->itemText(0), QStringLiteral("%1 · %2").arg(units.first().code)
                                        .arg(HartCommonTables::engineeringUnitDisplay(units.first().code, -1)));
        // The profile still has a short address here, yet the input error is what shows: the
        // values are judged before the address form.
        QVERIFY2(preview().startsWith(QStringLiteral("输入有误：")), qPrintable(preview()));

        // Filled in, the frame needs a long address; with one it is the whole request.
        unit->setCurrentIndex(unit->findData(12));
        input<QLineEdit>(QStringLiteral("upper_range"))->setText(QStringLiteral("100"));
        input<QLineEdit>(QStringLiteral("lower_range"))->setText(QStringLiteral("0"));
        QCOMPARE(preview(), QStringLiteral("CMD 35 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。"));
        fixture.useLongAddress(QStringLiteral("80 01 23 45 67"));
        // The payload is written out by hand, so a wrong field order or float encoding in the card
        // shows up as a difference. The profile is read after the long address was set and so
        // carries it.
        QCOMPARE(preview(), bytesToHex(buildHartCommandFrame(page()->deviceProfile(), 35, hex("0C42C8000000000000"), nullptr)
                                           .bytes));
    }

    void aLetterInADecimalFieldAndItsCorrection()
    {
        fixture.useLongAddress(QStringLiteral("80 01 23 45 67"));
        QVERIFY(fixture.selectStandardCommand(34));
        // The default value is 1.0, sent as 3F 80 00 00. Before it stand the five address bytes,
        // the command 34 as 22 and the data length 04; 9B is the XOR of everything after the
        // preambles.
        QCOMPARE(preview(), QStringLiteral("FF FF FF FF FF 82 80 01 23 45 67 22 04 3F 80 00 00 9B"));
        auto* damping = input<QLineEdit>(QStringLiteral("damping_seconds"));
        QVERIFY(damping);
        damping->clear();
        // Typed as key events, so the editor must accept the letter and leave the complaint to the
        // preview. If it swallowed the "s", the Backspace below would remove the 5 and leave "2.".
        QTest::keyClicks(damping, QStringLiteral("2.5s"));
        QCOMPARE(preview(), QStringLiteral("输入有误：PV 阻尼必须是有效的十进制数值。"));
        QTest::keyClick(damping, Qt::Key_Backspace);
        // 2.5 is 40 20 00 00, and the check byte changes from 9B to 44 with it.
        QCOMPARE(preview(), QStringLiteral("FF FF FF FF FF 82 80 01 23 45 67 22 04 40 20 00 00 44"));
        // The editors are not rebuilt on a profile change, the preview follows it.
        fixture.preambleCombo()->setCurrentIndex(fixture.preambleCombo()->findData(3));
        // The typed text survives because only a command selection rebuilds the editors. The new
        // frame differs just in its preambles, and the check byte stays 44.
        QCOMPARE(damping->text(), QStringLiteral("2.5"));
        QCOMPARE(preview(), QStringLiteral("FF FF FF 82 80 01 23 45 67 22 04 40 20 00 00 44"));
    }

    void monospaceTextFallsBackToAMonospaceFont()
    {
        for (QWidget* editor : {static_cast<QWidget*>(fixture.framePreview()),
                                static_cast<QWidget*>(fixture.manualPayloadEdit())}) {
            // font() reports the family asked for, even where it is not installed. QFontInfo below
            // reports the font really used, which the style hint has to steer to a fixed-pitch
            // one.
            QCOMPARE(editor->font().family(), QStringLiteral("Consolas"));
            QCOMPARE(editor->font().styleHint(), QFont::Monospace);
            QVERIFY2(QFontInfo(editor->font()).fixedPitch(), qPrintable(QFontInfo(editor->font()).family()));
        }
    }

    void standardCardSendsThroughTheGuardedPath()
    {
        // The simulator's record holds no request after this call; the exact request lists below
        // depend on that.
        QVERIFY(fixture.identifiedDevice());
        HartDeviceSimulator* simulator = fixture.simulator.get();

        // Bad values: logged, nothing sent.
        QVERIFY(fixture.selectStandardCommand(35));
        int before = fixture.logCount();
        fixture.button(QStringLiteral("发送命令"))->click();
        QCOMPARE(fixture.logSince(before).size(), 1);
        // The preview shows the same message as the log, with a prefix in front.
        QVERIFY(preview().endsWith(fixture.logSince(before).first()));
        // An empty record proves nothing right after the click. The wait gives a frame sent by
        // mistake the time to arrive.
        QTest::qWait(100);
        QVERIFY(simulator->requests().isEmpty());

        // A write, confirmed, is proven by its read-back; the operation is named after the command.
        QVERIFY(fixture.selectStandardCommand(34));
        input<QLineEdit>(QStringLiteral("damping_seconds"))->setText(QStringLiteral("2.5"));
        ModalDialogAnswerer answerer;
        // Set up before the click, since the click is what opens the box.
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        // Taken again so that the line of the refused command 35 stays out of the checks below.
        before = fixture.logCount();
        fixture.button(QStringLiteral("发送命令"))->click();
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.answeredWindowTitles(), QStringList {QStringLiteral("确认 HART 写入")});
        QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("操作：%1").arg(builtInCommand(34).name)));
        // The list must match in full and in order: the write 34, then the read-back 15. The extra
        // parentheses keep the macro from splitting its argument at the comma inside the braces.
        QTRY_COMPARE(simulator->requestCommands(), (QList<int> {34, 15}));
        // The simulator has the request before the page has handled the answer. Waiting for the
        // second CMD 15 line lets the read-back finish, so the check for a failure line at the end
        // is not made too early.
        QTRY_VERIFY(fixture.logSince(before).filter(QStringLiteral("CMD 15")).size() >= 2);
        QCOMPARE(simulator->requests().first().data, hex("40200000"));
        QCOMPARE(simulator->config().dampingValue, 2.5f);
        QVERIFY(fixture.logSince(before).filter(QStringLiteral("操作失败")).isEmpty());
    }

    void manualHexData_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("data");
        // An empty error marks a row whose data must reach the device; otherwise it is the single
        // line expected in the log.
        QTest::addColumn<QString>("error");
        QTest::newRow("prefixes and separators") << 33 << QStringLiteral("0x01, 0x02;0A") << hex("01020A") << QString();
        // Blanks alone count as an empty payload and are sent, while a bare "0x" in the next row
        // is refused.
        QTest::newRow("only blanks") << 3 << QStringLiteral("  \n ") << QByteArray() << QString();
        QTest::newRow("a bare prefix") << 3 << QStringLiteral("0x") << QByteArray()
                                       << QStringLiteral("请输入要发送的十六进制数据。");
        QTest::newRow("odd digits") << 3 << QStringLiteral("ABC") << QByteArray()
                                    << QStringLiteral("十六进制字符数量必须为偶数。");
        QTest::newRow("letters beyond F") << 3 << QStringLiteral("GG") << QByteArray()
                                          << QStringLiteral("包含非十六进制字符。");
    }

    void manualHexData()
    {
        QFETCH(int, command);
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        QFETCH(QString, error);
        QVERIFY(fixture.identifiedDevice());
        HartDeviceSimulator* simulator = fixture.simulator.get();
        const int before = fixture.logCount();
        sendManual(QString::number(command), text);
        if (!error.isEmpty()) {
            // Compared without waiting: the refusal is logged during the click, and it is the only
            // line.
            QCOMPARE(fixture.logSince(before), QStringList {error});
            QTest::qWait(100);
            QVERIFY(simulator->requests().isEmpty());
            return;
        }
        QTRY_VERIFY2(fixture.logSince(before).contains(QStringLiteral("CMD %1 读取完成。").arg(command)),
                     qPrintable(fixture.logSince(before).join(QLatin1Char('|'))));
        QCOMPARE(simulator->requestCommands(), QList<int> {command});
        QCOMPARE(simulator->requests().first().data, data);
    }

    void manualReadOnlyBuiltInNeedsNoDialogNorLease_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("command");
        QTest::newRow("3") << QStringLiteral("3") << 3;
        // The empty text is not an error: it falls back to command 1.
        QTest::newRow("empty number edit sends command 1") << QString() << 1;
    }

    void manualReadOnlyBuiltInNeedsNoDialogNorLease()
    {
        QFETCH(QString, number);
        QFETCH(int, command);
        QVERIFY(fixture.identifiedDevice());
        HartDeviceSimulator* simulator = fixture.simulator.get();
        ModalDialogAnswerer answerer;
        // A dialog opened by mistake is rejected instead of holding up the test, and the count of
        // answered dialogs at the end reveals it.
        answerer.setDefaultAnswer(ModalDialogAnswerer::reject());
        const int before = fixture.logCount();
        sendManual(number, QString());
        // Queued without a lease: another client is refused for the traffic, not for a holder.
        QString error;
        // Must follow the send directly. Once the event loop runs, the transaction can finish and
        // the lease would no longer be refused for traffic. Zero means that no lease was given.
        QCOMPARE(page()->acquireCommunicationLease(QStringLiteral("探测"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话仍有在途或排队事务，不能建立独占操作租约"));
        // The number shown is the one really used, so with an empty number edit this line already
        // reads CMD 1.
        QCOMPARE(preview().section(QLatin1Char('\n'), 0, 0), QStringLiteral("手动 CMD %1").arg(command));
        QTRY_VERIFY(fixture.logSince(before).contains(QStringLiteral("CMD %1 读取完成。").arg(command)));
        QCOMPARE(simulator->requestCommands(), QList<int> {command});
        QCOMPARE(answerer.answeredCount(), 0);
    }

    void manualUnknownNumberIsAHighRiskOperation()
    {
        // Without a command-0 identity it is blocked, and nothing goes out.
        ModalDialogAnswerer answerer;
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("OK")));
        int before = fixture.logCount();
        sendManual(QStringLiteral("4"), QStringLiteral("01"));
        QVERIFY(answerer.waitUntilAnswered());
        QCOMPARE(answerer.answeredWindowTitles(), QStringList {QStringLiteral("操作已阻止")});
        QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("修改设备前必须先用 CMD 0 建立有效的在线设备身份。")));
        // The whole log since the send is compared, so a line about a sent command would fail here
        // too.
        QCOMPARE(fixture.logSince(before), QStringList {QStringLiteral("用户取消或未通过操作确认，未发送命令。")});

        // With one, it asks for the confirmation code, then goes out under the lease.
        QVERIFY(fixture.identifiedDevice());
        HartDeviceSimulator* simulator = fixture.simulator.get();
        answerer.answer(ModalDialogAnswerer::inspectThen(
            [this](QWidget*) {
                // The lease is taken only after the confirmation.
                QVERIFY(fixture.pollingAddressCombo()->isEnabled());
            },
            ModalDialogAnswerer::typeAndClick(QString(), QStringLiteral("cmd4-123456"), QStringLiteral("OK"))));
        before = fixture.logCount();
        sendManual(QStringLiteral("4"), QStringLiteral("01"));
        QVERIFY(answerer.waitUntilAnswered());
        // The answerer still holds the blocked notice from the first half, hence last() here and
        // for the texts.
        QCOMPARE(answerer.answeredWindowTitles().last(), QStringLiteral("高风险 HART 操作"));
        const QString asked = answerer.answeredTexts().last();
        QVERIFY(asked.contains(QStringLiteral("操作：手动 CMD 4")));
        QVERIFY(asked.contains(QStringLiteral("风险：未知或不可逆操作")));
        // The code was typed as "cmd4-123456" and the command still goes out below, so letter case
        // does not matter.
        QVERIFY(asked.contains(QStringLiteral("请输入确认码 CMD4-123456：")));
        QTRY_COMPARE(simulator->requestCommands(), QList<int> {4});
        QCOMPARE(simulator->requests().first().data, hex("01"));
        // The simulated device does not know command 4.
        QTRY_VERIFY(!fixture.logSince(before).filter(QStringLiteral("操作失败：CMD 4 返回")).isEmpty());
        // The lease has to be given back after a failed answer as well, or the device editor would
        // stay locked.
        QVERIFY(fixture.pollingAddressCombo()->isEnabled());
    }

    // The session page goes while the standard confirmation of a manual command is open (the
    // blocked notice without identity, the confirmation code with one): the box goes with the page,
    // once, and nothing of the page or its controller is touched again.
    void sessionPageClosedWhileTheConfirmationIsOpen_data()
    {
        QTest::addColumn<bool>("identified");
        QTest::newRow("blocked notice") << false;
        QTest::newRow("confirmation code") << true;
    }

    void sessionPageClosedWhileTheConfirmationIsOpen()
    {
        QFETCH(bool, identified);
        if (identified)
            QVERIFY(fixture.identifiedDevice());
        ModalDialogAnswerer answerer;
        // Becomes null by itself when the box is destroyed, so the test can observe that without
        // owning the box.
        QPointer<QWidget> openBox;
        answerer.answer([&](QWidget* dialog) {
            openBox = dialog;
            // Runs while the box is still open, so the code that opened it resumes with the page
            // already gone. From here on page() gives null, and no helper that goes through it may
            // be used in this test.
            delete fixture.page;
        });
        sendManual(QStringLiteral("4"), QStringLiteral("01"));
        QVERIFY(answerer.waitUntilAnswered());
        QVERIFY(!fixture.page);
        QVERIFY(!openBox);
        // Lets events still queued for the page or the box run, so that late access to a destroyed
        // object would surface within this test.
        QTest::qWait(100);
        QVERIFY(!QApplication::activeModalWidget());
        if (identified)
            QVERIFY(!fixture.simulator->requestCommands().contains(4));
    }

    void aSecondSendWhileOneIsPending()
    {
        QVERIFY(fixture.identifiedDevice());
        HartDeviceSimulator* simulator = fixture.simulator.get();
        const int before = fixture.logCount();
        sendManual(QStringLiteral("3"), QString());
        // No event loop runs between the two sends, so the first is certainly still waiting for
        // its answer.
        sendManual(QStringLiteral("3"), QString());
        // Both lines are written during the clicks. The refused send adds only its own refusal and
        // does not disturb the first.
        QCOMPARE(fixture.logSince(before), (QStringList {QStringLiteral("已发送 CMD 3，等待设备 ACK"),
                                                         QStringLiteral("已有 HART 操作正在等待完成。")}));
        QTRY_VERIFY(fixture.logSince(before).contains(QStringLiteral("CMD 3 读取完成。")));
        // A second completion could only come after the first, so it gets time to appear before
        // the lines are counted.
        QTest::qWait(150);
        QCOMPARE(fixture.logSince(before).count(QStringLiteral("CMD 3 读取完成。")), 1);
        QCOMPARE(simulator->requestCommands(), QList<int> {3});
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHomePageCommands)
#include "test_home_page_commands.moc"
