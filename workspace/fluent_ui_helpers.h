#pragma once

// The card, label and tool-tip conventions every page follows: a titled card with corner radius
// 8, a caption label of a fixed minimum width, the kit's tool tip shown 300 ms after the pointer
// rests, and a segmented switch whose indicator always sits under the selected segment.

#include "pivot.h"

#include <QMargins>
#include <QString>

class QResizeEvent;
class QShowEvent;
class QWidget;

namespace FluentQt {
class BodyLabel;
class HeaderCardWidget;
}

namespace FluentUi {

// A kit header card with `title`, border radius 8 and `content` in its view. A header accessory
// follows the title after 8 pixels, with the rest of the header left empty.
FluentQt::HeaderCardWidget* makeCard(const QString& title, QWidget* content, QWidget* parent, QWidget* headerWidget,
                                     const QMargins& contentMargins);

// A kit body label of at least `minimumWidth` pixels.
FluentQt::BodyLabel* fieldLabel(const QString& text, QWidget* parent, int minimumWidth);

// Shows the widget's own tool tip through the kit, 300 ms after the pointer rests, centred below
// it. Nothing for a null widget; each call adds one filter.
void installFluentToolTip(QWidget* widget);

// A segmented switch that puts its indicator, a 16 x 3 bar along the bottom edge, under the
// current segment whenever it is shown or resized, instead of letting an animation leave it
// between two segments.
class StableSegmentedWidget : public FluentQt::SegmentedWidget
{
public:
    explicit StableSegmentedWidget(QWidget* parent = nullptr);

    void stabilizeIndicator();
    // Now, and once more after the events already queued.
    void scheduleIndicatorStabilization();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace FluentUi
