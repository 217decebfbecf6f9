/*
 * Gives a settings section its command cycle: a command is handed to the operation controller,
 * whose signals then drive the status, frame and history texts. The cycle rests on three shared
 * values: the id of the operation in flight (0 for none), the command whose answer is expected (-1
 * for any) and a flag that protects a status set by an answer. Frame handlers first claim a frame
 * by its id, then check it, then report. Layout and card are built before the session is
 * connected, so that the first session update finds its badge.
 */
#include "instrument_settings_section.h"

#include "hart_operation_controller.h"
#include "home_page.h"
#include "info_badge.h"
#include "inputs.h"
#include "settings_page_layout.h"

#include <QDateTime>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

void showHartSessionState(FluentQt::InfoBadge* badge, HomePage* homePage)
{
    if (!badge)
        return;
    SerialController* transport = homePage ? homePage->serialController() : nullptr;
    // A non-null transport implies a non-null page, so the profile is read below without another
    // check.
    if (transport && transport->isOpen()) {
        // Both values go into one arg() call, which substitutes in a single pass: a "%2" inside a
        // port name would stay as it is. Port COM3 with address 0 gives "已连接 · COM3 · 地址 0".
        badge->setText(QStringLiteral("已连接 · %1 · 地址 %2")
                           .arg(transport->portName(), QString::number(homePage->deviceProfile().pollingAddress)));
        badge->setLevel(FluentQt::InfoLevel::Success);
    } else {
        badge->setText(QStringLiteral("未连接 · 请先返回通用设备页连接"));
        badge->setLevel(FluentQt::InfoLevel::Warning);
    }
}

QString stampedHistoryLine(const QString& text)
{
    return QStringLiteral("[%1] %2").arg(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), text);
}

InstrumentSettingsSection::InstrumentSettingsSection(HomePage* page, QWidget* parent, bool embeddedSection)
    : QWidget(parent), homePage(page), embedded(embeddedSection)
{
}

InstrumentSettingsSection::~InstrumentSettingsSection()
{
    // QObject would cut these connections itself, but only in its own destructor, which runs after
    // the QWidget destructor has already deleted the children, the controller among them.
    if (controller)
        disconnect(controller, nullptr, this, nullptr);
    if (homePage) {
        disconnect(homePage, nullptr, this, nullptr);
        disconnect(homePage->serialController(), nullptr, this, nullptr);
    }
}

QVBoxLayout* InstrumentSettingsSection::createSectionLayout(const QString& title, const QString& description)
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    if (embedded)
        layout->setContentsMargins(0, 0, 0, 0);
    else
        layout->setContentsMargins(20, 16, 20, 20);

    // Created in both modes, so updateSessionState has a badge to write to; embedded, the
    // surrounding page shows its own.
    connectionBadge = SettingsLayout::sessionBadge(this);
    if (embedded)
        connectionBadge->hide();
    else
        SettingsLayout::addTitle(layout, this, title, description, connectionBadge);
    return layout;
}

FluentQt::HeaderCardWidget* InstrumentSettingsSection::createStatusCard(const QString& title, QWidget* parent,
                                                                        int frameHeight,
                                                                        const QString& historyPlaceholder,
                                                                        int historyMinimumHeight)
{
    QWidget* content = SettingsLayout::boxWidget(parent, QBoxLayout::TopToBottom, 8);
    QBoxLayout* layout = SettingsLayout::boxOf(content);
    // Fills the members that setStatus, handleSubmitted and appendHistory test for null. A section
    // that never calls this still reports through its signals.
    statusBadge = SettingsLayout::statusBadge(content);
    layout->addWidget(statusBadge, 0, Qt::AlignLeft);
    lastFrameView = SettingsLayout::readOnlyView(content, QStringLiteral("最近发送帧"));
    lastFrameView->setFixedHeight(frameHeight);
    layout->addWidget(lastFrameView);
    historyView = SettingsLayout::readOnlyView(content, historyPlaceholder);
    historyView->setMinimumHeight(historyMinimumHeight);
    layout->addWidget(historyView, 1);
    return SettingsLayout::card(title, content, parent, nullptr);
}

