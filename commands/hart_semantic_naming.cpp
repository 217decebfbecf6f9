#include "hart_command_internal.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <initializer_list>

namespace {

SemanticRule rule(const char* key, const char* text, std::initializer_list<const char*> phrases,
                  std::initializer_list<const char*> coveredKeys = {})
{
    SemanticRule r;
    r.key = QString::fromUtf8(key);
    r.text = QString::fromUtf8(text);
    for (const char* phrase : phrases)
        r.phrases.append(QString::fromUtf8(phrase));
    for (const char* covered : coveredKeys)
        r.coveredKeys.append(QString::fromUtf8(covered));
    return r;
}

// The rule table. Order matters: a combined concept comes before the general concepts it covers,
// texts come out in table order, and a covered key always names a rule further down.
QList<SemanticRule> buildSemanticRules()
{
    return {
        // Combined concepts.
        rule("dynamic_loop_current", "动态变量与回路电流",
             {"dynamic variables and loop current", "dynamic variables and pv current",
              "dynamic variable and loop current"},
             {"dynamic_variable", "pv", "loop_current", "current"}),
        rule("tag_descriptor_date", "标签、描述符与日期", {"tag descriptor date", "tag and descriptor and date"},
             {"tag", "descriptor", "date"}),
        rule("pv_damping", "主变量阻尼", {"pv damping", "primary variable damping"}, {"pv", "damping"}),
        rule("pv_range", "主变量量程", {"pv range", "primary variable range"}, {"pv", "range"}),
        rule("pv_units", "主变量单位", {"pv unit", "pv units", "primary variable unit", "primary variable units"},
             {"pv", "unit"}),
        rule("pv_sensor", "主变量传感器", {"pv sensor", "primary variable sensor", "primary variable transducer"},
             {"pv", "sensor", "transducer"}),
        rule("polling_address", "轮询地址", {"polling address", "poll address", "poll addr"}),
        rule("fixed_current", "固定电流模式",
             {"fixed current", "fixed current mode", "fixed pv current", "fixed pv current mode"},
             {"loop_current", "current_output", "current", "mode"}),
        rule("range_percent", "量程百分比", {"percent range", "percent of range", "range percent"}, {"range"}),
        rule("dac_zero", "电流 DAC 零点", {"pv current dac zero", "loop current dac zero", "current dac zero", "dac zero"},
             {"pv", "loop_current", "current", "dac", "zero"}),
        rule("dac_gain", "电流 DAC 增益", {"pv current dac gain", "loop current dac gain", "current dac gain", "dac gain"},
             {"pv", "loop_current", "current", "dac", "gain"}),
        rule("sensor_trim", "传感器", {"sensor trim", "transducer trim"}, {"sensor", "transducer"}),
        rule("zero_span", "零点与量程", {"zero span", "zero and span"}, {"zero", "span", "range"}),
        rule("input_signal_range", "输入信号量程", {"input signal range"}, {"input", "range"}),
        rule("additional_device_status", "附加设备状态", {"additional device status", "additional transmitter status"},
             {"device_status", "status"}),
        rule("device_status", "设备状态", {"device status", "transmitter status"}, {"status"}),
        rule("valve_action_type", "阀门动作与类型", {"valve action and type", "valve action type"}, {"valve"}),
        rule("valve_characterization", "阀门特性", {"valve characterization", "valve characteristic", "valve chara"},
             {"valve"}),
        rule("supply_pressure", "供气压力", {"supply pressure", "air supply pressure"}, {"pressure"}),
        rule("final_assembly", "最终装配号", {"final assembly number", "final assembly num"}),
        rule("unique_identifier", "唯一标识", {"unique identifier", "unique id"}, {"device_id"}),
        rule("software_version", "软件版本", {"software version", "s w version", "sw version"}, {"revision"}),
        rule("hardware_version", "硬件版本", {"hardware version", "h w version", "hw version"}, {"revision"}),
        rule("long_tag", "长标签", {"long tag"}, {"tag"}),
        rule("write_protect", "写保护", {"write protect", "write protection"}, {"lock"}),
        rule("dynamic_assignment", "动态变量分配", {"dynamic variable assignment", "dynamic variables assignment"},
             {"dynamic_variable"}),
        rule("response_preambles", "响应前导符数量",
             {"response preamble", "response preambles", "number of response preambles"}),
        rule("self_test", "自检", {"self test", "selftest"}),

        // Process and dynamic variables, range values and sensor limits.
        rule("pv", "主变量", {"pv", "primary variable"}),
        rule("sv", "第二变量", {"sv", "secondary variable"}),
        rule("tv", "第三变量", {"tv", "tertiary variable"}),
        rule("qv", "第四变量", {"qv", "quaternary variable"}),
        rule("dynamic_variable", "动态变量", {"dynamic variable", "dynamic variables"}),
        rule("device_variable", "设备变量", {"device variable", "device variables"}),
        rule("process_variable", "过程变量", {"process variable", "process value"}),
        rule("urv", "量程上限", {"urv", "upper range value"}, {"range"}),
        rule("lrv", "量程下限", {"lrv", "lower range value"}, {"range"}),
        rule("usl", "传感器上限", {"usl", "upper sensor limit"}, {"sensor"}),
        rule("lsl", "传感器下限", {"lsl", "lower sensor limit"}, {"sensor"}),

        // Outputs, ranges and signal conversion.
        rule("loop_current", "回路电流", {"loop current", "pv current"}, {"current"}),
        rule("current_output", "电流输出", {"current output"}, {"current", "output"}),
        rule("analog_output", "模拟输出", {"analog output", "ao"}, {"output"}),
        rule("digital_output", "数字输出", {"digital output", "do"}, {"output"}),
        rule("current", "电流", {"current"}),
        rule("range", "量程", {"range"}),
        rule("span", "量程跨度", {"span"}),
        rule("zero", "零点", {"zero"}),
        rule("damping", "阻尼", {"damping", "damp"}),
        rule("unit", "单位", {"unit", "units"}),
        rule("burst", "突发模式", {"burst", "burst mode"}, {"mode"}),
        rule("transfer_function", "传递函数", {"transfer function", "transfer func"}),
        rule("dac", "数模转换器", {"dac"}),
        rule("adc", "模数转换器", {"adc"}),
        rule("gain", "增益", {"gain"}),
        rule("sensor", "传感器", {"sensor"}),
        rule("transducer", "转换器", {"transducer"}),
        rule("input", "输入", {"input", "inputs"}),
        rule("output", "输出", {"output", "outputs"}),

        // Configuration, status and diagnostics.
        rule("configuration", "组态", {"configuration", "config", "cfg"}),
        rule("status", "状态", {"status"}),
        rule("diagnostic", "诊断", {"diagnostic", "diagnostics", "diag"}),
        rule("alarm", "报警", {"alarm", "alarms"}),
        rule("alert", "告警", {"alert", "alerts"}),
        rule("warning", "警告", {"warning", "warnings"}),
        rule("fault", "故障", {"fault", "failure", "fail", "error"}),

        // Valves, positioners and control.
        rule("valve", "阀门", {"valve", "valves"}),
        rule("travel", "行程", {"travel", "stroke"}),
        rule("positioner", "定位器", {"positioner"}),
        rule("actuator", "执行机构", {"actuator"}),
        rule("setpoint", "设定值", {"setpoint", "set point"}),
        rule("target", "目标值", {"target"}),
        rule("pid", "PID 控制", {"pid"}),
        rule("proportional", "比例", {"proportional"}),
        rule("integral", "积分", {"integral"}),
        rule("derivative", "微分", {"derivative"}),
        rule("hysteresis", "回差", {"hysteresis"}),
        rule("deadband", "死区", {"deadband", "dead band"}),
        rule("friction", "摩擦力", {"friction"}),
        rule("seat", "阀座", {"seat"}),

        // Measured quantities.
        rule("temperature", "温度", {"temperature", "temp"}),
        rule("pressure", "压力", {"pressure"}),
        rule("flow", "流量", {"flow"}),
        rule("level", "液位", {"level"}),
        rule("density", "密度", {"density"}),
        rule("volume", "体积", {"volume"}),
        rule("mass", "质量", {"mass"}),
        rule("velocity", "流速", {"velocity", "speed"}),
        rule("frequency", "频率", {"frequency", "freq"}),
        rule("totalizer", "累积量", {"totalizer", "totaliser", "total"}),

        // Identity and device information.
        rule("message", "消息", {"message", "msg"}),
        rule("descriptor", "描述符", {"descriptor"}),
        rule("tag", "标签", {"tag"}),
        rule("date", "日期", {"date"}),
        rule("device_id", "设备标识", {"device id", "device identifier"}),
        rule("manufacturer", "制造商", {"manufacturer", "mfr"}),
        rule("device_type", "设备类型", {"device type"}),
        rule("revision", "版本", {"revision", "rev", "version"}),
        rule("serial_number", "序列号", {"serial number", "serial num", "serial no"}),
        rule("factory_number", "出厂编号", {"factory number", "factory num", "factory no"}),
        rule("display", "显示", {"display", "lcd"}),
        rule("mode", "模式", {"mode"}),
        rule("password", "密码", {"password", "passcode"}),
        rule("lock", "锁定", {"lock", "locked"}),
        rule("communication", "通信", {"communication", "communications", "comm"}),
        rule("supply_voltage", "供电电压", {"supply voltage"}),
        rule("battery", "电池", {"battery"}),
        rule("clock", "时钟", {"clock", "rtc"}),
        rule("time", "时间", {"time"}),
    };
}

// The phrases of the rule table by their first token, so that a text is searched once for all
// of them, token by token.
class PhraseMatcher
{
public:
    PhraseMatcher()
    {
        const QList<SemanticRule>& rules = semanticRules();
        QList<int> ruleOfText;
        for (int r = 0; r < rules.size(); ++r) {
            for (const QString& phrase : rules.at(r).phrases) {
                const QString prepared = phrase.toLower().simplified();
                if (prepared.isEmpty())
                    continue;
                m_texts.append(prepared);
                ruleOfText.append(r);
            }
        }
        // The views point into m_texts, which no longer changes.
        for (qsizetype i = 0; i < m_texts.size(); ++i) {
            Phrase entry;
            entry.rule = ruleOfText.at(i);
            entry.tokens = QStringView(m_texts.at(i)).split(u' ');
            m_longestPhrase = qMax(m_longestPhrase, entry.tokens.size());
            for (const QStringView token : std::as_const(entry.tokens))
                m_longestToken = qMax(m_longestToken, token.size());
            m_byFirstToken[entry.tokens.first()].append(entry);
            const QStringView first = entry.tokens.first();
            if (!first.isEmpty() && first.front().unicode() < 0x80)
                m_firstTokenShapes.setBit(shapeOf(first));
            else
                m_firstTokenBeyondAscii = true;
        }
    }

