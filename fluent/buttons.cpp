/*
 * Draws push buttons, icon-only tool buttons and an on/off switch by hand, while the Qt base
 * classes keep handling clicks, checked state and focus. Each push and tool button constructor
 * runs setUpButton, and each paintEvent picks its colours from fluentColors by the state of the
 * moment. PrimaryPushButton changes only the answer of isPrimary, which PushButton's painting asks
 * for. A style sheet set on a push or tool button hands its painting back to Qt; the switch has no
 * such way out.
 */
#include "buttons.h"

#include "fluent_icon.h"
#include "fluent_style.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace FluentQt {

namespace {

constexpr int buttonRadius = 5;
constexpr int buttonHeight = 32;
constexpr int buttonPadding = 16;
constexpr int iconTextGap = 8;

// A glyph in one flat colour, whatever colour its icon paints in.
QPixmap tintedPixmap(const QIcon& icon, const QSize& size, QIcon::Mode mode, const QColor& color,
                     qreal ratio)
{
    QPixmap image = icon.pixmap(size, ratio, mode);
    // A painter can't work on a null pixmap, so an icon that yields no image is handed back before
    // painting starts.
    if (image.isNull())
        return image;
    QPainter painter(&image);
    // SourceIn keeps the alpha already in the image and replaces its colour, so the fill takes the
    // shape of the glyph.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

// Qt sets this window attribute when focus moves by keyboard, so a button focused by a mouse click
// alone does not bring up the ring.
bool keyboardFocused(const QWidget* widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace

PushButton::PushButton(QWidget* parent)
    : QPushButton(parent)
{
    setUpButton();
}

PushButton::PushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setUpButton();
}

PushButton::PushButton(FluentIcon icon, const QString& text, QWidget* parent)
    : QPushButton(fluentIcon(icon), text, parent)
{
    setUpButton();
}

PushButton::PushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : QPushButton(icon, text, parent)
{
    setUpButton();
}

// WA_Hover makes Qt repaint the button when the pointer enters or leaves; paintEvent reads
// underMouse() and would otherwise show a stale hover colour.
void PushButton::setUpButton()
{
    setAttribute(Qt::WA_Hover);
    setFont(fluentFont(14));
    setIconSize(QSize(16, 16));
    setCursor(Qt::ArrowCursor);
}

void PushButton::setIcon(FluentIcon icon)
{
    QPushButton::setIcon(fluentIcon(icon));
}

bool PushButton::isPrimary() const
{
    return false;
}

// A text of 60 px with a 16 px icon gives 60 + 32 + 16 + 8 = 116. Short texts are raised to a
// width of 64, and a tall font can push the height above 32.
QSize PushButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * buttonPadding;
    if (!icon().isNull())
        width += iconSize().width() + (text().isEmpty() ? 0 : iconTextGap);
    return QSize(qMax(width, 64), qMax(buttonHeight, metrics.height() + 10));
}

// Lets a layout squeeze the button to 48 px, below its preferred width; paintEvent then elides the
// text.
QSize PushButton::minimumSizeHint() const
{
    return QSize(qMin(sizeHint().width(), 48), buttonHeight);
}

// Paints from back to front: fill, border, lower edge, focus ring, then icon and text. The test
// for a style sheet sees only one set on this very widget, so a sheet inherited from a parent or
// the application does not switch to Qt's painting.
void PushButton::paintEvent(QPaintEvent* event)
{
    // A caller's own style sheet takes over the whole look.
    if (!styleSheet().isEmpty()) {
        QPushButton::paintEvent(event);
        return;
    }
    const FluentColors c = fluentColors();
    const bool enabled = isEnabled();
    // A checked button keeps the pressed look until it is unchecked.
    const bool pressed = isDown() || (isCheckable() && isChecked());
    const bool hovered = underMouse();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QColor fill;
    QColor border;
    QColor textColor;
    if (isPrimary()) {
        // The order of the tests sets the priority: disabled beats pressed, and pressed beats
        // hovered.
        fill = !enabled ? c.disabledText : pressed ? c.accentPressed : hovered ? c.accentHover : c.accent;
        border = fill;
        textColor = enabled ? c.onAccent : (isDarkTheme() ? QColor(0xa0, 0xa0, 0xa0) : QColor(0xff, 0xff, 0xff));
    } else {
        fill = !enabled ? c.disabledControl : pressed ? c.controlPressed : hovered ? c.controlHover : c.control;
        border = c.controlBorder;
        // The Active group is named so that the text keeps its colour when the window loses
        // activation.
        textColor = !enabled ? c.disabledText
                             : pressed ? c.secondaryText : palette().color(QPalette::Active, QPalette::ButtonText);
    }
    // The half pixel inset puts the middle of a 1 px pen on pixel centres, so the straight edges
    // stay sharp under antialiasing.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, buttonRadius, buttonRadius);
    // An enabled primary button is left as a plain fill, with neither outline nor darker lower
    // edge.
    if (!isPrimary() || !enabled) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(frame, buttonRadius, buttonRadius);
        if (enabled && !pressed) {
            // The slightly darker lower edge of a raised control.
            painter.save();
            // The whole frame is drawn again, but the clip lets only its lowest 3 px through. The
            // restore afterwards matters, as the clip would also cut off the focus ring, icon and
            // text.
            painter.setClipRect(QRectF(0, height() - 3, width(), 3));
            painter.setPen(QPen(c.controlBottomBorder, 1));
            painter.drawRoundedRect(frame, buttonRadius, buttonRadius);
            painter.restore();
        }
    }
    if (keyboardFocused(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.text, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), buttonRadius, buttonRadius);
    }

    // Glyph and text, centred together.
    const QFontMetrics metrics(font());
    const bool hasIcon = !icon().isNull();
    const QSize glyph = hasIcon ? iconSize() : QSize();
    const int gap = hasIcon && !text().isEmpty() ? iconTextGap : 0;
    // Elision reckons with 10 px at each side, less than the 16 in sizeHint, so a slightly
    // squeezed button keeps its full text. At width 116 with a 16 px icon, 116 - 20 - 16 - 8 = 72
    // px are open to the text.
    const int available = qMax(0, width() - 2 * 10 - glyph.width() - gap);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    const int contentWidth = glyph.width() + gap + metrics.horizontalAdvance(shown);
    // For a 60 px text in that button the content is 84 wide and starts at 16, which is just the
    // padding.
    int x = (width() - contentWidth) / 2;
    if (hasIcon) {
        const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        const QRect iconRect(x, (height() - glyph.height()) / 2, glyph.width(), glyph.height());
        // On the accent fill the glyph takes the text colour; on other buttons the icon paints
        // itself. The device pixel ratio keeps the tinted image sharp on scaled screens.
        if (isPrimary())
            painter.drawPixmap(iconRect, tintedPixmap(icon(), glyph, mode, textColor, devicePixelRatioF()));
        else
            icon().paint(&painter, iconRect, Qt::AlignCenter, mode);
        x += glyph.width() + gap;
    }
    painter.setFont(font());
    painter.setPen(textColor);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

