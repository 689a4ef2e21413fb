// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/base_control_button.h"

class QWidget;

namespace qf {

// The place of a control square on the chart's right edge: 10 in from it, top (design units)
// below the safe area's top edge; scaled for the stack it goes on.
BaseControlButton::Params chartEdgeButtonParams(QWidget *stack, double top);

}  // namespace qf
