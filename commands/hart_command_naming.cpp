/*
 * Gives a DD command a Chinese display name together with a note of where the name came from.
 * inferHartCommandName tries its sources from the most to the least reliable and returns at the
 * first that yields a name: Chinese text in the DD name, the standard number, labels, METHOD
 * semantics, field labels and finally naming rules. The later sources supply only an object, which
 * inferredActionText joins with the verb that inferAction found. HartCommandFieldNaming caches
 * what it derives from the fields, so commands that share one such object do not repeat that work.
 */
#include "hart_command_internal.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Stands in for an unknown object and also serves as the mark that inferredActionText compares
// with, so both uses must keep the same text.
const QString kVendorParameters = QStringLiteral("厂商参数");

// A UTF-16 code unit in the CJK Unified Ideographs or their Extension A block.
bool containsChinese(const QString& text)
{
    // Works on single UTF-16 units, so ideographs outside the Basic Multilingual Plane, which are
    // stored as surrogate pairs, do not count.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF))
            return true;
    }
    return false;
}

// The names of the standard HART commands that a DD command with that number stands for.
QString standardCommandName(int commandNumber)
{
    // Built once on first use. It also covers commands that the built-in catalogue lacks, such as
    // 36, 37, 41 and 42, and its wording differs from the catalogue in places.
    static const QHash<int, QString> names = {
        {0, QStringLiteral("读取唯一标识")},
        {1, QStringLiteral("读取主变量")},
        {2, QStringLiteral("读取回路电流与量程百分比")},
        {3, QStringLiteral("读取动态变量与回路电流")},
        {6, QStringLiteral("写入轮询地址")},
        {7, QStringLiteral("读取回路组态")},
        {8, QStringLiteral("读取动态变量分类")},
        {9, QStringLiteral("读取设备变量与状态")},
        {11, QStringLiteral("按标签读取唯一标识")},
        {12, QStringLiteral("读取设备消息")},
        {13, QStringLiteral("读取标签、描述符与日期")},
        {14, QStringLiteral("读取主变量传感器信息")},
        {15, QStringLiteral("读取设备输出信息")},
        {16, QStringLiteral("读取最终装配号")},
        {17, QStringLiteral("写入消息")},
        {18, QStringLiteral("写入标签、描述符与日期")},
        {19, QStringLiteral("写入最终装配号")},
        {20, QStringLiteral("读取长标签")},
        {21, QStringLiteral("按长标签读取唯一标识")},
        {22, QStringLiteral("写入长标签")},
        {33, QStringLiteral("读取设备变量")},
        {34, QStringLiteral("写入主变量阻尼")},
        {35, QStringLiteral("写入主变量量程")},
        {36, QStringLiteral("设置主变量量程上限")},
        {37, QStringLiteral("设置主变量量程下限")},
        {38, QStringLiteral("复位组态变化标志")},
        {40, QStringLiteral("进入或退出固定电流模式")},
        {41, QStringLiteral("执行自检")},
        {42, QStringLiteral("复位设备")},
        {43, QStringLiteral("设置主变量零点")},
        {44, QStringLiteral("写入主变量单位")},
        {45, QStringLiteral("微调回路电流零点")},
        {46, QStringLiteral("微调回路电流增益")},
        {47, QStringLiteral("写入主变量传递函数")},
        {48, QStringLiteral("读取附加设备状态")},
        {50, QStringLiteral("读取动态变量分配")},
        {81, QStringLiteral("读取设备变量校正规则")},
        {82, QStringLiteral("写入设备变量校正点")},
        {105, QStringLiteral("读取 Burst 配置")},
        {108, QStringLiteral("写入 Burst 命令号")},
        {109, QStringLiteral("控制 Burst 模式")},
    };
    // The upper bound is the largest key of the table and must rise with it, or a new entry above
    // 109 would never be found. Gaps inside the range, such as 4, give an empty text from the
    // lookup.
    if (commandNumber < 0 || commandNumber > 109)
        return QString();
    return names.value(commandNumber);
}

