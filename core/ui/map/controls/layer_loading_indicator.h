// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/value_notifier.h"

#include <QWidget>

class QVariantAnimation;

namespace qf {

// A thin bar at the top of the chart while the tile proxy fetches tiles. A burst of fetches
// shows 15 % at once, grows towards 100 % as the count falls below its peak, and fades out at
// 100 % when the last fetch ends. Never takes pointer events; keeps itself at the top of its
// parent, inset by the window's safe area.
class LayerLoadingIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 300;
    static constexpr int kBarHeight = 2;  // logical pixels, not scaled

    // inFlight: the tile proxy's count of fetches in flight; must outlive this.
    LayerLoadingIndicator(ValueNotifier<int> &inFlight, QWidget *stack);

    // The bar's target for a new count; updates the peak and the burst counter.
    double calculateProgress(int count);

    int loadCycle() const { return m_loadCycle; }
    double targetProgress() const { return m_target; }
    double shownProgress() const { return m_shown; }
    double shownOpacity() const { return m_opacity; }

    static QColor trackColor();
    static QColor barColor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onCount(int count);
    void place();

    int m_peakInFlight = 0;
    int m_loadCycle = 0;
    bool m_wasLoading = false;
    double m_target = 1.0;
    double m_shown = 0;
    double m_opacity = 0;
    double m_targetOpacity = 0;
    QVariantAnimation *m_progressAnimation;
    QVariantAnimation *m_opacityAnimation;
    Subscription m_subscription;
};

}  // namespace qf
