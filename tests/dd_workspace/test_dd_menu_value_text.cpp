/*
 * Tests menuCurrentValueText, which turns a variable's raw value text into the text shown for it.
 * The variable's name, its type and size, its enumeration members and the cached values of other
 * responses can each change the result. Most cases pass an empty cache and vary only the variable
 * and its value. The device type cases fill the cache, because that name depends on a
 * manufacturer_id found in some response.
 */
#include "dd_menu_value_text.h"

#include "dd_catalog.h"
#include "dd_test_catalog.h"
#include "hart_common_tables.h"

#include <QTest>

#include <climits>

using ValueTable = QHash<int, QHash<QString, QString>>;
// DdObject must be declared to travel through QVariant as a table column. ValueTable needs no
// declaration, since Qt registers a QHash of known types itself.
Q_DECLARE_METATYPE(DdObject)

namespace {

// Members are set through details, so ddTestVariable has to return an object whose details exist.
DdObject variable(const QString& name, const QString& typeName, int size, const QList<DdEnumMember>& members = {})
{
    DdObject object = ddTestVariable(QStringLiteral("05/01"), 1, name, typeName, size);
    object.details->enumMembers = members;
    return object;
}

} // namespace

class TestDdMenuValueText : public QObject
{
    Q_OBJECT

private slots:
    void formatsValue_data();
    void formatsValue();
    void namesManufacturer_data();
    void namesManufacturer();
    void namesDeviceTypeFromLowestCommand();
    void deviceTypeWithoutUsableManufacturer_data();
    void deviceTypeWithoutUsableManufacturer();
};

