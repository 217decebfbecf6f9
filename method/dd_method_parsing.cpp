/*
 * Turns the text of a method body into interpreter steps and says why a body can't be accepted.
 * The text passes through preparedBody, which strips it, and splitStatements, which cuts it into
 * trimmed statements; StatementParser then walks that list with one shared index and appends to
 * one shared step list. Block constructs recurse through parseBlock, and their jump targets are
 * filled in as soon as the step count at the target is known. validationErrorOf must look at the
 * finished list, since refused statements sit in it as ordinary steps. The first refused step in
 * list order supplies the message.
 */
#include "dd_method_interpreter.h"
#include "dd_method_internal.h"

// The statement parser: a METHOD body becomes a flat list of steps whose guards, loop checks and
// jumps carry absolute step indices. The parse never fails as a whole; whatever is not accepted
// becomes an Unsupported step that says why.

#include <QRegularExpression>

#include <unordered_set>

namespace {

// Blocks nested deeper than this (the body itself not counted) end the parse with an Unsupported
// step instead of exhausting the stack.
constexpr int maxBlockDepth = 256;

// The work of resolving ACKNOWLEDGE arguments against the body's _get_dictionary_string calls,
// per character of the body and at least. Real bodies need about one unit per character; only a
// body whose calls repeat one another's arguments far beyond any real use can need more, and its
// ACKNOWLEDGE statements past the bound are refused.
constexpr qint64 kAcknowledgeWorkPerCharacter = 16;
// The two constants add up to one budget: a body of 1000 characters gets 16 * 1000 + 65536 = 81536
// units, so short bodies live almost entirely on the base amount.
constexpr qint64 kAcknowledgeWorkBase = 1 << 16;

using Step = DdMethodInterpreter::Step;

// Capture group numbers are part of the contract here: parseStatement, readComparison and
// parseIfChain read them by position, so a new capturing group in a pattern shifts what they
// receive. Groups that are needed only for alternation are therefore written as (?:...).
struct StatementPatterns
{
    // One name per declaration, with an optional array size and an optional plain number as
    // initial value. "float x = -1.5" matches; "int a, b" and "int x = y" match neither this nor a
    // later pattern and end up Unsupported.
    QRegularExpression declaration{QStringLiteral(
        "^\\s*(?:char|short|int|long|float|double|unsigned|signed|bool)\\s+[A-Za-z_]\\w*(?:\\s*\\[\\s*\\d+\\s*\\])?"
        "(?:\\s*=\\s*[-+]?\\d+(?:\\.\\d+)?)?\\s*$")};
    QRegularExpression safeInit{QStringLiteral("^\\s*_set_(?:xmtr_)?(?:all_resp_code|device_status)\\s*\\([^;]*\\)\\s*$")};
    QRegularExpression displayStatus{
        QStringLiteral("^\\s*display_response_status\\s*\\(\\s*\\d+\\s*,\\s*status\\s*\\[\\s*0\\s*\\]\\s*\\)\\s*$")};
    // For "x = _ivar_value(12)" the captures are "x", "i" and "12"; the letter decides between
    // integer and float.
    QRegularExpression localRead{QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*=\\s*_([if])var_value\\s*\\(\\s*(\\d+)\\s*\\)\\s*$")};
    // The expression part uses [\s\S] because a dot does not match a newline, and an expression
    // may run over several lines. It is greedy and takes trailing blanks too, hence the trimming
    // by the caller.
    QRegularExpression localAssign{QStringLiteral("^\\s*_([if])assign\\s*\\(\\s*(\\d+)\\s*,\\s*([\\s\\S]+)\\s*\\)\\s*$")};
    QRegularExpression select{QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*=\\s*SELECT_FROM_LIST\\s*\\((.*)\\)\\s*$")};
    QRegularExpression deviceInput{QStringLiteral("^\\s*_get_dev_var_value\\s*\\((.*)\\)\\s*$")};
    QRegularExpression localAdd{QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*(\\+=|-=|&=|\\|=|\\^=|<<=|>>=)\\s*([\\s\\S]+)\\s*$")};
    QRegularExpression localValueAssign{QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s*=\\s*([\\s\\S]+)\\s*$")};
    QRegularExpression sendTrans{
        QStringLiteral("^\\s*send_command_trans\\s*\\(\\s*(\\d+)\\s*,\\s*(0x[0-9a-fA-F]+|\\d+)\\s*\\)\\s*$")};
    QRegularExpression send{QStringLiteral("^\\s*send\\s*\\(\\s*(\\d+)")};
    QRegularExpression delay{QStringLiteral("^\\s*DELAY(?:_TIME)?\\s*\\(\\s*(\\d+)")};
    QRegularExpression ack{QStringLiteral("^\\s*(?:ACKNOWLEDGE|acknowledge)\\s*\\((.*)\\)\\s*$")};
    QRegularExpression abort{QStringLiteral("^\\s*process_abort\\s*\\(")};
    QRegularExpression breakStatement{QStringLiteral("^\\s*break\\s*$")};
    QRegularExpression ifNonZero{QStringLiteral("^\\s*if\\s*\\(\\s*status\\s*\\[\\s*0\\s*\\]\\s*\\)\\s*$")};
    QRegularExpression ifZero{QStringLiteral("^\\s*if\\s*\\(\\s*!\\s*status\\s*\\[\\s*0\\s*\\]\\s*\\)\\s*$")};
    // The local name must stand on the left and a literal number on the right, so "if (x >= 0x10)"
    // matches while "if (16 <= x)" and "if (x)" do not.
    QRegularExpression localCompare{QStringLiteral(
        "^\\s*if\\s*\\(\\s*([A-Za-z_]\\w*)\\s*(==|!=|<=|>=|<|>)\\s*([-+]?(?:0x[0-9a-fA-F]+|\\d+(?:\\.\\d+)?))\\s*\\)\\s*$")};
    // The mask adds one capture, so operator and literal are groups 3 and 4 here but 2 and 3 in
    // the plain comparison. readComparison is told which layout it gets by its masked flag.
    QRegularExpression maskedCompare{QStringLiteral(
        "^\\s*if\\s*\\(\\s*\\(\\s*([A-Za-z_]\\w*)\\s*&\\s*(0x[0-9a-fA-F]+|\\d+)\\s*\\)\\s*(==|!=|<=|>=|<|>)\\s*"
        "([-+]?(?:0x[0-9a-fA-F]+|\\d+(?:\\.\\d+)?))\\s*\\)\\s*$")};
    QRegularExpression elseIf{QStringLiteral("^\\s*else\\s+(if[\\s\\S]+)\\s*$")};
    QRegularExpression whileConstant{QStringLiteral("^\\s*while\\s*\\(\\s*([-+]?\\d+)\\s*\\)\\s*$")};
    QRegularExpression whileLocalCompare{QStringLiteral(
        "^\\s*while\\s*\\(\\s*([A-Za-z_]\\w*)\\s*(==|!=|<=|>=|<|>)\\s*([-+]?(?:0x[0-9a-fA-F]+|\\d+(?:\\.\\d+)?))\\s*\\)\\s*$")};
    QRegularExpression whileMaskedCompare{QStringLiteral(
        "^\\s*while\\s*\\(\\s*\\(\\s*([A-Za-z_]\\w*)\\s*&\\s*(0x[0-9a-fA-F]+|\\d+)\\s*\\)\\s*(==|!=|<=|>=|<|>)\\s*"
        "([-+]?(?:0x[0-9a-fA-F]+|\\d+(?:\\.\\d+)?))\\s*\\)\\s*$")};
    QRegularExpression switchStatement{QStringLiteral("^\\s*switch\\s*\\(\\s*([A-Za-z_]\\w*)\\s*\\)\\s*$")};
    // The colon is absent because splitStatements has already consumed it as a statement end.
    QRegularExpression caseLabel{QStringLiteral("^\\s*case\\s+([-+]?(?:0x[0-9a-fA-F]+|\\d+(?:\\.\\d+)?))\\s*$")};
    QRegularExpression defaultLabel{QStringLiteral("^\\s*default\\s*$")};
};

const StatementPatterns& statementPatterns()
{
    // Built on first use and kept for the life of the process, so the expressions are constructed
    // once and not for each body.
    static const StatementPatterns patterns;
    return patterns;
}

// The word a statement starts with, after the blanks the patterns skip: each pattern names the
// word it starts with or needs an "=", so a statement is matched only against the patterns it
// can match (a body of many short statements would otherwise pay for every pattern each time).
QStringView leadingWord(const QString& s)
{
    // This is the set that \s matches when Unicode properties are off. It has to stay the same, or
    // a statement could be kept from a pattern that would accept it.
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\v')
               || c == QLatin1Char('\f') || c == QLatin1Char('\r');
    };
    const auto wordCharacter = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    };
    qsizetype begin = 0;
    while (begin < s.size() && blank(s.at(begin)))
        ++begin;
    qsizetype end = begin;
    while (end < s.size() && wordCharacter(s.at(end)))
        ++end;
    // The view points into s, so it is valid only as long as that string lives unchanged.
    return QStringView(s).mid(begin, end - begin);
}

// The list has to agree with the type words in the declaration pattern: parseStatement tries that
// pattern only when this returns true, so a type added there alone would have no effect.
bool isDeclarationType(QStringView word)
{
    for (const char* type : {"char", "short", "int", "long", "float", "double", "unsigned", "signed", "bool"}) {
        if (word == QLatin1String(type))
            return true;
    }
    return false;
}

// Walks a METHOD text: double quotes (with backslash escapes) and parentheses protect what they
// hold and stay part of the text. Each character outside both goes to `atTopLevel` first, which
// returns true when it took the character; every other character is appended to *current.
template <typename TopLevel>
void scanMethodText(const QString& text, QString* current, TopLevel atTopLevel)
{
    bool inQuotes = false;
    bool escape = false;
    int depth = 0;
    for (const QChar c : text) {
        // Inside quotes every character is kept, the backslashes included. The escape flag covers
        // exactly one character, so \" does not end the string while the quote in \\" does. A
        // quote that is never closed takes the rest of the text with it.
        if (inQuotes) {
            current->append(c);
            if (escape)
                escape = false;
            else if (c == QLatin1Char('\\'))
                escape = true;
            else if (c == QLatin1Char('"'))
                inQuotes = false;
        } else if (c == QLatin1Char('"')) {
            current->append(c);
            inQuotes = true;
        } else if (c == QLatin1Char('(')) {
            current->append(c);
            ++depth;
        } else if (c == QLatin1Char(')')) {
            current->append(c);
            // The depth stops at zero so that a stray ")" can't weaken later protection. In "a)
            // (b;c)" a depth of -1 would be raised to just 0 by the next "(", and the semicolon
            // inside would split the statement.
            depth = qMax(0, depth - 1);
        } else if (depth > 0 || !atTopLevel(c)) {
            current->append(c);
        }
    }
}

// Statements end at ";" and ":" outside quotes and parentheses; "{" and "}" there are
// statements of their own.
QList<QString> splitStatements(const QString& text)
{
    // "if (x == 1) { send(3); }" becomes four entries: "if (x == 1)", "{", "send(3)" and "}". The
    // parser relies on braces arriving as separate entries.
    QList<QString> statements;
    QString current;
    const auto endStatement = [&statements, &current]() {
        const QString statement = current.trimmed();
        // Blank statements are dropped, so ";;" adds nothing. The entries are stored trimmed,
        // which lets nextIs compare them exactly.
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    };
    scanMethodText(text, &current, [&](QChar c) {
        if (c == QLatin1Char(';') || c == QLatin1Char(':')) {
            endStatement();
            return true;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('}')) {
            endStatement();
            statements.append(QString(c));
            return true;
        }
        return false;
    });
    endStatement();
    return statements;
}

// Arguments end at commas outside quotes and parentheses; an empty argument between two commas
// is kept, an empty rest at the end is not.
QList<QString> splitFunctionArguments(const QString& text)
{
    // The text '"a, b", f(1, 2), 3' gives three arguments, the first still with its quotes,
    // because scanMethodText hands over only the two outer commas.
    QList<QString> arguments;
    QString current;
    scanMethodText(text, &current, [&](QChar c) {
        if (c != QLatin1Char(','))
            return false;
        arguments.append(current.trimmed());
        current.clear();
        return true;
    });
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        arguments.append(rest);
    return arguments;
}

// The body without comments, NUL characters, surrounding blanks and one pair of braces that
// encloses all of it.
QString preparedBody(const QString& body)
{
    static const QRegularExpression lineComment(QStringLiteral("//[^\\n]*"));
    QString text = body;
    text.remove(lineComment);
    text.remove(QChar(0));
    text = text.trimmed();
    if (!text.startsWith(QLatin1Char('{')) || !text.endsWith(QLatin1Char('}')))
        return text;

    // Starting with "{" and ending with "}" does not prove that the two belong together: "{a;}
    // {b;}" does both. The loop tracks the depth to see whether the first brace stays open until
    // the last character.
    int depth = 0;
    bool inQuote = false;
    const int last = int(text.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') && (i == 0 || text.at(i - 1) != QLatin1Char('\\'))) {
            inQuote = !inQuote;
            continue;
        }
        if (inQuote)
            continue;
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            --depth;
            // The opening brace was closed before the end, so the outer braces are not a pair and
            // the text is kept whole.
            if (depth == 0 && i < last)
                return text;
        }
    }
    // With n characters, last is n - 1 and the inner text has last - 1 characters: "{ab}" gives
    // mid(1, 2), which is "ab", and "{}" gives an empty body. Unbalanced text is left as it is, so
    // the parser can report it. The pair has to go because a bare "{" at the top level is refused
    // by parseBlockBody.
    return depth == 0 ? text.mid(1, last - 1).trimmed() : text;
}

// Only kind and text change; fields that were already filled stay in the step. The text becomes
// the reason that validationErrorOf shows.
void markUnsupported(Step* step, const QString& text)
{
    step->kind = DdMethodInterpreter::Unsupported;
    step->text = text;
}

// Recursive descent over the statement list. The index is passed by reference, and each parse
// method leaves it at the first statement it did not consume. Steps are addressed by position and
// not by reference, since appending to the list may move its elements. One instance serves one
// parse: steps and acknowledgeTexts carry state that is not reset.
class StatementParser
{
public:
    StatementParser(const QString& body, const QList<QString>& statements)
        : statements(statements)
        , acknowledgeTexts(body, kAcknowledgeWorkPerCharacter * body.size() + kAcknowledgeWorkBase)
    {
    }

