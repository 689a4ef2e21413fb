// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/wide_split_view.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_line.h"
#include "core/ui/widgets/kit_palette.h"
#include "core/ui/widgets/kit_text.h"
#include "core/ui/widgets/sidebar_nav_item.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace qf {

namespace {

// Lays out a master-detail page: an empty header band and a line, then a fixed-width scrolling
// list beside a slot for one detail pane. An item's action only reports its index through
// onSelect; the highlight moves in setSelectedIndex and the pane changes in setDetail, so the
// owner has to keep the two in step.
void makeTransparent(QScrollArea *area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
}

}  // namespace

WideSplitDetail::WideSplitDetail(std::optional<QString> title, std::optional<QString> subtitle, QWidget *child,
                                 QWidget *parent)
    : QScrollArea(parent), m_child(child)
{
    makeTransparent(this);
    auto *content = new QWidget(this);
    content->setAutoFillBackground(false);
    const ScaleContext ctx = ScaleContext::from(this);
    auto *column = new QVBoxLayout(content);
    const int pad = int(std::lround(AppScale::of(ctx, 20)));
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(std::lround(AppScale::of(ctx, 4))));
    if (title)
        column->addWidget(new KitText(*title, AppScale::pageTitle(ctx), content));
    if (subtitle)
        column->addWidget(new KitText(*subtitle, AppScale::caption(ctx), content));
    // The extra gap belongs to the heading, so a pane with neither title nor subtitle starts
    // directly with its child.
    if (title || subtitle)
        column->addSpacing(int(std::lround(AppScale::of(ctx, 12))));
    // Adding the child to the layout makes content its parent, and thus its owner. m_child is a
    // QPointer and turns null if the child is deleted.
    if (child)
        column->addWidget(child);
    // Takes up the spare height, so short content stays at the top.
    column->addStretch(1);
    setWidget(content);
    // This has to follow setWidget, which switches the widget's background filling on; the list's
    // items widget below needs the same order.
    content->setAutoFillBackground(false);  // the page's background shows through
}

WideSplitView::WideSplitView(Params params, WideSplitDetail *detail, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    const ScaleContext ctx = ScaleContext::from(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // headerHeight is used as given, only rounded, while the list's own sizes go through AppScale.
    column->addSpacing(int(std::lround(m_params.headerHeight)));
    column->addWidget(makeKitLine(this, palette::color(palette::kCardBorder), 1));

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *list = new QScrollArea(this);
    makeTransparent(list);
    list->setFixedWidth(int(std::lround(AppScale::of(ctx, 400))));
    auto *items = new QWidget(list);
    auto *itemColumn = new QVBoxLayout(items);
    const int pad = int(std::lround(AppScale::of(ctx, 12)));
    itemColumn->setContentsMargins(pad, pad, pad, pad);
    itemColumn->setSpacing(int(std::lround(AppScale::navItemGap(ctx))));
    for (int i = 0; i < m_params.items.size(); ++i) {
        const WideSplitItem &it = m_params.items[i];
        auto *nav = new SidebarNavItem({it.title, it.subtitle, it.icon, i == m_params.selectedIndex,
                                        [this, i] {
                                            // onSelect is looked up when the action runs, and an
                                            // empty one makes the item do nothing.
                                            if (m_params.onSelect)
                                                m_params.onSelect(i);
                                        }},
                                       items);
        itemColumn->addWidget(nav);
        m_navItems.append(nav);
    }
    itemColumn->addStretch(1);
    list->setWidget(items);
    items->setAutoFillBackground(false);
    row->addWidget(list);
    row->addWidget(makeKitLine(this, palette::color(palette::kCardBorder), -1, 1));
    m_detailSlot = new QWidget(this);
    auto *slot = new QVBoxLayout(m_detailSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The list has a fixed width, so this stretch hands the detail pane the rest.
    row->addWidget(m_detailSlot, 1);
    column->addLayout(row, 1);
    // Comes last because setDetail needs m_detailSlot and its layout.
    setDetail(detail);
}

// An index that matches no item, such as -1, clears every highlight. onSelect is not called from
// here, so the page can call this from within onSelect without a loop.
void WideSplitView::setSelectedIndex(int index)
{
    m_params.selectedIndex = index;
    for (int i = 0; i < m_navItems.size(); ++i)
        m_navItems[i]->setSelected(i == index);
}

void WideSplitView::setDetail(WideSplitDetail *detail)
{
    // Without this check, passing the current pane again would delete it and then add the dead
    // pointer.
    if (m_detail == detail)
        return;
    // The old pane is destroyed at once, so this must not be called from code still running inside
    // it. If it was already deleted elsewhere, the QPointer is null and the delete does nothing. A
    // null detail leaves the slot empty.
    delete m_detail;
    m_detail = detail;
    if (detail)
        m_detailSlot->layout()->addWidget(detail);
}

}  // namespace qf
