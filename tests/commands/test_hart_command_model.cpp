/*
 * Checks the plain records behind a HART device profile and its commands: the state of fresh
 * objects, the display texts made from them, and a profile's trip through QVariant. Slots ending
 * in _data fill a table, and Qt Test then runs the partner slot once per row, so column names and
 * types must agree between the two. Enum values travel through the tables as int, which lets a row
 * carry a number that no enumerator has. The slots share no state; each builds its own records.
 */
#include "hart_command.h"

#include <QTest>
#include <QVariant>

class TestHartCommandModel : public QObject
{
    Q_OBJECT

private slots:
    void newRecordsHaveTheirDefaults();
    void sourceAndAddressModeTexts_data();
    void sourceAndAddressModeTexts();
    void addressTexts_data();
    void addressTexts();
    void summaryTexts_data();
    void summaryTexts();
    void profileTravelsInVariants();
};

void TestHartCommandModel::newRecordsHaveTheirDefaults()
{
    // A const object without an initialiser compiles only if the record has its own constructor or
    // gives each plain number and flag an initial value, so a scalar member added without one can
    // break the build here.
    const HartCommandField field;
    QCOMPARE(field.byteOffset, -1);
    QCOMPARE(field.byteSize, 0);
    // The cast puts quint64 on both sides, since QCOMPARE is strict about types and a bare int
    // literal may not match.
    QCOMPARE(field.bitMask, quint64(0));
    QCOMPARE(field.bitShift, 0);
    QCOMPARE(field.variableId, quint32(0));
    QVERIFY(!field.hasMinimum && !field.hasMaximum && !field.hasDefaultValue);
    QVERIFY(field.enumOptions.isEmpty() && field.bitFields.isEmpty() && field.type.isEmpty());

    const HartCommandDefinition definition;
    // -1 stands for "no number", because 0 is itself a real HART command.
    QCOMPARE(definition.commandNumber, -1);
    QCOMPARE(definition.source, HartCommandSource::BuiltIn);
    QCOMPARE(definition.ddItemId, quint32(0));
    QVERIFY(!definition.sendable && !definition.pollingCandidate && !definition.nameDiffersFromDdName);
    QVERIFY(definition.id.isEmpty() && definition.access.isEmpty() && definition.ddRevision.isEmpty());
    QVERIFY(definition.requestFields.isEmpty() && definition.responseFields.isEmpty());
    QVERIFY(definition.defaultPayload.isEmpty());

    const HartDeviceProfile profile;
    QCOMPARE(profile.pollingAddress, 0);
    QCOMPARE(profile.addressMode, HartAddressMode::ShortAddress);
    QVERIFY(profile.longAddress.isEmpty());
    QCOMPARE(profile.configurationChangeCounter, -1);
    // The default of 5 lies inside the 2 to 20 range that summaryText shows, so it is displayed
    // unchanged.
    QCOMPARE(profile.preambleCount, 5);
    QCOMPARE(profile.responseTimeoutMs, 1000);
    QVERIFY(profile.id.isEmpty() && profile.name.isEmpty() && profile.portName.isEmpty());

    const HartEnumOption option;
    QCOMPARE(option.value, 0);
    QVERIFY(option.label.isEmpty() && option.description.isEmpty());
}

void TestHartCommandModel::sourceAndAddressModeTexts_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("sourceText");
    QTest::addColumn<QString>("modeText");

    QTest::newRow("0") << 0 << QStringLiteral("基础") << QStringLiteral("短地址");
    QTest::newRow("1") << 1 << QStringLiteral("DD") << QStringLiteral("长地址");
    // One value feeds both functions. 0 selects the first text and the other tested numbers fall
    // to the second, so 7 and -1 still produce a readable text instead of an empty one.
    QTest::newRow("out of range") << 7 << QStringLiteral("DD") << QStringLiteral("长地址");
    QTest::newRow("negative") << -1 << QStringLiteral("DD") << QStringLiteral("长地址");
}

void TestHartCommandModel::sourceAndAddressModeTexts()
{
    QFETCH(int, value);
    QFETCH(QString, sourceText);
    QFETCH(QString, modeText);
    // The cast does no range check, so the odd rows really exercise the fallback of each function.
    QCOMPARE(hartCommandSourceText(static_cast<HartCommandSource>(value)), sourceText);
    QCOMPARE(hartAddressModeText(static_cast<HartAddressMode>(value)), modeText);
}

