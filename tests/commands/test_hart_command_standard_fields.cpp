/*
 * Pins down the input fields that hartStandardRequestInputFields offers for each command,
 * including their order, limits, default texts, hints and choices. Field records are flattened
 * into single lines of text, so a mismatch shows as a readable difference, and choice lists are
 * compared separately as value=label pairs. Other tests vary the device profile to see which
 * defaults and hints follow it, and scan command numbers to confirm which ones take value input.
 * Nothing is encoded here, and the tests keep no state between them.
 */
#include "hart_command.h"

#include <QDate>
#include <QTest>

#include <limits>

namespace {

// One field in one line: key|label|kind|minimum|maximum|maxCount|default|hint|optional|option count.
QString describe(const HartStandardInputField& f)
{
    return QStringList{f.key,
                       f.label,
                       QString::number(int(f.kind)),
                       QString::number(f.minimum),
                       QString::number(f.maximum),
                       QString::number(f.maxCount),
                       f.defaultText,
                       f.hint,
                       f.optional ? QStringLiteral("optional") : QStringLiteral("required"),
                       QString::number(f.options.size())}
        .join(QLatin1Char('|'));
}

QStringList describeAll(const QList<HartStandardInputField>& fields)
{
    QStringList lines;
    for (const HartStandardInputField& field : fields) {
        lines << describe(field);
    }
    return lines;
}

// Keeps the order of the options, so a reordered choice list fails as well as a changed label or
// value.
QString optionsText(const QList<HartStandardInputOption>& options)
{
    QStringList parts;
    for (const HartStandardInputOption& option : options) {
        parts << QStringLiteral("%1=%2").arg(option.value).arg(option.label);
    }
    return parts.join(QLatin1Char(';'));
}

// QList::value returns a default-constructed field when the index is out of range. A missing field
// therefore shows up as a failed comparison instead of a crash.
HartStandardInputField fieldOf(int command, int index, const HartDeviceProfile& profile = HartDeviceProfile())
{
    return hartStandardRequestInputFields(command, profile).value(index);
}

} // namespace

class TestHartCommandStandardFields : public QObject
{
    Q_OBJECT

private slots:
    void listsTheFields_data();
    void listsTheFields();
    void choiceOptions_data();
    void choiceOptions();
    void followsTheProfile_data();
    void followsTheProfile();
    void dateStartsToday();
    void valueInputCommands();
    void defaultFieldRecord();
};

