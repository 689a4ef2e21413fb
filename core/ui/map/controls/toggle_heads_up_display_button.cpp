// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/toggle_heads_up_display_button.h"

#include "core/ui/map/controls/chart_edge_button.h"
#include "core/ui/map/view_models/heads_up_display_view_model.h"
#include "core/ui/widgets/kit_icons.h"

namespace qf {

namespace {

BaseControlButton::Params toggleHudParams(QWidget *stack)
{
    // Directly under the 3D button: its top gap, its square and the halo band between.
    BaseControlButton::Params p = chartEdgeButtonParams(stack, 10 + 40 + 2);
    p.icon = kiticons::speed();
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