    QList<Step> parse()
    {
        // The body itself is neither in braces nor in a switch case, so a "}" met at this level is
        // a surplus one. The return value is not needed: a false result has already left an
        // Unsupported step behind.
        int index = 0;
        parseBlock(index, false, false);
        return steps;
    }

private:
    // Returns the index of the new step, which callers keep so they can fill in its target or mark
    // it later.
    int append(Step step)
    {
        steps.append(std::move(step));
        return int(steps.size()) - 1;
    }

    // Also the index the next appended step will get. Every jump target in this class is set from
    // it, so a target may equal the final list size, meaning the end of the body.
    int stepCount() const { return int(steps.size()); }

    bool nextIs(int index, QLatin1String statement) const
    {
        return index < statements.size() && statements.at(index) == statement;
    }

    static Step freshStep(const QString& statement)
    {
        Step step;
        step.statement = statement;
        return step;
    }

    // A false result means the block could not be finished, and parseIfChain and parseDoLoop pass
    // it upward, which ends their enclosing blocks as well. parseSwitch instead records it on its
    // own step and lets its caller go on.
    bool parseBlock(int& index, bool insideBraces, bool insideSwitchCase)
    {
        // The counter is 0 when the body is entered, so nested block number 256 is still parsed
        // and number 257 is refused. A refused block takes no statement; the one at the index is
        // only quoted in the step.
        if (depth > maxBlockDepth) {
            Step step = freshStep(index < statements.size() ? statements.at(index) : QString());
            markUnsupported(&step, QStringLiteral("METHOD 块嵌套超过 %1 层").arg(maxBlockDepth));
            append(step);
            return false;
        }
        ++depth;
        const bool result = parseBlockBody(index, insideBraces, insideSwitchCase);
        --depth;
        return result;
    }