void TestHartCommandStandardFields::listsTheFields_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("expected");

    // The hint states the same limit as the maxCount column, 8 for command 9 and 4 for command 33,
    // so the two have to change together.
    const QString codeHint8 = QStringLiteral("输入 1-8 个十进制码，用逗号或空格分隔");
    const QString codeHint4 = QStringLiteral("输入 1-4 个十进制码，用逗号或空格分隔");
    const QString unitHint = QStringLiteral("从 HART Common Table 2 选择工程单位");
    const QString valueHint = QStringLiteral("按所选单位输入工程值");
    // Lines used by more than one command are kept once. Commands 11 and 18 must describe the tag
    // identically, as must 21 and 22 the long tag.
    const QString tagLine = QStringLiteral("tag|短 Tag|3|0|0|8||最多 8 个 HART Packed ASCII 字符|required|0");
    const QString longTagLine = QStringLiteral("long_tag|Long Tag|3|0|0|32||最多 32 个 ISO Latin-1 字符|required|0");
    const QString variableLine = QStringLiteral("device_variable|设备变量码|0|0|255|0|0|设备定义的变量码（十进制）|required|0");
    const QString burstMessageLine = QStringLiteral("burst_message|Burst 消息号|0|0|255|0|0|十进制消息号|required|0");
    // Qt::ISODate writes a date as YYYY-MM-DD, the form that the field's hint asks for.
    const QString today = QDate::currentDate().toString(Qt::ISODate);

    // Reading the first line: key, label, kind 0, range 0 to 63, no count limit, default 0, hint,
    // required, no options. The second is kind 5, a choice, where the range stays 0 to 0 and the
    // two options carry the allowed values.
    QTest::newRow("6") << 6 << QStringList{
        QStringLiteral("polling_address|轮询地址|0|0|63|0|0|十进制 0-63|required|0"),
        QStringLiteral("loop_current_mode|回路电流模式|5|0|0|0|1|Common Table 16|required|2")};
    QTest::newRow("9") << 9 << QStringList{
        QStringLiteral("device_variables|设备变量码|2|0|255|8|246, 247, 248, 249|%1|required|0").arg(codeHint8)};
    QTest::newRow("11") << 11 << QStringList{tagLine};
    QTest::newRow("17") << 17 << QStringList{
        QStringLiteral("message|Message|3|0|0|32||最多 32 个 HART Packed ASCII 字符|required|0")};
    QTest::newRow("18") << 18 << QStringList{
        tagLine, QStringLiteral("descriptor|描述符|3|0|0|16||最多 16 个 HART Packed ASCII 字符|required|0"),
        QStringLiteral("date|日期|4|0|0|0|%1|格式 YYYY-MM-DD，可表示 1900-2155 年|required|0").arg(today)};
    QTest::newRow("19") << 19 << QStringList{
        QStringLiteral("final_assembly_number|最终装配号|0|0|16777215|0|0|十进制 0-16777215|required|0")};
    QTest::newRow("21") << 21 << QStringList{longTagLine};
    QTest::newRow("22") << 22 << QStringList{longTagLine};
    QTest::newRow("33") << 33 << QStringList{
        QStringLiteral("device_variables|设备变量码|2|0|255|4|246, 247, 248, 249|%1|required|0").arg(codeHint4)};
    QTest::newRow("34") << 34 << QStringList{QStringLiteral("damping_seconds|PV 阻尼|1|0|0|0|1.0|工程值，单位 s|required|0")};
    // The unit and both limits start empty, so a user has to fill in all three before the command
    // can be encoded.
    QTest::newRow("35") << 35 << QStringList{
        QStringLiteral("unit_code|PV 量程单位|6|0|0|0||%1|required|0").arg(unitHint),
        QStringLiteral("upper_range|量程上限 URV|1|0|0|0||%1|required|0").arg(valueHint),
        QStringLiteral("lower_range|量程下限 LRV|1|0|0|0||%1|required|0").arg(valueHint)};
    // The one field marked optional: it may stay empty because the counter can come from the
    // device profile.
    QTest::newRow("38") << 38 << QStringList{
        QStringLiteral("configuration_change_counter|组态变更计数器|0|0|65535|0||可留空；读取 CMD 0 后会自动使用设备计数器|optional|0")};
    QTest::newRow("40") << 40 << QStringList{QStringLiteral(
        "fixed_current|固定模拟输出|1|0|0|0|0.0|电流模式单位 mA；电压模式单位 V DC；0 表示退出固定模式|required|0")};
    QTest::newRow("44") << 44 << QStringList{QStringLiteral("unit_code|PV 单位|6|0|0|0||%1|required|0").arg(unitHint)};
    QTest::newRow("45") << 45 << QStringList{
        QStringLiteral("measured_current|外部实测模拟输出|1|0|0|0|4.0|电流模式单位 mA；电压模式单位 V DC|required|0")};
    // Commands 45 and 46 share the key and label and differ only in the default, 4.0 against 20.0.
    QTest::newRow("46") << 46 << QStringList{
        QStringLiteral("measured_current|外部实测模拟输出|1|0|0|0|20.0|电流模式单位 mA；电压模式单位 V DC|required|0")};
    // The 36 options are spelled out in choiceOptions_data, so adding or removing one means
    // changing both places.
    QTest::newRow("47") << 47 << QStringList{
        QStringLiteral("transfer_function|PV 传递函数|5|0|0|0|0|Common Table 3|required|36")};
    QTest::newRow("81") << 81 << QStringList{variableLine};
    QTest::newRow("82") << 82 << QStringList{
        variableLine, QStringLiteral("trim_point|校正点|5|0|0|0|1|Common Table 22|required|2"),
        QStringLiteral("unit_code|校正单位|6|0|0|0||%1|required|0").arg(unitHint),
        QStringLiteral("trim_value|当前施加值|1|0|0|0||%1|required|0").arg(valueHint)};
    QTest::newRow("105") << 105 << QStringList{burstMessageLine};
    QTest::newRow("108") << 108 << QStringList{
        QStringLiteral("burst_command|Burst 命令号|0|0|65535|0|1|16 位十进制命令号|required|0"), burstMessageLine};
    QTest::newRow("109") << 109 << QStringList{
        QStringLiteral("burst_control|Burst 控制|5|0|0|0|0|Common Table 9|required|5"), burstMessageLine};
    // Commands without fields must give an empty list, including a negative number and others that
    // have no value input.
    for (int command : {0, 1, 12, 48, 80, 200, -1}) {
        QTest::addRow("none for %d", command) << command << QStringList();
    }
}

