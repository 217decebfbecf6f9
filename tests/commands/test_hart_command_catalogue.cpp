/*
 * Holds the built-in HART command list to a fixed table, value by value, and checks the lookup and
 * the default payloads that go with it. Each test asks HartCommandRepository::builtInCommands()
 * for its own list, so no test depends on another. The data rows check the content of one command
 * at a time, while a separate list of numbers checks order, gaps and duplicates. A new, removed or
 * moved command therefore needs changes in the rows, in the number list, in the count of 37 and in
 * the positions used by the lookup and independence tests.
 */
#include "hart_command.h"
#include "hart_command_internal.h"

#include <QTest>

namespace {

// QByteArray::fromHex skips characters that are not hexadecimal digits, so a typing mistake here
// shortens the expected bytes instead of failing.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A long-address profile with the five address bytes that a HART long frame carries. The counter
// is set to 9 so that it differs from a profile whose counter is zero.
HartDeviceProfile longProfile()
{
    HartDeviceProfile profile;
    profile.addressMode = HartAddressMode::LongAddress;
    profile.longAddress = hex("2606123456");
    profile.configurationChangeCounter = 9;
    return profile;
}

} // namespace

class TestHartCommandCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void holdsTheRows_data();
    void holdsTheRows();
    void listsExactlyTheseNumbersInOrder();
    void callsAreIndependent();
    void findsTheFirstDefinitionOfANumber();
    void defaultPayloadsFrame();
};

