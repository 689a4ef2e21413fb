// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ui/navigation/main_navigation_state.h"

#include <QMetaObject>

#include <memory>

namespace qf {

class AisService;
class Clock;
class ClockTimer;
struct AisState;

// The chart's view of the AIS vessel table: table changes reach the chart at most once a
// second (the first change starts the second, later ones within it ride along), a selection
// change at once. The selection is dropped when its vessel leaves the table.
class AisVesselFeed final : public QObject, public VesselFeed {
    Q_OBJECT
public:
    static constexpr qint64 kCoalesceMs = 1000;

    // The service and the clock outlive the feed.
    AisVesselFeed(AisService &service, Clock &clock, QObject *parent = nullptr);
    ~AisVesselFeed() override;

    QList<VesselData> vesselList() const override { return m_vessels; }
    std::optional<std::int64_t> selectedMmsi() const override { return m_selected; }
    void selectVessel(std::int64_t mmsi) override;
    void clearSelection() override;
    Subscription listen(std::function<void()> onChange) override;

private:
    void onState(const AisState &state);
    void publish();
    void notify();

    AisService &m_service;
    std::unique_ptr<ClockTimer> m_coalesce;
    QMetaObject::Connection m_connection;
    QList<VesselData> m_vessels;
    std::optional<std::int64_t> m_selected;
    std::shared_ptr<std::function<void()>> m_listener;
};

}  // namespace qf
