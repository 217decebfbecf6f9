/*
 * Chooses the name shown for a DD item and cuts texts to one line of bounded width. localizedName
 * prefers a usable localized label, then a translation of the label or name through the phrase and
 * word tables, and last the English label or a readable form of the name. The helpers report
 * "nothing usable" as an empty text or false, which moves the choice on to the next source.
 * singleLineText is independent of that path. The tables and patterns are built on first use and
 * then only read.
 */
#include "dd_ui_text.h"

#include "dd_display_text.h"
#include "hart_command.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Columns of a single-line text (a wide character takes two).
constexpr int kSingleLineColumns = 96;

// The text trimmed, then without its U+0000 characters.
QString trimmedWithoutNul(const QString& text)
{
    QString result = text.trimmed();
    result.remove(QChar(u'\0'));
    return result;
}

// Whether a DD label is fit for display: 1 to 56 characters, not a bare format or single letter,
// not help text, not ending in a long number, at most seven words.
bool labelLooksUsable(const QString& text)
{
    // The pattern must cover the whole label: "%5.2f", "d" and "12A" are rejected, while "PV"
    // passes because only one letter may follow the digits and signs.
    static const QRegularExpression formatOrLetter(
        QRegularExpression::anchoredPattern(QStringLiteral("%?[-+ #0-9.]*[a-zA-Z]")));
    // The word boundaries keep this narrow: "Defines the unit" is rejected as help text, but "User
    // defined" passes, since "defined" is not one of the words.
    static const QRegularExpression helpWords(
        QStringLiteral("\\b(?:defines?|usable\\s+value|with\\s+respect|measured)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Three digits are the least that count: "Tag 100" is rejected and "Rev 12" passes.
    static const QRegularExpression trailingNumber(QStringLiteral("\\d{3,}$"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));

    // The tests run on the cleaned text, so a label of nothing but blanks or U+0000 characters is
    // empty here and refused. The length test comes first and keeps the patterns below to at most
    // 56 characters.
    const QString label = trimmedWithoutNul(text);
    if (label.isEmpty() || label.size() > 56)
        return false;
    if (formatOrLetter.match(label).hasMatch())
        return false;
    if (helpWords.match(label).hasMatch())
        return false;
    if (trailingNumber.match(label).hasMatch())
        return false;
    return label.split(whiteSpace, Qt::SkipEmptyParts).size() <= 7;
}

// The Chinese rendering of an English DD identifier or label through the phrase and word tables;
// null when nothing is left after normalisation or when no phrase and no word is known.
QString translateDdTerms(const QString& text)
{
    // An underscore counts as a word character in a pattern, so "svp_unit" has no boundary after
    // "svp". The noise words can be removed only once underscores have become spaces.
    static const QRegularExpression noiseWords(QStringLiteral("\\b(?:svp|vf|ed|compat|data\\d*)\\b"),
                                               QRegularExpression::CaseInsensitiveOption);

    // A space between a lower-case and an upper-case ASCII letter ("pvUnit" -> "pv Unit"), pairs
    // taken left to right without overlap; underscores become spaces.
    QString normalized;
    // Each inserted space uses up a pair of letters, so half the length on top is enough even for
    // "aBaB", which grows from 4 to 6 characters.
    normalized.reserve(text.size() + text.size() / 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        normalized += unit == u'_' ? QChar(u' ') : QChar(unit);
        // Only a lower-case letter directly before an upper-case one splits. "PVUnit" stays one
        // word, because "V" and "U" are both capitals, and "unit2Range" stays whole because a
        // digit stands between.
        if (unit >= u'a' && unit <= u'z' && i + 1 < text.size()) {
            const char16_t next = text.at(i + 1).unicode();
            if (next >= u'A' && next <= u'Z') {
                normalized += QLatin1Char(' ');
                normalized += QChar(next);
                // The capital has been appended already; without this step the loop would append
                // it a second time.
                ++i;
            }
        }
    }
    // The noise words are looked for only where one of them occurs at all.
    static const QLatin1String noise[] = {QLatin1String("svp"), QLatin1String("vf"), QLatin1String("ed"),
                                          QLatin1String("compat"), QLatin1String("data")};
    for (const QLatin1String& word : noise) {
        // A plain search for the letters, cheaper than the pattern but broader: "speed" contains
        // "ed" and starts the removal, whose word boundaries then leave "speed" alone. One removal
        // covers the whole list of noise words, hence the break.
        if (normalized.contains(word, Qt::CaseInsensitive)) {
            normalized.remove(noiseWords);
            break;
        }
    }
    // Removed words leave double or outer blanks behind. The table keys are lower case with single
    // blanks, so both steps are needed for a match: "SVP_Loop_Test" becomes "loop test". A text
    // made only of noise words, such as "data1", ends up empty.
    normalized = normalized.simplified().toLower();
    if (normalized.isEmpty())
        return QString();

    // Whole texts are looked up before single words, because joining words keeps the English
    // order: "upper range value" would come out as "上限量程值" instead of "量程上限". A new key must be
    // written as the normalisation leaves it, in lower case with single blanks and without noise
    // words, or it can never match.
    static const QHash<QString, QString> phrases = {
        {QStringLiteral("device root menu"), QStringLiteral("设备主菜单")},
        {QStringLiteral("device root"), QStringLiteral("设备根菜单")},
        {QStringLiteral("main menu"), QStringLiteral("主菜单")},
        {QStringLiteral("alarm setting group"), QStringLiteral("报警设置组")},
        {QStringLiteral("alarm pvconf"), QStringLiteral("PV 报警配置")},
        {QStringLiteral("alarm tempconf"), QStringLiteral("温度报警配置")},
        {QStringLiteral("upper range limit"), QStringLiteral("量程上限")},
        {QStringLiteral("lower range limit"), QStringLiteral("量程下限")},
        {QStringLiteral("upper range value"), QStringLiteral("量程上限")},
        {QStringLiteral("lower range value"), QStringLiteral("量程下限")},
        {QStringLiteral("basic setup"), QStringLiteral("基本设置")},
        {QStringLiteral("device information"), QStringLiteral("设备信息")},
        {QStringLiteral("device info"), QStringLiteral("设备信息")},
        {QStringLiteral("process variables"), QStringLiteral("过程变量")},
        {QStringLiteral("input calibration"), QStringLiteral("输入校准")},
        {QStringLiteral("zero span adjustment"), QStringLiteral("零点与量程调整")},
        {QStringLiteral("zero span adjustment menu"), QStringLiteral("零点与量程调整")},
        {QStringLiteral("angle adjust method"), QStringLiteral("自动零点/量程调整")},
        {QStringLiteral("manual adjust method"), QStringLiteral("手动零点/量程调整")},
        {QStringLiteral("total stroke menu"), QStringLiteral("总行程")},
        {QStringLiteral("update total stroke method"), QStringLiteral("更新总行程")},
        {QStringLiteral("update cycle count method"), QStringLiteral("更新循环次数")},
        {QStringLiteral("update stick slip method"), QStringLiteral("更新粘滑参数")},
        {QStringLiteral("update travel histogram method"), QStringLiteral("更新行程直方图")},
        {QStringLiteral("clear travel histogram method"), QStringLiteral("清除行程直方图")},
        {QStringLiteral("update shutoff count method"), QStringLiteral("更新关断次数")},
        {QStringLiteral("update max tvl speed method"), QStringLiteral("更新最大行程速度")},
        {QStringLiteral("update diag param method"), QStringLiteral("更新诊断参数")},
        {QStringLiteral("travel cutoff"), QStringLiteral("行程截止")},
        {QStringLiteral("save load"), QStringLiteral("保存与加载")},
        {QStringLiteral("factory reset"), QStringLiteral("恢复出厂设置")},
        {QStringLiteral("loop test"), QStringLiteral("回路测试")},
        {QStringLiteral("flow type"), QStringLiteral("流量特性")},
        {QStringLiteral("valve system"), QStringLiteral("阀门系统")},
        {QStringLiteral("serial number"), QStringLiteral("序列号")},
        {QStringLiteral("universal revision"), QStringLiteral("HART 通用修订")},
        {QStringLiteral("universal rev"), QStringLiteral("HART 通用修订")},
        {QStringLiteral("field device revision"), QStringLiteral("设备修订")},
        {QStringLiteral("field device rev"), QStringLiteral("设备修订")},
        {QStringLiteral("fld dev revision"), QStringLiteral("设备修订")},
        {QStringLiteral("fld dev rev"), QStringLiteral("设备修订")},
        {QStringLiteral("transmitter revision"), QStringLiteral("设备修订")},
        {QStringLiteral("software rev"), QStringLiteral("软件修订")},
        {QStringLiteral("software ver"), QStringLiteral("软件版本")},
        {QStringLiteral("software revision"), QStringLiteral("软件修订")},
        {QStringLiteral("hardware rev"), QStringLiteral("硬件修订")},
        {QStringLiteral("hardware revision"), QStringLiteral("硬件修订")},
        {QStringLiteral("device revisions"), QStringLiteral("设备修订信息")},
    };
    const auto phrase = phrases.constFind(normalized);
    if (phrase != phrases.cend())
        return *phrase;

    // One word per key, in lower case. A key of letters followed by digits would never be found,
    // because the loop below splits the digits off before it looks. Translations are joined
    // without blanks, so each must read well directly next to another.
    static const QHash<QString, QString> words = {
        {QStringLiteral("device"), QStringLiteral("设备")},
        {QStringLiteral("root"), QStringLiteral("根")},
        {QStringLiteral("main"), QStringLiteral("主")},
        {QStringLiteral("menu"), QStringLiteral("菜单")},
        {QStringLiteral("page"), QStringLiteral("页面")},
        {QStringLiteral("group"), QStringLiteral("组")},
        {QStringLiteral("window"), QStringLiteral("窗口")},
        {QStringLiteral("setup"), QStringLiteral("设置")},
        {QStringLiteral("setting"), QStringLiteral("设置")},
        {QStringLiteral("settings"), QStringLiteral("设置")},
        {QStringLiteral("config"), QStringLiteral("配置")},
        {QStringLiteral("configuration"), QStringLiteral("配置")},
        {QStringLiteral("basic"), QStringLiteral("基本")},
        {QStringLiteral("maintenance"), QStringLiteral("维护")},
        {QStringLiteral("information"), QStringLiteral("信息")},
        {QStringLiteral("info"), QStringLiteral("信息")},
        {QStringLiteral("review"), QStringLiteral("参数总览")},
        {QStringLiteral("status"), QStringLiteral("状态")},
        {QStringLiteral("diagnostic"), QStringLiteral("诊断")},
        {QStringLiteral("diagnostics"), QStringLiteral("诊断")},
        {QStringLiteral("alarm"), QStringLiteral("报警")},
        {QStringLiteral("alert"), QStringLiteral("报警")},
        {QStringLiteral("failure"), QStringLiteral("故障")},
        {QStringLiteral("failures"), QStringLiteral("故障")},
        {QStringLiteral("critical"), QStringLiteral("严重")},
        {QStringLiteral("warning"), QStringLiteral("警告")},
        {QStringLiteral("input"), QStringLiteral("输入")},
        {QStringLiteral("output"), QStringLiteral("输出")},
        {QStringLiteral("in"), QStringLiteral("输入")},
        {QStringLiteral("out"), QStringLiteral("输出")},
        {QStringLiteral("calibration"), QStringLiteral("校准")},
        {QStringLiteral("adjustment"), QStringLiteral("调整")},
        {QStringLiteral("range"), QStringLiteral("量程")},
        {QStringLiteral("zero"), QStringLiteral("零点")},
        {QStringLiteral("span"), QStringLiteral("量程")},
        {QStringLiteral("trim"), QStringLiteral("校正")},
        {QStringLiteral("sensor"), QStringLiteral("传感器")},
        {QStringLiteral("temperature"), QStringLiteral("温度")},
        {QStringLiteral("pressure"), QStringLiteral("压力")},
        {QStringLiteral("flow"), QStringLiteral("流量")},
        {QStringLiteral("level"), QStringLiteral("物位")},
        {QStringLiteral("density"), QStringLiteral("密度")},
        {QStringLiteral("valve"), QStringLiteral("阀门")},
        {QStringLiteral("positioner"), QStringLiteral("定位器")},
        {QStringLiteral("actuator"), QStringLiteral("执行机构")},
        {QStringLiteral("control"), QStringLiteral("控制")},
        {QStringLiteral("travel"), QStringLiteral("行程")},
        {QStringLiteral("stroke"), QStringLiteral("行程")},
        {QStringLiteral("transmission"), QStringLiteral("变送")},
        {QStringLiteral("simulation"), QStringLiteral("仿真")},
        {QStringLiteral("save"), QStringLiteral("保存")},
        {QStringLiteral("load"), QStringLiteral("加载")},
        {QStringLiteral("read"), QStringLiteral("读取")},
        {QStringLiteral("write"), QStringLiteral("写入")},
        {QStringLiteral("method"), QStringLiteral("方法")},
        {QStringLiteral("test"), QStringLiteral("测试")},
        {QStringLiteral("reset"), QStringLiteral("复位")},
        {QStringLiteral("clear"), QStringLiteral("清除")},
        {QStringLiteral("mode"), QStringLiteral("模式")},
        {QStringLiteral("burst"), QStringLiteral("突发")},
        {QStringLiteral("display"), QStringLiteral("显示")},
        {QStringLiteral("unit"), QStringLiteral("单位")},
        {QStringLiteral("damping"), QStringLiteral("阻尼")},
        {QStringLiteral("tag"), QStringLiteral("位号")},
        {QStringLiteral("descriptor"), QStringLiteral("描述符")},
        {QStringLiteral("date"), QStringLiteral("日期")},
        {QStringLiteral("manufacturer"), QStringLiteral("厂商")},
        {QStringLiteral("revision"), QStringLiteral("修订")},
        {QStringLiteral("software"), QStringLiteral("软件")},
        {QStringLiteral("serial"), QStringLiteral("序列")},
        {QStringLiteral("number"), QStringLiteral("号")},
        {QStringLiteral("totalizer"), QStringLiteral("累积量")},
        {QStringLiteral("threshold"), QStringLiteral("阈值")},
        {QStringLiteral("enabled"), QStringLiteral("启用")},
        {QStringLiteral("high"), QStringLiteral("高")},
        {QStringLiteral("low"), QStringLiteral("低")},
        {QStringLiteral("upper"), QStringLiteral("上限")},
        {QStringLiteral("lower"), QStringLiteral("下限")},
        {QStringLiteral("limit"), QStringLiteral("限值")},
        {QStringLiteral("value"), QStringLiteral("值")},
        {QStringLiteral("maximum"), QStringLiteral("最大")},
        {QStringLiteral("minimum"), QStringLiteral("最小")},
        {QStringLiteral("max"), QStringLiteral("最大")},
        {QStringLiteral("min"), QStringLiteral("最小")},
        {QStringLiteral("time"), QStringLiteral("时间")},
        {QStringLiteral("speed"), QStringLiteral("速度")},
        {QStringLiteral("cycle"), QStringLiteral("循环")},
        {QStringLiteral("count"), QStringLiteral("计数")},
        {QStringLiteral("user"), QStringLiteral("用户")},
        {QStringLiteral("defined"), QStringLiteral("自定义")},
        {QStringLiteral("parameters"), QStringLiteral("参数")},
        {QStringLiteral("parameter"), QStringLiteral("参数")},
    };

    QString result;
    bool known = false;
    const QStringList tokens = normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& token : tokens) {
        QString word = token;
        QString suffix;
        // Letters a-z followed by digits 0-9, nothing else: "pv2" is "pv" with the suffix "2".
        qsizetype letters = 0;
        // The ranges are plain ASCII, matching the table keys. For "tag2" the letters end at 3 and
        // the digits at 4, the end of the token, so "tag" is looked up and the result is "位号2".
        // "a1b" and "420" do not have this shape and are looked up whole.
        while (letters < token.size() && token.at(letters) >= u'a' && token.at(letters) <= u'z')
            ++letters;
        qsizetype digits = letters;
        while (digits < token.size() && token.at(digits) >= u'0' && token.at(digits) <= u'9')
            ++digits;
        if (letters > 0 && digits > letters && digits == token.size()) {
            word = token.left(letters);
            suffix = token.mid(letters);
        }
        const auto translated = words.constFind(word);
        if (translated != words.cend()) {
            result += *translated + suffix;
            // One known word is enough to accept the result, with unknown words carried along:
            // "pvAlarm2" becomes "pv alarm2" and then "PV报警2".
            known = true;
        } else if (word.size() > 4) {
            result += word + suffix;
        } else {
            result += word.toUpper() + suffix;
        }
    }
    // Without a known word the joined text would be the input with its blanks lost, so the null
    // result tells the caller to keep the original wording.
    return known ? result : QString();
}

bool hasDisplayLength(const QString& text)
{
    // An empty text fails too, so one test refuses both a missing translation and one that is too
    // long. The length counts UTF-16 units, so a Chinese character of the basic plane counts one
    // here but two columns in singleLineText.
    return !text.isEmpty() && text.size() <= 32;
}

}  // namespace

