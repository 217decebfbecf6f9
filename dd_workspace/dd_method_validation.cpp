/*
 * Remembers what the check said about each METHOD body it has seen and, where they fit the bounds,
 * the steps the interpreter read from it. validationError and parsedBody go through verdictFor,
 * which checks a body on first sight and stores the result; knownValidationError only looks. These
 * const methods share the mutable hash and its two counters without a lock, so calls on one object
 * must not overlap between threads.
 */
#include "dd_method_validation.h"

#include <utility>

namespace {

// The same text; a body the catalog shares is recognised without reading it.
bool sameBody(const QString& a, const QString& b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

}  // namespace

DdMethodValidations::DdMethodValidations() = default;

DdMethodValidations::DdMethodValidations(Validator check)
    : validator(std::move(check))
{
}

const DdMethodValidations::Verdict* DdMethodValidations::knownVerdict(const DdMethod& method) const
{
    // The newline keeps revision and name apart: "1" with "2x" and "12" with "x" give different
    // keys. constFind adds no entry, so asking leaves the cache as it was.
    const auto found = verdicts.constFind(method.revision + QLatin1Char('\n') + method.name);
    if (found == verdicts.constEnd())
        return nullptr;
    for (const Verdict& verdict : *found) {
        if (sameBody(verdict.body, method.body))
            return &verdict;
    }
    return nullptr;
}

// The reference points into a list inside the hash: a later insertion may move it and clear()
// destroys it, so callers use it at once and do not store it.
DdMethodValidations::Verdict& DdMethodValidations::verdictFor(const DdMethod& method) const
{
    QList<Verdict>& known = verdicts[method.revision + QLatin1Char('\n') + method.name];
    for (Verdict& verdict : known) {
        if (sameBody(verdict.body, method.body))
            return verdict;
    }
    Verdict verdict;
    verdict.body = method.body;
    // A validator that was passed in yields only an error text, so such a verdict carries no steps
    // and parsedBody reads the body on each call.
    if (validator) {
        verdict.error = validator(method.body);
        known.append(verdict);
        return known.last();
    }
    DdMethodInterpreter::ParsedBody parsed = DdMethodInterpreter::parseBody(method.body);
    verdict.error = parsed.error;
    known.append(verdict);
    keep(&known.last(), std::move(parsed));
    return known.last();
}

qsizetype DdMethodValidations::parsedBytes(const DdMethodInterpreter::ParsedBody& parsed)
{
    // Each text of a step: its characters and the allocation that holds them.
    constexpr qsizetype textOverhead = 32;
    const auto textBytes = [](const QString& text) {
        // A text of 10 characters counts 32 + 10 * 2 = 52 bytes, an empty one nothing.
        return text.isEmpty() ? 0 : textOverhead + text.size() * qsizetype(sizeof(QChar));
    };
    qsizetype bytes = parsed.body.size() * qsizetype(sizeof(QChar)) + textBytes(parsed.error);
    for (const DdMethodInterpreter::Step& step : parsed.steps) {
        bytes += qsizetype(sizeof(DdMethodInterpreter::Step)) + textBytes(step.localName) + textBytes(step.op)
                 + textBytes(step.expression) + textBytes(step.options) + textBytes(step.text)
                 + textBytes(step.statement) + step.payload.size()
                 + step.caseValues.size() * qsizetype(sizeof(double))
                 + step.caseTargets.size() * qsizetype(sizeof(int));
    }
    return bytes;
}

void DdMethodValidations::keep(Verdict* verdict, DdMethodInterpreter::ParsedBody parsed) const
{
    const qsizetype bytes = parsedBytes(parsed);
    if (bytes > kKeptParsedBytes || parsed.body.size() > kKeptParsedCharacters)
        return;  // only the verdict stays; a run reads the body again
    // Past a bound the steps kept so far go (their verdicts stay); the newest are kept.
    if (keptParsedCharacters + parsed.body.size() > kKeptParsedCharacters
        || keptParsedBytesSoFar + bytes > kKeptParsedBytes) {
        // This must run before the new steps are stored, because the verdict itself lies in this
        // hash and would lose them. With 3 Mi characters kept and a body of 2 Mi, the sum passes 4
        // Mi: the kept steps go and the count restarts at 2 Mi.
        for (QList<Verdict>& list : verdicts) {
            for (Verdict& other : list)
                other.parsed = DdMethodInterpreter::ParsedBody();
        }
        keptParsedCharacters = 0;
        keptParsedBytesSoFar = 0;
    }
    keptParsedCharacters += parsed.body.size();
    keptParsedBytesSoFar += bytes;
    verdict->parsed = std::move(parsed);
}

QString DdMethodValidations::validationError(const DdMethod& method) const
{
    return verdictFor(method).error;
}

bool DdMethodValidations::knownValidationError(const DdMethod& method, QString* error) const
{
    const Verdict* verdict = knownVerdict(method);
    if (verdict && error)
        *error = verdict->error;
    return verdict != nullptr;
}

DdMethodInterpreter::ParsedBody DdMethodValidations::parsedBody(const DdMethod& method) const
{
    Verdict& verdict = verdictFor(method);
    if (verdict.parsed.read)
        return verdict.parsed;
    // Reached when the steps were too large to keep, were dropped for newer ones, or came under a
    // validator that was passed in.
    DdMethodInterpreter::ParsedBody parsed = DdMethodInterpreter::parseBody(method.body);
    if (!validator)
        keep(&verdict, parsed);
    // The verdict is the validator's, whichever check read the steps.
    parsed.error = verdict.error;
    return parsed;
}

void DdMethodValidations::clear()
{
    verdicts.clear();
    keptParsedCharacters = 0;
    keptParsedBytesSoFar = 0;
}
