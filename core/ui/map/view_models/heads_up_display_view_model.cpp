// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/heads_up_display_view_model.h"

#include "core/data/services/location/own_location_service.h"
#include "core/ui/map/view_models/annotation_view_model.h"
#include "core/utils/clock.h"
#include "core/utils/geo.h"

#include <QPointer>

#include <cmath>

namespace qf {

// Turns position fixes and the selected point into a speed and a distance while the display is on.
// toggleEnabled starts tracking or schedules a delayed reset, and each toggle raises the
// generation so that answers to an earlier switch-on are dropped. Fixes and selection changes both
// end in recalculateDistance, which keeps the distance in step with whichever of the two moved
// last.
HeadsUpDisplayViewModel::HeadsUpDisplayViewModel(AnnotationViewModel &annotationViewModel,
                                                 OwnLocationService &locationService, Clock &clock,
                                                 QObject *parent)
    : QObject(parent), m_annotations(annotationViewModel), m_location(locationService), m_stopTimer(clock.createTimer())
{
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer.get(), &ClockTimer::timeout, this, &HeadsUpDisplayViewModel::resetTracking);
    m_annotationConnection = connect(&m_annotations, &AnnotationViewModel::changed, this, [this] {
        if (recalculateDistance())
            Q_EMIT changed();
    });
}

HeadsUpDisplayViewModel::~HeadsUpDisplayViewModel() { dispose(); }

void HeadsUpDisplayViewModel::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Makes a startTracking that is still waiting see a different generation and leave without
    // subscribing again.
    ++m_generation;
    m_stopTimer->stop();
    m_positionSubscription.cancel();
    disconnect(m_annotationConnection);
}

void HeadsUpDisplayViewModel::toggleEnabled()
{
    if (m_disposed)
        return;
    m_enabled = !m_enabled;
    ++m_generation;
    if (m_enabled) {
        // A switch back on before the delayed stop ran: the old numbers go now, the stop never.
        if (m_stopTimer->isActive()) {
            m_stopTimer->stop();
            resetTracking();
        }
        startTracking(m_generation);
    } else {
        // The subscription ends only after the delay, but fixes are ignored from now on, so the
        // last numbers stand still while the panel closes.
        stopTracking();
    }
    Q_EMIT changed();
}

QCoro::Task<void> HeadsUpDisplayViewModel::startTracking(std::uint64_t generation)
{
    QPointer<HeadsUpDisplayViewModel> guard(this);
    m_positionSubscription.cancel();
    OwnLocationService *location = &m_location;
    PositionStream stream = co_await location->getPositionStream();
    // A quick off and on leaves m_enabled true, so the generation is what tells this outdated run
    // from the current one.
    if (!guard || !m_enabled || generation != m_generation)
        co_return;
    // Subscribing before asking for the current position means that no fix is missed while that
    // answer is on its way.
    m_positionSubscription = stream.listen([this](const PositionFix &fix) { handlePositionUpdate(fix); });
    const std::optional<PositionFix> current = co_await location->getCurrentPosition();
    if (!guard || !m_enabled || generation != m_generation)
        co_return;
    // A stream fix that came first is newer than this answer.
    if (current && !m_lastPosition)
        handlePositionUpdate(*current);
}

void HeadsUpDisplayViewModel::stopTracking() { m_stopTimer->start(kStopDelayMs); }

void HeadsUpDisplayViewModel::resetTracking()
{
    // No notification: the switch-off has notified already and the panel is sliding away.
    m_positionSubscription.cancel();
    m_speed = 0;
    m_distance.reset();
    m_lastPosition.reset();
}

void HeadsUpDisplayViewModel::handlePositionUpdate(const PositionFix &fix)
{
    if (!m_enabled)
        return;
    m_lastPosition = fix;
    // Negative and NaN speeds mean the source has none.
    m_speed = fix.speed >= kMinSpeed ? fix.speed : 0;
    // The result is ignored because the fix and the speed may have changed even when the distance
    // did not.
    recalculateDistance();
    Q_EMIT changed();
}

bool HeadsUpDisplayViewModel::recalculateDistance()
{
    if (!m_enabled || !m_lastPosition)
        return false;
    // Stays empty without a selection, which clears an earlier distance. Non-finite results are
    // left out too; a stored NaN would never equal itself and would count as a change each time.
    std::optional<double> distance;
    if (const auto &selected = m_annotations.selectedAnnotation()) {
        const double metres = haversineDistance(m_lastPosition->latitude, m_lastPosition->longitude, selected->lat(),
                                                selected->lng());
        // A fix without usable coordinates has no distance to show.
        if (std::isfinite(metres))
            distance = metres;
    }
    if (distance == m_distance)
        return false;
    m_distance = distance;
    return true;
}

}  // namespace qf
