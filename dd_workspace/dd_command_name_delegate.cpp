#include "dd_command_name_delegate.h"

#include "dd_device_page.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const QColor kSecondLineColor(0x8A, 0x8F, 0x98);

}  // namespace

void CommandNameDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    FluentQt::TreeItemDelegate::initStyleOption(option, index);
    option->text.clear();
}

QSize CommandNameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool twoLines = !index.data(DdTreeRole::DdText).toString().isEmpty();
    return QSize(qMax(option.rect.width(), 160), twoLines ? 44 : 30);
}

void CommandNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    FluentQt::TreeItemDelegate::paint(painter, option, index);

    const QString title = index.data(Qt::DisplayRole).toString();
    const QString second = index.data(DdTreeRole::DdText).toString();
    if (title.isEmpty() && second.isEmpty())
        return;

    painter->save();
    const QRect rect = option.rect.adjusted(8, 0, -6, 0);
    const QColor titleColor = option.palette.color(QPalette::Current, QPalette::Text);
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Bold);
    const QFontMetrics titleMetrics(titleFont);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;

    if (second.isEmpty()) {
        painter->setFont(titleFont);
        painter->setPen(titleColor);
        painter->drawText(rect, flags, titleMetrics.elidedText(title, Qt::ElideRight, rect.width()));
        painter->restore();
        return;
    }

    // One point smaller, never below 7.5 points (10 pixels for a font sized in pixels).
    QFont secondFont = option.font;
    if (option.font.pointSizeF() > 0)
        secondFont.setPointSizeF(qMax(option.font.pointSizeF() - 1, 7.5));
    else
        secondFont.setPixelSize(qMax(option.font.pixelSize() - 1, 10));
    const QFontMetrics secondMetrics(secondFont);
    const int h1 = titleMetrics.height();
    const int h2 = secondMetrics.height();
    const int y0 = rect.top() + (rect.height() - h1 - h2 - 2) / 2;

    painter->setFont(titleFont);
    painter->setPen(titleColor);
    painter->drawText(QRect(rect.left(), y0, rect.width(), h1), flags,
                      titleMetrics.elidedText(title, Qt::ElideRight, rect.width()));
    painter->setFont(secondFont);
    painter->setPen(kSecondLineColor);
    painter->drawText(QRect(rect.left(), y0 + h1 + 2, rect.width(), h2), flags,
                      secondMetrics.elidedText(second, Qt::ElideRight, rect.width()));
    painter->restore();
}
