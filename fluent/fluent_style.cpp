/*
 * Supplies the kit's colours and font and the painting routines shared by its widgets.
 * ThemeManager provides the dark flag and the accent colour; fluentColors() builds a complete
 * palette from them, and the level and painting functions take their colours from that palette.
 * Nothing is cached between calls, so a theme change shows at the next repaint. Painting routines
 * that change more than pen and font save and restore the painter.
 */
#include "fluent_style.h"

#include "theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace FluentQt {

namespace {

// `color` laid over `base` with the given opacity, as one opaque colour.
QColor blend(const QColor& base, const QColor& color, qreal opacity)
{
    // Each channel is mixed separately: a 0 channel laid over 255 at opacity 0.12 gives 255 *
    // 0.88, about 224. Alpha is not mixed, so the result is opaque.
    return QColor::fromRgbF(base.redF() * (1 - opacity) + color.redF() * opacity,
                            base.greenF() * (1 - opacity) + color.greenF() * opacity,
                            base.blueF() * (1 - opacity) + color.blueF() * opacity);
}

// Neutral colours are constants and the accent group derives from the argument. A field added to
// FluentColors must be set here and in darkColors(); left out, it stays an invalid QColor.
FluentColors lightColors(const QColor& accent)
{
    FluentColors c;
    c.window = QColor(0xf3, 0xf3, 0xf3);
    c.card = QColor(0xff, 0xff, 0xff);
    c.cardHover = QColor(0xfb, 0xfb, 0xfb);
    c.cardPressed = QColor(0xf6, 0xf6, 0xf6);
    c.cardBorder = QColor(0xe5, 0xe5, 0xe5);
    c.divider = QColor(0xea, 0xea, 0xea);
    c.text = QColor(0x1b, 0x1b, 0x1b);
    c.secondaryText = QColor(0x5f, 0x5f, 0x5f);
    c.disabledText = QColor(0xa0, 0xa0, 0xa0);
    c.control = QColor(0xfe, 0xfe, 0xfe);
    c.controlHover = QColor(0xf9, 0xf9, 0xf9);
    c.controlPressed = QColor(0xf3, 0xf3, 0xf3);
    c.controlBorder = QColor(0xe3, 0xe3, 0xe3);
    c.controlBottomBorder = QColor(0xcc, 0xcc, 0xcc);
    // Black at a low alpha, 15/255 being about 6 percent, darkens whatever surface lies below.
    // These three must be painted over a background, not used as one.
    c.subtleHover = QColor(0, 0, 0, 15);
    c.subtlePressed = QColor(0, 0, 0, 9);
    c.subtleSelected = QColor(0, 0, 0, 12);
    c.inputUnderline = QColor(0x86, 0x86, 0x86);
    c.accent = accent;
    // Hover and press brighten the accent here: lighter(110) multiplies its HSV value by 1.1, so
    // 200 becomes 220.
    c.accentHover = accent.lighter(110);
    c.accentPressed = accent.lighter(125);
    c.onAccent = QColor(0xff, 0xff, 0xff);
    c.disabledControl = QColor(0xf5, 0xf5, 0xf5);
    c.error = QColor(0xc4, 0x2b, 0x1c);
    c.errorBackground = QColor(0xfd, 0xe7, 0xe9);
    c.success = QColor(0x0f, 0x7b, 0x0f);
    c.successBackground = QColor(0xdf, 0xf6, 0xdd);
    c.warning = QColor(0x9d, 0x5d, 0x00);
    c.warningBackground = QColor(0xff, 0xf4, 0xce);
    c.attention = accent;
    c.attentionBackground = blend(c.card, accent, 0.12);
    c.infoBackground = QColor(0xf2, 0xf2, 0xf2);
    c.neutral = QColor(0x8a, 0x8a, 0x8a);
    c.navigationBackground = QColor(0xf3, 0xf3, 0xf3);
    c.toolTip = QColor(0xf9, 0xf9, 0xf9);
    c.toolTipBorder = QColor(0xd6, 0xd6, 0xd6);
    return c;
}

FluentColors darkColors(const QColor& accent)
{
    FluentColors c;
    c.window = QColor(0x20, 0x20, 0x20);
    c.card = QColor(0x2b, 0x2b, 0x2b);
    c.cardHover = QColor(0x32, 0x32, 0x32);
    c.cardPressed = QColor(0x29, 0x29, 0x29);
    c.cardBorder = QColor(0x3a, 0x3a, 0x3a);
    c.divider = QColor(0x3d, 0x3d, 0x3d);
    c.text = QColor(0xff, 0xff, 0xff);
    c.secondaryText = QColor(0xc5, 0xc5, 0xc5);
    c.disabledText = QColor(0x78, 0x78, 0x78);
    c.control = QColor(0x2d, 0x2d, 0x2d);
    c.controlHover = QColor(0x32, 0x32, 0x32);
    c.controlPressed = QColor(0x27, 0x27, 0x27);
    c.controlBorder = QColor(0x3c, 0x3c, 0x3c);
    c.controlBottomBorder = QColor(0x45, 0x45, 0x45);
    // The dark counterpart uses translucent white, which lightens the surface below.
    c.subtleHover = QColor(255, 255, 255, 15);
    c.subtlePressed = QColor(255, 255, 255, 10);
    c.subtleSelected = QColor(255, 255, 255, 14);
    c.inputUnderline = QColor(0x9a, 0x9a, 0x9a);
    // A light accent reads better on dark surfaces.
    c.accent = accent.lightness() < 140 ? accent.lighter(150) : accent;
    // Derived from c.accent, which may already be lightened, not from the raw argument. The states
    // get darker here, opposite to the light palette: darker(110) divides the HSV value by 1.1, so
    // 220 becomes 200.
    c.accentHover = c.accent.darker(110);
    c.accentPressed = c.accent.darker(125);
    c.onAccent = QColor(0x00, 0x00, 0x00);
    c.disabledControl = QColor(0x2a, 0x2a, 0x2a);
    c.error = QColor(0xff, 0x99, 0xa4);
    c.errorBackground = QColor(0x44, 0x27, 0x26);
    c.success = QColor(0x6c, 0xcb, 0x5f);
    c.successBackground = QColor(0x39, 0x3d, 0x1b);
    c.warning = QColor(0xfc, 0xe1, 0x00);
    c.warningBackground = QColor(0x43, 0x35, 0x19);
    c.attention = c.accent;
    c.attentionBackground = blend(c.card, c.accent, 0.18);
    c.infoBackground = QColor(0x2b, 0x2b, 0x2b);
    c.neutral = QColor(0x9d, 0x9d, 0x9d);
    c.navigationBackground = QColor(0x20, 0x20, 0x20);
    c.toolTip = QColor(0x2b, 0x2b, 0x2b);
    c.toolTipBorder = QColor(0x1c, 0x1c, 0x1c);
    return c;
}

} // namespace

