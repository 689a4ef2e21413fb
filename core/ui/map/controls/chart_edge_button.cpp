// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/chart_edge_button.h"

#include "core/ui/widgets/app_scale.h"

namespace qf {

// The safe area's inset is added as it is, while top and the 10 are scaled; the other parameters
// keep their defaults.
BaseControlButton::Params chartEdgeButtonParams(QWidget *stack, double top)
{
    const ScaleContext ctx = ScaleContext::from(stack);
    BaseControlButton::Params p;
    p.top = ctx.safeArea.top() + AppScale::of(ctx, top);
    p.right = AppScale::of(ctx, 10);
    return p;
}

}  // namespace qf
