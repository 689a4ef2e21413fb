// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/services/tiles/data_point_result.h"
#include "core/data/services/tiles/habitat_envelope.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>

namespace qf {

class Clock;
class KeyValueStore;
struct FishBaseData;
struct RasterLayerSpec;

// The value window the chart's data layer is limited to (the range mask, stored per data type)
// and the user's habitat window of one species (stored per species), restored when a layer is
// chosen and stored on every change. Emits changed() when its state changes.
//
// Stored keys: "range_mask_last_save" (epoch ms of the last store or restore; a restore happens
// only while it is less than 7 days old), "range_mask_enabled_" / "range_mask_min_" /
// "range_mask_max_" + data type, "productivity_habitat_" + species id (the habitat query text).
class RangeMaskViewModel final : public QObject {
    Q_OBJECT
public:
    // Resolves to the store once it can be used. The view model never assumes it is ready at
    // once, so a restore may interleave with later calls; the latest selection prevails.
    using StoreReady = std::function<QCoro::Task<KeyValueStore *>()>;
    static StoreReady readyStore(KeyValueStore &store);

    RangeMaskViewModel(StoreReady storeReady, Clock &clock, QObject *parent = nullptr);
    ~RangeMaskViewModel() override;

    const std::optional<QString> &dataType() const { return m_dataType; }
    const std::optional<QString> &instrument() const { return m_instrument; }
    bool enabled() const { return m_enabled; }
    std::optional<double> min() const { return m_min; }
    std::optional<double> max() const { return m_max; }
    const std::optional<HabitatEnvelope> &habitat() const { return m_habitat; }

    // Derived from the layer's catalogue entry on every read; (0, 100) where it has none.
    ValueRange defaultRange() const;
    ValueRange bounds() const;
    // The species' row while the layer is "Productivity" with a species as source.
    const FishBaseData *fishDefaults() const;
    bool canUse() const;
    std::optional<ValueRange> activeRange() const;
    bool isProductivityHabitat() const { return fishDefaults() != nullptr; }
    std::optional<HabitatEnvelope> activeHabitat() const;
    std::optional<HabitatEnvelope> defaultHabitat() const;
    HabitatEnvelope effectiveHabitat() const;
    bool isDivergent() const;
    bool isLogarithmic() const;

    static HabitatEnvelope neutralHabitat();

    // Resets to mask off, then restores the stored window of the data type and the habitat
    // window of the source. Completes after the restore.
    QCoro::Task<void> setDataLayer(std::optional<QString> dataType, std::optional<QString> instrument);
    void setInstrument(const QString &instrument);
    // Ends within 0.001 of the default window switch the mask off.
    void setRange(double min, double max);
    // The species' own values (within 0.001) store no override.
    void setHabitat(const HabitatEnvelope &envelope);
    void resetHabitat();

Q_SIGNALS:
    void changed();

private:
    const RasterLayerSpec *spec() const;
    void clearDefaultRange();
    std::optional<HabitatEnvelope> loadHabitat(KeyValueStore &store, const QString &species) const;
    QCoro::Task<void> reloadHabitatWhenReady(QString instrument);
    // Both write what was current when they were called, under that moment's keys.
    void save();
    void saveHabitat();
    QCoro::Task<void> writeRange(QString dataType, bool enabled, std::optional<double> min, std::optional<double> max);
    QCoro::Task<void> writeHabitat(QString species, std::optional<HabitatEnvelope> habitat);

    StoreReady m_storeReady;
    Clock &m_clock;
    std::optional<QString> m_dataType;
    std::optional<QString> m_instrument;
    bool m_enabled = false;
    std::optional<double> m_min;
    std::optional<double> m_max;
    std::optional<HabitatEnvelope> m_habitat;
    std::uint64_t m_edits = 0;  // counts the user's changes, so a late restore does not undo one
};

}  // namespace qf
