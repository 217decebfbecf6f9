#include "dd_method_validation.h"

#include "dd_method_interpreter.h"

#include <utility>

namespace {

// The same text; a body the catalog shares is recognised without reading it.
bool sameBody(const QString& a, const QString& b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

}  // namespace

DdMethodValidations::DdMethodValidations()
    : validator(&DdMethodInterpreter::validationError)
{
}

DdMethodValidations::DdMethodValidations(Validator check)
    : validator(std::move(check))
{
}

QString DdMethodValidations::validationError(const DdMethod& method) const
{
    QList<Verdict>& known = verdicts[method.revision + QLatin1Char('\n') + method.name];
    for (const Verdict& verdict : std::as_const(known)) {
        if (sameBody(verdict.body, method.body))
            return verdict.error;
    }
    const QString error = validator(method.body);
    known.append(Verdict{method.body, error});
    return error;
}

void DdMethodValidations::clear()
{
    verdicts.clear();
}
