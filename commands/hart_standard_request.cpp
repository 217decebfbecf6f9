/*
 * Describes the input editors of the standard HART requests that take typed values, and turns the
 * typed texts into the request payload. Both sides switch on the command number and meet only in
 * the string keys: hartStandardRequestInputFields gives each field a key, and
 * encodeHartStandardRequestPayload looks the text up under the same key. The encoder does not
 * consult the field descriptions; it repeats ranges, lengths and labels in its own calls, so a
 * change to one side has to be made on the other too. A FieldReader checks the texts in payload
 * order and keeps the first error, which turns the whole result into an empty payload.
 */
#include "hart_command_internal.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

// ---------------------------------------------------------------------------------------------
// Editor fields
// ---------------------------------------------------------------------------------------------

namespace {

using Kind = HartStandardInputKind;

// Sets the four members common to the kinds of field; the other helpers call it first and then
// fill in what their kind needs. Members not set here keep the defaults of HartStandardInputField.
HartStandardInputField makeField(const QString& key, const QString& label, Kind kind, const QString& hint)
{
    HartStandardInputField field;
    field.key = key;
    field.label = label;
    field.kind = kind;
    field.hint = hint;
    return field;
}

// Both bounds are inclusive. They describe the field to the editor only; readUnsigned gets its own
// copy of the bounds when the payload is made.
HartStandardInputField unsignedField(const QString& key, const QString& label, quint64 minimum, quint64 maximum,
                                     const QString& defaultText, const QString& hint)
{
    HartStandardInputField field = makeField(key, label, Kind::UnsignedInteger, hint);
    field.minimum = minimum;
    field.maximum = maximum;
    field.defaultText = defaultText;
    return field;
}

// Sets no range: the encoder's only limit on a decimal is that it fits single precision, see
// readDecimal.
HartStandardInputField decimalField(const QString& key, const QString& label, const QString& defaultText,
                                    const QString& hint)
{
    HartStandardInputField field = makeField(key, label, Kind::Decimal, hint);
    field.defaultText = defaultText;
    return field;
}

// The bounds 0-255 hold for a single code, since each becomes one byte, while maxCount limits how
// many codes the list may have.
HartStandardInputField codeListField(const QString& key, const QString& label, int maxCount,
                                     const QString& defaultText)
{
    HartStandardInputField field =
        makeField(key, label, Kind::CodeList, QStringLiteral("输入 1-%1 个十进制码，用逗号或空格分隔").arg(maxCount));
    field.minimum = 0;
    field.maximum = 255;
    field.maxCount = maxCount;
    field.defaultText = defaultText;
    return field;
}

// Here maxCount is a number of characters, not of list entries as in codeListField.
HartStandardInputField textField(const QString& key, const QString& label, int maxCount, const QString& hint)
{
    HartStandardInputField field = makeField(key, label, Kind::Text, hint);
    field.maxCount = maxCount;
    return field;
}

// The default is the option's value written as decimal text, not its label: "1" preselects 启用 in
// loopCurrentModeOptions. The encoder reads a choice with readUnsigned, so the text stored under
// the key must be that number as well.
HartStandardInputField choiceField(const QString& key, const QString& label, const QString& defaultText,
                                   const QList<HartStandardInputOption>& options, const QString& hint)
{
    HartStandardInputField field = makeField(key, label, Kind::Choice, hint);
    field.defaultText = defaultText;
    field.options = options;
    return field;
}

// Carries neither a default nor options, so the unit has to be supplied before the request can be
// encoded: the encoder reads it as a decimal code 0-255 and refuses a blank text.
HartStandardInputField unitField(const QString& key, const QString& label)
{
    return makeField(key, label, Kind::EngineeringUnit, QStringLiteral("从 HART Common Table 2 选择工程单位"));
}

// Builds the option list in the order of the rows. The labels must be null-terminated UTF-16
// literals, because fromUtf16 is given no length and reads up to the terminator.
QList<HartStandardInputOption> options(std::initializer_list<std::pair<quint32, const char16_t*>> rows)
{
    QList<HartStandardInputOption> list;
    list.reserve(qsizetype(rows.size()));
    for (const auto& row : rows) {
        HartStandardInputOption option;
        option.value = row.first;
        option.label = QString::fromUtf16(row.second);
        list << option;
    }
    return list;
}

QList<HartStandardInputOption> loopCurrentModeOptions()
{
    return options({{0, u"禁用"}, {1, u"启用"}});
}

// The codes have gaps, so an option's position in the list says nothing about its value. The
// encoder does not check against this table: it takes any number 0-255 for the transfer function.
QList<HartStandardInputOption> transferFunctionOptions()
{
    return options({{0, u"线性"},
                    {1, u"平方根"},
                    {2, u"平方根三次方"},
                    {3, u"平方根五次方"},
                    {4, u"特殊曲线（仅旧设备兼容，不建议使用）"},
                    {5, u"平方"},
                    {6, u"平方根（含差压流量低端截止）"},
                    {10, u"等百分比 1:25"},
                    {11, u"等百分比 1:33"},
                    {12, u"等百分比 1:50"},
                    {15, u"快开 1:25"},
                    {16, u"快开 1:33"},
                    {17, u"快开 1:50"},
                    {30, u"双曲线，形状系数 0.10"},
                    {31, u"双曲线，形状系数 0.20"},
                    {32, u"双曲线，形状系数 0.30"},
                    {34, u"双曲线，形状系数 0.50"},
                    {37, u"双曲线，形状系数 0.70"},
                    {40, u"双曲线，形状系数 1.00"},
                    {41, u"双曲线，形状系数 1.50"},
                    {42, u"双曲线，形状系数 2.00"},
                    {43, u"双曲线，形状系数 3.00"},
                    {44, u"双曲线，形状系数 4.00"},
                    {45, u"双曲线，形状系数 5.00"},
                    {100, u"平底罐"},
                    {101, u"锥形/棱锥底罐"},
                    {102, u"抛物线底罐"},
                    {103, u"球形底罐"},
                    {104, u"斜底罐"},
                    {105, u"平端圆柱罐"},
                    {106, u"抛物线端圆柱罐"},
                    {107, u"球罐"},
                    {230, u"离散开关"},
                    {231, u"平方根 + 特殊曲线（仅旧设备兼容）"},
                    {232, u"平方根三次方 + 特殊曲线（仅旧设备兼容）"},
                    {233, u"平方根五次方 + 特殊曲线（仅旧设备兼容）"}});
}

// Starts at 1, not 0; the encoder accepts exactly 1-2 for this key, so a further option needs a
// wider range there.
QList<HartStandardInputOption> trimPointOptions()
{
    return options({{1, u"低点"}, {2, u"高点"}});
}

// The encoder accepts 0-4, the same span as these rows; a new row outside it would be offered but
// refused on encoding.
QList<HartStandardInputOption> burstControlOptions()
{
    return options({{0, u"关闭"},
                    {1, u"仅 Token-Passing 链路启用"},
                    {2, u"仅 TDMA 链路启用"},
                    {3, u"TDMA 与 Token-Passing 链路启用"},
                    {4, u"HART-IP 连接启用"}});
}

} // namespace

