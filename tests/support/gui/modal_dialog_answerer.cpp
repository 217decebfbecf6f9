/*
 * Watches for modal dialogs from a 10 ms timer and hands the one it finds to a single answer, a
 * function that acts on the dialog. The static factories build such functions, answer() queues
 * them, and poll() takes the oldest, or the default when the queue is empty. Before the answer
 * runs, the dialog's names and texts are recorded for the answered...() getters. It all depends on
 * a running event loop: the nested one of exec(), or the one that waitUntilAnswered() spins.
 */
#include "modal_dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

ModalDialogAnswerer::ModalDialogAnswerer(QObject* parent)
    : QObject(parent), timer(new QTimer(this))
{
    timer->setInterval(10);
    connect(timer, &QTimer::timeout, this, &ModalDialogAnswerer::poll);
    timer->start();
}

ModalDialogAnswerer::~ModalDialogAnswerer() = default;

void ModalDialogAnswerer::answer(Answer next)
{
    queue.append(std::move(next));
}

void ModalDialogAnswerer::setDefaultAnswer(Answer answer)
{
    fallback = std::move(answer);
}

// An answer leaves the queue just before it runs, so an empty queue is the sign of success. With
// nothing queued this returns true at once, and runs of the default answer are not waited for.
bool ModalDialogAnswerer::waitUntilAnswered(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!queue.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    return queue.isEmpty();
}

QStringList ModalDialogAnswerer::answeredObjectNames() const
{
    QStringList names;
    for (const Seen& entry : seen)
        names.append(entry.objectName);
    return names;
}

QStringList ModalDialogAnswerer::answeredWindowTitles() const
{
    QStringList titles;
    for (const Seen& entry : seen)
        titles.append(entry.windowTitle);
    return titles;
}

QStringList ModalDialogAnswerer::answeredTexts() const
{
    QStringList texts;
    for (const Seen& entry : seen)
        texts.append(entry.text);
    return texts;
}

void ModalDialogAnswerer::poll()
{
    // A dialog that was answered and hidden may be shown again later (a kept dialog's second exec).
    if (lastAnswered && !lastAnswered->isVisible())
        lastAnswered = nullptr;
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible())
        return;
    // The same dialog stays the active modal widget until its exec() returns: answer it once.
    if (lastAnswered == dialog)
        return;
    Answer next;
    if (!queue.isEmpty())
        next = queue.takeFirst();
    else if (fallback)
        next = fallback;
    else
        return;
    // Both the mark and the record come before the answer, which may close the dialog or change
    // its texts. The mark is a QPointer, so it turns null when the dialog is deleted and a new
    // dialog at the same address is not mistaken for the old one.
    lastAnswered = dialog;
    seen.append({dialog->objectName(), dialog->windowTitle(), visibleText(dialog)});
    next(dialog);
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::accept()
{
    return [](QWidget* dialog) {
        if (auto* box = qobject_cast<QDialog*>(dialog))
            box->accept();
    };
}

// A modal widget that is no QDialog has no reject(), so it is closed instead.
ModalDialogAnswerer::Answer ModalDialogAnswerer::reject()
{
    return [](QWidget* dialog) {
        if (auto* box = qobject_cast<QDialog*>(dialog))
            box->reject();
        else
            dialog->close();
    };
}

// When no button matches, the dialog stays open. It still counts as answered, and poll() does not
// try it again while it remains visible.
ModalDialogAnswerer::Answer ModalDialogAnswerer::clickButton(const QString& textOrObjectName)
{
    return [textOrObjectName](QWidget* dialog) {
        if (QAbstractButton* button = findButton(dialog, textOrObjectName))
            button->click();
    };
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::typeAndClick(const QString& lineEditObjectName,
                                                              const QString& text,
                                                              const QString& buttonTextOrObjectName)
{
    // Captured by value, because the answer runs long after the caller's strings may be gone.
    return [=](QWidget* dialog) {
        QLineEdit* edit = nullptr;
        if (lineEditObjectName.isEmpty())
            edit = dialog->findChild<QLineEdit*>();
        else
            edit = dialog->findChild<QLineEdit*>(lineEditObjectName);
        if (edit) {
            edit->setFocus();
            edit->selectAll();
            edit->clear();
            // Key events rather than setText(), so validators and textEdited handlers react as
            // they do to a user.
            QTest::keyClicks(edit, text);
        }
        if (QAbstractButton* button = findButton(dialog, buttonTextOrObjectName))
            button->click();
    };
}

ModalDialogAnswerer::Answer ModalDialogAnswerer::inspectThen(std::function<void(QWidget*)> inspect,
                                                             Answer then)
{
    return [=](QWidget* dialog) {
        if (inspect)
            inspect(dialog);
        if (then)
            then(dialog);
    };
}

// An object name match anywhere in the dialog wins over a text match, hence two passes.
QAbstractButton* ModalDialogAnswerer::findButton(QWidget* dialog, const QString& textOrObjectName)
{
    if (!dialog)
        return nullptr;
    const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (button->objectName() == textOrObjectName)
            return button;
    }
    for (QAbstractButton* button : buttons) {
        QString text = button->text();
        // The full text is compared first because remove() changes the local copy: a button
        // "&Save" is found by "&Save" and by "Save".
        if (text == textOrObjectName || text.remove(QLatin1Char('&')) == textOrObjectName)
            return button;
    }
    return nullptr;
}

QString ModalDialogAnswerer::visibleText(QWidget* widget)
{
    QStringList parts;
    if (!widget)
        return QString();
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            parts.append(label->text());
    }
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty())
            parts.append(button->text());
    }
    for (QLineEdit* edit : widget->findChildren<QLineEdit*>()) {
        if (!edit->text().isEmpty())
            parts.append(edit->text());
    }
    for (QPlainTextEdit* edit : widget->findChildren<QPlainTextEdit*>()) {
        if (!edit->toPlainText().isEmpty())
            parts.append(edit->toPlainText());
    }
    return parts.join(QLatin1Char('\n'));
}
