// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/controls/toggle_reticle_button.h"

namespace qf {

// Fixes the size at zero and passes pointer events through, so the chart beneath stays fully
// usable.
ToggleReticleButton::ToggleReticleButton(QWidget *stack) : QWidget(stack)
{
    setObjectName(QStringLiteral("ToggleReticleButton"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
}

}  // namespace qf
