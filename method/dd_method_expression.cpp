#include "dd_method_interpreter.h"

// Numeric METHOD expressions, single literals and the conditions of comparison steps. Values are
// doubles; the integer operators work on 64-bit integers and refuse any operand that is not a
// whole number below 2^63 in magnitude, so that nothing is silently truncated.

#include <QStringView>

#include <cmath>
#include <limits>

namespace {

// Parentheses and prefix operators deeper than this make the expression fail instead of
// exhausting the stack.
constexpr int maxExpressionDepth = 256;

constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

bool isIntegral(double value)
{
    return std::isfinite(value) && value == std::trunc(value) && value >= -twoTo63 && value < twoTo63;
}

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

bool startsName(QChar c)
{
    return isAsciiLetter(c) || c == QLatin1Char('_') || (c.unicode() > 0x7F && c.isLetter());
}

bool continuesName(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('_')
        || (c.unicode() > 0x7F && c.isLetterOrNumber());
}

// Recursive descent over one expression, one token of look-ahead, no syntax tree.
class NumericExpressionParser
{
public:
    NumericExpressionParser(const QString& expression, const QHash<QString, double>* locals, bool syntaxOnly)
        : text(expression)
        , locals(locals)
        , syntaxOnly(syntaxOnly)
    {
    }

    double parseBitwiseOr()
    {
        double value = parseBitwiseXor();
        while (ok) {
            skipSpace();
            if (lookingAt(u"||") || !consume(u"|"))
                break;
            const double right = parseBitwiseXor();
            if (!ok)
                break;
            value = integerOperation(u'|', value, right);
        }
        return value;
    }

    void skipSpace()
    {
        while (position < text.size() && text.at(position).isSpace())
            ++position;
    }

    bool atEnd() const { return position >= text.size(); }

    QString text;
    const QHash<QString, double>* locals = nullptr;
    bool syntaxOnly = false;
    bool ok = true;
    int position = 0;

private:
    bool lookingAt(QStringView token) const
    {
        return QStringView(text).mid(position).startsWith(token);
    }

    bool consume(QStringView token)
    {
        skipSpace();
        if (!lookingAt(token))
            return false;
        position += int(token.size());
        return true;
    }

    double fail()
    {
        ok = false;
        return 0;
    }

    double checkedFinite(double value)
    {
        return std::isfinite(value) ? value : fail();
    }

    // "%", "&", "^", "|", "<<", ">>" on two whole numbers.
    double integerOperation(char16_t op, double left, double right)
    {
        if (syntaxOnly)
            return 0;
        if (!isIntegral(left) || !isIntegral(right))
            return fail();
        const qint64 a = qint64(left);
        const qint64 b = qint64(right);
        switch (op) {
        case u'%':
            if (b == 0 || (a == std::numeric_limits<qint64>::min() && b == -1))
                return fail();
            return double(a % b);
        case u'&':
            return double(a & b);
        case u'^':
            return double(a ^ b);
        case u'|':
            return double(a | b);
        case u'<':
        case u'>': {
            if (b < 0 || b > 63)
                return fail();
            const quint64 bits = quint64(a);
            return double(op == u'<' ? bits << b : bits >> b);
        }
        default:
            return fail();
        }
    }

    double parseBitwiseXor()
    {
        double value = parseBitwiseAnd();
        while (ok && consume(u"^")) {
            const double right = parseBitwiseAnd();
            if (!ok)
                break;
            value = integerOperation(u'^', value, right);
        }
        return value;
    }

    double parseBitwiseAnd()
    {
        double value = parseShift();
        while (ok) {
            skipSpace();
            if (lookingAt(u"&&") || !consume(u"&"))
                break;
            const double right = parseShift();
            if (!ok)
                break;
            value = integerOperation(u'&', value, right);
        }
        return value;
    }

    double parseShift()
    {
        double value = parseAdditive();
        while (ok) {
            char16_t op = 0;
            if (consume(u"<<"))
                op = u'<';
            else if (consume(u">>"))
                op = u'>';
            else
                break;
            const double right = parseAdditive();
            if (!ok)
                break;
            value = integerOperation(op, value, right);
        }
        return value;
    }

    double parseAdditive()
    {
        double value = parseMultiplicative();
        while (ok) {
            bool plus = false;
            if (consume(u"+"))
                plus = true;
            else if (!consume(u"-"))
                break;
            const double right = parseMultiplicative();
            if (!ok)
                break;
            value = checkedFinite(plus ? value + right : value - right);
        }
        return value;
    }

