// The execution revision of a DD package (the one compiled DD file that may drive the connected
// device), the identity gate every send passes, the session badge of the page header, and what a
// changed online identity or device profile does to the page.

#include "dd_device_page.h"

#include "dd_identity_metadata.h"
#include "dd_menu_form_widget.h"
#include "dd_method_interpreter.h"
#include "hart_operation_controller.h"
#include "hart_transport.h"
#include "home_page.h"
#include "info_badge.h"

namespace {


// "05/01": device revision and DD revision as two lower-case hexadecimal digits each.
QString binaryHeaderRevisionKey(const DdBinaryHeader& header)
{
    // Both parts are hexadecimal, so device revision 10 with DD revision 1 reads "0a/01", not
    // "10/01".
    return QStringLiteral("%1/%2")
        .arg(header.deviceRevision, 2, 16, QLatin1Char('0'))
        .arg(header.ddRevision, 2, 16, QLatin1Char('0'));
}

// Carries the header's valid flag along instead of failing, so callers such as
// validateIdentityForExecution test the flag on the result.
HartDeviceDescriptionIdentity descriptionIdentity(const DdBinaryHeader& header)
{
    HartDeviceDescriptionIdentity identity;
    identity.valid = header.valid;
    identity.manufacturerId = header.manufacturerId;
    identity.deviceType = header.deviceType;
    identity.deviceRevision = header.deviceRevision;
    identity.ddRevision = header.ddRevision;
    identity.byte23 = header.byte23;
    identity.byte24 = header.byte24;
    // An invalid header leaves the key at its default, so no key is ever made up from unusable
    // revision numbers.
    if (header.valid)
        identity.revisionKey = binaryHeaderRevisionKey(header);
    return identity;
}

// Offers the valid headers to the selection in catalog order; a package without one gives an empty
// list.
QList<HartDeviceDescriptionIdentity> descriptionIdentities(const DdCatalog& catalog)
{
    QList<HartDeviceDescriptionIdentity> identities;
    for (const DdBinaryHeader& header : catalog.binaryHeaders()) {
        if (header.valid)
            identities.append(descriptionIdentity(header));
    }
    return identities;
}

// Weighs every valid header of the package against the online identity, not just the preferred
// one. The result may be invalid, which the callers take as "nothing may be executed".
HartDeviceDescriptionIdentity executionIdentity(const DdCatalog& catalog, const HartOnlineDeviceIdentity& online)
{
    return selectHartDeviceDescriptionForExecution(online, descriptionIdentities(catalog));
}

// The compiled-file header that stands for a revision: the preferred header for a blank
// revision; else, of the valid headers of that revision, the one with the highest byte 23, then
// byte 24, the earlier on a tie; an invalid header when the package has none of that revision.
DdBinaryHeader identityHeaderForRevision(const DdCatalog& catalog, const QString& revision)
{
    if (revision.trimmed().isEmpty())
        return preferredDdIdentityHeader(catalog);
    // The argument and each header's key both pass through ddRevisionScopeKey, so scopes are
    // compared and not the raw texts.
    const QString scope = ddRevisionScopeKey(revision);
    const DdBinaryHeader* kept = nullptr;
    // kept points into this local list, so the list has to live until the header is copied out at
    // the return.
    const QList<DdBinaryHeader> headers = catalog.binaryHeaders();
    for (const DdBinaryHeader& header : headers) {
        if (!header.valid || ddRevisionScopeKey(binaryHeaderRevisionKey(header)) != scope)
            continue;
        // With byte 23/24 pairs 8/1, 8/3, 7/9 and 8/3 in that order, the second header is kept:
        // 7/9 loses on byte 23, and the last pair is not strictly higher.
        if (!kept || kept->byte23 < header.byte23 || (kept->byte23 == header.byte23 && kept->byte24 < header.byte24))
            kept = &header;
    }
    return kept ? *kept : DdBinaryHeader();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Execution revision and gate
// ---------------------------------------------------------------------------------------------

void DdDevicePage::bindExecutionIdentity()
{
    // The result depends on catalog and onlineIdentity and is kept, not recomputed by its readers.
    // It must be bound again after either changes, or the gate would judge by the previous device.
    boundExecutionIdentity = executionIdentity(catalog, onlineIdentity);
}

QString DdDevicePage::executionRevision() const
{
    return boundExecutionIdentity.valid ? boundExecutionIdentity.revisionKey : QString();
}

HartDeviceDescriptionMatch DdDevicePage::identityMatchForRevision(const QString& revision) const
{
    // A blank revision means the bound one here. With nothing bound, the call falls through to the
    // preferred header, so the match still has a message to show.
    if (revision.trimmed().isEmpty() && boundExecutionIdentity.valid)
        return matchHartDeviceDescription(onlineIdentity, boundExecutionIdentity);
    return matchHartDeviceDescription(onlineIdentity,
                                      descriptionIdentity(identityHeaderForRevision(catalog, revision)));
}

// The gate changes no page state. A refusal leaves its reason in error, which may be null.
bool DdDevicePage::validateIdentityForExecution(const QString& revision, QString* error) const
{
    const auto refuse = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const HartDeviceDescriptionIdentity execution = boundExecutionIdentity;
    // A blank revision resolves to the preferred header here, not to the bound one as in
    // identityMatchForRevision. It passes only if that header lies in the bound scope.
    const HartDeviceDescriptionIdentity requested = descriptionIdentity(identityHeaderForRevision(catalog, revision));
    if (!requested.valid)
        return refuse(QStringLiteral("DD 修订身份无法确定，禁止执行 DD 命令"));
    if (!execution.valid) {
        // With nothing bound the answer is already no; the match is made only for its message,
        // which explains the refusal better than the general text.
        const QString message = matchHartDeviceDescription(onlineIdentity, requested).message;
        return refuse(!message.isEmpty() ? message
                                         : QStringLiteral("DD 包内没有与在线设备精确匹配的修订，禁止执行 DD 命令"));
    }
    // The package may hold further revisions that can be viewed, but a command built from one of
    // them must not reach a device bound to another.
    if (ddRevisionScopeKey(requested.revisionKey) != ddRevisionScopeKey(execution.revisionKey)) {
        return refuse(QStringLiteral("DD 修订 %1 不是在线设备绑定的执行修订 %2，仅可浏览")
                          .arg(requested.revisionKey, execution.revisionKey));
    }
    // Equal scope does not mean the same compiled header, so the requested one is still matched
    // against the online device. Status 1 is the only result that passes.
    const HartDeviceDescriptionMatch match = matchHartDeviceDescription(onlineIdentity, requested);
    if (match.status != 1)
        return refuse(match.message);
    // Clears text left by an earlier attempt, so a caller that reuses its string sees no old
    // reason.
    if (error)
        error->clear();
    return true;
}

HartDeviceProfile DdDevicePage::currentDevice() const
{
    // Works on a copy: the page's object name, title and current port are laid over it, and the
    // stored profile stays as it was reported.
    HartDeviceProfile profile = deviceProfile;
    profile.id = objectName();
    profile.name = title;
    if (transport)
        profile.portName = transport->portName();
    return profile;
}

// ---------------------------------------------------------------------------------------------
// Badge
// ---------------------------------------------------------------------------------------------

void DdDevicePage::updateSessionBadge()
{
    // Without a badge the preview refresh at the end is skipped too; the change handlers below
    // therefore call updatePreview themselves.
    if (!sessionBadge)
        return;
    // The order matters: the later branches use transport without testing it again, and the last
    // one needs a valid online identity to compare.
    if (!transport || !transport->isOpen()) {
        sessionBadge->setText(QStringLiteral("共享会话未连接"));
        sessionBadge->setLevel(FluentQt::InfoLevel::Attention);
        sessionBadge->setToolTip(QStringLiteral("请在“通用设备”页选择串口并建立 HART 会话"));
    } else if (!onlineIdentity.valid) {
        sessionBadge->setText(QStringLiteral("等待 CMD 0 身份 · 仅浏览"));
        sessionBadge->setLevel(FluentQt::InfoLevel::Warning);
        sessionBadge->setToolTip(QStringLiteral("连接已建立，但尚未取得有效 CMD 0 在线身份；DD 命令不会发送"));
    } else {
        const HartDeviceDescriptionMatch match = identityMatchForRevision(QString());
        const QString portName = transport->portName();
        const HartDeviceProfile device = currentDevice();
        if (match.status == 1) {
            sessionBadge->setText(QStringLiteral("DD 身份匹配 · %1").arg(portName));
            sessionBadge->setLevel(FluentQt::InfoLevel::Success);
        } else {
            sessionBadge->setText(QStringLiteral("DD 身份不匹配 · 仅浏览"));
            sessionBadge->setLevel(FluentQt::InfoLevel::Error);
        }
        // The multi-argument form of arg replaces all markers in one pass, so a percent sign
        // inside a device text is not taken for a marker.
        sessionBadge->setToolTip(QStringLiteral("%1 · %2 · 前导符 %3\n在线：%4\nDD：%5\n%6")
                                     .arg(portName, device.addressText(), QString::number(device.preambleCount),
                                          onlineIdentity.summaryText(), deviceIdentitySummary(), match.message));
    }
    updatePreview();
}

// ---------------------------------------------------------------------------------------------
// Identity and profile changes
// ---------------------------------------------------------------------------------------------

void DdDevicePage::raiseGeneration()
{
    // The counter skips 0 when it wraps, because a methodRunGeneration of 0 means that no run is
    // active.
    ++generation;
    if (generation == 0)
        generation = 1;
}

void DdDevicePage::abortOwnedOperationsForIdentityChange(const QString& reason)
{
    // Raised before anything is cancelled, so sends and deferred read-backs of the old run already
    // fail their generation check.
    raiseGeneration();
    // The ids are copied now because the cancellations below need them after the run state has
    // been reset.
    const quint64 methodTransaction = methodTransactionId;
    const quint64 batchTransaction = batchTransactionId;
    const quint64 lease = leaseId;
    const bool interpreterRunning = interpreter && interpreter->isRunning();
    // Also measured before the reset. It decides only whether a log line is written; the
    // cancellations do not depend on it.
    const bool active = methodTransaction != 0 || batchTransaction != 0 || lease != 0 || interpreterRunning
                        || batchRunning || (controller && controller->hasActiveOperation());

    // Everything the cancellations below report at once must find nothing pending any more.
    resetRunState();
    if (homePage) {
        if (methodTransaction != 0)
            homePage->cancelPageCommand(methodTransaction, reason);
        if (batchTransaction != 0)
            homePage->cancelPageCommand(batchTransaction, reason);
    }
    if (controller)
        controller->cancelAll(reason);
    if (interpreter && interpreter->isRunning())
        interpreter->cancel(reason);
    // The lease goes back last, after the page's own commands have been cancelled.
    if (homePage && lease != 0)
        homePage->releaseCommunicationLease(lease);
    if (active)
        appendLog(QStringLiteral("%1，已取消该 DD 页面尚未完成的操作。").arg(reason), QLatin1String(kLogErrorColor));
}

void DdDevicePage::handleOnlineIdentityChanged(const HartOnlineDeviceIdentity& identity)
{
    // A repeated report of the same identity must not cancel a running operation or empty the
    // caches.
    if (identity == onlineIdentity)
        return;
    onlineIdentity = identity;
    // Must follow the assignment, since the binding reads onlineIdentity.
    bindExecutionIdentity();
    responseTextCache.clear();
    variableValueCache.clear();
    // The values typed on the menu form were meant for the device that was there.
    if (menuForm)
        menuForm->forgetTypedValues();
    abortOwnedOperationsForIdentityChange(QStringLiteral("在线设备身份已失效或切换"));
    refreshBrowseTree();
    updateSessionBadge();
    updatePreview();
}

void DdDevicePage::handleDeviceProfileChanged(const HartDeviceProfile& profile)
{
    // A new profile changes only what is displayed: the binding, the caches and running operations
    // are left alone.
    deviceProfile = profile;
    updateSessionBadge();
    updatePreview();
}