void TestHartCommandStandardFields::listsTheFields()
{
    QFETCH(int, command);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(hartStandardRequestInputFields(command, HartDeviceProfile())), expected);
    // The yes/no query has to agree with the field list: true exactly when the list has entries.
    // This catches a command added to one and forgotten in the other.
    QCOMPARE(hartStandardCommandUsesValueInput(command), !expected.isEmpty());
}

void TestHartCommandStandardFields::choiceOptions_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("loop current mode") << 6 << 1 << QStringLiteral("0=禁用;1=启用");
    // The codes have gaps, for example 6 is followed by 10 and 107 by 230, so a position in the
    // list must not be used as the value to send.
    QTest::newRow("transfer function")
        << 47 << 0
        << QStringLiteral("0=线性;1=平方根;2=平方根三次方;3=平方根五次方;4=特殊曲线（仅旧设备兼容，不建议使用）;5=平方;"
                          "6=平方根（含差压流量低端截止）;10=等百分比 1:25;11=等百分比 1:33;12=等百分比 1:50;"
                          "15=快开 1:25;16=快开 1:33;17=快开 1:50;30=双曲线，形状系数 0.10;31=双曲线，形状系数 0.20;"
                          "32=双曲线，形状系数 0.30;34=双曲线，形状系数 0.50;37=双曲线，形状系数 0.70;"
                          "40=双曲线，形状系数 1.00;41=双曲线，形状系数 1.50;42=双曲线，形状系数 2.00;"
                          "43=双曲线，形状系数 3.00;44=双曲线，形状系数 4.00;45=双曲线，形状系数 5.00;100=平底罐;"
                          "101=锥形/棱锥底罐;102=抛物线底罐;103=球形底罐;104=斜底罐;105=平端圆柱罐;106=抛物线端圆柱罐;"
                          "107=球罐;230=离散开关;231=平方根 + 特殊曲线（仅旧设备兼容）;"
                          "232=平方根三次方 + 特殊曲线（仅旧设备兼容）;233=平方根五次方 + 特殊曲线（仅旧设备兼容）");
    QTest::newRow("trim point") << 82 << 1 << QStringLiteral("1=低点;2=高点");
    QTest::newRow("burst control") << 109 << 0
                                   << QStringLiteral("0=关闭;1=仅 Token-Passing 链路启用;2=仅 TDMA 链路启用;"
                                                     "3=TDMA 与 Token-Passing 链路启用;4=HART-IP 连接启用");
}

void TestHartCommandStandardFields::choiceOptions()
{
    QFETCH(int, command);
    QFETCH(int, index);
    QFETCH(QString, expected);
    // The index is the field's position within its command, so moving a field breaks the row even
    // if its options are the same.
    QCOMPARE(optionsText(fieldOf(command, index).options), expected);
}