    // Sets the bit of every rule with a phrase that occurs in the tokens as a run.
    void mark(const QList<QStringView>& tokens, QBitArray* hits) const
    {
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            // A token longer than every phrase token, or of a length and first character that no
            // phrase begins with, begins no phrase: no lookup.
            const QStringView token = tokens.at(i);
            if (token.size() > m_longestToken || token.isEmpty())
                continue;
            if (token.front().unicode() < 0x80 ? !m_firstTokenShapes.testBit(shapeOf(token)) : !m_firstTokenBeyondAscii)
                continue;
            const auto found = m_byFirstToken.constFind(token);
            if (found == m_byFirstToken.constEnd())
                continue;
            for (const Phrase& phrase : found.value()) {
                if (hits->testBit(phrase.rule) || i + phrase.tokens.size() > tokens.size())
                    continue;
                bool whole = true;
                for (qsizetype k = 1; whole && k < phrase.tokens.size(); ++k)
                    whole = tokens.at(i + k) == phrase.tokens.at(k);
                if (whole)
                    hits->setBit(phrase.rule);
            }
        }
    }

    // Tokens kept at each end of a part: every phrase across a join lies within them.
    qsizetype edgeTokens() const { return qMax<qsizetype>(1, m_longestPhrase - 1); }
    // A token as a part keeps it: longer than every phrase token, it can be in no phrase.
    QString edgeToken(QStringView token) const { return token.size() > m_longestToken ? QString() : token.toString(); }

private:
    struct Phrase
    {
        int rule = 0;
        QList<QStringView> tokens;
    };

