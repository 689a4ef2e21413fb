// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/models/fish_base_data.h"
#include "core/data/services/tiles/habitat_envelope.h"
#include "core/data/services/tiles/productivity_scoring_service.h"

#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qf {
namespace {

// Checks the species' habitat limits and the score worked out from them, with the mahi entry of
// the fish table as the shared starting point. The score tests feed single points to
// habitatSuitability and watch the ends of each range and NaN input. The other tests follow an
// envelope to its query text and back, where the same text also serves as cache key, so number
// formatting and field order matter. Text that can't be parsed leaves the starting envelope's
// value in place.
HabitatEnvelope mahi()
{
    return HabitatEnvelope::fromFish(*fishBaseDataById(u"mahi"));
}

TEST(HabitatSuitability, MahiCases)
{
    // The expected scores fit a product of terms passed through 3t^2 - 2t^3. Zero aggregation
    // leaves the floor 0.6, giving 0.648; half of the saturation value 0.7 gives 0.6 + 0.4 * 0.5 =
    // 0.8 and so 0.896. Chlorophyll 0.375 is half way from 0.25 to 0.5 and gives 0.5. At 28
    // degrees the temperature term is exp(-2), which gives 0.04999. Rows with tolerance 0 must be
    // exactly 0.
    const struct {
        const char *name;
        std::optional<double> depth;
        double sst, chl, agg;
        double expected;
        double tolerance;
    } cases[] = {
        {"centre of everything", 100.0, 26.0, 0.1, 0.7, 1.0, 1e-12},
        {"no aggregation keeps the floor", 100.0, 26.0, 0.1, 0.0, 0.648, 1e-12},
        {"no depth, half aggregation", std::nullopt, 26.0, 0.1, 0.35, 0.896, 1e-12},
        {"end of the ideal temperatures", std::nullopt, 28.0, 0.1, 0.7, 0.04999, 1e-5},
        {"chlorophyll half way down the shoulder", std::nullopt, 26.0, 0.375, 0.7, 0.5, 1e-12},
        {"too shallow", 20.0, 26.0, 0.1, 0.7, 0.0, 0},
        {"chlorophyll at the typical minimum", std::nullopt, 26.0, 0.05, 0.7, 0.0, 0},
        {"chlorophyll at the typical maximum", std::nullopt, 26.0, 0.5, 0.7, 0.0, 0},
        {"chlorophyll at the ideal minimum", std::nullopt, 26.0, 0.06, 0.7, 1.0, 1e-12},
        {"chlorophyll at the ideal maximum", std::nullopt, 26.0, 0.25, 0.7, 1.0, 1e-12},
        {"temperature below typical", std::nullopt, 18.9, 0.1, 0.7, 0.0, 0},
        {"temperature above typical", std::nullopt, 30.1, 0.1, 0.7, 0.0, 0},
        {"NaN temperature", std::nullopt, NAN, 0.1, 0.7, 0.0, 0},
        {"NaN chlorophyll", std::nullopt, 26.0, NAN, 0.7, 0.0, 0},
        {"NaN aggregation", std::nullopt, 26.0, 0.1, NAN, 0.0, 0},
        {"NaN depth passes", NAN, 26.0, 0.1, 0.7, 1.0, 1e-12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The call takes aggregation, chlorophyll and temperature in the reverse of the table's
        // order; all three are doubles, so a swap would still compile.
        EXPECT_NEAR(ProductivityScoringService::habitatSuitability(c.depth, mahi(), c.agg, c.chl, c.sst),
                    c.expected, c.tolerance);
    }
    // The typical temperature bounds themselves pass and score by the temperature term.
    EXPECT_GT(ProductivityScoringService::habitatSuitability(std::nullopt, mahi(), 0.7, 0.1, 19.0), 0);
    EXPECT_GT(ProductivityScoringService::habitatSuitability(std::nullopt, mahi(), 0.7, 0.1, 30.0), 0);
}

TEST(HabitatSuitability, StaysANumberForNaNBounds)
{
    const struct {
        const char *name;
        HabitatEdit edit;
    } cases[] = {
        {"aggregation floor", {.aggregationFloor = NAN}},
        {"chlorophyll ideal max", {.chlIdealMaxMgPerM3 = NAN}},
        {"temperature ideal max", {.sstIdealMaxC = NAN}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // 0.1 lies inside the ideal range and 0.3 on the shoulder between 0.25 and 0.5, so the
        // chlorophyll limits are tried on both sides of the normal maximum.
        for (double chl : {0.1, 0.3}) {
            const double s = ProductivityScoringService::habitatSuitability(
                std::nullopt, mahi().copyWith(c.edit), 0.7, chl, 26.0);
            EXPECT_FALSE(std::isnan(s));
            EXPECT_GE(s, 0);
            EXPECT_LE(s, 1);
        }
    }
}

TEST(HabitatEnvelope, QueryFormRoundTrip)
{
    const QStringList params = mahi().toQueryParams();
    // One entry for each of the twelve fields, in a fixed order. The cache key is these entries
    // joined by "&", so a new order or number format gives a different key for the same limits.
    ASSERT_EQ(params.size(), 12);
    EXPECT_EQ(params.mid(0, 2), (QStringList{"sstTypMin=19.0", "sstIdealMin=24.0"}));
    EXPECT_EQ(params.mid(9), (QStringList{"aggFloor=0.6", "aggSat=0.7", "structFloor=0.8"}));
    EXPECT_EQ(mahi().cacheKey(),
              "sstTypMin=19.0&sstIdealMin=24.0&sstIdealMax=28.0&sstTypMax=30.0&chlTypMin=0.05&"
              "chlIdealMin=0.06&chlIdealMax=0.25&chlTypMax=0.5&depthMin=30.0&aggFloor=0.6&"
              "aggSat=0.7&structFloor=0.8");

    // Very small and very large values switch to exponent form. The "+" in 1e+21 must survive the
    // way back: read as a blank, it would spoil the number and the default depth of 30 would stay.
    const HabitatEnvelope edited = mahi().copyWith({.sstIdealMinC = 1e-7, .bottomDepthMinM = 1e21});
    EXPECT_TRUE(edited.cacheKey().contains(QStringLiteral("sstIdealMin=1e-7&")));
    EXPECT_TRUE(edited.cacheKey().contains(QStringLiteral("depthMin=1e+21&")));
    EXPECT_EQ(HabitatEnvelope::fromQuery(habitatQueryPairs(edited.cacheKey()), mahi()), edited);
}

TEST(HabitatEnvelope, FromQueryKeepsDefaultsForMissingOrBadValues)
{
    EXPECT_EQ(HabitatEnvelope::fromQuery({}, mahi()), mahi());
    // Blanks around a number and a leading plus are accepted. Hexadecimal, trailing letters and a
    // double sign are not, and infinity is accepted as "Infinity" but not as "inf".
    const struct {
        const char *value;
        std::optional<double> parsed;  // none: the default stays
    } cases[] = {
        {"27.5", 27.5}, {" 27.5 ", 27.5}, {"-1e-3", -0.001}, {"+2", 2.0}, {"abc", std::nullopt},
        {"", std::nullopt}, {"1.5x", std::nullopt}, {"0x10", std::nullopt}, {"inf", std::nullopt}, {"+-2", std::nullopt},
        {"Infinity", INFINITY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const auto e = HabitatEnvelope::fromQuery({{"sstIdealMax", QString::fromLatin1(c.value)},
                                                   {"unrelated", "5"}},
                                                  mahi());
        EXPECT_EQ(e.sstIdealMaxC, c.parsed.value_or(mahi().sstIdealMaxC));
        // With the one edited field put back, the rest must equal the defaults, so neither a bad
        // value nor the unrelated name touched another field.
        EXPECT_EQ(e.copyWith({.sstIdealMaxC = mahi().sstIdealMaxC}), mahi());
    }
    // "NaN" is parsed as a number, so a NaN limit can reach the scoring; the NaN bounds test above
    // covers that case.
    EXPECT_TRUE(std::isnan(HabitatEnvelope::fromQuery({{"aggSat", "NaN"}}, mahi()).aggregationSaturation));
}

TEST(HabitatEnvelope, StoredTextPairs)
{
    // A pair splits at its first "=", so b keeps "x=y". Entries without a name or without "=" are
    // dropped, the last duplicate wins, and an empty value is kept.
    const auto pairs = habitatQueryPairs(u"a=1&=skip&noequals&b=x=y&a=2&c=");
    EXPECT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs.value("a"), "2");
    EXPECT_EQ(pairs.value("b"), "x=y");
    EXPECT_EQ(pairs.value("c"), "");
}

TEST(HabitatEnvelope, NearlyEqualsAndCopyWith)
{
    // Starting from 0 makes the difference exactly the edited value, with no rounding near the
    // limit. The tolerance itself is excluded: 0.0009 is near, 0.001 is not.
    const HabitatEnvelope flat = mahi().copyWith({.bottomDepthMinM = 0});
    EXPECT_TRUE(flat.nearlyEquals(flat.copyWith({.bottomDepthMinM = 0.0009})));
    EXPECT_FALSE(flat.nearlyEquals(flat.copyWith({.bottomDepthMinM = 0.001})));
    // NaN is not near anything, so such an envelope counts as changed.
    EXPECT_FALSE(mahi().copyWith({.structureFloor = NAN}).nearlyEquals(mahi()));

    HabitatEnvelope odd = mahi();
    odd.aggregationSaturation = 0.9;
    // The edit has eleven members for twelve fields: aggregation saturation can't be edited and
    // must be carried over from the source. The values are positional, so the checks below also
    // pin the member order, with 8 as the chlorophyll maximum and 10 as the aggregation floor.
    const HabitatEnvelope all = odd.copyWith({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(all.aggregationSaturation, 0.9);
    EXPECT_EQ(all.aggregationFloor, 10);
    EXPECT_EQ(all.structureFloor, 11);
    EXPECT_EQ(all.chlTypicalMaxMgPerM3, 8);
}

}  // namespace
}  // namespace qf
