// The HART session page on a real pseudo-terminal: construction, connecting, the automatic probe
// of address 0, the device profile and the online identity, the session operations, the relays
// of the session's traffic and the decoding of completed answers, and teardown with an operation
// still pending.

#include "hart_device_simulator.h"
#include "hart_operation_controller.h"
#include "hart_sim_frame_codec.h"
#include "home_page.h"
#include "modal_dialog_answerer.h"
#include "session_page_driver.h"
#include "session_page_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using SessionPageDriver::buttonNamed;
using SessionPageDriver::logLines;

namespace {

// The profile, identity and completion signals of a page in one ordered list.
class PageSignals : public QObject
{
public:
    // The page's signals all go into one list, so a test can compare the order in which different
    // signals arrive, not just their number. The lambdas use the recorder as context object, which
    // ends the connections when a recorder on a test's stack is destroyed. No Q_OBJECT is needed,
    // because the class adds no signals or slots of its own.
    explicit PageSignals(HomePage* page)
    {
        connect(page, &HomePage::deviceProfileChanged, this, [this](const HartDeviceProfile& profile) {
            events << QStringLiteral("profile");
            profiles << profile;
        });
        // A bool argument is formatted as a number, so a cleared identity is recorded as
        // identity(0) and a valid one as identity(1).
        connect(page, &HomePage::onlineDeviceIdentityChanged, this,
                [this](const HartOnlineDeviceIdentity& identity) {
                    events << QStringLiteral("identity(%1)").arg(identity.valid);
                });
        connect(page, &HomePage::hartTransactionCompleted, this,
                [this](quint64 id) { events << QStringLiteral("completed(%1)").arg(id); });
        connect(page, &HomePage::hartTransactionTimedOut, this,
                [this](quint64 id, int command) { events << QStringLiteral("timedOut(%1,%2)").arg(id).arg(command); });
        connect(page, &HomePage::hartTransactionFailed, this, [this](quint64 id, int command, const QString& message) {
            events << QStringLiteral("failed(%1,%2,%3)").arg(id).arg(command).arg(message);
        });
        connect(page, &HomePage::hartTransactionDelayed, this, [this](quint64 id, int command, quint8 code, int retry) {
            events << QStringLiteral("delayed(%1,%2,%3,%4)").arg(id).arg(command).arg(code).arg(retry);
        });
        connect(page, &HomePage::hartTraceEvent, this, [this](quint64 id, int command, const QString& result, bool problem) {
            events << QStringLiteral("event(%1,%2,%3,%4)").arg(id).arg(command).arg(result).arg(problem);
        });
        connect(page, &HomePage::hartTraceFrameObserved, this,
                [this](const HartFrame&, quint64 id) { events << QStringLiteral("rx(%1)").arg(id); });
    }

    // Returns the events gathered so far and starts a new list. Tests call it between steps so
    // that an exact comparison covers the signals of one step only.
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }

    QStringList events;
    QList<HartDeviceProfile> profiles;
};

} // namespace

// Qt Test runs each private slot as a test function and calls a slot with the suffix _data first
// to get the rows for its namesake. The connected cases share a pattern: start the simulator,
// connect and identify, inject a fault or edit a field, then compare log lines, signals and the
// profile.
class TestHomePage : public QObject
{
    Q_OBJECT

private:
    SessionPageFixture fixture;
    // Both references bind to members of fixture, so they must stay declared below it: members are
    // initialised in declaration order. A page or simulator replaced through them is replaced in
    // the fixture as well.
    std::unique_ptr<HartDeviceSimulator>& simulator = fixture.simulator;
    QPointer<HomePage>& page = fixture.page;

    bool startSimulator() { return fixture.startSimulator(); }
    bool connectAndIdentify() { return fixture.connectAndIdentify(); }
    QStringList logSince(int count) const { return fixture.logSince(count); }

private slots:
    // Qt Test calls init and cleanup around each test function and around each data row, so the
    // rows of a data-driven test do not build on one another.
    void init() { fixture.init(); }
    void cleanup() { fixture.cleanup(); }

    void constructionOpensNothing()
    {
        QVERIFY(startSimulator());
        // The page is rebuilt once the simulator is running, so that bytes sent during
        // construction would reach a live device. Assigning through the reference also makes the
        // fixture's pointer refer to the new page.
        delete page;
        page = new HomePage;
        // The wait runs the event loop, so an open or a request deferred to a timer would also be
        // caught by the checks below.
        QTest::qWait(150);
        QVERIFY(!page->serialController()->isOpen());
        QVERIFY(simulator->receivedBytes().isEmpty());
        QVERIFY(!page->onlineDeviceIdentity().valid);
        const HartDeviceProfile profile = page->deviceProfile();
        QCOMPARE(profile.id, QStringLiteral("home-device"));
        QCOMPARE(profile.name, QStringLiteral("HART 通用设备"));
        QCOMPARE(profile.pollingAddress, 0);
        QCOMPARE(profile.addressMode, HartAddressMode::ShortAddress);
        QCOMPARE(profile.preambleCount, 5);
        QCOMPARE(profile.responseTimeoutMs, 1000);
        QCOMPARE(profile.configurationChangeCounter, -1);
        QVERIFY(buttonNamed(page, QStringLiteral("连接")));
        QVERIFY(!buttonNamed(page, QStringLiteral("搜索当前地址"))->isEnabled());
        QVERIFY(!buttonNamed(page, QStringLiteral("扫描地址 0-63"))->isEnabled());
        QVERIFY(!buttonNamed(page, QStringLiteral("开始轮询"))->isEnabled());
        QVERIFY(buttonNamed(page, QStringLiteral("打开 DD 设备管理页"))->isEnabled());
        QVERIFY(fixture.pollingAddressCombo()->isEnabled());
        QVERIFY(!fixture.longAddressEdit()->isEnabled());
        QCOMPARE(fixture.preambleCombo()->currentText(), QStringLiteral("前导 5"));
        // Entry 0 of the port list carries empty data and means that no port is chosen. Real ports
        // start at index 1, an offset the refresh test depends on.
        QCOMPARE(SessionPageDriver::portCombo(page)->itemData(0).toString(), QString());
    }