bool isDarkTheme()
{
    return ThemeManager::instance().isDark();
}

// Builds the whole palette on every call, so fetch it once per paint and reuse the copy.
FluentColors fluentColors()
{
    const ThemeManager& theme = ThemeManager::instance();
    return theme.isDark() ? darkColors(theme.accentColor()) : lightColors(theme.accentColor());
}

QColor levelColor(InfoLevel level)
{
    const FluentColors c = fluentColors();
    // Without a default label, a compiler can warn when InfoLevel gains a value; the return after
    // the switch covers numbers outside the enum.
    switch (level) {
    case InfoLevel::Info:
        return c.neutral;
    case InfoLevel::Success:
        return c.success;
    case InfoLevel::Attention:
        return c.attention;
    case InfoLevel::Warning:
        return c.warning;
    case InfoLevel::Error:
        return c.error;
    }
    return c.neutral;
}

// Must stay in step with levelColor(), since the two colours of a level are meant to be used
// together.
QColor levelBackground(InfoLevel level)
{
    const FluentColors c = fluentColors();
    switch (level) {
    case InfoLevel::Info:
        return c.infoBackground;
    case InfoLevel::Success:
        return c.successBackground;
    case InfoLevel::Attention:
        return c.attentionBackground;
    case InfoLevel::Warning:
        return c.warningBackground;
    case InfoLevel::Error:
        return c.errorBackground;
    }
    return c.infoBackground;
}

