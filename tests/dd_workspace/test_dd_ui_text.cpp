/*
 * Checks how DD names and labels turn into the text shown to the user, and how a single line of
 * text is cut to a column limit. Apart from the long-name case, the checks are tables: a slot
 * ending in _data fills rows of inputs and expected text, then the slot with the same name minus
 * that ending runs once per row and compares. The test class keeps nothing between rows, so a row
 * can be added or moved without touching the others.
 */
#include "dd_ui_text.h"

#include "dd_display_text.h"

#include <QTest>

// The term translation and the label test are private to the display-name function, so their
// cases go through it: a name with no labels shows its translation, or, when the translation is
// null, its readable form (which differs from every non-null translation in these cases); a
// Chinese label is shown when it is fit for display and otherwise gives way to the name.
class TestDdUiText : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs the slots by name, so a slot and its _data partner have to be renamed together.
    void translatesNames_data();
    void translatesNames();
    void judgesLabels_data();
    void judgesLabels();
    void choosesDisplayName_data();
    void choosesDisplayName();
    void cutsLongDisplayNames();
    void cutsSingleLines_data();
    void cutsSingleLines();
};

void TestDdUiText::translatesNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The name doubles as the row's tag, so a failure report shows which name went wrong.
    const auto add = [](const char16_t* name, const char16_t* expected) {
        const QString n = QString::fromUtf16(name);
        QTest::newRow(qPrintable(n)) << n << QString::fromUtf16(expected);
    };
    // Translations.
    add(u"Device_Root_Menu", u"设备主菜单");
    add(u"Upper Range Limit", u"量程上限");
    add(u"upper_range_value", u"量程上限");
    add(u"LoopTest", u"回路测试");
    add(u"deviceSetting", u"设备设置");
    add(u"ReadCycleCount", u"读取循环计数");
    add(u"Valve Travel Alarm", u"阀门行程报警");
    // The words are translated one by one here (Upper, Range, Value give 上限, 量程, 值), while the
    // same words without PV, two groups above, give the set phrase 量程上限.
    add(u"PV_Upper_Range_Value", u"PV上限量程值");
    add(u"TempSensor", u"TEMP传感器");
    add(u"Temperature2", u"温度2");
    // Words without a translation, next to one that has one: ab12 is put in capitals, abcde12
    // stays as written, and svp, ED, data12 and vf vanish from the result.
    add(u"ab12_alarm", u"AB12报警");
    add(u"abcde12_alarm", u"abcde12报警");
    add(u"svp_alarm", u"报警");
    add(u"alarm_ED", u"报警");
    add(u"valve_travel_data12_vf", u"阀门行程");
    // No translation: the readable name.
    add(u"Foo", u"Foo");
    add(u"bladder_pump", u"Bladder Pump");
    add(u"PVUnit", u"PVUnit");
    add(u"Zero-Trim", u"Zero-Trim");
    // The data12 above is dropped because translated words remain; data1 stands alone, so it is
    // shown as a readable name.
    add(u"data1", u"Data1");
    add(u"   ", u"");
}

void TestDdUiText::translatesNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Both labels are null, which leaves the name as the sole source of the result.
    QCOMPARE(DdUiText::localizedName(name, QString(), QString()), expected);
}

void TestDdUiText::judgesLabels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("usable");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("single letter") << QStringLiteral("A") << false;
    QTest::newRow("format") << QStringLiteral("%5.2f") << false;
    QTest::newRow("long number") << QStringLiteral("Value 1234") << false;
    QTest::newRow("measured") << QStringLiteral("Measured value") << false;
    QTest::newRow("defines") << QStringLiteral("Defines the range") << false;
    // The word and length limits are tested from both sides: seven words pass and eight fail, 56
    // characters pass and 57 fail.
    QTest::newRow("eight words") << QStringLiteral("one two three four five six seven eight") << false;
    QTest::newRow("seven words") << QStringLiteral("one two three four five six seven") << true;
    QTest::newRow("57 characters") << QString(57, QLatin1Char('x')) << false;
    QTest::newRow("56 characters") << QString(56, QLatin1Char('x')) << true;
    QTest::newRow("PV") << QStringLiteral("PV") << true;
    QTest::newRow("Upper Range Value") << QStringLiteral("Upper Range Value") << true;
}

