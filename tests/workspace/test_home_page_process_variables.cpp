// The process variables of the HART session page: the value cards of PV, SV, TV and QV fed from
// answers of commands 1, 2, 3 and 33 and from burst frames of the identified device, the log lines
// of loop current, percent of range and other device variables, and the live curve that collects
// points while its window is closed.

#include "realtime_plot_widget.h"
#include "session_page_fixture.h"

#include <QDialog>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Values of the simulated device, given as text: "nan" for a NaN.
float valueOf(const QString& text)
{
    // toFloat() returns 0 for text that is not a number, so a typing error in a data row shows up
    // as a wrong card value and not as a crash.
    return text == QLatin1String("nan") ? std::numeric_limits<float>::quiet_NaN() : text.toFloat();
}

} // namespace

// Sets values in the simulated device, lets the page read or receive them, and compares cards, new
// log lines and curve points with the expected texts. The fixture is set up and torn down around
// each test function and each data row, so cards start out waiting and the curve starts out empty.
class TestHomePageProcessVariables : public QObject
{
    Q_OBJECT

private:
    SessionPageFixture fixture;

    // Asked from the fixture on each call and not stored, so that it follows the page of the
    // current test.
    HomePage* page() const { return fixture.page; }

    // "value|detail" of each card, PV to QV.
    QStringList cards() const
    {
        // Each name adds exactly one entry, "missing" included, so the list has four entries and
        // stays in the order PV, SV, TV, QV whatever is found.
        QStringList texts;
        for (const QString& name : {QStringLiteral("PV"), QStringLiteral("SV"), QStringLiteral("TV"), QStringLiteral("QV")}) {
            QLabel* nameLabel = nullptr;
            for (QLabel* label : page()->findChildren<QLabel*>()) {
                // The name alone is not enough, since another label on the page may show the same
                // text; the fixed height of 82 picks out the value card. If several labels fit,
                // the last one counts.
                if (label->text() == name && label->parentWidget()->height() == 82)
                    nameLabel = label;
            }
            if (!nameLabel) {
                texts << QStringLiteral("missing");
                continue;
            }
            // The card holds its name, its detail and its value, in that order of creation.
            const QList<QLabel*> labels = nameLabel->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            // Index 2 is the value and index 1 the detail. The size check keeps both in range and
            // turns a changed card layout into "missing".
            texts << (labels.size() == 3 ? QStringLiteral("%1|%2").arg(labels.at(2)->text(), labels.at(1)->text())
                                         : QStringLiteral("missing"));
        }
        return texts;
    }

    // findChild() searches the whole object tree, hidden windows included, so the plot is found
    // while its dialog is closed.
    FluentQt::RealtimePlotWidget* plot() const { return page()->findChild<FluentQt::RealtimePlotWidget*>(); }

    QDialog* curveDialog() const
    {
        for (QDialog* dialog : page()->findChildren<QDialog*>()) {
            // The page may own other dialogs as well, so the title decides. The result is null
            // when none matches.
            if (dialog->windowTitle() == QStringLiteral("实时曲线"))
                return dialog;
        }
        return nullptr;
    }

