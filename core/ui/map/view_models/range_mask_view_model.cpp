// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/range_mask_view_model.h"

#include "core/data/models/fish_base_data.h"
#include "core/data/services/tiles/raster_layer_catalogue.h"
#include "core/utils/clock.h"
#include "core/utils/key_value_store.h"

#include <QPointer>

#include <cmath>

namespace qf {

namespace {

// Holds the range mask and habitat window of the chosen layer in memory and mirrors them in the
// key-value store. The setters change the members at once, count the edit, hand the write to a
// coroutine and emit changed(). Selecting a layer or source clears what belonged to the old one,
// then fills it in again when the store resolves. Since that wait may interleave with other calls,
// the restoring coroutines compare the selection and edit count with what they captured before
// touching members. A window equal to its default is kept as no window at all, so the empty
// optional is the single form of "unchanged".
const QString kLastSaveKey = QStringLiteral("range_mask_last_save");
constexpr qint64 kRestoreWindowMs = 7LL * 24 * 3600 * 1000;
constexpr double kRangeTolerance = 0.001;

QString enabledKey(const QString &dataType) { return QStringLiteral("range_mask_enabled_") + dataType; }
QString minKey(const QString &dataType) { return QStringLiteral("range_mask_min_") + dataType; }
QString maxKey(const QString &dataType) { return QStringLiteral("range_mask_max_") + dataType; }
QString habitatKey(const QString &species) { return QStringLiteral("productivity_habitat_") + species; }

QCoro::Task<KeyValueStore *> immediately(KeyValueStore *store) { co_return store; }

}  // namespace

RangeMaskViewModel::StoreReady RangeMaskViewModel::readyStore(KeyValueStore &store)
{
    // This lambda is no coroutine itself. It passes the pointer as an argument, which the
    // coroutine frame copies, so a running task does not depend on the lambda's captures. The
    // store must outlive the returned function and its tasks.
    return [s = &store] { return immediately(s); };
}

RangeMaskViewModel::RangeMaskViewModel(StoreReady storeReady, Clock &clock, QObject *parent)
    : QObject(parent), m_storeReady(std::move(storeReady)), m_clock(clock)
{
}

RangeMaskViewModel::~RangeMaskViewModel() = default;

const RasterLayerSpec *RangeMaskViewModel::spec() const
{
    // Looked up afresh on each call, so the result follows the current selection. It can be null,
    // which the callers here check before reading a field.
    return specFor(m_dataType.value_or(QString()), m_instrument);
}

ValueRange RangeMaskViewModel::defaultRange() const
{
    const RasterLayerSpec *s = spec();
    return s && s->defaultRange ? *s->defaultRange : ValueRange{0, 100};
}

ValueRange RangeMaskViewModel::bounds() const
{
    const RasterLayerSpec *s = spec();
    return s && s->bounds ? *s->bounds : ValueRange{0, 100};
}

const FishBaseData *RangeMaskViewModel::fishDefaults() const
{
    // An empty optional compares unequal to a string, so having no layer ends here too.
    if (m_dataType != QLatin1String("Productivity") || !m_instrument)
        return nullptr;
    return fishBaseDataById(*m_instrument);
}

bool RangeMaskViewModel::canUse() const
{
    const RasterLayerSpec *s = spec();
    // A plain layer needs both catalogue ranges, while a species source qualifies without them and
    // then works with the (0, 100) fallback.
    return (s && s->defaultRange && s->bounds) || fishDefaults();
}

std::optional<ValueRange> RangeMaskViewModel::activeRange() const
{
    // The flag and the two ends are restored from separate keys, so an enabled mask may lack an
    // end; it then counts as inactive.
    if (!m_enabled || !m_min || !m_max || !canUse())
        return std::nullopt;
    return ValueRange{*m_min, *m_max};
}

std::optional<HabitatEnvelope> RangeMaskViewModel::activeHabitat() const
{
    // setHabitat() and the restore do not check the layer type, so an override can be present
    // under another layer. It is withheld here.
    return fishDefaults() ? m_habitat : std::nullopt;
}

std::optional<HabitatEnvelope> RangeMaskViewModel::defaultHabitat() const
{
    const FishBaseData *fish = fishDefaults();
    return fish ? std::optional(HabitatEnvelope::fromFish(*fish)) : std::nullopt;
}

HabitatEnvelope RangeMaskViewModel::effectiveHabitat() const
{
    if (m_habitat)
        return *m_habitat;
    return defaultHabitat().value_or(neutralHabitat());
}

HabitatEnvelope RangeMaskViewModel::neutralHabitat()
{
    // Stands in when the source has no species row. The limits keep the order typical minimum,
    // ideal minimum, ideal maximum, typical maximum: 0, 0, 1, 1 for temperature and 0.01, 0.01,
    // 0.1, 1 for chlorophyll.
    HabitatEnvelope e;
    e.sstTypicalMinC = 0;
    e.sstIdealMinC = 0;
    e.sstIdealMaxC = 1;
    e.sstTypicalMaxC = 1;
    e.chlTypicalMinMgPerM3 = 0.01;
    e.chlIdealMinMgPerM3 = 0.01;
    e.chlIdealMaxMgPerM3 = 0.1;
    e.chlTypicalMaxMgPerM3 = 1;
    e.bottomDepthMinM = 0;
    e.aggregationFloor = 0.6;
    e.aggregationSaturation = 0.7;
    e.structureFloor = 0.8;
    return e;
}

bool RangeMaskViewModel::isDivergent() const
{
    const RasterLayerSpec *s = spec();
    return s && s->kind == RasterLayerKind::gpuColorized && s->divergent;
}

bool RangeMaskViewModel::isLogarithmic() const
{
    const RasterLayerSpec *s = spec();
    return s && s->kind != RasterLayerKind::passThrough && s->encodeLog10;
}

QCoro::Task<void> RangeMaskViewModel::setDataLayer(std::optional<QString> dataType, std::optional<QString> instrument)
{
    // A QCoro task starts running at the call, so this reset and the first changed() happen before
    // the caller gets the task back.
    m_dataType = dataType;
    m_instrument = instrument;
    m_enabled = false;
    m_min.reset();
    m_max.reset();
    m_habitat.reset();
    Q_EMIT changed();
    if (!dataType)
        co_return;

    QPointer<RangeMaskViewModel> self(this);
    // Selecting a layer does not count as an edit, so this number moves only when the user changes
    // a window during the wait.
    const std::uint64_t edits = m_edits;
    KeyValueStore *store = co_await m_storeReady();
    // A later selection restores its own layer; this one must not write into it.
    if (!self || !store || m_dataType != dataType)
        co_return;
    const qint64 nowMs = m_clock.nowEpochMs();
    // Has to be read before the time is renewed below, or the age check would always pass. The
    // comparison is strict: a save 6 days old is restored, one exactly 7 days old is not.
    const qint64 lastSave = store->getInt(kLastSaveKey).value_or(0);
    // The user's own change made while the store was not ready beats what was stored.
    if (lastSave > nowMs - kRestoreWindowMs && edits == m_edits) {
        m_enabled = store->getBool(enabledKey(*dataType)).value_or(false);
        m_min = store->getDouble(minKey(*dataType));
        m_max = store->getDouble(maxKey(*dataType));
        // Reads the source as it is after the wait, so a setInstrument() call made meanwhile gets
        // its own species' window.
        if (m_instrument)
            m_habitat = loadHabitat(*store, *m_instrument);
    }
    store->setInt(kLastSaveKey, nowMs);
    clearDefaultRange();
    Q_EMIT changed();
}

void RangeMaskViewModel::setInstrument(const QString &instrument)
{
    if (m_instrument == instrument)
        return;
    m_instrument = instrument;
    m_habitat.reset();
    // The default window can depend on the source, so a mask that was off-default before may equal
    // the new source's default and is then dropped.
    clearDefaultRange();
    reloadHabitatWhenReady(instrument);
    Q_EMIT changed();
}

QCoro::Task<void> RangeMaskViewModel::reloadHabitatWhenReady(QString instrument)
{
    QPointer<RangeMaskViewModel> self(this);
    const std::uint64_t edits = m_edits;
    KeyValueStore *store = co_await m_storeReady();
    if (!self || !store || m_instrument != instrument || edits != m_edits)
        co_return;
    m_habitat = loadHabitat(*store, instrument);
    Q_EMIT changed();
}

void RangeMaskViewModel::clearDefaultRange()
{
    const ValueRange d = defaultRange();
    // Compares exactly, without the tolerance of setRange(). Empty ends never equal a number, so a
    // cleared mask passes through untouched.
    if (m_min == d.min && m_max == d.max) {
        m_enabled = false;
        m_min.reset();
        m_max.reset();
    }
}

void RangeMaskViewModel::setRange(double min, double max)
{
    const ValueRange d = defaultRange();
    // One end off its default is enough. With a default of (0, 100), (0.0005, 100) switches the
    // mask off and (0.002, 100) switches it on.
    const bool on = std::abs(min - d.min) >= kRangeTolerance || std::abs(max - d.max) >= kRangeTolerance;
    const std::optional<double> newMin = on ? std::optional(min) : std::nullopt;
    const std::optional<double> newMax = on ? std::optional(max) : std::nullopt;
    // Repeated calls with the same ends cause neither a store write nor a signal.
    if (newMin == m_min && newMax == m_max && on == m_enabled)
        return;
    m_enabled = on;
    m_min = newMin;
    m_max = newMax;
    ++m_edits;
    save();
    Q_EMIT changed();
}

void RangeMaskViewModel::setHabitat(const HabitatEnvelope &envelope)
{
    const auto preset = defaultHabitat();
    // Without a species row there is no preset to compare with, and the envelope is kept as given.
    m_habitat = preset && envelope.nearlyEquals(*preset) ? std::nullopt : std::optional(envelope);
    ++m_edits;
    saveHabitat();
    Q_EMIT changed();
}

void RangeMaskViewModel::resetHabitat()
{
    if (!m_habitat)
        return;
    m_habitat.reset();
    ++m_edits;
    saveHabitat();
    Q_EMIT changed();
}

void RangeMaskViewModel::save()
{
    if (m_dataType)
        writeRange(*m_dataType, m_enabled, m_min, m_max);
}

void RangeMaskViewModel::saveHabitat()
{
    if (m_instrument)
        writeHabitat(*m_instrument, m_habitat);
}

QCoro::Task<void> RangeMaskViewModel::writeRange(QString dataType, bool enabled, std::optional<double> min,
                                                 std::optional<double> max)
{
    // Written even when this view model is gone by then: the change was made.
    Clock &clock = m_clock;
    KeyValueStore *store = co_await m_storeReady();
    if (!store)
        co_return;
    store->setInt(kLastSaveKey, clock.nowEpochMs());
    if (!min && !max) {
        store->setBool(enabledKey(dataType), false);
        store->remove(minKey(dataType));
        store->remove(maxKey(dataType));
        co_return;
    }
    store->setBool(enabledKey(dataType), enabled);
    if (min)
        store->setDouble(minKey(dataType), *min);
    else
        store->remove(minKey(dataType));
    if (max)
        store->setDouble(maxKey(dataType), *max);
    else
        store->remove(maxKey(dataType));
}

QCoro::Task<void> RangeMaskViewModel::writeHabitat(QString species, std::optional<HabitatEnvelope> habitat)
{
    // Bound before the wait, because reading the member afterwards would go through a view model
    // that may be gone. The parameters are copies in the coroutine frame for the same reason. The
    // clock must outlive a pending write.
    Clock &clock = m_clock;
    KeyValueStore *store = co_await m_storeReady();
    if (!store)
        co_return;
    store->setInt(kLastSaveKey, clock.nowEpochMs());
    if (habitat)
        store->setString(habitatKey(species), habitat->cacheKey());
    else
        store->remove(habitatKey(species));
}

std::optional<HabitatEnvelope> RangeMaskViewModel::loadHabitat(KeyValueStore &store, const QString &species) const
{
    const QString text = store.getString(habitatKey(species)).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    const FishBaseData *fish = fishBaseDataById(species);
    if (!fish)
        return std::nullopt;
    const HabitatEnvelope preset = HabitatEnvelope::fromFish(*fish);
    const HabitatEnvelope loaded = HabitatEnvelope::fromQuery(habitatQueryPairs(text), preset);
    // The same rule as in setHabitat(): stored text that amounts to the species' preset is no
    // override.
    if (loaded.nearlyEquals(preset))
        return std::nullopt;
    return loaded;
}

}  // namespace qf
