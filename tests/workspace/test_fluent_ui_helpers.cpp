// Cards, field labels, the kit tool tip and the segmented switch whose indicator stays under the
// current segment.

#include "cards.h"
#include "fluent_ui_helpers.h"
#include "labels.h"
#include "tool_tip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// Checks the helpers through what they leave behind, such as layout items, child objects and
// geometry, so a changed item order or an extra child shows up here. The last three tests cover
// one rule of the switch: its indicator is 16 by 3, centred on the current segment and flush with
// the bottom edge.
class TestFluentUiHelpers : public QObject
{
    Q_OBJECT

private slots:
    void cardWithoutAccessory()
    {
        QWidget parent;
        auto* content = new QLabel(QStringLiteral("内容"));
        FluentQt::HeaderCardWidget* card =
            FluentUi::makeCard(QStringLiteral("连接"), content, &parent, nullptr, QMargins(12, 10, 12, 12));
        QCOMPARE(card->parentWidget(), &parent);
        QCOMPARE(card->title(), QStringLiteral("连接"));
        QCOMPARE(card->borderRadius(), 8);
        // Without an accessory the header holds one item; no spacing or stretch may be left in it.
        QCOMPARE(card->headerLayout()->count(), 1);
        QCOMPARE(card->viewLayout()->contentsMargins(), QMargins(12, 10, 12, 12));
        QCOMPARE(card->viewLayout()->count(), 1);
        QCOMPARE(card->viewLayout()->itemAt(0)->widget(), content);
        // No stretch and no alignment means the content fills the width of the card and is not
        // pushed to one side.
        QCOMPARE(card->viewLayout()->stretch(0), 0);
        QCOMPARE(card->viewLayout()->itemAt(0)->alignment(), Qt::Alignment());
    }

    void cardWithAccessory()
    {
        QWidget parent;
        auto* accessory = new QLabel(QStringLiteral("尚未搜索设备"));
        FluentQt::HeaderCardWidget* card = FluentUi::makeCard(QStringLiteral("连接"), new QWidget, &parent, accessory,
                                                              QMargins(1, 2, 3, 4));
        QHBoxLayout* header = card->headerLayout();
        // The order is title, 8 pixels of spacing, accessory, stretch. The trailing stretch takes
        // the free width, which keeps the accessory next to the title.
        QCOMPARE(header->count(), 4);
        QCOMPARE(header->itemAt(0)->widget(), card->titleLabel());
        QSpacerItem* spacing = header->itemAt(1)->spacerItem();
        QVERIFY(spacing);
        QCOMPARE(spacing->sizeHint().width(), 8);
        QCOMPARE(header->itemAt(2)->widget(), accessory);
        QCOMPARE(header->itemAt(2)->alignment(), Qt::AlignVCenter);
        QCOMPARE(header->stretch(2), 0);
        QVERIFY(header->itemAt(3)->spacerItem());
        QCOMPARE(header->stretch(3), 1);
    }

    void fieldLabel()
    {
        QWidget parent;
        FluentQt::BodyLabel* label = FluentUi::fieldLabel(QStringLiteral("命令"), &parent, 42);
        QCOMPARE(label->text(), QStringLiteral("命令"));
        QCOMPARE(label->parentWidget(), &parent);
        QCOMPARE(label->minimumWidth(), 42);
    }

