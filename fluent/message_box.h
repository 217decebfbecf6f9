#pragma once

#include "fluent_global.h"

#include <QDialog>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace FluentQt {

class PrimaryPushButton;
class PushButton;

// A modal dialog over its parent window: a central widget with a view layout for the caller's
// content, and below it a button row with a yes and a cancel button. Yes calls validate() and
// accepts only when it returns true; cancel rejects.
class MessageBoxBase : public QDialog
{
    Q_OBJECT

public:
    explicit MessageBoxBase(QWidget* parent = nullptr);
    ~MessageBoxBase() override;

    QWidget* contentWidget() const;        // the central widget, object name "centerWidget"
    QVBoxLayout* viewLayout() const;       // inside contentWidget()
    PrimaryPushButton* yesButton() const;  // object name "yesButton", text "确定"
    PushButton* cancelButton() const;      // object name "cancelButton", text "取消"
    QWidget* buttonGroup() const;          // the row under the content

    void hideYesButton();
    void hideCancelButton();

    // Checked when yes is clicked; the dialog stays open while it returns false.
    virtual bool validate() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* center = nullptr;
    QVBoxLayout* view = nullptr;
    QWidget* buttons = nullptr;
    PrimaryPushButton* yes = nullptr;
    PushButton* cancel = nullptr;
};

// A MessageBoxBase with a title and a (word-wrapped, line-feed keeping) content text.
class MessageBox : public MessageBoxBase
{
    Q_OBJECT

public:
    MessageBox(const QString& title, const QString& content, QWidget* parent = nullptr);

    QLabel* titleLabel() const;            // object name "titleLabel"
    QLabel* contentLabel() const;          // object name "contentLabel"

    // Lets the user select and copy the content text.
    void setContentCopyable(bool copyable);
    bool isContentCopyable() const;

private:
    QLabel* titleText = nullptr;
    QLabel* contentText = nullptr;
    bool copyable = false;
};

} // namespace FluentQt