void TestHartCommandStandardFields::followsTheProfile_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("pollingAddress");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("hint");

    const QString addressHint = QStringLiteral("十进制 0-63");
    QTest::newRow("address 12") << 6 << 12 << -1 << QStringLiteral("12") << addressHint;
    // A polling address outside 0 to 63 is pulled to the nearest limit, 70 to 63 and -3 to 0, so
    // the editor starts with a text that the encoder accepts.
    QTest::newRow("address 70") << 6 << 70 << -1 << QStringLiteral("63") << addressHint;
    QTest::newRow("address -3") << 6 << -3 << -1 << QStringLiteral("0") << addressHint;
    // A counter of -1 means not yet read, and the hint then says so. The default text stays empty
    // in each counter row; only the hint shows the known number.
    QTest::newRow("counter unknown") << 38 << 0 << -1 << QString()
                                     << QStringLiteral("可留空；读取 CMD 0 后会自动使用设备计数器");
    QTest::newRow("counter 17") << 38 << 0 << 17 << QString() << QStringLiteral("留空自动使用最近 CMD 0 读取值 17");
    // Zero is a real counter value and must be shown as such, so the test for unknown cannot be a
    // test for zero.
    QTest::newRow("counter 0") << 38 << 0 << 0 << QString() << QStringLiteral("留空自动使用最近 CMD 0 读取值 0");
}

void TestHartCommandStandardFields::followsTheProfile()
{
    QFETCH(int, command);
    QFETCH(int, pollingAddress);
    QFETCH(int, counter);
    QFETCH(QString, defaultText);
    QFETCH(QString, hint);

    HartDeviceProfile profile;
    profile.pollingAddress = pollingAddress;
    profile.configurationChangeCounter = counter;
    const HartStandardInputField field = fieldOf(command, 0, profile);
    QCOMPARE(field.defaultText, defaultText);
    QCOMPARE(field.hint, hint);
    // Among the commands tried here, only the counter of command 38 may be left empty.
    QCOMPARE(field.optional, command == 38);
}

void TestHartCommandStandardFields::dateStartsToday()
{
    // The date is read before and after the call because midnight may pass in between. The default
    // then matches one of the two days, and either is accepted.
    const QDate before = QDate::currentDate();
    const QString text = fieldOf(18, 2).defaultText;
    const QDate after = QDate::currentDate();
    QVERIFY(text == before.toString(QStringLiteral("yyyy-MM-dd")) || text == after.toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(text.size(), 10);
}

void TestHartCommandStandardFields::valueInputCommands()
{
    // Must stay in ascending order, since the scan below collects its hits that way and the lists
    // are compared item by item. A newly supported command has to be added here and given a row in
    // listsTheFields_data.
    const QList<int> expected{6, 9, 11, 17, 18, 19, 21, 22, 33, 34, 35, 38, 40, 44, 45, 46, 47, 81, 82, 105, 108, 109};
    QList<int> found;
    // The scan starts below zero and runs well past the highest command in the list, so an
    // accidental hit near either end is also found.
    for (int command = -5; command <= 1100; ++command) {
        if (hartStandardCommandUsesValueInput(command)) {
            found << command;
        }
    }
    // The largest 16-bit number and the smallest int lie outside the scan and are tried on their
    // own.
    QVERIFY(!hartStandardCommandUsesValueInput(65535));
    QVERIFY(!hartStandardCommandUsesValueInput(std::numeric_limits<int>::min()));
    QCOMPARE(found, expected);
}

// A field record that sets nothing is a required text field with no limits. The number 3 is
// checked too because the expected lines in listsTheFields_data contain it.
void TestHartCommandStandardFields::defaultFieldRecord()
{
    const HartStandardInputField field;
    QCOMPARE(field.kind, HartStandardInputKind::Text);
    QCOMPARE(int(field.kind), 3);
    QCOMPARE(field.minimum, quint64(0));
    QCOMPARE(field.maximum, quint64(0));
    QCOMPARE(field.maxCount, 0);
    QVERIFY(!field.optional);
    QVERIFY(field.key.isEmpty() && field.options.isEmpty() && field.defaultText.isEmpty());
}

// Only a QCoreApplication is created, since the field records are plain data and need no widgets.
QTEST_GUILESS_MAIN(TestHartCommandStandardFields)
#include "test_hart_command_standard_fields.moc"