    bool parseBlockBody(int& index, bool insideBraces, bool insideSwitchCase)
    {
        const StatementPatterns& patterns = statementPatterns();
        while (index < statements.size()) {
            const QString s = statements.at(index).trimmed();
            ++index;
            // A case ends at the next label or at the brace of the switch. The index is stepped
            // back because parseSwitch has to read that statement itself. Blocks nested within the
            // case are parsed without this flag, so a label inside an if block is not taken for
            // the switch's own.
            if (insideSwitchCase
                && (s == QLatin1String("}") || patterns.caseLabel.match(s).hasMatch()
                    || patterns.defaultLabel.match(s).hasMatch())) {
                --index;
                return true;
            }
            if (s == QLatin1String("}")) {
                if (insideBraces)
                    return true;
                // A surplus "}" at the top level stops the parse, and the statements after it get
                // no steps.
                Step step = freshStep(s);
                markUnsupported(&step, QStringLiteral("多余的 METHOD 右花括号"));
                append(step);
                return false;
            }
            if (s == QLatin1String("do")) {
                if (!parseDoLoop(index))
                    return false;
                continue;
            }
            const QRegularExpressionMatch switchMatch = leadingWord(s) == QLatin1String("switch")
                                                            ? patterns.switchStatement.match(s)
                                                            : QRegularExpressionMatch();
            if (switchMatch.hasMatch()) {
                parseSwitch(index, s, switchMatch.captured(1));
                continue;
            }
            if (s == QLatin1String("{") || s == QLatin1String("else")) {
                // An "else" that follows an if block is taken by parseIfChain, so one that arrives
                // here has no if before it. The parse goes on after marking it.
                Step step = freshStep(s);
                markUnsupported(&step, QStringLiteral("意外的 METHOD 块标记：%1").arg(s));
                append(step);
                continue;
            }
            // When the condition form is not recognised the prepared guard is dropped and the
            // statement goes on to parseStatement, which turns it into an Unsupported step.
            Step guard = freshStep(s);
            if (parseIfCondition(&guard, s)) {
                if (!parseIfChain(index, guard, s))
                    return false;
                continue;
            }
            parseStatement(s);
        }
        // Running out of statements within a case is not reported here; parseSwitch then finds its
        // brace missing and marks the switch step.
        if (insideSwitchCase)
            return true;
        if (insideBraces) {
            Step step = freshStep(QString());
            markUnsupported(&step, QStringLiteral("METHOD 块未闭合"));
            append(step);
            return false;
        }
        return true;
    }

