#pragma once

// Naming of DD commands, shared by the source files of the command model and reached by its
// tests (included from hart_command_internal.h; not for use outside commands/ and
// tests/commands/).
//
// - Semantic naming rules (hart_semantic_naming.cpp): a fixed table of 108 rules that turns
//   English identifiers and labels into a short Chinese object phrase, with the text
//   normalisations and the whole-token phrase test it runs on.
// - Command name inference (hart_command_naming.cpp): the display name of a DD command and the
//   source that gave it.
// - METHOD command semantics and curve points (hart_method_semantics.cpp): what a METHOD that
//   sends a command, or the point fields of a valve characteristic, say about the command.
//
// Everything here is a pure function over constant data; the only state is the rule table and
// the compiled patterns, built once on first use.

#include "hart_command.h"

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// ---------------------------------------------------------------------------------------------
// Semantic naming rules
// ---------------------------------------------------------------------------------------------

// One naming rule.
struct SemanticRule
{
    QString key;                // lower-case words joined by "_"; unique within the table
    QString text;               // the Chinese object text the rule contributes
    QList<QString> phrases;     // token phrases (lower-case words separated by single blanks)
    QList<QString> coveredKeys; // keys of more general rules silenced once this rule fires
};

// The text split into lower-case tokens separated by single blanks: capital runs, camel-case
// words, letters and digits are separated, and every run of characters that are neither letters
// nor numbers becomes one blank. Chinese characters survive.
QString normalizedSemanticText(QString text);
// The tokens of a normalised text: its parts between blanks, empty ones left out.
QList<QStringView> semanticTokenViews(QStringView normalized);
// The narrower ASCII-only token form: camel-case words separated, every run of characters other
// than ASCII letters and digits one blank, lower-cased (PVUpperRangeValue gives
// pvupper range value).
QString normalizedSemanticTokens(QString text);
// True when the phrase occurs in the normalised text as a run of whole tokens.
bool containsTokenPhrase(const QString& normalizedText, const QString& phrase);
// True when at least one of the phrases occurs (tested in list order).
bool containsAnyTokenPhrase(const QString& normalizedText, const QList<QString>& phrases);
// The 108 naming rules, in table order; built once.
const QList<SemanticRule>& semanticRules();
// The Chinese object phrase of a text: the texts of at most four firing rules, in table order,
// joined by "、"; empty when no rule fires.
QString inferredObjectText(const QString& text);

// A text as the naming rules see it, kept small so that texts joined by blanks need not be
// normalised and searched again as a whole: the rules that fire inside it, and its first and last
// few tokens, where a phrase across a join would begin or end. A token longer than every phrase
// token stands as an empty token, which no phrase holds.
struct SemanticTextPart
{
    bool isEmpty = true;  // the normalised text has no token
    QBitArray hits;       // one bit per rule of semanticRules(): a phrase of the rule occurs
    QStringList head;     // the first tokens: one fewer than the longest phrase has, or all
    QStringList tail;     // the last tokens, as many
};
// The part of a text, normalised with normalizedSemanticText.
SemanticTextPart semanticTextPart(const QString& text);
// The part of a text that normalizedSemanticText gave already.
SemanticTextPart normalizedSemanticTextPart(const QString& normalized);
// The work units (each about a nanosecond of one core, as a load's meter counts them) of
// normalising a text with normalizedSemanticText: a text of ASCII characters is read in one pass,
// any other by several passes of expressions.
qint64 semanticTextUnits(QStringView text);
// The work units of looking the tokens of a normalised text up: in the list of its tokens, among
// the verbs of a name and among the rules' phrases.
qint64 semanticTokenUnits(QStringView normalized);
// The part of the two texts joined by a blank (or by any run of separators), the same as the
// part of the joined text.
SemanticTextPart joinedSemanticTextParts(const SemanticTextPart& first, const SemanticTextPart& second);
// inferredObjectText of the part's text.
QString inferredObjectText(const SemanticTextPart& part);

// ---------------------------------------------------------------------------------------------
// Command name inference
// ---------------------------------------------------------------------------------------------

// The verb of an inferred command name.
enum class InferredAction : int {
    Read = 0,
    Write = 1,
    Reset = 2,
    Clear = 3,
    Restore = 4,
    Calibrate = 5,
    Trim = 6,
    Adjust = 7,
    Enable = 8,
    Disable = 9,
    Start = 10,
    Stop = 11,
    Enter = 12,
    Exit = 13,
    Test = 14,
    Execute = 15,
};

// The verb phrase of an action over an object ("读取%1" ...); an empty object is "厂商参数",
// which some actions replace by "设备", "功能" or "设备模式"; Test over "自检" gives "执行自检".
QString inferredActionText(InferredAction action, const QString& object);

// The object phrase of a command's field labels: the display labels of the fields, filler fields
// (dummy, reserved, padding, spare) left out, each label once, at most six, joined by "、".
class FieldLabelObject
{
public:
    // Whether a field of this name is filler.
    static bool isFillerName(const QString& fieldName);

    // Six labels are taken: no later field changes the phrase.
    bool isComplete() const { return m_labels.size() >= 6; }
    // Takes the display label of the next field that is not filler; an empty label, or one taken
    // already, is left out.
    void add(const QString& displayLabel);
    QString text() const;

private:
    QStringList m_labels;
};

// What the name inference reads of a command's fields, made only when a step needs it and kept
// once made, so that the commands of one field layout share it: the verb phrases over the object
// of the field labels and over a Chinese first field label, and the naming-rule view of the field
// names.
class HartCommandFieldNaming
{
public:
    virtual ~HartCommandFieldNaming() = default;

