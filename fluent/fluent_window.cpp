/*
 * Ties a stack of pages to a navigation column through route keys. A click in the column arrives
 * as a route key, switchTo() turns it into a page, and the stack's change of page is then
 * reflected back as the column's selection, so the stack decides what counts as current.
 * Registration fills a key-to-page hash, the reverse hash and an ordered key list, and
 * forgetRoute() clears them together. Pages may also be deleted from elsewhere, which a handler on
 * their destroyed signal turns into the same clean-up.
 */
#include "fluent_window.h"

#include "fluent_icon.h"
#include "fluent_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace FluentQt {

namespace {

constexpr int pageAreaRadius = 8;

// The page area: a slightly lifted surface with a rounded top-left corner, under the pages.
class PageArea : public QWidget
{
public:
    explicit PageArea(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pageArea"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const FluentColors c = fluentColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The right and bottom edges run 8 px past the widget, so their corners are clipped and
        // just the top-left one looks round: at width 100 the right-hand arcs begin at x = 100.
        // The 0.5 offset centres the 1 px border on a pixel.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, pageAreaRadius, pageAreaRadius);
        path.addRoundedRect(area, pageAreaRadius, pageAreaRadius);
        painter.setPen(QPen(c.cardBorder, 1));
        painter.setBrush(c.window);
        painter.drawPath(path);
    }
};

} // namespace

