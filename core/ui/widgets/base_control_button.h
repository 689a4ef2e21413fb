// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/map_button_halo.h"

#include <QIcon>

#include <optional>

namespace qf {

// The square button shared by the chart's controls: brand blue while active, black otherwise,
// with a 2-pixel halo around it. It is a direct child of the stack laid over the chart and keeps
// itself at `top` and at `left` or `right` of that stack as it resizes.
class BaseControlButton : public MapButtonHalo {
    Q_OBJECT
public:
    struct Params {
        QIcon icon;                     // shown when there is no label
        std::optional<QString> label;   // for example "3D"
        std::function<void()> onTap;
        double top = 0;
        std::optional<double> left;
        std::optional<double> right;
        bool isActive = false;
    };

    static constexpr int kHaloBand = 2;  // logical pixels, not scaled

    BaseControlButton(const Params &params, QWidget *stack);

    void setActive(bool active);
    bool isActive() const { return m_params.isActive; }
    void setLabel(const std::optional<QString> &label);
    void setOnTapAction(std::function<void()> onTap);

    // The fill of the square: brand blue or black, both at 90 % opacity.
    static QColor fillColor(bool active);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Square;
    void place();

    Params m_params;
    Square *m_square = nullptr;
};

}  // namespace qf
