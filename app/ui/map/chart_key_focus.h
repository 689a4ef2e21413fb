// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/app_export.h"

class QWidget;

namespace qf {

// Whether the chart may take an arrow key that goes to receiver while focus has the keyboard
// focus (none: no widget has it). Keys meant for another window (a dialog, a menu) stay there;
// in the chart's own window the chart takes them unless the focus is on a widget that moves
// through something with them: text, lists, sliders, spin and combo boxes, tabs, scrolled
// content, menus.
QF_APP_EXPORT bool chartTakesArrowKeys(const QWidget &chart, const QWidget *receiver, const QWidget *focus);

}  // namespace qf
