// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/base_control_button.h"

namespace qf {

class HeadsUpDisplayViewModel;

// The speed-gauge button under the 3D button: switches the heads-up display, brand blue while on.
class ToggleHeadsUpDisplayButton final : public BaseControlButton {
    Q_OBJECT
public:
    ToggleHeadsUpDisplayButton(HeadsUpDisplayViewModel &viewModel, QWidget *stack);

private:
    HeadsUpDisplayViewModel &m_viewModel;
};

}  // namespace qf
