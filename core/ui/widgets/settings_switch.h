// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/widgets/tap_area.h"

#include <QVariantAnimation>

#include <functional>

namespace qf {

// The settings kit's switch: a rounded track, brand blue when on, with a sliding white knob,
// drawn at the interface scale. It shows `value` as given: a tap asks onChanged for the other
// value and the owner answers with setValue. Without onChanged it is shown disabled.
class SettingsSwitch : public TapArea {
    Q_OBJECT
public:
    static constexpr double kTrackWidth = 51;  // design units, before scaling
    static constexpr double kTrackHeight = 31;
    static constexpr int kSlideMs = 200;

    SettingsSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent);

    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void tap();

    bool m_value;
    std::function<void(bool)> m_onChanged;
    double m_position;  // 0 off, 1 on
    QVariantAnimation m_anim;
};

}  // namespace qf
