// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/app/settings_view_model.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace qf {

class HeadsUpDisplayViewModel;

// One line of the panel: the number with one decimal, then its unit.
struct HudRow {
    QString number;
    QString unit;
    bool operator==(const HudRow &) const = default;
};

// Speed over ground (m/s) and distance (m) in the user's units.
HudRow hudSpeedRow(double metresPerSecond, SpeedUnit unit);
HudRow hudDistanceRow(double metres, DistanceUnit unit);

// The panel at the top centre of the chart with the own ship's speed and, while a point is
// selected, the distance to it. It slides in and out of sight as the display is switched; a
// downward fling on the strip where it hides switches it on, an upward fling on it switches it
// off. A direct child of the chart's stack that keeps itself in place as the stack resizes.
class HeadsUpDisplay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPanelWidth = 180;
    static constexpr double kPanelHeight = 82;  // two map buttons and their gap
    static constexpr double kTopGap = 10;
    static constexpr double kStripWidth = 160;
    static constexpr double kFlingSpeed = 200;  // logical pixels per second, not scaled
    static constexpr int kSlideMs = 200;

    HeadsUpDisplay(HeadsUpDisplayViewModel &viewModel, SettingsViewModel &settings, QWidget *stack);

    // The rows as drawn now: speed always, distance while there is one.
    QList<HudRow> rows() const;
    // Where the panel is drawn, in the stack's coordinates; empty while out of sight.
    QRect panelRect() const;
    // Where a press reaches the display now, in the stack's coordinates.
    QRect touchRect() const;
    bool isSliding() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Sample {
        qint64 ms;
        double y;
    };

    void place();
    void onViewModelChanged();
    void updateMask();
    QRectF localPanelRect() const;
    QRect localTouchRect() const;
    // Vertical speed of the drag at its end, logical pixels per second, positive downwards.
    double releaseSpeed() const;

    HeadsUpDisplayViewModel &m_viewModel;
    SettingsViewModel &m_settings;
    QWidget *const m_stack;
    QVariantAnimation *m_slide;
    bool m_shownEnabled = false;
    double m_progress = 0;  // 0: out of sight, 1: in place
    QList<Sample> m_drag;
};

}  // namespace qf