PrimaryPushButton::PrimaryPushButton(QWidget* parent)
    : PushButton(parent)
{
}

PrimaryPushButton::PrimaryPushButton(const QString& text, QWidget* parent)
    : PushButton(text, parent)
{
}

PrimaryPushButton::PrimaryPushButton(FluentIcon icon, const QString& text, QWidget* parent)
    : PushButton(icon, text, parent)
{
}

PrimaryPushButton::PrimaryPushButton(const QIcon& icon, const QString& text, QWidget* parent)
    : PushButton(icon, text, parent)
{
}

bool PrimaryPushButton::isPrimary() const
{
    return true;
}

TransparentToolButton::TransparentToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setUpButton();
}

TransparentToolButton::TransparentToolButton(FluentIcon icon, QWidget* parent)
    : QToolButton(parent)
{
    setUpButton();
    setIcon(icon);
}

TransparentToolButton::TransparentToolButton(const QIcon& icon, QWidget* parent)
    : QToolButton(parent)
{
    setUpButton();
    QToolButton::setIcon(icon);
}

void TransparentToolButton::setUpButton()
{
    setAttribute(Qt::WA_Hover);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(16, 16));
    setFont(fluentFont(14));
}

void TransparentToolButton::setIcon(FluentIcon icon)
{
    QToolButton::setIcon(fluentIcon(icon));
}