void TestDdUiText::judgesLabels()
{
    QFETCH(QString, label);
    QFETCH(bool, usable);
    // An unfit Chinese label gives way to the name, which translates to "X单位".
    const QString expected = usable ? label : QStringLiteral("X单位");
    QCOMPARE(DdUiText::localizedName(QStringLiteral("x_unit"), QString(), label), expected);
}

void TestDdUiText::choosesDisplayName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("localizedLabel");
    QTest::addColumn<QString>("expected");

    const auto add = [](const char* row, const char16_t* name, const char16_t* label, const char16_t* zh,
                        const char16_t* expected) {
        QTest::newRow(row) << QString::fromUtf16(name) << QString::fromUtf16(label) << QString::fromUtf16(zh)
                           << QString::fromUtf16(expected);
    };
    // Rows with a Chinese label that is fit for display show it whatever the name and the plain
    // label hold.
    add("Chinese label wins, trimmed", u"upper_range_value", u"Upper Range Value", u" 上限值 ", u"上限值");
    add("软件 REV", u"x", u"", u"软件 REV", u"软件修订");
    add("软件_Version", u"x", u"", u"软件_Version", u"软件版本");
    add("硬件-revision", u"x", u"", u"硬件-revision", u"硬件修订");
    add("软件修订 V2 as written", u"x", u"", u"软件修订 V2", u"软件修订 V2");
    add("label translated", u"x_unit", u"Sensor Serial Number", u"", u"传感器序列号");
    // The label has one word more than the name, so the result shows that the label was used and
    // not the readable form of foo_bar.
    add("label without known word", u"foo_bar", u"Foo Bar Baz", u"", u"Foo Bar Baz");
    add("long number suffix dropped", u"Bladder_Pump_100", u"", u"", u"Bladder Pump");
    add("unfit label ignored", u"X", u"Defines the output", u"", u"X");
    // A number at the end is dropped only when something is left to show: Bladder_Pump_100 loses
    // its 100, but _123 keeps 123.
    add("suffix only", u"_123", u"", u"", u"123");
    add("nothing", u"", u"", u"", u"");
    // A label whose translation is too long: the name's translation, else the readable name.
    add("long translation, name translates", u"device_menu",
        u"Temperature abcdefghijk lmnopqrstuv wxyzabcdef", u"", u"设备菜单");
    add("long translation, name does not", u"foo_bar", u"Temperature abcdefghijk lmnopqrstuv wxyzabcdef", u"",
        u"Foo Bar");
}

void TestDdUiText::choosesDisplayName()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QString, localizedLabel);
    QFETCH(QString, expected);
    QCOMPARE(DdUiText::localizedName(name, label, localizedLabel), expected);
}

// A name longer than any real DD writes is shown cut, with its length.
void TestDdUiText::cutsLongDisplayNames()
{
    const QString name = QStringLiteral("n").repeated(100000);
    const QString shown = DdUiText::localizedName(name, QString(), QString());
    // The note with the original length counts towards the limit, so the kept part of the name is
    // shorter than kDdDisplayTextLimit by the length of that note.
    QCOMPARE(shown.size(), kDdDisplayTextLimit);
    QVERIFY(shown.endsWith(QStringLiteral("…（共 100000 字）")));
}

void TestDdUiText::cutsSingleLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The limit is 96 columns and a Chinese character takes two: 48 of them fill 96 columns and
    // pass, while 49 need 98 and are cut. The ellipsis comes on top of the 96 columns.
    const QString latin = QString(96, QLatin1Char('x'));
    const QString chinese = QStringLiteral("压").repeated(48);
    QTest::newRow("short") << QStringLiteral("进入 设备设置") << QStringLiteral("进入 设备设置");
    QTest::newRow("96 columns") << latin << latin;
    QTest::newRow("97 columns") << latin + QLatin1Char('y') << latin + QStringLiteral("…");
    QTest::newRow("48 wide characters") << chinese << chinese;
    QTest::newRow("49 wide characters") << chinese + QStringLiteral("力") << chinese + QStringLiteral("…");
    QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('x')) << latin + QStringLiteral("…");
}

void TestDdUiText::cutsSingleLines()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DdUiText::singleLineText(text), expected);
}

// No application object is created, so cases that need widgets or an event loop can't be added
// under this main.
QTEST_APPLESS_MAIN(TestDdUiText)
#include "test_dd_ui_text.moc"
