// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

#include <array>

namespace qf {

class KeyValueStore;

// Unit enumerations. The declaration order is part of the contract: conversions and labels are
// picked by a value's position, and the settings screen offers the values in this order.
enum class TempUnit { celsius, fahrenheit };
enum class DepthUnit { meters, feet, fathoms };
enum class DistanceUnit { kilometers, nauticalMiles, miles };
enum class SpeedUnit { kmh, knots, mph };
enum class CoordinateFormat { decimalDegrees, degreesMinutesSeconds };

// Every value of each enumeration, in declaration order.
inline constexpr std::array kTempUnits{TempUnit::celsius, TempUnit::fahrenheit};
inline constexpr std::array kDepthUnits{DepthUnit::meters, DepthUnit::feet, DepthUnit::fathoms};
inline constexpr std::array kDistanceUnits{DistanceUnit::kilometers, DistanceUnit::nauticalMiles,
                                           DistanceUnit::miles};
inline constexpr std::array kSpeedUnits{SpeedUnit::kmh, SpeedUnit::knots, SpeedUnit::mph};
inline constexpr std::array kCoordinateFormats{CoordinateFormat::decimalDegrees,
                                               CoordinateFormat::degreesMinutesSeconds};

// The text under which each value is kept in the key-value store ("C", "ft", "nm", "kn", "dms").
QString storedString(TempUnit unit);
QString storedString(DepthUnit unit);
QString storedString(DistanceUnit unit);
QString storedString(SpeedUnit unit);
QString storedString(CoordinateFormat format);

// Unit labels shown next to numbers: "°C"/"°F", "km"/"nm"/"mi", "km/h"/"kn"/"mph".
QString unitLabel(TempUnit unit);
QString unitLabel(DistanceUnit unit);
QString unitLabel(SpeedUnit unit);

// The user's unit and format preferences and display switches, kept in the key-value store.
// One instance, owned by the application root; screens read the getters and connect changed().
//
// The stored values are read in the constructor (the store serves reads from memory), so the
// getters hold them from the start; listeners are still told once on the next event-loop turn,
// so that those connected right after construction refresh like on any other change.
class SettingsViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr QLatin1String kTempUnitsKey{"temp_units"};
    static constexpr QLatin1String kDepthUnitsKey{"depth_units"};
    static constexpr QLatin1String kDistanceUnitsKey{"distance_units"};
    static constexpr QLatin1String kSpeedUnitsKey{"speed_units"};
    static constexpr QLatin1String kCoordinateFormatKey{"coordinate_format"};
    static constexpr QLatin1String kBackgroundLocationKey{"background_location_enabled"};
    static constexpr QLatin1String kCommunityReportsHiddenKey{"community_reports_hidden"};
    static constexpr QLatin1String kDisplayGeoOutsideRangeKey{"display_geo_outside_range"};

    // store must outlive this object. localeName is the platform's locale name ("en_US"); a
    // name ending in "US" gives Fahrenheit and feet where nothing valid is stored.
    explicit SettingsViewModel(KeyValueStore &store, const QString &localeName = QLocale::system().name(),
                               QObject *parent = nullptr);
    ~SettingsViewModel() override;

    TempUnit tempUnit() const { return m_tempUnit; }
    DepthUnit depthUnit() const { return m_depthUnit; }
    DistanceUnit distanceUnit() const { return m_distanceUnit; }
    SpeedUnit speedUnit() const { return m_speedUnit; }
    CoordinateFormat coordinateFormat() const { return m_coordinateFormat; }
    bool backgroundLocationEnabled() const { return m_backgroundLocationEnabled; }
    bool communityReportsHidden() const { return m_communityReportsHidden; }  // stored only; no setter
    bool displayGeoOutsideRange() const { return m_displayGeoOutsideRange; }

    // Each setter assigns, emits changed() (also when the value is unchanged), then writes the
    // store. Returns false when the write failed: the new value then stays in memory only.
    bool setTempUnit(TempUnit unit);
    bool setDepthUnit(DepthUnit unit);
    bool setDistanceUnit(DistanceUnit unit);
    bool setSpeedUnit(SpeedUnit unit);
    bool setCoordinateFormat(CoordinateFormat format);
    bool setBackgroundLocationEnabled(bool enabled);
    bool setDisplayGeoOutsideRange(bool display);

    // "12.5 kn" when the unit starts with an ASCII letter, "21°C" / "35%" otherwise, the value
    // alone for an empty unit.
    static QString formatWithUnit(const QString &value, const QString &unit);

    QString distanceLabel() const { return unitLabel(m_distanceUnit); }
    QString speedLabel() const { return unitLabel(m_speedUnit); }

    // Degrees in, text in the chosen coordinate format: "25.7617" (four decimals, no letter) or
    // 33°51'37"N. A value that is not finite gives "-".
    QString formatCoordinate(bool isLatitude, double degrees) const;
    // "25.7617, -80.1918" or the two degree-minute-second texts joined by a blank.
    QString formatCoordinates(double latitude, double longitude) const;
    // Minimum and maximum in degrees Celsius, shown rounded in the chosen unit: "17-21°C", "63-70°F".
    QString formatTempRange(double minCelsius, double maxCelsius) const;

    // True when the locale name ends in "US" (an encoding or modifier suffix such as ".UTF-8"
    // is ignored). An empty name is not a United States one.
    static bool isUnitedStatesLocale(const QString &localeName);

Q_SIGNALS:
    void changed();

private:
    void load(bool unitedStates);
    // Assigns, notifies, then writes the value's stored form under key.
    template <typename T>
    bool update(T &field, T value, QLatin1String key);

    KeyValueStore *const m_store;
    TempUnit m_tempUnit = TempUnit::celsius;
    DepthUnit m_depthUnit = DepthUnit::meters;
    DistanceUnit m_distanceUnit = DistanceUnit::nauticalMiles;
    SpeedUnit m_speedUnit = SpeedUnit::knots;
    CoordinateFormat m_coordinateFormat = CoordinateFormat::decimalDegrees;
    bool m_backgroundLocationEnabled = false;
    bool m_communityReportsHidden = false;
    bool m_displayGeoOutsideRange = false;
};

}  // namespace qf