// The action of a verb phrase: the first word list that the DD name holds, else the operation.
// `name` is the DD name as normalizedSemanticText gives it.
InferredAction inferAction(const QString& name, const QString& operation)
{
    struct ActionWords
    {
        QList<QString> words;
        InferredAction action;
    };
    // The order of the lists is their priority, whatever the order of words in the name. A name
    // with the tokens "write" and "calibration" becomes Calibrate, because that list stands before
    // Write, so moving a list changes names.
    static const QList<ActionWords> lists = {
        {{QStringLiteral("reset"), QStringLiteral("restart")}, InferredAction::Reset},
        {{QStringLiteral("clear"), QStringLiteral("erase")}, InferredAction::Clear},
        {{QStringLiteral("restore")}, InferredAction::Restore},
        {{QStringLiteral("calibrate"), QStringLiteral("calibration"), QStringLiteral("calib")}, InferredAction::Calibrate},
        {{QStringLiteral("trim")}, InferredAction::Trim},
        {{QStringLiteral("adjust"), QStringLiteral("adjustment")}, InferredAction::Adjust},
        {{QStringLiteral("read"), QStringLiteral("get"), QStringLiteral("query"), QStringLiteral("fetch")},
         InferredAction::Read},
        {{QStringLiteral("write"), QStringLiteral("set"), QStringLiteral("put"), QStringLiteral("update"),
          QStringLiteral("configure")},
         InferredAction::Write},
        {{QStringLiteral("enable")}, InferredAction::Enable},
        {{QStringLiteral("disable")}, InferredAction::Disable},
        {{QStringLiteral("start"), QStringLiteral("begin")}, InferredAction::Start},
        {{QStringLiteral("stop"), QStringLiteral("end")}, InferredAction::Stop},
        {{QStringLiteral("enter")}, InferredAction::Enter},
        {{QStringLiteral("exit")}, InferredAction::Exit},
        {{QStringLiteral("test"), QStringLiteral("selftest")}, InferredAction::Test},
    };
    // Every word is one token, so the list a name holds first is the earliest list of any of its
    // tokens: each token is looked up once, and only when its length is that of some word.
    struct WordLists
    {
        // The keys are views into the words of the static lists above. Those must stay static and
        // unchanged, or the keys would point at freed text.
        QHash<QStringView, int> listOfWord;
        qsizetype shortestWord = 0;
        qsizetype longestWord = 0;
    };
    static const WordLists wordLists = [] {
        WordLists made;
        // Starts at the maximum so that the first word replaces it. With the present words the
        // range becomes 3 ("get") to 11 ("calibration") characters.
        made.shortestWord = std::numeric_limits<qsizetype>::max();
        for (int i = 0; i < lists.size(); ++i) {
            for (const QString& word : lists.at(i).words) {
                // Should a word stand in two lists, the earlier list keeps it, in line with the
                // priority order.
                if (!made.listOfWord.contains(word))
                    made.listOfWord.insert(word, i);
                made.shortestWord = qMin(made.shortestWord, word.size());
                made.longestWord = qMax(made.longestWord, word.size());
            }
        }
        return made;
    }();

    // The list count means that no word has been found yet. For the tokens "read" and "trim" the
    // value falls from 15 to 6 and then to 4, which selects Trim.
    int first = int(lists.size());
    for (const QStringView token : semanticTokenViews(name)) {
        if (token.size() < wordLists.shortestWord || token.size() > wordLists.longestWord)
            continue;
        const auto found = wordLists.listOfWord.constFind(token);
        if (found != wordLists.listOfWord.constEnd())
            first = qMin(first, found.value());
        // No later token can beat index 0, so the rest of the name need not be read.
        if (first == 0)
            break;
    }
    if (first < lists.size())
        return lists.at(first).action;

    // The normalised text needs a variable of its own, because the tokens on the next line are
    // views into it.
    const QString op = normalizedSemanticText(operation);
    const QList<QStringView> operationTokens = semanticTokenViews(op);
    const auto holds = [&operationTokens](QStringView word) {
        return std::find(operationTokens.cbegin(), operationTokens.cend(), word) != operationTokens.cend();
    };
    // Read is tested before write, so an operation that holds both words counts as Read; one with
    // neither, or an empty one, ends as Execute.
    if (holds(u"read"))
        return InferredAction::Read;
    if (holds(u"write"))
        return InferredAction::Write;
    return InferredAction::Execute;
}

// The fields of one call of the name inference, read as they come.
class ListFieldNaming : public HartCommandFieldNaming
{
public:
    // Keeps references, not copies, so an object must not outlive the arguments it was made from.
    // inferHartCommandName uses it as a local for just that reason.
    ListFieldNaming(const QList<HartCommandField>& fields, const QString& firstFieldLabel,
                    const QString& requestFieldNames, const QString& responseFieldNames)
        : m_fields(fields), m_firstFieldLabel(firstFieldLabel), m_requestFieldNames(requestFieldNames),
          m_responseFieldNames(responseFieldNames)
    {
    }

protected:
    QString makeFieldLabelObject() override
    {
        FieldLabelObject object;
        for (const HartCommandField& field : m_fields) {
            if (object.isComplete())
                break;
            // Filler fields are skipped so that padding does not take up a place in the label
            // text.
            if (!FieldLabelObject::isFillerName(field.name))
                object.add(fieldDisplayLabel(field));
        }
        return object.text();
    }
    QString makeFirstFieldLabel() override { return m_firstFieldLabel; }
    SemanticTextPart makeFieldNamesPart() override
    {
        // The space keeps the last request name and the first response name from running together
        // into one word.
        return semanticTextPart(m_requestFieldNames + QLatin1Char(' ') + m_responseFieldNames);
    }

private:
    const QList<HartCommandField>& m_fields;
    const QString& m_firstFieldLabel;
    const QString& m_requestFieldNames;
    const QString& m_responseFieldNames;
};

} // namespace

