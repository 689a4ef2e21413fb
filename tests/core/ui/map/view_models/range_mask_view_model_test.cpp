// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/range_mask_view_model.h"

#include "core/data/models/fish_base_data.h"
#include "core/utils/key_value_store.h"
#include "tests/core/ui/map/async_gate.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_util.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qf {
namespace {

// Drives a range mask view model through layer choices, window edits and habitat edits, then
// compares its state with what sits in an in-memory key-value store. The view model gets that
// store through a coroutine that waits on a gate, so a test can close the gate, queue several
// saves and restores, and let them run later. A fake clock supplies the time against which the
// single last-save stamp is judged. Tests that need earlier data write their keys and the stamp
// before selecting a layer, because the selection is what triggers the restore.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Suspends until the gate opens and only then yields the store, so a closed gate holds back both
// reads and writes. Both arguments are raw pointers kept across the suspension, so gate and store
// must outlive the coroutine.
QCoro::Task<KeyValueStore *> whenOpen(test::AsyncGate *gate, KeyValueStore *store)
{
    co_await gate->wait();
    co_return store;
}

class RangeMaskViewModelTest : public ::testing::Test {
protected:
    // Built on first use, so a test can fill the store before the view model exists. Later calls
    // return the same instance.
    RangeMaskViewModel &model()
    {
        if (!vm)
            vm = std::make_unique<RangeMaskViewModel>([this] { return whenOpen(&gate, &store); }, clock);
        return *vm;
    }
    // Turning the event loop lets a restore finish while the gate is open. With the gate closed
    // the restore stays pending and select returns anyway.
    void select(const QString &type, std::optional<QString> source)
    {
        model().setDataLayer(type, std::move(source));
        QCoreApplication::processEvents();
    }
    qint64 nowMs() const { return clock.nowEpochMs(); }
    // Backdates the stamp instead of moving the clock: 8 days puts it 691,200,000 ms before now.
    void stampDaysAgo(qint64 days) { store.setInt(QStringLiteral("range_mask_last_save"), nowMs() - days * kDayMs); }

