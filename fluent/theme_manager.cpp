/*
 * Holds the program's theme mode and accent colour and turns them into an application-wide
 * QPalette. Both setters work in the same order: store the value, apply the palette, then emit the
 * signal, so a listener already finds the new colours in place. Creating the manager applies no
 * palette; that happens with the first setter call.
 */
#include "theme.h"

#include "fluent_style.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>

namespace FluentQt {

namespace {

// The colours passed in must be those of the current theme, because the alternate row colour is
// chosen by asking isDarkTheme() and not from c.
QPalette fluentPalette(const FluentColors& c)
{
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    palette.setColor(QPalette::Base, c.card);
    palette.setColor(QPalette::AlternateBase, isDarkTheme() ? QColor(0x32, 0x32, 0x32) : QColor(0xf7, 0xf7, 0xf7));
    palette.setColor(QPalette::Text, c.text);
    palette.setColor(QPalette::PlaceholderText, c.secondaryText);
    palette.setColor(QPalette::Button, c.control);
    palette.setColor(QPalette::ButtonText, c.text);
    palette.setColor(QPalette::BrightText, c.onAccent);
    palette.setColor(QPalette::Highlight, c.accent);
    palette.setColor(QPalette::HighlightedText, c.onAccent);
    palette.setColor(QPalette::Link, c.accent);
    palette.setColor(QPalette::LinkVisited, c.accentPressed);
    palette.setColor(QPalette::ToolTipBase, c.toolTip);
    palette.setColor(QPalette::ToolTipText, c.text);
    palette.setColor(QPalette::Light, c.card.lighter(110));
    palette.setColor(QPalette::Midlight, c.controlHover);
    palette.setColor(QPalette::Mid, c.controlBorder);
    palette.setColor(QPalette::Dark, c.controlBottomBorder);
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    // The calls above set a role for all colour groups at once, so the disabled colours have to be
    // written after them or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, c.disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, c.disabledControl);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, c.disabledText);
    return palette;
}

} // namespace

// Runs at the first instance() call. Without an application object at that moment platformDark
// stays false, and Auto then means light.
ThemeManager::ThemeManager()
    : accent(defaultAccentColor())
{
    // What the platform offers before the kit touches the palette decides the automatic theme.
    if (QGuiApplication::instance())
        platformDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

ThemeManager& ThemeManager::instance()
{
    static ThemeManager manager;
    return manager;
}

QColor ThemeManager::defaultAccentColor()
{
    return QColor(0x00, 0x78, 0xd4);
}

// The palette is applied even when the mode is unchanged; the signal compares modes, not
// brightness, so going from Auto to Dark on a dark platform still emits.
void ThemeManager::setThemeMode(Theme newMode)
{
    const bool changed = newMode != mode;
    mode = newMode;
    applyPalette();
    if (changed)
        emit themeChanged(mode);
}

Theme ThemeManager::themeMode() const
{
    return mode;
}

bool ThemeManager::isDark() const
{
    switch (mode) {
    case Theme::Light:
        return false;
    case Theme::Dark:
        return true;
    // Auto falls through to the value read at construction, so a later change of the platform's
    // scheme does not alter it.
    case Theme::Auto:
        break;
    }
    return platformDark;
}

void ThemeManager::setAccentColor(const QColor& color)
{
    if (!color.isValid())
        return;
    const bool changed = color != accent;
    accent = color;
    applyPalette();
    if (changed)
        emit accentColorChanged(accent);
}

QColor ThemeManager::accentColor() const
{
    return accent;
}

// Widget palettes need a QApplication. Without one the setters still store their values, but no
// palette is set until a setter is called again.
void ThemeManager::applyPalette()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setPalette(fluentPalette(fluentColors()));
}

} // namespace FluentQt
