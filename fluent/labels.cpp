/*
 * Provides text labels that differ in font size and weight and can carry one text colour per
 * theme. The base class stores the colour pair and writes the one for the current theme into the
 * palette, again after each theme change or outside palette change. The derived classes only
 * choose a font in their constructors.
 */
#include "labels.h"

#include "fluent_style.h"
#include "theme.h"

#include <QEvent>

namespace FluentQt {

FluentLabel::FluentLabel(QWidget* parent)
    : QLabel(parent)
{
    setFont(fluentFont(14));
}

FluentLabel::FluentLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setFont(fluentFont(14));
}

// Either colour may be invalid: with only the light one set, the dark theme uses the inherited
// palette.
void FluentLabel::setTextColor(const QColor& light, const QColor& dark)
{
    const bool first = !lightColor.isValid() && !darkColor.isValid();
    lightColor = light;
    darkColor = dark;
    if (first)
        connect(&ThemeManager::instance(), &ThemeManager::themeChanged, this, [this] { applyTextColor(); });
    applyTextColor();
}

QColor FluentLabel::lightTextColor() const
{
    return lightColor;
}

QColor FluentLabel::darkTextColor() const
{
    return darkColor;
}

void FluentLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new application palette replaces the label's colour; put it back.
    if (event->type() == QEvent::PaletteChange && !applyingColor && (lightColor.isValid() || darkColor.isValid()))
        applyTextColor();
}

void FluentLabel::applyTextColor()
{
    const QColor color = isDarkTheme() ? darkColor : lightColor;
    // setPalette() sends PaletteChange before it returns; without this flag changeEvent() would
    // call back into this method.
    applyingColor = true;
    QPalette palette = this->palette();
    if (color.isValid()) {
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        setPalette(palette);
    } else {
        // An empty palette drops the roles set earlier, so the label inherits its colours again.
        setPalette(QPalette());
    }
    applyingColor = false;
}

CaptionLabel::CaptionLabel(QWidget* parent)
    : FluentLabel(parent)
{
    // Runs after the base constructor and replaces its size 14.
    setFont(fluentFont(12));
}

CaptionLabel::CaptionLabel(const QString& text, QWidget* parent)
    : FluentLabel(text, parent)
{
    setFont(fluentFont(12));
}

// Sets no font, as the base's 14 is the body size.
BodyLabel::BodyLabel(QWidget* parent)
    : FluentLabel(parent)
{
}

BodyLabel::BodyLabel(const QString& text, QWidget* parent)
    : FluentLabel(text, parent)
{
}

StrongBodyLabel::StrongBodyLabel(QWidget* parent)
    : FluentLabel(parent)
{
    setFont(fluentFont(14, QFont::DemiBold));
}

StrongBodyLabel::StrongBodyLabel(const QString& text, QWidget* parent)
    : FluentLabel(text, parent)
{
    setFont(fluentFont(14, QFont::DemiBold));
}

SubtitleLabel::SubtitleLabel(QWidget* parent)
    : FluentLabel(parent)
{
    setFont(fluentFont(20, QFont::DemiBold));
}

SubtitleLabel::SubtitleLabel(const QString& text, QWidget* parent)
    : FluentLabel(text, parent)
{
    setFont(fluentFont(20, QFont::DemiBold));
}

TitleLabel::TitleLabel(QWidget* parent)
    : FluentLabel(parent)
{
    setFont(fluentFont(28, QFont::DemiBold));
}

TitleLabel::TitleLabel(const QString& text, QWidget* parent)
    : FluentLabel(text, parent)
{
    setFont(fluentFont(28, QFont::DemiBold));
}

} // namespace FluentQt
