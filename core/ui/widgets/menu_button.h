// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/base_control_button.h"

namespace qf {

// A page frame with drawers at its start and end edges; MenuButton opens one of them.
class DrawerHost {
public:
    virtual ~DrawerHost();
    virtual void openStartDrawer() = 0;
    virtual void openEndDrawer() = 0;
};

// The menu button at the top left of a page: it drops the keyboard focus and opens the drawer
// on the left of the nearest enclosing page frame (its start drawer left-to-right, its end
// drawer right-to-left). Without a page frame nothing opens.
class MenuButton : public BaseControlButton {
    Q_OBJECT
public:
    explicit MenuButton(QWidget *stack);

    static DrawerHost *nearestDrawerHost(const QWidget *from);

private:
    void openDrawer();
};

}  // namespace qf
