#pragma once

#include "fluent_global.h"

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace FluentQt {

// A rounded card (white on the light page, 1 px border). It installs no layout: callers bring
// their own. With clicks enabled it shows hover and press and emits clicked().
class CardWidget : public QFrame
{
    Q_OBJECT

public:
    explicit CardWidget(QWidget* parent = nullptr);

    void setBorderRadius(int radius);
    int borderRadius() const;

    void setClickEnabled(bool enabled);   // default false
    bool isClickEnabled() const;

signals:
    void clicked();   // press and release inside the card, when clicks are enabled

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int radius = 8;
    bool clickEnabled = false;
    bool hovered = false;
    bool pressed = false;
};

// A card with its own vertical box layout (margins 0); callers fill vBoxLayout().
class SimpleCardWidget : public CardWidget
{
    Q_OBJECT

public:
    explicit SimpleCardWidget(QWidget* parent = nullptr);

    QVBoxLayout* vBoxLayout() const;   // == layout()

private:
    QVBoxLayout* box = nullptr;
};

// A card with a title row, a 1 px separator and a view below. The outer layout has margins 0 and
// spacing 0; the header layout holds only the title label after construction; callers put their
// content into viewLayout().
class HeaderCardWidget : public SimpleCardWidget
{
    Q_OBJECT

public:
    explicit HeaderCardWidget(QWidget* parent = nullptr);
    explicit HeaderCardWidget(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;

    QWidget* headerView() const;
    QHBoxLayout* headerLayout() const;
    QLabel* titleLabel() const;
    QWidget* separator() const;
    QWidget* view() const;
    QVBoxLayout* viewLayout() const;

private:
    void setUpCard(const QString& title);

    QWidget* header = nullptr;
    QHBoxLayout* headerBox = nullptr;
    QLabel* titleText = nullptr;
    QWidget* line = nullptr;
    QWidget* body = nullptr;
    QVBoxLayout* bodyBox = nullptr;
};

} // namespace FluentQt