// Returns an empty list for a command that takes no typed values. Fields stand in the order of
// their bytes in the payload, but the encoder finds them by key, so reordering them here changes
// the display and not the request. A new case also needs one in hartStandardCommandUsesValueInput
// and in the encoder.
QList<HartStandardInputField> hartStandardRequestInputFields(int commandNumber, const HartDeviceProfile& profile)
{
    // Four codes, so that the same default fits both lists that use it: command 9 allows eight
    // codes, command 33 only four.
    const QString variableCodesDefault = QStringLiteral("246, 247, 248, 249");
    const QString engineeringValueHint = QStringLiteral("按所选单位输入工程值");
    const QString deviceVariableHint = QStringLiteral("设备定义的变量码（十进制）");
    const QString burstMessageHint = QStringLiteral("十进制消息号");

    QList<HartStandardInputField> fields;
    switch (commandNumber) {
    case 6:
        // The profile's address is clamped before it becomes the default, as the encoder would
        // refuse a default outside 0-63: -1 gives "0", 70 gives "63", 12 stays "12".
        fields << unsignedField(QStringLiteral("polling_address"), QStringLiteral("轮询地址"), 0, 63,
                                QString::number(qBound(0, profile.pollingAddress, 63)), QStringLiteral("十进制 0-63"))
               << choiceField(QStringLiteral("loop_current_mode"), QStringLiteral("回路电流模式"), QStringLiteral("1"),
                              loopCurrentModeOptions(), QStringLiteral("Common Table 16"));
        break;
    case 9:
        fields << codeListField(QStringLiteral("device_variables"), QStringLiteral("设备变量码"), 8, variableCodesDefault);
        break;
    case 11:
        fields << textField(QStringLiteral("tag"), QStringLiteral("短 Tag"), 8,
                            QStringLiteral("最多 8 个 HART Packed ASCII 字符"));
        break;
    case 17:
        fields << textField(QStringLiteral("message"), QStringLiteral("Message"), 32,
                            QStringLiteral("最多 32 个 HART Packed ASCII 字符"));
        break;
    case 18: {
        HartStandardInputField date = makeField(QStringLiteral("date"), QStringLiteral("日期"), Kind::Date,
                                                QStringLiteral("格式 YYYY-MM-DD，可表示 1900-2155 年"));
        // Qt::ISODate writes a date as YYYY-MM-DD with leading zeros, the only form readDate
        // accepts, so the untouched default can be encoded.
        date.defaultText = QDate::currentDate().toString(Qt::ISODate);
        fields << textField(QStringLiteral("tag"), QStringLiteral("短 Tag"), 8,
                            QStringLiteral("最多 8 个 HART Packed ASCII 字符"))
               << textField(QStringLiteral("descriptor"), QStringLiteral("描述符"), 16,
                            QStringLiteral("最多 16 个 HART Packed ASCII 字符"))
               << date;
        break;
    }
    case 19:
        // 16777215 is 2^24 - 1, the largest number that fits the three bytes the encoder gives
        // this field.
        fields << unsignedField(QStringLiteral("final_assembly_number"), QStringLiteral("最终装配号"), 0, 16777215,
                                QStringLiteral("0"), QStringLiteral("十进制 0-16777215"));
        break;
    case 21:
    case 22:
        fields << textField(QStringLiteral("long_tag"), QStringLiteral("Long Tag"), 32,
                            QStringLiteral("最多 32 个 ISO Latin-1 字符"));
        break;
    case 33:
        fields << codeListField(QStringLiteral("device_variables"), QStringLiteral("设备变量码"), 4, variableCodesDefault);
        break;
    case 34:
        fields << decimalField(QStringLiteral("damping_seconds"), QStringLiteral("PV 阻尼"), QStringLiteral("1.0"),
                               QStringLiteral("工程值，单位 s"));
        break;
    case 35:
        fields << unitField(QStringLiteral("unit_code"), QStringLiteral("PV 量程单位"))
               << decimalField(QStringLiteral("upper_range"), QStringLiteral("量程上限 URV"), QString(),
                               engineeringValueHint)
               << decimalField(QStringLiteral("lower_range"), QStringLiteral("量程下限 LRV"), QString(),
                               engineeringValueHint);
        break;
    case 38: {
        // A negative counter in the profile means that no value is known yet; the hint then
        // announces the automatic value instead of showing it.
        const QString hint = profile.configurationChangeCounter >= 0
                                 ? QStringLiteral("留空自动使用最近 CMD 0 读取值 %1").arg(profile.configurationChangeCounter)
                                 : QStringLiteral("可留空；读取 CMD 0 后会自动使用设备计数器");
        HartStandardInputField counter = unsignedField(QStringLiteral("configuration_change_counter"),
                                                       QStringLiteral("组态变更计数器"), 0, 65535, QString(), hint);
        // The one field that may stay blank. The encoder tests for blank text itself before it
        // calls the reader, because readUnsigned refuses an empty text.
        counter.optional = true;
        fields << counter;
        break;
    }
    case 40:
        fields << decimalField(QStringLiteral("fixed_current"), QStringLiteral("固定模拟输出"), QStringLiteral("0.0"),
                               QStringLiteral("电流模式单位 mA；电压模式单位 V DC；0 表示退出固定模式"));
        break;
    case 44:
        fields << unitField(QStringLiteral("unit_code"), QStringLiteral("PV 单位"));
        break;
    case 45:
    case 46:
        // The two commands share key, label and encoding and differ only in the suggested value:
        // 4.0 for command 45, 20.0 for command 46.
        fields << decimalField(QStringLiteral("measured_current"), QStringLiteral("外部实测模拟输出"),
                               commandNumber == 45 ? QStringLiteral("4.0") : QStringLiteral("20.0"),
                               QStringLiteral("电流模式单位 mA；电压模式单位 V DC"));
        break;
    case 47:
        fields << choiceField(QStringLiteral("transfer_function"), QStringLiteral("PV 传递函数"), QStringLiteral("0"),
                              transferFunctionOptions(), QStringLiteral("Common Table 3"));
        break;
    case 81:
        fields << unsignedField(QStringLiteral("device_variable"), QStringLiteral("设备变量码"), 0, 255,
                                QStringLiteral("0"), deviceVariableHint);
        break;
    case 82:
        fields << unsignedField(QStringLiteral("device_variable"), QStringLiteral("设备变量码"), 0, 255,
                                QStringLiteral("0"), deviceVariableHint)
               << choiceField(QStringLiteral("trim_point"), QStringLiteral("校正点"), QStringLiteral("1"),
                              trimPointOptions(), QStringLiteral("Common Table 22"))
               << unitField(QStringLiteral("unit_code"), QStringLiteral("校正单位"))
               << decimalField(QStringLiteral("trim_value"), QStringLiteral("当前施加值"), QString(),
                               engineeringValueHint);
        break;
    case 105:
        fields << unsignedField(QStringLiteral("burst_message"), QStringLiteral("Burst 消息号"), 0, 255,
                                QStringLiteral("0"), burstMessageHint);
        break;
    case 108:
        fields << unsignedField(QStringLiteral("burst_command"), QStringLiteral("Burst 命令号"), 0, 65535,
                                QStringLiteral("1"), QStringLiteral("16 位十进制命令号"))
               << unsignedField(QStringLiteral("burst_message"), QStringLiteral("Burst 消息号"), 0, 255,
                                QStringLiteral("0"), burstMessageHint);
        break;
    case 109:
        fields << choiceField(QStringLiteral("burst_control"), QStringLiteral("Burst 控制"), QStringLiteral("0"),
                              burstControlOptions(), QStringLiteral("Common Table 9"))
               << unsignedField(QStringLiteral("burst_message"), QStringLiteral("Burst 消息号"), 0, 255,
                                QStringLiteral("0"), burstMessageHint);
        break;
    default:
        break;
    }
    return fields;
}

