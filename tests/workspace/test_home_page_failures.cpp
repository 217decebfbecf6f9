// Failure paths of the HART session page against the simulated device: a command 0 answer that
// carries no usable identity, a scan step the full transaction queue turns away, and the standard
// command card with no command to offer.

#include "session_page_fixture.h"

#include <QSignalSpy>
#include <QtTest>

class TestHomePageFailures : public QObject
{
    Q_OBJECT

private:
    SessionPageFixture fixture;

    HomePage* page() const { return fixture.page; }
    HartDeviceSimulator* simulator() const { return fixture.simulator.get(); }

    QLabel* standardCardLabel(const QString& objectName) const { return page()->findChild<QLabel*>(objectName); }

    // The connection card's label of the identified device.
    QLabel* identifiedDeviceLabel() const
    {
        for (QLabel* label : page()->findChildren<QLabel*>()) {
            if (label->styleSheet() == QStringLiteral("color: #0f7b0f;"))
                return label;
        }
        return nullptr;
    }

    // The labels of the page that show exactly `text`.
    QList<QLabel*> labelsShowing(const QString& text) const
    {
        QList<QLabel*> found;
        for (QLabel* label : page()->findChildren<QLabel*>()) {
            if (label->text() == text)
                found << label;
        }
        return found;
    }

private slots:
    void init() { fixture.init(); }
    void cleanup() { fixture.cleanup(); }

    // A command 0 answer without a usable identity clears the identity and leaves the profile as
    // it was, whether the answer came to the standard card's command 0 or to a scan step.
    void command0AnswerWithoutAnIdentity_data()
    {
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<bool>("viaScan");

        QTest::newRow("11 bytes, card") << true << false;
        QTest::newRow("expansion code 0, card") << false << false;
        QTest::newRow("11 bytes, scan") << true << true;
        QTest::newRow("expansion code 0, scan") << false << true;
    }

