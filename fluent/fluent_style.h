#pragma once

#include "fluent_global.h"

#include <QColor>
#include <QFont>

class QAbstractButton;
class QPainter;
class QRect;
class QRectF;

namespace FluentQt {

// The colours the kit paints with, for the current theme (ThemeManager decides light or dark).
struct FluentColors
{
    QColor window;              // page background
    QColor card;                // card and input surface
    QColor cardHover;
    QColor cardPressed;
    QColor cardBorder;
    QColor divider;
    QColor text;
    QColor secondaryText;
    QColor disabledText;
    QColor control;             // standard button surface
    QColor controlHover;
    QColor controlPressed;
    QColor controlBorder;
    QColor controlBottomBorder; // the slightly darker lower edge of a button or input
    QColor subtleHover;         // transparent buttons, navigation entries
    QColor subtlePressed;
    QColor subtleSelected;
    QColor inputUnderline;
    QColor accent;
    QColor accentHover;
    QColor accentPressed;
    QColor onAccent;            // text and glyphs on the accent colour
    QColor disabledControl;
    QColor error;
    QColor errorBackground;
    QColor success;
    QColor successBackground;
    QColor warning;
    QColor warningBackground;
    QColor attention;
    QColor attentionBackground;
    QColor infoBackground;
    QColor neutral;             // info badge
    QColor navigationBackground;
    QColor toolTip;
    QColor toolTipBorder;
};

FluentColors fluentColors();
bool isDarkTheme();

// Foreground (the solid badge colour) and the soft background of a level.
QColor levelColor(InfoLevel level);
QColor levelBackground(InfoLevel level);

// The kit's font: the Fluent UI families first, Noto Sans CJK where those are missing.
QFont fluentFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// The text of a text-only item (a pivot segment, a breadcrumb name), centred and elided in `rect`:
// strong when `strong` or under the pointer, secondary otherwise, muted while pressed or disabled.
void paintItemText(QPainter* painter, const QAbstractButton* item, const QRect& rect, bool strong);

// A rounded rectangle with a 1 px border drawn on the pixel grid.
void paintRoundedPanel(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill,
                       const QColor& border);

} // namespace FluentQt

namespace FluentQt {

// The surface of an input (line edit, text edit): rounded, 1 px border, a bottom line that is
// accent and 2 px thick while focused and red in the error state.
void paintInputFrame(QPainter* painter, const QRectF& rect, bool enabled, bool hovered, bool focused,
                     bool error);

} // namespace FluentQt
