// The "变量读取" card: the value cards of PV, SV, TV and QV, the response strip and the polling
// controls; the decoding of process data from answers and from burst frames of the identified
// device; and the live curve in its own non-modal window.

#include "home_page.h"
#include "home_page_widgets.h"

#include "buttons.h"
#include "cards.h"
#include "fluent_ui_helpers.h"
#include "hart_frame_formatter.h"
#include "hart_operation_safety.h"
#include "hart_value_codec.h"
#include "inputs.h"
#include "labels.h"
#include "realtime_plot_widget.h"
#include "views.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shows measured values as text on four cards and as points on a curve. Answers and accepted burst
// frames both end in decodeProcessTelemetry, which cuts the data by command number and passes
// finite values to updateVariableCard. That method writes the card and, if the plot exists,
// appends to its series. The panel builder has to run before cards can show anything, and
// createCurveContent before points are kept. The order of variableStyles ties names, colours,
// cards and decoded positions together.
struct VariableStyle
{
    const char* name;
    const char* color;
};

// The order is relied on in several places: the card array of createVariablePanel, the variable
// blocks of command 3 and the codes 246 to 249 of command 33 all index this table. The names must
// also match the comparisons in updateVariableCard.
constexpr VariableStyle variableStyles[] = {
    {"PV", "#0f9f8f"},
    {"SV", "#3b82f6"},
    {"TV", "#d99016"},
    {"QV", "#a855f7"},
};

// The caption in the corner of a value card: it claims no width of its own, so that a long source
// text never widens the card row, and draws what does not fit elided; its text stays whole (and
// is its tool tip).
class CardDetailLabel : public FluentQt::CaptionLabel
{
public:
    using FluentQt::CaptionLabel::CaptionLabel;

    QSize minimumSizeHint() const override
    {
        // Only the width is given up; the height still comes from the font, so the row keeps its
        // line height.
        return QSize(0, FluentQt::CaptionLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        // Elided at paint time from the current width, so text() keeps the whole string and a
        // wider card shows more of it without a new setText.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

// The value of a value card: a number is never cut short, so where the card is narrower than the
// text, the text is drawn in a smaller size, down to 70 % of the label's own.
class CardValueLabel : public FluentQt::SubtitleLabel
{
public:
    using FluentQt::SubtitleLabel::SubtitleLabel;

    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        // The width is measured at the smallest size paintEvent may use. A layout that respects
        // this minimum therefore leaves room for the whole number even after shrinking.
        return QSize(QFontMetrics(sizedFont(smallestSize())).horizontalAdvance(text()) + margins.left() + margins.right(),
                     FluentQt::SubtitleLabel::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        int size = fullSize();
        // Tries one size at a time from the full size down, and stops at the first that fits or at
        // the smallest. The label's own font stays untouched, so the next paint starts from the
        // full size again and the text grows back when the card widens.
        while (size > smallestSize() && QFontMetrics(sizedFont(size)).horizontalAdvance(text()) > area.width())
            --size;
        painter.setFont(sizedFont(size));
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), text(), foregroundRole());
    }

private:
    // A QFont is sized either in pixels or in points, and pixelSize() is -1 for one set in points.
    // The size helpers below stay in the unit the font uses.
    bool pixelSized() const { return font().pixelSize() > 0; }
    int fullSize() const { return pixelSized() ? font().pixelSize() : qMax(1, qRound(font().pointSizeF())); }
    // Seventy percent, rounded up in integer arithmetic: 20 gives 149 / 10 = 14, and 21 gives 156
    // / 10 = 15. The lower limit of 1 keeps the size valid for QFont, which rejects zero.
    int smallestSize() const { return qMax(1, (fullSize() * 7 + 9) / 10); }

    QFont sizedFont(int size) const
    {
        QFont sized = font();
        if (pixelSized())
            sized.setPixelSize(size);
        else
            sized.setPointSize(size);
        return sized;
    }
};

// The big-endian IEEE 754 single at `offset`; `ok` is false when the four bytes are not all there,
// for NaN and for the infinities.
double readFloatBE(const QByteArray& data, int offset, bool* ok)
{
    bool inside = false;
    const float value = floatFromBE(data, offset, &inside);
    // The value is returned even when ok is false, so callers have to test ok before they use it.
    if (ok)
        *ok = inside && std::isfinite(value);
    return double(value);
}

QString valueText(double value)
{
    // Fixed notation with three decimals, shared by cards and log lines: 12.3456 becomes "12.346".
    return QString::number(value, 'f', 3);
}

// Whether a burst frame comes from the device the profile talks to; the master and burst-mode
// bits of the first address byte do not count.
bool burstFromDevice(const HartFrame& frame, const HartDeviceProfile& profile)
{
    if (frame.address.isEmpty())
        return false;
    if (frame.longAddress) {
        // The mask 0x3F keeps the low six bits, so first bytes 0xA6 and 0x26 both compare as 0x26.
        // The other four bytes must be identical. The size tests come first because at(0) needs a
        // byte to read.
        return frame.address.size() == 5 && profile.longAddress.size() == 5
            && (quint8(frame.address.at(0)) & 0x3F) == (quint8(profile.longAddress.at(0)) & 0x3F)
            && frame.address.mid(1) == profile.longAddress.mid(1);
    }
    // A short address is a single byte. 0x85 masks to 5 and matches polling address 5; the
    // profile's number is limited to 0..63, the range six bits can hold.
    return frame.address.size() == 1 && (quint8(frame.address.at(0)) & 0x3F) == qBound(0, profile.pollingAddress, 63);
}

} // namespace

