#pragma once

#include <QProxyStyle>

class QAbstractScrollArea;

namespace FluentQt {

// Thin scroll bars without arrow buttons: a rounded handle that widens under the pointer. Only the
// scroll bars of the kit's own scrolling widgets use it; everything else is the application style.
class ScrollBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    ScrollBarStyle();

    static ScrollBarStyle* instance();   // owned by the application

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Gives both scroll bars of `area` the kit's thin look.
void applyFluentScrollBars(QAbstractScrollArea* area);

} // namespace FluentQt
