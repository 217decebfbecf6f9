#include "hart_command_internal.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The DD METHOD procedures whose commands get a fixed name and a safety note.
struct MethodRule
{
    QList<QString> anyOf;   // one of these phrases, as a plain substring of the token text
    QList<QString> allOf;   // or else all of these (empty: not used)
    bool twoPoint = false;  // applies only to a METHOD with exactly two action commands
    QString firstName;      // the name (of the first of the two commands for a two-point rule)
    QString secondName;     // the name of the other command of a two-point rule
    QString warning;
};

bool containsAny(const QString& text, const QList<QString>& phrases)
{
    return std::any_of(phrases.cbegin(), phrases.cend(),
                       [&](const QString& phrase) { return text.contains(phrase, Qt::CaseSensitive); });
}

bool containsAll(const QString& text, const QList<QString>& phrases)
{
    return !phrases.isEmpty()
           && std::all_of(phrases.cbegin(), phrases.cend(),
                          [&](const QString& phrase) { return text.contains(phrase, Qt::CaseSensitive); });
}

const QList<MethodRule>& methodRules()
{
    static const QList<MethodRule> rules = {
        {{QStringLiteral("auto setup"), QStringLiteral("autosetup")},
         {},
         false,
         QStringLiteral("执行自动设置"),
         QString(),
         QStringLiteral("会驱动阀门完成自动整定，执行前应确保人员和工艺安全，并将仪表置于离线/停止服务模式。")},
        {{QStringLiteral("user data save")},
         {QStringLiteral("user data"), QStringLiteral("save")},
         false,
         QStringLiteral("保存用户数据"),
         QString(),
         QStringLiteral("DD 警告：该操作会覆盖仪表内部的工厂设置数据。")},
        {{QStringLiteral("correct reset"), QStringLiteral("reset correct"), QStringLiteral("correction reset")},
         {},
         false,
         QStringLiteral("恢复出厂校正设置"),
         QString(),
         QStringLiteral("DD 警告：会清除当前组态；完成后需要重新执行自动设置。")},
        {{QStringLiteral("ramp stop"), QStringLiteral("stop ramp")},
         {},
         false,
         QStringLiteral("停止斜坡/保温测试"),
         QString(),
         QStringLiteral("停止当前正在执行的 Ramp/Soak（斜坡/保温）诊断流程。")},
        {{QStringLiteral("input sig calib"), QStringLiteral("input signal calib")},
         {},
         true,
         QStringLiteral("校准输入信号 4 mA"),
         QStringLiteral("校准输入信号 20 mA"),
         QStringLiteral("校准时必须分别施加准确的 4 mA 或 20 mA 输入电流。")},
        {{QStringLiteral("manual adjust")},
         {},
         true,
         QStringLiteral("设置阀位零点（全关）"),
         QStringLiteral("设置阀位量程点（全开）"),
         QStringLiteral("会改变阀位零点/量程校正，执行前应确认阀门已处于对应的全关或全开位置。")},
    };
    return rules;
}

