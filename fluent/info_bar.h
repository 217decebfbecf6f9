#pragma once

#include "fluent_global.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;

namespace FluentQt {

class TransparentToolButton;

// What an info bar said, kept for every bar created (oldest first).
struct InfoBarRecord
{
    InfoLevel level = InfoLevel::Info;
    QString title;
    QString content;
    Qt::Orientation orientation = Qt::Horizontal;
    bool closable = true;
    int durationMs = 1000;
    InfoBarPosition position = InfoBarPosition::TopRight;
    QPointer<QWidget> parent;
};

// A transient notification inside its parent window: a glyph of its level, a bold title, the
// content and an optional close button. Bars at the same position stack. It closes itself when
// its duration (counted from when it first shows; < 0: never) has elapsed or the close button is
// clicked, and then deletes itself. It is created, recorded and kept as a child of its parent even
// while that parent is hidden.
class InfoBar : public QFrame
{
    Q_OBJECT

public:
    InfoBar(InfoLevel level, const QString& title, const QString& content,
            Qt::Orientation orient = Qt::Horizontal, bool isClosable = true, int duration = 1000,
            InfoBarPosition position = InfoBarPosition::TopRight, QWidget* parent = nullptr);
    ~InfoBar() override;

    // Create, place and show a bar.
    static InfoBar* success(const QString& title, const QString& content,
                            Qt::Orientation orient = Qt::Horizontal, bool isClosable = true,
                            int duration = 1000, InfoBarPosition position = InfoBarPosition::TopRight,
                            QWidget* parent = nullptr);
    static InfoBar* error(const QString& title, const QString& content,
                          Qt::Orientation orient = Qt::Horizontal, bool isClosable = true,
                          int duration = 1000, InfoBarPosition position = InfoBarPosition::TopRight,
                          QWidget* parent = nullptr);

    InfoLevel level() const;
    QString title() const;
    QString content() const;
    Qt::Orientation orientation() const;
    int duration() const;
    InfoBarPosition position() const;
    bool isClosable() const;
    bool isClosed() const;

    QLabel* titleLabel() const;
    QLabel* contentLabel() const;
    TransparentToolButton* closeButton() const;   // null when not closable

    // Hides the bar, emits closed() once and deletes it later.
    void dismiss();

    static QList<InfoBarRecord> history();   // the last 100 bars, oldest first
    static void clearHistory();
    static int historyLimit();

    QSize sizeHint() const override;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static InfoBar* create(InfoLevel level, const QString& title, const QString& content,
                           Qt::Orientation orient, bool isClosable, int duration,
                           InfoBarPosition position, QWidget* parent);

    InfoLevel barLevel;
    Qt::Orientation barOrientation;
    int durationMs;
    InfoBarPosition barPosition;
    bool closable;
    bool closedOnce = false;
    bool timerStarted = false;
    QLabel* titleText = nullptr;
    QLabel* contentText = nullptr;
    TransparentToolButton* closeGlyph = nullptr;
    QTimer* closeTimer = nullptr;
};

} // namespace FluentQt
