#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QTimer;
class QWidget;

// Answers the modal dialogs a test provokes. A page opens a dialog with exec() and the test cannot
// touch it from outside the nested event loop, so the answerer polls
// QApplication::activeModalWidget() on a short timer and runs the queued answer on the dialog it
// finds, one answer per dialog, in the order they were queued.
//
//     ModalDialogAnswerer answerer;
//     answerer.answer(ModalDialogAnswerer::clickButton(QStringLiteral("确认")));
//     page->startSomething();                 // opens the dialog, the answer clicks "确认"
//     QVERIFY(answerer.waitUntilAnswered());
//
// A dialog that shows up while no answer is queued is left alone (unless `setDefaultAnswer` is
// set), so a test that forgot to queue one fails on its own wait instead of clicking at random.
class ModalDialogAnswerer : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget* dialog)>;

    explicit ModalDialogAnswerer(QObject* parent = nullptr);
    ~ModalDialogAnswerer() override;

    // Queues one answer for the next modal dialog that appears (or is already open).
    void answer(Answer answer);
    // Runs for every dialog found while the queue is empty; an empty function clears it.
    void setDefaultAnswer(Answer answer);

    // Spins the event loop until every queued answer has run, or `timeoutMs` passes.
    bool waitUntilAnswered(int timeoutMs = 5000);

    int answeredCount() const { return int(seen.size()); }
    int pendingCount() const { return int(queue.size()); }
    // What the answered dialogs looked like when they were found, in order.
    QStringList answeredObjectNames() const;
    QStringList answeredWindowTitles() const;
    // Every visible text of each answered dialog (labels, buttons, line edits), joined by "\n".
    QStringList answeredTexts() const;

    // Ready-made answers.
    static Answer accept();                                  // QDialog::accept()
    static Answer reject();                                  // QDialog::reject(), like Esc
    static Answer clickButton(const QString& textOrObjectName);
    // Types `text` into the line edit with that object name (the first line edit when empty),
    // then clicks the button.
    static Answer typeAndClick(const QString& lineEditObjectName, const QString& text,
                               const QString& buttonTextOrObjectName);
    // Runs `inspect` on the dialog first (for checks), then `then`.
    static Answer inspectThen(std::function<void(QWidget*)> inspect, Answer then);

    // Finds a button of `dialog` by object name, text or text without the mnemonic "&".
    static QAbstractButton* findButton(QWidget* dialog, const QString& textOrObjectName);
    // Every visible text under `widget`, labels first, joined by "\n".
    static QString visibleText(QWidget* widget);

private:
    void poll();

    struct Seen
    {
        QString objectName;
        QString windowTitle;
        QString text;
    };

    QList<Answer> queue;
    Answer fallback;
    QList<Seen> seen;
    QPointer<QWidget> lastAnswered;
    QTimer* timer = nullptr;
};
