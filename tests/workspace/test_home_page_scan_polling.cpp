// Address scan and polling on the HART session page: a range scan over devices on every polling
// address and one that meets a silent address, a range scan restarted while it runs; the poll
// interval and its limits, the read-only rule for polled commands, the standard card's selection
// as the polled command, a device slower than the interval, and polling stopped by the button, a
// lease and a disconnect.

#include "hart_sim_frame_codec.h"
#include "session_page_fixture.h"

#include <QtTest>

// Presses the page's scan and poll buttons and judges the result from two sides: the requests that
// reached the simulator and the lines the page logged. Polling tests begin with readyToPoll();
// counts of log lines are taken just before the action, so that logSince() returns only what the
// action caused.
class TestHomePageScanPolling : public QObject
{
    Q_OBJECT

private:
    SessionPageFixture fixture;

    HomePage* page() const { return fixture.page; }
    HartDeviceSimulator* simulator() const { return fixture.simulator.get(); }

    // A device on every polling address from 1 to `last` besides the simulator's own at 0.
    void addDevicesUpTo(int last)
    {
        // With `last` below 1 nothing is added and only the simulator's own device answers.
        for (int address = 1; address <= last; ++address) {
            HartSimDeviceConfig device;
            device.pollingAddress = address;
            // Gives each device its own id, for example 0x01003F for address 63, so that a test
            // can tell which one answered.
            device.deviceId = quint32(0x010000 + address);
            simulator()->addDevice(device);
        }
    }

    // The polling addresses of the short-frame command-0 requests received, in order.
    QList<int> scannedAddresses() const
    {
        QList<int> addresses;
        for (const HartSimFrame& request : simulator()->requests()) {
            // Long-frame command-0 requests are skipped. The mask 0x3F removes the two flag bits
            // above the polling address: 0x83 becomes 3.
            if (request.command == 0 && !request.longAddress() && request.address.size() == 1)
                addresses << (quint8(request.address.at(0)) & 0x3F);
        }
        return addresses;
    }

    // Both ends are included: range(0, 3) is 0, 1, 2, 3.
    static QList<int> range(int first, int last)
    {
        QList<int> values;
        for (int value = first; value <= last; ++value)
            values << value;
        return values;
    }

    // Connected to an identified device, with the poll interval and the polled command set.
    bool readyToPoll(const QString& interval, int pollItemData)
    {
        if (!fixture.identifiedDevice())
            return false;
        fixture.pollIntervalEdit()->setText(interval);
        QComboBox* commands = fixture.pollCommandCombo();
        // The entry is found by its data and not by its position. The data is the command number,
        // and -1 stands for the command selected on the standard card.
        commands->setCurrentIndex(commands->findData(pollItemData));
        return true;
    }

private slots:
    void init() { fixture.init(); }
    void cleanup() { fixture.cleanup(); }

