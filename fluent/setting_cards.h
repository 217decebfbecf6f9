#pragma once

#include "fluent_global.h"

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace FluentQt {

class SwitchButton;

// A settings row: glyph, title, a content line below it, and an action area at the right end
// (callers add their widgets to hBoxLayout(); they line up after a stretch, in the order added).
class SettingCard : public QFrame
{
    Q_OBJECT

public:
    SettingCard(FluentIcon icon, const QString& title, const QString& content = QString(),
                QWidget* parent = nullptr);
    SettingCard(const QIcon& icon, const QString& title, const QString& content = QString(),
                QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void setContent(const QString& content);   // an empty content hides the line
    QString content() const;
    void setIcon(FluentIcon icon);
    QIcon icon() const;

    QHBoxLayout* hBoxLayout() const;
    QLabel* titleLabel() const;
    QLabel* contentLabel() const;
    QLabel* iconLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUpCard(const QIcon& icon, const QString& title, const QString& content);
    void refreshIcon();

    QIcon glyph;
    QLabel* glyphLabel = nullptr;
    QLabel* titleText = nullptr;
    QLabel* contentText = nullptr;
    QHBoxLayout* row = nullptr;
};

// A SettingCard with a switch in its action area.
class SwitchSettingCard : public SettingCard
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY checkedChanged)

public:
    SwitchSettingCard(FluentIcon icon, const QString& title, const QString& content = QString(),
                      QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);   // emits checkedChanged only on a change
    SwitchButton* switchButton() const;

signals:
    void checkedChanged(bool checked);

private:
    SwitchButton* toggle = nullptr;
};

// A titled column of setting cards, in the order they are added.
class SettingCardGroup : public QWidget
{
    Q_OBJECT

public:
    explicit SettingCardGroup(const QString& title, QWidget* parent = nullptr);

    void addSettingCard(QWidget* card);
    void addSettingCards(const QList<QWidget*>& cards);
    QString title() const;
    QLabel* titleLabel() const;
    QList<QWidget*> cards() const;

private:
    QLabel* titleText = nullptr;
    QVBoxLayout* cardBox = nullptr;
    QList<QPointer<QWidget>> cardList;
};

} // namespace FluentQt
