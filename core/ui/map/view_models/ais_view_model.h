// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/models/vessel_data.h"
#include "core/data/services/instruments/vessel_table.h"

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <memory>
#include <optional>

namespace qf {

class AisService;
class Clock;
class ClockTimer;

// The chart's view of the AIS vessel table: changed() at most once a second however fast reports
// arrive (1 s after the first state of a burst), and at once when the selection changes. The
// selection is kept by MMSI, so a vessel that drops out and is heard again is selected again.
class AisViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kNotifyDelayMs = 1000;

    // The service and the clock outlive the view model; the service is not owned.
    AisViewModel(AisService &aisService, Clock &clock, QObject *parent = nullptr);
    ~AisViewModel() override;

    AisService &aisService() const { return m_aisService; }
    // The service's current table.
    const VesselTable &vessels() const;
    QList<VesselData> vesselList() const;
    // The selected vessel while it is in the table.
    std::optional<VesselData> selectedVessel() const;
    std::optional<qint64> selectedMmsi() const { return m_selectedMmsi; }

    void selectVessel(qint64 mmsi);
    void clearSelection();
    // Stops the pending notification and the subscription; nothing is notified afterwards.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void scheduleNotify();

    AisService &m_aisService;
    std::optional<qint64> m_selectedMmsi;
    std::unique_ptr<ClockTimer> m_notifyTimer;
    QMetaObject::Connection m_subscription;
    bool m_disposed = false;
};

}  // namespace qf