void InstrumentSettingsSection::connectSession()
{
    if (homePage) {
        // Call once per section: a second call would replace this pointer while the first
        // controller stays connected to the same handlers.
        controller = new HartOperationController(homePage, this, this);
        connect(controller, &HartOperationController::transactionSubmitted, this,
                &InstrumentSettingsSection::handleSubmitted);
        connect(controller, &HartOperationController::operationStatusChanged, this,
                &InstrumentSettingsSection::handleStatusChanged);
        connect(controller, &HartOperationController::operationCompleted, this,
                &InstrumentSettingsSection::handleCompleted);
        connect(controller, &HartOperationController::operationFailed, this,
                &InstrumentSettingsSection::handleFailed);
        connect(homePage, &HomePage::deviceProfileChanged, this, &InstrumentSettingsSection::updateSessionState);
        if (SerialController* transport = homePage->serialController()) {
            connect(transport, &HartTransport::opened, this, &InstrumentSettingsSection::updateSessionState);
            connect(transport, &HartTransport::closed, this, &InstrumentSettingsSection::updateSessionState);
        }
    }
    updateSessionState();
}

bool InstrumentSettingsSection::operationInFlight() const
{
    // Both tests are needed. takeOperationFrame clears the id at the final frame, when the
    // controller may not have finished yet, and the controller alone would not cover an id that is
    // still set here.
    return activeOperationId != 0 || (controller && controller->hasActiveOperation());
}

void InstrumentSettingsSection::showBusy()
{
    setStatus(QStringLiteral("CMD %1 正在等待响应，请稍后再试").arg(pendingCommand), FluentQt::InfoLevel::Warning);
}

void InstrumentSettingsSection::sendCommand(int command, const QByteArray& payload, const QString& label)
{
    if (!homePage || !controller)
        return;
    if (operationInFlight()) {
        showBusy();
        return;
    }
    const QList<HartCommandDefinition> builtIns = HartCommandRepository::builtInCommands();
    const HartCommandDefinition* builtIn = findHartCommand(builtIns, command);
    // Copied out of the local list. A number without a built-in entry gives a default-constructed
    // definition, which is still passed to execute.
    const HartCommandDefinition definition = builtIn ? *builtIn : HartCommandDefinition();
    QString error;
    // The confirmation runs a nested event loop, from which the section may be deleted.
    const QPointer<InstrumentSettingsSection> self(this);
    const quint64 operationId = controller->execute(definition, builtIns, payload, label,
                                                    QStringLiteral("CMD%1").arg(command), &error, false);
    // Must come before any member is touched, because `this` may no longer exist.
    if (!self)
        return;
    if (operationId == 0) {
        setStatus(error, FluentQt::InfoLevel::Error);
        return;
    }
    // Set here as well as in handleSubmitted, so that a second sendCommand is refused even before
    // a submission has been reported.
    activeOperationId = operationId;
    pendingCommand = command;
    setStatus(QStringLiteral("已发送 CMD %1，等待仪表响应").arg(command), FluentQt::InfoLevel::Info);
}

bool InstrumentSettingsSection::editValue(FluentQt::LineEdit* edit, double* out, const QString& name)
{
    bool ok = false;
    const double value = edit ? edit->text().trimmed().toDouble(&ok) : 0.0;
    // Every value goes to the device as a single-precision float: one that does not fit would
    // arrive as an infinity.
    if (!ok || !std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max())) {
        setStatus(QStringLiteral("%1不是有效数值").arg(name), FluentQt::InfoLevel::Error);
        return false;
    }
    if (out)
        *out = value;
    return true;
}

void InstrumentSettingsSection::setStatus(const QString& text, FluentQt::InfoLevel level)
{
    // The badge and the signal carry the same text, so an empty one reads as ready in both places.
    const QString shown = text.isEmpty() ? QStringLiteral("就绪") : text;
    if (statusBadge) {
        statusBadge->setText(shown);
        statusBadge->setLevel(level);
    }
    emit communicationStatusChanged(shown, level);
}

void InstrumentSettingsSection::appendHistory(const QString& text)
{
    // Stamped once, so the section's own view and the receivers of the signal show the same time.
    const QString line = stampedHistoryLine(text);
    if (historyView)
        historyView->appendPlainText(line);
    emit communicationHistoryAppended(line);
}

void InstrumentSettingsSection::updateSessionState()
{
    showHartSessionState(connectionBadge, homePage);
}

