/*
 * Turns METHOD expression text into a flat list of operations in postfix order and computes with
 * it on a small stack of doubles. ExpressionReader does the parsing once, when a
 * DdMethodExpression is built; evaluate then replays the list against the current locals as often
 * as needed. refusedWhateverLocalsHold replays the same list without locals to find failures that
 * are already certain. Failure travels through flags, not exceptions, and a result counts only
 * when its flag is true. Comparison steps do not use the parser: evaluateCondition compares one
 * local, optionally masked, with a stored literal.
 */
#include "dd_method_interpreter.h"
#include "dd_method_internal.h"

// Numeric METHOD expressions, single literals and the conditions of comparison steps. Values are
// doubles; the integer operators work on 64-bit integers and refuse any operand that is not a
// whole number below 2^63 in magnitude, so that nothing is silently truncated.

#include <QStringView>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

// Parentheses and prefix operators deeper than this make the expression fail instead of
// exhausting the stack.
constexpr int maxExpressionDepth = 256;

// Powers of two are exact as doubles, while the largest qint64, 2^63 - 1, would round up to 2^63.
// That is why upper bounds are tested with "<" against these constants.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

// Guards each cast to qint64, which is undefined for values out of range. 2.5, NaN and 2^63 are
// refused; -2^63 itself fits and passes.
bool isIntegral(double value)
{
    return std::isfinite(value) && value == std::trunc(value) && value >= -twoTo63 && value < twoTo63;
}

// QChar::isDigit would also accept the digits of other scripts, which the number reader does not
// take.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Beyond ASCII any letter may start a name, but a digit may not. "2x" is therefore read as the
// number 2 with an unread "x" behind it, and the expression is rejected.
bool startsName(QChar c)
{
    return isAsciiLetter(c) || c == QLatin1Char('_') || (c.unicode() > 0x7F && c.isLetter());
}

bool continuesName(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_')
        || (c.unicode() > 0x7F && c.isLetterOrNumber());
}

using Operation = DdMethodExpression::Operation;
using Instruction = DdMethodExpression::Instruction;

// Recursive descent over one expression with one token of look-ahead. It reads the text once and
// writes its operations in evaluation order; the values come later, from DdMethodExpression.
class ExpressionReader
{
public:
    ExpressionReader(const QString& expression, std::vector<Instruction>* instructions)
        : text(expression)
        , instructions(instructions)
    {
    }

    // Entry point of the grammar and its weakest operator. Binding tightens from here as in C:
    // "|", "^", "&", shifts, sums, products, prefix operators. Each level first reads an operand
    // of the next tighter level, then loops over its own operators.
    void readBitwiseOr()
    {
        readBitwiseXor();
        while (ok) {
            skipSpace();
            // A logical "||" is left unread instead of being split into two "|", so "a || b" ends
            // with text left over and the constructor rejects it. The space has to be skipped
            // first, because lookingAt tests the exact position.
            if (lookingAt(u"||") || !consume(u"|"))
                break;
            readBitwiseXor();
            emitOperation(Operation::Or);
        }
    }

    void skipSpace()
    {
        while (position < text.size() && text.at(position).isSpace())
            ++position;
    }

    bool atEnd() const { return position >= text.size(); }

    // A reference, so the string must outlive the reader. Name instructions store offsets into
    // this text.
    const QString& text;
    std::vector<Instruction>* instructions;
    // Once false it stays false: the operator loops stop and the calls unwind. Operations already
    // written are left for the constructor to drop.
    bool ok = true;
    int position = 0;

private:
    bool lookingAt(QStringView token) const
    {
        return QStringView(text).mid(position).startsWith(token);
    }

    // Leading space is skipped even when the token is not found, which is harmless because space
    // has no meaning between tokens. Inside a token it is not accepted: "< <" is no shift.
    bool consume(QStringView token)
    {
        skipSpace();
        if (!lookingAt(token))
            return false;
        position += int(token.size());
        return true;
    }

    void fail() { ok = false; }

    // An operator once both operands were read; nothing once the reading failed.
    void emitOperation(Operation operation)
    {
        if (ok)
            instructions->push_back(Instruction{operation, 0, 0, 0});
    }

    void readBitwiseXor()
    {
        readBitwiseAnd();
        while (ok && consume(u"^")) {
            readBitwiseAnd();
            emitOperation(Operation::Xor);
        }
    }

