#pragma once

// Guarded execution of one HART command on the shared session of the HART session page: the
// safety plan and its independent read-back command, the user's confirmation, the identity
// re-checks around it, the exclusive lease for anything that is not read-only, the ACK check, the
// read-back verification of a configuration write, and the outcome as signals keyed by an
// operation identifier. The controller never touches the transaction queue itself: it works
// through the page's session operations and picks its own transactions out of the page's relays.

#include "hart_command.h"
#include "hart_device_identity.h"
#include "hart_frame.h"
#include "hart_operation_confirmation.h"
#include "hart_operation_safety.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class HomePage;
class QWidget;

class HartOperationController : public QObject
{
    Q_OBJECT

public:
    using ConfirmationHandler =
        std::function<bool(const HartExecutionSafetyPlan&, const HartOperationConfirmationContext&)>;

    // Without a page every execute is refused with "共享 HART 会话不可用。".
    HartOperationController(HomePage* homePage, QWidget* dialogParent, QObject* parent);
    // Fails whatever is pending with "操作控制器已关闭".
    ~HartOperationController() override;

    // Runs one command. Returns the operation identifier (1, 2, 3, ... per controller), or 0 with
    // the reason in `error` when the command is refused before anything is queued; a refusal emits
    // no signal. `availableDefinitions` is where the read-back command is looked up.
    quint64 execute(const HartCommandDefinition& command, const QList<HartCommandDefinition>& availableDefinitions,
                    const QByteArray& requestPayload, const QString& label, const QString& confirmationTag,
                    QString* error, bool useKitDialogs);
    // Fails every pending operation with `reason`: its transaction is cancelled, its lease released.
    void cancelAll(const QString& reason);
    // True from the first queued request until the operation ends; false while a dialog is open.
    bool hasActiveOperation() const;
    // Replaces the confirmation dialogs; an empty function restores them.
    void setConfirmationHandler(ConfirmationHandler handler);

signals:
    void transactionSubmitted(quint64 operationId, int commandNumber, const QByteArray& frameBytes,
                              const QString& label, bool readBack);
    void operationFrameReceived(quint64 operationId, int commandNumber, const HartFrame& frame, bool readBack,
                                bool finalFrame);
    void operationStatusChanged(quint64 operationId, const QString& message);
    void operationCompleted(quint64 operationId, const QString& message);
    void operationFailed(quint64 operationId, int commandNumber, const QString& message);

private:
    struct PendingOperation
    {
        quint64 operationId = 0;
        quint64 transactionId = 0;   // the write, later the read-back; 0 in between
        quint64 leaseId = 0;         // 0 for a read-only command
        HartCommandDefinition command;
        HartCommandDefinition readBackCommand;
        HartExecutionSafetyPlan plan;
        HartOnlineDeviceIdentity identity;  // read before the confirmation
        QByteArray requestPayload;
        QString label;
        bool readBackPhase = false;
    };

    void handleCompleted(quint64 transactionId, const HartFrame& frame);
    void handleTimedOut(quint64 transactionId, int commandNumber);
    void handleFailed(quint64 transactionId, int commandNumber, const QString& message);
    void handleDelayed(quint64 transactionId, int commandNumber, quint8 responseCode, int retryNumber);
    void handleIdentityChanged(const HartOnlineDeviceIdentity& identity);
    void handlePageDestroyed();
    void submitReadBack(quint64 operationId);
    void finishSuccess(quint64 operationId, const HartFrame& frame, bool readBack, const QString& message);
    void finishFailure(quint64 operationId, int commandNumber, const QString& message);
    // Removes a pending operation from both tables and releases its lease; false when not pending.
    bool endOperation(quint64 operationId);
    void releaseLease(const PendingOperation& operation);
    bool identityChanged(const HartOnlineDeviceIdentity& confirmed) const;
    quint64 takeOperationId();

    QPointer<HomePage> homePage;
    QPointer<QWidget> dialogParent;
    ConfirmationHandler confirmationHandler;
    QHash<quint64, PendingOperation> operations;
    QHash<quint64, quint64> transactionOperations;
    quint64 nextOperationId = 1;
};