const QRegularExpression& pointPattern()
{
    // in<N> or out<N> as a whole word of a DD identifier: at its start or after an underscore,
    // followed by an underscore or its end.
    static const QRegularExpression pattern(QStringLiteral("(?:^|_)(in|out)(\\d+)(?:_|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QString kCurveMethodSource = QStringLiteral("user_defined_method");

// The two phrases that METHOD texts must hold for the curve points, as plain substrings of their
// token form.
const QString kUserDefined = QStringLiteral("user defined");
const QString kValveCharacterization = QStringLiteral("valve characterization");

// Characters at each end of a text that a phrase across a join can reach.
qsizetype curveEdgeCharacters()
{
    return qMax(kUserDefined.size(), kValveCharacterization.size()) - 1;
}

} // namespace

MethodCommandSemantic inferMethodCommandSemantic(const DdMethod& method, int index, int count)
{
    const QString title = !method.labelZh.isEmpty()   ? method.labelZh
                          : !method.labelEn.isEmpty() ? method.labelEn
                                                      : method.name;
    const QString text = normalizedSemanticTokens(QStringLiteral("%1 %2").arg(method.name, method.labelEn));
    const QString source = QStringLiteral("DD METHOD %1").arg(method.name);

    for (const MethodRule& rule : methodRules()) {
        if (!containsAny(text, rule.anyOf) && !containsAll(text, rule.allOf))
            continue;
        if (rule.twoPoint && count != 2)
            continue;
        const QString name = rule.twoPoint && index != 0 ? rule.secondName : rule.firstName;
        return {name, source, rule.warning};
    }

    const QString trimmedTitle = title.trimmed();
    if (!trimmedTitle.isEmpty() && title.compare(method.name, Qt::CaseInsensitive) != 0)
        return {inferredActionText(InferredAction::Execute, trimmedTitle), source, QString()};
    return MethodCommandSemantic();
}

MethodCommandSemantic inferCurvePointSemantic(const QString& operation, const QList<HartCommandField>& fields,
                                              const QString& methodText)
{
    CurvePointMethodTexts texts;
    texts.append(curvePointMethodText(methodText));
    if (!texts.namesCurvePoints())
        return MethodCommandSemantic();
    return curvePointSemantic(operation.compare(QStringLiteral("write"), Qt::CaseInsensitive) == 0, fields);
}

MethodCommandSemantic curvePointSemantic(bool write, const QList<HartCommandField>& fields)
{
    if (fields.isEmpty())
        return MethodCommandSemantic();

    QString kind;
    QList<int> points;
    points.reserve(fields.size());
    for (const HartCommandField& field : fields) {
        const QRegularExpressionMatch match = pointPattern().match(field.name);
        if (!match.hasMatch())
            return MethodCommandSemantic();
        const QString fieldKind = match.captured(1).toLower();
        if (!kind.isEmpty() && fieldKind != kind)
            return MethodCommandSemantic();
        kind = fieldKind;
        bool ok = false;
        const int point = match.captured(2).toInt(&ok, 10);
        points.append(ok ? point : 0);
    }
    std::sort(points.begin(), points.end());
    const QString first = QString::number(points.first());
    const QString last = QString::number(points.last());

    const QString verb = write ? QStringLiteral("写入") : QStringLiteral("读取");
    const QString axis = kind == QStringLiteral("in") ? QStringLiteral("输入坐标") : QStringLiteral("输出坐标");
    const QString upperKind = kind.toUpper();

    MethodCommandSemantic semantic;
    semantic.name = fields.size() == 1
                        ? QStringLiteral("%1自定义阀门特性曲线%2 %3%4").arg(verb, axis, upperKind, first)
                        : QStringLiteral("%1自定义阀门特性曲线%2 %3%4–%3%5").arg(verb, axis, upperKind, first, last);
    const QString range = points.first() == points.last() ? first : QStringLiteral("%1–%2").arg(first, last);
    semantic.source = QStringLiteral("DD METHOD user_defined_method / valve_characterization；点组 %1").arg(range);
    if (write)
        semantic.warning = QStringLiteral("会改变阀门的用户自定义响应曲线；仅在特性形式选择 User defined 时生效。");
    return semantic;
}

CurvePointMethodText curvePointMethodText(const QString& methodText)
{
    const QString text = normalizedSemanticTokens(methodText);
    CurvePointMethodText result;
    result.isEmpty = text.isEmpty();
    result.userDefined = text.contains(kUserDefined);
    result.valveCharacterization = text.contains(kValveCharacterization);
    result.head = text.left(curveEdgeCharacters());
    result.tail = text.right(curveEdgeCharacters());
    return result;
}

void CurvePointMethodTexts::append(const CurvePointMethodText& text)
{
    // The token forms of texts joined by a blank are their own token forms joined by a blank; a
    // text without tokens adds nothing.
    if (text.isEmpty)
        return;
    m_userDefined = m_userDefined || text.userDefined;
    m_valveCharacterization = m_valveCharacterization || text.valveCharacterization;
    if (!m_any) {
        m_any = true;
        m_tail = text.tail;
        return;
    }
    // A phrase across the join begins in the last characters so far and ends in the text's first.
    const QString join = m_tail + QLatin1Char(' ') + text.head;
    m_userDefined = m_userDefined || join.contains(kUserDefined);
    m_valveCharacterization = m_valveCharacterization || join.contains(kValveCharacterization);
    // A text shorter than the edge is its head: the characters before it still count.
    m_tail = text.head.size() < curveEdgeCharacters() ? join.right(curveEdgeCharacters()) : text.tail;
}

void applyCurvePointLabels(QList<HartCommandField>* fields, const MethodCommandSemantic& semantic)
{
    if (!fields || semantic.name.isEmpty() || !semantic.source.contains(kCurveMethodSource, Qt::CaseSensitive))
        return;
    for (HartCommandField& field : *fields) {
        const QRegularExpressionMatch match = pointPattern().match(field.name);
        if (!match.hasMatch())
            continue;
        const QString word = match.captured(1);
        const bool input = word.compare(QStringLiteral("in"), Qt::CaseInsensitive) == 0;
        field.label = QStringLiteral("曲线%1坐标 %2%3")
                          .arg(input ? QStringLiteral("输入") : QStringLiteral("输出"), word.toUpper(),
                               match.captured(2));
    }
}
