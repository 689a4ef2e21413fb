// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/navigation/ais_vessel_feed.h"

#include "core/data/services/instruments/ais_service.h"
#include "core/utils/clock.h"

namespace qf {

AisVesselFeed::AisVesselFeed(AisService &service, Clock &clock, QObject *parent)
    : QObject(parent), m_service(service), m_coalesce(clock.createTimer())
{
    m_coalesce->setSingleShot(true);
    connect(m_coalesce.get(), &ClockTimer::timeout, this, &AisVesselFeed::publish);
    m_connection = connect(&service, &AisService::stateChanged, this, &AisVesselFeed::onState);
    // Filled here so that vesselList() gives the current table before the first change arrives.
    m_vessels = service.state().vessels.values();
}

AisVesselFeed::~AisVesselFeed() { disconnect(m_connection); }

void AisVesselFeed::onState(const AisState &)
{
    // A running timer is left alone and not restarted, so a steady stream of changes can't put off
    // publishing: changes at 0, 300 and 900 ms give one publish at about 1000 ms.
    if (!m_coalesce->isActive())
        m_coalesce->start(kCoalesceMs);
}

void AisVesselFeed::publish()
{
    const VesselTable &table = m_service.state().vessels;
    m_vessels = table.values();
    if (m_selected && !table.contains(*m_selected))
        m_selected.reset();
    notify();
}

void AisVesselFeed::selectVessel(std::int64_t mmsi)
{
    if (m_selected == mmsi)
        return;
    m_selected = mmsi;
    notify();
}

void AisVesselFeed::clearSelection()
{
    if (!m_selected)
        return;
    m_selected.reset();
    notify();
}

Subscription AisVesselFeed::listen(std::function<void()> onChange)
{
    m_listener = std::make_shared<std::function<void()>>(std::move(onChange));
    std::weak_ptr<std::function<void()>> weak = m_listener;
    return Subscription([this, weak] {
        // Clears the listener this subscription was made for and no other: after a second listen()
        // has replaced it, ending the first subscription leaves the new listener in place.
        if (weak.lock() == m_listener)
            m_listener.reset();
    });
}

void AisVesselFeed::notify()
{
    // The local copy keeps the function alive if it ends its own subscription while running.
    if (auto listener = m_listener)
        (*listener)();
}

}  // namespace qf