// Must list the same numbers as the cases of hartStandardRequestInputFields and of the encoder.
// Command 38 counts as well, although its only field may be left blank.
bool hartStandardCommandUsesValueInput(int commandNumber)
{
    switch (commandNumber) {
    case 6: case 9: case 11: case 17: case 18: case 19: case 21: case 22: case 33: case 34: case 35: case 38:
    case 40: case 44: case 45: case 46: case 47: case 81: case 82: case 105: case 108: case 109:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------------------------

namespace {

// Reads the editor texts of one command; the first failing reader records its message and every
// later read is skipped.
class FieldReader
{
public:
    explicit FieldReader(const QHash<QString, QString>& values) : values(values) {}

    // Tests for a null string, not an empty one: message starts out null and any text passed to
    // fail makes it non-null. This is the state that makes later reads return at once.
    bool failed() const { return !message.isNull(); }
    QString failure() const { return message; }

    // Reads a whole number within inclusive bounds, surrounding blanks ignored. Leading zeros are
    // fine ("007" gives 7); a sign, a blank text or a number out of range fails. The 0 returned on
    // failure is only a filler: the caller still appends it and drops the payload at the end.
    quint64 readUnsigned(const QString& key, const QString& label, quint64 minimum, quint64 maximum)
    {
        if (failed()) {
            return 0;
        }
        // Checked before the conversion so that only plain digits get through, without a sign such
        // as "+5".
        static const QRegularExpression decimalPattern(QStringLiteral("^[0-9]+$"));
        const QString text = values.value(key).trimmed();
        bool ok = decimalPattern.match(text).hasMatch();
        // A digit string too long for 64 bits passes the pattern, but the conversion then clears
        // ok, so it is refused like any other value out of range.
        const quint64 value = ok ? text.toULongLong(&ok, 10) : 0;
        if (!ok || value < minimum || value > maximum) {
            fail(QStringLiteral("%1必须是 %2-%3 的十进制整数。")
                     .arg(label, QString::number(minimum), QString::number(maximum)));
            return 0;
        }
        return value;
    }

    // Reads a number that must be representable in single precision, as the payload holds a float.
    // Has no range for the quantity itself; a negative damping, for instance, passes.
    float readDecimal(const QString& key, const QString& label)
    {
        if (failed()) {
            return 0;
        }
        // Sign, digits with an optional point, optional exponent: no "nan", "inf", hexadecimal or
        // group separators, which the plain conversion would let through.
        static const QRegularExpression decimalNumberPattern(
            QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        const QString text = values.value(key).trimmed();
        // "1.", ".5" and "-2e3" match; "1,5", "." and an empty text do not.
        bool ok = decimalNumberPattern.match(text).hasMatch();
        const double value = ok ? text.toDouble(&ok) : 0.0;
        // The smallest magnitude that rounds to infinity in single precision: 2^128 - 2^103.
        static const double singleOverflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
        // The comparison happens in double precision, before narrowing: "1e39" is a finite double
        // but too large for a float. It uses >= because the limit lies exactly halfway between the
        // largest float, 2^128 - 2^104, and 2^128, and a tie there rounds to infinity.
        if (!ok || !std::isfinite(value) || std::fabs(value) >= singleOverflow) {
            fail(QStringLiteral("%1必须是有效的十进制数值。").arg(label));
            return 0;
        }
        return float(value);
    }

    // Gives one byte per code in the order typed, with duplicates kept and no padding, so the
    // payload length tells how many codes were entered: "246, 247；248" gives the three bytes F6 F7
    // F8.
    QByteArray readCodeList(const QString& key, const QString& label, int maxCount)
    {
        if (failed()) {
            return QByteArray();
        }
        static const QRegularExpression separatorPattern(QStringLiteral("[\\s,，;；]+"));
        static const QRegularExpression decimalPattern(QStringLiteral("^[0-9]+$"));
        // Runs of separators count as one and empty pieces are dropped: "1,,2" gives two codes,
        // while a text of separators alone gives none and is refused below.
        const QStringList pieces = values.value(key).trimmed().split(separatorPattern, Qt::SkipEmptyParts);
        if (pieces.isEmpty() || pieces.size() > maxCount) {
            fail(QStringLiteral("%1必须包含 1-%2 个十进制码。").arg(label, QString::number(maxCount)));
            return QByteArray();
        }
        QByteArray codes;
        for (const QString& piece : pieces) {
            bool ok = decimalPattern.match(piece).hasMatch();
            const uint code = ok ? piece.toUInt(&ok, 10) : 0;
            if (!ok || code > 255) {
                fail(QStringLiteral("%1中的“%2”不是 0-255 的十进制码。").arg(label, piece));
                return QByteArray();
            }
            codes.append(char(code));
        }
        return codes;
    }

    // Checks a text for the 6-bit character set and leaves the packing to encodePackedAscii. The
    // caller must keep the sizes in step, four characters to three bytes: 8 characters take 48
    // bits, which is 6 bytes. An empty text passes the checks.
    QByteArray readPackedAscii(const QString& key, const QString& label, int maxCharacters, int byteCount)
    {
        if (failed()) {
            return QByteArray();
        }
        // Not trimmed, unlike the numeric readers: blanks belong to the text and count towards its
        // length.
        const QString text = values.value(key);
        if (text.size() > maxCharacters) {
            fail(QStringLiteral("%1最多允许 %2 个字符。").arg(label, QString::number(maxCharacters)));
            return QByteArray();
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            // One unit at a time: a whole-string upper-casing may change the length ("ß").
            const char16_t upper = text.at(i).toUpper().unicode();
            // 0x20-0x5F are the 64 characters that six bits can tell apart. Lower-case letters
            // pass because the test looks at their upper case ("a" is tested as 0x41), whereas "{"
            // (0x7B) has none and is refused.
            if (upper < 0x20 || upper > 0x5F) {
                fail(QStringLiteral("%1包含 HART Packed ASCII 不支持的字符：%2").arg(label, characterAt(text, i)));
                return QByteArray();
            }
        }
        return encodePackedAscii(text, byteCount);
    }

    // Gives exactly byteCount bytes, one per character and zero bytes after the text: "PUMP-1"
    // becomes 6 characters and 26 zeros for a 32-byte tag. As in readPackedAscii, blanks are kept
    // and an empty text is accepted.
    QByteArray readLatin1(const QString& key, const QString& label, int byteCount)
    {
        if (failed()) {
            return QByteArray();
        }
        const QString text = values.value(key);
        if (text.size() > byteCount) {
            fail(QStringLiteral("%1最多允许 %2 个字符。").arg(label, QString::number(byteCount)));
            return QByteArray();
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Has to come before toLatin1, which reports no error and may put a question mark in
            // place of a character it cannot represent.
            if (text.at(i).unicode() > 0xFF) {
                fail(QStringLiteral("%1包含 ISO Latin-1 不支持的字符：%2").arg(label, characterAt(text, i)));
                return QByteArray();
            }
        }
        QByteArray bytes = text.toLatin1();
        // The length check above keeps this count from going negative; a text of full length gets
        // no padding.
        bytes.append(QByteArray(byteCount - bytes.size(), '\0'));
        return bytes;
    }

    // Gives three bytes: day, month, years since 1900. 2024-03-15 becomes 15, 3, 124. The accepted
    // years 1900-2155 are exactly those whose offset, 0-255, fits one byte.
    QByteArray readDate(const QString& key)
    {
        if (failed()) {
            return QByteArray();
        }
        // Fixes the digit counts, so "2024-3-5" is refused. Days that do not exist, such as
        // 2023-02-29, match here and are caught by isValid below.
        static const QRegularExpression isoDatePattern(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
        const QRegularExpressionMatch match = isoDatePattern.match(values.value(key).trimmed());
        const QDate date = match.hasMatch()
                               ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt())
                               : QDate();
        if (!date.isValid() || date.year() < 1900 || date.year() > 2155) {
            fail(QStringLiteral("日期必须是 1900-01-01 至 2155-12-31 范围内的 YYYY-MM-DD。"));
            return QByteArray();
        }
        QByteArray bytes;
        bytes.append(char(date.day()));
        bytes.append(char(date.month()));
        bytes.append(char(date.year() - 1900));
        return bytes;
    }

private:
    // Overwrites without a check: the first message survives because each reader returns early
    // once failed() is true and leaves right after its own call. The text must not be null, or the
    // failure would go unnoticed.
    void fail(const QString& text) { message = text; }

    // The character at `index` as typed: a surrogate pair stays whole.
    static QString characterAt(const QString& text, qsizetype index)
    {
        // The checking loops walk single UTF-16 units and stop at the first half of a pair;
        // showing that half alone would leave the user with an unreadable character in the
        // message.
        if (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            return text.mid(index, 2);
        }
        return QString(text.at(index));
    }

    // A reference, so the map must outlive the reader. A missing key reads as an empty text:
    // number, list and date readers refuse it, the text readers take it as a blank text.
    const QHash<QString, QString>& values;
    QString message;
};

} // namespace

// Returns the data bytes of the request, or an empty array with a message in error when a text is
// refused. An empty array alone is no sign of failure: a command without a case gives one too, and
// so can command 38. Callers tell them apart by the error text; error may be null, but the reason
// is then lost.
QByteArray encodeHartStandardRequestPayload(int commandNumber, const QHash<QString, QString>& values,
                                            const HartDeviceProfile& profile, QString* error)
{
    if (error) {
        *error = QString();
    }

    FieldReader reader(values);
    QByteArray payload;
    switch (commandNumber) {
    case 6:
        // The last argument is the width in bytes and has to match the upper bound: 63 and 255 go
        // with 1, 65535 with 2, 16777215 with 3. Fields are appended in separate statements, which
        // fixes the order of the reads and thus which of several wrong fields is reported.
        payload += unsignedToBE(reader.readUnsigned(QStringLiteral("polling_address"), QStringLiteral("轮询地址"), 0, 63), 1);
        payload += unsignedToBE(
            reader.readUnsigned(QStringLiteral("loop_current_mode"), QStringLiteral("回路电流模式"), 0, 1), 1);
        break;
    case 9:
        payload = reader.readCodeList(QStringLiteral("device_variables"), QStringLiteral("设备变量码"), 8);
        break;
    case 11:
        payload = reader.readPackedAscii(QStringLiteral("tag"), QStringLiteral("短 Tag"), 8, 6);
        break;
    case 17:
        payload = reader.readPackedAscii(QStringLiteral("message"), QStringLiteral("Message"), 32, 24);
        break;
    case 18:
        // The parts add up to 6 + 12 + 3 = 21 bytes. The editor shows the same order, tag,
        // descriptor, date.
        payload += reader.readPackedAscii(QStringLiteral("tag"), QStringLiteral("短 Tag"), 8, 6);
        payload += reader.readPackedAscii(QStringLiteral("descriptor"), QStringLiteral("描述符"), 16, 12);
        payload += reader.readDate(QStringLiteral("date"));
        break;
    case 19:
        payload = unsignedToBE(reader.readUnsigned(QStringLiteral("final_assembly_number"),
                                                   QStringLiteral("最终装配号"), 0, 16777215),
                               3);
        break;
    case 21:
    case 22:
        payload = reader.readLatin1(QStringLiteral("long_tag"), QStringLiteral("Long Tag"), 32);
        break;
    case 33:
        payload = reader.readCodeList(QStringLiteral("device_variables"), QStringLiteral("设备变量码"), 4);
        break;
    case 34:
        payload = floatToBE(reader.readDecimal(QStringLiteral("damping_seconds"), QStringLiteral("PV 阻尼")));
        break;
    case 35:
        payload += unsignedToBE(reader.readUnsigned(QStringLiteral("unit_code"), QStringLiteral("PV 量程单位码"), 0, 255), 1);
        payload += floatToBE(reader.readDecimal(QStringLiteral("upper_range"), QStringLiteral("量程上限 URV")));
        payload += floatToBE(reader.readDecimal(QStringLiteral("lower_range"), QStringLiteral("量程下限 LRV")));
        break;
    case 38: {
        const QString key = QStringLiteral("configuration_change_counter");
        // A typed counter goes first and must be valid; a wrong one is reported and not replaced
        // by the profile's. Only a blank text falls back to the counter in the profile, and when
        // that is negative or above 65535 the payload stays empty without an error.
        if (!values.value(key).trimmed().isEmpty()) {
            payload = unsignedToBE(reader.readUnsigned(key, QStringLiteral("组态变更计数器"), 0, 65535), 2);
        } else if (profile.configurationChangeCounter >= 0 && profile.configurationChangeCounter <= 0xFFFF) {
            payload = unsignedToBE(quint64(profile.configurationChangeCounter), 2);
        }
        break;
    }
    case 40:
        payload = floatToBE(reader.readDecimal(QStringLiteral("fixed_current"), QStringLiteral("固定回路电流")));
        break;
    case 44:
        payload = unsignedToBE(reader.readUnsigned(QStringLiteral("unit_code"), QStringLiteral("PV 单位码"), 0, 255), 1);
        break;
    case 45:
    case 46:
        payload = floatToBE(reader.readDecimal(QStringLiteral("measured_current"), QStringLiteral("外部实测电流")));
        break;
    case 47:
        payload = unsignedToBE(
            reader.readUnsigned(QStringLiteral("transfer_function"), QStringLiteral("PV 传递函数"), 0, 255), 1);
        break;
    case 81:
        payload = unsignedToBE(
            reader.readUnsigned(QStringLiteral("device_variable"), QStringLiteral("设备变量码"), 0, 255), 1);
        break;
    case 82:
        payload += unsignedToBE(
            reader.readUnsigned(QStringLiteral("device_variable"), QStringLiteral("设备变量码"), 0, 255), 1);
        // 0 is refused here, since the two trim points are numbered 1 and 2.
        payload += unsignedToBE(reader.readUnsigned(QStringLiteral("trim_point"), QStringLiteral("校正点"), 1, 2), 1);
        payload += unsignedToBE(reader.readUnsigned(QStringLiteral("unit_code"), QStringLiteral("校正单位码"), 0, 255), 1);
        payload += floatToBE(reader.readDecimal(QStringLiteral("trim_value"), QStringLiteral("当前施加值")));
        break;
    case 105:
        payload = unsignedToBE(
            reader.readUnsigned(QStringLiteral("burst_message"), QStringLiteral("Burst 消息号"), 0, 255), 1);
        break;
    case 108:
        // Two bytes for the command number, then one for the message number: three bytes in all.
        payload += unsignedToBE(
            reader.readUnsigned(QStringLiteral("burst_command"), QStringLiteral("Burst 命令号"), 0, 65535), 2);
        payload += unsignedToBE(
            reader.readUnsigned(QStringLiteral("burst_message"), QStringLiteral("Burst 消息号"), 0, 255), 1);
        break;
    case 109:
        payload += unsignedToBE(reader.readUnsigned(QStringLiteral("burst_control"), QStringLiteral("Burst 控制"), 0, 4), 1);
        payload += unsignedToBE(
            reader.readUnsigned(QStringLiteral("burst_message"), QStringLiteral("Burst 消息号"), 0, 255), 1);
        break;
    default:
        break;
    }

    // One check after the switch is enough, because the reader remembers its failure. By now the
    // payload may hold filler zeros or lack parts from the skipped reads, so it is discarded whole
    // and never returned in part.
    if (reader.failed()) {
        if (error) {
            *error = reader.failure();
        }
        return QByteArray();
    }
    return payload;
}
