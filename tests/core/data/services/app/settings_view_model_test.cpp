// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/settings_view_model.h"

#include "core/utils/key_value_store.h"
#include "core/utils/sqlite_key_value_store.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace qf;

// Checks the settings view model: defaults taken from the locale, the mapping of stored strings to
// units, the order of notice and write in the setters, and the text formatting. Most tests use an
// in-memory store; one reopens an SQLite file to show that values last. The view model reads its
// store when built; a setter changes the value in memory, emits changed and then writes. The
// formatting tests use the same setters to switch units from row to row.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// In these rows the region decides and not the language: es_US gets Fahrenheit and feet like
// en_US, and en_GB does not. An encoding suffix such as .UTF-8 does not hide the region. Distance,
// speed and coordinate format have the same default in each row.
TEST(SettingsViewModel, EmptyStoreDefaultsFollowTheLocale)
{
    struct Case {
        const char *locale;
        TempUnit temp;
        DepthUnit depth;
    } const cases[] = {
        {"en_US", TempUnit::fahrenheit, DepthUnit::feet},
        {"es_US", TempUnit::fahrenheit, DepthUnit::feet},
        {"en_US.UTF-8", TempUnit::fahrenheit, DepthUnit::feet},
        {"en_GB", TempUnit::celsius, DepthUnit::meters},
        {"de_DE", TempUnit::celsius, DepthUnit::meters},
        {"", TempUnit::celsius, DepthUnit::meters},
        {"C", TempUnit::celsius, DepthUnit::meters},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        MemoryKeyValueStore store;
        SettingsViewModel vm(store, QString::fromLatin1(c.locale));
        EXPECT_EQ(vm.tempUnit(), c.temp);
        EXPECT_EQ(vm.depthUnit(), c.depth);
        EXPECT_EQ(vm.distanceUnit(), DistanceUnit::nauticalMiles);
        EXPECT_EQ(vm.speedUnit(), SpeedUnit::knots);
        EXPECT_EQ(vm.coordinateFormat(), CoordinateFormat::decimalDegrees);
        EXPECT_FALSE(vm.backgroundLocationEnabled());
        EXPECT_FALSE(vm.communityReportsHidden());
        EXPECT_FALSE(vm.displayGeoOutsideRange());
        EXPECT_TRUE(store.keys().isEmpty()) << "loading must not write";
    }
}

// Each key is judged on its own: a value that is unknown or of the wrong type gives that one
// setting its default, while the others still load.
TEST(SettingsViewModel, StoredValuesMapExactlyAndJunkFallsBack)
{
    MemoryKeyValueStore store;
    store.setString(SettingsViewModel::kTempUnitsKey, QStringLiteral("C"));          // beats the US default
    store.setString(SettingsViewModel::kDepthUnitsKey, QStringLiteral("fathoms"));   // junk: US default
    store.setString(SettingsViewModel::kDistanceUnitsKey, QStringLiteral("mi"));
    store.setString(SettingsViewModel::kSpeedUnitsKey, QStringLiteral("kts"));       // junk: knots
    store.setInt(SettingsViewModel::kCoordinateFormatKey, 1);                        // wrong type
    store.setBool(SettingsViewModel::kCommunityReportsHiddenKey, true);
    store.setString(SettingsViewModel::kBackgroundLocationKey, QStringLiteral("true"));  // wrong type
    SettingsViewModel vm(store, QStringLiteral("en_US"));
    EXPECT_EQ(vm.tempUnit(), TempUnit::celsius);
    // The stored form of fathoms is "ftm", so the full word is not recognized and the en_US
    // default of feet stands.
    EXPECT_EQ(vm.depthUnit(), DepthUnit::feet);
    EXPECT_EQ(vm.distanceUnit(), DistanceUnit::miles);
    EXPECT_EQ(vm.speedUnit(), SpeedUnit::knots);
    EXPECT_EQ(vm.coordinateFormat(), CoordinateFormat::decimalDegrees);
    EXPECT_TRUE(vm.communityReportsHidden());
    EXPECT_FALSE(vm.backgroundLocationEnabled());

    // Matching is exact: "NM" and "nm" both end at nautical miles, "KM" does not read as km.
    for (const char *stored : {"nm", "NM", "KM"}) {
        SCOPED_TRACE(stored);
        MemoryKeyValueStore s;
        s.setString(SettingsViewModel::kDistanceUnitsKey, QString::fromLatin1(stored));
        // Nautical miles is also the default, so "KM" is the telling row: a match that ignored
        // case would give kilometers.
        EXPECT_EQ(SettingsViewModel(s, QStringLiteral("en_GB")).distanceUnit(), DistanceUnit::nauticalMiles);
    }
}