    // The length and first character of an ASCII token as one bit position (lengths past 31 share
    // one).
    static qsizetype shapeOf(QStringView token)
    {
        return qMin<qsizetype>(token.size(), 31) * 128 + token.front().unicode();
    }

    QStringList m_texts;
    QHash<QStringView, QList<Phrase>> m_byFirstToken;
    QBitArray m_firstTokenShapes = QBitArray(32 * 128);  // shapeOf every ASCII first token
    bool m_firstTokenBeyondAscii = false;                // a first token begins beyond ASCII
    qsizetype m_longestPhrase = 1;
    qsizetype m_longestToken = 0;
};

const PhraseMatcher& phraseMatcher()
{
    static const PhraseMatcher matcher;
    return matcher;
}

QList<QStringView> viewsOf(const QStringList& tokens)
{
    QList<QStringView> views;
    views.reserve(tokens.size());
    for (const QString& token : tokens)
        views.append(token);
    return views;
}

bool isAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiLower(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// normalizedSemanticText of a text of ASCII characters only, in one pass; false for any other
// text. In ASCII the letters and numbers are A-Z, a-z and 0-9, and each boundary the expressions
// mark depends only on the characters around it: before a capital that follows a capital and
// precedes a lower-case letter, before a capital after a lower-case letter or digit, and between
// a letter and a digit either way.
bool asciiNormalizedSemanticText(const QString& text, QString* normalized)
{
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < size; ++i) {
        if (units[i] >= 0x80)
            return false;
    }
    // Written in place: at most a blank before every character.
    QString result(2 * size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype written = 0;
    bool blank = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        const bool upper = isAsciiUpper(c);
        const bool lower = isAsciiLower(c);
        const bool digit = isAsciiDigit(c);
        if (!upper && !lower && !digit) {
            blank = true;
            continue;
        }
        if (i > 0 && !blank) {
            // The character before is a letter or a digit.
            const char16_t before = units[i - 1];
            const bool beforeUpper = isAsciiUpper(before);
            const bool beforeDigit = isAsciiDigit(before);
            const bool beforeLower = !beforeUpper && !beforeDigit;
            blank = (upper && beforeUpper && i + 1 < size && isAsciiLower(units[i + 1]))
                    || (upper && (beforeLower || beforeDigit)) || (digit && !beforeDigit)
                    || (!digit && beforeDigit);
        }
        if (blank && written > 0)
            out[written++] = u' ';
        blank = false;
        out[written++] = upper ? char16_t(c + (u'a' - u'A')) : c;
    }
    result.truncate(written);
    *normalized = result;
    return true;
}

} // namespace

