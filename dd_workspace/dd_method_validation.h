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
#include "dd_method_interpreter.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class DdMethodValidations
{
public:
    // What checks a body: DdMethodInterpreter::validationError unless another is given.
    using Validator = std::function<QString(const QString& body)>;

    // The interpreter's check, which reads the body into the steps a run needs: they are kept
    // with the verdict (up to kKeptParsedCharacters characters of bodies and kKeptParsedBytes
    // bytes of steps), so that a run of the METHOD reads nothing again.
    DdMethodValidations();
    explicit DdMethodValidations(Validator validator);

    // The validator's verdict on the METHOD's body: empty when it may run, else the reason. A
    // METHOD is known by its revision, name and body; two records of one name and revision with
    // different bodies each get their own verdict.
    QString validationError(const DdMethod& method) const;
    // Whether the verdict on the METHOD's body is known already (then `error` gets it), so that
    // asking for it costs no check.
    bool knownValidationError(const DdMethod& method, QString* error) const;
    // The METHOD's body as the interpreter reads it, with the verdict validationError gives, for
    // DdMethodInterpreter::start. Read once per body while the kept parses fit their bound.
    DdMethodInterpreter::ParsedBody parsedBody(const DdMethod& method) const;
    // Forgets every verdict (another package).
    void clear();

    // Characters of bodies whose steps are kept; beyond it only the verdicts stay.
    static constexpr qsizetype kKeptParsedCharacters = 4 * 1024 * 1024;
    // Bytes the kept steps and their texts may take: a body of many short statements makes
    // steps of far more bytes than its characters. A body whose steps alone pass it keeps only
    // its verdict.
    static constexpr qsizetype kKeptParsedBytes = 16 * 1024 * 1024;
    // About the bytes a body's steps take in memory.
    static qsizetype parsedBytes(const DdMethodInterpreter::ParsedBody& parsed);

private:
    // The verdict on one body; `parsed.read` while its steps are kept.
    struct Verdict
    {
        QString body;
        QString error;
        DdMethodInterpreter::ParsedBody parsed;
    };

    Verdict& verdictFor(const DdMethod& method) const;
    const Verdict* knownVerdict(const DdMethod& method) const;
    void keep(Verdict* verdict, DdMethodInterpreter::ParsedBody parsed) const;

    Validator validator;  // empty: the interpreter's parse
    // By revision and name.
    mutable QHash<QString, QList<Verdict>> verdicts;
    mutable qsizetype keptParsedCharacters = 0;
    mutable qsizetype keptParsedBytesSoFar = 0;
};
