#pragma once

#include "fluent_global.h"

#include <QProgressBar>
#include <QWidget>

class QTimer;

namespace FluentQt {

// A thin rounded progress bar in the accent colour; red in the error state (the value stays).
class ProgressBar : public QProgressBar
{
    Q_OBJECT
    Q_PROPERTY(bool error READ isError WRITE setError)

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // The kit never animates the value; the flag is kept for callers that switch it off.
    void setValueAnimationEnabled(bool enabled);
    bool isValueAnimationEnabled() const;

    void setError(bool error);
    bool isError() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool valueAnimation = false;
    bool errorState = false;
};

// A spinning arc for work of unknown length.
class IndeterminateProgressRing : public QWidget
{
    Q_OBJECT

public:
    explicit IndeterminateProgressRing(QWidget* parent = nullptr, bool start = true);

    void start();
    void stop();
    bool isSpinning() const;

    void setStrokeWidth(int width);
    int strokeWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer = nullptr;
    int phase = 0;
    int stroke = 3;
};

} // namespace FluentQt