// Always returns a non-empty text: an empty object is replaced by the vendor placeholder before
// the pattern is filled.
QString inferredActionText(InferredAction action, const QString& object)
{
    QString target = object.isEmpty() ? kVendorParameters : object;
    QString pattern;
    QString vendorReplacement;
    switch (action) {
    case InferredAction::Read: pattern = QStringLiteral("读取%1"); break;
    case InferredAction::Write: pattern = QStringLiteral("写入%1"); break;
    case InferredAction::Reset:
        pattern = QStringLiteral("复位%1");
        vendorReplacement = QStringLiteral("设备");
        break;
    case InferredAction::Clear: pattern = QStringLiteral("清除%1"); break;
    case InferredAction::Restore: pattern = QStringLiteral("恢复%1"); break;
    case InferredAction::Calibrate:
        pattern = QStringLiteral("校准%1");
        vendorReplacement = QStringLiteral("设备");
        break;
    case InferredAction::Trim:
        pattern = QStringLiteral("微调%1");
        vendorReplacement = QStringLiteral("设备");
        break;
    case InferredAction::Adjust: pattern = QStringLiteral("调整%1"); break;
    case InferredAction::Enable:
        pattern = QStringLiteral("启用%1");
        vendorReplacement = QStringLiteral("功能");
        break;
    case InferredAction::Disable:
        pattern = QStringLiteral("停用%1");
        vendorReplacement = QStringLiteral("功能");
        break;
    case InferredAction::Start: pattern = QStringLiteral("启动%1"); break;
    case InferredAction::Stop: pattern = QStringLiteral("停止%1"); break;
    case InferredAction::Enter:
        pattern = QStringLiteral("进入%1");
        vendorReplacement = QStringLiteral("设备模式");
        break;
    case InferredAction::Exit:
        pattern = QStringLiteral("退出%1");
        vendorReplacement = QStringLiteral("设备模式");
        break;
    case InferredAction::Test:
        // The object already means a self-test, so the usual test pattern would say it twice.
        if (target == QStringLiteral("自检"))
            return QStringLiteral("执行自检");
        pattern = QStringLiteral("测试%1");
        break;
    case InferredAction::Execute:
    default: pattern = QStringLiteral("执行%1"); break;
    }
    // Only the placeholder gives way to the action's own word. Reset without an object yields
    // "复位设备", while Read, which sets no replacement, yields "读取厂商参数".
    if (!vendorReplacement.isEmpty() && target == kVendorParameters)
        target = vendorReplacement;
    return pattern.arg(target);
}

// The filler word must be a whole part between underscores, with digits allowed after it: "dummy1"
// and "pv_spare_2" match, "spareparts" does not.
bool FieldLabelObject::isFillerName(const QString& fieldName)
{
    static const QRegularExpression placeholderPattern(
        QStringLiteral("(?:^|_)(?:dummy|reserved|padding|spare)\\d*(?:_|$)"),
        QRegularExpression::CaseInsensitiveOption);
    return placeholderPattern.match(fieldName).hasMatch();
}

void FieldLabelObject::add(const QString& displayLabel)
{
    // A label that repeats is dropped, so fields with the same label name the object once, and the
    // labels keep the order in which they were added.
    if (!isComplete() && !displayLabel.isEmpty() && !m_labels.contains(displayLabel))
        m_labels.append(displayLabel);
}

QString FieldLabelObject::text() const
{
    return m_labels.join(QStringLiteral("、"));
}

// The joined labels are made on first demand and kept even when empty, so a record without usable
// labels is not searched again. An empty result sends the caller on to the next source.
QString HartCommandFieldNaming::fieldLabelName(InferredAction action)
{
    if (!m_labelObject)
        m_labelObject = makeFieldLabelObject();
    return m_labelObject->isEmpty() ? QString() : actionName(&m_labelNames, action, *m_labelObject);
}

QString HartCommandFieldNaming::firstFieldLabelName(InferredAction action)
{
    if (!m_firstLabel) {
        m_firstLabel = makeFirstFieldLabel();
        // Whether the label is Chinese is stored beside it, because it decides every later call. A
        // label in another language gives no name here.
        m_firstLabelChinese = containsChinese(*m_firstLabel);
    }
    return m_firstLabelChinese ? actionName(&m_firstLabelNames, action, m_firstLabel->trimmed()) : QString();
}

QString HartCommandFieldNaming::labelName(const QString& label)
{
    return label.trimmed();
}

