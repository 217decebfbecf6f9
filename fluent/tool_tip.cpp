/*
 * Replaces Qt's tool tip for one widget with a window painted in the kit's style. Events of the
 * watched widget drive it: entering starts a single-shot timer, its timeout reads the text, sizes
 * and places the window and shows it, and leaving, pressing or hiding stops the timer and hides
 * the window. The timer and the window are both created on first need and then reused, so either
 * may still be null when an event arrives.
 */
#include "tool_tip.h"

#include "fluent_style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace FluentQt {

// The frameless window that carries the text.
class ToolTipWidget : public QWidget
{
public:
    // The window has no parent, so its creator must delete it. The translucent background keeps
    // the corners outside the rounded panel clear, and showing without activating leaves the focus
    // where it is.
    ToolTipWidget()
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("fluentToolTip"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(10, 6, 10, 7);
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("fluentToolTipText"));
        text->setFont(fluentFont(12));
        text->setWordWrap(false);
        box->addWidget(text);
    }

    void setText(const QString& value)
    {
        // Long tips wrap at a readable width.
        text->setWordWrap(false);
        // The width is measured with wrapping off, so it is that of the unwrapped text: 600 px is
        // wrapped at 420, 200 px stays on its own width.
        text->setText(value);
        if (text->sizeHint().width() > 420) {
            text->setWordWrap(true);
            text->setFixedWidth(420);
        } else {
            // The label is reused, so the fixed width a long tip left behind has to be lifted, or
            // a short text after it would stay 420 px wide.
            text->setMinimumWidth(0);
            text->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        // Set again for each text, so a window made under another theme gets the current text
        // colour.
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, fluentColors().text);
        text->setPalette(palette);
        adjustSize();
    }

    QString currentText() const
    {
        return text->text();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const FluentColors c = fluentColors();
        QPainter painter(this);
        paintRoundedPanel(&painter, rect(), 5, c.toolTip, c.toolTipBorder);
    }

private:
    QLabel* text = nullptr;
};

ToolTipFilter::ToolTipFilter(QWidget* parent, int showDelay, ToolTipPosition position)
    : QObject(parent)
    , target(parent)
    , delay(qMax(0, showDelay))
    , where(position)
{
    // Installing it again (as callers do) only moves it to the front of the widget's filters.
    if (parent)
        parent->installEventFilter(this);
}

ToolTipFilter::~ToolTipFilter()
{
    // The tip is a top-level window without a parent, so nothing else deletes it along with the
    // filter.
    delete tip;
}

int ToolTipFilter::showDelay() const
{
    return delay;
}

void ToolTipFilter::setShowDelay(int ms)
{
    // Read when the pointer next enters; a countdown already running keeps its old delay.
    delay = qMax(0, ms);
}

ToolTipPosition ToolTipFilter::position() const
{
    return where;
}

void ToolTipFilter::setPosition(ToolTipPosition position)
{
    where = position;
}

QWidget* ToolTipFilter::toolTipWidget() const
{
    return tip;
}

bool ToolTipFilter::isToolTipVisible() const
{
    return tip && tip->isVisible();
}

bool ToolTipFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target) {
        switch (event->type()) {
        case QEvent::ToolTip:
            // Consuming the event keeps Qt from showing its own tip. The other events handled here
            // are passed on, so a press still reaches the widget.
            return true;
        case QEvent::Enter:
            // The delay's timer comes with the first visit: most widgets that carry a tip never
            // see the mouse.
            if (!timer) {
                timer = new QTimer(this);
                timer->setSingleShot(true);
                connect(timer, &QTimer::timeout, this, &ToolTipFilter::showTip);
            }
            timer->start(delay);
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide:
        case QEvent::Destroy:
        case QEvent::EnabledChange:
            if (timer)
                timer->stop();
            hideTip();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ToolTipFilter::showTip()
{
    if (!target || !target->isVisible())
        return;
    // Read now and not on entering, so a text changed during the delay is the one shown.
    const QString text = target->toolTip();
    if (text.isEmpty()) {
        hideTip();
        return;
    }
    if (!tip)
        tip = new ToolTipWidget;
    // The text has to be set before the size is asked for, as the placement below depends on it.
    tip->setText(text);
    const QSize size = tip->sizeHint();
    const QPoint topLeft = target->mapToGlobal(QPoint(0, 0));
    const QSize own = target->size();
    constexpr int gap = 4;
    QPoint pos;
    switch (where) {
    case ToolTipPosition::Top:
        // Centred over the widget: for one 100 px wide at (200, 300) and a tip of 160 by 28, x is
        // 200 + (100 - 160) / 2 = 170 and y is 300 - 28 - 4 = 268.
        pos = QPoint(topLeft.x() + (own.width() - size.width()) / 2, topLeft.y() - size.height() - gap);
        break;
    case ToolTipPosition::Bottom:
        pos = QPoint(topLeft.x() + (own.width() - size.width()) / 2, topLeft.y() + own.height() + gap);
        break;
    case ToolTipPosition::Left:
        pos = QPoint(topLeft.x() - size.width() - gap, topLeft.y() + (own.height() - size.height()) / 2);
        break;
    case ToolTipPosition::Right:
        pos = QPoint(topLeft.x() + own.width() + gap, topLeft.y() + (own.height() - size.height()) / 2);
        break;
    }
    // Keep the tip on the screen the widget is on.
    if (const QScreen* screen = target->screen()) {
        const QRect area = screen->availableGeometry();
        // The tip is shifted, not flipped to the other side. With an area from 0 to 1919 and a 160
        // px tip, x = 1800 becomes 1759. The inner qMax keeps the upper bound from falling below
        // the lower one when the tip is larger than the screen.
        pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - size.width())));
        pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - size.height())));
    }
    tip->resize(size);
    tip->move(pos);
    tip->show();
}

void ToolTipFilter::hideTip()
{
    if (tip)
        tip->hide();
}

} // namespace FluentQt