    // Sends a read to the identified device and waits until the page has decoded its answer.
    bool read(int command, const QByteArray& data)
    {
        // The spy has to exist before the request goes out, or an early completion would be lost.
        // The method returns false both for a refused request, whose reason goes to the test
        // output, and for an answer that does not arrive within three seconds.
        QSignalSpy completed(page(), &HomePage::hartTransactionCompleted);
        QString error;
        if (!page()->sendPageCommand(command, data, QStringLiteral("读"), nullptr, &error, nullptr, -1, 0)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return completed.wait(3000);
    }

    static QStringList waiting() { return QStringList(4, QStringLiteral("--|等待数据")); }

private slots:
    void init() { fixture.init(); }
    void cleanup() { fixture.cleanup(); }

    void cardsAndCurveAtStart()
    {
        QCOMPARE(cards(), waiting());
        FluentQt::RealtimePlotWidget* curve = plot();
        QVERIFY(curve);
        QCOMPARE(curve->seriesCount(), 4);
        const QStringList names = {QStringLiteral("PV"), QStringLiteral("SV"), QStringLiteral("TV"), QStringLiteral("QV")};
        const QStringList colors = {QStringLiteral("#0f9f8f"), QStringLiteral("#3b82f6"), QStringLiteral("#d99016"),
                                    QStringLiteral("#a855f7")};
        // The series have the same order as the cards, which the later tests rely on when they
        // address the series by index.
        for (int series = 0; series < 4; ++series) {
            QCOMPARE(curve->seriesName(series), names.at(series));
            QCOMPARE(curve->seriesColor(series).name(), colors.at(series));
        }
        QCOMPARE(curve->capacity(), 3600);
        QCOMPARE(curve->maxVisiblePoints(), 240);
        QCOMPARE(curve->visibleSpan(), 120.0);
        QVERIFY(curve->autoScroll() && curve->autoYRange() && curve->legendVisible());
        QVERIFY(!curve->areaFillEnabled() && !curve->pointMarkersVisible());
        // The dialog exists from the start but stays hidden, so the curve has a place to collect
        // points before anyone opens it.
        QVERIFY(curveDialog() && !curveDialog()->isVisible() && !curveDialog()->isModal());
    }

    void answersFeedTheCards_data()
    {
        // Command 3 answers hold 4 bytes of loop current and 5 bytes (unit code and float) per
        // variable: 4 + 2 * 5 = 14 and 4 + 4 * 5 = 24. command3Length forces another length; the
        // rows with -1 get the length that follows from the number of variables.
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("values");           // PV, SV, TV, QV of the device
        QTest::addColumn<QString>("units");            // their unit codes
        QTest::addColumn<int>("command3Variables");
        QTest::addColumn<int>("command3Length");
        QTest::addColumn<int>("physicalSignaling");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("log");

        const QString untouched = QStringLiteral("--|等待数据");
        // 0C is unit code 12, kPa. 41480000 is the float 12.5: exponent 130 - 127 = 3, mantissa
        // 1.5625, and 1.5625 * 8 = 12.5.
        QTest::newRow("1: 0C 41 48 00 00")
            << 1 << QByteArray() << "12.5,0,0,0" << "12,32,32,32" << 4 << -1 << 0
            << QStringList {QStringLiteral("12.500 kPa|CMD 1"), untouched, untouched, untouched} << QStringList();
        // 12 mA lies in the middle of 4 to 20 mA, (12 - 4) / 16 = 50 %. Neither value belongs to a
        // card, so the cards stay waiting and no curve point is added.
        QTest::newRow("2: loop current and percent of range")
            << 2 << QByteArray() << "0,0,0,0" << "32,32,32,32" << 4 << -1 << 0 << waiting()
            << QStringList {QStringLiteral("CMD 2 模拟输出：12.000 mA"), QStringLiteral("CMD 2 量程百分比：50.000 %")};
        // The same number as above; only the physical signaling code differs and changes the unit
        // in the log line.
        QTest::newRow("2: voltage mode")
            << 2 << QByteArray() << "0,0,0,0" << "32,32,32,32" << 4 << -1 << 1 << waiting()
            << QStringList {QStringLiteral("CMD 2 模拟输出：12.000 V DC"), QStringLiteral("CMD 2 量程百分比：50.000 %")};
        QTest::newRow("3: 14 bytes")
            << 3 << QByteArray() << "1.5,-2.25,0,0" << "12,32,32,32" << 2 << -1 << 0
            << QStringList {QStringLiteral("1.500 kPa|CMD 3"), QStringLiteral("-2.250 °C|CMD 3"), untouched, untouched}
            << QStringList {QStringLiteral("CMD 3 模拟输出：12.000 mA")};
        // 13 bytes fit no whole number of variables, (13 - 4) / 5 = 1.8, so nothing is taken from
        // the answer, not even the loop current in front.
        QTest::newRow("3: 13 bytes") << 3 << QByteArray() << "1.5,2,3,4" << "12,32,32,32" << 4 << 13 << 0 << waiting()
                                     << QStringList();
        // Three special cases in one answer: a NaN leaves its card as it was, unit code 250 shows
        // the bare number, and a code without a known name appears as "unit 200".
        QTest::newRow("3: 24 bytes, NaN SV")
            << 3 << QByteArray() << "1,nan,3,4" << "12,12,250,200" << 4 << -1 << 0
            << QStringList {QStringLiteral("1.000 kPa|CMD 3"), untouched, QStringLiteral("3.000|CMD 3"),
                            QStringLiteral("4.000 unit 200|CMD 3")}
            << QStringList {QStringLiteral("CMD 3 模拟输出：12.000 mA")};
        // F7 is 247, the code for SV, and feeds a card. 05 is an ordinary device variable without
        // a card, so its value appears only in the log.
        QTest::newRow("33: SV and device variable 5")
            << 33 << hex("F705") << "0,7.5,0,0" << "32,12,32,32" << 4 << -1 << 0
            << QStringList {untouched, QStringLiteral("7.500 kPa|CMD 33 · SV（代码 247）"), untouched, untouched}
            << QStringList {QStringLiteral("CMD 33 设备变量 5：7.250 °C")};
        // F6 is PV (246) and F9 is QV (249). A NaN is dropped silently: the card stays waiting and
        // no log line appears.
        QTest::newRow("33: NaN QV skipped")
            << 33 << hex("F6F9") << "2,0,0,nan" << "12,32,32,32" << 4 << -1 << 0
            << QStringList {QStringLiteral("2.000 kPa|CMD 33 · PV（代码 246）"), untouched, untouched, untouched}
            << QStringList();
        // Command 9 carries values for the same codes, but here it must leave the cards, the log
        // and the curve alone.
        QTest::newRow("9: not a process-value answer")
            << 9 << hex("F6F7") << "1,2,3,4" << "32,32,32,32" << 4 << -1 << 0 << waiting() << QStringList();
    }

    void answersFeedTheCards()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, data);
        QFETCH(QString, values);
        QFETCH(QString, units);
        QFETCH(int, command3Variables);
        QFETCH(int, command3Length);
        QFETCH(int, physicalSignaling);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, log);
        QVERIFY(fixture.startSimulator());
        // A reference into the simulator, so the assignments below take effect directly. They are
        // made before the page connects, so that the device has its final values from the first
        // exchange on.
        HartSimDeviceConfig& device = fixture.simulator->config();
        for (int index = 0; index < 4; ++index) {
            // section() with equal start and end picks one field: index 2 of "12,12,250,200" is
            // "250".
            device.values[index] = valueOf(values.section(QLatin1Char(','), index, index));
            device.unitCodes[index] = quint8(units.section(QLatin1Char(','), index, index).toUInt());
        }
        device.command3Variables = command3Variables;
        device.command3Length = command3Length;
        device.physicalSignalingCode = quint8(physicalSignaling);
        QVERIFY(fixture.connectAndIdentify());
        const int pointsBefore = plot()->pointCount(0) + plot()->pointCount(1) + plot()->pointCount(2)
            + plot()->pointCount(3);
        const int before = fixture.logCount();
        QVERIFY(read(command, data));
        // QFETCH has declared a local variable named cards that hides the method, so the call
        // needs this->.
        QCOMPARE(this->cards(), cards);
        QCOMPARE(fixture.logSince(before), log);
        // One curve point per card that changed.
        const int updated = int(cards.size() - cards.count(QStringLiteral("--|等待数据")));
        // The NaN row for command 3 changes three cards, 4 - 1 = 3, and so adds three points.
        // Comparing with the count taken before the read keeps earlier points out of the result.
        QCOMPARE(plot()->pointCount(0) + plot()->pointCount(1) + plot()->pointCount(2) + plot()->pointCount(3),
                 pointsBefore + updated);
    }

    void burstsFromTheIdentifiedDeviceOnly_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("from");     // "device", "master bits", "foreign", "short N"
        QTest::addColumn<QString>("pv");
        QTest::addColumn<QStringList>("log");

        const QString untouched = QStringLiteral("--|等待数据");
        QTest::newRow("1 from the device") << 1 << 0 << "device" << QStringLiteral("12.500 kPa|Burst CMD 1") << QStringList();
        // The top two bits of the first address byte tell the master and the burst mode, not the
        // device, so they must not count when the sender is compared with the identified device.
        QTest::newRow("1, master and burst bits set") << 1 << 0 << "master bits"
                                                      << QStringLiteral("12.500 kPa|Burst CMD 1") << QStringList();
        QTest::newRow("1 from another device") << 1 << 0 << "foreign" << untouched << QStringList();
        QTest::newRow("1 short, own polling address") << 1 << 0 << "short 0" << QStringLiteral("12.500 kPa|Burst CMD 1")
                                                      << QStringList();
        QTest::newRow("1 short, another polling address") << 1 << 0 << "short 5" << untouched << QStringList();
        // Code 8 is treated as a warning: it is logged and the value is still used. Code 16 in the
        // next-but-one line is an error, and the value is dropped without a log line.
        QTest::newRow("1 with warning 8")
            << 1 << 8 << "device" << QStringLiteral("12.500 kPa|Burst CMD 1")
            << QStringList {QStringLiteral("Burst CMD 1 返回警告%1，继续解析过程变量。").arg(hartResponseStatusText(8))};
        QTest::newRow("1 with error 16") << 1 << 16 << "device" << untouched << QStringList();
        QTest::newRow("2") << 2 << 0 << "device" << untouched
                           << QStringList {QStringLiteral("Burst CMD 2 模拟输出：12.000 mA"),
                                           QStringLiteral("Burst CMD 2 量程百分比：50.000 %")};
        QTest::newRow("3") << 3 << 0 << "device" << QStringLiteral("12.500 kPa|Burst CMD 3")
                           << QStringList {QStringLiteral("Burst CMD 3 模拟输出：12.000 mA")};
        QTest::newRow("33") << 33 << 0 << "device" << QStringLiteral("12.500 kPa|Burst CMD 33 · PV（代码 246）")
                            << QStringList();
    }

    void burstsFromTheIdentifiedDeviceOnly()
    {
        QFETCH(int, command);
        QFETCH(int, code);
        QFETCH(QString, from);
        QFETCH(QString, pv);
        QFETCH(QStringList, log);
        QVERIFY(fixture.startSimulator());
        HartDeviceSimulator* simulator = fixture.simulator.get();
        simulator->config().unitCodes[0] = 12;
        simulator->config().values[0] = 12.5f;
        QVERIFY(fixture.connectAndIdentify());
        // Stays empty in the "device" rows, which give sendBurst() no address of their own.
        QByteArray address;
        if (from == QLatin1String("master bits")) {
            address = simulator->uniqueAddress();
            // Sets both bits whatever they were before: a first byte of 0x26 would become 0xE6.
            address[0] = char(quint8(address.at(0)) | 0xC0);
        } else if (from == QLatin1String("foreign")) {
            address = simulator->uniqueAddress();
            // Flips a single bit in the last of the five bytes, the smallest difference that still
            // makes it another device.
            address[4] = char(quint8(address.at(4)) ^ 0x01);
        } else if (from.startsWith(QLatin1String("short "))) {
            // mid(6) skips "short " with its space, so "short 5" gives 5 and the address byte
            // 0x85.
            address = QByteArray(1, char(0x80 | from.mid(6).toInt()));
        }
        // A burst that is rejected changes no card and may log nothing, so the observed frame is
        // the one thing that can be waited for in all rows.
        QSignalSpy seen(page(), &HomePage::hartTraceFrameObserved);
        const int before = fixture.logCount();
        simulator->sendBurst(command, quint8(code), address);
        QVERIFY(seen.wait(2000));
        QCOMPARE(cards().first(), pv);
        QCOMPARE(fixture.logSince(before), log);
    }

    void burstsBeforeAnIdentityAreIgnored()
    {
        QVERIFY(fixture.startSimulator());
        HartDeviceSimulator* simulator = fixture.simulator.get();
        QVERIFY(fixture.connectAndIdentify());
        // Another polling address in the editor: the identity is gone, the profile keeps the long
        // address that the burst comes from.
        fixture.pollingAddressCombo()->setCurrentIndex(1);
        QVERIFY(!page()->onlineDeviceIdentity().valid);
        // The first byte is left out because its top bits can differ between the stored address
        // and the device's own. With the rest equal, only the absent identity can keep the burst
        // away from the cards.
        QCOMPARE(page()->deviceProfile().longAddress.mid(1), simulator->uniqueAddress().mid(1));
        QSignalSpy seen(page(), &HomePage::hartTraceFrameObserved);
        simulator->sendBurst(3);
        QVERIFY(seen.wait(2000));
        QCOMPARE(cards(), waiting());
    }

    void curveCollectsWhileItsWindowIsClosed()
    {
        QVERIFY(fixture.startSimulator());
        HartSimDeviceConfig& device = fixture.simulator->config();
        QVERIFY(fixture.connectAndIdentify());
        // Round 2 sets 2, 12, 22 and 32, so each series ends at 10 * series + 2 and a value in the
        // wrong series would be noticed.
        for (int round = 0; round < 3; ++round) {
            for (int index = 0; index < 4; ++index)
                device.values[index] = float(10 * index + round);
            QVERIFY(read(3, QByteArray()));
        }
        FluentQt::RealtimePlotWidget* curve = plot();
        QVERIFY(!curveDialog()->isVisible());
        for (int series = 0; series < 4; ++series) {
            const QList<QPointF> points = curve->points(series);
            // Exactly one point per read. This also shows that connecting and identifying add
            // none.
            QCOMPARE(points.size(), 3);
            QCOMPARE(points.last().y(), double(10 * series + 2));
            // Two points may carry the same time, so equality is allowed.
            QVERIFY(points.first().x() <= points.last().x());
        }
        fixture.button(QStringLiteral("查看实时曲线"))->click();
        QVERIFY(curveDialog()->isVisible());
        QCOMPARE(curveDialog()->windowTitle(), QStringLiteral("实时曲线"));
        // The history is inside the 120-second window.
        QCOMPARE(curve->visiblePoints(0).size(), 3);
        QVERIFY(curve->visibleXMinimum() <= curve->points(0).first().x());
        // Nothing resets the cards or the curve when the device goes away.
        fixture.button(QStringLiteral("断开"))->click();
        QCOMPARE(curve->pointCount(0), 3);
        // 2.000 is PV from the last round, 10 * 0 + 2. The unit after it is left open.
        QVERIFY(cards().first().startsWith(QStringLiteral("2.000 ")));
    }
};

QTEST_MAIN(TestHomePageProcessVariables)
#include "test_home_page_process_variables.moc"
