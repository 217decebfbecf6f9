#pragma once

// The verdict of the METHOD interpreter's check on the METHOD bodies of one loaded DD package,
// worked out once per METHOD and kept. A body cannot change while its package is open, and the
// check reads the whole body (a DD may ship METHODs of megabytes), so the menu form, the METHOD
// preview and the run check of a workspace page share one of these instead of checking the body
// again on every redraw.
//
//     DdMethodValidations validations;
//     const QString error = validations.validationError(catalog.methodByName(name));
//     if (error.isEmpty()) ...  // the METHOD may run

#include "dd_catalog.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class DdMethodValidations
{
public:
    // What checks a body: DdMethodInterpreter::validationError unless another is given.
    using Validator = std::function<QString(const QString& body)>;

    DdMethodValidations();
    explicit DdMethodValidations(Validator validator);

    // The validator's verdict on the METHOD's body: empty when it may run, else the reason. A
    // METHOD is known by its revision, name and body; two records of one name and revision with
    // different bodies each get their own verdict.
    QString validationError(const DdMethod& method) const;
    // Forgets every verdict (another package).
    void clear();

private:
    struct Verdict
    {
        QString body;
        QString error;
    };

    Validator validator;
    // By revision and name.
    mutable QHash<QString, QList<Verdict>> verdicts;
};
