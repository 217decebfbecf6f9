/*
 * Small stateless factories that assemble Qt layouts and FluentQt widgets for settings pages.
 * Callers pass in the parent for new widgets and place the returned pieces themselves; only
 * addTitle() inserts into an existing layout.
 */
#include "settings_page_layout.h"

#include "cards.h"
#include "fluent_ui_helpers.h"
#include "info_badge.h"
#include "inputs.h"
#include "labels.h"

#include <QWidget>

namespace SettingsLayout {

QBoxLayout* box(QBoxLayout::Direction direction, int spacing)
{
    // Created without a parent, so the caller owns it until it is set on a widget or added to
    // another layout.
    auto* layout = new QBoxLayout(direction);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QWidget* boxWidget(QWidget* parent, QBoxLayout::Direction direction, int spacing)
{
    auto* widget = new QWidget(parent);
    widget->setLayout(box(direction, spacing));
    return widget;
}

QBoxLayout* boxOf(QWidget* boxWidget)
{
    // The cast is unchecked: pass only widgets whose layout is a QBoxLayout, as boxWidget()
    // installs. A widget with no layout yields null.
    return static_cast<QBoxLayout*>(boxWidget->layout());
}

void addTitle(QBoxLayout* layout, QWidget* parent, const QString& title, const QString& description,
              FluentQt::InfoBadge* badge)
{
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new FluentQt::TitleLabel(title, parent));
    // The stretch takes the spare width, keeping the title left and the badge at the opposite end.
    titleRow->addStretch(1);
    titleRow->addWidget(badge, 0, Qt::AlignVCenter);
    layout->addLayout(titleRow);
    layout->addWidget(new FluentQt::CaptionLabel(description, parent));
}

FluentQt::InfoBadge* sessionBadge(QWidget* parent)
{
    return new FluentQt::InfoBadge(QStringLiteral("共享会话"), parent, FluentQt::InfoLevel::Attention);
}

FluentQt::InfoBadge* statusBadge(QWidget* parent)
{
    return new FluentQt::InfoBadge(QStringLiteral("就绪"), parent, FluentQt::InfoLevel::Info);
}

FluentQt::PlainTextEdit* readOnlyView(QWidget* parent, const QString& placeholder)
{
    auto* view = new FluentQt::PlainTextEdit(parent);
    view->setReadOnly(true);
    view->setPlaceholderText(placeholder);
    return view;
}

FluentQt::HeaderCardWidget* card(const QString& title, QWidget* content, QWidget* parent, QWidget* headerWidget)
{
    // QMargins takes left, top, right, bottom, so the bottom gets 10 against 8 at the top.
    return FluentUi::makeCard(title, content, parent, headerWidget, QMargins(12, 8, 12, 10));
}

} // namespace SettingsLayout
