#pragma once

// A modal dialog that asks one question: made on the heap, run with exec(), read, and deleted when
// the holder goes. The page it is parented to may be deleted while the dialog's own event loop runs
// (from a timer or a signal of the session): the dialog then goes with the page, once, and the
// question counts as not answered. A dialog on the stack would be freed a second time.
//
//     ScopedDialog<QInputDialog> dialog(page);
//     dialog->setLabelText(prompt);
//     if (!dialog.exec())
//         return std::nullopt;        // cancelled, or gone with its parent
//     return dialog->doubleValue();

#include <QDialog>
#include <QPointer>

#include <optional>
#include <utility>

template <typename Dialog>
class ScopedDialog
{
public:
    template <typename... Arguments>
    explicit ScopedDialog(Arguments&&... arguments) : dialog(new Dialog(std::forward<Arguments>(arguments)...))
    {
    }
    ~ScopedDialog() { delete dialog.data(); }
    ScopedDialog(const ScopedDialog&) = delete;
    ScopedDialog& operator=(const ScopedDialog&) = delete;

    Dialog* get() const { return dialog.data(); }
    Dialog* operator->() const { return dialog.data(); }

    // Runs the dialog modally: what exec() gave, or no value when the dialog went with its parent
    // meanwhile (a QMessageBox gives the standard button that was pressed).
    std::optional<int> run()
    {
        if (!dialog)
            return std::nullopt;
        const int result = dialog->exec();
        if (!dialog)
            return std::nullopt;
        return result;
    }

    // Runs the dialog modally. True when it was accepted and is still there to be read.
    bool exec()
    {
        const std::optional<int> result = run();
        return result && *result == QDialog::Accepted;
    }

private:
    QPointer<Dialog> dialog;
};