QString normalizedSemanticText(QString text)
{
    QString normalized;
    if (asciiNormalizedSemanticText(text, &normalized))
        return normalized;

    // A blank between a run of capitals and the capitalised word that follows it (PVUpper:
    // PV Upper), between a lower-case letter or digit and a capital, and between letters and digits.
    static const QRegularExpression acronymBoundary(QStringLiteral("([A-Z]+)([A-Z][a-z])"));
    static const QRegularExpression camelBoundary(QStringLiteral("([a-z0-9])([A-Z])"));
    static const QRegularExpression letterDigitBoundary(QStringLiteral("([A-Za-z])([0-9])"));
    static const QRegularExpression digitLetterBoundary(QStringLiteral("([0-9])([A-Za-z])"));
    static const QRegularExpression separator(QStringLiteral("[^\\p{L}\\p{N}]+"));

    text.replace(acronymBoundary, QStringLiteral("\\1 \\2"));
    text.replace(camelBoundary, QStringLiteral("\\1 \\2"));
    text.replace(letterDigitBoundary, QStringLiteral("\\1 \\2"));
    text.replace(digitLetterBoundary, QStringLiteral("\\1 \\2"));
    text.replace(separator, QStringLiteral(" "));
    return text.toLower().simplified();
}

QString normalizedSemanticTokens(QString text)
{
    // In one pass for any text without surrogates: every character other than an ASCII letter or
    // digit is a separator, and a blank stands before a capital that follows a lower-case letter or
    // a digit. Long METHOD texts are read here, so that a pass per expression would cost many times
    // their length.
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    bool surrogates = false;
    for (qsizetype i = 0; i < size && !surrogates; ++i)
        surrogates = QChar::isSurrogate(units[i]);
    if (!surrogates) {
        QString result;
        result.reserve(size);
        bool blank = false;
        bool afterLowerOrDigit = false;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = units[i];
            const bool upper = isAsciiUpper(c);
            const bool lowerOrDigit = isAsciiLower(c) || isAsciiDigit(c);
            if (!upper && !lowerOrDigit) {
                blank = true;
                afterLowerOrDigit = false;
                continue;
            }
            if ((blank || (upper && afterLowerOrDigit)) && !result.isEmpty())
                result.append(QLatin1Char(' '));
            blank = false;
            afterLowerOrDigit = lowerOrDigit;
            result.append(QChar(upper ? char16_t(c + (u'a' - u'A')) : c));
        }
        return result;
    }

    static const QRegularExpression camelBoundary(QStringLiteral("([a-z0-9])([A-Z])"));
    static const QRegularExpression nonAlphanumeric(QStringLiteral("[^A-Za-z0-9]+"));

    text.replace(camelBoundary, QStringLiteral("\\1 \\2"));
    text.replace(nonAlphanumeric, QStringLiteral(" "));
    return text.simplified().toLower();
}

bool containsTokenPhrase(const QString& normalizedText, const QString& phrase)
{
    const QString prepared = phrase.toLower().simplified();
    if (normalizedText.isEmpty() || prepared.isEmpty())
        return false;
    const QString wrappedText = QStringLiteral(" %1 ").arg(normalizedText);
    const QString wrappedPhrase = QStringLiteral(" %1 ").arg(prepared);
    return wrappedText.contains(wrappedPhrase, Qt::CaseSensitive);
}

