// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/toggle_3d_button.h"

#include "core/ui/map/view_models/map_view_model.h"
#include "core/ui/widgets/app_scale.h"

namespace qf {

namespace {

BaseControlButton::Params toggle3DParams(QWidget *stack)
{
    const ScaleContext ctx = ScaleContext::from(stack);
    BaseControlButton::Params p;
    p.label = QStringLiteral("3D");
    p.top = AppScale::of(ctx, 10) + ctx.safeArea.top();
    p.right = AppScale::of(ctx, 10);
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
    if (shown != !isHidden())
        setVisible(shown);
    setActive(m_viewModel.pitch() > kActivePitch);
}

}  // namespace qf
