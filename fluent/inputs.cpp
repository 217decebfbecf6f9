/*
 * Gives Qt's line edit, combo box and plain text edit the kit's look while Qt keeps doing the
 * editing, pop-up and signal work. The two text edits paint a kit frame first and let Qt draw the
 * text over it, so their own backgrounds must stay transparent. The combo box draws its whole
 * closed state itself. In all three, a style sheet set on the widget itself turns the kit's
 * painting off and hands drawing back to Qt.
 */
#include "inputs.h"

#include "fluent_icon.h"
#include "fluent_style.h"
#include "scroll_bar_style.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace FluentQt {

namespace {

constexpr int inputHeight = 33;

// Lets the kit's own surface show through the widget's base colour.
void makeBaseTransparent(QWidget* widget)
{
    QPalette palette = widget->palette();
    // QLineEdit fills its panel with the Base colour after the frame has been painted; an opaque
    // colour would cover that frame.
    palette.setColor(QPalette::Base, Qt::transparent);
    widget->setPalette(palette);
}

} // namespace

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Makes Qt repaint on mouse enter and leave, which the underMouse() test in paintEvent()
    // relies on.
    setAttribute(Qt::WA_Hover);
    setFrame(false);
    setFont(fluentFont(14));
    setTextMargins(8, 0, 8, 0);
    makeBaseTransparent(this);
}

void LineEdit::setError(bool error)
{
    if (errorState == error)
        return;
    errorState = error;
    update();
}

bool LineEdit::isError() const
{
    return errorState;
}

QSize LineEdit::sizeHint() const
{
    return QSize(QLineEdit::sizeHint().width() + 16, inputHeight);
}

void LineEdit::paintEvent(QPaintEvent* event)
{
    if (styleSheet().isEmpty()) {
        // The painter lives only in this block: it must end before QLineEdit opens its own painter
        // on the same widget.
        QPainter painter(this);
        // A read-only edit can hold the focus but is drawn as unfocused.
        paintInputFrame(&painter, rect(), isEnabled(), underMouse(), hasFocus() && !isReadOnly(), errorState);
    }
    QLineEdit::paintEvent(event);
}

SearchLineEdit::SearchLineEdit(QWidget* parent)
    : LineEdit(parent)
{
    setClearButtonEnabled(true);
    search = addAction(fluentIcon(FluentIcon::Search), QLineEdit::TrailingPosition);
    search->setObjectName(QStringLiteral("searchAction"));
    // The glyph and Return both send the text as it is at that moment, empty text included.
    connect(search, &QAction::triggered, this, [this] { emit searchRequested(text()); });
    connect(this, &QLineEdit::returnPressed, this, [this] { emit searchRequested(text()); });
}

QAction* SearchLineEdit::searchAction() const
{
    return search;
}

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setAttribute(Qt::WA_Hover);
    // QComboBox builds its whole pop-up list the moment its font changes; the kit's font given
    // here leaves that to the first time the list is needed (it takes the box's font then).
    takingKitFont = true;
    setFont(fluentFont(14));
    takingKitFont = false;
    // QComboBox leaves nothing current when a placeholder is set; the kit always makes the first
    // item of an empty box current (callers select nothing afterwards with setCurrentIndex(-1)).
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        // True only when the inserted rows are the box's whole content: three items added to an
        // empty box give first 0, last 2 and count 3. One item put before three others gives last
        // + 1 = 1 against a count of 4, and the selection stays.
        if (!parent.isValid() && first == 0 && last + 1 == count() && currentIndex() < 0)
            setCurrentIndex(0);
    });
}

void ComboBox::changeEvent(QEvent* event)
{
    // setFont() delivers FontChange before it returns, so the flag covers just the constructor's
    // call. Later font changes reach QComboBox as usual.
    if (takingKitFont && event->type() == QEvent::FontChange) {
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
}

// Takes the text before the icon, the reverse of Qt's own overload.
void ComboBox::addItem(const QString& text, const QIcon& icon, const QVariant& userData)
{
    QComboBox::addItem(icon, text, userData);
}

QSize ComboBox::sizeHint() const
{
    return QSize(QComboBox::sizeHint().width() + 12, inputHeight);
}

QSize ComboBox::minimumSizeHint() const
{
    // Lets a layout shrink the box to 64 or less however long its items are; paintEvent() elides
    // the text to fit.
    return QSize(qMin(QComboBox::minimumSizeHint().width(), 64), inputHeight);
}

void ComboBox::paintEvent(QPaintEvent* event)
{
    if (!styleSheet().isEmpty()) {
        QComboBox::paintEvent(event);
        return;
    }
    const FluentColors c = fluentColors();
    const bool enabled = isEnabled();
    const bool hovered = underMouse();
    const bool popupOpen = view() && view()->isVisible();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel pen inside the widget: at width 100 the side lines
    // cover 0 to 1 and 99 to 100.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The first match wins: disabled, then open pop-up, then hover.
    const QColor fill = !enabled ? c.disabledControl : popupOpen ? c.controlPressed : hovered ? c.controlHover : c.control;
    painter.setPen(QPen(c.controlBorder, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 5, 5);
    if (enabled) {
        painter.save();
        // Draws the same outline again, clipped to the lowest 3 pixels, so the bottom line follows
        // the rounded corners.
        painter.setClipRect(QRectF(0, height() - 3, width(), 3));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(hasFocus() ? c.accent : c.controlBottomBorder, 1));
        painter.drawRoundedRect(frame, 5, 5);
        painter.restore();
    }

    // The chevron at the right end.
    const qreal cx = width() - 16.0;
    const qreal cy = height() / 2.0;
    painter.setPen(QPen(enabled ? c.secondaryText : c.disabledText, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF chevron[] = {QPointF(cx - 4, cy - 2), QPointF(cx, cy + 2), QPointF(cx + 4, cy - 2)};
    painter.drawPolyline(chevron, 3);

    int x = 11;
    // Keeps the text clear of the chevron: at width 200 the text ends at 170 and the chevron spans
    // 180 to 188.
    const int textRight = width() - 30;
    const bool placeholder = currentIndex() < 0;
    if (!placeholder && !itemIcon(currentIndex()).isNull()) {
        const QRect iconRect(x, (height() - 16) / 2, 16, 16);
        itemIcon(currentIndex()).paint(&painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        x += 24;
    }
    const QString text = placeholder ? placeholderText() : currentText();
    const QColor textColor = !enabled ? c.disabledText
                                      : placeholder ? palette().color(QPalette::PlaceholderText)
                                                    : palette().color(QPalette::Active, QPalette::ButtonText);
    painter.setPen(textColor);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, textRight - x));
    painter.drawText(QRect(x, 0, qMax(0, textRight - x), height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

PlainTextEdit::PlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);
    setFont(fluentFont(14));
    // Keeps the viewport off the outline, which is painted on the edit itself.
    setViewportMargins(1, 1, 1, 2);
    document()->setDocumentMargin(6);
    viewport()->setAutoFillBackground(false);
    applyFluentScrollBars(this);
}

// Paint events for the edit itself arrive here, while paintEvent() of a scroll area serves its
// viewport. The frame is therefore drawn here and the text separately by Qt.
bool PlainTextEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (styleSheet().isEmpty()) {
            QPainter painter(this);
            paintInputFrame(&painter, rect(), isEnabled(), underMouse(), hasFocus() && !isReadOnly(), false);
            return true;
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        // The frame lies outside the viewport's painting, so the edit itself has to be marked for
        // repaint.
        update();
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

} // namespace FluentQt
