#pragma once

// Widget helpers shared by the source files of the HART session page.

#include "fluent_icon.h"

#include <QFont>
#include <QMargins>
#include <QString>

class QWidget;

namespace FluentQt {
class LineEdit;
class TransparentToolButton;
}

namespace HomePageWidgets {

// Content margins of every card of the page.
inline const QMargins cardMargins(12, 10, 12, 12);

// An icon button whose tool tip and accessible name are the same text, with the kit tool tip.
FluentQt::TransparentToolButton* toolButton(FluentQt::FluentIcon icon, const QString& text, QWidget* parent,
                                            int size = 33);

// A 96 pixels wide edit for a decimal number from `minimum` to `maximum`, without clear button.
FluentQt::LineEdit* numberEdit(QWidget* parent, int minimum, int maximum, const QString& text,
                               const QString& placeholder);

// "Consolas" with the monospace style hint, so that systems without it fall back to a real
// monospace font.
QFont monospaceFont();

// The edit's trimmed text as a decimal int; `fallback` for a null edit, an empty text, a text that
// is not a number or a number outside the int range.
int lineEditIntValue(const FluentQt::LineEdit* edit, int fallback);

} // namespace HomePageWidgets