    // inferredActionText over the object of the field labels; empty when they give none.
    QString fieldLabelName(InferredAction action);
    // inferredActionText over the trimmed first field label when that holds a Chinese character;
    // empty otherwise.
    QString firstFieldLabelName(InferredAction action);
    // inferredObjectText of the DD name (its part), the request field names joined by ", " and
    // the response field names joined by ", ", the three joined by blanks.
    QString ruleObject(const SemanticTextPart& ddNamePart);
    // The command's own label as a name: trimmed; and, for an action, inferredActionText over the
    // trimmed label (empty when that is empty). Commands that share a label may share these.
    virtual QString labelName(const QString& label);
    virtual QString labelName(InferredAction action, const QString& label);
    // Charges `units` work units (each about a nanosecond of one core) of a step of the naming
    // over the command's own texts, before the step is taken, to the meter the names are made
    // under; false once that is past its limits, and the naming then gives up with an empty name
    // (the import that asked is refused). Names made outside an import charge nothing.
    virtual bool spend(qint64 units) { return true; }

protected:
    // The FieldLabelObject text of the naming fields.
    virtual QString makeFieldLabelObject() = 0;
    // The first non-empty display label of the fields that give the first field label.
    virtual QString makeFirstFieldLabel() = 0;
    // The part of the request field names joined by ", ", a blank, the response field names
    // joined by ", ".
    virtual SemanticTextPart makeFieldNamesPart() = 0;

private:
    // The verb phrase over an object for an action, made once per action.
    static QString actionName(QList<QPair<InferredAction, QString>>* names, InferredAction action,
                              const QString& object);

    std::optional<QString> m_labelObject;
    std::optional<QString> m_firstLabel;
    bool m_firstLabelChinese = false;  // whether m_firstLabel holds a Chinese character
    std::optional<SemanticTextPart> m_namesPart;
    QList<QPair<InferredAction, QString>> m_labelNames;
    QList<QPair<InferredAction, QString>> m_firstLabelNames;
};

// The display name of a DD command and its name source, from the first source that gives one:
// a Chinese DD name ("DD 原文"), a standard command number ("标准命令号"), a Chinese label
// ("DD 标签"), a METHOD semantic (its own source), or a verb phrase whose object comes from the
// field labels ("DD 字段标签"), the English label ("DD 标签(en)"), a Chinese first field label
// ("DD 变量标签") or the naming rules ("DD 语义推测").
QPair<QString, QString> inferHartCommandName(int commandNumber, const QString& ddName, const QString& operation,
                                             const QString& requestFieldNames, const QString& responseFieldNames,
                                             const QString& labelZh, const QString& labelEn,
                                             const QString& firstFieldLabel, const QList<HartCommandField>& fields,
                                             const MethodCommandSemantic& semantic);
// The same with the fields read through `fields`, which the commands of one layout may share.
QPair<QString, QString> inferHartCommandName(int commandNumber, const QString& ddName, const QString& operation,
                                             const QString& labelZh, const QString& labelEn,
                                             HartCommandFieldNaming& fields, const MethodCommandSemantic& semantic);

// ---------------------------------------------------------------------------------------------
// METHOD command semantics and curve points
// ---------------------------------------------------------------------------------------------

// What `method` says about the index-th of its `count` distinct action commands: a fixed name
// with a safety warning for the procedures it recognises (automatic setup, user data save,
// factory correction reset, ramp stop, two-point input calibration, manual valve adjustment),
// else "执行" with the METHOD's own title, else nothing.
MethodCommandSemantic inferMethodCommandSemantic(const DdMethod& method, int index, int count);
// The semantic of a command that reads or writes points of the user-defined valve
// characteristic: every field an in<N> or out<N> point of one kind, and the METHOD texts naming
// the user-defined valve characterization. Empty otherwise.
MethodCommandSemantic inferCurvePointSemantic(const QString& operation, const QList<HartCommandField>& fields,
                                              const QString& methodText);
// The field half of inferCurvePointSemantic, for METHOD texts that name the characterization: the
// semantic of a write (`write`) or a read of these point fields; empty unless every field is a
// point of one kind.
MethodCommandSemantic curvePointSemantic(bool write, const QList<HartCommandField>& fields);

// One METHOD text as the curve-point test reads it, made once per text: whether it holds each of
// the two phrases, and its first and last characters, where a phrase across a join would lie.
struct CurvePointMethodText
{
    bool isEmpty = true;  // no token
    bool userDefined = false;
    bool valveCharacterization = false;
    QString head;  // the first characters of its normalizedSemanticTokens form, one fewer than the longer phrase
    QString tail;  // the last characters, as many
};
CurvePointMethodText curvePointMethodText(const QString& methodText);

// The METHOD texts of one command, fed one at a time in their order: whether the texts joined by
// blanks name the user-defined valve characterization, as inferCurvePointSemantic reads its METHOD
// text. Each text costs the same whatever its length and however many came before.
class CurvePointMethodTexts
{
public:
    void append(const CurvePointMethodText& text);
    bool namesCurvePoints() const { return m_userDefined && m_valveCharacterization; }

private:
    bool m_any = false;
    bool m_userDefined = false;
    bool m_valveCharacterization = false;
    QString m_tail;  // the last characters of the join so far
};
// Labels the point fields ("曲线输入坐标 IN03") when the semantic came from the curve points.
void applyCurvePointLabels(QList<HartCommandField>* fields, const MethodCommandSemantic& semantic);
