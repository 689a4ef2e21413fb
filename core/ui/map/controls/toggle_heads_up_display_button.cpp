// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/toggle_heads_up_display_button.h"

#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "core/ui/widgets/app_scale.h"
#include "core/ui/widgets/kit_icons.h"

namespace qf {

namespace {

BaseControlButton::Params toggleHudParams(QWidget *stack)
{
    const ScaleContext ctx = ScaleContext::from(stack);
    BaseControlButton::Params p;
    p.icon = kiticons::speed();
    // Directly under the 3D button: its top gap, its square and the halo band between.
    p.top = ctx.safeArea.top() + AppScale::of(ctx, 10 + 40 + 2);
    p.right = AppScale::of(ctx, 10);
    return p;
}

}  // namespace

ToggleHeadsUpDisplayButton::ToggleHeadsUpDisplayButton(HeadsUpDisplayViewModel &viewModel, QWidget *stack)
    : BaseControlButton(toggleHudParams(stack), stack), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("ToggleHeadsUpDisplayButton"));
    setOnTapAction([this] { m_viewModel.toggleEnabled(); });
    connect(&m_viewModel, &HeadsUpDisplayViewModel::changed, this, [this] { setActive(m_viewModel.isEnabled()); });
    setActive(m_viewModel.isEnabled());
}

}  // namespace qf