    // Lays out a whole if / else if / else chain. For "if (x == 1) {a;} else if (x == 2) {b;} else
    // {c;}" the steps are 0 guard, 1 a, 2 jump, 3 guard, 4 b, 5 jump, 6 c. Guard 0 targets 3,
    // guard 3 targets 6, and both jumps target 7, the first step after the chain.
    bool parseIfChain(int& index, const Step& firstGuard, const QString& s)
    {
        const StatementPatterns& patterns = statementPatterns();
        int current = append(firstGuard);
        if (!nextIs(index, QLatin1String("{"))) {
            // Returning true lets the caller carry on with the statement that stands where the
            // brace was expected.
            markUnsupported(&steps[current], QStringLiteral("if 条件必须使用完整块：%1").arg(s));
            return true;
        }
        ++index;
        if (!parseBlock(index, true, false)) {
            // The guard comes earlier in the list than whatever went wrong inside its block, so
            // marking it makes this message the one validationErrorOf reports.
            markUnsupported(&steps[current], QStringLiteral("if 条件块未闭合：%1").arg(s));
            return false;
        }

        QList<int> endJumps;
        bool endedWithElse = false;
        while (index < statements.size()) {
            const QString n = statements.at(index).trimmed();
            const QRegularExpressionMatch elseIfMatch = patterns.elseIf.match(n);
            if (n != QLatin1String("else") && !elseIfMatch.hasMatch())
                break;
            ++index;
            // The jump closes the branch just parsed and carries control past the remaining ones.
            // It must be appended before the guard's target is taken, or a failed condition would
            // land on the jump and skip the next branch.
            Step jump = freshStep(n);
            jump.kind = DdMethodInterpreter::Jump;
            const int j = append(jump);
            endJumps.append(j);
            steps[current].jumpTarget = stepCount();

            if (elseIfMatch.hasMatch()) {
                Step guard = freshStep(n);
                // The capture begins at "if", without the "else", because parseIfCondition looks
                // at the leading word and would otherwise turn the text down.
                if (!parseIfCondition(&guard, elseIfMatch.captured(1).trimmed()))
                    markUnsupported(&guard, QStringLiteral("不支持的 else if 条件：%1").arg(n.left(80)));
                guard.statement = n;
                current = append(guard);
                if (!nextIs(index, QLatin1String("{"))) {
                    markUnsupported(&steps[current], QStringLiteral("else if 必须使用完整块：%1").arg(n));
                    break;
                }
                ++index;
                if (!parseBlock(index, true, false)) {
                    markUnsupported(&steps[current], QStringLiteral("else if 块未闭合：%1").arg(n));
                    return false;
                }
                continue;
            }

            if (!nextIs(index, QLatin1String("{"))) {
                markUnsupported(&steps[j], QStringLiteral("else 必须使用完整块"));
                break;
            }
            ++index;
            if (!parseBlock(index, true, false)) {
                markUnsupported(&steps[j], QStringLiteral("else 块未闭合"));
                return false;
            }
            endedWithElse = true;
            break;
        }
        // With a final else, the last guard already targets the first step of that block.
        // Otherwise nothing is left to try, and a failed condition goes to the step after the
        // chain.
        if (!endedWithElse)
            steps[current].jumpTarget = stepCount();
        // Only now is the end of the chain known, so the jumps collected from all branches are
        // completed together.
        for (int j : std::as_const(endJumps))
            steps[j].jumpTarget = stepCount();
        return true;
    }

