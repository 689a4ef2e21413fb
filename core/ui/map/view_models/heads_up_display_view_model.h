// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/location/position_fix.h"
#include "core/utils/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace qf {

class AnnotationViewModel;
class Clock;
class ClockTimer;
class OwnLocationService;

// The heads-up display's switch and its two numbers. Follows the own-position stream only while
// on; the distance follows the selected point at once, without waiting for the next fix.
// Emits changed() on every visible change. Main thread only.
class HeadsUpDisplayViewModel final : public QObject {
    Q_OBJECT
public:
    // Speeds below this (m/s) read as standing still.
    static constexpr double kMinSpeed = 0.1;
    // How long the position subscription outlives a switch-off, while the panel slides away.
    static constexpr int kStopDelayMs = 50;

    // All three outlive the view model; the clock runs the delayed stop.
    HeadsUpDisplayViewModel(AnnotationViewModel &annotationViewModel, OwnLocationService &locationService,
                            Clock &clock, QObject *parent = nullptr);
    ~HeadsUpDisplayViewModel() override;

    bool isEnabled() const { return m_enabled; }
    // Over ground, m/s; 0 without a fix.
    double speed() const { return m_speed; }
    // Metres from the last fix to the selected point; none without either.
    const std::optional<double> &distance() const { return m_distance; }

    void toggleEnabled();
    // Ends the subscription and stops following the points; idempotent.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> startTracking(std::uint64_t generation);
    void stopTracking();
    void resetTracking();
    void handlePositionUpdate(const PositionFix &fix);
    // Whether the distance changed.
    bool recalculateDistance();

    AnnotationViewModel &m_annotations;
    OwnLocationService &m_location;
    bool m_enabled = false;
    bool m_disposed = false;
    double m_speed = 0;
    std::optional<double> m_distance;
    std::optional<PositionFix> m_lastPosition;
    Subscription m_positionSubscription;
    // Each switch-on starts a new tracking; a late stream answer or a delayed stop of an
    // earlier one must not touch it.
    std::uint64_t m_generation = 0;
    std::unique_ptr<ClockTimer> m_stopTimer;
    QMetaObject::Connection m_annotationConnection;
};

}  // namespace qf
