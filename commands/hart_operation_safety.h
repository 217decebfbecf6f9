#pragma once

// Execution safety of HART commands: the plan that decides, before a command reaches a device,
// whether the user must confirm it, whether that confirmation is a high-risk one and how an
// independent read-back proves its effect afterwards; the search for a same-revision DD read
// command that can verify a DD write; the resolution of the planned read-back into the command
// that is sent; and the verification of the written bytes against the read-back's response.
// Everything here is a pure function of its arguments: no state, no input or output, no failure.

#include "hart_command.h"
#include "hart_frame.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Risk class of a command. The numeric order is the order of severity: a sequence of commands
// takes the numerically highest risk.
enum class HartOperationRisk : qint32 {
    ReadOnly = 0,               // only reads
    ConfigurationWrite = 1,     // configuration write proven by a standard read-back
    ProcessOrCommunication = 2, // changes address, loop output, state or communication behaviour
    Calibration = 3,            // changes calibration or trim data
    Unknown = 4,                // effect unknown, not provable, or irreversible
};

// The safety decisions for one command or one sequence of commands. A default-made plan is the
// most cautious one: unknown risk, confirmation, high risk, nothing provable, no read-back.
struct HartExecutionSafetyPlan
{
    HartOperationRisk risk = HartOperationRisk::Unknown;
    bool requiresConfirmation = true;  // risk != ReadOnly
    bool highRisk = true;              // risk >= ProcessOrCommunication
    bool effectProvable = false;       // read-only, or a configuration write with a standard read-back
    bool readBackVerification = false; // an independent read-back must follow the write's ACK
    int readBackKind = 0;              // 0 none, 1 standard HART command, 2 read command of the same DD revision
    int readBackCommand = -1;          // command number of the read-back, -1 when none
    QString ddRevision;                // the planned command's DD revision; set only with a read-back
    QString readBackDescription;       // one line naming the read-back; empty when none
    QString explanation;               // the reason for the classification, shown to the user
};

// The verdict of a read-back check. Every result carries a message.
struct HartReadBackVerification
{
    bool verified = false;
    QString message;
};

// The plan of one command. The standard command numbers decide first, whatever the command's
// source or access word; other numbers are classed by the access word, and a DD write gets a
// read-back only when a same-revision read command of `availableDefinitions` can verify every
// one of its request fields.
HartExecutionSafetyPlan planHartExecution(const HartCommandDefinition& definition,
                                          const QList<HartCommandDefinition>& availableDefinitions);

// One plan for a whole sequence, for a single confirmation: the highest risk, the OR of the
// confirmation, high-risk and read-back flags, the AND of the provability. Read-back members are
// kept only for a sequence of one plan.
HartExecutionSafetyPlan combineHartExecutionSafetyPlans(const QList<HartExecutionSafetyPlan>& plans);

// The Chinese name of a risk class; any value outside 0..4 reads as the unknown class.
QString hartOperationRiskText(HartOperationRisk risk);

// True for a burst frame (type 1) that is a response with a good check byte, at least two data
// bytes and command number 1, 2, 3 or 33: a process-value frame worth showing.
bool isHartProcessTelemetryBurst(const HartFrame& frame);

// Whether values decoded from a response of the planned command may be stored in a value cache:
// always for a read-only plan, otherwise only when the plan has a read-back and it was verified.
bool mayPopulateHartValueCache(const HartExecutionSafetyPlan& plan, bool readBackVerified);

// The command number of the best sendable read command of the write's DD revision whose
// response fields can verify every request field of the write; -1 when there is none.
int findStructuredHartReadBackCommand(const HartCommandDefinition& writeDefinition,
                                      const QList<HartCommandDefinition>& availableDefinitions);

// The read-back command the plan names, taken from `availableDefinitions` (a standard read-back
// that they lack comes from the built-in catalogue); a default definition (command number -1)
// when there is none.
HartCommandDefinition resolveHartReadBackCommand(const HartExecutionSafetyPlan& plan,
                                                 const HartCommandDefinition& writeDefinition,
                                                 const QList<HartCommandDefinition>& availableDefinitions);

// Compares the written bytes with the read-back's response payload (after the response code and
// device status bytes). Only a matching read-back of the planned command verifies.
HartReadBackVerification verifyHartReadBack(const HartExecutionSafetyPlan& plan,
                                            const HartCommandDefinition& writeDefinition,
                                            const QByteArray& writePayload,
                                            const HartCommandDefinition& readDefinition,
                                            const QByteArray& readResponse);

// One line per request field of the definition, in field order, for the confirmation shown
// before a write; empty when the definition has no request fields.
QStringList describeHartRequestPayload(const HartCommandDefinition& definition, const QByteArray& payload);