    // The loop check is appended after the body's steps and points back to the first of them, so
    // the body comes before its condition is looked at, as do/while requires.
    bool parseDoLoop(int& index)
    {
        const StatementPatterns& patterns = statementPatterns();
        Step loop = freshStep(QStringLiteral("do"));
        loop.kind = DdMethodInterpreter::WhileCheck;
        // Read before the block is parsed, while the step count is still the index of the body's
        // first step.
        loop.jumpTarget = stepCount();
        if (!nextIs(index, QLatin1String("{"))) {
            markUnsupported(&loop, QStringLiteral("do 必须使用完整块"));
            append(loop);
            return true;
        }
        ++index;
        if (!parseBlock(index, true, false)) {
            markUnsupported(&loop, QStringLiteral("do 块未闭合"));
            append(loop);
            return false;
        }
        if (index >= statements.size()) {
            markUnsupported(&loop, QStringLiteral("do 缺少受支持的 while 条件"));
            append(loop);
            return true;
        }

        const QString c = statements.at(index).trimmed();
        bool accepted = false;
        QRegularExpressionMatch match = patterns.whileConstant.match(c);
        if (match.hasMatch()) {
            bool read = false;
            // "while (1)" gives a constant true and "while (0)" a constant false. A number too
            // large for 64 bits is not read, and the condition is then refused.
            const qlonglong value = match.captured(1).toLongLong(&read, 10);
            if (read) {
                loop.constantCondition = true;
                loop.constantValue = value != 0;
                accepted = true;
            }
        } else if ((match = patterns.whileMaskedCompare.match(c)).hasMatch()) {
            accepted = readComparison(&loop, match, true);
        } else if ((match = patterns.whileLocalCompare.match(c)).hasMatch()) {
            accepted = readComparison(&loop, match, false);
        }
        if (accepted) {
            // The condition is consumed only if it was accepted. Otherwise the index stays, and
            // the caller parses that same statement again as an ordinary one.
            ++index;
            loop.statement = c;
        } else {
            markUnsupported(&loop, QStringLiteral("do 缺少受支持的 while 条件"));
        }
        append(loop);
        return true;
    }

