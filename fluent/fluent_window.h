#pragma once

#include "fluent_global.h"

#include <QAbstractButton>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace FluentQt {

// The strip across the top of a FluentWindow: the window's icon and title at the left; the rest
// is free (no layout item covers the centre), so a caller may place a centred label of its own.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget* parent = nullptr);

    QLabel* iconLabel() const;
    QLabel* titleLabel() const;
    void setTitle(const QString& title);
    void setIcon(const QIcon& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* glyph = nullptr;
    QLabel* title = nullptr;
};

// One entry of the navigation column. Its text can be changed with setText(); its selected state
// follows the window's current page.
class NavigationItem : public QAbstractButton
{
    Q_OBJECT

public:
    NavigationItem(const QIcon& icon, const QString& text, const QString& routeKey,
                   NavigationItemPosition position, const QString& parentRouteKey,
                   QWidget* parent = nullptr);

    QString routeKey() const;
    QString parentRouteKey() const;
    NavigationItemPosition position() const;
    int depth() const;   // 0 for a top entry, 1 for its children, ...
    bool isSelected() const;
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class NavigationPanel;

    QString key;
    QString parentKey;
    NavigationItemPosition section;
    int level = 0;
    int descendants = 0;   // entries below it, at any depth; they follow it in its section
    bool selected = false;
};

// The navigation column: a top, a scrolling and a bottom section of entries. A child entry is
// listed right after its parent's last descendant, in the order children were added. Adding an
// entry, finding one and selecting one cost the same however many entries there are (a library
// of thousands of pages adds thousands of entries at start-up).
class NavigationPanel : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationPanel(QWidget* parent = nullptr);

    void setAcrylicEnabled(bool enabled);   // kept for callers; the column is painted flat
    bool isAcrylicEnabled() const;

    // Adds an entry; null when the key is empty or taken, or the parent key is unknown.
    NavigationItem* addItem(const QString& routeKey, const QIcon& icon, const QString& text,
                            NavigationItemPosition position = NavigationItemPosition::Scroll,
                            const QString& parentRouteKey = QString());
    // Removes and deletes an entry; its children move up to its parent.
    bool removeItem(const QString& routeKey);
    void setCurrentItem(const QString& routeKey);   // selects it (unknown: selects nothing)
    QString currentItem() const;

    NavigationItem* widget(const QString& routeKey) const;   // null when unknown
    QStringList routeKeys(NavigationItemPosition position = NavigationItemPosition::Scroll) const;   // display order

    QSize sizeHint() const override;

signals:
    void itemClicked(const QString& routeKey);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<NavigationItem*>& section(NavigationItemPosition position);
    const QList<NavigationItem*>& section(NavigationItemPosition position) const;
    QVBoxLayout* sectionLayout(NavigationItemPosition position) const;
    void countDescendant(const QString& parentKey, int change);

    QVBoxLayout* topBox = nullptr;
    QVBoxLayout* scrollBox = nullptr;
    QVBoxLayout* bottomBox = nullptr;
    QScrollArea* scroll = nullptr;
    QList<NavigationItem*> topItems;
    QList<NavigationItem*> scrollItems;
    QList<NavigationItem*> bottomItems;
    QHash<QString, NavigationItem*> itemsByKey;
    QString current;
    bool acrylic = false;
};

using NavigationInterface = NavigationPanel;

// A window with a title bar, a navigation column and a stack of pages, each page registered under
// a route key. Only the current page is ever shown.
class FluentWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FluentWindow(QWidget* parent = nullptr);
    ~FluentWindow() override;

    // Registers `page` and its navigation entry; returns the page's stack index, or -1 (the page
    // is left untouched and stays the caller's) for a null page, an empty or taken route key, a
    // page registered already, or an unknown parent route.
    int addSubInterface(QWidget* page, FluentIcon icon, const QString& text, const QString& routeKey,
                        NavigationItemPosition position = NavigationItemPosition::Scroll,
                        const QString& parentRouteKey = QString(), bool isTransparent = false);
    int addSubInterface(QWidget* page, const QIcon& icon, const QString& text, const QString& routeKey,
                        NavigationItemPosition position = NavigationItemPosition::Scroll,
                        const QString& parentRouteKey = QString(), bool isTransparent = false);
    // Removes the page and its entry; the page is deleted at once when asked, else it stays a
    // hidden child of the stack. Removing the current page first switches to its parent route,
    // else to the first page. False for an unknown route.
    bool removeInterface(const QString& routeKey, bool deleteWidget = false);
    void switchTo(const QString& routeKey);   // unknown key: nothing happens

    QWidget* currentInterface() const;
    QString currentRouteKey() const;
    QWidget* widget(const QString& routeKey) const;   // the page, or null
    QString routeKeyOf(const QWidget* page) const;    // empty when not registered
    QStringList routeKeys() const;                     // registration order

    TitleBar* titleBar() const;
    QStackedWidget* stackedWidget() const;
    NavigationPanel* navigationInterface() const;
    NavigationPanel* navigationPanel() const;   // the same object

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncNavigation();
    void forgetRoute(const QString& routeKey, const QWidget* page);   // page: as registered

    TitleBar* bar = nullptr;
    NavigationPanel* panel = nullptr;
    QWidget* pageArea = nullptr;
    QStackedWidget* stack = nullptr;
    QHash<QString, QPointer<QWidget>> pages;
    QHash<const QWidget*, QString> routesOfPages;
    QStringList order;
    QHash<QString, bool> transparentPages;
};

} // namespace FluentQt