// All rows share one view model and one store, so they build on each other: the second speed row
// replaces the first, and the last row sets a flag that is already true.
TEST(SettingsViewModel, SettersNotifyBeforeWritingAndStoreTheirStrings)
{
    MemoryKeyValueStore store;
    SettingsViewModel vm(store, QStringLiteral("en_GB"));
    struct Case {
        // Wraps the setter call so that setters with different argument types fit in one table.
        // The bool it returns tells whether the write succeeded.
        std::function<bool()> set;
        QLatin1String key;
        KeyValueStore::Value stored;
    };
    const Case cases[] = {
        {[&] { return vm.setTempUnit(TempUnit::fahrenheit); }, SettingsViewModel::kTempUnitsKey, QStringLiteral("F")},
        {[&] { return vm.setDepthUnit(DepthUnit::fathoms); }, SettingsViewModel::kDepthUnitsKey, QStringLiteral("ftm")},
        {[&] { return vm.setDistanceUnit(DistanceUnit::kilometers); }, SettingsViewModel::kDistanceUnitsKey, QStringLiteral("km")},
        {[&] { return vm.setSpeedUnit(SpeedUnit::mph); }, SettingsViewModel::kSpeedUnitsKey, QStringLiteral("mph")},
        {[&] { return vm.setSpeedUnit(SpeedUnit::kmh); }, SettingsViewModel::kSpeedUnitsKey, QStringLiteral("km/h")},
        {[&] { return vm.setCoordinateFormat(CoordinateFormat::degreesMinutesSeconds); }, SettingsViewModel::kCoordinateFormatKey, QStringLiteral("dms")},
        {[&] { return vm.setBackgroundLocationEnabled(true); }, SettingsViewModel::kBackgroundLocationKey, true},
        {[&] { return vm.setDisplayGeoOutsideRange(true); }, SettingsViewModel::kDisplayGeoOutsideRangeKey, true},
        // Unchanged values still notify and write.
        {[&] { return vm.setDisplayGeoOutsideRange(true); }, SettingsViewModel::kDisplayGeoOutsideRangeKey, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key.data());
        // An earlier row may have written the same key. With it gone, the listener can tell that
        // the write has not happened yet, and the comparison below proves that this very call made
        // it.
        store.remove(c.key);
        int notified = 0;
        const auto conn = QObject::connect(&vm, &SettingsViewModel::changed, &vm, [&] {
            ++notified;
            EXPECT_FALSE(store.contains(c.key)) << "listeners run before the write";
        });
        EXPECT_TRUE(c.set());
        // The listener holds references to this round's counter and case. Left connected, it would
        // run again in the next round, after the counter is gone.
        QObject::disconnect(conn);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(store.value(c.key), c.stored);
    }
    EXPECT_EQ(vm.speedUnit(), SpeedUnit::kmh);
    EXPECT_TRUE(vm.backgroundLocationEnabled());

    // A failing write is reported and keeps the new value in memory only.
    store.setFailWrites(true);
    EXPECT_FALSE(vm.setTempUnit(TempUnit::celsius));
    EXPECT_EQ(vm.tempUnit(), TempUnit::celsius);
    // "F" comes from the first row of the table. The failed write leaves it in the store while the
    // view model already answers Celsius, so the two differ until a later write succeeds.
    EXPECT_EQ(store.getString(SettingsViewModel::kTempUnitsKey), QStringLiteral("F"));
}

