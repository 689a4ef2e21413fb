// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/toggle_3d_button.h"

#include "core/ui/map/controls/chart_edge_button.h"
#include "core/ui/map/view_models/map_view_model.h"

namespace qf {

namespace {

// Ties a chart-edge button to the map view model: a tap toggles 3D mode, and the view model's
// change signal brings back visibility and highlight through refresh.
BaseControlButton::Params toggle3DParams(QWidget *stack)
{
    BaseControlButton::Params p = chartEdgeButtonParams(stack, 10);
    p.label = QStringLiteral("3D");
    return p;
}

}  // namespace

Toggle3DButton::Toggle3DButton(MapViewModel &viewModel, QWidget *stack)
    : BaseControlButton(toggle3DParams(stack), stack), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("Toggle3DButton"));
    setOnTapAction([this] { m_viewModel.toggle3DMode(); });
    connect(&m_viewModel, &MapViewModel::changed, this, &Toggle3DButton::refresh);
    refresh();
}

void Toggle3DButton::refresh()
{
    const bool shown = !m_viewModel.isCurrentsActive();
    // isHidden reads the button's own flag; isVisible would also be false while a parent is not
    // yet shown.
    if (shown != !isHidden())
        setVisible(shown);
    setActive(m_viewModel.pitch() > kActivePitch);
}

}  // namespace qf
