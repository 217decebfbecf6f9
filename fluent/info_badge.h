#pragma once

#include "fluent_global.h"

#include <QLabel>

namespace FluentQt {

// A small pill with a short status text, coloured by its level.
class InfoBadge : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(FluentQt::InfoLevel level READ level WRITE setLevel)

public:
    explicit InfoBadge(QWidget* parent = nullptr);
    InfoBadge(const QString& text, QWidget* parent = nullptr, InfoLevel level = InfoLevel::Attention);

    void setLevel(InfoLevel level);
    InfoLevel level() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUpBadge();

    InfoLevel badgeLevel = InfoLevel::Attention;
};

} // namespace FluentQt
