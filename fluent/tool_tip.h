#pragma once

#include "fluent_global.h"

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace FluentQt {

class ToolTipWidget;

// Shows the kit's tool tip for the widget it is installed on (and is the child of): the widget's
// own tool-tip text at the moment the tip appears, showDelay() ms after the pointer enters,
// placed per position(). A widget without tool-tip text shows nothing. Qt's own tool tip is
// suppressed. Leaving, a mouse press, hiding or destruction hide the tip.
class ToolTipFilter : public QObject
{
    Q_OBJECT

public:
    ToolTipFilter(QWidget* parent, int showDelay = 300, ToolTipPosition position = ToolTipPosition::Top);
    ~ToolTipFilter() override;

    int showDelay() const;
    void setShowDelay(int ms);
    ToolTipPosition position() const;
    void setPosition(ToolTipPosition position);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The tip window while it exists (object name "fluentToolTip"); null before the first show.
    QWidget* toolTipWidget() const;
    bool isToolTipVisible() const;

private:
    void showTip();
    void hideTip();

    QPointer<QWidget> target;
    QTimer* timer = nullptr;
    int delay;
    ToolTipPosition where;
    ToolTipWidget* tip = nullptr;
};

} // namespace FluentQt