bool containsAnyTokenPhrase(const QString& normalizedText, const QList<QString>& phrases)
{
    for (const QString& phrase : phrases) {
        if (containsTokenPhrase(normalizedText, phrase))
            return true;
    }
    return false;
}

const QList<SemanticRule>& semanticRules()
{
    static const QList<SemanticRule> rules = buildSemanticRules();
    return rules;
}

QList<QStringView> semanticTokenViews(QStringView normalized)
{
    QList<QStringView> tokens;
    const char16_t* units = normalized.utf16();
    const qsizetype size = normalized.size();
    tokens.reserve(normalized.isEmpty() ? 0 : normalized.count(u' ') + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && units[i] != u' ')
            continue;
        if (i > start)
            tokens.append(normalized.mid(start, i - start));
        start = i + 1;
    }
    return tokens;
}

qint64 semanticTextUnits(QStringView text)
{
    // Measured per character of texts of short tokens: the one pass of an ASCII text; for any
    // other text the expression passes, lower case and blanks simplified.
    constexpr qint64 kAsciiUnitsPerCharacter = 8;
    constexpr qint64 kOtherUnitsPerCharacter = 320;
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (units[i] >= 0x80)
            return 16 + kOtherUnitsPerCharacter * text.size();
    }
    return 16 + kAsciiUnitsPerCharacter * text.size();
}

qint64 semanticTokenUnits(QStringView normalized)
{
    // Measured per token of the costliest kind, one that begins phrases: its entry in the list of
    // tokens, its lookups among the verbs and among the phrases' first tokens, the phrases tried.
    constexpr qint64 kUnitsPerToken = 40;
    return normalized.isEmpty() ? 0 : kUnitsPerToken * (1 + normalized.count(u' '));
}

SemanticTextPart semanticTextPart(const QString& text)
{
    return normalizedSemanticTextPart(normalizedSemanticText(text));
}

SemanticTextPart normalizedSemanticTextPart(const QString& normalized)
{
    const PhraseMatcher& matcher = phraseMatcher();
    const QList<QStringView> tokens = semanticTokenViews(normalized);

    SemanticTextPart part;
    part.isEmpty = tokens.isEmpty();
    part.hits = QBitArray(semanticRules().size());
    matcher.mark(tokens, &part.hits);
    const qsizetype edge = qMin(matcher.edgeTokens(), tokens.size());
    for (qsizetype i = 0; i < edge; ++i)
        part.head.append(matcher.edgeToken(tokens.at(i)));
    for (qsizetype i = tokens.size() - edge; i < tokens.size(); ++i)
        part.tail.append(matcher.edgeToken(tokens.at(i)));
    return part;
}

SemanticTextPart joinedSemanticTextParts(const SemanticTextPart& first, const SemanticTextPart& second)
{
    if (first.isEmpty)
        return second;
    if (second.isEmpty)
        return first;
    const PhraseMatcher& matcher = phraseMatcher();
    const qsizetype edge = matcher.edgeTokens();

    SemanticTextPart part;
    part.isEmpty = false;
    part.hits = first.hits | second.hits;
    // A phrase across the join begins in the first text's tail and ends in the second's head.
    matcher.mark(viewsOf(first.tail + second.head), &part.hits);
    // A head shorter than the edge is the whole text, and so is such a tail.
    part.head = first.head;
    for (qsizetype i = 0; part.head.size() < edge && i < second.head.size(); ++i)
        part.head.append(second.head.at(i));
    part.tail = second.tail;
    for (qsizetype i = first.tail.size() - 1; part.tail.size() < edge && i >= 0; --i)
        part.tail.prepend(first.tail.at(i));
    return part;
}

QString inferredObjectText(const QString& text)
{
    return inferredObjectText(semanticTextPart(text));
}

QString inferredObjectText(const SemanticTextPart& part)
{
    if (part.isEmpty)
        return QString();

    const QList<SemanticRule>& rules = semanticRules();
    QSet<QString> consumed;
    QStringList parts;
    for (int i = 0; i < rules.size(); ++i) {
        const SemanticRule& r = rules.at(i);
        if (consumed.contains(r.key))
            continue;
        if (i >= part.hits.size() || !part.hits.testBit(i))
            continue;
        if (!parts.contains(r.text) && parts.size() < 4)
            parts.append(r.text);
        consumed.insert(r.key);
        for (const QString& covered : r.coveredKeys)
            consumed.insert(covered);
    }
    return parts.join(QStringLiteral("、"));
}
