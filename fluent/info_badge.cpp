/*
 * Paints a label as a rounded pill whose colour comes from its level, while QLabel keeps the text
 * and font. The size hints and the painting share one height and padding, so they must change
 * together.
 */
#include "info_badge.h"

#include "fluent_style.h"

#include <QPainter>

namespace FluentQt {

namespace {

constexpr int badgeHeight = 20;
constexpr int badgePadding = 8;

} // namespace

InfoBadge::InfoBadge(QWidget* parent)
    : QLabel(parent)
{
    setUpBadge();
}

InfoBadge::InfoBadge(const QString& text, QWidget* parent, InfoLevel level)
    : QLabel(text, parent)
    , badgeLevel(level)
{
    setUpBadge();
}

void InfoBadge::setUpBadge()
{
    setFont(fluentFont(12, QFont::DemiBold));
    setAlignment(Qt::AlignCenter);
    // Maximum lets a layout shrink the badge but not stretch it past its hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void InfoBadge::setLevel(InfoLevel level)
{
    if (badgeLevel == level)
        return;
    badgeLevel = level;
    // The level affects colour alone, so a repaint is enough.
    update();
}

InfoLevel InfoBadge::level() const
{
    return badgeLevel;
}

QSize InfoBadge::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Text 30 px wide gives 46; a 3 px one gives 19, raised to 20, which makes a circle.
    return QSize(qMax(badgeHeight, textWidth + 2 * badgePadding), badgeHeight);
}

QSize InfoBadge::minimumSizeHint() const
{
    return QSize(badgeHeight, badgeHeight);
}

void InfoBadge::paintEvent(QPaintEvent* event)
{
    // A style sheet set on the badge itself takes over the look.
    if (!styleSheet().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = qMin(height(), badgeHeight);
    const QRectF pill(0, (height() - h) / 2.0, width(), h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? levelColor(badgeLevel) : fluentColors().disabledText);
    painter.drawRoundedRect(pill, h / 2, h / 2);
    painter.setPen(isDarkTheme() ? QColor(0, 0, 0) : QColor(0xff, 0xff, 0xff));
    painter.setFont(font());
    // The extra 4 px gives slack against needless eliding: width 46 allows 34 for a 30 px text.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, width() - 2 * badgePadding + 4));
    painter.drawText(pill, Qt::AlignCenter, shown);
}

} // namespace FluentQt
