/*
 * Looks up widgets below a root by what they display and operates a few of them. The lookups
 * return the first match or null, while click() and selectData() report failure as false, so a
 * test can check the result directly. Form rows are resolved through widgetInRow(), which goes
 * from the caption label to its siblings.
 */
#include "settings_page_driver.h"

#include "widget_lookup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace SettingsPageDriver {

QAbstractButton* button(QWidget* root, const QString& text)
{
    return findChildWithText<QAbstractButton>(root, text);
}

// A disabled button is refused here because QAbstractButton::click() would silently do nothing.
bool click(QWidget* root, const QString& text)
{
    QAbstractButton* found = button(root, text);
    if (!found || !found->isEnabled())
        return false;
    found->click();
    return true;
}

QLineEdit* editWithPlaceholder(QWidget* root, const QString& placeholder)
{
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (edit->placeholderText() == placeholder)
            return edit;
    }
    return nullptr;
}

namespace {

// The first direct child of type T of the row that holds the caption label.
template <typename T>
T* widgetInRow(QWidget* root, const QString& caption)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() != caption || !label->parentWidget())
            continue;
        // Direct children only: an editor wrapped in a further container is not found. When this
        // row has no T, the search goes on with the next label of the same text, so a caption may
        // occur twice.
        const QList<T*> found = label->parentWidget()->template findChildren<T*>(QString(), Qt::FindDirectChildrenOnly);
        if (!found.isEmpty())
            return found.first();
    }
    return nullptr;
}

} // namespace

QLineEdit* editInRow(QWidget* root, const QString& caption)
{
    return widgetInRow<QLineEdit>(root, caption);
}

QComboBox* comboInRow(QWidget* root, const QString& caption)
{
    return widgetInRow<QComboBox>(root, caption);
}

QComboBox* comboWithItem(QWidget* root, const QString& itemText)
{
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (combo->findText(itemText) >= 0)
            return combo;
    }
    return nullptr;
}

bool selectData(QComboBox* combo, const QVariant& data)
{
    // A null combo ends up as index -1, so the result of a failed lookup can be passed straight
    // in.
    const int index = combo ? combo->findData(data) : -1;
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

QLabel* labelStartingWith(QWidget* root, const QString& prefix)
{
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text().startsWith(prefix))
            return label;
    }
    return nullptr;
}

} // namespace SettingsPageDriver