    void readBitwiseAnd()
    {
        readShift();
        while (ok) {
            skipSpace();
            if (lookingAt(u"&&") || !consume(u"&"))
                break;
            readShift();
            emitOperation(Operation::And);
        }
    }

    void readShift()
    {
        readAdditive();
        while (ok) {
            Operation operation;
            if (consume(u"<<"))
                operation = Operation::ShiftLeft;
            else if (consume(u">>"))
                operation = Operation::ShiftRight;
            else
                break;
            readAdditive();
            emitOperation(operation);
        }
    }

    // Looping instead of recursing makes operators of equal rank group from the left: "10 - 3 - 2"
    // is written as 10 3 - 2 - and gives 5, not 9.
    void readAdditive()
    {
        readMultiplicative();
        while (ok) {
            Operation operation;
            if (consume(u"+"))
                operation = Operation::Add;
            else if (consume(u"-"))
                operation = Operation::Subtract;
            else
                break;
            readMultiplicative();
            emitOperation(operation);
        }
    }

    void readMultiplicative()
    {
        readUnary();
        while (ok) {
            Operation operation;
            if (consume(u"*"))
                operation = Operation::Multiply;
            else if (consume(u"/"))
                operation = Operation::Divide;
            else if (consume(u"%"))
                operation = Operation::Remainder;
            else
                break;
            readUnary();
            emitOperation(operation);
        }
    }

    // Every level of parentheses and every prefix "-" or "~" passes through here once.
    void readUnary()
    {
        // The 256th level still passes. A name inside n pairs of parentheses sits at level n + 1,
        // so 255 pairs are accepted and 256 are not.
        if (++depth > maxExpressionDepth) {
            --depth;
            fail();
            return;
        }
        readUnaryBody();
        --depth;
    }

    void readUnaryBody()
    {
        // A prefix "+" changes nothing and writes no operation. It is consumed in a loop, so any
        // number of them adds no recursion.
        while (consume(u"+")) {
        }
        if (consume(u"-")) {
            // Recursing here, not into a binary level, makes the sign bind tightest: "-2 * 3"
            // negates 2 before multiplying, and "-~5" works from the inside out.
            readUnary();
            emitOperation(Operation::Negate);
            return;
        }
        if (consume(u"~")) {
            readUnary();
            emitOperation(Operation::Complement);
            return;
        }
        readPrimary();
    }

    void readPrimary()
    {
        skipSpace();
        if (consume(u"(")) {
            // Parentheses write no operation of their own; the order of the operations inside
            // already expresses the grouping.
            readBitwiseOr();
            if (ok && !consume(u")"))
                fail();
            return;
        }
        if (atEnd()) {
            fail();
            return;
        }

        const QChar first = text.at(position);
        if (startsName(first)) {
            const int start = position;
            while (position < text.size() && continuesName(text.at(position)))
                ++position;
            // Whether the local exists is not asked here, since locals change during a run while
            // the parsed expression stays.
            instructions->push_back(Instruction{Operation::Local, start, position - start, 0});
            return;
        }

        if (first == QLatin1Char('0') && position + 1 < text.size()
            && (text.at(position + 1) == QLatin1Char('x') || text.at(position + 1) == QLatin1Char('X'))) {
            position += 2;
            const int start = position;
            while (position < text.size() && isHexDigit(text.at(position)))
                ++position;
            bool read = false;
            const quint64 number = QStringView(text).mid(start, position - start).toULongLong(&read, 16);
            // Fails for "0x" without digits and for a number that does not fit into 64 bits.
            if (position == start || !read) {
                fail();
                return;
            }
            // Above 2^53 the conversion may round: 0xFFFFFFFFFFFFFFFF becomes 2^64, which the
            // integer operators then refuse as an operand.
            pushNumber(double(number));
            return;
        }

        // Digits with an optional point and further digits, or a point and digits; then an
        // optional exponent with an optional sign and at least one digit. ASCII digits only.
        const int start = position;
        int end = position;
        if (end < text.size() && isAsciiDigit(text.at(end))) {
            while (end < text.size() && isAsciiDigit(text.at(end)))
                ++end;
            if (end < text.size() && text.at(end) == QLatin1Char('.')) {
                ++end;
                while (end < text.size() && isAsciiDigit(text.at(end)))
                    ++end;
            }
        } else if (end + 1 < text.size() && text.at(end) == QLatin1Char('.') && isAsciiDigit(text.at(end + 1))) {
            ++end;
            while (end < text.size() && isAsciiDigit(text.at(end)))
                ++end;
        } else {
            fail();
            return;
        }
        if (end < text.size() && (text.at(end) == QLatin1Char('e') || text.at(end) == QLatin1Char('E'))) {
            int exponent = end + 1;
            if (exponent < text.size() && (text.at(exponent) == QLatin1Char('+') || text.at(exponent) == QLatin1Char('-')))
                ++exponent;
            // Without a digit the "e" is not part of the number: in "2e+" reading stops after the
            // 2, and the rest makes the expression invalid.
            if (exponent < text.size() && isAsciiDigit(text.at(exponent))) {
                while (exponent < text.size() && isAsciiDigit(text.at(exponent)))
                    ++exponent;
                end = exponent;
            }
        }
        bool read = false;
        // A leading zero does not mean octal: "010" is ten.
        const double value = QStringView(text).mid(start, end - start).toDouble(&read);
        if (!read || !std::isfinite(value)) {
            fail();
            return;
        }
        position = end;
        pushNumber(value);
    }