namespace DdUiText {

QString localizedName(const QString& name, const QString& label, const QString& localizedLabel)
{
    static const QRegularExpression blanksUnderscoresHyphens(QStringLiteral("[\\s_-]+"));

    // A usable localized label ends the search: neither the label nor the name is looked at after
    // it. It may be up to 56 characters long, since the limit of 32 applies to the later sources.
    if (labelLooksUsable(localizedLabel)) {
        const QString text = trimmedWithoutNul(localizedLabel);
        QString compact = text;
        compact.remove(blanksUnderscoresHyphens);
        // The whole compacted label must be equal, ignoring case: "软件 Rev" and "软件_REV" both
        // become "软件修订", while "软件 Rev 2" is returned as it stands.
        const auto is = [&compact](const char16_t* fixed) {
            return compact.compare(QString::fromUtf16(fixed), Qt::CaseInsensitive) == 0;
        };
        if (is(u"软件REV") || is(u"软件REVISION"))
            return QStringLiteral("软件修订");
        if (is(u"软件VER") || is(u"软件VERSION"))
            return QStringLiteral("软件版本");
        if (is(u"硬件REV") || is(u"硬件REVISION"))
            return QStringLiteral("硬件修订");
        return text;
    }

    // A trailing "_" and three or more digits is dropped.
    QString base = name.trimmed();
    qsizetype digitsFrom = base.size();
    while (digitsFrom > 0 && base.at(digitsFrom - 1) >= u'0' && base.at(digitsFrom - 1) <= u'9')
        --digitsFrom;
    // In "pv_unit_1234" the digits start at 8 of 12 characters, so there are four of them after an
    // underscore and the base is "pv_unit". "tag_12" has too few digits and "unit1234" has no
    // underscore; both stay whole.
    if (base.size() - digitsFrom >= 3 && digitsFrom > 0 && base.at(digitsFrom - 1) == u'_')
        base.truncate(digitsFrom - 1);
    // A name such as "_123" loses everything to the cut above, so the name as given is used again.
    if (base.isEmpty())
        base = name;

    // An unusable label, for example a bare format or help text, is replaced by the shortened name
    // before anything is translated.
    const QString candidate = labelLooksUsable(label) ? label.trimmed() : base;
    // A name longer than any DD text shown has no translation of display length worth looking for.
    // Only its beginning is shown: that alone is made readable, and the mark counts the whole name.
    if (candidate.size() > kDdDisplayTextLimit)
        return ddCutText(humanizeDdIdentifier(base.left(kDdDisplayTextLimit)), base.size());
    const QString translated = translateDdTerms(candidate);
    if (hasDisplayLength(translated))
        return translated;
    // The name gets its own try only when the label did translate but too long. A label without
    // any known word skips this step and, at up to 32 characters, is shown in English.
    if (translated.size() > 32 && candidate != base) {
        const QString translatedName = translateDdTerms(base);
        if (hasDisplayLength(translatedName))
            return translatedName;
    }
    // Either there is no separate label to show, or it is too long for display; the name made
    // readable takes its place.
    if (candidate == base || candidate.size() > 32)
        return ddDisplayText(humanizeDdIdentifier(base));
    return candidate;
}

// Counts columns up to the limit and stops there, so a text of megabytes costs no more than a
// short one. 96 Latin letters or 48 Chinese characters fit; one more cuts the text back to those
// 96 columns, and the "…" comes on top of them.
QString singleLineText(const QString& text)
{
    int columns = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // The two halves of a surrogate pair count one column each, so the pair takes two like any
        // other wide character.
        columns += ch.unicode() >= 0x1100 && !ch.isSurrogate() ? 2 : 1;
        if (columns > kSingleLineColumns) {
            qsizetype kept = i;
            // A cut must not leave half a pair behind. After 95 letters a pair fills column 96
            // with its first half and passes the limit with its second; the first half is then
            // dropped as well and 95 characters remain.
            if (kept > 0 && text.at(kept - 1).isHighSurrogate())
                --kept;
            return text.left(kept) + QStringLiteral("…");
        }
    }
    return text;
}

}  // namespace DdUiText