void TestHartCommandModel::addressTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pollingAddress");
    QTest::addColumn<QByteArray>("longAddress");
    QTest::addColumn<QString>("expected");

    // Ten hex digits give five bytes, which the long form prints as upper-case pairs: 80 01 23 45
    // 67.
    const QByteArray unique = QByteArray::fromHex("8001234567");
    QTest::newRow("short") << 0 << 12 << QByteArray() << QStringLiteral("轮询地址 12");
    QTest::newRow("short ignores a known long address") << 0 << 3 << unique << QStringLiteral("轮询地址 3");
    // A polling address is held to 0..63 in the text: 70 is shown as 63 and -4 as 0.
    QTest::newRow("short clamps high") << 0 << 70 << QByteArray() << QStringLiteral("轮询地址 63");
    QTest::newRow("short clamps low") << 0 << -4 << QByteArray() << QStringLiteral("轮询地址 0");
    // With no long address the text says so; it does not fall back to the polling address.
    QTest::newRow("long unknown") << 1 << 0 << QByteArray() << QStringLiteral("长地址未发现");
    QTest::newRow("long known") << 1 << 0 << unique << QStringLiteral("长地址 80 01 23 45 67");
    // The length is not checked, so two bytes print as AB CD.
    QTest::newRow("long of another length") << 1 << 0 << QByteArray::fromHex("ABCD")
                                            << QStringLiteral("长地址 AB CD");
    // An unknown mode counts as short here, while hartAddressModeText reads an unknown value as
    // long.
    QTest::newRow("only the long mode shows the long address") << 9 << 0 << unique << QStringLiteral("轮询地址 0");
}

void TestHartCommandModel::addressTexts()
{
    QFETCH(int, mode);
    QFETCH(int, pollingAddress);
    QFETCH(QByteArray, longAddress);
    QFETCH(QString, expected);

    HartDeviceProfile profile;
    profile.addressMode = static_cast<HartAddressMode>(mode);
    // The raw number is stored as it is, so the clamp must take effect by the time addressText
    // runs.
    profile.pollingAddress = pollingAddress;
    profile.longAddress = longAddress;
    QCOMPARE(profile.addressText(), expected);
}

void TestHartCommandModel::summaryTexts_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("preambles");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default") << QString() << 5 << QStringLiteral("未选择端口 | 轮询地址 0 | 前导符 5");
    QTest::newRow("too many preambles") << QString() << 30 << QStringLiteral("未选择端口 | 轮询地址 0 | 前导符 20");
    QTest::newRow("too few preambles") << QString() << 1 << QStringLiteral("未选择端口 | 轮询地址 0 | 前导符 2");
    QTest::newRow("port") << QStringLiteral("/dev/ttyUSB0") << 5
                          << QStringLiteral("/dev/ttyUSB0 | 轮询地址 0 | 前导符 5");
    // Filling the text with chained arg() calls would let a later value replace the %1 inside the
    // port name. The expected text keeps COM%1 whole.
    QTest::newRow("placeholder in a port name stays literal") << QStringLiteral("COM%1") << 7
                                                              << QStringLiteral("COM%1 | 轮询地址 0 | 前导符 7");
}

void TestHartCommandModel::summaryTexts()
{
    QFETCH(QString, port);
    QFETCH(int, preambles);
    QFETCH(QString, expected);

    // The address stays at its default, which is why each expected text has 轮询地址 0 in the middle.
    HartDeviceProfile profile;
    profile.portName = port;
    profile.preambleCount = preambles;
    QCOMPARE(profile.summaryText(), expected);
}

void TestHartCommandModel::profileTravelsInVariants()
{
    // Registration has to tolerate being repeated, so that several users of the type can each call
    // it.
    registerHartDeviceProfileMetaType();
    registerHartDeviceProfileMetaType();

    HartDeviceProfile profile;
    profile.id = QStringLiteral("home-device");
    profile.addressMode = HartAddressMode::LongAddress;
    profile.longAddress = QByteArray::fromHex("2606123456");
    profile.configurationChangeCounter = 17;

    const QVariant variant = QVariant::fromValue(profile);
    QVERIFY(variant.canConvert<HartDeviceProfile>());
    const HartDeviceProfile copy = variant.value<HartDeviceProfile>();
    QCOMPARE(copy.id, profile.id);
    QCOMPARE(copy.longAddress, profile.longAddress);
    QCOMPARE(copy.configurationChangeCounter, 17);
    // Lookup by string works only if the type is registered under exactly this spelling.
    QVERIFY(QMetaType::fromName("HartDeviceProfile").isValid());
}

// This main creates a QCoreApplication without any GUI. The moc output is included after it
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestHartCommandModel)
#include "test_hart_command_model.moc"