    void pushNumber(double value) { instructions->push_back(Instruction{Operation::Number, 0, 0, value}); }

    int depth = 0;
};

// "%", "&", "^", "|", "<<", ">>" and "~" on whole numbers: false when an operand is not one, or
// the operation has no safe result.
bool integerOperation(Operation operation, double left, double right, double* result)
{
    // Both operands arrive by value, so result may point at the stack slot one of them came from.
    // Complement has a single operand and its caller passes 0 as the right one.
    if (!isIntegral(left) || !isIntegral(right))
        return false;
    const qint64 a = qint64(left);
    const qint64 b = qint64(right);
    switch (operation) {
    case Operation::Complement:
        *result = double(~a);
        return true;
    case Operation::Remainder:
        // Besides division by zero, the smallest qint64 % -1 is excluded, because the quotient
        // overflows and C++ leaves that undefined. Otherwise the sign follows the left operand: -7
        // % 3 is -1.
        if (b == 0 || (a == std::numeric_limits<qint64>::min() && b == -1))
            return false;
        *result = double(a % b);
        return true;
    case Operation::And:
        *result = double(a & b);
        return true;
    case Operation::Xor:
        *result = double(a ^ b);
        return true;
    case Operation::Or:
        *result = double(a | b);
        return true;
    case Operation::ShiftLeft:
    case Operation::ShiftRight: {
        // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined in C++.
        if (b < 0 || b > 63)
            return false;
        // Shifts work on the unsigned pattern: -1 >> 60 gives 15 because zeros move in, and 1 <<
        // 63 gives +2^63, not a negative number.
        const quint64 bits = quint64(a);
        *result = double(operation == Operation::ShiftLeft ? bits << b : bits >> b);
        return true;
    }
    default:
        return false;
    }
}

// The 64-bit pattern of a value truncated toward zero, ANDed with the mask. False when the value
// has no such pattern: not finite, or outside -2^63 .. 2^64.
bool maskedValue(double value, quint64 mask, double* result)
{
    if (!std::isfinite(value))
        return false;
    const double truncated = std::trunc(value);
    if (truncated < -twoTo63 || truncated >= twoTo64)
        return false;
    // Values below 2^63 go through the signed type so that negative ones keep their two's
    // complement pattern: -2.7 is cut to -2, and masked with 0xFF it gives 254. Larger ones fit
    // only the unsigned type.
    const quint64 bits = truncated < twoTo63 ? quint64(qint64(truncated)) : quint64(truncated);
    *result = double(bits & mask);
    return true;
}

} // namespace

