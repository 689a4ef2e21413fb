// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/map/view_models/reticle_formatters.h"

#include "core/data/models/fish_base_data.h"
#include "core/data/services/app/settings_view_model.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/map/view_models/reticle_view_model.h"
#include "core/utils/rounding.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qf {

namespace {

// Turns one sample into the short texts of the read-out: depth, layer name, and value with unit.
// Each text is none when there is nothing to show, and the value is dereferenced only after the
// renderable check has passed. Quantities are converted to the user's unit first and rounded
// afterwards, so rounding steps apply to the figure on screen. The layer name and the value pick
// their branch by the same data type strings, so a new layer needs an entry in both chains.
// Nothing is kept between calls.
double inDepthUnit(double metres, DepthUnit unit)
{
    switch (unit) {
    case DepthUnit::feet: return metres * 3.28084;
    case DepthUnit::fathoms: return metres * 0.546807;
    case DepthUnit::meters: break;
    }
    return metres;
}

QString depthLabel(DepthUnit unit)
{
    switch (unit) {
    case DepthUnit::feet: return QStringLiteral("ft");
    case DepthUnit::fathoms: return QStringLiteral("ftm");
    case DepthUnit::meters: break;
    }
    return QStringLiteral("m");
}

// Counts whole steps, then scales back: 1232 with step 5 is 246.4 steps, rounded to 246, which
// gives 1230.
double nearestMultiple(double x, double step) { return roundHalfAwayFromZero(x / step) * step; }

QString fixed(double x, int decimals) { return QString::number(x, 'f', decimals); }

QString integerText(double x) { return QString::number(roundHalfAwayFromZero(x), 'f', 0); }

// Factors that multiply a speed in metres per second. A value outside the enumeration is treated
// as knots.
double metresPerSecondIn(SpeedUnit unit)
{
    switch (unit) {
    case SpeedUnit::kmh: return 3.6;
    case SpeedUnit::knots: return 1.94384;
    case SpeedUnit::mph: return 2.23694;
    }
    return 1.94384;
}

// Coarser steps the further one sees: the water is never that uniform.
double visibilityStep(double e)
{
    // The limits apply to the number in the user's depth unit, so the same water may fall under
    // different steps in feet and in metres.
    if (e >= 61)
        return 20;
    if (e >= 41)
        return 10;
    if (e >= 11)
        return 5;
    return 2;
}

}  // namespace

std::optional<QString> ReticleFormatters::depth(const ReticleState &state, const SettingsViewModel &settings,
                                                const QString &localeName)
{
    // The limit of 1 is in metres whatever unit is shown, because it is tested before the
    // conversion. The finite check has to be explicit, since NaN would pass the comparison.
    if (!state.depth || !std::isfinite(*state.depth) || *state.depth <= 1)
        return std::nullopt;
    // The passes are chained, each working on the result of the one before, with limits in the
    // shown unit. 200 m in feet is 656.168, which becomes 655 and then 660. 5,678 m becomes 5,680
    // and then 5,700.
    double v = nearestMultiple(inDepthUnit(*state.depth, settings.depthUnit()), 5);
    if (v > 500)
        v = nearestMultiple(v, 10);
    if (v > 5000)
        v = nearestMultiple(v, 100);
    // The other tabs write Western digits; a language with digits of its own keeps them out of
    // this one too, grouped as those tabs would be.
    QLocale locale(localeName);
    if (locale.zeroDigit() != QLatin1String("0")) {
        locale = QLocale::c();
        // Qt's C locale leaves out group separators unless its number options are reset.
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
    }
    const QString number = locale.toString(v, 'f', 0);
    return SettingsViewModel::formatWithUnit(number, depthLabel(settings.depthUnit()));
}

std::optional<QString> ReticleFormatters::dataLabel(const AppLocalizations &texts, const ReticleState &state)
{
    if (!state.dataType)
        return std::nullopt;
    const QString &type = *state.dataType;
    if (type == u"Productivity") {
        const QString source = state.instrument.value_or(QString());
        if (source == u"Aggregation")
            return QStringLiteral("AGG");
        if (const FishBaseData *fish = fishBaseDataById(source))
            return speciesCode(fish->id);
        // Reached for a missing source as well as for one without a species row.
        return QStringLiteral("HAB");
    }
    if (type == u"True")
        return texts.layerTrueColorShort();
    if (type == u"Chl")
        return texts.layerChlorophyllShort();
    if (type == u"SST")
        return texts.layerSSTShort();
    if (type == u"Currents")
        return texts.layerCurrents();
    if (type == u"Dive Visibility")
        return texts.layerDiveVisibility();
    if (type == u"Sea Surface Height")
        return texts.layerSeaSurfaceHeightShort();
    if (type == u"Mixed Layer Depth")
        return QStringLiteral("MLD");
    if (type == u"SSS")
        return QStringLiteral("SSS");
    if (type == u"Dissolved Oxygen")
        return texts.layerDissolvedOxygenShort();
    return std::nullopt;
}

