#pragma once

#include "fluent_global.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace FluentQt {

// The one theme of the program: light, dark or automatic, and the accent colour. Setting either
// applies a matching palette to the application; kit widgets paint from it and repaint on change.
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    static ThemeManager& instance();

    void setThemeMode(Theme mode);
    Theme themeMode() const;
    // Light or Dark as set; for Auto, whether the platform palette is dark.
    bool isDark() const;

    void setAccentColor(const QColor& color);   // invalid colours are ignored
    QColor accentColor() const;

    static QColor defaultAccentColor();         // #0078d4

signals:
    void themeChanged(FluentQt::Theme mode);
    void accentColorChanged(const QColor& color);

private:
    ThemeManager();
    void applyPalette();

    Theme mode = Theme::Auto;
    QColor accent;
    bool platformDark = false;
};

// The kit's configuration file: a JSON object with "ThemeMode" ("Light", "Dark", "Auto") and
// "ThemeColor" (any colour QColor reads). The two keys are also found one level down inside a
// nested object. The kit only reads the file; a missing or broken file leaves the defaults.
class FluentConfig : public QObject
{
    Q_OBJECT

public:
    static FluentConfig& instance();

    void setFileName(const QString& path);
    QString fileName() const;

    // Reads the file. False when it is missing or unreadable, or holds no usable value; every
    // value the file does not give well is reset to its default.
    bool load();

    Theme themeMode() const;
    QColor themeColor() const;

    static Theme defaultThemeMode();            // Auto
    static QColor defaultThemeColor();          // #0078d4
    // The configuration file the kit ships (in its resource bundle), with the defaults above.
    static QString bundledDefaultFile();

private:
    FluentConfig();

    QString path;
    Theme mode;
    QColor color;
};

} // namespace FluentQt
