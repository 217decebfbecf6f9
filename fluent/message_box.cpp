/*
 * Builds a modal dialog from a content area above a strip of two buttons. The base class owns the
 * frame, the buttons and the way to accept or reject; a derived class adds widgets through
 * viewLayout() and may override validate() to hold the dialog open. The message box below does the
 * former with a title and a text. The dialog paints the content background, and the strip paints
 * its own over it.
 */
#include "message_box.h"

#include "buttons.h"
#include "fluent_style.h"
#include "labels.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace FluentQt {

namespace {

// Leaves 33 for the buttons: 81 less the row's margins of 24 above and 24 below.
constexpr int buttonRowHeight = 81;

// The grey strip under a dialog's content that holds its buttons.
class ButtonStrip : public QWidget
{
public:
    explicit ButtonStrip(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const FluentColors c = fluentColors();
        QPainter painter(this);
        painter.fillRect(rect(), c.window);
        painter.fillRect(QRect(0, 0, width(), 1), c.divider);
    }
};

} // namespace

MessageBoxBase::MessageBoxBase(QWidget* parent)
    : QDialog(parent)
{
    setModal(true);
    // With a parent only the windows above the dialog are blocked; without one the whole
    // application is.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFont(fluentFont(14));

    center = new QWidget(this);
    center->setObjectName(QStringLiteral("centerWidget"));
    view = new QVBoxLayout(center);
    view->setContentsMargins(24, 24, 24, 24);
    view->setSpacing(12);

    buttons = new ButtonStrip(this);
    buttons->setObjectName(QStringLiteral("buttonGroup"));
    buttons->setFixedHeight(buttonRowHeight);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(12);
    yes = new PrimaryPushButton(QStringLiteral("确定"), buttons);
    yes->setObjectName(QStringLiteral("yesButton"));
    yes->setMinimumWidth(120);
    // Return presses the auto-default button that has the focus.
    yes->setAutoDefault(true);
    cancel = new PushButton(QStringLiteral("取消"), buttons);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMinimumWidth(120);
    cancel->setAutoDefault(true);
    // Equal stretch gives both buttons the same share; when one is hidden, the other takes over
    // its space.
    row->addWidget(yes, 1);
    row->addWidget(cancel, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(center, 1);
    outer->addWidget(buttons);
    // Stops the dialog from getting smaller than its layout needs, also after content is added
    // later.
    outer->setSizeConstraint(QLayout::SetMinimumSize);

    // validate() is virtual and looked up at the click, so an override in a derived class decides.
    connect(yes, &QAbstractButton::clicked, this, [this] {
        if (validate())
            accept();
    });
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

MessageBoxBase::~MessageBoxBase() = default;

QWidget* MessageBoxBase::contentWidget() const
{
    return center;
}

QVBoxLayout* MessageBoxBase::viewLayout() const
{
    return view;
}

PrimaryPushButton* MessageBoxBase::yesButton() const
{
    return yes;
}

PushButton* MessageBoxBase::cancelButton() const
{
    return cancel;
}

QWidget* MessageBoxBase::buttonGroup() const
{
    return buttons;
}

void MessageBoxBase::hideYesButton()
{
    yes->hide();
}

// Escape still rejects the dialog, because QDialog handles that key without the button.
void MessageBoxBase::hideCancelButton()
{
    cancel->hide();
}

bool MessageBoxBase::validate() const
{
    return true;
}

void MessageBoxBase::paintEvent(QPaintEvent* event)
{
    if (!styleSheet().isEmpty()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), fluentColors().card);
}

MessageBox::MessageBox(const QString& title, const QString& content, QWidget* parent)
    : MessageBoxBase(parent)
{
    setWindowTitle(title);
    titleText = new SubtitleLabel(title, contentWidget());
    titleText->setObjectName(QStringLiteral("titleLabel"));
    titleText->setWordWrap(true);
    contentText = new BodyLabel(content, contentWidget());
    contentText->setObjectName(QStringLiteral("contentLabel"));
    contentText->setWordWrap(true);
    // Shows markup characters as typed and keeps line feeds.
    contentText->setTextFormat(Qt::PlainText);
    contentText->setMaximumWidth(520);
    viewLayout()->addWidget(titleText);
    viewLayout()->addWidget(contentText);
    // With side margins of 24 the text gets at least 312; above that it widens up to its limit of
    // 520 before it wraps.
    contentWidget()->setMinimumWidth(360);
}

QLabel* MessageBox::titleLabel() const
{
    return titleText;
}

QLabel* MessageBox::contentLabel() const
{
    return contentText;
}

// Switches mouse selection and the matching cursor together; unsetCursor() returns to the
// inherited cursor instead of forcing an arrow.
void MessageBox::setContentCopyable(bool isCopyable)
{
    copyable = isCopyable;
    contentText->setTextInteractionFlags(copyable ? Qt::TextSelectableByMouse
                                                  : Qt::NoTextInteraction);
    if (copyable)
        contentText->setCursor(Qt::IBeamCursor);
    else
        contentText->unsetCursor();
}

bool MessageBox::isContentCopyable() const
{
    return copyable;
}

} // namespace FluentQt
