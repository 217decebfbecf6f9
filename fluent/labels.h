#pragma once

#include "fluent_global.h"

#include <QColor>
#include <QLabel>

namespace FluentQt {

// Base of the kit's text labels: a QLabel with the kit's font for its role. Colours come from the
// palette only, so a caller's style sheet ("color: ...") or setFont() always wins.
class FluentLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FluentLabel(QWidget* parent = nullptr);
    explicit FluentLabel(const QString& text, QWidget* parent = nullptr);

    // Text colour for the light and for the dark theme; follows theme changes. Invalid colours
    // return the label to the theme's text colour.
    void setTextColor(const QColor& light, const QColor& dark);
    QColor lightTextColor() const;
    QColor darkTextColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTextColor();

    QColor lightColor;
    QColor darkColor;
    bool applyingColor = false;
};

// 12 px secondary text.
class CaptionLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit CaptionLabel(QWidget* parent = nullptr);
    explicit CaptionLabel(const QString& text, QWidget* parent = nullptr);
};

// 14 px body text.
class BodyLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit BodyLabel(QWidget* parent = nullptr);
    explicit BodyLabel(const QString& text, QWidget* parent = nullptr);
};

// 14 px semibold.
class StrongBodyLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit StrongBodyLabel(QWidget* parent = nullptr);
    explicit StrongBodyLabel(const QString& text, QWidget* parent = nullptr);
};

// 20 px semibold.
class SubtitleLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit SubtitleLabel(QWidget* parent = nullptr);
    explicit SubtitleLabel(const QString& text, QWidget* parent = nullptr);
};

// 28 px semibold.
class TitleLabel : public FluentLabel
{
    Q_OBJECT

public:
    explicit TitleLabel(QWidget* parent = nullptr);
    explicit TitleLabel(const QString& text, QWidget* parent = nullptr);
};

} // namespace FluentQt
