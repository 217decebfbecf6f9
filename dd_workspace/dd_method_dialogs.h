#pragma once

// The dialogs a METHOD run opens on the page: a choice from a list, a number and an
// acknowledgement. Their prompts, options and messages are DD texts: each is cut like any DD text,
// the prompt wraps (also where it has no white space), a long one scrolls inside the dialog, and
// no text makes the dialog wider or taller than the screen. Each dialog lives on the heap for its
// one question (scoped_dialog.h): the page may be deleted while it is open, and the question then
// counts as cancelled.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// A QInputDialog with a drop-down of the items, not editable, `initialRow` current. The row the
// user chose, by its position (items cut to one line may look alike); no value when the dialog is
// cancelled.
std::optional<int> askDdMethodItem(QWidget* parent, const QString& title, const QString& prompt,
                                   const QStringList& items, int initialRow);

// A QInputDialog for a number (QInputDialog::getDouble with step 1). No value when cancelled.
std::optional<double> askDdMethodNumber(QWidget* parent, const QString& title, const QString& prompt, double initial,
                                        double minimum, double maximum, int decimals);

// The kit's message box "ddMethodAcknowledgementDialog" with copyable content, the buttons
// "继续" and "取消", the focus on "取消". True when the user goes on.
bool askDdMethodAcknowledgement(QWidget* parent, const QString& title, const QString& text);
