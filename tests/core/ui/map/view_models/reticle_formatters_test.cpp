// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/reticle_formatters.h"

#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/app_localizations_lookup.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/utils/key_value_store.h"

#include <gtest/gtest.h>

namespace qf::test {
namespace {

using Status = DataPointRangeStatus;

// Checks the text the reticle formatters produce from a state: depth, data value, layer label and
// species code. The tests are tables in which an empty optional means that no text is to be shown.
// Values pass through a settings object that picks the units, so each row sets its units before
// formatting. The state built here carries a value, its range status and, in displayValue, the
// window end that is printed when the value lies outside the window.
ReticleState sample(const QString &type, std::optional<double> value, Status status = Status::inRange,
                    std::optional<double> bound = std::nullopt)
{
    ReticleState s;
    s.dataType = type;
    s.value = value;
    s.rangeStatus = status;
    s.displayValue = bound;
    s.visible = true;
    return s;
}

// The static keeps the looked-up catalogue alive, so the returned reference stays valid after the
// call, and the lookup runs once.
const AppLocalizations &english()
{
    static const auto catalogue = lookupAppLocalizations(LocaleTag::fromName(u"en")).catalogue;
    return *catalogue;
}

class ReticleFormattersTest : public testing::Test {
protected:
    MemoryKeyValueStore store;
    // Must stay below the store, since members are initialised in declaration order and the
    // settings take the store in their constructor.
    SettingsViewModel settings{store, QStringLiteral("en_GB")};
};

TEST_F(ReticleFormattersTest, DepthIsSteppedConvertedAndGrouped)
{
    // Rounding follows the unit conversion: 100 m is 328.08 ft and shows as 330 ft, and 54.68
    // fathoms show as 55 ftm. The step grows with depth, so 1232 gives 1,230 while 5678 gives
    // 5,700. From both sides, 498 and 502 meet at 500. A depth of 1 m, a negative one and a
    // missing one give no text.
    const struct {
        std::optional<double> metres;
        DepthUnit unit;
        const char *locale;
        std::optional<QString> text;
    } cases[] = {
        {1232, DepthUnit::meters, "en", QStringLiteral("1,230 m")},
        {1234, DepthUnit::meters, "en", QStringLiteral("1,240 m")},  // 1235, then on to the next ten
        {5678, DepthUnit::meters, "en", QStringLiteral("5,700 m")},
        {498, DepthUnit::meters, "en", QStringLiteral("500 m")},
        {502, DepthUnit::meters, "en", QStringLiteral("500 m")},
        {100, DepthUnit::feet, "en", QStringLiteral("330 ft")},
        {100, DepthUnit::fathoms, "en", QStringLiteral("55 ftm")},
        {1, DepthUnit::meters, "en", std::nullopt},
        {-40, DepthUnit::meters, "en", std::nullopt},
        {std::nullopt, DepthUnit::meters, "en", std::nullopt},
        {1232, DepthUnit::meters, "ja", QStringLiteral("1,230 m")},
        // Languages whose own digits differ write the Western ones of the other tabs.
        {1232, DepthUnit::meters, "ar", QStringLiteral("1,230 m")},
        {1232, DepthUnit::meters, "fa", QStringLiteral("1,230 m")},
        {40, DepthUnit::meters, "ar", QStringLiteral("40 m")},
    };
    for (const auto &c : cases) {
        // The -1 only labels a missing depth in a failure message; the formatter still receives
        // the empty optional.
        SCOPED_TRACE(testing::Message() << c.metres.value_or(-1) << " " << int(c.unit) << " " << c.locale);
        settings.setDepthUnit(c.unit);
        // Only the depth is filled in, so the text must not depend on a data type, a value or the
        // visible flag being set.
        ReticleState s;
        s.depth = c.metres;
        EXPECT_EQ(ReticleFormatters::depth(s, settings, QLatin1String(c.locale)), c.text);
    }
}

// Inputs come in one fixed unit per layer and are converted for display: SST in °F, so 70.1 gives
// (70.1 - 32) × 5/9 = 21.2°C; currents in m/s, so 1 gives 1.9 kn, 3.6 km/h or 2.2 mph; sea surface
// height in metres, so -0.123 gives -12 cm.
TEST_F(ReticleFormattersTest, ValuesInTheUsersUnitsWithTheWindowEnds)
{
    const struct {
        // Outside the window the bound is printed in place of the value: 90 with an upper end of
        // 86 °F reads >30°C, without a trailing decimal. A zero in range gives no text for SST,
        // Chl, sea surface height and Productivity, yet a Chl of zero marked below still shows
        // <0.01. A missing value gives nothing even when a status and bound are present.
        ReticleState state;
        TempUnit temp;
        DepthUnit depth;
        SpeedUnit speed;
        // Some layers are shown in steps. Productivity is cut into fifths and rounded up: 0.41 × 5
        // = 2.05 gives 3/5, and 0.05 gives 1/5. Dive Visibility uses coarser steps as it grows, so
        // 3.2 m shows 4 m and 47 m shows 50 m, with 0.2 m raised to 2 m. In feet, 10 m is 32.8 and
        // shows 35 ft. Mixed Layer Depth keeps whole units instead: 25.4 m is 83.3 ft and shows 83
        // ft.
        std::optional<QString> text;
    } cases[] = {
        {sample("SST", 70.1), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QString::fromUtf8("21.2°C")},
        {sample("SST", 70.1), TempUnit::fahrenheit, DepthUnit::meters, SpeedUnit::knots, QString::fromUtf8("70.1°F")},
        {sample("SST", 90, Status::above, 86), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QString::fromUtf8(">30°C")},
        {sample("SST", 60, Status::below, 70.7), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QString::fromUtf8("<21.5°C")},
        {sample("SST", -3, Status::below, 32), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QString::fromUtf8("<0°C")},
        {sample("SST", 0), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, std::nullopt},
        {sample("Chl", 0.356), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QString::fromUtf8("0.36 mg/m³")},
        {sample("Chl", 0), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, std::nullopt},
        {sample("Chl", 0, Status::below, 0.01), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QString::fromUtf8("<0.01 mg/m³")},
        {sample("Sea Surface Height", 0.004), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QStringLiteral("+0 cm")},
        {sample("Sea Surface Height", -0.123), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QStringLiteral("-12 cm")},
        {sample("Sea Surface Height", 0), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, std::nullopt},
        {sample("Currents", 1), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("1.9 kn")},
        {sample("Currents", 1), TempUnit::celsius, DepthUnit::meters, SpeedUnit::kmh, QStringLiteral("3.6 km/h")},
        {sample("Currents", 1), TempUnit::celsius, DepthUnit::meters, SpeedUnit::mph, QStringLiteral("2.2 mph")},
        {sample("Productivity", 0.05), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("1/5")},
        {sample("Productivity", 0.41), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("3/5")},
        {sample("Productivity", 1.0), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("5/5")},
        {sample("Productivity", 0), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, std::nullopt},
        {sample("Dive Visibility", 3.2), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("4 m")},
        {sample("Dive Visibility", 0.2), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("2 m")},
        {sample("Dive Visibility", 47), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("50 m")},
        {sample("Dive Visibility", 64), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("60 m")},
        {sample("Dive Visibility", 10), TempUnit::celsius, DepthUnit::feet, SpeedUnit::knots, QStringLiteral("35 ft")},
        {sample("Mixed Layer Depth", 25.4), TempUnit::celsius, DepthUnit::feet, SpeedUnit::knots,
         QStringLiteral("83 ft")},
        {sample("Mixed Layer Depth", 25.4), TempUnit::celsius, DepthUnit::fathoms, SpeedUnit::knots,
         QStringLiteral("14 ftm")},
        {sample("SSS", 35.04), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, QStringLiteral("35.0 PSU")},
        {sample("Dissolved Oxygen", 212.5), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         QString::fromUtf8("213 mmol/m³")},
        {sample("True", 12), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, std::nullopt},
        {sample("SST", std::nullopt), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots, std::nullopt},
        {sample("SST", std::nullopt, Status::above, 86), TempUnit::celsius, DepthUnit::meters, SpeedUnit::knots,
         std::nullopt},
    };
    for (const auto &c : cases) {
        // The data type is dereferenced without a check, so every row needs one. The -999 stands
        // for a missing value in the failure message only.
        SCOPED_TRACE(testing::Message() << c.state.dataType->toStdString() << " " << c.state.value.value_or(-999));
        // All three units are set for each row because the settings object is shared by the loop
        // and would otherwise keep the previous row's choice.
        settings.setTempUnit(c.temp);
        settings.setDepthUnit(c.depth);
        settings.setSpeedUnit(c.speed);
        EXPECT_EQ(ReticleFormatters::dataValue(c.state, settings), c.text);
    }
}

TEST(ReticleFormatters, LabelsNameTheLayerOrTheSpecies)
{
    // For Productivity the source decides the label: a known species gives its code, Aggregation
    // gives AGG, and anything else falls back to HAB. The match is case-sensitive, so mahi gives
    // DOL but Mahi gives HAB. Other layers are labelled by type, so True with source VIIRS stays
    // True, and a type with no label, such as Wind, gives none.
    const struct {
        std::optional<QString> type;
        std::optional<QString> source;
        std::optional<QString> label;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("Productivity"), QStringLiteral("Aggregation"), QStringLiteral("AGG")},
        {QStringLiteral("Productivity"), QStringLiteral("mahi"), QStringLiteral("DOL")},
        {QStringLiteral("Productivity"), QStringLiteral("bluefinAtlantic"), QStringLiteral("ABFT")},
        {QStringLiteral("Productivity"), QStringLiteral("Mahi"), QStringLiteral("HAB")},
        {QStringLiteral("Productivity"), std::nullopt, QStringLiteral("HAB")},
        {QStringLiteral("True"), QStringLiteral("VIIRS"), QStringLiteral("True")},
        {QStringLiteral("Chl"), std::nullopt, QStringLiteral("Chl")},
        {QStringLiteral("SST"), std::nullopt, QStringLiteral("SST")},
        {QStringLiteral("Currents"), std::nullopt, QStringLiteral("Currents")},
        {QStringLiteral("Dive Visibility"), std::nullopt, QStringLiteral("Dive Visibility")},
        {QStringLiteral("Sea Surface Height"), std::nullopt, QStringLiteral("SLA")},
        {QStringLiteral("Mixed Layer Depth"), std::nullopt, QStringLiteral("MLD")},
        {QStringLiteral("SSS"), std::nullopt, QStringLiteral("SSS")},
        {QStringLiteral("Dissolved Oxygen"), std::nullopt, QStringLiteral("DO")},
        {QStringLiteral("Wind"), std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.value_or(QStringLiteral("none")).toStdString());
        ReticleState s;
        s.dataType = c.type;
        s.instrument = c.source;
        EXPECT_EQ(ReticleFormatters::dataLabel(english(), s), c.label);
    }
    // Asked directly by id, these two species add codes that the table above does not reach
    // through a label.
    EXPECT_EQ(ReticleFormatters::speciesCode(FishId::yellowfin), QStringLiteral("YFT"));
    EXPECT_EQ(ReticleFormatters::speciesCode(FishId::wahoo), QStringLiteral("WAHO"));
}

}  // namespace
}  // namespace qf::test