// One row for each command. Hint and payload default to empty, and since QString and QByteArray
// compare null and empty as equal, a row doesn't tell the two apart.
void TestHartCommandCatalogue::holdsTheRows_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QByteArray>("payload");

    const QString u = QStringLiteral("Universal");
    const QString cp = QStringLiteral("Common Practice");
    const QString r = QStringLiteral("Read");
    const QString w = QStringLiteral("Write");
    const QString a = QStringLiteral("Action");
    const auto add = [](int number, const char16_t* name, const QString& category, const QString& access,
                        const char16_t* description, const char16_t* hint = u"",
                        const QByteArray& payload = QByteArray()) {
        // The command number becomes the row name, so a failure names the command and a single one
        // can be run by number.
        QTest::addRow("%d", number) << number << QString::fromUtf16(name) << category << access
                                    << QString::fromUtf16(description) << QString::fromUtf16(hint) << payload;
    };

    add(0, u"读取唯一标识", u, r, u"扫描设备并读取制造商、设备类型、设备 ID、HART 修订等基础身份信息。");
    add(1, u"读取主变量", u, r, u"读取 PV 单位和主变量值。");
    add(2, u"读取回路电流", u, r, u"读取回路电流和量程百分比。");
    add(3, u"读取动态变量", u, r, u"读取 PV/SV/TV/QV 以及回路电流。");
    // The hint asks for the address and then the loop current mode, so the payload 00 01 is
    // address 0 with mode byte 1.
    add(6, u"写轮询地址", u, w, u"设置短地址。发送前请确认现场设备和回路模式。",
        u"填写轮询地址（0-63）并选择回路电流模式，程序会自动编码。", hex("0001"));
    add(7, u"读取回路组态", u, r, u"读取轮询地址和回路电流模式。");
    add(8, u"读取变量分类", u, r, u"读取动态变量分类信息。");
    // F6 F7 F8 F9 are the decimal codes 246, 247, 248 and 249 that the hint names.
    add(9, u"读取变量和状态", u, r, u"读取设备变量、变量状态和扩展状态。",
        u"填写 1-8 个十进制设备变量码；默认 246/247/248/249 表示 PV/SV/TV/QV。", hex("F6F7F8F9"));
    add(11, u"按 Tag 读取唯一标识", u, r, u"按短 Tag 查询设备唯一标识。",
        u"填写最多 8 个字符的短 Tag，程序会自动转换为 Packed ASCII。");
    add(12, u"读取 Message", u, r, u"读取设备 Message 文本。");
    add(13, u"读取 Tag/Descriptor/Date", u, r, u"读取短 Tag、描述符和日期。");
    add(14, u"读取 PV 传感器信息", u, r, u"读取 PV 传感器上下限和最小量程。");
    add(15, u"读取输出信息", u, r, u"读取报警选择、传递函数、量程和阻尼等输出信息。");
    add(16, u"读取最终装配号", u, r, u"读取最终装配号。");
    add(17, u"写入 Message", u, w, u"写入最多 32 字符的设备 Message。",
        u"填写 Message 文本，程序会自动转换为 HART Packed ASCII。");
    add(18, u"写入 Tag/Descriptor/Date", u, w, u"写入 8 字符短 Tag、16 字符描述符和日期。",
        u"分别填写短 Tag、描述符和日期，程序会自动编码。");
    // The upper limit in the hint is the largest 24-bit number, 2^24 - 1 = 16777215.
    add(19, u"写入最终装配号", u, w, u"写入 24 位最终装配号。", u"填写十进制最终装配号（0-16777215）。");
    add(20, u"读取 Long Tag", u, r, u"读取长 Tag。");
    add(21, u"按 Long Tag 读取唯一标识", u, r, u"按 32 字符 Long Tag 查询设备唯一标识。",
        u"填写最多 32 个 ISO Latin-1 字符的 Long Tag。");
    add(22, u"写入 Long Tag", u, w, u"写入 32 字符 Long Tag。", u"填写最多 32 个 ISO Latin-1 字符的 Long Tag。");
    add(33, u"读取设备变量", cp, r, u"读取指定设备变量。",
        u"填写 1-4 个十进制设备变量码；246/247/248/249 表示 PV/SV/TV/QV。", hex("F6F7F8F9"));
    add(34, u"写入 PV 阻尼", cp, w, u"写入 PV 阻尼时间，单位秒。", u"4 字节 IEEE-754 大端 FLOAT。");
    add(35, u"写入 PV 量程", cp, w, u"写入 PV 单位码、量程上限和量程下限。",
        u"9 字节：单位码 1B + URV FLOAT 4B + LRV FLOAT 4B。");
    // The payload stays empty although the hint recommends two bytes: the counter comes from the
    // device, so no fixed default could be right.
    add(38, u"复位组态变化标志", u, a,
        u"复位 Configuration Changed 标志；HART 7 应携带最近一次 CMD 0 返回的组态变更计数器。",
        u"推荐 2 字节当前 Configuration Change Counter；仅在尚未读取计数器时保留空载荷的 HART 6 兼容行为。");
    // Four zero bytes are the float 0.0, which leaves fixed current mode. The default therefore
    // never sets an output value by itself.
    add(40, u"进入/退出固定电流模式", cp, w, u"设置固定模拟输出；0.0 表示退出固定模式。",
        u"电流模式填写 mA，电压模式填写 V DC；0 表示退出固定模式。", hex("00000000"));
    add(43, u"设置 PV 零点", cp, a, u"把当前施加过程设置为 PV 零点。");
    add(44, u"写入 PV 单位", cp, w, u"写入 PV 单位码。", u"1 字节 HART 单位码。");
    add(45, u"校正回路电流零点", cp, w, u"在固定最小电流模式下写入外部实测值。",
        u"4 字节 IEEE-754 大端 FLOAT；电流模式为 mA，电压模式为 V DC。");
    add(46, u"校正回路电流增益", cp, w, u"在固定最大电流模式下写入外部实测值。",
        u"4 字节 IEEE-754 大端 FLOAT；电流模式为 mA，电压模式为 V DC。");
    add(47, u"写入 PV 传递函数", cp, w, u"写入 PV 传递函数码。", u"1 字节 Common Table 3 枚举码。");
    add(48, u"读取附加状态", u, r, u"读取附加设备状态字节。");
    add(50, u"读取动态变量分配", cp, r, u"读取实际映射到 PV/SV/TV/QV 的设备变量码。");
    add(81, u"读取设备变量校正规则", cp, r, u"读取指定设备变量支持的 Trim 点、单位和允许范围。",
        u"1 字节实际设备变量码；可先用 CMD 50 获取 PV 映射。");
    add(82, u"写入设备变量校正点", cp, w, u"写入设备变量低点或高点校正值。",
        u"7 字节：设备变量码 + Trim Point 码（1 低/2 高）+ 单位码 + FLOAT。");
    add(105, u"读取 Burst 配置", cp, r, u"读取 Burst 消息配置；默认读取消息 0。", u"1 字节 Burst 消息号。", hex("00"));
    add(108, u"写入 Burst 命令号", cp, w, u"设置 Burst 响应命令；支持旧主机一字节兼容格式。",
        u"填写 16 位十进制命令号和 Burst 消息号；按当前 3 字节格式编码。");
    add(109, u"控制 Burst 模式", cp, w, u"启用或停用 Burst 消息 0。",
        u"选择 Burst 控制方式并填写消息号；按当前 2 字节格式编码。", hex("00"));
}

void TestHartCommandCatalogue::holdsTheRows()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, access);
    QFETCH(QString, description);
    QFETCH(QString, hint);
    QFETCH(QByteArray, payload);

    const QList<HartCommandDefinition> list = HartCommandRepository::builtInCommands();
    // Searches by number instead of position, so a wrong order fails only in
    // listsExactlyTheseNumbersInOrder and the rows still report on content.
    const auto it = std::find_if(list.cbegin(), list.cend(),
                                 [number](const HartCommandDefinition& d) { return d.commandNumber == number; });
    QVERIFY(it != list.cend());
    const HartCommandDefinition& d = *it;
    // The id is derived from the number: command 6 has "builtin:6".
    QCOMPARE(d.id, QStringLiteral("builtin:%1").arg(number));
    QCOMPARE(d.name, name);
    QCOMPARE(d.category, category);
    QCOMPARE(d.access, access);
    QCOMPARE(d.description, description);
    QCOMPARE(d.requestHint, hint);
    QCOMPARE(d.defaultPayload, payload);
    QCOMPARE(d.source, HartCommandSource::BuiltIn);
    QCOMPARE(d.nameSource, QStringLiteral("内置定义"));
    QCOMPARE(d.statusText, QStringLiteral("内置命令"));
    QVERIFY(d.sendable);
    // Exactly five commands are offered for polling, and all five have Read access in the table.
    // The comparison also fails when any other command gets the flag.
    QCOMPARE(d.pollingCandidate, number == 1 || number == 2 || number == 3 || number == 9 || number == 33);
    // From here on the checks cover what a DD would supply. A built-in definition leaves all of it
    // empty or zero, including the request and response fields.
    QVERIFY(!d.nameDiffersFromDdName);
    QCOMPARE(d.ddItemId, quint32(0));
    QVERIFY(d.ddName.isEmpty() && d.ddRevision.isEmpty());
    QVERIFY(d.requestItemNames.isEmpty() && d.replyItemNames.isEmpty());
    QVERIFY(d.requestFields.isEmpty() && d.responseFields.isEmpty());
}