    // The switch step holds a jump table: caseValues and caseTargets run in parallel, plus one
    // defaultTarget. The steps of the cases follow each other without a gap, so a case without
    // break runs on into the next one.
    void parseSwitch(int& index, const QString& s, const QString& localName)
    {
        const StatementPatterns& patterns = statementPatterns();
        Step head = freshStep(s);
        head.kind = DdMethodInterpreter::Switch;
        head.localName = localName;
        const int w = append(head);
        // The switch step keeps the first message it receives.
        const auto mark = [this, w](const QString& text) {
            if (steps.at(w).kind != DdMethodInterpreter::Unsupported)
                markUnsupported(&steps[w], text);
        };
        if (!nextIs(index, QLatin1String("{"))) {
            mark(QStringLiteral("switch 必须使用完整块"));
            return;
        }
        ++index;
        // Opens the list that collects the break jumps of this switch. No path returns between
        // here and the takeLast below, which keeps the lists matched to the switches being parsed.
        breakLists.append(QList<int>());

        std::unordered_set<double> caseValues;  // 0 and -0 hash alike
        bool closed = false;
        bool hadLabel = false;
        while (index < statements.size()) {
            const QString label = statements.at(index).trimmed();
            if (label == QLatin1String("}")) {
                ++index;
                closed = true;
                break;
            }
            const QRegularExpressionMatch caseMatch = patterns.caseLabel.match(label);
            if (caseMatch.hasMatch()) {
                ++index;
                hadLabel = true;
                double value = 0;
                // Values are compared as doubles, so "case 1" and "case 1.0" count as the same
                // label. A repeated or unreadable value gets no table entry, though its block is
                // still parsed. Both lists are extended together to keep their positions aligned.
                if (parseNumericValue(caseMatch.captured(1), &value) && caseValues.insert(value).second) {
                    steps[w].caseValues.append(value);
                    steps[w].caseTargets.append(stepCount());
                } else {
                    mark(QStringLiteral("无效或重复的 switch case：%1").arg(label));
                }
            } else if (patterns.defaultLabel.match(label).hasMatch()) {
                ++index;
                hadLabel = true;
                // A target of zero or more means a default label was already seen. The label may
                // stand anywhere among the cases.
                if (steps.at(w).defaultTarget >= 0)
                    mark(QStringLiteral("switch 包含多个 default"));
                else
                    steps[w].defaultTarget = stepCount();
            } else {
                // The statement is left unconsumed and the switch is given up; the caller
                // continues from that statement.
                mark(QStringLiteral("switch 内容必须从 case/default 开始：%1").arg(label.left(50)));
                break;
            }
            if (!parseBlock(index, false, true)) {
                mark(QStringLiteral("switch case 解析失败"));
                break;
            }
        }

        // All blocks are parsed, so the step count is now the first step after the switch. That is
        // where each break goes, and also a value without a matching case when there is no
        // default.
        for (int j : breakLists.takeLast())
            steps[j].jumpTarget = stepCount();
        if (steps.at(w).defaultTarget == -1)
            steps[w].defaultTarget = stepCount();
        if (!closed || !hadLabel)
            mark(closed ? QStringLiteral("switch 没有 case/default") : QStringLiteral("switch 块未闭合"));
    }

    // True means the step is a guard, even if it has been marked Unsupported; false means the text
    // is not a known condition form at all.
    bool parseIfCondition(Step* step, const QString& text) const
    {
        const StatementPatterns& patterns = statementPatterns();
        if (leadingWord(text) != QLatin1String("if"))
            return false;
        if (patterns.ifZero.match(text).hasMatch()) {
            step->kind = DdMethodInterpreter::IfZero;
            return true;
        }
        if (patterns.ifNonZero.match(text).hasMatch()) {
            step->kind = DdMethodInterpreter::IfNonZero;
            return true;
        }
        const QRegularExpressionMatch masked = patterns.maskedCompare.match(text);
        const QRegularExpressionMatch plain = masked.hasMatch() ? QRegularExpressionMatch()
                                                                : patterns.localCompare.match(text);
        if (!masked.hasMatch() && !plain.hasMatch())
            return false;
        step->kind = DdMethodInterpreter::LocalCompare;
        // An unreadable number still returns true, so parseIfChain consumes the block that
        // follows. With false, its braces would reach parseBlockBody as stray ones.
        if (!readComparison(step, masked.hasMatch() ? masked : plain, masked.hasMatch()))
            markUnsupported(step, QStringLiteral("无效的本地变量比较：%1").arg(text));
        return true;
    }

    // Fills the step even when it returns false, so the caller has to mark it as refused in that
    // case.
    static bool readComparison(Step* step, const QRegularExpressionMatch& match, bool masked)
    {
        step->localName = match.captured(1);
        if (!masked) {
            step->op = match.captured(2);
            return parseNumericValue(match.captured(3), &step->literal);
        }
        // The mask is taken exactly as written: its double would round masks above 2^53, and
        // one of 2^64 or more has no 64-bit pattern at all.
        const QString maskText = match.captured(2);
        double maskValue = 0;
        bool read = parseNumericValue(maskText, &maskValue) && maskValue >= 0;
        const bool hex = maskText.startsWith(QLatin1String("0x"));
        // For "0xFF" the prefix is cut off and "FF" is read in base 16, giving 255. A mask without
        // the prefix is read in base 10, so "010" means ten.
        const quint64 mask = read ? maskText.mid(hex ? 2 : 0).toULongLong(&read, hex ? 16 : 10) : 0;
        step->mask = read ? mask : 0;
        step->masked = true;
        step->op = match.captured(3);
        const bool literalRead = parseNumericValue(match.captured(4), &step->literal);
        return read && literalRead;
    }

    // Evaluates against an empty table of locals and discards the value; only the ok flag counts.
    static bool syntaxOk(const QString& expression)
    {
        bool ok = false;
        evaluateNumericExpression(expression, QHash<QString, double>(), true, &ok);
        return ok;
    }