    double parseMultiplicative()
    {
        double value = parseUnary();
        while (ok) {
            char16_t op = 0;
            if (consume(u"*"))
                op = u'*';
            else if (consume(u"/"))
                op = u'/';
            else if (consume(u"%"))
                op = u'%';
            else
                break;
            const double right = parseUnary();
            if (!ok)
                break;
            if (op == u'*') {
                value = checkedFinite(value * right);
            } else if (op == u'/') {
                if (syntaxOnly)
                    value = 0;
                else
                    value = right == 0 ? fail() : checkedFinite(value / right);
            } else {
                value = integerOperation(u'%', value, right);
            }
        }
        return value;
    }

    // Every level of parentheses and every prefix "-" or "~" passes through here once.
    double parseUnary()
    {
        if (++depth > maxExpressionDepth) {
            --depth;
            return fail();
        }
        const double value = parseUnaryBody();
        --depth;
        return value;
    }

    double parseUnaryBody()
    {
        while (consume(u"+")) {
        }
        if (consume(u"-")) {
            const double value = parseUnary();
            return ok ? -value : 0;
        }
        if (consume(u"~")) {
            const double value = parseUnary();
            if (!ok || syntaxOnly)
                return 0;
            if (!isIntegral(value))
                return fail();
            return double(~qint64(value));
        }
        return parsePrimary();
    }

    double parsePrimary()
    {
        skipSpace();
        if (consume(u"(")) {
            const double value = parseBitwiseOr();
            if (!ok)
                return 0;
            if (!consume(u")"))
                return fail();
            return value;
        }
        if (atEnd())
            return fail();

        const QChar first = text.at(position);
        if (startsName(first)) {
            const int start = position;
            while (position < text.size() && continuesName(text.at(position)))
                ++position;
            if (syntaxOnly)
                return 0;
            const auto found = locals->constFind(text.mid(start, position - start));
            return found == locals->constEnd() ? fail() : *found;
        }

        if (first == QLatin1Char('0') && position + 1 < text.size()
            && (text.at(position + 1) == QLatin1Char('x') || text.at(position + 1) == QLatin1Char('X'))) {
            position += 2;
            const int start = position;
            while (position < text.size() && isHexDigit(text.at(position)))
                ++position;
            if (position == start)
                return fail();
            bool read = false;
            const quint64 number = QStringView(text).mid(start, position - start).toULongLong(&read, 16);
            return read ? double(number) : fail();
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
            return fail();
        }
        if (end < text.size() && (text.at(end) == QLatin1Char('e') || text.at(end) == QLatin1Char('E'))) {
            int exponent = end + 1;
            if (exponent < text.size() && (text.at(exponent) == QLatin1Char('+') || text.at(exponent) == QLatin1Char('-')))
                ++exponent;
            if (exponent < text.size() && isAsciiDigit(text.at(exponent))) {
                while (exponent < text.size() && isAsciiDigit(text.at(exponent)))
                    ++exponent;
                end = exponent;
            }
        }
        bool read = false;
        const double value = QStringView(text).mid(start, end - start).toDouble(&read);
        if (!read || !std::isfinite(value))
            return fail();
        position = end;
        return value;
    }

    int depth = 0;
};

// The 64-bit pattern of a value truncated toward zero, ANDed with the mask. False when the value
// has no such pattern: not finite, or outside -2^63 .. 2^64.
bool maskedValue(double value, quint64 mask, double* result)
{
    if (!std::isfinite(value))
        return false;
    const double truncated = std::trunc(value);
    if (truncated < -twoTo63 || truncated >= twoTo64)
        return false;
    const quint64 bits = truncated < twoTo63 ? quint64(qint64(truncated)) : quint64(truncated);
    *result = double(bits & mask);
    return true;
}

} // namespace

double evaluateNumericExpression(const QString& expression, const QHash<QString, double>& locals,
                                 bool syntaxOnly, bool* ok)
{
    NumericExpressionParser parser(expression, &locals, syntaxOnly);
    const double value = parser.parseBitwiseOr();
    parser.skipSpace();
    if (!parser.atEnd() || !std::isfinite(value) || !parser.ok) {
        *ok = false;
        return 0;
    }
    *ok = true;
    return value;
}

bool parseNumericValue(const QString& text, double* value)
{
    QString t = text.trimmed();
    const double sign = t.startsWith(QLatin1Char('-')) ? -1.0 : 1.0;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    bool read = false;
    double number = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const quint64 unsignedNumber = t.mid(2).toULongLong(&read, 16);
        number = double(unsignedNumber) * sign;
    } else {
        number = text.trimmed().toDouble(&read);
    }
    *value = read ? number : 0.0 * sign;
    return read && std::isfinite(number);
}

bool DdMethodInterpreter::evaluateCondition(const Step& step, bool* ok) const
{
    if (ok)
        *ok = true;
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
    return undecided();
}
