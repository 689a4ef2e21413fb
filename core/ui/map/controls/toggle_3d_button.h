// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/base_control_button.h"

namespace qf {

class MapViewModel;

// The "3D" button at the top right of the chart: tilts the chart into perspective and back.
// Brand blue while the chart is pitched above 1 degree; absent while the currents layer is on,
// which keeps the chart flat.
class Toggle3DButton final : public BaseControlButton {
    Q_OBJECT
public:
    static constexpr double kActivePitch = 1;  // degrees

    Toggle3DButton(MapViewModel &viewModel, QWidget *stack);

private:
    void refresh();

    MapViewModel &m_viewModel;
};

}  // namespace qf
