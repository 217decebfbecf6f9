#pragma once

// Shared between the statement parser, the numeric expressions, the step executor and the
// runtime texts of the METHOD interpreter.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <limits>
#include <vector>

// The work units of handling a name or text of a METHOD run: one per 16 characters.
inline qint64 ddMethodTextWork(const QString& text)
{
    return text.size() / 16;
}

// The expression a compound assignment `local op= expression` evaluates: local op (expression).
// The check of a body reads the same text that a run evaluates, so that a body that passes the
// check never meets an expression the run cannot read (one more level of parentheses, one more
// name).
inline QString ddMethodCompoundExpression(const QString& localName, const QString& op, const QString& expression)
{
    return QStringLiteral("%1 %2 (%3)").arg(localName, op.chopped(1), expression);
}

// The work units of one text the host looks up for a run (literal_string(n)), besides the
// characters of the text it gives: the lookup goes through the host's index of the texts.
constexpr qint64 kDdMethodTextLookupWork = 32;

// Resolves ACKNOWLEDGE arguments against one METHOD body. A variable that
// _get_dictionary_string(n, variable, ...) fills anywhere in the body stands for dictionary
// text n; an argument with commas stands for it when the call's arguments from the second on are
// written exactly so. The body's calls are indexed once, on the first argument that needs them,
// and the index grows one comma at a time as arguments ask for it: the calls that agree with an
// argument up to a comma are split by the text up to their next comma only once, so resolving an
// argument costs about its own length however many calls share its beginning.
class DdAcknowledgeTextResolver
{
public:
    // `workLimit`: the work after which no more of the index is built.
    explicit DdAcknowledgeTextResolver(const QString& body, qint64 workLimit = std::numeric_limits<qint64>::max());

    // The text stored at parse time for the trimmed argument of ACKNOWLEDGE(...); null when the
    // work limit ended the search before the argument was resolved.
    QString resolve(const QString& argument);

    // The work done so far, in units: one per character read and per call sorted into the index.
    qint64 work() const { return workUnits; }

private:
    struct DictionaryCall
    {
        QString number;  // the digits of n as written
        int argumentStart = 0;  // first character after the comma and the blanks that follow it
    };
    // Where a call stands in the index: the call and the start of its next argument.
    struct Member
    {
        int call = 0;
        int start = 0;
    };
    // The calls whose arguments agree with one text up to one of its commas, in body order.
    struct Node
    {
        QList<Member> members;
        bool split = false;
        QHash<QStringView, int> next;     // the exact text up to the member's next comma: a node
        QHash<QStringView, int> lastArgument;  // that text without trailing blanks: the first call
    };

    void buildIndex();
    void splitNode(int node);
    // The digits of the first call whose arguments from the second on are exactly `argument`,
    // followed by blanks and a comma; null when there is none.
    QString dictionaryNumberFor(const QString& argument);

    const QString body;
    bool indexed = false;
    QList<DictionaryCall> calls;
    QList<Node> nodes;  // nodes[0]: every call, at its second argument
    QHash<QString, QString> resolved;
    qint64 workUnits = 0;
    const qint64 workLimit;
    bool exhausted = false;
};

// A numeric METHOD expression read once: its operations in evaluation order, each operator after
// its operands, so that a run evaluates a statement as often as its loops say without reading the
// text again. An evaluation gives exactly what reading the text anew would give; a text that does
// not read fails every evaluation.
class DdMethodExpression
{
public:
    enum class Operation : quint8 {
        Number,
        Local,
        Negate,
        Complement,
        Add,
        Subtract,
        Multiply,
        Divide,
        Remainder,
        And,
        Xor,
        Or,
        ShiftLeft,
        ShiftRight,
    };
    struct Instruction
    {
        Operation operation = Operation::Number;
        int nameStart = 0;   // Local: where the name stands in the text
        int nameLength = 0;
        double value = 0;    // Number: the literal
    };

    DdMethodExpression() = default;
    explicit DdMethodExpression(const QString& expression);

    // The value over `locals`; *ok (must not be null) is false when it cannot be evaluated safely,
    // and the value is then 0. syntaxOnly checks the form only, as for evaluateNumericExpression.
    double evaluate(const QHash<QString, double>& locals, bool syntaxOnly, bool* ok) const;

    // True when the run refuses this expression whatever values its locals hold: a part made of
    // numbers only that cannot be evaluated safely, or an operation that its number operand alone
    // makes unsafe (x / 0, x % 0, x << 64, 1.5 & x).
    bool refusedWhateverLocalsHold() const;

    // The work of one evaluation: one unit per operation and one per 16 characters of the names
    // it looks up (each lookup hashes and compares the whole name).
    qint64 work() const { return workUnits; }

private:
    QString text;  // the names are read from here
    std::vector<Instruction> instructions;
    int stackSize = 0;
    qint64 workUnits = 1;
    bool valid = false;
};

// What a run keeps of one step besides the step itself: the expression it evaluates, read once
// at the start (a default one for steps without an expression), and the work the step costs each
// time it runs.
struct DdMethodPreparedStep
{
    DdMethodExpression expression;
    qint64 work = 1;
};