// Fixed, whatever the icon size; paintEvent shrinks an icon that is larger than the button.
QSize TransparentToolButton::sizeHint() const
{
    return QSize(32, 32);
}

void TransparentToolButton::paintEvent(QPaintEvent* event)
{
    if (!styleSheet().isEmpty()) {
        QToolButton::paintEvent(event);
        return;
    }
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QColor fill;
    // When disabled, or neither pressed, checked nor hovered, fill stays an invalid colour and no
    // background is painted, so what lies behind the button shows through.
    if (enabled && (isDown() || (isCheckable() && isChecked())))
        fill = c.subtlePressed;
    else if (enabled && underMouse())
        fill = c.subtleHover;
    if (fill.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), buttonRadius, buttonRadius);
    }
    if (keyboardFocused(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(c.text, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), buttonRadius, buttonRadius);
    }
    const QSize glyph = iconSize().boundedTo(size());
    const QRect iconRect((width() - glyph.width()) / 2, (height() - glyph.height()) / 2, glyph.width(),
                         glyph.height());
    icon().paint(&painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
}

// The on/off state is the checked state of QAbstractButton, so clicks toggle it only because the
// button is made checkable here.
SwitchButton::SwitchButton(QWidget* parent)
    : QAbstractButton(parent)
    , textOn(QStringLiteral("开"))
    , textOff(QStringLiteral("关"))
{
    setCheckable(true);
    setFont(fluentFont(14));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

// The text counts in sizeHint even while the switch is off, so the layout is told as well as the
// painting.
void SwitchButton::setOnText(const QString& text)
{
    textOn = text;
    updateGeometry();
    update();
}

QString SwitchButton::onText() const
{
    return textOn;
}

void SwitchButton::setOffText(const QString& text)
{
    textOff = text;
    updateGeometry();
    update();
}

QString SwitchButton::offText() const
{
    return textOff;
}

// Uses the wider of the two texts, so toggling never changes the size: texts of 14 and 20 px give
// 40 + 10 + 20 = 70. With both empty only the 40 px of the track remain.
QSize SwitchButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = qMax(metrics.horizontalAdvance(textOn), metrics.horizontalAdvance(textOff));
    return QSize(40 + (textWidth > 0 ? 10 + textWidth : 0), 32);
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    // With its 1 px outline the track covers 40 by 20 px, centred in height; the corner radius of
    // 9.5 is half its height and makes the ends round.
    const QRectF track(0.5, (height() - 20) / 2.0 + 0.5, 39, 19);
    if (on) {
        const QColor fill = !enabled ? c.disabledText : isDown() ? c.accentPressed : hovered ? c.accentHover : c.accent;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
    } else {
        painter.setPen(QPen(enabled ? c.secondaryText : c.disabledText, 1));
        painter.setBrush(hovered && enabled ? c.subtleHover : QColor(Qt::transparent));
    }
    painter.drawRoundedRect(track, 9.5, 9.5);
    const qreal knob = hovered && enabled ? 14 : 12;
    // The knob keeps 4 px from its end of the track and grows inwards on hover. Its left edge is
    // at 4.5 when off; when on, it is at 39.5 - 4 - 12 = 23.5, or 21.5 with the hovered size of
    // 14.
    const qreal knobX = on ? track.right() - 4 - knob : track.left() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? c.onAccent : (enabled ? c.secondaryText : c.disabledText));
    painter.drawEllipse(QRectF(knobX, track.center().y() - knob / 2, knob, knob));

    const QString shown = on ? textOn : textOff;
    if (!shown.isEmpty()) {
        painter.setPen(enabled ? palette().color(QPalette::Active, QPalette::WindowText) : c.disabledText);
        painter.setFont(font());
        // The 50 is the track's 40 plus the gap of 10 in sizeHint; change them together or the
        // text gets cut.
        painter.drawText(QRectF(50, 0, width() - 50, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

// The switch keeps its own hover flag for paintEvent, so entering and leaving must each ask for a
// repaint.
void SwitchButton::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SwitchButton::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace FluentQt
