#include "dd_method_dialogs.h"

#include "buttons.h"
#include "dd_display_text.h"
#include "dd_ui_text.h"
#include "message_box.h"
#include "scoped_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Characters of the drop-down's own width: its options are cut to one line and shown in full in
// the list when it opens; the prompt, not the longest option, sets the dialog's width.
constexpr int kItemBoxCharacters = 40;

QRect availableScreen(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

// Puts the wrapping label of a dialog into a scroll area in its place in the layout: as high as
// the text up to half the screen, then the text scrolls. The dialog is at most as wide as the
// screen.
void boundLabel(QDialog* dialog, QLayout* layout, QLabel* label)
{
    const QRect screen = availableScreen(dialog->parentWidget() ? dialog->parentWidget() : dialog);
    dialog->setMaximumWidth(screen.width());
    if (!label || !layout)
        return;
    // Its height follows its width inside the scroll area; the text starts at the top.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* scroll = new QScrollArea(label->parentWidget());
    scroll->setObjectName(QStringLiteral("ddMethodTextScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    QLayoutItem* replaced = layout->replaceWidget(label, scroll, Qt::FindChildrenRecursively);
    if (!replaced) {
        delete scroll;
        return;
    }
    delete replaced;
    scroll->setWidget(label);
    label->setAutoFillBackground(false);

    // The width the label wraps at: what it asks for, within the screen.
    const int width = qBound(240, label->sizeHint().width(), qMax(240, screen.width() - 96));
    const int textHeight = label->heightForWidth(width);
    const int height = qMin(textHeight > 0 ? textHeight : label->sizeHint().height(), qMax(120, screen.height() / 2));
    scroll->setMinimumSize(width + scroll->verticalScrollBar()->sizeHint().width(), height);
    scroll->setMaximumHeight(height);
}

}  // namespace

std::optional<int> askDdMethodItem(QWidget* parent, const QString& title, const QString& prompt,
                                   const QStringList& items, int initialRow)
{
    if (items.isEmpty())
        return std::nullopt;
    QStringList shown;
    shown.reserve(items.size());
    for (const QString& item : items)
        shown.append(DdUiText::singleLineText(item));

    ScopedDialog<QInputDialog> dialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(ddShownText(prompt));
    dialog->setComboBoxItems(shown);
    dialog->setComboBoxEditable(false);
    QComboBox* box = dialog->findChild<QComboBox*>();
    if (!box)
        return std::nullopt;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kItemBoxCharacters);
    dialog->sizeHint();  // lays the dialog out, so that its label has a place in the layout
    boundLabel(dialog.get(), dialog->layout(), dialog->findChild<QLabel*>());
    // Rows are set and read by their position: two items may be shown alike once they are cut.
    box->setCurrentIndex(qBound(0, initialRow, int(shown.size()) - 1));
    if (!dialog.exec())
        return std::nullopt;
    const int row = box->currentIndex();
    if (row < 0 || row >= shown.size())
        return std::nullopt;
    return row;
}

std::optional<double> askDdMethodNumber(QWidget* parent, const QString& title, const QString& prompt, double initial,
                                        double minimum, double maximum, int decimals)
{
    ScopedDialog<QInputDialog> dialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(ddShownText(prompt));
    dialog->setInputMode(QInputDialog::DoubleInput);
    dialog->setDoubleRange(minimum, maximum);
    dialog->setDoubleDecimals(decimals);
    dialog->setDoubleValue(initial);
    dialog->setDoubleStep(1);
    dialog->sizeHint();
    boundLabel(dialog.get(), dialog->layout(), dialog->findChild<QLabel*>());
    if (!dialog.exec())
        return std::nullopt;
    return dialog->doubleValue();
}

bool askDdMethodAcknowledgement(QWidget* parent, const QString& title, const QString& text)
{
    ScopedDialog<FluentQt::MessageBox> box(title, ddShownText(text), parent);
    box->setObjectName(QStringLiteral("ddMethodAcknowledgementDialog"));
    box->setContentCopyable(true);
    box->yesButton()->setText(QStringLiteral("继续"));
    box->cancelButton()->setText(QStringLiteral("取消"));
    boundLabel(box.get(), box->viewLayout(), box->contentLabel());
    box->cancelButton()->setFocus();
    return box.exec();
}