bool ReticleFormatters::dataValueIsRenderable(const ReticleState &state)
{
    if (!state.value || !std::isfinite(*state.value))
        return false;
    // A sample at an end of the window skips the tests for "nothing here", so it is shown even
    // when it is 0 or negative.
    if (state.rangeStatus != DataPointRangeStatus::inRange)
        return true;
    // Heights are signed, so -0.12 is a real reading here, while the other layers treat it as
    // empty.
    if (state.dataType == QLatin1String("Sea Surface Height"))
        return std::abs(*state.value) > 1e-9;
    return *state.value > 0;
}

std::optional<QString> ReticleFormatters::dataValue(const ReticleState &state, const SettingsViewModel &settings)
{
    if (!dataValueIsRenderable(state))
        return std::nullopt;
    // The display value replaces the measured one when present, as for a bound shown after "<" or
    // ">". The check above looked only at the measured value, hence the second finite test.
    const double n = state.displayValue.value_or(*state.value);
    if (!std::isfinite(n))
        return std::nullopt;
    QString prefix;
    if (state.rangeStatus == DataPointRangeStatus::below)
        prefix = QStringLiteral("<");
    else if (state.rangeStatus == DataPointRangeStatus::above)
        prefix = QStringLiteral(">");

    const QString type = state.dataType.value_or(QString());
    QString number;
    QString unit;
    if (type == u"Dive Visibility") {
        // The step is chosen from the rounded whole number. 14 m in feet is 45.93, so 46, which
        // takes step 10 and shows 50. The floor of 1 keeps the result above zero: 1 with step 2 is
        // half a step, rounds up to one and shows 2.
        const double e = std::max(1.0, roundHalfAwayFromZero(inDepthUnit(n, settings.depthUnit())));
        number = integerText(nearestMultiple(e, visibilityStep(e)));
        unit = depthLabel(settings.depthUnit());
    } else if (type == u"Chl") {
        number = fixed(n, 2);
        unit = QStringLiteral("mg/m³");
    } else if (type == u"SST") {
        // Temperatures arrive in degrees Fahrenheit.
        const bool fahrenheit = settings.tempUnit() == TempUnit::fahrenheit;
        // 77 degrees Fahrenheit gives 45 * 5 / 9 = 25 degrees Celsius.
        const double t = fahrenheit ? n : (n - 32) * 5 / 9;
        // A measured temperature keeps its decimal ("25.0"), while a window end drops a zero one
        // ("25").
        number = prefix.isEmpty() ? fixed(t, 1) : compactFixed(t);
        unit = unitLabel(settings.tempUnit());
    } else if (type == u"Currents") {
        number = fixed(n * metresPerSecondIn(settings.speedUnit()), 1);
        unit = settings.speedLabel();
    } else if (type == u"Sea Surface Height") {
        const double cm = n * 100;
        // Only the plus sign is added by hand; a negative number brings its own. A height of 0.123
        // m reads "+12".
        number = (cm >= 0 ? QStringLiteral("+") : QString()) + fixed(cm, 0);
        unit = QStringLiteral("cm");
    } else if (type == u"Mixed Layer Depth") {
        number = integerText(inDepthUnit(n, settings.depthUnit()));
        unit = depthLabel(settings.depthUnit());
    } else if (type == u"SSS") {
        number = fixed(n, 1);
        unit = QStringLiteral("PSU");
    } else if (type == u"Dissolved Oxygen") {
        number = fixed(n, 0);
        unit = QStringLiteral("mmol/m³");
    } else if (type == u"Productivity") {
        // Splits 0 to 1 into five equal bands, rounding up: 0.41 * 5 = 2.05 gives 3. The inner
        // clamp limits stray input, the outer one lifts a score of exactly 0 to 1.
        const double score = std::clamp(std::ceil(std::clamp(n, 0.0, 1.0) * 5), 1.0, 5.0);
        number = integerText(score) + QStringLiteral("/5");
    } else {
        return std::nullopt;
    }
    return prefix + SettingsViewModel::formatWithUnit(number, unit);
}

QString ReticleFormatters::speciesCode(FishId id)
{
    // There is no default label, so compilers can warn when a new species lacks a code. The empty
    // text at the end serves values outside the enumeration.
    switch (id) {
    case FishId::bluefinAtlantic: return QStringLiteral("ABFT");
    case FishId::bluefinPacific: return QStringLiteral("PBFT");
    case FishId::bluefinSouthern: return QStringLiteral("SBFT");
    case FishId::sailfish: return QStringLiteral("SAIL");
    case FishId::bigeye: return QStringLiteral("BET");
    case FishId::marlinBlue: return QStringLiteral("BUM");
    case FishId::marlinBlack: return QStringLiteral("BLM");
    case FishId::mahi: return QStringLiteral("DOL");
    case FishId::marlinStriped: return QStringLiteral("MLS");
    case FishId::marlinWhite: return QStringLiteral("WHM");
    case FishId::swordfish: return QStringLiteral("SWO");
    case FishId::wahoo: return QStringLiteral("WAHO");
    case FishId::yellowfin: return QStringLiteral("YFT");
    }
    return QString();
}

QString ReticleFormatters::compactFixed(double x)
{
    // Depends on the text having a decimal part. "100.0" loses ".0" and becomes "100", but a bare
    // "100" would lose its own zeros.
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    QString text = fixed(x, 1);
    const QRegularExpressionMatch m = trailingZeros.match(text);
    if (m.hasMatch())
        text.remove(m.capturedStart(), m.capturedLength());
    return text;
}

}  // namespace qf
