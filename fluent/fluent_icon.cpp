/*
 * Turns the kit's SVG glyphs into QIcons that are coloured when they are drawn. fluentIcon() wraps
 * a glyph, a theme and an optional colour in an icon engine; each request for pixels goes to
 * render(), which picks the colour, checks QPixmapCache and otherwise recolours the SVG text and
 * rasterises it. Two caches work together: the SVG text is kept per glyph, the finished pixmap per
 * glyph, colour and pixel size.
 */
#include "fluent_icon.h"

#include "fluent_style.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace FluentQt {

namespace {

// The colour text that render() replaces throughout a glyph's SVG; a shape written in another
// colour would keep it.
const char* const placeholderColor = "#000000";

struct IconNameEntry
{
    FluentIcon icon;
    const char* name;
};

// A new FluentIcon value needs a row here. Without one, iconName() returns an empty string and
// iconPath() names no glyph.
constexpr IconNameEntry iconNames[] = {
    {FluentIcon::Home, "home"},
    {FluentIcon::Setting, "setting"},
    {FluentIcon::Folder, "folder"},
    {FluentIcon::FolderAdd, "folder_add"},
    {FluentIcon::Update, "update"},
    {FluentIcon::Robot, "robot"},
    {FluentIcon::Edit, "edit"},
    {FluentIcon::Delete, "delete"},
    {FluentIcon::View, "view"},
    {FluentIcon::Sync, "sync"},
    {FluentIcon::Return, "return"},
    {FluentIcon::Info, "info"},
    {FluentIcon::Send, "send"},
    {FluentIcon::Play, "play"},
    {FluentIcon::Pause, "pause"},
    {FluentIcon::Connect, "connect"},
    {FluentIcon::Close, "close"},
    {FluentIcon::Search, "search"},
    {FluentIcon::SearchMirror, "search_mirror"},
    {FluentIcon::Market, "market"},
    {FluentIcon::SaveAs, "save_as"},
    {FluentIcon::Download, "download"},
};

// The glyph's SVG text with its colour as a placeholder, read once per glyph.
QByteArray glyphSource(FluentIcon icon)
{
    static QHash<int, QByteArray> cache;
    const auto found = cache.constFind(int(icon));
    if (found != cache.constEnd())
        return *found;
    initResources();
    QFile file(iconPath(icon));
    QByteArray source;
    if (file.open(QIODevice::ReadOnly))
        source = file.readAll();
    // A failed read is stored as empty text too, so that glyph is not tried again and renders as a
    // transparent pixmap.
    cache.insert(int(icon), source);
    return source;
}

// Paints the glyph in the colour fixed at creation, or in the theme's text colour at paint time.
class FluentIconEngine : public QIconEngine
{
public:
    FluentIconEngine(FluentIcon icon, Theme theme, const QColor& color)
        : glyph(icon), theme(theme), fixedColor(color)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(state);
        // Rendering in device pixels keeps the glyph sharp: a 16x16 rect on a device with ratio 2
        // gets a 32x32 pixmap.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap image = render(rect.size(), mode, ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Q_UNUSED(state);
        return render(size, mode, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        Q_UNUSED(state);
        QPixmap image = render(size * scale, mode, 1.0);
        image.setDevicePixelRatio(scale);
        return image;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // Glyphs are square, so the shorter side decides: 40x24 gives 24x24.
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(20, 20), QSize(24, 24), QSize(32, 32)};
    }

    QIconEngine* clone() const override
    {
        return new FluentIconEngine(glyph, theme, fixedColor);
    }

    QString key() const override
    {
        return QStringLiteral("FluentQt");
    }

    QString iconName() override
    {
        return FluentQt::iconName(glyph);
    }

    bool isNull() override
    {
        return false;
    }

private:
    // Disabled is tested first and overrides even a fixed colour. An invalid fixedColor means none
    // was given, and then the theme decides; with Auto the theme is asked on each call.
    QColor colorFor(QIcon::Mode mode) const
    {
        const bool dark = theme == Theme::Auto ? isDarkTheme() : theme == Theme::Dark;
        if (mode == QIcon::Disabled)
            return dark ? QColor(255, 255, 255, 92) : QColor(0, 0, 0, 92);
        if (fixedColor.isValid())
            return fixedColor;
        return dark ? QColor(0xff, 0xff, 0xff) : QColor(0x1b, 0x1b, 0x1b);
    }

    QPixmap render(const QSize& size, QIcon::Mode mode, qreal ratio) const
    {
        // For example, 16x16 at ratio 1.5 becomes 24x24 pixels.
        const QSize pixels = (QSizeF(size) * ratio).toSize();
        if (pixels.isEmpty())
            return QPixmap();
        const QColor color = colorFor(mode);
        // The resolved colour is part of the key, so a theme change leads to a different entry
        // instead of an outdated glyph.
        const QString cacheKey = QStringLiteral("fluent-icon:%1:%2:%3x%4")
                                     .arg(FluentQt::iconName(glyph), color.name(QColor::HexArgb))
                                     .arg(pixels.width())
                                     .arg(pixels.height());
        QPixmap image;
        if (QPixmapCache::find(cacheKey, &image))
            return image;
        image = QPixmap(pixels);
        image.fill(Qt::transparent);
        QByteArray source = glyphSource(glyph);
        // Only the RGB part goes into the SVG text; the alpha is applied below as painter opacity.
        // A disabled glyph with alpha 92 is drawn at 92/255, about 36 percent.
        source.replace(placeholderColor, color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(source);
        if (renderer.isValid()) {
            // The painter's scope ends before the pixmap is shared with the cache.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setOpacity(color.alphaF());
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        // Set after painting, because the drawing above uses raw pixel coordinates; a ratio set
        // earlier would scale them.
        image.setDevicePixelRatio(ratio);
        QPixmapCache::insert(cacheKey, image);
        return image;
    }

    FluentIcon glyph;
    Theme theme;
    QColor fixedColor;
};

} // namespace

QString iconName(FluentIcon icon)
{
    for (const IconNameEntry& entry : iconNames) {
        if (entry.icon == icon)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

QString iconPath(FluentIcon icon)
{
    return QStringLiteral(":/fluent/icons/%1.svg").arg(iconName(icon));
}

QIcon fluentIcon(FluentIcon icon, Theme theme)
{
    // The QIcon takes ownership of the engine. The invalid QColor selects the theme's colour.
    return QIcon(new FluentIconEngine(icon, theme, QColor()));
}

QIcon fluentIcon(FluentIcon icon, const QColor& color)
{
    // With a valid colour, the Auto theme matters only for the disabled look.
    return QIcon(new FluentIconEngine(icon, Theme::Auto, color));
}

} // namespace FluentQt