DdMethodExpression::DdMethodExpression(const QString& expression)
    : text(expression)
{
    // Every operation takes at least one character of the text.
    instructions.reserve(size_t(qMin<qsizetype>(text.size(), 16)));
    ExpressionReader reader(text, &instructions);
    reader.readBitwiseOr();
    reader.skipSpace();
    // Both tests are needed: "(a" fails while reading, whereas "a b" reads one complete operand
    // and shows its error only by the text left behind it.
    if (!reader.ok || !reader.atEnd()) {
        instructions.clear();
        return;
    }
    valid = true;
    // Every operation but Number and Local takes its operands from the stack: a unary one leaves
    // its height, a binary one lowers it by one.
    int height = 0;
    qint64 nameCharacters = 0;
    for (const Instruction& instruction : instructions) {
        switch (instruction.operation) {
        case Operation::Local:
            nameCharacters += instruction.nameLength;
            Q_FALLTHROUGH();
        case Operation::Number:
            // Records the greatest height, which evaluate uses as its stack size without further
            // bounds checks. "a + 2 * b" becomes a 2 b * + with heights 1, 2, 3, 2, 1, so three
            // slots are needed and one value remains.
            stackSize = qMax(stackSize, ++height);
            break;
        case Operation::Negate:
        case Operation::Complement:
            break;
        default:
            --height;
            break;
        }
    }
    // Names add to the cost because evaluate has to hash them for each lookup. The sum is divided
    // once, so short names together can still add a unit.
    workUnits = qint64(instructions.size()) + nameCharacters / 16;
}

// The flag ok must not be null; it is cleared first, so each early return reports failure. With
// syntaxOnly, locals count as 0 and the results of "/" and the integer operators as 0, which
// leaves the structure to be judged; literals whose sum or product overflows still fail.
double DdMethodExpression::evaluate(const QHash<QString, double>& locals, bool syntaxOnly, bool* ok) const
{
    *ok = false;
    if (!valid)
        return 0;
    QVarLengthArray<double, 32> stack(stackSize);
    int top = 0;  // the number of values on the stack
    for (const Instruction& instruction : instructions) {
        switch (instruction.operation) {
        case Operation::Number:
            stack[top++] = instruction.value;
            continue;
        case Operation::Local: {
            if (syntaxOnly) {
                stack[top++] = 0;
                continue;
            }
            // fromRawData wraps the characters of the name without copying them. The key serves
            // this lookup only, while text is certainly alive.
            const auto found =
                locals.constFind(QString::fromRawData(text.constData() + instruction.nameStart, instruction.nameLength));
            // An unassigned local makes the whole expression fail; it is not taken as 0.
            if (found == locals.constEnd())
                return 0;
            stack[top++] = *found;
            continue;
        }
        case Operation::Negate:
            stack[top - 1] = -stack[top - 1];
            continue;
        case Operation::Complement:
            if (syntaxOnly)
                stack[top - 1] = 0;
            else if (!integerOperation(Operation::Complement, stack[top - 1], 0, &stack[top - 1]))
                return 0;
            continue;
        default:
            break;
        }
        // The binary operators: the right operand on top, the left one below it.
        const double right = stack[--top];
        // A reference to the left operand's slot, so the result replaces it in place and the
        // height drops by one.
        double& value = stack[top - 1];
        switch (instruction.operation) {
        case Operation::Add:
            value += right;
            break;
        case Operation::Subtract:
            value -= right;
            break;
        case Operation::Multiply:
            value *= right;
            break;
        case Operation::Divide:
            if (syntaxOnly)
                value = 0;
            else if (right == 0)
                return 0;
            else
                value /= right;
            break;
        default:
            if (syntaxOnly)
                value = 0;
            else if (!integerOperation(instruction.operation, value, right, &value))
                return 0;
            break;
        }
        // Tested after each binary operation, so an overflow such as 1e308 * 10 ends the
        // evaluation before a later operation could hide it, for example a division by infinity
        // giving 0.
        if (!std::isfinite(value))
            return 0;
    }
    // A valid expression leaves exactly one value. This last test also covers expressions without
    // a binary operator, such as a local that holds NaN.
    const double value = stack[0];
    if (!std::isfinite(value))
        return 0;
    *ok = true;
    return value;
}