TEST(SettingsViewModel, SurvivesARestartAndTellsListenersOnceAfterLoading)
{
    const QString path = test::tempDir() + QStringLiteral("/settings.sqlite");
    {
        // The inner scope ends the first session before the file is opened again. The view model
        // is declared after the store it uses, so it is destroyed first.
        auto store = SqliteKeyValueStore::open(path);
        ASSERT_TRUE(store);
        SettingsViewModel vm(*store, QStringLiteral("en_US"));
        // Each value set here differs from its en_US default, so a setting that was not saved or
        // not loaded would show up below as the default.
        vm.setTempUnit(TempUnit::celsius);
        vm.setDepthUnit(DepthUnit::fathoms);
        vm.setDistanceUnit(DistanceUnit::miles);
        vm.setSpeedUnit(SpeedUnit::kmh);
        vm.setCoordinateFormat(CoordinateFormat::degreesMinutesSeconds);
        vm.setBackgroundLocationEnabled(true);
        vm.setDisplayGeoOutsideRange(true);
    }
    auto store = SqliteKeyValueStore::open(path);
    ASSERT_TRUE(store);
    SettingsViewModel vm(*store, QStringLiteral("en_US"));
    // The spy can only be attached once the constructor has returned, yet it must still see the
    // notice about loading. The signal therefore has to come later, through the event loop.
    QSignalSpy spy(&vm, &SettingsViewModel::changed);
    EXPECT_EQ(vm.tempUnit(), TempUnit::celsius);
    EXPECT_EQ(vm.depthUnit(), DepthUnit::fathoms);
    EXPECT_EQ(vm.distanceUnit(), DistanceUnit::miles);
    EXPECT_EQ(vm.speedUnit(), SpeedUnit::kmh);
    EXPECT_EQ(vm.coordinateFormat(), CoordinateFormat::degreesMinutesSeconds);
    EXPECT_TRUE(vm.backgroundLocationEnabled());
    EXPECT_TRUE(vm.displayGeoOutsideRange());
    // The values are loaded already, but no events have been processed since construction, so the
    // notice is still pending.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return spy.count() == 1; }));
    // Another pass through the event loop would deliver a second notice if one were queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// A space is put in only when the unit starts with an ASCII letter: "5" and "kn" give "5 kn",
// while "°F", "%" and even "é" are joined directly. Only the first character counts, so "7" and
// "1x" give "71x". The value plays no part, so an empty one still gets the space.
TEST(SettingsViewModel, FormatWithUnitSpacesOnlyBeforeLetters)
{
    struct Case {
        QString value, unit, expected;
    } const cases[] = {
        {"5", "", "5"},       {"5", "kn", "5 kn"},  {"5", "°F", "5°F"},   {"5", "m", "5 m"},
        {"35", "%", "35%"},   {"7", "Z", "7 Z"},    {"7", "é", "7é"},     {"7", "1x", "71x"},
        {"", "kn", " kn"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.value + u'|' + c.unit).toStdString());
        EXPECT_EQ(SettingsViewModel::formatWithUnit(c.value, c.unit), c.expected);
    }
}