// Rows with unusable text expect the value back unchanged, so a reading is never hidden by a
// failed conversion.
void TestDdMenuValueText::formatsValue_data()
{
    QTest::addColumn<DdObject>("object");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    const DdObject id = variable("device_id", "UNSIGNED_INTEGER", 3);
    QTest::newRow("device_id 255") << id << "255" << "0X0000FF (255)";
    QTest::newRow("device_id, name in any case with blanks")
        << variable(" Device_ID ", "UNSIGNED_INTEGER", 3) << "255" << "0X0000FF (255)";
    // Six digits is a minimum, not a width to cut to: a longer number keeps all its digits.
    QTest::newRow("device_id above six digits") << id << "0x123456789" << "0X123456789 (4886718345)";
    // The text follows C notation, so a leading zero means octal and 010 is 8.
    QTest::newRow("device_id octal") << id << "010" << "0X000008 (8)";
    QTest::newRow("device_id not a number") << id << "abc" << "abc";
    QTest::newRow("empty value") << id << QString() << QString();

    QTest::newRow("universal_revision") << variable("universal_revision", "", 1) << "7" << "HART 7";
    QTest::newRow("universal_rev") << variable("Universal_Rev", "", 1) << "0x05" << "HART 5";
    QTest::newRow("transmitter_revision") << variable("transmitter_revision", "", 1) << "3" << "设备修订 3";
    QTest::newRow("field_device_revision") << variable("field_device_revision", "", 1) << "4" << "设备修订 4";
    QTest::newRow("device_revision") << variable("device_revision", "", 1) << "5" << "设备修订 5";
    // Revisions are shown in decimal whatever the notation of the input, so 0x10 becomes 16.
    QTest::newRow("software_revision") << variable("software_revision", "", 1) << "0x10" << "软件修订 16";

    // The Chinese label is preferred over the English one and trimmed. The hexadecimal part takes
    // its width from the variable's size, here one byte and two digits.
    const QList<DdEnumMember> five = {ddTestEnumMember(4, "Four"), ddTestEnumMember(5, "Five", QString::fromUtf16(u" 五 "))};
    QTest::newRow("enumerated member, Chinese label")
        << variable("mode", "ENUMERATED", 1, five) << "5" << QString::fromUtf16(u"五 · 5 (0x05)");
    QTest::newRow("enumerated member, English label")
        << variable("mode", "ENUMERATED", 1, {ddTestEnumMember(5, " Five ")}) << "5" << QString::fromUtf16(u"Five · 5 (0x05)");
    // A table that lacks the code and a variable without any table get different texts, as this
    // row and the next show.
    QTest::newRow("enumerated code the table does not list")
        << variable("mode", "ENUMERATED", 1, {ddTestEnumMember(4, "Four"), ddTestEnumMember(6, "Six")}) << "5"
        << QString::fromUtf16(u"原码 5（0x05，DD 值表未列出该码）");
    QTest::newRow("enumerated without members")
        << variable("mode", "ENUMERATED", 1) << "5" << QString::fromUtf16(u"原码 5（0x05，DD 未提供枚举含义）");
    // Member 3 matches the value, but its label only repeats the code. The text is the one for an
    // unlisted code, not the one for a missing table.
    QTest::newRow("placeholder labels count as none")
        << variable("mode", "ENUMERATED", 1, {ddTestEnumMember(3, "VALUE_3")}) << "3"
        << QString::fromUtf16(u"原码 3（0x03，DD 值表未列出该码）");
    // With an empty type name, the type comes from the extra text, trimmed and in any case. Size 2
    // gives four digits.
    QTest::newRow("type from the symbol's type word")
        << [&] {
               DdObject o = variable("mode", QString(), 2, five);
               o.details->extra = QStringLiteral(" enumerated ");
               return o;
           }()
        << "0x5" << QString::fromUtf16(u"五 · 5 (0x0005)");

    // 6 is 2 + 4, so A and B are joined in member order, and C is left out because bit 8 is not
    // set.
    const QList<DdEnumMember> abc = {ddTestEnumMember(2, "A"), ddTestEnumMember(4, "B"), ddTestEnumMember(8, "C")};
    QTest::newRow("bit enumerated 6 of 2/4/8") << variable("flags", "BIT_ENUMERATED", 2, abc) << "6"
                                               << QString::fromUtf16(u"A | B · 6 (0x0006)");
    // Member 6 equals the whole value and moves to the front although it is second in the list.
    // Members 2 and 4 both say A, which appears once.
    QTest::newRow("bit enumerated: equal member first, labels once")
        << variable("flags", "BIT_ENUMERATED", 2, {ddTestEnumMember(2, "A"), ddTestEnumMember(6, "Both"), ddTestEnumMember(4, "A")}) << "6"
        << QString::fromUtf16(u"Both | A · 6 (0x0006)");
    QTest::newRow("bit enumerated: placeholder contributes nothing")
        << variable("flags", "BIT_ENUMERATED", 2, {ddTestEnumMember(4, "option12"), ddTestEnumMember(8, "C")}) << "12"
        << QString::fromUtf16(u"C · 12 (0x000C)");
    QTest::newRow("bit enumerated: no member bits set")
        << variable("flags", "BIT_ENUMERATED", 1, abc) << "1" << QString::fromUtf16(u"原码 1（0x01，DD 值表未列出该码）");
    // A test such as (value & code) == code holds for code 0 with any value, so member 0 must not
    // be picked that way or "None" would join every result.
    QTest::newRow("bit enumerated: member 0 not by its bits")
        << variable("flags", "BIT_ENUMERATED", 1, {ddTestEnumMember(0, "None"), ddTestEnumMember(1, "One")}) << "1"
        << QString::fromUtf16(u"One · 1 (0x01)");

    // Digits: two per byte, at least 2 and at most 16, whatever size the DD states.
    const DdObject bare = variable("code", "ENUMERATED", 8);
    QTest::newRow("eight bytes") << bare << "1" << QString::fromUtf16(u"原码 1（0x0000000000000001，DD 未提供枚举含义）");
    // Doubling INT_MAX overflows an int, so the size has to be bounded before it is turned into
    // digits. INT_MIN below covers the same hazard from the other side.
    QTest::newRow("huge size") << variable("code", "ENUMERATED", INT_MAX) << "1"
                               << QString::fromUtf16(u"原码 1（0x0000000000000001，DD 未提供枚举含义）");
    QTest::newRow("no size") << variable("code", "ENUMERATED", 0) << "1"
                             << QString::fromUtf16(u"原码 1（0x01，DD 未提供枚举含义）");
    QTest::newRow("negative size") << variable("code", "ENUMERATED", INT_MIN) << "1"
                                   << QString::fromUtf16(u"原码 1（0x01，DD 未提供枚举含义）");
    QTest::newRow("enumerated text that is no number") << variable("mode", "ENUMERATED", 1, five) << "five" << "five";

    const QString unset = QString::fromUtf16(u"未设置（设备返回 ? 填充）");
    // Blanks between the question marks are ignored, but the row with blanks only shows that at
    // least one question mark is required.
    QTest::newRow("ASCII of question marks") << variable("tag", "ASCII", 8) << "? ? ? ? ? ? ? ?" << unset;
    QTest::newRow("PACKED_ASCII of question marks") << variable("tag", "PACKED_ASCII", 6) << "????????" << unset;
    QTest::newRow("ASCII of blanks only") << variable("tag", "ASCII", 8) << "    " << "    ";
    QTest::newRow("ASCII with other characters") << variable("tag", "ASCII", 8) << "?A??" << "?A??";
    QTest::newRow("question marks of another type") << variable("tag", "FLOAT", 4) << "????" << "????";
    QTest::newRow("text of another type") << variable("x", "FLOAT", 4) << "abc" << "abc";
    // For a type without special treatment the text passes through as it is, without conversion to
    // decimal.
    QTest::newRow("number of another type") << variable("x", "INTEGER", 4) << "0x10" << "0x10";
}

