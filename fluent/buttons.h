#pragma once

#include "fluent_global.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

namespace FluentQt {

// A standard button: light surface, 1 px border, rounded corners, optional kit glyph.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget* parent = nullptr);
    explicit PushButton(const QString& text, QWidget* parent = nullptr);
    PushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);
    PushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    using QPushButton::setIcon;
    void setIcon(FluentIcon icon);   // the glyph in the automatic theme

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual bool isPrimary() const;

private:
    void setUpButton();
};

// The accent-coloured button of an action.
class PrimaryPushButton : public PushButton
{
    Q_OBJECT

public:
    explicit PrimaryPushButton(QWidget* parent = nullptr);
    explicit PrimaryPushButton(const QString& text, QWidget* parent = nullptr);
    PrimaryPushButton(FluentIcon icon, const QString& text, QWidget* parent = nullptr);
    PrimaryPushButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

protected:
    bool isPrimary() const override;
};

// An icon-only button without surface; a light background shows on hover and press.
class TransparentToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TransparentToolButton(QWidget* parent = nullptr);
    explicit TransparentToolButton(FluentIcon icon, QWidget* parent = nullptr);
    explicit TransparentToolButton(const QIcon& icon, QWidget* parent = nullptr);

    using QToolButton::setIcon;
    void setIcon(FluentIcon icon);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUpButton();
};

// A checkable on/off switch (the toggle of a SwitchSettingCard). toggled(bool) reports changes.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SwitchButton(QWidget* parent = nullptr);

    // The texts shown beside the switch when on and off ("开" / "关").
    void setOnText(const QString& text);
    QString onText() const;
    void setOffText(const QString& text);
    QString offText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString textOn;
    QString textOff;
    bool hovered = false;
};

} // namespace FluentQt
