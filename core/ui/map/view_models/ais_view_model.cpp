// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/ais_view_model.h"

#include "core/data/services/instruments/ais_service.h"
#include "core/utils/clock.h"

namespace qf {

// Passes the service's state changes on to listeners through a single-shot timer. A state change
// starts the timer if it is idle, and its timeout emits changed(). Vessels are read from the
// service at each call, so only the selected MMSI is kept here.
AisViewModel::AisViewModel(AisService &aisService, Clock &clock, QObject *parent)
    : QObject(parent), m_aisService(aisService), m_notifyTimer(clock.createTimer())
{
    m_notifyTimer->setSingleShot(true);
    connect(m_notifyTimer.get(), &ClockTimer::timeout, this, [this] {
        if (!m_disposed)
            Q_EMIT changed();
    });
    m_subscription = connect(&m_aisService, &AisService::stateChanged, this, [this] { scheduleNotify(); });
}

AisViewModel::~AisViewModel() { dispose(); }

const VesselTable &AisViewModel::vessels() const { return m_aisService.state().vessels; }

QList<VesselData> AisViewModel::vesselList() const { return vessels().values(); }

std::optional<VesselData> AisViewModel::selectedVessel() const
{
    if (!m_selectedMmsi)
        return std::nullopt;
    if (const VesselData *v = vessels().value(*m_selectedMmsi))
        return *v;
    return std::nullopt;
}

void AisViewModel::selectVessel(qint64 mmsi)
{
    // The MMSI is not checked against the table, and selecting the same one again still emits.
    m_selectedMmsi = mmsi;
    if (!m_disposed)
        Q_EMIT changed();
}

void AisViewModel::clearSelection()
{
    m_selectedMmsi.reset();
    if (!m_disposed)
        Q_EMIT changed();
}

void AisViewModel::scheduleNotify()
{
    // States arriving while a notification is pending add nothing: listeners read the table then.
    if (m_disposed || m_notifyTimer->isActive())
        return;
    // States at 0, 400 and 900 ms give one changed() at 1000 ms; restarting the timer each time
    // would postpone it while reports keep coming.
    m_notifyTimer->start(kNotifyDelayMs);
}

void AisViewModel::dispose()
{
    // The destructor also calls this, so a repeated call must do nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    m_notifyTimer->stop();
    disconnect(m_subscription);
}

}  // namespace qf