QFont fluentFont(int pixelSize, QFont::Weight weight)
{
    // One list shared by every font of the kit, not built again for each of thousands of widgets.
    static const QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("Microsoft YaHei UI"),
                                      QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"),
                                      QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans")};
    QFont font;
    // Qt tries the families in list order, so the order sets the preference.
    font.setFamilies(families);
    // Takes a pixel size, which must be greater than 0; unlike a point size, it does not depend on
    // the screen's DPI setting.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Later tests override earlier ones: disabled beats pressed, and pressed beats strong or hovered.
// The painter keeps the new pen and font afterwards.
void paintItemText(QPainter* painter, const QAbstractButton* item, const QRect& rect, bool strong)
{
    const FluentColors c = fluentColors();
    QColor color = strong || item->underMouse() ? c.text : c.secondaryText;
    if (item->isDown())
        color = c.secondaryText;
    if (!item->isEnabled())
        color = c.disabledText;
    painter->setPen(color);
    painter->setFont(item->font());
    // qMax keeps the elision width from going negative when the item is squeezed below its
    // padding.
    painter->drawText(rect, Qt::AlignCenter, item->fontMetrics().elidedText(item->text(), Qt::ElideRight, qMax(0, rect.width())));
}

void paintRoundedPanel(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill,
                       const QColor& border)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path. Moving the path in by half a pixel, from 0..100 to
    // 0.5..99.5, makes the stroke fill exactly the outermost pixels instead of smearing over two.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    // An invalid colour switches that part off, so a caller can draw a fill without a border or
    // the reverse.
    painter->setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    painter->setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    painter->drawRoundedRect(inner, radius, radius);
    painter->restore();
}

} // namespace FluentQt

namespace FluentQt {

// Paints the surface and border first, then the bottom line over them, so the line covers the
// lower border.
void paintInputFrame(QPainter* painter, const QRectF& rect, bool enabled, bool hovered, bool focused,
                     bool error)
{
    const FluentColors c = fluentColors();
    constexpr qreal radius = 5;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = c.card;
    // Disabled wins over everything, and focus suppresses the hover fill.
    if (!enabled)
        fill = c.disabledControl;
    else if (hovered && !focused)
        fill = c.controlHover;
    const QRectF frame = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(QPen(c.controlBorder, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(frame, radius, radius);

    // The bottom line, clipped to the rounded outline.
    QPainterPath outline;
    // Uses the full rect, not the inset frame, so the clip follows the outer edge of the border
    // and the square ends of the line don't stick out of the rounded corners.
    outline.addRoundedRect(rect, radius, radius);
    painter->setClipPath(outline);
    painter->setPen(Qt::NoPen);
    const bool thick = enabled && (focused || error);
    // Error takes precedence over focus. A disabled input then loses both and shows a plain 1 px
    // line in the border colour.
    QColor line = error ? c.error : focused ? c.accent : c.inputUnderline;
    if (!enabled)
        line = c.controlBorder;
    const qreal lineHeight = thick ? 2 : 1;
    painter->setBrush(line);
    // QRectF::bottom() is top plus height, so the line ends flush with the edge: in a rect from 0
    // to 32, a thick line covers 30 to 32.
    painter->drawRect(QRectF(rect.left(), rect.bottom() - lineHeight, rect.width(), lineHeight));
    // Also removes the clip, which would otherwise cut off what the caller paints next.
    painter->restore();
}

} // namespace FluentQt