    void toolTip()
    {
        // A null widget must be accepted without a crash.
        FluentUi::installFluentToolTip(nullptr);
        QWidget widget;
        FluentUi::installFluentToolTip(&widget);
        const QList<FluentQt::ToolTipFilter*> filters = widget.findChildren<FluentQt::ToolTipFilter*>();
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.first()->showDelay(), 300);
        QCOMPARE(filters.first()->position(), FluentQt::ToolTipPosition::Bottom);
        // Installing twice adds a second filter, as nothing replaces or detects the first. Callers
        // should install once per widget.
        FluentUi::installFluentToolTip(&widget);
        QCOMPARE(widget.findChildren<FluentQt::ToolTipFilter*>().size(), 2);
    }

    void indicatorSitsUnderTheCurrentSegment()
    {
        FluentUi::StableSegmentedWidget segmented;
        segmented.addItem(QStringLiteral("basic"), QStringLiteral("基本参数"));
        segmented.addItem(QStringLiteral("calibration"), QStringLiteral("校准"));
        segmented.resize(300, 40);
        segmented.show();
        QVERIFY(QTest::qWaitForWindowExposed(&segmented));
        segmented.setCurrentItem(QStringLiteral("calibration"));
        // Resizing after the selection checks that the indicator follows the new layout and does
        // not keep the place it had at 300 by 40.
        segmented.resize(420, 50);
        QWidget* segment = segmented.item(QStringLiteral("calibration"));
        // With a height of 50 the top is 50 - 3 = 47. A segment 100 wide at x = 10 would put the
        // left edge at 10 + (100 - 16) / 2 = 52.
        const QRectF expected(segment->x() + (segment->width() - 16) / 2, 47, 16, 3);
        QCOMPARE(segmented.indicatorGeometry(), expected);
        // Runs the event loop for a moment, so that a leftover animation or delayed update would
        // move the indicator and fail the second comparison.
        QTest::qWait(20);
        QCOMPARE(segmented.indicatorGeometry(), expected);
    }

    void narrowSegmentStartsLeftOfIt()
    {
        FluentUi::StableSegmentedWidget segmented;
        segmented.addItem(QStringLiteral("a"), QStringLiteral("A"));
        segmented.resize(100, 40);
        QWidget* segment = segmented.item(QStringLiteral("a"));
        // 9 - 16 is -7, and integer division by 2 cuts it to -3, so the indicator starts three
        // pixels left of the segment. Floating-point or floor division would give a different
        // position.
        segment->setFixedWidth(9);
        segmented.stabilizeIndicator();
        QCOMPARE(segmented.indicatorGeometry(), QRectF(segment->x() - 3, 37, 16, 3));
    }

    void onlyTheIndicatorAnimationOfTheSwitchItselfStops()
    {
        FluentUi::StableSegmentedWidget segmented;
        segmented.resize(200, 40);
        // A direct child like the switch's own animation, but on another property; it must keep
        // running.
        auto* other = new QPropertyAnimation(&segmented, "minimumWidth", &segmented);
        other->setDuration(10000);
        other->setStartValue(0);
        other->setEndValue(10);
        auto* grandchild = new QWidget(&segmented);
        // Animates the same property of the same switch but belongs to a grandchild, so it tells a
        // search of direct children from a recursive one.
        auto* deep = new QPropertyAnimation(&segmented, "indicatorGeometry", grandchild);
        deep->setDuration(10000);
        deep->setStartValue(QRectF(0, 0, 16, 3));
        deep->setEndValue(QRectF(10, 0, 16, 3));
        QPropertyAnimation* own = nullptr;
        for (QPropertyAnimation* animation :
             segmented.findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (animation->propertyName() == "indicatorGeometry")
                own = animation;
        }
        QVERIFY(own);
        // Ten seconds is far longer than the test takes, so a stopped state can only come from the
        // call and not from the animation reaching its end.
        own->setDuration(10000);
        own->setStartValue(QRectF(0, 0, 16, 3));
        own->setEndValue(QRectF(50, 0, 16, 3));
        own->start();
        other->start();
        deep->start();

        // No items: the animations stop, the indicator is not moved.
        segmented.stabilizeIndicator();
        QCOMPARE(own->state(), QAbstractAnimation::Stopped);
        QCOMPARE(other->state(), QAbstractAnimation::Running);
        QCOMPARE(deep->state(), QAbstractAnimation::Running);
        deep->stop();
        // Both indicator animations start from the same rectangle, so the indicator must still be
        // where the stopped one left it.
        QCOMPARE(segmented.indicatorGeometry(), own->currentValue().toRectF());
    }
};

QTEST_MAIN(TestFluentUiHelpers)
#include "test_fluent_ui_helpers.moc"
