#pragma once

// The confirmation a user gives before a HART command that is not read-only reaches the device:
// what will be sent, to which device, at what risk, and for a high-risk operation a confirmation
// code to type. The general pages ask through the standard Qt dialogs, the DD workspace through
// the widget kit's message box. Dialogs are modal and run a nested event loop, so callers must
// re-check the session after the call returns.

#include "hart_device_identity.h"
#include "hart_operation_safety.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// What the confirmation shows and checks.
struct HartOperationConfirmationContext
{
    QString operationLabel;             // "操作：%1"; "HART 命令" when blank
    QString commandText;                // "命令：%1"; left out when blank
    QString confirmationTag;            // first part of the typed code: "CMD%1", "METHOD", "BATCH"
    QByteArray requestPayload;          // request data bytes to be sent
    QList<QString> requestFieldLines;   // one line per request field
    HartOnlineDeviceIdentity identity;  // the device the user confirms against
    bool useKitDialogs = false;         // widget kit message boxes instead of the standard dialogs
};

// True when the operation may go ahead: at once for a read-only plan; false without a valid
// online identity (after telling the user), on cancel or on a wrong confirmation code.
bool confirmHartOperation(QWidget* parent, const HartExecutionSafetyPlan& plan,
                          const HartOperationConfirmationContext& context);

// The code a high-risk operation asks the user to type: the tag upper-cased without blanks
// ("HART" when nothing is left), a hyphen, and the device ID as six hexadecimal digits, all
// upper case, e.g. "CMD17-00ABCD".
QString hartOperationConfirmationToken(const QString& tag, const HartOnlineDeviceIdentity& identity);
