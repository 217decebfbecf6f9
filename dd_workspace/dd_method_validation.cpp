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

DdMethodValidations::Verdict& DdMethodValidations::verdictFor(const DdMethod& method) const
{
    QList<Verdict>& known = verdicts[method.revision + QLatin1Char('\n') + method.name];
    for (Verdict& verdict : known) {
        if (sameBody(verdict.body, method.body))
            return verdict;
    }
    Verdict verdict;
    verdict.body = method.body;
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

void DdMethodValidations::keep(Verdict* verdict, DdMethodInterpreter::ParsedBody parsed) const
{
    // Past the bound the steps kept so far go (their verdicts stay); the newest are kept.
    if (keptParsedCharacters + parsed.body.size() > kKeptParsedCharacters) {
        for (QList<Verdict>& list : verdicts) {
            for (Verdict& other : list)
                other.parsed = DdMethodInterpreter::ParsedBody();
        }
        keptParsedCharacters = 0;
    }
    keptParsedCharacters += parsed.body.size();
    verdict->parsed = std::move(parsed);
}

QString DdMethodValidations::validationError(const DdMethod& method) const
{
    return verdictFor(method).error;
}

DdMethodInterpreter::ParsedBody DdMethodValidations::parsedBody(const DdMethod& method) const
{
    Verdict& verdict = verdictFor(method);
    if (verdict.parsed.read)
        return verdict.parsed;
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
}