FluentWindow::FluentWindow(QWidget* parent)
    : QWidget(parent)
{
    setFont(fluentFont(14));
    bar = new TitleBar(this);
    panel = new NavigationPanel(this);
    pageArea = new PageArea(this);
    stack = new QStackedWidget(pageArea);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    auto* pageBox = new QVBoxLayout(pageArea);
    // The 1 px at the left and top keeps the stack from covering the painted border.
    pageBox->setContentsMargins(1, 1, 0, 0);
    pageBox->setSpacing(0);
    pageBox->addWidget(stack);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(panel);
    body->addWidget(pageArea, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addLayout(body, 1);

    connect(panel, &NavigationPanel::itemClicked, this, &FluentWindow::switchTo);
    connect(this, &QWidget::windowTitleChanged, bar, &TitleBar::setTitle);
    connect(this, &QWidget::windowIconChanged, bar, &TitleBar::setIcon);
    // Also catches page changes made directly through stackedWidget().
    connect(stack, &QStackedWidget::currentChanged, this, [this] { syncNavigation(); });
}

FluentWindow::~FluentWindow()
{
    // The pages die with the stack after this body; their routes must not be touched then.
    for (const QPointer<QWidget>& page : std::as_const(pages)) {
        // QWidget's destructor deletes the children after this class's hashes are gone, so a
        // destroyed handler still connected would use dead members.
        if (page)
            disconnect(page, nullptr, this, nullptr);
    }
}

int FluentWindow::addSubInterface(QWidget* page, FluentIcon icon, const QString& text, const QString& routeKey,
                                  NavigationItemPosition position, const QString& parentRouteKey, bool isTransparent)
{
    return addSubInterface(page, fluentIcon(icon), text, routeKey, position, parentRouteKey, isTransparent);
}

int FluentWindow::addSubInterface(QWidget* page, const QIcon& icon, const QString& text, const QString& routeKey,
                                  NavigationItemPosition position, const QString& parentRouteKey, bool isTransparent)
{
    // A page of the stack is the stack's child; the look-up of its index runs only then.
    if (!page || routeKey.isEmpty() || pages.contains(routeKey)
        || (page->parentWidget() == stack && stack->indexOf(page) >= 0))
        return -1;
    // A parent must be registered before its children.
    if (!parentRouteKey.isEmpty() && !pages.contains(parentRouteKey))
        return -1;
    // The last step that can refuse comes before the hashes are written, so a failure has nothing
    // to undo.
    if (!panel->addItem(routeKey, icon, text, position, parentRouteKey))
        return -1;
    // Filled before the page enters the stack: adding the first page makes it current and emits
    // currentChanged, and syncNavigation() then needs its route.
    pages.insert(routeKey, page);
    routesOfPages.insert(page, routeKey);
    order.append(routeKey);
    transparentPages.insert(routeKey, isTransparent);
    const int index = stack->addWidget(page);
    // A page deleted by someone else takes its route and entry with it.
    const QWidget* registered = page;
    // The QPointer may already be null when destroyed arrives, so the raw address is captured as
    // the hash key; it is not dereferenced. The test spares a reused key: if page A was removed
    // but kept, and B then took its route, A's later death leaves B registered.
    connect(page, &QObject::destroyed, this, [this, routeKey, registered](QObject* object) {
        if (pages.contains(routeKey) && (!pages.value(routeKey) || pages.value(routeKey) == object)) {
            forgetRoute(routeKey, registered);   // the stack drops the dying page by itself
            syncNavigation();
        }
    });
    syncNavigation();
    return index;
}

bool FluentWindow::removeInterface(const QString& routeKey, bool deleteWidget)
{
    if (!pages.contains(routeKey))
        return false;
    QWidget* page = pages.value(routeKey);
    const NavigationItem* item = panel->widget(routeKey);
    // Read before forgetRoute(), which removes the entry that holds it.
    const QString parentKey = item ? item->parentRouteKey() : QString();
    // Forgetting first keeps order.first() from picking this page, and lets the destroyed handler
    // find nothing to do if the page is deleted below.
    forgetRoute(routeKey, page);
    if (page && stack->currentWidget() == page) {
        // Show the parent (or the first page) before the page goes, so the stack reports one change.
        QString next = parentKey;
        if (!pages.contains(next))
            next = order.isEmpty() ? QString() : order.first();
        // Without any other page the key is empty, the look-up gives null and no switch is made.
        if (QWidget* target = pages.value(next))
            stack->setCurrentWidget(target);
    }
    if (page) {
        stack->removeWidget(page);
        if (deleteWidget)
            delete page;
    }
    syncNavigation();
    return true;
}

void FluentWindow::forgetRoute(const QString& routeKey, const QWidget* page)
{
    // The reverse entry goes only if it still names this key, so a page known under another route
    // keeps its own.
    const auto route = routesOfPages.constFind(page);
    if (route != routesOfPages.constEnd() && route.value() == routeKey)
        routesOfPages.erase(route);
    pages.remove(routeKey);
    order.removeAll(routeKey);
    transparentPages.remove(routeKey);
    panel->removeItem(routeKey);
}

void FluentWindow::switchTo(const QString& routeKey)
{
    QWidget* page = pages.value(routeKey);
    if (!page)
        return;
    stack->setCurrentWidget(page);
    // The stack emits nothing when the page is already current, so the selection is set here as
    // well.
    syncNavigation();
}

QWidget* FluentWindow::currentInterface() const
{
    return stack->currentWidget();
}

QString FluentWindow::currentRouteKey() const
{
    return routeKeyOf(stack->currentWidget());
}

QWidget* FluentWindow::widget(const QString& routeKey) const
{
    return pages.value(routeKey);
}

QString FluentWindow::routeKeyOf(const QWidget* page) const
{
    return page ? routesOfPages.value(page) : QString();
}

QStringList FluentWindow::routeKeys() const
{
    return order;
}

TitleBar* FluentWindow::titleBar() const
{
    return bar;
}

QStackedWidget* FluentWindow::stackedWidget() const
{
    return stack;
}

NavigationPanel* FluentWindow::navigationInterface() const
{
    return panel;
}

NavigationPanel* FluentWindow::navigationPanel() const
{
    return panel;
}

// A current page without a route, or an empty stack, gives an empty key, which clears the
// selection.
void FluentWindow::syncNavigation()
{
    panel->setCurrentItem(currentRouteKey());
}

void FluentWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fluentColors().navigationBackground);
}

} // namespace FluentQt