bool InstrumentSettingsSection::takeOperationFrame(quint64 operationId, int commandNumber, bool finalFrame)
{
    // A frame of another operation changes nothing. With operation 7 active, a non-final frame of
    // 7 updates the expected command and keeps the id; the final one sets it to 0, which
    // handleCompleted has to allow for.
    if (operationId != activeOperationId)
        return false;
    pendingCommand = commandNumber;
    if (finalFrame)
        activeOperationId = 0;
    return true;
}

bool InstrumentSettingsSection::acceptedAnswer(const HartFrame& frame)
{
    answerStatusHeld = false;
    // Two data bytes are the minimum because a HART response begins with the response code and the
    // device status. With command 35 pending, a valid answer to 35 passes, while one to command 3
    // is rejected and resets the expected command to -1.
    const bool accepted = frame.isResponse && frame.checksumValid && frame.data.size() >= 2 && frame.frameType == 6
        && (pendingCommand < 0 || hartFrameCommandNumber(frame) == pendingCommand);
    if (!accepted)
        pendingCommand = -1;
    return accepted;
}

void InstrumentSettingsSection::reportAnswer(int command, quint8 responseCode)
{
    // Any code that is not a warning for this command is shown as success, so callers must sort
    // out error codes first. This does not hold the status; a warning that should outlast the
    // completion text also needs holdAnswerStatus.
    if (hartCommandResponseIsWarning(command, responseCode)) {
        setStatus(QStringLiteral("CMD %1 警告：%2，已采用仪表返回值")
                      .arg(QString::number(command), hartResponseStatusText(responseCode)),
                  FluentQt::InfoLevel::Warning);
    } else {
        setStatus(QStringLiteral("CMD %1 执行成功").arg(command), FluentQt::InfoLevel::Success);
    }
}

void InstrumentSettingsSection::reportShortAnswer(int command)
{
    holdAnswerStatus();
    setStatus(QStringLiteral("CMD %1 响应数据不足，未更新任何字段").arg(command), FluentQt::InfoLevel::Warning);
}

void InstrumentSettingsSection::holdAnswerStatus()
{
    // Lasts for one answer at most: the next acceptedAnswer, a completion or a failure clears it.
    answerStatusHeld = true;
}

void InstrumentSettingsSection::handleSubmitted(quint64 operationId, int commandNumber, const QByteArray& frameBytes,
                                                const QString& label, bool readBack)
{
    // Taken over without comparison, since the signal comes from the section's own controller. A
    // read-back frame passes here too, moving the expected command on to the one just sent.
    activeOperationId = operationId;
    pendingCommand = commandNumber;
    const QString frameText =
        QStringLiteral("%1 · CMD %2\n%3").arg(label, QString::number(commandNumber), bytesToHex(frameBytes));
    if (lastFrameView)
        lastFrameView->setPlainText(frameText);
    emit communicationFrameChanged(frameText);
    appendHistory(QStringLiteral("TX%1 CMD %2 · %3")
                      .arg(readBack ? QStringLiteral(" VERIFY") : QString(), QString::number(commandNumber), label));
}

void InstrumentSettingsSection::handleStatusChanged(quint64 operationId, const QString& message)
{
    // Once the final frame has set the id to 0, late progress text for that operation no longer
    // overwrites the answer's status.
    if (operationId == activeOperationId)
        setStatus(message, FluentQt::InfoLevel::Info);
}

void InstrumentSettingsSection::handleCompleted(quint64 operationId, const QString& message)
{
    // With 5 active, completion of 5 clears it. With 0 active, the final frame has already cleared
    // it and the message is still shown. With 6 active, a late completion of 5 is ignored.
    if (operationId == activeOperationId)
        activeOperationId = 0;
    else if (activeOperationId != 0)
        return;
    // A warning or error about the answer itself stays up instead of a success text.
    if (answerStatusHeld) {
        answerStatusHeld = false;
        return;
    }
    setStatus(message, FluentQt::InfoLevel::Success);
}

void InstrumentSettingsSection::handleFailed(quint64 operationId, int commandNumber, const QString& message)
{
    Q_UNUSED(commandNumber);
    // As with completion, a failure is also accepted when no id is active; only one belonging to a
    // different operation is dropped.
    if (activeOperationId != 0 && operationId != activeOperationId)
        return;
    pendingCommand = -1;
    activeOperationId = 0;
    // A failure outranks a held answer status, and a flag left set would swallow the success text
    // of the next operation.
    answerStatusHeld = false;
    setStatus(message, FluentQt::InfoLevel::Error);
}
