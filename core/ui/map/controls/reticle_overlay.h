// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/utils/value_notifier.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace qf {

class MapViewModel;
class ReticleViewModel;
class SettingsViewModel;

// Not owned; both, and the map view model's reticle and route view models, outlive the overlay.
struct ReticleOverlayContext {
    MapViewModel &mapViewModel;
    SettingsViewModel &settingsViewModel;
};

// The read-out laid over the chart, right above it: a column of tabs at the left edge with the
// sampled latitude, longitude, sea-floor depth and layer value, and thin crosshairs through the
// pointer. The latitude and longitude can be typed over to move the chart there.
//
// Covers its whole parent and keeps that geometry. Only the tabs take pointer events: the
// overlay lets everything through unless the pointer, as the map view model last reported it,
// is over a tab. The column fades out as the chart zooms out and is not built at all at zoom 3
// and below.
class ReticleOverlay final : public QWidget {
    Q_OBJECT
public:
    // Tab metrics in design units.
    static constexpr double kTabHeight = 40;
    static constexpr double kTabGap = 2;
    static constexpr double kTabMinWidth = 148;
    static constexpr double kCornerRadius = 5;
    static constexpr double kInset = 12;
    static constexpr double kLabelGap = 8;
    // Logical pixels, not scaled.
    static constexpr double kCrosshairGap = 55;

    ReticleOverlay(const ReticleOverlayContext &context, QWidget *stack);
    ~ReticleOverlay() override;

    // 1 from zoom 4.5 up, 0 at 3 and below, linear in between.
    static double opacityForZoom(double zoom);

    // The tab column, or nullptr while it is not built.
    QWidget *column() const;
    double columnOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Body;

    void refresh();
    void place();
    void followPointer();
    bool submitCoordinate(bool isLatitude, const QString &text);

    MapViewModel &m_map;
    ReticleViewModel &m_reticle;
    SettingsViewModel &m_settings;
    Body *m_column = nullptr;  // child
    QPointer<QGraphicsOpacityEffect> m_fade;
    double m_opacity = 0;
    std::optional<QPointF> m_cursor;
    Subscription m_cursorSubscription;
};

}  // namespace qf