QString HartCommandFieldNaming::labelName(InferredAction action, const QString& label)
{
    const QString object = label.trimmed();
    // A blank label must return empty here; inferredActionText would turn it into the placeholder
    // and so cut off the sources that follow.
    return object.isEmpty() ? QString() : inferredActionText(action, object);
}

// Keeps one finished name per action for a fixed object. Each cache list must therefore belong to
// a single object, as m_labelNames and m_firstLabelNames do.
QString HartCommandFieldNaming::actionName(QList<QPair<InferredAction, QString>>* names, InferredAction action,
                                           const QString& object)
{
    for (const QPair<InferredAction, QString>& name : std::as_const(*names)) {
        if (name.first == action)
            return name.second;
    }
    names->append({action, inferredActionText(action, object)});
    return names->constLast().second;
}

// Only the part from the field names is cached; the DD name differs from command to command and is
// joined to it on each call.
QString HartCommandFieldNaming::ruleObject(const SemanticTextPart& ddNamePart)
{
    if (!m_namesPart)
        m_namesPart = makeFieldNamesPart();
    return inferredObjectText(joinedSemanticTextParts(ddNamePart, *m_namesPart));
}

// Form for a single command: it wraps the lists in a naming object that lives for this call and
// leaves the choice to the overload below.
QPair<QString, QString> inferHartCommandName(int commandNumber, const QString& ddName, const QString& operation,
                                             const QString& requestFieldNames, const QString& responseFieldNames,
                                             const QString& labelZh, const QString& labelEn,
                                             const QString& firstFieldLabel, const QList<HartCommandField>& fields,
                                             const MethodCommandSemantic& semantic)
{
    ListFieldNaming naming(fields, firstFieldLabel, requestFieldNames, responseFieldNames);
    return inferHartCommandName(commandNumber, ddName, operation, labelZh, labelEn, naming, semantic);
}

// Returns the name and its source. Both are empty if spend refuses the work, which is the only way
// to get no source, since the last step always produces a name.
QPair<QString, QString> inferHartCommandName(int commandNumber, const QString& ddName, const QString& operation,
                                             const QString& labelZh, const QString& labelEn,
                                             HartCommandFieldNaming& fields, const MethodCommandSemantic& semantic)
{
    // Each step that reads the command's own texts charges its passes over them first.
    if (!fields.spend(ddName.size()))
        return {};
    const QString trimmedName = ddName.trimmed();
    if (containsChinese(trimmedName))
        return {trimmedName, QStringLiteral("DD 原文")};

    // Comes before the labels and the METHOD semantics, so command 34 is named "写入主变量阻尼" whatever
    // those say, unless the DD name itself is Chinese.
    const QString standardName = standardCommandName(commandNumber);
    if (!standardName.isEmpty())
        return {standardName, QStringLiteral("标准命令号")};

    if (!fields.spend(labelZh.size()))
        return {};
    if (containsChinese(labelZh))
        return {fields.labelName(labelZh), QStringLiteral("DD 标签")};

    // The semantic supplies its own source text, and a set name here also saves normalising the DD
    // name.
    if (!semantic.name.isEmpty())
        return {semantic.name, semantic.source};

    // The DD name is normalised once, for its verb and for the naming rules.
    if (!fields.spend(semanticTextUnits(ddName) + semanticTextUnits(operation)))
        return {};
    const QString normalizedName = normalizedSemanticText(ddName);
    if (!fields.spend(semanticTokenUnits(normalizedName)))
        return {};
    const InferredAction action = inferAction(normalizedName, operation);
    const QString byFieldLabels = fields.fieldLabelName(action);
    if (!byFieldLabels.isEmpty())
        return {byFieldLabels, QStringLiteral("DD 字段标签")};
    // The English label is used as the object as it stands, so the result can mix a Chinese verb
    // with English words.
    const QString byEnglishLabel = fields.labelName(action, labelEn);
    if (!byEnglishLabel.isEmpty())
        return {byEnglishLabel, QStringLiteral("DD 标签(en)")};
    const QString byFirstFieldLabel = fields.firstFieldLabelName(action);
    if (!byFirstFieldLabel.isEmpty())
        return {byFirstFieldLabel, QStringLiteral("DD 变量标签")};
    return {inferredActionText(action, fields.ruleObject(normalizedSemanticTextPart(normalizedName))),
            QStringLiteral("DD 语义推测")};
}

// Offers no labels, fields or semantics, so only a Chinese DD name, the standard number or the
// naming rules can decide. The source note is dropped.
QString inferHartCommandChineseName(int commandNumber, const QString& ddName, const QString& operation,
                                    const QString& requestFieldNames, const QString& responseFieldNames)
{
    return inferHartCommandName(commandNumber, ddName, operation, requestFieldNames, responseFieldNames, QString(),
                                QString(), QString(), {}, MethodCommandSemantic())
        .first;
}