    void withoutAPortConnectOnlyLogs()
    {
        QComboBox* ports = SessionPageDriver::portCombo(page);
        ports->setCurrentIndex(0);
        QAbstractButton* connect = buttonNamed(page, QStringLiteral("连接"));
        QVERIFY(!connect->isEnabled());
        const int before = int(logLines(page).size());
        // The button is disabled in this state; the slot itself refuses as well.
        connect->setEnabled(true);
        // QAbstractButton::click() does nothing on a disabled button. Without enabling it first,
        // the slot would not run and the expected log line would be missing.
        connect->click();
        QCOMPARE(logSince(before), QStringList {QStringLiteral("请先选择串口。")});
        QVERIFY(!page->serialController()->isOpen());
    }

    void aPortThatCannotBeOpenedLeavesThePageClosed()
    {
        // connectTo reports success here although the port does not open, so its result must not
        // be read as "connected". The state of the serial controller decides that.
        QVERIFY(SessionPageDriver::connectTo(page, QStringLiteral("/dev/corvane-no-such-port")));
        QVERIFY(!page->serialController()->isOpen());
        const QStringList lines = logLines(page);
        QVERIFY(!lines.isEmpty());
        QVERIFY2(lines.last().startsWith(QStringLiteral("错误: ")), qPrintable(lines.join('|')));
        QVERIFY(buttonNamed(page, QStringLiteral("连接"))->isEnabled());
    }

    void refreshKeepsTheChosenPortOrTakesTheFirstRealOne()
    {
        // The ports are those of the machine running the test, so the expected values are computed
        // from this list. The extra combo entry is the one for no selection.
        const QList<SerialPortDescriptor> ports = SerialController::availablePorts();
        QComboBox* combo = SessionPageDriver::portCombo(page);
        QCOMPARE(combo->count(), ports.size() + 1);
        // This made-up entry is selected but is not among the ports counted above, so a refresh
        // that rebuilds the list has to drop it and choose a replacement.
        combo->addItem(QStringLiteral("/dev/pts/corvane"), QStringLiteral("/dev/pts/corvane"));
        combo->setCurrentIndex(combo->count() - 1);
        QCOMPARE(page->deviceProfile().portName, QStringLiteral("/dev/pts/corvane"));
        // Gone after a refresh: the first real port, or "未选择" without one.
        buttonNamed(page, QStringLiteral("刷新串口"))->click();
        QCOMPARE(combo->count(), ports.size() + 1);
        QCOMPARE(combo->currentData().toString(), ports.isEmpty() ? QString() : ports.first().portName);
        QCOMPARE(page->deviceProfile().portName, combo->currentData().toString());
        QCOMPARE(buttonNamed(page, QStringLiteral("连接"))->isEnabled(), !ports.isEmpty());
        // With fewer than two ports, keeping the choice looks the same as falling back to the
        // first one, so the test ends here. With two or more, combo index 2 is ports.at(1),
        // because index 0 is the empty entry.
        if (ports.size() < 2)
            return;
        combo->setCurrentIndex(2);
        buttonNamed(page, QStringLiteral("刷新串口"))->click();
        QCOMPARE(combo->currentData().toString(), ports.at(1).portName);
    }

    void nothingAnswersTheProbe()
    {
        QVERIFY(startSimulator());
        // The simulated device listens at address 5, so the automatic probe of address 0 gets no
        // answer and has to run into its time-out.
        simulator->config().pollingAddress = 5;
        QVERIFY(SessionPageDriver::connectTo(page, simulator->slavePath()));
        // The limit has to exceed the profile's response time-out of 1000 ms, which must expire
        // before the scan can end.
        QTRY_VERIFY_WITH_TIMEOUT(logLines(page).contains(QStringLiteral("扫描结束。")), 5000);
        const QStringList lines = logLines(page);
        // Only the last three lines are compared, because connecting writes lines of its own
        // before the probe starts.
        QCOMPARE(lines.mid(lines.size() - 3), (QStringList {QStringLiteral("自动探测地址 0（CMD 0）。"),
                                                            QStringLiteral("CMD 0 事务响应超时。"),
                                                            QStringLiteral("扫描结束。")}));
        QVERIFY(!page->onlineDeviceIdentity().valid);
        QCOMPARE(page->deviceProfile().addressMode, HartAddressMode::ShortAddress);
        // Still usable: the device is found where it is.
        fixture.pollingAddressCombo()->setCurrentIndex(5);
        // The failed probe has left the port open and the page in short-address mode, so this
        // search goes out without connecting again. The combo index equals the address, as its
        // entries start at 0.
        buttonNamed(page, QStringLiteral("搜索当前地址"))->click();
        QTRY_VERIFY(page->onlineDeviceIdentity().valid);
        QCOMPARE(page->deviceProfile().pollingAddress, 5);
    }