    void rangeScanOverADeviceOnEveryAddressRestartsWhenPressedAgain()
    {
        QVERIFY(fixture.startSimulator());
        addDevicesUpTo(63);
        QVERIFY(fixture.connectAndIdentify());
        // Removes the automatic probe of address 0, which would otherwise stand in front of the
        // scan's own requests.
        simulator()->clearRequests();
        QStringList failures;
        connect(page(), &HomePage::hartTransactionFailed, this,
                [&](quint64, int command, const QString& message) { failures << QStringLiteral("%1:%2").arg(command).arg(message); });
        // The range button again while the step for address 3 is on the line.
        bool pressed = false;
        connect(simulator(), &HartDeviceSimulator::requestReceived, this, [&](int, const QByteArray& frame) {
            // Byte 6 is the address, after five preambles and the delimiter, and 0x83 is address
            // 3. The new scan comes past address 3 again, so without the flag it would be
            // restarted there over and over.
            if (!pressed && frame.size() > 6 && quint8(frame.at(6)) == (0x80 | 3)) {
                pressed = true;
                fixture.button(QStringLiteral("扫描地址 0-63"))->click();
            }
        });
        const int before = fixture.logCount();
        fixture.button(QStringLiteral("扫描地址 0-63"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.logSince(before).contains(QStringLiteral("扫描结束。")), 20000);

        // The request for address 3 is cut off by the restart and fails with the reason of the new
        // scan. It is the only failure, since all 64 addresses have a device.
        QCOMPARE(failures, QStringList {QStringLiteral("0:开始新的地址范围扫描")});
        // Four requests of the first scan and 64 of the second, 68 in all: the restart begins at 0
        // again and does not go on from 3.
        QCOMPARE(scannedAddresses(), range(0, 3) + range(0, 63));
        // The short frame is required for the whole scan: although the page had already identified
        // a device, no request may use its long address.
        for (const HartSimFrame& request : simulator()->requests())
            QCOMPARE(request.raw.left(7), hex("FFFFFFFFFF02") + char(request.address.at(0)));
        const QStringList lines = fixture.logSince(before);
        // Both scans log their start, but the one that was cut off logs no end.
        QCOMPARE(lines.count(QStringLiteral("开始扫描地址 0-63。")), 2);
        QCOMPARE(lines.count(QStringLiteral("扫描结束。")), 1);
        QCOMPARE(lines.last(), QStringLiteral("扫描结束。"));
        // The last probed device answered: the editor is at 63 with its identity.
        QCOMPARE(fixture.pollingAddressCombo()->currentData().toInt(), 63);
        QCOMPARE(page()->deviceProfile().pollingAddress, 63);
        QVERIFY(page()->onlineDeviceIdentity().valid);
        // The id ties the identity to the device at 63 and rules out one left over from an earlier
        // step.
        QCOMPARE(page()->onlineDeviceIdentity().deviceId, quint32(0x010000 + 63));
    }

    void rangeScanGoesOnPastASilentAddress()
    {
        QVERIFY(fixture.startSimulator());
        // Leaves address 63 without a device, so the silent step is the last of the scan.
        addDevicesUpTo(62);
        QVERIFY(fixture.connectAndIdentify());
        simulator()->clearRequests();
        // Counts settings and clearings alike, which gives 127 for the whole scan.
        int identityChanges = 0;
        connect(page(), &HomePage::onlineDeviceIdentityChanged, this, [&]() { ++identityChanges; });
        const int before = fixture.logCount();
        fixture.button(QStringLiteral("扫描地址 0-63"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.logSince(before).contains(QStringLiteral("扫描结束。")), 20000);

        QCOMPARE(scannedAddresses(), range(0, 63));
        const QStringList lines = fixture.logSince(before);
        // The time-out of address 63 comes directly before the closing line: silence ends only the
        // step, and the scan still finishes as usual.
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList {QStringLiteral("CMD 0 事务响应超时。"), QStringLiteral("扫描结束。")}));
        // Each of the 64 steps cleared the identity that the 63 answers set.
        QCOMPARE(identityChanges, 64 + 63);
        // The last step cleared the identity and no answer set a new one, while the editor stays
        // at the address probed last.
        QVERIFY(!page()->onlineDeviceIdentity().valid);
        QCOMPARE(fixture.pollingAddressCombo()->currentData().toInt(), 63);
        QCOMPARE(page()->deviceProfile().addressMode, HartAddressMode::ShortAddress);
        QCOMPARE(fixture.addressModeCombo()->currentText(), QStringLiteral("短地址"));
    }

