// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/widgets/menu_button.h"

#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"

#include <QApplication>

namespace qf {

// Builds a page button from scaled offsets and a stock icon, then ties its tap to a climb up the
// parent chain that ends at the first DrawerHost, which is asked for the drawer on the button's
// side.
DrawerHost::~DrawerHost() = default;

namespace {

BaseControlButton::Params menuParams(QWidget *stack)
{
    const ScaleContext ctx = ScaleContext::from(stack);
    BaseControlButton::Params p;
    p.icon = kiticons::menu();
    p.top = AppScale::of(ctx, 10) + ctx.safeArea.top();
    p.left = AppScale::of(ctx, 10);
    return p;
}

}  // namespace

MenuButton::MenuButton(QWidget *stack) : BaseControlButton(menuParams(stack), stack)
{
    setOnTapAction([this] { openDrawer(); });
}

DrawerHost *MenuButton::nearestDrawerHost(const QWidget *from)
{
    // The climb starts at the parent, so from itself is never the answer, and a null from gives
    // null. DrawerHost is no QObject, so only dynamic_cast can cross to it from QWidget.
    for (QWidget *w = from ? from->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *host = dynamic_cast<DrawerHost *>(w))
            return host;
    return nullptr;
}

void MenuButton::openDrawer()
{
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    DrawerHost *host = nearestDrawerHost(this);
    if (!host)
        return;
    // Either way the drawer on the left, the button's side.
    if (layoutDirection() == Qt::RightToLeft)
        host->openEndDrawer();
    else
        host->openStartDrawer();
}

}  // namespace qf