void TestHartCommandCatalogue::listsExactlyTheseNumbersInOrder()
{
    QList<int> numbers;
    for (const HartCommandDefinition& d : HartCommandRepository::builtInCommands()) {
        numbers << d.commandNumber;
    }
    // The comparison is exact, so it catches a duplicate number, which the rows can't see because
    // they stop at the first match.
    const QList<int> expected{0,  1,  2,  3,  6,  7,  8,  9,  11, 12, 13, 14, 15, 16, 17, 18, 19,  20,  21,
                              22, 33, 34, 35, 38, 40, 43, 44, 45, 46, 47, 48, 50, 81, 82, 105, 108, 109};
    // Checks the expected list itself, so that an edit here that drops or adds a number is noticed
    // even if the table was changed the same way.
    QCOMPARE(expected.size(), 37);
    QCOMPARE(numbers, expected);
}

void TestHartCommandCatalogue::findsTheFirstDefinitionOfANumber()
{
    QList<HartCommandDefinition> list = HartCommandRepository::builtInCommands();
    const HartCommandDefinition* found = findHartCommand(list, 34);
    QVERIFY(found);
    // Position 21 is command 34: nineteen numbers come before 22, then 22 and 33 follow. Comparing
    // addresses shows that the result points into the caller's list and is no copy, so it must not
    // be used after the list changes.
    QCOMPARE(found, &list.at(21));
    // 4 lies in the gap between 3 and 6. A number that is not listed, a negative one and an empty
    // list all give null.
    QVERIFY(!findHartCommand(list, 4));
    QVERIFY(!findHartCommand(list, -1));
    QVERIFY(!findHartCommand({}, 0));
    // Two with one number: the first one.
    HartCommandDefinition second = list.at(21);
    second.name = QStringLiteral("后一个");
    // The duplicate goes right after the original and has another name, so the name tells which of
    // the two was found. The insertion can move the elements, which is why the lookup is run again
    // instead of using the earlier pointer.
    list.insert(22, second);
    QCOMPARE(findHartCommand(list, 34)->name, list.at(21).name);
}

// Changes one returned list and checks two others: one taken before the change and one taken after
// it. The first would show storage shared between results, the second a change that reached the
// source of the table.
void TestHartCommandCatalogue::callsAreIndependent()
{
    QList<HartCommandDefinition> first = HartCommandRepository::builtInCommands();
    const QList<HartCommandDefinition> second = HartCommandRepository::builtInCommands();
    first[0].name = QStringLiteral("改过");
    // Position 4 is command 6. Its payload 00 01 becomes 3F 01 here and must still be 00 01 in the
    // other lists.
    first[4].defaultPayload[0] = '\x3F';
    first.removeLast();

    const QList<HartCommandDefinition> third = HartCommandRepository::builtInCommands();
    for (const QList<HartCommandDefinition>* list : {&second, &third}) {
        QCOMPARE(list->size(), 37);
        QCOMPARE(list->at(0).name, QStringLiteral("读取唯一标识"));
        QCOMPARE(list->at(4).defaultPayload, hex("0001"));
    }
}

void TestHartCommandCatalogue::defaultPayloadsFrame()
{
    // Every default payload passes the request length check of its command; a command whose
    // request is not built from editor values goes out with its (empty) default payload as is.
    for (const HartCommandDefinition& d : HartCommandRepository::builtInCommands()) {
        // A command that takes editor values and has no default is skipped, because an empty
        // payload is not what it sends.
        if (d.defaultPayload.isEmpty() && hartStandardCommandUsesValueInput(d.commandNumber)) {
            continue;
        }
        QString error;
        // The frame builder and the length rule are checked separately. An empty text from
        // requestLengthRequirement means that the length is accepted.
        const HartBuiltFrame frame = buildHartCommandFrame(longProfile(), d.commandNumber, d.defaultPayload, &error);
        QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("CMD %1: %2").arg(d.commandNumber).arg(error)));
        QVERIFY(!frame.bytes.isEmpty());
        QVERIFY(requestLengthRequirement(d.commandNumber, d.defaultPayload.size()).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestHartCommandCatalogue)
#include "test_hart_command_catalogue.moc"