TEST(SettingsViewModel, FormatsCoordinatesInBothFormats)
{
    MemoryKeyValueStore store;
    SettingsViewModel vm(store, QStringLiteral("en_GB"));
    struct Case {
        // Selects the letter in the degree form: N or S for a latitude, E or W for a longitude.
        // The sign shows only in that letter, while the decimal form keeps the minus.
        bool isLatitude;
        double value;
        // Null marks the huge value, whose long run of digits is checked by its start and end
        // only.
        const char *decimal;
        const char *dms;
    } const cases[] = {
        {true, 12.5, "12.5000", "12°30'00\"N"},
        {true, -0.5, "-0.5000", "0°30'00\"S"},
        {true, 10.99999, "11.0000", "11°00'00\"N"},      // 60 s carry into minutes, then degrees
        {false, -75.2, "-75.2000", "75°12'00\"W"},
        {false, -0.0, "0.0000", "0°00'00\"E"},          // minus zero is not negative
        {false, 179.99999, "180.0000", "180°00'00\"E"},
        {true, 33.8603, "33.8603", "33°51'37\"N"},
        {false, -118.4067, "-118.4067", "118°24'24\"W"},
        {true, -90, "-90.0000", "90°00'00\"S"},
        {false, 1e300, nullptr, nullptr},                // finite but huge: no integer overflow
        {true, kNaN, "-", "-"},
        {false, kInf, "-", "-"},
        {false, -kInf, "-", "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The view model keeps its format from the row before, so each round sets it ahead of each
        // call.
        vm.setCoordinateFormat(CoordinateFormat::decimalDegrees);
        const QString decimal = vm.formatCoordinate(c.isLatitude, c.value);
        vm.setCoordinateFormat(CoordinateFormat::degreesMinutesSeconds);
        const QString dms = vm.formatCoordinate(c.isLatitude, c.value);
        if (!c.decimal) {
            // A double of this size has no fraction, so minutes and seconds must be zero. The
            // value is a positive longitude, hence the E.
            EXPECT_TRUE(dms.startsWith(QStringLiteral("1000000")) && dms.endsWith(QStringLiteral("°00'00\"E"))) << dms.toStdString();
            continue;
        }
        EXPECT_EQ(decimal, QString::fromUtf8(c.decimal));
        EXPECT_EQ(dms, QString::fromUtf8(c.dms));
    }

    vm.setCoordinateFormat(CoordinateFormat::decimalDegrees);
    // Takes latitude first, then longitude. The decimal pair is joined by a comma and a space, the
    // degree pair by a space alone, since its letters already tell the two apart.
    EXPECT_EQ(vm.formatCoordinates(33.8603, -118.4067), QStringLiteral("33.8603, -118.4067"));
    // Rounded to four places, not cut: -80.19176 becomes -80.1918.
    EXPECT_EQ(vm.formatCoordinates(25.76171, -80.19176), QStringLiteral("25.7617, -80.1918"));
    vm.setCoordinateFormat(CoordinateFormat::degreesMinutesSeconds);
    EXPECT_EQ(vm.formatCoordinates(33.8603, -118.4067), QStringLiteral("33°51'37\"N 118°24'24\"W"));
}

// Limits are passed in Celsius, converted to the chosen unit and only then rounded: 17 × 9 / 5 +
// 32 = 62.6 gives 63. A limit that is not a number prints as "-", so with the separator the text
// starts with two dashes.
TEST(SettingsViewModel, FormatsTemperatureRangesAndLabelsInEveryUnit)
{
    MemoryKeyValueStore store;
    SettingsViewModel vm(store, QStringLiteral("en_GB"));
    struct Case {
        TempUnit unit;
        double min, max;
        const char *expected;
    } const cases[] = {
        {TempUnit::celsius, 17, 21, "17-21°C"},
        {TempUnit::fahrenheit, 17, 21, "63-70°F"},      // 62.6 and 69.8
        {TempUnit::celsius, -2.5, 5, "-3-5°C"},          // halves away from zero
        {TempUnit::celsius, -0.4, 0.5, "0-1°C"},         // no "-0"
        {TempUnit::fahrenheit, -40, 100, "-40-212°F"},
        {TempUnit::celsius, kNaN, 3, "--3°C"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        vm.setTempUnit(c.unit);
        EXPECT_EQ(vm.formatTempRange(c.min, c.max), QString::fromUtf8(c.expected));
    }

    // Labels are paired with kDistanceUnits by position, so a change to the order or length of
    // that array needs the same change here. A fourth unit would index past the end of this list.
    const QStringList distance = {"km", "nm", "mi"};
    for (std::size_t i = 0; i < kDistanceUnits.size(); ++i) {
        vm.setDistanceUnit(kDistanceUnits[i]);
        EXPECT_EQ(vm.distanceLabel(), distance[qsizetype(i)]);
    }
    // Paired by position with kSpeedUnits in the same way.
    const QStringList speed = {"km/h", "kn", "mph"};
    for (std::size_t i = 0; i < kSpeedUnits.size(); ++i) {
        vm.setSpeedUnit(kSpeedUnits[i]);
        EXPECT_EQ(vm.speedLabel(), speed[qsizetype(i)]);
    }
}

}  // namespace
