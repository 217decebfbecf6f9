#pragma once

// Paints the name column of the DD workspace's browse tree: the item's display name in bold and,
// below it in grey and a point smaller, the DD text of the item (its DD identifier, or "DD 原文缺失"
// for a command without one). Rows with a second line are 44 pixels high, others 30.

#include "views.h"

class CommandNameDelegate : public FluentQt::TreeItemDelegate
{
public:
    using FluentQt::TreeItemDelegate::TreeItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Leaves the text out, so that the base painting draws background, selection and marks only.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