    void connectProbesAddressZeroAndIdentifiesTheDevice()
    {
        QVERIFY(startSimulator());
        HartSimDeviceConfig& device = simulator->config();
        device.requestPreambles = 7;
        // The two bytes differ so that a wrong byte order shows: 0x0102 is 258, while swapped it
        // would read 0x0201, which is 513.
        device.configChangeCounter = 0x0102;
        // The leading zero byte checks the padding in the device card, which must show 0x00abcd
        // with six digits and not 0xabcd.
        device.deviceId = 0x00ABCD;
        PageSignals recorded(page);
        QElapsedTimer clock;
        qint64 requestAt = -1;
        // Only the first request sets the time. The starting value -1 marks that none has arrived
        // yet, and it also fails the lower bound checked below.
        connect(simulator.get(), &HartDeviceSimulator::requestReceived, this, [&]() {
            if (requestAt < 0)
                requestAt = clock.elapsed();
        });
        QVERIFY(SessionPageDriver::connectTo(page, simulator->slavePath()));
        clock.start();
        // Signals raised while connecting are dropped here, so the list compared further down
        // holds just those that come after connectTo has returned.
        recorded.take();
        QTRY_VERIFY(logLines(page).contains(QStringLiteral("扫描结束。")));

        const QString path = simulator->slavePath();
        const QStringList lines = logLines(page);
        // The lines before this one are not fixed in number, so it is looked up by its text.
        // Requiring an index of at least 1 rejects a missing line, which gives -1, and keeps the
        // access to the preceding line in range.
        const int connected = int(lines.indexOf(QStringLiteral("已连接 %1").arg(path)));
        QVERIFY2(connected >= 1, qPrintable(lines.join('|')));
        QVERIFY(lines.at(connected - 1).startsWith(QStringLiteral("错误: "))); // RTS/DTR on a pty
        QCOMPARE(lines.mid(connected + 1), (QStringList {QStringLiteral("自动探测地址 0（CMD 0）。"),
                                                         QStringLiteral("扫描结束。")}));

        // Exactly one request may have been sent: five FF preambles, delimiter 02, address 80
        // (polling address 0 with the primary master bit), command 00, byte count 00 and checksum
        // 82, which is 02 xor 80 xor 00 xor 00. It has five preambles although the device asks for
        // seven, since that wish is only known from the answer.
        QCOMPARE(simulator->receivedBytes(), hex("FFFFFFFFFF0280000082"));
        // The probe must not go out at once but after a pause. The bound of 95 ms counts from the
        // return of connectTo.
        QVERIFY2(requestAt >= 95, qPrintable(QString::number(requestAt)));

        const HartOnlineDeviceIdentity identity = page->onlineDeviceIdentity();
        QVERIFY(identity.valid);
        QCOMPARE(identity.deviceId, quint32(0x00ABCD));
        const HartDeviceProfile profile = page->deviceProfile();
        QCOMPARE(profile.addressMode, HartAddressMode::LongAddress);
        QCOMPARE(profile.longAddress, identity.uniqueAddress);
        // The first byte of a HART long address also carries the master and burst bits, so only
        // the other four bytes are compared with the simulator's own address.
        QCOMPARE(profile.longAddress.mid(1), simulator->uniqueAddress().mid(1));
        QCOMPARE(profile.pollingAddress, 0);
        QCOMPARE(profile.preambleCount, 7);
        QCOMPARE(profile.configurationChangeCounter, 0x0102);
        QCOMPARE(fixture.addressModeCombo()->currentText(), QStringLiteral("长地址"));
        QCOMPARE(fixture.longAddressEdit()->text(), bytesToHex(identity.uniqueAddress));
        QCOMPARE(fixture.preambleCombo()->currentText(), QStringLiteral("前导 7"));

        // One profile change precedes the received frame and a second one follows from its
        // decoding. The identity comes after that and the completion last, so a handler of
        // hartTransactionCompleted already finds the new profile and identity on the page.
        QCOMPARE(recorded.events, (QStringList {QStringLiteral("profile"), QStringLiteral("rx(1)"),
                                                QStringLiteral("profile"), QStringLiteral("identity(1)"),
                                                QStringLiteral("completed(1)")}));

        QLabel* deviceLabel = nullptr;
        // The label is recognised by how its text ends, here with revision 7. The check after the
        // loop keeps a changed text from turning into a null access.
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text().endsWith(QStringLiteral(" · HART 7")))
                deviceLabel = label;
        }
        QVERIFY(deviceLabel);
        QCOMPARE(deviceLabel->styleSheet(), QStringLiteral("color: #0f7b0f;"));
        const QStringList card = deviceLabel->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(card.size(), 10); // nine lines and the private label distributor
        QVERIFY(card.at(0).startsWith(QStringLiteral("厂商：")));
        QCOMPARE(card.at(2), QStringLiteral("HART 修订：7"));
        QCOMPARE(card.at(3), QStringLiteral("设备修订：3"));
        QCOMPARE(card.at(4), QStringLiteral("Device ID：0x00abcd"));
        QCOMPARE(card.at(5), QStringLiteral("长地址：%1").arg(bytesToHex(identity.uniqueAddress)));
        QVERIFY(card.at(6).startsWith(QStringLiteral("物理信号：")));
        QVERIFY(card.at(7).startsWith(QStringLiteral("设备标志：")));
        QVERIFY(card.at(7).endsWith(QStringLiteral("（0x00）")));
        QVERIFY(card.at(8).startsWith(QStringLiteral("设备 Profile：")));
        QVERIFY(card.at(9).startsWith(QStringLiteral("私有标签分销商：")));

        QVERIFY(!SessionPageDriver::portCombo(page)->isEnabled());
        QVERIFY(buttonNamed(page, QStringLiteral("断开")));
        QVERIFY(buttonNamed(page, QStringLiteral("搜索当前地址"))->isEnabled());
        QVERIFY(buttonNamed(page, QStringLiteral("开始轮询"))->isEnabled());
    }

    void command0AnswersSetTheProfile_data()
    {
        QTest::addColumn<bool>("hart5Layout");
        QTest::addColumn<int>("requestPreambles");
        QTest::addColumn<int>("distributor");
        QTest::addColumn<int>("preambles");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("cardLines");

        // The requestPreambles column is what the device reports and preambles what the profile
        // must hold. The value 5 passes unchanged, 0 is raised to 2 and 25 is lowered to 20. A
        // card has nine lines, and a non-zero distributor adds a tenth.
        QTest::newRow("22 bytes, distributor") << false << 5 << 0x26 << 5 << 0x0203 << 10;
        QTest::newRow("22 bytes, no distributor") << false << 5 << 0 << 5 << 0x0203 << 9;
        QTest::newRow("preamble byte 0") << false << 0 << 0 << 2 << 0x0203 << 9;
        QTest::newRow("preamble byte 25") << false << 25 << 0 << 20 << 0x0203 << 9;
        // The short answer has no configuration change counter, so the profile holds -1. It also
        // lacks the device profile and the distributor, so the card drops to eight lines even
        // though the simulator has distributor 0x26 set.
        QTest::newRow("12 bytes") << true << 5 << 0x26 << 5 << -1 << 8;
    }

    void command0AnswersSetTheProfile()
    {
        QFETCH(bool, hart5Layout);
        QFETCH(int, requestPreambles);
        QFETCH(int, distributor);
        QFETCH(int, preambles);
        QFETCH(int, counter);
        QFETCH(int, cardLines);
        QVERIFY(startSimulator());
        HartSimDeviceConfig& device = simulator->config();
        device.hart5Layout = hart5Layout;
        // The layout and the reported revision are switched together: revision 5 goes with the
        // 12-byte answer and revision 7 with the 22-byte one.
        device.universalRevision = hart5Layout ? 5 : 7;
        device.requestPreambles = quint8(requestPreambles);
        device.privateLabelDistributor = quint16(distributor);
        device.configChangeCounter = 0x0203;
        QVERIFY(connectAndIdentify());
        const HartDeviceProfile profile = page->deviceProfile();
        QCOMPARE(profile.preambleCount, preambles);
        QCOMPARE(profile.configurationChangeCounter, counter);
        QLabel* deviceLabel = nullptr;
        // The label is found by its colour here, because its text ends with the HART revision and
        // that differs between the rows.
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->styleSheet() == QStringLiteral("color: #0f7b0f;"))
                deviceLabel = label;
        }
        QVERIFY(deviceLabel);
        const QStringList card = deviceLabel->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(card.size(), cardLines);
        QCOMPARE(card.filter(QStringLiteral("设备 Profile：")).size(), hart5Layout ? 0 : 1);
        QCOMPARE(card.filter(QStringLiteral("私有标签分销商：")).size(), distributor != 0 && !hart5Layout ? 1 : 0);
    }

    void answerFromAnotherPollingAddressAndTheSameAnswerTwice()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        PageSignals recorded(page);
        // The device moves to address 7; the search of the current address finds it there.
        simulator->config().pollingAddress = 7;
        fixture.pollingAddressCombo()->setCurrentIndex(7);
        // Choosing another address discards the identity before the changed profile is announced,
        // and both signals arrive within setCurrentIndex. Taking them here lets the counts for the
        // search start from zero.
        QCOMPARE(recorded.take(), (QStringList {QStringLiteral("identity(0)"), QStringLiteral("profile")}));
        buttonNamed(page, QStringLiteral("搜索当前地址"))->click();
        QTRY_COMPARE(recorded.events.filter(QStringLiteral("completed")).size(), 1);
        QCOMPARE(page->deviceProfile().pollingAddress, 7);
        QCOMPARE(page->deviceProfile().addressMode, HartAddressMode::LongAddress);
        QVERIFY(page->onlineDeviceIdentity().valid);
        // The end of the scan is logged after the completion, so the test waits for that line
        // before emptying the list and sending the next command.
        QTRY_COMPARE(logLines(page).last(), QStringLiteral("扫描结束。"));
        recorded.take();

        // The same answer again, through a long-frame command 0: the profile is announced again,
        // the identity is not.
        QString error;
        // The last two arguments are the time-out, where -1 takes the one from the profile, and
        // the lease, where 0 means that the request carries none. The three pointers return the
        // frame, the error text and the transaction number, and each may be null.
        QVERIFY(page->sendPageCommand(0, {}, QStringLiteral("再读"), nullptr, &error, nullptr, -1, 0));
        QTRY_COMPARE(recorded.events.filter(QStringLiteral("completed")).size(), 1);
        QCOMPARE(recorded.events.filter(QStringLiteral("profile")).size(), 1);
        QCOMPARE(recorded.events.filter(QStringLiteral("identity")).size(), 0);
        QCOMPARE(page->deviceProfile().pollingAddress, 7);
    }

    void sendPageCommandWithTheLinkClosed()
    {
        QPlainTextEdit* preview = fixture.framePreview();
        QVERIFY(preview);
        QByteArray frame;
        // The out-parameters start with leftover values so that the checks prove a failing call
        // overwrites them: the text is replaced by the reason and 99 becomes 0. The frame is still
        // built and shown in the preview.
        QString error = QStringLiteral("stale");
        quint64 transaction = 99;
        const int before = int(logLines(page).size());
        QVERIFY(!page->sendPageCommand(0, {}, QStringLiteral("X"), &frame, &error, &transaction, -1, 0));
        QCOMPARE(frame, hex("FFFFFFFFFF0280000082"));
        QCOMPARE(preview->toPlainText(), QStringLiteral("X\nFF FF FF FF FF 02 80 00 00 82"));
        QCOMPARE(error, QStringLiteral("未连接，仅生成帧。请先在通用设备页建立 HART 会话。"));
        QCOMPARE(transaction, quint64(0));
        QCOMPARE(logSince(before), QStringList {error});

        // A builder error leaves the preview as it was and does not ask the transport.
        QVERIFY(!page->sendPageCommand(3, {}, QStringLiteral("Y"), &frame, &error, &transaction, -1, 0));
        QCOMPARE(error, QStringLiteral("CMD 3 不能使用短帧；请先用 CMD 0 发现 5 字节长地址。"));
        QVERIFY(frame.isEmpty());
        QCOMPARE(preview->toPlainText(), QStringLiteral("X\nFF FF FF FF FF 02 80 00 00 82"));
        // The starting count has not moved, so the message from the first refusal is still in the
        // slice. The builder's error has to follow it directly, with no second remark about the
        // closed link.
        QCOMPARE(logSince(before), (QStringList {QStringLiteral("未连接，仅生成帧。请先在通用设备页建立 HART 会话。"), error}));

        // Null out-parameters are allowed.
        QVERIFY(!page->sendPageCommand(0, {}, QStringLiteral("Z"), nullptr, nullptr, nullptr, 0, 0));
    }

    void sendPageCommandTimeouts_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("minimumMs");
        QTest::addColumn<int>("maximumMs");
        // The window lies around the profile's 1000 ms. It begins slightly early to allow for
        // timer tolerance and ends late to allow for a busy machine.
        QTest::newRow("0 selects the profile's") << 0 << 950 << 2500;
        QTest::newRow("-1 selects the profile's") << -1 << 950 << 2500;
        // The upper bound of 800 ms stays below the profile's 1000 ms, so a page that ignored the
        // argument and used the profile's value would fail this row.
        QTest::newRow("own time-out") << 200 << 180 << 800;
    }

    void sendPageCommandTimeouts()
    {
        QFETCH(int, timeoutMs);
        QFETCH(int, minimumMs);
        QFETCH(int, maximumMs);
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        simulator->setFault(3, HartSimFault::silence());
        QElapsedTimer clock;
        // The clock starts when the page reports the request as transmitted, not when the call is
        // made, so time spent before the transmission does not count towards the time-out.
        connect(page.data(), &HomePage::hartTraceRequestTransmitted, this, [&]() { clock.start(); });
        QSignalSpy timedOut(page.data(), &HomePage::hartTransactionTimedOut);
        QString error = QStringLiteral("stale");
        quint64 transaction = 0;
        const int before = int(logLines(page).size());
        QVERIFY(page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, &transaction, timeoutMs, 0));
        QVERIFY(error.isEmpty());
        QVERIFY(transaction != 0);
        // A request that was accepted writes nothing to the log. The time-out message is therefore
        // the only line expected at the end.
        QCOMPARE(logSince(before), QStringList());
        QVERIFY(timedOut.wait(3000));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= minimumMs && elapsed <= maximumMs, qPrintable(QString::number(elapsed)));
        QCOMPARE(logSince(before), QStringList {QStringLiteral("CMD 3 事务响应超时。")});
    }

    void leaseHoldsTheEditorAndRefusesOtherRequests()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        const HartOnlineDeviceIdentity identity = page->onlineDeviceIdentity();
        const HartDeviceProfile profile = page->deviceProfile();
        QString error;
        const quint64 lease = page->acquireCommunicationLease(QStringLiteral("校准"), &error);
        QVERIFY(lease != 0);
        QVERIFY(!fixture.pollingAddressCombo()->isEnabled());
        QVERIFY(!buttonNamed(page, QStringLiteral("扫描地址 0-63"))->isEnabled());
        QVERIFY(!buttonNamed(page, QStringLiteral("开始轮询"))->isEnabled());

        // A refused lease is reported as 0, and the error names the holder by the text it passed
        // when acquiring.
        QCOMPARE(page->acquireCommunicationLease(QStringLiteral("另一个"), &error), quint64(0));
        QCOMPARE(error, QStringLiteral("HART 会话正由“校准”独占"));

        const int before = int(logLines(page).size());
        QSignalSpy identityChanges(page.data(), &HomePage::onlineDeviceIdentityChanged);
        // Disabling a combo box only blocks the user, so code can still change its index. The page
        // has to put the old address back itself, and the single log line shows that doing so does
        // not trigger the refusal again.
        fixture.pollingAddressCombo()->setCurrentIndex(9);
        QCOMPARE(fixture.pollingAddressCombo()->currentIndex(), 0);
        QCOMPARE(logSince(before), QStringList {QStringLiteral("独占操作进行中，设备地址与通信参数不能修改。")});
        QVERIFY(page->onlineDeviceIdentity() == identity);
        QCOMPARE(page->deviceProfile().pollingAddress, profile.pollingAddress);
        QCOMPARE(page->deviceProfile().longAddress, profile.longAddress);
        QCOMPARE(identityChanges.size(), 0);

        QVERIFY(!page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, nullptr, -1, 0));
        QCOMPARE(error, QStringLiteral("发送失败: HART 会话正由“校准”独占"));
        // Holding some number is not enough: a request with a lease that differs from the active
        // one is refused just like a request without any.
        QVERIFY(!page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, nullptr, -1, lease + 1));
        QSignalSpy completed(page.data(), &HomePage::hartTransactionCompleted);
        QVERIFY(page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, nullptr, -1, lease));
        // Not while a transaction carrying the lease is queued.
        QVERIFY(!page->releaseCommunicationLease(lease));

        // Zero, the value a refused acquisition returns, cannot be used to release the lease, and
        // the editor stays locked.
        QVERIFY(!page->releaseCommunicationLease(0));
        QVERIFY(!fixture.pollingAddressCombo()->isEnabled());
        // No event loop has run since the request was sent, so it was still queued during the
        // checks above, and its completion cannot have slipped past the spy.
        QVERIFY(completed.wait(2000));
        QVERIFY(page->releaseCommunicationLease(lease));
        QVERIFY(fixture.pollingAddressCombo()->isEnabled());
        QVERIFY(buttonNamed(page, QStringLiteral("扫描地址 0-63"))->isEnabled());
    }

    void leaseStopsARunningScan()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        PageSignals recorded(page);
        buttonNamed(page, QStringLiteral("扫描地址 0-63"))->click();
        // The count is taken after the click, so the lines logged by starting the scan stay out of
        // the comparison.
        const int before = int(logLines(page).size());
        QString error;
        QVERIFY(page->acquireCommunicationLease(QStringLiteral("写入"), &error) != 0);
        // The scan's first request is transaction 2, because the probe made on connecting was
        // transaction 1.
        QVERIFY(recorded.events.contains(QStringLiteral("failed(%1,0,地址扫描已停止)").arg(2)));
        QCOMPARE(logSince(before), (QStringList {QStringLiteral("CMD 0 事务失败：地址扫描已停止"),
                                                 QStringLiteral("扫描结束。")}));
        QTest::qWait(150);
        // The only command 0 the simulator has seen is the one from connecting. The scan's first
        // request was cancelled before it reached the device, and the wait shows that no further
        // address was tried.
        QCOMPARE(simulator->requestCommands(), (QList<int> {0}));
        // The lease has disabled the button and a disabled button ignores click(), so it is
        // enabled by force to reach the check inside the slot.
        buttonNamed(page, QStringLiteral("扫描地址 0-63"))->setEnabled(true);
        buttonNamed(page, QStringLiteral("扫描地址 0-63"))->click();
        QCOMPARE(logLines(page).last(), QStringLiteral("扫描已阻止：HART 会话正由独占操作占用。"));
    }

    void editorChangesClearTheIdentityOnce_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("clears");
        QTest::newRow("preamble count only") << "preamble" << false;
        QTest::newRow("polling address") << "address" << true;
        QTest::newRow("address form") << "form" << true;
        QTest::newRow("long address") << "long address" << true;
        // An entry of the wrong length is rejected as a whole, so the stored address and the
        // identity that belongs to it both stay.
        QTest::newRow("four bytes keep the long address") << "four bytes" << false;
    }

    void editorChangesClearTheIdentityOnce()
    {
        QFETCH(QString, change);
        QFETCH(bool, clears);
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        const QByteArray stored = page->deviceProfile().longAddress;
        QSignalSpy identityChanges(page.data(), &HomePage::onlineDeviceIdentityChanged);
        QSignalSpy profileChanges(page.data(), &HomePage::deviceProfileChanged);
        if (change == QLatin1String("preamble"))
            fixture.preambleCombo()->setCurrentIndex(8);
        else if (change == QLatin1String("address"))
            fixture.pollingAddressCombo()->setCurrentIndex(2);
        else if (change == QLatin1String("form"))
            fixture.addressModeCombo()->setCurrentIndex(0);
        else {
            fixture.longAddressEdit()->setText(change == QLatin1String("four bytes") ? QStringLiteral("80 01 23 45")
                                                                              : QStringLiteral("80 01 23 45 67"));
            emit fixture.longAddressEdit()->editingFinished();
        }
        // Changes to how the device is addressed drop the identity with exactly one signal. The
        // preamble count does not affect which device is meant, so it leaves the identity alone.
        QCOMPARE(identityChanges.size(), clears ? 1 : 0);
        QCOMPARE(page->onlineDeviceIdentity().valid, !clears);
        // The profile is announced once in each row, even when four bytes were entered and the
        // stored address did not change.
        QCOMPARE(profileChanges.size(), 1);
        if (change == QLatin1String("four bytes"))
            QCOMPARE(page->deviceProfile().longAddress, stored);
        if (change == QLatin1String("long address"))
            QCOMPARE(page->deviceProfile().longAddress, hex("8001234567"));
        // The preamble list starts at 2, so index 8 selects 10 preambles.
        if (change == QLatin1String("preamble"))
            QCOMPARE(page->deviceProfile().preambleCount, 10);
    }

    void emptiedLongAddressClearsIt()
    {
        fixture.addressModeCombo()->setCurrentIndex(1);
        QVERIFY(fixture.longAddressEdit()->isEnabled());
        fixture.longAddressEdit()->setText(QStringLiteral("80 01 23 45 67"));
        emit fixture.longAddressEdit()->editingFinished();
        QCOMPARE(page->deviceProfile().longAddress, hex("8001234567"));
        fixture.longAddressEdit()->clear();
        emit fixture.longAddressEdit()->editingFinished();
        // Empty input removes the stored address, whereas an incomplete one such as four bytes
        // keeps it.
        QVERIFY(page->deviceProfile().longAddress.isEmpty());
        QString error;
        // The link is closed here too, yet the error is about the missing address. The frame is
        // built before the connection is considered, so builder errors come first.
        QVERIFY(!page->sendPageCommand(1, {}, QStringLiteral("读"), nullptr, &error, nullptr, -1, 0));
        QCOMPARE(error, QStringLiteral("长地址需要 5 字节，例如 80 01 23 45 67。"));
    }

    void pollingAddressFromAnotherPageIsClamped_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("stored");
        // Values outside 0 to 63 move to the nearest limit, so 70 becomes 63 and -1 becomes 0.
        QTest::newRow("70") << 70 << 63;
        QTest::newRow("-1") << -1 << 0;
        QTest::newRow("12") << 12 << 12;
    }

    void pollingAddressFromAnotherPageIsClamped()
    {
        QFETCH(int, address);
        QFETCH(int, stored);
        QSignalSpy profileChanges(page.data(), &HomePage::deviceProfileChanged);
        page->applyPollingAddressFromPage(address);
        QCOMPARE(page->deviceProfile().pollingAddress, stored);
        QCOMPARE(fixture.pollingAddressCombo()->currentData().toInt(), stored);
        // The signal is expected even in the row for -1, where the result 0 is the address a new
        // page already has.
        QCOMPARE(profileChanges.size(), 1);
    }

    void relaysOfTheSessionsTraffic()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        PageSignals recorded(page);
        QString error;
        quint64 transaction = 0;

        // A failure: logged without a closing full stop, the service's own message relayed.
        simulator->setFault(3, HartSimFault::silence(1));
        QVERIFY(page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, &transaction, -1, 0));
        int before = int(logLines(page).size());
        QVERIFY(page->cancelPageCommand(transaction, QStringLiteral("用户取消")));
        // The first cancellation has ended the transaction, so the second one returns false and
        // adds neither a log line nor a signal.
        QVERIFY(!page->cancelPageCommand(transaction, QStringLiteral("用户取消")));
        QCOMPARE(logSince(before), QStringList {QStringLiteral("CMD 3 事务失败：用户取消")});
        // The trace event carries the text written for the log and comes first. The failure signal
        // follows with the bare reason as it was passed to the cancellation.
        QCOMPARE(recorded.take(), (QStringList {QStringLiteral("event(%1,3,事务失败：用户取消,1)").arg(transaction),
                                                QStringLiteral("failed(%1,3,用户取消)").arg(transaction)}));

        // A delayed answer.
        simulator->setFault(22, HartSimFault::delayed(1, 33, 1));
        // Command 22 writes the long tag, which is 32 characters long, so the payload has its full
        // length.
        QVERIFY(page->sendPageCommand(22, QByteArray(32, 'T'), QStringLiteral("长位号"), nullptr, &error, &transaction,
                                      -1, 0));
        before = int(logLines(page).size());
        QTRY_VERIFY(recorded.events.contains(QStringLiteral("completed(%1)").arg(transaction)));
        // Code 33 is written as hexadecimal 0X21 in the log and in the trace event, while the
        // delayed signal passes the plain number. The retry stays within the same transaction,
        // which then completes under its original number.
        QCOMPARE(logSince(before).first(), QStringLiteral("CMD 22 延迟响应 非成功响应 0X21，第 1 次重试。"));
        QVERIFY(recorded.events.contains(
            QStringLiteral("event(%1,22,延迟响应 非成功响应 0X21，第 1 次重试,1)").arg(transaction)));
        QVERIFY(recorded.events.contains(QStringLiteral("delayed(%1,22,33,1)").arg(transaction)));
        recorded.take();

        // An error code: no decoding, the transaction still completes.
        simulator->setFault(0, HartSimFault::withResponseCode(5, false, 1));
        const HartOnlineDeviceIdentity identity = page->onlineDeviceIdentity();
        QVERIFY(page->sendPageCommand(0, {}, QStringLiteral("读"), nullptr, &error, &transaction, -1, 0));
        before = int(logLines(page).size());
        QTRY_VERIFY(recorded.events.contains(QStringLiteral("completed(%1)").arg(transaction)));
        QCOMPARE(logSince(before), QStringList {QStringLiteral("CMD 0 返回非成功响应 0X05，已停止数据解码。")});
        QVERIFY(page->onlineDeviceIdentity() == identity);
        // A decoded command 0 answer announces the profile even if nothing in it changed, so the
        // absence of that signal proves that decoding was skipped.
        QCOMPARE(recorded.events.filter(QStringLiteral("profile")).size(), 0);
        recorded.take();

        // A frame that matches no transaction.
        HartSimFrame request;
        // Delimiter 0x82 marks a long-frame request from a master. The page never sent this
        // request, so the simulator's answer belongs to no transaction and must be relayed with
        // number 0 and without a completion.
        request.delimiter = 0x82;
        request.address = simulator->uniqueAddress();
        request.command = 1;
        simulator->sendRaw(simulator->answerFor(request));
        QTRY_COMPARE(recorded.events, QStringList {QStringLiteral("rx(0)")});
    }

    void command6AdoptsTheReturnedPollingAddress()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        const HartOnlineDeviceIdentity identity = page->onlineDeviceIdentity();
        const QByteArray longAddress = page->deviceProfile().longAddress;
        QSignalSpy completed(page.data(), &HomePage::hartTransactionCompleted);
        QString error;
        // The first data byte 0x45 is 69, which is above the highest polling address 63. Its low
        // six bits give 5, and that is the address the page must end up with.
        QVERIFY(page->sendPageCommand(6, hex("4501"), QStringLiteral("地址"), nullptr, &error, nullptr, -1, 0));
        QVERIFY(completed.wait(2000));
        QCOMPARE(logLines(page).last(), QStringLiteral("CMD 6 已采用设备返回的轮询地址 5。"));
        QCOMPARE(page->deviceProfile().pollingAddress, 5);
        QCOMPARE(page->deviceProfile().addressMode, HartAddressMode::LongAddress);
        QCOMPARE(page->deviceProfile().longAddress, longAddress);
        // Unlike a new address chosen in the editor, an address taken over from command 6 keeps
        // the identity and the long-address mode, since the device is still the same one.
        QVERIFY(page->onlineDeviceIdentity() == identity);
    }

    void disconnectAndVanishingDevice()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        PageSignals recorded(page);
        buttonNamed(page, QStringLiteral("断开"))->click();
        QVERIFY(!page->serialController()->isOpen());
        QCOMPARE(logLines(page).last(), QStringLiteral("已断开"));
        // Disconnecting clears the identity but announces no profile change.
        QCOMPARE(recorded.take(), QStringList {QStringLiteral("identity(0)")});
        QVERIFY(buttonNamed(page, QStringLiteral("连接"))->isEnabled());
        QVERIFY(SessionPageDriver::portCombo(page)->isEnabled());

        // Again, then the device goes away with a request outstanding.
        buttonNamed(page, QStringLiteral("连接"))->click();
        QTRY_VERIFY(page->onlineDeviceIdentity().valid);
        QTRY_COMPARE(logLines(page).last(), QStringLiteral("扫描结束。"));
        simulator->setFault(3, HartSimFault::silence());
        QString error;
        quint64 transaction = 0;
        // The time-out of 5000 ms keeps the request outstanding when the simulator stops, so it
        // ends as a failure of the link and not as a time-out.
        QVERIFY(page->sendPageCommand(3, {}, QStringLiteral("读"), nullptr, &error, &transaction, 5000, 0));
        recorded.take();
        const int before = int(logLines(page).size());
        simulator->stop();
        QTRY_VERIFY(!page->serialController()->isOpen());
        const QStringList lines = logSince(before);
        // The port error has to come first and the disconnect message last. The failed transaction
        // lies between them, which makes at least three lines.
        QVERIFY2(lines.size() >= 3 && lines.first().startsWith(QStringLiteral("错误: ")), qPrintable(lines.join('|')));
        QVERIFY(lines.contains(QStringLiteral("CMD 3 事务失败：HART 传输已断开")));
        QCOMPARE(lines.last(), QStringLiteral("已断开"));
        QVERIFY(recorded.events.contains(QStringLiteral("failed(%1,3,HART 传输已断开)").arg(transaction)));
        QVERIFY(!page->onlineDeviceIdentity().valid);
        QVERIFY(buttonNamed(page, QStringLiteral("连接")));
    }

    void destroyingThePageWithAPendingWrite()
    {
        QVERIFY(startSimulator());
        QVERIFY(connectAndIdentify());
        auto* controller = page->findChild<HartOperationController*>();
        QVERIFY(controller);
        simulator->setFault(17, HartSimFault::silence());
        QStringList seen;
        // The witness is not a child of the page, so its connections can still deliver signals
        // raised while the page is being destroyed. It is declared after the list its lambdas
        // write to and is therefore destroyed before it.
        QObject witness;
        connect(controller, &HartOperationController::operationFailed, &witness,
                [&](quint64, int command, const QString& message) { seen << QStringLiteral("%1:%2").arg(command).arg(message); });
        connect(page.data(), &HomePage::hartTransactionFailed, &witness,
                [&](quint64, int command, const QString& message) { seen << QStringLiteral("relay %1:%2").arg(command).arg(message); });
        ModalDialogAnswerer answerer;
        // The answer is prepared before execute is called, because a modal confirmation holds up
        // the call until someone answers it.
        answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("Yes")));
        QString error;
        QVERIFY(controller->execute(builtInCommand(17),
                                    HartCommandRepository::builtInCommands(), QByteArray(24, char(0x41)),
                                    QStringLiteral("写消息"), QStringLiteral("CMD17"), &error, false)
                != 0);
        // Waiting until the simulator has received the write makes sure that it is really on its
        // way, and unanswered, when the page is deleted.
        QTRY_COMPARE(simulator->requestCommands().count(17), 1);
        delete page;
        QVERIFY(!page);
        // Both messages must have arrived by the time delete returns, since no event loop runs
        // afterwards. The page's relay reports the failure before the witness's own connection to
        // the controller does, so the page must still be able to relay at that point.
        QCOMPARE(seen, (QStringList {QStringLiteral("relay 17:操作控制器已关闭"), QStringLiteral("17:操作控制器已关闭")}));
    }
};

// The test class with Q_OBJECT is defined in this source file, so the code generated by moc has to
// be included after it. The macro also creates the application object that the page's widgets
// need.
QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