FluentQt::HeaderCardWidget* HomePage::createVariablePanel()
{
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The four value cards.
    auto* cardRow = new QHBoxLayout;
    cardRow->setSpacing(8);
    // Same order as variableStyles, since one index picks both the card members and the style.
    VariableCard* cards[] = {&pvCard, &svCard, &tvCard, &qvCard};
    for (int index = 0; index < 4; ++index) {
        const VariableStyle& style = variableStyles[index];
        auto* card = new FluentQt::SimpleCardWidget(this);
        card->setBorderRadius(8);
        card->setFixedHeight(82);
        QVBoxLayout* box = card->vBoxLayout();
        box->setContentsMargins(9, 6, 9, 7);
        box->setSpacing(3);
        auto* strip = new QFrame(card);
        strip->setFixedHeight(3);
        strip->setStyleSheet(QStringLiteral("background: %1; border: 0; border-radius: 1px;")
                                 .arg(QLatin1String(style.color)));
        auto* header = new QHBoxLayout;
        header->setSpacing(4);
        cards[index]->nameLabel = new FluentQt::StrongBodyLabel(QLatin1String(style.name), card);
        // This label also carries the source text from updateVariableCard, which can be long; the
        // plain caption class would let it widen the row.
        cards[index]->detailLabel = new CardDetailLabel(QStringLiteral("等待数据"), card);
        cards[index]->detailLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FluentUi::installFluentToolTip(cards[index]->detailLabel);
        header->addWidget(cards[index]->nameLabel);
        header->addStretch(1);
        header->addWidget(cards[index]->detailLabel);
        cards[index]->valueLabel = new CardValueLabel(QStringLiteral("--"), card);
        cards[index]->valueLabel->setMinimumHeight(26);
        box->addWidget(strip);
        box->addLayout(header);
        box->addWidget(cards[index]->valueLabel);
        cardRow->addWidget(card, 0);
    }
    layout->addLayout(cardRow);

    // Response strip: the last acknowledgement of any command.
    auto* strip = new FluentQt::SimpleCardWidget(this);
    strip->setBorderRadius(8);
    strip->setFixedHeight(44);
    strip->vBoxLayout()->setContentsMargins(10, 6, 10, 6);
    strip->vBoxLayout()->setSpacing(0);
    auto* stripRow = new QHBoxLayout;
    stripRow->setSpacing(8);
    auto* responseCaption = new FluentQt::StrongBodyLabel(QStringLiteral("应答"), strip);
    responseCaption->setFixedWidth(34);
    responseCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stripRow->addWidget(responseCaption, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* responseScroll = new FluentQt::ScrollArea(strip);
    responseScroll->setFrameShape(QFrame::NoFrame);
    // The label keeps its own size instead of being fitted to the viewport, so a long answer can
    // be scrolled sideways. That size does not follow the text by itself, hence adjustSize()
    // below; a later text change needs the same.
    responseScroll->setWidgetResizable(false);
    responseScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    responseScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    responseLabel = new FluentQt::CaptionLabel(QStringLiteral("尚未收到应答"));
    responseLabel->setWordWrap(false);
    responseLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    responseLabel->setMinimumWidth(80);
    FluentUi::installFluentToolTip(responseLabel);
    responseLabel->adjustSize();
    responseScroll->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // setWidget takes ownership of the label, which was created without a parent.
    responseScroll->setWidget(responseLabel);
    responseScroll->enableTransparentBackground();
    stripRow->addWidget(responseScroll, 1);
    strip->vBoxLayout()->addLayout(stripRow);
    layout->addWidget(strip);

    // Polling row.
    auto* pollRow = new QHBoxLayout;
    pollRow->setSpacing(8);
    pollRow->addWidget(FluentUi::fieldLabel(QStringLiteral("轮询"), content, 42));
    pollCommandCombo = new FluentQt::ComboBox(content);
    pollCommandCombo->addItem(QStringLiteral("CMD 1 · 读取 PV"), 1);
    pollCommandCombo->addItem(QStringLiteral("CMD 2 · 回路电流 / 百分比"), 2);
    pollCommandCombo->addItem(QStringLiteral("CMD 3 · PV / SV / TV / QV"), 3);
    // The item data is the command number; -1 is no command but the mark by which sendPollCommand
    // turns to the selected standard command.
    pollCommandCombo->addItem(QStringLiteral("当前选中的通用命令"), -1);
    // Index 2 is the command 3 entry, which asks for all four variables at once.
    pollCommandCombo->setCurrentIndex(2);
    pollRow->addWidget(pollCommandCombo, 1);
    // The same limits are applied again by startOrStopPolling, so an unfinished entry cannot set a
    // shorter interval.
    pollIntervalEdit = HomePageWidgets::numberEdit(content, 250, 60000, QStringLiteral("1000"), QStringLiteral("间隔"));
    pollRow->addWidget(pollIntervalEdit);
    pollRow->addWidget(new FluentQt::BodyLabel(QStringLiteral("ms"), content), 0, Qt::AlignVCenter);
    pollButton = HomePageWidgets::toolButton(FluentQt::FluentIcon::Play, QStringLiteral("开始轮询"), content);
    pollRow->addWidget(pollButton, 0, Qt::AlignVCenter);
    layout->addLayout(pollRow);

    curveButton = HomePageWidgets::toolButton(FluentQt::FluentIcon::Market, QStringLiteral("查看实时曲线"), this, 30);
    return FluentUi::makeCard(QStringLiteral("变量读取"), content, this, curveButton, HomePageWidgets::cardMargins);
}

QWidget* HomePage::createCurveContent()
{
    auto* content = new QWidget(this);
    content->setMinimumSize(560, 340);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    curvePlot = new FluentQt::RealtimePlotWidget(content);
    curvePlot->setMinimumHeight(300);
    curvePlot->setCapacity(3600);
    curvePlot->setMaxVisiblePoints(240);
    curvePlot->setVisibleSpan(120);
    curvePlot->setAutoScroll(true);
    curvePlot->setAutoYRange(true);
    curvePlot->setAreaFillEnabled(false);
    curvePlot->setPointMarkersVisible(false);
    curvePlot->setLegendVisible(true);
    // The PV series is named under the index pvSeries already holds. The other three indices come
    // from addSeries and have to be kept, because updateVariableCard appends points by them.
    curvePlot->setSeriesName(pvSeries, QLatin1String(variableStyles[0].name));
    curvePlot->setSeriesColor(pvSeries, QColor(variableStyles[0].color));
    svSeries = curvePlot->addSeries(QLatin1String(variableStyles[1].name), QColor(variableStyles[1].color));
    tvSeries = curvePlot->addSeries(QLatin1String(variableStyles[2].name), QColor(variableStyles[2].color));
    qvSeries = curvePlot->addSeries(QLatin1String(variableStyles[3].name), QColor(variableStyles[3].color));
    layout->addWidget(curvePlot, 1);
    return content;
}

void HomePage::showCurveFlyout()
{
    if (!curveDialog)
        return;
    curveDialog->show();
    // show() alone does nothing for a window that is already visible, so it is also raised and
    // activated to come out from behind others.
    curveDialog->raise();
    curveDialog->activateWindow();
}

void HomePage::resetVariableCards()
{
    for (VariableCard* card : {&pvCard, &svCard, &tvCard, &qvCard}) {
        if (card->valueLabel)
            card->valueLabel->setText(QStringLiteral("--"));
        if (card->detailLabel)
            card->detailLabel->setText(QStringLiteral("等待数据"));
    }
}

void HomePage::decodeProcessTelemetry(int commandNumber, const QByteArray& responseData, const QString& source)
{
    // Volts are used only when a valid identity reports signaling code 1; without an identity the
    // unit falls back to mA.
    const QString loopUnit = onlineIdentity.valid && onlineIdentity.physicalSignalingCode == 1 ? QStringLiteral("V DC")
                                                                                                : QStringLiteral("mA");
    const int size = int(responseData.size());
    bool ok = false;
    // Writes to the shared ok flag, so a result from before the call must not be used after it.
    // The reads that follow set the flag anew.
    auto logLoopCurrent = [&]() {
        const double current = readFloatBE(responseData, 0, &ok);
        if (ok)
            appendLog(QStringLiteral("%1 模拟输出：%2 %3").arg(source, valueText(current), loopUnit));
    };

    switch (commandNumber) {
    case 1:
        // One unit byte and a four-byte float: the value starts at offset 1 and needs five bytes
        // in all.
        if (size >= 5) {
            const double value = readFloatBE(responseData, 1, &ok);
            if (ok)
                updateVariableCard(QStringLiteral("PV"), value, HartFrameFormatter::unitText(quint8(responseData.at(0))), source);
        }
        break;
    case 2:
        // Two floats, the current at 0 and the percentage at 4. Each is tested by itself, so a NaN
        // in one does not hide the other.
        if (size >= 8) {
            logLoopCurrent();
            const double percent = readFloatBE(responseData, 4, &ok);
            if (ok)
                appendLog(QStringLiteral("%1 量程百分比：%2 %").arg(source, valueText(percent)));
        }
        break;
    case 3:
        // Four bytes of current, then one to four blocks of five bytes (unit and float): 4 + 5 = 9
        // up to 4 + 20 = 24. Other lengths are ignored whole, so a cut-off block is never read as
        // a value.
        if (size == 9 || size == 14 || size == 19 || size == 24) {
            logLoopCurrent();
            for (int index = 0; index < 4; ++index) {
                const int unitOffset = 4 + 5 * index;
                // With 14 bytes the blocks start at 4 and 9; the third would start at 14 and end
                // at 19, so the loop stops and TV and QV keep what they showed.
                if (unitOffset + 5 > size)
                    break;
                const double value = readFloatBE(responseData, unitOffset + 1, &ok);
                if (ok) {
                    updateVariableCard(QLatin1String(variableStyles[index].name), value,
                                       HartFrameFormatter::unitText(quint8(responseData.at(unitOffset))), source);
                }
            }
        }
        break;
    case 33:
        // One to four slots of six bytes: variable code, unit code and a float from the third byte
        // on.
        if (size == 6 || size == 12 || size == 18 || size == 24) {
            for (int slot = 0; slot < size; slot += 6) {
                const quint8 code = quint8(responseData.at(slot));
                const QString unit = HartFrameFormatter::unitText(quint8(responseData.at(slot + 1)));
                const double value = readFloatBE(responseData, slot + 2, &ok);
                // A value that is not finite skips its slot only; the following slots are still
                // decoded.
                if (!ok)
                    continue;
                // Codes 246 to 249 stand for PV, SV, TV and QV, so 248 - 246 = 2 selects TV. Other
                // codes have no card and go to the log.
                if (code >= 246 && code <= 249) {
                    const QString name = QLatin1String(variableStyles[code - 246].name);
                    updateVariableCard(name, value, unit,
                                       QStringLiteral("%1 · %2（代码 %3）").arg(source, name, QString::number(code)));
                } else {
                    appendLog(QStringLiteral("%1 %2：%3%4")
                                  .arg(source, QStringLiteral("设备变量 %1").arg(QString::number(code)), valueText(value),
                                       unit.isEmpty() ? QString() : QStringLiteral(" %1").arg(unit)));
                }
            }
        }
        break;
    default:
        break;
    }
}

void HomePage::handleBurstTelemetry(const HartFrame& frame)
{
    // Without a valid identity there is no device to compare the sender with, so bursts are
    // dropped until one has been identified.
    if (!onlineIdentity.valid || !isHartProcessTelemetryBurst(frame))
        return;
    if (!burstFromDevice(frame, currentDevice()))
        return;
    const int commandNumber = hartFrameCommandNumber(frame);
    const quint8 code = quint8(frame.data.at(0));
    // A nonzero code passes only if it counts as a warning for this command. With other codes the
    // data is not decoded, and the cards keep their last values.
    if (code != 0) {
        if (!hartCommandResponseIsWarning(commandNumber, code))
            return;
        appendLog(QStringLiteral("Burst CMD %1 返回警告%2，继续解析过程变量。")
                      .arg(QString::number(commandNumber), hartResponseStatusText(code)));
    }
    decodeProcessTelemetry(commandNumber, hartFrameResponseData(frame),
                           QStringLiteral("Burst CMD %1").arg(commandNumber));
}

void HomePage::updateVariableCard(const QString& name, double value, const QString& unit, const QString& detail)
{
    VariableCard* card = nullptr;
    int series = -1;
    if (name == QLatin1String("PV")) {
        card = &pvCard;
        series = pvSeries;
    } else if (name == QLatin1String("SV")) {
        card = &svCard;
        series = svSeries;
    } else if (name == QLatin1String("TV")) {
        card = &tvCard;
        series = tvSeries;
    } else if (name == QLatin1String("QV")) {
        card = &qvCard;
        series = qvSeries;
    }
    // An unknown name leaves card null and ends here, as does a call before the panel has been
    // built.
    if (!card || !card->valueLabel || !card->detailLabel)
        return;
    card->valueLabel->setText(valueText(value) + (unit.isEmpty() ? QString() : QStringLiteral(" %1").arg(unit)));
    card->detailLabel->setText(detail);
    // The tool tip takes the whole text, since the label may draw it elided.
    card->detailLabel->setToolTip(detail);
    // The time axis is in seconds: 1500 ms on curveClock become 1.5. Values that arrive before the
    // plot exists show on the card but are not in the curve.
    if (curvePlot && series >= 0)
        curvePlot->appendPoint(series, double(curveClock.elapsed()) / 1000.0, value);
}
