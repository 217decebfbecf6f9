/*
 * Draws rounded card surfaces and turns a left press and release on one into a clicked() signal.
 * The mouse and enter/leave handlers set the hovered and pressed flags and call update();
 * paintEvent then picks the fill from those flags and the current theme's colours.
 * SimpleCardWidget adds a vertical layout to that surface, and HeaderCardWidget fills the layout
 * during construction with a title row, a separator and a view. Its accessors hand out pointers to
 * these live children, so callers edit the card itself.
 */
#include "cards.h"

#include "fluent_style.h"
#include "labels.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace FluentQt {

namespace {

constexpr int headerHeight = 48;

// The 1 px line between a card's header and its view.
class CardSeparator : public QWidget
{
public:
    explicit CardSeparator(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour is looked up at paint time, so a repaint after a theme change is enough to
        // update the line.
        painter.fillRect(rect(), fluentColors().divider);
    }
};

} // namespace

CardWidget::CardWidget(QWidget* parent)
    : QFrame(parent)
{
    setAttribute(Qt::WA_Hover);
}

void CardWidget::setBorderRadius(int newRadius)
{
    // A negative radius becomes 0, which gives square corners.
    radius = qMax(0, newRadius);
    update();
}

int CardWidget::borderRadius() const
{
    return radius;
}

void CardWidget::setClickEnabled(bool enabled)
{
    clickEnabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool CardWidget::isClickEnabled() const
{
    return clickEnabled;
}

void CardWidget::paintEvent(QPaintEvent* event)
{
    // A style sheet set on the card itself replaces the themed panel, including its hover and
    // press fills.
    if (!styleSheet().isEmpty()) {
        QFrame::paintEvent(event);
        return;
    }
    const FluentColors c = fluentColors();
    QColor fill = c.card;
    // Pressed wins over hovered. Hover is tracked even with clicks disabled, so clickEnabled has
    // to be tested here to keep such a card at its plain fill.
    if (clickEnabled && isEnabled() && pressed)
        fill = c.cardPressed;
    else if (clickEnabled && isEnabled() && hovered)
        fill = c.cardHover;
    QPainter painter(this);
    paintRoundedPanel(&painter, rect(), radius, fill, c.cardBorder);
}

void CardWidget::mousePressEvent(QMouseEvent* event)
{
    if (clickEnabled && event->button() == Qt::LeftButton) {
        pressed = true;
        update();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void CardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Requiring pressed means a release counts only after a press this card accepted and that
    // leaveEvent has not cancelled.
    if (clickEnabled && event->button() == Qt::LeftButton && pressed) {
        pressed = false;
        update();
        event->accept();
        // A release can arrive from outside the card, because Qt keeps sending mouse events to the
        // widget that took the press.
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void CardWidget::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QFrame::enterEvent(event);
}

void CardWidget::leaveEvent(QEvent* event)
{
    hovered = false;
    pressed = false;
    update();
    QFrame::leaveEvent(event);
}

// Constructing the layout with the card as parent also installs it, so vBoxLayout() and layout()
// return the same object.
SimpleCardWidget::SimpleCardWidget(QWidget* parent)
    : CardWidget(parent)
    , box(new QVBoxLayout(this))
{
    box->setContentsMargins(0, 0, 0, 0);
}

QVBoxLayout* SimpleCardWidget::vBoxLayout() const
{
    return box;
}

HeaderCardWidget::HeaderCardWidget(QWidget* parent)
    : SimpleCardWidget(parent)
{
    setUpCard(QString());
}

HeaderCardWidget::HeaderCardWidget(const QString& title, QWidget* parent)
    : SimpleCardWidget(parent)
{
    setUpCard(title);
}

// Runs once, from either constructor. The children belong to the card through their Qt parents.
void HeaderCardWidget::setUpCard(const QString& title)
{
    header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerView"));
    header->setFixedHeight(headerHeight);
    headerBox = new QHBoxLayout(header);
    headerBox->setContentsMargins(20, 0, 16, 0);
    headerBox->setSpacing(0);
    titleText = new StrongBodyLabel(title, header);
    titleText->setObjectName(QStringLiteral("headerTitleLabel"));
    headerBox->addWidget(titleText, 0, Qt::AlignVCenter);

    line = new CardSeparator(this);
    line->setObjectName(QStringLiteral("headerSeparator"));

    body = new QWidget(this);
    body->setObjectName(QStringLiteral("view"));
    bodyBox = new QVBoxLayout(body);
    bodyBox->setContentsMargins(20, 12, 20, 16);
    bodyBox->setSpacing(8);

    QVBoxLayout* outer = vBoxLayout();
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header);
    outer->addWidget(line);
    // Stretch 1 gives spare height to the view; the header and the line have fixed heights.
    outer->addWidget(body, 1);
}

void HeaderCardWidget::setTitle(const QString& title)
{
    titleText->setText(title);
}

QString HeaderCardWidget::title() const
{
    return titleText->text();
}

QWidget* HeaderCardWidget::headerView() const
{
    return header;
}

QHBoxLayout* HeaderCardWidget::headerLayout() const
{
    return headerBox;
}

QLabel* HeaderCardWidget::titleLabel() const
{
    return titleText;
}

QWidget* HeaderCardWidget::separator() const
{
    return line;
}

QWidget* HeaderCardWidget::view() const
{
    return body;
}

QVBoxLayout* HeaderCardWidget::viewLayout() const
{
    return bodyBox;
}

} // namespace FluentQt