    // Tries the simple statement forms in a fixed order and appends exactly one step, refused or
    // not. The general "name = anything" pattern comes after the device read and SELECT_FROM_LIST
    // forms, because it would match those as well and treat the call as a numeric expression.
    void parseStatement(const QString& s)
    {
        const StatementPatterns& patterns = statementPatterns();
        Step step = freshStep(s);
        QRegularExpressionMatch match;
        // `possible`: the statement has what the pattern needs to match at all.
        const auto matches = [&match, &s](const QRegularExpression& pattern, bool possible) {
            match = possible ? pattern.match(s) : QRegularExpressionMatch();
            return match.hasMatch();
        };
        const QStringView word = leadingWord(s);
        const bool assigns = s.contains(QLatin1Char('='));
        const auto numberType = [](const QString& letter) {
            return letter.compare(QLatin1String("i"), Qt::CaseInsensitive) == 0 ? QStringLiteral("integer")
                                                                                 : QStringLiteral("float");
        };

        if (matches(patterns.declaration, isDeclarationType(word))
            || matches(patterns.safeInit, word.startsWith(QLatin1String("_set_")))
            || matches(patterns.displayStatus, word == QLatin1String("display_response_status"))) {
            step.kind = DdMethodInterpreter::Noop;
        } else if (matches(patterns.localRead, assigns)) {
            bool read = false;
            step.kind = DdMethodInterpreter::LocalRead;
            step.localName = match.captured(1);
            step.text = numberType(match.captured(2));
            step.variableId = match.captured(3).toUInt(&read, 10);
            if (!read)
                markUnsupported(&step, QStringLiteral("无效的设备变量读取：%1").arg(s.left(60)));
        } else if (s.endsWith(QLatin1Char(')'))
                   && matches(patterns.localAssign,
                              word == QLatin1String("_iassign") || word == QLatin1String("_fassign"))) {
            // (The pattern can only match a statement that ends in ")"; checking that first keeps
            // a long blank run without a closing parenthesis from costing quadratic time.)
            bool read = false;
            step.kind = DdMethodInterpreter::LocalAssign;
            step.text = numberType(match.captured(1));
            step.variableId = match.captured(2).toUInt(&read, 10);
            step.expression = match.captured(3).trimmed();
            if (!read || !syntaxOk(step.expression))
                markUnsupported(&step, QStringLiteral("无效的 DD 数值表达式赋值：%1").arg(s.left(70)));
        } else if (matches(patterns.select, assigns)) {
            const QList<QString> arguments = splitFunctionArguments(match.captured(2));
            step.kind = DdMethodInterpreter::Select;
            step.localName = match.captured(1);
            if (arguments.size() < 2) {
                markUnsupported(&step, QStringLiteral("SELECT_FROM_LIST 参数不足：%1").arg(s.left(70)));
            } else {
                step.text = arguments.at(0);
                step.options = arguments.at(1);
            }
        } else if (matches(patterns.deviceInput, word == QLatin1String("_get_dev_var_value"))) {
            const QList<QString> arguments = splitFunctionArguments(match.captured(1));
            step.kind = DdMethodInterpreter::DeviceInput;
            bool numberRead = false;
            // Both flags start out false, so a call with fewer than three arguments is refused by
            // the same test as one with unreadable numbers. Base 0 accepts hexadecimal with 0x as
            // well as decimal.
            bool idRead = false;
            int number = -1;
            if (arguments.size() >= 3) {
                step.text = arguments.at(0);
                number = arguments.at(1).toInt(&numberRead, 0);
                step.literal = number;
                step.variableId = arguments.at(2).toUInt(&idRead, 0);
            }
            if (!numberRead || number < 0 || !idRead)
                markUnsupported(&step, QStringLiteral("无效的 _get_dev_var_value：%1").arg(s.left(70)));
        } else if (matches(patterns.localAdd, assigns)) {
            step.kind = DdMethodInterpreter::LocalAdd;
            step.localName = match.captured(1);
            step.op = match.captured(2);
            step.expression = match.captured(3).trimmed();
            // What the run evaluates, not the right-hand side alone.
            if (!syntaxOk(ddMethodCompoundExpression(step.localName, step.op, step.expression)))
                markUnsupported(&step, QStringLiteral("无效的本地复合赋值：%1").arg(s.left(70)));
        } else if (matches(patterns.localValueAssign, assigns)) {
            step.kind = DdMethodInterpreter::LocalValueAssign;
            step.localName = match.captured(1);
            step.expression = match.captured(2).trimmed();
            if (!syntaxOk(step.expression))
                markUnsupported(&step, QStringLiteral("无效的本地数值表达式：%1").arg(s.left(70)));
        } else if (matches(patterns.sendTrans, word == QLatin1String("send_command_trans"))) {
            bool read = false;
            step.kind = DdMethodInterpreter::Send;
            step.number = match.captured(1).toInt(&read, 10);
            if (!read)
                step.number = 0;
            // The transaction number becomes a payload of one byte: 0x12 gives the single byte 18.
            // Values above 255 are refused, since the narrowing would turn 256 into 0.
            const int transaction = match.captured(2).toInt(&read, 0);
            step.payload = QByteArray(1, char(quint8(transaction)));
            step.hasPayload = true;
            if (!read || transaction > 255)
                markUnsupported(&step, QStringLiteral("无效的 send_command_trans 参数：%1").arg(match.captured(2)));
        } else if (matches(patterns.send, word == QLatin1String("send"))) {
            bool read = false;
            step.kind = DdMethodInterpreter::Send;
            step.number = match.captured(1).toInt(&read, 10);
            if (!read)
                step.number = 0;
        } else if (matches(patterns.delay, word == QLatin1String("DELAY") || word == QLatin1String("DELAY_TIME"))) {
            bool read = false;
            step.kind = DdMethodInterpreter::Delay;
            step.delaySeconds = match.captured(1).toInt(&read, 10);
            if (!read)
                step.delaySeconds = 0;
        } else if (matches(patterns.ack,
                           word == QLatin1String("ACKNOWLEDGE") || word == QLatin1String("acknowledge"))) {
            step.kind = DdMethodInterpreter::Acknowledge;
            step.text = acknowledgeTexts.resolve(match.captured(1).trimmed());
            // The test is for null and not for empty: null is how the resolver reports a refusal,
            // while an empty text passes as a valid message.
            if (step.text.isNull())
                markUnsupported(&step, QStringLiteral("ACKNOWLEDGE 参数解析超过安全上限：%1").arg(s.left(70)));
        } else if (matches(patterns.breakStatement, word == QLatin1String("break"))) {
            if (breakLists.isEmpty()) {
                markUnsupported(&step, QStringLiteral("break 不在受支持的 switch 内"));
            } else {
                step.kind = DdMethodInterpreter::Jump;
                // The recorded index is the one this step gets from the append at the end of the
                // method, so no other step may be appended in between. parseSwitch fills in the
                // target.
                breakLists.last().append(stepCount());
            }
        } else if (matches(patterns.abort, word == QLatin1String("process_abort"))) {
            step.kind = DdMethodInterpreter::Abort;
        } else {
            markUnsupported(&step, s.left(80));
        }
        append(step);
    }

