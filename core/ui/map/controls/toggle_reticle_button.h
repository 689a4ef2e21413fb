// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace qf {

// Holds the reticle toggle's place in the chart's stack: an empty box of zero size that draws
// nothing and takes no pointer event.
class ToggleReticleButton final : public QWidget {
    Q_OBJECT
public:
    explicit ToggleReticleButton(QWidget *stack);
};

}  // namespace qf
