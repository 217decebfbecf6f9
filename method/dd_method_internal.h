#pragma once

// Shared between the statement parser, the numeric expressions, the step executor and the
// runtime texts of the METHOD interpreter.

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// The work units of handling a name or text of a METHOD run: one per 16 characters.
inline qint64 ddMethodTextWork(const QString& text)
{
    return text.size() / 16;
}

// The work units of one text the host looks up for a run (literal_string(n)), besides the
// characters of the text it gives: the lookup goes through the host's index of the texts.
constexpr qint64 kDdMethodTextLookupWork = 32;

// Resolves ACKNOWLEDGE arguments against one METHOD body. A variable that
// _get_dictionary_string(n, variable, ...) fills anywhere in the body stands for dictionary
// text n; the body's calls are indexed once, on the first argument that needs them, so that a
// body with many acknowledgements is not searched again for each one.
class DdAcknowledgeTextResolver
{
public:
    explicit DdAcknowledgeTextResolver(const QString& body);

    // The text stored at parse time for the trimmed argument of ACKNOWLEDGE(...).
    QString resolve(const QString& argument);

private:
    struct DictionaryCall
    {
        QString number;    // the digits of n as written
        int argumentStart = 0;  // first character after the comma and the blanks that follow it
        int commaAfter = -1;    // the first comma at or after argumentStart
    };

    void buildIndex();
    // The digits of the first call whose second argument is exactly `argument`, followed by
    // blanks and a comma; null when there is none.
    QString dictionaryNumberFor(const QString& argument);

    const QString body;
    bool indexed = false;
    QList<DictionaryCall> calls;
    QHash<QString, int> firstCallByArgument;          // second argument, trailing blanks removed
    QHash<QString, QList<int>> callsByTextBeforeComma; // text up to the next comma, as written
    QHash<QString, QString> resolved;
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
