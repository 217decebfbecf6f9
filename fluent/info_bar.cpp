/*
 * Shows transient notification bars and keeps a record of what they said. The static creators
 * build a bar, hand it to the one placer object of its parent, and show it; the first show event
 * starts the countdown. The timer and the close button both end in dismiss(), which hides the bar,
 * has the placer close the gap and schedules deletion. The history is shared by all bars and is
 * filled by the constructor, so it also holds bars that were not shown.
 */
#include "info_bar.h"

#include "buttons.h"
#include "fluent_style.h"
#include "labels.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace FluentQt {

namespace {

constexpr int historyCapacity = 100;
constexpr int edgeMargin = 24;
constexpr int barSpacing = 8;
constexpr int maxBarWidth = 560;

// Built on the first call and returned by reference, so callers change the one shared list in
// place.
QList<InfoBarRecord>& historyList()
{
    static QList<InfoBarRecord> records;
    return records;
}

// Places the bars of one parent widget and keeps them placed when the parent is resized.
class InfoBarPlacer : public QObject
{
public:
    explicit InfoBarPlacer(QWidget* parent)
        : QObject(parent), host(parent)
    {
        setObjectName(QStringLiteral("fluentInfoBarPlacer"));
        parent->installEventFilter(this);
    }

    // Reuses the parent's placer so that all its bars share one set of offsets. The class has no
    // Q_OBJECT macro, hence dynamic_cast after the cheaper name test. A new placer is a child of
    // the parent and dies with it.
    static InfoBarPlacer* of(QWidget* parent)
    {
        for (QObject* child : parent->children()) {
            if (child->objectName() == QLatin1String("fluentInfoBarPlacer")) {
                if (auto* placer = dynamic_cast<InfoBarPlacer*>(child))
                    return placer;
            }
        }
        return new InfoBarPlacer(parent);
    }

    void add(InfoBar* bar)
    {
        // List order is stacking order: older bars sit nearer the edge.
        bars.append(bar);
        relayout();
    }

