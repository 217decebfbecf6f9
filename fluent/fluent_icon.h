#pragma once

#include "fluent_global.h"

#include <QColor>
#include <QIcon>
#include <QString>

namespace FluentQt {

// One of the kit's glyphs as an icon. Auto paints it dark on light surfaces and light on dark ones,
// following the current theme at paint time; Light and Dark fix the surface it is meant for.
// QIcon::name() of the result equals iconName(icon).
QIcon fluentIcon(FluentIcon icon, Theme theme = Theme::Auto);
// The same glyph painted in one fixed colour (for example white on the accent colour).
QIcon fluentIcon(FluentIcon icon, const QColor& color);

// "home", "folder_add", "search_mirror", "save_as", ...
QString iconName(FluentIcon icon);
// The glyph's resource path, ":/fluent/icons/<name>.svg".
QString iconPath(FluentIcon icon);

} // namespace FluentQt
