#pragma once

#include <QObject>

// The widget kit's shared enums. Every enum is registered with the meta-object system, so values
// travel through signals, QVariant and QSignalSpy.
namespace FluentQt {
Q_NAMESPACE

// Severity of a badge or an info bar.
enum class InfoLevel { Info = 0, Success = 1, Attention = 2, Warning = 3, Error = 4 };
Q_ENUM_NS(InfoLevel)

// Where a tool tip appears relative to its widget; Bottom is centred below it.
enum class ToolTipPosition { Top = 0, Bottom = 1, Left = 2, Right = 3 };
Q_ENUM_NS(ToolTipPosition)

// Where an info bar is placed inside its parent.
enum class InfoBarPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, None };
Q_ENUM_NS(InfoBarPosition)

// Section of the navigation column an entry lives in.
enum class NavigationItemPosition { Top, Scroll, Bottom };
Q_ENUM_NS(NavigationItemPosition)

// Colour scheme; Auto follows the platform's palette.
enum class Theme { Light, Dark, Auto };
Q_ENUM_NS(Theme)

// The kit's glyphs; iconName() gives the lower-case name of each.
enum class FluentIcon {
    Home,
    Setting,
    Folder,
    FolderAdd,
    Update,
    Robot,
    Edit,
    Delete,
    View,
    Sync,
    Return,
    Info,
    Send,
    Play,
    Pause,
    Connect,
    Close,
    Search,
    SearchMirror,
    Market,
    SaveAs,
    Download
};
Q_ENUM_NS(FluentIcon)

// Registers the kit's resource bundle (glyphs, default configuration). Safe to call more than once.
void initResources();

} // namespace FluentQt