    void relayout()
    {
        // Bars deleted meanwhile have left null pointers behind.
        bars.removeAll(QPointer<InfoBar>());
        // Height used so far at each position; a missing key starts at 0.
        QHash<int, int> offsets;
        for (const QPointer<InfoBar>& bar : std::as_const(bars)) {
            // A dismissed bar still exists until its deferred deletion, but must no longer take up
            // room. Bars at None keep whatever geometry they have.
            if (!bar || bar->isClosed() || bar->position() == InfoBarPosition::None)
                continue;
            // A host 400 wide leaves 352, so a bar hinting 700 gets min(560, 352) = 352. The floor
            // of 120 keeps a bar usable in a tiny host, even if it then runs over the edge.
            const int available = qMax(120, host->width() - 2 * edgeMargin);
            const int width = qMin(qMin(bar->sizeHint().width(), maxBarWidth), available);
            // The content wraps, so a bar narrower than its hint needs more height.
            const int height = bar->hasHeightForWidth() ? bar->heightForWidth(width) : bar->sizeHint().height();
            // A reference into the hash, so the addition at the end of the loop is kept for the
            // next bar. Two 50 px bars at the top get y = 24 and 82; at the bottom of a 600 px
            // host they get 526 and 468.
            int& offset = offsets[int(bar->position())];
            int x = edgeMargin;
            int y = edgeMargin + offset;
            switch (bar->position()) {
            case InfoBarPosition::Top:
                x = (host->width() - width) / 2;
                break;
            case InfoBarPosition::Bottom:
                x = (host->width() - width) / 2;
                y = host->height() - edgeMargin - offset - height;
                break;
            case InfoBarPosition::TopLeft:
                break;
            case InfoBarPosition::TopRight:
                x = host->width() - edgeMargin - width;
                break;
            case InfoBarPosition::BottomLeft:
                y = host->height() - edgeMargin - offset - height;
                break;
            case InfoBarPosition::BottomRight:
                x = host->width() - edgeMargin - width;
                y = host->height() - edgeMargin - offset - height;
                break;
            case InfoBarPosition::None:
                break;
            }
            bar->setGeometry(x, y, width, height);
            // Keeps the bar above sibling widgets that were added or raised since the last layout.
            bar->raise();
            offset += height + barSpacing;
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == host && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            relayout();
        // The event is watched, not consumed, so the host still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* host;
    QList<QPointer<InfoBar>> bars;
};

// The round glyph of a level: a check for success, "!" for warnings and errors, "i" otherwise.
void paintLevelGlyph(QPainter* painter, const QRectF& area, InfoLevel level)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(levelColor(level));
    painter->drawEllipse(area);
    const QColor mark = isDarkTheme() ? QColor(0, 0, 0) : QColor(0xff, 0xff, 0xff);
    const QPointF c = area.center();
    // The marks are laid out for a 16 px circle and scaled from there: a 32 px area gives s = 2.
    const qreal s = area.width() / 16.0;
    painter->setPen(QPen(mark, 1.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    if (level == InfoLevel::Success) {
        const QPointF check[] = {c + QPointF(-3.5, 0) * s, c + QPointF(-1, 2.5) * s, c + QPointF(3.5, -2.5) * s};
        painter->drawPolyline(check, 3);
    } else if (level == InfoLevel::Info) {
        painter->drawLine(c + QPointF(0, -0.5) * s, c + QPointF(0, 3.5) * s);
        // The round pen cap turns a single point into a dot.
        painter->drawPoint(c + QPointF(0, -3.5) * s);
    } else {
        // Levels other than Success and Info land here: the "i" upside down, with the stem above
        // and the dot below.
        painter->drawLine(c + QPointF(0, -3.5) * s, c + QPointF(0, 0.5) * s);
        painter->drawPoint(c + QPointF(0, 3.5) * s);
    }
    painter->restore();
}

} // namespace

InfoBar::InfoBar(InfoLevel level, const QString& title, const QString& content, Qt::Orientation orient,
                 bool isClosable, int duration, InfoBarPosition position, QWidget* parent)
    : QFrame(parent)
    , barLevel(level)
    , barOrientation(orient)
    , durationMs(duration)
    , barPosition(position)
    , closable(isClosable)
{
    setObjectName(QStringLiteral("fluentInfoBar"));
    // Without a parent the bar is a window of its own, frameless and on top.
    if (!parent)
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    titleText = new StrongBodyLabel(title, this);
    titleText->setObjectName(QStringLiteral("titleLabel"));
    titleText->setVisible(!title.isEmpty());
    contentText = new BodyLabel(content, this);
    contentText->setObjectName(QStringLiteral("contentLabel"));
    contentText->setWordWrap(true);
    contentText->setVisible(!content.isEmpty());
    contentText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* row = new QHBoxLayout(this);
    // The left margin leaves room for the glyph that paintEvent() draws from x = 16 to 32, plus a
    // 12 px gap.
    row->setContentsMargins(44, 10, closable ? 8 : 16, 10);
    row->setSpacing(12);
    // The casts give both branches of the conditional one common pointer type.
    QBoxLayout* texts = orient == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(orient == Qt::Horizontal ? 12 : 4);
    texts->addWidget(titleText, 0, Qt::AlignTop);
    texts->addWidget(contentText, 1, Qt::AlignTop);
    row->addLayout(texts, 1);
    // Without this branch closeGlyph stays null, which sizeHint() relies on to leave out the
    // button's width.
    if (closable) {
        closeGlyph = new TransparentToolButton(FluentIcon::Close, this);
        closeGlyph->setObjectName(QStringLiteral("closeButton"));
        closeGlyph->setFixedSize(28, 28);
        closeGlyph->setIconSize(QSize(12, 12));
        closeGlyph->setToolTip(QStringLiteral("关闭"));
        closeGlyph->setAccessibleName(QStringLiteral("关闭"));
        connect(closeGlyph, &QAbstractButton::clicked, this, &InfoBar::dismiss);
        row->addWidget(closeGlyph, 0, Qt::AlignTop);
    }

    // Only prepared here; showEvent() starts it.
    closeTimer = new QTimer(this);
    closeTimer->setSingleShot(true);
    connect(closeTimer, &QTimer::timeout, this, &InfoBar::dismiss);

    QList<InfoBarRecord>& records = historyList();
    // The record holds its parent through a QPointer, so it turns null once that widget is
    // destroyed.
    records.append({level, title, content, orient, isClosable, duration, position, parent});
    while (records.size() > historyCapacity)
        records.removeFirst();
}

InfoBar::~InfoBar() = default;

InfoBar* InfoBar::create(InfoLevel level, const QString& title, const QString& content, Qt::Orientation orient,
                         bool isClosable, int duration, InfoBarPosition position, QWidget* parent)
{
    auto* bar = new InfoBar(level, title, content, orient, isClosable, duration, position, parent);
    if (parent) {
        // Placed before show(), so the bar does not first appear at a default spot.
        InfoBarPlacer::of(parent)->add(bar);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        bar->resize(qMin(bar->sizeHint().width(), maxBarWidth), bar->sizeHint().height());
        // A parentless bar goes to the top right of the primary screen, whatever its position
        // value.
        bar->move(area.right() - edgeMargin - bar->width(), area.top() + edgeMargin);
    }
    bar->show();
    return bar;
}

InfoBar* InfoBar::success(const QString& title, const QString& content, Qt::Orientation orient, bool isClosable,
                          int duration, InfoBarPosition position, QWidget* parent)
{
    return create(InfoLevel::Success, title, content, orient, isClosable, duration, position, parent);
}

InfoBar* InfoBar::error(const QString& title, const QString& content, Qt::Orientation orient, bool isClosable,
                        int duration, InfoBarPosition position, QWidget* parent)
{
    return create(InfoLevel::Error, title, content, orient, isClosable, duration, position, parent);
}

InfoLevel InfoBar::level() const
{
    return barLevel;
}

// Read from the label, so a text changed through titleLabel() is returned, while the history keeps
// the one given at creation.
QString InfoBar::title() const
{
    return titleText->text();
}

QString InfoBar::content() const
{
    return contentText->text();
}

Qt::Orientation InfoBar::orientation() const
{
    return barOrientation;
}

int InfoBar::duration() const
{
    return durationMs;
}

InfoBarPosition InfoBar::position() const
{
    return barPosition;
}

bool InfoBar::isClosable() const
{
    return closable;
}

bool InfoBar::isClosed() const
{
    return closedOnce;
}

QLabel* InfoBar::titleLabel() const
{
    return titleText;
}

QLabel* InfoBar::contentLabel() const
{
    return contentText;
}

TransparentToolButton* InfoBar::closeButton() const
{
    return closeGlyph;
}

void InfoBar::dismiss()
{
    // A click and the timer can both get here; the first call wins and closed() is emitted once.
    if (closedOnce)
        return;
    // Set before the relayout below, which skips closed bars and so moves the others up.
    closedOnce = true;
    closeTimer->stop();
    hide();
    if (QWidget* host = parentWidget()) {
        // Searches instead of calling InfoBarPlacer::of(), which would create a placer where none
        // exists.
        for (QObject* child : host->children()) {
            if (auto* placer = dynamic_cast<InfoBarPlacer*>(child))
                placer->relayout();
        }
    }
    emit closed();
    // Deferred because the call may come from the clicked signal of the bar's own button, which
    // must outlive its emission. Receivers of closed() can still use the bar.
    deleteLater();
}

// Returns the list by value, so bars created later do not change what the caller holds.
QList<InfoBarRecord> InfoBar::history()
{
    return historyList();
}

void InfoBar::clearHistory()
{
    historyList().clear();
}

int InfoBar::historyLimit()
{
    return historyCapacity;
}

QSize InfoBar::sizeHint() const
{
    // As wide as the texts on one line (the placer caps the width; longer content then wraps).
    const QMargins margins = layout()->contentsMargins();
    // isVisibleTo() ignores that the bar itself is still hidden; the placer asks for this hint
    // before show().
    const int titleWidth = titleText->isVisibleTo(this) ? titleText->fontMetrics().horizontalAdvance(titleText->text()) : 0;
    int contentWidth = 0;
    for (const QString& line : contentText->text().split(QLatin1Char('\n')))
        contentWidth = qMax(contentWidth, contentText->fontMetrics().horizontalAdvance(line));
    // With a title of 60 and content of 200, a horizontal bar needs 60 + 12 + 200 = 272 and a
    // vertical one 200. For a closable horizontal bar the margins and 4 spare pixels make 328, and
    // the button with its spacing 368.
    int width = barOrientation == Qt::Horizontal ? titleWidth + (titleWidth > 0 ? 12 : 0) + contentWidth
                                                 : qMax(titleWidth, contentWidth);
    width += margins.left() + margins.right() + 4;
    if (closeGlyph)
        width += closeGlyph->width() + layout()->spacing();
    const QSize base = QFrame::sizeHint();
    // The base hint supplies the height alone, since a wrapping label proposes a width of its own
    // choosing.
    return QSize(qMax(width, 160), base.height());
}

void InfoBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // The duration runs from when the bar is first really on screen.
    if (!timerStarted && durationMs >= 0) {
        // Hiding and showing the bar again does not restart the countdown. A duration of 0 closes
        // it as soon as the event loop runs the timer.
        timerStarted = true;
        closeTimer->start(durationMs);
    }
}

void InfoBar::paintEvent(QPaintEvent*)
{
    const FluentColors c = fluentColors();
    QPainter painter(this);
    paintRoundedPanel(&painter, rect(), 6, levelBackground(barLevel), c.cardBorder);
    // The glyph lines up with the title, or with the content when there is no title. A label
    // centred at y = 19 puts the 16 px glyph at 11.
    const int glyphTop = titleText->isVisible() ? titleText->geometry().center().y() : contentText->geometry().center().y();
    paintLevelGlyph(&painter, QRectF(16, glyphTop - 8, 16, 16), barLevel);
}

} // namespace FluentQt