    void pollIntervalIsClamped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval");
        // Values outside 250 to 60000 ms move to the nearer limit; an empty field gives 1000 ms
        // and not the lower limit.
        QTest::newRow("100") << QStringLiteral("100") << 250;
        QTest::newRow("90000") << QStringLiteral("90000") << 60000;
        QTest::newRow("empty") << QString() << 1000;
        QTest::newRow("500") << QStringLiteral("500") << 500;
    }

    void pollIntervalIsClamped()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        QVERIFY(readyToPoll(text, 3));
        const int before = fixture.logCount();
        fixture.button(QStringLiteral("开始轮询"))->click();
        QVERIFY(fixture.pollTimer()->isActive());
        QCOMPARE(fixture.pollTimer()->interval(), interval);
        // Start and stop are one control with a changing text, so finding the button by its text
        // also checks the state that the page shows.
        QVERIFY(fixture.button(QStringLiteral("停止轮询")));
        // The first poll goes out at once.
        QCOMPARE(fixture.framePreview()->toPlainText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("轮询 CMD 3"));
        // QTRY_COMPARE succeeds at the first moment the list matches, which is once the first
        // request has arrived and before a later tick adds another.
        QTRY_COMPARE(simulator()->requestCommands(), QList<int> {3});
        fixture.button(QStringLiteral("停止轮询"))->click();
        QVERIFY(!fixture.pollTimer()->isActive());
        QVERIFY(fixture.button(QStringLiteral("开始轮询")));
        QCOMPARE(fixture.logSince(before).last(), QStringLiteral("轮询停止。"));
    }

    void onlyKnownReadOnlyCommandsArePolled_data()
    {
        // A positive poll item names the command itself, and the card's selection does not matter.
        // With -1 the command and its data bytes come from the standard card.
        QTest::addColumn<int>("pollItem");
        QTest::addColumn<int>("selected");        // the standard card's selection
        QTest::addColumn<int>("sent");            // -1: refused
        QTest::addColumn<QByteArray>("data");

        QTest::newRow("CMD 1") << 1 << 0 << 1 << QByteArray();
        QTest::newRow("CMD 2") << 2 << 0 << 2 << QByteArray();
        // F6 to F9 are the codes of PV, SV, TV and QV. They must be sent with each poll, as
        // commands 9 and 33 ask for variables by code.
        QTest::newRow("selected CMD 33 with its codes") << -1 << 33 << 33 << hex("F6F7F8F9");
        QTest::newRow("selected CMD 9 with its codes") << -1 << 9 << 9 << hex("F6F7F8F9");
        QTest::newRow("selected write CMD 6") << -1 << 6 << -1 << QByteArray();
        QTest::newRow("selected write CMD 34") << -1 << 34 << -1 << QByteArray();
    }

    void onlyKnownReadOnlyCommandsArePolled()
    {
        QFETCH(int, pollItem);
        QFETCH(int, selected);
        QFETCH(int, sent);
        QFETCH(QByteArray, data);
        QVERIFY(readyToPoll(QStringLiteral("250"), pollItem));
        QVERIFY(fixture.selectStandardCommand(selected));
        const int before = fixture.logCount();
        fixture.button(QStringLiteral("开始轮询"))->click();
        if (sent < 0) {
            QCOMPARE(fixture.logSince(before), QStringList {QStringLiteral("轮询已阻止：只允许重复执行已知只读命令。")});
            QVERIFY(!fixture.pollTimer()->isActive());
            QVERIFY(fixture.button(QStringLiteral("开始轮询")));
            // Longer than the interval of 250 ms, so a timer that had been started after all would
            // have sent something by now.
            QTest::qWait(300);
            QVERIFY(simulator()->requests().isEmpty());
            return;
        }
        // Two requests show that the repeated poll, and not only the first one, sends the same
        // command with the same data.
        QTRY_VERIFY(simulator()->requests().size() >= 2);
        fixture.button(QStringLiteral("停止轮询"))->click();
        for (const HartSimFrame& request : simulator()->requests()) {
            QCOMPARE(request.requestCommandNumber(), sent);
            QCOMPARE(request.data, data);
        }
        QVERIFY(fixture.logSince(before).filter(QStringLiteral("轮询已阻止")).isEmpty());
    }

    void selectedCommandWithoutSelectionOrWithBadValues()
    {
        QVERIFY(readyToPoll(QStringLiteral("250"), -1));
        // Index -1 leaves the combo box without a selection, so the poll has no command to send.
        fixture.standardCommandCombo()->setCurrentIndex(-1);
        const int before = fixture.logCount();
        fixture.button(QStringLiteral("开始轮询"))->click();
        // Covers the immediate poll and the ticks at 250 and 500 ms.
        QTest::qWait(600);
        // Ticks send nothing, polling stays on.
        QVERIFY(fixture.pollTimer()->isActive());
        QVERIFY(simulator()->requests().isEmpty());
        QCOMPARE(fixture.logSince(before), QStringList());

        // Values the encoder refuses: each tick logs its text.
        QVERIFY(fixture.selectStandardCommand(35));
        // Two lines come from two different ticks, which shows that a refused command does not end
        // the polling.
        QTRY_VERIFY(fixture.logSince(before).size() >= 2);
        const QStringList lines = fixture.logSince(before);
        // The log was still empty at the check above, so all lines come from the refusal. If the
        // first line occurs as often as there are lines, they are all the same.
        QCOMPARE(lines.count(lines.first()), int(lines.size()));
        QVERIFY(fixture.pollTimer()->isActive());
        QVERIFY(simulator()->requests().isEmpty());

        // A selection that can be polled is taken up by the next tick.
        QVERIFY(fixture.selectStandardCommand(1));
        QTRY_VERIFY(!simulator()->requests().isEmpty());
        // Being first in the list, command 1 also proves that nothing was sent for command 35.
        QCOMPARE(simulator()->requests().first().command, quint8(1));
    }

    void aRefusedPollRequestIsLoggedTwiceAndPollingGoesOn()
    {
        QVERIFY(readyToPoll(QStringLiteral("250"), 3));
        // The short form without a long address: command 3 cannot be framed.
        fixture.addressModeCombo()->setCurrentIndex(0);
        fixture.longAddressEdit()->clear();
        // QLineEdit emits this signal for user actions, not when its text is cleared by code, so
        // the test emits it to make the page take over the empty address.
        emit fixture.longAddressEdit()->editingFinished();
        const int before = fixture.logCount();
        fixture.button(QStringLiteral("开始轮询"))->click();
        const QString refusal = QStringLiteral("CMD 3 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。");
        // Checked straight after the click, before the event loop can deliver a tick: both lines
        // belong to the immediate first poll.
        QCOMPARE(fixture.logSince(before), (QStringList {refusal, refusal}));
        // Two more lines mean that the next tick tried again and was refused in the same way.
        QTRY_VERIFY(fixture.logSince(before).size() >= 4);
        QVERIFY(fixture.pollTimer()->isActive());
        QVERIFY(simulator()->requests().isEmpty());
    }

    void aSlowDeviceGetsOneRequestAtATime()
    {
        QVERIFY(readyToPoll(QStringLiteral("250"), 3));
        // Slows the line so that one exchange lasts longer than the interval and ticks arrive
        // while a request is still open.
        simulator()->setLinePacing(1200);
        int completed = 0;
        QStringList problems;
        connect(page(), &HomePage::hartTransactionCompleted, this, [&]() { ++completed; });
        connect(page(), &HomePage::hartTraceEvent, this,
                [&](quint64, int, const QString& result) { problems << result; });
        QElapsedTimer clock;
        clock.start();
        fixture.button(QStringLiteral("开始轮询"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(completed >= 3, 5000);
        const qint64 elapsed = clock.elapsed();
        fixture.button(QStringLiteral("停止轮询"))->click();
        // About half a second a request at 1200 baud: the ticks in between were dropped, not
        // queued, so nothing follows the stop but the request already on its way.
        const int atStop = int(simulator()->requests().size());
        // Long enough for six more ticks, or about three exchanges at this speed, so requests held
        // in a queue would become visible here.
        QTest::qWait(1500);
        QVERIFY2(simulator()->requests().size() <= atStop + 1,
                 qPrintable(QStringLiteral("%1 requests after the stop").arg(simulator()->requests().size() - atStop)));
        // The stop falls either between two requests, which leaves no event, or into an open one,
        // which then fails with this text. A time-out or a retry would show up here as well.
        QVERIFY(problems.isEmpty() || problems == QStringList {QStringLiteral("事务失败：轮询已停止")});
        // Fewer requests than ticks.
        QVERIFY2(atStop < elapsed / 250, qPrintable(QStringLiteral("%1 requests in %2 ms").arg(atStop).arg(elapsed)));
    }

    void stopLeaseAndDisconnectEndPolling_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        // The reason is the text with which the open request fails, and the line is what the page
        // logs about the end of polling itself.
        QTest::newRow("stop button") << "stop" << QStringLiteral("轮询已停止") << QStringLiteral("轮询停止。");
        QTest::newRow("lease") << "lease" << QStringLiteral("独占操作开始，轮询已停止")
                               << QStringLiteral("独占操作开始前已停止轮询。");
        QTest::newRow("disconnect") << "disconnect" << QStringLiteral("HART 传输已断开") << QStringLiteral("已断开");
    }

    void stopLeaseAndDisconnectEndPolling()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        QFETCH(QString, line);
        QVERIFY(readyToPoll(QStringLiteral("250"), 3));
        // The first poll stays unanswered.
        simulator()->setFault(3, HartSimFault::silence());
        QStringList failures;
        connect(page(), &HomePage::hartTransactionFailed, this,
                [&](quint64, int command, const QString& message) { failures << QStringLiteral("%1:%2").arg(command).arg(message); });
        fixture.button(QStringLiteral("开始轮询"))->click();
        // Waits until the request has reached the device, so that a transaction is really open
        // when polling is ended.
        QTRY_COMPARE(simulator()->requestCommands(), QList<int> {3});
        const int before = fixture.logCount();
        quint64 lease = 0;
        if (how == QLatin1String("stop")) {
            fixture.button(QStringLiteral("停止轮询"))->click();
        } else if (how == QLatin1String("lease")) {
            QString error;
            // The lease is granted although a poll is waiting for its answer: the page ends the
            // polling itself and does not refuse.
            lease = page()->acquireCommunicationLease(QStringLiteral("写入"), &error);
            QVERIFY2(lease != 0, qPrintable(error));
        } else {
            fixture.button(QStringLiteral("断开"))->click();
        }
        // There is no waiting before this check, so the open request must have failed within the
        // call that ended the polling.
        QCOMPARE(failures, QStringList {QStringLiteral("3:%1").arg(reason)});
        const QStringList lines = fixture.logSince(before);
        QVERIFY2(lines.indexOf(QStringLiteral("CMD 3 事务失败：%1").arg(reason)) >= 0, qPrintable(lines.join('|')));
        // The failed request is logged first and the reason for the end after it. A missing line
        // has index -1 and fails the comparison too.
        QVERIFY(lines.indexOf(line) > lines.indexOf(QStringLiteral("CMD 3 事务失败：%1").arg(reason)));
        QVERIFY(!fixture.pollTimer()->isActive());
        QVERIFY(fixture.button(QStringLiteral("开始轮询")));
        QVERIFY(!fixture.button(QStringLiteral("停止轮询")));
        // Nothing more: no tick tries again.
        const int after = fixture.logCount();
        // More than two intervals, so a timer still running would have tried again.
        QTest::qWait(600);
        QCOMPARE(fixture.logSince(after), QStringList());
        // Only the lease row gets here. Start stays disabled while the lease is held; the release
        // enables it again but does not resume polling, which takes a new click.
        if (lease != 0) {
            QVERIFY(!fixture.button(QStringLiteral("开始轮询"))->isEnabled());
            QVERIFY(page()->releaseCommunicationLease(lease));
            QVERIFY(fixture.button(QStringLiteral("开始轮询"))->isEnabled());
            QVERIFY(!fixture.pollTimer()->isActive());
        }
        // Over the whole test the device saw a single request, so no tick sent another one while
        // the first was still open.
        QCOMPARE(simulator()->requestCommands(), QList<int> {3});
    }

    void pollStartRefusals_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("line");
        QTest::newRow("lease held") << true << QStringLiteral("轮询已阻止：HART 会话正由独占操作占用。");
        QTest::newRow("port closed") << false << QStringLiteral("请先连接串口。");
    }

    void pollStartRefusals()
    {
        QFETCH(bool, connected);
        QFETCH(QString, line);
        if (connected) {
            // The lease row needs a connected page, so that the lease is the only reason for the
            // refusal. The other row uses the page as init() left it, without a connection.
            QVERIFY(readyToPoll(QStringLiteral("250"), 3));
            QString error;
            QVERIFY(page()->acquireCommunicationLease(QStringLiteral("校准"), &error) != 0);
        }
        QAbstractButton* start = fixture.button(QStringLiteral("开始轮询"));
        QVERIFY(!start->isEnabled());
        // The button is disabled in this state; the slot refuses as well.
        start->setEnabled(true);
        const int before = fixture.logCount();
        start->click();
        QCOMPARE(fixture.logSince(before), QStringList {line});
        QVERIFY(!fixture.pollTimer()->isActive());
        // The text must not have changed to the stop button, as it does when polling really
        // starts.
        QVERIFY(fixture.button(QStringLiteral("开始轮询")));
    }
};

QTEST_MAIN(TestHomePageScanPolling)
#include "test_home_page_scan_polling.moc"