    // A reference and not a copy: the list passed to the constructor must outlive the parser.
    const QList<QString>& statements;
    DdAcknowledgeTextResolver acknowledgeTexts;
    QList<Step> steps;
    QList<QList<int>> breakLists;  // one per switch being parsed, innermost last
    int depth = 0;
};

} // namespace

// Shared by parseSteps and validationErrorOf, so both draw the line at the same length; a body of
// exactly this size is still parsed.
constexpr qsizetype maxMethodBodyChars = DdMethodInterpreter::kMaxBodyCharacters;

// A body over the limit gives an empty list, the same result as a body without statements.
// validationErrorOf tells the two apart by checking the length again.
QList<DdMethodInterpreter::Step> DdMethodInterpreter::parseSteps(const QString& body)
{
    if (body.size() > maxMethodBodyChars)
        return {};
    // The list is held in a local variable because the parser only refers to it. The resolver gets
    // the body as it was passed in, not the stripped text.
    const QList<QString> statements = splitStatements(preparedBody(body));
    return StatementParser(body, statements).parse();
}

// Parses the body just for the message. parseBody returns steps and message from a single parse.
QString DdMethodInterpreter::validationError(const QString& body)
{
    return validationErrorOf(body, parseSteps(body));
}

DdMethodInterpreter::ParsedBody DdMethodInterpreter::parseBody(const QString& body)
{
    ParsedBody parsed;
    parsed.body = body;
    parsed.steps = parseSteps(body);
    parsed.error = validationErrorOf(body, parsed.steps);
    // Set last, once body, steps and error all belong together. It is set for a refused body too,
    // so it says nothing about validity.
    parsed.read = true;
    return parsed;
}

// An empty result means the body is accepted. The length test must come before the empty-list
// test, because an overlong body also has no steps and would get the wrong message.
QString DdMethodInterpreter::validationErrorOf(const QString& body, const QList<Step>& steps)
{
    if (body.size() > maxMethodBodyChars)
        return QStringLiteral("方法正文过长：%1 个字符，上限 %2 个字符").arg(body.size()).arg(maxMethodBodyChars);
    if (steps.isEmpty())
        return QStringLiteral("方法无可用语句");
    for (const Step& step : steps) {
        // The reason stored by markUnsupported is preferred; a step without one is described by
        // the first 80 characters of its statement.
        if (step.kind == Unsupported)
            return QStringLiteral("尚未支持语句：%1").arg(step.text.isEmpty() ? step.statement.left(80) : step.text);
    }
    // An expression the run is sure to refuse is refused now, in the words the run would use.
    for (const Step& step : steps) {
        // Reached only when no step is Unsupported, so an unsupported statement late in the body
        // is reported ahead of a failing expression near its start.
        const QString failure = certainEvaluationFailure(step);
        if (!failure.isEmpty())
            return failure;
    }
    return QString();
}

// Replaces the current steps without validating them, so Unsupported steps may be among them and
// an overlong body leaves the list empty.
void DdMethodInterpreter::prepareSteps(const QString& body)
{
    steps = parseSteps(body);
}