    void command0AnswerWithoutAnIdentity()
    {
        QFETCH(bool, truncated);
        QFETCH(bool, viaScan);
        QVERIFY(fixture.identifiedDevice());
        const HartDeviceProfile identified = page()->deviceProfile();
        QCOMPARE(identified.addressMode, HartAddressMode::LongAddress);
        QByteArray answer = simulator()->command0Payload();
        if (truncated)
            answer.truncate(11);
        else
            answer[0] = char(0x00);
        simulator()->setCannedResponse(0, answer);
        QVERIFY(fixture.selectStandardCommand(0));
        QLabel* deviceLabel = identifiedDeviceLabel();
        QVERIFY(deviceLabel);
        const QString deviceText = deviceLabel->text();
        QSignalSpy identities(page(), &HomePage::onlineDeviceIdentityChanged);
        QSignalSpy profiles(page(), &HomePage::deviceProfileChanged);
        QSignalSpy completed(page(), &HomePage::hartTransactionCompleted);
        const int before = fixture.logCount();

        fixture.button(viaScan ? QStringLiteral("搜索当前地址") : QStringLiteral("发送命令"))->click();
        const QString refusal = QStringLiteral("CMD 0 身份无效：CMD 0 身份数据不完整或 expansion code 无效");
        QTRY_VERIFY(fixture.logSince(before).contains(refusal));
        QCOMPARE(fixture.logSince(before).count(refusal), 1);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!page()->onlineDeviceIdentity().valid);
        // The identity is announced gone once: by the answer, or already by the scan step.
        QCOMPARE(identities.count(), 1);
        QVERIFY(!identities.at(0).at(0).value<HartOnlineDeviceIdentity>().valid);
        const HartDeviceProfile after = page()->deviceProfile();
        if (viaScan) {
            // The scan step moved the editor to address 0 in the short form; the answer keeps it there.
            QCOMPARE(profiles.count(), 1);
            QCOMPARE(after.addressMode, HartAddressMode::ShortAddress);
            QCOMPARE(after.pollingAddress, 0);
            QTRY_COMPARE(fixture.logLines().last(), QStringLiteral("扫描结束。"));
        } else {
            QCOMPARE(profiles.count(), 0);
            QCOMPARE(after.addressMode, HartAddressMode::LongAddress);
            QCOMPARE(after.longAddress, identified.longAddress);
            QTRY_VERIFY(fixture.logSince(before).contains(QStringLiteral("CMD 0 读取完成。")));
        }
        QCOMPARE(after.preambleCount, identified.preambleCount);
        QCOMPARE(after.configurationChangeCounter, identified.configurationChangeCounter);
        // The connection card keeps showing the device last identified.
        QCOMPARE(deviceLabel->text(), deviceText);
        QCOMPARE(simulator()->requestCommands(), QList<int>{0});
    }

    // A scan step that the full transaction queue turns away ends the scan before it touches the
    // identity or the device editor.
    void scanStepRefusedByAFullQueue_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("lines");

        const QString refusal = QStringLiteral("扫描发送失败：HART 事务队列已满（最多 128 条）");
        const QString end = QStringLiteral("扫描结束。");
        QTest::newRow("current address") << "搜索当前地址" << QStringList{refusal, end};
        QTest::newRow("range") << "扫描地址 0-63" << QStringList{QStringLiteral("开始扫描地址 0-63。"), refusal, end};
    }

    void scanStepRefusedByAFullQueue()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, lines);
        QVERIFY(fixture.identifiedDevice());
        simulator()->setFault(1, HartSimFault::silence());
        for (int i = 0; i < 128; ++i) {
            QString error;
            QVERIFY2(page()->sendPageCommand(1, {}, QStringLiteral("排队"), nullptr, &error, nullptr, -1, 0),
                     qPrintable(error));
        }
        const HartOnlineDeviceIdentity identity = page()->onlineDeviceIdentity();
        const HartDeviceProfile profile = page()->deviceProfile();
        QSignalSpy identities(page(), &HomePage::onlineDeviceIdentityChanged);
        QSignalSpy profiles(page(), &HomePage::deviceProfileChanged);
        const int before = fixture.logCount();

        fixture.button(button)->click();
        QCOMPARE(fixture.logSince(before), lines);
        QCOMPARE(identities.count(), 0);
        QCOMPARE(profiles.count(), 0);
        QVERIFY(page()->onlineDeviceIdentity() == identity);
        QCOMPARE(page()->deviceProfile().addressMode, profile.addressMode);
        QCOMPARE(page()->deviceProfile().pollingAddress, profile.pollingAddress);
        QTest::qWait(100);
        QCOMPARE(simulator()->requestCommands().count(0), 0);
    }

    // With no command selected the standard card says so, offers no editor and sends nothing.
    void noCommandToOffer()
    {
        QVERIFY(fixture.identifiedDevice());
        fixture.standardCommandCombo()->setCurrentIndex(-1);
        const QString none = QStringLiteral("没有可用命令");
        QLabel* hint = standardCardLabel(QStringLiteral("standardCommandInputHint"));
        QVERIFY(hint);
        QCOMPARE(hint->text(), none);
        // The hint and the description above the editors.
        QCOMPARE(labelsShowing(none).size(), 2);
        QWidget* inputs = page()->findChild<QWidget*>(QStringLiteral("standardCommandInputPanel"));
        QVERIFY(inputs);
        QVERIFY(inputs->findChildren<QLineEdit*>().isEmpty());
        QVERIFY(inputs->findChildren<QComboBox*>().isEmpty());
        QVERIFY(fixture.framePreview()->toPlainText().isEmpty());

        const int before = fixture.logCount();
        fixture.button(QStringLiteral("发送命令"))->click();
        QCOMPARE(fixture.logSince(before), QStringList{QStringLiteral("未选择命令。")});
        QTest::qWait(100);
        QVERIFY(simulator()->requests().isEmpty());

        // A selection brings the card back.
        QVERIFY(fixture.selectStandardCommand(1));
        QVERIFY(labelsShowing(none).isEmpty());
        QVERIFY(!fixture.framePreview()->toPlainText().isEmpty());
    }
};

QTEST_MAIN(TestHomePageFailures)
#include "test_home_page_failures.moc"
