#pragma once

// The building blocks the instrument settings pages are laid out with: boxes without margins,
// the title row, the status badge and read-only text views, and cards with the pages' margins.

#include <QBoxLayout>
#include <QString>

class QWidget;

namespace FluentQt {
class HeaderCardWidget;
class InfoBadge;
class PlainTextEdit;
}

namespace SettingsLayout {

// A box layout without margins.
QBoxLayout* box(QBoxLayout::Direction direction, int spacing);
// A widget under `parent` that holds such a layout; boxOf() gives it back.
QWidget* boxWidget(QWidget* parent, QBoxLayout::Direction direction, int spacing);
QBoxLayout* boxOf(QWidget* boxWidget);

// The title row (the title, a stretch, `badge`) and the description below it.
void addTitle(QBoxLayout* layout, QWidget* parent, const QString& title, const QString& description,
              FluentQt::InfoBadge* badge);
// "共享会话" at attention level, until the session state is known.
FluentQt::InfoBadge* sessionBadge(QWidget* parent);
// "就绪" at info level.
FluentQt::InfoBadge* statusBadge(QWidget* parent);
FluentQt::PlainTextEdit* readOnlyView(QWidget* parent, const QString& placeholder);
// A kit header card whose content has the margins of every settings card (12, 8, 12, 10).
FluentQt::HeaderCardWidget* card(const QString& title, QWidget* content, QWidget* parent, QWidget* headerWidget);

} // namespace SettingsLayout