void TestDdMenuValueText::formatsValue()
{
    QFETCH(DdObject, object);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(menuCurrentValueText(object, value, ValueTable()), expected);
}

void TestDdMenuValueText::namesManufacturer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    QTest::newRow("17") << "manufacturer_id" << "17";
    QTest::newRow("0x11") << "manufacturer_id" << "0x11";
    QTest::newRow("any case, blanks around") << " Manufacturer_ID " << "17";
    // 0x10011 & 0xFFFF is 0x11, which is 17, so the name is the same as in the other rows while
    // the number shown remains the full 65553.
    QTest::newRow("low 16 bits name it") << "manufacturer_id" << "0x10011";
}

void TestDdMenuValueText::namesManufacturer()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const quint64 n = value.toULongLong(nullptr, 0);
    // The three-argument form of arg replaces all places at once, so a percent sign in a
    // manufacturer's name cannot be taken for a later placeholder. Padding to two digits leaves
    // longer numbers such as 10011 whole.
    const QString expected = QStringLiteral("%1 · %2 (0x%3)")
                                 .arg(HartCommonTables::manufacturerName(17), QString::number(n),
                                      QString::number(n, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    QCOMPARE(menuCurrentValueText(variable(name, "ENUMERATED", 1), value, ValueTable()), expected);
}

// Several responses may hold a manufacturer_id; the lowest command number (command 0, the
// identity itself) decides, so the same cache always names the same device type.
void TestDdMenuValueText::namesDeviceTypeFromLowestCommand()
{
    const DdObject deviceType = variable("Device_Type", "UNSIGNED_INTEGER", 2);
    // Twenty-one responses each hold a different manufacturer. QHash iterates in no defined order,
    // so code that took the first entry it met would be very unlikely to hit command 0.
    ValueTable values;
    values[20].insert(QStringLiteral("manufacturer_id"), QStringLiteral("17"));
    values[0].insert(QStringLiteral("Manufacturer_ID"), QStringLiteral("0x26"));
    values[0].insert(QStringLiteral("device_type"), QStringLiteral("9734"));
    for (int extra = 1; extra < 20; ++extra)
        values[extra].insert(QStringLiteral("MANUFACTURER_ID"), QString::number(extra));

    // 9734 is 0x2606, so the decimal and the hexadecimal spelling must both give this text.
    const QString expected = QStringLiteral("%1 · 9734 (0x2606)").arg(HartCommonTables::expandedDeviceTypeName(0x26, 0x2606));
    QCOMPARE(menuCurrentValueText(deviceType, QStringLiteral("9734"), values), expected);
    QCOMPARE(menuCurrentValueText(deviceType, QStringLiteral("0x2606"), values), expected);

    // Within one response the field names are taken in code order.
    ValueTable one;
    // Upper case letters sort before lower case ones, so Manufacturer_Id comes first and 0x26 is
    // used instead of 17.
    one[0].insert(QStringLiteral("manufacturer_id"), QStringLiteral("17"));
    one[0].insert(QStringLiteral("Manufacturer_Id"), QStringLiteral("0x26"));
    QCOMPARE(menuCurrentValueText(deviceType, QStringLiteral("9734"), one), expected);
}

void TestDdMenuValueText::deviceTypeWithoutUsableManufacturer_data()
{
    QTest::addColumn<ValueTable>("values");

    QTest::newRow("no response") << ValueTable();
    ValueTable other;
    other[3].insert(QStringLiteral("pv"), QStringLiteral("12.5"));
    QTest::newRow("no manufacturer_id field") << other;
    // The first manufacturer_id found decides, whatever its text.
    ValueTable unreadable;
    // The usable 17 in command 3 is not a fallback: once command 0 has supplied a field, the
    // search is over even though "abc" cannot be read.
    unreadable[0].insert(QStringLiteral("manufacturer_id"), QStringLiteral("abc"));
    unreadable[3].insert(QStringLiteral("manufacturer_id"), QStringLiteral("17"));
    QTest::newRow("first manufacturer_id is no number") << unreadable;
}

// Without a manufacturer the value stays as bare text, with no hexadecimal form added.
void TestDdMenuValueText::deviceTypeWithoutUsableManufacturer()
{
    QFETCH(ValueTable, values);
    QCOMPARE(menuCurrentValueText(variable("device_type", "UNSIGNED_INTEGER", 2), QStringLiteral("9734"), values),
             QStringLiteral("9734"));
}

QTEST_APPLESS_MAIN(TestDdMenuValueText)
#include "test_dd_menu_value_text.moc"
