#pragma once

// What the two sections of the instrument settings page (calibration, basic parameters) share:
// one guarded operation at a time through the section's own operation controller on the HART
// session of the general device page, the status, last request frame and history texts they
// report through three signals, the connection badge, and the reading of a number typed into an
// editor. A section shows its own header and status card only when it stands alone.

#include "fluent_global.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

struct HartFrame;
class HartOperationController;
class HomePage;
class QVBoxLayout;

namespace FluentQt {
class HeaderCardWidget;
class InfoBadge;
class LineEdit;
class PlainTextEdit;
}

// Shows the session state of `homePage` on `badge`: "已连接 · <port> · 地址 <polling address>" at
// success level while its port is open, else "未连接 · 请先返回通用设备页连接" at warning level.
void showHartSessionState(FluentQt::InfoBadge* badge, HomePage* homePage);

// "[HH:mm:ss.zzz] <text>" with the current local time.
QString stampedHistoryLine(const QString& text);

class InstrumentSettingsSection : public QWidget
{
    Q_OBJECT

signals:
    void communicationStatusChanged(const QString& text, FluentQt::InfoLevel level);
    void communicationFrameChanged(const QString& text);
    void communicationHistoryAppended(const QString& line);

protected:
    InstrumentSettingsSection(HomePage* homePage, QWidget* parent, bool embedded);
    // Cuts the controller and the session page off from this section first: the controller goes
    // with the children later and fails what is still pending, when the section is no longer whole.
    ~InstrumentSettingsSection() override;

    // The section's vertical layout; standalone with the title row (title, stretch, connection
    // badge) and the description, embedded with the connection badge created hidden.
    QVBoxLayout* createSectionLayout(const QString& title, const QString& description);
    // Standalone only: the card with the status badge, the last frame and the history.
    FluentQt::HeaderCardWidget* createStatusCard(const QString& title, QWidget* parent, int frameHeight,
                                                 const QString& historyPlaceholder, int historyMinimumHeight);
    // With a general device page: the section's controller and its signals, the page's profile
    // changes and the transport's open and close. Then the badge, also without a page.
    void connectSession();

    // Sends one built-in command through the controller, one operation at a time.
    void sendCommand(int command, const QByteArray& payload, const QString& label);
    // True while an operation of this section is in flight (or its controller has one).
    bool operationInFlight() const;
    // "CMD %1 正在等待响应，请稍后再试" at warning level.
    void showBusy();
    // The number in the editor, trimmed; refused with "%1不是有效数值" unless it is finite and fits
    // a single-precision float, as every value of these pages is sent.
    bool editValue(FluentQt::LineEdit* edit, double* out, const QString& name);
    void setStatus(const QString& text, FluentQt::InfoLevel level);
    void appendHistory(const QString& text);
    void updateSessionState();

    // For the frame handlers: true when the delivered frame belongs to the operation in flight;
    // then the pending command follows the frame and a final frame ends the operation.
    bool takeOperationFrame(quint64 operationId, int commandNumber, bool finalFrame);
    // True for an ACK with a good check byte, at least two data bytes and the pending command
    // (any command when none is pending). Every answer starts by releasing a held status.
    bool acceptedAnswer(const HartFrame& frame);
    // The status of an applied answer: the warning the response code carries for the command, or
    // "CMD %1 执行成功".
    void reportAnswer(int command, quint8 responseCode);
    // An answer too short to apply: a warning that stays up (holdAnswerStatus).
    void reportShortAnswer(int command);
    // Keeps the status an answer has just set: the operation's completion text does not replace
    // it with a success.
    void holdAnswerStatus();

    // The general device page; null when the section was built without one (or after it went).
    QPointer<HomePage> homePage;
    HartOperationController* controller = nullptr;
    bool embedded = false;
    int pendingCommand = -1;
    quint64 activeOperationId = 0;
    FluentQt::InfoBadge* connectionBadge = nullptr;
    FluentQt::InfoBadge* statusBadge = nullptr;
    FluentQt::PlainTextEdit* lastFrameView = nullptr;
    FluentQt::PlainTextEdit* historyView = nullptr;

private:
    void handleSubmitted(quint64 operationId, int commandNumber, const QByteArray& frameBytes, const QString& label,
                         bool readBack);
    void handleStatusChanged(quint64 operationId, const QString& message);
    void handleCompleted(quint64 operationId, const QString& message);
    void handleFailed(quint64 operationId, int commandNumber, const QString& message);

    bool answerStatusHeld = false;
};
