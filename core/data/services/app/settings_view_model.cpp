// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/services/app/settings_view_model.h"

#include "core/utils/key_value_store.h"
#include "core/utils/rounding.h"

#include <QLoggingCategory>
#include <QTimer>

#include <cmath>

namespace qf {

Q_LOGGING_CATEGORY(lcSettings, "qf.settings")

QString storedString(TempUnit unit)
{
    return unit == TempUnit::fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

QString storedString(DepthUnit unit)
{
    switch (unit) {
    case DepthUnit::feet: return QStringLiteral("ft");
    case DepthUnit::fathoms: return QStringLiteral("ftm");
    case DepthUnit::meters: break;
    }
    return QStringLiteral("m");
}

QString storedString(DistanceUnit unit) { return unitLabel(unit); }
QString storedString(SpeedUnit unit) { return unitLabel(unit); }

QString storedString(CoordinateFormat format)
{
    return format == CoordinateFormat::degreesMinutesSeconds ? QStringLiteral("dms") : QStringLiteral("dd");
}

QString unitLabel(TempUnit unit)
{
    return unit == TempUnit::fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

QString unitLabel(DistanceUnit unit)
{
    switch (unit) {
    case DistanceUnit::kilometers: return QStringLiteral("km");
    case DistanceUnit::miles: return QStringLiteral("mi");
    case DistanceUnit::nauticalMiles: break;
    }
    return QStringLiteral("nm");
}

QString unitLabel(SpeedUnit unit)
{
    switch (unit) {
    case SpeedUnit::kmh: return QStringLiteral("km/h");
    case SpeedUnit::mph: return QStringLiteral("mph");
    case SpeedUnit::knots: break;
    }
    return QStringLiteral("kn");
}

namespace {

// The value whose stored string equals text, else fallback. Case matters: "NM" is not "nm".
template <typename Enum, std::size_t N>
Enum fromStored(const std::optional<QString> &text, const std::array<Enum, N> &values, Enum fallback)
{
    if (text) {
        for (Enum v : values) {
            if (storedString(v) == *text)
                return v;
        }
    }
    return fallback;
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// 12.5 as a latitude gives 12°30'00"N. Seconds are rounded half away from zero and carry into
// the minutes, the minutes into the degrees.
QString toDms(bool isLatitude, double degrees)
{
    if (!std::isfinite(degrees))
        return QStringLiteral("-");
    const bool negative = degrees < 0;  // -0.0 is not negative
    const double abs = std::fabs(degrees);
    double whole = std::floor(abs);
    const double minutesReal = (abs - whole) * 60.0;
    int minutes = static_cast<int>(std::floor(minutesReal));  // 0..59: abs - whole is below 1
    int seconds = static_cast<int>(roundHalfAwayFromZero((minutesReal - minutes) * 60.0));
    if (seconds >= 60) {
        seconds = 0;
        ++minutes;
    }
    if (minutes >= 60) {
        minutes = 0;
        whole += 1;
    }
    const QLatin1Char letter = isLatitude ? QLatin1Char(negative ? 'S' : 'N') : QLatin1Char(negative ? 'W' : 'E');
    // The degrees stay a double: a huge finite value must not overflow an integer cast.
    return QString::number(whole, 'f', 0) + u'°' + twoDigits(minutes) + u'\'' + twoDigits(seconds) + u'"' + letter;
}

QString decimalDegrees(double degrees)
{
    return std::isfinite(degrees) ? QString::number(degrees, 'f', 4) : QStringLiteral("-");
}

QString roundedInteger(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("-");
    // + 0.0 turns a rounded -0 into 0, so -0.4 shows as "0".
    return QString::number(roundHalfAwayFromZero(value) + 0.0, 'f', 0);
}

}  // namespace

SettingsViewModel::SettingsViewModel(KeyValueStore &store, const QString &localeName, QObject *parent)
    : QObject(parent), m_store(&store)
{
    load(isUnitedStatesLocale(localeName));
    QTimer::singleShot(0, this, &SettingsViewModel::changed);
}

SettingsViewModel::~SettingsViewModel() = default;

bool SettingsViewModel::isUnitedStatesLocale(const QString &localeName)
{
    QStringView name(localeName);
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'.' || name[i] == u'@') {
            name = name.left(i);
            break;
        }
    }
    return name.endsWith(u"US");
}

void SettingsViewModel::load(bool unitedStates)
{
    m_tempUnit = fromStored(m_store->getString(kTempUnitsKey), kTempUnits,
                            unitedStates ? TempUnit::fahrenheit : TempUnit::celsius);
    m_depthUnit = fromStored(m_store->getString(kDepthUnitsKey), kDepthUnits,
                             unitedStates ? DepthUnit::feet : DepthUnit::meters);
    m_distanceUnit = fromStored(m_store->getString(kDistanceUnitsKey), kDistanceUnits, DistanceUnit::nauticalMiles);
    m_speedUnit = fromStored(m_store->getString(kSpeedUnitsKey), kSpeedUnits, SpeedUnit::knots);
    m_coordinateFormat = fromStored(m_store->getString(kCoordinateFormatKey), kCoordinateFormats,
                                    CoordinateFormat::decimalDegrees);
    m_backgroundLocationEnabled = m_store->getBool(kBackgroundLocationKey).value_or(false);
    m_communityReportsHidden = m_store->getBool(kCommunityReportsHiddenKey).value_or(false);
    m_displayGeoOutsideRange = m_store->getBool(kDisplayGeoOutsideRangeKey).value_or(false);
}

namespace {
template <typename Enum>
KeyValueStore::Value storedValue(Enum v) { return storedString(v); }
KeyValueStore::Value storedValue(bool v) { return v; }
}  // namespace

template <typename T>
bool SettingsViewModel::update(T &field, T value, QLatin1String key)
{
    field = value;
    Q_EMIT changed();
    const bool ok = m_store->setValue(key, storedValue(value));
    if (!ok)
        qCWarning(lcSettings) << "could not store" << key;
    return ok;
}

bool SettingsViewModel::setTempUnit(TempUnit unit) { return update(m_tempUnit, unit, kTempUnitsKey); }
bool SettingsViewModel::setDepthUnit(DepthUnit unit) { return update(m_depthUnit, unit, kDepthUnitsKey); }
bool SettingsViewModel::setDistanceUnit(DistanceUnit unit) { return update(m_distanceUnit, unit, kDistanceUnitsKey); }
bool SettingsViewModel::setSpeedUnit(SpeedUnit unit) { return update(m_speedUnit, unit, kSpeedUnitsKey); }

bool SettingsViewModel::setCoordinateFormat(CoordinateFormat format)
{
    return update(m_coordinateFormat, format, kCoordinateFormatKey);
}

bool SettingsViewModel::setBackgroundLocationEnabled(bool enabled)
{
    return update(m_backgroundLocationEnabled, enabled, kBackgroundLocationKey);
}

bool SettingsViewModel::setDisplayGeoOutsideRange(bool display)
{
    return update(m_displayGeoOutsideRange, display, kDisplayGeoOutsideRangeKey);
}

QString SettingsViewModel::formatWithUnit(const QString &value, const QString &unit)
{
    if (unit.isEmpty())
        return value;
    const char16_t first = unit.front().unicode();
    const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    if (letter)
        return value + u' ' + unit;
    return value + unit;
}

QString SettingsViewModel::formatCoordinate(bool isLatitude, double degrees) const
{
    return m_coordinateFormat == CoordinateFormat::degreesMinutesSeconds ? toDms(isLatitude, degrees)
                                                                         : decimalDegrees(degrees);
}

QString SettingsViewModel::formatCoordinates(double latitude, double longitude) const
{
    if (m_coordinateFormat == CoordinateFormat::degreesMinutesSeconds)
        return toDms(true, latitude) + u' ' + toDms(false, longitude);
    return decimalDegrees(latitude) + u", " + decimalDegrees(longitude);
}

QString SettingsViewModel::formatTempRange(double minCelsius, double maxCelsius) const
{
    const bool f = m_tempUnit == TempUnit::fahrenheit;
    const auto shown = [f](double c) { return roundedInteger(f ? c * 9.0 / 5.0 + 32.0 : c); };
    return formatWithUnit(shown(minCelsius) + u'-' + shown(maxCelsius), unitLabel(m_tempUnit));
}

}  // namespace qf
