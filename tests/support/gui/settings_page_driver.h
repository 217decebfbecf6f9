#pragma once

#include <QString>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QVariant;
class QWidget;

// Finds the widgets of the instrument settings pages the way a user sees them: buttons by their
// text, editors by their placeholder or by the caption of their form row, combos by an item.
// Everything searches the whole widget tree under `root`, hidden widgets included.
namespace SettingsPageDriver {

QAbstractButton* button(QWidget* root, const QString& text);
// Clicks the button with that text; false when there is none or it is disabled.
bool click(QWidget* root, const QString& text);
QLineEdit* editWithPlaceholder(QWidget* root, const QString& placeholder);
// The line edit in the same row as the caption label with exactly that text.
QLineEdit* editInRow(QWidget* root, const QString& caption);
// The combo in the same row as the caption label with exactly that text.
QComboBox* comboInRow(QWidget* root, const QString& caption);
// The first combo that lists an item with that text.
QComboBox* comboWithItem(QWidget* root, const QString& itemText);
// Selects the item whose data equals `data`; false when no item has it.
bool selectData(QComboBox* combo, const QVariant& data);
// The first label (badges included) whose text starts with `prefix`.
QLabel* labelStartingWith(QWidget* root, const QString& prefix);

} // namespace SettingsPageDriver