// True only if no values of the locals could make evaluate succeed. False promises nothing, and an
// expression that failed to parse also gives false, so validity has to be asked separately.
bool DdMethodExpression::refusedWhateverLocalsHold() const
{
    if (!valid)
        return false;
    // Each value on the stack with whether it is made of numbers only; a value that depends on a
    // local stands as 0 and is not judged, nor is anything made from it, unless its number operand
    // alone already decides the outcome (a division by 0, a shift by 64).
    QVarLengthArray<double, 32> stack(stackSize);
    QVarLengthArray<bool, 32> known(stackSize);
    int top = 0;
    for (const Instruction& instruction : instructions) {
        switch (instruction.operation) {
        case Operation::Number:
        case Operation::Local:
            known[top] = instruction.operation == Operation::Number;
            stack[top] = known[top] ? instruction.value : 0;
            ++top;
            continue;
        case Operation::Negate:
            stack[top - 1] = -stack[top - 1];
            continue;
        case Operation::Complement:
            if (known[top - 1] && !integerOperation(Operation::Complement, stack[top - 1], 0, &stack[top - 1]))
                return true;
            continue;
        default:
            break;
        }
        --top;
        const bool rightKnown = known[top];
        const bool leftKnown = known[top - 1];
        // A value standing in for an unknown operand that the run's rules accept on either side.
        const double left = leftKnown ? stack[top - 1] : 0;
        // An unknown right operand stands as 1 because 0 would itself be refused by "%". So "x %
        // 0" is certain to fail, "2.5 & x" fails through its left side, and "7 % x" stays open.
        const double right = rightKnown ? stack[top] : 1;
        double value = 0;
        switch (instruction.operation) {
        case Operation::Add:
            value = left + right;
            break;
        case Operation::Subtract:
            value = left - right;
            break;
        case Operation::Multiply:
            value = left * right;
            break;
        case Operation::Divide:
            // Only a divisor made of numbers counts: "x / (2 - 2)" is certain to fail, while "1 /
            // (x - x)" is not judged.
            if (rightKnown && right == 0)
                return true;
            value = left / right;
            break;
        default:
            // With both operands unknown there is nothing to decide, so the operation is not
            // tried.
            if ((leftKnown || rightKnown) && !integerOperation(instruction.operation, left, right, &value))
                return true;
            break;
        }
        // One unknown operand makes the result unknown, even for "x * 0".
        known[top - 1] = leftKnown && rightKnown;
        if (known[top - 1] && !std::isfinite(value))
            return true;
        stack[top - 1] = known[top - 1] ? value : 0;
    }
    return false;
}

// Parses the text anew on each call. Repeated evaluation is cheaper through a DdMethodExpression
// that is kept, as the prepared steps do.
double evaluateNumericExpression(const QString& expression, const QHash<QString, double>& locals,
                                 bool syntaxOnly, bool* ok)
{
    return DdMethodExpression(expression).evaluate(locals, syntaxOnly, ok);
}

// Reads one literal, not an expression. The value is written even on failure, so it may be used
// only when the result is true.
bool parseNumericValue(const QString& text, double* value)
{
    QString t = text.trimmed();
    // The sign is taken off by hand so that a hexadecimal prefix can be recognised behind it:
    // "-0x10" gives 16 * -1 = -16.
    const double sign = t.startsWith(QLatin1Char('-')) ? -1.0 : 1.0;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    bool read = false;
    double number = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const quint64 unsignedNumber = t.mid(2).toULongLong(&read, 16);
        number = double(unsignedNumber) * sign;
    } else {
        // Reads the trimmed text with its sign still in place, so the sign is not applied a second
        // time here.
        number = text.trimmed().toDouble(&read);
    }
    *value = read ? number : 0.0 * sign;
    return read && std::isfinite(number);
}

// An undecided condition returns false with ok set to false. Here ok may be null, but then the
// caller cannot tell "undecided" from "does not hold".
bool DdMethodInterpreter::evaluateCondition(const Step& step, bool* ok) const
{
    if (ok)
        *ok = true;
    // Decided before the lookup, because a constant condition needs no local to be assigned.
    if (step.constantCondition)
        return step.constantValue;
    const auto undecided = [ok]() {
        if (ok)
            *ok = false;
        return false;
    };
    const auto found = locals.constFind(step.localName);
    if (found == locals.constEnd())
        return undecided();
    double x = *found;
    // Masking replaces x and drops its fraction: 0x1A with mask 0x0F compares as 10. Without a
    // mask the full double is compared, so 2.5 > 2 holds, while with mask 0xFF it does not.
    if (step.masked && !maskedValue(x, step.mask, &x))
        return undecided();

    const QString& op = step.op;
    if (op == QLatin1String("=="))
        return x == step.literal;
    if (op == QLatin1String("!="))
        return x != step.literal;
    if (op == QLatin1String("<"))
        return x < step.literal;
    if (op == QLatin1String("<="))
        return x <= step.literal;
    if (op == QLatin1String(">"))
        return x > step.literal;
    if (op == QLatin1String(">="))
        return x >= step.literal;
    // An operator outside the six above is reported as undecided instead of being taken as false.
    return undecided();
}