    test::FakeClock clock;
    MemoryKeyValueStore store;
    test::AsyncGate gate;
    // Declared last and so destroyed first, while the clock, store and gate its callback reaches
    // through the fixture are still alive.
    std::unique_ptr<RangeMaskViewModel> vm;
};

TEST_F(RangeMaskViewModelTest, SetRangeAgainstTheDefaultWindow)
{
    select(QStringLiteral("SST"), std::nullopt);  // default window 32 .. 90
    struct Case {
        const char *name;
        double min, max;
        bool enabled;
        std::optional<bool> storedEnabled;
        std::optional<double> storedMin, storedMax;
    };
    // A shift of 0.001 at one end counts as a real window, while 0.0005 at both ends counts as the
    // default. The second case follows one that stored 32 and 89.999, so its empty results show
    // that the keys are removed, not merely left unwritten.
    const Case cases[] = {
        {"upper end moved by 0.001", 32, 89.999, true, true, 32.0, 89.999},
        {"both ends within 0.001", 32.0005, 89.9995, false, false, std::nullopt, std::nullopt},
        {"a real window", 50, 70, true, true, 50.0, 70.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model().setRange(c.min, c.max);
        EXPECT_EQ(model().enabled(), c.enabled);
        EXPECT_EQ(model().activeRange().has_value(), c.enabled);
        // An empty optional means the key is absent. No event loop turn comes between, so with the
        // gate open the write must be done when setRange returns.
        EXPECT_EQ(store.getBool(QStringLiteral("range_mask_enabled_SST")), c.storedEnabled);
        EXPECT_EQ(store.getDouble(QStringLiteral("range_mask_min_SST")), c.storedMin);
        EXPECT_EQ(store.getDouble(QStringLiteral("range_mask_max_SST")), c.storedMax);
    }

    QSignalSpy spy(&model(), &RangeMaskViewModel::changed);
    // The last case left 50 to 70 in force. Deleting the key by hand exposes a needless save,
    // which would bring it back.
    store.remove(QStringLiteral("range_mask_enabled_SST"));
    model().setRange(50, 70);
    EXPECT_EQ(spy.count(), 0) << "the values already held change nothing";
    EXPECT_FALSE(store.contains(QStringLiteral("range_mask_enabled_SST")));
}

TEST_F(RangeMaskViewModelTest, RestoresOnlyWithinSevenDaysOfTheLastSave)
{
    store.setBool(QStringLiteral("range_mask_enabled_SST"), true);
    store.setDouble(QStringLiteral("range_mask_min_SST"), 60);
    store.setDouble(QStringLiteral("range_mask_max_SST"), 75);
    store.setBool(QStringLiteral("range_mask_enabled_Chl"), true);
    store.setDouble(QStringLiteral("range_mask_min_Chl"), 0.1);
    store.setDouble(QStringLiteral("range_mask_max_Chl"), 2);
    stampDaysAgo(8);

    // The stamp is 8 days old, so 60 to 75 is not restored, yet the selection itself renews the
    // stamp.
    select(QStringLiteral("SST"), QStringLiteral("MUR"));
    EXPECT_FALSE(model().enabled());
    EXPECT_FALSE(model().min());
    EXPECT_EQ(store.getInt(QStringLiteral("range_mask_last_save")), nowMs());
    EXPECT_EQ(store.getDouble(QStringLiteral("range_mask_min_SST")), 60.0) << "nothing stored is removed";

    // Chl was stored as long ago as SST, but the stamp is shared by the data types and was just
    // renewed, so 0.1 to 2 comes back.
    select(QStringLiteral("Chl"), QStringLiteral("MODIS"));
    EXPECT_TRUE(model().enabled());
    EXPECT_EQ(model().activeRange(), (ValueRange{0.1, 2}));
}

TEST_F(RangeMaskViewModelTest, ARestoredDefaultWindowIsClearedWithoutBeingStored)
{
    store.setBool(QStringLiteral("range_mask_enabled_SST"), true);
    store.setDouble(QStringLiteral("range_mask_min_SST"), 32);
    store.setDouble(QStringLiteral("range_mask_max_SST"), 90);
    stampDaysAgo(1);
    select(QStringLiteral("SST"), std::nullopt);
    EXPECT_FALSE(model().enabled());
    EXPECT_FALSE(model().max());
    // Still true because clearing a restored default touches only the state in memory.
    EXPECT_EQ(store.getBool(QStringLiteral("range_mask_enabled_SST")), true);
}

TEST_F(RangeMaskViewModelTest, ActiveRangeNeedsALayerThatCanBeMasked)
{
    store.setBool(QStringLiteral("range_mask_enabled_Productivity"), true);
    store.setDouble(QStringLiteral("range_mask_min_Productivity"), 0.2);
    store.setDouble(QStringLiteral("range_mask_max_Productivity"), 0.8);
    stampDaysAgo(0);

    select(QStringLiteral("Productivity"), QStringLiteral("Aggregation"));
    EXPECT_TRUE(model().canUse());
    EXPECT_EQ(model().activeRange(), (ValueRange{0.2, 0.8}));

    model().setInstrument(QStringLiteral("mahi"));
    EXPECT_TRUE(model().isProductivityHabitat());
    EXPECT_EQ(model().activeRange(), (ValueRange{0.2, 0.8})) << "both sources share the data type's window";

    // The mask stays enabled with its window kept, but activeRange also requires canUse, so it
    // turns empty and bounds gives 0 to 100.
    model().setInstrument(QStringLiteral("kraken"));
    EXPECT_FALSE(model().canUse());
    EXPECT_TRUE(model().enabled());
    EXPECT_FALSE(model().activeRange());
    EXPECT_EQ(model().bounds(), (ValueRange{0, 100}));
}

TEST_F(RangeMaskViewModelTest, HabitatWindowIsStoredPerSpeciesUnlessItIsThePreset)
{
    select(QStringLiteral("Productivity"), QStringLiteral("mahi"));
    // The preset depends on the species, so the layer must be selected before this dereference.
    const HabitatEnvelope preset = *model().defaultHabitat();
    const QString key = QStringLiteral("productivity_habitat_mahi");

    HabitatEnvelope edited = preset;
    edited.bottomDepthMinM = 80;
    model().setHabitat(edited);
    EXPECT_EQ(model().activeHabitat(), edited);
    EXPECT_EQ(store.getString(key), edited.cacheKey());

    // Off by 0.0005, within the tolerance, so the earlier override and its key are dropped and the
    // exact preset applies, not this near copy.
    HabitatEnvelope almost = preset;
    almost.sstIdealMaxC += 0.0005;
    model().setHabitat(almost);
    EXPECT_FALSE(model().habitat());
    EXPECT_FALSE(store.contains(key));
    EXPECT_EQ(model().effectiveHabitat(), preset);

    QSignalSpy spy(&model(), &RangeMaskViewModel::changed);
    model().resetHabitat();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(RangeMaskViewModelTest, StoredHabitatTextSkipsBadPartsAndKeepsThePresetForBadNumbers)
{
    // Only depthMin=50 takes effect: junk has no equals sign, =7 has no name, and abc is no
    // number, so that field keeps the preset.
    store.setString(QStringLiteral("productivity_habitat_mahi"), QStringLiteral("depthMin=50&junk&=7&chlTypMin=abc"));
    stampDaysAgo(0);
    select(QStringLiteral("Productivity"), QStringLiteral("mahi"));
    HabitatEnvelope expected = HabitatEnvelope::fromFish(*fishBaseDataById(u"mahi"));
    expected.bottomDepthMinM = 50;
    ASSERT_TRUE(model().habitat());
    EXPECT_EQ(*model().habitat(), expected);

    // Another species reloads its own window, whatever the age of the last save.
    stampDaysAgo(30);
    model().setInstrument(QStringLiteral("wahoo"));
    QCoreApplication::processEvents();
    // Nothing is stored for wahoo, so a value here would be the mahi window carried over.
    EXPECT_FALSE(model().habitat());
}

TEST_F(RangeMaskViewModelTest, ASaveWritesTheValuesAndKeysOfTheMomentItWasAskedFor)
{
    select(QStringLiteral("SST"), std::nullopt);
    stampDaysAgo(0);
    // From here the SST save, the Chl restore and the Chl save all wait together. The SST save
    // must keep its own key and 50 to 70 although the layer has changed by the time it runs.
    gate.close();
    model().setRange(50, 70);
    select(QStringLiteral("Chl"), std::nullopt);
    model().setRange(0.5, 3);
    gate.open();
    QCoreApplication::processEvents();

    EXPECT_EQ(store.getDouble(QStringLiteral("range_mask_min_SST")), 50.0);
    EXPECT_EQ(store.getDouble(QStringLiteral("range_mask_max_SST")), 70.0);
    EXPECT_EQ(store.getDouble(QStringLiteral("range_mask_min_Chl")), 0.5);
    EXPECT_EQ(model().activeRange(), (ValueRange{0.5, 3})) << "the pending restore of Chl found the fresh window";

    select(QStringLiteral("Productivity"), QStringLiteral("mahi"));
    gate.close();
    HabitatEnvelope edited = *model().defaultHabitat();
    edited.bottomDepthMinM = 120;
    model().setHabitat(edited);
    // Switching species while the mahi save waits must not redirect its text to the wahoo key.
    model().setInstrument(QStringLiteral("wahoo"));
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(store.getString(QStringLiteral("productivity_habitat_mahi")), edited.cacheKey());
    EXPECT_FALSE(store.contains(QStringLiteral("productivity_habitat_wahoo")));
}

TEST_F(RangeMaskViewModelTest, TheLatestLayerSelectionPrevails)
{
    store.setBool(QStringLiteral("range_mask_enabled_SST"), true);
    store.setDouble(QStringLiteral("range_mask_min_SST"), 60);
    store.setDouble(QStringLiteral("range_mask_max_SST"), 75);
    stampDaysAgo(0);
    gate.close();
    // Called directly, without select, so both restores are queued with no event loop turn between
    // them. The fresh SST window of 60 to 75 would show up as an enabled mask if the older restore
    // were applied.
    model().setDataLayer(QStringLiteral("SST"), std::nullopt);
    model().setDataLayer(QStringLiteral("Chl"), std::nullopt);
    gate.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().dataType(), QStringLiteral("Chl"));
    EXPECT_FALSE(model().enabled()) << "the SST restore must not land on the Chl layer";
}

}  // namespace
}  // namespace qf
